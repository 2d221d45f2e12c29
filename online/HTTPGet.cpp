#include "HTTPGet.h"

struct THTTPGet::TRequest {};

std::optional<THTTPURLParts> ParseURL(const QString&) { return std::nullopt; }

THTTPGet::THTTPGet(QObject* owner) : QObject(owner) {}
THTTPGet::~THTTPGet() = default;
void THTTPGet::GetString() {}
void THTTPGet::GetFile() {}
QString THTTPGet::GetStringSync() { return {}; }
void THTTPGet::Abort() {}
void THTTPGet::Pause() {}
void THTTPGet::Resume() {}
bool THTTPGet::Working() const { return false; }
void THTTPGet::Start(bool) {}
void THTTPGet::Finish(bool) {}
void THTTPGet::WaitForEnd() {}
