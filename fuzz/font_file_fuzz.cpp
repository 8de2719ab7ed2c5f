// Reads arbitrary bytes as a font file, as the font layer reads an installed one: every face of
// an sfnt or a collection with its directory, tables, face data and kerning pairs; a Type 1
// font as .pfb segments; and a FreeType face over the bytes with its measures, character map,
// advances, kerning and a few outlines. The bytes are also read as a 'kern' table and as Type 1
// data by themselves.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/fonts/font_face.h"
#include "host/fonts/font_file.h"
#include "host/fonts/kern_table.h"
#include "host/fonts/sfnt_directory.h"
#include "host/fonts/type1_segments.h"

using namespace HostFonts;

namespace {

// Faces, glyphs and characters looked at in one run, to keep runs fast.
constexpr uint32_t kLargestFacesRead = 4;
constexpr uint32_t kLargestGlyphsRead = 16;

const uint32_t kTags[] = {FontTag('h', 'e', 'a', 'd'), FontTag('h', 'h', 'e', 'a'),
                          FontTag('O', 'S', '/', '2'), FontTag('c', 'm', 'a', 'p'),
                          FontTag('k', 'e', 'r', 'n'), FontTag('n', 'a', 'm', 'e'),
                          FontTag('Z', 'Z', 'Z', 'Z')};

uint32_t Touch(const TFontBytes& bytes) {
    uint32_t sum = 0;
    for (size_t i = 0; i < bytes.size; i += 61)
        sum += bytes.data[i];
    return bytes.size ? sum + bytes.data[bytes.size - 1] : sum;
}

void ReadFace(const std::vector<uint8_t>& bytes, uint32_t index, uint32_t* faces) {
    TFontStatus status = TFontStatus::kOk;
    const auto file = TFontFile::FromBytes(bytes, index, &status);
    if (!file) return;
    *faces = file->FaceCount();
    volatile uint32_t sink =
        file->FormatTag() + Touch(file->Directory()) + Touch(file->WholeFile());
    TFontBytes data;
    if (file->FaceData(&data) == TFontStatus::kOk) sink = sink + Touch(data);
    for (const uint32_t tag : kTags) {
        TFontBytes table;
        if (file->Table(tag, &table)) sink = sink + Touch(table);
    }
    TFaceMetrics metrics;
    if (ReadSfntMetrics(*file, &metrics) == TFontStatus::kOk)
        sink = sink + LineMetricsAt(metrics, 13).height;

    const auto face = TFontFace::Open(file, &status);
    if (!face) return;
    sink = sink + face->MetricsAtPixels(16).ascent + face->UnitsPerEm();
    std::vector<TKernPair> pairs;
    face->KernPairs(&pairs);
    std::vector<TOutlineStep> steps;
    for (const char32_t character : {U'A', U'V', U'a', U' ', U'\u00E9', U'\u3042', U'\U0001F600'}) {
        const uint32_t glyph = face->GlyphForCharacter(character);
        int32_t advance = 0;
        if (face->Advance(glyph, &advance)) sink = sink + static_cast<uint32_t>(advance);
    }
    const uint32_t glyphs =
        face->GlyphCount() < kLargestGlyphsRead ? face->GlyphCount() : kLargestGlyphsRead;
    for (uint32_t glyph = 0; glyph <= glyphs; ++glyph) {
        if (face->Outline(glyph, &steps)) sink = sink + static_cast<uint32_t>(steps.size());
    }
    (void)sink;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    uint32_t faces = 1;
    ReadFace(bytes, 0, &faces);
    for (uint32_t index = 1; index < faces && index < kLargestFacesRead; ++index)
        ReadFace(bytes, index, &faces);
    if (faces > 1) ReadFace(bytes, faces, &faces); // one past the last face
    ReadFace(bytes, 0x10000, &faces);              // a named instance

    std::vector<TKernPair> pairs;
    ReadKernPairs(data, size, &pairs);
    std::vector<uint8_t> segments;
    MakePfbSegments(data, size, &segments);
    return 0;
}
