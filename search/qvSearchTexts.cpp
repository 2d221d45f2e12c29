#include "qvSearchTexts.h"

#include "qvFilters.h"
#include "qvVersification.h"

#include <cstring>

namespace {

// Verses folded between two looks at a cancel: a few milliseconds' work.
constexpr int kFoldStep = 256;

bool FitsInBytes(QStringView s)
{
    for (QChar c : s)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

}  // namespace

void TCompactTexts::Clear()
{
    FData.clear();
    FStart.clear();
}

void TCompactTexts::Reserve(qsizetype count, qsizetype bytes)
{
    FStart.reserve(size_t(count));
    FData.reserve(bytes);
}

void TCompactTexts::Append(QStringView s)
{
    const qsizetype at = FData.size();
    Q_ASSERT(at + 2 * s.size() <= qsizetype(kOffset));
    if (FitsInBytes(s)) {
        FStart.push_back(quint32(at));
        FData.resize(at + s.size());
        char* out = FData.data() + at;
        for (QChar c : s)
            *out++ = char(c.unicode());
    } else {
        // Mostly Latin text with a few other characters (quotation marks,
        // dashes) takes about a byte a character in UTF-8.
        const QByteArray utf8 = s.toUtf8();
        if (utf8.size() < 2 * s.size()) {
            FStart.push_back(quint32(at) | kUtf8);
            FData.append(utf8);
        } else {
            FStart.push_back(quint32(at) | kWide);
            FData.append(reinterpret_cast<const char*>(s.utf16()), 2 * s.size());
        }
    }
}

void TCompactTexts::AppendSame() { FStart.push_back(quint32(FData.size()) | kSame); }

void TCompactTexts::AppendAll(const TCompactTexts& other)
{
    const quint32 at = quint32(FData.size());
    FStart.reserve(FStart.size() + other.FStart.size());
    for (quint32 start : other.FStart)
        FStart.push_back(((start & kOffset) + at) | (start & ~kOffset));
    FData.append(other.FData);
}

QString TCompactTexts::At(qsizetype i) const
{
    const quint32 start = FStart[size_t(i)];
    const qsizetype from = start & kOffset;
    const qsizetype to = size_t(i) + 1 < FStart.size() ? (FStart[size_t(i) + 1] & kOffset) : FData.size();
    const char* p = FData.constData() + from;
    if (start & kUtf8)
        return QString::fromUtf8(p, to - from);
    if (!(start & kWide))
        return QString::fromLatin1(p, to - from);
    QString s((to - from) / 2, Qt::Uninitialized);
    std::memcpy(s.data(), p, size_t(to - from));
    return s;
}

qint64 TCompactTexts::Bytes() const
{
    return FData.capacity() + qint64(FStart.capacity() * sizeof(quint32));
}

void TCompactTexts::Squeeze()
{
    FData.squeeze();
    FStart.shrink_to_fit();
}

void TSearchTexts::Begin(int first, int last)
{
    FFirst = first;
    FLast = std::max(first - 1, last);
    FComplete = false;
    FTagged.Clear();
    FPlain.Clear();
    DropFolded();
    FBaseBytes = 0;
    FBytes = 0;
    // About a hundred characters a verse; the block grows as it needs.
    const qsizetype n = FLast - FFirst + 1;
    FTagged.Reserve(n, 0);
    FPlain.Reserve(n, n * 100);
}

void TSearchTexts::Append(const QString& tagged)
{
    QString p = tagged;
    Filters::stripAllTags6(p);
    p = Filters::stripZEROWidthSpace(p);
    FPlain.Append(p);
    // A verse without tags is kept once.
    if (p == tagged)
        FTagged.AppendSame();
    else
        FTagged.Append(tagged);
}

void TSearchTexts::Finish()
{
    FTagged.Squeeze();
    FPlain.Squeeze();
    FBaseBytes = FTagged.Bytes() + FPlain.Bytes();
    FBytes = FBaseBytes;
    FComplete = true;
}

void TSearchTexts::AppendTexts(const TSearchTexts& tail)
{
    Q_ASSERT(tail.First() == FFirst + Count());
    FTagged.AppendAll(tail.FTagged);
    FPlain.AppendAll(tail.FPlain);
}

void TSearchTexts::TakeFrom(TSearchTexts& other)
{
    DropFolded();
    FFirst = other.FFirst;
    FLast = other.FLast;
    FComplete = other.FComplete;
    FTagged = std::move(other.FTagged);
    FPlain = std::move(other.FPlain);
    FBaseBytes = other.FBaseBytes;
    FBytes = FBaseBytes;
    other.FTagged.Clear();
    other.FPlain.Clear();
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
    TCompactTexts folded;
    const qsizetype n = FPlain.Size();
    folded.Reserve(n, 0);
    for (qsizetype i = 0; i < n; ++i) {
        if (cancelled && i % kFoldStep == 0 && cancelled())
            return nullptr;
        const QString p = FPlain.At(i);
        const QString f = TaaSearchParser::AdjustDPC(p, ignoreDiacritics, ignorePunctuation, ignoreCase);
        if (f == p)
            folded.AppendSame();
        else
            folded.Append(f);
    }
    folded.Squeeze();
    auto list = std::make_shared<const TFoldedTexts>(&FPlain, std::move(folded));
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
