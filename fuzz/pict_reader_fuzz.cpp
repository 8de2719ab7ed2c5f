// Binds a picture reader to a storage item holding arbitrary bytes (read as a JPEG or PNG
// picture), asks for its description and makes a small screen representation, and a lazy
// stream of its data read whole. Only the system's exceptions may come out.
#include "core/kernel/exception.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "extensions/tests/Picture/test_bitmap_reader.h"
#include "fuzz/fuzz_kernel.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr size_t kMaxInput = 1 << 18;

void Exercise(TTestBitmapReader* reader, const uint8_t* data, size_t size) {
    RItem item;
    item.New(int32_t(size), 0);
    item.Record()->Write(0, data, int32_t(size));
    reader->Initialize(&item, nullptr, nullptr, nullptr, 0, 0);
    TTempPictReader access(reader->AcquireAccess());
    TPictDescription info;
    reader->GetInfo(nullptr, &info);
    TempRef<TStream> lazy(reader->AcquireLazyStream(nullptr));
    std::vector<uint8_t> back(size);
    lazy->SetPos(0);
    if (lazy->ReadMax(int32_t(size), back.data()) != int32_t(size)) __builtin_trap();
    TScreenRepDescription rep;
    rep.width = 16;
    rep.height = 12;
    RItem out;
    reader->CreateScreenRep(&out, &rep, nullptr, nullptr, nullptr, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 1 || size > kMaxInput) return 0;
    auto* reader = new TTestBitmapReader;
    try {
        Exercise(reader, data, size);
    } catch (CException* e) {
        e->Release();
    }
    reader->Release();
    return 0;
}
