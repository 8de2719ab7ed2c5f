// The table access of fonts that come as sfnt tables: single tables, the table directory and
// the font's format tag. Tags are 32-bit numbers whose four bytes in memory spell the tag in
// file order ('OS/2' is 0x322F534F).
#pragma once

#include "core/kernel/interfaces.h"

#include <cstdint>

namespace TPX {

// {67239134-1984-11D7-A25F-000A27E132D0}
inline constexpr TGUID IID_ITTTableDataAccess = {
    0x67239134, 0x1984, 0x11D7, {0xA2, 0x5F, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};
// {70B5F47D-1984-11D7-B866-000A27E132D0}
inline constexpr TGUID IID_ITTTableData = {
    0x70B5F47D, 0x1984, 0x11D7, {0xB8, 0x66, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};

// The tag of the four bytes as they stand in a file.
constexpr uint32_t TableTag(const char (&tag)[5]) {
    return uint32_t(uint8_t(tag[0])) | uint32_t(uint8_t(tag[1])) << 8 |
           uint32_t(uint8_t(tag[2])) << 16 | uint32_t(uint8_t(tag[3])) << 24;
}

class ITTTableData : public IVLUnknown {
public:
    virtual uint32_t GetTag() = 0;
    // The first data byte; the length into `length` when given.
    virtual const uint8_t* GetData(int32_t* length) = 0;

protected:
    ~ITTTableData() = default;
};

class ITTTableDataAccess : public IVLUnknown {
public:
    virtual uint32_t GetFontFormat() = 0;
    // The table (one reference), or null when the font has none.
    virtual ITTTableData* GetTable(uint32_t tag) = 0;
    // The offset table and the table records as stored (tag 0), or null.
    virtual ITTTableData* GetTableDirectory() = 0;
    // Whether every listed table is there with a length above 0.
    virtual bool HasTables(const uint32_t* tags, int32_t count) = 0;

protected:
    ~ITTTableDataAccess() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ITTTableData>) {
    return IID_ITTTableData;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ITTTableDataAccess>) {
    return IID_ITTTableDataAccess;
}

} // namespace TPX
