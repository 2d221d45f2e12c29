/*
 * Checks how verses travel from a Bible to the clipboard: reading the saved format, choosing
 * between a silent copy and the window, and rendering text and RTF. Most tests write settings to
 * the ini store, call CopyVersesToClipboardDefaults and then ask the clipboard object for its
 * data, which is what triggers the rendering of a short copy. Because of that delay, the tests
 * also cover what happens between copy and paste: a Bible that goes away, a flush, and a later
 * copy that replaces a long one. The last fixture uses a real volume manager to tell apart two
 * Bibles of one title.
 */
#include "qvCopyVerses.h"

#include "qvMemIniFile.h"
#include "qvRichDoc.h"
#include "qvRtfReader.h"
#include "qvStudyToolServices.h"
#include "qvToolsFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopedValueRollback>
#include <QStandardPaths>

using namespace Qt::StringLiterals;
using qvtest::V;

namespace {

class CopyVerses : public qvtest::ToolsTest {
protected:
    static TVersesMimeData* Clip() { return CurrentVersesMimeData(); }
    // Asking for the data makes a pending copy render itself, so calling this is part of the test
    // and not a mere look. The marker text keeps "no copy on the clipboard" apart from a copy that
    // rendered to nothing.
    static QString Text()
    {
        TVersesMimeData* d = Clip();
        return d ? QString::fromUtf8(d->data(u"text/plain"_s)) : u"<no copy>"_s;
    }
    // Reads the RTF back through the program's own reader, so that both formats can be compared
    // with one expected plain text.
    static QString RtfAsText()
    {
        TVersesMimeData* d = Clip();
        if (!d)
            return u"<no copy>"_s;
        TRichDoc doc;
        TRtfReader().read(d->data(u"text/rtf"_s), doc);
        return doc.toPlainText();
    }
    // Stores the value as it stands. Quotes that protect blanks at the ends must therefore be part
    // of it: "%v " has to be passed with its quotes.
    void Set(const char* key, const QString& value) { iniFile->WriteString(u"CopyVerses"_s, QLatin1String(key), value); }
};

}  // namespace

// Covers the reading of missing, quoted, oversized and unreadable values, then a round trip
// through the store. The two flags of ReadCopyVersesSettings are the footer default for a missing
// key and whether the quotes around the header pattern are removed.
TEST_F(CopyVerses, SettingsTakeDefaultsQuotesAndClampedSizes)
{
    // Missing keys: the defaults, the footer by the caller's default.
    EXPECT_EQ(ReadCopyVersesSettings(iniFile.get(), u"CopyVerses"_s, false, false), TCopyVersesSettings());
    // The footer key is still missing here, so the result is the caller's default and nothing
    // stored.
    EXPECT_TRUE(ReadCopyVersesSettings(iniFile.get(), u"CopyVerses"_s, true, false).footerOn);

    Set("before", u"\" (%b) \""_s);
    Set("after", u"'%n'"_s);
    Set("header.pat", u"\"%r \""_s);
    Set("footer.pat", u"\"x"_s);  // one quote only: kept
    // Sizes out of range are pulled to the nearest limit: 1000 becomes kCopyFontSizeMax and -99
    // becomes kCopyRelFontSizeMin. Text that is no number, as in the next key but one, gives -2
    // instead.
    Set("font.size", u"1000"_s);
    Set("header.rel.font.size", u"-99"_s);
    Set("footer.rel.font.size", u"junk"_s);
    // The alias key runs opposite to shortNames: 7 reads as shortNames false, and further down
    // shortNames false is written as 1.
    Set("alias", u"7"_s);
    const TCopyVersesSettings s = ReadCopyVersesSettings(iniFile.get(), u"CopyVerses"_s, true, false);
    EXPECT_EQ(s.before, u" (%b) "_s);
    EXPECT_EQ(s.after, u"%n"_s);
    EXPECT_EQ(s.headerPat, u"\"%r \""_s);  // the window reads it as stored
    EXPECT_EQ(ReadCopyVersesSettings(iniFile.get(), u"CopyVerses"_s, true, true).headerPat, u"%r "_s);
    EXPECT_EQ(s.footerPat, u"\"x"_s);
    EXPECT_EQ(s.fontSize, kCopyFontSizeMax);
    EXPECT_EQ(s.headerRelFontSize, kCopyRelFontSizeMin);
    EXPECT_EQ(s.footerRelFontSize, -2);
    EXPECT_FALSE(s.shortNames);

    // Written and read back: the same format, blanks kept by the quotes.
    TCopyVersesSettings w;
    w.name = u"Mine"_s;
    w.before = u" %v "_s;
    w.chapter = u"%n%b %c%n"_s;
    w.shortNames = false;
    w.footerOn = true;
    WriteCopyVersesSettings(iniFile.get(), u"CopyVerses:0"_s, w, true);
    EXPECT_EQ(iniFile->ReadString(u"CopyVerses:0"_s, u"before"_s, {}), u"\" %v \""_s);
    EXPECT_EQ(iniFile->ReadString(u"CopyVerses:0"_s, u"header.pat"_s, {}), w.headerPat);
    EXPECT_EQ(iniFile->ReadInteger(u"CopyVerses:0"_s, u"alias"_s, 0), 1);
    EXPECT_EQ(ReadCopyVersesSettings(iniFile.get(), u"CopyVerses:0"_s, false, false), w);
}

// A copy counts as one verse when its only entry has no end or ends where it starts; a list of two
// single verses does not, though neither entry has an end.
TEST_F(CopyVerses, OneVerseAndSingleVerses)
{
    const TBCV g11 = _BCV(V(1, 1, 1)), g13 = _BCV(V(1, 1, 3));
    const struct {
        const char* name;
        TBCVR range;
        TBCVRs list;
        bool one;
    } cases[] = {
        {"range without end", {g11, {}}, {}, true},
        {"range ending at its start", {g11, g11}, {}, true},
        {"range of three", {g11, g13}, {}, false},
        {"list of one verse", {}, {{g11, {}}}, true},
        {"list of one passage", {}, {{g11, g13}}, false},
        {"list of two verses", {}, {{g11, {}}, {g13, {}}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsOneVerseCopy(c.range, c.list), c.one);
    }
    TVolumes out;
    // The Bibles are given one per entry, and the result has one per verse. Genesis 1:1-3 yields
    // three verses and John 3:16 one, so out holds the first Bible three times and the second
    // once.
    const TBCVRs single = SplitIntoSingleVerses({{g11, g13}, {_BCV(V(43, 3, 16)), {}}}, {vols[0], vols[1]}, &out);
    ASSERT_EQ(single.size(), 4);
    EXPECT_EQ(single[2], _BCVR(g13));
    EXPECT_EQ(out, (TVolumes{vols[0], vols[0], vols[0], vols[1]}));
}

// RTF is offered under two names when its switch is on and the copy is not text only. Plain text
// is offered when either the unicode or the text switch is on, so it drops out only in the last
// case, where both are off.
TEST_F(CopyVerses, OfferedFormatsFollowTheConfiguration)
{
    const struct {
        const char* name;
        bool rtf, unicode, text, asTextOnly;
        QStringList formats;
    } cases[] = {
        {"all on", true, true, true, false, {u"text/rtf"_s, u"application/rtf"_s, u"text/plain"_s}},
        {"as text only: no RTF", true, true, true, true, {u"text/plain"_s}},
        {"RTF off", false, true, false, false, {u"text/plain"_s}},
        {"text alone offers plain text", true, false, true, false, {u"text/rtf"_s, u"application/rtf"_s, u"text/plain"_s}},
        {"no text at all", true, false, false, false, {u"text/rtf"_s, u"application/rtf"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        iniFile->WriteBool(u"general"_s, u"clipboard.format.bible.rtf"_s, c.rtf);
        iniFile->WriteBool(u"general"_s, u"clipboard.format.bible.unicode"_s, c.unicode);
        iniFile->WriteBool(u"general"_s, u"clipboard.format.bible.text"_s, c.text);
        EXPECT_EQ(OfferedCopyFormats(iniFile.get(), c.asTextOnly), c.formats);
    }
    // "astext.only" in the saved format reaches the clipboard.
    for (const QString& key : {u"rtf"_s, u"unicode"_s, u"text"_s})
        iniFile->WriteBool(u"general"_s, u"clipboard.format.bible."_s + key, true);
    // The three switches are all on again after the loop above, so a missing RTF format can come
    // from this key alone.
    Set("astext.only", u"1"_s);
    VerseCopy::CopyVersesToClipboardDefaults({vols[0]}, _BCVR(V(1, 1, 1)), true, true);
    ASSERT_TRUE(Clip());
    EXPECT_FALSE(Clip()->hasFormat(u"text/rtf"_s));
    EXPECT_TRUE(Clip()->hasText());
}

// Ctrl opens the window for a range even with Shift held, but for a list Shift cancels it. A
// living TCopyVersesIgnoreCtrl makes either kind silent.
TEST_F(CopyVerses, CtrlOpensTheWindowUnlessForcedOrShiftOnAList)
{
    const TBCVR range = _BCVR(V(43, 3, 16), V(43, 3, 18));
    const struct {
        const char* name;
        Qt::KeyboardModifiers keys;
        bool list, force, window;
    } cases[] = {
        {"range, no keys: silent", {}, false, false, false},
        {"range, Ctrl: window", Qt::ControlModifier, false, false, true},
        {"range, Ctrl and Shift: window", Qt::ControlModifier | Qt::ShiftModifier, false, false, true},
        {"range, Ctrl but forced: silent", Qt::ControlModifier, false, true, false},
        {"list, Ctrl: window", Qt::ControlModifier, true, false, true},
        {"list, Ctrl and Shift: silent", Qt::ControlModifier | Qt::ShiftModifier, true, false, false},
        {"list, Ctrl but forced: silent", Qt::ControlModifier, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both traces of the previous case are wiped, because each case checks that a copy led
        // either to a window or to clipboard data, never to both.
        windows.clear();
        QGuiApplication::clipboard()->clear();
        keys = c.keys;
        {
            // The override works through its lifetime: it must exist during the call, and the
            // inner block ends it before the next case.
            std::optional<TCopyVersesIgnoreCtrl> force;
            if (c.force)
                force.emplace();
            if (c.list)
                VerseCopy::CopyVersesToClipboardDefaults({vols[0]}, TBCVRs{range});
            else
                VerseCopy::CopyVersesToClipboardDefaults({vols[0]}, range, false, false);
        }
        EXPECT_EQ(windows.size(), c.window ? 1 : 0);
        EXPECT_EQ(Clip() != nullptr, !c.window);
        if (c.window) {  // preset mode: the range as single verses
            EXPECT_EQ(windows[0].verses.size(), 3);
        }
    }
}

// The list of Bibles runs parallel to the list of entries: the first Bible serves all three verses
// of Genesis 1:1-3, the second serves John 3:16. %t gives the short title, so the lines start with
// [ABC] and [BCD].
TEST_F(CopyVerses, ListCopyKeepsEachEntrysBible)
{
    Set("before", u"\"[%t] \""_s);
    Set("after", u"\"%n\""_s);
    VerseCopy::CopyVersesToClipboardDefaults(
        {vols[0], vols[1]}, TBCVRs{_BCVR(V(1, 1, 1), V(1, 1, 3)), _BCVR(V(43, 3, 16))});
    ASSERT_TRUE(Clip());
    EXPECT_EQ(Clip()->RenderCount(), 0);  // nothing is rendered until asked
    const QString expected =
        u"[ABC] Verse 1\n[ABC] Verse 2\n[ABC] Verse 3\n[BCD] For God so loved the world (BBB)\n"_s;
    EXPECT_EQ(Text(), expected);
    EXPECT_EQ(RtfAsText(), expected);
    EXPECT_FALSE(Clip()->data(u"text/plain"_s).contains('\0'));
    // Three requests have been made by now, two for plain text and one for RTF, but only two
    // renderings: each format is rendered once and then kept.
    EXPECT_EQ(Clip()->RenderCount(), 2);
}

// A footer that starts with a blank would double the blank left by the after pattern. With after
// set to one blank, "Verse 2 " is followed directly by "(Genesis 1:1-2, ABC)".
TEST_F(CopyVerses, SilentRangeCopyEndsWithTheFooterTrimmedAfterABlank)
{
    const TBCVR range = _BCVR(V(1, 1, 1), V(1, 1, 2));
    const struct {
        const char* name;
        QString after;
        QString expected;
    } cases[] = {
        {"fresh configuration: footer on its own paragraph", QString(),
         u"Verse 1\nVerse 2\n (Genesis 1:1-2, ABC)"_s},
        {"after ending with a blank: footer trimmed", u"\" \""_s, u"Verse 1 Verse 2 (Genesis 1:1-2, ABC)"_s},
    };
    Set("before", u"\"\""_s);
    // With this value references carry the full book name, Genesis, which the expected texts rely
    // on.
    Set("alias", u"1"_s);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A null string leaves the key unset so that the first case sees the default; the order of
        // the cases matters, since the second one stores a value that stays.
        if (!c.after.isNull())
            Set("after", c.after);
        VerseCopy::CopyVersesToClipboardDefaults({vols[0]}, range, false, false);
        EXPECT_EQ(Text(), c.expected);
    }
    // Footer forced off, header on: "%r" reaches the header only.
    iniFile->WriteBool(u"CopyVerses"_s, u"header"_s, true);
    Set("header.pat", u"%r|%t%n"_s);
    Set("before", u"\"%r%v \""_s);
    // After is still the single blank from the last case. In before, %r yields nothing and %v the
    // number, so the two verses come out as "1 Verse 1 " and "2 Verse 2 ", behind the header line.
    VerseCopy::CopyVersesToClipboardDefaults({vols[0]}, range, false, true);
    EXPECT_EQ(Text(), u"Genesis 1:1-2|ABC\n1 Verse 1 2 Verse 2 "_s);
}

// Each case changes only the before pattern. The after key stays unset, and its default ends the
// verse with a line break, hence the break at the end of each expected text.
TEST_F(CopyVerses, PatternsKeepTheirLanguage)
{
    const struct {
        const char* name;
        QString before;
        QString expected;
    } cases[] = {
        {"unknown placeholder vanishes", u"%x<"_s, u"<Verse 1\n"_s},
        {"double percent", u"100%% "_s, u"100% Verse 1\n"_s},
        {"percent at the end", u"a%"_s, u"aVerse 1\n"_s},
        {"new paragraph", u"%c%n"_s, u"1\nVerse 1\n"_s},
        {"range only in header and footer", u"[%r]"_s, u"[]Verse 1\n"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The added quotes keep the trailing blank of a pattern such as "100%% ".
        Set("before", u'"' + c.before + u'"');
        VerseCopy::CopyVersesToClipboardDefaults({vols[0]}, TBCVRs{_BCVR(V(1, 1, 1))});
        EXPECT_EQ(Text(), c.expected);
    }
    // One verse without its reference: "no.step4.for.single.verse".
    Set("before", u"\"%v \""_s);
    // With this switch a lone verse comes out bare: neither the number from before nor the closing
    // line break is added.
    iniFile->WriteBool(u"CopyVerses"_s, u"no.step4.for.single.verse"_s, true);
    VerseCopy::CopyVersesToClipboardDefaults({vols[0]}, TBCVRs{_BCVR(V(1, 1, 1))});
    EXPECT_EQ(Text(), u"Verse 1"_s);
}

// A long copy is composed in steps between the window's events and only
// then put on the clipboard, whole: until then the clipboard keeps what it
// had. The copy is what the same verses give when composed on request; a
// copy made while a long one is composed replaces it, and what waits for
// the long one (a paste into an editor) never runs.
TEST_F(CopyVerses, ALongCopyReachesTheClipboardWholeAndALaterCopyWins)
{
    // Composing goes on only while events are processed, so a plain sleep would wait in vain.
    // After ten seconds it gives up, and the condition is tested once more so that a success in
    // the last round still counts.
    const auto waitUntil = [](const std::function<bool()>& test) {
        QElapsedTimer t;
        t.start();
        while (!test() && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return test();
    };
    // Sets the limit above which a copy is composed in steps. Nine verses exceed 3 and count as
    // long; the blocks below raise the limit to 100, and the rollback objects put the old value
    // back when they go out of scope.
    const QScopedValueRollback lazy(g_LazyCopyVerses, 3);
    Set("before", u"\"%v \""_s);
    Set("after", u"\"%n\""_s);
    const TBCVRs verses{_BCVR(V(1, 1, 1), V(1, 1, 9))};
    QGuiApplication::clipboard()->setText(u"before"_s);
    QObject context;
    int pasted = 0;
    VerseCopy::CopyVersesToClipboardDefaults({vols[0]}, verses);
    AfterPendingCopy(&context, [&] { ++pasted; });
    int done = 0, total = 0;
    ASSERT_TRUE(LongCopyRunning(&done, &total));
    // The progress counts verses and not list entries: one entry of Genesis 1:1-9 makes nine.
    EXPECT_EQ(total, 9);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"before"_s);  // nothing half
    ASSERT_TRUE(waitUntil([] { return !LongCopyRunning(); }));
    // Waited for separately, so the test does not depend on the callback running in the same step
    // that ends the composing.
    ASSERT_TRUE(waitUntil([&] { return pasted == 1; }));
    ASSERT_TRUE(Clip());
    QString expected;
    for (int v = 1; v <= 9; ++v)
        expected += u"%1 Verse %1\n"_s.arg(v);
    EXPECT_EQ(Text(), expected);
    EXPECT_EQ(RtfAsText(), expected);
    {
        // The same nine verses now stay below the limit and are rendered when Text() asks, which
        // must give the same text as composing in steps.
        const QScopedValueRollback composedOnRequest(g_LazyCopyVerses, 100);
        VerseCopy::CopyVersesToClipboardDefaults({vols[0]}, verses);
        EXPECT_EQ(Text(), expected);
    }

    // A later copy (a short one) wins over one being composed.
    pasted = 0;
    VerseCopy::CopyVersesToClipboardDefaults({vols[0]}, verses);
    AfterPendingCopy(&context, [&] { ++pasted; });
    ASSERT_TRUE(LongCopyRunning());
    {
        const QScopedValueRollback shortOne(g_LazyCopyVerses, 100);
        VerseCopy::CopyVersesToClipboardDefaults({vols[0]}, TBCVRs{_BCVR(V(43, 3, 16))});
    }
    // No events are processed between the short copy and this check: the new copy has to end the
    // running one at once.
    EXPECT_FALSE(LongCopyRunning());
    // Gives a callback that was wrongly left waiting the chance to run, without which the check
    // for zero pastes would prove little.
    QCoreApplication::processEvents();
    EXPECT_TRUE(Text().startsWith(u"16 "_s) && !Text().contains(u"Verse 9"_s)) << Text().toStdString();
    EXPECT_EQ(pasted, 0);
}

// A copy looks its Bible up by key when the data is asked for. Once the title is in gone, the
// host's lookup returns null, and the text and the RTF come out empty.
TEST_F(CopyVerses, BibleGoneBeforeThePasteRendersNothing)
{
    VerseCopy::CopyVersesToClipboardDefaults({vols[1]}, _BCVR(V(43, 3, 16)), true, true);
    ASSERT_TRUE(Clip());
    gone << vols[1]->Title;
    EXPECT_TRUE(Text().isEmpty());
    EXPECT_TRUE(Clip()->data(u"text/rtf"_s).isEmpty());
}

// The counterpart of the test above: the Bible goes away here too, but the flush has already
// rendered the text and the RTF, so later requests no longer need it.
TEST_F(CopyVerses, FlushRendersEveryFormatBeforeTheBiblesGo)
{
    VerseCopy::CopyVersesToClipboardDefaults({vols[1]}, _BCVR(V(43, 3, 16)), true, true);
    FlushPendingCopy();
    ASSERT_TRUE(Clip());
    EXPECT_EQ(Clip()->Pending(), nullptr);
    gone << vols[1]->Title;
    EXPECT_TRUE(Text().contains(u"For God so loved the world (BBB)"_s)) << Text().toStdString();
    EXPECT_TRUE(Clip()->data(u"text/rtf"_s).startsWith("{\\rtf"));
}

// Cross-checks the RTF with a reader that is not the program's own. It is skipped where no soffice
// is found on the path.
TEST_F(CopyVerses, RtfConvertsWithAnOfficeSuiteToTheSameText)
{
    const QString soffice = QStandardPaths::findExecutable(u"soffice"_s);
    if (soffice.isEmpty())
        GTEST_SKIP() << "no office suite installed";
    Set("before", u"\"%v \""_s);
    VerseCopy::CopyVersesToClipboardDefaults({vols[0]}, _BCVR(V(1, 1, 1), V(1, 1, 3)), true, true);
    QTemporaryDir dir;
    qvtest::WriteAll(dir.filePath(u"copy.rtf"_s), Clip()->data(u"text/rtf"_s));
    QProcess p;
    p.start(soffice, {u"--headless"_s, u"--convert-to"_s, u"txt:Text (encoded):UTF8"_s, u"--outdir"_s, dir.path(),
                      dir.filePath(u"copy.rtf"_s)});
    ASSERT_TRUE(p.waitForFinished(120000));
    QString converted = QString::fromUtf8(qvtest::ReadAll(dir.filePath(u"copy.txt"_s)));
    // A byte order mark is not white space, so trimmed() would leave it and the comparison would
    // fail.
    converted.remove(QChar(0xFEFF));
    EXPECT_EQ(converted.trimmed(), Text().trimmed());
}

namespace {

// The volume manager over two texts that share the title "kjv": the whole
// Bible "kjv.ont" and the New Testament alone "kjv.nt", which the display
// order (by short title) lists first. John 3:16 names its file.
class SharedTitleCopy : public ::testing::Test {
protected:
    // Writes one line per verse, numbered by its place in the whole Bible. The New Testament file
    // starts at 23146, so its first line reads "Verse 23146" and an Old Testament verse has no
    // line in it. The properties follow the last verse.
    static void SetUpTestSuite()
    {
        root = new QTemporaryDir;
        qvtest::MakeScratchBibleProgram(root->path(), {});
        const QString bibles = root->filePath(u"prog/Bibles"_s);
        const int john316 = V(43, 3, 16);
        for (const auto& [file, first, props] :
             {std::tuple{u"kjv.ont"_s, 1, QByteArray("short.title=KJV whole\r\n")},
              std::tuple{u"kjv.nt"_s, 23146, QByteArray("short.title=A KJV NT\r\n")}}) {
            QByteArray bytes("\xEF\xBB\xBF");
            for (int vi = first; vi <= VERSE_COUNT; ++vi)
                bytes += (vi == john316 ? "For God so loved the world (" + file.toUtf8() + ")"
                                        : "Verse " + QByteArray::number(vi))
                         + "\r\n";
            qvtest::WriteAll(QDir(bibles).filePath(file), bytes + props);
        }
    }
    static void TearDownTestSuite()
    {
        qvtest::ClearMemoryFigures();
        ResetFolderCache();
        delete root;
    }
    // The manager is started anew for each test, so whole and nt are valid only until TearDown
    // stops it.
    void SetUp() override
    {
        qvtest::StartVolumeManager(root->path());
        whole = g_volMgr->volumeFromPath(root->filePath(u"prog/Bibles/kjv.ont"_s));
        nt = g_volMgr->volumeFromPath(root->filePath(u"prog/Bibles/kjv.nt"_s));
        // Only the keys: the Bibles come from the volume manager.
        TCopyVersesHost host;
        host.KeyState = [] { return Qt::KeyboardModifiers(); };
        BindCopyVersesHost(std::move(host));
    }
    void TearDown() override
    {
        BindCopyVersesHost({});
        qvtest::StopVolumeManager();
    }
    static QString Text()
    {
        TVersesMimeData* d = CurrentVersesMimeData();
        return d ? QString::fromUtf8(d->data(u"text/plain"_s)) : u"<no copy>"_s;
    }
    static inline QTemporaryDir* root = nullptr;
    TVolume* whole = nullptr;
    TVolume* nt = nullptr;
};

}  // namespace

// Each copy renders from the Bible it was given, never from another text of
// the same title: an Old Testament verse of the whole Bible has its text,
// and every verse carries the whole Bible's caption.
TEST_F(SharedTitleCopy, CopyComesFromTheBibleGivenNotAnotherOfItsTitle)
{
    ASSERT_TRUE(whole && nt);
    // Without this order the test would show nothing: a lookup by title would then find the whole
    // Bible, and a copy that wrongly used the title would still pass.
    ASSERT_EQ(g_volMgr->volumeFromTitle(u"kjv"_s), nt) << "the New Testament alone must come first";
    // Lies before the first verse of the New Testament file, so its text can come only from the
    // whole Bible.
    const int ps119_2 = V(19, 119, 2);
    const struct {
        const char* name;
        TVolume* vol;
        int vindex;
        QString text;
        QString reference;
    } cases[] = {
        {"Old Testament verse of the whole Bible", whole, ps119_2, u"Verse "_s + QString::number(ps119_2),
         u"Ps 119:2"_s},
        {"New Testament verse of the whole Bible", whole, V(43, 3, 16), u"For God so loved the world (kjv.ont)"_s,
         u"John 3:16"_s},
        {"New Testament verse of the part", nt, V(43, 3, 16), u"For God so loved the world (kjv.nt)"_s,
         u"John 3:16"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VerseCopy::CopyVersesToClipboardDefaults({c.vol}, _BCVR(c.vindex), true, false);
        const QString text = Text();
        EXPECT_TRUE(text.contains(c.text)) << text.toStdString();
        // The comma and bracket tie the match to the footer; the verse text of John 3:16 names the
        // file and not the short title.
        EXPECT_TRUE(text.contains(u", "_s + c.vol->Description + u")"_s)) << text.toStdString();
        EXPECT_TRUE(text.contains(c.reference)) << text.toStdString();
        // A list copy (verse list, search results, popup menu) the same.
        VerseCopy::CopyVersesToClipboardDefaults({c.vol}, TBCVRs{_BCVR(c.vindex)});
        EXPECT_TRUE(Text().contains(c.text)) << Text().toStdString();
    }
}
