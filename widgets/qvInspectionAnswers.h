#pragma once
// What an inspection channel of the end-to-end check answers (quorvel's and
// the skin editor's): one request, a line of JSON with a field "q", and its
// answer. Each program says how it lists its widgets, reports its state and
// takes a picture; the requests and their answers are the same for both:
//   {"q":"ping"}           {"ok":true,"pid":<process id>}
//   {"q":"widgets"}        {"ok":true,"widgets":[...]}
//   {"q":"state"}          the state object with "ok":true
//   {"q":"shot","path":P}  {"ok":true}, the picture written to P
// Anything else: {"ok":false,"error":<why>}.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <functional>

class QWidget;

struct TInspectionAnswers {
    std::function<QJsonArray()> widgets;
    std::function<QJsonObject()> state;
    std::function<bool(const QString& path)> shot;
};

QJsonObject InspectionAnswer(const QByteArray& line, const TInspectionAnswers& answers);

// The named widgets from w up to its window, joined by "/".
QString InspectionPathOf(const QWidget* w);
