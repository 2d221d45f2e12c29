#include "qvWidgetServices.h"

#include "qvCoreServices.h"
#include "qvErrorDetailsDialog.h"
#include "qvFormTranslator.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMutex>
#include <QPalette>
#include <QPointer>
#include <QSet>
#include <QTabBar>
#include <QToolTip>
#include <QUrl>

#include <optional>

namespace {

bool HaveGuiApp()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

std::optional<TColor> ThemeColor(int index)
{
    if (!HaveGuiApp())
        return std::nullopt;
    const QPalette pal = QGuiApplication::palette();
    QColor c;
    switch (index) {
    case COLOR_WINDOW: c = pal.color(QPalette::Base); break;
    case COLOR_WINDOWTEXT: c = pal.color(QPalette::Text); break;
    case COLOR_BTNFACE:
    case COLOR_SCROLLBAR:
    case COLOR_ACTIVEBORDER:
    case COLOR_INACTIVEBORDER: c = pal.color(QPalette::Button); break;
    case COLOR_BTNTEXT: c = pal.color(QPalette::ButtonText); break;
    case COLOR_HIGHLIGHT:
    case COLOR_MENUHILIGHT:
    case COLOR_ACTIVECAPTION:
    case COLOR_GRADIENTACTIVECAPTION: c = pal.color(QPalette::Highlight); break;
    case COLOR_HIGHLIGHTTEXT:
    case COLOR_CAPTIONTEXT: c = pal.color(QPalette::HighlightedText); break;
    case COLOR_INACTIVECAPTION:
    case COLOR_GRADIENTINACTIVECAPTION: c = pal.color(QPalette::Inactive, QPalette::Highlight); break;
    case COLOR_GRAYTEXT: c = pal.color(QPalette::Disabled, QPalette::Text); break;
    case COLOR_INACTIVECAPTIONTEXT: c = pal.color(QPalette::Disabled, QPalette::WindowText); break;
    case COLOR_BTNSHADOW: c = pal.color(QPalette::Dark); break;
    case COLOR_WINDOWFRAME:
    case COLOR_3DDKSHADOW: c = pal.color(QPalette::Shadow); break;
    case COLOR_BTNHIGHLIGHT: c = pal.color(QPalette::Light); break;
    case COLOR_3DLIGHT: c = pal.color(QPalette::Midlight); break;
    case COLOR_APPWORKSPACE:
    case COLOR_BACKGROUND: c = pal.color(QPalette::Mid); break;
    case COLOR_MENUTEXT: c = pal.color(QPalette::WindowText); break;
    case COLOR_INFOTEXT: c = pal.color(QPalette::ToolTipText); break;
    case COLOR_INFOBK: c = pal.color(QPalette::ToolTipBase); break;
    case COLOR_HOTLIGHT: c = pal.color(QPalette::Link); break;
    case COLOR_MENU:
    case COLOR_MENUBAR:
    default: c = pal.color(QPalette::Window); break;
    }
    return RGB(c.red(), c.green(), c.blue());
}

// The font list is asked once: the desktop's fonts do not change while the
// program runs, and the question may come from a render on a worker thread.
bool FixedPitch(const QString& family)
{
    static QMutex lock;
    static std::optional<QSet<QString>> fixedPitch;
    QMutexLocker locker(&lock);
    if (!fixedPitch) {
        if (!HaveGuiApp())
            return false;
        QSet<QString> names;
        for (const QString& f : QFontDatabase::families())
            if (QFontDatabase::isFixedPitch(f))
                names.insert(f.toCaseFolded());
        fixedPitch = std::move(names);
    }
    return fixedPitch->contains(family.toCaseFolded());
}

void OpenFolderOnDesktop(const QString& folder)
{
    if (HaveGuiApp())
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

// Qt keeps a tooltip up for 10 s and a little more for long texts, and
// offers no setting for it: this filter shows the tips itself, with the
// program's pause. What it does not know (item views, menus) keeps Qt's own
// timing.
class THintHidePause : public QObject {
public:
    int FMsecs = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip || !watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        const auto* help = static_cast<QHelpEvent*>(event);
        QString text;
        QRect rect;
        if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            const int tab = tabs->tabAt(help->pos());
            if (tab >= 0 && !tabs->tabToolTip(tab).isEmpty()) {
                text = tabs->tabToolTip(tab);
                rect = tabs->tabRect(tab);
            }
        }
        if (text.isEmpty())
            text = w->toolTip();
        // Without a text the widget's own handling passes the event on to
        // its parent, where this filter looks again.
        if (text.isEmpty())
            return false;
        QToolTip::showText(help->globalPos(), text, w, rect, w->toolTipDuration() > 0 ? w->toolTipDuration() : FMsecs);
        return true;
    }
};

QPointer<THintHidePause> g_hintHidePause;

}  // namespace

void SetHintHidePause(int msecs)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (msecs <= 0 || !app) {
        delete g_hintHidePause.data();
        return;
    }
    if (!g_hintHidePause) {
        g_hintHidePause = new THintHidePause;
        g_hintHidePause->setParent(app);
        app->installEventFilter(g_hintHidePause);
    }
    g_hintHidePause->FMsecs = msecs;
}

QDBusMessage FileManagerShowItemsMessage(const QString& file)
{
    QDBusMessage m = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // No start-up notification id: the program does not take part in the
    // desktop's start-up feedback.
    m << QStringList{QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)} << QString();
    return m;
}

QDBusPendingCallWatcher* ShowFileInFileManager(const QString& file, const QDBusConnection& bus,
                                               std::function<void(const QString& folder)> openFolder)
{
    const QString folder = QFileInfo(file).absolutePath();
    if (!bus.isConnected()) {
        openFolder(folder);
        return nullptr;
    }
    // Asynchronous: a file manager the bus has to start first may take
    // seconds to answer, and the reader's window must not freeze meanwhile.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(FileManagerShowItemsMessage(file)), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [folder, openFolder = std::move(openFolder)](QDBusPendingCallWatcher* w) {
                         if (w->isError())
                             openFolder(folder);
                         w->deleteLater();
                     });
    return watcher;
}

void BindWidgetServices()
{
    TCoreServices s;
    s.keyboardModifiers = [] { return HaveGuiApp() ? QGuiApplication::queryKeyboardModifiers() : Qt::NoModifier; };
    // Qt reports logical buttons, a left-handed swap already applied.
    s.rightMouseButtonDown = [] { return HaveGuiApp() && QGuiApplication::mouseButtons().testFlag(Qt::RightButton); };
    s.systemColor = ThemeColor;
    s.isFixedPitchFont = FixedPitch;
    s.interfaceFontFamily = [] {
        return qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::font().family() : QString();
    };
    s.openFolder = OpenFolderOnDesktop;
    s.showFile = [](const QString& file) {
        if (HaveGuiApp())
            ShowFileInFileManager(file, QDBusConnection::sessionBus(), OpenFolderOnDesktop);
    };
    s.askErrorDetails = ShowErrorDetailsDialog;
    s.translateFormKey = TranslateFormKey;
    BindCoreServices(std::move(s));
}
