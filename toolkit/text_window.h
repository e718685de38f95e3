// A window that shows a fixed text in a read-only multi-line box with both scroll bars, no wrapping.
#pragma once

#include <string>
#include <vector>

namespace tk {

struct TextWindowOptions {
    std::string caption;
    int clientWidth = 0;
    int clientHeight = 0;
    std::string fontName;
    int fontHeight = 0;  // negative: character height in points-derived pixels, as the toolkit scales it
    std::vector<std::string> lines;
};

class TextWindow {
public:
    virtual ~TextWindow() = default;

    virtual bool visible() const = 0;
    virtual void setFocus() = 0;
    // Shows the window modally: its owner takes no input until it is closed. Returns when closed.
    virtual void showModal() = 0;
};

}  // namespace tk
