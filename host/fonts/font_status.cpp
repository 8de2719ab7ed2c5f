/*
 * Maps each status to a fixed English text, with a fallback after the switch.
 */
#include "host/fonts/font_status.h"

namespace HostFonts {

// The texts are string literals: they stay valid for the whole run, and the caller must not free
// them.
const char* FontStatusText(TFontStatus status) {
    switch (status) {
    case TFontStatus::kOk:
        return "no error";
    case TFontStatus::kCannotOpen:
        return "the font file cannot be opened";
    case TFontStatus::kTooLarge:
        return "the font file is too large";
    case TFontStatus::kTruncated:
        return "the font data end before their headers or directory";
    case TFontStatus::kUnknownFormat:
        return "the data are no font of a known format";
    case TFontStatus::kNoSuchFace:
        return "the font file has no face of that index";
    case TFontStatus::kTooManyTables:
        return "the font data announce too many tables or faces";
    case TFontStatus::kOffsetPastEnd:
        return "a table of the font lies past the end of its data";
    case TFontStatus::kBadType1:
        return "the Type 1 font data are malformed";
    case TFontStatus::kFaceRefused:
        return "the font face cannot be read";
    case TFontStatus::kNotFound:
        return "no such font";
    case TFontStatus::kNoConfiguration:
        return "the font configuration cannot be loaded";
    }
    // Reached only by a value outside the enumerators, such as one cast from a number. With no
    // default label in the switch, a compiler can warn when a new status has no text.
    return "unknown font error";
}

} // namespace HostFonts
