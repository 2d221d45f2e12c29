// Paste and drop into the book view's reader, and the clean-up that follows.
//
// Routing. What arrives in the reader (Ctrl+V, a menu's paste, a drop) is
// read here, not by QTextEdit: our own rich type and RTF through the RTF
// reader, a picture as a picture, HTML through Qt's HTML reader with our
// styles and link tags put on afterwards, plain text in the current style.
// HTML that comes without RTF (a web page) first goes to the main window's
// paste action (OnHtmlPaste, bound by the shell); that action pastes into
// the reader again, and FMuteReaderPasteDelegate makes the second arrival
// read the HTML here.
//
// Content is read into a scratch document that shares the reader's style
// sheet (so style numbers mean the same in both) and inserted as one
// fragment at the caret, in one undo step. A paste too big for that (many
// thousand verses sent to the editor, megabytes from another program) is
// read on a worker thread and goes in slices: see the end of this file. Pictures travel as document
// resources, which fragments do not carry: every picture of the scratch
// document gets a name of its own in the reader's document and its image is
// added there under it.
//
// Clean-up. Each paste remembers the range it filled as two tracked
// cursors, so typing meanwhile moves them and nothing but the pasted
// content is touched, also when the paste merged into the text around it.
// A paste is cleaned 300 ms later (a drop at once, from the event loop);
// each view keeps its own list, so pastes in two views, or two pastes in
// one view, within the 300 ms are all cleaned. The clean-up drops tags that
// name no scheme (the internal tags of rendered Bible text), keeps link
// targets of any scheme, turns a link left without a target into text of a
// copy of its style (other links of that style stay links), removes verse
// checkpoints and, in the reader's own modules, lifts protection and
// read-only paragraphs. With Shift held, underlined references written with
// an underscore ("Ge_1:1", as another Bible program writes them) get a
// blank instead, and the reference detection runs over the lines the paste
// touches (a reference cut by its ends is read whole), not the whole topic.
//
// The reader's copy offers our rich type and RTF beside QTextEdit's formats,
// with the program's clipboard monitor paused meanwhile.
//
// Pictures named by HTML are fetched only after the reader agreed, only over
// http and https, within a size cap and a time-out, and decoded in memory;
// any other picture address is left out, and so is a picture that cannot be
// fetched or decoded.

#include "qvBookView.h"

#include "qvDebug.h"
#include "qvDetectVerseRefs.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvModule.h"
#include "qvRichViewEditEx.h"
#include "qvRtfReader.h"
#include "qvRtfWriter.h"
#include "uUtils2.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QThreadPool>
#include <QDropEvent>
#include <QEventLoop>
#include <QImageReader>
#include <QLocale>
#include <QMimeData>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr int kAfterPasteDelayMs = 300;
const QString kVerseCheckpoint = u"_QV_VLIDX"_s;

bool HasRtf(const QMimeData* source)
{
    return source->hasFormat(u"text/rtf"_s) || source->hasFormat(u"application/rtf"_s) ||
           source->hasFormat(u"text/richtext"_s);
}

bool HasRich(const QMimeData* source)
{
    return source->hasFormat(QString::fromLatin1(kRichTextMimeType)) || HasRtf(source);
}

QByteArray RtfBytes(const QMimeData* source)
{
    for (const QString& type :
         {QString::fromLatin1(kRichTextMimeType), u"text/rtf"_s, u"application/rtf"_s, u"text/richtext"_s})
        if (source->hasFormat(type))
            return source->data(type);
    return {};
}

// Every picture of from gets a name of its own and its image is added to
// to under that name, so that from's content can be inserted into to.
void MovePicturesInto(TRichDoc& from, QTextDocument& to)
{
    static quint64 counter = 0;
    // Pictures come with a picture format in the document's collection; text
    // alone (a long copy of verses) needs no walk over its items.
    const QList<QTextFormat> formats = from.allFormats();
    if (std::none_of(formats.cbegin(), formats.cend(), [](const QTextFormat& f) { return f.isImageFormat(); }))
        return;
    QList<TRichItem> pictures;
    from.root().walk([&](const TRichItem& it) {
        if (it.kind() == TRichItemKind::Picture)
            pictures.append(it);
        return true;
    });
    for (const TRichItem& it : std::as_const(pictures)) {
        const QImage image = it.image();
        if (image.isNull())
            continue;
        const QString name = u"qvpaste:%1"_s.arg(++counter);
        to.addResource(QTextDocument::ImageResource, QUrl(name), image);
        QTextImageFormat f = it.format().toImageFormat();
        f.setName(name);
        QTextCursor c(&from);
        c.setPosition(it.position());
        c.setPosition(it.position() + 1, QTextCursor::KeepAnchor);
        c.setCharFormat(f);
    }
}

// The image of a "data:" address ("data:image/png;base64,...").
QImage DataUrlPicture(const QString& address, int allocationLimitMB)
{
    const qsizetype comma = address.indexOf(u',');
    if (comma < 0 || !address.left(comma).endsWith(u";base64"_s, Qt::CaseInsensitive))
        return {};
    return DecodePastedPicture(QByteArray::fromBase64(address.mid(comma + 1).toLatin1()), allocationLimitMB);
}

bool IsWebAddress(const QString& address)
{
    const QString lower = address.trimmed().toLower();
    return lower.startsWith(u"http://"_s) || lower.startsWith(u"https://"_s);
}

// HTML read by Qt gets what our model needs: each run a style of the sheet
// (a link a link style whose target is its tag), each picture an image or
// nothing.
void AdoptHtmlContent(TRichDoc& doc, const std::function<bool(const QStringList&)>& fetchWeb,
                      const TWebPictureOptions& options)
{
    QList<TRichItem> runs, pictures;
    doc.root().walk([&](const TRichItem& it) {
        if (it.isText() && it.length() > 0)
            runs.append(it);
        else if (it.kind() == TRichItemKind::Picture)
            pictures.append(it);
        return true;
    });
    TRichStyleSheet& sheet = doc.styles();
    QTextCursor c(&doc);
    for (const TRichItem& it : std::as_const(runs)) {
        QTextCharFormat f = it.charFormat();
        const QString href = f.isAnchor() ? f.anchorHref() : QString();
        QTextCharFormat look = TRichStyleSheet::textLook(f);
        look.clearProperty(QTextFormat::AnchorHref);
        look.clearProperty(QTextFormat::AnchorName);
        look.setAnchor(!href.isEmpty());
        f.setAnchor(!href.isEmpty());
        f.setProperty(RichProp::StyleNo, sheet.findOrAddTextStyle(look));
        if (!href.isEmpty())
            f.setProperty(RichProp::Tag, href);
        c.setPosition(it.position());
        c.setPosition(it.position() + it.length(), QTextCursor::KeepAnchor);
        c.setCharFormat(f);
    }

    // The pictures: those of the web after one question for all of them.
    QStringList web;
    for (const TRichItem& it : std::as_const(pictures)) {
        const QString src = it.format().toImageFormat().name();
        if (IsWebAddress(src) && !web.contains(src))
            web.append(src);
    }
    const bool fetch = !web.isEmpty() && fetchWeb && fetchWeb(web);
    QHash<QString, QImage> fetched;
    // From the end, so that removing a picture leaves the positions before it.
    for (auto it = pictures.crbegin(); it != pictures.crend(); ++it) {
        const QString src = it->format().toImageFormat().name();
        QImage image;
        if (src.startsWith(u"data:"_s, Qt::CaseInsensitive)) {
            image = DataUrlPicture(src, options.allocationLimitMB);
        } else if (fetch && IsWebAddress(src)) {
            if (!fetched.contains(src))
                fetched.insert(src, FetchWebPicture(QUrl(src.trimmed()), options));
            image = fetched.value(src);
        }
        c.setPosition(it->position());
        c.setPosition(it->position() + 1, QTextCursor::KeepAnchor);
        if (image.isNull()) {
            c.removeSelectedText();  // left out
            continue;
        }
        doc.addResource(QTextDocument::ImageResource, QUrl(src), image);
    }
}

// The copy of a link style without the link: the text keeps its look.
int UnlinkedStyle(TRichStyleSheet& sheet, int styleNo)
{
    TRichTextStyle style = sheet.textStyle(styleNo);
    style.look.setAnchor(false);
    style.look.clearProperty(QTextFormat::AnchorHref);
    style.standard = false;
    const int same = sheet.findTextStyle(style.look);
    if (same >= 0 && !sheet.textStyle(same).look.isAnchor())
        return same;
    return sheet.addTextStyle(style);
}

// The reader's own modules keep nothing protected or read-only.
void LiftSheetProtection(TRichStyleSheet& sheet)
{
    for (int i = 0; i < sheet.textStyleCount(); ++i)
        if (sheet.textStyle(i).look.hasProperty(RichProp::Protected)) {
            TRichTextStyle s = sheet.textStyle(i);
            s.look.clearProperty(RichProp::Protected);
            sheet.setTextStyle(i, s);
        }
    for (int i = 0; i < sheet.paraStyleCount(); ++i) {
        const QTextBlockFormat& look = sheet.paraStyle(i).look;
        if (look.hasProperty(RichProp::ReadOnly) || look.nonBreakableLines()) {
            TRichParaStyle s = sheet.paraStyle(i);
            s.look.clearProperty(RichProp::ReadOnly);
            s.look.setNonBreakableLines(false);
            sheet.setParaStyle(i, s);
        }
    }
}

bool IsVerseCheckpoint(const QTextFormat& f, int present, int tag)
{
    return f.boolProperty(present) && f.stringProperty(tag).startsWith(kVerseCheckpoint);
}

// The reader of a book view: what arrives by paste or drop goes through the
// view; its copy offers our rich type and RTF beside what QTextEdit offers.
class TBookReader : public TRichViewEditEx {
public:
    TBookReader(TFmBookView* view, QWidget* parent, std::shared_ptr<TRichStyleSheet> sheet)
        : TRichViewEditEx(parent, std::move(sheet)), FView(view)
    {
    }

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override
    {
        return HasRich(source) || source->hasImage() || TRichViewEditEx::canInsertFromMimeData(source);
    }
    void insertFromMimeData(const QMimeData* source) override
    {
        if (!FView->readerPaste(source, FDropping))
            TRichViewEditEx::insertFromMimeData(source);
        FDropRefused = FDropping && FView->PasteRefused();
    }
    void dropEvent(QDropEvent* e) override
    {
        FDropping = true;
        FDropRefused = false;
        const auto done = qScopeGuard([this] { FDropping = false; });
        TRichViewEditEx::dropEvent(e);
        // A refused drop took nothing in. Accepted, a move would still take
        // the words away from where they were dragged from, and they would be
        // nowhere.
        if (FDropRefused) {
            e->setDropAction(Qt::IgnoreAction);
            e->ignore();
        }
    }
    QMimeData* createMimeDataFromSelection() const override
    {
        // The program's own copy is no news for its clipboard monitor: it
        // looks away until the copy has reached the clipboard and the
        // events of the copy are handled.
        auto* pause = new TClipboardMonitorPause;
        QMetaObject::invokeMethod(qApp, [pause] { delete pause; }, Qt::QueuedConnection);
        // QTextEdit's data names a fixed list of formats (and fills itself
        // on first demand): a plain copy of it takes ours as well.
        const std::unique_ptr<QMimeData> own(TRichViewEditEx::createMimeDataFromSelection());
        auto* data = new QMimeData;
        if (own)
            for (const QString& format : own->formats())
                data->setData(format, own->data(format));
        TRichDoc* doc = Document();
        if (!doc || !textCursor().hasSelection())
            return data;
        TRichDoc copy(std::make_shared<TRichStyleSheet>(doc->styles()));
        QTextCursor(&copy).insertFragment(textCursor().selection());
        // The fragment names the pictures; their images stay with the reader.
        copy.root().walk([&](const TRichItem& it) {
            if (it.kind() == TRichItemKind::Picture) {
                const QUrl name(it.format().toImageFormat().name());
                copy.addResource(QTextDocument::ImageResource, name, doc->resource(QTextDocument::ImageResource, name));
            }
            return true;
        });
        const QByteArray rtf = TRtfWriter::write(copy);
        data->setData(QString::fromLatin1(kRichTextMimeType), rtf);
        data->setData(u"text/rtf"_s, rtf);
        return data;
    }

private:
    TFmBookView* FView;
    bool FDropping = false;
    bool FDropRefused = false;
};

}  // namespace

// ---- Free helpers ----

bool PastedTagKept(const QString& tag)
{
    static const QRegularExpression scheme(u"^[A-Za-z][A-Za-z0-9+.\\-]*:"_s);
    return scheme.match(tag).hasMatch();
}

void CleanPastedContent(TRichDoc& doc, int from, int to, bool shift, bool userModule)
{
    to = std::min(to, doc.characterCount() - 1);
    from = std::max(from, 0);
    if (from >= to)
        return;
    const auto inRange = [&](const TRichItem& it) {
        return it.position() + it.length() > from || (it.length() == 0 && it.position() >= from);
    };
    // From the paragraph (or table) of the paste on, as a walk over the
    // document would find them: a paste at the end of a long topic costs
    // what was pasted, not the topic. Without a table among them the list
    // is cut to the range as it is; every item copied again would cost as
    // much as building the list.
    QList<TRichItem> items = doc.root().itemsFrom(from);
    qsizetype end = 0;
    bool tables = false;
    for (; end < items.size() && items[end].position() < to; ++end)
        tables = tables || items[end].kind() == TRichItemKind::Table;
    items.resize(end);
    if (!tables) {
        qsizetype first = 0;
        while (first < items.size() && !inRange(items[first]))
            ++first;
        items.remove(0, first);  // the pasted paragraph's items before the paste
    } else {
        const QList<TRichItem> roots = std::exchange(items, {});
        const auto take = [&](const TRichItem& it) {
            if (it.position() >= to)
                return false;  // past the range
            if (inRange(it))
                items.append(it);
            return true;
        };
        for (const TRichItem& it : roots) {
            take(it);
            if (it.kind() != TRichItemKind::Table)
                continue;
            bool past = false;
            for (const TRichPart& cell : it.cells())
                if (!cell.walk(take, TRichWalk::TablesAndCells)) {
                    past = true;
                    break;
                }
            if (past)
                break;
        }
    }

    TRichStyleSheet& sheet = doc.styles();
    QTextCursor c(&doc);
    for (const TRichItem& it : std::as_const(items)) {
        const bool starts = it.position() >= from;  // the item's own start was pasted
        if (it.kind() == TRichItemKind::Text && it.length() > 0) {
            QTextCharFormat f = it.charFormat();
            bool changed = false;
            const QString tag = f.stringProperty(RichProp::Tag);
            if (!shift && !tag.isEmpty() && !PastedTagKept(tag)) {
                f.clearProperty(RichProp::Tag);
                changed = true;
            }
            if (f.isAnchor() && f.stringProperty(RichProp::Tag).isEmpty()) {
                const int styleNo = it.styleNo();
                if (styleNo >= 0 && styleNo < sheet.textStyleCount())
                    f.setProperty(RichProp::StyleNo, UnlinkedStyle(sheet, styleNo));
                f.setAnchor(false);
                f.clearProperty(QTextFormat::AnchorHref);
                changed = true;
            }
            if (userModule && f.hasProperty(RichProp::Protected)) {
                f.clearProperty(RichProp::Protected);
                changed = true;
            }
            // A run the paste continued: its checkpoint marks the reader's
            // start of it, never the pasted part.
            if (IsVerseCheckpoint(f, RichProp::CpPresent, RichProp::CpTag) ||
                (!starts && f.hasProperty(RichProp::CpPresent))) {
                for (int p : {int(RichProp::CpPresent), int(RichProp::CpName), int(RichProp::CpTag)})
                    f.clearProperty(p);
                changed = true;
            }
            if (changed) {
                c.setPosition(std::max(it.position(), from));
                c.setPosition(std::min(it.position() + it.length(), to), QTextCursor::KeepAnchor);
                c.setCharFormat(f);
            }
        } else if (it.kind() == TRichItemKind::Picture || it.kind() == TRichItemKind::Table) {
            if (!starts)
                continue;
            if (!shift && !it.tag().isEmpty() && !PastedTagKept(it.tag()))
                doc.setTag(it, QString());
            if (const auto cp = it.checkpoint(); cp && cp->tag.startsWith(kVerseCheckpoint))
                doc.setCheckpoint(it, std::nullopt);
        }
    }

    // Paragraphs (those in table cells too): their empty items' and end
    // checkpoints, and the options the reader's own modules never keep.
    for (QTextBlock b = doc.findBlock(from); b.isValid() && b.position() < to; b = b.next()) {
        if (b.position() < from)
            continue;  // the paragraph the paste began in is the reader's
        QTextBlockFormat bf = b.blockFormat();
        bool changed = false;
        if (userModule && (bf.hasProperty(RichProp::ReadOnly) || bf.nonBreakableLines())) {
            bf.clearProperty(RichProp::ReadOnly);
            bf.setNonBreakableLines(false);
            changed = true;
        }
        if (IsVerseCheckpoint(bf, RichProp::EndCpPresent, RichProp::EndCpTag)) {
            for (int p : {int(RichProp::EndCpPresent), int(RichProp::EndCpName), int(RichProp::EndCpTag)})
                bf.clearProperty(p);
            changed = true;
        }
        if (bf.hasProperty(RichProp::ItemFormat)) {
            QTextCharFormat item = bf.property(RichProp::ItemFormat).value<QTextCharFormat>();
            if (IsVerseCheckpoint(item, RichProp::CpPresent, RichProp::CpTag)) {
                for (int p : {int(RichProp::CpPresent), int(RichProp::CpName), int(RichProp::CpTag)})
                    item.clearProperty(p);
                bf.setProperty(RichProp::ItemFormat, item);
                changed = true;
            }
        }
        if (changed)
            QTextCursor(b).setBlockFormat(bf);
    }
}

int FixUnderscoreReferences(TRichDoc& doc, int from, int to)
{
    static const QRegularExpression reference(u"\\d?\\w{1,3}_\\d{1,3}:(\\d{1,3}-\\d{1,3}|\\d{1,3})"_s);
    to = std::min(to, doc.characterCount() - 1);
    if (from >= to)
        return 0;
    QList<TRichItem> runs;
    doc.root().walk([&](const TRichItem& it) {
        if (it.position() >= to)
            return false;
        if (it.isText() && it.length() > 0 && it.position() + it.length() > from)
            runs.append(it);
        return true;
    });
    int fixed = 0;
    QTextCursor c(&doc);
    for (const TRichItem& it : std::as_const(runs)) {
        const int a = std::max(it.position(), from);
        const int b = std::min(it.position() + it.length(), to);
        const QString text = it.text().mid(a - it.position(), b - a);
        if (RichUnderlineOf(it.charFormat()) == TRichUnderline::None || text.size() >= 20 ||
            !reference.match(text).hasMatch())
            continue;
        // One character for one: the positions of the runs after stay.
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] != u'_')
                continue;
            c.setPosition(a + int(i));
            c.setPosition(a + int(i) + 1, QTextCursor::KeepAnchor);
            c.insertText(u" "_s, it.charFormat());
        }
        ++fixed;
    }
    return fixed;
}

QImage DecodePastedPicture(const QByteArray& bytes, int allocationLimitMB)
{
    if (bytes.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(allocationLimitMB);
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}

QImage FetchWebPicture(const QUrl& url, const TWebPictureOptions& options)
{
    const QString scheme = url.scheme().toLower();
    if ((scheme != u"http"_s && scheme != u"https"_s) || url.host().isEmpty())
        return {};
    QNetworkAccessManager nam;
    // Redirects only to http or https, never from https down to http.
    nam.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkRequest request(url);
    request.setMaximumRedirectsAllowed(5);
    QNetworkReply* reply = nam.get(request);
    const auto freeReply = qScopeGuard([reply] { delete reply; });
    QByteArray bytes;
    bool tooBig = false;
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > options.maxBytes) {
            tooBig = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        bytes += reply->read(options.maxBytes + 1 - bytes.size());
        if (bytes.size() > options.maxBytes) {
            tooBig = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, [reply] { reply->abort(); });
    timeout.start(options.timeoutMs);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (tooBig || reply->error() != QNetworkReply::NoError) {
        debug(u"Paste: picture %1 not fetched (%2)"_s.arg(url.toDisplayString(),
                                                          tooBig ? u"too large"_s : reply->errorString()));
        return {};
    }
    bytes += reply->read(options.maxBytes + 1 - bytes.size());
    if (bytes.size() > options.maxBytes)
        return {};
    return DecodePastedPicture(bytes, options.allocationLimitMB);
}

bool ReadPastedContent(const QMimeData* source, TRichDoc& into,
                       const std::function<bool(const QStringList& addresses)>& fetchWeb,
                       const TWebPictureOptions& options)
{
    if (!source)
        return false;
    QTextCursor edit(&into);
    edit.beginEditBlock();
    const auto end = qScopeGuard([&edit] { edit.endEditBlock(); });
    if (HasRich(source)) {
        // Broken or huge RTF gives what the reader could read of it.
        const TRtfReadReport report = TRtfReader().read(RtfBytes(source), into);
        if (report.picturesDropped > 0)
            debug(u"Paste: %1 pictures left out"_s.arg(report.picturesDropped));
        return true;
    }
    if (source->hasImage()) {
        const QImage image = qvariant_cast<QImage>(source->imageData());
        if (image.isNull())
            return false;
        into.appendPicture(into.root(), image);
        return true;
    }
    if (source->hasHtml()) {
        QTextCursor(&into).insertFragment(QTextDocumentFragment::fromHtml(source->html()));
        AdoptHtmlContent(into, fetchWeb, options);
        return true;
    }
    return false;
}

// ---- The view ----

TRichViewEditEx* TFmBookView::NewReader(TFmBookView* view, QWidget* parent, std::shared_ptr<TRichStyleSheet> sheet)
{
    auto* reader = new TBookReader(view, parent, std::move(sheet));
    view->FAfterPasteTimer = new QTimer(view);
    view->FAfterPasteTimer->setSingleShot(true);
    connect(view->FAfterPasteTimer, &QTimer::timeout, view, [view] { view->WMAfterPaste(HeldModifiers()); });
    return reader;
}

bool TFmBookView::AskForWebPictures(const QStringList& addresses)
{
    QStringList shown = addresses.mid(0, 5);
    if (addresses.size() > shown.size())
        shown.append(u"..."_s);
    QString text = _rcw_key(u"Messages"_s, u"rc_bookview_paste_webpictures"_s,
                            u"The pasted text shows %d picture(s) from the web:\r\n%s\r\n\r\nDownload them?"_s);
    text.replace(u"%d"_s, QString::number(addresses.size()));
    text.replace(u"%s"_s, shown.join(u"\r\n"_s));
    return ShowMessageW(text, MB_YESNO | MB_ICONQUESTION, this) == IDYES;
}

bool TFmBookView::readerPaste(const QMimeData* source, bool drop)
{
    FPasteRefused = false;
    TRichDoc* doc = reader->Document();
    if (!source || !doc || reader->isReadOnly())
        return false;
    QTextCursor caret = reader->textCursor();
    // Verses pasted from a link's menu go after the link, not into it, with
    // a gap before them. The gap goes in with the paste, so that a paste
    // refused or cancelled leaves none behind.
    TPasteGap gap;
    if (FVerseLinkPasteToEditor && !drop && !caret.hasSelection() && caret.charFormat().isAnchor()) {
        const QTextBlock block = caret.block();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (frag.position() < caret.position() && frag.position() + frag.length() >= caret.position()) {
                caret.setPosition(frag.position() + frag.length());
                break;
            }
        }
        gap.text = Ini() ? Ini()->ReadString(u"general"_s, u"default.bkv.paste.to.editor.str"_s, u" "_s) : u" "_s;
        gap.text.replace(u"#9"_s, u"\t"_s)
            .replace(u"#13#10"_s, u"\n"_s)
            .replace(u"#13"_s, u"\n"_s)
            .replace(u"#10"_s, u"\n"_s);
        gap.format = caret.charFormat();
        gap.format.setAnchor(false);
        gap.format.clearProperty(QTextFormat::AnchorHref);
        gap.format.clearProperty(RichProp::Tag);
        const int next = gap.format.intProperty(RichProp::StyleNo);
        if (next >= 0 && next < doc->styles().textStyleCount() && doc->styles().textStyle(next).look.isAnchor())
            gap.format.setProperty(RichProp::StyleNo, UnlinkedStyle(doc->styles(), next));
        reader->setTextCursor(caret);
    }
    FVerseLinkPasteToEditor = false;

    // A web page (HTML without RTF) goes to the main window's paste action,
    // which pastes here again.
    if (!drop && source->hasHtml() && !HasRich(source) && OnHtmlPaste && !FMuteReaderPasteDelegate) {
        FMuteReaderPasteDelegate = true;
        const auto unmute = qScopeGuard([this] { FMuteReaderPasteDelegate = false; });
        QPointer<TFmBookView> self(this);
        OnHtmlPaste(this);
        return self != nullptr;
    }

    if (!drop && StartBigPaste(source, HasRich(source), gap))
        return true;

    TRichDoc content(doc->sharedStyles());
    QPointer<TFmBookView> self(this);
    const bool rich =
        ReadPastedContent(source, content, [this](const QStringList& addresses) { return AskForWebPictures(addresses); });
    if (!self)
        return true;  // the view went while pictures were fetched
    if (!rich && !source->hasText())
        return false;
    if (reader->isReadOnly())
        return true;
    QString text;
    if (!rich) {
        text = source->text();
        text.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
    }
    caret = reader->textCursor();
    if (!PasteFits(qint64(gap.text.size()) + (rich ? content.characterCount() - 1 : text.size()),
                   caret.selectionEnd() - caret.selectionStart()))
        return true;  // refused, and said so: the paste is handled
    caret.beginEditBlock();
    const int from = caret.selectionStart();
    if (!gap.text.isEmpty()) {
        caret.insertText(gap.text, gap.format);
        // The clean-up starts after the gap, as it did when the gap went in
        // before the paste.
    }
    const int cleanFrom = gap.text.isEmpty() ? from : caret.position();
    if (rich) {
        MovePicturesInto(content, *doc);
        caret.insertFragment(QTextDocumentFragment(&content));
    } else {
        caret.insertText(text, reader->currentCharFormat());
    }
    caret.endEditBlock();
    reader->setTextCursor(caret);
    reader->ensureCursorVisible();

    // Shift as the paste's own key or click had it: on a busy machine the
    // key is often up again by the time the paste's event comes in.
    TPendingPaste pending{QTextCursor(doc), QTextCursor(doc), QGuiApplication::keyboardModifiers() | HeldModifiers()};
    pending.from.setPosition(cleanFrom);
    pending.to.setPosition(caret.position());
    pending.to.setKeepPositionOnInsert(true);  // typing after the paste is not pasted content
    FPendingPastes.append(pending);
    if (drop)
        QMetaObject::invokeMethod(this, [this] { WMAfterPaste(HeldModifiers()); }, Qt::QueuedConnection);
    else
        FAfterPasteTimer->start(kAfterPasteDelayMs);
    return true;
}

void TFmBookView::WMAfterPaste(Qt::KeyboardModifiers mods)
{
    FAfterPasteTimer->stop();
    const QList<TPendingPaste> pastes = std::exchange(FPendingPastes, {});
    TRichDoc* doc = reader->Document();
    if (pastes.isEmpty() || !doc)
        return;
    const bool user = FCurModule && FCurModule->GetIsUserModule();
    if (user)
        LiftSheetProtection(doc->styles());
    bool added = false;
    QTextCursor group(doc);
    group.beginEditBlock();
    for (const TPendingPaste& p : pastes) {
        const bool shift = (mods | p.mods) & Qt::ShiftModifier;
        const int from = p.from.position(), to = p.to.position();
        if (p.from.document() != doc || to <= from)
            continue;  // another topic is shown now, or the paste is gone
        added = true;
        try {
            CleanPastedContent(*doc, from, to, shift, user);
            if (shift)
                FixUnderscoreReferences(*doc, from, to);
        } catch (const std::exception& e) {
            // What was pasted stays as it came; the next paste is cleaned.
            debug(u"Book view: paste clean-up failed: "_s + QString::fromUtf8(e.what()));
        }
    }
    group.endEditBlock();
    const bool shift = std::any_of(pastes.cbegin(), pastes.cend(),
                                   [mods](const TPendingPaste& p) { return (mods | p.mods) & Qt::ShiftModifier; });
    if (shift && added && !reader->isReadOnly()) {
        // Only the lines of what was pasted: a pass over the whole topic
        // held the window for seconds in a big one.
        for (const TPendingPaste& p : pastes)
            if (((mods | p.mods) & Qt::ShiftModifier) && p.from.document() == doc &&
                p.to.position() > p.from.position())
                DetectPastedReferences(p.from.position(), p.to.position());
    }
}

void TFmBookView::DetectPastedReferences(int from, int to)
{
    try {
        DetectAllVerseRefsInLines(*reader, from, to, true, 0, 0, false);
    } catch (const std::exception& e) {
        // The paste stays in without the links; the reader can detect again.
        debug(u"Book view: detection after paste failed: "_s + QString::fromUtf8(e.what()));
    }
}

// ---- A paste too big to put in while the reader waits ----
//
// Reading megabytes of RTF and putting them into the reader's document holds
// the window for seconds (25,000 verses sent to the editor: nine). Such a
// paste goes in three steps, behind the "Pasting…" bar with its Cancel:
//
//   * A pool thread reads the RTF into a document of its own with a copy of
//     the reader's style sheet, and cleans it there as the clean-up after a
//     paste would clean it in the reader (the whole document is pasted
//     content). Plain text needs no reading.
//   * Back on the window's thread, the styles the reading added join the
//     reader's sheet under the numbers its runs carry, and the content goes
//     in at the caret a few paragraphs at a time, as many as fit into a
//     slice of time, with the event loop between slices. Every slice joins
//     the edit block of the first, so the paste is one undo step, and the
//     text engine lays out each slice as it comes.
//   * Whole, the caret goes to its end and the store is scheduled as after
//     any change.
//
// Meanwhile the reader is read-only: nothing typed lands in the half-pasted
// text; and live spelling is off, then asked again for the topic the paste
// leaves (which may be past what it spells). Cancel or Esc undoes what is
// in. Nothing half pasted is stored: the reader's unstored words are stored
// as the paste begins, and stores during the paste store nothing (the paste
// is stored once whole). Another topic shown, or the view closing, drops
// what of the paste is in, unstored; where the words before it could not be
// stored, the paste is taken out first and the words are stored. A view or
// program that closes never waits for the reading: it is told to stop and
// its document goes on its own thread.

namespace {

// The text engine lays out what a slice put in as the slice ends, in about
// three times the time the slice took to put it in.
constexpr int kBigPasteSliceMs = 5;
constexpr int kBigPasteChunkChars = 4096;

}  // namespace

struct TFmBookView::TBigPaste {
    std::atomic<bool> cancel{false};
    // Given to the worker, and not changed while it reads.
    QByteArray rtf;
    std::shared_ptr<TRichStyleSheet> sheet;
    bool shift = false;
    bool user = false;
    TPasteGap gap;  // goes in before the content, with the first slice
    // The reader's sheet as the paste began.
    int textStyles = 0, paraStyles = 0;
    // What goes in: the content read, or plain text.
    std::unique_ptr<TRichDoc> content;
    QString text;
    QTextCharFormat textFormat;
    int next = 0, end = 0;  // of content or text: what is still to go in
    QPointer<QTextDocument> doc;
    QTextCursor at;         // where the next slice goes
    QTextCursor first;      // where the paste begins, once the first slice is in
    bool inserted = false;  // the paste's edit block is on the undo stack
    bool wasModified = false;  // the reader's words before the paste are not stored
};

qint64 TFmBookView::PasteTooLarge(qint64 added, qint64 removed) const
{
    TRichDoc* doc = reader->Document();
    if (!doc || added <= removed)
        return 0;
    // A topic of this size or more opens read-only, shown in part, after a
    // restart: the reader is told now, while the words are still elsewhere.
    const qint64 would = doc->characterCount() - 1 - removed + added;
    return would < FMaxShownTopicChars ? 0 : would;
}

bool TFmBookView::PasteFits(qint64 added, qint64 removed)
{
    const qint64 would = PasteTooLarge(added, removed);
    FPasteRefused = would > 0;
    if (would > 0)
        SayPasteTooLarge(would);
    return would == 0;
}

void TFmBookView::SayPasteTooLarge(qint64 would)
{
    ShowMessageW(_rcw_key(u"Messages"_s, u"rc_bookview_paste_too_large"_s,
                          u"Nothing was pasted: with this paste the topic would be %1 characters long, and an "
                          u"editor holds topics of fewer than %2 characters."_s)
                     .arg(QLocale().toString(would), QLocale().toString(FMaxShownTopicChars)),
                 MB_OK | MB_ICONWARNING, this);
}

bool TFmBookView::StartBigPaste(const QMimeData* source, bool rich, const TPasteGap& gap)
{
    TRichDoc* doc = reader->Document();
    if (!doc || FBigPaste)
        return false;
    QByteArray rtf;
    QString text;
    if (rich) {
        rtf = RtfBytes(source);
        if (rtf.size() <= FBigPasteSize)
            return false;
    } else {
        if (source->hasImage() || source->hasHtml() || !source->hasText())
            return false;
        text = source->text();
        if (text.size() <= FBigPasteSize)
            return false;
        text.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
        const QTextCursor caret = reader->textCursor();
        if (!PasteFits(gap.text.size() + text.size(), caret.selectionEnd() - caret.selectionStart()))
            return true;  // refused, and said so
    }
    // Earlier pastes are cleaned now: their clean-up must not land inside
    // the edit block of this one. The reader's unstored words are stored
    // before anything of the paste is in.
    if (PendingPastes() > 0)
        WMAfterPaste(HeldModifiers());
    if (doc->isModified())
        StoreReaderContent(TStoreCause::Rest);
    // A box of the store may have let other things in.
    if (FBigPaste || reader->isReadOnly() || reader->Document() != doc)
        return true;

    auto paste = std::make_shared<TBigPaste>();
    paste->rtf = std::move(rtf);
    paste->text = std::move(text);
    paste->shift = (QGuiApplication::keyboardModifiers() | HeldModifiers()) & Qt::ShiftModifier;
    paste->user = FCurModule && FCurModule->GetIsUserModule();
    paste->doc = doc;
    paste->at = reader->textCursor();  // a selection goes with the first slice
    paste->gap = gap;
    paste->textFormat = reader->currentCharFormat();
    paste->wasModified = doc->isModified();
    FBigPaste = paste;
    reader->setReadOnly(true);
    // Live spelling would underline every slice as it goes in, on top of
    // the slice's time and unbounded by it (half the paste's time on the
    // window's thread), and stay on a topic grown past what it spells:
    // it is off meanwhile and is asked again once the paste is in.
    DropLiveSpelling();
    ShowTopicBar(_rcw_key(u"Messages"_s, u"rc_bookview_pasting"_s, u"Pasting\u2026"_s), true);

    if (!rich) {
        paste->end = int(paste->text.size());
        QTimer::singleShot(0, this, [this, paste] { BigPasteSlice(paste); });
        return true;
    }
    paste->sheet = std::make_shared<TRichStyleSheet>(doc->styles());
    paste->textStyles = doc->styles().textStyleCount();
    paste->paraStyles = doc->styles().paraStyleCount();
    QPointer<TFmBookView> self(this);
    QThreadPool::globalInstance()->start([paste, self] {
        std::unique_ptr<TRichDoc> content;
        try {
            // A document of this thread, never laid out here.
            content = std::make_unique<TRichDoc>(paste->sheet);
            TRtfReadOptions options;
            options.cancel = &paste->cancel;
            const TRtfReadReport report = TRtfReader(options).read(paste->rtf, *content);
            if (report.picturesDropped > 0)
                debug(u"Paste: %1 pictures left out"_s.arg(report.picturesDropped));
            if (!report.cancelled && !paste->cancel.load()) {
                const int end = content->characterCount() - 1;
                CleanPastedContent(*content, 0, end, paste->shift, paste->user);
                if (paste->shift)
                    FixUnderscoreReferences(*content, 0, end);
            }
        } catch (const std::exception& e) {
            // Nothing is pasted; the reader's text stays as it was.
            debug(u"Paste: the content could not be read: "_s + QString::fromUtf8(e.what()));
            content.reset();
        }
        if (paste->cancel.load())
            return;  // the document goes here, on the thread that made it
        QObject* app = QCoreApplication::instance();
        if (!app)
            return;
        if (content)
            content->moveToThread(app->thread());
        auto holder = std::make_shared<std::unique_ptr<TRichDoc>>(std::move(content));
        QMetaObject::invokeMethod(
            app,
            [paste, self, holder] {
                if (self && self->FBigPaste == paste && !paste->cancel.load())
                    self->BigPasteRead(paste, std::move(*holder));
            },
            Qt::QueuedConnection);
    });
    return true;
}

void TFmBookView::BigPasteRead(const std::shared_ptr<TBigPaste>& paste, std::unique_ptr<TRichDoc> content)
{
    TRichDoc* doc = reader->Document();
    if (!content || !doc || doc != paste->doc) {
        AbortBigPaste(true);
        return;
    }
    // Nothing is in yet: a refused paste leaves the topic as it was. The
    // paste ends before the box tells why, so that nothing of it runs on
    // behind the box.
    if (const qint64 would = PasteTooLarge(paste->gap.text.size() + content->characterCount() - 1,
                                           paste->at.selectionEnd() - paste->at.selectionStart())) {
        AbortBigPaste(true);
        SayPasteTooLarge(would);
        return;
    }
    TRichStyleSheet& sheet = doc->styles();
    if (sheet.textStyleCount() == paste->textStyles && sheet.paraStyleCount() == paste->paraStyles) {
        // The styles the reading added, under the numbers its runs carry.
        for (int i = paste->textStyles; i < paste->sheet->textStyleCount(); ++i)
            sheet.addTextStyle(paste->sheet->textStyle(i));
        for (int i = paste->paraStyles; i < paste->sheet->paraStyleCount(); ++i)
            sheet.addParaStyle(paste->sheet->paraStyle(i));
    } else {
        // The reader's sheet has grown meanwhile: its numbers are not the
        // reading's. Read again, here, with the reader's sheet.
        content = std::make_unique<TRichDoc>(doc->sharedStyles());
        TRtfReader().read(paste->rtf, *content);
        const int end = content->characterCount() - 1;
        CleanPastedContent(*content, 0, end, paste->shift, paste->user);
        if (paste->shift)
            FixUnderscoreReferences(*content, 0, end);
    }
    paste->rtf.clear();
    paste->sheet.reset();
    MovePicturesInto(*content, *doc);
    paste->end = std::max(0, content->characterCount() - 1);
    paste->content = std::move(content);
    if (pbTopicBar) {
        pbTopicBar->setRange(0, std::max(1, paste->end));
        pbTopicBar->setValue(0);
    }
    BigPasteSlice(paste);
}

void TFmBookView::BigPasteSlice(const std::shared_ptr<TBigPaste>& paste)
{
    if (FBigPaste != paste)
        return;
    if (!paste->doc || paste->doc != reader->document()) {
        AbortBigPaste(false);  // another document is shown: the paste's is gone
        return;
    }
    QElapsedTimer spent;
    spent.start();
    QTextCursor& at = paste->at;
    if (!paste->inserted) {
        at.beginEditBlock();
        paste->inserted = true;
        if (at.hasSelection())
            at.removeSelectedText();
        if (!paste->gap.text.isEmpty())
            at.insertText(paste->gap.text, paste->gap.format);
        paste->first = QTextCursor(at.document());
        paste->first.setPosition(at.position());
        paste->first.setKeepPositionOnInsert(true);
    } else {
        at.joinPreviousEditBlock();
    }
    // Paragraphs, a few thousand characters at a time, until the slice's
    // time is spent: the layout of what went in comes on top of it (at
    // endEditBlock).
    while (paste->next < paste->end) {
        int stop = paste->end;
        if (paste->content) {
            TRichDoc* content = paste->content.get();
            const QTextBlock b = content->findBlock(std::min(paste->next + kBigPasteChunkChars, paste->end));
            stop = std::min(b.position() + b.length(), paste->end);
            // A table goes in whole: a slice ends after it, never in it.
            QTextCursor probe(content);
            probe.setPosition(stop);
            QTextFrame* top = nullptr;
            for (QTextFrame* f = probe.currentFrame(); f && f != content->rootFrame(); f = f->parentFrame())
                top = f;
            if (top)
                stop = std::min(top->lastPosition() + 1, paste->end);
            QTextCursor range(paste->content.get());
            range.setPosition(paste->next);
            range.setPosition(stop, QTextCursor::KeepAnchor);
            at.insertFragment(QTextDocumentFragment(range));
        } else {
            const qsizetype nl = paste->text.indexOf(u'\n', std::min(paste->next + kBigPasteChunkChars, paste->end));
            stop = nl < 0 ? paste->end : int(nl) + 1;
            at.insertText(paste->text.mid(paste->next, stop - paste->next), paste->textFormat);
        }
        paste->next = stop;
        if (spent.elapsed() >= kBigPasteSliceMs)
            break;
    }
    at.endEditBlock();
    if (paste->next < paste->end) {
        if (pbTopicBar && paste->content)
            pbTopicBar->setValue(paste->next);
        QTimer::singleShot(0, this, [this, paste] { BigPasteSlice(paste); });
        return;
    }
    EndBigPaste();
}

void TFmBookView::EndBigPaste()
{
    const std::shared_ptr<TBigPaste> paste = std::exchange(FBigPaste, nullptr);
    if (!paste)
        return;
    ShowTopicBar({}, false);
    if (pbTopicBar)
        pbTopicBar->setRange(0, 0);
    TRichDoc* doc = reader->Document();
    reader->setReadOnly(false);
    if (!doc)
        return;
    DoLiveSpelling();
    if (paste->user)
        LiftSheetProtection(doc->styles());
    QTextCursor caret = reader->textCursor();
    caret.setPosition(paste->at.position());
    reader->setTextCursor(caret);
    readerCaretMove();  // the caret moved with the slices, unheard
    reader->ensureCursorVisible();
    if (paste->shift && paste->inserted)
        DetectPastedReferences(paste->first.position(), paste->at.position());
    // The changes of the paste came while the reader was read-only: the
    // store is scheduled now, for the whole paste.
    if (paste->inserted)
        ChangeToStore();
}

bool TFmBookView::BigPasteWordsStored() const
{
    return !FBigPaste || !FBigPaste->wasModified;
}

void TFmBookView::CancelBigPaste()
{
    AbortBigPaste(true);
}

void TFmBookView::AbortBigPaste(bool restore)
{
    const std::shared_ptr<TBigPaste> paste = std::exchange(FBigPaste, nullptr);
    if (!paste)
        return;
    paste->cancel.store(true);
    if (pnlTopicBar) {
        ShowTopicBar({}, false);
        pbTopicBar->setRange(0, 0);
    }
    QTextDocument* doc = paste->doc;
    if (!restore) {
        // The document goes (emptied for another topic, or with the view):
        // what of the paste is in is never stored.
        if (doc && paste->inserted)
            doc->setModified(false);
        return;
    }
    if (doc && paste->inserted && doc == reader->document()) {
        doc->undo();
        doc->clearUndoRedoStacks(QTextDocument::RedoStack);
        doc->setModified(paste->wasModified);
    }
    reader->setReadOnly(false);
    if (doc == reader->document())
        DoLiveSpelling();
}
