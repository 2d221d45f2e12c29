#pragma once
// The "Bookmarks" window: the named checkpoints of the topic a book view
// shows. The view fills it (Reset and the fields), shows it modally and
// changes its document by the answer; the window itself removes
// checkpoints only for "Delete all...", and adds link topics to the module
// for the bookmarks chosen.
//
// Rows are made once per Reset, in document order (a table's checkpoints
// where the table stands, cell by cell), and keep the part and item number
// of their checkpoint: the document does not change while the window is
// open, so both stay valid until the next Reset.
//
// The one window is made on first use (frmBookmarks) and lives until the
// program unbinds the book views' services. User-interface thread only.

#include "qvBookViewServices.h"
#include "qvRichDoc.h"

#include <QDialog>
#include <QPointer>

class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TMemIniFile;

class TfrmBookmarks : public QDialog, public IBookmarksDialog {
    Q_OBJECT
public:
    static inline const QString INI_SECTION = QStringLiteral("Bookmarks");

    // The window keeps its place in ini's [Bookmarks] and reads the pattern
    // of proposed names from [general] "auto.bookmark.pattern".
    explicit TfrmBookmarks(TMemIniFile* ini, QWidget* parent = nullptr);
    ~TfrmBookmarks() override;

    // At least one character: an ASCII letter first, then ASCII letters,
    // digits and "_".
    static bool IsNameValid(const QString& name);
    // The "subject" value of a tag's comma text; empty when absent.
    static QString GetBkmSubject(const QString& tag);

    // ---- IBookmarksDialog ----
    void Reset(QTextEdit* rve, bool readOnly, int tid, TModule* md) override;
    void SetButtons(bool insert, bool update, bool del) override;
    void SetName(const QString& name) override;
    QString Name() const override;
    void SetSubject(const QString& subject) override;
    QString Subject() const override;
    QStringList CheckPoints() const override;
    QList<int> SelectedPositions() const override;
    // Shows the window modally (FormShow first); the result is one of
    // TResult, brCancel for Esc and "Close".
    int Exec() override;

    // What showing does before the window comes: the place restored, and a
    // proposed name when the name field is empty.
    void FormShow();
    // The first text of the pattern with k = 1, 2, ... that no row has as
    // its name; empty when the pattern gives no free name within one more
    // than the rows (a pattern without a number).
    QString ProposedName() const;

    // The buttons, as a click runs them.
    void cmdInsertClick();
    void cmdUpdateClick();
    void cmdDeleteClick();
    void cmdGotoClick();
    void cmdDeleteSelectedClick();
    void cmdDeleteAllClick();
    void cmdLinkTopicsClick();

    bool AddedNewTopics() const { return FAddedNewTopics; }

    QTabWidget* pgcBookmarks = nullptr;
    QWidget* tsCurrent = nullptr;  // "Current bookmark"
    QWidget* tsAll = nullptr;      // "All bookmarks"
    QLineEdit* edtName = nullptr;
    QLineEdit* edtSubject = nullptr;
    QTreeWidget* lvBookmarks = nullptr;
    QPushButton* cmdInsert = nullptr;
    QPushButton* cmdUpdate = nullptr;
    QPushButton* cmdDelete = nullptr;
    QPushButton* cmdGoto = nullptr;
    QPushButton* cmdDeleteSelected = nullptr;
    QPushButton* cmdDeleteAll = nullptr;
    QPushButton* cmdLinkTopics = nullptr;
    QPushButton* cmdClose = nullptr;

protected:
    void done(int r) override;

private:
    struct TRow {
        TRichCheckpointAt at;
        QString text;  // the item's text
    };
    void EnumCheckpoints(const TRichPart& part);
    // The checkpoint's item, when the row names one (not a part's end).
    std::optional<TRichItem> ItemOf(const TRow& row) const;
    int PositionOf(const TRow& row) const;
    int RowOf(const QTreeWidgetItem* item) const;
    void UpdateLinkButton();

    TMemIniFile* FIni = nullptr;
    QPointer<QTextEdit> FRVE;
    TModule* FCurModule = nullptr;
    int FCurTopicId = 0;
    bool FReadOnly = false;
    bool FAddedNewTopics = false;
    QStringList FCheckPoints;
    QList<TRow> FRows;
};

// Removes every checkpoint of the editor's document, cells included, as one
// undoable edit; the selection is kept.
void RemoveAllCheckpoints(QTextEdit* rve);
// Scrolls the editor so that the checkpoint (the first found by name and
// tag, in the cells as well) is at the top; false when the document has
// none such.
bool ScrollToCheckpoint(QTextEdit* rve, const TRichCheckpoint& cp);
// The same for the checkpoint at that place of the editor's document;
// false when it is not there.
bool ScrollToCheckpoint(QTextEdit* rve, const TRichCheckpointAt& at);

// The window of the program, made on first use with owner and ini.
TfrmBookmarks* frmBookmarks(QWidget* owner = nullptr, TMemIniFile* ini = nullptr);
void FreeBookmarksDialog();
