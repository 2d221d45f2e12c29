#pragma once
// TfrmDefineRanges: the reader types verse ranges, one line per range (or
// several on a line separated by ";"), sees at once how each line was
// understood, and may save the list under a name in "Search.Ranges". The
// storage routines are SearchRanges' (search library); the class methods
// here hand over to them.

#include "qvSearchRanges.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class TMemIniFile;

class TfrmDefineRanges : public QDialog {
    Q_OBJECT
public:
    TfrmDefineRanges(QWidget* parent, TMemIniFile* ini);

    static TBCVRs RangeFromString(const QString& ws) { return SearchRanges::RangeFromString(ws); }
    static QString RangeToString(const TBCVRs& r) { return SearchRanges::RangeToString(r); }
    static QString CreateFriendlyName(const TBCVRs& r, int maxlen) { return SearchRanges::CreateFriendlyName(r, maxlen); }

    void InitWithSavedRange(const QString& name, const TBCVRs& bcvrs);
    QString GetSavedName() const;

    // The ranges of the text typed so far.
    TBCVRs BCVRs;

    QPlainTextEdit* memoRanges = nullptr;
    QListWidget* lstRanges = nullptr;
    QCheckBox* chkSave = nullptr;
    QLineEdit* txtName = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdDelete = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void accept() override;

private:
    void memoRangesChange();
    void FillFromRanges(const TBCVRs& r);
    void RebuildDeleteMenu();

    TMemIniFile* FIni;
    QMenu* mnuDelete = nullptr;
};
