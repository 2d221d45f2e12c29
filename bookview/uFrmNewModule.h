#pragma once
// The new-module dialog: the kind, title, abbreviation, description and file
// of a new user module. It proposes a path and checks a chosen one; it
// creates nothing: the main window's "New user module..." command reads
// the fields after OK (the kind options, chkHeb, chkGrk, chkGloss,
// txtTitle, txtAbbrev, txtDescr and the path in lblPathShow) and makes the
// file.
//
// Paths. A proposed path lies in the per-user data folder's "Books/" (or
// "Commentaries/" for a commentary, when that folder exists). A browsed
// path must lie below one of the folders the file registry scans, or the
// next start would never find the module; "below" means below in whole
// path components of the canonical paths ("/data/mods-x" is not below
// "/data/mods"), compared as the file system does, with case. The dialog
// never offers an existing file: OK refuses one.

#include "qvForms.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The kinds the dialog offers, with their file extensions.
enum class TNewModuleKind { None, Commentary, Dictionary, Book, Map };
QString NewModuleKindExt(TNewModuleKind kind);

// path names the folder itself or something below it, by whole
// components of the canonical paths (a path that does not exist yet is
// made canonical through its nearest existing folder).
bool PathIsInFolder(const QString& path, const QString& folder);

// The title as a file name: \ / : * ? < > | and the double quote, and each
// pair of blanks, become one blank; run twice.
QString NewModuleFileName(const QString& title);

// The save dialog of a new module file: opens on name in folder, offers
// ".qvm" files and adds the extension; the chosen path, or empty for
// Cancel. An existing file is not questioned here: the caller refuses it.
QString AskNewModulePath(QWidget* parent, const QString& folder, const QString& name);

class TfrmNewModule : public TQVForm {
    Q_OBJECT

public:
    explicit TfrmNewModule(QObject* owner = nullptr);

    TNewModuleKind Kind() const;
    // The path shown (the file to create).
    QString Path() const;

    // The save dialog: given the first folder and a file name, the chosen
    // path or empty for Cancel. Tests replace it.
    std::function<QString(const QString& folder, const QString& name)> SaveDialog;

    // ---- Controls ----
    QLabel *lblHeader = nullptr, *lblInfo = nullptr, *lblQuestion = nullptr;
    QRadioButton *optCmt = nullptr, *optDct = nullptr, *optBk = nullptr, *optMap = nullptr;
    QCheckBox *chkHeb = nullptr, *chkGrk = nullptr, *chkGloss = nullptr;
    QLineEdit *txtTitle = nullptr, *txtAbbrev = nullptr, *txtDescr = nullptr;
    QLabel *lblPath = nullptr, *lblPathShow = nullptr, *lblPathTip = nullptr, *lblMsg = nullptr;
    QPushButton *cmdBrowse = nullptr, *cmdOK = nullptr, *cmdCancel = nullptr;

    // ---- Handlers (public: the tests press them) ----
    void ProposePath();
    void KindChanged();
    void CheckOK();
    void LanguageBoxChanged();
    void cmdBrowseClick();
    void lblPathClick();
    void cmdOKClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    // Steps after the save dialog: true when the path was taken; otherwise
    // startName is the name the dialog starts with next.
    bool TakeBrowsedPath(const QString& chosen, QString& startName);

    bool FUserBrowsed = false;
};

extern QPointer<TfrmNewModule> frmNewModule;
