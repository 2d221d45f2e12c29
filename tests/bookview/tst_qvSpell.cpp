#include "qvSpell.h"

#include "qvGlobals.h"
#include "qvMemIniFile.h"
#include "qvPrompt.h"
#include "uUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QString kGeneral = u"general"_s;

QByteArray Utf16(const QString& s)
{
    return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}

// A scratch configuration and dictionary folder; the system folder is an
// empty one unless a test points it elsewhere.
class SpellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        iniFile = std::make_unique<TqVMemIniFileEx>(Path(u"config.ini"_s));
        iniFile->WriteString(kGeneral, u"spell.custom.dct.path"_s, Path(u"customdct.txt"_s));
        QDir(dir.path()).mkpath(u"sys"_s);
        SpellHooks() = TSpellHooks();
        SpellHooks().SystemFolder = Path(u"sys"_s);
    }
    void TearDown() override
    {
        FreeSpell();
        SpellHooks() = TSpellHooks();
        iniFile.reset();
    }

    QString Path(const QString& name) const { return dir.filePath(name); }
    static void Write(const QString& path, const QByteArray& data)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // A dictionary pair "<name>.aff"/"<name>.dic" (name may hold a folder);
    // the ".dic" path.
    QString Dict(const QString& name, const QByteArray& words, const QByteArray& aff = "SET UTF-8\n")
    {
        Write(Path(name + u".aff"_s), aff);
        Write(Path(name + u".dic"_s), QByteArray::number(words.count('\n')) + '\n' + words);
        return Path(name + u".dic"_s);
    }
    QString Known() const { return iniFile->ReadString(kGeneral, u"spell.dcts.known"_s, QString()); }

    QTemporaryDir dir;
};

}  // namespace

TEST_F(SpellTest, LanguageFromPath)
{
    Dict(u"en_US"_s, "hello\n");
    Dict(u"de_DE/index"_s, "hallo\n");
    Dict(u"de_AT/Index"_s, "servus\n");
    Write(Path(u"fr_FR.dic"_s), "1\nbonjour\n");
    Write(Path(u"EN_GB.DIC"_s), "1\ncolour\n");
    Write(Path(u"EN_GB.AFF"_s), "SET UTF-8\n");
    Write(Path(u"en_AU.dic"_s), "1\ncolour\n");
    Write(Path(u"EN_AU.aff"_s), "SET UTF-8\n");
    struct {
        QString path, lang, base;
    } cases[] = {
        {Path(u"en_US.dic"_s), u"en_US"_s, u"en_US"_s},
        {Path(u"de_DE/index.dic"_s), u"de_DE"_s, u"index"_s},  // the folder names the language
        {Path(u"de_AT/Index.dic"_s), u"Index"_s, u"Index"_s},  // "index" with case only
        {Path(u"fr_FR.dic"_s), QString(), QString()},          // no ".aff"
        {Path(u"EN_GB.DIC"_s), u"EN_GB"_s, u"EN_GB"_s},        // extensions in capitals
        {Path(u"en_AU.dic"_s), QString(), QString()},          // the base name with case
        {u".dic"_s, QString(), QString()},                     // 4 characters
    };
    for (const auto& c : cases) {
        QString base = u"stale"_s;
        EXPECT_EQ(GetLangFromPath(c.path, base), c.lang) << c.path.toStdString();
        EXPECT_EQ(base, c.base) << c.path.toStdString();
    }
}

TEST_F(SpellTest, TheProgramsRules)
{
    LoadAllDictionaries(QStringList{Dict(u"en_US"_s, "hello\nworld\n")});
    struct {
        QString word;
        bool upper, numbers;
        bool rule;     // what the rule item says
        bool correct;  // the checker's answer
    } cases[] = {
        {u"NASB"_s, true, true, true, true},       {u"NASB"_s, false, true, false, false},
        {u"v2x"_s, true, true, true, true},        {u"v2x"_s, true, false, false, false},
        {u"wrold"_s, true, true, false, false},    {u"hello"_s, false, false, false, true},
        {u"q"_s, false, false, false, true},  // one letter
        {u"HELLO2"_s, true, false, true, true},
    };
    for (const auto& c : cases) {
        iniFile->WriteBool(kGeneral, u"spell.ignore.uppercase"_s, c.upper);
        iniFile->WriteBool(kGeneral, u"spell.ignore.words.with.numbers"_s, c.numbers);
        EXPECT_EQ(VirtualOnSpell(c.word), c.rule) << c.word.toStdString() << c.upper << c.numbers;
        EXPECT_EQ(Spell()->IsCorrect(c.word), c.correct) << c.word.toStdString() << c.upper << c.numbers;
    }
}

// Every ".dic" with its ".aff" is listed; those switched off, broken or
// without their ".aff" are not loaded; each word goes to its dictionary in
// the dictionary's encoding.
TEST_F(SpellTest, LoadingRun)
{
    const QString en = Dict(u"en_US"_s, "colour\n");
    const QString de = Dict(u"de_DE/index"_s, "Gr\xFC\xDF" "e\n", "SET ISO8859-1\n");
    const QString off = Dict(u"fr_FR"_s, "bonjour\n");
    const QString noAff = Path(u"it_IT.dic"_s);
    Write(noAff, "1\nciao\n");
    const QString broken[] = {
        Dict(u"xx_EMPTY"_s, ""),
        Dict(u"xx_COUNT"_s, "word\n"),
        Dict(u"xx_SET"_s, "word\n", "SET UTF-99\n"),
    };
    Write(broken[0], "");
    Write(broken[1], "many\nword\n");
    iniFile->WriteString(kGeneral, u"spell.dcts.disabled"_s, off.toUpper() + u'|');

    QObject receiver;
    QStringList busy;
    BindLongOperationReceiver(&receiver, [&busy](const TLongOperationNotice& n) {
        busy << (n.step == TLongOperationNotice::Text ? n.text : u"end"_s);
    });
    LoadAllDictionaries(QStringList{en, de, off, noAff, broken[0], broken[1], broken[2]});
    UnbindLongOperationReceiver(&receiver);
    // The numbers of the switched-off dictionary and of the one without
    // its ".aff" are skipped.
    EXPECT_EQ(busy, (QStringList{u"Loading spelling dictionary 1/7 for language \"en_US\"..."_s,
                                 u"Loading spelling dictionary 2/7 for language \"de_DE\"..."_s,
                                 u"Loading spelling dictionary 5/7 for language \"xx_EMPTY\"..."_s,
                                 u"Loading spelling dictionary 6/7 for language \"xx_COUNT\"..."_s,
                                 u"Loading spelling dictionary 7/7 for language \"xx_SET\"..."_s, u"end"_s}));

    EXPECT_EQ(Spell()->Languages(), (QStringList{u"en_US"_s, u"de_DE"_s, QString()}));
    QStringList known{en, u"en_US"_s, de, u"de_DE"_s, off, u"fr_FR"_s};
    for (const QString& b : broken)
        known << b << QFileInfo(b).completeBaseName();
    EXPECT_EQ(Known(), known.join(u'|'));
    EXPECT_EQ(iniFile->ReadString(kGeneral, u"spell.dcts.disabled"_s, QString()), off.toUpper());
    EXPECT_TRUE(Spell()->IsCorrect(u"Grüße"_s));
    EXPECT_TRUE(Spell()->IsCorrect(u"colour"_s));
    EXPECT_FALSE(Spell()->IsCorrect(u"bonjour"_s));
    EXPECT_FALSE(Spell()->IsCorrect(u"Γράφω"_s));  // not in either encoding's dictionary
}

// A pair whose extensions are in capitals (copied from elsewhere) is
// found among the files and loaded like any other.
TEST_F(SpellTest, ExtensionsInCapitalsLoad)
{
    Write(Path(u"sys/EN_GB.DIC"_s), "1\ncolour\n");
    Write(Path(u"sys/EN_GB.AFF"_s), "SET UTF-8\n");
    InitializeSpell({});
    ASSERT_TRUE(ShutdownSpell(60000));
    EXPECT_EQ(Known(), Path(u"sys/EN_GB.DIC"_s) + u"|EN_GB"_s);
    EXPECT_EQ(Spell()->Languages(), (QStringList{u"EN_GB"_s, QString()}));
    EXPECT_TRUE(Spell()->IsCorrect(u"colour"_s));
    EXPECT_FALSE(Spell()->IsCorrect(u"color"_s));
}

TEST_F(SpellTest, RefreshByLanguage)
{
    const QString en = Dict(u"en_US"_s, "colour\n");
    const QString de = Dict(u"de_DE/index"_s, "Haus\n");
    LoadAllDictionaries(QStringList{en, de});
    struct {
        QString disabled;
        QStringList languages;
    } steps[] = {
        {de, {u"en_US"_s, QString()}},
        {de + u'|' + en, {QString()}},
        {QString(), {QString(), u"en_US"_s, u"de_DE"_s}},
        {QString(), {QString(), u"en_US"_s, u"de_DE"_s}},  // nothing loaded twice
    };
    for (const auto& s : steps) {
        iniFile->WriteString(kGeneral, u"spell.dcts.disabled"_s, s.disabled);
        SpellCheckRefreshDcts();
        EXPECT_EQ(Spell()->Languages(), s.languages) << s.disabled.toStdString();
        EXPECT_TRUE(SpellingActive());
    }
}

TEST_F(SpellTest, CustomListFile)
{
    struct {
        QByteArray data;
        QStringList words;
    } reads[] = {
        {Utf16(u"Abram\r\nSela\r\n"_s), {u"Abram"_s, u"Sela"_s}},
        {Utf16(u"\uFEFFAbram\nSela"_s), {u"Abram"_s, u"Sela"_s}},
        {Utf16(u"Abram\r\n"_s) + 'x', {}},           // odd length
        {Utf16(u"Abram\r\n"_s) + QByteArray("\x00\xD8", 2), {}},    // no UTF-16: a lone surrogate
        {"Abram\nSelah\n", {}},                                      // UTF-8 of even length: no UTF-16 line end
    };
    int n = 0;
    for (const auto& r : reads) {
        const QString file = Path(u"read%1.txt"_s.arg(++n));
        Write(file, r.data);
        SetCustomDct(file);
        EXPECT_EQ(Spell()->CustomWords(), r.words) << n;
    }

    // The list saved goes to the old file, the new file's words are read.
    LoadAllDictionaries(QStringList{Dict(u"en_US"_s, "colour\n")});
    const QString file = Path(u"custom.txt"_s);
    Write(file, Utf16(u"Abram\r\n"_s));
    SetCustomDct(file);
    Spell()->AddToUserDictionary(u"Mahanaim"_s);
    EXPECT_TRUE(Spell()->IsCorrect(u"Mahanaim"_s));
    EXPECT_FALSE(Spell()->IsCorrect(u"mahanaim"_s));  // with case
    const QString other = Path(u"other.txt"_s);
    SetCustomDct(other);
    EXPECT_TRUE(Spell()->CustomWords().isEmpty());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), Utf16(u"Abram\r\nMahanaim\r\n"_s));
    f.close();

    // An empty list deletes its file.
    Write(other, {});
    SetCustomDct(file);
    EXPECT_FALSE(QFile::exists(other));
}

// With no dictionary the rule item alone is loaded and spelling is on (and
// marks nothing); without a library no loader runs and closing waits for
// nothing.
TEST_F(SpellTest, StartWithoutDictionariesOrLibrary)
{
    int restarts = 0;
    InitializeSpell([&restarts] { ++restarts; });
    ASSERT_TRUE(ShutdownSpell(60000));
    QCoreApplication::processEvents();
    EXPECT_EQ(restarts, 1);
    EXPECT_TRUE(SpellingActive());
    EXPECT_EQ(Spell()->Languages(), QStringList{QString()});
    EXPECT_FALSE(Spell()->IsMisspelt(u"wrold"_s));
    EXPECT_TRUE(QFile::exists(Path(u"customdct.txt"_s)));
    FreeSpell();
    EXPECT_FALSE(QFile::exists(Path(u"customdct.txt"_s)));  // nothing added

    SpellHooks().NoLibrary = true;
    InitializeSpell([&restarts] { ++restarts; });
    EXPECT_TRUE(LoadThreadFinished());
    EXPECT_TRUE(ShutdownSpell(0));
    EXPECT_FALSE(SpellingActive());
    EXPECT_FALSE(SpellingService()->Ready());
}

TEST_F(SpellTest, DebiansEnglishDictionaryLoads)
{
    if (!QFile::exists(u"/usr/share/hunspell/en_US.dic"_s))
        GTEST_SKIP() << "hunspell-en-us is not installed";
    SpellHooks().SystemFolder = u"/usr/share/hunspell"_s;
    InitializeSpell({});
    ASSERT_TRUE(ShutdownSpell(60000));
    EXPECT_TRUE(SpellingActive());
    EXPECT_TRUE(Spell()->Languages().contains(u"en_US"_s));
    EXPECT_TRUE(Known().contains(u"/usr/share/hunspell/en_US.dic|en_US"_s));
    const auto service = SpellingService();
    EXPECT_TRUE(service->Ready());
    EXPECT_TRUE(service->IsMisspelt(u"wrold"_s));
    EXPECT_FALSE(service->IsMisspelt(u"world"_s));
    EXPECT_TRUE(service->Suggest(u"wrold"_s).contains(u"world"_s));
    service->IgnoreAll(u"wrold"_s);
    EXPECT_FALSE(service->IsMisspelt(u"wrold"_s));
}

// A loader held up: a refresh waits for it, and a close gives up waiting,
// saves the custom words and leaves the loader its checker.
TEST_F(SpellTest, SlowLoader)
{
    const QString en = Dict(u"sys/en_US"_s, "colour\n");
    auto entered = std::make_shared<QSemaphore>(0);
    // Lets the held loaders go one by one, in the order they arrived: a
    // loader arriving just after a release never takes the permit meant for
    // the one released.
    struct TGate {
        std::mutex m;
        std::condition_variable cv;
        int arrived = 0, released = 0;
        void Hold()
        {
            std::unique_lock lock(m);
            const int me = ++arrived;
            cv.wait(lock, [&] { return released >= me; });
        }
        void release()
        {
            const std::lock_guard lock(m);
            ++released;
            cv.notify_all();
        }
    };
    auto gate = std::make_shared<TGate>();
    const QString held = QFileInfo(en).canonicalFilePath();
    SpellHooks().BeforeLoad = [entered, gate, held](const QString& path) {
        // Each loader is held at this test's dictionary only, which it loads
        // once: the machine's other dictionaries go by without stopping, so a
        // loader let go never counts as the next one having arrived (loaders
        // may run on the same pooled thread one after the other).
        if (QFileInfo(path).canonicalFilePath() != held)
            return;
        entered->release();
        gate->Hold();
    };
    InitializeSpell({});
    entered->acquire();
    EXPECT_FALSE(LoadThreadFinished());
    EXPECT_FALSE(SpellingService()->Ready());

    iniFile->WriteString(kGeneral, u"spell.dcts.disabled"_s, en);
    SpellCheckRefreshDcts();
    EXPECT_EQ(Spell()->DictionaryCount(), 0);
    gate->release();
    ASSERT_TRUE(ShutdownSpell(60000));
    QCoreApplication::processEvents();
    EXPECT_EQ(Spell()->Languages(), QStringList{QString()});  // the refresh ran after the loader
    EXPECT_EQ(iniFile->ReadString(kGeneral, u"spell.dcts.disabled"_s, QString()), en);
    FreeSpell();

    // The list was not read from its file yet: the words added are merged
    // with the file's, and with none added the file stays as it was (it
    // used to be saved over, emptied or deleted; a mended fault).
    iniFile->WriteString(kGeneral, u"spell.dcts.disabled"_s, QString());
    for (const QString& added : {u"Mahanaim"_s, QString()}) {
        SCOPED_TRACE(added.toStdString());
        Write(Path(u"customdct.txt"_s), Utf16(u"Abram\r\n"_s));
        InitializeSpell({});
        entered->acquire();
        Spell()->AddToUserDictionary(added);
        EXPECT_FALSE(ShutdownSpell(50));
        FreeSpell();
        EXPECT_TRUE(LoadThreadFinished());
        EXPECT_FALSE(SpellingActive());
        QFile f(Path(u"customdct.txt"_s));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), Utf16(added.isEmpty() ? u"Abram\r\n"_s : u"Abram\r\nMahanaim\r\n"_s));
        gate->release();
    }
    // Another file chosen while the loader runs: the old file keeps its
    // words, and the loader's late read keeps the new file's.
    Write(Path(u"customdct.txt"_s), Utf16(u"Abram\r\n"_s));
    const QString other = Path(u"other.txt"_s);
    Write(other, Utf16(u"Sela\r\n"_s));
    InitializeSpell({});
    entered->acquire();
    SetCustomDct(other);
    QFile old(Path(u"customdct.txt"_s));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), Utf16(u"Abram\r\n"_s));
    gate->release();
    ASSERT_TRUE(ShutdownSpell(60000));
    EXPECT_EQ(Spell()->CustomWords(), QStringList{u"Sela"_s});
}

// At the program's end the checker is not freed (the process's end gives
// its memory back), but the reader's words are saved all the same, and a
// checker made after that starts from them.
TEST_F(SpellTest, AtTheProgramsEndTheWordsAreStillSaved)
{
    Dict(u"sys/en_US"_s, "colour\n");
    InitializeSpell({});
    ASSERT_TRUE(ShutdownSpell(60000));
    ASSERT_TRUE(SpellingActive());
    Spell()->AddToUserDictionary(u"Mahanaim"_s);
    g_ShutdownRequested = true;
    FreeSpell();
    g_ShutdownRequested = false;
    QFile f(Path(u"customdct.txt"_s));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), Utf16(u"Mahanaim\r\n"_s));
    InitializeSpell({});
    ASSERT_TRUE(ShutdownSpell(60000));
    EXPECT_EQ(Spell()->CustomWords(), QStringList{u"Mahanaim"_s});
    EXPECT_FALSE(Spell()->IsMisspelt(u"colour"_s));
}

// The reader's word list outlives a loader that failed before reading it,
// and a file that cannot be read is never saved over or deleted.
TEST_F(SpellTest, TheWordListFileIsNeverLost)
{
    Dict(u"sys/en_US"_s, "colour\n");
    const QString file = Path(u"customdct.txt"_s);
    struct {
        QByteArray data;
        bool loaderFails;
        QByteArray after;
    } cases[] = {
        {Utf16(u"Abram\r\n"_s), true, Utf16(u"Abram\r\nMahanaim\r\n"_s)},
        {"Abram\nSela\n", false, "Abram\nSela\n"},  // odd length (UTF-8)
        {"Abram\nSelah\n", false, "Abram\nSelah\n"},  // even length (UTF-8): no UTF-16 line end
        {Utf16(u"Abram"_s) + QByteArray("\x00\xD8", 2), false, Utf16(u"Abram"_s) + QByteArray("\x00\xD8", 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data.toHex().toStdString());
        Write(file, c.data);
        SpellHooks().BeforeLoad = [fails = c.loaderFails](const QString&) {
            if (fails)
                throw std::runtime_error("broken");
        };
        InitializeSpell({});
        ASSERT_TRUE(ShutdownSpell(60000));
        EXPECT_EQ(SpellingActive(), !c.loaderFails);
        Spell()->AddToUserDictionary(u"Mahanaim"_s);
        FreeSpell();
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), c.after);
    }
}

// Regression: a custom word list naming /dev/zero (or any device, or a
// huge file) was read to its end: Preferences' OK never came back and the
// memory grew without end. Only a regular file up to the limit is read, the
// reason is told, and such a file is never written either.
TEST_F(SpellTest, OnlyARegularFileOfSaneSizeIsRead)
{
    const QString big = Path(u"big.txt"_s);
    const QByteArray line = Utf16(u"Abram\r\n"_s);
    QByteArray data;
    data.reserve(kMaxCustomDctBytes + line.size());
    while (data.size() <= kMaxCustomDctBytes)
        data += line;
    Write(big, data);
    const QString pipe = Path(u"pipe"_s);
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString folder = Path(u"folder"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    const struct {
        QString path;
        const char* why;
    } cases[] = {
        {big, "larger than 8 MB"},
        {folder, "not a regular file"},
        {pipe, "not a regular file"},
        {u"/dev/zero"_s, "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_TRUE(CustomDctFileProblem(c.path).contains(QLatin1String(c.why)))
            << CustomDctFileProblem(c.path).toStdString();
        SetCustomDct(c.path);
        EXPECT_TRUE(Spell()->CustomWords().isEmpty());
        Spell()->AddToUserDictionary(u"Mahanaim"_s);
    }
    EXPECT_EQ(QFileInfo(big).size(), data.size());
    // A word list of sane size, or none yet, is taken.
    const QString file = Path(u"custom.txt"_s);
    EXPECT_TRUE(CustomDctFileProblem(file).isEmpty());
    Write(file, Utf16(u"Abram\r\n"_s));
    EXPECT_TRUE(CustomDctFileProblem(file).isEmpty());
    SetCustomDct(file);
    EXPECT_EQ(Spell()->CustomWords(), QStringList{u"Abram"_s});
}

// Regression: a word the reader added to the word list reached its file
// only at the end of the run, so a crash or a kill lost it.
TEST_F(SpellTest, AnAddedWordIsInTheFileAtOnce)
{
    LoadAllDictionaries(QStringList{Dict(u"en_US"_s, "colour\n")});
    const QString file = Path(u"custom.txt"_s);
    Write(file, Utf16(u"Abram\r\n"_s));
    SetCustomDct(file);
    Spell()->AddToUserDictionary(u"Mahanaim"_s);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), Utf16(u"Abram\r\nMahanaim\r\n"_s));
}

// Regression: a word added to a word list whose file cannot be read, or
// cannot be written, was kept until the end of the run and then dropped
// with a line in the trace only. The reader is told at the first such word,
// with the file and the reason, once (not at every word); the file stays
// as it was.
TEST_F(SpellTest, AWordThatCannotBeKeptIsToldWithTheFileAndTheReason)
{
    LoadAllDictionaries(QStringList{Dict(u"en_US"_s, "colour\n")});
    QStringList told;
    const TScopedPromptService prompts(TPromptService{[&](const TPromptRequest& r) {
        told << r.text;
        return IDOK;
    }});
    const QString odd = Path(u"odd.txt"_s);
    Write(odd, "Abram\nSela\n");
    const QString even = Path(u"even.txt"_s);
    Write(even, "Abram\nSelah\n");
    const QString folder = Path(u"words"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    const struct {
        const char* name;
        QString file;
        const char* reason;
    } cases[] = {
        {"not UTF-16", odd, "UTF-16"},
        {"not UTF-16, of even length", even, "UTF-16"},
        {"a folder", folder, "not a regular file"},
        {"in a folder that is not there", Path(u"gone/custom.txt"_s), "could not be saved"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        told.clear();
        SetCustomDct(c.file);
        Spell()->AddToUserDictionary(u"Mahanaim"_s);
        Spell()->AddToUserDictionary(u"Peniel"_s);
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told[0].contains(QDir::toNativeSeparators(c.file))) << told[0].toStdString();
        EXPECT_TRUE(told[0].contains(QLatin1String(c.reason))) << told[0].toStdString();
        EXPECT_TRUE(told[0].contains(u"Mahanaim"_s)) << told[0].toStdString();
        // Kept for the run all the same.
        EXPECT_TRUE(Spell()->IsCorrect(u"Peniel"_s));
    }
    QFile f(odd);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "Abram\nSela\n");
    QFile g(even);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    EXPECT_EQ(g.readAll(), "Abram\nSelah\n");
}

// A reader who only reads carries no dictionaries: readied at the first
// show, the loader starts only when spelling is first wanted (a view asks
// whether it may spell, or the Preferences' refresh), and the views are
// told to spell once the dictionaries are in. A close before that starts
// nothing and leaves the reader's word list as it was.
TEST_F(SpellTest, DictionariesLoadWhenSpellingIsFirstWanted)
{
    Dict(u"sys/en_US"_s, "colour\n");
    const QByteArray words = Utf16(u"Abram\r\nSela\r\n"_s);
    Write(Path(u"customdct.txt"_s), words);
    const struct {
        const char* name;
        std::function<void()> want;
    } cases[] = {
        {"a view's ask", [] { SpellingService()->Ready(); }},
        {"the Preferences' refresh", [] { SpellCheckRefreshDcts(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        iniFile->DeleteKey(kGeneral, u"spell.dcts.known"_s);
        int told = 0;
        PrepareSpell([&told] { ++told; });
        QCoreApplication::processEvents();
        EXPECT_TRUE(LoadThreadFinished());
        EXPECT_FALSE(SpellingActive());
        EXPECT_TRUE(Known().isEmpty());
        c.want();
        ASSERT_TRUE(ShutdownSpell(60000));
        QCoreApplication::processEvents();
        EXPECT_EQ(told, 1);
        EXPECT_TRUE(SpellingService()->Ready());
        EXPECT_TRUE(Spell()->IsMisspelt(u"wrold"_s));
        EXPECT_FALSE(Spell()->IsMisspelt(u"Abram"_s));
        EXPECT_FALSE(Known().isEmpty());
        FreeSpell();
    }

    PrepareSpell({});
    AbandonSpellLoad();
    EXPECT_FALSE(SpellingService()->Ready());
    EXPECT_TRUE(LoadThreadFinished());
    g_ShutdownRequested = true;
    FreeSpell();
    g_ShutdownRequested = false;
    QFile f(Path(u"customdct.txt"_s));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), words);
}

// A word list longer than one step of the reading is read whole, and one
// just under the limit still is.
TEST_F(SpellTest, ALongWordListIsReadWhole)
{
    constexpr qsizetype kLineBytes = 20;  // "w0000000\r\n" in UTF-16
    for (const qsizetype lines : {qsizetype(1), qsizetype(20000), kMaxCustomDctBytes / kLineBytes}) {
        SCOPED_TRACE(lines);
        QString text;
        text.reserve(lines * kLineBytes / 2);
        for (qsizetype i = 0; i < lines; ++i)
            text += u"w%1\r\n"_s.arg(i, 7, 10, QChar(u'0'));
        const QString file = Path(u"custom%1.txt"_s.arg(lines));
        Write(file, Utf16(text));
        SetCustomDct(file);
        const QStringList words = Spell()->CustomWords();
        ASSERT_EQ(words.size(), lines);
        EXPECT_EQ(words.last(), u"w%1"_s.arg(lines - 1, 7, 10, QChar(u'0')));
    }
}
