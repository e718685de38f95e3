// The toolkit layer: one backend per platform (Win32, Qt, headless) makes the program's windows,
// components and platform services through this factory.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "toolkit/form.h"
#include "toolkit/image.h"
#include "toolkit/popup_menu.h"
#include "toolkit/settings_file.h"
#include "toolkit/text_window.h"
#include "toolkit/timer.h"
#include "toolkit/tray_icon.h"
#include "toolkit/types.h"

namespace tk {

class Toolkit {
public:
    virtual ~Toolkit() = default;

    // The window is created hidden.
    virtual std::unique_ptr<Form> createForm(const FormOptions& options) = 0;
    virtual std::unique_ptr<Image> createImage(Form& parent, int x, int y, int width, int height) = 0;
    virtual std::unique_ptr<Timer> createTimer(Form& owner) = 0;
    virtual std::unique_ptr<PopupMenu> createPopupMenu(Form& owner) = 0;
    virtual std::unique_ptr<TrayIcon> createTrayIcon(Form& owner) = 0;
    // Created hidden, owned by `owner` as a window: it stays above it and is hidden with it.
    virtual std::unique_ptr<TextWindow> createTextWindow(Form& owner, const TextWindowOptions& options) = 0;

    virtual std::unique_ptr<SettingsFile> openSettingsFile(const std::string& fileName) = 0;
    // Where this platform keeps the program's settings file (full path).
    virtual std::string settingsFilePath() const = 0;
    // Full path of the running executable.
    virtual std::string exePath() const = 0;
    // Monitors in the system's enumeration order, read once at start-up.
    virtual std::vector<MonitorInfo> monitors() const = 0;

    // A modal error box; returns when the user dismissed it. Timers keep running meanwhile.
    virtual void showErrorBox(const std::string& message, const std::string& title) = 0;

    virtual void runMessageLoop() = 0;
    // Ends the message loop once the current handler has returned.
    virtual void quitMessageLoop() = 0;
};

}  // namespace tk
