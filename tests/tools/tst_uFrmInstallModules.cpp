// The install window over the installer, under a scratch home: what it
// lists, the count under the list, a drop, the installation with its restart
// question, and a download by address against a local server.
#include "uFrmInstallModules.h"

#include "qvConst.h"
#include "qvFolders.h"
#include "qvLang.h"
#include "qvLocalHttpServer.h"
#include "qvMessages.h"
#include "qvTestUtil.h"
#include "uUtils.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Writes a zip of (path, bytes) entries.
void IfwWriteZip(const QString& path, const QList<std::pair<QString, QByteArray>>& entries)
{
    struct archive* a = archive_write_new();
    ASSERT_EQ(archive_write_set_format_zip(a), ARCHIVE_OK);
    ASSERT_EQ(archive_write_open_filename(a, QFile::encodeName(path).constData()), ARCHIVE_OK);
    for (const auto& [name, data] : entries) {
        struct archive_entry* e = archive_entry_new();
        archive_entry_set_pathname_utf8(e, name.toUtf8().constData());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_size(e, data.size());
        ASSERT_EQ(archive_write_header(a, e), ARCHIVE_OK);
        ASSERT_EQ(archive_write_data(a, data.constData(), size_t(data.size())), data.size());
        archive_entry_free(e);
    }
    ASSERT_EQ(archive_write_close(a), ARCHIVE_OK);
    archive_write_free(a);
}

class InstallWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        root = new QTemporaryDir;
        qvtest::UseScratchProgram(root->path());
        qvtest::UseEnglishLocalization(root->filePath(u"langs"_s));
    }
    static void TearDownTestSuite()
    {
        delete root;
        root = nullptr;
    }
    void SetUp() override { w = std::make_unique<TfrmInstallModules>(); }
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

    static inline QTemporaryDir* root = nullptr;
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
    IfwWriteZip(zip, {{u"Bibles/zipped.ont"_s, "a zipped Bible text"}});
    const QString modules = GetCommonModulesFolder();

    int closed = 0;
    TScopedFrameServices frame{FrameServicesSlot(), {[&] { ++closed; }}};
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
