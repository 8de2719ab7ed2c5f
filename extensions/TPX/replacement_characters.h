// The table of replacement characters that the typography service hands out: for a character a
// font lacks, the character to show instead, read from the module's 'UnAl' resource.
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/kernel/interfaces.h"

#include <cstdint>
#include <map>
#include <span>

namespace TPX {

// {CA8623DC-B467-4191-B3DB-722847F50B0F}
inline constexpr TGUID IID_IUnicodeToUnicode = {
    0xCA8623DC, 0xB467, 0x4191, {0xB3, 0xDB, 0x72, 0x28, 0x47, 0xF5, 0x0B, 0x0F}};
// The resource the service's table is made from.
constexpr int16_t kReplacementCharactersId = 21500;
constexpr uint32_t kResTypeReplacements = 0x556E416C; // 'UnAl'
// What GetReplacement answers for a character without replacement.
constexpr uint16_t kNoReplacement = 0xFFFF;

class IUnicodeToUnicode : public IVLUnknown {
public:
    // Characters above 0xFFFF and those without entry: 0xFFFF.
    virtual uint16_t GetReplacement(int32_t character) = 0;
    // Answers 0.
    virtual int32_t Reserved(int32_t) = 0;

protected:
    ~IUnicodeToUnicode() = default;
};

class XReplacementCharacters final
    : public Sorvex::XBase<Sorvex::TInterfaceList<IUnicodeToUnicode>> {
public:
    // From the module's resource; a missing resource leaves the table empty.
    explicit XReplacementCharacters(int16_t resourceId);
    // From the bytes of such a resource (16-bit values in native order): a group count, then
    // per group a first character, an entry count and that many replacements. A later entry
    // for a character overwrites an earlier one; the bytes are read to their end only.
    explicit XReplacementCharacters(std::span<const uint8_t> bytes);

    uint16_t GetReplacement(int32_t character) override;
    int32_t Reserved(int32_t) override { return 0; }

    size_t Count() const { return table.size(); }

private:
    void Read(std::span<const uint8_t> bytes);

    std::map<uint16_t, uint16_t> table;
};

// The table of the resource (one reference).
IVLUnknown* CreateReplacementCharacters(int16_t resourceId);

} // namespace TPX

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::IUnicodeToUnicode>) {
    return TPX::IID_IUnicodeToUnicode;
}
