// The context menu on Qt: a QMenu whose actions follow the toolkit's items.
#pragma once

#include <QIcon>
#include <QMenu>
#include <vector>

#include "toolkit/popup_menu.h"

namespace tk::qt {

// Keeps a context menu as one QMenu plus a list of items that callers address by index, each item
// pointing at its QAction in that menu. The tray icon takes the QMenu itself through menu() and
// hands it to Qt.
class QtPopupMenu final : public PopupMenu {
public:
    QtPopupMenu();
    ~QtPopupMenu() override;

    void setImages(const ImageList& images) override;
    int addItem(const std::string& caption, int imageIndex, std::function<void()> onClick) override;
    std::string caption(int index) const override;
    void setCaption(int index, const std::string& caption) override;
    int imageIndex(int index) const override;
    void setImageIndex(int index, int imageIndex) override;
    bool enabled(int index) const override;
    void setEnabled(int index, bool enabled) override;
    void popup(int screenX, int screenY) override;

    QMenu& menu() { return menu_; }

private:
    struct Item {
        std::string caption;
        int imageIndex;
        QAction* action;  // owned by the menu
    };
    QIcon iconFor(int imageIndex) const;

    QMenu menu_;
    std::vector<QIcon> icons_;
    // Declared after menu_ and so destroyed before it: no item outlives the action it points to.
    std::vector<Item> items_;
};

}  // namespace tk::qt
