#include "qvGlobals.h"

#include "qvConfigAutoSave.h"
#include "qvConst.h"
#include "qvCoreServices.h"
#include "qvCrashReport.h"
#include "qvDebug.h"
#include "qvExceptions.h"
#include "qvFolders.h"
#include "qvGlobalsSkin.h"
#include "qvLang.h"
#include "qvPrompt.h"
#include "qvSystem.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>
#include <QVersionNumber>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

std::unique_ptr<TqVMemIniFileEx> iniFile;
const QString IniFileName = QStringLiteral("config.ini");

qint64 g_AppLoadTime = 0;
bool g_IniFileExists = false;
bool g_justUpdateFromVer2 = false;
bool g_debug = false;
int g_CodePage = 1252;
int g_Charset = 0;
QString VS_SPAN_SEP = QStringLiteral("-");
QString g_DefaultFontName;
QString g_QV_FileInfo;
int g_QV_BuildNum = 0;
QString g_QV_SNEAKPEEKstr;
int g_highDPIver = 0;
double g_IconSize = 1.0;
QString gWelcomeIniFileName;
bool g_StartMinimized = false;
std::atomic<bool> g_NoBiblesFound{true};

QMutex g_ApplicationIsClosingCS;
bool g_ApplicationIsClosing = false;

QRecursiveMutex g_CriticalSection;
std::unique_ptr<TEvent> g_RdytoIndexEvent;
std::atomic<int> g_miniProgTotal{0}, g_bookProg{0}, g_bookTotal{0}, g_IndexThreadNum{0};
std::atomic<bool> g_IndexSearchRebuildIndexError{false}, g_IndexSearchErrorBool{false},
    g_IndexSearchDataErrorBool{false}, g_TwoThreadSearchIdx{false}, g_ShutdownRequested{false},
    g_ShowCaptionWhenDockedGlobal{false}, g_TopicHyperlinkFlag{false};
std::atomic<qint64> g_BibleSearchTime{0};

bool g_ProcessMemoryStatus = false;
double g_MaxMemoryGB = 0, g_ProcessThresholdGB = 0, g_ProcessMemoryUsageGB = 0;
int g_MaxMemoryMB = 0, g_ProcessThresholdMB = 0;
std::atomic<int> g_ProcessMemoryUsageMB{0};

QStringList g_OfficialCreatorList;

namespace {
const QString kGeneral = QStringLiteral("general");

QString ReplaceNul(QString s)
{
    return s.replace(QChar(0), QChar(1));
}
}  // namespace

bool ApplicationIsClosing()
{
    QMutexLocker lock(&g_ApplicationIsClosingCS);
    return g_ApplicationIsClosing;
}

void SetApplicationIsClosing(bool closing)
{
    QMutexLocker lock(&g_ApplicationIsClosingCS);
    g_ApplicationIsClosing = closing;
}

namespace {
QMutex g_backgroundWorkLock;
QList<TBackgroundWork>& RegisteredWork()
{
    static QList<TBackgroundWork> work;
    return work;
}
QList<TBackgroundWork> RegisteredWorkCopy()
{
    QMutexLocker lock(&g_backgroundWorkLock);
    return RegisteredWork();
}
}  // namespace

void RegisterBackgroundWork(TBackgroundWork work)
{
    QMutexLocker lock(&g_backgroundWorkLock);
    RegisteredWork().append(std::move(work));
}

void RequestShutdown()
{
    SetApplicationIsClosing(true);
    {
        QMutexLocker lock(&g_CriticalSection);
        g_ShutdownRequested = true;
    }
    for (const TBackgroundWork& work : RegisteredWorkCopy())
        if (work.wake)
            work.wake();
}

bool WaitForBackgroundWork(int boundMs)
{
    QElapsedTimer waited;
    waited.start();
    // A pool's wait also ends each of its idle threads, one after the other;
    // with nothing running there is nothing to wait for.
    QThreadPool* pool = QThreadPool::globalInstance();
    bool done = pool->activeThreadCount() == 0 || pool->waitForDone(boundMs);
    for (const TBackgroundWork& work : RegisteredWorkCopy())
        if (work.waitForDone)
            done = work.waitForDone(int(std::max<qint64>(0, boundMs - waited.elapsed()))) && done;
    if (done)
        return true;
    debug(QStringLiteral("Shut-down: background work still running after %1 ms; closing without it")
              .arg(waited.elapsed()));
    return false;
}

// ---- TqVMemIniFileEx ----

QString TqVMemIniFileEx::RestoreInterruptedSave(const QString& fileName)
{
    const QString backup = BackupName(fileName);
    if (QFileInfo::exists(backup)) {
        // rename() replaces the cut-off file in one step, so there is no
        // moment without a config.ini.
        if (::rename(QFile::encodeName(backup).constData(), QFile::encodeName(fileName).constData()) != 0)
            std::fprintf(stderr, "quorvel: cannot restore %s\n", qPrintable(backup));
    }
    return fileName;
}

TqVMemIniFileEx::TqVMemIniFileEx(const QString& fileName) : TqVMemIniFileAccess(RestoreInterruptedSave(fileName)) {}

void TqVMemIniFileEx::WriteString(const QString& section, const QString& key, const QString& value)
{
    if (section.contains(QChar(0)) || key.contains(QChar(0)) || value.contains(QChar(0)))
        TqVMemIniFileAccess::WriteString(ReplaceNul(section), ReplaceNul(key), ReplaceNul(value));
    else
        TqVMemIniFileAccess::WriteString(section, key, value);
}

void TqVMemIniFileEx::UpdateFile()
{
    WriteSnapshot(Snapshot());
}

TqVMemIniFileEx::TSnapshot TqVMemIniFileEx::Snapshot() const
{
    QMutexLocker lock(&FLock);
    // The count is read with the bytes under the same lock: no change can
    // fall between them.
    return {Generation(), ToBytes()};
}

quint64 TqVMemIniFileEx::WrittenGeneration() const
{
    QMutexLocker lock(&FSaveLock);
    return FWrittenGeneration;
}

void TqVMemIniFileEx::WriteSnapshot(const TSnapshot& snapshot)
{
    QMutexLocker lock(&FSaveLock);
    if (snapshot.generation < FWrittenGeneration)
        return;
    const QString name = FileName();
    const QString temp = TempName(name);
    try {
        WriteFileBytes(temp, snapshot.bytes);
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(name).constData()) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(temp);
        throw EFCreateError(QStringLiteral("Cannot replace \"%1\". %2").arg(name, why));
    }
    // The rename itself reaches the disk with the folder.
    const QByteArray dir = QFile::encodeName(QFileInfo(name).absolutePath());
    if (const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY); fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    // A backup left by a save of an earlier version would be taken for a
    // cut-off save at the next start and put back over this file.
    QFile::remove(BackupName(name));
    FWrittenGeneration = snapshot.generation;
}

void TqVMemIniFileEx::WriteDateYYYYMMDD(const QString& section, const QString& key, bool includeTime, const QDateTime& value)
{
    WriteString(section, key, value.toString(includeTime ? QStringLiteral("yyyy-MM-dd HH:mm:ss") : QStringLiteral("yyyy-MM-dd")));
}

QDateTime TqVMemIniFileEx::ReadDateYYYYMMDD(const QString& section, const QString& key, const QDateTime& def) const
{
    const QString v = ReadString(section, key, QString());
    if (v.isEmpty())
        return def;
    try {
        const QDateTime d = GlobalUtils::ParseDateYYYYMMDD(v);
        return d.isValid() ? d : def;
    } catch (const EQvException&) {
        return def;
    }
}

std::unique_ptr<TqVMemIniFileEx> CreateTqVMemIniFileExSafe(const QString& fileName)
{
    QString lastError;
    for (int attempt = 1; attempt <= 11; ++attempt) {
        try {
            return std::make_unique<TqVMemIniFileEx>(fileName);
        } catch (const EFOpenError& e) {
            lastError = e.Message();
        }
        if (attempt < 11)
            QThread::msleep(100);
    }
    NotifyUser(QStringLiteral("Failed to read ini file: \"%1\":\n%2").arg(fileName, lastError));
    throw EFOpenError(lastError);
}

// ---- accessors ----

TqVMemIniFileEx* _getGlobalIni()
{
    return iniFile.get();
}

static QString SectionOrGeneral(const QString& section)
{
    return section.isEmpty() ? kGeneral : section;
}

QString _confString(const QString& key, const QString& section, const QString& def)
{
    return iniFile ? iniFile->ReadString(SectionOrGeneral(section), key, def) : def;
}

int _confInt(const QString& key, const QString& section, int def)
{
    return iniFile ? iniFile->ReadInteger(SectionOrGeneral(section), key, def) : def;
}

bool _confBool(const QString& key, const QString& section, bool def)
{
    return iniFile ? iniFile->ReadBool(SectionOrGeneral(section), key, def) : def;
}

// ---- merge, module sets, migration ----

void RemoveEmptyIniKeys(TMemIniFile* ini)
{
    ini->RemoveLinesIf([](const QString& key, const QString&, bool) { return key.trimmed().isEmpty(); });
}

void MergeIniFile(const QString& targetFile, const QString& sourceFile)
{
    if (!QFileInfo::exists(targetFile) || !QFileInfo::exists(sourceFile))
        return;
    try {
        TqVMemIniFileAccess target(targetFile);
        TqVMemIniFileAccess source(sourceFile);
        for (const auto& sec : source.GetSections()) {
            if (!target.SectionExists(sec.name))
                target.WriteString(sec.name, QString(), QString());
            QStringList work;
            if (const QStringList* own = target.GetSectionEntries(sec.name))
                work = *own;
            for (const QString& line : sec.lines) {
                const qsizetype eq = line.indexOf(QLatin1Char('='));
                if (eq < 0)
                    continue;
                if (!target.ValueExists(sec.name, line.left(eq)))
                    work << line;
            }
            for (const QString& line : work) {
                const qsizetype eq = line.indexOf(QLatin1Char('='));
                if (eq >= 0)
                    target.WriteString(sec.name, line.left(eq), line.mid(eq + 1));
            }
        }
        RemoveEmptyIniKeys(&target);
        try {
            target.UpdateFile();
        } catch (const EQvException& e) {
            // The merged keys stay in memory for this run; the file keeps
            // its old content and the next merge tries again.
            debug(QStringLiteral("MergeIniFile: cannot save %1: %2").arg(targetFile, e.Message()));
        }
    } catch (const EQvException& e) {
        NotifyUser(QStringLiteral("An error occurred: ") + e.Message());
    }
}

void CheckAndRecreateDefaultModuleSets(TMemIniFile* ini)
{
    struct Set {
        const char* section;
        int order;
        QStringList kinds;
    };
    const Set sets[] = {
        {"BTL.rc_All_modules", 1, {QStringLiteral("btl.dct"), QStringLiteral("btl.cmt"), QStringLiteral("btl.book"), QStringLiteral("btl.media")}},
        {"BTL.rc_Dictionaries", 2, {QStringLiteral("btl.dct")}},
        {"BTL.rc_Commentaries", 3, {QStringLiteral("btl.cmt")}},
        {"BTL.rc_Books", 4, {QStringLiteral("btl.book")}},
        {"BTL.rc_Maps_and_Graphics", 4, {QStringLiteral("btl.media")}},
        {"BTL.rc_Reading_Plans", 5, {QStringLiteral("btl.plan")}},
    };
    for (const Set& s : sets) {
        const QString section = QString::fromLatin1(s.section);
        if (ini->ReadBool(kGeneral, section + QStringLiteral(".deleted"), false))
            continue;
        if (!ini->SectionExists(section)) {
            ini->WriteString(section, QStringLiteral("btl.virtual"), QStringLiteral("1"));
            ini->WriteString(section, QStringLiteral("btl.order.alpha"), QStringLiteral("1"));
            ini->WriteString(section, QStringLiteral("visible"), QStringLiteral("1"));
            ini->WriteString(section, QStringLiteral("order"), QString::number(s.order));
            for (const QString& k : s.kinds)
                ini->WriteString(section, k, QStringLiteral("1"));
        }
        // Reading plans came later: the all-modules set always shows them.
        if (s.order == 1)
            ini->WriteString(section, QStringLiteral("btl.plan"), QStringLiteral("1"));
    }
}

void UpdateTemplateConfigToqV7()
{
    const QString templ = _runDir() + QStringLiteral("Templates/") + IniFileName;
    if (!QFileInfo::exists(templ))
        return;
    try {
        std::unique_ptr<TqVMemIniFileEx> t = CreateTqVMemIniFileExSafe(templ);
        if (!t->ReadBool(kGeneral, QStringLiteral("ver.7.template"), false)) {
            GlobalUtils::UpdatetoqV7Layout(t.get());
            t->WriteBool(kGeneral, QStringLiteral("ver.7.template"), true);
            try {
                t->UpdateFile();
            } catch (const EQvException& e) {
                // A template that cannot be rewritten (a read-only program
                // folder) is converted again, in memory, each time it is used.
                debug(QStringLiteral("UpdateTemplateConfigToqV7: cannot save %1: %2").arg(templ, e.Message()));
            }
        }
    } catch (const EQvException& e) {
        // A damaged template is skipped: new configurations start from the
        // built-in defaults instead.
        debug(QStringLiteral("UpdateTemplateConfigToqV7: cannot read %1: %2").arg(templ, e.Message()));
    }
}

QString SaveGlobalIniWithRetries(int attempts)
{
    QString lastError = QStringLiteral("the configuration is not open");
    for (int i = 0; i < attempts && iniFile; ++i) {
        try {
            iniFile->SetEncoding(TIniEncoding::UTF8);
            iniFile->UpdateFile();
            return {};
        } catch (const EQvException& e) {
            lastError = e.Message();
        }
        if (i + 1 < attempts)
            QThread::msleep(100);
    }
    return lastError;
}

void Global_manuallySaveConfig()
{
    const QString err = SaveGlobalIniWithRetries(9);
    if (err.isEmpty())
        NotifyUser(_rcw(QStringLiteral("rc_manuallysaveconfig_saved")));
    else
        NotifyUser(_rcw(QStringLiteral("rc_manuallysaveconfig_error")) + err);
}

// ---- opening at start ----

namespace {
// Saves made while opening (the first run's version mark, the readable part
// of a damaged file): a file that cannot be written now is reported by the
// saves that follow (the end of the run), so these only trace.
void SaveIgnoringErrors(TqVMemIniFileEx* ini)
{
    try {
        ini->UpdateFile();
    } catch (const EQvException& e) {
        debug(QStringLiteral("config.ini not saved: ") + e.Message());
    }
}

// The installed templates: the common templates folder, or the program's own
// "Templates" folder where nothing was installed there (a copy run from its
// build or unpacked folder).
QString TemplatesSourceFolder()
{
    const QString common = GetCommonTemplatesFolder();
    return QFileInfo(common).isDir() ? common : _runDir() + QStringLiteral("Templates/");
}

// The first name beside the file that no earlier damaged copy holds.
QString FreeDamagedName(const QString& file)
{
    QString name = file + QStringLiteral(".damaged");
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = file + QStringLiteral(".damaged.") + QString::number(n);
    return name;
}

// A config.ini cut short (a full disk, a crash of the system) or with junk
// in it is told to the reader once: the store keeps the lines that hold
// settings, the file as found is kept beside it, never over an earlier
// copy, and the readable part is written as config.ini at once, so that a
// run that ends abnormally does not find and report the same damage again.
// An empty file holds nothing to keep: the program starts on its defaults
// (as on a first run) and says so.
void TakeDamagedConfig(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return;  // no file: a first run; one that cannot be read failed to open already
    const TIniTextCheck check = TMemIniFile::CheckBytes(f.readAll());
    f.close();
    if (check.empty) {
        NotifyUser(QStringLiteral("The configuration file \"%1\" was empty. Quorvel starts with its default settings.").arg(file),
                   MB_ICONWARNING);
        return;
    }
    if (!check.Damaged())
        return;
    debug(QStringLiteral("config.ini damaged: %1 stray lines%2%3")
              .arg(check.strayLines)
              .arg(check.cutOff ? QStringLiteral(", cut off") : QString(),
                   check.undecodable ? QStringLiteral(", undecodable bytes") : QString()));
    iniFile->SetStrings(check.readable);
    QString kept = FreeDamagedName(file);
    if (!QFile::rename(file, kept) && !QFile::copy(file, kept))
        kept.clear();
    QString text = QStringLiteral("The configuration file \"%1\" is damaged. Quorvel starts with the settings it could read "
                                  "from it; the others have their default values.\n\n")
                       .arg(file);
    if (kept.isEmpty()) {
        // Not kept, not replaced now: the save at exit is the first to
        // overwrite it.
        text += QStringLiteral("The damaged file could not be kept beside it.");
    } else {
        SaveIgnoringErrors(iniFile.get());
        text += QStringLiteral("The damaged file was kept as \"%1\".").arg(kept);
    }
    NotifyUser(text, MB_ICONWARNING);
}

void CopyTemplatesToUserData()
{
    QDir templ(TemplatesSourceFolder());
    const QString userData = GetUserDataFolder();
    for (const QString& name : templ.entryList(QDir::Files | QDir::Hidden)) {
        if (!QFileInfo::exists(userData + name))
            QFile::copy(templ.filePath(name), userData + name);
    }
}
}  // namespace

void OpenGlobalIniAtStart()
{
    if (g_CompactMode) {
        const QString file = _runDir() + IniFileName;
        g_IniFileExists = QFileInfo::exists(file);
        if (!g_IniFileExists)
            UpdateTemplateConfigToqV7();
        iniFile = CreateTqVMemIniFileExSafe(file);
        TakeDamagedConfig(file);
        g_justUpdateFromVer2 = !iniFile->ReadBool(kGeneral, QStringLiteral("ver.3"), false);
        if (g_justUpdateFromVer2) {
            iniFile->WriteBool(kGeneral, QStringLiteral("ver.3"), true);
            SaveIgnoringErrors(iniFile.get());
            MergeIniFile(file, _runDir() + QStringLiteral("Templates/") + IniFileName);
            iniFile->Rename(file, true);
        }
        return;
    }

    const QString file = GetAppDataFolder(true) + IniFileName;
    g_IniFileExists = QFileInfo::exists(file);
    if (g_IniFileExists) {
        iniFile = CreateTqVMemIniFileExSafe(file);
        TakeDamagedConfig(file);
    } else {
        UpdateTemplateConfigToqV7();
    }
    const bool firstRun = !iniFile || !iniFile->ReadBool(kGeneral, QStringLiteral("ver.3"), false);
    g_justUpdateFromVer2 = firstRun;
    if (firstRun)
        CopyTemplatesToUserData();
    if (!iniFile)
        iniFile = CreateTqVMemIniFileExSafe(file);
    if (firstRun) {
        iniFile->WriteBool(kGeneral, QStringLiteral("ver.3"), true);
        SaveIgnoringErrors(iniFile.get());
        MergeIniFile(file, TemplatesSourceFolder() + IniFileName);
        iniFile->Rename(file, true);
    }
}

// ---- unit start and end ----

void qvGlobalsInitialize()
{
    g_AppLoadTime = QDateTime::currentMSecsSinceEpoch();
    if (_runDir().isEmpty())
        SetRunDir(QCoreApplication::applicationDirPath());

    g_CompactMode = DecideCompactMode(_runDir(), GlobalUtils::isParamPresent(QStringLiteral("-compact")) > 0);
    CreateKnownFolders(g_CompactMode);
    // Crash reports go to the cache folder, known from here on; installed
    // before config.ini is read, so that a crash on a damaged one is
    // reported too. The report needs nothing of the configuration (the
    // version text is built in).
    InstallCrashHandler();

    OpenGlobalIniAtStart();
    CheckAndRecreateDefaultModuleSets(iniFile.get());

    g_debug = _confBool(QStringLiteral("debug"), QString(), false);
    if (g_debug)
        ShowDebugModeNotice();

    // The interface font: the desktop's, unless the language file names one.
    if (const auto& font = CoreServices().interfaceFontFamily)
        g_DefaultFontName = font();
    qvLocalizationInitialize();

    g_CodePage = GlobalUtils::SystemCodePage();
    g_Charset = GlobalUtils::getCharset(g_CodePage);


    VS_SPAN_SEP = _confString(QStringLiteral("verse.span.separator"), QString(), QStringLiteral("-"));

    SetApplicationIsClosing(false);
    SetDefaultSkinColors();

    g_miniProgTotal = 0;
    g_bookProg = 0;
    g_bookTotal = 0;
    g_IndexThreadNum = 0;
    g_IndexSearchRebuildIndexError = false;
    g_IndexSearchErrorBool = false;
    g_IndexSearchDataErrorBool = false;
    g_TwoThreadSearchIdx = false;
    g_ShutdownRequested = false;
    g_BibleSearchTime = 0;
    g_ShowCaptionWhenDockedGlobal = false;
    g_TopicHyperlinkFlag = false;

    g_QV_FileInfo = QStringLiteral(QV_VERSION_TEXT);
    g_QV_BuildNum = QVersionNumber::fromString(g_QV_FileInfo).segmentAt(3);
    g_QV_SNEAKPEEKstr.clear();

    g_ProcessMemoryStatus = _confBool(QStringLiteral("memory.check.status"), QString(), false);
    const int reductionMB = std::clamp(_confInt(QStringLiteral("memory.threshold.mb.reduction"), QString(), 600), 500, 1024);
    const double reductionGB = std::clamp(reductionMB / 1024.0, 0.5, 1.0);
    GetProcessMaxAvailableMemory(g_MaxMemoryGB, g_MaxMemoryMB);
    g_ProcessThresholdMB = g_MaxMemoryMB - reductionMB;
    g_ProcessThresholdGB = g_MaxMemoryGB - reductionGB;
    g_ProcessMemoryUsageMB = 0;
    g_ProcessMemoryUsageGB = 0;

    g_IconSize = std::clamp(double(_confInt(QStringLiteral("high.dpi.icon.zoom"), QString(), 1)), 0.5, 3.0);
    g_OfficialCreatorList.clear();
    g_RdytoIndexEvent = std::make_unique<TEvent>(true, false);
}

bool ShouldSaveConfigAtExit()
{
    return GlobalUtils::isParamPresent(QStringLiteral("-exit")) == 0 && !g_NoBiblesFound &&
           _confBool(QStringLiteral("main.shown"), QString(), false);
}

void qvGlobalsFinalize()
{
    try {
        g_RdytoIndexEvent.reset();
        // The running saves end first: the final save is the last word.
        StopConfigAutoSave();
        if (iniFile && ShouldSaveConfigAtExit()) {
            const QString err = SaveGlobalIniWithRetries(9);
            if (!err.isEmpty())
                NotifyUser(QStringLiteral("Failed to update the configuration file (config.ini): ") + err);
        }
        iniFile.reset();
        g_OfficialCreatorList.clear();
        qvLocalizationFinalize();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvel: %s\n", e.what());
    }
}

// ---- small shared helpers ----

namespace {
QMutex g_complexLock;
bool AlreadyWarned = false;
qint64 ComplexAsian_LastCheckTime = 0;
QMutex g_creatorLock;
}  // namespace

const QString kDefaultOfficialCreators = QStringLiteral(
    "Quorvel; Quorvel Team; Quorvel Project; Quorvel Modules; Quorvel Library; quorvel.org; Quorvel Bible Study; "
    "modules@quorvel.org");

void CheckStringForNonInstalledLanguages(const QString& text, const QString& alternative)
{
    Q_UNUSED(text);
    Q_UNUSED(alternative);
    QMutexLocker lock(&g_complexLock);
    if (AlreadyWarned)
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - ComplexAsian_LastCheckTime < 1000)
        return;
    ComplexAsian_LastCheckTime = now;
    // Complex scripts and East Asian text need no extra system support here
    // (the text engine shapes every script), so there is nothing to warn of.
    AlreadyWarned = true;
}

bool CheckStringForNonInstalledLanguages_AlreadyWarned()
{
    QMutexLocker lock(&g_complexLock);
    return AlreadyWarned;
}

bool IsOfficialMod(const QString& creator)
{
    QMutexLocker lock(&g_creatorLock);
    if (g_OfficialCreatorList.isEmpty()) {
        for (const QString& item : _confString(QStringLiteral("official.module.creator.list"), QString(), kDefaultOfficialCreators)
                                       .split(QLatin1Char(';')))
            g_OfficialCreatorList << item.trimmed().toLower();
    }
    const QString c = creator.toLower();
    for (const QString& item : std::as_const(g_OfficialCreatorList))
        if (!item.isEmpty() && c.contains(item))
            return true;
    return false;
}

QString _GenESWORDHeader(const QString& studyFontName)
{
    const QString study = studyFontName.isEmpty()
                              ? _confString(QStringLiteral("font.study.name"), QString(), g_DefaultFontName)
                              : studyFontName;
    auto font = [&](const char* key, const QString& def) { return _confString(QString::fromLatin1(key), QString(), def); };
    const QString fonts[14] = {
        study,
        font("font.greek.name", QStringLiteral("Gentium")),
        font("font.hebrew.name", QStringLiteral("Cardo")),
        font("font.latin.name", study),
        font("font.tchinese.name", study),
        font("font.cyrillic.name", study),
        font("font.easteur.name", study),
        font("font.schinese.name", study),
        font("font.thai.name", study),
        font("font.korean.name", study),
        font("font.arabic.name", study),
        font("font.turkish.name", study),
        font("font.viet.name", study),
        font("font.japanese.name", study),
    };
    static const int charsets[14] = {-1, 161, 177, 0, 136, 204, 238, 134, 222, 129, 178, 162, 163, 128};
    QString h = QStringLiteral("{\\rtf1\\ansi\\ansicpg0\\uc1\\deff0\\deflang0\\deflangfe0{\\fonttbl");
    for (int i = 0; i < 14; ++i) {
        h += QStringLiteral("{\\f%1\\fnil").arg(i);
        if (charsets[i] >= 0)
            h += QStringLiteral("\\fcharset%1").arg(charsets[i]);
        h += QLatin1Char(' ') + fonts[i] + QStringLiteral(";}");
    }
    h += QStringLiteral(
        "}{\\colortbl ;\\red0\\green0\\blue0;\\red0\\green0\\blue255;\\red150\\green60\\blue100;\\red0\\green255\\blue0;"
        "\\red255\\green0\\blue255;\\red255\\green0\\blue0;\\red255\\green255\\blue0;\\red255\\green255\\blue255;"
        "\\red0\\green0\\blue128;\\red0\\green128\\blue128;\\red0\\green128\\blue0;\\red128\\green0\\blue128;"
        "\\red128\\green0\\blue0;\\red128\\green128\\blue0;\\red128\\green128\\blue128;\\red192\\green192\\blue192;}");
    h += QStringLiteral("\\fs20\\uc1 ");
    return h;
}
