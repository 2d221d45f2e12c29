#include "qvSubjectIndex.h"

#include "qvFoldings.h"
#include "qvLang.h"
#include "qvSQLTable.h"
#include "qvSQLite3.h"

#include <QMap>

#include <cassert>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

#ifdef QV_FAULT_INJECTION
TFaultSeam<int> g_faultSeam;
#endif

void Fault([[maybe_unused]] int subjectsDone)
{
#ifdef QV_FAULT_INJECTION
    g_faultSeam(subjectsDone);
#endif
}

constexpr int kMaxFuzzyWords = 10;
constexpr qint64 kDottedWordPenalty = 1000;

const QString kVersionKey = u"search.topics.index.ver"_s;

// The composed form with Greek oxia and varia letters turned to tonos: how
// the index stores and looks up subjects first.
QString Composed(const QString& s) { return Foldings::ReOrientDiacriticsW(Foldings::NormalizeCStr(s), false); }

// The key of a look-up in steps 1-3: blanks around dropped, lower-cased
// unless the index keeps case.
QString LookupKey(const QString& s, bool caseSensitive)
{
    const QString t = s.trimmed();
    return caseSensitive ? t : t.toLower();
}

bool IsAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Collects the forms of one subject; a word offered again keeps its first
// priority. Sorted by word, as the rows are inserted.
class TFormCollector {
public:
    void Offer(const QString& word, qint64 priority)
    {
        if (!word.isEmpty() && !FForms.contains(word))
            FForms.insert(word, priority);
    }
    void OfferFour(const QString& s, qint64 p)
    {
        const QString n = Composed(s);
        Offer(n, p);
        Offer(s, p * 100);
        Offer(SubjectFold(n), p * 500);
        Offer(SubjectFold(s), p * 600);
    }
    const QMap<QString, qint64>& Forms() const { return FForms; }

private:
    QMap<QString, qint64> FForms;
};

void CollectSubjectForms(TFormCollector& forms, const QString& subj, qint64 xtraPriority, bool caseSensitive)
{
    const QString s = LookupKey(subj, caseSensitive);
    if (s.isEmpty())
        return;
    forms.OfferFour(s, xtraPriority);

    // Words: letters with their marks, "." and ASCII digits. The blank
    // appended ends the last word; positions are 1-based in s + " ".
    const QString scan = s + u' ';
    qsizetype start = -1;
    for (qsizetype i = 0; i < scan.size(); ++i) {
        const QChar c = scan[i];
        const bool inWord = c.isLetter() || c.isMark() || c == u'.' || IsAsciiDigit(c);
        if (inWord) {
            if (start < 0)
                start = i;
            continue;
        }
        if (start < 0)
            continue;
        const QString w = scan.mid(start, i - start);
        start = -1;
        if (w.size() <= 1 || w == s)
            continue;
        qint64 h = xtraPriority + (i + 1);
        if (w.contains(u'.')) {
            for (const QString& part : w.split(u'.', Qt::SkipEmptyParts))
                forms.OfferFour(part, h);
            h += kDottedWordPenalty;
        }
        forms.OfferFour(w, h);
    }
}

// Inserts forms through one prepared statement (a build adds thousands of
// subjects).
class TSubjectIndexWriter {
public:
    TSubjectIndexWriter(sqlite3* db, bool caseSensitive)
        : FInsert(db, u"insert into topics_wordindex(id, word, priority) values(?1,?2,?3)"_s),
          FCaseSensitive(caseSensitive)
    {
    }

    void Add(int id, const QString& subj, qint64 xtraPriority)
    {
        TFormCollector forms;
        CollectSubjectForms(forms, subj, xtraPriority, FCaseSensitive);
        const auto& map = forms.Forms();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            FInsert.Bind(1, id).Bind(2, it.key()).Bind(3, it.value());
            FInsert.Exec();
            FInsert.Reset();
        }
    }

private:
    TSQLStatement FInsert;
    bool FCaseSensitive;
};

struct TIndexRow {
    int id = 0;
    QString word;
};

std::optional<TIndexRow> QueryWord(sqlite3* db, const QString& key, bool exact01Priority)
{
    TSQLStatement st(db, exact01Priority ? u"select id, word, priority from topics_wordindex where word =?1 AND "
                                           u"priority <= 1 order by priority limit 1"_s
                                         : u"select id, word, priority from topics_wordindex where word =?1 "
                                           u"order by priority limit 1"_s);
    st.Bind(1, key);
    if (!st.Next())
        return std::nullopt;
    return TIndexRow{st.Int(0), st.Text(1)};
}

// The fuzzy step: the words of s and their stems, best priority first and
// among equal priorities the longest word.
int QueryFuzzy(sqlite3* db, const QString& s)
{
    QStringList words;
    BreakInWords(s, words, kMaxFuzzyWords);
    QStringList candidates;
    for (const QString& w : std::as_const(words)) {
        candidates.append(w.trimmed());
        if (w.size() > 2)
            candidates.append(w.chopped(1).trimmed());
        if (w.size() > 1 && !w.back().isDigit())
            candidates.append(w.chopped(2).trimmed());
    }
    // Only placeholders go into the text; every candidate is bound.
    QStringList marks;
    for (qsizetype i = 0; i < candidates.size(); ++i)
        marks.append(u"?%1"_s.arg(i + 1));
    TSQLStatement st(db, u"select id, word from topics_wordindex where word in ("_s + marks.join(u',')
                             + u") order by priority, length(word) desc limit 1"_s);
    for (qsizetype i = 0; i < candidates.size(); ++i)
        st.Bind(int(i + 1), candidates[i]);
    return st.Next() ? st.Int(0) : 0;
}

int VersionValue(const TModule& module, bool* isNumber = nullptr)
{
    bool ok = false;
    const int v = module.GetAttribute(kVersionKey).trimmed().toInt(&ok);
    if (isNumber)
        *isNumber = ok;
    return ok ? v : 0;
}

bool NoAutoBuild(const TModule& module)
{
    return module.GetAttribute(u"search.topics.no.autobuild"_s) == u"1"_s;
}

// The statement that reads every indexed text as (id, text, priority).
QString SubjectSelectSql(const TModule& module)
{
    const auto select = [&](const QString& column, int priority) {
        if (module.HasHiddenTopics())
            return u"select a.id, %1, %2 from topics a left outer join topics_flags b on a.id = b.id "
                   u"where b.hidden is null or b.hidden<>1"_s.arg(column)
                .arg(priority);
        return u"select id, %1, %2 from topics"_s.arg(column).arg(priority);
    };
    // Only the two fixed column names ever enter the text.
    const QString subjects = select(u"subject"_s, 1);
    if (module.GetAttribute(u"strong"_s) == u"1"_s
        && sql_column_exists(module.Db(), u"topics"_s, u"strong_orig_word"_s))
        return subjects + u" union "_s + select(u"strong_orig_word"_s, 2);
    return subjects;
}

}  // namespace

QString SubjectFold(const QString& s)
{
    return Foldings::RemoveDiacriticsPunc(s, /*normalizeApostrophes*/ true, /*normalizeSpaces*/ true,
                                          /*changeFinalSigma*/ false, /*lowerCase*/ true,
                                          /*removePunctuation*/ false, /*dashToSpace*/ false,
                                          /*keepWC_X*/ false);
}

QList<TSubjectWordForm> SubjectWordForms(const QString& subj, int XtraPriority, bool caseSensitive)
{
    TFormCollector forms;
    CollectSubjectForms(forms, subj, XtraPriority, caseSensitive);
    QList<TSubjectWordForm> out;
    const auto& map = forms.Forms();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        out.append(TSubjectWordForm{it.key(), it.value()});
    return out;
}

void BreakInWords(const QString& s, QStringList& list, int MaxWords)
{
    if (list.size() >= MaxWords)
        return;
    const QString scan = s + u' ';
    qsizetype start = -1;
    for (qsizetype i = 0; i < scan.size(); ++i) {
        const QChar c = scan[i];
        // Marks stay with their letters: a pointed Hebrew or decomposed Greek
        // word is one word, not a row of single letters.
        if (c.isLetter() || c.isMark() || c.isDigit() || c == u'-') {
            if (start < 0)
                start = i;
            continue;
        }
        if (start < 0)
            continue;
        const qsizetype len = i - start;
        const QString w = scan.mid(start, len);
        start = -1;
        if (len <= 1)
            continue;
        const QString folded = SubjectFold(w);
        if (folded.isEmpty())
            continue;
        list.append(folded);
        if (list.size() >= MaxWords)
            return;
    }
}

void AddToSubjectWordIndex(TModule& module, int id, const QString& subj, int XtraPriority)
{
    TSubjectIndexWriter writer(module.Db(), module.CaseSensitiveWordIndex());
    writer.Add(id, subj, XtraPriority);
}

int TopicExists(TModule& module, const QString& s, bool& fuzzyMatch, bool& ReOrientDiacritics, bool Normalize,
                bool RemoveDiacritics, bool Exact01Priority)
{
    return TopicExists(module, module.Db(), s, fuzzyMatch, ReOrientDiacritics, Normalize, RemoveDiacritics,
                       Exact01Priority);
}

int TopicExists(const TModule& module, sqlite3* db, const QString& s, bool& fuzzyMatch, bool& ReOrientDiacritics,
                bool Normalize, bool RemoveDiacritics, bool Exact01Priority)
{
    // Made topics (reading plans) have no subjects to look up.
    if (dynamic_cast<const TVirtualBook*>(&module))
        return 0;
    const bool cs = module.CaseSensitiveWordIndex();
    QString text = s.trimmed();
    if (text.isEmpty())
        return 0;
    try {
        // 1. As given.
        if (auto row = QueryWord(db, LookupKey(text, cs), Exact01Priority)) {
            fuzzyMatch = false;
            ReOrientDiacritics = false;
            return row->id;
        }

        // 2. Greek letters with oxia or varia written with tonos.
        QString r = text;
        if (ReOrientDiacritics) {
            r = Foldings::ReOrientDiacriticsW(text, false);
            if (r != text) {
                if (auto row = QueryWord(db, LookupKey(r, cs), Exact01Priority)) {
                    fuzzyMatch = false;
                    return row->id;
                }
            }
        }

        // 3. Composed.
        QString n;
        if (Normalize && !Foldings::NormalizedCStr(r, n) && n != text && n != r) {
            if (auto row = QueryWord(db, LookupKey(n, cs), Exact01Priority)) {
                fuzzyMatch = false;
                return row->id;
            }
        }

        int result = 0;
        // 4. Folded. The folding lower-cases by itself; a key of one
        // character is too weak to stand for a longer text.
        if (RemoveDiacritics) {
            text = SubjectFold(text);
            ReOrientDiacritics = false;
            if (text.isEmpty())
                return 0;
            if (auto row = QueryWord(db, text, Exact01Priority)) {
                if (!(row->word.size() == 1 && text.size() > 1))
                    result = row->id;
                fuzzyMatch = false;
            }
        }

        // 5. Words and their stems.
        if (result == 0 && fuzzyMatch)
            result = QueryFuzzy(db, text);
        return result;
    } catch (const ESqlite3Exception& e) {
        throw ESqlite3Exception(e.Message() + u" - module: "_s + module.Title());
    }
}

bool ShouldCreateSubjectWordIndex(const TModule& module)
{
    // Commentaries and reading plans have no subjects to index.
    if (!module.HasTopicsTable())
        return false;
    const int v = VersionValue(module);
    if (module.ModuleID() == QLatin1String(kNd4ModuleId) && v <= 3)
        return false;
    if (NoAutoBuild(module))
        return false;
    if (!sql_object_exists(module.Db(), u"topics_wordindex"_s))
        return true;
    return v < kSubjectIndexVersion;
}

bool GetAllowedRebuildSubjectWordIndex(const TModule& module)
{
    bool isNumber = false;
    const int v = VersionValue(module, &isNumber);
    if (module.ModuleID() == QLatin1String(kNd4ModuleId) && isNumber && v <= 3)
        return false;
    return !NoAutoBuild(module);
}

QString SubjectIndexBuildCaption(const QString& title)
{
    constexpr qsizetype kMaxTitle = 255;
    QString t = title;
    t.replace(u'&', u"&&"_s);
    if (t.size() > kMaxTitle)
        t = t.left(kMaxTitle) + u"..."_s;
    QString text = _rc(u"rc_bookview_buildwidx"_s);
    const qsizetype at = text.indexOf(u"%s"_s);
    if (at >= 0)
        text.replace(at, 2, t);
    return text;
}

void CreateSubjectWordIndex(TModule& module, const TLongOperationDisplay& display)
{
    // Made topics (reading plans) have no subjects to index.
    if (dynamic_cast<const TVirtualBook*>(&module))
        return;
    sqlite3* db = module.Db();
    if (!db)
        throw EModuleError(u"The module has no open connection."_s);

    struct TDisplayGuard {
        const TLongOperationDisplay& d;
        ~TDisplayGuard()
        {
            if (d.end)
                d.end();
        }
    } guard{display};
    if (display.start)
        display.start(SubjectIndexBuildCaption(module.Title()));

    const QString selectSql = SubjectSelectSql(module);
    // Dropping, filling, indexing and the version row form one transaction:
    // until the commit, readers (and a crash) see the old index whole.
    module.BeginTransaction();
    bool committing = false;
    try {
        sql_exec(db, u"drop index if exists idx_topics_wordindex_word"_s);
        sql_exec(db, u"drop table if exists topics_wordindex"_s);
        sql_exec(db, QString::fromLatin1(kSqlCreateTopicsWordIndex));
        {
            TSubjectIndexWriter writer(db, module.CaseSensitiveWordIndex());
            TSQLStatement rows(db, selectSql);
            int done = 0;
            while (rows.Next()) {
                writer.Add(rows.Int(0), rows.Text(1), rows.Int(2));
                ++done;
                Fault(done);
            }
        }
        // The index is made after the rows: one sort instead of thousands of
        // b-tree insertions.
        sql_exec(db, QString::fromLatin1(kSqlCreateTopicsWordIndexWordIndex));
        WriteConfigValue(db, kVersionKey, QString::number(kSubjectIndexVersion));
        Fault(-1);
        committing = true;
        module.Commit();
    } catch (...) {
        // A failed Commit has closed its level already.
        if (!committing)
            module.Rollback();
        throw;
    }
    // The in-memory property follows the committed row. Inside a caller's
    // open transaction the row may still be rolled back: the next opening
    // reads whatever was kept.
    if (module.TransactionLevel() == 0)
        module.NoteCommittedProperty(kVersionKey, QString::number(kSubjectIndexVersion));
}

void LoadTopics_Match(const TModule& module, const QString& Search, QList<TTopicMatch>& list)
{
    const QString folded = SubjectFold(Search);
    const TTopicList& topics = module.Topics().Topics();
    QList<TTopicMatch> inlineMatches;
    int k = 0;
    for (int i = 0; i < topics.Count(); ++i) {
        const TTopic* t = topics.At(i);
        assert(t);
        if (t->MemOnly)
            continue;
        const QString subject = module.GetTopicSubject(t->id);
        const qsizetype at = SubjectFold(subject).indexOf(folded);
        if (at < 0)
            continue;
        if (at > 0) {
            inlineMatches.append(TTopicMatch{subject, t->id});
            continue;
        }
        if (k <= kMaxPrefixMatches) {
            list.append(TTopicMatch{subject, t->id});
            ++k;
        }
        if (k > kMaxPrefixMatches) {
            k = -1;
            break;
        }
    }
    if (k < kMaxPrefixMatches && !inlineMatches.isEmpty()) {
        list.append(TTopicMatch{_rc(u"rc_bookview_inline_matches"_s), 0});
        const qsizetype n = std::min<qsizetype>(inlineMatches.size(), kMaxPrefixMatches + 2 - k);
        for (qsizetype i = 0; i < n; ++i) {
            list.append(inlineMatches[i]);
            ++k;
        }
    }
    if (k > kMaxPrefixMatches)
        list.append(TTopicMatch{u"..."_s, 0});
}

#ifdef QV_FAULT_INJECTION
TFaultSeam<int>& SubjectIndexFaultSeam() { return g_faultSeam; }
#endif
