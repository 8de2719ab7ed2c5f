// Reads compound files from bytes and walks every storage and stream to its end: damaged files
// must answer "not a compound file" or "damaged", never abort, hang or allocate by their sizes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "host/compound_files/compound_file.h"

namespace {

// Larger inputs add nothing the smaller ones do not reach, and only slow the run.
constexpr size_t kMostBytes = 1 << 20;

using HostCompound::TResult;

TResult Walk(HostCompound::TStorage& storage) {
    std::vector<HostCompound::TElement> elements;
    if (TResult result = storage.Elements(&elements); result != TResult::kOk) return result;
    static uint8_t chunk[4096];
    for (const auto& element : elements) {
        if (element.isStorage) {
            std::shared_ptr<HostCompound::TStorage> child;
            TResult result = storage.OpenStorage(element.name, &child);
            if (result == TResult::kOk) result = Walk(*child);
            if (result != TResult::kOk) return result;
            continue;
        }
        std::shared_ptr<HostCompound::TStream> stream;
        if (TResult result = storage.OpenStream(element.name, &stream); result != TResult::kOk)
            return result;
        for (uint64_t position = 0; position < stream->Size();) {
            size_t done = 0;
            if (TResult result = stream->Read(position, chunk, sizeof chunk, &done);
                result != TResult::kOk)
                return result;
            if (done == 0) std::abort(); // a stream that stops before its size without a failure
            position += done;
        }
    }
    return TResult::kOk;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMostBytes) return 0;
    std::shared_ptr<HostCompound::TStorage> root;
    const TResult result = HostCompound::OpenBytes(data, size, &root);
    if (result == TResult::kOk) {
        const TResult walked = Walk(*root);
        // Names that share their case-folded form may hide one another: not found is no fault.
        if (walked != TResult::kOk && walked != TResult::kDamaged && walked != TResult::kNotFound)
            std::abort();
    } else if (result != TResult::kNotCompoundFile && result != TResult::kDamaged) {
        std::abort();
    }
    return 0;
}
