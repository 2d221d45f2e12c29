/*
 * Answers one-line JSON requests on a local socket with a snapshot of the running application: its
 * widgets, its windows, or a picture of them. StartEditorInspection opens the server, and data
 * arriving on a connection goes through AnswerLines and Answer to the Widgets, State or Shot
 * functions. Those walk Qt's live widget lists afresh for each request and build their rows with
 * the small helpers above them. The server and the state provider are the shared data, and
 * StopEditorInspection lets go of both. It is all driven by Qt signals without locks, so it
 * belongs on the GUI thread with its event loop running.
 */
#include "qvEditorInspection.h"

#include "qvInspectionAnswers.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSpinBox>
#include <QTabBar>
#include <QTreeWidget>
#include <QWidget>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Compared with what is left in the socket after the complete lines are answered, so it bounds an
// unfinished line: 4096 bytes left over are kept, 4097 end the connection.
constexpr qsizetype kMaxRequestBytes = 4096;

// Set once listening has succeeded, so a non-null pointer means the channel is open.
std::unique_ptr<QLocalServer> gServer;
// May be empty; State then leaves out "editor".
std::function<QJsonObject()> gProvider;

// The rectangle is in w's own coordinates and just its corner is mapped. With w at global (100,
// 50), a local rectangle at (5, 20) sized 30 by 10 gives x 105, y 70, w 30, h 10.
QJsonObject Geometry(const QWidget* w, const QRect& local)
{
    const QPoint at = w->mapToGlobal(local.topLeft());
    return {{u"x"_s, at.x()}, {u"y"_s, at.y()}, {u"w"_s, local.width()}, {u"h"_s, local.height()}};
}

// The first matching type decides. An empty result means there is nothing to report, and Widgets
// then omits the field.
QString WidgetText(const QWidget* w)
{
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text();
    if (auto* c = qobject_cast<const QComboBox*>(w))
        return c->currentText();
    if (auto* s = qobject_cast<const QAbstractSpinBox*>(w))
        return s->text();
    // Tested last, so a label or button shown as a window of its own gives its own text here;
    // Widgets reports the window title separately.
    if (w->isWindow())
        return w->windowTitle();
    return {};
}

// Gives an empty array for anything but a menu bar or a menu.
QJsonArray Actions(const QWidget* w)
{
    QJsonArray out;
    const auto add = [&](const QAction* a, const QRect& r) {
        // An action with an empty rectangle has no place to click, so it is left out like the
        // hidden ones and the separators.
        if (!a->isVisible() || a->isSeparator() || r.isEmpty())
            return;
        QJsonObject o = Geometry(w, r);
        // A menu's own item carries the menu's name.
        o.insert(u"name"_s, a->menu() && a->objectName().isEmpty() ? a->menu()->objectName() : a->objectName());
        o.insert(u"text"_s, a->text());
        o.insert(u"enabled"_s, a->isEnabled());
        o.insert(u"submenu"_s, a->menu() != nullptr);
        // Left out for an action that cannot be checked, so a reader can tell "not checkable" from
        // "unchecked".
        if (a->isCheckable())
            o.insert(u"checked"_s, a->isChecked());
        if (!a->shortcut().isEmpty())
            o.insert(u"shortcut"_s, a->shortcut().toString());
        out.append(o);
    };
    if (auto* bar = qobject_cast<const QMenuBar*>(w))
        for (QAction* a : bar->actions())
            add(a, bar->actionGeometry(a));
    else if (auto* menu = qobject_cast<const QMenu*>(w))
        for (QAction* a : menu->actions())
            add(a, menu->actionGeometry(a));
    return out;
}

// Gives an empty array for widgets other than lists, trees and tab bars.
QJsonArray Items(const QWidget* w)
{
    QJsonArray out;
    if (auto* list = qobject_cast<const QListWidget*>(w)) {
        for (int i = 0; i < list->count(); ++i) {
            const QListWidgetItem* item = list->item(i);
            // visualItemRect counts from the viewport, so the viewport does the mapping; the list
            // itself would be off by its frame. Items scrolled out of view are listed too, with
            // positions outside the visible part.
            QJsonObject o = Geometry(list->viewport(), list->visualItemRect(item));
            o.insert(u"text"_s, item->text());
            o.insert(u"selected"_s, item->isSelected());
            out.append(o);
        }
    } else if (auto* tree = qobject_cast<const QTreeWidget*>(w)) {
        // A std::function, because the lambda has to call itself. Parents come before their
        // children, so order and depth give back the tree: a root with two leaves yields depths 0,
        // 1, 1. Children of a collapsed item are listed as well, with an empty rectangle.
        const std::function<void(const QTreeWidgetItem*, int)> walk = [&](const QTreeWidgetItem* item, int depth) {
            QJsonObject o = Geometry(tree->viewport(), tree->visualItemRect(item));
            QStringList texts;
            for (int c = 0; c < item->columnCount(); ++c)
                texts << item->text(c);
            // Empty columns keep their place: "a", "" and "c" become "a||c".
            o.insert(u"text"_s, texts.join(u'|'));
            o.insert(u"depth"_s, depth);
            o.insert(u"selected"_s, item->isSelected());
            o.insert(u"expanded"_s, item->isExpanded());
            out.append(o);
            for (int i = 0; i < item->childCount(); ++i)
                walk(item->child(i), depth + 1);
        };
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            walk(tree->topLevelItem(i), 0);
    } else if (auto* tabs = qobject_cast<const QTabBar*>(w)) {
        for (int i = 0; i < tabs->count(); ++i) {
            QJsonObject o = Geometry(tabs, tabs->tabRect(i));
            o.insert(u"text"_s, tabs->tabText(i));
            o.insert(u"selected"_s, i == tabs->currentIndex());
            out.append(o);
        }
    }
    return out;
}

QJsonArray Widgets()
{
    QJsonArray out;
    const QWidgetList tops = QApplication::topLevelWidgets();
    // The index counts hidden windows too, so the numbers may have gaps: with the second of three
    // hidden, the rows carry 0 and 2. It ties rows together within one answer; the list order is
    // not a lasting identity.
    for (int window = 0; window < tops.size(); ++window) {
        QWidget* top = tops[window];
        if (!top->isVisible())
            continue;
        // findChildren does not return the window itself, so it is put in front.
        QList<QWidget*> all{top};
        all += top->findChildren<QWidget*>();
        for (const QWidget* w : std::as_const(all)) {
            // A dialog owned by the window is a window of its own.
            if (!w->isVisible() || w->window() != top)
                continue;
            QJsonObject o = Geometry(w, w->rect());
            o.insert(u"name"_s, w->objectName());
            o.insert(u"path"_s, InspectionPathOf(w));
            o.insert(u"class"_s, QString::fromLatin1(w->metaObject()->className()));
            o.insert(u"window"_s, window);
            o.insert(u"enabled"_s, w->isEnabled());
            o.insert(u"focus"_s, w->hasFocus());
            if (const QString text = WidgetText(w); !text.isEmpty())
                o.insert(u"text"_s, text);
            if (w->isWindow()) {
                o.insert(u"title"_s, w->windowTitle());
                // Written as a string because a JSON number is a double and cannot hold every
                // 64-bit id. Asked of windows alone, since winId() would turn a child widget into
                // a native window.
                o.insert(u"wid"_s, QString::number(w->winId()));
            }
            if (auto* b = qobject_cast<const QAbstractButton*>(w); b && b->isCheckable())
                o.insert(u"checked"_s, b->isChecked());
            if (const QJsonArray actions = Actions(w); !actions.isEmpty())
                o.insert(u"actions"_s, actions);
            if (const QJsonArray items = Items(w); !items.isEmpty())
                o.insert(u"items"_s, items);
            out.append(o);
        }
    }
    return out;
}

QJsonObject State()
{
    QJsonObject o;
    QJsonArray windows;
    for (const QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        windows.append(QJsonObject{{u"title"_s, top->windowTitle()},
                                   {u"name"_s, top->objectName()},
                                   {u"class"_s, QString::fromLatin1(top->metaObject()->className())},
                                   {u"active"_s, top->isActiveWindow()},
                                   {u"modal"_s, top->isModal()},
                                   {u"geometry"_s, Geometry(top, top->rect())}});
    }
    o.insert(u"windows"_s, windows);
    // "modal", "popup" and "focus" are present just while there is such a widget.
    if (const QWidget* modal = QApplication::activeModalWidget()) {
        QStringList texts;
        for (const QLabel* l : modal->findChildren<QLabel*>())
            if (l->isVisible() && !l->text().isEmpty())
                texts << l->text();
        o.insert(u"modal"_s, QJsonObject{{u"title"_s, modal->windowTitle()},
                                          {u"name"_s, modal->objectName()},
                                          {u"class"_s, QString::fromLatin1(modal->metaObject()->className())},
                                          {u"text"_s, texts.join(u'\n')}});
    }
    if (const QWidget* popup = QApplication::activePopupWidget())
        o.insert(u"popup"_s, QJsonObject{{u"name"_s, popup->objectName()},
                                          {u"class"_s, QString::fromLatin1(popup->metaObject()->className())}});
    if (const QWidget* focus = QApplication::focusWidget())
        o.insert(u"focus"_s, InspectionPathOf(focus));
    // Called anew for each request, so whatever the provider captured must live as long as it is
    // set.
    if (gProvider)
        o.insert(u"editor"_s, gProvider());
    return o;
}

// Puts the picture together from the widgets' own rendering instead of reading the screen. Window
// frames drawn by the system are therefore missing, and places without a window stay black.
bool Shot(const QString& path)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    QPixmap picture(screen->geometry().size());
    picture.fill(Qt::black);
    QPainter painter(&picture);
    // Positions are made relative to the primary screen's corner: with the screen at (1920, 0), a
    // window at (2000, 100) is drawn at (80, 100).
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible())
            painter.drawPixmap(top->mapToGlobal(QPoint(0, 0)) - screen->geometry().topLeft(), top->grab());
    // Painting must be finished before the pixmap is saved.
    painter.end();
    return picture.save(path, "PNG");
}

QJsonObject Answer(const QByteArray& line)
{
    return InspectionAnswer(line, {Widgets, State, Shot});
}

// One signal may bring several requests or part of one. Complete lines are answered in order, and
// a partial line stays buffered until the rest arrives.
void AnswerLines(QLocalSocket* socket)
{
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine().trimmed();
        // The compact form has no line breaks, so the newline added here marks the end of the
        // answer.
        socket->write(QJsonDocument(Answer(line)).toJson(QJsonDocument::Compact) + '\n');
    }
    if (socket->bytesAvailable() > kMaxRequestBytes)
        socket->abort();
}

}  // namespace

void SetEditorStateProvider(std::function<QJsonObject()> provider) { gProvider = std::move(provider); }

bool StartEditorInspection()
{
    const QString path = qEnvironmentVariable("QV_E2E_EDITOR_SOCKET");
    // A second call keeps the running server and returns true; without the variable the result is
    // false.
    if (path.isEmpty() || gServer)
        return bool(gServer);
    // Held locally until listening succeeds, so a failure frees it and leaves gServer null.
    auto server = std::make_unique<QLocalServer>();
    // Access options take effect in listen(), so they have to be set before it.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left by a run that ended abruptly would make listen() fail on Unix.
    QLocalServer::removeServer(path);
    if (!server->listen(path)) {
        qWarning("inspection channel: cannot listen on %s: %s", qPrintable(path), qPrintable(server->errorString()));
        return false;
    }
    QObject::connect(server.get(), &QLocalServer::newConnection, server.get(), [s = server.get()] {
        while (QLocalSocket* socket = s->nextPendingConnection()) {
            // The server owns its sockets; without this, closed ones would pile up until the
            // server goes.
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] { AnswerLines(socket); });
            // Bytes that came before readyRead was connected may raise no further signal, so they
            // are handled by a queued call. If the signal comes as well, the later run finds no
            // complete line and does nothing.
            if (socket->bytesAvailable() > 0)
                QMetaObject::invokeMethod(socket, [socket] { AnswerLines(socket); }, Qt::QueuedConnection);
        }
    });
    gServer = std::move(server);
    return true;
}

void StopEditorInspection()
{
    if (!gServer)
        return;
    // Read before the reset, as the name is gone with the server.
    const QString path = gServer->fullServerName();
    gServer.reset();
    QLocalServer::removeServer(path);
    gProvider = nullptr;
}
