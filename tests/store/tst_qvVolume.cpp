/*
 * Exercises TVolume, a Bible text opened from a file, by writing complete texts into a scratch
 * program folder and reading them back. A text has one line per verse of the testament its
 * extension names, then property lines with rules and settings. The tests follow a verse from its
 * raw line through decoding, rules, highlights and caches, then turn to what is kept beside the
 * text: verse index, side database and letter file. Indexes are reused while they fit their text,
 * so file names matter. Memory figures, ini file and trace settings belong to the process and must
 * be put back.
 */
#include "qvVolume.h"

#include "qvDebug.h"
#include "qvFilters.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvHeadings.h"
#include "qvHtmlFmt.h"
#include "qvSystem.h"
#include "qvTestUtil.h"
#include "qvVerseLists.h"
#include "qvXrefs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Verse indexes run through the whole Bible from 1. The New Testament starts right after the last
// Old Testament verse, so it has 31102 - 23145 = 7957 verses.
constexpr int kOtLast = 23145;
constexpr int kNtFirst = 23146;
constexpr int kLast = 31102;

// The dot in the comparison matters: a name ending in ".ont" does not end in ".nt", so a whole
// Bible starts at verse 1.
int FirstOf(const QString& fileName)
{
    return fileName.endsWith(u".nt"_s) ? kNtFirst : 1;
}

// Only ".ot" stops early; ".ont" and ".nt" both run to the last verse of the Bible.
int LastOf(const QString& fileName)
{
    return fileName.endsWith(u".ot"_s) ? kOtLast : kLast;
}

using TVerseMaker = std::function<QByteArray(int vi)>;

// The text names its own index, so a verse read from the wrong place is noticed at once.
QByteArray PlainVerse(int vi)
{
    return "Verse " + QByteArray::number(vi);
}

template <class F>
QString Raised(F&& f)
{
    try {
        f();
    } catch (const EQvException& e) {
        return QString::fromUtf8(e.ClassName()) + u": "_s + e.Message();
    }
    return u"<none>"_s;
}

class VolumeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        qvtest::UseScratchProgram(root.path(), {u"Bibles"_s});
        qvtest::SetAmpleMemory();
    }
    void TearDown() override
    {
        // These are globals of the process. Left in place, they would carry the settings and
        // folders of this test into the next one.
        iniFile.reset();
        qvtest::ClearMemoryFigures();
        ResetFolderCache();
    }

    QString path(const char* rel) const { return root.filePath(QString::fromUtf8(rel)); }

    // A Bible text: one line per verse of the testament the name says, then
    // the property bytes.
    QString WriteBible(const QString& fileName, const TVerseMaker& verse = PlainVerse, const QByteArray& props = {},
                       bool bom = true)
    {
        // The byte order mark makes the volume read the text as UTF-8. Without it the charset
        // property decides on a code page.
        QByteArray bytes = bom ? QByteArray("\xEF\xBB\xBF") : QByteArray();
        // A verse maker must not return a line break: lines are counted as verses, and what
        // follows the last one is read as properties.
        for (int vi = FirstOf(fileName); vi <= LastOf(fileName); ++vi)
            bytes += verse(vi) + "\r\n";
        bytes += props;
        const QString p = path("Bibles") + u'/' + fileName;
        qvtest::WriteAll(p, bytes);
        return p;
    }

    static std::unique_ptr<TVolume> Open(const QString& file, const QStringList& xtra = {}, bool force = false)
    {
        // The xtra lines are properties that go over those in the file. With force the side
        // database is built anew even where a current one exists.
        return std::make_unique<TVolume>(std::make_unique<TBibleModule>(file), force, xtra);
    }

    // An New Testament text whose properties are the given lines; each call
    // a new file, so no verse index is ever reused.
    std::unique_ptr<TVolume> WithProps(const QByteArray& props, const QStringList& xtra = {})
    {
        // The counter also tells a test what the text is called: after the third call the file is
        // p3.nt and the title p3.
        const QString name = u"p%1.nt"_s.arg(++FCount);
        return Open(WriteBible(name, PlainVerse, props), xtra);
    }

    QTemporaryDir root;
    int FCount = 0;
};

// ---- The three kinds of text ----

TEST_F(VolumeTest, EachKindOfTextReadsItsOwnVerses)
{
    struct Case {
        const char* file;
        TVolumeType type;
        int first, last, count;
    };
    // The count follows from the ends: 31102 for the whole Bible, 23145 for the Old Testament, and
    // 31102 - 23145 for the New.
    const Case cases[] = {
        {"whole.ont", ONT_Type, 1, kLast, kLast},
        {"old.ot", OT_Type, 1, kOtLast, kOtLast},
        {"new.nt", NT_Type, kNtFirst, kLast, kLast - kOtLast},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto vol = Open(WriteBible(QString::fromLatin1(c.file)));
        EXPECT_EQ(vol->GetVolumeType(), c.type);
        EXPECT_TRUE(vol->GetIsUTF8());
        EXPECT_EQ(vol->GetFirstVerse(), c.first);
        EXPECT_EQ(vol->GetLastVerse(), c.last);
        EXPECT_EQ(vol->GetVsNbr(), c.count);
        EXPECT_EQ(vol->Title, QFileInfo(QString::fromLatin1(c.file)).completeBaseName());
        EXPECT_EQ(vol->GetPath(), path("Bibles") + u'/' + QString::fromLatin1(c.file));
        // One step outside either end. For the New Testament text that is 23145, a verse of the
        // Bible but not of this volume; reading it gives an empty string and no exception.
        EXPECT_FALSE(vol->isVerseValid(c.first - 1));
        EXPECT_FALSE(vol->isVerseValid(c.last + 1));
        for (int vi : {c.first, c.first + 1, (c.first + c.last) / 2, c.last})
            EXPECT_EQ(vol->verseTextFromIndex_UTF8(vi), u"Verse %1"_s.arg(vi));
        EXPECT_EQ(vol->verseTextFromIndex_UTF8(c.first - 1), QString());
        EXPECT_EQ(vol->verseTextFromIndex_UTF8(c.last + 1), QString());
        EXPECT_EQ(vol->verseTextFromIndex_UTF8(0), QString());
    }
}

TEST_F(VolumeTest, EmptyVerseLineReadsEmpty)
{
    // An empty line still takes its place in the count, so the verse after it must come back under
    // its own number.
    auto vol = Open(WriteBible(u"gaps.nt"_s, [](int vi) { return vi == kNtFirst + 1 ? QByteArray() : PlainVerse(vi); }));
    EXPECT_EQ(vol->verseTextFromIndex_UTF8(kNtFirst + 1), QString());
    EXPECT_EQ(vol->verseTextFromIndex_UTF8(kNtFirst + 2), u"Verse 23148"_s);
}

TEST_F(VolumeTest, CodePageTextIsReadAsUnicode)
{
    // Greek in windows-1253, named by its font charset 161.
    QStringEncoder enc("windows-1253");
    ASSERT_TRUE(enc.isValid());
    const QString greek = u"Εν αρχή ην ο λόγος"_s;
    const QByteArray greekBytes = enc.encode(greek);
    ASSERT_FALSE(enc.hasError());
    ASSERT_EQ(greekBytes.size(), greek.size());  // one byte a character
    // The properties are written in the same code page as the verses. The Greek title and rule
    // come out right only if the charset line among them is found before they are decoded.
    const QByteArray props = enc.encode(u"charset=161\r\nshort.title=Ελληνική\r\nverse.rule=\"λόγος\",\"<b>λόγος</b>\"\r\n"_s);
    const QString file = WriteBible(
        u"greek.nt"_s, [&](int vi) { return vi == kNtFirst ? greekBytes : PlainVerse(vi); }, props, false);

    auto vol = Open(file);
    EXPECT_FALSE(vol->GetIsUTF8());
    EXPECT_EQ(vol->CharSet, 161);
    EXPECT_EQ(vol->Codepage, 1253);
    EXPECT_EQ(vol->Description, u"Ελληνική"_s);
    // Read with praNo the stored text comes back as it is; the read after it shows what the rule
    // adds.
    EXPECT_EQ(vol->verseTextFromIndex_UTF8(kNtFirst, nullptr, praNo), greek);
    EXPECT_EQ(vol->verseTextFromIndex_UTF8(kNtFirst), u"Εν αρχή ην ο <b>λόγος</b>"_s)
        << "rules decoded with the text's code page match its characters";

    // Highlights land on the Unicode characters.
    TBibleHL hl(path("my.bhls.qvm"), u"Highlights"_s, true);
    // Positions count characters of the decoded verse, and the end is not included: 3 to 7 covers
    // the four letters of the second word.
    hl.UpdateHighlightTags(vol->Title, _BCV(kNtFirst), {{u" "_s, int(ttBold), 3, 7}});
    EXPECT_EQ(vol->verseTextFromIndex_UTF8(kNtFirst, &hl, praNo), u"Εν <b>αρχή</b> ην ο λόγος"_s);

    // The reader may correct the code page.
    auto latin = Open(file, {u"charset=0"_s});
    // The line given at opening goes over the 161 in the file, and the code page follows from it:
    // charset 0 gives 1252.
    EXPECT_EQ(latin->CharSet, 0);
    EXPECT_EQ(latin->Codepage, 1252);
}

// ---- Properties ----

struct TPropCase {
    const char* name;
    QByteArray props;
    // Picks one value from the opened volume and turns it into text, so that one table can cover
    // booleans, numbers, dates and strings.
    std::function<QString(const TVolume&)> field;
    // May contain %1, which is filled with the number in the scratch file's name. The default
    // short title of p7 is thus expected as "P7".
    QString expected;
};

QString B(bool b)
{
    return b ? u"true"_s : u"false"_s;
}

TEST_F(VolumeTest, PropertyTable)
{
    // On a machine without any font this is empty, and the font case then expects no proposed
    // family and GetUseFont to be false.
    const QString kInstalled = QFontDatabase::families().value(0);
    // Properties differ in how they take a bad value: version numbers and font.size fall back to
    // 0, and a bad date to its default, while visible, order, color.index and charset make the
    // opening fail, which a test of its own covers. The key r2l works by being there, so r2l=0
    // still gives true.
    const TPropCase cases[] = {
        {"notags default", "", [](const TVolume& v) { return B(v.NoTags); }, u"false"_s},
        {"notags 1", "notags=1", [](const TVolume& v) { return B(v.NoTags); }, u"true"_s},
        {"notags other", "notags=yes", [](const TVolume& v) { return B(v.NoTags); }, u"false"_s},
        {"lang", "lang=el", [](const TVolume& v) { return v.Lang; }, u"el"_s},
        {"lang default", "", [](const TVolume& v) { return v.Lang; }, u""_s},
        {"patch default", "", [](const TVolume& v) { return v.Patches; }, u"1"_s},
        {"patch", "patch=3", [](const TVolume& v) { return v.Patches; }, u"3"_s},
        {"version numbers", "version.major=7\nversion.minor=12",
         [](const TVolume& v) { return u"%1.%2"_s.arg(v.VersionMajor).arg(v.VersionMinor); }, u"7.12"_s},
        {"version non-numbers leave 0", "version.major=seven\nversion.minor=1b",
         [](const TVolume& v) { return u"%1.%2"_s.arg(v.VersionMajor).arg(v.VersionMinor); }, u"0.0"_s},
        {"version.date", "version.date=2019-05-04", [](const TVolume& v) { return v.VersionDate.toString(Qt::ISODate); },
         u"2019-05-04"_s},
        {"version.date default", "", [](const TVolume& v) { return v.VersionDate.toString(Qt::ISODate); },
         u"2003-01-01"_s},
        {"version.date unparsed", "version.date=soon",
         [](const TVolume& v) { return v.VersionDate.toString(Qt::ISODate); }, u"2003-01-01"_s},
        {"requires default", "", [](const TVolume& v) { return v.Requires + u' ' + B(v.RequiresNewer); },
         u"3.0.0.702 false"_s},
        {"requires newer", "requires=999.0.0.0",
         [](const TVolume& v) { return v.Requires + u' ' + B(v.RequiresNewer); }, u"999.0.0.0 true"_s},
        {"requires older", "requires=0.0.0.1",
         [](const TVolume& v) { return v.Requires + u' ' + B(v.RequiresNewer); }, u"0.0.0.1 false"_s},
        {"title is the default id", "title=KJV2", [](const TVolume& v) { return v.ModuleID; }, u"KJV2"_s},
        {"id wins over title", "title=KJV2\nid=kjv.2", [](const TVolume& v) { return v.ModuleID; }, u"kjv.2"_s},
        {"creator", "creator=Someone", [](const TVolume& v) { return v.Creator; }, u"Someone"_s},
        {"preserve.zwnbsp", "preserve.zwnbsp=1", [](const TVolume& v) { return B(v.PreserveZWNBSP); }, u"true"_s},
        {"xrefs.numbering.scheme", "xrefs.numbering.scheme=lxx",
         [](const TVolume& v) { return v.XRefsNumberingScheme; }, u"lxx"_s},
        {"font.size", "font.size=12", [](const TVolume& v) { return QString::number(v.RelevantFontSize); },
         u"12"_s},
        {"font.size non-number", "font.size=big", [](const TVolume& v) { return QString::number(v.RelevantFontSize); },
         u"0"_s},
        {"visible default", "", [](const TVolume& v) { return QString::number(v.Visible); }, u"1"_s},
        {"visible", "visible=0", [](const TVolume& v) { return QString::number(v.Visible); }, u"0"_s},
        {"order default", "", [](const TVolume& v) { return QString::number(v.Order); }, u"2147483647"_s},
        {"order", "order=5", [](const TVolume& v) { return QString::number(v.Order); }, u"5"_s},
        {"color.index default", "", [](const TVolume& v) { return QString::number(v.ColorIndex); }, u"-1"_s},
        {"color.index", "color.index=3", [](const TVolume& v) { return QString::number(v.ColorIndex); }, u"3"_s},
        {"font keeps installed families only",
         "font=No Such Font 123, \"" + kInstalled.toLower().toUtf8() + "\"",
         [](const TVolume& v) { return v.ProposedFonts.join(u'|') + u' ' + B(v.GetUseFont()) + u' ' + v.GetFont(); },
         kInstalled + u' ' + B(!kInstalled.isEmpty()) + u' ' + kInstalled},
        {"font none installed", "font=No Such Font 123",
         [](const TVolume& v) { return v.ProposedFonts.join(u'|') + B(v.GetUseFont()); }, u"false"_s},
        {"r2l 0 still sets", "r2l=0", [](const TVolume& v) { return B(v.r2l); }, u"true"_s},
        {"r2l default", "", [](const TVolume& v) { return B(v.r2l); }, u"false"_s},
        {"nbe.font.standard", "nbe.font.standard=1", [](const TVolume& v) { return B(v.NbeFontStandard); },
         u"true"_s},
        {"morph.case.sensitive", "morph.case.sensitive=1",
         [](const TVolume& v) { return B(v.MorphCaseSensitive); }, u"true"_s},
        {"strongs.dct serves both", "strongs.dct=S",
         [](const TVolume& v) { return v.GetStrongsHDct() + u'|' + v.GetStrongsGDct(); }, u"S|S"_s},
        {"strongs.h.dct over strongs.dct", "strongs.dct=S\nstrongs.h.dct=H",
         [](const TVolume& v) { return v.GetStrongsHDct() + u'|' + v.GetStrongsGDct(); }, u"H|S"_s},
        {"lemma.dct serves both", "lemma.dct=L\nlemma.g.dct=G",
         [](const TVolume& v) { return v.GetLemmaHDct() + u'|' + v.GetLemmaGDct(); }, u"L|G"_s},
        {"morph.dct", "morph.dct=M", [](const TVolume& v) { return v.GetMorphDct() + u'|' + v.MorphOrigDct(); },
         u"M|M"_s},
        {"view default in the file", "strongs.h.dct=_view_default_",
         [](const TVolume& v) { return v.GetStrongsHDct(); }, u""_s},
        {"short.title default capitalises the title", "",
         [](const TVolume& v) { return v.Description + u'|' + v.LongDescription; }, u"P%1|P%1"_s},
        {"short.title and description", "short.title=KJV\ndescription=King James",
         [](const TVolume& v) { return v.Description + u'|' + v.LongDescription; }, u"KJV|King James"_s},
        {"about", "about=<b>Text</b>", [](const TVolume& v) { return v.GetAbout() + B(v.GetHasInfo()); },
         u"<b>Text</b>true"_s},
        {"strong formats default", "",
         [](const TVolume& v) { return v.UntranslatedStrongFormat() + v.SameWordAsPrevStrongFormat(); },
         u"(%s)[%s]"_s},
        {"strong formats", "untranslated.strong.format=<%s>\nsameword.strong.format={%s}",
         [](const TVolume& v) { return v.UntranslatedStrongFormat() + v.SameWordAsPrevStrongFormat(); },
         u"<%s>{%s}"_s},
        // The line rules.
        {"key without regard to case", "LANG=el", [](const TVolume& v) { return v.Lang; }, u"el"_s},
        {"blanks around a key belong to it", " lang=el", [](const TVolume& v) { return v.Lang; }, u""_s},
        {"value trimmed", "lang=  el  ", [](const TVolume& v) { return v.Lang; }, u"el"_s},
        {"first line wins", "lang=a\nlang=b", [](const TVolume& v) { return v.Lang; }, u"a"_s},
        {"empty lines skipped, CR LF ends", "\r\n\r\nlang=a\r\n\r\ncreator=c\r\n",
         [](const TVolume& v) { return v.Lang + v.Creator; }, u"ac"_s},
        {"continued line", "about=one\\\ntwo\\\nthree\nlang=x",
         [](const TVolume& v) { return v.GetAbout() + u'|' + v.Lang; }, u"one\r\ntwo\r\nthree|x"_s},
        {"continued last line", "about=one\\\ntwo\\", [](const TVolume& v) { return v.GetAbout(); },
         u"one\r\ntwo"_s},
        {"line without '=' is no property", "lang\nlang=x", [](const TVolume& v) { return v.Lang; }, u"x"_s},
    };
    for (const TPropCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto vol = WithProps(c.props);
        // The number is filled in only where there is a place for it, because QString::arg prints
        // a warning when the marker is missing.
        EXPECT_EQ(c.field(*vol), c.expected.contains(u"%1") ? c.expected.arg(FCount) : c.expected);
    }
}

TEST_F(VolumeTest, OverrideSectionGoesOverTheFile)
{
    struct Case {
        const char* name;
        QByteArray props;
        QStringList xtra;
        std::function<QString(const TVolume&)> field;
        QString expected;
    };
    // An empty value takes the file's line away, so "order=" brings 2147483647 back in place of 5.
    // "_module_default_" gives the dictionary the text names and "_view_default_" an empty name;
    // the methods with OrigDct in their names go on giving the text's own choice.
    const Case cases[] = {
        {"replaces a value", "lang=en\ncreator=c", {u"lang=el"_s}, [](const TVolume& v) { return v.Lang + v.Creator; },
         u"elc"_s},
        {"key compared without case", "Order=5", {u"order=7"_s}, [](const TVolume& v) { return QString::number(v.Order); },
         u"7"_s},
        {"empty value deletes the line: the default applies", "order=5\nshort.title=Mine", {u"order="_s, u"short.title="_s},
         [](const TVolume& v) { return QString::number(v.Order) + u'|' + v.Description; },
         u"2147483647|P%1"_s},
        {"adds keys the file lacks", "", {u"visible=0"_s, u"color.index=4"_s},
         [](const TVolume& v) { return u"%1 %2"_s.arg(v.Visible).arg(v.ColorIndex); }, u"0 4"_s},
        {"reader's binding over the module's", "strongs.dct=S", {u"strongs.h.dct=Mine"_s},
         [](const TVolume& v) { return v.GetStrongsHDct() + u'|' + v.StrongsHOrigDct() + u'|' + v.GetStrongsGDct(); },
         u"Mine|S|S"_s},
        {"module default names the module's own", "strongs.h.dct=S", {u"strongs.h.dct=_module_default_"_s},
         [](const TVolume& v) { return v.GetStrongsHDct(); }, u"S"_s},
        {"view default empties", "morph.dct=M", {u"morph.dct=_view_default_"_s},
         [](const TVolume& v) { return v.GetMorphDct() + u'|' + v.MorphOrigDct(); }, u"|M"_s},
        {"override adds a verse rule", "", {u"verse.rule=\"Verse\",\"V.\""_s},
         [](const TVolume& v) { return QString::number(v.GetVerseRules().size()); }, u"1"_s},
        {"line without '=' ignored", "lang=en", {u"lang"_s}, [](const TVolume& v) { return v.Lang; }, u"en"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto vol = WithProps(c.props, c.xtra);
        EXPECT_EQ(c.field(*vol), c.expected.contains(u"%1") ? c.expected.arg(FCount) : c.expected);
    }
}

TEST_F(VolumeTest, NonNumericPropertyFailsOpening)
{
    struct Case {
        const char* name;
        QByteArray props;
        QStringList xtra;
        const char* key;
    };
    const Case cases[] = {
        {"visible", "visible=yes", {}, "visible"},
        {"order", "order=1.5", {}, "order"},
        {"color.index", "color.index=red", {}, "color.index"},
        {"charset", "charset=greek", {}, "charset"},
        {"visible from the override", "visible=1", {u"visible=no"_s}, "visible"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The exception leaves the constructor, so there is no volume afterwards. WithProps has
        // already raised FCount by then, and the number in the next check is that of the failing
        // file.
        const QString msg = Raised([&] { WithProps(c.props, c.xtra); });
        EXPECT_TRUE(msg.startsWith(u"EVolumeError: "_s)) << msg.toStdString();
        EXPECT_TRUE(msg.contains(u"p%1"_s.arg(FCount))) << msg.toStdString();
        EXPECT_TRUE(msg.contains(u'"' + QString::fromLatin1(c.key) + u'"')) << msg.toStdString();
    }
    // The same text in a code page fails the same way.
    const QString msg = Raised([&] { Open(WriteBible(u"cp.nt"_s, PlainVerse, "charset=x1", false)); });
    EXPECT_TRUE(msg.contains(u"\"charset\""_s)) << msg.toStdString();
}

// ---- Rules ----

QString Describe(const TParseRule& r)
{
    // Four fixed places, with a dash for a flag that is not set: "--ON" is a rule with both
    // testament flags and neither onsearch nor regex_off.
    QString flags;
    flags += r.OnSearch ? u'S' : u'-';
    flags += r.Regex_Off ? u'R' : u'-';
    flags += r.OT_ONLY ? u'O' : u'-';
    flags += r.NT_ONLY ? u'N' : u'-';
    // The form of arg that takes several strings fills the places in one step, so a percent sign
    // with a digit in a pattern is not mistaken for a place.
    return u"%1|%2|%3|%4|%5"_s.arg(r.tagStart, r.rePattern, r.reReplacement, r.toggle, flags);
}

TEST_F(VolumeTest, RuleLinesAreParsed)
{
    struct Case {
        const char* name;
        QByteArray line;
        QString verseRule;  // empty: no verse rule
        QString tagRule;    // empty: no tag rule
    };
    // The braces keep a digit that follows a group reference apart from its number: $1 becomes
    // ${1}. In the case with two further items, the third sets onsearch and regex_off and the
    // fourth both testament flags; the result is "--ON", so the fourth item has reset the first
    // two.
    const Case cases[] = {
        {"group placeholders braced", R"r(verse.rule="(\d+)x","<b>$1</b>$12$123")r",
         uR"r(|(\d+)x|<b>${1}</b>${12}${123}||----)r"_s, {}},
        {"four digits stay, escaped dollar stays, last dollar stays", R"(verse.rule="a","$1234\$1 $")",
         uR"(|a|$1234\$1 $||----)"_s, {}},
        {"RTF font switch made literal", R"(verse.rule="\f1x","\f2\\f3")", uR"(|\\f1x|\\f2\\f3||----)"_s, {}},
        {"toggle of the replacement", R"(verse.rule="x","<font toggle=r>y</font>")",
         uR"(|x|<font toggle=r>y</font>|r>y</font>|----)"_s, {}},
        {"flags from further items", R"(verse.rule="x","y","onsearch=1 regex_off=1","nt_only=1 ot_only=1")",
         uR"(|x|y||--ON)"_s, {}},
        {"the last item resets onsearch", R"(verse.rule="x","y","onsearch=1","toggle=z")", uR"(|x|y|z|----)"_s, {}},
        {"unquoted items end at a blank", R"(verse.rule=a b)", uR"(|a|b||----)"_s, {}},
        {"quoted items keep commas and doubled quotes", R"(verse.rule="a,b","say ""hi""")",
         uR"(|a,b|say "hi"||----)"_s, {}},
        {"one item is no verse rule", R"(verse.rule="x")", {}, {}},
        {"key trimmed and without case", R"(  Verse.Rule.2="x","y")", uR"(|x|y||----)"_s, {}},
        {"tag rule of three items", R"r(tag.rule="WG","(\d+)","G$1")r", {}, uR"r(WG|(\d+)|G${1}||----)r"_s},
        {"tag rule of two items is none", R"r(tag.rule="WG","(\d+)")r", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto vol = WithProps(c.line);
        const TParseRules verse = vol->GetVerseRules();
        const TParseRules tag = vol->GetTagRules();
        // An empty string stands for "no rule", which lets one table show that a line makes a
        // verse rule, a tag rule or neither.
        EXPECT_EQ(verse.isEmpty() ? QString() : Describe(verse.first()), c.verseRule);
        EXPECT_EQ(tag.isEmpty() ? QString() : Describe(tag.first()), c.tagRule);
    }
}

TEST_F(VolumeTest, SwitchableKeysOfTheModule)
{
    auto vol = WithProps("verse.rule=\"a\",\"<x toggle=r>\"\n"
                         "verse.rule=\"b\",\"<x toggle=\"\"^g z\"\">\"\n"
                         "verse.rule=\"c\",\"<x toggle=q>\"\n"
                         "verse.rule=\"d\",\"y\",\"toggle=k\"\n");
    // The rules name r, ^g, q and k. The result joins r, ^g and k in the order of the rules with
    // nothing between them; q is left out, and a key may have two characters.
    EXPECT_EQ(vol->UserSwitchableKeysInModule, u"r^gk"_s);
}

TEST_F(VolumeTest, VerseRulesApplyByHowTheyAreAsked)
{
    // Verse 1 passes through the rules in order: "Verse 1", "V. 1", "V. [1]", "Vs [1]". The fourth
    // rule finds nothing, because regex_off makes it look for the characters of its pattern as
    // they stand. The fifth then gives "OT Vs [1]".
    const QByteArray props = R"(verse.rule="Verse","V.","onsearch=1")" "\n"
                             R"r(verse.rule="(\d+)$","[$1]")r" "\n"
                             R"(verse.rule="V.","Vs","toggle=t1 regex_off=1")" "\n"
                             R"r(verse.rule="\]$","] ([vref])","regex_off=1")r" "\n"
                             R"(verse.rule="^","OT ","ot_only=1")" "\n"
                             R"(verse.rule="^","NT ","nt_only=1")" "\n";
    auto vol = Open(WriteBible(u"rules.ont"_s, PlainVerse, props));
    const auto on = [](const QString&) { return true; };
    // Switches off the toggle of the third rule only. "V." then stays, and the rules after it
    // still run.
    const auto offT1 = [](const QString& t) { return t != u"t1"_s; };
    struct Case {
        const char* name;
        int vi;
        TParseRuleApply apply;
        TToggleActiveCallback toggles;
        QString expected;
    };
    // An empty callback leaves every toggle on, as the second and fifth cases show with the same
    // result. With praOnSearch just the first rule runs, as no other has onsearch=1.
    const Case cases[] = {
        {"no rules", 1, praNo, {}, u"Verse 1"_s},
        {"all rules in an OT verse", 1, praYes, {}, u"OT Vs [1]"_s},
        {"all rules in an NT verse", kNtFirst, praYes, {}, u"NT Vs [23146]"_s},
        {"search rules only", 1, praOnSearch, {}, u"V. 1"_s},
        {"toggles all on", 1, praYes, on, u"OT Vs [1]"_s},
        {"a toggle off skips its rule", 1, praYes, offT1, u"OT V. [1]"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vol->verseTextFromIndex_UTF8(c.vi, nullptr, c.apply, nullptr, c.toggles), c.expected);
    }
    // [vref] names the verse; a plain rule whose text is absent does nothing.
    auto vref = WithProps(R"(verse.rule="Verse","[vref]:","regex_off=1")");
    // The expected reference comes from the formatting function itself, so the test does not
    // depend on how a book is named. The check below keeps an empty reference from passing as a
    // match.
    const QString ref = GlobalUtils::VerseTextRefFromBCV(_BCVR(_BCV(kNtFirst)), 3);
    ASSERT_FALSE(ref.isEmpty());
    EXPECT_EQ(vref->verseTextFromIndex_UTF8(kNtFirst), ref + u": 23146"_s);
}

TEST_F(VolumeTest, RuleThatDoesNotCompileIsSkippedAndReported)
{
    auto vol = WithProps(R"r(verse.rule="(unclosed","x")r" "\n" R"(verse.rule="Verse","V")");
    EXPECT_EQ(vol->verseTextFromIndex_UTF8(kNtFirst), u"V 23146"_s);
    EXPECT_EQ(vol->verseTextFromIndex_UTF8(kNtFirst + 1), u"V 23147"_s);
    const QStringList errors = vol->RuleErrors();
    ASSERT_EQ(errors.size(), 1) << "reported once, not per verse";
    EXPECT_TRUE(errors.first().contains(u"verse rule 1"_s)) << errors.first().toStdString();
    EXPECT_TRUE(errors.first().contains(u"(unclosed"_s));
    const TParseRules rules = vol->GetVerseRules();
    // The flag says that compiling was tried, not that it worked; rePR tells that. Remembering the
    // attempt keeps the same error from being reported again for the next verse.
    EXPECT_TRUE(rules[0].validated);
    EXPECT_FALSE(rules[0].rePR.IsInit());
}

TEST_F(VolumeTest, CatastrophicRuleRunsUnderLimits)
{
    // Nested quantifiers against a long run that finally fails: without a
    // match limit this backtracks for longer than anyone waits.
    auto vol = Open(WriteBible(u"slow.nt"_s, [](int vi) {
        // Forty letters can be split into ones and twos in over 165 million ways, and the final
        // "!" makes each of them fail at the end anchor.
        return vi == kNtFirst ? QByteArray(40, 'a') + "!" : PlainVerse(vi);
    }, R"r(verse.rule="^(a|aa)+$","matched")r" "\n" R"(verse.rule="!","?")"));
    EXPECT_EQ(vol->verseTextFromIndex_UTF8(kNtFirst), QString(40, u'a') + u"?"_s)
        << "the limited rule finds nothing, the next rule still runs";
    const TParseRules rules = vol->GetVerseRules();
    // The option set on the compiled pattern is what marks it for the limits; the rule is kept and
    // marked, although it found nothing.
    EXPECT_TRUE(rules[0].rePR.Options().testFlag(roUntrusted));
}

TEST_F(VolumeTest, RulesThatMultiplyAVerseLeaveItAsItWas)
{
    // Each rule triples the x's of the first two verses: two rules make
    // them nine times as many, twelve would make the ten x's over five
    // million. The other verses hold no x, so opening the text stays cheap.
    const auto verse = [](int vi) {
        // Two verses hold x's, so that the error count below can show whether a second verse adds
        // a second report.
        return vi <= kNtFirst + 1 ? "Verse " + QByteArray(10, 'x') + " " + QByteArray::number(vi) : PlainVerse(vi);
    };
    const QByteArray triple = R"r(verse.rule="(x)","$1$1$1")r" "\n";
    const QByteArray plainTriple = R"(verse.rule="x","xxx","regex_off=1")" "\n";
    using Expect = std::function<QString(QString stored)>;
    // A verse that grows too far is returned as stored, without the growth of any rule, rather
    // than cut somewhere on the way.
    const Expect asStored = [](QString stored) { return stored; };
    // Two rules that triple each x give 3 * 3 = 9 in place of one, or 90 for the ten in the verse.
    const Expect nineTimes = [](QString stored) { return stored.replace(u"x"_s, QString(9, u'x')); };
    const struct {
        const char* what;
        QByteArray props;
        Expect expected;
        bool reported;
    } cases[] = {
        {"two rules grow the verse", triple.repeated(2), nineTimes, false},
        {"twelve rules leave it as stored", triple.repeated(12), asStored, true},
        {"two plain rules grow the verse", plainTriple.repeated(2), nineTimes, false},
        {"twelve plain rules leave it as stored", plainTriple.repeated(12), asStored, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto vol = Open(WriteBible(u"grow%1.nt"_s.arg(++FCount), verse, c.props));
        for (int vi : {kNtFirst, kNtFirst + 1}) {
            const QString got = vol->verseTextFromIndex_UTF8(vi);
            const QString expected = c.expected(QString::fromUtf8(verse(vi)));
            // Compared with == because EXPECT_EQ would print both strings when they differ, and
            // these can be millions of characters long. The message shows the first 60 and the
            // length.
            EXPECT_TRUE(got == expected) << got.left(60).toStdString() << "... (" << got.size() << " characters)";
        }
        EXPECT_EQ(vol->RuleErrors().size(), c.reported ? 1 : 0) << "reported once, not per verse";
    }
}

// A real text brings a handful to a few dozen verse rules. A broken or
// hostile one may bring thousands, and every verse read runs each of them:
// opening such a text for the first time reads every verse for the side
// database, which took minutes. Rules past the bound are refused, said once
// in the trace and kept for the Bible list; up to the bound every rule
// applies as before.
TEST_F(VolumeTest, VerseRulesPastTheBoundAreRefused)
{
    const QString oldTraceFile = g_debug_file;
    const bool oldDebug = g_debug;
    g_debug_file = path("trace.log");
    g_debug = true;
    // The guard puts the trace settings back even when an ASSERT leaves the test early.
    const auto restoreTrace = qScopeGuard([&] {
        g_debug = oldDebug;
        g_debug_file = oldTraceFile;
    });

    const int bound = TVolume::kMaxVerseRules;
    // n rules: the first shortens "Verse", the last marks the verse's
    // number, the others (regular expressions) find nothing.
    const auto rules = [](int n) {
        QByteArray props = R"(verse.rule="Verse","V.")" "\n";
        // Starts at 2 and stops before n, leaving room for the first and the last rule. For n = 5
        // it adds rules 2, 3 and 4, which makes five in all.
        for (int i = 2; i < n; ++i)
            props += "verse.rule=\"zq" + QByteArray::number(i) + "(\\d+)\",\"<b>$1</b>\"\n";
        // This rule stands last, so its mark " last" is missing as soon as a single rule is
        // refused. That shows that the surplus is dropped from the end.
        props += R"r(verse.rule="(\d+)$","$1 last","toggle=v")r" "\n";
        return props;
    };
    struct Case {
        const char* what;
        int rules;
        QString firstVerse;
        bool refused;
    };
    const Case cases[] = {
        {"a few rules", 5, u"V. 23146 last"_s, false},
        {"as many as allowed", bound, u"V. 23146 last"_s, false},
        {"one too many", bound + 1, u"V. 23146"_s, true},
        {"twenty thousand", 20000, u"V. 23146"_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the trace of the previous case would be counted again below.
        QFile::remove(g_debug_file);
        auto vol = WithProps(rules(c.rules));
        // The first rules up to the bound are kept; the checks on held, compiled and executed
        // rules all start from this number.
        const int kept = std::min(c.rules, bound);
        EXPECT_EQ(vol->verseTextFromIndex_UTF8(kNtFirst), c.firstVerse);
        EXPECT_EQ(vol->verseTextFromIndex_UTF8(kLast), c.refused ? u"V. 31102"_s : u"V. 31102 last"_s);

        const TParseRules held = vol->GetVerseRules();
        EXPECT_EQ(held.size(), kept);
        EXPECT_LE(std::count_if(held.cbegin(), held.cend(), [](const TParseRule& r) { return r.validated; }), kept)
            << "rules compiled";
        // The side database read every verse once, then two verses were read.
        EXPECT_LE(vol->RuleRuns(), qint64(kept) * (vol->GetVsNbr() + 2)) << "rules run";

        // The notice names the text, the number of rules it brought, the bound and the number
        // refused. The same words must appear in the trace and in RuleErrors, and a text within
        // the bound has an empty notice.
        const QString notice = vol->RefusedRules();
        const QStringList traced = QString::fromUtf8(qvtest::ReadAll(g_debug_file)).split(u'\n').filter(u"verse rules"_s);
        if (c.refused) {
            for (const QString& part : {vol->Title, QString::number(c.rules), QString::number(bound),
                                        QString::number(c.rules - bound)})
                EXPECT_TRUE(notice.contains(part)) << notice.toStdString();
            ASSERT_EQ(traced.size(), 1) << "said once in the trace";
            EXPECT_TRUE(traced.first().contains(notice));
            EXPECT_TRUE(vol->RuleErrors().contains(notice));
        } else {
            EXPECT_TRUE(notice.isEmpty()) << notice.toStdString();
            EXPECT_TRUE(traced.isEmpty());
            EXPECT_TRUE(vol->RuleErrors().isEmpty());
        }
        // The toggle of a refused rule is not offered to the reader.
        EXPECT_EQ(vol->UserSwitchableKeysInModule, c.refused ? QString() : u"v"_s);
    }
}

TEST(ParseRule, CompilesOnceUnderLimits)
{
    TParseRule good;
    good.rePattern = u"a+"_s;
    // The marker shows that a successful compile does not write to the error string.
    QString error = u"untouched"_s;
    EXPECT_TRUE(good.EnsureCompiled(&error));
    EXPECT_EQ(error, u"untouched"_s);
    EXPECT_TRUE(good.rePR.Options().testFlag(roUntrusted));

    TParseRule bad;
    bad.rePattern = u"a("_s;
    EXPECT_FALSE(bad.EnsureCompiled(&error));
    EXPECT_FALSE(error.isEmpty());
    // Cleared so that the next call can show it reports nothing: it answers false from the
    // remembered attempt, without filling in the error again.
    error.clear();
    EXPECT_FALSE(bad.EnsureCompiled(&error));
    EXPECT_TRUE(error.isEmpty()) << "the error is reported by the attempt only";
}

// ---- The verse cache ----

// Five rules that leave the text as it is, so the cache is what is tested.
const QByteArray kFiveRules = "verse.rule=\"zq1\",\"-\"\nverse.rule=\"zq2\",\"-\"\nverse.rule=\"zq3\",\"-\",\"onsearch=1\"\n"
                              "verse.rule=\"zq4\",\"-\"\nverse.rule=\"Long\",\"LONG\",\"toggle=w\"\n";

// The length covers the whole verse. For a five-digit index the words, the tag and the blanks take
// 17 bytes, so a length of 150 adds 133 x's, and a length below 17 adds none.
QByteArray LongVerse(int vi, int length)
{
    QByteArray v = "Long <WG1> " + QByteArray::number(vi) + " ";
    v += QByteArray(length - v.size(), 'x');
    return v;
}

TEST_F(VolumeTest, CacheHoldsOnlyExpensiveVerses)
{
    // Verses 0 and 4 meet every condition for being kept. Verse 1 falls short in length only,
    // verse 2 lacks only the tag, and the others are short and without a tag.
    auto vol = Open(WriteBible(u"cache.nt"_s, [](int vi) {
        if (vi == kNtFirst)
            return LongVerse(vi, 150);
        if (vi == kNtFirst + 1)
            return LongVerse(vi, 99);
        if (vi == kNtFirst + 2)
            return QByteArray(150, 'y');  // long, but no tag
        if (vi == kNtFirst + 4)
            return LongVerse(vi, 150);
        return PlainVerse(vi);
    }, kFiveRules));
    // Opening the text has read its verses for the side database, and that scan must leave nothing
    // in the cache.
    EXPECT_EQ(vol->VerseCacheSize(), 0);
    const QString first = vol->verseTextFromIndex_UTF8(kNtFirst);
    EXPECT_TRUE(first.startsWith(u"LONG <WG1>"_s));
    EXPECT_EQ(vol->VerseCacheSize(), 1);
    EXPECT_EQ(vol->verseTextFromIndex_UTF8(kNtFirst), first);
    EXPECT_EQ(vol->VerseCacheSize(), 1);
    vol->verseTextFromIndex_UTF8(kNtFirst, nullptr, praOnSearch);
    EXPECT_EQ(vol->VerseCacheSize(), 2) << "a search read is an entry of its own";
    vol->verseTextFromIndex_UTF8(kNtFirst + 1);
    vol->verseTextFromIndex_UTF8(kNtFirst + 2);
    vol->verseTextFromIndex_UTF8(kNtFirst + 3);
    EXPECT_EQ(vol->VerseCacheSize(), 2) << "99 characters, no tag or a short verse are never cached";
    // Neither a read without rules nor one whose last argument asks to pass by the cache adds an
    // entry, although both verses would otherwise be kept.
    vol->verseTextFromIndex_UTF8(kNtFirst, nullptr, praNo);
    vol->verseTextFromIndex_UTF8(kNtFirst + 4, nullptr, praYes, nullptr, {}, true);
    EXPECT_EQ(vol->VerseCacheSize(), 2);

    // Four rules are too few.
    auto four = Open(WriteBible(u"four.nt"_s, [](int vi) { return LongVerse(vi, 150); },
                                kFiveRules.left(kFiveRules.lastIndexOf("verse.rule"))));
    // Cutting the properties before the last "verse.rule" leaves four rules. The verse has the
    // same 150 bytes as the one kept with five, so the number of rules decides.
    four->verseTextFromIndex_UTF8(kNtFirst);
    EXPECT_EQ(four->VerseCacheSize(), 0);
}

TEST_F(VolumeTest, CachedVerseFollowsTheReadersToggles)
{
    // The rule that turns "Long" into "LONG" depends on toggle w, so the first word of the verse
    // tells under which state it was made.
    auto vol = Open(WriteBible(u"toggle.nt"_s, [](int vi) { return LongVerse(vi, 150); }, kFiveRules));
    const TToggleActiveCallback on = [](const QString&) { return true; };
    const TToggleActiveCallback off = [](const QString& t) { return t != u"w"_s; };
    EXPECT_TRUE(vol->verseTextFromIndex_UTF8(kNtFirst, nullptr, praYes, nullptr, on).startsWith(u"LONG"_s));
    // Comes right after a read that may have filled the cache with the toggle on. A cache that
    // ignored the toggles would return "LONG" here.
    EXPECT_TRUE(vol->verseTextFromIndex_UTF8(kNtFirst, nullptr, praYes, nullptr, off).startsWith(u"Long"_s));
    EXPECT_TRUE(vol->verseTextFromIndex_UTF8(kNtFirst, nullptr, praYes, nullptr, on).startsWith(u"LONG"_s));
    EXPECT_TRUE(vol->verseTextFromIndex_UTF8(kNtFirst).startsWith(u"LONG"_s));
}

TEST_F(VolumeTest, CacheIsDroppedUnderMemoryPressure)
{
    auto vol = Open(WriteBible(u"mem.nt"_s, [](int vi) { return LongVerse(vi, 150); }, kFiveRules));
    for (int vi = kNtFirst; vi < kNtFirst + 10; ++vi)
        vol->verseTextFromIndex_UTF8(vi);
    EXPECT_EQ(vol->VerseCacheSize(), 10);
    // One megabyte above the threshold counts as pressure. The figure equal to it does not, as the
    // end of the test shows, where a verse is kept again.
    g_ProcessMemoryUsageMB = g_ProcessThresholdMB + 1;
    // The read itself empties the cache and keeps nothing new, yet it must return the right verse:
    // index 23146 + 20 = 23166.
    const QString text = vol->verseTextFromIndex_UTF8(kNtFirst + 20);
    EXPECT_EQ(vol->VerseCacheSize(), 0);
    EXPECT_TRUE(text.startsWith(u"LONG <WG1> 23166"_s));
    g_ProcessMemoryUsageMB = g_ProcessThresholdMB;
    vol->verseTextFromIndex_UTF8(kNtFirst);
    EXPECT_EQ(vol->VerseCacheSize(), 1);
}

// The memory check measures the process itself: with a threshold below any
// real process, its first measurement switches the cache off.
TEST_F(VolumeTest, MemoryCheckSwitchesTheCacheOffUnderPressure)
{
    auto vol = Open(WriteBible(u"probe.nt"_s, [](int vi) { return LongVerse(vi, 150); }, kFiveRules));
    g_ProcessThresholdMB = 1;
    g_ProcessMemoryUsageMB = 0;  // not measured yet
    for (int vi = kNtFirst; vi < kNtFirst + 5; ++vi)
        vol->verseTextFromIndex_UTF8(vi);
    EXPECT_EQ(vol->VerseCacheSize(), 5);

    TMemoryCheck check([] { return true; });
    // Puts the measured size in place of the 0 set above. The read after it finds the figure over
    // the threshold and leaves the cache empty.
    check.Tick();
    EXPECT_GT(g_ProcessMemoryUsageMB.load(), g_ProcessThresholdMB);
    vol->verseTextFromIndex_UTF8(kNtFirst + 5);
    EXPECT_EQ(vol->VerseCacheSize(), 0);
}

// ---- Reading across books ----

// Verse lists, cross references and searches read verses in any order: each
// verse reads as it does in order, with books kept while memory allows and
// with one book at a time under memory pressure.
TEST_F(VolumeTest, ReadsAcrossBooksGiveTheVersesReadInOrder)
{
    auto vol = Open(WriteBible(u"across.ont"_s));
    EXPECT_LE(vol->CachedBooks(), 1) << "the scan for side data in order keeps no books";
    // The verses read in order serve as the reference. The check on verse 41 makes sure that the
    // reference itself is not empty or shifted by one.
    QStringList inOrder;
    for (int vi = 1; vi <= kLast; ++vi)
        inOrder << vol->verseTextFromIndex_UTF8(vi);
    ASSERT_EQ(inOrder[41 - 1], u"Verse 41"_s);

    std::vector<int> order(kLast);
    std::iota(order.begin(), order.end(), 1);
    // The fixed seed repeats the same order on each run. The first 3000 verses must touch all 66
    // books, the shortest of which have little more than a dozen verses, so another seed or a
    // smaller number can break the count of books held.
    std::shuffle(order.begin(), order.end(), std::mt19937(31102));
    order.resize(3000);
    struct Case {
        const char* name;
        bool pressure;
        int books;  // held after the pass
    };
    // The third pass repeats the first after the pressure has gone, which shows that the books
    // dropped in between are kept again.
    for (const Case& c : {Case{"memory to spare", false, 66}, Case{"memory pressure", true, 1},
                          Case{"memory to spare again", false, 66}}) {
        SCOPED_TRACE(c.name);
        g_ProcessMemoryUsageMB = c.pressure ? g_ProcessThresholdMB + 1 : g_ProcessThresholdMB;
        for (const int vi : order)
            ASSERT_EQ(vol->verseTextFromIndex_UTF8(vi), inOrder[vi - 1]) << vi;
        EXPECT_EQ(vol->CachedBooks(), c.books);
    }
    vol->GetUniqueLetters();
    EXPECT_LE(vol->CachedBooks(), 1) << "nor does the scan for letters";
}

// A read past the verse cache (the search, which keeps its own texts) uses
// the books kept and keeps none of its own, even with memory to spare; the
// books the reader's reads keep stay.
TEST_F(VolumeTest, AReadPastTheCachesKeepsNoBooksOfItsOwn)
{
    auto vol = Open(WriteBible(u"passing.ont"_s));
    g_ProcessMemoryUsageMB = g_ProcessThresholdMB;  // memory to spare
    // An ordinary search read: its last argument is left out, so it may keep the book. The reads
    // in the loop below pass true there.
    const QString genesis = vol->verseTextFromIndex_UTF8(1, nullptr, praOnSearch);
    const QString john = vol->verseTextFromIndex_UTF8(GlobalUtils::getVerseIndex(43, 1, 1));
    // Genesis and John, and the book the opening scan read last.
    const int kept = vol->CachedBooks();
    ASSERT_GE(kept, 2);
    ASSERT_LE(kept, 3);
    // The sum keeps the loop honest: if the reads returned nothing, the number of books would stay
    // the same as well.
    qsizetype read = 0;
    for (int vi = 1; vi <= kLast; ++vi)
        read += vol->verseTextFromIndex_UTF8(vi, nullptr, praOnSearch, nullptr, {}, true).size();
    EXPECT_GT(read, kLast);
    EXPECT_EQ(vol->CachedBooks(), kept);
    EXPECT_EQ(vol->verseTextFromIndex_UTF8(1, nullptr, praOnSearch, nullptr, {}, true), genesis);
    EXPECT_EQ(vol->verseTextFromIndex_UTF8(GlobalUtils::getVerseIndex(43, 1, 1)), john);
    EXPECT_EQ(vol->CachedBooks(), kept);
    // The reader's reads keep books again.
    vol->verseTextFromIndex_UTF8(GlobalUtils::getVerseIndex(19, 1, 1));
    // Psalms was read by the loop but not kept, so the reader's first verse in it adds a book. Had
    // the loop kept books, the count would not change here.
    EXPECT_EQ(vol->CachedBooks(), kept + 1);
}

// ---- Highlights ----

const QString kYellow = uR"(span style="background:yellow")"_s;

TEST_F(VolumeTest, HighlightsAreWrittenOutsideFootnotes)
{
    auto vol = Open(WriteBible(u"hl.nt"_s, [](int vi) {
        return vi == kNtFirst ? QByteArray("In<RF q=a>note<Rf> the beginning") : PlainVerse(vi);
    }));
    TBibleHL hl(path("my.bhls.qvm"), u"Highlights"_s, true);
    // Positions leave out tags and the footnote, so 0 to 6 covers "In the". The footnote stands in
    // the middle of it, which is why two spans come out.
    hl.UpdateHighlightTags(vol->Title, _BCV(kNtFirst), {{u"yellow"_s, int(ttBackColor), 0, 6}});
    hl.UpdateHighlightTags(vol->Title, _BCV(kNtFirst + 1), {{u" "_s, int(ttBold), 0, 5}});

    struct Case {
        const char* name;
        int vi;
        bool withHL;
        QList<TTagData> extra;
        QString expected;
    };
    const QString verse1 = u"In<RF q=a>note<Rf> the beginning"_s;
    // The last case has bold stored from 0 to 5 and passes bold for 0 to 2. Where both apply the
    // bold is taken away, leaving 2 to 5: "Ve<b>rse</b>".
    const Case cases[] = {
        {"no highlight set", kNtFirst, false, {}, verse1},
        {"around the footnote", kNtFirst, true, {},
         u"<"_s + kYellow + u">In</span><RF q=a>note<Rf><"_s + kYellow + u"> the</span> beginning"_s},
        {"bold", kNtFirst + 1, true, {}, u"<b>Verse</b> 23147"_s},
        {"verse without highlights", kNtFirst + 2, true, {}, u"Verse 23148"_s},
        {"extra tags alone", kNtFirst + 2, false, {{u"red"_s, 0, 5, ttForeColor}},
         uR"(<font color="red">Verse</font> 23148)"_s},
        {"extra bold toggles the stored bold", kNtFirst + 1, true, {{u" "_s, 0, 2, ttBold}},
         u"Ve<b>rse</b> 23147"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vol->verseTextFromIndex_UTF8(c.vi, c.withHL ? &hl : nullptr, praYes,
                                               c.extra.isEmpty() ? nullptr : &c.extra),
                  c.expected);
    }
}

// The verse written with the reader's highlights as each read used to
// write it: its runs read from the store that moment, written outside its
// titles, footnotes and note blocks.
QString HighlightedFromTheStore(TVolume& vol, TBibleHL& hl, int vi, TParseRuleApply apply,
                                const TToggleActiveCallback& toggles)
{
    // The verse is read without a highlight set, so rules and toggles apply but none of the
    // highlights the volume keeps. The tags added below come straight from the store.
    QString text = vol.verseTextFromIndex_UTF8(vi, nullptr, apply, nullptr, toggles);
    THighlightRuns runs;
    hl.getHighlightTags(vol.Title, _BCV(vi), runs);
    TTagDataList tags;
    // Runs of a kind outside this range are not written into the verse. The test stores one such
    // run, of kind 9.
    for (const THighlightRun& r : runs)
        if (r.typ >= ttUnknown && r.typ <= ttItalic)
            tags.append(TTagData(r.value, r.pos1, r.pos2, TTagType(r.typ)));
    if (tags.isEmpty())
        return text;
    QStringList parts;
    // The titles and notes taken out here are put back from parts, so both calls need the same
    // list and must enclose addTagsU. Without them, the positions would count the characters of
    // notes too.
    Filters::MuteNonVerseParts(text, parts);
    text = HtmlFmt::addTagsU(text, tags);
    Filters::UnMuteNonVerseParts(text, parts);
    return text;
}

// Highlights are read from the store once and the written verses kept;
// every read still gives what a read of the store would, also when the
// reader's toggles or the rules change the verse, when highlights are added
// through the volume, and under memory pressure.
TEST_F(VolumeTest, HighlightsReadOnceGiveWhatTheStoreGives)
{
    const QByteArray verses[] = {
        "In<RF q=a>note<Rf> the beginning was the Word",
        "<TS>In the title<Ts>In the beginning<WG746> God",
        "Plain words here",
        "In him was life<CM>",
        "No highlights at all",
    };
    // The first five New Testament verses come from the table, and the sixth one compared below is
    // a plain verse.
    auto vol = Open(WriteBible(u"hlonce.nt"_s, [&](int vi) {
        return vi - kNtFirst < 5 ? verses[vi - kNtFirst] : PlainVerse(vi);
    }, "verse.rule=\"In\",\"IN\",\"toggle=w\"\n"));
    TBibleHL hl(path("my.bhls.qvm"), u"Highlights"_s, true);
    // The two runs overlap from 3 to 6, and the footnote falls inside the yellow one at position
    // 2, so the tags have to be split in several places.
    hl.UpdateHighlightTags(vol->Title, _BCV(kNtFirst),
                           {{u"yellow"_s, int(ttBackColor), 0, 6}, {u" "_s, int(ttBold), 3, 12}});
    hl.UpdateHighlightTags(vol->Title, _BCV(kNtFirst + 1), {{u"?"_s, 9, 0, 2}, {u" "_s, int(ttItalic), 0, 5}});
    // A location with a span is another key than the plain verse. The volume and the store must
    // agree on what such a row means for the verse.
    TBCV spanned = _BCV(kNtFirst + 2);
    spanned.setSpan(1);
    hl.UpdateHighlightTags(vol->Title, spanned, {{u" "_s, int(ttBold), 0, 5}});
    hl.UpdateHighlightTags(vol->Title, _BCV(kNtFirst + 3), {{u"red"_s, int(ttForeColor), 2, 8}});
    // Stored for the same verse under another title; it must not show in this text.
    hl.UpdateHighlightTags(u"another Bible"_s, _BCV(kNtFirst + 4), {{u" "_s, int(ttBold), 0, 2}});

    const TToggleActiveCallback on = [](const QString&) { return true; };
    const TToggleActiveCallback off = [](const QString&) { return false; };
    // One call makes 2 * 3 * 3 * 6 = 108 comparisons. The toggles go on, off, on, so a verse kept
    // under one state would be noticed when it is read in the other.
    const auto compareAll = [&](const char* when) {
        SCOPED_TRACE(when);
        // Twice each: the second read is the kept one.
        for (int pass = 0; pass < 2; ++pass)
            for (const TParseRuleApply apply : {praYes, praNo, praOnSearch})
                for (const TToggleActiveCallback* toggles : {&on, &off, &on})
                    for (int vi = kNtFirst; vi < kNtFirst + 6; ++vi)
                        ASSERT_EQ(vol->verseTextFromIndex_UTF8(vi, &hl, apply, nullptr, *toggles),
                                  HighlightedFromTheStore(*vol, hl, vi, apply, *toggles))
                            << "verse " << vi << ", rules " << int(apply) << ", pass " << pass;
    };
    compareAll("first reads");
    // The rule turns "In" into "IN" without changing its length. Positions 2 to 8 then cover the
    // blank, "him", the next blank and the "w".
    EXPECT_EQ(vol->verseTextFromIndex_UTF8(kNtFirst + 3, &hl, praYes, nullptr, on),
              uR"(IN<font color="red"> him w</font>as life<CM>)"_s);

    ASSERT_TRUE(vol->addHighlightTag(&hl, kNtFirst + 3, ttBold, QString(), 4, 0));
    ASSERT_TRUE(vol->addHighlightTag(&hl, kNtFirst + 4, ttItalic, QString(), 2, 0));
    // TAG_NO_VALUE takes the yellow away from 0 to 6; the bold run stored for the verse is of
    // another kind and is not addressed.
    ASSERT_TRUE(vol->addHighlightTag(&hl, kNtFirst, ttBackColor, HtmlFmt::TAG_NO_VALUE.toString(), 6, 0));
    compareAll("after highlights were added");

    g_ProcessMemoryUsageMB = g_ProcessThresholdMB + 1;
    compareAll("under memory pressure");
    // The same range was made bold above, so this call takes the bold away. The change is made
    // under pressure and has to show when the caches work again.
    ASSERT_TRUE(vol->addHighlightTag(&hl, kNtFirst + 3, ttBold, QString(), 4, 0));
    g_ProcessMemoryUsageMB = g_ProcessThresholdMB;
    compareAll("with memory to spare again");
}

// Each highlight set shows its own highlights, whichever was read before.
TEST_F(VolumeTest, EachHighlightSetShowsItsOwn)
{
    auto vol = Open(WriteBible(u"twosets.nt"_s));
    TBibleHL first(path("first.bhls.qvm"), u"First"_s, true);
    TBibleHL second(path("second.bhls.qvm"), u"Second"_s, true);
    first.UpdateHighlightTags(vol->Title, _BCV(kNtFirst), {{u" "_s, int(ttBold), 0, 5}});
    second.UpdateHighlightTags(vol->Title, _BCV(kNtFirst + 1), {{u" "_s, int(ttItalic), 0, 5}});
    // The reads alternate between the sets, and the second round comes back to each after the
    // other was used. Highlights kept without regard to their set would show in the wrong one.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(vol->verseTextFromIndex_UTF8(kNtFirst, &first), u"<b>Verse</b> 23146"_s);
        EXPECT_EQ(vol->verseTextFromIndex_UTF8(kNtFirst + 1, &first), u"Verse 23147"_s);
        EXPECT_EQ(vol->verseTextFromIndex_UTF8(kNtFirst, &second), u"Verse 23146"_s);
        EXPECT_EQ(vol->verseTextFromIndex_UTF8(kNtFirst + 1, &second), u"<i>Verse</i> 23147"_s);
    }
    // Written into the set not read last, the highlight shows in that set.
    ASSERT_TRUE(vol->addHighlightTag(&first, kNtFirst + 2, ttBold, QString(), 5, 0));
    EXPECT_EQ(vol->verseTextFromIndex_UTF8(kNtFirst + 2, &second), u"Verse 23148"_s);
    EXPECT_EQ(vol->verseTextFromIndex_UTF8(kNtFirst + 2, &first), u"<b>Verse</b> 23148"_s);
}

TEST_F(VolumeTest, AddingHighlightsStoresAndShowsThem)
{
    auto vol = Open(WriteBible(u"add.nt"_s));
    TBibleHL hl(path("my.bhls.qvm"), u"Highlights"_s, true);
    const int vi = kNtFirst + 5;
    EXPECT_EQ(vol->verseTextFromIndex_UTF8(vi, &hl), u"Verse 23151"_s);  // the set is now read

    // The end of the range comes before its start in the arguments: 5, 0 is stored as the run from
    // 0 to 5.
    EXPECT_TRUE(vol->addHighlightTag(&hl, vi, ttBold, QString(), 5, 0));
    EXPECT_EQ(vol->verseTextFromIndex_UTF8(vi, &hl), u"<b>Verse</b> 23151"_s);
    THighlightRuns runs;
    hl.getHighlightTags(vol->Title, _BCV(vi), runs);
    // Bold needs no value; the empty string passed in is stored as a single blank.
    EXPECT_EQ(runs, (THighlightRuns{{u" "_s, int(ttBold), 0, 5}}));

    EXPECT_TRUE(vol->addHighlightTag(&hl, vi, ttBackColor, u"yellow"_s, 11, 6));
    EXPECT_EQ(vol->verseTextFromIndex_UTF8(vi, &hl), u"<b>Verse</b> <"_s + kYellow + u">23151</span>"_s);

    // Bold again over the same range clears it; the colour cleared too
    // leaves the verse without highlights.
    EXPECT_TRUE(vol->addHighlightTag(&hl, vi, ttBold, QString(), 5, 0));
    EXPECT_TRUE(vol->addHighlightTag(&hl, vi, ttBackColor, HtmlFmt::TAG_NO_VALUE.toString(), 11, 6));
    EXPECT_EQ(vol->verseTextFromIndex_UTF8(vi, &hl), u"Verse 23151"_s);
    runs.clear();
    hl.getHighlightTags(vol->Title, _BCV(vi), runs);
    EXPECT_TRUE(runs.isEmpty());

    // A run of a kind this program does not know is kept as it was.
    hl.UpdateHighlightTags(vol->Title, _BCV(vi), {{u"?"_s, 9, 1, 2}});
    // Saving replaces the verse's rows, so the run of kind 9 survives only if it is carried along.
    // It is not shown in the verse, and it stays ahead of the new run.
    EXPECT_TRUE(vol->addHighlightTag(&hl, vi, ttItalic, QString(), 5, 0));
    EXPECT_EQ(vol->verseTextFromIndex_UTF8(vi, &hl), u"<i>Verse</i> 23151"_s);
    runs.clear();
    hl.getHighlightTags(vol->Title, _BCV(vi), runs);
    EXPECT_EQ(runs, (THighlightRuns{{u"?"_s, 9, 1, 2}, {u" "_s, int(ttItalic), 0, 5}}));

    EXPECT_FALSE(vol->addHighlightTag(&hl, 1, ttBold, QString(), 1, 0)) << "an Old Testament verse";
    // Without a highlight set there is nowhere to store the run, and the call answers false as it
    // does for a verse outside the volume.
    EXPECT_FALSE(vol->addHighlightTag(nullptr, vi, ttBold, QString(), 1, 0));
}

TEST_F(VolumeTest, HighlightCacheIsRebuiltAfterReset)
{
    auto vol = Open(WriteBible(u"reset.nt"_s));
    TBibleHL hl(path("my.bhls.qvm"), u"Highlights"_s, true);
    // This read makes the volume load the highlights of the text. Without it, the next read would
    // load them afresh and find the new row.
    EXPECT_EQ(vol->verseTextFromIndex_UTF8(kNtFirst, &hl), u"Verse 23146"_s);
    // Written behind the volume's back: the volume still believes the verse
    // has none ...
    hl.UpdateHighlightTags(vol->Title, _BCV(kNtFirst), {{u" "_s, int(ttItalic), 0, 5}});
    EXPECT_EQ(vol->verseTextFromIndex_UTF8(kNtFirst, &hl), u"Verse 23146"_s);
    // ... until its cache is reset.
    vol->ResetHighlightCache();
    EXPECT_EQ(vol->verseTextFromIndex_UTF8(kNtFirst, &hl), u"<i>Verse</i> 23146"_s);
}

// ---- The busy lock ----

TEST_F(VolumeTest, ReaderOfABusyVolumeIsToldSo)
{
    auto vol = Open(WriteBible(u"busy.nt"_s, PlainVerse, "verse.rule=\"<WG\",\"_STRONG_\"\n"));
    // Keeps the test short: a reader gives up after 50 milliseconds and raises.
    vol->SetBusyWaitMs(50);
    std::atomic<bool> taken{false}, release{false};
    bool held = false;
    // The thread that holds the lock may go on reading, so another thread has to hold it for this
    // one to be refused. The same thread also frees it.
    std::thread holder([&] {
        held = vol->TryStartBusy();
        // Set whether or not the lock was taken, so that the wait in the main thread ends either
        // way; held tells which it was.
        taken = true;
        while (!release)
            std::this_thread::yield();
        if (held)
            vol->ResetBusy();
    });
    while (!taken)
        std::this_thread::yield();
    EXPECT_TRUE(vol->IsBusy());
    EXPECT_FALSE(vol->TryStartBusy());
    const QString msg = Raised([&] { vol->verseTextFromIndex_UTF8(kNtFirst); });
    EXPECT_TRUE(msg.startsWith(u"EVolumeBusy: "_s)) << msg.toStdString();
    EXPECT_TRUE(msg.contains(u"busy"_s) && msg.contains(u"23146"_s)) << msg.toStdString();
    EXPECT_FALSE(vol->HasStrong()) << "a capability test on a busy volume answers false";
    // Starts at a wrong value to show that a refused call sets the size to 0 besides returning
    // null.
    int size = -1;
    EXPECT_EQ(vol->verseBufFromIndex(kNtFirst, size), nullptr) << "not this thread's lock";
    EXPECT_EQ(size, 0);
    // The thread must be told to stop before join, which would otherwise wait without end. After
    // join it is also fine to read held, which is not atomic.
    release = true;
    holder.join();
    EXPECT_TRUE(held);

    EXPECT_FALSE(vol->IsBusy());
    EXPECT_EQ(vol->verseTextFromIndex_UTF8(kNtFirst), u"Verse 23146"_s);
}

TEST_F(VolumeTest, WaitingReaderGetsTheVerseWhenTheVolumeIsFreed)
{
    auto vol = Open(WriteBible(u"wait.nt"_s));
    // Long enough that the reader does not give up even on a slow machine; it waits only until the
    // lock is freed.
    vol->SetBusyWaitMs(60000);
    ASSERT_TRUE(vol->TryStartBusy());
    std::atomic<bool> started{false};
    QString text;
    std::thread reader([&] {
        started = true;
        text = vol->verseTextFromIndex_UTF8(kNtFirst + 1);
    });
    while (!started)
        std::this_thread::yield();
    // Gives the reader time to arrive at the lock. Should it come later it finds the volume free,
    // and the test passes just the same.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    vol->ResetBusy();
    reader.join();
    EXPECT_EQ(text, u"Verse 23147"_s);
}

TEST_F(VolumeTest, HolderOfTheLockReadsRawBytesAndVerses)
{
    auto vol = Open(WriteBible(u"raw.nt"_s));
    int size = -1;
    // Without the lock there are no raw bytes, even though nobody else is using the volume.
    EXPECT_EQ(vol->verseBufFromIndex(kNtFirst, size), nullptr);
    ASSERT_TRUE(vol->TryStartBusy());
    // The bytes come without the line end and are compared by their size while the lock is still
    // held.
    const char* buf = vol->verseBufFromIndex(kNtFirst + 2, size);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(QByteArray(buf, size), "Verse 23148");
    EXPECT_EQ(vol->verseBufFromIndex(1, size), nullptr) << "outside the volume";
    EXPECT_EQ(vol->verseTextFromIndex_UTF8(kNtFirst), u"Verse 23146"_s) << "the holder may read on";
    EXPECT_TRUE(vol->IsBusy());
    vol->ResetBusy();
    EXPECT_FALSE(vol->IsBusy());
}

TEST_F(VolumeTest, ConcurrentReadersSeeWhatOneReaderSees)
{
    // Six rules in all, so the long verses with a tag meet the conditions of the verse cache,
    // while the last rule rewrites their tags.
    const QByteArray props = kFiveRules + "verse.rule=\"<WG(\\d+)>\",\"<S $1>\"\n";
    auto vol = Open(WriteBible(u"conc.nt"_s, [](int vi) {
        return vi % 3 ? LongVerse(vi, 100 + vi % 60) : QByteArray("Short <RF>n<Rf> ") + QByteArray::number(vi);
    }, props));
    TBibleHL hl(path("my.bhls.qvm"), u"Highlights"_s, true);
    sqlite3_exec(hl.DB(), "pragma synchronous=off", nullptr, nullptr, nullptr);  // the toggler writes often
    for (int vi = kNtFirst; vi < kNtFirst + 40; vi += 4)
        hl.UpdateHighlightTags(vol->Title, _BCV(vi), {{u"yellow"_s, int(ttBackColor), 2, 9}});
    // This verse is not among those highlighted above, which lie four apart from the first. Its
    // text depends on the moment it is read, so the readers leave it out of their comparison.
    const int toggled = kNtFirst + 1;  // the verse the third thread keeps changing

    std::map<int, QString> expected;
    // The reference is read by one thread before the others start.
    for (int vi = vol->GetFirstVerse(); vi <= vol->GetLastVerse(); ++vi)
        expected[vi] = vol->verseTextFromIndex_UTF8(vi, &hl);
    // The reads above have loaded the highlights. After the reset the two readers begin without
    // them and have to load them while the third thread makes changes.
    vol->ResetHighlightCache();

    std::atomic<bool> done{false};
    std::atomic<int> mismatches{0}, toggles{0};
    const auto readAll = [&] {
        for (int vi = vol->GetFirstVerse(); vi <= vol->GetLastVerse(); ++vi) {
            const QString text = vol->verseTextFromIndex_UTF8(vi, &hl);
            if (vi != toggled && text != expected[vi])
                ++mismatches;
        }
    };
    std::thread toggler([&] {
        while (!done) {
            vol->addHighlightTag(&hl, toggled, ttBold, QString(), 4, 0);
            vol->ResetHighlightCache();
            // Switches between a low figure and one above the threshold, beginning with the high
            // one, so the caches are dropped and filled again while both readers use them.
            g_ProcessMemoryUsageMB = toggles % 2 ? 10 : g_ProcessThresholdMB + 10;
            ++toggles;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::thread a(readAll), b(readAll);
    a.join();
    b.join();
    // Set after both readers have finished, so the changes go on for as long as they read.
    done = true;
    toggler.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(toggles, 0);
}

// ---- Side database ----

TEST_F(VolumeTest, SideDatabaseOnlyForTextsWithMarks)
{
    struct Case {
        const char* name;
        QByteArray verse;  // of the first verse; the others are plain
        bool file, xrefs, headings, paras;
    };
    // Each case has a single verse with a mark, which is enough for a side file. Strong's tags
    // alone do not call for one.
    const Case cases[] = {
        {"no tags", "Verse", false, false, false, false},
        {"other tags only", "In <WG746> the", false, false, false, false},
        {"one cross reference", "Verse<RX 43.3.16>", true, true, false, false},
        {"one heading", "<TS>Title<Ts>Verse", true, false, true, false},
        {"one paragraph mark", "Verse<CM>", true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = WriteBible(u"side%1.nt"_s.arg(++FCount), [&](int vi) {
            return vi == kNtFirst ? c.verse : PlainVerse(vi);
        });
        auto vol = Open(file);
        // The file is expected only where there is something to store. The name with ".tmp"
        // belongs to a build in progress and must not be left behind.
        EXPECT_EQ(QFileInfo::exists(vol->Idx3Path()), c.file);
        EXPECT_EQ(vol->Idx3Path(), GetAssocFileName(file, u".idx3"_s));
        EXPECT_FALSE(QFileInfo::exists(vol->Idx3Path() + u".tmp"_s));
        EXPECT_EQ(vol->HasXRefs(), c.xrefs);
        EXPECT_EQ(vol->HasHeadings(), c.headings);
        EXPECT_EQ(vol->HasParas(), c.paras);
        // The object is there whenever the side file is, even one with headings or paragraph marks
        // only. HasXRefs is the call that tells whether there are cross references.
        EXPECT_EQ(vol->GetXRefData() != nullptr, c.file);
    }
}

TEST_F(VolumeTest, SideDatabaseIsKeptAndRebuiltOnRequest)
{
    const QString file = WriteBible(u"keep.nt"_s, [](int vi) {
        if (vi == kNtFirst)
            return QByteArray("<TS>Heading<Ts>Verse one<RX 43.3.16>");
        if (vi == kNtFirst + 1)
            return QByteArray("Verse two<CM>");
        return PlainVerse(vi);
    });
    {
        auto vol = Open(file);
        EXPECT_EQ(vol->GetXRefs(_BCVR(_BCV(kNtFirst))), (TBCVRs{{_BCV(kNtFirst), _BCV(43, 3, 16)}}));
        int count = 0, pos = 0, level = 0;
        EXPECT_EQ(vol->GetHeading(_BCV(kNtFirst), count, pos, level, 1), u"Heading"_s);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(vol->GetParasData()->GetParaType(_BCV(kNtFirst + 1)), ptParagraph);
    }
    // Opened again with a current verse index: the side file is attached,
    // not rebuilt.
    const QDateTime built = QFileInfo(GetAssocFileName(file, u".idx3"_s)).lastModified();
    {
        // The module is made separately so that RebuiltIndex can be asked before ownership passes
        // to the volume. It confirms that the verse index is current, which is what this opening
        // is about.
        auto module = std::make_unique<TBibleModule>(file);
        EXPECT_FALSE(module->RebuiltIndex());
        TVolume vol(std::move(module), false, {});
        EXPECT_TRUE(vol.HasXRefs());
        EXPECT_EQ(QFileInfo(vol.Idx3Path()).lastModified(), built);
        EXPECT_EQ(vol.GetXRefs(_BCVR(_BCV(43, 3, 16))).size(), 1) << "found from the target too";
    }
    // Forced: built again from the text, here with a rule that removes
    // every mark.
    {
        auto vol = Open(file, {u"verse.rule=\"<[^>]*>\",\"\""_s}, true);
        EXPECT_FALSE(QFileInfo::exists(vol->Idx3Path())) << "rules strip every mark before the build";
        EXPECT_FALSE(vol->HasXRefs());
        // Starts at 7 to show that GetHeading sets the count to 0 even when there is no side
        // database to ask.
        int count = 7, pos = 0, level = 0;
        EXPECT_EQ(vol->GetHeading(_BCV(kNtFirst), count, pos, level, 1), QString());
        EXPECT_EQ(count, 0);
    }
}

// The cross reference of the side-database tests, found through the volume.
bool HasTheCrossReference(TVolume& vol)
{
    return vol.HasXRefs() && vol.GetXRefs(_BCVR(_BCV(kNtFirst))) == TBCVRs{{_BCV(kNtFirst), _BCV(43, 3, 16)}};
}

TEST_F(VolumeTest, DamagedSideFileIsRebuiltOnOpen)
{
    // A side file that cannot serve the volume is built again from the text
    // when the volume opens, whatever is wrong with it.
    struct Case {
        const char* name;
        std::function<void(const QString& idx3)> damage;
    };
    // An ASSERT in here leaves only this lambda; the case goes on and is then judged by its own
    // checks. The connection is closed before the volume opens the file.
    const auto sql = [](const QString& idx3, const char* statements) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(idx3.toUtf8().constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, statements, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    };
    const auto truncate = [](const QString& idx3, qint64 size) {
        QFile f(idx3);
        ASSERT_TRUE(f.resize(size));
    };
    // The first four cases leave no readable database, the next two lack a table or a column that
    // the volume needs, and the last two have sound data but a wrong or missing record of the
    // index they were made from.
    const Case cases[] = {
        {"garbage bytes", [](const QString& idx3) { qvtest::WriteAll(idx3, QByteArray(4096, 'z')); }},
        {"empty file", [&](const QString& idx3) { truncate(idx3, 0); }},
        {"cut inside the header", [&](const QString& idx3) { truncate(idx3, 100); }},
        {"cut to half", [&](const QString& idx3) { truncate(idx3, QFileInfo(idx3).size() / 2); }},
        {"a table missing", [&](const QString& idx3) { sql(idx3, "drop view xrefs_bcv; drop table xrefs"); }},
        {"a column missing", [&](const QString& idx3) {
             sql(idx3, "drop view xrefs_bcv; drop table xrefs; create table xrefs(id integer primary key, vi1 int)");
         }},
        {"made from another version of the text",
         [&](const QString& idx3) { sql(idx3, "update config set value='00' where name='side.source.index'"); }},
        {"made before the source was recorded",
         [&](const QString& idx3) { sql(idx3, "delete from config where name='side.source.index'"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = WriteBible(u"damaged%1.nt"_s.arg(++FCount), [](int vi) {
            return vi == kNtFirst ? QByteArray("Verse<RX 43.3.16>") : PlainVerse(vi);
        });
        QString idx3;
        {
            auto vol = Open(file);
            idx3 = vol->Idx3Path();
            ASSERT_TRUE(HasTheCrossReference(*vol));
        }
        // The volume was closed at the end of the scope above, so the damage is done to a file
        // that is not in use.
        c.damage(idx3);
        {
            auto module = std::make_unique<TBibleModule>(file);
            ASSERT_FALSE(module->RebuiltIndex()) << "the verse index is current; only the side file is wrong";
            TVolume vol(std::move(module), false, {});
            EXPECT_TRUE(HasTheCrossReference(vol));
            EXPECT_EQ(vol.verseTextFromIndex_UTF8(kNtFirst), u"Verse<RX 43.3.16>"_s);
        }
        EXPECT_FALSE(QFileInfo::exists(idx3 + u".tmp"_s));
        // The rebuilt file serves the next open as it is.
        const QDateTime rebuilt = QFileInfo(idx3).lastModified();
        auto again = Open(file);
        EXPECT_TRUE(HasTheCrossReference(*again));
        // The same time stamp shows that the second opening took the file as it was; a file built
        // on every open would also hold the right data.
        EXPECT_EQ(QFileInfo(idx3).lastModified(), rebuilt);
    }
}

// Overwrites the second half of the file's pages with random bytes: every
// table's first row still reads, pages further in do not.
void DamageLaterPages(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // SQLite's default page size. Writing in these steps replaces whole pages and leaves the first
    // half of the file as it is.
    const qint64 page = 4096;
    ASSERT_GT(f.size(), 20 * page) << "enough pages to damage only the later ones";
    // The fixed seed writes the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(102);
    // Half the size is rounded down to the start of a page. With 51 pages, 208896 / 2 / 4096 *
    // 4096 gives 102400, the start of the page after the first 25.
    for (qint64 at = f.size() / 2 / page * page; at + page <= f.size(); at += page) {
        QByteArray bytes(page, '\0');
        for (char& b : bytes)
            b = char(random());
        f.seek(at);
        ASSERT_EQ(f.write(bytes), page);
    }
}

// A heading has 56 characters, so 2000 of them take about 112000 bytes, more than the 20 pages, or
// 81920 bytes, that DamageLaterPages asks for.
constexpr int kHeadedVerses = 2000;

QString HeadingOf(int vi)
{
    return u"Heading of verse %1 with some words to fill the pages"_s.arg(vi);
}

QByteArray HeadedVerse(int vi)
{
    return vi - kNtFirst < kHeadedVerses ? (u"<TS>"_s + HeadingOf(vi) + u"<Ts>Verse"_s).toUtf8() : PlainVerse(vi);
}

TEST_F(VolumeTest, SideFileDamagedBeyondItsFirstPagesIsRebuiltOnOpen)
{
    // Reading the headings of a later chapter failed mid-view at every start:
    // the open looked at the first row of each table only.
    const QString file = WriteBible(u"damagedpages%1.nt"_s.arg(++FCount), HeadedVerse);
    QString idx3;
    {
        auto vol = Open(file);
        idx3 = vol->Idx3Path();
    }
    DamageLaterPages(idx3);
    auto vol = Open(file);
    // Reads every heading, because damage in the later pages shows only in the verses stored
    // there.
    for (int vi = kNtFirst; vi < kNtFirst + kHeadedVerses; ++vi) {
        int count = 0, pos = 0, level = 0;
        QString got;
        ASSERT_NO_THROW(got = vol->GetHeading(_BCV(vi), count, pos, level, 1)) << vi;
        ASSERT_EQ(got, HeadingOf(vi));
    }
}

TEST_F(VolumeTest, SideFileDamagedWhileOpenCostsItsDataNotTheView)
{
    // The file is damaged after the open checked it: the reads answer
    // nothing instead of raising into the view, and the next open builds it
    // again.
    const QString file = WriteBible(u"damagedlater%1.nt"_s.arg(++FCount), HeadedVerse);
    QString idx3;
    {
        auto vol = Open(file);
        idx3 = vol->Idx3Path();
    }
    {
        auto vol = Open(file);
        // The volume holds the file open during this, and the damage is written into the same file
        // rather than a new one.
        DamageLaterPages(idx3);
        // The open's check read every page; what it cached must not hide
        // the damage.
        sqlite3_db_release_memory(vol->GetHeadingsData()->DB());
        // Counts the headings that came back empty. If there were none, the damage was not met,
        // and the checks for exceptions would prove nothing.
        int failed = 0;
        for (int vi = kNtFirst; vi < kNtFirst + kHeadedVerses; ++vi) {
            int count = 0, pos = 0, level = 0;
            QString got;
            ASSERT_NO_THROW(got = vol->GetHeading(_BCV(vi), count, pos, level, 1)) << vi;
            // Paragraph marks lie in the same file, so reading them must hold to the same rule;
            // the answer itself does not matter here.
            ASSERT_NO_THROW(vol->GetParasData()->GetParaType(_BCV(vi))) << vi;
            failed += got.isEmpty();
        }
        EXPECT_GT(failed, 0) << "the damage was met";
        EXPECT_FALSE(QFileInfo::exists(idx3)) << "left for the next open to build";
    }
    auto vol = Open(file);
    for (int vi = kNtFirst; vi < kNtFirst + kHeadedVerses; ++vi) {
        int count = 0, pos = 0, level = 0;
        ASSERT_EQ(vol->GetHeading(_BCV(vi), count, pos, level, 1), HeadingOf(vi)) << vi;
    }
}

TEST_F(VolumeTest, SideBuildCutOffIsCompletedOnTheNextOpen)
{
    // A run killed while it built the side database leaves the temporary
    // file (and its journal) and no side file; the verse index it built is
    // current, so only the missing side file says the build never finished.
    const QString file = WriteBible(u"killed.nt"_s, [](int vi) {
        if (vi == kNtFirst)
            return QByteArray("<TS>Heading<Ts>Verse<RX 43.3.16>");
        return PlainVerse(vi);
    });
    QString idx3;
    {
        auto vol = Open(file);
        idx3 = vol->Idx3Path();
    }
    // Renaming the finished file gives both signs of an interrupted build at once: a temporary
    // file is there and the side file is not.
    const QString tmp = idx3 + u".tmp"_s;
    QFile::rename(idx3, tmp);
    QFile(tmp).resize(QFileInfo(tmp).size() / 2);
    // SQLite looks for a journal under the database's name with "-journal" added. It would connect
    // a leftover with the next database built under the temporary name, so both files have to go.
    qvtest::WriteAll(tmp + u"-journal"_s, QByteArray(512, '\0'));

    auto vol = Open(file);
    EXPECT_TRUE(HasTheCrossReference(*vol));
    int count = 0, pos = 0, level = 0;
    EXPECT_EQ(vol->GetHeading(_BCV(kNtFirst), count, pos, level, 1), u"Heading"_s);
    EXPECT_TRUE(QFileInfo::exists(idx3));
    EXPECT_FALSE(QFileInfo::exists(tmp));
    EXPECT_FALSE(QFileInfo::exists(tmp + u"-journal"_s));
}

TEST_F(VolumeTest, PreparedIndexWithoutSideFileGetsItsSideData)
{
    // A text installed with a prepared verse index but no side file: the
    // index is current, so nothing else would ever build the side file.
    const QString file = WriteBible(u"shipped.nt"_s, [](int vi) {
        return vi == kNtFirst ? QByteArray("Verse<RX 43.3.16>") : PlainVerse(vi);
    });
    const QString idx = GetCacheFileName(file, u".idx"_s);
    // Writes the index where the module looks for it, before any volume has opened the text. No
    // side file comes with it.
    TBibleModule::CreateIndexFile(file, idx);
    ASSERT_TRUE(QFileInfo::exists(idx));

    auto module = std::make_unique<TBibleModule>(file);
    ASSERT_FALSE(module->RebuiltIndex());
    TVolume vol(std::move(module), false, {});
    EXPECT_TRUE(HasTheCrossReference(vol));
}

TEST_F(VolumeTest, TextWithoutMarksIsScannedOncePerIndex)
{
    // Such a text has no side file, yet it is not scanned on every open:
    // only again when its verse index is another one.
    const QString file = WriteBible(u"plain.nt"_s);
    QString idx3;
    {
        auto vol = Open(file);
        idx3 = vol->Idx3Path();
        EXPECT_FALSE(QFileInfo::exists(idx3));
    }
    // A mark slipped into the text behind the index's back (same size, same
    // time stamp) shows whether the text is read again.
    const QDateTime stamp = QFileInfo(file).lastModified();
    QByteArray text = qvtest::ReadAll(file);
    const qsizetype at = text.indexOf("Verse 23146");
    ASSERT_GE(at, 0);
    // The replacement has 11 bytes like the original, so the size of the file and the start of
    // each later verse stay the same.
    text.replace(at, 11, "Verse 2<CM>");
    const auto rewrite = [&] {
        qvtest::WriteAll(file, text);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Writing the file gave it a new time, which would make the index look out of date.
        // Setting the old one back leaves size and time as the index knows them.
        ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    };
    rewrite();
    {
        auto module = std::make_unique<TBibleModule>(file);
        ASSERT_FALSE(module->RebuiltIndex());
        TVolume vol(std::move(module), false, {});
        EXPECT_FALSE(vol.HasParas()) << "scanned again with the same index";
    }

    // Another index (as a prepared one of another version would be): read
    // again, and the mark is found.
    QByteArray idx = qvtest::ReadAll(GetCacheFileName(file, u".idx"_s));
    // Its time stamp one DOS unit off: still an index of this text (the
    // opening checks the entries, so a header that does not fit them, such
    // as another largest verse length, is rebuilt rather than taken).
    idx[16] = char(idx[16] ^ 1);
    qvtest::WriteAll(GetCacheFileName(file, u".idx"_s), idx);
    auto module = std::make_unique<TBibleModule>(file);
    // The changed index is still accepted, so the new scan below comes from its being another
    // index and not from a rebuild.
    ASSERT_FALSE(module->RebuiltIndex());
    TVolume vol(std::move(module), false, {});
    EXPECT_TRUE(vol.HasParas());
    EXPECT_TRUE(QFileInfo::exists(idx3));
}

// ---- About text, dictionaries, capabilities, letters ----

TEST_F(VolumeTest, AboutTextIsFramedAsAPage)
{
    struct Case {
        const char* name;
        QByteArray about;
        QString expected;
    };
    const QString head = uR"(<html><head><meta HTTP-EQUIV="content-type" CONTENT="text/html; charset=UTF-8"></head><body>)"_s;
    // Only a fragment gets the frame. A complete page and RTF pass unchanged, and a text without
    // an about property gives an empty string rather than an empty page.
    const Case cases[] = {
        {"HTML fragment framed", "about=<b>Word</b>", head + u"<b>Word</b></body></html>"_s},
        {"page unchanged", "about=<html><body>x</body></html>", u"<html><body>x</body></html>"_s},
        {"RTF unchanged", "about={\\rtf1 x}", u"{\\rtf1 x}"_s},
        {"none", "", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WithProps(c.about)->GetAboutUTF8(), c.expected);
    }
    // A code-page text loses the charset its about page claims.
    auto cp = Open(WriteBible(u"about.nt"_s, PlainVerse,
                              "charset=161\nabout=<META http-equiv=x content=\"text/html; charset=windows-1253\">Hi", false));
    // The text has been decoded to Unicode by now, so a tag that names windows-1253 would be
    // wrong; only the words after it remain.
    EXPECT_EQ(cp->GetAbout(), u"Hi"_s);
}

TEST_F(VolumeTest, DictionarySettingsGoToTheReadersSection)
{
    // The setters write to this global ini file, so it has to exist before the first of them is
    // called. TearDown removes it.
    iniFile = std::make_unique<TqVMemIniFileEx>(path("config.ini"));
    auto vol = WithProps("strongs.dct=S\nlemma.h.dct=LH\nmorph.dct=M");
    const QString section = u"bible:p%1"_s.arg(FCount);
    EXPECT_TRUE(vol->StrongHUsingModuleDefault());
    EXPECT_TRUE(vol->StrongGUsingModuleDefault());
    EXPECT_FALSE(vol->LemmaGUsingModuleDefault()) << "the module names no Greek lemma dictionary";

    struct Case {
        const char* name;
        std::function<void(TVolume&)> set;
        const char* key;
        QString stored;
        std::function<QString(const TVolume&)> inEffect;
        QString expected;
    };
    // The ini file keeps the words "_module_default_" and "_view_default_" as they were set, while
    // the getters give the dictionary in effect: S from the text for the first, an empty name for
    // the second.
    const Case cases[] = {
        {"own choice", [](TVolume& v) { v.SetStrongsHDct(u"Other"_s); }, "strongs.h.dct", u"Other"_s,
         [](const TVolume& v) { return v.GetStrongsHDct(); }, u"Other"_s},
        {"module default", [](TVolume& v) { v.SetStrongsGDct(u"_module_default_"_s); }, "strongs.g.dct",
         u"_module_default_"_s, [](const TVolume& v) { return v.GetStrongsGDct(); }, u"S"_s},
        {"view default", [](TVolume& v) { v.SetLemmaHDct(u"_view_default_"_s); }, "lemma.h.dct",
         u"_view_default_"_s, [](const TVolume& v) { return v.GetLemmaHDct(); }, u""_s},
        {"lemma G view default", [](TVolume& v) { v.SetLemmaGDct(u"_view_default_"_s); }, "lemma.g.dct",
         u"_view_default_"_s, [](const TVolume& v) { return v.GetLemmaGDct(); }, u""_s},
        {"morphology", [](TVolume& v) { v.SetMorphDct(u"M2"_s); }, "morph.dct", u"M2"_s,
         [](const TVolume& v) { return v.GetMorphDct(); }, u"M2"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set(*vol);
        EXPECT_EQ(iniFile->ReadString(section, QString::fromLatin1(c.key), u"-"_s), c.stored);
        EXPECT_EQ(c.inEffect(*vol), c.expected);
    }
    // The setters took effect on the open volume. Greek Strong's was set to the module's default
    // and still counts as such; the others now have a choice of the reader's own.
    EXPECT_FALSE(vol->StrongHUsingModuleDefault());
    EXPECT_TRUE(vol->StrongGUsingModuleDefault());
    EXPECT_FALSE(vol->LemmaHUsingModuleDefault());
    EXPECT_FALSE(vol->MorphUsingModuleDefault());

    // With true as second argument the call also writes the ini file to disk, which the next two
    // checks look for.
    vol->SetMorphDct(u"M3"_s, true);
    EXPECT_TRUE(QFile::exists(path("config.ini")));
    EXPECT_TRUE(qvtest::ReadAll(path("config.ini")).contains("morph.dct=M3"));

    // The next opening reads the section as the volume manager hands it.
    auto again = Open(vol->GetPath(), iniFile->ReadSectionValues(section));
    EXPECT_EQ(again->GetStrongsHDct(), u"Other"_s);
    // The stored "_view_default_" still wins over the LH that the text names, so the reader's
    // choice survives a new opening.
    EXPECT_EQ(again->GetLemmaHDct(), u""_s);
    EXPECT_EQ(again->GetMorphDct(), u"M3"_s);
}

TEST_F(VolumeTest, CapabilitiesFromTheFirstOrLastVerse)
{
    struct Case {
        const char* name;
        QByteArray first, last;
        QByteArray rules;
        QString expected;  // Morph Strong Lemma popups, HasMorph Strong StrongH StrongG Lemma LemmaH LemmaG
    };
    // Three places stand for the popups and seven for the other tests. Raw tags give no popup
    // here, and neither do typed markers such as _STRONGH_; the general markers _STRONG_, _MORPH_
    // and _LEMMA_ do. A Greek number in the last verse alone sets the G and leaves the general S
    // unset.
    const Case cases[] = {
        {"plain", "word", "word", "", u"--- -------"_s},
        {"raw Greek Strong's in the last verse only", "word", "word<WG25>", "", u"--- ---G---"_s},
        {"raw Hebrew Strong's and morphology", "word<WH7225><WTN>", "w", "", u"--- MSH----"_s},
        {"markers made by a rule", "w<WG1>", "w",
         "verse.rule=\"<WG1>\",\"_STRONG__MORPH__LEMMA_\u05D0|\"", u"MSL MS--LH-"_s},
        {"raw Greek lemma", "w<WTN l=\"\xCE\xBB\xCF\x8C\xCE\xB3\xCE\xBF\xCF\x82\">",
         "w<WTN l=\"\xCE\xBB\xCF\x8C\xCE\xB3\xCE\xBF\xCF\x82\">", "", u"--- M---L-G"_s},
        {"typed markers", "_STRONGH__LEMMAH_", "_STRONGG__LEMMAG_", "", u"--- --HG-HG"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto vol = Open(WriteBible(u"cap%1.nt"_s.arg(++FCount), [&](int vi) {
            // Only the two ends of the volume differ from case to case; the verses between them
            // have no tags or markers.
            return vi == kNtFirst ? c.first : vi == kLast ? c.last : PlainVerse(vi);
        }, c.rules));
        QString got;
        got += vol->SupportsMorphWordPopup() ? u'M' : u'-';
        got += vol->SupportsStrongWordPopup() ? u'S' : u'-';
        got += vol->SupportsLemmaWordPopup() ? u'L' : u'-';
        got += u' ';
        got += vol->HasMorph() ? u'M' : u'-';
        got += vol->HasStrong() ? u'S' : u'-';
        got += vol->HasStrongH() ? u'H' : u'-';
        got += vol->HasStrongG() ? u'G' : u'-';
        got += vol->HasLemma() ? u'L' : u'-';
        got += vol->HasLemmaH() ? u'H' : u'-';
        got += vol->HasLemmaG() ? u'G' : u'-';
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(VolumeTest, UniqueLettersAreGroupedAndKept)
{
    const QString file = WriteBible(u"letters.nt"_s, [](int vi) {
        return vi == kNtFirst ? QByteArray("ab A<WG1> <TS>Zz<Ts>") : vi == kNtFirst + 1 ? QByteArray("ba") : QByteArray();
    });
    auto vol = Open(file);
    // Groups are separated by a null character, with none after the last. Lower case comes first,
    // then upper case, then what is no letter; Z and z occur in the title alone and are missing.
    const QString expected = u"ab"_s + QChar(0) + u"A"_s + QChar(0) + u" "_s;
    EXPECT_EQ(vol->GetUniqueLetters(), expected) << "titles and tags are not text";
    const QString cache = GetCacheFileName(file, u".ltrs.bin"_s);
    // The file holds the same six characters as 16-bit units with the low byte first, which makes
    // 12 bytes.
    EXPECT_EQ(qvtest::ReadAll(cache), QByteArray("a\0b\0\0\0A\0\0\0 \0", 12));

    // Another volume of the same text reads the file.
    qvtest::WriteAll(cache, QByteArray("x\0\0\0", 4));
    // The letter x does not occur in the text, so it can only have come from the file. No check is
    // made against the verses.
    EXPECT_EQ(Open(file)->GetUniqueLetters(), u"x"_s + QChar(0));
    EXPECT_EQ(vol->GetUniqueLetters(), expected) << "known once computed";
}

TEST_F(VolumeTest, UniqueLetterGroups)
{
    // é folds to e (other lower case), É to e (other upper case), ß is a
    // plain lower-case letter, ǅ is a title-case letter, 7 is no letter.
    auto vol = Open(WriteBible(u"groups.nt"_s, [](int vi) {
        return vi == kNtFirst ? QString(u"éÉßǅ7a"_s).toUtf8() : QByteArray();
    }));
    // Five groups have something in them. No plain upper-case letter occurs, and its group is left
    // out altogether instead of showing as two null characters in a row.
    EXPECT_EQ(vol->GetUniqueLetters(), u"aß"_s + QChar(0) + u"é"_s + QChar(0) + u"É"_s + QChar(0) + u"ǅ"_s +
                                          QChar(0) + u"7"_s);
}

TEST_F(VolumeTest, ChooseVolumeByVerseAndModifier)
{
    auto whole = Open(WriteBible(u"w.ont"_s));
    auto ot = Open(WriteBible(u"o.ot"_s));
    TVolume* W = whole.get();
    TVolume* O = ot.get();
    // The second volume lacks the first of these verses and has the other, while the whole Bible
    // has both.
    const TBCV nt = _BCV(43, 3, 16), gen = _BCV(1, 1, 1);
    struct Case {
        const char* name;
        TVolume *cur, *def;
        bool altOnly;
        TBCV bcv;
        Qt::KeyboardModifiers mods;
        TVolume* expected;
    };
    // Without a modifier the default volume is taken if it has the verse, otherwise the current
    // one. A modifier turns the preference round, with the same fallback. When only Alt counts,
    // Ctrl is treated as no key at all.
    const Case cases[] = {
        {"no current volume", nullptr, O, false, nt, {}, O},
        {"NT verse only the current has", W, O, false, nt, {}, W},
        {"verse both have: the default", W, O, false, gen, {}, O},
        {"modifier: the current", W, O, false, gen, Qt::ControlModifier, W},
        {"Alt only ignores Ctrl", W, O, true, gen, Qt::ControlModifier, O},
        {"Alt only with Alt", W, O, true, gen, Qt::AltModifier, W},
        {"modifier, current lacks it, default has it", O, W, false, nt, Qt::AltModifier, W},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TVolume::ChooseVolume(c.cur, c.def, c.altOnly, c.bcv, c.mods), c.expected);
    }
    iniFile = std::make_unique<TqVMemIniFileEx>(path("config.ini"));
    // The setting is read from the global ini file at the time of the call. With no key pressed,
    // the Genesis verse now goes to the current volume, where it went to the default before.
    iniFile->WriteBool(u"general"_s, u"reverse.bible.selection.logic"_s, true);
    EXPECT_EQ(TVolume::ChooseVolume(W, O, false, gen, {}), W) << "reversed: no modifier acts as one";
}

}  // namespace
