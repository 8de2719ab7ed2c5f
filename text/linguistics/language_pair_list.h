// A converter's table of another format's language ids and the program's language codes they
// stand for, read from a resource of the converter's module: a signed 32-bit count, then that
// many pairs of unsigned 16-bit numbers (the other format's id, the program's code), little-
// endian. The list keeps the pairs as 4-byte elements sorted by the other format's id; each
// converter registers its own class on it.
#pragma once

#include "core/lists/fixed_list.h"

#include <cstddef>
#include <cstdint>

class CDomain;

// The resource type of the tables, 'rtfL'.
constexpr uint32_t kResTypeLanguagePairs = 0x7274664C;

class CLanguagePairList : public CFixedList {
public:
    static constexpr int16_t kElementBytes = 4;

    ~CLanguagePairList() override;

    // Orders by the other format's id (equal ids count as greater, so that the first stays
    // first).
    void Compare(TListCompareFilterData* data) override;

    // The program's code of an id of the other format; 0 when the table has none.
    uint16_t ProgramCode(uint16_t id) const;
    // The other format's id of a program code; `none` when the table has none.
    uint16_t ForeignId(uint16_t code, uint16_t none) const;

protected:
    CLanguagePairList();
    // Fills the list from a table's bytes and sorts it; false, with nothing read, when the
    // bytes cannot hold the count they give.
    bool Load(const uint8_t* bytes, size_t size);
    // Loads the table of the module's resource; false when it is missing or malformed.
    bool LoadResource(CDomain* domain, uint32_t type, int16_t id);
    // The construction each converter's list makes: the 'rtfL' table of that number in the
    // module's domain (null once the module ended), or over a table's bytes; a missing or
    // malformed table throws `status`, the converter's own code for a missing resource.
    void LoadTableOrThrow(CDomain* domain, int16_t id, int32_t status);
    void LoadTableOrThrow(const uint8_t* bytes, size_t size, int32_t status);
};
