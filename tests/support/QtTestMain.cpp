// SPDX-License-Identifier: MIT
// Test main for window tests: offscreen Qt, the program's resources, and settings kept in a folder of the
// test's own so that no user's stored robot address is touched.
#include "platform/Resources.h"
#include "res/Templates.h"
#include "tests/support/TestSettings.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string g_settingsHome;

} // namespace

std::string TestSettingsFile() {
    return g_settingsHome + "/Kovalin Example/velkaro.conf";
}

std::string ReadTestSettings() {
    std::ifstream file(TestSettingsFile());
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteTestSettings(const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(TestSettingsFile()).parent_path());
    std::ofstream(TestSettingsFile()) << text;
}

void RemoveTestSettings() {
    std::filesystem::remove(TestSettingsFile());
}

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    QTemporaryDir settingsHome;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsHome.path());
    g_settingsHome = settingsHome.path().toStdString();
    SetResources(VelkaroResources());
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
