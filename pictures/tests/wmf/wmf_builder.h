// Builders of small Windows metafiles for the tests, and a focus that records what a play draws.
#pragma once

#include "core/kernel/memory.h"
#include "core/kernel/ptr_stream.h"
#include "graphics/focus/legacy_focus.h"
#include "graphics/values/colour.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// An old metafile: the 18-byte header (with a placeable header before it when asked), then the
// records, each its size in words, its function and its 16-bit parameters.
class TOldMetafile {
public:
    explicit TOldMetafile(bool placeable = false, int16_t unitsPerInch = 1440,
                          std::initializer_list<int16_t> box = {0, 0, 1440, 720}) {
        if (placeable) {
            U32(0x9AC6CDD7);
            U16(0);
            for (int16_t v : box)
                U16(uint16_t(v));
            U16(uint16_t(unitsPerInch));
            U32(0);
            U16(0);
        }
        U16(1);
        U16(9);
        U16(0x300);
        U32(0);
        U16(0);
        U32(0);
        U16(0);
    }
    TOldMetafile& Record(uint16_t function, std::initializer_list<int32_t> words) {
        U32(uint32_t(3 + words.size()));
        U16(function);
        for (int32_t w : words)
            U16(uint16_t(w));
        return *this;
    }
    // A record of raw parameter bytes (an even count).
    TOldMetafile& Raw(uint16_t function, const std::vector<uint8_t>& parameters) {
        U32(uint32_t(3 + parameters.size() / 2));
        U16(function);
        bytes.insert(bytes.end(), parameters.begin(), parameters.end());
        return *this;
    }
    TOldMetafile& End() { return Record(0, {}); }
    void U16(uint16_t v) {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    }
    void U32(uint32_t v) {
        U16(uint16_t(v));
        U16(uint16_t(v >> 16));
    }
    std::vector<uint8_t> bytes;
};

// An enhanced metafile: the 88-byte header record with its bounds and frame, then records of
// 32-bit parameters.
class TEnhancedMetafile {
public:
    TEnhancedMetafile(std::initializer_list<int32_t> bounds, std::initializer_list<int32_t> frame) {
        U32(1);
        U32(88);
        for (int32_t v : bounds)
            U32(uint32_t(v));
        for (int32_t v : frame)
            U32(uint32_t(v));
        U32(0x464D4520);
        U32(0x10000);
        U32(0);
        U32(0);
        U32(16); // handles and the reserved word
        U32(0);
        U32(0);
        U32(0);
        for (int i = 0; i < 4; ++i)
            U32(0);
    }
    TEnhancedMetafile& Record(uint32_t type, std::initializer_list<int64_t> words) {
        U32(type);
        U32(uint32_t(8 + 4 * words.size()));
        for (int64_t w : words)
            U32(uint32_t(w));
        return *this;
    }
    // A record whose parameters are 16-bit values (EMR_POLYGON16 and its kin): the 32-bit
    // words first, then the 16-bit ones, padded to 4 bytes.
    TEnhancedMetafile& Record16(uint32_t type, std::initializer_list<int64_t> words,
                                std::initializer_list<int16_t> halves) {
        const size_t size = 8 + 4 * words.size() + ((2 * halves.size() + 3) & ~size_t{3});
        U32(type);
        U32(uint32_t(size));
        for (int64_t w : words)
            U32(uint32_t(w));
        for (int16_t h : halves)
            U16(uint16_t(h));
        if (halves.size() % 2) U16(0);
        return *this;
    }
    TEnhancedMetafile& End() { return Record(14, {0, 0, 20}); }
    void U16(uint16_t v) {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    }
    void U32(uint32_t v) {
        U16(uint16_t(v));
        U16(uint16_t(v >> 16));
    }
    std::vector<uint8_t> bytes;
};

// What one DrawShape call received: the kind, fill, the ink's colour, the rectangle of the
// geometry (for the kinds that have one) or the polygon's points, the line width and whether
// the shape was patterned.
struct TDrawnShape {
    int16_t kind = 0;
    int16_t fill = 0;
    TDirectColor colour;
    TRect rect;
    std::vector<TPoint> points;
    Fixed lineWidth = 0;
    bool patterned = false;
    bool dashed = false;
};

class TRecordingMetafileFocus : public CLegacyFocus {
public:
    TRecordingMetafileFocus() : CLegacyFocus(nullptr) {}

    int32_t DrawShape(RShape shape) override {
        TDrawnShape d;
        d.kind = shape.Type();
        d.fill = shape.GetFill();
        shape.GetInk().GetColor(&d.colour);
        switch (d.kind) {
        case kShapeRect:
            shape.GetRectangle(&d.rect);
            break;
        case kShapeOval:
            d.rect = *static_cast<TRect*>(shape.Geometry(kShapeOval));
            break;
        case kShapeArc:
            shape.GetArc(&arc);
            d.rect = arc.rect;
            break;
        case kShapeLine: {
            TLine line;
            shape.GetLine(&line);
            d.points = {{line.x0, line.y0}, {line.x1, line.y1}};
            break;
        }
        case kShapePolygons:
        case kShapeCubics: {
            const TPolygons* p = shape.GetPolygons(nullptr);
            if (!p) p = shape.GetCubics(nullptr);
            const TPolygon* c = p ? p->NextContour(nullptr) : nullptr;
            for (int32_t k = 0; p && k < p->contourCount; ++k) {
                d.points.insert(d.points.end(), c->Points(), c->Points() + c->count);
                c = p->NextContour(c);
            }
            contours = p ? p->contourCount : 0;
            break;
        }
        default:
            break;
        }
        d.lineWidth = shape.GetStyle().LineWidth();
        TDashRecord* dash = shape.GetStyle().GetDash();
        d.dashed = dash != nullptr;
        if (dash) Free(dash);
        d.patterned = shape.Pattern() != nullptr;
        drawn.push_back(d);
        return 0;
    }
    void SaveState() override { ++depth, ++saves; }
    void RestoreState() override { --depth; }
    uint8_t ClipShape(int16_t mode, RShape shape, int16_t) override {
        TRect r;
        clips.push_back({mode, shape.GetRectangle(&r) ? r : TRect()});
        return 0;
    }
    void ConcatMatrix(const TSMatrix& m) override { matrices.push_back(m); }
    void BeginLayer(float, RShape) override {}
    void EndLayer() override {}
    void SetAntialiasing(bool) override {}

    struct TClip {
        int16_t mode;
        TRect rect;
    };
    std::vector<TDrawnShape> drawn;
    std::vector<TClip> clips;
    std::vector<TSMatrix> matrices;
    int depth = 0;
    int saves = 0;
    int32_t contours = 0;
    TArc arc{};
};

// RGB colours as the metafile's COLORREFs become them.
inline TDirectColor ColorOf(uint32_t colorRef) {
    return TDirectColor(kColorRGB, uint16_t((colorRef & 0xFF) * 257),
                        uint16_t(((colorRef >> 8) & 0xFF) * 257),
                        uint16_t(((colorRef >> 16) & 0xFF) * 257));
}
