/*
 * Checks how book modules open, answer their properties, store changes and run nested
 * transactions, using real SQLite files in a temporary folder. A typical test has Make write a
 * module file with chosen config rows, opens it with OpenModule, and compares three views of one
 * setting: the module object, the row in the file read through a separate connection, and the
 * section "module:<id>" in iniFile. Rows and extra tables have to be in place before the opening,
 * because class, id and defaults are settled there. The fixture gives each test a fresh iniFile
 * and prompt service, both of them global to the program.
 */
#include "qvModule.h"

#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvPrompt.h"
#include "qvSQLTable.h"
#include "qvSQLite3.h"
#include "qvTestDb.h"
#include "qvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

using qvtest::TDb;

// The class name of what the call raises, or "<none>".
template <class F>
QString Raised(F&& f)
{
    // Handlers are tried in order, so the one that can name the class stands before the general
    // one. What is neither type passes through to the test framework. Returning a name instead of
    // a bool lets a test tell a refused file (EModuleFormatError) from a misused call
    // (EModuleError).
    try {
        f();
    } catch (const EQvException& e) {
        return QString::fromLatin1(e.ClassName());
    } catch (const std::exception&) {
        return u"std::exception"_s;
    }
    return u"<none>"_s;
}

// Gives each test its own folder, configuration store and prompt answers, so neither files nor
// settings carry over from one test to the next.
class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test works
        // on paths below an invalid folder.
        ASSERT_TRUE(FDir.isValid());
        iniFile = std::make_unique<TqVMemIniFileEx>(Path(u"config.ini"_s));
        TPromptService reader;
        // Questions asked through the prompt service are answered at once with IDOK, so a test
        // does not wait for a user. The lambda captures the fixture, which therefore has to
        // outlive the service.
        reader.ask = [this](const TPromptRequest& r) {
            FMessages.append(r.text);
            return IDOK;
        };
        FPrompt.emplace(std::move(reader));
    }
    void TearDown() override
    {
        // The service goes first, while the fixture that its lambda points to is still whole.
        FPrompt.reset();
        iniFile.reset();
    }

    QString Path(const QString& name) const { return FDir.filePath(name); }

    // A new module file; extra config rows are written before it is opened.
    QString Make(const QString& name, TModuleKind kind, const QList<std::pair<QString, std::optional<QString>>>& rows = {})
    {
        // An entry in rows with a value writes that row; an entry with nullopt deletes it. That
        // keeps "row missing" apart from "row present but empty", which several properties treat
        // differently. The connection is a local and ends with the function, before the caller
        // opens the module. The abbreviation "AB" is passed for each kind, yet a dictionary does
        // not show it unless the test adds an "abbrev" row itself.
        const QString path = Path(name);
        CreateModuleFile(path, kind, {u"Alpha Book"_s, u"A description"_s, u"About it"_s, u"AB"_s, u"rtf"_s});
        TDb db(path);
        for (const auto& [key, value] : rows) {
            if (value)
                WriteConfigValue(db, key, *value);
            else
                DeleteConfigValue(db, key);
        }
        return path;
    }

    // The value of the config row in the file, read through a connection of its own.
    static std::optional<QString> FileValue(const QString& path, const QString& name)
    {
        // A separate connection sees only what has been committed, so this proves that a setter
        // reached the file and did not just change the object. An answer of nullopt means there is
        // no such row.
        TDb db(path);
        return ReadConfigValue(db, name);
    }

    static qint64 Count(sqlite3* db, const QString& sql)
    {
        // The -1 marks a query that gave no row at all, so it cannot be mistaken for a count of
        // zero.
        TSQLStatement st(db, sql);
        return st.Next() ? st.Int64(0) : -1;
    }

    QTemporaryDir FDir;
    QStringList FMessages;
    std::optional<TScopedPromptService> FPrompt;
};

// ---- Opening ----

TEST_F(ModuleTest, ClassFollowsConfigType)
{
    // A cast to a base class also succeeds for its subclasses, so isClass rules those out where it
    // matters: a dictionary must not be a TBook, and a general book must not be a TMedia. The
    // field userAfterOpening is what GetIsUserModule answers for a freshly created file, which is
    // true for all kinds here but the reading plan.
    struct Case {
        TModuleKind kind;
        TModType modType;
        std::function<bool(TModule*)> isClass;
        TColor color;
        bool searchable;
        bool metaTopics;
        bool userAfterOpening;
    };
    const Case cases[] = {
        {TModuleKind::Dictionary, mtDct, [](TModule* m) { return dynamic_cast<TqVDictionary*>(m) && !dynamic_cast<TBook*>(m); },
         TEXTCOLOR_DCT, true, true, true},
        {TModuleKind::Commentary, mtCmt, [](TModule* m) { return dynamic_cast<TCommentary*>(m) != nullptr; },
         TEXTCOLOR_CMT, true, false, true},
        {TModuleKind::GeneralBook, mtBook, [](TModule* m) { return dynamic_cast<TBook*>(m) && !dynamic_cast<TMedia*>(m); },
         TEXTCOLOR_BOOK, true, true, true},
        {TModuleKind::Media, mtMedia, [](TModule* m) { return dynamic_cast<TMedia*>(m) != nullptr; },
         TEXTCOLOR_MEDIA, true, false, true},
        {TModuleKind::ReadingPlan, mtPlan, [](TModule* m) { return dynamic_cast<TReadingPlan*>(m) != nullptr; },
         TEXTCOLOR_PLAN, false, false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        const QString path = Make(u"m%1.qvm"_s.arg(n++), c.kind);
        const auto m = OpenModule(path);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->GetModType(), c.modType);
        EXPECT_TRUE(c.isClass(m.get()));
        EXPECT_EQ(m->GetTextColor(), c.color);
        EXPECT_EQ(m->GetSearchable(), c.searchable);
        EXPECT_EQ(m->GetSupportsMetaTopic(), c.metaTopics);
        EXPECT_EQ(m->GetIsUserModule(), c.userAfterOpening);
        EXPECT_EQ(m->IsVerseSync(), c.kind == TModuleKind::Commentary);
        EXPECT_EQ(m->HasTopicsTable(), c.kind != TModuleKind::Commentary && c.kind != TModuleKind::ReadingPlan);
    }
}

TEST_F(ModuleTest, StrongDictionaryNeedsFlagAndColumn)
{
    // Both conditions are needed for TStrongDictionary. With strong = "1" but no column the module
    // opens as a plain dictionary, and so it does with the column but a flag of "0" or no flag.
    // The module type is mtDct in all four cases, so callers cannot tell the two classes apart by
    // type. A null strong stands for a missing row.
    struct Case {
        const char* strong;
        bool column;
        bool isStrong;
    };
    const Case cases[] = {{"1", true, true}, {"1", false, false}, {"0", true, false}, {nullptr, true, false}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        const QString path = Make(u"s%1.dct.qvm"_s.arg(n++), TModuleKind::Dictionary,
                                  {{u"strong"_s, c.strong ? std::optional(QString::fromLatin1(c.strong)) : std::nullopt}});
        // The column has to exist before OpenModule, since the class of the object is chosen while
        // opening.
        if (c.column) {
            TDb db(path);
            sql_exec(db, u"alter table topics add column strong_orig_word text"_s);
        }
        const auto m = OpenModule(path);
        EXPECT_EQ(dynamic_cast<TStrongDictionary*>(m.get()) != nullptr, c.isStrong);
        EXPECT_EQ(m->GetModType(), mtDct);
    }
}

TEST_F(ModuleTest, OpenRefusesWhatIsNoBookModule)
{
    // Four ways to be no book module: no file, a file that is no database, a proper database whose
    // type is not a book type, and one without a type row. All raise the same exception class, so
    // a caller needs one handler only.
    const QString missing = Path(u"missing.dct.qvm"_s);
    const QString text = Path(u"text.dct.qvm"_s);
    qvtest::WriteAll(text, "just some text, not a database at all");
    const QString userData = Make(u"data.qvm"_s, TModuleKind::Dictionary, {{u"type"_s, u"10"_s}});
    const QString noType = Make(u"notype.qvm"_s, TModuleKind::Dictionary, {{u"type"_s, std::nullopt}});
    for (const QString& path : {missing, text, userData, noType}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(Raised([&] { OpenModule(path); }), u"EModuleFormatError"_s);
    }
    // SQLite's plain open call creates a file that is not there. Trying to open a missing module
    // must not leave an empty database behind.
    EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(ModuleTest, FactoryAnswersNothingForForeignTypes)
{
    // Types that are no book modules give a null pointer here, not an exception as in OpenModule.
    // The same connection serves each round of the loop, so a refusal must leave it open.
    const QString path = Make(u"f.dct.qvm"_s, TModuleKind::Dictionary);
    TDb db(path);
    for (const char* type : {"0", "6", "10", "x", ""}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(CreateModuleObject(db, path, {u"type="_s + QLatin1String(type)}), nullptr);
    }
    // The first line of a key wins.
    const auto m = CreateModuleObject(sql_open(path), path, {u"type=2"_s, u"type=1"_s});
    // With "type=2" ahead of "type=1" the result is a commentary, so a later line for the same key
    // does not override an earlier one.
    ASSERT_TRUE(m);
    EXPECT_EQ(m->GetModType(), mtCmt);
}

TEST_F(ModuleTest, IdComesFromFileWhenMissing)
{
    // A missing row, "." and an empty value all count as no usable id. The file name then takes
    // its place, less the last suffix only: "Notes.cmt.qvm" gives "Notes.cmt".
    struct Case {
        std::optional<QString> id;
        QString expected;
    };
    const Case cases[] = {
        {std::nullopt, u"Notes.cmt"_s},
        {u"."_s, u"Notes.cmt"_s},
        {u""_s, u"Notes.cmt"_s},
        {u"uc_20240131235959_4711"_s, u"uc_20240131235959_4711"_s},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The expected id depends on the file name, so each case needs the same name and therefore
        // a folder of its own.
        QDir(Path(QString::number(n))).mkpath(u"."_s);
        const QString path = Make(QString::number(n++) + u"/Notes.cmt.qvm"_s, TModuleKind::Commentary, {{u"id"_s, c.id}});
        const auto m = OpenModule(path);
        EXPECT_EQ(m->ModuleID(), c.expected);
        // This tells whether the file has a non-empty id row, not whether that id is used: for "."
        // it is true although ModuleID comes from the file name.
        EXPECT_EQ(m->GetHasModuleID(), c.id && !c.id->isEmpty());
    }
}

TEST_F(ModuleTest, OpeningDefaults)
{
    // Each case changes a few rows of a general book and checks what opening makes of them. A
    // missing content type becomes "rtf", while a version that is no number, such as "x", becomes
    // 0.
    struct Case {
        QList<std::pair<QString, std::optional<QString>>> rows;
        std::function<void(const TModule&)> check;
    };
    const Case cases[] = {
        {{{u"content.type"_s, std::nullopt}}, [](const TModule& m) { EXPECT_EQ(m.ContentType(), u"rtf"_s); }},
        {{{u"content.type"_s, u"rvf"_s}}, [](const TModule& m) { EXPECT_EQ(m.ContentType(), u"rvf"_s); }},
        {{{u"compressed"_s, u"1"_s}},
         [](const TModule& m) {
             // Without a row of its own, the compression of the search data follows that of the
             // content. The next two cases show that an explicit "compressed.search.data" wins
             // either way.
             EXPECT_TRUE(m.Compressed());
             EXPECT_TRUE(m.CompressedSD());
         }},
        {{{u"compressed"_s, u"1"_s}, {u"compressed.search.data"_s, u"0"_s}},
         [](const TModule& m) {
             EXPECT_TRUE(m.Compressed());
             EXPECT_FALSE(m.CompressedSD());
         }},
        {{{u"compressed.search.data"_s, u"1"_s}},
         [](const TModule& m) {
             EXPECT_FALSE(m.Compressed());
             EXPECT_TRUE(m.CompressedSD());
         }},
        {{{u"title"_s, std::nullopt}, {u"abbrev"_s, std::nullopt}},
         [](const TModule& m) {
             // With neither title nor abbreviation both come from the file name, cut at its first
             // dot and capitalised: "notes.gbk.qvm" gives "Notes". As the two are then equal, the
             // friendly title adds the description in brackets.
             EXPECT_EQ(m.Title(), u"Notes"_s);
             EXPECT_EQ(m.Abbrev(), u"Notes"_s);
             EXPECT_EQ(m.GetFriendlyTitle(), u"Notes (A description)"_s);
         }},
        {{{u"title"_s, u"A/B: C?"_s}}, [](const TModule& m) { EXPECT_EQ(m.TitleS(), u"A_B_ C_"_s); }},
        {{{u"version.major"_s, u"3"_s}, {u"version.minor"_s, u"x"_s}, {u"schema.version"_s, std::nullopt}},
         [](const TModule& m) {
             EXPECT_EQ(m.VersionMajor(), 3);
             EXPECT_EQ(m.VersionMinor(), 0);
             EXPECT_EQ(m.SchemaVersion(), 0);
         }},
        {{{u"build.greek.font"_s, u""_s}, {u"build.hebrew.plus"_s, u"2"_s}},
         [](const TModule& m) {
             // An empty font row counts like a missing one: Greek is empty and Hebrew has no row,
             // and both answer their default font.
             EXPECT_EQ(m.BuildGRfont(), u"Gentium"_s);
             EXPECT_EQ(m.BuildHEBfont(), u"Cardo"_s);
             EXPECT_EQ(m.BuildHEBplus(), 2);
         }},
        {{{u"verse.sync"_s, u"1"_s}}, [](const TModule& m) { EXPECT_FALSE(m.IsVerseSync()); }},  // no rel_refs table
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        QDir(Path(QString::number(n))).mkpath(u"."_s);
        const QString path = Make(QString::number(n++) + u"/notes.gbk.qvm"_s, TModuleKind::GeneralBook, c.rows);
        // The temporary module lives until the end of the full expression, so the reference passed
        // to check stays valid during the call.
        c.check(*OpenModule(path));
    }
}

TEST_F(ModuleTest, VerseSyncNeedsFlagAndTable)
{
    const QString path = Make(u"v.gbk.qvm"_s, TModuleKind::GeneralBook, {{u"verse.sync"_s, u"1"_s}});
    {
        TDb db(path);
        // The flag alone is not enough, as the last case of OpeningDefaults shows. Together with
        // this table the general book syncs to verses, and the table must be there before the
        // opening.
        sql_exec(db, u"create table rel_refs(id integer primary key, topic_id integer, fbi, fci, fvi, tci, tvi, topic_pos)"_s);
    }
    EXPECT_TRUE(OpenModule(path)->IsVerseSync());
}

TEST_F(ModuleTest, FlagIsOnOnlyForExactlyOne)
{
    struct Flag {
        const char* key;
        std::function<bool(const TModule&)> get;
    };
    const Flag flags[] = {
        {"r2l", [](const TModule& m) { return m.GetR2L(); }},
        {"no.greek.hebrew.color", [](const TModule& m) { return m.GetNoGreekHebSpecialColor(); }},
        {"hide.bookmark.flags", [](const TModule& m) { return m.GetHideBookmarkFlags(); }},
        {"auto.detect.vrefs", [](const TModule& m) { return m.AutoDetectVRefs(); }},
        {"case.sensitive.word.index", [](const TModule& m) { return m.CaseSensitiveWordIndex(); }},
        {"no.fallback.to.chapter.comments", [](const TModule& m) { return m.NoFallbackToChapterComments(); }},
        {"no.fallback.to.book.comments", [](const TModule& m) { return m.NoFallbackToBookComments(); }},
        {"devotion.force.sync", [](const TModule& m) { return m.HasDevotionForceSyncFlag(); }},
        {"show.hidden.topics", [](const TModule& m) { return m.ShowHiddenTopics(); }},
        {"compressed", [](const TModule& m) { return m.Compressed(); }},
    };
    // The comparison is exact: no trimming, no words for true, and no other number counts. So "
    // 1", "true" and "2" all leave a flag off.
    const std::pair<const char*, bool> values[] = {{"1", true}, {"0", false}, {" 1", false}, {"1 ", false},
                                                   {"true", false}, {"yes", false}, {"2", false}, {"", false}};
    int n = 0;
    for (const auto& [value, on] : values) {
        // All ten flags get the same value in one file, so eight files cover the eighty
        // combinations. It would also show a getter that reads another key only if that key had a
        // different value, which is why the message names the key.
        QList<std::pair<QString, std::optional<QString>>> rows;
        for (const Flag& f : flags)
            rows.append({QLatin1String(f.key), QString::fromLatin1(value)});
        const QString path = Make(u"flags%1.dct.qvm"_s.arg(n++), TModuleKind::Dictionary, rows);
        const auto m = OpenModule(path);
        for (const Flag& f : flags)
            EXPECT_EQ(f.get(*m), on) << f.key << " = \"" << value << '"';
    }
    // A missing row is off as well.
    const auto m = OpenModule(Make(u"noflags.dct.qvm"_s, TModuleKind::Dictionary));
    for (const Flag& f : flags)
        EXPECT_FALSE(f.get(*m)) << f.key;
}

TEST_F(ModuleTest, TriStateAndInvertedFlags)
{
    // Only "1" and "0" decide; a missing row and any other text such as "yes" both mean "not
    // given" (tsNA), which callers must not take for a no. The second table holds settings that
    // are on by default, where even "no" leaves them on.
    const std::pair<std::optional<QString>, TTriState> popups[] = {
        {u"1"_s, tsYes}, {u"0"_s, tsNo}, {std::nullopt, tsNA}, {u"yes"_s, tsNA}};
    int n = 0;
    for (const auto& [value, expected] : popups) {
        const auto m = OpenModule(Make(u"p%1.dct.qvm"_s.arg(n++), TModuleKind::Dictionary, {{u"show.book.popups"_s, value}}));
        EXPECT_EQ(m->GetShowBookPopups(), expected);
    }
    // On unless exactly "0".
    const std::pair<std::optional<QString>, bool> inverted[] = {
        {u"0"_s, false}, {u"1"_s, true}, {std::nullopt, true}, {u"no"_s, true}};
    for (const auto& [value, expected] : inverted) {
        const auto m = OpenModule(Make(u"i%1.dct.qvm"_s.arg(n++), TModuleKind::Dictionary,
                                       {{u"images.allow.autoresize"_s, value}, {u"subject.font.use.only.if.needed"_s, value}}));
        EXPECT_EQ(m->GetAutoSizeImages(), expected);
        EXPECT_EQ(m->GetCustomSubjectFontUseOnlyIfNeeded(), expected);
    }
}

TEST_F(ModuleTest, UserModuleRequiresIsRaisedInFileOnly)
{
    struct Case {
        const char* user;
        std::optional<QString> requires_;
        std::optional<QString> fileAfter;
    };
    const Case cases[] = {
        {"1", std::nullopt, u"7.0.0.1535"_s},
        {"1", u"3.0.0.702"_s, u"7.0.0.1535"_s},
        {"1", u"7.0.0.999"_s, u"7.0.0.1535"_s},
        {"1", u"7.0.0.1535"_s, u"7.0.0.1535"_s},
        {"1", u"7.1.0.0"_s, u"7.1.0.0"_s},
        {"0", u"3.0.0.702"_s, u"3.0.0.702"_s},
        {"0", std::nullopt, std::nullopt},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        const QString path = Make(u"r%1.cmt.qvm"_s.arg(n++), TModuleKind::Commentary,
                                  {{u"user"_s, QString::fromLatin1(c.user)}, {u"requires"_s, c.requires_}});
        const auto m = OpenModule(path);
        EXPECT_EQ(FileValue(path, u"requires"_s), c.fileAfter);
        // The object keeps the value it read at opening, so after a raise the attribute and the
        // file differ until the module is opened again.
        EXPECT_EQ(m->GetAttribute(u"requires"_s), c.requires_.value_or(QString()));
    }
}

// ---- Properties ----

TEST_F(ModuleTest, SettersWriteTheFileAtOnce)
{
    // Each setter has to agree in four places: its own getter, the row in the file, the attribute
    // list in memory, and a second opening of the file. A setter that forgets one of them fails
    // here.
    struct Case {
        const char* key;
        std::function<bool(TModule&)> set;
        std::optional<QString> fileValue;
        std::function<bool(const TModule&)> check;
    };
    // The values differ from what a module answers without the row, or a setter that does nothing
    // would pass: images.allow.autoresize, for one, is on by default and is therefore set to
    // false. The value with the quote and the SQL text has to come back unchanged, which it does
    // only if it is bound as a value and not pasted into the statement.
    const Case cases[] = {
        {"r2l", [](TModule& m) { return m.SetR2L(true); }, u"1"_s, [](const TModule& m) { return m.GetR2L(); }},
        {"title.english", [](TModule& m) { return m.SetTitleEnglish(u"English"_s); }, u"English"_s,
         [](const TModule& m) { return m.GetTitleEnglish() == u"English"_s; }},
        {"description", [](TModule& m) { return m.SetDescription(u"New d"_s); }, u"New d"_s,
         [](const TModule& m) { return m.Description() == u"New d"_s; }},
        {"about", [](TModule& m) { return m.SetAbout(u"New a"_s); }, u"New a"_s,
         [](const TModule& m) { return m.About() == u"New a"_s; }},
        {"content.type", [](TModule& m) { return m.SetContentType(u"rvf"_s); }, u"rvf"_s,
         [](const TModule& m) { return m.ContentType() == u"rvf"_s; }},
        {"version.major", [](TModule& m) { return m.SetVersionMajor(4); }, u"4"_s,
         [](const TModule& m) { return m.VersionMajor() == 4; }},
        {"version.minor", [](TModule& m) { return m.SetVersionMinor(12); }, u"12"_s,
         [](const TModule& m) { return m.VersionMinor() == 12; }},
        {"auto.detect.vrefs", [](TModule& m) { return m.SetAutoDetectVRefs(true); }, u"1"_s,
         [](const TModule& m) { return m.AutoDetectVRefs(); }},
        {"images.allow.autoresize", [](TModule& m) { return m.SetAutoSizeImages(false); }, u"0"_s,
         [](const TModule& m) { return !m.GetAutoSizeImages(); }},
        {"subjects.font", [](TModule& m) { return m.SetCustomSubjectsFont(u"Gentium Plus"_s); }, u"Gentium Plus"_s,
         [](const TModule& m) { return m.GetCustomSubjectsFont() == u"Gentium Plus"_s; }},
        {"subjects.font.size", [](TModule& m) { return m.SetCustomSubjectsFontSize(14); }, u"14"_s,
         [](const TModule& m) { return m.GetCustomSubjectsFontSize() == 14; }},
        {"subject.font.use.only.if.needed", [](TModule& m) { return m.SetCustomSubjectFontUseOnlyIfNeeded(false); },
         u"0"_s, [](const TModule& m) { return !m.GetCustomSubjectFontUseOnlyIfNeeded(); }},
        {"anything", [](TModule& m) { return m.SetAttribute(u"anything"_s, u"x'); drop table config; --"_s); },
         u"x'); drop table config; --"_s,
         [](const TModule& m) { return m.GetAttribute(u"anything"_s) == u"x'); drop table config; --"_s; }},
        {"show.hidden.topics", [](TModule& m) { return m.SetShowHiddenTopics(true); }, u"1"_s,
         [](const TModule& m) { return m.ShowHiddenTopics(); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const QString path = Make(u"set%1.dct.qvm"_s.arg(n++), TModuleKind::Dictionary);
        const auto m = OpenModule(path);
        ASSERT_TRUE(c.set(*m));
        EXPECT_TRUE(c.check(*m));
        EXPECT_EQ(FileValue(path, QLatin1String(c.key)), c.fileValue);
        EXPECT_EQ(m->GetAttribute(QLatin1String(c.key)), c.fileValue.value_or(QString()));
        EXPECT_TRUE(c.check(*OpenModule(path)));  // and a new opening reads it back
    }
}

TEST_F(ModuleTest, EmptyFontAndZeroSizeDeleteTheirRows)
{
    // Empty and 0 mean "no custom font", and that is stored by removing the row, not by writing an
    // empty value. The attribute has to vanish from memory too, so that HasAttribute agrees with
    // the file.
    const QString path = Make(u"del.dct.qvm"_s, TModuleKind::Dictionary,
                              {{u"subjects.font"_s, u"Cardo"_s}, {u"subjects.font.size"_s, u"12"_s}});
    const auto m = OpenModule(path);
    ASSERT_TRUE(m->SetCustomSubjectsFont(QString()));
    ASSERT_TRUE(m->SetCustomSubjectsFontSize(0));
    EXPECT_EQ(FileValue(path, u"subjects.font"_s), std::nullopt);
    EXPECT_EQ(FileValue(path, u"subjects.font.size"_s), std::nullopt);
    EXPECT_FALSE(m->HasAttribute(u"subjects.font"_s));
    EXPECT_EQ(m->GetCustomSubjectsFontSize(), 0);
}

TEST_F(ModuleTest, FailedStoreChangesNothing)
{
    const QString path = Make(u"fail.dct.qvm"_s, TModuleKind::Dictionary);
    const auto m = OpenModule(path);
    // Without a config table every row write fails inside the layer.
    sql_exec(m->Db(), u"drop table config"_s);
    // The new module is a user module, so even its title goes to the file and fails here; a
    // published one would put it into iniFile. A failed store shows as false, not as an exception,
    // and the members may change only after the row is written, as the old values checked below
    // show.
    EXPECT_FALSE(m->SetTitle(u"Other"_s));
    EXPECT_FALSE(m->SetDescription(u"Other"_s));
    EXPECT_FALSE(m->SetR2L(true));
    EXPECT_FALSE(m->SetVersionMajor(9));
    EXPECT_FALSE(m->SetUserModule(false));
    EXPECT_EQ(m->Title(), u"Alpha Book"_s);
    EXPECT_EQ(m->Description(), u"A description"_s);
    EXPECT_FALSE(m->GetR2L());
    EXPECT_EQ(m->VersionMajor(), 0);
    EXPECT_TRUE(m->GetIsUserModule());
    EXPECT_EQ(m->GetAttribute(u"title"_s), u"Alpha Book"_s);
    EXPECT_EQ(sqlite3_get_autocommit(m->Db()), 1);  // no transaction left open
}

TEST_F(ModuleTest, ConfigWriteInsideTransactionRaisesAndWritesNothing)
{
    const QString path = Make(u"tr.dct.qvm"_s, TModuleKind::Dictionary);
    const auto m = OpenModule(path);
    // Unlike a failed write, which answers false, a config write inside a module transaction is a
    // misuse and raises. Otherwise a later rollback could take the row back while the object keeps
    // the new value. After the commit the file must show no trace of the attempts.
    m->BeginTransaction();
    EXPECT_EQ(Raised([&] { m->SetConfigValue(u"r2l"_s, u"1"_s); }), u"EModuleError"_s);
    EXPECT_EQ(Raised([&] { m->SetR2L(true); }), u"EModuleError"_s);
    EXPECT_EQ(Raised([&] { m->SetUserModule(false); }), u"EModuleError"_s);
    m->Commit();
    EXPECT_EQ(FileValue(path, u"r2l"_s), std::nullopt);
    EXPECT_FALSE(m->GetR2L());
    EXPECT_TRUE(m->SetR2L(true));  // fine again outside
}

TEST_F(ModuleTest, DisplaySettingsOfPublishedModulesGoToConfigStore)
{
    // A published module (user = "0") keeps the reader's display settings outside its file, in the
    // iniFile section named after its id: "pub_1" gives "module:pub_1".
    const QString path = Make(u"pub.dct.qvm"_s, TModuleKind::Dictionary,
                              {{u"user"_s, u"0"_s}, {u"id"_s, u"pub_1"_s}, {u"abbrev"_s, u"FileAb"_s}});
    {
        const auto m = OpenModule(path);
        ASSERT_TRUE(m->SetTitle(u"My title"_s));
        ASSERT_TRUE(m->SetAbbrev(u"MT"_s));
        ASSERT_TRUE(m->SetBuildGRfont(u"Galatia"_s));
        ASSERT_TRUE(m->SetBuildHEBfont(QString()));
        ASSERT_TRUE(m->SetBuildBVplus(2));
        ASSERT_TRUE(m->SetBuildGRplus(-1));
        ASSERT_TRUE(m->SetBuildHEBplus(3));
        EXPECT_EQ(m->Title(), u"My title"_s);
        EXPECT_EQ(m->TitleS(), u"My title"_s);
        // An empty font is accepted as a setting, but the getter answers the default in its place.
        EXPECT_EQ(m->BuildHEBfont(), u"Cardo"_s);
    }
    const QString section = u"module:pub_1"_s;
    EXPECT_EQ(iniFile->ReadString(section, u"title"_s, {}), u"My title"_s);
    EXPECT_EQ(iniFile->ReadString(section, u"abbrev"_s, {}), u"MT"_s);
    EXPECT_EQ(iniFile->ReadString(section, u"build.greek.font"_s, {}), u"Galatia"_s);
    EXPECT_EQ(iniFile->ReadInteger(section, u"build.greek.plus"_s, 0), -1);
    // The file keeps the publisher's values.
    EXPECT_EQ(FileValue(path, u"title"_s), u"Alpha Book"_s);
    EXPECT_EQ(FileValue(path, u"abbrev"_s), u"FileAb"_s);
    EXPECT_EQ(FileValue(path, u"build.greek.font"_s), std::nullopt);

    // On a new opening the stored settings win over the file: the file still says "Alpha Book" and
    // "FileAb", the module says "My title" and "MT". Negative sizes such as -1 survive the round
    // trip.
    const auto again = OpenModule(path);
    EXPECT_EQ(again->Title(), u"My title"_s);
    EXPECT_EQ(again->Abbrev(), u"MT"_s);
    EXPECT_EQ(again->BuildGRfont(), u"Galatia"_s);
    EXPECT_EQ(again->BuildBVplus(), 2);
    EXPECT_EQ(again->BuildGRplus(), -1);
    EXPECT_EQ(again->BuildHEBplus(), 3);
}

TEST_F(ModuleTest, DisplaySettingsOfUserModulesGoToTheFile)
{
    // The same setters as for published modules, but here the file takes the values. No section
    // may appear in iniFile, or the next opening would have two sources for one setting.
    const QString path = Make(u"own.dct.qvm"_s, TModuleKind::Dictionary, {{u"id"_s, u"own_1"_s}});
    const auto m = OpenModule(path);
    ASSERT_TRUE(m->GetIsUserModule());
    ASSERT_TRUE(m->SetTitle(u"Mine"_s));
    ASSERT_TRUE(m->SetAbbrev(u"MI"_s));
    ASSERT_TRUE(m->SetBuildBVplus(5));
    EXPECT_EQ(FileValue(path, u"title"_s), u"Mine"_s);
    EXPECT_EQ(FileValue(path, u"abbrev"_s), u"MI"_s);
    EXPECT_EQ(FileValue(path, u"build.bookview.plus"_s), u"5"_s);
    EXPECT_FALSE(iniFile->SectionExists(u"module:own_1"_s));
}

TEST_F(ModuleTest, EmptyAbbreviationShowsTitle)
{
    // The title stands in for an empty abbreviation when asked, and is not copied: after
    // SetTitle("Beta") the abbreviation reads "Beta" as well. Once "BB" is set, a change of title
    // no longer shows in it. As the module is published, the file has no "abbrev" row even at the
    // end.
    const QString path = Make(u"ab.dct.qvm"_s, TModuleKind::Dictionary, {{u"user"_s, u"0"_s}, {u"id"_s, u"ab_1"_s}});
    const auto m = OpenModule(path);
    // A new dictionary has no abbreviation of its own.
    EXPECT_EQ(m->Abbrev(), u"Alpha Book"_s);
    ASSERT_TRUE(m->SetAbbrev(u"XY"_s));
    EXPECT_EQ(m->Abbrev(), u"XY"_s);
    ASSERT_TRUE(m->SetAbbrev(QString()));
    EXPECT_EQ(m->Abbrev(), u"Alpha Book"_s);
    ASSERT_TRUE(m->SetTitle(u"Beta"_s));
    EXPECT_EQ(m->Abbrev(), u"Beta"_s);
    ASSERT_TRUE(m->SetAbbrev(u"BB"_s));
    ASSERT_TRUE(m->SetTitle(u"Gamma"_s));
    EXPECT_EQ(m->Abbrev(), u"BB"_s);
    EXPECT_EQ(FileValue(path, u"abbrev"_s), std::nullopt);
}

TEST_F(ModuleTest, SetUserModuleDropsOriginalsInOneStep)
{
    const QString path = Make(u"u.dct.qvm"_s, TModuleKind::Dictionary, {{u"user"_s, u"0"_s}, {u"requires"_s, u"3.0.0.702"_s}});
    {
        TDb db(path);
        sql_exec(db, QString::fromLatin1(kSqlCreateContentOrig));
        SQLExecBound(db, u"insert into content_orig(topic_id, data, content_type) values(?1, ?2, ?3)"_s,
                     {7, u"{\\rtf1 old}"_s, u"rtf"_s});
    }
    const auto m = OpenModule(path);
    EXPECT_FALSE(m->GetIsUserModule());
    ASSERT_TRUE(m->SetUserModule(true));
    EXPECT_TRUE(m->GetIsUserModule());
    EXPECT_EQ(FileValue(path, u"user"_s), u"1"_s);
    EXPECT_EQ(FileValue(path, u"requires"_s), u"7.0.0.1535"_s);
    EXPECT_EQ(Count(m->Db(), u"select count(*) from content_orig"_s), 0);

    // The way back changes only the flag here: "requires" is not lowered again.
    ASSERT_TRUE(m->SetUserModule(false));
    EXPECT_EQ(FileValue(path, u"user"_s), u"0"_s);
    EXPECT_EQ(FileValue(path, u"requires"_s), u"7.0.0.1535"_s);
}

TEST_F(ModuleTest, SetUserModuleFailureKeepsOriginals)
{
    // The trigger lets the config row named "user" fail. In SQLite, raise(abort) undoes only the
    // statement that failed and leaves the transaction open, so SetUserModule has to roll back
    // itself. Otherwise the deleted originals would be lost and the connection would stay inside a
    // transaction.
    const QString path = Make(u"uf.dct.qvm"_s, TModuleKind::Dictionary, {{u"user"_s, u"0"_s}});
    const auto m = OpenModule(path);
    sql_exec(m->Db(), QString::fromLatin1(kSqlCreateContentOrig));
    SQLExecBound(m->Db(), u"insert into content_orig(topic_id, data) values(1, 'x')"_s);
    // The user row cannot be written: the deletion before it must be undone.
    sql_exec(m->Db(), u"create trigger no_user before insert on config when new.name = 'user' "
                      u"begin select raise(abort, 'refused'); end"_s);
    EXPECT_FALSE(m->SetUserModule(true));
    EXPECT_FALSE(m->GetIsUserModule());
    EXPECT_EQ(Count(m->Db(), u"select count(*) from content_orig"_s), 1);
    EXPECT_EQ(FileValue(path, u"requires"_s), std::nullopt);
    EXPECT_EQ(sqlite3_get_autocommit(m->Db()), 1);
}

TEST_F(ModuleTest, ReadingPlanIsNeverUserModule)
{
    // A reading plan ignores the flag in its file. Setting it reports success all the same, so the
    // result of SetUserModule does not tell whether the module is a user module now.
    const QString path = Make(u"plan.rdp.qvm"_s, TModuleKind::ReadingPlan, {{u"user"_s, u"1"_s}});
    const auto m = OpenModule(path);
    EXPECT_FALSE(m->GetIsUserModule());
    EXPECT_TRUE(m->SetUserModule(true));
    EXPECT_FALSE(m->GetIsUserModule());
}

TEST_F(ModuleTest, SubjectsFontPlaceholders)
{
    // Only the Hebrew font name is configured. The placeholder is found in any letter case;
    // [Greek] has no configured name to give and comes back as the placeholder in lower case. Real
    // font names and the empty text pass unchanged.
    iniFile->WriteString(u"general"_s, u"font.hebrew.name"_s, u"Ezra SIL"_s);
    const std::pair<const char*, const char*> cases[] = {
        {"[hebrew]", "Ezra SIL"},  {"[HEBREW]", "Ezra SIL"}, {"[Greek]", "[greek]"},
        {"Times", "Times"},        {"", ""},
    };
    int n = 0;
    for (const auto& [font, expected] : cases) {
        const auto m = OpenModule(Make(u"sf%1.dct.qvm"_s.arg(n++), TModuleKind::Dictionary,
                                       {{u"subjects.font"_s, QString::fromLatin1(font)}}));
        EXPECT_EQ(m->GetCustomSubjectsFontParsed(), QString::fromLatin1(expected)) << font;
    }
}

TEST_F(ModuleTest, FriendlyTitles)
{
    // If abbreviation and title differ, the result is "abbreviation - title" and the description
    // is left out. If they are equal, the description follows in brackets unless it only repeats
    // the title. A long one is cut: 70 characters become 60 plus "...". The author, when there is
    // one, comes last.
    const QString seventy = QString(70, u'd');
    struct Case {
        QString abbrev, title, description, author;
        QString friendly, withAuthor;
    };
    const Case cases[] = {
        {u"ABC"_s, u"Alpha Book Commentary"_s, u"whatever"_s, {}, u"ABC - Alpha Book Commentary"_s,
         u"ABC - Alpha Book Commentary"_s},
        {u"Alpha"_s, u"Alpha"_s, u"Alpha Topical Index"_s, {}, u"Alpha (Alpha Topical Index)"_s,
         u"Alpha (Alpha Topical Index)"_s},
        {u"Alpha"_s, u"Alpha"_s, seventy, {}, u"Alpha ("_s + QString(60, u'd') + u"...)"_s,
         u"Alpha ("_s + QString(60, u'd') + u"...)"_s},
        {u"Alpha"_s, u"Alpha"_s, u"Alpha"_s, u"Smith"_s, u"Alpha"_s, u"Alpha - Smith"_s},
        {u"AB"_s, u"Alpha"_s, {}, u"Smith"_s, u"AB - Alpha"_s, u"AB - Alpha - Smith"_s},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        const auto m = OpenModule(Make(u"ft%1.dct.qvm"_s.arg(n++), TModuleKind::Dictionary,
                                       {{u"abbrev"_s, c.abbrev}, {u"title"_s, c.title}, {u"description"_s, c.description},
                                        {u"author"_s, c.author}}));
        EXPECT_EQ(m->GetFriendlyTitle(), c.friendly);
        EXPECT_EQ(m->GetFriendlyTitleWithAuthor(), c.withAuthor);
    }
}

TEST_F(ModuleTest, SummaryLines)
{
    const QString path = Make(u"sum.dct.qvm"_s, TModuleKind::Dictionary,
                              {{u"abbrev"_s, u"AB"_s}, {u"author"_s, u"Smith"_s}, {u"keywords"_s, u"k1"_s},
                               {u"description"_s, u"line1\r\nline2"_s}});
    const auto m = OpenModule(path);
    // Further lines of the description are indented by the length of this heading, which counts
    // its two carriage returns: 1 + 13 + 1 = 15 spaces. The line break "\r\n" in the stored text
    // becomes a single "\r".
    const QString heading = u"\rDescription: \r"_s;
    const QString expected = u"Abbreviation: AB\rTitle: Alpha Book\rAuthor(s): Smith\rKeywords: k1\rPath: "_s + path
        + u"\r"_s + heading + u"line1\r"_s + QString(heading.size(), u' ') + u"line2"_s;
    EXPECT_EQ(m->GetSummary(), expected);

    const auto plain = OpenModule(Make(u"sum2.dct.qvm"_s, TModuleKind::Dictionary,
                                       {{u"abbrev"_s, std::nullopt}, {u"description"_s, std::nullopt}}));
    // Parts without a value leave out their whole line, and without a description nothing follows
    // the path, not even a line end.
    EXPECT_EQ(plain->GetSummary(), u"Title: Alpha Book\rPath: "_s + plain->DbPath());
}

// ---- Ids ----

TEST_F(ModuleTest, GeneratedIds)
{
    const std::pair<TModuleKind, const char*> cases[] = {{TModuleKind::Dictionary, "Dct"},
                                                         {TModuleKind::Commentary, "Cmt"},
                                                         {TModuleKind::GeneralBook, "Book"},
                                                         {TModuleKind::Media, "Media"},
                                                         {TModuleKind::ReadingPlan, "Plan"}};
    int n = 0;
    for (const auto& [kind, word] : cases) {
        const auto m = OpenModule(Make(u"g%1.qvm"_s.arg(n++), kind));
        // The id is made of a word for the module kind, 14 digits and a number of one to seven
        // digits. A prefix given by the caller replaces the word.
        const QRegularExpression re(u"^"_s + QLatin1String(word) + u"-\\d{14}-\\d{1,7}$"_s);
        EXPECT_TRUE(re.match(m->GenerateModID()).hasMatch()) << m->GenerateModID().toStdString();
        EXPECT_TRUE(m->GenerateModID(u"Other"_s).startsWith(u"Other-"_s));
    }
}

TEST_F(ModuleTest, SetModuleIdMovesSettings)
{
    // A published module: the id changes in memory, the file keeps its own.
    const QString path = Make(u"id.dct.qvm"_s, TModuleKind::Dictionary, {{u"user"_s, u"0"_s}, {u"id"_s, u"old_id"_s}});
    const auto m = OpenModule(path);
    // This creates the section "module:old_id", so there is something to move. Empty and "." are
    // refused afterwards, as opening treats both as no id.
    ASSERT_TRUE(m->SetAbbrev(u"OA"_s));
    EXPECT_FALSE(m->SetModuleID(QString()));
    EXPECT_FALSE(m->SetModuleID(u"."_s));
    EXPECT_EQ(m->ModuleID(), u"old_id"_s);

    // Settings are found by id, so the section has to move along or the module would lose its
    // abbreviation. The attribute in memory follows the new id, while the published file keeps
    // "old_id".
    ASSERT_TRUE(m->SetModuleID(u"new_id"_s));
    EXPECT_EQ(m->ModuleID(), u"new_id"_s);
    EXPECT_EQ(m->GetAttribute(u"id"_s), u"new_id"_s);
    EXPECT_EQ(FileValue(path, u"id"_s), u"old_id"_s);
    EXPECT_FALSE(iniFile->SectionExists(u"module:old_id"_s));
    EXPECT_EQ(iniFile->ReadString(u"module:new_id"_s, u"abbrev"_s, {}), u"OA"_s);

    // Without moving, the section stays with the id it is named after.
    ASSERT_TRUE(m->SetModuleID(u"third_id"_s, false));
    EXPECT_EQ(m->ModuleID(), u"third_id"_s);
    EXPECT_EQ(iniFile->ReadString(u"module:new_id"_s, u"abbrev"_s, {}), u"OA"_s);
    EXPECT_FALSE(iniFile->SectionExists(u"module:third_id"_s));
}

TEST_F(ModuleTest, SetModuleIdOfUserModuleWritesTheFile)
{
    const QString path = Make(u"uid.dct.qvm"_s, TModuleKind::Dictionary, {{u"id"_s, u"old_id"_s}});
    // The module itself does not set this key, which shows that the section moves as a whole and
    // not only the settings the module class knows.
    iniFile->WriteString(u"module:old_id"_s, u"view.key"_s, u"7"_s);
    {
        const auto m = OpenModule(path);
        ASSERT_TRUE(m->GetIsUserModule());
        ASSERT_TRUE(m->SetModuleID(u"new_id"_s));
        EXPECT_EQ(FileValue(path, u"id"_s), u"new_id"_s);
        EXPECT_EQ(iniFile->ReadString(u"module:new_id"_s, u"view.key"_s, {}), u"7"_s);
    }
    // The new id is in the file, so it outlives the object; for a published module it would be
    // "old_id" again.
    EXPECT_EQ(OpenModule(path)->ModuleID(), u"new_id"_s);
}

TEST_F(ModuleTest, SetModuleIdFailureKeepsEverything)
{
    const QString path = Make(u"idf.dct.qvm"_s, TModuleKind::Dictionary, {{u"id"_s, u"old_id"_s}});
    iniFile->WriteString(u"module:old_id"_s, u"view.key"_s, u"7"_s);
    const auto m = OpenModule(path);
    ASSERT_TRUE(m->GetIsUserModule());
    // Without the config table the id cannot be written. The settings must then stay under
    // "old_id", since the module goes on answering to that id and would look for them there.
    sql_exec(m->Db(), u"drop table config"_s);
    EXPECT_FALSE(m->SetModuleID(u"new_id"_s));
    EXPECT_EQ(m->ModuleID(), u"old_id"_s);
    EXPECT_EQ(iniFile->ReadString(u"module:old_id"_s, u"view.key"_s, {}), u"7"_s);
    EXPECT_FALSE(iniFile->SectionExists(u"module:new_id"_s));
}

TEST_F(ModuleTest, IdKinds)
{
    // The word study id counts only in its exact letter case, the prefix of memory modules in any
    // case. That prefix has to stand at the start: "x_mem_obj_" is an ordinary id.
    const std::tuple<const char*, bool, bool> cases[] = {{"WordStudy_Quorvel", true, false},
                                                         {"wordstudy_quorvel", false, false},
                                                         {"_mem_obj_123", false, true},
                                                         {"_MEM_OBJ_9", false, true},
                                                         {"x_mem_obj_", false, false}};
    int n = 0;
    for (const auto& [id, wordStudy, memory] : cases) {
        const auto m = OpenModule(Make(u"k%1.dct.qvm"_s.arg(n++), TModuleKind::Dictionary,
                                       {{u"id"_s, QString::fromLatin1(id)}}));
        EXPECT_EQ(m->IsWordStudy(), wordStudy) << id;
        EXPECT_EQ(m->IsMemoryOnly(), memory) << id;
    }
}

TEST_F(ModuleTest, DictionaryKindFlags)
{
    // These flags come from the config rows alone. With strong = "1" IsStrongs is true even
    // without the strong_orig_word column, although such a module does not open as a
    // TStrongDictionary. So IsStrongs gives no right to cast.
    struct Case {
        QList<std::pair<QString, std::optional<QString>>> rows;
        bool morphs, strongs;
    };
    const Case cases[] = {
        {{}, false, false},
        {{{u"morph"_s, u"1"_s}}, true, false},
        {{{u"strong"_s, u"1"_s}}, false, true},
        {{{u"strong"_s, u"yes"_s}, {u"morph"_s, u"0"_s}}, false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const auto m = OpenModule(Make(u"f%1.dct.qvm"_s.arg(n++), TModuleKind::Dictionary, c.rows));
        auto* d = dynamic_cast<TqVDictionary*>(m.get());
        ASSERT_TRUE(d);
        EXPECT_EQ(d->IsMorphs(), c.morphs) << n;
        EXPECT_EQ(d->IsStrongs(), c.strongs) << n;
    }
}

TEST_F(ModuleTest, EmbeddedFontsLiveAsLongAsTheModule)
{
    const QString fixture = u"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"_s;
    // The skip comes before the environment is changed, so there is nothing to put back.
    if (!QFileInfo::exists(fixture))
        GTEST_SKIP() << "no font fixture";
    // The fonts are written into the cache folder: a scratch one.
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", Path(u"data"_s).toUtf8());
    // Folder paths are cached, so the new data folder counts only after a reset, and the folders
    // must be created after it. Up to the reset at the end only EXPECT checks follow; an ASSERT
    // would return early and leave the changed folder to later tests.
    ResetFolderCache();
    CreateKnownFolders(false);
    // The row names the font "../../QvModuleFont.ttf", but the file is expected right in the cache
    // folder: only the last part of the name may be used, or a module could write elsewhere.
    const QString installed = GetAppCacheFolder() + u"QvModuleFont.ttf"_s;

    const QString path = Make(u"fonts.dct.qvm"_s, TModuleKind::Dictionary);
    {
        TDb db(path);
        sql_exec(db, u"create table fonts(filename text, data blob)"_s);
        sql_exec_params(db, u"insert into fonts(filename, data) values(?, ?)"_s,
                        {u"../../QvModuleFont.ttf"_s, qvtest::ReadAll(fixture)});
    }
    {
        const auto m = OpenModule(path);
        EXPECT_EQ(m->GetAttribute(u"_cache.embedded.fonts"_s), u"1"_s);
        EXPECT_TRUE(TFileManager::GetLoadedFonts().contains(installed));
        EXPECT_TRUE(QFileInfo::exists(installed));
    }
    // The block above has closed the module, and its font is no longer among the loaded ones.
    EXPECT_FALSE(TFileManager::GetLoadedFonts().contains(installed));
    // A module without the table says so in its properties.
    EXPECT_EQ(OpenModule(Make(u"nofonts.dct.qvm"_s, TModuleKind::Dictionary))->GetAttribute(u"_cache.embedded.fonts"_s),
              u"0"_s);

    qputenv("XDG_DATA_HOME", oldData);
    ResetFolderCache();
}

// ---- Transactions ----

TEST_F(ModuleTest, NestedTransactions)
{
    enum Step { Begin, Write, Commit, Rollback };
    // Each case is a script of steps run on one module. At most one step may raise, named by its
    // index, and the script goes on after it, so the state left behind by the exception is tested
    // as well.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int rowsAfter;
        int raisingStep;  // index of the step that raises, -1 none
    };
    // Only the outermost commit stores anything, and an inner rollback dooms the whole
    // transaction. In the third case the levels go 1, 2, then 1 after the rollback; the write
    // after it is lost too, and the commit at index 6 raises with 0 rows stored. In the last case
    // the commit at index 3 raises but still ends the transaction, so the next Begin starts afresh
    // and one row is stored.
    const Case cases[] = {
        {"one level", {Begin, Write, Commit}, 1, -1},
        {"two levels", {Begin, Begin, Write, Commit, Write, Commit}, 2, -1},
        {"inner rollback aborts the outer commit", {Begin, Write, Begin, Write, Rollback, Write, Commit}, 0, 6},
        {"outer rollback", {Begin, Write, Rollback}, 0, -1},
        {"inner commit, outer rollback", {Begin, Begin, Write, Commit, Rollback}, 0, -1},
        {"three levels, middle rollback", {Begin, Begin, Begin, Write, Commit, Rollback, Commit}, 0, 6},
        {"rollback without a level does nothing", {Rollback, Write}, 1, -1},
        {"commit without a level raises", {Commit, Write}, 1, 0},
        {"new transaction after an aborted one", {Begin, Begin, Rollback, Commit, Begin, Write, Commit}, 1, 3},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Make(u"t%1.dct.qvm"_s.arg(n++), TModuleKind::Dictionary);
        const auto m = OpenModule(path);
        int topic = 1;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const QString raised = Raised([&] {
                switch (c.steps[i]) {
                case Begin: m->BeginTransaction(); break;
                case Write:
                    SQLExecBound(m->Db(), u"insert into content(topic_id, data) values(?1, ?2)"_s,
                                 {topic++, u"text"_s});
                    break;
                case Commit: m->Commit(); break;
                case Rollback: m->Rollback(); break;
                }
            });
            // Checked at every step, so an exception that comes too early or fails to come is
            // reported at its own index.
            EXPECT_EQ(raised != u"<none>"_s, int(i) == c.raisingStep) << "step " << i << " " << raised.toStdString();
        }
        // However a script ends, the module's count and SQLite have to agree that nothing is open.
        // The rows are then counted through another connection, which sees only committed ones.
        EXPECT_EQ(m->TransactionLevel(), 0);
        EXPECT_EQ(sqlite3_get_autocommit(m->Db()), 1);
        TDb other(path);
        EXPECT_EQ(Count(other, u"select count(*) from content"_s), c.rowsAfter);
    }
}

TEST_F(ModuleTest, NestedHelpersJoinTheModuleTransaction)
{
    const QString path = Make(u"nh.dct.qvm"_s, TModuleKind::Dictionary);
    const auto m = OpenModule(path);
    SQLExecBound(m->Db(), u"insert into content(topic_id, data) values(5, 'x')"_s);
    m->BeginTransaction();
    // DeleteEntry must join the open transaction and not commit by itself. If it did, the rollback
    // could not bring topic 5 back and the count would be 0.
    EXPECT_TRUE(m->DeleteEntry(5));
    m->Rollback();
    EXPECT_EQ(Count(m->Db(), u"select count(*) from content"_s), 1);
}

TEST_F(ModuleTest, ClosingRollsBackUnfinishedWork)
{
    const QString path = Make(u"close.dct.qvm"_s, TModuleKind::Dictionary);
    {
        const auto m = OpenModule(path);
        // This level is left open on purpose: closing the module must roll it back, so topic 1
        // does not reach the file.
        m->BeginTransaction();
        SQLExecBound(m->Db(), u"insert into content(topic_id, data) values(1, 'x')"_s);
    }
    {
        const auto m = OpenModule(path);
        // A plain transaction outside the module's levels is committed at close.
        sql_exec(m->Db(), u"begin; insert into content(topic_id, data) values(2, 'y');"_s);
    }
    TDb db(path);
    // The list of topic ids is read as a number: with only topic 2 stored the text "2" gives 2. If
    // topic 1 were there as well, a text such as "1,2" would read as 1, and an empty table would
    // give 0. So one check covers both halves of the test.
    EXPECT_EQ(Count(db, u"select group_concat(topic_id) from content"_s), 2);
}

TEST_F(ModuleTest, NoErrorVariantsIgnoreLevels)
{
    const auto m = OpenModule(Make(u"ne.dct.qvm"_s, TModuleKind::Dictionary));
    m->CommitNoError();    // nothing open: no error
    m->RollbackNoError();
    EXPECT_EQ(m->TransactionLevel(), 0);
}

TEST_F(ModuleTest, FlushReopens)
{
    const QString path = Make(u"fl.dct.qvm"_s, TModuleKind::Dictionary);
    const auto m = OpenModule(path);
    // Flush replaces the connection, which would end an open transaction, so it refuses inside
    // one. Afterwards Db() may be a different handle; callers should fetch it again and not keep
    // an old one.
    m->BeginTransaction();
    EXPECT_EQ(Raised([&] { m->Flush(); }), u"EModuleError"_s);
    m->Commit();
    m->Flush();
    ASSERT_NE(m->Db(), nullptr);
    EXPECT_TRUE(m->SetR2L(true));
    EXPECT_EQ(FileValue(path, u"r2l"_s), u"1"_s);
    // With its file gone the module cannot be reopened. Flush has to raise and not let SQLite
    // create a new empty database under the old name.
    QFile::remove(path);
    EXPECT_EQ(Raised([&] { m->Flush(); }), u"EModuleError"_s);
    EXPECT_FALSE(QFile::exists(path));
}

// Whether the module's file takes changes: a file or folder marked
// read-only is read-only also for a process that could write it anyway (the
// tests may run as root), so the views never offer to change it.
TEST_F(ModuleTest, WritableFileFollowsTheFileAndItsFolder)
{
    // The folder counts as well as the file, since SQLite writes its journal beside the database.
    // The folders keep the execute right in all cases, because without it the file inside could
    // not be reached.
    const struct {
        const char* name;
        QFile::Permissions file, folder;
        bool writable;
    } cases[] = {
        {"file and folder writable", QFile::ReadOwner | QFile::WriteOwner,
         QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner, true},
        {"the file read-only", QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther,
         QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner, false},
        {"the folder read-only", QFile::ReadOwner | QFile::WriteOwner, QFile::ReadOwner | QFile::ExeOwner, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = Path(u"w%1"_s.arg(++n));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = folder + u"/m.dct.qvm"_s;
        CreateModuleFile(path, TModuleKind::Dictionary, {u"W"_s, {}, {}, {}, u"rtf"_s});
        ASSERT_TRUE(QFile::setPermissions(path, c.file));
        ASSERT_TRUE(QFile::setPermissions(folder, c.folder));
        {
            const auto m = OpenModule(path);
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->IsWritableFile(), c.writable);
        }
        // The folder gets its rights back before the file, and both before the fixture ends,
        // because files in a read-only folder cannot be deleted with the temporary directory.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }
}

// ---- Busy flag and arrays ----

TEST_F(ModuleTest, BusyFlag)
{
    // TryStartBusy tests and sets in one call. A second try fails until ResetBusy, and attempts
    // are not counted: one reset frees the module however many tries were refused.
    const auto m = OpenModule(Make(u"busy.dct.qvm"_s, TModuleKind::Dictionary));
    EXPECT_FALSE(m->IsBusy());
    EXPECT_TRUE(m->TryStartBusy());
    EXPECT_TRUE(m->IsBusy());
    EXPECT_FALSE(m->TryStartBusy());
    m->ResetBusy();
    EXPECT_FALSE(m->IsBusy());
    EXPECT_TRUE(m->TryStartBusy());
}

TEST_F(ModuleTest, ModuleArrays)
{
    const auto a = OpenModule(Make(u"a.dct.qvm"_s, TModuleKind::Dictionary));
    const auto b = OpenModule(Make(u"b.dct.qvm"_s, TModuleKind::Dictionary));
    const auto c = OpenModule(Make(u"c.dct.qvm"_s, TModuleKind::Dictionary));
    // The array holds plain pointers, so the three owners above have to outlive it. With a in it
    // twice, deleting a removes both entries and leaves b and c in order. The result is a new
    // list; arr itself still has four entries.
    const TModules arr{a.get(), b.get(), a.get(), c.get()};
    EXPECT_TRUE(ModInArray(b.get(), arr));
    EXPECT_FALSE(ModInArray(c.get(), TModules{a.get()}));
    EXPECT_EQ(DeleteModFromArray(a.get(), arr), (TModules{b.get(), c.get()}));
    EXPECT_EQ(DeleteModFromArray(c.get(), TModules{}), TModules{});
    EXPECT_EQ(arr.size(), 4);
}

}  // namespace
