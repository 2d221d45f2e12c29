#include "qvRichDoc.h"

#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <type_traits>
#include <vector>

// A direct child of a part: a block or a table. Frames that are not tables
// (foreign content) are entered where they stand.
struct TRichChild {
    QTextBlock block;
    QTextTable* table = nullptr;
};

namespace {

constexpr QChar kLineSep = QChar::LineSeparator;
constexpr QChar kObject = QChar::ObjectReplacementCharacter;

bool IsBreakFormat(const QTextBlockFormat& f) { return f.hasProperty(RichProp::BreakWidth); }
bool IsBreakBlock(const QTextBlock& b) { return IsBreakFormat(b.blockFormat()); }

// An empty block that QTextDocument keeps for its own structure and that is
// not a paragraph of ours (see the header: it becomes an item only when
// it stands where nothing else could). f is the block's format.
bool IsUnnumberedEmpty(const QTextBlock& b, const QTextBlockFormat& f)
{
    return b.length() <= 1 && !f.hasProperty(RichProp::ParaNo) && !IsBreakFormat(f);
}
bool IsUnnumberedEmpty(const QTextBlock& b) { return b.length() <= 1 && IsUnnumberedEmpty(b, b.blockFormat()); }

using Child = TRichChild;

// A table that Qt has not linked into its frame tree yet. Inside an open
// edit block a new table's frame joins the tree only when the block ends;
// until then the frame iterator yields the table's blocks as if they were
// blocks of the frame around it. Those blocks carry the table's object
// index in their block character format, which tells them apart (a cell's
// own blocks carry the index of the table being walked, within).
QTextTable* UnlinkedTableOf(const QTextBlock& b, const QTextFrame* within)
{
    const int index = b.charFormat().objectIndex();
    if (index < 0 || !b.document())
        return nullptr;
    auto* t = qobject_cast<QTextTable*>(b.document()->object(index));
    // The block after a table carries its index too; a linked table is
    // yielded as a frame and never reaches here with its own blocks.
    if (!t || t == within || t->parentFrame() || b.position() < t->firstPosition() ||
        b.position() > t->lastPosition())
        return nullptr;
    return t;
}

void CollectChildren(QTextFrame::iterator it, std::vector<Child>& out)
{
    const QTextFrame* within = it.parentFrame();
    while (!it.atEnd()) {
        if (QTextFrame* f = it.currentFrame()) {
            if (auto* t = qobject_cast<QTextTable*>(f))
                out.push_back({{}, t});
            else
                CollectChildren(f->begin(), out);
        } else if (const QTextBlock b = it.currentBlock(); b.isValid()) {
            if (QTextTable* t = UnlinkedTableOf(b, within)) {
                out.push_back({{}, t});
                // Past the table's blocks; the block that holds its end
                // marker belongs to it.
                const int last = t->lastPosition();
                do
                    ++it;
                while (!it.atEnd() && !it.currentFrame() && it.currentBlock().isValid() &&
                       it.currentBlock().position() <= last);
                continue;
            }
            out.push_back({b, nullptr});
        }
        ++it;
    }
}

std::vector<Child> ChildrenOf(const TRichPart& part)
{
    std::vector<Child> out;
    if (!part.isValid())
        return out;
    if (part.isCell())
        CollectChildren(part.table()->cellAt(part.row(), part.column()).begin(), out);
    else
        CollectChildren(part.document()->rootFrame()->begin(), out);
    return out;
}

// The table that begins with block b, when it is one nested in the part
// whose own table is own (null: the document). Every table's first block
// carries the table's object index in its block character format, linked
// into Qt's frame tree or not.
QTextTable* TableBeginningWith(const QTextBlock& b, const QTextTable* own)
{
    const int index = b.charFormat().objectIndex();
    if (index < 0 || !b.document())
        return nullptr;
    auto* t = qobject_cast<QTextTable*>(b.document()->object(index));
    return t && t != own && t->firstPosition() == b.position() ? t : nullptr;
}

// The table that ends right before block b (the block after a table
// carries its index too), or null.
QTextTable* TableEndingBefore(const QTextBlock& b, const QTextTable* own)
{
    const int index = b.charFormat().objectIndex();
    if (index < 0 || !b.document())
        return nullptr;
    auto* t = qobject_cast<QTextTable*>(b.document()->object(index));
    return t && t != own && t->lastPosition() + 1 == b.position() ? t : nullptr;
}

// The children of a part from a child of it on: the table t, or else the
// block b. A walk over blocks rather than the frame iterator (which cannot
// start in the middle), stepping over nested tables whole; it yields what
// ChildrenOf yields from that child on.
std::vector<Child> ChildrenFrom(const TRichPart& part, QTextBlock b, QTextTable* t)
{
    std::vector<Child> out;
    const QTextDocument* doc = part.document();
    const int last = part.lastPosition();
    if (t) {
        out.push_back({{}, t});
        b = doc->findBlock(t->lastPosition() + 1);
    }
    while (b.isValid() && b.position() <= last) {
        if (QTextTable* nested = TableBeginningWith(b, part.table())) {
            out.push_back({{}, nested});
            b = doc->findBlock(nested->lastPosition() + 1);
        } else {
            out.push_back({b, nullptr});
            b = b.next();
        }
    }
    return out;
}

// Whether child i is a block that is no item (structure only). ch holds
// the children of a part from its first on, or (fromPartStart false) from
// a later child on that holds items (TRichEndMark).
bool IsStructuralBlock(const std::vector<Child>& ch, size_t i, bool fromPartStart = true)
{
    if (ch[i].table || !IsUnnumberedEmpty(ch[i].block))
        return false;
    const bool prevTable = i > 0 && ch[i - 1].table;
    const bool nextTable = i + 1 < ch.size() && ch[i + 1].table;
    return (ch.size() == 1 && fromPartStart) || prevTable || nextTable;
}

void ClearCheckpointProps(QTextFormat& f)
{
    f.clearProperty(RichProp::CpPresent);
    f.clearProperty(RichProp::CpName);
    f.clearProperty(RichProp::CpTag);
}

void SetCheckpointProps(QTextFormat& f, const std::optional<TRichCheckpoint>& cp)
{
    ClearCheckpointProps(f);
    if (!cp)
        return;
    f.setProperty(RichProp::CpPresent, true);
    if (!cp->name.isEmpty())
        f.setProperty(RichProp::CpName, cp->name);
    if (!cp->tag.isEmpty())
        f.setProperty(RichProp::CpTag, cp->tag);
}

std::optional<TRichCheckpoint> CheckpointProps(const QTextFormat& f)
{
    if (!f.boolProperty(RichProp::CpPresent))
        return std::nullopt;
    return TRichCheckpoint{f.stringProperty(RichProp::CpName), f.stringProperty(RichProp::CpTag)};
}

void SetStringProp(QTextFormat& f, int prop, const QString& value)
{
    if (value.isEmpty())
        f.clearProperty(prop);
    else
        f.setProperty(prop, value);
}

// Whether CleanRunText would change s.
bool NeedsCleaning(QStringView s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate() || c == kObject || c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1 ||
                 (c.unicode() < 0x20 && c != u'\t'))
            return true;
    }
    return false;
}

// The text an append may put into a block: no paragraph or frame structure,
// no object characters, no lone surrogates, no control characters but tab.
QString CleanRunText(QStringView s)
{
    if (!NeedsCleaning(s))
        return s.toString();
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            out += c;
            out += s[++i];
        } else if (c.isSurrogate() || c == kObject || c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1) {
            out += QChar::ReplacementCharacter;
        } else if (c.unicode() < 0x20 && c != u'\t') {
            // dropped
        } else {
            out += c;
        }
    }
    return out;
}

// The same for a whole string: a clean one is shared, not copied.
QString CleanRunText(const QString& s) { return NeedsCleaning(s) ? CleanRunText(QStringView(s)) : s; }

// f with the end-checkpoint properties of from (and no others).
QTextBlockFormat WithEndCheckpointOf(QTextBlockFormat f, const QTextBlockFormat& from)
{
    for (int p : {int(RichProp::EndCpPresent), int(RichProp::EndCpName), int(RichProp::EndCpTag)}) {
        f.clearProperty(p);
        if (from.hasProperty(p))
            f.setProperty(p, from.property(p));
    }
    return f;
}

// The item format of a block's empty item (see RichProp::ItemFormat).
QTextCharFormat BlockItemFormat(const QTextBlock& b)
{
    const QVariant v = b.blockFormat().property(RichProp::ItemFormat);
    return v.isValid() ? v.value<QTextFormat>().toCharFormat() : QTextCharFormat();
}

// Stores the item format of the cursor's block. The block's character
// format (what an empty line is drawn with) gets it too where that format
// is the block's own: not where it belongs to a table or cell marker.
void SetBlockItemFormat(QTextCursor& c, const QTextCharFormat& f)
{
    QTextBlockFormat bf = c.blockFormat();
    bf.setProperty(RichProp::ItemFormat, QVariant::fromValue<QTextFormat>(f));
    c.setBlockFormat(bf);
    if (c.block().charFormat().objectIndex() < 0 && c.block().length() <= 1)
        c.setBlockCharFormat(TRichStyleSheet::textLook(f));
}

// The current format of the character at pos. A cursor right after it
// finds its fragment in the document's tree of fragments; walking the
// block's fragments from its start instead would cost every run before
// it, and changing each run of a long paragraph the square of its runs.
// (The cursor leaves out the object index, which only the separators of
// blocks carry, never a character of an item.)
QTextCharFormat CharFormatAt(QTextDocument* doc, int pos)
{
    QTextCursor c(doc);
    c.setPosition(pos + 1);
    return c.charFormat();
}

int TableStart(const QTextTable* t) { return t->firstPosition() - 1; }
int TableEnd(const QTextTable* t) { return t->lastPosition() + 1; }

}  // namespace

// ---------------------------------------------------------------------------
// Underlines

TRichUnderline RichUnderlineOf(const QTextCharFormat& f)
{
    if (f.hasProperty(RichProp::UnderlineKind))
        return TRichUnderline(f.intProperty(RichProp::UnderlineKind));
    switch (f.underlineStyle()) {
    case QTextCharFormat::NoUnderline: return TRichUnderline::None;
    case QTextCharFormat::DashUnderline: return TRichUnderline::Dash;
    case QTextCharFormat::DotLine: return TRichUnderline::Dotted;
    case QTextCharFormat::DashDotLine: return TRichUnderline::DashDot;
    case QTextCharFormat::DashDotDotLine: return TRichUnderline::DashDotDot;
    case QTextCharFormat::WaveUnderline:
    case QTextCharFormat::SpellCheckUnderline: return TRichUnderline::Wave;
    case QTextCharFormat::SingleUnderline: return TRichUnderline::Single;
    }
    return TRichUnderline::Single;
}

void RichSetUnderline(QTextCharFormat& f, TRichUnderline kind)
{
    f.clearProperty(RichProp::UnderlineKind);
    f.clearProperty(QTextFormat::TextUnderlineStyle);
    f.clearProperty(QTextFormat::FontUnderline);
    QTextCharFormat::UnderlineStyle style = QTextCharFormat::SingleUnderline;
    bool remember = false;
    switch (kind) {
    case TRichUnderline::None: return;
    case TRichUnderline::Single: break;
    case TRichUnderline::Dotted: style = QTextCharFormat::DotLine; break;
    case TRichUnderline::Dash: style = QTextCharFormat::DashUnderline; break;
    case TRichUnderline::DashDot: style = QTextCharFormat::DashDotLine; break;
    case TRichUnderline::DashDotDot: style = QTextCharFormat::DashDotDotLine; break;
    case TRichUnderline::Wave: style = QTextCharFormat::WaveUnderline; break;
    case TRichUnderline::ThickDotted: style = QTextCharFormat::DotLine; remember = true; break;
    case TRichUnderline::ThickDash: style = QTextCharFormat::DashUnderline; remember = true; break;
    case TRichUnderline::Double:
    case TRichUnderline::Thick:
    case TRichUnderline::Word: remember = true; break;
    }
    f.setUnderlineStyle(style);
    if (remember)
        f.setProperty(RichProp::UnderlineKind, int(kind));
}

// ---------------------------------------------------------------------------
// TRichStyleSheet

TRichStyleSheet::TRichStyleSheet()
{
    TRichTextStyle t;
    t.name = QStringLiteral("Normal text");
    t.look.setFontPointSize(10);
    text_.append(t);
    TRichParaStyle p;
    p.name = QStringLiteral("Normal");
    para_.append(p);
}

const TRichTextStyle& TRichStyleSheet::textStyle(int no) const
{
    Q_ASSERT(no >= 0 && no < text_.size());
    return text_[no >= 0 && no < text_.size() ? no : 0];
}

int TRichStyleSheet::addTextStyle(const TRichTextStyle& style)
{
    TRichTextStyle s = style;
    s.look = textLook(style.look);
    text_.append(s);
    return int(text_.size()) - 1;
}

void TRichStyleSheet::setTextStyle(int no, const TRichTextStyle& style)
{
    Q_ASSERT(no >= 0 && no < text_.size());
    if (no < 0 || no >= text_.size())
        return;
    text_[no] = style;
    text_[no].look = textLook(style.look);
}

int TRichStyleSheet::findTextStyle(const QTextCharFormat& look) const
{
    const QTextCharFormat l = textLook(look);
    for (int i = 0; i < text_.size(); ++i)
        if (text_[i].look == l)
            return i;
    return -1;
}

int TRichStyleSheet::findOrAddTextStyle(const QTextCharFormat& look)
{
    const int found = findTextStyle(look);
    if (found >= 0)
        return found;
    TRichTextStyle s;
    s.standard = false;
    s.look = look;
    return addTextStyle(s);
}

void TRichStyleSheet::removeTextStylesFrom(int no)
{
    no = std::max(no, 1);
    if (no < text_.size())
        text_.resize(no);
}

const TRichParaStyle& TRichStyleSheet::paraStyle(int no) const
{
    Q_ASSERT(no >= 0 && no < para_.size());
    return para_[no >= 0 && no < para_.size() ? no : 0];
}

int TRichStyleSheet::addParaStyle(const TRichParaStyle& style)
{
    TRichParaStyle s = style;
    s.look = paraLook(style.look);
    para_.append(s);
    return int(para_.size()) - 1;
}

void TRichStyleSheet::setParaStyle(int no, const TRichParaStyle& style)
{
    Q_ASSERT(no >= 0 && no < para_.size());
    if (no < 0 || no >= para_.size())
        return;
    para_[no] = style;
    para_[no].look = paraLook(style.look);
}

int TRichStyleSheet::findParaStyle(const QTextBlockFormat& look) const
{
    const QTextBlockFormat l = paraLook(look);
    for (int i = 0; i < para_.size(); ++i)
        if (para_[i].look == l)
            return i;
    return -1;
}

int TRichStyleSheet::findOrAddParaStyle(const QTextBlockFormat& look)
{
    const int found = findParaStyle(look);
    if (found >= 0)
        return found;
    TRichParaStyle s;
    s.standard = false;
    s.look = look;
    return addParaStyle(s);
}

void TRichStyleSheet::removeParaStylesFrom(int no)
{
    no = std::max(no, 1);
    if (no < para_.size())
        para_.resize(no);
}

QTextCharFormat TRichStyleSheet::textLook(const QTextCharFormat& format)
{
    QTextCharFormat f = format;
    for (int p : {int(RichProp::StyleNo), int(RichProp::Tag), int(RichProp::Name), int(RichProp::CpPresent),
                  int(RichProp::CpName), int(RichProp::CpTag), int(RichProp::Footnote), int(QTextFormat::AnchorHref),
                  int(RichProp::PictData), int(RichProp::PictHeader), int(RichProp::PictSize)})
        f.clearProperty(p);
    return f;
}

QTextBlockFormat TRichStyleSheet::paraLook(const QTextBlockFormat& format)
{
    QTextBlockFormat f = format;
    for (int p : {int(RichProp::ParaNo), int(RichProp::EndCpPresent), int(RichProp::EndCpName),
                  int(RichProp::EndCpTag), int(RichProp::BreakWidth), int(RichProp::BreakColor),
                  int(RichProp::ItemFormat), int(QTextFormat::BlockTrailingHorizontalRulerWidth)})
        f.clearProperty(p);
    return f;
}

// ---------------------------------------------------------------------------
// TRichPart

TRichPart::TRichPart(const QTextDocument* doc) : doc_(doc) {}

TRichPart::TRichPart(QTextTable* table, int row, int column)
    : doc_(table ? table->document() : nullptr), table_(table), row_(row), col_(column)
{
    Q_ASSERT(table && row >= 0 && row < table->rows() && column >= 0 && column < table->columns());
}

int TRichPart::firstPosition() const
{
    if (!doc_)
        return 0;
    if (table_)
        return table_->cellAt(row_, col_).firstPosition();
    return doc_->rootFrame()->firstPosition();
}

int TRichPart::lastPosition() const
{
    if (!doc_)
        return 0;
    if (table_)
        return table_->cellAt(row_, col_).lastPosition();
    return doc_->rootFrame()->lastPosition();
}

QTextBlock TRichPart::lastBlock() const
{
    return doc_ ? doc_->findBlock(lastPosition()) : QTextBlock();
}


namespace {

// One item of a paragraph block, as the block walk finds it. The item's
// format is the char format of frag, or the block's ItemFormat when frag is
// invalid; a text run's text is textLen characters of *text from textFrom
// (the block's text, or the fragment's when the walk began inside the
// block).
struct BlockItem {
    TRichItemKind kind = TRichItemKind::Text;
    int pos = 0;
    int len = 0;
    int fmtPos = -1;
    QTextFragment frag;
    bool newPara = false;
    bool newLine = false;
    const QString* text = nullptr;
    int textFrom = 0;
    int textLen = 0;
};

// Whether an item of block b begins at position from (inside the block, not
// at its start): after a line break or an object, or where the format
// changes. fragment is the fragment of the block that holds from, found
// from the block's end; a walk over the block from there on finds the items
// that the walk from the block's start finds from there on.
bool ItemBeginsAt(const QTextBlock& b, int from, QTextBlock::iterator& fragment)
{
    if (from <= b.position() || from >= b.position() + b.length())
        return false;
    QTextBlock::iterator it = b.end();
    do
        --it;
    while (it != b.begin() && it.fragment().position() > from);
    fragment = it;
    const QChar before = b.document()->characterAt(from - 1);
    return it.fragment().position() == from || before == kLineSep || before == kObject;
}

// Hands the items of a block that is a paragraph of its part (no structural
// block) to emit, in order. This is the one place that decides how a block
// falls into items: building and counting both go through it.
//
// With a start (the fragment that holds from, where an item begins:
// ItemBeginsAt) the walk begins there: it hands on the items from the one
// at from, at the cost of the fragments from there to the block's end and
// not of the block. What the walk carries from item to item depends only
// on the character before from. An emit that answers false ends the walk.
template <class Emit>
void WalkBlockItems(const QTextBlock& b, Emit&& emit, int from = -1, QTextBlock::iterator start = {})
{
    bool done = false;
    auto give = [&](BlockItem& it) {
        if (done)
            return;
        if constexpr (std::is_same_v<decltype(emit(it)), bool>)
            done = !emit(it);
        else
            emit(it);
    };
    if (b.length() <= 1) {
        BlockItem it;
        it.kind = IsBreakBlock(b) ? TRichItemKind::Break : TRichItemKind::Text;
        it.pos = b.position();
        it.newPara = it.newLine = true;
        give(it);
        return;
    }
    const int blockPos = b.position();
    const bool resumed = from > blockPos;
    bool paraStart = true;
    bool lineStart = true;
    bool segmentHasItem = false;
    int segmentStart = blockPos;
    int sepPos = -1;      // the line separator before the current segment
    QTextFragment sepFrag;  // its fragment (invalid: none, the block's ItemFormat)
    QTextBlock::iterator fi = b.begin();
    if (resumed) {
        fi = start;
        paraStart = false;
        const QChar before = b.document()->characterAt(from - 1);
        lineStart = before == kLineSep;
        segmentHasItem = !lineStart;
        segmentStart = from;
        if (lineStart) {
            sepPos = from - 1;
            QTextBlock::iterator at = fi;
            if (at.fragment().position() == from)
                --at;
            sepFrag = at.fragment();
        }
    }
    auto put = [&](BlockItem& it) {
        it.newPara = paraStart;
        it.newLine = lineStart;
        paraStart = lineStart = false;
        segmentHasItem = true;
        give(it);
    };
    const QString blockText = resumed ? QString() : b.text();
    QString fragmentText;
    for (; !fi.atEnd() && !done; ++fi) {
        const QTextFragment fr = fi.fragment();
        const int base = fr.position();
        const QString* text = &blockText;
        int off = base - blockPos;  // the fragment inside the text
        if (resumed) {
            fragmentText = fr.text();
            text = &fragmentText;
            off = 0;
        }
        const int n = fr.length();
        int runStart = resumed && base < from ? from - base : 0;
        auto flushRun = [&](int end) {
            if (end > runStart) {
                BlockItem it;
                it.pos = base + runStart;
                it.len = end - runStart;
                it.fmtPos = base + runStart;
                it.frag = fr;
                it.text = text;
                it.textFrom = off + runStart;
                it.textLen = end - runStart;
                put(it);
            }
        };
        for (int k = runStart; k < n && !done; ++k) {
            const QChar c = (*text)[off + k];
            if (c == kLineSep) {
                flushRun(k);
                if (!segmentHasItem) {
                    BlockItem it;
                    it.pos = segmentStart;
                    it.fmtPos = sepPos;
                    it.frag = sepFrag;
                    put(it);
                }
                sepPos = base + k;
                sepFrag = fr;
                segmentStart = sepPos + 1;
                lineStart = true;
                segmentHasItem = false;
                runStart = k + 1;
            } else if (c == kObject) {
                flushRun(k);
                BlockItem it;
                it.pos = base + k;
                it.len = 1;
                it.fmtPos = base + k;
                it.frag = fr;
                it.kind = fr.charFormat().isImageFormat() ? TRichItemKind::Picture : TRichItemKind::Object;
                put(it);
                runStart = k + 1;
            }
        }
        if (!done)
            flushRun(n);
    }
    if (!segmentHasItem && !done) {
        BlockItem it;
        it.pos = segmentStart;
        it.fmtPos = sepPos;
        it.frag = sepFrag;
        put(it);
    }
}

// Where the last item of a block that is a paragraph of its part begins,
// found from the block's end: at the cost of its last fragment.
int LastItemStart(const QTextBlock& b)
{
    if (b.length() <= 1)
        return b.position();
    QTextBlock::iterator it = b.end();
    --it;
    const QTextFragment fr = it.fragment();
    const QString text = fr.text();
    Q_ASSERT(!text.isEmpty());
    const QChar last = text.back();
    if (last == kLineSep)
        return fr.position() + int(text.size());  // the empty line after it
    if (last == kObject)
        return fr.position() + int(text.size()) - 1;
    for (qsizetype k = text.size() - 1; k > 0; --k)
        if (text[k - 1] == kLineSep || text[k - 1] == kObject)
            return fr.position() + int(k);
    return fr.position();
}

// The number of items of a block that is a paragraph of its part.
int BlockItemCount(const QTextBlock& b)
{
    if (b.length() <= 1)
        return 1;
    int n = 0;
    WalkBlockItems(b, [&n](const BlockItem&) { ++n; });
    return n;
}

// The number of items child i of a part holds (0 for a structural block).
int ChildItemCount(const std::vector<Child>& ch, size_t i, bool fromPartStart = true)
{
    if (ch[i].table)
        return 1;
    if (IsStructuralBlock(ch, i, fromPartStart))
        return 0;
    return BlockItemCount(ch[i].block);
}

// Whether a part without items shows the empty paragraph of a cell.
bool ShowsEmptyCell(const TRichPart& part, const std::vector<Child>& ch)
{
    return part.isCell() && !ch.empty() && !ch.front().table;
}

}  // namespace

// The items of children from .. end, numbered from base (all -1 when base
// is negative). With resumeAt inside child from (a block) its walk begins
// there when an item begins there (and at the block's start when none
// does); base then counts from that item.
QList<TRichItem> TRichPart::collectItems(const std::vector<TRichChild>& ch, size_t from, int base,
                                        bool fromPartStart, bool emptyCellParagraph, int resumeAt,
                                        bool firstOfEachBlock, size_t to) const
{
    QList<TRichItem> out;
    to = std::min(to, ch.size());
    out.reserve(qsizetype(to - std::min(from, to)) * 4);

    auto add = [&](TRichItemKind kind, int pos, int len, int fmtPos, const QTextFormat& fmt,
                   const QTextBlock& block) -> TRichItem& {
        TRichItem it;
        it.part_ = *this;
        it.index_ = base < 0 ? -1 : base + int(out.size());
        it.kind_ = kind;
        it.pos_ = pos;
        it.len_ = len;
        it.fmtPos_ = fmtPos;
        it.fmt_ = fmt;
        it.block_ = block;
        out.append(std::move(it));
        return out.last();
    };

    for (size_t i = from; i < to; ++i) {
        if (ch[i].table) {
            QTextTable* t = ch[i].table;
            TRichItem& it = add(TRichItemKind::Table, TableStart(t), TableEnd(t) - TableStart(t), -1, t->format(), {});
            it.table_ = t;
            it.newPara_ = it.newLine_ = true;
        } else if (!IsStructuralBlock(ch, i, fromPartStart)) {
            const QTextBlock& b = ch[i].block;
            const auto emit = [&](const BlockItem& bi) {
                const QTextFormat fmt = bi.frag.isValid() ? QTextFormat(bi.frag.charFormat()) : QTextFormat(BlockItemFormat(b));
                TRichItem& it = add(bi.kind, bi.pos, bi.len, bi.fmtPos, fmt, b);
                it.newPara_ = bi.newPara;
                it.newLine_ = bi.newLine;
                if (bi.textLen > 0) {
                    it.blockText_ = *bi.text;
                    it.textFrom_ = bi.textFrom;
                    it.textLen_ = bi.textLen;
                }
                return !firstOfEachBlock;
            };
            QTextBlock::iterator at;
            if (i == from && resumeAt > b.position() && ItemBeginsAt(b, resumeAt, at))
                WalkBlockItems(b, emit, resumeAt, at);
            else
                WalkBlockItems(b, emit);
        }
    }
    // Nothing before (unnumbered: the walk back in itemsFrom reached the
    // first child, since every child after an empty tail is empty too).
    const bool nothingBefore = base == 0 || (base < 0 && from == 0 && fromPartStart);
    if (out.isEmpty() && nothingBefore && emptyCellParagraph && ShowsEmptyCell(*this, ch)) {
        // A cell always shows at least an empty paragraph, of text style 0
        // unless it was given another format.
        const QTextBlock b = ch.front().block;
        QTextCharFormat f = BlockItemFormat(b);
        const auto* rich = qobject_cast<const TRichDoc*>(doc_);
        if (f.properties().isEmpty() && rich) {
            f = rich->styles().textStyle(0).look;
            f.setProperty(RichProp::StyleNo, 0);
        }
        TRichItem& it = add(TRichItemKind::Text, b.position(), 0, -1, f, b);
        it.newPara_ = it.newLine_ = true;
    }
    return out;
}

QList<TRichItem> TRichPart::items() const
{
    if (!doc_)
        return {};
    return collectItems(ChildrenOf(*this), 0, 0);
}

namespace {

// The last of the children that begins at or before position (the first
// when none does).
size_t LastChildAtOrBefore(const std::vector<Child>& ch, int position)
{
    size_t from = 0;
    for (size_t i = 0; i < ch.size(); ++i) {
        const int start = ch[i].table ? TableStart(ch[i].table) : ch[i].block.position();
        if (start > position)
            break;
        from = i;
    }
    return from;
}

}  // namespace

QList<TRichItem> TRichPart::itemsFrom(int position, bool numbered) const
{
    if (!doc_)
        return {};
    const std::vector<Child> ch = ChildrenOf(*this);
    // The last child that begins at or before position; back over
    // structural blocks, which hold no item.
    size_t from = LastChildAtOrBefore(ch, position);
    while (from > 0 && IsStructuralBlock(ch, from))
        --from;
    int base = numbered ? 0 : -1;
    for (size_t i = 0; numbered && i < from; ++i)
        base += ChildItemCount(ch, i);
    return collectItems(ch, from, base);
}

QList<TRichItem> TRichPart::itemsAround(int position) const
{
    if (!doc_)
        return {};
    // A paragraph with text of the document's own frame is a child by
    // itself, whatever lies around it: the caret's paragraph in a long
    // topic is found without listing the topic's paragraphs, which took
    // each key typed in a note of 100,000 paragraphs tens of milliseconds.
    // Blocks of tables (linked or not yet), of other frames and empty
    // blocks beside tables take the walk below.
    if (!isCell()) {
        const QTextBlock b = doc_->findBlock(position);
        if (b.isValid() && b.length() > 1 && b.charFormat().objectIndex() < 0 &&
            doc_->frameAt(position) == doc_->rootFrame()) {
            QList<TRichItem> own = collectItems({Child{b, nullptr}}, 0, -1, true, true, -1, false, 1);
            if (!own.isEmpty())
                return own;
        }
    }
    const std::vector<Child> ch = ChildrenOf(*this);
    const size_t at = LastChildAtOrBefore(ch, position);
    size_t from = at;
    while (from > 0 && IsStructuralBlock(ch, from))
        --from;
    return collectItems(ch, from, -1, true, true, -1, false, at + 1);
}

int TRichPart::itemCount() const
{
    if (!doc_)
        return 0;
    const std::vector<Child> ch = ChildrenOf(*this);
    int n = 0;
    for (size_t i = 0; i < ch.size(); ++i)
        n += ChildItemCount(ch, i);
    return n == 0 && ShowsEmptyCell(*this, ch) ? 1 : n;
}

TRichEndMark TRichPart::endMark() const
{
    TRichEndMark mark;
    if (!doc_)
        return mark;
    mark.end = lastPosition();
    const QTextBlock last = lastBlock();
    const bool first = last.position() <= firstPosition();
    // The last block is a child of the part (a table or frame is always
    // followed by a block of its own). It holds no item when it is the
    // empty block Qt keeps alone in the part or after a table; then the
    // table is the child, or the part has no items at all.
    if (IsUnnumberedEmpty(last)) {
        if (QTextTable* t = first ? nullptr : TableEndingBefore(last, table_)) {
            mark.table = t;
            mark.start = TableStart(t);
            mark.items = 1;
            return mark;
        }
        if (first) {
            mark.block = last;
            mark.start = last.position();
            mark.partStart = true;
            mark.items = 0;  // the empty paragraph an empty cell shows is no item of its own
            return mark;
        }
    }
    // A paragraph (an empty block without a table beside it is one too).
    // Its last item is found from its end: a builder that joins item after
    // item to one paragraph takes a mark before each, and counting the
    // paragraph's items every time would cost the square of it.
    mark.block = last;
    mark.start = last.position();
    mark.partStart = first;
    mark.tail = LastItemStart(last);
    mark.items = 1;
    return mark;
}

bool TRichPart::markHolds(const TRichEndMark& mark) const
{
    if (mark.table)
        return TableStart(mark.table) == mark.start;
    return mark.block.isValid() && mark.block.document() == doc_ && mark.block.position() == mark.start;
}

QList<TRichItem> TRichPart::itemsSince(const TRichEndMark& mark) const
{
    if (!doc_)
        return {};
    if (!markHolds(mark)) {
        // The part changed before the mark: its item count then is not to
        // be had any more. The items that begin after its end then come
        // nearest.
        Q_ASSERT_X(false, "TRichPart::itemsSince", "the part changed before the mark");
        QList<TRichItem> out = itemsFrom(mark.end, false);
        out.removeIf([&](const TRichItem& it) { return it.position() <= mark.end; });
        return out;
    }
    QList<TRichItem> out =
        collectItems(ChildrenFrom(*this, mark.block, mark.table), 0, -1, mark.partStart, false, mark.tail);
    if (mark.tail >= 0) {
        // The mark's last item and, when no item begins where it began any
        // more (its format ran together with the one before), those before.
        // A table appended next begins where an empty last item stands.
        qsizetype old = 0;
        while (old < out.size() && out[old].block() == mark.block && out[old].position() <= mark.tail)
            ++old;
        out.remove(0, old);
    } else {
        out.remove(0, std::min<qsizetype>(mark.items, out.size()));
    }
    return out;
}

QList<TRichItem> TRichPart::paragraphsSince(const TRichEndMark& mark) const
{
    if (!doc_)
        return {};
    if (!markHolds(mark)) {
        QList<TRichItem> out = itemsSince(mark);
        out.removeIf([](const TRichItem& it) { return !it.startsParagraph() || it.kind() == TRichItemKind::Table; });
        return out;
    }
    // The mark's paragraph began before it, unless the part had no items
    // then (its empty paragraph is filled since).
    QList<TRichItem> out =
        collectItems(ChildrenFrom(*this, mark.block, mark.table), 0, -1, mark.partStart, false, -1, true);
    out.removeIf([&](const TRichItem& it) {
        return it.kind() == TRichItemKind::Table || (mark.items > 0 && it.block() == mark.block);
    });
    return out;
}

namespace {

// From the last of the items that begins at or before position on (all
// when none does).
QList<TRichItem> FromLastAtOrBefore(QList<TRichItem> items, int position)
{
    qsizetype k = 0;
    while (k + 1 < items.size() && items[k + 1].position() <= position)
        ++k;
    items.remove(0, k);
    return items;
}

}  // namespace

QList<TRichItem> TRichPart::itemsFrom(int position, const TRichEndMark& mark) const
{
    if (!doc_)
        return {};
    if (!markHolds(mark) || position < mark.start)
        return FromLastAtOrBefore(itemsFrom(position, false), position);
    const std::vector<Child> ch = ChildrenFrom(*this, mark.block, mark.table);
    // As in itemsFrom: back over structural blocks.
    size_t from = LastChildAtOrBefore(ch, position);
    while (from > 0 && IsStructuralBlock(ch, from, mark.partStart))
        --from;
    // The walk back would go on before the mark's child (which has lost its
    // items): the whole part tells.
    if (from == 0 && !mark.partStart && IsStructuralBlock(ch, 0, false))
        return FromLastAtOrBefore(itemsFrom(position, false), position);
    // In the mark's paragraph the items from its last one on.
    const int resumeAt = from == 0 && mark.tail >= 0 && position >= mark.tail ? mark.tail : -1;
    return FromLastAtOrBefore(collectItems(ch, from, -1, mark.partStart, true, resumeAt), position);
}

std::optional<TRichCheckpoint> TRichPart::endCheckpoint() const
{
    const QTextBlock b = lastBlock();
    if (!b.isValid())
        return std::nullopt;
    const QTextBlockFormat f = b.blockFormat();
    if (!f.boolProperty(RichProp::EndCpPresent))
        return std::nullopt;
    return TRichCheckpoint{f.stringProperty(RichProp::EndCpName), f.stringProperty(RichProp::EndCpTag)};
}

bool TRichPart::walk(const std::function<bool(const TRichItem&)>& visit, TRichWalk mode) const
{
    for (const TRichItem& it : items()) {
        if (it.kind() == TRichItemKind::Table) {
            if (mode == TRichWalk::TablesAndCells && !visit(it))
                return false;
            for (const TRichPart& cell : it.cells())
                if (!cell.walk(visit, mode))
                    return false;
        } else if (!visit(it)) {
            return false;
        }
    }
    return true;
}

namespace {

// Visits the checkpoints of a part in document order; stops when visit
// answers false (the result is then false).
bool VisitCheckpoints(const TRichPart& part, const std::function<bool(const TRichCheckpointAt&)>& visit)
{
    const QList<TRichItem> items = part.items();
    for (qsizetype i = 0; i < items.size(); ++i) {
        const TRichItem& it = items[i];
        if (const auto cp = it.checkpoint(); cp && !(i > 0 && RichContinuesCheckpoint(items[i - 1], it)))
            if (!visit({part, it.index(), *cp}))
                return false;
        if (it.kind() == TRichItemKind::Table)
            for (const TRichPart& cell : it.cells())
                if (!VisitCheckpoints(cell, visit))
                    return false;
    }
    if (const auto cp = part.endCheckpoint())
        if (!visit({part, int(items.size()), *cp}))
            return false;
    return true;
}

}  // namespace

QList<TRichCheckpointAt> TRichPart::checkpoints() const
{
    QList<TRichCheckpointAt> out;
    VisitCheckpoints(*this, [&](const TRichCheckpointAt& at) {
        out.append(at);
        return true;
    });
    return out;
}

std::optional<TRichCheckpointAt> TRichPart::findCheckpoint(
    const std::function<bool(const TRichCheckpoint&)>& match) const
{
    std::optional<TRichCheckpointAt> found;
    VisitCheckpoints(*this, [&](const TRichCheckpointAt& at) {
        if (!match(at.checkpoint))
            return true;
        found = at;
        return false;
    });
    return found;
}

std::optional<TRichCheckpointAt> TRichPart::findCheckpointByName(const QString& name) const
{
    return findCheckpoint([&](const TRichCheckpoint& cp) { return cp.name == name; });
}

std::optional<TRichCheckpointAt> TRichPart::findCheckpointByTag(const QString& tag) const
{
    return findCheckpoint([&](const TRichCheckpoint& cp) { return cp.tag == tag; });
}

// ---------------------------------------------------------------------------
// TRichItem

int TRichItem::styleNo() const
{
    if (kind_ != TRichItemKind::Text)
        return -1;
    return fmt_.hasProperty(RichProp::StyleNo) ? fmt_.intProperty(RichProp::StyleNo) : 0;
}

int TRichItem::paraNo() const
{
    if (!block_.isValid())
        return 0;
    const QTextBlockFormat f = block_.blockFormat();
    return f.hasProperty(RichProp::ParaNo) ? f.intProperty(RichProp::ParaNo) : 0;
}

QString TRichItem::tag() const { return fmt_.stringProperty(RichProp::Tag); }

QString TRichItem::name() const { return fmt_.stringProperty(RichProp::Name); }

std::optional<TRichCheckpoint> TRichItem::checkpoint() const { return CheckpointProps(fmt_); }

bool TRichItem::isLink() const { return kind_ == TRichItemKind::Text && fmt_.toCharFormat().isAnchor(); }

std::optional<QString> TRichItem::footnote() const
{
    if (kind_ != TRichItemKind::Text || !fmt_.hasProperty(RichProp::Footnote))
        return std::nullopt;
    return fmt_.stringProperty(RichProp::Footnote);
}

QImage TRichItem::image() const
{
    if (kind_ != TRichItemKind::Picture || !part_.document())
        return {};
    const QVariant v = part_.document()->resource(QTextDocument::ImageResource, QUrl(fmt_.toImageFormat().name()));
    if (v.canConvert<QImage>())
        return v.value<QImage>();
    return {};
}

std::optional<TRichPictureSource> TRichItem::pictureSource() const
{
    if (kind_ != TRichItemKind::Picture || !fmt_.hasProperty(RichProp::PictData))
        return std::nullopt;
    TRichPictureSource src;
    src.header = fmt_.stringProperty(RichProp::PictHeader);
    src.data = fmt_.property(RichProp::PictData).toByteArray();
    src.size = fmt_.property(RichProp::PictSize).toSizeF();
    return src;
}

QSizeF TRichItem::explicitSize() const
{
    if (kind_ != TRichItemKind::Picture)
        return {};
    const QTextImageFormat f = fmt_.toImageFormat();
    if (!f.hasProperty(QTextFormat::ImageWidth) && !f.hasProperty(QTextFormat::ImageHeight))
        return {};
    return QSizeF(f.width(), f.height());
}

int TRichItem::breakWidth() const
{
    return kind_ == TRichItemKind::Break ? block_.blockFormat().intProperty(RichProp::BreakWidth) : 0;
}

QColor TRichItem::breakColor() const
{
    if (kind_ != TRichItemKind::Break)
        return {};
    return block_.blockFormat().colorProperty(RichProp::BreakColor);
}

QList<TRichPart> TRichItem::cells() const
{
    QList<TRichPart> out;
    if (!table_)
        return out;
    for (int r = 0; r < table_->rows(); ++r)
        for (int c = 0; c < table_->columns(); ++c) {
            const QTextTableCell cell = table_->cellAt(r, c);
            if (cell.row() == r && cell.column() == c)
                out.append(TRichPart(table_, r, c));
        }
    return out;
}

// ---------------------------------------------------------------------------
// TRichDoc

TRichDoc::TRichDoc(std::shared_ptr<TRichStyleSheet> styles, QObject* parent)
    : QTextDocument(parent), styles_(styles ? std::move(styles) : std::make_shared<TRichStyleSheet>())
{
    // Documents are built by code; an editor that wants undo switches it on.
    setUndoRedoEnabled(false);
}

TRichDoc::~TRichDoc() = default;

void TRichDoc::setSharedStyles(std::shared_ptr<TRichStyleSheet> sheet)
{
    Q_ASSERT(sheet);
    styles_ = std::move(sheet);
    // The formats made from the old sheet's looks are made again as asked.
    runFormats_.clear();
    recentRuns_ = {};
    recentNext_ = 0;
}

void TRichDoc::clear()
{
    QTextDocument::clear();
    pictureMemory_ = 0;
    pictureImages_.clear();
}

// Pictures are resources added with the picture; nothing is ever fetched
// from a file or the network for a name that content chose.
QVariant TRichDoc::loadResource(int type, const QUrl& name)
{
    Q_UNUSED(type);
    Q_UNUSED(name);
    return {};
}

QTextCharFormat TRichDoc::runFormat(int styleNo, const QString& tag, const std::optional<TRichCheckpoint>& cp) const
{
    const int no = styleNo >= 0 && styleNo < styles_->textStyleCount() ? styleNo : 0;
    const QTextCharFormat& look = styles_->textStyle(no).look;
    // A verse's runs come in few styles and tags (its words, their Strong's
    // links, the same numbers again and again): a format made once serves
    // every run of its style and tag while the style keeps the look it was
    // made from. Past a bound the kept formats are dropped and made anew.
    constexpr qsizetype kKeptRunFormats = 2048;
    // The slot of the style and tag, found once for the look-up and for
    // keeping a format made (a new slot holds no format yet).
    TRunFormat* kept = nullptr;
    if (!cp) {
        // A verse's runs take turns among a few styles and tags (its words
        // and their links): the formats of the last few served are found by
        // comparing, without hashing the tag (tags that differ mostly differ
        // in their first characters).
        for (const TRecentRunFormat& r : recentRuns_)
            if (r.styleNo == no && r.tag == tag && r.kept.look == look)
                return r.kept.format;
        if (runFormats_.size() >= kKeptRunFormats)
            runFormats_.clear();
        kept = &runFormats_[{no, tag}];
        if (kept->format.hasProperty(RichProp::StyleNo) && kept->look == look) {
            keepRecent(no, tag, *kept);
            return kept->format;
        }
    }
    QTextCharFormat f = look;
    f.setProperty(RichProp::StyleNo, no);
    SetStringProp(f, RichProp::Tag, tag);
    if (f.isAnchor())
        f.setAnchorHref(tag);
    SetCheckpointProps(f, cp);
    if (kept) {
        // The document's format table finds a format by its hash, which Qt
        // keeps with the format's data and copies with it: hashed here
        // once, it is not hashed again for each run that takes a copy.
        static const QTextCharFormat hashProbe = [] {
            QTextCharFormat p;
            p.setProperty(RichProp::StyleNo, -1);
            return p;
        }();
        (void)(f == hashProbe);
        *kept = {look, f};
        keepRecent(no, tag, *kept);
    }
    return f;
}

void TRichDoc::keepRecent(int styleNo, const QString& tag, const TRunFormat& kept) const
{
    TRecentRunFormat& r = recentRuns_[recentNext_];
    recentNext_ = (recentNext_ + 1) % recentRuns_.size();
    r.styleNo = styleNo;
    r.tag = tag;
    r.kept = kept;
}

QTextBlockFormat TRichDoc::blockFormat(int paraNo) const
{
    const int no = paraNo >= 0 && paraNo < styles_->paraStyleCount() ? paraNo : 0;
    QTextBlockFormat f = styles_->paraStyle(no).look;
    f.setProperty(RichProp::ParaNo, no);
    return f;
}

std::optional<TRichCheckpoint> TRichDoc::takeEndCheckpoint(const TRichPart& part)
{
    const QTextBlock b = part.lastBlock();
    return takeEndCheckpoint(b, b.blockFormat());
}

std::optional<TRichCheckpoint> TRichDoc::takeEndCheckpoint(const QTextBlock& last, QTextBlockFormat f)
{
    if (!f.hasProperty(RichProp::EndCpPresent) && !f.hasProperty(RichProp::EndCpName) &&
        !f.hasProperty(RichProp::EndCpTag))
        return std::nullopt;
    std::optional<TRichCheckpoint> cp;
    if (f.boolProperty(RichProp::EndCpPresent))
        cp = TRichCheckpoint{f.stringProperty(RichProp::EndCpName), f.stringProperty(RichProp::EndCpTag)};
    f.clearProperty(RichProp::EndCpPresent);
    f.clearProperty(RichProp::EndCpName);
    f.clearProperty(RichProp::EndCpTag);
    QTextCursor c(last);
    c.setBlockFormat(f);
    return cp;
}

QTextCursor TRichDoc::prepareAppend(const TRichPart& part, const QTextBlock& last, const QTextBlockFormat& lf,
                                    TRichStart start, int paraNo, bool ownParagraph,
                                    std::optional<TRichCheckpoint>& cp)
{
    // The end checkpoint is the only thing taken out of the last block's
    // format; what is read of lf below stays as it was.
    cp = takeEndCheckpoint(last, lf);
    QTextCursor c(this);
    c.setPosition(part.lastPosition());
    const int para = paraNo >= 0 ? paraNo : (lf.hasProperty(RichProp::ParaNo) ? lf.intProperty(RichProp::ParaNo) : 0);
    if (IsUnnumberedEmpty(last, lf)) {
        // The block kept for the document's structure becomes the paragraph.
        c.setBlockFormat(blockFormat(para));
        return c;
    }
    if (ownParagraph || start == TRichStart::NewParagraph || IsBreakFormat(lf))
        c.insertBlock(blockFormat(para), TRichStyleSheet::textLook(styles_->textStyle(0).look));
    return c;
}

void TRichDoc::appendText(const TRichPart& part, const QString& text, int styleNo, int paraNo, TRichStart start,
                          const QString& tag)
{
    if (!part.isValid())
        return;
    // One append per line of the text: paragraphs at line feeds, lines at U+2028.
    TRichStart how = start;
    qsizetype from = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i <= n; ++i) {
        const QChar c = i < n ? text[i] : QChar();
        if (i < n && c != u'\n' && c != u'\r' && c != QChar::ParagraphSeparator && c != kLineSep)
            continue;
        // The whole text when it is one line and clean, without a copy.
        appendLine(part, from == 0 && i == n ? CleanRunText(text) : CleanRunText(QStringView(text).mid(from, i - from)),
                   styleNo, paraNo, how, tag);
        if (i == n)
            break;
        how = c == kLineSep ? TRichStart::NewLine : TRichStart::NewParagraph;
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        from = i + 1;
    }
}

void TRichDoc::appendLine(const TRichPart& part, const QString& run, int styleNo, int paraNo, TRichStart how,
                          const QString& tag)
{
    std::optional<TRichCheckpoint> cp;
    const QTextBlock before = part.lastBlock();
    const QTextBlockFormat bf = before.blockFormat();
    const bool wasUnnumbered = IsUnnumberedEmpty(before, bf);
    const bool wasBreak = IsBreakFormat(bf);
    QTextCursor c = prepareAppend(part, before, bf, how, paraNo, false, cp);
    const bool fresh = wasUnnumbered || wasBreak || how == TRichStart::NewParagraph;
    if (!fresh && how == TRichStart::Continue) {
        if (run.isEmpty()) {
            if (cp)
                setEndCheckpoint(part, cp);
            return;
        }
        if (c.block().length() <= 1) {
            // The empty paragraph gives way to the run; its checkpoint moves along.
            if (!cp)
                cp = CheckpointProps(BlockItemFormat(c.block()));
            QTextBlockFormat f = c.blockFormat();
            f.clearProperty(RichProp::ItemFormat);
            c.setBlockFormat(f);
        }
    }
    const QTextCharFormat f = runFormat(styleNo, tag, cp);
    if (!fresh && how == TRichStart::NewLine)
        c.insertText(QString(kLineSep), f);
    if (!run.isEmpty())
        c.insertText(run, f);
    else if (fresh)
        SetBlockItemFormat(c, f);
}

void TRichDoc::appendFootnote(const TRichPart& part, const QString& mark, int styleNo, const QString& note,
                              int paraNo, TRichStart start, const QString& tag)
{
    if (!part.isValid())
        return;
    // One line of characters that stay as they are, so that the mark's
    // length in the document is its length here.
    QString m = CleanRunText(mark);
    m.removeIf([](QChar c) { return c.unicode() < 0x20 || c == QChar::ParagraphSeparator || c == kLineSep; });
    if (m.isEmpty())
        m = QStringLiteral("*");
    appendLine(part, m, styleNo, paraNo, start, tag);
    const int end = part.lastPosition();
    QTextCharFormat f;
    f.setProperty(RichProp::Footnote, note);
    QTextCursor c(this);
    c.setPosition(end - int(m.size()));
    c.setPosition(end, QTextCursor::KeepAnchor);
    c.mergeCharFormat(f);
}

void TRichDoc::appendPicture(const TRichPart& part, const QImage& image, int paraNo, TRichStart start,
                             const QString& name, const QString& tag, QSizeF size,
                             const std::optional<TRichPictureSource>& source)
{
    if (!part.isValid())
        return;
    std::optional<TRichCheckpoint> cp;
    const QTextBlock before = part.lastBlock();
    const QTextBlockFormat bf = before.blockFormat();
    const bool fresh = IsUnnumberedEmpty(before, bf) || IsBreakFormat(bf) || start == TRichStart::NewParagraph;
    QTextCursor c = prepareAppend(part, before, bf, start, paraNo, false, cp);
    if (!fresh && start == TRichStart::Continue && c.block().length() <= 1) {
        if (!cp)
            cp = CheckpointProps(BlockItemFormat(c.block()));
        QTextBlockFormat bf = c.blockFormat();
        bf.clearProperty(RichProp::ItemFormat);
        c.setBlockFormat(bf);
    }
    if (!fresh && start == TRichStart::NewLine)
        c.insertText(QString(kLineSep), runFormat(0, {}, std::nullopt));

    const QString url = QStringLiteral("qvimg:%1").arg(++imageCounter_);
    addResource(QTextDocument::ImageResource, QUrl(url), image);
    if (!pictureImages_.contains(image.cacheKey())) {
        pictureImages_.insert(image.cacheKey());
        pictureMemory_ += image.sizeInBytes();
    }
    QTextImageFormat f;
    f.setName(url);
    if (!size.isEmpty()) {
        f.setWidth(size.width());
        f.setHeight(size.height());
    }
    SetStringProp(f, RichProp::Name, name);
    SetStringProp(f, RichProp::Tag, tag);
    SetCheckpointProps(f, cp);
    if (source) {
        f.setProperty(RichProp::PictData, source->data);
        f.setProperty(RichProp::PictHeader, source->header);
        f.setProperty(RichProp::PictSize, source->size);
    }
    c.insertImage(f);
}

void TRichDoc::appendBreak(const TRichPart& part, int width, const QColor& color, const QString& tag, int paraNo)
{
    if (!part.isValid())
        return;
    std::optional<TRichCheckpoint> cp;
    const QTextBlock last = part.lastBlock();
    QTextCursor c = prepareAppend(part, last, last.blockFormat(), TRichStart::NewParagraph, paraNo, true, cp);
    QTextBlockFormat bf = c.blockFormat();
    bf.setProperty(RichProp::BreakWidth, std::max(1, width));
    if (color.isValid())
        bf.setProperty(RichProp::BreakColor, color);
    bf.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength(QTextLength::PercentageLength, 100));
    c.setBlockFormat(bf);
    QTextCharFormat cf;
    SetStringProp(cf, RichProp::Tag, tag);
    SetCheckpointProps(cf, cp);
    SetBlockItemFormat(c, cf);
}

QTextTable* TRichDoc::appendTable(const TRichPart& part, int rows, int columns, const QTextTableFormat& format,
                                  const QString& name, const QString& tag)
{
    if (!part.isValid())
        return nullptr;
    const std::optional<TRichCheckpoint> cp = takeEndCheckpoint(part);
    QTextCursor c(this);
    c.setPosition(part.lastPosition());
    QTextTableFormat tf = format;
    SetStringProp(tf, RichProp::Name, name);
    SetStringProp(tf, RichProp::Tag, tag);
    SetCheckpointProps(tf, cp);
    return c.insertTable(std::max(1, rows), std::max(1, columns), tf);
}

void TRichDoc::appendCheckpoint(const TRichPart& part, const TRichCheckpoint& checkpoint)
{
    setEndCheckpoint(part, checkpoint);
}

void TRichDoc::setEndCheckpoint(const TRichPart& part, const std::optional<TRichCheckpoint>& checkpoint)
{
    if (!part.isValid())
        return;
    const QTextBlock b = part.lastBlock();
    QTextBlockFormat f = b.blockFormat();
    f.clearProperty(RichProp::EndCpPresent);
    f.clearProperty(RichProp::EndCpName);
    f.clearProperty(RichProp::EndCpTag);
    if (checkpoint) {
        f.setProperty(RichProp::EndCpPresent, true);
        SetStringProp(f, RichProp::EndCpName, checkpoint->name);
        SetStringProp(f, RichProp::EndCpTag, checkpoint->tag);
    }
    QTextCursor(b).setBlockFormat(f);
}

void TRichDoc::setItemCharProperty(const TRichItem& item, const std::function<void(QTextFormat&)>& change)
{
    if (item.kind() == TRichItemKind::Table) {
        QTextTableFormat f = item.table()->format();
        change(f);
        item.table()->setFormat(f);
        return;
    }
    if (item.fmtPos_ < 0) {
        QTextFormat f = BlockItemFormat(item.block());
        change(f);
        QTextCursor c(item.block());
        SetBlockItemFormat(c, f.toCharFormat());
        return;
    }
    // A run: all its characters share one format. An empty line's format is
    // that of the line separator before it.
    const int from = item.fmtPos_;
    const int to = item.length() > 0 ? item.position() + item.length() : item.fmtPos_ + 1;
    QTextFormat f = CharFormatAt(this, from);
    change(f);
    QTextCursor c(this);
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    c.setCharFormat(f.toCharFormat());
}

void TRichDoc::setTag(const TRichItem& item, const QString& tag)
{
    setItemCharProperty(item, [&](QTextFormat& f) {
        SetStringProp(f, RichProp::Tag, tag);
        if (f.isCharFormat() && f.toCharFormat().isAnchor())
            f.setProperty(QTextFormat::AnchorHref, tag);
    });
}

void TRichDoc::setName(const TRichItem& item, const QString& name)
{
    setItemCharProperty(item, [&](QTextFormat& f) { SetStringProp(f, RichProp::Name, name); });
}

bool RichContinuesCheckpoint(const TRichItem& before, const TRichItem& item)
{
    if (before.kind() == TRichItemKind::Table || item.kind() == TRichItemKind::Table)
        return false;
    const std::optional<TRichCheckpoint> cp = item.checkpoint();
    return cp && cp == before.checkpoint();
}

void TRichDoc::setCheckpoint(const TRichItem& item, const std::optional<TRichCheckpoint>& checkpoint)
{
    // The pieces are found before anything changes: a change of formats
    // moves no position, so the snapshots stay good for all of them.
    QList<TRichItem> pieces{item};
    if (item.index() >= 0 && item.checkpoint()) {
        const QList<TRichItem> items = item.part().items();
        for (qsizetype i = item.index() + 1; i < items.size() && RichContinuesCheckpoint(pieces.last(), items[i]); ++i)
            pieces.append(items[i]);
    }
    QTextCursor block(this);
    block.beginEditBlock();  // one undo step for the bookmark however split
    for (const TRichItem& piece : std::as_const(pieces))
        setItemCharProperty(piece, [&](QTextFormat& f) { SetCheckpointProps(f, checkpoint); });
    block.endEditBlock();
}

void TRichDoc::setStyleNo(const TRichItem& item, int styleNo)
{
    if (item.kind() != TRichItemKind::Text)
        return;
    const QTextCharFormat nf = formatWithStyle(item.fmt_, styleNo);
    setItemCharProperty(item, [&](QTextFormat& f) { f = nf; });
}

QTextCharFormat TRichDoc::formatWithStyle(const QTextFormat& f, int styleNo) const
{
    QTextCharFormat nf = runFormat(styleNo, f.stringProperty(RichProp::Tag), CheckpointProps(f));
    if (f.hasProperty(RichProp::Footnote))
        nf.setProperty(RichProp::Footnote, f.stringProperty(RichProp::Footnote));
    return nf;
}

void TRichDoc::setParaNo(const TRichItem& item, int paraNo)
{
    if (!item.block().isValid())
        return;
    const QTextBlockFormat old = item.block().blockFormat();
    QTextBlockFormat f = blockFormat(paraNo);
    for (int p : {int(RichProp::EndCpPresent), int(RichProp::EndCpName), int(RichProp::EndCpTag),
                  int(RichProp::BreakWidth), int(RichProp::BreakColor), int(RichProp::ItemFormat),
                  int(QTextFormat::BlockTrailingHorizontalRulerWidth)})
        if (old.hasProperty(p))
            f.setProperty(p, old.property(p));
    QTextCursor(item.block()).setBlockFormat(f);
}

void TRichDoc::setPictureSize(const TRichItem& item, QSizeF size)
{
    if (item.kind() != TRichItemKind::Picture)
        return;
    setItemCharProperty(item, [&](QTextFormat& f) {
        if (size.isEmpty()) {
            f.clearProperty(QTextFormat::ImageWidth);
            f.clearProperty(QTextFormat::ImageHeight);
        } else {
            f.setProperty(QTextFormat::ImageWidth, size.width());
            f.setProperty(QTextFormat::ImageHeight, size.height());
        }
    });
}

void TRichDoc::removeItems(const TRichPart& part, int first, int count)
{
    const QList<TRichItem> all = part.items();
    first = std::max(0, first);
    const int last = std::min(int(all.size()), first + std::max(0, count)) - 1;
    if (first > last)
        return;

    // The range falls into units: tables, and the items of one block. Units
    // are removed from the last to the first, so that the positions of the
    // units still to do stay valid.
    struct Unit {
        int firstItem;
        int lastItem;
    };
    std::vector<Unit> units;
    for (int i = first; i <= last; ++i) {
        const bool sameBlock = !units.empty() && all[i].kind() != TRichItemKind::Table &&
                               all[units.back().lastItem].kind() != TRichItemKind::Table &&
                               !all[i].startsParagraph();
        if (sameBlock)
            units.back().lastItem = i;
        else
            units.push_back({i, i});
    }

    QTextCursor c(this);
    for (auto u = units.rbegin(); u != units.rend(); ++u) {
        const TRichItem& a = all[u->firstItem];
        const TRichItem& z = all[u->lastItem];
        const bool zEndsBlock = z.kind() == TRichItemKind::Table || u->lastItem + 1 >= all.size() ||
                                all[u->lastItem + 1].startsParagraph();

        if (a.kind() == TRichItemKind::Table) {
            // The table's frame markers go with it; the blocks around it join.
            const std::vector<Child> ch = ChildrenOf(part);
            QTextBlock prev, next;
            for (size_t i = 0; i < ch.size(); ++i)
                if (ch[i].table == a.table()) {
                    if (i > 0 && !ch[i - 1].table)
                        prev = ch[i - 1].block;
                    if (i + 1 < ch.size() && !ch[i + 1].table)
                        next = ch[i + 1].block;
                }
            const bool prevReal = prev.isValid() && !IsUnnumberedEmpty(prev);
            const bool nextReal = next.isValid() && !IsUnnumberedEmpty(next);
            const QTextBlockFormat prevBf = prev.isValid() ? prev.blockFormat() : QTextBlockFormat();
            const QTextBlockFormat nextBf = next.isValid() ? next.blockFormat() : QTextBlockFormat();
            const int join = TableStart(a.table());
            c.setPosition(join);
            c.setPosition(TableEnd(a.table()), QTextCursor::KeepAnchor);
            c.removeSelectedText();
            c.setPosition(join);
            if (prevReal && nextReal) {
                c.setBlockFormat(prevBf);
                c.insertBlock(nextBf);
            } else if (nextReal) {
                c.setBlockFormat(nextBf);
            } else {
                // The joined block ends where the block after the table
                // ended: it takes over that block's end checkpoint.
                c.setBlockFormat(WithEndCheckpointOf(prevReal ? prevBf : QTextBlockFormat(), nextBf));
            }
            continue;
        }

        if (!(a.startsParagraph() && zEndsBlock)) {
            // Part of a paragraph: the runs, with the line break that would
            // otherwise leave an empty line behind.
            int from = a.position();
            int to = z.position() + z.length();
            if (!a.startsParagraph() && a.startsLine())
                from = a.position() - 1;
            else if (a.startsParagraph() && !zEndsBlock && all[u->lastItem + 1].startsLine())
                to += 1;
            c.setPosition(from);
            c.setPosition(to, QTextCursor::KeepAnchor);
            c.removeSelectedText();
            continue;
        }

        // A whole paragraph.
        const QTextBlock b = a.block();
        const std::vector<Child> ch = ChildrenOf(part);
        size_t idx = 0;
        while (idx < ch.size() && (ch[idx].table || ch[idx].block != b))
            ++idx;
        const bool prevBlock = idx > 0 && idx < ch.size() && !ch[idx - 1].table;
        const bool nextBlock = idx + 1 < ch.size() && !ch[idx + 1].table;
        const int bStart = b.position();
        const int bEnd = b.position() + b.length() - 1;
        if (nextBlock) {
            const QTextBlock nb = ch[idx + 1].block;
            const QTextBlockFormat nbf = nb.blockFormat();
            c.setPosition(bStart);
            c.setPosition(nb.position(), QTextCursor::KeepAnchor);
            c.removeSelectedText();
            c.setPosition(bStart);
            c.setBlockFormat(nbf);
        } else if (prevBlock) {
            const QTextBlock pb = ch[idx - 1].block;
            const QTextBlockFormat pbf = pb.blockFormat();
            const QTextBlockFormat own = b.blockFormat();
            c.setPosition(bStart - 1);
            c.setPosition(bEnd, QTextCursor::KeepAnchor);
            c.removeSelectedText();
            // The block keeps its predecessor's format, and the end
            // checkpoint of the part when it was the last block.
            c.setBlockFormat(WithEndCheckpointOf(pbf, own));
        } else {
            // Alone, or between tables: the block stays for the structure.
            c.setPosition(bStart);
            c.setPosition(bEnd, QTextCursor::KeepAnchor);
            const QTextBlockFormat own = b.blockFormat();
            c.removeSelectedText();
            c.setBlockFormat(WithEndCheckpointOf(QTextBlockFormat(), own));
        }
    }
}

void TRichDoc::setTextStyle(int no, const TRichTextStyle& style)
{
    styles_->setTextStyle(no, style);
    applyTextStyle(no);
}

void TRichDoc::setParaStyle(int no, const TRichParaStyle& style)
{
    styles_->setParaStyle(no, style);
    applyParaStyle(no);
}

void TRichDoc::applyTextStyle(int no) { applyTextStyles({no}); }

void TRichDoc::applyTextStyles(const QList<int>& nos)
{
    QSet<int> wanted;
    for (const int no : nos)
        if (no >= 0 && no < styles_->textStyleCount())
            wanted.insert(no);
    if (wanted.isEmpty())
        return;
    auto restyle = [&](const QTextCharFormat& old) {
        const int no = old.intProperty(RichProp::StyleNo);
        QTextCharFormat f = styles_->textStyle(no).look;
        for (int p : {int(RichProp::StyleNo), int(RichProp::Tag), int(RichProp::Name), int(RichProp::CpPresent),
                      int(RichProp::CpName), int(RichProp::CpTag), int(RichProp::Footnote)})
            if (old.hasProperty(p))
                f.setProperty(p, old.property(p));
        if (f.isAnchor())
            f.setAnchorHref(old.stringProperty(RichProp::Tag));
        return f;
    };
    auto uses = [&](const QTextFormat& f) {
        return f.hasProperty(RichProp::StyleNo) && wanted.contains(f.intProperty(RichProp::StyleNo)) &&
               !f.isImageFormat();
    };
    struct Range {
        int from, to;
        QTextCharFormat fmt;
    };
    std::vector<Range> runs;
    std::vector<std::pair<QTextBlock, QTextCharFormat>> blocks;
    for (QTextBlock b = begin(); b.isValid(); b = b.next()) {
        if (uses(BlockItemFormat(b)))
            blocks.emplace_back(b, restyle(BlockItemFormat(b)));
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fr = it.fragment();
            if (uses(fr.charFormat()))
                runs.push_back({fr.position(), fr.position() + fr.length(), restyle(fr.charFormat())});
        }
    }
    QTextCursor c(this);
    c.beginEditBlock();
    for (auto& [b, f] : blocks) {
        QTextCursor bc(b);
        SetBlockItemFormat(bc, f);
    }
    for (const Range& r : runs) {
        c.setPosition(r.from);
        c.setPosition(r.to, QTextCursor::KeepAnchor);
        c.setCharFormat(r.fmt);
    }
    c.endEditBlock();
}

void TRichDoc::applyParaStyle(int no)
{
    if (no < 0 || no >= styles_->paraStyleCount())
        return;
    std::vector<QTextBlock> blocks;
    for (QTextBlock b = begin(); b.isValid(); b = b.next()) {
        const QTextBlockFormat f = b.blockFormat();
        if (f.hasProperty(RichProp::ParaNo) && f.intProperty(RichProp::ParaNo) == no)
            blocks.push_back(b);
    }
    for (const QTextBlock& b : blocks) {
        const QTextBlockFormat old = b.blockFormat();
        QTextBlockFormat f = blockFormat(no);
        for (int p : {int(RichProp::EndCpPresent), int(RichProp::EndCpName), int(RichProp::EndCpTag),
                      int(RichProp::BreakWidth), int(RichProp::BreakColor), int(RichProp::ItemFormat),
                      int(QTextFormat::BlockTrailingHorizontalRulerWidth)})
            if (old.hasProperty(p))
                f.setProperty(p, old.property(p));
        QTextCursor(b).setBlockFormat(f);
    }
}

bool TRichDoc::cropToItems(const TRichPart& part, int first, int end)
{
    const QList<TRichItem> all = part.items();
    const int count = int(all.size());
    if (first < 0 || end > count || first >= end)
        return false;

    if (!part.isCell()) {
        const QTextBlockFormat firstBf = all[first].block().isValid() ? all[first].block().blockFormat()
                                                                      : QTextBlockFormat();
        const bool firstIsPara = all[first].kind() != TRichItemKind::Table;
        if (end < count) {
            removeItems(part, end, count - end);
            setEndCheckpoint(part, std::nullopt);
        }
        if (first > 0)
            removeItems(part, 0, first);
        if (firstIsPara) {
            // The first paragraph keeps its own format (removing the part
            // before it may have joined it with another block's format).
            const QList<TRichItem> now = part.items();
            if (!now.isEmpty() && now.first().block().isValid()) {
                const QTextBlock b = now.first().block();
                QTextCursor(b).setBlockFormat(WithEndCheckpointOf(firstBf, b.blockFormat()));
            }
        }
        return true;
    }

    // Items of a cell become the document.
    const TRichItem& a = all[first];
    const TRichItem& z = all[end - 1];
    const int from = a.position();
    const int to = z.position() + z.length();
    const bool firstIsTable = a.kind() == TRichItemKind::Table;
    const bool lastIsTable = z.kind() == TRichItemKind::Table;
    const QTextBlockFormat firstBf = a.block().isValid() ? a.block().blockFormat() : QTextBlockFormat();
    const std::optional<TRichCheckpoint> endCp = end == count ? part.endCheckpoint() : std::nullopt;
    QTextCursor sel(this);
    sel.setPosition(from);
    sel.setPosition(to, QTextCursor::KeepAnchor);
    const QTextDocumentFragment kept = sel.selection();

    QTextCursor c(this);
    c.beginEditBlock();
    c.select(QTextCursor::Document);
    c.removeSelectedText();
    c.setBlockFormat(QTextBlockFormat());
    c.insertFragment(kept);
    c.endEditBlock();

    QTextCursor head(this);
    if (firstIsTable) {
        head.setBlockFormat(QTextBlockFormat());
    } else {
        head.setBlockFormat(WithEndCheckpointOf(firstBf, QTextBlockFormat()));
    }
    const TRichPart r = root();
    if (lastIsTable) {
        QTextCursor tail(r.lastBlock());
        tail.setBlockFormat(QTextBlockFormat());
    }
    setEndCheckpoint(r, endCp);
    return true;
}

bool TRichDoc::cropBetweenCheckpoints(const QString& first, const QString& second)
{
    const QList<TRichCheckpointAt> all = root().checkpoints();
    int i = 0;
    while (i < all.size() && all[i].checkpoint.name != first)
        ++i;
    if (i == all.size())
        return false;
    const TRichCheckpointAt& a = all[i];
    int end = a.part.itemCount();
    if (!second.isEmpty()) {
        for (int k = i + 1; k < all.size(); ++k) {
            if (all[k].checkpoint.name != second)
                continue;
            if (!(all[k].part == a.part))
                return false;
            end = all[k].itemNo;
            break;
        }
    }
    if (a.itemNo >= end)
        return false;
    return cropToItems(a.part, a.itemNo, end);
}
