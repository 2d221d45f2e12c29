#pragma once
// Book modules as objects: one TModule per open module file (dictionary,
// commentary, general book, media collection, reading plan; the file layout
// is qvModuleFormat.h).
//
// A module object holds the file's connection from opening to closing. The
// module manager reads the file's config rows into "name=value" lines, picks
// the class by the `type` key (CreateModuleObject) and hands the connection
// and the lines over; OpenModule does all of that for one path.
//
// Properties
//   The config lines are the module's properties (first line of a name wins).
//   A flag is on only when its value is exactly "1". Every change is written
//   to the file at once, as one config row with bound values, and the
//   in-memory value changes only once the row is stored: the object never
//   shows a value that the next start would not find. Display settings that
//   belong to the reader rather than the publisher (title, abbreviation,
//   build fonts and sizes) go, for modules that are not the reader's own, to
//   the configuration store section "module:" + id; opening reads them back.
//
// Transactions
//   BeginTransaction/Commit/Rollback nest. They sit on the SQLite layer's
//   nested transactions of the connection (sql_begin & co.), so the module's
//   own levels and any nested write helper (config rows, topic deletion)
//   share one outermost "begin"/"commit". A Rollback at any level aborts the
//   whole transaction: the outermost Commit then rolls back and raises. A
//   Rollback with no open level does nothing, so exception handlers may call
//   it unconditionally. SetConfigValue refuses to run inside an open
//   transaction, because its row would otherwise be undone or kept together
//   with unrelated work.
//
// Ids
//   A module's id names it in links, settings and lists. Only the reader's own
//   (user) modules keep a changed id in their file: a published module file is
//   never rewritten for an id, and the id a reader's copy goes by when its
//   file has none, or shares one with another module, is derived again the
//   same way at every start (see qvModuleManager.h). The reader's settings of
//   a published module live in the configuration store section
//   "module:" + id.
//
// Fonts
//   Fonts that a module carries in its table `fonts` are installed for the
//   run when the module opens and removed when it closes (without a GUI
//   application there is no font database and nothing is installed).
//
// Threads
//   Objects belong to the user-interface thread. The busy flag and the two
//   search-table flags are what other threads touch (an index builder claims
//   the module with TryStartBusy); they are atomic. Background work opens its
//   own connection and reaches the module again only through its Serial.

#include "qvColors.h"
#include "qvModuleFormat.h"
#include "qvSQLite3.h"
#include "qvTopics.h"
#include "qvVersification.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

struct sqlite3;
class TModuleManager;
class TTopicContent;
struct TTopicMatch;

// Misuse of a module: a config write inside a transaction, a commit without a
// transaction, a flush during one.
QV_DECLARE_EXCEPTION(EModuleError, EQvException)

// The kind of a module object. mtNone stands for any kind in look-ups. The
// numbers differ from the config `type` values.
enum TModType { mtBook, mtDct, mtCmt, mtMedia, mtPlan, mtVirtual, mtNone };

// Display colours of the kinds (0x00BBGGRR).
inline constexpr TColor TEXTCOLOR_BOOK = 0x008000;
inline constexpr TColor TEXTCOLOR_DCT = 0x394882;
inline constexpr TColor TEXTCOLOR_CMT = 0xCE0000;
inline constexpr TColor TEXTCOLOR_MEDIA = 0x000080;
inline constexpr TColor TEXTCOLOR_PLAN = 0xD2176B;

class TModule {
public:
    virtual ~TModule();
    TModule(const TModule&) = delete;
    TModule& operator=(const TModule&) = delete;

    // ---- Kind ----
    virtual TModType GetModType() const = 0;
    virtual bool GetSearchable() const { return true; }
    virtual bool GetIsUserModule() const { return FIsUserModule; }
    // Makes the module the reader's own or not. Turning it on drops the
    // saved originals of edited topics and raises `requires` to the least a
    // user module needs; all rows change in one transaction or none does.
    // False when nothing was stored. Raises EModuleError inside a transaction.
    virtual bool SetUserModule(bool flag);

    // ---- Connection ----
    sqlite3* Db() const { return FDb; }
    const QString& DbPath() const { return FDbPath; }
    // A query of the module's connection that is made again and again (on
    // every chapter move): prepared once, lent while the guard lives. Raises
    // as TSqlStmt::Prepare does.
    TSqlStmt KeptQuery(const QString& sql) { return FKeptStmts.take(FDb, sql); }
    // Closes the connection and opens the file again. Raises EModuleError
    // while a module transaction is open or when the file is gone, and the
    // layer's error when it cannot be opened (the module then has no
    // connection).
    void Flush();
    // Whether changes can be written into the module's file: the connection
    // takes writes, and neither the file nor its folder (where SQLite makes
    // its journal) is read-only. A file or folder marked read-only (no write
    // permission for its owner) counts as read-only even for a process that
    // could write it anyway: the mark says it is not to be changed. A module
    // without a file (in memory) asks the connection only.
    bool IsWritableFile() const;

    // ---- Fields ----
    const QString& ModuleID() const { return FModuleID; }
    const QString& Title() const { return FTitle; }
    const QString& TitleS() const { return FTitleS; }
    const QString& Abbrev() const { return FAbbrev; }
    const QString& Description() const { return FDescription; }
    const QString& About() const { return FAbout; }
    const QString& ContentType() const { return FContentType; }
    const QString& Lang() const { return FLang; }
    int VersionMajor() const { return FVersionMajor; }
    int VersionMinor() const { return FVersionMinor; }
    int SchemaVersion() const { return FSchemaVersion; }
    bool Compressed() const { return FCompressed; }
    bool CompressedSD() const { return FCompressedSD; }
    // For helpers that write config rows inside their own transaction: the
    // in-memory values follow once the rows are committed, without a second
    // write.
    void NoteCommittedProperty(const QString& name, const QString& value) { SetProp(name, value); }
    void NoteCommittedCompressed(bool flag) { FCompressed = flag; }
    void NoteCommittedCompressedSD(bool flag) { FCompressedSD = flag; }
    bool IsVerseSync() const { return FIsVerseSync; }
    bool HasHiddenTopics() const { return FHasHiddenTopics; }
    bool ShowHiddenTopics() const { return FShowHiddenTopics; }
    bool HasDevotion() const { return FHasDevotion; }
    bool NoFallbackToChapterComments() const { return FNoFallbackToChapterComments; }
    bool NoFallbackToBookComments() const { return FNoFallbackToBookComments; }
    bool HasDevotionForceSyncFlag() const { return FHasDevotionForceSyncFlag; }
    bool CaseSensitiveWordIndex() const { return FCaseSensitiveWordIndex; }
    bool AutoDetectVRefs() const { return FAutoDetectVRefs; }
    const QString& BuildGRfont() const { return FBuildGRfont; }
    const QString& BuildHEBfont() const { return FBuildHEBfont; }
    int BuildBVplus() const { return FBuildBVplus; }
    int BuildGRplus() const { return FBuildGRplus; }
    int BuildHEBplus() const { return FBuildHEBplus; }

    // ---- Properties ----
    const QStringList& Props() const { return FProps; }
    // Empty when missing.
    QString GetAttribute(const QString& name) const;
    bool HasAttribute(const QString& name) const;
    // When the value differs from the property: stores the row, then the
    // property. False when the row could not be stored (nothing changes).
    bool SetAttribute(const QString& name, const QString& value);
    // Writes one config row (every row of the name replaced) in its own
    // transaction; true when stored. Raises EModuleError when a transaction
    // of the connection is open; other failures are rolled back and give false.
    bool SetConfigValue(const QString& name, const QString& value);
    // Deletes every row of the name and the property, under the same rules.
    bool DeleteConfigValue(const QString& name);

    bool GetR2L() const;
    bool SetR2L(bool flag);
    bool GetNoGreekHebSpecialColor() const;
    bool GetHideBookmarkFlags() const;
    QString GetTitleEnglish() const;
    bool SetTitleEnglish(const QString& value);
    bool SetTitle(const QString& value);
    // An empty abbreviation shows the title.
    bool SetAbbrev(const QString& value);
    bool SetDescription(const QString& value);
    bool SetAbout(const QString& value);
    // Empty: "Gentium" / "Cardo".
    bool SetBuildGRfont(const QString& value);
    bool SetBuildHEBfont(const QString& value);
    bool SetBuildBVplus(int value);
    bool SetBuildGRplus(int value);
    bool SetBuildHEBplus(int value);
    bool SetContentType(const QString& value);
    bool SetVersionMajor(int value);
    bool SetVersionMinor(int value);
    // tsYes for "1", tsNo for "0", tsNA otherwise.
    TTriState GetShowBookPopups() const;
    bool SetAutoDetectVRefs(bool flag);
    // True unless images.allow.autoresize is "0".
    bool GetAutoSizeImages() const;
    bool SetAutoSizeImages(bool flag);
    QString GetCustomSubjectsFont() const;
    // An empty name deletes the row.
    bool SetCustomSubjectsFont(const QString& name);
    int GetCustomSubjectsFontSize() const;
    // 0 deletes the row.
    bool SetCustomSubjectsFontSize(int size);
    // True unless subject.font.use.only.if.needed is "0".
    bool GetCustomSubjectFontUseOnlyIfNeeded() const;
    bool SetCustomSubjectFontUseOnlyIfNeeded(bool flag);
    // The subjects font with "[hebrew]" / "[greek]" (any case) replaced by
    // [general] font.hebrew.name / font.greek.name of the configuration store.
    QString GetCustomSubjectsFontParsed() const;
    QString GetAuthor() const;
    QString GetCreator() const;
    bool GetSearchIndexExists() const;
    bool GetSearchIndexRefExists() const;
    bool GetHasModuleID() const;
    // "abbrev - title", " - author" with the author; "title (description)"
    // when abbreviation and title are the same (description cut at 60).
    QString GetFriendlyTitle() const;
    QString GetFriendlyTitleWithAuthor() const;
    // The module's tip: "label: value" lines ended by carriage returns.
    QString GetSummary() const;
    TColor GetTextColor() const;
    bool GetSupportsMetaTopic() const;
    bool IsWordStudy() const;
    bool IsMemoryOnly() const;

    // ---- Ids ----
    // kindWord, or the kind's word, "-", local time "yyyyMMddHHmmss", "-",
    // random number.
    QString GenerateModID(const QString& kindWord = QString()) const;
    // Renames the module. A user module stores the id row in its file first;
    // any other module changes its id in memory only. With moveSettings the
    // module's section of the configuration store moves along (a duplicate
    // being renamed leaves the section of the shared id to the module that
    // keeps it). The module manager holding the module re-keys it. False
    // (nothing changed) for an empty id or when the row could not be stored.
    // Also sets the `id` property when only that differs from newId.
    bool SetModuleID(const QString& newId, bool moveSettings = true);

    // ---- Transactions ----
    void BeginTransaction();
    // Raises EModuleError without an open level; the outermost level of an
    // aborted transaction rolls back and raises ESqlite3Exception, as does a
    // commit that fails (rolled back then).
    void Commit();
    void Rollback();
    // Direct "commit" / "rollback" on the connection, errors ignored, levels
    // untouched.
    void CommitNoError();
    void RollbackNoError();
    int TransactionLevel() const { return int(FTransactions.size()); }

    // ---- Busy flag (index builders) ----
    // Claims the module: true when it was free. Whoever claimed it owns its
    // search tables until the flag is reset.
    bool TryStartBusy();
    void ResetBusy();
    bool IsBusy() const;

    // ---- Search tables (qvSearchIndex.cpp) ----
    // The versions the tables are built to (config search.index.ver and
    // search.index.ref.ver).
    static constexpr int kSearchIndexVer = 12;
    static constexpr int kSearchIndexRefVer = 44;
    // True when both tables are valid, when the module has no content, or
    // (with ErrCheck) when the file failed too often to be tried again;
    // false when a table had to be built (and, with CreateIfDoesNotExist,
    // was), or when another builder or search holds the module. RunInThread:
    // the call runs in a background task, on a connection of its own.
    virtual bool CheckSearchIndexExists(bool CreateIfDoesNotExist, bool ForceRebuild, bool RunInThread,
                                        bool ErrCheck);
    // Builds the tables whose flag is "0"; objExistsT / objrefExistsT: the
    // tables existed when the caller checked. The caller holds the busy flag.
    void CreateSearchIndex(bool objExistsT, bool objrefExistsT, bool RunInThread);
    // Marks a table invalid and drops it.
    void ResetSearchIndex();
    void ResetSearchIndexRef();
    // The same for every module of the manager (this module is not used).
    void ResetAllSearchIndex();
    void ResetAllSearchIndexRef();
    void ResetAllSearchIndexANDSearchIndexRef();
    // Writes the module's ".searchidx_dberror" file (cache folder).
    void DatabaseError(const QString& err);
    // The in-memory validity of content_search / bible_link_search: -1 not
    // checked in this run, 0 invalid or being rebuilt, 1 valid. Kept beside
    // the properties (as "searchindexmem" / "searchindexrefmem" would be),
    // atomic, since builders on other threads set them.
    int SearchIndexMem() const { return FSearchIndexMem.load(); }
    int SearchIndexRefMem() const { return FSearchIndexRefMem.load(); }
    void SetSearchIndexMem(int value) { FSearchIndexMem.store(value); }
    void SetSearchIndexRefMem(int value) { FSearchIndexRefMem.store(value); }

    // ---- Identity across threads ----
    // A number no other module object of the run has; background work hands
    // it to the user-interface thread, which finds the module by it (or
    // nothing, when the module has been freed since).
    quint64 Serial() const { return FSerial; }
    // The live module of that number, or nullptr. User-interface thread.
    static TModule* FromSerial(quint64 serial);

    // A background task's hold on a module: while it lives the module is
    // not freed. A module being freed sets IsClosing first and then waits
    // for the holds to end, so work that holds one checks IsClosing at its
    // steps and stops soon.
    class TBackgroundUse {
    public:
        TBackgroundUse() = default;
        explicit TBackgroundUse(TModule* module);
        ~TBackgroundUse();
        TBackgroundUse(TBackgroundUse&& other) noexcept : FModule(std::exchange(other.FModule, nullptr)) {}
        TBackgroundUse& operator=(TBackgroundUse&& other) noexcept;
        TBackgroundUse(const TBackgroundUse&) = delete;
        TBackgroundUse& operator=(const TBackgroundUse&) = delete;
        TModule* get() const { return FModule; }
        TModule* operator->() const { return FModule; }
        explicit operator bool() const { return FModule != nullptr; }

    private:
        TModule* FModule = nullptr;
    };
    // A hold on the live module of that number; empty when it is gone or
    // closing. Any thread.
    static TBackgroundUse UseFromThread(quint64 serial);
    bool IsClosing() const { return FClosing.load(); }

    // ---- Topics ----
    // Loads (or reloads) every topic and builds the tree in the asked style;
    // with NewTransaction the reading runs in one module transaction. Raises
    // when the topics cannot be read (nothing stays loaded then).
    virtual void LoadTopics(bool NewTransaction, TAlphaTreeStyle AlphaTree);
    void UnloadTopics();
    virtual void SetAlphaTree(TAlphaTreeStyle style);
    TAlphaTreeStyle AlphaTree() const { return FTopics.AlphaTree(); }
    const TTopicTree& Topics() const { return FTopics; }
    bool HasMultipleLevels() const { return FTopics.HasMultipleLevels(); }
    bool GetTopicLoaded() const { return FTopics.Loaded(); }
    bool GetHasToc() const { return FTopics.HasToc(); }
    int GetChildCount(int id) const { return FTopics.ChildCount(id); }
    int GetChildTopicId(int parentId, int offset) const { return FTopics.ChildTopicId(parentId, offset); }
    bool GetTopicHasChildren(int id) const { return FTopics.TopicHasChildren(id); }
    int GetTopicParent(int id) const { return FTopics.TopicParent(id); }
    virtual int GetNextTopicID(int TopicID, bool CheckChildren) const;
    virtual int GetPrevTopicID(int TopicID, bool CheckChildren) const;
    // Loads the topics (no new transaction, flat) when none are; the first
    // loaded topic, 0 when none.
    int GetFirstTopic();
    int GetTopicsCount() const;
    int GetFirstTopicID() const;
    int GetLastTopicID() const;
    // The loaded subject, or when nothing is loaded the file's; "rc_" keys
    // shown localized. Empty for an id that is not there ("- - -" for a
    // commentary).
    virtual QString GetTopicSubject(int id) const;
    virtual bool TopicIdExists(int id) const;
    // A loaded topic with a content row of more than 0 bytes (cached).
    bool TopicHasContent(int id);
    bool IsMemoryNodeOnly(int id) const { return FTopics.IsMemoryNodeOnly(id); }
    // Bytes of content.data as stored.
    qint64 GetTopicSize(int id) const;
    bool IsTopicHidden(int id) const;
    // Stores show.hidden.topics and reloads the topics (flat). False when
    // the row could not be stored.
    bool SetShowHiddenTopics(bool flag);
    // Deletes the topic's rows in one transaction (see DeleteTopicRows); the
    // loaded topics are left to the caller's reload. False on failure, with
    // nothing deleted.
    virtual bool DeleteEntry(int TopicID);
    // Ids of topics with content, optionally of one content type (a topic
    // without its own type has the module's).
    QList<int> GetAllTopicIDs(const QString& CT = QString()) const;
    QList<int> GetAllTopicIDsWithCurrentAlphaTree() const { return FTopics.AllTopicIDsInTreeOrder(); }
    QList<QDateTime> GetDevotionalDates() const { return FTopics.DevotionalDates(); }
    // The devotional topic of a date for the current time of day (morning
    // before 12:00), or for the given one; 0 when there is none.
    int GetTopicIDForDevotionalDate(const QDate& value, bool StrictMorningEvening, TTriState& MorningOrEvening);
    int GetTopicIDForDevotionalDate(const QDate& value, bool StrictMorningEvening, TTriState& MorningOrEvening,
                                    bool morning);
    bool GetHasDevotionRecs();
    bool GetHasDevotionDynaSubjects();
    bool HasTopicsTable() const;

protected:
    // The opening constructor: takes over the connection and the property
    // lines. Missing keys never fail it; should it raise all the same (a
    // damaged file), the connection stays the caller's.
    TModule(sqlite3* db, const QString& path, QStringList props);

    // The configuration store section of this module.
    QString IniSection() const;
    // Tells the reader of an invalid topic id (qvPrompt.h), once per module.
    void WarnInvalidTopicId(int id);
    bool GetFlag(const QString& name) const { return GetAttribute(name) == QLatin1String("1"); }
    void SetProp(const QString& name, const QString& value);
    // Stores the row, then the property.
    bool StoreProp(const QString& name, const QString& value);
    // The reader's display settings: the file for a user module, else the
    // configuration store.
    bool StoreDisplaySetting(const QString& name, const QString& value);
    bool StoreDisplaySetting(const QString& name, int value);
    void CheckNoTransaction(const char* operation) const;

private:
    friend class TModuleManager;

    // The opening steps: identity, flags, titles, display settings.
    void Open();
    // Title, abbreviation, build fonts and sizes: the configuration store's
    // values for a published module, else the file's. fromFile reads the
    // file's rows afresh instead of the properties (which then may hold
    // settings stored during the run).
    void ApplyDisplaySettings(bool fromFile);
    // The module manager renamed the module without moving settings: its
    // display settings now come from its own section.
    void ReloadDisplaySettings() { ApplyDisplaySettings(true); }
    // An abbreviation shown for this run only (a duplicate mark); nothing
    // is stored.
    void SetDisplayAbbrev(const QString& value) { FAbbrev = value; }

protected:
    sqlite3* FDb = nullptr;  // owned once the constructor has finished
    TSqlStmtCache FKeptStmts;  // of FDb, emptied before it is closed
    QString FDbPath;
    QStringList FProps;
    QString FDescription, FAbout, FTitle, FTitleS;
    QString FModuleID;
    bool FIsUserModule = false;
    QString FContentType, FLang;
    int FVersionMajor = 0, FVersionMinor = 0;
    bool FCompressed = false, FCompressedSD = false;
    QString FBuildGRfont, FBuildHEBfont;
    int FBuildBVplus = 0, FBuildGRplus = 0, FBuildHEBplus = 0;
    bool FHasHiddenTopics = false;
    bool FShowHiddenTopics = false;
    bool FNoFallbackToChapterComments = false, FNoFallbackToBookComments = false;
    bool FHasDevotionForceSyncFlag = false, FCaseSensitiveWordIndex = false;
    int FSchemaVersion = 0;
    bool FAutoDetectVRefs = false;
    TTopicTree FTopics;
    // The open levels, innermost last: each rolls back unless committed.
    std::vector<TSqlTransaction> FTransactions;
    bool FRolledBack = false;
    bool FInvalidTopicIDWarning = false;
    QString FAbbrev;
    bool FAbbrevIsTitle = false;  // no abbreviation of its own: it follows the title
    bool FIsVerseSync = false;
    bool FHasDevotion = false;
    TTriState FHasDevotionRecs = tsNA, FHasDevotionDynaSubjects = tsNA;
    std::atomic<int> Fbusy_lock{0};
    std::atomic<int> FSearchIndexMem{-1}, FSearchIndexRefMem{-1};
    quint64 FSerial = 0;
    std::atomic<bool> FClosing{false};
    std::atomic<int> FBackgroundUses{0};
    // Installs the module's embedded fonts at opening, removes them with it.
    std::unique_ptr<TTopicContent> FFonts;
    // The manager whose lists hold the module; set and cleared by it.
    TModuleManager* FManager = nullptr;
};

// Kind: config type 1. The base of every kind that keeps its entries in the
// table `topics`; the entry editing is in qvModuleEditing.cpp.
class TqVDictionary : public TModule {
public:
    TqVDictionary(sqlite3* db, const QString& path, QStringList props) : TModule(db, path, std::move(props)) {}
    TModType GetModType() const override { return mtDct; }

    // Makes a new dictionary file at dbPath (the reader's own, "ud_" id) and
    // opens it, with its subject index and search tables in place. Raises
    // EModuleFormatError naming the path when any step fails; no file is
    // left behind then. ContentType is the module's content.type ("rtf").
    static std::unique_ptr<TqVDictionary> Create(const QString& dbPath, const QString& title,
                                                 const QString& description, const QString& about,
                                                 const QString& ContentType);

    // ---- Entry editing (qvModuleEditing.cpp) ----
    // Each runs in one module transaction: all of it is stored or, on
    // failure, none of it (0 or false; nothing raises to the caller).

    // Adds one entry and returns its id, 0 when nothing was added. The entry
    // goes before (BeforeOrAfter true) or after RelTopicID, or with AsChild
    // as RelTopicID's last child. A non-empty MetaAnchorBkm makes it an
    // alias of RelTopicID at that anchor (no content or search rows of its
    // own). VerifySearchTables creates missing search tables first.
    // RelTopicID 0 places the entry first (before) or last (after) on the
    // top level; a RelTopicID that names no topic adds nothing.
    int AddEntry(const QString& subject, const QByteArray& ContentRaw, const QString& SearchText,
                 const QString& SearchRefText, int RelTopicID, bool BeforeOrAfter, bool AsChild,
                 const QString& MetaAnchorBkm, bool VerifySearchTables);
    // One empty entry per line whose text is not blank, in line order, placed
    // as AddEntry places one and each after (or before) the one before it.
    // With AddStrongsMeta, each entry is followed by alias children named by
    // the Strong's numbers the word databases give for the line as a lemma
    // (Hebrew with HebTopics, Greek with GrkTopics). False, with nothing
    // added, for an empty list, a RelTopicID that names no topic, or on
    // failure.
    bool AddTopicsNoContent(const QStringList& topics, bool HebTopics, bool GrkTopics, bool AddStrongsMeta,
                            int RelTopicID, bool BeforeOrAfter, bool AsChild, bool RebuildSubjectWordIndex);
    // Places the topic just before or after RelTopicID (0: first or last) in
    // the file's rel_order and, when loaded, among its loaded siblings.
    // False when RelTopicID has no rel_order (nothing in the file changes).
    bool SetTopicOrder(int TopicID, int RelTopicID, bool BeforeOrAfter);
    // Renames and / or rewrites an entry. The content goes to the topic an
    // alias points to; the search rows follow while their table is valid.
    // Content written here is RTF: the topic's content type becomes "rtf".
    // packed: NewContentRaw is compressed already (CompressBlob), as a
    // module that compresses its content stores it.
    bool UpdateEntry(int topicID, const QString& NewSubject, const QByteArray& NewContentRaw,
                     const QString& NewSearchText, const QString& NewSearchRefText, bool DoUpdSubj,
                     bool DoUpdContent, bool packed = false);
    using TModule::DeleteEntry;
    // Deletes a topic with its sub-topics, or moves them up to its parent.
    bool DeleteEntry(int TopicID, bool SubTopicsAlso);
    // Empties the module: fresh, empty tables and search versions "0".
    bool ClearEntries();
    // 0 when the row is missing.
    int GetTopicRelOrderID(int TopicID) const;
    int GetTopicPID(int TopicID) const;

    // ---- Dictionary kinds (config flags, exactly "1") ----
    bool IsMorphs() const { return GetFlag(QStringLiteral("morph")); }
    bool IsStrongs() const { return GetFlag(QStringLiteral("strong")); }
    bool IsStrongsH() const { return GetFlag(QStringLiteral("strong.h")); }
    bool IsStrongsG() const { return GetFlag(QStringLiteral("strong.g")); }
    bool IsLemmaH() const { return GetFlag(QStringLiteral("lemma.h")); }
    bool IsLemmaG() const { return GetFlag(QStringLiteral("lemma.g")); }
    bool IsGloss() const { return GetFlag(QStringLiteral("gloss")); }
    bool IsGlossH() const { return GetFlag(QStringLiteral("gloss.h")); }
    bool IsGlossG() const { return GetFlag(QStringLiteral("gloss.g")); }
};

// A dictionary of Strong's numbers whose topics carry the original word
// (config strong "1" and the column topics.strong_orig_word).
class TStrongDictionary : public TqVDictionary {
public:
    using TqVDictionary::TqVDictionary;

    // The original-language word of the entry whose subject is topic (a
    // Strong's number such as "G3056"), or, when there is no such entry, of
    // the next subject in text order; Greek accents re-oriented to tonos.
    // Without a word: empty when NoOrigThenEmpty, else topic itself.
    QString GetOrigWord(const QString& topic, bool NoOrigThenEmpty) const;
};

// Kind: config type 2. No `topics` table: entries are verse ranges in
// `bible_refs`, shown as a flat list (atsNone), the entry tree (ats1) or
// the verse tree (ats2).
class TCommentary : public TModule {
public:
    TCommentary(sqlite3* db, const QString& path, QStringList props);
    TModType GetModType() const override { return mtCmt; }

    // Makes a new commentary file at dbPath (the reader's own, "uc_" id) and
    // opens it; raises and leaves no file as TqVDictionary::Create does.
    static std::unique_ptr<TCommentary> Create(const QString& dbPath, const QString& title,
                                               const QString& description, const QString& about,
                                               const QString& ContentType);

    // ---- Entry editing (qvModuleEditing.cpp) ----
    // The entry of exactly that range (a single verse when the to part is
    // 0): the existing one, or a new empty one (the topics are reloaded).
    // 0 when the range has no start. Raises when the entry cannot be stored
    // (nothing is kept then).
    int AddEntry(const TBCVR& bcvr);
    // Stores an entry's RTF content and search data (an alias writes its
    // target); TopicID 0 does nothing. False, with nothing stored, on failure.
    // packed: ContentRaw is compressed already (CompressBlob), as a module
    // that compresses its content stores it.
    bool UpdateEntry(int TopicID, const QByteArray& ContentRaw, const QString& SearchText,
                     const QString& SearchRefText, bool packed = false);
    // Moves an entry to another range; no reload. False on failure.
    bool UpdateEntry(int TopicID, const TBCVR& NewBCVR);
    // Appends the loaded entries of the book (chapter 0 and verse 0), the
    // chapter (verse 0) or the verse of bcv, in verse order.
    void FilterTopics(QList<TTopicMatch>& topics, const TBCV& bcv) const;
    void LoadTopics(bool NewTransaction, TAlphaTreeStyle AlphaTree) override;
    void SetAlphaTree(TAlphaTreeStyle style) override;
    bool TopicIdExists(int id) const override;

private:
    // Reads the rows and builds the tree; a failed read tells the load error
    // and keeps the rows read before it.
    void BuildTree(TAlphaTreeStyle style);
};

// Kind: config type 3.
class TBook : public TqVDictionary {
public:
    TBook(sqlite3* db, const QString& path, QStringList props) : TqVDictionary(db, path, std::move(props)) {}
    TModType GetModType() const override { return mtBook; }

    // Makes a new general-book file (type 3, "ug_" id) and opens it; as
    // TqVDictionary::Create.
    static std::unique_ptr<TBook> Create(const QString& dbPath, const QString& title, const QString& description,
                                         const QString& about, const QString& ContentType);

    // Moves the topic under another parent (0: the top level), in the file
    // and in the loaded tree. Nothing changes, and the answer is false, when
    // the topic or the parent is missing, or the parent is the topic itself
    // or one of its sub-topics; true when stored or already so.
    bool SetTopicParent(int TopicID, int ParentTopicID);
};

// Kind: config type 4.
class TMedia : public TBook {
public:
    TMedia(sqlite3* db, const QString& path, QStringList props) : TBook(db, path, std::move(props)) {}
    TModType GetModType() const override { return mtMedia; }

    // Makes a new media file (type 4, "um_" id) and opens it; as
    // TqVDictionary::Create.
    static std::unique_ptr<TMedia> Create(const QString& dbPath, const QString& title, const QString& description,
                                          const QString& about, const QString& ContentType);
};

// A book whose topics the program makes; the base of reading plans. Made
// topics have nothing to search or index: the search tables count as built,
// no subject index is made (qvSubjectIndex.h) and subject look-ups find
// nothing.
class TVirtualBook : public TBook {
public:
    using TBook::TBook;
    TModType GetModType() const override { return mtVirtual; }
    bool GetSearchable() const override { return false; }
    bool CheckSearchIndexExists(bool, bool, bool, bool) override { return true; }
    // The loaded subject; empty while nothing is loaded (there is no file
    // table to ask).
    QString GetTopicSubject(int id) const override;
    // "rtf".
    virtual QString GetContentType(int id) const;
    // "Virtual Module, topic id:  " and the id.
    virtual QByteArray GetContentRaw(int id) const;
};

class TReadingPlan;

// One session of a plan: its ranges in storage form ("b.c.v-b.c.v"), its
// read mark and its date (null for a plan without dates).
struct TReadingPlanSession {
    TReadingPlan* RP = nullptr;
    int sid = 0;  // 0: no session
    QStringList URLs;
    bool done = false;
    QDate day;
};
using TReadingPlanSessions = QList<TReadingPlanSession>;

// The fixed topics of a plan: its calendar view, its list view and its
// statistics-and-actions page.
inline constexpr int TRP_TopicID_Cal = 1;
inline constexpr int TRP_TopicID_Lst = 2;
inline constexpr int TRP_TopicID_Cfg = 3;
// The checkpoint of today's date in a drawn plan.
inline constexpr char TRP_BKM_TODAY[] = "bkm-today";

// Kind: config type 5. Never the reader's own module.
//
// A plan file has no `topics` or `content` table: its topic tree is made
// here. Topics 1 to 3 hang under the root; then, for each month that holds a
// dated session, two aliases with consecutive ids from 4 on, the first under
// the calendar view and the second under the list view, each pointing at its
// view and at the month's checkpoint ("bkm-yyyy-mm"). The plan answers for
// the content of its topics itself (GetContentRaw and its neighbours below),
// since the generic readers look for rows the file does not have.
//
// Sessions (qvReadingPlan.cpp) are read from the file once and held in one
// array, in sid order; GetSessions hands out that array itself, so a read
// mark set later is seen by whoever holds it. Every write runs in one
// transaction and reports its failure; the held sessions change only after
// the write is committed, so memory and file agree also after a failure. A
// file or folder marked read-only takes no write (TModule::IsWritableFile).
// Dates come from the plans' clock (qvReadingPlan.h).
class TReadingPlan : public TVirtualBook {
public:
    using TVirtualBook::TVirtualBook;
    TModType GetModType() const override { return mtPlan; }
    bool SetUserModule(bool) override { return true; }
    bool GetIsUserModule() const override { return false; }

    // ---- The made-up topic tree ----
    // Builds the tree once (later calls keep it, whatever style is asked);
    // the tree is always atsInternal. A calendar that cannot be read gives
    // the three fixed topics alone.
    void LoadTopics(bool NewTransaction, TAlphaTreeStyle AlphaTree) override;
    // The tree is the plan's own: no letter grouping.
    void SetAlphaTree(TAlphaTreeStyle) override {}
    // Loads the tree first when it is not.
    bool TopicIdExists(int id) const override;
    QString GetTopicSubject(int id) const override;
    // "rtf" for the fixed topics, "meta" for the month aliases.
    QString GetContentType(int id) const override;
    // "Reading Plan" for topics 1 and 2 and for ids that are not loaded,
    // "rtf" for topic 3, the alias record for a month topic.
    QByteArray GetContentRaw(int id) const override;
    // The view topic a month alias points at; the id itself otherwise.
    int GetLinkedTopicID(int id) const;
    // "bkm-today" for topics 1 and 2, a month alias's checkpoint, else empty.
    QString GetMetaLinkAnchor(int id) const;

    // Makes a new plan file (type 5, a GUID id, created today by the plans'
    // clock) without sessions and opens it; raises EModuleFormatError naming
    // the path and leaves no file on failure.
    static std::unique_ptr<TReadingPlan> Create(const QString& dbPath, const QString& abbrev, const QString& title,
                                                const QString& description, const QString& ContentType);

    // ---- Sessions ----
    // Replaces every session: one per day of BA that holds a range, its
    // ranges in order, dated days[k] when days are given. Raises
    // EModuleError "Length of ranges cannot be different from number of
    // days" before changing anything when days are given for another
    // number of days, and EModuleError when the sessions could not be
    // stored (rolled back: the file keeps its old sessions). The held
    // sessions stay as they were (GetSessions(true) reads the new ones).
    void Populate(const TBCVRsArray& BA, const QList<QDate>& days);
    // The sessions in sid order: the held ones, or read from the file when
    // FromFile or none are held. Rows without a usable sid or range are
    // passed over; a date that is no date leaves the session undated. A
    // failed read gives the sessions read so far.
    const TReadingPlanSessions& GetSessions(bool FromFile);
    // A copy of the session (the sessions are read first when none are
    // held); sid 0 and no ranges when there is none of that id.
    TReadingPlanSession GetSession(int sid);
    // Stores the session's read mark (one `instance` row per session) and
    // sets it in the held session. False, with nothing changed, when it
    // could not be stored.
    bool SetStatus(int sid, bool Read);

    // ---- Daily questions (each asks the file) ----
    // The first session dated today; sid 0 when there is none.
    TReadingPlanSession GetTodaysSession();
    // The unread session of the smallest sid, undated; sid 0 when all are
    // read.
    TReadingPlanSession GetNextUnreadSession();
    // A session dated before today is unread.
    bool HasMissedReading();
    // The calendar has a row; decided on first use. A plan without the
    // table has none.
    bool GetHasCalendar();

    // ---- Re-dating ----
    // When the first unread dated session lies before today, lays it and
    // every later session on the days of the week DaysOfWeek allows, from
    // today on, one per day; read marks and order stay. Nothing changes (and
    // the answer is true) when no such session is behind, or when
    // DaysOfWeek holds no day (no digit 1 to 7). With ReloadSessions the
    // held sessions are read again after the write. False, with nothing
    // changed, when the new dates could not be stored.
    bool CatchUp(bool ReloadSessions);
    // Starts the plan again: the remaining dates are laid out as CatchUp
    // does with every session taken as unread (a plan that starts in the
    // future keeps its dates), every read mark is deleted and the create
    // date becomes today, all in one transaction; then the sessions are read
    // again. False, with nothing changed in file or memory, on failure.
    bool Restart();

    // ---- Properties ----
    QString GetDefModuleID() const { return GetAttribute(QStringLiteral("def.module.id")); }
    // Empty deletes the row.
    bool SetDefModuleID(const QString& value);
    // Digits 1 Sunday .. 7 Saturday (qvReadingPlan.h: DayOfWeek).
    QString GetDaysOfWeek() const { return GetAttribute(QStringLiteral("days.of.week")); }
    bool SetDaysOfWeek(const QString& value);
    bool GetIsTemplate() const { return GetAttribute(QStringLiteral("template")) == QLatin1String("1"); }
    // create.date; a null date when missing or no date.
    QDate GetCreateDate() const;

private:
    void EnsureTopics() const;
    // The sid map over FSessions, made again after FSessions is filled.
    void IndexSessions();
    // The index in the held sessions of the first dated session that is
    // unread (with allUnread: the first dated one) and dated today or
    // earlier; -1 when there is none or days.of.week allows no day.
    qsizetype FirstBehind(bool allUnread);
    // Dates the held sessions from that index on, one per allowed day from
    // today, inside the caller's transaction; raises on failure.
    void RedateSessions(qsizetype from);

    TReadingPlanSessions FSessions;
    bool FSessionsRead = false;
    // sid -> index into FSessions.
    QHash<int, qsizetype> FSessIdMap;
    TTriState FHasCalendar = tsNA;
    // The alias records of the month topics, by id.
    QHash<int, QByteArray> FMonthLinks;
};

// The module object for an open connection and its config lines, of the
// class the `type` line names; the object takes the connection. nullptr
// when the lines name no book-module kind; then, and when it raises, the
// connection stays the caller's.
std::unique_ptr<TModule> CreateModuleObject(sqlite3* db, const QString& path, QStringList props);

// Opens a module file: the connection, a check that it is a book module, its
// config lines, the object. Raises EModuleFormatError naming the path (a
// missing file is never created) and leaves nothing open on failure.
std::unique_ptr<TModule> OpenModule(const QString& path);

// The value of the first "name=value" line of the name (names compared
// without case), as a module reads its properties; empty when missing.
QString PropertyValue(const QStringList& props, const QString& name);

// ---- Module arrays ----

using TModules = QList<TModule*>;
bool ModInArray(const TModule* module, const TModules& modules);
// A copy without every occurrence of the module, in the same order.
TModules DeleteModFromArray(const TModule* module, const TModules& modules);
