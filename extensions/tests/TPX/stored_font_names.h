// A stored font's description as a font lookup reads it: its names by tag and, when given, its
// style bits; and the text of a name atom.
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/services/atoms.h"
#include "core/strings/str.h"
#include "extensions/TPX/win_font_service.h"
#include "graphics/typography/font_interfaces.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace FontTest {

class XStoredFontNames final : public Sorvex::XBase<Sorvex::TInterfaceList<TPX::IFontLookupInfo>> {
public:
    // Style bits below 0: the description has none.
    explicit XStoredFontNames(std::map<uint32_t, std::string> names, int32_t styleBits = -1)
        : names(std::move(names)), styleBits(styleBits) {}
    bool Has(uint32_t tag) override { return names.count(tag) != 0; }
    bool GetValue(uint32_t, TValue*) override { return false; }
    bool GetShort(uint32_t, int16_t*) override { return false; }
    bool GetInteger(uint32_t, int32_t*) override { return false; }
    bool GetLong(uint32_t tag, int32_t* out) override {
        if (tag != TPX::kFontStyleBitsTag || styleBits < 0) return false;
        *out = styleBits;
        return true;
    }
    CStr* GetName(uint32_t tag) override {
        auto found = names.find(tag);
        return found == names.end() ? nullptr : CStr::Create(found->second.c_str());
    }

private:
    std::map<uint32_t, std::string> names;
    int32_t styleBits;
};

// The text an atom stands for, empty for none.
inline std::string AtomText(uint32_t atom) {
    CStr text;
    return atom && AcquireStringAtoms()->GetString(atom, &text) ? text.ToUTF8() : std::string();
}

} // namespace FontTest
