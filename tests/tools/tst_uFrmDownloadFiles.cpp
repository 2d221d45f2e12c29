/*
 * Tests the download window, from file names and speed figures to whole transfers. Most tests use
 * a subclass whose transfers do nothing but call a script, which raises progress, done or error
 * events on the component; the last ones use the real window, two of them with a local HTTP
 * server. DownloadFiles returns once the window has closed, so scripts and timers act from inside
 * its event loop and read labels before closing. The returned list keeps one entry per requested
 * file, with an empty Filename where none was obtained.
 */
#include "uFrmDownloadFiles.h"

#include "HTTPGet.h"
#include "qvLocalHttpServer.h"
#include "qvMessages.h"
#include "qvTestUtil.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class DownloadFilesWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        root = new QTemporaryDir;
        qvtest::UseScratchProgram(root->path());
        qvtest::UseEnglishLocalization(root->filePath(u"langs"_s));
        // A default-constructed QLocale copies the current default, so it must be taken before the
        // next line replaces it.
        oldLocale = new QLocale;
        // Expected texts such as "2,000 KB/s" and "3.0 MB" depend on the separators of this
        // locale.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    static void TearDownTestSuite()
    {
        QLocale::setDefault(*oldLocale);
        delete oldLocale;
        oldLocale = nullptr;
        delete root;
        root = nullptr;
    }
    void SetUp() override
    {
        // Each test's downloads land in a temporary folder of its own.
        if (qEnvironmentVariableIsSet("TMPDIR"))
            oldTmp = qgetenv("TMPDIR");
        // On Unix, Qt takes its temporary path from this variable, so it has to be set before a
        // window creates its download folder.
        qputenv("TMPDIR", tmp.path().toLocal8Bit());
    }
    void TearDown() override
    {
        // Null means the variable did not exist before the test, so it is removed again and not
        // left behind empty.
        if (oldTmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTmp);
    }

    static inline QTemporaryDir* root = nullptr;
    static inline QLocale* oldLocale = nullptr;
    QTemporaryDir tmp;
    QByteArray oldTmp;
};

// The window with the network left out: each started transfer is recorded
// and handed to the script, which raises the component's events itself.
class TDlfFakeWindow : public TfrmDownloadFiles {
public:
    // The last argument is the number of the transfer, counted from 1 over the window's life; a
    // retry gets a number of its own.
    std::function<void(TDlfFakeWindow*, THTTPGet*, int start)> script;
    QList<QString> started;  // the URL of every transfer started
    QLabel* Label(const QString& name) const { return findChild<QLabel*>(name); }
    using TfrmDownloadFiles::SpeedTick;

    // The amount is the running total of the file, not the size of the latest block. An event that
    // is not set is skipped.
    static void Progress(THTTPGet* http, qint64 total, qint64 readed)
    {
        if (const TOnProgressEvent f = http->OnProgress)
            f(http, total, readed);
    }
    static void Done(THTTPGet* http, const QByteArray& body)
    {
        // The file is written before the event is raised, since the handler is told of a finished
        // file at that path.
        qvtest::WriteAll(http->FileName, body);
        // Calling a copy keeps the function alive should the handler replace the event while it
        // runs.
        if (const TOnDoneFileEvent f = http->OnDoneFile)
            f(http, http->FileName, body.size());
    }
    static void Fail(THTTPGet* http)
    {
        if (const TOnErrorEvent f = http->OnError)
            f(http);
    }

protected:
    void StartTransfer(THTTPGet* http) override
    {
        started += http->URL;
        // Taken now and not when the timer fires, so the script gets this transfer's own number.
        const int n = int(started.size());
        // The script runs from the event loop, after the starting call has returned. The timer is
        // dropped if the window goes, and QPointer turns null if the component is deleted first.
        QTimer::singleShot(0, this, [this, http = QPointer<THTTPGet>(http), n] {
            if (http && script)
                script(this, http, n);
        });
    }
};

// Closes a window that is still open after a generous bound, so that a
// fault ends the test instead of hanging it.
void DlfWatchdog(QDialog* w)
{
    // The window is the timer's context, so a test that ends in time takes the timer with it.
    QTimer::singleShot(20000, w, [w] {
        ADD_FAILURE() << "the window did not close by itself";
        w->close();
    });
}

TDownloadFileInfos DlfList(const QStringList& urls)
{
    TDownloadFileInfos list;
    for (const QString& url : urls)
        list += TDownloadFileInfo{u"Title of "_s + url.section(u'/', -1), url, TDFIStatus::DFI_INIT, {}};
    return list;
}

QStringList DlfNames(const TDownloadFileInfos& list)
{
    QStringList out;
    // A file not obtained keeps its place as an empty string, so positions still match the
    // request.
    for (const TDownloadFileInfo& d : list)
        out += d.Filename.isEmpty() ? QString() : QFileInfo(d.Filename).fileName();
    return out;
}

TEST(DownloadFileNames, AreTheLastPartOfTheAddressMadeSafe)
{
    // An empty last part, "." and ".." cannot name a file and fall back to "qvmod.exe", while
    // "..." is an ordinary name. Characters such as "?" and ":" turn into "_", but the query text
    // stays. Without a path, the host is the last part.
    const struct {
        const char* url;
        const char* name;
    } cases[] = {
        {"http://host/files/kjv.zip", "kjv.zip"},
        {"http://host/files/", "qvmod.exe"},
        {"http://host", "host"},
        {"http://host/get.php?id=5&f=a.zip", "get.php_id=5&f=a.zip"},
        {"http://host/a\\b:c*d?e\"f<g>h|i", "a_b_c_d_e_f_g_h_i"},
        {"http://host/x/..", "qvmod.exe"},
        {"http://host/x/.", "qvmod.exe"},
        {"http://host/...", "..."},
        {"http://host/a\nb", "a_b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TfrmDownloadFiles::FileNameFromURL(QString::fromUtf8(c.url)), QString::fromUtf8(c.name)) << c.url;
}

TEST(DownloadSpeed, SamplesAreWholeKilobytesRoundedToEven)
{
    // Exact halves go to the even neighbour: 512 bytes (0.5) give 0, 1536 (1.5) give 2 and 2560
    // (2.5) give 2 as well. One byte more, 2561, gives 3.
    const struct {
        qint64 bytes;
        qint64 kb;
    } cases[] = {{0, 0}, {511, 0}, {512, 0}, {513, 1}, {1536, 2}, {2560, 2}, {2561, 3}, {3584, 4}, {10240, 10}};
    for (const auto& c : cases)
        EXPECT_EQ(TfrmDownloadFiles::SpeedSample(c.bytes), c.kb) << c.bytes;
}

TEST_F(DownloadFilesWindow, SpeedIsTheMeanOfTheLastTenSeconds)
{
    // Samples are rounded first and their mean afterwards. Nine seconds of 10 KB and one of 20 KB
    // give 110 / 10 = 11; in the eleven-second case the 1000 KB sample has dropped out and ten
    // samples of 10 remain.
    const struct {
        QList<qint64> perSecond;  // bytes received in each second
        const char* shown;
    } cases[] = {
        {{10 * 1024}, "10 KB/s"},
        {{1024, 2048}, "2 KB/s"},  // 1.5 rounds up
        {{2560}, "2 KB/s"},        // the sample itself rounds to even
        {{10 * 1024, 10 * 1024, 10 * 1024, 10 * 1024, 10 * 1024, 10 * 1024, 10 * 1024, 10 * 1024, 10 * 1024,
          20 * 1024},
         "11 KB/s"},
        // An eleventh second drops the first.
        {{1000 * 1024, 10 * 1024, 10 * 1024, 10 * 1024, 10 * 1024, 10 * 1024, 10 * 1024, 10 * 1024, 10 * 1024,
          10 * 1024, 10 * 1024},
         "10 KB/s"},
        {{2000 * 1024}, "2,000 KB/s"},
    };
    for (const auto& c : cases) {
        // A new window per case, so no samples carry over from the one before.
        TDlfFakeWindow w;
        QString shown;
        w.script = [&](TDlfFakeWindow* win, THTTPGet* http, int) {
            qint64 readed = 100;  // the first block is not counted
            // The first report sets the starting point for counting. The large total keeps the
            // file far from complete.
            TDlfFakeWindow::Progress(http, 1 << 30, readed);
            for (qint64 bytes : c.perSecond) {
                readed += bytes;
                TDlfFakeWindow::Progress(http, 1 << 30, readed);
                // Ends one second by hand, so the result does not depend on real time.
                win->SpeedTick();
            }
            shown = win->Label(u"lblSpeed2"_s)->text();
            win->close();
        };
        DlfWatchdog(&w);
        // Nothing connects to this address, because the fake window replaces the transfer.
        w.DownloadFiles(DlfList({u"http://127.0.0.1:1/a.zip"_s}), false);
        EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << c.perSecond.size() << " " << c.perSecond.front();
    }
}

TEST_F(DownloadFilesWindow, ProgressShowsSizeAndShareOnlyWhenTheSizeIsKnown)
{
    struct TSeen {
        QString size, downloaded;
        int max = -1, value = -1;
    };
    // In the first case 1 MB of 3 is 33.3%, shown as 33%. In the second, 5 MB and 600 KB are 5.59
    // MB, shown as 5.6, and 5 * 1024 + 600 = 5,720 KB.
    const struct {
        qint64 total, readed;
        TSeen seen;
    } cases[] = {
        {3 * 1024 * 1024, 1024 * 1024, {u"3.0 MB"_s, u"33% [1,024 KB]"_s, 3 * 1024 * 1024, 1024 * 1024}},
        {5 * 1024 * 1024 + 600 * 1024, 5 * 1024 * 1024 + 600 * 1024,
         {u"5.6 MB"_s, u"100% [5,720 KB]"_s, 5 * 1024 * 1024 + 600 * 1024, 5 * 1024 * 1024 + 600 * 1024}},
        // No Content-Length: the labels stay, the bar has no range.
        {0, 4096, {u"-"_s, u"-"_s, 0, -1}},
    };
    for (const auto& c : cases) {
        TDlfFakeWindow w;
        TSeen seen;
        w.script = [&](TDlfFakeWindow* win, THTTPGet* http, int) {
            TDlfFakeWindow::Progress(http, c.total, c.readed);
            seen.size = win->Label(u"lblFileSize2"_s)->text();
            seen.downloaded = win->Label(u"lblDownloaded2"_s)->text();
            auto* prg = win->findChild<QProgressBar*>(u"prg"_s);
            seen.max = prg->maximum();
            seen.value = prg->value();
            win->close();
        };
        DlfWatchdog(&w);
        w.DownloadFiles(DlfList({u"http://127.0.0.1:1/a.zip"_s}), false);
        EXPECT_EQ(seen.size, c.seen.size) << c.total;
        EXPECT_EQ(seen.downloaded, c.seen.downloaded) << c.total;
        EXPECT_EQ(seen.max, c.seen.max) << c.total;
        // A negative expectation means the bar's value is not compared; without a known size its
        // maximum of 0 makes it a busy indicator.
        if (c.seen.value >= 0) {
            EXPECT_EQ(seen.value, c.seen.value) << c.total;
        }
    }
}

TEST_F(DownloadFilesWindow, AFailedFileIsAbortedRetriedOrSkipped)
{
    // Three files; the second fails the first time it is tried.
    const struct {
        int answer;
        QStringList names;   // of the list returned
        // Ignore starts a, b and c; retry starts b twice, which makes 4; abort ends after b with
        // 2.
        int starts;          // transfers started
        // After an abort the entry for a.zip still carries its name, but the file itself has been
        // deleted.
        bool filesKept;      // the files named are still there
    } cases[] = {
        {IDIGNORE, {u"a.zip"_s, QString(), u"c.zip"_s}, 3, true},
        {IDRETRY, {u"a.zip"_s, u"b.zip"_s, u"c.zip"_s}, 4, true},
        {IDABORT, {u"a.zip"_s, QString(), QString()}, 2, false},
    };
    for (const auto& c : cases) {
        TDlfFakeWindow w;
        QStringList boxes;
        TScopedMessageBoxHook hook([&](const QString& text, const QString&, unsigned type) {
            boxes += text;
            // The mask keeps the button set and the default button, here Retry, and leaves the
            // icon bits out of the comparison.
            EXPECT_EQ(type & 0xF0F, unsigned(MB_ABORTRETRYIGNORE | MB_DEFBUTTON2));
            return c.answer;
        });
        w.script = [&](TDlfFakeWindow*, THTTPGet* http, int start) {
            // Failure goes by start number, not by file: after Retry, b.zip is start 3 and
            // succeeds.
            if (start == 2)
                TDlfFakeWindow::Fail(http);
            else
                TDlfFakeWindow::Done(http, "file " + http->URL.toUtf8());
        };
        DlfWatchdog(&w);
        const TDownloadFileInfos got =
            w.DownloadFiles(DlfList({u"http://h/a.zip"_s, u"http://h/b.zip"_s, u"http://h/c.zip"_s}), false);
        EXPECT_EQ(DlfNames(got), c.names) << c.answer;
        EXPECT_EQ(w.started.size(), c.starts) << c.answer;
        const QString asked = u"An error occured while downloading \"Title of b.zip\"\r\nWhat would you like to do?"_s;
        EXPECT_EQ(boxes, QStringList{asked}) << c.answer;
        EXPECT_FALSE(w.isVisible());
        for (const TDownloadFileInfo& d : got) {
            if (!d.Filename.isEmpty()) {
                EXPECT_EQ(QFile::exists(d.Filename), c.filesKept) << d.Filename.toStdString();
                if (c.filesKept) {
                    // The body holds the address, so a file stored under another entry's name
                    // would be noticed.
                    EXPECT_EQ(qvtest::ReadAll(d.Filename), "file " + d.URL.toUtf8());
                }
            }
        }
    }
}

TEST_F(DownloadFilesWindow, CancellingAsksAndYesDeletesWhatArrived)
{
    for (const int answer : {IDYES, IDNO}) {
        TDlfFakeWindow w;
        QStringList questions;
        TScopedMessageBoxHook hook([&](const QString& text, const QString&, unsigned type) {
            questions += text;
            EXPECT_EQ(type & 0xF, unsigned(MB_YESNO));
            return answer;
        });
        w.script = [&](TDlfFakeWindow* win, THTTPGet* http, int start) {
            if (start == 2) {
                TDlfFakeWindow::Progress(http, 100, 10);
                // The question is asked and answered inside click(), so the next line already sees
                // the outcome.
                win->findChild<QPushButton*>(u"cmdCancel"_s)->click();
                // After Yes the window has closed, and the script must not report a finished file
                // to it.
                if (!win->isVisible())
                    return;
            }
            // After No the transfer goes on.
            TDlfFakeWindow::Done(http, "file " + http->URL.toUtf8());
        };
        DlfWatchdog(&w);
        const TDownloadFileInfos got =
            w.DownloadFiles(DlfList({u"http://h/a.zip"_s, u"http://h/b.zip"_s, u"http://h/c.zip"_s}), false);
        EXPECT_EQ(questions, QStringList{u"Are you sure you want to cancel downloads?"_s});
        if (answer == IDYES) {
            // The finished a.zip keeps its entry although its file is deleted with the rest; c.zip
            // was not started.
            EXPECT_EQ(DlfNames(got), (QStringList{u"a.zip"_s, QString(), QString()}));
            EXPECT_FALSE(QFile::exists(got.at(0).Filename));
            EXPECT_EQ(w.started.size(), 2);
        } else {
            EXPECT_EQ(DlfNames(got), (QStringList{u"a.zip"_s, u"b.zip"_s, u"c.zip"_s}));
            for (const TDownloadFileInfo& d : got)
                EXPECT_TRUE(QFile::exists(d.Filename)) << d.Filename.toStdString();
        }
    }
}

// Escape while a file is being received asks like the cancel button; with
// nothing to download it closes the window at once.
TEST_F(DownloadFilesWindow, EscapeWhileDownloadingAsksLikeTheCancelButton)
{
    const QString asked = u"Are you sure you want to cancel downloads?"_s;
    const struct {
        const char* name;
        QStringList urls;
        int answer;
        QStringList questions;
        QStringList names;
    } cases[] = {
        {"Yes cancels", {u"http://h/a.zip"_s}, IDYES, {asked}, {QString()}},
        {"No goes on", {u"http://h/a.zip"_s}, IDNO, {asked}, {u"a.zip"_s}},
        {"nothing to download", {}, IDYES, {}, {}},
    };
    const auto escape = [](QWidget* win) {
        // Sent straight to the window, so the test does not depend on keyboard focus.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(win, &press);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TDlfFakeWindow w;
        QStringList questions;
        TScopedMessageBoxHook hook([&](const QString& text, const QString&, unsigned) {
            questions += text;
            return c.answer;
        });
        w.script = [&](TDlfFakeWindow* win, THTTPGet* http, int) {
            TDlfFakeWindow::Progress(http, 100, 10);
            escape(win);
            if (win->isVisible())
                TDlfFakeWindow::Done(http, "file");
        };
        // An empty list starts no transfer and so runs no script; the key press has to come from a
        // timer inside the window's event loop.
        if (c.urls.isEmpty())
            QTimer::singleShot(0, &w, [&] { escape(&w); });
        DlfWatchdog(&w);
        const TDownloadFileInfos got = w.DownloadFiles(DlfList(c.urls), false);
        EXPECT_EQ(questions, c.questions);
        EXPECT_EQ(DlfNames(got), c.names);
        EXPECT_FALSE(w.isVisible());
    }
}

TEST_F(DownloadFilesWindow, FilesGoToAPrivateFolderAndAClashKeepsTheEarlierFile)
{
    TDlfFakeWindow w;
    // The number in the body tells later which transfer wrote which file.
    w.script = [&](TDlfFakeWindow*, THTTPGet* http, int start) {
        TDlfFakeWindow::Done(http, "body " + QByteArray::number(start));
    };
    DlfWatchdog(&w);
    const TDownloadFileInfos got =
        w.DownloadFiles(DlfList({u"http://one/m.zip"_s, u"http://two/m.zip"_s, u"http://three/m.zip"_s}), false);
    const QString folder = w.DownloadFolder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_EQ(QFileInfo(folder).absolutePath(), QFileInfo(tmp.path()).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(u"qvdownload_"_s));
    // Owner: read, write, enter; group and others: nothing.
    const int ownerOnly = 0x7000;
    // The mask covers owner, group and others. Qt's separate bits for the current user are left
    // out, since they repeat what already applies to whoever runs the test.
    EXPECT_EQ(int(QFile::permissions(folder)) & 0x7077, ownerOnly);
    EXPECT_EQ(got.at(0).Filename, folder + u"/m.zip"_s);
    QStringList places;
    for (int i = 0; i < got.size(); ++i) {
        const QFileInfo fi(got.at(i).Filename);
        EXPECT_EQ(fi.fileName(), u"m.zip"_s);
        EXPECT_EQ(qvtest::ReadAll(fi.filePath()), "body " + QByteArray::number(i + 1));
        // The first file lies directly in the folder; a later one of the same name gets a
        // subfolder of its own there, equally closed to others.
        if (i > 0) {
            EXPECT_EQ(QFileInfo(fi.absolutePath()).absolutePath(), folder);
            EXPECT_EQ(int(QFile::permissions(fi.absolutePath())) & 0x7077, ownerOnly);
        }
        places += fi.absolutePath();
    }
    // Three places remaining after duplicates are removed prove that no file took another's path.
    places.removeDuplicates();
    EXPECT_EQ(places.size(), 3);
}

TEST_F(DownloadFilesWindow, RealTransfersFillTheListOrAskOnFailure)
{
    TLocalHttpServer srv;
    ASSERT_TRUE(srv.Listening());
    srv.Route(u"/m.zip"_s, TLocalHttpReply::Text("module bytes", 200, "application/zip"));
    // The name in the header wins over the address, which would have given "get_id=1".
    srv.Route(u"/get"_s, TLocalHttpReply::Text("named bytes", 200, "application/zip")
                             .Header("Content-Disposition", "attachment; filename=\"named.zip\""));
    // The same name again from the server replaces that file: only the
    // last entry keeps it.
    srv.Route(u"/again"_s, TLocalHttpReply::Text("named again", 200, "application/zip")
                               .Header("Content-Disposition", "attachment; filename=\"named.zip\""));
    QStringList boxes;
    TScopedMessageBoxHook hook([&](const QString& text, const QString&, unsigned) {
        boxes += text;
        return IDIGNORE;
    });
    TfrmDownloadFiles w;
    DlfWatchdog(&w);
    const TDownloadFileInfos got = w.DownloadFiles(
        DlfList({srv.Url(u"/m.zip"_s), srv.Url(u"/missing.zip"_s), srv.Url(u"/get?id=1"_s), srv.Url(u"/again"_s)}),
        false);
    // Entry 2 has no route on the server and is ignored after the question. Entry 3 did arrive,
    // but the fourth file replaced it under the same name, so its Filename is emptied.
    EXPECT_EQ(DlfNames(got), (QStringList{u"m.zip"_s, QString(), QString(), u"named.zip"_s}));
    EXPECT_EQ(qvtest::ReadAll(got.at(0).Filename), "module bytes");
    EXPECT_EQ(qvtest::ReadAll(got.at(3).Filename), "named again");
    EXPECT_EQ(QFileInfo(got.at(3).Filename).absolutePath(), w.DownloadFolder());
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.value(0).contains(u"\"Title of missing.zip\""_s));
}

TEST_F(DownloadFilesWindow, ClosingTheWindowStopsTheTransferAndLeavesNoHalfFile)
{
    TLocalHttpServer srv;
    ASSERT_TRUE(srv.Listening());
    TLocalHttpReply held = TLocalHttpReply::Text(QByteArray(64 * 1024, 'x'), 200, "application/zip");
    held.hold = true;
    // The reply is held after 1000 of its 65,536 bytes, which keeps the transfer unfinished until
    // the window is closed.
    held.holdAt = 1000;
    srv.Route(u"/big.zip"_s, held);
    TfrmDownloadFiles w;
    // Closed once the first bytes are shown.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &w, [&] {
        // The label stays at "-" until progress arrives, so the close happens in the middle of the
        // file.
        if (w.findChild<QLabel*>(u"lblDownloaded2"_s)->text() != u"-"_s)
            w.close();
    });
    poll.start(10);
    DlfWatchdog(&w);
    const TDownloadFileInfos got = w.DownloadFiles(DlfList({srv.Url(u"/big.zip"_s)}), false);
    EXPECT_EQ(DlfNames(got), QStringList{QString()});
    const QString folder = w.DownloadFolder();
    ASSERT_FALSE(folder.isEmpty());
    // Hidden entries are listed too, so a partial file is found under whatever name it was
    // written.
    EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST_F(DownloadFilesWindow, AnEmptyListWaitsForTheCloseButton)
{
    TfrmDownloadFiles w;
    bool shown = false;
    // The timer can fire only once DownloadFiles runs its event loop, so shown becoming true
    // proves that the empty window opened and waited.
    QTimer::singleShot(0, &w, [&] {
        shown = w.isVisible();
        w.close();
    });
    DlfWatchdog(&w);
    EXPECT_TRUE(w.DownloadFiles({}, false).isEmpty());
    EXPECT_TRUE(shown);
    // With nothing to fetch, no folder is created.
    EXPECT_TRUE(w.DownloadFolder().isEmpty());
}

}  // namespace
