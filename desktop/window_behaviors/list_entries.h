// The entries of the program's owner-drawn value lists (combo boxes and pop-up lists): the
// state word each entry carries as its item data, which entries may be chosen, how a move onto
// one that may not is carried on to the nearest that may, and how an entry is drawn, as a menu
// draws its items.
#pragma once

#include "host/window/window_types.h"

#include <cstdint>
#include <functional>
#include <string>

// The state word: low byte 1 check mark, 2 mixed marker; separator; disabled; an entry
// without text.
constexpr uint16_t kListEntryStateMask = 0x00FF;
constexpr uint16_t kListEntryChecked = 0x0001;
constexpr uint16_t kListEntryMixed = 0x0002;
constexpr uint16_t kListEntrySeparator = 0x2000;
constexpr uint16_t kListEntryDisabled = 0x4000;
constexpr uint16_t kListEntryNoText = 0x6000;
// The check column's mark sits at this share of the free height (mixed marker lower down).
constexpr double kListCheckPlace = 0.5;
constexpr double kListMixedPlace = 0.8;
// A separator's line starts and ends this many pixels inside the entry.
constexpr int32_t kListSeparatorIndent = 3;

inline bool ListEntrySelectable(uint16_t state) {
    return (state & (kListEntrySeparator | kListEntryDisabled)) == 0;
}

// From index `at`, the nearest selectable entry: moving up (at < last) it looks up first, else
// down first, then the other way; -1 when none is.
int32_t NearestSelectableEntry(int32_t at, int32_t last, int32_t count,
                               const std::function<bool(int32_t)>& selectable);

// Draws an entry with its state word, the owner-draw item state, rectangle and text.
void DrawListEntry(uint16_t state, HDC context, uint32_t itemState, const RECT& rect,
                   const std::u16string& text, HFONT font);

class CCommand;
class CObject;

// The number of entries of a command's value list (0 without a command or list).
int32_t CommandEntryCount(CCommand* command, CObject* context);
// Entry `index` (1-based) of a command's list: its text and state word (kListEntryNoText
// when it has no text); false when the command gives no text.
bool CommandEntry(CCommand* command, CObject* context, int16_t index, std::u16string* text,
                  uint16_t* state);
