#pragma once
// The volume manager: the one owner of every open Bible text.
//
// At start the manager opens every Bible text the file registry knows as a
// TVolume, resolves duplicate titles and module ids, and keeps two lists
// over the same objects: every volume that opened (allVolumes) and the
// visible ones in display order (volumes). Views, the renderer, the search
// and the study tools never open Bible texts themselves; they ask g_volMgr.
//
// Display order
//   A volume's "order" property places it; volumes without one follow all
//   ordered ones, sorted by short title, and get a fixed order number past
//   the explicit range. Every sort here is stable and ends on a total
//   tie-break (order, then Title, then path), so two starts over the same
//   files always show the same order, whatever the registry returned.
//
// Duplicates
//   Two texts with the same file name (Title) in different folders both get
//   "_DUPLICATE_TITLE_" in their descriptions and are listed in
//   BibleDuplicateTitles.txt in the cache folder. Two texts with the same
//   module id: one of them gets a new id in memory, id + "_DUPLICATE_ID_" +
//   a number derived from its file path (relative to the program folder), so
//   the same text gets the same id on every start and links or settings that
//   name it keep working; they are listed in BibleDuplicatesIDs.txt.
//
// Ownership
//   Volumes are created only by the constructor and ReloadVolume and freed
//   only by the destructor and ReloadVolume. ReloadVolume opens the new
//   volume before it frees the old one: a reload that fails leaves the old
//   volume in both lists, so no list ever holds a freed volume.
//
// Everything here runs on the user-interface thread.

#include "qvBibleModule.h"
#include "qvExceptions.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TVolume;
class TBHeadings;
class TBParas;

using TVolumes = QList<TVolume*>;

// A volume list that cannot be written as text (every separator candidate
// occurs in some title).
QV_DECLARE_EXCEPTION(EVolumeListError, EQvException)

// The candidate separators of title lists, in order of preference.
extern const QString SEPs;
// The marker that opens a title list written by VolumesToString.
extern const QString VOL_LIST_MARKER;  // "__SEPARATOR__"
extern const QString DUPLICATE_TITLE_MARKER;  // "_DUPLICATE_TITLE_"
extern const QString DUPLICATE_ID_MARKER;     // "_DUPLICATE_ID_"

// ---- The title list: the one text form of a list of Bibles ----
//
// Everything that stores a list of Bibles - the Bible sets of section
// "Bibles.Sets" and their orders, a view's parallel choice, the Bibles of a
// search - writes it in this form and reads it back here:
//   VOL_LIST_MARKER, then one separator character c, then the titles joined
//   by c, where c is the first character of SEPs that occurs in no title;
//   the marker alone stands for the empty list.
// Lists written by older versions carry no marker and were joined by a
// fixed separator (a comma for the Bible sets); a reader names that
// separator. The marker counts only at the very start of the text: a title
// that happens to hold it is a title. Each piece loses one pair of enclosing
// quotes (older lists quoted titles).

// The text of a list of titles. Raises EVolumeListError when every candidate
// separator occurs in some title.
QString VolumeTitlesToString(const QStringList& titles);
// The titles of such a text; a text without the marker is split at
// legacySeparator. An empty text and the marker alone give no titles.
QStringList VolumeTitlesFromString(const QString& text, QChar legacySeparator);

// ---- Holding volumes across a reload ----
//
// ReloadVolume frees the old volume. Whatever keeps a volume past a reload
// of the Bibles (a view, the search history and results, a verse list, a
// window kept hidden between uses) takes the new objects from this map,
// old volume -> the one read in its place, made once all reloads are done.
// The old objects are freed: a holder looks them up by address and never
// reads them. Each place is looked up only once, for a new volume may have
// the address of an old one freed before it was made.
using TVolumeReloads = QHash<TVolume*, TVolume*>;
// Puts the new volume in place of a reloaded one; true when vol changed.
bool TakeReloaded(TVolume*& vol, const TVolumeReloads& reloaded);
// The same for every place of the list; true when any changed.
bool TakeReloaded(TVolumes& vols, const TVolumeReloads& reloaded);

class TVolumeManager {
public:
    // Opens every known Bible text (see the file's head). When there is none
    // the reader is asked for a folder (qvPrompt.h); declining, or nobody to
    // ask, ends the program (Terminated() is then true and no volume exists).
    // progress, when given, hears of each Bible text before it opens (its
    // share of 60 splash steps, no text) and of each whose index had to be
    // built ("rc_splash_build_index" and the file name).
    using TLoadProgress = std::function<void(int steps, const QString& status)>;
    explicit TVolumeManager(const TLoadProgress& progress = {});
    ~TVolumeManager();
    TVolumeManager(const TVolumeManager&) = delete;
    TVolumeManager& operator=(const TVolumeManager&) = delete;

    const TVolumes& allVolumes() const { return FAllVolumes; }
    int allVolNbr() const { return int(FAllVolumes.size()); }
    const TVolumes& volumes() const { return FVolumes; }
    int volNbr() const { return int(FVolumes.size()); }
    // The reader declined to pick a folder of Bible texts: the program ends.
    bool Terminated() const { return FTerminated; }

    TVolume* DefaultVolume() const { return FDefaultVolume; }
    // Writes the volume's Title to "vol.default" and makes it the default.
    void SetDefaultVolume(TVolume* vol);
    // The visible volumes sorted by short title (SortVolumes).
    TVolumes GetVolumesSorted() const;

    bool isVisible(const TVolume* vol) const;
    // Re-sorts the volumes, rebuilds the visible list and the default volume.
    void ReshuffleVolumes();

    // The first volume whose Title equals the text without regard to case,
    // after a trailing ".ont", ".ot" or ".nt" (with case) is cut off.
    TVolume* volumeFromTitle(const QString& title) const;
    // The first volume whose text file path equals the path without regard
    // to case.
    TVolume* volumeFromPath(const QString& path) const;
    // The first volume whose ModuleID equals the id exactly.
    TVolume* volumeFromID(const QString& id) const;

    // Where only a title is known (a stored setting, an older link or
    // hand-over) and several texts share it, the first in the list may be a
    // part of the Bible that lacks the verse. This one picks, among the
    // volumes volumeFromTitle would consider: one that holds the verse
    // vindex (when 1..31102), then a whole Bible over a part, then a visible
    // one, then the first; nullptr when no volume has the title.
    TVolume* VolumeForTitle(const QString& title, int vindex = 0) const;
    // An identity of a volume that is unique per file: its text file path.
    // What a hand-over inside the program carries instead of the title.
    static QString VolumeKey(const TVolume* vol);
    // The volume of a key; a text that is no key of an open volume is taken
    // as a title (VolumeForTitle with vindex), so older hand-overs that
    // carried titles keep working.
    TVolume* VolumeFromKey(const QString& key, int vindex = 0) const;

    // The volumes named in a title list (VolumeTitlesFromString, the text
    // split at separator when it has no marker). A title that names no
    // volume gives defVol when one is given and is left out otherwise.
    TVolumes volumesFromTitles(const QString& titles, QChar separator, TVolume* defVol = nullptr) const;
    // The volumes of the comma list sVols: those named in the comma list
    // sOrder first, in that order, then the rest in their own order.
    TVolumes VolumesFromTitlesOrdered(const QString& sVols, const QString& sOrder) const;

    // The headings or paragraph table whose table id equals id.
    TBHeadings* HeadingsFromID(const QString& id) const;
    TBParas* ParasFromID(const QString& id) const;

    // Opens a visible volume again from its file. False (and newVol null)
    // for a volume that is not visible and when the new volume cannot be
    // opened; the old one then stays in place. On success the old volume is
    // freed, the new one takes its places in both lists (and as the default)
    // and rebuiltIndex tells whether its verse index had to be rebuilt.
    // error: why the file could not be opened (the message and the kind of
    // fault, as the start names them), else left as it was.
    bool ReloadVolume(TVolume* vol, TVolume*& newVol, bool* rebuiltIndex = nullptr, QString* error = nullptr);

    // Makes OrigVol the only volume with its Title: every other text of that
    // title is renamed to name + "_ud_" + a number + extension beside where
    // it is (never over an existing file) and hidden; when every rename
    // worked, the duplicate-title markers are cut from all of them. Every
    // volume of the title, OrigVol included, is added to ChangedVols. The
    // caller restarts the program when the result is true, so the renamed
    // texts then open under their new titles.
    bool OriginalVolTitle(TVolume* OrigVol, TVolumes& ChangedVols);

    // ---- Helpers over volume lists ----

    // The title list of the volumes' Titles (VolumeTitlesToString). Raises
    // EVolumeListError when every candidate occurs in some title.
    static QString VolumesToString(const TVolumes& vols);
    static TVolumes UniqueVolumes(const TVolumes& vols);
    // The distinct Lang values, sorted.
    static QStringList UniqueVolumesLanguages(const TVolumes& vols);
    static TVolumes VolumesByType(const TVolumes& vols, TVolumeType type);
    static TVolumes VolumesByLng(const TVolumes& vols, const QString& lang);
    // The volumes that have every requested feature.
    static TVolumes VolumesByFeature(const TVolumes& vols, bool strong, bool morph, bool lemma);
    static TVolumes Volumes(TVolume* vol);
    // By Description, case-sensitive and locale-aware; stable, ties by Title
    // and path.
    static void SortVolumes(TVolumes& vols);
    // Display order: Order, then Title, then path. Any list of volumes
    // offered to the reader (typed-reference candidates too) sorts by it.
    static bool VolumeOrderLess(const TVolume* a, const TVolume* b);
    static void SortVolumesByOrder(TVolumes& vols);
    // The suffix number a duplicate id gets: fixed for a file path.
    static quint32 DuplicateIdNumber(const QString& path);

private:
    // Opens one text; null after reporting the error.
    static std::unique_ptr<TVolume> OpenVolume(const QString& path, bool* rebuiltIndex);
    void CheckDuplicateTitles();
    void CheckDuplicateIDs();

    TVolumes FAllVolumes;  // owned
    TVolumes FVolumes;     // the visible ones of FAllVolumes
    TVolume* FDefaultVolume = nullptr;
    bool FTerminated = false;
};

// The "-index" switch: opens the text as a volume the way a start does
// (building or repairing its verse index and side database in the cache),
// then copies the index to target and the side database to target + "3",
// both overwriting. A text without any mark has no side database; a file
// target + "3" is then removed, so it never pairs with the wrong index.
// Raises as the volume and GlobalUtils::FileCopy do.
void BuildBibleIndexFiles(const QString& bibleFile, const QString& target);

extern std::unique_ptr<TVolumeManager> g_volMgr;

// End of the unit: frees the manager when no main window did.
void qvVolumeManagerFinalize();
