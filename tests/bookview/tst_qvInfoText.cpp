/*
 * Checks how about text is classified, repaired, shown and clicked. Text goes in as one string:
 * its kind is worked out, a charset named in its markup can cause the characters to be decoded
 * again, and the result replaces what a text view held. Clicks take a separate path, in which the
 * link target and the clicked words are turned into a URL, or into an empty one when nothing may
 * open. The last test joins both halves by sending a real mouse click to a filled view.
 */
#include "qvInfoText.h"

#include "qvReaderLinks.h"
#include "qvRichDoc.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Text written in a Windows code page and read back as the system's code
// page (windows-1252) would read it.
QString ReadAsAnsi(const QString& text, const char* codePage)
{
    // Encoding gives the raw bytes and decoding reads them as windows-1252, so the Cyrillic П,
    // byte 0xCF in windows-1251, comes back as Ï.
    return QStringDecoder("windows-1252").decode(QStringEncoder(codePage).encode(text));
}

// The blocks of the view, as plain text.
QStringList InfoTextBlocks(const QTextEdit& view)
{
    QStringList out;
    for (QTextBlock b = view.document()->begin(); b.isValid(); b = b.next())
        out << b.text();
    return out;
}

// An expectation left empty is skipped, so a row checks only the fields it fills in, besides its
// kind.
struct TInfoTextCase {
    const char* name;
    QString text;
    InfoText::TKind kind;
    QStringList blocks;          // shown blocks, when given
    QString shown;               // shown somewhere in the text
    QString notShown;            // shown nowhere
};

} // namespace

// Each kind of about text is shown in both kinds of view: one with our
// document model (the module properties) and a plain text browser (the
// information window).
TEST(InfoText, ShowsEachKindOfText)
{
    const QString russian = u"Привет, мир"_s;
    const QString greek = u"Εν αρχή ην ο λόγος"_s;
    const QString cp1251Meta = u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">"_s;
    // The HTML rows hold garbled characters next to the charset that explains them, so they pass
    // only if the text is decoded again. In the plain row the line break and the run of three
    // spaces each become one space, leaving a single block.
    const std::vector<TInfoTextCase> cases = {
        {"html windows-1251", u"<html><head>"_s + cp1251Meta + u"</head><body><p>"_s + ReadAsAnsi(russian, "windows-1251") + u"</p></body></html>"_s,
         InfoText::TKind::Html, {}, russian, ReadAsAnsi(russian, "windows-1251")},
        {"html win1253", u"<meta charset=\"win1253\"><p>"_s + ReadAsAnsi(greek, "windows-1253") + u"</p>"_s,
         InfoText::TKind::Html, {}, greek, {}},
        {"bogus code page left as it is", u"<meta charset=windows-9999><p>caf\u00e9</p>"_s, InfoText::TKind::Html, {},
         u"caf\u00e9"_s, {}},
        {"whole rtf", u"{\\rtf1\\ansi {\\b Bold} text\\par second\\par}"_s, InfoText::TKind::Rtf, {u"Bold text"_s, u"second"_s},
         {}, u"rtf1"_s},
        {"rtf fragment", u"Line one\\par Line two"_s, InfoText::TKind::Rtf, {u"Line one"_s, u"Line two"_s}, {}, u"\\par"_s},
        {"plain", u"first\r\nsecond   third"_s, InfoText::TKind::Plain, {u"first second third"_s}, {}, {}},
        {"script", u"<html><body><p>Hello</p><script>alert('x')</script></body></html>"_s, InfoText::TKind::Html, {},
         u"Hello"_s, u"alert"_s},
    };
    for (const TInfoTextCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InfoText::KindOf(c.text), c.kind);
        QTextEdit plainView;
        QTextEdit richView;
        // setDocument takes no ownership, so the document is parented to the view, which deletes
        // it.
        richView.setDocument(new TRichDoc(nullptr, &richView));
        for (QTextEdit* view : {&plainView, &richView}) {
            // Old content is put in first to prove that the new text replaces it instead of being
            // appended.
            view->setPlainText(u"left over"_s);
            SetInfoText(view, c.text);
            const QString all = view->toPlainText();
            EXPECT_FALSE(all.contains(u"left over"_s));
            if (!c.blocks.isEmpty()) {
                EXPECT_EQ(InfoTextBlocks(*view), c.blocks);
            }
            if (!c.shown.isEmpty()) {
                EXPECT_TRUE(all.contains(c.shown)) << all.toStdString();
            }
            // Every string contains the empty string, so without this guard a row with no
            // forbidden text would fail.
            if (!c.notShown.isEmpty()) {
                EXPECT_FALSE(all.contains(c.notShown)) << all.toStdString();
            }
        }
        EXPECT_TRUE(TRichDoc::of(richView.document())) << "the view keeps its document model";
    }
}

TEST(InfoText, CharsetMetaIsRemovedOnlyWhenDecoded)
{
    // The word is garbled to ëüãïò here, and the upper-case tag shows that case does not matter.
    const QString greek = u"<META CHARSET=\"windows-1253\"><p>"_s + ReadAsAnsi(u"λόγος"_s, "windows-1253") + u"</p>"_s;
    const QString decoded = InfoText::DecodeCharsetMeta(greek);
    EXPECT_EQ(decoded, u"<p>λόγος</p>"_s);
    const QString bogus = u"<meta charset=\"windows-9999\"><p>x</p>"_s;
    // With an unknown code page the whole string comes back, meta tag included.
    EXPECT_EQ(InfoText::DecodeCharsetMeta(bogus), bogus);
    // Text that the system's code page cannot have produced stays as it is.
    const QString notAnsi = u"<meta charset=windows-1251><p>λ</p>"_s;
    EXPECT_EQ(InfoText::DecodeCharsetMeta(notAnsi), notAnsi);
}

TEST(InfoText, LoadsNoRemoteImage)
{
    QTextEdit view;
    view.resize(300, 200);
    SetInfoText(&view, u"<p>pic <img src=\"http://example.com/a.png\" width=10 height=10></p>"_s);
    // Asking for the size forces the layout, the step at which images are requested.
    view.document()->documentLayout()->documentSize();
    EXPECT_FALSE(view.document()->resource(QTextDocument::ImageResource, QUrl(u"http://example.com/a.png"_s)).isValid());
}

TEST(InfoText, ClickTargets)
{
    const struct {
        const char* tag;
        const char* text;
        const char* opens;  // empty: nothing opens
    } cases[] = {
        {"", "see www.example.com.", "https://www.example.com"},
        {"", "awww.example.com", ""},               // "www" inside a word
        {"", "go to http://x.org/a now", "http://x.org/a"},
        {"", "xhttp://x.org", ""},
        {"", "ftp://x.org/file", ""},
        {"", "just words", ""},
        {"https://a.org/p", "the site", "https://a.org/p"},
        {"www.b.org", "b", "https://www.b.org"},
        {"mailto:me@c.org", "write", "mailto:me@c.org"},
        {"file:///etc/passwd", "passwords", ""},
        {"javascript:alert(1)", "x", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " | " + c.text);
        const QUrl url = InfoText::ClickTarget(QString::fromUtf8(c.tag), QString::fromUtf8(c.text));
        // An empty QUrl gives an empty string, so refused targets compare equal to an empty
        // expectation.
        EXPECT_EQ(url.toString(), QString::fromUtf8(c.opens));
    }
}

TEST(InfoText, ClickOnAnAddressOpensIt)
{
    QList<QUrl> opened;
    TReaderLinkServices links;
    // Records the address instead of opening a browser.
    links.OpenUrl = [&](const QUrl& u) {
        opened << u;
        return true;
    };
    const TScopedReaderLinkServices services(links);
    QTextEdit view;
    view.setReadOnly(true);
    view.resize(400, 200);
    view.show();
    SetInfoText(&view, u"Visit www.example.org today"_s);
    SetInfoText(&view, u"Visit www.example.org today"_s);  // one handler however often set
    QTextCursor c(view.document());
    c.setPosition(10);
    // cursorRect uses viewport coordinates, so the click must go to the viewport and not to the
    // view.
    const QPoint at = view.cursorRect(c).center();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
    // A second handler would make this 2, and stopping here keeps first() from being called on an
    // empty list.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QUrl(u"https://www.example.org"_s));
}
