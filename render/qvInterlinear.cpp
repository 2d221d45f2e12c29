#include "qvInterlinear.h"

#include "qvParsingHelper.h"

QTextCharFormat TSubInterlinear::toFormat() const { return {}; }
std::optional<TSubInterlinear> TSubInterlinear::fromFormat(const QTextFormat&) { return std::nullopt; }
bool TSubInterlinear::isSubInterlinear(const QTextFormat&) { return false; }
TSubInterlinearLayout TSubInterlinear::layout(const QPaintDevice*) const { return {}; }
void TSubInterlinear::paint(QPainter*, const QPointF&, const QPaintDevice*) const {}
std::optional<TSubInterlinearHit> TSubInterlinear::hitTest(const QPointF&, const QPaintDevice*) const { return std::nullopt; }
QStringList TSubInterlinear::lineTexts() const { return {}; }
QSizeF TSubInterlinearHandler::intrinsicSize(QTextDocument*, int, const QTextFormat&) { return {}; }
void TSubInterlinearHandler::drawObject(QPainter*, const QRectF&, QTextDocument*, int, const QTextFormat&) {}
const QStringList& Interl::WordStartMarkers() { static const QStringList l; return l; }
const QStringList& Interl::StackMarkers() { static const QStringList l; return l; }
void Interl::AddSubInterlinears(TRichDoc&, const TRichPart&, const TParsingHelper&, int, int, int, int) {}
void Interl::RegisterSubInterlinears(QTextDocument*) {}
std::optional<TSubInterlinearAt> Interl::SubInterlinearAt(const QTextDocument*, int) { return std::nullopt; }
QList<TSubInterlinearAt> Interl::SubInterlinears(const QTextDocument*) { return {}; }
std::optional<std::pair<TSubInterlinearAt, TSubInterlinearHit>> Interl::HitTest(const QTextDocument*, const QPointF&) { return std::nullopt; }
int Interl::FlattenSubInterlinears(TRichDoc&) { return 0; }
void Interl::SetDebug(bool) {}
bool Interl::GetDebug() { return false; }
void Interl::ClearDebugList() {}
void Interl::AddToDebugList(const QString&) {}
QStringList Interl::DebugList() { return {}; }
bool Interl::SaveDebugListToFile(const QString&) { return false; }
void INTERLRemove_NOLINK_LinkItems(TSubInterlinear&) {}
