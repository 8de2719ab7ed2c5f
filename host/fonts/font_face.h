// A FreeType face over a mapped font file: units per em, the measures of the Windows text
// metrics, characters to glyphs, advances, kerning pairs and outlines, all in font units. The
// drawing layer draws glyphs from the same face through Handle().
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/fonts/face_metrics.h"
#include "host/fonts/font_status.h"
#include "host/fonts/kern_table.h"

struct FT_FaceRec_;    // FreeType's face record: Handle() answers an FT_Face
struct FT_CharMapRec_; // one of its character maps

namespace HostFonts {

class TFontFile;

enum class TOutlineVerb : uint8_t { kMoveTo, kLineTo, kQuadTo, kCubicTo };

// One step of an outline: kMoveTo and kLineTo use points[0]; kQuadTo a control point and the end;
// kCubicTo two control points and the end. Every contour starts with kMoveTo and is closed.
struct TOutlineStep {
    TOutlineVerb verb = TOutlineVerb::kMoveTo;
    int32_t points[3][2] = {};
};

class TFontFace {
public:
    // A face of the file; null with the reason in *status when FreeType refuses it.
    static std::shared_ptr<TFontFace> Open(std::shared_ptr<const TFontFile> file,
                                           TFontStatus* status);
    ~TFontFace();
    TFontFace(const TFontFace&) = delete;
    TFontFace& operator=(const TFontFace&) = delete;

    // The FreeType face, valid as long as this object: hold the shared pointer while drawing.
    // Its size and loaded glyph are the drawer's to set; the measures here do not depend on them.
    FT_FaceRec_* Handle() const { return face; }
    const TFontFile& File() const { return *file; }
    // The file shared, for readers of its tables that may outlive the face.
    std::shared_ptr<const TFontFile> SharedFile() const { return file; }

    uint16_t UnitsPerEm() const { return metrics.unitsPerEm; }
    uint32_t GlyphCount() const;
    // The measures of the Windows text metrics, in font units.
    const TFaceMetrics& Metrics() const { return metrics; }
    TLineMetrics MetricsAtPixels(int32_t pixels) const { return LineMetricsAt(metrics, pixels); }

    // The glyph of a character, 0 when the face has none. A symbol font without a Unicode map
    // takes the characters 0x20 to 0xFF at 0xF020 to 0xF0FF as Windows does; one whose map
    // lacks those codes (a Type 1 or CFF symbol font) finds them at their low byte in its own
    // encoding, so that a document's symbol characters show in it.
    uint32_t GlyphForCharacter(char32_t character) const;
    // The advance width of a glyph; false for a glyph the face does not have.
    bool Advance(uint32_t glyph, int32_t* advance) const;
    // The pairs of the face's 'kern' table (none for a face without one, or a Type 1 face).
    TFontStatus KernPairs(std::vector<TKernPair>* pairs) const;
    // The glyph's outline; false for a glyph without one that loads.
    bool Outline(uint32_t glyph, std::vector<TOutlineStep>* steps) const;

private:
    TFontFace() = default;
    void MeasureWithoutOs2();
    void BuildSymbolGlyphs(FT_CharMapRec_* own);

    std::shared_ptr<const TFontFile> file;
    std::shared_ptr<void> library; // FreeType's library, kept alive while a face uses it
    FT_FaceRec_* face = nullptr;
    TFaceMetrics metrics;
    bool symbolMap = false;
    // The glyphs of the codes 0 to 0xFF in the face's own symbol encoding; empty for a face
    // without one.
    std::vector<uint32_t> symbolGlyphs;
};

} // namespace HostFonts
