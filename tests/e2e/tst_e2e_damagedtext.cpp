// A topic of the reader's own module whose stored rich text cannot be read
// whole: a document cut short with its groups left open, groups nested far
// past what the reader follows, and bytes that are no RTF at all. Each
// opens read-only with a note that says it is damaged; a word typed at it,
// a store and a restart leave its stored bytes as they were.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QRandomGenerator>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

QByteArray DamagedTextRandomBytes()
{
    QByteArray bytes(64 * 1024, 0);  // random bytes, the same in every run
    QRandomGenerator(102).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return bytes;
}

// The bytes the module file holds for topic First (written out by the
// sqlite3 shell into a file of the folder).
QByteArray DamagedTextStored(const QString& folder, const QString& module)
{
    const QString out = folder + u"/stored.bin"_s;
    QFile::remove(out);
    if (!RunSql(module, u"select writefile('"_s + out +
                            u"', data) from content where topic_id = (select id from topics where subject = 'First')"_s)
             .isEmpty())
        return {};
    QFile file(out);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool DamagedTextShown(const QJsonObject& s)
{
    const QJsonObject v = BookView(s);
    return v.value(u"subject"_s).toString() == u"First"_s &&
           v.value(u"topicBar"_s).toString().contains(u"damaged"_s) &&
           v.value(u"editing"_s).toObject().value(u"readOnly"_s).toBool();
}

}  // namespace

TEST_F(E2eTest, ADamagedTextOpensReadOnlyAndOutlivesTypingAndARestart)
{
    const QByteArray header = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 The start of a long note. ";
    const struct {
        const char* name;
        QByteArray bytes;
    } kinds[] = {
        {"unclosed", header + QByteArray(200000, '{') + "words deep inside"},
        {"nested", header + QByteArray(100000, '{') + "words deep inside" + QByteArray(100000, '}') + " The end.}"},
        {"random", DamagedTextRandomBytes()},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const QString folder = QFileInfo(ProgramFolder()).absolutePath() + u"/program-damagedtext-"_s +
                               QString::fromLatin1(kind.name);
        QDir(folder).removeRecursively();
        const QString why = MakeFolderWithAUserDictionary(folder);
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
        const QString module = folder + u"/Books/mine.dct.qvm"_s;
        {
            QFile damaged(folder + u"/damaged.bin"_s);
            ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
            damaged.write(kind.bytes);
        }
        const QString sqlWhy = RunSql(module, u"update content set data = readfile('"_s + folder +
                                                  u"/damaged.bin') where topic_id = "
                                                  u"(select id from topics where subject = 'First')"_s);
        ASSERT_TRUE(sqlWhy.isEmpty()) << sqlWhy.toStdString();
        ASSERT_EQ(DamagedTextStored(folder, module), kind.bytes);

        App().SetProgramFolder(folder);
        ASSERT_TRUE(StartAndWaitForAVerse(App()));
        ASSERT_TRUE(OpenMyNotes(App())) << Describe(App().LastState()).toStdString();
        ASSERT_TRUE(ShowTopic(App(), u"First"_s));
        ASSERT_TRUE(App().WaitFor(u"the damaged topic read-only, with its note"_s, DamagedTextShown))
            << Describe(App().LastState()).toStdString();
        KeepShot(u"damagedtext-"_s + QString::fromLatin1(kind.name));

        // A word typed at it, then another topic (which would store it) and
        // back: the keys reach the reader before the click on the tree.
        ASSERT_TRUE(ClickIntoTheBookReader(App()));
        Key(u"ctrl+End"_s);
        Type(u" Amen"_s);
        ASSERT_TRUE(ShowTopic(App(), u"Second"_s));
        ASSERT_TRUE(App().WaitFor(u"the next topic without the note"_s, [](const QJsonObject& s) {
            return BookView(s).value(u"topicBar"_s).toString().isEmpty() &&
                   !BookView(s).value(u"editing"_s).toObject().value(u"readOnly"_s).toBool();
        })) << Describe(App().LastState()).toStdString();
        ASSERT_TRUE(ShowTopic(App(), u"First"_s));
        ASSERT_TRUE(App().WaitFor(u"the damaged topic again"_s, DamagedTextShown))
            << Describe(App().LastState()).toStdString();
        EXPECT_FALSE(BookView(App().LastState()).value(u"readerText"_s).toString().contains(u"Amen"_s));
        ASSERT_TRUE(App().Close());
        EXPECT_TRUE(DamagedTextStored(folder, module) == kind.bytes) << "the stored bytes changed";

        // A restart shows it the same, and leaves it the same.
        ASSERT_TRUE(StartAndWaitForAVerse(App()));
        ASSERT_TRUE(MyNotesAfterTheStart(App())) << Describe(App().LastState()).toStdString();
        ASSERT_TRUE(ShowTopic(App(), u"First"_s));
        ASSERT_TRUE(App().WaitFor(u"the damaged topic after a restart"_s, DamagedTextShown))
            << Describe(App().LastState()).toStdString();
        ASSERT_TRUE(App().Close());
        EXPECT_TRUE(DamagedTextStored(folder, module) == kind.bytes) << "the stored bytes changed";
    }
}
