// The dial image's GDI drawing: the objects it selects, what lands in its DIB, and that frames
// reuse the section, the font and the pens instead of making new ones.
#include <gtest/gtest.h>

#include <memory>

#include "toolkit/win32/win32_form.h"
#include "toolkit/win32/win32_image.h"
#include "toolkit/win32/win32_toolkit.h"
#include "win32_test_support.h"

namespace {

using namespace wintest;

constexpr std::uint32_t kFace = 0xF0F0F0;

class ImageCanvas : public ::testing::Test {
protected:
    ImageCanvas()
        : form(toolkit.createForm(tk::FormOptions{"Form1", 868, 751})),
          image(toolkit.createImage(*form, 0, 0, 100, 100)),
          win32Image(dynamic_cast<tk::win32::Win32Image&>(*image)),
          face(100, 100, tk::opaque(kFace)) {}

    std::uint32_t pixel(int x, int y) {
        GdiFlush();
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = 100;
        info.bmiHeader.biHeight = -100;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        std::vector<std::uint32_t> pixels(100 * 100);
        tk::win32::WindowDc screen(nullptr);
        GetDIBits(screen.get(), win32Image.pictureBitmap(), 0, 100, pixels.data(), &info, DIB_RGB_COLORS);
        return pixels[static_cast<std::size_t>(y) * 100 + x] & 0xFFFFFF;
    }
    HDC dc() const { return win32Image.memoryDc(); }

    // One frame the way the dial draws it.
    void drawFrame() {
        image->assignPicture(face);
        tk::Canvas& canvas = image->canvas();
        canvas.setFont(tk::Font{tk::kBlack, "ＭＳ ゴシック", 15});
        canvas.setBrushStyle(tk::BrushStyle::Clear);
        canvas.textOut(42, 15, "VU");
        canvas.textOut(42, 72, "LR");
        canvas.setPen(tk::Pen{tk::PenMode::Copy, 3, tk::kBlue});
        canvas.moveTo(50, 50);
        canvas.lineTo(95, 50);
        canvas.setPen(tk::Pen{tk::PenMode::Copy, 3, tk::kBlack});
        canvas.moveTo(50, 50);
        canvas.lineTo(5, 50);
        image->repaint(1);
    }

    tk::win32::Win32Toolkit toolkit;
    std::unique_ptr<tk::Form> form;
    std::unique_ptr<tk::Image> image;
    tk::win32::Win32Image& win32Image;
    tk::Bitmap face;
};

TEST_F(ImageCanvas, CaptionsUseTheAskedFontOverTheFace) {
    drawFrame();
    LOGFONTW font{};
    ASSERT_TRUE(GetObjectW(GetCurrentObject(dc(), OBJ_FONT), sizeof font, &font));
    EXPECT_EQ(font.lfHeight, 15);
    EXPECT_EQ(font.lfWeight, FW_NORMAL);
    EXPECT_EQ(font.lfCharSet, DEFAULT_CHARSET);
    EXPECT_EQ(font.lfQuality, DEFAULT_QUALITY);
    EXPECT_STREQ(font.lfFaceName, L"ＭＳ ゴシック");
    EXPECT_EQ(GetBkMode(dc()), TRANSPARENT);

    // Inside the "VU" cell: glyph pixels in black and the face everywhere else, never a filled
    // background.
    int glyph = 0, faceLeft = 0, other = 0;
    for (int y = 15; y < 30; ++y)
        for (int x = 42; x < 58; ++x) {
            const std::uint32_t p = pixel(x, y);
            if (p == 0) ++glyph;
            else if (p == kFace) ++faceLeft;
            else ++other;
        }
    EXPECT_GT(glyph, 10);
    EXPECT_GT(faceLeft, 100);
    // Antialiased edges would be the only other colours; a white cell would show up here.
    EXPECT_LT(other, glyph);
}

TEST_F(ImageCanvas, NeedlesAreThreePixelLinesWithRoundEnds) {
    drawFrame();
    EXPECT_EQ(GetROP2(dc()), R2_COPYPEN);
    LOGPEN pen{};
    ASSERT_TRUE(GetObjectW(GetCurrentObject(dc(), OBJ_PEN), sizeof pen, &pen));
    EXPECT_EQ(pen.lopnStyle, static_cast<UINT>(PS_SOLID));
    EXPECT_EQ(pen.lopnWidth.x, 3);

    struct Case {
        int x, y;
        std::uint32_t color;
    };
    const Case cases[] = {
        {95, 50, 0x0000FF}, {70, 49, 0x0000FF}, {70, 51, 0x0000FF},  // the blue line, three pixels wide
        {96, 50, 0x0000FF},                                          // its round end reaches past the end point
        {70, 53, kFace},    {98, 50, kFace},
        {5, 50, 0x000000},  {50, 50, 0x000000},                      // the black one, drawn last, covers the pivot
        {4, 50, 0x000000},  {30, 53, kFace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
        EXPECT_EQ(pixel(c.x, c.y), c.color);
    }
}

TEST_F(ImageCanvas, FramesReuseTheSectionFontAndPens) {
    drawFrame();
    const HBITMAP section = win32Image.pictureBitmap();
    const HGDIOBJ font = GetCurrentObject(dc(), OBJ_FONT);
    const HGDIOBJ blackPen = GetCurrentObject(dc(), OBJ_PEN);
    for (int frame = 0; frame < 50; ++frame) {
        drawFrame();
        ASSERT_EQ(win32Image.pictureBitmap(), section);
        ASSERT_EQ(GetCurrentObject(dc(), OBJ_FONT), font);
        ASSERT_EQ(GetCurrentObject(dc(), OBJ_PEN), blackPen);
    }
}

TEST_F(ImageCanvas, AssigningCopiesThePictureAndWipesTheLastFrame) {
    drawFrame();
    EXPECT_EQ(pixel(70, 50), 0x0000FFu);
    EXPECT_EQ(face.pixel(70, 50), tk::opaque(kFace)) << "drawing reached the assigned bitmap";
    image->assignPicture(face);
    EXPECT_EQ(pixel(70, 50), kFace);

    // A copy of the picture as drawn, as the dial keeps its captioned face.
    drawFrame();
    tk::Bitmap copy;
    ASSERT_TRUE(image->copyPicture(copy));
    ASSERT_EQ(copy.width(), 100);
    EXPECT_EQ(copy.pixel(70, 50) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(copy.pixel(70, 40) & 0xFFFFFF, kFace);

    // Another size takes a new section of that size.
    image->assignPicture(tk::Bitmap(20, 10, tk::opaque(0x123456)));
    BITMAP bitmap{};
    GetObjectW(win32Image.pictureBitmap(), sizeof bitmap, &bitmap);
    EXPECT_EQ(bitmap.bmWidth, 20);
    EXPECT_EQ(bitmap.bmHeight, 10);
}

}  // namespace
