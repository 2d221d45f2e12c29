#pragma once
// The two font choosers, both showing each installed font in its own face.
//
// TSpTbxFontComboBoxEx is an edit with a drop-down button whose popup is a
// sizable list of the installed fonts (FontUtils::GetFontsW), the reader's
// recent fonts at its top in blue above a grey line. Typing completes the
// shortest font name that starts with the typed text; a name that is no
// font is put back to the one the edit had when it got the focus; Escape
// does the same. A choice (Enter, or a click or Enter in the list) moves the
// font to the front of the recent fonts, at most ten, and raises
// OnFontChanged. The owner loads and stores RecentFonts.
//
// MakeSpTbxFontCombo turns an ordinary combo box into a font list: each row
// the name in the small interface font and a preview of it in its own face;
// rows "--Title" are centred headings. Its fonts are added on the first
// drop-down.

#include <QStringList>
#include <QWidget>

#include <functional>

class QComboBox;
class QFrame;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QToolButton;

class TSpTbxFontComboBoxEx : public QWidget {
    Q_OBJECT

public:
    explicit TSpTbxFontComboBoxEx(QWidget* parent = nullptr);
    ~TSpTbxFontComboBoxEx() override;

    QString Text() const;
    void SetText(const QString& text);

    // The font list's entries, recent fonts first.
    QStringList Items() const;
    // Whether entry i is one of the recent fonts at the top.
    bool IsRecentEntry(int i) const;

    QStringList RecentFonts() const { return FRecentFonts; }
    // Copies the list (its first ten) and rebuilds the top of the font list.
    void SetRecentFonts(const QStringList& fonts);
    // Puts newFont (when not empty) at the front of the recent fonts; the
    // oldest beyond ten are dropped. Nothing unless KeepRecentFonts.
    void UpdateRecentFonts(const QString& newFont);

    void DropDown();
    void ClosePopup();
    bool PopupVisible() const;

    QLineEdit* Edit() const { return FEdit; }
    QListWidget* List() const { return FList; }
    QToolButton* DropDownButton() const { return FButton; }
    QFrame* PopupForm() const { return FPopupForm; }

    int PopupW = 300;
    int PopupH = 450;
    bool KeepRecentFonts = true;

    std::function<void(TSpTbxFontComboBoxEx* sender, const QString& fontName)> OnFontChanged;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void TextChanged();
    void ExitCheck();
    void ChooseFromList(QListWidgetItem* item);
    void SelectEntryOfText();
    int IndexOf(const QString& name) const;

    QLineEdit* FEdit = nullptr;
    QToolButton* FButton = nullptr;
    QFrame* FPopupForm = nullptr;
    QListWidget* FList = nullptr;
    bool FIsChanging = false;
    int FAutoCompleteCounter = 0;
    QString FOldText;
    bool FSelectedWithMouse = false;
    QStringList FRecentFonts;
};

// Makes combo an owner-drawn font list (see above). The helper it attaches
// is owned by the combo.
void MakeSpTbxFontCombo(QComboBox* combo);
// Whether the combo's fonts were added (its first drop-down, or now).
bool FontComboPopulated(QComboBox* combo);
void PopulateFontCombo(QComboBox* combo);
// The row height for a font: its line height at 14 points, at least 16.
int FontComboRowHeight(const QString& family);
