/*
 * Renders the page the controller asks for into an offscreen world of screen size, hands it back
 * as a picture, and goes round again if another page has been named meanwhile. Run drives the
 * passes and keeps the world between them, while RenderPage does a single pass. PagePrepared may
 * itself name the following page through SetPage, which is how one thread renders both the page
 * wanted now and the one after it.
 */
#include "extensions/Pagereel/prepare_thread.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/services/domain_services.h"
#include "extensions/Pagereel/placement.h"
#include "extensions/Pagereel/present_app_behavior.h"
#include "extensions/Pagereel/show_codes.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/gdiplus/offscreen_service.h"
#include "graphics/gdiplus/offscreen_world.h"
#include "graphics/shapes/bitmap_interface.h"
#include "graphics/values/matrix.h"
#include "graphics/values/point_to_pixel.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "runtime/application/threads/loom.h"
#include "storage/documents/document.h"
#include "ui/views/view.h"

namespace Pagereel {

TClass CPRPrepareThread::sClass(kCPRPrepareThreadClassTag, kCThreadClassTag, 0,
                                &CPRPrepareThread::RegisterClass);

namespace {

// The world's layout: four components of 8 bits with premultiplied alpha, opaque.
constexpr int32_t kWorldComponents = 4;
constexpr int32_t kWorldBitsPerComponent = 8;
constexpr int32_t kWorldAlpha = 8;
constexpr float kWorldOpacity = 1.0f;
// The page view draws as for the screen, without selection marks.
constexpr uint16_t kPageViewFlag = 256;
constexpr uint32_t kPageFocusFlags = 16;
constexpr uint16_t kDisplayPage = 2;

// Rounds a 16.16 fixed value to the nearest whole pixel, halves upwards: 0x18000 (1.5) plus 0x8000
// is 0x20000, which shifts down to 2.
int32_t WholePixels(int32_t fixed) {
    return (fixed + 0x8000) >> 16;
}

} // namespace

void CPRPrepareThread::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CPRPrepareThread), nullptr);
}

CPRPrepareThread::CPRPrepareThread(CPresentAppBehavior* owner, int32_t number)
    : CThread(nullptr, kPreparePriority, 0), controller(owner), page(number) {
    if (gLoom) gLoom->AddThread(this);
}

// Run presets the status to an error, so a false answer before the world exists ends the show.
// Once the world is made the status is 0, and a later false only stops the passes.
bool CPRPrepareThread::RenderPage(int32_t number, int32_t* status, IVLUnknown** kept) {
    CPages* pages = controller->Pages();
    if (!pages) return false;
    CPage* shown = pages->GetVisiblePage(static_cast<int16_t>(number));
    if (!shown) return false;
    busy = true;
    const TPoint size = shown->PageSize();
    TempRef<CObject> made;
    try {
        // An exception here leaves `made` empty, and the class check below turns that into a
        // failed pass.
        made.Attach(shown->ContentsView(nullptr));
    } catch (CException* e) {
        e->Release();
    }
    if (!CObject::IsA(made.Get(), kCViewClassTag)) return false;
    auto* view = static_cast<CView*>(made.Get());
    view->SetViewFlags(kPageViewFlag, true);
    TPlacementSettings settings;
    settings.screenWidth = controller->ScreenWidth();
    settings.screenHeight = controller->ScreenHeight();
    settings.scaleMode = controller->ScaleMode();
    settings.positionMode = controller->PositionMode();
    settings.scaleX = controller->ScaleX();
    settings.scaleY = controller->ScaleY();
    settings.offsetX = controller->OffsetX();
    settings.offsetY = controller->OffsetY();
    settings.pointToPixelX = gPointToPixel.x;
    settings.pointToPixelY = gPointToPixel.y;
    const TPlacement place = PlacePage(settings, size.x, size.y);
    TempRef<Sorvex::IOffscreenService> service(
        static_cast<Sorvex::IOffscreenService*>(AcquireSorvexServiceIfRegistry(
            Sorvex::CLSID_XGDIPlusOffscreenService, Sorvex::IID_IOffscreenService)));
    if (!service) {
        *status = kStatusMissing;
        return false;
    }
    TDirectColor colour = controller->Background();
    auto* world = static_cast<Sorvex::IOffscreenWorld*>(service->AcquireWorld(
        WholePixels(settings.screenWidth), WholePixels(settings.screenHeight), kWorldComponents,
        kWorldBitsPerComponent, kWorldAlpha, &colour, kWorldOpacity, Sorvex::kIID_IOffscreenWorld));
    if (!world) {
        *status = kStatusMissing;
        return false;
    }
    // The reference to the old world is given up only when its successor exists. Run's guard
    // releases whichever is left.
    if (*kept) (*kept)->Release();
    *kept = world;
    *status = 0;
    try {
        TempRef<IFocus> focus;
        focus.Attach(world->AcquireFocus(static_cast<CObject*>(pages->Document())));
        if (!focus) return false;
        // The time slice may end here, between making the world and drawing the page.
        YieldIfTimeSliceOver();
        focus->SetView(view);
        focus->SetFlags(kPageFocusFlags, true);
        focus->SaveState();
        TSMatrix placement;
        placement.a = place.scaleX;
        placement.d = place.scaleY;
        placement.tx = place.offsetX;
        placement.ty = place.offsetY;
        // The matrix fields were written directly, so its complexity has to be brought into line
        // before the matrix is used.
        placement.UpdateComplexity();
        focus->ConcatMatrix(placement);
        view->Display(focus.Get(), kDisplayPage);
        focus->RestoreState();
    } catch (CException* e) {
        // Being killed is not a failed page: this exception has to travel on and unwind the
        // thread, past Run's guard. Other exceptions stop here and fail the pass.
        if (e->IsA(kCKillThreadExceptionClassTag)) throw;
        e->Release();
        return false;
    }
    return true;
}

int32_t CPRPrepareThread::Run() {
    int32_t last = 0;
    int32_t status = 0;
    bool success = true;
    IVLUnknown* world = nullptr;
    // Releases the world on every way out of Run, also when a kill exception passes through.
    struct TWorldRelease {
        IVLUnknown** world;
        ~TWorldRelease() {
            if (*world) (*world)->Release();
        }
    } release{&world};
    // Pages count from 1, so a `last` of 0 lets the first pass run. If PagePrepared changes `page`
    // from 1 to 2, the test sees 2 against 1 and renders again; if it stays at 1, the loop ends.
    while (page != last && status == 0 && success) {
        last = page;
        status = kStatusBadParameter;
        success = RenderPage(last, &status, &world);
        busy = false;
        ++passes;
        if (status != 0) {
            controller->EndShow(status);
            break;
        }
        if (success) {
            auto* shown = static_cast<Sorvex::IOffscreenWorld*>(world);
            RShape taken;
            shown->AcquireShape(&taken);
            TempRef<Sorvex::IBitmap> bitmap(
                static_cast<Sorvex::IBitmap*>(shown->AcquireInterface(Sorvex::IID_IBitmap)));
            const TPoint centre(controller->ScreenWidth() / 2, controller->ScreenHeight() / 2);
            // The picture has to be in place before PagePrepared, because that call may show it at
            // once.
            controller->SetPagePicture(bitmap ? RShape(bitmap.Get(), &centre) : taken);
            controller->PagePrepared();
        }
    }
    controller->ReleasePrepareThread(this);
    return 0;
}

} // namespace Pagereel
