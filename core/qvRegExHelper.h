#pragma once
// Regular expressions for the whole program: a value type around one compiled
// PCRE2 pattern (16-bit code units, so a QString is matched in place), the
// match type with safe group readers, and one-shot routines.
//
// Contract
//   * Positions are 1-based and counted in UTF-16 code units of the QString,
//     so a character outside the BMP (a surrogate pair) counts as 2.
//   * Only compilation throws (ERegularExpressionError). Every matching,
//     replacing or splitting operation turns an engine failure (a limit hit,
//     running out of memory) and the use of an uninitialised TRegExx into a
//     harmless result: no match, the input unchanged, or the input as the one
//     piece of a split. A failed match is reported as failed, never as an empty
//     success, so "if (m.Success())" is always a sufficient test.
//   * Patterns are compiled in UTF mode with Unicode properties (\w, \d, \b and
//     case-insensitive matching follow Unicode), CR, LF and CR LF all end a line
//     (texts from modules usually carry CR LF), and text holding an unpaired
//     surrogate is matched without error: the broken unit simply never matches.
//   * Patterns that come from module files or from the user must be compiled
//     with roUntrusted: their matches run under match, depth and heap limits,
//     so a pattern with catastrophic backtracking fails quickly (as "no match")
//     instead of freezing the program.
//
// Threads
//   A compiled pattern is immutable and shared by every copy of a TRegExx, and
//   each operation makes its own match data, so one TRegExx may be used from
//   several threads at once. Assigning to a TRegExx while another thread reads
//   it is a data race like for any other value; for that reason global patterns
//   are not declared as "static TRegExx re; if (!re.IsInit()) re = ..." but as
//
//       static constinit TLazyRegEx reVerseNo(u"(\\d+):(\\d+)");   // namespace scope
//       ...
//       if (reVerseNo->IsMatch(text)) ...
//
//   or as a function-local "static const TLazyRegEx". TLazyRegEx compiles its
//   fixed pattern once, on first use, under a lock taken only until then.

#include "qvExceptions.h"

#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// A pattern that does not compile.
QV_DECLARE_EXCEPTION(ERegularExpressionError, EQvException)

enum TRegOption : unsigned {
    roNone = 0,
    roIgnoreCase = 1u << 0,
    roMultiLine = 1u << 1,         // ^ and $ also match at line breaks
    roExplicitCapture = 1u << 2,   // plain (...) does not capture, named groups do
    roCompiled = 1u << 3,          // JIT-compile; TRegExx::Create always does
    roSingleLine = 1u << 4,        // the dot also matches line breaks
    roIgnorePatternSpace = 1u << 5,
    roNotEmpty = 1u << 6,          // an empty match is not accepted
    roUntrusted = 1u << 7,         // the pattern comes from a module or the user: run under limits
};
Q_DECLARE_FLAGS(TRegOptions, TRegOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TRegOptions)

// One capturing group of a match as the engine reports it.
struct TGroup {
    bool Success = false;  // the group took part in the match
    QString Value;
    int Index = 0;         // 1-based; 0 when the group did not take part
    int Length = 0;
};

// A group read through TMatch::GetSafeGroupInfo; a group that does not exist
// or did not take part reads as { "", -1, -1 }.
struct TSafeGroupInfo {
    QString Value;
    int Length = -1;
    int Index = -1;
};

class TRegExxCode;  // the compiled pattern, private to qvRegExHelper.cpp

class TMatch {
public:
    TMatch() = default;  // a failed match

    bool Success() const { return !FGroups.isEmpty(); }
    // Group 0; empty, 0 and 0 for a failed match.
    QString Value() const { return Success() ? FGroups.first().Value : QString(); }
    int Index() const { return Success() ? FGroups.first().Index : 0; }
    int Length() const { return Success() ? FGroups.first().Length : 0; }
    // Groups 0 .. highest group that took part; empty for a failed match.
    const QList<TGroup>& Groups() const { return FGroups; }

    // Never fail for a wrong index or name; see TSafeGroupInfo.
    TSafeGroupInfo GetSafeGroupInfo(int index) const;
    TSafeGroupInfo GetSafeGroupInfo(const QString& name) const;
    // Group 0 included; 0 for a failed match.
    int GetSafeGroupsCount() const { return int(FGroups.size()); }

private:
    friend struct TRegExxAccess;
    QList<TGroup> FGroups;
    std::shared_ptr<const TRegExxCode> FCode;  // to resolve group names
};

using TMatchEvaluator = std::function<QString(const TMatch&)>;

class TRegExx {
public:
    constexpr TRegExx() noexcept = default;  // uninitialised

    // Compiles the pattern; an empty pattern gives an uninitialised record.
    // Throws ERegularExpressionError when the pattern does not compile.
    static TRegExx Create(const QString& pattern, TRegOptions options = {});

    bool IsInit() const noexcept { return FRe != nullptr; }
    void UnInit() noexcept { FRe.reset(); }
    QString Pattern() const;
    TRegOptions Options() const;

    // startPos is where the search begins (1-based); the text before it still
    // counts for look-behinds and \b. Below 1 is taken as 1; beyond the end of
    // the input nothing is found.
    bool IsMatch(const QString& input, int startPos = 1) const;
    TMatch Match(const QString& input, int startPos = 1) const;
    QList<TMatch> Matches(const QString& input, int startPos = 1) const;

    // Every match replaced. In the replacement text, $n, $nn, ${n}, \n and \nn
    // insert group n ($0, $& and \0 the whole match; two digits are read only
    // when the pattern has that many groups), ${name} a named group, and $$ and
    // a doubled backslash give a single $ or backslash. A group that does not
    // exist or did not take part inserts nothing; any other $ or backslash is
    // copied as it is.
    QString Replace(const QString& input, const QString& replacement) const;
    // Replace, for replacements that may multiply the text (rules from
    // module files): nothing when the result would hold more than maxLength
    // characters. The work stops as soon as the result passes the bound, so
    // it costs no more than a result of that length.
    std::optional<QString> ReplaceBounded(const QString& input, const QString& replacement,
                                          qsizetype maxLength) const;
    // Every match replaced by what the evaluator returns for it. An exception
    // thrown by the evaluator gives the input unchanged.
    QString Replace(const QString& input, const TMatchEvaluator& evaluator) const;
    // The pieces between the matches, empty pieces included.
    QStringList Split(const QString& input) const;

private:
    friend struct TRegExxAccess;
    explicit TRegExx(std::shared_ptr<const TRegExxCode> re) noexcept : FRe(std::move(re)) {}
    std::shared_ptr<const TRegExxCode> FRe;
};

// A global pattern: a fixed text and options, compiled on first use, safe to
// use from several threads. The pattern must be a string literal. A pattern
// that does not compile throws ERegularExpressionError on every use, so the
// mistake shows in the first test that touches it.
class TLazyRegEx {
public:
    template <std::size_t N>
    constexpr TLazyRegEx(const char16_t (&pattern)[N], TRegOptions options = {}) noexcept
        : FPattern(pattern, qsizetype(N - 1)), FOptions(options)
    {
    }
    TLazyRegEx(const TLazyRegEx&) = delete;
    TLazyRegEx& operator=(const TLazyRegEx&) = delete;

    const TRegExx& Get() const;
    const TRegExx& operator*() const { return Get(); }
    const TRegExx* operator->() const { return &Get(); }

private:
    QStringView FPattern;
    TRegOptions FOptions;
    // Not std::call_once: a compile error must leave the record ready for the
    // next attempt, and call_once after an exception is not reliable on every
    // standard library.
    mutable std::atomic<bool> FReady{false};
    mutable std::mutex FLock;
    mutable TRegExx FRe;
};

// One-shot routines: the pattern is compiled for this call only (an empty
// pattern finds nothing); a pattern that does not compile throws
// ERegularExpressionError. They are interpreted unless roCompiled is given,
// since compiling to machine code costs more than one call usually saves.

// The values of groups 1 .. count - 1 of the first match, joined; the search
// sees only the text from startPos on.
QString CopyRE(const QString& s, const QString& pattern, int startPos = 1, TRegOptions options = {});
// For every match of the text from startPos on, each non-empty group 1 ..
// count - 1 is appended to strings.
void CopyRE_ALL(const QString& s, const QString& pattern, QStringList& strings, int startPos = 1,
                TRegOptions options = {});
QString ReplaceRE(const QString& s, const QString& pattern, const QString& replacement,
                  TRegOptions options = {});
bool RegExMatch(const QString& s, const QString& pattern, TRegOptions options = {});
QString ReplaceRECB(const QString& s, const QString& pattern, const TMatchEvaluator& evaluator,
                    TRegOptions options = {});
