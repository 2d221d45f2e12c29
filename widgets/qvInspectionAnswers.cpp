/*
 * Turns one request line into one JSON reply: the line is parsed, "q" picks a branch, and the
 * branch builds the reply itself or calls the caller's function for it. Refusals go through Error,
 * so they share one shape.
 */
#include "qvInspectionAnswers.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QStringList>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

QJsonObject Error(const QString& message) { return {{u"ok"_s, false}, {u"error"_s, message}}; }

}  // namespace

QJsonObject InspectionAnswer(const QByteArray& line, const TInspectionAnswers& answers)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return Error(u"not a JSON object"_s);
    const QJsonObject request = doc.object();
    const QString q = request.value(u"q"_s).toString();
    if (q == u"ping"_s)
        return {{u"ok"_s, true}, {u"pid"_s, QCoreApplication::applicationPid()}};
    if (q == u"widgets"_s)
        return {{u"ok"_s, true}, {u"widgets"_s, answers.widgets()}};
    if (q == u"state"_s) {
        QJsonObject o = answers.state();
        // insert replaces an "ok" the state object may already hold, so this reply reports true
        // either way.
        o.insert(u"ok"_s, true);
        return o;
    }
    if (q == u"shot"_s) {
        const QString path = request.value(u"path"_s).toString();
        if (path.isEmpty())
            return Error(u"no path"_s);
        return answers.shot(path) ? QJsonObject{{u"ok"_s, true}} : Error(u"no picture"_s);
    }
    return Error(u"unknown request"_s);
}

QString InspectionPathOf(const QWidget* w)
{
    // Unnamed widgets are skipped. The walk ends after the first window, so a dialog's path does
    // not run on into its owner's; a null w gives an empty string.
    QStringList names;
    for (const QWidget* p = w; p; p = p->isWindow() ? nullptr : p->parentWidget())
        if (!p->objectName().isEmpty())
            names.prepend(p->objectName());
    return names.join(u'/');
}
