// A stand-in for the view-overlay service in the drawing's mouse tests: it makes overlays that
// keep their painter until removed and log what the painter shows (its shape's bounds and
// the label) at each refresh.
#pragma once

#include "core/kernel/interface_impl.h"
#include "draw/drawings/mouse_feedback.h"
#include "draw/drawings/track_feedbacks.h"
#include "draw/tools/rect_tool.h"
#include "draw/tools/arc_tool.h"
#include "draw/tools/curve_feedbacks.h"
#include "draw/tools/poly_tool.h"
#include "graphics/shapes/shape.h"
#include "ui/views/view_overlay_interfaces.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

using Sorvex::IViewOverlay;
using Sorvex::IViewOverlayService;

// What the stand-in overlays saw.
struct TOverlayLog {
    int made = 0;
    int alive = 0;
    int refreshes = 0;
    int removed = 0;
    bool hiddenLabel = true;
    std::u16string label;
    TRect shape;
    std::function<void()> onRefresh; // called at each refresh when set
};

// An overlay that keeps its painter until it is removed and logs what the painter shows at
// each refresh.
class XTestOverlay final : public Sorvex::XBase<Sorvex::TInterfaceList<IViewOverlay>> {
public:
    XTestOverlay(TOverlayLog* log, IVLUnknown* painter) : log(log), painter(painter) {
        painter->AddRef();
        ++log->alive;
    }
    ~XTestOverlay() override {
        if (painter) painter->Release();
        --log->alive;
    }
    void Refresh() override {
        ++log->refreshes;
        if (auto* creation = dynamic_cast<XRectDToolMouseCreateFeedback*>(painter))
            Read(creation->Label(), creation->Shape());
        else if (auto* grow = dynamic_cast<XGrowFeedback*>(painter))
            Read(grow->Label(), grow->Shape());
        else if (auto* tool = dynamic_cast<XShapeDToolMouseFeedback*>(painter))
            Read(tool->Label(), tool->Shape());
        else if (auto* polyMade = dynamic_cast<XPolyDToolMouseCreateFeedback*>(painter))
            Read(polyMade->Label(), polyMade->Line());
        else if (auto* polyEdit = dynamic_cast<XPolyDToolMouseEditorFeedback*>(painter))
            Read(polyEdit->Label(), polyEdit->Count() == 1 ? polyEdit->Outline(0) : RShape());
        else if (auto* pathMade = dynamic_cast<XBezierDToolMouseCreateFeedback*>(painter))
            Read(pathMade->Label(), pathMade->LineShape());
        else if (auto* pathEdit = dynamic_cast<XBezierDToolMouseEditorFeedback*>(painter))
            Read(pathEdit->Label(), pathEdit->Count() == 1 ? pathEdit->Outline(0) : RShape());
        else if (auto* box = dynamic_cast<XSelectorRectangleFeedback*>(painter))
            box->Shape().GetRectangle(&log->shape);
        else if (auto* move = dynamic_cast<XMoveObjectsFeedback*>(painter))
            ReadMove(*move);
        else if (auto* turn = dynamic_cast<XRotateObjectsFeedback*>(painter))
            Read(turn->Label(), RShape());
        else if (auto* scale = dynamic_cast<XScaleSkewObjectsFeedback*>(painter))
            Read(scale->Label(), RShape());
        else
            ADD_FAILURE() << "a painter of another kind";
        if (log->onRefresh) log->onRefresh();
    }
    void Hide() override {}
    void Show() override {}
    bool IsHidden() override { return false; }
    void SetBounds(const TRect*) override {}
    void Remove() override {
        ++log->removed;
        if (painter) painter->Release();
        painter = nullptr;
    }

private:
    // A move is logged by its outlines' bounds where they are moved to.
    void ReadMove(const XMoveObjectsFeedback& move) {
        move.Shape().LocalBounds(&log->shape);
        log->shape.Offset(move.Offset().x, move.Offset().y);
    }
    void Read(TTextFeedback& label, const RShape& shape) {
        log->hiddenLabel = label.Hidden();
        if (const TTextRecord* t = label.TextShape().GetText())
            log->label.assign(reinterpret_cast<const char16_t*>(t->characters),
                              static_cast<size_t>(t->length) / 2);
        // An arc is logged by its ellipse's rectangle, the rest by their bounds.
        TArc arc;
        if (shape.GetArc(&arc))
            log->shape = arc.rect;
        else
            shape.LocalBounds(&log->shape);
    }
    TOverlayLog* log;
    IVLUnknown* painter;
};

class XTestOverlayService final
    : public Sorvex::XBase<Sorvex::TInterfaceList<IViewOverlayService>> {
public:
    explicit XTestOverlayService(TOverlayLog* log) : log(log) {}
    IVLUnknown* CreateOverlay(IFocus*, IVLUnknown* painter, int32_t, bool,
                              const TGUID& iid) override {
        ++log->made;
        auto* overlay = new XTestOverlay(log, painter);
        IVLUnknown* answer = overlay->AcquireInterface(iid);
        overlay->Release();
        return answer;
    }
    IVLUnknown* CreateViewOverlay(CView*, const TRect*, IVLUnknown*, int32_t, bool,
                                  const TGUID&) override {
        return nullptr;
    }

private:
    TOverlayLog* log;
};
