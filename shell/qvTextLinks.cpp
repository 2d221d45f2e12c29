#include "qvTextLinks.h"

#include "qvReaderLinks.h"
#include "qvDebug.h"
#include "qvRichDoc.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextBrowser>

using namespace Qt::StringLiterals;

QUrl LanguageTextAddress(const QString& text)
{
    static const QRegularExpression address(u"([a-zA-Z0-9]{1,10}:(//)?.*)|(www.*)"_s,
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = address.match(text);
    if (!m.hasMatch())
        return {};
    QString found = m.captured(0).trimmed();
    if (found.startsWith(u"www"_s, Qt::CaseInsensitive))
        found.prepend(u"https://"_s);
    return SafeExternalUrl(found);
}

bool OpenLanguageTextLink(const QString& text)
{
    const QUrl url = LanguageTextAddress(text);
    if (!url.isValid()) {
        // Not an address that may leave the program: nothing is opened.
        debug(u"Link not opened (only web and mail addresses are): "_s + text.left(200));
        return false;
    }
    return OpenExternalLink(url.toString());
}

QString LinkTextAt(const QTextBrowser* reader, QPoint pos)
{
    if (!reader)
        return {};
    const QString anchor = reader->anchorAt(pos);
    if (!anchor.isEmpty())
        return anchor;
    const int at = reader->document()->documentLayout()->hitTest(
        QPointF(pos) + QPointF(reader->horizontalScrollBar()->value(), reader->verticalScrollBar()->value()),
        Qt::ExactHit);
    if (at < 0)
        return {};
    const QTextBlock block = reader->document()->findBlock(at);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (at < f.position() || at >= f.position() + f.length())
            continue;
        const QString tag = f.charFormat().stringProperty(RichProp::Tag);
        return tag.isEmpty() ? f.text() : tag;
    }
    return {};
}
