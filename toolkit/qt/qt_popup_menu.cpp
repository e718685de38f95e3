/*
 * Implements the popup menu on a QMenu. Each entry is kept as a record of caption, image index and
 * action, and the record's position is the index callers use. Getters for caption and image answer
 * from the record, setters update record and action together, and the enabled state lives in the
 * action alone.
 */
#include "toolkit/qt/qt_popup_menu.h"

#include <QPixmap>

#include "toolkit/qt/qimage_conversion.h"

namespace tk::qt {

QtPopupMenu::QtPopupMenu() {
    // Whoever opens the menu (the dial, or the tray host itself), the captions are brought up to
    // date just before it shows.
    QObject::connect(&menu_, &QMenu::aboutToShow, [this] {
        // Runs synchronously, so captions set here are in place before the menu appears.
        if (onPopup) onPopup();
    });
}

QtPopupMenu::~QtPopupMenu() = default;

void QtPopupMenu::setImages(const ImageList& images) {
    icons_.clear();
    for (const Bitmap& image : images.images) {
        icons_.emplace_back(QPixmap::fromImage(toQImage(image, Alpha::Use)));
    }
    // Items added before the images arrived, or under an earlier list, get their icons here, so
    // the two calls may come in either order.
    for (Item& item : items_) {
        if (item.action && !item.action->isSeparator()) item.action->setIcon(iconFor(item.imageIndex));
    }
}

QIcon QtPopupMenu::iconFor(int imageIndex) const {
    // kNoImage and indexes past the list give an empty icon; with three images, only 0 to 2 pass.
    if (imageIndex < 0 || static_cast<std::size_t>(imageIndex) >= icons_.size()) return {};
    return icons_[static_cast<std::size_t>(imageIndex)];
}

int QtPopupMenu::addItem(const std::string& caption, int imageIndex, std::function<void()> onClick) {
    QAction* action = nullptr;
    if (caption == "-") {
        action = menu_.addSeparator();
    } else {
        // Qt reads '&' as the accelerator marker, exactly as Windows menus do.
        action = menu_.addAction(iconFor(imageIndex), QString::fromStdString(caption));
        // An empty handler is not connected, since calling an empty std::function throws.
        if (onClick) QObject::connect(action, &QAction::triggered, [handler = std::move(onClick)] { handler(); });
    }
    // Separators take an index too: after one item and a separator, the next item gets 2.
    items_.push_back({caption, imageIndex, action});
    return static_cast<int>(items_.size()) - 1;
}

std::string QtPopupMenu::caption(int index) const { return items_.at(static_cast<std::size_t>(index)).caption; }

void QtPopupMenu::setCaption(int index, const std::string& caption) {
    Item& item = items_.at(static_cast<std::size_t>(index));
    item.caption = caption;
    // A separator stays one whatever its caption becomes; only the record changes.
    if (!item.action->isSeparator()) item.action->setText(QString::fromStdString(caption));
}

int QtPopupMenu::imageIndex(int index) const { return items_.at(static_cast<std::size_t>(index)).imageIndex; }

void QtPopupMenu::setImageIndex(int index, int imageIndex) {
    Item& item = items_.at(static_cast<std::size_t>(index));
    item.imageIndex = imageIndex;
    if (!item.action->isSeparator()) item.action->setIcon(iconFor(imageIndex));
}

bool QtPopupMenu::enabled(int index) const { return items_.at(static_cast<std::size_t>(index)).action->isEnabled(); }

void QtPopupMenu::setEnabled(int index, bool enabled) {
    items_.at(static_cast<std::size_t>(index)).action->setEnabled(enabled);
}

void QtPopupMenu::popup(int screenX, int screenY) {
    // aboutToShow runs onPopup before the menu is laid out and shown.
    menu_.popup(QPoint(screenX, screenY));
}

}  // namespace tk::qt
