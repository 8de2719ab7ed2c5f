// TTypesArray: the flavours that a source offers or a target accepts, each with its flags and
// the place it came from (a position in a wanted list, or a translator index).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TValue;

// A type information value holds one TTypeInfo.
constexpr uint32_t kTypeTypeInfo = 0x7B040;

// Flags of a flavour record.
constexpr uint16_t kTypeInfoAvailable = 0x01;   // answered by a channel for an available flavour
constexpr uint16_t kTypeInfoTranslator = 0x02;  // a translator accepts or makes it
constexpr uint16_t kTypeInfoFromObject = 0x100; // the token's object gives it

struct TTypeInfo {
    uint32_t type;
    uint16_t flags;
    int16_t index;
};

class TTypesArray {
public:
    // Appends the record unless one of the same type is present.
    void AddType(const TTypeInfo& info);
    // Each element of a value list: a type information value as its record, any other as its
    // tag with flags and index 0.
    void AddTypes(const TValue* list);
    // The position (from 0) of the first record of the type, −1 when absent.
    int Find(uint32_t type) const;
    // All records of the other array, duplicates kept.
    void Append(const TTypesArray& other);
    // Keeps, in order, the records whose type and index both appear in the other array; an
    // empty other array leaves everything.
    void Intersect(const TTypesArray& other);
    void Dispose() { records.clear(); }

    int32_t Count() const { return static_cast<int32_t>(records.size()); }
    const TTypeInfo& operator[](int32_t i) const { return records[static_cast<size_t>(i)]; }

private:
    std::vector<TTypeInfo> records;
};
