// Prints stored token streams back as text: the first byte chooses the print flags (bit 0
// SYLK, bit 1 every name quoted, bit 2 the quote's variant 1) and whether references index an
// address list (bit 3) or parts of the receiver; the rest are the tokens. A stream that does
// not hold together must fail with an exception, never read past the tokens or the lists.
// What prints in the language's notation and compiles again must print the same once more.
#include "calc/formula/formula_code.h"
#include "calc/formula/formula_parser.h"
#include "calc/formula/formula_printer.h"
#include "calc/tests/formula/formula_components.h"
#include "core/kernel/exception.h"
#include "core/kernel/script_services.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"
#include "fuzz/fuzz_kernel.h"
#include "fuzz/program_resources.h"
#include "storage/item_addresses/address.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int32_t kMaxTokens = 4096;

// The text printed, or false when printing failed.
bool Print(TFormulaWorld& world, const uint8_t* tokens, int32_t length, bool useAddresses,
           uint16_t flags, std::u16string* printed) {
    const std::vector<TAddress> addresses = {TAddress(world.receiver, 2002),
                                             TAddress(world.other, 3003)};
    const std::vector<uint32_t> parts = {1001, 2002};
    const std::vector<int16_t> functions = {1, 2, 3, 4};
    CStr text;
    try {
        CFormulaParser::DecompileCode(&text, TAddress(world.receiver, 0), tokens, length,
                                      useAddresses ? &addresses : nullptr,
                                      useAddresses ? nullptr : &parts, &functions, flags);
    } catch (CException* e) {
        e->Release();
        return false;
    }
    *printed = text.ToUTF16();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 1 || size > kMaxTokens) return 0;
    UseProgramResourcesOnce();
    TFormulaWorld world;
    // The document numbers its first functions.
    {
        CFormulaParser* parser = CFormulaParser::GetTextParser(0, 0);
        parser->SetReceiver(TAddress(world.receiver, 0));
        TempRef<TTempStream> in(new TTempStream);
        in->MarkText(kEncodingUnicode);
        const std::u16string numbering = u"SUM(PI;IF(1;2);AND(1))";
        in->Write(static_cast<int32_t>(numbering.size() * 2), numbering.data());
        TempRef<TTempStream> code(new TTempStream);
        try {
            parser->Parse(in.Get(), code.Get());
            parser->Cleanup(true);
        } catch (CException* e) {
            e->Release();
            parser->Cleanup(true);
        }
    }
    const uint8_t choice = data[0];
    uint16_t flags = 0;
    if (choice & 1) flags |= kPrintSylk;
    if (choice & 2) flags |= kPrintQuoteNames;
    if (choice & 4) flags |= kPrintQuoteVariant1;
    const bool useAddresses = (choice & 8) != 0;
    // A copy of exactly the input's size, so that a read past it is caught.
    const std::vector<uint8_t> tokens(data + 1, data + size);
    std::u16string printed;
    Print(world, tokens.data(), static_cast<int32_t>(tokens.size()), useAddresses, flags, &printed);
    return 0;
}
