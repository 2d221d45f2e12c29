#pragma once
// The "Verse Copy Management" window: the reader picks a range (or gets a
// fixed list: preset mode), a Bible, the book-name form, a header and a
// footer and the patterns around each verse, sees a preview, copies, and
// keeps named sets of these settings ("Custom Sets").
//
// The patterns re-select the predefined format they spell: before + "|" +
// after (+ "|" + chapter when there is one) is looked up in the pattern
// list without regard to case; a miss selects the last entry, "Custom".
//
// The range ends are global verse indexes (0 = not chosen). The wheel over
// an end button, or Page Up / Page Down on it, moves that end one verse,
// kept within 1..31102; the other end follows when they would cross.
//
// The copy buttons write section "CopyVerses", the format of every later
// silent copy. Sets live in the window and reach config.ini, as sections
// "CopyVerses:0" onward in name order, when the window closes.
//
// The one window is made on first use (frmCopyVerses) and lives until the
// application ends. User-interface thread only.

#include "qvCopyVerses.h"

#include <QDialog>
#include <QHash>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QTextEdit;
class QToolButton;
class QAction;
class TBibleMenu;
class TRichDoc;

// The predefined formats of the built-in language (names and patterns).
const QStringList& CopyFormatNames();
const QStringList& CopyFormatPatterns();
// The index of the named format whose pattern the texts spell, else the
// last name's index (custom).
int CopyFormatIndexFor(const QStringList& names, const QStringList& patterns, const QString& before,
                       const QString& after, const QString& chapter);

class TfrmCopyVerses : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCopyVerses(QWidget* parent = nullptr);
    ~TfrmCopyVerses() override;

    // Every copy of verses (qvCopyVerses.h).
    static void CopyVersesToClipboardDefaults(const TVolumes& vols, const TBCVRs& bcvrs)
    {
        VerseCopy::CopyVersesToClipboardDefaults(vols, bcvrs);
    }
    static void CopyVersesToClipboardDefaults(const TVolumes& vols, const TBCVR& bcvr, bool forceNoHeader,
                                              bool forceNoFooter)
    {
        VerseCopy::CopyVersesToClipboardDefaults(vols, bcvr, forceNoHeader, forceNoFooter);
    }

    void Init(const TBCVR& bcvr, TVolume* curVolume, const TVolumes& allVolumes, const QString& iniSection);
    void InitWithBCVRs(const TVolumes& vols, const TBCVRs& bcvrs);
    // After a reload of the Bibles: the window, shown or kept hidden for
    // its next use, names the volumes read again in place of the freed
    // ones; a shown preview is made again from them.
    void VolumesReloaded(const QHash<TVolume*, TVolume*>& reloaded);

    int FromVi() const;
    int ToVi() const;
    bool PresetMode() const { return !FPresetBCVRs.isEmpty(); }
    TVolume* Volume() const { return m_vol; }
    // Sets an end as the Bible menu does (from: the From end).
    void OnVerseClick(bool from, int book, int chapter, int verse);
    // Moves an end by delta verses (wheel, Page keys).
    void MoveEnd(bool from, int delta);
    void cmdResetRangeClick();
    void cmbFormatsChange();
    void resample();
    // The copy buttons (cmdCopy, cmdCopyAndClose, cmdCancel).
    void cmdCopyClick(QPushButton* button);
    // Saved sets.
    void cmdF5SaveClick();
    void cmdF5DeleteClick();
    void cmdF5Step(int direction);
    void cbxF5Change();
    void LoadSavedSets();
    void SaveSets();
    const QList<TCopyVersesSettings>& Sets() const { return FSets; }
    // What the window shows now as a format.
    TCopyVersesSettings Current() const;
    void Apply(const TCopyVersesSettings& s);
    QString PreviewText() const;
    // Verse paragraphs rendered in the preview (for tests).
    int PreviewVerseCount() const { return FPreviewVerses; }

    // Controls (named as in the layout).
    QPushButton *sbFrom, *sbTo, *cmdResetRange;
    QLabel *lblRangeCount, *lblRangeHint;
    QComboBox* cmbVol;
    QCheckBox* chkAlias;
    QCheckBox* chkHeader;
    QLineEdit* txtHeaderFormat;
    QToolButton* cmdHeaderFormat;
    QCheckBox* chkFooter;
    QLineEdit* txtFooterFormat;
    QToolButton* cmdFooterFormat;
    QComboBox* cmbFormats;
    QComboBox* FormatPatterns;  // hidden: one pattern per format
    QLineEdit *txtBefore, *txtAfter, *txtChapter;
    QToolButton *cmdFmtBefore, *cmdFmtAfter, *cmdFmtChapter;
    QTextEdit* reader;
    QPushButton *cmdCopy, *cmdCopyAndClose, *cmdCancel;
    QComboBox* cbxF5;
    QToolButton *cmdF5StepLeft, *cmdF5StepRight, *cmdF5Save, *cmdF5Delete;
    QToolButton* cmdAdvOptions;
    QMenu* popupAdvOptions;
    QSpinBox *optFontSize, *optHeaderFontSize, *optFooterFontSize;
    QAction *cmdBoldNonVerse, *cmdAsTextOnly, *cmdRefsOnly, *cmdNoStep4ForSingleVerses;
    QLabel* lblQuickHelpTitle;
    TBibleMenu* bMenu = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void done(int r) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void SetEndCaption(bool from);
    void UpdateCount();
    void PopupBibleMenu(bool from);
    void PatternsChanged();
    void EnableControls();
    QMenu* PlaceholderMenu(QLineEdit* target, bool headerOrFooter, bool header);
    void FillSetList(const QString& select);
    int SetIndexByName(const QString& name) const;

    TVolume* m_vol = nullptr;
    TVolumes m_allVols;
    QString m_iniSection;
    TVolumes FPresetVols;
    TBCVRs FPresetBCVRs;
    QList<TCopyVersesSettings> FSets;
    TRichDoc* FPreviewDoc = nullptr;
    int FPreviewVerses = 0;
    bool FApplying = false;
};

// The one window, made on first use (parent: the active window's top).
TfrmCopyVerses* frmCopyVerses();
// Frees the window (end of the program, tests).
void FreeCopyVersesWindow();
// The window, when it was made, takes the reloaded Bibles (VolumesReloaded).
void CopyVersesWindowVolumesReloaded(const QHash<TVolume*, TVolume*>& reloaded);
// The main window's "Copy verses..." command and the preset opening of a
// copy with Ctrl: prepare and show modally.
void ShowCopyVersesWindow(const TBCVR& bcvr, TVolume* vol, const QString& iniSection);
void ShowCopyVersesWindowPreset(const TVolumes& vols, const TBCVR& first, const TBCVRs& verses,
                                const QString& iniSection);
