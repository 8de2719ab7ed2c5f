/*
 * Shows where a drag would drop in a tree list, either as a line painted in an overlay or as a row
 * that its node redraws. Show puts the mark up and Hide takes it back; for the line, the overlay
 * calls back into DrawOverlay to paint it. Each operation asks LiveControl anew, because the
 * control may go between two calls.
 */
#include "ui/tree_list/acta_hit_hiliters.h"

#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/style.h"
#include "ui/tree_list/acta.h"

XActaHitHiliter::XActaHitHiliter(Sorvex::IHiliteService* service_, CActa* control_)
    : service(service_), control(control_) {
    if (service) service->AddRef();
    if (control) control->ZombieHold();
}

XActaHitHiliter::~XActaHitHiliter() {
    if (overlay) {
        overlay->Release();
        overlay = nullptr;
    }
    CObject::ZombieFree(control);
    control = nullptr;
    if (service) service->Release();
}

CActa* XActaHitHiliter::LiveControl() const {
    return static_cast<CActa*>(CObject::TestZombie(control));
}

void XActaHitHiliter::Hide() {
    if (!overlay) return;
    // The field is cleared before Remove, so that a call back into Hide during the removal finds
    // nothing left to release.
    Sorvex::IViewOverlay* gone = overlay;
    overlay = nullptr;
    gone->Remove();
    gone->Release();
}

CView* XActaHitHiliter::AcquireView() {
    CActa* live = LiveControl();
    if (live) live->AddRef();
    return live;
}

XActaInsertionHitHiliter::XActaInsertionHitHiliter(Sorvex::IHiliteService* service_,
                                                   CActa* control_, Fixed y_, Fixed left_,
                                                   Fixed right_)
    : XActaHitHiliter(service_, control_), y(y_), left(left_), right(right_) {
    // Half of 4 is 2, so a line at y 100 from 10 to 30 has the bounds 8, 98, 32, 102.
    const Fixed half = kActaInsertionLineWidth / 2;
    bounds = TRect(left - half, y - half, right + half, y + half);
}

void XActaInsertionHitHiliter::Show() {
    CActa* live = LiveControl();
    if (!live || !service) return;
    IFocus* focus = live->Focus(kFocusEvenHidden);
    if (!focus) return;
    IVLUnknown* made = nullptr;
    try {
        made = service->CreateOverlay(focus, static_cast<Sorvex::IViewOverlayEvents*>(this), 0,
                                      false, Sorvex::IID_IViewOverlay);
    } catch (...) {
        focus->Release();
        throw;
    }
    focus->Release();
    if (overlay) overlay->Release();
    overlay = static_cast<Sorvex::IViewOverlay*>(made);
}

void XActaInsertionHitHiliter::DrawOverlay(IFocus* focus) {
    if (!focus || !service || !LiveControl()) return;
    TLine line{left, y, right, y};
    RShape shape(&line, kShapeCopy);
    shape.SetFill(kFillOpenFrame);
    RStyle wide(shape.GetStyle(), true);
    wide.SetLineWidth(kActaInsertionLineWidth);
    shape.SetStyle(wide.Record());
    service->DrawHilite(shape, focus);
}

XActaTopicHitHiliter::XActaTopicHitHiliter(Sorvex::IHiliteService* service_, CActa* control_,
                                           CActaNode* node_, int32_t topic_)
    : XActaHitHiliter(service_, control_), node(node_), topic(topic_) {
    if (node) node->AddRef();
}

XActaTopicHitHiliter::~XActaTopicHitHiliter() {
    // Taking the mark back needs the node, so this comes before the node's release.
    Hide();
    if (node) node->Release();
}

void XActaTopicHitHiliter::Show() {
    if (!node || !LiveControl() || node->Control() != LiveControl()) return;
    node->SetHitHilite(topic);
    shown = true;
}

// The node's hilite is cleared only while it still names this topic, so a mark set since on
// another topic stays.
void XActaTopicHitHiliter::Hide() {
    if (!shown) return;
    shown = false;
    // A node taken out of its control meanwhile draws nothing any more.
    if (node && node->HitHiliteTopic() == topic) node->SetHitHilite(0);
}
