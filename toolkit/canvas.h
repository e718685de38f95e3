// The drawing surface of an image: the handful of pen, brush, font and text operations the dial uses.
#pragma once

#include <string>

#include "toolkit/types.h"

namespace tk {

enum class BrushStyle { Solid, Clear };
enum class PenMode { Copy };

struct Font {
    Color color = kBlack;
    std::string name;  // UTF-8 face name
    int height = 0;    // positive: cell height in device pixels, never scaled by DPI
};

struct Pen {
    PenMode mode = PenMode::Copy;
    int width = 1;  // wide pens draw solid lines with round ends
    Color color = kBlack;
};

class Canvas {
public:
    virtual ~Canvas() = default;

    virtual void setFont(const Font& font) = 0;
    virtual void setBrushStyle(BrushStyle style) = 0;
    // Text is UTF-8; with a clear brush it is drawn over the picture without filling its cell.
    virtual void textOut(int x, int y, const std::string& text) = 0;

    virtual void setPen(const Pen& pen) = 0;
    virtual void moveTo(int x, int y) = 0;
    // Draws from the current position to (x, y), which becomes the current position.
    virtual void lineTo(int x, int y) = 0;
};

}  // namespace tk
