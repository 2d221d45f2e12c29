/*
 * Finds the book number for a typed book name and fills the table of book names for the current
 * language. _reset_lang drives the loading: names first, then search patterns, then the shortest
 * pattern length, and the matching below reads the resulting globals. Patterns come from the
 * chosen language files, or from a cache file if its key still fits. Whichever way they come, the
 * list must be sorted before a name is matched, because matching enters it by binary search.
 */
#include "qvBookNames.h"

#include "bsPolyglotUn.h"
#include "qvConst.h"
#include "qvDebug.h"
#include "qvExceptions.h"
#include "qvFolders.h"
#include "qvFoldings.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvPrompt.h"
#include "qvVersification.h"
#include "qvSystem.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>
#include <climits>
#include <memory>

TBookPatternList gc_bookSearchPatterns_Sorted;
// Stays INT_MAX while no pattern is loaded.
int gc_BookSearchPatterns_MinLen = INT_MAX;

namespace {

// Bumped whenever the folding of patterns or the reading of pattern lines
// changes, so caches written by an older build are not reused.
constexpr int kPatternRulesVersion = 2;

// Patterns pass through here on loading and the typed name on its second try; both need the same
// folding or they would not meet.
QString FoldPattern(const QString& s)
{
    return Foldings::RemoveDiacriticsPunc(s, true, true, false, true, false, false, false);
}


// Lines of a UTF-8 text file (a byte-order mark honoured), without their ends.
class TUTF8FileReader {
public:
    // Only notes the name; nothing can be read until Reset opens the file.
    void AssignFile(const QString& name)
    {
        CloseFile();
        FFileName = name;
    }
    void Reset()
    {
        CloseFile();
        if (FFileName.isEmpty())
            return;
        FFile = std::make_unique<QFile>(FFileName);
        if (!FFile->open(QIODevice::ReadOnly)) {
            FFile.reset();
            return;
        }
        FStream = std::make_unique<QTextStream>(FFile.get());
        FStream->setEncoding(QStringConverter::Utf8);
        FStream->setAutoDetectUnicode(true);
    }
    bool ReadLn(QString& line)
    {
        line.clear();
        if (Eof())
            return false;
        line = FStream->readLine();
        return true;
    }
    // Without an open file this reports the end, so a missing file reads like an empty one.
    bool Eof() const { return !FStream || FStream->atEnd(); }
    void CloseFile()
    {
        // The stream holds a plain pointer to the file and must go first.
        FStream.reset();
        FFile.reset();
    }

private:
    QString FFileName;
    std::unique_ptr<QFile> FFile;
    // Declared after FFile so that it is destroyed before it.
    std::unique_ptr<QTextStream> FStream;
};

QString CacheFilePath()
{
    return GetCacheFileName(_runDir() + QStringLiteral("book.patterns"), QStringLiteral(".dat"));
}

// The pattern lines of section "Search.Patterns" of a language file.
QStringList ReadPatternLines(const QString& file)
{
    QStringList out;
    TUTF8FileReader r;
    r.AssignFile(file);
    r.Reset();
    bool inside = false;
    QString line;
    while (r.ReadLn(line)) {
        if (line.isEmpty())
            continue;
        // Trimmed before the tests below, so that a '#' or '[' indented by spaces is still
        // recognised.
        if (line[0] == QLatin1Char(' '))
            line = line.trimmed();
        if (line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // The next header ends the section, and the rest of the file is not read.
            if (inside)
                break;
            inside = line.trimmed() == QLatin1String("[Search.Patterns]");
            continue;
        }
        if (!inside)
            continue;
        line = line.trimmed();
        // A leading '-' marks a word that must not be taken for a book. It becomes '@', the mark
        // ParseBookNameW searches for: "-word|0" is passed on as "@word|0".
        if (line.startsWith(QLatin1Char('-')))
            line[0] = QLatin1Char('@');
        out << line;
    }
    return out;
}

// Resolves the setting to language names without duplicates: "*" takes the whole list of the
// manager, otherwise a comma-separated list is read in which "current" stands for the language in
// use. Names the manager does not know are dropped, and if nothing remains, English and the
// current language serve.
QStringList ChosenLanguages(const QString& languagesArg)
{
    QStringList chosen;
    auto add = [&chosen](const QString& name) {
        if (name.isEmpty())
            return;
        for (const QString& c : std::as_const(chosen))
            if (c.compare(name, Qt::CaseInsensitive) == 0)
                return;
        chosen << name;
    };
    QStringList known;
    if (g_polMgr)
        for (int i = 0; i < g_polMgr->LangCount(); ++i)
            known << g_polMgr->Langs(i);
    const QString current = g_polMgr ? g_polMgr->CurrentLang() : QString();
    const QString langs = languagesArg.trimmed();
    if (langs == QLatin1String("*")) {
        for (const QString& k : std::as_const(known))
            add(k);
    } else if (!langs.isEmpty()) {
        for (const QString& raw : langs.split(QLatin1Char(','))) {
            const QString piece = raw.trimmed();
            if (piece.compare(QLatin1String("current"), Qt::CaseInsensitive) == 0) {
                add(current);
                continue;
            }
            for (const QString& k : std::as_const(known))
                if (k.compare(piece, Qt::CaseInsensitive) == 0)
                    add(k);
        }
    }
    if (chosen.isEmpty()) {
        add(QStringLiteral("english"));
        add(current);
    }
    // The order enters the cache key, so "B,A" and "A,B" share one cache. It also sets the loading
    // order, which decides between equal patterns.
    std::sort(chosen.begin(), chosen.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return chosen;
}

QString LanguageFile(const QString& name)
{
    TbsCorePolyglot* core = TbsCorePolyglot::GetCorePolyglot();
    return core ? core->LangFilePath(name) : QString();
}

// The validity key of the cache: the rules version, the built-in English
// file, and each chosen language with the time of its file.
QString CacheKey(const QStringList& langs)
{
    QString key = QStringLiteral("VER.3|");
    key += QStringLiteral("R%1-%2|").arg(kPatternRulesVersion).arg(
        QString::fromLatin1(QCryptographicHash::hash(DefaultLanguageFileBytes(), QCryptographicHash::Sha1).toHex().left(16)));
    for (const QString& l : langs) {
        const QFileInfo fi(LanguageFile(l));
        // A language without a file gets -1, so the key changes as soon as its file appears.
        const qint64 age = fi.exists() ? fi.lastModified().toMSecsSinceEpoch() : -1;
        key += l + QString::number(age) + QLatin1Char('|');
    }
    return key;
}

// Appends the cached entries to the global list, unsorted; the caller clears the list before and
// sorts it after.
bool ReadCache(const QString& key)
{
    QFile f(CacheFilePath());
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QString text = QString::fromUtf8(f.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // The key is the last line, so a cache that was cut short fails this test just as an outdated
    // one does.
    if (lines.isEmpty() || lines.last() != key)
        return false;
    lines.removeLast();
    for (const QString& l : std::as_const(lines)) {
        const qsizetype bar = l.indexOf(QLatin1Char('|'));
        bool ok = false;
        const int book = bar > 0 ? l.left(bar).toInt(&ok) : 0;
        // One unreadable line discards the entries taken so far, and the caller then builds the
        // list anew.
        if (!ok) {
            gc_bookSearchPatterns_Sorted.Clear();
            return false;
        }
        gc_bookSearchPatterns_Sorted.Append(l.mid(bar + 1), book);
    }
    return true;
}

void WriteCache(const QString& key)
{
    QByteArray out("\xEF\xBB\xBF");
    for (int i = 0; i < gc_bookSearchPatterns_Sorted.Count(); ++i) {
        const TBookPattern& p = gc_bookSearchPatterns_Sorted[i];
        // The number stands first, so the reader can split at the first '|' of the line.
        out += QByteArray::number(p.book) + '|' + p.pattern.toUtf8() + "\r\n";
    }
    out += key.toUtf8() + "\r\n";
    // QSaveFile writes to a temporary file, so an existing cache is not touched until the commit.
    // If it cannot be opened, the list in memory still serves and the next start reads the
    // language files again.
    QSaveFile f(CacheFilePath());
    if (f.open(QIODevice::WriteOnly)) {
        f.write(out);
        GlobalUtils::CommitWhole(f);
    }
}

}  // namespace

// ---- the pattern list ----

void TBookPatternList::Sort()
{
    // Stable, so equal patterns keep their loading order; ParseBookNameW prefers the earlier of
    // two entries with the same score.
    std::stable_sort(FItems.begin(), FItems.end(), [](const TBookPattern& a, const TBookPattern& b) {
        return a.pattern.compare(b.pattern, Qt::CaseInsensitive) < 0;
    });
}

// Gives the first entry not below text, or Count() if there is none, so callers must check the
// bound. The comparison has to agree with the one in Sort.
int TBookPatternList::Find(QStringView text) const
{
    const auto it = std::lower_bound(FItems.begin(), FItems.end(), text, [](const TBookPattern& a, QStringView t) {
        return QStringView(a.pattern).compare(t, Qt::CaseInsensitive) < 0;
    });
    return int(it - FItems.begin());
}

int TBookPatternList::MinLen() const
{
    // An empty list gives INT_MAX. A '.' or '@' inside a pattern counts towards its length.
    int m = INT_MAX;
    for (const TBookPattern& p : FItems)
        m = std::min(m, int(p.pattern.size()));
    return m;
}

// ---- names and patterns ----

void _init_book_names()
{
    // A language file without book names takes the English ones: a book
    // must never be shown without a name.
    for (int n = 1; n <= BOOK_COUNT; ++n) {
        TBookInfo& b = gc_Books[n];
        const QString nr = QString::number(n);
        b.aliases[1].name = _rcw_key(QStringLiteral("Books"), QStringLiteral("rc_bk_alias1_") + nr);
        b.aliases[3].name = _rcw_key(QStringLiteral("Books"), QStringLiteral("rc_bk_alias3_") + nr);
        // Alias 2 has no key of its own, so the settings 2 and 3 of rc_bk_def_alias show the same
        // name.
        b.aliases[2].name = b.aliases[3].name;
    }
}

void _init_book_search_patters(const QString& languages)
{
    gc_bookSearchPatterns_Sorted.Clear();
    const QStringList langs = ChosenLanguages(languages);
    const QString key = CacheKey(langs);
    if (ReadCache(key)) {
        gc_bookSearchPatterns_Sorted.Sort();
        return;
    }
    gc_bookSearchPatterns_Sorted.Clear();
    for (const QString& lang : langs) {
        const QString file = LanguageFile(lang);
        if (file.isEmpty())
            continue;
        for (const QString& line : ReadPatternLines(file)) {
            const QStringList pieces = [&line] {
                QStringList l;
                GlobalUtils::SplitStringW(line, QLatin1Char('|'), l, true);
                return l;
            }();
            // Lines without a second field or without a whole number in it are passed over, and
            // the others still load.
            if (pieces.size() < 2)
                continue;
            bool ok = false;
            const int book = pieces[1].trimmed().toInt(&ok);
            if (!ok)
                continue;
            // A third field of "1" keeps the pattern as written: "Ab.c|5|1" stores "Ab.c" for book
            // 5, whereas "Ab.c|5" stores its folded form.
            const bool asWritten = pieces.size() > 2 && pieces[2] == QLatin1String("1");
            gc_bookSearchPatterns_Sorted.Append(asWritten ? pieces[0] : FoldPattern(pieces[0]), book);
        }
    }
    // Written before sorting, so the cache keeps the loading order and the stable sort gives the
    // same list on both paths.
    WriteCache(key);
    gc_bookSearchPatterns_Sorted.Sort();
}

void _reset_lang()
{
    try {
        _init_book_names();
        _init_book_search_patters(_confString(QStringLiteral("vref.languages"), QString(), QString()));
        // Must follow the loading of the patterns, since it measures the finished list.
        gc_BookSearchPatterns_MinLen = gc_bookSearchPatterns_Sorted.MinLen();
        TbsCorePolyglot* core = TbsCorePolyglot::GetCorePolyglot();
        bool ok = false;
        int d = core ? core->GetString(QStringLiteral("Books"), QStringLiteral("rc_bk_def_alias"), QStringLiteral("1")).trimmed().toInt(&ok) : 1;
        // Without a core ok is still false, so that case ends at alias 1 too, as do text that is
        // no number and values outside 1 to 3.
        if (!ok || d < 1 || d > 3)
            d = 1;
        for (int b = 1; b <= BOOK_COUNT; ++b)
            gc_Books[b].name = gc_Books[b].aliases[size_t(d)].name;
    } catch (const std::exception& e) {
        // The cause goes only to the debug output; the user sees a general message, and whatever
        // was loaded before the exception stays in place.
        debug(QStringLiteral("Book names: ") + QString::fromLocal8Bit(e.what()));
        AskUser({QStringLiteral("The language file is corrupted (book names are missing). Please, reinstall the application.\r"
                                "Program behaviour may be unexpected"),
                 QStringLiteral("Critical Error"), MB_ICONERROR, IDOK});
    }
}

// Looks for name among the first maxLines lines, whatever section they are in. The key is trimmed
// and compared with case, but the value is returned untrimmed: "Name = x" gives " x". A missing
// file or key gives an empty text.
QString GetPropertyFromFile(const QString& fileName, const QString& name, int maxLines)
{
    TUTF8FileReader r;
    r.AssignFile(fileName);
    r.Reset();
    QString line;
    for (int i = 0; i < maxLines && r.ReadLn(line); ++i) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.left(eq).trimmed() == name)
            return line.mid(eq + 1);
    }
    return {};
}

QString LangNameISO639FromLangID(int lcid)
{
    const QLocale::Language lang = LanguageFromLangID(lcid);
    return lang == QLocale::AnyLanguage ? QString() : QLocale::languageToCode(lang, QLocale::ISO639Part1);
}

// ---- matching ----

namespace GlobalUtils {

// Gives the book number or -1. The name is tried as typed and, if that finds nothing, once more in
// folded form.
int ParseBookNameW(const QString& bkIn, const TBookPatternList& books, int minLen)
{
    QString bk = bkIn;
    if (!bk.isEmpty()) {
        const char16_t c = bk[0].unicode();
        // A single Chinese character or Korean syllable can already stand for a book, so one is
        // enough here.
        if ((c >= 0x4E00 && c <= 0x9FC3) || (c >= 0xAC00 && c <= 0xD7A3))
            minLen = 1;
    }
    if (bk.size() < minLen)
        return -1;
    int result = -1;
    bool folded = false;
    do {
        // These fixed answers come before the exclusions and the scores, so no pattern in a
        // language file can override them.
        if (GlobalUtils::StrSameIU(bk, u"phil"))
            return 50;
        if (GlobalUtils::StrSameIU(bk, u"jn"))
            return 43;
        // The folded "isa" would score 1 Samuel's "I.S0amuelI" above Isaiah,
        // whose "isa.iah" asks for more letters; every reader means Isaiah.
        if (GlobalUtils::StrSameIU(bk, u"isa"))
            return 23;

        static const QString kExclusionMark = QStringLiteral("@");
        // Sorting puts the '@' entries next to each other, so the loop stops at the first other
        // entry. A hit ends the whole search; the folded form is not tried.
        for (int i = books.Find(kExclusionMark); i < books.Count(); ++i) {
            const QString& e = books[i].pattern;
            if (!e.isEmpty() && e[0] != QLatin1Char('@'))
                break;
            if (GlobalUtils::StrSameIU(QStringView(e).mid(1), bk))
                return -1;
        }

        int bestScore = 0;
        int bestBook = -1;
        if (!bk.isEmpty()) {
            const QChar first = bk[0].toLower();
            // Entries with the same first letter lie together, found without regard to case. The
            // letters compared further down must match exactly, case included.
            for (int i = books.Find(QStringView(bk).left(1)); i < books.Count(); ++i) {
                // The entry as if its '.' were removed, read in place: this
                // loop runs for every word the reference parsers try.
                const QStringView raw(books[i].pattern);
                if (raw.isEmpty() || raw[0].toLower() != first)
                    break;
                const qsizetype dot = raw.indexOf(QLatin1Char('.'));
                const qsizetype len = dot < 0 ? raw.size() : raw.size() - 1;
                // Reads "isa.iah" as "isaiah": at(3) skips the dot and gives the 'i' behind it.
                auto at = [&](qsizetype k) { return raw[dot >= 0 && k >= dot ? k + 1 : k]; };
                // The dot sets how many leading letters must agree: in "isa.iah" p is 4, so the
                // name has to begin with "isai". Without a dot only the first letter is fixed.
                const qsizetype p = dot < 0 ? 1 : dot + 1;
                if (bk.size() < p || len < p)
                    continue;
                bool head = true;
                for (qsizetype k = 0; k < p && head; ++k)
                    head = bk[k] == at(k);
                if (!head)
                    continue;
                int score = 0;
                if (bk.size() == 1) {
                    // A single letter matches only an entry of one letter, never the start of a
                    // longer one.
                    if (len == 1)
                        score = 1;
                } else if (bk.size() > p) {
                    score = 1;
                    qsizetype from = p;  // 0-based start of the next search
                    // The remaining letters may have gaps between them but must come in order, and
                    // earlier places earn more. "gns" against "genesis" finds 'n' at place 3 and
                    // 's' at place 5: 1 + 97000 + 95000 = 192001. One letter not found drops the
                    // entry.
                    for (qsizetype k = p; k < bk.size(); ++k) {
                        qsizetype found = -1;
                        for (qsizetype j = from; j < len; ++j)
                            if (at(j) == bk[k]) {
                                found = j;
                                break;
                            }
                        if (found < 0) {
                            score = 0;
                            break;
                        }
                        score += (100 - int(found + 1)) * 1000;
                        // Going on behind the hit keeps the order and prevents one letter of the
                        // entry from serving twice.
                        from = found + 1;
                    }
                }
                // Strictly greater, so on a tie the entry that sorts first wins.
                if (score > bestScore) {
                    bestScore = score;
                    bestBook = books[i].book;
                }
            }
        }
        if (bestScore > 0)
            result = bestBook;
        if (result != -1 || folded)
            return result;
        // If folding leaves no text, the loop ends and the result stays -1.
        bk = FoldPattern(bk);
        folded = true;
    } while (!bk.isEmpty());
    return result;
}

}  // namespace GlobalUtils

namespace Utils {
// The second argument is ignored. One letter is accepted only if a pattern of length 1 is loaded;
// otherwise two are required, however long the shortest pattern is, so abbreviations such as "jn"
// still get through.
int parseBookNameW(const QString& bk, int)
{
    return GlobalUtils::ParseBookNameW(bk, gc_bookSearchPatterns_Sorted, gc_BookSearchPatterns_MinLen == 1 ? 1 : 2);
}
}  // namespace Utils
