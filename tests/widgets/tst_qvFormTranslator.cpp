/*
 * Checks that WrapString turns every kind of line end into a line feed, strips the quotes around
 * each line and breaks long text at a pixel width. Widths are measured in the font the application
 * gives to QPlainTextEdit, so the limits hold for whatever font is installed.
 */
#include "qvFormTranslator.h"

#include <QApplication>
#include <QFontMetrics>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(WrapString, LinesAndQuotes)
{
    struct Case {
        const char* name;
        QString text, wrapped;
    };
    const Case cases[] = {
        {"empty", QString(), QString()},
        {"short", u"short"_s, u"short"_s},
        {"a carriage return breaks the line", u"one\rtwo"_s, u"one\ntwo"_s},
        {"so does CR LF, once", u"one\r\ntwo"_s, u"one\ntwo"_s},
        {"and a line feed", u"one\ntwo"_s, u"one\ntwo"_s},
        {"an empty line inside stays", u"one\r\rtwo"_s, u"one\n\ntwo"_s},
        {"each line loses its enclosing quotes", u"\"quoted\"\r'single'"_s, u"quoted\nsingle"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WrapString(c.text, 450), c.wrapped) << c.name;
}

TEST(WrapString, WrapsAtTheWidthInTheEditorsFont)
{
    const QFontMetrics fm(QApplication::font("QPlainTextEdit"));
    // Words are parted by single blanks and the last blank is trimmed. Joining the wrapped lines
    // with blanks must therefore give back exactly this text.
    const QString text = QString(u"Blessed is the man that walketh not "_s).repeated(8).trimmed();
    for (const int width : {120, 300, 450}) {
        SCOPED_TRACE(width);
        const QString wrapped = WrapString(text, width);
        const QStringList lines = wrapped.split(u'\n');
        EXPECT_GT(lines.size(), 1);
        for (const QString& line : lines)
            EXPECT_LE(fm.horizontalAdvance(line), width) << line.toStdString();
        EXPECT_EQ(lines.join(u' '), text) << "only blanks become line breaks";
    }
    // A word wider than the line is broken where it must be.
    const QString word(60, u'm');
    // With no blank to break at, the pieces are joined with nothing between them, which shows that
    // no letter is lost or added.
    const QStringList pieces = WrapString(word, 100).split(u'\n');
    EXPECT_GT(pieces.size(), 1);
    EXPECT_EQ(pieces.join(QString()), word);
}
