// What the drawing benchmarks share: a hit-testing focus that answers for a shape whose bounds
// hold the point and draws nothing, the grid of 12-point objects they place, and a drawing of
// rectangles made by the rectangle tool.
#pragma once

#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/class_list.h"
#include "core/kernel/handle.h"
#include "core/kernel/value.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_module.h"
#include "draw/drawings/draw_module_document.h"
#include "draw/drawings/draw_object.h"
#include "draw/tools/rect_tool.h"
#include "graphics/shapes/shape.h"
#include "storage/documents/mivo_document.h"
#include "graphics/tests/focus/draw_recorder.h"

#include <cstdint>
#include <cstring>

// Supplies a focus that counts and hit-tests shapes, a fixed grid of rectangles, and a whole
// drawing filled through the rectangle tool. The focus keeps the point given to BeginHitTest, and
// later DrawShape calls compare shape bounds with it. TRectDrawing sets up document, styles,
// module and drawing in its constructor, and Create then adds one grid cell at a time.
class TBenchHitFocus : public TDrawRecorder {
public:
    explicit TBenchHitFocus(int32_t hitCode) : hitCode(hitCode) {}
    void BeginHitTest(TPoint* where, TValue* target, int32_t counter, uint8_t keep) override {
        point = *where;
        TDrawRecorder::BeginHitTest(where, target, counter, keep);
    }
    int32_t DrawShape(RShape shape) override {
        // Counted before the hit-test check, so plain drawing and hit testing both add to it; it
        // is not reset between passes.
        ++drawn;
        if (!IsHitTesting()) return 0;
        TRect bounds;
        shape.LocalBounds(&bounds);
        // Only the bounds are tested, so a point in the corner of an oval's box counts as a hit.
        // The hit is told through ReportHit; the return value is 0 either way.
        if (bounds.Contains(point)) ReportHit(shape, hitCode, 0, 0);
        return 0;
    }
    TPoint point;
    int64_t drawn = 0;

private:
    int32_t hitCode;
};

// Object i of a grid 100 wide, 16 points apart, each 12 points square.
inline TRect BenchGridRect(int32_t i) {
    // Shifting by 20 is 16 points in 16.16 fixed point. Object 205 is column 5, row 2: x runs from
    // 80 to 92, y from 32 to 44. Rows above 2047 would overflow 32 bits.
    const Fixed x = (i % 100) << 20;
    const Fixed y = (i / 100) << 20;
    return TRect(x, y, x + (12 << 16), y + (12 << 16));
}

inline constexpr uint32_t kTypeBenchLineWidth = 0x1494800;

struct TRectDrawing {
    CMivoDocument* document = nullptr;
    CDrawStyleList* styles = nullptr;
    CDrawModule* module = nullptr;
    CDrawModuleDocument* moduleDocument = nullptr;
    CDrawContents* contents = nullptr;
    CRectDTool* tool = nullptr;
    int16_t entry = 0;
    int16_t border = 0;
    // Read at each Create, so it must be set before the rectangles that should have it.
    int16_t fill = 0; // the fill style of the rectangles made (0: none)

    TRectDrawing() {
        // The local static starts the class list once, however many drawings are made, and before
        // the first document.
        static const bool started = [] {
            CClassList::FirstStart();
            return true;
        }();
        (void)started;
        document = new CMivoDocument;
        styles = new CDrawStyleList(nullptr, document);
        module = new CDrawModule;
        tool = static_cast<CRectDTool*>(module->LookupTool(kCRectDToolClassTag, true));
        moduleDocument = new CDrawModuleDocument(document);
        contents = new CDrawContents(document);
        moduleDocument->AddDrawing(contents);
        entry = moduleDocument->GetDrawToolInfoIndex(kCRectDToolClassTag);
        TTaggedMallocAccess a(0);
        // 1.0 in fixed point, the border width.
        const Fixed width = 1 << 16;
        a.SetTypedData(kLinePropWidth, kTypeBenchLineWidth, &width, sizeof width);
        border = static_cast<int16_t>(styles->AddStyleElement(kCLineStyleClassTag, kLineRootIndex,
                                                              nullptr, a.Buffer(), a.BufferSize()));
    }
    ~TRectDrawing() {
        // The drawing is taken out while its module document is still held; the document the
        // others were built on is released last.
        moduleDocument->RemoveDrawing(contents);
        contents->Release();
        moduleDocument->Release();
        module->Release();
        styles->Release();
        document->Release();
    }
    void Create(int32_t i) {
        TDrawObjHeader h{};
        h.toolInfoIndex = entry;
        h.drawStyle = fill;
        // Objects count from 1, so Count() + 1 appends: with 5 objects the new one becomes 6.
        const int32_t index = contents->InsertBefore(contents->Count() + 1, &h, sizeof h);
        TRect r = BenchGridRect(i);
        TValue v(kTypeRect, &r, sizeof r, false);
        tool->Create(contents, index, &v, nullptr);
        THandle record;
        contents->GetObjectData(index, &record, nullptr, true);
        // The border index is patched in after the tool's Create, since until then only a bare
        // header was inserted. The 2 bytes are the size of border.
        std::memcpy(record.Lock() + kAreaBorderStyleOffset, &border, 2);
        contents->ReleaseObjectData(index, &record, true);
    }
    void Fill(int32_t n) {
        // Starts at cell 0 on each call, so calling Fill(3) twice gives six objects on three
        // cells.
        for (int32_t i = 0; i < n; ++i)
            Create(i);
    }
};
