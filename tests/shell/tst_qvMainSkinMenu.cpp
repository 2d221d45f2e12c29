// The main window's Skin menu (items, hover preview, choice, reload, the
// inspector switch), the skin put in force at start, the skin colours, and
// the Language menu.
#include "qvMainReaderForm.h"

#include "bsPolyglotUn.h"
#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvGlobalsSkin.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvMainFormTest.h"
#include "qvScratchProgramTest.h"
#include "qvSkin.h"
#include "qvTestUtil.h"
#include "uFrmWelcome.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QStyleFactory>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

class SkinMenu : public qvtest::MainFormTest<SkinMenu> {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        for (const char* key : {"skin", "skin.path", "skin.user", "skin.caption", "skin.caption.enable",
                                "Pelmark_Styles", "light_hlclrs"})
            iniFile->DeleteKey(u"general"_s, QString::fromLatin1(key));
    }
    TMainReaderForm& Open()
    {
        form.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        form = std::make_unique<TMainReaderForm>();
        form->resize(900, 600);
        form->show();
        return *form;
    }
    void SetGeneral(const char* key, bool value) { iniFile->WriteBool(u"general"_s, QString::fromLatin1(key), value); }
    QString General(const char* key) { return iniFile->ReadString(u"general"_s, QString::fromLatin1(key), u"?"_s); }

    // The menu as the reader opens it.
    QList<QAction*> OpenMenu()
    {
        Q_EMIT form->cmdSkin->aboutToShow();
        return form->cmdSkin->actions();
    }
    // The menu closes; the check for a click runs after the current event.
    void CloseMenu()
    {
        Q_EMIT form->cmdSkin->aboutToHide();
        QCoreApplication::processEvents();
    }
    QAction* Item(const QString& text)
    {
        for (QAction* a : form->cmdSkin->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }
    QString Current() const { return form->SkinManager()->CurrentSkinName(); }

    // A skin file in a folder the file registry knows.
    QString WriteSkinFile(const QString& fileName, const QString& skinName)
    {
        const QString dir = QDir(_runDir()).filePath(u"Skins"_s);
        QDir().mkpath(dir);
        const QString path = dir + u'/' + fileName;
        qvtest::WriteAll(path, "[Skin]\nName=" + skinName.toUtf8() + "\n[Button.Normal]\nBody=0,$000000FF,none,none,none\n");
        TFileManager::AddFileToKnownFiles(path);
        return path;
    }

};

struct TShown {
    TShown() :
        hook([this](const QString& text, const QString&, unsigned) {
            texts << text;
            return IDOK;
        })
    {
    }
    TScopedMessageBoxHook hook;
    QStringList texts;
};

}  // namespace

// The menu's fixed items: the border item only when offered, the default
// skin bold at index 3 either way, "[No skin]" and the platform styles only
// with "Pelmark_Styles".
TEST_F(SkinMenu, ItemsFollowTheSwitches)
{
    const QString qv3 = _rcw(u"rc_skin_qv3default"_s), hint = _rcw(u"rc_skin_hint"_s),
                  internal = _rcw(u"rc_internalskins_hint"_s), border = _rcw(u"rc_skin_border"_s);
    const struct {
        bool border, styles;
        QStringList head;  // captions up to index 3 (separators empty)
    } cases[] = {
        {false, false, {hint, QString(), internal, qv3}},
        {true, false, {border, QString(), hint, qv3}},
        {false, true, {hint, QString(), internal, qv3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.border * 2 + c.styles);
        SetGeneral("skin.caption.enable", c.border);
        SetGeneral("Pelmark_Styles", c.styles);
        Open();
        const QList<QAction*> items = OpenMenu();
        QStringList head;
        for (int i = 0; i < 4; ++i)
            head << items.value(i)->text();
        EXPECT_EQ(head, c.head);
        EXPECT_TRUE(items.value(3)->font().bold());
        EXPECT_TRUE(items.value(3)->isChecked());
        EXPECT_EQ(items.value(3)->data().toString(), u"Office 2010 Blue"_s);
        EXPECT_EQ(Item(_rcw(u"rc_skin_none"_s)) != nullptr, c.styles);
        EXPECT_EQ(Item(_rcw(u"rc_style_hint"_s)) != nullptr, c.styles);
        EXPECT_EQ(Item(QStyleFactory::keys().value(0)) != nullptr, c.styles);
        // Rebuilt at each opening, not added to.
        EXPECT_EQ(OpenMenu().size(), items.size());
    }
}

// Resting on an item previews its skin when the timer ends; closing the
// menu without a click puts back the skin of its opening.
TEST_F(SkinMenu, HoverPreviewsAndClosingRestores)
{
    SetGeneral("Pelmark_Styles", true);
    Open();
    ASSERT_EQ(Current(), u"Office 2010 Blue"_s);
    OpenMenu();
    QAction* none = Item(_rcw(u"rc_skin_none"_s));
    ASSERT_TRUE(none);
    form->OnSkinItemSelect(none);
    EXPECT_TRUE(form->SkinTimer()->isActive());
    EXPECT_EQ(form->SkinTimer()->interval(), 600);
    form->OnSkinTimer();
    EXPECT_EQ(Current(), u"Default"_s);
    // A label stops the timer and previews nothing.
    form->OnSkinItemSelect(Item(_rcw(u"rc_skin_hint"_s)));
    EXPECT_FALSE(form->SkinTimer()->isActive());
    CloseMenu();
    EXPECT_EQ(Current(), u"Office 2010 Blue"_s);
    EXPECT_EQ(General("skin"), u"?"_s);  // nothing stored
}

// A click applies and stores the choice, the closing menu keeps it, and the
// next start puts it in force again; a platform style is stored as such and
// blocks previews afterwards.
TEST_F(SkinMenu, ChoiceIsStoredAndKeptAtTheNextStart)
{
    SetGeneral("Pelmark_Styles", true);
    WriteSkinFile(u"red.skn"_s, u"Red Test"_s);
    const QString style = QStyleFactory::keys().value(0);
    const struct {
        QString item, skin, path;
    } cases[] = {
        {_rcw(u"rc_skin_none"_s), u"Default"_s, QString()},
        {u"Red Test"_s, u"Red Test"_s, u"Skins/red.skn"_s},
        {style, style, u"pelmark_style"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item.toStdString());
        Open();
        OpenMenu();
        QAction* item = Item(c.item);
        ASSERT_TRUE(item);
        form->OnSkinItemClick(item, Qt::NoModifier);
        CloseMenu();
        EXPECT_EQ(Current(), c.skin);
        EXPECT_EQ(General("skin"), c.skin);
        EXPECT_EQ(General("skin.path"), c.path);
        EXPECT_EQ(General("skin.user"), u"0"_s);
        Open();  // a second start over the same configuration
        EXPECT_EQ(Current(), c.skin);
    }
    // The style in force: resting on a skin previews nothing.
    OpenMenu();
    form->OnSkinItemSelect(form->cmdSkin->actions().value(3));
    form->OnSkinTimer();
    EXPECT_EQ(Current(), style);
}

// A stored skin that is gone falls back to the default skin.
TEST_F(SkinMenu, MissingSkinAtStartFallsBackToTheDefault)
{
    iniFile->WriteString(u"general"_s, u"skin"_s, u"Gone Skin"_s);
    iniFile->WriteString(u"general"_s, u"skin.path"_s, u"Skins/gone.skn"_s);
    Open();
    EXPECT_EQ(Current(), u"Office 2010 Blue"_s);
}

// Shift+click reloads instead of applying; each kind of item answers.
TEST_F(SkinMenu, ShiftClickReloads)
{
    SetGeneral("Pelmark_Styles", true);
    const QString file = WriteSkinFile(u"green.skn"_s, u"Green Test"_s);
    Open();
    OpenMenu();
    TShown shown;
    const auto shiftClick = [&](const QString& caption) {
        QAction* a = Item(caption);
        EXPECT_TRUE(a) << caption.toStdString();
        if (a)
            form->OnSkinItemClick(a, Qt::ShiftModifier);
        return shown.texts.isEmpty() ? QString() : shown.texts.takeLast();
    };
    EXPECT_EQ(shiftClick(_rcw(u"rc_skin_none"_s)), _rcw(u"rc_skin_reload_not_needed"_s));
    EXPECT_EQ(shiftClick(QStyleFactory::keys().value(0)), _rcw(u"rc_skin_reload_not_supported"_s));
    EXPECT_EQ(shiftClick(_rcw(u"rc_skin_qv3default"_s)), QString());  // no file: nothing
    EXPECT_EQ(shiftClick(u"Green Test"_s), _rcw(u"rc_skin_reloaded"_s));
    qvtest::WriteAll(file, "not a skin");
    EXPECT_TRUE(shiftClick(u"Green Test"_s).startsWith(_rcw(u"rc_skin_reload_failed"_s) + u": "_s));
    EXPECT_EQ(Current(), u"Office 2010 Blue"_s);  // nothing applied
    QFile::remove(file);
}

// The skin colour globals come from the current skin, the highlight colours
// from the configuration.
TEST_F(SkinMenu, SkinColoursFilledFromTheSkin)
{
    iniFile->WriteString(u"general"_s, u"light_hlclrs"_s, u"$00123456"_s);
    Open();
    SetDefaultSkinColors();
    form->Update_g_clSknBtn();
    const TSkinOptions& skin = form->SkinManager()->CurrentSkin();
    // Spot checks: each global the skin gives a colour for holds it.
    const struct {
        const TColor& global;
        TColor fromSkin;
    } checks[] = {
        {g_clSknBtnNormal, skin.GetFillColor(skncButton, sknsNormal)},
        {g_clSknBtnHotText, skin.GetTextColor(skncButton, sknsHotTrack)},
        {g_clSknListChecked, skin.GetFillColor(skncListItem, sknsChecked)},
        {g_clSknHeaderNormal, skin.GetFillColor(skncHeader, sknsNormal)},
        {g_clSknMenuBarNormal, skin.GetFillColor(skncMenuBar, sknsNormal)},
        {g_clSknWindowText, skin.GetTextColor(skncWindow, sknsNormal)},
        {g_clSknToolbarItemText, skin.GetTextColor(skncToolbarItem, sknsNormal)},
    };
    int given = 0;
    for (size_t i = 0; i < std::size(checks); ++i) {
        SCOPED_TRACE(i);
        if (checks[i].fromSkin == clNone)
            continue;
        ++given;
        EXPECT_EQ(checks[i].global, checks[i].fromSkin);
    }
    EXPECT_GE(given, 3);
    EXPECT_EQ(GlobalSkins::GetHLClr(1, false), TColor(0x00123456));
    iniFile->DeleteKey(u"general"_s, u"light_hlclrs"_s);
    GlobalSkins::LoadHighlightColorsFromIni(iniFile.get());
}

// The Language menu is built anew at each opening: one item per language
// file, carrying the language, the current one checked.
TEST_F(SkinMenu, LanguageMenuRebuiltAtEachOpening)
{
    const QString langs = root->filePath(u"langs"_s);
    const QString extra = langs + u"/zztest.lng"_s;
    const auto restore = qScopeGuard([&] {
        QFile::remove(extra);
        qvtest::UseEnglishLocalization(langs);
    });
    Open();
    const auto items = [&] {
        Q_EMIT form->mnuLanguages->aboutToShow();
        QStringList out;
        for (QAction* a : form->mnuLanguages->actions())
            out << a->data().toString() + (a->isChecked() ? u"*"_s : QString());
        return out;
    };
    const QStringList before = items();
    EXPECT_TRUE(before.contains(u"english*"_s, Qt::CaseInsensitive)) << before.join(u' ').toStdString();
    qvtest::WriteAll(extra, "[_main_]\nname=Test Tongue\n");
    qvtest::UseEnglishLocalization(langs);
    const QStringList after = items();
    EXPECT_EQ(after.size(), before.size() + 1);
    EXPECT_TRUE(after.contains(u"zztest"_s)) << after.join(u' ').toStdString();
}

// With the skin editor beside the program the menu offers it and the
// inspector; the inspector follows the mouse until Escape, which it eats.
TEST_F(SkinMenu, EditorAndInspector)
{
    const QString editor = QDir(_runDir()).filePath(u"Hueloomery"_s);
    qvtest::WriteAll(editor, "#!/bin/sh\n");
    QFile::setPermissions(editor, QFile::permissions(editor) | QFile::ExeOwner);
    const auto remove = qScopeGuard([&] { QFile::remove(editor); });
    Open();
    OpenMenu();
    QAction* ed = Item(_rcw(u"rc_skin_editor"_s));
    QAction* insp = Item(_rcw(u"rc_skin_inspector"_s));
    ASSERT_TRUE(ed && insp);
    QString started;
    form->StartSkinEditorOverride = [&](const QString& p) {
        started = p;
        return true;
    };
    ed->trigger();
    EXPECT_EQ(QFileInfo(started), QFileInfo(editor));

    insp->trigger();
    ASSERT_TRUE(form->SkinInspectorOn());
    EXPECT_EQ(form->stBarMain->text(), _rcw(u"rc_skin_inspector_active"_s));
    // Escape goes no further than the inspector, then the inspector is off.
    struct TKeys : QWidget {
        int presses = 0;
        void keyPressEvent(QKeyEvent*) override { ++presses; }
    } target;
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&target, &esc);
    QCoreApplication::processEvents();
    EXPECT_EQ(target.presses, 0);
    EXPECT_FALSE(form->SkinInspectorOn());
    EXPECT_TRUE(form->stBarMain->text().isEmpty());
    QKeyEvent esc2(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&target, &esc2);
    EXPECT_EQ(target.presses, 1);
    // Closing the window ends an inspector still on: no filter or help
    // cursor outlives it.
    insp->trigger();
    ASSERT_TRUE(form->SkinInspectorOn());
    form->close();
    EXPECT_FALSE(form->SkinInspectorOn());
    EXPECT_FALSE(QApplication::overrideCursor());
    // Without the editor neither item is offered.
    QFile::remove(editor);
    OpenMenu();
    EXPECT_FALSE(Item(_rcw(u"rc_skin_inspector"_s)));
}

// The welcome dialog's "Skin" link is offered now that the window has a
// Skin menu (it was hidden without one).
TEST_F(SkinMenu, WelcomeDialogOffersTheSkinLink)
{
    Open();
    bool shown = false;
    form->OnWelcomeDialog = [&](TfrmWelcome& dlg) { shown = dlg.lblSkns->isVisibleTo(&dlg); };
    form->ShowWelcomeDialog(false);
    EXPECT_TRUE(shown);
}

// The skin editor saves into the reader's skins folder while the program
// runs: the next opening of the menu lists the new skin.
TEST_F(SkinMenu, ASkinSavedIntoTheReadersFolderIsListedAtTheNextOpening)
{
    Open();
    OpenMenu();
    CloseMenu();
    ASSERT_FALSE(Item(u"Saved Meanwhile"_s));
    const QString folder = TSkinManager::UserSkinsFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    qvtest::WriteAll(folder + u"meanwhile.skn"_s,
                     "[Skin]\nName=Saved Meanwhile\n[Button.Normal]\nBody=0,$000000FF,none,none,none\n");
    OpenMenu();
    EXPECT_TRUE(Item(u"Saved Meanwhile"_s));
    CloseMenu();
    QFile::remove(folder + u"meanwhile.skn"_s);
}
