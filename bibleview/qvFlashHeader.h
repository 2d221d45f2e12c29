#pragma once
// The floating header of a parallel view: a thin strip over the top of the
// reader that always names the columns of the Bible table, aligned with
// them, while the table's own title row scrolls out of sight. The single
// view uses it too when commentaries stand in columns beside the verses.
//
// The strip is a child of the reader laid over the top of its viewport. It
// keeps what it paints: the titles, cut to their columns, and their
// rectangles. Both are worked out when the document, the scroll position or
// the size changes (DoPosition); a paint only draws them, so the many paints
// of a scroll allocate nothing.
//
// Column positions come from the laid-out table (RvBibleUtil::TableColumns),
// in document coordinates, moved by the reader's horizontal scroll.
// User-interface thread only.

#include "qvColors.h"

#include <QFont>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QTextEdit;
class QTextTable;

// What decides whether the header shows.
struct TFlashHeaderState {
    bool parallel = false;           // the parallel view (else the single one)
    bool showHeaderInParallel = false;
    bool multiVertical = false;      // Bibles stacked one below the other
    int validParVols = 0;            // Bibles shown side by side
    bool showHeaderWithCmts = false;
    bool inlineCmtsAfter = false;    // commentaries follow their verse
    int inlineCmts = 0;              // inline commentaries shown
};
// Parallel view: asked for, side by side, and two Bibles or a commentary.
// Single view: asked for, and a commentary shown beside the verses.
bool FlashHeaderVisible(const TFlashHeaderState& s);

// The column titles: in the parallel view " " + description + " " for each
// Bible, then "abbreviation " for each commentary; in the single view the
// Bible's "description " then the commentaries' "abbreviation ".
QStringList FlashHeaderTitles(bool parallel, const QStringList& bibleDescriptions,
                              const QStringList& cmtAbbreviations);

class TFlashHeader : public QWidget {
    Q_OBJECT

public:
    explicit TFlashHeader(QTextEdit* reader);

    // The titles, the document's background and text colours (a negative
    // text colour, a system one, draws black) and the family of the tab
    // bar's font.
    void SetContent(const QStringList& titles, TColor back, TColor text, const QString& fontFamily);
    // The table the titles stand over, asked for at each placing (null: a
    // blank header).
    std::function<QTextTable*()> TableOf;
    // Places the strip over the reader and works out what it paints.
    void DoPosition();
    // The strip's height: "Wpy" in its font and a little air, at least 14.
    int StripHeight() const;

    const QStringList& Titles() const { return FTitles; }
    // What a paint draws: the titles as cut to their columns and where.
    const QStringList& ShownTitles() const { return FShown; }
    const QList<QRect>& TitleRects() const { return FRects; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    QTextEdit* FReader;
    QStringList FTitles;
    QStringList FShown;
    QList<QRect> FRects;
    QColor FBack = Qt::white;
    QColor FText = Qt::black;
    QFont FFont;
};
