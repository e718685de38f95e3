// The headless backend: a real toolkit with no OS behind it. It keeps window state, records what
// the program asked for in one ordered log, lets a test raise the events a user or the system
// would, supplies monitors and settings storage, and can be told to fail a settings write.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/headless/software_canvas.h"
#include "toolkit/toolkit.h"

namespace tk::headless {

class HeadlessToolkit;

class HeadlessForm : public Form {
public:
    HeadlessForm(HeadlessToolkit& toolkit, FormOptions options) : toolkit_(toolkit), options_(std::move(options)) {}
    ~HeadlessForm() override;

    int top() const override { return top_; }
    int left() const override { return left_; }
    void setTop(int top) override;
    void setLeft(int left) override;
    WindowState windowState() const override { return state_; }
    void setWindowState(WindowState state) override;
    void setEllipticRegion(int left, int top, int right, int bottom) override;
    void showWindow(bool show) override;
    unsigned exStyle() const override { return exStyle_; }
    void setExStyle(unsigned style) override;
    void setTopMost(bool topMost) override;
    void releaseCapture() override;
    void systemMove(int x, int y) override;
    void show() override;
    bool visible() const override { return visible_; }

    const FormOptions& options() const { return options_; }
    bool topMost() const { return (exStyle_ & kExTopmost) != 0; }
    // Whether a window point lies in the elliptic region (the whole window when none was set).
    bool hitTest(int x, int y) const;
    bool hasRegion() const { return hasRegion_; }

private:
    HeadlessToolkit& toolkit_;
    FormOptions options_;
    int top_ = 0;
    int left_ = 0;
    WindowState state_ = WindowState::Normal;
    bool visible_ = false;
    unsigned exStyle_ = kExAppWindow;
    bool hasRegion_ = false;
    int region_[4] = {0, 0, 0, 0};
};

class HeadlessPopupMenu : public PopupMenu {
public:
    explicit HeadlessPopupMenu(HeadlessToolkit& toolkit) : toolkit_(toolkit) {}
    ~HeadlessPopupMenu() override;

    void setImages(const ImageList& images) override { images_ = images; }
    int addItem(const std::string& caption, int imageIndex, std::function<void()> onClick) override;
    std::string caption(int index) const override { return items_.at(index).caption; }
    void setCaption(int index, const std::string& caption) override { items_.at(index).caption = caption; }
    int imageIndex(int index) const override { return items_.at(index).imageIndex; }
    void setImageIndex(int index, int imageIndex) override { items_.at(index).imageIndex = imageIndex; }
    bool enabled(int index) const override { return items_.at(index).enabled; }
    void setEnabled(int index, bool enabled) override { items_.at(index).enabled = enabled; }
    void popup(int screenX, int screenY) override;

    // What the user does with an open menu.
    void click(int index);
    int itemCount() const { return static_cast<int>(items_.size()); }
    const ImageList& images() const { return images_; }
    int timesOpened() const { return timesOpened_; }

private:
    struct Item {
        std::string caption;
        int imageIndex;
        std::function<void()> onClick;
        bool enabled = true;
    };
    HeadlessToolkit& toolkit_;
    ImageList images_;
    std::vector<Item> items_;
    int timesOpened_ = 0;
};

class HeadlessImage : public Image {
public:
    HeadlessImage(HeadlessToolkit& toolkit, int width, int height);
    ~HeadlessImage() override;

    int width() const override { return width_; }
    int height() const override { return height_; }
    void assignPicture(const Bitmap& picture) override;
    Canvas& canvas() override { return canvas_; }
    void repaint(PictureVersion version) override;
    bool copyPicture(Bitmap& out) const override {
        out = picture_;
        return true;
    }
    void setPopupMenu(PopupMenu* menu) override { menu_ = menu; }

    // The picture on show and the operations of the frame being drawn (since the last assignPicture).
    const Bitmap& picture() const { return picture_; }
    const std::vector<std::string>& frameOps() const { return canvas_.ops(); }
    int repaints() const { return repaints_; }
    PictureVersion shownVersion() const { return shownVersion_; }  // the last repaint's
    SoftwareCanvas& softwareCanvas() { return canvas_; }

    // A right click as the system delivers it: the press, then the context menu on the release.
    void rightClick(int x, int y);

private:
    HeadlessToolkit& toolkit_;
    int width_;
    int height_;
    Bitmap picture_;
    SoftwareCanvas canvas_;
    PopupMenu* menu_ = nullptr;
    int repaints_ = 0;
    PictureVersion shownVersion_ = 0;
};

class HeadlessTimer : public Timer {
public:
    explicit HeadlessTimer(HeadlessToolkit& toolkit) : toolkit_(toolkit) {}
    ~HeadlessTimer() override;

    void setInterval(unsigned milliseconds) override { interval_ = milliseconds; }
    void setEnabled(bool enabled) override;
    bool enabled() const override { return enabled_; }
    void wakeFromAnyThread() override { wakePending_.store(true); }

    unsigned interval() const { return interval_; }
    // One period elapsed: raises onTimer when the timer runs.
    void fire();
    // The UI thread's loop gets to a wake asked for from another thread; false if none was asked.
    bool deliverWake();

private:
    HeadlessToolkit& toolkit_;
    unsigned interval_ = 1000;
    bool enabled_ = false;
    std::atomic<bool> wakePending_{false};
};

class HeadlessTrayIcon : public TrayIcon {
public:
    explicit HeadlessTrayIcon(HeadlessToolkit& toolkit) : toolkit_(toolkit) {}
    ~HeadlessTrayIcon() override;

    void setIcon(const Bitmap& icon) override { icon_ = icon; }
    void setHint(const std::string& hint) override { hint_ = hint; }
    void setPopupMenu(PopupMenu* menu) override { menu_ = menu; }
    void setVisible(bool visible) override;
    bool hostAvailable() const override { return hostAvailable_; }

    // The desktop's panel quits or starts: tells the program when this changes anything.
    void setHostAvailable(bool available);

    const Bitmap& icon() const { return icon_; }
    const std::string& hint() const { return hint_; }
    bool visible() const { return visible_; }

    void press(MouseButton button);
    // A right press, then the release that opens the menu.
    void rightClick();

private:
    HeadlessToolkit& toolkit_;
    Bitmap icon_;
    std::string hint_;
    PopupMenu* menu_ = nullptr;
    bool visible_ = false;
    bool hostAvailable_ = true;
};

class HeadlessTextWindow : public TextWindow {
public:
    HeadlessTextWindow(HeadlessToolkit& toolkit, Form& owner, TextWindowOptions options)
        : toolkit_(toolkit), owner_(owner), options_(std::move(options)) {}
    ~HeadlessTextWindow() override;

    bool visible() const override { return visible_; }
    void setFocus() override;
    void showModal() override;

    const TextWindowOptions& options() const { return options_; }
    Form& owner() { return owner_; }

private:
    HeadlessToolkit& toolkit_;
    Form& owner_;
    TextWindowOptions options_;
    bool visible_ = false;
};

// Settings storage shared by every file object of one toolkit, keyed by file name, so that a
// test can seed it, read back what the program wrote, and "restart" the program over it.
using SettingsSections = std::map<std::string, std::map<std::string, std::string>>;

class HeadlessToolkit : public Toolkit {
public:
    HeadlessToolkit();

    std::unique_ptr<Form> createForm(const FormOptions& options) override;
    std::unique_ptr<Image> createImage(Form& parent, int x, int y, int width, int height) override;
    std::unique_ptr<Timer> createTimer(Form& owner) override;
    std::unique_ptr<PopupMenu> createPopupMenu(Form& owner) override;
    std::unique_ptr<TrayIcon> createTrayIcon(Form& owner) override;
    std::unique_ptr<TextWindow> createTextWindow(Form& owner, const TextWindowOptions& options) override;
    std::unique_ptr<SettingsFile> openSettingsFile(const std::string& fileName) override;
    std::string settingsFilePath() const override { return settingsPath; }
    std::string exePath() const override { return exe; }
    std::vector<MonitorInfo> monitors() const override { return monitorList; }
    void showErrorBox(const std::string& message, const std::string& title) override;
    void runMessageLoop() override;
    void quitMessageLoop() override;

    // Everything the program asked for, in order ("Form1: SetWindowPos(HWND_NOTOPMOST)", ...).
    std::vector<std::string> log;
    void record(std::string entry) { log.push_back(std::move(entry)); }
    // Index of the first log entry equal to `entry`, or -1.
    int logIndex(const std::string& entry) const;

    // Set-up, before the program starts.
    std::string exe = "C:\\Tools\\Ondravelt\\Ondravelt.exe";
    std::string settingsPath = "C:\\Tools\\Ondravelt\\Ondravelt.ini";
    std::vector<MonitorInfo> monitorList = {{0, 0, 1920, 1080}};
    std::map<std::string, SettingsSections> settingsFiles;
    // Writes of these keys fail (as in a folder the user may not write to); "*" fails every key.
    std::vector<std::string> failingWriteKeys;

    // What runs inside the message loop, the modal help window and the error box: a test's
    // script of user and system events. The loop returns when its script does.
    std::function<void()> onMessageLoop;
    std::function<void()> onModal;
    std::function<void()> onErrorBox;

    // What a test looks at or drives.
    HeadlessForm* form = nullptr;  // the first form made: the main window
    HeadlessImage* image = nullptr;
    HeadlessTimer* timer = nullptr;
    HeadlessPopupMenu* menu = nullptr;
    HeadlessTrayIcon* tray = nullptr;
    HeadlessTextWindow* textWindow = nullptr;
    std::vector<std::pair<std::string, std::string>> errorBoxes;  // message, title
    bool quitRequested = false;
};

}  // namespace tk::headless
