/*
 * Keeps lists of past Bible searches in step with numbered keys of an ini section, and builds the
 * text report of a finished search. Loading and saving share the key builders below and rely on
 * one rule: numbers run from 0 without gaps, and an empty phrase ends the list. In between, new
 * searches go to the front as copies, and reloaded volumes are swapped into the stored items. The
 * list shared by the views is reached through a pointer that stays null until the list is first
 * remade from the ini data.
 */
#include "qvBibleSearchParams.h"

#include "qvMemIniFile.h"
#include "qvConst.h"
#include "qvDebug.h"
#include "qvVolumeManager.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace BibleSearch {

namespace {

QString PhraseKey(int n) { return u"dsv.history."_s + QString::number(n) + u".phrase"_s; }
QString TitlesKey(int n) { return u"dsv.history."_s + QString::number(n) + u".voltitles"_s; }

}  // namespace

bool SameVolumes(const TVolumes& v1, const TVolumes& v2)
{
    // Compares pointers in order, so the same two volumes listed the other way round count as
    // different.
    return v1 == v2;
}

void LoadSearchHistory(const TMemIniFile& ini, const QString& section, TSearchHistory& history,
                       const TVolumeManager& volMgr)
{
    history.clear();
    for (int n = 0;; ++n) {
        const QString phrase = ini.ReadString(section, PhraseKey(n), QString());
        if (phrase.isEmpty())
            break;
        try {
            auto item = std::make_shared<TSearchParams>();
            item->phrase = phrase;
            item->vols = volMgr.volumesFromTitles(ini.ReadString(section, TitlesKey(n), QString()), u',');
            // Null entries must go before the test below, or an item holding nothing but nulls
            // would count as having volumes.
            item->vols.removeAll(nullptr);
            if (!item->vols.isEmpty())
                history.append(std::move(item));
        } catch (const std::exception& e) {
            // One damaged item must not cost the rest of the history.
            debug(u"search history item %1 of [%2] skipped: %3"_s.arg(n).arg(section, QString::fromUtf8(e.what())));
        }
    }
}

void SaveSearchHistory(TMemIniFile& ini, const QString& section, const TSearchHistory& history)
{
    // The old run is deleted first because the new list may be shorter: with five stored items and
    // three to write, numbers 3 and 4 would otherwise be loaded again as history.
    for (int n = 0; !ini.ReadString(section, PhraseKey(n), QString()).isEmpty(); ++n) {
        ini.DeleteKey(section, PhraseKey(n));
        ini.DeleteKey(section, TitlesKey(n));
    }
    int n = 0;
    for (const auto& item : history) {
        QString titles;
        try {
            titles = TVolumeManager::VolumesToString(item->vols);
        } catch (const std::exception& e) {
            debug(u"search history item not saved: "_s + QString::fromUtf8(e.what()));
            continue;
        }
        ini.WriteString(section, PhraseKey(n), item->phrase);
        ini.WriteString(section, TitlesKey(n), titles);
        // Advances only after a write, so an item skipped above leaves no gap that would end the
        // next load early.
        ++n;
    }
}

void ClearHistory(TSearchHistory* history)
{
    if (history)
        history->clear();
}

void TakeReloaded(const QList<TSearchHistory*>& histories, const QHash<TVolume*, TVolume*>& reloaded)
{
    QSet<TSearchParams*> done;
    for (TSearchHistory* history : histories) {
        if (!history)
            continue;
        // Items are shared pointers, so the same object can sit in several lists. Replacing twice
        // could go wrong where a new volume's address is also a key of the map.
        for (const auto& item : std::as_const(*history))
            if (item && !done.contains(item.get())) {
                done.insert(item.get());
                ::TakeReloaded(item->vols, reloaded);
            }
    }
}

bool RecordSearch(TSearchHistory& history, const TSearchParams& params, int maxItems)
{
    // Only the newest item is compared, and search options do not count: repeating a phrase with
    // just the case setting changed adds nothing.
    if (!history.isEmpty() && history.first()->phrase == params.phrase
        && SameVolumes(history.first()->vols, params.vols))
        return false;
    history.prepend(std::shared_ptr<TSearchParams>(params.Clone()));
    // With a limit of 10 and a full list, the insertion makes 11 and the oldest is dropped.
    if (maxItems < history.size())
        history.removeLast();
    return true;
}

TSearchHistory*& USearchHistory()
{
    static TSearchHistory* list = nullptr;
    return list;
}

void RemakeUSearchHistory(const TMemIniFile& ini, const TVolumeManager& volMgr)
{
    static TSearchHistory storage;
    // The storage is static, so the pointer keeps the same address however often the list is
    // remade.
    USearchHistory() = &storage;
    LoadSearchHistory(ini, kGlobalHistorySection, storage, volMgr);
}

QString TimingReport(const TSearchParams& params, const TTimingFacts& f)
{
    const auto onOff = [](bool on) { return on ? QStringLiteral(" ON") : QStringLiteral(" OFF"); };
    QString out = QStringLiteral("Bible search time/results:\r\nBible:") + f.bibles.join(QStringLiteral("\r\n\t"))
                  + QStringLiteral("\r\nSearch Text:") + params.phrase
                  + QStringLiteral("\r\nVerses search count: ") + QString::number(f.verseSearchCnt);
    out += params.typ == spBoolean ? QStringLiteral("\r\nMode: Boolean") : QStringLiteral("\r\nMode: Regex");
    out += QStringLiteral("\r\nIgnore Case") + onOff(params.ignoreCase);
    out += QStringLiteral("\r\nIgnore Diacritics") + onOff(params.ignoreDiacritics);
    out += QStringLiteral("\r\nIgnore Punctuation") + onOff(params.ignorePunctuation);
    out += QStringLiteral("\r\nMatches") + onOff(f.matches);
    // Statistics depend on matches, and group statistics on both: with matches off, all three
    // lines read OFF whatever the other flags say.
    out += QStringLiteral("\r\nStatistics") + onOff(f.matches && f.stats);
    out += QStringLiteral("\r\nGroup Statistics") + onOff(f.matches && f.stats && f.group);
    out += QStringLiteral("\r\nQuorvel:") + f.program + GlobalUtils::ClockToMultiLineStr(f.start, f.end, true);
    return out;
}

}  // namespace BibleSearch
