#pragma once
// The About box: the program's version, an about text (only when a branding
// package brings one), our copyright notice, the modules taken out of use
// because their folder cannot be written, the language files with their
// translators, and the folders and files the program uses.
//
// One rich-text reader serves both the About and the Copyright page: its
// panel moves onto the page that is chosen and the text is loaded again.
// The texts are read on the first showing only and the lists are filled
// once, the first time their page is chosen; the dialog is made on first
// use and kept for the rest of the run.
//
// The two lists with columns (credits, files) sort on a click of a column
// header, with one sort state for both: a click on the column sorted last
// turns the order round, another column sorts ascending. Links in the
// reader and the header open only as web or mail addresses (qvTextLinks.h).

#include "qvForms.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTextBrowser;
class QToolButton;
class QTreeWidget;
class TbsPolyglotTranslator;

class TfrmSplash : public TQVForm {
    Q_OBJECT
public:
    explicit TfrmSplash(QObject* owner = nullptr);
    ~TfrmSplash() override;

    // Where the box takes what it lists; bound to the file registry and the
    // branding package, replaced by tests before the first showing.
    std::function<QStringList()> DisabledFilesSource;
    std::function<QStringList()> KnownFilesSource;
    std::function<QByteArray()> AboutTextSource;

    // Our copyright notice (RTF).
    static QString CopyrightRtf();
    // The file of the SQLite library the program runs with.
    static QString SqliteLibraryFile();

    // The page-change handling (each time a page is chosen).
    void tabsChange();
    // A click on a column header of one of the two sortable lists.
    void lstFilesColumnClick(QTreeWidget* list, int column);
    // Shows the selected file of lstFiles in its folder.
    void lstFilesDblClick();
    int SortColumn() const { return FSortColumn; }
    bool SortAscending() const { return FSortAscending; }

    QTabWidget* tabs = nullptr;
    QWidget* tabAbout = nullptr;
    QWidget* tabCopyright = nullptr;
    QWidget* tabDisabledModules = nullptr;
    QWidget* tabCredits = nullptr;
    QWidget* tabFiles = nullptr;
    QWidget* pnlReader = nullptr;
    QTextBrowser* reader = nullptr;
    QPushButton* cmdOK = nullptr;
    QLabel* lblTitleTop = nullptr;
    QLabel* lblVerse = nullptr;
    QLabel* lblCopyright = nullptr;
    QLabel* lblLink = nullptr;
    QLabel* lblMail = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblDisabledTop = nullptr;
    QLabel* lblDisabledFix = nullptr;
    QTreeWidget* lvDisabledFiles = nullptr;
    QLabel* lblTranslators = nullptr;
    QTreeWidget* lstTranslatorCredits = nullptr;
    QLineEdit* txtFExe = nullptr;
    QLineEdit* txtFDll = nullptr;
    QLineEdit* txtFPersonal = nullptr;
    QLineEdit* txtFCommon = nullptr;
    QLineEdit* txtFCache = nullptr;
    QLineEdit* txtFLang = nullptr;
    QLabel* lblFCommon = nullptr;
    QToolButton* cmdFCommon = nullptr;
    QLabel* lblCompact = nullptr;
    QLabel* lblSQLiteVer = nullptr;
    QTreeWidget* lstFiles = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QTreeWidget* MakeList(const QString& name, const QStringList& columns, bool sortable);
    void FillFileFields();
    void FillFiles();
    void FillCredits();
    void ShowReaderOn(QWidget* page, const QByteArray& text, bool mayBeHtml);

    TbsPolyglotTranslator* polTr = nullptr;
    QByteArray FAboutText;
    QString FCopyrightText;
    bool FTextsLoaded = false;
    int FSortColumn = -1;
    bool FSortAscending = true;
};
