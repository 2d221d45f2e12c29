#pragma once
// The question for the details of an error the crash report asks after a
// caught exception (see qvCrashReport.h).

#include "qvCoreServices.h"

class QDialog;
class QWidget;

// The dialog itself: title "Please, provide some error information", kept on
// top, a line edit "EmailEdit" with the address, a box "DetailsMemo" for the
// details, OK and Cancel.
QDialog* CreateErrorDetailsDialog(const QString& email, QWidget* parent = nullptr);
// Shows it modally; without a screen it answers Cancel.
bool ShowErrorDetailsDialog(TErrorDetails& io);
