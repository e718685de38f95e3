// The help window on Qt: a fixed-size dialog owned by the meter window, holding a read-only,
// unwrapped text box with both scroll bars.
#pragma once

#include <QDialog>
#include <QPlainTextEdit>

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

private:
    QDialog dialog_;
    TextWindowOptions options_;
    QPlainTextEdit* text_ = nullptr;  // owned by the dialog once built
};

}  // namespace tk::qt
