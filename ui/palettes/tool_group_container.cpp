/*
 * Builds a container's sub-views from a packed byte description and lays them out in rows. The
 * constructor runs BuildContent, which decodes the bytes and passes the views it makes to Add,
 * filling both the sub-view list and `elements`. DesiredSizeSelf later turns the visible elements
 * into TToolRowElement records, lets ArrangeToolRows place them, and hands the rectangles to the
 * layouter unless the request is only a query. The arranging functions know nothing of views: they
 * work on float records, and a single column is a single row with its axes exchanged.
 */
#include "ui/palettes/tool_group_container.h"

#include "components/commands/command.h"
#include "components/commands/command_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "runtime/application/tools/tool_command_groups.h"
#include "ui/views/controls/icon_control.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/view_iterator.h"

#include <algorithm>
#include <cmath>
#include <utility>

TClass CToolGroupContainer::sClass(kCToolGroupContainerClassTag, kCContainerClassTag, 0,
                                   &CToolGroupContainer::RegisterClass);

namespace {

// Distances of the rows: between neighbours, around the whole, the least extent of a row, and
// what the last element leaves at the end of a single row.
constexpr float kToolGap = 5;
constexpr float kToolMargin = 2;
constexpr float kToolLeastExtent = 31;
constexpr float kToolRowEnd = 7;
// The property a command's element in the container carries.
constexpr uint32_t kPropInToolGroup = 0x6518A;
constexpr uint32_t kFeatureOwnLayout = 0x710B7;
constexpr int32_t kStatusPropertyAnswered = 0x3C0A8;
constexpr uint8_t kToolKindMask = 0x0F;
constexpr uint32_t kTypeToolGroupKind = 0x34080;

float Top(float line, float height) {
    return std::floor(line - height / 2 + 0.3f);
}

// The x of an element after `previous` (or the first).
float NextX(const TToolRowElement* previous, const TToolRowElement& e) {
    if (!previous) return std::max(kToolMargin, e.marginLeft);
    // Margins that meet replace the gap only when their sum is larger: after x1 = 26, margins of 4
    // and 3 put the element at 33, margins of 1 and 1 at 31.
    return std::max(previous->x1 + kToolGap, previous->x1 + previous->marginRight + e.marginLeft);
}

TToolRowsResult OneRow(std::vector<TToolRowElement>& elements, int8_t heightMode, float height) {
    float maxHalf = 0, upper = 0, lower = 0;
    for (const TToolRowElement& e : elements) {
        const float half = e.height / 2;
        maxHalf = std::max(maxHalf, half);
        upper = std::max(upper, half + e.marginTop);
        lower = std::max(lower, half + e.marginBottom);
    }
    upper = std::max(upper, maxHalf + kToolMargin);
    lower = std::max(lower, maxHalf + kToolMargin);
    const float sum = upper + lower;
    float extent = std::max(sum, kToolLeastExtent);
    if (heightMode == 2) extent = height;
    if (heightMode == 4) extent = std::min(extent, height);
    if (heightMode == 5) extent = std::max(extent, height);
    // The difference between extent and need is split evenly. With heightMode 2 or 4 it can be
    // negative; the line then moves up and both edges share the overflow.
    const float line = upper + (extent - sum) / 2;
    const TToolRowElement* previous = nullptr;
    const TToolRowElement* lastTool = nullptr;
    for (TToolRowElement& e : elements) {
        e.x0 = NextX(previous, e);
        e.x1 = e.x0 + e.width;
        e.rowStart = previous == nullptr;
        if (e.kind == kToolElementSeparator) {
            e.y0 = std::floor(line - upper);
            e.y1 = std::ceil(line + lower);
        } else {
            e.y0 = Top(line, e.height);
            e.y1 = e.y0 + e.height;
            lastTool = &e;
        }
        previous = &e;
    }
    TToolRowsResult r;
    r.height = extent;
    // The width ends at the last tool, not at a separator behind it; a row without tools has width
    // 0.
    if (lastTool)
        r.width = std::max(lastTool->x1 + kToolRowEnd, lastTool->x1 + lastTool->marginRight);
    return r;
}

void Swap(TToolRowElement& e) {
    std::swap(e.width, e.height);
    std::swap(e.marginLeft, e.marginTop);
    std::swap(e.marginRight, e.marginBottom);
    std::swap(e.x0, e.y0);
    std::swap(e.x1, e.y1);
}

} // namespace

// Aims at a block one and a half times as wide as high: six elements of 24 by 24 give 6 * 29 * 29
// = 5046, the root of 7569 is 87, and the width 91, which takes three to a row.
float PreferredToolRowsWidth(const std::vector<TToolRowElement>& elements) {
    double area = 0;
    for (const TToolRowElement& e : elements)
        area += (e.width + kToolGap) * (e.height + kToolGap);
    return static_cast<float>(std::sqrt(1.5 * area) + 4);
}

// Writes the rectangles and `rowStart` into the elements in place. The row flag wins over the
// column flag; both ignore `width`, while the free arrangement ignores `heightMode` and `height`.
TToolRowsResult ArrangeToolRows(std::vector<TToolRowElement>& elements, float width, uint32_t flags,
                                int8_t heightMode, float height) {
    if (flags & kToolLayoutOneRow) return OneRow(elements, heightMode, height);
    if (flags & kToolLayoutOneColumn) {
        for (TToolRowElement& e : elements)
            Swap(e);
        const TToolRowsResult across = OneRow(elements, heightMode, height);
        for (TToolRowElement& e : elements)
            Swap(e);
        return {across.height, across.width};
    }
    const bool preferred = width <= 0;
    const float room = preferred ? PreferredToolRowsWidth(elements) : width;
    // Rows: an element that would pass the room starts a new one (a separator never does).
    std::vector<std::pair<size_t, size_t>> rows; // [first, end)
    for (size_t i = 0; i < elements.size(); ++i) {
        TToolRowElement& e = elements[i];
        // The width test applies only behind another element of the row, so one wider than the
        // room still gets a row to itself. With room 91 and tools 24 wide, the fourth would end at
        // 89 + 24 = 113, past 89, and starts a new row.
        const bool fresh =
            rows.empty() ||
            (e.kind != kToolElementSeparator && rows.back().second > rows.back().first &&
             NextX(&elements[i - 1], e) + e.width > room - kToolMargin);
        if (fresh) rows.emplace_back(i, i);
        const TToolRowElement* previous =
            rows.back().second > rows.back().first ? &elements[i - 1] : nullptr;
        e.rowStart = previous == nullptr;
        e.x0 = NextX(previous, e);
        e.x1 = e.x0 + e.width;
        rows.back().second = i + 1;
    }
    float top = kToolMargin, widest = 0;
    for (const auto& [first, end] : rows) {
        float extent = kToolLeastExtent;
        for (size_t i = first; i < end; ++i)
            extent = std::max(extent, elements[i].height + elements[i].marginTop +
                                          elements[i].marginBottom);
        const float line = top + extent / 2;
        for (size_t i = first; i < end; ++i) {
            TToolRowElement& e = elements[i];
            if (e.kind == kToolElementSeparator) {
                e.y0 = top;
                e.y1 = top + extent;
            } else {
                e.y0 = Top(line, e.height);
                e.y1 = e.y0 + e.height;
            }
        }
        // The row's spare width goes to its elements by weight; those after move along.
        const float spare = room - elements[end - 1].x1 - kToolMargin;
        int32_t total = 0;
        for (size_t i = first; i < end; ++i)
            if (elements[i].weight > 0 && elements[i].kind != kToolElementSeparator)
                total += elements[i].weight;
        // A row that already passes the room has negative spare and keeps its widths. Two tools 24
        // wide with weights 1 and 3 in room 100 leave 43: the first grows by 10.75 to end at
        // 36.75, the second moves to 41.75 and grows by 32.25 to end at 98.
        if (!preferred && spare > 0 && total > 0) {
            float shift = 0, given = 0;
            size_t last = first;
            for (size_t i = first; i < end; ++i)
                if (elements[i].weight > 0 && elements[i].kind != kToolElementSeparator) last = i;
            for (size_t i = first; i < end; ++i) {
                TToolRowElement& e = elements[i];
                e.x0 += shift;
                e.x1 += shift;
                if (e.weight > 0 && e.kind != kToolElementSeparator) {
                    // The last weighted element takes what is left instead of its own quotient, so
                    // rounding does not add up at the row's end.
                    const float share = i == last ? spare - given : spare * e.weight / total;
                    given += share;
                    e.x1 += share;
                    shift += share;
                }
            }
        }
        widest = std::max(widest, elements[end - 1].x1 + kToolMargin);
        top += extent + kToolGap;
    }
    TToolRowsResult r;
    r.width = preferred ? widest : room;
    // `top` already stands one gap below the last row: two rows of 31 leave it at 74, giving 71.
    r.height = rows.empty() ? 0 : top - kToolGap + kToolMargin;
    return r;
}

// ---- the container ----

namespace {

uint16_t ReadU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// A packed unsigned 32-bit length at `at` within `size`; false past the end.
bool ReadPackedLength(const uint8_t* bytes, int32_t size, int32_t* at, uint32_t* out) {
    if (*at >= size) return false;
    const uint8_t first = bytes[*at];
    // The first byte tells the size: below 0x80 it is the value itself, 0xFF alone stands for
    // 0xFFFFFFFF, 0x80 to 0xBF starts two bytes and 0xC0 to 0xFE four. Longer values are stored
    // high byte first, so 0x81 0x02 is 258.
    int32_t n = first < 0x80 || first == 0xFF ? 1 : first < 0xC0 ? 2 : 4;
    if (*at + n > size) return false;
    uint32_t v = n == 1 ? (first == 0xFF ? 0xFFFFFFFFu : first) : uint32_t(first & 0x3F);
    for (int32_t k = 1; k < n; ++k)
        v = v << 8 | bytes[*at + k];
    *at += n;
    *out = v;
    return true;
}

} // namespace

CToolGroupContainer::CToolGroupContainer(const CObject* owner, const std::vector<uint8_t>& d,
                                         int16_t v)
    : CContainer(owner, nullptr, nullptr, 0), description(d), value(v) {
    BuildContent(description.data(), static_cast<int32_t>(description.size()), nullptr);
}

void CToolGroupContainer::Add(uint8_t kind, CView* view, CView* before) {
    AddSubView(view, before, 0);
    TElement element;
    element.kind = kind;
    element.view = view;
    elements.push_back(element);
}

// `at` is the cursor, and the remaining size is checked before each read, so a cut-off description
// keeps the elements made up to there. The count is signed; a negative one builds nothing. After a
// count of 1, the bytes 00 00, 2A 00 00 00, 00 mean the command with id 42 and no data.
void CToolGroupContainer::BuildContent(const uint8_t* bytes, int32_t size, CView* before) {
    if (!bytes || size < 2) return;
    const int32_t count = static_cast<int16_t>(ReadU16(bytes));
    int32_t at = 2;
    const auto commandUI = [&](CCommand* command, uint8_t kind) {
        if (!command) return; // a command that cannot be found is skipped
        TempRef<CIconControl> ui(
            new CIconControl(nullptr, nullptr, command, nullptr, 0, nullptr, 0, 0));
        TValue on(kTypeBoolean, uintptr_t{1});
        ui->SetProperty(kPropInToolGroup, &on, nullptr);
        Add(kind, ui.Get(), before);
    };
    for (int32_t n = 0; n < count; ++n) {
        if (at + 2 > size) return;
        const uint16_t descriptor = ReadU16(bytes + at);
        at += 2;
        const uint8_t kind = descriptor & kToolKindMask;
        uint32_t id = 0;
        CStr name;
        bool byName = false;
        if (kind != kToolElementSeparator) {
            if (descriptor & kToolElementByName) {
                // A stored name: a 16-bit length, then UTF-16 units.
                if (at + 2 > size) return;
                const int32_t units = ReadU16(bytes + at);
                at += 2;
                if (at + units * 2 > size) return;
                std::u16string text;
                for (int32_t u = 0; u < units; ++u)
                    text.push_back(static_cast<char16_t>(ReadU16(bytes + at + 2 * u)));
                at += units * 2;
                name = CStr(text.c_str());
                byName = true;
            } else {
                if (at + 4 > size) return;
                id = uint32_t(ReadU16(bytes + at)) | uint32_t(ReadU16(bytes + at + 2)) << 16;
                at += 4;
            }
        }
        uint32_t dataLength = 0;
        if (!ReadPackedLength(bytes, size, &at, &dataLength)) return;
        // `at` is at most `size` here, so the cast is sound. The length 0xFFFFFFFF from a single
        // 0xFF exceeds what can remain and ends the build.
        if (dataLength > static_cast<uint32_t>(size - at)) return;
        at += static_cast<int32_t>(dataLength);
        // Kinds 5 to 15 are passed over only now, after their reference and data, so the cursor
        // stands at the next descriptor.
        if (kind > kToolElementSeparator) continue;
        CCommandList* commands = ApplicationCommandList();
        switch (kind) {
        case kToolElementCommand:
            if (!commands) break;
            if (byName)
                commandUI(commands->LookupCommandObject(name), kToolElementCommand);
            else if (id)
                commandUI(commands->LookupCommandObject(id), kToolElementCommand);
            break;
        case kToolElementGroups:
            if (!commands) break;
            for (uint32_t group : ToolCmdGroupList())
                if (group) commandUI(commands->LookupCommandObject(group), kToolElementGroups);
            break;
        case kToolElementTemplate: {
            TempRef<CView> made(CView::CreateFromTemplate(id, this, nullptr, 0, nullptr));
            if (made) Add(kToolElementTemplate, made.Get(), before);
            break;
        }
        case kToolElementMilieu:
            // Adds no view. The position counts the entries made so far, not the description's
            // elements: a command that was not found does not count, and one groups element may
            // count several times.
            hasMilieu = true;
            milieuPalette = static_cast<int16_t>(id);
            milieuPosition = static_cast<int32_t>(elements.size());
            break;
        case kToolElementSeparator: {
            TempRef<CView> line(new CView(this));
            line->SetSizeDirect(
                TPoint(kFixedOne, IntToFixed(static_cast<int32_t>(kToolLeastExtent))));
            Add(kToolElementSeparator, line.Get(), before);
            break;
        }
        default:
            break;
        }
    }
}

// Hidden elements take no room. The records are made without margins or weights, so neighbours
// stand 5 apart and nothing is stretched. `rows` and `views` grow together, which lets the last
// loop match rectangles to views by index.
void CToolGroupContainer::DesiredSizeSelf(TLayoutPB* pb) {
    TLayouter* layouter = pb->layouter;
    std::vector<TToolRowElement> rows;
    std::vector<CView*> views;
    for (const TElement& e : elements) {
        if (!e.view || (e.view->ViewFlags() & kViewHidden)) continue;
        TToolRowElement row;
        row.kind = e.kind;
        TPoint size = e.view->Size();
        if (layouter && e.kind != kToolElementSeparator) {
            TLayoutPB request;
            request.query = 1;
            layouter->DesiredSize(e.view, &request);
            size = request.desired;
        }
        row.width = LayoutFixedToFloat(size.x);
        row.height = LayoutFixedToFloat(size.y);
        rows.push_back(row);
        views.push_back(e.view);
    }
    // A fixed or preferred request names the room across; the other kinds pass 0 and get the
    // computed preferred width.
    const float width = pb->kindX == kLayoutPBFixed || pb->kindX == kLayoutPBPreferred
                            ? LayoutFixedToFloat(pb->desired.x)
                            : 0;
    const TToolRowsResult r = ArrangeToolRows(rows, width, 0, 0, 0);
    if (pb->kindX != kLayoutPBFixed) pb->desired.x = LayoutFloatToFixed(r.width);
    if (pb->kindY != kLayoutPBFixed) pb->desired.y = LayoutFloatToFixed(r.height);
    if (pb->query || !layouter) return;
    for (size_t i = 0; i < views.size(); ++i)
        layouter->Resize(views[i], LayoutFloatToFixed(rows[i].x0), LayoutFloatToFixed(rows[i].y0),
                         LayoutFloatToFixed(rows[i].x1), LayoutFloatToFixed(rows[i].y1), 0);
}

int32_t CToolGroupContainer::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                         bool flag) {
    // The answer depends on whether the description held a milieu element; a null `out` still gets
    // the answered status.
    if (tag == kPropToolGroupKind) {
        if (out)
            out->Set(kTypeToolGroupKind,
                     static_cast<uintptr_t>(hasMilieu ? kToolGroupsWithMilieu : kToolGroupsPlain));
        return kStatusPropertyAnswered;
    }
    return CContainer::GetProperty(tag, out, parameter, flag);
}

bool CToolGroupContainer::HasFeature(uint32_t feature) {
    return feature == kFeatureOwnLayout || CContainer::HasFeature(feature);
}
