/*
 * Checks the filters for the tag markup of module texts: removing tags, telling HTML from it,
 * folding notes and titles into placeholders and back, and running a scanner that asks a callback
 * what to do with each tag. Most tests walk a table of inputs and expected outputs, which serves
 * as the description of the edge cases. Folding and unfolding are also compared with regular
 * expressions on random markup. The scanner tests share one recording callback, and the keep-only
 * filters are tested first as bare callbacks, then through whole texts. The word delimiter table
 * is checked last, by samples and by a hash.
 */
#include "qvFilters.h"
#include "qvRegExHelper.h"
#include "qvTestUtil.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <random>
#include <thread>

namespace {

// Turns a UTF-16 literal into a QString. The length is found from the closing zero, so a literal
// with a zero character inside would be cut there.
QString U(const char16_t* s) { return QStringView(s).toString(); }

// ---------------------------------------------------------------------------
// stripAllTags6

TEST(StripAllTags6, StripsTagsBlocksAndRecordsBlanks)
{
    struct Case {
        const char16_t* in;
        const char16_t* out;
        // Where the inserted blanks ended up, counted from 1 in UTF-16 units of the result. In
        // "word next" the blank is the fifth unit, giving 5; after an emoji of two units it is the
        // third, giving 3. Blanks that the text already had are not listed.
        QList<int> positions;
    } const cases[] = {
        {u"", u"", {}},
        {u"plain text", u"plain text", {}},
        {u"In<WH7225> the<WH853> beginning", u"In the beginning", {}},
        // A title leaves a blank where it stood, also at the start.
        {u"<TS>Title<Ts>In the beginning", u" In the beginning", {1}},
        {u"<TS1>Psalm<Ts1>Blessed", u" Blessed", {1}},
        {u"end.<TS6>T<Ts6>Next", u"end. Next", {5}},
        // Paragraph tags become one blank unless one is already there.
        {u"word<CM>next", u"word next", {5}},
        {u"word <CM>next", u"word next", {}},
        {u"word<CM> next", u"word next", {}},
        {u"word<CL><CM><CI>next", u"word next", {5}},
        {u"<CM>A<CL>B C<CI>D", u" A B C D", {1, 3, 7}},
        {u"word<CMx>next", u"word next", {5}},
        {u"a< CM >b", u"a b", {2}},
        // Nothing follows: no blank at the end.
        {u"word<CM>", u"word", {}},
        {u"<CM>", u"", {}},
        // Names count case and need two letters.
        {u"word<cm>next", u"wordnext", {}},
        {u"word<C>next", u"wordnext", {}},
        // Footnotes and note blocks go with their text, no blank.
        {u"In<RF q=a>a note<Rf> the", u"In the", {}},
        {u"a<NB x=1>n<Nb>b", u"ab", {}},
        {u"a<RF>n<CM>m<Rf>b", u"ab", {}},
        // A title inside a dropped block still asks for a blank.
        {u"a<RF>n<TS>t<Ts>m<Rf>b", u"a b", {2}},
        {u"a<RF>x<RF>y<Rf>z<Rf>b", u"ab", {}},
        // An end tag without its begin tag drops only itself.
        {u"a<Rf>b<Nb>c<Ts>d", u"abcd", {}},
        {u"a<Rf><RF>x<Rf>b", u"ab", {}},
        // TS7 is no title.
        {u"a<TS7>x<Ts7>b", u"axb", {}},
        // Malformed markup.
        {u"x > y", u"x > y", {}},
        {u"a<b", u"a", {}},
        {u"a<RF>note", u"a", {}},
        {u"a<b<CM>c", u"a c", {2}},
        {u"a<>b", u"ab", {}},
        {u"a< >b", u"ab", {}},
        {u"a<WG1 RF>b", u"ab", {}},
        // A control character of the text is text, not a blank marker.
        {u"a\u0007b<CM>c\u0007", u"a\u0007b c\u0007", {4}},
        {u"\U0001F600<CM>\U0001F601", u"\U0001F600 \U0001F601", {3}},
    };
    for (const auto& c : cases) {
        QString s = U(c.in);
        QList<int> positions;
        Filters::stripAllTags6(s, &positions);
        EXPECT_EQ(s, U(c.out)) << U(c.in).toStdString();
        EXPECT_EQ(positions, c.positions) << U(c.in).toStdString();

        // The list is optional, and leaving it out must not change the text.
        QString t = U(c.in);
        Filters::stripAllTags6(t);
        EXPECT_EQ(t, U(c.out)) << "without a list: " << U(c.in).toStdString();
    }
}

TEST(StripAllTags6, AppendsToTheGivenList)
{
    // The 99 stays in front of the new position: the filter adds to the list and does not clear
    // it, so a caller who wants one text's positions passes an empty list.
    QString s = U(u"word<CM>next");
    QList<int> positions{99};
    Filters::stripAllTags6(s, &positions);
    EXPECT_EQ(positions, (QList<int>{99, 5}));
}

TEST(StripAllTags6, TagNamesAreCutAt255Characters)
{
    // Only the first 255 characters of a name count; the rest of a long tag
    // is read over.
    struct Case {
        // With 255 "x" before it, "RF" lies beyond the part that counts, so the tag is an unknown
        // one and "b" is not taken for a note. In the first entry "CM" stands at the start, so the
        // long tag still leaves a blank.
        QString tag;
        const char16_t* out;
    } const cases[] = {
        {QStringLiteral("CM") + QString(100000, u'x'), u"a b"},
        {QString(255, u'x') + QStringLiteral("RF"), u"ab"},
        {QStringLiteral("TS") + QString(300, u'1'), u"ab"},
    };
    for (const auto& c : cases) {
        QString s = QStringLiteral("a<") + c.tag + QStringLiteral(">b");
        Filters::stripAllTags6(s);
        EXPECT_EQ(s, U(c.out));
    }
    // What follows a full-length name's blank is no name.
    QString t = QStringLiteral("a<") + QString(255, u'C') + QStringLiteral(" RF>n<Rf>b");
    // Had "RF" been read as the name, "n" would have been dropped as a note; it stays because the
    // name is the run of 255 "C".
    Filters::stripAllTags6(t);
    EXPECT_EQ(t, U(u"anb"));
}

// ---------------------------------------------------------------------------
// isHtml

TEST(IsHtml, LooksForAnHtmlNameAsFirstWordOfACompleteTag)
{
    struct Case {
        const char16_t* text;
        bool html;
    } const cases[] = {
        {u"", false},
        {u"plain text", false},
        {u"<WG25>", false},
        {u"</b>", false},
        {u"<B>", true},
        {u"x<br>y", true},
        {u"<br />", true},
        // "/" is a word character, so "br/" is the first word.
        {u"<br/>", false},
        {u"<a href=\"qv://x\">link</a>", true},
        {u"<P class=x>", true},
        {u"<  html>", true},
        {u"<!DOCTYPE html>", false},
        {u"<!DOCTYPE html><HTML>", true},
        {u"<TITLE>About</TITLE>", true},
        {u"<tables>", false},
        {u"<FI>added<Fi><RF q=a>n<Rf><TS>t<Ts>", false},
        {u"{\\rtf1 \\b bold\\b0}", false},
        // Only complete tags count.
        {u"<span", false},
        {u"<b<WG1>", false},
        {u"<a<b>", true},
        {u"i>", false},
        {u"<\u00E9b>", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Filters::isHtml(U(c.text)), c.html) << U(c.text).toStdString();
}

// ---------------------------------------------------------------------------
// Muting

TEST(MuteNonVerseParts, FoldsBlocksIntoPlaceholdersOfTheSameLength)
{
    // The ">" after the begin tag and the "<" before the end tag become "~", and each UTF-16 unit
    // between them becomes a dot. "<RF q=1>xy<Rf>" and "<RF q=1~..~Rf>" are both 14 units long, so
    // positions outside the block still fit after folding.
    struct Case {
        const char16_t* in;
        const char16_t* out;
        QStringList parts;
    } const cases[] = {
        {u"", u"", {}},
        {u"a plain verse", u"a plain verse", {}},
        {u"a<RF q=1>xy<Rf>b", u"a<RF q=1~..~Rf>b", {"xy"}},
        {u"<TS>Title<Ts>In", u"<TS~.....~Ts>In", {"Title"}},
        {u"<TS2>T<Ts>x<TS>U<Ts6>", u"<TS2~.~Ts>x<TS~.~Ts6>", {"T", "U"}},
        {u"a<NB id=1>note<Nb>b", u"a<NB id=1~....~Nb>b", {"note"}},
        {u"<RF><Rf>", u"<RF~~Rf>", {""}},
        {u"<RFa>x<Rf>", u"<RFa~.~Rf>", {"x"}},
        // The content is anything up to the first end tag of the kind.
        {u"<RF>see <i>x</i><Rf>", u"<RF~............~Rf>", {"see <i>x</i>"}},
        {u"<RF>a<TS>b<Ts>c<Rf>", u"<RF~...........~Rf>", {"a<TS>b<Ts>c"}},
        {u"<RF>a<RF>b<Rf>c<Rf>", u"<RF~......~Rf>c<Rf>", {"a<RF>b"}},
        {u"<TS>x<Ts7><Ts>", u"<TS~......~Ts>", {"x<Ts7>"}},
        {u"<RF>a<Rf>b<RF>c<Rf>", u"<RF~.~Rf>b<RF~.~Rf>", {"a", "c"}},
        {u"v<TS>t<Ts>w<RF q=a>f<Rf>x<NB>n<Nb>y", u"v<TS~.~Ts>w<RF q=a~.~Rf>x<NB~.~Nb>y", {"t", "f", "n"}},
        {u"<RF>\U0001F600<Rf>", u"<RF~..~Rf>", {U(u"\U0001F600")}},
        // A footnote's attributes may span lines, its content may not.
        {u"<RF\nq>x<Rf>", u"<RF\nq~.~Rf>", {"x"}},
        {u"<TS>a\nb<Ts>", u"<TS>a\nb<Ts>", {}},
        {u"<RF>a\r<Rf><RF>b<Rf>", u"<RF>a\r<Rf><RF~.~Rf>", {"b"}},
        // No block.
        {u"<TS7>T<Ts7>", u"<TS7>T<Ts7>", {}},
        {u"<TS1 >T<Ts1>", u"<TS1 >T<Ts1>", {}},
        {u"<RF>x", u"<RF>x", {}},
        {u"<RF q=1", u"<RF q=1", {}},
        {u"x<RF", u"x<RF", {}},
        {u"<TS>x<Ts", u"<TS>x<Ts", {}},
        {u"<rf>x<Rf>", u"<rf>x<Rf>", {}},
        {u"<RF>x<RF>", u"<RF>x<RF>", {}},
    };
    for (const auto& c : cases) {
        QString s = U(c.in);
        // Starts with a stray entry to show that muting clears the list. A leftover would be taken
        // as the first text when unmuting, and would shift the others.
        QStringList parts{"left over"};
        Filters::MuteNonVerseParts(s, parts);
        EXPECT_EQ(s, U(c.out)) << U(c.in).toStdString();
        EXPECT_EQ(s.size(), U(c.in).size());
        EXPECT_EQ(parts, c.parts) << U(c.in).toStdString();

        // Unmuting with the list just produced has to give back the input, also where nothing was
        // folded.
        Filters::UnMuteNonVerseParts(s, parts);
        EXPECT_EQ(s, U(c.in)) << "round trip of " << U(c.in).toStdString();
    }
}

TEST(UnMuteNonVerseParts, RestoresPlaceholdersInOrder)
{
    // In a footnote the attributes may hold "~" themselves, so the last "~", dots, "~" before the
    // end tag is the placeholder: "<RF q=~~~.~Rf>" keeps "q=~~" and puts the text where the single
    // dot was.
    struct Case {
        const char16_t* in;
        QStringList parts;
        const char16_t* out;
    } const cases[] = {
        {u"a<RF q=1~..~Rf>b", {"xy"}, u"a<RF q=1>xy<Rf>b"},
        // The list is read in order whatever the length of the dots.
        {u"<TS~.~Ts>x<RF~~Rf>", {"long title", "n"}, u"<TS>long title<Ts>x<RF>n<Rf>"},
        // Begin and end kinds are not tied to each other.
        {u"<TS~.~Rf>", {"a"}, u"<TS>a<Rf>"},
        // A placeholder whose dots were altered is no placeholder; the next
        // one takes the first text.
        {u"<RF~.x~Rf><RF~..~Rf>", {"ab", "cd"}, u"<RF~.x~Rf><RF>ab<Rf>"},
        // More placeholders than texts: the rest stay as they are.
        {u"<RF~.~Rf>b<RF~.~Rf>", {"a"}, u"<RF>a<Rf>b<RF~.~Rf>"},
        {u"<RF~.~Rf>", {}, u"<RF~.~Rf>"},
        // More texts than placeholders: the rest are not used.
        {u"<NB x~.~Nb>", {"n", "unused"}, u"<NB x>n<Nb>"},
        // A "~" inside a footnote's attributes.
        {u"<RF q=~~~.~Rf>", {"x"}, u"<RF q=~~>x<Rf>"},
        {u"<RF q=~~~Rf>", {""}, u"<RF q=~><Rf>"},
        {u"<TS3~..~Ts3>", {"ab"}, u"<TS3>ab<Ts3>"},
        // Not placeholders.
        {u"<TS7~.~Ts>", {"a"}, u"<TS7~.~Ts>"},
        {u"<TS~.~Ts7>", {"a"}, u"<TS~.~Ts7>"},
        {u"<TS x~.~Ts>", {"a"}, u"<TS x~.~Ts>"},
        {u"<RF~.~Rf", {"a"}, u"<RF~.~Rf"},
        {u"<RF~.Rf>", {"a"}, u"<RF~.Rf>"},
        {u"<RF~.~rf>", {"a"}, u"<RF~.~rf>"},
        {u"~.~Rf>", {"a"}, u"~.~Rf>"},
        {u"plain", {"a"}, u"plain"},
        {u"", {"a"}, u""},
    };
    for (const auto& c : cases) {
        QString s = U(c.in);
        // The list is only read, so the same list could be used for another text.
        Filters::UnMuteNonVerseParts(s, c.parts);
        EXPECT_EQ(s, U(c.out)) << U(c.in).toStdString();
    }
}

// The muting scanners are meant to do exactly what these patterns do (the
// dot not matching CR or LF); random texts of markup pieces compare them.
const char16_t kMutePattern[] =
    u"(<(?P<b1>TS[123456]?)>(?P<c1>.*?)<(?P<e1>Ts[123456]?)>)|(<(?P<b2>RF[^>]*)>(?P<c2>.*?)<(?P<e2>Rf)>)|"
    u"(<(?P<b3>NB[^>]*)>(?P<c3>.*?)<(?P<e3>Nb)>)";
// The groups are used by number in UnMuteByPattern: 1 is the whole begin tag, 2 to 4 are the first
// letters of the three kinds, and 5 is the end tag. Another pair of capturing brackets before the
// end tag would shift that 5.
const char16_t kUnMutePattern[] = u"<((T)S[123456]?|(R)F[^>]*|(N)B[^>]*?)~\\.*~(Ts[123456]?|Rf|Nb)>";

// The reference for MuteNonVerseParts: replaces each match of the pattern by its placeholder and
// collects the contents in the order of the text.
QString MuteByPattern(const QString& s, QStringList& parts)
{
    static const TLazyRegEx re(kMutePattern);
    parts.clear();
    return re->Replace(s, [&parts](const TMatch& m) {
        for (const char* k : {"1", "2", "3"}) {
            // Just one of the three alternatives takes part in a match; the groups of the others
            // report a negative index, which is how the right one is found.
            const TSafeGroupInfo b = m.GetSafeGroupInfo(QStringLiteral("b") + QLatin1String(k));
            if (b.Index < 0)
                continue;
            const QString c = m.GetSafeGroupInfo(QStringLiteral("c") + QLatin1String(k)).Value;
            const QString e = m.GetSafeGroupInfo(QStringLiteral("e") + QLatin1String(k)).Value;
            parts.append(c);
            // The three values go into one arg call, which fills the places in a single pass. With
            // chained calls, a "%2" inside the tag's own text would be filled as well.
            return QStringLiteral("<%1~%2~%3>").arg(b.Value, QString(c.size(), u'.'), e);
        }
        ADD_FAILURE() << "no alternative matched";
        return m.Value();
    });
}

// The reference for UnMuteNonVerseParts. A counter hands out the texts from left to right, and
// once they run out the remaining placeholders are returned as they stand.
QString UnMuteByPattern(const QString& s, const QStringList& parts)
{
    static const TLazyRegEx re(kUnMutePattern);
    qsizetype next = 0;
    return re->Replace(s, [&](const TMatch& m) {
        if (next >= parts.size())
            return m.Value();
        return QStringLiteral("<%1>%2<%3>")
            .arg(m.GetSafeGroupInfo(1).Value, parts[next++], m.GetSafeGroupInfo(5).Value);
    });
}

// The generator is taken by reference so that it moves on from call to call; a copy would give the
// same text each time. The range of the distribution includes both ends, hence the size less one.
QString RandomMarkup(std::mt19937& rng, const QStringList& pieces, int count)
{
    std::uniform_int_distribution<int> pick(0, int(pieces.size()) - 1);
    QString s;
    for (int i = 0; i < count; ++i)
        s += pieces[pick(rng)];
    return s;
}

TEST(MuteNonVerseParts, AgreesWithThePatterns)
{
    // Whole tags are mixed with halves of tags and of placeholders, so that neighbours join into
    // new ones: "<RF" followed by ">" makes a begin tag, and "<TS~", ".." and "~Ts>" make a
    // placeholder. The line breaks test that the content of a block stays on one line.
    const QStringList pieces = {
        "<TS>", "<Ts>", "<TS1>", "<Ts3>", "<TS7>", "<Ts7>", "<RF>", "<RF q=a>", "<Rf>", "<NB>", "<Nb>",
        "<NB x>", "<", ">", "a", "b ", "\n", "\r", "~", ".", "<RF", "<Ts", "<TS", "<NB", "<Nb", "Rf>", "Ts>",
        "<rf>", "~~", "..", "<RF~", "~Rf>", "~Nb>", "~Ts>", "~Ts2>", "<TS~", "<TS4~", "<NB~",
    };
    // A fixed seed, so a failing text comes up again on the next run with the same library.
    std::mt19937 rng(20240611);
    int folded = 0;
    for (int round = 0; round < 4000; ++round) {
        // Lengths go from 1 to 40 pieces, each used in 100 of the 4000 rounds.
        const QString text = RandomMarkup(rng, pieces, 1 + round % 40);

        QStringList expectedParts;
        const QString expected = MuteByPattern(text, expectedParts);
        QString muted = text;
        QStringList parts;
        Filters::MuteNonVerseParts(muted, parts);
        // Stops at the first difference and prints the text, since later rounds would mostly
        // repeat the same failure.
        ASSERT_EQ(muted, expected) << text.toStdString();
        ASSERT_EQ(parts, expectedParts) << text.toStdString();
        folded += parts.isEmpty() ? 0 : 1;

        // Unmuting the muted text and also the raw text (which may hold
        // placeholder-like pieces), with fewer, as many and more texts.
        for (const QString& input : {muted, text}) {
            // Two parts give runs with none, with one, and with both plus an extra text. Without
            // parts the three numbers are all 0, and each run gets just the extra one.
            for (qsizetype keep : {qsizetype(0), parts.size() / 2, parts.size()}) {
                QStringList texts = parts.mid(0, keep);
                if (keep == parts.size())
                    texts << "extra";
                QString restored = input;
                Filters::UnMuteNonVerseParts(restored, texts);
                ASSERT_EQ(restored, UnMuteByPattern(input, texts)) << input.toStdString();
            }
        }
        // A text that already holds something shaped like a placeholder
        // cannot come back: that piece takes a text of the list.
        static const TLazyRegEx placeholder(kUnMutePattern);
        // Where the raw text holds no such piece, the placeholders in the muted text are those
        // made by muting, and the round trip has to be exact.
        if (!placeholder->IsMatch(text)) {
            QString back = muted;
            Filters::UnMuteNonVerseParts(back, parts);
            ASSERT_EQ(back, text);
        }
    }
    // Guards the comparison itself: if the pieces rarely made a block, both sides would agree by
    // doing nothing. More than a quarter of the rounds must fold something.
    EXPECT_GT(folded, 1000);  // the pieces make blocks often enough
}

// Begin tags without end tags make a lazy pattern rescan the rest of the
// line for each of them; the scanners must stay linear. Checked by result
// only: a quadratic scan of these texts would still finish, only slowly,
// which the benchmark shows.
TEST(MuteNonVerseParts, ManyUnclosedBlocks)
{
    // Each repeat is 19 characters, so the text has 380000, with 60000 begin tags and no end tag.
    const QString unclosed = QStringLiteral("<RF q=1>x<TS>y<NB>z").repeated(20000);
    QString s = unclosed;
    QStringList parts;
    Filters::MuteNonVerseParts(s, parts);
    EXPECT_EQ(s, unclosed);
    EXPECT_TRUE(parts.isEmpty());

    s = unclosed + QStringLiteral("<Rf>");
    Filters::MuteNonVerseParts(s, parts);
    ASSERT_EQ(parts.size(), 1);
    // The single end tag closes the first "<RF q=1>", and everything between them is one content:
    // 380004 characters less 8 for the begin tag and 4 for the end tag, which leaves 379992.
    EXPECT_EQ(parts[0].size(), s.size() - 8 - 4);

    // Attributes run up to the placeholder and may contain "<", so the first "<RF" takes in the
    // other 19999 and the whole text is one placeholder. The result is the input without its last
    // 6 characters, "~.~Rf>", followed by ">n<Rf>".
    QString placeholders = QStringLiteral("<RF").repeated(20000) + QStringLiteral("~.~Rf>");
    const QString copy = placeholders;
    Filters::UnMuteNonVerseParts(placeholders, {"n"});
    EXPECT_EQ(placeholders, copy.left(copy.size() - 6) + QStringLiteral(">n<Rf>"));
}

// ---------------------------------------------------------------------------
// The scanner

// A callback of the kind the converter is: footnotes are dropped stretches,
// Strong's numbers kept, paragraph marks replaced, "X" writes the last
// replacement again, every other tag is removed. It notes each tag it sees
// and whether plain text had been read before it.
struct TRecordingCallback {
    // Points to the flag that the scanner is given, for tests that watch it change during the
    // scan. When it is null, each note in outsideSeen is false.
    bool* outside = nullptr;
    QStringList seen;
    QList<bool> outsideSeen;

    TagCallbackAction operator()(QStringView tag, QString& replacement)
    {
        // Noted before the answer is chosen, so tags that are removed or lie inside a dropped
        // stretch are recorded too.
        seen << tag.toString();
        outsideSeen << (outside && *outside);
        const QString word = Filters::extractFirstWord(tag);
        if (word == u"RF")
            return TAG_REMOVE_AND_TEXT_BETWEEN_START;
        if (word == u"Rf")
            return TAG_REMOVE_AND_TEXT_BETWEEN_STOP;
        if (word.startsWith(u"WG"))
            return TAG_LEAVE_AS_IS;
        if (word == u"CM") {
            // Sets the replacement, which the caller keeps between tags. The "X" answer below
            // relies on this: it asks for a replacement without giving one, and the last text is
            // written again.
            replacement = QStringLiteral("\u00B6");
            return TAG_REPLACE;
        }
        if (word == u"X")
            return TAG_REPLACE;
        if (word == u"Q")
            return TagCallbackAction(42);  // no known answer: writes nothing
        return TAG_REMOVE;
    }
};

TEST(Tags2rtf, BuildsTheOutputFromTheAnswers)
{
    // Stretches nest: with two "<RF>" open, the first "<Rf>" does not yet bring the text back. An
    // end tag with none open must not count below zero, or in "a<RF>n<Rf><Rf>b<RF>c<Rf>d" the next
    // "<RF>" would only bring the depth back to 0 and "c" would be kept.
    struct Case {
        const char16_t* in;
        const char16_t* out;
    } const cases[] = {
        {u"", u""},
        {u"plain", u"plain"},
        {u"a<WG1>b", u"a<WG1>b"},
        {u"a<FI>b<Fi>c", u"abc"},
        {u"a<CM>b", u"a\u00B6b"},
        // The replacement keeps its value from tag to tag.
        {u"a<CM>b<X>c", u"a\u00B6b\u00B6c"},
        {u"a<Q>b", u"ab"},
        // Dropped stretches, nested, and end tags without begin tags.
        {u"A<RF>note<Rf>B", u"AB"},
        {u"A<Rf>B", u"AB"},
        {u"a<RF>n<WG1>m<CM>o<Rf>b", u"ab"},
        {u"a<RF>n<RF>m<Rf>o<Rf>b", u"ab"},
        {u"a<RF>n<Rf><Rf>b<RF>c<Rf>d", u"abd"},
        // Malformed markup: what is no tag comes back as text.
        {u"a<b", u"a<b"},
        {u"x > y", u"x > y"},
        {u"<WG1>>", u"<WG1>>"},
        {u"<unclosed", u"<unclosed"},
        {u"a<<WG1>b", u"a<<WG1>b"},
        {u"a<x<FI>b", u"a<xb"},
        {u"<>", u""},
        // The end and a broken tag write the pending text at any depth.
        {u"A<RF>note", u"Anote"},
        {u"a<RF>n<unclosed", u"an<unclosed"},
        {u"a<RF>n<x<Rf>b", u"an<xb"},
        {u"\U0001F600<WG1>\u05D0", u"\U0001F600<WG1>\u05D0"},
    };
    for (const auto& c : cases) {
        bool outside = false;
        TRecordingCallback cb;
        // std::ref makes the scanner call this very object. Given by value it would be copied, and
        // whatever it recorded would be lost to the test.
        EXPECT_EQ(Filters::tags2rtf(U(c.in), outside, std::ref(cb)), U(c.out)) << U(c.in).toStdString();
    }
}

// The scanner's pieces: text as it stands in the input (kept and broken
// tags too), replacements apart; joined they are tags2rtf's output.
TEST(Tags2rtf, PiecesAreTextAndReplacementsThatJoinToTheOutput)
{
    // Collects the pieces in order, with "T:" before text and "R:" before a replacement, so that a
    // replacement equal to some text can still be told apart.
    struct TPieces final : Filters::TTagScanSink {
        QStringList got;
        void text(QStringView text) override { got << QStringLiteral("T:") + text.toString(); }
        void replacement(const QString& replacement) override { got << QStringLiteral("R:") + replacement; }
    };
    // A broken tag joins the text before it, as in "a<x", whereas a kept tag is a piece of its
    // own. Stretches that are dropped give no piece at all.
    struct Case {
        const char16_t* in;
        QStringList pieces;
    } const cases[] = {
        {u"", {}},
        {u"plain", {"T:plain"}},
        {u"a<WG1>b", {"T:a", "T:<WG1>", "T:b"}},
        {u"a<CM>b<X>", {"T:a", "R:\u00B6", "T:b", "R:\u00B6"}},
        {u"<FI>a<RF>n<CM>o<Rf>b", {"T:a", "T:b"}},
        {u"a<x<CM>b", {"T:a<x", "R:\u00B6", "T:b"}},
        {u"A<RF>note", {"T:A", "T:note"}},
        {u"{\\}<WG1>>", {"T:{\\}", "T:<WG1>", "T:>"}},
    };
    for (const auto& c : cases) {
        bool outside = false;
        TRecordingCallback cb;
        TPieces sink;
        Filters::tags2pieces(U(c.in), outside, std::ref(cb), sink);
        EXPECT_EQ(sink.got, c.pieces) << U(c.in).toStdString();
        QString joined;
        // Cuts off the two characters of the mark, leaving the text itself; as_const keeps the
        // loop from detaching the list.
        for (const QString& p : std::as_const(sink.got))
            joined += p.mid(2);
        bool outside2 = false;
        // The second scan gets its own callback and flag, so nothing from the first can help it to
        // the same result. Both ways of scanning must also agree on the flag.
        TRecordingCallback cb2;
        EXPECT_EQ(joined, Filters::tags2rtf(U(c.in), outside2, std::ref(cb2))) << U(c.in).toStdString();
        EXPECT_EQ(outside, outside2);
    }
}

TEST(Tags2rtf, HandsTheTagTextUntrimmed)
{
    bool outside = false;
    TRecordingCallback cb;
    Filters::tags2rtf(U(u"<RF q=a><>< WG1 ><x<Rf>"), outside, std::ref(cb));
    // An empty tag is handed over as an empty string, so a callback must cope with that. The
    // broken "<x" is text and is not handed over, and tags inside the stretch opened by "RF" still
    // are.
    EXPECT_EQ(cb.seen, (QStringList{"RF q=a", "", " WG1 ", "Rf"}));
}

TEST(Tags2rtf, NoCallbackDropsEveryTag)
{
    bool outside = false;
    // Without a callback there is nobody to open a dropped stretch, so the note's text "c" stays
    // while its tags go.
    EXPECT_EQ(Filters::tags2rtf(U(u"a<WG1>b<RF>c<Rf>d"), outside, nullptr), U(u"abcd"));
}

TEST(Tags2rtf, TextOutsideTagsIsReportedAsItIsRead)
{
    struct Case {
        const char16_t* in;
        bool outside;           // after the scan
        QList<bool> atEachTag;  // what the callback saw
    } const cases[] = {
        {u"", false, {}},
        {u"<WG1>", false, {false}},
        {u"<WG1><CM>", false, {false, false}},
        {u"<A>x<B>", true, {false, true}},
        {u" <A>", true, {true}},
        // ">" outside a tag and the characters of an unclosed tag are not
        // counted as text.
        {u"<A>><B>", false, {false, false}},
        {u"<a", false, {}},
        {u"<a<B>", false, {false}},
        // Text inside a dropped stretch still counts.
        {u"<RF>n<Rf><B>", true, {false, true, true}},
    };
    for (const auto& c : cases) {
        bool outside = false;
        TRecordingCallback cb;
        // The callback reads the same flag that the scanner writes. The notes therefore show that
        // the flag is set as soon as the text is read, before the next tag is handed over, and not
        // at the end of the scan.
        cb.outside = &outside;
        Filters::tags2rtf(U(c.in), outside, std::ref(cb));
        EXPECT_EQ(outside, c.outside) << U(c.in).toStdString();
        EXPECT_EQ(cb.outsideSeen, c.atEachTag) << U(c.in).toStdString();
    }
    // The scanner sets the flag, never clears it.
    bool outside = true;
    Filters::tags2rtf(U(u"<WG1>"), outside, nullptr);
    EXPECT_TRUE(outside);
}

TEST(Tags2rtf, BrokenLinkTagSetsTheFlag)
{
    // The broken tag has to begin with the eight characters of "a href" plus "=" and the opening
    // quote, in lower case. "<a href=<WG1>" has seven of them and does not count; with the quote
    // added it does.
    struct Case {
        const char16_t* in;
        bool flag;
    } const cases[] = {
        {u"<a href=\"qv://x<WG1>\">y</a>", true},
        {u"<a href=\"<WG1>", true},
        // Seven characters are not enough.
        {u"<a href=<WG1>", false},
        {u"<a href=\"qv://x\">y</a>", false},
        {u"<A HREF=\"qv://x<WG1>", false},
        {u"<b href=\"qv://x<WG1>", false},
        // Only a tag broken by a following "<" counts, not one cut by the end.
        {u"<a href=\"qv://x", false},
        {u"plain", false},
        {u"", false},
    };
    for (const auto& c : cases) {
        // Starting from the opposite value makes both results meaningful: a scan that left the
        // flag alone would fail in each case.
        Filters::SetIn_ahrefTag(!c.flag);  // each scan clears it first
        bool outside = false;
        Filters::tags2rtf(U(c.in), outside, nullptr);
        EXPECT_EQ(Filters::GetIn_ahrefTag(), c.flag) << U(c.in).toStdString();
    }
}

TEST(Tags2rtf, LinkFlagBelongsToTheScanningThread)
{
    bool outside = false;
    Filters::tags2rtf(U(u"<a href=\"x<WG1>\">"), outside, nullptr);
    ASSERT_TRUE(Filters::GetIn_ahrefTag());

    bool otherStart = true, otherAfter = true;
    // The new thread begins with its own flag cleared although this thread's is set, and its scan
    // of a text without a link does not clear the flag here.
    std::thread other([&] {
        otherStart = Filters::GetIn_ahrefTag();
        bool o = false;
        Filters::tags2rtf(U(u"plain <WG1>"), o, nullptr);
        otherAfter = Filters::GetIn_ahrefTag();
    });
    other.join();
    EXPECT_FALSE(otherStart);
    EXPECT_FALSE(otherAfter);
    EXPECT_TRUE(Filters::GetIn_ahrefTag());
}

TEST(Tags2rtf, TagsOfAnyLength)
{
    // A tag of 70002 characters has to reach the callback whole; the limit of 255 for names in
    // stripAllTags6 does not apply to this scanner.
    const QString longTag = QStringLiteral("WG") + QString(70000, u'7');
    bool outside = false;
    TRecordingCallback cb;
    const QString text = QStringLiteral("a<") + longTag + QStringLiteral(">b");
    EXPECT_EQ(Filters::tags2rtf(text, outside, std::ref(cb)), text);
    ASSERT_EQ(cb.seen.size(), 1);
    EXPECT_EQ(cb.seen[0], longTag);
}

// Answers with the numbers findTags expects: 0 drops the tag, 1 keeps it and 2 writes the
// replacement. The 7 for "Z" is none of these, and the table shows that such a tag is dropped.
quint8 FindTagsCallback(void* userValue, QStringView tag, QString& replacement)
{
    // The user value comes back as an untyped pointer, so a test using this callback has to pass
    // the address of a QStringList; a null pointer would be written through.
    auto* calls = static_cast<QStringList*>(userValue);
    calls->append(tag.toString());
    if (tag == u"K")
        return 1;
    if (tag == u"R") {
        replacement = QStringLiteral("[r]");
        return 2;
    }
    if (tag == u"Z")
        return 7;
    return 0;  // D, RF, Rf
}

TEST(FindTags, AnswersDropKeepOrReplaceWithoutStretches)
{
    // There is no answer here for dropping the text between two tags, so "a<RF>note<Rf>b" loses
    // its tags and keeps "note", unlike in tags2rtf.
    struct Case {
        const char16_t* in;
        const char16_t* out;
    } const cases[] = {
        {u"", u""},
        {u"a<K>b<R>c<D>d<Z>e", u"a<K>b[r]cde"},
        {u"a<RF>note<Rf>b", u"anoteb"},
        {u"a<b", u"a<b"},
        {u"x > y<K", u"x > y<K"},
    };
    for (const auto& c : cases) {
        QStringList calls;
        EXPECT_EQ(Filters::findTags(U(c.in), FindTagsCallback, &calls), U(c.out)) << U(c.in).toStdString();
    }
    QStringList calls;
    Filters::findTags(U(u"<K>x<R>"), FindTagsCallback, &calls);
    // The tags arrive in the order of the text, through the pointer given as the last argument.
    EXPECT_EQ(calls, (QStringList{"K", "R"}));
    EXPECT_EQ(Filters::findTags(U(u"a<K>b"), nullptr, nullptr), U(u"ab"));
}

// ---------------------------------------------------------------------------
// The other strippers

TEST(StripAllTags5, RemovesFromEachLessThanToTheNextGreaterThan)
{
    // Simpler than stripAllTags6: a ">" outside a tag goes as well, and a "<" inside a tag starts
    // nothing new. In "<a<b>c>d" the first tag ends at the first ">", then "c" is kept, the lone
    // ">" is dropped and "d" is kept.
    struct Case {
        const char16_t* in;
        const char16_t* out;
    } const cases[] = {
        {u"", u""},
        {u"plain", u"plain"},
        {u"a<WG1>b<RF>c<Rf>d", u"abcd"},
        {u"x > y", u"x  y"},
        {u"a<b", u"a"},
        {u"<a<b>c>d", u"cd"},
        {u"<>", u""},
        {u"\U0001F600<i>\U0001F601</i>", u"\U0001F600\U0001F601"},
    };
    for (const auto& c : cases) {
        QString s = U(c.in);
        Filters::stripAllTags5(s);
        EXPECT_EQ(s, U(c.out)) << U(c.in).toStdString();
        QString w = U(c.in);
        // The W variant has to give the same result for each entry, so a change to one of them
        // needs the same change in the other.
        Filters::stripAllTags5W(w);
        EXPECT_EQ(w, U(c.out)) << U(c.in).toStdString();
    }
}

TEST(StripZEROWidthSpace, RemovesEveryZeroWidthSpace)
{
    EXPECT_EQ(Filters::stripZEROWidthSpace(U(u"")), U(u""));
    EXPECT_EQ(Filters::stripZEROWidthSpace(U(u"\u200Ba\u200B\u200Bb\u200B")), U(u"ab"));
    // Other characters without width, such as the non-joiner U+200C and U+FEFF, are not touched.
    EXPECT_EQ(Filters::stripZEROWidthSpace(U(u"a\u200Cb\uFEFF")), U(u"a\u200Cb\uFEFF"));
}

TEST(StripEndingBRs, BlanksTrailingBreaksKeepingTheLength)
{
    // The breaks are overwritten with blanks, not cut off, so the length stays: in "text<br> <br>
    // " the 11 characters after "text" all end as blanks. Going back from the end, blanks are
    // passed over but a tab stops the search, and only the exact form "<br>" in lower case counts.
    struct Case {
        const char16_t* in;
        const char16_t* out;
    } const cases[] = {
        {u"", u""},
        {u"<br>", u"    "},
        {u"text<br>", u"text    "},
        {u"text<br> <br>  ", u"text           "},
        {u"a<br>b<br>", u"a<br>b    "},
        {u"text<BR>", u"text<BR>"},
        {u"text<br/>", u"text<br/>"},
        {u"<br>x", u"<br>x"},
        {u"br>", u"br>"},
        {u"text<br>\t", u"text<br>\t"},
    };
    for (const auto& c : cases) {
        QString s = U(c.in);
        Filters::stripEndingBRs(s);
        EXPECT_EQ(s, U(c.out)) << U(c.in).toStdString();
    }
}

TEST(ExtractFirstWord, SkipsNonWordCharactersAndTakesTheRun)
{
    // Word characters here include "_", ".", "-" and "/" beside ASCII letters and digits, so
    // "WTV-PAI-3S" stays whole and "/b" keeps its slash. The accented letter is not one of them
    // and is passed over like a blank.
    struct Case {
        const char16_t* tag;
        const char16_t* word;
    } const cases[] = {
        {u"", u""},
        {u"RF q=a", u"RF"},
        {u"/b", u"/b"},
        {u"  WG123 x", u"WG123"},
        {u"a_b.c-d/e f", u"a_b.c-d/e"},
        {u"!! ", u""},
        {u"\u00E9ab", u"ab"},
        {u"=\"x\"", u"x"},
        {u"WTV-PAI-3S", u"WTV-PAI-3S"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Filters::extractFirstWord(U(c.tag)), U(c.word)) << U(c.tag).toStdString();
}

// ---------------------------------------------------------------------------
// Keep-only filters

TEST(TFacade, AnswersOfTheKeepOnlyCallbacks)
{
    // The names serve as indexes into answer below, so their order must match the order of the
    // four columns in the table.
    enum Kind { S, M, SM, SMc };  // Strong's, morphology, both, both with CtoSpace
    struct Case {
        const char16_t* tag;
        // "WG" and "WH" mark Strong's numbers and "WT" morphology, recognised by two letters in
        // upper case; shorter tags such as "" and "W" must simply be removed. TS4 to TS6 are not
        // blocks for these callbacks, although stripAllTags6 drops the text of a TS6 title.
        TagCallbackAction answer[4];
    } const cases[] = {
        {u"", {TAG_REMOVE, TAG_REMOVE, TAG_REMOVE, TAG_REMOVE}},
        {u"W", {TAG_REMOVE, TAG_REMOVE, TAG_REMOVE, TAG_REMOVE}},
        {u"C", {TAG_REMOVE, TAG_REMOVE, TAG_REMOVE, TAG_REMOVE}},
        {u"WG", {TAG_LEAVE_AS_IS, TAG_REMOVE, TAG_LEAVE_AS_IS, TAG_LEAVE_AS_IS}},
        {u"WH7225", {TAG_LEAVE_AS_IS, TAG_REMOVE, TAG_LEAVE_AS_IS, TAG_LEAVE_AS_IS}},
        {u"WTV-PAI", {TAG_REMOVE, TAG_LEAVE_AS_IS, TAG_LEAVE_AS_IS, TAG_LEAVE_AS_IS}},
        {u"wg1", {TAG_REMOVE, TAG_REMOVE, TAG_REMOVE, TAG_REMOVE}},
        {u"CM", {TAG_REMOVE, TAG_REMOVE, TAG_REMOVE, TAG_REPLACE}},
        {u"CLx", {TAG_REMOVE, TAG_REMOVE, TAG_REMOVE, TAG_REPLACE}},
        {u"CI", {TAG_REMOVE, TAG_REMOVE, TAG_REMOVE, TAG_REPLACE}},
        {u"CX", {TAG_REMOVE, TAG_REMOVE, TAG_REMOVE, TAG_REMOVE}},
        {u"RF q=a",
         {TAG_REMOVE_AND_TEXT_BETWEEN_START, TAG_REMOVE_AND_TEXT_BETWEEN_START, TAG_REMOVE_AND_TEXT_BETWEEN_START,
          TAG_REMOVE_AND_TEXT_BETWEEN_START}},
        {u"TS3",
         {TAG_REMOVE_AND_TEXT_BETWEEN_START, TAG_REMOVE_AND_TEXT_BETWEEN_START, TAG_REMOVE_AND_TEXT_BETWEEN_START,
          TAG_REMOVE_AND_TEXT_BETWEEN_START}},
        {u"NB x",
         {TAG_REMOVE_AND_TEXT_BETWEEN_START, TAG_REMOVE_AND_TEXT_BETWEEN_START, TAG_REMOVE_AND_TEXT_BETWEEN_START,
          TAG_REMOVE_AND_TEXT_BETWEEN_START}},
        {u"Ts1",
         {TAG_REMOVE_AND_TEXT_BETWEEN_STOP, TAG_REMOVE_AND_TEXT_BETWEEN_STOP, TAG_REMOVE_AND_TEXT_BETWEEN_STOP,
          TAG_REMOVE_AND_TEXT_BETWEEN_STOP}},
        {u"Rf",
         {TAG_REMOVE_AND_TEXT_BETWEEN_STOP, TAG_REMOVE_AND_TEXT_BETWEEN_STOP, TAG_REMOVE_AND_TEXT_BETWEEN_STOP,
          TAG_REMOVE_AND_TEXT_BETWEEN_STOP}},
        // Only the first three characters count.
        {u"TS1x", {TAG_REMOVE_AND_TEXT_BETWEEN_START, TAG_REMOVE_AND_TEXT_BETWEEN_START,
                   TAG_REMOVE_AND_TEXT_BETWEEN_START, TAG_REMOVE_AND_TEXT_BETWEEN_START}},
        {u"RFx", {TAG_REMOVE, TAG_REMOVE, TAG_REMOVE, TAG_REMOVE}},
        // Titles TS4..TS6 are no blocks here.
        {u"TS4", {TAG_REMOVE, TAG_REMOVE, TAG_REMOVE, TAG_REMOVE}},
        {u"Ts6", {TAG_REMOVE, TAG_REMOVE, TAG_REMOVE, TAG_REMOVE}},
    };
    for (const auto& c : cases) {
        const QString tag = U(c.tag);
        TFacade plain, ctoSpace;
        // The other object keeps the default, which is off: it has to answer "CM" with a removal.
        ctoSpace.FCtoSpace = true;
        QString r;
        EXPECT_EQ(plain.LeaveOnlyStrongsCB(tag, r), c.answer[S]) << tag.toStdString();
        EXPECT_EQ(plain.LeaveOnlyMorphsCB(tag, r), c.answer[M]) << tag.toStdString();
        EXPECT_EQ(plain.LeaveOnlyStrongMorphsCB(tag, r), c.answer[SM]) << tag.toStdString();
        // CtoSpace belongs to the Strong's-and-morphology callback only.
        EXPECT_EQ(ctoSpace.LeaveOnlyStrongsCB(tag, r), c.answer[S]) << tag.toStdString();
        // The calls before share this string, so it is emptied to make sure that the blank checked
        // below comes from this call.
        r.clear();
        EXPECT_EQ(ctoSpace.LeaveOnlyStrongMorphsCB(tag, r), c.answer[SMc]) << tag.toStdString();
        if (c.answer[SMc] == TAG_REPLACE) {
            EXPECT_EQ(r, U(u" "));
        }
    }
}

TEST(StripAllTagsExcept, KeepsOnlyTheAskedTags)
{
    // The same rules applied to whole texts, one column for each filter. In "a<RF>n<WG1><CM><Rf>b"
    // the number and the paragraph mark lie inside a dropped note and go with it, even where they
    // would otherwise be kept or turned into a blank. "<TS4>Sub<Ts4>" loses only its tags.
    struct Case {
        const char16_t* in;
        const char16_t* strongs;
        const char16_t* morphs;
        const char16_t* both;
        const char16_t* bothCtoSpace;
    } const cases[] = {
        {u"", u"", u"", u"", u""},
        {u"In<WH7225> the<WTN> beginning<CM>God",
         u"In<WH7225> the beginningGod", u"In the<WTN> beginningGod", u"In<WH7225> the<WTN> beginningGod",
         u"In<WH7225> the<WTN> beginning God"},
        {u"<TS>Title<Ts>x<RF q=a>note<Rf>y<NB>n<Nb>z", u"xyz", u"xyz", u"xyz", u"xyz"},
        {u"<TS4>Sub<Ts4>x<TS1>T<Ts1>", u"Subx", u"Subx", u"Subx", u"Subx"},
        {u"<FI>added<Fi> <FR>red<Fr>", u"added red", u"added red", u"added red", u"added red"},
        {u"a<RF>n<WG1><CM><Rf>b", u"ab", u"ab", u"ab", u"ab"},
        {u"a<WG1", u"a<WG1", u"a<WG1", u"a<WG1", u"a<WG1"},
    };
    for (const auto& c : cases) {
        const QString in = U(c.in);
        EXPECT_EQ(Filters::stripAllTagsExceptStrongs(in), U(c.strongs)) << in.toStdString();
        EXPECT_EQ(Filters::stripAllTagsExceptMorphs(in), U(c.morphs)) << in.toStdString();
        EXPECT_EQ(Filters::stripAllTagsExceptStrongMorphs(in, false), U(c.both)) << in.toStdString();
        // With the last argument true a paragraph tag becomes a blank, so "beginning<CM>God" does
        // not run together into one word.
        EXPECT_EQ(Filters::stripAllTagsExceptStrongMorphs(in, true), U(c.bothCtoSpace)) << in.toStdString();
    }
}

// ---------------------------------------------------------------------------
// Word delimiters

TEST(GetDelimiters, IsTheUnicode4Table)
{
    const QString& d = GetDelimiters();
    ASSERT_EQ(d.size(), 3639);
    // The same object comes back from both calls, so the table is not built anew and a reference
    // to it can be kept.
    EXPECT_EQ(&d, &GetDelimiters());
    // Strictly rising values mean that the table is sorted and has no character twice, so the size
    // checked above is the number of different delimiters.
    for (qsizetype i = 1; i < d.size(); ++i)
        ASSERT_LT(d[i - 1].unicode(), d[i].unicode()) << i;

    // Both ends belong to the range, and each range is wholly inside or wholly outside the table.
    // They lie on both sides of an edge where possible, such as "/" at 0x2F inside and "0" at 0x30
    // outside.
    struct Range {
        char16_t first, last;
        bool member;
    } const ranges[] = {
        {0x0000, 0x002F, true},  {0x0030, 0x0039, false}, {0x003A, 0x0040, true},  {0x0041, 0x005A, false},
        {0x005B, 0x0060, true},  {0x0061, 0x007A, false}, {0x007B, 0x007E, true},  {0x007F, 0x009F, false},
        {0x00A0, 0x00A0, true},  {0x00AD, 0x00AD, false}, {0x00D7, 0x00D7, true},  {0x00F7, 0x00F7, true},
        {0x02B9, 0x02C1, false}, {0x02C6, 0x02CF, false}, {0x0374, 0x0374, true},  {0x05D0, 0x05EA, false},
        {0x0E01, 0x0E30, false}, {0x180E, 0x180E, true},  {0x2000, 0x200B, true},  {0x200C, 0x200F, false},
        {0x2028, 0x2029, true},  {0x2132, 0x2132, true},  {0x2E00, 0x2E7F, false}, {0x3000, 0x3003, true},
        {0x4E00, 0x9FA5, false}, {0xD800, 0xDFFF, false}, {0xE000, 0xF8FF, false}, {0xFFFC, 0xFFFC, false},
        {0xFFFD, 0xFFFD, true},  {0xFFFE, 0xFFFF, false},
    };
    for (const Range& r : ranges) {
        // The counter is wider than char16_t on purpose. The last range ends at 0xFFFF, where a
        // 16-bit counter would wrap to 0 and the loop would not end.
        for (char32_t c = r.first; c <= r.last; ++c)
            EXPECT_EQ(d.contains(QChar(char16_t(c))), r.member) << std::hex << unsigned(c);
    }

    // The whole table, pinned.
    const QByteArray bytes(reinterpret_cast<const char*>(d.utf16()), d.size() * 2);
    EXPECT_EQ(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(),
              QByteArray("5fdde86f5273e3f2d86df6aba180dd63961bc05a4496d44acf8f1fd3d1ef2563"));
}

}  // namespace
