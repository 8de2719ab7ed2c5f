// Fonts for drawing text: collections of faces grouped in families (the installed fonts, or a
// private collection of font files the program adds for itself), a font of a family at an em
// size in pixels and a style, and a string drawn with such a font from a point, without
// wrapping (a line feed starts a new line).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/graphics/graphics_status.h"

namespace HostFonts {
class TFontFace;
}

namespace HostGraphics {

constexpr int32_t kFontStyleRegular = 0;
constexpr int32_t kFontStyleBold = 1;
constexpr int32_t kFontStyleItalic = 2;
constexpr int32_t kFontStyleBoldItalic = 3;

struct TCollectionFace; // a face of a collection, only in the layer's own source

class TFontCollection {
public:
    // The installed fonts, listed once per process; null with *status when fontconfig cannot
    // list them.
    static std::shared_ptr<const TFontCollection> Installed(TGraphicsStatus* status);
    // An empty private collection.
    TFontCollection();
    ~TFontCollection();
    TFontCollection(const TFontCollection&) = delete;
    TFontCollection& operator=(const TFontCollection&) = delete;

    // Adds every face of the file: kFileNotFound when it cannot be read, kNotTrueTypeFont when
    // no face of it opens.
    TGraphicsStatus AddFontFile(const std::string& path);

    // The family names, sorted, each once.
    std::vector<std::string> FamilyNames() const;
    // Whether a family of that name (letter case aside) is in the collection.
    bool HasFamily(const std::string& family) const;
    // The face of the family nearest the style; null with kFontFamilyNotFound, or with the
    // reason the face's file would not open.
    std::shared_ptr<HostFonts::TFontFace> Face(const std::string& family, int32_t style,
                                               TGraphicsStatus* status) const;

private:
    std::vector<TCollectionFace> faces;
};

// The family that stands for "a sans-serif face" among the installed fonts; empty when none.
std::string GenericSansSerifFamily();

class TFont {
public:
    // A font of the family at `emPixels` pixels: kFontFamilyNotFound when the collection has no
    // such family, kInvalidParameter for a size not above zero.
    static std::unique_ptr<TFont> Create(const TFontCollection& collection,
                                         const std::string& family, float emPixels, int32_t style,
                                         TGraphicsStatus* status);

    // A font of an installed face that has a glyph for the character, for text whose own font
    // lacks it; null with kFontFamilyNotFound when no installed face has one.
    static std::unique_ptr<TFont> ForCharacter(char32_t character, float emPixels, int32_t style,
                                               TGraphicsStatus* status);

    const std::shared_ptr<HostFonts::TFontFace>& Face() const { return face; }
    float EmPixels() const { return em; }
    int32_t Style() const { return style; }
    // From one line's base line to the next, ascent above the base line, in pixels.
    float Height() const;
    float Ascent() const;
    // The glyphs of UTF-16 text and the advance of each, in pixels.
    void Layout(const std::u16string& text, std::vector<uint32_t>* glyphs,
                std::vector<float>* advances) const;

private:
    TFont() = default;
    std::shared_ptr<HostFonts::TFontFace> face;
    float em = 0;
    int32_t style = kFontStyleRegular;
};

} // namespace HostGraphics
