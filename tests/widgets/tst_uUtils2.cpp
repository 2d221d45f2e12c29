/*
 * Tests the HTML fragment builder and the clipboard copy made from it. The fragment tests check
 * byte offsets against the block itself; the copy tests read back what landed on the application's
 * clipboard, as HTML and as plain text. The remaining tests bind their own pause and resume
 * functions in place of the program's clipboard monitor and check that a copy calls both, also
 * when it throws. Those bindings and the fault hook are global, so each test that sets one must
 * clear it again.
 */
#include "uUtils2.h"

#include "qvClipMonitor.h"
#include "qvExceptions.h"
#include "uUtils.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Reads the eight digits that follow a header name; leading zeros do no harm, so "00000097" gives
// 97. A missing name gives -1, which no expected offset equals.
int Header(const QByteArray& block, const char* name)
{
    const qsizetype at = block.indexOf(name);
    if (at < 0)
        return -1;
    return block.mid(at + qsizetype(strlen(name)), 8).toInt();
}

// The offsets a Windows program reads from the header, and the bytes they
// point at.
TEST(MakeFragment, OffsetsAreByteOffsets)
{
    struct Case {
        const char* name;
        QString html;
        int endHtml, endFragment;
    };
    // The fixed parts explain the numbers: the header takes 97 bytes, the HTML up to the fragment
    // 172 (97 + 172 = 269), and the tail 32. Ten ASCII bytes thus end at 279 and the block at 311.
    // The last character is two UTF-16 units but four UTF-8 bytes, so a count of QString units
    // would give 271 instead of 273.
    const Case cases[] = {
        {"ten ASCII bytes", QStringLiteral("0123456789"), 311, 279},
        {"one 2-byte character", QStringLiteral("\u00E9"), 303, 271},
        {"empty", QString(), 301, 269},
        {"a 4-byte character", QStringLiteral("\U0001D11E"), 305, 273},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray block = Utils2::MakeFragment(c.html);
        EXPECT_EQ(Header(block, "StartHTML:"), 97);
        EXPECT_EQ(Header(block, "EndHTML:"), c.endHtml);
        EXPECT_EQ(Header(block, "StartFragment:"), 269);
        EXPECT_EQ(Header(block, "EndFragment:"), c.endFragment);
        EXPECT_EQ(block.size(), c.endHtml);
        EXPECT_EQ(block.mid(269, c.endFragment - 269), c.html.toUtf8());
        EXPECT_TRUE(block.mid(97).startsWith("<!DOCTYPE HTML PUBLIC"));
        EXPECT_TRUE(block.mid(c.endFragment).startsWith("<!--EndFragment-->"));
        EXPECT_TRUE(block.endsWith("</body></html>"));
    }
    EXPECT_EQ(Utils2::MakeFragment(QStringLiteral("0123456789")).left(97),
              QByteArray("Version:1.0\r\nStartHTML:00000097\r\nEndHTML:00000311\r\n"
                         "StartFragment:00000269\r\nEndFragment:00000279\r\n"));
    EXPECT_EQ(Utils2::MakeFragment(QString()).mid(97, 172),
              QByteArray("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">"
                         "<html><head><META http-equiv=Content-Type content=\"text/html; charset=utf-8\"></head>"
                         "<body><!--StartFragment-->"));
}

// A stand-in for the main window's clipboard monitor: it counts the
// clipboard changes it sees while hooked.
class TMonitor {
public:
    TMonitor()
    {
        // The connection has no receiver object that could end it, so its handle is kept for the
        // destructor.
        FConnection = QObject::connect(QApplication::clipboard(), &QClipboard::dataChanged, [this] {
            if (FHooked)
                ++changes;
        });
        // The first function is called to pause the monitor, the second to resume it.
        BindClipboardMonitor({[this] {
                                  FHooked = false;
                                  ++unhooks;
                              },
                              [this] {
                                  FHooked = true;
                                  ++hooks;
                              }});
    }
    ~TMonitor()
    {
        // The bound functions and the slot capture this, so both must be let go before the object
        // dies.
        BindClipboardMonitor({});
        QObject::disconnect(FConnection);
    }
    int changes = 0, unhooks = 0, hooks = 0;

private:
    // Starts hooked, so a copy made without a pause is counted.
    bool FHooked = true;
    QMetaObject::Connection FConnection;
};

TEST(CopyToClipboardHTML, HtmlAndPlainText)
{
    const QString html = QStringLiteral("John 3:16<br> <b>Rom 5:8</b><br>Ps 23");
    Utils2::CopyToClipboardHTML(html, 1, false);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->text(), QStringLiteral("John 3:16\nRom 5:8\nPs 23"));
    // The clipboard's own HTML format carries the block without its 97 byte offset header.
    EXPECT_EQ(data->data(CF_HTML), Utils2::MakeFragment(html).mid(97));
    EXPECT_TRUE(data->html().contains(QStringLiteral("<!--StartFragment-->") + html));

    Utils2::CopyToClipboardHTML(QStringLiteral("a<br> b"), 0, false);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("a\nb"));
    // Only one blank goes.
    Utils2::CopyToClipboardHTML(QStringLiteral("a<br>  b"), 0, false);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("a\n b"));
}

TEST(CopyToClipboardHTML, ThePausedMonitorDoesNotSeeTheProgramsOwnCopy)
{
    TMonitor monitor;
    Utils2::CopyToClipboardHTML(QStringLiteral("x"), 0, true);
    EXPECT_EQ(monitor.changes, 0);
    EXPECT_EQ(monitor.unhooks, 1);
    EXPECT_EQ(monitor.hooks, 1);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("x"));

    Utils2::CopyToClipboardHTML(QStringLiteral("y"), 0, false);
    // Lets a change signal that is still queued arrive before the count is read.
    QApplication::processEvents();
    EXPECT_GE(monitor.changes, 1);
    EXPECT_EQ(monitor.unhooks, 1);
}

#ifdef QV_FAULT_INJECTION
TEST(CopyToClipboardHTML, TheMonitorIsResumedAfterAFailure)
{
    TMonitor monitor;
    g_CopyToClipboardHTMLFault = [] { throw EQvException(QStringLiteral("clipboard busy")); };
    EXPECT_THROW(Utils2::CopyToClipboardHTML(QStringLiteral("z"), 0, true), EQvException);
    // Cleared at once, or the next copy in the process would throw as well.
    g_CopyToClipboardHTMLFault = nullptr;
    EXPECT_EQ(monitor.unhooks, 1);
    EXPECT_EQ(monitor.hooks, 1);
}

// Regression: a copy that failed left the monitor paused for the rest of
// the run, so no later copy of another program popped it up.
TEST(CopyToClipboardHTML, AFailedCopyRearmsTheMonitor)
{
    TClipMonitorCore core;
    BindClipboardMonitor({[&] { core.Unhook(true, false); }, [&] { core.Hook(); }});
    g_CopyToClipboardHTMLFault = [] { throw EQvException(QStringLiteral("clipboard busy")); };
    EXPECT_THROW(Utils2::CopyToClipboardHTML(QStringLiteral("z"), 0, true), EQvException);
    g_CopyToClipboardHTMLFault = nullptr;
    // Resuming does not hook at once; it starts a timer, and the monitor is hooked when that
    // fires. The test calls the timer's handler itself instead of waiting.
    EXPECT_FALSE(core.Hooked());
    EXPECT_TRUE(core.RearmTimer()->isActive());
    core.RearmTimerFired();
    EXPECT_TRUE(core.Hooked());
    EXPECT_TRUE(core.Examine(QStringLiteral("John 3:16"), false, false, 100).has_value());
    // The bound lambdas refer to the local core, so they must not outlive it.
    BindClipboardMonitor({});
}
#endif

}  // namespace
