#pragma once
// The verse texts of one Bible as the search reads them, kept for the
// searches that follow: the tagged text (verse rules for searching
// applied), the plain text (tags and zero-width spaces removed) and, per
// combination of the fold options, the folded plain text.
//
// This is a cache in memory and nothing more: it is rebuilt from the Bible
// whenever it is missing, and never written anywhere. A search over all
// verses spends most of its time reading and folding them; with the texts
// kept, a repeated search only compares.
//
// The texts are kept small (TCompactTexts): every list is one block of
// characters with a packed start per verse, one byte per character where a
// verse needs no more, and a text equal to the one it comes from (a verse
// without tags, a verse that folds to itself) is not kept a second time.
// A text is made a QString when it is asked for.
//
// Threads: Load (or Begin, Append and Finish) on one thread before any
// other use; after that the object may be read by several searches at
// once. The folded texts of one option combination are built on first
// request, outside any lock, and never change once kept.

#include "uSearchBnfParser.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Where a NEAR range stops: nowhere, at the end of the book, or at the end of
// the chapter of the verse it starts from.
enum class TNearBreak { None, Books, Chapters };

// A list of texts in one block: a text whose characters all fit in one
// byte takes one byte a character, any other the smaller of UTF-8 and two
// bytes a character. An entry may stand for
// "the same as the list it was made from" and then holds nothing.
class TCompactTexts {
public:
    void Clear();
    void Reserve(qsizetype count, qsizetype bytes);
    void Append(QStringView s);
    void AppendSame();
    void AppendAll(const TCompactTexts& other);
    qsizetype Size() const { return qsizetype(FStart.size()); }
    bool IsSame(qsizetype i) const { return FStart[i] & kSame; }
    QString At(qsizetype i) const;
    // Characters in all, and the bytes the list takes.
    qint64 Bytes() const;
    // Gives back the room kept for growth.
    void Squeeze();

private:
    static constexpr quint32 kWide = 0x80000000u;  // two bytes a character
    static constexpr quint32 kSame = 0x40000000u;
    static constexpr quint32 kUtf8 = 0x20000000u;  // UTF-8, where that is smaller
    static constexpr quint32 kOffset = 0x1FFFFFFFu;
    QByteArray FData;
    std::vector<quint32> FStart;  // offset in FData with the two flags
};

// The folded plain texts of one option combination, by position from the
// first verse of the texts.
class TFoldedTexts {
public:
    TFoldedTexts(const TCompactTexts* plain, TCompactTexts folded) : FPlain(plain), FFolded(std::move(folded)) {}
    QString operator[](qsizetype i) const { return FFolded.IsSame(i) ? FPlain->At(i) : FFolded.At(i); }
    qsizetype size() const { return FFolded.Size(); }
    qint64 Bytes() const { return FFolded.Bytes(); }

private:
    const TCompactTexts* FPlain;
    TCompactTexts FFolded;
};

class TSearchTexts {
public:
    // Reads the verses first..last (global indexes) through fetch, which
    // gives a verse's tagged text. A Load that an exception from fetch broke
    // off is taken up at the verse it stopped at by the next Load of the
    // same verses (no verse is read twice); a finished one is read afresh.
    void Load(int first, int last, const std::function<QString(int)>& fetch);

    // The same in steps, for a reader that hands its work over: Begin
    // empties the texts for first..last, Append adds the next verse's tagged
    // text, Finish ends the reading once every verse is in.
    void Begin(int first, int last);
    void Append(const QString& tagged);
    void Finish();
    // Appends the verses of tail, which begin where these end.
    void AppendTexts(const TSearchTexts& tail);
    // Takes what other holds, which is left empty; no folded list is kept.
    void TakeFrom(TSearchTexts& other);
    // The verses read so far, and whether every verse is in.
    int Count() const { return int(FPlain.Size()); }
    bool Complete() const { return FComplete; }

    int First() const { return FFirst; }
    int Last() const { return FLast; }
    bool Contains(int idx) const { return idx >= FFirst && idx <= FLast; }
    QString Tagged(int idx) const
    {
        const qsizetype i = idx - FFirst;
        return FTagged.IsSame(i) ? FPlain.At(i) : FTagged.At(i);
    }
    QString Plain(int idx) const { return FPlain.At(idx - FFirst); }
    // The plain texts folded with TaaSearchParser::AdjustDPC.
    const TFoldedTexts& Folded(bool ignoreDiacritics, bool ignorePunctuation, bool ignoreCase);
    // The same for background work: null when cancelled, which is asked
    // between small runs of verses.
    const TFoldedTexts* Fold(bool ignoreDiacritics, bool ignorePunctuation, bool ignoreCase,
                             const std::function<bool()>& cancelled);
    // Forgets the folded texts (they are made again on the next request).
    void DropFolded();
    // What the texts take in memory, in bytes: the tagged, the plain and
    // every folded list held. Any thread; a Load in progress counts as 0.
    qint64 Bytes() const { return FBytes.load(); }

    // The verse-text callback of the evaluator over these texts.
    TTextIdxWCB Callback(TNearBreak breakOn) const;

    // The verse idx + offset when it may be read from verse idx: 0 outside
    // the Bible, or beyond the book or chapter when the range breaks there.
    static int NearTarget(int idx, int offset, int first, int last, TNearBreak breakOn);

private:
    int FFirst = 1;
    int FLast = 0;
    bool FComplete = false;  // every verse of First..Last is in
    TCompactTexts FTagged, FPlain;
    std::mutex FLock;
    std::array<std::shared_ptr<const TFoldedTexts>, 8> FFolded;
    qint64 FBaseBytes = 0;            // tagged and plain, set by Finish
    std::atomic<qint64> FBytes{0};    // FBaseBytes and the folded lists
};
