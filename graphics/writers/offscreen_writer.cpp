/*
 * Compares the format's identifier with the known ones in turn and hands the stream and iterator
 * to the matching writer, whose byte count it passes back. The option record is read only for the
 * chosen format, through two helpers that supply the default. TIFF goes through an installed
 * function pointer, so its writer has to be installed first.
 */
#include "graphics/writers/offscreen_writer.h"

#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "graphics/writers/jpeg_writer.h"
#include "graphics/writers/png_writer.h"

namespace Sorvex {

namespace {

// Constant initialisation sets the null before any dynamic initialiser runs, so a writer installed
// during start-up is not overwritten.
constinit TOffscreenTIFFWriter sTIFFWriter = nullptr;

int32_t Int32Option(const TRecord& options, uint32_t tag, int32_t fallback) {
    TempRef<TValue> element(options.LookupElement(tag, kTypeInt32));
    return element ? element->GetInt32() : fallback;
}

bool BooleanOption(const TRecord& options, uint32_t tag, bool fallback) {
    TempRef<TValue> element(options.LookupElement(tag, kTypeBoolean));
    return element ? element->GetBoolean() : fallback;
}

} // namespace

TOffscreenTIFFWriter SetOffscreenTIFFWriter(TOffscreenTIFFWriter writer) {
    const TOffscreenTIFFWriter before = sTIFFWriter;
    sTIFFWriter = writer;
    return before;
}

int32_t WriteOffscreen(TStream* stream, IOffscreenIterator* iterator, const TGUID& format,
                       const TRecord& options) {
    if (format == kPictureFormatPNG)
        return WritePNG(stream, iterator, Int32Option(options, kOptionPNGLevel, kPNGLibraryLevel));
    if (format == kPictureFormatIndexedPNG)
        return WriteIndexedColorPNG(stream, iterator,
                                    BooleanOption(options, kOptionExactPalette, true));
    if (format == kPictureFormatJPEG)
        return WriteJPEG(stream, iterator,
                         Int32Option(options, kOptionJPEGQuality, kDefaultJPEGQuality));
    // An RGBA TIFF has no palette, so `exact` is passed as plain false and no option is read.
    if (format == kPictureFormatTIFF)
        return sTIFFWriter ? sTIFFWriter(stream, iterator, false, false) : 0;
    if (format == kPictureFormatIndexedTIFF)
        return sTIFFWriter ? sTIFFWriter(stream, iterator, true,
                                         BooleanOption(options, kOptionExactPalette, true))
                           : 0;
    return 0;
}

} // namespace Sorvex
