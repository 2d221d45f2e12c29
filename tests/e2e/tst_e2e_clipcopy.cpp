// Scenarios of the clipboard monitor and the program's own copies.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QJsonDocument>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

QJsonObject MonitorOf(const QJsonObject& state) { return state.value(u"clipMonitor"_s).toObject(); }

int Count(const QJsonObject& state, const char* what) { return MonitorOf(state).value(QLatin1String(what)).toInt(); }

}  // namespace

// The reader selects the chapter in a Bible view and copies it with Ctrl+C,
// then with Ctrl+Insert: each copy is the program's own, so the clipboard
// monitor notices the change, lets it pass and is armed again a moment
// later, and never pops up. A reference another program copies afterwards
// pops it up with its verse (read on the monitor's worker).
TEST_F(E2eTest, TheReadersOwnCopyLeavesTheMonitorShutAnotherProgramsCopyPopsItUp)
{
    if (!HasXclip())
        GTEST_SKIP() << "xclip is not installed";
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(MonitorOf(App().LastState()).value(u"hooked"_s).toBool());
    ASSERT_TRUE(ClickIntoTheReader(App()));
    Key(u"ctrl+a"_s);
    ASSERT_TRUE(App().WaitFor(u"the chapter selected"_s,
                              [](const QJsonObject& s) { return ActiveView(s).value(u"selection"_s).toInt() > 20; }));

    for (const QString& keys : {u"ctrl+c"_s, u"ctrl+Insert"_s}) {
        SCOPED_TRACE(keys.toStdString());
        // Replaced by another program first, so that each copy is news.
        const int before = Count(App().LastState(), "examinationsEnded");
        ASSERT_TRUE(CopyElsewhere(u"-"_s));
        ASSERT_TRUE(App().WaitFor(u"the monitor done with the other program's copy"_s, [&](const QJsonObject& s) {
            return MonitorOf(s).value(u"hooked"_s).toBool() && !MonitorOf(s).value(u"examining"_s).toBool()
                   && Count(s, "examinationsEnded") > before;
        }));
        const int ignored = Count(App().LastState(), "changesIgnored");
        const int examined = Count(App().LastState(), "examinationsEnded");
        Key(keys);
        ASSERT_TRUE(WaitForClipboard([&](const QString& text) { return text.simplified().size() > 20; }));
        ASSERT_TRUE(App().WaitFor(u"the copy let pass, the monitor armed again"_s, [&](const QJsonObject& s) {
            return Count(s, "changesIgnored") > ignored && MonitorOf(s).value(u"hooked"_s).toBool();
        })) << QJsonDocument(MonitorOf(App().LastState())).toJson().toStdString();
        const QJsonObject m = MonitorOf(App().LastState());
        EXPECT_FALSE(m.value(u"visible"_s).toBool());
        EXPECT_EQ(m.value(u"examinationsEnded"_s).toInt(), examined);
        EXPECT_FALSE(m.value(u"examining"_s).toBool());
    }
    Shot(u"own-copy"_s);

    ASSERT_TRUE(CopyElsewhere(u"Please read Genesis 1:1 today."_s));
    ASSERT_TRUE(App().WaitFor(u"the monitor with Genesis 1:1"_s, [](const QJsonObject& s) {
        const QJsonObject m = MonitorOf(s);
        return m.value(u"visible"_s).toBool() && m.value(u"refs"_s).toArray().size() == 1
               && m.value(u"text"_s).toString().contains(u"In the beginning"_s);
    })) << QJsonDocument(MonitorOf(App().LastState())).toJson().toStdString();
    Shot(u"other-programs-copy"_s);
}
