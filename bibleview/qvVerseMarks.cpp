/*
 * Reads verse numbers and locations back from the checkpoints and tags of a chapter document, and
 * draws the marks of the current verse, the hovered verse and the reading-plan tables. One walk
 * over the document yields a flat list of runs, which is kept until the document changes. Each
 * paint event of the editor's viewport first compares the view's state with the last one used,
 * refills the mark lists from the runs if something differs, and then paints the paragraph
 * backgrounds. Text shading goes another way: it is handed to the editor as extra selections,
 * which the editor draws itself. The painting code reads the same saved state that the lists were
 * made from, so that state must be stored before a rebuild.
 */
#include "qvVerseMarks.h"

#include "qvBibleViewSettings.h"
#include "qvConst.h"
#include "qvDocVocabulary.h"
#include "qvGlobalsSkin.h"
#include "qvQtColors.h"
#include "qvRegExHelper.h"
#include "qvRichDoc.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextTable>

#include <algorithm>
#include <array>
#include <cassert>
#include <map>
#include <tuple>

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView VERSE_CP_PREFIX = u"_QV_VLIDX:";

// The decision of one checkpoint for the items from it on: a verse number,
// 0, or nothing (the checkpoint is passed over).
std::optional<int> CheckpointVerse(const TRichCheckpoint& cp)
{
    if (cp.tag.isEmpty())
        return 0;
    // A tag that is the bare prefix is passed over like a foreign one. A prefix followed by
    // something that does not parse decides 0, so the items after it do not keep the previous
    // verse's number.
    if (cp.tag.size() > VERSE_CP_PREFIX.size() && cp.tag.startsWith(VERSE_CP_PREFIX))
        return DocVocab::ParseVerseCheckpointTag(cp.tag).value_or(0);
    return std::nullopt;
}

// Corners of 8 pixels: the radius of their quarter circles.
constexpr qreal kCornerRadius = 4.0;

QRectF Widened(const QRectF& r) { return r.adjusted(-3, -1, 3, 1); }

}  // namespace

namespace VerseMarks {

// Scans backwards on every call, so its cost grows with the distance to the deciding checkpoint.
// TVerseMarkIndex gets the same numbers for a whole document in one forward walk.
int VerseNumberOfItem(const TRichPart& part, int itemNo)
{
    if (!part.isValid() || itemNo < 0)
        return 0;
    const QList<TRichItem> items = part.items();
    if (itemNo >= items.size())
        return 0;
    // The scan begins at the item itself, because a checkpoint also decides for the item that
    // carries it.
    for (int i = itemNo; i >= 0; --i)
        if (const auto cp = items[i].checkpoint())
            if (const auto v = CheckpointVerse(*cp))
                return *v;
    return 0;
}

TBCV VerseOfTag(QStringView tag)
{
    // "verse:B.C.V" at its first place where three digit runs follow;
    // digits of other scripts make it name no verse.
    constexpr QStringView kVerse = u"verse:";
    // A place without three digit runs only moves the search on: in "verse:x|verse:1.2.3" the
    // first hit fails at x and the second gives 1.2.3. A place that has the three runs ends the
    // search, even when its numbers are then refused.
    for (qsizetype at = tag.indexOf(kVerse); at >= 0; at = tag.indexOf(kVerse, at + 1)) {
        qsizetype i = at + kVerse.size();
        int n[3];
        bool matched = true, ascii = true;
        for (int g = 0; g < 3 && matched; ++g) {
            if (g > 0) {
                if (i >= tag.size() || tag[i] != u'.') {
                    matched = false;
                    break;
                }
                ++i;
            }
            const qsizetype start = i;
            // The value stops growing once it exceeds 255, so it cannot overflow however long the
            // run is: 1000 is reached from 100 and further digits are only skipped. The largest
            // possible value is 2559, which still fails the range check below.
            qint64 value = 0;
            for (; i < tag.size() && tag[i].isDigit(); ++i) {
                // isDigit() also accepts digits of other scripts. They are consumed as part of the
                // run, so the shape still matches, but the flag makes the whole tag name no verse.
                const char16_t c = tag[i].unicode();
                if (c < u'0' || c > u'9')
                    ascii = false;
                else if (value <= 255)
                    value = value * 10 + (c - u'0');
            }
            // An empty digit run is no match. The numbers are read only after all three groups
            // matched, so no unset element of n is used.
            matched = i > start;
            n[g] = int(value);
        }
        if (!matched)
            continue;
        // Each part must fit the uint8_t casts below; without this check 256 would wrap to 0 and
        // name another verse.
        if (!ascii || n[0] > 255 || n[1] > 255 || n[2] > 255)
            return {};
        return _BCV(uint8_t(n[0]), uint8_t(n[1]), uint8_t(n[2]));
    }
    return {};
}

TBCV ItemBCV(const TRichPart& part, int itemNo)
{
    if (!part.isValid() || itemNo < 0)
        return {};
    const QList<TRichItem> items = part.items();
    if (itemNo >= items.size())
        return {};
    return VerseOfTag(items[itemNo].tag());
}

QString ModIdOfTag(const QString& tag)
{
    // The lazy group ends at the first "|" or at the end of the tag: "modid:ABC|x" gives "ABC".
    // The pattern object is static, so calls share one.
    static const TLazyRegEx reModId(u"(modid:(.+?))(\\||$)");
    const TMatch m = reModId->Match(tag);
    return m.Success() ? m.GetSafeGroupInfo(2).Value : QString();
}

std::optional<std::pair<TRichPart, int>> ItemAtPosition(const TRichDoc& doc, int pos)
{
    // characterCount() counts the final paragraph separator too, so the last position accepted
    // here is also the last one a cursor can take.
    if (pos < 0 || pos >= doc.characterCount())
        return std::nullopt;
    TRichPart part = doc.root();
    // QTextCursor wants a non-const document; the cursor is only used here to find the table and
    // cell, and edits nothing.
    QTextCursor c(const_cast<TRichDoc*>(&doc));
    c.setPosition(pos);
    if (QTextTable* t = c.currentTable()) {
        const QTextTableCell cell = t->cellAt(pos);
        if (cell.isValid())
            part = TRichPart(t, cell.row(), cell.column());
    }
    const QList<TRichItem> items = part.items();
    int best = -1;
    // Keeps the last item that begins at or before pos and stops early at one that covers it. With
    // items at 0 (length 5) and 8 (length 4), position 6 lies in the gap and gets the first item.
    for (const TRichItem& it : items) {
        if (it.position() > pos)
            break;
        best = it.index();
        if (pos < it.position() + it.length())
            break;
    }
    if (best < 0)
        return std::nullopt;
    return std::make_pair(part, best);
}

TColor LightenColor(TColor color, int n) { return GlobalSkins::Lighten(color, n); }

TColor ActiveVerseColor(TColor background, bool darkBackground, int light, int dark, TColor own)
{
    if (own != NoActiveVerseColor)
        return own;
    return LightenColor(background, darkBackground ? dark : light);
}

}  // namespace VerseMarks

// ---- TVerseMarkIndex ----

TVerseMarkIndex::TVerseMarkIndex(const TRichDoc& doc)
{
    // The verse of an item is decided by the last deciding checkpoint at or
    // before it in its own part; walking in document order, each part keeps
    // that decision while the walk is inside it.
    std::map<std::tuple<const QTextTable*, int, int>, int> partVerse;
    // Runs parallel to runs_: both get one entry per item in the walk, so the same index fits both
    // in the pass after it.
    std::vector<bool> zeroWidth;  // per run: text of U+FEFF only
    // A chapter with Strong's numbers has a run for every word and number:
    // room for them is made once, not grown run by run.
    const std::size_t expected = std::size_t(std::max(doc.characterCount(), 0)) / 4;
    runs_.reserve(expected);
    zeroWidth.reserve(expected);
    const int paraStyles = doc.styles().paraStyleCount();
    // Whether a paragraph style is one of Bible text, per style number
    // (-1: not looked at yet).
    std::vector<signed char> bibleTextStyle(std::size_t(std::max(paraStyles, 0)), -1);
    // The items of a part come one after another: its entry is looked up
    // once for them.
    std::tuple<const QTextTable*, int, int> lastPart{nullptr, -2, -2};
    // Points into partVerse. Inserting into a std::map does not move its other entries, so the
    // pointer stays good while new parts are added; a container that relocates its elements would
    // break this.
    int* lastVerse = nullptr;
    // A verse's runs take turns with a few tags (its words, their numbers):
    // what a tag says is read once for as long as it comes back, and a
    // paragraph's style once for its runs.
    struct TTagMeaning {
        QString tag;
        TBCV bcv;
        bool ignore = false;
    };
    std::array<TTagMeaning, 4> meanings;
    std::size_t nextMeaning = 0;
    // The returned reference is to a slot that a later call may overwrite, so its values are
    // copied out before the next lookup. Slots are reused in turn: a fifth distinct tag replaces
    // the first.
    const auto meaningOf = [&](const QString& tag) -> const TTagMeaning& {
        // Tags sharing one string buffer are recognised by size and data pointer, which spares
        // comparing their characters.
        for (const TTagMeaning& m : meanings)
            if (m.tag.size() == tag.size() && (m.tag.constData() == tag.constData() || m.tag == tag))
                return m;
        TTagMeaning& m = meanings[nextMeaning];
        nextMeaning = (nextMeaning + 1) % meanings.size();
        m.tag = tag;
        m.bcv = VerseMarks::VerseOfTag(tag);
        m.ignore = DocVocab::HasMarker(tag, DocVocab::IGNORE);
        return m;
    };
    QTextBlock lastBlock;
    bool lastBlockBibleText = false;
    doc.root().walk(
        [&](const TRichItem& it) {
            const TRichPart& part = it.part();
            const std::tuple<const QTextTable*, int, int> key{part.table(), part.row(), part.column()};
            // When the walk returns from a nested table to the part around it, this finds that
            // part's old entry, so the verse decided before the table still holds after it. A part
            // seen for the first time begins at 0.
            if (!lastVerse || key != lastPart) {
                lastVerse = &partVerse[key];
                lastPart = key;
            }
            int& verse = *lastVerse;
            // Applied before the run is filled in, so the item carrying the checkpoint already
            // belongs to the new verse.
            if (const auto cp = it.checkpoint())
                if (const auto v = CheckpointVerse(*cp))
                    verse = *v;
            TVerseMarkRun r;
            r.pos = it.position();
            r.len = it.length();
            r.verseNo = verse;
            r.tag = it.tag();
            const TTagMeaning& meaning = meaningOf(r.tag);
            r.bcv = meaning.bcv;
            r.ignore = meaning.ignore;
            r.text = it.isText();
            r.startsParagraph = it.startsParagraph();
            r.itemNo = it.index();
            if (part.isCell()) {
                r.cellOf = part.table();
                r.row = part.row();
                r.column = part.column();
            }
            if (it.kind() == TRichItemKind::Table) {
                r.table = it.table();
                const QString name = it.name();
                r.readingStart = name == DocVocab::READING_START_TABLE_NAME;
                r.readingStop = name == DocVocab::READING_STOP_TABLE_NAME;
            } else {
                r.block = it.block();
                // Invalid blocks compare equal to one another, so they are looked up each time
                // instead of taking over the previous item's answer.
                if (!r.block.isValid() || r.block != lastBlock) {
                    lastBlock = r.block;
                    lastBlockBibleText = false;
                    const int paraNo = it.paraNo();
                    // A paragraph number outside the style table would index past bibleTextStyle;
                    // such a paragraph counts as not being Bible text.
                    if (paraNo >= 0 && paraNo < paraStyles) {
                        signed char& known = bibleTextStyle[std::size_t(paraNo)];
                        if (known < 0)
                            known = DocVocab::IsBibleTextStyleName(doc.styles().paraStyle(paraNo).name) ? 1 : 0;
                        lastBlockBibleText = known == 1;
                    }
                }
                r.bibleTextPara = lastBlockBibleText;
            }
            runs_.push_back(std::move(r));
            // The renderer begins a verse's paragraph with a few of them: the
            // text of longer runs is not copied to find out.
            constexpr int kLongestZeroWidthRun = 16;
            bool zero = false;
            if (it.isText() && it.length() > 0 && it.length() <= kLongestZeroWidthRun) {
                const QString text = it.text();
                zero = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c == u'\uFEFF'; });
            }
            zeroWidth.push_back(zero);
            return true;
        },
        TRichWalk::TablesAndCells);
    // A second pass, since a paragraph's verse may be decided by a run after its first one. If run
    // 10 begins the paragraph with only U+FEFF under verse 4, and run 11 carries the checkpoint of
    // verse 5, run 10 gets paraVerseNo 5.
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        if (!runs_[i].startsParagraph)
            continue;
        std::size_t j = i;
        // Stops before the next paragraph or another cell, so a paragraph holding only zero-width
        // text takes the verse of its own last run and not that of its neighbour. The bound on j +
        // 1 must be tested before the runs there are read.
        while (zeroWidth[j] && j + 1 < runs_.size() && !runs_[j + 1].startsParagraph &&
               runs_[j + 1].cellOf == runs_[i].cellOf && runs_[j + 1].row == runs_[i].row &&
               runs_[j + 1].column == runs_[i].column)
            ++j;
        runs_[i].paraVerseNo = runs_[j].verseNo;
    }
}

// Finds the first run beginning after pos by binary search, then steps back to one that covers it.
// With a table at 10 (length 20) and a cell text at 12 (length 3), position 13 gives the text and
// position 16 the table.
const TVerseMarkRun* TVerseMarkIndex::runAt(int pos) const
{
    // Runs are in document order, so their positions never go down; a table
    // comes before its cells, so the innermost run covering pos is the last
    // one that covers it.
    auto it = std::upper_bound(runs_.begin(), runs_.end(), pos,
                               [](int p, const TVerseMarkRun& r) { return p < r.pos; });
    if (it == runs_.begin())
        return nullptr;
    // Used when no run covers pos: the last run that begins at or before it. Null is returned only
    // when every run begins after pos or there are no runs.
    const TVerseMarkRun* fallback = &*(it - 1);
    for (auto i = it; i != runs_.begin();) {
        --i;
        if (pos < i->pos + i->len || (i->len == 0 && i->pos == pos))
            return &*i;
    }
    return fallback;
}

// ---- TVerseMarkState ----

bool TVerseMarkState::ShadesItems() const
{
    if (interlinear || (grabMode && noHighlightInGrabMode))
        return false;
    // In the verse-per-line layout the paragraph background marks the verse,
    // unless paragraphs are shown in that layout too.
    if (!paraMode && !parallel)
        return showParas && !parasOnlyInParaMode;
    return true;
}

bool TVerseMarkState::MarksParagraphs() const
{
    // The last condition is the exact opposite of the one in ShadesItems(), so in the
    // verse-per-line layout a verse is not both shaded and boxed. With showParas and
    // parasOnlyInParaMode both true, the box is used.
    return currentVerseIndex >= 1 && !interlinear && !paraMode && !parallel &&
           !(grabMode && noHighlightInGrabMode) && (!showParas || parasOnlyInParaMode);
}

// ---- TVerseMarks ----

TVerseMarks::TVerseMarks(QTextEdit* editor, TStateFunc state) : QObject(editor), m_editor(editor), m_state(std::move(state))
{
    assert(editor);
    // A QTextEdit paints its text on its viewport, so the paint events to catch arrive there and
    // not at the editor itself.
    editor->viewport()->installEventFilter(this);
}

TVerseMarks::~TVerseMarks()
{
    QObject::disconnect(m_docConn);
    // The guarded pointer reads null once the editor is gone, so the viewport is touched only
    // while it still exists.
    if (m_editor)
        m_editor->viewport()->removeEventFilter(this);
}

// Frees the runs, so pointers obtained from Index() or runAt() are dead afterwards. The current
// marks stay as they are until the next Sync() rebuilds them.
void TVerseMarks::Invalidate()
{
    m_valid = false;
    m_index.reset();
}

void TVerseMarks::Clear()
{
    QObject::disconnect(m_docConn);
    // Forgetting the document makes the next Index() take it up afresh and connect to its change
    // signal again, even if it is the same one.
    m_doc = nullptr;
    Invalidate();
    m_selections.clear();
    m_activeParas.clear();
    m_hoverParas.clear();
    m_readingMarkers.clear();
    if (m_editor)
        m_editor->setExtraSelections({});
}

const TVerseMarkIndex* TVerseMarks::Index()
{
    if (!m_editor)
        return nullptr;
    QTextDocument* doc = m_editor->document();
    // m_doc is a guarded pointer that turns null when its document is deleted, so a new document
    // at the same address is still noticed. The old connection is cut first, so later edits of the
    // former document do not discard this one's index.
    if (doc != m_doc) {
        QObject::disconnect(m_docConn);
        m_doc = doc;
        m_index.reset();
        m_valid = false;
        if (doc)
            m_docConn = connect(doc, &QTextDocument::contentsChanged, this, [this] { Invalidate(); });
    }
    if (!m_index)
        if (const TRichDoc* rich = TRichDoc::of(doc))
            m_index = std::make_unique<TVerseMarkIndex>(*rich);
    return m_index.get();
}

bool TVerseMarks::Sync()
{
    if (!m_editor)
        return false;
    const TVerseMarkState st = m_state ? m_state() : TVerseMarkState{};
    if (m_valid && m_doc == m_editor->document() && st == m_last)
        return false;
    // Stored before Rebuild(), which takes the state and its colours from m_last and not from the
    // state function.
    m_last = st;
    Rebuild();
    // Set only after Rebuild(): on a new document Index() clears the flag on the way, and a value
    // set earlier would be lost, causing the next Sync() to do the work again.
    m_valid = true;
    return true;
}

QColor TVerseMarks::ShadeColor() const
{
    QColor c = ToQColor(VerseMarks::ActiveVerseColor(m_last.backColor, m_last.darkBackground, m_last.percLight,
                                                     m_last.percDark, m_last.ownColor));
    // Over a background picture the colour is laid over it, not painted out.
    if (m_last.backgroundPicture)
        c.setAlpha(128);
    return c;
}

// The channel-wise mean of text and background colour: black on white gives 127 for red, green and
// blue.
QColor TVerseMarks::PenColor() const
{
    const QColor a = ToQColor(m_last.textColor);
    const QColor b = ToQColor(m_last.backColor);
    return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
}

void TVerseMarks::Rebuild()
{
    m_selections.clear();
    m_activeParas.clear();
    m_hoverParas.clear();
    m_readingMarkers.clear();
    const TVerseMarkIndex* index = Index();
    const TVerseMarkState& s = m_last;
    if (index) {
        QTextDocument* doc = m_editor->document();
        if (s.ShadesItems() && !s.currentBCV.isZero()) {
            QTextCharFormat f;
            f.setBackground(ShadeColor());
            // Neighbouring runs of the verse become one mark.
            int start = -1, end = -1;
            // Turns the open range into one selection; start is -1 while there is none. Runs at
            // 100 (length 5) and 105 (length 3) become 100..108, and one at 110 begins a new
            // selection, so skipped text such as verse numbers stays unshaded between them.
            auto flush = [&] {
                if (start < 0)
                    return;
                QTextEdit::ExtraSelection sel;
                sel.cursor = QTextCursor(doc);
                sel.cursor.setPosition(start);
                sel.cursor.setPosition(end, QTextCursor::KeepAnchor);
                sel.format = f;
                m_selections << sel;
            };
            for (const TVerseMarkRun& r : index->runs()) {
                if (!r.text || r.ignore || r.len <= 0 || r.bcv != s.currentBCV)
                    continue;
                // end begins at -1, which no position equals, so the first matching run takes the
                // other branch and opens a range.
                if (r.pos == end) {
                    end += r.len;
                } else {
                    flush();
                    start = r.pos;
                    end = r.pos + r.len;
                }
            }
            // The last range has no later run to close it.
            flush();
        }
        // Also governs the reading-plan markers, which are therefore collected in paragraph and
        // parallel layouts too, but not without a current verse.
        const bool paragraphs = s.currentVerseIndex >= 1 && !s.interlinear;
        const bool verseLines = paragraphs && !s.paraMode && !s.parallel;
        const bool markActive = s.MarksParagraphs();
        for (const TVerseMarkRun& r : index->runs()) {
            if (!paragraphs)
                break;
            if (r.readingStart || r.readingStop) {
                m_readingMarkers.append({r.table, r.readingStart});
                continue;
            }
            // Taking only the run that starts a paragraph adds its block once, however many runs
            // it has; paraVerseNo is filled in for those runs alone.
            if (!verseLines || !r.startsParagraph || !r.bibleTextPara || !r.block.isValid())
                continue;
            // The current verse goes first, so hovering over it adds no brackets to its box. When
            // the box is not wanted, the current verse can still be bracketed as the hovered one.
            if (markActive && r.paraVerseNo == s.currentVerseNumber)
                m_activeParas << r.block;
            else if (s.hoverVerse > 0 && r.paraVerseNo == s.hoverVerse)
                m_hoverParas << r.block;
        }
    }
    // Also done with an empty list, which removes the previous marks from the editor.
    m_editor->setExtraSelections(m_selections);
    // Called from within a paint, this asks for one more. That one finds state and document
    // unchanged, Sync() returns early, and the cycle ends.
    m_editor->viewport()->update();
}

QRectF TVerseMarks::BlockRect(const QTextBlock& block) const
{
    // A block of another document yields an empty rectangle, since this document's layout knows
    // nothing about it.
    if (!m_editor || !block.isValid() || block.document() != m_editor->document())
        return {};
    return m_editor->document()->documentLayout()->blockBoundingRect(block);
}

QList<QRectF> TVerseMarks::ActiveParagraphs() const
{
    QList<QRectF> out;
    for (const QTextBlock& b : m_activeParas)
        out << BlockRect(b);
    return out;
}

QList<QRectF> TVerseMarks::HoverParagraphs() const
{
    QList<QRectF> out;
    for (const QTextBlock& b : m_hoverParas)
        out << BlockRect(b);
    return out;
}

bool TVerseMarks::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && m_editor && watched == m_editor->viewport()) {
        // Before the editor paints: bring the marks up to date (the extra
        // selections are read by the paint that follows) and put the
        // paragraph backgrounds under the text.
        Sync();
        if (!m_activeParas.isEmpty() || !m_hoverParas.isEmpty() || !m_readingMarkers.isEmpty()) {
            QWidget* vp = m_editor->viewport();
            // The marks are in document coordinates. Scrolled down by 300, a document y of 310 is
            // painted at viewport y 10, while the exposed rectangle is shifted the other way, from
            // 0..50 to 300..350.
            const QPoint offset(m_editor->horizontalScrollBar()->value(), m_editor->verticalScrollBar()->value());
            // Lives only in this block, so it has finished with the viewport before the editor
            // opens its own painter there; Qt allows one active painter per device.
            QPainter p(vp);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(-offset);
            Paint(p, QRectF(static_cast<QPaintEvent*>(event)->rect()).translated(offset));
        }
    }
    // The base class returns false, so the event goes on and the editor paints its text over the
    // backgrounds.
    return QObject::eventFilter(watched, event);
}

void TVerseMarks::PaintReadingMarker(QPainter& p, const QRectF& r, bool start) const
{
    const TColor active = m_last.ownColor;
    const QColor back = ToQColor(m_last.backColor);
    // A gradient into the background colour would cover the picture, so the table gets an even,
    // half-transparent fill without an edge line.
    if (m_last.backgroundPicture) {
        QColor c = back;
        c.setAlpha(128);
        p.fillRect(r, c);
        return;
    }
    const QColor edge = ToQColor(GlobalUtils::SetLuma(active, m_last.darkBackground ? 50 : 200));
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, start ? edge : back);
    g.setColorAt(1, start ? back : edge);
    p.fillRect(r, g);
    p.setPen(QPen(ToQColor(GlobalUtils::SetLuma(active, 150)), 1));
    const qreal y = start ? r.top() : r.bottom();
    p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
}

// Needs the lists as Sync() left them for the current document, because the table pointers are
// used unchecked. Markers come first, so paragraph marks lie over them.
void TVerseMarks::Paint(QPainter& p, const QRectF& visible) const
{
    QTextDocument* doc = m_editor->document();
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    for (const auto& [table, start] : m_readingMarkers) {
        const QRectF r = layout->frameBoundingRect(table);
        if (r.intersects(visible))
            PaintReadingMarker(p, r, start);
    }
    const QPen pen(PenColor(), 1);
    for (const QTextBlock& b : m_activeParas) {
        // The widened rectangle is tested, so a repaint that touches only the margin around the
        // text still redraws the mark.
        const QRectF r = Widened(BlockRect(b));
        if (!r.intersects(visible))
            continue;
        QPainterPath path;
        path.addRoundedRect(r, kCornerRadius, kCornerRadius);
        p.fillPath(path, ShadeColor());
        p.strokePath(path, pen);
    }
    for (const QTextBlock& b : m_hoverParas) {
        const QRectF inner = BlockRect(b);
        const QRectF r = Widened(inner);
        if (!r.intersects(visible))
            continue;
        // Only the two ends of the outline stay: brackets at the sides.
        QPainterPath clip;
        clip.addRect(r);
        QPainterPath band;
        // For a block at x 10..110 the band spans 12..108 and the outline's rectangle 7..113,
        // leaving a strip 5 wide at each side. The band reaches 1 past the top and bottom so that
        // no part of the horizontal edges survives.
        band.addRect(QRectF(QPointF(inner.left() + 2, r.top() - 1), QPointF(inner.right() - 2, r.bottom() + 1)));
        // The clip must be undone after each paragraph, or it would cut off the brackets of the
        // next one.
        p.save();
        p.setClipPath(clip.subtracted(band));
        QPainterPath outline;
        // Inset by half a pixel so that the 1 pixel stroke falls inside the clip rectangle instead
        // of losing its outer half.
        outline.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
        p.strokePath(outline, pen);
        p.restore();
    }
}
