// The writer interface of the PostScript focus: every producer of PostScript (the focus's own
// drawing, the insertions, the extensions that download fonts and pictures) writes through it.
#pragma once

#include "core/kernel/guid.h"
#include "core/kernel/interfaces.h"
#include "core/numeric/fixed_geometry.h"
#include "core/numeric/fixed_point.h"
#include "print/postscript/ps_notifiers.h"

#include <cstdint>

class CDomain;
class CObject;
class CPrintJob;
class CStr;
class RInk;
class RStyle;
class TColor;
class TDirectColor;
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

// Around what a separation's plate draws as the grey of the plate's own ink, which the
// separation dictionary then leaves as it is.
constexpr char kPSPlateBegin[] = "Hdcsbegin\n";
constexpr char kPSPlateEnd[] = "Hdcsend\n";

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
    // The line style the next strokes use (null: none).
    virtual void SetLineStyle(const RStyle* style) = 0;
    // Sets the colour of the next paint; answers whether it paints anything.
    virtual bool SetInk(const RInk* ink, const RStyle* style) = 0;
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
    // Writes the graphics-state saves the current record still owes the output.
    virtual void FlushGSave() = 0;
    virtual void FontManagerRequest(int32_t value) = 0;
    // Clears the current graphics-state record's user word.
    virtual void ClearUserWord() = 0;
    // The colour's operands with " g", " c3" or " c4".
    virtual void WriteColorOperator(const TColor* colour) = 0;
    // A custom colour of that tint by its name (or its process values without one).
    virtual void SetCustomColor(const TDirectColor* colour, Fixed tint, const char* name) = 0;

protected:
    ~IPSFocus() = default;
};

// {09E40179-9D6A-11D7-99D4-000A27E132D0}: the document structure of a PostScript focus.
inline constexpr TGUID IID_IPSFocusControl = {
    0x09E40179, 0x9D6A, 0x11D7, {0x99, 0xD4, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};
// {1FDE14A4-CB17-11D7-B45C-000A958A2DE0}
inline constexpr TGUID IID_IPSSaveLevel = {
    0x1FDE14A4, 0xCB17, 0x11D7, {0xB4, 0x5C, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
// {1A71D968-9E56-11D7-99F9-000A27E132D0}: the class of the PostScript focus.
inline constexpr TGUID kPSFocusClassId = {
    0x1A71D968, 0x9E56, 0x11D7, {0x99, 0xF9, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};

// Driven by the print jobs and exports through header, prolog, setup, pages and trailer.
class IPSFocusControl : public IVLUnknown {
public:
    // Throws 0x80041018 without an output stream or a font manager.
    virtual void Open(const ::TRect* bounds, CPrintJob* printJob, IVLUnknown* fontManager,
                      TStream* output, CObject* owner) = 0;
    virtual void BeginEmbeddedPage(Fixed scaleX, Fixed scaleY, Fixed moveX, Fixed moveY,
                                   bool saveInUserDict) = 0;
    virtual void EndEmbeddedPage() = 0;
    virtual void SetMirroring(bool mirrorX, bool keepYUp) = 0;
    virtual void SetNegative(bool negative) = 0;
    virtual void WriteHeader(bool eps, uint8_t languageLevel, double creationDate,
                             const CStr* title, const CStr* creator, const CStr* forUser) = 0;
    virtual void WriteDocumentComments() = 0;
    virtual void EndComments() = 0;
    virtual void WriteProlog() = 0;
    virtual void BeginSetup() = 0;
    virtual void WriteSetup(bool skipPageTransform) = 0;
    virtual void EndSetup() = 0;
    virtual void BeginPage(const ::TRect* page, const CStr* label) = 0;
    virtual void EndPage() = 0;
    virtual void TakeTransparencyTarget() = 0;
    virtual void FlushTransparency(IVLUnknown* notifier) = 0;
    // From here on the output goes to a temporary stream, merged into the real one at Close.
    virtual void BeginDeferredOutput() = 0;
    virtual void Close(IVLUnknown* notifierSource) = 0;
    virtual void TransformPoint(::TPoint* out, const ::TPoint* in) = 0;

protected:
    ~IPSFocusControl() = default;
};

// A save level: the insertions added to it are written where the level began.
class IPSSaveLevel : public IVLUnknown {
public:
    virtual void Reserved() = 0;
    // Throws 0x80041018 for null, the missing-interface error for an object without
    // IPSInsertion.
    virtual void AddInsertion(IVLUnknown* insertion) = 0;
    // The parent level's interface with a reference, or null.
    virtual IPSSaveLevel* AcquireParent() = 0;

protected:
    ~IPSSaveLevel() = default;
};

// {16751B6E-6A19-11D9-8650-0003931BAB54}: what a focus that prints answers with the print
// job's information context, for the insertions and loops that pass information through it.
inline constexpr TGUID IID_IAcquireInfoContext = {
    0x16751B6E, 0x6A19, 0x11D9, {0x86, 0x50, 0x00, 0x03, 0x93, 0x1B, 0xAB, 0x54}};

class IInfoContext;
class IAcquireInfoContext : public IVLUnknown {
public:
    // The print job's information context with a reference, or null without a print job.
    virtual IInfoContext* AcquireInfoContext() = 0;

protected:
    ~IAcquireInfoContext() = default;
};

} // namespace Sorvex

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::IAcquireInfoContext>) {
    return Sorvex::IID_IAcquireInfoContext;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::IPSFocus>) {
    return Sorvex::IID_IPSFocus;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::IPSFocusControl>) {
    return Sorvex::IID_IPSFocusControl;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::IPSSaveLevel>) {
    return Sorvex::IID_IPSSaveLevel;
}
