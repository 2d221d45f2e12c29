#pragma once
// The editors of the Preferences dialog whose loading and saving is more
// than one control per key: the Bible texts list's saving, the highlight
// colour list, the spelling dictionary list and the custom dictionary, the
// file types, the auto-start entry and the additional popup Bibles. The
// dialog (uFrmClipViewOptions.h) places them and calls them in its load
// and save order.
//
// User-interface thread only.

#include "qvColors.h"
#include "qvVirtualStringTreeEx.h"

#include <QList>
#include <QListWidget>
#include <QObject>
#include <QPointer>
#include <QStandardItemModel>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QMenu;
class QMouseEvent;
class QResizeEvent;
class TMemIniFile;
class TFormPopup;
class TfrmSelectBibles;
class TVolume;
struct TBibleTextRec;

// ---- Bible texts ----

// What saving the Bible texts list changed.
struct TBibleTextsSaved {
    bool orderOrVisibilityChanged = false;
};
// Walks the rows top to bottom: visibility, order (only with saveOrder),
// short title (letter case ignored), font (case ignored) and size, each
// written to "bible:" + title and set on the volume when it differs.
// onRenamed and onFontChanged run per changed volume (the font callback
// once for a font and again for a size change).
TBibleTextsSaved SaveBibleTexts(const std::vector<TBibleTextRec>& rows, bool saveOrder, TMemIniFile* ini,
                                const std::function<void(TVolume*)>& onRenamed,
                                const std::function<void(TVolume*)>& onFontChanged);

// ---- Highlight colours ----

// The 15 highlight colours of the set that suits the list's background
// (dark or light), each row painted with its colour and "Sample Text #n".
// A click edits a row's colour, the right button offers "Default Highlight
// Colors".
class THighlightColorsList : public TVirtualStringTreeEx {
    Q_OBJECT
public:
    explicit THighlightColorsList(QWidget* parent = nullptr);
    // Reads "light_hlclrs" and "dark_hlclrs" (defaults when missing) into
    // GlobalSkins' tables and rebuilds the rows.
    void LoadColors(const TMemIniFile* ini);
    // Writes both tables back as "$XXXXXXXX" lists.
    void SaveColors(TMemIniFile* ini) const;
    // Whether the rows show the dark set (the list's background is dark).
    bool ShowsDark() const;
    // The colour of row n (1..15) of the shown set.
    TColor RowColor(int n) const;
    // A row clicked: the colour dialog on its colour; the chosen colour is
    // in force at once.
    void EditRow(int n);
    // "Default Highlight Colors": the shown set's key deleted at once, the
    // colours loaded again.
    void ResetShownSet();
    // Test seam: answers the colour dialog (current colour, the 16 custom
    // colours as "ColorA=RRGGBB"-style texts); nullopt = cancelled.
    std::function<std::optional<TColor>(TColor current, const QStringList& custom)> ChooseColor;
    // The store the reset deletes from (the one last loaded).
    TMemIniFile* Ini = nullptr;
    // A new skin may turn the background dark or light: the rows then show
    // the other set.
    void SkinChanged() override;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void Rebuild();
    void FitColumn();
    QStandardItemModel* FModel = nullptr;
};

// ---- Spelling dictionaries ----

struct TSpellDctItem {
    QString path;
    QString language;
    bool enabled = true;
};
// "spell.dcts.known" (path|language|path|language...) against
// "spell.dcts.disabled" (path| path| ...); a final "|" adds nothing; paths
// compared without letter case.
QList<TSpellDctItem> ParseSpellDcts(const QString& known, const QString& disabled);
// Each unchecked path followed by "|"; empty when all are checked.
QString DisabledSpellDctsText(const QList<TSpellDctItem>& items);

// The dictionary list: "language  |  path", checked unless switched off.
// A double click shows the dictionary file in the file manager.
class TSpellDctsList : public QListWidget {
    Q_OBJECT
public:
    explicit TSpellDctsList(QWidget* parent = nullptr);
    void Load(const TMemIniFile* ini);
    // Writes "spell.dcts.disabled" and has the spelling service reload.
    void Save(TMemIniFile* ini) const;
    QList<TSpellDctItem> Items() const;
    // An item was double-clicked: the file manager shows its dictionary
    // file selected in its folder (or the folder, when it can do no more).
    void ShowItemFile(int row);
};
// The custom word list: the user data folder + "customdct.txt".
QString DefaultCustomDctPath();
// What the box shows: "spell.custom.dct.path" when that file exists, else
// the default.
QString CustomDctPathShown(const TMemIniFile* ini);
// Only when the box differs from the stored path: the spelling service
// switches to it and the key is written (deleted for the default path).
// An empty box stands for the default path.
void SaveCustomDct(TMemIniFile* ini, const QString& boxText);
// Why the box's file cannot hold the custom word list (CustomDctFileProblem
// of the path the box stands for); empty when it can.
QString CustomDctBoxProblem(const QString& boxText);
// "Browse": a save-file dialog for text files in the user data folder; the
// name chosen, or empty when cancelled.
QString AskCustomDctPath(QWidget* parent);

// ---- File types ----

// The module extensions offered, in the list's order.
QStringList ModuleFileTypes();

// The file types as a check list; Changed() once the reader toggles one.
class TFileTypesList : public QListWidget {
    Q_OBJECT
public:
    explicit TFileTypesList(QWidget* parent = nullptr);
    // Checks the types registered for this program.
    void Load(const QString& programPath);
    void SelectAll();
    bool Changed() const { return FChanged; }
    void ClearChanged() { FChanged = false; }
    QStringList CheckedTypes() const;
    // When changed and at least one is checked: registers the checked
    // types for this program (never removes one). Raises as SetupShellExt.
    void RegisterIfChanged(const QString& programPath);

private:
    bool FChanged = false;
    bool FLoading = false;
};

// ---- Auto-start ----

// The desktop's auto-start entry of the program: "InTheBeginningWasQuorvel.desktop"
// in the user's auto-start folder ($XDG_CONFIG_HOME/autostart).
QString AutoStartEntryPath();
struct TAutoStartState {
    bool exists = false;     // an entry with a command was found
    bool start = false;      // its command runs this program, and the desktop does not skip it
    bool minimized = false;  // with "-minimized" (letter case ignored)
};
// The entry's command is read as the desktop reads it: the program path is
// its first, quoted argument.
TAutoStartState ReadAutoStart(const QString& programPath);
// Writes the entry (start), the program path quoted as one argument, or
// deletes it; false when it could not be written or deleted.
bool WriteAutoStart(const QString& programPath, bool start, bool minimized);

// ---- Additional popup Bibles ----

// "Choose Bibles...": the Bible chooser as a popup below its link label,
// made on first use during one showing of the dialog, its size kept in
// "popup.extra.bibles.popup.width"/".height".
class TPopupBiblesChooser : public QObject {
    Q_OBJECT
public:
    TPopupBiblesChooser(QLabel* anchor, QObject* parent = nullptr);
    ~TPopupBiblesChooser() override;
    void SetIni(TMemIniFile* ini) { FIni = ini; }
    // The label was clicked.
    void ShowPopup();
    // Made during this showing.
    bool Created() const;
    // Writes "popup.extra.bibles" and its order when made.
    void Save(TMemIniFile* ini) const;
    // The dialog closed: the chooser goes.
    void Free();
    TfrmSelectBibles* Chooser() const;

private:
    QPointer<QLabel> FAnchor;
    TMemIniFile* FIni = nullptr;
    QPointer<TFormPopup> FPopup;
    QPointer<TfrmSelectBibles> FChooser;
};
