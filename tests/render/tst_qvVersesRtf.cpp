#include "qvVersesRtf.h"

#include "qvBibleModule.h"
#include "qvDocumentDump.h"
#include "qvFolders.h"
#include "qvMemIniFile.h"
#include "qvRenderPrep.h"
#include "qvRichDoc.h"
#include "qvRtfReader.h"
#include "qvTestBibles.h"
#include "qvTestUtil.h"
#include "qvVolume.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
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

// A long copy is composed a few verses at a time between the window's
// events: the RTF is the same as that of the copy composed in one go, in
// range and in list mode, and the steps go through every verse once.
TEST_F(VersesRtf, ACopyComposedInStepsIsTheCopyComposedAtOnce)
{
    TBCVRs list;
    for (int vi = V(43, 3, 1); vi <= V(43, 4, 3); ++vi)
        list << _BCVR(vi);
    const struct {
        const char* name;
        TBCVR range;
        TBCVRs list;
        TVersesRtfPatterns pats;
        int verses;
    } cases[] = {
        {"range", _BCVR(V(43, 3, 30), V(43, 4, 2)), {}, {u"%v "_s, u" "_s, u"[%c] "_s, u"%r%n"_s, u" (%t)"_s}, 9},
        {"list", list.first(), list, {u"%b %c:%v "_s, u"%n"_s, {}, {}, {}}, int(list.size())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TVolumes use = c.list.isEmpty() ? TVolumes{vols[0]} : TVolumes{vols[0], vols[1]};
        QByteArray atOnce;
        {
            QBuffer out(&atOnce);
            out.open(QIODevice::WriteOnly);
            RenderVersesAsRTF(nullptr, use, c.range, c.list, 3, c.pats, &out, -1, vofRTF, 10, 1, -2, true, false,
                              nullptr);
        }
        TVersesRtfRender render(nullptr, use, c.range, c.list, 3, c.pats, -1, 10, 1, -2, true, false, nullptr);
        ASSERT_TRUE(render.HasBible());
        EXPECT_EQ(render.VersesTotal(), c.verses);
        int steps = 1;
        while (!render.Step(2))
            ++steps;
        EXPECT_EQ(steps, (c.verses + 1) / 2);
        EXPECT_EQ(render.VersesDone(), c.verses);
        const std::unique_ptr<TRichDoc> doc = render.TakeDocument();
        ASSERT_TRUE(doc);
        QByteArray inSteps;
        QBuffer out(&inSteps);
        out.open(QIODevice::WriteOnly);
        WriteVersesDocument(*doc, &out, vofRTF);
        EXPECT_EQ(inSteps, atOnce);
    }
    // Regression: after the verses, one pass over every item of the copy
    // dropped the inner tags and another enlarged the sub- and superscript
    // styles; for a whole Bible that end held the window for seconds and
    // grew faster than the copy. Now each step takes apart only what it
    // drew: a copy twice as long has passes no larger.
    const auto largestPass = [&](int verses) {
        TBCVRs many;
        for (int vi = 1; vi <= verses; ++vi)
            many << _BCVR(vi);
        TakeLargestVersesRtfPass();
        TVersesRtfRender r(nullptr, {vols[0]}, many.first(), many, 3, {u"%v "_s, u"%n"_s, {}, {}, {}}, -1, 10, 1, -2,
                           true, false, nullptr);
        while (!r.Step(4)) {
        }
        return TakeLargestVersesRtfPass();
    };
    const int single = largestPass(200), twice = largestPass(400);
    EXPECT_GT(single, 0);
    EXPECT_LE(twice, single + 2) << "a pass over the whole copy";

    // No Bible: nothing to compose.
    TVersesRtfRender none(nullptr, {}, _BCVR(V(1, 1, 1)), {}, 3, {}, -1, 10, 1, -2, true, false, nullptr);
    EXPECT_FALSE(none.HasBible());
    EXPECT_TRUE(none.Step(1));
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
    // Header, first verse number and footer as the patterns put them; the
    // verse text in between is the Bible's own.
    const QString simplified = text.simplified();
    EXPECT_TRUE(simplified.startsWith(u"John 3:16-17 16 "_s)) << simplified.toStdString();
    EXPECT_TRUE(simplified.contains(u" 17 "_s)) << simplified.toStdString();
    EXPECT_TRUE(simplified.endsWith(u"(%1)"_s.arg(vols[0]->Description))) << simplified.toStdString();
    EXPECT_EQ(text.simplified(), Copy({vols[0]}, _BCVR(V(43, 3, 16), V(43, 3, 17)), {}, p).simplified());
}

// ---- A long copy, pinned whole ----
//
// Copying many verses joins them into one paragraph; what that makes is
// pinned as a whole: the RTF written and the document it was written from
// (qvDocumentDump.h), each by its SHA-256. A change that only makes copying
// faster must leave both as they are. When one differs, the RTF and the dump
// are written into the test's output folder.

namespace {

// Verse vi with the markup of a real text, different from verse to verse:
// titles, Strong's numbers, added words, words of Jesus, notes, paragraph
// and line marks, another script and the characters RTF escapes.
QByteArray MarkedVerse(int vi)
{
    QString s;
    if (vi % 31 == 1)
        s += u"<TS>The Beginning<Ts>"_s;
    s += u"And God<WH430> said, Let there be light<WH216> %1"_s.arg(vi);
    if (vi % 3 == 0)
        s += u" <FI>and it was<Fi> so"_s;
    if (vi % 4 == 0)
        s += u"<RF>Or, the firmament<Rf>"_s;
    if (vi % 5 == 0)
        s += u" <FR>Follow me<Fr>"_s;
    if (vi % 13 == 0)
        s += u" \u05D0\u05D1\u05D2 \u03B1\u03B2"_s;
    if (vi % 17 == 0)
        s += u" {braces} and back\\slash"_s;
    s += u"."_s;
    if (vi % 7 == 0)
        s += u"<CM>"_s;
    else if (vi % 11 == 0)
        s += u"<CL>"_s;
    return s.toUtf8();
}

}  // namespace

TEST_F(VersesRtf, ALongCopyStaysAsItWas)
{
    constexpr int kVerses = 300;
    const QString file = root->filePath(u"Bibles/MMM.ont"_s);
    {
        QByteArray bytes("\xEF\xBB\xBF");
        for (int vi = 1; vi <= VERSE_COUNT; ++vi)
            bytes += (vi <= kVerses ? MarkedVerse(vi) : "Verse " + QByteArray::number(vi)) + "\r\n";
        qvtest::WriteAll(file, bytes);
    }
    TVolume vol(std::make_unique<TBibleModule>(file), false, QStringList());
    const struct {
        const char* name;
        TVersesRtfPatterns pats;
        const char* rtfSha256;
        const char* docSha256;
        int blocks;
    } cases[] = {
        {"one paragraph", {u"%v "_s, u" "_s, u"[%c] "_s, u"%r%n"_s, u"(%t)"_s},
         "b47460dd905be0a02657011495c5ff31d7b98138ad4675f24d8569aa3739366d",
         "5da6a87878b29e3fe3339e32531b89944905bef690cd8f22e2024c974f155b98", 2},
        {"a paragraph per verse", {u"%b %c:%v "_s, u"%n"_s, {}, {}, {}},
         "89d28f10aa1b8503c6dfd0422e77e2a11aa738fc022ae7778ab73a17408c0f5f",
         "b4a061a079a00191ef26755fdb5677248d4311921b47f189fbb82103c38f08cc", 301},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRichDoc doc(NewBibleStyleSheet());
        QByteArray rtf;
        QBuffer out(&rtf);
        out.open(QIODevice::WriteOnly);
        RenderVersesAsRTF(&doc, {&vol}, _BCVR(1, kVerses), {}, 1, c.pats, &out, -1, vofRTF, 10, 0, -2, false, false,
                          nullptr);
        EXPECT_TRUE(doc.toPlainText().contains(u" %1 and it was so Follow me."_s.arg(kVerses)));
        EXPECT_EQ(doc.blockCount(), c.blocks);
        const QByteArray dump = qvtest::DocumentDump(doc).toUtf8();
        const QByteArray rtfSha = QCryptographicHash::hash(rtf, QCryptographicHash::Sha256).toHex();
        const QByteArray docSha = QCryptographicHash::hash(dump, QCryptographicHash::Sha256).toHex();
        if (rtfSha != c.rtfSha256 || docSha != c.docSha256) {
            const QString folder = QCoreApplication::applicationDirPath() + u"/test-output/"_s;
            QDir().mkpath(folder);
            const QString base = folder + u"copy-"_s + QString::fromLatin1(c.name).replace(u' ', u'-');
            qvtest::WriteAll(base + u".rtf"_s, rtf);
            qvtest::WriteAll(base + u".txt"_s, dump);
            ADD_FAILURE() << "the copy differs (RTF SHA-256 " << rtfSha.constData() << ", document SHA-256 "
                          << docSha.constData() << "); written to " << base.toStdString() << ".rtf and .txt";
        }
    }
}
