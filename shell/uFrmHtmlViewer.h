#pragma once
// The information window of a Bible: its version, its id, the path of its
// file and its about text, shown as rich text.
//
// The about text comes with the Bible, from whoever made it: it is shown
// with no scripts (the text browser runs none) and loads nothing from the
// network or from elsewhere on the disk. Only files inside the Bible's own
// folder (images the page names, or the page itself) are read. The text may
// be HTML, RTF or plain text (see qvInfoText.h); a click opens web and mail
// addresses outside the program, and nothing else.
//
// Made on first use by the main window and kept for the rest of the run.

#include "qvForms.h"

#include <QString>
#include <QTextBrowser>

class QLabel;
class QLineEdit;
class QPushButton;

// A text browser that reads resources only from inside one folder.
class TFolderBoundBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit TFolderBoundBrowser(QWidget* parent = nullptr);
    // The folder resources may come from; empty: none at all.
    void SetFolder(const QString& folder) { FFolder = folder; }
    const QString& Folder() const { return FFolder; }
    // The local file of a resource name when it lies inside the folder
    // (no "..", no absolute path, no scheme but "file"); empty otherwise.
    static QString FileInside(const QString& folder, const QString& name);
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QString FFolder;
};

class TfrmHtmlViewer : public TQVForm {
    Q_OBJECT
public:
    explicit TfrmHtmlViewer(QObject* owner = nullptr);

    // The text (HTML, RTF or plain), with resources from folder only.
    void setHtml(const QString& html, const QString& folder);
    // The about text kept in a file (read as UTF-8) next to the Bible;
    // false, with the text emptied, when it cannot be read.
    bool setHtmlFromFile(const QString& file, const QString& folder);
    // Shows "New version features:" with s.
    void setVersion(const QString& s);

    QLabel* lblVersion = nullptr;        // the program's version (hidden here)
    QLabel* lblVerInfo = nullptr;        // "New version features:" (shown by setVersion)
    QLabel* lblVer = nullptr;
    QLabel* lblModuleVersion = nullptr;  // "Version: major.minor"
    QLabel* lblIdentifier = nullptr;     // "Identifier:"
    QLabel* lblID = nullptr;
    QLabel* lblPath = nullptr;           // "File path:"
    QLineEdit* txtPath = nullptr;
    QPushButton* cmdFileOpen = nullptr;  // "...": the file's folder in the file manager
    TFolderBoundBrowser* browser = nullptr;
    QPushButton* cmdOK = nullptr;        // "Close" (default and cancel)
};
