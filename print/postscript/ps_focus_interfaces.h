// The writer interface of the PostScript focus: every producer of PostScript (the focus's own
// drawing, the insertions, the extensions that download fonts and pictures) writes through it.
#pragma once

#include "core/kernel/guid.h"
#include "core/kernel/interfaces.h"
#include "core/numeric/fixed_point.h"
#include "print/postscript/ps_notifiers.h"

#include <cstdint>

class CDomain;
class CStr;
class TPSInsertion;
class TStream;

namespace Sorvex {

class IPSInsertion;

// Type codes of the (code, value) pairs of WriteFormatted; a list ends with code 0.
constexpr uint32_t kPSArgFixed = 0x33000;
constexpr uint32_t kPSArgInt = 0x34800;
constexpr uint32_t kPSArgDouble = 0x45840; // a pointer to a double
constexpr uint32_t kPSArgStr = 0xC8042;    // a CStr pointer

// The modes of encoded data: plain, hexadecimal, eexec-encrypted hexadecimal.
constexpr int8_t kPSDataPlain = 0;
constexpr int8_t kPSDataHex = 1;
constexpr int8_t kPSDataEexec = 2;

class IPSFocus : public IVLUnknown {
public:
    // Records an old-style insertion at the current position (through an adaptor).
    virtual void SendInsertion(TPSInsertion* insertion) = 0;
    // Records the insertion at the current position of the output.
    virtual void AddInsertion(IPSInsertion* insertion) = 0;
    // Records the insertion right after the record of `existing`, at its position.
    virtual void AddInsertionAfter(IPSInsertion* insertion, IVLUnknown* existing) = 0;
    virtual void RemoveInsertion(TPSInsertion* insertion) = 0;
    virtual void RemoveInsertion(IPSInsertion* insertion) = 0;
    virtual IVLUnknown* Reserved1() = 0;
    // The current save level's interface `iid`, with a reference.
    virtual IVLUnknown* AcquireSaveLevel(const TGUID& iid) = 0;
    // The innermost save level that holds both, as interface `iid`, with a reference.
    virtual IVLUnknown* CommonSaveLevel(IVLUnknown* a, IVLUnknown* b, const TGUID& iid) = 0;
    // Asks for procedure set `id` of the domain in the prolog (or the page in separation mode).
    virtual void MarkProcSetIncluded(int16_t id, CDomain* domain) = 0;
    // Copies procedure set `id` of the domain to the output; a missing one writes nothing.
    virtual void WriteResource(int16_t id, CDomain* domain) = 0;
    // The template with "^0" .. "^9" filled from (type code, value) pairs ending with 0.
    virtual void WriteFormatted(const char* text, ...) = 0;
    virtual void WriteText(const char* text) = 0;
    virtual void WriteBytes(const char* data, int32_t count) = 0;
    // The template with "^<n>" replaced by the n-th of `count` Fixed values.
    virtual void WriteFixed(const char* text, int32_t count, ...) = 0;
    virtual void WriteName(const char* name) = 0;
    // A string literal of `count` characters, taking every (skip + 1)-th byte.
    virtual void WriteString(const uint8_t* text, int32_t count, int32_t skip) = 0;
    virtual void BeginEncodedData(int8_t mode) = 0;
    virtual void WriteData(int32_t count, const char* data) = 0;
    virtual void EndEncodedData() = 0;
    virtual int16_t GetColumn() = 0;
    // A halftone screen: kind 'CPss' keeps the printer's, 'CPdt' round dots, 'CPln' lines.
    virtual void SetScreen(const double* frequency, const double* angle, uint32_t kind,
                           const CStr* spotFunction) = 0;
    virtual IVLUnknown* Reserved2() = 0;
    virtual TStream* GetOutputStream() = 0;
    virtual void FontManagerRequest(int32_t value) = 0;

protected:
    ~IPSFocus() = default;
};

} // namespace Sorvex

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::IPSFocus>) {
    return Sorvex::IID_IPSFocus;
}
