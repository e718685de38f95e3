// A canvas that draws lines into a tk::Bitmap in software and records every operation it was asked
// for. Text is recorded, not drawn: no font is at hand without an OS.
#pragma once

#include <string>
#include <vector>

#include "toolkit/bitmap.h"
#include "toolkit/canvas.h"
#include "toolkit/drawing/line_raster.h"

namespace tk::headless {

class SoftwareCanvas : public Canvas {
public:
    explicit SoftwareCanvas(Bitmap& target) : target_(target) {}

    void setFont(const Font& font) override;
    void setBrushStyle(BrushStyle style) override;
    void textOut(int x, int y, const std::string& text) override;
    void setPen(const Pen& pen) override;
    void moveTo(int x, int y) override;
    void lineTo(int x, int y) override;

    // Operations since the last clearOps(), e.g. "LineTo(72,89)".
    const std::vector<std::string>& ops() const { return ops_; }
    void clearOps() { ops_.clear(); }
    // Turns the operation log off, for measuring the drawing alone.
    void setRecording(bool on) { recording_ = on; }

private:
    template <typename Describe>
    void record(Describe describe);

    Bitmap& target_;
    RoundLineRaster raster_;
    Pen pen_;
    int x_ = 0;
    int y_ = 0;
    bool recording_ = true;
    std::vector<std::string> ops_;
};

}  // namespace tk::headless
