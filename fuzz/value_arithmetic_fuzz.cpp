// Computes with values read from stored bytes, as cells and formulas of documents reach the
// arithmetic: the first byte picks the operation (and bit 7 the byte order), then two stored
// values follow. Every operation and comparison must end in a result or the system's exception.
#include <cstddef>
#include <cstdint>

#include "core/number_text/arithmetic.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/number_text/scan_value_info.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "fuzz/fuzz_kernel.h"

namespace {

constexpr int kLastOperation = 30; // a few past the last, which must be refused
constexpr uint8_t kByteOrderBit = 0x80;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    static TScanValueInfo settings(true);
    if (size == 0 || size > (1u << 16)) return 0;
    const int op = (data[0] & ~kByteOrderBit) % (kLastOperation + 1);
    TPtrStream stream(data + 1, static_cast<int32_t>(size - 1));
    stream.SetSex((data[0] & kByteOrderBit) != 0);
    try {
        TValue a;
        TValue b;
        stream >> a;
        stream >> b;
        TArithmetic::Compare(&a, &b, kArithLess, &settings);
        TArithmetic::Arithmetic(op, &a, &b, false, &settings);
        TArithmetic::Arithmetic(op, &a, &a, false, &settings);
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
