#include "uFmHtmlBrowser.h"

#include "qvLocalHttpServer.h"
#include "qvReaderLinks.h"
#include "qvRichDoc.h"
#include "qvRichHelpers.h"
#include "qvRichViewEditEx.h"
#include "qvTestUtil.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTextTable>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class HtmlBrowser : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        root = new QTemporaryDir;
        qvtest::UseScratchProgram(root->path());
        qvtest::UseEnglishLocalization(root->filePath(u"langs"_s));
    }
    static void TearDownTestSuite()
    {
        delete root;
        root = nullptr;
    }
    static inline QTemporaryDir* root = nullptr;
};

// Runs the event loop until the condition holds, at most a few seconds.
bool HtmlWaitFor(const std::function<bool()>& done, int ms = 10000)
{
    const QDeadlineTimer deadline(ms);
    // Objects let go of with deleteLater go as well, as in the program's
    // own event loop.
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return done();
}

QByteArray HtmlPng(const QColor& color, QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(color);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

struct THtmlPictureSeen {
    QString source;
    QImage image;
};

QList<THtmlPictureSeen> HtmlPictures(const TRichDoc& doc)
{
    QList<THtmlPictureSeen> out;
    doc.root().walk([&](const TRichItem& item) {
        if (item.kind() == TRichItemKind::Picture)
            out.append({item.format().stringProperty(RichProp::ImageSource), item.image()});
        return true;
    });
    return out;
}

void HtmlShot(QWidget& w, const QString& name)
{
    const QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    w.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.grab().save(QDir(dir).filePath(name)));
}

}  // namespace

TEST_F(HtmlBrowser, PageAddressAndPictureLocations)
{
    const struct {
        QString page, server, base;
    } pages[] = {
        {u"http://host/dir/page.html"_s, u"http://host/"_s, u"http://host/dir/"_s},
        {u"https://host:8443/a/b/c.php?id=1"_s, u"https://host:8443/"_s, u"https://host:8443/a/b/"_s},
        {u"http://host/dir/"_s, u"http://host/"_s, u"http://host/"_s},
        {u"http://host"_s, u"http://host/"_s, u"http://host/"_s},
        {u"ftp://host/x"_s, u""_s, u""_s},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.page.toStdString());
        QString server, base;
        TfmHtmlBrowser::SplitPageAddress(p.page, server, base);
        EXPECT_EQ(server, p.server);
        EXPECT_EQ(base, p.base);
    }

    const QString server = u"http://host/"_s;
    const QString base = u"http://host/dir/"_s;
    const struct {
        QString location, expanded;
    } cases[] = {
        {u"pic.png"_s, u"http://host/dir/pic.png"_s},
        {u"  img/pic.png?x=1 "_s, u"http://host/dir/img/pic.png?x=1"_s},
        {u"/img/pic.png"_s, u"http://host/img/pic.png"_s},
        {u"//img/pic.png"_s, u"http://host/img/pic.png"_s},
        {u"HTTPS://other/pic.png"_s, u"HTTPS://other/pic.png"_s},
        {u"http://other/pic.png"_s, u"http://other/pic.png"_s},
        {u"file:///etc/passwd"_s, u"http://host/dir/file:///etc/passwd"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TfmHtmlBrowser::ExpandURL(c.location, server, base), c.expanded) << c.location.toStdString();
}

TEST_F(HtmlBrowser, LinkTargets)
{
    const struct {
        QString target, base, opened;
    } cases[] = {
        {u"page2.html"_s, u"http://base.example/"_s, u"http://base.example/page2.html"_s},
        {u"page2.html"_s, u""_s, u"page2.html"_s},
        {u"https://x.example/a"_s, u"http://base.example/"_s, u"https://x.example/a"_s},
        {u"see www.x.example/a "_s, u""_s, u"www.x.example/a"_s},
        {u"go to mailto://me"_s, u""_s, u"mailto://me"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TfmHtmlBrowser::LinkTarget(c.target, c.base), c.opened) << c.target.toStdString();
}

// Every picture asks for its placeholder in order, with the size the page
// gave; a location that stands twice (and as a cell background) is
// replaced everywhere by one arrival.
TEST_F(HtmlBrowser, ImportAsksForEachPictureAndChangePictureReplacesEveryUse)
{
    TRichDoc doc;
    QStringList asked;
    RVAddHtmlUtf8Import(doc,
                        u"<p>a <img src=\"p.png\" width=\"30\" height=\"20\"> b <img src=\"q.png\"></p>"
                        "<table><tr><td background=\"p.png\">x <img src=\"P.PNG\"></td></tr></table>"_s,
                        [&](const QString& location, int w, int h) {
                            asked += u"%1 %2x%3"_s.arg(location).arg(w).arg(h);
                            return TfmHtmlBrowser::Placeholder(w, h);
                        });
    EXPECT_EQ(asked, (QStringList{u"p.png 30x20"_s, u"q.png 0x0"_s, u"p.png 0x0"_s, u"P.PNG 0x0"_s}));
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    EXPECT_EQ(TfmHtmlBrowser::ChangePicture(doc, u"p.png"_s, red), 3);
    const QList<THtmlPictureSeen> seen = HtmlPictures(doc);
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen[0].image.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(seen[1].image.size(), QSize(50, 50));  // q.png keeps its placeholder
    EXPECT_EQ(seen[2].image.pixelColor(0, 0), QColor(Qt::red));
    QTextTable* table = nullptr;
    doc.root().walk(
        [&](const TRichItem& item) {
            if (item.kind() == TRichItemKind::Table)
                table = item.table();
            return !table;
        },
        TRichWalk::TablesAndCells);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->cellAt(0, 0).format().background().textureImage().pixelColor(0, 0), QColor(Qt::red));
}

// The page and its pictures from the server: relative to the page's folder
// or to the server root; a picture used twice is fetched twice and both
// uses show it; one that fails or is no picture keeps its placeholder; no
// file is left behind.
TEST_F(HtmlBrowser, PageWithPicturesFromTheServer)
{
    QTemporaryDir temp;
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.path().toLocal8Bit());
    TLocalHttpServer srv;
    ASSERT_TRUE(srv.Listening());
    srv.Route(u"/docs/page.html"_s,
              TLocalHttpReply::Text("<h3>Module description</h3><p>Pictures: <img src=\"pic.png\"> "
                                    "<img src=\"/img/abs.png\" width=\"30\" height=\"20\"> <img src=\"pic.png\"> "
                                    "<img src=\"missing.png\"> <img src=\"junk.png\"></p>"
                                    "<p><a href=\"http://example.invalid/more\">More</a></p>",
                                    200, "text/html"));
    srv.Route(u"/docs/pic.png"_s, TLocalHttpReply::Text(HtmlPng(Qt::red, {40, 30}), 200, "image/png"));
    srv.Route(u"/img/abs.png"_s, TLocalHttpReply::Text(HtmlPng(Qt::blue, {6, 6}), 200, "image/png"));
    srv.Route(u"/docs/junk.png"_s, TLocalHttpReply::Text("not a picture", 200, "image/png"));
    {
        TfmHtmlBrowser frame;
        frame.resize(520, 300);
        frame.SetURL(srv.Url(u"/docs/page.html"_s));
        EXPECT_TRUE(frame.rvPreview->toPlainText().contains(u"Loading information..."_s));
        HtmlShot(frame, u"html_browser_loading.png"_s);
        ASSERT_TRUE(HtmlWaitFor([&] {
            return frame.rvPreview->toPlainText().contains(u"Module description"_s) && frame.PendingPictures() == 0
                   && srv.OpenConnections() == 0;
        }));
        HtmlShot(frame, u"html_browser_page.png"_s);
        EXPECT_EQ(srv.RequestCount(u"/docs/pic.png"_s), 2);
        EXPECT_EQ(srv.RequestCount(u"/img/abs.png"_s), 1);
        EXPECT_EQ(srv.RequestCount(u"/docs/missing.png"_s), 1);
        const QList<THtmlPictureSeen> seen = HtmlPictures(*frame.rvPreview->Document());
        ASSERT_EQ(seen.size(), 5);
        const QColor colors[] = {Qt::red, Qt::blue, Qt::red};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(seen[i].image.pixelColor(1, 1), colors[i]) << seen[i].source.toStdString();
        for (int i = 3; i < 5; ++i)
            EXPECT_EQ(seen[i].image, TfmHtmlBrowser::Placeholder(0, 0)) << seen[i].source.toStdString();
        EXPECT_FALSE(frame.Graphic().isNull());
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    qputenv("TMPDIR", oldTmp);
}

// An answer for an address that is no longer shown changes nothing.
TEST_F(HtmlBrowser, AStaleReplyIsIgnored)
{
    TLocalHttpServer srv;
    TLocalHttpReply old = TLocalHttpReply::Text("<p>Old page</p>", 200, "text/html");
    old.hold = true;
    srv.Route(u"/old.html"_s, old);
    srv.Route(u"/new.html"_s, TLocalHttpReply::Text("<p>New page</p>", 200, "text/html"));
    TfmHtmlBrowser frame;
    frame.SetURL(srv.Url(u"/old.html"_s));
    ASSERT_TRUE(HtmlWaitFor([&] { return srv.RequestCount(u"/old.html"_s) == 1; }));
    frame.SetURL(srv.Url(u"/new.html"_s));
    ASSERT_TRUE(HtmlWaitFor([&] { return frame.rvPreview->toPlainText().contains(u"New page"_s); }));
    srv.Release();
    EXPECT_TRUE(HtmlWaitFor([&] { return srv.OpenConnections() == 0; }));
    EXPECT_EQ(frame.rvPreview->toPlainText().trimmed(), u"New page"_s);
}

// An empty address clears the preview and ends the page's request.
TEST_F(HtmlBrowser, ClearingTheAddressAbortsTheRequest)
{
    TLocalHttpServer srv;
    TLocalHttpReply held = TLocalHttpReply::Text("<p>Late page</p>", 200, "text/html");
    held.hold = true;
    srv.Route(u"/held.html"_s, held);
    TfmHtmlBrowser frame;
    frame.SetURL(srv.Url(u"/held.html"_s));
    ASSERT_TRUE(HtmlWaitFor([&] { return srv.RequestCount(u"/held.html"_s) == 1 && srv.OpenConnections() == 1; }));
    frame.SetURL(QString());
    EXPECT_TRUE(frame.rvPreview->toPlainText().isEmpty());
    EXPECT_TRUE(HtmlWaitFor([&] { return srv.OpenConnections() == 0; }));
    srv.Release();
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame.rvPreview->toPlainText().isEmpty());
}

// What the preview shows for addresses that give no page.
TEST_F(HtmlBrowser, NoticesForAddressesWithoutAPage)
{
    TLocalHttpServer srv;
    srv.Route(u"/empty.html"_s, TLocalHttpReply::Text(""));
    TfmHtmlBrowser frame;
    frame.resize(420, 160);

    frame.SetURL(u"ftp://host/page.html"_s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame.rvPreview->toPlainText().contains(u"Loading information..."_s));
    EXPECT_EQ(HtmlPictures(*frame.rvPreview->Document()).size(), 1);
    EXPECT_TRUE(srv.Requests().isEmpty());

    frame.SetURL(srv.Url(u"/empty.html"_s));
    EXPECT_TRUE(HtmlWaitFor([&] { return frame.rvPreview->toPlainText().contains(u"Failed to load information."_s); }));
    HtmlShot(frame, u"html_browser_error.png"_s);

    // An error page with a body is the description.
    frame.SetURL(srv.Url(u"/nowhere.html"_s));
    EXPECT_TRUE(HtmlWaitFor([&] {
        const QString text = frame.rvPreview->toPlainText();
        return !text.isEmpty() && !text.contains(u"Loading information..."_s);
    }));
    EXPECT_FALSE(frame.rvPreview->toPlainText().contains(u"Failed to load information."_s));
}

// A click on a link without a scheme opens it after BaseURL, outside.
TEST_F(HtmlBrowser, LinkClickOpensOutsideWithBaseURL)
{
    QStringList opened;
    TReaderLinkServices services;
    services.OpenUrl = [&](const QUrl& url) {
        opened += url.toString();
        return true;
    };
    TScopedReaderLinkServices bound(std::move(services));
    TfmHtmlBrowser frame;
    frame.resize(400, 200);
    frame.SetBaseURL(u"http://base.example/"_s);
    frame.SetHTMLContent(u"<p>Go <a href=\"page2.html\">further</a> now</p>"_s);
    frame.show();
    QCoreApplication::processEvents();
    std::optional<TRichItem> link;
    frame.rvPreview->Document()->root().walk([&](const TRichItem& item) {
        if (item.isLink())
            link = item;
        return !link;
    });
    ASSERT_TRUE(link);
    QTextCursor c(frame.rvPreview->document());
    c.setPosition(link->position() + 2);
    const QPoint at = frame.rvPreview->cursorRect(c).center();
    QMouseEvent release(QEvent::MouseButtonRelease, at, frame.rvPreview->viewport()->mapToGlobal(at),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(frame.rvPreview->viewport(), &release);
    EXPECT_EQ(opened, QStringList{u"http://base.example/page2.html"_s});
}
