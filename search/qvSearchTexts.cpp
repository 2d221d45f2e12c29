#include "qvSearchTexts.h"

#include "qvFilters.h"
#include "qvVersification.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Verses folded between two looks at a cancel: well under a millisecond's
// work, so that a close or a search never waits long for a fold it stops.
constexpr int kFoldStep = 32;

void PutVarint(QByteArray& out, quint32 v)
{
    while (v >= 0x80) {
        out.append(char(0x80 | (v & 0x7F)));
        v >>= 7;
    }
    out.append(char(v));
}

quint32 GetVarint(const char*& p, const char* end)
{
    if (p < end && !(uchar(*p) & 0x80))
        return uchar(*p++);
    quint32 v = 0;
    for (int shift = 0; p < end && shift < 32; shift += 7) {
        const uchar b = uchar(*p++);
        v |= quint32(b & 0x7F) << shift;
        if (!(b & 0x80))
            break;
    }
    return v;
}

// Copies n characters; the pieces of a tagged text are a few characters each
// (a word, a tag), which a call of memcpy costs more than copying.
inline void CopyUnits(char16_t* to, const char16_t* from, qsizetype n)
{
    for (; n >= 4; n -= 4, to += 4, from += 4)
        std::memcpy(to, from, 8);
    if (n & 2) {
        std::memcpy(to, from, 4);
        to += 2;
        from += 2;
    }
    if (n & 1)
        *to = *from;
}

// Widens n bytes below 0x80 to characters.
inline void WidenAscii(char16_t* to, const char* from, qsizetype n)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; n >= 16; n -= 16, to += 16, from += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8), _mm_unpackhi_epi8(bytes, zero));
    }
#endif
    for (; n > 0; --n)
        *to++ = char16_t(uchar(*from++));
}

// Copies of 16 bytes, for pieces whose source and target have room for
// them past their end (kSlack): most pieces of a tagged text are a word or a
// tag, for which a call of memcpy or a loop over the last few costs more
// than the copy.
inline void Copy16(void* to, const void* from)
{
#if defined(__SSE2__)
    _mm_storeu_si128(static_cast<__m128i*>(to), _mm_loadu_si128(static_cast<const __m128i*>(from)));
#else
    std::memcpy(to, from, 16);
#endif
}

inline void WidenAscii16(char16_t* to, const char* from)
{
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8), _mm_unpackhi_epi8(bytes, _mm_setzero_si128()));
#else
    for (int k = 0; k < 16; ++k)
        to[k] = char16_t(uchar(from[k]));
#endif
}

}  // namespace

// ---- TCompactTexts ----

std::array<char16_t, 256> TCompactTexts::AsciiUnits()
{
    std::array<char16_t, 256> units{};
    for (int b = 0; b < 0x80; ++b)
        units[size_t(b)] = char16_t(b);
    return units;
}

void TCompactTexts::Clear()
{
    FData.clear();
    FStart.clear();
    FUnits = AsciiUnits();
    FNextCode = 0x80;
    FCodeOf.clear();
}

void TCompactTexts::Reserve(qsizetype count, qsizetype bytes)
{
    FStart.reserve(size_t(count));
    FData.reserve(bytes);
}

uchar TCompactTexts::CodeOf(char16_t c)
{
    if (FCodeOf.empty()) {
        // Made again after a Squeeze from the codes given so far.
        FCodeOf.assign(0x10000, 0);
        for (int b = 0x80; b < FNextCode; ++b)
            FCodeOf[FUnits[size_t(b)]] = uchar(b);
    }
    if (const uchar b = FCodeOf[c])
        return b;
    if (FNextCode > 0xFF)
        return 0;
    const uchar b = uchar(FNextCode++);
    FUnits[b] = c;
    FCodeOf[c] = b;
    return b;
}

void TCompactTexts::Append(QStringView s)
{
    const qsizetype at = FData.size();
    Q_ASSERT(at + 4 * s.size() <= qsizetype(kOffset));
    const bool ascii = std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c.unicode() < 0x80; });
    FData.resize(at + s.size());
    char* out = FData.data() + at;
    if (ascii) {
        for (QChar c : s)
            *out++ = char(c.unicode());
        FStart.push_back(quint32(at) | (kAscii << kKindShift));
        return;
    }
    bool coded = true;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        const uchar b = u < 0x80 ? uchar(u) : CodeOf(u);
        if (!b && u) {
            coded = false;
            break;
        }
        *out++ = char(b);
    }
    if (coded) {
        FStart.push_back(quint32(at) | (kCoded << kKindShift));
        return;
    }
    // More characters than the codes hold: UTF-8 (mostly Latin text with a
    // few others) or two bytes a character, whichever is smaller.
    FData.resize(at);
    const QByteArray utf8 = s.toUtf8();
    if (utf8.size() < 2 * s.size()) {
        FStart.push_back(quint32(at) | (kUtf8 << kKindShift));
        FData.append(utf8);
    } else {
        FStart.push_back(quint32(at) | (kWide << kKindShift));
        FData.append(reinterpret_cast<const char*>(s.utf16()), 2 * s.size());
    }
}

void TCompactTexts::AppendSame() { FStart.push_back(quint32(FData.size()) | (kSame << kKindShift)); }

qsizetype TCompactTexts::End(qsizetype i) const
{
    return size_t(i) + 1 < FStart.size() ? qsizetype(FStart[size_t(i) + 1] & kOffset) : FData.size();
}

bool TCompactTexts::CodedAt(qsizetype i, const char*& bytes, qsizetype& count) const
{
    const quint32 kind = Kind(i);
    if (kind != kAscii && kind != kCoded)
        return false;
    const qsizetype from = FStart[size_t(i)] & kOffset;
    bytes = FData.constData() + from;
    count = End(i) - from;
    return true;
}

void TCompactTexts::AppendTo(qsizetype i, QString& out) const
{
    const qsizetype from = FStart[size_t(i)] & kOffset;
    const qsizetype n = End(i) - from;
    const char* p = FData.constData() + from;
    switch (Kind(i)) {
    case kAscii:
        out.append(QLatin1String(p, n));
        break;
    case kCoded: {
        const qsizetype at = out.size();
        out.resize(at + n);
        char16_t* o = reinterpret_cast<char16_t*>(out.data()) + at;
        for (qsizetype k = 0; k < n; ++k)
            o[k] = FUnits[uchar(p[k])];
        break;
    }
    case kUtf8:
        out.append(QString::fromUtf8(p, n));
        break;
    case kWide: {
        const qsizetype at = out.size();
        out.resize(at + n / 2);
        std::memcpy(out.data() + at, p, size_t(n / 2) * 2);
        break;
    }
    default:
        break;
    }
}

QString TCompactTexts::At(qsizetype i) const
{
    const qsizetype from = FStart[size_t(i)] & kOffset;
    const char* p = FData.constData() + from;
    switch (Kind(i)) {
    case kAscii:
        return QString::fromLatin1(p, End(i) - from);
    case kUtf8:
        return QString::fromUtf8(p, End(i) - from);
    case kSame:
        return QString();
    default: {
        QString s;
        AppendTo(i, s);
        return s;
    }
    }
}

qint64 TCompactTexts::Bytes() const
{
    return FData.capacity() + qint64(FStart.capacity() * sizeof(quint32)) + qint64(FCodeOf.capacity()) +
           qint64(sizeof(FUnits));
}

void TCompactTexts::Squeeze()
{
    FData.squeeze();
    FData.reserve(FData.size() + kSlack);
    FStart.shrink_to_fit();
    FCodeOf.clear();
    FCodeOf.shrink_to_fit();
}

// ---- TTagRuns ----

void TTagRuns::Clear()
{
    FSteps.clear();
    FStart.clear();
    FRunChars.clear();
    FRunStart.assign(1, 0);
    FRunIds.clear();
    FRun.clear();
}

void TTagRuns::Reserve(qsizetype count) { FStart.reserve(size_t(count)); }

quint32 TTagRuns::RunId(const QString& run)
{
    const auto it = FRunIds.constFind(run);
    if (it != FRunIds.constEnd())
        return *it;
    FRunChars.resize(FRunStart.back());  // without the room Squeeze left
    const quint32 id = quint32(FRunStart.size() - 1);
    FRunChars.insert(FRunChars.end(), run.utf16(), run.utf16() + run.size());
    FRunStart.push_back(quint32(FRunChars.size()));
    FRunIds.insert(run, id);
    return id;
}

void TTagRuns::AddStep(qsizetype gap, quint32 code)
{
    PutVarint(FSteps, quint32(gap));
    PutVarint(FSteps, code);
}

void TTagRuns::AppendSame() { FStart.push_back(quint32(FSteps.size()) | kSame); }

void TTagRuns::Append(const QString& tagged, const QString& plain, const QList<int>& blanks)
{
    const qsizetype at = FSteps.size();
    Q_ASSERT(at <= qsizetype(kOffset));
    // The plain characters are found in the tagged text in order, each as
    // early as it comes; what lies between is a run of the tags. Whenever
    // the plain text is in the tagged one so (stripping only leaves out,
    // besides the blanks it puts in), this finds it, and the tagged text is
    // the plain one with the runs put back: exactly, by how it is made.
    // Step codes: 0 leaves out the plain character at the place (a blank
    // the stripping put in), n > 0 puts run n - 1 there.
    qsizetype i = 0, j = 0, last = 0, b = 0;
    PutVarint(FSteps, quint32(tagged.size()));
    FRun.resize(0);
    const auto flush = [&](qsizetype place) {
        if (FRun.isEmpty())
            return;
        AddStep(place - last, 1 + RunId(FRun));
        last = place;
        FRun.resize(0);
    };
    const auto skipBlanks = [&] {
        while (b < blanks.size() && blanks[b] == j) {
            flush(j);
            AddStep(j - last, 0);
            last = ++j;
            ++b;
        }
    };
    while (i < tagged.size()) {
        skipBlanks();
        if (j < plain.size() && tagged[i] == plain[j]) {
            flush(j);
            ++j;
        } else {
            FRun.append(tagged[i]);
        }
        ++i;
    }
    skipBlanks();
    flush(j);
    if (j == plain.size() && b == blanks.size()) {
        FStart.push_back(quint32(at));
        return;
    }
    // The stripping made something else of the text: it is kept whole.
    FSteps.truncate(at);
    FRun.resize(0);
    PutVarint(FSteps, RunId(tagged));
    FStart.push_back(quint32(at) | kWhole);
}

namespace {

// Walks the steps of one tagged verse: each step copies so many characters
// of the plain text, then either drops one plain character (a blank the tags
// replaced; code 0) or writes run code - 1. Codes past the runs are skipped.
template <class CopyPlain, class DropOne, class WriteRun>
inline void WalkSteps(const char* p, const char* end, quint32 runs, CopyPlain&& copyPlain, DropOne&& dropOne,
                      WriteRun&& writeRun)
{
    while (p < end) {
        copyPlain(qsizetype(GetVarint(p, end)));
        const quint32 code = GetVarint(p, end);
        if (code == 0)
            dropOne();
        else if (code <= runs)
            writeRun(code - 1);
    }
}

}  // namespace

QString TTagRuns::Tagged(qsizetype i, const TCompactTexts& plain) const
{
    const quint32 start = FStart[size_t(i)];
    if (start & kSame)
        return plain.At(i);
    const char* p = FSteps.constData() + (start & kOffset);
    const char* end = FSteps.constData() + (size_t(i) + 1 < FStart.size() ? (FStart[size_t(i) + 1] & kOffset)
                                                                           : quint32(FSteps.size()));
    const quint32 runs = quint32(FRunStart.size() - 1);
    if (start & kWhole) {
        const quint32 id = GetVarint(p, end);
        return id < runs ? QString::fromUtf16(RunChars(id), RunLength(id)) : plain.At(i);
    }
    // Written in place from the plain text's bytes where it has them: a
    // Strong's search makes every verse's tagged text.
    const qsizetype length = GetVarint(p, end);
    const char* bytes = nullptr;
    qsizetype size = 0;
    const bool coded = plain.CodedAt(i, bytes, size);
    const bool runsPadded = FRunChars.size() >= size_t(FRunStart.back() + TCompactTexts::kSlack / 2);
    if (coded && plain.IsAscii(i) && plain.Padded() && runsPadded) {
        // The common verse: ASCII, pieces copied 16 bytes at a time into a
        // text with room for the last copy.
        QString out(length + TCompactTexts::kSlack, Qt::Uninitialized);
        char16_t* o = reinterpret_cast<char16_t*>(out.data());
        qsizetype k = 0, n = 0;
        const auto copyPlain = [&](qsizetype count) {
            count = std::min(count, std::min(size - k, length - n));
            for (qsizetype c = 0; c < count; c += 16)
                WidenAscii16(o + n + c, bytes + k + c);
            n += count;
            k += count;
        };
        WalkSteps(p, end, runs, copyPlain, [&] { k = std::min(k + 1, size); }, [&](quint32 id) {
            const qsizetype count = std::min(RunLength(id), length - n);
            const char16_t* from = RunChars(id);
            for (qsizetype c = 0; c < count; c += 8)
                Copy16(o + n + c, from + c);
            n += count;
        });
        copyPlain(size - k);
        out.truncate(n);
        return out;
    }
    QString out(length, Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    QString text;
    const bool ascii = coded && plain.IsAscii(i);
    if (!coded) {
        text = plain.At(i);
        size = text.size();
    }
    const auto& units = plain.Units();
    qsizetype k = 0, n = 0;
    const auto copyPlain = [&](qsizetype count) {
        count = std::min(count, std::min(size - k, length - n));
        if (ascii) {
            WidenAscii(o + n, bytes + k, count);
        } else if (coded) {
            for (qsizetype c = 0; c < count; ++c)
                o[n + c] = units[uchar(bytes[k + c])];
        } else {
            CopyUnits(o + n, reinterpret_cast<const char16_t*>(text.utf16()) + k, count);
        }
        n += count;
        k += count;
    };
    WalkSteps(p, end, runs, copyPlain, [&] { k = std::min(k + 1, size); }, [&](quint32 id) {
        const qsizetype count = std::min(RunLength(id), length - n);
        CopyUnits(o + n, RunChars(id), count);
        n += count;
    });
    copyPlain(size - k);
    Q_ASSERT(n == length);
    out.truncate(n);
    return out;
}

qint64 TTagRuns::Bytes() const
{
    qint64 ids = 0;
    if (!FRunIds.isEmpty())
        ids = qint64(FRunIds.capacity()) * qint64(sizeof(QString) + sizeof(quint32) + 8);
    return FSteps.capacity() + qint64(FStart.capacity() * sizeof(quint32)) +
           qint64(FRunChars.capacity() * sizeof(char16_t)) + qint64(FRunStart.capacity() * sizeof(quint32)) + ids;
}

void TTagRuns::Squeeze()
{
    FSteps.squeeze();
    FStart.shrink_to_fit();
    FRunChars.resize(FRunStart.back() + TCompactTexts::kSlack / 2);
    FRunChars.shrink_to_fit();
    FRunStart.shrink_to_fit();
    FRunIds = {};
    FRun = QString();
}

// ---- TFoldedTexts ----

std::unique_ptr<TFoldedTexts> TFoldedTexts::Make(const TCompactTexts* plain, bool ignoreDiacritics,
                                                 bool ignorePunctuation, bool ignoreCase,
                                                 const std::function<bool()>& cancelled)
{
    std::unique_ptr<TFoldedTexts> f(new TFoldedTexts);
    f->FPlain = plain;
    const auto& units = plain->Units();
    for (int b = 0; b < 256; ++b) {
        const char16_t u = units[size_t(b)];
        if (b >= 0x80 && !u)
            continue;  // no character has this code
        const QString one = TaaSearchParser::AdjustDPC(QString(QChar(u)), ignoreDiacritics, ignorePunctuation,
                                                       ignoreCase);
        if (one.size() > 1)
            continue;
        f->FKnown[size_t(b)] = true;
        f->FKeep[size_t(b)] = one.isEmpty() ? 0 : 1;
        f->FFold[size_t(b)] = one.isEmpty() ? 0 : one[0].unicode();
    }
    const qsizetype n = plain->Size();
    f->FOwn.Reserve(n, 0);
    QString byTable;
    for (qsizetype i = 0; i < n; ++i) {
        if (cancelled && i % kFoldStep == 0 && cancelled())
            return nullptr;
        const QString p = plain->At(i);
        const QString folded = TaaSearchParser::AdjustDPC(p, ignoreDiacritics, ignorePunctuation, ignoreCase);
        const char* bytes = nullptr;
        qsizetype count = 0;
        bool same;
        if (plain->CodedAt(i, bytes, count))
            same = f->FoldCoded(bytes, count, byTable) && byTable == folded;
        else
            same = folded == p;
        if (same)
            f->FOwn.AppendSame();
        else
            f->FOwn.Append(folded);
    }
    f->FOwn.Squeeze();
    return f;
}

bool TFoldedTexts::FoldCoded(const char* bytes, qsizetype count, QString& out) const
{
    for (qsizetype k = 0; k < count; ++k)
        if (!FKnown[uchar(bytes[k])])
            return false;
    out = FoldKnown(bytes, count);
    return true;
}

QString TFoldedTexts::FoldKnown(const char* bytes, qsizetype count) const
{
    // Every character is written, and the place moves on past those that
    // stay: no branch in the loop of the search's every verse.
    QString out(count, Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    qsizetype n = 0;
    for (qsizetype k = 0; k < count; ++k) {
        const uchar b = uchar(bytes[k]);
        o[n] = FFold[b];
        n += FKeep[b];
    }
    out.truncate(n);
    return out;
}

QString TFoldedTexts::operator[](qsizetype i) const
{
    if (!FOwn.IsSame(i))
        return FOwn.At(i);
    const char* bytes = nullptr;
    qsizetype count = 0;
    if (!FPlain->CodedAt(i, bytes, count))
        return FPlain->At(i);
    return FoldKnown(bytes, count);
}

// ---- TSearchTexts ----

void TSearchTexts::Begin(int first, int last)
{
    FFirst = first;
    FLast = std::max(first - 1, last);
    FComplete = false;
    FPlain.Clear();
    FTags.Clear();
    DropFolded();
    FBaseBytes = 0;
    FBytes = 0;
    // About a hundred characters a verse; the block grows as it needs.
    const qsizetype n = FLast - FFirst + 1;
    FTags.Reserve(n);
    FPlain.Reserve(n, n * 100);
}

void TSearchTexts::Append(const QString& tagged)
{
    QString p = tagged;
    QList<int> blanks;
    Filters::stripAllTags6(p, &blanks);
    // The blanks' places (1-based in the stripped text) in the plain text,
    // which has no zero-width spaces.
    const bool zeroWidth = p.contains(QChar(0x200B));
    if (!blanks.isEmpty()) {
        qsizetype removed = 0, scanned = 0;
        for (int& place : blanks) {
            const qsizetype at = place - 1;
            if (zeroWidth) {
                removed += QStringView(p).sliced(scanned, at - scanned).count(QChar(0x200B));
                scanned = at;
            }
            place = int(at - removed);
        }
    }
    if (zeroWidth)
        p = Filters::stripZEROWidthSpace(p);
    FPlain.Append(p);
    // A verse without tags is kept once.
    if (p == tagged)
        FTags.AppendSame();
    else
        FTags.Append(tagged, p, blanks);
}

void TSearchTexts::Finish()
{
    FPlain.Squeeze();
    FTags.Squeeze();
    FBaseBytes = FPlain.Bytes() + FTags.Bytes();
    FBytes = FBaseBytes;
    FComplete = true;
}

void TSearchTexts::AppendTexts(const TSearchTexts& tail)
{
    Q_ASSERT(tail.First() == FFirst + Count());
    // The tail's codes and runs are its own: its verses come in as read.
    for (int v = tail.First(); v < tail.First() + tail.Count(); ++v)
        Append(tail.Tagged(v));
}

void TSearchTexts::TakeFrom(TSearchTexts& other)
{
    DropFolded();
    FFirst = other.FFirst;
    FLast = other.FLast;
    FComplete = other.FComplete;
    FPlain = std::move(other.FPlain);
    FTags = std::move(other.FTags);
    FBaseBytes = other.FBaseBytes;
    FBytes = FBaseBytes;
    other.FPlain.Clear();
    other.FTags.Clear();
    other.FComplete = false;
    other.FBaseBytes = 0;
    other.FBytes = 0;
}

void TSearchTexts::Load(int first, int last, const std::function<QString(int)>& fetch)
{
    const int newLast = std::max(first - 1, last);
    const bool resume = !FComplete && FFirst == first && FLast == newLast && Count() > 0;
    if (!resume)
        Begin(first, last);
    FComplete = false;
    FBytes = 0;
    for (int i = FFirst + Count(); i <= FLast; ++i)
        Append(fetch(i));
    Finish();
}

QString TSearchTexts::Tagged(int idx) const { return FTags.Tagged(idx - FFirst, FPlain); }

const TFoldedTexts* TSearchTexts::Fold(bool ignoreDiacritics, bool ignorePunctuation, bool ignoreCase,
                                      const std::function<bool()>& cancelled)
{
    const int key = (ignoreDiacritics ? 1 : 0) | (ignorePunctuation ? 2 : 0) | (ignoreCase ? 4 : 0);
    {
        std::lock_guard guard(FLock);
        if (FFolded[key])
            return FFolded[key].get();
    }
    // Folded outside the lock: a search never waits for a read ahead of low
    // priority that folds the same texts; it folds them itself, and the
    // first list made is kept.
    std::shared_ptr<const TFoldedTexts> list =
        TFoldedTexts::Make(&FPlain, ignoreDiacritics, ignorePunctuation, ignoreCase, cancelled);
    if (!list)
        return nullptr;
    std::lock_guard guard(FLock);
    if (!FFolded[key]) {
        FBytes += list->Bytes();
        FFolded[key] = std::move(list);
    }
    return FFolded[key].get();
}

const TFoldedTexts& TSearchTexts::Folded(bool ignoreDiacritics, bool ignorePunctuation, bool ignoreCase)
{
    return *Fold(ignoreDiacritics, ignorePunctuation, ignoreCase, {});
}

void TSearchTexts::DropFolded()
{
    std::lock_guard guard(FLock);
    for (auto& f : FFolded)
        f.reset();
    FBytes = FBaseBytes;
}

int TSearchTexts::NearTarget(int idx, int offset, int first, int last, TNearBreak breakOn)
{
    const int r = idx + offset;
    if (r < first || r > last)
        return 0;
    if (breakOn == TNearBreak::Books) {
        const int b = GlobalUtils::bookFromVerseIndex(idx);
        if (offset > 0 && b < 66 && r >= GlobalUtils::getVerseIndex(b + 1, 1, 1))
            return 0;
        if (offset < 0 && b > 1 && r < GlobalUtils::getVerseIndex(b, 1, 1))
            return 0;
    } else if (breakOn == TNearBreak::Chapters) {
        const int c = GlobalUtils::chapterFromVerseIndex(idx);
        if (offset > 0 && c < CHAPTER_COUNT && r >= gc_firstVerseOfChapter[c + 1])
            return 0;
        if (offset < 0 && c > 1 && r < gc_firstVerseOfChapter[c])
            return 0;
    }
    return r;
}

TTextIdxWCB TSearchTexts::Callback(TNearBreak breakOn) const
{
    return [this, breakOn](int idx, int offset, TSearchTags includeTags, bool& OutOfBounds) -> QString {
        const int v = NearTarget(idx, offset, FFirst, FLast, breakOn);
        OutOfBounds = v == 0;
        if (OutOfBounds)
            return QString();
        return (includeTags & STAG_STRONG) ? Tagged(v) : Plain(v);
    };
}
