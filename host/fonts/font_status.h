// Why font data could not be read, opened or found: every font facility of the host answers one
// of these, and a caller turns it into its own error.
#pragma once

#include <cstdint>

namespace HostFonts {

enum class TFontStatus : uint8_t {
    kOk,
    kCannotOpen,     // the file is missing, unreadable or no regular file
    kTooLarge,       // larger than the largest font file accepted
    kTruncated,      // shorter than a header or directory that the data announce
    kUnknownFormat,  // neither an sfnt, a collection nor a Type 1 font
    kNoSuchFace,     // a face index beyond the faces of the file
    kTooManyTables,  // a table or face count beyond what is accepted
    kOffsetPastEnd,  // an offset or length runs past the end of the data
    kBadType1,       // malformed .pfb segments, or no encrypted section where one must be
    kFaceRefused,    // FreeType could not make a face of the data
    kNotFound,       // no such font, table or glyph
    kNoConfiguration // fontconfig could not load its configuration
};

// A short English text for logs and error messages.
const char* FontStatusText(TFontStatus status);

} // namespace HostFonts
