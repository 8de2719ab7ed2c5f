// What the PostScript focus asks of the typography extension's PostScript font manager: the
// resources its fonts need (kind 0) or supply (kind 1), their list for the document comments,
// and the requests the focus forwards.
#pragma once

#include "core/kernel/guid.h"
#include "core/kernel/interfaces.h"

#include <cstdint>

class TPPDParser;
namespace Sorvex {
class IPSFocus;
}

namespace TPX {

// {D828FD7E-C81D-11D7-B58E-000A958A2DE0}
inline constexpr TGUID IID_IPSFontManager = {
    0xD828FD7E, 0xC81D, 0x11D7, {0xB5, 0x8E, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};

constexpr int32_t kPSResourcesNeeded = 0;
constexpr int32_t kPSResourcesSupplied = 1;

// Download modes: never (every font referred to by name), every font, the fonts the printer
// lacks.
constexpr int32_t kPSDownloadNever = 0;
constexpr int32_t kPSDownloadAll = 1;
constexpr int32_t kPSDownloadMissing = 2;

class IPSFontManager : public IVLUnknown {
public:
    // Learns the fonts of the printer a job prints on from its PPD file (null without one).
    virtual void TakePrinterFonts(TPPDParser* parser) = 0;
    virtual void SetRequest(int32_t value, Sorvex::IPSFocus* focus) = 0;
    virtual bool UsesResources(int32_t kind) = 0;
    // Writes the resources of the kind, separated by spaces, through the focus.
    virtual void WriteResourceList(int32_t kind, Sorvex::IPSFocus* focus) = 0;
    // Writes the font name (a name atom): as "/name" (without the slash when `dscForm` is not
    // 0) when every byte is a plain PostScript name character, else as a string followed, when
    // `dscForm` is 0, by "cvn".
    virtual void WritePSName(uint32_t name, int32_t dscForm, Sorvex::IPSFocus* focus) = 0;
    // Shows the text at (x, y) of the page's space in the font (a style's font instance) at
    // that size in points, downloading the font once per job; false when the manager has no
    // such font to download (the focus then writes the text in a font of the printer).
    virtual bool ShowCharacters(IVLUnknown* fontInstance, double size, const char16_t* text,
                                int32_t count, float x, float y, Sorvex::IPSFocus* focus) = 0;
    // Queues `count` glyphs of the style's font (an IBasicCharacterStyle's font instance and
    // size) shown from (x, y) of the page's space: glyph i at x + xs[i] (count + 1 offsets,
    // points), lifted by ys[i] when given. False when the manager has no font for the style.
    virtual bool AddText(IVLUnknown* style, float x, float y, int32_t count, const uint16_t* glyphs,
                         const float* xs, const float* ys, Sorvex::IPSFocus* focus) {
        (void)style, (void)x, (void)y, (void)count, (void)glyphs, (void)xs, (void)ys, (void)focus;
        return false;
    }
    // 0: never download, 1: download every font, 2: the fonts the printer lacks.
    virtual void SetDownloadMode(int32_t mode) = 0;
    // The font dictionaries' numbers of the job: 1, 2, ...
    virtual int32_t NewFontNumber() = 0;
    // The next prefix of a subset font's name ("TPXAAA+", "TPXAAB+", ...).
    virtual const char* NextSubsetPrefix() = 0;
    // 0 without a PPD, -1 after a PPD that names no TrueType rasterizer, 1 for "Type42".
    virtual int32_t GetTTRasterizer() = 0;
    // The PostScript language level of the printer (1 when its PPD does not say).
    virtual int32_t GetLanguageLevel() = 0;

protected:
    ~IPSFontManager() = default;
};

} // namespace TPX

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::IPSFontManager>) {
    return TPX::IID_IPSFontManager;
}
