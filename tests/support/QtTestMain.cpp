// SPDX-License-Identifier: MIT
// Test main for window tests: offscreen Qt, the program's resources, and settings kept in a folder of the
// test's own so that no user's stored robot address is touched.
#include "platform/Resources.h"
#include "res/Templates.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    QTemporaryDir settingsHome;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsHome.path());
    qputenv("VELKARO_TEST_SETTINGS", settingsHome.path().toLocal8Bit());
    SetResources(VelkaroResources());
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
