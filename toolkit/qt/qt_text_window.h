// The help window on Qt: a dialog owned by the meter window that opens beside it, at its own size
// or maximised, holding a read-only, unwrapped text box with both scroll bars; on a screen too
// small for it, it fits the screen and the scroll bars reach the rest.
#pragma once

#include <QDialog>
#include <QPlainTextEdit>

#include <memory>
#include <optional>

#include "toolkit/text_window.h"

namespace tk::qt {

class QtTextWindow final : public TextWindow {
public:
    QtTextWindow(QWidget& owner, const TextWindowOptions& options);
    ~QtTextWindow() override;

    bool visible() const override { return dialog_.isVisible(); }
    void setFocus() override;
    void showModal() override;

    // The text box, built on first use.
    QPlainTextEdit& textBox();
    QDialog& dialog() { return dialog_; }

    // Makes the window, frame included, no larger than the available part of its screen and, once
    // it is shown, moves it onto it. Runs before each opening and again when the window manager's
    // frame turns out other than assumed (it is only known once the window has been framed).
    void fitOntoScreen();

private:
    class FrameWatch;

    // What the window manager's frame adds to the client area (nothing before it is framed).
    QSize frameSize() const;

    QDialog dialog_;
    TextWindowOptions options_;
    QPlainTextEdit* text_ = nullptr;  // owned by the dialog once built
    std::unique_ptr<FrameWatch> frameWatch_;
    QSize fittedFrame_;  // the frame the last fit allowed for
    std::optional<QPoint> closedAt_;  // its client area where it was last closed: its place for the run
    bool placed_ = false;              // its first place beside the meter is taken, frame and all
};

}  // namespace tk::qt
