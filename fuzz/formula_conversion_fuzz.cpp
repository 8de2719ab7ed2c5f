// Converts old documents' formulas: the first two bytes give the length of the old code, which
// follows, and the old tokens come behind it, as they lay in the document. The formula belongs
// to the receiver of the formula world of the tests; old references name its parts, or items
// of its document (the stored references of the receiver's and "Other"'s items are 0x00000001
// and 0x00000002 high byte first). Old code and tokens that do not hold together must fail
// with an exception, never read past the buffers; what converts prints back as text.
#include "calc/formula/formula_conversion.h"
#include "calc/formula/formula_parser.h"
#include "calc/tests/formula/formula_components.h"
#include "core/kernel/exception.h"
#include "core/strings/str.h"
#include "fuzz/fuzz_kernel.h"
#include "fuzz/program_resources.h"
#include "storage/item_addresses/address.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr size_t kMaxInput = 8192;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 2 || size > kMaxInput) return 0;
    UseProgramResourcesOnce();
    TFormulaWorld world;
    const size_t codeLength = std::min<size_t>(data[0] | (data[1] << 8), size - 2);
    // Copies of exactly their sizes, so that a read past either is caught.
    const std::vector<uint8_t> code(data + 2, data + 2 + codeLength);
    const std::vector<uint8_t> tokens(data + 2 + codeLength, data + size);
    TFormulaConversion conversion;
    std::vector<uint8_t> newTokens, newCode;
    std::vector<TAddress> addresses;
    std::vector<uint32_t> parts;
    std::vector<int16_t> functions;
    try {
        conversion.SetOwner(TAddress(world.receiver, 0));
        conversion.ConvertTokens(tokens.data(), static_cast<int32_t>(tokens.size()), &newTokens);
        conversion.ConvertCode(code.data(), static_cast<int32_t>(code.size()), &newCode);
        conversion.GetReferenceList(&addresses, &parts);
        conversion.GetFunctionList(&functions);
    } catch (CException* e) {
        e->Release();
        return 0;
    }
    CStr text;
    try {
        CFormulaParser::DecompileCode(&text, TAddress(world.receiver, 0), newTokens.data(),
                                      static_cast<int32_t>(newTokens.size()),
                                      addresses.empty() ? nullptr : &addresses,
                                      parts.empty() ? nullptr : &parts, &functions, 0);
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
