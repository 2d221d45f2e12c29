// The maker's web pages: hosts from the configuration, fixed paths.
#include "qvMainReaderForm.h"
#include "qvWebPages.h"

#include "bsPolyglotUn.h"
#include "qvDownloadModules.h"
#include "qvFolders.h"
#include "qvMainFormTest.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvTestUtil.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QMenu>
#include <QMultiMap>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTextBrowser>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Only a plain http or https address may stand for a host; anything else
// leaves the built-in one in force.
TEST(WebPages, ConfiguredHostIsUsedOnlyWhenPlain)
{
    const struct {
        const char* value;
        const char* used;  // nullptr: the default
    } cases[] = {
        {"", nullptr},
        {"https://mirror.example", "https://mirror.example"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
        {" HTTPS://Mirror.Example ", "https://mirror.example"},
        {"file:///etc", nullptr},
        {"javascript:alert(1)", nullptr},
        {"ftp://mirror.example", nullptr},
        {"https://mirror.example/path", nullptr},
        {"https://mirror.example?x=1", nullptr},
        {"https://mirror.example#x", nullptr},
        {"https://user:pw@mirror.example", nullptr},
        {"mirror.example", nullptr},
        {"https://", nullptr},
    };
    TMemIniFile ini(QString{});
    // Each host has its own key and its own default, so the full table is run for each of the
    // five.
    for (const TWebHost host : {TWebHost::Site, TWebHost::Home, TWebHost::Forum, TWebHost::Shop, TWebHost::Service})
        for (const auto& c : cases) {
            SCOPED_TRACE(WebHostKey(host).toStdString() + " = " + c.value);
            ini.WriteString(u"general"_s, WebHostKey(host), QString::fromUtf8(c.value));
            // A refused value has to give the default of the same host, so a mix-up between hosts
            // fails here as well.
            EXPECT_EQ(WebHost(&ini, host), c.used ? QString::fromUtf8(c.used) : WebHostDefault(host));
        }
}

TEST(WebPages, LanguageAndVersionArePercentEncoded)
{
    TMemIniFile ini(QString{});
    // The blank becomes %20, "&" becomes %26 and "=" becomes %3D. Left as they are, "mehr=ja"
    // would arrive as a parameter of its own.
    EXPECT_EQ(WebPageAddress(&ini, TWebHost::Site, u"/app/onlinehelp/"_s, u"Deutsch & mehr=ja"_s, u"7.1.0.0"_s),
              u"https://quorvel.org/app/onlinehelp/?lang=Deutsch%20%26%20mehr%3Dja&ver=7.1.0.0"_s);
    // The path already has a query, so the language is joined with "&" instead of a second "?".
    EXPECT_EQ(WebPageAddress(&ini, TWebHost::Site, u"/app/checkattr?name=lang"_s, u"English"_s, u"1"_s),
              u"https://quorvel.org/app/checkattr?name=lang&lang=English&ver=1"_s);
    // Without a language and version the address stays as it is, with no empty parameters added.
    EXPECT_EQ(WebPageAddress(&ini, TWebHost::Site, u"/app/checkattr?name=lang"_s),
              u"https://quorvel.org/app/checkattr?name=lang"_s);
}

// ---- The installed items' page ----

namespace {

struct TWebTag {
    QString name;  // "input", "/form", ...
    // Sorted by name and holding each name once, whatever the order in the page.
    QMap<QString, QString> attrs;
};

QString WebUnescape(QString s)
{
    s.replace(u"&quot;"_s, u"\""_s).replace(u"&#39;"_s, u"'"_s).replace(u"&lt;"_s, u"<"_s).replace(u"&gt;"_s, u">"_s);
    // The ampersand has to come last. Done first, "&amp;lt;" would turn into "&lt;" and then into
    // "<", decoding the text twice.
    return s.replace(u"&amp;"_s, u"&"_s);
}

// The tags of an HTML text as a browser's tokenizer reads them: names and
// attributes, values quoted or not; text between tags is skipped.
QList<TWebTag> WebTags(const QString& html)
{
    QList<TWebTag> tags;
    // One position runs through the whole text; the blank skipper and the loops below all move it
    // forward.
    qsizetype i = 0;
    const auto skipBlanks = [&] {
        while (i < html.size() && html[i].isSpace())
            ++i;
    };
    while ((i = html.indexOf(u'<', i)) >= 0) {
        ++i;
        TWebTag tag;
        // A closing tag keeps its slash as part of the name, so "/form" can be told from "form".
        while (i < html.size() && !html[i].isSpace() && html[i] != u'>')
            tag.name += html[i++].toLower();
        for (;;) {
            skipBlanks();
            if (i >= html.size() || html[i] == u'>')
                break;
            // The character here is neither a blank nor ">", so this round consumes at least one:
            // either a letter of the name or the "=" below. That is why the loop cannot stand
            // still on odd input.
            QString name, value;
            while (i < html.size() && !html[i].isSpace() && html[i] != u'=' && html[i] != u'>')
                name += html[i++].toLower();
            skipBlanks();
            // An attribute without "=" is kept with an empty value.
            if (i < html.size() && html[i] == u'=') {
                ++i;
                skipBlanks();
                // Inside quotes a blank or ">" belongs to the value, and only the same kind of
                // quote ends it. A title whose quote was not escaped would therefore end the value
                // early, and the rest would appear as further attributes or tags.
                if (i < html.size() && (html[i] == u'"' || html[i] == u'\'')) {
                    const QChar quote = html[i++];
                    const qsizetype end = html.indexOf(quote, i);
                    value = html.mid(i, end - i);
                    // A quote that is never closed moves the position to the end of the text,
                    // which ends the loops.
                    i = end < 0 ? html.size() : end + 1;
                } else {
                    while (i < html.size() && !html[i].isSpace() && html[i] != u'>')
                        value += html[i++];
                }
            }
            // Entities are decoded after the end of the value has been found, as a browser does
            // it. Decoding earlier would let an escaped quote close the value. If a name comes
            // twice, the later value wins here.
            tag.attrs.insert(name, WebUnescape(value));
        }
        tags << tag;
    }
    return tags;
}

// The fields of a posted value ("id=..&ver=..&title=.."), decoded.
QMultiMap<QString, QString> WebFields(const QString& value)
{
    // A map that keeps repeated names, so a second "id" slipped in by a value would be seen
    // instead of replacing the first.
    QMultiMap<QString, QString> fields;
    for (const QString& part : value.split(u'&')) {
        // A part without "=" gives -1, and the whole part then becomes both name and value.
        const qsizetype eq = part.indexOf(u'=');
        // Decoding follows the split, so a "%26" inside a title comes back as "&" without starting
        // a new field.
        fields.insert(part.left(eq), QUrl::fromPercentEncoding(part.mid(eq + 1).toUtf8()));
    }
    return fields;
}

// Mixes the characters that matter to either layer: the quote and angle brackets for the HTML, "&"
// and "=" for the posted fields. A value has to be encoded for both to come back unchanged.
const QString kEvilTitle = u"Evil\"><script>x</script>&a=b"_s;

}  // namespace

// A title that tries to close the attribute, open a script or add a field
// stays one field of one hidden input.
TEST(InstalledItemsPage, EveryValueStaysInItsField)
{
    // After the address come the Bibles, the books and the languages, each item as number, id,
    // version and title. The number goes into the name of the input: the only book has number 3
    // and becomes "book3", not "book0".
    const QString page = TMainReaderForm::InstalledItemsPage(
        u"https://service.example/app/updatemodules/index.php"_s, {{0, u"kjv"_s, u"1.2"_s, u"King James"_s}},
        {{3, u"evil&id=x"_s, u"1.0"_s, kEvilTitle}},
        {{0, u"english"_s, u"1"_s, u"English (EN)"_s}, {1, u"second"_s, u"n/a"_s, kEvilTitle}});
    // The start is compared as raw text because the page has to send itself: the body's onload
    // names the form "autopost", so the two must agree.
    EXPECT_TRUE(page.startsWith(u"<html><body onload=\"autopost.submit();\"><form name=autopost method=post "
                                u"action=\"https://service.example/app/updatemodules/index.php\"><input"_s));
    EXPECT_TRUE(page.endsWith(u"<input type=hidden name=\"lngonly\" value=\"1\"></form></body></html>"_s));
    const QList<TWebTag> tags = WebTags(page);
    QStringList names;
    for (const TWebTag& t : tags)
        names << t.name;
    // Eleven tags: three opening ones, four items, "lngonly" and three closing ones. A title that
    // broke out of its value would add names such as "script".
    EXPECT_EQ(names, (QStringList{u"html"_s, u"body"_s, u"form"_s, u"input"_s, u"input"_s, u"input"_s, u"input"_s,
                                  u"input"_s, u"/form"_s, u"/body"_s, u"/html"_s}));
    const struct {
        const char* name;
        QString id, ver, title;
    } inputs[] = {
        {"bible0", u"kjv"_s, u"1.2"_s, u"King James"_s},
        {"book3", u"evil&id=x"_s, u"1.0"_s, kEvilTitle},
        {"lang0", u"english"_s, u"1"_s, u"English (EN)"_s},
        {"lang1", u"second"_s, u"n/a"_s, kEvilTitle},
    };
    // The tags html, body and form take indexes 0 to 2, so the four items are at 3 to 6 and
    // "lngonly" is at 7.
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE(inputs[n].name);
        const TWebTag& t = tags[3 + n];
        // The names come out in sorted order. Exactly three of them means that no part of a value
        // became an attribute.
        EXPECT_EQ(t.attrs.keys(), (QStringList{u"name"_s, u"type"_s, u"value"_s}));
        EXPECT_EQ(t.attrs.value(u"type"_s), u"hidden"_s);
        EXPECT_EQ(t.attrs.value(u"name"_s), QString::fromLatin1(inputs[n].name));
        const QMultiMap<QString, QString> fields = WebFields(t.attrs.value(u"value"_s));
        // Repeated names would be listed repeatedly here, so the id "evil&id=x" has to stay a
        // single field.
        EXPECT_EQ(fields.keys(), (QStringList{u"id"_s, u"title"_s, u"ver"_s}));
        EXPECT_EQ(fields.value(u"id"_s), inputs[n].id);
        EXPECT_EQ(fields.value(u"ver"_s), inputs[n].ver);
        EXPECT_EQ(fields.value(u"title"_s), inputs[n].title);
    }
    EXPECT_EQ(tags[7].attrs.value(u"name"_s), u"lngonly"_s);
}

// ---- The commands in the running window ----

namespace {

// Triggers the commands of a real main form and records the addresses they would open. They are
// kept as QUrl, so each test chooses how to compare them.
class MainWebLinks : public qvtest::MainFormTest<MainWebLinks> {
protected:
    void SetUp() override
    {
        qvtest::MainFormTest<MainWebLinks>::SetUp();
        form = std::make_unique<TMainReaderForm>();
        // Returns true after noting the address, so the form goes on as if the browser had taken
        // it.
        form->OpenUrlOverride = [this](const QUrl& url) { return opened << url, true; };
        // The form's own settings; a host written here is in force for the next command.
        ini = form->Ini();
    }
    TMemIniFile* ini = nullptr;
    QList<QUrl> opened;
};

}  // namespace

// Help lists the online help, the maker's pages and the checks in this
// order; "Get more Bible translations" is there but hidden.
TEST_F(MainWebLinks, HelpMenuOffersTheWebItemsInOrder)
{
    QStringList items;
    // Hidden items and separators are left out. An entry that opens a submenu is listed under the
    // name of its menu, as with mnuBibleInfo.
    for (const QAction* a : form->mnuHelp->actions())
        if (!a->isSeparator() && a->isVisible())
            items << (a->menu() ? a->menu()->objectName() : a->objectName()) + u": "_s + a->text();
    EXPECT_EQ(items, (QStringList{
                         u"actQVHelp: Quorvel Help"_s,
                         u"cmdWelcomeScreen: Welcome Screen/Quick startup guide..."_s,
                         u"actInternetHelp: Help on the &Internet..."_s,
                         u"cmdHomePage: Quorvel Home Page..."_s,
                         u"cmdForum: Visit online forum..."_s,
                         u"cmdSurvey: Survey a Resource for Quorvel"_s,
                         u"cmdRequest: Request a Resource for Quorvel"_s,
                         u"cmdSubmit: Submit a Resource for Quorvel"_s,
                         u"cmdSupport: Support Quorvel"_s,
                         u"cmdDonate: Donate..."_s,
                         u"actGiveAGift: Give a Gift"_s,
                         u"actWebUpdate: &Check for newer version..."_s,
                         u"cmdCheckForUpdateOnLngFiles: Check for updates on language files ..."_s,
                         u"cmdCheckForUpdatesOnModules: Check for updates on installed titles ..."_s,
                         u"cmdCheckForNewTitlesInPast30Days: Check for new titles in the past 30 days..."_s,
                         u"mnuBibleInfo: &Bible info"_s,
                         u"actAbout: &About..."_s,
                     }));
    ASSERT_TRUE(form->actInternetBibles);
    // The list above skips hidden items, so this one is looked for directly: it has to be in the
    // menu and yet not visible.
    EXPECT_TRUE(form->mnuHelp->actions().contains(form->actInternetBibles));
    EXPECT_FALSE(form->actInternetBibles->isVisible());
}

// Each item opens its page: the configured host, the fixed path, and for
// the maker's site the language and version.
TEST_F(MainWebLinks, EachItemOpensItsPage)
{
    for (const auto& [key, host] : {std::pair{"web.site.url", "https://site.test"}, {"web.home.url", "https://home.test/"},
                                    {"web.forum.url", "http://forum.test:8080"}, {"web.shop.url", "https://shop.test"}})
        ini->WriteString(u"general"_s, QString::fromLatin1(key), QString::fromLatin1(host));
    // Built from the current language and the version of the running program, so the expected
    // addresses hold whichever they are.
    const QString query = u"?lang="_s + QString::fromLatin1(QUrl::toPercentEncoding(g_polMgr->CurrentLang())) +
                          u"&ver="_s + QString::fromLatin1(QUrl::toPercentEncoding(ProgramFileVersion()));
    // The help and Bible pages carry language and version. Home page and forum open the bare host,
    // and the shop pages are fixed paths with no query.
    const struct {
        QAction* item;
        QString page;
    } cases[] = {
        {form->actInternetHelp, u"https://site.test/app/onlinehelp/"_s + query},
        {form->actInternetBibles, u"https://site.test/app/getbibles/"_s + query},
        {form->cmdHomePage, u"https://home.test"_s},
        {form->cmdForum, u"http://forum.test:8080"_s},
        {form->cmdSurvey, u"https://shop.test/index.php/survey-a-possible-resource-for-quorvel/"_s},
        {form->cmdRequest, u"https://shop.test/index.php/request-a-resource-for-quorvel/"_s},
        {form->cmdSubmit, u"https://shop.test/index.php/submit-a-resource-for-quorvel/"_s},
        {form->cmdSupport, u"https://shop.test/index.php/product-category/software/"_s},
        {form->cmdDonate, u"https://shop.test/index.php/product/donate/"_s},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.item);
        SCOPED_TRACE(c.item->objectName().toStdString());
        // Cleared for each row, so a count of one shows that the command opened one page and not
        // several.
        opened.clear();
        c.item->trigger();
        ASSERT_EQ(opened.size(), 1);
        // The fully encoded form keeps escapes such as "%20", which the query above contains as
        // well.
        EXPECT_EQ(opened[0].toString(QUrl::FullyEncoded), c.page);
    }
    EXPECT_EQ(form->UpdatePageAddress(), u"https://site.test/app/update/"_s + query);
    // No page but a web page leaves the program.
    opened.clear();
    // The address is refused before it reaches OpenUrlOverride: the call returns false and nothing
    // is noted.
    EXPECT_FALSE(form->OpenWebPage(u"file:///etc/passwd"_s));
    EXPECT_TRUE(opened.isEmpty());
}

// "Check for updates on language files ..." writes the page into the cache
// (UTF-8, no byte-order mark, replacing an older one) and opens it; a page
// that cannot be written is reported and nothing is opened.
TEST_F(MainWebLinks, LanguageFilesPageIsWrittenThenOpened)
{
    const QString oldLangs = g_polMgr->LangsDir();
    const QString langs = root->filePath(u"weblangs"_s);
    QDir().mkpath(langs);
    // The page takes the id from the file name, so second.lng gives "second", while title and
    // version come from the name and version entries.
    qvtest::WriteAll(langs + u"/second.lng"_s,
                     (u"[_main_]\nname="_s + kEvilTitle + u"\nversion=2.1\n"_s).toUtf8());
    qvtest::UseEnglishLocalization(langs);
    // Runs on each way out of the test, a failed ASSERT included, so later tests do not keep
    // reading languages from this folder.
    const auto restore = qScopeGuard([&] { qvtest::UseEnglishLocalization(oldLangs); });
    // The hook keeps a reference to this list, so it is declared first and outlives the hook.
    QStringList shown;
    TScopedMessageBoxHook boxes([&shown](const QString& text, const QString&, unsigned) { return shown << text, IDOK; });

    const QString path = GetAppCacheFolder() + u"autopost.html"_s;
    // An older file is there beforehand, so the command has to replace it instead of finding the
    // place free.
    qvtest::WriteAll(path, "older");
    form->cmdCheckForUpdateOnLngFiles->trigger();
    EXPECT_TRUE(shown.isEmpty()) << shown.join(u" | "_s).toStdString();
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(path)});
    const QByteArray bytes = qvtest::ReadAll(path);
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    const QString page = QString::fromUtf8(bytes);
    // Maps the name of each input to its decoded fields, so the checks below do not depend on the
    // position of a tag in the page.
    QMap<QString, QMultiMap<QString, QString>> inputs;
    bool script = false;
    for (const TWebTag& t : WebTags(page)) {
        // Looks for the word anywhere in the tag name, which also catches "/script".
        script = script || t.name.contains(u"script"_s);
        if (t.name == u"input"_s)
            inputs.insert(t.attrs.value(u"name"_s), WebFields(t.attrs.value(u"value"_s)));
    }
    EXPECT_FALSE(script);
    EXPECT_EQ(inputs.value(u"lang0"_s).value(u"id"_s), u"english"_s);
    EXPECT_EQ(inputs.value(u"lang0"_s).value(u"title"_s), u"English (EN)"_s);
    EXPECT_EQ(inputs.value(u"lang1"_s).value(u"id"_s), u"second"_s);
    EXPECT_EQ(inputs.value(u"lang1"_s).value(u"ver"_s), u"2.1"_s);
    EXPECT_EQ(inputs.value(u"lang1"_s).value(u"title"_s), kEvilTitle);
    // Id, version and title. A fourth field could come from the "&a=b" in the title.
    EXPECT_EQ(inputs.value(u"lang1"_s).size(), 3);
    EXPECT_TRUE(inputs.contains(u"lngonly"_s));
    // No service host is configured in this test, so the page posts to the built-in one.
    EXPECT_TRUE(page.contains(u"action=\"https://quorvel.app/app/updatemodules/index.php\""_s));

    // The cache holds a folder of that name: nothing to open.
    opened.clear();
    // The file has to go first, since no folder can be created under a name that a file still
    // holds.
    QFile::remove(path);
    // The folder inside makes autopost.html a folder that is not empty, so it can neither be
    // opened for writing nor simply be replaced.
    ASSERT_TRUE(QDir().mkpath(path + u"/x"_s));
    form->cmdCheckForUpdateOnLngFiles->trigger();
    EXPECT_TRUE(opened.isEmpty());
    // No box was shown in the first run, so this single one belongs to the failed write.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(u"autopost.html"_s)) << shown[0].toStdString();
    // QFile::remove does not delete folders, so the folder is taken away here with its content,
    // leaving the name free again.
    QDir(path).removeRecursively();
}

// In the help window a link inside the page moves to its anchor, a web
// link goes to the browser, and nothing else is followed.
TEST_F(MainWebLinks, HelpLinksStayInThePageOrGoToTheBrowser)
{
    form->actQVHelp->trigger();
    // The window is fetched after the command was triggered, and its pointer has to be valid
    // before the browser inside is looked up.
    ASSERT_TRUE(form->HelpWindow());
    auto* browser = form->HelpWindow()->findChild<QTextBrowser*>(u"helpBrowser"_s);
    ASSERT_TRUE(browser);
    // No link does both: an anchor scrolls, a web address opens, and the last three do neither.
    // "other.html#keys" shows that an anchor counts only when the link names no other page.
    const struct {
        const char* link;
        bool moves;
        bool opens;
    } cases[] = {
        {"#keys", true, false},
        {"https://quorvel.org/app/", false, true},
        {"file:///etc/passwd", false, false},
        {"other.html#keys", false, false},
        {"javascript:alert(1)", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        // Back to the top before each link, so a position above zero can only come from this one.
        // The "keys" anchor therefore has to lie below the first lines of the help text.
        browser->verticalScrollBar()->setValue(0);
        opened.clear();
        // Sends the signal a click would send, so links can be tried that do not occur in the help
        // text.
        Q_EMIT browser->anchorClicked(QUrl(QString::fromLatin1(c.link)));
        EXPECT_EQ(browser->verticalScrollBar()->value() > 0, c.moves);
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0);
    }
}
