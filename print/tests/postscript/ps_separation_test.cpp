// Separations on the PostScript focus: each plate, rendered by Ghostscript on a printer that does
// not separate by itself, carries only its own ink: a picture's pixels the grey of that plate's
// process ink (none on a spot ink's plate), a spot ink only on its own plate, the registration
// ink on every plate.
#include "core/kernel/memory.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "core/tests/child_process.h"
#include "graphics/shapes/bitmap_interface.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "host/processes/child_process.h"
#include "print/postscript/ps_std_insertions.h"
#include "print/tests/postscript/ghostscript_render.h"
#include "print/tests/postscript/ps_focus_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace ps_separation_test {

constexpr Fixed F(int32_t v) {
    return v << 16;
}

// A bitmap shape of 32-bit pixels at (left, top), 100 by 50: its left half red, its right half
// blue.
RShape RedThenBlue(int32_t left, int32_t top) {
    constexpr int32_t width = 100, height = 50;
    auto* record = new (SiMalloc(sizeof(TBitmap))) TBitmap{};
    record->rowBytes = width * 4;
    record->pixels = SiMalloc(uint32_t(record->rowBytes * height));
    auto* rows = static_cast<uint8_t*>(record->pixels);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = rows + y * record->rowBytes + x * 4;
            const bool red = x < width / 2;
            p[0] = red ? 0 : 0xFF; // blue
            p[1] = 0;              // green
            p[2] = red ? 0xFF : 0; // red
            p[3] = 0;
        }
    record->ownsPixels = 1;
    record->width = width;
    record->height = height;
    record->depth = 32;
    record->colorKind = 0x801;
    record->position = TPoint(F(left), F(top));
    RShape shape;
    shape.SetBitmap(record, kShapeTakeOver);
    return shape;
}

// A 1-bit picture at (left, top), 100 by 50, every pixel set: it paints in its ink.
RShape AllSetMask(int32_t left, int32_t top, const RInk& ink) {
    constexpr int32_t width = 100, height = 50;
    auto* record = new (SiMalloc(sizeof(TBitmap))) TBitmap{};
    record->rowBytes = 16;
    record->pixels = SiMalloc(uint32_t(record->rowBytes * height));
    std::memset(record->pixels, 0xFF, size_t(record->rowBytes * height));
    record->ownsPixels = 1;
    record->width = width;
    record->height = height;
    record->depth = 1;
    record->position = TPoint(F(left), F(top));
    RShape shape;
    shape.SetBitmap(record, kShapeTakeOver);
    shape.SetInk(ink.Record());
    return shape;
}

RShape Filled(int32_t l, int32_t t, int32_t r, int32_t b, const RInk& ink) {
    TRect box(F(l), F(t), F(r), F(b));
    RShape shape(kShapeRect, &box, kShapeCopy);
    shape.SetFill(kFillPaint);
    shape.SetInk(ink.Record());
    return shape;
}

void SetNames(Sorvex::XPSFocus* focus, uint32_t tag, const std::vector<const char*>& names,
              bool asList) {
    TSafeObjPtr object(asList ? static_cast<CObject*>(new CStrList())
                              : static_cast<CObject*>(CStr::Create(CStr(names.front()))));
    if (asList)
        for (const char* name : names) {
            auto* list = static_cast<CStrList*>(object.Get());
            list->InsertBefore(list->Count() + 1, CStr(name));
        }
    const TValue value(object.Get(), asList ? kCStrListClassTag : kCStrClassTag);
    focus->SetProperty(tag, &value, nullptr);
}

// An insertion that fills a rectangle in a custom colour set through the focus's writer when
// the focus sends it.
class TCustomColourInsertion final : public TPSInsertion {
public:
    TCustomColourInsertion(const TDirectColor& colour, const char* name, const TRect& box)
        : colour(colour), name(name), box(box) {}
    void SendInsertion(Sorvex::IPSFocus* focus, TPSInsertionNotifier*) override {
        focus->WriteText("gS\n");
        focus->SetCustomColor(&colour, kNoTint, name);
        focus->WriteFixed("\n^0 ^1 ^2 ^3 rectfill\ngR\n", 4, box.left, box.top,
                          box.right - box.left, box.bottom - box.top);
    }
    TDirectColor colour;
    const char* name;
    TRect box;
};

// One plate of a page that holds what `draw` draws, rendered.
ps_test::TPixels PrintPlate(int16_t process, const char* spot, uint8_t level, std::string* said,
                            const std::function<void(Sorvex::XPSFocus*)>& draw) {
    std::string text;
    {
        TPSFocusFixture f;
        f.focus->SetFlags(kPSOptionSeparations | kPSOptionCMYK, true);
        f.focus->WriteHeader(false, level, 0, nullptr, nullptr, nullptr);
        f.focus->EndComments();
        f.focus->BeginSetup();
        f.focus->WriteSetup(true);
        f.focus->EndSetup();
        f.focus->BeginPage(nullptr, nullptr);
        // What the separation loop tells the page's focus.
        const char* plate = spot            ? spot
                            : process == -1 ? "Cyan"
                            : process == -2 ? "Magenta"
                            : process == -3 ? "Yellow"
                                            : "Black";
        SetNames(f.focus.Get(), kPropPlateColorNames, {plate}, false);
        SetNames(f.focus.Get(), kPropPlateColor, {plate}, false);
        SetNames(f.focus.Get(), kPropSpotColorNames, {"Gold"}, true);
        if (spot) {
            TSafeObjPtr name(CStr::Create(CStr(spot)));
            f.focus->SetPlateName(name.Get());
        } else {
            f.focus->SetPlate(process);
        }
        draw(f.focus.Get());
        f.focus->EndPage();
        f.focus->Close(nullptr);
        text = f.Text();
    }
    TestChild::TTempFolder folder;
    return ps_test::Render(folder.path, text, said);
}

TEST(PostScriptSeparations, EachPlateCarriesOnlyItsOwnInk) {
    if (HostProcess::FindProgram("gs").empty())
        GTEST_SKIP() << "gs is missing (tools/setup installs it)";
    // Ink (true) or paper (false) on each plate at: the picture's red half, its blue half, the
    // spot ink's rectangle, the registration rectangle.
    const struct {
        const char* name;
        int16_t process;
        const char* spot;
        bool red, blue, gold, registration;
    } plates[] = {
        {"cyan", -1, nullptr, false, true, false, true},
        {"magenta", -2, nullptr, true, true, false, true},
        {"yellow", -3, nullptr, true, false, false, true},
        {"black", -4, nullptr, false, false, false, true},
        {"the spot ink's", 0, "Gold", false, false, true, true},
    };
    for (const uint8_t level : {uint8_t(1), uint8_t(2)})
        for (const auto& plate : plates) {
            SCOPED_TRACE(std::string(plate.name) + " plate, level " + std::to_string(level));
            std::string said;
            // The picture, a rectangle and a 1-bit picture in the spot ink "Gold", and a rectangle
            // in the registration ink.
            const ps_test::TPixels page =
                PrintPlate(plate.process, plate.spot, level, &said, [](Sorvex::XPSFocus* focus) {
                    focus->DrawShape(RedThenBlue(100, 100));
                    RInk gold(TDirectColor(kColorCMYK, 0, 0x6000, 0xFFFF, 0));
                    TSafeObjPtr goldName(CStr::Create(CStr("Gold")));
                    gold.SetColorName(static_cast<CStr*>(goldName.Get()));
                    focus->DrawShape(Filled(100, 200, 200, 250, gold));
                    focus->DrawShape(AllSetMask(300, 200, gold));
                    RInk registration;
                    registration.SetRegistration(true);
                    focus->DrawShape(Filled(100, 300, 200, 350, registration));
                    auto* insertion =
                        new TCustomColourInsertion(TDirectColor(kColorCMYK, 0, 0x6000, 0xFFFF, 0),
                                                   "Gold", TRect(F(400), F(300), F(500), F(350)));
                    focus->SendInsertion(insertion);
                    insertion->Release();
                });
            EXPECT_EQ(said.find("Error"), std::string::npos) << said;
            ASSERT_EQ(page.width, 612) << said;
            const auto inked = [&](int x, int y) { return page.At(x, y)[0] < 128; };
            EXPECT_EQ(inked(125, 125), plate.red) << "the picture's red half";
            EXPECT_EQ(inked(175, 125), plate.blue) << "the picture's blue half";
            EXPECT_EQ(inked(150, 225), plate.gold) << "the spot ink";
            EXPECT_EQ(inked(350, 225), plate.gold) << "the 1-bit picture in the spot ink";
            EXPECT_EQ(inked(150, 325), plate.registration) << "the registration ink";
            EXPECT_EQ(inked(450, 325), plate.gold) << "the spot ink an insertion sets";
            EXPECT_FALSE(inked(300, 125)) << "the paper beside";
        }
}

// A gradient from cyan to yellow: the cyan plate carries ink at its start and none at its end,
// the yellow plate the other way round, the magenta and black plates none.
TEST(PostScriptSeparations, EachPlateTakesItsShareOfAGradient) {
    if (HostProcess::FindProgram("gs").empty())
        GTEST_SKIP() << "gs is missing (tools/setup installs it)";
    const struct {
        const char* name;
        int16_t process;
        bool start, end;
    } plates[] = {
        {"cyan", -1, true, false},
        {"magenta", -2, false, false},
        {"yellow", -3, false, true},
        {"black", -4, false, false},
    };
    for (const uint8_t level : {uint8_t(1), uint8_t(2)})
        for (const auto& plate : plates) {
            SCOPED_TRACE(std::string(plate.name) + " plate, level " + std::to_string(level));
            std::string said;
            const ps_test::TPixels page =
                PrintPlate(plate.process, nullptr, level, &said, [](Sorvex::XPSFocus* focus) {
                    const RInk cyan(TDirectColor(kColorCMYK, 0xFFFF, 0, 0, 0));
                    const RInk yellow(TDirectColor(kColorCMYK, 0, 0, 0xFFFF, 0));
                    TRect box(F(100), F(100), F(300), F(200));
                    RShape shape(kShapeRect, &box, kShapeCopy);
                    shape.SetFill(kFillPaint);
                    focus->FillLinearGradient(shape, cyan, yellow, 0);
                });
            EXPECT_EQ(said.find("Error"), std::string::npos) << said;
            ASSERT_EQ(page.width, 612) << said;
            const auto inked = [&](int x, int y) { return page.At(x, y)[0] < 128; };
            EXPECT_EQ(inked(104, 150), plate.start) << "the gradient's start";
            EXPECT_EQ(inked(296, 150), plate.end) << "the gradient's end";
            EXPECT_FALSE(inked(310, 150)) << "the paper beside";
        }
}

} // namespace ps_separation_test
