#include "qvVersesRtf.h"

#include "qvFolders.h"
#include "qvMemIniFile.h"
#include "qvRenderPrep.h"
#include "qvRichDoc.h"
#include "qvRtfReader.h"
#include "qvTestBibles.h"
#include "qvTestUtil.h"
#include "qvVolume.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

int V(int b, int c, int v) { return GlobalUtils::getVerseIndex(b, c, v); }

class VersesRtf : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        root = new QTemporaryDir;
        qvtest::UseScratchProgram(root->path(), {u"Bibles"_s});
        qvtest::SetAmpleMemory();
        qvtest::UseEnglishLocalization(root->filePath(u"langs"_s));
        vols = qvtest::MakeTextBibles(root->filePath(u"Bibles"_s), {u"AAA"_s, u"BBB"_s});
    }
    static void TearDownTestSuite()
    {
        qDeleteAll(vols);
        vols.clear();
        qvtest::ClearMemoryFigures();
        ResetFolderCache();
        delete root;
    }
    // The copy as text, through the RTF and our reader, or straight.
    static QString Copy(const TVolumes& use, const TBCVR& r, const TBCVRs& list, const TVersesRtfPatterns& p,
                        int limit = -1, bool viaRtf = true)
    {
        QByteArray bytes;
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        RenderVersesAsRTF(nullptr, use, r, list, 1, p, &out, limit, viaRtf ? vofRTF : vofSystemText, 10, 0, -2,
                          false, false, nullptr);
        if (!viaRtf)
            return QString::fromUtf8(bytes);
        TRichDoc doc;
        TRtfReader().read(bytes, doc);
        return doc.toPlainText();
    }
    static inline QTemporaryDir* root = nullptr;
    static inline QList<TVolume*> vols;
};

}  // namespace

TEST(CopyPattern, PlaceholdersExpandLineByLine)
{
    const struct {
        const char* name;
        QString pat;
        QString bk;
        int vi, ci;
        QStringList expected;
    } cases[] = {
        {"verse and blank", u"%v "_s, u"John"_s, 16, 3, {u"16 "_s}},
        {"trailing percent dropped", u"(%t)%"_s, u"John"_s, 16, 3, {u"(Tr)"_s}},
        {"footer has no book, chapter or verse", u"%b %c:%v"_s, QString(), 0, 0, {u" :"_s}},
        {"new paragraph and literal percent", u"%r%n100%%"_s, QString(), 0, 0, {u"John 3"_s, u"100%"_s}},
        {"unknown placeholder goes with its percent", u"a%qb"_s, QString(), 0, 0, {u"ab"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExpandCopyPattern(c.pat, c.bk, c.vi, c.ci, u"John 3"_s, u"Tr"_s), c.expected);
    }
    // A line over 1000 characters fails; split by "%n" it is fine.
    const QString long1 = QString(1001, u'x');
    EXPECT_THROW(ExpandCopyPattern(long1, {}, 0, 0, {}, {}), EPatternLineTooLong);
    EXPECT_NO_THROW(ExpandCopyPattern(QString(600, u'x') + u"%n"_s + QString(600, u'x'), {}, 0, 0, {}, {}));
}

TEST_F(VersesRtf, RangeModeWithHeaderChapterAndTrimmedFooter)
{
    TVersesRtfPatterns p;
    p.headerPat = u"%r%n"_s;
    p.chPat = u"[ch %c]"_s;
    p.bvPat = u"%v "_s;
    p.avPat = u" "_s;
    p.footerPat = u" (%r)"_s;
    const QString text = Copy({vols[0]}, _BCVR(V(43, 3, 35), V(43, 4, 1)), {}, p);
    EXPECT_EQ(text.simplified(),
              u"John 3:35-4:1 35 Verse %1 36 Verse %2 [ch 4]1 Verse %3 (John 3:35-4:1)"_s.arg(V(43, 3, 35))
                  .arg(V(43, 3, 36))
                  .arg(V(43, 4, 1)))
        << text.toStdString();
    // The preview limit: the first verse and that many more.
    p.headerPat.clear();
    p.footerPat.clear();
    p.chPat.clear();
    const QString preview = Copy({vols[0]}, _BCVR(V(1, 1, 1), V(1, 1, 31)), {}, p, 2, false);
    EXPECT_EQ(preview.simplified(), u"1 Verse 1 2 Verse 2 3 Verse 3"_s);
}

TEST_F(VersesRtf, ListModeTakesTheFirstBibleForMissingOnes)
{
    TVersesRtfPatterns p;
    p.bvPat = u"%t: "_s;
    p.avPat = u"%n"_s;
    const QString text = Copy({vols[0], vols[1]}, {}, {_BCVR(V(43, 3, 16)), _BCVR(V(43, 3, 16)), _BCVR(V(1, 1, 1))},
                              p, -1, false);
    const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << text.toStdString();
    EXPECT_TRUE(lines[0].startsWith(vols[0]->Description + u": "_s) && lines[0].contains(u"(AAA)"_s));
    EXPECT_TRUE(lines[1].startsWith(vols[1]->Description + u": "_s) && lines[1].contains(u"(BBB)"_s));
    EXPECT_TRUE(lines[2].startsWith(vols[0]->Description + u": "_s));
}

TEST_F(VersesRtf, OnlyOutsideLinksStayLinks)
{
    TRichDoc doc(NewBibleStyleSheet());
    TVersesRtfPatterns p;
    p.bvPat = u"%v "_s;
    RenderVersesAsRTF(&doc, {vols[0]}, _BCVR(V(43, 3, 16)), {}, 1, p, nullptr, -1, vofRTF, 10, 0, -2, false, false,
                      nullptr);
    int tagged = 0;
    doc.root().walk([&](const TRichItem& it) {
        if (!it.tag().isEmpty())
            ++tagged;
        return true;
    });
    EXPECT_EQ(tagged, 0);  // the verse items' own tags are gone
}

// Another program reads the copy as we do: the RTF converted to text by an
// office suite, when one is installed.
TEST_F(VersesRtf, AnOfficeSuiteReadsTheCopy)
{
    const QString soffice = QStandardPaths::findExecutable(u"soffice"_s);
    if (soffice.isEmpty())
        GTEST_SKIP() << "soffice is not installed";
    TVersesRtfPatterns p;
    p.headerPat = u"%r%n"_s;
    p.bvPat = u"%v "_s;
    p.avPat = u" "_s;
    p.footerPat = u"(%t)"_s;
    QTemporaryDir dir;
    const QString rtfPath = dir.filePath(u"copy.rtf"_s);
    {
        QFile f(rtfPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        RenderVersesAsRTF(nullptr, {vols[0]}, _BCVR(V(43, 3, 16), V(43, 3, 17)), {}, 1, p, &f, -1, vofRTF, 10, 0, -2,
                          false, false, nullptr);
    }
    QProcess office;
    office.start(soffice, {u"-env:UserInstallation=file://"_s + dir.filePath(u"profile"_s), u"--headless"_s,
                           u"--convert-to"_s, u"txt:Text (encoded):UTF8"_s, u"--outdir"_s, dir.path(), rtfPath});
    ASSERT_TRUE(office.waitForFinished(120000));
    QFile txt(dir.filePath(u"copy.txt"_s));
    ASSERT_TRUE(txt.open(QIODevice::ReadOnly)) << office.readAllStandardError().toStdString();
    QString text = QString::fromUtf8(txt.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    EXPECT_EQ(text.simplified(), u"John 3:16-17 16 Verse %1 17 Verse %2 (%3)"_s.arg(V(43, 3, 16))
                                     .arg(V(43, 3, 17))
                                     .arg(vols[0]->Description));
    EXPECT_EQ(text.simplified(), Copy({vols[0]}, _BCVR(V(43, 3, 16), V(43, 3, 17)), {}, p).simplified());
}
