// The functions through which libpng reads a PNG picture from one of our streams and reports its
// errors. No C++ exception may cross libpng's frames: the error function leaves by libpng's long
// jump to the `setjmp` of the step that called libpng, and the read function keeps the stream's
// exception in the input record and leaves the same way. The caller of the step then throws the
// kept exception, or 0x80121018 for an error of libpng itself.
#pragma once

#include <png.h>

#include <cstdint>
#include <exception>

class TStream;

namespace PNGCallbacks {

// libpng reports an error; also the status of a header that cannot be read.
constexpr int32_t kPNGError = static_cast<int32_t>(0x80121018);

// libpng's input pointer: the stream it reads, where its next byte lies, and the exception a
// read failed with. Several decoders may share one stream (a bitmap, its conversions, their
// pixel streams): each reads from its own place.
struct TPNGInput {
    TStream* stream = nullptr;
    int32_t position = 0;
    std::exception_ptr kept;
};

// Fills the buffer with the next `length` bytes of the input's stream; a stream that cannot give
// them keeps its exception in the input and ends the libpng call.
void ReadData(png_structp png, png_bytep destination, size_t length);
// Leaves libpng by its long jump; never returns.
[[noreturn]] void Error(png_structp png, png_const_charp message);
// Ignores the warning: libpng goes on decoding.
void Warning(png_structp png, png_const_charp message);

// Runs one libpng step (a plain function calling libpng, holding no object with a destructor)
// under a `setjmp`; answers false when libpng left it by its long jump.
bool RunStep(png_structp png, void (*step)(png_structp png, void* context), void* context);

// After a failed step: throws the exception the input kept (clearing it), else kPNGError.
[[noreturn]] void ThrowFailure(TPNGInput& input);

} // namespace PNGCallbacks
