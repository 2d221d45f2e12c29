/*
 * Checks the error details form by looking its controls up by object name, and checks that asking
 * for details without a screen comes back as a cancel.
 */
#include "qvErrorDetailsDialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include <memory>

TEST(ErrorDetailsDialog, FormHasTheNamedControls)
{
    // The caller owns the returned dialog. It is inspected without being shown.
    std::unique_ptr<QDialog> dialog(CreateErrorDetailsDialog(QStringLiteral("reader@example.org")));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Please, provide some error information"));
    EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // The lookup goes by type and object name, so renaming the control breaks it.
    auto* email = dialog->findChild<QLineEdit*>(QStringLiteral("EmailEdit"));
    ASSERT_NE(email, nullptr);
    EXPECT_EQ(email->text(), QStringLiteral("reader@example.org"));
    auto* details = dialog->findChild<QPlainTextEdit*>(QStringLiteral("DetailsMemo"));
    ASSERT_NE(details, nullptr);
    EXPECT_TRUE(details->toPlainText().isEmpty());
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_NE(buttons->button(QDialogButtonBox::Ok), nullptr);
    EXPECT_NE(buttons->button(QDialogButtonBox::Cancel), nullptr);
}

TEST(ErrorDetailsDialog, WithoutAScreenItAnswersCancel)
{
    // The test environment marks messages as headless.
    TErrorDetails io{QStringLiteral("a@b"), QString()};
    // The call has to return by itself, since no one here could press a button.
    EXPECT_FALSE(ShowErrorDetailsDialog(io));
}
