/*
 * Turns mouse points into the offset that snaps them to a ruler's grid or micro grid. The
 * constructor takes references on the view, controller and rulers, which the destructor gives
 * back, and fixes the mapping, the device point size and the micro steps for the adjuster's
 * lifetime. AdjustLocation first tries the grid on mapped copies of the points, then lets the
 * micro grid overwrite the axes that do not snap to the grid. AdjustToMicroGrid goes straight to
 * that second stage with the points as given.
 */
#include "ui/rulers/location_adjuster.h"

#include "ui/rulers/ruler.h"
#include "ui/rulers/ruler_controller.h"
#include "ui/views/view.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

// Grid snapping looks at no more points than these.
constexpr int32_t kMostGridPoints = 30;

} // namespace

XMouseLocationAdjuster::XMouseLocationAdjuster(CView* view_, bool absolute_,
                                               IVLRulerController* controller_, CRuler* h,
                                               CRuler* v, CView* referenceView)
    : view(view_), controller(controller_), hRuler(h), vRuler(v), absolute(absolute_) {
    if (view) view->AddRef();
    if (controller) controller->AddRef();
    if (hRuler) hRuler->AddRef();
    if (vRuler) vRuler->AddRef();
    if (view && referenceView && referenceView != view)
        CView::GetMappingBetween(view, referenceView, &mapping);
    if (view) {
        TPoint device;
        view->GetDevicePointSize(&device);
        devicePoint[0] = static_cast<float>(device.x) / 65536.0f;
        devicePoint[1] = static_cast<float>(device.y) / 65536.0f;
    }
    // A missing ruler leaves 0 steps, and its axis is skipped later by the ruler tests.
    hSteps = static_cast<int16_t>(hRuler ? hRuler->MicroGridSteps(devicePoint[0]) : 0);
    vSteps = static_cast<int16_t>(vRuler ? vRuler->MicroGridSteps(devicePoint[1]) : 0);
}

XMouseLocationAdjuster::~XMouseLocationAdjuster() {
    if (vRuler) vRuler->Release();
    if (hRuler) hRuler->Release();
    if (controller) controller->Release();
    if (view) view->Release();
}

TPoint* XMouseLocationAdjuster::AdjustLocation(TPoint* out, uint8_t axes, int32_t count,
                                               const TPoint* points, bool invertSnap) {
    *out = TPoint(0, 0);
    const bool h = (axes & 1) && hRuler;
    const bool v = (axes & 2) && vRuler;
    if (count <= 0 || !points || (!h && !v)) return out;
    // An exclusive or: inverting turns a set snapping off and an unset one on. Without a
    // controller both stay false, so the micro grid serves.
    bool gh = controller && invertSnap != controller->IsSnapToGrid(kRulerHorizontal);
    bool gv = controller && invertSnap != controller->IsSnapToGrid(kRulerVertical);
    if ((h && gh) || (v && gv)) {
        // More than a rotation between the views: grid snapping only when both axes snap.
        if (mapping.complexity >= kMatrixAffine && !(gh && gv)) {
            // Both axes fall through to the micro grid below, even one whose snapping is on.
            gh = gv = false;
        } else {
            std::array<TPoint, kMostGridPoints> mapped;
            const int32_t n = std::min(count, kMostGridPoints);
            std::copy(points, points + n, mapped.begin());
            mapping.TransformPoints(n, mapped.data());
            // The offsets are found in the reference view's axes, so both are needed before
            // IDTransform turns them back into the view's own; an axis that does not take part
            // adds 0.
            const Fixed dx = h && gh ? hRuler->CalcGridAdjustment(n, mapped.data()) : 0;
            const Fixed dy = v && gv ? vRuler->CalcGridAdjustment(n, mapped.data()) : 0;
            *out = mapping.IDTransform(dx, dy);
            // A quarter turn: each axis takes the other's setting for the micro grid.
            if (mapping.complexity == kMatrixQuarterTurn &&
                std::abs(mapping.DTransform(0x10000, 0).x) <= 5)
                std::swap(gh, gv);
        }
    }
    // This replaces the whole component, including what the back transform may have put there, and
    // uses the unmapped points.
    if (h && !gh)
        out->x = hRuler->CalcMicroGridAdjustment(hSteps, devicePoint[0], absolute, count, points);
    if (v && !gv)
        out->y = vRuler->CalcMicroGridAdjustment(vSteps, devicePoint[1], absolute, count, points);
    return out;
}

TPoint* XMouseLocationAdjuster::AdjustToMicroGrid(TPoint* out, uint8_t axes, int32_t count,
                                                  const TPoint* points) {
    *out = TPoint(0, 0);
    if (count < 1 || !points) return out;
    if ((axes & 1) && hRuler)
        out->x = hRuler->CalcMicroGridAdjustment(hSteps, devicePoint[0], absolute, count, points);
    if ((axes & 2) && vRuler)
        out->y = vRuler->CalcMicroGridAdjustment(vSteps, devicePoint[1], absolute, count, points);
    return out;
}
