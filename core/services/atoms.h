// Atom tables: a string becomes a small number, its atom, that stays the same for the life of
// the table. Equal strings get one atom, and the string can be read back from it. Atoms are
// given as 1, 2, 3 ... in the order in which new strings arrive; 0 is the null atom (no string,
// read back as the empty string). A table only grows: no atom is ever reused or removed.
//
// IStringAtoms keeps CStr texts in UTF-16 and compares them as CStr does (font and typeface
// names); INameAtoms keeps byte strings compared byte by byte (names and keys of collections,
// XML element names, keys of the key/value service).
#pragma once

#include "core/kernel/interfaces.h"

#include <cstdint>
#include <string>

class CStr;

namespace Sorvex {

// {BE0A8F08-4647-11D7-B50F-000A27E132D0}
inline constexpr TGUID IID_IStringAtoms = {
    0xBE0A8F08, 0x4647, 0x11D7, {0xB5, 0x0F, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};
// {B6D9B356-4647-11D7-B04E-000A27E132D0}: the class of XStringAtoms, and the service under
// which the program keeps its one string table.
inline constexpr TGUID CLSID_XStringAtoms = {
    0xB6D9B356, 0x4647, 0x11D7, {0xB0, 0x4E, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};
// {DE865034-EA85-11D7-8E3B-000A958A2DE0}
inline constexpr TGUID IID_INameAtoms = {
    0xDE865034, 0xEA85, 0x11D7, {0x8E, 0x3B, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
// {E8C11C52-4D98-11D8-B97B-000A958A2DE0}
inline constexpr TGUID CLSID_XNameAtoms = {
    0xE8C11C52, 0x4D98, 0x11D8, {0xB9, 0x7B, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
// {FEFD8FF9-F043-11D8-9C9F-000A95A27B30}: the service of the program-wide name table.
inline constexpr TGUID kNameAtomsServiceId = {
    0xFEFD8FF9, 0xF043, 0x11D8, {0x9C, 0x9F, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};

// Reading or comparing an atom above the number of atoms throws this.
constexpr int32_t kStatusUnknownAtom = static_cast<int32_t>(0x8003B018);

class IStringAtoms : public IVLUnknown {
public:
    // The text's atom; a new text is stored (as UTF-16) and given the next atom.
    virtual uint32_t Atomize(const CStr* text) = 0;
    // Atom 0 empties `out` (when given) and answers null. Otherwise with `out`: `out` set to
    // the stored text; without: a new copy that the caller owns.
    virtual CStr* GetString(uint32_t atom, CStr* out) = 0;
    // The text's atom, 0 when it is not in the table; nothing is added.
    virtual uint32_t Lookup(const CStr* text) = 0;
    // Two null atoms are equal, a null and another one are not; else CStr::Equal.
    virtual bool Equal(uint32_t a, uint32_t b, uint16_t flags) = 0;
    // The comparison answers of CStr (1 same, 2 before, 4 after); the null atom comes first.
    virtual int16_t Compare(uint32_t a, uint32_t b) = 0;

protected:
    ~IStringAtoms() = default;
};

class INameAtoms : public IVLUnknown {
public:
    // The name's atom; a new name is copied and given the next atom.
    virtual uint32_t Atomize(const std::string& name) = 0;
    // Sets `out` to the stored name (empty for atom 0) and answers it.
    virtual std::string* GetName(std::string* out, uint32_t atom) = 0;
    // The name's atom, 0 when it is not in the table; nothing is added.
    virtual uint32_t Lookup(const std::string& name) = 0;

protected:
    ~INameAtoms() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IStringAtoms>) {
    return IID_IStringAtoms;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<INameAtoms>) {
    return IID_INameAtoms;
}

// The program-wide name table asked for `iid` (one reference), from the service registry
// under kNameAtomsServiceId; null without a registry. Until a module registers a table there,
// the registry makes one on first use, so that every caller shares the same atoms for the rest
// of the run.
IVLUnknown* AcquireProgramNameAtoms(const TGUID& iid);

} // namespace Sorvex

// The program's one string table (IStringAtoms), without a new reference: on first use it is
// asked of the service registry under its class identifier, then kept until exit. Throws
// 0x80041018 when there is no registry or no such service; the next call tries again.
Sorvex::IStringAtoms* AcquireStringAtoms();
// Lets go of the kept string table; the next AcquireStringAtoms asks the registry again.
void ReleaseStringAtoms();
