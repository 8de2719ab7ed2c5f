// Images in the PostScript output: a picture's bitmap stretched over its rectangle and bitmap
// shapes placed one point per pixel, rendered by Ghostscript on every data form the focus writes
// (encoded on level 2, hexadecimal and binary rows on level 1) and checked pixel by pixel.
#include "core/kernel/memory.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "core/tests/child_process.h"
#include "graphics/gdiplus/offscreen_service.h"
#include "graphics/gdiplus/offscreen_world.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/bitmap_interface.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "host/processes/child_process.h"
#include "print/tests/postscript/ghostscript_render.h"
#include "print/tests/postscript/ps_focus_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace ps_images_test {

using Sorvex::IBitmap;
using Sorvex::IOffscreenService;
using Sorvex::IOffscreenWorld;

// Whole points to 16.16 fixed point; one bitmap pixel is one point where no frame stretches it.
constexpr Fixed F(int32_t v) {
    return v << 16;
}

TRect R(int32_t l, int32_t t, int32_t r, int32_t b) {
    return TRect(F(l), F(t), F(r), F(b));
}

// A world without alpha.
constexpr int32_t kOpaqueWorld = 0;
// The expected texts below follow from this size: 20 * 10 pixels of three bytes make the 600
// binary bytes, and a frame of 200 by 100 points is a tenfold stretch.
constexpr int32_t kPictureWidth = 20;
constexpr int32_t kPictureHeight = 10;

// A picture's bitmap as the picture readers hand it over: an offscreen world, its left half
// red and its right half blue.
IBitmap* AcquireHalvesBitmap() {
    // The references are held in TempRef, so the early returns below give back whatever was
    // acquired up to then. The caller gets null when a step fails and has to check for it.
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) return nullptr;
    TempRef<IOffscreenService> service;
    service.Attach(static_cast<IOffscreenService*>(registry->AcquireService(
        Sorvex::CLSID_XGDIPlusOffscreenService, Sorvex::IID_IOffscreenService)));
    if (!service) return nullptr;
    const TDirectColor white(kColorRGB, 0xFFFF, 0xFFFF, 0xFFFF);
    TempRef<IOffscreenWorld> world;
    // Attach takes over the reference that AcquireWorld returns and adds none of its own.
    world.Attach(static_cast<IOffscreenWorld*>(
        service->AcquireWorld(kPictureWidth, kPictureHeight, Sorvex::kBitmapRGB, 8, kOpaqueWorld,
                              &white, 1.0f, Sorvex::kIID_IOffscreenWorld)));
    if (!world) return nullptr;
    world->SetOrigin(0, 0);
    {
        TempRef<IFocus> focus;
        focus.Attach(world->AcquireFocus(nullptr));
        if (!focus) return nullptr;
        // The boxes meet at x = 10 without overlap, so the order in which they are drawn does not
        // matter.
        const struct {
            TRect box;
            TDirectColor colour;
        } halves[] = {
            {R(0, 0, kPictureWidth / 2, kPictureHeight), TDirectColor(kColorRGB, 0xFFFF, 0, 0)},
            {R(kPictureWidth / 2, 0, kPictureWidth, kPictureHeight),
             TDirectColor(kColorRGB, 0, 0, 0xFFFF)},
        };
        for (const auto& half : halves) {
            TRect box = half.box;
            RShape shape(kShapeRect, &box, kShapeCopy);
            shape.SetFill(kFillPaint);
            RInk ink(half.colour);
            shape.SetInk(ink.Record());
            focus->DrawShape(shape);
        }
    } // the world's pixels are complete once its focus is gone
    TempRef<IBitmap> bitmap;
    if (!bitmap.AcquireFrom(world.Get(), Sorvex::IID_IBitmap)) return nullptr;
    // Forget gives the reference away without releasing it. The caller owns it and takes it into a
    // TempRef with Attach.
    return bitmap.Forget();
}

// A bitmap shape of 32-bit pixels (red, green and blue in the low three bytes), placed at
// (left, top): its top rows green, its bottom rows yellow.
RShape GreenOverYellow(int32_t left, int32_t top, int32_t width, int32_t height,
                       int32_t colorKind = 0x801) {
    // The record is placed in SiMalloc memory because the shape takes it over at the end, pixels
    // included through ownsPixels. Fields that are not set stay zero.
    auto* record = new (SiMalloc(sizeof(TBitmap))) TBitmap{};
    record->rowBytes = width * 4;
    record->pixels = SiMalloc(uint32_t(record->rowBytes * height));
    auto* rows = static_cast<uint8_t*>(record->pixels);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = rows + y * record->rowBytes + x * 4;
            // This hides the parameter of the same name inside the loop; the position set further
            // down uses the parameter. With an odd height the middle row counts as yellow.
            const bool top = y < height / 2;
            p[0] = 0;              // blue
            p[1] = 0xFF;           // green
            p[2] = top ? 0 : 0xFF; // red
            p[3] = 0;
        }
    record->ownsPixels = 1;
    record->width = width;
    record->height = height;
    record->depth = 32;
    record->colorKind = colorKind;
    record->position = TPoint(F(left), F(top));
    RShape shape;
    shape.SetBitmap(record, kShapeTakeOver);
    return shape;
}

// The pixel format of 32-bit CMYK pixels.
constexpr int32_t kCMYKPixels = 2;

// A 1-bit bitmap shape without colour table: a mask painted black where its bits are set, here
// in its left half.
RShape LeftHalfMask(int32_t left, int32_t top, int32_t width, int32_t height) {
    auto* record = new (SiMalloc(sizeof(TBitmap))) TBitmap{};
    // Rows are rounded up to whole bytes: 13 pixels need (13 + 7) / 8 = 2.
    record->rowBytes = (width + 7) / 8;
    record->pixels = SiMalloc(uint32_t(record->rowBytes * height));
    auto* rows = static_cast<uint8_t*>(record->pixels);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < record->rowBytes * 8; ++x) {
            uint8_t& byte = rows[y * record->rowBytes + x / 8];
            // The leftmost pixel is the highest bit. For a width of 13 the first 6 pixels are set,
            // so a row is 0xFC followed by 0x00.
            const uint8_t bit = uint8_t(0x80 >> (x % 8));
            byte = x < width / 2 ? uint8_t(byte | bit) : uint8_t(byte & ~bit);
        }
    record->ownsPixels = 1;
    record->width = width;
    record->height = height;
    record->depth = 1;
    record->position = TPoint(F(left), F(top));
    RShape shape;
    shape.SetBitmap(record, kShapeTakeOver);
    return shape;
}

using ps_test::Render;
using ps_test::TPixels;

TEST(PostScriptImages, PicturesAndBitmapsPrintWhereTheyArePlacedInEveryDataForm) {
    if (HostProcess::FindProgram("gs").empty())
        GTEST_SKIP() << "gs is missing (tools/setup installs it)";
    // The mark is a piece of text that belongs to one data form. It is looked for in the output
    // because three correct renderings alone would not show that three different forms were
    // written.
    const struct {
        const char* name;
        uint8_t level;
        bool hex;
        const char* dataMark;
    } forms[] = {
        {"level 2, encoded", 2, false, "%%BeginData: encoded data\n"},
        {"level 1, hexadecimal", 1, true, " Hex Digits\n"},
        {"level 1, binary", 1, false, " Binary Bytes\n"},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        TestChild::TTempFolder folder;
        std::string text;
        {
            TPSFocusFixture f;
            TempRef<IBitmap> bitmap;
            bitmap.Attach(AcquireHalvesBitmap());
            ASSERT_NE(bitmap.Get(), nullptr);
            // The flag is turned on or off to suit the form, ahead of the header.
            f.focus->SetFlags(kPSOptionHexImages, form.hex);
            f.focus->WriteHeader(false, form.level, 0, nullptr, nullptr, nullptr);
            f.focus->EndComments();
            f.focus->BeginSetup();
            f.focus->WriteSetup(true);
            f.focus->EndSetup();
            f.focus->BeginPage(nullptr, nullptr);
            // The picture stretched tenfold over its frame, and moved by a matrix.
            const TRect frame = R(100, 100, 300, 200);
            f.focus->DrawShape(RShape(bitmap.Get(), frame));
            const TPoint centre(F(0), F(0));
            // The picture is centred on the point, here the origin, and the matrix then moves it
            // to (450, 150). It covers 440 to 460 across, so 445 falls in the red half, 455 in the
            // blue one and 465 beyond it.
            RShape atPoint(bitmap.Get(), &centre);
            TSMatrix moved;
            moved.Move(F(450), F(150));
            // The save keeps the move to this one picture; the bitmaps drawn after the restore are
            // placed in page coordinates again.
            f.focus->SaveState();
            f.focus->ConcatMatrix(moved);
            f.focus->DrawShape(atPoint);
            f.focus->RestoreState();
            f.focus->DrawShape(GreenOverYellow(100, 300, 200, 100));
            f.focus->DrawShape(LeftHalfMask(100, 500, 200, 100));
            f.focus->EndPage();
            f.focus->Close(nullptr);
            text = f.Text();
        }
        EXPECT_NE(text.find(form.dataMark), std::string::npos);
        EXPECT_NE(text.find("/_igdc3_{_igd_}bd"), std::string::npos);
        // When the variable is set, its value is the start of a file name and the job is kept for
        // inspection, for example with -2b.ps or -1h.ps at the end. The test's result does not
        // depend on it.
        if (const char* keep = std::getenv("VORLANO_IMAGES_PS"))
            std::ofstream(std::string(keep) + "-" + std::to_string(form.level) +
                          (form.hex ? "h" : "b") + ".ps")
                << text;
        std::string said;
        const TPixels page = Render(folder.path, text, &said);
        EXPECT_EQ(said.find("Error"), std::string::npos) << said;
        // Both dimensions are asserted before the probes read fixed positions; at 612 by 792 a
        // pixel is a point.
        ASSERT_EQ(page.width, 612) << said;
        ASSERT_EQ(page.height, 792);
        // The probes sit well away from the edges, so the tolerance can be as small as 8. The
        // bitmap's halves meet at y = 350 and the mask's at x = 200.
        const struct {
            const char* name;
            int x, y;
            int r, g, b;
        } probes[] = {
            {"the picture's red half", 150, 150, 255, 0, 0},
            {"the picture's blue half", 250, 150, 0, 0, 255},
            {"left of the picture", 95, 150, 255, 255, 255},
            {"below the picture", 200, 205, 255, 255, 255},
            {"the centred picture's red half", 445, 150, 255, 0, 0},
            {"the centred picture's blue half", 455, 150, 0, 0, 255},
            {"beyond the centred picture", 465, 150, 255, 255, 255},
            {"the bitmap's top rows", 200, 325, 0, 255, 0},
            {"the bitmap's bottom rows", 200, 375, 255, 255, 0},
            {"the mask's set bits", 150, 550, 0, 0, 0},
            {"the mask's clear bits", 250, 550, 255, 255, 255},
        };
        for (const auto& p : probes) {
            SCOPED_TRACE(p.name);
            const uint8_t* px = page.At(p.x, p.y);
            EXPECT_NEAR(px[0], p.r, 8);
            EXPECT_NEAR(px[1], p.g, 8);
            EXPECT_NEAR(px[2], p.b, 8);
        }
    }
}

size_t Count(const std::string& text, const std::string& piece) {
    size_t n = 0;
    // The search goes on one character after the last hit, so overlapping pieces would be counted
    // too.
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

// The page's program around what `draw` draws.
std::string PageWith(uint8_t level, uint32_t options, const std::function<void(IFocus*)>& draw) {
    TPSFocusFixture f;
    f.focus->SetFlags(options, true);
    f.focus->WriteHeader(false, level, 0, nullptr, nullptr, nullptr);
    f.focus->EndComments();
    f.focus->BeginSetup();
    f.focus->WriteSetup(true);
    f.focus->EndSetup();
    f.focus->BeginPage(nullptr, nullptr);
    draw(f.focus.Get());
    f.focus->EndPage();
    f.focus->Close(nullptr);
    // The page alone, without the prolog's definitions.
    const std::string text = f.Text();
    // The prolog is cut off because its definitions could contain the operator names that the
    // cases look for, or that they require to be absent. If the marker is not found the whole text
    // is returned.
    const size_t page = text.find("%%EndProlog");
    return page == std::string::npos ? text : text.substr(page);
}

TEST(PostScriptImages, EachImageKindIsWrittenWithItsOperatorAndRowLength) {
    TempRef<IBitmap> bitmap;
    bitmap.Attach(AcquireHalvesBitmap());
    ASSERT_NE(bitmap.Get(), nullptr);
    // The row strings follow from width and kind: 13 mask bits take 2 bytes, so four rows are 8
    // bytes; 6 pixels take 6 bytes in grey and 24 in CMYK; an encoded picture uses 20 bytes for
    // one component of a row. A bitmap at the origin needs no translate.
    const struct {
        const char* name;
        uint8_t level;
        uint32_t options;
        std::function<void(IFocus*)> draw;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        {"a 1-bit bitmap without colour table is a mask",
         2,
         0,
         [](IFocus* f) { f->DrawShape(LeftHalfMask(10, 20, 13, 4)); },
         {"10. 20. translate\n", "/_ps_ 2 string def\n", "13 4 true [13 0 0 4 0 0]\n",
          "%%BeginData: 8 Binary Bytes\n", "imagemask\n"},
         {"colorimage"}},
        {"a 32-bit bitmap on grey output is 8-bit grey",
         2,
         kPSOptionGrey,
         [](IFocus* f) { f->DrawShape(GreenOverYellow(0, 0, 6, 2)); },
         {"/_ps_ 6 string def\n", "6 2 8 [6 0 0 2 0 0]\n", "image\n"},
         {"colorimage", "translate"}},
        {"a CMYK bitmap on a plate that is no process plate prints composite",
         2,
         kPSOptionSeparations | kPSOptionCMYK,
         [](IFocus* f) {
             // The plate is chosen through the focus's separation interface and has to be set
             // before the bitmap is drawn. The failed lookup would end this function alone, not
             // the test around it.
             TempRef<Sorvex::IFocusColorSep> separation;
             ASSERT_TRUE(separation.AcquireFrom(f, Sorvex::kIID_IFocusColorSep));
             separation->SetPlate(7);
             f->DrawShape(GreenOverYellow(0, 0, 6, 2, kCMYKPixels));
         },
         {"/_ps_ 24 string def\n", "false 4 colorimage\n"},
         {"Hdcsbegin"}},
        {"a picture on level 1 without hexadecimal data has binary rows",
         1,
         0,
         [&bitmap](IFocus* f) { f->DrawShape(RShape(bitmap.Get(), R(0, 0, 20, 10))); },
         {"%%BeginData: 600 Binary Bytes\n", "false 3 colorimage\n"},
         {"ASCII85Decode"}},
        {"a picture on level 2 is encoded",
         2,
         0,
         [&bitmap](IFocus* f) { f->DrawShape(RShape(bitmap.Get(), R(5, 5, 25, 15))); },
         {"%%BeginData: encoded data\n", "/_ps2_ 20 string def\n", "true 3 colorimage\n"},
         {"Binary Bytes"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = PageWith(c.level, c.options, c.draw);
        for (const std::string& piece : c.present)
            EXPECT_NE(text.find(piece), std::string::npos) << piece;
        for (const std::string& piece : c.absent)
            EXPECT_EQ(text.find(piece), std::string::npos) << piece;
        // An image's data must be closed as often as it is opened, whichever form it takes.
        EXPECT_EQ(Count(text, "%%BeginData:"), Count(text, "%%EndData\n"));
    }
    // One end marker for each component of each row.
    const std::string encoded = PageWith(
        2, 0, [&bitmap](IFocus* f) { f->DrawShape(RShape(bitmap.Get(), R(0, 0, 20, 10))); });
    // Three components for each of the 10 rows make 30 markers.
    EXPECT_EQ(Count(encoded, "~>\n"), size_t(3 * kPictureHeight));
}

} // namespace ps_images_test
