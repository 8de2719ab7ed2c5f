// RColorSet: the shared handle to a small table of RGB entries (bitmap colour tables, the sets of
// colours of kind 11). The record is one block from the memory manager that starts with its use
// count; handles share it as every drawing handle does.
#pragma once

#include "graphics/values/colour.h"

#include <cstdint>

class CColorWorld;
class TStream;

constexpr int16_t kColorSpaceRGB = 1; // the only colour space a set is built in
// A set read from a Mac colour table holds at most this many entries.
constexpr int32_t kMacColorTableMaxEntries = 256;

// An entry of a Windows device-independent colour table.
struct TRGBQuad {
    uint8_t blue;
    uint8_t green;
    uint8_t red;
    uint8_t reserved;
};

struct TColorSetData {
    int32_t useCount;
    int16_t colorSpace;
    int16_t entries;
    TSetColor colors[1]; // `entries` of them

    // Matches the entries in place through the world when one is given, then writes
    // min(count, entries) table entries from the high bytes; true when it wrote any.
    bool CreateDIBColorTable(TRGBQuad* table, int32_t count, CColorWorld* world);
};

constexpr int32_t kColorSetHeaderBytes = 8;

class RColorSet {
public:
    RColorSet() = default;
    // Only space 1 builds a record (a count below 1 becomes 1); any other leaves it empty.
    RColorSet(int16_t space, int16_t count, const TSetColor* colors);
    RColorSet(int16_t space, int16_t count, const TDirectColor* colors);
    RColorSet(const RColorSet& other);
    explicit RColorSet(TColorSetData* record);
    ~RColorSet() { Dispose(); }

    RColorSet& operator=(const RColorSet& other);
    RColorSet& operator=(TColorSetData* record);

    // Drops the reference, frees the block at count 0 and leaves the handle empty.
    void Dispose();
    // Drops the reference and frees the block at count 0; the handle is cleared only when the
    // block was freed. A handle left pointing holds no reference: neither use nor destroy it
    // afterwards (callers whose handle lives on use Dispose).
    void Free();
    void Use() const;
    int32_t UseCount() const { return record ? record->useCount : 0; }

    // A new zeroed record for the space and count in place of the old one.
    void New(int16_t space, int16_t count);
    // Reads a Mac colour table ('clut') from the stream in its byte order. A table that
    // claims more entries than the stream holds, or a negative size, throws before anything
    // is allocated.
    void NewFromMacCTab(TStream& stream);

    // Copy min(count, entries - index) entries from or to entry `index` (0-based, within
    // 0..entries); GetColors answers how many (0 for an empty handle or a null buffer).
    void SetColors(const TSetColor* source, int32_t count, int32_t index);
    int32_t GetColors(TSetColor* destination, int32_t count, int32_t index) const;

    int16_t ColorSpace() const { return record ? record->colorSpace : 0; }
    void SetColorSpace(int16_t space) {
        if (record) record->colorSpace = space;
    }
    int16_t ColorEntries() const { return record ? record->entries : 0; }

    TColorSetData* Record() const { return record; }
    // Answers the record and leaves the handle empty without dropping the reference.
    TColorSetData* Detach() {
        TColorSetData* r = record;
        record = nullptr;
        return r;
    }

private:
    static TColorSetData* Allocate(int16_t space, int32_t count);

    TColorSetData* record = nullptr;
};

static_assert(sizeof(RColorSet) == sizeof(void*), "a handle is one pointer");

// A colour of kind 11 names its set in components 2..3, which hold 32 bits: a pointer does not
// fit there, so the colour holds a key that stands for the record while the record lives.
// SetColorSetOf stores the key of the record (the colour takes over one reference of the
// caller's); ColorSetOf answers the record or null (not a kind-11 colour, or no such key).
void SetColorSetOf(TColor* colour, TColorSetData* record);
// Drops one reference to the record (a kind-11 colour's, say), freeing it at the last.
void DropColorSet(TColorSetData* record);
TColorSetData* ColorSetOf(const TColor& colour);
