#include "qvSearchTexts.h"

#include "qvFilters.h"
#include "qvVersification.h"

namespace {

// A string's data block: its header (a reference count and a capacity) and
// its characters with the closing zero; none for an empty string.
qint64 StringBytes(const QString& s)
{
    constexpr qint64 kBlockHeader = 16;
    return s.capacity() > 0 ? kBlockHeader + (s.capacity() + 1) * qint64(sizeof(QChar)) : 0;
}

}  // namespace

void TSearchTexts::Load(int first, int last, const std::function<QString(int)>& fetch)
{
    const int newLast = std::max(first - 1, last);
    const bool resume = !FComplete && FFirst == first && FLast == newLast && !FTagged.isEmpty();
    if (!resume) {
        FFirst = first;
        FLast = newLast;
        FTagged.clear();
        FPlain.clear();
        DropFolded();
        FTagged.reserve(FLast - FFirst + 1);
        FPlain.reserve(FLast - FFirst + 1);
    }
    FComplete = false;
    FBaseBytes = 0;
    FBytes = 0;
    for (int i = FFirst + int(FTagged.size()); i <= FLast; ++i) {
        QString t = fetch(i);
        QString p = t;
        Filters::stripAllTags6(p);
        FPlain.append(Filters::stripZEROWidthSpace(p));
        FTagged.append(std::move(t));
    }
    FBaseBytes = BytesOf(FTagged) + BytesOf(FPlain);
    // A verse without tags keeps one string for both texts.
    for (qsizetype i = 0; i < FPlain.size(); ++i)
        if (FPlain[i].constData() == FTagged[i].constData() && FPlain[i].capacity() > 0)
            FBaseBytes -= StringBytes(FPlain[i]);
    FBytes = FBaseBytes;
    FComplete = true;
}

qint64 TSearchTexts::BytesOf(const QList<QString>& list)
{
    qint64 n = list.capacity() * qint64(sizeof(QString));
    for (const QString& s : list)
        n += StringBytes(s);
    return n;
}

const QList<QString>& TSearchTexts::Folded(bool ignoreDiacritics, bool ignorePunctuation, bool ignoreCase)
{
    const int key = (ignoreDiacritics ? 1 : 0) | (ignorePunctuation ? 2 : 0) | (ignoreCase ? 4 : 0);
    {
        std::lock_guard guard(FLock);
        if (FFolded[key])
            return *FFolded[key];
    }
    // Folded outside the lock: a search never waits for a read ahead of low
    // priority that folds the same texts; it folds them itself, and the
    // first list made is kept.
    auto folded = std::make_shared<QList<QString>>();
    folded->reserve(FPlain.size());
    for (const QString& p : FPlain)
        folded->append(TaaSearchParser::AdjustDPC(p, ignoreDiacritics, ignorePunctuation, ignoreCase));
    std::lock_guard guard(FLock);
    if (!FFolded[key]) {
        FBytes += BytesOf(*folded);
        FFolded[key] = std::move(folded);
    }
    return *FFolded[key];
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
