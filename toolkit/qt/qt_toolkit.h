// The toolkit layer on Qt 6 Widgets (X11 through xcb): the Linux program's windows, components
// and platform services.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

#include "toolkit/toolkit.h"

namespace tk::qt {

class QtForm;

// Sets the process up for the toolkit; call before the QApplication exists. The meter is drawn in
// device pixels, so Qt's high-DPI scaling is switched off, and Wayland sessions run through
// XWayland since keep-above, positions and taskbar states have no Wayland equivalent.
void prepareEnvironment();

class QtToolkit final : public Toolkit {
public:
    // `settingsPath` empty: the usual place under $XDG_CONFIG_HOME for this executable.
    explicit QtToolkit(std::string settingsPath = {});
    ~QtToolkit() override;

    std::unique_ptr<Form> createForm(const FormOptions& options) override;
    std::unique_ptr<Image> createImage(Form& parent, int x, int y, int width, int height) override;
    std::unique_ptr<Timer> createTimer(Form& owner) override;
    std::unique_ptr<PopupMenu> createPopupMenu(Form& owner) override;
    std::unique_ptr<TrayIcon> createTrayIcon(Form& owner) override;
    std::unique_ptr<TextWindow> createTextWindow(Form& owner, const TextWindowOptions& options) override;

    std::unique_ptr<SettingsFile> openSettingsFile(const std::string& fileName) override;
    std::string settingsFilePath() const override { return settingsPath_; }
    std::string exePath() const override;
    std::vector<MonitorInfo> monitors() const override;

    void showErrorBox(const std::string& message, const std::string& title) override;

    void runMessageLoop() override;
    void quitMessageLoop() override;

private:
    // SIGTERM, SIGINT and SIGHUP end the program: the main window is told, nothing is asked. (The
    // session manager's end of session asks it, like Windows' end-of-session query.)
    void endNowRequested();

    std::string settingsPath_;
    QtForm* mainForm_ = nullptr;
    class SignalPipe;
    std::unique_ptr<SignalPipe> signals_;
    std::unique_ptr<QObject> context_;  // parent of connections that must end with the toolkit
};

}  // namespace tk::qt
