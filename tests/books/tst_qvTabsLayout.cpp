/*
 * Checks how a tab layout is read from an ini section, built from module groupings and written
 * back, using module files made in a scratch program folder. Most tests have the fixture make
 * modules and start gModules first, because loading or grouping a layout draws its modules from
 * there. Layouts are then mostly flattened to text by Dump and compared whole, so one expected
 * list covers ids, parents, captions, flags and record order. Saved results are checked as ini
 * keys, and often by loading the section into a second layout.
 */
#include "qvTabsLayout.h"

#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvMemIniFile.h"
#include "qvModuleManager.h"
#include "qvPrompt.h"
#include "qvSQLTable.h"
#include "qvTestDb.h"
#include "qvTestUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// What a layout holds, one line per record: "id|pid|caption|flags" where the
// flags are "v" (visible), "h" (hidden) and "m" (has a module).
QStringList Dump(const TTabsLayout& l)
{
    QStringList out;
    for (int i = 0; i < l.Count(); ++i) {
        const TTabLayoutRec* r = l.Rec(i);
        // The flags are independent of each other: "vh" is a record stored as visible that is
        // hidden because there is nothing to show for it.
        QString flags;
        if (r->visible)
            flags += u'v';
        if (r->hide)
            flags += u'h';
        if (r->md)
            flags += u'm';
        out.append(r->id + u'|' + r->pid + u'|' + r->caption + u'|' + flags);
    }
    return out;
}

// Sorting makes the comparison check which keys a section holds and their values, but not the
// order in which they were written.
QStringList SectionLines(const TMemIniFile& ini, const QString& section)
{
    QStringList lines = ini.ReadSectionValues(section);
    lines.sort();
    return lines;
}

struct TModSpec {
    QString file;
    TModuleKind kind;
    QString id;
    QString abbrev;
    QList<std::pair<QString, QString>> more;
};

// A scratch program folder whose "Books" folder holds the modules a test
// makes; gModules is started over them.
class TabsLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        qvtest::UseScratchProgram(root.path(), {u"prog/Books"_s});
        qvFileManagerFinalize();
        prompt.emplace(TPromptService{});
    }
    void TearDown() override
    {
        // The manager goes first, while the prompt service, the file manager and the scratch
        // folder still exist. The folder itself is deleted later, with the fixture object.
        gModules.reset();
        prompt.reset();
        qvFileManagerFinalize();
        ResetFolderCache();
    }

    QString Make(const TModSpec& m)
    {
        const QString p = QDir::cleanPath(root.filePath(u"prog/Books/"_s + m.file));
        QDir().mkpath(QFileInfo(p).absolutePath());
        // Title and abbreviation differ on purpose ("Title Dic" and "Dic"), so an expected caption
        // shows which of the two a layout took.
        CreateModuleFile(p, m.kind, {u"Title "_s + m.abbrev, QString(), QString(), m.abbrev, u"rtf"_s});
        qvtest::TDb db(p);
        WriteConfigValue(db, u"id"_s, m.id);
        WriteConfigValue(db, u"abbrev"_s, m.abbrev);
        // Written before the pairs in "more", so that a spec can replace it: u.cmt.qvm passes
        // user=1 and becomes a personal module.
        WriteConfigValue(db, u"user"_s, u"0"_s);
        for (const auto& [k, v] : m.more)
            WriteConfigValue(db, k, v);
        return p;
    }
    // Can run more than once in a test. Files from an earlier call stay in the folder, so
    // Start({}) followed by StartFive() acts out installing modules. The old manager is destroyed
    // on the way, so module pointers taken from it must not be used afterwards.
    TModuleManager& Start(const QList<TModSpec>& mods)
    {
        for (const TModSpec& m : mods)
            Make(m);
        gModules.reset();
        qvFileManagerFinalize();
        TFileManager::AddPathToKnownFilePaths(QDir::cleanPath(root.filePath(u"prog"_s)));
        gModules = std::make_unique<TModuleManager>();
        gModules->dupModuleIDs();
        return *gModules;
    }
    // One module of each ordinary kind.
    TModuleManager& StartFive()
    {
        // The abbreviations sort as Boo, Com, Dic, Map, Pla, so an alphabetical list runs from bk1
        // at index 0 to plan1 at index 4. Later tests rely on both ends.
        return Start({{u"d.dct.qvm"_s, TModuleKind::Dictionary, u"dct1"_s, u"Dic"_s, {}},
                      {u"c.cmt.qvm"_s, TModuleKind::Commentary, u"cmt1"_s, u"Com"_s, {}},
                      {u"b.gbk.qvm"_s, TModuleKind::GeneralBook, u"bk1"_s, u"Boo"_s, {}},
                      {u"m.map.qvm"_s, TModuleKind::Media, u"map1"_s, u"Map"_s, {}},
                      {u"p.rdp.qvm"_s, TModuleKind::ReadingPlan, u"plan1"_s, u"Pla"_s, {}}});
    }

    QTemporaryDir root;
    std::optional<TScopedPromptService> prompt;
    TMemIniFile ini{QString()};
};

// ---- Storage ----

TEST_F(TabsLayoutTest, ReadingTakesWhatIsValidAndWritingKeepsOtherKeys)
{
    StartFive();
    struct Case {
        const char* name;
        QStringList section;     // lines of "S" before reading
        // The hidden flag is not stored but worked out on loading. "gone" and "F" have neither a
        // module nor a caption and come out as "vh", while "y", whose module is missing too, stays
        // shown because it has the caption "Kept".
        QStringList read;        // Dump after reading
        // A virtual layout stores module types and a sort order in place of records, and its list
        // is made from the installed modules on loading.
        bool isVirtual;
        // Writing numbers the records from 0 again and leaves out invisible ones: in the last case
        // "x" is dropped and "y" moves from btl.2 to btl.1. A missing visible key reads as true,
        // hence the added visible=1. No caption is written for a record whose module is present,
        // as the module supplies it.
        QStringList written;     // sorted lines of "S" after writing back
    };
    const Case cases[] = {
        {"records 0, 1 and 3: the gap ends the list",
         {u"btl.0.id=CMTS"_s, u"btl.0.caption=Folder"_s, u"btl.1.id=cmt1"_s, u"btl.1.pid=CMTS"_s,
          u"btl.1.modid=cmt1"_s, u"btl.3.id=dct1"_s, u"btl.3.modid=dct1"_s},
         {u"CMTS||Folder|v"_s, u"cmt1|CMTS|Com|vm"_s},
         false,
         {u"btl.0.caption=Folder"_s, u"btl.0.id=CMTS"_s, u"btl.0.pid="_s, u"btl.0.visible=1"_s, u"btl.1.id=cmt1"_s,
          u"btl.1.modid=cmt1"_s, u"btl.1.pid=CMTS"_s, u"btl.1.visible=1"_s}},
        {"a true btl.virtual wins over record keys, which writing drops",
         {u"btl.virtual=1"_s, u"btl.cmt=1"_s, u"btl.dct=1"_s, u"btl.order.alpha=0"_s, u"btl.0.id=bk1"_s,
          u"btl.0.modid=bk1"_s},
         {u"cmt1||Com|vm"_s, u"dct1||Dic|vm"_s},
         true,
         {u"btl.cmt=1"_s, u"btl.dct=1"_s, u"btl.order.alpha=0"_s, u"btl.virtual=1"_s}},
        {"a missing module stays hidden with its id; the owner's keys stay",
         {u"bkv.zoom=3"_s, u"order=2"_s, u"btl.0.id=gone"_s, u"btl.0.modid=gone"_s, u"btl.0.caption="_s,
          u"btl.1.id=dct1"_s, u"btl.1.modid=dct1"_s, u"btl.1.caption=stale"_s},
         {u"gone|||vh"_s, u"dct1||Dic|vm"_s},
         false,
         {u"bkv.zoom=3"_s, u"btl.0.caption="_s, u"btl.0.id=gone"_s, u"btl.0.modid=gone"_s, u"btl.0.pid="_s,
          u"btl.0.visible=1"_s, u"btl.1.id=dct1"_s, u"btl.1.modid=dct1"_s, u"btl.1.pid="_s, u"btl.1.visible=1"_s,
          u"order=2"_s}},
        {"bad input: empty caption, unknown id, invisible record",
         {u"btl.0.id=F"_s, u"btl.1.id=x"_s, u"btl.1.pid=F"_s, u"btl.1.visible=0"_s, u"btl.1.caption=X"_s,
          u"btl.2.id=y"_s, u"btl.2.modid=nosuch"_s, u"btl.2.caption=Kept"_s},
         {u"F|||vh"_s, u"x|F|X|"_s, u"y||Kept|v"_s},
         false,
         {u"btl.0.caption="_s, u"btl.0.id=F"_s, u"btl.0.pid="_s, u"btl.0.visible=1"_s, u"btl.1.caption=Kept"_s,
          u"btl.1.id=y"_s, u"btl.1.modid=nosuch"_s, u"btl.1.pid="_s, u"btl.1.visible=1"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one ini and one section, so the keys of the case before have to go
        // first.
        ini.EraseSection(u"S"_s);
        for (const QString& line : c.section)
            ini.WriteString(u"S"_s, line.section(u'=', 0, 0), line.section(u'=', 1));
        TTabsLayout l;
        l.LoadFromIni(&ini, u"S"_s, u"BTL."_s);
        EXPECT_EQ(Dump(l), c.read);
        EXPECT_EQ(l.VirtualLayout, c.isVirtual);
        // "S" does not start with the "BTL." prefix, so the layout gets no set name.
        EXPECT_TRUE(l.Name.isEmpty());
        l.SaveToIni(&ini, u"S"_s);
        EXPECT_EQ(SectionLines(ini, u"S"_s), c.written);
        // And it reads back the same.
        TTabsLayout again;
        again.LoadFromIni(&ini, u"S"_s, u"BTL."_s);
        // Records without "v" were not written, so they are taken out of the expected list before
        // the second comparison.
        QStringList visibleOnly;
        for (const QString& line : c.read)
            if (line.section(u'|', 3).contains(u'v'))
                visibleOnly.append(line);
        EXPECT_EQ(Dump(again), visibleOnly);
    }
}

TEST_F(TabsLayoutTest, SavedEarlierStaleBtlKeysAreRemoved)
{
    StartFive();
    ini.WriteString(u"tlbx._book_view_1"_s, u"bkv.font"_s, u"x"_s);
    // Five modules fill btl.0 to btl.4, so saving never overwrites index 5; the stale key goes
    // only if old record keys are cleared, whatever the case of their prefix.
    ini.WriteString(u"tlbx._book_view_1"_s, u"BTL.5.id"_s, u"stale"_s);
    TTabsLayout l;
    // The set given to a grouping call names the types to leave out, so {} takes all modules.
    // CreateVirtualLayout works the other way and names the types to include.
    l.GroupAllFlat({});
    l.SaveToIni(&ini, u"tlbx._book_view_1"_s);
    EXPECT_EQ(ini.ReadString(u"tlbx._book_view_1"_s, u"bkv.font"_s, QString()), u"x"_s);
    EXPECT_FALSE(ini.ValueExists(u"tlbx._book_view_1"_s, u"BTL.5.id"_s));
    EXPECT_EQ(ini.ReadString(u"tlbx._book_view_1"_s, u"btl.4.id"_s, QString()), u"plan1"_s);
}

TEST_F(TabsLayoutTest, MissingModuleBecomesANormalTabWhenInstalledAgain)
{
    ini.WriteString(u"S"_s, u"btl.0.id"_s, u"dct1"_s);
    ini.WriteString(u"S"_s, u"btl.0.modid"_s, u"dct1"_s);
    // With no module files dct1 cannot be found. Saving has to keep its id and modid all the same,
    // because the later load finds the installed module by them.
    Start({});
    TTabsLayout missing;
    missing.LoadFromIni(&ini, u"S"_s, u"BTL."_s);
    EXPECT_EQ(Dump(missing), QStringList{u"dct1|||vh"_s});
    missing.SaveToIni(&ini, u"S"_s);
    StartFive();
    TTabsLayout back;
    back.LoadFromIni(&ini, u"S"_s, u"BTL."_s);
    EXPECT_EQ(Dump(back), QStringList{u"dct1||Dic|vm"_s});
}

TEST_F(TabsLayoutTest, NamesResolveThroughTheirDisplayText)
{
    CheckAndRecreateDefaultModuleSets(&ini);
    ini.WriteString(u"BTL.My Set"_s, u"order"_s, u"7"_s);
    ini.WriteString(u"BTL.rc_Study_sets"_s, u"order"_s, u"8"_s);
    struct Case {
        QString text;
        QString section;
    };
    // The name after the prefix is compared without regard to case, both as stored and as
    // displayed: rc_Study_sets is shown as "Study sets", so "Study Sets" finds it. Without a
    // match, or with another prefix such as "SETS.", the text comes back unchanged.
    const Case cases[] = {
        {u"BTL.all MODULES"_s, u"BTL.rc_All_modules"_s},
        {u"BTL.All modules"_s, u"BTL.rc_All_modules"_s},
        {u"BTL.my set"_s, u"BTL.My Set"_s},
        {u"BTL.Study Sets"_s, u"BTL.rc_Study_sets"_s},
        {u"BTL.nothing here"_s, u"BTL.nothing here"_s},
        {u"SETS.All modules"_s, u"SETS.All modules"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TTabsLayout::GetSectionFromLocalizedTabDescription(&ini, c.text, u"BTL."_s), c.section)
            << c.text.toStdString();
    EXPECT_EQ(TTabsLayout::LocalizeLayoutName(u"rc_Study_sets"_s), u"Study sets"_s);
    EXPECT_EQ(TTabsLayout::LocalizeLayoutName(u"rc_Reading_Plans"_s), u"Reading Plans"_s);
    // rc_ counts only at the start of a name; elsewhere it stays, and so do the underscores.
    EXPECT_EQ(TTabsLayout::LocalizeLayoutName(u"mine_rc_x"_s), u"mine_rc_x"_s);

    // Loading by display name gives the section's own name.
    StartFive();
    TTabsLayout l;
    l.LoadFromIni(&ini, u"BTL.All modules"_s, u"BTL."_s);
    EXPECT_EQ(l.Name, u"rc_All_modules"_s);
    EXPECT_TRUE(l.VirtualLayout);
    EXPECT_EQ(l.VirtualTypes, (TModTypes{mtDct, mtCmt, mtBook, mtMedia, mtPlan}));
    EXPECT_EQ(l.Count(), 5);
}

// Regression: saving over a built-in set by its display name wrote a second
// section, and the start-up check then made the built-in one again.
TEST_F(TabsLayoutTest, SavingOverBuiltInSetByDisplayNameKeepsOneSet)
{
    StartFive();
    CheckAndRecreateDefaultModuleSets(&ini);
    TTabsLayout l;
    l.GroupAllFlat({});
    // The display name leads to BTL.rc_All_modules, where the records replace the virtual
    // definition. The check that follows has to accept this changed section as the built-in set
    // and leave it alone.
    l.SaveToIni(&ini, u"BTL.All modules"_s);
    CheckAndRecreateDefaultModuleSets(&ini);
    TSavedSetNames names;
    TTabsLayout::LoadSavedNames(names, &ini, u"BTL."_s, true);
    int allModules = 0;
    for (const TSavedSetName& n : names)
        allModules += n.name == u"All modules"_s;
    EXPECT_EQ(allModules, 1);
    EXPECT_FALSE(ini.SectionExists(u"BTL.All modules"_s));
    // The save keeps the set's order, and bk1 as the first record shows that the saved list was
    // not replaced by the default.
    EXPECT_EQ(ini.ReadString(u"BTL.rc_All_modules"_s, u"order"_s, QString()), u"1"_s);
    EXPECT_EQ(ini.ReadString(u"BTL.rc_All_modules"_s, u"btl.0.id"_s, QString()), u"bk1"_s);
}

TEST_F(TabsLayoutTest, SavedNamesAreOrderedMergedAndFiltered)
{
    CheckAndRecreateDefaultModuleSets(&ini);
    ini.WriteString(u"BTL.zeta"_s, u"order"_s, u"4"_s);
    ini.WriteString(u"BTL.alpha"_s, u"order"_s, u"4"_s);
    ini.WriteString(u"BTL.alpha"_s, u"visible"_s, u"0"_s);
    ini.WriteString(u"BTL.Alpha "_s.trimmed() + u"X"_s, u"order"_s, u"9"_s);
    // This set is listed ahead of "All modules", whose order is 1, so text that is no number
    // counts as less than 1.
    ini.WriteString(u"BTL.bad"_s, u"order"_s, u"many"_s);
    ini.WriteString(u"SETS.other"_s, u"order"_s, u"1"_s);
    // Missing from both lists below: the prefix has to match in case here.
    ini.WriteString(u"btl.lower"_s, u"order"_s, u"1"_s);

    auto text = [](const TSavedSetNames& l) {
        QStringList s;
        for (const TSavedSetName& n : l)
            s.append(n.name + (n.visible ? u"+"_s : u"-"_s));
        return s;
    };
    TSavedSetNames all;
    TTabsLayout::LoadSavedNames(all, &ini, u"BTL."_s, true);
    // Sorted by order, then by name without regard to case. alpha and zeta both have order 4 with
    // Books and "Maps and Graphics" between them; a sort by character code would put the capitals
    // first. A set with visible=0 is marked, not left out.
    EXPECT_EQ(text(all), (QStringList{u"bad+"_s, u"All modules+"_s, u"Dictionaries+"_s, u"Commentaries+"_s,
                                      u"alpha-"_s, u"Books+"_s, u"Maps and Graphics+"_s, u"zeta+"_s,
                                      u"Reading Plans+"_s, u"AlphaX+"_s}));
    TSavedSetNames user;
    TTabsLayout::LoadSavedNames(user, &ini, u"BTL."_s, false);
    EXPECT_EQ(text(user), (QStringList{u"bad+"_s, u"alpha-"_s, u"zeta+"_s, u"AlphaX+"_s}));

    // Two sections of one order and one name that differ only in case.
    ini.WriteString(u"BTL.ZETA"_s, u"order"_s, u"4"_s);
    TSavedSetNames merged;
    TTabsLayout::LoadSavedNames(merged, &ini, u"BTL."_s, false);
    EXPECT_EQ(merged.size(), 4);

    // Storing an order numbers the listed sets from 1; unknown names keep
    // their place.
    TSavedSetNames order{{u"zeta"_s, false}, {u"nosuch"_s, true}, {u"All modules"_s, true}};
    // zeta gets 1, nosuch uses up 2 without a section being made for it, and "All modules" gets 3
    // in the rc_ section that its display name stands for.
    TTabsLayout::SaveLayoutOrder(order, &ini, u"BTL."_s);
    EXPECT_EQ(ini.ReadString(u"BTL.zeta"_s, u"order"_s, QString()), u"1"_s);
    // The default is true, so false can only come from a stored value.
    EXPECT_FALSE(ini.ReadBool(u"BTL.zeta"_s, u"visible"_s, true));
    EXPECT_EQ(ini.ReadString(u"BTL.rc_All_modules"_s, u"order"_s, QString()), u"3"_s);
    EXPECT_FALSE(ini.SectionExists(u"BTL.nosuch"_s));
}

// ---- Groupings ----

TEST_F(TabsLayoutTest, GroupingsByPropertySplitAndMergeGroups)
{
    Start({{u"a.dct.qvm"_s, TModuleKind::Dictionary, u"a"_s, u"A1"_s,
            {{u"categories"_s, u"Bible, Greek\\Hebrew"_s}, {u"author"_s, u"Henry, Matthew"_s}}},
           {u"b.dct.qvm"_s, TModuleKind::Dictionary, u"b"_s, u"B1"_s,
            {{u"categories"_s, u"bible"_s}, {u"author"_s, u"Henry, Matthew"_s}}},
           {u"c.cmt.qvm"_s, TModuleKind::Commentary, u"c"_s, u"C1"_s, {{u"categories"_s, u"a;;b"_s}}},
           {u"d.gbk.qvm"_s, TModuleKind::GeneralBook, u"d"_s, u"D1"_s, {}}});
    TTabsLayout l;
    l.GroupAllModulesByCategories({});
    // Commas, semicolons and backslashes separate categories, so A1 appears in three groups.
    // "bible" joins "Bible" under A1's spelling. The empty part of "a;;b" makes a group without a
    // caption, and D1, which has no categories, goes to No-Category. Groups are sorted without
    // regard to case.
    EXPECT_EQ(Dump(l), (QStringList{
                           u"_group_category_|||v"_s,
                           u"c|_group_category_|C1|vm"_s,
                           u"a_group_category_||a|v"_s,
                           u"c|a_group_category_|C1|vm"_s,
                           u"b_group_category_||b|v"_s,
                           u"c|b_group_category_|C1|vm"_s,
                           u"Bible_group_category_||Bible|v"_s,
                           u"a|Bible_group_category_|A1|vm"_s,
                           u"b|Bible_group_category_|B1|vm"_s,
                           u"Greek_group_category_||Greek|v"_s,
                           u"a|Greek_group_category_|A1|vm"_s,
                           u"Hebrew_group_category_||Hebrew|v"_s,
                           u"a|Hebrew_group_category_|A1|vm"_s,
                           u"No-Category_group_category_||No-Category|v"_s,
                           u"d|No-Category_group_category_|D1|vm"_s,
                       }));

    l.GroupAllModulesByAuthors({});
    // An author is taken whole, comma included. The second top-level record is the group for C1
    // and D1, which name no author.
    EXPECT_EQ(l.GetTabLayoutRecs(QString()).size(), 2);
    EXPECT_EQ(Dump(l).first(), u"Henry, Matthew_group_author_||Henry, Matthew|v"_s);

    // The letter comes from the abbreviation, since the titles all begin with T. Each grouping
    // call replaces the records of the one before.
    l.GroupAllModulesByFirstLetter({mtDct});
    EXPECT_EQ(Dump(l), (QStringList{u"C_group_alpha_||C|v"_s, u"c|C_group_alpha_|C1|vm"_s, u"D_group_alpha_||D|v"_s,
                                    u"d|D_group_alpha_|D1|vm"_s}));
}

TEST_F(TabsLayoutTest, TypeGroupingsPlaceModulesInTheirFolders)
{
    Start({{u"d.dct.qvm"_s, TModuleKind::Dictionary, u"dct1"_s, u"Dic"_s, {}},
           {u"c.cmt.qvm"_s, TModuleKind::Commentary, u"cmt1"_s, u"Com"_s, {}},
           {u"u.cmt.qvm"_s, TModuleKind::Commentary, u"ucmt"_s, u"Aaa"_s, {{u"user"_s, u"1"_s}}},
           {u"p.rdp.qvm"_s, TModuleKind::ReadingPlan, u"plan1"_s, u"Pla"_s, {}}});
    TTabsLayout l;
    l.GroupAllModulesByType({mtMedia});
    // Folders come first, then the modules by caption, tied to their folder by pid. Excluding
    // mtMedia drops its folder, while BKS is made although no book is there to fill it.
    EXPECT_EQ(Dump(l), (QStringList{u"DCTS||Dictionaries|v"_s, u"CMTS||Commentaries|v"_s, u"BKS||Books|v"_s,
                                    u"PLANS||Reading Plans|v"_s, u"ucmt|CMTS|Aaa|vm"_s, u"cmt1|CMTS|Com|vm"_s,
                                    u"dct1|DCTS|Dic|vm"_s, u"plan1|PLANS|Pla|vm"_s}));
    l.GroupAllModulesByTypePersonal({});
    // ucmt has user=1, so it leaves CMTS for PERSONAL and cmt1 stays behind alone.
    EXPECT_EQ(l.GetTabLayoutRecs(u"PERSONAL"_s).size(), 1);
    EXPECT_EQ(l.GetTabLayoutRecs(u"PERSONAL"_s).first()->id, u"ucmt"_s);
    EXPECT_EQ(l.GetTabLayoutRecs(u"CMTS"_s).size(), 1);
    EXPECT_EQ(l.GetTabLayoutRecs(QString()).last()->id, u"PERSONAL"_s);

    TTabsLayout v;
    v.CreateVirtualLayout({mtPlan, mtCmt, mtDct}, moByType);
    // The list is flat, and naming mtPlan first does not put plan1 first.
    EXPECT_EQ(Dump(v), (QStringList{u"ucmt||Aaa|vm"_s, u"cmt1||Com|vm"_s, u"dct1||Dic|vm"_s, u"plan1||Pla|vm"_s}));
    TTabsLayout a;
    a.CreateVirtualLayout({mtPlan, mtDct}, moAlpha);
    EXPECT_EQ(Dump(a), (QStringList{u"dct1||Dic|vm"_s, u"plan1||Pla|vm"_s}));
}

TEST_F(TabsLayoutTest, SetsHoldingAModuleAndRemovingItsRecords)
{
    TModuleManager& m = StartFive();
    TModule* dct = m.GetModule(u"dct1"_s);
    ASSERT_TRUE(dct);
    CheckAndRecreateDefaultModuleSets(&ini);
    TTabsLayout twice;
    twice.Append(TTabsLayout::CreateTabLayoutRec(u"dct1"_s, QString(), dct, u"Dic"_s, true, false, QString()));
    // The record's own id is "x", so it belongs to dct1 through its module alone.
    twice.Append(TTabsLayout::CreateTabLayoutRec(u"x"_s, u"F"_s, dct, u"Dic"_s, true, false, QString()));
    twice.SaveToIni(&ini, u"BTL.Twice"_s);
    TTabsLayout virt;
    virt.CreateVirtualLayout({mtDct}, moAlpha);
    virt.SaveToIni(&ini, u"BTL.Virt"_s);
    TTabsLayout none;
    none.CreateVirtualLayout({mtCmt}, moAlpha);
    none.SaveToIni(&ini, u"BTL.None"_s);

    QStringList names;
    // "Twice" is reported once for each of its two records, and "Virt" because its type covers
    // dct1. The built-in sets are not reported, although "All modules" includes dictionaries.
    TTabsLayout::GetNamesThatContainModule(&ini, dct, names);
    names.sort();
    EXPECT_EQ(names, (QStringList{u"Twice"_s, u"Twice"_s, u"Virt"_s}));

    auto copy = twice.Duplicate();
    copy->Name = u"n"_s;
    copy->RemoveRecsOfModule(dct);
    EXPECT_EQ(copy->Count(), 0);
    EXPECT_EQ(twice.Count(), 2);
    // A virtual layout keeps its record, as its list follows from the types and not from single
    // entries.
    virt.RemoveRecsOfModule(dct);
    EXPECT_EQ(virt.Count(), 1);
    twice.SetTabLayoutRecCaption(dct, u"New"_s);
    // Looking at the second record shows that the change does not stop at the first match.
    EXPECT_EQ(twice.Rec(1)->caption, u"New"_s);
}

}  // namespace
