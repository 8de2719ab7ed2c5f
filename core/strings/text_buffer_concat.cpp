// Appending strings to text buffers: the buffer lies below the strings, so its one operation
// that takes a string lives here.
#include "core/kernel/buffer.h"
#include "core/strings/str.h"

void TTextBuffer::Concat(const CStr& text) {
    if (Size() == 0) encoding = static_cast<uint16_t>(text.Encoding());
    const auto enc = static_cast<int16_t>(encoding);
    const int32_t need = text.EncodedSize(enc);
    if (need <= 0) return;
    const int32_t old = Size();
    SetSize(old + need);
    size = old + text.Get(static_cast<void*>(Data() + old), need, enc);
}
