// The Layout menu: named window arrangements the reader keeps ("user
// layouts"), the templates that come with the program, and layout files.
//
// Both sets are tables of the user-data store (TLayouts); the menu shows
// them only through its rebuilds (InitializeSavedLayouts,
// InitializeDefaultLayouts), so a menu item's data - the layout id - is
// what every command acts on, never its position. The last used layout is
// named by "last.used.layout.id" and "last.used.layout.def" in "general";
// its item is bold.
//
// Names are the reader's text: they reach the store only as bound values,
// and a name may repeat. A layout file is outside input (qvLayoutFiles.h):
// one too large or without its header changes nothing, and what its text
// builds is checked by the restore (plain view numbers, each once, at most
// MaxLayoutViewsPerKind views of a kind).
//
// A layout item whose stored data is gone (deleted by another copy of the
// store, an empty row) is not applied: restoring nothing would close every
// view. The reader is told instead, and nothing changes.

#include "qvMainReaderForm.h"

#include "qvStorageFailure.h"

#include "qvBibleView.h"
#include "qvConst.h"
#include "qvDebug.h"
#include "qvExceptions.h"
#include "qvFolders.h"
#include "qvLang.h"
#include "qvLayoutFiles.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvUserDataManager.h"
#include "qvSystem.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSaveFile>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The id alone does not name a layout, because user layouts and templates live in two tables whose
// ids may coincide. The "def" flag says which table the id belongs to, so the two keys are read
// and written as a pair.
const QString kGeneral = u"general"_s;
const QString kLastId = u"last.used.layout.id"_s;
const QString kLastDef = u"last.used.layout.def"_s;
// Holds the caption as plain text. The action's own text has its ampersands doubled, so code that
// needs the name reads this property through LayoutCaption.
const char* const kCaptionProperty = "qvLayoutCaption";
// Object names are this prefix plus the id, such as "__layout__7". The entries of the save, delete
// and rename submenus put their own prefix in front of it, so a startsWith test with this one
// matches only the items of the main Layout menu.
const QString kUserPrefix = u"__layout__"_s;
const QString kDefPrefix = u"__deflayout__"_s;

// Messages this menu adds; the English text stands in while a language
// file lacks them.
QString MissingDataText()
{
    return _rcw_key(u"Messages"_s, u"rc_lyt_missing_data"_s,
                    u"The layout \"%s\" has no stored arrangement. The window stays as it is."_s);
}

// Without a layouts file (none could be opened or made at the start) no
// layout can be kept; the start has told which file failed.
QString NoLayoutsFileText()
{
    return GlobalUtils::FormatSafe(
        _rcw_key(u"Messages"_s, u"rc_lyt_no_store"_s,
                 u"The layout cannot be saved: no layouts file could be opened or made in \"%s\"."_s),
        {GetUserDataFolder()});
}

// Qt reads a single ampersand in an action's text as a mnemonic mark. "Tom & Ann" becomes "Tom &&
// Ann" and is shown as the reader typed it.
QString MenuText(const QString& caption) { return QString(caption).replace(u'&', u"&&"_s); }

// Makes the action but does not place it: the caller sets its data and connects it, then adds or
// inserts it into a menu. The parent owns it until a rebuild removes it.
QAction* NamedItem(QObject* parent, const QString& name, const QString& caption)
{
    auto* a = new QAction(MenuText(caption), parent);
    a->setObjectName(name);
    a->setProperty(kCaptionProperty, caption);
    return a;
}

// A bold label line of a menu.
QAction* MenuLabel(QMenu* menu, const QString& name, const QString& text)
{
    // A plain menu entry would look like a command, so the heading is a label inside a widget
    // action. The action takes ownership of the label through setDefaultWidget.
    auto* a = new QWidgetAction(menu);
    a->setObjectName(name);
    auto* l = new QLabel(text, menu);
    l->setObjectName(name + u"Label"_s);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    l->setContentsMargins(8, 3, 8, 3);
    a->setDefaultWidget(l);
    a->setProperty(kCaptionProperty, text);
    return a;
}

// A menu line holding a caption and an edit box.
QWidgetAction* EditLine(QMenu* menu, const QString& name, const QString& caption, QLineEdit*& edit)
{
    // Returns the action for the menu and hands the edit box back through the reference, since the
    // caller has to fill it and connect its Enter key. The given name goes to the edit box; the
    // action gets the same name with "Item" added.
    auto* a = new QWidgetAction(menu);
    auto* row = new QWidget(menu);
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(8, 2, 8, 2);
    auto* l = new QLabel(caption, row);
    edit = new QLineEdit(row);
    edit->setObjectName(name);
    // QLineEdit applies this limit to text set by code as well as to typed text.
    edit->setMaxLength(80);
    box->addWidget(l);
    box->addWidget(edit, 1);
    a->setDefaultWidget(row);
    a->setObjectName(name + u"Item"_s);
    return a;
}

void SetBold(QAction* a, bool bold)
{
    QFont f = a->font();
    f.setBold(bold);
    a->setFont(f);
}

}  // namespace

// Gives the name to show in questions and to copy into submenus. Actions made without NamedItem or
// MenuLabel, such as submenu entries, have no caption property, so their text is used with the
// doubled ampersands turned back into single ones.
QString TMainReaderForm::LayoutCaption(const QAction* item)
{
    const QVariant v = item->property(kCaptionProperty);
    return v.isValid() ? v.toString() : QString(item->text()).replace(u"&&"_s, u"&"_s);
}

// An override, when set, wins over the data manager. The result may be null, and callers test it
// before use. It is asked for again at each command and not kept.
TLayouts* TMainReaderForm::UserLayouts() const
{
    if (UserLayoutsOverride)
        return UserLayoutsOverride();
    return g_UserDataManager ? g_UserDataManager->GetLaytous() : nullptr;
}

TLayouts* TMainReaderForm::DefLayouts() const
{
    if (DefLayoutsOverride)
        return DefLayoutsOverride();
    return g_UserDataManager ? g_UserDataManager->DefLayouts() : nullptr;
}

// Builds the fixed frame of the menu once; the layout items come later from the two Initialize
// methods. The order of the calls matters: user layouts are inserted in front of sepLtUser, and
// the save submenu is later addressed by index. cmdAutoSaveLayout has to exist before this runs,
// since it is only given its text and place here.
void TMainReaderForm::BuildLayoutMenu()
{
    cmdLayout = new QMenu(u"L&ayout"_s, this);
    cmdLayout->setObjectName(u"cmdLayout"_s);
    cmdLayout->menuAction()->setObjectName(u"cmdLayout"_s);
    connect(cmdLayout, &QMenu::aboutToShow, this, &TMainReaderForm::cmdLayoutPopup);

    lblLtUser = MenuLabel(cmdLayout, u"lblLtUser"_s, u"My layouts"_s);
    cmdLayout->addAction(lblLtUser);
    sepLtUser = cmdLayout->addSeparator();
    sepLtUser->setObjectName(u"sepLtUser"_s);
    cmdPredefinedLayouts = cmdLayout->addMenu(u"Layout Templates"_s);
    cmdPredefinedLayouts->setObjectName(u"cmdPredefinedLayouts"_s);
    cmdPredefinedLayouts->menuAction()->setObjectName(u"cmdPredefinedLayouts"_s);
    sepLtDefault = cmdLayout->addSeparator();
    sepLtDefault->setObjectName(u"sepLtDefault"_s);
    lblLtActions = MenuLabel(cmdLayout, u"lblLtActions"_s, u"Actions"_s);
    cmdLayout->addAction(lblLtActions);
    cmdRenameLayout = cmdLayout->addMenu(u"Rename a layout"_s);
    cmdRenameLayout->setObjectName(u"cmdRenameLayout"_s);
    cmdRenameLayout->menuAction()->setObjectName(u"cmdRenameLayout"_s);
    connect(cmdRenameLayout, &QMenu::aboutToShow, this, &TMainReaderForm::cmdRenameLayoutPopup);
    cmdDeleteLayout = cmdLayout->addMenu(u"Delete a layout"_s);
    cmdDeleteLayout->setObjectName(u"cmdDeleteLayout"_s);
    cmdDeleteLayout->menuAction()->setObjectName(u"cmdDeleteLayout"_s);
    connect(cmdDeleteLayout, &QMenu::aboutToShow, this, &TMainReaderForm::cmdDeleteLayoutPopup);
    sepLtActions = cmdLayout->addSeparator();
    sepLtActions->setObjectName(u"sepLtActions"_s);

    cmdSaveCurrentLayout = cmdLayout->addMenu(u"Save current layout"_s);
    cmdSaveCurrentLayout->setObjectName(u"cmdSaveCurrentLayout"_s);
    cmdSaveCurrentLayout->menuAction()->setObjectName(u"cmdSaveCurrentLayout"_s);
    connect(cmdSaveCurrentLayout, &QMenu::aboutToShow, this, &TMainReaderForm::cmdSaveCurrentLayoutPopup);
    actLtSaveAs = new QAction(u"as: "_s, this);
    actLtSaveAs->setObjectName(u"actLtSaveAs"_s);
    // With no sender, the name is taken from the status tip of actLtSaveAs, which
    // cmdSaveCurrentLayoutPopup fills at each opening.
    connect(actLtSaveAs, &QAction::triggered, this, [this] { actLtSaveAsExecute(nullptr); });
    cmdSaveCurrentLayout->addAction(actLtSaveAs);
    txtLtSaveItem = EditLine(cmdSaveCurrentLayout, u"txtLtSave"_s, u"or as:"_s, txtLtSave);
    cmdSaveCurrentLayout->addAction(txtLtSaveItem);
    // A widget inside a menu does not close the menu on Enter, so this is done by hand, and only
    // after a successful save. After a failure the text stays for the reader to correct.
    connect(txtLtSave, &QLineEdit::returnPressed, this, [this] {
        if (txtLtSaveAcceptText(nullptr, txtLtSave->text())) {
            txtLtSave->clear();
            cmdLayout->close();
        }
    });
    // This separator and the heading after it become entries 2 and 3 of the submenu, behind the
    // proposed name (0) and the edit line (1). cmdSaveCurrentLayoutPopup relies on these
    // positions: an entry added before them means changing its indexes too.
    cmdSaveCurrentLayout->addSeparator();
    lblLtReplace = MenuLabel(cmdSaveCurrentLayout, u"lblLtReplace"_s, u"or, replace the following:"_s);
    cmdSaveCurrentLayout->addAction(lblLtReplace);

    cmdAutoSaveLayout->setText(u"Autosave current layout"_s);
    connect(cmdAutoSaveLayout, &QAction::triggered, this, &TMainReaderForm::cmdAutoSaveLayoutClick);
    cmdLayout->addAction(cmdAutoSaveLayout);
    actLtExport = new QAction(u"Export current layout"_s, this);
    actLtExport->setObjectName(u"actLtExport"_s);
    connect(actLtExport, &QAction::triggered, this, &TMainReaderForm::actLtExportExecute);
    cmdLayout->addAction(actLtExport);
    actLtImport = new QAction(u"Import layout from file"_s, this);
    actLtImport->setObjectName(u"actLtImport"_s);
    connect(actLtImport, &QAction::triggered, this, &TMainReaderForm::actLtImportExecute);
    cmdLayout->addAction(actLtImport);

    // Ctrl+Shift+S offers to save into the last used layout.
    auto* saveLast = new QAction(this);
    saveLast->setObjectName(u"actLtSaveLast"_s);
    saveLast->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    connect(saveLast, &QAction::triggered, this, [this] { UpdateLastSavedLayout(false); });
    // The action is in no menu; adding it to the window is what makes its shortcut work.
    addAction(saveLast);
}

// Picks the user layouts out from among the headings, separators and commands of the same menu.
// Both tests must hold: an id above zero and the name prefix. The result is a separate list, so
// callers may remove actions from the menu while they loop over it.
QList<QAction*> TMainReaderForm::UserLayoutItems() const
{
    QList<QAction*> out;
    for (QAction* a : cmdLayout->actions())
        if (a->data().toInt() > 0 && a->objectName().startsWith(kUserPrefix))
            out << a;
    return out;
}

// Takes the submenu's entries without a filter, so the submenu must hold nothing but templates.
// Other methods use membership in this list to tell a template from a user layout.
QList<QAction*> TMainReaderForm::PredefinedLayoutItems() const { return cmdPredefinedLayouts->actions(); }

// Rebuilds the template submenu and puts the bold mark back from the saved keys. The set is read
// before the old entries are removed, so a missing set or a failed read leaves the present entries
// in place.
void TMainReaderForm::InitializeDefaultLayouts()
{
    const int lastId = m_ini->ReadInteger(kGeneral, kLastId, 0);
    const bool lastDef = m_ini->ReadBool(kGeneral, kLastDef, false);
    TLayouts* set = DefLayouts();
    if (!set)
        return;
    TTitleAndIds lst;
    try {
        set->Descriptions(lst);
    } catch (const EQvException& e) {
        // The templates are an offer; without them the menu still works.
        debug(u"Main window: layout templates not read: "_s + e.Message());
        return;
    }
    for (QAction* a : cmdPredefinedLayouts->actions()) {
        cmdPredefinedLayouts->removeAction(a);
        // Deletion waits for the event loop, because an action may still be in the middle of
        // delivering its own signal when a rebuild runs.
        a->deleteLater();
    }
    SetBold(cmdPredefinedLayouts->menuAction(), false);
    for (int j = 0; j < lst.size(); ++j) {
        // The caption comes from the language file by place in the list, counted from 1, and not
        // from the stored title: the first template uses the key ending in "_1" whatever its id
        // is. The order in which Descriptions returns the templates therefore decides which
        // caption each one gets.
        const QString caption = _rcw(u"rc_prefefined_layouts_"_s + QString::number(j + 1));
        QAction* a = NamedItem(cmdPredefinedLayouts, kDefPrefix + QString::number(lst[j].id), caption);
        a->setData(lst[j].id);
        connect(a, &QAction::triggered, this, [this, a] { actLtUser(a); });
        cmdPredefinedLayouts->addAction(a);
        // The flag is tested with the id: with last id 3 and the flag set, template 3 is marked
        // here and user layout 3 stays plain.
        if (lastDef && lst[j].id == lastId) {
            SetBold(a, true);
            SetBold(cmdPredefinedLayouts->menuAction(), true);
        }
    }
}

// Rebuilds the user part of the menu after a layout is added or renamed. Here the old items go
// first, so when the store is missing or unreadable none are left that point to it. Action
// pointers obtained before this call must not be used after it.
void TMainReaderForm::InitializeSavedLayouts()
{
    for (QAction* a : UserLayoutItems()) {
        cmdLayout->removeAction(a);
        a->deleteLater();
    }
    const int lastId = m_ini->ReadInteger(kGeneral, kLastId, 0);
    const bool lastDef = m_ini->ReadBool(kGeneral, kLastDef, false);
    TLayouts* set = UserLayouts();
    if (!set)
        return;
    TTitleAndIds lst;
    try {
        set->Descriptions(lst);
    } catch (const EQvException& e) {
        // A store that cannot be read shows no layouts; the rest of the
        // menu stays usable.
        debug(u"Main window: user layouts not read: "_s + e.Message());
        return;
    }
    // Sorting ignores case, so "alpha" comes before "Beta". The stable sort keeps layouts with
    // equal names in the order the store gave them.
    std::stable_sort(lst.begin(), lst.end(), [](const TTitleAndId& a, const TTitleAndId& b) {
        return a.title.compare(b.title, Qt::CaseInsensitive) < 0;
    });
    for (const TTitleAndId& t : std::as_const(lst)) {
        QAction* a = NamedItem(cmdLayout, kUserPrefix + QString::number(t.id), t.title);
        a->setData(t.id);
        connect(a, &QAction::triggered, this, [this, a] { actLtUser(a); });
        // Each item goes directly above the separator and so below the one inserted before it,
        // which keeps the sorted order under the heading.
        cmdLayout->insertAction(sepLtUser, a);
        if (!lastDef && t.id == lastId) {
            SetBold(a, true);
            // The templates are not rebuilt here, so a mark left on one from earlier use has to be
            // taken off by hand when a user layout becomes the last used.
            SetBold(cmdPredefinedLayouts->menuAction(), false);
            for (QAction* d : PredefinedLayoutItems())
                SetBold(d, false);
        }
    }
}

// Adjusts visibility at each opening, since layouts may have come or gone since the last one.
// Without user layouts, their heading and the rename and delete submenus have nothing to act on
// and are hidden.
void TMainReaderForm::cmdLayoutPopup()
{
    const bool users = !UserLayoutItems().isEmpty();
    for (QAction* a : {lblLtUser, sepLtUser, sepLtActions, cmdRenameLayout->menuAction(), cmdDeleteLayout->menuAction()})
        a->setVisible(users);
    // A hidden label action leaves its widget where the menu last put it,
    // over the item that takes its place.
    if (auto* label = qobject_cast<QWidgetAction*>(lblLtUser); label && label->defaultWidget())
        label->defaultWidget()->setVisible(users);
    cmdPredefinedLayouts->menuAction()->setVisible(!PredefinedLayoutItems().isEmpty());
}

// Clears the marks in both sets before setting one, so at most one layout is bold. For a template
// the submenu entry is bold too, to show where the marked item is. Only fonts change here; the
// caller writes the keys.
void TMainReaderForm::MarkLastUsedLayout(QAction* item)
{
    for (QAction* a : UserLayoutItems())
        SetBold(a, false);
    for (QAction* a : PredefinedLayoutItems())
        SetBold(a, false);
    const bool def = PredefinedLayoutItems().contains(item);
    SetBold(cmdPredefinedLayouts->menuAction(), def);
    SetBold(item, true);
}

// Switches the window to the chosen layout. The order is deliberate: load the stored text, let the
// views save or refuse, autosave the arrangement being left, and only then move the marks and keys
// and restore. Until the marks move, a failure or refusal leaves the last used layout as it was.
void TMainReaderForm::actLtUser(QAction* item)
{
    const int id = item->data().toInt();
    // Decided by where the item sits, because its id alone could belong to either table.
    const bool def = PredefinedLayoutItems().contains(item);
    TLayouts* set = def ? DefLayouts() : UserLayouts();
    QString data;
    try {
        data = set ? set->GetData(id) : QString();
    } catch (const EQvException& e) {
        ShowMessageW(e.Message(), MB_OK | MB_ICONERROR, this);
        return;
    }
    // Nothing to apply: the window stays, the marks and keys too.
    if (data.trimmed().isEmpty()) {
        ShowMessageW(GlobalUtils::FormatSafe(MissingDataText(), {LayoutCaption(item)}), MB_OK | MB_ICONWARNING, this);
        return;
    }

    m_initializing = true;
    // Each Bible view in turn gets the chance to save its work. The first one that refuses cancels
    // the switch, and the flag set above is put back.
    for (TfmBibleView* v : FBibleViews.Views())
        if (!v->CheckAndSaveVL()) {
            m_initializing = false;
            return;
        }
    // This has to come before the keys are written, because UpdateLastSavedLayout reads them to
    // find its target. With layout 4 in use and 7 clicked, the present window is saved into 4;
    // after the writes below it would overwrite 7. Answering No skips the save but not the switch.
    if (cmdAutoSaveLayout->isChecked())
        UpdateLastSavedLayout(true);
    MarkLastUsedLayout(item);
    m_ini->WriteInteger(kGeneral, kLastId, id);
    m_ini->WriteBool(kGeneral, kLastDef, def);
    // A template knows no reader's place; a reader's own layout keeps its own.
    RestoreLayoutFromString(data, def);
}

// A preview applies only the stored text: no view is asked to save, nothing is autosaved, and
// marks and keys stay. Otherwise the matching menu item is run through actLtUser, with all its
// steps. An id that matches no template does nothing.
void TMainReaderForm::ApplyDefaultLayout(int LayoutID, bool PreviewOnly)
{
    if (PreviewOnly) {
        TLayouts* set = DefLayouts();
        if (!set)
            return;
        try {
            QString data = set->GetData(LayoutID);
            if (data.isEmpty())
                data = set->GetData(LayoutID + 8);
            if (!data.isEmpty())
                RestoreLayoutFromString(data, true);
        } catch (const EQvException& e) {
            ShowMessageW(e.Message(), MB_OK | MB_ICONERROR, this);
        }
        return;
    }
    // Either id is accepted, and the first match in menu order is used.
    for (QAction* a : PredefinedLayoutItems()) {
        const int id = a->data().toInt();
        if (id == LayoutID || id == LayoutID + 8) {
            actLtUser(a);
            return;
        }
    }
}

// Saves the present window into the last used user layout. Nothing happens when that was a
// template, so templates are not overwritten, or when no layout has been recorded (id 0).
void TMainReaderForm::UpdateLastSavedLayout(bool autosave)
{
    if (m_ini->ReadBool(kGeneral, kLastDef, false))
        return;
    const int lastId = m_ini->ReadInteger(kGeneral, kLastId, 0);
    if (lastId == 0)
        return;
    // The replace entries are built only when the submenu opens, so without this call they could
    // be missing or out of date. The entry found below supplies both the name for the question and
    // the id to save to.
    cmdSaveCurrentLayoutPopup();
    QAction* replace = nullptr;
    for (QAction* a : cmdSaveCurrentLayout->actions())
        if (a->data().toInt() == lastId && a->objectName().startsWith(u"__user_layout_save__"_s))
            replace = a;
    if (!replace)
        return;  // the last used layout was deleted
    const QString question = GlobalUtils::FormatSafe(_rcw(u"rc_lyt_update"_s), {LayoutCaption(replace)});
    if (!autosave) {
        if (ShowMessageW(question, MB_YESNO | MB_ICONQUESTION, this) != IDYES)
            return;
    } else if (!m_ini->ReadBool(kGeneral, u"layout.autosave.yestoall"_s, false)) {
        // Yes to all is remembered in the settings, so later autosaves skip the question until the
        // reader switches autosave off. Any answer other than the two kinds of yes leaves the
        // stored layout untouched.
        const int answer = ShowMessageW(question, MB_YESNOYESTOALL | MB_ICONINFORMATION, this);
        if (answer == IDYESTOALL)
            m_ini->WriteBool(kGeneral, u"layout.autosave.yestoall"_s, true);
        else if (answer != IDYES)
            return;
    }
    // The entry carries an id above zero, so this takes the replacing path of txtLtSaveAcceptText
    // and adds no new layout.
    actLtSaveAsExecute(replace);
}

// Brings the save submenu up to date: whether a new layout may be added, the proposed name, and
// one replace entry for each user layout. It also runs without the menu being opened, from
// UpdateLastSavedLayout.
void TMainReaderForm::cmdSaveCurrentLayoutPopup()
{
    const QList<QAction*> users = UserLayoutItems();
    // The limit applies only to new layouts. With the default of 50 and 50 layouts stored, the
    // proposed name and the edit box are disabled while replacing stays possible.
    const bool room = users.size() < m_ini->ReadInteger(kGeneral, u"max.user.layouts"_s, 50);
    txtLtSave->setEnabled(room);
    txtLtSaveItem->setEnabled(room);
    QStringList captions;
    for (const QAction* a : cmdLayout->actions())
        captions << LayoutCaption(a);
    const QString name = LayoutFiles::ProposedName(captions, _rcw(u"rc_lyt_user_layout"_s));
    actLtSaveAs->setText(MenuText(_rcw(u"rc_lyt_as"_s) + u"'"_s + name + u"'"_s));
    // The status tip holds the bare name, without the quotes and doubled ampersands of the visible
    // text. actLtSaveAsExecute reads the name from here.
    actLtSaveAs->setStatusTip(name);
    actLtSaveAs->setEnabled(room);

    // A copy of the list, so removing actions below does not shift the indexes.
    const QList<QAction*> entries = cmdSaveCurrentLayout->actions();
    // The replace heading and its separator show only over layouts to replace.
    for (int i = 2; i < 4 && i < entries.size(); ++i)
        entries[i]->setVisible(!users.isEmpty());
    // Entries from index 4 on are the replace items of the last build. With three layouts, 4 to 6
    // are removed and then made anew.
    for (int i = 4; i < entries.size() && i < 4 + 1000; ++i) {
        cmdSaveCurrentLayout->removeAction(entries[i]);
        entries[i]->deleteLater();
    }
    for (QAction* item : users) {
        const QString caption = LayoutCaption(item);
        QAction* r = NamedItem(cmdSaveCurrentLayout, u"__user_layout_save__"_s + item->objectName(),
                               u"'"_s + caption + u"'"_s);
        // The caption property of this entry includes the quotes, so the bare name travels in the
        // status tip and the id in the data.
        r->setStatusTip(caption);
        r->setData(item->data());
        connect(r, &QAction::triggered, this, [this, r] { actLtSaveAsExecute(r); });
        cmdSaveCurrentLayout->addAction(r);
    }
}

void TMainReaderForm::actLtSaveAsExecute(QAction* sender)
{
    txtLtSaveAcceptText(sender, sender ? sender->statusTip() : actLtSaveAs->statusTip());
}

// The common end of every save from the menu. A sender with an id above zero means replace that
// layout; otherwise a new one is added under the given name. Returns true only when the store has
// taken the text, which the edit box uses to decide whether to clear and close.
bool TMainReaderForm::txtLtSaveAcceptText(QAction* sender, const QString& name)
{
    if (name.trimmed().isEmpty()) {
        ShowMessageW(_rcw(u"rc_lyt_no_empty"_s), MB_OK | MB_ICONWARNING, this);
        return false;
    }
    TLayouts* set = UserLayouts();
    if (!set) {
        ShowMessageW(NoLayoutsFileText(), MB_OK | MB_ICONERROR, this);
        return false;
    }
    const QString text = GetCurrentLayoutAsSingleString();
    int id = 0;
    try {
        if (sender && sender->data().toInt() > 0) {
            // Replacing changes the stored arrangement only. The name stays, so the menu needs no
            // rebuild, and the last used keys are left as they are.
            set->SetData(sender->data().toInt(), text);
            return true;
        }
        // The name is stored as typed; trimming serves only the test for an empty name and the
        // error message.
        id = set->Add(name, text, false);
    } catch (const EQvException& e) {
        ShowMessageW(StorageFailureText(u"rc_storage_layout_failed"_s, u"The layout \"%s\" could not be saved in \"%s\":"_s,
                                        name.trimmed(), set->Path(), e.Message()),
                     MB_OK | MB_ICONERROR, this);
        return false;
    }
    // The keys are written before the rebuild because InitializeSavedLayouts reads them to make
    // the new item bold.
    m_ini->WriteInteger(kGeneral, kLastId, id);
    m_ini->WriteBool(kGeneral, kLastDef, false);
    InitializeSavedLayouts();
    return true;
}

// Builds the list afresh at each opening from the items now in the Layout menu, so it needs no
// upkeep when layouts are added, renamed or deleted.
void TMainReaderForm::cmdDeleteLayoutPopup()
{
    for (QAction* a : cmdDeleteLayout->actions()) {
        cmdDeleteLayout->removeAction(a);
        a->deleteLater();
    }
    for (QAction* item : UserLayoutItems()) {
        QAction* d = NamedItem(cmdDeleteLayout, u"__user_layout_delete__"_s + item->objectName(),
                               u"'"_s + LayoutCaption(item) + u"'"_s);
        d->setData(item->data());
        // The guarded pointer turns null when a rebuild has deleted the layout item since this
        // submenu was filled; the click then does nothing.
        connect(d, &QAction::triggered, this, [this, target = QPointer<QAction>(item)] {
            if (target)
                OnDeleteLayout(target);
        });
        cmdDeleteLayout->addAction(d);
    }
}

void TMainReaderForm::OnDeleteLayout(QAction* layoutItem)
{
    const QString question = GlobalUtils::FormatSafe(_rcw(u"rc_lyt_confirm_delete"_s), {LayoutCaption(layoutItem)});
    // The second button, No, is the default, so pressing Enter at once does not delete.
    if (ShowMessageW(question, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, this) == IDNO)
        return;
    TLayouts* set = UserLayouts();
    if (!set)
        return;
    try {
        set->DeleteLayout(layoutItem->data().toInt());
    } catch (const EQvException& e) {
        ShowMessageW(e.Message(), MB_OK | MB_ICONERROR, this);
        return;
    }
    // The item leaves the menu only after the store has deleted the layout. The last used keys may
    // still hold its id; UpdateLastSavedLayout then finds no entry for it and stops.
    cmdLayout->removeAction(layoutItem);
    layoutItem->deleteLater();
}

// Each user layout gets an edit line with its present name, and Enter renames it. The lines are
// made anew at each opening, which also drops text typed earlier but not confirmed.
void TMainReaderForm::cmdRenameLayoutPopup()
{
    for (QAction* a : cmdRenameLayout->actions()) {
        cmdRenameLayout->removeAction(a);
        a->deleteLater();
    }
    for (QAction* item : UserLayoutItems()) {
        QLineEdit* edit = nullptr;
        QWidgetAction* line =
            EditLine(cmdRenameLayout, u"__user_layout_rename__"_s + item->objectName(), u"» "_s, edit);
        edit->setFixedWidth(128);
        edit->setText(LayoutCaption(item));
        line->setData(item->data());
        // The edit box is the sender and so is alive while this runs, but the layout item may have
        // been replaced by a rebuild, hence the guarded pointer. A rejected name keeps the menu
        // open.
        connect(edit, &QLineEdit::returnPressed, this, [this, edit, target = QPointer<QAction>(item)] {
            if (target && OnRenameLayout(target, edit->text()))
                cmdLayout->close();
        });
        cmdRenameLayout->addAction(line);
    }
}

bool TMainReaderForm::OnRenameLayout(QAction* layoutItem, const QString& text)
{
    if (text.trimmed().isEmpty()) {
        ShowMessageW(_rcw(u"rc_lyt_no_empty"_s), MB_OK | MB_ICONWARNING, this);
        return false;
    }
    TLayouts* set = UserLayouts();
    if (!set)
        return false;
    try {
        set->SetDescription(layoutItem->data().toInt(), text);
    } catch (const EQvException& e) {
        ShowMessageW(e.Message(), MB_OK | MB_ICONERROR, this);
        return false;
    }
    // The full rebuild puts the new name in its sorted place. It also retires layoutItem, so that
    // pointer must not be used past this line. The id does not change, so the last used mark
    // survives the rename.
    InitializeSavedLayouts();
    return true;
}

void TMainReaderForm::cmdAutoSaveLayoutClick()
{
    // Qt toggles a checkable action before it emits triggered, so this is already the new state.
    const bool on = cmdAutoSaveLayout->isChecked();
    m_ini->WriteBool(kGeneral, u"layout.autosave"_s, on);
    // Switching autosave off also forgets an earlier Yes to all, so the question returns once it
    // is switched on again.
    if (!on)
        m_ini->WriteBool(kGeneral, u"layout.autosave.yestoall"_s, false);
}

void TMainReaderForm::actLtExportExecute()
{
    QString path;
    // When set, this callback supplies the path in place of the dialog. Its argument is true for
    // export and false for import, and an empty path ends the command as a cancelled dialog does.
    if (LayoutFileAnswer) {
        path = LayoutFileAnswer(true);
    } else {
        QFileDialog dialog(this, QString(), QString(), QString::fromLatin1(LayoutFiles::kFilter));
        dialog.setObjectName(u"dlgLtExport"_s);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setSizeGripEnabled(true);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().first();
    }
    if (path.isEmpty())
        return;
    const QFileInfo chosen(path);
    if (!chosen.absoluteDir().exists())
        return;
    ExportLayoutTo(LayoutFiles::ExportPath(chosen.absolutePath(), chosen.fileName()));
}

// Writes the arrangement of the window as it is now, not a stored layout. QSaveFile collects the
// data in a temporary file and replaces the target only on commit, so a failed or short write
// leaves an existing file as it was.
bool TMainReaderForm::ExportLayoutTo(const QString& path)
{
    const QByteArray bytes = LayoutFiles::FileBytes(GetCurrentLayoutAsSingleString());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !GlobalUtils::CommitWhole(f)) {
        ShowMessageW(f.errorString() + u"\n"_s + path, MB_OK | MB_ICONERROR, this);
        return false;
    }
    return true;
}

void TMainReaderForm::actLtImportExecute()
{
    QString path;
    if (LayoutFileAnswer) {
        path = LayoutFileAnswer(false);
    } else {
        QFileDialog dialog(this, QString(), QString(), QString::fromLatin1(LayoutFiles::kFilter));
        dialog.setObjectName(u"dlgLtImport"_s);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().first();
    }
    if (!path.isEmpty())
        ImportLayoutFrom(path);
}

// Stores the file's layout as a new user layout and then applies it. The file is read and judged
// before the store is touched, so a bad file leaves no entry behind.
bool TMainReaderForm::ImportLayoutFrom(const QString& path)
{
    // A file the reader chose that gives no whole layout changes nothing,
    // and the reader is told which file and why.
    const LayoutFiles::TLayoutFileRead read = LayoutFiles::ReadLayoutFile(path);
    if (read.fault != LayoutFiles::TLayoutFileFault::None) {
        ShowMessageW(LayoutFiles::ImportFailureText(path, read), MB_OK | MB_ICONWARNING, this);
        return false;
    }
    TLayouts* set = UserLayouts();
    if (!set) {
        ShowMessageW(NoLayoutsFileText(), MB_OK | MB_ICONERROR, this);
        return false;
    }
    int id = 0;
    try {
        id = set->Add(LayoutFiles::ImportName(path), read.text, false);
    } catch (const EQvException& e) {
        ShowMessageW(e.Message(), MB_OK | MB_ICONERROR, this);
        return false;
    }
    m_ini->WriteInteger(kGeneral, kLastId, id);
    m_ini->WriteBool(kGeneral, kLastDef, false);
    InitializeSavedLayouts();
    m_initializing = true;
    // By now the layout is stored and marked as last used, so false from here means that the
    // restore did not succeed, not that the import left nothing.
    return RestoreLayoutFromString(read.text);
}
