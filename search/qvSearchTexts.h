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
// Threads: Load on one thread before any other use; after that the object
// may be read by several searches at once. The folded texts of one option
// combination are built on first request, under a lock, and never change
// afterwards.

#include "uSearchBnfParser.h"

#include <QList>
#include <QString>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

// Where a NEAR range stops: nowhere, at the end of the book, or at the end of
// the chapter of the verse it starts from.
enum class TNearBreak { None, Books, Chapters };

class TSearchTexts {
public:
    // Reads the verses first..last (global indexes) through fetch, which
    // gives a verse's tagged text. A Load that an exception from fetch broke
    // off is taken up at the verse it stopped at by the next Load of the
    // same verses (no verse is read twice); a finished one is read afresh.
    void Load(int first, int last, const std::function<QString(int)>& fetch);

    int First() const { return FFirst; }
    int Last() const { return FLast; }
    bool Contains(int idx) const { return idx >= FFirst && idx <= FLast; }
    const QString& Tagged(int idx) const { return FTagged[idx - FFirst]; }
    const QString& Plain(int idx) const { return FPlain[idx - FFirst]; }
    // The plain texts folded with TaaSearchParser::AdjustDPC.
    const QList<QString>& Folded(bool ignoreDiacritics, bool ignorePunctuation, bool ignoreCase);
    // Forgets the folded texts (they are made again on the next request).
    void DropFolded();
    // What the texts take in memory, in bytes: the tagged, the plain and
    // every folded list held (the characters each string has room for and
    // the lists' own arrays). Any thread; a Load in progress counts as 0.
    qint64 Bytes() const { return FBytes.load(); }
    // The bytes a list of strings takes.
    static qint64 BytesOf(const QList<QString>& list);

    // The verse-text callback of the evaluator over these texts.
    TTextIdxWCB Callback(TNearBreak breakOn) const;

    // The verse idx + offset when it may be read from verse idx: 0 outside
    // the Bible, or beyond the book or chapter when the range breaks there.
    static int NearTarget(int idx, int offset, int first, int last, TNearBreak breakOn);

private:
    int FFirst = 1;
    int FLast = 0;
    bool FComplete = false;  // the last Load read every verse
    QList<QString> FTagged, FPlain;
    std::mutex FLock;
    std::array<std::shared_ptr<const QList<QString>>, 8> FFolded;
    qint64 FBaseBytes = 0;            // tagged and plain, set by Load
    std::atomic<qint64> FBytes{0};    // FBaseBytes and the folded lists

};
