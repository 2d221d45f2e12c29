/*
 * Indexes the word lists of Hebrew and Greek databases and answers lookups between word, lemma and
 * Strong's number. TBLngManager opens each database file; StartDefaultBLngs then opens the first
 * one of each language a second time and has a pool thread build its index, as dictionaries in
 * memory, as rows of `word_records`, or both. A lookup normalises its text to the form of the
 * stored keys, searches memory or SQLite depending on memory use, and returns sorted values
 * without duplicates; glosses take one more step through a dictionary module. Lookups answer
 * nothing until the build has cleared the busy flag and set the ready flag. Shut-down cancels the
 * builds, waits for a bounded time and then releases the objects.
 */
#include "uBiblicalLngModel.h"

#include "Scop.h"
#include "qVIniFiles.h"
#include "qvFileCache.h"
#include "qvBibleModule.h"
#include "qvConst.h"
#include "qvDebug.h"
#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvFoldings.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvModule.h"
#include "qvModuleManager.h"
#include "qvPrompt.h"
#include "qvSQLite3.h"
#include "qvSubjectIndex.h"
#include "qvStringIntern.h"
#include "qvSystem.h"
#include "qvTopicContent.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>

#include <sqlite3.h>

#include <algorithm>

using namespace Qt::StringLiterals;

// g_BLngs owns the databases found at start. g_Hebrew and g_Greek are separate objects with their
// own connections, shared with the pool task that indexes them.
std::unique_ptr<TBLngManager> g_BLngs;
std::shared_ptr<THebrew> g_Hebrew;
std::shared_ptr<TGreek> g_Greek;
// Plain pointers into g_BLngs, valid only while the manager lives.
TBLng* g_HBLng = nullptr;
TBLng* g_GBLng = nullptr;

// Held for the whole of a build, so two databases are indexed one after the other and not at the
// same time.
QMutex& IndexBuildLock()
{
    // Never destroyed: a build abandoned at shut-down may still release it.
    static QMutex* lock = new QMutex;
    return *lock;
}

namespace {

const QString kGeneral = u"general"_s;
const QString kDefaultRequires = u"6.0.2.1534"_s;

QV_DECLARE_EXCEPTION(EBLngIndexError, EQvException)

// The program is closing: a running build stops at its next line.
void CheckCancelled(const std::atomic<bool>& cancel)
{
    // Raised rather than returned so that a cancelled build takes the same way out as a failed
    // one: BuildWordIndexes rolls its transaction back.
    if (cancel.load() || g_ShutdownRequested.load())
        throw EBLngIndexError(u"word index build cancelled at shut-down"_s);
}

QString ErrorText(const std::exception& e)
{
    if (const auto* q = dynamic_cast<const EQvException*>(&e))
        return q->Message();
    return QString::fromUtf8(e.what());
}

QString ConfString(const QString& section, const QString& key, const QString& def)
{
    return iniFile ? iniFile->ReadString(section, key, def) : def;
}

QString ConfigSection(const QString& id) { return u"blngmodule:"_s + id; }

// The value of "name=value" lines: the first line of that name, letter case
// of the name ignored.
QString LineValue(const QStringList& lines, const QString& name)
{
    // The name ends at the first "=", so a value may hold more of them: "about=a=b" gives "a=b". A
    // missing name and an empty value both give an empty string; LineIndex can tell them apart.
    for (const QString& l : lines) {
        const qsizetype eq = l.indexOf(u'=');
        if (eq == name.size() && QStringView(l).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return l.mid(eq + 1);
    }
    return {};
}

int LineIndex(const QStringList& lines, const QString& name)
{
    for (int i = 0; i < lines.size(); ++i) {
        const qsizetype eq = lines[i].indexOf(u'=');
        if (eq == name.size() && QStringView(lines[i]).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int ToInt(const QString& s, int def)
{
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? v : def;
}

// A null character stands for a setting that is absent; the build tests for it and skips the step
// concerned.
QChar FirstChar(const QString& s) { return s.isEmpty() ? QChar() : s.front(); }

// Lower case, diacritics removed, blanks unified; apostrophes unified on ask.
QString Fold(const QString& s, bool normalizeApostrophes = false)
{
    // Stored keys and asked text must pass through the same folding, or lookups miss. A change
    // here does not reach rows already in `word_records`; they keep the old form until the index
    // is built again.
    return Foldings::RemoveDiacriticsPunc(s, normalizeApostrophes, true, false, true, false, false, false);
}

// Lemma keys get these two steps in this order, and NormalizeLookup repeats them for a lemma that
// is asked for.
QString Compose(const QString& s) { return Foldings::NormalizeCStr(Foldings::ReOrientDiacriticsW(s, false)); }

// Only the digits 0 to 9 go, so lemmas written "abc1" and "abc2" end up under the one key "abc".
QString RemoveDigits(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (const QChar c : s)
        if (c < u'0' || c > u'9')
            out += c;
    return out;
}

// One line of the word list split into its three values (getWWordRecInfo).
// A column beyond the pieces is empty; raw takes the values as they stand.
struct TLineLayout {
    // The defaults describe the form word$lemma$strongs, which the build writes as its
    // intermediate lines and reads back with a default layout.
    QChar delimiter = u'$';
    int wordCol = 0, lemmaCol = 1, strongsCol = 2;
};

// The result tells whether the line reaches the highest column of the layout. A line of two pieces
// under the default layout gives word and lemma, an empty strongs and false; the values are usable
// all the same. pieces is a buffer of the caller, reused from line to line.
bool SplitWordLine(const QString& line, const TLineLayout& layout, bool raw, bool strip, bool greek,
                   QStringList& pieces, QString& word, QString& lemma, QString& strongs)
{
    GlobalUtils::SplitStringW(line, layout.delimiter, pieces, true);
    const auto col = [&](int c) { return c >= 0 && c < pieces.size() ? pieces[c] : QString(); };
    word = col(layout.wordCol);
    lemma = col(layout.lemmaCol);
    strongs = col(layout.strongsCol);
    const bool complete = std::max({layout.wordCol, layout.lemmaCol, layout.strongsCol}) < pieces.size();
    if (raw)
        return complete;
    word = word.trimmed();
    if (greek)
        word = GlobalUtils::StrToLowerU(word);
    // The build asks for stripping, so word keys are stored folded while lemma keys keep their
    // diacritics. NormalizeLookup relies on that difference.
    word = strip ? Fold(word) : Compose(word);
    lemma = lemma.trimmed();
    if (greek)
        lemma = GlobalUtils::StrToLowerU(lemma);
    lemma = Compose(RemoveDigits(lemma));
    strongs = GlobalUtils::StrToUpperU(strongs.trimmed());
    return complete;
}

// Sorted (code-unit order), without duplicates.
void SortUnique(QStringList& l)
{
    // std::unique drops only equal neighbours, so the sort has to come first.
    std::sort(l.begin(), l.end());
    l.erase(std::unique(l.begin(), l.end()), l.end());
}

void InsertSorted(QStringList& l, const QString& s)
{
    // The list must already be in code-unit order. An equal string is not inserted again, which
    // gives lookup results without duplicates in a fixed order.
    const auto it = std::lower_bound(l.begin(), l.end(), s);
    if (it == l.end() || *it != s)
        l.insert(it, s);
}

QString Intern(const QString& s) { return TStringIntern::GetInstance().Intern(s); }

QString FieldOf(const TWordRef& r, int fieldToUse)
{
    switch (fieldToUse) {
    case R_WORD:
        return r.word;
    case R_STRONGS:
        return r.strongs;
    default:
        return r.lemma;
    }
}

QString ColumnOf(int dicToUse)
{
    // The name goes into SQL text, so it may only be one of these constants. The default must
    // agree with Dic: any other value means the word.
    switch (dicToUse) {
    case D_LEMMA:
        return u"lemma"_s;
    case D_STRONGS:
        return u"strongs"_s;
    default:
        return u"word"_s;
    }
}


}  // namespace

// ---- Hash ----

QString CreateScopHash(const QString& value)
{
    // The stored hash and the hash of a lookup text both come from here, and GetWordRefsFromSQLite
    // compares them for equality, so the same text must give the same result every time. The bytes
    // are changed in place and written as two hex digits each, so the hash grows with the text.
    if (value.isEmpty())
        return {};
    QByteArray bytes = value.toUtf8();
    Encrypt(bytes.data(), bytes.size());
    return QString::fromLatin1(bytes.toHex().toUpper());
}

// ---- TWordRefArr ----

void TWordRefArr::Init()
{
    Clear();
    KeyStripped = false;
}

// The key's KeyStripped flag survives this; Init resets it too.
void TWordRefArr::Clear()
{
    ItemRefs.clear();
    Count = 0;
}

// Only for an array that owns its records. The arrays in the dictionaries of TBLng point at
// records owned by FWordList, and freeing them here would free them twice.
void TWordRefArr::ClearAndFreeAll()
{
    for (int i = 0; i < Count; ++i)
        delete ItemRefs[i];
    Clear();
}

void TWordRefArr::AddRef(TWordRef* r)
{
    // A record is filed under a key only while its own line is walked, so a
    // repeat, when there is one, is among the last entries: looking from the
    // end finds it at once.
    for (int i = Count - 1; i >= 0; --i)
        if (ItemRefs[i] == r)
            return;
    // Room grows by a quarter, at least by 16: 16, 32, 48, 64, 80, then 100. With very many small
    // arrays this wastes less than doubling would.
    if (ItemRefs.size() == ItemRefs.capacity())
        ItemRefs.reserve(ItemRefs.isEmpty() ? 16 : ItemRefs.capacity() + std::max<qsizetype>(16, ItemRefs.capacity() / 4));
    ItemRefs.append(r);
    Count = int(ItemRefs.size());
}

TWordRef* TWordRefArr::GetWordRec(int index) const
{
    return index >= 0 && index < Count ? ItemRefs[index] : nullptr;
}

// ---- TBLng: creation ----

TBLng::TBLng() = default;

// Takes over the connection; the destructor closes it, so the caller must not.
TBLng::TBLng(sqlite3* db, const QStringList& props, const QString& dbPath) : FDb(db), FDbPath(dbPath), FProps(props)
{
    SetPropertiesFromProps();
}

TBLng::~TBLng()
{
    if (FDb) {
        // An open transaction of a failed step ends here; "no transaction"
        // is no error worth telling.
        sqlite3_exec(FDb, "commit", nullptr, nullptr, nullptr);
        // The v2 call lets a connection with unfinished statements close itself once the last of
        // them is finalised.
        sqlite3_close_v2(FDb);
    }
    ClearIndex();
}

// Turns the "name=value" lines into fields, with fallbacks for missing ones. For a file
// "greek.words.qvdb" without id and title the id becomes "greek.words" (up to the last dot) and
// the title "Greek" (up to the first dot, first letter raised).
void TBLng::SetPropertiesFromProps()
{
    const QFileInfo fi(FDbPath);
    FModuleID = GetAttribute(u"id"_s);
    if (FModuleID.isEmpty())
        FModuleID = fi.completeBaseName();
    FTitle = GetAttribute(u"title"_s);
    if (FTitle.isEmpty()) {
        QString name = fi.fileName();
        if (!name.isEmpty())
            name[0] = name[0].toUpper();
        FTitle = name.section(u'.', 0, 0);
    }
    FAbbrev = GetAttribute(u"abbrev"_s);
    // The program's configuration overrules the file. Its section is named after the module id and
    // the last fallback is the title, so both must be set before this.
    FAbbrev = ConfString(ConfigSection(FModuleID), u"abbrev"_s, FAbbrev);
    if (FAbbrev.isEmpty())
        FAbbrev = FTitle;
    FLang = GetAttribute(u"lang"_s);
    // Only a type of 2 makes the object Greek; a missing or unreadable type counts as 1.
    FBLngType = ToInt(GetAttribute(u"type"_s), 1) == 2 ? mtGreek : mtHebrewAram;
    FVersionMajor = ToInt(GetAttribute(u"version.major"_s), 0);
    FVersionMinor = ToInt(GetAttribute(u"version.minor"_s), 0);
    FSchemaVersion = ToInt(GetAttribute(u"schema.version"_s), 0);
    FContentType = GetAttribute(u"content.type"_s);
    if (FContentType.isEmpty())
        FContentType = u"utf8"_s;
    FDescription = GetAttribute(u"description"_s);
    FAbout = GetAttribute(u"about"_s);
    FCompressed = GetAttribute(u"compressed"_s) == u"1"_s;
}

QString TBLng::GetAttribute(const QString& name) const { return LineValue(FProps, name); }

// Changes the lines in memory only. SetAttribute adds the write to the file.
void TBLng::SetPropLine(const QString& name, const QString& value)
{
    const int i = LineIndex(FProps, name);
    const QString line = name + u'=' + value;
    if (i < 0)
        FProps.append(line);
    else
        FProps[i] = line;
}

// Opens the file and reads its configuration, leaving the object busy. The task started afterwards
// ends that state when its build succeeds. If reading fails, FDb stays null and no task is
// started.
void TBLng::OpenForIndexing(const QString& dbPath)
{
    FDbPath = dbPath;
    if (!QFileInfo(dbPath).isFile())
        return;
    // The exchange in TryStartBusy lets one caller through; a second call on the same object
    // returns without opening another connection.
    if (ReadyBool() || IsBusy() || !TryStartBusy())
        return;
    sqlite3* db = sql_open(dbPath);
    QStringList props;
    try {
        TSqlStmt st = TSqlStmt::Prepare(db, u"select name, value from config"_s);
        while (st.next())
            props.append(sql_UnicodeString(st, 0) + u'=' + sql_UnicodeString(st, 1));
    } catch (...) {
        sqlite3_close_v2(db);
        throw;
    }
    FDb = db;
    FProps = props;
    SetPropertiesFromProps();
}

void TBLng::OpenAndStart(const std::shared_ptr<TBLng>& self, const QString& dbPath)
{
    // Read on this (the user-interface) thread: the configuration store is
    // not for the pool thread.
    const bool drop = iniFile ? iniFile->ReadBool(kGeneral, u"drop.word.records.ancient.database"_s, true) : true;
    try {
        self->OpenForIndexing(dbPath);
    } catch (const std::exception& e) {
        // The file is no database the program can read: the object stays,
        // never ready, and every lookup answers nothing.
        debug(u"Word database %1 not opened: %2"_s.arg(dbPath, ErrorText(e)));
        return;
    }
    // No connection means that the path is not a file or the object was already taken.
    if (self->FDb)
        StartIndexTask(self, drop);
}

// Returns at once with an object that is never null, while the index is built in the background;
// callers test ReadyBool. Only the path is used, since all properties are read from the file's own
// configuration.
std::shared_ptr<THebrew> THebrew::Create(const QString& dbPath, const QString&, const QString&, const QString&,
                                         const QString&)
{
    auto db = std::make_shared<THebrew>();
    OpenAndStart(db, dbPath);
    return db;
}

std::shared_ptr<TGreek> TGreek::Create(const QString& dbPath, const QString&, const QString&, const QString&,
                                       const QString&)
{
    auto db = std::make_shared<TGreek>();
    OpenAndStart(db, dbPath);
    return db;
}

void TBLng::StartIndexTask(const std::shared_ptr<TBLng>& self, bool drop)
{
    const QString glossKey = self->GetBLngType() == mtGreek ? u"gloss.greek"_s : u"gloss.hebrew"_s;
    // The flag outlives the object: the task lets go of the object first and
    // then says it has ended, so that whoever waits for the end may free it.
    std::shared_ptr<std::atomic<bool>> ended = self->FTaskEnded;
    // Has to come before the start: a quick task could otherwise set true first and have it
    // overwritten, and WaitForBLngIndex would then wait for nothing.
    ended->store(false);
    QThreadPool::globalInstance()->start([task = std::shared_ptr<TBLng>(self), drop, glossKey, ended]() mutable {
        task->RunIndexTask(drop, glossKey);
        // May be the last reference, in which case the object is destroyed here on the pool
        // thread, before the end is reported.
        task.reset();
        ended->store(true);
    });
}

void TBLng::RunIndexTask(bool drop, const QString& glossKey)
{
    QMutexLocker lock(&IndexBuildLock());
    // Tested after the lock is gained, since the wait for another build may have been long.
    // Returning here leaves the object busy, so it never answers.
    if (FCancel.load() || g_ShutdownRequested.load())
        return;
    try {
        BuildWordIndexes(drop);
    } catch (const std::exception& e) {
        // The database stays busy and never becomes ready: its lookups
        // answer nothing, and the program goes on without it.
        debug(u"Word index of %1 not built: %2"_s.arg(FDbPath, ErrorText(e)));
        return;
    }
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // The configuration is written on the application's thread, not on this one. The store is
        // tested when the call runs, because it may be gone by then.
        QMetaObject::invokeMethod(
            app,
            [glossKey] {
                if (iniFile)
                    iniFile->WriteBool(kGeneral, glossKey, true);
            },
            Qt::QueuedConnection);
    }
    // ReadyBool asks for both not busy and ready, so lookups begin with the second of these
    // stores, when the dictionaries are complete.
    ResetBusy();
    FReadyBool = true;
}

// ---- State ----

bool TBLng::TryStartBusy()
{
    // The exchange overwrites expected when it fails, hence a fresh local variable for each
    // attempt.
    int expected = 0;
    return Fbusy_lock.compare_exchange_strong(expected, 1);
}

void TBLng::ResetBusy() { Fbusy_lock.exchange(0); }

bool TBLng::IsBusy() const { return Fbusy_lock.load() == 1; }

bool TBLng::ReadyBool() const { return FReadyBool.load() && !IsBusy(); }

void TBLng::ClearIndex()
{
    // The dictionaries go first because they point at records that FWordList owns.
    FWWordDic.clear();
    FWLemmaDic.clear();
    FWStrongsDic.clear();
    if (FWordList)
        FWordList->clear();
}

// Compares memory use with the threshold before a lookup and moves the index out of or back into
// memory when the answer changes. It must not run during a build, which fills the same containers.
bool TBLng::GetLowMemoryMode()
{
    Q_ASSERT(!IsBusy());
    const bool now = g_ProcessThresholdMB < g_ProcessMemoryUsageMB.load();
    const bool old = FLowMemoryMode;
    FLowMemoryMode = now;
    if (now == old)
        return now;
    if (now) {
        ClearIndex();
        return true;
    }
    // Going back needs room for the list itself, or loading it would cross the threshold and drop
    // it again. With a threshold of 500, a use of 450 and a cost of 100, for instance, 550 is too
    // much and the lookups stay with SQLite.
    if (g_ProcessMemoryUsageMB.load() + FWordListCostMB >= g_ProcessThresholdMB) {
        FLowMemoryMode = true;
        return true;
    }
    // FLowMemoryMode is already false here, as it must be: both loaders do nothing while it is
    // set. The list comes first, then the dictionaries that point into it.
    LoadfromSQLintoWordList();
    LoadfromWordListIntoDictionaries();
    return false;
}

// ---- Properties ----

bool TBLng::GetContentFromBLng(int id, QByteArray& data)
{
    try {
        TSqlStmt st(FDb, u"select decompress(data) from content where topic_id=?"_s);
        if (!st)
            return false;
        st.bind(1, id);
        if (!st.next())
            return false;
        data = sql_bytes(st, 0);
        return true;
    } catch (const std::exception& e) {
        debug(u"%1: content %2 not read: %3"_s.arg(FDbPath).arg(id).arg(ErrorText(e)));
        return false;
    }
}

void TBLng::SetConfigValue(const QString& name, const QString& value)
{
    try {
        TSqlTransaction tr(FDb);
        // Delete and insert leave exactly one row for the name, whether the file held none, one or
        // several before.
        TSqlStmt::Prepare(FDb, u"delete from config where name=?"_s).bind(1, name).run();
        TSqlStmt::Prepare(FDb, u"insert into config(name, value) values(?, ?)"_s).bind(1, name).bind(2, value).run();
        tr.commit();
    } catch (const std::exception& e) {
        // The value stays as it was in the file; a property the program
        // could not store is no reason to stop what it was doing.
        debug(u"%1: config %2 not stored: %3"_s.arg(FDbPath, name, ErrorText(e)));
    }
}

void TBLng::SetAttribute(const QString& name, const QString& value)
{
    // A name without a line is added even when the new value is empty; comparing values alone
    // could not tell a missing line from an empty one.
    if (LineIndex(FProps, name) >= 0 && GetAttribute(name) == value)
        return;
    SetPropLine(name, value);
    SetConfigValue(name, value);
}

void TBLng::SetTitle(const QString& value)
{
    if (value == FTitle)
        return;
    // The title is stored in the program's configuration and in the lines in memory, not in the
    // table `config` of the database.
    FTitle = value;
    if (iniFile)
        iniFile->WriteString(ConfigSection(FModuleID), u"title"_s, value);
    SetPropLine(u"title"_s, value);
}

void TBLng::SetModuleID(const QString& value)
{
    if (value == FModuleID)
        return;
    // The settings of the database hang on its id, so the section is copied to the new name before
    // the old one is erased. FModuleID changes last because the old id is needed until then.
    if (iniFile && iniFile->SectionExists(ConfigSection(FModuleID))) {
        GlobalUtils::IniCopySection(iniFile.get(), ConfigSection(FModuleID), ConfigSection(value));
        iniFile->EraseSection(ConfigSection(FModuleID));
    }
    SetAttribute(u"id"_s, value);
    FModuleID = value;
}

void TBLng::SetVersionMajor(int value)
{
    if (value == FVersionMajor)
        return;
    FVersionMajor = value;
    SetAttribute(u"version.major"_s, QString::number(value));
}

void TBLng::SetVersionMinor(int value)
{
    if (value == FVersionMinor)
        return;
    FVersionMinor = value;
    SetAttribute(u"version.minor"_s, QString::number(value));
}

void TBLng::ApplyCompression(bool compress)
{
    if (compress) {
        if (!sql_object_exists(FDb, u"content"_s))
            return;
        // The condition skips rows that are already compressed, so a second run does not compress
        // them twice. The other branch is guarded in the same way.
        sql_exec(FDb, u"update content set data=compress(data) where not compressed(data);"_s);
    } else {
        sql_exec(FDb, u"update content set data=decompress(data) where compressed(data);"_s);
    }
    // Gives the freed pages back to the file system. SQLite refuses a vacuum inside a transaction,
    // so no caller may have one open.
    sql_exec(FDb, u"vacuum;"_s);
}

void TBLng::SetCompressed(bool value)
{
    if (value == FCompressed)
        return;
    try {
        ApplyCompression(value);
    } catch (const std::exception& e) {
        // Each update is one statement: the content is wholly converted or
        // not at all, and the flag is left to say which.
        debug(u"%1: content not %2: %3"_s.arg(FDbPath, value ? u"compressed"_s : u"decompressed"_s, ErrorText(e)));
        return;
    }
    SetConfigValue(u"compressed"_s, value ? u"1"_s : u"0"_s);
    SetPropLine(u"compressed"_s, value ? u"1"_s : u"0"_s);
    FCompressed = value;
}

// ---- The word index ----

void TBLng::InsertWordRec(const QString& word, const QString& lemma, bool stripped, const QString& strongs)
{
    // Each row carries the hashes of its three values, which are what lookups search by. stripped
    // marks a row whose lemma is the folded form: the loader leaves such rows out, and GetDicKeys
    // does so on request.
    TSqlStmt::Prepare(FDb, u"INSERT INTO word_records (word, lemma, strongs, word_hash, lemma_hash, strongs_hash, "
                           "stripped) VALUES (?, ?, ?, ?, ?, ?, ?);"_s)
        .bind(1, word)
        .bind(2, lemma)
        .bind(3, strongs)
        .bind(4, CreateScopHash(word))
        .bind(5, CreateScopHash(lemma))
        .bind(6, CreateScopHash(strongs))
        .bind(7, stripped ? 1 : 0)
        .run();
}

// The word list of topic 1; false when there is none. Unlike
// GetContentFromBLng a damaged list raises: a database whose words cannot be
// read is no database to answer from.
bool TBLng::ReadWordList(QStringList& lines)
{
    if (!sql_object_exists(FDb, u"content"_s))
        throw EBLngIndexError(u"%1: no table \"content\""_s.arg(FDbPath));
    TSqlStmt st = TSqlStmt::Prepare(FDb, u"select decompress(data) from content where topic_id=1"_s);
    if (!st.next())
        return false;
    const QByteArray data = sql_bytes(st, 0);
    // "\r\n" stands before the single characters so that it counts as one break. Empty lines are
    // dropped.
    lines = QString::fromUtf8(data).split(QRegularExpression(u"\r\n|\r|\n"_s), Qt::SkipEmptyParts);
    return true;
}

// Whether the file takes writes: a row written and rolled back. A read-only
// file, or a folder where the journal cannot be made, fails here rather than
// half-way through the build.
bool TBLng::ProbeWritable()
{
    if (sqlite3_db_readonly(FDb, "main") == 1)
        return false;
    // "immediate" takes the write lock at once, so a file locked by another connection also counts
    // as not writable. The rollback follows in either case, and its result does not matter when
    // nothing was begun.
    const int rc = sqlite3_exec(FDb,
                                "begin immediate; insert into config(name, value) values('_probe', '');", nullptr,
                                nullptr, nullptr);
    sqlite3_exec(FDb, "rollback", nullptr, nullptr, nullptr);
    return rc == SQLITE_OK;
}

// Makes the index ready from one of two sources: rows of `word_records` kept from an earlier
// build, or the word list of topic 1. Changes to the file lie in one transaction, so a failed or
// cancelled build leaves it as it was. The caller holds IndexBuildLock and keeps the object busy
// meanwhile.
void TBLng::BuildWordIndexes(bool drop)
{
    if (!FDb)
        return;
    FWritableAtBuild = ProbeWritable();
    if (!FWritableAtBuild)
        debug(u"%1: the file cannot be written; its word index is kept in memory only"_s.arg(FDbPath));
    const bool write = FWritableAtBuild;
    // With drop set, or a file that cannot be written, no records are written and the index lives
    // in the dictionaries alone.
    const bool keepRecords = !drop && write;

    // Must stand before the transaction, since SQLite does not change this setting inside one.
    sql_exec(FDb, u"pragma synchronous=full;"_s);
    sql_begin(FDb);
    const int indexVersion = ToInt(GetAttribute(u"lng.index.ver"_s), 0);
    try {
        FWordListCostMB = kWordListCostMB;
        // A value of 0 means that memory use has not been measured yet; without this the test
        // below would compare against nothing.
        if (g_ProcessMemoryUsageMB.load() == 0) {
            int mb = 0;
            double gb = 0;
            GetProcessMemoryValues(mb, gb);
            g_ProcessMemoryUsageMB = mb;
        }
        // The cost of the list about to be loaded is counted in. GetLowMemoryMode leaves it out
        // when it decides whether a loaded index may stay.
        FLowMemoryMode = g_ProcessThresholdMB < g_ProcessMemoryUsageMB.load() + kWordListCostMB;

        const auto hasRecords = [this] { return sql_object_exists(FDb, u"word_records"_s); };
        if (drop && write && hasRecords())
            sql_exec(FDb, u"DROP TABLE word_records;"_s);
        // Another index version makes the old records unusable. The version is set to 0 at once
        // and gets its real number only at the end of a complete build.
        if (indexVersion != kLngIndexVersion) {
            if (write) {
                if (hasRecords())
                    sql_exec(FDb, u"DROP TABLE word_records;"_s);
                SetAttribute(u"lng.index.ver"_s, u"0"_s);
                if (sql_object_exists(FDb, u"lngindex"_s))
                    sql_exec(FDb, u"DROP TABLE lngindex;"_s);
            } else {
                SetPropLine(u"lng.index.ver"_s, u"0"_s);
            }
        }
        // One index per hash column, because GetWordRefsFromSQLite selects by equality on one of
        // them and would otherwise read the whole table.
        const auto createRecords = [this] {
            sql_exec(FDb, u"CREATE TABLE word_records (id INTEGER PRIMARY KEY, word BLOB, lemma BLOB, strongs BLOB, "
                          "word_hash TEXT, lemma_hash TEXT, strongs_hash TEXT, stripped INTEGER DEFAULT 0);"
                          "CREATE INDEX idx_word_hash ON word_records(word_hash);"
                          "CREATE INDEX idx_lemma_hash ON word_records(lemma_hash);"
                          "CREATE INDEX idx_strongs_hash ON word_records(strongs_hash);"_s);
        };
        if (keepRecords && !hasRecords())
            createRecords();

        // Stored records are used only if the version fits and at least one row exists, so a table
        // just created above leads to a full build. Writing is not asked for: a read-only file
        // with good records is still used.
        const bool fromRecords = indexVersion == kLngIndexVersion && !drop && hasRecords() &&
                                 sql_select_int(FDb, u"SELECT COUNT(*) FROM word_records"_s, 0) > 0;
        if (fromRecords) {
            // In low-memory mode nothing is loaded, since the lookups query the table directly.
            if (!FLowMemoryMode) {
                LoadfromSQLintoWordList();
                LoadfromWordListIntoDictionaries();
            }
        } else {
            TLineLayout layout;
            // The layout and the marks come from the database's own configuration, as each word
            // list may use other columns and characters.
            layout.delimiter = FirstChar(GetAttribute(u"delimiter"_s));
            if (layout.delimiter.isNull())
                layout.delimiter = u'$';
            layout.wordCol = ToInt(GetAttribute(u"word_col"_s), 0);
            layout.lemmaCol = ToInt(GetAttribute(u"lemma_col"_s), 1);
            layout.strongsCol = ToInt(GetAttribute(u"strongs_col"_s), 2);
            const QChar compound = FirstChar(GetAttribute(u"compoundchr"_s));
            const QChar movS = FirstChar(GetAttribute(u"movableschar"_s));
            const QChar movE = FirstChar(GetAttribute(u"movableechar"_s));
            const QChar ctxS = FirstChar(GetAttribute(u"contextschr"_s));
            const QChar ctxE = FirstChar(GetAttribute(u"contextechr"_s));
            const bool greek = GetBLngType() == mtGreek;

            QStringList lines;
            ReadWordList(lines);
            QStringList pieces;
            QString w, l, s;
            int shortLines = 0;
            // Taken before the loop because the loop appends lines. Those are already in the
            // word$lemma$strongs form and must not be split by the file's own layout again.
            const qsizetype given = lines.size();
            for (qsizetype i = 0; i < given; ++i) {
                // The low ten bits are zero for every 1024th line, so shut-down is noticed soon
                // without a test per line.
                if ((i & 1023) == 0)
                    CheckCancelled(FCancel);
                if (!SplitWordLine(lines[i], layout, false, true, greek, pieces, w, l, s))
                    ++shortLines;
                // From here on the line has the default layout, whatever delimiter and columns the
                // file uses. Lines with too few columns are counted and still kept.
                lines[i] = w + u'$' + l + u'$' + s;
                // A lemma with context marks gets a second line with the result of StripChars, so
                // it can be found with and without them. Where only the opening mark is
                // configured, it serves as the closing one too.
                if (!ctxS.isNull() && (l.contains(ctxS) || (!ctxE.isNull() && l.contains(ctxE))))
                    lines.append(w + u'$' + GlobalUtils::StripChars(l, ctxS, ctxE.isNull() ? ctxS : ctxE) + u'$' + s);
            }
            if (shortLines > 0)
                debug(u"%1: %2 line(s) of the word list have fewer columns than its layout"_s.arg(FDbPath)
                          .arg(shortLines));
            // The same order as in LoadfromSQLintoWordList, so the list is sorted alike from
            // either source.
            std::stable_sort(lines.begin(), lines.end(), GlobalUtils::StrLessIU());
            if (!FLowMemoryMode && !FWordList)
                FWordList = std::make_unique<std::vector<std::unique_ptr<TWordRef>>>();
            if (keepRecords) {
                if (!hasRecords())
                    createRecords();
                // Rows left from an earlier build would otherwise stay beside the new ones.
                sql_exec(FDb, u"DELETE FROM word_records;"_s);
            }

            const TLineLayout plain;
            const auto addRef = [this](const QString& word, const QString& lemma, const QString& strongs) {
                // Needs FWordList, which exists only outside low-memory mode; each call below
                // tests for that first.
                FWordList->push_back(std::make_unique<TWordRef>(Intern(word), Intern(lemma), Intern(strongs)));
            };
            QStringList parts, variants;
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if ((i & 1023) == 0)
                    CheckCancelled(FCancel);
                SplitWordLine(lines[i], plain, true, false, false, pieces, w, l, s);
                if (w.isEmpty() && l.isEmpty() && s.isEmpty())
                    continue;
                // A line without a lemma still ties a word to a number. There is nothing to split
                // or fold, so it gives a single record.
                if (l.isEmpty()) {
                    if (keepRecords)
                        InsertWordRec(w, QString(), false, s);
                    if (!FLowMemoryMode)
                        addRef(w, QString(), s);
                    continue;
                }
                parts.clear();
                // A compound lemma is filed under each of its parts and as a whole: with the mark
                // "+", "ab+cd" gives "ab", "ab+cd" and "cd". Sorting removes parts that occur
                // twice.
                if (!compound.isNull() && l.contains(compound)) {
                    GlobalUtils::SplitString(l, compound, parts);
                    parts.append(l);
                    SortUnique(parts);
                } else {
                    parts.append(l);
                }
                const QString folded = Fold(l);
                for (const QString& part : std::as_const(parts)) {
                    const QString p = part.trimmed();
                    variants.clear();
                    // A part with the movable mark is replaced by the variants CopyVarSEStringW
                    // makes of it; without the mark the part is its own single variant.
                    if (!movS.isNull() && p.contains(movS)) {
                        GlobalUtils::CopyVarSEStringW(p, false, movS, movE, variants, true);
                        SortUnique(variants);
                    } else {
                        variants.append(p);
                    }
                    for (const QString& variant : std::as_const(variants)) {
                        const QString v = variant.trimmed();
                        if (v.isEmpty())
                            continue;
                        if (keepRecords)
                            InsertWordRec(w, v, false, s);
                        if (!FLowMemoryMode)
                            addRef(w, v, s);
                        // The extra row lets SQLite find a lemma typed without diacritics. It is
                        // left out when folding changes nothing. For lookups in memory
                        // LoadfromWordListIntoDictionaries makes the matching records itself.
                        if (keepRecords && !folded.isEmpty() && folded != l)
                            InsertWordRec(w, folded, true, s);
                    }
                }
            }
            if (!FLowMemoryMode)
                LoadfromWordListIntoDictionaries();
        }

        // Written last and in the same transaction as the records, so the file never shows the
        // current version beside a half-built table.
        if (indexVersion != kLngIndexVersion) {
            if (write) {
                TSqlStmt::Prepare(FDb, u"delete from config where name=?"_s).bind(1, u"lng.index.ver"_s).run();
                TSqlStmt::Prepare(FDb, u"insert into config(name,value) values(?,?)"_s)
                    .bind(1, u"lng.index.ver"_s)
                    .bind(2, QString::number(kLngIndexVersion))
                    .run();
            }
            SetPropLine(u"lng.index.ver"_s, QString::number(kLngIndexVersion));
        }
        sql_commit(FDb);
    } catch (...) {
        try {
            sql_rollback(FDb);
        } catch (const std::exception& e) {
            // The level may have ended with the failing statement already;
            // the error that stopped the build is the one to report.
            debug(u"%1: rollback of the word index: %2"_s.arg(FDbPath, ErrorText(e)));
        }
        // The rollback restores the file but not the lines in memory, so these are told that no
        // index is current.
        SetPropLine(u"lng.index.ver"_s, u"0"_s);
        throw;
    }
    // Only after the commit, as a vacuum cannot run inside a transaction, and only when the
    // version changed and old tables may have been dropped.
    if (indexVersion != kLngIndexVersion && write)
        sql_exec(FDb, u"vacuum;"_s);
}

void TBLng::LoadfromSQLintoWordList()
{
    if (FLowMemoryMode || !sql_object_exists(FDb, u"word_records"_s))
        return;
    // A filled list is kept; loading again would append every record a second time.
    if (FWordList && !FWordList->empty())
        return;
    QStringList lines;
    TSqlStmt st = TSqlStmt::Prepare(FDb, u"SELECT id, word, lemma, strongs, stripped FROM word_records"_s);
    while (st.next()) {
        // Folded forms are made again while the dictionaries are filled, so loading these rows
        // would double them.
        if (sql_int(st, 4) > 0)
            continue;
        const QString w = sql_UnicodeString(st, 1), l = sql_UnicodeString(st, 2), s = sql_UnicodeString(st, 3);
        if (w.isEmpty() && l.isEmpty() && s.isEmpty())
            continue;
        // Joined into one string so that the sort compares the whole record as the build does. The
        // default layout takes it apart again below.
        lines.append(w + u'$' + l + u'$' + s);
    }
    std::stable_sort(lines.begin(), lines.end(), GlobalUtils::StrLessIU());
    if (!FWordList)
        FWordList = std::make_unique<std::vector<std::unique_ptr<TWordRef>>>();
    FWordList->reserve(size_t(lines.size()));
    QStringList pieces;
    QString w, l, s;
    for (const QString& line : std::as_const(lines)) {
        SplitWordLine(line, TLineLayout(), true, false, false, pieces, w, l, s);
        FWordList->push_back(std::make_unique<TWordRef>(Intern(w), Intern(l), Intern(s)));
    }
}

// Files every record of FWordList under its word, lemma and number. Where folding changes the
// lemma, a second record with the folded lemma is added, so a lookup by word gives both spellings
// and a lookup without diacritics finds the entry.
void TBLng::LoadfromWordListIntoDictionaries()
{
    if (FLowMemoryMode || !FWordList || FWordList->empty())
        return;
    FWWordDic.clear();
    FWLemmaDic.clear();
    FWStrongsDic.clear();
    const auto add = [](TWordRefDic& dic, const QString& key, TWordRef* r, bool stripped = false) {
        auto it = dic.find(key);
        if (it == dic.end()) {
            // KeyStripped is settled by the record that first brings the key; later records under
            // the same key do not change it.
            it = dic.insert(key, TWordRefArr());
            it->KeyStripped = stripped;
        }
        it->AddRef(r);
    };
    // The loop appends stripped records to the list it walks. The fixed end keeps it from treating
    // those as input.
    const size_t given = FWordList->size();
    for (size_t i = 0; i < given; ++i) {
        // The list holds pointers, so the record and the references taken from it stay valid when
        // the vector moves its storage.
        TWordRef* r = (*FWordList)[i].get();
        const QString& w = r->word;
        const QString& l = r->lemma;
        const QString& s = r->strongs;
        const QString sl = Fold(l);
        const bool differs = !sl.isEmpty() && sl != l;
        TWordRef* stripped = nullptr;
        const auto makeStripped = [&] {
            // Made once per record and shared by the word and lemma dictionaries; FWordList owns
            // it like the others.
            FWordList->push_back(std::make_unique<TWordRef>(w, Intern(sl), s));
            stripped = FWordList->back().get();
        };
        if (!w.isEmpty()) {
            add(FWWordDic, w, r);
            if (differs) {
                makeStripped();
                add(FWWordDic, w, stripped);
            }
        }
        if (!l.isEmpty()) {
            add(FWLemmaDic, l, r);
            // Only a record without a word comes here without its copy; otherwise the copy exists
            // already and is filed under the folded key below.
            if (!stripped && differs) {
                makeStripped();
                add(FWLemmaDic, l, stripped);
            }
            if (differs) {
                // Say the lemma is λόγος and its folded form λογος: the key λογος leads to both
                // records and is marked as stripped, so GetDicKeys can leave it out.
                add(FWLemmaDic, sl, r, true);
                if (stripped)
                    add(FWLemmaDic, sl, stripped, true);
            }
        }
        if (!s.isEmpty())
            add(FWStrongsDic, s, r);
    }
}

// ---- Lookups ----

const TWordRefDic& TBLng::Dic(int dicToUse) const
{
    switch (dicToUse) {
    case D_LEMMA:
        return FWLemmaDic;
    case D_STRONGS:
        return FWStrongsDic;
    default:
        return FWWordDic;
    }
}

// Brings asked text into the form of the stored keys, so each branch must mirror SplitWordLine:
// numbers in upper case, words folded, lemmas composed with their diacritics kept, Greek in lower
// case.
QString TBLng::NormalizeLookup(const QString& text, int dicToUse, bool RemovePunctuation, bool DoReOrient,
                               bool Normalize) const
{
    QString v = text.trimmed();
    if (dicToUse != D_WORD && dicToUse != D_LEMMA)
        return GlobalUtils::StrToUpperU(v);
    if (RemovePunctuation)
        v = GlobalUtils::RemovePunctuation(v, false).trimmed();
    if (dicToUse == D_WORD) {
        // Apostrophes are unified only when punctuation was left in the text.
        v = Fold(v, !RemovePunctuation);
    } else {
        if (DoReOrient)
            v = Foldings::ReOrientDiacriticsW(v, false);
        if (Normalize)
            v = Foldings::NormalizeCStr(v);
    }
    if (GetBLngType() == mtGreek)
        v = GlobalUtils::StrToLowerU(v);
    return v;
}

bool TBLng::GetWordRefsFromSQLite(const QString& column, const QString& text,
                                  std::vector<std::unique_ptr<TWordRef>>& records)
{
    records.clear();
    QString hashColumn;
    if (column == u"word"_s)
        hashColumn = u"word_hash"_s;
    else if (column == u"lemma"_s)
        hashColumn = u"lemma_hash"_s;
    else if (column == u"strongs"_s)
        hashColumn = u"strongs_hash"_s;
    // An unknown column or a missing table counts as nothing found, and so does a database error
    // below, after it is traced.
    if (hashColumn.isEmpty() || !sql_object_exists(FDb, u"word_records"_s))
        return false;
    try {
        // The column name comes from the fixed three above, never from data.
        TSqlStmt st = TSqlStmt::Prepare(
            FDb, u"SELECT word, lemma, strongs, stripped FROM word_records WHERE %1 = ?"_s.arg(hashColumn));
        st.bind(1, CreateScopHash(text));
        while (st.next())
            records.push_back(std::make_unique<TWordRef>(sql_UnicodeString(st, 0), sql_UnicodeString(st, 1),
                                                         sql_UnicodeString(st, 2)));
    } catch (const std::exception& e) {
        debug(u"%1: word records not read: %2"_s.arg(FDbPath, ErrorText(e)));
        records.clear();
    }
    return !records.empty();
}

// One search for exactly this key, adding the non-empty values of the chosen field. The records
// read from SQLite are temporary; those in the dictionaries belong to the list.
void TBLng::CollectOnce(const QString& v, int dicToUse, int fieldToUse, QStringList& values)
{
    if (FLowMemoryMode || !FWordList) {
        std::vector<std::unique_ptr<TWordRef>> records;
        GetWordRefsFromSQLite(ColumnOf(dicToUse), v, records);
        for (const auto& r : records)
            if (const QString f = FieldOf(*r, fieldToUse); !f.isEmpty())
                InsertSorted(values, f);
        return;
    }
    const TWordRefDic& dic = Dic(dicToUse);
    const auto it = dic.constFind(v);
    if (it == dic.cend())
        return;
    for (int i = 0; i < it->Count; ++i)
        if (const QString f = FieldOf(*it->ItemRefs[i], fieldToUse); !f.isEmpty())
            InsertSorted(values, f);
}

// Tries the key as given and, only when that finds nothing, its folded form. A lemma typed with
// the wrong accent can thus still match, while an exact match is never mixed with looser ones.
bool TBLng::CollectValues(const QString& v, int dicToUse, int fieldToUse, bool RemovePunctuation,
                          QStringList& values, bool trimFolded)
{
    CollectOnce(v, dicToUse, fieldToUse, values);
    if (values.isEmpty() && (dicToUse == D_WORD || dicToUse == D_LEMMA)) {
        QString folded = Fold(v, !RemovePunctuation);
        if (trimFolded)
            folded = folded.trimmed();
        // When folding changes nothing, the second search would only repeat the first.
        if (folded != v)
            CollectOnce(folded, dicToUse, fieldToUse, values);
    }
    return !values.isEmpty();
}

// Expects text that NormalizeLookup has already treated. On failure ResultList gets no new values,
// though ClearList empties it once the index is ready.
bool TBLng::GetListFromDic(const QString& text, int dicToUse, bool ClearList, QStringList& ResultList,
                           bool RemovePunctuation, int fieldToUse)
{
    if (IsBusy() || !ReadyBool())
        return false;
    if (ClearList)
        ResultList.clear();
    // Called for its effect: it may drop or reload the index, so it must run before the search
    // picks its source.
    GetLowMemoryMode();
    QStringList values;
    if (!CollectValues(text, dicToUse, fieldToUse, RemovePunctuation, values, false))
        return false;
    ResultList += values;
    return true;
}

bool TBLng::GetListFromDicField(const QString& lookupValue, int dicToUse, int fieldToUse, QStringList& ResultList,
                                bool EmptyOK, bool RemovePunctuation, bool DoReOrient, bool Normalize)
{
    ResultList.clear();
    if (IsBusy() || !ReadyBool())
        return false;
    const QString v = NormalizeLookup(lookupValue, dicToUse, RemovePunctuation, DoReOrient, Normalize);
    const bool found = GetListFromDic(v, dicToUse, true, ResultList, RemovePunctuation, fieldToUse);
    // The dash is a placeholder for display; the result is still false. An index that is not ready
    // gives an empty list without it.
    if (!found && !EmptyOK && ResultList.isEmpty())
        ResultList.append(u"-"_s);
    return found;
}

QString TBLng::GetStrFromDicField(const QString& lookupValue, int dicToUse, int fieldToUse, bool FirstOnly,
                                  const QString& divStr, bool EmptyOK, bool RemovePunctuation, bool DoReOrient,
                                  bool Normalize)
{
    QStringList list;
    if (IsBusy() || !ReadyBool())
        return {};
    const QString v = NormalizeLookup(lookupValue, dicToUse, RemovePunctuation, DoReOrient, Normalize);
    if (!GetListFromDic(v, dicToUse, true, list, RemovePunctuation, fieldToUse) || list.isEmpty())
        return EmptyOK ? QString() : u"-"_s;
    // The values are sorted, so the first one is first in code-unit order, not in the order of the
    // word list.
    return FirstOnly ? list.first() : list.join(divStr);
}

// Works in two stages: the index turns the text into values of the chosen field, then each value
// is looked up as a topic of the gloss dictionary. The glosses are gathered sorted and without
// duplicates and joined with divStr.
bool TBLng::GetWordToDicToDct(const QString& text, int dicToUse, QString& result, bool& DoReOrient,
                              bool& fuzzyMatch, bool RemovePunctuation, bool Normalize, const QString& divStr,
                              bool FirstOnly, int fieldToUse)
{
    result.clear();
    if (IsBusy() || !ReadyBool() || text.isEmpty())
        return false;
    // The gloss dictionary: a dictionary module marked as one.
    auto* dct = dynamic_cast<TqVDictionary*>(gModules ? gModules->GetModule(FDctModuleID, mtNone) : nullptr);
    if (!dct || !(dct->IsGloss() || dct->IsGlossG() || dct->IsGlossH()))
        return false;
    GetLowMemoryMode();
    QStringList values;
    if (!CollectValues(text, dicToUse, fieldToUse, RemovePunctuation, values, true))
        return false;
    QStringList glosses;
    const bool removeDiacritics = fieldToUse != R_WORD && fieldToUse != R_STRONGS;
    TTopicContent content(*dct);
    for (const QString& value : std::as_const(values)) {
        int id = 0;
        try {
            id = TopicExists(*dct, value, fuzzyMatch, DoReOrient, Normalize, removeDiacritics, false);
        } catch (const std::exception& e) {
            // An unreadable dictionary has no gloss for this value; the
            // others are still asked.
            debug(u"%1: gloss of \"%2\" not looked up: %3"_s.arg(dct->ModuleID(), value, ErrorText(e)));
        }
        if (id <= 0)
            continue;
        QByteArray raw;
        if (!content.GetContentRaw(id, raw, true))
            continue;
        // A gloss is only the first line of the topic's plain text; an entry that starts with a
        // line break gives none.
        QString gloss = TTopicContent::GetSearchText(raw, content.GetContentType(id, true));
        if (const qsizetype end = gloss.indexOf(QRegularExpression(u"[\r\n]"_s)); end >= 0)
            gloss.truncate(end);
        if (gloss.isEmpty())
            continue;
        InsertSorted(glosses, gloss);
        // Stops at the first value that has a gloss. Earlier values without one have been passed
        // over.
        if (FirstOnly)
            break;
    }
    if (glosses.isEmpty())
        return false;
    result = glosses.join(divStr);
    return true;
}

QString TBLng::GetGlossFromDicToFieldToDct(const QString& lookupValue, int dicToUse, int fieldToUse, bool FirstOnly,
                                           const QString& divStr, bool EmptyOK, bool RemovePunctuation,
                                           bool IncludeSearchTerm, bool DoFuzzy, bool DoReOrient, bool Normalize)
{
    QString result;
    if (IsBusy() || !ReadyBool())
        return result;
    const QString v = NormalizeLookup(lookupValue, dicToUse, RemovePunctuation, DoReOrient, Normalize);
    bool reorient = false;
    bool fuzzy = DoFuzzy;
    // The text is normalised above, so both flags are passed as false. The two variables exist
    // because the method takes them by reference.
    GetWordToDicToDct(v, dicToUse, result, reorient, fuzzy, RemovePunctuation, false, divStr, FirstOnly,
                      fieldToUse);
    if (result.isEmpty() && !EmptyOK)
        result = u"-"_s;
    // The term is shown in its normalised form: a term abc with the gloss word gives "abc" word.
    if (IncludeSearchTerm)
        result = u'"' + v + u"\" "_s + result;
    return result;
}

bool TBLng::GetDicKeys(int dicToUse, QStringList& ResultList, bool IncludeStripped, bool ClearList)
{
    if (IsBusy() || !ReadyBool())
        return false;
    if (ClearList)
        ResultList.clear();
    const TWordRefDic& dic = Dic(dicToUse);
    // The choice follows the mode as last set; unlike the other lookups this one does not measure
    // memory use again.
    if (!FLowMemoryMode && FWordList && !dic.isEmpty()) {
        for (auto it = dic.cbegin(); it != dic.cend(); ++it)
            if (IncludeStripped || !it->KeyStripped)
                ResultList.append(it.key());
    } else if (sql_object_exists(FDb, u"word_records"_s)) {
        const QString column = ColumnOf(dicToUse);
        QString sql = u"SELECT DISTINCT %1 FROM word_records WHERE %1 IS NOT NULL AND %1 <> ''"_s.arg(column);
        if (!IncludeStripped)
            sql += u" AND stripped = 0"_s;
        try {
            TSqlStmt st = TSqlStmt::Prepare(FDb, sql);
            while (st.next())
                if (const QString k = sql_UnicodeString(st, 0); !k.isEmpty())
                    ResultList.append(k);
        } catch (const std::exception& e) {
            debug(u"%1: keys not read: %2"_s.arg(FDbPath, ErrorText(e)));
        }
    }
    // Tells whether the list holds anything, which includes earlier entries when ClearList is
    // false.
    return !ResultList.isEmpty();
}

// ---- The manager ----

QString TBLngManager::CacheFilePath() { return GetAppCacheFolder() + u"blng.cache.dat"_s; }

TBLngManager::TBLngManager()
{
    // The cache lives in memory and is filled from the cache file before loading, because
    // LoadBLngFile asks it for each path.
    FCache = std::make_unique<TqVMemIniFileAccess>(QString());
    // An unreadable cache is an empty one.
    if (QStringList lines; QFileInfo::exists(CacheFilePath()) && FileCache::ReadUtf8Lines(CacheFilePath(), lines))
        FCache->SetStrings(lines);
    try {
        LoadBLngs();
    } catch (const std::exception& e) {
        // What was loaded until then stays; the program goes on without the
        // rest.
        debug(u"Word databases: loading stopped: "_s + ErrorText(e));
    }
}

TBLngManager::~TBLngManager()
{
    // The cache is written from the loaded databases, so this comes before they go. The id map
    // only points at them and is emptied first.
    UpdateCache();
    FCache.reset();
    FBLngsIDsList.clear();
    FBLngs.clear();
}

void TBLngManager::LoadBLngs()
{
    QStringList files;
    TFileManager::GetFilesWithExt(u".qvdb"_s, files);
    for (const QString& path : std::as_const(files)) {
        if (path.size() <= 5 || path.right(5).toLower() != u".qvdb"_s || !QFileInfo(path).isFile())
            continue;
        // One file that cannot be read costs only itself: the others load
        // and are sorted all the same.
        try {
            LoadBLngFile(path);
        } catch (const std::exception& e) {
            // Path and reason are appended together, so the same index in both lists speaks of the
            // same file.
            FFailedPaths.append(path);
            FFailedReasons.append(ErrorText(e));
            debug(u"Word database %1 skipped: %2"_s.arg(path, ErrorText(e)));
        }
    }
    // The order matters beyond display: GetBLngFromType and GetBLngFromLangs return the first
    // match, so the title decides which of several databases becomes the default.
    std::stable_sort(FBLngs.begin(), FBLngs.end(), [](const auto& a, const auto& b) {
        return QString::compare(a->Title(), b->Title(), Qt::CaseInsensitive) < 0;
    });
}

void TBLngManager::LoadBLngFile(const QString& path)
{
    QStringList props = FileCache::FreshSection(*FCache, path);

    sqlite3* db = sql_open(path);
    try {
        // Prepared so that a file that is no database, or one without
        // `config`, raises here instead of looking like one without rows.
        TSqlStmt st = TSqlStmt::Prepare(db, u"select name, value from config"_s);
        while (st.next())
            props.append(sql_UnicodeString(st, 0) + u'=' + sql_UnicodeString(st, 1));
        QString requires_ = LineValue(props, u"requires"_s);
        if (requires_.isEmpty())
            requires_ = kDefaultRequires;
        const bool newer = GlobalUtils::IsFileVersionNewerFromRunningExe(requires_);
        bool typeOk = false;
        const int type = LineValue(props, u"type"_s).trimmed().toInt(&typeOk);
        // A type other than 1 or 2 is passed over silently; only a database that needs a newer
        // program is reported to the user.
        if (!typeOk || (type != 1 && type != 2) || newer) {
            if (newer)
                NotifyUser(GlobalUtils::FormatSafe(_rcw(u"rc_blngs_requiresnewer"_s), {path}));
            // The statement is still open here. sqlite3_close_v2 allows that and finishes the
            // close when the statement is finalised on return.
            sqlite3_close_v2(db);
            return;
        }
        std::unique_ptr<TBLng> b;
        if (type == 1)
            b = std::make_unique<THebrew>(db, props, path);
        else
            b = std::make_unique<TGreek>(db, props, path);
        db = nullptr;  // the object's from here
        const QString key = b->ModuleID().toCaseFolded();
        // The first database of an id keeps the map entry. A later one with the same id is still
        // owned and listed.
        if (!FBLngsIDsList.contains(key))
            FBLngsIDsList.insert(key, b.get());
        FBLngs.push_back(std::move(b));
    } catch (...) {
        if (db)
            sqlite3_close_v2(db);
        throw;
    }
}

void TBLngManager::UpdateCache()
{
    QStringList lines;
    try {
        for (const auto& b : FBLngs)
            FileCache::AppendSection(lines, b->Path(), b->Props());
        if (!FileCache::WriteUtf8Lines(CacheFilePath(), lines))
            debug(u"blng.cache.dat not written"_s);
    } catch (const std::exception& e) {
        // The cache only saves time at the next start.
        debug(u"blng.cache.dat not written: "_s + ErrorText(e));
    }
}

TBLng* TBLngManager::Get(int index) const
{
    return index >= 0 && index < GetCount() ? FBLngs[size_t(index)].get() : nullptr;
}

TBLng* TBLngManager::GetBLngFromID(const QString& BLngID) const
{
    // An exact id wins, letter case aside. Failing that, ids are compared without their last
    // dotted part, so "abc" finds "abc.en". An id that starts with its only dot is left whole.
    if (TBLng* b = FBLngsIDsList.value(BLngID.toCaseFolded()))
        return b;
    for (const auto& b : FBLngs) {
        QString id = b->ModuleID();
        if (const qsizetype dot = id.lastIndexOf(u'.'); dot > 0)
            id.truncate(dot);
        if (GlobalUtils::StrCompIU(id, BLngID) == 0)
            return b.get();
    }
    return nullptr;
}

TBLng* TBLngManager::GetBLngFromLangs(TBLngType BLngType, const QString& ModernLng) const
{
    for (const auto& b : FBLngs)
        if (b->GetBLngType() == BLngType && b->Lang().compare(ModernLng, Qt::CaseInsensitive) == 0)
            return b.get();
    return nullptr;
}

TBLng* TBLngManager::GetBLngFromType(TBLngType BLngType) const
{
    for (const auto& b : FBLngs)
        if (b->GetBLngType() == BLngType)
            return b.get();
    return nullptr;
}

// ---- Globals ----

void StartDefaultBLngs()
{
    if (!g_BLngs)
        return;
    g_GBLng = g_BLngs->GetBLngFromType(mtGreek);
    g_HBLng = g_BLngs->GetBLngFromType(mtHebrewAram);
    // Opens the file a second time through a new object, so the background build has a connection
    // of its own. An object that already exists is kept, and a second call starts no second build.
    if (g_GBLng && !g_Greek)
        g_Greek = TGreek::Create(g_GBLng->Path(), u"utf8"_s, g_GBLng->About(), g_GBLng->Description(),
                                 g_GBLng->Title());
    if (g_HBLng && !g_Hebrew)
        g_Hebrew = THebrew::Create(g_HBLng->Path(), u"utf8"_s, g_HBLng->About(), g_HBLng->Description(),
                                   g_HBLng->Title());
}

// Polls every 5 ms and gives true once the task has ended, also for a null object. With a bound of
// 0 it looks once and does not sleep.
bool WaitForBLngIndex(const TBLng* db, int boundMs)
{
    if (!db)
        return true;
    QElapsedTimer waited;
    waited.start();
    while (!db->IndexTaskEnded()) {
        if (waited.elapsed() >= boundMs)
            return false;
        QThread::msleep(5);
    }
    return true;
}

void qvBLngFinalize(int boundMs)
{
    // The builds stop at their next line.
    for (TBLng* db : {static_cast<TBLng*>(g_Greek.get()), static_cast<TBLng*>(g_Hebrew.get())})
        if (db)
            db->CancelIndexTask();
    bool ended = WaitForBLngIndex(g_Greek.get(), boundMs);
    // The wait stands before && so that it happens even if the first one failed; both together can
    // take twice boundMs.
    ended = WaitForBLngIndex(g_Hebrew.get(), boundMs) && ended;
    if (!ended)
        debug(u"Shut-down: a word index build is still running; it keeps its database until it ends"_s);
    // Releases only this side's share: a task still running holds its own reference and keeps
    // object and connection alive.
    g_Greek.reset();
    g_Hebrew.reset();
    // These point into the manager and are cleared before it is destroyed.
    g_GBLng = nullptr;
    g_HBLng = nullptr;
    g_BLngs.reset();
}

QStringList StrongsOfLemmaFromBLngs(const QString& lemma, bool hebrew)
{
    TBLng* db = hebrew ? static_cast<TBLng*>(g_Hebrew.get()) : static_cast<TBLng*>(g_Greek.get());
    QStringList list;
    if (!db || !db->ReadyBool())
        return list;
    // EmptyOK is true, so a lemma without a number gives an empty list instead of a dash that a
    // caller could take for a number.
    db->GetListFromDicField(lemma, D_LEMMA, R_STRONGS, list, true, false, true, true);
    return list;
}
