// The encodings of the PostScript font download: PostScript text is shown with one-byte codes,
// the text engine hands over glyph ids. The encoder of a base font (one per base font, its
// dependent) gives each glyph its code in an encoding: one the font has (static) or one made on
// the fly (dynamic, codes 33 to 255 in the order glyphs arrive). A dynamic encoding in force is
// defined as a re-encoded copy of the base font; the first one of a downloaded font is carried
// by the font program itself.
#pragma once

#include "extensions/TPX/psfonts/ps_encoding.h"
#include "extensions/TPX/psfonts/ps_font_node.h"

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace TPX {

class IFontHandler;
class IGlyphNames;
class TGlyphNameRegistry;

// A dynamic encoding hands out the codes from 33 and holds at most 223 glyphs.
constexpr int32_t kFirstDynamicCode = 33;
constexpr int32_t kDynamicEncodingSize = 223;

// What both encodings share: the glyph-to-code pairs in the order they were entered, and the
// encoding array written from them.
class XPSEncodingNode : public XPSFontNode, public IPSEncoding {
public:
    // The glyph names (may be null) are held with a reference.
    XPSEncodingNode(IPSFontManager* manager, IPSFont* parent, IGlyphNames* names);

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return XPSFontNode::AddRef(); }
    int32_t Release() override { return XPSFontNode::Release(); }

    IPSFont* AcquireStyledFont(IVLUnknown*, const uint16_t*, int32_t, int32_t) override {
        XPSFontNode::AddRef();
        return this;
    }
    bool IsSameAs(IPSFont*) override { return false; }
    int32_t HasGlyph(uint16_t glyph) override { return codes.count(glyph) ? 1 : 0; }
    // The 256 codes, ".notdef" but for the glyphs entered; nothing without glyph names.
    void WriteEncoding(Sorvex::IPSFocus* focus) override;

    // Enters the pair, replacing an earlier code of the glyph.
    void SetCode(uint8_t code, uint16_t glyph);
    int32_t GlyphCount() const { return int32_t(codes.size()); }
    // The code of the glyph, -1 when it has none.
    int32_t CodeOf(uint16_t glyph) const;

protected:
    ~XPSEncodingNode() override;

    IGlyphNames* names;
    std::unordered_map<uint16_t, uint8_t> codes;
    std::vector<std::pair<uint16_t, uint8_t>> order;
};

// The codes a font already has: the base font unchanged.
class XStaticEncoding final : public XPSEncodingNode {
public:
    using XPSEncodingNode::XPSEncodingNode;

    void WriteFontReference(Sorvex::IPSFocus* focus) override;
    // The leading glyphs of the run that have codes.
    IPSFont* EncodeGlyph(uint16_t* glyphs, int32_t* count) override;
    void SendInsertion(Sorvex::IPSFocus*, Sorvex::IPSInsertionNotifier*) override {}
    void SetActive(bool) override {}

private:
    ~XStaticEncoding() override = default;
};

// Codes given as glyphs arrive; while active it is a re-encoded copy "f<n>" of the base font.
class XDynamicEncoding final : public XPSEncodingNode {
public:
    using XPSEncodingNode::XPSEncodingNode;

    void WriteFontReference(Sorvex::IPSFocus* focus) override;
    // The leading glyphs that have or get a code (while there is room and the font takes them).
    IPSFont* EncodeGlyph(uint16_t* glyphs, int32_t* count) override;
    void SendInsertion(Sorvex::IPSFocus* focus, Sorvex::IPSInsertionNotifier*) override;
    void SetActive(bool on) override { active = on; }
    bool Active() const { return active; }

private:
    ~XDynamicEncoding() override = default;
    int32_t Number();

    int32_t fontNumber = 0;
    bool active = true;
};

// The encoder of a base font: it asks its newest encoding first and makes a new dynamic one
// when that is full.
class XPSFontEncoder : public XPSFontNode {
public:
    // The handler (null throws 0x80041018) and its glyph names (`names`, the handler's own
    // when null) are held with a reference.
    XPSFontEncoder(IPSFontManager* manager, IPSFont* baseFont, IFontHandler* handler,
                   IGlyphNames* names = nullptr);

    void WriteFontReference(Sorvex::IPSFocus* focus) override;
    // The scaling of the style under the encoder.
    IPSFont* AcquireStyledFont(IVLUnknown* style, const uint16_t* glyphs, int32_t count,
                               int32_t extra) override;
    int32_t DropDependents() override;
    IPSFont* EncodeGlyph(uint16_t* glyphs, int32_t* count) override;
    bool IsSameAs(IPSFont*) override { return false; }
    IVLUnknown* AcquireFontInterface(const TGUID& iid) override;
    void SendInsertion(Sorvex::IPSFocus*, Sorvex::IPSInsertionNotifier*) override {}

    int32_t EncodingCount() const { return int32_t(encodings.size()); }
    IPSFont* EncodingAt(int32_t i) const { return encodings[size_t(i)]; }

protected:
    ~XPSFontEncoder() override;
    void AppendEncoding(IPSFont* encoding);
    // A new dynamic encoding, the newest of the list, encoding the run.
    IPSFont* EncodeInNewDynamic(uint16_t* glyphs, int32_t* count);

    IFontHandler* handler;
    IGlyphNames* names = nullptr;
    std::vector<IPSFont*> encodings; // references
};

class ICharset;

// The encoder of a font the printer has: glyphs the printer font holds are shown with its own
// encoding (from the printer's description: an encoding kind and a character-set kind, as the
// typography service numbers them), others with a downloaded copy of the font.
class XPSResidentFontEncoder final : public XPSFontEncoder {
public:
    // Needs the typography service (0x80041018 without it); a kind of 0 gives no character set
    // or no resident encoding.
    XPSResidentFontEncoder(IPSFontManager* manager, IPSFont* residentFont, IFontHandler* handler,
                           int32_t charsetKind, int32_t encodingKind);

    // The leading glyphs the printer font has, in its encoding (or in a re-encoding of it);
    // the leading glyphs it lacks, in the downloaded copy.
    IPSFont* EncodeGlyph(uint16_t* glyphs, int32_t* count) override;

    // Whether the printer font shows the glyph.
    bool IsResident(uint16_t glyph);
    // The printer font's own encoding, null without one.
    XStaticEncoding* ResidentEncoding() const { return resident; }
    IPSFont* DownloadFallback() const { return fallback; }

private:
    ~XPSResidentFontEncoder() override;

    ICharset* charset = nullptr;         // a reference
    XStaticEncoding* resident = nullptr; // the encodings list holds its reference
    IPSFont* fallback = nullptr;         // the dependents list holds its reference
};

} // namespace TPX
