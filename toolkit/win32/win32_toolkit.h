// The Win32 backend of the toolkit layer: raw windows, GDI, the shell's notification area and the
// private-profile functions.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "toolkit/toolkit.h"
#include "toolkit/win32/win32_tray_icon.h"
#include "toolkit/win32/window_base.h"

namespace tk::win32 {

class Win32Form;

class Win32Toolkit : public Toolkit {
public:
    // The window classes live as long as the toolkit; every window it made must be gone first.
    explicit Win32Toolkit(NotifyIconFunction notifyIcon = &Shell_NotifyIconW);
    ~Win32Toolkit() override;

    std::unique_ptr<Form> createForm(const FormOptions& options) override;
    std::unique_ptr<Image> createImage(Form& parent, int x, int y, int width, int height) override;
    std::unique_ptr<Timer> createTimer(Form& owner) override;
    std::unique_ptr<PopupMenu> createPopupMenu(Form& owner) override;
    std::unique_ptr<TrayIcon> createTrayIcon(Form& owner) override;
    std::unique_ptr<TextWindow> createTextWindow(Form& owner, const TextWindowOptions& options) override;

    std::unique_ptr<SettingsFile> openSettingsFile(const std::string& fileName) override;
    std::string settingsFilePath() const override;
    std::string exePath() const override;
    std::vector<MonitorInfo> monitors() const override;

    void showErrorBox(const std::string& message, const std::string& title) override;

    void runMessageLoop() override;
    void quitMessageLoop() override;

    // Forms tell the toolkit they exist; the first one is the main window, the owner of message boxes.
    void registerForm(Win32Form* form);
    void unregisterForm(Win32Form* form);

private:
    NotifyIconFunction notifyIcon_;
    WindowClass formClass_;
    WindowClass imageClass_;
    WindowClass timerClass_;
    WindowClass trayClass_;
    WindowClass textClass_;
    std::vector<Win32Form*> forms_;
};

}  // namespace tk::win32
