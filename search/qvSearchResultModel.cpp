/*
 * Presents finished searches as a three-level tree: Bibles, their books with hits, and the hits.
 * PlaceOf turns an index's internal id and row back into places in FResults, and index() builds
 * the ids it reads. FSrOrder and FBookOrder map shown rows to results and books, so sorting
 * rewrites only these and the hits stay where they are. The counts come from the result objects,
 * which work out their book figures on first use. Ids hold row places, so a change of results or
 * order must run inside a model reset.
 */
#include "qvSearchResultModel.h"

#include "qvDisposal.h"

#include "qvConst.h"
#include "qvLang.h"
#include "qvVersification.h"

using namespace Qt::StringLiterals;

namespace {

// A book row + 1 is at most 66, so 16 bits hold it easily. A Bible's place + 1 must stay below
// 65536, or the id of a book row would read as that of a hit row.
constexpr quintptr kHitShift = 16;

// Gives an empty text for a book number outside 1..66. The alias is clamped to the four name
// forms, and a form that is empty falls back to the book's plain name.
QString BookName(int bi, int alias)
{
    if (bi < 1 || bi > 66)
        return QString();
    const QString& a = gc_Books[bi].aliases[std::clamp(alias, 0, 3)].name;
    return a.isEmpty() ? gc_Books[bi].name : a;
}

}  // namespace

TSearchResultModel::TSearchResultModel(QObject* parent) : QAbstractItemModel(parent) {}

TSearchResultModel::~TSearchResultModel() = default;

// Takes ownership of the new results and lets go of the old ones only after the reset has ended.
// Pointers got from Result or ResultOf must not be kept across this call.
void TSearchResultModel::SetResults(std::vector<std::unique_ptr<TSearchResults>> results)
{
    beginResetModel();
    // The results shown before may hold hundreds of thousands of hits with
    // their statistics; nothing reads them once the tree has let go, so
    // they are freed off the window's thread.
    std::vector<std::unique_ptr<TSearchResults>> before = std::exchange(FResults, std::move(results));
    // FSrOrder and FBookOrder must have as many entries as FResults, since the row lookups index
    // them by the same Bible place. The Bibles start in the order given; an empty book order means
    // canonical order.
    FSrOrder.resize(FResults.size());
    for (size_t i = 0; i < FSrOrder.size(); ++i)
        FSrOrder[i] = int(i);
    FBookOrder.assign(FResults.size(), {});
    endResetModel();
    if (!before.empty())
        Disposal::DisposeElsewhere(std::move(before));
}

// Counts hits, not verses covered: a hit that spans three verses adds 1, and a verse found in two
// Bibles adds 2.
int TSearchResultModel::TotalHits() const
{
    int n = 0;
    for (const auto& r : FResults)
        n += int(r->Size());
    return n;
}

void TSearchResultModel::SetShowMatches(bool on)
{
    if (FShowMatches == on)
        return;
    // The suffix changes row texts only. No row is added or moved, so the internal ids stay valid
    // and the model isn't reset.
    FShowMatches = on;
    if (!FResults.empty())
        Q_EMIT layoutChanged();
}

void TSearchResultModel::SetBookAlias(int alias)
{
    FBookAlias = std::clamp(alias, 0, 3);
    if (!FResults.empty())
        Q_EMIT layoutChanged();
}

// Counts below 1 leave no part behind. For example O = 3, S = 1, L = 0, M = 2 gives " [O: 3| S: 1|
// M: 2]", with the leading space so that callers can append it directly.
QString TSearchResultModel::MatchSuffix(int O, int S, int L, int M, bool show)
{
    if (!show || (O < 1 && S < 1 && L < 1 && M < 1))
        return QString();
    const auto part = [](const char16_t* tag, int n) { return n > 0 ? QString::fromUtf16(tag) + QString::number(n) : QString(); };
    QString s = part(u"O: ", O);
    if (O > 0 && (M > 0 || S > 0))
        s += u"| "_s;
    s += part(u"S: ", S);
    if (M > 0 && S > 0)
        s += u"| "_s;
    s += part(u"L: ", L);
    if (M > 0 && L > 0)
        s += u"| "_s;
    s += part(u"M: ", M);
    return u" ["_s + s + u"]"_s;
}

// Integer arithmetic only, meant for a part that isn't negative. Twice the remainder is compared
// with total: 1 of 8 is 12 with a tie and stays at the even 12, while 3 of 8 is 37 with a tie and
// goes up to 38. A total of 0 gives 0 instead of a division by zero.
int TSearchResultModel::RoundPercent(qint64 part, qint64 total)
{
    if (total <= 0)
        return 0;
    const qint64 n = part * 100;
    qint64 q = n / total;
    const qint64 r2 = (n % total) * 2;
    if (r2 > total || (r2 == total && (q & 1)))
        ++q;
    return int(q);
}

// Shown Bible row to place in FResults; -1 for a row outside the tree, which PlaceOf turns into
// level -1.
int TSearchResultModel::SrAtRow(int row) const
{
    return row >= 0 && row < int(FSrOrder.size()) ? FSrOrder[row] : -1;
}

int TSearchResultModel::BookRowsOf(int sr) const
{
    return FResults[sr]->GetBooksCount();
}

// Uses the sorted order once sort() has made one for this Bible, else asks the result for its nth
// book with hits. Either way 0 means that there is no such row.
int TSearchResultModel::BookAtRow(int sr, int row) const
{
    const std::vector<int>& order = FBookOrder[sr];
    if (!order.empty())
        return row >= 0 && row < int(order.size()) ? order[row] : 0;
    return FResults[sr]->GetNthBookIdxWithVerses(row);
}

// The reverse of the ids made in index(). For example the third hit under book row 4 of Bible
// place 2 has id (3 << 16) | 5 = 196613 and row 2; shifting gives 3 - 1 = 2 and masking gives 5 -
// 1 = 4.
TSearchResultModel::TPlace TSearchResultModel::PlaceOf(const QModelIndex& index) const
{
    TPlace p;
    if (!index.isValid() || index.model() != this)
        return p;
    const quintptr id = index.internalId();
    if (id == 0) {
        p.level = 0;
        p.sr = SrAtRow(index.row());
    } else if (id < (quintptr(1) << kHitShift)) {
        p.level = 1;
        p.sr = int(id - 1);
        p.bookRow = index.row();
        p.book = BookAtRow(p.sr, p.bookRow);
    } else {
        p.level = 2;
        p.sr = int((id >> kHitShift) - 1);
        p.bookRow = int((id & 0xFFFF) - 1);
        p.book = BookAtRow(p.sr, p.bookRow);
        // Hits are sorted by verse, so those of a book lie together. If the first hit at or after
        // the book's first verse is at place 120, row 3 is hit 123.
        p.hit = int(FResults[p.sr]->LowerBound(gc_Bk1stVs[p.book])) + index.row();
    }
    // Callers test only the level, so a place without a Bible has to end up as -1 here.
    if (p.sr < 0 || p.sr >= int(FResults.size()))
        p.level = -1;
    return p;
}

int TSearchResultModel::Level(const QModelIndex& index) const
{
    return PlaceOf(index).level;
}

TSearchResults* TSearchResultModel::ResultOf(const QModelIndex& index) const
{
    const TPlace p = PlaceOf(index);
    return p.level < 0 ? nullptr : FResults[p.sr].get();
}

// The id describes the parent, not the row itself: a book row carries its Bible's place, a hit row
// its Bible's place and the shown row of its book. That lets parent() rebuild the parent without
// stored nodes.
QModelIndex TSearchResultModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column > 2)
        return {};
    if (!parent.isValid())
        return row < int(FResults.size()) ? createIndex(row, column, quintptr(0)) : QModelIndex();
    const TPlace p = PlaceOf(parent);
    if (p.level == 0)
        return row < BookRowsOf(p.sr) ? createIndex(row, column, quintptr(p.sr + 1)) : QModelIndex();
    if (p.level == 1 && row < FResults[p.sr]->GetBookCount(p.book))
        return createIndex(row, column, (quintptr(p.sr + 1) << kHitShift) | quintptr(p.bookRow + 1));
    return {};
}

QModelIndex TSearchResultModel::parent(const QModelIndex& child) const
{
    const TPlace p = PlaceOf(child);
    if (p.level == 1) {
        // The id holds the place in FResults, but a row number follows the sorted order, so the
        // Bible's current row has to be looked up.
        const auto it = std::find(FSrOrder.cbegin(), FSrOrder.cend(), p.sr);
        return createIndex(int(it - FSrOrder.cbegin()), 0, quintptr(0));
    }
    if (p.level == 2)
        return createIndex(p.bookRow, 0, quintptr(p.sr + 1));
    return {};
}

int TSearchResultModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(FResults.size());
    // Only column 0 has children, as Qt's tree views expect.
    if (parent.column() > 0)
        return 0;
    const TPlace p = PlaceOf(parent);
    if (p.level == 0)
        return BookRowsOf(p.sr);
    if (p.level == 1)
        return FResults[p.sr]->GetBookCount(p.book);
    return 0;
}

int TSearchResultModel::columnCount(const QModelIndex&) const
{
    return 3;
}

// Answers without the book figures: a Bible has children when it has hits, and a book row exists
// only because its book has some.
bool TSearchResultModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return !FResults.empty();
    const TPlace p = PlaceOf(parent);
    return parent.column() == 0 && (p.level == 0 ? FResults[p.sr]->Size() > 0 : p.level == 1);
}

QString TSearchResultModel::BookHint(const QModelIndex& index) const
{
    const TPlace p = PlaceOf(index);
    if (p.level != 1 || p.book < 1 || p.book > 66)
        return QString();
    TSearchResults& sr = *FResults[p.sr];
    const int all = int(sr.Size()), n = sr.GetBookCount(p.book);
    const QString name = BookName(p.book, FBookAlias);
    return GlobalUtils::FormatSafe(_rcw(u"rc_searchview_bookhint"_s),
                                   {QString::number(all), name, QString::number(n), name,
                                    QString::number(RoundPercent(n, all))});
}

// Each role answers only on the levels where it has a meaning and gives an invalid value
// elsewhere. The display text is built after the switch, the only role that gets that far.
QVariant TSearchResultModel::data(const QModelIndex& index, int role) const
{
    const TPlace p = PlaceOf(index);
    if (p.level < 0)
        return {};
    TSearchResults& sr = *FResults[p.sr];
    const int col = index.column();
    switch (role) {
    case LevelRole: return p.level;
    case BookRole: return p.level > 0 ? QVariant(p.book) : QVariant();
    case HitIndexRole: return p.level == 2 ? QVariant(p.hit) : QVariant();
    case VerseIndexRole: return p.level == 2 && p.hit < sr.Size() ? QVariant(sr.Hit(p.hit).vi) : QVariant();
    case SpanRole: return p.level == 2 && p.hit < sr.Size() ? QVariant(int(sr.Hit(p.hit).span)) : QVariant();
    case NewTestamentRole: return p.level > 0 ? QVariant(p.book >= 40) : QVariant();
    case DescriptionRole: return sr.Description();
    // Between 0 and 1: with 120 hits in the largest book, a book with 30 gives 0.25.
    case GraphRatioRole:
        if (p.level == 1 && col == 2 && sr.GetMaxVsForBook() > 0)
            return double(sr.GetBookCount(p.book)) / sr.GetMaxVsForBook();
        return {};
    case Qt::ToolTipRole: return p.level == 1 && col == 0 ? QVariant(BookHint(index)) : QVariant();
    case StaticTextRole:
        if (p.level == 0 && col == 0)
            return u" - "_s + GlobalUtils::FormatSafe(_rcw(u"rc_searchview_matches"_s), {QString::number(sr.Size())})
                + MatchSuffix(sr.GetTotalMatchesCount(), sr.GetTotalStrMatchesCount(), sr.GetTotalLemMatchesCount(),
                              sr.GetTotalMorMatchesCount(), FShowMatches);
        return {};
    case Qt::DisplayRole: break;
    default: return {};
    }
    if (p.level == 0)
        return col == 0 ? sr.Description() : QString();
    if (p.level == 1) {
        if (col == 0)
            return BookName(p.book, FBookAlias);
        if (col == 1) {
            // The share is taken of this Bible's hits: 12 of 48 shows as "12 (25%)".
            const int n = sr.GetBookCount(p.book);
            return QString::number(n) + u" ("_s + QString::number(RoundPercent(n, sr.Size())) + u"%)"_s
                + MatchSuffix(sr.GetBookMatchCount(p.book), sr.GetBookStrMatchCount(p.book),
                              sr.GetBookLemMatchCount(p.book), sr.GetBookMorMatchCount(p.book), FShowMatches);
        }
        return QString();
    }
    if (col != 0 || p.hit >= sr.Size())
        return QString();
    const TBSearchRec& h = sr.Hit(p.hit);
    // 0 stands for a single verse. A hit at 100 with span 2 gives 102, so the reference reads as a
    // range. Verse numbers end at 31102, which fits the 16-bit casts.
    const int to = h.span ? h.vi + h.span : 0;
    return GlobalUtils::verseTextRefFromIndex(int16_t(h.vi), uint8_t(FBookAlias), int16_t(to))
        + MatchSuffix(sr.GetMatchCount(p.hit), sr.GetStrMatchCount(p.hit), sr.GetLemMatchCount(p.hit),
                      sr.GetMorMatchCount(p.hit), FShowMatches);
}

QVariant TSearchResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char16_t* const titles[] = {u"Bible/Book", u"Count", u"Graph"};
    return section >= 0 && section < 3 ? QString::fromUtf16(titles[section]) : QString();
}

// Column 0 reorders the Bibles and leaves the book orders alone; the other columns reorder the
// books of every Bible and leave the Bible rows alone. So both choices stay in force together.
void TSearchResultModel::sort(int column, Qt::SortOrder order)
{
    if (FResults.empty())
        return;
    // Rows are named by place, so a new order is a new tree: the view expands
    // it again from the top.
    beginResetModel();
    const bool desc = order == Qt::DescendingOrder;
    if (column == 0) {
        // Only the row map is sorted. FResults and FBookOrder stay aligned by Bible place, which
        // the ids and lookups depend on.
        std::stable_sort(FSrOrder.begin(), FSrOrder.end(), [&](int a, int b) {
            const int c = QString::compare(FResults[a]->Description(), FResults[b]->Description());
            return desc ? c > 0 : c < 0;
        });
    } else {
        for (size_t s = 0; s < FResults.size(); ++s) {
            std::vector<int> books;
            // Gathers the books in canonical order, ending at the 0 that marks no further book.
            // The sort is stable, so books with equal hit counts stay canonical in both
            // directions.
            for (int n = 0, b; (b = FResults[s]->GetNthBookIdxWithVerses(n)) != 0; ++n)
                books.push_back(b);
            TSearchResults& sr = *FResults[s];
            std::stable_sort(books.begin(), books.end(), [&](int a, int b) {
                const int c = column == 1 ? a - b : sr.GetBookCount(a) - sr.GetBookCount(b);
                return desc ? c > 0 : c < 0;
            });
            FBookOrder[s] = std::move(books);
        }
    }
    endResetModel();
}
