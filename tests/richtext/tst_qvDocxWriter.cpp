/*
 * Builds small rich documents in memory, writes them with TDocxWriter and checks the parts of the
 * resulting zip. The helpers unpack one part, test its XML or collect the outline levels of its
 * styles; most checks then search the bytes of word/document.xml for exact markup. Links and
 * pictures are followed further, from the id in the body to the relationships part and on to the
 * media entry. The last test hands a package to an installed office suite and compares the text it
 * exports with the document's own.
 */
#include "qvDocxWriter.h"
#include "qvRichDoc.h"
#include "qvTestRich.h"
#include "qvZipRead.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextTable>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The loop also ends on a syntax error, since atEnd() is true after one; only hasError() then
// tells a broken document from one read to its end.
bool WellFormed(const QByteArray& xml)
{
    QXmlStreamReader r(xml);
    while (!r.atEnd())
        r.readNext();
    return !r.hasError();
}

// styleId -> outline level of the styles part (-1: none).
QHash<QString, int> OutlineLevels(const QByteArray& styles)
{
    // The id of the last style element seen is kept, and an outlineLvl is booked to it, which
    // works because the level is nested inside its style. Elements are matched by local name,
    // attributes by their name with the w: prefix.
    QHash<QString, int> out;
    QXmlStreamReader r(styles);
    QString id;
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (r.name() == u"style"_s) {
            id = r.attributes().value(u"w:styleId"_s).toString();
            out.insert(id, -1);
        } else if (r.name() == u"outlineLvl"_s) {
            out[id] = r.attributes().value(u"w:val"_s).toInt();
        }
    }
    return out;
}

// Returns the index of the new style, to be passed to appendText as the paragraph style. Tests
// pass 0 for a body paragraph without a heading.
int AddHeadingStyle(TRichDoc& doc, int level)
{
    TRichParaStyle p;
    p.look.setHeadingLevel(level);
    return doc.styles().addParaStyle(p);
}

// Writes the whole package anew on each call. The result is empty if the part is missing, so
// searches for markup in it fail.
QByteArray Body(const TRichDoc& doc) { return qvtest::ZipEntry(TDocxWriter::write(doc), u"word/document.xml"_s); }

}  // namespace

TEST(DocxWriter, PackageHoldsItsPartsWellFormedAndTheSameEachTime)
{
    TRichDoc doc;
    doc.appendText(doc.root(), u"Fish & <chips> \"quoted\""_s, 0);
    const QByteArray zip = TDocxWriter::write(doc);
    const auto entries = qvtest::ReadZip(zip);
    QStringList names;
    for (const auto& [name, data] : entries) {
        names << name;
        EXPECT_TRUE(WellFormed(data)) << name.toStdString();
    }
    // The names are compared in archive order. The extra parentheses keep the macro from splitting
    // the braced list at its commas.
    EXPECT_EQ(names, (QStringList{u"[Content_Types].xml"_s, u"_rels/.rels"_s, u"word/document.xml"_s,
                                  u"word/styles.xml"_s, u"word/_rels/document.xml.rels"_s}));
    // The expected text stops before the quoted word, because XML text may hold a quote either raw
    // or as an entity.
    EXPECT_TRUE(Body(doc).contains("Fish &amp; &lt;chips&gt; ")) << Body(doc).toStdString();
    // A second write must give the same bytes, so nothing that changes between runs, such as the
    // current time, may get into the package.
    EXPECT_EQ(TDocxWriter::write(doc), zip);
}

TEST(DocxWriter, HeadingLevelsBecomeOutlineLevels)
{
    struct Case {
        int level;
        const char* style;
        int outline;
    };
    // Word processors know outline levels 0..8: 9 and 10 share the deepest.
    const Case cases[] = {{1, "Heading1", 0}, {2, "Heading2", 1}, {9, "Heading9", 8}, {10, "Heading10", 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        TRichDoc doc;
        doc.appendText(doc.root(), u"Subject"_s, 0, AddHeadingStyle(doc, c.level));
        doc.appendText(doc.root(), u"Body"_s, 0, 0);
        const QByteArray zip = TDocxWriter::write(doc);
        const QByteArray body = qvtest::ZipEntry(zip, u"word/document.xml"_s);
        EXPECT_TRUE(body.contains(QByteArray("<w:pStyle w:val=\"") + c.style + "\"/>")) << body.toStdString();
        EXPECT_EQ(body.count("<w:pStyle"), 1);  // the body paragraph has none
        // The default of -2 keeps a missing style apart from one that is there without an outline
        // level, which OutlineLevels gives as -1.
        EXPECT_EQ(OutlineLevels(qvtest::ZipEntry(zip, u"word/styles.xml"_s)).value(QString::fromLatin1(c.style), -2),
                  c.outline);
    }
}

TEST(DocxWriter, RunsKeepTheirLook)
{
    struct Case {
        const char* name;
        std::function<void(QTextCharFormat&)> look;
        const char* expected;
    };
    // Sizes are written in half points, so 13.5 becomes 27, and colours as six hex digits, so
    // 0x12, 0xAB, 0xEF becomes 12ABEF.
    const Case cases[] = {
        {"bold", [](QTextCharFormat& f) { f.setFontWeight(QFont::Bold); }, "<w:b/>"},
        {"italic", [](QTextCharFormat& f) { f.setFontItalic(true); }, "<w:i/>"},
        {"underline", [](QTextCharFormat& f) { f.setFontUnderline(true); }, "<w:u w:val=\"single\"/>"},
        {"colour", [](QTextCharFormat& f) { f.setForeground(QColor(0x12, 0xAB, 0xEF)); }, "<w:color w:val=\"12ABEF\"/>"},
        {"size", [](QTextCharFormat& f) { f.setFontPointSize(13.5); }, "<w:sz w:val=\"27\"/>"},
        {"font", [](QTextCharFormat& f) { f.setFontFamilies({u"Gentium"_s}); }, "w:ascii=\"Gentium\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRichDoc doc;
        doc.appendText(doc.root(), u"plain "_s, 0);
        doc.appendText(doc.root(), u"styled"_s, qvtest::AddStyle(doc, c.look), -1, TRichStart::Continue);
        const QByteArray body = Body(doc);
        const qsizetype styled = body.indexOf(">styled<");
        ASSERT_GT(styled, 0);
        // In the styled run's properties, not in the plain run's.
        const qsizetype at = body.indexOf(c.expected);
        // The first match has to lie between the two texts. Markup that also appeared in the plain
        // run would be found before ">plain <" and fail here, as would a missing one, whose index
        // is -1.
        EXPECT_GT(at, body.indexOf(">plain <")) << body.toStdString();
        EXPECT_LT(at, styled) << body.toStdString();
    }
}

TEST(DocxWriter, LinksWithATargetLeadThereOthersAreText)
{
    TRichDoc doc;
    // The style gives only the look of a link; the target is passed to appendText separately. So
    // one style can serve a web link, a program link and a link without a target.
    const int link = qvtest::AddStyle(doc, [](QTextCharFormat& f) {
        f.setAnchor(true);
        f.setForeground(QColor(Qt::blue));
        f.setFontUnderline(true);
    });
    doc.appendText(doc.root(), u"web"_s, link, 0, TRichStart::NewParagraph, u"https://example.org/?a=1&b=2"_s);
    doc.appendText(doc.root(), u" and "_s, 0, -1, TRichStart::Continue);
    doc.appendText(doc.root(), u"topic"_s, link, -1, TRichStart::Continue, u"qv://dct/Alpha"_s);
    doc.appendText(doc.root(), u" and "_s, 0, -1, TRichStart::Continue);
    doc.appendText(doc.root(), u"former"_s, link, -1, TRichStart::Continue, QString());
    const QByteArray zip = TDocxWriter::write(doc);
    const QByteArray body = qvtest::ZipEntry(zip, u"word/document.xml"_s);
    const QByteArray rels = qvtest::ZipEntry(zip, u"word/_rels/document.xml.rels"_s);
    // The closing tags start with "</w:" and are not counted, so 2 stands for the links "web" and
    // "topic".
    EXPECT_EQ(body.count("<w:hyperlink"), 2) << body.toStdString();
    EXPECT_TRUE(body.contains("<w:hyperlink r:id=\"rIdL1\">")) << body.toStdString();
    EXPECT_TRUE(rels.contains("Id=\"rIdL1\"")) << rels.toStdString();
    // The ampersand of the address has to be escaped, since the target is an XML attribute.
    EXPECT_TRUE(rels.contains("Target=\"https://example.org/?a=1&amp;b=2\" TargetMode=\"External\""))
        << rels.toStdString();
    EXPECT_TRUE(rels.contains("Target=\"qv://dct/Alpha\"")) << rels.toStdString();
    // The link without a target keeps its look as plain text.
    const qsizetype former = body.indexOf(">former<");
    ASSERT_GT(former, 0);
    // The nearest blue colour before "former" must come after the last closed hyperlink. Otherwise
    // it would be the colour of "topic", and "former" would have lost its look.
    EXPECT_LT(body.lastIndexOf("</w:hyperlink>", former), body.lastIndexOf("<w:color w:val=\"0000FF\"/>", former));
}

TEST(DocxWriter, MergedTableCellsSpanColumnsAndRows)
{
    TRichDoc doc;
    QTextTable* t = doc.appendTable(doc.root(), 2, 3, QTextTableFormat());
    t->mergeCells(0, 0, 1, 2);  // the first row's first cell over two columns
    t->mergeCells(0, 2, 2, 1);  // the last column's cells over two rows
    doc.appendText(TRichPart(t, 0, 0), u"wide"_s, 0);
    doc.appendText(TRichPart(t, 0, 2), u"tall"_s, 0);
    doc.appendText(TRichPart(t, 1, 0), u"a"_s, 0);
    doc.appendText(TRichPart(t, 1, 1), u"b"_s, 0);
    const QByteArray body = Body(doc);
    ASSERT_TRUE(WellFormed(body));
    EXPECT_EQ(body.count("<w:tr>"), 2);
    // Cells merged across columns are written once with a gridSpan, but a cell merged across rows
    // is written again in each row. So the first row has "wide" and "tall", and the second has
    // "a", "b" and an empty vMerge cell that continues "tall".
    EXPECT_EQ(body.count("<w:tc>"), 5) << body.toStdString();  // 2 in the first row, 3 in the second
    EXPECT_EQ(body.count("<w:gridSpan w:val=\"2\"/>"), 1);
    EXPECT_EQ(body.count("<w:vMerge w:val=\"restart\"/>"), 1);
    EXPECT_EQ(body.count("<w:vMerge/>"), 1);
    EXPECT_EQ(body.count("<w:gridCol/>"), 3);
}

TEST(DocxWriter, PicturesGoIntoTheMediaFolderAtTheirDisplaySize)
{
    TRichDoc doc;
    QImage red(20, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    QImage green(6, 4, QImage::Format_RGB32);
    green.fill(Qt::green);
    doc.appendText(doc.root(), u"before"_s, 0);
    doc.appendPicture(doc.root(), red, 0, TRichStart::Continue);
    // The last argument is a display size other than the picture's own 6 by 4 pixels. The stored
    // PNG must keep its pixels, and only the extent in the body follows the 12 by 8.
    doc.appendPicture(doc.root(), green, 0, TRichStart::NewParagraph, {}, {}, QSizeF(12, 8));
    const QByteArray zip = TDocxWriter::write(doc);
    const QImage first = QImage::fromData(qvtest::ZipEntry(zip, u"word/media/image1.png"_s), "PNG");
    const QImage second = QImage::fromData(qvtest::ZipEntry(zip, u"word/media/image2.png"_s), "PNG");
    EXPECT_EQ(first.size(), QSize(20, 10));
    EXPECT_EQ(first.pixelColor(3, 3), QColor(Qt::red));
    EXPECT_EQ(second.size(), QSize(6, 4));
    const QByteArray body = qvtest::ZipEntry(zip, u"word/document.xml"_s);
    ASSERT_TRUE(WellFormed(body));
    // 9525 units of the drawing layer to a pixel.
    EXPECT_TRUE(body.contains("<wp:extent cx=\"190500\" cy=\"95250\"/>")) << body.toStdString();
    EXPECT_TRUE(body.contains("<wp:extent cx=\"114300\" cy=\"76200\"/>")) << body.toStdString();
    EXPECT_TRUE(body.contains("r:embed=\"rIdImg2\""));
    const QByteArray rels = qvtest::ZipEntry(zip, u"word/_rels/document.xml.rels"_s);
    EXPECT_TRUE(rels.contains("Id=\"rIdImg1\"") && rels.contains("Target=\"media/image1.png\"")) << rels.toStdString();
    EXPECT_TRUE(qvtest::ZipEntry(zip, u"[Content_Types].xml"_s).contains("Extension=\"png\""));
}

// An office suite reads our package as the text we wrote.
TEST(DocxWriter, AnOfficeSuiteReadsTheSameText)
{
    // Needs an external program, so the test is skipped where soffice is not on the search path.
    const QString soffice = QStandardPaths::findExecutable(u"soffice"_s);
    if (soffice.isEmpty())
        GTEST_SKIP() << "soffice is not installed";
    TRichDoc doc;
    const int bold = qvtest::AddStyle(doc, [](QTextCharFormat& f) { f.setFontWeight(QFont::Bold); });
    const int link = qvtest::AddStyle(doc, [](QTextCharFormat& f) { f.setAnchor(true); });
    doc.appendText(doc.root(), u"Heading of a topic"_s, bold, AddHeadingStyle(doc, 1));
    doc.appendText(doc.root(), u"Sub-heading"_s, bold, AddHeadingStyle(doc, 10));
    doc.appendText(doc.root(), u"In the beginning was the "_s, 0, 0);
    doc.appendText(doc.root(), u"Word"_s, bold, -1, TRichStart::Continue);
    doc.appendText(doc.root(), u", see "_s, 0, -1, TRichStart::Continue);
    doc.appendText(doc.root(), u"John 1:1"_s, link, -1, TRichStart::Continue, u"qv://bible/43.1.1"_s);
    // A line break inside the paragraph and a tab; together with the Greek, Hebrew and markup
    // characters below they are what a conversion loses most easily.
    doc.appendText(doc.root(), u"second line\twith a tab"_s, 0, -1, TRichStart::NewLine);
    doc.appendText(doc.root(), u"Ἐν ἀρχῇ ἦν ὁ λόγος — בְּרֵאשִׁית & <done>"_s, 0, 0);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"topics.docx"_s);
    {
        // The block closes the file, so all bytes are on disk before the office program opens it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(TDocxWriter::write(doc));
    }
    QProcess office;
    // A profile of its own in the temporary folder keeps the run apart from the user's settings
    // and from an office program that is already open.
    office.start(soffice, {u"-env:UserInstallation=file://"_s + dir.filePath(u"profile"_s), u"--headless"_s,
                           u"--convert-to"_s, u"txt:Text (encoded):UTF8"_s, u"--outdir"_s, dir.path(), path});
    // Waits up to three minutes. This doesn't look at the exit code: a failed conversion shows
    // below, when topics.txt can't be opened, and the program's error output is printed there.
    ASSERT_TRUE(office.waitForFinished(180000));
    QFile txt(dir.filePath(u"topics.txt"_s));
    ASSERT_TRUE(txt.open(QIODevice::ReadOnly)) << office.readAllStandardError().toStdString();
    QString text = QString::fromUtf8(txt.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // Byte order mark, carriage returns and closing line breaks belong to the export format and
    // not to the text. Line breaks between paragraphs stay and are compared.
    text.remove(u'\r');
    while (text.endsWith(u'\n'))
        text.chop(1);
    EXPECT_EQ(text, doc.toPlainText());
}
