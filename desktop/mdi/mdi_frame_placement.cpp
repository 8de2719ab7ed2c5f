// The application frame's placement: the frame dictionary in the preferences, the normal
// rectangle it gives, the first showing and the record of the placement the user left.
#include "core/collections/collection_interfaces.h"
#include "core/collections/collection_service.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/services/runtime_service.h"
#include "core/services/service_registry.h"
#include "host/window/menus/menus.h"
#include "host/window/screens.h"
#include "host/window/window_calls.h"
#include "host/window/window_manager.h"
#include "desktop/window_behaviors/back_buffer.h"
#include "desktop/mdi/mdi_frame.h"
#include "desktop/window_procedures/window_calls.h"
#include "ui/views/sub_views.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Sorvex;
using namespace Sorvex::Win;

namespace {

// The names of the frame's keys, in the order of CMDIFrame::EFrameKey.
constexpr const char* kFrameKeyNames[CMDIFrame::kFrameKeyCount] = {
    "MDI",
    "ScreenIndex",
    "LeftBorderRelative",
    "TopBorderRelative",
    "RightBorderRelative",
    "BottomBorderRelative",
    "IsMaximized",
    "IsChildsMaximized",
};
// The border fraction of a first start (the float 0x3DCCCCCD), and the screen index of the
// primary screen.
constexpr float kDefaultBorderFraction = 0.1f;
constexpr int32_t kPrimaryScreenIndex = 0;
constexpr int32_t kShowMaximizedCommand = 3;

// The work area of a screen numbered from 1; the primary one for 0 or less and for a screen
// that no longer exists.
RECT FrameWorkArea(int32_t index) {
    const std::vector<THostScreen> screens = HostScreens();
    if (index >= 1 && static_cast<size_t>(index) <= screens.size()) return screens[index - 1].work;
    return HostPrimaryWorkArea();
}

// The number (from 1) of the screen nearest to the window; 0 when none is found.
int32_t FrameScreenOfWindow(HWND window) {
    HMONITOR monitor = MonitorFromWindow(window, kMonitorDefaultToNearest);
    MONITORINFO info;
    if (!monitor || !GetMonitorInfoW(monitor, &info)) return kPrimaryScreenIndex;
    const std::vector<THostScreen> screens = HostScreens();
    for (size_t i = 0; i < screens.size(); ++i) {
        const RECT& b = screens[i].bounds;
        if (b.left == info.rcMonitor.left && b.top == info.rcMonitor.top &&
            b.right == info.rcMonitor.right && b.bottom == info.rcMonitor.bottom)
            return static_cast<int32_t>(i + 1);
    }
    return kPrimaryScreenIndex;
}

// A stored border fraction; one that is no fraction (outside 0..1, or not a number) gives the
// default, so that the frame never ends up off its screen.
float BorderFraction(IMutableDictionary* dictionary, uint32_t key) {
    const float value = dictionary->GetNumber(key, kDefaultBorderFraction);
    if (!(value >= 0.0f && value <= 1.0f)) return kDefaultBorderFraction;
    return value;
}

int32_t RoundHalfUp(double v) {
    return static_cast<int32_t>(std::floor(v + 0.5));
}

} // namespace

void CMDIFrame::OpenFrameDictionary() {
    IMutableDictionary* dictionary = nullptr;
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (registry) {
        TempRef<IRuntimeService> runtime(static_cast<IRuntimeService*>(
            registry->AcquireService(kRuntimeServiceId, IID_IRuntimeService)));
        TempRef<IMutableDictionary> root;
        if (runtime)
            root = TempRef<IMutableDictionary>(static_cast<IMutableDictionary*>(
                runtime->AcquirePreferences(IID_IMutableDictionary)));
        if (root) {
            for (int32_t k = 0; k < kFrameKeyCount; ++k)
                keys[k] = root->KeyForName(kFrameKeyNames[k]);
            bool transient = false;
            if (root->KindFor(keys[kKeyMDI], &transient) == kCollectionKindDictionary) {
                dictionary = static_cast<IMutableDictionary*>(
                    root->AcquireFor(keys[kKeyMDI], IID_IMutableDictionary));
                dictionaryIsNew = dictionary == nullptr;
            }
            // Missing, or stored as something else: a new dictionary takes its place.
            if (!dictionary)
                dictionary = static_cast<IMutableDictionary*>(root->SetNew(
                    keys[kKeyMDI], kCollectionKindDictionary, IID_IMutableDictionary, false));
        }
    }
    if (!dictionary) {
        TempRef<ICollectionService> collections(AcquireCollectionService());
        if (collections)
            dictionary = static_cast<IMutableDictionary*>(
                collections->CreateObject(kCollectionKindDictionary, IID_IMutableDictionary, 0));
        if (dictionary)
            for (int32_t k = 0; k < kFrameKeyCount; ++k)
                keys[k] = dictionary->KeyForName(kFrameKeyNames[k]);
    }
    if (!dictionary) ThrowError(kStatusMissing);
    frameDictionary = dictionary;
}

namespace {

// The normal rectangle of the border fractions on the work area, at least the minimum tracking
// size (grown to the right and downwards).
RECT NormalRectIn(const RECT& work, float leftBorder, float topBorder, float rightBorder,
                  float bottomBorder) {
    const double left = work.left, top = work.top, right = work.right, bottom = work.bottom;
    const double width = right - left, height = bottom - top;
    RECT out;
    out.left = RoundHalfUp(left + width * leftBorder);
    out.top = RoundHalfUp(top + height * topBorder);
    out.right = RoundHalfUp(right - width * rightBorder);
    out.bottom = RoundHalfUp(bottom - height * bottomBorder);
    out.right = std::max(out.right, out.left + GetSystemMetrics(kSMCxMinTrack));
    out.bottom = std::max(out.bottom, out.top + GetSystemMetrics(kSMCyMinTrack));
    return out;
}

bool SharesArea(const RECT& a, const RECT& b) {
    return std::max(a.left, b.left) < std::min(a.right, b.right) &&
           std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

} // namespace

void CMDIFrame::CalcNormalRect(RECT* out) {
    // A first start takes the place the older persistent window list kept.
    if (NormalRectFromPersList(out)) {
        out->right = std::max(out->right, out->left + GetSystemMetrics(kSMCxMinTrack));
        out->bottom = std::max(out->bottom, out->top + GetSystemMetrics(kSMCyMinTrack));
        return;
    }
    IMutableDictionary* d = frameDictionary;
    const int32_t screen = d->GetInteger(keys[kKeyScreenIndex], kPrimaryScreenIndex);
    const RECT work = FrameWorkArea(screen);
    *out = NormalRectIn(
        work, BorderFraction(d, keys[kKeyLeftBorder]), BorderFraction(d, keys[kKeyTopBorder]),
        BorderFraction(d, keys[kKeyRightBorder]), BorderFraction(d, keys[kKeyBottomBorder]));
    // Fractions that each lie in 0..1 can still put the whole frame beside the work area (a
    // left border of 1): the frame then takes the first start's place, never one off the screen.
    if (!SharesArea(*out, work))
        *out = NormalRectIn(work, kDefaultBorderFraction, kDefaultBorderFraction,
                            kDefaultBorderFraction, kDefaultBorderFraction);
}

void CMDIFrame::SavePlacement() {
    SavePlacementOf(FrameWindow());
}

void CMDIFrame::SavePlacementOf(HWND window) {
    if (!window || !frameDictionary) return;
    const int32_t screen = FrameScreenOfWindow(window);
    const RECT work = FrameWorkArea(screen);
    WINDOWPLACEMENT placement;
    if (!GetWindowPlacement(window, &placement)) return;
    const float width = static_cast<float>(work.right - work.left);
    const float height = static_cast<float>(work.bottom - work.top);
    // An empty work area gives no fractions.
    if (width <= 0 || height <= 0) return;
    const RECT& n = placement.rcNormalPosition;
    IMutableDictionary* d = frameDictionary;
    d->SetInteger(keys[kKeyScreenIndex], screen, false);
    d->SetNumber(keys[kKeyLeftBorder], static_cast<float>(n.left - work.left) / width, false);
    d->SetNumber(keys[kKeyTopBorder], static_cast<float>(n.top - work.top) / height, false);
    d->SetNumber(keys[kKeyRightBorder], static_cast<float>(work.right - n.right) / width, false);
    d->SetNumber(keys[kKeyBottomBorder], static_cast<float>(work.bottom - n.bottom) / height,
                 false);
}

void CMDIFrame::FixVisibility() {
    HWND window = FrameWindow();
    if (!window) return;
    const bool windowVisible =
        (static_cast<uint32_t>(GetWindowLongW(window, kGWLStyle)) & kWSVisible) != 0;
    if (VisibleOnScreen() && hideCount <= 0) {
        if (windowVisible) return;
        WINDOWPLACEMENT placement;
        placement.flags = 0;
        CalcNormalRect(&placement.rcNormalPosition);
        placement.showCmd = static_cast<uint32_t>(showCommand);
        if (showCommand == kShowNormalCommand && IsMaximizedStored())
            placement.showCmd = kShowMaximizedCommand;
        SetWindowPlacement(window, &placement);
        if (dictionaryIsNew) SavePlacement();
        LayoutToWindow();
    } else if (windowVisible) {
        VHShowWindow(window, kSWHide);
    }
}

void CMDIFrame::Hide(bool show) {
    if (!show) {
        ++hideCount;
    } else {
        if (hideCount <= 0) return;
        --hideCount;
    }
    FixVisibility();
}

bool CMDIFrame::IsMaximizedStored() {
    return frameDictionary ? frameDictionary->GetBoolean(keys[kKeyIsMaximized], true) : true;
}

void CMDIFrame::SetMaximizedStored(bool maximized) {
    if (frameDictionary) frameDictionary->SetBoolean(keys[kKeyIsMaximized], maximized, false);
}

bool CMDIFrame::ChildsMaximized() {
    return frameDictionary ? frameDictionary->GetBoolean(keys[kKeyIsChildsMaximized], true) : true;
}

void CMDIFrame::SetChildsMaximized(bool maximized) {
    if (!frameDictionary || ChildsMaximized() == maximized) return;
    frameDictionary->SetBoolean(keys[kKeyIsChildsMaximized], maximized, false);
    if (!clientView) return;
    // Maximised, only the active document window is seen: the others draw nothing until they
    // come to the front.
    TempRef<CWindow> active(AcquireActiveWindow());
    ForEachSubView(clientView, 0, [&](CView* document) {
        if (!document->VisibleOnScreen()) return true;
        if (maximized && document != active.Get())
            SuspendBackBuffers(document);
        else
            ResumeBackBuffers(document);
        return true;
    });
}

void CMDIFrame::ReadMetrics() {
    metrics[0] = static_cast<uint8_t>(GetSystemMetrics(kSMCyCaption));
    metrics[1] = static_cast<uint8_t>(GetSystemMetrics(kSMCxFrame));
    metrics[2] = static_cast<uint8_t>(GetSystemMetrics(kSMCyFrame));
    metrics[3] = static_cast<uint8_t>(GetSystemMetrics(kSMCyMenu));
}

void CMDIFrame::AddBorders(RECT* rect) {
    rect->left -= metrics[1];
    rect->top -= metrics[2] + metrics[0];
    if (FrameWindow() && GetMenu(FrameWindow())) rect->top -= metrics[3];
    rect->right += metrics[1];
    rect->bottom += metrics[2];
}
