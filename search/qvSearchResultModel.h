#pragma once
// The result tree of a Bible search as an item model, without widgets:
// level 0 one row per searched Bible, level 1 one row per book with hits,
// level 2 one row per hit. Rows are made as they are asked for: a book row
// finds its book by position among the books with hits, a hit row its hit
// by a binary search for the book's first verse plus its row.
//
// Internal ids: 0 for a Bible row; for a book row the Bible's place + 1
// (below 2^16); for a hit row ((Bible's place + 1) << 16) | (book row + 1).
// An id names the row's parent, so no node objects exist.
//
// Columns: 0 "Bible/Book" (the Bible's description with its static text
// " - N verses match", the book name, the hit's reference), 1 "Count" (a
// book's hits and share), 2 "Graph" (a book's hits against the largest
// book, for the delegate to draw).

#include "qvSearchResults.h"

#include <QAbstractItemModel>

#include <memory>
#include <vector>

class TSearchResultModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Roles {
        StaticTextRole = Qt::UserRole + 1,  // the text drawn after the normal text
        LevelRole,
        BookRole,        // 1..66 on levels 1 and 2
        HitIndexRole,    // place in the result's hits on level 2
        VerseIndexRole,  // the hit's first verse
        SpanRole,
        GraphRatioRole,  // level 1, column 2: hits / the largest book's hits
        NewTestamentRole,
        DescriptionRole,  // the Bible's description on every level
    };

    explicit TSearchResultModel(QObject* parent = nullptr);
    ~TSearchResultModel() override;

    // Shows these results (an empty list empties the tree).
    void SetResults(std::vector<std::unique_ptr<TSearchResults>> results);
    void Clear() { SetResults({}); }
    int ResultCount() const { return int(FResults.size()); }
    TSearchResults* Result(int i) const { return FResults[i].get(); }
    // Verses found in all Bibles.
    int TotalHits() const;

    // The "Matches" box: with it off no bracket suffix is shown.
    void SetShowMatches(bool on);
    bool ShowMatches() const { return FShowMatches; }
    // Book-name form of the references (0..3).
    void SetBookAlias(int alias);

    // The result, book and hit place of an index (-1 where not on that level).
    int Level(const QModelIndex& index) const;
    TSearchResults* ResultOf(const QModelIndex& index) const;

    // " [O: 3| S: 1]": the counts of words, Strong's numbers, lemmas and
    // morphology that are not 0; empty when all are 0 or show is false.
    static QString MatchSuffix(int O, int S, int L, int M, bool show);
    // part * 100 / total rounded to the nearest integer, halves to even.
    static int RoundPercent(qint64 part, qint64 total);
    // The book hint of a book row.
    QString BookHint(const QModelIndex& index) const;

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    // Column 0 orders the Bibles by description, column 1 the books in
    // canonical order, column 2 the books by hits; hits keep their order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    struct TPlace {
        int level = -1;
        int sr = -1;    // place in FResults
        int book = -1;  // book number (levels 1, 2)
        int bookRow = -1;
        int hit = -1;   // place in the result's hits (level 2)
    };
    TPlace PlaceOf(const QModelIndex& index) const;
    int SrAtRow(int row) const;
    int BookAtRow(int sr, int row) const;
    int BookRowsOf(int sr) const;

    std::vector<std::unique_ptr<TSearchResults>> FResults;
    std::vector<int> FSrOrder;                 // row -> result
    std::vector<std::vector<int>> FBookOrder;  // per result: row -> book (empty: canonical)
    bool FShowMatches = true;
    int FBookAlias = 3;
};
