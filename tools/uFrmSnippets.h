#pragma once
// Snippets: short named texts kept in [Snippets] of the configuration (the
// key is the snippet's description, the value its text), and the "Insert
// Manager" window that lists, adds, changes, deletes and inserts them.
//
// A snippet's text may hold the escapes "\n" (a line break), "\r" (a line
// feed) and "\t" (a tab), and date-time placeholders: a format between two
// percent signs ("%dddd%", "%h:nn am/pm%") that becomes the moment of
// insertion in that format. The formats are the classic date-time pictures
// (d dd ddd dddd ddddd dddddd, m .. mmmm, yy yyyy, h hh, n nn, s ss, z zzz,
// t tt, am/pm a/p ampm, c, "/" and ":", quoted text), read here by
// FormatDateTimeText, so that stored snippets keep their meaning.
//
// Keys beginning with "pos." or "mru." (any case) are the window's place
// and the three last used snippets ("MRU.1" newest .. "MRU.3"); they are
// never snippets. Only insertions from the manager change the last used
// ones; the book view's menu reads them.
//
// One window (frmSnippets), made on first use. User-interface thread only.

#include "qvBookViewServices.h"

#include <QDateTime>
#include <QDialog>
#include <QLocale>
#include <QPointer>

class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;
class QTextEdit;
class TMemIniFile;

// The date and time by a classic date-time picture; the names, separators
// and the short and long formats are the locale's.
QString FormatDateTimeText(const QString& format, const QDateTime& dt, const QLocale& locale = QLocale::system());

// A snippet's text as inserted: "\n" becomes CR LF, then "\r" LF, then "\t"
// a tab; every placeholder "%format%" (not "%%") the moment in that format.
QString ExpandSnippet(const QString& vSnippet, const QDateTime& now, const QLocale& locale = QLocale::system());

class TfrmSnippets : public QDialog, public ISnippetManager {
    Q_OBJECT
public:
    static inline const QString INI_SECTION = QStringLiteral("Snippets");
    static constexpr int kMaxSnippets = 50;

    explicit TfrmSnippets(TMemIniFile* ini, QWidget* parent = nullptr);
    ~TfrmSnippets() override;

    // Keys that are the window's own or the last used list, not snippets.
    static bool IsBookkeepingKey(const QString& key);
    // A name that can be a key of its own in [Snippets]: not empty, no "="
    // and no line break, not beginning with "[" or ";", no bookkeeping key.
    static bool IsSnippetNameValid(const QString& name);
    // A value that stays on its line of the file: no line break (a snippet
    // holds one as the escape "\n").
    static bool IsSnippetValueValid(const QString& value);
    // Puts name (when not empty) first among "MRU.1".."MRU.3" and drops the
    // names whose snippets are gone.
    static void MenuFavs(TMemIniFile* ini, const QString& name);

    // ---- ISnippetManager ----
    void SnippetInject(QTextEdit* rve, const QString& vSnippet) override;
    void ShowManager(QTextEdit* rve) override;

    // Expands and inserts at the caret of the target editor; from the
    // manager itself (Local) the current row's snippet becomes the last used.
    void SnippetInject(const QString& vSnippet, bool Local);
    // Fills the grid from [Snippets] (erased first with reset).
    void LoadSnippets(TMemIniFile* ini, bool reset);
    // Place, snippets and the fields, as the window comes.
    void FormShow();

    // The snippet of a grid row (1-based; empty when the row has none).
    QString RowName(int row) const;
    QString RowValue(int row) const;
    // The 1-based row of the grid's current cell; 0 for none.
    int CurrentRow() const;
    void SelectRow(int row);

    void cmdAddClick();
    void cmdUpdateClick();
    void cmdDeleteClick();
    void cmdInsertClick();
    void cmdHelpClick();
    void UpdateButtons();

    QTableWidget* grdSnippets = nullptr;
    QLineEdit* edtDescr = nullptr;
    QLineEdit* edtValue = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdUpdate = nullptr;
    QPushButton* cmdDelete = nullptr;
    QPushButton* cmdSymbols = nullptr;
    QPushButton* cmdHelp = nullptr;
    QPushButton* cmdInsert = nullptr;
    QPushButton* cmdClose = nullptr;
    QMenu* popSymbols = nullptr;

protected:
    void done(int r) override;

private:
    void BuildSymbolsMenu();
    void ClearGrid();
    void RowChosen();
    // Both fields can be written as they are.
    bool FieldsStorable() const;

    TMemIniFile* FIni = nullptr;
    QPointer<QTextEdit> FTarget;
};

TfrmSnippets* frmSnippets(QWidget* owner = nullptr, TMemIniFile* ini = nullptr);
void FreeSnippetsManager();
