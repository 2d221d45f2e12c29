// Readers of Scripture references.
//
// ParseVerseList5 in outline. One pattern finds the reference: an optional
// book-number prefix (1..5, i..iii, I..III, and alpha..gamma when the text
// holds Greek), a name of up to 20 letters, marks and blanks (or a few CJK
// ideographs or Hangul syllables), then either a run of digits and
// punctuation or a run of lower-case Roman (and, with Greek in the text,
// Greek alphabetic) chapter numerals with their verse numbers. The name is
// optional when a current book is known. The book comes from the name, or
// from its last words ("see John" is John), or from its first run of letters,
// or else from the current book. The numbers are cut into parts at ";" (or at
// "," when every piece has a chapter and verse), each part into a chapter and
// verse items, and each item gives one range.
//
// Positions. The offsets of a range are positions in the caller's text, but
// the numbers pass through trimming, splitting with quote removal, character
// replacements and, for one-chapter books, a chapter number rewritten as a
// verse. Every intermediate text is therefore a TPosText: the characters
// together with the position in the original text each one came from. Reading
// a group or a range of characters of such a text reads their positions too,
// so an offset is always the true position of the character it names, however
// the text was cut on the way.
//
// Patterns. Every pattern is fixed text, compiled once per process on first
// use (TLazyRegEx) and shared by all threads. The reference pattern comes in
// four variants (Greek numerals allowed or not, book name optional or not),
// the hyphen pattern in one variant per chapter-verse separator that can
// reach it.
//
// Locale. Nothing here depends on a process or thread locale: PCRE2 classes
// and Qt's case mapping are Unicode-based, so there is no locale to set and no
// failure to report for it.

#include "qvVerseParsers.h"

#include "qvBookNames.h"
#include "qvConst.h"
#include "qvExceptions.h"
#include "qvFoldings.h"
#include "qvRegExHelper.h"

#include <QStringView>

#include <algorithm>
#include <climits>
#include <exception>

namespace {

// ---------------------------------------------------------------------------
// Patterns

// The pieces of the reference pattern. The run of numbers after the name is
// either digits with their punctuation, or Roman chapter numerals followed by
// Greek ones, each numeral followed by its verse numbers.
#define QV_VL_PREFIX u"(iii|ii|i|III|II|I|1|2|3|4|5)?"
#define QV_VL_PREFIX_GREEK u"(iii|ii|i|III|II|I|1|2|3|4|5|α|β|γ|Α|Β|Γ)?"
#define QV_VL_NAME uR"re([\ '\.]{0,1}[\ ]{0,1}([\pL\pM ]{1,20}|[\x{4E00}-\x{9fc3}]{1,10}|[\x{AC00}-\x{d7a3}]{1,10}))re"
// Roman numeral up to cxcix, lower case.
#define QV_ROMAN uR"re(((c?)(x[lc]|l?x{0,3})(i[xv]|v?i{0,3})))re"
// Greek alphabetic numeral up to 199.
#define QV_GREEK uR"re((ρ?(ρ|(στ|ςτ|[α-θςσ])|([ι-π¥](στ|ςτ|[α-θςσ])?))'?))re"
#define QV_ROMAN_RUN u"((" QV_ROMAN uR"re((?![ivxlc]{1})\ {0,5}[\:\.\;]{0,1}[\d\ \,\-\;\.]*)*))re"
#define QV_GREEK_RUN(greek) u"((" greek uR"re((?=[\ ,-;:\.]|\z)\ {0,5}[\:\.\;]{0,1}[\d\ \,\-\;\.]*)*))re"
#define QV_VL_NUMBERS(greek) \
    uR"re(\.?\ {0,10}_{0,5}((\d{1}[\d\ \,\-\;\:\.\/abcf]*)|)re" QV_ROMAN_RUN QV_GREEK_RUN(greek) u")"

// Groups: 1 the prefix, 2 the name, 3 everything after the name.
constinit const TLazyRegEx reVerseList5[4] = {
    // no Greek, no current book
    {QV_VL_PREFIX QV_VL_NAME QV_VL_NUMBERS(u""), roNotEmpty},
    // no Greek, current book: the name is optional
    {QV_VL_PREFIX QV_VL_NAME u"?" QV_VL_NUMBERS(u""), roNotEmpty},
    // Greek, no current book
    {QV_VL_PREFIX_GREEK QV_VL_NAME QV_VL_NUMBERS(QV_GREEK), roNotEmpty},
    // Greek, current book
    {QV_VL_PREFIX_GREEK QV_VL_NAME u"?" QV_VL_NUMBERS(QV_GREEK), roNotEmpty},
};

// Groups: 1 the prefix, 2 the name, 3 the start of the numbers. The prefixes
// are tried longest first: with "i" first, "II Kings" would read the prefix
// "I" and the name "I" and never reach Kings.
constinit const TLazyRegEx reVerseList4(
    uR"re([\ ]*(iii|ii|i|III|II|I|1|2|3|4|5|α|β|γ|Α|Β|Γ)?[\ '\.]{0,1}[\ ]{0,5}([[:alpha:]]{1,20})\.?\ {0,5}_{0,5}((\d{1}[\d\ \,\-\;\:\.]*)|)re" QV_ROMAN_RUN QV_GREEK_RUN(
        QV_GREEK) u")",
    roIgnoreCase);

#undef QV_VL_PREFIX
#undef QV_VL_PREFIX_GREEK
#undef QV_VL_NAME
#undef QV_ROMAN
#undef QV_GREEK
#undef QV_ROMAN_RUN
#undef QV_GREEK_RUN
#undef QV_VL_NUMBERS

constinit const TLazyRegEx reChapterAndVerse(uR"re((\d+\s*:\s*\d+).*)re");
constinit const TLazyRegEx reFirstWord(uR"re(^.+? +(.*))re");
constinit const TLazyRegEx reLetterRun(uR"re([^\pL\pM]*([\pL\pM]{1,20}))re");
constinit const TLazyRegEx rePieceChapterAndVerse(uR"re(\d+\s*:\d+)re");
// Chapter numerals of a part: groups 1 the chapter, 2 the separator, 3 the verses.
constinit const TLazyRegEx reRomanChapter(uR"re(^([ivxlc]+)([\:\.]?)(.*))re");
constinit const TLazyRegEx reGreekChapter(uR"re(([α-ρσςτ¥\']+)([\:\.]?)(.*))re");
constinit const TLazyRegEx reDigitChapterOrComma(uR"re((\d+)([\,\:\.\/]?)(.*))re");
constinit const TLazyRegEx reDigitChapter(uR"re((\d+)([\:\.\/]?)(.*))re");
constinit const TLazyRegEx reBlankBetweenDigits(uR"re((?<=\d)(\ )(?=\s*\d))re");
constinit const TLazyRegEx reStartsWithDigit(uR"re(^\s*\d)re");
constinit const TLazyRegEx reNumber(uR"re((\d+))re");
// Verse ranges "16-18" and "28-9:2": groups 1 the start verse, 2 the end verse
// or chapter, 5 the end verse after an end chapter. One per separator.
constinit const TLazyRegEx reHyphenColon(uR"re(\D*(\d+)\D*\-\D*(\d+)((\s*[\:]\s*(\d+))?))re");
constinit const TLazyRegEx reHyphenComma(uR"re(\D*(\d+)\D*\-\D*(\d+)((\s*[\,]\s*(\d+))?))re");
constinit const TLazyRegEx reHyphenSlash(uR"re(\D*(\d+)\D*\-\D*(\d+)((\s*[\/]\s*(\d+))?))re");

// parseVerseList4's parts. Roman and Greek chapters are read at the start of
// the part only: a part is the rest of the reference text, and searching it
// anywhere would take the "v" of "3:16 (ESV)" as chapter 5.
constinit const TLazyRegEx reRomanChapter4(uR"re(^\s*([ivxlc]+)([\:\.]?)(.*))re");
constinit const TLazyRegEx reGreekChapter4(uR"re(^\s*([α-ρσςτ¥\']+)([\:\.]?)(.*))re");
constinit const TLazyRegEx reDigitChapter4(uR"re((\d+)([\:\.]?)(.*))re");
constinit const TLazyRegEx reFirstBlankBetweenDigits(uR"re((?<=\d)\ (?=\ *\d))re");

constinit const TLazyRegEx reStrongs(
    uR"re(((([GH]\d+[a-z]*)|([\x{1F00}-\x{1FFE}\x{0370}-\x{3E1}]+|[\x{591}-\x{5f4}]+)(@))(\*?)) *$)re", roNotEmpty);
constinit const TLazyRegEx reGreekNumeral(uR"re(^(ρ?)((ρ)|(στ|ςτ|[α-θςσ])|(([ι-π¥])(στ|ςτ|[α-θςσ])?))'?$)re");
constinit const TLazyRegEx reBibleLink(uR"re(.*?qv://bible\.\*\?(id=|)(\d+)\.(\d+)\.(\d+).*$)re");

// The hyphen pattern for a chapter-verse separator. Only ':' (also standing
// for '.', which is turned into ':' before), ',' and '/' reach it.
const TRegExx& HyphenRegex(QChar sep)
{
    switch (sep.unicode()) {
    case u',': return *reHyphenComma;
    case u'/': return *reHyphenSlash;
    default: Q_ASSERT(sep == u':'); return *reHyphenColon;
    }
}

// ---------------------------------------------------------------------------
// Numbers

// The value of the digits (any Unicode decimal digit) of a text, other
// characters skipped; saturates at INT_MAX.
int NumberOf(QStringView text)
{
    qint64 value = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        const int d = QChar::digitValue(c);
        if (d >= 0)
            value = std::min<qint64>(value * 10 + d, INT_MAX);
    }
    return int(value);
}

bool HasDigit(const QString& text)
{
    return reNumber->IsMatch(text);
}

// ---------------------------------------------------------------------------
// Positioned text

struct TPosText {
    QString text;
    QList<int> pos;  // 1-based position in the parsed text of each character

    // length characters of s from the 1-based index on.
    static TPosText Of(const QString& s, int index, int length)
    {
        TPosText r;
        if (index < 1 || length <= 0)
            return r;
        r.text = s.mid(index - 1, length);
        r.pos.reserve(r.text.size());
        for (int i = 0; i < r.text.size(); ++i)
            r.pos.append(index + i);
        return r;
    }
    static TPosText Of(const QString& s) { return Of(s, 1, int(s.size())); }

    qsizetype size() const { return text.size(); }
    bool isEmpty() const { return text.isEmpty(); }
    int First() const { return pos.isEmpty() ? 0 : pos.front(); }
    int Last() const { return pos.isEmpty() ? 0 : pos.back(); }

    TPosText Mid(qsizetype from, qsizetype n = -1) const
    {
        TPosText r;
        from = std::clamp<qsizetype>(from, 0, size());
        if (n < 0 || from + n > size())
            n = size() - from;
        r.text = text.mid(from, n);
        r.pos = pos.mid(from, n);
        return r;
    }
    // A group of a match made on text.
    TPosText Group(const TMatch& m, int group) const
    {
        const TSafeGroupInfo g = m.GetSafeGroupInfo(group);
        return g.Index < 1 ? TPosText() : Mid(g.Index - 1, g.Length);
    }
    TPosText Trimmed() const
    {
        qsizetype b = 0, e = size();
        while (b < e && text[b].isSpace())
            ++b;
        while (e > b && text[e - 1].isSpace())
            --e;
        return Mid(b, e - b);
    }
    TPosText& operator+=(const TPosText& o)
    {
        text += o.text;
        pos += o.pos;
        return *this;
    }
    void ReplaceAll(QChar from, QChar to)
    {
        for (QChar& c : text)
            if (c == from)
                c = to;
    }
    // The characters of each match of the pattern become c (matches are one
    // character long).
    void ReplaceMatches(const TRegExx& re, QChar c)
    {
        for (const TMatch& m : re.Matches(text))
            for (int i = 0; i < m.Length(); ++i)
                text[m.Index() - 1 + i] = c;
    }
};

// As GlobalUtils::SplitStringW: the text up to its first NUL, empty pieces
// inside kept, none after a final delimiter, one pair of enclosing quotes
// removed from each piece.
QList<TPosText> SplitPos(const TPosText& t, QChar delim)
{
    QList<TPosText> pieces;
    qsizetype len = t.text.indexOf(QChar(u'\0'));
    if (len < 0)
        len = t.size();
    qsizetype start = 0;
    const auto add = [&](qsizetype end) {
        TPosText piece = t.Mid(start, end - start);
        if (piece.size() >= 2 && (piece.text.front() == u'"' || piece.text.front() == u'\'')
            && piece.text.back() == piece.text.front())
            piece = piece.Mid(1, piece.size() - 2);
        pieces.append(piece);
    };
    for (qsizetype i = 0; i < len; ++i) {
        if (t.text[i] == delim) {
            add(i);
            start = i + 1;
        }
    }
    if (start < len)
        add(len);
    return pieces;
}

// ---------------------------------------------------------------------------
// Output of ParseVerseList5

class TRangeSink {
public:
    TRangeSink(TBCVRs& bcvrs, QList<int>& BOffs, QList<int>& EOffs) : FBcvrs(bcvrs), FBOffs(BOffs), FEOffs(EOffs) {}

    int Added() const { return FAdded; }

    // endVerse < 0: a single location; endChapter < 0: the end lies in the
    // start's chapter.
    void Add(int book, int chapter, int verse, int endChapter, int endVerse, int bOff, int eOff)
    {
        const auto byte = [](int n) { return uint8_t(std::clamp(n, 0, 255)); };
        TBCVR r;
        r.fBCV = _BCV(byte(book), byte(chapter), byte(verse));
        if (endVerse >= 0) {
            uint8_t ev = byte(endVerse);
            if (endChapter < 0 && ev < r.fvi())
                ev = r.fvi();
            r.tBCV = _BCV(byte(book), endChapter < 0 ? byte(chapter) : byte(endChapter), ev);
        }
        FBcvrs.append(r);
        FBOffs.append(bOff);
        FEOffs.append(eOff);
        ++FAdded;
    }

private:
    TBCVRs& FBcvrs;
    QList<int>& FBOffs;
    QList<int>& FEOffs;
    int FAdded = 0;
};

bool IsOneChapterBook(int book)
{
    return book == 31 || book == 57 || book == 63 || book == 64 || book == 65;
}

// Words that stand before bare verse numbers.
bool IsVerseWord(const QString& name)
{
    static const QStringList words = {
        QStringLiteral("v"),   QStringLiteral("verse"), QStringLiteral("vv"),      QStringLiteral("verses"),
        QStringLiteral("vs"),  QStringLiteral("vss"),   QStringLiteral("cf"),      QStringLiteral("compare"),
        QStringLiteral("ver"), QStringLiteral("vers"),  QStringLiteral("vrs"),     QStringLiteral("ff"),
        QStringLiteral("f"),
    };
    return words.contains(name.toLower());
}

int BookOfName(const QString& name)
{
    const int book = Utils::parseBookNameW(name);
    return book > BOOK_COUNT ? -1 : book;
}

}  // namespace

// ---------------------------------------------------------------------------

namespace Utils {

bool ParseVerseList5(const QString& s, TBCVRs& bcvrs, QList<int>& BOffs, QList<int>& EOffs, int CurrentBook,
                     int CurrentChapter)
{
    if (CurrentBook < 1 || CurrentBook > BOOK_COUNT)
        CurrentBook = 0;
    if (CurrentChapter < 0)
        CurrentChapter = 0;

    const bool greek = ContainsGreekLetters(s);
    const TRegExx& re = *reVerseList5[(greek ? 2 : 0) + (CurrentBook > 0 ? 1 : 0)];
    const TMatch m = re.Match(s);

    int book = -1;
    TPosText numbers;
    int nameStart = 0;  // where the first range begins when a book was named
    if (!m.Success()) {
        if (CurrentBook < 1 || !reChapterAndVerse->IsMatch(s))
            return false;
        book = CurrentBook;
        numbers = TPosText::Of(s);
    } else {
        const TPosText whole = TPosText::Of(s);
        TPosText name = whole.Group(m, 1).Trimmed();
        name += whole.Group(m, 2).Trimmed();
        book = BookOfName(name.text);
        if (book < 1) {
            // Leading words that are no part of the name: "see John".
            for (TMatch w; (w = reFirstWord->Match(name.text)).Success();) {
                const TPosText rest = name.Group(w, 1);
                book = BookOfName(rest.text);
                if (book >= 0) {
                    name = rest;
                    break;
                }
                if (rest.isEmpty())
                    break;
                name = rest;
            }
        }
        if (book < 1) {
            const TMatch run = reLetterRun->Match(name.text);
            if (run.Success()) {
                const TPosText letters = name.Group(run, 1);
                book = BookOfName(letters.text);
                if (book >= 1)
                    name = letters;
            }
            if (book < 1 && CurrentBook < 1)
                return false;
        }
        numbers = whole.Group(m, 3);
        if (book < 1) {
            book = CurrentBook;
            if (name.size() == 1 && name.text[0] >= u'1' && name.text[0] <= u'5') {
                TPosText digit = name;
                digit += numbers;
                numbers = digit;
            }
            if (!IsVerseWord(name.text) && !reChapterAndVerse->IsMatch(s))
                return false;
        } else {
            nameStart = name.isEmpty() ? m.Index() : name.First();
            CurrentBook = 0;
            CurrentChapter = 0;
        }
    }

    QList<TPosText> parts;
    if (numbers.text.contains(u';')) {
        parts = SplitPos(numbers, u';');
    } else {
        parts = SplitPos(numbers, u',');
        const bool eachHasVerse = std::all_of(parts.cbegin(), parts.cend(), [](const TPosText& p) {
            return rePieceChapterAndVerse->IsMatch(p.text);
        });
        if (!eachHasVerse)
            parts = {numbers};
    }

    TRangeSink sink(bcvrs, BOffs, EOffs);
    for (const TPosText& part : std::as_const(parts)) {
        try {
            TMatch cm;
            int chapter = 0;
            if ((cm = reRomanChapter->Match(part.text)).Success()) {
                chapter = RomanToArabic(cm.GetSafeGroupInfo(1).Value);
            } else if ((cm = reGreekChapter->Match(part.text)).Success()) {
                chapter = GreekToArabic(cm.GetSafeGroupInfo(1).Value);
            } else {
                const TRegExx& dre = CurrentBook < 1 || CurrentChapter < 1 ? *reDigitChapterOrComma : *reDigitChapter;
                if (!(cm = dre.Match(part.text)).Success())
                    continue;
                chapter = NumberOf(cm.GetSafeGroupInfo(1).Value);
            }
            const TPosText chapterText = part.Group(cm, 1);
            QString sep = cm.GetSafeGroupInfo(2).Value;
            TPosText verses = part.Group(cm, 3);

            // A number alone in the current chapter is a verse.
            const bool bareVerse = sep.isEmpty() && CurrentBook > 0 && CurrentChapter > 0;
            if (bareVerse) {
                verses = part;
                chapter = CurrentChapter;
            }
            if (book < 1) {
                book = CurrentBook;
                if (book < 1)
                    break;
            }
            if (!(chapter >= 1 && chapter <= CHAPTER_COUNT
                  && (CurrentChapter > 0 || chapter <= GlobalUtils::BkToChpCnt(book)))) {
                if (chapter < 1 || !IsOneChapterBook(book))
                    break;
                // "Jude 5": the number is the verse of the only chapter.
                TPosText number;
                number.text = QString::number(chapter);
                for (qsizetype i = 0; i < number.size(); ++i)
                    number.pos.append(number.size() == chapterText.size() ? chapterText.pos[i]
                                      : i + 1 == number.size()            ? chapterText.Last()
                                                                          : chapterText.First());
                number += TPosText{sep, QList<int>(sep.size(), chapterText.Last())};
                number += verses;
                verses = number;
                chapter = 1;
            }

            // The first range of the reference starts at the name, the first
            // of a part at its chapter, any other at its own first number.
            int partRanges = 0;
            const auto startOf = [&](int numberStart) {
                if (sink.Added() == 0 && nameStart > 0)
                    return nameStart;
                if (partRanges == 0 && !bareVerse)
                    return chapterText.First();
                return numberStart;
            };

            if (!verses.Trimmed().isEmpty()) {
                if (sep.startsWith(u'.')) {
                    verses.ReplaceAll(u'.', u':');
                    sep = QStringLiteral(":");
                }
                verses.ReplaceAll(u'.', u',');
                verses.ReplaceMatches(*reBlankBetweenDigits, u',');
                for (const TPosText& item : SplitPos(verses, u',')) {
                    qsizetype d = item.text.indexOf(u'-') + 1;
                    if (d > 0 && !reStartsWithDigit->IsMatch(item.text.mid(d)))
                        d = 0;
                    if (d == 0) {
                        const TMatch nm = reNumber->Match(item.text);
                        if (!nm.Success())
                            continue;
                        const TPosText verse = item.Group(nm, 1);
                        sink.Add(book, chapter, NumberOf(verse.text), -1, -1, startOf(verse.First()), verse.Last());
                        ++partRanges;
                    } else if (d > 1) {
                        if (sep.isEmpty())
                            sep = QStringLiteral(":");
                        const TMatch hm = HyphenRegex(sep[0]).Match(item.text);
                        if (!hm.Success())
                            continue;
                        const TPosText from = item.Group(hm, 1);
                        const TPosText to2 = item.Group(hm, 2);
                        const TPosText to5 = item.Group(hm, 5);
                        const int startOff = startOf(from.First());
                        if (!to5.isEmpty())
                            sink.Add(book, chapter, NumberOf(from.text), NumberOf(to2.text), NumberOf(to5.text),
                                     startOff, to5.Last());
                        else
                            sink.Add(book, chapter, NumberOf(from.text), -1, NumberOf(to2.text), startOff,
                                     to2.Last());
                        ++partRanges;
                    }
                }
            } else if (CurrentChapter > 0) {
                sink.Add(book, CurrentChapter, chapter, -1, -1, startOf(chapterText.First()), chapterText.Last());
            } else {
                sink.Add(book, chapter, 0, -1, -1, startOf(chapterText.First()), chapterText.Last());
            }
        } catch (const std::exception&) {
            break;  // what was added so far stays
        }
    }
    return sink.Added() > 0;
}

void parseVerseList4(const QString& s, TBRef& bref)
{
    const QString text = s.trimmed();
    const TMatch m = reVerseList4->Match(text);
    if (!m.Success())
        return;
    const QString name = m.GetSafeGroupInfo(1).Value + m.GetSafeGroupInfo(2).Value;
    int book = BookOfName(name);
    if (book < 1) {
        QString noDigits = name;
        noDigits.removeIf([](QChar c) { return c >= u'0' && c <= u'9'; });
        book = BookOfName(noDigits);
    }
    if (book < 1)
        return;
    bref.bi = book;

    const TSafeGroupInfo numbersGroup = m.GetSafeGroupInfo(3);
    const QString numbers = numbersGroup.Index < 1 ? QString() : text.mid(numbersGroup.Index - 1).toLower();
    QStringList parts;
    GlobalUtils::SplitString(numbers, u';', parts);
    for (const QString& part : std::as_const(parts)) {
        try {
            TMatch cm;
            int chapter = 0;
            if ((cm = reRomanChapter4->Match(part)).Success())
                chapter = RomanToArabic(cm.GetSafeGroupInfo(1).Value);
            else if ((cm = reGreekChapter4->Match(part)).Success())
                chapter = GreekToArabic(cm.GetSafeGroupInfo(1).Value);
            else if ((cm = reDigitChapter4->Match(part)).Success())
                chapter = NumberOf(cm.GetSafeGroupInfo(1).Value);
            else
                continue;
            const QString sep = cm.GetSafeGroupInfo(2).Value;
            QString verses = cm.GetSafeGroupInfo(3).Value;

            if (chapter < 1 || chapter > CHAPTER_COUNT || chapter > GlobalUtils::BkToChpCnt(book))
                break;
            if (verses.isEmpty()) {
                bref.verses.append({chapter, 0, 0});
                continue;
            }
            if (sep.startsWith(u'.'))
                verses.replace(u'.', u':');
            verses = verses.trimmed();
            verses.replace(u'.', u',');
            verses = reFirstBlankBetweenDigits->Replace(verses, QStringLiteral(","));
            QStringList items;
            GlobalUtils::SplitString(verses, u',', items);
            for (const QString& item : std::as_const(items)) {
                const qsizetype hyphen = item.indexOf(u'-');
                if (hyphen < 0) {
                    if (HasDigit(item)) {
                        const int n = NumberOf(item);
                        bref.verses.append({chapter, n, n});
                    }
                } else if (hyphen > 0) {
                    bref.verses.append(
                        {chapter, NumberOf(QStringView(item).left(hyphen)), NumberOf(QStringView(item).mid(hyphen + 1))});
                }
            }
        } catch (const std::exception&) {
            break;  // the passages read so far stay
        }
    }
}

bool parseVerseReference(const QString& s, int16_t& fvindex, int16_t& tvindex)
{
    TBRef bref;
    parseVerseList4(s, bref);
    if (bref.verses.isEmpty())
        return false;
    const TVsPassage& p = bref.verses.first();
    int from = p.viFrom;
    int to = p.viTo;
    if (from == 0) {
        from = 1;
        to = GlobalUtils::LstVsOfChp(bref.bi, p.chapter);
    }
    fvindex = int16_t(GlobalUtils::getVerseIndex(bref.bi, p.chapter, from));
    tvindex = to < 1 ? int16_t(0) : int16_t(GlobalUtils::getVerseIndex(bref.bi, p.chapter, to));
    return fvindex > 0;
}

bool ParseStrongs(const QString& s, QStringList& StrongRefs, QList<int>& BOffs, QList<int>& EOffs)
{
    const TMatch m = reStrongs->Match(s);
    if (!m.Success())
        return false;
    bool added = false;
    // 3 the Strong's number, 4 the word, 5 its "@", 6 the "*".
    for (int i = 3; i < m.GetSafeGroupsCount(); ++i) {
        const TSafeGroupInfo g = m.GetSafeGroupInfo(i);
        if (g.Index < 1 || g.Value.isEmpty())
            continue;
        StrongRefs.append(g.Value);
        BOffs.append(g.Index);
        EOffs.append(g.Index + g.Length - 1);
        added = true;
    }
    return added;
}

int RomanToArabic(const QString& roman)
{
    if (roman.isEmpty() || roman.size() > 255)
        return 0;
    const auto value = [](QChar c) {
        switch (c.unicode()) {
        case u'I': case u'i': return 1;
        case u'V': case u'v': return 5;
        case u'X': case u'x': return 10;
        case u'L': case u'l': return 50;
        case u'C': case u'c': return 100;
        case u'D': case u'd': return 500;
        case u'M': case u'm': return 1000;
        default: return 0;
        }
    };
    int result = 0;
    int high = value(roman.back());
    for (qsizetype i = roman.size() - 1; i >= 0; --i) {
        const QChar c = roman[i];
        const int v = value(c);
        if (v == 0)
            return 0;
        if (v >= high) {
            result += v;
            high = v;
        } else {
            // Only I, X and C are subtracted, and only from the next two
            // higher letters (IV, IX; XL, XC; CD, CM).
            const char16_t u = QChar::toUpper(c.unicode());
            if (u == u'V' || u == u'L' || u == u'D' || high > 10 * v)
                return 0;
            result -= v;
        }
    }
    return result;
}

int GreekToArabic(const QString& s)
{
    const TMatch m = reGreekNumeral->Match(Foldings::RemoveDiacritics(s));
    if (!m.Success())
        return 0;
    const auto group = [&m](int i) { return m.GetSafeGroupInfo(i).Value; };
    int result = 0;
    if (group(1) + group(3) == QStringView(u"ρ"))
        result += 100;
    const QString tens = group(6);
    if (tens.size() == 1)
        result += 10 * int(QStringView(u"ικλμνξοπ¥").indexOf(tens[0]) + 1);
    QString units = group(4) + group(7);
    if (units.size() == 2)  // στ or ςτ, the ligature stigma written out
        units = QStringLiteral("σ");
    units.replace(u'ς', u'σ');
    if (units.size() == 1)
        result += int(QStringView(u"αβγδεσζηθ").indexOf(units[0]) + 1);
    return result;
}

bool ContainsGreekLetters(const QString& ws)
{
    return std::any_of(ws.cbegin(), ws.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x0391 && u <= 0x03A9 && u != 0x03A2) || (u >= 0x03B1 && u <= 0x03C9);
    });
}

}  // namespace Utils

namespace GlobalUtils {

int ExtractvidxFromURL(const QString& url)
{
    const TMatch m = reBibleLink->Match(url);
    if (!m.Success())
        return -1;
    try {
        const TBCV bcv = _BCV(m.GetSafeGroupInfo(2).Value, m.GetSafeGroupInfo(3).Value, m.GetSafeGroupInfo(4).Value);
        return getVerseIndex(bcv.bi(), bcv.ci(), bcv.vi());
    } catch (const EConvertError&) {
        // A number too long for an int, or digits of another script: a link
        // clicked in a view must not end in an exception.
        return -1;
    }
}

}  // namespace GlobalUtils
