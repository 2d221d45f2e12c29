#pragma once
// The "Insert/edit hyperlink" dialog: the reader picks what a link in one of
// their own topics leads to (a verse, a topic of the edited module or of a
// commentary, dictionary or book, or a target typed by hand), an optional
// bookmark of the target topic and the end of the passage, the popup mode
// and the link colours. The choices are written as an internal "qv://"
// link into the target box; an existing link is read back into them.
//
// Link texts are built by the functions of HyperlinkURL, which know nothing
// of the dialog, so the forms can be pinned by tests on their own. Module
// identifiers and Bible titles are escaped in what they write, like every
// other value, so "?", "&", "#" or "|" in them cannot end the module part
// early; the link parser decodes them again.
//
// The proposed visible text follows the choices until the reader types in
// the text box; "<- default" proposes it again.
//
// The dialog keeps the module whose topics it offers (FMod) loaded after it
// closes; when the offered module changes, the one before is handed to
// OnUnloadModuleTopics by its id (the main window unloads its topic tree
// unless a book view shows it). Between two showings a module may be
// deleted, so Init checks the kept module against the module list first.
//
// One dialog (frmHyperlink), made by the main window on first use and
// reused. User-interface thread only.

#include "qvColors.h"
#include "qvModule.h"
#include "qvVersification.h"
#include "qvVolumeRefs.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TMemIniFile;
class TPopupForm;
class TQvColorButton;
class TVerseSelectEdit;
class TVolume;
class TfmBookTopics;

namespace HyperlinkURL {

// A module id or Bible title made safe for the module part of a link: the
// escapes of link values and "?" as "%3F".
QString EncodeName(const QString& name);
// "" for mode 1 (the default), else "&popup=" and the mode.
QString PopupPart(int popupMode);
// "qv://bible." + title ("*" for an empty title: the default Bible) +
// "?id=" + the range in storage form + the popup part.
QString BibleURL(const QString& bibleTitle, const TBCVR& range, int popupMode);

struct TTopicLink {
    TModType kind = mtNone;
    QString moduleId;
    bool self = false;       // "[self]", no kind prefix
    TBCVR entry{};           // the range of a commentary entry (kind mtCmt)
    QString subject;         // the subject of another module's topic
    bool useTopicID = false; // "tid=" instead of "t="
    int topicID = 0;
    int popupMode = 1;  // the default: pops up when the mouse moves over it
    QString anchor;   // empty: no bookmark part
    QString anchor2;  // empty: none; "_NEXT_": up to the next bookmark
};
// "bk.", "dct.", "cmt.", "map." or nothing by the kind.
QString KindPrefix(TModType kind);
// "qv://" + prefix + module + "?" + topic part + popup part + bookmark part.
QString TopicURL(const TTopicLink& link);
// The pattern with each "%s" replaced by the next argument, in order (a
// "%s" beyond the arguments becomes empty); nothing else in it is read.
QString FormatPattern(const QString& pattern, const QStringList& args);

}  // namespace HyperlinkURL

class TfrmHyperlink : public QDialog {
    Q_OBJECT
public:
    explicit TfrmHyperlink(QWidget* parent = nullptr, TMemIniFile* ini = nullptr);
    ~TfrmHyperlink() override;

    // Fills and presets the dialog for the target text (empty: a new link)
    // of a link in topic curTopicID of curMod (none and 0 outside a book
    // view).
    void Init(const QString& target, TModule* curMod, int curTopicID);

    // The modules the lists offer; gModules' list when not set.
    static inline std::function<TModules()> ListModules;
    // The Bibles cmbBible offers; the volume manager's when not set.
    static inline std::function<QList<TVolume*>()> ListBibles;
    // Hands a module no longer offered to the main window (by id, queued
    // there); nothing when not set.
    static inline std::function<void(const QString& moduleId)> OnUnloadModuleTopics;

    // The reader's steps, as the controls raise them.
    void optModClick();
    void txtRefPopulate(const QString& text, TRefPickLines& items);
    void txtRefSelectedItem(const TRefPickLines& items, int index);
    void edtTopicsPopulate(const QString& text, TRefPickLines& items);
    void edtTopicsSelectedItem(const TRefPickLines& items, int index);
    void TopicTreeChosen(int tid);
    void cmbModuleChange();
    void cmbBkmsChange();
    void cmdDefaultTextClick();
    void cmdOKClick();
    void cmdDeleteClick();
    void cmdSetAsDefaultClick();
    void popupTopicsPopup();
    void popupTopicsClose();

    // Lists the checkpoints of the topic in both bookmark lists.
    void PopulateBookmarks(TModule* md, int tid);
    // The first item from 1 on whose name part is anchor; 0 when none.
    static int GetBookmarkIndex(const QComboBox* list, const QString& anchor);
    // The offered module: the current one, or the selection of the chosen
    // kind's list; none in Bible and manual mode.
    TModule* GetMod();
    void FixBibleURL(const TBCVR& range);
    void FixModuleURL(int tid);

    TModule* Mod() const { return FMod; }
    TModule* CurMod() const { return FCurMod; }

    TModule* FCurMod = nullptr;
    int FCurTopicID = 0;
    TBCVR BCVR{};
    int TopicID = 0;
    bool FirstTime = true;
    bool FUserEnteredText = false;
    QString FOptModCurCaption;
    QString FLblRefCaption;  // lblRef's translated caption
    bool FTopicPopupVisible = false;

    QRadioButton *optModBible = nullptr, *optModCur = nullptr, *optModCmt = nullptr, *optModDct = nullptr,
                 *optModBk = nullptr, *optModMan = nullptr;
    QComboBox *cmbBible = nullptr, *cmbCmt = nullptr, *cmbDct = nullptr, *cmbBk = nullptr;
    QLabel* lblTargetRef = nullptr;
    TVerseSelectEdit* txtRef = nullptr;
    QLabel* lblRef = nullptr;
    TVerseSelectEdit* edtTopics = nullptr;
    TPopupForm* popupTopics = nullptr;
    TfmBookTopics* FFrmBookTopics = nullptr;
    QLabel* lblBkms = nullptr;
    QComboBox* cmbBkms = nullptr;
    QLabel* lblBkms2 = nullptr;
    QComboBox* cmbBkms2 = nullptr;
    QLabel* lblPopup = nullptr;
    QComboBox* cmbPopup = nullptr;
    QCheckBox* chkUseTopicID = nullptr;
    QLineEdit* txtText = nullptr;
    QPushButton* cmdDefaultText = nullptr;
    QLineEdit* txtTarget = nullptr;
    TQvColorButton *clrText = nullptr, *clrTextBack = nullptr, *clrHover = nullptr, *clrHoverBack = nullptr;
    QCheckBox* chkUnderline = nullptr;
    QPushButton* cmdSetAsDefault = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdDelete = nullptr;

public Q_SLOTS:
    void done(int r) override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    TMemIniFile* Ini() const;
    QRadioButton* CheckedOption() const;
    bool TopicKind() const;
    void ClearTopicChoice();
    void ClearBookmarks();
    // cmbBkms2 for the bookmark cmbBkms shows, "[Next bookmark]" chosen.
    void RefillBkms2();
    void UpdateOK();
    void SetTextReadOnlyLook(QLineEdit* box, bool readOnly);
    // The Bible chosen in cmbBible; none (every book) for the default one.
    TVolume* ChosenBible() const;
    void FillBibles();
    void FillModules();
    TModule* ModuleOf(const QComboBox* list) const;
    void SelectModule(QComboBox* list, TModule* md);
    bool ModuleListed(TModule* md) const;
    void ProposeText(const QString& text);
    void ParseBack(const QString& target);
    // The steps of choosing a kind; proposeTopic: the edited topic is
    // offered when the topic box is empty.
    void ArrangeKind(bool proposeTopic);

    TMemIniFile* FIni = nullptr;
    TModule* FMod = nullptr;
    QString FModID;
    TModules FModules;  // what the lists were filled from
    int FLock = 0;      // > 0 while the dialog sets its own controls
};

extern TfrmHyperlink* frmHyperlink;
// Set when the missing-identifier warning was shown in this run.
extern bool DisplayedWarnDlg;
