#include "tests/app/support/AtSpiBus.h"
#include "tests/app/support/WindowTestSetup.h"
#include "tests/support/UserFolders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <string_view>

// Window tests with a screen reader: as the window tests' main, on a virtual X display with
// Qt's own accessibility bridge on a private accessibility bus (AtSpiBus.h).
int main(int argc, char **argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    isolateUserFolders(home);
    // Listing the tests (the build does) needs no display and no bus.
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::string_view(argv[i]) == "--gtest_list_tests";
    if (listing) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    } else if (const QString error = AtSpiBus::start(home.filePath(QStringLiteral("runtime")));
               !error.isEmpty()) {
        std::fprintf(stderr, "no accessibility bus: %s\n", qPrintable(error));
        AtSpiBus::stop();
        return 2;
    }

    ::testing::InitGoogleMock(&argc, argv);
    int status = 0;
    {
        QApplication app(argc, argv);
        setUpWindowTestApplication();
        status = RUN_ALL_TESTS();
        if (!listing)
            AtSpiBus::awaitHeldKeys();
    }
    // The display goes last: the application holds a connection to it until it is gone.
    AtSpiBus::stop();
    return status;
}
