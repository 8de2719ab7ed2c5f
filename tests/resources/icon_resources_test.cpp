// Icons of PNG resources through the icon service: the handle marks of the drawing tools as the
// build compiled them, the models they make (their sizes, their hit-test form, the pictures they
// share), and resources that are damaged or missing.
#include "core/kernel/exception.h"
#include "core/services/service_registry.h"
#include "graphics/focus/legacy_focus.h"
#include "graphics/shapes/bitmap_interface.h"
#include "draw/drawings/draw_module.h"
#include "graphics/tests/gdiplus/interactive_fixture.h"
#include "desktop/icons/icon_service.h"
#include "tests/resources/resource_fixture.h"
#include "testing/test_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using Sorvex::ISorvexIconModel;
using Sorvex::Win::XIconService;

ISorvexIconModel* Make(XIconService* service, const TGUID& kind, int16_t id) {
    TResSpec spec;
    spec.id = id;
    return static_cast<ISorvexIconModel*>(
        service->CreateIconModel(kind, &spec, nullptr, 1, Sorvex::IID_ISorvexIconModel));
}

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
    EXPECT_EQ(service->CachedPictures(), 8u) << "two pictures per two-state mark, one each else";
    service->Release();
}

TEST_F(HandleMarkIcons, TheDrawingModuleLoadsItsFiveMarksFromTheService) {
    auto* registry = static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry));
    ASSERT_NE(registry, nullptr);
    auto* service = new XIconService;
    registry->RegisterService(Sorvex::kIconServiceId, service);
    auto* module = new CDrawModule;
    module->LoadHandles();
    for (int k = 0; k < kHandleMarkCount; ++k)
        EXPECT_NE(module->HandleMark(k), nullptr) << k;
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
    focus->SetPixelAlignment(false);
    // A 7 x 7 mark at (50, 50) covers 46.5 .. 53.5 on each axis.
    struct TCase {
        double x, y;
        bool hit;
    } cases[] = {{50, 50, true}, {53, 47, true}, {55, 50, false}, {50, 44, false}};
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
    return "resource 'PNGi' " + std::to_string(id) + "\n file \"" +
           TestSourcePath("resources/Vorlano/icons/" + name) + "\"\nend\n";
}

TEST_F(IconResources, ModelsShareTheirPicturesAndOutliveTheCache) {
    Compile("Vorlano.rrc", {{"Vorlano", "resource 'PNGi' 5 fields\n u8 0\nend\n"}});
    auto* service = new XIconService;
    ISorvexIconModel* missing = Make(service, Sorvex::kSingleIconModel, 99);
    EXPECT_EQ(missing, nullptr) << "a missing resource makes no model";
    EXPECT_EQ(Make(service, Sorvex::kMultiStateIconModel, 99), nullptr);
    TGUID other = Sorvex::kSingleIconModel;
    other.data1 ^= 1;
    EXPECT_EQ(Make(service, other, 5), nullptr) << "a kind the service does not make";
    bool refused = false;
    try {
        Make(service, Sorvex::kSingleIconModel, 5); // one byte is no PNG
    } catch (CException* e) {
        refused = true;
        e->Release();
    }
    EXPECT_TRUE(refused) << "data that is no picture is refused";
    EXPECT_EQ(service->CachedPictures(), 0u);
    service->Release();
}

TEST_F(IconResources, AnIconListNamesItsPicturesAndLeavesEmptyPlaces) {
    Compile("Vorlano.rrc",
            {{"Vorlano", PictureResource(7, "handle_filled.png") +
                             "resource 'Ico#' 1 fields\n u32 0 i16 3 i16 0 7 7\nend\n"
                             "resource 'Ico#' 2 fields\n u32 0 i16 40 i16 7\nend\n"
                             "resource 'Ico#' 3 fields\n u32 0 i16 -1\nend\n"}});
    auto* service = new XIconService;
    ISorvexIconModel* list = Make(service, Sorvex::kMultiStateIconModel, 1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(static_cast<Sorvex::Win::XPNGNIconModel*>(list)->Places(), 3u);
    EXPECT_EQ(SizeOf(list), TPoint(7 << 16, 7 << 16)) << "the size of the first picture";
    EXPECT_EQ(service->CachedPictures(), 1u) << "both places share one picture";
    ISorvexIconModel* single = Make(service, Sorvex::kSingleIconModel, 7);
    ASSERT_NE(single, nullptr);
    service->ForgetDomain(nullptr);
    EXPECT_EQ(service->CachedPictures(), 0u);
    EXPECT_EQ(SizeOf(single), TPoint(7 << 16, 7 << 16)) << "the model keeps its picture";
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
    TOpacityFocus() : CLegacyFocus(nullptr) {}
    int32_t DrawShape(RShape shape) override {
        drawn.push_back({shape, opacity});
        return 0;
    }
    void BeginLayer(float o, RShape) override { opacity = o; }
    void EndLayer() override { opacity = 1.0f; }
    void SetAntialiasing(bool) override {}
    std::vector<std::pair<RShape, float>> drawn;
    float opacity = 1.0f;
};

// The picture a drawn shape shows (a bitmap at a point).
Sorvex::IBitmap* BitmapOf(const RShape& shape) {
    const auto* at = static_cast<const TBitmapAtPoint*>(shape.Geometry(::kShapeBitmapAtPoint));
    return at ? at->bitmap : nullptr;
}

TEST_F(IconResources, ACheckIconPicksTwoPicturesPerValueAndDimsWhenUnavailable) {
    // Eight places: the pictures differ in size, so that the one drawn is known by its width.
    std::string source;
    const char* names[] = {"handle_filled.png", "centre_mark.png", "point_mark.png"};
    for (int k = 0; k < 3; ++k)
        source += PictureResource(static_cast<int16_t>(10 + k), names[k]);
    source += "resource 'Ico#' 20 fields\n u32 0 i16 8 i16 10 10 10 10 11 12 0 0\nend\n";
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
    for (int32_t state : {0, 1, 2, 8, 9, 10}) {
        TOpacityFocus focus;
        const TPoint at(F(20), F(20));
        check->DrawAt(&at, &focus, state);
        EXPECT_EQ(focus.drawn.size(), 1u) << state;
    }
    check->Release();
    service->Release();
}

} // namespace
