#pragma once
// The history of a Bible view: the states it showed, oldest first, and the
// position of the one shown now.
//
// The view records after every display that succeeded. An entry is made only
// when the new state differs from the newest entry (whatever the current
// position), so going back and showing again what the newest entry holds
// adds nothing. The entry made last stays "open" until the view displays
// something else: it then receives the verses the reader had moved to and
// the scroll position it was left at, so that going back there returns to
// the same place.
//
// Entries keep only two kinds: 1 for a single Bible (an interlinear display
// is recorded as the single kind of its Bible, and comes back so) and 2 for
// the parallel kind, which carries no Bible (the parallel choice belongs to
// the view, not to the entry).
//
// Invariants, checked after every change:
//   * at most MaxEntries entries;
//   * Pos() is -1 exactly when the list is empty, else an index into it;
//   * LastCreated() is null or one of the entries.
//
// No widgets: the view turns Back/Next/GoTo results into displays and the
// drop-down items into menu entries.

#include "qvVersification.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TVolume;

struct TBibleHistoryData {
    TVolume* vol = nullptr;  // null for parallel entries
    int viewType = 1;        // 1 single Bible, 2 parallel
    TVsRefArray vsref;
    int htmlPos = -1;        // the reader's vertical scroll position when left
};

// One item of the back or next drop-down.
struct TBibleHistoryMenuItem {
    QString caption;
    int imageIndex = 16;  // 16 Old Testament, 17 New Testament
    int index = -1;       // the entry's index in the list
};

class TBibleHistory {
public:
    static constexpr int MaxEntries = 20;

    int Count() const { return int(m_bibleHistoryList.size()); }
    const TBibleHistoryData& At(int i) const { return *m_bibleHistoryList.at(std::size_t(i)); }
    int Pos() const { return m_historyPos; }
    const TBibleHistoryData* LastCreated() const { return m_prevBibleHistoryData; }

    // After a successful display of kind viewType (1, 2 or 4) with vol (null
    // for parallel) and verses vsref. The entry made last first receives the
    // verses shown before (prevVsRef) and the scroll position the reader was
    // left at (prevHtmlPos). A replay (fromHistory) stops there; otherwise a
    // new entry is appended when the state differs from the newest entry,
    // after the entries past the current one are dropped and, at MaxEntries,
    // the oldest. True when an entry was made.
    bool Record(int viewType, TVolume* vol, const TVsRefArray& vsref, const TVsRefArray& prevVsRef, int prevHtmlPos,
                bool fromHistory);

    // The view shows a page that makes no entry (a Bible that lacks the
    // verse): the entry made last receives the place the reader left
    // (prevVsRef, prevHtmlPos) and is closed, so the page's verse never
    // overwrites it. Until the next display the current entry is behind the
    // reader: Back returns to it, Next goes on from it.
    void LeaveForPageWithoutEntry(const TVsRefArray& prevVsRef, int prevHtmlPos);

    bool CanGoBack() const { return !m_bibleHistoryList.empty() && (m_historyPos > 0 || m_offEntry); }
    bool CanGoNext() const { return !m_bibleHistoryList.empty() && m_historyPos < Count() - 1; }
    // Moves the position and gives the entry to replay; null when the move is
    // not possible (nothing changes then).
    const TBibleHistoryData* Back();
    const TBibleHistoryData* Next();
    const TBibleHistoryData* GoTo(int index);

    // The visible Bibles changed: every entry whose Bible has no tab (and so
    // every parallel entry) goes, and the position is kept within the list.
    void RemoveEntriesWithout(const std::function<bool(const TVolume*)>& hasTab);
    // Bibles read again: each entry of an old Bible takes the new one (the
    // old objects are freed and only looked up by address). True when an
    // entry changed.
    bool ReplaceVolumes(const std::function<TVolume*(TVolume*)>& newOf);
    void Clear();

    // The back drop-down lists the entries before the current one, newest
    // first; the next drop-down those after it, oldest first. The caption is
    // the first verse's reference and, in brackets, the Bible's short title
    // or parallelCaption.
    QList<TBibleHistoryMenuItem> BackItems(const QString& parallelCaption) const;
    QList<TBibleHistoryMenuItem> NextItems(const QString& parallelCaption) const;
    static TBibleHistoryMenuItem MenuItem(const TBibleHistoryData& entry, int index, const QString& parallelCaption);

    // Called whenever the position or the list changed (HistoryChanged).
    std::function<void()> OnChanged;

private:
    bool DiffersFromNewest(int viewType, const TVolume* vol, const TVsRefArray& vsref) const;
    void Changed();
    void CheckInvariants() const;

    std::vector<std::unique_ptr<TBibleHistoryData>> m_bibleHistoryList;
    int m_historyPos = -1;
    TBibleHistoryData* m_prevBibleHistoryData = nullptr;
    // The view shows a page without entry; the current entry is the one
    // the reader came from.
    bool m_offEntry = false;
};
