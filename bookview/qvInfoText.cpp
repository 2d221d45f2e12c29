#include "qvInfoText.h"

#include "qvDocUtils.h"
#include "qvFilters.h"
#include "qvReaderLinks.h"
#include "qvRichDoc.h"

#include <QEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextEdit>

using namespace Qt::StringLiterals;

namespace InfoText {

namespace {

// Bare RTF fragments get this header and default font; "%1" is the text.
const QString kRtfWrapper =
    u"{\\rtf1\\ansi\\ansicpg0\\uc1\\deff0\\deflang0\\deflangfe0{\\fonttbl{\\f0\\fnil\\fcharset1 Arial;}}"
    "{\\colortbl;\\red0\\green0\\blue0;\\red0\\green0\\blue255;\\red0\\green255\\blue255;\\red0\\green255\\blue0;"
    "\\red255\\green0\\blue255;\\red255\\green0\\blue0;\\red255\\green255\\blue0;\\red255\\green255\\blue255;"
    "\\red0\\green0\\blue128;\\red0\\green128\\blue128;\\red0\\green128\\blue0;\\red128\\green0\\blue128;"
    "\\red128\\green0\\blue0;\\red128\\green128\\blue0;\\red128\\green128\\blue128;\\red192\\green192\\blue192;}"
    "\\uc1\\pard\\fi0\\li0\\ql\\ri0\\sb0\\sa0\\itap0 \\plain \\f0\\fs20 %1}"_s;

const QRegularExpression& CharsetCodePage()
{
    static const QRegularExpression re(u"<\\s*meta\\s*[^>]*charset\\s*=\\s*\"?win(?:dows)?-?(\\d+)"_s,
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression& CharsetMeta()
{
    static const QRegularExpression re(u"<\\s*meta\\s*[^>]+charset[^>]*>"_s, QRegularExpression::CaseInsensitiveOption);
    return re;
}

// An address in a text: a scheme and "://", or "www.", either one starting
// a word (so "awww.x" or "xhttp://y" inside a word are not addresses).
const QRegularExpression& Address()
{
    static const QRegularExpression re(u"(?<![A-Za-z0-9])(?:([A-Za-z0-9]{1,10}://\\S+)|(www\\.\\S+))"_s,
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Marks a view whose clicks already open links.
constexpr auto kLinkFilterName = "qvInfoTextLinks";

class TInfoTextLinks : public QObject {
public:
    explicit TInfoTextLinks(QTextEdit* view) : QObject(view), FView(view) { setObjectName(QLatin1StringView(kLinkFilterName)); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonRelease || watched != FView->viewport())
            return false;
        const auto* me = static_cast<QMouseEvent*>(event);
        // An editable about text is being edited, and a drag selects: neither opens anything.
        if (me->button() != Qt::LeftButton || !FView->isReadOnly() || FView->textCursor().hasSelection())
            return false;
        const QPoint pos = me->position().toPoint();
        const QString tag = FView->anchorAt(pos);
        QString text;
        const QTextCursor c = FView->cursorForPosition(pos);
        for (auto it = c.block().begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.isValid() && c.position() >= f.position() && c.position() <= f.position() + f.length()) {
                text = f.text();
                break;
            }
        }
        const QUrl url = ClickTarget(tag, text);
        if (url.isValid())
            OpenExternalLink(url.toString(QUrl::FullyEncoded));
        return false;
    }

private:
    QTextEdit* FView;
};

} // namespace

TKind KindOf(const QString& text)
{
    if (Filters::isHtml(text))
        return TKind::Html;
    if (text.contains(u"\\par"_s) || text.contains(u"\\b"_s) || text.contains(u"\\rtf"_s))
        return TKind::Rtf;
    return TKind::Plain;
}

QString DecodeCharsetMeta(const QString& html)
{
    const QRegularExpressionMatch m = CharsetCodePage().match(html);
    if (!m.hasMatch())
        return html;
    bool ok = false;
    const int cp = m.captured(1).toInt(&ok);
    if (!ok)
        return html;
    // The text's characters are the bytes of the file as the system's code
    // page read them; windows-1252 stands for that code page.
    QStringEncoder asRead("windows-1252");
    QStringDecoder asWritten(QByteArray("windows-" + QByteArray::number(cp)).constData());
    if (!asRead.isValid() || !asWritten.isValid())
        return html;
    const QByteArray bytes = asRead.encode(html);
    if (asRead.hasError())
        return html;
    QString decoded = asWritten.decode(bytes);
    if (asWritten.hasError())
        return html;
    return decoded.remove(CharsetMeta());
}

QString RtfOf(const QString& text)
{
    return text.contains(u"\\rtf"_s) ? text : kRtfWrapper.arg(text);
}

QString PlainOf(const QString& text)
{
    QString s = text;
    s.replace(u"\r\n"_s, u" "_s);
    while (s.contains(u"  "_s))
        s.replace(u"  "_s, u" "_s);
    return s;
}

QUrl ClickTarget(const QString& tag, const QString& text)
{
    const QString source = tag.isEmpty() ? text : tag;
    const QRegularExpressionMatch m = Address().match(source);
    QString target;
    if (m.hasMatch())
        target = m.captured(1) + m.captured(2);
    else if (!tag.isEmpty())
        target = tag;
    target = target.trimmed();
    // An address at the end of a sentence: the stop is not part of it.
    while (!target.isEmpty() && u".,;:!?)]\"'"_s.contains(target.back()) && m.hasMatch())
        target.chop(1);
    if (target.startsWith(u"www."_s, Qt::CaseInsensitive))
        target.prepend(u"https://"_s);
    return SafeExternalUrl(target);
}

} // namespace InfoText

void SetInfoText(QTextEdit* view, const QString& text)
{
    if (!view)
        return;
    using namespace InfoText;
    QTextDocument* target = view->document();
    TRichDoc* rich = TRichDoc::of(target);
    const TKind kind = KindOf(text);
    if (kind == TKind::Html) {
        target->clear();
        target->setHtml(DecodeCharsetMeta(text));
    } else {
        // RTF and plain text are built in our document model: the view's
        // own when it has one, else one from which the text is copied over
        // (with the pictures it holds as resources).
        TRichDoc built;
        TRichDoc& doc = rich ? *rich : built;
        if (kind == TKind::Rtf)
            RvBibleUtil::RvAddRTFComplete(doc, RtfOf(text));
        else
            RvBibleUtil::RvAddTextWComplete(doc, PlainOf(text));
        if (!rich) {
            target->clear();
            QTextCursor(target).insertFragment(QTextDocumentFragment(&built));
            for (QTextBlock b = built.begin(); b.isValid(); b = b.next())
                for (auto it = b.begin(); !it.atEnd(); ++it) {
                    const QTextCharFormat f = it.fragment().charFormat();
                    if (!f.isImageFormat())
                        continue;
                    const QString name = f.toImageFormat().name();
                    const QVariant image = built.resource(QTextDocument::ImageResource, QUrl(name));
                    if (image.isValid())
                        target->addResource(QTextDocument::ImageResource, QUrl(name), image);
                }
        }
    }
    if (!view->findChild<QObject*>(QLatin1StringView(kLinkFilterName), Qt::FindDirectChildrenOnly))
        view->viewport()->installEventFilter(new TInfoTextLinks(view));
}
