// XSpFillDownFeedback: what the sheet view shows beside the range while the fill handle is
// dragged: the value that the last new cell would receive, on a white box, next to the range
// or the mouse. It runs its own series engine over the source cells and lives for one drag.
#pragma once

#include "extensions/Spreadsheet/model/ranges.h"
#include "graphics/shapes/shape.h"
#include "ui/views/view_overlay_interfaces.h"

#include <cstdint>
#include <string>

class CSpContents;
class TFillDownHandler;

class XSpFillDownFeedback final : public Sorvex::IViewOverlayEvents {
public:
    XSpFillDownFeedback(const T3DRange& source, CSpContents* contents);

    // Whether a drag of the fill handle from `source` shows a value: only a source of one
    // column or one row does (a block fills without one).
    static bool ShowsValueFor(const T3DRange& source);

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++refs; }
    int32_t Release() override;

    // The range now dragged, its rectangle in the view (or null) and the mouse (or null): the
    // text shows the value of the last new cell, at the mouse or beside the rectangle.
    void Update(const T3DRange& range, const TRect* rect, const TPoint* mouse);

    void DrawOverlay(IFocus* focus) override;
    IFocus* AcquireOverlayFocus() override { return nullptr; }

    // The text shown (empty when none) and where it stands.
    std::u16string Text() const;
    TPoint TextAnchor() const { return anchor; }

private:
    ~XSpFillDownFeedback();
    void RemoveText();

    int32_t refs = 1;
    CSpContents* contents;
    RShape text;
    RShape background;
    TFillDownHandler* engine;
    T3DRange source;
    bool vertical = false;
    bool reverse = false;
    bool analysed = false;
    bool styled = false;
    TPoint anchor;
};
