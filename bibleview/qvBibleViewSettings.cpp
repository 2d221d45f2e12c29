/*
 * Turns one section of a settings store into a plain TBibleViewState and back. Loading does the
 * checking: ranged numbers pass through ReadInt, stored paths are made full, and the identity is
 * either new or made known to the counter that NewUniqueViewID and NoteUniqueViewID share under
 * one mutex. Saving writes the fields as they stand and only shortens the paths. Neither direction
 * consults the key table, which serves lookups, so a new key has to be added to the table, to the
 * load and to the save by hand. Stored views should be loaded before new ones are created, so that
 * the counter is already past their identities.
 */
#include "qvBibleViewSettings.h"

#include "qvMemIniFile.h"
#include "qvVersification.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutex>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

using K = TBVKeyType;
using D = TBVKeyDefault;

// The write order of SaveBibleViewState; keys only read (the active-verse
// amounts) and the per-Bible keys follow.
const TBVKeyInfo kKeys[] = {
    {u"dbv.view.type", K::Integer, u"1"},
    {u"dbv.current.volume", K::String, u""},
    {u"dbv.current.volume.path", K::String, u""},
    {u"dbv.current.verse", K::Integer, u"1"},
    {u"dbv.hl.vs.notes", K::Boolean, u"1"},
    {u"dbv.par.vols.vis.hor", K::String, u""},
    {u"dbv.par.vols.order.hor", K::String, u""},
    {u"dbv.par.vols.vis.ver", K::String, u""},
    {u"dbv.par.vols.order.ver", K::String, u""},
    {u"dbv.bibles.tlb.backcolor", K::Integer, u"536870911"},
    {u"dbv.vlid", K::Integer, u"-1"},
    {u"dbv.vl.grab.mode", K::Boolean, u"", D::None},
    {u"dbv.tab.multiline", K::Boolean, u"1"},
    {u"dbv.tab.moveitems", K::Boolean, u"1"},
    {u"dbv.tab.vertical.popup", K::Boolean, u"1"},
    {u"dbv.tab.interlinear.sticky", K::Boolean, u"1"},
    {u"dbv.tab.parallel.sticky", K::Boolean, u"1"},
    {u"dbv.tab.list.sticky", K::Boolean, u"1"},
    {u"dbv.tab.icons", K::Boolean, u"1"},
    {u"dbv.tlb", K::Boolean, u"1"},
    {u"dbv.par.vertical", K::Boolean, u"0"},
    {u"dbv.par.compare", K::Boolean, u"0"},
    {u"dbv.unique.view.id", K::String, u"", D::NewUniqueId},
    {u"dbv.grab.mode", K::Boolean, u"0"},
    {u"dbv.verse.target", K::Boolean, u"0"},
    {u"dbv.current.bible.set.name", K::String, u""},
    {u"dbv.vols.visible", K::String, u"", D::None},
    {u"dbv.vols.order", K::String, u"", D::None},
    {u"dbv.linked.views.ids", K::String, u"", D::None},
    {u"dbv.linked.views.active", K::Boolean, u"0"},
    {u"dbv.ppi", K::Integer, u"", D::ScreenPpi},
    {u"dbv.col.widths", K::String, u""},
    {u"dbv.col.widths.parallel.hor", K::String, u""},
    {u"dbv.col.widths.parallel.ver", K::String, u""},
    {u"dbv.background.image", K::String, u""},
    {u"dbv.background.style", K::Integer, u"0"},
    {u"dbv.active.verse.highlight.light", K::Integer, u"20"},
    {u"dbv.active.verse.highlight.dark", K::Integer, u"40"},
    {u"dbv.active.verse.color", K::Integer, u"8882567"},
    {u"color.idx.", K::Integer, u"-1", D::Fixed, true},
    {u"icon.png.", K::Picture, u"", D::Fixed, true},
};

// The identity counter: strictly increasing, never below the clock.
QMutex g_idLock;
// Read and changed only with g_idLock held. From 0 the first new identity takes the clock's value,
// unless a larger one was noted before.
qint64 g_lastId = 0;

// Both bounds belong to the range.
bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

// An integer key: the default when missing, unreadable or outside lo..hi.
int ReadInt(const TMemIniFile& ini, const QString& sec, const QString& key, int def, int lo, int hi)
{
    const int v = ini.ReadInteger(sec, key, def);
    // A value outside the range is not moved to the nearest bound: a light highlight of 300 with
    // the range -255..255 gives the default 20, not 255.
    return InRange(v, lo, hi) ? v : def;
}

}  // namespace

// The span looks at a static array, so it and pointers to its entries stay valid while the program
// runs.
std::span<const TBVKeyInfo> BibleViewStateKeys()
{
    return kKeys;
}

const TBVKeyInfo* FindBibleViewStateKey(QStringView key)
{
    for (const TBVKeyInfo& k : BibleViewStateKeys()) {
        // A prefix entry needs at least one character after its text: "color.idx.ABC" matches,
        // "color.idx." alone does not. Other entries must match in full. The loop variable has to
        // be a reference, because the address returned is that of the table entry.
        if (k.prefix ? key.startsWith(k.key, Qt::CaseInsensitive) && key.size() > k.key.size()
                     : key.compare(k.key, Qt::CaseInsensitive) == 0)
            return &k;
    }
    return nullptr;
}

// Works because the kinds are numbered 1 to 4 without a gap. A kind added after vtInterlinear
// needs a new upper bound here and in LoadBibleViewState.
bool IsValidViewType(int value) { return InRange(value, vtSingle, vtInterlinear); }

QString NewUniqueViewID()
{
    QMutexLocker lock(&g_idLock);
    // With the last identity at 1000, a clock at 5000 gives 5000, while a clock at 1000, or one
    // set back to 900, gives 1001.
    g_lastId = std::max(g_lastId + 1, QDateTime::currentMSecsSinceEpoch());
    return QString::number(g_lastId);
}

void NoteUniqueViewID(const QString& id)
{
    bool ok = false;
    // Text that is no number, or one too large for 64 bits, is ignored: it cannot equal an
    // identity made here, as those are the decimal digits of a qint64.
    const qint64 v = id.trimmed().toLongLong(&ok);
    if (!ok)
        return;
    QMutexLocker lock(&g_idLock);
    // The larger value wins, so noting an old identity never sets the counter back. After noting
    // 2000 the next new identity is at least 2001.
    g_lastId = std::max(g_lastId, v);
}

namespace {

// A file inside the program folder is stored relative to it, so that it is
// found again after the folder moved; any other file by its full path.
QString ToStoredPath(const QString& fullPath, const QString& programDir)
{
    if (fullPath.isEmpty() || programDir.isEmpty())
        return fullPath;
    const QString rel = QDir(programDir).relativeFilePath(fullPath);
    // With the program in /app, /app/img/a.png is stored as img/a.png. /data/a.png would become
    // ../data/a.png and so keeps its full path, as does a file on another Windows drive, for which
    // relativeFilePath returns an absolute path. An inside name that itself begins with two dots
    // is also kept in full, which still loads.
    if (QDir::isRelativePath(rel) && !rel.startsWith(u".."_s))
        return QDir::fromNativeSeparators(rel);
    return fullPath;
}

QString FromStoredPath(const QString& stored, const QString& programDir)
{
    // A value with a drive (":") or a root is a full path already.
    if (stored.isEmpty() || stored.contains(u':') || QDir::isAbsolutePath(stored) || programDir.isEmpty())
        return stored;
    // The reverse of ToStoredPath, but against the program folder of this run: img/a.png becomes
    // /new/img/a.png once the program lies in /new.
    return QDir::cleanPath(QDir(programDir).filePath(stored));
}

}  // namespace

QString BackgroundImageToStored(const QString& fullPath, const QString& programDir)
{
    return ToStoredPath(fullPath, programDir);
}

QString BackgroundImageFromStored(const QString& stored, const QString& programDir)
{
    return FromStoredPath(stored, programDir);
}

// The state begins with the struct's defaults. linkedViewsIds is not read and stays empty, so a
// caller that saves a loaded state has to fill it first, or an empty list is written.
TBibleViewState LoadBibleViewState(const TMemIniFile& ini, const QString& sec, int screenPpi,
                                   const QString& programDir)
{
    TBibleViewState s;
    s.viewType = ReadInt(ini, sec, BVKey::ViewType, vtSingle, vtSingle, vtInterlinear);
    s.currentVolume = ini.ReadString(sec, BVKey::CurrentVolume, QString());
    s.currentVolumePath = FromStoredPath(ini.ReadString(sec, BVKey::CurrentVolumePath, QString()), programDir);
    s.currentVerse = ReadInt(ini, sec, BVKey::CurrentVerse, 1, 1, VERSE_COUNT);
    s.hlVsWithNotes = ini.ReadBool(sec, BVKey::HlVsNotes, true);
    s.grabMode = ini.ReadBool(sec, BVKey::GrabMode, false);
    s.verseTarget = ini.ReadBool(sec, BVKey::VerseTarget, false);
    s.parVertical = ini.ReadBool(sec, BVKey::ParVertical, false);
    s.parVolsVisibleHor = ini.ReadString(sec, BVKey::ParVolsVisHor, QString());
    s.parVolsOrderHor = ini.ReadString(sec, BVKey::ParVolsOrderHor, QString());
    s.parVolsVisibleVer = ini.ReadString(sec, BVKey::ParVolsVisVer, QString());
    s.parVolsOrderVer = ini.ReadString(sec, BVKey::ParVolsOrderVer, QString());
    s.parCompare = ini.ReadBool(sec, BVKey::ParCompare, false);
    s.currentBibleSetName = ini.ReadString(sec, BVKey::CurrentBibleSetName, QString());
    s.biblesToolbarBackColor = ini.ReadInteger(sec, BVKey::BiblesTlbBackColor, clNone);
    s.activeVerseHighlightLight = ReadInt(ini, sec, BVKey::ActiveVerseHighlightLight, 20, -255, 255);
    s.activeVerseHighlightDark = ReadInt(ini, sec, BVKey::ActiveVerseHighlightDark, 40, -255, 255);
    s.activeVerseColor = ini.ReadInteger(sec, BVKey::ActiveVerseColor, NoActiveVerseColor);
    s.toolbarVisible = ini.ReadBool(sec, BVKey::Tlb, true);
    s.tabMultiline = ini.ReadBool(sec, BVKey::TabMultiline, true);
    s.tabMoveItems = ini.ReadBool(sec, BVKey::TabMoveItems, true);
    s.tabVerticalPopup = ini.ReadBool(sec, BVKey::TabVerticalPopup, true);
    s.tabIcons = ini.ReadBool(sec, BVKey::TabIcons, true);
    s.tabInterlinearSticky = ini.ReadBool(sec, BVKey::TabInterlinearSticky, true);
    s.tabParallelSticky = ini.ReadBool(sec, BVKey::TabParallelSticky, true);
    s.tabListSticky = ini.ReadBool(sec, BVKey::TabListSticky, true);
    // Two steps, so that a bad screen value never becomes the default: a screenPpi of 0 gives 96,
    // and a stored 5, being below MinViewPpi, then gives 96 as well.
    const int ppiDef = InRange(screenPpi, MinViewPpi, MaxViewPpi) ? screenPpi : 96;
    s.ppi = ReadInt(ini, sec, BVKey::Ppi, ppiDef, MinViewPpi, MaxViewPpi);
    s.colWidths = ini.ReadString(sec, BVKey::ColWidths, QString());
    s.colWidthsParHor = ini.ReadString(sec, BVKey::ColWidthsParallelHor, QString());
    s.colWidthsParVer = ini.ReadString(sec, BVKey::ColWidthsParallelVer, QString());
    s.uniqueViewID = ini.ReadString(sec, BVKey::UniqueViewId, QString()).trimmed();
    // ini is const here, so a new identity lives only in the returned state until that is saved;
    // another load before then gives a different one.
    if (s.uniqueViewID.isEmpty())
        s.uniqueViewID = NewUniqueViewID();
    else
        NoteUniqueViewID(s.uniqueViewID);
    s.linkedViewsActive = ini.ReadBool(sec, BVKey::LinkedViewsActive, false);
    // The presence of the key alone tells that there is a verse list. An unreadable number still
    // sets hasVerseList, with vlid at -1.
    s.hasVerseList = ini.ValueExists(sec, BVKey::Vlid);
    s.vlid = ReadInt(ini, sec, BVKey::Vlid, -1, -1, std::numeric_limits<int>::max());
    s.vlGrabMode = ini.ReadBool(sec, BVKey::VlGrabMode, false);
    // The style lives in the low 7 bits; the upper bits are not ours.
    const int style = ini.ReadInteger(sec, BVKey::BackgroundStyle, bgNone) & 0x7F;
    // A stored 0x85 is masked to 5, bgTopLeft. A masked value above 8, such as 9, gives bgNone.
    s.backgroundStyle = InRange(style, bgNone, bgBottomRight) ? style : bgNone;
    s.backgroundImage = BackgroundImageFromStored(ini.ReadString(sec, BVKey::BackgroundImage, QString()), programDir);
    return s;
}

// No field is checked against its range here; a bad value is caught only by the next
// LoadBibleViewState.
void SaveBibleViewState(const TBibleViewState& s, TMemIniFile& ini, const QString& sec, const TMemIniFile* running,
                        const QString& programDir)
{
    ini.WriteInteger(sec, BVKey::ViewType, s.viewType);
    ini.WriteString(sec, BVKey::CurrentVolume, s.currentVolume);
    ini.WriteString(sec, BVKey::CurrentVolumePath, ToStoredPath(s.currentVolumePath, programDir));
    ini.WriteInteger(sec, BVKey::CurrentVerse, s.currentVerse);
    ini.WriteBool(sec, BVKey::HlVsNotes, s.hlVsWithNotes);
    ini.WriteString(sec, BVKey::ParVolsVisHor, s.parVolsVisibleHor);
    ini.WriteString(sec, BVKey::ParVolsOrderHor, s.parVolsOrderHor);
    ini.WriteString(sec, BVKey::ParVolsVisVer, s.parVolsVisibleVer);
    ini.WriteString(sec, BVKey::ParVolsOrderVer, s.parVolsOrderVer);
    ini.WriteInteger(sec, BVKey::BiblesTlbBackColor, s.biblesToolbarBackColor);
    // Left out without a verse list, because LoadBibleViewState takes the mere presence of the
    // vlid key as a sign of one.
    if (s.hasVerseList) {
        ini.WriteInteger(sec, BVKey::Vlid, s.vlid);
        ini.WriteBool(sec, BVKey::VlGrabMode, s.vlGrabMode);
    }
    ini.WriteBool(sec, BVKey::TabMultiline, s.tabMultiline);
    ini.WriteBool(sec, BVKey::TabMoveItems, s.tabMoveItems);
    ini.WriteBool(sec, BVKey::TabVerticalPopup, s.tabVerticalPopup);
    ini.WriteBool(sec, BVKey::TabInterlinearSticky, s.tabInterlinearSticky);
    ini.WriteBool(sec, BVKey::TabParallelSticky, s.tabParallelSticky);
    ini.WriteBool(sec, BVKey::TabListSticky, s.tabListSticky);
    ini.WriteBool(sec, BVKey::TabIcons, s.tabIcons);
    ini.WriteBool(sec, BVKey::Tlb, s.toolbarVisible);
    ini.WriteBool(sec, BVKey::ParVertical, s.parVertical);
    ini.WriteBool(sec, BVKey::ParCompare, s.parCompare);
    ini.WriteString(sec, BVKey::UniqueViewId, s.uniqueViewID);
    ini.WriteBool(sec, BVKey::GrabMode, s.grabMode);
    ini.WriteBool(sec, BVKey::VerseTarget, s.verseTarget);
    ini.WriteString(sec, BVKey::CurrentBibleSetName, s.currentBibleSetName);
    // The view's own choice of Bibles lives in the running configuration;
    // a layout taken from it must carry that choice along.
    if (running && running != &ini) {
        // A key that running lacks is not written, so a missing choice does not turn into an empty
        // one.
        for (const QString& key : {BVKey::VolsVisible, BVKey::VolsOrder})
            if (running->ValueExists(sec, key))
                ini.WriteString(sec, key, running->ReadString(sec, key, QString()));
    }
    ini.WriteString(sec, BVKey::LinkedViewsIds, s.linkedViewsIds.join(u','));
    ini.WriteBool(sec, BVKey::LinkedViewsActive, s.linkedViewsActive);
    ini.WriteInteger(sec, BVKey::Ppi, s.ppi);
    ini.WriteString(sec, BVKey::ColWidths, s.colWidths);
    ini.WriteString(sec, BVKey::ColWidthsParallelHor, s.colWidthsParHor);
    ini.WriteString(sec, BVKey::ColWidthsParallelVer, s.colWidthsParVer);
    ini.WriteString(sec, BVKey::BackgroundImage, BackgroundImageToStored(s.backgroundImage, programDir));
    ini.WriteInteger(sec, BVKey::BackgroundStyle, s.backgroundStyle);
}
