#include "qvRichHelpers.h"

#include "qvConst.h"
#include "qvDocUtils.h"
#include "qvDocVocabulary.h"
#include "qvGlobals.h"
#include "qvMarkSearch.h"
#include "qvRvDynaDraw.h"
#include "qvWordData.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QDataStream>
#include <QHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>

namespace {

// ---- Word at a position ----

bool IsWordChar(QChar c)
{
    // Surrogates are halves of letters and marks beyond the first plane
    // (rare in words, but never word breaks).
    return c.isLetter() || c.isDigit() || c.isMark() || c == u'-' || c.isSurrogate();
}

// Sub- and superscript runs are not part of the word of the text beside
// them (a verse number or a footnote mark glued to a word).
int ScriptKind(const TRichItem& item)
{
    switch (item.charFormat().verticalAlignment()) {
    case QTextCharFormat::AlignSuperScript:
        return 1;
    case QTextCharFormat::AlignSubScript:
        return 2;
    default:
        return 0;
    }
}

bool ContinuesWord(const TRichItem& before, const TRichItem& after)
{
    return before.isText() && after.isText() && !after.startsLine() && ScriptKind(before) == ScriptKind(after);
}

// The text item at position: the one whose text holds it, else the one it
// ends (a position after the last character of a line).
std::optional<TRichItem> TextItemAt(const QTextDocument* doc, int position)
{
    std::optional<TRichItem> inside, ending;
    TRichPart(doc).walk([&](const TRichItem& item) {
        if (!item.isText())
            return true;
        if (position >= item.position() && position < item.position() + item.length()) {
            inside = item;
            return false;
        }
        if (!ending && item.length() > 0 && position == item.position() + item.length())
            ending = item;
        return true;
    });
    return inside ? inside : ending;
}

// ---- HTML import ----

// The importing document: Qt asks it for every picture and style sheet the
// HTML names, and it answers only with files inside the module's folder.
class THtmlImportDoc : public QTextDocument {
public:
    explicit THtmlImportDoc(QString root) : root_(std::move(root)) {}

protected:
    QVariant loadResource(int type, const QUrl& name) override
    {
        if (type != QTextDocument::ImageResource && type != QTextDocument::StyleSheetResource)
            return {};
        const QString path = RVResolveModuleResource(root_, name);
        if (path.isEmpty())
            return {};
        QFile f(path);
        constexpr qint64 maxResourceBytes = 32 * 1024 * 1024;
        if (f.size() > maxResourceBytes || !f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = f.read(maxResourceBytes);
        if (type == QTextDocument::StyleSheetResource)
            return QString::fromUtf8(bytes);
        QImage img;
        if (!img.loadFromData(bytes))
            return {};
        return img;
    }

private:
    QString root_;
};

// Copies what QTextDocument made of the HTML into the item model: blocks
// become paragraphs, runs text items of styles found or added by their
// look, links text items of link styles tagged with their target, named
// anchors checkpoints, rulers breaks, tables tables.
class THtmlToRich {
public:
    THtmlToRich(const QTextDocument& src, TRichDoc& dst, const TRVImportPicture* import = nullptr)
        : src_(src), dst_(dst), import_(import)
    {
    }

    void frame(QTextFrame::iterator it, const TRichPart& part)
    {
        for (; !it.atEnd(); ++it) {
            if (QTextFrame* child = it.currentFrame()) {
                if (auto* table = qobject_cast<QTextTable*>(child))
                    this->table(table, part);
                else
                    frame(child->begin(), part);
            } else {
                block(it.currentBlock(), part);
            }
        }
    }

private:
    void table(QTextTable* src, const TRichPart& part)
    {
        QTextTable* t = dst_.appendTable(part, src->rows(), src->columns(), src->format());
        for (int r = 0; r < src->rows(); ++r)
            for (int c = 0; c < src->columns(); ++c) {
                const QTextTableCell cell = src->cellAt(r, c);
                if (cell.row() != r || cell.column() != c)
                    continue;
                if (cell.rowSpan() > 1 || cell.columnSpan() > 1)
                    t->mergeCells(r, c, cell.rowSpan(), cell.columnSpan());
                if (cell.format().hasProperty(QTextFormat::BackgroundBrush)) {
                    QTextTableCell target = t->cellAt(r, c);
                    QTextCharFormat f = target.format();
                    f.setBackground(cell.format().background());
                    target.setFormat(f);
                }
                // A background picture arrives later: the cell keeps where
                // it comes from, and its fetch starts now.
                const QString bgImage = cell.format().stringProperty(QTextFormat::BackgroundImageUrl);
                if (import_ && !bgImage.isEmpty()) {
                    (*import_)(bgImage, 0, 0);
                    QTextTableCell target = t->cellAt(r, c);
                    QTextCharFormat f = target.format();
                    f.setProperty(RichProp::ImageSource, bgImage);
                    target.setFormat(f);
                }
            }
        for (int r = 0; r < src->rows(); ++r)
            for (int c = 0; c < src->columns(); ++c) {
                const QTextTableCell cell = src->cellAt(r, c);
                if (cell.row() == r && cell.column() == c)
                    frame(cell.begin(), TRichPart(t, r, c));
            }
    }

    int textStyle(const QTextCharFormat& cf, bool link)
    {
        QTextCharFormat look = TRichStyleSheet::textLook(cf);
        look.clearProperty(QTextFormat::AnchorHref);
        look.clearProperty(QTextFormat::AnchorName);
        look.clearProperty(QTextFormat::ObjectType);
        if (link)
            look.setAnchor(true);
        else
            look.clearProperty(QTextFormat::IsAnchor);
        return cachedStyle(textStyles_, look, [this](const QTextFormat& f) {
            return dst_.styles().findOrAddTextStyle(f.toCharFormat());
        });
    }

    // Each look is searched in the style sheet once per import (the sheet's
    // own search is linear); a web page may add only so many styles of its
    // own, so that a page of endless distinct looks cannot stall the window:
    // beyond that its text takes the standard style.
    template <typename FindOrAdd>
    int cachedStyle(QHash<QByteArray, int>& cache, const QTextFormat& look, FindOrAdd findOrAdd)
    {
        QByteArray key;
        {
            QDataStream out(&key, QIODevice::WriteOnly);
            out << look;
        }
        if (const auto it = cache.constFind(key); it != cache.constEnd())
            return it.value();
        if (import_ && cache.size() >= kMaxPageStyles)
            return 0;
        const int no = findOrAdd(look);
        cache.insert(key, no);
        return no;
    }

    void block(const QTextBlock& b, const TRichPart& part)
    {
        const QTextBlockFormat bf = b.blockFormat();
        if (bf.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth)) {
            dst_.appendBreak(part);
            return;
        }
        const int paraNo = cachedStyle(paraStyles_, TRichStyleSheet::paraLook(bf), [this](const QTextFormat& f) {
            return dst_.styles().findOrAddParaStyle(f.toBlockFormat());
        });
        TRichStart start = TRichStart::NewParagraph;
        int lastStyle = textStyle(b.charFormat(), false);
        // Qt splits runs of one look (at a named anchor, for one); the
        // pieces are joined again so that one look makes one item.
        QString pending;
        QString pendingTag;
        const auto flush = [&] {
            if (pending.isEmpty())
                return;
            dst_.appendText(part, pending, lastStyle, paraNo, start, pendingTag);
            start = TRichStart::Continue;
            pending.clear();
        };
        // A line break with nothing after it on its line leaves an empty line.
        const auto lineBreak = [&] {
            flush();
            if (start != TRichStart::Continue)
                dst_.appendText(part, {}, lastStyle, paraNo, start);
            start = TRichStart::NewLine;
        };
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const QTextCharFormat cf = frag.charFormat();
            const QString text = frag.text();
            const QStringList names = cf.anchorNames();
            if (!names.isEmpty() && !names.first().isEmpty()) {
                flush();
                dst_.appendCheckpoint(part, {names.first(), {}});
            }
            if (cf.isImageFormat()) {
                flush();
                for (qsizetype i = 0; i < text.size(); ++i)
                    if (picture(cf.toImageFormat(), part, paraNo, start))
                        start = TRichStart::Continue;
                continue;
            }
            if (cf.objectType() != QTextFormat::NoObject)
                continue;  // objects of other kinds have nothing we could show
            const bool link = cf.isAnchor() && !cf.anchorHref().isEmpty();
            const int style = textStyle(cf, link);
            const QString tag = link ? cf.anchorHref() : QString();
            if (style != lastStyle || tag != pendingTag)
                flush();
            lastStyle = style;
            pendingTag = tag;
            const QStringList lines = text.split(QChar::LineSeparator);
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (i > 0)
                    lineBreak();
                pending += lines[i];
            }
        }
        flush();
        if (start != TRichStart::Continue)
            dst_.appendText(part, {}, lastStyle, paraNo, start);  // empty paragraph, or empty last line
    }

    bool picture(const QTextImageFormat& f, const TRichPart& part, int paraNo, TRichStart start)
    {
        if (import_)
            return importedPicture(f, part, paraNo, start);
        const QImage img = src_.resource(QTextDocument::ImageResource, QUrl(f.name())).value<QImage>();
        if (img.isNull())
            return false;
        QSizeF size;
        const bool w = f.hasProperty(QTextFormat::ImageWidth) && f.width() > 0;
        const bool h = f.hasProperty(QTextFormat::ImageHeight) && f.height() > 0;
        if (w && h)
            size = QSizeF(f.width(), f.height());
        else if (w)
            size = QSizeF(f.width(), f.width() * img.height() / img.width());
        else if (h)
            size = QSizeF(f.height() * img.width() / img.height(), f.height());
        dst_.appendPicture(part, img, paraNo, start, {}, {}, size);
        return true;
    }

    bool importedPicture(const QTextImageFormat& f, const TRichPart& part, int paraNo, TRichStart start)
    {
        const auto given = [&](int property) {
            return f.hasProperty(property) && f.doubleProperty(property) > 0 ? qRound(f.doubleProperty(property)) : 0;
        };
        const int w = given(QTextFormat::ImageWidth);
        const int h = given(QTextFormat::ImageHeight);
        const QImage img = (*import_)(f.name(), w, h);
        if (img.isNull())
            return false;
        dst_.appendPicture(part, img, paraNo, start, {}, {}, w > 0 && h > 0 ? QSizeF(w, h) : QSizeF());
        // The picture just appended is the last character of the part.
        QTextCursor c(&dst_);
        c.setPosition(part.lastPosition() - 1);
        c.setPosition(part.lastPosition(), QTextCursor::KeepAnchor);
        Q_ASSERT(c.selectedText() == QString(QChar::ObjectReplacementCharacter));
        QTextCharFormat source;
        source.setProperty(RichProp::ImageSource, f.name());
        c.mergeCharFormat(source);
        return true;
    }

    static constexpr int kMaxPageStyles = 512;

    const QTextDocument& src_;
    TRichDoc& dst_;
    const TRVImportPicture* import_ = nullptr;
    QHash<QByteArray, int> textStyles_;
    QHash<QByteArray, int> paraStyles_;
};

} // namespace

QString RvGetWordAt(const QTextDocument* doc, int position)
{
    if (!doc)
        return {};
    const std::optional<TRichItem> hit = TextItemAt(doc, position);
    if (!hit)
        return {};
    const QList<TRichItem> items = hit->part().items();
    const int at = hit->index();
    Q_ASSERT(at >= 0 && at < items.size());

    QString text = items[at].text();
    const int offset = position - items[at].position();
    int end = offset;
    int next = at + 1;
    for (;;) {
        while (end < text.size() && IsWordChar(text[end]))
            ++end;
        if (end < text.size() || next >= items.size() || !ContinuesWord(items[next - 1], items[next]))
            break;
        text += items[next++].text();
    }
    int start = offset;
    int prev = at - 1;
    for (;;) {
        while (start > 0 && IsWordChar(text[start - 1]))
            --start;
        if (start > 0 || prev < 0 || !ContinuesWord(items[prev], items[prev + 1]))
            break;
        const QString before = items[prev--].text();
        text.prepend(before);
        start += int(before.size());
        end += int(before.size());
    }
    return text.mid(start, end - start);
}

QString RvGetWordAt(const QTextCursor& viewCursor, int position)
{
    if (viewCursor.hasSelection()) {
        QString s = viewCursor.selectedText();
        s.replace(QChar::ParagraphSeparator, u'\n');
        s.replace(QChar::LineSeparator, u'\n');
        return s;
    }
    return RvGetWordAt(viewCursor.document(), position);
}

namespace {

// The pairs of a tag written as comma text: an entry in double quotes
// loses them (a doubled quote inside stands for one), others end at a
// comma or a blank. A quote left open makes the whole tag unreadable.
std::optional<QStringList> TagPairs(const QString& tag)
{
    QStringList out;
    const qsizetype n = tag.size();
    qsizetype i = 0;
    const auto skipBlanks = [&] {
        while (i < n && tag.at(i).unicode() <= 32)
            ++i;
    };
    skipBlanks();
    while (i < n) {
        QString item;
        if (tag.at(i) == u'"') {
            for (++i;; ++i) {
                if (i >= n)
                    return std::nullopt;
                if (tag.at(i) == u'"') {
                    if (i + 1 < n && tag.at(i + 1) == u'"') {
                        item += u'"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += tag.at(i);
            }
        } else {
            while (i < n && tag.at(i) != u',' && tag.at(i).unicode() > 32)
                item += tag.at(i++);
        }
        out.append(item);
        skipBlanks();
        if (i < n && tag.at(i) == u',') {
            ++i;
            skipBlanks();
        }
    }
    return out;
}

}  // namespace

QString RVCheckpointSubject(const QString& tag)
{
    static const QString key = QStringLiteral("subject");
    const std::optional<QStringList> pairs = TagPairs(tag);
    if (!pairs)
        return {};
    for (const QString& pair : *pairs) {
        const qsizetype eq = pair.indexOf(u'=');
        if (eq >= 0 && QStringView(pair).left(eq) == key)
            return pair.mid(eq + 1);
    }
    return {};
}

QList<TRvBookmark> RVEnumerateAllBookmarks(const TRichPart& part)
{
    QList<TRvBookmark> out;
    if (!part.isValid())
        return out;
    for (const TRichCheckpointAt& cp : part.checkpoints())
        out.append({cp.checkpoint.name, RVCheckpointSubject(cp.checkpoint.tag), cp.part, cp.itemNo});
    return out;
}

std::optional<TRichCheckpointAt> RVFindCheckpoint(const TRichPart& part, const QString& name)
{
    if (!part.isValid())
        return std::nullopt;
    if (auto cp = part.findCheckpointByName(name))
        return cp;
    return part.findCheckpoint([&](const TRichCheckpoint& c) {
        const QString subject = RVCheckpointSubject(c.tag);
        return !subject.isEmpty() && subject == name;
    });
}

qreal RVBottomMarginToReach(qreal y, qreal D, qreal C, qreal B, qreal B0)
{
    // E: how much of the document height is margin added for an earlier
    // jump, so that only the content decides whether y can reach the top.
    const qreal E = B == B0 ? 0 : C - (D - y - B0);
    if (D - E - C < y)
        return C - (D - y - B);
    return B0;
}

bool RVGoToCheckpoint(QTextEdit* view, const QString& name, qreal orgBottomMargin, bool centre)
{
    if (!view)
        return false;
    TRichDoc* doc = TRichDoc::of(view->document());
    if (!doc)
        return false;
    const std::optional<TRichCheckpointAt> cp = RVFindCheckpoint(doc->root(), name);
    if (!cp)
        return false;
    std::optional<qreal> y = RvBibleUtil::CheckpointY(*cp);
    if (!y)
        return false;
    const qreal C = view->viewport()->height();
    if (centre)
        *y -= C / 2;

    QTextFrame* root = doc->rootFrame();
    QTextFrameFormat ff = root->frameFormat();
    const qreal B = ff.bottomMargin();
    const qreal D = doc->documentLayout()->documentSize().height();
    const qreal newB = std::max<qreal>(0, RVBottomMarginToReach(*y, D, C, B, orgBottomMargin));
    if (!qFuzzyCompare(newB + 1, B + 1)) {
        ff.setBottomMargin(newB);
        root->setFrameFormat(ff);
    }
    view->verticalScrollBar()->setValue(qRound(*y));
    return true;
}

bool RVCropBetweenCheckpoints(TRichDoc& doc, const QString& first, const QString& second)
{
    static const QString next = QStringLiteral("_NEXT_");
    const QList<TRichCheckpointAt> all = doc.root().checkpoints();
    // Names first, then subjects, over all[from..].
    const auto find = [&](const QString& wanted, qsizetype from) -> qsizetype {
        for (qsizetype i = from; i < all.size(); ++i)
            if (wanted == next || all[i].checkpoint.name == wanted)
                return i;
        for (qsizetype i = from; i < all.size(); ++i) {
            const QString subject = RVCheckpointSubject(all[i].checkpoint.tag);
            if (!subject.isEmpty() && subject == wanted)
                return i;
        }
        return -1;
    };

    const qsizetype a = find(first, 0);
    if (a < 0)
        return false;
    const TRichCheckpointAt& from = all[a];
    int end = -1;
    const qsizetype b = find(second, a + 1);
    if (b >= 0) {
        if (!(all[b].part == from.part))
            return false;
        end = all[b].itemNo;
    } else if (second == next) {
        end = from.part.itemCount();
    } else {
        return false;
    }
    return doc.cropToItems(from.part, from.itemNo, end);
}

QString RVResolveModuleResource(const QString& serverRoot, const QUrl& url)
{
    if (serverRoot.trimmed().isEmpty() || !url.isValid() || !url.host().isEmpty())
        return {};
    if (!url.scheme().isEmpty() && url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
        return {};
    QString path = url.path();
    path.replace(u'\\', u'/');
    if (path.isEmpty() || path.split(u'/').contains(QLatin1String("..")))
        return {};

    const QString root = QFileInfo(serverRoot).canonicalFilePath();
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return {};
    const QString candidate = QDir::isAbsolutePath(path) ? path : QDir(root).filePath(path);
    // The canonical path has every link resolved: a link inside the folder
    // that leads out of it ends up outside.
    const QFileInfo target(QFileInfo(candidate).canonicalFilePath());
    const QString resolved = target.filePath();
    if (resolved.isEmpty() || !target.isFile())
        return {};
    if (!resolved.startsWith(root.endsWith(u'/') ? root : root + u'/'))
        return {};
    return resolved;
}

void RVAddHtmlUtf8(TRichDoc& doc, const QString& html, const QString& serverRoot)
{
    THtmlImportDoc src(serverRoot);
    const QTextCharFormat base = doc.styles().textStyle(0).look;
    QFont font = src.defaultFont();
    const QStringList families = base.fontFamilies().toStringList();
    if (!families.isEmpty())
        font.setFamilies(families);
    if (base.fontPointSize() > 0)
        font.setPointSizeF(base.fontPointSize());
    src.setDefaultFont(font);
    src.setHtml(QStringLiteral("<html><head><meta http-equiv=\"content-type\" content=\"text/html; "
                               "charset=UTF-8\"></head><body>%1</body></html>")
                    .arg(html));

    doc.clear();
    if (src.isEmpty())
        return;
    THtmlToRich(src, doc).frame(src.rootFrame()->begin(), doc.root());
}

void RVAddHtmlUtf8Import(TRichDoc& doc, const QString& html, const TRVImportPicture& importPicture)
{
    // No folder: the page's own resource requests are answered with
    // nothing, its pictures come through importPicture.
    THtmlImportDoc src{QString()};
    const QTextCharFormat base = doc.styles().textStyle(0).look;
    QFont font = src.defaultFont();
    const QStringList families = base.fontFamilies().toStringList();
    if (!families.isEmpty())
        font.setFamilies(families);
    if (base.fontPointSize() > 0)
        font.setPointSizeF(base.fontPointSize());
    src.setDefaultFont(font);
    src.setHtml(html);

    doc.clear();
    if (src.isEmpty())
        return;
    THtmlToRich(src, doc, importPicture ? &importPicture : nullptr).frame(src.rootFrame()->begin(), doc.root());
}

// ---- The helper form ----

TRVEHelperForm RVEHelperForm;

QPolygon RVZigzag(int left, int right, int y)
{
    QPolygon z;
    for (int k = 0; left + 2 * k < right; ++k)
        z << QPoint(left + 2 * k, k % 2 ? y + 2 : y);
    return z;
}

QRect RVCheckpointCircle(const QPoint& at) { return QRect(at.x() - 1, at.y() - 1, 4, 4); }

int RVHyperlinkStyleNo(TRichStyleSheet& sheet, int baseStyleNo)
{
    if (baseStyleNo < 0 || baseStyleNo >= sheet.textStyleCount())
        baseStyleNo = 0;
    QTextCharFormat look = sheet.textStyle(baseStyleNo).look;
    look.setAnchor(true);
    look.setForeground(QColor(0, 0, 255));
    RichSetUnderline(look, TRichUnderline::Single);
    return sheet.findOrAddTextStyle(look);
}

TRVEHelperForm::TRVEHelperForm() = default;

// The editor is a child of the form and goes with it.
TRVEHelperForm::~TRVEHelperForm() = default;

void TRVEHelperForm::OnReaderReadHyperlink(TRichDoc& doc, const TRichItem& link, const QString& target,
                                           TRVLoadFormat format) const
{
    if (!link.isText())
        return;
    if (format == TRVLoadFormat::URL)
        doc.setStyleNo(link, RVHyperlinkStyleNo(doc.styles(), link.styleNo()));
    // Reads the item's format afresh, so the new style stays.
    doc.setTag(link, target);
}

TRVCheckpointLook TRVEHelperForm::rvsDynaDrawCheckpoint(bool readOnly, bool ctrlHeld) const
{
    if (readOnly && !ctrlHeld)
        return {};
    TRVCheckpointLook look;
    look.visible = true;
    look.pen = _confInt(QStringLiteral("bookmarks.color"), QString(), ctrlHeld ? 0x008000 : 0x888888);
    look.fill = ctrlHeld ? 0x00FF00 : 0xBBBBBB;
    return look;
}

TRVSearchHitLook TRVEHelperForm::rvsDynaDrawStyleText(const QString& tag, bool selected, bool darkBackground) const
{
    const bool refHit = DocVocab::HasMarker(tag, DocVocab::REFMARKSEARCH);
    if (!refHit && !DocVocab::HasMarker(tag, DocVocab::MARKSEARCH))
        return {};
    TRVSearchHitLook look;
    look.hit = true;
    look.paintBackground = !selected;
    // A word hit that carries its word's colour lies on that one.
    const int colour = refHit ? 0 : SearchMarkColour(tag);
    look.background = GetHLClr(refHit ? 2 : (colour > 0 ? colour : 1), darkBackground);
    look.underline = !_confBool(QStringLiteral("suppress.search.results.underline"), QString(), false);
    if (look.underline) {
        const TColor ink = refHit ? RGB(0, 128, 0) : RGB(255, 0, 0);
        look.underline1 = ink;
        look.underline2 = GlobalUtils::SetLuma(ink, 180);
    }
    return look;
}

std::unique_ptr<TRVEHelperForm> CreateFormWithRVE()
{
    auto helper = std::make_unique<TRVEHelperForm>();
    helper->Frm = std::make_unique<QWidget>();
    helper->RVS = std::make_shared<TRichStyleSheet>();
    auto* rve = new TRichViewEditEx(helper->Frm.get(), helper->RVS);
    rve->setObjectName(QStringLiteral("RVE"));
    rve->setReadOnly(false);
    rve->resize(300, rve->height());
    // A window that is never shown gets no resize events; the editor lays
    // its document out at its width only when told of it.
    QResizeEvent resized(rve->size(), QSize());
    QCoreApplication::sendEvent(rve, &resized);
    const TRVEHelperForm* self = helper.get();
    rve->OnReadHyperlink = [self](TRichDoc& doc, const TRichItem& link, const QString& target,
                                  TRVLoadFormat format) { self->OnReaderReadHyperlink(doc, link, target, format); };
    // Checkpoints shown.
    new TRVDynaDraw(rve);
    helper->RVE = rve;
    return helper;
}
