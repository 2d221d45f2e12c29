#pragma once
// Skins: the look of the program's controls as data.
//
// How the program uses this library
//  - At start the main window makes one TSkinManager and, for "skin.path",
//    AddSkinFile; then SetSkin(<"skin" of the configuration>), falling back
//    to TSkinManager::DefaultSkinName when that fails. The Skin menu adds
//    the ".skn" files the file registry knows (AddSkinFile) as it opens.
//  - The Skin menu lists SkinList() (the built-in skin first, then the file
//    skins), StyleList() (the platform styles) and NoSkinName ("Default").
//    A hover preview is SetSkin(key); closing the menu without a click is
//    SetSkin(<the key remembered on opening>). Shift-click: ReloadSkin(key).
//  - The shell connects SkinChanged to ApplyCurrentSkin (qvSkinStyle.h),
//    which puts the choice in force for the whole application, and to its
//    own refresh, which calls UpdateSkinColorGlobals(manager) to fill the
//    g_clSkn* colours of qvGlobalsSkin.h.
//  - The skin inspector window is TfrmSkinInspector (qvSkinInspector.h).
// How the skin editor uses it
//  - AddSkin("EditorSkin", <its FillOptions>) and SetSkin("EditorSkin");
//    it edits CurrentSkin() in place: the properties (SkinName, ...) and
//    Options(component, state), listing the components and states with
//    ComponentName/StateName/StateAllowed and the type boxes with
//    BodyTypeNames/BorderTypeNames; after each change it calls
//    BroadcastSkinNotification(). Open is CurrentSkin().LoadFromFile,
//    Save is CurrentSkin().SaveToFile. PaintSkinElement (qvSkinStyle.h)
//    draws one element for its list and preview.
//
// The model: a skin has a name, an author, a major and a minor version, the
// three Office switches, and for every component in every state an option
// category: a body entry and a borders entry (a fill type and four colours)
// and a text colour. A colour that is clNone means "not set"; an entry whose
// four colours are all unset is empty, and painting leaves it to the
// platform style. States a component does not have are always empty.
//
// The ".skn" file is UTF-8 INI text (core's TMemIniFile rules): section
// "Skin" with Name, Author, VerMaj, VerMin, OfficeIcons, OfficeMenu and
// OfficeStatusBar, then one section "<Component>.<State>" per element with
// "Body" and "Borders" (type, colour 1, colour 2, colour 3, colour 4) and
// "TextColor". Colours are "$00BBGGRR" (or "$FF0000nn" for a system colour)
// or "none". Reading starts from "Office 2010 Blue": what a file leaves out,
// or gives in a form that cannot be read, keeps that skin's value (each
// such item traced); a file that cannot be read, or holds no "Skin" section
// with a name, is not a skin and is refused with a trace line.

#include "qvColors.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <vector>

enum TSpTBXSkinComponentsType : int {
    skncDock,
    skncDockablePanel,
    skncDockablePanelTitleBar,
    skncGutter,
    skncMenuBar,
    skncOpenToolbarItem,
    skncPanel,
    skncPopup,
    skncSeparator,
    skncSplitter,
    skncStatusBar,
    skncStatusBarGrip,
    skncTabBackground,
    skncTabToolbar,
    skncToolbar,
    skncToolbarGrip,
    skncWindow,
    skncWindowTitleBar,
    skncMenuBarItem,
    skncMenuItem,
    skncToolbarItem,
    skncButton,
    skncCheckBox,
    skncEditButton,
    skncListItem,
    skncRadioButton,
    skncTab,
    skncEditFrame,
    skncHeader,
    skncLabel,
    skncProgressBar,
    skncTrackBar,
    skncTrackBarButton,
};
constexpr int kSkinComponentCount = skncTrackBarButton + 1;

enum TSpTBXSkinStatesType : int {
    sknsNormal,
    sknsDisabled,
    sknsHotTrack,
    sknsPushed,
    sknsChecked,
    sknsCheckedAndHotTrack,
};
constexpr int kSkinStateCount = sknsCheckedAndHotTrack + 1;

// Body fill types, by number (BodyTypeNames gives their names): 0 solid
// (colour 1), 1 and 2 a simple gradient from colour 1 to colour 2, the
// other kinds two-tone gradients (colour 1 to 2 in the first part, colour 3
// to 4 in the rest). Odd numbers run top to bottom, even ones (from 2) left
// to right.
enum TSkinBodyType : int { sknbSolid = 0, sknbGradient = 1, sknbLastBodyType = 10 };
// Border types: 0 rectangle, 1 rounded, 2 double rounded. The four colours
// are the outer top-left, outer bottom-right, inner top-left and inner
// bottom-right lines.
enum TSkinBorderType : int { sknbRectangle = 0, sknbRounded = 1, sknbDoubleRounded = 2 };

struct TSkinOptionEntry {
    int SkinType = 0;
    std::array<TColor, 4> Colors{clNone, clNone, clNone, clNone};

    bool IsEmpty() const;
    bool operator==(const TSkinOptionEntry&) const = default;
};

struct TSkinOptionCategory {
    TSkinOptionEntry Body;
    TSkinOptionEntry Borders;
    TColor TextColor = clNone;

    bool IsEmpty() const { return Body.IsEmpty() && Borders.IsEmpty() && TextColor == clNone; }
    bool operator==(const TSkinOptionCategory&) const = default;
};

class TSkinOptions {
public:
    QString SkinName;
    QString SkinAuthor;
    int VerMaj = 1;
    int VerMin = 0;
    bool OfficeIcons = false;
    bool OfficeMenu = false;
    bool OfficeStatusBar = false;

    // Every element empty and the properties at their defaults.
    void Reset();

    TSkinOptionCategory& Options(TSpTBXSkinComponentsType component, TSpTBXSkinStatesType state);
    const TSkinOptionCategory& Options(TSpTBXSkinComponentsType component, TSpTBXSkinStatesType state) const;
    // Every state of one component takes those of another.
    void CopyOptions(TSpTBXSkinComponentsType from, TSpTBXSkinComponentsType to);

    // The colour text is drawn in: the element's own, else that of the
    // component's normal state; clNone when neither is set.
    TColor GetTextColor(TSpTBXSkinComponentsType component, TSpTBXSkinStatesType state) const;
    // One colour that stands for the element's body (a solid body's colour,
    // the mean of a gradient's colours); clNone when the body is empty.
    TColor GetFillColor(TSpTBXSkinComponentsType component, TSpTBXSkinStatesType state) const;

    // Reads a ".skn" file (see the top of this file). On failure nothing
    // changes, false is returned with the reason in error, and it is traced.
    bool LoadFromFile(const QString& fileName, QString* error = nullptr);
    // The same from the file's lines (tests, and the file reader above).
    bool LoadFromLines(const QStringList& lines, const QString& origin, QString* error = nullptr);
    // Writes the skin as a ".skn" file, replacing it only once the new text
    // is complete on the disk; false with the reason when it cannot.
    bool SaveToFile(const QString& fileName, QString* error = nullptr) const;
    QStringList ToLines() const;

    // Empties the states a component does not have (after copies).
    void ClearDisallowedStates();

    bool operator==(const TSkinOptions&) const = default;

    // Names as the ".skn" file and the skin editor show them.
    static QString ComponentName(TSpTBXSkinComponentsType component);
    static QString StateName(TSpTBXSkinStatesType state);
    // -1 when the name is none of them (letter case ignored).
    static int ComponentFromName(const QString& name);
    static int StateFromName(const QString& name);
    static bool StateAllowed(TSpTBXSkinComponentsType component, TSpTBXSkinStatesType state);
    static QStringList BodyTypeNames();
    static QStringList BorderTypeNames();
    // The text with every control character (line breaks included) turned
    // into a blank: a name or author is one line of the ".skn" file.
    static QString OneLine(const QString& text);
    // The largest ".skn" file LoadFromFile reads; a skin is a few dozen KB.
    static constexpr qint64 MaxFileSize = 4 * 1024 * 1024;

private:
    std::array<std::array<TSkinOptionCategory, kSkinStateCount>, kSkinComponentCount> FOptions{};
};

// The program's own skin, "Office 2010 Blue": a blue Office family look with
// yellow hot-tracking. FillOptions builds the whole table from nothing each
// time, so choosing the skin again always gives the same table.
class TSpTBXOffice2010BlueSkin {
public:
    static const QString Name;  // "Office 2010 Blue"
    // The 18 colours its table refers to as C0..C17.
    static const std::array<TColor, 18>& FillColors();
    static void FillOptions(TSkinOptions& skin);
    static TSkinOptions Create();
};

// The list of skins and the one in force.
//
// A key names a skin (built in, added by AddSkin, or read from a file: the
// file's skin name), NoSkinName (the platform's own look, no skin) or a
// platform style (QStyleFactory). Choosing a skin takes a fresh copy of it,
// so changes the skin editor makes to CurrentSkin() stay out of the list
// until saved and reloaded.
class TSkinManager : public QObject {
    Q_OBJECT
public:
    static const QString DefaultSkinName;  // "Office 2010 Blue"
    static const QString NoSkinName;       // "Default"

    explicit TSkinManager(QObject* parent = nullptr);
    ~TSkinManager() override;

    // Registers a skin built by code; a key already known is replaced.
    void AddSkin(const QString& name, std::function<void(TSkinOptions&)> fillOptions);
    // Reads the ".skn" files of a folder (file name order) and adds each
    // that loads; returns the keys added. Files that fail are traced and
    // left out, as are skins whose name is already taken or is NoSkinName.
    QStringList ScanSkinFiles(const QString& folder);
    // The reader's own skins: "Skins" in the user-data folder, where the
    // skin editor saves and the program looks at every opening of its Skin
    // menu (the program folder is not the reader's to write).
    static QString UserSkinsFolder();
    // Adds one ".skn" file; its key, or empty when it cannot be loaded.
    // Adding the same file again reloads it under its key.
    QString AddSkinFile(const QString& fileName, QString* error = nullptr);
    // Reads a file skin again from its file; when it is the current skin
    // the new table is put in force (SkinChanged). False, with the reason,
    // for a key without a file or a file that no longer loads.
    bool ReloadSkin(const QString& key, QString* error = nullptr);

    // Skin keys: the built-in ones in the order added, then the file skins.
    QStringList SkinList() const;
    // The platform styles.
    static QStringList StyleList();
    bool IsSkin(const QString& key) const;
    // The file of a skin read from a file, else empty.
    QString SkinFilePath(const QString& key) const;

    // Puts a skin, NoSkinName or a platform style in force and signals
    // SkinChanged. An unknown key changes nothing and gives false.
    bool SetSkin(const QString& key);
    // The key in force (a style under its name as QStyleFactory gives it).
    QString CurrentSkinName() const;
    // Whether a skin (not NoSkinName or a style) is in force.
    bool IsSkinActive() const;
    bool IsStyleActive() const;
    // The skin in force; an empty skin when none is.
    const TSkinOptions& CurrentSkin() const;
    TSkinOptions& CurrentSkin();
    // Tells the users of the skin that CurrentSkin() was changed in place.
    void BroadcastSkinNotification();

Q_SIGNALS:
    void SkinChanged();

private:
    struct Entry {
        QString key;
        QString file;  // empty for a skin built by code
        std::function<void(TSkinOptions&)> fill;
        TSkinOptions loaded;  // the file's table
    };
    int FindEntry(const QString& key) const;

    std::vector<Entry> FEntries;
    QString FCurrentName;
    enum class Kind { None, Skin, Style } FKind = Kind::None;
    TSkinOptions FCurrent;
};

// Fills the g_clSkn* colours (qvGlobalsSkin.h) from a skin: every colour
// first takes its system default, then the skin's colour where the skin has
// one. nullptr (no skin) leaves the defaults.
void UpdateSkinColorGlobals(const TSkinOptions* skin);
void UpdateSkinColorGlobals(const TSkinManager& manager);
