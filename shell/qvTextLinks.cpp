/*
 * Finds what a click points at and turns such a text into an address that may be opened.
 * LinkTextAt reads the target under the mouse, LanguageTextAddress cuts an address out of a text
 * and filters it, and OpenLanguageTextLink passes on only a valid result. The calls share nothing
 * but one compiled pattern.
 */
#include "qvTextLinks.h"

#include "qvReaderLinks.h"
#include "qvDebug.h"
#include "qvRichDoc.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextBrowser>
#include <QUrlQuery>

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
    QUrl url = SafeExternalUrl(found);
    if (url.isValid() && url.scheme() == u"mailto"_s && url.hasQuery()) {
        // A mail address may bring a subject and a text; anything else (an
        // attachment from the reader's disk, more addressees) is dropped.
        const QUrlQuery given(url);
        QUrlQuery kept;
        // Keys and values stay encoded on the way in and out, so a "%26" inside a subject cannot
        // turn into a separator.
        for (const auto& [key, value] : given.queryItems(QUrl::FullyEncoded))
            if (key.compare(u"subject"_s, Qt::CaseInsensitive) == 0 || key.compare(u"body"_s, Qt::CaseInsensitive) == 0)
                kept.addQueryItem(key, value);
        // A null string removes the query together with its "?"; an empty one would leave a lone
        // "?".
        url.setQuery(kept.isEmpty() ? QString() : kept.toString(QUrl::FullyEncoded), QUrl::StrictMode);
    }
    return url;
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
    // hitTest wants document coordinates, so the scroll offsets are added to the viewport point;
    // anchorAt above takes the point as it is.
    const int at = reader->document()->documentLayout()->hitTest(
        QPointF(pos) + QPointF(reader->horizontalScrollBar()->value(), reader->verticalScrollBar()->value()),
        Qt::ExactHit);
    if (at < 0)
        return {};
    const QTextBlock block = reader->document()->findBlock(at);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        // Positions count from the start of the document and the end is exclusive: a fragment at
        // 10 with length 5 covers 10 to 14.
        if (at < f.position() || at >= f.position() + f.length())
            continue;
        const QString tag = f.charFormat().stringProperty(RichProp::Tag);
        return tag.isEmpty() ? f.text() : tag;
    }
    return {};
}
