// Printing stored formulas with a warm operator table: 10^5 prints of the tokens of
// "12+3.5*(7-2)/4^2+B2" back to text, against a plain C++ printer of the same tokens that
// writes the same text from a fixed operator table. The formula printer also asks the owner's
// component for the reference's text, looks operators up in the language's table and formats
// numbers with the settings: the peer shows what that costs.
#include "calc/formula/formula_code.h"
#include "calc/formula/formula_parser.h"
#include "calc/tests/formula/formula_components.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/script_services.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/type_registry.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"
#include "core/tests/test_domain_list.h"
#include "host/files/program_folder.h"
#include "core/kernel/module_resources.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Compiles one formula to tokens, then times two printers turning those tokens back into text. The
// kernel-based benchmark copies tokens, reference parts and function numbers out of the parser,
// and checks both printers against the source text before timing. The plain benchmark needs no
// kernel: it writes the same formula's tokens by hand and checks its printer on them. Tokens stand
// in the order of the text, brackets included, so printing is a single pass from left to right.
constexpr int kPrints = 100000;
const std::u16string kFormula = u"12+3.5*(7-2)/4^2+B2";

// The same tokens printed from a fixed table: integers, plain numbers, cell references of the
// receiver's parts and the arithmetic operators.
class TPlainPrinter {
public:
    explicit TPlainPrinter(std::vector<uint32_t> parts) : parts(std::move(parts)) {}

    // Returns a reference to the member buffer, which the next call overwrites. Clearing it keeps
    // the capacity, so repeated prints of one formula need not allocate for the buffer again.
    const std::u16string& Print(const std::vector<uint8_t>& tokens) {
        out.clear();
        // The loop header does not advance: each branch moves past its own payload, which is one
        // byte for a small integer or a reference, eight for a number and none for an operator.
        for (size_t at = 0; at < tokens.size();) {
            const int kind = tokens[at] >> kTokenVariantBits;
            const int variant = tokens[at] & 3;
            ++at;
            if (kind == kTokenInteger) {
                // Without variant 1 no value byte follows and the integer is 1.
                int32_t v = 1;
                if (variant == 1) v = tokens[at++];
                AppendAscii(std::to_string(v).c_str());
            } else if (kind == kTokenNumber) {
                double d;
                // The eight bytes may start at any offset, so they are copied rather than read
                // through a double pointer.
                std::memcpy(&d, tokens.data() + at, sizeof d);
                at += sizeof d;
                char text[32];
                // The format drops trailing zeros, so 3.5 prints as "3.5"; 15 digits with sign,
                // point and exponent fit well within 32 characters.
                std::snprintf(text, sizeof text, "%.15g", d);
                AppendAscii(text);
            } else if (kind == kTokenReference) {
                // The token's index counts from 1. A part is column * 1000 + row: 2002 gives
                // column 2, the letter B, and row 2, hence "B2". One letter covers columns 1 to
                // 26.
                const uint32_t part = parts[tokens[at++] - 1];
                out.push_back(static_cast<char16_t>(u'A' + part / 1000 - 1));
                AppendAscii(std::to_string(part % 1000).c_str());
            } else {
                out.push_back(Operator(kind));
            }
        }
        return out;
    }

private:
    static char16_t Operator(int id) {
        switch (id) {
        case 16:
            return u'(';
        case 17:
            return u')';
        case 33:
            return u'*';
        case 34:
            return u'/';
        case 36:
            return u'+';
        case 37:
            return u'-';
        // Kind 32 lands here, and so does any kind without a case of its own.
        default:
            return u'^';
        }
    }
    void AppendAscii(const char* text) {
        for (; *text; ++text)
            out.push_back(static_cast<char16_t>(*text));
    }

    std::vector<uint32_t> parts;
    std::u16string out;
};

// Holds what printing needs after the parser is cleaned up; reference tokens are indexes into the
// parts.
struct TCompiledFormula {
    std::vector<uint8_t> tokens;
    std::vector<uint32_t> parts;
    std::vector<int16_t> functions;
};

// The code stream is only there because Parse writes to it; the result comes from the parser's own
// token stream and lists, which are read before Cleanup.
TCompiledFormula CompileOnce(TFormulaWorld& world) {
    TempRef<TTempStream> in(new TTempStream);
    in->MarkText(kEncodingUnicode);
    in->Write(static_cast<int32_t>(kFormula.size() * 2), kFormula.data());
    TempRef<TTempStream> code(new TTempStream);
    CFormulaParser* parser = CFormulaParser::GetTextParser(0, 0);
    parser->SetReceiver(TAddress(world.receiver, 0));
    parser->Parse(in.Get(), code.Get());
    TCompiledFormula result;
    TTempStream* tokens = parser->TokenStream();
    result.tokens.resize(static_cast<size_t>(tokens->EoF()));
    // Reading starts at the current position, so the stream is rewound to fetch all its tokens.
    tokens->SetPos(0);
    tokens->Read(tokens->EoF(), result.tokens.data());
    std::vector<TAddress> addresses;
    parser->GetReferenceList(&addresses, &result.parts);
    parser->GetFunctionList(&result.functions);
    parser->Cleanup(false);
    return result;
}

void FormulaPrinter(benchmark::State& state) {
    CClassList::FirstStart();
    TConverterRegistrator::BuildHashTable();
    PinUILanguage("EN");
    {
        TTestDomainList domains(ProgramResourceFolder());
        TFormulaWorld world;
        try {
            const TCompiledFormula f = CompileOnce(world);
            const TAddress owner(world.receiver, 0);
            CStr text;
            auto print = [&] {
                CFormulaParser::DecompileCode(&text, owner, f.tokens.data(),
                                              static_cast<int32_t>(f.tokens.size()), nullptr,
                                              &f.parts, &f.functions, 0);
                return text.Len();
            };
            // Fills the operator table outside the timed loop and leaves in text the result
            // checked next.
            print();
            // Both printers get the same tokens and parts, so a difference lies in the printing
            // and not in the input.
            if (text.ToUTF16() != kFormula || TPlainPrinter(f.parts).Print(f.tokens) != kFormula)
                state.SkipWithError("the printers do not agree");
            for (auto _ : state) {
                int64_t total = 0;
                for (int i = 0; i < kPrints; ++i)
                    total += print();
                benchmark::DoNotOptimize(total);
            }
        } catch (CException* e) {
            e->Release();
            state.SkipWithError("the formula does not compile or print");
        }
    }
    // The parsers go after the world's block has ended but before the class list shuts down.
    CFormulaParser::FreeParsers();
    PinUILanguage("");
    CClassList::ShutDown();
}
BENCHMARK(FormulaPrinter)->Unit(benchmark::kMillisecond);

void PlainPrinter(benchmark::State& state) {
    // The tokens the formula compiler writes for the formula, with B2 as part 2002.
    std::vector<uint8_t> tokens;
    auto token = [&](int kind, int variant) {
        tokens.push_back(static_cast<uint8_t>((kind << kTokenVariantBits) | variant));
    };
    // The value takes one byte, so this form reaches 255 at most.
    auto integer = [&](uint8_t v) {
        token(kTokenInteger, 1);
        tokens.push_back(v);
    };
    integer(12);
    token(36, 0);
    token(kTokenNumber, kNumberPlain);
    const double d = 3.5;
    uint8_t b[sizeof d];
    // Copied in the machine's byte order, the order in which Print reads the number back.
    std::memcpy(b, &d, sizeof d);
    for (const uint8_t byte : b)
        tokens.push_back(byte);
    token(33, 0);
    token(16, 0);
    integer(7);
    token(37, 0);
    integer(2);
    token(17, 0);
    token(34, 0);
    integer(4);
    token(32, 0);
    integer(2);
    token(36, 0);
    token(kTokenReference, 0);
    // Index 1 selects the first and only part given to the printer below.
    tokens.push_back(1);
    TPlainPrinter printer({2002});
    if (printer.Print(tokens) != kFormula) state.SkipWithError("the plain printer is wrong");
    for (auto _ : state) {
        int64_t total = 0;
        for (int i = 0; i < kPrints; ++i)
            total += static_cast<int64_t>(printer.Print(tokens).size());
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(PlainPrinter)->Unit(benchmark::kMillisecond);

} // namespace
