// The maker's web pages: hosts from the configuration, fixed paths.
#include "qvMainReaderForm.h"
#include "qvWebPages.h"

#include "qvMemIniFile.h"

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
    for (const TWebHost host : {TWebHost::Site, TWebHost::Home, TWebHost::Forum, TWebHost::Shop, TWebHost::Service})
        for (const auto& c : cases) {
            SCOPED_TRACE(WebHostKey(host).toStdString() + " = " + c.value);
            ini.WriteString(u"general"_s, WebHostKey(host), QString::fromUtf8(c.value));
            EXPECT_EQ(WebHost(&ini, host), c.used ? QString::fromUtf8(c.used) : WebHostDefault(host));
        }
}

TEST(WebPages, LanguageAndVersionArePercentEncoded)
{
    TMemIniFile ini(QString{});
    EXPECT_EQ(WebPageAddress(&ini, TWebHost::Site, u"/app/onlinehelp/"_s, u"Deutsch & mehr=ja"_s, u"7.1.0.0"_s),
              u"https://quorvel.org/app/onlinehelp/?lang=Deutsch%20%26%20mehr%3Dja&ver=7.1.0.0"_s);
    EXPECT_EQ(WebPageAddress(&ini, TWebHost::Site, u"/app/checkattr?name=lang"_s, u"English"_s, u"1"_s),
              u"https://quorvel.org/app/checkattr?name=lang&lang=English&ver=1"_s);
    EXPECT_EQ(WebPageAddress(&ini, TWebHost::Site, u"/app/checkattr?name=lang"_s),
              u"https://quorvel.org/app/checkattr?name=lang"_s);
}
