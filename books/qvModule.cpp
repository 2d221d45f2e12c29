#include "qvModule.h"

#include "qvConst.h"
#include "qvDebug.h"
#include "qvFoldings.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvPrompt.h"
#include "qvModuleManager.h"
#include "qvSQLTable.h"
#include "qvSQLite3.h"
#include "qvTopicContent.h"
#include "qvVersification.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <climits>

using namespace Qt::StringLiterals;

namespace {

const QString kMissingMessage = u"..."_s;

// "%s" and "%d" take the arguments in turn and "%%" gives "%"; a translation
// asking for more arguments than there are keeps the rest as it stands.
QString FormatMsg(const QString& format, const QStringList& args)
{
    QString out;
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u'%' && i + 1 < format.size()) {
            const QChar k = format[i + 1];
            if (k == u'%') {
                out += u'%';
                ++i;
                continue;
            }
            if ((k == u's' || k == u'd') && next < args.size()) {
                out += args[next++];
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QString Localized(const QString& subject)
{
    if (!subject.startsWith(u"rc_"_s))
        return subject;
    const QString text = _rcw(subject);
    return text == kMissingMessage ? subject : text;
}

int ToIntOrZero(const QString& s)
{
    bool ok = false;
    const int v = s.toInt(&ok);
    return ok ? v : 0;
}

// Four dot-separated numbers; missing or unreadable parts count as 0.
std::array<qint64, 4> VersionParts(const QString& v)
{
    std::array<qint64, 4> parts{0, 0, 0, 0};
    const QStringList items = v.split(u'.');
    for (int i = 0; i < 4 && i < items.size(); ++i)
        parts[size_t(i)] = items[i].trimmed().toLongLong();
    return parts;
}

bool VersionOlder(const QString& a, const QString& b) { return VersionParts(a) < VersionParts(b); }

// Characters a file name cannot hold on any system the modules travel to.
QString FileNameSafe(const QString& s)
{
    QString out = s;
    for (QChar& c : out) {
        if (c.unicode() < 32 || QStringView(u"\\/:*?\"<>|").contains(c))
            c = u'_';
    }
    return out;
}

// The name up to its first "." with the first letter upper-cased
// (notes.cmt.qvm gives Notes); the whole name without ".qvm" when nothing
// stands before the first ".".
QString TitleFromFileName(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    QString title = name.section(u'.', 0, 0);
    if (title.isEmpty())
        title = QFileInfo(path).completeBaseName();
    if (!title.isEmpty())
        title[0] = title[0].toUpper();
    return title;
}

// The file behind a connection, for the trace (empty for one in memory).
QString DbFileName(sqlite3* db) { return QString::fromUtf8(sqlite3_db_filename(db, "main")); }

bool TableExists(sqlite3* db, const QString& name)
{
    if (!db)
        return false;
    try {
        TSQLStatement st(db, u"select 1 from sqlite_master where type='table' and name=?1 collate nocase"_s);
        st.Bind(1, name);
        return st.Next();
    } catch (const std::exception& e) {
        // A table that cannot be looked up counts as missing: what needs it stays off.
        debug(u"%1: table %2 not looked up: %3"_s.arg(DbFileName(db), name, QString::fromUtf8(e.what())));
        return false;
    }
}

// One bound integer parameter, the first column of the first row as a
// 64-bit integer; def when there is no row or the statement fails (a table
// the file lacks).
qint64 QueryInt64(sqlite3* db, const QString& sql, const QList<QVariant>& params, qint64 def)
{
    if (!db)
        return def;
    try {
        TSQLStatement st(db, sql);
        st.BindAll(params);
        if (!st.Next() || st.IsNull(0))
            return def;
        return st.Int64(0);
    } catch (const std::exception& e) {
        // def is the answer for a table the file lacks, as documented above.
        debug(u"%1: \"%2\" not answered: %3"_s.arg(DbFileName(db), sql, QString::fromUtf8(e.what())));
        return def;
    }
}

int ClampToInt(qint64 v) { return int(std::clamp<qint64>(v, INT_MIN, INT_MAX)); }

TqVMemIniFileEx* Ini() { return iniFile.get(); }

}  // namespace

// ---- Live modules by number ----
//
// Background work never keeps a module pointer across a hand-over to the
// user-interface thread: the module may be freed meanwhile. It keeps the
// module's serial number, and the queued call looks the number up here.

namespace {
std::atomic<quint64> g_nextSerial{0};

// Never destroyed: modules still held at the program's end are freed by
// other statics' destructors (the module manager's among them), in an order
// no translation unit controls, and each of them takes itself out here.
struct TLiveModules {
    QMutex lock;
    QHash<quint64, TModule*> modules;
};

TLiveModules& Live()
{
    static TLiveModules* const live = new TLiveModules;
    return *live;
}

QHash<quint64, TModule*>& LiveModules() { return Live().modules; }
}  // namespace

TModule* TModule::FromSerial(quint64 serial)
{
    QMutexLocker lock(&Live().lock);
    return LiveModules().value(serial, nullptr);
}

// A hold is only ever taken under the registry's lock, on a module still in
// the registry; the destructor takes the module out under the same lock
// before it waits for the holds. So no hold can begin once the wait has.
TModule::TBackgroundUse TModule::UseFromThread(quint64 serial)
{
    QMutexLocker lock(&Live().lock);
    TModule* m = LiveModules().value(serial, nullptr);
    if (!m || m->IsClosing())
        return {};
    return TBackgroundUse(m);
}

TModule::TBackgroundUse::TBackgroundUse(TModule* module) : FModule(module)
{
    if (FModule)
        FModule->FBackgroundUses.fetch_add(1);
}

TModule::TBackgroundUse::~TBackgroundUse()
{
    if (FModule)
        FModule->FBackgroundUses.fetch_sub(1);
}

TModule::TBackgroundUse& TModule::TBackgroundUse::operator=(TBackgroundUse&& other) noexcept
{
    if (this != &other) {
        if (FModule)
            FModule->FBackgroundUses.fetch_sub(1);
        FModule = std::exchange(other.FModule, nullptr);
    }
    return *this;
}

// ---- Opening and closing ----

TModule::TModule(sqlite3* db, const QString& path, QStringList props)
    : FDb(db), FDbPath(path), FProps(std::move(props)), FSerial(++g_nextSerial)
{
    try {
        Open();
    } catch (...) {
        FDb = nullptr;
        throw;
    }
    {
        QMutexLocker lock(&Live().lock);
        LiveModules().insert(FSerial, this);
    }
    // The last opening step; it never raises.
    FFonts = std::make_unique<TTopicContent>(*this);
    FFonts->CheckEmbeddedFonts();
}

void TModule::Open()
{
    const QString& path = FDbPath;
    FModuleID = GetAttribute(u"id"_s);
    if (ModuleIdIsEmpty(FModuleID))
        FModuleID = ModuleIdFromFileName(path);
    Fbusy_lock.store(0);

    FIsVerseSync = GetFlag(u"verse.sync"_s) && TableExists(FDb, u"rel_refs"_s);
    FCompressed = GetFlag(u"compressed"_s);
    FCompressedSD = HasAttribute(u"compressed.search.data"_s) ? GetFlag(u"compressed.search.data"_s) : FCompressed;

    // A reading plan is never the reader's own module, whatever its row says.
    FIsUserModule = GetFlag(u"user"_s) && ModuleKindFromConfigType(GetAttribute(u"type"_s)) != TModuleKind::ReadingPlan;
    if (FIsUserModule) {
        const QString requires_ = GetAttribute(u"requires"_s);
        if (requires_.isEmpty() || VersionOlder(requires_, QString::fromLatin1(kUserModuleRequiresVersion))) {
            // The file only: the properties keep what the file said at opening.
            // A read-only file simply keeps its row.
            try {
                WriteConfigValue(FDb, u"requires"_s, QString::fromLatin1(kUserModuleRequiresVersion));
            } catch (const std::exception& e) {
                // Raising the row is a courtesy to older programs; a file
                // that refuses it opens all the same.
                debug(u"%1: \"requires\" row not raised: %2"_s.arg(path, QString::fromUtf8(e.what())));
            }
        }
    }

    FAutoDetectVRefs = GetFlag(u"auto.detect.vrefs"_s);
    FCaseSensitiveWordIndex = GetFlag(u"case.sensitive.word.index"_s);
    FNoFallbackToChapterComments = GetFlag(u"no.fallback.to.chapter.comments"_s);
    FNoFallbackToBookComments = GetFlag(u"no.fallback.to.book.comments"_s);
    FHasDevotionForceSyncFlag = GetFlag(u"devotion.force.sync"_s);
    FHasDevotionRecs = tsNA;
    FHasDevotionDynaSubjects = tsNA;

    FLang = GetAttribute(u"lang"_s);
    FVersionMajor = ToIntOrZero(GetAttribute(u"version.major"_s));
    FVersionMinor = ToIntOrZero(GetAttribute(u"version.minor"_s));
    FSchemaVersion = ToIntOrZero(GetAttribute(u"schema.version"_s));
    FContentType = GetAttribute(u"content.type"_s);
    if (FContentType.isEmpty())
        FContentType = u"rtf"_s;

    ApplyDisplaySettings(false);

    FDescription = GetAttribute(u"description"_s);
    FAbout = GetAttribute(u"about"_s);
    FShowHiddenTopics = GetFlag(u"show.hidden.topics"_s);
    FHasHiddenTopics = sql_column_exists(FDb, u"topics_flags"_s, u"hidden"_s);
    FHasDevotion = TableExists(FDb, u"devotion"_s);

    FInvalidTopicIDWarning = false;
}

void TModule::ApplyDisplaySettings(bool fromFile)
{
    const auto fileValue = [&](const QString& key) -> QString {
        if (fromFile && FDb) {
            try {
                return ReadConfigValue(FDb, key).value_or(QString());
            } catch (const std::exception& e) {
                // An unreadable row: what the properties say is the best left.
                debug(u"%1: setting %2 not read: %3"_s.arg(FDbPath, key, QString::fromUtf8(e.what())));
            }
        }
        return GetAttribute(key);
    };
    // The reader's own display settings of a published module live in the
    // configuration store; they win over the file's.
    TqVMemIniFileEx* ini = FIsUserModule ? nullptr : Ini();
    const QString section = IniSection();
    const auto text = [&](const QString& key) {
        const QString v = fileValue(key);
        return ini && ini->ValueExists(section, key) ? ini->ReadString(section, key, v) : v;
    };
    const auto integer = [&](const QString& key) {
        const int v = ToIntOrZero(fileValue(key));
        return ini && ini->ValueExists(section, key) ? ini->ReadInteger(section, key, v) : v;
    };

    FTitle = text(u"title"_s);
    FAbbrev = text(u"abbrev"_s);
    if (FTitle.isEmpty())
        FTitle = TitleFromFileName(FDbPath);
    FTitleS = FileNameSafe(FTitle);
    // A module without an abbreviation shows its title, also one derived
    // from the file name.
    FAbbrevIsTitle = FAbbrev.isEmpty();
    if (FAbbrevIsTitle)
        FAbbrev = FTitle;

    FBuildGRfont = text(u"build.greek.font"_s);
    if (FBuildGRfont.isEmpty())
        FBuildGRfont = u"Gentium"_s;
    FBuildHEBfont = text(u"build.hebrew.font"_s);
    if (FBuildHEBfont.isEmpty())
        FBuildHEBfont = u"Cardo"_s;
    FBuildBVplus = integer(u"build.bookview.plus"_s);
    FBuildGRplus = integer(u"build.greek.plus"_s);
    FBuildHEBplus = integer(u"build.hebrew.plus"_s);
}

TModule::~TModule()
{
    {
        QMutexLocker lock(&Live().lock);
        LiveModules().remove(FSerial);
        FClosing.store(true);
    }
    // A background build of this module stops at its next topic; until it
    // has, the module stays whole.
    while (FBackgroundUses.load() > 0)
        QThread::msleep(2);
    // Removes the fonts installed at opening.
    FFonts.reset();
    if (!FDb)
        return;
    if (!FTransactions.empty()) {
        // Work that never reached its Commit is not half-kept: the levels
        // roll the whole unfinished transaction back.
        FTransactions.clear();
    } else if (sqlite3_get_autocommit(FDb) == 0) {
        // A transaction begun on the connection outside the module's levels
        // is its opener's, and is kept.
        CommitNoError();
    }
    FKeptStmts.clear();
    sqlite3_close_v2(FDb);
}

bool TModule::IsWritableFile() const
{
    if (!FDb || sqlite3_db_readonly(FDb, "main") != 0)
        return false;
    const QFileInfo file(FDbPath);
    if (FDbPath.isEmpty() || FDbPath.startsWith(u':') || !file.exists())
        return true;
    const auto writable = [](const QFileInfo& fi) {
        return fi.isWritable() && fi.permission(QFileDevice::WriteOwner);
    };
    return writable(file) && writable(QFileInfo(file.absolutePath()));
}

void TModule::Flush()
{
    if (!FTransactions.empty())
        throw EModuleError(u"A module transaction is open; the module cannot be flushed."_s);
    if (!QFileInfo(FDbPath).isFile())
        throw EModuleError(u"The module file is gone: %1"_s.arg(FDbPath));
    if (FDb) {
        FKeptStmts.clear();
        sqlite3_close_v2(FDb);
        FDb = nullptr;
    }
    FDb = sql_open(FDbPath);
}

// ---- Properties ----

namespace {

qsizetype PropIndex(const QStringList& props, const QString& name)
{
    for (qsizetype i = 0; i < props.size(); ++i) {
        const QString& line = props[i];
        const qsizetype eq = line.indexOf(u'=');
        const QStringView key = eq < 0 ? QStringView(line) : QStringView(line).left(eq);
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

}  // namespace

QString PropertyValue(const QStringList& props, const QString& name)
{
    const qsizetype i = PropIndex(props, name);
    if (i < 0)
        return QString();
    const QString& line = props[i];
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QString() : line.mid(eq + 1);
}

QString TModule::GetAttribute(const QString& name) const { return PropertyValue(FProps, name); }

bool TModule::HasAttribute(const QString& name) const { return PropIndex(FProps, name) >= 0; }

void TModule::SetProp(const QString& name, const QString& value)
{
    const qsizetype i = PropIndex(FProps, name);
    const QString line = name + u'=' + value;
    if (i < 0)
        FProps.append(line);
    else
        FProps[i] = line;
}

void TModule::CheckNoTransaction(const char* operation) const
{
    if (FDb && sqlite3_get_autocommit(FDb) == 0)
        throw EModuleError(u"A transaction is already active in %1."_s.arg(QLatin1String(operation)));
}

bool TModule::SetConfigValue(const QString& name, const QString& value)
{
    CheckNoTransaction("SetConfigValue");
    if (!FDb || name.isEmpty())
        return false;
    try {
        WriteConfigValue(FDb, name, value);
        return true;
    } catch (const std::exception& e) {
        // Nothing was stored; the properties keep the old value and false says so.
        debug(u"%1: setting %2 not stored: %3"_s.arg(FDbPath, name, QString::fromUtf8(e.what())));
        return false;
    }
}

bool TModule::DeleteConfigValue(const QString& name)
{
    CheckNoTransaction("DeleteConfigValue");
    if (!FDb || name.isEmpty())
        return false;
    try {
        ::DeleteConfigValue(FDb, name);
    } catch (const std::exception& e) {
        // Nothing was deleted; the properties keep the value and false says so.
        debug(u"%1: setting %2 not deleted: %3"_s.arg(FDbPath, name, QString::fromUtf8(e.what())));
        return false;
    }
    const qsizetype i = PropIndex(FProps, name);
    if (i >= 0)
        FProps.removeAt(i);
    return true;
}

bool TModule::StoreProp(const QString& name, const QString& value)
{
    if (!SetConfigValue(name, value))
        return false;
    SetProp(name, value);
    return true;
}

bool TModule::SetAttribute(const QString& name, const QString& value)
{
    if (HasAttribute(name) && GetAttribute(name) == value)
        return true;
    return StoreProp(name, value);
}

QString TModule::IniSection() const { return u"module:"_s + FModuleID; }

bool TModule::StoreDisplaySetting(const QString& name, const QString& value)
{
    if (FIsUserModule)
        return StoreProp(name, value);
    TqVMemIniFileEx* ini = Ini();
    if (!ini)
        return false;
    if (value.isEmpty())
        ini->DeleteKey(IniSection(), name);
    else
        ini->WriteString(IniSection(), name, value);
    SetProp(name, value);
    return true;
}

bool TModule::StoreDisplaySetting(const QString& name, int value)
{
    if (FIsUserModule)
        return StoreProp(name, QString::number(value));
    TqVMemIniFileEx* ini = Ini();
    if (!ini)
        return false;
    ini->WriteInteger(IniSection(), name, value);
    SetProp(name, QString::number(value));
    return true;
}

bool TModule::GetR2L() const { return GetFlag(u"r2l"_s); }

bool TModule::SetR2L(bool flag)
{
    if (flag == GetR2L())
        return true;
    return StoreProp(u"r2l"_s, flag ? u"1"_s : u"0"_s);
}

bool TModule::GetNoGreekHebSpecialColor() const { return GetFlag(u"no.greek.hebrew.color"_s); }
bool TModule::GetHideBookmarkFlags() const { return GetFlag(u"hide.bookmark.flags"_s); }
QString TModule::GetTitleEnglish() const { return GetAttribute(u"title.english"_s); }
bool TModule::SetTitleEnglish(const QString& value) { return StoreProp(u"title.english"_s, value); }

bool TModule::SetTitle(const QString& value)
{
    if (value == FTitle)
        return true;
    if (!StoreDisplaySetting(u"title"_s, value))
        return false;
    FTitle = value;
    FTitleS = FileNameSafe(FTitle);
    if (FAbbrevIsTitle)
        FAbbrev = FTitle;
    return true;
}

bool TModule::SetAbbrev(const QString& value)
{
    if (!StoreDisplaySetting(u"abbrev"_s, value))
        return false;
    FAbbrevIsTitle = value.isEmpty();
    FAbbrev = FAbbrevIsTitle ? FTitle : value;
    return true;
}

bool TModule::SetDescription(const QString& value)
{
    if (value == FDescription)
        return true;
    if (!StoreProp(u"description"_s, value))
        return false;
    FDescription = value;
    return true;
}

bool TModule::SetAbout(const QString& value)
{
    if (value == FAbout)
        return true;
    if (!StoreProp(u"about"_s, value))
        return false;
    FAbout = value;
    return true;
}

bool TModule::SetBuildGRfont(const QString& value)
{
    if (!StoreDisplaySetting(u"build.greek.font"_s, value))
        return false;
    FBuildGRfont = value.isEmpty() ? u"Gentium"_s : value;
    return true;
}

bool TModule::SetBuildHEBfont(const QString& value)
{
    if (!StoreDisplaySetting(u"build.hebrew.font"_s, value))
        return false;
    FBuildHEBfont = value.isEmpty() ? u"Cardo"_s : value;
    return true;
}

bool TModule::SetBuildBVplus(int value)
{
    if (!StoreDisplaySetting(u"build.bookview.plus"_s, value))
        return false;
    FBuildBVplus = value;
    return true;
}

bool TModule::SetBuildGRplus(int value)
{
    if (!StoreDisplaySetting(u"build.greek.plus"_s, value))
        return false;
    FBuildGRplus = value;
    return true;
}

bool TModule::SetBuildHEBplus(int value)
{
    if (!StoreDisplaySetting(u"build.hebrew.plus"_s, value))
        return false;
    FBuildHEBplus = value;
    return true;
}

bool TModule::SetContentType(const QString& value)
{
    if (!StoreProp(u"content.type"_s, value))
        return false;
    FContentType = value;
    return true;
}

bool TModule::SetVersionMajor(int value)
{
    if (value == FVersionMajor)
        return true;
    if (!StoreProp(u"version.major"_s, QString::number(value)))
        return false;
    FVersionMajor = value;
    return true;
}

bool TModule::SetVersionMinor(int value)
{
    if (value == FVersionMinor)
        return true;
    if (!StoreProp(u"version.minor"_s, QString::number(value)))
        return false;
    FVersionMinor = value;
    return true;
}

bool TModule::SetUserModule(bool flag)
{
    if (flag == FIsUserModule)
        return true;
    CheckNoTransaction("SetUserModule");
    if (!FDb)
        return false;
    const QString oldRequires = GetAttribute(u"requires"_s);
    const bool raiseRequires =
        flag && (oldRequires.isEmpty() || VersionOlder(oldRequires, QString::fromLatin1(kUserModuleRequiresVersion)));
    try {
        BeginTransaction();
        try {
            if (flag && TableExists(FDb, u"content_orig"_s))
                SQLExecBound(FDb, u"delete from content_orig"_s);
            if (raiseRequires)
                WriteConfigValue(FDb, u"requires"_s, QString::fromLatin1(kUserModuleRequiresVersion));
            WriteConfigValue(FDb, u"user"_s, flag ? u"1"_s : u"0"_s);
        } catch (...) {
            Rollback();
            throw;
        }
        Commit();
    } catch (const std::exception& e) {
        // Nothing was stored and nothing in memory changed; false says so.
        debug(u"%1: user-module flag not stored: %2"_s.arg(FDbPath, QString::fromUtf8(e.what())));
        return false;
    }
    FIsUserModule = flag;
    if (raiseRequires)
        SetProp(u"requires"_s, QString::fromLatin1(kUserModuleRequiresVersion));
    SetProp(u"user"_s, flag ? u"1"_s : u"0"_s);
    return true;
}

TTriState TModule::GetShowBookPopups() const
{
    const QString v = GetAttribute(u"show.book.popups"_s);
    if (v == u"1"_s)
        return tsYes;
    if (v == u"0"_s)
        return tsNo;
    return tsNA;
}

bool TModule::SetAutoDetectVRefs(bool flag)
{
    if (flag == FAutoDetectVRefs)
        return true;
    if (!StoreProp(u"auto.detect.vrefs"_s, flag ? u"1"_s : u"0"_s))
        return false;
    FAutoDetectVRefs = flag;
    return true;
}

bool TModule::GetAutoSizeImages() const { return GetAttribute(u"images.allow.autoresize"_s) != u"0"_s; }

bool TModule::SetAutoSizeImages(bool flag)
{
    return StoreProp(u"images.allow.autoresize"_s, flag ? u"1"_s : u"0"_s);
}

QString TModule::GetCustomSubjectsFont() const { return GetAttribute(u"subjects.font"_s); }

bool TModule::SetCustomSubjectsFont(const QString& name)
{
    if (name.isEmpty())
        return DeleteConfigValue(u"subjects.font"_s);
    return StoreProp(u"subjects.font"_s, name);
}

int TModule::GetCustomSubjectsFontSize() const { return ToIntOrZero(GetAttribute(u"subjects.font.size"_s)); }

bool TModule::SetCustomSubjectsFontSize(int size)
{
    if (size == 0)
        return DeleteConfigValue(u"subjects.font.size"_s);
    return StoreProp(u"subjects.font.size"_s, QString::number(size));
}

bool TModule::GetCustomSubjectFontUseOnlyIfNeeded() const
{
    return GetAttribute(u"subject.font.use.only.if.needed"_s) != u"0"_s;
}

bool TModule::SetCustomSubjectFontUseOnlyIfNeeded(bool flag)
{
    return StoreProp(u"subject.font.use.only.if.needed"_s, flag ? u"1"_s : u"0"_s);
}

QString TModule::GetCustomSubjectsFontParsed() const
{
    QString font = GetCustomSubjectsFont();
    const TqVMemIniFileEx* ini = Ini();
    const auto fontOf = [&](const QString& key, const QString& bracketed) {
        return ini ? ini->ReadString(u"general"_s, key, bracketed) : bracketed;
    };
    if (font.contains(u"[hebrew]"_s, Qt::CaseInsensitive))
        font.replace(u"[hebrew]"_s, fontOf(u"font.hebrew.name"_s, u"[hebrew]"_s), Qt::CaseInsensitive);
    if (font.contains(u"[greek]"_s, Qt::CaseInsensitive))
        font.replace(u"[greek]"_s, fontOf(u"font.greek.name"_s, u"[greek]"_s), Qt::CaseInsensitive);
    return font;
}

QString TModule::GetAuthor() const { return GetAttribute(u"author"_s); }
QString TModule::GetCreator() const { return GetAttribute(u"creator"_s); }
bool TModule::GetSearchIndexExists() const { return SearchIndexMem() == 1; }
bool TModule::GetSearchIndexRefExists() const { return SearchIndexRefMem() == 1; }
bool TModule::GetHasModuleID() const { return !GetAttribute(u"id"_s).isEmpty(); }

QString TModule::GetFriendlyTitle() const
{
    QString s = FAbbrev;
    if (FAbbrev != FTitle)
        s += u" - "_s + FTitle;
    if (FAbbrev == FTitle && !FDescription.isEmpty() && FDescription != FTitle)
        s += u" ("_s + GlobalUtils::ShortenString(FDescription, 60) + u')';
    return s;
}

QString TModule::GetFriendlyTitleWithAuthor() const
{
    QString s = FAbbrev;
    if (FAbbrev != FTitle)
        s += u" - "_s + FTitle;
    const QString author = GetAuthor();
    if (!author.isEmpty())
        s += u" - "_s + author;
    if (FAbbrev == FTitle && !FDescription.isEmpty() && FDescription != FTitle)
        s += u" ("_s + GlobalUtils::ShortenString(FDescription, 60) + u')';
    return s;
}

QString TModule::GetSummary() const
{
    const QChar cr = u'\r';
    QString s;
    const auto line = [&](const char* key, const QString& value) {
        s += _rcw(QString::fromLatin1(key)) + u": "_s + value + cr;
    };
    if (FAbbrev != FTitle)
        line("rc_bookview_tip_abbrev", FAbbrev);
    line("rc_bookview_tip_title", FTitle);
    const std::pair<const char*, QString> optional[] = {
        {"rc_bookview_tip_author", GetAuthor()},
        {"rc_bookview_tip_publishdate", GetAttribute(u"publish.date"_s)},
        {"rc_bookview_tip_categories", GetAttribute(u"categories"_s)},
        {"rc_bookview_tip_keywords", GetAttribute(u"keywords"_s)},
    };
    for (const auto& [key, value] : optional)
        if (!value.isEmpty())
            line(key, value);
    if (!FDbPath.isEmpty())
        line("rc_bookview_tip_path", FDbPath);
    if (!FDescription.isEmpty()) {
        const QString heading = cr + _rcw(u"rc_bookview_tip_description"_s) + u": "_s + cr;
        QString d = FDescription;
        d.remove(u'\n');
        d.replace(cr, cr + QString(heading.size(), u' '));
        s += heading + d + cr;
    }
    if (s.endsWith(cr))
        s.chop(1);
    return s;
}

TColor TModule::GetTextColor() const
{
    switch (GetModType()) {
    case mtBook:
    case mtVirtual: return TEXTCOLOR_BOOK;
    case mtDct: return TEXTCOLOR_DCT;
    case mtCmt: return TEXTCOLOR_CMT;
    case mtMedia: return TEXTCOLOR_MEDIA;
    case mtPlan: return TEXTCOLOR_PLAN;
    case mtNone: break;
    }
    return clWindowText;
}

bool TModule::GetSupportsMetaTopic() const { return GetModType() == mtDct || GetModType() == mtBook; }
bool TModule::IsWordStudy() const { return FModuleID == QLatin1String(kWordStudyModuleId); }

bool TModule::IsMemoryOnly() const
{
    return FModuleID.startsWith(QLatin1String(kMemoryModuleIdPrefix), Qt::CaseInsensitive);
}

// ---- Ids ----

QString TModule::GenerateModID(const QString& kindWord) const
{
    if (!kindWord.isEmpty())
        return ::GenerateModID(kindWord);
    QString word;
    switch (GetModType()) {
    case mtBook: word = u"Book"_s; break;
    case mtDct: word = u"Dct"_s; break;
    case mtCmt: word = u"Cmt"_s; break;
    case mtMedia: word = u"Media"_s; break;
    case mtPlan: word = u"Plan"_s; break;
    default: word = u"Other"_s; break;
    }
    return ::GenerateModID(word);
}

bool TModule::SetModuleID(const QString& newId, bool moveSettings)
{
    if (ModuleIdIsEmpty(newId))
        return false;
    if (newId == FModuleID && GetAttribute(u"id"_s) == newId)
        return true;
    if (FIsUserModule) {
        // The file first: should it refuse the row, the module keeps its old
        // id everywhere, settings included.
        if (!SetAttribute(u"id"_s, newId))
            return false;
    } else {
        // A published file is never rewritten for an id.
        SetProp(u"id"_s, newId);
    }
    const QString oldId = FModuleID;
    if (newId == oldId)
        return true;
    if (moveSettings) {
        const QString oldSection = IniSection();
        const QString newSection = u"module:"_s + newId;
        if (TqVMemIniFileEx* ini = Ini(); ini && ini->SectionExists(oldSection)) {
            GlobalUtils::IniCopySection(ini, oldSection, newSection);
            ini->EraseSection(oldSection);
        }
    }
    FModuleID = newId;
    if (FManager)
        FManager->ChangeIDsinFModulesIDsList(oldId, this);
    return true;
}

// ---- Transactions ----

void TModule::BeginTransaction()
{
    // A begin that fails raises before the level is added.
    FTransactions.emplace_back(FDb);
    if (FTransactions.size() == 1)
        FRolledBack = false;
}

void TModule::Commit()
{
    if (FTransactions.empty())
        throw EModuleError(u"Commit without an open module transaction."_s);
    // The level ends whatever the commit answers; an outermost commit that
    // fails is rolled back by the guard, so it never lingers to be committed
    // by some later statement.
    TSqlTransaction level = std::move(FTransactions.back());
    FTransactions.pop_back();
    level.commit();
}

void TModule::Rollback()
{
    if (FTransactions.empty())
        return;
    FRolledBack = true;
    // Called from exception handlers: the guard rolls back without raising
    // (a failure is traced), so the error being handled stays the one to
    // report.
    FTransactions.pop_back();
}

// These two end whatever transaction the connection has open, and only
// that: they exist for transactions begun outside the module's levels and
// the nesting table (a caller's own "begin"), which sql_commit and
// sql_rollback would refuse as "no active transaction". The levels are
// left alone on purpose, and errors (nothing open) mean nothing to do.
void TModule::CommitNoError()
{
    if (FDb)
        sqlite3_exec(FDb, "commit", nullptr, nullptr, nullptr);
}

void TModule::RollbackNoError()
{
    if (FDb)
        sqlite3_exec(FDb, "rollback", nullptr, nullptr, nullptr);
}

// ---- Busy flag ----

bool TModule::TryStartBusy()
{
    int expected = 0;
    return Fbusy_lock.compare_exchange_strong(expected, 1);
}

void TModule::ResetBusy() { Fbusy_lock.store(0); }
bool TModule::IsBusy() const { return Fbusy_lock.load() != 0; }

// ---- Topics ----

void TModule::WarnInvalidTopicId(int id)
{
    if (FInvalidTopicIDWarning)
        return;
    FInvalidTopicIDWarning = true;
    NotifyUser(FormatMsg(_rcw(u"rc_bookview_warn_invalidid"_s), {FTitle, QString::number(id), FDbPath}),
               MB_ICONWARNING);
}

void TModule::UnloadTopics() { FTopics.Unload(); }

void TModule::LoadTopics(bool NewTransaction, TAlphaTreeStyle AlphaTree)
{
    UnloadTopics();
    const auto optional = [this](const QString& key) -> std::optional<QString> {
        if (!HasAttribute(key))
            return std::nullopt;
        return GetAttribute(key);
    };
    const TDevotionSubjectFormat fmt = MakeDevotionSubjectFormat(
        GetAttribute(u"devotion.subject.format"_s), optional(u"devotion.time.am"_s), optional(u"devotion.time.pm"_s));
    TTopicQueryOptions options;
    options.hideHidden = FHasHiddenTopics && !FShowHiddenTopics;
    options.withDevotion = FHasDevotion;
    options.withDynaSubject = GetHasDevotionDynaSubjects();

    std::optional<int> invalidId;
    if (NewTransaction)
        BeginTransaction();
    try {
        LoadGeneralTopics(FDb, options, fmt, FTopics, [&](int id) {
            if (!invalidId)
                invalidId = id;
        });
    } catch (...) {
        if (NewTransaction)
            Rollback();
        UnloadTopics();
        throw;
    }
    if (NewTransaction)
        Commit();
    if (invalidId)
        WarnInvalidTopicId(*invalidId);

    if (AlphaTree == ats1 || AlphaTree == ats2 || AlphaTree == ats3)
        SetAlphaTree(AlphaTree);
    if (dynamic_cast<const TBook*>(this))
        FTopics.SetAlphaTreeValue(atsInternal);
    else if (FTopics.AlphaTree() != atsInternal)
        FTopics.SetAlphaTreeValue(AlphaTree);
}

void TModule::SetAlphaTree(TAlphaTreeStyle style) { FTopics.SetAlphaTreeGeneral(style); }

int TModule::GetNextTopicID(int TopicID, bool CheckChildren) const
{
    return FTopics.NextTopicID(TopicID, CheckChildren, GetModType() == mtCmt || AlphaTree() == atsNone);
}

int TModule::GetPrevTopicID(int TopicID, bool CheckChildren) const
{
    return FTopics.PrevTopicID(TopicID, CheckChildren, GetModType() == mtCmt || AlphaTree() == atsNone);
}

int TModule::GetFirstTopic()
{
    if (!GetTopicLoaded())
        LoadTopics(false, atsNone);
    const TTopic* t = FTopics.Topics().At(0);
    return t ? t->id : 0;
}

int TModule::GetTopicsCount() const
{
    return ClampToInt(QueryInt64(FDb, u"select count(topic_id) from content"_s, {}, 0));
}

int TModule::GetFirstTopicID() const
{
    return ClampToInt(QueryInt64(FDb, u"select min(topic_id) from content"_s, {}, 0));
}

int TModule::GetLastTopicID() const
{
    return ClampToInt(QueryInt64(FDb, u"select max(topic_id) from content"_s, {}, 0));
}

QString TModule::GetTopicSubject(int id) const
{
    if (GetTopicLoaded())
        return Localized(FTopics.Subject(id));
    if (!FDb)
        return QString();
    try {
        if (GetModType() == mtCmt) {
            TSQLStatement st(FDb, u"select topic_id, bi, ci, fvi, tvi from bible_refs where topic_id=?1"_s);
            st.Bind(1, id);
            if (!st.Next())
                return u"- - -"_s;
            const auto byte = [](int v) { return uint8_t(std::clamp(v, 0, 255)); };
            TBCVR range;
            range.fBCV = TBCV((uint32_t(byte(st.Int(1))) << 24) | (uint32_t(byte(st.Int(2))) << 16)
                              | (uint32_t(byte(st.Int(3))) << 8));
            const int tvi = st.Int(4);
            if (tvi != 0 && tvi != st.Int(3))
                range.tBCV = TBCV((range.fBCV.val & 0xFFFF0000u) | (uint32_t(byte(tvi)) << 8));
            return GlobalUtils::VerseTextRefFromBCV(range, 3);
        }
        TSQLStatement st(FDb, u"select subject from topics where id = ?1"_s);
        st.Bind(1, id);
        return st.Next() ? Localized(st.Text(0)) : QString();
    } catch (const std::exception& e) {
        // A subject that cannot be read shows as none; the topic stays usable.
        debug(u"%1: subject of topic %2 not read: %3"_s.arg(FDbPath, QString::number(id), QString::fromUtf8(e.what())));
        return QString();
    }
}

bool TModule::TopicIdExists(int id) const
{
    return QueryInt64(FDb, u"select count(*) from topics where id=?1"_s, {id}, 0) > 0;
}

bool TModule::TopicHasContent(int id)
{
    TTopic* t = FTopics.Find(id);
    if (!t)
        return false;
    if (t->HasContent == tsNA) {
        const qint64 len = QueryInt64(FDb, u"select ifnull(length(data),0) from content where topic_id=?1"_s, {id}, 0);
        t->HasContent = len > 0 ? tsYes : tsNo;
    }
    return t->HasContent == tsYes;
}

qint64 TModule::GetTopicSize(int id) const
{
    return QueryInt64(FDb, u"select ifnull(length(data),0) from content where topic_id=?1"_s, {id}, 0);
}

bool TModule::IsTopicHidden(int id) const
{
    return QueryInt64(FDb, u"select hidden from topics_flags where id=?1"_s, {id}, 0) == 1;
}

bool TModule::SetShowHiddenTopics(bool flag)
{
    if (flag == FShowHiddenTopics)
        return true;
    if (!StoreProp(u"show.hidden.topics"_s, flag ? u"1"_s : u"0"_s))
        return false;
    FShowHiddenTopics = flag;
    LoadTopics(true, atsNone);
    return true;
}

bool TModule::DeleteEntry(int TopicID) { return DeleteTopicRows(FDb, TopicID); }

QList<int> TModule::GetAllTopicIDs(const QString& CT) const
{
    QList<int> ids;
    if (!FDb)
        return ids;
    QString sql;
    QList<QVariant> params;
    if (CT.isEmpty()) {
        sql = u"select topic_id from content where data is not null order by topic_id"_s;
    } else if (GetModType() == mtCmt) {
        sql = u"select c.topic_id from content c join bible_refs r on r.topic_id = c.topic_id "
              u"where c.data is not null and coalesce(r.content_type, ?2) = ?1 order by c.topic_id"_s;
        params = {CT, FContentType};
    } else {
        sql = u"select c.topic_id from content c join topics t on t.id = c.topic_id "
              u"where c.data is not null and coalesce(t.content_type, ?2) = ?1 order by c.topic_id"_s;
        params = {CT, FContentType};
    }
    TSQLStatement st(FDb, sql);
    st.BindAll(params);
    while (st.Next())
        ids.append(ClampToInt(st.Int64(0)));
    return ids;
}

int TModule::GetTopicIDForDevotionalDate(const QDate& value, bool StrictMorningEvening, TTriState& MorningOrEvening)
{
    return GetTopicIDForDevotionalDate(value, StrictMorningEvening, MorningOrEvening, QTime::currentTime().hour() < 12);
}

int TModule::GetTopicIDForDevotionalDate(const QDate& value, bool StrictMorningEvening, TTriState& MorningOrEvening,
                                         bool morning)
{
    if (!GetHasDevotionRecs())
        return 0;
    if (GetTopicLoaded())
        return FTopics.TopicIDForDevotionalDate(value, StrictMorningEvening, morning, MorningOrEvening);
    try {
        return DevotionTopicForDate(FDb, value, StrictMorningEvening, morning, MorningOrEvening);
    } catch (const std::exception& e) {
        // No reading is offered for the day, as for a date the module lacks.
        debug(u"%1: reading for %2 not looked up: %3"_s.arg(FDbPath, value.toString(Qt::ISODate),
                                                            QString::fromUtf8(e.what())));
        return 0;
    }
}

bool TModule::GetHasDevotionRecs()
{
    if (FHasDevotionRecs == tsNA) {
        bool has = false;
        if (FHasDevotion) {
            try {
                TSQLStatement st(FDb, u"select topic_id from devotion limit 1"_s);
                has = st.Next();
            } catch (const std::exception& e) {
                // A devotion table that cannot be read has no readings to
                // offer; the module is then used as a plain dictionary.
                debug(u"%1: devotion rows not read: %2"_s.arg(FDbPath, QString::fromUtf8(e.what())));
            }
        }
        FHasDevotionRecs = has ? tsYes : tsNo;
    }
    return FHasDevotionRecs == tsYes;
}

bool TModule::GetHasDevotionDynaSubjects()
{
    if (FHasDevotionDynaSubjects == tsNA)
        FHasDevotionDynaSubjects =
            sql_column_exists(FDb, u"topics_flags"_s, u"dev_dyna_subject"_s) ? tsYes : tsNo;
    return FHasDevotionDynaSubjects == tsYes;
}

bool TModule::HasTopicsTable() const { return TableExists(FDb, u"topics"_s); }

// ---- TCommentary ----

TCommentary::TCommentary(sqlite3* db, const QString& path, QStringList props)
    : TModule(db, path, std::move(props))
{
    FIsVerseSync = true;
}

bool TCommentary::TopicIdExists(int id) const
{
    return QueryInt64(FDb, u"select count(*) from bible_refs where topic_id=?1"_s, {id}, 0) > 0;
}

void TCommentary::BuildTree(TAlphaTreeStyle style)
{
    std::vector<TBibleRefRow> rows;
    std::optional<int> invalidId;
    bool failed = false;
    try {
        ReadBibleRefRows(FDb, FHasHiddenTopics && !FShowHiddenTopics, rows, [&](int id) {
            if (!invalidId)
                invalidId = id;
        });
    } catch (const std::exception&) {
        failed = true;
    }
    FTopics.BuildCommentaryTree(rows, style);
    if (invalidId)
        WarnInvalidTopicId(*invalidId);
    if (failed)
        NotifyUser(FormatMsg(_rcw(u"rc_bookview_loadtopics_err"_s), {FTitle}), MB_ICONERROR);
}

void TCommentary::LoadTopics(bool NewTransaction, TAlphaTreeStyle AlphaTree)
{
    UnloadTopics();
    // Older files lack the index the ordered read needs to be quick. A file
    // that cannot take it (read-only) is read without it.
    if (!sql_object_exists(FDb, u"idx_bible_refs"_s)) {
        try {
            sql_exec(FDb, QString::fromLatin1(kSqlCreateBibleRefsIndex));
        } catch (const std::exception& e) {
            // The index only makes the read quicker.
            debug(u"%1: bible_refs index not created: %2"_s.arg(FDbPath, QString::fromUtf8(e.what())));
        }
    }
    if (NewTransaction)
        BeginTransaction();
    BuildTree(AlphaTree);
    if (NewTransaction) {
        try {
            Commit();
        } catch (const std::exception& e) {
            // Nothing was written: a read transaction that cannot end
            // cleanly has lost nothing, and the topics are already read.
            debug(u"%1: reading transaction not ended: %2"_s.arg(FDbPath, QString::fromUtf8(e.what())));
        }
    }
}

void TCommentary::SetAlphaTree(TAlphaTreeStyle style)
{
    if (style == AlphaTree())
        return;
    if (style == atsNone || style == ats1 || style == ats2)
        BuildTree(style);
}

// ---- Factory ----

std::unique_ptr<TModule> CreateModuleObject(sqlite3* db, const QString& path, QStringList props)
{
    QString type, strong;
    bool haveType = false, haveStrong = false;
    for (const QString& line : props) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QStringView key = QStringView(line).left(eq);
        if (!haveType && key.compare(u"type"_s, Qt::CaseInsensitive) == 0) {
            type = line.mid(eq + 1);
            haveType = true;
        } else if (!haveStrong && key.compare(u"strong"_s, Qt::CaseInsensitive) == 0) {
            strong = line.mid(eq + 1);
            haveStrong = true;
        }
    }
    switch (ModuleKindFromConfigType(type)) {
    case TModuleKind::Dictionary:
        if (strong == u"1"_s && sql_column_exists(db, u"topics"_s, u"strong_orig_word"_s))
            return std::make_unique<TStrongDictionary>(db, path, std::move(props));
        return std::make_unique<TqVDictionary>(db, path, std::move(props));
    case TModuleKind::Commentary: return std::make_unique<TCommentary>(db, path, std::move(props));
    case TModuleKind::GeneralBook: return std::make_unique<TBook>(db, path, std::move(props));
    case TModuleKind::Media: return std::make_unique<TMedia>(db, path, std::move(props));
    case TModuleKind::ReadingPlan: return std::make_unique<TReadingPlan>(db, path, std::move(props));
    case TModuleKind::None: break;
    }
    return nullptr;
}

std::unique_ptr<TModule> OpenModule(const QString& path)
{
    if (!QFileInfo(path).isFile())
        throw EModuleFormatError(u"The module file does not exist: %1"_s.arg(path));
    sqlite3* db = nullptr;
    try {
        db = sql_open(path);
    } catch (const std::exception& e) {
        throw EModuleFormatError(u"%1: %2"_s.arg(path, QString::fromUtf8(e.what())));
    }
    try {
        CheckModuleSchema(db, path);
        QStringList props = ReadConfigLines(db);
        std::unique_ptr<TModule> module = CreateModuleObject(db, path, std::move(props));
        if (!module)
            throw EModuleFormatError(u"Not a book module: %1"_s.arg(path));
        return module;
    } catch (const EModuleFormatError&) {
        sqlite3_close_v2(db);
        throw;
    } catch (const std::exception& e) {
        sqlite3_close_v2(db);
        throw EModuleFormatError(u"%1: %2"_s.arg(path, QString::fromUtf8(e.what())));
    }
}

// ---- Module arrays ----

bool ModInArray(const TModule* module, const TModules& modules) { return modules.contains(module); }

TModules DeleteModFromArray(const TModule* module, const TModules& modules)
{
    TModules out;
    out.reserve(modules.size());
    for (TModule* m : modules)
        if (m != module)
            out.append(m);
    return out;
}

// ---- Strong's dictionaries ----

QString TStrongDictionary::GetOrigWord(const QString& topic, bool NoOrigThenEmpty) const
{
    // The first column of the query's first row with topic bound; empty
    // when there is none or the query fails.
    const auto first = [this, &topic](const QString& sql) {
        QString value;
        const TSqlStmt st(FDb, sql);
        if (!st)
            return value;
        try {
            sql_set_string(st, 1, topic);
            if (sql_next(st))
                value = sql_UnicodeString(st, 0);
        } catch (const std::exception& e) {
            // An empty word is the documented answer: the next query, and
            // then the subject itself, stand in for it.
            debug(u"%1: original word of \"%2\" not read: %3"_s.arg(FDbPath, topic, QString::fromUtf8(e.what())));
        }
        return value;
    };
    // The subject is module text: it is bound, never written into the query.
    QString word = first(u"select strong_orig_word from topics where subject=?"_s);
    // Else the next subject in text order: the order is asked for, since a
    // table without an index on subject is read in id order.
    if (word.isEmpty())
        word = first(u"select strong_orig_word from topics where subject >= ? order by subject limit 1"_s);
    if (!word.isEmpty())
        return Foldings::ReOrientDiacriticsW(word, false);
    return NoOrigThenEmpty ? QString() : topic;
}
