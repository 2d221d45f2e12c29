#include "uFrmTopicExport.h"

#include "../richtext/qvZipRead.h"
#include "qvGlobals.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvModule.h"
#include "qvModuleFormat.h"
#include "qvSQLite3.h"
#include "qvTestDb.h"
#include "qvTestRich.h"
#include "qvTestUtil.h"
#include "qvTopicContent.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QDir>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// A general book "bk": "Top" (1) with the child "Child" (2), below it a
// chain "Deep 3" .. "Deep 12" each the child of the one before (topic 12
// lies twelve levels deep), and the top-level "Second" (13) and "Third"
// (14). Every topic's content is "text of <subject>". The top-level
// "Alias" (15) is a link to "Top".
class TopicExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        qvtest::UseScratchProgram(root.path());
        qvtest::UseEnglishLocalization(root.filePath(u"langs"_s));
        iniFile = std::make_unique<TqVMemIniFileEx>(root.filePath(u"config.ini"_s));
        const QString path = root.filePath(u"b.gbk.qvm"_s);
        CreateModuleFile(path, TModuleKind::GeneralBook, {u"Book title"_s, QString(), QString(), QString(), u"rtf"_s});
        {
            qvtest::TDb db(path);
            WriteConfigValue(db, u"id"_s, u"bk"_s);
            WriteConfigValue(db, u"abbrev"_s, u"BK"_s);
            QList<std::tuple<int, int, QString>> topics{{1, 0, u"Top"_s}, {2, 1, u"Child"_s}};
            for (int id = 3; id <= 12; ++id)
                topics.append({id, id - 1, u"Deep %1"_s.arg(id)});
            topics.append({13, 0, u"Second"_s});
            topics.append({14, 0, u"Third"_s});
            for (const auto& [id, pid, subject] : topics) {
                sql_exec_params(db, u"insert into topics(id, pid, subject, rel_order) values(?, ?, ?, ?)"_s,
                                {id, pid, subject, id});
                sql_exec_params(db, u"insert into content(topic_id, data) values(?, ?)"_s,
                                {id, QByteArray("{\\rtf1 text of " + subject.toUtf8() + "}")});
            }
            sql_exec_params(db,
                            u"insert into topics(id, pid, subject, rel_order, content_type) values(15, 0, ?, 15, ?)"_s,
                            {u"Alias"_s, u"meta"_s});
            sql_exec_params(db, u"insert into content(topic_id, data) values(15, ?)"_s, {MakeMetaLinkRecord(1)});
        }
        book = OpenModule(path);
        book->LoadTopics(true, atsInternal);
        hook.emplace([this](const QString& text, const QString&, unsigned) {
            messages.append(text);
            return answer;
        });
        dlg = std::make_unique<TFrmExportTopics>();
    }
    void TearDown() override
    {
        dlg.reset();
        hook.reset();
        book.reset();
        iniFile.reset();
    }
    QString Out(const QString& name) const { return root.filePath(name); }
    static QByteArray Read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir root;
    std::unique_ptr<TModule> book;
    std::optional<TScopedMessageBoxHook> hook;
    QStringList messages;
    int answer = IDOK;
    std::unique_ptr<TFrmExportTopics> dlg;
};

}  // namespace

TEST(TopicExportFormat, TheExtensionInLowerCaseNamesTheWriter)
{
    const std::pair<const char*, TExportFormat> cases[] = {
        {"a.docx", TExportFormat::Docx}, {"/x/A.DOCX", TExportFormat::Docx}, {"a.Rtf", TExportFormat::Rtf},
        {"a.html", TExportFormat::Html}, {"a.htm", TExportFormat::Html},    {"a.txt", TExportFormat::None},
        {"docx", TExportFormat::None},   {"a.docx.bak", TExportFormat::None},
    };
    for (const auto& [name, format] : cases)
        EXPECT_EQ(ExportFormatOf(QString::fromLatin1(name)), format) << name;
}

TEST_F(TopicExportTest, HeadingsTakeTheTopicsDepthUpToTen)
{
    struct Case {
        int tid;
        int level;
    };
    const Case cases[] = {{1, 1}, {2, 2}, {3, 3}, {11, 10}, {12, 10}, {13, 1}};
    QList<int> ids;
    for (const Case& c : cases) {
        EXPECT_EQ(TFrmExportTopics::TopicLevel(book.get(), c.tid), c.level) << c.tid;
        ids.append(c.tid);
    }
    dlg->Init({book.get()}, {ids}, true);
    dlg->optSelected->setChecked(true);
    const QString file = Out(u"levels.docx"_s);
    ASSERT_TRUE(dlg->Export(file)) << messages.join(u"|"_s).toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u"|"_s).toStdString();

    // The headings in the document, in order, with their levels ...
    QList<std::pair<QString, int>> headings;
    for (QTextBlock b = dlg->reader2->begin(); b.isValid(); b = b.next())
        if (b.blockFormat().headingLevel() > 0)
            headings.append({b.text(), b.blockFormat().headingLevel()});
    QList<std::pair<QString, int>> expected;
    for (const Case& c : cases)
        expected.append({book->GetTopicSubject(c.tid), c.level});
    EXPECT_EQ(headings, expected);
    // ... and in the file, as heading styles.
    const QByteArray body = qvtest::ZipEntry(Read(file), u"word/document.xml"_s);
    QStringList styles;
    const QRegularExpression pStyle(u"<w:pStyle w:val=\"(Heading\\d+)\"/>"_s);
    for (auto it = pStyle.globalMatch(QString::fromUtf8(body)); it.hasNext();)
        styles << it.next().captured(1);
    EXPECT_EQ(styles, (QStringList{u"Heading1"_s, u"Heading2"_s, u"Heading3"_s, u"Heading10"_s, u"Heading10"_s,
                                   u"Heading1"_s}));
    EXPECT_TRUE(body.contains(">text of Deep 12<"));

    // RTF marks the same headings with their outline levels.
    const QString rtfFile = Out(u"levels.rtf"_s);
    ASSERT_TRUE(dlg->Export(rtfFile)) << messages.join(u"|"_s).toStdString();
    QStringList levels;
    const QRegularExpression outline(u"\\\\outlinelevel(\\d+)"_s);
    for (auto it = outline.globalMatch(QString::fromLatin1(Read(rtfFile))); it.hasNext();)
        levels << it.next().captured(1);
    EXPECT_EQ(levels, (QStringList{u"0"_s, u"1"_s, u"2"_s, u"8"_s, u"8"_s, u"0"_s}));
}

TEST_F(TopicExportTest, AnUnsupportedExtensionLeavesAnExistingFileAlone)
{
    const QString file = Out(u"notes.txt"_s);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kept as it was");
    }
    dlg->Init({book.get()}, {{1, 2}}, true);
    EXPECT_FALSE(dlg->Export(file));
    EXPECT_EQ(messages, QStringList{u"Cannot save to file \"%1\", format extension not supported"_s.arg(file)});
    EXPECT_EQ(Read(file), QByteArray("kept as it was"));
    EXPECT_EQ(dlg->ConvertedCount(), 0);  // nothing was even converted
}

// Esc during the conversion, answered Yes, writes the topics drawn up to
// there; answered No, the export goes on to the end.
TEST_F(TopicExportTest, EscDuringTheConversionAsksAndYesKeepsWhatWasDone)
{
    struct Case {
        int escAfter;
        int answer;
        int written;
    };
    const Case cases[] = {{1, IDYES, 1}, {3, IDYES, 3}, {2, IDNO, 5}};
    const QList<int> ids{1, 2, 13, 14, 3};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.escAfter);
        SCOPED_TRACE(c.answer);
        messages.clear();
        answer = c.answer;
        dlg = std::make_unique<TFrmExportTopics>();
        dlg->Init({book.get()}, {ids}, false);
        QObject::connect(dlg.get(), &TFrmExportTopics::TopicConverted, dlg.get(), [this, &c](int count) {
            if (count == c.escAfter)
                QTest::keyClick(dlg->Progress(), Qt::Key_Escape);
        });
        const QString file = Out(u"abort.html"_s);
        ASSERT_TRUE(dlg->Export(file));
        EXPECT_EQ(messages, QStringList{u"Abort export?"_s});
        EXPECT_EQ(dlg->ConvertedCount(), c.written);
        const QString html = QString::fromUtf8(Read(file));
        for (int i = 0; i < ids.size(); ++i) {
            const QString text = u"text of "_s + book->GetTopicSubject(ids[i]);
            EXPECT_EQ(html.contains(text), i < c.written) << text.toStdString();
        }
    }
}

TEST_F(TopicExportTest, TopicsOfSeveralModulesCarryTheModulesAbbreviation)
{
    dlg->Init({book.get(), book.get()}, {{1}, {13, 14}}, false);
    EXPECT_FALSE(dlg->optAll->isEnabled());
    EXPECT_TRUE(dlg->optSelected->isChecked());
    EXPECT_EQ(dlg->optSelected->text(), u"Export selected topics (3)"_s);
    ASSERT_TRUE(dlg->Export(Out(u"two.rtf"_s)));
    QStringList headings;
    for (QTextBlock b = dlg->reader2->begin(); b.isValid(); b = b.next())
        if (b.blockFormat().headingLevel() > 0)
            headings << b.text();
    const QString abbr = u"["_s + book->Abbrev() + u"] "_s;
    EXPECT_EQ(headings, (QStringList{abbr + u"Top"_s, abbr + u"Second"_s, abbr + u"Third"_s}));
    EXPECT_TRUE(Read(Out(u"two.rtf"_s)).startsWith("{\\rtf1"));
}

TEST_F(TopicExportTest, WithoutHeadingsOnlyTheContentIsWritten)
{
    dlg->Init({book.get()}, {{1, 13}}, true);
    dlg->chkHeadings->setChecked(false);
    ASSERT_TRUE(dlg->Export(Out(u"all.htm"_s)));  // every topic: "Export all topics" is chosen
    EXPECT_EQ(dlg->ConvertedCount(), 14);        // the link topic is passed over
    const QStringList lines = dlg->reader2->toPlainText().split(u'\n');
    EXPECT_FALSE(lines.contains(u"Deep 12"_s));
    EXPECT_TRUE(lines.contains(u"text of Deep 12"_s));
    EXPECT_EQ(lines.count(u"text of Top"_s), 1);  // not a second time through the link
    for (QTextBlock b = dlg->reader2->begin(); b.isValid(); b = b.next())
        EXPECT_EQ(b.blockFormat().headingLevel(), 0) << b.text().toStdString();
}

// Regression: a topic whose content could not be read whole was exported as
// the part that could be read, counted like any other, and nothing said
// so. The file still holds that part and every other topic, and once it is
// written the reader is told which topics are damaged; a whole export says
// nothing.
TEST_F(TopicExportTest, DamagedTopicsAreExportedInPartAndNamedAfterTheWrite)
{
    const QByteArray damaged = "{\\rtf1 start of Second " + QByteArray(100000, '{') + "deep" +
                               QByteArray(100000, '}') + "}";
    dlg->Init({book.get()}, {{1, 13, 14}}, false);
    ASSERT_TRUE(dlg->Export(Out(u"whole.rtf"_s)));
    EXPECT_TRUE(dlg->NotReadWhole().isEmpty());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u"|"_s).toStdString();

    sql_exec_params(book->Db(), u"update content set data=? where topic_id=13"_s, {damaged});
    ASSERT_TRUE(dlg->Export(Out(u"part.rtf"_s)));
    EXPECT_EQ(dlg->ConvertedCount(), 3);
    EXPECT_EQ(dlg->NotReadWhole(), QStringList{u"Second"_s});
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(u"damaged"_s) && messages[0].contains(u"Second"_s)) << messages[0].toStdString();
    EXPECT_FALSE(messages[0].contains(u"Third"_s));
    const QString text = dlg->reader2->toPlainText();
    EXPECT_TRUE(text.contains(u"start of Second"_s) && text.contains(u"text of Third"_s)) << text.toStdString();
}

// Removing links: every link loses its target; resetting the style makes
// it plain black text, else it keeps its colour and underline.
TEST(TopicExportLinks, RemovedLinksKeepTheirLookOnlyWithoutTheReset)
{
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset);
        TRichDoc doc;
        const int link = qvtest::AddStyle(doc, [](QTextCharFormat& f) {
            f.setAnchor(true);
            f.setForeground(QColor(Qt::blue));
            f.setFontUnderline(true);
        });
        doc.appendText(doc.root(), u"see "_s, 0);
        doc.appendText(doc.root(), u"there"_s, link, -1, TRichStart::Continue, u"https://example.org/"_s);
        QTextTable* t = doc.appendTable(doc.root(), 1, 1, QTextTableFormat());
        doc.appendText(TRichPart(t, 0, 0), u"inner"_s, link, 0, TRichStart::NewParagraph, u"qv://x"_s);
        RemoveHyperlinks(doc, reset);
        int links = 0;
        doc.root().walk([&](const TRichItem& it) {
            if (it.text() == u"there"_s || it.text() == u"inner"_s) {
                ++links;
                EXPECT_TRUE(it.tag().isEmpty());
                EXPECT_EQ(it.isLink(), !reset);
                EXPECT_EQ(it.charFormat().foreground().color(), reset ? QColor(Qt::black) : QColor(Qt::blue));
                EXPECT_EQ(it.charFormat().fontUnderline(), !reset);
            }
            return true;
        });
        EXPECT_EQ(links, 2);
        const QByteArray html = WriteExportDocument(doc, TExportFormat::Html);
        EXPECT_FALSE(html.contains("<a ")) << html.toStdString();
        EXPECT_TRUE(html.contains("there"));
        EXPECT_FALSE(qvtest::ZipEntry(WriteExportDocument(doc, TExportFormat::Docx), u"word/document.xml"_s)
                         .contains("<w:hyperlink"));
    }
}

// The copy the links are taken out of on the writer's thread: every writer
// writes it as it writes the document itself (items in a table, a picture,
// a footnote, checkpoints, links, styles).
TEST(TopicExportLinks, TheExportCopyIsWrittenAsTheDocument)
{
    TRichDoc doc;
    const int link = qvtest::AddStyle(doc, [](QTextCharFormat& f) {
        f.setAnchor(true);
        f.setForeground(QColor(Qt::blue));
        f.setFontUnderline(true);
    });
    const int big = qvtest::AddStyle(doc, [](QTextCharFormat& f) { f.setFontPointSize(17); });
    doc.setDefaultFont(QFont(u"Serif"_s, 13));
    doc.appendCheckpoint(doc.root(), {u"start"_s, u"t1"_s});
    doc.appendText(doc.root(), u"see "_s, 0);
    doc.appendText(doc.root(), u"there"_s, link, -1, TRichStart::Continue, u"https://example.org/"_s);
    doc.appendFootnote(doc.root(), u"1"_s, big, u"a note"_s);
    QImage image(7, 5, QImage::Format_RGB32);
    image.fill(Qt::red);
    doc.appendPicture(doc.root(), image);
    QTextTableFormat tf;
    tf.setBackground(QColor(Qt::yellow));
    QTextTable* t = doc.appendTable(doc.root(), 2, 2, tf);
    doc.appendText(TRichPart(t, 0, 0), u"inner"_s, link, 0, TRichStart::NewParagraph, u"qv://x"_s);
    doc.appendText(TRichPart(t, 1, 1), u"big"_s, big, 0, TRichStart::NewParagraph);
    doc.appendText(doc.root(), u"after"_s, big, 0, TRichStart::NewParagraph);
    const std::unique_ptr<TRichDoc> copy = ExportCopy(doc);
    for (const TExportFormat format : {TExportFormat::Rtf, TExportFormat::Html, TExportFormat::Docx}) {
        SCOPED_TRACE(int(format));
        const QByteArray expected = WriteExportDocument(doc, format);
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(WriteExportDocument(*copy, format), expected);
    }
    EXPECT_TRUE(WriteExportDocument(*copy, TExportFormat::Rtf).contains("\\pict"));
}

// Regression: "Remove hyperlinks" walked and changed the whole export on
// the window's thread before the write. The links go on the writer's
// thread now, from a copy: the file holds what removing them from the
// document and writing it gave, in every format, with and without the
// reset of the links' style.
TEST_F(TopicExportTest, RemovedLinksGiveTheBytesTheyGaveBefore)
{
    sql_exec_params(book->Db(), u"update content set data=? where topic_id=14"_s,
                    {QByteArray("{\\rtf1 see {\\field{\\*\\fldinst HYPERLINK \"https://example.org/t\"}"
                                "{\\fldrslt the site}} now}")});
    for (const bool reset : {false, true})
        for (const QString& name : {u"gone.rtf"_s, u"gone.html"_s, u"gone.docx"_s}) {
            SCOPED_TRACE(name.toStdString() + (reset ? " reset" : ""));
            dlg = std::make_unique<TFrmExportTopics>();
            dlg->Init({book.get()}, {{1, 2, 13, 14}}, true);
            dlg->optSelected->setChecked(true);
            dlg->chkRemoveHyperlinks->setChecked(true);
            dlg->chkResetHyperlinkStyle->setChecked(reset);
            const QString file = Out(name);
            ASSERT_TRUE(dlg->Export(file)) << messages.join(u"|"_s).toStdString();
            const QByteArray withLinks = WriteExportDocument(*dlg->reader2, ExportFormatOf(file));
            RemoveHyperlinks(*dlg->reader2, reset);
            const QByteArray expected = WriteExportDocument(*dlg->reader2, ExportFormatOf(file));
            EXPECT_NE(expected, withLinks) << "the topic has a link to remove";
            EXPECT_EQ(Read(file), expected);
        }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u"|"_s).toStdString();
}

// A topic's link reaches the file with its target unless links are removed.
TEST_F(TopicExportTest, ATopicsLinkIsWrittenOrRemovedAsChosen)
{
    sql_exec_params(book->Db(), u"update content set data=? where topic_id=14"_s,
                    {QByteArray("{\\rtf1 see {\\field{\\*\\fldinst HYPERLINK \"https://example.org/t\"}"
                                "{\\fldrslt the site}} now}")});
    for (const bool remove : {false, true}) {
        SCOPED_TRACE(remove);
        dlg = std::make_unique<TFrmExportTopics>();
        dlg->Init({book.get()}, {{14}}, true);
        dlg->optSelected->setChecked(true);
        dlg->chkRemoveHyperlinks->setChecked(remove);
        const QString file = Out(u"link.docx"_s);
        ASSERT_TRUE(dlg->Export(file));
        const QByteArray zip = Read(file);
        const QByteArray body = qvtest::ZipEntry(zip, u"word/document.xml"_s);
        EXPECT_TRUE(body.contains(">the site<")) << body.toStdString();
        EXPECT_EQ(body.contains("<w:hyperlink"), !remove) << body.toStdString();
        EXPECT_EQ(qvtest::ZipEntry(zip, u"word/_rels/document.xml.rels"_s).contains("https://example.org/t"), !remove);
    }
}

// A file that cannot be written tells why and leaves nothing behind.
TEST_F(TopicExportTest, AFileThatCannotBeWrittenShowsTheConversionFailure)
{
    const QString file = Out(u"no-such-folder/topics.docx"_s);
    dlg->Init({book.get()}, {{1}}, true);
    dlg->optSelected->setChecked(true);
    EXPECT_FALSE(dlg->Export(file));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(u"Conversion failed\n"_s)) << messages[0].toStdString();
    EXPECT_GT(messages[0].size(), QString(u"Conversion failed\n"_s).size());  // with the reason
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(dlg->cmdExport->isEnabled());  // ready for another try
}

// Regression: the writing of a large export held the window for half a
// second. The writer and the file run on another thread while the window
// answers; the file holds exactly what the writer gives for the document,
// and an existing file is replaced whole.
TEST_F(TopicExportTest, TheFileIsWrittenAsideWithTheWritersBytes)
{
    dlg->Init({book.get()}, {{1, 2, 13, 14}}, true);
    dlg->optSelected->setChecked(true);
    for (const QString& name : {u"aside.rtf"_s, u"aside.html"_s, u"aside.rtf"_s}) {
        SCOPED_TRACE(name.toStdString());
        const QString file = Out(name);
        ASSERT_TRUE(dlg->Export(file)) << messages.join(u"|"_s).toStdString();
        const QByteArray expected = WriteExportDocument(*dlg->reader2, ExportFormatOf(file));
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(Read(file), expected);
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u"|"_s).toStdString();
    EXPECT_EQ(QDir(root.path()).entryList({u"aside*"_s}, QDir::Files).size(), 2) << "no temporary file left";
}
