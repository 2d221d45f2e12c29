#include "qvVolumeRefs.h"

#include "qvBookNames.h"
#include "qvConst.h"
#include "qvFoldings.h"
#include "qvVolume.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {

// Typed numbers beyond any chapter or verse are held at this value, so a
// long row of digits can neither overflow nor wrap into a valid place.
constexpr int kNumberCap = 9999;

bool IsDigit(QChar c)
{
    return GlobalUtils::CharIsDigitWL(c);
}

int DigitValue(QChar c)
{
    const qsizetype d = LOCALIZED_DIGITS.indexOf(c);
    if (d >= 0 && d <= 9)
        return int(d);
    return std::max(c.digitValue(), 0);
}

// The value of a run of digits (any of IsDigit), saturated at kNumberCap.
int NumberOf(QStringView digits)
{
    int v = 0;
    for (const QChar c : digits) {
        v = v * 10 + DigitValue(c);
        if (v >= kNumberCap)
            return kNumberCap;
    }
    return v;
}

// The leading run of digits of s from position from.
QStringView LeadingDigits(QStringView s, qsizetype from)
{
    qsizetype end = from;
    while (end < s.size() && IsDigit(s[end]))
        ++end;
    return from < s.size() ? s.mid(from, end - from) : QStringView();
}

bool AllDigits(QStringView s)
{
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), IsDigit);
}

bool HasLetter(QStringView s)
{
    return std::any_of(s.begin(), s.end(), [](QChar c) { return c.isLetter(); });
}

// The book part folded as the stored patterns are.
QString FoldBookText(const QString& s)
{
    return Foldings::RemoveDiacriticsPunc(s, true, true, false, true, false, false, false);
}

// The first two numbers of s, read as "(\d+).*?(\d+)" reads them: the first
// run of digits and the next one, or, with a single run, that run without
// its last digit and the last digit.
bool FirstTwoNumbers(QStringView s, int& first, int& second)
{
    qsizetype a = 0;
    while (a < s.size() && !IsDigit(s[a]))
        ++a;
    const QStringView run1 = LeadingDigits(s, a);
    if (run1.isEmpty())
        return false;
    qsizetype b = a + run1.size();
    while (b < s.size() && !IsDigit(s[b]))
        ++b;
    const QStringView run2 = LeadingDigits(s, b);
    if (!run2.isEmpty()) {
        first = NumberOf(run1);
        second = NumberOf(run2);
        return true;
    }
    if (run1.size() < 2)
        return false;
    first = NumberOf(run1.chopped(1));
    second = NumberOf(run1.right(1));
    return true;
}

bool InVolume(const TVolume* volume, int vi)
{
    return !volume || (vi >= volume->GetFirstVerse() && vi <= volume->GetLastVerse());
}

// The verse a candidate book stands for. A one-chapter book typed with a
// single number of 2 or more means that verse of its one chapter.
int CandidateVerse(int book, int ChIdx, int VsIdx)
{
    if (book >= 1 && book <= BOOK_COUNT && gc_Books[book].nbCh == 1 && VsIdx == 0 && ChIdx >= 2)
        return GlobalUtils::getVerseIndex(book, 1, ChIdx);
    return GlobalUtils::getVerseIndex(book, ChIdx == 0 ? 1 : ChIdx, VsIdx == 0 ? 1 : VsIdx);
}

struct TCandidate {
    int vi;
    qint64 score;
};

// One pass over the patterns that start like prefix: the candidates, best
// first (ties in verse order, which here is book order). matched is set when
// any pattern scored.
std::vector<TCandidate> ScorePass(const QString& prefix, const TVolume* volume, int ChIdx, int VsIdx,
                                  const QList<int>& vs, bool& matched)
{
    matched = false;
    // Verse -> best score; of equal scores the later one is kept, which for
    // the same verse makes no difference to the result.
    std::map<int, qint64> best;
    const TBookPatternList& patterns = gc_bookSearchPatterns_Sorted;
    const QChar first = prefix[0].toCaseFolded();
    for (int i = patterns.Find(QStringView(prefix).left(1)); i < patterns.Count(); ++i) {
        const TBookPattern& p = patterns[i];
        if (p.pattern.isEmpty() || p.pattern[0].toCaseFolded() != first)
            break;
        const qint64 score = VolumeRefs::SmartMatch(prefix, p.pattern);
        if (score < 1)
            continue;
        matched = true;
        const int vi = CandidateVerse(p.book, ChIdx, VsIdx);
        if (vi < 1 || vs.contains(vi) || !InVolume(volume, vi))
            continue;
        auto [it, added] = best.try_emplace(vi, score);
        if (!added && score >= it->second)
            it->second = score;
    }
    std::vector<TCandidate> out;
    out.reserve(best.size());
    for (const auto& [vi, score] : best)
        out.push_back({vi, score});
    // Stable on the verse order of the map: equal scores stay in book order.
    std::stable_sort(out.begin(), out.end(), [](const TCandidate& a, const TCandidate& b) { return a.score > b.score; });
    return out;
}

TBCV LocationOf(int vi)
{
    return _BCV(vi);
}

}  // namespace

namespace VolumeRefs {

TTypedRef SplitTypedReference(const QString& textIn)
{
    const QString text = textIn.trimmed();
    TTypedRef r;
    qsizetype nonDigit = 0;
    while (nonDigit < text.size() && IsDigit(text[nonDigit]))
        ++nonDigit;
    qsizetype digit = nonDigit;
    while (digit < text.size() && !IsDigit(text[digit]))
        ++digit;
    r.book = text.left(digit);
    r.book.remove(QLatin1Char(' '));
    const QStringView chapter = LeadingDigits(text, digit);
    r.chapter = chapter.toString();
    if (!chapter.isEmpty())
        r.verse = LeadingDigits(text, digit + chapter.size() + 1).toString();
    return r;
}

qint64 SmartMatch(QStringView typed, QStringView pattern)
{
    if (typed.isEmpty() || pattern.isEmpty() || typed[0] != pattern[0])
        return 0;
    if (typed.size() == 1)
        return 1;
    qint64 score = 0;
    qsizetype from = 1;  // 0-based: the search starts at pattern position 2
    for (qsizetype k = 1; k < typed.size(); ++k) {
        const qsizetype at = pattern.indexOf(typed[k], from);
        if (at < 0)
            return 0;
        score += 100000 - 1000 * qint64(at + 1);
        from = at + 1;
    }
    return score;
}

void ParseVerseStringW(const QString& text, const TVolume* volume, int& VsIdx, int& ChIdx, QList<int>& vs)
{
    const TTypedRef typed = SplitTypedReference(text);
    ChIdx = typed.chapter.isEmpty() ? 0 : NumberOf(typed.chapter);
    VsIdx = typed.verse.isEmpty() ? 0 : NumberOf(typed.verse);
    QString book = typed.book;
    if (book.isEmpty())
        return;

    bool folded = false;
    for (qsizetype len = book.size(); len >= 1; --len) {
        bool matched = false;
        const std::vector<TCandidate> pass = ScorePass(book.left(len), volume, ChIdx, VsIdx, vs, matched);
        for (const TCandidate& c : pass)
            vs.append(c.vi);
        if (pass.empty() && !folded && len == book.size()) {
            // Nothing as typed: once more, folded as the patterns are.
            folded = true;
            book = FoldBookText(book);
            if (book.isEmpty())
                return;
            len = book.size() + 1;
            continue;
        }
        if (matched)
            return;
    }
}

void ParseVerseStringW_BookNames(const QString& text, const TVolume* volume, TRefPickLines& items)
{
    items.clear();
    QList<int> vs;
    int VsIdx = 0, ChIdx = 0;
    ParseVerseStringW(text, volume, VsIdx, ChIdx, vs);
    for (const int vi : vs)
        items.append({GlobalUtils::VerseTextRefFromBCV(_BCVR(LocationOf(vi)), 3), vi});
}

void ParseVerseStringRangeW_BookNames(const QString& textIn, const TVolume* volume, TBCVR& range, bool bookOnly,
                                      int& VsIdx, int& ChIdx, TRefPickLines& strings)
{
    range = BCVR0;
    strings.clear();
    VsIdx = 0;
    ChIdx = 0;
    bool first = true;
    auto add = [&](const QString& line, int book, const TBCVR& r) {
        strings.append({line, book});
        if (first)
            range = r;
        first = false;
    };
    try {
        const QString text = textIn.trimmed();
        QList<int> vs;
        ParseVerseStringW(text, volume, VsIdx, ChIdx, vs);
        const int sep = GlobalUtils::PosOfHyphen(text);
        if (!vs.isEmpty() && sep > 0 && sep < text.size()) {
            const QString right = text.mid(sep).trimmed();
            if (HasLetter(right))
                return;
            if (AllDigits(right) && NumberOf(right) < 255) {
                const int toVerse = NumberOf(right);
                for (const int vi : vs) {
                    const TBCV from = LocationOf(vi);
                    TBCV to = from;
                    to.setVi(uint8_t(toVerse));
                    // Only an end beyond the chapter is lowered; an end before
                    // the start stays invalid rather than become the chapter's
                    // end.
                    const int last = GlobalUtils::LstVsOfChp(to.bi(), to.ci());
                    if (toVerse > last)
                        to.setVi(uint8_t(last));
                    const TBCVR r = _BCVR(from, to);
                    if (_BCVRValid(r))
                        add(GlobalUtils::VerseTextRefFromBCV(r, 1), from.bi(), r);
                }
            } else if (!bookOnly) {
                int ch = 0, v = 0;
                if (FirstTwoNumbers(right, ch, v) && ch < 255 && v < 255) {
                    for (const int vi : vs) {
                        const TBCV from = LocationOf(vi);
                        const TBCVR r = _BCVR(from, _BCV(from.bi(), uint8_t(ch), uint8_t(v)));
                        if (_BCVRValid(r))
                            add(GlobalUtils::VerseTextRefFromBCV(r, 1), from.bi(), r);
                    }
                }
            }
            return;
        }
        if (!bookOnly || (ChIdx != 0 && VsIdx != 0)) {
            const uint8_t form = bookOnly ? 1 : 3;
            for (const int vi : vs) {
                const TBCVR r = _BCVR(LocationOf(vi));
                add(GlobalUtils::VerseTextRefFromBCV(r, form), r.fbi(), r);
            }
            return;
        }
        for (const int vi : vs) {
            const TBCV at = LocationOf(vi);
            QString line = gc_Books[at.bi()].aliases[1].name;
            if (ChIdx != 0)
                line += QLatin1Char(' ') + QString::number(ChIdx);
            if (!strings.isEmpty() && strings.last().text == line)
                continue;
            // The candidate's chapter, which for a one-chapter book typed
            // with one number is its only chapter.
            const TBCV place = _BCV(at.bi(), ChIdx != 0 ? at.ci() : 0, 0);
            add(line, at.bi(), _BCVR(place));
        }
    } catch (const std::exception&) {
        range = BCVR0;
        strings.clear();
    }
}

bool ParseVerseStringRangeW_BookNames_GET(const TRefPickLines& items, int itemIndex, TBCVR& range, bool bookOnly,
                                          const TVolume* volume)
{
    range = BCVR0;
    if (itemIndex < 0 || itemIndex >= items.size())
        return false;
    const TRefPickLine& line = items[itemIndex];
    if (line.object < 1 || line.object > BOOK_COUNT)
        return false;
    int VsIdx = 0, ChIdx = 0;
    TRefPickLines lines;
    TBCVR r;
    ParseVerseStringRangeW_BookNames(line.text, volume, r, bookOnly, VsIdx, ChIdx, lines);
    if (lines.isEmpty())
        return false;
    for (TBCV* end : {&r.fBCV, &r.tBCV}) {
        end->setBi(uint8_t(line.object));
        if (VsIdx == 0)
            end->setVi(0);
        if (ChIdx == 0)
            end->setCi(0);
    }
    range = r;
    return true;
}

void ParseVerseRange(const QString& text, TBCVR& range)
{
    range = BCVR0;
    const int sep = GlobalUtils::PosOfHyphen(text);
    const QString left = sep > 0 ? text.left(sep - 1) : text;
    QString right = sep > 0 ? text.mid(sep).trimmed() : QString();

    int VsIdx = 0, ChIdx = 0;
    TRefPickLines lines;
    ParseVerseStringRangeW_BookNames(left, nullptr, range, true, VsIdx, ChIdx, lines);
    // Without a start there is no range, whatever the right part reads as.
    if (right.isEmpty() || lines.isEmpty())
        return;
    const bool rightHasLetter = HasLetter(right);
    if (range.fvi() == 0 || rightHasLetter) {
        if (!rightHasLetter && range.fbi() >= 1 && range.fbi() <= BOOK_COUNT)
            right = gc_Books[range.fbi()].name + QLatin1Char(' ') + right;
        TBCVR end;
        ParseVerseStringRangeW_BookNames(right, nullptr, end, true, VsIdx, ChIdx, lines);
        range.tBCV = end.tBCV;
    } else {
        ParseVerseStringRangeW_BookNames(text, nullptr, range, false, VsIdx, ChIdx, lines);
    }
}

}  // namespace VolumeRefs
