// TColRowForm: the stored form of one column or row of a sheet, with its flags and the layout
// of the sheet's list of forms.
#pragma once

#include <cstdint>

// The form of one column or row: its size (margins included), margins, the baseline of a row or
// the decimal position of a column, and flags.
#pragma pack(push, 2)
struct TColRowForm {
    int32_t size = 0;
    int32_t leadMargin = 0;
    int32_t trailMargin = 0;
    int32_t alignPos = 0;
    uint16_t flags = 0;
    uint16_t reserved = 0;
    bool operator==(const TColRowForm&) const = default;
};
#pragma pack(pop)
static_assert(sizeof(TColRowForm) == 20, "a column or row form is stored in 20 bytes");
constexpr uint32_t kTColRowFormType = 0x01656840;
constexpr uint16_t kColRowAutomatic = 0x01;
constexpr uint16_t kColRowHidden = 0x20;
// Lines of the form list: the columns, then the rows.
constexpr int32_t kSpFormLines = 32000;
constexpr int32_t kSpFirstRowForm = 16001;
