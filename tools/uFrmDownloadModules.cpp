/*
 * Shows a catalogue of downloadable titles in a tree that can be grouped, sorted and filtered, and
 * passes the ticked ones to the download window and then to the install window. InitRepositories
 * fetches the repository list, adds the reader's own entries and loads one catalogue;
 * SetTDLModuleInfos then replaces the grid and what was derived from it. The free functions work
 * out groups, shown rows and order as row numbers of that grid, and FilterRows hands the result to
 * TDlmTreeModel::Rebuild. Ticks, groups and tree nodes hold such row numbers, so they mean
 * something for one catalogue only and must change together with it. Settings are read at the
 * first show and written when the window closes.
 */
#include "uFrmDownloadModules.h"

#include "HTTPGet.h"
#include "bsPolyglotUn.h"
#include "qvCoreServices.h"
#include "qvExceptions.h"
#include "qvFormPlacement.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvLangCodes.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvVirtualStringTreeEx.h"
#include "qvWaitBox.h"
#include "uDataMod.h"
#include "uFmHtmlBrowser.h"
#include "uFrmDownloadFiles.h"
#include "uFrmDownloadModulesRepositories.h"
#include "uFrmInstallModules.h"
#include "uInternetUtils.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSizeGrip>
#include <QSplitter>
#include <QAbstractItemModel>

#include <numeric>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Layout, search text and grouping are stored under this section; the repository address, the
// active repository and the title languages go under the general one.
const QString kDlmSection = u"DownloadModules"_s;
const QString kDlmGeneral = u"general"_s;
constexpr int kDlmRowRole = Qt::UserRole + 1;     // the row index, -1 for a group
constexpr int kDlmSecondRole = Qt::UserRole + 2;  // the second text
constexpr int kDlmStatusRole = Qt::UserRole + 3;  // -1 latest, 0 update, 1 not installed

// A key counts as missing when _rcw gives an empty text or "...", so callers can fall back to a
// text of their own instead of showing the placeholder.
bool DlmMessageExists(const QString& key)
{
    const QString s = _rcw(key);
    return !s.isEmpty() && s != u"..."_s;
}

// The flag of an English language name; null when there is none.
QIcon DlmFlag(const QString& langName, bool ghosted)
{
    // Without the image list there is a null icon, which the tree shows as no flag at all.
    if (!dataMod || !dataMod->imgListPNGFlags)
        return {};
    const QIcon flag = dataMod->imgListPNGFlags->Icon(DataMod_ImageIndexFromLangName(langName));
    if (flag.isNull() || !ghosted)
        return flag;
    // The ghosted form is the flag drawn in Qt's disabled look at a fixed 16 by 16 pixels; title
    // cells use it, while group captions take the flag as it is.
    return QIcon(flag.pixmap(16, 16, QIcon::Disabled));
}

// The format follows the reader's locale; an invalid date gives an empty text, so a title without
// a date shows an empty cell.
QString DlmShortDate(const QDateTime& d)
{
    return d.isValid() ? QLocale().toString(d.date(), QLocale::ShortFormat) : QString();
}

// The status pictures: grey ring (not installed), orange arrow (needs an
// update), green tick (latest installed).
QPixmap DlmStatusPicture(int rank)
{
    QPixmap pm(16, 16);
    // A new pixmap has undefined contents, so without this the corners around the circle could
    // show anything.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (rank > 0) {
        p.setPen(QPen(QColor(0x90, 0x90, 0x90), 2));
        p.drawEllipse(QRectF(3, 3, 10, 10));
    } else if (rank == 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xF0, 0x8C, 0x00));
        p.drawEllipse(QRectF(1, 1, 14, 14));
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(QPointF(8, 12), QPointF(8, 4));
        p.drawLine(QPointF(4.5, 7.5), QPointF(8, 4));
        p.drawLine(QPointF(11.5, 7.5), QPointF(8, 4));
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2E, 0x9E, 0x3E));
        p.drawEllipse(QRectF(1, 1, 14, 14));
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(QPointF(4.5, 8), QPointF(7, 10.5));
        p.drawLine(QPointF(7, 10.5), QPointF(11.5, 5));
    }
    return pm;
}

// Ticked rows bold, the abbreviation green after the title, the price
// cell's colour by its kind.
class TDlmDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Both callbacks get the module's row in the grid, not its place in the tree. Paint skips them
    // when they are unset and for group rows, whose row is -1.
    std::function<bool(int row)> Ticked;
    std::function<QColor(int row)> PriceColor;
    // Chooses the lighter green for the abbreviation, to be readable on a dark background.
    bool Dark = false;

    // A row: the height of "Wq" and a padding by the screen's resolution
    // (at least 2 pixels), never less than the style's own.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const int dpi = option.widget ? option.widget->logicalDpiY() : 96;
        // At 96 dpi the padding is 6 pixels and at 144 dpi it is 9; at a very low resolution the
        // lower bound of 2 takes over.
        const int padding = qMax(2, int(std::lround(6.0 * dpi / 96)));
        size.setHeight(qMax(size.height(), QFontMetrics(option.font).boundingRect(u"Wq"_s).height() + padding));
        return size;
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QModelIndex first = index.siblingAtColumn(0);
        const int row = first.data(kDlmRowRole).toInt();
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        // The bold font has to be in the option before anything is drawn or measured, because the
        // place of the abbreviation is worked out from the width of the title in this same font.
        if (row >= 0 && Ticked && Ticked(row))
            opt.font.setBold(true);
        // The colour goes under the cell before the style draws the text over it. Tree columns are
        // one higher than grid columns, because tree column 0 holds the tick box.
        if (row >= 0 && index.column() == TGridModel::COL_PRICE + 1 && PriceColor)
            p->fillRect(opt.rect, PriceColor(row));
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        const QString second = index.data(kDlmSecondRole).toString();
        // Only the title column has a second text; the other cells are left wholly to the style
        // and end here.
        if (second.isEmpty()) {
            style->drawControl(QStyle::CE_ItemViewItem, &opt, p, opt.widget);
            return;
        }
        // The title as usual, then the abbreviation in green.
        const QString text = opt.text;
        // With the text blanked, the style draws just the background, the selection and the flag.
        // The text is put back before the text rectangle is asked for, since the style works that
        // out from the option.
        opt.text = QString();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, p, opt.widget);
        opt.text = text;
        const QRect r = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
        p->save();
        p->setFont(opt.font);
        const QFontMetrics fm(opt.font);
        const bool selected = opt.state & QStyle::State_Selected;
        p->setPen(selected ? opt.palette.color(QPalette::HighlightedText) : opt.palette.color(QPalette::Text));
        const QString shown = fm.elidedText(text, Qt::ElideRight, r.width());
        p->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, shown);
        // The added space is the gap between title and abbreviation. In a cell 200 pixels wide
        // with 150 used, the abbreviation is elided to the remaining 50; when the title fills the
        // cell it is left out.
        const int used = fm.horizontalAdvance(shown + u' ');
        if (used < r.width()) {
            p->setPen(selected ? opt.palette.color(QPalette::HighlightedText)
                               : (Dark ? QColor(0x64, 0xC8, 0x64) : QColor(0x00, 0x66, 0x00)));
            p->drawText(r.adjusted(used, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                        fm.elidedText(second, Qt::ElideRight, r.width() - used));
        }
        p->restore();
    }
};

// The wait box of a loading list or catalogue: the request ends by itself
// (answer, failure or time-out), so neither Escape nor closing takes the
// box away from under it.
class TDlmWaitBox : public TfrmWait {
public:
    // The box starts without a parent, because ShowWait chooses its owner each time. Being modal
    // for the application, it keeps the reader from starting a second request while one runs.
    TDlmWaitBox() : TfrmWait(nullptr) { setWindowModality(Qt::ApplicationModal); }

protected:
    void reject() override {}
    void closeEvent(QCloseEvent* e) override { e->ignore(); }
};

const QString kDlmTranslationSection = u"TfrmDownloadModules"_s;

// Lists and catalogues are small; a server that trickles them, or never
// ends, must not hold the wait box for ever: at least 1 KB in every 30
// seconds (RequestTimeoutMs), and 10 minutes in all.
constexpr qint64 kDlmMinBytesPerTimeout = 1024;

// The reader is told why an answer was not used: the firewall text only
// when no answer came at all.
QString DlmFailureText(THTTPFailure why, const QString& source, const QString& noAnswerKey)
{
    // None and NoAnswer keep the key the caller passed, so the repository list and a catalogue can
    // each have their own wording for silence.
    QString key = noAnswerKey;
    switch (why) {
    case THTTPFailure::TooLarge:
        key = u"rc_dlm_ans_toolarge"_s;
        break;
    case THTTPFailure::CutShort:
        key = u"rc_dlm_ans_cut"_s;
        break;
    case THTTPFailure::TooSlow:
        key = u"rc_dlm_ans_tooslow"_s;
        break;
    case THTTPFailure::None:
    case THTTPFailure::NoAnswer:
        break;
    }
    return _rcw(key).replace(u"%s"_s, source);
}

// Sets the address and the limits in one place, so that the repository list and the catalogues are
// fetched under the same rules. It must run before GetStringSync, which starts the request;
// OnError is left to the caller.
void DlmPrepareRequest(THTTPGet& http, const QString& url, int timeoutMs, int totalMs)
{
    http.URL = url;
    http.MinBytesPerTimeout = kDlmMinBytesPerTimeout;
    http.TransferTimeoutMs = timeoutMs;
    http.TotalTimeoutMs = totalMs;
}

// The host of an address, to name the server of the official list.
QString DlmHost(const QString& url)
{
    // An address that cannot be parsed is returned whole, so the message still names something.
    const std::optional<THTTPURLParts> parts = ParseURL(url);
    return parts ? parts->host : url;
}

}  // namespace

// ---- The model ----

QString TGridModel::GetColumnName(int col) const
{
    // The COL_ constants index this table, so it needs exactly one entry for each, in the same
    // order: the check below is against COL_COUNT and not against the table's length.
    static const char* const names[] = {"Language", "Type", "!", "Title", "Size", "Author", "Last updated", "Price"};
    return col >= 0 && col < COL_COUNT ? QString::fromLatin1(names[col]) : QString();
}

// The one source of cell texts: display, grouping, search and the sorting of text columns go
// through it, so a changed format here also changes how rows group and which searches find them.
// With second set it gives only the bracketed abbreviation, and only for the title column.
QString TGridModel::GetValueAt(int row, int col, bool second) const
{
    if (row < 0 || row >= GetRowCount())
        return {};
    const TDLModuleInfo& m = FRecs.at(row);
    if (second)
        return col == COL_TITLE && !m.Abbrev.isEmpty() ? u"(%1)"_s.arg(m.Abbrev) : QString();
    switch (col) {
    case COL_LANG:
        return DataMod_LangNameEnFromLangID(m.Lang);
    case COL_TYPE:
        return DlmLocalized(m.Typ);
    case COL_TITLE:
        return m.Title;
    case COL_SIZE:
        // Sizes come in KB and are shown in MB with one decimal: 1536 KB becomes 1.5 MB, with the
        // locale's decimal sign.
        return QLocale().toString(m.DlSizeKB / 1024.0, 'f', 1) + u" MB"_s;
    case COL_AUTHOR:
        return m.Author;
    case COL_LASTUPDATE:
        return DlmShortDate(m.VerDate);
    case COL_PRICE:
        // Appreciation is looked at before the price, so such a title shows that text whatever its
        // price is.
        if (m.Appreciation)
            return _rcw(u"rc_dlm_appreciation"_s);
        // Anything up to 0.01 counts as free. The sort key and the cell colour use the same limit
        // and have to change with it.
        if (m.Price <= 0.01)
            return _rcw(u"rc_dlm_free"_s);
        return m.Currency + QLocale().toString(m.Price, 'f', 2);
    // The status column ends here with an empty text: it shows a picture instead, and so the
    // search cannot find a row by its status.
    default:
        return {};
    }
}

// ---- Install states ----

bool TDlmLibrary::IsPackage(const TDLModuleInfo& m, TDLPackage* package) const
{
    // Identifiers are compared without letter case and the first match wins. The package is copied
    // out only on a match; otherwise the caller's variable stays as it was.
    for (const TDLPackage& p : packages)
        if (p.PackInfo.Identifier.compare(m.Identifier, Qt::CaseInsensitive) == 0) {
            if (package)
                *package = p;
            return true;
        }
    return false;
}

// Answers for single modules and packages alike: a package counts as installed only when each of
// its members is. With latest set, each must also be at least as new as the catalogue says, and
// then the members' versions count, not the package's own.
bool TDlmLibrary::IsInstalled(const TDLModuleInfo& m, bool latest) const
{
    const auto one = [this, latest](const TDLModuleInfo& x) {
        const int i = installed.IndexOf(x.Identifier);
        if (i < 0)
            return false;
        // An installed version newer than the catalogue's is also the latest: installed 5 against
        // 4 passes, 3 against 4 does not. The cast makes the comparison one between signed
        // numbers.
        return !latest || qint32(installed.Items().at(i).version) >= x.Version;
    };
    TDLPackage package;
    if (!IsPackage(m, &package))
        return one(m);
    for (const TDLModuleInfo& member : package.ModulesInfo)
        if (!one(member))
            return false;
    return true;
}

// A title already installed in its latest version is not news, however recent it is, and a title
// without a valid date never is.
bool TDlmLibrary::IsNew(const TDLModuleInfo& m, const QDateTime& now) const
{
    if (IsInstalled(m, true) || !m.VerDate.isValid())
        return false;
    // Thirty days are 2,592,000,000 milliseconds, more than a 32-bit int can hold, hence the
    // qint64 at the start of the product. Exactly thirty days still counts, and so does a date in
    // the future, which gives a negative distance.
    return m.VerDate.msecsTo(now) <= qint64(30) * 24 * 3600 * 1000;
}

// Gives -1 for the latest version, 0 for one that can be updated and 1 for not installed; the
// pictures, the tips and the sorting rely on these values. A package with one missing member ranks
// 1, even if its other members are there.
int TDlmLibrary::StatusRank(const TDLModuleInfo& m) const
{
    if (!IsInstalled(m, false))
        return 1;
    return IsInstalled(m, true) ? -1 : 0;
}

// ---- Groups, filter, order ----

QString DlmUserLanguageName()
{
    // Cuts the system locale down to its language: "de_DE" becomes "de".
    const QString code = QLocale::system().name().section(u'_', 0, 0);
    return DataMod_LangNameEnFromLangID(code);
}

// Groups come in the order in which their values first appear in the catalogue, and rows keep
// their order inside a group. Values are compared exactly, so two spellings make two groups. A
// negative column means no grouping and gives an empty list.
TGroupRecs DlmGroupRows(const TGridModel& model, int col, const QString& userLangName)
{
    TGroupRecs groups;
    if (col < 0)
        return groups;
    for (int row = 0; row < model.GetRowCount(); ++row) {
        const QString value = model.GetValueAt(row, col);
        auto it = std::find_if(groups.begin(), groups.end(), [&value](const TGroupRec& g) { return g.Value == value; });
        if (it == groups.end()) {
            groups.append({value, {row}});
        } else {
            it->Indexes.append(row);
        }
    }
    // The first row in the reader's language decides which group comes to the front. The two
    // groups trade places and the others do not move: if that row is in C, then A, B, C becomes C,
    // B, A.
    for (int row = 0; row < model.GetRowCount(); ++row) {
        if (model.GetValueAt(row, TGridModel::COL_LANG) != userLangName)
            continue;
        for (int g = 0; g < groups.size(); ++g)
            if (groups[g].Indexes.contains(row)) {
                if (g > 0)
                    groups.swapItemsAt(0, g);
                break;
            }
        // One row settles it; later rows in that language may lie in other groups and must not
        // move those as well.
        break;
    }
    return groups;
}

bool DlmRowInMode(const TDlmLibrary& lib, const TDLModuleInfo& m, TDLMDVisibleModules mode, const QDateTime& now)
{
    switch (mode) {
    case vmNotInstalled:
        return !lib.IsInstalled(m, false);
    case vmNeedUpdate:
        return lib.NeedsUpdate(m);
    case vmNew:
        return lib.IsNew(m, now);
    // vmAll ends here, as would a mode not named above: nothing is held back.
    default:
        return true;
    }
}

// Searches all the cell texts of a row as one string, without letter case.
bool DlmRowMatches(const TGridModel& model, int row, const QString& search)
{
    if (search.isEmpty())
        return true;
    QString all;
    // Each cell text is set between spaces, so a space typed in the search marks the edge of a
    // word: "ark " also finds a cell that ends in "ark".
    for (int c = 0; c < model.GetColumnCount(); ++c)
        all += u' ' + model.GetValueAt(row, c) + u' ' + u' ' + model.GetValueAt(row, c, true) + u' ';
    return all.contains(search, Qt::CaseInsensitive);
}

// Keeps the order of the rows it is given. The range is checked before the row is read, and the
// mode before the search, so the joined text is built only for rows that the mode lets through.
QList<int> DlmVisibleRows(const TGridModel& model, const TDlmLibrary& lib, const QList<int>& rows,
                          const QString& search, TDLMDVisibleModules mode, const QDateTime& now)
{
    QList<int> out;
    for (int row : rows)
        if (row >= 0 && row < model.GetRowCount() && DlmRowInMode(lib, model.Rec(row), mode, now) &&
            DlmRowMatches(model, row, search))
            out.append(row);
    return out;
}

// A group shows when at least one of its rows does. With all titles in view, a search that matches
// only the caption also keeps the group, then with no rows below it. FilterRows applies the same
// rule in its own loop, so a change belongs in both.
bool DlmGroupVisible(const TGridModel& model, const TDlmLibrary& lib, const TGroupRec& group, const QString& search,
                     TDLMDVisibleModules mode, const QDateTime& now)
{
    if (!DlmVisibleRows(model, lib, group.Indexes, search, mode, now).isEmpty())
        return true;
    return mode == vmAll && (search.isEmpty() || (u' ' + group.Value + u' ').contains(search, Qt::CaseInsensitive));
}

// Gives a negative, zero or positive number in the way of compare, in ascending order; the caller
// turns it round for descending. The column is the tree's, one higher than the grid's.
int DlmCompareRows(const TGridModel& model, const TDlmLibrary& lib, int treeCol, int a, int b,
                   const std::function<bool(int)>& ticked)
{
    // Groups have no row and compare as equal to anything, so they are not moved.
    if (a < 0 || b < 0)
        return 0;
    const TDLModuleInfo& x = model.Rec(a);
    const TDLModuleInfo& y = model.Rec(b);
    // Free titles get the key -1, those with Appreciation set get 0, and the rest their price.
    const auto priceKey = [](const TDLModuleInfo& m) {
        if (m.Appreciation)
            return 0.0;
        return m.Price <= 0.01 ? -1.0 : m.Price;
    };
    switch (treeCol) {
    case 0:
        // A ticked row counts 1 and an unticked one 0, so a descending sort brings the ticked
        // titles to the top.
        return (ticked && ticked(a) ? 1 : 0) - (ticked && ticked(b) ? 1 : 0);
    case TGridModel::COL_INSTALLED + 1:
        return lib.StatusRank(x) - lib.StatusRank(y);
    case TGridModel::COL_SIZE + 1:
        return x.DlSizeKB - y.DlSizeKB;
    case TGridModel::COL_LASTUPDATE + 1: {
        // Only the day counts: two versions from the same day are equal whatever their hours, and
        // then keep the order of the catalogue.
        const QDate dx = x.VerDate.date(), dy = y.VerDate.date();
        if (dx == dy)
            return 0;
        return dx < dy ? -1 : 1;
    }
    case TGridModel::COL_PRICE + 1:
        return int(std::lround(priceKey(x) - priceKey(y)));
    default:
        return model.GetValueAt(a, treeCol - 1).compare(model.GetValueAt(b, treeCol - 1), Qt::CaseInsensitive);
    }
}

// Reads a list such as "0:60,1:120" into pairs of column and width, and drops what cannot be used.
// With nine columns, "0:60,3:5,9:100,x:50" gives only the first pair: 5 is too narrow, column 9
// does not exist and x is no number. A column named twice stays in twice, and since callers apply
// the pairs in order, the later one wins.
QList<std::pair<int, int>> DlmColumnWidths(const QString& text, int columnCount)
{
    QList<std::pair<int, int>> out;
    for (const QString& item : text.split(u',', Qt::SkipEmptyParts)) {
        bool okPos = false, okWidth = false;
        const int pos = item.section(u':', 0, 0).trimmed().toInt(&okPos);
        const int width = item.section(u':', 1, 1).trimmed().toInt(&okWidth);
        if (okPos && okWidth && pos >= 0 && pos < columnCount && width > 10 && width < 1000)
            out.append({pos, width});
    }
    return out;
}

// Falls back to the first repository when the name is not found, so -1 is returned only for an
// empty list.
int DlmRepositoryIndex(const TDLRepositories& repositories, const QString& active)
{
    for (int i = 0; i < repositories.size(); ++i)
        if (repositories[i].Descr == active)
            return i;
    return repositories.isEmpty() ? -1 : 0;
}

// Builds a message key from a catalogue text: "Study Bible" looks for "rc_Study_Bible". A text
// without such a message is returned unchanged, so unknown types still show as they were written.
QString DlmLocalized(const QString& text)
{
    QString key = u"rc_"_s + text;
    key.replace(u" "_s, u"_"_s, Qt::CaseInsensitive);
    return DlmMessageExists(key) ? _rcw(key) : text;
}

// The texts go in through a single arg call, which fills all the places in one pass; a translation
// that happens to contain "%2" is therefore not filled in again.
QString DlmSelectionHtml(int count, double totalMB)
{
    return u"<table><tr>    <td align=\"right\">%1:</td>  <td ><b>%2</b> %3</td></tr><tr>  <td align=\"right\">%4:</td>  "
           u"<td ><b>%5 MB</b></td></tr></table>"_s.arg(_rcw(u"rc_dlm_selected"_s), QString::number(count),
                                                         _rcw(u"rc_dlm_modules"_s), _rcw(u"rc_dlm_totalsize"_s),
                                                         QString::number(totalMB, 'f', 2));
}

// ---- The window ----

// The tree over the catalogue: one row per module, or one per group with
// its modules below, computed from the catalogue when asked for (a
// catalogue of 10,000 titles made 90,000 items, each with its texts and
// tip, every time the window switched to it or changed its grouping). Only
// the rows that pass the view mode and the search text are in it.
class TDlmTreeModel : public QAbstractItemModel {
public:
    // A top-level entry of the tree. Exactly one of row and group is set, the other being -1.
    // Children are bare row numbers and not nodes, so the tree is never more than two levels deep.
    struct TNode {
        int row = -1;         // the module's row, -1 for a group
        int group = -1;       // the group's place in the groups, for a group
        QList<int> children;  // the rows shown below a group
    };
    TfrmDownloadModulesWindow* window = nullptr;
    // The grid, the library and the groups belong to the window; the model only points at them.
    // The grid is null until a catalogue has come, and the nodes must be cleared before the grid
    // or the groups are exchanged.
    const TGridModel* grid = nullptr;
    const TDlmLibrary* lib = nullptr;
    const TGroupRecs* groups = nullptr;  // null: no grouping
    bool groupFlags = false;             // a flag before each group's caption
    // The model stores no ticks. It asks the window through ticked and reports a click through
    // onTick, which may refuse the change.
    std::function<bool(int)> ticked;
    std::function<void(int, bool)> onTick;
    std::function<QString(const TDLModuleInfo&)> summary;
    QStringList headers;
    // An index tells its level by its internal id: 0 for an entry of this list, and t + 1 for a
    // child of entry t. The child in row 2 below the first entry has row 2 and id 1.
    QList<TNode> top;

    explicit TDlmTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

    // The nodes for these rows shown per group (rows: the shown rows of
    // all when there is no grouping; shownGroups: the groups that show),
    // in the order of cmp when it is given; the view keeps what it had
    // where it is still there.
    void Rebuild(const QList<int>& rows, const QList<std::pair<int, QList<int>>>& shownGroups,
                 const std::function<bool(int, int)>& less)
    {
        // The new nodes are built aside, because the old ones in top are still needed to find out
        // what the view's persistent indexes stand for.
        QList<TNode> next;
        if (!groups) {
            for (int r : rows)
                next.append(TNode{r, -1, {}});
            // A stable sort keeps rows that compare equal in the order of the catalogue.
            if (less)
                std::stable_sort(next.begin(), next.end(), [&](const TNode& a, const TNode& b) { return less(a.row, b.row); });
        } else {
            // Only the rows inside a group are sorted; the groups stay in the order they came in,
            // with the reader's language in front.
            for (const auto& [g, children] : shownGroups) {
                TNode n{-1, g, children};
                if (less)
                    std::stable_sort(n.children.begin(), n.children.end(), less);
                next.append(n);
            }
        }
        // A layout change instead of a reset lets the view carry its current row and its expanded
        // groups over a new filter or sort order.
        Q_EMIT layoutAboutToBeChanged();
        const QModelIndexList before = persistentIndexList();
        struct TKey {
            int row, group, column;
        };
        // Each persistent index is noted by its module row or group, since its position in the
        // tree is about to lose its meaning.
        QList<TKey> keys;
        keys.reserve(before.size());
        for (const QModelIndex& i : before) {
            const TNode* n = NodeOf(i);
            keys.append(n ? TKey{n->row, n->group, i.column()}
                          : TKey{i.parent().isValid() ? RowAt(i) : -1, -1, i.column()});
        }
        // From here on the old indexes can no longer be resolved through NodeOf or RowAt, so the
        // keys must be complete by now.
        top = std::move(next);
        // These tables lead from a row or group to its new place. They save a walk over the whole
        // tree for each index the view holds.
        QHash<int, QModelIndex> topOfRow, topOfGroup;
        QHash<int, QModelIndex> childOfRow;
        for (int t = 0; t < top.size(); ++t) {
            if (top[t].row >= 0)
                topOfRow.insert(top[t].row, createIndex(t, 0, quintptr(0)));
            else
                topOfGroup.insert(top[t].group, createIndex(t, 0, quintptr(0)));
            for (int c = 0; c < top[t].children.size(); ++c)
                childOfRow.insert(top[t].children[c], createIndex(c, 0, quintptr(t + 1)));
        }
        QModelIndexList after;
        after.reserve(before.size());
        for (const TKey& k : keys) {
            QModelIndex i;
            // An entry that was filtered out is not found and gives an invalid index, so the view
            // forgets it.
            if (k.group >= 0)
                i = topOfGroup.value(k.group);
            else if (k.row >= 0)
                i = groups ? childOfRow.value(k.row) : topOfRow.value(k.row);
            // The tables hold indexes of column 0 only; the column the view had is put back here.
            after.append(i.isValid() ? i.siblingAtColumn(k.column) : QModelIndex());
        }
        changePersistentIndexList(before, after);
        Q_EMIT layoutChanged();
    }
    // A full reset: the view loses its current row and its expanded groups. It is meant for a new
    // catalogue or a new grouping, where the old entries cannot be matched.
    void Clear()
    {
        beginResetModel();
        top.clear();
        endResetModel();
    }

    // The node of a top-level index, null below a group.
    const TNode* NodeOf(const QModelIndex& i) const
    {
        return i.isValid() && i.internalId() == 0 && i.row() < top.size() ? &top[i.row()] : nullptr;
    }
    // The module's row of an index, -1 for a group.
    int RowAt(const QModelIndex& i) const
    {
        if (!i.isValid())
            return -1;
        if (i.internalId() == 0)
            return i.row() < top.size() ? top[i.row()].row : -1;
        // Undoes the + 1 of the internal id to get the parent's place in top.
        const int t = int(i.internalId()) - 1;
        return t < top.size() && i.row() < top[t].children.size() ? top[t].children[i.row()] : -1;
    }
    // Walks the tree for a module's row and gives an invalid index when the row is filtered out;
    // SetRowTicked uses that to tell whether a row is shown.
    QModelIndex IndexOfRow(int row) const
    {
        for (int t = 0; t < top.size(); ++t) {
            if (top[t].row == row)
                return createIndex(t, 0, quintptr(0));
            if (const qsizetype c = top[t].children.indexOf(row); c >= 0)
                return createIndex(int(c), 0, quintptr(t + 1));
        }
        return {};
    }
    // Reports the whole row, not just its tick box, because ticking also turns the other cells
    // bold. A row that is not shown needs no signal.
    void RowChanged(int row)
    {
        const QModelIndex i = IndexOfRow(row);
        if (i.isValid())
            Q_EMIT dataChanged(i, i.siblingAtColumn(TGridModel::COL_COUNT));
    }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override
    {
        // COL_COUNT itself is a valid column, since the tree has the tick column in addition to
        // those of the grid.
        if (row < 0 || column < 0 || column > TGridModel::COL_COUNT)
            return {};
        if (!parent.isValid())
            return row < top.size() ? createIndex(row, column, quintptr(0)) : QModelIndex();
        // A parent that is itself a child has nothing below it.
        if (parent.internalId() != 0 || parent.row() >= top.size() || row >= top[parent.row()].children.size())
            return {};
        return createIndex(row, column, quintptr(parent.row() + 1));
    }
    QModelIndex parent(const QModelIndex& child) const override
    {
        if (!child.isValid() || child.internalId() == 0)
            return {};
        return createIndex(int(child.internalId()) - 1, 0, quintptr(0));
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        if (!parent.isValid())
            return int(top.size());
        // Qt's convention is that only column 0 carries children; other columns of a group must
        // report none.
        if (parent.column() != 0 || parent.internalId() != 0 || parent.row() >= top.size())
            return 0;
        return int(top[parent.row()].children.size());
    }
    int columnCount(const QModelIndex& = {}) const override { return TGridModel::COL_COUNT + 1; }
    bool hasChildren(const QModelIndex& parent = {}) const override { return rowCount(parent) > 0; }

    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal || section < 0 || section >= headers.size())
            return {};
        if (role == Qt::DisplayRole)
            return headers[section];
        if (role == Qt::TextAlignmentRole && section == TGridModel::COL_SIZE + 1)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    // Takes header texts set from outside, as a translation does. Translate reads them back
    // through headerData, so both must use the same list.
    bool setHeaderData(int section, Qt::Orientation o, const QVariant& value, int role) override
    {
        if (o != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::EditRole) || section < 0
            || section >= headers.size())
            return false;
        headers[section] = value.toString();
        Q_EMIT headerDataChanged(o, section, section);
        return true;
    }

    Qt::ItemFlags flags(const QModelIndex& i) const override
    {
        if (!i.isValid())
            return Qt::NoItemFlags;
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        const int row = RowAt(i);
        // Only a module that can be downloaded gets a tick box, and only in the first column;
        // groups have none.
        if (i.column() == 0 && row >= 0 && Checkable(row))
            f |= Qt::ItemIsUserCheckable;
        if (!hasChildren(i))
            f |= Qt::ItemNeverHasChildren;
        return f;
    }
    // A module whose download address equals its base address cannot be ticked, whether by its
    // box, by a double click or through SetRowTicked. The row must be a real one: the grid is read
    // without a check, which holds because nodes exist only while there is a grid.
    bool Checkable(int row) const
    {
        const TDLModuleInfo& m = grid->Rec(row);
        return m.URL != m.BaseURL;
    }
    // Passes the wish on and stores nothing. The window may ask the reader first and leave the
    // tick as it was; the view then reads the state again through ticked.
    bool setData(const QModelIndex& i, const QVariant& value, int role) override
    {
        const int row = RowAt(i);
        if (role != Qt::CheckStateRole || i.column() != 0 || row < 0 || !Checkable(row) || !onTick)
            return false;
        onTick(row, value.toInt() == Qt::Checked);
        return true;
    }

    QVariant data(const QModelIndex& i, int role) const override
    {
        if (!i.isValid() || !grid)
            return {};
        const int row = RowAt(i);
        const int c = i.column();
        // Answered before groups are told from modules, so the delegate and the window can ask any
        // cell for its row and get -1 for a group.
        if (role == kDlmRowRole)
            return row;
        if (row < 0) {
            // A group: its caption in the first column, bold.
            const TNode* n = NodeOf(i);
            // The other columns of a group row are empty; its caption is drawn across them.
            if (!n || !groups || n->group < 0 || n->group >= groups->size() || c != 0)
                return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
            const QString caption = groups->at(n->group).Value;
            switch (role) {
            case Qt::DisplayRole: return caption;
            case Qt::FontRole: {
                QFont f = window->font();
                f.setBold(true);
                return f;
            }
            case Qt::DecorationRole: return groupFlags ? QVariant(DlmFlag(caption, false)) : QVariant();
            default: return {};
            }
        }
        if (c == 0) {
            if (role == Qt::CheckStateRole && Checkable(row))
                return ticked && ticked(row) ? Qt::Checked : Qt::Unchecked;
            return {};
        }
        const int col = c - 1;
        switch (role) {
        case Qt::DisplayRole: return grid->GetValueAt(row, col);
        case kDlmSecondRole: return grid->GetValueAt(row, col, true);
        case kDlmStatusRole: return col == TGridModel::COL_INSTALLED ? QVariant(lib->StatusRank(grid->Rec(row))) : QVariant();
        case Qt::TextAlignmentRole:
            return col == TGridModel::COL_SIZE ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
        case Qt::DecorationRole:
            if (col == TGridModel::COL_INSTALLED) {
                // Made at the first call and then kept, because a pixmap needs the running
                // application. The order matches the rank plus one: -1 picks the tick, 0 the
                // arrow, 1 the ring.
                static const QPixmap pictures[] = {DlmStatusPicture(-1), DlmStatusPicture(0), DlmStatusPicture(1)};
                return pictures[lib->StatusRank(grid->Rec(row)) + 1];
            }
            if (col == TGridModel::COL_TITLE)
                return DlmFlag(grid->GetValueAt(row, TGridModel::COL_LANG), true);
            return {};
        case Qt::ToolTipRole:
            if (col == TGridModel::COL_INSTALLED) {
                const int rank = lib->StatusRank(grid->Rec(row));
                return _rcw(rank > 0    ? u"rc_dlm_st_notinstalled"_s
                            : rank == 0 ? u"rc_dlm_st_neweravail"_s
                                        : u"rc_dlm_st_latestinstalled"_s);
            }
            // Cells other than the status show the module's summary as their tip.
            return summary ? summary(grid->Rec(row)) : QString();
        default: return {};
        }
    }
};


// Builds the controls in code and wires them up; no catalogue is loaded here. The tree model gets
// its callbacks before the view gets the model, and the translator runs last, when all the
// controls it may name exist.
TfrmDownloadModulesWindow::TfrmDownloadModulesWindow(QWidget* owner) : QDialog(owner)
{
    setObjectName(u"frmDownloadModules"_s);
    setWindowTitle(u"Download Titles"_s);
    setSizeGripEnabled(false);
    resize(900, 560);

    auto* top = new QHBoxLayout;
    lblCurrentRepository = new QLabel(this);
    lblCurrentRepository->setObjectName(u"lblCurrentRepository"_s);
    lblCurrentRepository->setCursor(Qt::PointingHandCursor);
    // A label has no click signal, so eventFilter watches its mouse presses and opens the menu
    // below it.
    lblCurrentRepository->installEventFilter(this);
    QFont bold = lblCurrentRepository->font();
    bold.setBold(true);
    lblCurrentRepository->setFont(bold);
    popupRepositories = new QMenu(this);
    popupRepositories->setObjectName(u"popupRepositories"_s);
    // LoadRepositoriesMenu puts the repositories after the first entry and before the separator,
    // so this heading has to stay first and the separator second.
    QAction* label = popupRepositories->addAction(u"Repositories"_s);
    label->setObjectName(u"lblRepositories"_s);
    label->setEnabled(false);
    popupRepositories->addSeparator();
    QAction* edit = popupRepositories->addAction(u"Edit Repositories..."_s);
    edit->setObjectName(u"cmdEditRepositories"_s);
    connect(edit, &QAction::triggered, this, &TfrmDownloadModulesWindow::cmdEditRepositoriesClick);

    btnTitles = new QToolButton(this);
    btnTitles->setObjectName(u"btnTitles"_s);
    btnTitles->setPopupMode(QToolButton::InstantPopup);
    btnTitles->setToolButtonStyle(Qt::ToolButtonTextOnly);
    popupTitles = new QMenu(this);
    popupTitles->setObjectName(u"popupTitles"_s);
    auto* titlesGroup = new QActionGroup(this);
    const std::pair<const char*, const char*> titles[] = {
        {"cmdVisNew", "Show New Titles (added in the last 30 days)!"},
        {"cmdVisNotInstalled", "Show titles not already installed"},
        {"cmdVisNeedUpdate", "Show titles for which a newer version exists"},
        {"cmdVisAll", "Show all titles"}};
    // In the same order as the texts above; the loop joins the two lists by position.
    const TDLMDVisibleModules modes[] = {vmNew, vmNotInstalled, vmNeedUpdate, vmAll};
    for (int i = 0; i < 4; ++i) {
        QAction* a = popupTitles->addAction(QString::fromLatin1(titles[i].second));
        a->setObjectName(QString::fromLatin1(titles[i].first));
        a->setCheckable(true);
        a->setData(int(modes[i]));
        titlesGroup->addAction(a);
        connect(a, &QAction::triggered, this, [this, mode = modes[i]] { SetVisibleModules(mode); });
    }
    btnTitles->setMenu(popupTitles);

    btnGroupBY = new QToolButton(this);
    btnGroupBY->setObjectName(u"btnGroupBY"_s);
    btnGroupBY->setPopupMode(QToolButton::InstantPopup);
    btnGroupBY->setToolButtonStyle(Qt::ToolButtonTextOnly);
    popupGroup = new QMenu(this);
    popupGroup->setObjectName(u"popupGroup"_s);
    auto* groupGroup = new QActionGroup(this);
    const std::pair<const char*, const char*> groups[] = {{"cmdGroupType", "Group by Type"},
                                                          {"cmdGroupLang", "Group by Language"},
                                                          {"cmdGroupAuthor", "Group by Author"},
                                                          {"cmdGroupNone", "[No Grouping]"}};
    // The grid column that belongs to each entry above, with -1 for no grouping.
    const int groupCols[] = {TGridModel::COL_TYPE, TGridModel::COL_LANG, TGridModel::COL_AUTHOR, -1};
    for (int i = 0; i < 4; ++i) {
        QAction* a = popupGroup->addAction(QString::fromLatin1(groups[i].second));
        a->setObjectName(QString::fromLatin1(groups[i].first));
        a->setCheckable(true);
        a->setData(groupCols[i]);
        groupGroup->addAction(a);
        // Choosing the grouping already in use refills nothing, but still brings the groups back
        // to the state of the expand button.
        connect(a, &QAction::triggered, this, [this, col = groupCols[i]] {
            if (col != FGroupByCol) {
                SetGroupByCol(col);
                DisplayModules();
            }
            UpdateOptionLabels();
            Expand();
        });
    }
    btnGroupBY->setMenu(popupGroup);

    txtFilter = new QLineEdit(this);
    txtFilter->setObjectName(u"txtFilter"_s);
    txtFilter->setClearButtonEnabled(true);
    txtFilter->setMinimumWidth(160);
    txtFilter->setMaximumWidth(320);
    txtFilter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(txtFilter, &QLineEdit::textChanged, this, [this](const QString& text) {
        // A search of blanks only is emptied. The clearing sends textChanged again with an empty
        // text, and that second call does the filtering, hence the return.
        if (!text.isEmpty() && text.trimmed().isEmpty()) {
            txtFilter->clear();
            return;
        }
        FilterRows();
    });
    auto* lblLng = new QLabel(u"Lng:"_s, this);
    lblLng->setObjectName(u"lblAddTitleLang"_s);
    FTxtAddTitleLang = new QLineEdit(this);
    FTxtAddTitleLang->setObjectName(u"txtAddTitleLang"_s);
    FTxtAddTitleLang->setMinimumWidth(60);
    FTxtAddTitleLang->setMaximumWidth(90);
    connect(FTxtAddTitleLang, &QLineEdit::editingFinished, this, &TfrmDownloadModulesWindow::txtAddTitleLangDone);
    cmdExpandAll = new QToolButton(this);
    cmdExpandAll->setObjectName(u"cmdExpandAll"_s);
    cmdExpandAll->setCheckable(true);
    // Checked before the signal is connected: toggled would otherwise call Expand while the tree
    // does not exist yet.
    cmdExpandAll->setChecked(true);
    cmdExpandAll->setText(u"+/-"_s);
    cmdExpandAll->setToolTip(u"Expand or collapse all groups"_s);
    connect(cmdExpandAll, &QToolButton::toggled, this, [this] { Expand(); });

    // Two rows, so a narrow window still has room for each control: the
    // repository, the search field and the languages; then the view mode,
    // the grouping and the expand button.
    top->addWidget(lblCurrentRepository);
    top->addStretch(1);
    top->addWidget(txtFilter, 1);
    top->addWidget(lblLng);
    top->addWidget(FTxtAddTitleLang);
    auto* options = new QHBoxLayout;
    options->addWidget(btnTitles);
    options->addWidget(btnGroupBY);
    options->addWidget(cmdExpandAll);
    options->addStretch(1);

    splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(u"splitter"_s);
    fmHtmlBrowser = new TfmHtmlBrowser(splitter);
    fmHtmlBrowser->setObjectName(u"fmHtmlBrowser"_s);
    // Until a catalogue is there the pane says what it is for.
    fmHtmlBrowser->SetHTMLContent(_rcw(u"rc_dlm_selmod"_s));
    fmHtmlBrowser->setMinimumWidth(120);
    auto* right = new QWidget(splitter);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    vt = new TVirtualStringTreeEx(right);
    vt->setObjectName(u"vt"_s);
    FModel = new TDlmTreeModel(this);
    FModel->window = this;
    FModel->lib = &FLib;
    FModel->ticked = [this](int row) { return FSelectedIdxs.contains(row); };
    FModel->onTick = [this](int row, bool on) { vtChecked(row, on); };
    FModel->summary = [this](const TDLModuleInfo& m) { return GetModuleSummary(m); };
    vt->setModel(FModel);
    vt->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vt->setSelectionMode(QAbstractItemView::SingleSelection);
    // Lets the view measure one row instead of each of them, which matters for a long catalogue.
    // It asks that the delegate gives all rows the same height.
    vt->setUniformRowHeights(true);
    vt->setAllColumnsShowFocus(true);
    vt->header()->setSectionsClickable(true);
    // "column.widths" names columns by their place: the places stay fixed.
    vt->header()->setSectionsMovable(false);
    vt->header()->setSortIndicatorShown(true);
    // The header: the height of "Wq" one point larger than the rows, and 8.
    QFont headerFont = vt->font();
    // A font set in pixels reports a negative point size and is left as it is.
    if (headerFont.pointSizeF() > 0)
        headerFont.setPointSizeF(headerFont.pointSizeF() + 1);
    vt->header()->setMinimumHeight(QFontMetrics(headerFont).boundingRect(u"Wq"_s).height() + 8);
    auto* delegate = new TDlmDelegate(vt);
    delegate->Ticked = [this](int row) { return FSelectedIdxs.contains(row); };
    // Blue tint for Appreciation, green for free and red for a price, by the same limit of 0.01 as
    // the cell text.
    delegate->PriceColor = [this](int row) {
        const TDLModuleInfo& m = FGridModel->Rec(row);
        if (m.Appreciation)
            return QColor(0xCC, 0xF2, 0xFF);
        return m.Price <= 0.01 ? QColor(0xEF, 0xFF, 0xEF) : QColor(0xFD, 0xF2, 0xF2);
    };
    // Read once, from the background the tree has at this moment; a later change of palette does
    // not reach the delegate.
    delegate->Dark = vt->palette().color(QPalette::Base).lightness() < 128;
    vt->setItemDelegate(delegate);
    connect(vt->header(), &QHeaderView::sectionClicked, this, &TfrmDownloadModulesWindow::vtHeaderClick);
    // A double click anywhere on a module turns its tick round. It goes through vtChecked, so the
    // question about a version already installed is asked here too.
    connect(vt, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        const int row = FModel->RowAt(index);
        if (row >= 0 && FModel->Checkable(row))
            vtChecked(row, !FSelectedIdxs.contains(row));
    });
    vt->OnChange = [this](TVirtualStringTreeEx*, const QModelIndex&) { vtChange(); };
    rightLayout->addWidget(vt, 1);

    pnlGridBottom = new QWidget(right);
    pnlGridBottom->setObjectName(u"pnlGridBottom"_s);
    auto* bottom = new QHBoxLayout(pnlGridBottom);
    bottom->setContentsMargins(10, 4, 4, 4);
    lblSelection = new QLabel(pnlGridBottom);
    lblSelection->setObjectName(u"lblSelection"_s);
    lblSelection->setTextFormat(Qt::RichText);
    cmdDownload = new QPushButton(u"Download and Install..."_s, pnlGridBottom);
    cmdDownload->setObjectName(u"cmdDownload"_s);
    // Enter belongs to the fields ("Lng:" reloads on it), not to this button.
    cmdDownload->setAutoDefault(false);
    connect(cmdDownload, &QPushButton::clicked, this, &TfrmDownloadModulesWindow::cmdDownloadClick);
    bottom->addWidget(lblSelection, 1);
    bottom->addWidget(cmdDownload, 0, Qt::AlignVCenter);
    bottom->addWidget(new QSizeGrip(pnlGridBottom), 0, Qt::AlignBottom | Qt::AlignRight);
    rightLayout->addWidget(pnlGridBottom);
    splitter->addWidget(fmHtmlBrowser);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({250, 650});

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(options);
    layout->addWidget(splitter, 1);

    // The columns and their English headers, then the reader's language.
    FHeaderTexts = QStringList{QString()};
    // An empty grid is enough to ask for the column names. The list starts with an empty text for
    // the tick column, so it is indexed by tree column.
    for (int c = 0; c < TGridModel::COL_COUNT; ++c)
        FHeaderTexts << TGridModel(TDLModuleInfos{}).GetColumnName(c);
    FModel->headers = FHeaderTexts;
    auto* polTr = new TbsPolyglotTranslator(this);
    polTr->setObjectName(u"polTr"_s);
    // Set before Translate is called, so that the window's own section is applied in the first
    // translation as well.
    polTr->AfterTranslate = [this] { Translate(); };
    polTr->SetManager(g_polMgr);
    polTr->Translate();

    vt->viewport()->installEventFilter(this);
    // When another column changes its width, the title takes up the difference. Its own changes
    // are left out, or each fitting would set off the next.
    connect(vt->header(), &QHeaderView::sectionResized, this, [this](int column) {
        if (column != TGridModel::COL_TITLE + 1)
            FitTitleColumn();
    });
    UpdateBottomPanel();
    UpdateOptionLabels();
}

TfrmDownloadModulesWindow::~TfrmDownloadModulesWindow()
{
    // The box may hang on the parent window or have no parent at all, so it is not sure to go with
    // this window's children.
    delete FWait;
}

void TfrmDownloadModulesWindow::Translate()
{
    // The window's texts live under the section of its form name, which is
    // not the class name the translator would look for.
    TbsCorePolyglot* core = TbsCorePolyglot::GetCorePolyglot();
    auto* polTr = findChild<TbsPolyglotTranslator*>(u"polTr"_s, Qt::FindDirectChildrenOnly);
    const auto& translateKey = CoreServices().translateFormKey;
    if (core && polTr && translateKey)
        for (const QString& line : core->GetSectionLines(kDlmTranslationSection)) {
            // Only the first "=" divides the line, so a value may contain more of them: "x=a=b"
            // gives the key x and the value "a=b". Lines without one, or with nothing before it,
            // are skipped.
            const qsizetype eq = line.indexOf(u'=');
            if (eq <= 0)
                continue;
            const QString key = line.left(eq).trimmed();
            try {
                translateKey(this, key, line.mid(eq + 1), polTr);
            } catch (const EQvException&) {
                // One bad value keeps the English text of that control only.
            }
        }
    // The translated headers are taken back from the model, because DisplayModules sets the
    // model's headers from FHeaderTexts at each refill and would otherwise bring the English ones
    // back.
    for (int c = 0; c < FHeaderTexts.size() && c < FModel->columnCount(); ++c)
        FHeaderTexts[c] = FModel->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    UpdateOptionLabels();
}

// The box is made at the first need and then used again.
void TfrmDownloadModulesWindow::ShowWait(const QString& text)
{
    if (!FWait)
        FWait = new TDlmWaitBox;
    // The first loading may run before this window is on screen; until then the parent window
    // carries the box.
    QWidget* owner = isVisible() ? this : parentWidget();
    // The flags are passed along because setParent without them would make the box a plain child
    // instead of a window. A change of parent also hides it, so show must come afterwards.
    if (FWait->parentWidget() != owner)
        FWait->setParent(owner, FWait->windowFlags());
    FWait->SetWaitMessasge(text);
    FWait->show();
    FWait->raise();
}

void TfrmDownloadModulesWindow::HideWait()
{
    if (FWait)
        FWait->hide();
    // The keys come back to this window, not to the box that went.
    if (isVisible())
        activateWindow();
}

// The clock can be replaced through NowOverride, so the thirty days of the new titles can be
// judged from a fixed moment.
QDateTime TfrmDownloadModulesWindow::Now() const
{
    return NowOverride ? NowOverride() : QDateTime::currentDateTime();
}

// Nothing is redrawn here, so the list of installed modules should be set before a catalogue is
// loaded.
void TfrmDownloadModulesWindow::Initialize(const TRepoModulesList& list)
{
    // The list is kept sorted and compared without letter case by itself.
    FLib.installed = list;
}

// Returns false only when there is no repository at all. A catalogue that could not be loaded has
// its own message and still gives true.
bool TfrmDownloadModulesWindow::InitRepositories()
{
    ShowWait(_rcw(u"rc_dlm_loadingrepinfo"_s));
    // An address in the ini file takes the place of the built-in one.
    const QString listURL = iniFile ? iniFile->ReadString(kDlmGeneral, u"official.repositories.url"_s,
                                                          QString::fromUtf16(kDefaultOfficialRepositoriesURL))
                                    : QString::fromUtf16(kDefaultOfficialRepositoriesURL);
    THTTPGet http;
    bool failed = false;
    http.OnError = [&failed](QObject*) { failed = true; };
    DlmPrepareRequest(http, RepositoryListRequestURL(listURL), RequestTimeoutMs, RequestTotalTimeoutMs);
    const QString text = http.GetStringSync();
    HideWait();
    // A list that cannot be had counts as an empty one: the reader's own
    // repositories are still there to choose (and to edit, which saves them).
    TDLRepositories repositories;
    if (!failed && !text.isEmpty()) {
        repositories = ParseRepositories(text);
        // Only the fetched descriptions are translated; the reader's own are added later and stay
        // as they were typed. The stored name of the active repository is compared with these
        // texts.
        for (TDLRepository& r : repositories)
            r.Descr = DlmLocalized(r.Descr);
    }
    // Tells an answer that holds no repositories from no usable answer, since the reader gets a
    // different message for each. A text of blanks only counts as no answer.
    const bool answered = !failed && !text.trimmed().isEmpty();
    if (iniFile)
        repositories += TfrmDownloadModulesRepositories::LoadFromIni(*iniFile);
    FDLRepositories = repositories;
    if (FDLRepositories.isEmpty()) {
        FDLRepositoryIdx = -1;
        const QString host = DlmHost(listURL);
        ShowMessageW(answered ? _rcw(u"rc_dlm_ans_notrepolist"_s).replace(u"%s"_s, host)
                              : DlmFailureText(http.Failure(), host, u"rc_dlm_repinfofail"_s),
                     MB_OK | MB_ICONWARNING, this);
        return false;
    }
    // The list is not empty at this point, so the index is a valid one and can be used below
    // without a check.
    FDLRepositoryIdx = DlmRepositoryIndex(
        FDLRepositories, iniFile ? iniFile->ReadString(kDlmGeneral, u"active.repository"_s, QString()) : QString());
    LoadRepositoriesMenu(FDLRepositories, FDLRepositories[FDLRepositoryIdx].Descr);
    LoadModulesFromRepository(FDLRepositories[FDLRepositoryIdx]);
    return true;
}

// Returns true only when the new catalogue is on show. Each failure ends before SetTDLModuleInfos,
// so the catalogue shown until then keeps its rows and its ticks.
bool TfrmDownloadModulesWindow::LoadModulesFromRepository(const TDLRepository& repository)
{
    ShowWait(_rcw(u"rc_dlm_loadingmods"_s).replace(u"%s"_s, repository.Descr));
    THTTPGet http;
    bool failed = false;
    http.OnError = [&failed](QObject*) { failed = true; };
    DlmPrepareRequest(http, CatalogueRequestURL(repository.URL), RequestTimeoutMs, RequestTotalTimeoutMs);
    QString text = http.GetStringSync();
    // The box has to go before a message can come up: it cannot be closed by the reader and would
    // stay on screen behind it.
    HideWait();
    // A byte-order mark, whether decoded or read as three characters.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    else if (text.startsWith(u"\u00EF\u00BB\u00BF"_s))
        text.remove(0, 3);
    // No answer at all, or an empty one: the reader is told; the catalogue
    // shown stays.
    if (failed || text.isEmpty()) {
        ShowMessageW(DlmFailureText(http.Failure(), repository.Descr, u"rc_dlm_modinfofail"_s),
                     MB_OK | MB_ICONWARNING, this);
        return false;
    }
    // What arrived whole but cannot be a catalogue is named; a catalogue
    // cut in transit is never shown as if it were the whole one.
    static const QHash<TDLCatalogueFault, QString> faultKeys = {
        {TDLCatalogueFault::NotCatalogue, u"rc_dlm_ans_notcatalogue"_s},
        {TDLCatalogueFault::CutShort, u"rc_dlm_ans_cut"_s},
        {TDLCatalogueFault::Unreadable, u"rc_dlm_ans_unreadable"_s}};
    if (const TDLCatalogueFault fault = CheckCatalogue(text); fault != TDLCatalogueFault::None) {
        ShowMessageW(_rcw(faultKeys.value(fault)).replace(u"%s"_s, repository.Descr), MB_OK | MB_ICONWARNING,
                     this);
        return false;
    }
    const QString langs =
        iniFile ? iniFile->ReadString(kDlmGeneral, u"check.for.new.titles.langs"_s, QString()) : QString();
    // The same text is read twice: once for the modules, limited to the reader's languages, and
    // once for the packages, which take no such limit.
    SetTDLModuleInfos(ParseDLModuleInfoXMLForLanguages(text, langs), ParsePackages(text));
    return true;
}

// Puts a catalogue in place of the one shown.
void TfrmDownloadModulesWindow::SetTDLModuleInfos(const TDLModuleInfos& modules, const TDLPackages& packages)
{
    fmHtmlBrowser->SetHTMLContent(_rcw(u"rc_dlm_selmod"_s));
    // Neither a row nor the -1 that stands for no module, so the next row chosen loads its page
    // even if it has the same number as the one shown before.
    FShownRow = -2;
    FLib.packages = packages;
    // Ticks name rows of the catalogue shown: another catalogue drops them.
    FSelectedIdxs.clear();
    // The order matters: the nodes go first, then the pointer, and only then is the old grid
    // destroyed by the assignment. The view could otherwise ask the model for rows of a grid that
    // is gone.
    FModel->Clear();
    FModel->grid = nullptr;
    FGridModel = std::make_unique<TGridModel>(modules);
    FModel->grid = FGridModel.get();
    FGroupByCol = -1;
    // Each catalogue starts grouped by type.
    SetGroupByCol(TGridModel::COL_TYPE);
    DisplayModules();
    vt->OptimizedFullExpand();
    UpdateBottomPanel();
    UpdateOptionLabels();
}

// Works out the groups again and marks the menu entry, but does not touch the tree. The nodes hold
// places in FGroupRecs, so DisplayModules has to follow each call.
void TfrmDownloadModulesWindow::SetGroupByCol(int col)
{
    FGroupByCol = col;
    FGroupRecs = FGridModel ? DlmGroupRows(*FGridModel, col, DlmUserLanguageName()) : TGroupRecs{};
    for (QAction* a : popupGroup->actions())
        a->setChecked(a->data().toInt() == col);
}

// Refills the tree after a change of catalogue or grouping. For a change of search, mode or order
// FilterRows is enough, and it keeps the view's state.
void TfrmDownloadModulesWindow::DisplayModules()
{
    // While this is set, vtChecked ignores ticks.
    FFilling = true;
    // The columns keep their widths across the refill.
    QList<int> widths;
    // Widths are kept only if rows were on show. After a new catalogue the tree is already empty
    // here, and the widths come from ApplyColumnLayout.
    if (FModel->rowCount() > 0)
        for (int c = 0; c < FModel->columnCount(); ++c)
            widths << vt->header()->sectionSize(c);
    FModel->Clear();
    FModel->headers = FHeaderTexts;
    FModel->groups = FGroupByCol >= 0 ? &FGroupRecs : nullptr;
    FModel->groupFlags = FGroupByCol == TGridModel::COL_LANG;
    ApplyColumnLayout();
    // The title width is worked out from the others and the status column is fixed, so neither is
    // put back.
    for (int c = 0; c < widths.size(); ++c)
        if (c != TGridModel::COL_TITLE + 1 && c != TGridModel::COL_INSTALLED + 1)
            vt->header()->resizeSection(c, widths[c]);
    if (FSortColumn >= 0)
        vt->header()->setSortIndicator(FSortColumn, FSortOrder);
    FFilling = false;
    FilterRows();
    // A group row spans the columns, so that its caption shows whole.
    for (int top = 0; top < FModel->rowCount(); ++top)
        vt->setFirstColumnSpanned(top, QModelIndex(), FModel->RowAt(FModel->index(top, 0)) < 0);
    vt->OptimizedFullExpand();
}

// Works out afresh which rows show and in what order, and gives them to the model. Ticks are not
// touched, so a ticked title stays chosen while the search hides it.
void TfrmDownloadModulesWindow::FilterRows()
{
    if (!FGridModel)
        return;
    const QString search = txtFilter->text();
    // Taken once, so that all rows are measured against the same moment.
    const QDateTime now = Now();
    // The rows in the order of the sorted column (ties as in the
    // catalogue).
    std::function<bool(int, int)> less;
    if (FSortColumn >= 0) {
        const int column = FSortColumn;
        const bool descending = FSortOrder == Qt::DescendingOrder;
        less = [this, column, descending](int a, int b) {
            const int d = DlmCompareRows(*FGridModel, FLib, column, a, b, [this](int r) { return FSelectedIdxs.contains(r); });
            // Descending order turns the comparison round instead of reversing the list, so equal
            // rows keep the order of the catalogue in both directions.
            return descending ? d > 0 : d < 0;
        };
    }
    if (FGroupByCol < 0) {
        QList<int> all(FGridModel->GetRowCount());
        // Without groups the candidates are simply all rows, numbered from 0.
        std::iota(all.begin(), all.end(), 0);
        FModel->Rebuild(DlmVisibleRows(*FGridModel, FLib, all, search, FVisibleModules, now), {}, less);
        return;
    }
    QList<std::pair<int, QList<int>>> shown;
    for (int g = 0; g < FGroupRecs.size(); ++g) {
        const TGroupRec& group = FGroupRecs[g];
        QList<int> rows = DlmVisibleRows(*FGridModel, FLib, group.Indexes, search, FVisibleModules, now);
        const bool groupMatch = FVisibleModules == vmAll &&
                                (search.isEmpty() || (u' ' + group.Value + u' ').contains(search, Qt::CaseInsensitive));
        if (!rows.isEmpty() || groupMatch)
            shown.append({g, std::move(rows)});
    }
    FModel->Rebuild({}, shown, less);
    // Groups that have just come into view have no span yet, so it is set again after each
    // rebuild.
    for (int top = 0; top < FModel->rowCount(); ++top)
        vt->setFirstColumnSpanned(top, QModelIndex(), true);
}

// Sets the default widths, then lays the stored ones over them, and fits the title last because it
// takes what the others leave.
void TfrmDownloadModulesWindow::ApplyColumnLayout()
{
    QHeaderView* h = vt->header();
    const QFontMetrics fm(vt->font());
    const int margin = 2 * 2;
    h->setStretchLastSection(false);
    h->setMinimumSectionSize(16);
    // Room for the tick box below a group.
    h->resizeSection(0, 2 * vt->indentation() + 22 + margin);
    h->resizeSection(TGridModel::COL_LANG + 1, qMax(fm.horizontalAdvance(u"Language"_s), 90) + 2 * margin);
    h->resizeSection(TGridModel::COL_TYPE + 1, 100);
    // Adds up to 32 pixels: the picture's 16, twice 4 around it and 8 more. The column is fixed at
    // that width.
    const int status = 2 * 2 + 2 * 2 + 16 + 8;
    h->resizeSection(TGridModel::COL_INSTALLED + 1, status);
    h->setSectionResizeMode(TGridModel::COL_INSTALLED + 1, QHeaderView::Fixed);
    h->resizeSection(TGridModel::COL_SIZE + 1, fm.horizontalAdvance(u"000.0 MB"_s) + 2 * margin);
    h->resizeSection(TGridModel::COL_AUTHOR + 1, 150);
    h->resizeSection(TGridModel::COL_LASTUPDATE + 1,
                     qMax(fm.horizontalAdvance(u"00/00/0000"_s), fm.horizontalAdvance(u"Last updated"_s)) + 3 * margin);
    h->resizeSection(TGridModel::COL_PRICE + 1,
                     qMax(fm.horizontalAdvance(u"999.99"_s), fm.horizontalAdvance(_rcw(u"rc_dlm_appreciation"_s))) +
                         2 * margin);
    h->setSectionResizeMode(TGridModel::COL_TITLE + 1, QHeaderView::Interactive);
    h->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The reader's widths, once read.
    if (iniFile)
        for (const auto& [pos, width] :
             DlmColumnWidths(iniFile->ReadString(kDlmSection, u"column.widths"_s, QString()), FModel->columnCount()))
            if (pos != TGridModel::COL_INSTALLED + 1 && pos != TGridModel::COL_TITLE + 1)
                h->resizeSection(pos, width);
    FitTitleColumn();
}

// Gives the title column the width the visible others leave free. With 900 pixels in view and 600
// used it gets 300.
void TfrmDownloadModulesWindow::FitTitleColumn()
{
    const int title = TGridModel::COL_TITLE + 1;
    // Resizing a section sends signals that can lead back here; the flag ends such a round at
    // once.
    if (FFittingTitle || FModel->columnCount() <= title)
        return;
    QHeaderView* h = vt->header();
    int others = 0;
    for (int c = 0; c < FModel->columnCount(); ++c)
        if (c != title && !h->isSectionHidden(c))
            others += h->sectionSize(c);
    // The title never gets narrower than 24 average characters, even if the columns together are
    // then wider than the view.
    const int least = vt->fontMetrics().averageCharWidth() * 24;
    FFittingTitle = true;
    h->resizeSection(title, qMax(least, vt->viewport()->width() - others));
    FFittingTitle = false;
}

void TfrmDownloadModulesWindow::Expand()
{
    if (cmdExpandAll->isChecked())
        vt->OptimizedFullExpand();
    else
        vt->OptimizedFullCollapse();
}

// Replaces the repository entries of the menu. Earlier ones are known by the start of their object
// names, so the heading, the separator and the edit command stay.
void TfrmDownloadModulesWindow::LoadRepositoriesMenu(const TDLRepositories& repositories, const QString& active)
{
    for (QAction* a : popupRepositories->actions())
        if (a->objectName().startsWith(u"cmdRepositories_"_s)) {
            popupRepositories->removeAction(a);
            a->deleteLater();
        }
    const QList<QAction*> actions = popupRepositories->actions();
    // The entry after the heading, normally the separator; the repositories are inserted before
    // it, in the order of the list.
    QAction* before = actions.size() > 1 ? actions.at(1) : nullptr;
    auto* group = new QActionGroup(popupRepositories);
    // No item is checked while no catalogue is shown.
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    bool checked = false;
    for (int i = 0; i < repositories.size(); ++i) {
        auto* a = new QAction(repositories[i].Descr, popupRepositories);
        a->setObjectName(u"cmdRepositories_"_s + QString::number(i));
        a->setCheckable(true);
        group->addAction(a);
        popupRepositories->insertAction(before, a);
        // Two repositories may have the same description; only the first is checked and shown in
        // the label.
        if (!checked && repositories[i].Descr == active) {
            a->setChecked(true);
            checked = true;
            lblCurrentRepository->setText(repositories[i].Descr);
        }
        // The entry remembers its place in the list, so the menu has to be built again when the
        // list changes.
        connect(a, &QAction::triggered, this, [this, i] { OnRepositoryClick(i); });
    }
}

void TfrmDownloadModulesWindow::OnRepositoryClick(int index)
{
    // The choice is stored only after its catalogue has loaded, so a repository that does not
    // answer does not become the active one.
    if (index >= 0 && index < FDLRepositories.size() && LoadModulesFromRepository(FDLRepositories[index])) {
        const QString descr = FDLRepositories[index].Descr;
        if (iniFile)
            iniFile->WriteString(kDlmGeneral, u"active.repository"_s, descr);
        FDLRepositoryIdx = index;
    }
    // Qt checked the item chosen before its catalogue was asked for: the
    // menu and the label show the repository whose catalogue is shown.
    ShowCurrentRepository();
    // Runs after a failure as well: the catalogue still on show is then laid out again with its
    // own grouping.
    SetGroupByCol(FGroupByCol);
    DisplayModules();
    Expand();
}

void TfrmDownloadModulesWindow::ShowCurrentRepository()
{
    // With the index at -1 no entry has this name, so all are unchecked; the label then keeps its
    // last text.
    const QString name = u"cmdRepositories_"_s + QString::number(FDLRepositoryIdx);
    for (QAction* a : popupRepositories->actions())
        if (a->objectName().startsWith(u"cmdRepositories_"_s))
            a->setChecked(a->objectName() == name);
    if (FDLRepositoryIdx >= 0 && FDLRepositoryIdx < FDLRepositories.size())
        lblCurrentRepository->setText(FDLRepositories[FDLRepositoryIdx].Descr);
}

void TfrmDownloadModulesWindow::cmdEditRepositoriesClick()
{
    TfrmDownloadModulesRepositories editor(this);
    editor.setObjectName(u"frmDownloadModulesRepositories"_s);
    editor.SetRepositories(FDLRepositories);
    if (editor.exec() != QDialog::Accepted)
        return;
    const bool wasEmpty = FDLRepositories.isEmpty();
    // The current repository is remembered by its description, because its place may be another
    // after editing.
    const QString current =
        FDLRepositoryIdx >= 0 && FDLRepositoryIdx < FDLRepositories.size() ? FDLRepositories[FDLRepositoryIdx].Descr
                                                                            : QString();
    FDLRepositories = editor.GetRepositories();
    FDLRepositoryIdx = -1;
    // Looks for it without letter case, so a mere change of capitals keeps it current; a removed
    // or renamed one leaves -1.
    for (int i = 0; i < FDLRepositories.size(); ++i)
        if (FDLRepositories[i].Descr.compare(current, Qt::CaseInsensitive) == 0) {
            FDLRepositoryIdx = i;
            break;
        }
    if (iniFile)
        TfrmDownloadModulesRepositories::SaveToIni(*iniFile, FDLRepositories);
    if (!FDLRepositories.isEmpty()) {
        LoadRepositoriesMenu(FDLRepositories, current);
        // A catalogue is loaded only if there was no repository before; otherwise the one on show
        // stays.
        if (wasEmpty)
            LoadModulesFromRepository(FDLRepositories.first());
    }
}

// Brings the menus and the texts of their two buttons in line with the current mode and grouping;
// it changes neither of them.
void TfrmDownloadModulesWindow::UpdateOptionLabels()
{
    for (QAction* a : popupTitles->actions())
        if (a->data().toInt() == int(FVisibleModules)) {
            a->setChecked(true);
            // A button takes a single "&" as the mark of a shortcut key; doubled, it shows as a
            // plain character.
            btnTitles->setText(a->text().replace(u'&', u"&&"_s));
        }
    for (QAction* a : popupGroup->actions())
        if (a->data().toInt() == FGroupByCol) {
            a->setChecked(true);
            btnGroupBY->setText(a->text().replace(u'&', u"&&"_s));
        }
}

// A new mode only filters the rows again, since the groups do not depend on it.
void TfrmDownloadModulesWindow::SetVisibleModules(TDLMDVisibleModules mode)
{
    const bool changed = mode != FVisibleModules;
    FVisibleModules = mode;
    for (QAction* a : popupTitles->actions())
        a->setChecked(a->data().toInt() == int(mode));
    if (changed)
        FilterRows();
    UpdateOptionLabels();
    Expand();
}

QString TfrmDownloadModulesWindow::GetModuleSummary(const TDLModuleInfo& m) const
{
    QString s = _rcw(u"rc_bookview_tip_title"_s) + u": "_s + m.Title + u"\r"_s;
    // The abbreviation is left out when it only repeats the title.
    if (m.Abbrev != m.Title)
        s += _rcw(u"rc_bookview_tip_abbrev"_s) + u": "_s + m.Abbrev + u"\r"_s;
    if (!m.Author.isEmpty())
        s += _rcw(u"rc_bookview_tip_author"_s) + u": "_s + m.Author + u"\r"_s;
    s += u"%1: %2.%3\r"_s.arg(_rcw(u"rc_dlm_version"_s)).arg(m.VerMajor).arg(m.VerMinor);
    s += u"%1: %2\r"_s.arg(_rcw(u"rc_dlm_versiondate"_s), DlmShortDate(m.VerDate));
    // Each line ends in a break, so the last one is taken off; otherwise the tip would close with
    // an empty line.
    s.chop(1);
    // A tip breaks its lines at line feeds.
    return s.replace(u'\r', u'\n');
}

// Ticks a row as the reader could: only one that is shown and can be downloaded. Any other row is
// passed over silently.
void TfrmDownloadModulesWindow::SetRowTicked(int row, bool ticked)
{
    if (FGridModel && row >= 0 && row < FGridModel->GetRowCount() && FModel->Checkable(row)
        && FModel->IndexOfRow(row).isValid())
        vtChecked(row, ticked);
}

// All changes of single ticks come through here, from the box, the double click and SetRowTicked,
// so the list of ticks, the row and the total below stay in step.
void TfrmDownloadModulesWindow::vtChecked(int row, bool ticked)
{
    if (FFilling || !FGridModel || row < 0 || row >= FGridModel->GetRowCount())
        return;
    if (ticked) {
        if (FSelectedIdxs.contains(row))
            return;
        // When the latest version is already there, the reader has to confirm. Any answer but yes
        // leaves the list unchanged, and the box, which is drawn from that list, stays empty.
        if (FLib.IsInstalled(FGridModel->Rec(row), true) &&
            ShowMessageW(_rcw(u"rc_dlm_latestversioninstalled"_s), MB_YESNO | MB_ICONQUESTION, this) != IDYES)
            return;
        FSelectedIdxs.append(row);
    } else {
        if (!FSelectedIdxs.contains(row))
            return;
        FSelectedIdxs.removeAll(row);
    }
    FModel->RowChanged(row);
    UpdateBottomPanel();
    vt->viewport()->update();
}

void TfrmDownloadModulesWindow::vtChange()
{
    const QModelIndex current = vt->currentIndex();
    const int row = current.isValid() ? current.siblingAtColumn(0).data(kDlmRowRole).toInt() : -1;
    if (row >= 0 && FGridModel && row < FGridModel->GetRowCount()) {
        // The same module can be reported again, for instance after a rebuild; its page is then
        // not loaded a second time.
        if (row == FShownRow)
            return;
        FShownRow = row;
        const TDLModuleInfo& m = FGridModel->Rec(row);
        fmHtmlBrowser->SetBaseURL(m.BaseURL);
        fmHtmlBrowser->SetURL(m.DescrURL);
    } else {
        // A group or no row at all empties the page, and forgetting the row makes a return to the
        // same module load it again.
        FShownRow = -1;
        fmHtmlBrowser->SetURL(QString());
    }
    // The page shown, for the inspection of the running program.
    setProperty("descrURL", fmHtmlBrowser->URL());
}

// The first click on a column sorts it descending, and each further click on it turns the order
// round.
void TfrmDownloadModulesWindow::vtHeaderClick(int column)
{
    if (column == FSortColumn)
        FSortOrder = FSortOrder == Qt::DescendingOrder ? Qt::AscendingOrder : Qt::DescendingOrder;
    else
        FSortOrder = Qt::DescendingOrder;
    FSortColumn = column;
    vt->header()->setSortIndicator(column, FSortOrder);
    FilterRows();
}

// Counts the ticked titles that a search hides as well, because they will be downloaded too. Ticks
// of 1536 KB and 512 KB show as 2.00 MB.
void TfrmDownloadModulesWindow::UpdateBottomPanel()
{
    double kb = 0;
    if (FGridModel)
        for (int row : FSelectedIdxs)
            if (row >= 0 && row < FGridModel->GetRowCount())
                kb += FGridModel->Rec(row).DlSizeKB;
    lblSelection->setText(DlmSelectionHtml(int(FSelectedIdxs.size()), kb / 1024.0));
}

// Comes with Enter and also when the field loses the focus, so a text equal to the stored one ends
// it before anything is loaded again.
void TfrmDownloadModulesWindow::txtAddTitleLangDone()
{
    QString text = FTxtAddTitleLang->text();
    if (text.trimmed().isEmpty() && !text.isEmpty()) {
        FTxtAddTitleLang->clear();
        text.clear();
    }
    if (!iniFile || text == iniFile->ReadString(kDlmGeneral, u"check.for.new.titles.langs"_s, QString()))
        return;
    // Stored before the reload, because LoadModulesFromRepository reads the languages from the ini
    // file.
    iniFile->WriteString(kDlmGeneral, u"check.for.new.titles.langs"_s, text);
    InitRepositories();
}

// Downloads the ticked titles one after the other, hands over what arrived and closes this window.
// Only the message about an empty choice leaves it open.
void TfrmDownloadModulesWindow::cmdDownloadClick()
{
    if (FSelectedIdxs.isEmpty() || !FGridModel) {
        ShowMessageW(_rcw(u"rc_dlm_selectone"_s), MB_OK | MB_ICONINFORMATION, this);
        return;
    }
    TDownloadFileInfos files;
    for (int row : FSelectedIdxs) {
        if (row < 0 || row >= FGridModel->GetRowCount())
            continue;
        TDownloadFileInfo f;
        f.Title = FGridModel->Rec(row).Title;
        f.URL = FGridModel->Rec(row).URL;
        files.append(f);
    }
    TDownloadFileInfos arrived;
    {
        // The inner block destroys the download window before installing begins; the files lie on
        // in its folder, which outlives it.
        TfrmDownloadFiles download(this);
        download.setObjectName(u"frmDownloadFiles"_s);
        arrived = download.DownloadFiles(files, false);
    }
    if (!arrived.isEmpty()) {
        // The install window hangs on the parent where there is one, as this window is about to
        // close.
        QWidget* owner = parentWidget() ? parentWidget() : this;
        TfrmInstallModules* install = frmInstallModules(owner);
        if (!install) {
            close();
            return;
        }
        // Decides below whether installing starts at all; with no file left the install window's
        // list is only emptied.
        int queued = 0;
        // An aborted download deletes what had arrived; only files still
        // there are queued.
        for (const TDownloadFileInfo& f : arrived)
            if (!f.Filename.isEmpty() && QFileInfo(f.Filename).isFile()) {
                install->AddFileToInstallOnShow(f.Filename, TInstallOrigin::Downloaded);
                ++queued;
            }
        if (queued > 0) {
            install->RunInstallOnDisplay();
            install->exec();
        } else {
            install->ResetFiles();
        }
    }
    close();
}

// Called once, from the first showEvent, when the splitter has a real width to divide.
void TfrmDownloadModulesWindow::LoadSettings()
{
    if (!iniFile)
        return;
    const int pane = iniFile->ReadInteger(kDlmSection, u"splitter.pos"_s, 250);
    const int total = splitter->width();
    // With 900 pixels and a stored 250 the panes get 250 and 650. The page never gets less than
    // its minimum width, and the list is asked for at least 200.
    splitter->setSizes({qMax(pane, fmHtmlBrowser->minimumWidth()), qMax(total - pane, 200)});
    // Setting the text sends textChanged, so the stored search is applied to the rows at once.
    txtFilter->setText(iniFile->ReadString(kDlmSection, u"search.text"_s, QString()));
    const int col = iniFile->ReadInteger(kDlmSection, u"group.by.col"_s, 1);
    if (col != FGroupByCol) {
        // Only the columns the menu offers are accepted: 0 for language, 1 for type and 5 for
        // author. Any other number means no grouping.
        SetGroupByCol(col == 0 || col == 1 || col == 5 ? col : -1);
        DisplayModules();
    }
    // Only the collapsed state needs an action, as the button starts checked; the change runs
    // Expand through its signal.
    if (!iniFile->ReadBool(kDlmSection, u"titles.expand"_s, true))
        cmdExpandAll->setChecked(false);
    for (const auto& [pos, width] :
         DlmColumnWidths(iniFile->ReadString(kDlmSection, u"column.widths"_s, QString()), FModel->columnCount()))
        if (pos != TGridModel::COL_INSTALLED + 1 && pos != TGridModel::COL_TITLE + 1)
            vt->header()->resizeSection(pos, width);
}

void TfrmDownloadModulesWindow::SaveSettings()
{
    if (!iniFile)
        return;
    iniFile->WriteInteger(kDlmSection, u"splitter.pos"_s, splitter->sizes().value(0));
    iniFile->WriteString(kDlmSection, u"search.text"_s, txtFilter->text());
    iniFile->WriteInteger(kDlmSection, u"visible.modules"_s, int(FVisibleModules));
    iniFile->WriteInteger(kDlmSection, u"group.by.col"_s, FGroupByCol);
    iniFile->WriteBool(kDlmSection, u"titles.expand"_s, cmdExpandAll->isChecked());
    QStringList widths;
    // Writes pairs of place and width, the form DlmColumnWidths reads. The place equals the column
    // number, because the sections cannot be moved.
    for (int c = 0; c < FModel->columnCount(); ++c)
        widths << u"%1:%2"_s.arg(vt->header()->visualIndex(c)).arg(vt->header()->sectionSize(c));
    iniFile->WriteString(kDlmSection, u"column.widths"_s, widths.join(u','));
}

void TfrmDownloadModulesWindow::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Later shows, for example after the window was hidden, must not throw away what the reader
    // has changed since.
    if (FSettingsLoaded)
        return;
    FSettingsLoaded = true;
    LoadFormPosition(this, iniFile.get(), kDlmSection, true);
    LoadSettings();
    // When the window was opened for updates or for new titles, that purpose wins over the stored
    // search, which might hide just those titles; updates go before new titles.
    if (FInitForModuleUpdates || FInitForNewModules) {
        FVisibleModules = FInitForModuleUpdates ? vmNeedUpdate : vmNew;
        txtFilter->clear();
        // Needed in addition to the clearing: an already empty field sends no signal, and the
        // changed mode would not reach the rows.
        FilterRows();
        FInitForModuleUpdates = FInitForNewModules = false;
    }
    UpdateOptionLabels();
    Expand();
}

void TfrmDownloadModulesWindow::done(int r)
{
    // A window that was never shown has only its defaults, and saving them would overwrite the
    // reader's settings.
    if (FSettingsLoaded) {
        SaveFormPosition(this, iniFile.get(), kDlmSection);
        SaveSettings();
    }
    QDialog::done(r);
}

bool TfrmDownloadModulesWindow::eventFilter(QObject* o, QEvent* e)
{
    // The label's filter is installed before the tree is made, so events can arrive while vt is
    // still null.
    if (vt && o == vt->viewport() && e->type() == QEvent::Resize)
        FitTitleColumn();
    if (o == lblCurrentRepository && e->type() == QEvent::MouseButtonPress) {
        popupRepositories->popup(lblCurrentRepository->mapToGlobal(QPoint(0, lblCurrentRepository->height())));
        // The press ends here and does not go on to the label.
        return true;
    }
    return QDialog::eventFilter(o, e);
}

// Must be called once before anyone asks for the window through the registered factory. The
// returned pointer owns the window although it also has a Qt parent, so it has to release it
// before that parent is destroyed.
void RegisterDownloadModules()
{
    RegisterDownloadModulesFactory([](QWidget* owner) -> std::unique_ptr<TFrmDownloadModules> {
        return std::make_unique<TfrmDownloadModulesWindow>(owner);
    });
}
