/*
 * Asks the user what led to an error and for an optional e-mail address. CreateErrorDetailsDialog
 * builds the dialog; ShowErrorDetailsDialog runs it modally and copies the fields into io on OK,
 * while on any other outcome io stays as it was.
 */
#include "qvErrorDetailsDialog.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

QDialog* CreateErrorDetailsDialog(const QString& email, QWidget* parent)
{
    auto* dialog = new QDialog(parent);
    dialog->setWindowTitle(QStringLiteral("Please, provide some error information"));
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    auto* layout = new QVBoxLayout(dialog);

    layout->addWidget(new QLabel(QStringLiteral("What were you doing when the error occurred?"), dialog));
    auto* details = new QPlainTextEdit(dialog);
    details->setObjectName(QStringLiteral("DetailsMemo"));
    layout->addWidget(details);

    layout->addWidget(new QLabel(QStringLiteral("Your e-mail address (optional):"), dialog));
    auto* emailEdit = new QLineEdit(email, dialog);
    emailEdit->setObjectName(QStringLiteral("EmailEdit"));
    layout->addWidget(emailEdit);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    details->setFocus();
    return dialog;
}

bool ShowErrorDetailsDialog(TErrorDetails& io)
{
    // The variable counts as set even when its value is empty.
    if (qEnvironmentVariableIsSet("QV_HEADLESS_MESSAGES") || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    // The active window owns the dialog and may be destroyed while exec runs its event loop. The
    // QPointer then turns null, so the fields are not read and the dialog is not deleted twice.
    QPointer<QDialog> dialog = CreateErrorDetailsDialog(io.email, QApplication::activeWindow());
    const bool confirmed = dialog->exec() == QDialog::Accepted;
    if (!dialog)
        return false;  // its owner went away meanwhile
    if (confirmed) {
        // The names must match those set in CreateErrorDetailsDialog, or findChild answers null.
        io.email = dialog->findChild<QLineEdit*>(QStringLiteral("EmailEdit"))->text();
        io.details = dialog->findChild<QPlainTextEdit*>(QStringLiteral("DetailsMemo"))->toPlainText();
    }
    delete dialog.data();
    return confirmed;
}
