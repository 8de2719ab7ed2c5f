// The font nodes of the PostScript output: each is both a font (IPSFont) and an insertion
// (Sorvex::IPSInsertion) that the save level it belongs to writes where that level begins. A
// node holds its parent (the font it was derived from) and its dependents (the fonts derived
// from it); DropDependents breaks that cycle when a print job ends.
#pragma once

#include "extensions/TPX/psfonts/ps_font.h"
#include "print/postscript/ps_insertion.h"

#include <cstdint>
#include <vector>

namespace Sorvex {
class IPSSaveLevel;
}

namespace TPX {

class IFontHandler;
class IPSFontManager;

class XPSFontNode : public IPSFont, public Sorvex::IPSInsertion {
public:
    // Manager and parent are held with a reference each; either may be null.
    XPSFontNode(IPSFontManager* manager, IPSFont* parent);
    XPSFontNode(const XPSFontNode&) = delete;
    XPSFontNode& operator=(const XPSFontNode&) = delete;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override;

    int32_t DropDependents() override;
    void NoteSaveLevel(IVLUnknown* level, Sorvex::IPSFocus* focus) override;
    void PlaceInSaveLevel() override;
    bool UseGlyph(uint16_t glyph) override;
    IPSFont* FindDependent(IPSFont* pattern) override;
    void SetOption(int32_t kind) override;
    void ShowGlyphs(Sorvex::IPSFocus* focus, const uint8_t* codes, int32_t count, float x, float y,
                    const float* positions, int32_t reserved) override;
    uint32_t GetName() override;
    IVLUnknown* AcquireFontInterface(const TGUID& iid) override;
    bool HasGraphicalOutput(bool*, ::TRect*) override { return false; }

    // Appends the node to the dependents (null throws 0x80041018, a node without IPSFont the
    // missing-interface error).
    void AddDependent(IVLUnknown* node);
    int32_t DependentCount() const { return int32_t(dependents.size()); }
    IPSFont* DependentAt(int32_t i) const { return dependents[size_t(i)]; }
    IPSFont* Parent() const { return parent; }
    IPSFontManager* Manager() const { return manager; }

protected:
    virtual ~XPSFontNode();

    int32_t refCount = 1;
    IPSFontManager* manager;
    IPSFont* parent;
    std::vector<IPSFont*> dependents;
    Sorvex::IPSSaveLevel* saveLevel = nullptr;
};

// A node that downloads a font program under its own name.
class XPSBaseFont : public XPSFontNode {
public:
    XPSBaseFont(IPSFontManager* manager, uint32_t name, IPSFont* parent);

    void WriteFontReference(Sorvex::IPSFocus*) override {}
    // Passed to the encoder, made on first use; null while the font has none.
    IPSFont* AcquireStyledFont(IVLUnknown* context, const uint16_t* glyphs, int32_t count,
                               int32_t extra) override;
    bool IsSameAs(IPSFont*) override { return false; }
    // An xshow: "x y :M", the codes as a string, the advances, "xsh".
    void ShowGlyphs(Sorvex::IPSFocus* focus, const uint8_t* codes, int32_t count, float x, float y,
                    const float* positions, int32_t reserved) override;
    uint32_t GetName() override { return name; }
    IVLUnknown* AcquireFontInterface(const TGUID& iid) override;
    // The encoder goes with the dependents that hold it; the next text makes a new one.
    int32_t DropDependents() override;
    // The node of the font's built-in encoding, with a reference; none here.
    virtual IPSFont* CreateBuiltInEncoding(IVLUnknown*) { return nullptr; }

    // "%%BeginResource: font <name>\n" and "%%EndResource\n" around a download.
    void BeginFontResource(Sorvex::IPSFocus* focus);
    void EndFontResource(Sorvex::IPSFocus* focus);
    // "/<name> findfont\n": how a downloaded or resident font is referred to in the program.
    void WriteFindFont(Sorvex::IPSFocus* focus);

protected:
    // The dependent that assigns character codes, made by the download service; null here.
    virtual IPSFont* CreateEncoder() { return nullptr; }
    // The encoder, made on first use and held among the dependents; null while the font has
    // none.
    IPSFont* Encoder();

    uint32_t name;
    IPSFont* encoder = nullptr; // the dependents list holds its reference
};

// A node that gives its parent's glyphs their size: "/f<n> parent [h 0 0 -v 0 0]:mf def".
class XScaledPSFont : public XPSFontNode {
public:
    // The font number comes from the manager (which must be given).
    XScaledPSFont(IPSFontManager* manager, IPSFont* parent, double horizontal, double vertical);

    void WriteFontReference(Sorvex::IPSFocus* focus) override;
    IPSFont* AcquireStyledFont(IVLUnknown*, const uint16_t*, int32_t, int32_t) override {
        AddRef();
        return this;
    }
    // The parent's encoding node, and under it the scaling of these scales (made when none).
    IPSFont* EncodeGlyph(uint16_t* glyphs, int32_t* count) override;
    bool IsSameAs(IPSFont* other) override;
    void SendInsertion(Sorvex::IPSFocus* focus, Sorvex::IPSInsertionNotifier*) override;

    int32_t FontNumber() const { return fontNumber; }
    double Horizontal() const { return horizontal; }
    double Vertical() const { return vertical; }

protected:
    ~XScaledPSFont() override = default;

    int32_t fontNumber;
    double horizontal;
    double vertical;
};

// The made-up faces: the font slanted, thickened, hollow or shadowed by a procedure of the
// document's prolog, where the family has no such face.
constexpr int32_t kAlgoPSItalic = 1;
constexpr int32_t kAlgoPSBold = 2;
constexpr int32_t kAlgoPSOutline = 3;
constexpr int32_t kAlgoPSBoldOutline = 4;
constexpr int32_t kAlgoPSShadow = 5;
constexpr int32_t kAlgoPSBoldShadow = 6;
// The procedure set that defines them.
constexpr int16_t kAlgoStylesProcSet = 133;

// The made-up face of the synthesized style bits, shadow before outline before bold before
// italic (an italic of a made-up bold hangs under it); 0 when none is made up.
int32_t AlgorithmicTypeOf(int32_t syntheticStyles);

// "/f<n> parent <procedure> def", with the outline's width set first for the hollow faces.
class XAlgorithmicPSFont final : public XPSFontNode {
public:
    // The font number comes from the manager (which must be given); a type outside 1 to 6 is
    // refused (0x8003B018). Hollow faces need the glyphs' outlines at language level 1 and 2.
    XAlgorithmicPSFont(IPSFontManager* manager, IPSFont* parent, int32_t type);

    void WriteFontReference(Sorvex::IPSFocus* focus) override;
    // A made-up italic under a made-up bold, else the scaling of the style.
    IPSFont* AcquireStyledFont(IVLUnknown* style, const uint16_t* glyphs, int32_t count,
                               int32_t extra) override;
    // The parent's encoding node, and under it the face of this type (made when none).
    IPSFont* EncodeGlyph(uint16_t* glyphs, int32_t* count) override;
    bool IsSameAs(IPSFont* other) override;
    void SendInsertion(Sorvex::IPSFocus* focus, Sorvex::IPSInsertionNotifier*) override;

    int32_t Type() const { return type; }
    int32_t FontNumber() const { return fontNumber; }

private:
    ~XAlgorithmicPSFont() override = default;

    int32_t fontNumber;
    int32_t type;
};

// The made-up face of the type among the node's dependents, made when there is none (a
// reference).
IPSFont* AlgorithmicForType(XPSFontNode* node, int32_t type);

// A font named for the printer to supply, never downloaded: "/<name> findfont", and the
// "%%IncludeResource" comment once it drew text.
class XNonSuppliedPSFont final : public XPSBaseFont {
public:
    // `handler` (the typeface's font handler, for the encoder's glyph names) is held with a
    // reference; null is refused when the font shows text (0x80041018). The kinds of the
    // printer font's character set and encoding (the typography service's numbers, 0 for
    // none known) let its own encoding show the glyphs it has.
    XNonSuppliedPSFont(IPSFontManager* manager, uint32_t name, IVLUnknown* handler,
                       int32_t charsetKind = 0, int32_t encodingKind = 0);

    void WriteFontReference(Sorvex::IPSFocus* focus) override;
    IPSFont* EncodeGlyph(uint16_t*, int32_t*) override { return nullptr; }
    // The printer has every glyph of its own font.
    bool UseGlyph(uint16_t) override { return true; }
    // Nothing to download: the options of a download do not apply.
    void SetOption(int32_t) override {}
    void SendInsertion(Sorvex::IPSFocus* focus, Sorvex::IPSInsertionNotifier*) override;

    bool DrewText() const { return encoder != nullptr; }

protected:
    IPSFont* CreateEncoder() override;

private:
    ~XNonSuppliedPSFont() override;

    IVLUnknown* handler;
    int32_t charsetKind;
    int32_t encodingKind;
};

// The scaling of the style among the node's dependents, made when there is none (a reference).
IPSFont* ScalingForStyle(XPSFontNode* node, IVLUnknown* style);

// The name a subset font is known under: the manager's next subset prefix before the text of
// the name (a name atom of the shared registry; each call a new prefix); 0 when the manager or
// the name's text is missing.
uint32_t SubsetNameFor(IPSFontManager* manager, uint32_t name);

// Whether the handler's fonts are sent under names of their own: Type 1 fonts (also those an
// sfnt houses) whole under the name they define, which a renamed reference would not find; CFF
// fonts under the subset names their nodes make. Such a font is given its plain name.
bool NamesItsOwnFonts(IFontHandler* handler);

// A 16.16 value of a float as the output writes it: value x 65536 + 0.5, truncated.
int32_t PSFixedOf(float value);

} // namespace TPX
