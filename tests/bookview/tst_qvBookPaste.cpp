#include "qvBookView.h"
#include "qvBookViewServices.h"

#include "qvDetectVerseRefs.h"
#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvModuleManager.h"
#include "qvPrompt.h"
#include "qvRichViewEditEx.h"
#include "qvRtfReader.h"
#include "qvRtfWriter.h"
#include "qvSQLite3.h"
#include "qvTabsLayout.h"
#include "qvTestDb.h"
#include "qvTestUtil.h"
#include "qvTopicContent.h"
#include "uUtils2.h"

#include <QBuffer>
#include <QClipboard>
#include <QDropEvent>
#include <QDir>
#include <QFileInfo>
#include <QApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextTable>
#include <QTextFrame>

#include <gtest/gtest.h>

#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// "text -> tag" of every link of the document, in order.
QStringList Links(const QTextDocument* doc)
{
    QStringList out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                out.append(it.fragment().text() + u" -> "_s +
                           it.fragment().charFormat().property(RichProp::Tag).toString());
    return out;
}

// The tags of the text runs of the document, "text=tag", in order.
QStringList RunTags(const TRichDoc& doc)
{
    QStringList out;
    doc.root().walk([&](const TRichItem& it) {
        if (it.isText() && it.length() > 0)
            out.append(it.text() + u"="_s + it.tag());
        return true;
    });
    return out;
}

int VerseCheckpoints(const TRichDoc& doc)
{
    int n = 0;
    for (const TRichCheckpointAt& cp : doc.root().checkpoints())
        if (cp.checkpoint.tag.startsWith(u"_QV_VLIDX"_s))
            ++n;
    return n;
}

QImage SmallPicture(int w = 6, int h = 4)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    return image;
}

QByteArray Png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// ---- The clean-up on a document ----

TEST(BookPasteRules, PastedTagTable)
{
    // Pasted: one run with a tag, as a link or as plain tagged text, between
    // text the reader had. A scheme keeps the tag; anything else loses it
    // (Shift keeps every tag); a link without a tag turns into text.
    struct Case {
        const char* name;
        QString tag;
        bool link;
        bool shift;
        QString tagAfter;
        bool linkAfter;
    };
    const Case cases[] = {
        {"qv://", u"qv://bible.*?id=43.3.16"_s, true, false, u"qv://bible.*?id=43.3.16"_s, true},
        {"http://", u"http://example.org/a"_s, true, false, u"http://example.org/a"_s, true},
        {"https://", u"https://example.org/a"_s, true, false, u"https://example.org/a"_s, true},
        {"mailto:", u"mailto:someone@example.org"_s, true, false, u"mailto:someone@example.org"_s, true},
        {"plain tag on text", u"w123"_s, false, false, QString(), false},
        {"plain tag on a link", u"w123"_s, true, false, QString(), false},
        {"plain tag with Shift", u"w123"_s, false, true, u"w123"_s, false},
        {"a link without a tag", QString(), true, false, QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRichDoc doc;
        TRichTextStyle linkStyle;
        linkStyle.look.setAnchor(true);
        linkStyle.look.setForeground(Qt::blue);
        const int link = doc.styles().addTextStyle(linkStyle);
        // A link of the same style before the paste: it must stay a link.
        doc.appendText(doc.root(), u"mine "_s, link, 0, TRichStart::NewParagraph, u"qv://mine"_s);
        doc.appendText(doc.root(), u"pasted"_s, c.link ? link : 0, -1, TRichStart::Continue, c.tag);
        doc.appendText(doc.root(), u" after"_s, 0, -1, TRichStart::Continue, u"t2"_s);
        const int from = 5, to = 11;
        CleanPastedContent(doc, from, to, c.shift, true);
        const QList<TRichItem> items = doc.root().items();
        ASSERT_EQ(items.size(), 3);
        EXPECT_EQ(items[1].text(), u"pasted"_s);
        EXPECT_EQ(items[1].tag(), c.tagAfter);
        EXPECT_EQ(items[1].isLink(), c.linkAfter);
        EXPECT_EQ(items[1].charFormat().isAnchor(), c.linkAfter);
        // Only the pasted run changed.
        EXPECT_TRUE(items[0].isLink());
        EXPECT_EQ(items[0].tag(), u"qv://mine"_s);
        EXPECT_EQ(items[2].tag(), u"t2"_s);
        EXPECT_TRUE(doc.styles().textStyle(link).look.isAnchor());
    }
}

TEST(BookPasteRules, OnlyThePastedPartOfAMergedRunChanges)
{
    // The paste continued a run of the same look: the run's first half was
    // the reader's; only the pasted half loses the tag and its checkpoint.
    TRichDoc doc;
    doc.appendCheckpoint(doc.root(), {u"v1"_s, u"_QV_VLIDX1"_s});
    doc.appendText(doc.root(), u"abcdef"_s, 0, 0, TRichStart::NewParagraph, u"w1"_s);
    doc.appendText(doc.root(), u"ghi"_s, 0, -1, TRichStart::Continue, u"w2"_s);
    CleanPastedContent(doc, 3, 9, false, false);
    EXPECT_EQ(RunTags(doc), (QStringList{u"abc=w1"_s, u"defghi="_s}));
    EXPECT_EQ(VerseCheckpoints(doc), 1);  // the reader's own item keeps it
    // From the start: the checkpoint goes as well.
    CleanPastedContent(doc, 0, 9, false, false);
    EXPECT_EQ(VerseCheckpoints(doc), 0);
}

TEST(BookPasteRules, TheCleanUpKeepsToThePastedRangeAroundTables)
{
    // Paragraphs and a table of two cells, every run tagged; a paste over
    // some of them loses the tags of what it covers, the rest keep theirs,
    // whether the range begins before, inside or after the table.
    struct Case {
        const char* name;
        QString first, last;  // the runs the range begins and ends in
        QStringList after;
    };
    const Case cases[] = {
        {"a paragraph before the table", u"before"_s, u"before"_s,
         {u"before="_s, u"c1=w1"_s, u"c2=w2"_s, u"after=w3"_s, u"last=w4"_s}},
        {"the paragraphs after it", u"after"_s, u"last"_s,
         {u"before=w0"_s, u"c1=w1"_s, u"c2=w2"_s, u"after="_s, u"last="_s}},
        {"from its second cell on", u"c2"_s, u"after"_s,
         {u"before=w0"_s, u"c1=w1"_s, u"c2="_s, u"after="_s, u"last=w4"_s}},
        {"one cell", u"c1"_s, u"c1"_s, {u"before=w0"_s, u"c1="_s, u"c2=w2"_s, u"after=w3"_s, u"last=w4"_s}},
        {"everything", u"before"_s, u"last"_s, {u"before="_s, u"c1="_s, u"c2="_s, u"after="_s, u"last="_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRichDoc doc;
        doc.appendText(doc.root(), u"before"_s, 0, 0, TRichStart::NewParagraph, u"w0"_s);
        QTextTable* table = doc.appendTable(doc.root(), 1, 2, QTextTableFormat());
        doc.appendText(TRichPart(table, 0, 0), u"c1"_s, 0, 0, TRichStart::NewParagraph, u"w1"_s);
        doc.appendText(TRichPart(table, 0, 1), u"c2"_s, 0, 0, TRichStart::NewParagraph, u"w2"_s);
        doc.appendText(doc.root(), u"after"_s, 0, 0, TRichStart::NewParagraph, u"w3"_s);
        doc.appendText(doc.root(), u"last"_s, 0, 0, TRichStart::NewParagraph, u"w4"_s);
        int from = -1, to = -1;
        doc.root().walk([&](const TRichItem& it) {
            if (it.isText() && it.text() == c.first)
                from = it.position();
            if (it.isText() && it.text() == c.last)
                to = it.position() + it.length();
            return true;
        });
        ASSERT_GE(from, 0);
        ASSERT_GT(to, from);
        CleanPastedContent(doc, from, to, false, true);
        EXPECT_EQ(RunTags(doc), c.after);
    }
}

TEST(BookPasteRules, UnderscoreReferencesOfUnderlinedRunsOnly)
{
    struct Case {
        const char* text;
        bool underlined;
        QString after;
    };
    const Case cases[] = {
        {"Ge_1:1", true, u"Ge 1:1"_s},
        {"1Jn_3:16-18", true, u"1Jn 3:16-18"_s},
        {"Ge_1:1", false, u"Ge_1:1"_s},
        {"Ge_1:1 and far more words", true, u"Ge_1:1 and far more words"_s},  // 20 characters or more
        {"snake_case", true, u"snake_case"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TRichDoc doc;
        TRichTextStyle ul;
        ul.look.setFontUnderline(true);
        const int style = doc.styles().addTextStyle(ul);
        doc.appendText(doc.root(), QString::fromUtf8(c.text), c.underlined ? style : 0, 0);
        // A range reaching past the end reads nothing there.
        FixUnderscoreReferences(doc, 0, doc.characterCount() + 50);
        EXPECT_EQ(doc.toPlainText(), c.after);
    }
}

// ---- Pictures of the web ----

// A server on 127.0.0.1 answering each path with a canned response; a path
// without one gets no answer at all. Counts the requests.
class TPictureServer : public QObject {
public:
    TPictureServer()
    {
        server.listen(QHostAddress::LocalHost);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    request += s->readAll();
                    if (!request.contains("\r\n\r\n"))
                        return;
                    ++requests;
                    const QByteArray path = request.split(' ').value(1);
                    request.clear();
                    if (responses.contains(path)) {
                        s->write(responses.value(path));
                        s->disconnectFromHost();
                    }
                });
            }
        });
    }
    QString Url(const char* path) const { return u"http://127.0.0.1:%1%2"_s.arg(server.serverPort()).arg(QLatin1String(path)); }
    void Serve(const QByteArray& path, const QByteArray& body, bool withLength = true, const QByteArray& status = "200 OK")
    {
        QByteArray r = "HTTP/1.1 " + status + "\r\nContent-Type: image/png\r\nConnection: close\r\n";
        if (withLength)
            r += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        responses.insert(path, r + "\r\n" + body);
    }
    QTcpServer server;
    QHash<QByteArray, QByteArray> responses;
    QByteArray request;
    int requests = 0;
};

TEST(BookPasteRules, WebPictureFetchTable)
{
    TPictureServer srv;
    const QByteArray png = Png(SmallPicture());
    const QByteArray big = Png(SmallPicture(300, 300)) + QByteArray(4000, 'x');
    srv.Serve("/ok.png", png);
    srv.Serve("/big.png", big);
    srv.Serve("/big-nolength.png", big, false);
    srv.Serve("/text.png", "not a picture");
    srv.Serve("/missing.png", png, true, "404 Not Found");
    TWebPictureOptions options;
    options.maxBytes = 2000;
    options.timeoutMs = 500;
    struct Case {
        const char* name;
        QString url;
        bool image;
    };
    const Case cases[] = {
        {"a picture", srv.Url("/ok.png"), true},
        {"over the cap by its length", srv.Url("/big.png"), false},
        {"over the cap while reading", srv.Url("/big-nolength.png"), false},
        {"no picture", srv.Url("/text.png"), false},
        {"an error status", srv.Url("/missing.png"), false},
        {"no answer: the time-out", srv.Url("/silent.png"), false},
        {"a file address", u"file:///etc/passwd"_s, false},
        {"ftp", u"ftp://127.0.0.1/ok.png"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = FetchWebPicture(QUrl(c.url), options);
        EXPECT_EQ(!image.isNull(), c.image);
        if (c.image) {
            EXPECT_EQ(image.size(), QSize(6, 4));
        }
    }
    // Decoding keeps to the allocation limit.
    EXPECT_FALSE(DecodePastedPicture(Png(SmallPicture()), 128).isNull());
    QImage huge(6000, 6000, QImage::Format_Mono);
    huge.fill(0);
    EXPECT_TRUE(DecodePastedPicture(Png(huge), 1).isNull());
}

TEST(BookPasteRules, HtmlPicturesComeOnlyWithConsent)
{
    TPictureServer srv;
    srv.Serve("/ok.png", Png(SmallPicture()));
    const QString data = u"data:image/png;base64,"_s + QString::fromLatin1(Png(SmallPicture(3, 3)).toBase64());
    const QString html = u"<p>a<img src=\"%1\">b<img src=\"%2\">c<img src=\"file:///etc/hosts.png\">d"
                         u"<a href=\"https://example.org/x\">link</a></p>"_s.arg(srv.Url("/ok.png"), data);
    for (const bool agree : {false, true}) {
        SCOPED_TRACE(agree);
        srv.requests = 0;
        QMimeData mime;
        mime.setHtml(html);
        TRichDoc doc;
        QStringList asked;
        ASSERT_TRUE(ReadPastedContent(&mime, doc, [&](const QStringList& addresses) {
            asked = addresses;
            return agree;
        }));
        EXPECT_EQ(asked, QStringList{srv.Url("/ok.png")});
        EXPECT_EQ(srv.requests, agree ? 1 : 0);
        QList<QSize> sizes;
        doc.root().walk([&](const TRichItem& it) {
            if (it.kind() == TRichItemKind::Picture)
                sizes.append(it.image().size());
            return true;
        });
        // The data picture always; the web one with consent; the file never.
        EXPECT_EQ(sizes, agree ? (QList<QSize>{QSize(6, 4), QSize(3, 3)}) : QList<QSize>{QSize(3, 3)});
        EXPECT_EQ(Links(&doc), QStringList{u"link -> https://example.org/x"_s});
    }
}

// ---- The reader ----

// A program folder whose "Books" folder holds the reader's own dictionary
// "udct" (Alpha, Beta) and a published one, "pdct".
class BookPasteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        qvtest::UseScratchProgram(root.path(), {u"prog/Books"_s});
        qvtest::UseEnglishLocalization(root.filePath(u"langs"_s));
        qvFileManagerFinalize();
        prompt.emplace(TPromptService{});
        Topics(Make(u"u.dct.qvm"_s, u"udct"_s, true), {u"Alpha"_s, u"Beta"_s});
        Topics(Make(u"p.dct.qvm"_s, u"pdct"_s, false), {u"Published"_s});
        TFileManager::AddPathToKnownFilePaths(QDir::cleanPath(root.filePath(u"prog"_s)));
        gModules = std::make_unique<TModuleManager>();
        gModules->dupModuleIDs();
        ASSERT_EQ(gModules->GetCount(), 2);
        view = NewView();
        // Shift left held by another test would count as held for a paste.
        QTest::keyRelease(view, Qt::Key_Shift);
        ASSERT_FALSE(QApplication::queryKeyboardModifiers() & Qt::ShiftModifier);
    }
    void TearDown() override
    {
        views.clear();
        gModules.reset();
        prompt.reset();
        qvFileManagerFinalize();
        ResetFolderCache();
    }
    TFmBookView* NewView()
    {
        views.push_back(std::make_unique<TFmBookView>());
        TFmBookView* v = views.back().get();
        v->SetIni(&ini);
        v->resize(700, 400);
        v->CreateTabs(nullptr);
        return v;
    }
    QString Make(const QString& file, const QString& id, bool user)
    {
        const QString p = QDir::cleanPath(root.filePath(u"prog/Books/"_s + file));
        CreateModuleFile(p, TModuleKind::Dictionary, {u"Title "_s + id, QString(), QString(), QString(), u"rtf"_s});
        qvtest::TDb db(p);
        WriteConfigValue(db, u"id"_s, id);
        WriteConfigValue(db, u"user"_s, user ? u"1"_s : u"0"_s);
        return p;
    }
    static void Topics(const QString& path, const QStringList& subjects)
    {
        qvtest::TDb db(path);
        for (int i = 0; i < subjects.size(); ++i) {
            sql_exec_params(db, u"insert into topics(id, pid, subject, rel_order) values(?, 0, ?, ?)"_s,
                            {i + 1, subjects[i], i + 1});
            sql_exec_params(db, u"insert into content(topic_id, data) values(?, ?)"_s,
                            {i + 1, QByteArray("{\\rtf1 text of " + subjects[i].toUtf8() + "}")});
        }
    }
    static void Show(TFmBookView* v, const QString& id, int tid)
    {
        TModule* md = gModules->GetModule(id);
        ASSERT_TRUE(v->SelectTab(md));
        v->DisplayTopic(tid, md, true);
        ASSERT_EQ(v->CurTopicID(), tid);
        ASSERT_FALSE(v->reader->isReadOnly());
    }
    static void CaretAtEnd(TFmBookView* v)
    {
        QTextCursor c = v->reader->textCursor();
        c.movePosition(QTextCursor::End);
        v->reader->setTextCursor(c);
    }
    // Puts the data on the clipboard and pastes it as Ctrl+V does.
    static void Paste(TFmBookView* v, QMimeData* data)
    {
        QGuiApplication::clipboard()->setMimeData(data);
        v->reader->paste();
    }
    static QMimeData* RtfData(const QByteArray& rtf)
    {
        auto* data = new QMimeData;
        data->setData(u"text/rtf"_s, rtf);
        data->setText(u"plain"_s);
        return data;
    }

    QTemporaryDir root;
    std::optional<TScopedPromptService> prompt;
    TMemIniFile ini{QString()};
    std::vector<std::unique_ptr<TFmBookView>> views;
    TFmBookView* view = nullptr;
    QStringList messages;
    TScopedMessageBoxHook boxes{[this](const QString& text, const QString&, unsigned) {
        messages.append(text);
        return IDNO;
    }};
};

// Rendered Bible text as the Bible view copies it: verse checkpoints, a
// verse number with an internal tag, a Strong's link.
const QByteArray kBibleRtf =
    "{\\rtf1{\\*\\qvcp{\\*\\qvname v1}{\\*\\qvtag _QV_VLIDX23146}}{{\\*\\qvtag 16}16 }For God so loved "
    "{\\field{\\*\\fldinst HYPERLINK \"qv://[strong]?t=G25\"}{\\fldrslt loved}} the world."
    "{\\*\\qvcp{\\*\\qvname v2}{\\*\\qvtag _QV_VLIDX23147}}{{\\*\\qvtag 17}17 }For God sent\\par}";

TEST_F(BookPasteTest, PastedBibleTextLosesItsVerseCheckpointsAndInternalTags)
{
    Show(view, u"udct"_s, 2);
    CaretAtEnd(view);
    Paste(view, RtfData(kBibleRtf));
    ASSERT_EQ(view->PendingPastes(), 1);
    auto* doc = view->reader->Document();
    EXPECT_EQ(VerseCheckpoints(*doc), 2);  // not yet: 300 ms later
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->PendingPastes() == 0; }));
    EXPECT_EQ(VerseCheckpoints(*doc), 0);
    EXPECT_EQ(Links(doc), QStringList{u"loved -> qv://[strong]?t=G25"_s});
    for (const QString& run : RunTags(*doc))
        EXPECT_TRUE(run.endsWith(u'=') || run.endsWith(u"G25"_s)) << run.toStdString();
    EXPECT_TRUE(doc->toPlainText().startsWith(u"text of Beta16 For God so loved"_s));
    // The clean-up is one undo step; the paste another.
    doc->undo();
    EXPECT_EQ(VerseCheckpoints(*doc), 2);
    doc->undo();
    EXPECT_EQ(doc->toPlainText(), u"text of Beta"_s);
}

TEST_F(BookPasteTest, ShiftTurnsAnUnderlinedUnderscoreReferenceIntoALink)
{
    Show(view, u"udct"_s, 1);
    CaretAtEnd(view);  // at the very end: nothing past the last item is read
    Paste(view, RtfData("{\\rtf1 see {\\ul Ge_1:1}}"));
    view->WMAfterPaste(Qt::ShiftModifier);
    EXPECT_EQ(view->reader->toPlainText(), u"text of Alphasee Ge 1:1"_s);
    EXPECT_EQ(Links(view->reader->document()), QStringList{u"Ge 1:1 -> qv://bible.*?id=1.1.1|_AUTODETECT_|"_s});
    // Without Shift the reference stays as it came.
    Paste(view, RtfData("{\\rtf1 and {\\ul Ex_2:3}}"));
    view->WMAfterPaste(Qt::NoModifier);
    EXPECT_TRUE(view->reader->toPlainText().endsWith(u"and Ex_2:3"_s));
    EXPECT_EQ(Links(view->reader->document()).size(), 1);
}

TEST_F(BookPasteTest, PastesInTwoViewsWithinTheDelayAreBothCleaned)
{
    TFmBookView* second = NewView();
    Show(view, u"udct"_s, 1);
    Show(second, u"udct"_s, 2);
    CaretAtEnd(view);
    CaretAtEnd(second);
    Paste(view, RtfData(kBibleRtf));
    Paste(second, RtfData(kBibleRtf));
    Paste(second, RtfData(kBibleRtf));  // twice in one view too
    EXPECT_EQ(view->PendingPastes(), 1);
    EXPECT_EQ(second->PendingPastes(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->PendingPastes() + second->PendingPastes() == 0; }));
    EXPECT_EQ(VerseCheckpoints(*view->reader->Document()), 0);
    EXPECT_EQ(VerseCheckpoints(*second->reader->Document()), 0);
}

TEST_F(BookPasteTest, AWebPageGoesThroughTheMainWindowsPaste)
{
    Show(view, u"udct"_s, 1);
    int delegated = 0;
    view->OnHtmlPaste = [&](TFmBookView* v) {
        ++delegated;
        v->reader->paste();  // the main window's action pastes into the reader again
    };
    CaretAtEnd(view);
    auto* html = new QMimeData;
    html->setHtml(u"<p>from <b>the web</b> <a href=\"https://example.org/\">here</a></p>"_s);
    Paste(view, html);
    EXPECT_EQ(delegated, 1);
    EXPECT_TRUE(view->reader->toPlainText().contains(u"from the web here"_s));
    EXPECT_EQ(Links(view->reader->document()), QStringList{u"here -> https://example.org/"_s});
    // HTML with RTF beside it is the editor's own.
    auto* both = RtfData("{\\rtf1 rich}");
    both->setHtml(u"<p>html</p>"_s);
    Paste(view, both);
    EXPECT_EQ(delegated, 1);
    EXPECT_TRUE(view->reader->toPlainText().endsWith(u"rich"_s));
}

TEST_F(BookPasteTest, ABitmapIsStoredAsPng)
{
    Show(view, u"udct"_s, 1);
    CaretAtEnd(view);
    auto* data = new QMimeData;
    data->setImageData(SmallPicture());
    Paste(view, data);
    view->WMAfterPaste(Qt::NoModifier);
    view->DisplayTopic(2);  // stores topic 1
    QByteArray stored;
    TTopicContent(*gModules->GetModule(u"udct"_s)).GetContentRaw(1, stored, false);
    EXPECT_TRUE(stored.contains("\\pngblip")) << stored.left(200).constData();
    view->DisplayTopic(1);
    int pictures = 0;
    view->reader->Document()->root().walk([&](const TRichItem& it) {
        pictures += it.kind() == TRichItemKind::Picture && it.image().size() == QSize(6, 4);
        return true;
    });
    EXPECT_EQ(pictures, 1);
}

// Pictures the program cannot draw (a damaged PNG, a metafile) used to
// vanish from the reader, or come back as the placeholder's PNG, and the
// next save stored the topic without them. They show as placeholders;
// the topic stored after typing, and a copy pasted into another topic,
// keep their picture groups as they were.
TEST_F(BookPasteTest, PicturesThatCannotBeDrawnKeepTheirBytesThroughSaveAndCopy)
{
    const QByteArray png = Png(SmallPicture(40, 30));
    const QByteArray groups[] = {
        "{\\pict\\pngblip\\picwgoal600\\pichgoal450 " + png.left(png.size() / 2).toHex() + "}",
        "{\\pict\\wmetafile8\\picw2540\\pich1270\\picwgoal1440\\pichgoal720 0100090000036e000000}",
    };
    {
        qvtest::TDb db(QDir::cleanPath(root.filePath(u"prog/Books/u.dct.qvm"_s)));
        sql_exec_params(db, u"update content set data = ? where topic_id = 1"_s,
                        {QByteArray("{\\rtf1 Before " + groups[0] + " between " + groups[1] + " after}")});
    }
    // What a stored topic holds of each group, blanks and line breaks left
    // out as the reader leaves them out.
    const auto storedGroups = [&](int tid) {
        QByteArray stored;
        TTopicContent(*gModules->GetModule(u"udct"_s)).GetContentRaw(tid, stored, false);
        stored.replace("\n", "").replace("\r", "");
        QList<bool> kept;
        for (QByteArray g : groups)
            kept.append(stored.contains(g.replace(" ", "")));
        return kept;
    };
    Show(view, u"udct"_s, 1);
    int placeholders = 0;
    view->reader->Document()->root().walk([&](const TRichItem& it) {
        placeholders += it.kind() == TRichItemKind::Picture && IsRtfPlaceholderPicture(it.image());
        return true;
    });
    EXPECT_EQ(placeholders, 2);

    CaretAtEnd(view);
    QTest::keyClicks(view->reader, u" word"_s);
    view->reader->selectAll();
    view->reader->copy();
    Show(view, u"udct"_s, 2);  // stores topic 1
    EXPECT_EQ(storedGroups(1), QList<bool>({true, true}));
    CaretAtEnd(view);
    view->reader->paste();
    view->WMAfterPaste(Qt::NoModifier);
    view->DisplayTopic(1);  // stores topic 2
    EXPECT_EQ(storedGroups(2), QList<bool>({true, true}));
}

TEST_F(BookPasteTest, ReadOnlyParagraphsAndTablesBecomeEditableInAUserModule)
{
    // A read-only paragraph, protected text and a table, as our writer
    // writes them.
    TRichDoc source;
    TRichParaStyle locked;
    locked.look.setProperty(RichProp::ReadOnly, true);
    const int para = source.styles().addParaStyle(locked);
    TRichTextStyle guarded;
    guarded.look.setProperty(RichProp::Protected, true);
    const int text = source.styles().addTextStyle(guarded);
    source.appendText(source.root(), u"locked"_s, text, para);
    QTextTable* table = source.appendTable(source.root(), 1, 2, QTextTableFormat());
    source.appendText(TRichPart(table, 0, 0), u"cell"_s, 0, 0);
    Show(view, u"udct"_s, 1);
    CaretAtEnd(view);
    Paste(view, RtfData(TRtfWriter::write(source)));
    view->WMAfterPaste(Qt::NoModifier);
    TRichDoc* doc = view->reader->Document();
    int tables = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        SCOPED_TRACE(b.text().toStdString());
        EXPECT_FALSE(b.blockFormat().boolProperty(RichProp::ReadOnly));
        for (auto it = b.begin(); !it.atEnd(); ++it)
            EXPECT_FALSE(it.fragment().charFormat().boolProperty(RichProp::Protected));
    }
    doc->root().walk(
        [&](const TRichItem& it) {
            tables += it.kind() == TRichItemKind::Table;
            return true;
        },
        TRichWalk::TablesAndCells);
    EXPECT_EQ(tables, 1);
    EXPECT_TRUE(doc->toPlainText().contains(u"locked"_s));
}

TEST_F(BookPasteTest, ATypedReferenceBecomesALinkAndOneUndoTurnsItBack)
{
    Show(view, u"udct"_s, 2);
    CaretAtEnd(view);
    QTest::keyClicks(view->reader, u" John 3:16 "_s);
    const QString typed = u"text of Beta John 3:16 "_s;
    EXPECT_EQ(view->reader->toPlainText(), typed);
    EXPECT_EQ(Links(view->reader->document()), QStringList{u"John 3:16 -> qv://bible.*?id=43.3.16|_AUTODETECT_|"_s});
    view->reader->undo();
    EXPECT_EQ(view->reader->toPlainText(), typed);
    EXPECT_TRUE(Links(view->reader->document()).isEmpty());
    // A published module's reader never detects.
    TModule* published = gModules->GetModule(u"pdct"_s);
    ASSERT_TRUE(view->SelectTab(published));
    view->DisplayTopic(1, published, true);
    view->reader->setReadOnly(false);
    CaretAtEnd(view);
    QTest::keyClicks(view->reader, u" John 3:16 "_s);
    EXPECT_TRUE(Links(view->reader->document()).isEmpty());
}

}  // namespace

namespace {

TEST_F(BookPasteTest, BrokenRtfPastesWhatTheReaderReads)
{
    Show(view, u"udct"_s, 1);
    const struct {
        const char* name;
        QByteArray rtf;
        QString text;
    } cases[] = {
        {"groups left open", "{\\rtf1 {\\b open {\\i deeper", u"open deeper"_s},
        {"cut in a control word", "{\\rtf1 cut \\par", u"cut "_s},
        {"no header", "just {\\b text}", u"just text"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view->reader->selectAll();
        Paste(view, RtfData(c.rtf));
        view->WMAfterPaste(Qt::NoModifier);
        EXPECT_EQ(view->reader->toPlainText().trimmed(), c.text.trimmed());
    }
}

TEST_F(BookPasteTest, VersesPastedFromALinksMenuGoAfterTheLink)
{
    ini.WriteString(u"general"_s, u"default.bkv.paste.to.editor.str"_s, u"#13#10"_s);
    Show(view, u"udct"_s, 1);
    CaretAtEnd(view);
    QTest::keyClicks(view->reader, u" John 3:16 "_s);  // a link
    ASSERT_EQ(Links(view->reader->document()).size(), 1);
    QTextCursor c = view->reader->textCursor();
    c.setPosition(view->reader->toPlainText().indexOf(u"3:16"_s));  // inside the link
    view->reader->setTextCursor(c);
    view->FVerseLinkPasteToEditor = true;
    Paste(view, RtfData("{\\rtf1 For God so loved}"));
    EXPECT_FALSE(view->FVerseLinkPasteToEditor);
    view->WMAfterPaste(Qt::NoModifier);
    EXPECT_EQ(view->reader->toPlainText(), u"text of Alpha John 3:16\nFor God so loved "_s);
    EXPECT_EQ(Links(view->reader->document()), QStringList{u"John 3:16 -> qv://bible.*?id=43.3.16|_AUTODETECT_|"_s});
}

}  // namespace

namespace {

TEST_F(BookPasteTest, ADropIsCleanedAtOnce)
{
    Show(view, u"udct"_s, 2);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    QMimeData data;
    data.setData(u"text/rtf"_s, kBibleRtf);
    const QPoint at = view->reader->cursorRect(QTextCursor(view->reader->document())).center();
    // As a drag arrives: enter, move, drop.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->reader->viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->reader->viewport(), &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->reader->viewport(), &drop);
    ASSERT_EQ(view->PendingPastes(), 1);
    QCoreApplication::processEvents();  // the clean-up is queued, not timed
    EXPECT_EQ(view->PendingPastes(), 0);
    EXPECT_EQ(VerseCheckpoints(*view->reader->Document()), 0);
    EXPECT_TRUE(view->reader->toPlainText().contains(u"For God so loved"_s));
}

TEST_F(BookPasteTest, TheReadersCopyOffersRichTextAndPausesTheMonitor)
{
    int unhooked = 0, hooked = 0;
    BindClipboardMonitor({[&] { ++unhooked; }, [&] { ++hooked; }});
    const auto unbind = qScopeGuard([] { BindClipboardMonitor({}); });
    Show(view, u"udct"_s, 1);
    CaretAtEnd(view);
    QTest::keyClicks(view->reader, u" John 3:16 "_s);
    view->reader->selectAll();
    view->reader->copy();
    EXPECT_EQ(unhooked, 1);
    EXPECT_EQ(hooked, 0);  // until the copy's events are handled
    QCoreApplication::processEvents();
    EXPECT_EQ(hooked, 1);
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied->hasFormat(QString::fromLatin1(kRichTextMimeType)));
    EXPECT_TRUE(copied->data(u"text/rtf"_s).contains("qv://bible.*?id=43.3.16"));
    // Pasted into another topic, the link comes along.
    Show(view, u"udct"_s, 2);
    CaretAtEnd(view);
    view->reader->paste();
    view->WMAfterPaste(Qt::NoModifier);
    EXPECT_EQ(Links(view->reader->document()), QStringList{u"John 3:16 -> qv://bible.*?id=43.3.16|_AUTODETECT_|"_s});
}

}  // namespace

namespace {

TEST_F(BookPasteTest, APasteIsCleanedBeforeItsTopicIsStored)
{
    Show(view, u"udct"_s, 1);
    CaretAtEnd(view);
    Paste(view, RtfData(kBibleRtf));
    ASSERT_EQ(view->PendingPastes(), 1);
    view->DisplayTopic(2);  // within the delay
    EXPECT_EQ(view->PendingPastes(), 0);
    QByteArray stored;
    TTopicContent(*gModules->GetModule(u"udct"_s)).GetContentRaw(1, stored, false);
    EXPECT_TRUE(stored.contains("For God so loved"));
    EXPECT_FALSE(stored.contains("_QV_VLIDX"));
    EXPECT_EQ(view->reader->toPlainText(), u"text of Beta"_s);  // the other topic untouched
}

}  // namespace

// ---- Pastes too big to put in while the reader waits ----

namespace {

// n paragraphs of rendered Bible text (a verse checkpoint, an internal tag,
// a Bible link, bold), then a last one without a paragraph end.
QByteArray ManyVerses(int n, bool withTables = false)
{
    QByteArray rtf = "{\\rtf1 ";
    for (int i = 1; i <= n; ++i) {
        const QByteArray no = QByteArray::number(i);
        rtf += "{\\*\\qvcp{\\*\\qvname v" + no + "}{\\*\\qvtag _QV_VLIDX" + no + "}}{{\\*\\qvtag " + no + "}{\\b " +
               no + "} }In the beginning God created the heaven and the earth, verse " + no +
               ". {\\field{\\*\\fldinst HYPERLINK \"qv://bible.*?id=1.1." + no + "\"}{\\fldrslt Ge 1:" + no +
               "}}\\par ";
        // Now and then a table, which goes in whole.
        if (withTables && i % 300 == 0)
            rtf += "\\trowd\\cellx2000\\cellx4000 cell " + no + "a\\cell cell " + no + "b\\cell\\row ";
    }
    return rtf + "the last line}";
}

QString StoredTopic(int tid)
{
    QByteArray raw;
    TTopicContent(*gModules->GetModule(u"udct"_s)).GetContentRaw(tid, raw, false);
    return TTopicContent::GetSearchText(raw, u"rtf"_s);
}

}  // namespace

TEST_F(BookPasteTest, ABigPasteGivesWhatTheOneStepPasteGivesInOneUndoStep)
{
    const QByteArray rtf = ManyVerses(2000, true);
    TFmBookView* once = NewView();
    Show(once, u"udct"_s, 1);
    Show(view, u"udct"_s, 2);
    for (TFmBookView* v : {once, view}) {
        v->SetAutoStoreDelay(60000, 60000);
        CaretAtEnd(v);
    }
    auto* bar = view->findChild<QWidget*>(u"pnlTopicBar"_s);
    ASSERT_TRUE(bar);

    once->SetBigPasteSize(std::numeric_limits<qint64>::max());  // the usual paste
    Paste(once, RtfData(rtf));
    EXPECT_FALSE(once->BigPasteRunning());
    EXPECT_TRUE(once->findChild<QWidget*>(u"pnlTopicBar"_s)->isHidden());  // no wait shown
    once->WMAfterPaste(Qt::NoModifier);

    view->SetBigPasteSize(1024);
    Paste(view, RtfData(rtf));
    EXPECT_TRUE(view->BigPasteRunning());
    EXPECT_FALSE(bar->isHidden());
    EXPECT_TRUE(view->reader->isReadOnly());  // nothing typed lands in the half paste
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->BigPasteRunning(); }, 60000));
    EXPECT_TRUE(bar->isHidden());
    EXPECT_FALSE(view->reader->isReadOnly());
    EXPECT_EQ(view->PendingPastes(), 0);  // cleaned as it was read

    // The same document but for the topic's own first words: every
    // paragraph, run, link and style, and the clean-up's work.
    TRichDoc* a = once->reader->Document();
    TRichDoc* b = view->reader->Document();
    EXPECT_EQ(a->blockCount(), b->blockCount());
    EXPECT_EQ(b->rootFrame()->childFrames().size(), 6);  // the tables
    EXPECT_EQ(VerseCheckpoints(*b), 0);
    EXPECT_EQ(Links(b).size(), 2000);
    EXPECT_EQ(Links(b).last(), u"Ge 1:2000 -> qv://bible.*?id=1.1.2000"_s);
    QString ta = a->toPlainText(), tb = b->toPlainText();
    ASSERT_TRUE(ta.startsWith(u"text of Alpha"_s));
    ASSERT_TRUE(tb.startsWith(u"text of Beta"_s));
    EXPECT_EQ(ta.mid(13), tb.mid(12));
    QByteArray wa = TRtfWriter::write(*a), wb = TRtfWriter::write(*b);
    wa.replace("text of Alpha", "text of Beta");
    EXPECT_EQ(wa, wb);
    EXPECT_EQ(view->reader->textCursor().position(), b->characterCount() - 1);  // the caret after the paste

    // One undo step takes the whole paste out.
    b->undo();
    EXPECT_EQ(b->toPlainText(), u"text of Beta"_s);
    EXPECT_FALSE(b->isUndoAvailable());
}

TEST_F(BookPasteTest, ABigPlainTextPasteGoesInWholeAsOneUndoStep)
{
    Show(view, u"udct"_s, 1);
    view->SetAutoStoreDelay(60000, 60000);
    CaretAtEnd(view);
    QString text;
    for (int i = 1; i <= 5000; ++i)
        text += u"line %1 of plain text\r\n"_s.arg(i);
    text += u"end"_s;
    view->SetBigPasteSize(1024);
    auto* data = new QMimeData;
    data->setText(text);
    Paste(view, data);
    EXPECT_TRUE(view->BigPasteRunning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->BigPasteRunning(); }, 60000));
    QTextDocument* doc = view->reader->document();
    EXPECT_EQ(doc->toPlainText(), u"text of Alpha"_s + QString(text).replace(u"\r\n"_s, u"\n"_s));
    doc->undo();
    EXPECT_EQ(doc->toPlainText(), u"text of Alpha"_s);
}

// A spelling engine that finds one word wrong and counts the words it is
// asked about while a paste goes in.
class TCountingSpelling final : public IBookSpelling {
public:
    bool IsMisspelt(const QString& word) override
    {
        if (pasting && pasting())
            ++askedWhilePasting;
        return word == u"teh"_s;
    }
    QStringList Suggest(const QString&) override { return {}; }
    void AddToUserDictionary(const QString&) override {}
    void IgnoreAll(const QString&) override {}
    std::function<bool()> pasting;
    int askedWhilePasting = 0;
};

// Regression: live spelling stayed on through a big paste and underlined
// every slice as it went in, unbounded by the slice's time: half of the
// window's time while 25,000 verses went in, and the underliner stayed on
// the grown topic, past the size it spells. Now no word is spelled while
// the paste goes in; once it is in, a topic still small enough is spelled
// (the pasted words too), a bigger one is not.
TEST_F(BookPasteTest, LiveSpellingRestsWhileABigPasteGoesIn)
{
    const auto spelling = std::make_shared<TCountingSpelling>();
    spelling->pasting = [this] { return view->BigPasteRunning(); };
    TBookViewServices sv;
    sv.Spelling = spelling;
    TScopedBookViewServices bound(sv);
    const struct {
        const char* name;
        int verses;
        bool spelledAfter;
    } cases[] = {{"a topic still small", 300, true}, {"a topic past what is spelled", 5000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Show(view, u"udct"_s, 1);
        view->SetAutoStoreDelay(60000, 60000);
        CaretAtEnd(view);
        QCoreApplication::processEvents();  // the underliner's first pass
        ASSERT_TRUE(view->LiveSpellingOn());
        QByteArray rtf = ManyVerses(c.verses);
        rtf.replace("the last line", "teh last line");
        view->SetBigPasteSize(1024);
        Paste(view, RtfData(rtf));
        ASSERT_TRUE(view->BigPasteRunning());
        EXPECT_FALSE(view->LiveSpellingOn());
        spelling->askedWhilePasting = 0;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->BigPasteRunning(); }, 60000));
        EXPECT_EQ(spelling->askedWhilePasting, 0);  // not a word of the slices
        ASSERT_TRUE(view->reader->toPlainText().endsWith(u"teh last line"_s));  // all of it in
        if (c.spelledAfter) {
            // Spelled whole once the paste is in, the pasted words too.
            EXPECT_TRUE(view->LiveSpellingOn());
            QCoreApplication::processEvents();
            const QTextBlock last = view->reader->document()->lastBlock();
            bool underlined = false;
            for (const QTextLayout::FormatRange& r : last.layout()->formats())
                underlined |= r.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline &&
                              last.text().mid(r.start, r.length) == u"teh"_s;
            EXPECT_TRUE(underlined) << last.text().toStdString();
        } else {
            EXPECT_FALSE(view->LiveSpellingOn());
        }
        view->reader->document()->setModified(false);
    }
}

// Cancel or Esc, while the paste is read or once part of it is in: the
// topic is as it was, in the reader and in the file, and editable again.
TEST_F(BookPasteTest, ACancelledBigPasteLeavesTheTopicAsItWas)
{
    struct TCase {
        const char* name;
        bool afterSomeIsIn;
        bool esc;
    };
    const TCase cases[] = {{"Esc while it is read", false, true},
                           {"Esc once some is in", true, true},
                           {"the bar's Cancel once some is in", true, false}};
    const QByteArray rtf = ManyVerses(20000);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        Show(view, u"udct"_s, 1);
        view->SetAutoStoreDelay(0, 0);  // any store that may happen, happens
        CaretAtEnd(view);
        QTextDocument* doc = view->reader->document();
        doc->clearUndoRedoStacks();
        const int before = doc->characterCount();
        view->SetBigPasteSize(1024);
        Paste(view, RtfData(rtf));
        ASSERT_TRUE(view->BigPasteRunning());
        if (c.afterSomeIsIn) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return doc->characterCount() > before + 1000; }, 60000));
            ASSERT_TRUE(view->BigPasteRunning()) << "the paste ended before it could be cancelled";
            QTest::qWait(20);  // stores nobody asked for would come now
        }
        if (c.esc)
            QTest::keyClick(view->reader, Qt::Key_Escape);
        else
            view->findChild<QPushButton*>(u"btnTopicCancel"_s)->click();
        EXPECT_FALSE(view->BigPasteRunning());
        EXPECT_EQ(doc->toPlainText(), u"text of Alpha"_s);
        EXPECT_FALSE(doc->isRedoAvailable());
        EXPECT_FALSE(doc->isModified());
        EXPECT_FALSE(view->reader->isReadOnly());
        EXPECT_TRUE(view->findChild<QWidget*>(u"pnlTopicBar"_s)->isHidden());
        QTest::qWait(50);
        EXPECT_EQ(StoredTopic(1), u"text of Alpha"_s);
        EXPECT_EQ(doc->toPlainText(), u"text of Alpha"_s);  // nothing came in late
    }
}

// Stores during the paste store nothing of it; the paste is stored once it
// is whole; the reader's words typed before it are never lost.
TEST_F(BookPasteTest, StoresDuringABigPasteStoreNoneOfItAndTheWholeOfItAfter)
{
    Show(view, u"udct"_s, 1);
    view->SetAutoStoreDelay(0, 0);
    CaretAtEnd(view);
    QTextDocument* doc = view->reader->document();
    view->reader->textCursor().insertText(u" my words"_s);  // not stored yet
    ASSERT_TRUE(doc->isModified());
    view->SetBigPasteSize(1024);
    Paste(view, RtfData(ManyVerses(20000)));
    ASSERT_TRUE(view->BigPasteRunning());
    EXPECT_EQ(StoredTopic(1), u"text of Alpha my words"_s);  // stored as the paste began
    const int before = doc->characterCount();
    ASSERT_TRUE(QTest::qWaitFor([&] { return doc->characterCount() > before + 1000; }, 60000));
    ASSERT_TRUE(view->BigPasteRunning());
    EXPECT_TRUE(view->SaveReaderContentNow());
    EXPECT_TRUE(view->readerExit());
    EXPECT_EQ(StoredTopic(1), u"text of Alpha my words"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->BigPasteRunning() && !doc->isModified() && !view->BackgroundStorePending(); }, 120000));
    const QString stored = StoredTopic(1);
    EXPECT_TRUE(stored.startsWith(u"text of Alpha my words"_s));
    EXPECT_TRUE(stored.endsWith(u"the last line"_s)) << stored.right(80).toStdString();
    EXPECT_EQ(stored.count(u"In the beginning"_s), 20000);
}

// The view closes, or another topic is shown, while the paste goes in: the
// words typed before it are stored, nothing of the paste is.
TEST_F(BookPasteTest, LeavingDuringABigPasteKeepsTheWordsAndDropsThePaste)
{
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "the view closes" : "another topic is shown");
        TFmBookView* v = NewView();
        Show(v, u"udct"_s, 1);
        v->SetAutoStoreDelay(60000, 60000);
        CaretAtEnd(v);
        QTextDocument* doc = v->reader->document();
        v->reader->textCursor().insertText(close ? u" closing"_s : u" leaving"_s);
        const QString words = doc->toPlainText();
        v->SetBigPasteSize(1024);
        Paste(v, RtfData(ManyVerses(20000)));
        ASSERT_TRUE(v->BigPasteRunning());
        const int before = doc->characterCount();
        ASSERT_TRUE(QTest::qWaitFor([&] { return doc->characterCount() > before + 1000; }, 60000));
        ASSERT_TRUE(v->BigPasteRunning());
        if (close) {
            views.pop_back();
        } else {
            ASSERT_TRUE(v->DisplayTopic(2));
            EXPECT_FALSE(v->BigPasteRunning());
            EXPECT_EQ(v->reader->toPlainText(), u"text of Beta"_s);
        }
        QTest::qWait(50);
        EXPECT_EQ(StoredTopic(1), words);
        // The topic shows the words, and no paste comes back.
        TFmBookView* again = NewView();
        Show(again, u"udct"_s, 1);
        EXPECT_EQ(again->reader->toPlainText(), StoredTopic(1));
        views.pop_back();
        if (!close)
            views.pop_back();
    }
}

// ---- Links after a Shift paste, and the largest topic a paste makes ----

namespace {

// RTF of the topic both views start from, and the paste: the paste cuts a
// reference at each end ("John 3:" + "1 ..." and "... Jn 3:1" + "6").
const QByteArray kAroundPaste = "{\\rtf1 Gen 1:1 before\\par see John 3:6 tail\\par Exod 2:2 after}";

QByteArray PasteWithReferences(int lines)
{
    QByteArray rtf = "{\\rtf1 1 and Rom 8:28\\par ";
    for (int i = 1; i <= lines; ++i)
        rtf += "line " + QByteArray::number(i) + " reads Lev 3:" + QByteArray::number(i % 17 + 1) +
               " and G" + QByteArray::number(3000 + i) + "\\par ";
    return rtf + "Jn 3:1}";
}

}  // namespace

// A Shift paste into a big topic held the window for seconds while the
// detection went over the whole topic. It goes over the lines of the paste
// only: what was pasted gets the links a pass over the whole topic gives
// it, also where the paste cut a reference, and the rest is left alone.
TEST_F(BookPasteTest, AShiftPasteLinksItsOwnLinesAsAWholeTopicPassWould)
{
    for (const bool big : {false, true}) {
        SCOPED_TRACE(big ? "a big paste" : "a paste");
        {
            qvtest::TDb db(QDir::cleanPath(root.filePath(u"prog/Books/u.dct.qvm"_s)));
            sql_exec_params(db, u"update content set data = ?"_s, {kAroundPaste});
        }
        const QByteArray rtf = PasteWithReferences(big ? 400 : 3);
        TFmBookView* shifted = NewView();
        TFmBookView* whole = NewView();
        Show(shifted, u"udct"_s, 1);
        Show(whole, u"udct"_s, 2);
        for (TFmBookView* v : {shifted, whole}) {
            v->SetAutoStoreDelay(60000, 60000);
            v->SetBigPasteSize(big ? 1024 : std::numeric_limits<qint64>::max());
            QTextCursor c = v->reader->textCursor();
            c.setPosition(v->reader->toPlainText().indexOf(u"3:6"_s) + 2);  // before the "6"
            v->reader->setTextCursor(c);
        }
        // Shift held as the paste comes (setting the clipboard lets it go).
        QGuiApplication::clipboard()->setMimeData(RtfData(rtf));
        QTest::keyPress(shifted->reader, Qt::Key_Shift, Qt::ShiftModifier);
        ASSERT_TRUE(QApplication::queryKeyboardModifiers() & Qt::ShiftModifier);
        shifted->reader->paste();
        QTest::keyRelease(shifted->reader, Qt::Key_Shift);
        EXPECT_EQ(shifted->BigPasteRunning(), big);
        ASSERT_FALSE(QApplication::queryKeyboardModifiers() & Qt::ShiftModifier);
        Paste(whole, RtfData(rtf));
        EXPECT_EQ(whole->BigPasteRunning(), big);
        for (TFmBookView* v : {shifted, whole})
            ASSERT_TRUE(QTest::qWaitFor([&] { return !v->BigPasteRunning() && v->PendingPastes() == 0; }, 60000));
        // The whole topic, as the detection went before.
        whole->reader->setTextCursor(QTextCursor(whole->reader->document()));
        DetectAllVerseRefsInDocument(*whole->reader, true, 0, 0, false);
        QStringList expected = Links(whole->reader->document());
        ASSERT_TRUE(expected.removeOne(u"Gen 1:1 -> qv://bible.*?id=1.1.1|_AUTODETECT_|"_s));
        ASSERT_TRUE(expected.removeOne(u"Exod 2:2 -> qv://bible.*?id=2.2.2|_AUTODETECT_|"_s));
        EXPECT_EQ(Links(shifted->reader->document()), expected);
        EXPECT_EQ(shifted->reader->toPlainText(), whole->reader->toPlainText());
        EXPECT_TRUE(expected.contains(u"John 3:1 -> qv://bible.*?id=43.3.1|_AUTODETECT_|"_s));
        EXPECT_TRUE(expected.contains(u"Jn 3:16 -> qv://bible.*?id=43.3.16|_AUTODETECT_|"_s));
        EXPECT_EQ(expected.size(), 3 + (big ? 400 : 3) * 2);
        views.clear();
    }
}

// A paste that would take a topic to the size the reader no longer shows
// whole (it would open read-only after a restart) is refused, whichever
// road it takes, with a message saying how large the topic would be; the
// topic stays as it was.
TEST_F(BookPasteTest, APasteBeyondWhatAnEditorHoldsIsRefusedAndSaysWhy)
{
    constexpr int kMax = 2000;
    enum class TRoad { Text, Rich, BigText, BigRich, Drop };
    const struct {
        const char* name;
        TRoad road;
        int chars;    // pasted
        bool select;  // over the whole topic ("text of Alpha", 13 characters)
        bool pasted;
    } cases[] = {
        {"text, one under", TRoad::Text, kMax - 14, false, true},
        {"text, at the limit", TRoad::Text, kMax - 13, false, false},
        {"text, one over", TRoad::Text, kMax - 12, false, false},
        {"text over a selection", TRoad::Text, kMax - 1, true, true},
        {"text over a selection, at the limit", TRoad::Text, kMax, true, false},
        {"rich, one under", TRoad::Rich, kMax - 14, false, true},
        {"rich, at the limit", TRoad::Rich, kMax - 13, false, false},
        {"big text, one under", TRoad::BigText, kMax - 14, false, true},
        {"big text, at the limit", TRoad::BigText, kMax - 13, false, false},
        {"big rich, one under", TRoad::BigRich, kMax - 14, false, true},
        {"big rich, at the limit", TRoad::BigRich, kMax - 13, false, false},
        {"big rich, far over", TRoad::BigRich, kMax * 5 + 7, false, false},
        {"a drop, one under", TRoad::Drop, kMax - 14, false, true},
        {"a drop, at the limit", TRoad::Drop, kMax - 13, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        views.clear();  // stores what the case before pasted
        {
            qvtest::TDb db(QDir::cleanPath(root.filePath(u"prog/Books/u.dct.qvm"_s)));
            sql_exec_params(db, u"update content set data = ? where topic_id = 1"_s,
                            {QByteArray("{\\rtf1 text of Alpha}")});
        }
        messages.clear();
        view = NewView();
        view->SetTopicLoadBounds(TFmBookView::kShowAtOnceBytes, kMax);
        view->SetAutoStoreDelay(60000, 60000);
        const bool big = c.road == TRoad::BigText || c.road == TRoad::BigRich;
        view->SetBigPasteSize(big ? 64 : std::numeric_limits<qint64>::max());
        Show(view, u"udct"_s, 1);
        if (c.select)
            view->reader->selectAll();
        else
            CaretAtEnd(view);
        QTextDocument* doc = view->reader->document();
        doc->clearUndoRedoStacks();
        // Lines of 50 characters, the paragraph ends counted.
        QString text;
        while (text.size() < c.chars)
            text += QString(49, u'w') + u'\n';
        text.truncate(c.chars);
        const bool rich = c.road == TRoad::Rich || c.road == TRoad::BigRich || c.road == TRoad::Drop;
        auto* data = new QMimeData;
        if (rich) {
            QByteArray rtf = "{\\rtf1 " + text.toLatin1() + "}";
            rtf.replace("\n", "\\par ");
            data->setData(u"text/rtf"_s, rtf);
        } else {
            data->setText(text);
        }
        if (c.road == TRoad::Drop) {
            view->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
            const QPoint at = view->reader->cursorRect().center();
            // Dragged from another editor, to be moved: a refused drop is
            // not accepted, or the other editor would take its words away.
            const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
            QDragEnterEvent enter(at, actions, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view->reader->viewport(), &enter);
            QDragMoveEvent move(at, actions, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view->reader->viewport(), &move);
            QDropEvent drop(at, actions, data, Qt::LeftButton, Qt::NoModifier);
            drop.setDropAction(Qt::MoveAction);
            QApplication::sendEvent(view->reader->viewport(), &drop);
            EXPECT_EQ(drop.isAccepted(), c.pasted);
            if (!c.pasted) {
                EXPECT_NE(drop.dropAction(), Qt::MoveAction);
            }
            delete data;
        } else {
            Paste(view, data);
        }
        EXPECT_EQ(view->BigPasteRunning(), big && (c.road == TRoad::BigRich || c.pasted));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->BigPasteRunning(); }, 60000));
        view->WMAfterPaste(Qt::NoModifier);
        const int would = (c.select ? 0 : 13) + c.chars;
        if (c.pasted) {
            EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
            EXPECT_EQ(doc->characterCount() - 1, would);
        } else {
            ASSERT_EQ(messages.size(), 1);
            EXPECT_TRUE(messages[0].contains(QLocale().toString(would))) << messages[0].toStdString();
            EXPECT_TRUE(messages[0].contains(QLocale().toString(kMax))) << messages[0].toStdString();
            EXPECT_EQ(doc->toPlainText(), u"text of Alpha"_s);
            EXPECT_FALSE(doc->isModified());
            EXPECT_FALSE(doc->isUndoAvailable());
            EXPECT_FALSE(view->reader->isReadOnly());
        }
    }
}

// Verses pasted from a link's menu bring their gap with them: the gap counts
// toward the topic's length, and a paste refused, or cancelled while it is
// read, leaves no gap behind and nothing to undo.
TEST_F(BookPasteTest, VersesFromALinksMenuRefusedOrCancelledLeaveNoGap)
{
    constexpr int kMax = 2000;
    ini.WriteString(u"general"_s, u"default.bkv.paste.to.editor.str"_s, u"#13#10"_s);
    const QString before = u"text of Alpha John 3:16 "_s;
    const int gap = 1;  // "#13#10": one paragraph end
    const struct {
        const char* name;
        bool big;
        int chars;
        bool cancel;  // while the big paste is read
        bool pasted;
    } cases[] = {
        {"one under, the gap counted", false, kMax - 1 - gap - int(before.size()), false, true},
        {"at the limit with the gap", false, kMax - gap - int(before.size()), false, false},
        {"big, one under", true, kMax - 1 - gap - int(before.size()), false, true},
        {"big, at the limit with the gap", true, kMax - gap - int(before.size()), false, false},
        {"big, cancelled while read", true, kMax / 2, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        views.clear();  // stores what the case before typed or pasted
        {
            qvtest::TDb db(QDir::cleanPath(root.filePath(u"prog/Books/u.dct.qvm"_s)));
            sql_exec_params(db, u"update content set data = ? where topic_id = 1"_s,
                            {QByteArray("{\\rtf1 text of Alpha}")});
        }
        messages.clear();
        view = NewView();
        view->SetTopicLoadBounds(TFmBookView::kShowAtOnceBytes, kMax);
        view->SetAutoStoreDelay(60000, 60000);
        view->SetBigPasteSize(c.big ? 64 : std::numeric_limits<qint64>::max());
        Show(view, u"udct"_s, 1);
        CaretAtEnd(view);
        QTest::keyClicks(view->reader, u" John 3:16 "_s);  // a link
        ASSERT_EQ(view->reader->toPlainText(), before);
        ASSERT_EQ(Links(view->reader->document()).size(), 1);
        QTextCursor at = view->reader->textCursor();
        at.setPosition(before.indexOf(u"3:16"_s));  // inside the link
        view->reader->setTextCursor(at);
        QTextDocument* doc = view->reader->document();
        const int undoSteps = doc->availableUndoSteps();

        QString text;
        while (text.size() < c.chars)
            text += QString(49, u'w') + u'\n';
        text.truncate(c.chars);
        QByteArray rtf = "{\\rtf1 " + text.toLatin1() + "}";
        rtf.replace("\n", "\\par ");
        view->FVerseLinkPasteToEditor = true;
        Paste(view, RtfData(rtf));
        if (c.cancel) {
            ASSERT_TRUE(view->BigPasteRunning());
            view->CancelBigPaste();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->BigPasteRunning(); }, 60000));
        QCoreApplication::processEvents();  // a worker's late result finds the paste gone
        view->WMAfterPaste(Qt::NoModifier);
        if (c.pasted) {
            EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
            EXPECT_EQ(doc->characterCount() - 1, kMax - 1);
            EXPECT_TRUE(view->reader->toPlainText().startsWith(u"text of Alpha John 3:16\nwww"_s));
        } else {
            EXPECT_EQ(messages.size(), c.cancel ? 0 : 1) << messages.join(u'|').toStdString();
            EXPECT_EQ(view->reader->toPlainText(), before);
            EXPECT_EQ(doc->availableUndoSteps(), undoSteps);
            EXPECT_FALSE(view->reader->isReadOnly());
        }
    }
}
