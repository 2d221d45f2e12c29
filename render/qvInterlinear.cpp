#include "qvInterlinear.h"

#include "qvConst.h"
#include "qvDocVocabulary.h"
#include "qvParsingHelper.h"
#include "qvSystem.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <variant>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr QChar kObjectChar = QChar::ObjectReplacementCharacter;

// ---- The stack's data in a format ----

const QString kAlign = u"align"_s;
const QString kDir = u"dir"_s;
const QString kRuns = u"runs"_s;
const QString kText = u"text"_s;
const QString kTag = u"tag"_s;
const QString kLook = u"look"_s;

QVariantList LinesToVariant(const QList<TSubInterlinearLine>& lines)
{
    QVariantList out;
    out.reserve(lines.size());
    for (const TSubInterlinearLine& line : lines) {
        QVariantList runs;
        runs.reserve(line.runs.size());
        for (const TSubInterlinearRun& run : line.runs)
            runs.append(QVariantMap{{kText, run.text}, {kTag, run.tag}, {kLook, QVariant::fromValue(QTextFormat(run.look))}});
        out.append(QVariantMap{{kAlign, int(line.alignment)}, {kDir, int(line.direction)}, {kRuns, runs}});
    }
    return out;
}

QList<TSubInterlinearLine> LinesFromVariant(const QVariantList& list)
{
    QList<TSubInterlinearLine> out;
    out.reserve(list.size());
    for (const QVariant& v : list) {
        const QVariantMap m = v.toMap();
        TSubInterlinearLine line;
        line.alignment = Qt::Alignment(m.value(kAlign).toInt()) & (Qt::AlignHorizontal_Mask | Qt::AlignAbsolute);
        line.direction = m.value(kDir).toInt() == int(Qt::RightToLeft) ? Qt::RightToLeft : Qt::LeftToRight;
        for (const QVariant& r : m.value(kRuns).toList()) {
            const QVariantMap rm = r.toMap();
            TSubInterlinearRun run;
            run.text = rm.value(kText).toString();
            run.tag = rm.value(kTag).toString();
            run.look = rm.value(kLook).value<QTextFormat>().toCharFormat();
            line.runs.append(run);
        }
        out.append(line);
    }
    return out;
}

// ---- Geometry ----

QFont RunFont(const TSubInterlinearRun& run, const QFont& base) { return run.look.font().resolve(base); }

// Where a line of the given width starts inside a stack of the given width.
qreal LineStart(const TSubInterlinearLine& line, qreal lineWidth, qreal stackWidth)
{
    const Qt::Alignment a = line.alignment;
    const bool rtl = line.direction == Qt::RightToLeft;
    bool right;
    if (a & Qt::AlignHCenter)
        return (stackWidth - lineWidth) / 2;
    if (a & Qt::AlignRight)
        right = (a & Qt::AlignAbsolute) ? true : !rtl;
    else  // left, justified or none: the line's leading side
        right = (a & Qt::AlignAbsolute) ? false : rtl;
    return right ? stackWidth - lineWidth : 0;
}

// ---- Stack markers and item colours ----

// The part of a tag that holds its markers. A link's tag is its target: for
// a link of the internal scheme ("qv://module?t=H7225&|_STRONG_H7225|...")
// the markers follow its first "|", so that part is what a marker begins.
QStringView MarkerPart(const QString& tag)
{
    if (!tag.startsWith(u"qv://"))
        return tag;
    const qsizetype bar = tag.indexOf(u'|');
    return bar < 0 ? QStringView() : QStringView(tag).mid(bar + 1);
}

bool BeginsWith(const QString& tag, const QString& marker)
{
    return GlobalUtils::StrSameStartU(MarkerPart(tag).toString(), marker, 0);
}

bool ContainsStackMarker(const QString& tag)
{
    const QStringList& markers = Interl::StackMarkers();
    return std::any_of(markers.begin(), markers.end(), [&](const QString& m) { return tag.contains(m); });
}

// An item's colour: the colour of its text style in the sheet. Items that
// are not text have none.
std::optional<QRgb> ColourOf(const TRichDoc& doc, const TRichItem& item)
{
    if (!item.isText())
        return std::nullopt;
    const int s = item.styleNo();
    if (s < 0 || s >= doc.styles().textStyleCount())
        return std::nullopt;
    const QTextCharFormat& look = doc.styles().textStyle(s).look;
    return look.hasProperty(QTextFormat::ForegroundBrush) ? look.foreground().color().rgba() : QColor(Qt::black).rgba();
}

bool IsBlank(QChar c) { return c.unicode() <= 0x20; }

// Blanks as the stack lines know them: every character up to the space.
QString TrimBlanks(const QString& s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s[b].unicode() <= 0x20)
        ++b;
    while (e > b && s[e - 1].unicode() <= 0x20)
        --e;
    return s.mid(b, e - b);
}

// Stacks sit in paragraphs without indents or spacing of their own, their
// lines 3 pixels apart: every paragraph style of the shared sheet gets that
// (the paragraphs of the document that use them with it).
void ResetParaStyles(TRichDoc& doc)
{
    for (int i = 0; i < doc.styles().paraStyleCount(); ++i) {
        TRichParaStyle style = doc.styles().paraStyle(i);
        QTextBlockFormat& f = style.look;
        const QTextBlockFormat before = f;
        f.setLeftMargin(0);
        f.setRightMargin(0);
        f.setTextIndent(0);
        f.setTopMargin(0);
        f.setBottomMargin(0);
        f.setLineHeight(TSubInterlinear::LineSpacing, QTextBlockFormat::LineDistanceHeight);
        if (f != before)
            doc.setParaStyle(i, style);
    }
}

// A text style drawn as sub- or superscript becomes normal text, everywhere
// the style is used.
void NormaliseScript(TRichDoc& doc, int styleNo)
{
    if (styleNo < 0 || styleNo >= doc.styles().textStyleCount())
        return;
    TRichTextStyle style = doc.styles().textStyle(styleNo);
    const auto va = style.look.verticalAlignment();
    if (va != QTextCharFormat::AlignSuperScript && va != QTextCharFormat::AlignSubScript)
        return;
    style.look.clearProperty(QTextFormat::TextVerticalAlignment);
    doc.setTextStyle(styleNo, style);
}

// Appends an inline object of the given format at the end of the part, on
// the line of the item before (a new paragraph of style paraNo where the
// part has none to continue). The document model appends only text, so the
// object takes the place of a one-character run appended for it: that run
// has found the paragraph and taken a pending checkpoint, which the object
// keeps.
void AppendObject(TRichDoc& doc, const TRichPart& part, const QTextCharFormat& format, int paraNo)
{
    doc.appendText(part, u"#"_s, 0, paraNo, TRichStart::Continue);
    const int pos = part.lastPosition() - 1;
    Q_ASSERT(doc.characterAt(pos) == u'#');
    QTextCursor c(&doc);
    c.setPosition(pos + 1);
    const QTextCharFormat placeholder = c.charFormat();
    QTextCharFormat f = format;
    for (int p : {int(RichProp::CpPresent), int(RichProp::CpName), int(RichProp::CpTag)}) {
        f.clearProperty(p);
        if (placeholder.hasProperty(p))
            f.setProperty(p, placeholder.property(p));
    }
    c.setPosition(pos, QTextCursor::KeepAnchor);
    c.insertText(QString(kObjectChar), f);
}

// The character format of the run at a document position.
QTextCharFormat FormatAt(const QTextDocument* doc, int position)
{
    const QTextBlock b = doc->findBlock(position);
    for (auto it = b.begin(); !it.atEnd(); ++it)
        if (it.fragment().contains(position))
            return it.fragment().charFormat();
    return {};
}

// ---- The debug list ----

struct TDebugList {
    bool on = false;
    QStringList lines;
};
TDebugList& Debug()
{
    static TDebugList d;
    return d;
}
void DebugLine(const QString& line)
{
    if (Debug().on)
        Debug().lines.append(line);
}

}  // namespace

// ---------------------------------------------------------------------------
// TSubInterlinear

QTextCharFormat TSubInterlinear::toFormat() const
{
    QTextCharFormat f;
    f.setObjectType(ObjectType);
    f.setVerticalAlignment(QTextCharFormat::AlignTop);
    if (!name.isEmpty()) {
        f.setProperty(RichProp::Name, name);
        f.setProperty(RichProp::Tag, name);
    }
    if (!verseCheckpoint.isEmpty())
        f.setProperty(InterlProp::VerseCheckpoint, verseCheckpoint);
    f.setProperty(InterlProp::Lines, LinesToVariant(lines));
    return f;
}

bool TSubInterlinear::isSubInterlinear(const QTextFormat& format)
{
    return format.objectType() == ObjectType && format.hasProperty(InterlProp::Lines);
}

std::optional<TSubInterlinear> TSubInterlinear::fromFormat(const QTextFormat& format)
{
    if (!isSubInterlinear(format))
        return std::nullopt;
    TSubInterlinear s;
    s.name = format.stringProperty(RichProp::Name);
    s.verseCheckpoint = format.stringProperty(InterlProp::VerseCheckpoint);
    s.lines = LinesFromVariant(format.property(InterlProp::Lines).toList());
    return s;
}

TSubInterlinearLayout TSubInterlinear::layout(const QPaintDevice* device, const QFont& baseFont) const
{
    TSubInterlinearLayout out;
    struct LineMetrics {
        qreal width = 0, ascent = 0, descent = 0;
        QList<qreal> widths;
    };
    std::vector<LineMetrics> metrics;
    metrics.reserve(size_t(lines.size()));
    qreal width = 0;
    for (const TSubInterlinearLine& line : lines) {
        LineMetrics m;
        if (line.runs.isEmpty()) {
            const QFontMetricsF fm(baseFont, device);
            m.ascent = fm.ascent();
            m.descent = fm.descent();
        }
        for (const TSubInterlinearRun& run : line.runs) {
            const QFontMetricsF fm(RunFont(run, baseFont), device);
            const qreal w = fm.horizontalAdvance(run.text);
            m.widths.append(w);
            m.width += w;
            m.ascent = std::max(m.ascent, fm.ascent());
            m.descent = std::max(m.descent, fm.descent());
        }
        width = std::max(width, m.width);
        metrics.push_back(m);
    }
    width = std::ceil(width);

    qreal y = 0;
    for (qsizetype k = 0; k < lines.size(); ++k) {
        const TSubInterlinearLine& line = lines[k];
        const LineMetrics& m = metrics[size_t(k)];
        if (k > 0)
            y += LineSpacing;
        const qreal h = m.ascent + m.descent;
        out.lines.append(QRectF(0, y, width, h));
        out.baselines.append(y + m.ascent);
        QList<QRectF> runs;
        const bool rtl = line.direction == Qt::RightToLeft;
        qreal x = LineStart(line, m.width, width) + (rtl ? m.width : 0);
        for (qsizetype r = 0; r < line.runs.size(); ++r) {
            const qreal w = m.widths[r];
            if (rtl)
                x -= w;
            runs.append(QRectF(x, y, w, h));
            if (!rtl)
                x += w;
        }
        out.runs.append(runs);
        y += h;
    }
    out.size = QSizeF(width, std::ceil(y));
    return out;
}

void TSubInterlinear::paint(QPainter* painter, const QPointF& topLeft, const QPaintDevice* device,
                            const QFont& baseFont) const
{
    const TSubInterlinearLayout geo = layout(device, baseFont);
    painter->save();
    const QColor defaultColour = painter->pen().color();
    for (qsizetype k = 0; k < lines.size(); ++k) {
        const TSubInterlinearLine& line = lines[k];
        painter->setLayoutDirection(line.direction);
        for (qsizetype r = 0; r < line.runs.size(); ++r) {
            const TSubInterlinearRun& run = line.runs[r];
            const QRectF rect = geo.runs[k][r].translated(topLeft);
            if (run.look.hasProperty(QTextFormat::BackgroundBrush))
                painter->fillRect(rect, run.look.background());
            if (run.text.isEmpty())
                continue;
            QFont font = RunFont(run, baseFont);
            const qreal ascent = QFontMetricsF(font, device).ascent();
            // Measured at the layout device's resolution (a zoomed reader);
            // the painter would draw the point size at its own, so the text
            // gets the pixel size the layout measured.
            const int layoutDpi = device ? device->logicalDpiY() : 0;
            const int paintDpi = painter->device() ? painter->device()->logicalDpiY() : layoutDpi;
            if (layoutDpi > 0 && paintDpi > 0 && layoutDpi != paintDpi && font.pointSizeF() > 0)
                font.setPixelSize(qMax(1, qRound(font.pointSizeF() * layoutDpi / 72.0)));
            painter->setFont(font);
            painter->setPen(run.look.hasProperty(QTextFormat::ForegroundBrush) ? run.look.foreground().color()
                                                                                : defaultColour);
            const QRectF textRect(rect.left(), topLeft.y() + geo.baselines[k] - ascent, rect.width() + 1,
                                  rect.height());
            painter->drawText(textRect, int(Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignTop) | Qt::TextSingleLine,
                              run.text);
        }
    }
    painter->restore();
}

std::optional<TSubInterlinearHit> TSubInterlinear::hitTest(const QPointF& point, const QPaintDevice* device,
                                                          const QFont& baseFont) const
{
    const TSubInterlinearLayout geo = layout(device, baseFont);
    if (point.x() < 0 || point.y() < 0 || point.x() >= geo.size.width() || point.y() >= geo.size.height())
        return std::nullopt;
    for (qsizetype k = geo.lines.size() - 1; k >= 0; --k) {
        if (point.y() < geo.lines[k].top())
            continue;
        TSubInterlinearHit hit;
        hit.line = int(k);
        for (qsizetype r = 0; r < geo.runs[k].size(); ++r) {
            const QRectF& rr = geo.runs[k][r];
            if (point.x() >= rr.left() && point.x() < rr.right()) {
                hit.run = int(r);
                hit.tag = lines[k].runs[r].tag;
                hit.link = lines[k].runs[r].isLink();
                break;
            }
        }
        return hit;
    }
    return std::nullopt;
}

QStringList TSubInterlinear::lineTexts() const
{
    QStringList out;
    for (const TSubInterlinearLine& line : lines) {
        QString text;
        for (const TSubInterlinearRun& run : line.runs)
            text += run.text;
        out << text;
    }
    return out;
}

void INTERLRemove_NOLINK_LinkItems(TSubInterlinear& stack)
{
    for (TSubInterlinearLine& line : stack.lines)
        for (TSubInterlinearRun& run : line.runs)
            if (run.isLink() && run.tag.contains(DocVocab::NOLINK)) {
                run.look.setAnchor(false);
                run.look.clearProperty(QTextFormat::AnchorHref);
                run.look.clearProperty(QTextFormat::AnchorName);
            }
}

// ---------------------------------------------------------------------------
// TSubInterlinearHandler

QSizeF TSubInterlinearHandler::intrinsicSize(QTextDocument* doc, int posInDocument, const QTextFormat& format)
{
    Q_UNUSED(posInDocument);
    const auto stack = TSubInterlinear::fromFormat(format);
    if (!stack)
        return {};
    return stack->size(doc->documentLayout()->paintDevice(), doc->defaultFont());
}

void TSubInterlinearHandler::drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int posInDocument,
                                        const QTextFormat& format)
{
    Q_UNUSED(posInDocument);
    if (const auto stack = TSubInterlinear::fromFormat(format))
        stack->paint(painter, rect.topLeft(), doc->documentLayout()->paintDevice(), doc->defaultFont());
}

// ---------------------------------------------------------------------------
// Interl

const QStringList& Interl::WordStartMarkers()
{
    static const QStringList markers{u"_ORIGWORD"_s, u"_STRONG"_s, u"_GLOSS"_s, u"_NOLINK_|_STRONG"_s};
    return markers;
}

const QStringList& Interl::StackMarkers()
{
    // The last one matches no real tag.
    static const QStringList markers{u"_NOLINK"_s,       u"_ORIGWORD"_s,    u"_STRONG"_s,     u"_MORPH"_s,
                                     u"_LEMMA"_s,        u"_LEMHOM"_s,      u"_TRANSLIT"_s,   u"_GLOSS"_s,
                                     u"_INTERL"_s,       u"_ORIGTRANSLIT"_s, u"_LEMTRANSLIT"_s, u"_ORIGGLOSS"_s,
                                     u"_TTTTTTTTTTTTTTTTTTT"_s};
    return markers;
}

void Interl::AddSubInterlinears(TRichDoc& rvP, const TRichPart& part, const TParsingHelper& PH, int sItemNo,
                                int eItemNo, int rowIdx, int vIdx)
{
    Q_ASSERT(rowIdx >= 0);
    DebugLine(u"___VERSE IDX ("_s + QString::number(vIdx) + u")____________________________________"_s);
    if (!part.isValid())
        return;
    const QList<TRichItem> items = part.items();
    sItemNo = std::max(0, sItemNo);
    eItemNo = std::min(eItemNo, int(items.size()) - 1);
    if (sItemNo > eItemNo)
        return;
    // A table cannot be appended again; a verse holding one stays as it is.
    for (int i = sItemNo; i <= eItemNo; ++i)
        if (items[i].kind() == TRichItemKind::Table)
            return;

    RegisterSubInterlinears(&rvP);
    const QString origWordMarker = WordStartMarkers().first();

    // The verse as it will be: the items appended again and the stacks, in
    // order. Everything is decided on the former items first; then they go
    // and the new verse is appended in their place at the end of the part.
    struct Again {
        int item;
        TRichStart start;
        QString text;  // of a text item: what stays of it in the paragraph
    };
    struct Stack {
        TSubInterlinear stack;
        int paraNo;
        std::optional<TRichCheckpoint> checkpoint;  // the first of its items'
        bool rowOpen = false;      // the next item of the last row's colour continues that row
        bool blankBefore = false;  // the last item put in ended with a blank
    };
    std::vector<std::variant<Again, Stack>> plan;

    const auto lineFor = [&](const TRichItem& item) {
        TSubInterlinearLine line;
        const int p = item.paraNo();
        if (p >= 0 && p < rvP.styles().paraStyleCount()) {
            const QTextBlockFormat& look = rvP.styles().paraStyle(p).look;
            if (look.hasProperty(QTextFormat::BlockAlignment))
                line.alignment = look.alignment() & (Qt::AlignHorizontal_Mask | Qt::AlignAbsolute);
            if (look.hasProperty(QTextFormat::LayoutDirection) && look.layoutDirection() != Qt::LayoutDirectionAuto)
                line.direction = look.layoutDirection();
            else
                line.direction = item.text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
        }
        return line;
    };

    // A Strong's number that follows its word (a text tagged only with
    // numbers): the word is the text before the number back to the last
    // blank, taken from the items just appended again (all of them when
    // the word is written in several looks). Punctuation before the word
    // and the blanks around it stay in the paragraph. The word becomes the
    // stack's first line; an item appended again that is left empty goes,
    // and its checkpoint goes to the stack.
    const auto takeWordBefore = [&](Stack& st) {
        struct Piece {
            size_t step;
            qsizetype at;  // where the piece began in the item's text
        };
        std::vector<Piece> pieces;  // last first
        QList<TSubInterlinearRun> runs;
        for (size_t k = plan.size(); k-- > 0;) {
            auto* again = std::get_if<Again>(&plan[k]);
            if (!again || !items[again->item].isText())
                break;
            const TRichItem& it = items[again->item];
            const QString& t = again->text;
            qsizetype e = t.size();
            if (pieces.empty())
                while (e > 0 && IsBlank(t[e - 1]))
                    --e;
            qsizetype b = e;
            while (b > 0 && !IsBlank(t[b - 1]))
                --b;
            if (b == e)
                break;
            pieces.push_back({k, b});
            runs.prepend({t.mid(b, e - b), it.tag(), rvP.styles().textStyle(it.styleNo()).look});
            if (b > 0)
                break;
        }
        // Punctuation before the word stays where it was.
        while (!runs.isEmpty()) {
            QString& w = runs.first().text;
            qsizetype p = 0;
            while (p < w.size() && !w[p].isLetterOrNumber())
                ++p;
            pieces.back().at += p;
            if (p < w.size()) {
                w.remove(0, p);
                break;
            }
            runs.removeFirst();
            pieces.pop_back();
        }
        if (runs.isEmpty())
            return;
        TSubInterlinearLine line = lineFor(items[std::get<Again>(plan[pieces.front().step]).item]);
        line.runs = runs;
        // What stays of each item, last first, so that the steps still to
        // look at keep their places when an empty one goes.
        for (const Piece& piece : pieces) {
            Again& again = std::get<Again>(plan[piece.step]);
            again.text.truncate(piece.at);
            if (again.text.isEmpty() && again.start != TRichStart::NewParagraph) {
                if (const auto cp = items[again.item].checkpoint())
                    st.checkpoint = cp;
                plan.erase(plan.begin() + qsizetype(piece.step));
            }
        }
        st.stack.lines.append(line);
        for (const TSubInterlinearRun& run : runs) {
            DebugLine(u"Inter-text:"_s + run.text);
            DebugLine(u"Inter-tag:"_s + run.tag);
        }
    };

    std::optional<Stack> open;
    bool wordStartMet = false;
    int marker = -1;
    QString wordMarker;
    std::optional<QRgb> origColour;
    bool colourToTake = true;
    bool hasPrev = false;
    std::optional<QRgb> prevColour;

    for (int i = sItemNo; i <= eItemNo; ++i) {
        const TRichItem& item = items[i];
        const QString tag = item.tag();
        const std::optional<QRgb> colour = ColourOf(rvP, item);
        const bool isText = item.isText();
        const bool sameColourAsPrev = hasPrev && prevColour == colour;

        // The word-start marker, decided once per verse.
        if (marker < 0) {
            if (tag.contains(origWordMarker))
                marker = 0;
            else
                for (int k = 1; k < WordStartMarkers().size() && marker < 0; ++k)
                    if (BeginsWith(tag, WordStartMarkers()[k]))
                        marker = k;
        }
        // Without original words the word-start marker is a Strong's number,
        // which follows its word.
        const bool numberAfterWord = marker == 1 || marker == 3;

        // A word start readies a stack. Only text goes into stacks.
        if (isText && marker >= 0 && (tag.contains(origWordMarker) || BeginsWith(tag, WordStartMarkers()[marker]))) {
            wordStartMet = true;
            DebugLine(u"___Interlinear Start___"_s);
            if (!open) {
                ResetParaStyles(rvP);
                open = Stack{TSubInterlinear{}, item.paraNo(), std::nullopt};
                if (numberAfterWord)
                    takeWordBefore(*open);
            }
            if (marker == 0) {
                origColour = colour;
            } else if (colourToTake && ContainsStackMarker(tag)) {
                origColour = colour;
                colourToTake = false;
            }
            wordMarker = WordStartMarkers()[marker];
        }

        bool outside = false;
        bool closedHere = false;
        if (open) {
            // After a number, what carries no marker of word data is text
            // of the verse again.
            outside = !isText || (numberAfterWord ? !ContainsStackMarker(tag)
                                                  : !sameColourAsPrev && !ContainsStackMarker(tag) &&
                                                        (!origColour || colour == origColour));
            if (!outside) {
                TSubInterlinear& s = open->stack;
                s.verseCheckpoint = DocVocab::VerseCheckpointTag(rowIdx);
                if (!open->checkpoint)
                    open->checkpoint = item.checkpoint();
                const bool newRow = s.lines.isEmpty() || !sameColourAsPrev || !open->rowOpen;
                if (newRow)
                    s.lines.append(lineFor(item));
                NormaliseScript(rvP, item.styleNo());
                QString text = TrimBlanks(item.text());
                // Items of one row stand side by side: a blank between them
                // in the verse stays between them.
                if (!newRow && !text.isEmpty() && !s.lines.last().runs.isEmpty() &&
                    (open->blankBefore || IsBlank(item.text().front())))
                    text.prepend(u' ');
                s.lines.last().runs.append({text, tag, rvP.styles().textStyle(item.styleNo()).look});
                open->rowOpen = true;
                open->blankBefore = !item.text().isEmpty() && IsBlank(item.text().back());
                DebugLine(u"Inter-text:"_s + text);
                DebugLine(u"Inter-tag:"_s + tag);
            }

            bool close = outside || i == eItemNo;
            if (!close) {
                const QString nextTag = items[i + 1].tag();
                close = BeginsWith(nextTag, wordMarker) || (nextTag.contains(origWordMarker) && !sameColourAsPrev);
            }
            if (close) {
                if (!open->stack.lines.isEmpty()) {
                    open->stack.name = DocVocab::InterlinearName({rowIdx, i});
                    INTERLRemove_NOLINK_LinkItems(open->stack);
                    plan.emplace_back(std::move(*open));
                }
                open.reset();
                closedHere = true;
                DebugLine(u"===Interlinear End==="_s);
            }
        }

        if (outside || !wordStartMet || (!open && !closedHere)) {
            TRichStart start = TRichStart::Continue;
            if (!PH.BFO.InterlVer && item.startsParagraph())
                start = TRichStart::NewParagraph;
            plan.emplace_back(Again{i, start, item.text()});
            DebugLine(u"Inter-text:"_s + item.text());
            DebugLine(u"Punc-tag:"_s + tag);
        }

        hasPrev = true;
        prevColour = colour;
    }

    // An end checkpoint of the part stays at its end.
    const std::optional<TRichCheckpoint> endCp = part.endCheckpoint();
    QTextCursor edit(&rvP);
    edit.beginEditBlock();
    rvP.setEndCheckpoint(part, std::nullopt);
    rvP.removeItems(part, sItemNo, eItemNo - sItemNo + 1);
    for (const auto& step : plan) {
        if (const auto* again = std::get_if<Again>(&step)) {
            const TRichItem& it = items[again->item];
            if (const auto cp = it.checkpoint())
                rvP.appendCheckpoint(part, *cp);
            switch (it.kind()) {
            case TRichItemKind::Text:
                rvP.appendText(part, again->text, it.styleNo(), it.paraNo(), again->start, it.tag());
                break;
            case TRichItemKind::Picture:
                rvP.appendPicture(part, it.image(), it.paraNo(), again->start, it.name(), it.tag(), it.explicitSize());
                break;
            case TRichItemKind::Break:
                rvP.appendBreak(part, it.breakWidth(), it.breakColor(), it.tag(), it.paraNo());
                break;
            case TRichItemKind::Object: {
                if (again->start == TRichStart::NewParagraph)
                    rvP.appendText(part, {}, 0, it.paraNo(), TRichStart::NewParagraph);
                AppendObject(rvP, part, it.charFormat(), it.paraNo());
                break;
            }
            case TRichItemKind::Table: Q_UNREACHABLE(); break;
            }
        } else {
            const Stack& s = std::get<Stack>(step);
            if (s.checkpoint)
                rvP.appendCheckpoint(part, *s.checkpoint);
            AppendObject(rvP, part, s.stack.toFormat(), s.paraNo);
        }
    }
    if (endCp)
        rvP.setEndCheckpoint(part, endCp);
    edit.endEditBlock();
}

void Interl::RegisterSubInterlinears(QTextDocument* doc)
{
    if (!doc)
        return;
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    if (layout->handlerForObject(TSubInterlinear::ObjectType))
        return;
    // Owned by the layout: a document that gets another layout needs a
    // handler again.
    layout->registerHandler(TSubInterlinear::ObjectType, new TSubInterlinearHandler(layout));
    // Stacks laid out before had no size.
    if (doc->characterCount() > 1)
        doc->markContentsDirty(0, doc->characterCount());
}

std::optional<TSubInterlinearAt> Interl::SubInterlinearAt(const QTextDocument* doc, int position)
{
    if (!doc || position < 0 || position >= doc->characterCount() - 1 || doc->characterAt(position) != kObjectChar)
        return std::nullopt;
    auto stack = TSubInterlinear::fromFormat(FormatAt(doc, position));
    if (!stack)
        return std::nullopt;
    TSubInterlinearAt at;
    at.position = position;
    at.stack = std::move(*stack);

    QAbstractTextDocumentLayout* docLayout = doc->documentLayout();
    const QTextBlock block = doc->findBlock(position);
    // Lays the block out when it was not yet.
    const QRectF blockRect = docLayout->blockBoundingRect(block);
    const QTextLayout* layout = block.layout();
    const int rel = position - block.position();
    const QTextLine line = layout ? layout->lineForTextPosition(rel) : QTextLine();
    if (line.isValid()) {
        const QSizeF size = at.stack.size(docLayout->paintDevice(), doc->defaultFont());
        const qreal x1 = line.cursorToX(rel);
        qreal left = x1;
        if (rel + 1 <= line.textStart() + line.textLength()) {
            const qreal x2 = line.cursorToX(rel + 1);
            left = std::min(x1, x2);
        } else if (block.textDirection() == Qt::RightToLeft) {
            left = x1 - size.width();
        }
        at.rect = QRectF(blockRect.topLeft() + QPointF(left, line.y()), size);
    }
    return at;
}

QList<TSubInterlinearAt> Interl::SubInterlinears(const QTextDocument* doc)
{
    QList<TSubInterlinearAt> out;
    if (!doc)
        return out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fr = it.fragment();
            if (!TSubInterlinear::isSubInterlinear(fr.charFormat()))
                continue;
            // Stacks of one format may share a fragment.
            for (int k = 0; k < fr.length(); ++k)
                if (auto at = SubInterlinearAt(doc, fr.position() + k))
                    out.append(std::move(*at));
        }
    return out;
}

std::optional<std::pair<TSubInterlinearAt, TSubInterlinearHit>> Interl::HitTest(const QTextDocument* doc,
                                                                               const QPointF& point)
{
    if (!doc)
        return std::nullopt;
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    const int p = layout->hitTest(point, Qt::FuzzyHit);
    if (p < 0)
        return std::nullopt;
    // The position is on one side of the object or the other.
    for (int candidate : {p, p - 1}) {
        const auto at = SubInterlinearAt(doc, candidate);
        if (!at || !at->rect.contains(point))
            continue;
        const auto hit = at->stack.hitTest(point - at->rect.topLeft(), layout->paintDevice(), doc->defaultFont());
        if (hit)
            return std::make_pair(*at, *hit);
    }
    return std::nullopt;
}

int Interl::FlattenSubInterlinears(TRichDoc& doc)
{
    const QList<TSubInterlinearAt> stacks = SubInterlinears(&doc);
    QTextCursor c(&doc);
    c.beginEditBlock();
    // From the last to the first, so that positions still to do stay valid.
    for (auto at = stacks.rbegin(); at != stacks.rend(); ++at) {
        const int pos = at->position;
        const QTextCharFormat objectFormat = FormatAt(&doc, pos);
        const QTextBlock block = doc.findBlock(pos);
        const auto touches = [&](int p) {
            if (p < block.position() || p >= block.position() + block.length() - 1)
                return false;
            const QChar ch = doc.characterAt(p);
            return !ch.isSpace() && ch != QChar::LineSeparator;
        };

        struct Piece {
            QString text;
            QTextCharFormat format;
        };
        QList<Piece> pieces;
        for (const TSubInterlinearLine& line : at->stack.lines) {
            bool lineStart = true;
            for (const TSubInterlinearRun& run : line.runs) {
                QString text = run.text;
                if (text.isEmpty())
                    continue;
                if (lineStart && !pieces.isEmpty())
                    text.prepend(u' ');
                lineStart = false;
                const QTextCharFormat look = TRichStyleSheet::textLook(run.look);
                QTextCharFormat f = look;
                f.setProperty(RichProp::StyleNo, doc.styles().findOrAddTextStyle(look));
                if (!run.tag.isEmpty())
                    f.setProperty(RichProp::Tag, run.tag);
                if (f.isAnchor())
                    f.setAnchorHref(run.tag);
                pieces.append({text, f});
            }
        }
        c.setPosition(pos);
        c.setPosition(pos + 1, QTextCursor::KeepAnchor);
        if (pieces.isEmpty()) {
            c.removeSelectedText();
            continue;
        }
        if (touches(pos - 1))
            pieces.first().text.prepend(u' ');
        if (touches(pos + 1))
            pieces.last().text.append(u' ');
        for (int p : {int(RichProp::CpPresent), int(RichProp::CpName), int(RichProp::CpTag)})
            if (objectFormat.hasProperty(p))
                pieces.first().format.setProperty(p, objectFormat.property(p));
        for (const Piece& piece : pieces)
            c.insertText(piece.text, piece.format);
    }
    c.endEditBlock();
    return int(stacks.size());
}

void Interl::SetDebug(bool on) { Debug().on = on; }
bool Interl::GetDebug() { return Debug().on; }
void Interl::ClearDebugList() { Debug().lines.clear(); }
void Interl::AddToDebugList(const QString& line) { Debug().lines.append(line); }
QStringList Interl::DebugList() { return Debug().lines; }

bool Interl::SaveDebugListToFile(const QString& fileName)
{
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray data;
    for (const QString& line : Debug().lines) {
        data += line.toUtf8();
        data += '\n';
    }
    if (f.write(data) != data.size())
        return false;
    return GlobalUtils::CommitWhole(f);
}
