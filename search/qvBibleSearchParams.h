#pragma once
// What one Bible search asked for, and the search history: the last
// searches of the reader, one list shared by every Bible search view and one
// per view for readers who keep them apart. Only the query text and the
// Bibles of an item are stored, under numbered keys without gaps
// ("dsv.history.0.phrase", "dsv.history.0.voltitles", ...; 0 is the newest).
//
// The book search has a record of the same name; this one lives in its own
// namespace so that the two never meet.
//
// User-interface thread only.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QString>

#include <memory>

class TMemIniFile;
class TVolume;
class TVolumeManager;
using TVolumes = QList<TVolume*>;

namespace BibleSearch {

enum TSearchParamType : unsigned char { spBoolean, spRegEx };
enum TBoolDefType : unsigned char { bdtAND, bdtOR };
enum TBoolNearBreak : unsigned char { bnbNONE, bnbBOOKS, bnbCHAPTERS };

class TSearchParams {
public:
    TSearchParamType typ = spBoolean;
    TBoolDefType boolDefType = bdtAND;
    TBoolNearBreak boolNearBreak = bnbNONE;
    bool wholeWords = false;
    bool ignoreCase = false;
    bool ignoreDiacritics = false;
    bool ignorePunctuation = false;
    TVolumes vols;  // not owned
    QString phrase;
    QString activeBibleViewIniSection;

    std::unique_ptr<TSearchParams> Clone() const { return std::make_unique<TSearchParams>(*this); }
};

using TSearchHistory = QList<std::shared_ptr<TSearchParams>>;

// The section of the history shared by all views.
inline const QString kGlobalHistorySection = QStringLiteral("Global.Search.History");
inline constexpr int kDefaultHistoryMax = 10;

// Same length and the same volume at every place.
bool SameVolumes(const TVolumes& v1, const TVolumes& v2);

// The items of section, up to the first missing or empty phrase. Titles of
// Bibles that are not installed are skipped; an item left without Bibles,
// or one that cannot be read, is dropped.
void LoadSearchHistory(const TMemIniFile& ini, const QString& section, TSearchHistory& history,
                       const TVolumeManager& volMgr);
// Deletes the numbered keys present in section, then writes the list.
void SaveSearchHistory(TMemIniFile& ini, const QString& section, const TSearchHistory& history);
void ClearHistory(TSearchHistory* history);

// After a reload of the Bibles: every item of the lists names the volumes
// read again in place of the freed ones (TakeReloaded of the volume
// manager). An item in several lists is changed once.
void TakeReloaded(const QList<TSearchHistory*>& histories, const QHash<TVolume*, TVolume*>& reloaded);

// Records a search: a copy goes to the top unless the newest item has the
// same phrase (case-sensitive) and the same Bibles; after an insertion the
// oldest item goes when the list has more than maxItems. True when added.
bool RecordSearch(TSearchHistory& history, const TSearchParams& params, int maxItems);

// The plain-text report of a finished search that the view copies to the
// clipboard when "Biblesearch_time" of section "general" is on: the Bibles
// searched (their descriptions), the query, the verses examined, the mode
// and options, the program and the time taken (lines end with CR LF).
struct TTimingFacts {
    QStringList bibles;
    int verseSearchCnt = 0;
    bool matches = false, stats = false, group = false;
    QString program;  // the program's version text
    QDateTime start, end;
};
QString TimingReport(const TSearchParams& params, const TTimingFacts& facts);

// The global list (null until the first view makes it).
TSearchHistory*& USearchHistory();
// Makes the global list anew from the configuration store.
void RemakeUSearchHistory(const TMemIniFile& ini, const TVolumeManager& volMgr);

}  // namespace BibleSearch
