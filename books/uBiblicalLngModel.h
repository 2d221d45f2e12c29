#pragma once
// The original-language word databases (".qvdb"): one SQLite file per
// language that lists every Hebrew/Aramaic or Greek word form of the Bible
// with its lemma and Strong's number, the manager that finds them at start,
// and the lookups that answer "which lemmas, forms, Strong's numbers or
// glosses belong to this word".
//
// Two families of objects exist. The manager (g_BLngs) opens every ".qvdb"
// the file registry knows and keeps one object per file for its properties;
// those never build anything. When the main window is first shown,
// StartDefaultBLngs makes g_Hebrew and g_Greek over the first database of
// each language; they open the file on connections of their own and build
// an in-memory word index in a task on the shared thread pool.
//
// The index (BuildWordIndexes) is rebuilt from topic 1 of `content`, the
// word list, at every start unless [general]
// "drop.word.records.ancient.database" is off, in which case it is also
// kept in the table `word_records` (keyed by CreateScopHash of each text) and
// read back from there while its version is current. Three hash
// dictionaries (by folded word form, by lemma and by Strong's number) point
// into one list of TWordRef records that owns them. A lemma whose folded
// form differs from it is also filed under the folded form, through a second
// "stripped" record, and that key is marked KeyStripped so that pickers can
// leave it out.
//
// Threads and lifetime. While the task runs, the busy flag is 1 and the task
// alone touches the object's connection and index; every lookup tests the
// busy and ready flags first and answers nothing until the task is done.
// Only one build runs at a time across both languages (IndexBuildLock). The
// task holds a shared reference to its object, so the object outlives the
// task whatever frees the global; the unit's end (qvBLngFinalize) cancels the
// builds (they check the shut-down flag line by line) and waits for them
// before it lets go of the objects, the manager and the lock. The "gloss"
// key of the configuration store is written by a queued call on the
// user-interface thread, never from the pool thread.
//
// Low-memory mode. When the process is close to its memory threshold
// (g_ProcessThresholdMB against the use measured from /proc), the in-memory
// index is dropped and the lookups fall back to SQL on `word_records`; with
// the default setting that table is absent, so the lookups then find
// nothing until the next start.

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <vector>

struct sqlite3;

enum TBLngType { mtHebrewAram, mtGreek };

// One word form with its lemma and Strong's number.
class TWordRef {
public:
    TWordRef() = default;
    TWordRef(QString w, QString l, QString s) : word(std::move(w)), lemma(std::move(l)), strongs(std::move(s)) {}
    QString word, lemma, strongs;
};

// The records filed under one key of a dictionary; it does not own them.
struct TWordRefArr {
    QList<TWordRef*> ItemRefs;
    int Count = 0;
    // The key this entry is filed under is a folded form.
    bool KeyStripped = false;

    void Init();
    void Clear();
    // Frees the referenced records, then empties.
    void ClearAndFreeAll();
    // Appends r unless that very object is there already.
    void AddRef(TWordRef* r);
    // nullptr outside 0..Count-1.
    TWordRef* GetWordRec(int index) const;
};

using TWordRefDic = QHash<QString, TWordRefArr>;

// Index selectors of the lookups and the field taken from each record.
inline constexpr int D_WORD = 0;
inline constexpr int D_LEMMA = 1;
inline constexpr int D_STRONGS = 2;
inline constexpr int R_WORD = 0;
inline constexpr int R_LEMMA = 1;
inline constexpr int R_STRONGS = 2;

// The version of the word index this program builds ("lng.index.ver").
inline constexpr int kLngIndexVersion = 25;
// The memory an in-memory index is taken to cost when weighing it against
// the process's threshold.
inline constexpr int kWordListCostMB = 200;

// The lookup key of a text in `word_records`: its UTF-8 bytes enciphered
// with the program's fixed key, in upper-case hexadecimal (empty for an
// empty text).
QString CreateScopHash(const QString& value);

class TBLng {
public:
    // The base: empty index, not ready, not busy, not in low-memory mode.
    TBLng();
    // Takes the connection (owned from here on) and the property lines, and
    // sets the properties from them. No index task.
    TBLng(sqlite3* db, const QStringList& props, const QString& dbPath);
    // Commits what is open (errors ignored) and closes the connection.
    virtual ~TBLng();
    TBLng(const TBLng&) = delete;
    TBLng& operator=(const TBLng&) = delete;

    virtual TBLngType GetBLngType() const = 0;
    // The bytes of a content topic (decompressed); false when there is no
    // such row or on any error.
    virtual bool GetContentFromBLng(int id, QByteArray& data);

    // ---- Properties ----
    sqlite3* DB() const { return FDb; }
    const QString& Path() const { return FDbPath; }
    const QStringList& Props() const { return FProps; }
    // The value of a property line; empty when missing.
    QString GetAttribute(const QString& name) const;
    const QString& Title() const { return FTitle; }
    void SetTitle(const QString& value);
    const QString& ModuleID() const { return FModuleID; }
    void SetModuleID(const QString& value);
    const QString& Abbrev() const { return FAbbrev; }
    int VersionMajor() const { return FVersionMajor; }
    void SetVersionMajor(int value);
    int VersionMinor() const { return FVersionMinor; }
    void SetVersionMinor(int value);
    int SchemaVersion() const { return FSchemaVersion; }
    const QString& ContentType() const { return FContentType; }
    const QString& Lang() const { return FLang; }
    const QString& Description() const { return FDescription; }
    const QString& About() const { return FAbout; }
    bool Compressed() const { return FCompressed; }
    // Compresses or decompresses every content row ("vacuum" after), then
    // stores the flag. Nothing for an unchanged value.
    void SetCompressed(bool value);
    TBLngType BLngType() const { return GetBLngType(); }
    const QString& DctModuleID() const { return FDctModuleID; }
    void SetDctModuleID(const QString& id) { FDctModuleID = id; }
    // When the property holds another value: stores it in memory and in
    // the file (SetConfigValue).
    void SetAttribute(const QString& name, const QString& value);
    // Replaces the config rows of the name in a nested transaction; a
    // failure is rolled back, traced and otherwise ignored.
    void SetConfigValue(const QString& name, const QString& value);

    // ---- State ----
    bool TryStartBusy();
    void ResetBusy();
    bool IsBusy() const;
    // Built and not busy.
    bool ReadyBool() const;
    // Re-evaluates low-memory mode against the process's memory, emptying
    // or refilling the index as the mode changes. Never while busy.
    bool GetLowMemoryMode();
    bool LowMemory() { return GetLowMemoryMode(); }
    // The mode as last evaluated, without re-evaluating it.
    bool LowMemoryModeNow() const { return FLowMemoryMode; }

    // ---- The word index ----
    // Builds the index (see the file's opening); raises on failure after
    // rolling back, with "lng.index.ver" set to "0" in memory. drop is
    // [general] "drop.word.records.ancient.database", read by the caller on
    // the user-interface thread.
    void BuildWordIndexes(bool drop);
    void LoadfromSQLintoWordList();
    void LoadfromWordListIntoDictionaries();
    // Stores one row of `word_records` when that table exists.
    void InsertWordRec(const QString& word, const QString& lemma, bool stripped, const QString& strongs);
    // Records in the in-memory index (stripped records included).
    qsizetype WordListCount() const { return FWordList ? qsizetype(FWordList->size()) : 0; }
    // The index task has ended (or never started), however it ended.
    bool IndexTaskEnded() const { return FTaskEnded->load(); }
    // Asks a running build to stop at its next line (it then never becomes
    // ready).
    void CancelIndexTask() { FCancel = true; }
    // Whether the file could be written when the index was last built: a
    // read-only file or folder still gets its index in memory.
    bool WritableAtBuild() const { return FWritableAtBuild; }

    // ---- Lookups ----
    // The distinct values (fieldToUse) of the records found for the text in
    // the index dicToUse, sorted, into ResultList (cleared first); unless
    // EmptyOK an empty answer is the single entry "-". True when any.
    bool GetListFromDicField(const QString& lookupValue, int dicToUse, int fieldToUse, QStringList& ResultList,
                             bool EmptyOK, bool RemovePunctuation, bool DoReOrient, bool Normalize);
    // The same joined by divStr (the first only with FirstOnly); "-" when
    // nothing is found unless EmptyOK.
    QString GetStrFromDicField(const QString& lookupValue, int dicToUse, int fieldToUse, bool FirstOnly,
                               const QString& divStr, bool EmptyOK, bool RemovePunctuation, bool DoReOrient,
                               bool Normalize);
    // The glosses of the values found, from the gloss dictionary module
    // (SetDctModuleID); with IncludeSearchTerm the normalised text in double
    // quotes and a blank go first.
    QString GetGlossFromDicToFieldToDct(const QString& lookupValue, int dicToUse, int fieldToUse, bool FirstOnly,
                                        const QString& divStr, bool EmptyOK, bool RemovePunctuation,
                                        bool IncludeSearchTerm, bool DoFuzzy, bool DoReOrient, bool Normalize);
    // Appends every key of an index (stripped keys only with
    // IncludeStripped); true when the list is not empty afterwards.
    bool GetDicKeys(int dicToUse, QStringList& ResultList, bool IncludeStripped, bool ClearList);

protected:
    // Opens dbPath and reads its properties, for the indexing instances;
    // the file's absence leaves no connection and an object never ready.
    void OpenForIndexing(const QString& dbPath);
    // OpenForIndexing, then the index task on the shared thread pool, which
    // holds self until it ends. For the factories of the two kinds.
    static void OpenAndStart(const std::shared_ptr<TBLng>& self, const QString& dbPath);

private:
    static void StartIndexTask(const std::shared_ptr<TBLng>& self, bool drop);
    void RunIndexTask(bool drop, const QString& glossKey);
    void SetPropertiesFromProps();
    void SetPropLine(const QString& name, const QString& value);
    void ClearIndex();
    bool ReadWordList(QStringList& lines);
    bool ProbeWritable();
    void ApplyCompression(bool compress);
    QString NormalizeLookup(const QString& text, int dicToUse, bool RemovePunctuation, bool DoReOrient,
                            bool Normalize) const;
    // The first and the second try of a lookup; values into a sorted set.
    bool CollectValues(const QString& v, int dicToUse, int fieldToUse, bool RemovePunctuation, QStringList& values,
                       bool trimFolded);
    void CollectOnce(const QString& v, int dicToUse, int fieldToUse, QStringList& values);
    bool GetListFromDic(const QString& text, int dicToUse, bool ClearList, QStringList& ResultList,
                        bool RemovePunctuation, int fieldToUse);
    bool GetWordToDicToDct(const QString& text, int dicToUse, QString& result, bool& DoReOrient, bool& fuzzyMatch,
                           bool RemovePunctuation, bool Normalize, const QString& divStr, bool FirstOnly,
                           int fieldToUse);
    bool GetWordRefsFromSQLite(const QString& column, const QString& text,
                               std::vector<std::unique_ptr<TWordRef>>& records);
    const TWordRefDic& Dic(int dicToUse) const;

    sqlite3* FDb = nullptr;
    QString FDbPath;
    QStringList FProps;
    QString FDescription, FAbout, FTitle, FModuleID, FContentType, FLang;
    TBLngType FBLngType = mtHebrewAram;
    int FVersionMajor = 0, FVersionMinor = 0;
    bool FCompressed = false;
    int FSchemaVersion = 0;
    QString FAbbrev;
    std::unique_ptr<std::vector<std::unique_ptr<TWordRef>>> FWordList;
    int FWordListCostMB = kWordListCostMB;
    TWordRefDic FWWordDic, FWLemmaDic, FWStrongsDic;
    std::atomic<bool> FReadyBool{false};
    std::atomic<int> Fbusy_lock{0};
    QString FDctModuleID;
    bool FLowMemoryMode = false;
    bool FWritableAtBuild = true;
    // Set when the index task has ended, however it ended.
    std::shared_ptr<std::atomic<bool>> FTaskEnded = std::make_shared<std::atomic<bool>>(true);
    std::atomic<bool> FCancel{false};
};

class THebrew : public TBLng {
public:
    using TBLng::TBLng;
    TBLngType GetBLngType() const override { return mtHebrewAram; }
    // Opens the file and starts its index task; the four texts are not read
    // (everything comes from the file).
    static std::shared_ptr<THebrew> Create(const QString& dbPath, const QString& ContentType = QString(),
                                           const QString& about = QString(), const QString& description = QString(),
                                           const QString& title = QString());
};

class TGreek : public TBLng {
public:
    using TBLng::TBLng;
    TBLngType GetBLngType() const override { return mtGreek; }
    static std::shared_ptr<TGreek> Create(const QString& dbPath, const QString& ContentType = QString(),
                                          const QString& about = QString(), const QString& description = QString(),
                                          const QString& title = QString());
};

// ---- The manager ----

class TqVMemIniFileAccess;

class TBLngManager {
public:
    // Reads "blng.cache.dat" and loads the databases.
    TBLngManager();
    // Writes the cache, then frees the databases.
    ~TBLngManager();
    TBLngManager(const TBLngManager&) = delete;
    TBLngManager& operator=(const TBLngManager&) = delete;

    TBLng* Get(int index) const;
    TBLng* operator[](int index) const { return Get(index); }
    int GetCount() const { return int(FBLngs.size()); }
    int Count() const { return GetCount(); }
    // Any letter case; also an id that carries a file extension when asked
    // without it. nullptr when none.
    TBLng* GetBLngFromID(const QString& BLngID) const;
    TBLng* GetBLngFromLangs(TBLngType BLngType, const QString& ModernLng) const;
    TBLng* GetBLngFromType(TBLngType BLngType) const;
    // Files that could not be opened, with their reasons (the same order).
    const QStringList& FailedPaths() const { return FFailedPaths; }
    const QStringList& FailedReasons() const { return FFailedReasons; }

    void UpdateCache();
    static QString CacheFilePath();

private:
    void LoadBLngs();
    void LoadBLngFile(const QString& path);

    std::vector<std::unique_ptr<TBLng>> FBLngs;
    // Case-folded id -> database.
    QHash<QString, TBLng*> FBLngsIDsList;
    std::unique_ptr<TqVMemIniFileAccess> FCache;
    QStringList FFailedPaths, FFailedReasons;
};

// ---- Globals ----

// The manager, made by the program block after the volume manager.
extern std::unique_ptr<TBLngManager> g_BLngs;
// The two indexing instances, made at the main window's first show.
extern std::shared_ptr<THebrew> g_Hebrew;
extern std::shared_ptr<TGreek> g_Greek;
// The manager's first Hebrew and Greek databases.
extern TBLng* g_HBLng;
extern TBLng* g_GBLng;
// One word-index build at a time, across both languages.
QMutex& IndexBuildLock();

// The main window's first show: takes the manager's first Hebrew and first
// Greek database and makes the indexing instances over their files (none
// for a language without a database; nothing twice).
void StartDefaultBLngs();
// Cancels the builds and waits for them (at most boundMs each; a build
// that does not end is left to finish on its own, holding its object), then
// frees the indexing instances and the manager. The unit's end.
void qvBLngFinalize(int boundMs = 30000);
// Waits until the build of the database (if any) has ended; true when it has.
bool WaitForBLngIndex(const TBLng* db, int boundMs);

// The Strong's numbers that the loaded and ready database of the language
// gives for a lemma (the book modules' Strong's aliases).
QStringList StrongsOfLemmaFromBLngs(const QString& lemma, bool hebrew);
