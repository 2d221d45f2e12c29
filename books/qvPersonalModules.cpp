/*
 * Gives a configuration its starting note modules, at most once. A flag in the configuration store
 * decides whether to look at all; a scan of the manager's list then settles which of the two kinds
 * is lacking. For each, a folder is chosen, the file is created, and the result goes first to the
 * file registry and then to the manager, which owns it from there. Failures are caught at two
 * levels: around each module, so one cannot stop the other, and around the whole check.
 */
#include "qvPersonalModules.h"

#include "qvDebug.h"
#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvModule.h"
#include "qvModuleManager.h"

#include <QFileInfo>

#include <exception>
#include <memory>

namespace {

const QString kGeneral = QStringLiteral("general");
const QString kCheckedKey = QStringLiteral("checked.default.personal.modules");
// The content type our editor writes.
const QString kContentType = QStringLiteral("rtf");

// The first of the user-data folder's subfolders that exists, else the
// user-data folder itself.
QString FolderFor(const QStringList& subfolders)
{
    // The subfolder name is appended directly, so the data folder's path has to end in a
    // separator, as the result does. With {"Commentaries", "Books"} and only "Books" present, the
    // commentary's path ends in "Books/Verse-notes.cmt.qvm".
    const QString data = GetUserDataFolder();
    for (const QString& sub : subfolders)
        if (QFileInfo(data + sub).isDir())
            return data + sub + u'/';
    return data;
}

// Makes one module and hands it to the registry and the manager; a failure
// is traced and the module skipped.
template <class Make>
void CreateAndRegister(TModuleManager& modules, const QString& path, Make make)
{
    try {
        // If make raises, neither list hears of the path; if the registry call raises, md still
        // owns the module and frees it.
        std::unique_ptr<TModule> md = make(path);
        TFileManager::AddFileToKnownFiles(path);
        modules.AddNewModule(std::move(md));
    } catch (const EQvException& e) {
        debug(QStringLiteral("Personal module not made: ") + path + QStringLiteral(": ") + e.Message());
    } catch (const std::exception& e) {
        debug(QStringLiteral("Personal module not made: ") + path + QStringLiteral(": ") + QString::fromLocal8Bit(e.what()));
    }
}

}  // namespace

void CheckAndCreatePersonalModules(TModuleManager& modules)
{
    try {
        // Without a configuration store the flag can be neither read nor set, so nothing is made.
        if (!iniFile || iniFile->ReadBool(kGeneral, kCheckedKey, false))
            return;
        bool haveCmt = false;
        bool haveBook = false;
        for (const TModule* md : modules.Modules()) {
            // Modules that are not the user's own don't count, however many commentaries or books
            // are installed.
            if (!md->GetIsUserModule())
                continue;
            haveCmt = haveCmt || dynamic_cast<const TCommentary*>(md);
            haveBook = haveBook || dynamic_cast<const TBook*>(md);
            if (haveCmt && haveBook)
                break;
        }
        if (!haveCmt) {
            const QString path = FolderFor({QStringLiteral("Commentaries"), QStringLiteral("Books")})
                                 + QStringLiteral("Verse-notes.cmt.qvm");
            CreateAndRegister(modules, path, [](const QString& p) -> std::unique_ptr<TModule> {
                const QString descr = _rcw(QStringLiteral("rc_mycmt_descr"));
                return TCommentary::Create(p, _rcw(QStringLiteral("rc_mycmt_title")), descr, descr, kContentType);
            });
        }
        if (!haveBook) {
            const QString path = FolderFor({QStringLiteral("Books")}) + QStringLiteral("Subject-notes.gbk.qvm");
            CreateAndRegister(modules, path, [](const QString& p) -> std::unique_ptr<TModule> {
                const QString descr = _rcw(QStringLiteral("rc_mybook_descr"));
                return TBook::Create(p, _rcw(QStringLiteral("rc_mybook_title")), descr, descr, kContentType);
            });
        }
        // Also reached when CreateAndRegister caught a failure, so that module is not tried again
        // at the next start.
        iniFile->WriteBool(kGeneral, kCheckedKey, true);
    } catch (const EQvException& e) {
        // Checked again at the next start: the flag stays unset.
        debug(QStringLiteral("Personal modules not checked: ") + e.Message());
    } catch (const std::exception& e) {
        debug(QStringLiteral("Personal modules not checked: ") + QString::fromLocal8Bit(e.what()));
    }
}
