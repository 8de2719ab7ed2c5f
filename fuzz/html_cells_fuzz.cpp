// Feeds raw bytes to the reader of an exported table's intermediate cell stream: the first byte
// picks the byte order, the rest is cells one after another. Every cell read is flattened again
// and must give back the bytes it was read from; the reader stops at a kind it does not make.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "extensions/ZHQ/elements/table_cells.h"
#include "fuzz/fuzz_kernel.h"

namespace {

// A table of a sheet has at most this many cells in one run of the fuzzer.
constexpr int kMaxCells = 4096;
constexpr size_t kLargestCell = 85;

struct TCellHold {
    TTableCell* cell;
    ~TCellHold() { cell->Release(); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 1 || size > (1u << 20)) return 0;
    const bool highByteFirst = (data[0] & 1) != 0;
    const uint8_t* cells = data + 1;
    const int32_t length = static_cast<int32_t>(size - 1);
    TPtrStream in(cells, length);
    in.SetSex(highByteFirst);
    Guarded([&] {
        for (int count = 0; count < kMaxCells; ++count) {
            const int32_t start = in.GetPos();
            TTableCell* read = ReadTableCell(&in);
            if (!read) {
                if (in.GetPos() != start) __builtin_trap();
                return;
            }
            TCellHold hold{read};
            const int32_t end = in.GetPos();
            if (end <= start || static_cast<size_t>(end - start) > kLargestCell) __builtin_trap();
            uint8_t again[kLargestCell];
            TPtrStream out(again, static_cast<int32_t>(sizeof again), true);
            out.SetSex(highByteFirst);
            read->Flatten(&out);
            out.Flush();
            if (out.GetPos() != end - start ||
                std::memcmp(again, cells + start, static_cast<size_t>(end - start)) != 0)
                __builtin_trap();
            (void)read->StartsRow();
        }
    });
    return 0;
}
