// The hilites of a tree list under a drag: the line between the rows where a drop would insert,
// or the row a drop would land on drawn as the drop target. They hold the control by a zombie
// reference, so that a control that goes meanwhile makes every operation a no-op.
#pragma once

#include "core/kernel/interface_impl.h"
#include "ui/tree_list/acta_node.h"
#include "ui/views/hit_hilite_interfaces.h"

#include <cstdint>

class CActa;

// The insertion line's width.
constexpr Fixed kActaInsertionLineWidth = IntToFixed(4);

class XActaHitHiliter
    : public Sorvex::XBase<
          Sorvex::TInterfaceList<Sorvex::IViewOverlayEvents, Sorvex::IHitHiliter>> {
public:
    XActaHitHiliter(Sorvex::IHiliteService* service, CActa* control);
    ~XActaHitHiliter() override;

    // IHitHiliter: the plain hiliter shows nothing.
    void Show() override {}
    void Hide() override;
    CView* AcquireView() override;
    // IViewOverlayEvents
    void DrawOverlay(IFocus*) override {}
    IFocus* AcquireOverlayFocus() override { return nullptr; }

    // The control, or null once it is gone.
    CActa* LiveControl() const;
    bool Showing() const { return overlay != nullptr; }

protected:
    Sorvex::IHiliteService* service = nullptr; // counted
    CObject* control = nullptr;                // zombie-held
    Sorvex::IViewOverlay* overlay = nullptr;   // counted; null while hidden
};

// The line at y (less the scroll position) from left to right, in an overlay on the control.
class XActaInsertionHitHiliter final : public XActaHitHiliter {
public:
    XActaInsertionHitHiliter(Sorvex::IHiliteService* service, CActa* control, Fixed y, Fixed left,
                             Fixed right);
    void Show() override;
    void DrawOverlay(IFocus* focus) override;
    TRect Bounds() const { return bounds; }

private:
    Fixed y, left, right;
    TRect bounds;
};

// The topic's row drawn as the drop target while shown.
class XActaTopicHitHiliter final : public XActaHitHiliter {
public:
    XActaTopicHitHiliter(Sorvex::IHiliteService* service, CActa* control, CActaNode* node,
                         int32_t topic);
    ~XActaTopicHitHiliter() override;
    void Show() override;
    void Hide() override;
    CActaNode* Node() const { return node; }
    int32_t Topic() const { return topic; }

private:
    CActaNode* node; // counted
    int32_t topic;
    bool shown = false;
};
