// Icons of PNG resources through the icon service: the handle marks of the drawing tools as the
// build compiled them, the models they make (their sizes, their hit-test form, the pictures they
// share), and resources that are damaged or missing.
#include "core/kernel/exception.h"
#include "core/services/service_registry.h"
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

} // namespace
