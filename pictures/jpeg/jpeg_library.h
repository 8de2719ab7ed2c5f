// The glue between libjpeg and our streams and exceptions. No C++ exception may cross libjpeg's
// C frames, and libjpeg's error exit must not end the process: the error manager leaves by a
// long jump to the `setjmp` of the step that called libjpeg (RunStep), whose caller destroys the
// decompressor and throws 0x8011C818. The source manager reads the JPEG stream from a position
// of its own into a buffer of its own (several decompressors may read one stream), and never
// lets a stream exception through: a failing read or a skip past the end gives libjpeg the
// end-of-image bytes, and libjpeg completes the picture as it does truncated data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>

class TStream;

namespace JPEGLibrary {

// Any libjpeg error, a header that is not whole, a size beyond the limits.
constexpr int32_t kJPEGError = static_cast<int32_t>(0x8011C818);
// A colour space and component count of no known kind.
constexpr int32_t kJPEGNoKind = static_cast<int32_t>(0x8011C828);
// The libjpeg release the decompressor is made for.
constexpr int kLibraryVersion = 62;
// The most bytes a decoded picture may claim (width × height × components); a header beyond it
// is refused before anything is decompressed.
constexpr uint64_t kLargestPictureBytes = uint64_t(1) << 30;
// The working memory libjpeg may take besides the rows (a progressive picture keeps its
// coefficients); beyond it libjpeg fails.
constexpr long kLibraryMemoryLimit = 512L << 20;
// The bytes the source manager reads from the stream at a time.
constexpr int32_t kSourceBufferSize = 0x4000;

struct TErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
};

// Sets up the error manager from jpeg_std_error with the long-jump exit and silent messages.
jpeg_error_mgr* SetupErrorManager(TErrorManager* manager);

// Runs one step that calls libjpeg (a plain function holding no object with a destructor)
// under a `setjmp`; false when libjpeg left it by its error exit.
bool RunStep(TErrorManager* manager, void (*step)(void* context), void* context);

// The source manager: libjpeg's record first, then the stream and where its next unread byte
// lies.
struct TSource {
    jpeg_source_mgr base;
    TStream* stream = nullptr;
    int32_t position = 0;   // stream position after the bytes handed to libjpeg
    bool givingEnd = false; // libjpeg's buffer holds the end-of-image bytes, none of the stream
    uint8_t endOfImage[2] = {0xFF, 0xD9};
    uint8_t buffer[kSourceBufferSize];
};

// Clears the source and installs its routines in the decompressor.
void InstallSource(j_decompress_ptr info, TSource* source, TStream* stream);
// The stream position of libjpeg's next unread byte.
int32_t NextUnreadPosition(const TSource* source);
// Empties libjpeg's buffer: its next read starts at `position` of the stream.
void RestartAt(TSource* source, int32_t position);

// Reads the next byte through the source manager (filling its buffer when empty).
uint8_t NextByte(j_decompress_ptr info);
// Passes over n bytes through the source manager.
void SkipBytes(j_decompress_ptr info, long n);

} // namespace JPEGLibrary
