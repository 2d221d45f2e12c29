/*
 * Checks skins from their colour tables through to painted pixels. A TSkinOptions holds a body,
 * borders and a text colour for each component and state; it comes from the built-in skin or from
 * a ".skn" file, whose gaps are filled from the built-in one. TSkinManager lists the skins and
 * keeps the current one, and ApplyCurrentSkin and UpdateSkinColorGlobals carry it into the
 * application's style and the colour globals. Those two must be called after each choice for it to
 * show, and tests that do so put the shared state back.
 */
#include "qvSkin.h"
#include "qvSkinInspector.h"
#include "qvSkinStyle.h"

#include "qvGlobalsSkin.h"
#include "qvQtColors.h"
#include "qvTestUtil.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

constexpr TColor kNo = clNone;

// Builds one table entry: its type and four colours. Colours have blue in the high byte and red in
// the low one, so 0x00B2EBF9 is red F9, green EB and blue B2.
TSkinOptionEntry SknEntry(int type, TColor c1, TColor c2, TColor c3, TColor c4)
{
    return TSkinOptionEntry{type, {c1, c2, c3, c4}};
}

// Names a case in failure messages in the form the file's section headers use, such as
// "Button.Normal".
std::string SknDescribe(TSpTBXSkinComponentsType c, TSpTBXSkinStatesType s)
{
    return (TSkinOptions::ComponentName(c) + u'.' + TSkinOptions::StateName(s)).toStdString();
}

// Writes a skin file by hand, for contents that SaveToFile would never produce.
void SknWriteText(const QString& path, const QString& text)
{
    qvtest::WriteAll(path, text.toUtf8());
}

// ---- the built-in skin ----

TEST(Office2010BlueSkin, ResolvedTableSpotChecks)
{
    const TSkinOptions skin = TSpTBXOffice2010BlueSkin::Create();
    // Expectations written with C check which table colour goes where, not its value. The two
    // lines on C[13] and C[2] pin values, and the plain hexadecimal numbers further down check the
    // rest.
    const auto& C = TSpTBXOffice2010BlueSkin::FillColors();
    EXPECT_EQ(skin.SkinName, u"Office 2010 Blue"_s);
    EXPECT_EQ(C[13], 0x00FFF6EF);
    EXPECT_EQ(C[2], clNone);
    const TSkinOptionEntry hotYellows = SknEntry(9, 0x00B2EBF9, 0x0086E0F8, 0x0086E0F8, 0x00E0F9FB);
    enum Part { Body, Borders };
    const struct {
        TSpTBXSkinComponentsType comp;
        TSpTBXSkinStatesType state;
        Part part;
        TSkinOptionEntry want;
    } cases[] = {
        // Hot-tracking in the four yellows, in every element that copies it.
        {skncToolbarItem, sknsHotTrack, Body, hotYellows},
        {skncMenuItem, sknsHotTrack, Body, hotYellows},
        {skncMenuBarItem, sknsHotTrack, Body, hotYellows},
        {skncButton, sknsHotTrack, Body, hotYellows},
        {skncTab, sknsHotTrack, Body, hotYellows},
        {skncTab, sknsCheckedAndHotTrack, Body, hotYellows},
        {skncProgressBar, sknsHotTrack, Body, hotYellows},
        {skncTrackBar, sknsHotTrack, Body, hotYellows},
        {skncToolbarItem, sknsCheckedAndHotTrack, Body, hotYellows},
        {skncToolbarItem, sknsCheckedAndHotTrack, Borders, SknEntry(1, 0x0049D4F1, 0x0049D4F1, 0x00E8F9FC, 0x00E8F9FC)},
        // The checked tab: one solid colour, C13.
        {skncTab, sknsChecked, Body, SknEntry(0, C[13], kNo, kNo, kNo)},
        {skncTab, sknsChecked, Borders, SknEntry(1, C[11], C[11], C[12], C[12])},
        // Later rows win over copies made before them.
        {skncButton, sknsNormal, Body, SknEntry(1, C[13], C[14], kNo, kNo)},
        {skncButton, sknsDisabled, Borders, SknEntry(1, C[11], C[11], C[12], C[12])},
        {skncTabBackground, sknsNormal, Body, SknEntry(1, C[13], C[14], kNo, kNo)},
        {skncDockablePanelTitleBar, sknsNormal, Body, SknEntry(1, 0x00E8CDB7, 0x00FDF6EF, kNo, kNo)},
        {skncCheckBox, sknsNormal, Borders, SknEntry(1, C[11], C[11], kNo, kNo)},
        {skncRadioButton, sknsDisabled, Borders, SknEntry(1, C[11], C[11], kNo, kNo)},
        {skncCheckBox, sknsPushed, Body, SknEntry(9, 0x0067C8F6, 0x008AE4FF, 0x008AE4FF, 0x007AD7FA)},
        {skncEditFrame, sknsHotTrack, Borders, SknEntry(1, kNo, kNo, C[4], C[4])},
        {skncSplitter, sknsNormal, Body, SknEntry(1, C[0], C[1], C[2], C[3])},
        {skncToolbarGrip, sknsNormal, Body, SknEntry(0, 0x00BDAB9B, 0x00EFE4DC, kNo, kNo)},
        {skncTrackBarButton, sknsNormal, Body, SknEntry(9, 0x0075E5FF, 0x006BD8FF, 0x006BD8FF, 0x007FF3FF)},
        {skncTrackBarButton, sknsPushed, Borders, SknEntry(1, 0x002B76C2, 0x00479ECE, kNo, kNo)},
        {skncHeader, sknsHotTrack, Body, SknEntry(7, 0x00DBFDFF, 0x0095E7FF, 0x004CD7FF, 0x0096E7FF)},
        {skncWindow, sknsNormal, Borders, SknEntry(0, C[15], C[16], C[17], C[16])},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(SknDescribe(c.comp, c.state) + (c.part == Body ? " body" : " borders"));
        const TSkinOptionCategory& cat = skin.Options(c.comp, c.state);
        // The comparison takes the type and all four colours, so kNo in a row means that the slot
        // has to be unset.
        EXPECT_EQ(c.part == Body ? cat.Body : cat.Borders, c.want);
    }
    // The menu items are whole copies of the tool bar items.
    for (const auto s : {sknsNormal, sknsDisabled, sknsHotTrack, sknsPushed, sknsChecked, sknsCheckedAndHotTrack}) {
        SCOPED_TRACE(SknDescribe(skncMenuItem, s));
        // Compares the whole category, text colour included, where the table above checks single
        // parts.
        EXPECT_EQ(skin.Options(skncMenuItem, s), skin.Options(skncToolbarItem, s));
        EXPECT_EQ(skin.Options(skncMenuBarItem, s), skin.Options(skncToolbarItem, s));
        EXPECT_EQ(skin.Options(skncListItem, s), skin.Options(skncToolbarItem, s));
    }
    EXPECT_EQ(skin.Options(skncTab, sknsHotTrack), skin.Options(skncButton, sknsHotTrack));
    EXPECT_EQ(skin.Options(skncTabBackground, sknsNormal), skin.Options(skncButton, sknsNormal));
    EXPECT_EQ(skin.GetTextColor(skncDockablePanelTitleBar, sknsNormal), 0x005B391E);
    EXPECT_EQ(skin.GetTextColor(skncMenuItem, sknsChecked), 0x005B391E);
    EXPECT_EQ(skin.GetTextColor(skncWindowTitleBar, sknsNormal), 0x00FFFFFF);
}

TEST(SkinManager, ChoosingTheSkinTwiceGivesTheSameTable)
{
    TSkinManager skins;
    QSignalSpy changed(&skins, &TSkinManager::SkinChanged);
    ASSERT_TRUE(skins.SetSkin(u"Office 2010 Blue"_s));
    // A copy, because CurrentSkin gives access to the manager's own table and the edits below
    // change that in place.
    const TSkinOptions first = skins.CurrentSkin();
    EXPECT_EQ(first, TSpTBXOffice2010BlueSkin::Create());
    // Edits made in place (as the skin editor makes them) do not outlive
    // choosing the skin again, with or without another choice between.
    skins.CurrentSkin().Options(skncButton, sknsHotTrack).Body = SknEntry(0, 0x000000FF, kNo, kNo, kNo);
    skins.CurrentSkin().Options(skncLabel, sknsNormal).Body = SknEntry(0, 0x000000FF, kNo, kNo, kNo);
    skins.CurrentSkin().SkinName = u"changed"_s;
    // Names are matched without regard to case. Choosing the skin that is already current must
    // still build its table anew, or the edits above would stay.
    ASSERT_TRUE(skins.SetSkin(u"office 2010 blue"_s));
    EXPECT_EQ(skins.CurrentSkin(), first);
    // Leaves the skin and comes back by the default name, so the table is also checked after
    // another choice.
    ASSERT_TRUE(skins.SetSkin(TSkinManager::NoSkinName));
    EXPECT_FALSE(skins.IsSkinActive());
    ASSERT_TRUE(skins.SetSkin(TSkinManager::DefaultSkinName));
    EXPECT_EQ(skins.CurrentSkin(), first);
    // One signal for each of the four SetSkin calls, also for the one that chose the same skin
    // again. The edits made in place send none.
    EXPECT_EQ(changed.count(), 4);
}

// ---- the ".skn" file ----

TEST(SknFile, RoundTripKeepsEveryValue)
{
    QTemporaryDir dir;
    TSkinOptions skin = TSpTBXOffice2010BlueSkin::Create();
    skin.SkinName = u"Blåbär Ödön"_s;
    skin.SkinAuthor = u"Zoë"_s;
    skin.VerMaj = 3;
    skin.VerMin = 14;
    skin.OfficeIcons = true;
    skin.OfficeStatusBar = true;
    // Mixes an ordinary colour, a system colour and an unset one, as each has to come back as the
    // same value. A system colour must stay a reference and not be saved as the colour it has at
    // the moment.
    skin.Options(skncButton, sknsPushed).Body = SknEntry(10, 0x00010203, clBtnFace, kNo, 0x00FFFFFF);
    skin.Options(skncLabel, sknsDisabled).TextColor = 0x00123456;
    // An element the skin leaves empty stays empty: it is not read back as
    // the built-in skin's.
    skin.Options(skncToolbarItem, sknsHotTrack) = {};
    skin.Options(skncWindow, sknsNormal).Borders = SknEntry(2, kNo, 0x00ABCDEF, kNo, kNo);

    const QString path = dir.filePath(u"round.skn"_s);
    QString error;
    ASSERT_TRUE(skin.SaveToFile(path, &error)) << error.toStdString();
    TSkinOptions back;
    ASSERT_TRUE(back.LoadFromFile(path, &error)) << error.toStdString();
    // Compares the complete skin, so a value that is set but not written or not read shows up
    // here.
    EXPECT_EQ(back, skin);
    // Written as UTF-8 text.
    const QByteArray bytes = qvtest::ReadAll(path);
    EXPECT_TRUE(bytes.contains(u"Name=Blåbär Ödön"_s.toUtf8()));
    EXPECT_TRUE(bytes.contains("[ToolbarItem.HotTrack]"));
    EXPECT_TRUE(bytes.contains("VerMaj=3"));
}

TEST(SknFile, LineBreaksInNameAndAuthorCannotBreakTheFile)
{
    QTemporaryDir dir;
    TSkinOptions skin = TSpTBXOffice2010BlueSkin::Create();
    // Written as they are, these breaks would end the value early, and the rest of the author
    // would read as a section of its own that changes the button's text colour.
    skin.SkinName = u"Two\nLines"_s;
    skin.SkinAuthor = u"Me\r\n[Button.Normal]\u2028TextColor=$000000FF"_s;
    skin.VerMaj = 4;
    skin.OfficeMenu = true;
    const QString path = dir.filePath(u"breaks.skn"_s);
    ASSERT_TRUE(skin.SaveToFile(path));
    TSkinOptions back;
    ASSERT_TRUE(back.LoadFromFile(path));
    EXPECT_EQ(back.SkinName, u"Two Lines"_s);
    // Each break character becomes one space: "\r\n" gives the two spaces after "Me", and U+2028
    // gives the one before "TextColor".
    EXPECT_EQ(back.SkinAuthor, u"Me  [Button.Normal] TextColor=$000000FF"_s);
    EXPECT_EQ(back.VerMaj, 4);
    EXPECT_TRUE(back.OfficeMenu);
    // The bracketed text stayed part of the author, so the button has the colours it was saved
    // with.
    EXPECT_EQ(back.Options(skncButton, sknsNormal), skin.Options(skncButton, sknsNormal));
}

TEST(SknFile, ABadFileLoadsWhatItCanTheRestFromTheBuiltInSkin)
{
    // What a file does not give, or gives wrongly, has to equal this table.
    const TSkinOptions blue = TSpTBXOffice2010BlueSkin::Create();
    const struct {
        const char* name;
        QString text;
        // Applied to a copy of the built-in skin, so each case states only what its file manages
        // to change.
        std::function<void(TSkinOptions&)> want;  // changes to the built-in skin
        QString traced;
    } cases[] = {
        {"unknown sections",
         u"[Skin]\nName=Odd\n[Frobnicator.Normal]\nBody=0, $000000FF, none, none, none\n"
         "[Button.Sideways]\nTextColor=$000000FF\n[Window.Pushed]\nTextColor=$000000FF\n[Button.Normal]\n"
         "TextColor=$00112233\n"_s,
         [](TSkinOptions& s) { s.Options(skncButton, sknsNormal).TextColor = 0x00112233; },
         u"unknown section [Window.Pushed]"_s},
        {"bad colours and types",
         u"[Skin]\nName=Odd\n[Button.Normal]\nBody=1, $00FF00, #123456, none, none\n"
         "Borders=0, $000000FF, $0000FF00, none, none\nTextColor=red\n[Tab.Checked]\nBody=42, $00000001, none, "
         "none, none\n[Tab.Normal]\nBody=0, $00000002, none\nTextColor=$12345678\n"_s,
         [](TSkinOptions& s) {
             // Each part that reads well is taken; a bad type or colour
             // keeps the built-in skin's, an entry short of parts is
             // left whole.
             TSkinOptionEntry& body = s.Options(skncButton, sknsNormal).Body;
             // "$00FF00" is read although it has six digits. "#123456" is not a colour here, so
             // the second slot keeps the built-in one, which is read from body before body is
             // assigned.
             body = SknEntry(1, 0x0000FF00, body.Colors[1], kNo, kNo);
             s.Options(skncButton, sknsNormal).Borders = SknEntry(0, 0x000000FF, 0x0000FF00, kNo, kNo);
             TSkinOptionEntry& checked = s.Options(skncTab, sknsChecked).Body;
             // Type 42 is refused and the old type stays, but the colours of the same line are
             // taken. Nothing is expected of [Tab.Normal]: its Body is short of parts and its
             // TextColor is out of range.
             checked = SknEntry(checked.SkinType, 0x00000001, kNo, kNo, kNo);
         },
         u"[Button.Normal] Body=\"1, $00FF00, #123456, none, none\" cannot be read whole"_s},
        {"missing states and keys",
         u"[skin]\nname=Sparse\nVerMaj=2\n[headeR.hottrack]\nBorders=1, none, none, none, $00000003\n"_s,
         [](TSkinOptions& s) {
             // Section and key names are matched without regard to case, so "[headeR.hottrack]"
             // reaches the hot header. All states the file leaves out stay as in the built-in
             // skin.
             s.VerMaj = 2;
             s.Options(skncHeader, sknsHotTrack).Borders = SknEntry(1, kNo, kNo, kNo, 0x00000003);
         },
         QString()},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(u"bad.skn"_s);
        SknWriteText(path, c.text);
        // Starts the capture just before the load, so the trace belongs to this case alone.
        qvtest::TTraceCapture trace;
        TSkinOptions loaded;
        ASSERT_TRUE(loaded.LoadFromFile(path));
        TSkinOptions want = blue;
        // Takes the name over from the loaded skin, which leaves it out of the comparison.
        want.SkinName = loaded.SkinName;
        c.want(want);
        EXPECT_EQ(loaded, want);
        // An empty text means that the trace is not checked in this case, not that it has to be
        // empty.
        if (!c.traced.isEmpty()) {
            EXPECT_TRUE(trace.Text().contains(c.traced)) << trace.Text().toStdString();
        }
    }
}

TEST(SknFile, WhatIsNoSkinIsRefusedWithATraceLine)
{
    QTemporaryDir dir;
    const struct {
        const char* name;
        // A function and not a path, so that each file is made only when its turn comes.
        std::function<QString()> make;  // the path to load
        QString traced;
    } cases[] = {
        {"no such file", [&] { return dir.filePath(u"missing.skn"_s); }, u"cannot read the file"_s},
        {"a folder",
         [&] {
             // The name has the right ending, so the refusal has to come from what it is and not
             // from how it is called.
             QDir(dir.path()).mkdir(u"folder.skn"_s);
             return dir.filePath(u"folder.skn"_s);
         },
         u"not a skin file (not a regular file)"_s},
        {"no skin name",
         [&] {
             // The file is well formed and has a usable colour, but without a Name it does not
             // count as a skin.
             SknWriteText(dir.filePath(u"noname.skn"_s), u"[Skin]\nAuthor=x\n[Button.Normal]\nTextColor=$00000001\n"_s);
             return dir.filePath(u"noname.skn"_s);
         },
         u"not a skin file"_s},
        {"binary junk",
         [&] {
             // The length is given because the bytes contain zeros; without it the array would end
             // at the first of them.
             qvtest::WriteAll(dir.filePath(u"junk.skn"_s), QByteArray("\x89PNG\r\n\x1a\n\0\0\xff\xfe[", 13));
             return dir.filePath(u"junk.skn"_s);
         },
         u"not a skin file"_s},
        {"a device", [] { return u"/dev/zero"_s; }, u"not a skin file (not a regular file)"_s},
        {"too large for a skin",
         [&] {
             // A valid header, then resize takes the file one byte over the limit without the
             // content being written out. The file is closed when the function returns, before the
             // load opens it.
             QFile big(dir.filePath(u"big.skn"_s));
             if (!big.open(QIODevice::WriteOnly) || !big.write("[Skin]\nName=Big\n") ||
                 !big.resize(TSkinOptions::MaxFileSize + 1))
                 ADD_FAILURE() << "cannot make the large file";
             return dir.filePath(u"big.skn"_s);
         },
         u"not a skin file (4 MB is too large)"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.make();
        qvtest::TTraceCapture trace;
        TSkinOptions skin = TSpTBXOffice2010BlueSkin::Create();
        skin.SkinName = u"kept"_s;
        const TSkinOptions before = skin;
        QString error;
        EXPECT_FALSE(skin.LoadFromFile(path, &error));
        // A refused file must leave the object as it was, name included; this is why the skin is
        // given a name of its own first.
        EXPECT_EQ(skin, before);
        EXPECT_TRUE(error.contains(c.traced)) << error.toStdString();
        // The trace puts the path before the reason, as nobody may look at the error text when
        // files are scanned.
        EXPECT_TRUE(trace.Text().contains(path + u": "_s + c.traced)) << trace.Text().toStdString();
    }
}

// ---- the list of skins ----

TEST(SkinManager, ListsTheBuiltInSkinThenTheFilesThatLoad)
{
    QTemporaryDir dir;
    TSkinOptions green = TSpTBXOffice2010BlueSkin::Create();
    green.SkinName = u"Green"_s;
    green.Options(skncButton, sknsNormal).Body = SknEntry(0, 0x0000FF00, kNo, kNo, kNo);
    ASSERT_TRUE(green.SaveToFile(dir.filePath(u"b-green.skn"_s)));
    // The table is a good one; only the name collides with the built-in skin, which keeps its
    // place.
    TSkinOptions clash = green;
    clash.SkinName = u"Office 2010 Blue"_s;
    ASSERT_TRUE(clash.SaveToFile(dir.filePath(u"a-clash.skn"_s)));
    SknWriteText(dir.filePath(u"c-noname.skn"_s), u"[Skin]\n"_s);
    // This content would load, so it is the ending ".txt" that keeps it out.
    SknWriteText(dir.filePath(u"d-other.txt"_s), u"[Skin]\nName=Other\n"_s);
    SknWriteText(dir.filePath(u"e-default.skn"_s), u"[Skin]\nName=default\n"_s);

    TSkinManager skins;
    qvtest::TTraceCapture trace;
    // The scan returns only the names it added. SkinList has the built-in skin before them.
    EXPECT_EQ(skins.ScanSkinFiles(dir.path()), QStringList{u"Green"_s});
    EXPECT_EQ(skins.SkinList(), (QStringList{u"Office 2010 Blue"_s, u"Green"_s}));
    EXPECT_TRUE(trace.Text().contains(u"already taken"_s));
    EXPECT_TRUE(trace.Text().contains(u"c-noname.skn: not a skin file"_s));
    EXPECT_TRUE(trace.Text().contains(u"e-default.skn: the name \"default\" is reserved"_s));
    EXPECT_EQ(skins.SkinFilePath(u"Green"_s), dir.filePath(u"b-green.skn"_s));
    // The built-in skin is known by name but has no file, so its path is empty.
    EXPECT_TRUE(skins.SkinFilePath(u"Office 2010 Blue"_s).isEmpty());

    ASSERT_TRUE(skins.SetSkin(u"Green"_s));
    EXPECT_EQ(skins.CurrentSkin(), green);
    // A name that is not known changes nothing: the skin chosen before stays in force.
    EXPECT_FALSE(skins.SetSkin(u"No such skin"_s));
    EXPECT_EQ(skins.CurrentSkinName(), u"Green"_s);

    // Reloading puts the file's new table in force.
    QSignalSpy changed(&skins, &TSkinManager::SkinChanged);
    // The file gets another colour under the same name, so the manager's table is out of date
    // until ReloadSkin reads it again. The spy was made after SetSkin and so counts the reload
    // alone.
    green.Options(skncButton, sknsNormal).Body = SknEntry(0, 0x00FF0000, kNo, kNo, kNo);
    ASSERT_TRUE(green.SaveToFile(dir.filePath(u"b-green.skn"_s)));
    QString error;
    ASSERT_TRUE(skins.ReloadSkin(u"Green"_s, &error)) << error.toStdString();
    EXPECT_EQ(skins.CurrentSkin(), green);
    EXPECT_EQ(changed.count(), 1);
    // There is no file to read again, so this fails.
    EXPECT_FALSE(skins.ReloadSkin(u"Office 2010 Blue"_s, &error));

    // Platform styles are chosen by name.
    ASSERT_TRUE(skins.SetSkin(u"fusion"_s));
    // A platform style is a third state besides a skin and no skin, so IsSkinActive is false while
    // a name is still set.
    EXPECT_TRUE(skins.IsStyleActive());
    EXPECT_FALSE(skins.IsSkinActive());
    EXPECT_EQ(skins.CurrentSkinName().toLower(), u"fusion"_s);
}

TEST(SkinColorGlobals, TakeTheSkinsColoursAndKeepDefaultsWhereItHasNone)
{
    TSkinManager skins;
    ASSERT_TRUE(skins.SetSkin(TSkinManager::DefaultSkinName));
    // The globals do not follow the manager by themselves in this test; this call copies the
    // colours over. The four yellows average to red 249, green 233 and blue 167, as 670 / 4 is cut
    // to a whole number.
    UpdateSkinColorGlobals(skins);
    // The mean of the four hot-tracking yellows.
    EXPECT_EQ(g_clSknBtnHot, RGB((0xF9 + 0xF8 + 0xF8 + 0xFB) / 4, (0xEB + 0xE0 + 0xE0 + 0xF9) / 4,
                                 (0xB2 + 0x86 + 0x86 + 0xE0) / 4));
    EXPECT_EQ(g_clSknBtnNormalText, 0x005B391E);
    // A body of two colours gives the mean of both: red (104 + 86) / 2 = 95, green 140, blue 191.
    EXPECT_EQ(g_clSknWindowTitleBar, RGB((0x68 + 0x56) / 2, (0x9C + 0x7C) / 2, (0xD7 + 0xA7) / 2));
    // Labels have no body in this skin: the system colour stays.
    EXPECT_EQ(g_clSknLblNormal, MakeSysColor(COLOR_BTNFACE));
    ASSERT_TRUE(skins.SetSkin(TSkinManager::NoSkinName));
    UpdateSkinColorGlobals(skins);
    // Without a skin the globals go back to system colours and do not keep the last skin's.
    EXPECT_EQ(g_clSknBtnHot, MakeSysColor(COLOR_HIGHLIGHT));
    // The globals belong to the whole process, so they are reset for the tests that follow.
    SetDefaultSkinColors();
}

// ---- painting ----

// Puts the application's style and palette back after a test that applies
// a skin to the whole application.
class TSknAppStyleGuard {
public:
    // Keeps the style's name and not a pointer, because QApplication deletes the old style when
    // another one is set.
    TSknAppStyleGuard() : FStyle(QApplication::style()->name()), FPalette(QApplication::palette()) {}
    ~TSknAppStyleGuard()
    {
        // A new style is made from the name. The palette comes second, so that it has the last
        // word over what setting the style does to it.
        QApplication::setStyle(QStyleFactory::create(FStyle));
        QApplication::setPalette(FPalette);
    }

private:
    QString FStyle;
    QPalette FPalette;
};

// Compares channel by channel. A tolerance of 0 asks for the exact colour, and a small one allows
// for a point slightly inside a gradient.
void SknExpectNear(const QColor& got, TColor want, int tolerance, const char* where)
{
    SCOPED_TRACE(where);
    const QColor w = ToQColor(want);
    EXPECT_NEAR(got.red(), w.red(), tolerance) << got.name().toStdString() << " vs " << w.name().toStdString();
    EXPECT_NEAR(got.green(), w.green(), tolerance) << got.name().toStdString() << " vs " << w.name().toStdString();
    EXPECT_NEAR(got.blue(), w.blue(), tolerance) << got.name().toStdString() << " vs " << w.name().toStdString();
}

TEST(SkinStyle, AppliedToAWindowPaintsWithTheSkinsColours)
{
    // Declared first and so destroyed last, after the window and the manager, when no widget here
    // is drawn with the skin any more.
    TSknAppStyleGuard guard;
    TSkinManager skins;
    ASSERT_TRUE(skins.SetSkin(TSkinManager::DefaultSkinName));
    ApplyCurrentSkin(skins);
    const auto& C = TSpTBXOffice2010BlueSkin::FillColors();

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QPushButton(u"Button"_s);
    // Makes the gradient long enough that its two ends can be told apart a few pixels inside the
    // border.
    button->setMinimumHeight(40);
    auto* tabs = new QTabBar;
    tabs->addTab(u"First tab"_s);
    tabs->addTab(u"Second tab"_s);
    layout->addWidget(button);
    layout->addWidget(tabs);
    window.resize(300, 160);
    // The window is never shown, so the style and the layout have to be put into effect by hand
    // before sizes and pixels mean anything.
    window.ensurePolished();
    layout->activate();

    const QImage b = button->grab().toImage();
    const int x = b.width() / 2;
    // The normal button: a gradient from C13 at the top to C14 at the bottom.
    SknExpectNear(b.pixelColor(x, 3), C[13], 6, "button top");
    // The fourth row from the bottom, as the check above takes the fourth from the top: past the
    // border but close to the end of the gradient.
    SknExpectNear(b.pixelColor(x, b.height() - 4), C[14], 6, "button bottom");

    const QImage t = tabs->grab().toImage();
    const QRect checked = tabs->tabRect(0);
    // Exact, since the checked tab is one solid colour. The point is near the corner, away from
    // the text.
    SknExpectNear(t.pixelColor(checked.left() + 3, checked.top() + 3), C[13], 0, "checked tab");

    QMenu menu;
    menu.addAction(u"First item"_s);
    QAction* hot = menu.addAction(u"Hot item"_s);
    menu.addAction(u"Last item"_s);
    // Makes the item hot without a mouse, which is not to be had in this test.
    menu.setActiveAction(hot);
    const QImage m = menu.grab().toImage();
    SknExpectNear(m.pixelColor(0, 0), 0x00C0C0C0, 0, "menu border");
    const QRect item = menu.actionGeometry(hot);
    // Taken at the first item's height near the right edge, where there is neither text nor
    // highlight.
    SknExpectNear(m.pixelColor(item.right() - 3, menu.actionGeometry(menu.actions().first()).center().y()), 0x00FFFFFF,
               0, "menu body");
    // The hot item: in the range of the four yellows, not the platform's
    // highlight.
    const QColor y = m.pixelColor(item.left() + 3, item.top() + 3);
    // The four yellows span red F8 to FB, green E0 to F9 and blue 86 to E0. A blend of them stays
    // inside these limits, so the test does not depend on the exact row.
    EXPECT_TRUE(y.red() >= 0xF8 && y.green() >= 0xE0 && y.blue() >= 0x86 && y.blue() <= 0xE0)
        << y.name().toStdString();

    // Back to no skin: the platform's look again.
    ASSERT_TRUE(skins.SetSkin(TSkinManager::NoSkinName));
    ApplyCurrentSkin(skins);
    EXPECT_EQ(dynamic_cast<TSkinStyle*>(QApplication::style()), nullptr);
    const QImage plain = button->grab().toImage();
    // The same button at the same point: widgets that already exist must be drawn anew after the
    // change of style.
    EXPECT_NE(plain.pixelColor(x, 3), b.pixelColor(x, 3));
}

// Every state of the main elements of a skin as swatches, one row per
// component, for the eye (hover and press cannot be had offscreen).
QImage SknSwatches(const TSkinOptions& skin)
{
    const TSpTBXSkinComponentsType comps[] = {skncButton, skncToolbarItem, skncTab, skncHeader, skncProgressBar,
                                              skncCheckBox};
    // Each cell is 92 by 24 with a gap of 4, to the right of a label column of 90. State 2 starts
    // at x = 90 + 2 * 96 = 282, and row 1 at y = 24 + 28 = 52, below the line of state names.
    constexpr int kW = 92, kH = 24, kLabel = 90;
    QImage img(kLabel + kSkinStateCount * (kW + 4), int(std::size(comps)) * (kH + 4) + kH, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    for (int s = 0; s < kSkinStateCount; ++s)
        p.drawText(QRect(kLabel + s * (kW + 4), 0, kW, kH), Qt::AlignCenter,
                   TSkinOptions::StateName(TSpTBXSkinStatesType(s)).left(14));
    for (int row = 0; row < int(std::size(comps)); ++row) {
        const int y = kH + row * (kH + 4);
        p.setPen(Qt::black);
        p.drawText(QRect(2, y, kLabel, kH), Qt::AlignVCenter, TSkinOptions::ComponentName(comps[row]));
        for (int s = 0; s < kSkinStateCount; ++s) {
            const auto state = TSpTBXSkinStatesType(s);
            // A state the component does not have leaves its cell blank, so the columns still line
            // up with the names on top.
            if (!TSkinOptions::StateAllowed(comps[row], state))
                continue;
            const QRect r(kLabel + s * (kW + 4), y, kW, kH);
            PaintSkinElement(&p, r, skin, comps[row], state);
            const TColor text = skin.GetTextColor(comps[row], state);
            // The skin may give no text colour for an element; black then stands in for it.
            p.setPen(text == clNone ? QColor(Qt::black) : ToQColor(text));
            p.drawText(r, Qt::AlignCenter, u"Text"_s);
        }
    }
    return img;
}

// A sample window of the main kinds of controls, with a menu open beside
// it, as one picture.
QImage SknSampleWindowShot()
{
    QMainWindow window;
    QMenu* fileMenu = window.menuBar()->addMenu(u"&File"_s);
    window.menuBar()->addMenu(u"&View"_s);
    window.menuBar()->addMenu(u"&Help"_s);
    fileMenu->addAction(u"Open..."_s);
    QAction* hot = fileMenu->addAction(u"Save"_s);
    fileMenu->addSeparator();
    QAction* check = fileMenu->addAction(u"Checked item"_s);
    check->setCheckable(true);
    check->setChecked(true);
    fileMenu->addAction(u"Disabled item"_s)->setEnabled(false);
    // Shows the hot item in the picture, which a mouse would otherwise have to do.
    fileMenu->setActiveAction(hot);
    QToolBar* bar = window.addToolBar(u"Tools"_s);
    bar->addAction(u"Back"_s);
    QAction* toggled = bar->addAction(u"Checked"_s);
    toggled->setCheckable(true);
    toggled->setChecked(true);
    bar->addSeparator();
    bar->addAction(u"Disabled"_s)->setEnabled(false);

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    auto* tabs = new QTabWidget;
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new QPushButton(u"Normal"_s));
    auto* checkedButton = new QPushButton(u"Checked"_s);
    checkedButton->setCheckable(true);
    checkedButton->setChecked(true);
    buttons->addWidget(checkedButton);
    auto* disabled = new QPushButton(u"Disabled"_s);
    disabled->setEnabled(false);
    buttons->addWidget(disabled);
    pageLayout->addLayout(buttons);
    auto* box = new QCheckBox(u"Check box"_s);
    box->setChecked(true);
    pageLayout->addWidget(box);
    pageLayout->addWidget(new QLabel(u"Label"_s));
    auto* tree = new QTreeWidget;
    tree->setHeaderLabels({u"Column 1"_s, u"Column 2"_s});
    for (int i = 1; i <= 4; ++i)
        tree->addTopLevelItem(new QTreeWidgetItem({u"Node %1"_s.arg(i), u"Column 2 - Node %1"_s.arg(i)}));
    tree->setCurrentItem(tree->topLevelItem(1));
    pageLayout->addWidget(tree);
    auto* progress = new QProgressBar;
    progress->setValue(30);
    pageLayout->addWidget(progress);
    tabs->addTab(page, u"Controls"_s);
    tabs->addTab(new QWidget, u"Panels"_s);
    layout->addWidget(tabs);
    window.setCentralWidget(central);
    window.statusBar()->showMessage(u"Status panel"_s);
    window.resize(420, 420);
    window.ensurePolished();

    const QImage win = window.grab().toImage();
    // An open menu is a window of its own and is not part of the main window's picture, so it is
    // grabbed separately and placed beside it.
    const QImage menu = fileMenu->grab().toImage();
    // Wide enough for both pictures and a gap of 10, and as high as the taller one.
    QImage shot(win.width() + menu.width() + 10, std::max(win.height(), menu.height()), QImage::Format_RGB32);
    shot.fill(Qt::white);
    QPainter p(&shot);
    p.drawImage(0, 0, win);
    p.drawImage(win.width() + 10, 0, menu);
    return shot;
}

TEST(SkinStyle, SavesScreenshotsOfASampleWindow)
{
    TSknAppStyleGuard guard;
    // Beside the test programs: <build>/tests/skin-shots.
    const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(u"../skin-shots"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    TSkinManager skins;
    // Once with the skin and once without, so that the two pictures can be compared by eye.
    // Nothing in the test judges their content.
    for (const QString& key : {TSkinManager::DefaultSkinName, TSkinManager::NoSkinName}) {
        SCOPED_TRACE(key.toStdString());
        ASSERT_TRUE(skins.SetSkin(key));
        ApplyCurrentSkin(skins);
        const QString file = QDir(folder).filePath(u"skin-"_s + QString(key).remove(u' ') + u".png"_s);
        // Removes the picture of an earlier run; otherwise the check for the file could pass on
        // the old one.
        QFile::remove(file);
        QImage shot = SknSampleWindowShot();
        ASSERT_FALSE(shot.isNull());
        // Without a skin there is no table to draw swatches from, so the picture is the sample
        // window alone.
        if (skins.IsSkinActive()) {
            const QImage swatches = SknSwatches(skins.CurrentSkin());
            QImage both(std::max(shot.width(), swatches.width()), shot.height() + swatches.height() + 10,
                        QImage::Format_RGB32);
            both.fill(Qt::white);
            QPainter p(&both);
            p.drawImage(0, 0, shot);
            p.drawImage(0, shot.height() + 10, swatches);
            // The painter has to let go of the image before it is assigned to shot.
            p.end();
            shot = both;
        }
        EXPECT_TRUE(shot.save(file));
        EXPECT_TRUE(QFile::exists(file));
    }
}

// ---- the inspector ----

TEST(SkinInspector, NamesTheControlUnderTheCursor)
{
    TSkinManager skins;
    skins.SetSkin(TSkinManager::DefaultSkinName);
    // The inspector is handed a pointer to the manager, which is declared before it and so
    // outlives it.
    TfrmSkinInspector inspector(&skins);
    EXPECT_EQ(inspector.size(), QSize(250, 120));
    EXPECT_TRUE(inspector.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(inspector.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(inspector.lblHeading->text(), u"Skin Inspector"_s);
    EXPECT_TRUE(inspector.lblHeading->font().bold());
    EXPECT_TRUE(inspector.lblInfo->font().italic());
    EXPECT_EQ(inspector.lblInfo->geometry(), QRect(5, 75, 240, 20));

    QPushButton named(u"x"_s);
    named.setObjectName(u"btnNamed"_s);
    // Has no object name on purpose: the inspector then has to show "<unnamed>" instead of an
    // empty line.
    QLabel unnamed;
    const struct {
        const QWidget* control;
        QString name, type;
    } cases[] = {
        {&named, u"btnNamed"_s, u"Type: QPushButton"_s},
        {&unnamed, u"<unnamed>"_s, u"Type: QLabel"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // One call fills the labels, moves the inspector and shows it. The last text is a prefix
        // to which the class name is added.
        inspector.InspectControl(c.control, QPoint(100, 200), u"Heading"_s, u"Info"_s, u"Type: "_s);
        EXPECT_EQ(inspector.lblComponentName->text(), c.name);
        EXPECT_EQ(inspector.lblComponentType->text(), c.type);
        EXPECT_EQ(inspector.lblHeading->text(), u"Heading"_s);
        EXPECT_EQ(inspector.lblInfo->text(), u"Info"_s);
        // 20 px right of and below the point given, so the inspector does not cover what the mouse
        // is on.
        EXPECT_EQ(inspector.pos(), QPoint(120, 220));
        EXPECT_TRUE(inspector.isVisible());
    }
    // The background is the skin's panel: C13 at the top.
    const QImage shot = inspector.pnlBackground->grab().toImage();
    const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(u"../skin-shots"_s);
    // The picture is an extra for the eye: if the folder or the file cannot be made, the test does
    // not fail.
    if (QDir().mkpath(folder))
        inspector.grab().save(QDir(folder).filePath(u"skin-inspector.png"_s));
    // Two pixels below the top edge the gradient has hardly left its first colour, hence the small
    // tolerance.
    SknExpectNear(shot.pixelColor(120, 2), TSpTBXOffice2010BlueSkin::FillColors()[13], 6, "panel");
}

}  // namespace
