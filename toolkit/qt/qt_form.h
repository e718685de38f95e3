// The meter's top-level window on Qt: frameless, shaped, of a fixed size (which tiling window
// managers float), optionally a tool window with no taskbar entry, kept above others in place,
// moved by the window manager; minimised, or withdrawn where the window manager does not minimise.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "toolkit/form.h"

namespace tk::qt {

class QtForm;

class FormWidget final : public QWidget {
public:
    explicit FormWidget(QtForm& form);

protected:
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QtForm& form_;
};

class QtForm final : public Form {
public:
    explicit QtForm(const FormOptions& options);
    ~QtForm() override;

    QWidget& widget() { return *widget_; }

    int top() const override;
    int left() const override;
    void setTop(int top) override;
    void setLeft(int left) override;
    WindowState windowState() const override;
    void setWindowState(WindowState state) override;
    void setEllipticRegion(int left, int top, int right, int bottom) override;
    void showWindow(bool show) override;
    unsigned exStyle() const override;
    void setExStyle(unsigned style) override;
    void setTopMost(bool topMost) override;
    void releaseCapture() override;
    void systemMove(int x, int y) override;
    void show() override;
    bool visible() const override;

private:
    bool isToolWindow() const;
    // The window's own corner: where it is while on the screen, else where it is to go.
    QPoint place() const;
    // Every way of mapping the window goes through here: a window manager drops the EWMH states
    // of a withdrawn window, so they are set again before each map.
    void mapWindow();
    // Takes the window off the screen when the window manager left it in normal state after the
    // request to minimise (tiling ones have no minimised state), and the windows it owns that the
    // window manager left there.
    void withdrawIfNotIconic();

    std::unique_ptr<FormWidget> widget_;
    unsigned exStyle_ = kExAppWindow;
    bool topMost_ = false;
    QTimer iconifyCheck_;
    // Withdrawn in place of minimised: minimised to the program, mapped again to restore.
    bool withdrawn_ = false;
    std::optional<QPoint> hiddenAt_;  // its place when it was minimised or withdrawn
    // The windows it owns that were on the screen when it was minimised or withdrawn (the help
    // window), and their places: a window manager that minimises may hide them with their owner,
    // one that does not leaves them.
    struct OwnedOffScreen {
        QPointer<QWidget> window;
        QPoint place;
    };
    std::vector<OwnedOffScreen> withdrawnWithIt_;
    void takeOwnedOffScreen();
    void bringOwnedBack();
    // From a map until the window is first exposed, when it asks once more for the place it was
    // mapped at.
    class PlacementWatch final : public QObject {
    public:
        explicit PlacementWatch(QWidget& widget) : widget_(widget) {}
        void mapping(QPoint place);
        bool eventFilter(QObject* watched, QEvent* event) override;

    private:
        QWidget& widget_;
        bool active_ = false;
        QPoint place_;  // in the display's pixels
    };
    PlacementWatch placement_{*widget_};
    // A move the window makes itself where the window manager has none to offer (bspwm, awesome:
    // no _NET_WM_MOVERESIZE): as the window manager's would, it follows the pointer's travel from
    // where the pointer is when it starts until the left button comes up. Watches the native
    // window's mouse events, whichever widget they go to.
    class SelfMove final : public QObject {
    public:
        explicit SelfMove(QWidget& widget) : widget_(widget) {}
        void watch();
        void start(QPoint pointer);  // on the screen
        bool eventFilter(QObject* watched, QEvent* event) override;

    private:
        QWidget& widget_;
        bool active_ = false;
        QPoint pointerFrom_;
        QPoint windowFrom_;
    };
    SelfMove selfMove_{*widget_};
};

}  // namespace tk::qt
