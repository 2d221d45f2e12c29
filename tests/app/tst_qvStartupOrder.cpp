#include "qvStartupOrder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

void Touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

}  // namespace

// The book views spell with the first whole dictionary the reader kept on.
TEST(StartupOrder, SpellingDictionaryChoice)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString base = dir.path() + u'/';
    for (const QString& name : {u"de_DE.dic"_s, u"de_DE.aff"_s, u"en_US.dic"_s, u"en_US.aff"_s, u"fr_FR.dic"_s})
        Touch(base + name);
    const QStringList all{base + u"fr_FR.dic"_s, base + u"en_US.dic"_s, base + u"de_DE.dic"_s};

    struct TCase {
        QString disabled;
        QString expect;  // the ".dic" chosen, empty for none
    } cases[] = {
        {QString(), u"de_DE"_s},                                       // name order
        {base + u"de_DE.dic|"_s, u"en_US"_s},                          // switched off
        {base + u"DE_de.DIC|"_s + base + u"en_US.dic|"_s, QString()},  // fr_FR has no ".aff"
    };
    for (const TCase& c : cases) {
        const TSpellingDictionary d = ChooseSpellingDictionary(all, c.disabled);
        if (c.expect.isEmpty()) {
            EXPECT_TRUE(d.dic.isEmpty()) << c.disabled.toStdString();
            continue;
        }
        EXPECT_EQ(d.dic, base + c.expect + u".dic"_s) << c.disabled.toStdString();
        EXPECT_EQ(d.aff, base + c.expect + u".aff"_s);
    }
    EXPECT_TRUE(ChooseSpellingDictionary({}, QString()).dic.isEmpty());
}
