#pragma once
// The main window's "Bible text formatting" toolbar: the reader marks the
// text selected inside one verse of the active Bible view with a highlight,
// a text colour, bold, italic or one of three underlines. The marks go into
// the view's highlight set, for the Bible the view shows.
//
// The five colour items are split buttons: the button applies the item's
// current colour (kept in the item and under its "fmt." key of "general"),
// the arrow opens "None", the predefined palette, the last-used palette
// (the highlight set's recently used colours of that kind, hidden when
// there are none), "Other color..." and "Clear 'last used colors'...".
//
// Values written into the text: a colour as "#rrggbb"; an underline as
// "2px solid #rrggbb", "2px dashed #rrggbb" or "3px dotted #rrggbb"; "none"
// as "_tag_no_value_", which removes the mark of that kind from the range.
//
// The commands are on only while the active Bible view shows one Bible
// (not parallel, list or interlinear). User-interface thread only.

#include "qvColors.h"
#include "qvTextFormats.h"

#include <QIcon>
#include <QObject>
#include <QString>

#include <array>
#include <functional>

class QAction;
class QColorDialog;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;
class QWidgetAction;
class TColorPaletteGrid;
class TMainReaderForm;
class TMemIniFile;

class TBibleTextFormatting : public QObject {
    Q_OBJECT
public:
    enum TKind { fkBack, fkFore, fkUnderline, fkDashed, fkDotted, fkCount };
    enum TSource { fsButton, fsPalette, fsUsedPalette, fsNone, fsOther };

    TBibleTextFormatting(TMainReaderForm* form, TMemIniFile* ini);

    // ---- The rules, without widgets ----
    // The text written into the verse for a colour of a kind.
    static QString FormatValue(TKind kind, TColor color);
    static QString ColorText(TColor color);  // "#rrggbb"
    static TTagType TagTypeOf(TKind kind);
    static QString KeyOf(TKind kind);  // "fmt.backclr" ...
    static TColor DefaultColor(TKind kind);

    // ---- Commands ----
    // Marks the active view's selection with a kind from a source (the
    // palettes' chosen colour, the button's, "None", the colour dialog).
    void actFormatBibleText(TKind kind, TSource source);
    // Bold and italic toggle over the selection.
    void actFmtBoldExecute() { ApplyNoValue(ttBold); }
    void actFmtItalicExecute() { ApplyNoValue(ttItalic); }
    // With a sender: shows or hides user formatting in the active view;
    // always: which commands are on.
    void actFmtToggleExecute(bool fromSender);
    // A colour drop-down opens: its last-used palette from the highlight set.
    void cmdFmtUnderlinePopup(TKind kind);
    // "Clear 'last used colors'..." after the question.
    void actFmtForeColorClearExecute(TKind kind);

    TColor CurrentColor(TKind kind) const { return FItems[kind].tag; }
    bool CommandsEnabled() const;
    QToolBar* tlbxFmt = nullptr;
    QAction* actFmtToggle = nullptr;
    QAction* actFmtBold = nullptr;
    QAction* actFmtItalic = nullptr;
    QAction* actFmtUnderlineNone = nullptr;

    struct TItem {
        QToolButton* button = nullptr;
        QAction* action = nullptr;
        QMenu* menu = nullptr;
        TColorPaletteGrid* palette = nullptr;
        TColorPaletteGrid* usedPalette = nullptr;
        QAction* usedLabel = nullptr;
        QWidgetAction* usedItem = nullptr;
        QAction* other = nullptr;
        QAction* clear = nullptr;
        QAction* none = nullptr;
        TColor tag = clNone;
    };
    const TItem& Item(TKind kind) const { return FItems[kind]; }

    // The button face of a colour item: a symbol with the colour's bar.
    static QIcon FaceIcon(TKind kind, TColor color, bool enabled = true);

    // Test seams: the question of "Clear" (true = Yes) and the colour
    // dialog (true = OK).
    std::function<bool()> ConfirmClear;
    std::function<bool(QColorDialog* dialog)> RunColorDialog;
    // Told of every value written into a verse (after it is written).
    std::function<void(int verseIndex, TTagType type, const QString& value)> OnMarkWritten;

private:
    void Build();
    void BuildColorItem(TKind kind, const QString& name, const QString& caption);
    void AddMark(TTagType type, const QString& value);
    void ApplyNoValue(TTagType type);
    void Redraw(TKind kind);

    TMainReaderForm* FForm;
    TMemIniFile* FIni;
    std::array<TItem, fkCount> FItems;
    bool FGuard = false;  // palette changes made by the program
};
