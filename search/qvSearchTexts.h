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
// What is kept, and why it is small. A Bible's texts are kept in about the
// room its plain text takes, a byte a character; nothing of a verse is kept
// twice:
//  - the plain texts (TCompactTexts): one block of bytes with a packed start
//    per verse. ASCII stands for itself, and up to 128 other characters of
//    the Bible get a byte code of their own as they come (accented letters,
//    quotation marks, a Greek or Hebrew alphabet); a verse with a character
//    beyond those takes the smaller of UTF-8 and two bytes a character;
//  - the tagged texts, as what the tags add to the plain text: per verse a
//    short list of places in the plain text and, for each, a number of the
//    run of characters that goes there (a Strong's tag, a title, a note).
//    Each distinct run is kept once for the whole Bible (TTagRuns); most
//    verses need two or three bytes a tag. The blanks the stripping put
//    where a paragraph tag or title stood are left out at the same places;
//  - the folded texts: a fold (TaaSearchParser::AdjustDPC) maps each
//    character on its own, so a byte-coded verse is folded through a table
//    of the Bible's codes as it is read out. The table's fold of every verse
//    is checked against AdjustDPC when the list is made; a verse that folds
//    otherwise keeps its folded text itself. A folded list costs its checks
//    and a start per verse.
// Texts are made QStrings when they are asked for.
//
// Threads: Load (or Begin, Append and Finish) on one thread before any
// other use; after that the object may be read by several searches at
// once. The folded texts of one option combination are built on first
// request, outside any lock, and never change once kept.

#include "uSearchBnfParser.h"

#include <QByteArray>
#include <QHash>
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

// A list of texts in one block, a byte a character where the list's code
// table holds every character of a text (see the top of this file), else
// the smaller of UTF-8 and two bytes a character. An entry may stand for
// "the same as the list it was made from" and then holds nothing.
class TCompactTexts {
public:
    void Clear();
    void Reserve(qsizetype count, qsizetype bytes);
    void Append(QStringView s);
    void AppendSame();
    qsizetype Size() const { return qsizetype(FStart.size()); }
    bool IsSame(qsizetype i) const { return Kind(i) == kSame; }
    bool IsAscii(qsizetype i) const { return Kind(i) == kAscii; }
    QString At(qsizetype i) const;
    // Entry i added to out.
    void AppendTo(qsizetype i, QString& out) const;
    // The bytes of entry i when it is byte-coded; false for any other.
    bool CodedAt(qsizetype i, const char*& bytes, qsizetype& count) const;
    // The character of each byte code (codes not given are 0).
    const std::array<char16_t, 256>& Units() const { return FUnits; }
    // The bytes the list takes.
    qint64 Bytes() const;
    // Room a squeezed list keeps after its last byte, so that a copy of 16
    // bytes at a time may read past the end of any of its texts.
    static constexpr qsizetype kSlack = 16;
    bool Padded() const { return FData.capacity() - FData.size() >= kSlack; }
    // Gives back the room kept for growth and the table that finds codes.
    void Squeeze();

private:
    // The kind of an entry, in the top three bits of its start.
    static constexpr quint32 kAscii = 0;  // bytes, every one below 0x80
    static constexpr quint32 kCoded = 1;  // bytes of the code table
    static constexpr quint32 kUtf8 = 2;
    static constexpr quint32 kWide = 3;   // two bytes a character
    static constexpr quint32 kSame = 4;
    static constexpr int kKindShift = 29;
    static constexpr quint32 kOffset = (1u << kKindShift) - 1;
    quint32 Kind(qsizetype i) const { return FStart[size_t(i)] >> kKindShift; }
    qsizetype End(qsizetype i) const;
    // The code of unit c, given one when there is room; 0 when none.
    uchar CodeOf(char16_t c);

    QByteArray FData;
    std::vector<quint32> FStart;  // offset in FData with the kind
    static std::array<char16_t, 256> AsciiUnits();
    std::array<char16_t, 256> FUnits = AsciiUnits();
    int FNextCode = 0x80;
    std::vector<uchar> FCodeOf;  // while appending: the code of each unit, 0 for none
};

// The runs of characters that the tags of a Bible's verses add to their
// plain texts, each distinct one kept once, and per verse where they go.
class TTagRuns {
public:
    void Clear();
    void Reserve(qsizetype count);
    // Records how tagged is made of plain, which stripping tagged gave;
    // blanks: the places in plain of the blanks the stripping put in.
    void Append(const QString& tagged, const QString& plain, const QList<int>& blanks);
    void AppendSame();
    qsizetype Size() const { return qsizetype(FStart.size()); }
    bool IsSame(qsizetype i) const { return FStart[size_t(i)] & kSame; }
    // The tagged text of entry i, whose plain text is entry i of plain.
    QString Tagged(qsizetype i, const TCompactTexts& plain) const;
    qint64 Bytes() const;
    void Squeeze();

private:
    static constexpr quint32 kSame = 0x80000000u;
    static constexpr quint32 kWhole = 0x40000000u;  // one run: the whole tagged text
    static constexpr quint32 kOffset = 0x3FFFFFFFu;
    quint32 RunId(const QString& run);
    void AddStep(qsizetype gap, quint32 code);

    qsizetype RunLength(quint32 id) const { return qsizetype(FRunStart[id + 1] - FRunStart[id]); }
    const char16_t* RunChars(quint32 id) const { return FRunChars.data() + FRunStart[id]; }

    QByteArray FSteps;            // per verse: the tagged length, then (characters of plain before, code) pairs
    std::vector<quint32> FStart;  // offset in FSteps with the flags
    // The distinct runs, by number: their characters one after the other
    // (put back as they are, many times a verse), and where each begins.
    std::vector<char16_t> FRunChars;
    std::vector<quint32> FRunStart{0};
    QHash<QString, quint32> FRunIds;  // while appending
    QString FRun;                 // the run being gathered
};

// The folded plain texts of one option combination, by position from the
// first verse of the texts.
class TFoldedTexts {
public:
    // Folds every text of plain with AdjustDPC; null when cancelled (asked
    // between small runs of verses).
    static std::unique_ptr<TFoldedTexts> Make(const TCompactTexts* plain, bool ignoreDiacritics,
                                              bool ignorePunctuation, bool ignoreCase,
                                              const std::function<bool()>& cancelled);
    QString operator[](qsizetype i) const;
    qsizetype size() const { return FOwn.Size(); }
    qint64 Bytes() const { return FOwn.Bytes() + qint64(sizeof(FFold) + sizeof(FKeep) + sizeof(FKnown)); }

private:
    TFoldedTexts() = default;
    // The fold of a byte-coded text through the table; false where the table
    // cannot fold one of its codes.
    bool FoldCoded(const char* bytes, qsizetype count, QString& out) const;
    // The same for a text whose fold through the table was found right.
    QString FoldKnown(const char* bytes, qsizetype count) const;

    const TCompactTexts* FPlain = nullptr;
    std::array<char16_t, 256> FFold{};  // the folded character of each code
    std::array<quint8, 256> FKeep{};    // 1 where it stays, 0 where it goes
    std::array<bool, 256> FKnown{};     // the table can fold the code
    // Per verse: "same" when the table's fold is right (or, for a text not
    // byte-coded, when it folds to itself), else the folded text.
    TCompactTexts FOwn;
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
    QString Tagged(int idx) const;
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
    TCompactTexts FPlain;
    TTagRuns FTags;
    std::mutex FLock;
    std::array<std::shared_ptr<const TFoldedTexts>, 8> FFolded;
    qint64 FBaseBytes = 0;            // tagged and plain, set by Finish
    std::atomic<qint64> FBytes{0};    // FBaseBytes and the folded lists
};
