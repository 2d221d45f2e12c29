#pragma once
// The new cross-reference set window: the set's name, the file that stores
// it (one that holds sets already, or a new one chosen with "Browse...")
// and whether it starts empty or as a copy of a set of the reader's or of a
// Bible's own.
//
// Made for each "New..." of the set manager and freed after it; FormShow
// fills it from the user-data manager before the modal show.

#include <QDialog>
#include <QPointer>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class TBXrefs;

class TfrmNewXRefSet : public QDialog {
    Q_OBJECT
public:
    explicit TfrmNewXRefSet(QWidget* parent = nullptr);
    ~TfrmNewXRefSet() override;

    // The proposed name, the files of the sets (each once), the sources.
    void FormShow();
    // "rc_xref_user_description" + " " + n, for the smallest n >= 2 that no
    // description of the list equals.
    static QString ProposeName(const QStringList& descriptions);

    // The name as typed; the chosen existing file or the new file's name;
    // the set copied from (a Bible's own for a Bible), none for "empty".
    QString GetName() const;
    QString GetPath() const;
    TBXrefs* GetCopyFromXrefsSet() const;
    // OK only with a name, a file and, for a copy, a source.
    void Validate();
    // What "Browse..." chose: a listed file is chosen as existing, any
    // other becomes the new file.
    void FileChosen(const QString& path);

    QLineEdit* txtName = nullptr;
    QRadioButton* optExisting = nullptr;
    QListWidget* lstPaths = nullptr;
    QRadioButton* optNew = nullptr;
    QPushButton* cmdBrowse = nullptr;
    QLabel* lblFilename = nullptr;
    QRadioButton* optNewSet = nullptr;
    QRadioButton* optCopySet = nullptr;
    QComboBox* cmbSets = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    void FileKindChosen();
    void cmdBrowseClick();

    QString FNewPath;
};

// The window while it exists.
extern QPointer<TfrmNewXRefSet> frmNewXRefSet;
