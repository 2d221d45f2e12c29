// Regular expressions on PCRE2's 16-bit API.
//
// A QString is a UTF-16 buffer, which is exactly what the 16-bit library
// matches, so subjects are never copied or converted and every offset the
// engine reports is a QString index; the public 1-based positions are those
// indices plus one.
//
// Ownership and threads. TRegExxCode owns the compiled pattern (with its JIT
// code) and, for untrusted patterns, a match context carrying the limits. It is
// built once and never changed afterwards, which is what PCRE2 requires for a
// compiled pattern and a match context to be shared between threads. Everything
// a match writes to - the match data and, for JIT code, the machine stack -
// belongs to the call, so any number of threads can match one pattern at once.
//
// Failures. Matching never throws: pcre2_match reports errors as negative
// codes, and each operation maps a negative code other than "no match" to its
// safe result. Two errors get special handling:
//   * the default JIT stack (32 KiB on the machine stack) is small, and a long
//     repetition of a group can exhaust it where the interpreter, which keeps
//     its backtracking frames on the heap, would succeed; such a match is run
//     again by the interpreter rather than reported as failed;
//   * with PCRE2_MATCH_INVALID_UTF a subject holding an unpaired surrogate (a
//     QString may) is matched instead of being rejected as a whole, so a
//     single broken character does not hide every match in a text.
//
// Global matching (Matches, Replace, Split) follows the usual PCRE2 loop:
// after an empty match the engine is asked once more at the same offset for a
// non-empty match anchored there, and only when there is none does the search
// move on by one character - two code units for a surrogate pair or a CR LF,
// so that no match starts inside either.

#include "qvRegExHelper.h"

#include <pcre2.h>

#include <QDebug>

#include <algorithm>
#include <cassert>
#include <limits>

namespace {

// Limits for patterns from modules or the user. The match limit bounds the
// backtracking work per start position, the depth limit the nesting of
// backtracking points (and so the heap the interpreter takes), the heap limit
// (in KiB) is the last line should a pattern still need more.
constexpr uint32_t kUntrustedMatchLimit = 1'000'000;
constexpr uint32_t kUntrustedDepthLimit = 10'000;
constexpr uint32_t kUntrustedHeapLimitKiB = 16 * 1024;

struct MatchDataDeleter {
    void operator()(pcre2_match_data* md) const { pcre2_match_data_free(md); }
};
using MatchDataPtr = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;

struct CompileContextDeleter {
    void operator()(pcre2_compile_context* cc) const { pcre2_compile_context_free(cc); }
};

inline PCRE2_SPTR Subject(const QString& s)
{
    static_assert(sizeof(PCRE2_UCHAR) == sizeof(QChar));
    return reinterpret_cast<PCRE2_SPTR>(s.utf16());
}

QString ErrorText(int code)
{
    PCRE2_UCHAR buffer[256];
    const int len = pcre2_get_error_message(code, buffer, sizeof buffer / sizeof buffer[0]);
    if (len < 0)
        return QStringLiteral("error %1").arg(code);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), len);
}

bool IsAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

}  // namespace

class TRegExxCode {
public:
    TRegExxCode(const QString& pattern, TRegOptions options, bool jit);
    ~TRegExxCode();
    TRegExxCode(const TRegExxCode&) = delete;
    TRegExxCode& operator=(const TRegExxCode&) = delete;

    // One pcre2_match call; offset is a 0-based code-unit index.
    int Run(const QString& input, qsizetype offset, uint32_t extraOptions, pcre2_match_data* md) const;
    MatchDataPtr NewMatchData() const { return MatchDataPtr(pcre2_match_data_create_from_pattern(FCode, nullptr)); }
    // Calls onMatch(ovector, rc) for every match from offset on until it
    // returns false. Returns false when the engine failed.
    template <class F>
    bool ForEach(const QString& input, qsizetype offset, F&& onMatch) const;
    // The group number of a name, or -1.
    int GroupNumber(const QString& name) const;

    const QString FPattern;
    const TRegOptions FOptions;
    uint32_t FCaptureCount = 0;

private:
    pcre2_code* FCode = nullptr;
    pcre2_match_context* FContext = nullptr;  // limits; null for trusted patterns
    uint32_t FMatchOptions = 0;
};

TRegExxCode::TRegExxCode(const QString& pattern, TRegOptions options, bool jit)
    : FPattern(pattern), FOptions(options)
{
    // \C could match half of a surrogate pair and so break group values into
    // invalid UTF-16; no pattern of ours needs it.
    uint32_t flags = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF | PCRE2_NEVER_BACKSLASH_C;
    if (options & roIgnoreCase)
        flags |= PCRE2_CASELESS;
    if (options & roMultiLine)
        flags |= PCRE2_MULTILINE;
    if (options & roExplicitCapture)
        flags |= PCRE2_NO_AUTO_CAPTURE;
    if (options & roSingleLine)
        flags |= PCRE2_DOTALL;
    if (options & roIgnorePatternSpace)
        flags |= PCRE2_EXTENDED;
    if (options & roNotEmpty)
        FMatchOptions |= PCRE2_NOTEMPTY;

    std::unique_ptr<pcre2_compile_context, CompileContextDeleter> cc(pcre2_compile_context_create(nullptr));
    if (!cc)
        throw ERegularExpressionError(QStringLiteral("Out of memory compiling the regular expression \"%1\"").arg(pattern));
    pcre2_set_newline(cc.get(), PCRE2_NEWLINE_ANYCRLF);

    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    FCode = pcre2_compile(Subject(pattern), size_t(pattern.size()), flags, &errorCode, &errorOffset, cc.get());
    if (!FCode)
        throw ERegularExpressionError(QStringLiteral("Regular expression error at position %1: %2 (pattern \"%3\")")
                                          .arg(qulonglong(errorOffset) + 1)
                                          .arg(ErrorText(errorCode), pattern));

    if (options & roUntrusted) {
        FContext = pcre2_match_context_create(nullptr);
        if (!FContext) {
            pcre2_code_free(FCode);
            throw ERegularExpressionError(QStringLiteral("Out of memory compiling the regular expression \"%1\"").arg(pattern));
        }
        pcre2_set_match_limit(FContext, kUntrustedMatchLimit);
        pcre2_set_depth_limit(FContext, kUntrustedDepthLimit);
        pcre2_set_heap_limit(FContext, kUntrustedHeapLimitKiB);
    }

    // Without JIT code (no JIT on this machine, or not enough executable
    // memory) pcre2_match interprets the pattern, so a failure here only costs speed.
    if (jit)
        pcre2_jit_compile(FCode, PCRE2_JIT_COMPLETE);

    pcre2_pattern_info(FCode, PCRE2_INFO_CAPTURECOUNT, &FCaptureCount);
}

TRegExxCode::~TRegExxCode()
{
    pcre2_match_context_free(FContext);
    pcre2_code_free(FCode);
}

int TRegExxCode::Run(const QString& input, qsizetype offset, uint32_t extraOptions, pcre2_match_data* md) const
{
    assert(offset >= 0 && offset <= input.size());
    const uint32_t opts = FMatchOptions | extraOptions;
    int rc = pcre2_match(FCode, Subject(input), size_t(input.size()), size_t(offset), opts, md, FContext);
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT)
        rc = pcre2_match(FCode, Subject(input), size_t(input.size()), size_t(offset), opts | PCRE2_NO_JIT, md, FContext);
    // Hitting a limit is the expected end of a runaway untrusted pattern; any
    // other error (out of memory) is worth a line in the log.
    if (rc < 0 && rc != PCRE2_ERROR_NOMATCH && rc != PCRE2_ERROR_MATCHLIMIT && rc != PCRE2_ERROR_DEPTHLIMIT
        && rc != PCRE2_ERROR_HEAPLIMIT)
        qWarning().noquote() << "Regular expression" << FPattern << "failed:" << ErrorText(rc);
    return rc;
}

template <class F>
bool TRegExxCode::ForEach(const QString& input, qsizetype offset, F&& onMatch) const
{
    const MatchDataPtr md = NewMatchData();
    if (!md)
        return false;
    const qsizetype len = input.size();
    uint32_t extra = 0;
    for (;;) {
        const int rc = Run(input, offset, extra, md.get());
        if (rc == PCRE2_ERROR_NOMATCH) {
            if (extra == 0 || offset >= len)
                return true;
            // The empty match at offset cannot be extended: step over one character.
            const QChar c = input.at(offset);
            const bool pair = offset + 1 < len
                && ((c.isHighSurrogate() && input.at(offset + 1).isLowSurrogate())
                    || (c == u'\r' && input.at(offset + 1) == u'\n'));
            offset += pair ? 2 : 1;
            extra = 0;
            continue;
        }
        if (rc < 0)
            return false;
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.get());
        // A match never ends before the offset it was searched from; should it,
        // the loop below could run forever.
        if (ov[1] < size_t(offset) || ov[0] > ov[1])
            return false;
        if (!onMatch(ov, rc))
            return true;
        offset = qsizetype(ov[1]);
        extra = ov[0] == ov[1] ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0;
    }
}

int TRegExxCode::GroupNumber(const QString& name) const
{
    // The engine reads the name up to a NUL; a name holding one would be cut.
    if (name.isEmpty() || name.contains(QChar(0)))
        return -1;
    const int n = pcre2_substring_number_from_name(FCode, Subject(name));
    return n < 0 ? -1 : n;
}

// ---------------------------------------------------------------------------

// Lets the one-shot routines build a record without JIT code.
struct TRegExxAccess {
    static TRegExx Compile(const QString& pattern, TRegOptions options, bool jit)
    {
        if (pattern.isEmpty())
            return {};
        return TRegExx(std::make_shared<const TRegExxCode>(pattern, options, jit));
    }

    static TMatch MakeMatch(const std::shared_ptr<const TRegExxCode>& code, const QString& input,
                            const PCRE2_SIZE* ov, int rc)
    {
        TMatch m;
        m.FCode = code;
        // rc 0 means the match data had too few pairs, which cannot happen with
        // match data made from the pattern; group 0 is there in any case.
        const int count = std::max(rc, 1);
        m.FGroups.resize(count);
        for (int i = 0; i < count; ++i) {
            const PCRE2_SIZE start = ov[2 * i];
            const PCRE2_SIZE end = ov[2 * i + 1];
            if (start == PCRE2_UNSET || end < start)
                continue;
            TGroup& g = m.FGroups[i];
            g.Success = true;
            g.Index = int(start) + 1;
            g.Length = int(end - start);
            g.Value = input.mid(qsizetype(start), qsizetype(end - start));
        }
        return m;
    }

    static const std::shared_ptr<const TRegExxCode>& Code(const TRegExx& re) { return re.FRe; }
};

namespace {

// A replacement text cut into literal runs and group references once per
// call, not once per match.
struct ReplacePiece {
    QString Literal;
    int Group = -1;  // -1: Literal; below -1: a group that does not exist
};

QList<ReplacePiece> ParseReplacement(const QString& r, const TRegExxCode& code)
{
    QList<ReplacePiece> pieces;
    QString literal;
    auto addGroup = [&](int group) {
        if (!literal.isEmpty())
            pieces.append({literal, -1});
        literal.clear();
        pieces.append({QString(), group});
    };

    const qsizetype n = r.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = r.at(i);
        if ((c == u'$' || c == u'\\') && i + 1 < n) {
            const QChar d = r.at(i + 1);
            if (d == c) {
                literal += c;
                i += 2;
                continue;
            }
            if (c == u'$' && d == u'&') {
                addGroup(0);
                i += 2;
                continue;
            }
            if (IsAsciiDigit(d)) {
                int group = d.unicode() - u'0';
                i += 2;
                if (i < n && IsAsciiDigit(r.at(i))) {
                    const int two = group * 10 + (r.at(i).unicode() - u'0');
                    if (uint32_t(two) <= code.FCaptureCount) {
                        group = two;
                        ++i;
                    }
                }
                addGroup(group);
                continue;
            }
            if (c == u'$' && d == u'{') {
                const qsizetype close = r.indexOf(u'}', i + 2);
                if (close > i + 2) {
                    const QString name = r.mid(i + 2, close - i - 2);
                    bool isNumber = std::all_of(name.cbegin(), name.cend(), IsAsciiDigit);
                    int group = -2;
                    if (isNumber) {
                        bool ok = false;
                        const int v = name.toInt(&ok);
                        if (ok)
                            group = v;
                    } else {
                        const int v = code.GroupNumber(name);
                        if (v >= 0)
                            group = v;
                    }
                    addGroup(group);
                    i = close + 1;
                    continue;
                }
            }
        }
        literal += c;
        ++i;
    }
    if (!literal.isEmpty())
        pieces.append({literal, -1});
    return pieces;
}

qsizetype StartOffset(int startPos)
{
    return startPos <= 1 ? 0 : qsizetype(startPos) - 1;
}

}  // namespace

// ---------------------------------------------------------------------------

TSafeGroupInfo TMatch::GetSafeGroupInfo(int index) const
{
    if (index < 0 || index >= FGroups.size() || !FGroups.at(index).Success)
        return {};
    const TGroup& g = FGroups.at(index);
    return {g.Value, g.Length, g.Index};
}

TSafeGroupInfo TMatch::GetSafeGroupInfo(const QString& name) const
{
    if (!FCode)
        return {};
    const int n = FCode->GroupNumber(name);
    return n < 0 ? TSafeGroupInfo{} : GetSafeGroupInfo(n);
}

// ---------------------------------------------------------------------------

TRegExx TRegExx::Create(const QString& pattern, TRegOptions options)
{
    // Records are made once and used many times, so machine code always pays off.
    return TRegExxAccess::Compile(pattern, options, true);
}

QString TRegExx::Pattern() const { return FRe ? FRe->FPattern : QString(); }

TRegOptions TRegExx::Options() const { return FRe ? FRe->FOptions : TRegOptions(); }

bool TRegExx::IsMatch(const QString& input, int startPos) const
{
    const qsizetype offset = StartOffset(startPos);
    if (!FRe || offset > input.size())
        return false;
    // One pair is enough to learn whether there is a match.
    const MatchDataPtr md(pcre2_match_data_create(1, nullptr));
    return md && FRe->Run(input, offset, 0, md.get()) >= 0;
}

TMatch TRegExx::Match(const QString& input, int startPos) const
{
    const qsizetype offset = StartOffset(startPos);
    if (!FRe || offset > input.size())
        return {};
    const MatchDataPtr md = FRe->NewMatchData();
    if (!md)
        return {};
    const int rc = FRe->Run(input, offset, 0, md.get());
    if (rc < 0)
        return {};
    return TRegExxAccess::MakeMatch(FRe, input, pcre2_get_ovector_pointer(md.get()), rc);
}

QList<TMatch> TRegExx::Matches(const QString& input, int startPos) const
{
    const qsizetype offset = StartOffset(startPos);
    if (!FRe || offset > input.size())
        return {};
    QList<TMatch> result;
    const bool ok = FRe->ForEach(input, offset, [&](const PCRE2_SIZE* ov, int rc) {
        result.append(TRegExxAccess::MakeMatch(FRe, input, ov, rc));
        return true;
    });
    return ok ? result : QList<TMatch>();
}

QString TRegExx::Replace(const QString& input, const QString& replacement) const
{
    return *ReplaceBounded(input, replacement, std::numeric_limits<qsizetype>::max());
}

std::optional<QString> TRegExx::ReplaceBounded(const QString& input, const QString& replacement,
                                               qsizetype maxLength) const
{
    if (!FRe)
        return input.size() <= maxLength ? std::optional<QString>(input) : std::nullopt;
    const QList<ReplacePiece> pieces = ParseReplacement(replacement, *FRe);
    const QStringView in(input);
    QString result;
    qsizetype last = 0;
    bool any = false;
    bool over = false;
    const bool ok = FRe->ForEach(input, 0, [&](const PCRE2_SIZE* ov, int rc) {
        any = true;
        result += in.mid(last, qsizetype(ov[0]) - last);
        for (const ReplacePiece& p : pieces) {
            if (p.Group == -1) {
                result += p.Literal;
            } else if (p.Group >= 0 && p.Group < rc && ov[2 * p.Group] != PCRE2_UNSET) {
                const PCRE2_SIZE s = ov[2 * p.Group];
                const PCRE2_SIZE e = ov[2 * p.Group + 1];
                if (e > s)
                    result += in.mid(qsizetype(s), qsizetype(e - s));
            }
        }
        last = qsizetype(ov[1]);
        // What is built never shrinks: once over, the result stays over.
        over = result.size() > maxLength;
        return !over;
    });
    if (over)
        return std::nullopt;
    if (!ok || !any)
        return input.size() <= maxLength ? std::optional<QString>(input) : std::nullopt;
    result += in.mid(last);
    if (result.size() > maxLength)
        return std::nullopt;
    return result;
}

QString TRegExx::Replace(const QString& input, const TMatchEvaluator& evaluator) const
{
    if (!FRe || !evaluator)
        return input;
    const QStringView in(input);
    QString result;
    qsizetype last = 0;
    bool any = false;
    try {
        const bool ok = FRe->ForEach(input, 0, [&](const PCRE2_SIZE* ov, int rc) {
            any = true;
            result += in.mid(last, qsizetype(ov[0]) - last);
            result += evaluator(TRegExxAccess::MakeMatch(FRe, input, ov, rc));
            last = qsizetype(ov[1]);
            return true;
        });
        if (!ok || !any)
            return input;
    } catch (const std::exception& e) {
        qWarning().noquote() << "Regular expression replacement of" << FRe->FPattern << "failed:" << e.what();
        return input;
    }
    result += in.mid(last);
    return result;
}

QStringList TRegExx::Split(const QString& input) const
{
    if (!FRe)
        return {input};
    QStringList result;
    qsizetype last = 0;
    const bool ok = FRe->ForEach(input, 0, [&](const PCRE2_SIZE* ov, int) {
        result.append(input.mid(last, qsizetype(ov[0]) - last));
        last = qsizetype(ov[1]);
        return true;
    });
    if (!ok)
        return {input};
    result.append(input.mid(last));
    return result;
}

// ---------------------------------------------------------------------------

const TRegExx& TLazyRegEx::Get() const
{
    if (!FReady.load(std::memory_order_acquire)) {
        const std::lock_guard<std::mutex> lock(FLock);
        if (!FReady.load(std::memory_order_relaxed)) {
            FRe = TRegExx::Create(FPattern.toString(), FOptions);
            FReady.store(true, std::memory_order_release);
        }
    }
    return FRe;
}

// ---------------------------------------------------------------------------

namespace {

TRegExx CompileOnce(const QString& pattern, TRegOptions options)
{
    return TRegExxAccess::Compile(pattern, options, options.testFlag(roCompiled));
}

QString FromPosition(const QString& s, int startPos)
{
    return startPos > 1 ? s.mid(qsizetype(startPos) - 1) : s;
}

}  // namespace

QString CopyRE(const QString& s, const QString& pattern, int startPos, TRegOptions options)
{
    const TRegExx re = CompileOnce(pattern, options);
    const TMatch m = re.Match(FromPosition(s, startPos));
    QString result;
    for (qsizetype i = 1; i < m.Groups().size(); ++i)
        result += m.Groups().at(i).Value;
    return result;
}

void CopyRE_ALL(const QString& s, const QString& pattern, QStringList& strings, int startPos, TRegOptions options)
{
    const TRegExx re = CompileOnce(pattern, options);
    for (const TMatch& m : re.Matches(FromPosition(s, startPos)))
        for (qsizetype i = 1; i < m.Groups().size(); ++i)
            if (!m.Groups().at(i).Value.isEmpty())
                strings.append(m.Groups().at(i).Value);
}

QString ReplaceRE(const QString& s, const QString& pattern, const QString& replacement, TRegOptions options)
{
    return CompileOnce(pattern, options).Replace(s, replacement);
}

bool RegExMatch(const QString& s, const QString& pattern, TRegOptions options)
{
    return CompileOnce(pattern, options).IsMatch(s);
}

QString ReplaceRECB(const QString& s, const QString& pattern, const TMatchEvaluator& evaluator, TRegOptions options)
{
    return CompileOnce(pattern, options).Replace(s, evaluator);
}
