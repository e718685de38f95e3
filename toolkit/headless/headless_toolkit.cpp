/*
 * Stands in for the desktop with objects that keep their state in memory and write calls into the
 * toolkit's one ordered log. The create methods build each object with a reference back to the
 * toolkit and put a plain pointer to it in a public slot, through which a test drives it; the
 * caller owns the object, and its destructor clears the slot. The toolkit must therefore outlive
 * all it creates. Control passes to a test through one-shot scripts run by the message loop, the
 * modal window and the error box, and returns when the script does.
 */
#include "toolkit/headless/headless_toolkit.h"

#include <algorithm>
#include <cstdio>

namespace tk::headless {

namespace {

const char* stateName(WindowState state) {
    switch (state) {
        case WindowState::Normal: return "Normal";
        case WindowState::Minimized: return "Minimized";
        case WindowState::Maximized: return "Maximized";
    }
    return "?";
}

// Upper-case digits without padding, so 128 gives "0x80". With a 32-bit unsigned the longest
// result is ten characters and the terminator, which fits the buffer.
std::string hex(unsigned value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", value);
    return buf;
}

// Section and key names compare without regard to case, as in Windows ini files.
std::string lower(std::string text) {
    // Only A to Z change, whatever the locale; other bytes, such as those of UTF-8 letters, pass
    // through untouched. "Top" and "TOP" both become "top".
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return text;
}

// Holds only a file name; the values live in the toolkit's settingsFiles. A write is stored at
// once, so closing has nothing to flush and a second object with the same name sees it.
class HeadlessSettingsFile : public SettingsFile {
public:
    HeadlessSettingsFile(HeadlessToolkit& toolkit, std::string fileName)
        : toolkit_(toolkit), fileName_(std::move(fileName)) {
        toolkit_.record("Settings: Open(" + fileName_ + ")");
    }
    ~HeadlessSettingsFile() override { toolkit_.record("Settings: Close"); }

    const std::string& fileName() const override { return fileName_; }

    std::string readString(const std::string& section, const std::string& key,
                           const std::string& fallback) override {
        toolkit_.record("Settings: Read(" + section + "," + key + ")");
        // Each level is looked up with find, not [], so reading a missing file, section or key
        // leaves the storage unchanged and yields the fallback.
        const auto file = toolkit_.settingsFiles.find(fileName_);
        if (file == toolkit_.settingsFiles.end()) return fallback;
        const auto sec = file->second.find(lower(section));
        if (sec == file->second.end()) return fallback;
        const auto value = sec->second.find(lower(key));
        if (value == sec->second.end()) return fallback;
        // Cuts a long stored value to kSettingsValueMaxChars - 1 characters. The stored value
        // stays whole, and a fallback is returned uncut.
        return value->second.substr(0, kSettingsValueMaxChars - 1);
    }

    bool writeString(const std::string& section, const std::string& key, const std::string& value) override {
        const auto& failing = toolkit_.failingWriteKeys;
        const bool fails = std::find(failing.begin(), failing.end(), key) != failing.end() ||
                           std::find(failing.begin(), failing.end(), "*") != failing.end();
        // Logged before anything is stored, with the names as the caller spelled them; a refused
        // write leaves the same entry with " failed" at its end.
        toolkit_.record("Settings: Write(" + section + "," + key + "," + value + ")" + (fails ? " failed" : ""));
        if (fails) return false;
        // The [] operators create a missing file, section or key. Writing "Main", "Top" stores
        // under "main", "top", which is where readString looks.
        toolkit_.settingsFiles[fileName_][lower(section)][lower(key)] = value;
        return true;
    }

private:
    HeadlessToolkit& toolkit_;
    std::string fileName_;
};

}  // namespace

// ---- Form

HeadlessForm::~HeadlessForm() {
    toolkit_.record("Form: Destroy(" + options_.caption + ")");
    // The slot keeps the first form, so destroying another one must leave it alone. Once cleared,
    // the next form created takes it.
    if (toolkit_.form == this) toolkit_.form = nullptr;
}

void HeadlessForm::setTop(int top) {
    top_ = top;
    toolkit_.record("Form: Top=" + std::to_string(top));
}

void HeadlessForm::setLeft(int left) {
    left_ = left;
    toolkit_.record("Form: Left=" + std::to_string(left));
}

void HeadlessForm::setWindowState(WindowState state) {
    state_ = state;
    toolkit_.record(std::string("Form: WindowState=") + stateName(state));
}

void HeadlessForm::setEllipticRegion(int left, int top, int right, int bottom) {
    hasRegion_ = true;
    region_[0] = left;
    region_[1] = top;
    region_[2] = right;
    region_[3] = bottom;
    toolkit_.record("Form: SetWindowRgn(" + std::to_string(left) + "," + std::to_string(top) + "," +
                    std::to_string(right) + "," + std::to_string(bottom) + ")");
}

// With the region 0,0,100,100 the centre is 50 and both radii are 50. Point (50,0) gives 0.01² +
// 0.99², about 0.98, and is inside; the corner (0,0) gives about 1.96 and is outside.
bool HeadlessForm::hitTest(int x, int y) const {
    if (!hasRegion_) return x >= 0 && y >= 0 && x < options_.clientWidth && y < options_.clientHeight;
    // Pixel centres inside the ellipse inscribed in the region's rectangle.
    const double cx = (region_[0] + region_[2]) / 2.0;
    const double cy = (region_[1] + region_[3]) / 2.0;
    const double rx = (region_[2] - region_[0]) / 2.0;
    const double ry = (region_[3] - region_[1]) / 2.0;
    const double dx = (x + 0.5 - cx) / rx;
    const double dy = (y + 0.5 - cy) / ry;
    return dx * dx + dy * dy <= 1.0;
}

void HeadlessForm::showWindow(bool show) {
    visible_ = show;
    toolkit_.record(show ? "Form: ShowWindow(SW_SHOW)" : "Form: ShowWindow(SW_HIDE)");
}

void HeadlessForm::setExStyle(unsigned style) {
    exStyle_ = style;
    toolkit_.record("Form: SetExStyle(" + hex(style) + ")");
}

void HeadlessForm::setTopMost(bool topMost) {
    // Changes the topmost bit alone and keeps the other style bits. The form also becomes visible
    // either way, without a Show entry or a call to onShow.
    exStyle_ = topMost ? (exStyle_ | kExTopmost) : (exStyle_ & ~unsigned{kExTopmost});
    visible_ = true;
    toolkit_.record(topMost ? "Form: SetWindowPos(HWND_TOPMOST)" : "Form: SetWindowPos(HWND_NOTOPMOST)");
}

void HeadlessForm::releaseCapture() { toolkit_.record("Form: ReleaseCapture"); }

void HeadlessForm::systemMove(int x, int y) {
    toolkit_.record("Form: SystemMove(" + std::to_string(x) + "," + std::to_string(y) + ")");
}

void HeadlessForm::show() {
    // State and log are updated first, so an onShow handler finds the form visible and its own
    // entries follow "Form: Show".
    visible_ = true;
    toolkit_.record("Form: Show");
    if (onShow) onShow();
}

// ---- Popup menu

HeadlessPopupMenu::~HeadlessPopupMenu() {
    // The slot holds the newest menu; destroying an older one must not clear it.
    if (toolkit_.menu == this) toolkit_.menu = nullptr;
}

int HeadlessPopupMenu::addItem(const std::string& caption, int imageIndex, std::function<void()> onClick) {
    items_.push_back(Item{caption, imageIndex, std::move(onClick), true});
    // Items are only ever appended, so the returned index stays valid for the menu's whole life.
    return static_cast<int>(items_.size()) - 1;
}

void HeadlessPopupMenu::popup(int screenX, int screenY) {
    // The handler runs before the opening is counted and logged, so it can still adjust captions,
    // images or enabled states, and its log entries come before "Menu: Popup".
    if (onPopup) onPopup();
    ++timesOpened_;
    toolkit_.record("Menu: Popup(" + std::to_string(screenX) + "," + std::to_string(screenY) + ")");
}

void HeadlessPopupMenu::click(int index) {
    // The click is logged even when the item is disabled. An index out of range throws from at()
    // before anything is logged.
    toolkit_.record("Menu: Click(" + items_.at(index).caption + ")");
    // As on a real menu, a greyed item ignores the click.
    if (!items_.at(index).enabled) return;
    if (items_.at(index).onClick) items_.at(index).onClick();
}

// ---- Image

HeadlessImage::HeadlessImage(HeadlessToolkit& toolkit, int width, int height)
    : toolkit_(toolkit), width_(width), height_(height), picture_(width, height), canvas_(picture_) {}

HeadlessImage::~HeadlessImage() {
    if (toolkit_.image == this) toolkit_.image = nullptr;
}

void HeadlessImage::assignPicture(const Bitmap& picture) {
    // Copies into the same object because canvas_ holds a reference to picture_. Clearing the
    // operations starts a new frame; the canvas keeps its pen and current point.
    picture_ = picture;
    canvas_.clearOps();
}

// The canvas draws straight into picture_, so there are no pixels to transfer here.
void HeadlessImage::repaint(PictureVersion version) {
    ++repaints_;
    shownVersion_ = version;
}

void HeadlessImage::rightClick(int x, int y) {
    if (onMouseDown) onMouseDown(MouseButton::Right, kRightButton, x, y);
    if (menu_ != nullptr) menu_->popup(x, y);
}

// ---- Timer

HeadlessTimer::~HeadlessTimer() {
    toolkit_.record("Timer: Destroy");
    if (toolkit_.timer == this) toolkit_.timer = nullptr;
}

void HeadlessTimer::setEnabled(bool enabled) {
    enabled_ = enabled;
    toolkit_.record(enabled ? "Timer: On" : "Timer: Off");
}

void HeadlessTimer::fire() {
    // A tick on a stopped timer is dropped, not saved until the timer is enabled again.
    if (enabled_ && onTimer) onTimer();
}

bool HeadlessTimer::deliverWake() {
    // Reads and clears the request in one atomic step. Several wakes before this call count as
    // one, and a wake that arrives later waits for the next call.
    if (!wakePending_.exchange(false)) return false;
    // A running timer will tick anyway, so the wake is used up without an extra onTimer call.
    if (enabled_) return true;
    // Set before onTimer runs, so a handler that stops the timer again has the last word.
    enabled_ = true;
    toolkit_.record("Timer: Woken");
    if (onTimer) onTimer();
    return true;
}

// ---- Tray icon

HeadlessTrayIcon::~HeadlessTrayIcon() {
    if (visible_) toolkit_.record("Tray: Remove");
    if (toolkit_.tray == this) toolkit_.tray = nullptr;
}

void HeadlessTrayIcon::setVisible(bool visible) {
    // Only a change is logged, so repeated calls with the same value add no entries.
    if (visible != visible_) toolkit_.record(visible ? "Tray: Add" : "Tray: Remove");
    visible_ = visible;
}

void HeadlessTrayIcon::setHostAvailable(bool available) {
    if (available == hostAvailable_) return;
    // Stored before the callback, so a handler that asks hostAvailable() gets the new answer.
    hostAvailable_ = available;
    toolkit_.record(available ? "Tray: Host came" : "Tray: Host gone");
    if (onHostAvailabilityChanged) onHostAvailabilityChanged(available);
}

void HeadlessTrayIcon::press(MouseButton button) {
    if (onMouseDown) onMouseDown(button, 0, 0, 0);
}

void HeadlessTrayIcon::rightClick() {
    press(MouseButton::Right);
    // Logged between the press and the menu, which lets a test check that order.
    toolkit_.record("Tray: Foreground");
    if (menu_ != nullptr) menu_->popup(0, 0);
}

// ---- Text window

HeadlessTextWindow::~HeadlessTextWindow() {
    toolkit_.record("TextWindow: Destroy");
    if (toolkit_.textWindow == this) toolkit_.textWindow = nullptr;
}

void HeadlessTextWindow::setFocus() { toolkit_.record("TextWindow: SetFocus"); }

void HeadlessTextWindow::showModal() {
    toolkit_.record("TextWindow: ShowModal");
    visible_ = true;
    if (toolkit_.onModal) {
        // The script may itself open the window again; that call must find it visible.
        auto script = std::move(toolkit_.onModal);
        // A moved-from std::function has an unspecified value, so it is emptied explicitly. Each
        // script runs once, and one set by the running script is kept for the next showModal.
        toolkit_.onModal = nullptr;
        script();
    }
    // The user closed it.
    visible_ = false;
    toolkit_.record("TextWindow: Closed");
}

// ---- Toolkit

HeadlessToolkit::HeadlessToolkit() = default;

std::unique_ptr<Form> HeadlessToolkit::createForm(const FormOptions& options) {
    auto created = std::make_unique<HeadlessForm>(*this, options);
    record("Form: Create(" + options.caption + ")");
    // Later forms do not replace the first, unlike the other slots, which follow the newest
    // object.
    if (form == nullptr) form = created.get();
    return created;
}

std::unique_ptr<Image> HeadlessToolkit::createImage(Form&, int, int, int width, int height) {
    auto created = std::make_unique<HeadlessImage>(*this, width, height);
    image = created.get();
    return created;
}

std::unique_ptr<Timer> HeadlessToolkit::createTimer(Form&) {
    auto created = std::make_unique<HeadlessTimer>(*this);
    timer = created.get();
    return created;
}

std::unique_ptr<PopupMenu> HeadlessToolkit::createPopupMenu(Form&) {
    auto created = std::make_unique<HeadlessPopupMenu>(*this);
    menu = created.get();
    return created;
}

std::unique_ptr<TrayIcon> HeadlessToolkit::createTrayIcon(Form&) {
    auto created = std::make_unique<HeadlessTrayIcon>(*this);
    tray = created.get();
    return created;
}

std::unique_ptr<TextWindow> HeadlessToolkit::createTextWindow(Form& owner, const TextWindowOptions& options) {
    auto created = std::make_unique<HeadlessTextWindow>(*this, owner, options);
    record("TextWindow: Create(" + options.caption + ")");
    textWindow = created.get();
    return created;
}

std::unique_ptr<SettingsFile> HeadlessToolkit::openSettingsFile(const std::string& fileName) {
    return std::make_unique<HeadlessSettingsFile>(*this, fileName);
}

void HeadlessToolkit::showErrorBox(const std::string& message, const std::string& title) {
    // The box is stored and logged before the script runs, so the script can already inspect it.
    errorBoxes.emplace_back(message, title);
    record("ErrorBox(" + message + "," + title + ")");
    if (onErrorBox) {
        auto script = std::move(onErrorBox);
        onErrorBox = nullptr;
        script();
    }
}

void HeadlessToolkit::runMessageLoop() {
    record("Loop: Run");
    if (onMessageLoop) {
        // Taken out before the call, so the script can install another for a later run. With no
        // script the loop ends at once.
        auto script = std::move(onMessageLoop);
        onMessageLoop = nullptr;
        script();
    }
    record("Loop: End");
}

void HeadlessToolkit::quitMessageLoop() {
    // Only sets the flag and logs; a running script is not interrupted and the loop still ends
    // when it returns.
    quitRequested = true;
    record("Loop: Quit");
}

int HeadlessToolkit::logIndex(const std::string& entry) const {
    const auto found = std::find(log.begin(), log.end(), entry);
    // Entries must match in full, and repeats after the first are not seen. Comparing two indexes
    // tells which entry came first, provided neither is -1.
    return found == log.end() ? -1 : static_cast<int>(found - log.begin());
}

}  // namespace tk::headless
