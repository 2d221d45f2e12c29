/*
 * Checks the skins the editor supplies: its own neutral skin, the bundled templates, a skin built
 * from the new-skin fields, and the shared colour globals filled from a skin. Expected values are
 * written out as tables, turned into a TSkinOptions and compared with what a TSkinManager holds or
 * a fill function produced. The colour tests share one list of pointers to the 50 globals, so the
 * same rows can read them after different fills. Those globals belong to the whole process, so a
 * test copies them before the next fill overwrites them, and both colour tests finish by calling
 * SetDefaultSkinColors.
 */
#include "qvEditorSkins.h"

#include "qvGlobalsSkin.h"
#include "qvSkin.h"
#include "qvTestUtil.h"
#include "qvVirtualStringTreeEx.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <set>

using namespace Qt::StringLiterals;

namespace {

// Marks an unset colour slot, which keeps the tables below narrow enough to read.
constexpr TColor kEsNo = clNone;
// The order matters: EsEditorGlobals pairs the i-th pointer of a row with the i-th state here, and
// a count of 4 means the first four states, Normal to Pushed.
constexpr TSpTBXSkinStatesType kEsAllStates[] = {sknsNormal, sknsDisabled, sknsHotTrack,
                                               sknsPushed, sknsChecked,  sknsCheckedAndHotTrack};

// Joins component and state with a dot, so a failure inside a nested loop tells which element was
// wrong.
std::string EsElementName(TSpTBXSkinComponentsType c, TSpTBXSkinStatesType s)
{
    return (TSkinOptions::ComponentName(c) + u'.' + TSkinOptions::StateName(s)).toStdString();
}

// The 50 colours the editor writes: where each comes from.
struct TEsGlobalSource {
    const char* name;
    // A pointer and not a value, so that one list built at the start of a test can be read again
    // after every fill.
    TColor* global;
    TSpTBXSkinComponentsType component;
    TSpTBXSkinStatesType state;
    // True when the global takes the element's text colour, false when it takes the colour of its
    // body.
    bool text;
};

// Builds the expected mapping by hand, independent of the code under test. The rows add up as 12
// each for Btn, Lbl and List, 8 for Header, 1 for EdNormal and 5 for the window and menu bar,
// which makes 50.
std::vector<TEsGlobalSource> EsEditorGlobals()
{
    std::vector<TEsGlobalSource> rows;
    // Adds the text rows of a component first, then its fill rows. The arrays have a fixed size of
    // six, so a component with fewer states pads them with null and passes a smaller count.
    const auto six = [&](const char* kind, TColor* const (&texts)[6], TColor* const (&fills)[6],
                         TSpTBXSkinComponentsType c, int count) {
        for (int i = 0; i < count; ++i)
            rows.push_back({kind, texts[i], c, kEsAllStates[i], true});
        for (int i = 0; i < count; ++i)
            rows.push_back({kind, fills[i], c, kEsAllStates[i], false});
    };
    six("Btn",
        {&g_clSknBtnNormalText, &g_clSknBtnDisabledText, &g_clSknBtnHotText, &g_clSknBtnPushedText,
         &g_clSknBtnCheckedText, &g_clSknBtnCheckAndHotText},
        {&g_clSknBtnNormal, &g_clSknBtnDisabled, &g_clSknBtnHot, &g_clSknBtnPushed, &g_clSknBtnChecked,
         &g_clSknBtnCheckAndHot},
        skncButton, 6);
    six("Lbl",
        {&g_clSknLblNormalText, &g_clSknLblDisabledText, &g_clSknLblHotText, &g_clSknLblPushedText,
         &g_clSknLblCheckedText, &g_clSknLblCheckAndHotText},
        {&g_clSknLblNormal, &g_clSknLblDisabled, &g_clSknLblHot, &g_clSknLblPushed, &g_clSknLblChecked,
         &g_clSknLblCheckAndHot},
        skncLabel, 6);
    rows.push_back({"EdNormal", &g_clSknEdNormal, skncEditButton, sknsNormal, false});
    six("List",
        {&g_clSknListNormalText, &g_clSknListDisabledText, &g_clSknListHotText, &g_clSknListPushedText,
         &g_clSknListCheckedText, &g_clSknListCheckAndHotText},
        {&g_clSknListNormal, &g_clSknListDisabled, &g_clSknListHot, &g_clSknListPushed, &g_clSknListChecked,
         &g_clSknListCheckAndHot},
        skncListItem, 6);
    // Header has four states here. The count of 4 keeps the null padding out of the rows; a null
    // that got in would be dereferenced by EsSnapshot.
    six("Header",
        {&g_clSknHeaderNormalText, &g_clSknHeaderDisabledText, &g_clSknHeaderHotText, &g_clSknHeaderPushedText,
         nullptr, nullptr},
        {&g_clSknHeaderNormal, &g_clSknHeaderDisabled, &g_clSknHeaderHot, &g_clSknHeaderPushed, nullptr, nullptr},
        skncHeader, 4);
    rows.push_back({"Window", &g_clSknWindow, skncWindow, sknsNormal, false});
    rows.push_back({"WindowTitleBar", &g_clSknWindowTitleBar, skncWindowTitleBar, sknsNormal, false});
    rows.push_back({"MenuBarNormal", &g_clSknMenuBarNormal, skncMenuBar, sknsNormal, false});
    rows.push_back({"WindowText", &g_clSknWindowText, skncWindow, sknsNormal, true});
    rows.push_back({"MenuBarNormalText", &g_clSknMenuBarNormalText, skncMenuBar, sknsNormal, true});
    return rows;
}

// Copies the current values in row order, so index i of two snapshots refers to the same global
// and rows[i] can name it in a failure.
std::vector<TColor> EsSnapshot(const std::vector<TEsGlobalSource>& rows)
{
    std::vector<TColor> v;
    for (const auto& r : rows)
        v.push_back(*r.global);
    return v;
}

// Uses EXPECT and not ASSERT because a fatal assertion needs a function returning void. After a
// failed load the test therefore goes on with whatever the skin holds.
TSkinOptions EsTemplateFromResource(const QString& name)
{
    TSkinOptions skin;
    EXPECT_TRUE(skin.LoadFromFile(u":/skintemplates/"_s + name + u".skn"_s)) << name.toStdString();
    return skin;
}

// ---- the editor's own skin ----

TEST(EditorSkin, FillOptionsGivesTheNeutralTableAndNothingElse)
{
    constexpr TColor white = 0x00FFFFFF;
    // A row stands for all combinations of its components and states: the skncTab body row, with
    // one component and three states, fills three elements.
    const struct {
        std::vector<TSpTBXSkinComponentsType> components;
        std::vector<TSpTBXSkinStatesType> states;
        // An element with both a body and borders needs two rows, as skncTab and skncTabBackground
        // have.
        bool body;  // else borders
        int type;
        TColor c1, c2, c3, c4;
    } rows[] = {
        {{skncDock, skncDockablePanel, skncDockablePanelTitleBar, skncPanel, skncPopup, skncStatusBar, skncSplitter,
          skncToolbar, skncMenuBar, skncWindowTitleBar},
         {sknsNormal},
         true, 0, clBtnFace, kEsNo, kEsNo, kEsNo},
        {{skncWindow}, {sknsNormal}, false, 0, 0x00808080, 0x00DDD9D2, 0x00C0C0C0, 0x00808080},
        {{skncToolbarGrip, skncStatusBarGrip}, {sknsNormal}, true, 0, clBtnFace, kEsNo, kEsNo, white},
        {{skncSeparator}, {sknsNormal}, true, 0, 0x00869999, kEsNo, kEsNo, kEsNo},
        {{skncEditFrame}, {sknsNormal}, false, 1, kEsNo, 0x00D0D0D0, 0x00D0D0D0, kEsNo},
        {{skncEditFrame}, {sknsDisabled}, false, 1, kEsNo, 0x0099A8AC, 0x0099A8AC, kEsNo},
        {{skncEditFrame}, {sknsHotTrack}, false, 1, kEsNo, 0x0094A0A0, 0x0094A0A0, kEsNo},
        {{skncTab}, {sknsChecked, sknsHotTrack, sknsCheckedAndHotTrack}, true, 0, clBtnFace, kEsNo, kEsNo, kEsNo},
        {{skncTab}, {sknsChecked, sknsHotTrack, sknsCheckedAndHotTrack}, false, 0, clBtnShadow, kEsNo, kEsNo, clBtnShadow},
        {{skncTabBackground}, {sknsNormal}, true, 0, clBtnFace, kEsNo, kEsNo, kEsNo},
        {{skncTabBackground}, {sknsNormal}, false, 0, clBtnShadow, kEsNo, kEsNo, clBtnShadow},
    };
    // Starts from a default TSkinOptions, so an element the table does not mention is expected to
    // keep its default.
    TSkinOptions want;
    want.SkinName = u"EditorSkin"_s;
    for (const auto& r : rows)
        for (const auto c : r.components)
            for (const auto s : r.states) {
                // Has to be a reference: the assignment below must land in want, not in a copy.
                TSkinOptionEntry& e = r.body ? want.Options(c, s).Body : want.Options(c, s).Borders;
                e = {r.type, {r.c1, r.c2, r.c3, r.c4}};
            }

    // Filled over another skin, as choosing "EditorSkin" again does: the
    // earlier table, name and versions must not show through.
    TSkinOptions skin = TSpTBXOffice2010BlueSkin::Create();
    skin.SkinAuthor = u"someone"_s;
    skin.VerMaj = 7;
    EditorSkinFillOptions(skin);
    // The element by element pass names the culprit; the comparison of the whole skins after it
    // also takes in what lies outside the elements, such as the name and the versions.
    for (int c = 0; c < kSkinComponentCount; ++c)
        for (const auto s : kEsAllStates) {
            const auto comp = TSpTBXSkinComponentsType(c);
            EXPECT_EQ(skin.Options(comp, s), want.Options(comp, s)) << EsElementName(comp, s);
        }
    EXPECT_EQ(skin, want);
    EXPECT_EQ(kEditorSkinName, u"EditorSkin"_s);
}

// ---- the template skins ----

TEST(TemplateSkins, EveryTemplateLoadsCleanAndIsAWholeReadableSkin)
{
    const QStringList names = TemplateSkinNames();
    // Compares the order as well as the names, so a new template has to be entered here at its
    // place in the list.
    EXPECT_EQ(names, (QStringList{u"Athen"_s, u"Dream"_s, u"Eos"_s, u"Human"_s, u"Leopard"_s, u"Office 2003"_s,
                                  u"Office 2007 Blue"_s, u"Office 2007 Black"_s, u"Office 2007 Silver"_s,
                                  u"Office XP"_s, u"Xito"_s}));
    TSkinManager manager;
    RegisterEditorSkins(manager);
    // Holds the templates already visited. Comparing a new one with all of them covers each pair
    // once, 55 pairs for 11 names.
    std::vector<TSkinOptions> seen;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        // Created anew in each round and before the load, so the captured text belongs to this
        // template alone.
        qvtest::TTraceCapture trace;
        const TSkinOptions skin = EsTemplateFromResource(name);
        EXPECT_EQ(trace.Text(), QString()) << "the file holds something the reader does not know";
        EXPECT_EQ(skin.SkinName, name);

        // Registered under its name: choosing it gives the file's table.
        ASSERT_TRUE(manager.SetSkin(name));
        EXPECT_EQ(manager.CurrentSkin(), skin);

        for (int c = 0; c < kSkinComponentCount; ++c) {
            const auto comp = TSpTBXSkinComponentsType(c);
            // Collected over the allowed states: it is enough that one state of the component has
            // a body, one has borders and one has a text colour.
            bool body = false, borders = false, text = false;
            for (const auto s : kEsAllStates) {
                if (!TSkinOptions::StateAllowed(comp, s))
                    continue;
                const TSkinOptionCategory& cat = skin.Options(comp, s);
                body |= !cat.Body.IsEmpty();
                borders |= !cat.Borders.IsEmpty();
                text |= cat.TextColor != clNone;
                // Text on its own body reads well (disabled text may be
                // fainter, but not faint).
                if (cat.TextColor != clNone && !cat.Body.IsEmpty() && comp != skncSeparator &&
                    comp != skncToolbarGrip && comp != skncStatusBarGrip) {
                    // A state with text but no body does not get here, since it has no fill of its
                    // own to measure the text against.
                    EXPECT_GE(ContrastRatio(cat.TextColor, skin.GetFillColor(comp, s)), s == sknsDisabled ? 3.0 : 4.5)
                        << EsElementName(comp, s);
                }
            }
            // Lines and grips have no frame; a label's frame is never drawn.
            const bool frameless = comp == skncSeparator || comp == skncToolbarGrip || comp == skncStatusBarGrip ||
                                   comp == skncLabel;
            EXPECT_TRUE(body && text && (borders || frameless)) << TSkinOptions::ComponentName(comp).toStdString();
        }
        for (const TSkinOptions& other : seen) {
            // Name and author are made equal first, otherwise two templates with the same look
            // would still count as different.
            TSkinOptions renamed = other;
            renamed.SkinName = skin.SkinName;
            renamed.SkinAuthor = skin.SkinAuthor;
            EXPECT_NE(renamed, skin) << other.SkinName.toStdString() << " looks the same";
        }
        seen.push_back(skin);
    }
    // RegisterEditorSkins adds the editor's own skin besides the templates, and choosing it must
    // give the same result as calling the fill function directly.
    EXPECT_TRUE(manager.IsSkin(kEditorSkinName));
    ASSERT_TRUE(manager.SetSkin(kEditorSkinName));
    TSkinOptions editor;
    EditorSkinFillOptions(editor);
    EXPECT_EQ(manager.CurrentSkin(), editor);
}

// ---- a new skin ----

TEST(NewSkin, TakesTheTemplateOrTheEditorDefaultsWithTheDialogsFields)
{
    TSkinOptions editorDefaults;
    EditorSkinFillOptions(editorDefaults);
    const TSkinOptions officeXp = EsTemplateFromResource(u"Office XP"_s);
    const struct {
        const char* name;
        // The braces give name, author, major and minor version, whether a template is used, and
        // the template's name.
        TNewSkinFields fields;
        bool result;
        std::optional<TSkinOptions> table;  // the colours wanted; none: the skin stays as it was
    } cases[] = {
        {"template Office XP, version 2.5", {u"Mine"_s, u"Ann"_s, 2, 5, true, u"Office XP"_s}, true, officeXp},
        {"no template, named Blue", {u"Blue"_s, u"Bob"_s, 1, 0, false, u"Office XP"_s}, true, editorDefaults},
        {"template box ticked, none chosen", {u"Plain"_s, QString(), 3, 1, true, QString()}, true, editorDefaults},
        {"a template the manager does not know", {u"Lost"_s, u"Cy"_s, 4, 4, true, u"Nowhere"_s}, false,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A manager of its own for each case, because CreateNewSkin changes the current skin.
        TSkinManager manager;
        RegisterEditorSkins(manager);
        ASSERT_TRUE(manager.SetSkin(TSkinManager::DefaultSkinName));
        // A name that occurs in no template, so the refused case can show that the skin being
        // edited survived.
        manager.CurrentSkin().SkinName = u"Being edited"_s;
        const TSkinOptions before = manager.CurrentSkin();

        EXPECT_EQ(CreateNewSkin(manager, c.fields), c.result);
        if (!c.table) {
            EXPECT_EQ(manager.CurrentSkin(), before);
            continue;
        }
        // The expected skin is the table with four fields laid over it: the first case is Office
        // XP with name Mine, author Ann and version 2.5.
        TSkinOptions want = *c.table;
        want.SkinName = c.fields.Name;
        want.SkinAuthor = c.fields.Author;
        want.VerMaj = c.fields.VerMaj;
        want.VerMin = c.fields.VerMin;
        EXPECT_EQ(manager.CurrentSkin(), want);
        // The registered template itself is untouched.
        if (c.fields.UseTemplate && !c.fields.TemplateName.isEmpty()) {
            ASSERT_TRUE(manager.SetSkin(c.fields.TemplateName));
            EXPECT_EQ(manager.CurrentSkin(), *c.table);
        }
    }
}

// ---- the shared colours ----

TEST(EditorGlobalColors, EachComesFromItsComponentStateAndKind)
{
    // Every element a colour of its own: body (solid) and text.
    TSkinOptions skin;
    // Component, state and kind each take one channel: for component 3 and state 2 the body is
    // RGB(3, 2, 1) and the text RGB(3, 2, 2). A global filled from the wrong element or kind
    // therefore shows a different value.
    const auto bodyOf = [](int c, int s) { return RGB(c, s, 1); };
    const auto textOf = [](int c, int s) { return RGB(c, s, 2); };
    for (int c = 0; c < kSkinComponentCount; ++c)
        for (const auto s : kEsAllStates) {
            TSkinOptionCategory& cat = skin.Options(TSpTBXSkinComponentsType(c), s);
            cat.Body = {0, {bodyOf(c, s), kEsNo, kEsNo, kEsNo}};
            cat.TextColor = textOf(c, s);
        }
    const std::vector<TEsGlobalSource> rows = EsEditorGlobals();
    ASSERT_EQ(rows.size(), 50u);
    // Counting the rows would miss a global listed twice in place of another; the set drops
    // duplicates, so its size has to be 50 too.
    std::set<TColor*> distinct;
    for (const auto& r : rows)
        distinct.insert(r.global);
    EXPECT_EQ(distinct.size(), 50u);

    // The program's own four are left as they are.
    g_clSknMenuItemNormal = 0x00010101;
    g_clSknMenuItemNormalText = 0x00020202;
    g_clSknToolbarItem = 0x00030303;
    g_clSknToolbarItemText = 0x00040404;
    UpdateEditorGlobalColors(skin);
    for (const auto& r : rows) {
        const TColor want = r.text ? textOf(r.component, r.state) : bodyOf(r.component, r.state);
        EXPECT_EQ(*r.global, want) << r.name << (r.text ? " text " : " fill ") << EsElementName(r.component, r.state);
    }
    // These four are not among the rows, so the loop above says nothing about them.
    EXPECT_EQ(g_clSknMenuItemNormal, 0x00010101);
    EXPECT_EQ(g_clSknMenuItemNormalText, 0x00020202);
    EXPECT_EQ(g_clSknToolbarItem, 0x00030303);
    EXPECT_EQ(g_clSknToolbarItemText, 0x00040404);

    // A skin without colours: every one back to its system default, also
    // after a skin that had them.
    UpdateEditorGlobalColors(TSkinOptions{});
    // Must be taken before SetDefaultSkinColors, which writes to the same globals.
    const std::vector<TColor> empty = EsSnapshot(rows);
    SetDefaultSkinColors();
    EXPECT_EQ(empty, EsSnapshot(rows));
}

TEST(EditorGlobalColors, ASavedSkinGivesTheProgramTheSameColours)
{
    // The editor saves its skin; the program reads the file into its own
    // skin list, chooses it and fills its colours: the 50 the editor shows
    // are the ones the program gets.
    QTemporaryDir dir;
    const std::vector<TEsGlobalSource> rows = EsEditorGlobals();
    TSkinManager editor;
    RegisterEditorSkins(editor);
    QStringList skins = TemplateSkinNames();
    // The template list leaves out the editor's own skin, so it is added to be saved and read back
    // as well.
    skins << kEditorSkinName;
    for (const QString& name : skins) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(editor.SetSkin(name));
        ASSERT_TRUE(CreateNewSkin(editor, {u"Saved "_s + name, u"Ann"_s, 1, 2, true, name}));
        const QString path = dir.filePath(name + u".skn"_s);
        ASSERT_TRUE(editor.CurrentSkin().SaveToFile(path));

        // A separate manager, so the colours can reach it through the saved file and by no other
        // way.
        TSkinManager program;
        const QString key = program.AddSkinFile(path);
        ASSERT_EQ(key, u"Saved "_s + name);
        ASSERT_TRUE(program.SetSkin(key));
        UpdateSkinColorGlobals(program);
        const std::vector<TColor> inProgram = EsSnapshot(rows);

        // Resets the globals between the two fills. Otherwise a colour that
        // UpdateEditorGlobalColors left out would still hold the program's value and pass.
        SetDefaultSkinColors();
        UpdateEditorGlobalColors(editor.CurrentSkin());
        const std::vector<TColor> inEditor = EsSnapshot(rows);
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(inEditor[i], inProgram[i])
                << rows[i].name << (rows[i].text ? " text " : " fill ")
                << EsElementName(rows[i].component, rows[i].state);
    }
    // Leaves the defaults behind for tests that run later in the same process.
    SetDefaultSkinColors();
}

}  // namespace
