// The end-to-end check's program: its own virtual screen, the program folder
// with the sample library, then the scenarios (tst_e2e_*.cpp).

#include "qvE2e.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();

    const QString noScreen = e2e::StartXServer();
    if (!noScreen.isEmpty()) {
        std::fprintf(stderr, "tst_e2e: %s\n", qPrintable(noScreen));
        return 1;
    }
    int rc = 1;
    {
        // This process only takes pictures of the screen; the application
        // must end before its X server does.
        qputenv("QT_QPA_PLATFORM", "xcb");
        QGuiApplication app(argc, argv);
        const QString noFolder = e2e::PrepareProgramFolder();
        if (noFolder.isEmpty()) {
            rc = RUN_ALL_TESTS();
            // Each shard's copies of the library come to hundreds of MB; a
            // green run has nothing in them worth keeping.
            if (rc == 0)
                e2e::RemoveProgramFolders();
        } else
            std::fprintf(stderr, "tst_e2e: %s\n", qPrintable(noFolder));
    }
    e2e::StopXServer();
    return rc;
}
