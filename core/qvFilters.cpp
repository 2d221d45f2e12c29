#include "qvFilters.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cassert>

namespace {

thread_local bool tlIn_ahrefTag = false;

// ---------------------------------------------------------------------------
// Small readers. They take a view and an index that may lie beyond it.

inline char16_t At(QStringView s, qsizetype i)
{
    return i >= 0 && i < s.size() ? s[i].unicode() : u'\0';
}

inline bool IsDigit1to6(char16_t c) { return c >= u'1' && c <= u'6'; }

inline bool StartsWith2(QStringView s, char16_t a, char16_t b)
{
    return s.size() >= 2 && s[0] == a && s[1] == b;
}

// "X", "X1" .. "X6" for a two-letter X.
inline bool IsTitleName(QStringView name, char16_t a, char16_t b)
{
    return StartsWith2(name, a, b) && (name.size() == 2 || (name.size() == 3 && IsDigit1to6(name[2].unicode())));
}

// Begin and end names of the blocks whose text stripAllTags6 drops.
bool IsBlockBegin6(QStringView name)
{
    return IsTitleName(name, u'T', u'S') || name == u"RF" || name == u"NB";
}
bool IsBlockEnd6(QStringView name)
{
    return IsTitleName(name, u'T', u's') || name == u"Rf" || name == u"Nb";
}

inline bool IsWordChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
           c == u'.' || c == u'/' || c == u'_';
}

QStringView FirstWord(QStringView tag)
{
    qsizetype i = 0;
    while (i < tag.size() && !IsWordChar(tag[i].unicode()))
        ++i;
    qsizetype j = i;
    while (j < tag.size() && IsWordChar(tag[j].unicode()))
        ++j;
    return tag.mid(i, j - i);
}

// ---------------------------------------------------------------------------
// The scanner. One template serves every caller so that none pays for
// another's callback or output form: the output goes to a sink, piece by
// piece, as text that stands as it is in the input (plain text, a kept tag,
// a broken tag) and as the replacements the callback gave.
//
// State: the depth of dropped stretches, whether a tag is open (tagStart:
// the index after its "<"), and the start of the pending plain text, which
// runs from "pending" to the "<" of the open tag (or to the end).

template <typename Callback, typename Sink>
void ScanTags(QStringView s, bool& TextExistsOutsideOfTags, Callback&& callback, Sink& sink)
{
    tlIn_ahrefTag = false;
    const qsizetype n = s.size();
    const auto text = [&sink](QStringView piece) {
        if (!piece.isEmpty())
            sink.text(piece);
    };
    QString replacement;
    int depth = 0;
    bool open = false;
    qsizetype tagStart = 0;
    qsizetype pending = 0;

    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i].unicode();
        if (c == u'<') {
            if (open) {
                // The earlier "<" had no ">": what follows it is text.
                const QStringView broken = s.mid(tagStart, i - tagStart);
                if (broken.size() > 7 && broken.startsWith(u"a href="))
                    tlIn_ahrefTag = true;
                text(s.mid(pending, i - pending));
                pending = i;
            }
            open = true;
            tagStart = i + 1;
        } else if (c == u'>') {
            if (!open)
                continue;  // plain text
            const QStringView tag = s.mid(tagStart, i - tagStart);
            if (depth == 0)
                text(s.mid(pending, tagStart - 1 - pending));
            switch (callback(tag, replacement)) {
            case TAG_REMOVE:
                break;
            case TAG_LEAVE_AS_IS:
                if (depth == 0)
                    sink.kept(s.mid(tagStart - 1, tag.size() + 2));  // "<", the tag, ">"
                break;
            case TAG_REPLACE:
                if (depth == 0 && !replacement.isEmpty())
                    sink.replacement(replacement);
                break;
            case TAG_REMOVE_AND_TEXT_BETWEEN_START:
                ++depth;
                break;
            case TAG_REMOVE_AND_TEXT_BETWEEN_STOP:
                if (depth > 0)
                    --depth;
                break;
            default:
                break;
            }
            open = false;
            pending = i + 1;
        } else if (!open) {
            TextExistsOutsideOfTags = true;
        }
    }
    // The pending text, and an unclosed tag as text, at any depth.
    text(s.mid(pending));
}

// The sink that joins the pieces into one text.
struct TJoiningSink {
    QString out;
    void text(QStringView piece) { out.append(piece); }
    void kept(QStringView piece) { out.append(piece); }
    void replacement(const QString& piece) { out.append(piece); }
};

template <typename Callback>
QString ScanTags(const QString& text, bool& TextExistsOutsideOfTags, Callback&& callback)
{
    if (text.isEmpty()) {
        tlIn_ahrefTag = false;
        return text;
    }
    TJoiningSink sink;
    sink.out.reserve(text.size() + text.size() / 4);
    ScanTags(QStringView(text), TextExistsOutsideOfTags, callback, sink);
    return std::move(sink.out);
}

// ---------------------------------------------------------------------------
// Keep-only callbacks.

QStringView Head3(QStringView tag)
{
    QStringView h = tag.left(3);
    if (h.size() == 3 && h[2] == u' ')
        h.chop(1);
    return h;
}

bool IsKeepOnlyBlockBegin(QStringView h)
{
    return h == u"TS" || h == u"RF" || h == u"TS1" || h == u"TS2" || h == u"TS3" || h == u"NB";
}
bool IsKeepOnlyBlockEnd(QStringView h)
{
    return h == u"Ts" || h == u"Rf" || h == u"Ts1" || h == u"Ts2" || h == u"Ts3" || h == u"Nb";
}

enum TKeep { kKeepStrongs = 1, kKeepMorphs = 2 };

TagCallbackAction KeepOnly(QStringView tag, QString& replacement, int keep, bool cToSpace)
{
    if (tag.size() < 2)
        return TAG_REMOVE;
    if (cToSpace && tag[0] == u'C' && (tag[1] == u'I' || tag[1] == u'L' || tag[1] == u'M')) {
        replacement = QStringLiteral(" ");
        return TAG_REPLACE;
    }
    const QStringView h = Head3(tag);
    if (IsKeepOnlyBlockBegin(h))
        return TAG_REMOVE_AND_TEXT_BETWEEN_START;
    if (IsKeepOnlyBlockEnd(h))
        return TAG_REMOVE_AND_TEXT_BETWEEN_STOP;
    if (h[0] == u'W') {
        const char16_t k = h[1].unicode();
        if ((keep & kKeepStrongs) && (k == u'G' || k == u'H'))
            return TAG_LEAVE_AS_IS;
        if ((keep & kKeepMorphs) && k == u'T')
            return TAG_LEAVE_AS_IS;
    }
    return TAG_REMOVE;
}

QString KeepOnlyScan(const QString& s, int keep, bool cToSpace)
{
    bool outside = false;
    return ScanTags(s, outside, [keep, cToSpace](QStringView tag, QString& replacement) {
        return KeepOnly(tag, replacement, keep, cToSpace);
    });
}

// ---------------------------------------------------------------------------
// Muting.
//
// TNextFinder answers "the first index at or after `from` where the predicate
// holds" (the size of the text when there is none) and remembers its last
// answer. For queries whose `from` never decreases, every index is tested at
// most once, which is what keeps the muting scanners linear.

template <typename Pred>
class TNextFinder {
public:
    TNextFinder(QStringView s, Pred pred) : FS(s), FPred(pred) {}

    qsizetype operator()(qsizetype from)
    {
        if (from >= FFrom && from <= FFound)
            return FFound;
        qsizetype i = from;
        while (i < FS.size() && !FPred(FS, i))
            ++i;
        FFrom = from;
        FFound = i;
        return i;
    }

private:
    QStringView FS;
    Pred FPred;
    qsizetype FFrom = 1;
    qsizetype FFound = 0;  // FFrom > FFound: nothing remembered yet
};

template <typename Pred>
TNextFinder<Pred> MakeFinder(QStringView s, Pred pred)
{
    return TNextFinder<Pred>(s, pred);
}

inline bool IsLineBreak(char16_t c) { return c == u'\r' || c == u'\n'; }

// The three kinds of block, in the order the alternatives are tried.
enum TBlockKind { bkTitle, bkFootnote, bkNote, bkNone };

TBlockKind BeginKindAt(QStringView s, qsizetype i)
{
    const char16_t a = At(s, i + 1), b = At(s, i + 2);
    if (a == u'T' && b == u'S')
        return bkTitle;
    if (a == u'R' && b == u'F')
        return bkFootnote;
    if (a == u'N' && b == u'B')
        return bkNote;
    return bkNone;
}

// Length of the end tag of the kind at i ("<Ts>", "<Ts1>" .. "<Ts6>", "<Rf>",
// "<Nb>"), 0 when there is none.
qsizetype EndTagAt(QStringView s, qsizetype i, TBlockKind kind)
{
    if (At(s, i) != u'<')
        return 0;
    const char16_t a = At(s, i + 1), b = At(s, i + 2), c = At(s, i + 3);
    switch (kind) {
    case bkTitle:
        if (a != u'T' || b != u's')
            return 0;
        if (c == u'>')
            return 4;
        return IsDigit1to6(c) && At(s, i + 4) == u'>' ? 5 : 0;
    case bkFootnote:
        return a == u'R' && b == u'f' && c == u'>' ? 4 : 0;
    case bkNote:
        return a == u'N' && b == u'b' && c == u'>' ? 4 : 0;
    case bkNone:
        break;
    }
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// TFacade

TagCallbackAction TFacade::LeaveOnlyStrongsCB(QStringView tag, QString& replacement) const
{
    return KeepOnly(tag, replacement, kKeepStrongs, false);
}

TagCallbackAction TFacade::LeaveOnlyMorphsCB(QStringView tag, QString& replacement) const
{
    return KeepOnly(tag, replacement, kKeepMorphs, false);
}

TagCallbackAction TFacade::LeaveOnlyStrongMorphsCB(QStringView tag, QString& replacement) const
{
    return KeepOnly(tag, replacement, kKeepStrongs | kKeepMorphs, FCtoSpace);
}

namespace Filters {

QString tags2rtf(const QString& text, bool& TextExistsOutsideOfTags, const TagCallbackFunction& callback)
{
    if (!callback) {
        // Without a callback every tag is dropped, as for an answer TAG_REMOVE.
        return ScanTags(text, TextExistsOutsideOfTags, [](QStringView, QString&) { return TAG_REMOVE; });
    }
    return ScanTags(text, TextExistsOutsideOfTags, callback);
}

void tags2pieces(QStringView text, bool& TextExistsOutsideOfTags, const TagCallbackFunction& callback,
                 TTagScanSink& sink)
{
    if (!callback) {
        ScanTags(text, TextExistsOutsideOfTags, [](QStringView, QString&) { return TAG_REMOVE; }, sink);
        return;
    }
    ScanTags(text, TextExistsOutsideOfTags, callback, sink);
}

void SetIn_ahrefTag(bool value) { tlIn_ahrefTag = value; }
bool GetIn_ahrefTag() { return tlIn_ahrefTag; }

QString findTags(const QString& text, TFindTagsFunction callback, void* userValue)
{
    bool outside = false;
    return ScanTags(text, outside, [callback, userValue](QStringView tag, QString& replacement) {
        switch (callback ? callback(userValue, tag, replacement) : 0) {
        case 0:
            return TAG_REMOVE;
        case 1:
            return TAG_LEAVE_AS_IS;
        case 2:
            return TAG_REPLACE;
        default:
            // Writes nothing and leaves the depth alone.
            return TagCallbackAction(-1);
        }
    });
}

void stripAllTags5(QString& s)
{
    if (!s.contains(u'<') && !s.contains(u'>'))
        return;
    QString out;
    out.reserve(s.size());
    bool inTag = false;
    for (const QChar ch : std::as_const(s)) {
        if (ch == u'<')
            inTag = true;
        else if (ch == u'>')
            inTag = false;
        else if (!inTag)
            out.append(ch);
    }
    s = std::move(out);
}

void stripAllTags5W(QString& s) { stripAllTags5(s); }

void stripAllTags6(QString& s, QList<int>* positions)
{
    constexpr qsizetype kMaxName = 255;
    const QStringView in(s);
    if (!in.contains(u'<'))
        return;  // nothing to strip and no blank due anywhere

    QString out;
    out.reserve(in.size());
    int depth = 0;
    bool blankDue = false;
    bool inTag = false;
    qsizetype nameStart = 0, nameLen = 0;
    bool nameDone = false;

    for (qsizetype i = 0; i < in.size(); ++i) {
        const QChar ch = in[i];
        if (ch == u'<') {
            inTag = true;
            nameLen = 0;
            nameDone = false;
        } else if (inTag) {
            if (ch == u'>') {
                inTag = false;
                if (nameLen == 0)
                    continue;
                const QStringView name = in.mid(nameStart, nameLen);
                if (IsBlockBegin6(name))
                    ++depth;
                else if (IsBlockEnd6(name) && depth > 0)
                    --depth;
                if (depth == 0) {
                    if (StartsWith2(name, u'C', u'I') || StartsWith2(name, u'C', u'L') || StartsWith2(name, u'C', u'M'))
                        blankDue = true;
                } else if (StartsWith2(name, u'T', u'S')) {
                    blankDue = true;
                }
            } else if (!nameDone) {
                if (ch == u' ') {
                    nameDone = nameLen > 0;  // leading blanks are skipped
                } else if (nameLen == 0) {
                    nameStart = i;
                    nameLen = 1;
                } else if (nameLen < kMaxName) {
                    ++nameLen;
                } else {
                    nameDone = true;
                }
            }
        } else if (depth == 0) {
            // A due blank goes in unless a blank is already on either side.
            if (blankDue) {
                blankDue = false;
                if (ch != u' ' && (out.isEmpty() || out.back() != u' ')) {
                    out.append(u' ');
                    if (positions)
                        positions->append(int(out.size()));
                }
            }
            out.append(ch);
        }
    }
    s = std::move(out);
}

QString stripZEROWidthSpace(const QString& s)
{
    if (!s.contains(QChar(0x200B)))
        return s;
    QString r = s;
    r.remove(QChar(0x200B));
    return r;
}

void stripEndingBRs(QString& s)
{
    qsizetype end = s.size();
    for (;;) {
        while (end > 0 && s[end - 1] == u' ')
            --end;
        if (end < 4 || QStringView(s).mid(end - 4, 4) != u"<br>")
            return;
        for (qsizetype i = end - 4; i < end; ++i)
            s[i] = u' ';
        end -= 4;
    }
}

QString extractFirstWord(QStringView tag) { return FirstWord(tag).toString(); }

bool isHtml(QStringView s)
{
    static constexpr std::array<QStringView, 17> kNames = {
        u"html", u"meta", u"body", u"head",  u"title", u"table", u"br",   u"p",     u"div",
        u"span", u"class", u"b",   u"i",     u"u",     u"font",  u"center", u"a"};
    qsizetype tagStart = -1;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar ch = s[i];
        if (ch == u'<') {
            tagStart = i + 1;
        } else if (ch == u'>' && tagStart >= 0) {
            const QStringView word = FirstWord(s.mid(tagStart, i - tagStart));
            tagStart = -1;
            if (word.size() > 6)
                continue;
            for (const QStringView name : kNames) {
                if (word.compare(name, Qt::CaseInsensitive) == 0)
                    return true;
            }
        }
    }
    return false;
}

QString stripAllTagsExceptStrongs(const QString& s) { return KeepOnlyScan(s, kKeepStrongs, false); }

QString stripAllTagsExceptMorphs(const QString& s) { return KeepOnlyScan(s, kKeepMorphs, false); }

QString stripAllTagsExceptStrongMorphs(const QString& s, bool CtoSpace)
{
    return KeepOnlyScan(s, kKeepStrongs | kKeepMorphs, CtoSpace);
}

// A block is folded at the leftmost "<" where one of the three begin forms
// stands whose end tag follows with no line break before it; the search goes
// on after the block's end tag. Folding changes only characters of the block
// itself, so it is done in place.
void MuteNonVerseParts(QString& s, QStringList& parts)
{
    parts.clear();
    const qsizetype n = s.size();
    if (n < 8 || !s.contains(u'<'))
        return;
    const QString src = s;  // what the scanner reads; s is written
    const QStringView v(src);

    auto nextGt = MakeFinder(v, [](QStringView t, qsizetype i) { return t[i] == u'>'; });
    auto isBreak = [](QStringView t, qsizetype i) { return IsLineBreak(t[i].unicode()); };
    // One line-break finder per kind: each kind asks with non-decreasing
    // starts, the three together do not.
    std::array<TNextFinder<decltype(isBreak)>, 3> nextBreak = {MakeFinder(v, isBreak), MakeFinder(v, isBreak),
                                                                MakeFinder(v, isBreak)};
    auto endOf = [](TBlockKind k) {
        return [k](QStringView t, qsizetype i) { return EndTagAt(t, i, k) > 0; };
    };
    auto nextTitleEnd = MakeFinder(v, endOf(bkTitle));
    auto nextFootnoteEnd = MakeFinder(v, endOf(bkFootnote));
    auto nextNoteEnd = MakeFinder(v, endOf(bkNote));

    qsizetype p = v.indexOf(u'<');
    while (p >= 0 && p < n) {
        const TBlockKind kind = BeginKindAt(v, p);
        qsizetype contentStart = -1;  // after the begin tag's ">"
        if (kind == bkTitle) {
            if (At(v, p + 3) == u'>')
                contentStart = p + 4;
            else if (IsDigit1to6(At(v, p + 3)) && At(v, p + 4) == u'>')
                contentStart = p + 5;
        } else if (kind != bkNone) {
            const qsizetype gt = nextGt(p + 3);
            if (gt < n)
                contentStart = gt + 1;
        }
        if (contentStart >= 0) {
            const qsizetype end = kind == bkTitle      ? nextTitleEnd(contentStart)
                                  : kind == bkFootnote ? nextFootnoteEnd(contentStart)
                                                       : nextNoteEnd(contentStart);
            if (end < n && end <= nextBreak[kind](contentStart)) {
                const qsizetype endLen = EndTagAt(v, end, kind);
                assert(endLen > 0);
                parts.append(v.mid(contentStart, end - contentStart).toString());
                QChar* d = s.data();
                d[contentStart - 1] = u'~';
                std::fill(d + contentStart, d + end, QChar(u'.'));
                d[end] = u'~';
                p = end + endLen;
                p = v.indexOf(u'<', p);
                continue;
            }
        }
        p = v.indexOf(u'<', p + 1);
    }
}

// A placeholder is "<" begin "~" dots "~" end ">" with no ">" inside, so it
// ends at the first ">" after its "<". Its end tag and the "~" before the
// dots are found from that ">" backwards; the begin part is what lies
// between. The answer for one ">" is remembered: several "<" may share it.
void UnMuteNonVerseParts(QString& s, const QStringList& parts)
{
    const QStringView v(s);
    const qsizetype n = v.size();
    qsizetype p = v.indexOf(u'<');
    if (p < 0 || !v.contains(u'~'))
        return;

    auto nextGt = MakeFinder(v, [](QStringView t, qsizetype i) { return t[i] == u'>'; });
    qsizetype knownGt = -1, dotsTilde = -1, endTilde = -1;  // -1: no placeholder ends at knownGt
    auto analyse = [&](qsizetype gt) {
        if (gt == knownGt)
            return;
        knownGt = gt;
        dotsTilde = endTilde = -1;
        qsizetype f = -1;
        const char16_t c1 = At(v, gt - 1), c2 = At(v, gt - 2), c3 = At(v, gt - 3);
        if (c3 == u'~' && ((c2 == u'R' && c1 == u'f') || (c2 == u'N' && c1 == u'b') || (c2 == u'T' && c1 == u's')))
            f = gt - 3;
        else if (At(v, gt - 4) == u'~' && c3 == u'T' && c2 == u's' && IsDigit1to6(c1))
            f = gt - 4;
        if (f < 0)
            return;
        qsizetype j = f - 1;
        while (j >= 0 && v[j] == u'.')
            --j;
        if (j >= 0 && v[j] == u'~') {
            dotsTilde = j;
            endTilde = f;
        }
    };

    QString out;
    qsizetype copied = 0;
    qsizetype next = 0;  // index into parts
    while (p >= 0 && p < n) {
        const TBlockKind kind = BeginKindAt(v, p);
        if (kind != bkNone) {
            const qsizetype gt = nextGt(p + 3);
            if (gt < n) {
                analyse(gt);
                bool ok = dotsTilde > p;
                if (ok && kind == bkTitle)
                    ok = dotsTilde == p + 3 || (dotsTilde == p + 4 && IsDigit1to6(v[p + 3].unicode()));
                if (ok) {
                    if (next < parts.size()) {
                        if (out.isEmpty())
                            out.reserve(n + 64);
                        out.append(v.mid(copied, p - copied));
                        out.append(u'<');
                        out.append(v.mid(p + 1, dotsTilde - p - 1));
                        out.append(u'>');
                        out.append(parts[next]);
                        out.append(u'<');
                        out.append(v.mid(endTilde + 1, gt - endTilde - 1));
                        out.append(u'>');
                        copied = gt + 1;
                    }
                    ++next;
                    p = v.indexOf(u'<', gt + 1);
                    continue;
                }
            }
        }
        p = v.indexOf(u'<', p + 1);
    }
    if (copied == 0)
        return;
    out.append(v.mid(copied));
    s = std::move(out);
}

}  // namespace Filters

// ---------------------------------------------------------------------------
// Word delimiters.
//
// The ranges are the classes P*, S*, Zs, Zl and Zp of Unicode 4.0.0 in the
// Basic Multilingual Plane (without U+FFFC), with the controls U+0000..U+001F.
// That edition, not the one the system's libraries carry: what counts as a
// word character in the readers must not move with library updates. Telling
// entries of that edition: U+200B (a space there, a format character from
// 4.0.1 on), U+2132 (a symbol until 5.0), U+180E (a space from 4.0 to 6.2),
// while U+00AD, U+02B9..U+02BA and U+02C6..U+02CF had already left the
// symbols and dashes.

namespace {

struct TCodeRange {
    char16_t first;
    char16_t last;
};

constexpr TCodeRange kDelimiterRanges[] = {
    {0x0000, 0x002F}, {0x003A, 0x0040}, {0x005B, 0x0060}, {0x007B, 0x007E}, {0x00A0, 0x00A9},
    {0x00AB, 0x00AC}, {0x00AE, 0x00B1}, {0x00B4, 0x00B4}, {0x00B6, 0x00B8}, {0x00BB, 0x00BB},
    {0x00BF, 0x00BF}, {0x00D7, 0x00D7}, {0x00F7, 0x00F7}, {0x02C2, 0x02C5}, {0x02D2, 0x02DF},
    {0x02E5, 0x02ED}, {0x02EF, 0x02FF}, {0x0374, 0x0375}, {0x037E, 0x037E}, {0x0384, 0x0385},
    {0x0387, 0x0387}, {0x03F6, 0x03F6}, {0x0482, 0x0482}, {0x055A, 0x055F}, {0x0589, 0x058A},
    {0x05BE, 0x05BE}, {0x05C0, 0x05C0}, {0x05C3, 0x05C3}, {0x05F3, 0x05F4}, {0x060C, 0x060F},
    {0x061B, 0x061B}, {0x061F, 0x061F}, {0x066A, 0x066D}, {0x06D4, 0x06D4}, {0x06E9, 0x06E9},
    {0x06FD, 0x06FE}, {0x0700, 0x070D}, {0x0964, 0x0965}, {0x0970, 0x0970}, {0x09F2, 0x09F3},
    {0x09FA, 0x09FA}, {0x0AF1, 0x0AF1}, {0x0B70, 0x0B70}, {0x0BF3, 0x0BFA}, {0x0DF4, 0x0DF4},
    {0x0E3F, 0x0E3F}, {0x0E4F, 0x0E4F}, {0x0E5A, 0x0E5B}, {0x0F01, 0x0F17}, {0x0F1A, 0x0F1F},
    {0x0F34, 0x0F34}, {0x0F36, 0x0F36}, {0x0F38, 0x0F38}, {0x0F3A, 0x0F3D}, {0x0F85, 0x0F85},
    {0x0FBE, 0x0FC5}, {0x0FC7, 0x0FCC}, {0x0FCF, 0x0FCF}, {0x104A, 0x104F}, {0x10FB, 0x10FB},
    {0x1361, 0x1368}, {0x166D, 0x166E}, {0x1680, 0x1680}, {0x169B, 0x169C}, {0x16EB, 0x16ED},
    {0x1735, 0x1736}, {0x17D4, 0x17D6}, {0x17D8, 0x17DB}, {0x1800, 0x180A}, {0x180E, 0x180E},
    {0x1940, 0x1940}, {0x1944, 0x1945}, {0x19E0, 0x19FF}, {0x1FBD, 0x1FBD}, {0x1FBF, 0x1FC1},
    {0x1FCD, 0x1FCF}, {0x1FDD, 0x1FDF}, {0x1FED, 0x1FEF}, {0x1FFD, 0x1FFE}, {0x2000, 0x200B},
    {0x2010, 0x2029}, {0x202F, 0x2054}, {0x2057, 0x2057}, {0x205F, 0x205F}, {0x207A, 0x207E},
    {0x208A, 0x208E}, {0x20A0, 0x20B1}, {0x2100, 0x2101}, {0x2103, 0x2106}, {0x2108, 0x2109},
    {0x2114, 0x2114}, {0x2116, 0x2118}, {0x211E, 0x2123}, {0x2125, 0x2125}, {0x2127, 0x2127},
    {0x2129, 0x2129}, {0x212E, 0x212E}, {0x2132, 0x2132}, {0x213A, 0x213B}, {0x2140, 0x2144},
    {0x214A, 0x214B}, {0x2190, 0x23D0}, {0x2400, 0x2426}, {0x2440, 0x244A}, {0x249C, 0x24E9},
    {0x2500, 0x2617}, {0x2619, 0x267D}, {0x2680, 0x2691}, {0x26A0, 0x26A1}, {0x2701, 0x2704},
    {0x2706, 0x2709}, {0x270C, 0x2727}, {0x2729, 0x274B}, {0x274D, 0x274D}, {0x274F, 0x2752},
    {0x2756, 0x2756}, {0x2758, 0x275E}, {0x2761, 0x2775}, {0x2794, 0x2794}, {0x2798, 0x27AF},
    {0x27B1, 0x27BE}, {0x27D0, 0x27EB}, {0x27F0, 0x2B0D}, {0x2E80, 0x2E99}, {0x2E9B, 0x2EF3},
    {0x2F00, 0x2FD5}, {0x2FF0, 0x2FFB}, {0x3000, 0x3004}, {0x3008, 0x3020}, {0x3030, 0x3030},
    {0x3036, 0x3037}, {0x303D, 0x303F}, {0x309B, 0x309C}, {0x30A0, 0x30A0}, {0x30FB, 0x30FB},
    {0x3190, 0x3191}, {0x3196, 0x319F}, {0x3200, 0x321E}, {0x322A, 0x3243}, {0x3250, 0x3250},
    {0x3260, 0x327D}, {0x327F, 0x327F}, {0x328A, 0x32B0}, {0x32C0, 0x32FE}, {0x3300, 0x33FF},
    {0x4DC0, 0x4DFF}, {0xA490, 0xA4C6}, {0xFB29, 0xFB29}, {0xFD3E, 0xFD3F}, {0xFDFC, 0xFDFD},
    {0xFE30, 0xFE52}, {0xFE54, 0xFE66}, {0xFE68, 0xFE6B}, {0xFF01, 0xFF0F}, {0xFF1A, 0xFF20},
    {0xFF3B, 0xFF40}, {0xFF5B, 0xFF65}, {0xFFE0, 0xFFE6}, {0xFFE8, 0xFFEE}, {0xFFFD, 0xFFFD},
};

}  // namespace

const QString& GetDelimiters()
{
    static const QString delimiters = [] {
        QString s;
        s.reserve(3639);
        for (const TCodeRange& r : kDelimiterRanges) {
            for (char32_t c = r.first; c <= r.last; ++c)
                s.append(QChar(char16_t(c)));
        }
        Q_ASSERT(s.size() == 3639);
        return s;
    }();
    return delimiters;
}
