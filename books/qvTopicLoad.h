#pragma once
// Drawing a topic too big to be drawn while the reader waits.
//
// A book view draws a topic on the window's thread when its content is small
// (TTopicContent::ProbeContent tells). A bigger one would hold the window for
// as long as reading, inflating and loading it takes, and a topic of tens of
// megabytes for minutes, during which nothing, not even closing the program,
// is answered. Such a topic is drawn by a load on a pool thread instead:
//
//   * The view takes on its own thread what the drawing needs of the module
//     and of the settings (TTopicDrawEnv) and a copy of its style sheet, and
//     starts the load.
//   * The load opens the module file read-only on a connection of its own,
//     reads the content's row and inflates no more of it than maxRtfBytes,
//     and draws it with RvBookUtil::DrawContent into a new document made on
//     its own thread (a QTextDocument belongs to the thread that builds it
//     and is never touched by two at once), no more than maxTextChars
//     characters of its text.
//   * The finished document is moved to the receiver's thread and handed
//     over there by a queued call: the view takes the sheet back (the styles
//     the drawing added) and shows the document, which the text engine lays
//     out in steps between the view's paints.
//
// A topic cut by either bound comes back with cut set: the view shows it
// read-only with a note, so that the part not shown is never stored over.
//
// Cancel() (the view moves on or closes) and the program's end
// (QCoreApplication::aboutToQuit) set a flag that every step of the drawing
// looks at every few thousand items: the load ends soon after, drops its
// document on its own thread and never calls back. A view that closes and
// a program that ends so never wait for a topic (the pool is joined when
// the application object goes).

#include "qvRvBookUtil.h"
#include "qvTopicContent.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class TRichDoc;
class TRichStyleSheet;

struct TTopicLoadRequest {
    QString dbPath;      // the module file
    int contentID = 0;   // the topic whose bytes are the content (aliases followed)
    QString type;        // the content type, trimmed and lower-case
    TTopicDrawEnv env;   // of the topic shown (its title)
    TRenderTopicOptions options;
    // The new document's sheet: the load's alone until it ends.
    std::shared_ptr<TRichStyleSheet> sheet;
    qint64 maxRtfBytes = 64 * 1024 * 1024;  // of the content, inflated
    qint64 maxTextChars = 0;                // of the document's text; 0: no bound
};

struct TTopicLoadResult {
    TTopicContent::TRead read = TTopicContent::TRead::None;
    // The drawn topic, living in the receiver's thread now, without a parent;
    // null when there is nothing to show (read is not Found, or error).
    std::unique_ptr<TRichDoc> doc;
    bool cut = false;         // only the beginning of the content is shown
    bool notWhole = false;    // the content could not be read whole (RvBookUtil::TDrawReport)
    qint64 storedBytes = 0;   // of the content's row (compressed or not)
    int titleLinks = 0;       // TitleLinkCnt of the drawing
    QString error;            // why a found content could not be drawn
};

class TTopicLoad {
public:
    using TDone = std::function<void(TTopicLoadResult& result)>;

    // Starts drawing on a pool thread; done runs on receiver's thread unless
    // the load was cancelled or receiver has gone.
    static std::shared_ptr<TTopicLoad> Start(TTopicLoadRequest request, QObject* receiver, TDone done);

    // The load stops where it looks next and never calls back. Any thread.
    void Cancel() { FCancel.store(true, std::memory_order_relaxed); }
    bool Cancelled() const { return FCancel.load(std::memory_order_relaxed); }

    // What the load does on its thread, for tests: the result with the
    // document still in the calling thread.
    static TTopicLoadResult Run(const TTopicLoadRequest& request, const std::atomic<bool>* cancel);

private:
    TTopicLoad() = default;
    std::atomic<bool> FCancel{false};
};
