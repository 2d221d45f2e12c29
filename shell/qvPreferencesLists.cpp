/*
 * Backs the lists of a preferences window: Bible texts, highlight colours, spelling dictionaries,
 * file types, auto-start and the extra popup Bibles. The list widgets and the chooser hold the
 * reader's choices between a load and a separate save, mostly through the "general" section of a
 * TMemIniFile. Highlight colours take a second path: an edit goes into the shared sets of
 * GlobalSkins at once and reaches the store only with SaveColors. File types go through the shell
 * registration calls, and auto-start is a desktop entry file, whose reader undoes the escaping and
 * quoting its writer applies. Change flags and comparisons with the old values keep untouched
 * settings from being written again.
 */
#include "qvPreferencesLists.h"

#include "qvFileRegistration.h"
#include "qvFolders.h"
#include "qvGlobalsSkin.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvQtColors.h"
#include "qvSelectBibles.h"
#include "qvSpell.h"
#include "qvSystem.h"
#include "qvVolume.h"
#include "qvVolumeManager.h"
#include "uFmBibleTexts.h"

#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {

const QString kGeneral = u"general"_s;
const QString kLightKey = u"light_hlclrs"_s;
const QString kDarkKey = u"dark_hlclrs"_s;
const QString kKnownKey = u"spell.dcts.known"_s;
const QString kDisabledKey = u"spell.dcts.disabled"_s;
const QString kCustomDctKey = u"spell.custom.dct.path"_s;
const QString kExtraBibles = u"popup.extra.bibles"_s;
const QString kExtraBiblesOrder = u"popup.extra.bibles._order_"_s;
const QString kExtraBiblesWidth = u"popup.extra.bibles.popup.width"_s;
const QString kExtraBiblesHeight = u"popup.extra.bibles.popup.height"_s;
const QString kAutoStartName = u"InTheBeginningWasQuorvel"_s;
const QString kMinimized = u"-minimized"_s;
// Colours are numbered 1 to 15 in GetHLClr, SetHLClr, RowColor and EditRow, while model rows count
// from 0, hence the "n - 1" and "row() + 1" conversions below.
constexpr int kHighlightRows = 15;
// This role and kPathRole have the same number without clashing: one is set on items of the
// highlight model, the other on items of the dictionary list.
constexpr int kColorRole = Qt::UserRole + 1;
constexpr int kPathRole = Qt::UserRole + 1;

// ---- Highlight colours ----

// Each row: its colour in a frame, "Sample Text #n" in the middle.
class THighlightRowDelegate : public QStyledItemDelegate {
public:
    // The list is also the delegate's parent, so the delegate is destroyed with it and FList needs
    // no null check.
    explicit THighlightRowDelegate(THighlightColorsList* list) : QStyledItemDelegate(list), FList(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // One pixel is left free on each side, so the filled boxes of neighbouring rows do not
        // touch.
        const QRect r = option.rect.adjusted(1, 1, -1, -1);
        painter->save();
        painter->fillRect(r, ToQColor(TColor(index.data(kColorRole).toUInt())));
        painter->setPen(QPen(Qt::black, 1));
        painter->setBrush(Qt::NoBrush);
        // A 1-px pen draws the right and bottom edges one pixel beyond the rectangle it is given;
        // the smaller rectangle keeps the frame on the filled area.
        painter->drawRect(r.adjusted(0, 0, -1, -1));
        painter->setPen(ToQColor(FList->FontColor()));
        painter->setFont(option.font);
        painter->drawText(r, Qt::AlignCenter,
                          _rc(u"rc_hlclrs_sample_text"_s) + u" #"_s + QString::number(index.row() + 1));
        painter->restore();
    }

    // Room for the text inside the frame: 4 px of margin above and below
    // it, and the 1-px gap and frame on each side.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // A font 16 pixels high gives 16 + 8 + 4 = 28. Only the height is replaced, the width
        // stays that of the base class.
        s.setHeight(option.fontMetrics.height() + 2 * 4 + 4);
        return s;
    }

private:
    THighlightColorsList* FList;
};

// ---- Items of a fixed height ----

class TItemHeightDelegate : public QStyledItemDelegate {
public:
    // Fixes the height alone; the width still comes from the base class, so long texts keep the
    // room they ask for.
    TItemHeightDelegate(QObject* parent, int height) : QStyledItemDelegate(parent), FHeight(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(FHeight);
        return s;
    }

private:
    int FHeight;
};

// ---- Auto-start entry ----

// The value of a desktop entry's string key as written: "\s", "\n", "\t",
// "\r" and "\\" read back.
QString DesktopUnescape(const QString& value)
{
    // Works in one pass from left to right, so a doubled backslash is used up as a pair: "\\s"
    // becomes a backslash and an "s", not a backslash and a blank.
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A backslash that ends the value has no partner and is kept as it is.
        if (c != u'\\' || i + 1 >= value.size()) {
            out += c;
            continue;
        }
        const QChar n = value[++i];
        switch (n.unicode()) {
        case u's': out += u' '; break;
        case u'n': out += u'\n'; break;
        case u't': out += u'\t'; break;
        case u'r': out += u'\r'; break;
        case u'\\': out += u'\\'; break;
        // An unknown escape keeps both characters, so "\x" stays "\x".
        default: out += c; out += n;
        }
    }
    return out;
}

// The arguments of an Exec command: separated by blanks outside double
// quotes; inside them a backslash takes the next character literally; "%%"
// is one "%".
QStringList SplitDesktopExec(const QString& command)
{
    // Walks the command once with two states: inArg says that an argument has begun, quoted that
    // blanks belong to it. For example, "/opt/my app/q" in quotes followed by -minimized gives two
    // arguments, the first with its blank and without the quotes.
    QStringList args;
    QString cur;
    bool inArg = false, quoted = false;
    for (qsizetype i = 0; i < command.size(); ++i) {
        const QChar c = command[i];
        // A closing quote ends only the quoted stretch, not the argument: "a b"c is read as the
        // single argument a bc.
        if (quoted) {
            if (c == u'"')
                quoted = false;
            else if (c == u'\\' && i + 1 < command.size())
                cur += command[++i];
            else if (c == u'%' && i + 1 < command.size() && command[i + 1] == u'%')
                cur += command[++i];
            else
                cur += c;
        } else if (c == u' ' || c == u'\t') {
            // In a run of blanks only the first one finds inArg set, so the others add no empty
            // arguments.
            if (inArg)
                args += cur;
            cur.clear();
            inArg = false;
        } else {
            // Set before the quote is looked at, so an empty pair of quotes still counts as an
            // argument, an empty one.
            inArg = true;
            if (c == u'"')
                quoted = true;
            else if (c == u'%' && i + 1 < command.size() && command[i + 1] == u'%')
                cur += command[++i];
            else
                cur += c;
        }
    }
    // The last argument has no blank behind it and is added here; so is one whose closing quote is
    // missing, with all the text up to the end.
    if (inArg)
        args += cur;
    return args;
}

// The keys of the "[Desktop Entry]" group with their values read back
// (localized keys keep their "[locale]").
QHash<QString, QString> DesktopEntryKeys(const QByteArray& bytes)
{
    QHash<QString, QString> keys;
    QString group;
    const QStringList lines = QString::fromUtf8(bytes).split(u'\n');
    for (QString line : lines) {
        // Trimming also removes the carriage return that splitting at "\n" leaves on files with
        // CRLF line ends.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            group = line;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // The first "=" divides the line, so a value may contain more of them, and a line without
        // a key is dropped. The value is trimmed before it is unescaped, so a blank written as
        // "\s" at either end survives. A key that comes twice keeps its last value.
        if (group == u"[Desktop Entry]"_s && eq > 0)
            keys.insert(line.left(eq).trimmed(), DesktopUnescape(line.mid(eq + 1).trimmed()));
    }
    return keys;
}

// A row of the highlight list carries its colour, also as "$00BBGGRR" for
// assistive tools (the row has no text of its own).
void SetRowColor(QStandardItem* item, TColor color)
{
    // Stored as a plain uint because the delegate and RowColor read the role back with toUInt.
    item->setData(uint(color), kColorRole);
    item->setData(GlobalSkins::ColorToHexString(color), Qt::AccessibleDescriptionRole);
}

}  // namespace

// ---- Bible texts ----

TBibleTextsSaved SaveBibleTexts(const std::vector<TBibleTextRec>& rows, bool saveOrder, TMemIniFile* ini,
                                const std::function<void(TVolume*)>& onRenamed,
                                const std::function<void(TVolume*)>& onFontChanged)
{
    // Compares each row with its volume and writes only what differs, to the store and to the
    // volume together; without a store the volumes still change. The returned flag covers order
    // and visibility alone, while new names and fonts are reported through the callbacks.
    TBibleTextsSaved result;
    // Bibles sharing a title share their section: one of them kept shown
    // must not be hidden at the next start because another was unchecked.
    QSet<QString> keptTitles;
    for (const TBibleTextRec& row : rows)
        if (row.vol && row.checked)
            keptTitles.insert(row.vol->Title);
    // Counts only rows that have a volume, so a row without one leaves no gap: A, an empty row and
    // B get the orders 0 and 1.
    int position = 0;
    for (const TBibleTextRec& row : rows) {
        TVolume* vol = row.vol;
        if (!vol)
            continue;
        const QString section = u"bible:"_s + vol->Title;
        // Visible is a number, so it is reduced to yes or no before the comparison; otherwise a
        // nonzero value other than 1 could pass for a change.
        if (row.checked != (vol->Visible != 0)) {
            // Showing a Bible is always stored. Hiding one is stored only if no checked row has
            // the same title; if one has, the volume is hidden in memory but the shared section
            // stays untouched.
            if (ini && (row.checked || !keptTitles.contains(vol->Title)))
                ini->WriteBool(section, u"visible"_s, row.checked);
            vol->Visible = row.checked ? 1 : 0;
            result.orderOrVisibilityChanged = true;
        }
        if (saveOrder) {
            if (vol->Order != position) {
                if (ini)
                    ini->WriteInteger(section, u"order"_s, position);
                vol->Order = position;
                result.orderOrVisibilityChanged = true;
            }
            // Moves on even when the order was already right, since the next row's number depends
            // on it.
            ++position;
        }
        if (row.description.compare(vol->Description, Qt::CaseInsensitive) != 0) {
            if (ini)
                ini->WriteString(section, u"short.title"_s, row.description);
            vol->Description = row.description;
            if (onRenamed)
                onRenamed(vol);
        }
        // An empty font is the default font: the volume then names none.
        if (row.Font.compare(vol->GetFont(), Qt::CaseInsensitive) != 0) {
            if (ini)
                ini->WriteString(section, u"font"_s, row.Font);
            vol->ProposedFonts = row.Font.isEmpty() ? QStringList() : QStringList{row.Font};
            if (onFontChanged)
                onFontChanged(vol);
        }
        // A row with both a new font and a new size calls onFontChanged twice; only at the second
        // call does the volume hold both new values.
        if (row.RelevantFontSize != vol->RelevantFontSize) {
            if (ini)
                ini->WriteInteger(section, u"font.size"_s, row.RelevantFontSize);
            vol->RelevantFontSize = row.RelevantFontSize;
            if (onFontChanged)
                onFontChanged(vol);
        }
    }
    return result;
}

// ---- Highlight colours ----

THighlightColorsList::THighlightColorsList(QWidget* parent) : TVirtualStringTreeEx(parent)
{
    setObjectName(u"vtHLCLRs"_s);
    // The model starts without rows. LoadColors fills it, and until then SkinChanged leaves the
    // list alone.
    FModel = new QStandardItemModel(this);
    setModel(FModel);
    setItemDelegate(new THighlightRowDelegate(this));
    setRootIsDecorated(false);
    setIndentation(0);
    setUniformRowHeights(true);
    // Nothing is ever selected here: a click on a row opens the colour choice directly, through
    // the connection below.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The column's width is set by FitColumn, which a stretching last section would override.
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            EditRow(index.row() + 1);
    });
}

// The order matters: Rebuild takes its colours from GlobalSkins, so the shared sets have to be
// read from the store before it runs.
void THighlightColorsList::LoadColors(const TMemIniFile* ini)
{
    GlobalSkins::LoadHighlightColorsFromIni(ini);
    CustomColorsUpdate(false);
    Rebuild();
}

// After a skin change the list may have to show the other colour set. Rebuild decides that anew,
// header text included, but only once colours have been loaded.
void THighlightColorsList::SkinChanged()
{
    TVirtualStringTreeEx::SkinChanged();
    if (FModel->rowCount() > 0)
        Rebuild();
}

// Shows either the light or the dark set, chosen once at the start so that the header and all rows
// agree. It can run again at any time, as existing items are reused.
void THighlightColorsList::Rebuild()
{
    const bool dark = ShowsDark();
    if (FModel->columnCount() == 0)
        FModel->setColumnCount(1);
    FModel->setHorizontalHeaderLabels({_rc(dark ? u"rc_hlclrs_dark_color"_s : u"rc_hlclrs_light_color"_s)});
    FModel->setRowCount(kHighlightRows);
    for (int n = 1; n <= kHighlightRows; ++n) {
        QStandardItem* item = FModel->item(n - 1);
        // setRowCount makes empty places only, so on the first run every row still needs its item.
        if (!item) {
            item = new QStandardItem;
            FModel->setItem(n - 1, item);
        }
        item->setEditable(false);
        item->setData(_rc(u"rc_hlclrs_sample_text"_s) + u" #"_s + QString::number(n), Qt::AccessibleTextRole);
        SetRowColor(item, GlobalSkins::GetHLClr(n, dark));
    }
    FitColumn();
    viewport()->update();
}

// Leaves 20 pixels of the widget's width free and never goes below 20: a list 300 pixels wide gets
// a column of 280, one of 30 pixels a column of 20.
void THighlightColorsList::FitColumn()
{
    setColumnWidth(0, std::max(width() - 20, 20));
}

void THighlightColorsList::resizeEvent(QResizeEvent* e)
{
    TVirtualStringTreeEx::resizeEvent(e);
    FitColumn();
}

// Writes both sets whichever one is shown, and so reads GlobalSkins instead of the rows, which
// hold just one set. A colour's place in the comma-separated text is its number.
void THighlightColorsList::SaveColors(TMemIniFile* ini) const
{
    if (!ini)
        return;
    QStringList light, dark;
    for (int n = 1; n <= kHighlightRows; ++n) {
        light += GlobalSkins::ColorToHexString(GlobalSkins::GetHLClr(n, false));
        dark += GlobalSkins::ColorToHexString(GlobalSkins::GetHLClr(n, true));
    }
    ini->WriteString(kGeneral, kLightKey, light.join(u','));
    ini->WriteString(kGeneral, kDarkKey, dark.join(u','));
}

// Judges by the list's own background. Rebuild, EditRow and ResetShownSet all ask here, so an edit
// or a reset meets the set that is on the screen.
bool THighlightColorsList::ShowsDark() const
{
    return GlobalSkins::IsDarkColor(Color());
}

// Prefers the colour held by the row; before the rows are built, or for a number outside them, the
// shared set answers.
TColor THighlightColorsList::RowColor(int n) const
{
    const QStandardItem* item = (n >= 1 && n <= FModel->rowCount()) ? FModel->item(n - 1) : nullptr;
    return item ? TColor(item->data(kColorRole).toUInt()) : GlobalSkins::GetHLClr(n, ShowsDark());
}

void THighlightColorsList::EditRow(int n)
{
    if (n < 1 || n > kHighlightRows)
        return;
    const TColor current = RowColor(n);
    // The dialog's custom colours are the rows' colours; the last slot is
    // left empty.
    QStringList custom;
    for (int i = 0; i < 16; ++i) {
        QString slot = u"Color"_s + QChar(u'A' + i) + u'=';
        // The mask drops the top byte of the colour, and padding keeps six digits: the value 255
        // becomes "FF" and then "0000FF".
        if (i < kHighlightRows)
            slot += QString::number(quint32(RowColor(i + 1)) & 0xFFFFFF, 16).toUpper().rightJustified(6, u'0');
        custom += slot;
    }
    std::optional<TColor> chosen;
    // When ChooseColor is set it replaces the Qt dialog and is the only user of the "ColorA=" to
    // "ColorP=" texts. An empty result means that nothing was chosen.
    if (ChooseColor) {
        chosen = ChooseColor(current, custom);
    } else {
        // Qt keeps its custom colours for the whole application, not per dialog, so all 16 are set
        // again before each use.
        for (int i = 0; i < 16; ++i)
            QColorDialog::setCustomColor(i, i < kHighlightRows ? ToQColor(RowColor(i + 1)) : QColor(Qt::white));
        const QColor c = QColorDialog::getColor(ToQColor(current), this);
        // A cancelled dialog returns an invalid colour, which leaves chosen empty and the row as
        // it was.
        if (c.isValid())
            chosen = FromQColor(c);
    }
    if (!chosen)
        return;
    // The shared set and the row are changed together, because RowColor reads the row and
    // SaveColors the set. Nothing is written to the store yet.
    GlobalSkins::SetHLClr(n, *chosen, ShowsDark());
    if (QStandardItem* item = FModel->item(n - 1))
        SetRowColor(item, *chosen);
    viewport()->update();
}

// Removes the stored key at once, without waiting for SaveColors, and then loads again. Only the
// shown set loses its key; the one of the other set stays.
void THighlightColorsList::ResetShownSet()
{
    if (Ini)
        Ini->DeleteKey(kGeneral, ShowsDark() ? kDarkKey : kLightKey);
    LoadColors(Ini);
}

// A right press is not passed on to the tree; it opens the menu itself. exec returns when the menu
// has closed, so the menu can live on the stack.
void THighlightColorsList::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::RightButton) {
        TVirtualStringTreeEx::mousePressEvent(e);
        return;
    }
    e->accept();
    QMenu menu(this);
    menu.setObjectName(u"pmHLColors"_s);
    QAction* reset = menu.addAction(u"Default Highlight Colors"_s);
    reset->setObjectName(u"mnuDefaultHLColors"_s);
    connect(reset, &QAction::triggered, this, [this] { ResetShownSet(); });
    menu.exec(e->globalPosition().toPoint() + QPoint(3, 3));
}

// ---- Spelling dictionaries ----

QList<TSpellDctItem> ParseSpellDcts(const QString& known, const QString& disabled)
{
    // The stored texts end with a bar, which makes split return an empty last part. Dropping it
    // also turns an empty text into no parts at all.
    const auto split = [](const QString& text) {
        QStringList parts = text.split(u'|');
        if (!parts.isEmpty() && parts.last().isEmpty())
            parts.removeLast();
        return parts;
    };
    const QStringList pairs = split(known);
    const QStringList off = split(disabled);
    QList<TSpellDctItem> items;
    // Paths and languages alternate: "a.dic|English|b.dic|German|" gives two items. The step of
    // two also holds when an empty path is skipped, so later pairs stay in line.
    for (qsizetype i = 0; i < pairs.size(); i += 2) {
        TSpellDctItem item;
        item.path = pairs[i];
        if (item.path.isEmpty())
            continue;
        // With an odd number of parts the last path has no language and gets an empty one.
        item.language = i + 1 < pairs.size() ? pairs[i + 1] : QString();
        // A dictionary counts as enabled unless its path is listed as disabled, so one newly added
        // to the known list starts enabled.
        item.enabled = !off.contains(item.path, Qt::CaseInsensitive);
        items += item;
    }
    return items;
}

// Puts a bar after every path, the last included, which is the form ParseSpellDcts takes apart.
// With nothing disabled the text is empty.
QString DisabledSpellDctsText(const QList<TSpellDctItem>& items)
{
    QString text;
    for (const TSpellDctItem& item : items)
        if (!item.enabled)
            text += item.path + u'|';
    return text;
}

TSpellDctsList::TSpellDctsList(QWidget* parent) : QListWidget(parent)
{
    setObjectName(u"lstDicts"_s);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { ShowItemFile(row(item)); });
}

void TSpellDctsList::Load(const TMemIniFile* ini)
{
    clear();
    if (!ini)
        return;
    const QList<TSpellDctItem> items =
        ParseSpellDcts(ini->ReadString(kGeneral, kKnownKey, QString()),
                       ini->ReadString(kGeneral, kDisabledKey, QString()));
    for (const TSpellDctItem& d : items) {
        // Items finds the language again by this same separator, so the two have to be changed
        // together. The path is kept in its own role and is not cut out of the text.
        auto* item = new QListWidgetItem(d.language + u"  |  "_s + d.path, this);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(d.enabled ? Qt::Checked : Qt::Unchecked);
        item->setData(kPathRole, d.path);
    }
    // The list scrolls sideways to the first item's text and 50 pixels more.
    if (QListWidgetItem* first = item(0)) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        const QModelIndex index = indexFromItem(first);
        const QSize natural = itemDelegateForIndex(index)->sizeHint(option, index);
        const int width = fontMetrics().horizontalAdvance(first->text()) + 50;
        // A size hint set on an item replaces the delegate's in both directions, so the natural
        // height is handed on. A text 400 pixels wide asks for at least 450.
        first->setSizeHint(QSize(std::max(width, natural.width()), natural.height()));
    }
}

QList<TSpellDctItem> TSpellDctsList::Items() const
{
    QList<TSpellDctItem> items;
    for (int i = 0; i < count(); ++i) {
        const QListWidgetItem* it = item(i);
        const QString text = it->text();
        const qsizetype bar = text.indexOf(u"  |  "_s);
        items += TSpellDctItem{it->data(kPathRole).toString(), bar >= 0 ? text.left(bar) : QString(),
                               it->checkState() == Qt::Checked};
    }
    return items;
}

// Stores the disabled paths alone: the reader can change only the check marks here, so the key of
// the known dictionaries is left as it is.
void TSpellDctsList::Save(TMemIniFile* ini) const
{
    if (!ini)
        return;
    ini->WriteString(kGeneral, kDisabledKey, DisabledSpellDctsText(Items()));
    SpellCheckRefreshDcts();
}

void TSpellDctsList::ShowItemFile(int row)
{
    if (const QListWidgetItem* it = item(row))
        GlobalUtils::OpenExplorer(it->data(kPathRole).toString());
}

QString DefaultCustomDctPath()
{
    // The name is appended without a separator, so the folder has to end in one for the file to
    // lie inside it.
    return GetUserDataFolder() + u"customdct.txt"_s;
}

QString CustomDctPathShown(const TMemIniFile* ini)
{
    const QString stored = ini ? ini->ReadString(kGeneral, kCustomDctKey, QString()) : QString();
    // A stored path is shown only while a file is there; otherwise the box falls back to the
    // default path.
    return !stored.isEmpty() && QFileInfo(stored).isFile() ? stored : DefaultCustomDctPath();
}

QString CustomDctBoxProblem(const QString& boxText)
{
    const QString path = boxText.trimmed().isEmpty() ? DefaultCustomDctPath() : boxText.trimmed();
    // A new file is made by the first word added, but only in a folder that
    // is there: otherwise every word the reader adds would go nowhere.
    const QFileInfo info(path);
    // For "/a/b/words.txt" with no folder "/a/b" the message names "/a/b". A missing file in an
    // existing folder goes on to the check below.
    if (!info.exists() && !info.absoluteDir().exists())
        return GlobalUtils::FormatSafe(_rcw(u"rc_spell_custom_no_folder"_s),
                                       {QDir::toNativeSeparators(info.absolutePath())});
    return CustomDctFileProblem(path);
}

// A blank box stands for the default path. The default is stored as a missing key, and the
// comparison reads a missing key as the default, so leaving the default in place does nothing.
void SaveCustomDct(TMemIniFile* ini, const QString& boxText)
{
    if (!ini)
        return;
    const QString def = DefaultCustomDctPath();
    const QString box = boxText.trimmed().isEmpty() ? def : boxText.trimmed();
    if (box == ini->ReadString(kGeneral, kCustomDctKey, def))
        return;
    SetCustomDct(box);
    if (box == def)
        ini->DeleteKey(kGeneral, kCustomDctKey);
    else
        ini->WriteString(kGeneral, kCustomDctKey, box);
}

QString AskCustomDctPath(QWidget* parent)
{
    // A save dialog lets the reader name a file that does not exist yet. Cancelling gives an empty
    // string.
    return QFileDialog::getSaveFileName(parent, QString(), GetUserDataFolder(), u"Text files (*.txt)"_s);
}

// ---- File types ----

QStringList ModuleFileTypes()
{
    // Written without the dot: these are the texts of the list's rows, which Load compares with
    // the registered extensions and RegisterIfChanged hands on.
    return {u"qvm"_s, u"ont"_s, u"ot"_s, u"nt"_s, u"qvzip"_s, u"qvdb"_s};
}

TFileTypesList::TFileTypesList(QWidget* parent) : QListWidget(parent)
{
    setObjectName(u"lstFileTypes"_s);
    // A text box 17 pixels high makes rows of 26.
    setItemDelegate(new TItemHeightDelegate(this, fontMetrics().boundingRect(u"Wq"_s).height() + 9));
    for (const QString& ext : ModuleFileTypes()) {
        auto* item = new QListWidgetItem(ext, this);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // Connected after the rows are made, so that setting them up does not count as a change by the
    // reader.
    connect(this, &QListWidget::itemChanged, this, [this] {
        if (!FLoading)
            FChanged = true;
    });
}

void TFileTypesList::Load(const QString& programPath)
{
    const QStringList registered = GetExtsAssocWithInstance(programPath);
    // Setting the check marks emits itemChanged, and this flag keeps the handler from taking that
    // for an edit.
    FLoading = true;
    for (int i = 0; i < count(); ++i)
        item(i)->setCheckState(registered.contains(item(i)->text(), Qt::CaseInsensitive) ? Qt::Checked : Qt::Unchecked);
    FLoading = false;
    FChanged = false;
}

// FLoading is off here, so checking a row marks the list as changed, just as a click by the reader
// does.
void TFileTypesList::SelectAll()
{
    for (int i = 0; i < count(); ++i)
        if (item(i)->checkState() != Qt::Checked)
            item(i)->setCheckState(Qt::Checked);
}

QStringList TFileTypesList::CheckedTypes() const
{
    QStringList types;
    for (int i = 0; i < count(); ++i)
        if (item(i)->checkState() == Qt::Checked)
            types += item(i)->text();
    return types;
}

void TFileTypesList::RegisterIfChanged(const QString& programPath)
{
    const QStringList types = CheckedTypes();
    // With no type checked nothing is registered, and FChanged stays set, so a later call with a
    // checked type still goes through.
    if (!FChanged || types.isEmpty())
        return;
    SetupShellExt(programPath, types, true);
    FChanged = false;
}

// ---- Auto-start ----

QString AutoStartEntryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/autostart/"_s + kAutoStartName +
           u".desktop"_s;
}

// Every early return hands back the untouched default state. A file without a usable Exec command
// is treated like no file.
TAutoStartState ReadAutoStart(const QString& programPath)
{
    TAutoStartState state;
    QFile f(AutoStartEntryPath());
    if (!f.open(QIODevice::ReadOnly))
        return state;
    // Reads at most 1 MiB, so an unexpectedly large file is not loaded whole.
    const QHash<QString, QString> keys = DesktopEntryKeys(f.read(1024 * 1024));
    const QStringList args = SplitDesktopExec(keys.value(u"Exec"_s));
    if (args.isEmpty())
        return state;
    state.exists = true;
    // An entry the desktop was told to skip starts nothing.
    const bool skipped = keys.value(u"Hidden"_s) == u"true"_s ||
                         keys.value(u"X-GNOME-Autostart-enabled"_s) == u"false"_s;
    // The program's path has to match exactly. An entry that starts another program therefore has
    // exists set but not start.
    state.start = !skipped && args.first() == programPath;
    // Begins at 1 because the first argument is the program itself.
    for (qsizetype i = 1; i < args.size(); ++i)
        if (args[i].compare(kMinimized, Qt::CaseInsensitive) == 0)
            state.minimized = true;
    return state;
}

bool WriteAutoStart(const QString& programPath, bool start, bool minimized)
{
    const QString path = AutoStartEntryPath();
    // Turning auto-start off removes the entry; if there was none, that is a success too.
    if (!start)
        return !QFileInfo::exists(path) || QFile::remove(path);
    // Two layers are applied: quoting for the command line here, then DesktopValue for the entry's
    // string. ReadAutoStart takes them off in reverse, DesktopUnescape first and SplitDesktopExec
    // second. The option is added after the quoting so that it stays an argument of its own.
    QString command = DesktopExecQuote(programPath);
    if (minimized)
        command += u' ' + kMinimized;
    const QString text = u"[Desktop Entry]\n"
                         "Type=Application\n"
                         "Name=Quorvel\n"
                         "Exec="_s +
                         DesktopValue(command) + u"\nX-GNOME-Autostart-enabled=true\n"_s;
    // QSaveFile does not create folders, so the autostart folder has to be there before it opens
    // the file.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    const QByteArray bytes = text.toUtf8();
    // The commit is reached only when every byte was written. If an earlier step fails, QSaveFile
    // leaves the previous entry in place.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && GlobalUtils::CommitWhole(f);
}

// ---- Additional popup Bibles ----

TPopupBiblesChooser::TPopupBiblesChooser(QLabel* anchor, QObject* parent) : QObject(parent), FAnchor(anchor) {}

TPopupBiblesChooser::~TPopupBiblesChooser()
{
    Free();
}

void TPopupBiblesChooser::ShowPopup()
{
    if (!FAnchor)
        return;
    // The popup and its chooser are built at the first call and kept, so opening it again shows
    // the reader's unsaved choice and does not read the titles from the store.
    if (!FChooser) {
        FPopup = new TFormPopup(FAnchor->window());
        FPopup->setObjectName(u"pmPopupBibles"_s);
        FChooser = new TfrmSelectBibles(FPopup);
        FChooser->SetAllowReorder(true);
        FPopup->SetForm(FChooser);
        const QString titles = FIni ? FIni->ReadString(kGeneral, kExtraBibles, QString()) : QString();
        const QString order = FIni ? FIni->ReadString(kGeneral, kExtraBiblesOrder, QString()) : QString();
        FChooser->SetSelectedVolumesOrder(g_volMgr ? g_volMgr->volumesFromTitles(titles, u',') : TVolumes(), order);
        // The width and height passed in serve as defaults, so they stay unchanged until a size
        // has been stored.
        FPopup->OnBeforePopup = [this](int& w, int& h) {
            if (FIni) {
                w = FIni->ReadInteger(kGeneral, kExtraBiblesWidth, w);
                h = FIni->ReadInteger(kGeneral, kExtraBiblesHeight, h);
            }
        };
        // The size is stored at each closing, straight into FIni, whereas the chosen Bibles wait
        // for Save.
        FPopup->OnBeforeClosePopup = [this] {
            if (FIni && FPopup) {
                FIni->WriteInteger(kGeneral, kExtraBiblesWidth, FPopup->width());
                FIni->WriteInteger(kGeneral, kExtraBiblesHeight, FPopup->height());
            }
        };
        connect(FChooser->cmdClose, &QPushButton::clicked, FPopup, &TFormPopup::ClosePopup);
    }
    // The popup opens at the lower left corner of the anchor label.
    FPopup->PopupAt(FAnchor->mapToGlobal(QPoint(0, FAnchor->height())), FPopup->sizeHint());
}

bool TPopupBiblesChooser::Created() const
{
    return FChooser != nullptr;
}

// If the popup was never opened there is no chooser to ask, and the stored choice is left alone
// instead of being overwritten.
void TPopupBiblesChooser::Save(TMemIniFile* ini) const
{
    if (!ini || !FChooser)
        return;
    ini->WriteString(kGeneral, kExtraBibles, FChooser->GetSelectedVolumesString());
    ini->WriteString(kGeneral, kExtraBiblesOrder, FChooser->GetVolumeOrder());
}

void TPopupBiblesChooser::Free()
{
    if (FPopup) {
        // Closing writes the size while the store is still there.
        if (FPopup->isVisible())
            FPopup->ClosePopup();
        // The chooser was made as a child of the popup and is destroyed with it, so its pointer is
        // only cleared below. A later ShowPopup then builds both again from the store.
        delete FPopup.data();
    }
    FPopup = nullptr;
    FChooser = nullptr;
}

TfrmSelectBibles* TPopupBiblesChooser::Chooser() const
{
    return FChooser;
}
