#include "qvPrintSettings.h"

// Placeholder bodies, filled in by the page-setup work.

TPrintPageSettings TPrintPageSettings::Read(const TMemIniFile*) { return {}; }

void TPrintPageSettings::Write(TMemIniFile*) const {}

void TPrintPageSettings::ApplyTo(QPrinter&) const {}

void SetPrinterSourceAndSize(QPrinter&, int, int) {}

QString PrintHeaderFooterText(const QString& text, int, int, const QDateTime&) { return text; }
