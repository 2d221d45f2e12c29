#include "uUtils2.h"

#include "qvExceptions.h"
#include "qvFilters.h"
#include "uUtils.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QWidget>

#ifdef QV_FAULT_INJECTION
std::function<void()> g_CopyToClipboardHTMLFault;
#endif

namespace {

TClipboardMonitorHooks& Monitor()
{
    static TClipboardMonitorHooks hooks;
    return hooks;
}

QByteArray Offset(const char* name, qsizetype value)
{
    return QByteArray(name) + QByteArray::number(value).rightJustified(8, '0') + "\r\n";
}

// The plain-text form of the HTML.
QString PlainText(const QString& html)
{
    QString s = html;
    s.replace(QStringLiteral("<br>"), QStringLiteral("\n"));
    s.replace(QStringLiteral("\n "), QStringLiteral("\n"));
    Filters::stripAllTags6(s);
    return s;
}

// Pauses the monitor when the view it watches is asked to copy by a key.
class TCopyKeysPause final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress) {
            const auto* ke = static_cast<const QKeyEvent*>(e);
            const bool ctrlInsert = ke->key() == Qt::Key_Insert
                                    && (ke->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
            if (ke->matches(QKeySequence::Copy) || ctrlInsert)
                PauseClipboardMonitorForOwnCopy();
        }
        return QObject::eventFilter(watched, e);
    }
};

}  // namespace

void PauseClipboardMonitorForOwnCopy()
{
    auto* pause = new TClipboardMonitorPause;
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [pause] { delete pause; }, Qt::QueuedConnection);
    else
        delete pause;
}

void PauseClipboardMonitorOnCopyKeys(QWidget* view)
{
    if (view)
        view->installEventFilter(new TCopyKeysPause(view));
}

void BindClipboardMonitor(TClipboardMonitorHooks hooks)
{
    Monitor() = std::move(hooks);
}

TClipboardMonitorPause::TClipboardMonitorPause() : FHooks(Monitor())
{
    FPaused = FHooks.unhook && FHooks.hook;
    if (FPaused)
        FHooks.unhook();
}

TClipboardMonitorPause::~TClipboardMonitorPause()
{
    if (!FPaused)
        return;
    // No events are handled here: a copy runs inside the handler of a menu
    // or key, and handling events there let that handler's objects go while
    // it still used them. The monitor re-arms only a while after hook, so
    // the clipboard's own notices of the copy still find it looking away.
    FHooks.hook();
}

namespace Utils2 {

QByteArray MakeFragment(const QString& html)
{
    static constexpr char kDocStart[] =
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">"
        "<html><head><META http-equiv=Content-Type content=\"text/html; charset=utf-8\"></head>"
        "<body><!--StartFragment-->";
    static constexpr char kDocEnd[] = "<!--EndFragment--></body></html>";
    static constexpr qsizetype kHeaderSize = 97;
    static constexpr qsizetype kStartFragment = kHeaderSize + sizeof(kDocStart) - 1;
    static_assert(kStartFragment == 269);

    const QByteArray fragment = html.toUtf8();
    const qsizetype endFragment = kStartFragment + fragment.size();
    const qsizetype endHtml = endFragment + qsizetype(sizeof(kDocEnd) - 1);
    QByteArray block = "Version:1.0\r\n" + Offset("StartHTML:", kHeaderSize) + Offset("EndHTML:", endHtml)
                       + Offset("StartFragment:", kStartFragment) + Offset("EndFragment:", endFragment);
    Q_ASSERT(block.size() == kHeaderSize);
    block += kDocStart;
    block += fragment;
    block += kDocEnd;
    Q_ASSERT(block.size() == endHtml);
    return block;
}

void CopyToClipboardHTML(const QString& html, int /*charset*/, bool disableWatch)
{
    const TClipboardMonitorHooks hooks = Monitor();
    const bool paused = disableWatch && hooks.unhook && hooks.hook;
    if (paused)
        hooks.unhook();
    const auto resume = [&] {
        if (!paused)
            return;
        // No events are handled here (see ~TClipboardMonitorPause).
        hooks.hook();
    };
    try {
#ifdef QV_FAULT_INJECTION
        if (g_CopyToClipboardHTMLFault)
            g_CopyToClipboardHTMLFault();
#endif
        QClipboard* clipboard =
            qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
        if (!clipboard)
            throw EQvException(QStringLiteral("Cannot open clipboard"));
        const QByteArray block = MakeFragment(html);
        // The block's header serves Windows programs; here "text/html" is the
        // document itself, from StartHTML to EndHTML.
        const qsizetype startHtml = 97;
        const qsizetype endHtml = block.size();
        auto* data = new QMimeData;
        data->setData(CF_HTML, block.mid(startHtml, endHtml - startHtml));
        data->setText(PlainText(html));
        clipboard->setMimeData(data);
    } catch (...) {
        resume();
        throw;
    }
    resume();
}

}  // namespace Utils2
