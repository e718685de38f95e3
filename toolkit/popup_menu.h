// A context menu whose items carry a caption and an image index, and whose captions may change
// each time it opens.
#pragma once

#include <functional>
#include <string>

#include "toolkit/image_list.h"

namespace tk {

constexpr int kNoImage = -1;

class PopupMenu {
public:
    virtual ~PopupMenu() = default;

    virtual void setImages(const ImageList& images) = 0;
    // Captions are UTF-8 and may carry an accelerator after '&'; "-" makes a separator.
    // Returns the new item's index.
    virtual int addItem(const std::string& caption, int imageIndex, std::function<void()> onClick) = 0;

    virtual std::string caption(int index) const = 0;
    virtual void setCaption(int index, const std::string& caption) = 0;
    virtual int imageIndex(int index) const = 0;
    virtual void setImageIndex(int index, int imageIndex) = 0;
    // A disabled item shows greyed and cannot be chosen, neither by the mouse nor by its key.
    virtual bool enabled(int index) const = 0;
    virtual void setEnabled(int index, bool enabled) = 0;

    // Runs onPopup, then shows the menu with its top-left corner at the given screen point.
    virtual void popup(int screenX, int screenY) = 0;

    std::function<void()> onPopup;
};

}  // namespace tk
