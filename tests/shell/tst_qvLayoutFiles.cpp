/*
 * Checks how a window layout becomes file bytes and comes back, and which texts and files are
 * turned away on import. Layout text goes through FileBytes to disk, and ReadLayoutFile brings it
 * back with a fault code that ImportFailureText turns into words for the reader. LayoutText and
 * IsUsableLayout are also tested directly, on bytes and text in memory. The usability and file
 * tests start from the same WholeLayoutLines and damage it in one way per case. The remaining
 * tests cover names, save percentages and the moment progress text is due.
 */
#include "qvLayoutFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
namespace L = LayoutFiles;

namespace {

// The UTF-8 byte order mark. FileBytes writes it, but LayoutText also takes a file that lacks it.
const QByteArray kBom("\xEF\xBB\xBF");

// The file is the mark, the header and the text, each line ending CR LF
// whatever the text used; reading it gives the text back with CR LF.
TEST(LayoutFiles, FileBytesAreBomHeaderAndCrLfLinesAndReadBack)
{
    // The line ends are mixed on purpose: a bare LF, a CR LF and a lone CR. The letters outside
    // ASCII at the end show that the text survives the encoding.
    const QString text = u"[general]\nactive.bible.view=_bible_view_1\r\n[tlbx._bible_view_dock_1]\rVisible=1\r\nName=Añо"_s;
    const QByteArray bytes = L::FileBytes(text);
    EXPECT_TRUE(bytes.startsWith(kBom + "_Quorvel_layout_\r\n[general]\r\n"));
    // Equal counts mean that no LF stands without its CR. A lone CR would slip past this check and
    // is caught by the comparison of the text read back.
    EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));
    const std::optional<QString> back = L::LayoutText(bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, u"[general]\r\nactive.bible.view=_bible_view_1\r\n[tlbx._bible_view_dock_1]\r\nVisible=1\r\nName=Añо"_s);
}

// Outside input: only an exact first line opens a file, and nothing larger
// than 1 MB is taken.
TEST(LayoutFiles, OnlyAnExactHeaderWithinOneMegabyteIsALayout)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        std::optional<QString> text;
    };
    const QByteArray big = kBom + "_Quorvel_layout_\r\n[general]\r\nx=" + QByteArray(L::MaxLayoutFileBytes, 'a');
    // Lands exactly on the limit: the header has 16 bytes, CR LF 2 and "x=" 2, so 20 bytes plus
    // MaxLayoutFileBytes - 20 of filler. The mark is left out because its 3 bytes would push the
    // file over.
    const QByteArray fits = QByteArray("_Quorvel_layout_\r\nx=") + QByteArray(L::MaxLayoutFileBytes - 20, 'a');
    const Case cases[] = {
        {"no mark, LF lines", "_Quorvel_layout_\n[general]\nx=1", u"[general]\r\nx=1"_s},
        {"header only", kBom + "_Quorvel_layout_", u""_s},
        {"no header", kBom + "[general]\r\nx=1", std::nullopt},
        {"header with a space", kBom + "_Quorvel_layout_ \r\n[general]", std::nullopt},
        {"header in other case", kBom + "_quorvel_layout_\r\n[general]", std::nullopt},
        {"header on the second line", kBom + "\r\n_Quorvel_layout_\r\n[general]", std::nullopt},
        {"empty file", QByteArray(), std::nullopt},
        {"over 1 MB", big, std::nullopt},
        {"exactly 1 MB", fits, u"x="_s + QString(L::MaxLayoutFileBytes - 20, u'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Compares optionals, so a refused file (no value) differs from a file with only a header,
        // which is accepted with an empty text.
        EXPECT_EQ(L::LayoutText(c.bytes), c.text);
    }
}

// A whole layout as the writer makes it: the views, then their panels and
// the tree's, then the docks.
QStringList WholeLayoutLines()
{
    // The order matters to the tests below, which cut this list at a section name. The negative
    // positions and FloatLeft=32767 are values that must still pass as sane.
    return {u"[general]"_s, u"pos.Left=-20"_s, u"pos.Width=1900"_s,
            u"[tlbx._bible_view_1]"_s, u"dbv.view.type=0"_s,
            u"[tlbx._book_view_2]"_s, u"bkv.tree.width=200"_s,
            u"[tlbx._dck_panel_bible_tree]"_s, u"Visible=1"_s,
            u"[tlbx._bible_view_dock_1]"_s, u"Visible=1"_s, u"ClientWidth=800"_s, u"minmax.dp.OldFloatPos.x=-300"_s,
            u"[tlbx._book_view_dock_2]"_s, u"DockedTo=mdckRight"_s, u"FloatLeft=32767"_s,
            u"[tlbx.mdckMain]"_s, u"MultiDockWidth=100"_s};
}

// A text that would leave the window without its views or in boxes no
// screen can show is no usable layout.
TEST(LayoutFiles, OnlyAWholeLayoutWithSaneSizesIsUsable)
{
    const QStringList whole = WholeLayoutLines();
    const auto without = [&](const QString& line) {
        QStringList l = whole;
        l.removeAll(line);
        return l;
    };
    // Inserts after the first match only. "Visible=1" occurs twice, so a line put after it lands
    // in the tree panel's section, not in a dock's. An anchor that is not in the list gives -1 + 1
    // = 0 and would put the line before [general].
    const auto with = [&](const QString& after, const QString& line) {
        QStringList l = whole;
        l.insert(l.indexOf(after) + 1, line);
        return l;
    };
    // A view section needs its panel: cutting before [tlbx._book_view_dock_2] leaves book view 2
    // without one, and the layout is refused. The reverse is fine, as panels without view sections
    // pass. Numbers out of range are refused, but a value that is no number at all does not spoil
    // the layout.
    const struct {
        const char* what;
        QStringList lines;
        bool usable;
    } cases[] = {
        {"whole", whole, true},
        {"panels only (the views take defaults)", {u"[general]"_s, u"[tlbx._book_search_view_dock_3]"_s}, true},
        {"the tree panel only", {u"[general]"_s, u"[tlbx._dck_panel_bible_tree]"_s}, true},
        {"cut before the panels", whole.mid(0, whole.indexOf(u"[tlbx._dck_panel_bible_tree]"_s)), false},
        {"cut between the panels", whole.mid(0, whole.indexOf(u"[tlbx._book_view_dock_2]"_s)), false},
        {"cut in the general section", whole.mid(0, 2), false},
        {"no general section", without(u"[general]"_s), false},
        {"empty", {}, false},
        {"a width beyond the screen", with(u"pos.Left=-20"_s, u"pos.Height=2147483647"_s), false},
        {"a position far off", with(u"Visible=1"_s, u"FloatTop=-2147483648"_s), false},
        {"a dock size beyond", with(u"[tlbx.mdckMain]"_s, u"MultiDockHeight=40000"_s), false},
        {"a size of a panel's last float", with(u"Visible=1"_s, u"minmax.dp.OldFloatSize.width=99999"_s), false},
        {"a text where a number goes", with(u"Visible=1"_s, u"ClientHeight=wide"_s), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(L::IsUsableLayout(c.lines.join(u"\r\n"_s)), c.usable);
    }
}

// A file given for import is looked at before it is opened: a pipe would
// block for good, a device never ends. Each fault has its reason, told with
// the file's name.
TEST(LayoutFiles, ReadLayoutFileRefusesWhatIsNoWholeLayoutFileAndSaysWhy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The QFile closes when the lambda returns, so the bytes are on disk before the path is read.
    // EXPECT is used because ASSERT can only leave a function that returns void.
    const auto file = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const QString whole = WholeLayoutLines().join(u"\r\n"_s);
    const QString fifo = dir.filePath(u"fifo.lyt"_s);
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.filePath(u"zero.lyt"_s);
    // The path itself is a symbolic link, so the check has to judge what the link leads to.
    ASSERT_TRUE(QFile::link(u"/dev/zero"_s, zero));
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"folder.lyt"_s));
    const QString cut = QString(whole).left(whole.indexOf(u"[tlbx._dck_panel_bible_tree]"_s));
    // Begins as a valid layout, so only its size can be the reason for refusing it.
    QByteArray big = L::FileBytes(whole) + "\r\n;";
    big += QByteArray(L::MaxLayoutFileBytes, ';');

    const struct {
        const char* what;
        QString path;
        L::TLayoutFileFault fault;
    } cases[] = {
        {"whole", file(u"good.lyt"_s, L::FileBytes(whole)), L::TLayoutFileFault::None},
        {"a pipe", fifo, L::TLayoutFileFault::NotAFile},
        {"a link to a device", zero, L::TLayoutFileFault::NotAFile},
        {"a folder", dir.filePath(u"folder.lyt"_s), L::TLayoutFileFault::NotAFile},
        {"missing", dir.filePath(u"missing.lyt"_s), L::TLayoutFileFault::Unreadable},
        {"too large", file(u"big.lyt"_s, big), L::TLayoutFileFault::TooLarge},
        {"empty", file(u"empty.lyt"_s, QByteArray()), L::TLayoutFileFault::Empty},
        {"no header", file(u"nohdr.lyt"_s, "[general]\r\n"), L::TLayoutFileFault::NoHeader},
        {"random bytes", file(u"random.lyt"_s, QByteArray(5000, '\xA7')), L::TLayoutFileFault::NoHeader},
        {"the first half", file(u"trunc.lyt"_s, L::FileBytes(cut)), L::TLayoutFileFault::NotUsable},
        {"the header only", file(u"hdr.lyt"_s, L::FileBytes(QString())), L::TLayoutFileFault::NotUsable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const L::TLayoutFileRead read = L::ReadLayoutFile(c.path);
        EXPECT_EQ(read.fault, c.fault);
        const QString told = L::ImportFailureText(c.path, read);
        // A good file gives the text without the header and no message. With a fault the text
        // stays empty, so a caller cannot apply half a layout, and the message names the path and
        // runs over more than one line.
        if (c.fault == L::TLayoutFileFault::None) {
            EXPECT_EQ(read.text, whole);
            EXPECT_TRUE(told.isEmpty());
        } else {
            EXPECT_TRUE(read.text.isEmpty());
            EXPECT_TRUE(told.contains(c.path)) << told.toStdString();
            EXPECT_GT(told.count(u'\n'), 0) << told.toStdString();
        }
    }
    // The fault is set by hand here, with no file read, to pin the wording for an unusable layout.
    EXPECT_TRUE(L::ImportFailureText(u"x"_s, {L::TLayoutFileFault::NotUsable, {}, {}}).contains(u"not a usable layout"_s));
}

// Export drops each ".lyt" in the chosen name, wherever it stands, and then adds one: "a.lyt.b"
// becomes "a.b" and then "a.b.lyt". The match is case-sensitive, so "My.LYT" keeps its ending and
// gets another. Import drops the folder and the last ending only.
TEST(LayoutFiles, ExportAndImportNames)
{
    struct Case {
        QString chosen, exported;
    };
    for (const Case& c : {Case{u"my.lyt.lyt"_s, u"/d/my.lyt"_s}, Case{u"my"_s, u"/d/my.lyt"_s},
                          Case{u"my.lyt"_s, u"/d/my.lyt"_s}, Case{u"a.lyt.b"_s, u"/d/a.b.lyt"_s},
                          Case{u"My.LYT"_s, u"/d/My.LYT.lyt"_s}}) {
        SCOPED_TRACE(c.chosen.toStdString());
        EXPECT_EQ(L::ExportPath(u"/d"_s, c.chosen), c.exported);
    }
    EXPECT_EQ(L::ImportName(u"/x/Home.lyt"_s), u"Home"_s);
    EXPECT_EQ(L::ImportName(u"/x/a.b.lyt"_s), u"a.b"_s);
}

// Numbers are tried from 1 up until the caption is free, so a gap is filled first: with 1 and 3
// taken the answer is 2. The captions need no order, and case makes them different. A format
// without a number comes back as it is even when taken, since no other number could make it free.
TEST(LayoutFiles, ProposedNameIsTheFirstFreeNumber)
{
    struct Case {
        const char* what;
        QStringList captions;
        QString format, proposed;
    };
    const QString f = u"User layout %d"_s;
    const Case cases[] = {
        {"none", {}, f, u"User layout 1"_s},
        {"1 and 3 taken", {u"User layout 1"_s, u"User layout 3"_s, u"My layouts"_s}, f, u"User layout 2"_s},
        {"1 to 3 taken", {u"User layout 3"_s, u"User layout 1"_s, u"User layout 2"_s}, f, u"User layout 4"_s},
        {"case counts", {u"user layout 1"_s}, f, u"User layout 1"_s},
        {"a format without a number", {u"Mine"_s, u"Mine"_s}, u"Mine"_s, u"Mine"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(L::ProposedName(c.captions, c.format), c.proposed);
    }
}

// The index counts from 0 and the item at hand counts as done, so the value is (i + 1) * 100 / n.
// Halves go to the even neighbour: 0 of 8 is 12.5 and gives 12, 2 of 8 is 37.5 and gives 38.
TEST(LayoutFiles, SavePercentRoundsHalvesToEven)
{
    struct Case {
        int i, n, percent;
    };
    for (const Case& c : {Case{0, 1, 100}, Case{0, 3, 33}, Case{1, 3, 67}, Case{2, 3, 100}, Case{0, 8, 12},
                          Case{2, 8, 38}, Case{4, 8, 62}, Case{0, 200, 0}, Case{199, 200, 100}}) {
        SCOPED_TRACE(testing::Message() << c.i << " of " << c.n);
        EXPECT_EQ(L::SavePercent(c.i, c.n), c.percent);
    }
}

// From 1.5 s on, counted in whole seconds with halves to even.
TEST(LayoutFiles, ProgressTextIsDueFromOneAndAHalfSeconds)
{
    struct Case {
        qint64 sum, step;
        bool due;
    };
    // The two times are judged apart, not added: 1499 and 300 round to 1 and 0 seconds and are not
    // due, nor are 1000 and 1000. One of them reaching 2 rounded seconds is enough, as 1600 does
    // beside 400. 2500 rounds down to 2 and is still due.
    for (const Case& c : {Case{0, 0, false}, Case{1000, 1000, false}, Case{1499, 300, false}, Case{1500, 0, true},
                          Case{1500, 1500, true}, Case{2500, 100, true}, Case{400, 1600, true}}) {
        SCOPED_TRACE(testing::Message() << c.sum << " ms, step " << c.step << " ms");
        EXPECT_EQ(L::LytStatusDue(c.sum, c.step), c.due);
    }
}

}  // namespace
