// A document's font record (a record value of font names, style bits and the legacy font
// number) seen as the font description that font lookups take.
#pragma once

#include "core/kernel/interface_impl.h"
#include "graphics/typography/font_interfaces.h"

#include <cstdint>

class TValue;

namespace TPX {

// The type of a 32-bit code element (the style bits of a font record).
constexpr uint32_t kTypeCodeWord = 0xA4000;

class XFontRecordToFontInfo final : public Sorvex::XBase<Sorvex::TInterfaceList<IFontLookupInfo>> {
public:
    // Keeps a reference to the record value.
    explicit XFontRecordToFontInfo(TValue* record);
    ~XFontRecordToFontInfo() override;

    bool Has(uint32_t tag) override;
    bool GetValue(uint32_t tag, TValue* out) override;
    // The element as a 16-bit integer; false without it or when it does not convert.
    bool GetShort(uint32_t tag, int16_t* out) override;
    // The element converted to a 32-bit integer.
    bool GetInteger(uint32_t tag, int32_t* out) override;
    // Only an element of a code word: its 32 bits.
    bool GetLong(uint32_t tag, int32_t* out) override;
    // The element as a string (one reference), or null.
    CStr* GetName(uint32_t tag) override;

private:
    // The element of the tag (one reference), or null; null also when the value is no record.
    TValue* Element(uint32_t tag) const;

    TValue* record;
};

} // namespace TPX
