#pragma once
// The saved state of a Bible view.
//
// A Bible view keeps what it shows (kind, Bible, verse), its parallel
// choice, its tab-bar options, zoom, column widths, background, identity and
// the views it follows in its own section of a settings store ("tlbx." +
// the frame's name). This unit is the one table of those keys
// (BibleViewStateKeys) and the reading and writing of them, kept apart from
// the widget: LoadBibleViewState gives a plain TBibleViewState that the view
// then applies, SaveBibleViewState writes one back. The display keys that the
// renderer reads from the same section belong to the render preparation.
//
// Reading never leaves a half-valid state behind: a key that is missing, a
// number that cannot be read and a value outside its range all take the
// key's default, so a damaged section still gives a usable view.

#include "qvColors.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <span>

class TMemIniFile;

// ---- The keys ----

namespace BVKey {
inline const QString ViewType = QStringLiteral("dbv.view.type");
inline const QString CurrentVolume = QStringLiteral("dbv.current.volume");
inline const QString CurrentVolumePath = QStringLiteral("dbv.current.volume.path");
inline const QString CurrentVerse = QStringLiteral("dbv.current.verse");
inline const QString HlVsNotes = QStringLiteral("dbv.hl.vs.notes");
inline const QString GrabMode = QStringLiteral("dbv.grab.mode");
inline const QString VerseTarget = QStringLiteral("dbv.verse.target");
inline const QString ParVertical = QStringLiteral("dbv.par.vertical");
inline const QString ParVolsVisHor = QStringLiteral("dbv.par.vols.vis.hor");
inline const QString ParVolsVisVer = QStringLiteral("dbv.par.vols.vis.ver");
inline const QString ParVolsOrderHor = QStringLiteral("dbv.par.vols.order.hor");
inline const QString ParVolsOrderVer = QStringLiteral("dbv.par.vols.order.ver");
inline const QString ParCompare = QStringLiteral("dbv.par.compare");
inline const QString CurrentBibleSetName = QStringLiteral("dbv.current.bible.set.name");
inline const QString BiblesTlbBackColor = QStringLiteral("dbv.bibles.tlb.backcolor");
inline const QString ActiveVerseHighlightLight = QStringLiteral("dbv.active.verse.highlight.light");
inline const QString ActiveVerseHighlightDark = QStringLiteral("dbv.active.verse.highlight.dark");
inline const QString ActiveVerseColor = QStringLiteral("dbv.active.verse.color");
inline const QString Tlb = QStringLiteral("dbv.tlb");
inline const QString TabMultiline = QStringLiteral("dbv.tab.multiline");
inline const QString TabMoveItems = QStringLiteral("dbv.tab.moveitems");
inline const QString TabVerticalPopup = QStringLiteral("dbv.tab.vertical.popup");
inline const QString TabIcons = QStringLiteral("dbv.tab.icons");
inline const QString TabInterlinearSticky = QStringLiteral("dbv.tab.interlinear.sticky");
inline const QString TabParallelSticky = QStringLiteral("dbv.tab.parallel.sticky");
inline const QString TabListSticky = QStringLiteral("dbv.tab.list.sticky");
inline const QString Ppi = QStringLiteral("dbv.ppi");
inline const QString ColWidths = QStringLiteral("dbv.col.widths");
inline const QString ColWidthsParallelHor = QStringLiteral("dbv.col.widths.parallel.hor");
inline const QString ColWidthsParallelVer = QStringLiteral("dbv.col.widths.parallel.ver");
inline const QString UniqueViewId = QStringLiteral("dbv.unique.view.id");
inline const QString LinkedViewsIds = QStringLiteral("dbv.linked.views.ids");
inline const QString LinkedViewsActive = QStringLiteral("dbv.linked.views.active");
inline const QString Vlid = QStringLiteral("dbv.vlid");
inline const QString VlGrabMode = QStringLiteral("dbv.vl.grab.mode");
inline const QString VolsVisible = QStringLiteral("dbv.vols.visible");
inline const QString VolsOrder = QStringLiteral("dbv.vols.order");
inline const QString BackgroundStyle = QStringLiteral("dbv.background.style");
inline const QString BackgroundImage = QStringLiteral("dbv.background.image");
// Per Bible: key prefix + the Bible's Title.
inline const QString ColorIdxPrefix = QStringLiteral("color.idx.");
inline const QString IconPngPrefix = QStringLiteral("icon.png.");
}  // namespace BVKey

// Kinds of stored value. Picture is binary data kept by the store as text.
enum class TBVKeyType { Integer, Boolean, String, Picture };

// Where the default of a key comes from when it is not a fixed value.
enum class TBVKeyDefault {
    Fixed,         // the text in def
    ScreenPpi,     // the resolution of the view's window
    NewUniqueId,   // a fresh NewUniqueViewID()
    None,          // the key is only written; nothing is read back here
};

struct TBVKeyInfo {
    QStringView key;
    TBVKeyType type;
    QStringView def;  // the fixed default as the store would write it
    TBVKeyDefault defKind = TBVKeyDefault::Fixed;
    bool prefix = false;  // the key is this text + a Bible's Title
};

// Every view-state key of a Bible view section, in the order they are
// written (the per-Bible keys last).
std::span<const TBVKeyInfo> BibleViewStateKeys();
// The entry of a key (exact name, compared without regard to case as the
// store does); null for a key not in the table.
const TBVKeyInfo* FindBibleViewStateKey(QStringView key);

// ---- Values ----

// The view kinds (TViewType); the tab kinds use the same numbers.
enum TViewType : unsigned char {
    vtSingle = 1,
    vtParallel = 2,
    vtList = 3,
    vtInterlinear = 4,
};
bool IsValidViewType(int value);

// How the reader draws its background picture.
enum TBackgroundStyle {
    bgNone = 0,
    bgStretched = 1,
    bgTiled = 2,
    bgTiledAndScrolled = 3,
    bgCentered = 4,
    bgTopLeft = 5,
    bgTopRight = 6,
    bgBottomLeft = 7,
    bgBottomRight = 8,
};

// Stands for "no colour of its own" in "dbv.active.verse.color".
inline constexpr int NoActiveVerseColor = 8882567;  // 0x878987

// Resolutions accepted for "dbv.ppi" (zooming out steps by 4 while above 10,
// so it can end at 7); anything else is damage and the screen's resolution
// is taken instead.
inline constexpr int MinViewPpi = 7;
inline constexpr int MaxViewPpi = 2400;

// A new identity for a view: decimal digits, never the same twice in one
// run and never one given out in an earlier run (the counter starts at the
// current time in milliseconds and only goes up). A second view created in
// the same millisecond therefore still gets an identity of its own.
QString NewUniqueViewID();
// Makes the counter pass an identity read back from a store, so that a new
// view never takes the identity of a loaded one.
void NoteUniqueViewID(const QString& id);

// The state of a view as stored. Fields follow the key table.
struct TBibleViewState {
    int viewType = vtSingle;
    QString currentVolume;  // Title; empty in the parallel and list kinds
    // The Bible's text file: two Bibles may share a Title (a whole Bible and
    // a New Testament of the same name), the file tells them apart. Full
    // path in memory; empty with currentVolume.
    QString currentVolumePath;
    int currentVerse = 1;   // verse index 1..31102
    bool hlVsWithNotes = true;
    bool grabMode = false;
    bool verseTarget = false;
    bool parVertical = false;
    QString parVolsVisibleHor, parVolsVisibleVer;
    QString parVolsOrderHor, parVolsOrderVer;
    bool parCompare = false;
    QString currentBibleSetName;
    TColor biblesToolbarBackColor = clNone;
    int activeVerseHighlightLight = 20;
    int activeVerseHighlightDark = 40;
    int activeVerseColor = NoActiveVerseColor;
    bool toolbarVisible = true;
    bool tabMultiline = true;
    bool tabMoveItems = true;
    bool tabVerticalPopup = true;
    bool tabIcons = true;
    bool tabInterlinearSticky = true;
    bool tabParallelSticky = true;
    bool tabListSticky = true;
    int ppi = 96;
    QString colWidths, colWidthsParHor, colWidthsParVer;
    QString uniqueViewID;
    QStringList linkedViewsIds;  // written only; the main window reads them
    bool linkedViewsActive = false;
    // The embedded verse list: its keys are written only when it exists.
    bool hasVerseList = false;
    int vlid = -1;
    bool vlGrabMode = false;
    int backgroundStyle = bgNone;
    QString backgroundImage;  // full path in memory; empty for none

    bool operator==(const TBibleViewState&) const = default;
};

// Reads the state from section of ini. screenPpi is the default of "dbv.ppi".
// A missing "dbv.unique.view.id" gets NewUniqueViewID(); a stored one is
// passed to NoteUniqueViewID. The Bible's file and the background picture
// come back as full paths: a stored relative path is taken against
// programDir.
TBibleViewState LoadBibleViewState(const TMemIniFile& ini, const QString& section, int screenPpi,
                                   const QString& programDir);

// Writes the state into section of ini in the fixed key order. The verse-list
// keys are written only with hasVerseList. "dbv.vols.visible" and
// "dbv.vols.order" are copied from the same section of running (the
// program's configuration store) when given and when it holds them. The
// Bible's file and a background picture inside programDir are stored
// relative to it, so they are found again after the folder moved.
void SaveBibleViewState(const TBibleViewState& state, TMemIniFile& ini, const QString& section,
                        const TMemIniFile* running, const QString& programDir);

// The background picture path as stored and back again.
QString BackgroundImageToStored(const QString& fullPath, const QString& programDir);
QString BackgroundImageFromStored(const QString& stored, const QString& programDir);
