/*
 * Runs the tests inside a Qt core application, with a temporary directory as home that lasts until
 * main returns.
 */
#include "tests/support/UserFolders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

int main(int argc, char **argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    // Done before the application object exists, so it starts with the redirected environment.
    isolateUserFolders(home);
    ::testing::InitGoogleMock(&argc, argv);
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Optarium"));
    QCoreApplication::setApplicationName(QStringLiteral("OptariumTests"));
    return RUN_ALL_TESTS();
}
