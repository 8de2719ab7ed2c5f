// Rulers of a version-3 document: a paragraph's margins, first-line indent, alignment, line and
// paragraph spacing and tab stops. CTransRulerList turns each distinct ruler into one paragraph
// style of the new document and hands the same style out again for every later paragraph with
// an identical ruler, whatever its column.
#pragma once

#include "components/values/scaled_value.h"
#include "core/lists/fixed_list.h"
#include "extensions/legacyio/vl3_text_block.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

class CVL3Managers;
class CTextStyles;

constexpr uint32_t kCTransRulerListClassTag = 0x1A49842;

// One tab stop as the paragraph styles take it.
struct TVL3TabStop {
    int32_t position = 0; // 16.16 points
    int16_t kind = 1;     // 1 left, 2 centred, 3 right, 4 decimal
    int16_t reserved = 0;
};
static_assert(sizeof(TVL3TabStop) == 8, "a tab stop keeps its 8-byte form");

// The paragraph values of a ruler in a column of width W (0: no margins and no tabs), the
// text starting `offset` into the column and ending `inset` before its right edge.
struct TVL3RulerValues {
    uint32_t alignment = 0; // 'left', 'cent', 'rght', 'full'
    int32_t justifyMinimum = 0x10000;
    bool margins = false;
    int32_t left = 0, right = 0, first = 0;
    std::vector<TVL3TabStop> tabs;
    TMeasureValue lineSpacing;
    int32_t extraLeading = 0;
    TMeasureValue paragraphSpacing;
    int32_t spaceBefore = 0, spaceAfter = 0;
};

// The line spacing of a ruler and its extra leading.
void VL3LineSpacing(const TVL3Ruler& ruler, TMeasureValue* spacing, int32_t* extraLeading);
// The paragraph spacing of a ruler and the amounts before and after.
void VL3ParagraphSpacing(const TVL3Ruler& ruler, TMeasureValue* spacing, int32_t* before,
                         int32_t* after);
// What a ruler sets on a paragraph; `justifiedSpacing` is the document's flag.
TVL3RulerValues VL3RulerValues(const TVL3Ruler& ruler, int32_t width, int32_t offset, int32_t inset,
                               bool justifiedSpacing);

class CTransRulerList : public CFixedList {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CTransRulerList(CVL3Managers* managers, CTextStyles* styles);
    // Gives back the use each made style holds.
    ~CTransRulerList() override;
    CTransRulerList(const CTransRulerList&) = delete;

    // The paragraph style of the ruler, made on first need for the column given then.
    int32_t ParagraphStyle(const TVL3Ruler& ruler, int32_t width, int32_t offset, int32_t inset);
    int32_t StyleCount() const { return static_cast<int32_t>(made.size()); }

private:
    CVL3Managers* managers;
    CTextStyles* styles; // one reference
    std::map<std::array<uint8_t, kVL3RulerBytes>, int32_t> made;
};
