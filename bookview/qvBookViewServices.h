#pragma once
// What a book view asks of the program above it: the graphics viewer, the
// spelling engine, the active Bible view's Bible for verse previews and the
// verse actions of a reference's context submenu. The start-up code binds
// them once; tests bind fakes. Each unbound member gives the view's own
// quiet answer: no viewer (a picture is not opened, a trace line says so),
// no spelling (no marks and no suggestions), no Bible view (the default
// Bible), no verse actions (the submenu stays hidden), no bookmarks dialog
// (the bookmark command does nothing), no reading-plan sessions (a plan's
// "Today's Reading" is disabled), no daily-readings window (nothing to
// tell after a deletion), no snippet manager (no snippet is inserted and
// the manager's item is hidden).
//
// User-interface thread only, but for the spelling engine, which also
// serves the background dictionary loader and guards itself.

#include "qvServiceSlot.h"
#include "qvVersification.h"

#include <QDate>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QMenu;
class QTextEdit;
class TModule;
class TVolume;

// The spelling engine as the views use it. Implementations serialise their
// calls: the dictionaries may be reloaded on another thread.
class IBookSpelling {
public:
    virtual ~IBookSpelling() = default;
    virtual bool IsMisspelt(const QString& word) = 0;
    // In the engine's order, best first.
    virtual QStringList Suggest(const QString& word) = 0;
    virtual void AddToUserDictionary(const QString& word) = 0;
    virtual void IgnoreAll(const QString& word) = 0;
    // Whether the engine may be asked now: views spell only while it is
    // (the program's checker is not while its dictionaries still load).
    virtual bool Ready() { return true; }
};

// The bookmarks dialog as a book view drives it: the view fills it, shows
// it and changes the document by its answer; the dialog itself removes
// checkpoints only for "delete all".
class IBookmarksDialog {
public:
    // The modal results.
    enum TResult { brInsert = 1, brCancel = 2, brDelete = 3, brUpdate = 6, brLinkTopicsCreated = 7 };
    virtual ~IBookmarksDialog() = default;
    // Empties the fields and lists the checkpoints of the editor's document.
    virtual void Reset(QTextEdit* rve, bool readOnly, int tid, TModule* md) = 0;
    virtual void SetButtons(bool insert, bool update, bool del) = 0;
    virtual void SetName(const QString& name) = 0;
    virtual QString Name() const = 0;
    virtual void SetSubject(const QString& subject) = 0;
    virtual QString Subject() const = 0;
    // The names of the checkpoints listed, decoded.
    virtual QStringList CheckPoints() const = 0;
    // The document positions of the checkpoints of the selected rows.
    virtual QList<int> SelectedPositions() const = 0;
    virtual int Exec() = 0;
};

// The snippet manager as a book view uses it: the reader's snippet menu
// inserts through it, and its "Insert Manager" item opens it.
class ISnippetManager {
public:
    virtual ~ISnippetManager() = default;
    // Expands the escapes and date-time placeholders of the text and
    // inserts it at the editor's caret. The last used snippets stay as
    // they are: only the manager's own insertions change them.
    virtual void SnippetInject(QTextEdit* rve, const QString& vSnippet) = 0;
    // The manager, modal; what it inserts goes to the editor.
    virtual void ShowManager(QTextEdit* rve) = 0;
};

struct TBookViewServices {
    // The graphics viewer window: shows the picture with its context (the
    // module, the topic, the picture's 1-based position among the topic's
    // pictures), restored when it was minimised.
    std::function<void(const QImage& picture, TModule* md, int topicId, int pictureIndex)> ViewPicture;
    std::shared_ptr<IBookSpelling> Spelling;
    // The active Bible view's Bible and its settings section.
    std::function<void(TVolume*& volume, QString& section)> GetBVInfo;
    // Fills the submenu with the actions for the verses of ranges.
    std::function<void(const TBCVRs& ranges, QMenu* submenu)> PrepareVersePopup;
    // The bookmarks dialog (made on first use, kept); unbound, the bookmark
    // command does nothing.
    std::function<IBookmarksDialog*()> BookmarksDialog;
    // Whether a reading plan has a session dated today (unbound: none).
    std::function<bool(TModule* plan)> PlanHasTodaysSession;
    // A module was deleted: the daily-readings window, when shown, lists
    // its readings again.
    std::function<void()> DailyReadingsChanged;
    // The snippet manager (made on first use, kept).
    std::function<ISnippetManager*()> Snippets;
};

// Whether the module is a reading plan with a session dated day (a session
// without a date, or another kind of module, never is). The program binds
// PlanHasTodaysSession to PlanHasSessionToday.
bool PlanHasSessionOn(TModule* plan, const QDate& day);
bool PlanHasSessionToday(TModule* plan);

std::shared_ptr<const TBookViewServices> BookViewServices();
void BindBookViewServices(TBookViewServices services);
class TScopedBookViewServices : public TScopedServices<TBookViewServices> {
public:
    explicit TScopedBookViewServices(TBookViewServices services);
};
