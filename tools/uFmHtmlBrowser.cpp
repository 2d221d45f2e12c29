/*
 * Fetches a web page as text, imports it into a read-only rich-text view and fills in its pictures
 * as they arrive. SetURL ends the work of the page before, shows a loading notice and asks for the
 * text; the reply goes to LoadHtml, whose import calls back for a placeholder per picture and
 * starts a request when the limits allow. FPage ties replies to the page that asked, and
 * FPagePixels is the account that placeholders and decoded pictures both draw on. Mouse releases
 * take a separate path, from the event filter through LinkTarget to OpenExternalLink.
 */
#include "uFmHtmlBrowser.h"

#include "HTTPGet.h"
#include "qvLang.h"
#include "qvReaderLinks.h"
#include "qvRichDoc.h"
#include "qvRichHelpers.h"
#include "qvRichViewEditEx.h"

#include <QBuffer>
#include <QImageReader>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextTable>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The resources of this library live in a static library: they join the
// program once, here (outside any namespace, as the macro needs).
static void InitToolsResources() { Q_INIT_RESOURCE(tools); }

namespace {

qint64 HtmlPixels(const QImage& img) { return qint64(img.width()) * img.height(); }

// A picture's bytes as an image, scaled down to the bound; null when they
// are no picture, one too large to decode, or one of more pixels than
// pixelsLeft.
QImage HtmlPictureFromBytes(const QByteArray& bytes, qint64 pixelsLeft)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The format is told from the bytes themselves, so a wrong or missing file extension does not
    // matter.
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    constexpr qint64 maxPixels = qint64(8192) * 8192;
    const int side = TfmHtmlBrowser::kMaxPictureSide;
    // The size comes from the picture's header, so a huge one is refused before its pixels are
    // decoded: 10000 x 7000 is 70,000,000, over the 67,108,864 allowed. A format that does not
    // tell its size skips this block and is bounded after reading.
    if (size.isValid()) {
        if (qint64(size.width()) * size.height() > maxPixels)
            return {};
        QSize target = size;
        // Keeping the ratio can round a side down to nothing: 8192 x 1 becomes 4096 x 0, which
        // expandedTo lifts to 4096 x 1.
        if (size.width() > side || size.height() > side)
            target = size.scaled(side, side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        if (qint64(target.width()) * target.height() > pixelsLeft)
            return {};
        if (target != size)
            reader.setScaledSize(target);
    }
    QImage img = reader.read();
    // Still needed after the scaled read, for pictures whose size was not known beforehand. A
    // failed read gives a null image, which passes through here and is returned as null.
    if (img.width() > side || img.height() > side)
        img = img.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (HtmlPixels(img) > pixelsLeft)
        return {};
    return img;
}

}  // namespace

TfmHtmlBrowser::TfmHtmlBrowser(QWidget* owner) : QWidget(owner)
{
    // Must come before the movie below is made, since its file is found through these resources.
    InitToolsResources();
    setObjectName(u"fmHtmlBrowser"_s);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    rvPreview = new TRichViewEditEx(this);
    rvPreview->setObjectName(u"rvPreview"_s);
    rvPreview->setReadOnly(true);
    rvPreview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Mouse events of a scrolling view go to its viewport, so the filter sits there and not on
    // rvPreview.
    rvPreview->viewport()->installEventFilter(this);
    box->addWidget(rvPreview);
    // Taken while the document is still empty: ClearPreview later cuts the style lists back to
    // these counts.
    FBaseTextStyles = Doc().styles().textStyleCount();
    FBaseParaStyles = Doc().styles().paraStyleCount();

    FLoadingMovie = new QMovie(u":/qv/tools/LOADING_GIF"_s, QByteArray(), this);
    connect(FLoadingMovie, &QMovie::frameChanged, this, &TfmHtmlBrowser::AnimateLoading);
}

// The page request and the picture requests are children: destroying them
// ends their transfers without an event.
TfmHtmlBrowser::~TfmHtmlBrowser() = default;

TRichDoc& TfmHtmlBrowser::Doc() const
{
    TRichDoc* doc = rvPreview->Document();
    Q_ASSERT(doc);
    return *doc;
}

// Counts the requests that still exist and are working; a QPointer whose request was destroyed
// reads as null and is passed over.
int TfmHtmlBrowser::PendingPictures() const
{
    int n = 0;
    for (const QPointer<THTTPGetEx>& p : FPictures)
        if (p && p->Working())
            ++n;
    return n;
}

// Only asks for a repaint. Where a picture's resource was exchanged, the layout is renewed by
// markContentsDirty instead.
void TfmHtmlBrowser::Format() { rvPreview->viewport()->update(); }

void TfmHtmlBrowser::ClearPreview()
{
    rvPreview->Clear();
    // The styles a page brought would otherwise pile up page after page
    // (and every look of the next page is searched among them).
    TRichStyleSheet& styles = Doc().styles();
    styles.removeTextStylesFrom(FBaseTextStyles);
    styles.removeParaStylesFrom(FBaseParaStyles);
}

QImage TfmHtmlBrowser::PagePlaceholder(int width, int height, bool* overBudget)
{
    const int w = width <= 0 ? 50 : std::min(width, kMaxPictureSide);
    const int h = height <= 0 ? 50 : std::min(height, kMaxPictureSide);
    // Width in the upper 32 bits and height in the lower, so 100 x 80 and 80 x 100 stay apart. A
    // size already held is returned before the budget is looked at, as sharing it costs no more
    // pixels.
    const quint64 key = (quint64(w) << 32) | quint64(h);
    if (const auto it = FPlaceholders.constFind(key); it != FPlaceholders.cend())
        return *it;
    // Sizes of up to 2500 pixels are exempt from the budget. That also ends the recursion below,
    // which asks for 50 x 50, and it means FPagePixels can go slightly past kMaxPagePixels.
    if (w * h > 50 * 50 && FPagePixels + qint64(w) * h > kMaxPagePixels) {
        if (overBudget)
            *overBudget = true;
        return PagePlaceholder(0, 0);
    }
    const QImage img = Placeholder(w, h);
    FPagePixels += HtmlPixels(img);
    FPlaceholders.insert(key, img);
    return img;
}

void TfmHtmlBrowser::StopPageRequests()
{
    // Advanced before anything else, so that a handler holding the earlier number no longer
    // matches.
    ++FPage;
    if (FHttp) {
        // The handlers go before Abort, so nothing the abort sets off can call back into the
        // frame. FHttp itself is kept for the next page, while the picture requests are deleted.
        FHttp->OnDoneString = nullptr;
        FHttp->OnError = nullptr;
        FHttp->OnProgress = nullptr;
        FHttp->Abort();
    }
    for (const QPointer<THTTPGetEx>& p : std::as_const(FPictures))
        if (p) {
            p->OnDoneString = nullptr;
            p->OnError = nullptr;
            p->OnProgress = nullptr;
            p->Abort();
            p->deleteLater();
        }
    FPictures.clear();
    FPicturesAsked = 0;
    FPlaceholders.clear();
    FPagePixels = 0;
    FLoadingMovie->stop();
    FLoadingResource.clear();
}

void TfmHtmlBrowser::SplitPageAddress(const QString& address, QString& server, QString& basePath)
{
    static const QRegularExpression serverRe(u"(https?://[^/+]+)"_s);
    static const QRegularExpression baseRe(u"(https?://.*?/)(?:[^/]+$)"_s);
    server = serverRe.match(address).captured(1);
    if (server.isEmpty()) {
        basePath.clear();
        return;
    }
    const QRegularExpressionMatch base = baseRe.match(address);
    basePath = base.hasMatch() ? base.captured(1) : server;
    // Both results end in a slash, which ExpandURL relies on when it puts a relative location
    // straight behind basePath.
    if (!server.endsWith(u'/'))
        server += u'/';
    if (!basePath.endsWith(u'/'))
        basePath += u'/';
}

QString TfmHtmlBrowser::ExpandURL(const QString& location, const QString& server, const QString& basePath)
{
    const QString s = location.trimmed();
    if (s.startsWith(u"http://"_s, Qt::CaseInsensitive) || s.startsWith(u"https://"_s, Qt::CaseInsensitive))
        return s;
    // Slashes are dropped on both sides of the joint and one is put back: server host/ and
    // location /img/a.png give host/img/a.png, not a double slash.
    if (s.startsWith(u'/')) {
        qsizetype from = 0;
        while (from < s.size() && s.at(from) == u'/')
            ++from;
        QString host = server;
        while (host.endsWith(u'/'))
            host.chop(1);
        return host + u'/' + s.mid(from);
    }
    return basePath + s;
}

QString TfmHtmlBrowser::LinkTarget(const QString& target, const QString& baseUrl)
{
    static const QRegularExpression schemeRe(u"^(\\w+://).*$"_s);
    static const QRegularExpression addressRe(u"([a-zA-Z0-9]{1,10}://.*)|(www.*)"_s,
                                              QRegularExpression::CaseInsensitiveOption);
    // A scheme without "//" ("mailto:", "javascript:"): the address as it
    // stands, neither after BaseURL nor cut down to a "www" inside it.
    static const QRegularExpression bareSchemeRe(u"^[A-Za-z][A-Za-z0-9+.-]*:(?!//)"_s);
    if (bareSchemeRe.match(target.trimmed()).hasMatch())
        return target.trimmed();
    QString s = target;
    // BaseURL goes in front before the address is cut out below, so a relative target is found as
    // part of a full address. With an empty BaseURL it stays as it is.
    if (!schemeRe.match(s).hasMatch() && !baseUrl.isEmpty())
        s = baseUrl + s;
    const QRegularExpressionMatch m = addressRe.match(s);
    if (m.hasMatch())
        s = m.captured(0);
    return s.trimmed();
}

QImage TfmHtmlBrowser::Placeholder(int width, int height)
{
    // A page may ask for any size; the placeholder stays within the bound
    // of a picture.
    const int w = width <= 0 ? 50 : std::min(width, kMaxPictureSide);
    const int h = height <= 0 ? 50 : std::min(height, kMaxPictureSide);
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    QPen pen(QColor(0xC0, 0xC0, 0xC0));
    pen.setStyle(Qt::DotLine);
    p.setPen(pen);
    // An outline drawn with a one-pixel pen reaches one pixel past the given width and height; the
    // -1 keeps the right and bottom edges inside the image.
    p.drawRect(0, 0, w - 1, h - 1);
    return img;
}

// Items are matched by the source location stored in their format. The walk only collects them and
// the changes follow afterwards, so the document is not altered while it is being walked. An item
// without a source never matches, even for an empty location.
int TfmHtmlBrowser::ChangePicture(TRichDoc& doc, const QString& location, const QImage& picture)
{
    const auto same = [&](const QTextFormat& f) {
        const QString source = f.stringProperty(RichProp::ImageSource);
        return !source.isEmpty() && source.compare(location, Qt::CaseInsensitive) == 0;
    };
    struct TPictureAt {
        QString resource;
        int position;
    };
    QList<TPictureAt> pictures;
    QList<QTextTableCell> cells;
    doc.root().walk(
        [&](const TRichItem& item) {
            if (item.kind() == TRichItemKind::Picture && same(item.format()))
                pictures.append({item.format().toImageFormat().name(), item.position()});
            else if (item.kind() == TRichItemKind::Table)
                for (const TRichPart& cell : item.cells()) {
                    const QTextTableCell c = cell.table()->cellAt(cell.row(), cell.column());
                    if (same(c.format()))
                        cells.append(c);
                }
            return true;
        },
        TRichWalk::TablesAndCells);
    // Every picture has a resource of its own: replacing the resource
    // changes that picture only, and keeps its name, tag and alignment.
    for (const TPictureAt& p : std::as_const(pictures)) {
        doc.addResource(QTextDocument::ImageResource, QUrl(p.resource), picture);
        // Exchanging the resource does not by itself lay the picture out again; marking its one
        // character dirty does, which matters when the new picture differs in size from the
        // placeholder.
        doc.markContentsDirty(p.position, 1);
    }
    for (QTextTableCell& c : cells) {
        QTextCharFormat f = c.format();
        f.setBackground(QBrush(picture));
        c.setFormat(f);
    }
    return int(pictures.size() + cells.size());
}

// Expects FLoadingResource to be empty, as StopPageRequests leaves it: a frame signal from the
// rewind below is then ignored by AnimateLoading.
void TfmHtmlBrowser::SetPreviewToLoading()
{
    ClearPreview();
    TRichDoc& doc = Doc();
    const TRichPart root = doc.root();
    doc.appendText(root, {}, 0);
    doc.appendText(root, _rcw(u"rc_html_loadinfo"_s), 0);
    doc.appendText(root, {}, 0);
    FLoadingMovie->stop();
    FLoadingMovie->jumpToFrame(0);
    QImage first = FLoadingMovie->currentImage();
    if (first.isNull())
        first = Placeholder(32, 32);
    doc.appendPicture(root, first, -1, TRichStart::NewParagraph, u"loading"_s);
    const QList<TRichItem> items = root.items();
    // The picture was appended last, so the last item names its resource. It is noted before the
    // movie starts, because AnimateLoading drops frames while the name is empty.
    FLoadingResource = items.isEmpty() ? QString() : items.last().format().toImageFormat().name();
    if (FLoadingMovie->isValid())
        FLoadingMovie->start();
    Format();
}

void TfmHtmlBrowser::AnimateLoading()
{
    if (FLoadingResource.isEmpty())
        return;
    TRichDoc& doc = Doc();
    doc.addResource(QTextDocument::ImageResource, QUrl(FLoadingResource), FLoadingMovie->currentImage());
    // The notice is four short items: laying it out again costs nothing.
    doc.markContentsDirty(0, doc.characterCount());
}

void TfmHtmlBrowser::SetURL(const QString& address)
{
    // Has to precede the capture of FPage below: the new handlers must hold the number of the new
    // page.
    StopPageRequests();
    if (address.isEmpty()) {
        FUrl.clear();
        ClearPreview();
        Format();
        return;
    }
    SetPreviewToLoading();
    FUrl = address;
    SplitPageAddress(address, FServer, FBasePath);
    if (FServer.isEmpty())
        return;  // no web address: the notice stays, nothing is asked
    if (!FHttp)
        FHttp = new THTTPGet(this);
    // FHttp is reused from page to page, so its handlers are set anew each time, with the page
    // number copied into them.
    const quint64 page = FPage;
    FHttp->OnError = [this, page](QObject*) {
        if (page == FPage)
            ShowLoadError();
    };
    FHttp->OnDoneString = [this, page](QObject*, const QString& text) {
        if (page == FPage)
            LoadHtml(text);
    };
    // A page too long for the preview is not read on.
    FHttp->OnProgress = [this, page](QObject*, qint64 total, qint64 readed) {
        // Either figure is enough to stop: the announced total at once, or the bytes read so far
        // when the total does not give the length away.
        if (page != FPage || (total <= kMaxPageBytes && readed <= kMaxPageBytes))
            return;
        FHttp->Abort();
        ShowLoadError();
    };
    FHttp->URL = address;
    FHttp->GetString();
}

void TfmHtmlBrowser::SetHTMLContent(const QString& html)
{
    // What the frame shows now is this text: nothing of a page before may
    // replace it.
    StopPageRequests();
    ClearPreview();
    RVAddHtmlUtf8(Doc(), html, QString());
    Format();
}

void TfmHtmlBrowser::LoadHtml(const QString& text)
{
    // The movie is stopped and its resource name cleared before the page is built, so that no late
    // frame is written into the new document.
    FLoadingMovie->stop();
    FLoadingResource.clear();
    ClearPreview();
    RVAddHtmlUtf8Import(Doc(), text, [this](const QString& location, int width, int height) {
        return rvPreviewImportPicture(location, width, height);
    });
    Format();
}

void TfmHtmlBrowser::ShowLoadError()
{
    FLoadingMovie->stop();
    FLoadingResource.clear();
    ClearPreview();
    TRichDoc& doc = Doc();
    doc.appendText(doc.root(), {}, 0);
    doc.appendText(doc.root(), _rcw(u"rc_html_loaderr"_s), 0);
    Format();
}

// Answers the import at once with a placeholder and leaves the real picture to arrive later. A
// location used twice on a page is asked for twice, and both requests count towards kMaxPictures.
QImage TfmHtmlBrowser::rvPreviewImportPicture(const QString& location, int width, int height)
{
    bool overBudget = false;
    const QImage placeholder = PagePlaceholder(width, height, &overBudget);
    if (location.trimmed().isEmpty() || FPicturesAsked >= kMaxPictures || overBudget ||
        FPagePixels >= kMaxPagePixels)
        return placeholder;
    auto* http = new THTTPGetEx(this);
    ++FPicturesAsked;
    // Kept as the page wrote it, because ChangePicture searches the document for this text; the
    // absolute address goes into URL only.
    http->ImageURL = location;
    http->UseCache = false;
    http->BinaryData = false;
    http->URL = ExpandURL(location);
    const quint64 page = FPage;
    // Asked for as text: the reply's bytes are the picture, in memory.
    http->OnDoneString = [this, page, http](QObject*, const QString&) {
        if (page == FPage)
            PictureArrived(http, http->BytesResult());
        ReleasePicture(http);
    };
    // A picture that cannot be fetched keeps its placeholder.
    http->OnError = [this, http](QObject*) { ReleasePicture(http); };
    http->OnProgress = [this, http](QObject*, qint64 total, qint64 readed) {
        if (total > kMaxPictureBytes || readed > kMaxPictureBytes) {
            http->Abort();
            ReleasePicture(http);
        }
    };
    // Listed before it is started, so that ReleasePicture and StopPageRequests can find it however
    // soon it ends.
    FPictures.append(http);
    http->GetString();
    return placeholder;
}

void TfmHtmlBrowser::PictureArrived(THTTPGetEx* http, const QByteArray& bytes)
{
    if (bytes.size() > kMaxPictureBytes)
        return;
    // Only the pixels still free are offered: with 60 x 1024 x 1024 held, 4,194,304 remain and a
    // 2048 x 2048 picture just fits. One that does not fit comes back null and its placeholder
    // stays.
    const QImage picture = HtmlPictureFromBytes(bytes, kMaxPagePixels - FPagePixels);
    if (picture.isNull())
        return;
    // The placeholder's pixels are not given back, since FPlaceholders still holds that image for
    // others of its size.
    FPagePixels += HtmlPixels(picture);
    FGraphic = picture;
    ChangePicture(Doc(), http->ImageURL, picture);
    Format();
}

// Clears the very handlers it is called from, so a handler must do this last and use nothing it
// captured afterwards.
void TfmHtmlBrowser::ReleasePicture(THTTPGetEx* http)
{
    FPictures.removeAll(QPointer<THTTPGetEx>(http));
    http->OnDoneString = nullptr;
    http->OnError = nullptr;
    http->OnProgress = nullptr;
    // Never inside its own event: it goes once the event has returned.
    http->deleteLater();
}

bool TfmHtmlBrowser::eventFilter(QObject* watched, QEvent* event)
{
    // The release is only observed: the event is passed on, so the view can still finish a text
    // selection with it.
    if (watched == rvPreview->viewport() && event->type() == QEvent::MouseButtonRelease)
        rvPreviewRVMouseUp(static_cast<QMouseEvent*>(event)->position().toPoint());
    return QWidget::eventFilter(watched, event);
}

void TfmHtmlBrowser::rvPreviewRVMouseUp(const QPoint& viewportPos)
{
    // Viewport positions are turned into document positions by adding the scroll offsets: a click
    // at (10, 20) with the page scrolled down by 300 looks up (10, 320).
    const QPointF docPos(viewportPos.x() + rvPreview->horizontalScrollBar()->value(),
                         viewportPos.y() + rvPreview->verticalScrollBar()->value());
    const std::optional<TRichItem> item = ReaderItemAt(rvPreview, docPos);
    if (!item || !item->isText() || !item->isLink())
        return;
    // The tag holds the link's target; a link without one is taken to show its address as its
    // text.
    const QString target = item->tag().isEmpty() ? item->text() : item->tag();
    if (target.isEmpty())
        return;
    QString address = LinkTarget(target, FBaseUrl);
    // A bare "www..." address is a web address.
    if (address.startsWith(u"www"_s, Qt::CaseInsensitive))
        address.prepend(u"http://"_s);
    // Addresses the program may not open are dropped (and traced) there.
    OpenExternalLink(address);
}
