// Feeds raw bytes to the readers of flattened strings and access-key strings, as stored strings
// reach them: the first byte picks the reader flags, the rest is the flattened data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/strings/access_key_str.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/ptr_stream.h"
#include "core/strings/str.h"
#include "core/kernel/value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    const uint16_t flags = static_cast<uint16_t>(data[0] & 0x1E);
    // A copy of exactly the input's size, so that any overread is caught.
    std::vector<uint8_t> bytes(data + 1, data + size);
    const auto available = static_cast<int32_t>(bytes.size());
    for (int kind = 0; kind < 4; ++kind) {
        CStr* s = kind == 1 ? new CAccessKeyStr : new CStr;
        try {
            THandle h(bytes.data());
            if (kind == 3) {
                // The stream reader, in the order the first byte's top bit picks.
                TPtrStream stream(static_cast<const void*>(bytes.data()), available);
                stream.SetSex((data[0] & 0x80) != 0);
                s->Unflatten(&stream, available, kStrEncoding8Bit, flags);
                if (stream.GetPos() < 0 || stream.GetPos() > available) __builtin_trap();
            } else if (kind == 2) {
                s->Set("probe", 5, kStrEncoding8Bit);
                s->EqualFlattened(h, available, 3);
            } else {
                s->Unflatten(&h, available, kStrEncoding8Bit, flags);
                if (h.offset < 0 || h.offset > available) __builtin_trap();
                // What was read flattens and reads back the same.
                std::vector<uint8_t> again(static_cast<size_t>(s->FlattenSize(flags)));
                THandle w(again.data());
                s->Flatten(&w, static_cast<int32_t>(again.size()), flags);
                CStr* t = kind == 1 ? new CAccessKeyStr : new CStr;
                THandle r(again.data());
                t->Unflatten(&r, static_cast<int32_t>(again.size()), s->Encoding(), flags);
                if (!t->Equal(*s, 0)) __builtin_trap();
                t->Release();
                s->ToUTF8();
            }
        } catch (CException* e) {
            e->Release();
        }
        s->Release();
    }
    return 0;
}
