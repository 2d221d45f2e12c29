// Headings and paragraph marks: tag parsing, chapter caches, reading and
// writing. See qvHeadings.h for the stored form and the invariants.

#include "qvHeadings.h"

#include "qvConst.h"

#include <memory>
#include <utility>

namespace {

// Written greedy and made lazy on first use, so that two headings of one
// verse are two matches and a paragraph mark is found before the tags that
// may follow it.
const QString kHeadingPattern = QStringLiteral(R"((<\s*TS(\d?)\s*>(.+)<\s*Ts(\d?)\s*>))");
const QString kParaPattern = QStringLiteral(R"((\s*<\s*(CM|CL|CI|BR|p)\s*/?\s*>\s*)(<[^>]+>)*$)");

bool SameChapter(TBCV a, TBCV b) { return a.bi() == b.bi() && a.ci() == b.ci(); }

// [verse 1 of the chapter, verse 1 of the next chapter) as stored values.
// Not built through TBCV: chapter 255 + 1 would wrap to chapter 0 of the same
// book and make the range empty.
std::pair<qint64, qint64> ChapterBounds(TBCV bcv)
{
    const qint64 book = bcv.bi();
    const qint64 chapter = bcv.ci();
    return {(book << 24) + (chapter << 16) + (1 << 8), (book << 24) + ((chapter + 1) << 16) + (1 << 8)};
}

// The chapter query, or null when it cannot be prepared (a file without the
// table): the chapter then has no rows. prepare gives the statement or
// raises.
template <typename TPrepare>
std::unique_ptr<TSQLStatement> PrepareChapterQuery(const TPrepare& prepare, TBCV bcv)
{
    std::unique_ptr<TSQLStatement> st;
    try {
        st = std::make_unique<TSQLStatement>(prepare());
    } catch (const ESqlite3Exception&) {
        return nullptr;
    }
    const auto [low, high] = ChapterBounds(bcv);
    st->Bind(1, low).Bind(2, high);
    return st;
}

// Verses of the chapter; 0 for a book or chapter the versification does not
// have (LstVsOfChp alone would count chapters on into the next book).
int VersesInChapter(TBCV bcv)
{
    const int book = bcv.bi();
    const int chapter = bcv.ci();
    if (book < 1 || book > BOOK_COUNT || chapter < 1 || chapter > GlobalUtils::BkToChpCnt(book))
        return 0;
    return GlobalUtils::LstVsOfChp(book, chapter);
}

// The level digit of a heading tag: any decimal digit (the pattern's \d is
// Unicode-aware), 1 when the tag has none.
int HeadingLevel(const QString& group)
{
    const QString digit = group.trimmed();
    if (digit.isEmpty())
        return 1;
    const int value = digit.at(0).digitValue();
    return value < 0 ? 1 : value;
}

}  // namespace

// ---- TBHeadings ----

TBHeadings::TBHeadings(const QString& filePath, const QString& description, bool OwnDb, sqlite3* db)
    : TSQLTable(TSQLTableKind::Headings, filePath, description, OwnDb, SQLTableFixedName(TSQLTableKind::Headings), db)
{
}

void TBHeadings::ParseAndAddData(TBCV bcv, const QString& text)
{
    if (!text.contains(QLatin1String("TS")))
        return;
    if (FReHDPattern.isEmpty()) {
        const QString pattern = GlobalUtils::RegexMakeUnGreedy(kHeadingPattern);
        FReHD = TRegExx::Create(pattern, roNotEmpty | roUntrusted);
        FReHDPattern = pattern;
    }

    QList<THeadingRec> found;
    int totLen = 0;
    for (const TMatch& m : FReHD.Matches(text)) {
        THeadingRec rec;
        rec.ws = m.GetSafeGroupInfo(3).Value.trimmed();
        if (!rec.ws.isEmpty()) {
            rec.bcv = bcv;
            rec.pos = m.Index() - totLen;
            rec.level = HeadingLevel(m.GetSafeGroupInfo(2).Value);
            found << rec;
        }
        totLen += m.Length();
    }
    if (found.isEmpty())
        return;

    FHCacheValid = false;
    const QString sql =
            QStringLiteral("insert into %1(vi, pos, level, content) values(?,?,?,?)").arg(TableIdent());
    TSQLWriteTransaction tr(DB());
    TSQLStatement st(DB(), sql);
    for (const THeadingRec& rec : found) {
        st.Bind(1, SQLBCV::ToDb(rec.bcv)).Bind(2, rec.pos).Bind(3, rec.level).Bind(4, rec.ws);
        st.Exec();
        st.Reset();
    }
    tr.Commit();
}

void TBHeadings::LoadChapter(TBCV bcv)
{
    FHCacheValid = false;
    FHCache.clear();
    FHCacheBCV = bcv;
    // Ties in vi keep the order the headings were stored in.
    const auto st = PrepareChapterQuery(
            [this] {
                return KeptStatement(
                        QStringLiteral("select vi, content, pos, level from %1 where vi>=? and vi<? order by vi, id")
                                .arg(TableIdent()));
            },
            bcv);
    QList<THeadingRec> rows;
    try {
        while (!IsDamaged() && st && st->Next()) {
            THeadingRec rec;
            rec.bcv = SQLBCV::FromDb(st->Int64(0));
            rec.ws = st->Text(1);
            rec.pos = st->Int(2);
            rec.level = st->Int(3);
            rows << rec;
        }
    } catch (const ESqlite3Exception& e) {
        if (!TakeDamage(e))
            throw;
        rows.clear();  // a damaged file's chapter has no headings
    }
    FHCache = std::move(rows);
    FHCacheValid = true;
}

QString TBHeadings::GetHeading(TBCV bcv, int& count, int& pos, int& level, int idx)
{
    count = 0;
    QString result;
    if (!FHCacheValid || !SameChapter(FHCacheBCV, bcv))
        LoadChapter(bcv);
    for (const THeadingRec& rec : FHCache) {
        if (rec.bcv > bcv)
            break;
        if (rec.bcv != bcv)
            continue;
        ++count;
        if (count == idx) {
            result = rec.ws;
            pos = rec.pos;
            level = rec.level;
        }
    }
    return result;
}

// ---- TBParas ----

TBParas::TBParas(const QString& filePath, const QString& description, bool OwnDb, sqlite3* db)
    : TSQLTable(TSQLTableKind::Paras, filePath, description, OwnDb, SQLTableFixedName(TSQLTableKind::Paras), db)
{
}

void TBParas::ParseAndAddData(TBCV bcv, const QString& text)
{
    if (FRePattern.isEmpty()) {
        const QString pattern = GlobalUtils::RegexMakeUnGreedy(kParaPattern);
        FRe = TRegExx::Create(pattern, roIgnoreCase | roUntrusted);
        FRePattern = pattern;
    }
    const TMatch m = FRe.Match(text);
    if (!m.Success())
        return;
    // The pattern ignores case, the tag names do not: "cm" is a line break.
    const QString tag = m.GetSafeGroupInfo(2).Value;
    int typ = PARA_TYP_LINE;
    if (tag == QLatin1String("CM") || tag == QLatin1String("p"))
        typ = PARA_TYP_PARAGRAPH;
    else if (tag == QLatin1String("CI"))
        typ = PARA_TYP_PARAGRAPH_NOSPACE;

    FCacheValid = false;
    Exec(QStringLiteral("insert into %1(vi, typ) values(?,?)").arg(TableIdent()), {SQLBCV::ToDb(bcv), typ});
}

void TBParas::LoadChapter(TBCV bcv)
{
    FCacheValid = false;
    FCacheBCV = bcv;
    FCache.assign(size_t(VersesInChapter(bcv)), 0);
    if (FCache.empty()) {
        FCacheValid = true;  // no such chapter: nothing to ask for
        return;
    }
    const auto st = PrepareChapterQuery(
            [this] {
                return KeptStatement(
                        QStringLiteral("select vi, typ from %1 where vi>=? and vi<? order by vi").arg(TableIdent()));
            },
            bcv);
    try {
        while (!IsDamaged() && st && st->Next()) {
            const TBCV row = SQLBCV::FromDb(st->Int64(0));
            const qint64 typ = st->Int64(1);
            // Rows beyond the chapter (or anything the bounds let through)
            // have no entry and are ignored.
            if (!SameChapter(row, bcv) || row.vi() < 1 || size_t(row.vi()) > FCache.size())
                continue;
            FCache.at(size_t(row.vi()) - 1) =
                    typ >= PARA_TYP_PARAGRAPH && typ <= PARA_TYP_PARAGRAPH_NOSPACE ? int(typ) : 0;
        }
    } catch (const ESqlite3Exception& e) {
        if (!TakeDamage(e))
            throw;
        std::fill(FCache.begin(), FCache.end(), 0);  // a damaged file's chapter has no marks
    }
    FCacheValid = true;
}

TParaType TBParas::GetParaType(TBCV bcv)
{
    if (!FCacheValid || !SameChapter(FCacheBCV, bcv))
        LoadChapter(bcv);
    const int verse = bcv.vi();
    if (verse < 1 || size_t(verse) > FCache.size())
        return ptNone;
    switch (FCache.at(size_t(verse) - 1)) {
    case PARA_TYP_PARAGRAPH:
        return ptParagraph;
    case PARA_TYP_LINE:
        return ptLine;
    case PARA_TYP_PARAGRAPH_NOSPACE:
        return ptParagraphNoSpace;
    default:
        return ptNone;
    }
}
