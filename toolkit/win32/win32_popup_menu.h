// The context menu: a native popup menu whose items carry captions and 32-bpp images, tracked at
// the pointer and answering with the chosen item.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "toolkit/popup_menu.h"
#include "toolkit/win32/win32_handles.h"

namespace tk::win32 {

class Win32Form;

class Win32PopupMenu : public PopupMenu {
public:
    explicit Win32PopupMenu(Win32Form& owner);
    ~Win32PopupMenu() override;

    void setImages(const ImageList& images) override;
    int addItem(const std::string& caption, int imageIndex, std::function<void()> onClick) override;
    std::string caption(int index) const override;
    void setCaption(int index, const std::string& caption) override;
    int imageIndex(int index) const override;
    void setImageIndex(int index, int imageIndex) override;
    bool enabled(int index) const override;
    void setEnabled(int index, bool enabled) override;
    void popup(int screenX, int screenY) override;

    HMENU menu() const { return menu_.get(); }
    // The bitmap the menu draws for an image index; null for kNoImage or an unknown index.
    HBITMAP imageBitmap(int imageIndex) const;

    // Command identifiers are the item index plus this, so that 0 stays "nothing chosen".
    static constexpr UINT kFirstCommand = 1;

private:
    struct Item {
        std::string caption;
        int imageIndex;
        std::function<void()> onClick;
        bool separator;
        bool enabled;
    };
    void applyImage(int index);

    Win32Form& owner_;
    // The menu refers to these bitmaps without owning them, so they must outlive it: declared
    // before the menu, destroyed after it.
    std::vector<UniqueBitmap> images_;
    UniqueMenu menu_;
    std::vector<Item> items_;
};

}  // namespace tk::win32
