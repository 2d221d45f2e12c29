// Test entry point: a QApplication on the platform CTest chooses (offscreen),
// so tests that need fonts, pixmaps or widgets can run without a display.
#include "qvWidgetServices.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QV_HEADLESS_MESSAGES"))
        qputenv("QV_HEADLESS_MESSAGES", "1");
    QApplication app(argc, argv);
    // The desktop answers the core services as it does in the program.
    BindWidgetServices();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
