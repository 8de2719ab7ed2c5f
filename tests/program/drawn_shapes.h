// What the program's tests of text in and around drawn shapes share: a shape drawn on a page's
// drawing as the Draw tools make one, and the lines a text's reflow lays out.
#pragma once

#include "core/kernel/message.h"
#include "draw/tools/mouse_create.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "draw/drawings/draw_contents.h"
#include "core/kernel/value_list.h"
#include "draw/drawings/draw_tool.h"
#include "draw/tools/curve_tool.h"
#include "draw/tools/poly_tool.h"
#include "text/reflow/composed_line.h"
#include "text/reflow/reflow_lines.h"
#include "text/reflow/text_reflow.h"

#include <vector>

namespace program_testing {

inline Fixed Points(int32_t n) {
    return static_cast<Fixed>(n * 65536);
}

// A shape of the tool's class drawn in front of the drawing's objects, showing a new component of
// `contentKind` when one is given (as Draw > Chart Frame makes one): its index.
inline int32_t DrawShape(CDrawContents* drawing, uint32_t toolClass, const TRect& bounds,
                         uint32_t contentKind = 0) {
    constexpr uint16_t kPlaceFirst = 1;
    TMessage create(kMsgCreateElement, nullptr);
    {
        TempRef<TValue> whole(drawing->MakePartCode(0, 0, kPlaceFirst));
        TToken place(drawing, whole.Get());
        create.AddElement(kParamCreatePlace, &place, true);
    }
    TValue shapeClass(kTypeTag, toolClass);
    create.AddElement(kParamCreateClass, &shapeClass, true);
    TRecord properties;
    TValue rect(kTypeRect, &bounds, sizeof bounds, false);
    properties.AddElement(kPropObjectRect, &rect, true);
    // The kind of component the shape shows, as a frame tool names it.
    constexpr uint32_t kPropShownKind = 0x0145181A;
    TValue kind(kTypeTag, contentKind);
    if (contentKind) properties.AddElement(kPropShownKind, &kind, true);
    create.AddElement(kParamCreateProperties, &properties, true);
    TValue empty;
    create.AddElement(kElemResult, &empty, true);
    if (drawing->Message(&create) != 0) return 0;
    return drawing->Count();
}

// Makes polygon `index` a closed diamond through the middles of the bounds' edges; false
// when the object has no tool.
inline bool MakeDiamond(CDrawContents* drawing, int32_t index, const TRect& b) {
    const Fixed x = (b.left + b.right) / 2, y = (b.top + b.bottom) / 2;
    const std::vector<TPoint> points{TPoint(x, b.top), TPoint(b.right, y), TPoint(x, b.bottom),
                                     TPoint(b.left, y), TPoint(x, b.top)};
    TValueList list(false);
    PointListValue(points, &list);
    CDrawTool* tool = drawing->GetPrimitiveToolClass(index);
    if (!tool) return false;
    THandle handle;
    uint32_t size = 0;
    drawing->GetObjectData(index, &handle, &size, true);
    tool->SetObjProperty(drawing, index, &handle, size, kPropPointList, &list, 0, 0);
    drawing->ReleaseObjectData(index, &handle, true);
    tool->Recalc(drawing, index, false);
    return true;
}

// One laid-out line: its band, where its runs start (from the reflow's left edge) and how many
// characters it shows.
struct TLaidLine {
    Fixed top = 0;
    Fixed bottom = 0;
    std::vector<Fixed> runs;
    int32_t characters = 0;
};

inline std::vector<TLaidLine> LinesOf(CTextReflow* reflow) {
    std::vector<TLaidLine> out;
    reflow->ReflowAll();
    const int32_t count = reflow->Lines() ? reflow->Lines()->LineCount(1) : 0;
    for (int32_t i = 1; i <= count; ++i) {
        const TComposedLine* line = reflow->LineAt(0x10000 | i);
        if (!line) continue;
        TLaidLine laid{line->bounds.top, line->bounds.bottom, {}, line->Length()};
        for (int32_t r = 0; r < line->runCount; ++r) {
            const TComposedRun& run = line->Run(r);
            // The mark at the text's end takes no room of its own.
            const char16_t* chars = run.Chars();
            if (run.storedCount == 1 && chars &&
                (chars[0] == 13 || chars[0] == 0xE834 || chars[0] == 0xE835))
                continue;
            laid.runs.push_back(line->bounds.left + run.x);
        }
        out.push_back(laid);
    }
    return out;
}

} // namespace program_testing
