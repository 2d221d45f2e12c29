/*
 * Finds the book view that shows a topic or a looked-up word, trying the views that are least
 * disturbed first. Both routes work in the same stages: views that can show it as they are or by
 * changing module, then a new tab after a question, then a new view after another question. The
 * first success ends the search, and a refused question or a cancelled view ends it with false.
 * The last two functions only build texts for the window.
 */
#include "qvBookRouting.h"

using namespace Qt::StringLiterals;

namespace {

// The views other than skip, in creation order.
QList<IRoutedBookView*> Others(const TBookRoutingHost& host, const IRoutedBookView* skip)
{
    QList<IRoutedBookView*> out;
    for (IRoutedBookView* v : host.views())
        if (v != skip)
            out << v;
    return out;
}

// The view chosen for a new tab got the module: the topic there.
bool AppendAndShow(IRoutedBookView* v, TModule* md, int tid, const QString& anchor)
{
    if (!v->AppendTab(md))
        return false;
    return v->DisplayBookTopic(md, tid, anchor, false, true);
}

}  // namespace

bool RouteTopicDisplay(const TBookRoutingHost& host, IRoutedBookView* /*sender*/, TTopicSender kind, TModule* md,
                       int tid, const QString& anchor)
{
    IRoutedBookView* active = host.active();
    // A request without a module shows nothing; it only clears the search marks of the active
    // view.
    if (!md) {
        if (active)
            active->RemoveMarkSearchTags();
        return false;
    }
    if (!active) {
        active = host.newBookView();
        if (!active)
            return false;  // the reader cancelled the new view: the request ends
    }
    const bool warn = kind == TTopicSender::BibleView;
    // Taken after a new view may have become active, so that view is left out here and not tried
    // twice.
    const QList<IRoutedBookView*> others = Others(host, active);

    // The first round passes force as false to the active view and then the others, so no view
    // changes its module while another could show the topic without that.
    if (active->DisplayBookTopic(md, tid, anchor, false, false))
        return true;
    for (IRoutedBookView* v : others)
        if (v->DisplayBookTopic(md, tid, anchor, false, false))
            return true;
    // From here on force is true, but at first only for views that say they can display the
    // module.
    if (active->CanDisplayBookTopic(md, true) && active->DisplayBookTopic(md, tid, anchor, false, true))
        return true;
    for (IRoutedBookView* v : others)
        if (v->CanDisplayBookTopic(md, false) && v->DisplayBookTopic(md, tid, anchor, false, true))
            return true;
    // The last round before a new tab no longer asks CanDisplayBookTopic. The active view comes
    // after the others, so the view in use is the last to be changed; only a request from a Bible
    // view sets warn.
    for (IRoutedBookView* v : others)
        if (v->DisplayBookTopic(md, tid, anchor, warn, true))
            return true;
    if (active->DisplayBookTopic(md, tid, anchor, warn, true))
        return true;

    IRoutedBookView* chosen = nullptr;
    // Requests from a search or Bible view prefer a tab in the active view. For other senders the
    // active view is only the fallback, which keeps what the reader has open there in front.
    if (kind == TTopicSender::BookSearchView || kind == TTopicSender::BibleView) {
        if (active->CanAppendTab(md)) {
            chosen = active;
        } else {
            for (IRoutedBookView* v : host.views())
                if (v->CanAppendTab(md)) {
                    chosen = v;
                    break;
                }
        }
    } else {
        for (IRoutedBookView* v : others)
            if (v->CanAppendTab(md)) {
                chosen = v;
                break;
            }
        if (!chosen && active->CanAppendTab(md))
            chosen = active;
    }

    if (chosen) {
        // A No ends the request; it does not lead on to the offer of a new view.
        if (!host.ask(u"rc_display_topic_no_view"_s, md, chosen))
            return false;
        return AppendAndShow(chosen, md, tid, anchor);
    }
    if (!host.ask(u"rc_display_topic_no_view_create"_s, md, nullptr))
        return false;
    IRoutedBookView* made = host.newBookView();
    if (!made)
        return false;
    // The new view must hold the module before it can be asked for a topic.
    made->CreateNewLayoutWithModule(md);
    return made->DisplayBookTopic(md, tid, anchor, false, true);
}

bool RouteLookupWord(const TBookRoutingHost& host, IRoutedBookView* sender, TModule* md, int tid,
                     const QString& word, bool checkSenderFirst)
{
    // The view's phrase follows only where the topic was shown; "no jump"
    // for views that already held the module and are not the sender.
    auto showIn = [&](IRoutedBookView* v, bool noJump) {
        // A null view counts as one that did not show the topic, so callers may pass a null sender
        // unchecked.
        if (!v || !v->DisplayBookTopic(md, tid, QString(), false, true))
            return false;
        v->CurrentDctPhraseChanged(word, noJump);
        return true;
    };
    if (!md)
        return false;
    // checkSenderFirst only moves the sender's turn: before the others when true, after them when
    // false. Either way it is tried once.
    if (checkSenderFirst && showIn(sender, false))
        return true;
    const QList<IRoutedBookView*> others = Others(host, sender);
    for (IRoutedBookView* v : others)
        if (showIn(v, true))
            return true;
    if (!checkSenderFirst && showIn(sender, false))
        return true;

    IRoutedBookView* active = host.active();
    IRoutedBookView* chosen = nullptr;
    // The tab follows the same preference: the active view first if the sender was, otherwise the
    // views other than the sender, and the active view last.
    if (checkSenderFirst && active && active->CanAppendTab(md))
        chosen = active;
    if (!chosen)
        for (IRoutedBookView* v : others)
            if (v->CanAppendTab(md)) {
                chosen = v;
                break;
            }
    if (!chosen && active && active->CanAppendTab(md))
        chosen = active;

    if (chosen) {
        if (!host.ask(u"rc_display_topic_no_view"_s, md, chosen) || !chosen->AppendTab(md))
            return false;
        return showIn(chosen, false);
    }
    if (!host.ask(u"rc_display_topic_no_view_create"_s, md, nullptr))
        return false;
    IRoutedBookView* made = host.newBookView();
    if (!made)
        return false;  // cancelled: no view to show it in
    made->CreateNewLayoutWithModule(md);
    return showIn(made, false);
}

// Both cuts can apply to one subject: a first line of 40 characters gets "..." for the lost lines,
// is then over 30, and ends as its first 30 characters and "...". Exactly 30 characters without a
// line feed stay whole.
QString ShortDctSubject(const QString& subj)
{
    QString s = subj;
    if (const qsizetype lf = s.indexOf(u'\n'); lf >= 0) {
        s.truncate(lf);
        if (s.endsWith(u'\r'))
            s.chop(1);
        s += u"..."_s;
    }
    if (s.size() > 30)
        s = s.left(30) + u"..."_s;
    return s;
}

QString BookViewPanelCaption(const QString& viewTitle, int number, const QString& layoutName,
                             const QString& abbrev, const QString& subject, bool hasModule, bool hasTopic)
{
    QString text = layoutName.isEmpty() ? QString() : u": "_s + layoutName;
    // The number is filled in before the layout name is joined, so a "%1" inside a title or name
    // is not taken for a place-holder.
    text = viewTitle + u" [%1]"_s.arg(number) + text;
    QString ab = abbrev;
    // A single "&" in a caption would be taken as a shortcut mark. With subject Grace,
    // abbreviation A&B, title Books, number 2 and layout Study the result is "Grace (A&&B) - Books
    // [2]: Study".
    ab.replace(u"&"_s, u"&&"_s);
    if (hasModule && hasTopic)
        return u"%1 (%2) - %3"_s.arg(subject, ab, text);
    if (hasModule)
        return u"%1 - %2"_s.arg(ab, text);
    return text;
}
