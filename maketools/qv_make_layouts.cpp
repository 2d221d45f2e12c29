// qv_make_layouts <file>: writes the program's layout templates
// ("default.layouts.qvm") at build time.
//
// The main window of the program is made on the offscreen platform in a
// scratch program folder of its own (one plain-text Bible, the built-in
// English language file, the user's folders pointed into the scratch folder
// so nothing of the user's is read or written), put into each template's
// arrangement and asked for its layout text. An existing file is replaced
// only once every template was made.

#include "bsPolyglotUn.h"
#include "qVIniFiles.h"
#include "qvBookNames.h"
#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvMainReaderForm.h"
#include "qvPredefinedLayouts.h"
#include "qvVerseLists.h"
#include "qvVersification.h"
#include "qvVolumeManager.h"
#include "qvWidgetServices.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <exception>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A Bible of plain lines, one per verse: the window needs one to show views.
bool MakeStandInBible(const QString& folder)
{
    QByteArray bytes("\xEF\xBB\xBF");
    for (int vi = 1; vi <= VERSE_COUNT; ++vi)
        bytes += "Verse " + QByteArray::number(vi) + "\r\n";
    return QDir().mkpath(folder) && WriteFile(folder + u"/Layouts.ont"_s, bytes);
}

// The offscreen platform's notes (no raise(), no size hints) are no news
// in a build log; warnings and worse of the program still show.
void QuietOffscreenNotes(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (type == QtDebugMsg || type == QtInfoMsg || msg.startsWith(u"This plugin does not support"_s))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(msg));
}

int Fail(const QString& why)
{
    std::fprintf(stderr, "qv_make_layouts: %s\n", qPrintable(why));
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QV_HEADLESS_MESSAGES", "1");
    qputenv("QV_NO_XDG_REFRESH", "1");
    qInstallMessageHandler(QuietOffscreenNotes);
    QTemporaryDir root;
    if (!root.isValid())
        return Fail(u"no scratch folder"_s);
    for (const char* d : {"data", "state", "config"})
        qputenv(QByteArray("XDG_") + QByteArray(d).toUpper() + "_HOME", (root.path() + u'/' + QLatin1String(d)).toUtf8());
    const QString runtime = root.filePath(u"runtime"_s);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    QApplication app(argc, argv);
    if (argc != 2)
        return Fail(u"usage: qv_make_layouts <default.layouts.qvm>"_s);
    const QString target = QFile::decodeName(argv[1]);
    BindWidgetServices();

    const QString prog = root.filePath(u"prog"_s);
    const QString langs = root.filePath(u"langs"_s);
    if (!MakeStandInBible(prog + u"/Bibles"_s) || !QDir().mkpath(langs) ||
        !WriteFile(langs + u"/english.lng"_s, DefaultLanguageFileBytes()))
        return Fail(u"cannot fill the scratch program folder"_s);
    SetRunDir(prog);
    g_CompactMode = false;
    ResetFolderCache();
    CreateKnownFolders(false);
    TbsCorePolyglot::CreateCore();
    g_polMgr = new TbsPolyglotManager();
    g_polMgr->SetLangsDir(langs);
    g_polMgr->SetCurrentLang(u"english"_s);
    _reset_lang();
    g_ProcessThresholdMB = 1000;
    g_ProcessMemoryUsageMB = 10;

    QStringList texts;
    try {
        for (const TLayoutTemplate& t : PredefinedLayoutTemplates()) {
            // Every template starts from a window of its own on a fresh
            // configuration.
            iniFile = std::make_unique<TqVMemIniFileEx>(prog + u"/config.ini"_s);
            qvFileManagerFinalize();
            TFileManager::AddPathToKnownFilePaths(prog);
            g_volMgr = std::make_unique<TVolumeManager>();
            {
                // Not a reader's first run, which adds a book and a search
                // view: the window starts with its Bible view only and the
                // template adds what it holds.
                TMainReaderForm form;
                form.FirstRun = false;
                form.resize(1200, 800);
                form.show();
                QApplication::processEvents();
                if (form.BibleViews().isEmpty())
                    return Fail(u"the window shows no Bible view"_s);
                texts << TemplateLayoutText(form, t);
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            g_volMgr.reset();
            qvFileManagerFinalize();
            iniFile.reset();
        }
        const QString tmp = target + u".new"_s;
        QFile::remove(tmp);
        {
            TLayouts set(tmp, u"Layout templates"_s, true);
            WritePredefinedLayouts(set, texts);
        }
        QFile::remove(target);
        if (!QFile::rename(tmp, target))
            return Fail(u"cannot write "_s + target);
    } catch (const std::exception& e) {
        return Fail(QString::fromUtf8(e.what()));
    }
    return 0;
}
