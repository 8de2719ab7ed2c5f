// Feeds raw bytes to the reader of flattened values and messages, as stored data reaches them:
// the first byte picks the byte order and the reader, the rest is the stored form. Whatever
// reads back must write a stored form that reads back to the same stored form.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "fuzz/fuzz_kernel.h"

namespace {

std::vector<uint8_t> FlattenToBytes(const TValue& value, bool highByteFirst) {
    const int32_t size = value.FlattenSize();
    std::vector<uint8_t> buffer(static_cast<size_t>(size));
    TPtrStream out(buffer.data(), size, true);
    out.SetSex(highByteFirst);
    if (value.Flatten(&out) != size) __builtin_trap();
    return buffer;
}

// A value read back writes the very bytes it was written from.
void CheckRoundTrip(const TValue& value, bool highByteFirst) {
    if (!value.CanBeFlattened()) return;
    const std::vector<uint8_t> first = FlattenToBytes(value, highByteFirst);
    TPtrStream in(first.data(), static_cast<int32_t>(first.size()));
    in.SetSex(highByteFirst);
    TValue back;
    in >> back;
    if (FlattenToBytes(back, highByteFirst) != first) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size == 0 || size > (1u << 20)) return 0;
    const bool highByteFirst = data[0] & 1;
    const bool asMessage = data[0] & 2;
    TPtrStream stream(data + 1, static_cast<int32_t>(size - 1));
    stream.SetSex(highByteFirst);
    try {
        if (asMessage) {
            TMessage::Read(stream)->Release();
        } else {
            TValue value;
            stream >> value;
            CheckRoundTrip(value, highByteFirst);
        }
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
