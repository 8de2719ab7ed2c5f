// The conversion methods the program knows, as its 'pdfC' resources describe them: one entry
// per method with its class identifier, display name and order key, and the method object once
// it is made. The records are outside data and are read with every length checked.
#pragma once

#include "core/kernel/guid.h"

#include <cstdint>
#include <vector>

class CStr;

namespace Pdfwriter {

class IConversionMethod;

constexpr uint32_t kResTypeMethodRecord = 0x70646643; // 'pdfC'

// Layout of a record: the class id as 38 characters of text, value A, the order key (both
// signed 16-bit, little-endian), then the display name as a flattened string.
constexpr int32_t kMethodRecordClassIdSize = kGUIDTextLength;
constexpr int32_t kMethodRecordValueAOffset = 38;
constexpr int32_t kMethodRecordOrderKeyOffset = 40;
constexpr int32_t kMethodRecordNameOffset = 42;
// A record longer than this is not a method description.
constexpr int32_t kMethodRecordMaxSize = 4096;

class TMethodEntry {
public:
    TMethodEntry() = default;
    TMethodEntry(const TMethodEntry& other);
    TMethodEntry& operator=(const TMethodEntry& other);
    ~TMethodEntry();

    // Replaces the method (one reference taken over) and releases the old one.
    void SetMethod(IConversionMethod* made);

    IConversionMethod* method = nullptr; // one reference, null until the method is made
    TGUID classId{};
    CStr* name = nullptr; // owned
    int16_t valueA = 0;   // carried, not interpreted
    int16_t orderKey = 0; // higher keys come first
};

// Reads one record into `entry`. False (the entry untouched) for a record shorter than the
// name's offset or longer than the limit, a class id that does not parse, or a name that does
// not unflatten within the record.
bool ReadMethodRecord(const uint8_t* bytes, int32_t size, TMethodEntry* entry);

// Orders the table by order key, higher keys first; equal keys keep their order.
void SortMethodTable(std::vector<TMethodEntry>& table);

} // namespace Pdfwriter
