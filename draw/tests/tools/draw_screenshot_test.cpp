// A drawing of rectangles and ovals rendered off screen through the drawing focus: the fills
// and borders lie where the objects' stored bounds and defining rectangles say.
#include "draw/tests/tools/rect_fixture.h"

#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/dictionaries/tagged_access.h"
#include "graphics/tests/gdiplus/offscreen_focus.h"
#include "graphics/values/colour.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Pixels are read as alpha, red, green and blue from the high byte down. The style colours below
// use 16 bits for each channel, so 0xFFFF there comes back as 0xFF here.
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFF0000FF;

// Fixture that builds a drawing and paints it into memory. Styles are added first and give back
// indexes, objects store those indexes, and Render() hands each record to its own tool. The test
// can then compare the stored bounds with the pixels.
class DrawScreenshot : public RectTools {
protected:
    int16_t Fill(const TDirectColor& colour) { return FillStyle(colour); }
    // A line of the fill, width and frame position.
    int16_t Border(int16_t fill, Fixed width, uint32_t position) {
        // The line style is put together as tagged data in this buffer, then added under the line
        // root. The fill is itself the index of a style that must already exist.
        TTaggedMallocAccess a(0);
        a.SetTypedData(kLinePropFill, kTypeDrawStyleIndex, &fill, sizeof fill);
        a.SetTypedData(kLinePropWidth, kTypeLineWidth, &width, sizeof width);
        a.SetTypedData(kLinePropFramePos, kTypeEnumeration, &position, sizeof position);
        return static_cast<int16_t>(styles->AddStyleElement(kCLineStyleClassTag, kLineRootIndex,
                                                            nullptr, a.Buffer(), a.BufferSize()));
    }
    // A rectangle or oval over the rectangle with the fill (0: none) and border (0: none).
    int32_t Object(CRectOrOvalDTool* tool, const TRect& rect, int16_t fill, int16_t border) {
        // Make() takes only the rectangle and the fill, so a border has to be written into the
        // finished record afterwards.
        const int32_t index = Make(tool, &rect, fill);
        if (border) {
            THandle handle;
            contents->GetObjectData(index, &handle, nullptr, true);
            drawrec::PutFieldAt<int16_t>(&handle, kAreaBorderStyleOffset, border);
            // The record is given back before Recalc, which works from the contents and the index.
            // Recalc is needed because the bounds depend on the border: a line of width 4 around
            // the edge at 10 moves it out to 8.
            contents->ReleaseObjectData(index, &handle, true);
            tool->Recalc(contents, index, true);
        }
        return index;
    }
    // Every object drawn by its tool, fills and borders, in list order.
    void Render(TOffscreenFocus& canvas) {
        // Indexes start at 1, and a later object is painted over an earlier one. Each record is
        // held only while its tool draws it.
        for (int32_t i = 1; i <= contents->Count(); ++i) {
            THandle handle;
            uint32_t size = 0;
            contents->GetObjectData(i, &handle, &size, false);
            contents->GetPrimitiveToolClass(i)->Draw(contents, i, &handle, size, canvas.focus,
                                                     kDrawFlagFill | kDrawFlagBorder, false);
            contents->ReleaseObjectData(i, &handle, false);
        }
    }
};

TEST_F(DrawScreenshot, FillsAndBordersLieWhereTheBoundsSay) {
    const int16_t red = Fill(TDirectColor(kColorRGB, 0xFFFF, 0, 0));
    const int16_t green = Fill(TDirectColor(kColorRGB, 0, 0xFFFF, 0));
    const int16_t blue = Fill(TDirectColor(kColorRGB, 0, 0, 0xFFFF));
    // A centred line of width 4 lies 2 units on each side of the rectangle's edge.
    const int16_t line = Border(blue, F(4), kCodeFrameCentred);
    const int32_t framed = Object(rectTool, TRect(F(10), F(10), F(50), F(40)), red, line);
    const int32_t oval = Object(ovalTool, TRect(F(60), F(10), F(100), F(50)), green, 0);
    const int32_t outline = Object(rectTool, TRect(F(20), F(60), F(80), F(90)), 0, line);
    // The edges 10, 10, 50 and 40 each move out by 2, giving 8, 8, 52 and 42. The oval has no
    // border, so its bounds equal its rectangle.
    EXPECT_EQ(Header(framed).bounds, TRect(F(8), F(8), F(52), F(42))) << "grown by half the line";
    EXPECT_EQ(Header(oval).bounds, TRect(F(60), F(10), F(100), F(50)));
    EXPECT_EQ(Header(outline).bounds, TRect(F(18), F(58), F(82), F(92)));

    TOffscreenFocus canvas(120, kWhite);
    Render(canvas);
    // The probes lie close to the computed edges. Pixel (48, 12) is in the right border, which
    // covers 48 to 52, but just below the top border, which ends at 12. Pixel (30, 44) is two
    // below the bounds, which end at 42.
    struct TProbe {
        int32_t x, y;
        uint32_t want;
        const char* what;
    } const probes[] = {
        {30, 25, kRed, "inside the framed rectangle"},
        {10, 25, kBlue, "its left border"},
        {30, 40, kBlue, "its bottom border"},
        {48, 12, kBlue, "its right border near the top"},
        {6, 25, kWhite, "left of its bounds"},
        {30, 44, kWhite, "below its bounds"},
        {80, 30, kGreen, "the oval's centre"},
        {61, 11, kWhite, "the corner of the oval's rectangle, outside the oval"},
        {99, 30, kGreen, "the oval's right edge inside"},
        {103, 30, kWhite, "right of the oval"},
        {50, 75, kWhite, "inside the unfilled rectangle"},
        {20, 75, kBlue, "its left border"},
        {50, 60, kBlue, "its top border"},
        {50, 94, kWhite, "below it"},
    };
    for (const TProbe& p : probes)
        EXPECT_EQ(canvas.Pixel(p.x, p.y), p.want) << p.what << " at " << p.x << ", " << p.y;
    // Nothing is drawn outside the union of the bounds.
    for (int32_t y = 0; y < 120; y += 3)
        for (int32_t x = 0; x < 120; x += 3) {
            // Half a unit is added to test the centre of the pixel and not its corner.
            const TPoint at(F(x) + 0x8000, F(y) + 0x8000);
            bool inside = false;
            for (int32_t i = 1; i <= contents->Count(); ++i) {
                TRect b = Header(i).bounds;
                // A negative inset grows the bounds by one unit on each side, so pixels softened
                // along an edge are not counted as stray paint.
                b.Inset(-F(1));
                inside |= at.x >= b.left && at.x < b.right && at.y >= b.top && at.y < b.bottom;
            }
            // A pixel is checked only when it lies outside the grown bounds of all objects. The
            // steps of 3 sample 40 by 40 of the pixels, so a stray mark thinner than that could be
            // missed.
            if (!inside) {
                EXPECT_EQ(canvas.Pixel(x, y), kWhite) << x << ", " << y;
            }
        }
}

} // namespace
