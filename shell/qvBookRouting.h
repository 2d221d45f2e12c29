#pragma once
// Where a book topic goes when a view asks for it.
//
// Views never call each other: a book view, a book search view or a Bible
// view that wants a topic of a module shown hands the request to the main
// window, which looks for the best book view in a fixed order (the cascade
// below) and, when none shows it, asks the reader whether a view may take the
// module as a new tab, or whether a new book view should be made for it.
//
// The order is kept here, apart from widgets, so that it can be tested with
// plain fakes: the main window gives its book views through IRoutedBookView
// and what it does outside them (the new-view command, the questions with the
// dock guide over a view) through TBookRoutingHost. A new view that the
// reader cancelled ends the request: nothing afterwards touches a view that
// does not exist.
//
// User-interface thread only.

#include <QList>
#include <QString>

#include <functional>

class TModule;

// What the routing asks of a book view.
class IRoutedBookView {
public:
    virtual ~IRoutedBookView() = default;
    // Shows the topic; warn lets the view ask before it changes its module by
    // itself, force allows that change. True when shown.
    virtual bool DisplayBookTopic(TModule* md, int tid, const QString& anchor, bool warn, bool force) = 0;
    virtual bool CanDisplayBookTopic(TModule* md, bool isActive) const = 0;
    virtual bool CanAppendTab(TModule* md) const = 0;
    virtual bool AppendTab(TModule* md) = 0;
    virtual void CreateNewLayoutWithModule(TModule* md) = 0;
    virtual void CurrentDctPhraseChanged(const QString& word, bool noJump) = 0;
    virtual void RemoveMarkSearchTags() = 0;
    virtual TModule* CurModule() const = 0;
};

// Who asked for a topic: the choice of a view for a new tab and the warning
// of step 7 depend on it.
enum class TTopicSender { BookView, BookSearchView, BibleView, Other };

// What the main window lends the routing.
struct TBookRoutingHost {
    // The book views in creation order, and the active one (or null).
    std::function<QList<IRoutedBookView*>()> views;
    std::function<IRoutedBookView*()> active;
    // Runs "New study view": the new (now active) view, null when cancelled.
    std::function<IRoutedBookView*()> newBookView;
    // A Yes/No question, the message key filled with the module's title;
    // shaded is the view the dock guide covers meanwhile (null: none).
    std::function<bool(const QString& key, TModule* md, IRoutedBookView* shaded)> ask;
};

// The topic-display cascade. sender is the asking book view when it is one
// (null otherwise). True when a view showed the topic.
bool RouteTopicDisplay(const TBookRoutingHost& host, IRoutedBookView* sender, TTopicSender kind, TModule* md,
                       int tid, const QString& anchor);

// A word looked up in dictionary md from the book view sender: the topic of
// the word, and the view's phrase. True when a view showed it.
bool RouteLookupWord(const TBookRoutingHost& host, IRoutedBookView* sender, TModule* md, int tid,
                     const QString& word, bool checkSenderFirst);

// The dictionary subject of the status bar: cut before a line feed (then
// "..."), then at 30 characters (then "...").
QString ShortDctSubject(const QString& subj);

// The caption of a book view's panel after it showed a topic: the view's
// title with its number and its tab layout's name, then the module's
// abbreviation ("&" doubled) with the subject when there is a topic.
QString BookViewPanelCaption(const QString& viewTitle, int number, const QString& layoutName,
                             const QString& abbrev, const QString& subject, bool hasModule, bool hasTopic);
