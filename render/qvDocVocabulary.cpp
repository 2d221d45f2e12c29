/*
 * Builds the texts that label parts of a rendered document and reads them back into numbers,
 * locations and small structs. A builder joins fixed literals with its fields through Cat. The
 * matching parser strips the prefix with After, finds the separators from left to right, and hands
 * the slices between them to ReadCount, ReadSigned, ReadLocation or ReadRange; one bad slice
 * rejects the whole text. Both sides use the same constants, so a changed literal moves builder
 * and parser together, except where an offset is a hand-counted literal length. Slices are views
 * into the caller's text, and strings in a parsed result are copied out with toString.
 */
#include "qvDocVocabulary.h"

#include <QByteArray>
#include <QUrl>

#include <cassert>
#include <initializer_list>
#include <limits>

namespace DocVocab {

namespace {

constexpr QStringView kVerseCp = u"_QV_VLIDX:";
constexpr QStringView kModuleCp = u"_QV_MODID:";
constexpr QStringView kClipRange = u"_QV_CMBCVR:";
// A leading "|" makes the part separator belong to the literal: builders add no bar of their own,
// and a search for the literal matches only at the start of a part.
constexpr QStringView kClipRangeIdx = u"|_QV_CMBCVRIDX:";
constexpr QStringView kClipRefIdx = u"|_QV_CMBREFIDX:";
constexpr QStringView kVerse = u"|verse:";
constexpr QStringView kModid = u"|modid:";
constexpr QStringView kVlEntry = u"VLIDX:";
constexpr QStringView kVlLine = u"vl:";
constexpr QStringView kViewCh = u"cmd:viewCh:";
constexpr QStringView kScrollToTop = u"cmd:scrollToTop";
constexpr QStringView kRpDone = u"cmd:rpDone";
constexpr QStringView kRpClose = u"cmd:rpClose";
constexpr QStringView kXref = u"_XREF_";
constexpr QStringView kXrefTarget = u"|qv://bible.*?id=";
constexpr QStringView kCmtLink = u"qv://cmt.";
constexpr QStringView kBibleLink = u"qv://bible.";
constexpr QStringView kTextLink = u"qv://*.*?txt=";
constexpr QStringView kInterlinear = u"subInterlinear|row:";
constexpr QStringView kInterlinearGrp = u"|grp:";
constexpr QStringView kDynaText = u"_dyna_style_";
constexpr QStringView kDynaPara = u"dyna_para_style_";
constexpr QStringView kBibleText = u"Bible Text_";
// Exclusive bound, so the largest salt is 99999999.
constexpr int kSaltLimit = 100000000;

// The list holds views, not copies. Temporary strings such as QString::number(n) may be passed
// directly because they live until the end of the calling expression; a list kept for later use
// would dangle.
QString Cat(std::initializer_list<QStringView> parts)
{
    QString s;
    for (QStringView p : parts)
        s += p;
    return s;
}

// Plain ASCII decimal digits that fit an int; no sign, no blanks. Leading
// zeros would give a second spelling of the same number, so they are refused
// (the builders never write them).
std::optional<int> ReadCount(QStringView s)
{
    // Ten digits are enough for 2147483647 and keep the sum below far inside qint64. "0" passes,
    // "07" does not.
    if (s.isEmpty() || s.size() > 10 || (s.size() > 1 && s[0] == u'0'))
        return std::nullopt;
    qint64 v = 0;
    for (const QChar c : s) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        v = v * 10 + (c.unicode() - u'0');
    }
    // Needed because ten digits can exceed an int: 2147483647 is accepted, 2147483648 is not.
    if (v > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(v);
}

// An optional "-" and a count; fits a signed 32-bit value.
std::optional<qint32> ReadSigned(QStringView s)
{
    const bool negative = s.startsWith(u'-');
    if (negative)
        s = s.mid(1);
    // Checked after the sign is removed, so a lone "-" is refused as empty, and in "--5" the
    // second sign fails the digit test.
    if (s.isEmpty() || s.size() > 10 || (s.size() > 1 && s[0] == u'0'))
        return std::nullopt;
    qint64 v = 0;
    for (const QChar c : s) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        v = v * 10 + (c.unicode() - u'0');
    }
    // The sign is applied before the range test so that -2147483648 is accepted although
    // 2147483648 alone is too large. "-0" is refused because QString::number writes zero as "0".
    if (negative)
        v = -v;
    if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max() || (negative && v == 0))
        return std::nullopt;
    return qint32(v);
}

// "b.c.v", each 0..255.
std::optional<TBCV> ReadLocation(QStringView s)
{
    uint8_t parts[3] = {};
    int n = 0;
    // tokenize keeps empty pieces, so "1..3" yields an empty middle piece that ReadCount refuses.
    for (QStringView piece : s.tokenize(u'.')) {
        if (n == 3)
            return std::nullopt;
        const auto v = ReadCount(piece);
        if (!v || *v > 255)
            return std::nullopt;
        parts[n++] = uint8_t(*v);
    }
    if (n != 3)
        return std::nullopt;
    TBCV bcv;
    bcv.setBi(parts[0]);
    bcv.setCi(parts[1]);
    bcv.setVi(parts[2]);
    return bcv;
}

// "b.c.v" or "b.c.v-b.c.v" as _BCVR2Str writes them: one location has the
// end 0, and a range never repeats its start as its end.
std::optional<TBCVR> ReadRange(QStringView s)
{
    // Locations hold no "-", so the first one is the separator. A further "-" ends up in the
    // second half and makes ReadLocation fail.
    const qsizetype dash = s.indexOf(u'-');
    if (dash < 0) {
        const auto f = ReadLocation(s);
        if (!f)
            return std::nullopt;
        return TBCVR{*f, BCV0};
    }
    const auto f = ReadLocation(s.left(dash));
    const auto t = ReadLocation(s.mid(dash + 1));
    if (!f || !t || *f == *t)
        return std::nullopt;
    return TBCVR{*f, *t};
}

// A location as the builders write it: spans are not part of the form.
QString LocationText(TBCV bcv)
{
    return QStringLiteral("%1.%2.%3").arg(bcv.bi()).arg(bcv.ci()).arg(bcv.vi());
}

// A zero end and an end equal to the start both mean one location and give the same text, so
// {1.2.3, 1.2.3} is written "1.2.3" and comes back from ReadRange with BCV0 as its end.
QString RangeText(const TBCVR& range)
{
    if (range.tBCV.isZero() || range.tBCV == range.fBCV)
        return LocationText(range.fBCV);
    return LocationText(range.fBCV) + u'-' + LocationText(range.tBCV);
}

// The rest of s after prefix, or nothing when s does not begin with it.
std::optional<QStringView> After(QStringView s, QStringView prefix)
{
    // The result is a view into s. When s is just the prefix the optional holds an empty view,
    // which differs from no match, so callers that need content must test for it.
    if (!s.startsWith(prefix))
        return std::nullopt;
    return s.mid(prefix.size());
}

bool HasAny(QStringView s, QStringView chars)
{
    for (const QChar c : chars)
        if (s.contains(c))
            return true;
    return false;
}

// A negative n breaks the precondition: its "-" would give a name that ReadCount refuses to read
// back.
QString NumberedName(QStringView prefix, int n)
{
    assert(n >= 0);
    return prefix.toString() + QString::number(n);
}

std::optional<int> ParseNumberedName(QStringView name, QStringView prefix)
{
    const auto rest = After(name, prefix);
    return rest ? ReadCount(*rest) : std::nullopt;
}

}  // namespace

// ---- Checkpoints ----

bool IsHeaderSectionName(QStringView name) { return name == HEADER_SECTION; }
bool IsFooterSectionName(QStringView name) { return name == FOOTER_SECTION; }

QString VerseCheckpointTag(int n)
{
    assert(n >= 0);
    return kVerseCp.toString() + QString::number(n);
}

QString VerseEndCheckpointTag() { return VERSE_END_CHECKPOINT_TAG.toString(); }

std::optional<int> ParseVerseCheckpointTag(QStringView tag)
{
    // Has to be tested first. The end tag also starts with the verse prefix, but ReadCount takes
    // no sign and would refuse its "-1".
    if (tag == VERSE_END_CHECKPOINT_TAG)
        return -1;
    const auto rest = After(tag, kVerseCp);
    return rest ? ReadCount(*rest) : std::nullopt;
}

QString ModuleCheckpointTag(const QString& moduleId)
{
    assert(!moduleId.isEmpty());
    return kModuleCp.toString() + moduleId;
}

std::optional<QString> ParseModuleCheckpointTag(QStringView tag)
{
    // The whole remainder is the id, whatever characters it holds; only an empty one is refused,
    // matching the builder's precondition.
    const auto rest = After(tag, kModuleCp);
    if (!rest || rest->isEmpty())
        return std::nullopt;
    return rest->toString();
}

// Range 1.2.3 to 1.2.5 with range index 0 and reference index 4 gives
// "_QV_CMBCVR:1.2.3-1.2.5|_QV_CMBCVRIDX:0|_QV_CMBREFIDX:4".
QString ClipRefCheckpointTag(const TClipRefCheckpoint& cp)
{
    assert(cp.rangeIndex >= 0 && cp.refIndex >= 0);
    return Cat({kClipRange, RangeText(cp.range), kClipRangeIdx, QString::number(cp.rangeIndex), kClipRefIdx,
                QString::number(cp.refIndex)});
}

std::optional<TClipRefCheckpoint> ParseClipRefCheckpointTag(QStringView tag)
{
    const auto rest = After(tag, kClipRange);
    if (!rest)
        return std::nullopt;
    // The offsets a and b count from the start of rest, not of tag. The second search begins
    // behind the first separator, so the slice between them never has a negative length.
    const qsizetype a = rest->indexOf(kClipRangeIdx);
    if (a < 0)
        return std::nullopt;
    const qsizetype b = rest->indexOf(kClipRefIdx, a + kClipRangeIdx.size());
    if (b < 0)
        return std::nullopt;
    const auto range = ReadRange(rest->left(a));
    const auto rangeIndex = ReadCount(rest->mid(a + kClipRangeIdx.size(), b - a - kClipRangeIdx.size()));
    const auto refIndex = ReadCount(rest->mid(b + kClipRefIdx.size()));
    if (!range || !rangeIndex || !refIndex)
        return std::nullopt;
    return TClipRefCheckpoint{*range, *rangeIndex, *refIndex};
}

// ---- Item tags ----

QString VerseItemTag(const QString& previousTag, const QString& extraTag, TBCV verse, const QString& bibleTitle)
{
    return previousTag + VerseItemTagSuffix(extraTag, verse, bibleTitle);
}

QString VerseItemTagSuffix(const QString& extraTag, TBCV verse, const QString& bibleTitle)
{
    // Each part brings its own leading "|", even when the previous tag is empty: extra tag
    // "VLIDX:4", verse 1.2.3 and title "X" give "|VLIDX:4|verse:1.2.3|modid:X".
    // ParseVerseListEntryTag finds the 4 in that text.
    QString s;
    if (!extraTag.isEmpty())
        s += u'|' + extraTag;
    return Cat({s, kVerse, LocationText(verse), kModid, bibleTitle});
}

std::optional<TVerseItemTag> ParseVerseItemTag(QStringView tag)
{
    const qsizetype v = tag.lastIndexOf(kVerse);
    if (v < 0)
        return std::nullopt;
    // Searched only behind the last verse part, so a "|modid:" inside the previous tag is not
    // taken for this one.
    const qsizetype m = tag.indexOf(kModid, v + kVerse.size());
    if (m < 0)
        return std::nullopt;
    const auto verse = ReadLocation(tag.mid(v + kVerse.size(), m - v - kVerse.size()));
    if (!verse)
        return std::nullopt;
    return TVerseItemTag{tag.left(v).toString(), *verse, tag.mid(m + kModid.size()).toString()};
}

QString VerseListEntryTag(int entry) { return NumberedName(kVlEntry, entry); }

std::optional<int> ParseVerseListEntryTag(QStringView tag)
{
    // A part must be the entry form from its first to its last character. "_QV_VLIDX:3" does not
    // count because it starts differently, and a malformed part such as "VLIDX:x" is passed over
    // in favour of a later good one.
    for (QStringView part : tag.tokenize(u'|'))
        if (const auto n = ParseNumberedName(part, kVlEntry))
            return n;
    return std::nullopt;
}

QString VerseListEntryRefTag(int entry) { return Cat({VerseListEntryTag(entry), u"|", VLVREF}); }

std::optional<int> ParseVerseListEntryRefTag(QStringView tag)
{
    // Stricter than ParseVerseListEntryTag: the entry must be the first part and the marker all
    // that follows, so a tag with a third part is refused.
    const qsizetype bar = tag.indexOf(u'|');
    if (bar < 0 || tag.mid(bar + 1) != VLVREF)
        return std::nullopt;
    return ParseNumberedName(tag.left(bar), kVlEntry);
}

QString VerseListLineTag(int listId) { return NumberedName(kVlLine, listId); }

std::optional<int> ParseVerseListLineTag(QStringView tag) { return ParseNumberedName(tag, kVlLine); }

QString ViewChapterCommandTag(int chapterIndex)
{
    // A bad index gives an empty tag instead of an assertion, and CommandTag passes that empty
    // text on.
    if (chapterIndex < 1 || chapterIndex > CHAPTER_COUNT)
        return {};
    return kViewCh.toString() + QString::number(chapterIndex);
}

QString ScrollToTopCommandTag() { return kScrollToTop.toString(); }
QString ReadingDoneCommandTag() { return kRpDone.toString(); }
QString ReadingCloseCommandTag() { return kRpClose.toString(); }

QString CommandTag(const TDocCommand& command)
{
    switch (command.kind) {
    case TDocCommandKind::None: return {};
    case TDocCommandKind::ViewChapter: return ViewChapterCommandTag(command.chapterIndex);
    case TDocCommandKind::ScrollToTop: return ScrollToTopCommandTag();
    case TDocCommandKind::ReadingDone: return ReadingDoneCommandTag();
    case TDocCommandKind::ReadingClose: return ReadingCloseCommandTag();
    }
    // Reached only by a value outside the enumerators. Without a default label, compilers can warn
    // when a new kind has no case.
    return {};
}

TDocCommand ParseCommandTag(QStringView tag)
{
    if (tag == kScrollToTop)
        return {TDocCommandKind::ScrollToTop, 0};
    if (tag == kRpDone)
        return {TDocCommandKind::ReadingDone, 0};
    if (tag == kRpClose)
        return {TDocCommandKind::ReadingClose, 0};
    // ReadCount alone would let through 0 and numbers above CHAPTER_COUNT. "cmd:viewCh:0"
    // therefore falls to the end and gives kind None.
    if (const auto ch = ParseNumberedName(tag, kViewCh); ch && *ch >= 1 && *ch <= CHAPTER_COUNT)
        return {TDocCommandKind::ViewChapter, *ch};
    return {};
}

QString XrefItemTag(const TXrefItemTag& x)
{
    // The cast writes a packed value with its top bit set as a negative number: 0xFFFFFFFF becomes
    // "-1". ParseXrefItemTag undoes this with ReadSigned and a cast back to uint32_t.
    return Cat({kXref, QString::number(qint32(x.from.val)), u":", QString::number(qint32(x.to.val)), kXrefTarget,
                RangeText(x.target), kVerse, LocationText(x.verse), kModid, x.bibleTitle});
}

std::optional<TXrefItemTag> ParseXrefItemTag(QStringView tag)
{
    const auto rest = After(tag, kXref);
    if (!rest)
        return std::nullopt;
    const qsizetype colon = rest->indexOf(u':');
    const qsizetype target = rest->indexOf(kXrefTarget);
    if (colon < 0 || target < colon)
        return std::nullopt;
    const qsizetype verse = rest->indexOf(kVerse, target + kXrefTarget.size());
    if (verse < 0)
        return std::nullopt;
    const qsizetype modid = rest->indexOf(kModid, verse + kVerse.size());
    if (modid < 0)
        return std::nullopt;
    const auto from = ReadSigned(rest->left(colon));
    const auto to = ReadSigned(rest->mid(colon + 1, target - colon - 1));
    const auto range =
        ReadRange(rest->mid(target + kXrefTarget.size(), verse - target - kXrefTarget.size()));
    const auto at = ReadLocation(rest->mid(verse + kVerse.size(), modid - verse - kVerse.size()));
    if (!from || !to || !range || !at)
        return std::nullopt;
    return TXrefItemTag{TBCV(uint32_t(*from)), TBCV(uint32_t(*to)), *range, *at,
                        rest->mid(modid + kModid.size()).toString()};
}

QString CommentaryLinkTag(const TCommentaryLinkTag& link)
{
    // The refused characters are those the parser splits on; "-" is barred from the anchor because
    // it closes the anchor.
    if (link.moduleId.isEmpty() || HasAny(link.moduleId, u"?#&|") || HasAny(link.anchor, u"?#&|-") ||
        link.topicId < 0 || link.linkStyle < 0 || link.linkStyle > 2)
        return {};
    return Cat({kCmtLink, link.moduleId, u"?tid=", QString::number(link.topicId), u"&popup=",
                QString::number(link.linkStyle), link.anchor.isEmpty() ? QString() : u'#' + link.anchor + u'-',
                u"|", CMTLINK});
}

std::optional<TCommentaryLinkTag> ParseCommentaryLinkTag(QStringView tag)
{
    auto rest = After(tag, kCmtLink);
    if (!rest || !rest->endsWith(Cat({u"|", CMTLINK})))
        return std::nullopt;
    // The extra 1 removes the "|" in front of the marker.
    QStringView s = rest->chopped(CMTLINK.size() + 1);
    TCommentaryLinkTag link;
    // The anchor is cut off first so that the text after "&popup=" is the style number alone.
    const qsizetype hash = s.indexOf(u'#');
    if (hash >= 0) {
        const QStringView anchor = s.mid(hash + 1);
        // At least one character and the closing "-" are required; "#-" is refused because an
        // empty anchor is written as no anchor at all.
        if (anchor.size() < 2 || !anchor.endsWith(u'-') || HasAny(anchor.chopped(1), u"?#&|-"))
            return std::nullopt;
        link.anchor = anchor.chopped(1).toString();
        s = s.left(hash);
    }
    const qsizetype q = s.indexOf(u"?tid=");
    const qsizetype p = s.indexOf(u"&popup=");
    // q of 0 would mean an empty module id. p < q also catches a missing "&popup=", where p is -1.
    if (q <= 0 || p < q)
        return std::nullopt;
    link.moduleId = s.left(q).toString();
    // The 5 here and the 7 below are the lengths of "?tid=" and "&popup="; they must change with
    // those literals.
    const auto topic = ReadCount(s.mid(q + 5, p - q - 5));
    const auto style = ReadCount(s.mid(p + 7));
    if (HasAny(link.moduleId, u"?#&|") || !topic || !style || *style > 2)
        return std::nullopt;
    link.topicId = *topic;
    link.linkStyle = *style;
    return link;
}

QString BibleNameLinkTag(const TBibleNameLinkTag& link)
{
    // "&" is allowed in a title, unlike in a commentary module id, because the parser looks for
    // the longer "&popup=0|modid:" and a title cannot hold its "|".
    if (link.bibleTitle.isEmpty() || HasAny(link.bibleTitle, u"?#|"))
        return {};
    return Cat({kBibleLink, link.bibleTitle, u"?id=", RangeText(link.range), u"&popup=0", kModid, link.bibleTitle});
}

std::optional<TBibleNameLinkTag> ParseBibleNameLinkTag(QStringView tag)
{
    const auto rest = After(tag, kBibleLink);
    if (!rest)
        return std::nullopt;
    const qsizetype q = rest->indexOf(u"?id=");
    const qsizetype p = rest->indexOf(Cat({u"&popup=0", kModid}));
    if (q <= 0 || p < q)
        return std::nullopt;
    const QStringView title = rest->left(q);
    // The 4 is the length of "?id=", and the 8 below is that of "&popup=0".
    const auto range = ReadRange(rest->mid(q + 4, p - q - 4));
    // The title is written twice; both must agree.
    if (!range || HasAny(title, u"?#|") || rest->mid(p + 8 + kModid.size()) != title)
        return std::nullopt;
    return TBibleNameLinkTag{title.toString(), *range};
}

QString PopupTextLinkTag(const TPopupTextLinkTag& link)
{
    if (link.bibleTitle.contains(u'|'))
        return {};
    // Percent-encoding turns "&" into "%26" and "|" into "%7C", so the text may hold either
    // without being mistaken for the end of its part. The title is not encoded, which is why a "|"
    // in it is refused above.
    return Cat({kTextLink, QString::fromLatin1(QUrl::toPercentEncoding(link.text)), u"&popup=1", kModid,
                link.bibleTitle});
}

std::optional<TPopupTextLinkTag> ParsePopupTextLinkTag(QStringView tag)
{
    const auto rest = After(tag, kTextLink);
    if (!rest)
        return std::nullopt;
    const qsizetype p = rest->indexOf(Cat({u"&popup=1", kModid}));
    if (p < 0)
        return std::nullopt;
    const QStringView encoded = rest->left(p);
    const QStringView title = rest->mid(p + 8 + kModid.size());
    // Only what the builder writes: unreserved characters and "%XX" escapes
    // of UTF-8 text.
    for (const QChar c : encoded)
        if (c.unicode() > 0x7E || !(c.isLetterOrNumber() || QStringView(u"-._~%").contains(c)))
            return std::nullopt;
    // Bytes that are not valid UTF-8 are replaced during decoding, so encoding the text again
    // gives different bytes. "%FF" is refused this way by the comparison below.
    const QByteArray bytes = QByteArray::fromPercentEncoding(encoded.toLatin1());
    const QString text = QString::fromUtf8(bytes);
    if (title.contains(u'|') || text.toUtf8() != bytes)
        return std::nullopt;
    return TPopupTextLinkTag{text, title.toString()};
}

// ---- Markers ----

QString AddMarker(const QString& tag, QStringView marker)
{
    // Does not look for the marker first, so adding it twice writes it twice.
    return tag.isEmpty() ? marker.toString() : Cat({tag, u"|", marker});
}

bool HasMarker(QStringView tag, QStringView marker)
{
    // An empty text is found at position 0 of any tag, so without this test an empty marker would
    // count as present everywhere.
    if (marker.isEmpty())
        return false;
    for (qsizetype at = tag.indexOf(marker); at >= 0; at = tag.indexOf(marker, at + 1)) {
        // "_MARKSEARCH_" also stands at the end of "_REFMARKSEARCH_".
        if (marker == MARKSEARCH && at >= 3 && tag.mid(at - 3, 3) == u"REF")
            continue;
        return true;
    }
    return false;
}

// ---- Item names ----

QString InterlinearName(const TInterlinearName& name)
{
    assert(name.row >= 0 && name.group >= 0);
    // Row 2 and group 5 give "subInterlinear|row:2|grp:5".
    return Cat({kInterlinear, QString::number(name.row), kInterlinearGrp, QString::number(name.group)});
}

std::optional<TInterlinearName> ParseInterlinearName(QStringView name)
{
    const auto rest = After(name, kInterlinear);
    if (!rest)
        return std::nullopt;
    const qsizetype g = rest->indexOf(kInterlinearGrp);
    if (g < 0)
        return std::nullopt;
    const auto row = ReadCount(rest->left(g));
    const auto group = ReadCount(rest->mid(g + kInterlinearGrp.size()));
    if (!row || !group)
        return std::nullopt;
    return TInterlinearName{*row, *group};
}

// ---- Style names ----

QString DynaTextStyleName(int n) { return NumberedName(kDynaText, n); }
std::optional<int> ParseDynaTextStyleName(QStringView name) { return ParseNumberedName(name, kDynaText); }
QString DynaParaStyleName(int n) { return NumberedName(kDynaPara, n); }
std::optional<int> ParseDynaParaStyleName(QStringView name) { return ParseNumberedName(name, kDynaPara); }
// Shares its prefix with VerseParaStyleName, and the second "_" tells the two apart. "Bible
// Text_3" is read only by ParseIndentParaStyleName, "Bible Text_3_17" only by
// ParseVerseParaStyleName, as ReadCount refuses "3_17".
QString IndentParaStyleName(int n) { return NumberedName(kBibleText, n); }
std::optional<int> ParseIndentParaStyleName(QStringView name) { return ParseNumberedName(name, kBibleText); }

QString VerseParaStyleName(const TVerseParaStyleName& name)
{
    assert(name.styleNo >= 0 && name.salt >= 0 && name.salt < kSaltLimit);
    return Cat({kBibleText, QString::number(name.styleNo), u"_", QString::number(name.salt)});
}

std::optional<TVerseParaStyleName> ParseVerseParaStyleName(QStringView name)
{
    const auto rest = After(name, kBibleText);
    if (!rest)
        return std::nullopt;
    // Splits at the first "_"; another one would fall into the salt and be refused by ReadCount.
    const qsizetype bar = rest->indexOf(u'_');
    if (bar < 0)
        return std::nullopt;
    const auto styleNo = ReadCount(rest->left(bar));
    const auto salt = ReadCount(rest->mid(bar + 1));
    // ReadCount accepts any int, so the builder's limit has to be checked again here.
    if (!styleNo || !salt || *salt >= kSaltLimit)
        return std::nullopt;
    return TVerseParaStyleName{*styleNo, *salt};
}

// The prefix has no "_", so this accepts both the indent and the verse style names as well as a
// plain "Bible Text"; it is not proof that either parser will read the name.
bool IsBibleTextStyleName(QStringView name) { return name.startsWith(BIBLE_TEXT_STYLE_PREFIX); }

}  // namespace DocVocab
