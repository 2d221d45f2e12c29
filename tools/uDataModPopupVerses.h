#pragma once
// The verse popup menu: one menu that acts on a set of verses wherever
// verses are offered. It names the verses and the Bible it acts on, copies
// them in the saved copy format, copies and pastes them into the editor of
// a chosen book view, and adds them to the verse list of the active or a
// chosen Bible view. Callers pop up popupVerses, or have its items linked
// into a submenu of their own (the same actions appear there).
//
// Views are held as QPointers and asked for again on every preparation; a
// view closed while the menu is open is skipped. The paste into an editor
// is a queued call (the clipboard is read when the editor pastes, after
// the menu has closed); adding to a verse list is a direct call.
//
// A range is handed to a verse list in entries of at most 256 verses
// (span 255): a longer range becomes several entries, none is cut.
//
// User-interface thread only.

#include "qvVersification.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QWidget;
class TVolume;
using TVolumes = QList<TVolume*>;

// A view offered as a target: the view and its caption.
struct TPopupViewInfo {
    QPointer<QWidget> view;
    QString caption;
};

// What the menu asks of the program; bound by the start-up code. Members
// left empty answer as noted.
struct TPopupVersesHost {
    // Book views that have an editor, in order; empty: none.
    std::function<QList<TPopupViewInfo>()> BookViewsWithEditor;
    // Pastes the clipboard into a book view's editor; empty: nothing.
    std::function<void(QWidget* bookView)> PasteToEditor;
    // Bible views, in order; empty: none.
    std::function<QList<TPopupViewInfo>()> BibleViewsInfo;
    // The active Bible view, one made when there is none; empty: none.
    std::function<QWidget*()> ActiveBibleView;
    // The main window's current Bible; empty: none.
    std::function<TVolume*()> CurrentVolume;
};
void BindPopupVersesHost(TPopupVersesHost host);
// Whether a book view with an editor exists (a paste target).
bool HasBookViewsWithEditor();

class TdataModPopupVerses : public QObject {
    Q_OBJECT
public:
    explicit TdataModPopupVerses(QObject* parent = nullptr);
    ~TdataModPopupVerses() override;

    // Prepares the menu for the verses; with mis, that submenu gets the
    // menu's items as well.
    void PreparePopup(const TBCVRs& bcvrs, QMenu* mis, const TVolumes& Vols);
    // Prepares the menu and copies the editor entries into item.
    void PopulateWithPasteToEditorSubItems(const TBCVRs& bcvrs, QMenu* item, const TVolumes& Vols);
    // Editor entries that only paste (the caller has copied already).
    void PrepareCopytoUserEditorPopup();
    void PopulateWithPasteToUserEditorSubItems(QMenu* item);
    TVolumes GetVolumes() const { return FVols; }
    TBCVRs SingleVerses() const { return FBCVRs; }

    // The entries "Add to list" hands to one Bible view: (further verses)
    // shl 16 or the first verse's index, at most 256 verses each.
    static QList<quint32> ListEntries(const TBCVRs& ranges);

    void mnuCopyClick();
    void mnuPasteToListClick();
    void OnPasteToListMultiClick(QWidget* bibleView);
    void OnSendToEditorItemClick(QWidget* bookView, bool copyFirst);

    QMenu* popupVerses;
    QAction* lblVerses;
    QAction* mnuCopy;
    QMenu* mnuSendToEditor;
    QAction* mnuPasteToList;
    QMenu* mnuPasteToListMulti;

private:
    void FillEditorEntries(QMenu* menu, bool copyFirst);
    void ShowGuideOver(QWidget* view);
    void HideGuide();
    // The guide goes when menu, a caller's submenu, closes.
    void HideGuideWhenClosed(QMenu* menu);

    TBCVRs FBCVRsOrig;
    TBCVRs FBCVRs;
    TVolumes FVols;
};

// The one menu, made at start (and by tests).
extern TdataModPopupVerses* dataModPopupVerses;
