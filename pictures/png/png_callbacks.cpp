/*
 * Joins libpng's C callbacks to C++ exceptions: RunStep sets the jump target, ReadData and Error
 * jump back to it, and ThrowFailure turns the step's false answer into an exception.
 */
#include "pictures/png/png_callbacks.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"

#include <csetjmp>

namespace PNGCallbacks {

void ReadData(png_structp png, png_bytep destination, size_t length) {
    if (length == 0) return;
    auto* input = static_cast<TPNGInput*>(png_get_io_ptr(png));
    bool failed = false;
    // The stream's exception is kept and its handler left normally before the long jump.
    try {
        if (!input || !input->stream || length > size_t(kStreamNoLimit)) ThrowError(kPNGError);
        // Another decoder may have moved the shared stream since this one's last read, so its own
        // position is restored first.
        if (input->stream->GetPos() != input->position) input->stream->SetPos(input->position);
        input->stream->Read(static_cast<int32_t>(length), destination);
        input->position += static_cast<int32_t>(length);
    } catch (...) {
        if (input) input->kept = std::current_exception();
        failed = true;
    }
    if (failed) png_longjmp(png, 1);
}

void Error(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void Warning(png_structp, png_const_charp) {}

bool RunStep(png_structp png, void (*step)(png_structp png, void* context), void* context) {
    // setjmp answers 0 when it is set and nonzero when a long jump arrives, so the second arrival
    // answers false.
    if (setjmp(png_jmpbuf(png))) return false;
    step(png, context);
    return true;
}

void ThrowFailure(TPNGInput& input) {
    if (input.kept) {
        std::exception_ptr kept = input.kept;
        input.kept = nullptr;
        std::rethrow_exception(kept);
    }
    ThrowError(kPNGError);
}

} // namespace PNGCallbacks
