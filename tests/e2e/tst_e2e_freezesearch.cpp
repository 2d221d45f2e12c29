// Scenarios of a window that keeps answering while it takes in large
// things: the reports of searches over every Bible, a pasted query of a
// hundred kilobytes. Each waits on the window's state; a wait fails when the
// program stops answering the inspection channel (its answers are the
// pings that tell the window is there).
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"
#include "qvLocalHttpServer.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cstdio>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

// The longest the window may leave a ping unanswered here: far below the
// stalls these scenarios pin (seconds to minutes), far above what a loaded
// machine adds to an answer (stretched like every wait for a loaded one).
const qint64 kLongestSilenceMs = Scaled(1000);

// The Bibles of the run's program folder, as the scope "All Bibles" takes
// them: every Bible file but the parts of a Bible in two files.
int BibleFileCount()
{
    return int(QDir(ProgramFolder() + u"/Bibles"_s).entryList({u"*.ont"_s, u"*.ot"_s, u"*.nt"_s}, QDir::Files).size());
}

// The top rows of the result tree (one per Bible searched) with their
// counts: "<description> - N verses match".
QList<int> BibleCounts(const QJsonObject& state)
{
    static const QRegularExpression count(u"(\\d+)\\s+verses? match"_s);
    QList<int> out;
    for (const QJsonValue& r : SearchView(state).value(u"rows"_s).toArray()) {
        const QJsonObject row = r.toObject();
        if (row.value(u"level"_s).toInt() != 0)
            continue;
        const QRegularExpressionMatch m = count.match(row.value(u"static"_s).toString());
        out.append(m.hasMatch() ? m.captured(1).toInt() : -1);
    }
    return out;
}

// The catalogue window's tree and its rows in sight.
QJsonObject CatWidget(TProgram& app, const QString& name)
{
    for (const QJsonValue& v : app.Widgets()) {
        const QJsonObject o = v.toObject();
        if (name == u"vt"_s && !o.contains(u"catalogueRows"_s))
            continue;
        if (o.value(u"name"_s).toString() == name && o.value(u"visible"_s).toBool(true))
            return o;
    }
    return {};
}
QJsonArray CatRows(TProgram& app) { return CatWidget(app, u"vt"_s).value(u"catalogueRows"_s).toArray(); }
QStringList CatRowTexts(TProgram& app)
{
    QStringList out;
    for (const QJsonValue& r : CatRows(app))
        out << r.toObject().value(u"text"_s).toString();
    return out;
}

testing::AssertionResult TypeQueryAndSearch(TProgram& app, const QString& view, const QString& query)
{
    if (testing::AssertionResult r = app.ClickWidget(u"rvInput"_s, view); !r)
        return r;
    Key(u"ctrl+a"_s);
    Type(query);
    if (testing::AssertionResult r = app.WaitFor(u"the query typed"_s, [&](const QJsonObject& s) {
            return SearchView(s).value(u"query"_s).toString() == query;
        });
        !r)
        return r;
    Key(u"Return"_s);
    return testing::AssertionSuccess();
}

}  // namespace

// Words of every Bible (English and Spanish) with statistics, over every
// Bible, twice: the second search frees
// the first one's report and results, which held the window for most of a
// second. Throughout, the window answers; at the end every Bible has its
// count and the report is there.
TEST_F(E2eTest, ASearchOverAllBiblesWithStatisticsLeavesTheWindowAnswering)
{
    ASSERT_TRUE(StartWithOneBibleView(App()));
    const QString view = OpenSearchView(App());
    ASSERT_FALSE(view.isEmpty()) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().ClickWidget(u"cmdSearchWhat"_s, view));
    ASSERT_TRUE(App().ClickMenuEntry(u"All Bibles"_s));
    ASSERT_TRUE(App().WaitFor(u"all Bibles"_s, [](const QJsonObject& s) {
        return SearchView(s).value(u"scope"_s).toInt() == 3;
    })) << Describe(App().LastState()).toStdString();
    // Regular expressions, with matches and statistics.
    ASSERT_TRUE(App().ClickTab(u"tabs"_s, 1, view));
    ASSERT_TRUE(App().ClickWidget(u"optRegEx"_s, view));
    ASSERT_TRUE(App().WaitFor(u"regular expressions"_s, [](const QJsonObject& s) {
        return !SearchView(s).value(u"boolean"_s).toBool(true);
    })) << Describe(App().LastState()).toStdString();
    const int bibles = BibleFileCount();
    ASSERT_GE(bibles, 3);
    for (int run = 0; run < 2; ++run) {
        // Thousands of verses in each Bible; every verse (".+") takes the
        // scenario minutes on a busy machine and tells nothing more.
        ASSERT_TRUE(TypeQueryAndSearch(App(), view, run == 0 ? u"love|amor"_s : u"God|Dios"_s));
        // The window answers its pings all along: while it searches, while
        // it takes the results and the report in, and while it lays the
        // report out.
        qint64 longest = 0;
        ASSERT_TRUE(AnswersUntil(App(), u"the results and the report"_s, [](const QJsonObject& s) {
            const QJsonObject sv = SearchView(s);
            return !sv.value(u"running"_s).toBool() && sv.value(u"stats"_s).toString().contains(u"Match(es)"_s)
                   && !sv.value(u"statsLayingOut"_s).toBool(true);
        }, longest, 600000)) << Describe(App().LastState()).toStdString();
        EXPECT_LT(longest, kLongestSilenceMs) << "the window did not answer for " << longest << " ms";
        RecordProperty(run == 0 ? "longestUnansweredMsFirst" : "longestUnansweredMsSecond", int(longest));
        std::printf("longest unanswered ping: %lld ms\n", static_cast<long long>(longest));
        // The Bibles' rows in sight: with "Expand" on, the first Bible's
        // hits fill the tree, and the button closes them.
        const auto everyBibleCounted = [bibles](const QJsonObject& s) {
            const QList<int> counts = BibleCounts(s);
            return counts.size() == bibles && std::all_of(counts.cbegin(), counts.cend(), [](int n) { return n > 0; });
        };
        // Decided on the button, not on the tree: the tree may still be
        // opening when it is read, while a result shown after the button
        // went off stays closed.
        const TWidget expand = App().FindWidget(u"cmdExpandAll"_s, view);
        ASSERT_TRUE(expand.valid()) << Describe(App().LastState()).toStdString();
        if (expand.info.value(u"checked"_s).toBool()) {
            ASSERT_TRUE(App().ClickWidget(u"cmdExpandAll"_s, view));
            ASSERT_TRUE(App().WaitFor(u"Expand off"_s, [&](const QJsonObject&) {
                return !App().FindWidget(u"cmdExpandAll"_s, view).info.value(u"checked"_s).toBool(true);
            }));
        }
        ASSERT_TRUE(App().WaitFor(u"every Bible's count"_s, everyBibleCounted, 60000))
            << Describe(App().LastState()).toStdString() << "\n"
            << QJsonDocument(SearchView(App().LastState()).value(u"rows"_s).toArray()).toJson().left(3000).toStdString();
        KeepShot(run == 0 ? u"all-bibles-first"_s : u"all-bibles-second"_s);
    }
    // A key is answered at once.
    ASSERT_TRUE(App().ClickWidget(u"rvInput"_s, view));
    Key(u"ctrl+a"_s);
    Type(u"love"_s);
    ASSERT_TRUE(App().WaitFor(u"the key answered"_s, [](const QJsonObject& s) {
        return SearchView(s).value(u"query"_s).toString() == u"love"_s;
    }, 5000)) << Describe(App().LastState()).toStdString();
}

// 100 KB of query pasted from another program: the box takes it, its
// operator words are marked at its start, and the window answers
// throughout.
TEST_F(E2eTest, AHundredKilobyteQueryPastedLeavesTheWindowAnswering)
{
    ASSERT_TRUE(StartWithOneBibleView(App()));
    const QString view = OpenSearchView(App());
    ASSERT_FALSE(view.isEmpty()) << Describe(App().LastState()).toStdString();
    QString huge;
    while (huge.size() < 100 * 1024)
        huge += u"love and faith or hope "_s;
    ASSERT_TRUE(CopyElsewhere(huge));
    ASSERT_TRUE(App().ClickWidget(u"rvInput"_s, view));
    Key(u"ctrl+a"_s);
    Key(u"ctrl+v"_s);
    ASSERT_TRUE(App().WaitFor(u"the query pasted, read and marked"_s, [&huge](const QJsonObject& s) {
        const QJsonObject sv = SearchView(s);
        const qsizetype marks = sv.value(u"marks"_s).toArray().size();
        return sv.value(u"query"_s).toString().size() >= huge.trimmed().size() && marks > 0 && marks < 1000;
    }, 120000)) << Describe(App().LastState()).toStdString().substr(0, 2000);
    KeepShot(u"huge-query"_s);
    Key(u"ctrl+a"_s);
    Type(u"love"_s);
    ASSERT_TRUE(App().WaitFor(u"the key answered"_s, [](const QJsonObject& s) {
        const QJsonObject sv = SearchView(s);
        return sv.value(u"query"_s).toString() == u"love"_s;
    }, 10000)) << Describe(App().LastState()).toStdString().substr(0, 2000);
    KeepShot(u"huge-query-replaced"_s);
}

// "Add Titles..." against a repository of 10,000 titles (a local server of
// this test): the catalogue comes, grouped by type; grouping by language
// and sorting by title answer at once, and the window answers throughout.
TEST_F(E2eTest, ATenThousandTitleCatalogueLeavesTheWindowAnswering)
{
    TProgram& app = App();
    const QString folder = QFileInfo(ProgramFolder()).absolutePath() + u"/program-big-catalogue"_s;
    QDir(folder).removeRecursively();
    ASSERT_EQ(MakeFolderWithTheSampleBooks(folder), QString());
    app.SetProgramFolder(folder);
    TLocalHttpServerThread server;
    server.Route(u"/app/downloadmodules/"_s,
                 TLocalHttpReply::Text(("<repository url=\"" + server.Url(u"/repo"_s) + "\" descr=\"Many Titles\" />\n").toUtf8()));
    QByteArray catalogue = "<modules baseurl=\"" + server.Url(u"/"_s).toUtf8() + "\">\n";
    static const char* const types[] = {"Bible", "Commentary", "Dictionary", "Book"};
    for (int i = 0; i < 10000; ++i)
        catalogue += "<module identifier=\"t" + QByteArray::number(i) + "\" type=\"" + types[i % 4]
                     + "\" abbr=\"T" + QByteArray::number(i) + "\" title=\"Title number " + QByteArray::number(i)
                     + "\" author=\"Someone\" lang=\"" + (i % 3 ? "en" : "de") + "\" vermajor=\"1\" verminor=\"0\" "
                     "verdate=\"2020-03-01\" dlsizekb=\"" + QByteArray::number(i % 9000) + "\" url=\"files/t"
                     + QByteArray::number(i) + ".ont\" />\n";
    catalogue += "</modules>\n";
    server.Route(u"/repo"_s, TLocalHttpReply::Text(catalogue));
    ASSERT_TRUE(StartWithOneBibleView(app));
    ASSERT_TRUE(app.Close());
    const QString config = app.ConfigFile();
    ASSERT_TRUE(SetIniValue(config, u"general"_s, u"official.repositories.url"_s, server.Url(u"/app/downloadmodules/"_s)));
    ASSERT_TRUE(SetIniValue(config, u"general"_s, u"check.for.updates"_s, u"0"_s));
    ASSERT_TRUE(SetIniValue(config, u"general"_s, u"check.for.new.titles"_s, u"0"_s));
    ASSERT_TRUE(StartWithOneBibleView(app));

    const QJsonObject add = MenuBarItem(app, u"actAddTitles"_s);
    ASSERT_FALSE(add.isEmpty());
    Click(QPoint(add.value(u"x"_s).toInt() + add.value(u"w"_s).toInt() / 2,
                 add.value(u"y"_s).toInt() + add.value(u"h"_s).toInt() / 2));
    ASSERT_TRUE(app.WaitFor(u"the catalogue's rows"_s, [&](const QJsonObject&) {
        return CatRowTexts(app).value(1).contains(u"Title number"_s);
    }, 120000)) << CatRowTexts(app).join(u"\n"_s).toStdString();
    KeepShot(u"big-catalogue"_s);
    ASSERT_TRUE(app.ClickWidget(u"btnGroupBY"_s));
    ASSERT_TRUE(app.ClickMenuEntry(u"Group by Language"_s));
    ASSERT_TRUE(app.WaitFor(u"the language groups"_s, [&](const QJsonObject&) {
        const QStringList rows = CatRowTexts(app);
        return rows.value(0).startsWith(u"English"_s) || rows.value(0).startsWith(u"German"_s);
    }, 60000)) << CatRowTexts(app).join(u"\n"_s).toStdString();
    KeepShot(u"big-catalogue-by-language"_s);
    ASSERT_TRUE(app.ClickWidget(u"btnGroupBY"_s));
    ASSERT_TRUE(app.ClickMenuEntry(u"[No Grouping]"_s));
    ASSERT_TRUE(app.WaitFor(u"no groups"_s, [&](const QJsonObject&) {
        return CatRowTexts(app).value(0).contains(u"Title number"_s);
    }, 60000)) << CatRowTexts(app).join(u"\n"_s).toStdString();
    KeepShot(u"big-catalogue-flat"_s);
    Key(u"Escape"_s);
    ASSERT_TRUE(app.WaitFor(u"the catalogue closed"_s, [&](const QJsonObject&) { return CatRows(app).isEmpty(); }, 60000));
}

namespace {

// A program folder whose dictionary "mine" (My notes) holds the small
// topic First and, as Second, the paragraph line (RTF) count times.
QString MakeFolderWithARepeatedTopic(const QString& folder, int count, const QString& line)
{
    QDir(folder).removeRecursively();
    if (QString why = MakeFolderWithADictionary(folder, u"mine"_s,
                                                "$$$First\n<p>The first note.</p>\n$$$Second\n<p>The second note.</p>\n",
                                                {u"title=My notes"_s, u"abbrev=Mine"_s});
        !why.isEmpty())
        return why;
    return RunSql(folder + u"/Books/mine.dct.qvm"_s,
                  u"update content set data = cast('{\\rtf1 ' || replace(hex(zeroblob(%1)), '00', '%2') || '}' as blob) "
                  u"where topic_id = (select id from topics where subject = 'Second');"_s.arg(count).arg(line));
}

// About 60 MB of RTF: a million paragraphs of ten words.
QString MakeFolderWithAHugeTopic(const QString& folder)
{
    return MakeFolderWithARepeatedTopic(folder, 1070000,
                                        u"word word word word word word word word word word\\par "_s);
}

}  // namespace

// A topic of 60 MB in the reader's own dictionary was laid out on the
// window's thread, and File > Exit chosen meanwhile never completed. The
// topic is read off the window's thread now, and Exit chosen while it is
// read ends the program at once.
TEST_F(E2eTest, ExitEndsTheProgramWhileAHugeTopicIsShown)
{
    TProgram& app = App();
    const QString folder = QFileInfo(ProgramFolder()).absolutePath() + u"/program-huge-topic"_s;
    ASSERT_EQ(MakeFolderWithAHugeTopic(folder), QString());
    app.SetProgramFolder(folder);
    ASSERT_TRUE(StartWithOneBibleView(app));
    ASSERT_TRUE(OpenMyNotes(app)) << Describe(app.LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(app, u"First"_s));
    const QJsonObject row = RowOf(BookView(app.LastState()), u"Second"_s);
    ASSERT_FALSE(row.isEmpty());
    Click(At(row));
    ASSERT_TRUE(app.Close());
}

// While the huge topic is read the window answers: the reader shows the
// wait with its Cancel, the state is read again and again. Then the topic
// comes, cut, with the note that says so, and read-only; the small topic
// beside it is still the reader's to write in.
TEST_F(E2eTest, TheWindowAnswersWhileAHugeTopicIsRead)
{
    TProgram& app = App();
    const QString folder = QFileInfo(ProgramFolder()).absolutePath() + u"/program-huge-topic-read"_s;
    ASSERT_EQ(MakeFolderWithAHugeTopic(folder), QString());
    app.SetProgramFolder(folder);
    ASSERT_TRUE(StartWithOneBibleView(app));
    ASSERT_TRUE(OpenMyNotes(app)) << Describe(app.LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(app, u"First"_s));
    const int second = RowOf(BookView(app.LastState()), u"Second"_s).value(u"tid"_s).toInt();
    ASSERT_NE(second, 0);
    // Every state read is a question the window answers; some of them come
    // while the topic is read.
    int answeredWhileReading = 0;
    bool waitShown = false;
    const auto count = [&](const QJsonObject& v) {
        if (v.value(u"topicLoading"_s).toBool()) {
            ++answeredWhileReading;
            waitShown = waitShown || !v.value(u"topicBar"_s).toString().isEmpty();
        }
    };
    // The row clicked where it has come to rest, and again should the click
    // have met the tree still moving.
    bool asked = false;
    for (int attempt = 0; attempt < 3 && !asked; ++attempt) {
        QJsonObject row, before;
        ASSERT_TRUE(app.WaitFor(u"the row Second at rest"_s, [&](const QJsonObject& s) {
            before = std::exchange(row, RowOf(BookView(s), u"Second"_s));
            return !row.isEmpty() && row == before;
        }));
        Click(At(row));
        asked = app.WaitFor(u"the huge topic asked for"_s, [&](const QJsonObject& s) {
            const QJsonObject v = BookView(s);
            count(v);
            return v.value(u"topicLoading"_s).toBool() || v.value(u"topic"_s).toInt() == second;
        }, kWaitMs / 2);
    }
    ASSERT_TRUE(asked) << Describe(app.LastState()).toStdString().substr(0, 2000);
    ASSERT_TRUE(app.WaitFor(u"the huge topic shown in part"_s, [&](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        count(v);
        return !v.value(u"topicLoading"_s).toBool() && v.value(u"readerText"_s).toString().startsWith(u"word word"_s);
    }, 120000)) << Describe(app.LastState()).toStdString().substr(0, 2000);
    EXPECT_GE(answeredWhileReading, 2);
    EXPECT_TRUE(waitShown);
    KeepShot(u"huge-topic"_s);
    const QJsonObject v = BookView(app.LastState());
    EXPECT_TRUE(v.value(u"topicBar"_s).toString().contains(u"too large"_s)) << v.value(u"topicBar"_s).toString().toStdString();
    EXPECT_TRUE(v.value(u"editing"_s).toObject().value(u"readOnly"_s).toBool());
    EXPECT_EQ(v.value(u"topic"_s).toInt(), RowOf(v, u"Second"_s).value(u"tid"_s).toInt());

    ASSERT_TRUE(ShowTopic(app, u"First"_s));
    ASSERT_TRUE(app.WaitFor(u"the small topic, to be written in"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return v.value(u"readerText"_s).toString().contains(u"The first note."_s) &&
               !v.value(u"editing"_s).toObject().value(u"readOnly"_s).toBool() &&
               v.value(u"topicBar"_s).toString().isEmpty();
    })) << Describe(app.LastState()).toStdString().substr(0, 2000);
    ASSERT_TRUE(app.Close());
}

namespace {

// 7,532 paragraphs with "grace" in each (430,000 characters: the state the
// scenario reads of a longer topic takes the window longer than the
// replacing).
QString MakeFolderWithAGraceTopic(const QString& folder)
{
    return MakeFolderWithARepeatedTopic(folder, 7532,
                                        u"Line: the grace of the lord be with you all the days.\\par "_s);
}

}  // namespace

// Regression: "Replace all" over the 7,532 matches of a topic held the
// window for most of a second. Now it replaces in slices, with a progress
// box, the window answering all along; the dialog tells how many it
// replaced, and the reader shows them all replaced.
TEST_F(E2eTest, ReplaceAllOverThousandsOfMatchesLeavesTheWindowAnswering)
{
    TProgram& app = App();
    const QString folder = QFileInfo(ProgramFolder()).absolutePath() + u"/program-replace-all"_s;
    ASSERT_EQ(MakeFolderWithAGraceTopic(folder), QString());
    app.SetProgramFolder(folder);
    ASSERT_TRUE(StartWithOneBibleView(app));
    ASSERT_TRUE(OpenMyNotes(app)) << Describe(app.LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(app, u"Second"_s));
    ASSERT_TRUE(app.WaitFor(u"the topic of matches shown"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return !v.value(u"topicLoading"_s).toBool() &&
               v.value(u"readerText"_s).toString().startsWith(u"Line: the grace"_s) &&
               !v.value(u"editing"_s).toObject().value(u"readOnly"_s).toBool(true);
    }, 120000)) << Describe(app.LastState()).toStdString().substr(0, 2000);
    // Into the book's reader, then Ctrl+H: the replace dialog.
    ASSERT_TRUE(ClickIntoTheBookReader(app));
    Key(u"ctrl+h"_s);
    TWidget dialog;
    ASSERT_TRUE(app.WaitForWidget(u"frmReaderFind"_s, dialog)) << app.OutputTail().toStdString();
    ASSERT_TRUE(app.ClickWidget(u"edtFind"_s, u"frmReaderFind"_s));
    Key(u"ctrl+a"_s);
    Type(u"grace"_s);
    ASSERT_TRUE(app.ClickWidget(u"edtReplace"_s, u"frmReaderFind"_s));
    Key(u"ctrl+a"_s);
    Type(u"mercy"_s);
    ASSERT_TRUE(app.WaitFor(u"the texts typed"_s, [&](const QJsonObject&) {
        return app.FindWidget(u"edtFind"_s, u"frmReaderFind"_s).info.value(u"text"_s).toString() == u"grace"_s &&
               app.FindWidget(u"edtReplace"_s, u"frmReaderFind"_s).info.value(u"text"_s).toString() == u"mercy"_s;
    }));
    ASSERT_TRUE(app.ClickWidget(u"cmdReplaceAll"_s, u"frmReaderFind"_s));
    qint64 longest = 0;
    ASSERT_TRUE(AnswersUntil(app, u"every match replaced"_s, [&](const QJsonObject&) {
        return app.FindWidget(u"lblStatus"_s, u"frmReaderFind"_s).info.value(u"text"_s).toString() ==
               u"7532 replaced"_s;
    }, longest, 120000)) << app.FindWidget(u"lblStatus"_s, u"frmReaderFind"_s).info.value(u"text"_s).toString().toStdString();
    EXPECT_LT(longest, kLongestSilenceMs) << "the window did not answer for " << longest << " ms";
    RecordProperty("longestUnansweredMs", int(longest));
    std::printf("longest unanswered ping: %lld ms\n", static_cast<long long>(longest));
    ASSERT_TRUE(app.WaitFor(u"the reader's text replaced"_s, [](const QJsonObject& s) {
        const QString text = BookView(s).value(u"readerText"_s).toString();
        return text.startsWith(u"Line: the mercy of the lord"_s) && !text.contains(u"grace"_s);
    }));
    KeepShot(u"replace-all-7532"_s);
    ASSERT_TRUE(app.ClickWidget(u"cmdClose"_s, u"frmReaderFind"_s));
    ASSERT_TRUE(app.Close());
}

namespace {

// About 2 million characters in 39,000 paragraphs: a few hundred pages.
QString MakeFolderWithALongTopic(const QString& folder)
{
    return MakeFolderWithARepeatedTopic(folder, 39000,
                                        u"word word word word word word word word word word\\par "_s);
}

}  // namespace

// Regression: the print preview of a topic of 2 million characters held
// the window for seconds: the copy of the topic, its layout and the font
// size's change each on the window's thread. Now the preview comes at once
// with "Laying out the pages..." and its Cancel while the topic is copied
// aside and laid out in steps; its pages come, the window answering all
// along; a larger font size lays them out again the same way. The page
// view paints only the pages in sight, at any zoom; Cancel during a new
// layout closes the preview, and the program closed with the preview up
// ends cleanly.
TEST_F(E2eTest, ThePrintPreviewOfALongTopicLeavesTheWindowAnswering)
{
    TProgram& app = App();
    const QString kPreview = u"frmPrintPreviewWindow"_s;
    const QString folder = QFileInfo(ProgramFolder()).absolutePath() + u"/program-long-print"_s;
    ASSERT_EQ(MakeFolderWithALongTopic(folder), QString());
    app.SetProgramFolder(folder);
    ASSERT_TRUE(StartWithOneBibleView(app));
    ASSERT_TRUE(OpenMyNotes(app)) << Describe(app.LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(app, u"Second"_s));
    ASSERT_TRUE(app.WaitFor(u"the long topic shown"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return !v.value(u"topicLoading"_s).toBool() && v.value(u"readerText"_s).toString().startsWith(u"word word"_s);
    }, 120000)) << Describe(app.LastState()).toStdString().substr(0, 2000);
    ASSERT_TRUE(ClickIntoTheBookReader(app));
    // The page the page list shows ("Page 3": 3); 0 when it shows none.
    const auto shownPage = [&] {
        return app.FindWidget(u"cmbPages"_s, kPreview).info.value(u"text"_s).toString().section(u' ', -1).toInt();
    };
    const auto waiting = [&] { return app.FindWidget(u"lblWait"_s, kPreview).valid(); };
    // The last page, moved to.
    const auto lastPage = [&] {
        int before = 0, now = 0;
        const bool settled = app.ClickButtonOf(u"cmdLast"_s, kPreview) &&
                             app.WaitFor(u"the last page in the page list"_s, [&](const QJsonObject&) {
                                 before = std::exchange(now, shownPage());
                                 return now > 1 && now == before;
                             });
        return settled ? now : 0;
    };

    Key(u"ctrl+p"_s);
    qint64 longest = 0;
    bool waitSeen = false;
    ASSERT_TRUE(AnswersUntil(app, u"the preview with its pages"_s, [&](const QJsonObject&) {
        if (!app.FindWidget(kPreview).valid())
            return false;
        waitSeen = waitSeen || waiting();
        return !waiting() && shownPage() == 1;
    }, longest, 600000)) << app.OutputTail().toStdString();
    EXPECT_TRUE(waitSeen) << "the wait and its Cancel while the pages were laid out";
    EXPECT_LT(longest, kLongestSilenceMs) << "the window did not answer for " << longest << " ms";
    RecordProperty("longestUnansweredMs", int(longest));
    std::printf("longest unanswered ping until the pages came: %lld ms\n", static_cast<long long>(longest));
    KeepShot(u"long-topic-preview"_s);
    const int pages = lastPage();
    EXPECT_GT(pages, 100);
    KeepShot(u"long-topic-preview-last"_s);

    // A larger font size (the slider's handle clicked, then Page Up): laid
    // out again behind the wait, on more pages.
    const TWidget slider = app.FindWidget(u"trackBar"_s, kPreview);
    ASSERT_TRUE(slider.valid());
    const QRect r = slider.rect();
    Click(QPoint(r.left() + 8 + (r.width() - 16) / 5, r.center().y()));  // at 0 of -5..20
    ASSERT_TRUE(app.WaitFor(u"the slider focused"_s, [&](const QJsonObject&) {
        return app.FindWidget(u"trackBar"_s, kPreview).info.value(u"focus"_s).toBool();
    }));
    Key(u"Page_Up"_s);
    longest = 0;
    ASSERT_TRUE(AnswersUntil(app, u"the pages of the larger size"_s, [&](const QJsonObject&) {
        return !waiting() && shownPage() == 1;
    }, longest, 300000)) << app.OutputTail().toStdString();
    EXPECT_LT(longest, kLongestSilenceMs) << "the window did not answer for " << longest << " ms";
    std::printf("longest unanswered ping at the larger size: %lld ms\n", static_cast<long long>(longest));
    EXPECT_GT(lastPage(), pages);
    KeepShot(u"long-topic-preview-larger"_s);
    // The whole last page, then at its size: the pages in sight painted.
    ASSERT_TRUE(app.ClickButtonOf(u"cmdZoomWholePage"_s, kPreview));
    KeepShot(u"long-topic-preview-whole-page"_s);
    ASSERT_TRUE(app.ClickButtonOf(u"cmdZoom100"_s, kPreview));
    KeepShot(u"long-topic-preview-actual-size"_s);

    // The page setup confirmed: laid out again behind the wait, whose
    // Cancel closes the preview, the window answering.
    ASSERT_TRUE(app.ClickButtonOf(u"cmdPageSetup"_s, kPreview));
    TWidget setup;
    ASSERT_TRUE(app.WaitForWidget(u"frmPageSetup"_s, setup)) << app.OutputTail().toStdString();
    ASSERT_TRUE(app.ClickWidget(u"cmdOK"_s, u"frmPageSetup"_s));
    ASSERT_TRUE(app.WaitFor(u"the wait after the page setup"_s, [&](const QJsonObject&) { return waiting(); }));
    KeepShot(u"long-topic-preview-waiting"_s);
    ASSERT_TRUE(app.ClickWidget(u"cmdCancelWait"_s, kPreview));
    longest = 0;
    ASSERT_TRUE(AnswersUntil(app, u"the preview closed by Cancel"_s, [&](const QJsonObject&) {
        return !app.FindWidget(kPreview).valid();
    }, longest));
    EXPECT_LT(longest, kLongestSilenceMs) << "the window did not answer for " << longest << " ms";

    // The program closed with the preview up, its pages still laid out:
    // it ends, and cleanly.
    ASSERT_TRUE(ClickIntoTheBookReader(app, u"the reader holding the keyboard again"_s));
    Key(u"ctrl+p"_s);
    ASSERT_TRUE(app.WaitFor(u"the preview again, laying out"_s, [&](const QJsonObject&) {
        return app.FindWidget(kPreview).valid();
    }));
    const TWidget main = WindowOfClass(app.Widgets(), u"TMainReaderForm"_s);
    ASSERT_TRUE(main.valid());
    ASSERT_TRUE(AskWindowToClose(main.info.value(u"wid"_s).toString()));
    ASSERT_TRUE(app.WaitForEnd()) << app.OutputTail().toStdString();
    EXPECT_EQ(app.ExitCode(), 0);
    EXPECT_FALSE(app.Crashed());
}

namespace {

// 27,000 paragraphs of 50 characters without a reference: 1.35 million
// characters, shown whole and editable.
QString MakeFolderWithABigNote(const QString& folder)
{
    return MakeFolderWithARepeatedTopic(folder, 27000,
                                        u"A line of the big note, and no verse named in it.\\par "_s);
}

// The links of the book view in sight whose text is text.
int LinksWithText(const QJsonObject& view, const QString& text)
{
    int n = 0;
    for (const QJsonValue& l : view.value(u"links"_s).toArray())
        n += l.toObject().value(u"text"_s).toString() == text;
    return n;
}

}  // namespace

// Regression: a line pasted with Shift (Shift+Insert) into a topic of 1.35
// million characters held the window for seconds before its references
// became links, for the detection went over the whole topic. It goes over
// the pasted lines only: the window answers all along, the references are
// links at once and stay with the topic.
TEST_F(E2eTest, AShiftPasteIntoABigTopicLeavesTheWindowAnsweringAndLinksIt)
{
    TProgram& app = App();
    const QString folder = QFileInfo(ProgramFolder()).absolutePath() + u"/program-big-note-paste"_s;
    ASSERT_EQ(MakeFolderWithABigNote(folder), QString());
    app.SetProgramFolder(folder);
    ASSERT_TRUE(StartWithOneBibleView(app));
    ASSERT_TRUE(OpenMyNotes(app)) << Describe(app.LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(app, u"Second"_s));
    ASSERT_TRUE(app.WaitFor(u"the big note shown, to be written in"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return !v.value(u"topicLoading"_s).toBool(true) &&
               v.value(u"readerText"_s).toString().startsWith(u"A line of the big note"_s) &&
               !v.value(u"editing"_s).toObject().value(u"readOnly"_s).toBool(true);
    }, 120000)) << Describe(app.LastState()).toStdString().substr(0, 2000);
    ASSERT_TRUE(ClickIntoTheBookReader(app));
    Key(u"ctrl+End"_s);
    ASSERT_TRUE(app.WaitFor(u"the caret at the end"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"caretAtEnd"_s).toBool();
    }));
    ASSERT_TRUE(CopyRtfElsewhere("{\\rtf1\\ansi Pasted: see John 3:16 and Rom 8:28.}"));
    Key(u"shift+Insert"_s);
    qint64 longest = 0;
    ASSERT_TRUE(AnswersUntil(app, u"the pasted references links"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return LinksWithText(v, u"John 3:16"_s) == 1 && LinksWithText(v, u"Rom 8:28"_s) == 1;
    }, longest, 120000)) << QJsonDocument(BookView(app.LastState())).toJson().left(3000).toStdString();
    EXPECT_LT(longest, kLongestSilenceMs) << "the window did not answer for " << longest << " ms";
    RecordProperty("longestUnansweredMs", int(longest));
    std::printf("longest unanswered ping: %lld ms\n", static_cast<long long>(longest));
    KeepShot(u"big-note-shift-paste"_s);

    // Stored with the topic (the store of a topic this size is not timed
    // here): another topic and back shows the links again.
    ASSERT_TRUE(ShowTopic(app, u"First"_s));
    ASSERT_TRUE(ShowTopic(app, u"Second"_s));
    ASSERT_TRUE(app.WaitFor(u"the big note read again"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return !v.value(u"topicLoading"_s).toBool(true) &&
               v.value(u"readerText"_s).toString().startsWith(u"A line of the big note"_s);
    }, 120000)) << Describe(app.LastState()).toStdString().substr(0, 2000);
    ASSERT_TRUE(ClickIntoTheBookReader(app, u"the reader holding the keyboard again"_s));
    Key(u"ctrl+End"_s);
    ASSERT_TRUE(app.WaitFor(u"the stored links in sight"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return LinksWithText(v, u"John 3:16"_s) == 1 && LinksWithText(v, u"Rom 8:28"_s) == 1;
    }, 120000)) << QJsonDocument(BookView(app.LastState())).toJson().left(3000).toStdString();
    KeepShot(u"big-note-paste-stored"_s);
    ASSERT_TRUE(app.Close());
}

// A paste that would take the topic past what an editor holds was stored
// whole, and after a restart the topic opened read-only, cut. Now it is
// refused with a box that says how long the topic would become, and the
// topic stays as it was: nothing went in, nothing to store.
TEST_F(E2eTest, APastePastWhatAnEditorHoldsIsRefusedAndTheTopicStaysAsItWas)
{
    TProgram& app = App();
    const QString folder = QFileInfo(ProgramFolder()).absolutePath() + u"/program-big-note-refused"_s;
    ASSERT_EQ(MakeFolderWithABigNote(folder), QString());
    app.SetProgramFolder(folder);
    ASSERT_TRUE(StartWithOneBibleView(app));
    ASSERT_TRUE(OpenMyNotes(app)) << Describe(app.LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(app, u"Second"_s));
    ASSERT_TRUE(app.WaitFor(u"the big note shown, to be written in"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return !v.value(u"topicLoading"_s).toBool(true) &&
               v.value(u"readerText"_s).toString().startsWith(u"A line of the big note"_s) &&
               !v.value(u"editing"_s).toObject().value(u"readOnly"_s).toBool(true);
    }, 120000)) << Describe(app.LastState()).toStdString().substr(0, 2000);
    ASSERT_TRUE(ClickIntoTheBookReader(app));
    Key(u"ctrl+End"_s);
    ASSERT_TRUE(app.WaitFor(u"the caret at the end"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"caretAtEnd"_s).toBool();
    }));
    const int paragraphs = BookView(app.LastState()).value(u"paragraphs"_s).toInt();

    // 700,000 characters more would make a topic of 2,049,999 (the note's
    // last paragraph end is the document's own).
    QString huge;
    for (int i = 0; i < 700000 / 50; ++i)
        huge += QString(49, u'w') + u'\n';
    ASSERT_TRUE(CopyElsewhere(huge));
    Key(u"ctrl+v"_s);
    QString said;
    ASSERT_TRUE(app.WaitFor(u"the refusal"_s, [&](const QJsonObject& s) {
        said = s.value(u"activeModal"_s).toObject().value(u"text"_s).toString();
        return said.startsWith(u"Nothing was pasted"_s);
    }, 120000)) << Describe(app.LastState()).toStdString().substr(0, 2000);
    EXPECT_TRUE(said.contains(QRegularExpression(u"would be 2.?049.?999 characters long"_s))) << said.toStdString();
    EXPECT_TRUE(said.contains(QRegularExpression(u"fewer than 2.?000.?000 characters"_s))) << said.toStdString();
    KeepShot(u"big-note-paste-refused"_s);
    ASSERT_TRUE(AnswerBox(app, u"OK"_s));
    ASSERT_TRUE(app.WaitFor(u"the box gone, the topic as it was"_s, [&](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        const QJsonObject editing = v.value(u"editing"_s).toObject();
        return s.value(u"activeModal"_s).toObject().isEmpty() && v.value(u"paragraphs"_s).toInt() == paragraphs &&
               !v.value(u"pasting"_s).toBool(true) && !editing.value(u"readOnly"_s).toBool(true) &&
               !editing.value(u"modified"_s).toBool(true) && v.value(u"caretAtEnd"_s).toBool();
    })) << Describe(app.LastState()).toStdString().substr(0, 2000);
    KeepShot(u"big-note-paste-refused-after"_s);
    ASSERT_TRUE(app.Close());
}

// Regression: the whole of one note dragged into another, to be moved, with
// the drop refused as too long for the second: the first note still gave its
// words up, and they were nowhere. A refused drop is not taken: both notes
// stay as they were.
TEST_F(E2eTest, ARefusedDropLeavesTheDraggedWordsWhereTheyWere)
{
    TProgram& app = App();
    const QString folder = QFileInfo(ProgramFolder()).absolutePath() + u"/program-big-note-drop"_s;
    ASSERT_EQ(MakeFolderWithABigNote(folder), QString());
    // First: 14,000 lines of 50 characters, 700,000 characters.
    ASSERT_EQ(RunSql(folder + u"/Books/mine.dct.qvm"_s,
                     u"update content set data = cast('{\\rtf1 ' || replace(hex(zeroblob(14000)), '00', "
                     u"'A line of the first note, to be dragged elsewhere.\\par ') || '}' as blob) "
                     u"where topic_id = (select id from topics where subject = 'First');"_s),
              QString());
    app.SetProgramFolder(folder);
    ASSERT_TRUE(StartWithOneBibleView(app));
    const auto shown = [&app](const QString& begins) {
        return app.WaitFor(u"the note shown, to be written in"_s, [&](const QJsonObject& s) {
            const QJsonObject v = BookView(s);
            return !v.value(u"topicLoading"_s).toBool(true) &&
                   v.value(u"readerText"_s).toString().startsWith(begins) &&
                   !v.value(u"editing"_s).toObject().value(u"readOnly"_s).toBool(true);
        }, 120000);
    };
    ASSERT_TRUE(OpenMyNotes(app)) << Describe(app.LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(app, u"Second"_s));
    ASSERT_TRUE(shown(u"A line of the big note"_s)) << Describe(app.LastState()).toStdString().substr(0, 2000);
    const QString target = BookView(app.LastState()).value(u"name"_s).toString();
    ASSERT_TRUE(OpenMyNotes(app)) << Describe(app.LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(app, u"First"_s));
    ASSERT_TRUE(shown(u"A line of the first note"_s)) << Describe(app.LastState()).toStdString().substr(0, 2000);
    const QString source = BookView(app.LastState()).value(u"name"_s).toString();
    ASSERT_NE(source, target);

    const auto readerOf = [](const QJsonObject& view) {
        const QJsonObject r = view.value(u"parts"_s).toObject().value(u"reader"_s).toObject();
        return QRect(r.value(u"x"_s).toInt(), r.value(u"y"_s).toInt(), r.value(u"w"_s).toInt(), r.value(u"h"_s).toInt());
    };
    const QRect from = readerOf(BookViewNamed(app.LastState(), source));
    const QRect to = readerOf(BookViewNamed(app.LastState(), target));
    ASSERT_FALSE(from.isEmpty());
    ASSERT_FALSE(to.isEmpty());
    Click(from.center());
    ASSERT_TRUE(app.WaitFor(u"the dragged note's reader holding the keyboard"_s, [](const QJsonObject& s) {
        return s.value(u"focus"_s).toString() == u"reader"_s;
    }));
    Key(u"ctrl+a"_s);
    const int sourceParagraphs = BookViewNamed(app.State(), source).value(u"paragraphs"_s).toInt();
    const int targetParagraphs = BookViewNamed(app.LastState(), target).value(u"paragraphs"_s).toInt();
    Press(from.center());
    DragTo(from.center(), to.center(), 8);
    MoveTo(to.center() + QPoint(1, 0));
    Release();
    QString said;
    ASSERT_TRUE(app.WaitFor(u"the refusal"_s, [&](const QJsonObject& s) {
        said = s.value(u"activeModal"_s).toObject().value(u"text"_s).toString();
        return said.startsWith(u"Nothing was pasted"_s);
    }, 120000)) << Describe(app.LastState()).toStdString().substr(0, 2000);
    KeepShot(u"big-note-drop-refused"_s);
    ASSERT_TRUE(AnswerBox(app, u"OK"_s));
    EXPECT_TRUE(app.WaitFor(u"the box gone, both notes as they were"_s, [&](const QJsonObject& s) {
        const QJsonObject a = BookViewNamed(s, source), b = BookViewNamed(s, target);
        return s.value(u"activeModal"_s).toObject().isEmpty() &&
               a.value(u"paragraphs"_s).toInt() == sourceParagraphs &&
               a.value(u"readerText"_s).toString().startsWith(u"A line of the first note"_s) &&
               !a.value(u"editing"_s).toObject().value(u"modified"_s).toBool(true) &&
               b.value(u"paragraphs"_s).toInt() == targetParagraphs &&
               !b.value(u"editing"_s).toObject().value(u"modified"_s).toBool(true);
    })) << QJsonDocument(BookViewNamed(app.LastState(), source)).toJson().left(2000).toStdString();
    KeepShot(u"big-note-drop-refused-after"_s);
    ASSERT_TRUE(app.Close());
}

// The words typed into a note of 1.35 million characters, and File > Exit
// at once: the store that goes with the settings makes the note's content
// on another thread, and the program ends only once that content is in the
// file. After a restart the note holds every word, and is editable.
TEST_F(E2eTest, WordsTypedIntoALongNoteJustBeforeExitAreStored)
{
    TProgram& app = App();
    const QString folder = QFileInfo(ProgramFolder()).absolutePath() + u"/program-big-note-exit"_s;
    ASSERT_EQ(MakeFolderWithABigNote(folder), QString());
    app.SetProgramFolder(folder);
    ASSERT_TRUE(StartWithOneBibleView(app));
    ASSERT_TRUE(OpenMyNotes(app)) << Describe(app.LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(app, u"Second"_s));
    const auto shownEditable = [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return !v.value(u"topicLoading"_s).toBool(true) &&
               v.value(u"readerText"_s).toString().startsWith(u"A line of the big note"_s) &&
               !v.value(u"editing"_s).toObject().value(u"readOnly"_s).toBool(true);
    };
    ASSERT_TRUE(app.WaitFor(u"the big note shown, to be written in"_s, shownEditable, 120000))
        << Describe(app.LastState()).toStdString().substr(0, 2000);
    ASSERT_TRUE(ClickIntoTheBookReader(app));
    Key(u"ctrl+End"_s);
    Type(u" zebra quill"_s);
    ASSERT_TRUE(app.WaitFor(u"the words typed"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"editing"_s).toObject().value(u"modified"_s).toBool() &&
               BookView(s).value(u"caretAtEnd"_s).toBool();
    }));
    ASSERT_TRUE(app.Close());
    const QString module = folder + u"/Books/mine.dct.qvm"_s;
    QString stored;
    ASSERT_EQ(RunSql(module,
                     u"select instr(cast(data as text), 'zebra quill') > 0 from content "
                     u"where topic_id = (select id from topics where subject = 'Second');"_s,
                     &stored),
              QString());
    EXPECT_EQ(stored, u"1"_s);

    ASSERT_TRUE(app.Start());
    ASSERT_TRUE(ShowTopic(app, u"Second"_s)) << Describe(app.LastState()).toStdString();
    ASSERT_TRUE(app.WaitFor(u"the note read again, editable"_s, shownEditable, 120000))
        << Describe(app.LastState()).toStdString().substr(0, 2000);

    // Words stored at rest (their content made on another thread) are in
    // the file once the view says so: a power cut then loses nothing.
    ASSERT_TRUE(ClickIntoTheBookReader(app, u"the reader holding the keyboard again"_s));
    Key(u"ctrl+End"_s);
    Type(u" otter"_s);
    ASSERT_TRUE(app.WaitFor(u"the words typed"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"editing"_s).toObject().value(u"modified"_s).toBool();
    }));
    ASSERT_TRUE(app.WaitFor(u"the words stored at rest"_s, [](const QJsonObject& s) {
        return !BookView(s).value(u"editing"_s).toObject().value(u"modified"_s).toBool(true);
    }, 120000)) << Describe(app.LastState()).toStdString().substr(0, 2000);
    app.Kill();
    ASSERT_EQ(RunSql(module,
                     u"select instr(cast(data as text), 'zebra quill otter') > 0 from content "
                     u"where topic_id = (select id from topics where subject = 'Second');"_s,
                     &stored),
              QString());
    EXPECT_EQ(stored, u"1"_s);
}
