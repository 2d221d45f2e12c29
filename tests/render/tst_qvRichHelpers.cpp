/*
 * Exercises the rich-text helpers on small documents built in memory: finding the word at a
 * position, looking up checkpoints, scrolling to them and cutting between them, importing HTML and
 * RTF, and styling hits and links. Several tests run a table of cases and name the failing one in
 * the message. CpDoc supplies a document with checkpoints inside and outside a table, and
 * ModuleTree a temporary folder with files and links for the import tests. Texts() turns a part's
 * items into strings, with "<2>" for a table and "<3>" for a ruler.
 */
#include "qvRichHelpers.h"

#include "qvRtfWriter.h"
#include "qvTestRich.h"
#include "qvTestUtil.h"
#include "qvWordData.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTextTable>
#include <gtest/gtest.h>

namespace {

using qvtest::AddStyle;
using qvtest::Texts;

} // namespace

// ---- Word at a position ----

TEST(RvGetWordAt, TableOfWords)
{
    struct Run {
        QString text;
        int kind;  // 0 normal, 1 bold, 2 superscript
        TRichStart start;
    };
    struct Case {
        const char* name;
        QList<Run> runs;
        int position;  // in the document
        QString want;
    };
    // Each accent is a character of its own, so the word has five: position 2 is the t, and the
    // search must pass over the mark at 1 going back and the one at 4 going forward.
    const QString accented = QStringLiteral("e\u0301te\u0301");
    // Positions count from 0 at the first character: in "abc-def, ghi" 1 is the b, 7 the comma and
    // 10 the h. In "xx ab", "cd", "ef gh" position 4 is the b, and the word is gathered forwards
    // through the bold run up to the blank after "ef".
    const Case cases[] = {
        {"hyphen joins", {{"abc-def, ghi", 0, TRichStart::NewParagraph}}, 1, "abc-def"},
        {"after the comma", {{"abc-def, ghi", 0, TRichStart::NewParagraph}}, 10, "ghi"},
        {"on a delimiter: the word before", {{"abc-def, ghi", 0, TRichStart::NewParagraph}}, 7, "abc-def"},
        {"after the last character", {{"abc def", 0, TRichStart::NewParagraph}}, 7, "def"},
        {"split over two runs of a line",
         {{"xx ab", 0, TRichStart::NewParagraph}, {"cd", 1, TRichStart::Continue}, {"ef gh", 0, TRichStart::Continue}},
         4, "abcdef"},
        {"from the second run backwards",
         {{"xx ab", 0, TRichStart::NewParagraph}, {"cd yy", 1, TRichStart::Continue}}, 6, "abcd"},
        {"superscript ends the word",
         {{"word", 0, TRichStart::NewParagraph}, {"12", 2, TRichStart::Continue}}, 1, "word"},
        {"superscript alone", {{"word", 0, TRichStart::NewParagraph}, {"12", 2, TRichStart::Continue}}, 4, "12"},
        {"a new line ends the word",
         {{"abc", 0, TRichStart::NewParagraph}, {"def", 1, TRichStart::NewLine}}, 1, "abc"},
        {"combining marks belong to the word", {{accented + " x", 0, TRichStart::NewParagraph}}, 2, accented},
        {"digits", {{"v 3:16 x", 0, TRichStart::NewParagraph}}, 2, "3"},
        {"outside all text", {{"abc", 0, TRichStart::NewParagraph}}, 40, ""},
    };
    for (const Case& c : cases) {
        TRichDoc doc;
        const int bold = AddStyle(doc, [](QTextCharFormat& f) { f.setFontWeight(QFont::Bold); });
        const int sup = AddStyle(doc, [](QTextCharFormat& f) { f.setVerticalAlignment(QTextCharFormat::AlignSuperScript); });
        for (const Run& r : c.runs)
            doc.appendText(doc.root(), r.text, r.kind == 0 ? 0 : r.kind == 1 ? bold : sup, -1, r.start);
        EXPECT_EQ(RvGetWordAt(&doc, c.position), c.want) << c.name;
    }
}

TEST(RvGetWordAt, PictureGivesNothingAndSelectionWins)
{
    TRichDoc doc;
    doc.appendText(doc.root(), QStringLiteral("one two"), 0);
    doc.appendPicture(doc.root(), QImage(3, 3, QImage::Format_RGB32), -1, TRichStart::NewParagraph);
    doc.appendText(doc.root(), QStringLiteral("three"), 0);
    const TRichItem pic = doc.root().items().at(1);
    EXPECT_EQ(RvGetWordAt(&doc, pic.position()), QString());

    QTextCursor cursor(&doc);
    EXPECT_EQ(RvGetWordAt(cursor, 5), QStringLiteral("two"));
    cursor.setPosition(4);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    // The selection wins over the passed position 0, which lies in "one". Qt marks a paragraph end
    // in selected text with U+2029, yet a line feed is expected here; the picture stays as U+FFFC.
    EXPECT_EQ(RvGetWordAt(cursor, 0), QStringLiteral("two\n\uFFFC\nthree"));
    EXPECT_EQ(RvGetWordAt(nullptr, 0), QString());
}

TEST(RvGetWordAt, WordInTableCell)
{
    TRichDoc doc;
    QTextTable* t = doc.appendTable(doc.root(), 1, 1, QTextTableFormat());
    doc.appendText(TRichPart(t, 0, 0), QStringLiteral("in cell"), 0);
    const TRichItem item = TRichPart(t, 0, 0).items().at(0);
    // Positions run through the whole document, so the offset is taken from the item's own start:
    // 4 characters into "in cell" is the e of "cell".
    EXPECT_EQ(RvGetWordAt(&doc, item.position() + 4), QStringLiteral("cell"));
}

// ---- Checkpoint subjects ----

TEST(RVCheckpointSubject, TableOfTags)
{
    // The tag is a comma-separated list, and a field counts only if it starts with exactly
    // "subject=", case included. The value runs past further equals signs, so "subject=a=b" gives
    // "a=b". Quotes wrap the whole field, a doubled quote inside them stands for one, and a quote
    // left open gives no subject.
    const std::pair<const char*, const char*> cases[] = {
        {"subject=Intro,level=1", "Intro"},
        {"level=1,subject=Intro", "Intro"},
        {"subject=", ""},
        {"xsubject=Intro", ""},
        {"Subject=Intro", ""},
        {"subject=a=b", "a=b"},
        {"", ""},
        {"Intro", ""},
        // As the book view writes them: a subject with a blank is quoted.
        {"\"subject=My subject\"", "My subject"},
        {"level=1,\"subject=Say \"\"hi\"\"\"", "Say \"hi\""},
        {"\"subject=open", ""},
    };
    for (const auto& [tag, want] : cases)
        EXPECT_EQ(RVCheckpointSubject(QString::fromUtf8(tag)), QString::fromUtf8(want)) << tag;
}

namespace {

// "start" cp A | "intro" cp B (subject=Intro) | table [cell 0,0: cp C "c0" | cell 0,1: cp D "d1"] | "x" | "tail" cp E
struct CpDoc {
    TRichDoc doc;
    QTextTable* table = nullptr;
    CpDoc()
    {
        // A checkpoint belongs to the item appended after it, so the order of these calls places
        // the marks. The top-level items come out as start 0, intro 1, table 2, x 3 and tail 4;
        // the table and x carry no checkpoint of their own.
        doc.appendCheckpoint(doc.root(), {QStringLiteral("A"), QStringLiteral("subject=Start")});
        doc.appendText(doc.root(), QStringLiteral("start"), 0);
        doc.appendCheckpoint(doc.root(), {QStringLiteral("B"), QStringLiteral("subject=Intro,level=1")});
        doc.appendText(doc.root(), QStringLiteral("intro"), 0);
        table = doc.appendTable(doc.root(), 1, 2, QTextTableFormat());
        doc.appendCheckpoint(TRichPart(table, 0, 0), {QStringLiteral("C"), {}});
        doc.appendText(TRichPart(table, 0, 0), QStringLiteral("c0"), 0);
        doc.appendCheckpoint(TRichPart(table, 0, 1), {QStringLiteral("D"), {}});
        doc.appendText(TRichPart(table, 0, 1), QStringLiteral("d1"), 0);
        doc.appendText(doc.root(), QStringLiteral("x"), 0);
        // The subject equals the name of the first checkpoint, so a search for "A" shows which of
        // the two is tried first.
        doc.appendCheckpoint(doc.root(), {QStringLiteral("E"), QStringLiteral("subject=A")});
        doc.appendText(doc.root(), QStringLiteral("tail"), 0);
    }
};

} // namespace

TEST(RVEnumerateAllBookmarks, NamesSubjectsAndWhereTheyStand)
{
    CpDoc d;
    const QList<TRvBookmark> marks = RVEnumerateAllBookmarks(d.doc.root());
    QStringList names, subjects;
    for (const TRvBookmark& m : marks) {
        names << m.name;
        subjects << m.subject;
    }
    EXPECT_EQ(names, (QStringList{"A", "B", "C", "D", "E"}));
    EXPECT_EQ(subjects, (QStringList{"Start", "Intro", "", "", "A"}));
    ASSERT_EQ(marks.size(), 5);
    EXPECT_EQ(marks[1].part, d.doc.root());
    // Item numbers count within the part that holds the item: B sits on the second item of the
    // root, D on the first of its own cell.
    EXPECT_EQ(marks[1].itemNo, 1);
    EXPECT_EQ(marks[3].part, TRichPart(d.table, 0, 1));
    EXPECT_EQ(marks[3].itemNo, 0);
}

TEST(RVFindCheckpoint, NamesBeforeSubjects)
{
    CpDoc d;
    const std::pair<const char*, const char*> cases[] = {
        {"B", "B"},
        {"Intro", "B"},  // only a subject carries it
        {"A", "A"},      // a name wins over E's subject "A"
        {"D", "D"},
        {"Nowhere", ""},
    };
    for (const auto& [wanted, found] : cases) {
        const auto cp = RVFindCheckpoint(d.doc.root(), QString::fromUtf8(wanted));
        EXPECT_EQ(cp ? cp->checkpoint.name : QString(), QString::fromUtf8(found)) << wanted;
    }
}

// ---- Going to a checkpoint ----

TEST(RVBottomMarginToReach, TableOfMargins)
{
    struct Case {
        qreal y, D, C, B, B0, want;
    };
    // The wanted values follow the larger of B0 and y + C - (D - B). Taking B out of D makes the
    // answer independent of an earlier growth: D - B is 996 in all four rows, so y = 900 needs 900
    // + 200 - 996 = 104, while y = 100 gives -696 and falls back to 4.
    const Case cases[] = {
        {100, 1000, 200, 4, 4, 4},     // far from the end: original margin
        {900, 1000, 200, 4, 4, 104},   // near the end: grow so that 900 reaches the top
        {900, 1100, 200, 104, 4, 104}, // grown before, still needed
        {100, 1100, 200, 104, 4, 4},   // grown before, no longer needed
    };
    for (const Case& c : cases)
        EXPECT_EQ(RVBottomMarginToReach(c.y, c.D, c.C, c.B, c.B0), c.want) << c.y << " " << c.B;
}

TEST(RVGoToCheckpoint, ScrollsByNameOrSubjectAndGrowsTheBottomMargin)
{
    auto doc = new TRichDoc;
    for (int i = 0; i < 100; ++i) {
        if (i == 40)
            doc->appendCheckpoint(doc->root(), {QStringLiteral("mid"), QStringLiteral("subject=Middle")});
        if (i == 98)
            doc->appendCheckpoint(doc->root(), {QStringLiteral("end"), {}});
        doc->appendText(doc->root(), QStringLiteral("line %1").arg(i), 0);
    }
    QTextEdit view;
    view.resize(300, 200);
    view.setDocument(doc);
    view.show();
    // Read before the first call, because RVGoToCheckpoint changes this margin and needs the
    // original value passed in each time.
    const qreal orgMargin = doc->rootFrame()->frameFormat().bottomMargin();

    ASSERT_TRUE(RVGoToCheckpoint(&view, QStringLiteral("Middle"), orgMargin, false));
    // A point just below the top edge tells which line was scrolled to the top. The last argument
    // false asks for the top, true for the middle of the view.
    EXPECT_EQ(view.cursorForPosition(QPoint(5, 2)).block().text(), QStringLiteral("line 40"));
    EXPECT_EQ(doc->rootFrame()->frameFormat().bottomMargin(), orgMargin);

    ASSERT_TRUE(RVGoToCheckpoint(&view, QStringLiteral("end"), orgMargin, false));
    EXPECT_GT(doc->rootFrame()->frameFormat().bottomMargin(), orgMargin);
    EXPECT_EQ(view.cursorForPosition(QPoint(5, 2)).block().text(), QStringLiteral("line 98"));

    ASSERT_TRUE(RVGoToCheckpoint(&view, QStringLiteral("mid"), orgMargin, true));
    EXPECT_EQ(doc->rootFrame()->frameFormat().bottomMargin(), orgMargin) << "given back";
    const QString atCentre = view.cursorForPosition(QPoint(5, view.viewport()->height() / 2)).block().text();
    EXPECT_TRUE(atCentre == QStringLiteral("line 40") || atCentre == QStringLiteral("line 39")) << atCentre.toStdString();

    const int before = view.verticalScrollBar()->value();
    EXPECT_FALSE(RVGoToCheckpoint(&view, QStringLiteral("none"), orgMargin, false));
    EXPECT_EQ(view.verticalScrollBar()->value(), before);
}

// ---- Cutting between checkpoints ----

TEST(RVCropBetweenCheckpoints, TableOfCuts)
{
    struct Case {
        const char* name;
        const char* first;
        const char* second;
        bool ok;
        QStringList want;  // top-level items afterwards
    };
    // The cut keeps the items from the first checkpoint up to, but not including, the second.
    // _NEXT_ means the checkpoint that follows the first in document order: after A that is B,
    // which leaves "start"; after C it is D, in another cell, so the cut is refused; after E there
    // is none, so the cut runs to the end of the document.
    const Case cases[] = {
        {"first item to the next", "A", "_NEXT_", true, {"start"}},
        {"by subject to a name", "Intro", "E", true, {"intro", "<2>", "x"}},
        {"_NEXT_ in another cell", "C", "_NEXT_", false, {}},
        {"last checkpoint to _NEXT_: the end", "E", "_NEXT_", true, {"tail"}},
        {"different cells", "C", "D", false, {}},
        {"cell to the top level", "D", "E", false, {}},
        {"first not found", "Q", "_NEXT_", false, {}},
        {"second not found", "A", "Q", false, {}},
        {"second must follow the first", "B", "Start", false, {}},
    };
    for (const Case& c : cases) {
        CpDoc d;
        // The RTF and the item list are taken beforehand because a refused cut must change
        // nothing; comparing both catches a document already altered when the refusal came.
        const QByteArray before = TRtfWriter::write(d.doc);
        const QStringList itemsBefore = Texts(d.doc.root());
        EXPECT_EQ(RVCropBetweenCheckpoints(d.doc, QString::fromUtf8(c.first), QString::fromUtf8(c.second)), c.ok)
            << c.name;
        if (c.ok) {
            EXPECT_EQ(Texts(d.doc.root()), c.want) << c.name;
        } else {
            EXPECT_EQ(TRtfWriter::write(d.doc), before) << c.name;
            EXPECT_EQ(Texts(d.doc.root()), itemsBefore) << c.name;
        }
    }
}

// ---- HTML fragments ----

TEST(RVAddHtmlUtf8, TextLinksAnchorsTablesAndRulers)
{
    TRichDoc doc;
    doc.appendText(doc.root(), QStringLiteral("old"), 0);
    // Despite the name, the fragment replaces the content: "old" is gone and the first item is
    // "Plain ".
    RVAddHtmlUtf8(doc,
                  QStringLiteral("<p><a name=\"top\"></a>Plain <b>bold</b> <a href=\"qv://gen1:1\">link</a><br>"
                                 "second \u00e9</p><hr><table><tr><td>a</td><td>b</td></tr></table><p>end</p>"),
                  {});
    const QList<TRichItem> items = doc.root().items();
    QStringList texts = Texts(doc.root());
    ASSERT_GE(texts.size(), 6) << texts.join(u'|').toStdString();
    EXPECT_EQ(texts.mid(0, 5), (QStringList{"Plain ", "bold", " ", "link", "second \u00e9"}));
    EXPECT_TRUE(items[3].isLink());
    EXPECT_EQ(items[3].tag(), QStringLiteral("qv://gen1:1"));
    EXPECT_FALSE(items[1].isLink());
    EXPECT_EQ(items[1].charFormat().fontWeight(), QFont::Bold);
    EXPECT_TRUE(items[4].startsLine());
    EXPECT_FALSE(items[4].startsParagraph());
    // The empty named anchor holds no text, so its name moves to the text after it as a
    // checkpoint.
    ASSERT_TRUE(items[0].checkpoint());
    EXPECT_EQ(items[0].checkpoint()->name, QStringLiteral("top"));
    EXPECT_TRUE(texts.contains(QStringLiteral("<3>"))) << "a ruler is a break";
    const auto table = std::find_if(items.begin(), items.end(), [](const TRichItem& i) {
        return i.kind() == TRichItemKind::Table;
    });
    ASSERT_NE(table, items.end());
    ASSERT_EQ(table->cells().size(), 2);
    EXPECT_EQ(Texts(table->cells()[1]), QStringList{"b"});
    EXPECT_EQ(texts.last(), QStringLiteral("end"));
}

TEST(RVAddHtmlUtf8, EmptyFragmentLeavesAnEmptyDocument)
{
    TRichDoc doc;
    doc.appendText(doc.root(), QStringLiteral("old"), 0);
    RVAddHtmlUtf8(doc, {}, {});
    EXPECT_TRUE(doc.root().items().isEmpty());
}

namespace {

// module/        (the module's folder)
//   pic.png, sub/pic.png, inside-link.png -> pic.png
//   escape.png -> ../secret.png, escdir -> .. (symlinks)
// secret.png, sibling-module/pic.png (outside)
struct ModuleTree {
    // Deletes the folder when the fixture goes, so paths taken from it hold only while the
    // ModuleTree lives.
    QTemporaryDir dir;
    QString root;
    explicit ModuleTree()
    {
        const QString base = dir.path();
        root = base + QStringLiteral("/module");
        QDir().mkpath(root + QStringLiteral("/sub"));
        // Shares its first letters with the module folder, so a plain prefix comparison of paths
        // would take a file in module2 for one inside module.
        QDir().mkpath(base + QStringLiteral("/module2"));
        QImage red(30, 20, QImage::Format_RGB32);
        red.fill(Qt::red);
        red.save(root + QStringLiteral("/pic.png"));
        red.save(root + QStringLiteral("/sub/pic.png"));
        red.save(base + QStringLiteral("/secret.png"));
        red.save(base + QStringLiteral("/module2/pic.png"));
        // QFile::link takes the target first and the link's own path second. The first link stays
        // inside the folder; the other two lead out, one to a file and one to the parent folder,
        // so only a path with its links resolved shows where they end.
        QFile::link(root + QStringLiteral("/pic.png"), root + QStringLiteral("/inside-link.png"));
        QFile::link(base + QStringLiteral("/secret.png"), root + QStringLiteral("/escape.png"));
        QFile::link(base, root + QStringLiteral("/escdir"));
    }
};

} // namespace

TEST(RVResolveModuleResource, OnlyFilesInsideTheModuleFolder)
{
    ModuleTree m;
    ASSERT_TRUE(m.dir.isValid());
    // The resolver returns paths with symbolic links resolved, and the temporary folder may itself
    // lie behind one, so the expected values are resolved too. canonicalFilePath gives an empty
    // string for a path that does not exist, so the tree must be built first.
    const QString canonRoot = QFileInfo(m.root).canonicalFilePath();
    const QString secret = QFileInfo(m.dir.path() + QStringLiteral("/secret.png")).canonicalFilePath();
    struct Case {
        QString url;
        QString want;  // relative to the module folder; empty: refused
    };
    // Backslashes count as separators, and an escaped ".." fares like a plain one. A parent step
    // is refused even where it would end inside, as in "sub/../pic.png". A link is judged by its
    // target: "inside-link.png" gives the path of pic.png, "escape.png" nothing. Web, resource and
    // data addresses are refused, as is a file address with a host, and what remains must be an
    // existing file, which rules out "missing.png" and the folder "sub".
    const Case cases[] = {
        {"pic.png", "pic.png"},
        {"sub/pic.png", "sub/pic.png"},
        {"sub\\pic.png", "sub/pic.png"},
        {"./sub/./pic.png", "sub/pic.png"},
        {"inside-link.png", "pic.png"},
        {QUrl::fromLocalFile(canonRoot + QStringLiteral("/pic.png")).toString(), "pic.png"},
        {"../secret.png", ""},
        {"sub/../../secret.png", ""},
        {"sub/../pic.png", ""},
        {"..\\secret.png", ""},
        {"%2e%2e/secret.png", ""},
        {secret, ""},
        {QUrl::fromLocalFile(secret).toString(), ""},
        {"../module2/pic.png", ""},
        {"escape.png", ""},
        {"escdir/secret.png", ""},
        {"http://127.0.0.1:1/pic.png", ""},
        {"https://example.invalid/pic.png", ""},
        {"file://server/share/pic.png", ""},
        {"qrc:/pic.png", ""},
        {"data:image/png;base64,AAAA", ""},
        {"missing.png", ""},
        {"sub", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        const QString got = RVResolveModuleResource(m.root, QUrl(c.url));
        // An empty want stands for refusal and must stay empty; joined to the folder it would name
        // the folder itself.
        const QString want = c.want.isEmpty() ? QString() : canonRoot + u'/' + c.want;
        EXPECT_EQ(got, want) << c.url.toStdString();
    }
    EXPECT_EQ(RVResolveModuleResource(QString(), QUrl(QStringLiteral("pic.png"))), QString()) << "no folder, no files";
    EXPECT_EQ(RVResolveModuleResource(m.root + QStringLiteral("/pic.png"), QUrl(QStringLiteral("pic.png"))),
              QString())
        << "the folder must be a folder";
}

TEST(RVAddHtmlUtf8, PicturesLoadOnlyFromTheModuleFolder)
{
    ModuleTree m;
    ASSERT_TRUE(m.dir.isValid());
    const QString secret = m.dir.path() + QStringLiteral("/secret.png");
    const QString html = QStringLiteral("<p><img src=\"pic.png\" width=\"60\"></p>"
                                        "<p><img src=\"../secret.png\"></p>"
                                        "<p><img src=\"%1\"></p>"
                                        "<p><img src=\"escape.png\"></p>"
                                        "<p><img src=\"http://127.0.0.1:1/x.png\"></p>"
                                        "<p>end</p>")
                             .arg(QUrl::fromLocalFile(secret).toString());
    TRichDoc doc;
    RVAddHtmlUtf8(doc, html, m.root);
    int pictures = 0;
    doc.root().walk([&](const TRichItem& item) {
        if (item.kind() == TRichItemKind::Picture) {
            ++pictures;
            EXPECT_EQ(item.image().size(), QSize(30, 20));
            // Only a width of 60 is given; the height follows from the picture's 30 by 20, so 60 *
            // 20 / 30 = 40. The image itself keeps its own pixels.
            EXPECT_EQ(item.explicitSize(), QSizeF(60, 40));
        }
        return true;
    });
    EXPECT_EQ(pictures, 1);
    EXPECT_EQ(Texts(doc.root()).last(), QStringLiteral("end"));

    // Without a folder no picture loads at all.
    RVAddHtmlUtf8(doc, QStringLiteral("<img src=\"pic.png\">"), {});
    EXPECT_EQ(Texts(doc.root()), QStringList{""});
}

TEST(RVAddHtmlUtf8, StyleSheetsLoadOnlyFromTheModuleFolder)
{
    ModuleTree m;
    ASSERT_TRUE(m.dir.isValid());
    // The file is closed, and so written out, when f leaves scope, before the import reads it.
    // ASSERT_TRUE can stand here because the lambda returns nothing.
    const auto writeCss = [](const QString& path, const char* css) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(css);
    };
    writeCss(m.root + QStringLiteral("/inside.css"), "p.a { color: #00ff00; }");
    writeCss(m.dir.path() + QStringLiteral("/outside.css"), "p.b { color: #ff0000; }");
    TRichDoc doc;
    // Both sheets are asked for by the same kind of rule, so only the place of the file decides.
    // The paragraph of class b would turn red if outside.css were read.
    RVAddHtmlUtf8(doc,
                  QStringLiteral("<style>@import url(\"inside.css\"); @import url(\"../outside.css\");</style>"
                                 "<p class=\"a\">green</p><p class=\"b\">default</p>"),
                  m.root);
    const QList<TRichItem> items = doc.root().items();
    ASSERT_EQ(Texts(doc.root()), (QStringList{"green", "default"}));
    EXPECT_EQ(items[0].charFormat().foreground().color(), QColor(0, 255, 0));
    EXPECT_NE(items[1].charFormat().foreground().color(), QColor(255, 0, 0));
}

// A word hit lies on its word's colour; a hit without one, and a reference
// hit, keep their colours.
TEST(RvsDynaDrawStyleText, WordHitsLieOnTheirWordsColour)
{
    // The tag is a list parted by "|". The number after _MARKCLR_ picks the colour of a word hit;
    // without one colour 1 is used, and a reference hit uses 2 even with a number beside it.
    const struct {
        const char* tag;
        int colour;
    } cases[] = {
        {"_MARKSEARCH_", 1},
        {"t|_MARKSEARCH_|_MARKCLR_5", 5},
        {"_MARKSEARCH_|_MARKCLR_15", 15},
        {"_REFMARKSEARCH_|_MARKCLR_5", 2},
    };
    ASSERT_NE(GetHLClr(5, false), GetHLClr(1, false)) << "the colours must differ for the cases to tell";
    ASSERT_NE(GetHLClr(15, true), GetHLClr(1, true));
    for (const auto& c : cases)
        for (const bool dark : {false, true}) {
            const TRVSearchHitLook look = RVEHelperForm.rvsDynaDrawStyleText(QString::fromUtf8(c.tag), false, dark);
            EXPECT_TRUE(look.hit) << c.tag;
            EXPECT_EQ(look.background, GetHLClr(c.colour, dark)) << c.tag << " dark " << dark;
        }
}

// ---- The helper form ----

TEST(CreateFormWithRVE, HiddenEditableEditorWithItsOwnStyleSheet)
{
    const std::unique_ptr<TRVEHelperForm> a = CreateFormWithRVE();
    const std::unique_ptr<TRVEHelperForm> b = CreateFormWithRVE();
    ASSERT_TRUE(a->Frm && a->RVE && a->RVS);
    EXPECT_FALSE(a->Frm->isVisible());
    EXPECT_EQ(a->RVE->parentWidget(), a->Frm.get());
    EXPECT_EQ(a->RVE->objectName(), QStringLiteral("RVE"));
    EXPECT_FALSE(a->RVE->isReadOnly());
    EXPECT_EQ(a->RVE->width(), 300);
    ASSERT_TRUE(a->RVE->Document());
    // Addresses are compared: the document must use the form's own sheet, not a copy, so that
    // styles added through either are seen by both.
    EXPECT_EQ(&a->RVE->Document()->styles(), a->RVS.get());
    EXPECT_NE(a->RVS, b->RVS) << "each helper has a sheet of its own";
    EXPECT_FALSE(RVEHelperForm.Frm) << "the shared helper has no window";

    // The text is laid out at the editor's width, not in one endless line.
    a->RVE->Document()->appendText(a->RVE->Document()->root(), QStringList(30, QStringLiteral("word")).join(u' '), 0);
    // Thirty words of four letters with blanks between them make 149 characters, far wider than
    // 300 in one line. A width above 200 and up to 300 shows that the text wraps at the editor's
    // width.
    const qreal width = a->RVE->Document()->documentLayout()->documentSize().width();
    EXPECT_GT(width, 200);
    EXPECT_LE(width, 300);
}

TEST(CreateFormWithRVE, ReadsRtfWithAUrlLinkAddingStylesAsNeeded)
{
    const std::unique_ptr<TRVEHelperForm> h = CreateFormWithRVE();
    const int stylesBefore = h->RVS->textStyleCount();
    // The colour table opens with an empty entry, so \cf1 means the blue after it. The link's
    // target stands in the field instruction and its visible text in the field result, which
    // carries its own colour and underline.
    const QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue255;}"
                           "\\f0\\fs28 Go to {\\field{\\*\\fldinst HYPERLINK \"https://example.org/a?b=1\"}"
                           "{\\fldrslt {\\cf1\\ul the site}}} now.\\par}";
    h->RVE->LoadRTF(rtf);
    const QList<TRichItem> items = h->RVE->Document()->root().items();
    ASSERT_EQ(Texts(h->RVE->Document()->root()), (QStringList{"Go to ", "the site", " now."}));
    EXPECT_TRUE(items[1].isLink());
    EXPECT_EQ(items[1].tag(), QStringLiteral("https://example.org/a?b=1"));
    EXPECT_EQ(items[1].charFormat().anchorHref(), QStringLiteral("https://example.org/a?b=1"));
    EXPECT_EQ(items[1].charFormat().foreground().color(), QColor(0, 0, 255)) << "its own look from the RTF";
    EXPECT_FALSE(items[0].isLink());
    EXPECT_GT(h->RVS->textStyleCount(), stylesBefore) << "styles added for the RTF's looks";
}

TEST(TRVEHelperForm, LinksFromBareAddressesGetTheHyperlinkStyle)
{
    TRichDoc doc;
    const int bold = AddStyle(doc, [](QTextCharFormat& f) { f.setFontWeight(QFont::Bold); });
    doc.appendText(doc.root(), QStringLiteral("https://a.example"), bold, -1, TRichStart::NewParagraph,
                   QStringLiteral("old"));
    doc.appendText(doc.root(), QStringLiteral("https://b.example"), bold, -1, TRichStart::NewParagraph);
    doc.appendText(doc.root(), QStringLiteral("kept"), bold, -1, TRichStart::NewParagraph);
    // Style numbers count up from 0, so this count is also the number the next added style will
    // get; the checks below use it as the link style's number.
    const int styles = doc.styles().textStyleCount();

    const auto read = [&](int item, const QString& target, TRVLoadFormat format) {
        RVEHelperForm.OnReaderReadHyperlink(doc, doc.root().items()[item], target, format);
    };
    // Two links on the same bold base come first, so the second must find the style made for the
    // first. The third comes as RTF, for which only the tag is set and the style stays.
    read(0, QStringLiteral("https://a.example"), TRVLoadFormat::URL);
    read(1, QStringLiteral("https://b.example"), TRVLoadFormat::URL);
    read(2, QStringLiteral("t"), TRVLoadFormat::RTF);

    const QList<TRichItem> items = doc.root().items();
    ASSERT_EQ(items.size(), 3);
    ASSERT_EQ(doc.styles().textStyleCount(), styles + 1) << "the link style made once";
    const QTextCharFormat look = doc.styles().textStyle(styles).look;
    EXPECT_TRUE(look.isAnchor());
    EXPECT_EQ(look.foreground().color(), QColor(0, 0, 255));
    EXPECT_TRUE(look.fontUnderline());
    EXPECT_EQ(look.fontWeight(), QFont::Bold) << "the item's own look otherwise";
    for (int i : {0, 1}) {
        EXPECT_EQ(items[i].styleNo(), styles);
        EXPECT_TRUE(items[i].isLink());
    }
    EXPECT_EQ(items[0].tag(), QStringLiteral("https://a.example"));
    // The two items share one style, so the differing addresses cannot live there; each is held in
    // the item's own format.
    EXPECT_EQ(items[0].charFormat().anchorHref(), QStringLiteral("https://a.example"));
    EXPECT_EQ(items[1].tag(), QStringLiteral("https://b.example"));
    EXPECT_EQ(items[2].styleNo(), bold) << "other formats keep their style";
    EXPECT_EQ(items[2].tag(), QStringLiteral("t")) << "and take the target as tag";
    // Asked again with the same base, the lookup returns the style already made.
    EXPECT_EQ(RVHyperlinkStyleNo(doc.styles(), bold), styles);
}
