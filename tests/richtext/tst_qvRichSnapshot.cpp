#include "qvRichSnapshot.h"

#include "qvRichDoc.h"
#include "qvRtfReader.h"
#include "qvRtfWriter.h"
#include "qvTestRich.h"

#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QTextTable>
#include <QThread>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using qvtest::Describe;
using qvtest::TRichDetail;

// A reader's topic of everything a topic holds but tables: styles, links,
// a footnote, a picture, checkpoints, a rule, line breaks, empty
// paragraphs, two lists of the editor's own and text past the BMP.
void FillTopic(TRichDoc& doc)
{
    const int link = qvtest::AddStyle(doc, [](QTextCharFormat& f) {
        f.setAnchor(true);
        f.setForeground(QColor(Qt::blue));
        f.setFontUnderline(true);
    });
    const int big = qvtest::AddStyle(doc, [](QTextCharFormat& f) { f.setFontPointSize(17); });
    doc.setDefaultFont(QFont(u"Serif"_s, 13));
    const TRichPart root = doc.root();
    doc.appendCheckpoint(root, {u"start"_s, u"t1"_s});
    doc.appendText(root, u"see "_s, 0);
    doc.appendText(root, u"John 3:16"_s, link, -1, TRichStart::Continue, u"go 43 3 16"_s);
    doc.appendFootnote(root, u"1"_s, big, u"a note\nof two lines"_s);
    doc.appendText(root, u"a second line \U0001D11E"_s, big, -1, TRichStart::NewLine);
    doc.appendText(root, QString(), 0, 0, TRichStart::NewParagraph);
    QImage image(7, 5, QImage::Format_RGB32);
    image.fill(Qt::red);
    doc.appendPicture(root, image);
    doc.appendBreak(root, 2, QColor(Qt::gray));
    for (const QString& t : {u"one"_s, u"two"_s, u"three"_s, u"between"_s, u"first"_s, u"second"_s})
        doc.appendText(root, t, 0, 0, TRichStart::NewParagraph);
    doc.appendCheckpoint(root, {u"end"_s, QString()});
    // Bullets over the first three, numbers over the last two.
    QTextBlock b = doc.begin();
    while (b.isValid() && b.text() != u"one"_s)
        b = b.next();
    QTextList* bullets = QTextCursor(b).createList(QTextListFormat::ListDisc);
    bullets->add(b.next());
    bullets->add(b.next().next());
    while (b.isValid() && b.text() != u"first"_s)
        b = b.next();
    QTextList* numbers = QTextCursor(b).createList(QTextListFormat::ListDecimal);
    numbers->add(b.next());
}

void ExpectSameTopic(const TRichDoc& copy, const TRichDoc& doc)
{
    EXPECT_EQ(Describe(copy.root(), TRichDetail::Looks), Describe(doc.root(), TRichDetail::Looks));
    EXPECT_EQ(copy.toPlainText(), doc.toPlainText());
    EXPECT_EQ(TRtfWriter::write(copy), TRtfWriter::write(doc));
    EXPECT_EQ(copy.blockCount(), doc.blockCount());
    int lists = 0;
    for (QTextBlock a = copy.begin(), b = doc.begin(); a.isValid() && b.isValid(); a = a.next(), b = b.next()) {
        ASSERT_EQ(bool(a.textList()), bool(b.textList())) << a.text().toStdString();
        if (!a.textList())
            continue;
        ++lists;
        EXPECT_EQ(a.textList()->format().style(), b.textList()->format().style());
        EXPECT_EQ(a.textList()->itemNumber(a), b.textList()->itemNumber(b));
    }
    EXPECT_EQ(lists, 5);
}

// The copy an editor's store is written from: whatever thread builds it, it
// is the document as it was when taken, written to the same bytes, and the
// document may change meanwhile.
TEST(RichSnapshot, ABuildIsTheDocumentAsTaken)
{
    TRichDoc doc;
    FillTopic(doc);
    const QByteArray rtf = TRtfWriter::write(doc);
    ASSERT_TRUE(rtf.contains("\\pict"));
    std::optional<TRichSnapshot> snapshot = TakeRichSnapshot(doc);
    ASSERT_TRUE(snapshot);
    // The editor goes on meanwhile.
    QTextCursor(&doc).insertText(u"typed later "_s);
    doc.styles().setTextStyle(1, doc.styles().textStyle(0));
    TRichDoc before;
    FillTopic(before);
    ASSERT_EQ(TRtfWriter::write(before), rtf);
    std::unique_ptr<TRichDoc> copy;
    std::unique_ptr<QThread> builder(QThread::create([&] {
        copy = BuildRichDoc(*snapshot);
        copy->moveToThread(nullptr);
    }));
    builder->start();
    builder->wait();
    ASSERT_TRUE(copy);
    copy->moveToThread(QThread::currentThread());
    ExpectSameTopic(*copy, before);
    EXPECT_FALSE(copy->isModified());
}

// A topic read from RTF, as a stored topic is shown, and one of many runs
// give a build the same bytes again.
TEST(RichSnapshot, ATopicReadFromRtfIsBuiltToTheSameBytes)
{
    QByteArray rtf =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Serif;}}{\\colortbl;\\red0\\green0\\blue255;}"
        "\\pard {\\b bold} and {\\i italic \\u945?}\\line after a break\\par "
        "\\pard\\qc centred {\\field{\\*\\fldinst HYPERLINK \"https://example.org/\"}{\\fldrslt a site}}\\par ";
    for (int i = 0; i < 300; ++i)
        rtf += "\\pard {\\cf1 verse " + QByteArray::number(i) + "} text\\par ";
    rtf += "}";
    TRichDoc doc;
    TRtfReader().read(rtf, doc);
    const std::optional<TRichSnapshot> snapshot = TakeRichSnapshot(doc);
    ASSERT_TRUE(snapshot);
    const std::unique_ptr<TRichDoc> copy = BuildRichDoc(*snapshot);
    EXPECT_EQ(Describe(copy->root(), TRichDetail::Looks), Describe(doc.root(), TRichDetail::Looks));
    EXPECT_EQ(TRtfWriter::write(*copy), TRtfWriter::write(doc));
}

// What the build cannot make is not taken: the caller copies it whole.
TEST(RichSnapshot, ADocumentWithATableIsNotTaken)
{
    TRichDoc doc;
    doc.appendText(doc.root(), u"before"_s, 0, 0);
    QTextTable* t = doc.appendTable(doc.root(), 1, 2, QTextTableFormat());
    doc.appendText(TRichPart(t, 0, 1), u"cell"_s, 0, 0);
    EXPECT_FALSE(TakeRichSnapshot(doc));
    TRichDoc plain;
    plain.appendText(plain.root(), u"only text"_s, 0, 0);
    EXPECT_TRUE(TakeRichSnapshot(plain));
}

}  // namespace
