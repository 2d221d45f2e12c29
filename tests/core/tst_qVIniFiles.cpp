/*
 * Exercises INI stores end to end: most tests write exact bytes into a temporary folder, load them
 * through a store class, and check what it reads, changes or writes back. State passes between
 * stores only through the disk, so data must be written before a store is constructed, and
 * UpdateFile must run before a second store can see changes. CheckBytes is the exception, judging
 * a byte array with no file involved. Tables of cases cover encodings and damaged input, while the
 * later tests cover section snapshots, bulk removal and a reader that leaves the disk alone.
 */
#include "qVIniFiles.h"
#include "qvTestUtil.h"

#include <QDir>
#include <QMap>

#include <memory>

#include <gtest/gtest.h>

namespace {

struct EncodingCase {
    const char* name;
    // The complete file contents, including the byte-order mark when the case has one.
    QByteArray bytes;
    TIniEncoding expected;
};

// Encodes each 16-bit unit of the string separately, so a surrogate pair simply comes out as two
// units in order. For example '[' (U+005B) becomes 5B 00 in little-endian order and 00 5B in
// big-endian order.
QByteArray Utf16(const QString& s, bool littleEndian, bool bom)
{
    QByteArray out;
    if (bom)
        out += littleEndian ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
    for (QChar c : s) {
        const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
        // The explicit length of 1 is needed because a lone char has no terminator, and because
        // the high byte of an ASCII character is zero, which must be kept as data.
        out += littleEndian ? QByteArray{&lo, 1} + QByteArray{&hi, 1} : QByteArray{&hi, 1} + QByteArray{&lo, 1};
    }
    return out;
}

TEST(MemIniFile, DetectsEncodingAndReadsTheText)
{
    // Mixes ASCII with Greek so that both byte orders leave a pattern even without a mark: the
    // ASCII characters have a zero high byte, while the Greek ones have 03. A wrong guess would
    // also spoil the value read back below.
    const QString text = QStringLiteral("[general]\r\nlang=Ελληνικά\r\n");
    const EncodingCase cases[] = {
        {"utf8 bom", QByteArray("\xEF\xBB\xBF") + text.toUtf8(), TIniEncoding::UTF8},
        {"utf8 plain", text.toUtf8(), TIniEncoding::UTF8},
        {"utf16le bom", Utf16(text, true, true), TIniEncoding::UTF16LE},
        {"utf16be bom", Utf16(text, false, true), TIniEncoding::UTF16BE},
        {"utf16le without bom", Utf16(text, true, false), TIniEncoding::UTF16LE},
        {"utf16be without bom", Utf16(text, false, false), TIniEncoding::UTF16BE},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("c.ini"));
        qvtest::WriteAll(path, c.bytes);
        // The store reads the file at construction, so the bytes of this case must already have
        // replaced those of the previous one at the same path.
        TMemIniFile ini(path);
        EXPECT_EQ(ini.Encoding(), c.expected);
        EXPECT_EQ(ini.ReadString(QStringLiteral("general"), QStringLiteral("lang"), QString()), QStringLiteral("Ελληνικά"));
    }
    // The byte-order mark alone decides for GetIniFileEncoding; short files are UTF-8.
    const QString p = dir.filePath(QStringLiteral("short.ini"));
    // One byte is only half of a UTF-16LE mark, so it doesn't count as one and the answer falls
    // back to UTF-8.
    qvtest::WriteAll(p, QByteArray("\xFF", 1));
    EXPECT_EQ(GetIniFileEncoding(p), TIniEncoding::UTF8);
    // Two bytes of mark are enough to decide, even though the single byte after them is not a
    // whole UTF-16 unit.
    qvtest::WriteAll(p, QByteArray("\xFE\xFF[", 3));
    EXPECT_EQ(GetIniFileEncoding(p), TIniEncoding::UTF16BE);
    // A file that doesn't exist is reported as UTF-8, not as an error.
    EXPECT_EQ(GetIniFileEncoding(dir.filePath(QStringLiteral("missing.ini"))), TIniEncoding::UTF8);
}

TEST(MemIniFile, DamagedFilesLoadWhatTheyCan)
{
    // Repeatable junk: the multiplier is odd, so each run of 256 bytes contains every byte value
    // once, line ends, '[', '=' and NUL included. The sequence starts 00, EF, DE and repeats 16
    // times.
    QByteArray binary;
    for (int i = 0; i < 4096; ++i)
        binary += char((i * 7919) & 0xFF);
    // Each case looks up one key in [general]. An expected "fallback" means the key must not be
    // found at all, as with a setting placed before the first section header. The NUL case passes
    // its length, 31, because a plain literal would end at the NUL.
    struct Case {
        const char* name;
        QByteArray bytes;
        QString key;
        QString expected;
    } cases[] = {
        {"truncated mid-line", "[general]\nlang=English\ndebug=1\nver.3=tr", "lang", "English"},
        {"truncated mid-section", "[general]\nlang=English\n[vi", "lang", "English"},
        {"binary", binary, "lang", "fallback"},
        {"binary after good lines", QByteArray("[general]\nlang=English\n") + binary, "lang", "English"},
        {"NUL inside", QByteArray("[general]\nla\0ng=x\nlang=English\n", 31), "lang", "English"},
        {"CR-only line ends", "[general]\rlang=English\rdebug=1\r", "lang", "English"},
        {"blanks around =", "[general]\n  lang  =  English  \n", "lang", "English"},
        {"duplicate key: first wins", "[general]\nlang=English\nlang=German\n", "lang", "English"},
        {"duplicate section: merged", "[general]\nlang=English\n[other]\nx=1\n[GENERAL]\ndebug=1\n", "debug", "1"},
        {"lines before any section dropped", "lang=German\n[general]\n", "lang", "fallback"},
        {"comment lines skipped", "[general]\n;lang=German\nlang=English\n", "lang", "English"},
        {"whole-line entries kept", "[general]\n1.Samuel1|9\nlang=English\n", "lang", "English"},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("d.ini"));
        qvtest::WriteAll(path, c.bytes);
        TMemIniFile ini(path);
        EXPECT_EQ(ini.ReadString(QStringLiteral("general"), c.key, QStringLiteral("fallback")), c.expected);
        // Whatever was read can be written again and read back the same.
        const QByteArray once = ini.ToBytes();
        ini.UpdateFile();
        TMemIniFile again(path);
        EXPECT_EQ(again.ToBytes(), once);
    }
}

TEST(MemIniFile, NamesCompareWithoutCaseAndValuesRoundTrip)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.ini"));
    {
        // No file exists at this path yet, so the store starts empty. The inner block ends its
        // life before the file is read again.
        TMemIniFile ini(path);
        // The value contains '=', ';' and a non-ASCII letter. It survives only if a line is split
        // at its first '=' and a ';' later in the line doesn't start a comment.
        ini.WriteString(QStringLiteral("Bible:KJV"), QStringLiteral("Font.Name"), QStringLiteral("Gentium = Plus; ä"));
        ini.WriteInteger(QStringLiteral("general"), QStringLiteral("n"), -42);
        ini.WriteBool(QStringLiteral("general"), QStringLiteral("b"), true);
        ini.WriteString(QStringLiteral("GENERAL"), QStringLiteral("N"), QStringLiteral("7"));  // same key
        ini.UpdateFile();
    }
    const QByteArray bytes = qvtest::ReadAll(path);
    // A newly created file is saved as UTF-8 with a byte-order mark.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    TMemIniFile ini(path);
    EXPECT_EQ(ini.ReadString(QStringLiteral("bible:kjv"), QStringLiteral("font.name"), QString()), QStringLiteral("Gentium = Plus; ä"));
    // The later write to GENERAL/N replaced -42 under general/n instead of adding a second entry,
    // so 7 comes back.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("General"), QStringLiteral("n"), 0), 7);
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("general"), QStringLiteral("B"), false));
    // Sections keep the order and spelling of their first write: GENERAL neither added a third
    // section nor renamed the second.
    EXPECT_EQ(ini.ReadSections(), QStringList({QStringLiteral("Bible:KJV"), QStringLiteral("general")}));

    // Nonzero numbers count as true, and the words are accepted too, "False" with its capital
    // included. Empty or unrecognised text gives the caller's default, which is why "maybe"
    // appears with both defaults.
    struct BoolCase { const char* v; bool def; bool expected; } bools[] = {
        {"1", false, true}, {"0", true, false}, {"-1", false, true}, {"true", false, true}, {"False", true, false},
        {"", true, true}, {"maybe", true, true}, {"maybe", false, false},
    };
    for (const auto& c : bools) {
        ini.WriteString(QStringLiteral("g"), QStringLiteral("k"), QString::fromLatin1(c.v));
        EXPECT_EQ(ini.ReadBool(QStringLiteral("g"), QStringLiteral("k"), c.def), c.expected) << c.v;
    }
}

TEST(IniFileAccess, SectionIndexIsASnapshotOfTheLoadedFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ini"));
    qvtest::WriteAll(path, "[one]\na=1\nb=2\n[two]\nc=3\n");
    TqVMemIniFileAccess ini(path);
    // The count must hold before the positions below mean anything, so a mismatch ends the test
    // here.
    ASSERT_EQ(ini.GetSections().size(), 2u);
    // Positions count from zero in file order, and the name is matched without regard to case. An
    // unknown name gives -1.
    EXPECT_EQ(ini.IndexOfSection(QStringLiteral("TWO")), 1);
    EXPECT_EQ(ini.IndexOfSection(QStringLiteral("three")), -1);

    ini.WriteString(QStringLiteral("one"), QStringLiteral("z"), QStringLiteral("9"));
    // The entries come back through a pointer, so it is checked for null before the next line
    // dereferences it.
    ASSERT_NE(ini.GetSectionEntries(QStringLiteral("one")), nullptr);
    // The snapshot holds whole "key=value" lines as loaded; z=9 is in the store but doesn't show
    // up here.
    EXPECT_EQ(*ini.GetSectionEntries(QStringLiteral("one")), QStringList({QStringLiteral("a=1"), QStringLiteral("b=2")}));

    // Unlike a key written with WriteString, an added section enters the index at once, after the
    // two loaded ones.
    ini.AddSection(QStringLiteral("three"));
    EXPECT_EQ(ini.IndexOfSection(QStringLiteral("three")), 2);
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("three")));

    // A line written without '=' reads back without one, and a key written
    // with an empty value keeps its '='.
    qvtest::WriteAll(path, "[p]\nGenesis|1\nempty=\n");
    // This second store loads the new contents of the same path. The first one goes on working
    // from what it loaded earlier, so its sections one and two are still there below.
    TqVMemIniFileAccess lines(path);
    EXPECT_EQ(lines.ReadSectionValues(QStringLiteral("p")), QStringList({QStringLiteral("Genesis|1"), QStringLiteral("empty=")}));
    // Only the end is compared, so a byte-order mark at the front of the output doesn't matter.
    EXPECT_TRUE(lines.ToBytes().endsWith("[p]\nGenesis|1\nempty=\n"));

    // The new lines take the place of the old c=3. In y=a=b the text after the first '=' belongs
    // to the value.
    ini.WriteSectionValues(QStringLiteral("two"), {QStringLiteral("x=1"), QStringLiteral("y=a=b")}, true);
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("two")), QStringList({QStringLiteral("x=1"), QStringLiteral("y=a=b")}));

    // The key here is a lone '='. RemoveEmptyKeys must take that entry away and still keep z,
    // which was written after loading.
    ini.WriteString(QStringLiteral("one"), QStringLiteral("="), QString());
    ini.RemoveEmptyKeys();
    EXPECT_EQ(ini.ReadSection(QStringLiteral("one")), QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("z")}));
    EXPECT_TRUE(ini.ReadSection(QStringLiteral("three")).isEmpty());
}

// config.ini as the store writes it, then damaged the ways a file is: cut
// short at any byte (a full disk, a crash of the system), junk or binary
// bytes written into it, lines without a key. A sound file, or one cut just
// after a line end, reads whole; the damaged ones keep what can be read.
TEST(MemIniFile, CheckBytesTellsADamagedConfigFromASoundOne)
{
    // Epsilon and lambda take two bytes each in UTF-8, which lets a case below cut the file in the
    // middle of a character.
    const QByteArray sound = "\xEF\xBB\xBF[general]\nver.3=1\nlang=\xCE\x95\xCE\xBB\n[tlbx._bible_view_dock_1]\nVisible=1\n";
    // Section headers count as readable lines as well, so the cases can take prefixes of this
    // list: the first three entries are the whole [general] section.
    const QStringList soundLines = {QStringLiteral("[general]"), QStringLiteral("ver.3=1"), QStringLiteral("lang=Ελ"),
                                    QStringLiteral("[tlbx._bible_view_dock_1]"), QStringLiteral("Visible=1")};
    // Keeps everything before the first occurrence of the marker, which must occur in the sound
    // text. For instance, cut("=1\nlang") ends with the unfinished key ver.3.
    auto cut = [&](const char* before) { return sound.left(sound.indexOf(before)); };
    QByteArray binary;
    for (int i = 0; i < 4096; ++i)
        binary += char((i * 7919) & 0xFF);
    // Both forms leave nothing before the '=' once blanks are trimmed, so the 1000 lines should
    // give 1000 stray lines whether or not a value follows.
    QByteArray emptyKeys = "[general]\nlang=English\n";
    for (int i = 0; i < 1000; ++i)
        emptyKeys += (i % 2 ? "=\n" : " = value\n");

    // An unfinished last line is left out of the readable ones: a cut after "ver.3=" must not pass
    // for an empty setting. In the UTF-16 cut only half of the final LF is lost, so the CR before
    // it still ends the lang line and that line stays readable. Comments and blank lines are
    // neither stray nor readable.
    struct Case {
        const char* name;
        QByteArray bytes;
        bool empty, undecodable, cutOff;
        // A value of -1 means the count is not compared, as for the binary cases.
        qsizetype strayLines;
        QStringList readable;
    } cases[] = {
        {"sound", sound, false, false, false, 0, soundLines},
        {"sound, CR LF", QByteArray(sound).replace("\n", "\r\n"), false, false, false, 0, soundLines},
        {"sound, comments and blank lines", "[general]\n; note\n\nver.3=1\n", false, false, false, 0,
         {QStringLiteral("[general]"), QStringLiteral("ver.3=1")}},
        {"cut just after a line end", cut("[tlbx"), false, false, false, 0, soundLines.mid(0, 3)},
        {"cut inside a value", sound.left(sound.indexOf("ver.3=1") + 6), false, false, true, 0, soundLines.mid(0, 1)},
        {"cut inside a key", cut("=1\nlang"), false, false, true, 0, soundLines.mid(0, 1)},
        {"cut inside a section header", sound.left(sound.indexOf("[tlbx") + 7), false, false, true, 0, soundLines.mid(0, 3)},
        {"cut inside a character", sound.left(sound.indexOf("\xCE\xBB") + 1), false, true, true, 0, soundLines.mid(0, 2)},
        {"cut inside the byte-order mark", sound.left(2), false, true, true, 0, {}},
        {"sound, UTF-16", Utf16(QStringLiteral("[general]\r\nlang=Ελ\r\n"), true, true), false, false, false, 0,
         {QStringLiteral("[general]"), QStringLiteral("lang=Ελ")}},
        {"UTF-16 cut inside its last character", Utf16(QStringLiteral("[general]\r\nlang=Ελ\r\n"), true, true).chopped(1), false,
         true, true, 0, {QStringLiteral("[general]"), QStringLiteral("lang=Ελ")}},
        {"empty", QByteArray(), true, false, false, 0, {}},
        {"byte-order mark only", QByteArray("\xEF\xBB\xBF"), true, false, false, 0, {}},
        {"blank lines only", QByteArray("\xEF\xBB\xBF\n\r\n"), true, false, false, 0, {}},
        {"binary", binary, false, true, true, -1, {}},
        {"binary after sound lines", sound + binary, false, true, true, -1, soundLines},
        {"text junk outside every section", "not a setting\nkey=value\n[general]\nver.3=1\n", false, false, false, 2,
         {QStringLiteral("[general]"), QStringLiteral("ver.3=1")}},
        {"a line without '=' and one with a NUL", QByteArray("[general]\nnonsense\nla") + '\0' + "ng=x\nlang=English\n", false, false, false, 2,
         {QStringLiteral("[general]"), QStringLiteral("lang=English")}},
        {"many empty keys", emptyKeys, false, false, false, 1000, {QStringLiteral("[general]"), QStringLiteral("lang=English")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TIniTextCheck check = TMemIniFile::CheckBytes(c.bytes);
        EXPECT_EQ(check.empty, c.empty);
        EXPECT_EQ(check.undecodable, c.undecodable);
        EXPECT_EQ(check.cutOff, c.cutOff);
        if (c.strayLines >= 0) {
            EXPECT_EQ(check.strayLines, c.strayLines);
        }
        // Being empty is not damage in itself. The -1 of the binary cases also counts as nonzero
        // here, which agrees with their undecodable flag. Their cut-off flag is expected because
        // the last junk byte is 0x11, not a line end.
        EXPECT_EQ(check.Damaged(), c.undecodable || c.cutOff || c.strayLines != 0);
        if (c.name == std::string("binary")) {
            // Whatever binary bytes happen to look like, nothing with a
            // stand-in for undecodable bytes is taken for a setting.
            for (const QString& line : check.readable)
                EXPECT_FALSE(line.contains(QChar::ReplacementCharacter) || line.contains(QChar(0))) << line.toStdString();
        } else if (c.name == std::string("binary after sound lines")) {
            // Junk after the sound lines may happen to form readable lines of its own, so only the
            // first five entries are compared.
            EXPECT_EQ(check.readable.mid(0, soundLines.size()), c.readable);
        } else {
            EXPECT_EQ(check.readable, c.readable);
        }
    }
}

// A damaged config.ini of tens of thousands of lines without a key: they go
// in one pass per section, not with a re-index of the section per line
// (quadratic: half a minute for this file).
TEST(IniFileAccess, ManyEmptyKeysAreRemovedInOnePass)
{
    // Must be even, since half of the lines go before debug=1 and half after it. The kept key
    // therefore moves from position 25001 to 1, counting from zero.
    constexpr int kEmpty = 50000;
    QByteArray bytes = "[general]\nlang=English\n";
    for (int i = 0; i < kEmpty / 2; ++i)
        bytes += "=\n";
    bytes += "debug=1\n";
    for (int i = 0; i < kEmpty / 2; ++i)
        bytes += "  =x\n";
    bytes += "[other]\n=\nz=1\n";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    qvtest::WriteAll(path, bytes);

    TqVMemIniFileAccess ini(path);
    // Confirms that loading keeps the repeated empty keys, 50000 of them plus lang and debug.
    // Without that the removal below would have nothing to prove.
    ASSERT_EQ(ini.ReadSection(QStringLiteral("general")).size(), kEmpty + 2);
    ini.RemoveEmptyKeys();
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("general")), QStringList({QStringLiteral("lang=English"), QStringLiteral("debug=1")}));
    // One call covers the other sections too, not just the large one.
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("other")), QStringList({QStringLiteral("z=1")}));
    // The keys left are found again after the removal.
    EXPECT_EQ(ini.ReadString(QStringLiteral("GENERAL"), QStringLiteral("debug"), QString()), QStringLiteral("1"));
    // The write must change the existing line. An index still holding positions from before the
    // removal could miss it or add a second debug.
    ini.WriteString(QStringLiteral("general"), QStringLiteral("debug"), QStringLiteral("0"));
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("general")), QStringList({QStringLiteral("lang=English"), QStringLiteral("debug=0")}));
}

TEST(MemIniFile, RemoveLinesIfTakesEveryMatchAndKeepsTheOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.ini"));
    qvtest::WriteAll(path, "[a]\nx=1\ndrop=2\ny=3\ndrop=4\nbare line\n[b]\ndrop=5\n[c]\nz=6\n");
    TMemIniFile ini(path);
    // The predicate sees each line as key, value and a flag for a line without '='. The matches
    // are drop=2, drop=4 and the bare line in a, drop=5 in b and z=6 in c, and the returned count
    // of 5 is the total over the sections.
    const qsizetype n = ini.RemoveLinesIf([](const QString& key, const QString& value, bool bare) {
        return key == QStringLiteral("drop") || bare || value == QStringLiteral("6");
    });
    EXPECT_EQ(n, 5);
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("a")), QStringList({QStringLiteral("x=1"), QStringLiteral("y=3")}));
    // A section left without lines stays (as DeleteKey leaves it).
    EXPECT_EQ(ini.ReadSections(), QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("a"), QStringLiteral("drop")));
    // y moved from third to second place when the line before it went, so finding it shows that
    // lookups follow the new positions.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("a"), QStringLiteral("y"), 0), 3);
}

// A file opened only to be read (a custom welcome file): the reader takes
// its settings and leaves the file and everything beside it as they were,
// a backup-looking "name.$$$" and a kept "name.damaged" included; writes
// and UpdateFile change nothing on disk; a path that cannot be read gives an
// empty store instead of an error.
TEST(IniFileReader, ReadsTheFileAndTouchesNothingOnDisk)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("class-welcome.ini"));
    const QByteArray text("[welcome]\nmodule.id=guide\ntitle=Start here\n");
    // A map sorts by path, so comparing it with a later listing doesn't depend on the order in
    // which the folder returns names.
    const QMap<QString, QByteArray> files = {
        {path, text},
        {path + QStringLiteral(".$$$"), QByteArray("[welcome]\ntitle=Older\n")},
        {path + QStringLiteral(".damaged"), QByteArray("\x01\x02junk")},
    };
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        qvtest::WriteAll(it.key(), it.value());
    // Reads the folder afresh on each call, so a new, missing or altered file makes the maps
    // differ. Subfolders are not listed.
    const auto onDisk = [&] {
        QMap<QString, QByteArray> now;
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files))
            now.insert(dir.filePath(name), qvtest::ReadAll(dir.filePath(name)));
        return now;
    };
    {
        // The block destroys the reader before the disk is compared, so anything done on
        // destruction would show as well.
        TIniFileReader ini(path);
        EXPECT_EQ(ini.ReadString(QStringLiteral("welcome"), QStringLiteral("title"), QString()), QStringLiteral("Start here"));
        ini.WriteString(QStringLiteral("welcome"), QStringLiteral("title"), QStringLiteral("Changed"));
        ini.WriteBool(QStringLiteral("welcome"), QStringLiteral("hide"), true);
        // The writes are dropped in memory too: the old title is still returned and the new key
        // doesn't exist.
        EXPECT_EQ(ini.ReadString(QStringLiteral("welcome"), QStringLiteral("title"), QString()), QStringLiteral("Start here"));
        EXPECT_FALSE(ini.ValueExists(QStringLiteral("welcome"), QStringLiteral("hide")));
        ini.UpdateFile();
    }
    EXPECT_EQ(onDisk(), files);

    // A folder where the file should be, or no file at all.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder-welcome.ini")));
    for (const QString& name : {QStringLiteral("folder-welcome.ini"), QStringLiteral("absent.ini")}) {
        SCOPED_TRACE(name.toStdString());
        // Declared outside the macro so that the reader outlives the no-throw check and can be
        // queried afterwards.
        std::unique_ptr<TIniFileReader> ini;
        EXPECT_NO_THROW(ini = std::make_unique<TIniFileReader>(dir.filePath(name)));
        // Had the constructor thrown, the pointer would still be null, so the test stops here
        // before using it.
        ASSERT_TRUE(ini);
        EXPECT_TRUE(ini->ReadSections().isEmpty());
    }
    // The folder made above is not part of the listing, so the same three files are still
    // expected, and absent.ini must not have been created.
    EXPECT_EQ(onDisk(), files);
}

}  // namespace
