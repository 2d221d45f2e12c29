#pragma once
// The program's one spell checker, shared by the editors of the reader's own
// modules. It checks words with the system's Hunspell against every
// dictionary found (a ".dic" with its ".aff" beside it, among the known files
// and in /usr/share/hunspell), each word converted to its dictionary's own
// encoding, plus the reader's custom word list, the words ignored in this run
// and the program's two rules (words in capitals, words with digits).
//
// The dictionaries load on a low-priority thread started the first time
// spelling is wanted (a view about to spell asks whether it may, the
// Preferences list the dictionaries): a reader who never edits a module of
// his own does not carry them. The loader reports its progress as the main
// window's busy text and asks the views to restart live spelling when it is
// done. Views spell only while SpellingActive() is true.
//
// Thread use: the checker serialises itself (the loader adds dictionaries
// while the views may already ask). SpellCheckRefreshDcts, SetCustomDct,
// InitializeSpell, ShutdownSpell and FreeSpell run on the user-interface
// thread.
//
// Keys of section "general": "spell.dcts.known" (every dictionary found, as
// "|"-separated pairs of ".dic" path and language, rewritten by each load),
// "spell.dcts.disabled" ("|"-separated ".dic" paths the reader switched
// off), "spell.ignore.uppercase", "spell.ignore.words.with.numbers" (both on
// by default), "spell.custom.dct.path" (default: the user data folder +
// "customdct.txt").

#include "qvBookViewServices.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// A dictionary item of the checker: a Hunspell dictionary, or the item of
// the program's own rules.
class TSpellDictionary {
public:
    virtual ~TSpellDictionary() = default;
    virtual QString Language() const = 0;
    virtual bool Spell(const QString& word) = 0;
    virtual QStringList Suggest(const QString& word) = 0;
};

// The checker: its dictionary items in order, the custom word list with its
// file and the words ignored in this run. Every member takes the checker's
// own lock.
class TSpellChecker final : public IBookSpelling {
public:
    TSpellChecker();
    ~TSpellChecker() override;

    // A word is correct when it is shorter than 2 characters, was ignored
    // in this run, is in the custom list (both with case) or any item
    // accepts it. With no Hunspell dictionary loaded nothing is misspelt:
    // the rule item alone would mark every ordinary word.
    bool IsCorrect(const QString& word);
    bool IsMisspelt(const QString& word) override { return !IsCorrect(word); }
    QStringList Suggest(const QString& word) override;
    // Adds the word to the custom list and saves the list at once. A list
    // whose file cannot be read keeps the word for the run only, and one
    // that cannot be saved keeps it too: either way the reader is told
    // (NotifyUser, once per file, with the file and the reason).
    void AddToUserDictionary(const QString& word) override;
    void IgnoreAll(const QString& word) override;
    bool Ready() override;

    int DictionaryCount();
    QStringList Languages();
    // Loads the Hunspell dictionary base name (".aff" and ".dic") of folder;
    // false, and nothing added, when it is missing or broken.
    bool AddDictionary(const QString& folder, const QString& baseName, const QString& language);
    // Appends the item of the program's rules (VirtualOnSpell).
    void AddRuleItem();
    // Removes the first item of the language (without case); false when none.
    bool RemoveLanguage(const QString& language);
    bool HasLanguage(const QString& language);

    QString CustomFile();
    // Makes path the list's file; the words in the list stay and, for
    // another file, count as not read from it.
    void SetCustomFile(const QString& path);
    // Makes path the list's file and reads its words in place of the list.
    void OpenCustom(const QString& path);
    QStringList CustomWords();
    // Reads the custom list from its file, keeping the words added before.
    // A file that cannot be read (unreadable, odd length, not UTF-16, not
    // a regular file, larger than kMaxCustomDctBytes) gives no words and is
    // never written or deleted afterwards.
    void LoadCustom();
    // Writes the custom list to its file; an empty list deletes the file.
    // A list not yet read from its file is merged with it first. Returns
    // why the file could not be written, empty when it was (or was left
    // alone, being unreadable).
    QString SaveCustom();

private:
    struct TData;
    std::unique_ptr<TData> d;
};

// The largest custom word list read, in bytes (some 800,000 short words).
// A larger file, or one that is no regular file (a device such as
// /dev/zero, a pipe, a folder), is neither read nor written: reading it
// would hold whoever reads and grow the memory without end.
inline constexpr qint64 kMaxCustomDctBytes = 8 * 1024 * 1024;
// Why the file at path cannot hold the custom word list, as the reader is
// told; empty when it can, also when it does not exist yet (the list makes
// it).
QString CustomDctFileProblem(const QString& path);

// The checker of the run (made on first use).
TSpellChecker* Spell();
// The checker as the book views use it: each call goes to the checker of
// the moment (none after FreeSpell: no word is misspelt then).
std::shared_ptr<IBookSpelling> SpellingService();
// True once the dictionaries are loaded and the checker holds an item.
bool SpellingActive();
// False while the dictionary loader runs.
bool LoadThreadFinished();

// The language of a ".dic" path and the base name to load: the file's base
// name ("en_US"), or for the base name "index" (with case) the name of its
// folder. Empty for a path of 4 characters or fewer and for a ".dic"
// without its ".aff".
QString GetLangFromPath(const QString& path, QString& fileBase);

// The program's rules, read from the configuration at each call: a word
// in capitals ("spell.ignore.uppercase") or with a digit
// ("spell.ignore.words.with.numbers") is vouched for; any other answer is no.
bool VirtualOnSpell(const QString& word);

// The loading run over paths (all known ".dic" files and the pairs of the
// system's Hunspell folder when none are given): loads those not switched
// off, reports each as the busy text, adds the rule item, rewrites
// "spell.dcts.known" and "spell.dcts.disabled" and loads the custom list.
void LoadAllDictionaries(const std::optional<QStringList>& paths = std::nullopt);

// Sets the checker up and starts the loader; doLiveSpelling runs on the
// user-interface thread once the dictionaries are loaded. Does nothing when
// no Hunspell library is available (SpellHooks().NoLibrary).
void InitializeSpell(std::function<void()> doLiveSpelling);
// As InitializeSpell, but the loader starts only at the first WantSpell (a
// view's ask whether the checker is ready is one).
void PrepareSpell(std::function<void()> doLiveSpelling);
// Starts the loader PrepareSpell put off; nothing when there is none, or
// when called off the user-interface thread.
void WantSpell();
// Waits for the loader while processing events, at most limitMs; true when
// it has ended.
bool ShutdownSpell(int limitMs = 5000);
// The program closes: a loader put off never starts, one still running is
// given up at once (it ends at its next check and touches nothing outside
// its checker from then on; FreeSpell leaves both to the process's end).
// Nothing is waited for.
void AbandonSpellLoad();
// Saves the custom list to "spell.custom.dct.path" and frees the checker.
void FreeSpell();
// Saves the custom list to its file, then makes path its file and reads it.
void SetCustomDct(const QString& path);
// Brings the loaded dictionaries in line with "spell.dcts.known" and
// "spell.dcts.disabled" and sets SpellingActive.
void SpellCheckRefreshDcts();

// What tests change: a library taken as missing, the system folder searched
// besides the known files, and a call the loader makes before each
// dictionary it loads.
struct TSpellHooks {
    bool NoLibrary = false;
    QString SystemFolder = QStringLiteral("/usr/share/hunspell");
    std::function<void(const QString& dicPath)> BeforeLoad;
};
TSpellHooks& SpellHooks();
