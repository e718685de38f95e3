/*
 * Builds the Qt versions of the toolkit's windows and components and ties the program's ending to
 * Qt's event loop. prepareEnvironment() has to run before the QApplication exists, the QtToolkit
 * constructor after it, since it connects to qApp. A termination signal travels through a socket
 * pair into the loop, calls the main form's onEndNow and quits; the session manager's request asks
 * onQueryEndSession instead and can be cancelled. Both go to the first form createForm() made,
 * held as a raw pointer because the caller owns the form.
 */
#include "toolkit/qt/qt_toolkit.h"

#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QKeySequence>
#include <QMessageBox>
#include <QScreen>
#include <QSessionManager>
#include <QShortcut>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "settings/posix/posix_settings_file.h"
#include "toolkit/qt/qt_form.h"
#include "toolkit/qt/qt_image.h"
#include "toolkit/qt/qt_popup_menu.h"
#include "toolkit/qt/qt_text_window.h"
#include "toolkit/qt/qt_timer.h"
#include "toolkit/qt/qt_tray_icon.h"

namespace tk::qt {
namespace {

// Unchecked cast: it relies on the forms passed in having come from createForm(), which makes
// QtForm objects.
QtForm& qtForm(Form& form) { return static_cast<QtForm&>(form); }

std::string readExePath() {
    std::string path(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0) return {};
    // readlink() adds no terminating null, so its count sets the length: for "/opt/a/b" it returns
    // 8 and the 4096 bytes shrink to 8.
    path.resize(static_cast<std::size_t>(n));
    return path;
}

// Looks the home directory up in the user database by real user ID; empty if there is no entry.
std::string passwordHome() {
    const passwd* entry = ::getpwuid(::getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

}  // namespace

void prepareEnvironment() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // Unset, empty or starting with "wayland" (also "wayland-egl") becomes xcb; another choice,
    // such as "offscreen", stands.
    if (!platform || !*platform || std::strncmp(platform, "wayland", 7) == 0) ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    ::unsetenv("QT_SCALE_FACTOR");
    ::unsetenv("QT_SCREEN_SCALE_FACTORS");
    ::unsetenv("QT_AUTO_SCREEN_SCALE_FACTOR");
}

// The self-pipe that turns an asynchronous signal into an event of the message loop.
class QtToolkit::SignalPipe {
public:
    explicit SignalPipe(std::function<void()> onSignal) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds_) != 0) return;
        writeEnd_ = fds_[1];
        notifier_ = std::make_unique<QSocketNotifier>(fds_[0], QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this, handler = std::move(onSignal)] {
            char drain[16];
            // The socket does not block, so read() fails once it is empty and ends the loop. Three
            // signals that came in before this ran leave three bytes, and the handler is called
            // once for them.
            while (::read(fds_[0], drain, sizeof drain) > 0) {
            }
            handler();
        });
        struct sigaction action {};
        action.sa_handler = &SignalPipe::onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        // Installed last, when the notifier is already there to pick up the byte; the former
        // actions are kept for the destructor.
        for (std::size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &action, &previous_[i]);
        installed_ = true;
    }
    // The old handlers return first, so that no new signal writes to a closed descriptor; the
    // notifier goes before the socket it watches.
    ~SignalPipe() {
        if (installed_) {
            for (std::size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &previous_[i], nullptr);
        }
        writeEnd_ = -1;
        notifier_.reset();
        for (int fd : fds_) {
            if (fd >= 0) ::close(fd);
        }
    }
    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;

private:
    static constexpr std::array<int, 3> kSignals{SIGTERM, SIGINT, SIGHUP};
    // Runs in signal context, where few calls are allowed; write() is one. errno is put back
    // because the interrupted code may be about to read it. A full socket makes the write fail
    // instead of blocking, and the bytes already waiting still wake the loop.
    static void onSignal(int) {
        const int saved = errno;
        const char byte = 1;
        if (writeEnd_ >= 0) [[maybe_unused]] auto n = ::write(writeEnd_, &byte, 1);
        errno = saved;
    }

    // Static because a signal handler is given no object, which limits the process to one
    // SignalPipe at a time.
    static inline volatile int writeEnd_ = -1;
    int fds_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
    std::array<struct sigaction, 3> previous_{};
    bool installed_ = false;
};

QtToolkit::QtToolkit(std::string settingsPath)
    : settingsPath_(std::move(settingsPath)), context_(std::make_unique<QObject>()) {
    if (settingsPath_.empty()) {
        settingsPath_ = settings::posix::settingsPathFor(settings::posix::programNameOf(readExePath()),
                                                         std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"),
                                                         passwordHome());
    }
    // Windows closing, hiding or minimising never end the program; only the exit item does.
    QApplication::setQuitOnLastWindowClosed(false);
    signals_ = std::make_unique<SignalPipe>([this] { endNowRequested(); });
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, context_.get(), [this](QSessionManager& manager) {
        // The session's end is held up only if the form has a handler and it answers false.
        if (mainForm_ && mainForm_->onQueryEndSession && !mainForm_->onQueryEndSession()) manager.cancel();
    });
}

QtToolkit::~QtToolkit() = default;

void QtToolkit::endNowRequested() {
    if (mainForm_ && mainForm_->onEndNow) mainForm_->onEndNow();
    // Also where a box or the help window runs a loop of its own: exit() ends every loop.
    quitMessageLoop();
}

std::unique_ptr<Form> QtToolkit::createForm(const FormOptions& options) {
    auto form = std::make_unique<QtForm>(options);
    if (!mainForm_) mainForm_ = form.get();  // the first form is the main window, as in VCL
    return form;
}

std::unique_ptr<Image> QtToolkit::createImage(Form& parent, int x, int y, int width, int height) {
    return std::make_unique<QtImage>(qtForm(parent).widget(), x, y, width, height);
}

std::unique_ptr<Timer> QtToolkit::createTimer(Form&) { return std::make_unique<QtTimer>(); }

std::unique_ptr<PopupMenu> QtToolkit::createPopupMenu(Form&) { return std::make_unique<QtPopupMenu>(); }

std::unique_ptr<TrayIcon> QtToolkit::createTrayIcon(Form&) { return std::make_unique<QtTrayIcon>(); }

std::unique_ptr<TextWindow> QtToolkit::createTextWindow(Form& owner, const TextWindowOptions& options) {
    return std::make_unique<QtTextWindow>(qtForm(owner).widget(), options);
}

std::unique_ptr<SettingsFile> QtToolkit::openSettingsFile(const std::string& fileName) {
    return std::make_unique<settings::posix::PosixSettingsFile>(fileName);
}

std::string QtToolkit::exePath() const { return readExePath(); }

// Whole screens, panels included: geometry() rather than availableGeometry().
std::vector<MonitorInfo> QtToolkit::monitors() const {
    std::vector<MonitorInfo> result;
    for (const QScreen* screen : QGuiApplication::screens()) {  // the primary screen comes first
        const QRect g = screen->geometry();
        result.push_back({g.x(), g.y(), g.width(), g.height()});
    }
    return result;
}

// Blocks in a loop of its own until the box is closed. The shortcut is the box's child yet lives
// on the stack, so it must be declared after the box: destroyed first, it detaches itself and the
// box does not try to delete it.
void QtToolkit::showErrorBox(const std::string& message, const std::string& title) {
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(title), QString::fromStdString(message),
                    QMessageBox::Ok);
    // Ctrl+C copies the box's title and text as the Windows message box does, so a user can paste
    // the path it names (Qt's own box copies nothing outside Windows).
    QShortcut copy(QKeySequence::Copy, &box);
    QObject::connect(&copy, &QShortcut::activated, [&box] {
        const QString rule = QStringLiteral("---------------------------\n");
        QGuiApplication::clipboard()->setText(rule + box.windowTitle() + QLatin1Char('\n') + rule + box.text() +
                                              QLatin1Char('\n') + rule);
    });
    box.exec();
}

void QtToolkit::runMessageLoop() { QApplication::exec(); }

void QtToolkit::quitMessageLoop() {
    // exit() rather than quit(): Qt 6's quit() first asks every window to close, and the meter
    // window answers a close request by asking the program, which is what brought us here.
    QCoreApplication::exit(0);
}

}  // namespace tk::qt
