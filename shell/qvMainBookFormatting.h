#pragma once
// The main window's "Book view formatting toolbar": one set of editing
// actions (clipboard, undo, character and paragraph formatting, highlight
// and font colours with their recent lists, font and size boxes, links, the
// format painter) aimed at the reader of whichever book view is active.
//
// With a book view active that shows one of the reader's own modules every
// editing command shows; for a published module only the character
// formatting, the alignments and the colours show (they become the reader's
// own formatting of the topic). While the reader is read-only (a reading
// plan, the welcome screen, a module whose file cannot be written, a topic
// in another editor's format) every command that changes the document is
// disabled and does nothing if run all the same. The two boxes follow the
// text style at the caret; a change made from the boxes is not echoed back
// into them (MuteStylChangeEvent).
//
// State kept in "general": "fmt.bkv.backcolor.selected" (65535) and
// "fmt.bkv.forecolor.selected" (255), the buttons' colours;
// "fmt.bkv.backcolor.recent" and "fmt.bkv.forecolor.recent", the recent
// colours as decimal values, newest first; "default.bkv.user.font.name" and
// "default.bkv.user.font.size", taken from the boxes while the topic is
// empty; "recent.fonts" (the font box's recent fonts as delimited text) and
// "fonts.combo.popup.width" / "fonts.combo.popup.height" (the size the
// reader gave the font box's drop-down).
//
// Placement: this toolbar and the Bible text formatting toolbar share one
// place. The one of the kind of view that becomes active takes the other's
// place (same toolbar area and row, or the same floating window) and the
// other hides, so the row stays and nothing below it moves; when neither is
// shown ("Formatting" off) nothing appears. While a floating book view is
// active the toolbar sits in that view's own toolbar area and cannot be
// dragged out; a docked or minimised view puts it back where it came from.
//
// User-interface thread only.

#include "qvColors.h"
#include "qvRvActionFormatPainter.h"
#include "qvRvActionsInsertHyperlinkEx.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTextCharFormat>
#include <QTextFormat>

#include <functional>
#include <optional>

class QAction;
class QColorDialog;
class QComboBox;
class QMenu;
class QTextCursor;
class QTextEdit;
class QMainWindow;
class QToolBar;
class QToolButton;
class TColorPaletteGrid;
class TFmBookView;
class TSpTbxDockablePanelEx;
class TSpTbxFontComboBoxEx;
class TMainReaderForm;
class TMemIniFile;
class QWidgetAction;

// Set while a font change from the boxes is applied.
extern bool MuteStylChangeEvent;

// TLinkLook, the colours and underline of a link (those of the link under
// the caret, or the ones the last insert used), and
// LinkHoverBackColorProperty come with the link command.

class TBookViewFormatting : public QObject {
    Q_OBJECT
public:
    TBookViewFormatting(TMainReaderForm* form, TMemIniFile* ini);
    ~TBookViewFormatting() override;

    // ---- Rules ----
    // The size typed into the size box: a whole number clamped to 1..1638;
    // nullopt for any other text.
    static std::optional<int> SizeFromText(const QString& text);
    // The colour's decimal text moves to the front of the list.
    static void PushRecent(QStringList& list, TColor color);
    // The format the toggling commands (bold, italic, underline, scripts,
    // one point more or less) judge by: that of the first character they
    // change.
    static QTextCharFormat FormatToToggle(const QTextCursor& c);
    // The look of a link's character format; a colour it does not set is
    // none.
    static TLinkLook LinkLookOf(const QTextCharFormat& f);
    // Gives f the look of a link to target (no target: plain text again).
    static void ApplyLinkLook(QTextCharFormat& f, const TLinkLook& look, const QString& target);

    // ---- Binding ----
    // Points the actions at the active book view's reader and shows the
    // commands its module allows; bookViewActivated: a book view (true) or
    // a Bible view (false) became active.
    void UpdateBookViewActions(bool bookViewActivated);
    QTextEdit* Target() const { return FTarget; }
    // Writes the four "fmt.bkv" keys, the recent fonts and the font box's
    // drop-down size.
    void SaveSettings();
    // The recent fonts as "recent.fonts" keeps them: comma-delimited, a name
    // with blanks, commas or quotes in double quotes (quotes doubled).
    static QString RecentFontsToText(const QStringList& fonts);
    static QStringList RecentFontsFromText(const QString& text);

    // ---- Placement ----
    // A book view's panel became active (the main window's activation
    // handler, after the actions were bound): the focus leaves another book
    // view for this one's reader, the toolbars swap and the toolbar follows
    // a floating view.
    void BookViewActivated(TSpTbxDockablePanelEx* dp);
    // A Bible view's panel became active: the Bible text formatting toolbar
    // takes this toolbar's place when this one is shown.
    void BibleViewActivated(TSpTbxDockablePanelEx* dp);
    // bookView: the book toolbar takes the Bible one's place, else the
    // reverse; nothing when neither is shown.
    void SwapFormattingToolbars(bool bookView);
    // Moves the shown formatting toolbar into the active book view when dp
    // floats (and holds a book view), back to the main window otherwise.
    void MoveFormattingToolbarToFloatingWindow(TSpTbxDockablePanelEx* dp);
    // The toolbar is shown (not hidden itself), in whichever window holds it.
    static bool Shown(const QToolBar* bar);

    // ---- Commands ----
    void cmbFontsFontChanged(const QString& family);
    void SetFontSize(int size);
    // The size box's text as Enter applies it; false when it is no number.
    bool ApplySizeText(const QString& text);
    void ApplyColor(bool back, TColor color);
    void cmdFmtBackColorNoneBKVClick(bool back);
    void cmdFmtColorOtherBKVClick(bool back);
    void cmdFmtColorClearBKVClick(bool back);
    void OpenColorMenu(bool back);
    void BKV_CurTextStyleChanged(const QTextCharFormat& f);
    void rvActionSelectAll2Execute();
    // Inserts a link at the caret of target, or edits the links of its
    // selection (or the link at the caret), through HyperlinkForm, whether
    // or not target is the reader the actions are aimed at.
    void InsertHyperlink(QTextEdit* target);
    // The look new links get: the one the last OK of the form chose.
    TLinkLook LinkLook() const { return rvActionInsertHyperlink->Look(); }

    TColor BackColor() const { return FBack; }
    TColor ForeColor() const { return FFore; }
    QStringList BackRecent() const { return FBackLastUsedColors; }
    QStringList ForeRecent() const { return FForeLastUsedColors; }

    QToolBar* tlbxFormat = nullptr;
    TSpTbxFontComboBoxEx* cmbFonts = nullptr;
    QComboBox* cmbFontsSize = nullptr;
    QToolButton* cmdFmtBackColorBKV = nullptr;
    QToolButton* cmdFmtForeColorBKV = nullptr;
    QAction* rvActionCut2 = nullptr;
    QAction* rvActionCopy2 = nullptr;
    QAction* rvActionPaste2 = nullptr;
    TRvActionFormatPainter* rvActionFormatPainter = nullptr;
    QAction* rvActionUndo2 = nullptr;
    QAction* rvActionRedo2 = nullptr;
    QAction* rvActionFontBold2 = nullptr;
    QAction* rvActionFontItalic2 = nullptr;
    QAction* rvActionFontUnderline2 = nullptr;
    QAction* rvActionFontGrowOnePoint2 = nullptr;
    QAction* rvActionFontShrinkOnePoint2 = nullptr;
    QAction* rvActionSuperscript2 = nullptr;
    QAction* rvActionSubscript2 = nullptr;
    QAction* rvActionAlignLeft2 = nullptr;
    QAction* rvActionAlignRight2 = nullptr;
    QAction* rvActionAlignCenter2 = nullptr;
    QAction* rvActionAlignJustify2 = nullptr;
    QAction* rvActionParaNumbering2 = nullptr;
    QAction* rvActionParaBullets2 = nullptr;
    QAction* rvActionIndentDec2 = nullptr;
    QAction* rvActionIndentInc2 = nullptr;
    QAction* rvActionParaLTR1 = nullptr;
    QAction* rvActionParaRTL1 = nullptr;
    QAction* rvActionTextLTR1 = nullptr;
    QAction* rvActionTextRTL1 = nullptr;
    QAction* rvActionInsertPicture1 = nullptr;
    QAction* rvActionFontEx2 = nullptr;
    TrvActionInsertHyperlinkEx* rvActionInsertHyperlink = nullptr;
    // The Bible text formatting toolbar's format painter: hidden, does
    // nothing.
    TRvActionFormatPainter_BibleView* actFmtFormatPainter = nullptr;
    QAction* rvActionSelectAll2 = nullptr;
    QAction* cmdBackColorAction = nullptr;
    QAction* cmdForeColorAction = nullptr;

    // Test seams: the colour dialog (true = OK), the question of "Clear"
    // (true = Yes) and the hyperlink form (text, target and the link's look
    // in and out; true = OK).
    std::function<bool(QColorDialog* dialog)> RunColorDialog;
    std::function<bool()> ConfirmClear;
    std::function<bool(bool insert, QString& text, QString& target, TLinkLook& look)> HyperlinkForm;
    // The picture file to insert (empty: cancelled) and the font dialog on
    // a font (true = OK, font changed).
    std::function<QString()> PictureFileDialog;
    std::function<bool(QFont& font)> FontDialog;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Build();
    // edits: the command changes the document, so it does nothing on a
    // read-only reader.
    // made: the action to set up (else a plain one is made).
    QAction* AddAction(const char* name, const QString& caption, const QString& shortcut,
                       const std::function<void(QTextEdit*)>& run, bool edits = true, QAction* made = nullptr);
    // There is a reader to work on and it takes changes.
    bool Editable() const;
    QToolButton* BuildColorButton(bool back);
    void SetTarget(TFmBookView* view);
    void MergeFormat(const QTextCharFormat& f);
    bool RunHyperlinkForm(bool insert, QString& text, QString& target, TLinkLook& look);
    void RedrawColorButtons();
    void InsertPicture(QTextEdit* e);
    void FontExExecute(QTextEdit* e);
    void EqualizeToolbarHeights();
    // The main window's toolbar home: the toolbar moves back there.
    void BackToMainWindow(QToolBar* bar);

    TMainReaderForm* FForm;
    TMemIniFile* FIni;
    QPointer<QTextEdit> FTarget;
    QPointer<TFmBookView> FTargetView;
    QMetaObject::Connection FCaretConnection;
    QMetaObject::Connection FTopicConnection;
    TColor FBack = 65535;
    TColor FFore = 255;
    QStringList FBackLastUsedColors;
    QStringList FForeLastUsedColors;
    // The editor InsertHyperlink works on, while the form is asked.
    QPointer<QTextEdit> FLinkEditor;
    bool FUpdatingFontCombos = false;
    QList<QAction*> FUserOnly;      // shown only for user modules
    QList<QAction*> FOffForPlans;   // off while a reading plan shows
    TColorPaletteGrid* FBackRecentPalette = nullptr;
    TColorPaletteGrid* FForeRecentPalette = nullptr;
    TColorPaletteGrid* FBackPalette = nullptr;
    TColorPaletteGrid* FForePalette = nullptr;
    // The book view toolbar area that holds the toolbar while its view
    // floats.
    QPointer<QMainWindow> FFloatingHost;
};
