// The repository list, catalogue and package readers and the stored
// repositories.
#include "qvDownloadModules.h"
#include "qvGlobals.h"
#include "qvMemIniFile.h"
#include "qvTestUtil.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One line per module: identifier, language, address, author,
// major.minor=version, price and appreciation.
QString DMSummary(const TDLModuleInfos& modules)
{
    // Modules are listed in the order the reader returns them, and empty fields keep their
    // separators, so a missing value shows as "||" and a shifted field cannot pass unnoticed.
    QStringList lines;
    for (const TDLModuleInfo& m : modules)
        lines << u"%1|%2|%3|%4|%5.%6=%7|%8|%9"_s.arg(m.Identifier, m.Lang, m.URL, m.Author)
                     .arg(m.VerMajor)
                     .arg(m.VerMinor)
                     .arg(m.Version)
                     .arg(m.Price)
                     .arg(m.Appreciation ? 1 : 0);
    // No line end follows the last module, so an empty list gives an empty string and one module
    // gives a text without any line break.
    return lines.join(u'\n');
}

QString DMCatalogue(const QString& modules)
{
    return u"<?xml version=\"1.0\"?>\r\n<modules count=\"1\" baseurl=\"http://repo.example/cat\">\r\n"_s + modules +
           u"\r\n</modules>"_s;
}

QString DMRepositories(const TDLRepositories& list)
{
    QStringList lines;
    for (const TDLRepository& r : list)
        lines << u"%1|%2|%3|%4|%5"_s.arg(r.URL, r.Descr).arg(r.Main).arg(r.Version).arg(r.Official);
    return lines.join(u'\n');
}

}  // namespace

TEST(DownloadModules, CatalogueModulesFollowTheirAttributes)
{
    // Ends in "/" although the catalogue's baseurl does not. It fills both "%1" places of the
    // first expected text.
    const QString base = u"http://repo.example/cat/"_s;
    struct TCase {
        QString modules;
        // The languages asked for, separated by commas. An empty list filters nothing out, and
        // quotes around a code are ignored, so "\"en\"" still finds "en".
        QString languages;
        QString expected;  // DMSummary
    };
    // The number after "=" packs both version parts as major * 65536 + minor: 2.5 gives 2 * 65536
    // + 5 = 131077 and 3.0 gives 196608. The highest pair, 65535.65535, fills all 32 bits and so
    // reads as -1 in a signed integer. A part that is no whole number counts as 0 and keeps the
    // module, unlike one out of range. The part after a dot is taken for the major number alone:
    // verminor "1.5" gives 0.
    const TCase cases[] = {
        // Addresses: "/" dropped before joining, absolute ones as they stand.
        {uR"(<module identifier="a" url="/m/a.zip"/>
             <module identifier="b" url="HTTP://x.example/b.zip"/>
             <module identifier="c" url="https://x.example/c.zip"/>
             <module identifier="d" url="  dir/d.zip "/>
             <module identifier="e" url=""/>)"_s,
         {},
         u"a||%1m/a.zip|[n/a]|0.0=0|0|0\nb||HTTP://x.example/b.zip|[n/a]|0.0=0|0|0\n"
         "c||https://x.example/c.zip|[n/a]|0.0=0|0|0\nd||%1dir/d.zip|[n/a]|0.0=0|0|0\ne|||[n/a]|0.0=0|0|0"_s.arg(base)},
        // Languages: a list with a blank after the comma, "-all_lng" always.
        {uR"(<module identifier="en" lang="en"/><module identifier="de" lang="de"/>
             <module identifier="fr" lang="fr"/><module identifier="all" lang="ru-all_lng"/>)"_s,
         u"en, de"_s,
         u"en|en||[n/a]|0.0=0|0|0\nde|de||[n/a]|0.0=0|0|0\nall|ru||[n/a]|0.0=0|0|0"_s},
        {uR"(<module identifier="fr" lang="fr"/><module identifier="all" lang="fr-all_lng"/>)"_s, {},
         u"fr|fr||[n/a]|0.0=0|0|0\nall|fr||[n/a]|0.0=0|0|0"_s},
        {uR"(<module identifier="q" lang="en"/>)"_s, u"\"en\""_s, u"q|en||[n/a]|0.0=0|0|0"_s},
        // Versions: "7.2" gives 2; outside 0..65535 the module is dropped.
        {uR"(<module identifier="v" vermajor="7.2" verminor="5"/>
             <module identifier="w" vermajor="x.y" verminor="1.5"/>
             <module identifier="top" vermajor="65535" verminor="65535"/>
             <module identifier="big" vermajor="65536" verminor="1"/>
             <module identifier="neg" vermajor="1" verminor="-1"/>
             <module identifier="dot" vermajor="1.70000" verminor="0"/>)"_s,
         {},
         u"v|||[n/a]|2.5=131077|0|0\nw|||[n/a]|0.0=0|0|0\ntop|||[n/a]|65535.65535=-1|0|0"_s},
        // Numbers too long for any integer lie outside the range as well.
        {uR"(<module identifier="m" vermajor="99999999999999999999"/>
             <module identifier="n" verminor="99999999999999999999"/>
             <module identifier="d" vermajor="1.99999999999999999999"/>
             <module identifier="s" verminor="-99999999999999999999"/>
             <module identifier="kept" vermajor="+3" verminor="1e99999999999999999999"/>)"_s,
         {},
         u"kept|||[n/a]|3.0=196608|0|0"_s},
        // Appreciation counts only after a price above 0.1; "." is the separator.
        {uR"(<module identifier="p1" price="9.90" appreciation="1"/>
             <module identifier="p2" appreciation="1" price="9.90"/>
             <module identifier="p3" price="0.05" appreciation="1"/>
             <module identifier="p4" price="9,90" appreciation="1"/>
             <module identifier="p5" price="2" appreciation="yes"/>)"_s,
         {},
         u"p1|||[n/a]|0.0=0|9.9|1\np2|||[n/a]|0.0=0|9.9|0\np3|||[n/a]|0.0=0|0.05|0\n"
         "p4|||[n/a]|0.0=0|0|0\np5|||[n/a]|0.0=0|2|0"_s},
        // Authors, names in capitals, escapes ("&amp;" last), elements that are no module.
        {uR"(<module identifier="n1" author=""/><module IDENTIFIER="n2" Author="A &amp;lt; B &quot;C&quot;"/>
             <pmodule identifier="not"/><modulex identifier="not"/>)"_s,
         {},
         u"n1|||[n/a]|0.0=0|0|0\nn2|||A &lt; B \"C\"|0.0=0|0|0"_s},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.modules.toStdString());
        // Comparing one joined text checks the fields, the order and the number of modules at
        // once, so a module wrongly kept or dropped fails the case too.
        EXPECT_EQ(DMSummary(ParseDLModuleInfoXMLForLanguages(DMCatalogue(c.modules), c.languages)), c.expected);
    }
}

// Each attribute is given a value of its own, so two fields filled from each other's attribute
// would show. The attribute "unknown" must be passed over without costing the module.
TEST(DownloadModules, CatalogueFillsEveryField)
{
    const TDLModuleInfos modules = ParseDLModuleInfoXMLForLanguages(
        u"<modules baseurl=\"http://r.example\"><module identifier=\"id\" type=\"bible\" abbr=\"KJ\" title=\"King's\" "
        "lang=\"en\" url=\"k.zip\" descrurl=\"/d/k.html\" produrl=\"https://shop.example/k\" verdate=\"2024-05-06_x\" "
        "dlsizekb=\"1234\" cur=\"$\" unknown=\"z\"></modules>"_s,
        QString());
    // Stops the test here when nothing was read, because first() needs a list that is not empty.
    ASSERT_EQ(modules.size(), 1);
    const TDLModuleInfo& m = modules.first();
    EXPECT_EQ(m.Typ, u"bible"_s);
    EXPECT_EQ(m.Abbrev, u"KJ"_s);
    EXPECT_EQ(m.Title, u"King's"_s);
    EXPECT_EQ(m.URL, u"http://r.example/k.zip"_s);
    EXPECT_EQ(m.DescrURL, u"http://r.example/d/k.html"_s);
    EXPECT_EQ(m.ProductURL, u"https://shop.example/k"_s);
    // The text after the date, "_x", is ignored: the day is read from the front part,
    // "2024-05-06".
    EXPECT_EQ(m.VerDate.date(), QDate(2024, 5, 6));
    EXPECT_EQ(m.DlSizeKB, 1234);
    EXPECT_EQ(m.Currency, u"$"_s);
    // The base address is stored with the "/" already added, in the form the addresses above were
    // joined to.
    EXPECT_EQ(m.BaseURL, u"http://r.example/"_s);
    EXPECT_TRUE(m.Descr.isEmpty());

    TDLModuleInfo one;
    // Takes the attributes alone, without the tag around them. An impossible day and a size with a
    // fraction do not make it fail: those two fields stay unset and the module is still accepted.
    ASSERT_TRUE(CreateDLModuleInfo(u"lang=\"en-all_lng\" verdate=\"2024-02-30\" dlsizekb=\"1.5\""_s, QString(), one));
    // The suffix is kept here, while the catalogue reader called with languages turns "ru-all_lng"
    // into "ru". Code that needs to know whether a module suits all languages must look before
    // that step.
    EXPECT_EQ(one.Lang, u"en-all_lng"_s);
    EXPECT_FALSE(one.VerDate.isValid());
    EXPECT_EQ(one.DlSizeKB, 0);
    // A version part above 65535 is what makes the call return false, and the catalogue and
    // package tests expect such modules to be left out.
    EXPECT_FALSE(CreateDLModuleInfo(u"vermajor=\"1\" verminor=\"70000\""_s, QString(), one));
}

TEST(DownloadModules, GetURLJoinsOnlyRelativeAddresses)
{
    const QString base = u"http://b.example/x/"_s;
    // Blanks and line ends around the address go first, then a single leading "/", so "//a.zip"
    // keeps one of its two. When nothing is left, as with "/", the result is empty and not the
    // bare base address. The scheme is recognised in any letter case but is returned as it was
    // written.
    const std::pair<QString, QString> cases[] = {
        {u"a.zip"_s, u"http://b.example/x/a.zip"_s},
        {u"/a.zip"_s, u"http://b.example/x/a.zip"_s},
        {u"\t /a.zip\r\n"_s, u"http://b.example/x/a.zip"_s},
        {u"//a.zip"_s, u"http://b.example/x//a.zip"_s},
        {u"Http://o.example/a"_s, u"Http://o.example/a"_s},
        {u"HTTPS://o.example/a"_s, u"HTTPS://o.example/a"_s},
        {u"  "_s, QString()},
        {u"/"_s, QString()},
    };
    for (const auto& [address, joined] : cases)
        EXPECT_EQ(GetURL(address, base), joined) << address.toStdString();
}

// An element counts once it has both an address and a description, in any order of attributes; one
// that lacks the description is dropped without ending the list. "true" and "1" set the main flag,
// "yes" does not, and a version that is no number gives 0. Whatever comes from such a list is
// marked official, hence the 1 at each line's end. The five million blanks before "/>" must not
// cost the element.
TEST(DownloadModules, RepositoryListKeepsCompleteElements)
{
    const std::pair<QString, QString> cases[] = {
        {u"<repository url=\"http://a/\" descr=\"A\" main=\"true\" version=\"3\"/>"_s, u"http://a/|A|1|3|1"_s},
        {u"<repository version=\"3\" descr=\"A\"\r\n url=\"http://a/\" main=\"true\" />"_s, u"http://a/|A|1|3|1"_s},
        {u"< repository url=\"http://a/\" descr=\"A\" main=\"1\" version=\"x\"/>"_s, u"http://a/|A|1|0|1"_s},
        {u"<repository url=\"http://a/\" descr=\"A\" main=\"yes\" URL=\"other\"/>"_s, u"http://a/|A|0|0|1"_s},
        {u"<repository url=\"http://a/\"/>"_s, QString()},
        {u"<repository url=\"http://a/\" descr=\"A\""_s + QString(5'000'000, u' ') + u"/>"_s, u"http://a/|A|0|0|1"_s},
        {u"<repositories><repository url=\"http://a/\" descr=\"A\"/><repository url=\"http://b/\"/>"
         "<repository url=\"http://c/\" descr=\"C\"/></repositories>"_s,
         u"http://a/|A|0|0|1\nhttp://c/|C|0|0|1"_s},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(DMRepositories(ParseRepositories(text)), expected) << text.toStdString();
}

TEST(DownloadModules, PackagesNeedMembers)
{
    // "early" stands before "<packages>" and is skipped. "empty" has no member, and "bad" falls by
    // its own version although its member is fine. In "p1" only the member "m2" is out of range,
    // so the package stays with two of its three. The closing tag of "p2" has blanks inside and
    // must still end the package.
    const TDLPackages packages = ParsePackages(
        u"<modules baseurl=\"http://r/\"><package identifier=\"early\"><pmodule identifier=\"x\"/></package>\r\n"
        "<packages>\r\n"
        "<package identifier=\"p1\" url=\"/packs/p1.zip\" lang=\"de-all_lng\">\r\n"
        "  <pmodule identifier=\"m1\" url=\"/m1.zip\"/>\r\n  <pmodule identifier=\"m2\" vermajor=\"99999\"/>\r\n"
        "  <pmodule identifier=\"m3\" vermajor=\"1\"/>\r\n</package>\r\n"
        "<package identifier=\"empty\"> </package>\r\n"
        "<package identifier=\"bad\" vermajor=\"-2\"><pmodule identifier=\"m4\"/></package>\r\n"
        "<package identifier=\"p2\"><pmodule identifier=\"m5\"/>< /package >\r\n"
        "</packages></modules>"_s);
    ASSERT_EQ(packages.size(), 2);
    EXPECT_EQ(packages[0].PackInfo.Identifier, u"p1"_s);
    // The base address is not joined on here: the leading "/" is dropped and the address stays
    // relative, so whoever downloads a package has to complete it.
    EXPECT_EQ(packages[0].PackInfo.URL, u"packs/p1.zip"_s);
    EXPECT_EQ(packages[0].PackInfo.Lang, u"de-all_lng"_s);
    ASSERT_EQ(packages[0].ModulesInfo.size(), 2);
    EXPECT_EQ(packages[0].ModulesInfo[0].URL, u"m1.zip"_s);
    // "m3" moves up to the second place because "m2" was dropped, so a position in this list is
    // not the position in the text.
    EXPECT_EQ(packages[0].ModulesInfo[1].Identifier, u"m3"_s);
    EXPECT_EQ(packages[1].PackInfo.Identifier, u"p2"_s);
    ASSERT_EQ(packages[1].ModulesInfo.size(), 1);

    // Without "<packages>" the packages are read from the start.
    EXPECT_EQ(ParsePackages(u"<package identifier=\"p\"><pmodule identifier=\"m\"/></package>"_s).size(), 1);
}

TEST(DownloadModules, JunkTruncatedAndHugeTextsGiveNothing)
{
    // Openings inside unclosed quotes, repeated up to five million characters. A reader that
    // searched to the end of the text from every opening would need quadratic time and stall the
    // test.
    QString huge;
    huge.reserve(5'000'000);
    while (huge.size() < 5'000'000)
        huge += u"<repository url=\"a\" descr=\"<module x=\"<package <pmodule baseurl=\" "_s;
    // The same load for the tags that enclose others, with "baseurl=" nested in its own value and
    // packages that are never closed.
    QString hugeTags;
    hugeTags.reserve(5'000'000);
    while (hugeTags.size() < 5'000'000)
        hugeTags += u"<modules baseurl=\"baseurl=\"<package x><package "_s;
    // Blanks and line ends by the million inside a tag that never closes
    // itself, or inside one word.
    const QString blanks = u"<repository url=\"http://a/\" descr=\"A\""_s +
                           QString(2'500'000, u' ') + QString(2'500'000, u'\n') + u"x>"_s;
    // The element is closed properly but has no description, so it gives nothing even after the
    // long word has been passed.
    const QString word = u"<repository "_s + QString(5'000'000, u'w') + u" url=\"x\"/>"_s;
    const QString texts[] = {
        QString(),
        blanks,
        word,
        u"<html><body>502 Bad Gateway</body></html>"_s,
        u"<modules baseurl=\"http://r/\"><module identifier=\"a\" url=\"a.zip"_s,
        u"<repository url=\"http://a/\" descr=\"A\""_s,
        u"<packages><package identifier=\"p\"><pmodule identifier=\"m\"/>"_s,
        huge,
        hugeTags,
    };
    // Every text goes through all three readers, so each also meets markup meant for another one.
    for (const QString& text : texts) {
        // The start of the text is enough to tell the cases apart and keeps millions of characters
        // out of a failure message.
        SCOPED_TRACE(text.left(60).toStdString());
        EXPECT_TRUE(ParseRepositories(text).isEmpty());
        EXPECT_TRUE(ParseDLModuleInfoXMLForLanguages(text, QString()).isEmpty());
        EXPECT_TRUE(ParsePackages(text).isEmpty());
    }
}

TEST(DownloadModules, RequestQueries)
{
    // The first parameter is attached with "?" and, when the address already has a query, with
    // "&".
    EXPECT_EQ(RepositoryListRequestURL(u"http://l/list.php"_s), u"http://l/list.php?supportssl=1"_s);
    EXPECT_EQ(RepositoryListRequestURL(u"http://l/list.php?a=1"_s), u"http://l/list.php?a=1&supportssl=1"_s);
    // The version is the program file's, four numbers, as the update check
    // names it.
    const QString url = CatalogueRequestURL(u"http://r/cat?k=v"_s);
    // Checked by itself because the pattern below also accepts an empty "ver": without this, two
    // empty versions would compare as equal.
    EXPECT_TRUE(QRegularExpression(uR"(^\d+\.\d+\.\d+\.\d+$)"_s).match(ProgramFileVersion()).hasMatch())
        << ProgramFileVersion().toStdString();
    // The language values depend on the machine, so only their form is checked, while the anchors
    // fix the names and the order of the parameters and allow nothing after them.
    static const QRegularExpression shape(
        uR"(^http://r/cat\?k=v&lcid=\d+&lngiso639=[^&]*&langname=[^&]*&ver=([^&]*)&supportssl=1$)"_s);
    const QRegularExpressionMatch m = shape.match(url);
    ASSERT_TRUE(m.hasMatch()) << url.toStdString();
    EXPECT_EQ(m.captured(1), ProgramFileVersion());
}

TEST(DownloadModules, StoredRepositoriesRoundTripWithoutGaps)
{
    TMemIniFile ini(QString{});
    TDLRepositories list;
    // Four repositories with the official one in second place, so that leaving it out would open a
    // gap in the numbering if the numbers followed the list.
    for (int i = 1; i <= 4; ++i) {
        TDLRepository r;
        r.URL = u"http://r%1/"_s.arg(i);
        r.Descr = u"R %1"_s.arg(i);
        r.Official = i == 2;  // an official one is never stored
        list.append(r);
    }
    SaveRepositoriesToIni(ini, list);
    // The numbers close up over the one left out: the third repository is stored as r.2 and the
    // fourth as r.3. This matters because reading stops at the first missing number.
    EXPECT_EQ(ini.ReadSection(u"DownloadRepositories"_s),
              (QStringList{u"r.1.descr"_s, u"r.1.url"_s, u"r.2.descr"_s, u"r.2.url"_s, u"r.3.descr"_s, u"r.3.url"_s}));
    // Only address and description are stored, so the other fields come back as 0; official is 0
    // too, unlike in a list read by ParseRepositories.
    EXPECT_EQ(DMRepositories(LoadRepositoriesFromIni(ini)),
              u"http://r1/|R 1|0|0|0\nhttp://r3/|R 3|0|0|0\nhttp://r4/|R 4|0|0|0"_s);

    // A gap ends the reading; so does a missing description.
    ini.DeleteKey(u"DownloadRepositories"_s, u"r.2.url"_s);
    // r.3 is still complete in the section but is not reached, so only the first repository is
    // left.
    EXPECT_EQ(LoadRepositoriesFromIni(ini).size(), 1);
    // Puts the address back, so that the next check fails the entry for its missing description
    // alone.
    ini.WriteString(u"DownloadRepositories"_s, u"r.2.url"_s, u"http://r3/"_s);
    ini.DeleteKey(u"DownloadRepositories"_s, u"r.2.descr"_s);
    EXPECT_EQ(LoadRepositoriesFromIni(ini).size(), 1);

    // At most 99 are kept, and saving again erases what was there.
    list.clear();
    // More than the limit, and none of them official, so nothing but the limit can shorten the
    // list.
    for (int i = 1; i <= 120; ++i)
        list.append(TDLRepository{u"http://m%1/"_s.arg(i), u"M %1"_s.arg(i)});
    SaveRepositoriesToIni(ini, list);
    const TDLRepositories loaded = LoadRepositoriesFromIni(ini);
    ASSERT_EQ(loaded.size(), 99);
    // The first 99 are the ones kept, and those after them are dropped.
    EXPECT_EQ(loaded.last().URL, u"http://m99/"_s);
    // Looks at the section itself, since the count above could also come from a limit in the
    // reading alone.
    EXPECT_FALSE(ini.ValueExists(u"DownloadRepositories"_s, u"r.100.url"_s));
}
