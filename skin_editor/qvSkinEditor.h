#pragma once
// The skin editor's logic, without widgets: the inspector's values, the
// element clipboard, the modified flag and the questions before a skin is
// dropped or saved.
//
// TSkinEditor works on the manager's CurrentSkin() in place. It owns what
// the main window would otherwise keep in fields (the file path, the
// modified flag, the selected element, the element clipboard) and asks the
// window, through ISkinEditorHost, whatever needs the reader or the screen:
// the Yes/No/Cancel question, the file dialogs, warnings, the picture of the
// preview, and putting a changed skin in force. Tests answer those with a
// fake host.
//
// Saving: the ".skn" file and then its ".png" picture beside it are each
// written to a temporary file in the target folder and renamed over the
// target, so a failed save leaves both old files as they were; the reader
// is told why in a warning, and the skin stays modified. The path and the
// caption take a newly chosen file only once the skin file is written.
//
// The modified flag is set by every change to the skin: inspector stores,
// pastes, and edits of the name, author and versions (only when they
// change something). Save, New and Open clear it.

#include "qvSkin.h"

#include <QList>
#include <QString>

#include <array>

// The values the inspector shows: the skin's properties and the selected
// element's body, borders and text colour. A type of -1 means no item is
// chosen in its box; storing it leaves the element's type alone.
struct TInspectorValues {
    QString Name;
    QString Author;
    int VerMaj = 1;
    int VerMin = 0;
    bool OfficeIcons = false;
    bool OfficeMenu = false;
    bool OfficeStatusBar = false;
    int BodyType = 0;
    std::array<TColor, 4> BodyColors{clNone, clNone, clNone, clNone};
    int BorderType = 0;
    std::array<TColor, 4> BorderColors{clNone, clNone, clNone, clNone};
    TColor TextColor = clNone;

    bool operator==(const TInspectorValues&) const = default;
};

// One component of the element list with the states it has, in state order.
struct TElementEntry {
    TSpTBXSkinComponentsType Component;
    QString Caption;
    QList<TSpTBXSkinStatesType> States;
};

// What the editor asks of its window.
class ISkinEditorHost {
public:
    virtual ~ISkinEditorHost() = default;
    // A question with Yes, No and Cancel and a warning icon: IDYES, IDNO or
    // IDCANCEL (qvPrompt.h).
    virtual int AskYesNoCancel(const QString& text, const QString& caption) = 0;
    // A message with a warning icon and an OK button.
    virtual void Warn(const QString& text, const QString& caption) = 0;
    // The save and open dialogs: the chosen file, empty on Cancel.
    virtual QString ChooseSaveFile(const QString& current) = 0;
    virtual QString ChooseOpenFile(const QString& current) = 0;
    // The "New Skin" dialog: true when it closed with OK (it has made the
    // current skin the new skin by then).
    virtual bool RunNewSkinDialog() = 0;
    // Writes the PNG picture of the preview to the file; false with the
    // reason when it cannot.
    virtual bool WriteScreenshot(const QString& pngFile, QString* error) = 0;
    // The current skin was changed in place: tell the skinned controls,
    // recompute the shared colours and repaint the element list.
    virtual void ApplySkinChanges() = 0;
};

enum class TPasteKind { All, Body, Borders, Text };

class TSkinEditor {
public:
    static const QString ProgramName;         // "Hueloomery"
    static const QString SaveChangesQuestion;  // "Save changes to the current skin?"
    static const QString EmptyNameMessage;     // "The Skin Name cannot be empty. ..."
    static const QString TakenNameMessage;     // a name Quorvel keeps for its own skins; %1 the name
    static const QString ReplaceQuestion;      // "... already exists. Replace it?"; %1 the file

    TSkinEditor(TSkinManager& skins, ISkinEditorHost& host);

    TSkinOptions& Skin() { return FSkins.CurrentSkin(); }
    const TSkinOptions& Skin() const { return FSkins.CurrentSkin(); }

    // The 33 components sorted by caption without regard to case, each with
    // the states it allows.
    static QList<TElementEntry> ElementList();

    // The element the inspector edits (the first of the list at start).
    void SelectElement(TSpTBXSkinComponentsType component, TSpTBXSkinStatesType state);
    TSpTBXSkinComponentsType SelectedComponent() const { return FComponent; }
    TSpTBXSkinStatesType SelectedState() const { return FState; }
    TSkinOptionCategory& SelectedElement() { return Skin().Options(FComponent, FState); }

    // The inspector's values from the current skin and the selected element.
    TInspectorValues LoadInspector() const;
    // Writes the values into the skin and the selected element, sets the
    // modified flag and has the window apply the skin.
    void StoreInspector(const TInspectorValues& values);
    // Writes only name, author and versions; the skin is not applied (they
    // do not show in the preview). Sets the modified flag when any of them
    // changes.
    void StoreProperties(const QString& name, const QString& author, int verMaj, int verMin);

    // The element clipboard: Copy takes the selected element whole; the
    // pastes put the whole clipboard or one part of it into the selected
    // element, set the modified flag and have the window apply the skin.
    // Before the first Copy there is nothing to paste: a paste then changes
    // nothing and gives false.
    void Copy();
    bool Paste(TPasteKind kind);
    bool HasClipboard() const { return FHasClipboard; }
    const TSkinOptionCategory& Clipboard() const { return FClipboard; }

    bool Modified() const { return FModified; }
    QString FilePath() const { return FFilePath; }
    // "Untitled - Hueloomery" or "<file name> - Hueloomery".
    QString Caption() const;

    // Before the skin is dropped: true when it may go (not modified, No, or
    // Yes and a save that worked).
    bool ConfirmSaveChanges();
    // Saves to the file (asking for one for saveAs or when the file is gone)
    // with the picture beside it; true when both were written. A chosen
    // file without the extension ".skn" gets it (asking before an existing
    // file of that name is replaced); a symbolic link stays a link.
    bool SaveSkin(bool saveAs);
    // New and Open: each asks ConfirmSaveChanges first; true when the
    // current skin was replaced (untitled and clean after New, titled and
    // clean after Open). The selection goes back to the first element.
    bool New();
    bool Open();
    // Loads a file into the current skin; on failure the reader is told why
    // and the skin, path and flag stay as they were.
    bool OpenFile(const QString& fileName);

    // A name made only of blanks and control characters (or nothing).
    static bool IsBlankName(const QString& name);
    // "Default" or the name of a skin Quorvel comes with (letter case
    // ignored): Quorvel would leave a file of that name out of its list.
    static bool IsTakenName(const QString& name);
    // The program's version as "a.b.c.d".
    static QString FileVersionString();

    // The file the save dialog proposes.
    QString SaveProposal() const;

private:
    bool WriteFiles(const QString& fileName);
    void SelectFirstElement();

    TSkinManager& FSkins;
    ISkinEditorHost& FHost;
    QString FFilePath;
    bool FModified = false;
    TSpTBXSkinComponentsType FComponent = skncButton;
    TSpTBXSkinStatesType FState = sknsNormal;
    TSkinOptionCategory FClipboard;
    bool FHasClipboard = false;
};
