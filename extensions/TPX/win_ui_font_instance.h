// The font of a user-interface text style: a face of the host's catalog at a size in pixels
// with style bits. It answers for its face's names, and stands for itself where a document font
// of the same face and styles is asked for until the font collections are there.
#pragma once

#include "core/kernel/interface_impl.h"
#include "graphics/typography/font_interfaces.h"
#include "extensions/TPX/face_measures.h"
#include "host/fonts/face_record.h"

#include <cstdint>
#include <string>

namespace TPX {

class THFontHolder;
class XFontInstanceCollection;

// The shared Windows font handle of a user-interface font.
class IWinUIFontInstanceAccess : public IVLUnknown {
public:
    // The holder of the font's handle with one reference more for the caller, who releases
    // it; null when no handle can be made.
    virtual THFontHolder* AcquireHFont(int32_t reserved) = 0;

protected:
    ~IWinUIFontInstanceAccess() = default;
};

} // namespace TPX

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::IWinUIFontInstanceAccess>) {
    return TPX::IID_IWinUIFontInstanceAccess;
}

namespace TPX {

// The style bits a face of a family can have of its own: bold and italic.
constexpr uint32_t kFaceStyleBits = 0x3;

// Style bits that a font instance makes up when its face lacks them: bold, italic, outline,
// shadow.
constexpr int32_t kSynthesizableStyles = 0x1B;

class XWinUIFontInstance final
    : public Sorvex::XBase<Sorvex::TInterfaceList<
          IFontAccess, IFontInstance, ICommonUIFontInstance, IFontMetricSource, ITypeFace,
          IWinUIFontInstanceAccess, Sorvex::Win::IWinFontRefAccess>> {
public:
    // `substitute`: the face stands in for one that is not installed.
    XWinUIFontInstance(const HostFonts::TFaceRecord& face, double size, int32_t styleBits,
                       bool substitute);
    ~XWinUIFontInstance() override;

    // IFontAccess
    uint32_t FamilyAtom() override;
    uint32_t TypeFaceAtom() override;
    uint32_t FullNameAtom() override;
    uint32_t PostScriptNameAtom() override;
    uint32_t NameAtom(uint32_t nameTag, int32_t reserved) override;
    // The face's own bold and italic, and what the instance's style bits add to them.
    int32_t GetStyleBits(int32_t out[2]) override;
    // The face's unhinted measures at `size` pixels (the em height): its ascent, descent, line
    // height with the leading outside them, the descent with half that leading, the advance
    // of "M" (the size when the face lacks it) and of "0" (0 unless all ten digits map).
    void GetMetrics(float size, int32_t reserved, TFontLineMetrics* out) override;
    IVLUnknown* AcquireFamily(const TGUID& iid) override;
    // The instance stands for its face.
    IVLUnknown* AcquireTypeFace(const TGUID& iid) override;
    // The face's full, family and style names, which find it again, into a tagged font record;
    // a stand-in, or a face with styles made up, adds the bold and italic it shows, which find
    // it again.
    void Describe(IVLUnknown* target) override;
    // The family member that carries the style bits best (a stand-in's: the stand-in family's
    // member, still standing in for the missing font), else (flag 8) this face; flag 4 makes up
    // the bold and italic that member lacks. Null outside a collection.
    IVLUnknown* AcquireStyledFont(int32_t styleBits, int32_t flags, const TGUID& iid) override;
    // A face of symbols: its characters are shown through the symbol area (U+F020..U+F0FF).
    bool IsSymbolFont() override;
    IVLUnknown* AcquireSymbolMapping(int32_t kind, const TGUID& iid) override;
    // The TrueType handler over the face's file, made on first use; a face that is no sfnt
    // font has none (0x8313A048).
    IVLUnknown* AcquireFontHandler(const TGUID& iid) override;
    CStr* GetName(CStr* into) override;
    // A document font asked for in another document's collection is that collection's
    // instance of the same face and styles, so that each document counts its own fonts; a
    // user-interface font, or one asked for in its own collection, answers itself.
    IVLUnknown* AcquireInstance(IVLUnknown* collection, const TGUID& iid) override;

    // IFontInstance
    int32_t MatchLevel() override;
    int32_t GetSyntheticStyles() override;
    // The document collection the font belongs to, or null for a user-interface font.
    IVLUnknown* AcquireCollection(const TGUID& iid) override;
    // Only document instances take these: 0x8003B018.
    void SetTypeFace(IVLUnknown* typeFace, int32_t matchLevel) override;
    IVLUnknown* AcquireCopyInCollection(IVLUnknown* collection, const TGUID& iid) override;
    IVLUnknown* AcquireInstanceForCharacter(const char16_t* character, int32_t flags,
                                            const TGUID& iid, int16_t* matchLevel) override;
    int32_t GetGeneration() override;
    // 1 while the face stands in for one that is not installed.
    int32_t MissingParts() override;
    // A document font (one of a collection) counts its uses and tells the collection when the
    // count crosses between 0 and 1; a user-interface font is always in use.
    int32_t SetUsed(bool used) override;
    bool IsUsed() override;
    // The face's own bold and italic.
    uint32_t OwnStyleBits() override;
    // The member of the family that shows the bold and italic of `styleBits` (mode 4: what it
    // lacks made up; 8: this face); null when this instance shows them.
    IVLUnknown* AcquireFaceForStyle(uint32_t styleBits, int32_t mode, const TGUID& iid) override;

    // ITypeFace: the sfnt table access of the face's file; null for a Type 1 face or a file
    // that no longer opens.
    IVLUnknown* AcquireTableDataAccess(const TGUID& iid) override;

    // ICommonUIFontInstance
    double GetSize() override;
    int32_t GetStyleBits() override;
    IVLUnknown* AcquireDocumentInstance(const TGUID& iid) override;

    // IWinUIFontInstanceAccess: made on first request at the screen's resolution
    // (lfHeight −floor(dpi × size / 96 + 0.5)) and shared from then on.
    THFontHolder* AcquireHFont(int32_t reserved) override;

    // IWinFontRefAccess: the installed family of the face at `size` pixels with the face's and
    // the instance's bold and italic (less those in `exclude`), which text is drawn with; null
    // when the installed fonts have no such family.
    std::unique_ptr<HostGraphics::TFont> CreateGdiplusFont(float size, int32_t exclude) override;

    // IFontMetricSource: the face's own measures, unhinted, so widths scale linearly.
    bool VerticalMeasures(Fixed size, Fixed out[kVerticalMeasureCount]) override;
    void GlyphsOf(const char16_t* characters, int32_t count, uint32_t* glyphs) override;
    bool AdvancePerEm(uint32_t glyph, float* advance) override;
    int32_t Substitutes(char16_t character, char16_t* out, int32_t room) override;
    bool HasKernPairs() override;
    int32_t KernPairs(TFontCharPair* out, int32_t room) override;
    bool ScalesLinearly(Fixed size) override;

    const HostFonts::TFaceRecord& Face() const { return face; }
    bool IsSubstitute() const { return substitute; }
    // A document font that stands in for one not installed answers to the name it was asked
    // by (its full name, and its family name unless `family` is given), so that the document
    // keeps naming the font it lacks; `level` is the match level it reports meanwhile.
    void SetStandsFor(const std::string& name, int32_t level = kMatchSubstitute,
                      const std::string& family = {}) {
        standsFor = name;
        standsForFamily = family;
        standInLevel = level;
    }
    // The font now shows another face (the installed fonts changed): a new match generation.
    void Rebind(const HostFonts::TFaceRecord& newFace, bool standsIn);
    // The style bits of the face itself.
    int32_t FaceStyleBits() const;
    static int32_t StyleBitsOf(const HostFonts::TFaceRecord& face);
    // The document collection the instance belongs to (not counted; it tells when it goes).
    void SetCollection(XFontInstanceCollection* owner) { collection = owner; }
    XFontInstanceCollection* Collection() const { return collection; }

private:
    // The full and family name the font answers: those of the face, or of the font it stands
    // in for.
    const std::string& FullName() const;
    const std::string& FamilyName() const;

    HostFonts::TFaceRecord face;
    std::string standsFor;
    std::string standsForFamily;
    int32_t standInLevel = kMatchSubstitute;
    double size;
    int32_t styleBits;
    bool substitute;
    TFaceMeasures measures;
    int32_t generation = 0;
    XFontInstanceCollection* collection = nullptr;
    int32_t useCount = 0;
    THFontHolder* fontHandle = nullptr; // the instance's reference
    IVLUnknown* handler = nullptr;      // the instance's reference
};

} // namespace TPX
