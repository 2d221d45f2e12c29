/*
 * Checks how a module's topics are drawn into a rich text document: reading the stored content,
 * adding title lines, turning references into links, and setting fonts, colours, text direction
 * and protection. Most tests write a small SQLite module into a temporary folder, open it, draw a
 * topic into a new document and then inspect the items together with the styles they point to. The
 * configuration store and the title link counter are shared global state, so the fixture sets them
 * again before each test. Stepping through pictures, drawing several topics in a row and handing
 * reading plans to bound renderers are covered at the end.
 */
#include "qvRvBookUtil.h"

#include "qvBookNames.h"
#include "qvBookServices.h"
#include "qvConst.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvGlobalsSkin.h"
#include "qvLang.h"
#include "qvModule.h"
#include "qvModuleFormat.h"
#include "qvRtfWriter.h"
#include "qvSQLite3.h"
#include "qvTestUtil.h"
#include "qvTopicContent.h"
#include "qvVerseKeys.h"
#include "qvVersification.h"

#include <QRandomGenerator>
#include <QBuffer>
#include <QFontDatabase>
#include <QTemporaryDir>
#include <QTextTable>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <climits>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The data goes into the module byte for byte, so a test can store RTF, picture files or damaged
// content alike.
struct Topic {
    int id;
    const char* subject;
    QByteArray data;
    const char* type = nullptr;  // nullptr: the module's ("rtf")
};

// A commentary entry: its id, range and content.
struct Entry {
    int id, bi, ci, fvi, tvi;
    QByteArray data;
    // With nullptr the entry is stored as "rtf" outright, whereas a Topic without a type leaves
    // its column without a value and falls back on the module.
    const char* type = nullptr;
};

using Config = QList<std::pair<QString, QString>>;

// Encodes a picture of one colour in memory, so that a test can recognise it later by a single
// pixel. That comparison needs a lossless format such as PNG.
QByteArray ImageBytes(const QColor& color, const char* format, QSize size = {6, 4})
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(color);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return bytes;
}

// Items that are not text appear as their kind number in angle brackets, so a list of strings can
// also show where a table or picture stands. Only the part's own items are listed; a table counts
// as one item and its cells are not entered.
QStringList Texts(const TRichPart& part)
{
    QStringList out;
    for (const TRichItem& item : part.items())
        out << (item.isText() ? item.text() : u"<%1>"_s.arg(int(item.kind())));
    return out;
}

// The first text item with this text, in document order (cells included).
std::optional<TRichItem> FindText(const TRichDoc& doc, const QString& text)
{
    std::optional<TRichItem> found;
    doc.root().walk([&](const TRichItem& item) {
        if (item.isText() && item.text() == text) {
            // Returning false ends the walk, which keeps the first match from being replaced by a
            // later one.
            found = item;
            return false;
        }
        return true;
    });
    return found;
}

// Reads the colour through the style sheet and not from the text itself, so it shows whether the
// item was given the right style number.
QColor ColorOf(const TRichDoc& doc, const TRichItem& item)
{
    return doc.styles().textStyle(item.styleNo()).look.foreground().color();
}

QString FamilyOf(const TRichDoc& doc, const TRichItem& item)
{
    // Gives an empty string when the style names no family, because value(0) does not fail on an
    // empty list.
    return doc.styles().textStyle(item.styleNo()).look.fontFamilies().toStringList().value(0);
}

// The localization as the program sets it up (book names for reference
// texts and parsing), once for all tests; each test gets a fresh
// configuration store and module folder.
class RvBookUtilTest : public ::testing::Test {
protected:
    // The folder has to exist first, since the scratch program, the configuration store and the
    // language files are all placed inside it.
    static void SetUpTestSuite()
    {
        home = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(home->isValid());
        qvtest::UseScratchProgram(home->path());
        iniFile = std::make_unique<TqVMemIniFileEx>(home->filePath(u"suite.ini"_s));
        qvtest::UseEnglishLocalization(home->filePath(u"langs"_s));
    }
    static void TearDownTestSuite()
    {
        // Taken down against the order of the setup: the localization and the store end first, and
        // the folder that held their files is removed last.
        qvLocalizationFinalize();
        iniFile.reset();
        ResetFolderCache();
        home.reset();
    }

    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        iniFile = std::make_unique<TqVMemIniFileEx>(FDir.filePath(u"config.ini"_s));
        iniFile->WriteString(u"general"_s, u"font.study.name"_s, u"Study Serif"_s);
        // A value drawing never leaves behind: the tests expect 0 or 1 afterwards, so a drawing
        // that forgets to set the counter is noticed.
        TitleLinkCnt = -1;
    }
    void TearDown() override
    {
        // The modules are closed while the test's configuration store and folder still exist. The
        // folder is a member and goes only when the fixture object itself is destroyed.
        FModules.clear();
        iniFile.reset();
    }

    // May be called between two drawings of one test; the value then holds for the drawings after
    // it, until it is set again or the test ends.
    void Conf(const QString& key, const QString& value) { iniFile->WriteString(u"general"_s, key, value); }

    // The fixture owns the module and the caller gets a plain pointer that stays valid until
    // TearDown. Opening further modules may move the owners inside the vector, but not the modules
    // they own.
    TModule* Open(const QString& path)
    {
        FModules.push_back(OpenModule(path));
        return FModules.back().get();
    }

    QString NewFile(TModuleKind kind, const QString& ending, const Config& config)
    {
        // The counter gives each file of a test its own name and its own module id (m1 with mod1,
        // m2 with mod2), so modules opened side by side do not clash.
        const QString path = FDir.filePath(u"m%1%2"_s.arg(++FCount).arg(ending));
        CreateModuleFile(path, kind, {u"Test Module"_s, {}, {}, u"TM"_s, u"rtf"_s});
        sqlite3* db = sql_open(path);
        WriteConfigValue(db, u"id"_s, u"mod%1"_s.arg(FCount));
        // Written in the order of the list, which lets a later entry replace an earlier one with
        // the same key. Book and Commentary build on this for their "user" default.
        for (const auto& [k, v] : config)
            WriteConfigValue(db, k, v);
        sqlite3_close(db);
        return path;
    }

    // A dictionary (or general book) with the topics; published unless the
    // config says otherwise.
    TModule* Book(const QList<Topic>& topics, Config config = {}, TModuleKind kind = TModuleKind::Dictionary)
    {
        // Put in front so that a "user" entry from the caller is written after it and wins: a
        // config with user = 1 gives the reader's own module, any other a published one.
        config.prepend({u"user"_s, u"0"_s});
        const QString path = NewFile(kind, kind == TModuleKind::Dictionary ? u".dct.qvm"_s : u".gbk.qvm"_s, config);
        sqlite3* db = sql_open(path);
        int order = 0;
        for (const Topic& t : topics) {
            // All topics get parent 0 and are numbered from 1 in the order listed. That order
            // matters to the tests that step from topic to topic.
            sql_exec_params(db, u"insert into topics(id, pid, subject, rel_order, content_type) values(?,?,?,?,?)"_s,
                            {t.id, 0, QString::fromUtf8(t.subject), ++order,
                             t.type ? QString::fromLatin1(t.type) : QString()});
            sql_exec_params(db, u"insert into content(topic_id, data) values(?,?)"_s, {t.id, t.data});
        }
        // The connection is closed before the module is opened, so the module starts from a
        // finished file with all its topics in it.
        sqlite3_close(db);
        return Open(path);
    }

    // Works like Book, but a topic is found by its verse range in bible_refs and has no subject.
    // The title drawn for it is therefore the verse reference.
    TModule* Commentary(const QList<Entry>& entries, Config config = {})
    {
        config.prepend({u"user"_s, u"0"_s});
        const QString path = NewFile(TModuleKind::Commentary, u".cmt.qvm"_s, config);
        sqlite3* db = sql_open(path);
        for (const Entry& e : entries) {
            sql_exec_params(db, u"insert into bible_refs(topic_id, bi, ci, fvi, tvi, content_type) values(?,?,?,?,?,?)"_s,
                            {e.id, e.bi, e.ci, e.fvi, e.tvi, e.type ? QString::fromLatin1(e.type) : u"rtf"_s});
            sql_exec_params(db, u"insert into content(topic_id, data) values(?,?)"_s, {e.id, e.data});
        }
        sqlite3_close(db);
        return Open(path);
    }

    // Draws one topic into a new document with the book style sheet.
    bool Render(TRichDoc& doc, TModule* md, int id, TRenderTopicOptions o = {})
    {
        return RvBookUtil::RenderTopic(doc, doc.root(), id, md, o);
    }

    // Shared by all tests of the suite and removed in TearDownTestSuite, unlike FDir, which is new
    // for each test because each test has its own fixture object.
    static inline std::unique_ptr<QTemporaryDir> home;
    QTemporaryDir FDir;
    int FCount = 0;
    std::vector<std::unique_ptr<TModule>> FModules;
};

// Each document gets a style sheet of its own. Drawing adds styles to the sheet and changes the
// protection of those in it, so a shared sheet would carry the effects of one case into the next.
std::unique_ptr<TRichDoc> NewDoc() { return std::make_unique<TRichDoc>(RvBookUtil::NewBookStyleSheet()); }

// ---- The style sheet and the colour rules ----

TEST(RvBookUtilSheet, HasTheTitleStyles)
{
    const auto sheet = RvBookUtil::NewBookStyleSheet();
    // The title lines use text styles up to number 9 and paragraph styles 1 and 2, so the sheet
    // needs at least ten and three of them.
    ASSERT_GE(sheet->textStyleCount(), 10);
    ASSERT_GE(sheet->paraStyleCount(), 3);
    EXPECT_TRUE(sheet->textStyle(8).look.isAnchor()) << "the verse title is a link";
    for (int i : {0, 1, 5, 6, 7, 9})
        EXPECT_FALSE(sheet->textStyle(i).look.isAnchor()) << i;
}

TEST(GlobalSkinsAdjustBrightness, MovesAwayFromTheColoursLightness)
{
    struct Case {
        TColor color;
        int amount;
        TColor want;
    };
    // The amount is added to or taken from each channel: 255 - 30 = 225 (E1), 128 - 20 = 108 (6C),
    // 127 + 20 = 147 (93), 255 - 50 = 205 (CD). INT_MIN has no positive counterpart in an int, so
    // its row checks that the sum is formed without overflow before it is limited to 0..255.
    const Case cases[] = {
        {0xFFFFFF, 30, 0xE1E1E1},  // light: darker
        {0x000000, 30, 0x1E1E1E},  // dark: lighter
        {0x808080, 20, 0x6C6C6C},  // luminance exactly 128 counts as light
        {0x7F7F7F, 20, 0x939393},
        {0xFF0000, 50, 0xFF3232},  // pure blue (TColor) is dark; the blue channel clamps
        {0x00FF00, 50, 0x00CD00},  // pure green is light; red and blue clamp at 0
        {0xFFFFFF, -30, 0xFFFFFF}, // a negative amount moves the other way, clamped
        {0xFFFFFF, INT_MIN, 0xFFFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GlobalSkins::AdjustBrightness(c.color, c.amount), c.want) << std::hex << c.color << " " << c.amount;
    // System colours are resolved first.
    EXPECT_EQ(GlobalSkins::AdjustBrightness(clWindow, 20), GlobalSkins::AdjustBrightness(ColorToRGB(clWindow), 20));
}

// ---- RTF content ----

TEST_F(RvBookUtilTest, RtfContentWrappedOrTakenAsItIs)
{
    struct Case {
        const char* name;
        QByteArray data;
        QStringList want;
        QString family;  // of the first item; empty: not checked
    };
    // Content that does not begin as an RTF document is a fragment and gets the study font that
    // SetUp configures; a complete document brings its own font table. The expected 8-bit text is
    // computed with code page 0, the system's, so the row holds on machines with different
    // settings.
    const Case cases[] = {
        {"bare fragment in the study font", "Hello {\\b bold} world", {"Hello ", "bold", " world"}, u"Study Serif"_s},
        {"bare fragment with 8-bit text in the system code page", "caf\xe9",
         {GlobalUtils::StringToWideStringEx("caf\xe9", 0)}, {}},
        {"complete RTF", "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 Whole\\par}", {"Whole"}, u"Arial"_s},
        {"RTF without its last brace", "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 Open {\\i end}", {"Open ", "end"}, {}},
        {"fragment with an unclosed group", "{\\i open", {"open"}, {}},
    };
    for (const Case& c : cases) {
        TModule* md = Book({{1, "T", c.data}});
        auto doc = NewDoc();
        ASSERT_TRUE(Render(*doc, md, 1)) << c.name;
        EXPECT_EQ(Texts(doc->root()), c.want) << c.name;
        // Only the first item is looked at, since the font in question is the one the text starts
        // with.
        if (!c.family.isEmpty()) {
            EXPECT_EQ(FamilyOf(*doc, doc->root().items().first()), c.family) << c.name;
        }
    }
}

// Regression: content the RTF reader could not read whole was drawn as the
// part it read, with nothing to tell it from a whole topic; a view then
// stored that part over the topic. The drawing reports it. A fragment with
// braces left open is read as modules of other origins have always stored
// it, closed: it counts as whole. So does a document that lacks only its
// final brace, as older writers leave it (regression: such a published
// topic opened read-only, called damaged); one cut inside a group does not.
TEST_F(RvBookUtilTest, ContentNotReadWholeIsReported)
{
    QByteArray junk(4096, 0);  // random bytes, the same in every run
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(junk.data()), junk.size() / 4);
    // The number of open groups decides. "{\rtf1 Open {\i end}" lacks one brace, the document's
    // own, and counts as whole; the same text without its last "}" has two groups open and does
    // not. The row with 100000 nested braces makes sure that depth is bounded and reported instead
    // of exhausting the stack.
    const struct {
        const char* name;
        QByteArray data;
        const char* type;
        bool notWhole;
    } cases[] = {
        {"complete RTF", "{\\rtf1 Whole\\par}", nullptr, false},
        {"fragment with an unclosed group", "{\\i open", nullptr, false},
        {"RTF without its last brace", "{\\rtf1 Open {\\i end}", nullptr, false},
        {"RTF cut inside a group", "{\\rtf1 Open {\\i end", nullptr, true},
        {"RTF with a destination left open", "{\\rtf1 Open {\\*\\unknown end", nullptr, true},
        {"RTF nested past the depth bound", "{\\rtf1 a" + QByteArray(100000, '{') + "b" + QByteArray(100000, '}') + "}",
         nullptr, true},
        {"random bytes", junk, nullptr, true},
        {"another editor's format", "-1 1 0\r\nbinary", "rvf", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TModule* md = Book({{1, "T", c.data, c.type}});
        auto doc = NewDoc();
        RvBookUtil::TDrawReport drawn;
        // The return value only says that the topic was found, so it is true even for random
        // bytes. Whether the content was read completely has to be taken from the report.
        ASSERT_TRUE(RvBookUtil::RenderTopic(*doc, doc->root(), 1, md, {}, &drawn));
        EXPECT_EQ(drawn.notWhole, c.notWhole);
        // Being cut is reported separately from not being read whole, and none of these contents
        // may set it.
        EXPECT_FALSE(drawn.cut);
    }
}

TEST_F(RvBookUtilTest, WithoutModuleTheMessageIsTheContent)
{
    auto doc = NewDoc();
    TRenderTopicOptions o;
    // Braces and the backslash are RTF syntax, and the Greek letters do not fit a Western 8-bit
    // code page. The message therefore comes out unchanged only if it is protected from being read
    // as RTF.
    o.ExtraTopMsg = u"Note {with} braces \\ and \u03bb\u00f3\u03b3\u03bf\u03c2"_s;
    EXPECT_TRUE(Render(*doc, nullptr, 0, o));
    EXPECT_EQ(Texts(doc->root()), QStringList{o.ExtraTopMsg});
    // SetUp left -1 here, so 0 proves that the counter is set even when there is no module and no
    // title.
    EXPECT_EQ(TitleLinkCnt, 0);
    EXPECT_FALSE(doc->styles().textStyle(0).look.boolProperty(RichProp::Protected)) << "no module: not protected";

    // Without a module and without a message there is nothing to draw, and that still counts as
    // success.
    auto empty = NewDoc();
    EXPECT_TRUE(Render(*empty, nullptr, 0));
    EXPECT_TRUE(empty->root().items().isEmpty());
}

// ---- Title block ----

TEST_F(RvBookUtilTest, CommentaryTitleIsAVerseLink)
{
    // Entry 7 belongs to book 43, chapter 3, verse 16. These numbers return in the target of the
    // title link.
    TModule* md = Commentary({{7, 43, 3, 16, 16, "{\\rtf1 For God so loved}"}});
    auto doc = NewDoc();
    TRenderTopicOptions o;
    o.title = true;
    ASSERT_TRUE(Render(*doc, md, 7, o));
    EXPECT_EQ(TitleLinkCnt, 1);
    const QList<TRichItem> items = doc->root().items();
    // Two title lines, an empty item that ends the title block, and the content. The indexes used
    // below rely on exactly this layout.
    ASSERT_EQ(items.size(), 4) << Texts(doc->root()).join(u'|').toStdString();
    const TBCVR range = TVerseKeys(*md).GetBCV(7);
    // The expected text is produced by the same formatting function, so the check does not depend
    // on how the book names are written.
    EXPECT_EQ(items[0].text(), GlobalUtils::VerseTextRefFromBCV(range, 3));
    EXPECT_FALSE(items[0].text().isEmpty());
    EXPECT_TRUE(items[0].isLink());
    EXPECT_EQ(items[0].tag(), u"qv://bible.*?id=43.3.16"_s);
    EXPECT_EQ(items[0].styleNo(), 8);
    EXPECT_EQ(items[0].paraNo(), 1);
    EXPECT_EQ(items[1].text(), u"Test Module"_s);
    EXPECT_EQ(items[1].styleNo(), 9);
    EXPECT_EQ(items[1].paraNo(), 2);
    // The empty item is back in paragraph style 0, which keeps the background and layout of the
    // title lines from running on into the content.
    EXPECT_EQ(items[2].text(), QString());
    EXPECT_EQ(items[2].paraNo(), 0);
    EXPECT_EQ(items[3].text(), u"For God so loved"_s);

    // The title lines get the background moved by 20.
    const QColor bk = doc->styles().paraStyle(1).look.background().color();
    // White is light, so it gets darker: 255 - 20 = 235, or EB in each channel.
    EXPECT_EQ(bk, QColor(0xEB, 0xEB, 0xEB)) << "white moved by 20";
}

TEST_F(RvBookUtilTest, DictionarySubjectStyleBySript)
{
    struct Case {
        const char* subject;
        int style;
    };
    // The letters of the subject choose its style: Greek takes 5, Hebrew 6 and other text 7. Each
    // of them is a plain style, so no title link is counted, unlike the verse title of a
    // commentary.
    const Case cases[] = {
        {"\u03bb\u03cc\u03b3\u03bf\u03c2", 5},
        {"\u05e9\u05dc\u05d5\u05dd", 6},
        {"Grace", 7},
    };
    for (const Case& c : cases) {
        TModule* md = Book({{1, c.subject, "{\\rtf1 body}"}});
        auto doc = NewDoc();
        TRenderTopicOptions o;
        o.title = true;
        ASSERT_TRUE(Render(*doc, md, 1, o)) << c.subject;
        const QList<TRichItem> items = doc->root().items();
        ASSERT_GE(items.size(), 4);
        EXPECT_EQ(items[0].text(), QString::fromUtf8(c.subject));
        EXPECT_EQ(items[0].styleNo(), c.style) << c.subject;
        EXPECT_FALSE(items[0].isLink());
        EXPECT_EQ(TitleLinkCnt, 0);
    }
}

TEST_F(RvBookUtilTest, ExtraMessageComesBeforeTheTitle)
{
    TModule* md = Book({{1, "Grace", "{\\rtf1 body}"}});
    auto doc = NewDoc();
    TRenderTopicOptions o;
    o.title = true;
    o.ExtraTopMsg = u"From the reading"_s;
    ASSERT_TRUE(Render(*doc, md, 1, o));
    // The full order of a drawing: the message, the subject, the module's name, the empty item
    // that closes the title, then the content.
    EXPECT_EQ(Texts(doc->root()), (QStringList{"From the reading", "Grace", "Test Module", "", "body"}));
    EXPECT_EQ(doc->root().items().first().styleNo(), 1);
    EXPECT_EQ(doc->root().items().first().paraNo(), 1);
}

TEST_F(RvBookUtilTest, TopicDrawnIntoATableCell)
{
    // The text before the link, "see Jn_3:16 ", has 12 characters and is thus short enough for its
    // reference to be recognised, while the [self] link next to it tests the replacement in the
    // same cell.
    TModule* md = Book({{1, "Grace", "{\\rtf1 see Jn_3:16 {\\field{\\*\\fldinst HYPERLINK \"qv://[self]?x\"}{\\fldrslt here}}}"}});
    auto doc = NewDoc();
    doc->appendText(doc->root(), u"outside"_s, 0);
    QTextTable* t = doc->appendTable(doc->root(), 1, 2, QTextTableFormat());
    // Row 0, column 1: the second cell is used so that text landing in the first cell or after the
    // table would be noticed.
    const TRichPart cell(t, 0, 1);
    TRenderTopicOptions o;
    o.title = true;
    o.ReplaceSELFlinks = true;
    ASSERT_TRUE(RvBookUtil::RenderTopic(*doc, cell, 1, md, o));
    EXPECT_EQ(Texts(cell), (QStringList{"Grace", "Test Module", "", "see Jn 3:16 ", "here"})) << "a short item with a reference";
    // At the top level only the earlier text and the table itself may stand; title or content
    // outside the cell would appear here as further strings.
    EXPECT_EQ(Texts(doc->root()), (QStringList{"outside", "<2>"}));
    EXPECT_EQ(Texts(TRichPart(t, 0, 0)), QStringList{""}) << "the other cell stays empty";
    const auto here = FindText(*doc, u"here"_s);
    ASSERT_TRUE(here);
    EXPECT_EQ(here->tag(), u"qv://"_s + md->ModuleID() + u"?x"_s);
}

TEST_F(RvBookUtilTest, TitleMovedBeforeAnItem)
{
    TModule* md = Book({{1, "Grace", "{\\rtf1 body}"}});
    auto doc = NewDoc();
    doc->appendText(doc->root(), u"first"_s, 0);
    doc->appendText(doc->root(), u"second"_s, 0);
    // The last two arguments are the topic and the item the title is to stand before. Index 1 puts
    // it between the two texts, which keep their order and, as the check on the last item shows,
    // their paragraph style.
    RvBookUtil::AppendTopicTitle(*doc, doc->root(), md, 1, 1);
    EXPECT_EQ(Texts(doc->root()), (QStringList{"first", "Grace", "Test Module", "", "second"}));
    const QList<TRichItem> items = doc->root().items();
    EXPECT_EQ(items[1].styleNo(), 7);
    EXPECT_EQ(items[1].paraNo(), 1);
    EXPECT_EQ(items[2].paraNo(), 2);
    EXPECT_EQ(items[4].paraNo(), 0);

    // Moving inside a table cell keeps the cell.
    auto cellDoc = NewDoc();
    QTextTable* t = cellDoc->appendTable(cellDoc->root(), 1, 1, QTextTableFormat());
    const TRichPart cell(t, 0, 0);
    cellDoc->appendText(cell, u"in cell"_s, 0);
    RvBookUtil::AppendTopicTitle(*cellDoc, cell, md, 1, 0);
    EXPECT_EQ(Texts(cell), (QStringList{"Grace", "Test Module", "", "in cell"}));
    // A title that left the cell while being moved would add items beside the table.
    EXPECT_EQ(Texts(cellDoc->root()).size(), 1) << "only the table at the top level";
}

// ---- Item preparation ----

TEST_F(RvBookUtilTest, SelfLinksNameTheModule)
{
    // The first link has a query after the [self] prefix and the second has nothing after it. Only
    // the first kind is rewritten, so both are needed to show the limit.
    const QByteArray rtf = "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"qv://[self]?id=5\"}{\\fldrslt see}} and "
                           "{\\field{\\*\\fldinst HYPERLINK \"qv://[self]\"}{\\fldrslt bare}}}";
    for (const bool replace : {true, false}) {
        TModule* md = Book({{1, "T", rtf}});
        auto doc = NewDoc();
        TRenderTopicOptions o;
        o.ReplaceSELFlinks = replace;
        ASSERT_TRUE(Render(*doc, md, 1, o));
        const auto see = FindText(*doc, u"see"_s);
        const auto bare = FindText(*doc, u"bare"_s);
        ASSERT_TRUE(see && bare);
        EXPECT_TRUE(see->isLink());
        EXPECT_EQ(see->tag(), replace ? u"qv://"_s + md->ModuleID() + u"?id=5"_s : u"qv://[self]?id=5"_s);
        // The target is kept in the item's tag and in its character format. Both have to change
        // together, or a click and a lookup would lead to different places.
        EXPECT_EQ(see->charFormat().anchorHref(), see->tag());
        EXPECT_EQ(bare->tag(), u"qv://[self]"_s) << "nothing after the prefix: left alone";
    }
}

TEST_F(RvBookUtilTest, ShortAndMarkedReferencesBecomeLinks)
{
    struct Case {
        const char* name;
        QByteArray rtf;
        QString text;  // the item afterwards
        bool link;
    };
    // The limit counts the characters of the whole item: "a long text with Jn_3:16" has 24 and
    // stays as it is, underscore included. A reference marked with # and | loses both marks when
    // it is recognised and keeps them otherwise.
    const Case cases[] = {
        {"short reference", "{\\rtf1 {\\ul Jn_3:16}}", u"Jn 3:16"_s, true},
        {"short range", "{\\rtf1 1Jn_2:1-3}", u"1Jn 2:1-3"_s, true},
        {"twenty characters or more: plain", "{\\rtf1 a long text with Jn_3:16}", u"a long text with Jn_3:16"_s, false},
        {"marked reference", "{\\rtf1 {\\b #John 3:16|}}", u"John 3:16"_s, true},
        {"marked reference with diacritics", "{\\rtf1 #J\\u243?hn 3:16|}", u"J\u00f3hn 3:16"_s, true},
        {"marked text that is no reference", "{\\rtf1 #nothing here|}", u"#nothing here|"_s, false},
        {"too short to be marked", "{\\rtf1 #Jn|}", u"#Jn|"_s, false},
    };
    for (const Case& c : cases) {
        TModule* md = Book({{1, "T", c.rtf}});
        auto doc = NewDoc();
        ASSERT_TRUE(Render(*doc, md, 1)) << c.name;
        // Searches for the text as it should be afterwards, so an item whose underscore or marks
        // were not handled as expected is not found and the test stops here.
        const auto item = FindText(*doc, c.text);
        ASSERT_TRUE(item) << c.name << ": " << Texts(doc->root()).join(u'|').toStdString();
        EXPECT_EQ(item->isLink(), c.link) << c.name;
        if (c.link) {
            const QTextCharFormat look = doc->styles().textStyle(item->styleNo()).look;
            // The underline of the first row and the bold of the marked one come from the stored
            // RTF. A recognised reference gives them up and takes the plain blue look of a link.
            EXPECT_EQ(look.foreground().color(), QColor(Qt::blue)) << c.name;
            EXPECT_FALSE(look.fontUnderline()) << c.name;
            EXPECT_NE(look.fontWeight(), QFont::Bold) << c.name;
        }
    }
}

TEST_F(RvBookUtilTest, LinkColoursAndVerseReferenceTexts)
{
    TBookServices services;
    services.BibleLinkRange = [](const QString& link) -> std::optional<TBCVR> {
        if (!link.startsWith(u"qv://bible"_s))
            return std::nullopt;
        const TBCVR r = _BCVRFromStr(link);
        return r.fBCV.isZero() ? std::nullopt : std::optional<TBCVR>(r);
    };
    // The services are bound only for this scope, so the tests that follow run without a resolver
    // again.
    const TScopedBookServices bound(services);
    // One link a paragraph, each with its own rule. The last two differ in their bytes: CE BB is
    // valid UTF-8 for the Greek lambda, while E9 alone is not valid UTF-8 and is therefore read
    // with code page 1252 as an accented e.
    const QByteArray rtf =
        "{\\rtf1\\ansi\\ansicpg1252{\\colortbl;\\red0\\green0\\blue0;\\red0\\green128\\blue0;}"
        "{\\field{\\*\\fldinst HYPERLINK \"qv://bible.*?id=43.3.16\"}{\\fldrslt \\cf1 [vref]}}\\par "
        "{\\field{\\*\\fldinst HYPERLINK \"qv://dct.x?w=a\"}{\\fldrslt  [vref] }}\\par "
        "{\\field{\\*\\fldinst HYPERLINK \"qv://bible.*?id=1.1.1_AUTODETECT_\"}{\\fldrslt {\\ul auto}}}\\par "
        "{\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt \\cf2 green_link}}\\par "
        "{\\field{\\*\\fldinst HYPERLINK \"qv://dct.x?w=\\'ce\\'bb\"}{\\fldrslt utf8}}\\par "
        "{\\field{\\*\\fldinst HYPERLINK \"qv://dct.x?w=caf\\'e9\"}{\\fldrslt ansi}}}";
    TModule* md = Book({{1, "T", rtf}});
    auto doc = NewDoc();
    ASSERT_TRUE(Render(*doc, md, 1));
    // Built with the same function and the same format number as a verse title, because [vref] is
    // replaced by the reference text of the link's own target.
    const QString ref = GlobalUtils::VerseTextRefFromBCV(_BCVRFromStr(u"43.3.16"_s), 3);
    const auto vref = FindText(*doc, ref);
    ASSERT_TRUE(vref) << Texts(doc->root()).join(u'|').toStdString();
    EXPECT_EQ(ColorOf(*doc, *vref), QColor(Qt::blue)) << "a black link turns blue";
    EXPECT_TRUE(FindText(*doc, u" [vref] "_s)) << "a link into a book keeps its text";
    const auto autoLink = FindText(*doc, u"auto"_s);
    ASSERT_TRUE(autoLink);
    EXPECT_FALSE(doc->styles().textStyle(autoLink->styleNo()).look.fontUnderline());
    const auto green = FindText(*doc, u"green link"_s);
    ASSERT_TRUE(green) << "blanks for underscores in links";
    EXPECT_EQ(ColorOf(*doc, *green), QColor(0, 128, 0)) << "a coloured link keeps its colour";
    const auto utf8 = FindText(*doc, u"utf8"_s);
    const auto ansi = FindText(*doc, u"ansi"_s);
    ASSERT_TRUE(utf8 && ansi);
    EXPECT_EQ(utf8->tag(), u"qv://dct.x?w=\u03bb"_s) << "a target stored as UTF-8 bytes reads as UTF-8";
    EXPECT_EQ(ansi->tag(), u"qv://dct.x?w=caf\u00e9"_s) << "other 8-bit targets keep the code page's text";
}

TEST_F(RvBookUtilTest, DirectionAndGreekHebrewColours)
{
    // Font charset 177 is Hebrew and 161 Greek. The word "logos" is written in Latin letters, so
    // only its font marks it as Greek. The second paragraph mixes Latin and Hebrew letters, the
    // case in which neither direction may be forced on the text as a whole.
    const QByteArray rtf = "{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset177 HebFont;}{\\f2\\fcharset161 GrFont;}}"
                           "\\f1 \\u1513?\\u1500?\\u1493?\\u1501?\\par "
                           "\\f0 abc \\u1513?\\u1500?\\par "
                           "\\f2 logos\\par "
                           "\\f0 plain\\par}";
    struct Case {
        const char* name;
        Config config;
        bool rtlPara;        // the Hebrew paragraph right-to-left and right-aligned (else left-to-right)
        bool hebrewMaroon;
        bool greekMaroon;
    };
    // The module's r2l setting decides about the Hebrew paragraph and the default direction of the
    // document, and it also leaves Hebrew in its normal colour while Greek is still coloured. The
    // last row switches both colours off.
    const Case cases[] = {
        {"left-to-right module", {}, false, true, true},
        {"right-to-left module", {{u"r2l"_s, u"1"_s}}, true, false, true},
        {"no Greek/Hebrew colour", {{u"no.greek.hebrew.color"_s, u"1"_s}}, false, false, false},
    };
    for (const Case& c : cases) {
        TModule* md = Book({{1, "T", rtf}}, c.config);
        auto doc = NewDoc();
        ASSERT_TRUE(Render(*doc, md, 1)) << c.name;
        const TRichStyleSheet& sheet = doc->styles();
        const QList<TRichItem> items = doc->root().items();
        ASSERT_EQ(items.size(), 4) << c.name << Texts(doc->root()).join(u'|').toStdString();
        const QTextCharFormat hebrew = sheet.textStyle(items[0].styleNo()).look;
        // The Hebrew text style is right-to-left in each of the modules; only the direction of its
        // paragraph depends on the module.
        EXPECT_TRUE(hebrew.boolProperty(RichProp::RightToLeft)) << c.name;
        const QTextBlockFormat hebPara = sheet.paraStyle(items[0].paraNo()).look;
        EXPECT_EQ(hebPara.layoutDirection(), c.rtlPara ? Qt::RightToLeft : Qt::LeftToRight) << c.name;
        if (c.rtlPara) {
            EXPECT_TRUE(hebPara.alignment() & Qt::AlignRight) << c.name;
        }
        EXPECT_EQ(hebrew.foreground().color() == QColor(128, 0, 0), c.hebrewMaroon) << c.name;
        EXPECT_EQ(sheet.paraStyle(items[1].paraNo()).look.layoutDirection(), Qt::LeftToRight) << c.name << ": mixed";
        EXPECT_FALSE(sheet.textStyle(items[1].styleNo()).look.boolProperty(RichProp::RightToLeft)) << c.name;
        EXPECT_EQ(ColorOf(*doc, items[2]) == QColor(128, 0, 0), c.greekMaroon) << c.name;
        // A paragraph without Hebrew or Greek gets no direction of its own and is left to
        // automatic detection, even in a right-to-left module.
        EXPECT_EQ(sheet.paraStyle(items[3].paraNo()).look.layoutDirection(), Qt::LayoutDirectionAuto) << c.name;
        EXPECT_EQ(doc->defaultTextOption().textDirection(), c.rtlPara ? Qt::RightToLeft : Qt::LeftToRight) << c.name;
    }
}

TEST_F(RvBookUtilTest, IndexingAndConversionDoOnlyTheirPart)
{
    TModule* md = Book({{1, "T", "{\\rtf1 x}"}}, {{u"r2l"_s, u"1"_s}});
    struct Case {
        const char* name;
        // Each case runs one entry point over the same three items, so the flags after it state
        // which part of the work that entry point does and which it leaves alone.
        std::function<void(TRichDoc&)> run;
        bool direction;   // right-to-left style and paragraph for the Hebrew item
        bool shortRef;    // "Jn_3:16" made a link
        bool self;        // the [self] link names the module
    };
    // The fifth value in the options marks indexing, which needs the links but not the direction.
    // Conversion is the reverse: it sets the direction and can replace [self], but leaves short
    // references as text. The last row starts at item 3 of a document with items 0 to 2, so
    // nothing may change.
    const Case cases[] = {
        {"full", [&](TRichDoc& d) { RvBookUtil::FixAllItems(d, d.root(), 0, {md, true, true, false, false, {}, nullptr}); }, true,
         true, true},
        {"indexing", [&](TRichDoc& d) { RvBookUtil::FixAllItems(d, d.root(), 0, {md, true, true, false, true, {}, nullptr}); },
         false, true, true},
        {"conversion", [&](TRichDoc& d) { RvBookUtil::ConvertToUnicodeAndMisc(d, d.root(), md, true, 0); }, true,
         false, true},
        {"conversion without [self] replacement",
         [&](TRichDoc& d) { RvBookUtil::ConvertToUnicodeAndMisc(d, d.root(), md, false, 0); }, true, false, false},
        {"from a later item only",
         [&](TRichDoc& d) { RvBookUtil::FixAllItems(d, d.root(), 3, {md, true, true, false, false, {}, nullptr}); }, false, false,
         false},
    };
    for (const Case& c : cases) {
        auto doc = NewDoc();
        // The third item needs a link style, since it is a link that carries the [self] target to
        // be replaced.
        TRichTextStyle linkStyle;
        linkStyle.look.setAnchor(true);
        const int link = doc->styles().addTextStyle(linkStyle);
        doc->appendText(doc->root(), u"\u05e9\u05dc\u05d5\u05dd"_s, 0);
        doc->appendText(doc->root(), u"Jn_3:16"_s, 0);
        // Starts a new paragraph, so the right-to-left paragraph style given to the Hebrew text
        // cannot be taken for a change to this item.
        doc->appendText(doc->root(), u"self"_s, link, -1, TRichStart::NewParagraph, u"qv://[self]?id=2"_s);
        c.run(*doc);
        const QList<TRichItem> items = doc->root().items();
        ASSERT_EQ(items.size(), 3) << c.name;
        const TRichStyleSheet& sheet = doc->styles();
        EXPECT_EQ(sheet.textStyle(items[0].styleNo()).look.boolProperty(RichProp::RightToLeft), c.direction) << c.name;
        EXPECT_EQ(sheet.paraStyle(items[0].paraNo()).look.layoutDirection() == Qt::RightToLeft, c.direction) << c.name;
        EXPECT_EQ(items[1].isLink(), c.shortRef) << c.name;
        EXPECT_EQ(items[1].text(), c.shortRef ? u"Jn 3:16"_s : u"Jn_3:16"_s) << c.name;
        EXPECT_EQ(items[2].tag(), c.self ? u"qv://"_s + md->ModuleID() + u"?id=2"_s : u"qv://[self]?id=2"_s) << c.name;
    }
}

TEST(RvBookUtilStyles, RightToLeftStyleFoundOrAdded)
{
    TRichStyleSheet sheet;
    TRichTextStyle bold;
    bold.look.setFontWeight(QFont::Bold);
    const int b = sheet.addTextStyle(bold);
    const int count = sheet.textStyleCount();

    // Takes the number of a style and returns the number of its right-to-left counterpart. Reusing
    // the one already present keeps the sheet from growing with every Hebrew item drawn.
    const int rtl = RvBookUtil::GetR2LItemStyle(sheet, b);
    EXPECT_EQ(sheet.textStyleCount(), count + 1) << "a copy is added";
    EXPECT_TRUE(sheet.textStyle(rtl).look.boolProperty(RichProp::RightToLeft));
    EXPECT_EQ(sheet.textStyle(rtl).look.fontWeight(), QFont::Bold);
    // The copy is not a standard style, so it can be told apart from those the sheet provides
    // itself.
    EXPECT_FALSE(sheet.textStyle(rtl).standard);
    EXPECT_EQ(RvBookUtil::GetR2LItemStyle(sheet, b), rtl) << "found the second time";
    EXPECT_EQ(RvBookUtil::GetR2LItemStyle(sheet, rtl), rtl) << "already right-to-left";
    EXPECT_EQ(sheet.textStyleCount(), count + 1);
}

// ---- The reader's book fonts ----

TEST_F(RvBookUtilTest, DefaultBookFontsSizesAndColours)
{
    // Every kind of text gets a font name no other kind uses, so the family found on an item shows
    // which setting was applied to it.
    Conf(u"font.greek.name"_s, u"Greek Reader"_s);
    Conf(u"font.greek.plus"_s, u"2"_s);
    Conf(u"font.study.plus"_s, u"1"_s);
    Conf(u"font.link.name"_s, u"Link Face"_s);
    Conf(u"font.page.name"_s, u"Page Face"_s);
    // RTF sizes are in half points, so fs20 is 10 pt and fs24 is 12 pt. The paragraphs hold, in
    // turn, body text, a Greek font, a font that may be exempted, coloured text, a link and a
    // superscript number that is treated as a page number.
    const QByteArray rtf =
        "{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Gentium;}{\\f2 Kept Face;}}"
        "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green128\\blue0;\\red0\\green0\\blue255;}"
        "\\f0\\fs20 body\\par "
        "\\f1\\fs24 greek\\par "
        "\\f2\\fs20 kept\\par "
        "\\f0\\cf1 red\\par "
        "{\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt \\f0\\cf3 link}}\\par "
        "\\f0\\cf2\\super 12\\nosupersub\\par}";
    struct Case {
        const char* name;
        Config config;
        bool published;  // not the reader's own
        bool pageShow;
    };
    const Case cases[] = {
        {"published module", {{u"preserve.fonts"_s, u"0"_s}, {u"preserve.fonts.list"_s, u"Kept Face"_s}}, true, true},
        {"page numbers hidden", {{u"preserve.fonts"_s, u"0"_s}}, true, false},
        {"module keeps its fonts", {{u"preserve.fonts"_s, u"1"_s}}, true, true},
        {"user module: content as stored", {{u"preserve.fonts"_s, u"0"_s}, {u"user"_s, u"1"_s}}, false, true},
    };
    for (const Case& c : cases) {
        // Set in every round, because the configuration store is shared by all cases of this test.
        Conf(u"font.page.show"_s, c.pageShow ? u"1"_s : u"0"_s);
        TModule* md = Book({{1, "T", rtf}}, c.config);
        // Makes sure that the user entry of the case really overrode the default written by Book;
        // otherwise the last row would test a published module.
        ASSERT_EQ(md->GetIsUserModule(), !c.published);
        auto doc = NewDoc();
        TRenderTopicOptions o;
        o.ApplyDefaultFontsIfApply = true;
        ASSERT_TRUE(Render(*doc, md, 1, o)) << c.name;
        const QList<TRichItem> items = doc->root().items();
        ASSERT_EQ(items.size(), 6) << c.name << Texts(doc->root()).join(u'|').toStdString();
        const auto look = [&](int i) { return doc->styles().textStyle(items[i].styleNo()).look; };
        const bool adjusted = c.published;
        const bool keepAll = c.config.contains({u"preserve.fonts"_s, u"1"_s});
        // Families change only in published modules that do not keep their fonts. Sizes and
        // colours follow "adjusted" alone, so a module that keeps its families still gets the
        // reader's size changes.
        const bool fonts = adjusted && !keepAll;

        EXPECT_EQ(FamilyOf(*doc, items[0]), fonts ? u"Study Serif"_s : u"Arial"_s) << c.name;
        // 10 + 1 = 11 with the study font's change, and for Greek below 12 + 2 = 14.
        EXPECT_EQ(look(0).fontPointSize(), adjusted ? 11 : 10) << c.name;
        EXPECT_EQ(FamilyOf(*doc, items[1]), fonts ? u"Greek Reader"_s : u"Gentium"_s) << c.name;
        EXPECT_EQ(look(1).fontPointSize(), adjusted ? 14 : 12) << c.name;
        if (adjusted) {
            EXPECT_EQ(look(1).foreground().color(), QColor(128, 0, 0)) << c.name;
        }
        // The family survives if it is on the module's list of fonts to keep. The second row has
        // no such list, so there the same text takes the study font.
        EXPECT_EQ(FamilyOf(*doc, items[2]), fonts && !c.config.contains({u"preserve.fonts.list"_s, u"Kept Face"_s})
                                                 ? u"Study Serif"_s
                                                 : u"Kept Face"_s)
            << c.name;
        EXPECT_EQ(look(3).foreground().color(), QColor(255, 0, 0)) << c.name << ": other colours stay";
        EXPECT_EQ(FamilyOf(*doc, items[3]), fonts ? u"Study Serif"_s : u"Arial"_s) << c.name;
        EXPECT_TRUE(items[4].isLink()) << c.name;
        EXPECT_EQ(FamilyOf(*doc, items[4]), fonts ? u"Link Face"_s : u"Arial"_s) << c.name;
        EXPECT_EQ(FamilyOf(*doc, items[5]), fonts ? u"Page Face"_s : u"Arial"_s) << c.name;
        // A hidden page number is replaced by a hair space and not removed, so the document still
        // has six items and the indexes stay valid.
        EXPECT_EQ(items[5].text(), adjusted && !c.pageShow ? u"\u200A"_s : u"12"_s) << c.name;
    }
}

// A hand-edited huge size change, alone or added to the book's own, keeps the
// text in a readable size instead of blanking the view.
TEST_F(RvBookUtilTest, HugeSizeChangesKeepFontSizesReadable)
{
    const QByteArray rtf = "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 body}";
    const struct {
        const char* plus;
        const char* bookPlus;
        double size;
    } cases[] = {{"2147483647", "0", 500}, {"2147483647", "2147483647", 500}, {"-2147483648", "-5", 1}, {"3", "0", 13}};
    // The 10 pt of the text plus both changes must end between 1 and 500: 10 + 3 + 0 = 13 passes
    // through, while two changes of 2147483647 would already overflow an int when added. They have
    // to be limited before or while they are summed.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.plus) + " and " + c.bookPlus);
        Conf(u"font.study.plus"_s, QString::fromLatin1(c.plus));
        TModule* md = Book({{1, "T", rtf}}, {{u"preserve.fonts"_s, u"0"_s}, {u"build.bookview.plus"_s, QString::fromLatin1(c.bookPlus)}});
        auto doc = NewDoc();
        TRenderTopicOptions o;
        o.ApplyDefaultFontsIfApply = true;
        ASSERT_TRUE(Render(*doc, md, 1, o));
        const QList<TRichItem> items = doc->root().items();
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(doc->styles().textStyle(items[0].styleNo()).look.fontPointSize(), c.size);
    }
}

TEST_F(RvBookUtilTest, FixedPitchFontsKeepTheirFamily)
{
    // The fonts installed differ between machines, so the first fixed-pitch family found is used
    // and the test is skipped where there is none.
    QString fixed;
    for (const QString& family : QFontDatabase::families())
        if (QFontDatabase::isFixedPitch(family)) {
            fixed = family;
            break;
        }
    if (fixed.isEmpty())
        GTEST_SKIP() << "no fixed-pitch family installed";
    const QByteArray rtf = "{\\rtf1{\\fonttbl{\\f0 " + fixed.toUtf8() + ";}}\\f0 code}";
    // Font keeping is off and the reader's fonts are applied, so a proportional family would turn
    // into the study font here. Only the fixed pitch holds the family.
    TModule* md = Book({{1, "T", rtf}}, {{u"preserve.fonts"_s, u"0"_s}});
    auto doc = NewDoc();
    TRenderTopicOptions o;
    o.ApplyDefaultFontsIfApply = true;
    ASSERT_TRUE(Render(*doc, md, 1, o));
    EXPECT_EQ(FamilyOf(*doc, doc->root().items().first()), fixed);
}

// ---- Protection ----

TEST_F(RvBookUtilTest, ProtectionFollowsTheModule)
{
    // Looks at the text styles, the paragraph styles and the formats of the text itself, table
    // cells included. All three must agree, because text already in the document does not follow a
    // later change of its style.
    const auto protectedAll = [](const TRichDoc& doc) {
        bool all = true;
        for (int i = 0; i < doc.styles().textStyleCount(); ++i)
            all = all && doc.styles().textStyle(i).look.boolProperty(RichProp::Protected);
        for (int i = 0; i < doc.styles().paraStyleCount(); ++i)
            all = all && doc.styles().paraStyle(i).look.boolProperty(RichProp::ReadOnly);
        doc.root().walk([&](const TRichItem& item) {
            if (item.isText())
                all = all && item.charFormat().boolProperty(RichProp::Protected) &&
                      item.block().blockFormat().boolProperty(RichProp::ReadOnly);
            return true;
        });
        return all;
    };
    // Here the paragraph styles of the sheet are not looked at, only those formats that the text
    // and its paragraphs really have.
    const auto protectedNone = [](const TRichDoc& doc) {
        bool none = true;
        for (int i = 0; i < doc.styles().textStyleCount(); ++i)
            none = none && !doc.styles().textStyle(i).look.boolProperty(RichProp::Protected);
        doc.root().walk([&](const TRichItem& item) {
            if (item.isText())
                none = none && !item.charFormat().boolProperty(RichProp::Protected) &&
                       !item.block().blockFormat().boolProperty(RichProp::ReadOnly);
            return true;
        });
        return none;
    };
    // The content has an empty paragraph and a word the RTF itself marks as protected, so both
    // must end up under the module's rule like the rest.
    TModule* published = Book({{1, "T", "{\\rtf1 a\\par\\par {\\protect b}}"}});
    TModule* own = Book({{1, "T", "{\\rtf1 mine}"}}, {{u"user"_s, u"1"_s}});
    auto doc = NewDoc();
    TRenderTopicOptions o;
    o.title = true;
    ASSERT_TRUE(Render(*doc, published, 1, o));
    EXPECT_TRUE(protectedAll(*doc));
    // Drawn into the same document on purpose: the protection set for the published topic has to
    // be lifted again, also from the text that was drawn before.
    ASSERT_TRUE(Render(*doc, own, 1, o));
    EXPECT_TRUE(protectedNone(*doc)) << "one sheet: the last topic decides for all";

    // Missing content draws nothing, but protects all the same.
    auto missing = NewDoc();
    missing->appendText(missing->root(), u"before"_s, 0);
    // Topic 99 does not exist, so the result is false, and although a title was asked for, no
    // title may appear for it.
    EXPECT_FALSE(Render(*missing, published, 99, o));
    EXPECT_EQ(Texts(missing->root()), QStringList{"before"});
    EXPECT_TRUE(protectedAll(*missing));
}

TEST_F(RvBookUtilTest, EmptyContentDrawsNothingAndIsFound)
{
    TModule* md = Book({{1, "T", QByteArray()}});
    auto doc = NewDoc();
    TRenderTopicOptions o;
    o.title = true;
    o.ExtraTopMsg = u"message"_s;
    // A topic that exists but is empty is found, hence true. Title and message are left out too,
    // so a view can treat the document as having no content.
    EXPECT_TRUE(Render(*doc, md, 1, o));
    EXPECT_TRUE(doc->root().items().isEmpty());
}

// ---- Content this program cannot read, pictures ----

TEST_F(RvBookUtilTest, UnsupportedRichTextShowsANote)
{
    TModule* md = Book({{1, "T", "-1 1 0\r\nbinary", "rvf"}});
    auto doc = NewDoc();
    ASSERT_TRUE(Render(*doc, md, 1));
    const QString note = _rcw(u"rc_bookview_unsupported_rvf"_s);
    // The note is compared with itself through the same lookup below. Without this check, a lookup
    // that only returns "..." would pass unnoticed.
    EXPECT_NE(note, u"..."_s);
    EXPECT_EQ(Texts(doc->root()), QStringList{note});
    EXPECT_TRUE(doc->styles().textStyle(0).look.boolProperty(RichProp::Protected));
}

TEST_F(RvBookUtilTest, PictureTopics)
{
    struct Case {
        const char* type;
        QByteArray data;
        bool loads;
    };
    // The formats that are read are followed by data that does not fit its declared type, which
    // must raise an error. The metafile rows hold bytes that are no valid metafile and still load,
    // because a placeholder is shown in their place.
    const Case cases[] = {
        {"png", ImageBytes(Qt::red, "PNG"), true},
        {"bmp", ImageBytes(Qt::red, "BMP"), true},
        {"jpg", ImageBytes(Qt::red, "JPG"), true},
        {"jpeg", ImageBytes(Qt::red, "JPEG"), true},
        {"ico", ImageBytes(Qt::red, "ICO", {16, 16}), true},
        {"gif", QByteArray::fromBase64("R0lGODlhAQABAIAAAP8AAAAAACH5BAAAAAAALAAAAAABAAEAAAICRAEAOw=="), true},
        {"png", "not a picture", false},
        {"bmp", "not a bitmap", false},
        {"emf", QByteArray(64, '\x01'), true},  // metafiles: the placeholder picture
        {"wmf", QByteArray(64, '\x01'), true},
    };
    for (const Case& c : cases) {
        TModule* md = Book({{1, "T", c.data, c.type}});
        auto doc = NewDoc();
        // Text that is already there shows that the picture is added after it, in a paragraph of
        // its own.
        doc->appendText(doc->root(), u"before"_s, 0);
        if (!c.loads) {
            // A picture that cannot be read raises an exception, so callers that draw picture
            // topics have to expect one. The protection must be in place by the time it leaves the
            // function.
            EXPECT_THROW(Render(*doc, md, 1), EInvalidGraphic) << c.type;
            EXPECT_TRUE(doc->styles().textStyle(0).look.boolProperty(RichProp::Protected))
                << c.type << ": protected also after a failure";
            continue;
        }
        ASSERT_TRUE(Render(*doc, md, 1)) << c.type;
        const QList<TRichItem> items = doc->root().items();
        ASSERT_EQ(items.size(), 2) << c.type;
        EXPECT_EQ(items[1].kind(), TRichItemKind::Picture) << c.type;
        EXPECT_TRUE(items[1].startsParagraph()) << c.type;
        EXPECT_EQ(items[1].paraNo(), 0) << c.type;
        EXPECT_FALSE(items[1].image().isNull()) << c.type;
        // No size is stored with the item, so the picture is shown in the size it has itself.
        EXPECT_TRUE(items[1].explicitSize().isEmpty()) << c.type << ": own size";
    }
}

// A topic's pictures: an RTF document with one picture at the top level and
// one in a table cell.
QByteArray RtfWithTwoPictures(const QColor& first, const QColor& second)
{
    TRichDoc doc;
    QImage a(4, 4, QImage::Format_RGB32);
    a.fill(first);
    QImage b(4, 4, QImage::Format_RGB32);
    b.fill(second);
    doc.appendText(doc.root(), u"text"_s, 0);
    doc.appendPicture(doc.root(), a);
    QTextTable* t = doc.appendTable(doc.root(), 1, 1, QTextTableFormat());
    // A picture in a cell counts like the others: in document order it is number 2 of the topic,
    // which the stepping test relies on.
    doc.appendPicture(TRichPart(t, 0, 0), b);
    return TRtfWriter::write(doc);
}

TEST_F(RvBookUtilTest, NextAndPreviousPictureAcrossTopics)
{
    TModule* md = Book({{1, "red", ImageBytes(Qt::red, "PNG"), "png"},
                        {2, "none", "{\\rtf1 no pictures}"},
                        {3, "two", RtfWithTwoPictures(Qt::green, Qt::blue)},
                        {4, "broken", QByteArray(8, '\x01'), "bmp"},
                        {5, "white", ImageBytes(Qt::white, "PNG"), "png"}},
                       {}, TModuleKind::GeneralBook);
    // The topics are loaded before stepping, because the step from one topic to the next goes by
    // the module's topic list.
    md->LoadTopics(false, atsNone);
    struct Step {
        int tid, idx;
        QColor color;
    };
    // Topic and index are taken by value and then handed on by reference, so each call starts from
    // the place the last one reached. The limit of ten steps ends the loop if the position stops
    // moving on.
    const auto walk = [&](bool next, int tid, int idx) {
        QList<Step> steps;
        for (;;) {
            const std::optional<QImage> img = RvBookUtil::GetNextPrevGraphic(md, next, true, tid, idx);
            if (!img)
                break;
            steps.append({tid, idx, img->pixelColor(0, 0)});
            if (steps.size() > 10)
                break;
        }
        return steps;
    };
    // Index 0 stands before the first picture, so the first step gives picture 1 of the starting
    // topic. Topic 2 has no picture and topic 4 cannot be read; both are passed over without an
    // error.
    const QList<Step> forward = walk(true, 1, 0);
    ASSERT_EQ(forward.size(), 4);
    const Step wantForward[] = {{1, 1, Qt::red}, {3, 1, Qt::green}, {3, 2, Qt::blue}, {5, 1, Qt::white}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(forward[i].tid, wantForward[i].tid) << i;
        EXPECT_EQ(forward[i].idx, wantForward[i].idx) << i;
        EXPECT_EQ(forward[i].color, wantForward[i].color) << i;
    }
    // The starting picture itself is not returned, so from the last topic there are three pictures
    // to go back to and not four.
    const QList<Step> backward = walk(false, 5, 1);
    ASSERT_EQ(backward.size(), 3);
    const Step wantBackward[] = {{3, 2, Qt::blue}, {3, 1, Qt::green}, {1, 1, Qt::red}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(backward[i].tid, wantBackward[i].tid) << i;
        EXPECT_EQ(backward[i].idx, wantBackward[i].idx) << i;
        EXPECT_EQ(backward[i].color, wantBackward[i].color) << i;
    }

    // Past the ends: nothing, and the position stays.
    int tid = 5, idx = 1;
    EXPECT_FALSE(RvBookUtil::GetNextPrevGraphic(md, true, true, tid, idx));
    EXPECT_EQ(tid, 5);
    EXPECT_EQ(idx, 1);
    tid = 1;
    idx = 1;
    EXPECT_FALSE(RvBookUtil::GetNextPrevGraphic(md, false, true, tid, idx));
    EXPECT_EQ(tid, 1);

    // Without the picture: the step alone. A stale index lands on the last.
    tid = 3;
    idx = 40;
    const auto step = RvBookUtil::GetNextPrevGraphic(md, false, false, tid, idx);
    ASSERT_TRUE(step);
    // The optional holds a value because the step succeeded, but its image is null. A caller has
    // to test the optional and not the image to learn whether there was a picture.
    EXPECT_TRUE(step->isNull());
    EXPECT_EQ(idx, 2);
    tid = 3;
    idx = INT_MAX;
    ASSERT_TRUE(RvBookUtil::GetNextPrevGraphic(md, false, true, tid, idx));
    EXPECT_EQ(idx, 2) << "from the last picture";
}

TEST(RvBookUtilPictures, IndexInTopicByItemNumber)
{
    TRichDoc doc;
    // At the top level the items are text 0, picture 1, table 2 and picture 3, and the cell has
    // its own numbering. Counted through the document, the pictures are top level 1, cell 1, top
    // level 3, so item number 3 is the third picture.
    doc.appendText(doc.root(), u"text"_s, 0);                        // item 0
    doc.appendPicture(doc.root(), QImage(2, 2, QImage::Format_RGB32)); // item 1
    QTextTable* t = doc.appendTable(doc.root(), 1, 1, QTextTableFormat());
    doc.appendText(TRichPart(t, 0, 0), u"x"_s, 0);
    doc.appendPicture(TRichPart(t, 0, 0), QImage(2, 2, QImage::Format_RGB32), -1,
                      TRichStart::Continue);  // item 1 of the cell
    doc.appendPicture(doc.root(), QImage(2, 2, QImage::Format_RGB32));  // item 3
    EXPECT_EQ(RvBookUtil::GetGraphicIndexInTopic(doc.root(), 1), 1) << "the first with that number";
    EXPECT_EQ(RvBookUtil::GetGraphicIndexInTopic(doc.root(), 3), 3);
    // Item 0 is text and item 7 does not exist. Both give 0, which means no picture, since real
    // positions start at 1.
    EXPECT_EQ(RvBookUtil::GetGraphicIndexInTopic(doc.root(), 0), 0);
    EXPECT_EQ(RvBookUtil::GetGraphicIndexInTopic(doc.root(), 7), 0);
}

// ---- Several topics ----

TEST_F(RvBookUtilTest, RenderTopicsSeparatorsAndThickLines)
{
    TModule* md = Book({{1, "One", "{\\rtf1 first}"},
                        {2, "Two", "{\\rtf1 second {\\field{\\*\\fldinst HYPERLINK \"x_NOLINK_\"}{\\fldrslt plain}}}"},
                        {3, "Three", "{\\rtf1 third}"}});
    auto doc = NewDoc();
    // The three lists run side by side: topic number, module and message of the same position
    // belong together. The marker at the second position is an instruction for the line after that
    // topic.
    ASSERT_TRUE(RvBookUtil::RenderTopics(*doc, doc->root(), {1, 2, 3}, {md, md, md},
                                         {QString(), u"_THICK_LINE_"_s, QString()}));
    QStringList seen;
    QList<int> widths;
    for (const TRichItem& item : doc->root().items()) {
        if (item.kind() == TRichItemKind::Break) {
            seen << u"<line %1>"_s.arg(item.breakWidth());
            widths << item.breakWidth();
            // White is light and gets darker: 255 - 50 = 205, or CD in each channel.
            EXPECT_EQ(item.breakColor(), QColor(0xCD, 0xCD, 0xCD)) << "white moved by 50";
        } else if (item.isText() && !item.text().isEmpty() && item.text() != u"Test Module"_s) {
            seen << item.text();
        }
    }
    // The line after "Two" is the thick one of width 4, and the drawing closes with a thin line of
    // width 1. Module names and empty title items are filtered out above to keep the order easy to
    // read.
    EXPECT_EQ(seen, (QStringList{"One", "first", "Two", "second ", "plain", "<line 4>", "Three", "third", "<line 1>"}));
    const auto plain = FindText(*doc, u"plain"_s);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->isLink()) << "_NOLINK_ links become plain text";
    EXPECT_FALSE(FindText(*doc, u"_THICK_LINE_"_s)) << "the marker is no message";

    auto none = NewDoc();
    // None of the topics exists, so the result is false. The lists still have equal lengths.
    EXPECT_FALSE(RvBookUtil::RenderTopics(*none, none->root(), {8, 9}, {md, md}, {QString(), QString()}));
}

// ---- Reading plans ----

TEST_F(RvBookUtilTest, ReadingPlansDrawThroughTheBoundRenderers)
{
    // No topics are written: a plan's view comes from the renderers and not from stored content.
    const QString path = NewFile(TModuleKind::ReadingPlan, u".rdp.qvm"_s, {});
    TModule* plan = Open(path);
    ASSERT_NE(dynamic_cast<TReadingPlan*>(plan), nullptr);

    auto doc = NewDoc();
    // A program that binds no plan renderers must still be able to open a plan, so this is no
    // error and gives an empty view.
    EXPECT_TRUE(Render(*doc, plan, 1)) << "no renderer: nothing drawn, found";
    EXPECT_TRUE(doc->root().items().isEmpty());

    // Declared before the scoped services, which refer to them through the lambdas, so they
    // outlive the binding.
    QList<std::pair<int, bool>> topics;
    int properties = 0;
    TBookServices services;
    services.ReadingPlanTopicRenderer = [&](TRichDoc& d, const TRichPart& part, TReadingPlan&, int id, bool asList) {
        topics.append({id, asList});
        d.appendText(part, u"plan view"_s, 0);
    };
    services.ReadingPlanPropertiesRenderer = [&](TRichDoc&, TReadingPlan&) { ++properties; };
    const TScopedBookServices bound(std::move(services));
    // The topic number chooses the view: 1 draws the plan normally, 2 draws it as a list, and 3
    // goes to the properties renderer. The latter gets the document without a part, since it
    // always concerns the whole view.
    EXPECT_TRUE(Render(*doc, plan, 1));
    EXPECT_TRUE(Render(*doc, plan, 2));
    EXPECT_TRUE(Render(*doc, plan, 3));
    EXPECT_EQ(topics, (QList<std::pair<int, bool>>{{1, false}, {2, true}}));
    EXPECT_EQ(properties, 1);
    EXPECT_TRUE(doc->styles().textStyle(0).look.boolProperty(RichProp::Protected)) << "a plan is never the reader's own";
}

}  // namespace
