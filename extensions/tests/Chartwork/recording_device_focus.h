// A device focus for the chart focus tests that keeps what is drawn on it: each shape's kind,
// fill mode, device points (with the control bits of quadratic curves) and style attributes;
// it counts saved and restored states and clips, keeps the view it is given and the moves of its
// origin, and hit-tests when armed; and a highlighting service that keeps what it is handed.
#pragma once

#include "core/kernel/interface_impl.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "graphics/values/matrix.h"
#include "graphics/values/transform.h"
#include "ui/testing/hilite_service_fake.h"
#include "ui/views/hit_hilite_interfaces.h"

#include <string>
#include <vector>

struct TDrawnShape {
    int16_t kind = 0;
    int16_t fill = 0;
    std::vector<TPoint> points;
    std::vector<bool> control; // quadratic curves: the point is a control point
    uint32_t styleAttributes = 0;
    bool hasInk = false;
    TDirectColor color; // the ink's colour and alpha, when it has ink
    uint16_t alpha = kAlphaOpaque;
    std::u16string text; // a text shape's characters
    TValue target;       // armed: the hit target the shape was drawn for (empty for none)
};

class TRecordingDeviceFocus final : public IFocus, public Sorvex::IFocusHitTest {
public:
    explicit TRecordingDeviceFocus(bool hitTesting = false) : armed(hitTesting) {}

    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == Sorvex::kIID_IFocusHitTest) {
            ++refs;
            return static_cast<Sorvex::IFocusHitTest*>(this);
        }
        return nullptr;
    }
    int32_t AddRef() override { return ++refs; }
    int32_t Release() override { return --refs; }

    void Setup() override {}
    void SetView(CView* v) override { views.push_back(v); }
    void SetFocusSeed(int16_t s) override { seeds.push_back(s); }
    // The matrices concatenated (a text drawn by lines of its own is placed by them).
    void ConcatMatrix(const TSMatrix& m) override {
        TSMatrix n = m;
        n *= current;
        current = n;
    }
    // Kept, not applied: a test reads where a page's origin was moved.
    void Translate(int32_t dx, int32_t dy) override { translations.push_back(TPoint(dx, dy)); }
    void SaveState() override { ++saves, states.push_back(current); }
    void RestoreState() override {
        ++restores;
        if (!states.empty()) current = states.back(), states.pop_back();
    }
    uint8_t ClipShape(int16_t, RShape, int16_t) override { return ++clips, 0; }
    bool HasVisibleClip() override { return true; }
    bool IsRectVisible(const TRect&) override { return true; }
    void GetClipBounds(TRect* out) override {
        *out = TRect(0, 0, IntToFixed(400), IntToFixed(300));
    }
    RShape GetClipShape() override { return RShape(); }
    int32_t DrawShape(RShape shape) override {
        TDrawnShape d;
        if (hasTarget) d.target = target;
        d.kind = shape.Type();
        d.fill = shape.GetFill();
        d.styleAttributes = shape.GetStyle().Attributes();
        d.hasInk = shape.HasInk();
        if (d.hasInk) {
            const RInk ink = shape.GetInk();
            ink.GetColor(&d.color);
            d.alpha = ink.Alpha();
        }
        if (d.kind == kShapePoint) {
            TPoint p;
            d.points.push_back(*shape.GetPoint(&p));
        } else if (d.kind == kShapeLine) {
            TLine l;
            shape.GetLine(&l);
            d.points = {TPoint(l.x0, l.y0), TPoint(l.x1, l.y1)};
        } else if (d.kind == kShapeRect) {
            TRect r;
            shape.GetRectangle(&r);
            d.points = {TPoint(r.left, r.top), TPoint(r.right, r.bottom)};
        } else if (d.kind == kShapePolygons) {
            const TPolygon* c = shape.GetPolygons(nullptr)->NextContour(nullptr);
            d.points.assign(c->points, c->points + c->count);
        } else if (d.kind == kShapeText) {
            // Where the start of its base line lands.
            TMatrix mapping;
            shape.GetTransform().GetMapping(&mapping);
            TPoint origin{};
            if (const TTextRecord* t = shape.GetText()) origin = t->anchor;
            mapping.TransformPoints(1, &origin);
            current.TransformPoints(1, &origin);
            d.points.push_back(origin);
            if (const TTextRecord* t = shape.GetText()) {
                if (t->encoding == kEncodingUnicode) {
                    const auto* units = reinterpret_cast<const char16_t*>(t->characters);
                    d.text.assign(units, units + t->length / 2);
                } else {
                    d.text.assign(t->characters, t->characters + t->length);
                }
            }
        } else if (d.kind == kShapePicture) {
            // Where the picture's origin lands (a symbol is drawn centred on it).
            TMatrix mapping;
            shape.GetTransform().GetMapping(&mapping);
            TPoint origin{};
            mapping.TransformPoints(1, &origin);
            d.points.push_back(origin);
        } else if (d.kind == kShapeQuadratics) {
            const TQuadratic* c = shape.GetQuadratics(nullptr)->NextContour(nullptr);
            d.points.assign(c->Points(), c->Points() + c->count);
            for (int32_t k = 0; k < c->count; ++k)
                d.control.push_back(c->OffCurve(k));
        }
        drawn.push_back(d);
        return 0;
    }
    void SetBackgroundInk(RInk) override {}
    void BeginLayer(float, RShape) override {}
    void EndLayer() override {}
    void SetAntialiasing(bool) override {}
    CObject* AcquireOwner() override { return nullptr; }
    CView* GetView() override { return nullptr; }
    bool IsPrinting() override { return false; }
    uint32_t GetFlags() override { return 0; }
    uint32_t SetFlags(uint32_t, bool) override { return 0; }
    bool GetColorDepth(uint32_t, uint8_t*) override { return false; }
    TPoint GetResolution() override { return TPoint(IntToFixed(72), IntToFixed(72)); }
    bool IsPreciseOutput() override { return false; }
    void Escape(uint32_t, ...) override {}

    void BeginHitTest(::TPoint*, TValue*, int32_t, uint8_t) override {}
    // The target is kept, so that what is drawn next is known to be a piece of it.
    void SetHitTarget(TValue* value, int32_t, uint8_t) override {
        hasTarget = value != nullptr;
        target = value ? *value : TValue();
    }
    void EndHitTest(THitDescription*, TSimpleValue*, int32_t*) override {}
    TValue* GetHitTarget() override { return hasTarget ? &target : nullptr; }
    bool IsHitTesting() override { return armed; }
    bool HasHit() override { return false; }
    void ReportHit(RShape, int32_t, int32_t, int32_t) override {}
    void AcceptHit() override {}

    bool armed;
    bool hasTarget = false;
    TValue target;
    int refs = 0, saves = 0, restores = 0, clips = 0;
    std::vector<TDrawnShape> drawn;
    TSMatrix current;
    std::vector<TSMatrix> states;
    std::vector<CView*> views; // the views given, in order, and their seeds
    std::vector<int16_t> seeds;
    std::vector<TPoint> translations;
};

// A highlighting service that keeps the fill modes of the shapes it is handed.
class THiliteRecorder final : public ui_testing::XHiliteServiceFake {
public:
    void DrawHilite(RShape shape, IFocus*) override {
        fills.push_back(shape.GetFill());
        TRect r;
        rects.push_back(shape.GetRectangle(&r) ? r : TRect());
    }
    std::vector<int16_t> fills;
    std::vector<TRect> rects; // a shape that is no rectangle: an empty one
};
