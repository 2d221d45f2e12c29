/*
 * Checks the decisions taken at program start and the decoding of calls handed over from outside,
 * by comparing returned values. The start tests pass plain lists and flags and compare the
 * resulting message text, yes/no answer or task list. The hand-over test builds an operation code
 * with a byte payload, decodes it, and expects either a typed call or nothing. A temporary file is
 * needed because an install call is accepted for an existing file and refused for a missing one.
 */
#include "qvHandOverCalls.h"
#include "qvLang.h"
#include "qvStartChain.h"
#include "qvVersification.h"

#include <QTemporaryDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(StartChain, NewModulesQuestionListsSixTitlesThenMore)
{
    // Expected wording is fetched with _rcw rather than typed here, so the checks follow the
    // resource text when it changes.
    const QString more = _rcw(u"rc_new_mods_list_more"_s);
    // 6 and 7 sit on either side of the limit of six titles.
    for (int count : {1, 6, 7, 9}) {
        SCOPED_TRACE(count);
        QStringList titles;
        for (int i = 1; i <= count; ++i)
            titles << u"Title %1"_s.arg(i);
        const QStringList lines = NewModulesQuestion(titles).split(u'\n');
        EXPECT_EQ(lines.value(0), _rcw(u"rc_newmods_list"_s));
        EXPECT_EQ(lines.filter(u"  - Title "_s).size(), std::min(count, 6));
        EXPECT_EQ(lines.value(std::min(count, 6) + 1) == more, count > 6);
    }
}

TEST(StartChain, ModuleErrorsListEachPathWithItsErrorWhenThereIsOne)
{
    // Paths and errors are parallel lists split at "|", with the quotes removed. The second path
    // has no matching error, so its line carries no parentheses.
    const QString msg = ModuleErrorsMessage(u"\"/m/a.qvm\"|/m/b.qvm"_s, u"\"bad header\""_s);
    const QStringList lines = msg.split(u'\n');
    const QString errorWord = _rcw(u"rc_modfail_err_errorword"_s);
    EXPECT_EQ(lines.value(1), u"    - /m/a.qvm ("_s + errorWord + u": bad header)"_s);
    EXPECT_EQ(lines.value(2), u"    - /m/b.qvm"_s);
    EXPECT_TRUE(msg.endsWith(_rcw(u"rc_modfail_suppress"_s)));
    // A list with a stray separator is read as far as it goes.
    EXPECT_EQ(ModuleErrorsMessage(u"|/m/c.qvm|"_s, QString()).split(u'\n').filter(u"    - "_s).size(), 3);
    // The joined form uses the same separator that ModuleErrorsMessage splits at.
    EXPECT_EQ(FailedModulesText({u"/a"_s, u"/b"_s}), u"/a|/b"_s);
}

TEST(StartChain, WelcomeDialogDecision)
{
    // The displayed flag does not hold the dialog back for a new configuration (second row), but
    // it does for an existing one, even when upgraded and first run are both set (last row).
    const struct {
        bool layouts, existed, upgraded, firstRun, displayed, due;
    } cases[] = {
        {false, false, false, true, false, false},  // no predefined layouts: never
        {true, false, false, false, true, true},    // a new configuration
        {true, true, false, false, false, false},   // an ordinary start
        {true, true, true, false, false, true},     // upgraded
        {true, true, false, true, false, true},     // first run flag
        {true, true, true, true, true, false},      // shown once already
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.layouts << c.existed << c.upgraded << c.firstRun << c.displayed);
        EXPECT_EQ(WelcomeDialogDue(c.layouts, c.existed, c.upgraded, c.firstRun, c.displayed), c.due);
    }
}

TEST(StartChain, IndexingStartsOneOrTwoTasks)
{
    EXPECT_TRUE(StartupIndexingTasks(false, true, 2).isEmpty());
    // The number passed in comes back as the first field of the first task. List comparison also
    // fixes the order of the two tasks below.
    EXPECT_EQ(StartupIndexingTasks(true, false, 5), (QList<TIndexTask>{{5, 3, true}}));
    EXPECT_EQ(StartupIndexingTasks(true, true, 2), (QList<TIndexTask>{{2, 3, true}, {1, 8, false}}));
}

THandOverRequest Req(quint32 op, const QByteArray& payload)
{
    return THandOverRequest{op, payload};
}

TEST(HandOverCalls, GoToVerseAndWordLookUpAreDecodedOrDropped)
{
    QTemporaryDir dir;
    const QString module = dir.filePath(u"x.cmt.qvm"_s);
    {
        // Leaving this block closes the file, so it is complete on disk before any request names
        // it.
        QFile f(module);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // Refused rows fill kind, vindex and phrase with placeholders that are not compared. Text
    // lengths count two bytes per character: 4 bytes give "ab", while 512 bytes make 256
    // characters, one over the limit.
    const struct {
        const char* what;
        THandOverRequest request;
        bool accepted;
        THandOverCall::Kind kind;
        int vindex;
        QString phrase;
    } cases[] = {
        {"John 3:16", Req(COPYDATA_OP_GOTOVERSE, GotoVersePayload(43, 3, 16)), true, THandOverCall::GotoVerse,
         GlobalUtils::getVerseIndex(43, 3, 16), {}},
        {"a whole chapter shows verse 1", Req(COPYDATA_OP_GOTOVERSE, GotoVersePayload(1, 2, 0)), true,
         THandOverCall::GotoVerse, GlobalUtils::getVerseIndex(1, 2, 1), {}},
        {"book 67", Req(COPYDATA_OP_GOTOVERSE, GotoVersePayload(67, 1, 1)), false, {}, 0, {}},
        {"chapter 0", Req(COPYDATA_OP_GOTOVERSE, GotoVersePayload(43, 0, 1)), false, {}, 0, {}},
        {"verse past the chapter", Req(COPYDATA_OP_GOTOVERSE, GotoVersePayload(43, 3, 37)), false, {}, 0, {}},
        {"3-byte payload", Req(COPYDATA_OP_GOTOVERSE, QByteArray("\0\1\1", 3)), false, {}, 0, {}},
        {"a word", Req(COPYDATA_OP_DCTWORDLOOKUP, WordLookupPayload(u"grâce"_s)), true, THandOverCall::WordLookup, 0,
         u"grâce"_s},
        {"an empty phrase", Req(COPYDATA_OP_DCTWORDLOOKUP, WordLookupPayload(QString())), true,
         THandOverCall::WordLookup, 0, QString()},
        {"no terminator", Req(COPYDATA_OP_DCTWORDLOOKUP, QByteArray("a\0b\0", 4)), true, THandOverCall::WordLookup, 0,
         u"ab"_s},
        {"odd length", Req(COPYDATA_OP_DCTWORDLOOKUP, QByteArray("a\0b", 3)), false, {}, 0, {}},
        {"over 255 characters", Req(COPYDATA_OP_DCTWORDLOOKUP, QByteArray(512, 'a')), false, {}, 0, {}},
        {"unknown operation", Req(0xFFFF0003, GotoVersePayload(43, 3, 16)), false, {}, 0, {}},
        {"empty path", Req(COPYDATA_INSTALL_DWDATA, QByteArray()), false, {}, 0, {}},
        {"missing file", Req(COPYDATA_INSTALL_DWDATA, dir.filePath(u"gone.cmt.qvm"_s).toUtf8()), false, {}, 0, {}},
        {"a module file", Req(COPYDATA_INSTALL_DWDATA, module.toUtf8()), true, THandOverCall::Install, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<THandOverCall> call = DecodeHandOverCall(c.request);
        // A mismatch here ends the whole test, so the fields below are read only from a call that
        // exists.
        ASSERT_EQ(call.has_value(), c.accepted);
        if (!call)
            continue;
        EXPECT_EQ(call->kind, c.kind);
        EXPECT_EQ(call->vindex, c.vindex);
        EXPECT_EQ(call->phrase, c.phrase);
        if (c.kind == THandOverCall::Install) {
            EXPECT_EQ(call->path, module);
        }
    }
    // A frame over 64 KB never becomes a request at all.
    QByteArray big = EncodeHandOverRequest(Req(COPYDATA_OP_DCTWORDLOOKUP, QByteArray(10, 'a')));
    // Overwrites the four bytes at offset 4; read as little-endian they give 0x00010001, or 65537,
    // one more than 64 KB.
    big.replace(4, 4, QByteArray("\x01\x00\x01\x00", 4));
    EXPECT_FALSE(DecodeHandOverRequest(big).has_value());
}

}  // namespace
