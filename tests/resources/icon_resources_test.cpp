// Icons of PNG resources through the icon service: the handle marks of the drawing tools as the
// build compiled them, the models they make (their sizes, their hit-test form, the pictures they
// share), and resources that are damaged or missing.
#include "core/kernel/exception.h"
#include "core/services/service_registry.h"
#include "graphics/focus/legacy_focus.h"
#include "host/graphics/device_context.h"
#include "graphics/shapes/bitmap_interface.h"
#include "draw/drawings/draw_module.h"
#include "graphics/tests/gdiplus/interactive_fixture.h"
#include "desktop/icons/icon_service.h"
#include "tests/resources/resource_fixture.h"
#include "testing/test_paths.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Sorvex::ISorvexIconModel;
using Sorvex::Win::XIconService;

// Asks for a model without a skin. The caller owns the reference returned and must release it. The
// result is null where the service makes no model, while data that cannot be read comes out as a
// thrown CException.
ISorvexIconModel* Make(XIconService* service, const TGUID& kind, int16_t id) {
    TResSpec spec;
    spec.id = id;
    return static_cast<ISorvexIconModel*>(
        service->CreateIconModel(kind, &spec, nullptr, 1, Sorvex::IID_ISorvexIconModel));
}

// Sizes are in 16.16 fixed point: a picture 7 pixels wide answers 7 << 16, which is 458752.
TPoint SizeOf(ISorvexIconModel* model) {
    TPoint size;
    model->GetSize(&size);
    return size;
}

using HandleMarkIcons = ProgramResourcesTest;

TEST_F(HandleMarkIcons, TheProgramsMarksAreModelsOfItsPNGResources) {
    auto* service = new XIconService;
    struct TCase {
        int16_t id;
        bool multiState;
        int32_t side;
    } cases[] = {
        {4400, true, 7}, {4402, true, 7}, {4404, true, 7}, {4406, false, 5}, {4408, false, 9}};
    // A two-state mark is made from a list of pictures, the others from one picture under the same
    // id. The cast to XPNGNIconModel is therefore made for the multi-state kind alone.
    for (const TCase& c : cases) {
        ISorvexIconModel* model = Make(
            service, c.multiState ? Sorvex::kMultiStateIconModel : Sorvex::kSingleIconModel, c.id);
        ASSERT_NE(model, nullptr) << c.id;
        EXPECT_EQ(SizeOf(model), TPoint(c.side << 16, c.side << 16)) << c.id;
        if (c.multiState) {
            EXPECT_EQ(static_cast<Sorvex::Win::XPNGNIconModel*>(model)->Places(), 2u) << c.id;
        }
        model->Release();
    }
    // The models are already released, so this counts what the cache itself keeps: 3 marks of two
    // pictures and 2 of one make 8.
    EXPECT_EQ(service->CachedPictures(), 8u) << "two pictures per two-state mark, one each else";
    service->Release();
}

TEST_F(HandleMarkIcons, TheDrawingModuleLoadsItsFiveMarksFromTheService) {
    auto* registry = static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry));
    ASSERT_NE(registry, nullptr);
    auto* service = new XIconService;
    // LoadHandles is given no service, so the service has to be registered before the call.
    registry->RegisterService(Sorvex::kIconServiceId, service);
    auto* module = new CDrawModule;
    module->LoadHandles();
    for (int k = 0; k < kHandleMarkCount; ++k)
        EXPECT_NE(module->HandleMark(k), nullptr) << k;
    // Things are undone in the reverse order: the module goes with its marks first, then the
    // service leaves the registry, and the test's own references go last.
    module->Release();
    registry->UnregisterService(Sorvex::kIconServiceId, service);
    service->Release();
    registry->Release();
}

TEST_F(HandleMarkIcons, InAHitTestAMarkStandsAsItsRectangle) {
    auto* service = new XIconService;
    ISorvexIconModel* mark = Make(service, Sorvex::kMultiStateIconModel, 4400);
    ASSERT_NE(mark, nullptr);
    TTestWindow window(u"VorlanoIconHitWindow", &DefWindowProcW, 120, 120);
    TInteractive focus(window.hwnd);
    // Without alignment the mark's edges stay on half pixels, which the cases below count on.
    focus->SetPixelAlignment(false);
    // A 7 x 7 mark at (50, 50) covers 46.5 .. 53.5 on each axis.
    struct TCase {
        double x, y;
        bool hit;
    } cases[] = {{50, 50, true}, {53, 47, true}, {55, 50, false}, {50, 44, false}};
    // The point tested is fixed by BeginHitTest, so each case opens and ends a hit test of its own
    // with a counter from zero. Drawing in between tests the mark against the point: (53, 47) lies
    // half a pixel inside two edges, (55, 50) lies 1.5 pixels outside.
    for (const TCase& c : cases) {
        TPoint at(F(c.x), F(c.y));
        focus->BeginHitTest(&at, nullptr, 0, true);
        const TPoint where(F(50), F(50));
        mark->DrawAt(&where, focus.focus, 1);
        int32_t counter = 0;
        THitDescription found;
        focus->EndHitTest(&found, nullptr, &counter);
        EXPECT_EQ(counter != 0, c.hit) << c.x << " " << c.y;
    }
    const TPoint where(F(50), F(50));
    mark->DrawAt(&where, focus.focus, 5); // a state past the list draws nothing
    mark->Release();
    service->Release();
}

using IconResources = ResourceTest;

// The source of a picture resource that embeds one of the program's own pictures (the test
// runs with the source folder in its environment).
std::string PictureResource(int16_t id, const std::string& name) {
    // For id 7 and "handle_filled.png" this gives a resource 'PNGi' 7 whose body is a file line
    // with the full path in quotes, so the compiler takes in the picture's bytes.
    return "resource 'PNGi' " + std::to_string(id) + "\n file \"" +
           TestSourcePath("resources/Vorlano/icons/" + name) + "\"\nend\n";
}

TEST_F(IconResources, ModelsShareTheirPicturesAndOutliveTheCache) {
    Compile("Vorlano.rrc", {{"Vorlano", "resource 'PNGi' 5 fields\n u8 0\nend\n"}});
    auto* service = new XIconService;
    // Absence and damage are told apart: an id without a resource gives null, while a resource
    // that cannot be decoded throws.
    ISorvexIconModel* missing = Make(service, Sorvex::kSingleIconModel, 99);
    EXPECT_EQ(missing, nullptr) << "a missing resource makes no model";
    EXPECT_EQ(Make(service, Sorvex::kMultiStateIconModel, 99), nullptr);
    TGUID other = Sorvex::kSingleIconModel;
    // Flipping the lowest bit gives an id that differs from the single icon's kind, while resource
    // 5 does exist. The null thus comes from the kind and not from the id.
    other.data1 ^= 1;
    EXPECT_EQ(Make(service, other, 5), nullptr) << "a kind the service does not make";
    bool refused = false;
    try {
        Make(service, Sorvex::kSingleIconModel, 5); // one byte is no PNG
    } catch (CException* e) {
        refused = true;
        // Exceptions are thrown as counted pointers, so whoever catches one has to release it.
        e->Release();
    }
    EXPECT_TRUE(refused) << "data that is no picture is refused";
    // Neither the missing ids nor the picture that failed to decode may leave an entry in the
    // cache.
    EXPECT_EQ(service->CachedPictures(), 0u);
    service->Release();
}

TEST_F(IconResources, AnIconListNamesItsPicturesAndLeavesEmptyPlaces) {
    // List 1 has three places, 0 7 7, where 0 is an empty place that still counts. List 2
    // announces 40 ids and carries one, and list 3 announces -1.
    Compile("Vorlano.rrc",
            {{"Vorlano", PictureResource(7, "handle_filled.png") +
                             "resource 'Ico#' 1 fields\n u32 0 i16 3 i16 0 7 7\nend\n"
                             "resource 'Ico#' 2 fields\n u32 0 i16 40 i16 7\nend\n"
                             "resource 'Ico#' 3 fields\n u32 0 i16 -1\nend\n"}});
    auto* service = new XIconService;
    ISorvexIconModel* list = Make(service, Sorvex::kMultiStateIconModel, 1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(static_cast<Sorvex::Win::XPNGNIconModel*>(list)->Places(), 3u);
    // The first place is empty, so the size comes from the second, the first that has a picture.
    EXPECT_EQ(SizeOf(list), TPoint(7 << 16, 7 << 16)) << "the size of the first picture";
    EXPECT_EQ(service->CachedPictures(), 1u) << "both places share one picture";
    ISorvexIconModel* single = Make(service, Sorvex::kSingleIconModel, 7);
    ASSERT_NE(single, nullptr);
    // Both models are still alive here. Emptying the cache drops only the service's hold on the
    // picture, and the size read afterwards comes from the model's own.
    service->ForgetDomain(nullptr);
    EXPECT_EQ(service->CachedPictures(), 0u);
    EXPECT_EQ(SizeOf(single), TPoint(7 << 16, 7 << 16)) << "the model keeps its picture";
    // A list with a bad count gives null, unlike a damaged picture, which throws.
    EXPECT_EQ(Make(service, Sorvex::kMultiStateIconModel, 2), nullptr)
        << "a count past the resource's bytes";
    EXPECT_EQ(Make(service, Sorvex::kMultiStateIconModel, 3), nullptr) << "a negative count";
    single->Release();
    list->Release();
    service->Release();
}

// A focus that keeps the shapes it is given and the opacity each is drawn at.
class TOpacityFocus : public CLegacyFocus {
public:
    // The base gets a null context, so drawing that needs a device context cannot work on this
    // focus. The themed button test relies on that.
    TOpacityFocus() : CLegacyFocus(nullptr) {}
    int32_t DrawShape(RShape shape) override {
        // The opacity is stored with the shape because it is back at 1 once the layer ends, before
        // the test looks at it.
        drawn.push_back({shape, opacity});
        return 0;
    }
    // A new layer replaces the opacity instead of multiplying it, and its end goes back to full.
    // This records single layers correctly but not nested ones.
    void BeginLayer(float o, RShape) override { opacity = o; }
    void EndLayer() override { opacity = 1.0f; }
    void SetAntialiasing(bool) override {}
    // Shapes stand in the order they were drawn, which lets a test tell a frame from the icon on
    // top of it.
    std::vector<std::pair<RShape, float>> drawn;
    float opacity = 1.0f;
};

// The picture a drawn shape shows (a bitmap at a point).
Sorvex::IBitmap* BitmapOf(const RShape& shape) {
    // The bitmap is only borrowed from the shape: the caller must not release it and may use it
    // while the shape lives. A shape without this geometry gives null.
    const auto* at = static_cast<const TBitmapAtPoint*>(shape.Geometry(::kShapeBitmapAtPoint));
    return at ? at->bitmap : nullptr;
}

TEST_F(IconResources, ACheckIconPicksTwoPicturesPerValueAndDimsWhenUnavailable) {
    // Eight places: the pictures differ in size, so that the one drawn is known by its width.
    std::string source;
    const char* names[] = {"handle_filled.png", "centre_mark.png", "point_mark.png"};
    // The ids become 10, 11 and 12, with pictures 7, 9 and 5 pixels wide.
    for (int k = 0; k < 3; ++k)
        source += PictureResource(static_cast<int16_t>(10 + k), names[k]);
    // The cases below fit a place of twice the value in the low two bits, plus one when 8 is set.
    // State 0x0A is value 2 with 8 set: place 2 * 2 + 1 = 5, id 12, width 5. State 0x02 is place
    // 4, id 11, width 9. Value 3 leads to the two empty places, where nothing is drawn.
    source += "resource 'Ico#' 20 fields\n u32 0 i16 8 i16 10 10 10 10 11 12 0 0\nend\n";
    // Nine places are announced but one id follows.
    source += "resource 'Ico#' 21 fields\n u32 0 i16 9 i16 10\nend\n";
    Compile("Vorlano.rrc", {{"Vorlano", source}});
    auto* service = new XIconService;
    ISorvexIconModel* check = Make(service, Sorvex::kBoolIconModel, 20);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(SizeOf(check), TPoint(7 << 16, 7 << 16)) << "the size of the first picture";
    struct TCase {
        int32_t state;
        int32_t width; // 0: nothing drawn
        float opacity;
    } cases[] = {
        {0x0A, 5, 1.0f}, {0x11, 7, 0.3f}, {0x02, 9, 1.0f}, {0x03, 0, 1.0f}, {0x0B, 0, 1.0f}};
    for (const TCase& c : cases) {
        TOpacityFocus focus;
        const TPoint at(F(20), F(20));
        check->DrawAt(&at, &focus, c.state);
        if (c.width == 0) {
            EXPECT_TRUE(focus.drawn.empty()) << c.state;
            continue;
        }
        ASSERT_EQ(focus.drawn.size(), 1u) << c.state;
        ASSERT_NE(BitmapOf(focus.drawn[0].first), nullptr);
        EXPECT_EQ(BitmapOf(focus.drawn[0].first)->Width(), c.width) << c.state;
        EXPECT_FLOAT_EQ(focus.drawn[0].second, c.opacity) << c.state;
    }
    check->Release();
    // A single picture stands for every state where there is no list; a list whose count
    // passes its bytes makes no model.
    ISorvexIconModel* single = Make(service, Sorvex::kBoolIconModel, 12);
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(SizeOf(single), TPoint(5 << 16, 5 << 16));
    single->Release();
    EXPECT_EQ(Make(service, Sorvex::kBoolIconModel, 21), nullptr);
    EXPECT_EQ(Make(service, Sorvex::kBoolIconModel, 99), nullptr);
    service->Release();
}

TEST_F(HandleMarkIcons, TheProgramsCheckIconHasAPicturePerValueAndPress) {
    auto* service = new XIconService;
    ISorvexIconModel* check = Make(service, Sorvex::kBoolIconModel, 1740);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(SizeOf(check), TPoint(13 << 16, 13 << 16));
    // The values 0, 1 and 2, each without and with the bit 8, reach the places 0 to 5. A new focus
    // for each state keeps the count to one drawing.
    for (int32_t state : {0, 1, 2, 8, 9, 10}) {
        TOpacityFocus focus;
        const TPoint at(F(20), F(20));
        check->DrawAt(&at, &focus, state);
        EXPECT_EQ(focus.drawn.size(), 1u) << state;
    }
    check->Release();
    service->Release();
}

// ---- button skins ----

// The source of a skin: its sizes and its entries (frame, offsets, themed state and offsets,
// set index).
struct TSkinSource {
    int16_t id;
    // Two ranges, one per axis, each with its least and greatest icon size in pixels; both ends
    // belong to the range.
    int sizes[4];
    // In the first number, a picture id names the frame, 0 is an entry without a frame and -1
    // stands for no entry at all, so that nothing is drawn.
    std::vector<std::array<int, 7>> entries;
};

// Skin 32 of the size test becomes "u8 6 8 6 8 i16 1", then "i16 0 i8 0 0 1 0 0 0" for its one
// entry. The count comes from the entries and so matches them; damaged skins have to be written
// out by hand.
std::string SkinResource(const TSkinSource& skin) {
    std::string out = "resource 'WBuM' " + std::to_string(skin.id) + " fields\n u8";
    for (int v : skin.sizes)
        out += " " + std::to_string(v);
    out += " i16 " + std::to_string(skin.entries.size()) + "\n";
    for (const auto& e : skin.entries) {
        // The frame's id takes 16 bits and the six numbers after it one signed byte each, so
        // offsets must stay within -128 to 127.
        out += " i16 " + std::to_string(e[0]) + " i8";
        for (size_t k = 1; k < e.size(); ++k)
            out += " " + std::to_string(e[k]);
        out += "\n";
    }
    return out + "end\n";
}

// The error code a call throws (0: none), for a model it might make.
template <class F>
int32_t ErrorOf(F&& call) {
    try {
        // A model made against expectation is released here, so the caller gets only the code.
        if (ISorvexIconModel* model = call()) model->Release();
    } catch (CException* e) {
        auto* error = dynamic_cast<CErrorException*>(e);
        // The code is read before the release, which may destroy the exception. An exception of
        // another class gives -1, so it is not mistaken for success.
        const int32_t code = error ? error->ErrorCode() : -1;
        e->Release();
        return code;
    }
    return 0;
}

// A skinId of 0 means that no skin is given and the service has to choose, so a skin with the id 0
// cannot be asked for through this helper. The caller releases the model.
ISorvexIconModel* MakeButton(XIconService* service, const TGUID& kind, int16_t id,
                             int16_t skinId = 0, int16_t options = 0) {
    TResSpec spec;
    spec.id = id;
    TResSpec skin;
    skin.id = skinId;
    return static_cast<ISorvexIconModel*>(service->CreateIconModel(
        kind, &spec, skinId ? &skin : nullptr, options, Sorvex::IID_ISorvexIconModel));
}

int16_t SkinOf(ISorvexIconModel* model) {
    // The cast is unchecked, so only models of a button kind may be passed. The skin is only
    // looked at and its reference stays with the model.
    return static_cast<Sorvex::Win::XPNGIconButtonModel*>(model)->Skin()->Spec().id;
}

// Pictures of known widths: 7 (the icon), 9 and 14 (frames), 5.
std::string ButtonPictures() {
    // Id 10 is 7 pixels wide, 11 is 9, 12 is 14 and 13 is 5. Tests tell which picture was drawn by
    // these widths, so they must stay different.
    return PictureResource(10, "handle_filled.png") + PictureResource(11, "centre_mark.png") +
           PictureResource(12, "search_clear.png") + PictureResource(13, "point_mark.png");
}

TEST_F(IconResources, TheSkinThatSuitsTheIconsSizeClosestFramesTheButton) {
    std::string source = ButtonPictures();
    source += SkinResource({30, {8, 40, 8, 40}, {{0, 0, 0, 1, 0, 0, 0}}});
    source += SkinResource({31, {16, 24, 16, 24}, {{0, 0, 0, 1, 0, 0, 0}}});
    source += SkinResource({32, {6, 8, 6, 8}, {{0, 0, 0, 1, 0, 0, 0}}});
    Compile("Vorlano.rrc", {{"Vorlano", source}});
    auto* service = new XIconService;
    EXPECT_EQ(service->Skins().size(), 3u);
    struct TCase {
        int32_t w, h;
        int16_t skin; // 0: none suits
    } cases[] = {{20, 20, 31}, {12, 12, 30}, {7, 7, 32}, {8, 8, 32}, {50, 20, 0}, {20, 5, 0}};
    for (const TCase& c : cases) {
        // The skin comes with a reference for the caller, or is null when none suits.
        Sorvex::Win::TButtonSkin* skin = service->SkinForSize(c.w, c.h);
        EXPECT_EQ(skin ? skin->Spec().id : 0, c.skin) << c.w << " x " << c.h;
        if (skin) skin->Release();
    }
    // A button model takes the skin given, else the one of its icon's size (7 x 7).
    ISorvexIconModel* bySize = MakeButton(service, Sorvex::kButtonIconModel, 10);
    ASSERT_NE(bySize, nullptr);
    EXPECT_EQ(SkinOf(bySize), 32);
    ISorvexIconModel* given = MakeButton(service, Sorvex::kButtonIconModel, 10, 31);
    ASSERT_NE(given, nullptr);
    EXPECT_EQ(SkinOf(given), 31);
    // When the skins' domain goes away the list is read again on the next need; the models
    // keep their skins.
    Sorvex::Win::TButtonSkin* before = service->SkinForSize(20, 20);
    service->ForgetDomain(before->Spec().domain);
    EXPECT_EQ(SkinOf(given), 31);
    Sorvex::Win::TButtonSkin* after = service->SkinForSize(20, 20);
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before) << "read anew";
    // The new reading replaces the list; adding to it would give six.
    EXPECT_EQ(service->Skins().size(), 3u);
    after->Release();
    before->Release();
    given->Release();
    bySize->Release();
    service->Release();
}

TEST_F(IconResources, ASkinlessButtonFallsBackOnTheProgramsSkinAndFailsClearlyWithoutIt) {
    // A 14-pixel icon no skin of the list suits; a damaged skin is left out of the list and
    // refused when it is asked for by name.
    std::string source = ButtonPictures();
    // The program's skin takes icons of 30 to 40 pixels, so the 14-pixel icon can get it only as
    // the fallback and not by its size.
    source += SkinResource({1700, {30, 40, 30, 40}, {{0, 0, 0, 1, 0, 0, 0}}});
    // Skin 33 announces three entries but ends inside the first; skin 34 ends after two of its
    // four sizes.
    source += "resource 'WBuM' 33 fields\n u8 8 40 8 40 i16 3 i16 0\nend\n";
    source += "resource 'WBuM' 34 fields\n u8 8 40\nend\n";
    Compile("Vorlano.rrc", {{"Vorlano", source}});
    auto* service = new XIconService;
    EXPECT_EQ(service->Skins().size(), 1u) << "the damaged skins are left out";
    ISorvexIconModel* fallback = MakeButton(service, Sorvex::kButtonIconModel, 12);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(SkinOf(fallback), 1700);
    fallback->Release();
    ISorvexIconModel* missingSkin = MakeButton(service, Sorvex::kButtonIconModel, 12, 99);
    ASSERT_NE(missingSkin, nullptr) << "a missing given skin falls back too";
    EXPECT_EQ(SkinOf(missingSkin), 1700);
    missingSkin->Release();
    // The fallback skin exists here, so the null can only come from the picture.
    EXPECT_EQ(MakeButton(service, Sorvex::kButtonIconModel, 99), nullptr)
        << "a missing picture makes no model";
    EXPECT_EQ(MakeButton(service, Sorvex::kMultiIconButtonModel, 99), nullptr);
    // A damaged skin asked for by id is an error, while a missing one, like 99 above, quietly
    // gives way to the program's.
    for (int16_t damaged : {33, 34})
        EXPECT_EQ(
            ErrorOf([&] { return MakeButton(service, Sorvex::kButtonIconModel, 12, damaged); }),
            kStatusBadParameter)
            << damaged;
    service->Release();
}

TEST_F(IconResources, WithoutTheProgramsSkinAButtonWithoutSkinIsRefused) {
    // The list has the same id as the picture it names, so 12 works for both button kinds in the
    // loop.
    Compile(
        "Vorlano.rrc",
        {{"Vorlano", ButtonPictures() + "resource 'Ico#' 12 fields\n u32 0 i16 1 i16 12\nend\n"}});
    auto* service = new XIconService;
    EXPECT_TRUE(service->Skins().empty());
    // The picture is there but no frame can be found for it, which is reported as an error and not
    // as a null model.
    for (const TGUID& kind : {Sorvex::kButtonIconModel, Sorvex::kMultiIconButtonModel})
        EXPECT_EQ(ErrorOf([&] { return MakeButton(service, kind, 12); }), kStatusMissing);
    service->Release();
}

TEST_F(IconResources, TheStatePicksTheSkinsEntryWhoseFrameAndOffsetsAreDrawn) {
    // Entries: 0 the icon alone; 1 no entry; 4 lit on the 9-pixel frame, icon moved (2, -1);
    // 0x10 disabled on the 14-pixel frame; 0x11 to 0x13 missing past the list.
    std::string source = ButtonPictures();
    // The 0x11 places cover the states 0 to 0x10, all without an entry until three of them are
    // filled in.
    std::vector<std::array<int, 7>> entries(0x11, {-1, 0, 0, 0, 0, 0, 0});
    entries[0] = {0, 0, 0, 0, 0, 0, 0};
    entries[4] = {11, 2, -1, 2, 0, 0, 0};
    entries[0x10] = {12, 0, 0, 4, 0, 0, 1};
    // The icons used here, 7 and 5 pixels wide, are below the range of 8 to 24, so the buttons
    // come by this skin as the fallback.
    source += SkinResource({1700, {8, 24, 8, 24}, entries});
    source += "resource 'Ico#' 40 fields\n u32 0 i16 2 i16 13 10\nend\n";
    Compile("Vorlano.rrc", {{"Vorlano", source}});
    auto* service = new XIconService;
    ISorvexIconModel* button = MakeButton(service, Sorvex::kButtonIconModel, 10);
    ASSERT_NE(button, nullptr);
    // The first frame in the order of the entries is the 9-pixel one of state 4; the larger one of
    // state 0x10 does not count.
    EXPECT_EQ(SizeOf(button), TPoint(9 << 16, 9 << 16)) << "the first frame's size";
    float size[2] = {};
    float insets[4] = {};
    button->GetMetrics(size, insets, nullptr);
    EXPECT_EQ(size[0], 7.0f) << "no frame in state 0: the icon's size, the frame in the insets";
    EXPECT_EQ(insets[0], 0.0f) << "(9 - 7) / 2 - 1";
    struct TCase {
        int32_t state;
        std::vector<int32_t> widths; // of the pictures drawn, in order
        float opacity;
        // State 4 moves the icon by (2, -1), so its centre goes from (20, 20) to (22, 19). State
        // 0x14 loses the bit 4 and uses entry 0x10, and in the same way 0x17 becomes 0x13.
        Fixed dx, dy; // the icon's offset from the point
    } cases[] = {{0, {7}, 1.0f, 0, 0},
                 {1, {}, 1.0f, 0, 0},
                 {4, {9, 7}, 1.0f, F(2), F(-1)},
                 {0x10, {14, 7}, 0.3f, 0, 0},
                 {0x14, {14, 7}, 0.3f, 0, 0}, // the lit bit does not count while disabled
                 {0x17, {}, 1.0f, 0, 0},      // entry 0x13 is past the list
                 {-1, {}, 1.0f, 0, 0}};
    for (const TCase& c : cases) {
        TOpacityFocus focus;
        const TPoint at(F(20), F(20));
        button->DrawAt(&at, &focus, c.state);
        ASSERT_EQ(focus.drawn.size(), c.widths.size()) << c.state;
        // The frame comes first and the icon after it, and both have to be drawn at the state's
        // opacity.
        for (size_t k = 0; k < c.widths.size(); ++k) {
            ASSERT_NE(BitmapOf(focus.drawn[k].first), nullptr);
            EXPECT_EQ(BitmapOf(focus.drawn[k].first)->Width(), c.widths[k]) << c.state;
            EXPECT_FLOAT_EQ(focus.drawn[k].second, c.opacity) << c.state;
        }
        // Without a shape there is no last one to read the centre from.
        if (c.widths.empty()) continue;
        const auto* icon = static_cast<const TBitmapAtPoint*>(
            focus.drawn.back().first.Geometry(::kShapeBitmapAtPoint));
        EXPECT_EQ(icon->centre, TPoint(F(20) + c.dx, F(20) + c.dy)) << c.state;
    }
    // The themed form: state 0's entry has no push button, so only the icon; a frame needs a
    // focus that draws through a device context.
    ISorvexIconModel* themed =
        MakeButton(service, Sorvex::kButtonIconModel, 10, 0, Sorvex::kButtonIconThemed);
    ASSERT_NE(themed, nullptr);
    int32_t w = 0;
    int32_t h = 0;
    Sorvex::Win::TButtonSkin::ThemedFrameSize(7, 7, &w, &h);
    EXPECT_EQ(SizeOf(themed), TPoint(w << 16, h << 16));
    TOpacityFocus plain;
    const TPoint at(F(20), F(20));
    themed->DrawAt(&at, &plain, 0);
    EXPECT_EQ(plain.drawn.size(), 1u);
    bool refused = false;
    try {
        // Entry 4 has a themed state other than 0, so a push button is due, and this focus has no
        // device context to draw it through.
        themed->DrawAt(&at, &plain, 4);
    } catch (CException* e) {
        refused = true;
        e->Release();
    }
    EXPECT_TRUE(refused) << "a push button needs a device context";
    // An image set on the frame: the entry's set index picks its picture (0x10: the second).
    ISorvexIconModel* multi = MakeButton(service, Sorvex::kMultiIconButtonModel, 40);
    ASSERT_NE(multi, nullptr);
    TOpacityFocus setFocus;
    multi->DrawAt(&at, &setFocus, 0x10);
    // The second shape is the icon, since the 14-pixel frame is drawn before it.
    ASSERT_EQ(setFocus.drawn.size(), 2u);
    EXPECT_EQ(BitmapOf(setFocus.drawn[1].first)->Width(), 7);
    TOpacityFocus firstFocus;
    multi->DrawAt(&at, &firstFocus, 0);
    ASSERT_EQ(firstFocus.drawn.size(), 1u);
    EXPECT_EQ(BitmapOf(firstFocus.drawn[0].first)->Width(), 5);
    multi->Release();
    themed->Release();
    button->Release();
    service->Release();
}

TEST_F(IconResources, AThemedButtonDrawsItsFrameAndIsHitAsTheWholeButton) {
    std::string source = ButtonPictures();
    // Nine places cover the states 0 to 8. Their frame ids are 0, so what is drawn around the icon
    // comes from the themed states 2 and 3 and not from a picture.
    std::vector<std::array<int, 7>> entries(9, {-1, 0, 0, 0, 0, 0, 0});
    entries[0] = {0, 0, 0, 0, 0, 0, 0};
    entries[4] = {0, 0, 0, 2, 0, 0, 0};
    entries[8] = {0, 0, 0, 3, 1, 1, 0};
    source += SkinResource({1700, {8, 24, 8, 24}, entries});
    Compile("Vorlano.rrc", {{"Vorlano", source}});
    auto* service = new XIconService;
    ISorvexIconModel* button =
        MakeButton(service, Sorvex::kButtonIconModel, 12, 0, Sorvex::kButtonIconThemed);
    ASSERT_NE(button, nullptr);
    TTestWindow window(u"VorlanoButtonHitWindow", &DefWindowProcW, 120, 120);
    TInteractive focus(window.hwnd);
    focus->SetPixelAlignment(false);
    const TPoint where(F(50), F(50));
    int32_t w = 0;
    int32_t h = 0;
    Sorvex::Win::TButtonSkin::ThemedFrameSize(14, 14, &w, &h);
    // The frame reaches from 50 - w / 2 to 50 + w / 2: raised when lit (the left edge lighter
    // than the right), sunken when pressed.
    HDC context = GetDC(window.hwnd);
    // Adds up red, green and blue, from 0 to 765, and leaves out the alpha. The context's origin
    // is added because the surface is read in its own coordinates.
    const auto brightness = [&](int32_t x, int32_t y) {
        uint32_t argb = 0;
        context->surface->GetPixel(x + context->originX, y + context->originY, &argb);
        return ((argb >> 16) & 0xFF) + ((argb >> 8) & 0xFF) + (argb & 0xFF);
    };
    const int32_t left = 50 - w / 2;
    // The last column inside the frame: with a width of 20 the frame would cover the columns 40 to
    // 59.
    const int32_t right = 50 + w / 2 - 1;
    // This has to be read before the first drawing, as it is the background that the frame is
    // compared with.
    const uint32_t blank = brightness(left, 50);
    button->DrawAt(&where, focus.focus, 4);
    EXPECT_GT(brightness(left, 50), brightness(right, 50)) << "raised";
    EXPECT_NE(brightness(right, 50), blank) << "the frame is drawn";
    // The pressed frame goes over the raised one at the same place, so the same two columns are
    // read again.
    button->DrawAt(&where, focus.focus, 8);
    EXPECT_LT(brightness(left, 50), brightness(right, 50)) << "sunken";
    ReleaseDC(window.hwnd, context);
    // The button is (w x h) centred at (50, 50); a state without an entry is never hit.
    struct TCase {
        double x, y;
        int32_t state;
        bool hit;
    } cases[] = {{50, 50, 0, true},
                 {50 + w / 2.0 - 0.5, 50, 4, true},
                 {50 + w / 2.0 + 1, 50, 4, false},
                 {50, 50, 1, false}};
    for (const TCase& c : cases) {
        TPoint at(F(c.x), F(c.y));
        focus->BeginHitTest(&at, nullptr, 0, true);
        button->DrawAt(&where, focus.focus, c.state);
        int32_t counter = 0;
        THitDescription found;
        focus->EndHitTest(&found, nullptr, &counter);
        EXPECT_EQ(counter != 0, c.hit) << c.x << " " << c.state;
    }
    button->Release();
    service->Release();
}

TEST_F(HandleMarkIcons, TheProgramsButtonSkinFramesLitAndPressedButtons) {
    auto* service = new XIconService;
    TResSpec own;
    own.id = Sorvex::Win::kDefaultButtonSkin;
    Sorvex::Win::TButtonSkin* skin = service->SkinForResource(own);
    ASSERT_NE(skin, nullptr);
    // Twenty entries are the states 0 to 0x13. State 0x15 below is past them as it stands, but
    // without the lit bit, which does not count while disabled, it is 0x11.
    EXPECT_EQ(skin->Entries(), 20u) << "every state up to unavailable, on, mixed";
    EXPECT_TRUE(skin->HasSize());
    struct TCase {
        int32_t state;
        bool frame;
        int8_t themeState;
    } cases[] = {{0, false, 0},   {0x04, true, 2}, {0x08, true, 3},  {0x0C, true, 3},
                 {0x01, true, 3}, {0x05, true, 6}, {0x10, false, 0}, {0x15, true, 4}};
    for (const TCase& c : cases) {
        // The entry belongs to the skin and is not released; it is read while the skin is still
        // held.
        const Sorvex::Win::TSkinEntry* entry = skin->EntryFor(c.state);
        ASSERT_NE(entry, nullptr) << c.state;
        EXPECT_EQ(entry->picture != nullptr, c.frame) << c.state;
        EXPECT_EQ(entry->themeState, c.themeState) << c.state;
    }
    skin->Release();
    service->Release();
}

} // namespace
