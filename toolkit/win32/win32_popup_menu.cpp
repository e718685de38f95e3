/*
 * Keeps a native popup menu and a list of items in step: an item's index is its position in both,
 * and its command identifier is that index plus kFirstCommand. Items are only ever appended, so an
 * index from addItem stays valid. The setters change the list entry first and then the menu entry
 * at the same position. Showing the menu blocks until it closes, then turns the returned
 * identifier back into an index and runs that item's handler.
 */
#include "toolkit/win32/win32_popup_menu.h"

#include <stdexcept>

#include "toolkit/win32/dib.h"
#include "toolkit/win32/text_conversion.h"
#include "toolkit/win32/win32_form.h"

namespace tk::win32 {

Win32PopupMenu::Win32PopupMenu(Win32Form& owner) : owner_(owner), menu_(CreatePopupMenu()) {
    if (!menu_) throw std::runtime_error("CreatePopupMenu failed");
}

Win32PopupMenu::~Win32PopupMenu() = default;

HBITMAP Win32PopupMenu::imageBitmap(int imageIndex) const {
    if (imageIndex < 0 || static_cast<std::size_t>(imageIndex) >= images_.size()) return nullptr;
    return images_[static_cast<std::size_t>(imageIndex)].get();
}

void Win32PopupMenu::setImages(const ImageList& images) {
    std::vector<UniqueBitmap> bitmaps;
    for (const Bitmap& image : images.images) bitmaps.push_back(createPremultipliedBitmap(image));
    // Point the items at the new bitmaps before the old ones are freed.
    std::swap(images_, bitmaps);
    // After the swap the local vector holds the old bitmaps, which are freed on return, once this
    // loop is done. An item whose index lies past the end of a shorter new list gets null and so
    // loses its picture.
    for (std::size_t i = 0; i < items_.size(); ++i) applyImage(static_cast<int>(i));
}

void Win32PopupMenu::applyImage(int index) {
    const Item& item = items_.at(static_cast<std::size_t>(index));
    if (item.separator) return;
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_BITMAP;
    info.hbmpItem = imageBitmap(item.imageIndex);
    SetMenuItemInfoW(menu_.get(), static_cast<UINT>(index), TRUE, &info);
}

int Win32PopupMenu::addItem(const std::string& caption, int imageIndex, std::function<void()> onClick) {
    const int index = static_cast<int>(items_.size());
    // A separator takes an index like any other item, which keeps later positions aligned with the
    // list.
    const bool separator = caption == "-";
    std::wstring text = toWide(caption);

    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    if (separator) {
        info.fMask = MIIM_FTYPE | MIIM_ID;
        info.fType = MFT_SEPARATOR;
    } else {
        info.fMask = MIIM_STRING | MIIM_ID | MIIM_BITMAP;
        info.dwTypeData = text.data();
        info.hbmpItem = imageBitmap(imageIndex);
    }
    info.wID = kFirstCommand + static_cast<UINT>(index);
    if (!InsertMenuItemW(menu_.get(), static_cast<UINT>(index), TRUE, &info))
        throw std::runtime_error("InsertMenuItemW failed");
    // Recorded only after the insertion succeeded, so a throw above leaves no list entry without a
    // menu entry.
    items_.push_back({caption, imageIndex, std::move(onClick), separator, true});
    return index;
}

std::string Win32PopupMenu::caption(int index) const { return items_.at(static_cast<std::size_t>(index)).caption; }

void Win32PopupMenu::setCaption(int index, const std::string& caption) {
    Item& item = items_.at(static_cast<std::size_t>(index));
    item.caption = caption;
    if (item.separator) return;
    std::wstring text = toWide(caption);
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING;
    info.dwTypeData = text.data();
    SetMenuItemInfoW(menu_.get(), static_cast<UINT>(index), TRUE, &info);
}

int Win32PopupMenu::imageIndex(int index) const { return items_.at(static_cast<std::size_t>(index)).imageIndex; }

void Win32PopupMenu::setImageIndex(int index, int imageIndex) {
    items_.at(static_cast<std::size_t>(index)).imageIndex = imageIndex;
    applyImage(index);
}

bool Win32PopupMenu::enabled(int index) const { return items_.at(static_cast<std::size_t>(index)).enabled; }

void Win32PopupMenu::setEnabled(int index, bool enabled) {
    items_.at(static_cast<std::size_t>(index)).enabled = enabled;
    EnableMenuItem(menu_.get(), static_cast<UINT>(index), MF_BYPOSITION | (enabled ? MF_ENABLED : MF_GRAYED));
}

void Win32PopupMenu::popup(int screenX, int screenY) {
    // Runs before tracking starts, so changes it makes to captions, images or enabled states show
    // in this opening.
    if (onPopup) onPopup();
    HWND owner = owner_.hwnd();
    // Without the foreground the menu would not close when the user clicks elsewhere.
    SetForegroundWindow(owner);
    // TPM_RETURNCMD makes the call return the chosen identifier instead of sending WM_COMMAND to
    // the owner; 0 means nothing was chosen or the call failed.
    const UINT command = static_cast<UINT>(TrackPopupMenu(
        menu_.get(), TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, screenX, screenY, 0, owner, nullptr));
    // Lets the menu's own message handling finish (the documented workaround for menus opened
    // from the notification area).
    PostMessageW(owner, WM_NULL, 0, 0);
    // Rejecting 0 first keeps the unsigned subtraction from wrapping. The third item, for example,
    // returns 3 and gives index 2.
    if (command < kFirstCommand) return;
    const std::size_t index = command - kFirstCommand;
    if (index >= items_.size()) return;
    // Copied: the handler may change the menu.
    std::function<void()> onClick = items_[index].onClick;
    if (onClick) onClick();
}

}  // namespace tk::win32
