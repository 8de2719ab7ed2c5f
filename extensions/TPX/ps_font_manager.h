// The PostScript font manager of a print job or export: the focus hands it the text it draws,
// and it keeps one base font per font of the job, gives each glyph its one-byte code in an
// encoding of that font, writes the text with the font's scaled node and, when the focus
// closes, queues every font definition at the save level that encloses the texts using it, so
// that each font is downloaded once per job with the glyphs the whole job uses.
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "print/postscript/ps_focus_events.h"
#include "print/postscript/ps_font_manager.h"
#include "print/postscript/ps_ppd_font_key.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Sorvex {
class IVLConnectionPoint;
}

namespace TPX {

class IFontHandler;
class IFontMetric;
class IPSFont;
class IUnicodeMapping;
class TFaceMeasures;
class XPSText;
class XWinTypeFace;

// {97EDECFE-C81D-11D7-96E5-000A958A2DE0}: the manager's class and service.
inline constexpr TGUID kPSFontManagerId = {
    0x97EDECFE, 0xC81D, 0x11D7, {0x96, 0xE5, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};

// The procedure set of the font definitions and the text shown in them.
constexpr int16_t kFontsProcSet = 131;
// The first subset prefix is the one after this.
constexpr const char* kFirstSubsetPrefix = "TPXAA@+";

class XPSFontManager final
    : public Sorvex::XBase<Sorvex::TInterfaceList<IPSFontManager, Sorvex::IPSFocusEvents>> {
public:
    XPSFontManager();
    // Keeps the names of the fonts the printer has (its PPD file's "Font" keys).
    void TakePrinterFonts(TPPDParser* parser) override;
    const std::vector<std::string>& PrinterFonts() const { return printerFonts; }
    const std::vector<TPPDFont>& PrinterFontEntries() const { return printerFontEntries; }
    // The character-set and encoding kinds of a printer font (the typography service's
    // numbers; 0: none known), by its names and the language level.
    void ResidentKinds(const TPPDFont& font, int32_t* charsetKind, int32_t* encodingKind) const;
    void SetRequest(int32_t, Sorvex::IPSFocus*) override {}
    // Kind 0: fonts referred to by name; kind 1: fonts downloaded.
    bool UsesResources(int32_t kind) override;
    void WriteResourceList(int32_t kind, Sorvex::IPSFocus* focus) override;
    // The name's text comes from the glyph-name registry's atoms; nothing without it.
    void WritePSName(uint32_t name, int32_t dscForm, Sorvex::IPSFocus* focus) override;
    // The font comes from the font instance's typeface handler; fonts that cannot be
    // downloaded (no TrueType outlines, no handler) answer false. A font the printer lists
    // (unless every font is downloaded), and every font when none is, is named, not sent; a
    // face the family lacks (the instance's synthesized styles) is made up by the prolog.
    // Characters the font lacks print in the installed face that the screen shows them in.
    bool ShowCharacters(IVLUnknown* fontInstance, double size, const char16_t* text, int32_t count,
                        float x, float y, Sorvex::IPSFocus* focus) override;
    // The glyphs of a text line in the style's font (IBasicCharacterStyle: its font instance
    // and size), queued as one text.
    bool AddText(IVLUnknown* style, float x, float y, int32_t count, const uint16_t* glyphs,
                 const float* xs, const float* ys, Sorvex::IPSFocus* focus) override;
    void SetDownloadMode(int32_t mode) override { downloadMode = mode; }
    int32_t NewFontNumber() override { return ++fontNumber; }
    const char* NextSubsetPrefix() override;
    int32_t GetTTRasterizer() override { return rasterizer; }
    void SetTTRasterizer(int32_t value) { rasterizer = value; }
    int32_t GetLanguageLevel() override { return languageLevel; }
    void SetLanguageLevel(int32_t level) { languageLevel = int8_t(level); }

    // IPSFocusEvents: the definitions are queued before the focus merges its output; the
    // fonts are let go when it is done.
    void OnFocusClose(IVLUnknown* notifierSource) override;
    void OnFocusDetach() override;

    // Queues a run of glyphs shown in the font node (x offsets: count + 1, y offsets: count or
    // null) as a text insertion at the focus's current place; it is encoded at the end of the
    // job.
    void QueueText(IPSFont* font, float x, float y, int32_t count, const uint16_t* glyphs,
                   const float* xs, const float* ys, Sorvex::IPSFocus* focus);
    // Encodes the queued runs, splitting each where an encoding stops holding its glyphs, and
    // queues every font definition at the save level its runs need; fired once at the end of
    // the job.
    void PrepareQueuedText(Sorvex::IPSFocus* focus);
    XPSText* FirstPendingText() const { return pendingHead; }

    int32_t FontCount() const { return int32_t(fonts.size()); }
    IPSFont* FontAt(int32_t i) const { return fonts[size_t(i)].font; }
    // The managers that live now.
    static int32_t Living() { return sLiving; }

private:
    ~XPSFontManager() override;
    struct TJobFont {
        IVLUnknown* handler; // the handler's identity, a reference
        IPSFont* font;       // a reference
        uint32_t name;       // the PostScript name, without the subset's prefix
        uint32_t face;       // the face's full name (a string atom), 0 when unknown
        uint32_t psName;     // the handler's own PostScript name
    };
    IPSFont* FontOf(IVLUnknown* handler, uint32_t faceName, uint32_t psName);
    // An installed face that shows characters a text's font lacks, with its job font.
    struct TFallbackFace {
        XWinTypeFace* typeFace = nullptr; // the service's
        TempRef<IVLUnknown> face;
        IPSFont* base = nullptr; // the job's
        TempRef<IFontMetric> metric;
    };
    // In `faceOf`, the low unit of a pair: it prints nothing.
    static constexpr size_t kNoFace = ~size_t(0);
    // Gives the units of characters that the font's face lacks the glyph of the installed face
    // that the screen draws them with (the host's font fallback), and that face's place in
    // `fallbacks` (from 1) in `faceOf`; characters no installed face has keep their glyphs.
    void FindFallbacks(IVLUnknown* fontInstance, double size, const char16_t* text, int32_t count,
                       std::vector<uint16_t>* glyphs, std::vector<size_t>* faceOf,
                       std::vector<TFallbackFace>* fallbacks);
    // The job's base font of the font instance's typeface (made on first use), and its handler
    // into `handler`; null when there is none to refer to or send.
    IPSFont* BaseFontOf(IVLUnknown* fontInstance, TempRef<IFontHandler>* handler);
    // The job's font of the glyphs of the base font at the instance's size and made-up faces
    // (a new reference), or null; queues nothing.
    IPSFont* StyledLeaf(IPSFont* base, IVLUnknown* fontInstance, double size, int32_t count,
                        const uint16_t* glyphs, Sorvex::IPSFocus* focus);
    // Queues the glyphs in a font StyledLeaf made.
    void QueueLeaf(IPSFont* leaf, IVLUnknown* fontInstance, float x, float y, int32_t count,
                   const uint16_t* glyphs, const float* xs, const float* ys,
                   Sorvex::IPSFocus* focus);
    // Queues the glyphs in the node of the base font for the instance's size and made-up faces.
    bool QueueStyled(IPSFont* base, IVLUnknown* fontInstance, double size, float x, float y,
                     int32_t count, const uint16_t* glyphs, const float* xs, const float* ys,
                     Sorvex::IPSFocus* focus);
    const TPPDFont* PrinterFont(const std::string& name) const;
    void Advise(Sorvex::IPSFocus* focus);
    void DropFonts();
    void DropPendingText();

    static int32_t sLiving;
    std::vector<std::string> printerFonts;
    std::vector<TPPDFont> printerFontEntries;
    std::vector<TJobFont> fonts;
    int32_t fontNumber = 0;
    int32_t downloadMode = kPSDownloadMissing;
    int32_t rasterizer = 0;
    int8_t languageLevel = 1;
    bool needed = false;
    std::string prefix = kFirstSubsetPrefix;
    int32_t clashes = 0;
    bool supplied = false;
    Sorvex::IVLConnectionPoint* point = nullptr; // a reference while advised
    uintptr_t cookie = 0;
    // The runs queued and not yet encoded, each holding the list's reference.
    XPSText* pendingHead = nullptr;
    XPSText* pendingTail = nullptr;
    // The character maps of the faces the job's texts were shown in, opened once per job.
    std::map<std::pair<std::string, uint32_t>, std::unique_ptr<TFaceMeasures>> shownFaces;
    // The service's typeface of each face file the host's fallback gave (null: none), per job.
    std::map<std::pair<std::string, uint32_t>, XWinTypeFace*> fallbackTypeFaces;
};

} // namespace TPX
