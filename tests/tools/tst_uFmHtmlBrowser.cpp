#include "uFmHtmlBrowser.h"

#include "qvLocalHttpServer.h"
#include "qvReaderLinks.h"
#include "qvRichDoc.h"
#include "qvRichHelpers.h"
#include "qvRichViewEditEx.h"
#include "qvEnglishScratchTest.h"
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

class HtmlBrowser : public qvtest::EnglishScratchTest<HtmlBrowser> {};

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
        {u"mailto:x@y"_s, u"http://base.example/"_s, u"mailto:x@y"_s},
        {u" mailto:info@www.x.example "_s, u""_s, u"mailto:info@www.x.example"_s},
        {u"javascript:alert(1)"_s, u"http://base.example/"_s, u"javascript:alert(1)"_s},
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

// A page of endless distinct looks adds only a bounded number of styles:
// its text is all there, the rest of it in the standard style.
TEST_F(HtmlBrowser, APageAddsBoundedStyles)
{
    TRichDoc doc;
    const int before = doc.styles().textStyleCount();
    QString html;
    for (int i = 0; i < 3000; ++i)
        html += u"<span style=\"color:#%1\">w%2 </span>"_s.arg(i * 7, 6, 16, QChar(u'0')).arg(i);
    RVAddHtmlUtf8Import(doc, u"<p>"_s + html + u"</p>"_s, [](const QString&, int w, int h) {
        return TfmHtmlBrowser::Placeholder(w, h);
    });
    EXPECT_LE(doc.styles().textStyleCount(), before + 512);
    EXPECT_GT(doc.styles().textStyleCount(), before + 400);
    QString text;
    doc.root().walk([&](const TRichItem& item) {
        text += item.text();
        return true;
    });
    EXPECT_TRUE(text.startsWith(u"w0 w1 w2 "_s)) << text.left(40).toStdString();
    EXPECT_TRUE(text.contains(u"w2999"_s));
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
    // The aborted request is not sent again.
    EXPECT_EQ(srv.RequestCount(u"/old.html"_s), 1);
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

// A click on a link without a scheme opens it after BaseURL, outside; a
// mail link opens as it stands; other schemes never leave the program.
TEST_F(HtmlBrowser, LinkClickOpensOutsideWithBaseURL)
{
    const struct {
        QString href, opened;
    } cases[] = {
        {u"page2.html"_s, u"http://base.example/page2.html"_s},
        {u"mailto:x@y"_s, u"mailto:x@y"_s},
        {u"javascript:alert(1)"_s, u""_s},
        {u"file:///etc/passwd"_s, u""_s},
        {u"ftp://host/x"_s, u""_s},
        {u"data:text/html,x"_s, u""_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.href.toStdString());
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
        frame.SetHTMLContent(u"<p>Go <a href=\"%1\">further</a> now</p>"_s.arg(c.href));
        frame.show();
        QCoreApplication::processEvents();
        std::optional<TRichItem> link;
        frame.rvPreview->Document()->root().walk([&](const TRichItem& item) {
            if (item.isLink())
                link = item;
            return !link;
        });
        ASSERT_TRUE(link);
        QTextCursor cursor(frame.rvPreview->document());
        cursor.setPosition(link->position() + 2);
        const QPoint at = frame.rvPreview->cursorRect(cursor).center();
        QMouseEvent release(QEvent::MouseButtonRelease, at, frame.rvPreview->viewport()->mapToGlobal(at),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(frame.rvPreview->viewport(), &release);
        EXPECT_EQ(opened, c.opened.isEmpty() ? QStringList() : QStringList{c.opened});
    }
}

// The styles a page brought go with it: they do not pile up page after
// page.
TEST_F(HtmlBrowser, StylesOfAPageGoWithIt)
{
    TfmHtmlBrowser frame;
    const int before = frame.rvPreview->Document()->styles().textStyleCount();
    QString colours;
    for (int i = 0; i < 40; ++i)
        colours += u"<span style=\"color:#%1\">c%2</span> "_s.arg(i * 1000 + 1, 6, 16, QChar(u'0')).arg(i);
    frame.SetHTMLContent(u"<p>"_s + colours + u"</p>"_s);
    EXPECT_GE(frame.rvPreview->Document()->styles().textStyleCount(), before + 40);
    frame.SetHTMLContent(u"<p>plain</p>"_s);
    EXPECT_LE(frame.rvPreview->Document()->styles().textStyleCount(), before + 1);
    frame.SetURL(QString());
    EXPECT_EQ(frame.rvPreview->Document()->styles().textStyleCount(), before);
}

// Pictures of a page left behind never reach the page shown now, even
// one of the same name.
TEST_F(HtmlBrowser, PicturesOfAPageLeftNeverReachTheNextOne)
{
    TLocalHttpServer srv;
    srv.Route(u"/a/page.html"_s, TLocalHttpReply::Text("<p>Page A <img src=\"pic.png\"></p>", 200, "text/html"));
    TLocalHttpReply late = TLocalHttpReply::Text(HtmlPng(Qt::red, {8, 8}), 200, "image/png");
    late.hold = true;
    late.holdAt = 10;
    srv.Route(u"/a/pic.png"_s, late);
    TLocalHttpReply other = TLocalHttpReply::Text("<p>Page B <img src=\"pic.png\"></p>", 200, "text/html");
    srv.Route(u"/b/page.html"_s, other);
    TLocalHttpReply slow = TLocalHttpReply::Text(HtmlPng(Qt::blue, {8, 8}), 200, "image/png");
    slow.hold = true;
    srv.Route(u"/b/pic.png"_s, slow);

    TfmHtmlBrowser frame;
    frame.SetURL(srv.Url(u"/a/page.html"_s));
    ASSERT_TRUE(HtmlWaitFor([&] { return srv.RequestCount(u"/a/pic.png"_s) == 1 && frame.PendingPictures() == 1; }));
    frame.SetURL(srv.Url(u"/b/page.html"_s));
    EXPECT_EQ(frame.PendingPictures(), 0);
    ASSERT_TRUE(HtmlWaitFor([&] { return srv.RequestCount(u"/b/pic.png"_s) == 1; }));
    // Both bodies go out now; only page B's may land.
    srv.Release();
    ASSERT_TRUE(HtmlWaitFor([&] { return frame.PendingPictures() == 0 && srv.OpenConnections() == 0; }));
    EXPECT_EQ(srv.RequestCount(u"/a/pic.png"_s), 1);
    EXPECT_TRUE(frame.rvPreview->toPlainText().contains(u"Page B"_s));
    const QList<THtmlPictureSeen> seen = HtmlPictures(*frame.rvPreview->Document());
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].image.pixelColor(1, 1), QColor(Qt::blue));
}

// A page longer than the bound fails to load (it is not read on); a
// picture longer than its bound keeps its placeholder.
TEST_F(HtmlBrowser, APageOrPictureTooLongIsNotReadOn)
{
    TLocalHttpServer srv;
    TLocalHttpReply announced = TLocalHttpReply::Text(QByteArray(100, 'x'), 200, "text/html");
    announced.length = TLocalHttpReply::TLength::Custom;
    announced.customLength = QByteArray::number(TfmHtmlBrowser::kMaxPageBytes + 1);
    announced.hold = true;
    announced.holdAt = 100;
    srv.Route(u"/announced.html"_s, announced);
    TLocalHttpReply endless = TLocalHttpReply::Text(QByteArray(TfmHtmlBrowser::kMaxPageBytes + 64 * 1024, 'x'),
                                                    200, "text/html");
    endless.length = TLocalHttpReply::TLength::None;
    srv.Route(u"/endless.html"_s, endless);
    for (const QString& path : {u"/announced.html"_s, u"/endless.html"_s}) {
        SCOPED_TRACE(path.toStdString());
        TfmHtmlBrowser frame;
        frame.SetURL(srv.Url(path));
        EXPECT_TRUE(HtmlWaitFor([&] {
            return frame.rvPreview->toPlainText().contains(u"Failed to load information."_s) &&
                   srv.OpenConnections() == 0;
        }));
        EXPECT_FALSE(frame.rvPreview->toPlainText().contains(u"xxxx"_s));
    }

    TLocalHttpReply big = TLocalHttpReply::Text(HtmlPng(Qt::red, {8, 8}), 200, "image/png");
    big.length = TLocalHttpReply::TLength::Custom;
    big.customLength = QByteArray::number(TfmHtmlBrowser::kMaxPictureBytes + 1);
    big.hold = true;
    big.holdAt = 10;
    srv.Route(u"/big.png"_s, big);
    srv.Route(u"/page.html"_s, TLocalHttpReply::Text("<p>Big <img src=\"big.png\"></p>", 200, "text/html"));
    TfmHtmlBrowser frame;
    frame.SetURL(srv.Url(u"/page.html"_s));
    ASSERT_TRUE(HtmlWaitFor([&] {
        return srv.RequestCount(u"/big.png"_s) == 1 && frame.PendingPictures() == 0 && srv.OpenConnections() == 0;
    }));
    const QList<THtmlPictureSeen> seen = HtmlPictures(*frame.rvPreview->Document());
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].image, TfmHtmlBrowser::Placeholder(0, 0));
}

// Placeholders of one size are one image, and all a page's placeholders
// and pictures together stay within the page's pixel bound: beyond it a
// picture keeps a small placeholder.
TEST_F(HtmlBrowser, APageHoldsBoundedPixels)
{
    const auto pixelsHeld = [](const TRichDoc& doc) {
        QHash<qint64, qint64> images;
        for (const THtmlPictureSeen& p : HtmlPictures(doc))
            images.insert(p.image.cacheKey(), qint64(p.image.width()) * p.image.height());
        qint64 sum = 0;
        for (qint64 n : std::as_const(images))
            sum += n;
        return sum;
    };
    TLocalHttpServer srv;
    QByteArray html = "<p>";
    for (int i = 0; i < 10; ++i)
        html += "<img src=\"huge.png\" width=\"9999\" height=\"9999\">";
    for (int i = 0; i < 6; ++i)
        html += "<img src=\"s" + QByteArray::number(i) + ".png\" width=\"" + QByteArray::number(4000 + i) +
                "\" height=\"4000\">";
    html += "</p>";
    srv.Route(u"/placeholders.html"_s, TLocalHttpReply::Text(html, 200, "text/html"));
    {
        TfmHtmlBrowser frame;
        frame.SetURL(srv.Url(u"/placeholders.html"_s));
        ASSERT_TRUE(HtmlWaitFor([&] {
            return HtmlPictures(*frame.rvPreview->Document()).size() > 1 && frame.PendingPictures() == 0 &&
                   srv.OpenConnections() == 0;
        }, 30000));
        const QList<THtmlPictureSeen> seen = HtmlPictures(*frame.rvPreview->Document());
        ASSERT_EQ(seen.size(), 16);
        for (int i = 1; i < 10; ++i)
            ASSERT_EQ(seen[i].image.cacheKey(), seen[0].image.cacheKey()) << i;
        EXPECT_EQ(seen[0].image.size(), QSize(TfmHtmlBrowser::kMaxPictureSide, TfmHtmlBrowser::kMaxPictureSide));
        EXPECT_EQ(seen.last().image.size(), QSize(50, 50));
        EXPECT_LE(pixelsHeld(*frame.rvPreview->Document()), TfmHtmlBrowser::kMaxPagePixels);
        EXPECT_EQ(srv.RequestCount(u"/s5.png"_s), 0);
    }

    // Small on the wire, large once decoded: only as many as the bound
    // allows are shown.
    const int side = TfmHtmlBrowser::kMaxPictureSide;
    srv.Route(u"/big.png"_s, TLocalHttpReply::Text(HtmlPng(Qt::green, {side, side}), 200, "image/png"));
    srv.Route(u"/bigs.html"_s, TLocalHttpReply::Text("<p><img src=\"big.png?1\"><img src=\"big.png?2\">"
                                                     "<img src=\"big.png?3\"><img src=\"big.png?4\">"
                                                     "<img src=\"big.png?5\"></p>",
                                                     200, "text/html"));
    TfmHtmlBrowser frame;
    frame.SetURL(srv.Url(u"/bigs.html"_s));
    ASSERT_TRUE(HtmlWaitFor([&] {
        return srv.RequestCount(u"/big.png"_s) == 5 && frame.PendingPictures() == 0 && srv.OpenConnections() == 0;
    }, 30000));
    int shown = 0;
    for (const THtmlPictureSeen& p : HtmlPictures(*frame.rvPreview->Document()))
        shown += p.image.size() == QSize(side, side);
    EXPECT_GE(shown, 1);
    EXPECT_LT(shown, 5);
    EXPECT_LE(pixelsHeld(*frame.rvPreview->Document()), TfmHtmlBrowser::kMaxPagePixels);
}
