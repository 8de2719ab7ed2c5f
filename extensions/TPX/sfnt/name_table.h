// The 'name' table: the one string the program shows for a name ID among the table's records
// (by platform, encoding and language), as Unicode text; PostScript names (ID 6) made safe.
#pragma once

#include "core/kernel/interface_impl.h"
#include "graphics/typography/font_handler.h"
#include "extensions/TPX/tt_table_access.h"

#include <cstdint>
#include <string>

class CStr;

namespace TPX {

class ITPXTTNames : public IVLUnknown {
public:
    // Into `out` when given, else into a new string for the caller; null (and `out` emptied)
    // when no record qualifies.
    virtual CStr* GetName(uint16_t nameID, CStr* out) = 0;
    // The same among the records of one Macintosh language code.
    virtual CStr* GetNameForLanguage(uint16_t nameID, uint16_t language, CStr* out) = 0;
    // Answers 0 and does nothing.
    virtual int32_t Reserved(int32_t, int32_t, int32_t, int32_t) = 0;

protected:
    ~ITPXTTNames() = default;
};

constexpr uint16_t kNameIDPostScript = 6;
constexpr uint16_t kNameRecordSize = 12;
constexpr uint16_t kEncodingUnknown8Bit = 512;

// The PostScript-name rule over 16-bit text: characters 0 to 32 become '-', those PostScript
// cannot take in a name become their code in lowercase hexadecimal.
std::u16string MakePostScriptName(const std::u16string& text);

class XTTNameTable final : public Sorvex::XBase<Sorvex::TInterfaceList<ITPXTTNames>> {
public:
    // Over the font's 'name' table: missing 0x80041018; shorter than its records 0x8313A018.
    explicit XTTNameTable(ITTTableDataAccess* source);
    ~XTTNameTable() override;

    CStr* GetName(uint16_t nameID, CStr* out) override;
    CStr* GetNameForLanguage(uint16_t nameID, uint16_t language, CStr* out) override;
    int32_t Reserved(int32_t, int32_t, int32_t, int32_t) override { return 0; }

private:
    struct TRecord;
    TRecord RecordAt(uint16_t i) const;
    CStr* Take(const TRecord& record, CStr* out) const;

    ITTTableData* table = nullptr;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    uint16_t count = 0;
    uint32_t stringOffset = 0;
};

} // namespace TPX

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::ITPXTTNames>) {
    return TPX::IID_ITPXTTNames;
}
