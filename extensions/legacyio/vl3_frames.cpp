#include "extensions/legacyio/vl3_frames.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_tool.h"
#include "draw/tools/arc_tool.h"
#include "draw/tools/line_tool.h"
#include "extensions/legacyio/module_entry.h"
#include "extensions/legacyio/vl3_group_manager.h"
#include "extensions/legacyio/vl3_managers.h"
#include "core/kernel/value_list.h"
#include "extensions/legacyio/vl3_slot_array.h"
#include "extensions/legacyio/vl3_translator.h"
#include "transfer/tokens/token_data.h"

#include <string>
#include <vector>

namespace {

constexpr uint32_t kTypeVL3Rect = 0x74840;
constexpr uint32_t kPropVL3Name = 512026;
constexpr uint32_t kPropVL3Shown = 0x146086A;
constexpr uint32_t kPropVL3Rotation = 512602;
constexpr uint32_t kTypeVL3Rotation = 0x33000;
constexpr uint32_t kVL3LineOutside = 0x4C694F75; // 'LiOu'
constexpr uint32_t kVL3LineCentred = 0x4C694365; // 'LiCe'
constexpr int32_t kFramePoint = 0x10000;
constexpr int32_t kFrameHalfPoint = 0x8000;
constexpr uint32_t kTypeVL3Name = kTypeCStr;

TRect Moved(const TRect& r, int32_t dx, int32_t dy) {
    return TRect(r.left + dx, r.top + dy, r.right + dx, r.bottom + dy);
}

TRect Grown(const TRect& r, int32_t d) {
    return TRect(r.left - d, r.top - d, r.right + d, r.bottom + d);
}

// The rectangle of a slot placed in a parent: moved by minus the offset's origin.
TRect PlacedRect(const TVL3SlotRecord& slot, const TRect* offset) {
    TRect r = VL3SlotRect(slot);
    if (offset) r = Moved(r, -offset->left, -offset->top);
    return r;
}

TToken* MakeShape(const TToken* parent, uint32_t shapeClass, const TRect& rect) {
    TValue bounds(kTypeVL3Rect, &rect, static_cast<int16_t>(sizeof rect), false);
    return CTCreateElementF(const_cast<TToken*>(parent), shapeClass, true, &bounds);
}

// A property the element may refuse: its drawing then keeps its own.
void SetQuietly(TToken* token, uint32_t tag, TValue* value) {
    try {
        token->SetProperty(tag, value, 0);
    } catch (CException* e) {
        e->Release();
    }
}

// The frame line of a drawing element, set on the element's line part; a drawing that
// refuses keeps the element's own line.
void SetLine(TToken* element, int32_t width, bool framed) {
    auto* drawing = dynamic_cast<CDrawContents*>(element->Object());
    int32_t index = 0;
    int16_t part = 0;
    if (!drawing || !drawing->ResolvePartCode(element->PartCode(), &index, &part, nullptr)) return;
    const int32_t reference = drawing->GetObjectDataRef(index, 0);
    if (reference == 0) return;
    try {
        TValue w(kTypeLineWidth, uintptr_t(uint32_t(framed || width >= kFramePoint ? width : 0)));
        drawing->ChangeProperty(kLinePropWidth, &w, reference, kDrawAccessLine);
        TValue where(kTypeEnumeration, width >= kFramePoint ? kVL3LineOutside : kVL3LineCentred);
        drawing->ChangeProperty(kLinePropFramePos, &where, reference, kDrawAccessLine);
    } catch (CException* e) {
        e->Release();
    }
}

void NameElement(TToken* element, int16_t number) {
    TempRef<CStr> name(new CStr(std::to_string(number).c_str()));
    TValue value(name.Get(), kTypeVL3Name);
    SetQuietly(element, kPropVL3Name, &value);
}

} // namespace

TRect VL3SlotRect(const TVL3SlotRecord& slot) {
    return TRect(slot.Int32At(kVL3SlotRectLeft), slot.Int32At(kVL3SlotRectTop),
                 slot.Int32At(kVL3SlotRectRight), slot.Int32At(kVL3SlotRectBottom));
}

int32_t VL3LineWidth(const TVL3SlotRecord& slot) {
    return int32_t(slot.bytes[1]) * kFramePoint + uint16_t(slot.Int16At(2));
}

TRect FlipRect(const TRect& r) {
    const int64_t cx = (int64_t(r.left) + r.right) / 2;
    const int64_t cy = (int64_t(r.top) + r.bottom) / 2;
    const int64_t hw = (int64_t(r.right) - r.left) / 2;
    const int64_t hh = (int64_t(r.bottom) - r.top) / 2;
    return TRect(static_cast<int32_t>(cx - hh), static_cast<int32_t>(cy - hw),
                 static_cast<int32_t>(cx + hh), static_cast<int32_t>(cy + hw));
}

TRect VL3OuterRect(const TVL3SlotRecord& slot) {
    const uint32_t flags = slot.Flags();
    TRect r = VL3SlotRect(slot);
    if (flags & kVL3SlotQuarterTurn) r = FlipRect(r);
    const int32_t lineWidth = VL3LineWidth(slot);
    r = Grown(r, lineWidth);
    const bool simple = (flags & kVL3SlotFramed) != 0 &&
                        ((flags & kVL3SlotEdgeBits) == 0 || (flags & kVL3SlotRounded) != 0);
    if (simple && lineWidth < kFramePoint) r = Grown(r, kFrameHalfPoint);
    return r;
}

int VL3QuarterTurns(uint32_t flags) {
    return static_cast<int>((flags & kVL3SlotTurnBits) >> 26);
}

void ContainerName(CStr* out, int kind, int32_t page, int32_t number) {
    TempRef<CStr> pattern(
        ResGetString(kVL3ContainerNamesList, kind, nullptr, LegacyModuleDomain()));
    if (!pattern.Get()) {
        *out = CStr();
        return;
    }
    *out = *pattern.Get();
    const CStr pageText(std::to_string(page).c_str());
    const CStr numberText(std::to_string(number).c_str());
    out->ReplaceParam(&pageText, 0);
    out->ReplaceParam(&numberText, 1);
}

namespace {

// The fill or the line of a drawing element, as the list managers colour it.
TVL3FillTarget PartOf(TToken* element, uint16_t access) {
    TVL3FillTarget target;
    auto* drawing = element ? dynamic_cast<CDrawContents*>(element->Object()) : nullptr;
    int32_t index = 0;
    int16_t part = 0;
    if (!drawing || !drawing->ResolvePartCode(element->PartCode(), &index, &part, nullptr))
        return target;
    target.drawing = drawing;
    target.reference = drawing->GetObjectDataRef(index, 0);
    target.access = access;
    return target;
}

// The fill of a container by its fill kind: kind 0 the colour at 46, kind 7 the colour at 44,
// another kind the pattern of that number in the colours at 44 and 46, else none.
bool FillContainer(CVL3Managers* managers, TToken* element, const TVL3SlotRecord& slot) {
    if (!managers) return true;
    const TVL3FillTarget fill = PartOf(element, kDrawAccessFill);
    if (!fill.drawing) return true;
    const uint8_t kind = slot.bytes[kVL3SlotFillKind];
    const int16_t first = slot.Int16At(kVL3SlotColor);
    const int16_t second = slot.Int16At(kVL3SlotSecondColor);
    if (kind == 0) return managers->SetColor(second, fill);
    if (kind == kVL3FillSolid) return managers->SetColor(first, fill);
    if (second != 0) return managers->SetFill(first, fill, second, kind);
    return managers->SetColor(0, fill);
}

// The frame line of a shape in the colour of a tint number: the shape's line takes a variant
// of its line style that paints with the tint's fill style (a shape's line is chosen as a
// whole style, its fill is the shape's own). False when the drawing refuses.
bool ColorShapeLine(CVL3Managers* managers, TToken* element, int32_t color) {
    if (!managers || !(color & 0xFFFF)) return true;
    const TVL3FillTarget line = PartOf(element, kDrawAccessLine);
    CDrawStyleList* styles = line.drawing ? line.drawing->StyleList() : nullptr;
    if (!styles) return false;
    try {
        TValue current;
        if (line.drawing->FetchProperty(kLinePropSelf, &current, line.reference, kDrawAccessLine) <
            0)
            return false;
        auto variant = static_cast<int16_t>(current.payload);
        if (variant <= 0) variant = styles->DefaultLineStyle();
        if (variant <= 0) return false;
        // A use of our own while the variant is made; the shape takes one of its own.
        styles->UseFreeAt(variant, true);
        const TValue fill(kTypeDrawStyleIndex, uintptr_t(uint32_t(managers->TintStyle(color))));
        styles->SetLineStyleProp(&variant, kLinePropFill, &fill, 0);
        const TValue chosen(kTypeDrawStyleIndex, uintptr_t(uint32_t(uint16_t(variant))));
        const bool ok = line.drawing->ChangeProperty(kLinePropSelf, &chosen, line.reference,
                                                     kDrawAccessLine) >= 0;
        styles->DeleteAt(variant);
        return ok;
    } catch (CException* e) {
        e->Release();
        return false;
    }
}

// A group element of the drawing holding the elements, in their order; null when the drawing
// refuses.
TToken* MakeGroup(const TToken* parent, const std::vector<TToken*>& members) {
    TValueList list;
    for (TToken* member : members)
        if (member) list.AddElement(member, true);
    try {
        return CTCreateElementF(const_cast<TToken*>(parent), kCGroupDToolClassTag, true, &list);
    } catch (CException* e) {
        e->Release();
        return nullptr;
    }
}

} // namespace

int VL3EdgeMask(uint32_t flags) {
    int mask = static_cast<int>((flags & kVL3SlotEdgeBits) >> 19);
    for (int turn = VL3QuarterTurns(flags); turn > 0; --turn)
        mask = ((mask << 1) | (mask >> 3)) & 0xF;
    return mask;
}

TToken* CVL3Translator::CreateShadowFrame(const TRect& rect, const TToken* parent, bool polygon,
                                          int16_t color, int32_t lineWidth, uint32_t shapeClass) {
    const TRect grown = Grown(rect, lineWidth);
    const TRect moved = Moved(grown, kVL3ShadowDistance, kVL3ShadowDistance);
    TToken* shadow = nullptr;
    if (polygon) {
        // The two sides that show behind the frame: along the moved rectangle's right and
        // bottom, and back along the frame's own.
        const TPoint corners[] = {
            TPoint(moved.right, moved.top),    TPoint(moved.right, moved.bottom),
            TPoint(moved.left, moved.bottom),  TPoint(grown.left, grown.bottom),
            TPoint(grown.right, grown.bottom), TPoint(grown.right, grown.top)};
        TValueList points;
        for (const TPoint& corner : corners) {
            TValue point(kTypePoint, &corner, static_cast<int16_t>(sizeof corner), false);
            points.AddElement(&point, true);
        }
        shadow = CTCreateElementF(const_cast<TToken*>(parent), kCPolyDToolClassTag, true, &points);
    } else {
        shadow = MakeShape(parent, shapeClass, moved);
    }
    if (shadow && managers) managers->SetColor(color, PartOf(shadow, kDrawAccessFill));
    return shadow;
}

std::vector<TToken*> CVL3Translator::CreateEdgeLines(uint32_t flags, const TRect& r,
                                                     const TToken* parent, int32_t lineWidth) {
    std::vector<TToken*> lines;
    const int mask = VL3EdgeMask(flags);
    const int32_t d = lineWidth > kFramePoint ? lineWidth : 0;
    // Top, left, bottom, right; the left and bottom edges run backwards.
    const TRect edges[4] = {TRect(r.left - d, r.top, r.right + d, r.top),
                            TRect(r.left, r.bottom + d, r.left, r.top - d),
                            TRect(r.right + d, r.bottom, r.left - d, r.bottom),
                            TRect(r.right, r.top - d, r.right, r.bottom + d)};
    for (int edge = 0; edge < 4; ++edge) {
        if (mask & (1 << edge)) continue;
        try {
            if (TToken* line = MakeShape(parent, kCLineDToolClassTag, edges[edge]))
                lines.push_back(line);
        } catch (CException* e) {
            e->Release(); // the frame goes on without that edge
        }
    }
    return lines;
}

TToken* CVL3Translator::CreateContainer(const TVL3SlotRecord& slot, const int32_t* naturalSize,
                                        const TToken* parent, const TRect* offset,
                                        const TVL3SlotRecord* anchor) {
    const TToken* into = parent ? parent : PageToken(slot.Int16At(kVL3SlotPage));
    if (!into) return nullptr;
    const uint32_t flags = slot.Flags();
    const bool rounded = (flags & kVL3SlotRounded) != 0;
    const uint32_t shapeClass = rounded ? kCRRectDToolClassTag : kCRectDToolClassTag;
    bool shown = (flags & kVL3SlotHidden) == 0;
    if (shown && slot.Int16At(kVL3SlotGroup) != 0 && groups &&
        groups->IsInTurnedGroup(slot.Int16At(kVL3SlotGroup)))
        shown = false;
    const bool framed = (flags & kVL3SlotFramed) != 0;
    const bool simple = framed && ((flags & kVL3SlotEdgeBits) == 0 || rounded);
    TRect r = PlacedRect(slot, offset);
    if (flags & kVL3SlotQuarterTurn) r = FlipRect(r);
    if (naturalSize && naturalSize[0] > 0 && naturalSize[1] > 0) {
        const int64_t cx = (int64_t(r.left) + r.right) / 2, cy = (int64_t(r.top) + r.bottom) / 2;
        r = TRect(static_cast<int32_t>(cx - naturalSize[1] / 2),
                  static_cast<int32_t>(cy - naturalSize[0] / 2),
                  static_cast<int32_t>(cx + naturalSize[1] - naturalSize[1] / 2),
                  static_cast<int32_t>(cy + naturalSize[0] - naturalSize[0] / 2));
    }
    const int32_t lineWidth = VL3LineWidth(slot);
    if (framed && lineWidth < kFramePoint) r = Grown(r, kFrameHalfPoint);
    if (halfPointOption) r = Moved(r, kFrameHalfPoint, kFrameHalfPoint);
    const int16_t color = slot.Int16At(kVL3SlotColor);
    TempRef<TToken> shadow;
    if (flags & kVL3SlotShadow)
        shadow = TempRef<TToken>(CreateShadowFrame(r, into, (flags & kVL3SlotPolygonShadow) != 0,
                                                   color, lineWidth, shapeClass));
    TToken* element = MakeShape(into, shapeClass, r);
    if (!element) return nullptr;
    TempRef<TToken> hold(element);
    // A frame with hidden edges draws its visible edges as lines of their own; the shape
    // itself then has no line.
    std::vector<TToken*> edges;
    if (framed && !simple) edges = CreateEdgeLines(flags, r, into, lineWidth);
    struct TReleased {
        std::vector<TToken*>* tokens;
        ~TReleased() {
            for (TToken* t : *tokens)
                t->Release();
        }
    } releaseEdges{&edges};
    // The line's colour first: its width and place go into the coloured line style.
    bool ok = !framed || !simple || ColorShapeLine(managers, element, color);
    SetLine(element, simple ? lineWidth : 0, simple);
    ok = FillContainer(managers, element, slot) && ok;
    // Edge lines are lines, coloured as such.
    if (managers) {
        for (TToken* edge : edges) {
            SetLine(edge, lineWidth, true);
            ok = managers->SetColor(color, PartOf(edge, kDrawAccessLine)) && ok;
        }
    }
    (void)ok;
    // The frame's parts stand together as one group, the container first.
    TToken* outer = element;
    TempRef<TToken> group;
    if (shadow.Get() || !edges.empty()) {
        std::vector<TToken*> parts{element, shadow.Get()};
        parts.insert(parts.end(), edges.begin(), edges.end());
        group = TempRef<TToken>(MakeGroup(into, parts));
        if (group.Get()) outer = group.Get();
    }
    int turns = VL3QuarterTurns(flags);
    if (anchor) turns -= VL3QuarterTurns(anchor->Flags());
    if (turns & 3) {
        TValue rotation(kTypeVL3Rotation, uintptr_t(uint32_t((turns & 3) * 0x4000)));
        SetQuietly(outer, kPropVL3Rotation, &rotation);
    }
    if (!shown) {
        TValue no(kTypeBoolean, uintptr_t(0));
        SetQuietly(outer, kPropVL3Shown, &no);
    }
    if (slot.Int16At(kVL3SlotGroup) != 0 && groups)
        groups->AddGroupMember(slot.Int16At(kVL3SlotGroup), outer, 0);
    NameElement(element, slot.Int16At(kVL3SlotNumber));
    element->AddRef();
    return element;
}

TToken* CVL3Translator::CreateGraphicFrame(const TVL3SlotRecord& slot, const TToken* parent,
                                           const TRect* offset, const TVL3SlotRecord* anchor) {
    const TToken* into = parent ? parent : PageToken(slot.Int16At(kVL3SlotPage));
    if (!into) return nullptr;
    const uint32_t flags = slot.Flags();
    TRect r = PlacedRect(slot, offset);
    bool direction = (slot.Int16At(kVL3SlotSecondColor) & 0x4) != 0;
    if (flags & kVL3SlotQuarterTurn) {
        r = FlipRect(r);
        direction = !direction;
    }
    if (halfPointOption) r = Moved(r, kFrameHalfPoint, kFrameHalfPoint);
    // The line runs between two corners of the rectangle; the line tool takes them as its
    // bounds, the first corner first.
    const TRect line = direction ? TRect(r.right, r.top, r.left, r.bottom) : r;
    TToken* element = MakeShape(into, kCLineDToolClassTag, line);
    if (!element) return nullptr;
    SetLine(element, VL3LineWidth(slot), true);
    if (managers) {
        // The line's colour or pattern by the fill kind: kind 0 the file's second colour.
        const TVL3FillTarget target = PartOf(element, kDrawAccessLine);
        const uint8_t kind = slot.bytes[kVL3SlotFillKind];
        const int16_t color = slot.Int16At(kVL3SlotColor);
        if (kind == 0)
            managers->SetColor(kVL3SecondFileColor, target);
        else if (kind == kVL3FillSolid || kind == kVL3FillNone)
            managers->SetColor(color, target);
        else
            managers->SetFill(color, target, kVL3SecondFileColor, kind);
    }
    int turns = VL3QuarterTurns(flags);
    if (anchor) turns -= VL3QuarterTurns(anchor->Flags());
    if (turns & 3) {
        TValue rotation(kTypeVL3Rotation, uintptr_t(uint32_t((turns & 3) * 0x4000)));
        SetQuietly(element, kPropVL3Rotation, &rotation);
    }
    // Hidden, or in a turned group, as a container is.
    const int16_t group = slot.Int16At(kVL3SlotGroup);
    if ((flags & kVL3SlotHidden) || (group != 0 && groups && groups->IsInTurnedGroup(group))) {
        TValue no(kTypeBoolean, uintptr_t(0));
        SetQuietly(element, kPropVL3Shown, &no);
    }
    if (group != 0 && groups) groups->AddGroupMember(group, element, 0);
    NameElement(element, slot.Int16At(kVL3SlotNumber));
    return element;
}
