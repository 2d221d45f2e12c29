#include "qvInstallModules.h"

#include "qvConst.h"
#include "qvDebug.h"
#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvLang.h"
#include "qvModuleFormat.h"
#include "qvPrompt.h"
#include "qvSQLite3.h"
#include "qvSystem.h"
#include "qvVersification.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

QString WithSlash(const QString& p)
{
    return p.isEmpty() || p.endsWith(u'/') ? p : p + u'/';
}

QString Ext(const QString& name)
{
    const QString n = QFileInfo(name).fileName();
    const qsizetype dot = n.lastIndexOf(u'.');
    return dot < 0 ? QString() : n.mid(dot);
}

QString FileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

bool IsProgramFile(const QString& name)
{
    return TFileManager::IsQuorvelFile(name) || TFileManager::IsHueloomeryFile(name);
}

// The config type of a book module: 0 when it has none, -1 when the file
// cannot be read as SQLite.
int BookModuleType(const QString& file)
{
    if (!QFileInfo(file).isFile())
        return -1;
    sqlite3* db = nullptr;
    int type = -1;
    try {
        db = sql_open(file);
        sqlite3_stmt* stmt = sql_prepare(db, u"select value from config where name=\"type\""_s);
        if (stmt) {
            type = 0;
            try {
                if (sql_next(stmt))
                    type = sql_int(stmt, 0);
            } catch (...) {
                type = -1;
            }
            sql_close(db, stmt);
        }
    } catch (...) {
        type = -1;
    }
    if (db)
        sqlite3_close(db);
    return type;
}

// Installed files get the usual permissions: the owner writes, all read;
// program files may also be run by all.
void SetNormalPermissions(const QString& file, bool program = false)
{
    QFileDevice::Permissions p = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                 QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (program)
        p |= QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    QFile::setPermissions(file, p);
}

// Puts source at target whole: renamed when both lie on one file system,
// else copied under a temporary name beside the target and renamed over it
// once all of it is on disk (GlobalUtils::FileCopy), the source removed
// after a move. A kill at any moment leaves the old target or the new one,
// never a part of it under its name.
bool PlaceWhole(const QString& source, const QString& target, bool move)
{
    if (move && ::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    try {
        GlobalUtils::FileCopy(source, target, true);
    } catch (const std::exception& e) {
        // The caller tells the reader; the old target was never touched.
        debug(u"Install: %1 not placed at %2: %3"_s.arg(source, target, QString::fromUtf8(e.what())));
        return false;
    }
    if (move)
        QFile::remove(source);
    return true;
}

// A file opened read-only for a few questions about its config, so that
// asking never makes or changes a file. The program reads config names in
// any letter case, and so do the questions.
class TConfigPeek {
public:
    // What a question got: a row, no row (or no such table, or no
    // database), or no answer because another program holds the file.
    enum class TAnswer { Row, None, Busy };

    explicit TConfigPeek(const QString& file)
    {
        if (!QFileInfo(file).isFile())
            return;
        if (sqlite3_open_v2(QFile::encodeName(file).constData(), &FDb, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(FDb);
            FDb = nullptr;
            return;
        }
        sqlite3_busy_timeout(FDb, 2000);
    }
    ~TConfigPeek() { sqlite3_close(FDb); }
    TConfigPeek(const TConfigPeek&) = delete;
    TConfigPeek& operator=(const TConfigPeek&) = delete;

    bool IsOpen() const { return FDb; }
    // The first row's first column goes to value when asked for.
    TAnswer Ask(const char* sql, QString* value = nullptr) const
    {
        if (!FDb)
            return TAnswer::None;
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(FDb, sql, -1, &st, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(st);
        if (rc == SQLITE_ROW && value)
            *value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        const int base = rc & 0xFF;
        return rc == SQLITE_ROW                                     ? TAnswer::Row
               : (base == SQLITE_BUSY || base == SQLITE_LOCKED) ? TAnswer::Busy
                                                                  : TAnswer::None;
    }
    // The config value of name (lower case), trimmed; empty when absent.
    QString Value(const char* name) const
    {
        const QByteArray sql =
            QByteArray("select trim(value) from config where lower(name)='") + name + "' limit 1";
        QString v;
        Ask(sql.constData(), &v);
        return v;
    }

private:
    sqlite3* FDb = nullptr;
};

}  // namespace

bool HoldsReadersWork(const QString& target, const QString& replacement)
{
    using TAnswer = TConfigPeek::TAnswer;
    const TConfigPeek old(target);
    if (!old.IsOpen())
        return false;
    // A file that would not tell (another program holds it) is taken for
    // the reader's.
    if (old.Ask("select 1 from config where lower(name)='user' and trim(value)='1' limit 1") != TAnswer::None)
        return true;
    if (old.Ask("select 1 from instance where status=1 limit 1") != TAnswer::None)
        return true;
    // A plan the wizard made before it marked its plans carries "user" 0
    // like a published one. Its id is a new one of its own, which no other
    // file shares: a plan is replaced only by a copy of itself (a newer
    // version of the same id), and templates are the maker's.
    if (old.Value("type") != u"5"_s || old.Value("template") == u"1"_s)
        return false;
    const TConfigPeek incoming(replacement);
    const auto idOf = [&target](const TConfigPeek& db) {
        const QString id = db.Value("id");
        return ModuleIdIsEmpty(id) ? ModuleIdFromFileName(target) : id;
    };
    const bool samePlan = incoming.IsOpen() && incoming.Value("type") == u"5"_s &&
                          idOf(incoming).compare(idOf(old), Qt::CaseInsensitive) == 0;
    return !samePlan;
}

namespace {

QString Msg(const char* key, const QStringList& args = {})
{
    return GlobalUtils::FormatSafe(_rcw(QString::fromLatin1(key)), args);
}

}  // namespace

QString InstallFileRefusal(const QString& path)
{
    // stat() only: a pipe would block an open, a device never ends.
    const QFileInfo fi(path);
    if (!fi.exists())
        return Msg("rc_instmod_missing", {path});
    if (!fi.isFile())
        return Msg("rc_instmod_notafile", {path});
    if (fi.size() == 0)
        return Msg("rc_instmod_emptyfile", {path});
    if (fi.size() > INSTALL_MAX_FILE_SIZE)
        return Msg("rc_instmod_toolarge", {path, QString::number(INSTALL_MAX_FILE_SIZE / (1024 * 1024)) + u" MB"_s});
    return {};
}

namespace {

// A whole Bible text: one line per verse of its kind, then its property
// lines up to a last line end, all of it text in its encoding (UTF-8 after
// its byte order mark, UTF-16 after one of those, else 8-bit). A cut
// download ends inside a line; random bytes hold bytes no text has. The
// file is read once, a block at a time.
QString BibleTextProblem(const QString& path, const QString& ext)
{
    const int wanted = ext.compare(u".ont"_s, Qt::CaseInsensitive) == 0   ? VERSE_COUNT
                       : ext.compare(u".ot"_s, Qt::CaseInsensitive) == 0 ? OT_VERSE_COUNT
                                                                           : VERSE_COUNT - OT_VERSE_COUNT;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return u"it cannot be read (%1)"_s.arg(f.errorString());
    const QByteArray bom = f.peek(3);
    std::optional<QStringDecoder> decoder;
    if (bom.startsWith("\xEF\xBB\xBF"))
        decoder.emplace(QStringDecoder::Utf8);
    else if (bom.startsWith("\xFF\xFE"))
        decoder.emplace(QStringDecoder::Utf16LE);
    else if (bom.startsWith("\xFE\xFF"))
        decoder.emplace(QStringDecoder::Utf16BE);
    qint64 lines = 0;
    qint64 badLine = -1;
    bool properties = false, lineHasEq = false, lineEmpty = true;
    QChar last = u'\n';
    QByteArray block;
    QString text;
    while (!(block = f.read(1 << 20)).isEmpty()) {
        const QStringView chars = decoder ? QStringView(text = decoder->decode(block)) : QStringView();
        const qsizetype n = decoder ? chars.size() : block.size();
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = decoder ? chars[i].unicode() : char16_t(quint8(block[i]));
            if (c == u'\n') {
                if (lines >= wanted && lineHasEq)
                    properties = true;
                ++lines;
                lineHasEq = false;
                lineEmpty = true;
            } else {
                if (c < 0x20 && c != u'\t' && c != u'\r' && badLine < 0)
                    badLine = lines + 1;
                if (c == u'=' && !lineEmpty)
                    lineHasEq = true;
                if (c != u'\r' && c != u' ')
                    lineEmpty = false;
            }
            last = QChar(c);
        }
        if (decoder && decoder->hasError() && badLine < 0)
            badLine = lines + 1;  // within the last block read
    }
    if (f.error() != QFileDevice::NoError)
        return u"it cannot be read (%1)"_s.arg(f.errorString());
    if (last != u'\n') {
        if (lines >= wanted && lineHasEq)
            properties = true;
        ++lines;  // a last line without a line end
    }
    if (lines < wanted)
        return u"it holds %1 of the %2 verse lines of a Bible text of its kind"_s.arg(lines).arg(wanted);
    if (badLine >= 0)
        return u"near line %1 it holds bytes no text of its encoding has"_s.arg(badLine);
    if (!properties)
        return u"it holds no properties after its verse lines"_s;
    if (last != u'\n')
        return u"its last line is cut short"_s;
    return {};
}

// A whole SQLite database that can be read; a book module also has its
// settings table.
QString DatabaseProblem(const QString& path, bool bookModule)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return u"it cannot be read (%1)"_s.arg(f.errorString());
    QByteArray head = f.read(100);
    if (head.size() < 100 || !head.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return u"it is not a module database"_s;
    // A journal beside the file is of a write that was cut short, and the
    // file is whole only once it is played back: a read-only connection
    // cannot, so one that may write does it first, as the program's own
    // first open would, and is closed before the file is judged.
    if (QFileInfo::exists(path + u"-journal"_s) || QFileInfo::exists(path + u"-wal"_s)) {
        sqlite3* rw = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &rw, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(rw, 2000);
            sqlite3_exec(rw, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
        }
        sqlite3_close(rw);
        f.seek(0);
        head = f.read(100);
    }
    const qint64 size = f.size();
    f.close();
    if (head.size() < 100)
        return u"it is not a module database"_s;
    const auto be = [&head](int at, int bytes) {
        quint32 v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | quint8(head[at + i]);
        return v;
    };
    const quint32 raw = be(16, 2);
    const qint64 pageSize = raw == 1 ? 65536 : raw;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return u"it is not a module database"_s;
    // The page count of the header is current when its "valid for" number
    // is the change counter (every writer since 2010 keeps it so).
    const qint64 pages = be(28, 4);
    if (pages > 0 && be(92, 4) == be(24, 4) && size < pages * pageSize)
        return u"it holds %1 of the %2 bytes of its database"_s.arg(size).arg(pages * pageSize);
    if (size % pageSize != 0)
        return u"its database ends in the middle of a page"_s;
    // A journal beside the file is of a write that was cut short: a
    // read-only connection cannot play it back and so could not read the
    // file; one that may write rolls it back first, as the program's own
    // first open would, and is closed before the file is used.
    const bool journalBeside = QFileInfo::exists(path + u"-journal"_s) || QFileInfo::exists(path + u"-wal"_s);
    sqlite3* db = nullptr;
    QString problem;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                        journalBeside ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        problem = u"its database cannot be opened"_s;
    } else {
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt* st = nullptr;
        const char* sql = bookModule ? "select count(*) from sqlite_master where lower(name)='config'"
                                     : "select count(*) from sqlite_master";
        int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(st);
        if (rc != SQLITE_ROW)
            problem = u"its database cannot be read (%1)"_s.arg(QString::fromUtf8(sqlite3_errmsg(db)));
        else if (bookModule && sqlite3_column_int(st, 0) == 0)
            problem = u"it holds no module settings"_s;
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return problem;
}

}  // namespace

QString ModuleFileProblem(const QString& path, const QString& kindName)
{
    const QFileInfo fi(path);
    if (!fi.isFile())
        return u"it is not a file"_s;
    if (fi.size() == 0)
        return u"it is empty"_s;
    const QString ext = Ext(kindName.isEmpty() ? path : kindName);
    if (TFileManager::IsBibleModExt(ext.toLower()))
        return BibleTextProblem(path, ext);
    if (ext.compare(u".qvm"_s, Qt::CaseInsensitive) == 0)
        return DatabaseProblem(path, true);
    if (TFileManager::IsBiblicalDBFileExt(ext.toLower()))
        return DatabaseProblem(path, false);
    return {};
}

QString FindBestPathForModule(const QString& path, const QString& baseModDir, const QString& fullModPath)
{
    QString result;
    try {
        const QString name = FileName(path);
        const QString dir = WithSlash(baseModDir.isEmpty() ? GetCommonModulesFolder() : baseModDir);
        const QString ext = Ext(name);
        const auto inFolder = [&](const QString& folder, bool create) {
            if (create)
                QDir().mkpath(dir + folder);
            return folder + u'/' + name;
        };
        // A known copy is replaced where it lies. Whether it can be written
        // is asked of its own folder, where the file will go.
        const QString known = TFileManager::GetFilePath(name);
        if (!known.isEmpty() && GlobalUtils::IsFolderWritable(QFileInfo(known).absolutePath()))
            result = known;
        else if (TFileManager::IsBibleModExt(ext))
            result = inFolder(u"Bibles"_s, true);
        else if (TFileManager::IsQuorvelFile(name) || TFileManager::IsLngFileExt(ext) ||
                 TFileManager::IsTxtFileExt(ext) || TFileManager::IsSqliteFile(name) ||
                 TFileManager::IsChmFileExt(ext))
            result = name;  // program-folder files
        else if (TFileManager::IsSknFileExt(ext) || TFileManager::IsHueloomeryFile(name))
            result = inFolder(u"Skins"_s, true);
        else if (TFileManager::IsSpellFileExt(ext))
            result = inFolder(u"Spelling"_s, true);
        else if (TFileManager::IsImgFileExt(ext))
            result = inFolder(u"Backgrounds"_s, true);
        else if (TFileManager::IsBiblicalDBFileExt(ext))
            result = inFolder(u"BiblicalLngDatabases"_s, true);
        else {
            const int type = BookModuleType(fullModPath);
            if (type < 0)
                result = u"Books/"_s + name;  // not SQLite: still installed with the books
            else if (type == 2 && QFileInfo(dir + u"Commentaries"_s).isDir())
                result = u"Commentaries/"_s + name;
            else if (type == 5 && QFileInfo(dir + u"Reading Plans"_s).isDir())
                result = u"Reading Plans/"_s + name;
            else
                result = inFolder(u"Books"_s, true);
        }
    } catch (...) {
    }
    return result.isEmpty() ? path : result;
}

QString MakeInstallTempFolder()
{
    QTemporaryDir dir(QDir::tempPath() + u"/qvinstmod_XXXXXX"_s);
    if (!dir.isValid())
        return {};
    dir.setAutoRemove(false);
    return dir.path();
}

void SafeDeleteExtraceTempDir(const QString& path)
{
    if (path.isEmpty())
        return;
    const QString temp = WithSlash(QFileInfo(QDir::tempPath()).canonicalFilePath());
    QString p = QFileInfo(path).canonicalFilePath();
    if (p.isEmpty())
        p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (temp.size() < 2 || !p.startsWith(temp))
        return;
    const QString first = p.mid(temp.size()).section(u'/', 0, 0);
    if (!first.startsWith(u"qvinstmod_"_s))
        return;
    const QFileInfo folder(temp + first);
    if (folder.isDir() && !folder.isSymLink())
        QDir(folder.filePath()).removeRecursively();
}

QString InstallListPath()
{
    return GetAppCacheFolder() + u"install.modules.list"_s;
}

bool AddInstallListLine(QStringList& lines, const QString& target, const QString& source)
{
    QString why;
    if (!InstallListLineAllowed(target, source, QString(), &why)) {
        debug(u"Install list: line not written (%1): %2=%3"_s.arg(why, target, source));
        return false;
    }
    lines.append(target + u'=' + source);
    return true;
}

// ---- TModuleInstaller ----

int TModuleInstaller::Password(const QString& archivePath, QString& password)
{
    password.clear();
    const qsizetype at = FPasswordNames.indexOf(archivePath);
    if (!archivePath.isEmpty() && at >= 0 && !FPasswordValues[at].isEmpty()) {
        password = FPasswordValues[at];
        FPasswordGiven = true;
        return QVZ_S_OK;
    }
    QString typed;
    if (!AskPassword || !AskPassword(archivePath, typed)) {
        FPasswordCancelled = true;
        return QVZ_E_ABORT;
    }
    if (at >= 0)
        FPasswordValues[at] = typed;
    else {
        FPasswordNames.append(archivePath);
        FPasswordValues.append(typed);
    }
    password = typed;
    FPasswordGiven = !typed.isEmpty();
    return QVZ_S_OK;
}

void TModuleInstaller::DropPassword(const QString& archivePath)
{
    const qsizetype at = FPasswordNames.indexOf(archivePath);
    if (at >= 0) {
        FPasswordNames.removeAt(at);
        FPasswordValues.removeAt(at);
    }
}

void TModuleInstaller::Reset()
{
    FPasswordNames.clear();
    FPasswordValues.clear();
    FYesToAll = false;
    ForgetUnpacked();
}

void TModuleInstaller::ForgetUnpacked()
{
    FUnpackedArchives.clear();
    FUnpackedBytes.clear();
    FFontArchives.clear();
}

bool TModuleInstaller::Extract(const TExtractInfo& info, const QString& entryPath, const QString& outputFolder,
                               bool keepFolders, const TQvzProgressCallback& progress,
                               const TQvzPasswordCallback& password)
{
    qsizetype at = FUnpackedArchives.indexOf(info.ArchivePath);
    if (at < 0) {
        FUnpackedArchives.append(info.ArchivePath);
        FUnpackedBytes.append(0);
        at = FUnpackedArchives.size() - 1;
    }
    TQvzLimits limits = Limits;
    limits.MaxEntrySize =
        std::max<qint64>(0, QVZ_SizeBound(Limits, QFileInfo(info.ArchivePath).size()) - FUnpackedBytes[at]);
    qint64 written = 0;
    const auto counting = [&](bool total, qint64 value) {
        if (!total)
            written = value;
        return progress ? progress(total, value) : QVZ_S_OK;
    };
    if (!QVZ_ExtractFileFromArchive(info.ArchivePath, info.CLS, entryPath, outputFolder, keepFolders, counting,
                                    password, limits))
        return false;
    FUnpackedBytes[at] += written;
    return true;
}

void TModuleInstaller::ListFiles(const QStringList& files, TInstallOrigin origin, QList<TInstallItem>& items)
{
    const auto passwordCb = [this](const QString& archive, QString& password) { return Password(archive, password); };
    const auto refusedProgram = [origin](const QString& name, const QString& from) {
        if (origin != TInstallOrigin::Downloaded || !IsProgramFile(name))
            return false;
        debug(u"Install: program file %1 of a download not listed (%2)"_s.arg(name, from));
        return true;
    };
    bool firstEmpty = true, moreEmpty = false;
    for (const QString& path : files) {
        // Nothing is opened that is no file, nor read that cannot be one.
        const auto refused = [&path] {
            const QString refusal = InstallFileRefusal(path);
            if (!refusal.isEmpty())
                NotifyUser(refusal);
            return !refusal.isEmpty();
        };
        if (TFileManager::IsQVModuleFileFromExt(path)) {
            if (refusedProgram(FileName(path), path))
                continue;
            const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
            const QStringList known = TFileManager::GetAllFiles();
            if (known.contains(path) || known.contains(clean)) {
                NotifyUser(Msg("rc_instmod_inuse", {path}));
                continue;
            }
            const bool listed = std::any_of(items.cbegin(), items.cend(), [&](const TInstallItem& i) {
                return !i.Extract && i.FilePath.compare(path, Qt::CaseInsensitive) == 0;
            });
            if (listed || refused())
                continue;
            if (const QString problem = ModuleCheck ? ModuleCheck(path, path) : QString(); !problem.isEmpty()) {
                debug(u"Install: %1 not listed: %2"_s.arg(path, problem));
                NotifyUser(Msg("rc_instmod_notamodule", {path, problem}));
                continue;
            }
            items.append({path, path, std::nullopt, origin, true});
            continue;
        }
        if (refused())
            continue;
        QStringList entries;
        TQvzClassId cls = QVZ_CLSID0;
        bool declined = false;
        for (;;) {
            FPasswordGiven = false;
            FPasswordCancelled = false;
            cls = QVZ_GetFileList(path, entries, passwordCb);
            // A cancelled password box ends the archive without a word.
            declined = FPasswordCancelled;
            if (QVZ_SUCCESS(cls) || !FPasswordGiven)
                break;
            // The password was likely wrong: forget it and offer another try.
            DropPassword(path);
            if (AskUser(Msg("rc_instmod_extractretry", {path}), MB_YESNO | MB_ICONQUESTION, IDNO) != IDYES) {
                declined = true;
                break;
            }
        }
        if (!QVZ_SUCCESS(cls)) {
            if (declined)
                continue;
            // An archive by its name that does not open as one is most
            // likely damaged or cut short, and is told so.
            static const QStringList kArchiveExts{u".zip"_s, u".qvzip"_s, u".7z"_s, u".rar"_s, u".gz"_s,
                                                  u".bz2"_s,  u".tar"_s,   u".iso"_s, u".rpm"_s, u".deb"_s,
                                                  u".cab"_s};
            if (kArchiveExts.contains(Ext(path).toLower()))
                NotifyUser(Msg("rc_instmod_notamodule", {path, u"it does not open as an archive"_s}));
            else
                NotifyUser(Msg("rc_instmod_unknowntype", {path}));
            continue;
        }
        QStringList fonts;
        for (const QString& e : std::as_const(entries))
            if (TFileManager::IsFontFileExt(Ext(e)))
                fonts.append(e);
        // Installer archives keep no folders: their entries go by name.
        const bool installer = Ext(path).compare(u".exe"_s, Qt::CaseInsensitive) == 0;
        const qsizetype before = items.size();
        for (const QString& e : std::as_const(entries)) {
            if (!TFileManager::IsQVModuleFileFromExt(e) || refusedProgram(FileName(e), path))
                continue;
            // Text files of the program (its notices) lie at an archive's
            // root; texts in its folders are no part of a module and would
            // be scattered over the program folder.
            if (TFileManager::IsTxtFileExt(Ext(e).toLower()) && QString(e).replace(u'\\', u'/').contains(u'/'))
                continue;
            TExtractInfo info;
            info.ArchivePath = path;
            info.ItemPath = e;
            info.CLS = cls;
            info.Fonts = fonts;
            if (TFileManager::IsBibleModExt(Ext(e))) {
                if (entries.contains(e + u".pre.idx"_s))
                    info.PreIdxPath = e + u".pre.idx"_s;
                if (entries.contains(e + u".pre.idx3"_s))
                    info.PreIdx3Path = e + u".pre.idx3"_s;
            }
            info.TargetPath = installer ? FileName(QString(e).replace(u'\\', u'/')) : QString(e).replace(u'\\', u'/');
            items.append({info.TargetPath, path, info, origin, true});
        }
        for (const QString& e : std::as_const(entries)) {
            if (!e.endsWith(u".dic"_s))
                continue;
            const QString aff = e.left(e.size() - 4) + u".aff"_s;
            if (!entries.contains(aff)) {
                NotifyUser(Msg("rc_instmod_noaffspellfile", {path}));
                continue;
            }
            TExtractInfo info;
            info.ArchivePath = path;
            info.ItemPath = e;
            info.TargetPath = QString(e).replace(u'\\', u'/');
            info.SpellAffPath = aff;
            info.CLS = cls;
            items.append({GlobalUtils::FormatSafe(u"Spelling diciontary (%s)"_s, {e}), path, info, origin, true});
        }
        if (items.size() == before) {
            if (firstEmpty)
                NotifyUser(Msg("rc_instmod_nomodsinarch", {path}));
            else
                moreEmpty = true;
            firstEmpty = false;
        }
    }
    if (moreEmpty)
        NotifyUser(Msg("rc_instmod_nomodsinarch_more"));
}

bool TModuleInstaller::InstallEntry(const TInstallItem& item, QString& replaceOld, bool& doReplaceExternally,
                                    QString& replaceNew)
{
    replaceOld.clear();
    replaceNew.clear();
    const bool externallyBefore = doReplaceExternally;
    const QString dir = WithSlash(InstallDir.isEmpty() ? GetCommonModulesFolder() : InstallDir);
    const bool plain = !item.Extract.has_value();
    QString source, target, tempFolder, affSource;
    const auto extracting = [this](const QString& text) {
        if (OnExtracting)
            OnExtracting(text);
    };

    if (plain) {
        source = item.FilePath;
        target = FindBestPathForModule(FileName(source), dir, source);
    } else {
        const TExtractInfo& info = *item.Extract;
        tempFolder = MakeInstallTempFolder();
        if (tempFolder.isEmpty()) {
            NotifyUser(Msg("rc_instmod_tmpdirfail"));
            return false;
        }
        extracting(Msg("rc_instmod_extracting", {info.TargetPath}));
        const auto passwordCb = [this](const QString& archive, QString& password) {
            return Password(archive, password);
        };
        const auto progressCb = [this](bool total, qint64 value) {
            if (OnProgress)
                OnProgress(total, value);
            return QVZ_S_OK;
        };
        bool ok = false;
        for (;;) {
            FPasswordGiven = false;
            ok = Extract(info, info.ItemPath, tempFolder, true, progressCb, passwordCb);
            if (ok)
                break;
            // The archive library leaves nothing behind on failure; with a
            // password given, the password was likely wrong: offer another try.
            const bool withPassword = FPasswordGiven;
            DropPassword(info.ArchivePath);
            if (!withPassword ||
                AskUser(Msg("rc_instmod_extractretry", {info.ItemPath}), MB_YESNO | MB_ICONQUESTION, IDNO) != IDYES)
                break;
            SafeDeleteExtraceTempDir(tempFolder);
            tempFolder = MakeInstallTempFolder();
            if (tempFolder.isEmpty()) {
                extracting({});
                NotifyUser(Msg("rc_instmod_tmpdirfail"));
                return false;
            }
        }
        source = tempFolder + u'/' + info.ItemPath;
        if (ok) {
            target = info.TargetPath;
            if (!target.contains(u'/'))
                target = FindBestPathForModule(target, dir, source);
            // Cached password only: the companions ask nothing.
            const auto cachedOnly = [this](const QString& archive, QString& password) {
                const qsizetype at = FPasswordNames.indexOf(archive);
                password = at >= 0 ? FPasswordValues[at] : QString();
                return password.isEmpty() ? QVZ_E_ABORT : QVZ_S_OK;
            };
            for (const QString& idx : {info.PreIdxPath, info.PreIdx3Path})
                if (!idx.isEmpty() && TFileManager::IsBibleModExt(Ext(info.ItemPath)))
                    Extract(info, idx, GetAppCacheFolder(), false, {}, cachedOnly);
            // The fonts of an archive are the same for all its entries.
            const bool fontsDone = FFontArchives.contains(info.ArchivePath);
            if (!fontsDone && !info.Fonts.isEmpty())
                FFontArchives.append(info.ArchivePath);
            for (const QString& font : fontsDone ? QStringList() : info.Fonts) {
                const QString fontsFolder = tempFolder + u"/.fonts"_s;
                if (!Extract(info, font, fontsFolder, false, {}, cachedOnly))
                    continue;
                const QString name = FileName(font);
                const QString cached = GetAppCacheFolder() + name;
                QDir().mkpath(GetAppCacheFolder());
                if (PlaceWhole(fontsFolder + u'/' + name, cached, false)) {
                    SetNormalPermissions(cached);
                    TFileManager::InstallEmbeddedFont(name, {}, true);
                }
                QFile::remove(fontsFolder + u'/' + name);
            }
            // Nothing of the fonts stays, so that the folder empties once
            // the entry is placed.
            QDir(tempFolder + u"/.fonts"_s).removeRecursively();
            if (!info.SpellAffPath.isEmpty()) {
                ok = Extract(info, info.SpellAffPath, tempFolder, true, {}, cachedOnly);
                affSource = tempFolder + u'/' + info.SpellAffPath;
            }
        }
        extracting({});
        if (!ok) {
            NotifyUser(Msg("rc_instmod_extractfail", {info.ItemPath}), MB_ICONERROR);
            // Nothing usable is in it; an old target stays as it was.
            SafeDeleteExtraceTempDir(tempFolder);
            return false;
        }
    }

    // Files of the program folder.
    const QString name = FileName(target);
    const QString ext = Ext(name);
    const QString run = WithSlash(_runDir());
    const bool programFile = IsProgramFile(name) || (!plain && IsProgramFile(FileName(item.Extract->ItemPath)));
    const auto cleanUp = [&] {
        if (!tempFolder.isEmpty())
            SafeDeleteExtraceTempDir(tempFolder);
    };
    if (programFile && item.Origin == TInstallOrigin::Downloaded) {
        debug(u"Install: program file %1 of a download refused"_s.arg(name));
        cleanUp();
        return false;
    }
    if (!run.isEmpty()) {
        QString programTarget;
        if (TFileManager::IsLngFileExt(ext) || TFileManager::IsTxtFileExt(ext) || TFileManager::IsSqliteFile(name) ||
            TFileManager::IsChmFileExt(ext))
            programTarget = run + name;
        else if (!plain && (TFileManager::IsSknFileExt(ext) || TFileManager::IsHueloomeryFile(name)))
            programTarget = run + u"Skins/"_s + name;
        else if (!plain && TFileManager::IsImgFileExt(ext))
            programTarget = run + u"Backgrounds/"_s + name;
        else if (TFileManager::IsQuorvelFile(name)) {
            FUpdateFile = FileName(QCoreApplication::applicationFilePath());
            if (FUpdateFile.isEmpty())
                FUpdateFile = u"quorvel"_s;
            programTarget = run + FUpdateFile;
        }
        if (!programTarget.isEmpty()) {
            target = programTarget;
            doReplaceExternally = true;
        }
    }

    if (!QDir::isAbsolutePath(target))
        target = GlobalUtils::AppendUniqueDir(dir, target);
    target = QDir::cleanPath(target);
    // Nothing from outside replaces the reader's own work, whatever road
    // its name took here (a known file of that name, a folder in the
    // archive, another letter case): refused and named once the
    // installation ends.
    if (IsReadersOwnFileName(target) || HoldsReadersWork(target, source)) {
        debug(u"Install: %1 refused, it would replace the reader's own %2"_s.arg(item.Caption, target));
        FRefusedOwn.append(item.Caption);
        doReplaceExternally = externallyBefore;  // a refused entry hands nothing to the updater
        cleanUp();
        return false;
    }
    // An unpacked entry takes a place only when it opens as a module of its
    // kind (a picked file was asked when it was listed).
    if (const QString problem = !plain && ModuleCheck ? ModuleCheck(source, target) : QString(); !problem.isEmpty()) {
        debug(u"Install: %1 of %2 not installed: %3"_s.arg(item.Extract->ItemPath, item.Extract->ArchivePath, problem));
        NotifyUser(Msg("rc_instmod_notamodule", {item.Extract->ItemPath, problem}), MB_ICONERROR);
        doReplaceExternally = externallyBefore;
        cleanUp();
        return false;
    }
    QDir().mkpath(QFileInfo(target).absolutePath());

    bool result = false;
    bool handedOver = false;
    if (QFileInfo::exists(target) || doReplaceExternally || programFile) {
        bool yes = !programFile && (FYesToAll || TFileManager::IsSpellFileExt(ext));
        if (!yes) {
            const char* key = TFileManager::IsQuorvelFile(name)       ? "rc_instmod_targetexists_quorvel"
                              : TFileManager::IsHueloomeryFile(name) ? "rc_instmod_targetexists_hueloomery"
                                                                      : "rc_instmod_targetexists";
            QString text = Msg(key, {target, target, QString::fromUtf16(QV_BACKUP)});
            const bool otherModule = !programFile && !TFileManager::IsImgFileExt(ext) &&
                                     !TFileManager::IsSknFileExt(ext) && !TFileManager::IsLngFileExt(ext) &&
                                     !TFileManager::IsTxtFileExt(ext) && !TFileManager::IsSqliteFile(name) &&
                                     !TFileManager::IsChmFileExt(ext) && !TFileManager::IsBiblicalDBFileExt(ext);
            if (otherModule && !TFileManager::IsBibleModExt(ext))
                text += _rcw(u"rc_instmod_targetexists_warning"_s);
            const int answer = AskUser(text, MB_YESNOYESTOALL | MB_ICONQUESTION, IDNO);
            if (answer == IDYESTOALL)
                FYesToAll = true;
            yes = answer == IDYES || answer == IDYESTOALL;
        }
        if (!yes) {
            cleanUp();
            return false;
        }
        if (plain) {
            // The line names a private copy, so that a picked file changed
            // or moved before the next start cannot matter.
            tempFolder = MakeInstallTempFolder();
            const QString copy = tempFolder.isEmpty() ? QString() : tempFolder + u'/' + FileName(source);
            if (copy.isEmpty() || !PlaceWhole(source, copy, false)) {
                NotifyUser(Msg("rc_instmod_copyfailed", {name}));
                cleanUp();
                return false;
            }
            source = copy;
        }
        // A program file must still run once it is put in place.
        SetNormalPermissions(source, programFile);
        replaceOld = target;
        replaceNew = source;
        result = true;
        handedOver = true;
    } else {
        const bool placed = PlaceWhole(source, target, !plain);
        if (placed) {
            SetNormalPermissions(target, programFile);
            result = true;
        } else {
            NotifyUser(Msg("rc_instmod_copyfailed", {name}));
        }
    }

    if (!affSource.isEmpty()) {
        const QString affTarget = QFileInfo(target).absolutePath() + u'/' + FileName(affSource);
        if (PlaceWhole(affSource, affTarget, true)) {
            SetNormalPermissions(affTarget);
        } else {
            NotifyUser(Msg("rc_instmod_copyfailednfp", {FileName(affSource)}));
            result = false;
        }
    }
    if (!handedOver)
        cleanUp();
    return result;
}

TInstallResult TModuleInstaller::InstallItems(const QList<TInstallItem>& items, bool withoutQuestions)
{
    TInstallResult r;
    FYesToAll = withoutQuestions;
    ForgetUnpacked();
    FRefusedOwn.clear();
    QStringList lines;
    QString report;
    if (!ReadInstallList(lines, &report)) {
        NotifyUser(report, MB_ICONWARNING);
        r.ListUnreadable = true;
        return r;
    }
    bool doReplaceExternally = false;
    for (const TInstallItem& item : items) {
        if (!item.Checked)
            continue;
        QString replaceOld, replaceNew;
        if (!InstallEntry(item, replaceOld, doReplaceExternally, replaceNew))
            continue;
        if (!replaceOld.isEmpty() && !replaceNew.isEmpty()) {
            if (!AddInstallListLine(lines, replaceOld, replaceNew)) {
                // A known file outside the module and program folders cannot
                // be replaced at the next start: the entry is not installed.
                NotifyUser(Msg("rc_instmod_copyfailed", {FileName(replaceOld)}));
                SafeDeleteExtraceTempDir(replaceNew);
                continue;
            }
            r.NeedReplace = true;
        }
        ++r.Count;
    }
    if (!WriteInstallList(lines))
        debug(u"Install list: %1 could not be written"_s.arg(InstallListPath()));
    if (!FRefusedOwn.isEmpty())
        NotifyUser(Msg("rc_instmod_ownfiles", {FRefusedOwn.join(u'\r')}), MB_ICONWARNING);
    r.DoReplaceExternally = doReplaceExternally;
    return r;
}
