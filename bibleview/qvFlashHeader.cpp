/*
 * Paints a strip of column titles over the top of the reader's viewport, each title above its
 * table column. SetContent stores titles, colours and font and then calls DoPosition, which gets
 * the table from TableOf and fills FRects and FShown in step; paintEvent draws from these two
 * alone. The positions hold for the scroll offset and layout of that moment, so DoPosition must
 * run again after either changes. FlashHeaderVisible and FlashHeaderTitles work on plain values
 * and need no widget.
 */
#include "qvFlashHeader.h"

#include "qvDocUtils.h"
#include "qvQtColors.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextEdit>
#include <QTextTable>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

bool FlashHeaderVisible(const TFlashHeaderState& s)
{
    if (s.parallel)
        return s.showHeaderInParallel && !s.multiVertical && (s.validParVols >= 2 || s.inlineCmts >= 1);
    return s.showHeaderWithCmts && s.inlineCmts >= 1 && !s.inlineCmtsAfter;
}

QStringList FlashHeaderTitles(bool parallel, const QStringList& bibleDescriptions,
                              const QStringList& cmtAbbreviations)
{
    QStringList titles;
    if (parallel) {
        for (const QString& d : bibleDescriptions)
            titles << u" "_s + d + u" "_s;
    } else if (!bibleDescriptions.isEmpty()) {
        titles << bibleDescriptions.first() + u" "_s;
    }
    for (const QString& a : cmtAbbreviations)
        titles << a + u" "_s;
    return titles;
}

TFlashHeader::TFlashHeader(QTextEdit* reader) : QWidget(reader), FReader(reader)
{
    setObjectName(u"FlashHeader"_s);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    FFont.setPointSize(9);
    FFont.setBold(true);
    resize(0, 0);
    hide();
}

void TFlashHeader::SetContent(const QStringList& titles, TColor back, TColor text, const QString& fontFamily)
{
    FTitles = titles;
    FBack = ToQColor(back);
    // A colour value that is negative as a signed 32-bit number is not converted; the text is then
    // black.
    FText = static_cast<int32_t>(text) < 0 ? QColor(Qt::black) : ToQColor(text);
    if (!fontFamily.isEmpty())
        FFont.setFamilies({fontFamily});
    DoPosition();
}

int TFlashHeader::StripHeight() const
{
    return std::max(14, QFontMetrics(FFont).size(Qt::TextSingleLine, u"Wpy"_s).height() + 2);
}

void TFlashHeader::DoPosition()
{
    const int h = StripHeight();
    const QRect vp = FReader->viewport()->geometry();
    setGeometry(vp.x(), vp.y(), vp.width(), h);

    FShown.clear();
    FRects.clear();
    QTextTable* table = TableOf ? TableOf() : nullptr;
    const TTableColumns cols = table ? RvBibleUtil::TableColumns(table) : TTableColumns{};
    const QFontMetrics fm(FFont);
    // Scrolling right moves the titles left with the text: a column at 200 with the bar at 50
    // starts at 150.
    const int dx = -FReader->horizontalScrollBar()->value();
    // Stops at the shorter of columns and titles. Without a table there are no columns, and only
    // the background and the hairline are painted.
    for (int c = 0; c < cols.widths.size() && c < FTitles.size(); ++c) {
        const QRect r(qRound(cols.lefts[c]) + dx, 0, qRound(cols.widths[c]), h);
        FRects << r;
        FShown << fm.elidedText(FTitles[c], Qt::ElideRight, std::max(0, r.width()));
    }
    update();
}

void TFlashHeader::paintEvent(QPaintEvent* e)
{
    Q_UNUSED(e);
    QPainter p(this);
    p.fillRect(rect(), FBack);
    p.setFont(FFont);
    p.setPen(FText);
    for (int i = 0; i < FRects.size(); ++i)
        p.drawText(FRects[i], Qt::AlignCenter | Qt::TextSingleLine, FShown[i]);
    // A hairline under the strip sets it apart from the text it covers.
    p.setPen(FText.lighter(300));
    p.drawLine(0, height() - 1, width(), height() - 1);
}

void TFlashHeader::mouseMoveEvent(QMouseEvent* e)
{
    QWidget::mouseMoveEvent(e);
    update();
}
