// The install window over the installer, under a scratch home: what it
// lists, the count under the list, a drop, the installation with its restart
// question, and a download by address against a local server.
#include "uFrmInstallModules.h"

#include "qvConst.h"
#include "qvFolders.h"
#include "qvLang.h"
#include "qvLocalHttpServer.h"
#include "qvMessages.h"
#include "qvPrompt.h"
#include "qvEnglishScratchTest.h"
#include "qvTestUtil.h"
#include "qvTestZip.h"
#include "uUtils.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class InstallWindow : public qvtest::EnglishScratchTest<InstallWindow> {
protected:
    void SetUp() override { NewWindow(); }
    void NewWindow()
    {
        w = std::make_unique<TfrmInstallModules>();
        // The modules here are stand-ins: whether a file opens as a module
        // is the installer's own tests' concern.
        w->Installer().ModuleCheck = {};
    }
    QStringList Captions() const
    {
        QStringList out;
        for (int i = 0; i < w->FilesList()->count(); ++i)
            out << w->FilesList()->item(i)->text();
        return out;
    }
    QString Count() const { return w->findChild<QLabel*>(u"lblFiles"_s)->text(); }
    static QString CountText(int all, int ticked)
    {
        return GlobalUtils::FormatSafe(_rcw(u"rc_instmod_lblfiles"_s), {QString::number(all), QString::number(ticked)});
    }
    // Shows the window and lets its queue be listed.
    void ShowAndList()
    {
        w->show();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    std::unique_ptr<TfrmInstallModules> w;
    QTemporaryDir picked;
};

// The reader picks a plain module file (twice) and a zip whose Bible lies in
// its folder "Bibles", drops a folder, unticks nothing, installs, and
// answers No to the restart: both modules are in their folders, the program
// goes on and the window closes.
TEST_F(InstallWindow, ListedFilesAreInstalledAndNoKeepsTheProgramRunning)
{
    const QString plain = picked.filePath(u"plainwords.ont"_s);
    qvtest::WriteAll(plain, "a plain Bible text");
    const QString zip = picked.filePath(u"pack.zip"_s);
    qvtest::WriteZip(zip, {{u"Bibles/zipped.ont"_s, "a zipped Bible text"}});
    const QString modules = GetCommonModulesFolder();

    int closed = 0;
    TScopedFrameServices frame{FrameServicesSlot(), {[&] {
                                                       ++closed;
                                                       return true;
                                                   }}};
    w->AddFileToInstallOnShow(plain);
    ShowAndList();
    EXPECT_EQ(w->findChild<QLineEdit*>(u"txtInstallDir"_s)->text(), QDir::toNativeSeparators(modules));

    const struct {
        const char* step;
        std::function<void()> act;
        QStringList captions;
        QString count;
    } steps[] = {
        {"queued before showing", [] {}, {plain}, CountText(1, 1)},
        {"the same file again", [&] { w->InstallFiles({plain}); }, {plain}, CountText(1, 1)},
        {"a zip", [&] { w->AddFileToInstallOnShow(zip); }, {plain, u"Bibles/zipped.ont"_s}, CountText(2, 2)},
        {"a folder dropped",
         [&] {
             QMimeData data;
             data.setUrls({QUrl::fromLocalFile(picked.path())});
             QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             QCoreApplication::sendEvent(w.get(), &drop);
         },
         {plain, u"Bibles/zipped.ont"_s},
         CountText(2, 2)},
        {"one unticked", [&] { w->FilesList()->item(1)->setCheckState(Qt::Unchecked); }, {plain, u"Bibles/zipped.ont"_s},
         CountText(2, 1)},
        {"ticked again", [&] { w->FilesList()->item(1)->setCheckState(Qt::Checked); }, {plain, u"Bibles/zipped.ont"_s},
         CountText(2, 2)},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        s.act();
        EXPECT_EQ(Captions(), s.captions);
        EXPECT_EQ(Count(), s.count);
    }
    ASSERT_TRUE(w->findChild<QPushButton*>(u"cmdInstallSelected"_s)->isEnabled());

    QStringList told;
    TScopedMessageBoxHook boxes([&](const QString& text, const QString&, unsigned type) {
        told << text;
        return (type & 0xF) == MB_YESNO ? IDNO : IDOK;
    });
    w->findChild<QPushButton*>(u"cmdInstallSelected"_s)->click();
    ASSERT_EQ(told.size(), 1) << told.join(u'|').toStdString();
    EXPECT_EQ(told[0], GlobalUtils::FormatSafe(_rcw(u"rc_instmod_instsuccess"_s), {u"2"_s}) +
                           _rcw(u"rc_instmod_askrestart"_s));
    EXPECT_EQ(closed, 0);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->FilesList()->count(), 0);
    EXPECT_EQ(qvtest::ReadAll(modules + u"Bibles/plainwords.ont"_s), "a plain Bible text");
    EXPECT_EQ(qvtest::ReadAll(modules + u"Bibles/zipped.ont"_s), "a zipped Bible text");
    EXPECT_TRUE(QFileInfo::exists(plain));
}

// An installation works on the entries ticked when it began. A file handed
// over while one of its questions is open (a replace question, the restart
// question of the catalogue's installation) leaves the list alone, is never
// installed with it, and is listed when the window is next shown.
TEST_F(InstallWindow, AFileArrivingDuringAnInstallationWaitsForItsEnd)
{
    const QString modules = GetCommonModulesFolder();
    const struct {
        const char* name;
        bool catalogue;  // downloaded files installed without questions
        QString prefix;
    } cases[] = {{"a replace question", false, u"asked"_s}, {"the catalogue's restart question", true, u"cat"_s}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NewWindow();
        // The first has a module of its name installed already; the third
        // is unticked before installing (the catalogue installs all).
        QStringList files, targets;
        for (const QString& name : {u"kept"_s, u"ticked"_s, u"unticked"_s}) {
            files << picked.filePath(c.prefix + name + u".ont"_s);
            qvtest::WriteAll(files.back(), "new " + name.toUtf8());
            targets << modules + u"Bibles/"_s + c.prefix + name + u".ont"_s;
        }
        qvtest::WriteAll(targets[0], "old kept");
        // The late file is a zip of many Bibles, so that a list growing
        // under the installation would be moved in memory.
        const QString late = picked.filePath(c.prefix + u"late.zip"_s);
        QList<std::pair<QString, QByteArray>> entries;
        QStringList lateEntries;
        for (int i = 0; i < 40; ++i) {
            lateEntries << u"Bibles/%1late%2.ont"_s.arg(c.prefix).arg(i, 2, 10, QChar(u'0'));
            entries.append({lateEntries.back(), "late"});
        }
        qvtest::WriteZip(late, entries);
        const auto cleanUp = qScopeGuard([&] {
            QFile::remove(InstallListPath());
            for (const QString& t : targets)
                QFile::remove(t);
        });

        QStringList listedMeanwhile;
        bool arrived = false;
        const auto arrive = [&] {
            if (arrived)
                return;
            arrived = true;
            w->AddFileToInstallOnShow(late);
            listedMeanwhile = Captions();
        };
        int questions = 0;
        TScopedPromptService prompts({[&](const TPromptRequest&) {
            ++questions;
            arrive();
            return IDYES;
        }});
        TScopedMessageBoxHook boxes([&](const QString&, const QString&, unsigned type) {
            if ((type & 0xF) != MB_YESNO)
                return IDOK;
            arrive();
            return IDNO;
        });
        for (const QString& f : std::as_const(files))
            w->AddFileToInstallOnShow(f, c.catalogue ? TInstallOrigin::Downloaded : TInstallOrigin::Picked);
        if (c.catalogue)
            w->RunInstallOnDisplay();
        ShowAndList();
        if (!c.catalogue) {
            w->FilesList()->item(2)->setCheckState(Qt::Unchecked);
            w->findChild<QPushButton*>(u"cmdInstallSelected"_s)->click();
        }

        ASSERT_TRUE(arrived);
        EXPECT_EQ(questions, c.catalogue ? 0 : 1);
        EXPECT_EQ(listedMeanwhile, files);
        // The kept module is replaced at the next start; the others are in
        // place now.
        const QString list = QString::fromUtf8(qvtest::ReadAll(InstallListPath()));
        EXPECT_TRUE(list.contains(targets[0] + u'=')) << list.toStdString();
        EXPECT_EQ(qvtest::ReadAll(targets[1]), "new ticked");
        EXPECT_EQ(QFileInfo::exists(targets[2]), c.catalogue);
        for (const QString& entry : std::as_const(lateEntries))
            EXPECT_FALSE(QFileInfo::exists(modules + entry)) << entry.toStdString();

        // The window comes back by itself with the late file listed.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(Captions(), lateEntries);
        w->reject();
    }
}

// Files the catalogue downloaded go once the window hides (installed or
// not), like the window's own downloads; a picked file stays.
TEST_F(InstallWindow, DownloadedFilesGoWhenTheWindowHides)
{
    NewWindow();
    const QString downloaded = picked.filePath(u"dl/fetched.ont"_s);
    const QString own = picked.filePath(u"own.ont"_s);
    QDir().mkpath(picked.filePath(u"dl"_s));
    qvtest::WriteAll(downloaded, "fetched");
    qvtest::WriteAll(own, "own");
    w->AddFileToInstallOnShow(downloaded, TInstallOrigin::Downloaded);
    w->AddFileToInstallOnShow(own, TInstallOrigin::Picked);
    ShowAndList();
    EXPECT_EQ(Captions(), (QStringList{downloaded, own}));
    w->reject();
    EXPECT_FALSE(QFileInfo::exists(downloaded));
    EXPECT_FALSE(QFileInfo::exists(picked.filePath(u"dl"_s)));
    EXPECT_TRUE(QFileInfo::exists(own));
}

// Unpacking shows the progress row in the place kept for it: the window
// keeps its size, whatever the entry's name, and the row hides again.
TEST_F(InstallWindow, TheProgressRowKeepsTheWindowsSize)
{
    ShowAndList();
    const QSize before = w->size();
    auto* bar = w->findChild<QProgressBar*>(u"ProgressBar"_s);
    for (const QString& text : {u"Extracting [Bibles/a.ont]..."_s, u"Extracting [%1]..."_s.arg(QString(300, u'x'))}) {
        SCOPED_TRACE(text.size());
        w->Installer().OnExtracting(text);
        QCoreApplication::processEvents();
        EXPECT_TRUE(bar->isVisible());
        EXPECT_EQ(w->size(), before);
        w->Installer().OnExtracting({});
        QCoreApplication::processEvents();
        EXPECT_FALSE(bar->isVisible());
        EXPECT_EQ(w->size(), before);
    }
}

// The archive password box does not show what is typed.
TEST_F(InstallWindow, ThePasswordBoxHidesTheTypedText)
{
    ShowAndList();
    std::optional<QLineEdit::EchoMode> echo;
    QString prompt;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, w.get(), [&] {
        if (auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
            echo = box->textEchoMode();
            prompt = box->labelText();
            box->reject();
        }
    });
    look.start(10);
    QString password;
    EXPECT_FALSE(w->Installer().AskPassword(picked.filePath(u"locked.zip"_s), password));
    EXPECT_EQ(echo, std::optional<QLineEdit::EchoMode>(QLineEdit::Password));
    EXPECT_EQ(prompt, _rcw(u"rc_instmod_passmsg"_s));
}

// An address that gives no file is told about and asked again; Cancel ends
// the asking with nothing listed. One that gives a module lists it, and the
// downloaded file goes when the window is hidden.
TEST_F(InstallWindow, DownloadByAddress)
{
    TLocalHttpServer srv;
    ASSERT_TRUE(srv.Listening());
    srv.Route("/words.ont", TLocalHttpReply::Text("a downloaded Bible text", 200, "application/octet-stream"));
    const struct {
        const char* name;
        QString url;
        QStringList told;
        QStringList captions;
    } cases[] = {
        {"a missing file",
         srv.Url(u"/missing.ont"_s),
         {GlobalUtils::FormatSafe(_rcw(u"rc_dlf_err"_s), {u"..."_s}), _rcw(u"rc_instmod_invalidurl"_s)},
         {}},
        {"a module", srv.Url(u"/words.ont"_s), {}, {u"words.ont"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShowAndList();
        QStringList asked, told;
        w->InputQuery = [&](const QString& caption, const QString& prompt, QString& value, bool password) {
            asked << caption + u'|' + prompt + (password ? u"|password"_s : QString());
            if (asked.size() > 1)
                return false;
            value = c.url;
            return true;
        };
        // The download window's error is passed over (Ignore).
        TScopedMessageBoxHook boxes([&](const QString& text, const QString&, unsigned type) {
            told << text;
            return (type & 0xF) == MB_ABORTRETRYIGNORE ? IDIGNORE : IDOK;
        });
        w->findChild<QPushButton*>(u"cmdDownload"_s)->click();
        const QString question = u"Quorvel|"_s + _rcw(u"rc_instmod_enterurl"_s);
        const QStringList expected = c.captions.isEmpty() ? QStringList{question, question} : QStringList{question};
        EXPECT_EQ(asked, expected);
        EXPECT_EQ(told, c.told);
        QStringList names;
        for (const QString& caption : Captions())
            names << QFileInfo(caption).fileName();
        EXPECT_EQ(names, c.captions);
        const QStringList downloaded = w->FilesToDeleteOnHide();
        w->reject();
        for (const QString& f : downloaded) {
            EXPECT_FALSE(QFileInfo::exists(f)) << f.toStdString();
        }
    }
}

}  // namespace
