#pragma once
// The Preferences dialog: the program-wide settings of section "general",
// the clipboard monitor's section "clipview", the Bible texts list, the
// highlight colours, the spelling dictionaries, the file types and the
// auto-start entry, on eight tabs.
//
// Every showing reads every control from the configuration store; OK checks
// (at least one Bible visible, a valid e-mail address), writes everything
// back and tells the main window what changed; Cancel reads the store again
// and closes. A few things are written at once, without OK: the recent
// colours of the layout colour buttons, the deletion of
// "new.titles.last.check" when the new-titles check is switched on, the
// manual save of the configuration and the reset of the index error list
// (and what the lists of qvPreferencesLists.h write at once).
//
// Stored values out of range are clamped on loading ("placement" 0..5,
// "seconds" 3..200, "maxsize" 1..10000, "splitter.size" 0..100, the five
// "font.*.plus" size changes -50..50 points) and so are
// written clamped by the next OK. Clipboard keys are read in lower case and
// written with capitals ("Placement"); the store ignores the case of keys,
// so one key holds the value either way.
//
// "auto.send.bug.report" only goes round: this program sends no reports
// (errors go to "errors.log" in the cache folder), and the crash handler
// reads the stored values when an error happens. "grkeyb" goes round too:
// its box is hidden and nothing switches the keyboard on this desktop.
//
// One dialog for the program run, made on first use (frmClipViewOptions).
// User-interface thread only.

#include "qvForms.h"

#include <QString>
#include <QStringList>

#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QTabWidget;
class TFileTypesList;
class THighlightColorsList;
class TMemIniFile;
class TPopupBiblesChooser;
class TQvColorButton;
class TSizeGrip;
class TSpTbxFontComboBoxEx;
class TSpellDctsList;
class TVolume;
class TbsPolyglotTranslator;
class TfmBibleTexts;

class TfrmClipViewOptions : public TQVForm {
    Q_OBJECT
public:
    explicit TfrmClipViewOptions(QObject* owner = nullptr);
    ~TfrmClipViewOptions() override;

    // Makes frmClipViewOptions when there is none (hourglass meanwhile).
    static void CreateIfNeeded();
    // Frees the dialog (program end, tests).
    static void FreeInstance();

    // The Bible to select in the Bible texts list at the next showing.
    void SelectVolume(TVolume* vol);
    // Fill the controls from the store, write them back.
    void loadFromIniFile();
    void saveToIniFile();
    // OK: checks, registration of file types, saving, the main window told,
    // closing; the dialog stays open when a check fails.
    void cmdOKClick();
    // Cancel: every control read again from the store, closing.
    void cmdCancelClick();
    void reject() override;
    // Trims the address and puts it back; empty or well-formed is valid,
    // else the General tab comes up with the box in sight, the reader is
    // told and the box takes the focus. OK checks it only while the
    // error-report box is checked.
    bool CheckEmail();
    // Whether text is a valid address (already trimmed; empty is valid).
    static bool IsValidEmail(const QString& text);

    // The tab whose page has that object name ("tabGeneral", "tabClip",
    // "tabGlobalBibleView", ...) becomes the current one; false when there
    // is no such tab or it is hidden.
    bool SetActiveTab(const QString& name);
    QString ActiveTabName() const;

    // The store read and written; the program's unless a test sets one.
    TMemIniFile* Ini() const;
    void SetIni(TMemIniFile* ini) { m_ini = ini; }
    // The program path the auto-start entry and the file types name.
    QString ProgramPath() const;

    // Set while saving when a Bible's visibility or order changed; by any
    // change on the "Global Bookview" tab. Both cleared at each showing.
    bool m_bibleOrderOrVisibilityChanged = false;
    bool m_bookViewChanged = false;
    TVolume* FSelectedVol = nullptr;
    bool FMuteInternetWarning = false;
    QStringList FBackLastUsedColors;
    QStringList FFontLastUsedColors;

    // ---- Controls (names as the language files address them) ----
    QTabWidget* pgcOptions = nullptr;
    // General
    QGroupBox* grpStartup = nullptr;
    QCheckBox* chkAutoStart = nullptr;
    QCheckBox* chkAutoStartMinimized = nullptr;
    QCheckBox* chkTrayIcon = nullptr;
    QGroupBox* grpAutoUpdate = nullptr;
    QCheckBox* chkAutoUpdateApp = nullptr;
    QCheckBox* chkForNewTitles = nullptr;
    QLineEdit* txtNewTitleLang = nullptr;
    QLabel* lblCheckLang = nullptr;
    QGroupBox* grpViewOptions = nullptr;
    QCheckBox* chkMouseWheelActivate = nullptr;
    QGroupBox* grpErrors = nullptr;
    QCheckBox* chkAutoSendBugReport = nullptr;
    QLabel* lblEmail = nullptr;
    QLineEdit* txtEmail = nullptr;
    QCheckBox* chkErrorInfo = nullptr;
    QGroupBox* grpOther = nullptr;
    QCheckBox* chkUseAllModsInCompact = nullptr;
    QCheckBox* chkGrkKeyb = nullptr;
    // Clipboard monitoring
    QSpinBox* edtMaxSize = nullptr;
    QComboBox* cmbVol = nullptr;
    QComboBox* cmbPlacement = nullptr;
    QCheckBox* chkAutoClose = nullptr;
    QSpinBox* edtSeconds = nullptr;
    QLabel* lblSeconds = nullptr;
    QCheckBox* chkCancelOnMouse = nullptr;
    QCheckBox* chkCloseOnMouse = nullptr;
    QCheckBox* chkRegisterHotKey = nullptr;
    QCheckBox* chkDisable = nullptr;
    QCheckBox* chkDisableCMTemporarily = nullptr;
    QCheckBox* chkRegisterForceCMHotKey = nullptr;
    // Global Bibleview
    TfmBibleTexts* fmBibles = nullptr;
    QCheckBox* chkSaveOrder = nullptr;
    QLabel* arrowSaveOrder = nullptr;
    // Global Bookview
    TSpTbxFontComboBoxEx* cmbGreekFont = nullptr;
    TSpTbxFontComboBoxEx* cmbHebrewFont = nullptr;
    TSpTbxFontComboBoxEx* cmbStudyFont = nullptr;
    TSpTbxFontComboBoxEx* cmbLinkFont = nullptr;
    TSpTbxFontComboBoxEx* cmbPageFont = nullptr;
    QSpinBox* defGRplus = nullptr;
    QSpinBox* defHEBplus = nullptr;
    QSpinBox* defplus = nullptr;
    QSpinBox* defLinkplus = nullptr;
    QSpinBox* defPageplus = nullptr;
    TQvColorButton* clrGreekFont = nullptr;
    TQvColorButton* clrHebrewFont = nullptr;
    TQvColorButton* clrStudyFont = nullptr;
    TQvColorButton* clrLinkFont = nullptr;
    TQvColorButton* clrPageFont = nullptr;
    QCheckBox* chkStudyFontSkin = nullptr;
    QCheckBox* chkPageFont = nullptr;
    QCheckBox* chkBookIdxonStartup = nullptr;
    QCheckBox* chkBckBookIndexing = nullptr;
    QPushButton* cmdResetIdxErrList = nullptr;
    // Global Layout/Colors
    TQvColorButton* clrBibleTreeBack = nullptr;
    TQvColorButton* clrBibleTreeFont = nullptr;
    QCheckBox* chkBibleTreeSkin = nullptr;
    TQvColorButton* clrBibleSearchBack = nullptr;
    TQvColorButton* clrBibleSearchFont = nullptr;
    QCheckBox* chkBibleSearchSkin = nullptr;
    TQvColorButton* clrBookSearchBack = nullptr;
    TQvColorButton* clrBookSearchFont = nullptr;
    QCheckBox* chkBookSearchSkin = nullptr;
    QSpinBox* splitterSize = nullptr;
    QCheckBox* chkPopupDarken = nullptr;
    QComboBox* cmbHighDPI = nullptr;
    THighlightColorsList* vtHLCLRs = nullptr;
    QCheckBox* chkHLUnderline = nullptr;
    QPushButton* cmdManSaveConfig = nullptr;
    // Proofing
    QCheckBox* chkLiveSpelling = nullptr;
    QCheckBox* chkSpellIgnoreUppercase = nullptr;
    QCheckBox* chkSpellIgnoreLinks = nullptr;
    QCheckBox* chkSpellIgnoreWordsWithNumber = nullptr;
    TQvColorButton* clrSpellUnderline = nullptr;
    QLineEdit* txtCustomSpellDct = nullptr;
    QPushButton* cmdOpenFolder = nullptr;
    TSpellDctsList* lstSpellDcts = nullptr;
    QLabel* lblSpellDctsLink = nullptr;
    QLabel* lblSpellDisabled = nullptr;
    // Advanced
    QCheckBox* chkBkvWantTabs = nullptr;
    QCheckBox* chkShowBookViewHints = nullptr;
    QRadioButton* chkBVNormalVRefLogic = nullptr;
    QRadioButton* chkBVReverseVRefLogic = nullptr;
    QLabel* lblVRefsChooseBibles = nullptr;
    QCheckBox* chkExtraBiblesAltCtrl = nullptr;
    QCheckBox* chkShowBibleViewHints = nullptr;
    QCheckBox* chkKeepFocusOnInputbox = nullptr;
    QCheckBox* chkShowHints = nullptr;
    QCheckBox* chkPopupStrong = nullptr;
    QCheckBox* chkPopupMorph = nullptr;
    QCheckBox* chkPopupLemma = nullptr;
    QCheckBox* chkPopupLemmaTransl = nullptr;
    QCheckBox* chkPopupOrgWordTransl = nullptr;
    QCheckBox* chkPopupGloss = nullptr;
    // File Associations
    TFileTypesList* lstExts = nullptr;
    QPushButton* cmdExtsSelectAll = nullptr;
    QLabel* lblAssocTip = nullptr;
    // Below the tabs
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    TSizeGrip* SizeGrip1 = nullptr;

    TPopupBiblesChooser* PopupBibles() const { return FPopupBibles; }

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QWidget* AddTab(const QString& name, const QString& caption);
    void BuildGeneral(QWidget* page);
    void BuildClip(QWidget* page);
    void BuildBibleView(QWidget* page);
    void BuildBookView(QWidget* page);
    void BuildLayout(QWidget* page);
    void BuildProofing(QWidget* page);
    void BuildAdvanced(QWidget* page);
    void BuildAssociations(QWidget* page);
    void FormShow();
    void SetColorDefaults();
    void ApplyEnables();
    void FillClipVolumes();
    void BookViewChanged();
    void LayoutColorChanged(TQvColorButton* button);
    void chkDisableClick(bool checked);
    void chkAutoSendBugReportClick(bool checked);
    void cmdManSaveConfigClick();
    void cmdResetIdxErrListClick();
    void lblCheckLangClick();
    void polTrAfterTranslate();

    TMemIniFile* m_ini = nullptr;
    bool FLoading = false;
    bool FCheckingEmail = false;
    // The layout colour buttons that keep recent colours: background ones
    // and font ones.
    std::vector<TQvColorButton*> FBackButtons;
    std::vector<TQvColorButton*> FFontButtons;
    // The visible Bibles of the clipboard box, in its order from item 2.
    QStringList FClipVolTitles;
    TPopupBiblesChooser* FPopupBibles = nullptr;
    TbsPolyglotTranslator* polTr = nullptr;
};

extern TfrmClipViewOptions* frmClipViewOptions;
