#include "shell/unit1.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "help/unit2.h"
#include "meter/meter_tick.h"
#include "resources/app_icon.h"
#include "resources/dial_face.h"
#include "resources/menu_images.h"

namespace shell {

namespace Unit1 {
std::unique_ptr<tk::Bitmap> bgBitmap;
meter::NeedleState needles;
std::unique_ptr<audio::PeakMeter> peakMeter;
bool topFlg = false;
bool dragFlg = false;

void initialization() {
    bgBitmap.reset();
    needles = {};
    peakMeter.reset();
    topFlg = false;
    dragFlg = false;
}

void finalization() { peakMeter.reset(); }
}  // namespace Unit1

TForm1* Form1 = nullptr;
help::TForm2* Form2 = nullptr;

const char* const kStayOnTopOnCaption = "常に前面表示ON(&N)";
const char* const kStayOnTopOffCaption = "常に前面表示OFF(&F)";
const char* const kHideCaption = "非表示(&H)";
const char* const kShowCaption = "表示(&S)";

namespace {

constexpr unsigned kTimerIntervalMs = 10;
constexpr int kDialSize = 100;

}  // namespace

TForm1::TForm1(TApplication& application, audio::PeakMeterAcquirer acquirePeakMeter)
    : application_(application), toolkit_(application.toolkit()), acquirePeakMeter_(std::move(acquirePeakMeter)) {
    loadComponents();
    Form1 = this;
    application_.guarded(std::function<void()>([this] { FormCreate(this); }))();
}

TForm1::~TForm1() {
    // The meter outlives this window: it must not wake a timer that is gone.
    if (Unit1::peakMeter) Unit1::peakMeter->notifyOnChange(nullptr);
    // Components go before their window: the timer stops and the tray icon leaves the tray.
    TrayIcon1.reset();
    PopupMenu1.reset();
    Image2.reset();
    Timer1.reset();
    window_.reset();
    if (Form1 == this) Form1 = nullptr;
}

void TForm1::loadComponents() {
    window_ = toolkit_.createForm(tk::FormOptions{"Form1", 868, 751});

    Timer1 = toolkit_.createTimer(*window_);
    Timer1->setInterval(kTimerIntervalMs);
    Timer1->onTimer = [this] { Timer1Timer(this); };
    Timer1->setEnabled(true);

    Image2 = toolkit_.createImage(*window_, 0, 0, kDialSize, kDialSize);
    Image3 = resources::dialFace();

    ImageList1 = resources::menuImages();
    PopupMenu1 = toolkit_.createPopupMenu(*window_);
    PopupMenu1->setImages(ImageList1);
    const auto click = [this](void (TForm1::*handler)(void*)) {
        return application_.guarded(std::function<void()>([this, handler] { (this->*handler)(this); }));
    };
    Z1 = PopupMenu1->addItem("常に前面表示(&Z)", kImageHand, click(&TForm1::Z1Click));
    pophyouji = PopupMenu1->addItem("最小化(H)", kImageArrowDown, click(&TForm1::pophyoujiClick));
    pmHelp = PopupMenu1->addItem("バージョン＆ヘルプ(&V)", kImageHelpBook, click(&TForm1::pmHelpClick));
    N1 = PopupMenu1->addItem("-", tk::kNoImage, nullptr);
    EXIT1 = PopupMenu1->addItem("VUメーターの終了(&X)", kImageDoor, click(&TForm1::EXIT1Click));
    PopupMenu1->onPopup = click(&TForm1::PopupMenu1Popup);
    Image2->setPopupMenu(PopupMenu1.get());

    using MouseDown = std::function<void(tk::MouseButton, tk::ShiftState, int, int)>;
    using MouseMove = std::function<void(tk::ShiftState, int, int)>;
    Image2->onMouseDown = application_.guarded(MouseDown(
        [this](tk::MouseButton b, tk::ShiftState s, int x, int y) { Image2MouseDown(this, b, s, x, y); }));
    Image2->onMouseMove =
        application_.guarded(MouseMove([this](tk::ShiftState s, int x, int y) { Image2MouseMove(this, s, x, y); }));
    window_->onMouseDown = application_.guarded(MouseDown(
        [this](tk::MouseButton b, tk::ShiftState s, int x, int y) { FormMouseDown(this, b, s, x, y); }));
    window_->onMouseMove =
        application_.guarded(MouseMove([this](tk::ShiftState s, int x, int y) { FormMouseMove(this, s, x, y); }));
    window_->onShow = click(&TForm1::FormShow);
    window_->onCloseRequest = application_.guarded(std::function<void()>([this] { Close(); }));
    window_->onQueryEndSession = [this] {
        bool canClose = true;
        try {
            FormCloseQuery(this, canClose);
        } catch (const std::exception& error) {
            application_.HandleException(error);
            return false;
        }
        return canClose;
    };
    window_->onEndNow = [this] { endNow(); };

    TrayIcon1 = toolkit_.createTrayIcon(*window_);
    TrayIcon1->setIcon(resources::appIcon());
    TrayIcon1->setHint(application_.Title());
    TrayIcon1->setPopupMenu(PopupMenu1.get());
    TrayIcon1->onMouseDown = application_.guarded(MouseDown(
        [this](tk::MouseButton b, tk::ShiftState s, int x, int y) { TrayIcon1MouseDown(this, b, s, x, y); }));
    TrayIcon1->onHostAvailabilityChanged = application_.guarded(
        std::function<void(bool)>([this](bool available) { TrayIcon1HostChange(this, available); }));
    TrayIcon1->setVisible(true);
}

void TForm1::FormCreate(void* /*Sender*/) {
    Unit1::needles.shownR = 0;
    Unit1::needles.shownL = 0;
    help::TForm2::iniFileYomu(toolkit_, *window_);
    Unit1::bgBitmap = std::make_unique<tk::Bitmap>(Image3);

    // Off and on again around the acquisition, which restarts the timer's period.
    Timer1->setEnabled(false);
    Unit1::peakMeter.reset();
    if (acquirePeakMeter_) Unit1::peakMeter = acquirePeakMeter_();
    Timer1->setEnabled(true);

    // Not applied here: the first show flips it to false and applies that.
    Unit1::topFlg = true;

    window_->setEllipticRegion(1, 1, kDialSize, kDialSize);
    // Hidden while the style changes, so the taskbar drops the button it made for the window.
    window_->showWindow(false);
    window_->setExStyle((window_->exStyle() & ~unsigned{tk::kExAppWindow}) | tk::kExToolWindow);
    window_->showWindow(true);
}

void TForm1::Timer1Timer(void* /*Sender*/) {
    // A tick reports nothing: whatever fails, the next tick starts afresh.
    try {
        meter::FrameOutcome frame;
        const auto draw = [&](long double left, long double right) { frame = drawHari(this, left, right); };
        const bool ticked = meter::runMeterTick(Unit1::peakMeter.get(), peakBuf_, draw);
        if (ticked && Unit1::bgBitmap && onFrameDrawn) onFrameDrawn(Unit1::needles.shownL, Unit1::needles.shownR);
        if (stillTicks_.count(frame.still)) sleepUntilLevelsChange();
    } catch (...) {
    }
}

void TForm1::sleepUntilLevelsChange() {
    // Ticks with the same levels would change nothing on screen nor in the needles' values, so a
    // meter that can say when its levels change saves the idle machine a hundred wake-ups a second.
    tk::Timer* timer = Timer1.get();
    if (Unit1::peakMeter->notifyOnChange([timer] { timer->wakeFromAnyThread(); })) {
        Timer1->setEnabled(false);
        stillTicks_.reset();
    }
}

meter::FrameOutcome TForm1::drawHari(void* /*Sender*/, long double kakudoL, long double kakudoR) {
    return meter::drawHari(*Image2, Unit1::bgBitmap.get(), Unit1::needles, frameCache_, kakudoL, kakudoR);
}

void TForm1::FormCloseQuery(void* /*Sender*/, bool& /*CanClose*/) {
    Unit1::bgBitmap.reset();
    try {
        help::TForm2::iniFileKaku(toolkit_, *window_);
    } catch (...) {
        // The close will not happen and the meter goes on: give the needles a face again.
        Unit1::bgBitmap = std::make_unique<tk::Bitmap>(Image3);
        throw;
    }
}

void TForm1::endNow() {
    // Nobody can answer a box now and the end cannot be refused: the position is written if it can
    // be; if not, the reason goes to standard error, the old file stays as it was (a write replaces
    // it whole or not at all) and the exit status says that the position was not kept.
    Unit1::bgBitmap.reset();
    int exitCode = 0;
    try {
        help::TForm2::iniFileKaku(toolkit_, *window_);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", application_.Title().c_str(), errorBoxText(error.what()).c_str());
        exitCode = 1;
    }
    application_.Terminate(exitCode);
}

void TForm1::Close() {
    bool canClose = true;
    FormCloseQuery(this, canClose);
    if (canClose) application_.Terminate();
}

void TForm1::FormMouseDown(void*, tk::MouseButton, tk::ShiftState, int, int) {}

void TForm1::FormMouseMove(void*, tk::ShiftState, int, int) {}

void TForm1::EXIT1Click(void* /*Sender*/) { Close(); }

void TForm1::Z1Click(void* Sender) {
    Unit1::topFlg = !Unit1::topFlg;
    formstayon(Sender);
}

void TForm1::formstayon(void* /*Sender*/) { window_->setTopMost(Unit1::topFlg); }

void TForm1::FormShow(void* Sender) {
    window_->setWindowState(tk::WindowState::Normal);
    Z1Click(Sender);
}

void TForm1::PopupMenu1Popup(void* /*Sender*/) {
    // Each caption names what its item will do next.
    PopupMenu1->setCaption(Z1, Unit1::topFlg ? kStayOnTopOffCaption : kStayOnTopOnCaption);
    if (window_->windowState() == tk::WindowState::Normal) {
        PopupMenu1->setCaption(pophyouji, kHideCaption);
        PopupMenu1->setImageIndex(pophyouji, kImageArrowDown);
        // The meter has no taskbar button: without a tray icon nothing could bring it back.
        PopupMenu1->setEnabled(pophyouji, TrayIcon1->hostAvailable());
    } else {
        PopupMenu1->setCaption(pophyouji, kShowCaption);
        PopupMenu1->setImageIndex(pophyouji, kImageDoor);
        PopupMenu1->setEnabled(pophyouji, true);
    }
}

void TForm1::Image2MouseDown(void* /*Sender*/, tk::MouseButton /*Button*/, tk::ShiftState /*Shift*/, int X, int Y) {
    XX = X;
    YY = Y;
    Unit1::dragFlg = true;
}

void TForm1::Image2MouseMove(void* /*Sender*/, tk::ShiftState Shift, int X, int Y) {
    if ((Shift & tk::kLeftButton) != 0 && (X != XX || Y != YY) && Unit1::dragFlg) {
        window_->releaseCapture();
        window_->systemMove(X, Y);
        Unit1::dragFlg = false;
    }
}

void TForm1::toggleMinimized() {
    window_->setWindowState(window_->windowState() == tk::WindowState::Normal ? tk::WindowState::Minimized
                                                                             : tk::WindowState::Normal);
}

void TForm1::pophyoujiClick(void* /*Sender*/) { toggleMinimized(); }

void TForm1::TrayIcon1MouseDown(void* /*Sender*/, tk::MouseButton Button, tk::ShiftState, int, int) {
    if (Button == tk::MouseButton::Left) toggleMinimized();
}

void TForm1::TrayIcon1HostChange(void* /*Sender*/, bool Available) {
    // The tray icon was the only way back to a minimised meter.
    if (!Available && window_->windowState() == tk::WindowState::Minimized)
        window_->setWindowState(tk::WindowState::Normal);
}

void TForm1::pmHelpClick(void* /*Sender*/) {
    if (Form2 == nullptr) return;
    if (Form2->Visible())
        Form2->SetFocus();
    else
        Form2->ShowModal();
}

}  // namespace shell
