// Scenarios of topics moved between modules and comments added by a link, where the target or the source cannot take them.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

// Clicks the module tab of the view whose text is text.
testing::AssertionResult ClickTabOf(const QJsonObject& view, const QString& text)
{
    for (const QJsonValue& t : view.value(u"tabs"_s).toArray()) {
        const QJsonObject tab = t.toObject();
        if (tab.value(u"text"_s).toString().remove(u'&').trimmed() != text || !tab.contains(u"geometry"_s))
            continue;
        const QJsonObject g = tab.value(u"geometry"_s).toObject();
        Click(QPoint(g.value(u"x"_s).toInt() + g.value(u"w"_s).toInt() / 2,
                     g.value(u"y"_s).toInt() + g.value(u"h"_s).toInt() / 2));
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "no tab " << text.toStdString() << " on the bar";
}

// A program folder with the reader's dictionary "mine" (First, Second),
// whose topic Second has damaged content (a compressed value that does not
// inflate), and a second dictionary of the reader's own, "other" (Alpha,
// Beta). Empty when ready, else why not.
QString MakeFolderWithADamagedTopic(const QString& folder, QString& damagedHex)
{
    if (QString why = MakeFolderWithAUserDictionary(folder); !why.isEmpty())
        return why;
    const QString entries = folder + u"/other.txt"_s;
    QFile f(entries);
    if (!f.open(QIODevice::WriteOnly))
        return u"cannot write "_s + entries;
    f.write("$$$Alpha\n<p>The alpha note.</p>\n$$$Beta\n<p>The beta note.</p>\n");
    f.close();
    QProcess tool;
    tool.start(QStringLiteral(QV_MAKE_MODULE), {u"dictionary"_s, folder + u"/Books/other.dct.qvm"_s, entries,
                                                u"id=other"_s, u"user=1"_s, u"title=Other notes"_s, u"abbrev=Other"_s});
    if (!tool.waitForFinished(Scaled(60000)) || tool.exitCode() != 0)
        return u"qv_make_module failed: "_s + QString::fromLocal8Bit(tool.readAll());
    // A zlib stream that is none, followed by the mark of compressed data.
    damagedHex = QString::fromLatin1(QByteArray("not a zlib stream at all").toHex().toUpper()) +
                 u"3751A0647817A5170109C10418C9CA0017436DDE09A7E94D306A666309F0"_s;
    return RunSql(folder + u"/Books/mine.dct.qvm"_s,
                  u"update content set data = X'%1' where topic_id = (select id from topics where subject = 'Second');"_s
                      .arg(damagedHex));
}

// Drags the row of the source view onto the upper edge of the target view's
// row, with Shift held when move is asked (a move between two trees).
void DragRow(const QJsonObject& fromRow, const QJsonObject& toRow, int rowHeight, bool move)
{
    const QPoint from = At(fromRow);
    const QPoint to(At(toRow).x(), At(toRow).y() - rowHeight / 2 + 2);
    if (move)
        HoldKey(u"shift"_s, true);
    Press(from);
    DragTo(from, to, 8);
    MoveTo(to + QPoint(1, 0));
    Release();
    if (move)
        HoldKey(u"shift"_s, false);
}

}  // namespace

// A topic of the reader's own dictionary whose content cannot be read is
// dragged into another dictionary of theirs, copied and then moved (Shift):
// each time the drop stops with the reason and offers to undo, nothing is
// made in the target, and the topic stays in its module file.
TEST_F(E2eTest, UnreadableTopicDraggedToAnotherModuleIsNeitherCopiedNorMoved)
{
    const QString folder = QFileInfo(ProgramFolder()).absolutePath() + u"/program-damaged-topic"_s;
    QString damaged;
    const QString why = MakeFolderWithADamagedTopic(folder, damaged);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    const QString mine = folder + u"/Books/mine.dct.qvm"_s;
    const QString other = folder + u"/Books/other.dct.qvm"_s;
    App().SetProgramFolder(folder);
    ASSERT_TRUE(StartWithOneBibleView(App()));
    ASSERT_TRUE(OpenMyNotes(App())) << Describe(App().LastState()).toStdString();
    const QString first = BookView(App().LastState()).value(u"name"_s).toString();

    // A second book view at the right, showing "other".
    ASSERT_TRUE(App().ClickButtonOf(u"actNewBookView"_s));
    TWidget right;
    ASSERT_TRUE(App().WaitForWidget(u"DockToPalette1"_s, right));
    Click(right.center());
    QString second;
    ASSERT_TRUE(App().WaitFor(u"a second book view"_s, [&](const QJsonObject& s) {
        for (const QJsonValue& v : s.value(u"bookViews"_s).toArray())
            if (const QJsonObject o = v.toObject(); o.value(u"name"_s).toString() != first && BookViewPartsShown(o)) {
                second = o.value(u"name"_s).toString();
                return true;
            }
        return false;
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ClickTabOf(BookViewNamed(App().LastState(), second), u"Other"_s));
    ASSERT_TRUE(App().WaitFor(u"the other dictionary in the second view"_s, [&](const QJsonObject& s) {
        const QJsonObject v = BookViewNamed(s, second);
        return v.value(u"module"_s).toString() == u"other"_s && RowTexts(v) == QStringList{u"Alpha"_s, u"Beta"_s};
    })) << Describe(App().LastState()).toStdString();

    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "moved" : "copied");
        const QJsonObject source = BookViewNamed(App().LastState(), first);
        const QJsonObject target = BookViewNamed(App().LastState(), second);
        ASSERT_EQ(RowTexts(source), (QStringList{u"First"_s, u"Second"_s}));
        const int h = At(RowOf(target, u"Beta"_s)).y() - At(RowOf(target, u"Alpha"_s)).y();
        ASSERT_GT(h, 4);
        DragRow(RowOf(source, u"Second"_s), RowOf(target, u"Alpha"_s), h, move);
        ASSERT_TRUE(App().WaitFor(u"the refusal with its reason"_s, [](const QJsonObject& s) {
            return s.value(u"activeModal"_s).toObject().value(u"text"_s).toString().contains(u"cannot be read"_s);
        })) << Describe(App().LastState()).toStdString() << App().OutputTail(20).toStdString();
        const QString text = App().LastState().value(u"activeModal"_s).toObject().value(u"text"_s).toString();
        EXPECT_TRUE(text.contains(u"[Second]"_s)) << text.toStdString();
        EXPECT_TRUE(text.contains(u"undo the whole operation"_s)) << text.toStdString();
        KeepShot(move ? u"damaged-move-refused"_s : u"damaged-copy-refused"_s);
        ASSERT_TRUE(AnswerBox(App(), u"Yes"_s));
        ASSERT_TRUE(App().WaitFor(u"both modules as they were"_s, [&](const QJsonObject& s) {
            return s.value(u"activeModal"_s).toObject().isEmpty() &&
                   RowTexts(BookViewNamed(s, first)) == QStringList{u"First"_s, u"Second"_s} &&
                   RowTexts(BookViewNamed(s, second)) == QStringList{u"Alpha"_s, u"Beta"_s};
        })) << Describe(App().LastState()).toStdString();
    }
    KeepShot(u"damaged-kept"_s);
    ASSERT_TRUE(App().Close());
    EXPECT_EQ(SqlValue(mine, u"select hex(data) from content where topic_id = (select id from topics where "
                             "subject = 'Second');"_s),
              damaged);
    EXPECT_EQ(SqlValue(mine, u"select count(*) from topics;"_s), u"2"_s);
    EXPECT_EQ(SqlValue(other, u"select group_concat(subject, ',') from (select subject from topics order by id);"_s),
              u"Alpha,Beta"_s);
}

// A published commentary whose entry carries the "add new comment" command
// as a link: following it adds no entry (the Edit menu offers none there
// either), and the module file keeps its entries.
TEST_F(E2eTest, AddCommentLinkInAPublishedCommentaryAddsNothing)
{
    const QString folder = QFileInfo(ProgramFolder()).absolutePath() + u"/program-published-comment"_s;
    const QString why = MakeFolderWithTheSampleBooks(folder);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    const QString file = folder + u"/Books/mhcc.cmt.qvm"_s;
    // The first entry, with a link to add a comment on a verse that has none.
    const int tid = SqlValue(file, u"select topic_id from bible_refs order by bi, ci, fvi, topic_id limit 1;"_s).toInt();
    ASSERT_GT(tid, 0);
    const QString verse = u"66.22.21"_s;
    ASSERT_EQ(SqlValue(file, u"select count(*) from bible_refs where bi=66 and ci=22 and fvi=21 and tvi in (0, 21);"_s),
              u"0"_s);
    const QByteArray rtf = "{\\rtf1\\ansi A note. {\\field{\\*\\fldinst HYPERLINK \"qv://[cmd]?t=" + verse.toLatin1() +
                           "&cmd=AddNewComment\"}{\\fldrslt Add a comment here}}\\par}";
    ASSERT_TRUE(RunSql(file, u"update content set data = X'%1' where topic_id = %2; update bible_refs set content_type = "
                             "'rtf' where topic_id = %2;"_s.arg(QString::fromLatin1(rtf.toHex())).arg(tid))
                    .isEmpty());
    const QString entries = u"select count(*) || '/' || group_concat(topic_id) from bible_refs;"_s;
    const QString before = SqlValue(file, entries);
    ASSERT_FALSE(before.isEmpty());

    App().SetProgramFolder(folder);
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().ClickButtonOf(u"actNewBookView"_s));
    TWidget below;
    ASSERT_TRUE(App().WaitForWidget(u"DockToPalette3"_s, below));
    Click(below.center());
    ASSERT_TRUE(App().WaitFor(u"a book view"_s, [](const QJsonObject& s) {
        return !BookView(s).value(u"tabs"_s).toArray().isEmpty() && BookViewPartsShown(BookView(s));
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ClickBookTab(App(), u"MHCC"_s)) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().WaitFor(u"the commentary's entries"_s, [&](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        if (v.value(u"module"_s).toString() != u"MHCC"_s)
            return false;
        for (const QJsonValue& r : v.value(u"rows"_s).toArray())
            if (r.toObject().value(u"tid"_s).toInt() == tid)
                return true;
        return false;
    })) << Describe(App().LastState()).toStdString();
    QJsonObject row, next;
    for (const QJsonValue& r : BookView(App().LastState()).value(u"rows"_s).toArray()) {
        if (r.toObject().value(u"tid"_s).toInt() == tid)
            row = r.toObject();
        else if (!row.isEmpty() && next.isEmpty() && r.toObject().value(u"tid"_s).toInt() > 0)
            next = r.toObject();
    }
    ASSERT_FALSE(next.isEmpty());
    Click(At(row));
    QJsonObject link;
    ASSERT_TRUE(App().WaitFor(u"the entry with its link"_s, [&](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        for (const QJsonValue& l : v.value(u"links"_s).toArray())
            if (l.toObject().value(u"target"_s).toString().contains(u"AddNewComment"_s))
                link = l.toObject();
        return v.value(u"topic"_s).toInt() == tid && !link.isEmpty();
    })) << Describe(App().LastState()).toStdString();
    EXPECT_TRUE(BookView(App().LastState()).value(u"editing"_s).toObject().value(u"editButton"_s).toObject().isEmpty());
    KeepShot(u"published-comment-link"_s);
    Click(At(link));
    // The click comes first; the next entry shown afterwards proves it was
    // taken: the view still shows the published entries only.
    Click(At(next));
    ASSERT_TRUE(App().WaitFor(u"the next entry"_s, [&](const QJsonObject& s) {
        return BookView(s).value(u"topic"_s).toInt() == next.value(u"tid"_s).toInt() &&
               s.value(u"activeModal"_s).toObject().isEmpty();
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"published-comment-after-link"_s);
    ASSERT_TRUE(App().Close());
    EXPECT_EQ(SqlValue(file, entries), before);
}
