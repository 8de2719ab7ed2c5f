/*
 * Reads the entries of a command's value list, decides where a selection may land and paints one
 * entry with its mark. CommandEntryCount and CommandEntry ask the command through the same GetInfo
 * request and turn the answer into text and a state word. That word then steers the rest: its low
 * byte picks the mark, and its high bits make an entry a separator or disabled. Nothing is kept
 * between calls.
 */
#include "desktop/window_behaviors/list_entries.h"

#include "components/commands/command.h"
#include "core/strings/str.h"
#include "core/strings/str_spec.h"

#include "host/window/controls/control_messages.h"
#include "host/window/controls/control_support.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/painting/line_pens.h"
#include "host/window/screens.h"

#include <cmath>

// A negative index gives -1, and an index past the end is first pulled back to the last entry.
// With five entries of which only 4 is selectable, at 2 and last 3 the search runs from 2 up to 0
// and then down to 4; with last 1 it goes straight from 2 to 4.
int32_t NearestSelectableEntry(int32_t at, int32_t last, int32_t count,
                               const std::function<bool(int32_t)>& selectable) {
    if (count <= 0 || at < 0) return at < 0 ? -1 : at;
    if (at >= count) at = count - 1;
    if (selectable(at)) return at;
    int32_t i = at;
    if (i < last) {
        while (i > 0 && !selectable(i))
            --i;
        while (!selectable(i) && i < count - 1)
            ++i;
    } else {
        while (i < count - 1 && !selectable(i))
            ++i;
        while (!selectable(i) && i > 0)
            --i;
    }
    // Both loops also stop at the ends of the list, so the entry reached has to be tested once
    // more.
    return selectable(i) ? i : -1;
}

namespace {

// Places a mark of `side` pixels in the check column at its share of the free height.
int32_t MarkTop(const RECT& rect, int32_t side, double share) {
    // For a row 20 pixels high and a mark of 5, 15 are free; a share of 0.8 gives floor(12.5), so
    // the mark starts 12 pixels below the top.
    const int32_t free = (rect.bottom - rect.top) - side;
    return rect.top + static_cast<int32_t>(std::floor(free * share + 0.5));
}

void DrawMark(HDC context, uint16_t state, const RECT& rect, int32_t colourIndex) {
    const int32_t width = GetSystemMetrics(kSMCxMenuCheck);
    const int32_t height = GetSystemMetrics(kSMCyMenuCheck);
    const uint32_t colour = GetSysColor(colourIndex);
    HPEN pen = CreatePen(kPSSolid, 0, colour);
    HPEN before = SelectObject(context, pen);
    const int32_t rule = SetROP2(context, kR2CopyPen);
    if ((state & kListEntryStateMask) == kListEntryChecked) {
        const int32_t top = MarkTop(rect, height, kListCheckPlace);
        const int32_t left = rect.left + width / 4;
        // The check is drawn twice, one pixel apart, to make its one-pixel pen look two pixels
        // thick.
        for (int32_t thick = 0; thick < 2; ++thick) {
            MoveToEx(context, left, top + height / 2 + thick, nullptr);
            LineTo(context, left + width / 4, top + 3 * height / 4 + thick);
            LineTo(context, left + width / 2 + 1, top + height / 4 + thick - 1);
        }
    } else {
        const int32_t side = height / 3;
        const int32_t top = MarkTop(rect, side, kListMixedPlace);
        for (int32_t y = 0; y < 2; ++y) {
            MoveToEx(context, rect.left + width / 4, top + y, nullptr);
            LineTo(context, rect.left + 3 * width / 4, top + y);
        }
    }
    SetROP2(context, rule);
    // The old pen goes back first, since a pen must not be deleted while it is selected into a
    // context.
    SelectObject(context, before);
    DeleteObject(pen);
}

} // namespace

void DrawListEntry(uint16_t state, HDC context, uint32_t itemState, const RECT& rect,
                   const std::u16string& text, HFONT font) {
    if (!context) return;
    // kListEntryNoText contains the separator bit, so an entry without text is drawn as a line
    // too.
    if (state & kListEntrySeparator) {
        HostFillSystemColor(context, rect, static_cast<int32_t>(kColorWindow));
        const int32_t middle = (rect.top + rect.bottom) / 2;
        HostFillSystemColor(context,
                            RECT{rect.left + kListSeparatorIndent, middle,
                                 rect.right - kListSeparatorIndent, middle + 1},
                            kColorGrayText);
        return;
    }
    const bool disabled = (state & kListEntryDisabled) != 0;
    // A disabled entry keeps the plain background and grey text even while the list reports it as
    // selected.
    const bool highlighted = (itemState & kODSSelected) && !disabled;
    HostFillSystemColor(context, rect,
                        highlighted ? kColorHighlight : static_cast<int32_t>(kColorWindow));
    const int32_t textColour =
        disabled ? kColorGrayText : (highlighted ? kColorHighlightText : kColorWindowText);
    const uint16_t mark = state & kListEntryStateMask;
    if (mark == kListEntryChecked || mark == kListEntryMixed)
        DrawMark(context, state, rect, textColour);
    RECT box = rect;
    box.left += GetSystemMetrics(kSMCxMenuCheck);
    HostControls::DrawControlText(context, text, font, box,
                                  HostControls::kTextLeft | HostControls::kTextMiddle, textColour);
    if (highlighted) HostFrameRect(context, rect, HostSystemColorArgb(kColorHighlightText));
}

int32_t CommandEntryCount(CCommand* command, CObject* context) {
    if (!command) return 0;
    CCommand::TCommandInfo info;
    info.requestKind = kInfoListForm;
    command->GetInfo(context, &info);
    return info.itemBase > 0 ? info.itemBase : 0;
}

// The command must not be null here, unlike in CommandEntryCount; text and state may each be null
// when the caller does not want them.
bool CommandEntry(CCommand* command, CObject* context, int16_t index, std::u16string* text,
                  uint16_t* state) {
    CCommand::TCommandInfo info;
    TStrSpec name;
    uint16_t word = 0;
    info.requestKind = kInfoListForm;
    info.item = index;
    info.name = &name;
    info.state = &word;
    command->GetInfo(context, &info);
    CStr shown;
    name.AsString(&shown);
    const std::u16string got = shown.ToUTF16();
    if (text) *text = got;
    // An empty text overrides whatever state the command gave. The 0x6000 stored instead carries
    // both the separator and the disabled bit, so ListEntrySelectable refuses the entry.
    if (state) *state = got.empty() ? kListEntryNoText : word;
    return !got.empty();
}
