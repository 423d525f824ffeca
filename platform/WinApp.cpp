// SPDX-License-Identifier: MIT
#include "platform/WinApp.h"

#include "platform/ModalLoops.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSettings>

namespace {

// The object AfxGetApp returns, set by the constructor and cleared by the destructor. A constant
// initialiser takes effect before any constructor runs, so a static CWinApp in another source file
// can register itself without being overwritten here later.
CWinApp* g_app = nullptr;

// Section "Window" with entry "Left" gives "Window/Left", which QSettings stores as Left under
// [Window].
QString Key(const char* section, const char* entry) {
    return QString::fromUtf8(section) + QLatin1Char('/') + QString::fromUtf8(entry);
}

// The Linux counterpart of the per-user registry: ~/.config/<key>/<application>.conf, one [section] each.
// The user's own file only: no organisation-wide or system-wide file may stand in for it.
class UserSettings final : public QSettings {
  public:
    explicit UserSettings(const CWinApp& app)
        : QSettings(NativeFormat, UserScope, QString::fromStdString(app.m_registryKey),
                    QString::fromStdString(app.m_appName)) {
        setFallbacksEnabled(false);
    }
};

} // namespace

CWinApp::CWinApp(const char* appName) {
    if (appName != nullptr)
        m_appName = appName;
    g_app = this;
}

CWinApp::~CWinApp() {
    // A CWinApp constructed later takes over g_app, so only the object still registered may clear
    // it.
    if (g_app == this)
        g_app = nullptr;
}

CWinApp* AfxGetApp() {
    return g_app;
}

bool CWinApp::InitInstance() {
    return true;
}

void CWinApp::EndModalLoops() {
    // Set before the loops are ended, so code that runs while they unwind already finds IsEnding()
    // true.
    m_ending = true;
    modal::EndAll();
}

void CWinApp::SetRegistryKey(const char* key) {
    m_registryKey = key;
}

std::string CWinApp::GetProfileString(const char* section, const char* entry,
                                      const char* defaultValue) const {
    // Opened afresh on each call, so a changed registry key or application name applies from the
    // next read or write.
    const UserSettings settings(*this);
    const QVariant value = settings.value(Key(section, entry));
    // Invalid means the key is absent. An entry stored as empty text is valid and comes back
    // empty, not as the default.
    if (!value.isValid())
        return defaultValue;
    // The library reads an unquoted comma as a list; its items joined by commas give the text as written.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(',')).toStdString();
    return value.toString().toStdString();
}

bool CWinApp::WriteProfileString(const char* section, const char* entry, const char* value) {
    UserSettings settings(*this);
    if (entry == nullptr)
        settings.remove(QString::fromUtf8(section));
    else if (value == nullptr)
        settings.remove(Key(section, entry));
    else
        settings.setValue(Key(section, entry), QString::fromUtf8(value));
    // Writes the change out now; without it QSettings could still hold the value in memory, and
    // the status below would not yet reflect a failed write.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

std::string CWinApp::GetProfileFolder() const {
    const UserSettings settings(*this);
    return QFileInfo(settings.fileName()).absolutePath().toStdString();
}

int CWinApp::GetProfileInt(const char* section, const char* entry, int defaultValue) const {
    // Empty text fails toInt, so a missing entry ends at the default just as a malformed one does:
    // " 42 " gives 42, while "42px" and the overflowing "3000000000" give defaultValue.
    const std::string text = GetProfileString(section, entry, "");
    bool whole = false;
    const int value = QString::fromStdString(text).trimmed().toInt(&whole);
    return whole ? value : defaultValue;
}

bool CWinApp::WriteProfileInt(const char* section, const char* entry, int value) {
    return WriteProfileString(section, entry, std::to_string(value).c_str());
}

int AfxWinMain(int argc, char** argv) {
    // Must exist before InitInstance creates any widget, and as a local it outlives everything
    // InitInstance does.
    QApplication application(argc, argv);
    CWinApp* app = AfxGetApp();
    if (app == nullptr)
        return 1;
    // Settled before InitInstance because the name is part of the settings file's path. Only the
    // last extension goes: "/opt/viewer.1.bin" gives "viewer.1".
    if (app->m_appName.empty())
        app->m_appName = QFileInfo(QString::fromLocal8Bit(argv[0])).completeBaseName().toStdString();
    if (!app->m_desktopEntry.empty())
        QGuiApplication::setDesktopFileName(QString::fromStdString(app->m_desktopEntry));
    app->InitInstance();
    return 0;
}
