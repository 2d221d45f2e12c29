#pragma once
// Choosing and ordering Bibles, and the named Bible sets.
//
// TfrmSelectBibles is a check list of every visible Bible with filters that
// add Bibles by testament, feature and language, commands to reorder the
// list, and a menu of the named sets kept in section "Bibles.Sets" of the
// configuration. It applies nothing itself: its owner fills it before each
// showing, reads the result when its popup closes and binds the OK button.
// One dialog per owner, made on first use and reused.
//
// The stored form of a set (BibleSets below):
//   key = set name, value = the checked Bibles in list order as a title list
//   (VolumeTitlesToString, qvVolumeManager.h); key = set name + "._order_",
//   value = every Bible of the list in list order, written only when the
//   owner lets the reader reorder. A key holding "._order_" names no set.
// Set names are keys of an INI section, so a name is trimmed and refused
// when it could not come back as the same key: empty, longer than 50
// characters, holding a line break, "=", "[" or "]", or holding "._order_"
// (which would make it an order key). Keys compare without regard to case,
// as the store does.
//
// TFormPopup is the window that shows such a dialog at the mouse: a Qt
// popup, which closes on a click elsewhere or Escape like a menu, placed by
// PopupPosAtCursor inside the monitor under the cursor, and reporting its
// closing once per showing, whatever closed it.
//
// User-interface thread only.

#include <QFrame>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QToolBar;
class QToolButton;
class TMemIniFile;
class TVolume;
using TVolumes = QList<TVolume*>;

// ---- The stored Bible sets ----

namespace BibleSets {
inline const QString Section = QStringLiteral("Bibles.Sets");
inline const QString OrderSuffix = QStringLiteral("._order_");
inline constexpr int MaxNameLength = 50;
// The dialog's own section: "chk.hor.ver", "chk.descr".
inline const QString DialogSection = QStringLiteral("ParallelSelect");

// Whether a key of "Bibles.Sets" names a set (holds no "._order_").
bool IsSetName(const QString& key);
// The set names of the section, sorted without regard to case.
QStringList Names(const TMemIniFile& ini);
// Trims name in place; empty when it may name a set, else the localized
// reason it may not.
QString CheckName(QString& name);
// Writes a set (and, when order is not null, its order); removes the order
// key otherwise only when removeOrder.
void Write(TMemIniFile& ini, const QString& name, const TVolumes& checked, const TVolumes* order);
// Removes a set and its order.
void Delete(TMemIniFile& ini, const QString& name);
}  // namespace BibleSets

// ---- The dialog ----

class TfrmSelectBibles : public QWidget {
    Q_OBJECT
public:
    explicit TfrmSelectBibles(QWidget* owner = nullptr);
    ~TfrmSelectBibles() override;

    // The configuration the sets and the dialog's options live in; the
    // program's store unless set.
    TMemIniFile* Ini() const;
    void SetIni(TMemIniFile* ini) { m_ini = ini; }

    bool AllowReorder() const { return FAllowReorder; }
    void SetAllowReorder(bool value);

    // The checked Bibles in list order.
    TVolumes GetSelectedVolumes() const;
    // Fills the list with every visible Bible, checks those given and sorts
    // the list by its item texts.
    void SetSelectedVolumes(const TVolumes& vols);
    // Fills the list in the order the title list order gives (Bibles it
    // does not name follow in the manager's order) and checks those given.
    void SetSelectedVolumesOrder(const TVolumes& vols, const QString& order);
    QString GetSelectedVolumesString() const;
    // Every Bible of the list in list order, as a title list.
    QString GetVolumeOrder() const;
    bool GetAllSelected() const;
    QString GetCurrentSet() const;

    void LoadSet(const QString& name);
    void SaveSet(const QString& name);
    static bool IsSetName(const QString& key) { return BibleSets::IsSetName(key); }
    void PromptToSaveChanges();
    // A new set from txtSetName: the checked Bibles under the trimmed name.
    // A name that cannot be a key is refused with a message; false then.
    bool txtSetNameAcceptText(const QString& text);
    void DeleteSet(const QString& name);

    // Raised after a set was saved over by SaveSet.
    std::function<void(TfrmSelectBibles* sender, const QString& SavedBibleSetName)> OnBibleSetFormSaveEvent;

    // The commands, callable as the buttons are.
    void cmdAddGroupsClick();
    void cmdResetOrderClick();
    void cmdParSelUpClick();
    void cmdParSelDownClick();
    void CheckAll(bool checked);
    void chkDescrClick();
    void PopulateLanguageMenu();
    void cmdSetsActionsPopup();

    // Controls the owners read and bind.
    QLabel* lblModules = nullptr;
    QPushButton* cmdClear = nullptr;
    QComboBox* cmbType = nullptr;
    QComboBox* cmbFeatures = nullptr;
    QComboBox* cmbLanguage = nullptr;
    QPushButton* cmdAddGroups = nullptr;
    QToolButton* cmdSetsActions = nullptr;
    QMenu* mnuLoad = nullptr;
    QMenu* mnuSave = nullptr;
    QMenu* mnuDelete = nullptr;
    QLineEdit* txtSetName = nullptr;
    QPushButton* cmdClose = nullptr;
    QListWidget* lst = nullptr;
    QCheckBox* chkDescr = nullptr;
    QToolBar* tlbxSelPar = nullptr;
    QAction* cmdParSelUp = nullptr;
    QAction* cmdParSelDown = nullptr;
    QAction* cmdParSelCheck = nullptr;
    QAction* cmdParSelUncheck = nullptr;
    QAction* cmdResetOrder = nullptr;
    QAction* cmdParSelOK = nullptr;
    QWidget* pnlHor = nullptr;
    QWidget* pnlVer = nullptr;
    QCheckBox* chkHor = nullptr;
    QCheckBox* chkVer = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void Fill(const TVolumes& ordered, const TVolumes& checked);
    void SortByText();
    void UpdateItemColors();
    void Relayout();
    QString ItemText(const TVolume* vol) const;
    TVolumes ListVolumes() const;

    TMemIniFile* m_ini = nullptr;
    int FTypeIDX = 0, FFeaturesIDX = 0, FLngIDX = 0;
    bool FIsDarkColor = false;
    bool FAllowReorder = false;
    QString FCurrentSet;
    int m_fixedSaveItems = 0;  // the items of mnuSave before the set items
};

// ---- The popup ----

// Where a popup of size opens at the cursor: at the cursor, moved left so
// that its right edge stays 2 pixels inside the monitor's right edge, and up
// so that its bottom stays 15 pixels above the monitor's bottom; never past
// the monitor's left or top edge.
QPoint PopupPosAtCursor(QPoint cursor, QSize size, const QRect& monitor);

class TFormPopup : public QFrame {
    Q_OBJECT
public:
    explicit TFormPopup(QWidget* parent = nullptr);

    // The hosted form, laid out to fill the popup.
    void SetForm(QWidget* form);
    QWidget* Form() const { return m_form; }
    // Opens at the cursor with that size, inside the cursor's monitor (its
    // work area).
    void PopupAtCursor(QSize size);
    // The same at a point of the screen (its top-left corner there), kept
    // inside that point's monitor.
    void PopupAt(QPoint point, QSize size);
    void ClosePopup() { close(); }

    // Before the popup opens: the size it is to have.
    std::function<void(int& width, int& height)> OnBeforePopup;
    // Once per showing, when it closes for any reason.
    std::function<void()> OnBeforeClosePopup;

protected:
    void hideEvent(QHideEvent* e) override;

private:
    QPointer<QWidget> m_form;
    bool m_shown = false;
};
