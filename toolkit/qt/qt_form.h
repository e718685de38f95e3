// The meter's top-level window on Qt: frameless, shaped, optionally a tool window with no taskbar
// entry, kept above others in place, moved by the window manager.
#pragma once

#include <QWidget>
#include <memory>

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
    // Every way of mapping the window goes through here: a window manager drops the EWMH states
    // of a withdrawn window, so they are set again before each map.
    void mapWindow();

    std::unique_ptr<FormWidget> widget_;
    unsigned exStyle_ = kExAppWindow;
    bool topMost_ = false;
};

}  // namespace tk::qt
