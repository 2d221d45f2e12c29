#pragma once
// A Bible volume: one open Bible text as the rest of the program sees it.
//
// A TVolume owns the TBibleModule of its text file and adds what lies above
// the raw verse lines: the property lines of the file merged with the
// reader's overrides (section "bible:" + Title of config.ini), the module's
// verse and tag rules, its dictionary bindings, a side database (".idx3" in
// the cache folder) with the cross references, headings and paragraph marks
// found in the text, and the reader's highlights. Views, the renderer, the
// search and the copy tools read verse text only through
// verseTextFromIndex_UTF8, which gives the verse with the verse rules
// applied and the highlights written in as formatting tags.
//
// Reading and the busy lock
//   The module's book cache, the rule compile state, the verse cache and the
//   highlight state are shared by every reader of the volume, and verses are
//   read on the user-interface thread and on background threads (the Bible
//   search) at once. One lock - the "busy" lock - guards all of them: a
//   reader takes it for one verse and gives it back. It is recursive, so a
//   thread that holds it may read again (verseBufFromIndex callers), and it
//   is waited for on a condition variable, so a waiting reader wakes as soon
//   as the volume is free: nothing ever sleeps in a loop.
//   The wait is bounded (BusyWaitMs, 5 s by default); a reader that cannot
//   get the volume in that time raises EVolumeBusy. It never receives an
//   empty text that looks like the verse: callers that want "nothing" on a
//   busy volume catch EVolumeBusy themselves, as the capability tests do.
//
// Rules
//   Verse and tag rules are regular expressions written by module authors,
//   so they are compiled with roUntrusted: every match runs under PCRE2's
//   match, depth and heap limits, and a pathological pattern gives "no
//   match" instead of freezing the reader. A rule that does not compile is
//   skipped from then on; its error is kept (RuleErrors) and written to the
//   trace, never raised.
//   Every rule runs over every verse read, and the first opening of a text
//   reads all its verses (the side database), so the number of verse rules
//   is the factor of everything: a real text brings a handful to a few
//   dozen, a broken or hostile one thousands, which kept the start busy for
//   minutes. A text may bring kMaxVerseRules (200, several times what any
//   real text uses; a whole Bible's first opening then runs at most
//   6.2 million rules, about 4 seconds); rules past that are refused when
//   the text opens, the first 200 in file order kept, and the refusal is
//   written to the trace once and kept (RefusedRules) for the Bible list.
//   Rules can also multiply a verse (each one doubling it, say): the rules
//   of a verse may make it at most 8 times as long as stored plus 4096
//   characters, checked while each rule builds its result;
//   a verse that would grow past that is shown as stored, and the first such
//   verse is reported like a rule error.
//
// The verse cache
//   Applying many rules to a long verse costs; texts that are expensive to
//   redo (more than 4 verse rules, a verse over 99 characters holding a tag)
//   are kept, keyed by the verse and how the rules were applied. Because
//   rules can be switched by the reader's toggles, an entry also records
//   which of the rules the toggle callback allowed, and is used only for the
//   same answer; so switching a toggle can never return a text processed
//   with the other setting. The cache is dropped whenever the process uses
//   more memory than g_ProcessThresholdMB allows and is used again once it
//   is back under the limit; the use is the last figure of the program's
//   memory check (TMemoryCheck, qvSystem.h), 0 until it first measures.
//
// Highlights
//   The first read with a highlight set reads every highlight of the text
//   from it in one query (which verses have any, and their runs), and later
//   reads ask the store nothing. The runs change only through
//   addHighlightTag, which keeps what was read up to date; a set written
//   behind the volume's back is read again after ResetHighlightCache, and a
//   read with another set reads that one. A verse written with the reader's
//   highlights alone (no extra tags) is kept with the text it was written
//   into, and the result is used again while the verse reads the same - the
//   writing costs many times the read of a verse. These texts follow the
//   memory rule of the verse cache.
//
// The book cache
//   The module reads a book at a time (qvBibleModule.h). While the process
//   is within its memory limit - the same rule as the verse cache - the
//   volume lets it keep every book it has read, so reads that jump between
//   books (verse lists, cross references, the parallel and compare views)
//   cost no more than reads in order once each book has been read; above the
//   limit the module keeps the book read last only, as the verse cache is
//   dropped. A whole Bible text held this way costs its file's size. A read
//   that bypasses the verse cache (IgnoreVerseCache: the search, which reads
//   every verse once and keeps its own texts) uses the books kept but keeps
//   none of its own, so a search does not hold a Bible in memory twice.
//
// Text encodings
//   UTF-8 texts are decoded as UTF-8. Other texts are decoded with the code
//   page of their "charset" property and processed as Unicode: the rules
//   (whose property lines are decoded with the same code page) and the
//   highlights see the real characters, and nothing is ever narrowed to an
//   8-bit code page that could lose characters.
//
// Invariants
//   * Everything a verse read touches is used only while the busy lock is
//     held; the property fields are set in the constructor and afterwards
//     changed only by the volume manager on the user-interface thread.
//   * The side database is built into a temporary file and renamed into
//     place only when complete, so a cut-off build never leaves a side file
//     that looks finished. A side file exists only when the text has at
//     least one cross reference, heading or paragraph mark.
//   * A side file is used only when it is whole and records the verse index
//     it was made through; anything else - missing, left half-built,
//     damaged, of another layout, made from another version of the text - is
//     built again when the volume opens (see qvVolume.cpp).
//   * Side-table look-ups (GetXRefs, GetHeading, the table objects) belong to
//     the user-interface thread, as the tables themselves do.

#include "qvBibleModule.h"
#include "qvHtmlFmt.h"
#include "qvRegExHelper.h"
#include "qvTextFormats.h"
#include "qvVersification.h"

#include <QBitArray>
#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <climits>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class TBXrefs;
class TBHeadings;
class TBParas;
class TBibleHL;
struct THighlightRun;
using THighlightRuns = QList<THighlightRun>;
struct sqlite3;

// A Bible text that cannot be opened as a volume: a property that must be a
// number is not one, a verse cannot be read from the file.
QV_DECLARE_EXCEPTION(EVolumeError, EQvException)
// Another reader kept the volume longer than the bounded wait.
QV_DECLARE_EXCEPTION(EVolumeBusy, EQvException)

// Dictionary settings: the dictionary the module names, and the default
// dictionary of the view.
inline constexpr QStringView MOD_STRONG_MORPH_MOD_DEFAULT = u"_module_default_";
inline constexpr QStringView MOD_STRONG_MORPH_VIEW_DEFAULT = u"_view_default_";

// How a verse read applies the verse rules: not at all, all of them, or only
// those marked for the search.
enum TParseRuleApply { praNo, praYes, praOnSearch };

// One verse rule or tag rule of a Bible text.
struct TParseRule {
    QString tagStart;       // tag rules: the tag the rule applies to
    QString rePattern;
    QString reReplacement;
    bool validated = false;  // a compile was attempted
    QString toggle;          // the reader's toggle the rule belongs to
    bool OnSearch = false;
    bool Regex_Off = false;  // rePattern is plain text
    bool ONT_ONLY = false;
    bool OT_ONLY = false;
    bool NT_ONLY = false;
    TRegExx rePR;            // compiled on first use

    // Compiles rePattern on the first call (with the limits of untrusted
    // patterns); true while the rule is usable. A pattern that does not
    // compile leaves the rule unusable for good; only the call that tried
    // the compile sets error.
    bool EnsureCompiled(QString* error = nullptr);
};
using TParseRules = QList<TParseRule>;

// Whether the reader has switched the toggle of a rule on. Called for every
// verse rule, with its toggle text (empty for a rule without one).
using TToggleActiveCallback = std::function<bool(const QString& toggle)>;

// A verse processed by the rules, kept for reuse.
struct TVerseCacheEntry {
    int16_t vsindex = 0;
    TParseRuleApply applyRules = praYes;
    QString s;
    // One byte per verse rule: what the toggle callback answered ('1', '0'),
    // empty when there was no callback.
    QByteArray toggles;
};

class TVolume {
public:
    // Takes the module (initialising it when it is not yet). xtraProps are
    // the "name=value" lines of the reader's section "bible:" + Title. With
    // ForceRebuildIDX3, when the module rebuilt its verse index in this run,
    // and when the side database is missing or cannot be used, the side
    // database is built again from the text. A side database that cannot be
    // built leaves the volume without side tables for this run (traced).
    // Raises EVolumeError for a non-numeric "visible", "order", "color.index"
    // or "charset"; the module's own exceptions pass through.
    TVolume(std::unique_ptr<TBibleModule> module, bool ForceRebuildIDX3, const QStringList& xtraProps);
    ~TVolume();
    TVolume(const TVolume&) = delete;
    TVolume& operator=(const TVolume&) = delete;

    // ---- Properties (set when opening; the volume manager may change the
    // display fields on the user-interface thread) ----

    QString Title;  // file name without extension; key of overrides and highlights
    QString Description;
    QString LongDescription;
    QString ModuleID;
    QString Creator;
    QString Lang;

    int Order = INT_MAX;
    int Visible = 1;
    int ColorIndex = -1;
    QStringList ProposedFonts;  // installed families the module names, in its order
    int RelevantFontSize = 0;
    bool r2l = false;
    bool NbeFontStandard = false;
    int CharSet = 161;
    int Codepage = 0;  // of a non-UTF-8 text; 0 = the system code page

    int VersionMajor = 0;
    int VersionMinor = 0;
    QDate VersionDate{2003, 1, 1};
    QString Requires;            // "3.0.0.702" when the module asks for none
    bool RequiresNewer = false;  // the module asks for a newer program than this one
    QString Patches;

    bool NoTags = false;
    bool MorphCaseSensitive = false;
    bool PreserveZWNBSP = false;
    QString XRefsNumberingScheme;
    QString UserSwitchableKeysInModule;

    QString GetAbout() const { return FAbout; }
    QString UntranslatedStrongFormat() const { return FUntranslatedStrongFormat; }
    QString SameWordAsPrevStrongFormat() const { return FSameWordAsPrevStrongFormat; }
    // Copies; the renderer compiles its copy with TParseRule::EnsureCompiled.
    TParseRules GetTagRules() const { return FTagRules; }
    TParseRules GetVerseRules() const;
    // What went wrong with the rules, one line each: the rules refused when
    // opening (RefusedRules), rules that did not compile, the first verse
    // that outgrew its rules.
    QStringList RuleErrors() const;

    // The most verse rules a text may bring; see "Rules" at the head of this
    // file for why.
    static constexpr int kMaxVerseRules = 200;
    // The sentence telling that the text brings more verse rules than
    // kMaxVerseRules and how many were ignored; empty when none were. Set
    // when opening and never changed, so it is read without the busy lock
    // (the Bible list shows it).
    QString RefusedRules() const { return FRefusedRules; }
    // Verse rules run since the volume opened (for diagnostics): each rule
    // applied to a verse counts once.
    qint64 RuleRuns() const { return FRuleRuns.load(); }
    // Entries of the verse cache (for diagnostics).
    int VerseCacheSize() const;
    // Books of the text held in memory (for diagnostics).
    int CachedBooks() const;

    // ---- The text ----

    TVolumeType GetVolumeType() const { return FVolumeType; }
    bool GetIsUTF8() const { return FIsUTF8; }
    QString GetPath() const;
    // 23146 for a New Testament text, else 1.
    int GetFirstVerse() const;
    // 23145 for an Old Testament text, else 31102.
    int GetLastVerse() const;
    int GetVsNbr() const;
    bool isVerseValid(int vsindex) const;

    // The verse's text (UTF-16 despite the name): decoded, the verse rules
    // applied unless applyRules is praNo, and, when HL is given and holds
    // highlights of the verse or extraHLTags is given, those ranges written
    // in as formatting tags outside titles, footnotes and note blocks.
    // Empty for a verse outside the volume or an empty line. Raises
    // EVolumeBusy when the volume stays taken for BusyWaitMs, EVolumeError
    // when the verse cannot be read from the file; highlight-store errors
    // pass through.
    QString verseTextFromIndex_UTF8(int vsindex, TBibleHL* HL = nullptr, TParseRuleApply applyRules = praYes,
                                    const TTagDataList* extraHLTags = nullptr,
                                    const TToggleActiveCallback& IsToggleActive = {},
                                    bool IgnoreVerseCache = false);

    // The raw bytes of the verse line and their count, valid until the next
    // read. Only for a thread that holds the busy lock (TryStartBusy); any
    // other caller gets nullptr and size 0.
    const char* verseBufFromIndex(int vsindex, int& size);

    // The busy lock. TryStartBusy waits up to waitMs (0: does not wait) and
    // is true when the calling thread holds the lock; each success is undone
    // by one ResetBusy on the same thread. IsBusy: some thread holds it.
    bool TryStartBusy(int waitMs = 0);
    void ResetBusy();
    bool IsBusy() const { return FBusyDepth.load() > 0; }
    int BusyWaitMs() const { return FBusyWaitMs.load(); }
    void SetBusyWaitMs(int ms) { FBusyWaitMs.store(ms); }

    // ---- Side tables ----

    QString Idx3Path() const { return FIdx3Path; }
    // The cross references of the range, both directions; none without a
    // table.
    TBCVRs GetXRefs(const TBCVR& bcvr) const;
    bool HasXRefs() const;
    TBXrefs* GetXRefData() const { return FXrefs.get(); }
    // TBHeadings::GetHeading; "" and count 0 without a table.
    QString GetHeading(TBCV bcv, int& count, int& pos, int& level, int idx);
    bool HasHeadings() const;
    TBHeadings* GetHeadingsData() const { return FHeadings.get(); }
    bool HasParas() const;
    TBParas* GetParasData() const { return FParas.get(); }

    // ---- Highlights ----

    // Merges one formatting range of the verse's text without rules (see
    // HtmlFmt::addTagU; bold and italic toggle) into the verse's highlights
    // in HL and stores them. False for a verse outside the volume. Raises
    // what the store raises (nothing is then changed) and EVolumeBusy.
    bool addHighlightTag(TBibleHL* HL, int vindex, TTagType typ, const QString& value, int pos2, int pos1);
    // Forgets the highlights read from the store; the next read with
    // highlights reads them again. Raises EVolumeBusy.
    void ResetHighlightCache();

    // ---- Fonts, about text, dictionaries, capabilities, letters ----

    QString GetFont() const { return ProposedFonts.isEmpty() ? QString() : ProposedFonts.first(); }
    bool GetUseFont() const { return !ProposedFonts.isEmpty(); }
    // The about text; HTML without an "html" frame gets one (UTF-8 page).
    QString GetAboutUTF8() const;
    bool GetHasInfo() const { return !FAbout.isEmpty(); }

    // The dictionary ids in effect; empty means the view's default.
    QString GetStrongsHDct() const { return FStrongsHDct; }
    QString GetStrongsGDct() const { return FStrongsGDct; }
    QString GetMorphDct() const { return FMorphDct; }
    QString GetLemmaHDct() const { return FLemmaHDct; }
    QString GetLemmaGDct() const { return FLemmaGDct; }
    // Stores the reader's choice in section "bible:" + Title of config.ini
    // (when there is one) and puts it in effect; MOD_STRONG_MORPH_MOD_DEFAULT
    // is the module's own id, MOD_STRONG_MORPH_VIEW_DEFAULT the view's
    // default. With saveNow config.ini is written at once (raises as its
    // UpdateFile does).
    void SetStrongsHDct(const QString& value, bool saveNow = false);
    void SetStrongsGDct(const QString& value, bool saveNow = false);
    void SetMorphDct(const QString& value, bool saveNow = false);
    void SetLemmaHDct(const QString& value, bool saveNow = false);
    void SetLemmaGDct(const QString& value, bool saveNow = false);
    // The module names such a dictionary and the reader's setting is the
    // module's default.
    bool StrongHUsingModuleDefault() const;
    bool StrongGUsingModuleDefault() const;
    bool MorphUsingModuleDefault() const;
    bool LemmaHUsingModuleDefault() const;
    bool LemmaGUsingModuleDefault() const;
    // The dictionaries the module itself names.
    QString StrongsHOrigDct() const { return FStrongsHOrigDct; }
    QString StrongsGOrigDct() const { return FStrongsGOrigDct; }
    QString MorphOrigDct() const { return FMorphOrigDct; }
    QString LemmaHOrigDct() const { return FLemmaHOrigDct; }
    QString LemmaGOrigDct() const { return FLemmaGOrigDct; }

    // Each reads one verse with the rules (the first verse of the volume;
    // the last for HasStrongG and HasLemmaG) and looks for the markers of
    // that feature. A busy volume answers false.
    bool SupportsMorphWordPopup();
    bool SupportsStrongWordPopup();
    bool SupportsLemmaWordPopup();
    bool HasMorph();
    bool HasStrong();
    bool HasStrongH();
    bool HasStrongG();
    bool HasLemma();
    bool HasLemmaH();
    bool HasLemmaG();

    // The characters the text uses, grouped and separated by NUL: plain
    // lower-case letters, plain upper-case letters, other lower-case, other
    // upper-case, other letters, the rest. Computed once per text file and
    // kept in ".ltrs.bin" in the cache folder. Raises EFOpenError or
    // EFCreateError when that file cannot be read or written (a computed
    // result is still kept for the next call) and EVolumeBusy.
    QString GetUniqueLetters();

    // Which of two volumes shows the verse bcv. mods are the keyboard
    // modifiers held (Alt, or with altOnly false also Ctrl, asks for the
    // current volume); "reverse.bible.selection.logic" of section "general"
    // inverts their sense.
    static TVolume* ChooseVolume(TVolume* curVol, TVolume* defVol, bool AltOnly, TBCV bcv,
                                 Qt::KeyboardModifiers mods);

private:
    class TBusyLock;

    void ReadProperties(const QStringList& xtraProps);
    void OpenSideDatabase(bool rebuild);
    // Raises EVolumeError when the side database cannot be built.
    void BuildSideDatabase();
    // Opens the side file and attaches its tables when it is whole and made
    // from this text; false (nothing attached) otherwise.
    bool AttachSideDatabase();
    void AttachSideTables(sqlite3* db);
    void DropSideTables() noexcept;
    void RemoveSideLeftovers() const;
    // The verse index header the side data is made from, as stored beside it.
    QByteArray SideSource() const;
    // Marks a text scanned without finding any mark (so it has no side file).
    QString NoMarksPath() const;

    // Under the busy lock.
    QString ReadVerse(int vsindex, TBibleHL* HL, TParseRuleApply applyRules, const TTagDataList* extraHLTags,
                      const TToggleActiveCallback& IsToggleActive, bool IgnoreVerseCache);
    QString DecodeVerse(const char* buf, int size) const;
    QString DoApplyRules(const QString& text, int vsindex, TParseRuleApply applyRules,
                         const TToggleActiveCallback& IsToggleActive, bool IgnoreVerseCache);
    // The process is within its memory limit: the verse cache, the books
    // the module keeps and the highlight texts may be used.
    static bool MemoryAllowsCaches();
    bool VerseCacheInUse();
    // m_hlTags := the verse's tags as the store holds them now.
    void LoadHighlightTags(TBibleHL* HL, int vsindex, THighlightRuns* unknownKinds = nullptr);
    // Reads every highlight of this text from HL (m_hlVss, FHlTags) and
    // empties FHlTexts.
    void LoadHighlights(TBibleHL* HL);
    // The text with m_hlTags written into it outside its titles, footnotes
    // and note blocks.
    QString WriteHighlights(const QString& text) const;

    QString CapabilityText(bool lastVerse);
    void SetDct(const QString& key, const QString& orig, QString& inEffect, const QString& value, bool saveNow);
    bool UsingModuleDefault(const QString& key, const QString& generalKey, const QString& orig) const;

    std::unique_ptr<TBibleModule> FBM;
    TVolumeType FVolumeType = ONT_Type;
    bool FIsUTF8 = true;

    QString FIdx3Path;
    sqlite3* FDb = nullptr;
    std::unique_ptr<TBXrefs> FXrefs;
    std::unique_ptr<TBHeadings> FHeadings;
    std::unique_ptr<TBParas> FParas;

    QString FAbout;
    QString FUntranslatedStrongFormat;
    QString FSameWordAsPrevStrongFormat;
    TParseRules FTagRules;
    TParseRules FVerseRules;  // compile state changes under the busy lock
    QStringList FRuleErrors;  // under the busy lock
    QString FRefusedRules;    // set in the constructor only
    std::atomic<qint64> FRuleRuns{0};
    bool FRuleGrowthReported = false;  // a verse outgrew its rules; under the busy lock

    QString FStrongsHOrigDct, FStrongsGOrigDct, FMorphOrigDct, FLemmaHOrigDct, FLemmaGOrigDct;
    QString FStrongsHDct, FStrongsGDct, FMorphDct, FLemmaHDct, FLemmaGDct;

    bool Acquire(int waitMs) const;
    void Release() const;
    bool HoldsBusy() const;

    // The busy lock: owner and depth under FBusyGuard, FBusyFree signalled
    // when the depth drops to 0. The depth is atomic too, for IsBusy.
    mutable std::mutex FBusyGuard;
    mutable std::condition_variable FBusyFree;
    mutable std::thread::id FBusyOwner;
    mutable std::atomic<int> FBusyDepth{0};
    std::atomic<int> FBusyWaitMs{5000};

    // Under the busy lock.
    QHash<uint32_t, TVerseCacheEntry> FVerseCache;
    bool FIgnoreVerseCache = true;  // the cache is off
    TTagDataList m_hlTags;
    QBitArray m_hlVss;
    bool m_populatedHlVss = false;
    // The highlight set m_hlVss and FHlTags were read from, and the tags of
    // each verse that has any of a kind the text layer writes.
    const TBibleHL* FHlSource = nullptr;
    QHash<int, TTagDataList> FHlTags;
    // Verses written with the reader's highlights: the text they were
    // written into and the result, keyed as the verse cache.
    struct THighlightedText {
        QString text;
        QString highlighted;
    };
    QHash<uint32_t, THighlightedText> FHlTexts;
    QString FUniqueLetters;
};
