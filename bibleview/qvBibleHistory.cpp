/*
 * Keeps a list of displayed states and a position in it, much like a browser's history. Record
 * first completes the entry made last, then decides whether the new state deserves its own. Back
 * and Next both end in GoTo, which moves the position and returns the entry; the caller displays
 * it and reports back through Record with fromHistory set, so that nothing is appended. Changes to
 * the list or position end in Changed, which checks the invariants before it notifies.
 * m_prevBibleHistoryData points into the list without owning, so whatever removes entries must
 * clear it first.
 */
#include "qvBibleHistory.h"

#include "qvVolume.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace {

// An empty array counts as verse 0, so two states without verses compare as equal.
int FirstVerse(const TVsRefArray& vsref) { return vsref.isEmpty() ? 0 : vsref.first().vindex; }

}  // namespace

bool TBibleHistory::DiffersFromNewest(int viewType, const TVolume* vol, const TVsRefArray& vsref) const
{
    if (m_bibleHistoryList.empty())
        return true;
    const TBibleHistoryData& last = *m_bibleHistoryList.back();
    // Only the first verse counts: another range that starts at the same verse is the same state.
    if (FirstVerse(last.vsref) != FirstVerse(vsref))
        return true;
    if (viewType == 2)
        return last.vol != nullptr;
    return last.vol != vol;
}

bool TBibleHistory::Record(int viewType, TVolume* vol, const TVsRefArray& vsref, const TVsRefArray& prevVsRef,
                           int prevHtmlPos, bool fromHistory)
{
    // Must precede the comparison below, which reads the newest entry. If that entry was made at
    // verse 100 and the reader moved on to 120, showing 100 again now differs and gets an entry.
    if (m_prevBibleHistoryData) {
        m_prevBibleHistoryData->vsref = prevVsRef;
        m_prevBibleHistoryData->htmlPos = prevHtmlPos;
        m_prevBibleHistoryData = nullptr;
    }
    // Any display ends the page without entry. CanGoBack depends on this flag, so listeners are
    // told even when no entry is made.
    const bool wasOff = std::exchange(m_offEntry, false);
    if (fromHistory || !DiffersFromNewest(viewType, vol, vsref)) {
        if (wasOff)
            Changed();
        return false;
    }

    auto entry = std::make_unique<TBibleHistoryData>();
    if (viewType == 2) {
        entry->viewType = 2;
        entry->htmlPos = 0;
    } else {
        entry->viewType = 1;  // the interlinear kind comes back as the single kind
        entry->vol = vol;
        entry->htmlPos = -1;
    }
    entry->vsref = vsref;

    // What lay ahead of the current entry is replaced by the new one. Doing
    // this before the trimming keeps the position pointing at the entry the
    // reader came from, and drops an old entry only when the list is full.
    m_bibleHistoryList.erase(m_bibleHistoryList.begin() + (m_historyPos + 1), m_bibleHistoryList.end());
    // Leaves room for one more: with 20 entries and position 19, the oldest goes, the position
    // becomes 18, and the append below brings both back to 20 and 19.
    while (Count() >= MaxEntries) {
        m_bibleHistoryList.erase(m_bibleHistoryList.begin());
        --m_historyPos;
    }
    // Taken before the move. The entry lives on the heap, so the pointer stays good when the
    // vector grows.
    m_prevBibleHistoryData = entry.get();
    m_bibleHistoryList.push_back(std::move(entry));
    m_historyPos = Count() - 1;
    Changed();
    return true;
}

void TBibleHistory::LeaveForPageWithoutEntry(const TVsRefArray& prevVsRef, int prevHtmlPos)
{
    if (m_prevBibleHistoryData) {
        m_prevBibleHistoryData->vsref = prevVsRef;
        m_prevBibleHistoryData->htmlPos = prevHtmlPos;
        m_prevBibleHistoryData = nullptr;
    }
    if (m_bibleHistoryList.empty() || m_offEntry)
        return;
    m_offEntry = true;
    Changed();
}

const TBibleHistoryData* TBibleHistory::Back()
{
    // The current entry itself is what lies behind the reader here, so the position does not step
    // back.
    if (m_offEntry && m_historyPos >= 0)
        return GoTo(m_historyPos);
    if (m_historyPos < 1)
        return nullptr;
    return GoTo(m_historyPos - 1);
}

const TBibleHistoryData* TBibleHistory::Next()
{
    // Also covers the empty list, where both sides are -1.
    if (m_historyPos >= Count() - 1)
        return nullptr;
    return GoTo(m_historyPos + 1);
}

const TBibleHistoryData* TBibleHistory::GoTo(int index)
{
    if (index < 0 || index >= Count())
        return nullptr;
    // The list keeps ownership; the returned pointer holds only until the entry is removed.
    m_historyPos = index;
    m_offEntry = false;
    Changed();
    return m_bibleHistoryList[std::size_t(index)].get();
}

void TBibleHistory::RemoveEntriesWithout(const std::function<bool(const TVolume*)>& hasTab)
{
    std::erase_if(m_bibleHistoryList, [&](const std::unique_ptr<TBibleHistoryData>& e) {
        const bool gone = !e->vol || !hasTab(e->vol);
        // Cleared while the entry still exists, before the erase destroys it.
        if (gone && e.get() == m_prevBibleHistoryData)
            m_prevBibleHistoryData = nullptr;
        return gone;
    });
    // Becomes -1 when nothing is left, as the invariant asks.
    m_historyPos = std::min(m_historyPos, Count() - 1);
    m_offEntry = m_offEntry && !m_bibleHistoryList.empty();
    Changed();
}

bool TBibleHistory::ReplaceVolumes(const std::function<TVolume*(TVolume*)>& newOf)
{
    bool changed = false;
    // A null answer from newOf means the Bible was not replaced, and the entry keeps it.
    for (const std::unique_ptr<TBibleHistoryData>& e : m_bibleHistoryList)
        if (TVolume* now = e->vol ? newOf(e->vol) : nullptr) {
            e->vol = now;
            changed = true;
        }
    if (changed)
        Changed();
    return changed;
}

void TBibleHistory::Clear()
{
    m_bibleHistoryList.clear();
    m_prevBibleHistoryData = nullptr;
    m_historyPos = -1;
    m_offEntry = false;
    Changed();
}

TBibleHistoryMenuItem TBibleHistory::MenuItem(const TBibleHistoryData& entry, int index,
                                              const QString& parallelCaption)
{
    TBibleHistoryMenuItem item;
    const int vi = FirstVerse(entry.vsref);
    item.caption = GlobalUtils::verseTextRefFromIndex(int16_t(vi), 1, 0) + QStringLiteral(" (") +
                   (entry.viewType == 1 && entry.vol ? entry.vol->Description : parallelCaption) +
                   QStringLiteral(")");
    // An entry without verses has index 0 and falls to 17.
    item.imageIndex = vi >= 1 && vi <= OT_VERSE_COUNT ? 16 : 17;
    item.index = index;
    return item;
}

QList<TBibleHistoryMenuItem> TBibleHistory::BackItems(const QString& parallelCaption) const
{
    QList<TBibleHistoryMenuItem> out;
    // Each item carries its index in the list, not its row in the menu, so it can be handed to
    // GoTo.
    for (int i = m_historyPos - 1; i >= 0; --i)
        out << MenuItem(At(i), i, parallelCaption);
    return out;
}

QList<TBibleHistoryMenuItem> TBibleHistory::NextItems(const QString& parallelCaption) const
{
    QList<TBibleHistoryMenuItem> out;
    for (int i = std::max(m_historyPos + 1, 0); i < Count(); ++i)
        out << MenuItem(At(i), i, parallelCaption);
    return out;
}

void TBibleHistory::Changed()
{
    // Runs before the callback, so a listener finds a consistent list. The asserts vanish in
    // builds with NDEBUG.
    CheckInvariants();
    if (OnChanged)
        OnChanged();
}

void TBibleHistory::CheckInvariants() const
{
    assert(Count() <= MaxEntries);
    assert(m_bibleHistoryList.empty() ? m_historyPos == -1 : (m_historyPos >= 0 && m_historyPos < Count()));
    assert(!m_prevBibleHistoryData ||
           std::any_of(m_bibleHistoryList.begin(), m_bibleHistoryList.end(),
                       [&](const auto& e) { return e.get() == m_prevBibleHistoryData; }));
}
