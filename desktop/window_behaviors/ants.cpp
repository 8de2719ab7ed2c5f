#include "desktop/window_behaviors/ants.h"

#include "core/kernel/exception.h"
#include "core/services/class_factory.h"
#include "ui/views/view.h"

namespace Sorvex::Win {

namespace {

constexpr int32_t kStatusNoShape = static_cast<int32_t>(0x80041018);
// The outline's fill attribute.
constexpr int kOutlineFill = 2;

TSorvexClassFactoryCreater<XWinAnts> sAntsCreater(kAntsClassId);

} // namespace

XWinAnts::~XWinAnts() {
    if (view) view->Release();
}

void XWinAnts::AttachTo(CView* to) {
    if (to == view) return;
    if (to) to->AddRef();
    if (view) view->Release();
    view = to;
}

void XWinAnts::SetKind(int32_t k) {
    if (k == kind) return;
    kind = k;
    if (view && view->VisibleOnScreen()) Repaint();
}

void XWinAnts::Remove() {
    Stop();
    if (view) view->Release();
    view = nullptr;
}

void XWinAnts::SetShape(const RShape* given, int32_t) {
    if (!given) ThrowError(kStatusNoShape);
    Repaint();
    // The outline keeps its own rectangle of the shape's bounds.
    TRect bounds;
    given->LocalBounds(&bounds);
    shape = RShape(kShapeRect, &bounds, kShapeCopy);
    shape.SetFill(kOutlineFill);
    running = true;
    if (kind != 0 && view && view->VisibleOnScreen()) Repaint();
}

void XWinAnts::Stop() {
    if (running) Repaint();
    running = false;
    shape = RShape();
}

void XWinAnts::Repaint() {
    if (!view || !running) return;
    TRect bounds;
    shape.LocalBounds(&bounds);
    bounds.Inset(-IntToFixed(1));
    view->Invalidate(nullptr, &bounds, 1);
}

} // namespace Sorvex::Win
