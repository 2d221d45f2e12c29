#pragma once
// The module properties dialog: the properties of one book module, editable
// when the module is the reader's own (a user module) or a reading plan;
// the user flag; the display settings; and the maintenance actions over all
// topics of a module (prepare for distribution, detect verse references,
// convert to RTF, drop or keep the reader's formatting, rebuild indices).
//
// The dialog reopens itself: changing the user flag stores everything and
// closes the dialog with ReOpenDialog set, and ShowModalCheckReOpen shows it
// again, filled afresh, so that every control follows the new flag.
//
// Stored format. Topics are written as RTF (content type "rtf"). Topics in
// the other editor's "rvf" format cannot be read here: the detection and
// conversion actions leave them untouched and say how many there were.
//
// The unit also builds the list of every installed item with its version
// (BuildRepoModulesList) for the module catalogue, and formats file sizes
// (SizeToStr).

#include "qvForms.h"
#include "qvNeighbourForms.h"

#include <QPointer>
#include <QString>

#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QTabWidget;
class QTextEdit;
class QToolButton;
class TModule;
class TRichDoc;
class TRichStyleSheet;

// The installed-items list: the program, book modules, Bible texts,
// languages, spelling dictionaries, skins, pictures, programs, help files
// and word databases. Always true.
bool BuildRepoModulesList(TRepoModulesList& MDs);

// "%d bytes" below 1 KB, else one decimal of KB or MB (thousands
// separators of the locale), always followed by " (%d bytes)".
QString SizeToStr(qint64 size);
// The size of the file, 0 when there is none.
qint64 GetFileSize(const QString& fileName);

// The version parts of a language file's "version" value (7.0.1-12: 1 and
// 12); 1.0 when empty.
void LanguageFileVersion(const QString& version, int& major, int& minor);

// The base address of the attribute check pages ([general]
// "web.service.url").
QString WebServiceAddress();

class TfrmModuleProperties : public TQVForm {
    Q_OBJECT

public:
    explicit TfrmModuleProperties(QObject* owner = nullptr);
    ~TfrmModuleProperties() override;

    // Makes the dialog on first use and shows it for the module until it
    // closes without asking to reopen; the last result. ReOpenDialog stays
    // set when the last showing asked for it.
    static int ShowModalCheckReOpen(TModule* md, std::shared_ptr<TRichStyleSheet> DynaStyle = nullptr);

    void Init(TModule* md, std::shared_ptr<TRichStyleSheet> DynaStyle = nullptr);
    // The module's user flag differs from the one the dialog was filled with.
    bool UserModeChange() const;

    TModule* Module() const { return FMod; }
    bool ReOpenDialog = false;

    // ---- Controls (objectName = member name) ----
    QTabWidget* pgc = nullptr;
    QWidget *tsProperties = nullptr, *tsSettings = nullptr, *tsReadingPlan = nullptr, *tsAbout = nullptr;
    QScrollArea* sbProperties = nullptr;
    QScrollArea* sbSettings = nullptr;
    QGroupBox *grpGeneralInfo = nullptr, *grpVersion = nullptr, *grpFile = nullptr;
    QGroupBox *grpGeneral = nullptr, *grpFonts = nullptr, *grpActions = nullptr;
    QLineEdit *txtTitle = nullptr, *txtAbbrev = nullptr, *txtDescription = nullptr, *txtTitleEnglish = nullptr;
    QComboBox* cmbLang = nullptr;
    QLabel* lblCheckLang = nullptr;
    QLineEdit *edtVersionMajor = nullptr, *edtVersionMinor = nullptr;
    QToolButton *udVersionMajor = nullptr, *udVersionMinorUp = nullptr, *udVersionMinor = nullptr,
                *udVersionMajorUp = nullptr;
    QDateEdit* dateVersion = nullptr;
    QLineEdit* txtAuthor = nullptr;
    QLabel* lblCheckAuthor = nullptr;
    QLineEdit *txtPublishDate = nullptr, *txtPublisher = nullptr, *txtISBN = nullptr;
    QPushButton* butCheckForUpdate = nullptr;
    QLabel* lblTypes = nullptr;
    QLineEdit *txtType = nullptr, *txtContentType = nullptr, *txtFileName = nullptr, *txtSize = nullptr;
    QPushButton* cmdOpenFolder = nullptr;
    QLineEdit* txtID = nullptr;
    QLabel* lblReqID = nullptr;
    QLineEdit *txtCategories = nullptr, *txtKeywords = nullptr;
    QLabel *lblCheckCategories = nullptr, *lblCheckKeywords = nullptr;
    QLineEdit *txtCreator = nullptr, *txtContributors = nullptr, *txtSource = nullptr, *txtEditorialComments = nullptr,
              *txtStatus = nullptr;

    QCheckBox *chkUser = nullptr, *chkStrongs = nullptr, *chkMorph = nullptr, *chkCompressed = nullptr,
              *chkCompressSD = nullptr, *chkShowHiddenTopics = nullptr, *chkR2L = nullptr,
              *chkAutosizeImages = nullptr, *chkGlossH = nullptr, *chkGlossG = nullptr;
    QRadioButton *optFontsMod = nullptr, *optFontsDef = nullptr;
    QLabel* lblFonts = nullptr;
    QPlainTextEdit* memoFonts = nullptr;
    QLabel *lblBuildFonts = nullptr, *lblBuildPlus = nullptr;
    QLineEdit *txtBuildGRfont = nullptr, *txtBuildHEBfont = nullptr;
    QSpinBox *BuildBVplus = nullptr, *BuildGRplus = nullptr, *BuildHEBplus = nullptr;
    QCheckBox *chkTopicsFont = nullptr, *chkTopicsFontSize = nullptr;
    QComboBox *cmbTopicsFont = nullptr, *cmbTopicsFontSize = nullptr;
    QComboBox* cmbActions = nullptr;
    QPushButton* cmdExecuteAction = nullptr;

    QWidget* pnlReadingPlan = nullptr;
    TfmReadingPlanProperties* fmReadingPlan = nullptr;
    QTextEdit* reAbout = nullptr;

    QPushButton *cmdOK = nullptr, *cmdCancel = nullptr;

    // ---- Handlers (public: the tests press them) ----
    void cmdOKClick();
    void chkUserClick();
    void cmbActionsChange();
    void cmdExecuteActionClick();
    void butCheckForUpdateClick();
    void lblReqIDClick();
    void cmbTopicsFontSizeExit();
    // The link a check label opens (empty when none).
    QString CheckLink(const QLabel* label) const;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void done(int r) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void BuildControls();
    void UpdateFontControls();
    void SetEditable(QWidget* control, bool editable);
    void SetCheckLink(QLabel* label, const QString& name, const QString& value);
    void LoadAbout();
    void SaveAbout();
    void StoreCompression();

    void ActionPrepare();
    void ActionDetectVerseRefs();
    void ActionConvertToRtf();
    // Draws a topic into the hidden document; false when it is not RTF
    // that this program can read whole and write back.
    bool DrawTopic(TRichDoc& doc, int topicID);

    TModule* FMod = nullptr;
    std::shared_ptr<TRichStyleSheet> FDynaStyle;
    bool FIsUserModuleInit = false;
    bool FIsPlan = false;
    QString FCaptionMsg;
    bool FAboutLoading = false;
    bool FAboutModified = false;
    TRichDoc* FAboutDoc = nullptr;
};

// Made on first use by ShowModalCheckReOpen.
extern QPointer<TfrmModuleProperties> frmModuleProperties;
