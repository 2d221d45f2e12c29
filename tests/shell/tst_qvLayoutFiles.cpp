#include "qvLayoutFiles.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace L = LayoutFiles;

namespace {

const QByteArray kBom("\xEF\xBB\xBF");

// The file is the mark, the header and the text, each line ending CR LF
// whatever the text used; reading it gives the text back with CR LF.
TEST(LayoutFiles, FileBytesAreBomHeaderAndCrLfLinesAndReadBack)
{
    const QString text = u"[general]\nactive.bible.view=_bible_view_1\r\n[tlbx._bible_view_dock_1]\rVisible=1\r\nName=Añо"_s;
    const QByteArray bytes = L::FileBytes(text);
    EXPECT_TRUE(bytes.startsWith(kBom + "_Quorvel_layout_\r\n[general]\r\n"));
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
        EXPECT_EQ(L::LayoutText(c.bytes), c.text);
    }
}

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
    for (const Case& c : {Case{0, 0, false}, Case{1000, 1000, false}, Case{1499, 300, false}, Case{1500, 0, true},
                          Case{1500, 1500, true}, Case{2500, 100, true}, Case{400, 1600, true}}) {
        SCOPED_TRACE(testing::Message() << c.sum << " ms, step " << c.step << " ms");
        EXPECT_EQ(L::LytStatusDue(c.sum, c.step), c.due);
    }
}

}  // namespace
