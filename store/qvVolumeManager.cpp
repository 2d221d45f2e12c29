/*
 * Keeps the list of loaded Bible volumes and answers every look-up into it. The constructor finds
 * the files, opens each one, marks or renumbers duplicates, and then ReshuffleVolumes sorts the
 * result and derives the visible list and the default volume from it. FAllVolumes owns the
 * volumes; FVolumes, FDefaultVolume and the lists handed out only borrow pointers, so ReloadVolume
 * swaps a volume in place and TakeReloaded lets holders of old pointers follow. Volume lists also
 * travel as strings of titles, written and read by a matching pair of functions. Reader settings
 * come from iniFile, which may be null.
 */
#include "qvVolumeManager.h"

#include "qvConst.h"
#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvHeadings.h"
#include "qvLang.h"
#include "qvPrompt.h"
#include "qvSystem.h"
#include "qvVolume.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cassert>

using namespace Qt::StringLiterals;

// Tried from left to right: VolumeTitlesToString takes the first character that occurs in none of
// the titles.
const QString SEPs = u",|;~#%*/_=+-@`!"_s;
// Starts a list text that names its own separator in the very next character. A text without this
// start is split at the separator the caller passes.
const QString VOL_LIST_MARKER = u"__SEPARATOR__"_s;
// Both duplicate markers are appended to a volume's fields in memory, and CutAtMarker drops them
// with everything behind them to get the plain value back.
const QString DUPLICATE_TITLE_MARKER = u"_DUPLICATE_TITLE_"_s;
const QString DUPLICATE_ID_MARKER = u"_DUPLICATE_ID_"_s;

std::unique_ptr<TVolumeManager> g_volMgr;

namespace {

const QString kGeneral = u"general"_s;

// Fills the "%s" places of a localized text in turn.
QString FormatRc(QString text, const QStringList& args)
{
    qsizetype from = 0;
    for (const QString& a : args) {
        const qsizetype at = text.indexOf(u"%s"_s, from);
        // With fewer places than arguments, the arguments left over are dropped.
        if (at < 0)
            break;
        text.replace(at, 2, a);
        // The search goes on behind the inserted argument, so a "%s" inside a path is not taken
        // for the next place.
        from = at + a.size();
    }
    return text;
}

bool ConfBool(const QString& key, bool def)
{
    return iniFile ? iniFile->ReadBool(kGeneral, key, def) : def;
}

QString ConfString(const QString& key)
{
    return iniFile ? iniFile->ReadString(kGeneral, key, QString()) : QString();
}

// The reader's overrides of one text: section "bible:" + file name without
// extension.
QStringList OverrideProps(const QString& path)
{
    if (!iniFile)
        return {};
    // completeBaseName drops only the last extension: "a.b.ont" reads the section "bible:a.b".
    return iniFile->ReadSectionValues(u"bible:"_s + QFileInfo(path).completeBaseName());
}

// Opens one Bible text as a volume, as every start does: a verse index that
// had to be rebuilt makes the text's other cache files stale (the index just
// built stays). Raises what the module and the volume raise.
std::unique_ptr<TVolume> OpenTextAsVolume(const QString& path, bool& rebuiltIndex)
{
    auto module = std::make_unique<TBibleModule>(path);
    // Has to be read before the module is moved into the volume below.
    rebuiltIndex = module->RebuiltIndex();
    if (rebuiltIndex)
        ClearCacheData(path, {u".idx"_s});
    return std::make_unique<TVolume>(std::move(module), false, OverrideProps(path));
}

// Cuts marker and everything after it.
void CutAtMarker(QString& s, const QString& marker)
{
    const qsizetype at = s.indexOf(marker);
    if (at >= 0)
        s.truncate(at);
}

void AppendMarker(QString& s, const QString& marker)
{
    // A volume that belongs to several pairs still carries the marker once.
    if (!s.contains(marker))
        s += marker;
}

// A report in the cache folder: UTF-8 with a byte order mark, one line per
// finding. Always deleted first, written only when there are lines.
class TReport {
public:
    explicit TReport(const QString& name) : FPath(GetAppCacheFolder() + name) { QFile::remove(FPath); }
    void Add(const QString& line)
    {
        // The same volume can be found from several sides: with three volumes of one title, the
        // second and the third both find the first, whose line is written once.
        if (!FLines.contains(line))
            FLines.append(line);
    }
    void Write() const
    {
        if (FLines.isEmpty())
            return;
        QFile f(FPath);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;  // a report that cannot be written changes nothing else
        f.write("\xEF\xBB\xBF");
        for (const QString& l : FLines)
            f.write(l.toUtf8() + '\n');
    }

private:
    QString FPath;
    QStringList FLines;
};

}  // namespace

// ---- Creation ----

namespace {

// Why a text did not open: the message and the kind of fault.
QString OpenFault(const std::exception& e)
{
    if (const auto* qv = dynamic_cast<const EQvException*>(&e))
        return qv->Message() + u" ("_s + QString::fromUtf8(qv->ClassName()) + u")"_s;
    return QString::fromLocal8Bit(e.what()) + u" (std::exception)"_s;
}

}  // namespace

// Turns a std::exception raised while opening into a message for the user and a null result, so
// one bad file does not end the loading of the others. On failure rebuiltIndex stays false,
// because it is set only after the volume exists.
std::unique_ptr<TVolume> TVolumeManager::OpenVolume(const QString& path, bool* rebuiltIndex)
{
    if (rebuiltIndex)
        *rebuiltIndex = false;
    try {
        bool rebuilt = false;
        std::unique_ptr<TVolume> vol = OpenTextAsVolume(path, rebuilt);
        if (rebuiltIndex)
            *rebuiltIndex = rebuilt;
        return vol;
    } catch (const std::exception& e) {
        NotifyUser(FormatRc(_rcw(u"rc_error_opening_bible_file"_s), {path, OpenFault(e)}), MB_ICONERROR);
    }
    return nullptr;
}

// When the user gives up the search for files, FTerminated is set and the constructor returns with
// all lists empty. Otherwise the loop below ends only once files holds at least one path.
TVolumeManager::TVolumeManager(const TLoadProgress& progress)
{
    QStringList files;
    TFileManager::GetBibleModules(files);
    while (files.isEmpty()) {
        // Unattended the answer is Yes and the folder none: the program ends
        // without waiting for anyone.
        if (AskUser(_rcw(u"rc_msg_no_bible_found"_s), MB_YESNO | MB_ICONINFORMATION, IDYES) == IDNO) {
            FTerminated = true;
            return;
        }
        const QString folder = AskUserForFolder(_rcw(u"rc_msg_bible_files_path"_s));
        if (folder.isEmpty()) {
            FTerminated = true;
            return;
        }
        if (iniFile)
            iniFile->WriteString(kGeneral, u"volume.root.paths"_s, folder);
        TFileManager::AddPathToKnownFilePaths(folder);
        TFileManager::GetBibleModules(files);
    }

    g_NoBiblesFound = false;
    for (const QString& path : std::as_const(files)) {
        // Integer division, so the steps add up to at most 60: seven files give 8 each, 56 in all,
        // and more than 60 files give steps of 0. The loop above rules out a division by zero.
        if (progress)
            progress(60 / int(files.size()), QString());
        bool rebuilt = false;
        std::unique_ptr<TVolume> vol = OpenVolume(path, &rebuilt);
        if (rebuilt && progress) {
            QString name = QFileInfo(path).fileName();
            // In a caption a single & marks a shortcut letter; doubled, it shows as itself.
            name.replace(u'&', u"&&"_s);
            progress(0, _rcw(u"rc_splash_build_index"_s) + u" \""_s + name + u'"');
        }
        if (!vol)
            continue;
        // The volume is still held by vol here, so continue frees it and it never enters a list.
        if (vol->RequiresNewer) {
            NotifyUser(FormatRc(_rcw(u"rc_msg_requires_newer_ver"_s), {path}), MB_ICONINFORMATION);
            continue;
        }
        // From here on FAllVolumes owns the volume; the destructor or ReloadVolume deletes it.
        FAllVolumes.append(vol.release());
    }

    // Both checks come before ReshuffleVolumes because it sorts by Description, markers included.
    // With titles checked first, an id marker stands behind a title marker when a description
    // carries both.
    CheckDuplicateTitles();
    CheckDuplicateIDs();

    const bool anyVisible =
        std::any_of(FAllVolumes.cbegin(), FAllVolumes.cend(), [](const TVolume* v) { return v->Visible != 0; });
    // Must happen before ReshuffleVolumes, which fills FVolumes from Visible; otherwise the
    // visible list would stay empty. "First" still means the order of loading here.
    if (!anyVisible && !FAllVolumes.isEmpty())
        FAllVolumes.first()->Visible = 1;

    ReshuffleVolumes();

    if (FAllVolumes.isEmpty())
        NotifyUser(_rcw(u"rc_msg_no_valid_bibles"_s), MB_ICONERROR);
}

TVolumeManager::~TVolumeManager()
{
    // The borrowed pointers go first, so neither FVolumes nor FDefaultVolume points to a freed
    // volume while the owned ones are deleted.
    FVolumes.clear();
    FDefaultVolume = nullptr;
    qDeleteAll(FAllVolumes);
    FAllVolumes.clear();
}

// ---- Duplicates ----

void TVolumeManager::CheckDuplicateTitles()
{
    // Creating the report already deletes the one from an earlier run, even when duplicates are
    // ignored.
    TReport report(u"BibleDuplicateTitles.txt"_s);
    const bool ignore = ConfBool(u"ignore.duplicate.bible.title"_s, false);
    const bool showMsg = ConfBool(u"show.duplicate.title.msg"_s, false);
    bool shown = false;
    for (TVolume* k : std::as_const(FAllVolumes)) {
        // This may cut a marker that an earlier volume's turn has just set on k. It is put back
        // below, because equality of titles works both ways and k finds a partner as well.
        CutAtMarker(k->Description, DUPLICATE_TITLE_MARKER);
        if (ignore)
            continue;
        const auto it = std::find_if(FAllVolumes.cbegin(), FAllVolumes.cend(),
                                     [k](const TVolume* j) { return j != k && j->Title == k->Title; });
        if (it == FAllVolumes.cend())
            continue;
        TVolume* j = *it;
        // One message covers all pairs; the details go into the report.
        if (showMsg && !shown) {
            shown = true;
            NotifyUser(_rcw(u"rc_msg_duplicate_bible_title"_s), MB_ICONINFORMATION);
        }
        report.Add(u"title: "_s + j->Title + u" | path: "_s + j->GetPath());
        AppendMarker(j->Description, DUPLICATE_TITLE_MARKER);
        AppendMarker(k->Description, DUPLICATE_TITLE_MARKER);
    }
    report.Write();
    // Only a missing key is written, so a value already in the settings stays as it is.
    if (iniFile && !iniFile->ValueExists(kGeneral, u"ignore.duplicate.bible.title"_s))
        iniFile->WriteBool(kGeneral, u"ignore.duplicate.bible.title"_s, false);
}

quint32 TVolumeManager::DuplicateIdNumber(const QString& path)
{
    // FNV-1a over the path as the program folder sees it: the same file gets
    // the same number on every start, wherever the program folder lies.
    const QByteArray bytes = TFileManager::toRelativePath(path).toUtf8();
    // The start value and the multiplier below must stay as they are: other numbers would give
    // renumbered volumes new ids, and ids kept from earlier starts would no longer match.
    quint64 h = 1469598103934665603ULL;
    for (const char c : bytes) {
        // char may be signed. Without the cast, a byte from 0x80 up would be extended with one
        // bits and the number would depend on the platform.
        h ^= quint8(c);
        h *= 1099511628211ULL;
    }
    // The result lies between 0 and 999999998, so it has at most nine digits.
    return quint32(h % 999999999ULL);
}

// Works in two passes: first every id and description is brought to its plain form, then each
// volume looks for another with the same id. Depending on the settings a pair is ignored, only
// marked in the description, or separated by giving one of the two a new id.
void TVolumeManager::CheckDuplicateIDs()
{
    TReport report(u"BibleDuplicatesIDs.txt"_s);
    const bool ignore = ConfBool(u"ignore.duplicate.bible.id.v2"_s, false);
    const bool markOnly = ConfBool(u"display.duplicate.id.in.abbrev"_s, false);
    bool shown = false;
    auto line = [](const TVolume* v) {
        return u"title: "_s + v->Title + u" | id: "_s + v->ModuleID + u" | path: "_s + v->GetPath();
    };
    auto idInUse = [this](const QString& id) {
        return std::any_of(FAllVolumes.cbegin(), FAllVolumes.cend(), [&](const TVolume* v) { return v->ModuleID == id; });
    };
    // A new id that no other volume holds; the number comes from the path, so
    // it is the same on every start.
    auto renew = [&](TVolume* v) {
        const QString base = v->ModuleID;
        quint32 n = DuplicateIdNumber(v->GetPath());
        QString id = base + DUPLICATE_ID_MARKER + QString::number(n);
        // v itself still holds the plain id, so it cannot collide with its own candidate. The
        // count wraps around: 999999998 is followed by 0.
        while (idInUse(id)) {
            n = (n + 1) % 999999999U;
            id = base + DUPLICATE_ID_MARKER + QString::number(n);
        }
        v->ModuleID = id;
    };

    // Every volume starts from its plain id and description before any is
    // compared: a marker set for an earlier pair is never cut again by the
    // later member's own turn.
    for (TVolume* v : std::as_const(FAllVolumes)) {
        // Two files of the same name in different folders get the same id here and are then
        // handled as duplicates like any others.
        if (v->ModuleID.isEmpty())
            v->ModuleID = u"no_id_use_filename:"_s + QFileInfo(v->GetPath()).fileName();
        CutAtMarker(v->ModuleID, DUPLICATE_ID_MARKER);
        CutAtMarker(v->Description, DUPLICATE_ID_MARKER);
    }
    // Ids change while the loop runs, and later turns see the new ones. With A, B and C all
    // holding "X" and none official, A finds B and is renumbered, B finds C and is renumbered, and
    // C finds nobody and keeps "X".
    for (TVolume* j : std::as_const(FAllVolumes)) {
        if (ignore)
            break;
        const auto it = std::find_if(FAllVolumes.cbegin(), FAllVolumes.cend(),
                                     [j](const TVolume* k) { return k != j && k->ModuleID == j->ModuleID; });
        if (it == FAllVolumes.cend())
            continue;
        TVolume* k = *it;
        // Taken before any marker is added in this turn. When an id is renewed, the description is
        // marked only if the two were equal; in the mark-only mode it is marked regardless.
        const bool sameDescription = j->Description == k->Description;
        if (markOnly) {
            if (!shown) {
                shown = true;
                NotifyUser(_rcw(u"rc_msg_duplicate_bible_id"_s), MB_ICONINFORMATION);
            }
            report.Add(line(k));
            AppendMarker(k->Description, DUPLICATE_ID_MARKER);
            AppendMarker(j->Description, DUPLICATE_ID_MARKER);
            continue;
        }
        const bool kOfficial = IsOfficialMod(k->Creator);
        const bool jOfficial = IsOfficialMod(j->Creator);
        // An official volume keeps its id against one that is not. If both are official this
        // branch comes first, so k keeps the id and j is renumbered.
        if (kOfficial) {
            renew(j);
            report.Add(line(j));
            if (sameDescription)
                AppendMarker(j->Description, DUPLICATE_ID_MARKER);
        } else if (jOfficial) {
            // Only k is renumbered in this turn. A third volume with the same id stands later in
            // the list, finds j on its own turn and is renumbered there.
            renew(k);
            report.Add(line(k));
            if (sameDescription)
                AppendMarker(k->Description, DUPLICATE_ID_MARKER);
        } else {
            renew(j);
            // The lines are built after renew, so the report shows k with the shared id and j with
            // its new one.
            report.Add(line(k));
            report.Add(line(j));
            if (sameDescription) {
                AppendMarker(j->Description, DUPLICATE_ID_MARKER);
                AppendMarker(k->Description, DUPLICATE_ID_MARKER);
            }
        }
    }
    report.Write();
    if (iniFile && !iniFile->ValueExists(kGeneral, u"ignore.duplicate.bible.id.v2"_s))
        iniFile->WriteBool(kGeneral, u"ignore.duplicate.bible.id.v2"_s, false);
}

// ---- Order ----

bool TVolumeManager::VolumeOrderLess(const TVolume* a, const TVolume* b)
{
    // Order decides, then Title, then the path. Since two files differ in their path, the outcome
    // does not depend on the order in which they were loaded.
    if (a->Order != b->Order)
        return a->Order < b->Order;
    if (const int c = a->Title.compare(b->Title); c != 0)
        return c < 0;
    return a->GetPath() < b->GetPath();
}

void TVolumeManager::SortVolumesByOrder(TVolumes& vols)
{
    std::stable_sort(vols.begin(), vols.end(), VolumeOrderLess);
}

void TVolumeManager::SortVolumes(TVolumes& vols)
{
    // Sorts by the rules of the user's language, unlike VolumeOrderLess, which goes by Order.
    std::stable_sort(vols.begin(), vols.end(), [](const TVolume* a, const TVolume* b) {
        if (const int c = QString::localeAwareCompare(a->Description, b->Description); c != 0)
            return c < 0;
        if (const int c = a->Title.compare(b->Title); c != 0)
            return c < 0;
        return a->GetPath() < b->GetPath();
    });
}

void TVolumeManager::ReshuffleVolumes()
{
    // Only pointers are copied and rearranged, so ownership is not touched when the sorted list
    // replaces FAllVolumes.
    TVolumes all = FAllVolumes;
    std::stable_sort(all.begin(), all.end(), [](const TVolume* a, const TVolume* b) {
        // This comparison does not depend on the locale, unlike the one in SortVolumes, so the
        // numbers handed out below do not change with the language of the system.
        if (const int c = a->Description.compare(b->Description, Qt::CaseInsensitive); c != 0)
            return c < 0;
        if (const int c = a->Title.compare(b->Title); c != 0)
            return c < 0;
        return a->GetPath() < b->GetPath();
    });
    // INT_MAX stands for "no order given". Such a volume gets its alphabetical position plus
    // 1000000, so index 3 becomes 1000003 and lands behind volumes with smaller explicit orders. A
    // later call finds the number already set and keeps it.
    for (qsizetype i = 0; i < all.size(); ++i)
        if (all[i]->Order == INT_MAX)
            all[i]->Order = int(i) + 1000000;
    SortVolumesByOrder(all);

    FAllVolumes = all;
    FVolumes.clear();
    for (TVolume* v : std::as_const(FAllVolumes))
        if (v->Visible != 0 && !v->RequiresNewer)
            FVolumes.append(v);

    // The saved title is looked up among all loaded volumes, not just the visible ones. Without a
    // match the first visible volume is taken, and with none visible the default stays null.
    FDefaultVolume = volumeFromTitle(ConfString(u"vol.default"_s));
    if (!FDefaultVolume && !FVolumes.isEmpty())
        FDefaultVolume = FVolumes.first();
}

TVolumes TVolumeManager::GetVolumesSorted() const
{
    // Sorts a copy; FVolumes itself keeps the sequence given by Order.
    TVolumes vols = FVolumes;
    SortVolumes(vols);
    return vols;
}

void TVolumeManager::SetDefaultVolume(TVolume* vol)
{
    // A null volume leaves the default as it is. The pointer is kept without taking ownership, so
    // vol must be one of this manager's volumes.
    if (!vol || vol == FDefaultVolume)
        return;
    if (iniFile)
        iniFile->WriteString(kGeneral, u"vol.default"_s, vol->Title);
    FDefaultVolume = vol;
}

bool TVolumeManager::isVisible(const TVolume* vol) const
{
    return vol && FVolumes.contains(vol);
}

// ---- Look-ups ----

TVolume* TVolumeManager::volumeFromTitle(const QString& title) const
{
    QString t = title;
    // At most one ending is cut, and only in lower case: "KJV.nt" looks for "KJV", while
    // "KJV.nt.ot" looks for "KJV.nt".
    for (const QString& ext : {u".ont"_s, u".ot"_s, u".nt"_s}) {
        if (t.endsWith(ext)) {
            t.chop(ext.size());
            break;
        }
    }
    // Among volumes of the same title the first in the list wins, which after ReshuffleVolumes is
    // the one with the lowest Order.
    for (TVolume* v : FAllVolumes)
        if (v->Title.compare(t, Qt::CaseInsensitive) == 0)
            return v;
    return nullptr;
}

TVolume* TVolumeManager::VolumeForTitle(const QString& title, int vindex) const
{
    TVolume* first = volumeFromTitle(title);
    if (!first)
        return nullptr;
    // The candidates are the volumes of first's Title (the same cut and
    // comparison as volumeFromTitle); the best by rank wins, ties keep the
    // list's order.
    const auto rank = [&](const TVolume* v) {
        int r = 0;
        // The weights let an earlier test outvote all later ones together: a hidden volume with
        // the valid verse scores 4 and beats a visible ONT_Type volume without it, which reaches 2
        // + 1 = 3. A vindex out of range, such as 0, leaves the verse out of the ranking for all
        // candidates.
        if (vindex >= 1 && vindex <= VERSE_COUNT && v->isVerseValid(vindex))
            r += 4;
        if (v->GetVolumeType() == ONT_Type)
            r += 2;
        if (isVisible(v))
            r += 1;
        return r;
    };
    TVolume* best = first;
    int bestRank = rank(first);
    for (TVolume* v : FAllVolumes) {
        if (v == first || v->Title.compare(first->Title, Qt::CaseInsensitive) != 0)
            continue;
        if (const int r = rank(v); r > bestRank) {
            best = v;
            bestRank = r;
        }
    }
    return best;
}

// The path tells apart volumes that share a title. Null gives an empty key, which VolumeFromKey
// turns back into null.
QString TVolumeManager::VolumeKey(const TVolume* vol) { return vol ? vol->GetPath() : QString(); }

TVolume* TVolumeManager::VolumeFromKey(const QString& key, int vindex) const
{
    if (key.isEmpty())
        return nullptr;
    for (TVolume* v : FAllVolumes)
        if (v->GetPath() == key)
            return v;
    // A key that is no volume's path is taken as a title, with vindex helping to choose among
    // volumes of that title.
    return VolumeForTitle(key, vindex);
}

TVolume* TVolumeManager::volumeFromPath(const QString& path) const
{
    for (TVolume* v : FAllVolumes)
        if (v->GetPath().compare(path, Qt::CaseInsensitive) == 0)
            return v;
    return nullptr;
}

TVolume* TVolumeManager::volumeFromID(const QString& id) const
{
    // When duplicate ids are ignored or only marked, several volumes can hold the same id; the
    // first in list order is returned.
    for (TVolume* v : FAllVolumes)
        if (v->ModuleID == id)
            return v;
    return nullptr;
}

TVolumes TVolumeManager::volumesFromTitles(const QString& titles, QChar separator, TVolume* defVol) const
{
    TVolumes result;
    // An unknown title is replaced by defVol, or left out when that is null: "A,Z" with only A
    // loaded gives A and defVol. Repeated titles give repeated volumes.
    for (const QString& title : VolumeTitlesFromString(titles, separator)) {
        if (TVolume* v = volumeFromTitle(title))
            result.append(v);
        else if (defVol)
            result.append(defVol);
    }
    return result;
}

TVolumes TVolumeManager::VolumesFromTitlesOrdered(const QString& sVols, const QString& sOrder) const
{
    const TVolumes vols = volumesFromTitles(sVols, u',');
    const TVolumes order = volumesFromTitles(sOrder, u',');
    TVolumes result;
    // Volumes named in sOrder come first, the rest follow in their own sequence: "A,B,C" ordered
    // by "C,A" gives C, A, B. A volume that is only in sOrder is not added.
    for (TVolume* v : order)
        if (vols.contains(v) && !result.contains(v))
            result.append(v);
    for (TVolume* v : vols)
        if (!order.contains(v))
            result.append(v);
    return result;
}

TBHeadings* TVolumeManager::HeadingsFromID(const QString& id) const
{
    // A volume without headings data returns null here and is passed over.
    for (const TVolume* v : FAllVolumes)
        if (TBHeadings* h = v->GetHeadingsData(); h && h->ID() == id)
            return h;
    return nullptr;
}

TBParas* TVolumeManager::ParasFromID(const QString& id) const
{
    for (const TVolume* v : FAllVolumes)
        if (TBParas* p = v->GetParasData(); p && p->ID() == id)
            return p;
    return nullptr;
}

// ---- Reload ----

bool TakeReloaded(TVolume*& vol, const TVolumeReloads& reloaded)
{
    // The old volume may already be deleted: its pointer serves only as a key and is not followed.
    // A volume missing from the map yields null and vol stays unchanged.
    TVolume* now = vol ? reloaded.value(vol) : nullptr;
    if (!now)
        return false;
    vol = now;
    return true;
}

bool TakeReloaded(TVolumes& vols, const TVolumeReloads& reloaded)
{
    bool changed = false;
    // The call has to stand left of the ||. The other way round, evaluation would stop after the
    // first replaced volume and the rest of the list would keep old pointers.
    for (TVolume*& v : vols)
        changed = TakeReloaded(v, reloaded) || changed;
    return changed;
}

// Replaces one visible volume by a freshly opened one from the same path. Returns false with
// newVol null if vol is null, is not in the visible list or fails to open; error is filled only in
// the last case.
bool TVolumeManager::ReloadVolume(TVolume* vol, TVolume*& newVol, bool* rebuiltIndex, QString* error)
{
    newVol = nullptr;
    if (rebuiltIndex)
        *rebuiltIndex = false;
    const qsizetype visPos = vol ? FVolumes.indexOf(vol) : -1;
    if (visPos < 0)
        return false;
    // ReshuffleVolumes builds FVolumes out of FAllVolumes, so a visible volume is also in the full
    // list.
    const qsizetype allPos = FAllVolumes.indexOf(vol);
    assert(allPos >= 0);

    // The new volume is opened while the old one is still listed: on failure
    // nothing changes and no list holds a freed volume.
    bool rebuilt = false;
    std::unique_ptr<TVolume> fresh;
    try {
        fresh = OpenTextAsVolume(vol->GetPath(), rebuilt);
    } catch (const std::exception& e) {
        if (error)
            *error = OpenFault(e);
        return false;
    }

    // The duplicate checks ran over every text at start and are not run
    // again for one: the new volume keeps the id and markers they gave the
    // old one while its file names the same id and description. A reloaded
    // text that took back an id another text holds made lookups by id find
    // either of them.
    if (fresh->ModuleID.isEmpty())
        fresh->ModuleID = u"no_id_use_filename:"_s + QFileInfo(fresh->GetPath()).fileName();
    QString plainId = vol->ModuleID, plainDescription = vol->Description;
    CutAtMarker(plainId, DUPLICATE_ID_MARKER);
    CutAtMarker(plainDescription, DUPLICATE_TITLE_MARKER);
    CutAtMarker(plainDescription, DUPLICATE_ID_MARKER);
    // If the old id was "X_DUPLICATE_ID_5" and the file still says "X", the new volume keeps the
    // numbered id. If the file now says "Y", then "Y" stands.
    if (plainId == fresh->ModuleID)
        fresh->ModuleID = vol->ModuleID;
    if (plainDescription == fresh->Description)
        fresh->Description = vol->Description;

    newVol = fresh.release();
    // The new volume takes over the old one's position in both lists; nothing is sorted again.
    FVolumes[visPos] = newVol;
    FAllVolumes[allPos] = newVol;
    if (FDefaultVolume == vol)
        FDefaultVolume = newVol;
    // Comes last because the path, id and description of the old volume are needed until here.
    // Pointers to it held elsewhere are invalid from now on and have to be exchanged, which
    // TakeReloaded does.
    delete vol;
    if (rebuiltIndex)
        *rebuiltIndex = rebuilt;
    return true;
}

// ---- Duplicate titles chosen by the reader ----

bool TVolumeManager::OriginalVolTitle(TVolume* OrigVol, TVolumes& ChangedVols)
{
    // Lets OrigVol keep its title by renaming the files of all other volumes that share it.
    // ChangedVols receives every volume of that title, OrigVol included. Renamed volumes are only
    // flagged as hidden; FVolumes still lists them until ReshuffleVolumes runs.
    if (!OrigVol)
        return false;
    const QString title = OrigVol->Title;
    bool ok = true;
    TVolumes same;
    for (TVolume* v : std::as_const(FAllVolumes)) {
        if (v->Title != title)
            continue;
        same.append(v);
        ChangedVols.append(v);
        if (v->GetPath() == OrigVol->GetPath())
            continue;
        // The number comes from the path, as for duplicate ids; a name that
        // is taken moves on to the next number, so no file is ever replaced.
        const QFileInfo fi(v->GetPath());
        // Folder and extension are kept: "kjv.ont" with number 123 becomes "kjv_ud_123.ont".
        const QString stem = fi.absolutePath() + u'/' + fi.completeBaseName() + u"_ud_"_s;
        const QString ext = u'.' + fi.suffix();
        quint32 n = DuplicateIdNumber(v->GetPath()) % 99999999U;
        QString target = stem + QString::number(n) + ext;
        for (int tries = 0; QFileInfo::exists(target) && tries < 1000; ++tries) {
            n = (n + 1) % 99999999U;
            target = stem + QString::number(n) + ext;
        }
        // The existence test also catches the case where all 1000 further numbers were taken. One
        // failure does not stop the loop: the other files are still renamed, but the result is
        // false.
        if (QFileInfo::exists(target) || !QFile::rename(v->GetPath(), target)) {
            ok = false;
            continue;
        }
        v->Visible = 0;
    }
    // The markers go only when every rename worked; after a failure they stay on all volumes of
    // the title.
    if (ok)
        for (TVolume* v : std::as_const(same))
            CutAtMarker(v->Description, DUPLICATE_TITLE_MARKER);
    return ok;
}

// ---- Lists ----

QString VolumeTitlesToString(const QStringList& titles)
{
    // The titles "KJV" and "A,B" rule out the comma, so the text becomes the marker followed by
    // "|KJV|A,B". An empty list is written as the marker alone, which keeps it apart from an empty
    // text.
    for (const QChar sep : SEPs) {
        const bool used = std::any_of(titles.cbegin(), titles.cend(), [sep](const QString& t) { return t.contains(sep); });
        if (!used)
            return VOL_LIST_MARKER + (titles.isEmpty() ? QString() : sep + titles.join(sep));
    }
    // Reached only when each character in SEPs occurs in some title; joining anyway would give a
    // text that cannot be split back correctly.
    throw EVolumeListError(u"No separator is free for the volume titles."_s);
}

QStringList VolumeTitlesFromString(const QString& text, QChar legacySeparator)
{
    QChar separator = legacySeparator;
    qsizetype from = 0;
    if (text.startsWith(VOL_LIST_MARKER)) {
        if (text.size() == VOL_LIST_MARKER.size())
            return {};  // the marker alone: the empty list
        // The size check above guarantees that this character exists. For the marker followed by
        // "|KJV|A,B" it is "|", and splitting starts at "KJV".
        separator = text.at(VOL_LIST_MARKER.size());
        from = VOL_LIST_MARKER.size() + 1;
    }
    QStringList titles;
    if (from < text.size())
        GlobalUtils::SplitStringW(text.mid(from), separator, titles, true);
    return titles;
}

QString TVolumeManager::VolumesToString(const TVolumes& vols)
{
    QStringList titles;
    titles.reserve(vols.size());
    for (const TVolume* v : vols)
        titles.append(v->Title);
    // Passes on the EVolumeListError raised when no separator is free, so callers have to expect
    // it.
    return VolumeTitlesToString(titles);
}

TVolumes TVolumeManager::UniqueVolumes(const TVolumes& vols)
{
    TVolumes result;
    for (TVolume* v : vols)
        if (!result.contains(v))
            result.append(v);
    return result;
}

QStringList TVolumeManager::UniqueVolumesLanguages(const TVolumes& vols)
{
    QStringList langs;
    for (const TVolume* v : vols)
        if (!langs.contains(v->Lang))
            langs.append(v->Lang);
    // Sorted, so the result does not depend on the order of vols.
    langs.sort();
    return langs;
}

TVolumes TVolumeManager::VolumesByType(const TVolumes& vols, TVolumeType type)
{
    TVolumes result;
    for (TVolume* v : vols)
        if (v->GetVolumeType() == type)
            result.append(v);
    return result;
}

TVolumes TVolumeManager::VolumesByLng(const TVolumes& vols, const QString& lang)
{
    TVolumes result;
    for (TVolume* v : vols)
        if (v->Lang == lang)
            result.append(v);
    return result;
}

TVolumes TVolumeManager::VolumesByFeature(const TVolumes& vols, bool strong, bool morph, bool lemma)
{
    TVolumes result;
    // A flag that is false asks for nothing: with all three false every volume is returned, and
    // with several true a volume must have all of those features.
    for (TVolume* v : vols)
        if ((!strong || v->HasStrong()) && (!morph || v->HasMorph()) && (!lemma || v->HasLemma()))
            result.append(v);
    return result;
}

TVolumes TVolumeManager::Volumes(TVolume* vol)
{
    return vol ? TVolumes{vol} : TVolumes{};
}

void qvVolumeManagerFinalize()
{
    // Deletes the manager and with it all its volumes, so TVolume pointers kept elsewhere must not
    // be used afterwards.
    g_volMgr.reset();
}

// ---- The "-index" switch ----

void BuildBibleIndexFiles(const QString& bibleFile, const QString& target)
{
    QString idx, idx3;
    {
        bool rebuilt = false;
        // Opening the text provides the index that is copied below. The block closes the volume
        // before copying starts, which is why both file names are fetched inside it. Errors go to
        // the caller here, with no message as in OpenVolume.
        const std::unique_ptr<TVolume> vol = OpenTextAsVolume(bibleFile, rebuilt);
        idx = GetCacheFileName(bibleFile, u".idx"_s);
        idx3 = vol->Idx3Path();
    }
    GlobalUtils::FileCopy(idx, target, true);
    // The pair travels together: a side file left at the target from an
    // earlier version of the text would be taken for this one's.
    const QString target3 = target + u'3';
    if (QFileInfo::exists(idx3))
        GlobalUtils::FileCopy(idx3, target3, true);
    else if (QFileInfo::exists(target3) && !QFile::remove(target3))
        throw EInOutError(u"Cannot remove "_s + target3);
}
