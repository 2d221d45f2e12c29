// The Skin and Language menus, the skin put in force at start, the skin
// colours the views take from the current skin, and the skin inspector.
//
// The window owns the program's one skin manager (made at construction). A
// choice in the Skin menu goes through the manager, whose SkinChanged puts
// it in force for the whole application (ApplyCurrentSkin); the window then
// reads the skin's colours into the g_clSkn* globals and pushes them to the
// views. The skinned window border of the desktop original has no
// counterpart here (the window manager draws the frame): its two keys are
// kept and the border item toggles them, nothing more.
#include "qvMainReaderForm.h"

#include "bsPolyglotUn.h"
#include "qvBookNames.h"
#include "qvDebug.h"
#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvGlobalsSkin.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvSkin.h"
#include "qvSkinInspector.h"
#include "qvSkinStyle.h"
#include "qvVirtualStringTreeEx.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QStatusBar>
#include <QTimer>
#include <QWidgetAction>

using namespace Qt::StringLiterals;

namespace {

const QString kSknGeneral = u"general"_s;
// Stored under "skin.path" in place of a file path when a style was chosen. ApplySkinAtStart
// compares against it to tell a style from a skin file, so changing the text would make stored
// style choices unreadable at the next start.
const QString kSknPelmarkStyle = u"pelmark_style"_s;
const char* const kSkinKindProp = "skinKind";
// The sign of a kind decides about previews: OnSkinItemSelect starts the hover timer only for
// kinds from 0 up, and OnSkinTimer then refuses 1 and above. So only kSknKindSkin is previewed;
// labels, the border item and the inspector are negative.
constexpr int kSknKindLabel = -1;
constexpr int kSknKindSkin = 0;
constexpr int kSknKindStyle = 1;
constexpr int kSknKindInspector = -999;

int SkinKindOf(const QAction* a)
{
    // Separators carry no such property and a null action has none to ask, so both count as labels
    // (-1) and hovering them starts no preview.
    const QVariant v = a ? a->property(kSkinKindProp) : QVariant();
    return v.isValid() ? v.toInt() : kSknKindLabel;
}

// A label of the Skin menu: 23 px high, bold, centred, not clickable.
QAction* AddSkinLabel(QMenu* menu, const QString& text)
{
    // The menu owns the action and the action owns its label, so the clear() at the next opening
    // of the menu frees both.
    auto* wa = new QWidgetAction(menu);
    auto* label = new QLabel(text);
    label->setObjectName(u"lblSkinMenu"_s);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumHeight(23);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    wa->setDefaultWidget(label);
    wa->setText(text);
    wa->setProperty(kSkinKindProp, kSknKindLabel);
    menu->addAction(wa);
    return wa;
}

// Watches the whole application while the skin inspector is on: each mouse
// move names the control under the cursor, Escape switches it off (and goes
// no further).
class TSkinInspectorFilter : public QObject {
public:
    TSkinInspectorFilter(TMainReaderForm* form, TfrmSkinInspector* window) :
        QObject(form), FForm(form), FWindow(window)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // Runs for every object of the application, so Escape is caught whichever control has the
        // focus. Returning true keeps the key from that control, which might otherwise close a
        // dialog or menu with it.
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
            // Switching off deletes this filter: after the current event.
            QTimer::singleShot(0, FForm, [form = FForm] {
                // Asked again when the queued call runs: two Escape presses can queue two calls,
                // and the second would switch the inspector on again. With FForm as context the
                // call is dropped if the window has gone.
                if (form->SkinInspectorOn())
                    form->ToggleSkinInspector();
            });
            FDone = true;
            return true;
        }
        // The filter also sees events of objects that are not widgets; the isWidgetType test is
        // what makes the static_cast below valid. FDone stops the reports between Escape and the
        // queued switch-off.
        if (!FDone && e->type() == QEvent::MouseMove && FWindow && watched->isWidgetType()) {
            const QPoint at = QCursor::pos();
            QWidget* control = QApplication::widgetAt(at);
            if (!control)
                control = static_cast<QWidget*>(watched);
            // The inspector's own window is left out, so moving the mouse over it keeps the last
            // control's description in place.
            if (control->window() != FWindow)
                FWindow->InspectControl(control, at, _rcw(u"rc_skin_inspector"_s),
                                        _rcw(u"rc_skin_inspector_active"_s), _rcw(u"rc_skin_inspector_type"_s));
        }
        return QObject::eventFilter(watched, e);
    }

private:
    TMainReaderForm* FForm;
    // The inspector window has its own lifetime and may be deleted before this filter; the pointer
    // then reads as null and mouse moves are ignored.
    QPointer<TfrmSkinInspector> FWindow;
    bool FDone = false;
};

}  // namespace

// Refreshes the colour globals from the settings and the current skin, or from a null skin while
// there is no manager. The trees are updated last because they must find the new colours. Callers
// run this after a skin change and before UpdateViewsFromOptions.
void TMainReaderForm::Update_g_clSknBtn()
{
    GlobalSkins::LoadHighlightColorsFromIni(m_ini);
    if (FSkins)
        UpdateSkinColorGlobals(*FSkins);
    else
        UpdateSkinColorGlobals(static_cast<const TSkinOptions*>(nullptr));
    TVirtualStringTreeEx::UpdateAllInstances();
}

// Looks in the program folder and then in its Skins subfolder, and gives the first match that is a
// regular file and may be executed. An empty result makes cmdSkinPopup leave out the editor item
// and the inspector item with it.
QString TMainReaderForm::SkinEditorPath()
{
    const QDir dir(_runDir());
    for (const QString& rel : {u"Hueloomery"_s, u"Skins/Hueloomery"_s}) {
        const QFileInfo fi(dir.filePath(rel));
        if (fi.isFile() && fi.isExecutable())
            return fi.absoluteFilePath();
    }
    return {};
}

// The order matters: SkinChanged must be connected before ApplySkinAtStart, since SetSkin there
// relies on this handler to put the skin in force for the application.
void TMainReaderForm::BindSkinMenu()
{
    FSkins = new TSkinManager(this);
    FSkins->setObjectName(u"SkinManager"_s);
    connect(FSkins, &TSkinManager::SkinChanged, this, [this] {
        // The same skin already in force (another window's start): no
        // second polish of every widget.
        const auto* style = dynamic_cast<const TSkinStyle*>(QApplication::style());
        if (style && FSkins->IsSkinActive() && style->Skin() == FSkins->CurrentSkin())
            return;
        ApplyCurrentSkin(*FSkins);
    });
    FSkinTimer = new QTimer(this);
    FSkinTimer->setObjectName(u"FSkinTimer"_s);
    FSkinTimer->setSingleShot(true);
    connect(FSkinTimer, &QTimer::timeout, this, &TMainReaderForm::OnSkinTimer);
    if (cmdSkin) {
        connect(cmdSkin, &QMenu::aboutToShow, this, &TMainReaderForm::cmdSkinPopup);
        connect(cmdSkin, &QMenu::aboutToHide, this, &TMainReaderForm::SkinMenuClosed);
        connect(cmdSkin, &QMenu::hovered, this, &TMainReaderForm::OnSkinItemSelect);
    }
    if (mnuLanguages)
        connect(mnuLanguages, &QMenu::aboutToShow, this, &TMainReaderForm::mnuLangsPopup);
    ApplySkinAtStart();
}

// Chooses the skin from two settings, a name and a path. A known name is used whatever the path
// says; otherwise the path must lead to a file that loads and yields that very name. Failing that
// the default skin is tried, and if even that is refused, the no-skin choice.
void TMainReaderForm::ApplySkinAtStart()
{
    QString name = m_ini->ReadString(kSknGeneral, u"skin"_s, TSkinManager::DefaultSkinName);
    const QString path = m_ini->ReadString(kSknGeneral, u"skin.path"_s, QString());
    FExternalAddedSkinKey.clear();
    bool style = false;
    if (path == kSknPelmarkStyle && !FSkins->IsSkin(name) && FSkins->SetSkin(name) && FSkins->IsStyleActive()) {
        style = true;
        // A value of 1 tells OnSkinTimer that a style is in force, which turns hover previews off
        // until a skin is chosen.
        FSkinTimerPrevTag = 1;
    } else {
        // A relative path is resolved against the program folder, the same base OnSkinItemClick
        // uses when it stores one; filePath() leaves an absolute path as it is.
        const QString file = path.isEmpty() ? QString() : QDir(_runDir()).filePath(path);
        if (FSkins->IsSkin(name) || name.compare(TSkinManager::NoSkinName, Qt::CaseInsensitive) == 0) {
            // known: used as it is
        } else if (!file.isEmpty() && QFileInfo(file).isFile() && !FSkins->AddSkinFile(file).isEmpty() &&
                   FSkins->IsSkin(name)) {
            // Remembered so that cmdSkinPopup does not list this skin among the built-in ones; it
            // gets its item in the file section.
            FExternalAddedSkinKey = name;
        } else {
            debug(u"Skin \"%1\" (%2) could not be loaded; \"%3\" is used."_s.arg(name, path,
                                                                                TSkinManager::DefaultSkinName));
            name = TSkinManager::DefaultSkinName;
        }
        if (!FSkins->SetSkin(name))
            FSkins->SetSkin(TSkinManager::NoSkinName);
        FSkinTimerPrevTag = 0;
    }
    UpdateSkinnedCaption(style);
    Update_g_clSknBtn();
}

// A style always sets the flag. Otherwise both keys must be true and a skin other than the no-skin
// choice must be in force. With neither key stored, the defaults false and true give false, so
// "skin.caption.enable" has to be set before the border can be on.
void TMainReaderForm::UpdateSkinnedCaption(bool style)
{
    FSkinnedCaption = style || (m_ini->ReadBool(kSknGeneral, u"skin.caption.enable"_s, false) &&
                                m_ini->ReadBool(kSknGeneral, u"skin.caption"_s, true) &&
                                FSkins->CurrentSkinName().compare(TSkinManager::NoSkinName, Qt::CaseInsensitive) != 0);
}

void TMainReaderForm::cmdSkinPopup()
{
    if (!cmdSkin || !FSkins)
        return;
    // The state for undoing a preview: SkinMenuClosed returns to this key unless an item click has
    // set FClickedOnSkin. Both must be set at each opening, before the first hover.
    FPrevSkinKey = FSkins->CurrentSkinName();
    FClickedOnSkin = false;
    FSkinTimer->stop();
    // Rebuilt at each opening: skin files and styles may have come or gone.
    cmdSkin->clear();
    // clear() removes actions but not the groups, which are children of the menu too; without this
    // line one more group would stay behind at every opening.
    qDeleteAll(cmdSkin->findChildren<QActionGroup*>(Qt::FindDirectChildrenOnly));
    auto* group = new QActionGroup(cmdSkin);
    group->setExclusive(true);
    const QString current = FSkins->CurrentSkinName();
    const auto isCurrent = [&](const QString& key) { return key.compare(current, Qt::CaseInsensitive) == 0; };
    // Makes a checkable item whose data is the bare key and whose caption has each ampersand
    // doubled, so that "A&B" shows as written and does not become a mnemonic. Keys are compared
    // without regard to case, here as elsewhere. Shift is read at the moment of the click, since
    // the triggered signal does not carry it.
    const auto addChoice = [&](const QString& caption, const QString& key, int kind) {
        QAction* a = cmdSkin->addAction(QString(caption).replace(u'&', u"&&"_s));
        a->setData(key);
        a->setProperty(kSkinKindProp, kind);
        a->setCheckable(true);
        a->setChecked(isCurrent(key));
        group->addAction(a);
        connect(a, &QAction::triggered, this,
                [this, a] { OnSkinItemClick(a, QGuiApplication::queryKeyboardModifiers()); });
        return a;
    };
    const bool pelmark = m_ini->ReadBool(kSknGeneral, u"Pelmark_Styles"_s, false);

    if (m_ini->ReadBool(kSknGeneral, u"skin.caption.enable"_s, false)) {
        QAction* border = cmdSkin->addAction(_rcw(u"rc_skin_border"_s));
        border->setObjectName(u"cmdSkinBorder"_s);
        // Label kind although it can be clicked: hovering it must not start a preview.
        border->setProperty(kSkinKindProp, kSknKindLabel);
        border->setCheckable(true);
        border->setChecked(FSkinnedCaption);
        connect(border, &QAction::triggered, this, &TMainReaderForm::OnSkinCaptionClick);
        cmdSkin->addSeparator();
    }
    AddSkinLabel(cmdSkin, _rcw(u"rc_skin_hint"_s));
    cmdSkin->addSeparator();
    AddSkinLabel(cmdSkin, _rcw(u"rc_internalskins_hint"_s));
    if (pelmark) {
        QAction* none = addChoice(_rcw(u"rc_skin_none"_s), TSkinManager::NoSkinName, kSknKindSkin);
        QFont f = none->font();
        f.setBold(true);
        none->setFont(f);
    }
    // The skins of the pack (built in); the file skins follow below.
    for (const QString& key : FSkins->SkinList()) {
        if (!FSkins->SkinFilePath(key).isEmpty() || key == FExternalAddedSkinKey)
            continue;
        if (key == TSkinManager::DefaultSkinName) {
            QAction* a = addChoice(_rcw(u"rc_skin_qv3default"_s), key, kSknKindSkin);
            QFont f = a->font();
            f.setBold(true);
            a->setFont(f);
            cmdSkin->removeAction(a);
            const QList<QAction*> all = cmdSkin->actions();
            // The default skin is taken from the end, where addChoice put it, and set in at index
            // 3. When nothing stands there, value() gives null and insertAction appends, which
            // happens if only the two labels and the separator between them precede it.
            cmdSkin->insertAction(all.value(3), a);
        } else {
            addChoice(key, key, kSknKindSkin);
        }
    }

    cmdSkin->addSeparator();
    AddSkinLabel(cmdSkin, _rcw(u"rc_fileskin_hint"_s));
    QStringList listed;
    // The reader's skins folder is looked at afresh: the skin editor saves
    // there while the program runs.
    const QString own = TSkinManager::UserSkinsFolder();
    // An empty path must not reach QDir, which would read it as the current directory.
    if (!own.isEmpty())
        for (const QFileInfo& f : QDir(own).entryInfoList({u"*.skn"_s}, QDir::Files))
            TFileManager::AddFileToKnownFiles(f.absoluteFilePath());
    QStringList files;
    TFileManager::GetFilesWithExt(u".skn"_s, files);
    for (const QString& file : std::as_const(files)) {
        // Run again for each known file at every opening. The key, not the file name, identifies
        // the skin: of two files whose keys are "Blue" and "BLUE", only the first gets an item.
        const QString key = FSkins->AddSkinFile(file);
        if (key.isEmpty() || listed.contains(key, Qt::CaseInsensitive))
            continue;  // a file that does not load gets no item
        listed << key;
        addChoice(key, key, kSknKindSkin);
    }
    // A file skin put in force at start from outside the module folders.
    for (const QString& key : FSkins->SkinList())
        if (!FSkins->SkinFilePath(key).isEmpty() && !listed.contains(key, Qt::CaseInsensitive)) {
            listed << key;
            addChoice(key, key, kSknKindSkin);
        }

    const QString editor = SkinEditorPath();
    if (!editor.isEmpty()) {
        cmdSkin->addSeparator();
        QAction* ed = cmdSkin->addAction(_rcw(u"rc_skin_editor"_s));
        ed->setObjectName(u"cmdSkinEditor"_s);
        ed->setProperty(kSkinKindProp, kSknKindLabel);
        ed->setToolTip(_rcw(u"rc_skin_editor_hint"_s));
        ed->setStatusTip(ed->toolTip());
        connect(ed, &QAction::triggered, this, [this, editor] {
            // The path was found when the menu was built; the file may have gone since, and the
            // click then does nothing.
            if (!QFileInfo::exists(editor))
                return;
            if (StartSkinEditorOverride)
                StartSkinEditorOverride(editor);
            else if (!QProcess::startDetached(editor, {}))
                debug(u"The skin editor could not be started: "_s + editor);
        });
        QAction* insp = cmdSkin->addAction(_rcw(u"rc_skin_inspector"_s));
        insp->setObjectName(u"cmdSkinInspector"_s);
        insp->setProperty(kSkinKindProp, kSknKindInspector);
        insp->setCheckable(true);
        insp->setChecked(FSkinInspector);
        insp->setToolTip(_rcw(u"rc_skin_inspector_hint"_s));
        insp->setStatusTip(insp->toolTip());
        connect(insp, &QAction::triggered, this, [this] { ToggleSkinInspector(); });
    }

    if (pelmark) {
        cmdSkin->addSeparator();
        AddSkinLabel(cmdSkin, _rcw(u"rc_style_hint"_s));
        for (const QString& style : TSkinManager::StyleList())
            addChoice(style, style, kSknKindStyle);
    }
}

void TMainReaderForm::ShowSkinMenuAt(const QPoint& screenPos)
{
    // exec() emits aboutToShow first, so cmdSkinPopup builds the items before the menu appears,
    // and it returns only when the menu has closed.
    if (cmdSkin)
        cmdSkin->exec(screenPos);
}

void TMainReaderForm::OnSkinItemSelect(QAction* item)
{
    if (!item || !FSkinTimer)
        return;
    // Each move to another item cancels the running countdown, so a skin is previewed only after
    // the pointer has rested on its item for 600 ms. Moving on to a label cancels it without
    // starting a new one.
    FSkinTimer->stop();
    FHoverSkinKey = item->data().toString();
    FSkinTimerTag = SkinKindOf(item);
    if (FSkinTimerTag >= 0) {
        FSkinTimer->setInterval(600);
        FSkinTimer->start();
    }
}

// Puts the hovered skin in force as a preview. Nothing is written to the settings here, so a
// preview lasts only until SkinMenuClosed or a click decides. Styles are not previewed, and
// neither is anything while a style is in force.
void TMainReaderForm::OnSkinTimer()
{
    FSkinTimer->stop();
    if (FSkinTimerTag >= 1 || FSkinTimerPrevTag >= 1 || FHoverSkinKey.isEmpty())
        return;
    if (FHoverSkinKey.compare(FSkins->CurrentSkinName(), Qt::CaseInsensitive) == 0)
        return;
    if (!FSkins->SetSkin(FHoverSkinKey))
        return;
    // The open menus repaint in the previewed skin.
    if (cmdSkin)
        cmdSkin->update();
    if (mnuView)
        mnuView->update();
}

void TMainReaderForm::SkinMenuClosed()
{
    FSkinTimer->stop();
    // A click on an item arrives after its menu has closed: the check waits
    // for the end of the current event.
    QTimer::singleShot(0, this, [this] {
        // With "A" in force at opening and "B" previewed, closing the menu without a choice
        // returns to "A". After an item click the handler has already decided which skin stays.
        if (FClickedOnSkin || FPrevSkinKey.isEmpty() || !FSkins)
            return;
        if (FSkins->CurrentSkinName().compare(FPrevSkinKey, Qt::CaseInsensitive) != 0)
            FSkins->SetSkin(FPrevSkinKey);
    });
}

void TMainReaderForm::PutSkinInForce(const QString& key)
{
    // After a preview the skin is already in force.
    if (FSkins->CurrentSkinName().compare(key, Qt::CaseInsensitive) != 0)
        FSkins->SetSkin(key);
}

// A plain click puts the choice in force, stores it and refreshes colours and views. With Shift
// the skin file is read again instead, and no setting is written.
void TMainReaderForm::OnSkinItemClick(QAction* item, Qt::KeyboardModifiers mods)
{
    if (!item)
        return;
    FSkinTimer->stop();
    // Must be set before the check queued by SkinMenuClosed runs, or the new choice would be
    // undone as if it were a preview.
    FClickedOnSkin = true;
    const int kind = SkinKindOf(item);
    FSkinTimerPrevTag = kind;
    const QString key = item->data().toString();
    if (mods & Qt::ShiftModifier) {
        if (kind == kSknKindStyle)
            ShowMessageW(_rcw(u"rc_skin_reload_not_supported"_s));
        else if (key.compare(TSkinManager::NoSkinName, Qt::CaseInsensitive) != 0)
            ReloadSkin(key);
        else
            ShowMessageW(_rcw(u"rc_skin_reload_not_needed"_s));
        // The skin in force before the menu opened stays (the reload put a
        // current file skin in force itself).
        if (FPrevSkinKey.compare(FSkins->CurrentSkinName(), Qt::CaseInsensitive) != 0)
            FSkins->SetSkin(FPrevSkinKey);
        return;
    }
    const QDir progDir(_runDir());
    if (kind == kSknKindStyle) {
        FSkins->SetSkin(key);
        m_ini->WriteString(kSknGeneral, u"skin"_s, FSkins->CurrentSkinName());
        m_ini->WriteString(kSknGeneral, u"skin.path"_s, kSknPelmarkStyle);
    } else {
        PutSkinInForce(key);
        m_ini->WriteString(kSknGeneral, u"skin"_s, FSkins->CurrentSkinName());
        const QString file = FSkins->SkinFilePath(key);
        // Stored relative to the program folder: with /opt/app as that folder,
        // /opt/app/Skins/a.skn becomes "Skins/a.skn" and /opt/other/a.skn becomes
        // "../other/a.skn". A built-in skin has no file and stores an empty path, which also
        // clears an earlier one.
        m_ini->WriteString(kSknGeneral, u"skin.path"_s, file.isEmpty() ? QString() : progDir.relativeFilePath(file));
    }
    item->setChecked(true);
    m_ini->WriteBool(kSknGeneral, u"skin.user"_s, false);
    UpdateSkinnedCaption(kind == kSknKindStyle);
    Update_g_clSknBtn();
    UpdateViewsFromOptions();
}

void TMainReaderForm::OnSkinCaptionClick(bool checked)
{
    m_ini->WriteBool(kSknGeneral, u"skin.caption"_s, checked);
    // The setting is read back there, after it was written above. While a style is in force the
    // flag stays on whatever was clicked.
    UpdateSkinnedCaption(FSkins->IsStyleActive());
}

// Only a skin with an existing file can be read again; for a built-in one, or when the file has
// gone, this returns without a message. Colours and views are refreshed only after a successful
// reload.
void TMainReaderForm::ReloadSkin(const QString& key)
{
    const QString file = FSkins->SkinFilePath(key);
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    QString error;
    if (!FSkins->ReloadSkin(key, &error)) {
        ShowMessageW(_rcw(u"rc_skin_reload_failed"_s) + u": "_s + error);
        return;
    }
    Update_g_clSknBtn();
    UpdateViewsFromOptions();
    ShowMessageW(_rcw(u"rc_skin_reloaded"_s));
}

// Switches the inspector on or off. The override cursor is a stack in Qt, so each
// setOverrideCursor needs its one restoreOverrideCursor; FSkinInspector keeps the two in step.
void TMainReaderForm::ToggleSkinInspector()
{
    if (!FSkinInspector) {
        FSkinInspector = true;
        QApplication::setOverrideCursor(Qt::WhatsThisCursor);
        auto* window = new TfrmSkinInspector(FSkins, this);
        window->setObjectName(u"frmSkinInspector"_s);
        FSkinInspectorForm = window;
        window->UpdateInfo(_rcw(u"rc_skin_inspector"_s), _rcw(u"rc_skin_inspector_active"_s), QString(), QString());
        window->move(QCursor::pos() + QPoint(20, 20));
        window->show();
        FSkinInspectorFilter = new TSkinInspectorFilter(this, window);
        qApp->installEventFilter(FSkinInspectorFilter);
        if (stBarMain)
            stBarMain->setText(_rcw(u"rc_skin_inspector_active"_s));
    } else {
        FSkinInspector = false;
        QApplication::restoreOverrideCursor();
        if (FSkinInspectorFilter) {
            // Taken off the application at once, so no further event reaches it, while the object
            // itself is deleted later from the event loop.
            qApp->removeEventFilter(FSkinInspectorFilter);
            FSkinInspectorFilter->deleteLater();
            FSkinInspectorFilter = nullptr;
        }
        if (FSkinInspectorForm) {
            FSkinInspectorForm->hide();
            FSkinInspectorForm->deleteLater();
        }
        if (stBarMain)
            stBarMain->clear();
    }
}

void TMainReaderForm::mnuLangsPopup()
{
    if (!mnuLanguages)
        return;
    mnuLanguages->clear();
    TbsCorePolyglot* core = TbsCorePolyglot::GetCorePolyglot();
    if (!core)
        return;
    for (const QString& lang : core->Langs()) {
        // The try stands inside the loop, so a language file that fails is logged and the
        // remaining languages still get their items.
        try {
            // The language file names itself ("name" at its head); the file
            // name serves when it does not.
            QString caption = GetPropertyFromFile(core->LangFilePath(lang), u"name"_s, 10).trimmed();
            if (caption.isEmpty())
                caption = lang;
            QAction* a = mnuLanguages->addAction(QString(caption).replace(u'&', u"&&"_s));
            a->setObjectName(lang);
            a->setData(lang);
            a->setCheckable(true);
            a->setChecked(lang.compare(core->CurrentLang(), Qt::CaseInsensitive) == 0);
            connect(a, &QAction::triggered, this, [this, lang] { OnChangeLanguage(lang); });
        } catch (const std::exception& e) {
            debug(u"Language menu: "_s + lang + u": "_s + QString::fromLocal8Bit(e.what()));
        }
    }
}
