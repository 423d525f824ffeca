// SPDX-License-Identifier: MIT
// The application object: one static instance whose InitInstance runs the program's whole life, with
// per-user profile settings kept through QSettings under the registry key and the application name.
#pragma once

#include <string>

class CWnd;

class CWinApp {
  public:
    // Without a name, the program file's name (no directory, no extension) becomes the name.
    explicit CWinApp(const char* appName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual bool InitInstance();

    void SetRegistryKey(const char* key);
    // Ends every modal loop running now, innermost first (message boxes answer OK, dialogs end with
    // IDCANCEL), and lets no new one start: the program is on its way out.
    void EndModalLoops();
    bool IsEnding() const { return m_ending; }

    std::string GetProfileString(const char* section, const char* entry, const char* defaultValue = "") const;
    // A null value removes the entry; a null entry removes the whole section.
    bool WriteProfileString(const char* section, const char* entry, const char* value);
    // The folder the settings file lives in, where files kept with the settings belong.
    std::string GetProfileFolder() const;
    // An entry that is missing or not a whole number reads as the default.
    int GetProfileInt(const char* section, const char* entry, int defaultValue) const;
    bool WriteProfileInt(const char* section, const char* entry, int value);

    std::string m_appName;
    std::string m_registryKey;
    CWnd* m_pMainWnd = nullptr;
    // The desktop entry's name without ".desktop", by which desktops match the program's windows to their
    // menu entry and icon; empty for none.
    std::string m_desktopEntry;

  private:
    bool m_ending = false;
};

CWinApp* AfxGetApp();

// Starts the window system, names the application after argv[0] when it has no name yet, and runs its
// InitInstance. The process ends when this returns.
int AfxWinMain(int argc, char** argv);
