/*
 * Covers the data module that holds the shared picture lists, style sheets and dialogs, together
 * with the language flags and the image list type beneath it. The lists are looked up by name and
 * must line up row by row with the language table. Flags are tried with a missing folder, a broken
 * file and the system's set, with a drawn badge as the substitute. Most tests build a module or
 * list of their own, so they can run in any order.
 */
#include "qvLangCodes.h"
#include "qvRichDoc.h"
#include "uDataMod.h"

#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(DataMod, PictureListsByName)
{
    TdataMod dm;
    for (const char* name : {"imgList", "imgListPNG16X16", "imgListPNGSearch", "imgListTabs8x16", "imgLstDots",
                             "imgList1Pixel", "imgListRP25x25", "imgLst1DM", "m"}) {
        SCOPED_TRACE(name);
        // Fatal on purpose: the size checks below dereference two of these lists, so a missing one
        // must end the test first.
        ASSERT_NE(dm.ImageList(QString::fromLatin1(name)), nullptr);
    }
    EXPECT_EQ(dm.ImageList(u"imgListTabs8x16"_s)->IconSize(), QSize(8, 16));
    EXPECT_EQ(dm.ImageList(u"imgListRP25x25"_s)->IconSize(), QSize(25, 25));
    EXPECT_EQ(dm.ImageList(u"nonesuch"_s), nullptr);
    EXPECT_EQ(dm.ImageList(u"imgListPNGFlags"_s), dm.imgListPNGFlags);
    for (const auto& sheet : {dm.rvsBibleDef, dm.rvsBookDef, dm.rvsVerseList, dm.rvsReadingPlan})
        EXPECT_NE(sheet, nullptr);
    EXPECT_NE(dm.rvsBibleDef, dm.rvsBookDef) << "four sheets of their own";
}

TEST(DataMod, OneFlagPerLanguageRow)
{
    TdataMod dm;
    // The picture index is the row in the language table, so a different count would shift or drop
    // flags. The loop relies on this check for its indexes.
    ASSERT_EQ(dm.imgListPNGFlags->Count(), int(gc_LangCodes.size()));
    for (size_t row = 0; row < gc_LangCodes.size(); ++row) {
        SCOPED_TRACE(gc_LangCodes[row].code.toString().toStdString());
        EXPECT_EQ(dm.imgListPNGFlags->Name(int(row)), gc_LangCodes[row].code);
    }
    const int german = dm.imgListPNGFlags->IndexOf(u"deu"_s);
    // The list is searched by the code of the row, deu, while the language lookup also takes the
    // alternative code ger. Both have to lead to the same row.
    EXPECT_EQ(german, DataMod_ImageIndexFromLangID(u"ger"_s));
    EXPECT_FALSE(dm.imgListPNGFlags->Icon(german).pixmap(16, 16).isNull());
    // Indexes outside the list yield a null icon, so callers can pass on a failed lookup of -1
    // unchecked. 77 is the test's index past the end.
    EXPECT_TRUE(dm.imgListPNGFlags->Icon(-1).isNull());
    EXPECT_TRUE(dm.imgListPNGFlags->Icon(77).isNull());
}

TEST(DataMod, WithoutTheFlagSetEveryLanguageGetsABadge)
{
    QTemporaryDir empty;
    for (size_t row = 0; row < gc_LangCodes.size(); ++row) {
        const QString code = gc_LangCodes[row].code.toString();
        SCOPED_TRACE(code.toStdString());
        // The folder does not exist at all, which must be handled like a set without the wanted
        // flag: a badge of the full 16 by 16 size, identical to the one drawn straight from the
        // code.
        const QImage flag = LanguageFlagPixmap(int(row), empty.path() + u"/missing"_s).toImage();
        ASSERT_EQ(flag.size(), QSize(16, 16));
        EXPECT_EQ(flag, LanguageBadgePixmap(code).toImage());
    }
    // A row of -1 has no code to draw, so not even a badge comes back.
    EXPECT_TRUE(LanguageFlagPixmap(-1, empty.path()).isNull());
    EXPECT_NE(LanguageBadgePixmap(u"epo"_s).toImage(), LanguageBadgePixmap(u"tib"_s).toImage());
}

TEST(DataMod, UnreadableFlagFileFallsBackToTheBadge)
{
    QTemporaryDir dir;
    QFile bad(dir.filePath(u"de.svg"_s));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("<svg this is not");
    // Closed before the lookup so that the content is on disk. The file exists under the name
    // expected for German but does not parse, so checking for existence alone would not lead to
    // the badge.
    bad.close();
    const int german = DataMod_ImageIndexFromLangID(u"deu"_s);
    EXPECT_EQ(LanguageFlagPixmap(german, dir.path()).toImage(), LanguageBadgePixmap(u"deu"_s).toImage());
}

TEST(DataMod, FlagsComeFromTheSystemFlagSet)
{
    const QDir folder(DefaultFlagsFolder());
    if (!folder.exists())
        GTEST_SKIP() << "iso-flags-svg is not installed";
    for (size_t row = 0; row < gc_LangCodes.size(); ++row) {
        const QString code = gc_LangCodes[row].code.toString();
        const QString file = FlagFileOfLanguage(code);
        SCOPED_TRACE(code.toStdString());
        // An empty name means that the table assigns no flag to the language, which is allowed.
        // Only names that are given must exist in the folder.
        if (file.isEmpty())
            continue;
        EXPECT_TRUE(folder.exists(file + u".svg"_s)) << "the table names a flag of the set";
    }
    const int german = DataMod_ImageIndexFromLangID(u"deu"_s);
    const QImage flag = LanguageFlagPixmap(german, folder.path()).toImage();
    EXPECT_NE(flag, LanguageBadgePixmap(u"deu"_s).toImage());
    // Black, red and gold from top to bottom.
    const QColor top = flag.pixelColor(8, 4), bottom = flag.pixelColor(8, 12);
    // Of the 16 rows, row 4 lies in the upper third and row 12 in the lower one, away from the
    // stripe edges. Ranges are used because rendering may shift the exact shades.
    EXPECT_LT(top.lightness(), 60);
    EXPECT_GT(bottom.red(), 200);
    EXPECT_GT(bottom.green(), 150);
}

TEST(DataMod, PlainTextOutputRule)
{
    // The rows follow one rule: plain output is used when it is asked for or under Wine, unless
    // the complex-script engine is forced on, which wins over both.
    const struct {
        bool noUniscribe, forceOn, wine, plain;
    } cases[] = {
        {false, false, false, false},
        {true, false, false, true},
        {false, false, true, true},
        {false, true, true, false},  // forced on: the complex-script engine stays, even under Wine
        {true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.noUniscribe << c.forceOn << c.wine);
        EXPECT_EQ(TdataMod::UsesPlainTextOutput(c.noUniscribe, c.forceOn, c.wine), c.plain);
    }
    TdataMod dm;
    EXPECT_FALSE(dm.PlainTextOutput());
}

TEST(DataMod, SharedDialogsAreMadeOnceAndReused)
{
    TdataMod dm;
    QFileDialog* open = dm.dlgOpen();
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(dm.dlgOpen(), open);
    EXPECT_EQ(open->objectName(), u"dlgOpen"_s);
    EXPECT_EQ(open->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_NE(dm.printDialog(), nullptr);
    // Two calls in one expression must give the same pointer, so callers share the dialog and
    // whatever state it keeps between uses.
    EXPECT_EQ(dm.printDialog(), dm.printDialog());
}

TEST(ImageList, ThemeIconsHaveAStandIn)
{
    TImageList list(u"imgListTest"_s, QSize(16, 16));
    const int i = list.AddThemeIcon(u"no-such-icon-anywhere"_s);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(list.Name(0), u"no-such-icon-anywhere"_s);
    EXPECT_EQ(list.IndexOf(u"no-such-icon-anywhere"_s), 0);
    EXPECT_EQ(list.IndexOf(u"other"_s), -1);
    EXPECT_FALSE(list.Icon(0).pixmap(16, 16).isNull());
    int made = 0;
    // The maker runs when the picture is first asked for and its result is kept: the two Icon(1)
    // calls below raise the counter only to 1. This entry has index 1, after the theme icon at 0.
    list.AddLazy(u"lazy"_s, [&] {
        ++made;
        return QIcon(QPixmap(16, 16));
    });
    EXPECT_EQ(made, 0) << "made on first use";
    list.Icon(1);
    list.Icon(1);
    EXPECT_EQ(made, 1);
}

}  // namespace
