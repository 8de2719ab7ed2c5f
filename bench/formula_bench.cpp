// Compiling formulas with warm parsers: 10^5 compilations of arithmetic text ("12+3.5*(7-2)/4
// ^2") into byte code and tokens, against a plain C++ recursive-descent compiler of the same
// arithmetic that writes the same code bytes, over the same text. The formula compiler also
// scans numbers with the settings, looks up operators, functions and references, and writes
// the tokens: the peer shows what that costs.
#include "calc/formula/formula_parser.h"
#include "calc/tests/formula/formula_components.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/script_services.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/type_registry.h"
#include "core/streams/temp_stream.h"
#include "core/tests/test_domain_list.h"
#include "host/files/program_folder.h"
#include "core/kernel/module_resources.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Times two compilers over one fixed formula, the kernel-based one only if their code matches byte
// for byte. That benchmark sets up its world, compiles once, reads the code back from the stream
// and compares it with the descent compiler's output before its timed loop starts. The descent
// compiler keeps the text, the position and the growing code in members shared by its mutually
// recursive methods, one method per precedence level.
constexpr int kCompilations = 100000;
const std::u16string kFormula = u"12+3.5*(7-2)/4^2";

// The same arithmetic by recursive descent, into the formula compiler's opcodes.
class TPlainCompiler {
public:
    // Emits postfix code, closed by 50. The formula above gives 25 bytes: 43 12, 41 and the eight
    // bytes of 3.5, 43 7, 43 2, 1, 2, 43 4, 43 2, 5, 3, 0, 50. The result is a copy, so the member
    // keeps its capacity for the next call.
    std::vector<uint8_t> Compile(const std::u16string& text) {
        s = &text;
        at = 0;
        code.clear();
        Sum();
        code.push_back(50);
        return code;
    }

private:
    void Sum() {
        Term();
        // Looping instead of recursing groups equal precedence to the left: 7-2-1 subtracts 2
        // first. The opcode waits until the right operand's code is out.
        while (at < s->size() && ((*s)[at] == u'+' || (*s)[at] == u'-')) {
            const bool plus = (*s)[at++] == u'+';
            Term();
            code.push_back(plus ? 0 : 1);
        }
    }
    void Term() {
        Power();
        while (at < s->size() && ((*s)[at] == u'*' || (*s)[at] == u'/')) {
            const bool times = (*s)[at++] == u'*';
            Power();
            code.push_back(times ? 2 : 3);
        }
    }
    void Power() {
        Operand();
        // Powers group to the left as well: 2^3^2 compiles as (2^3)^2.
        while (at < s->size() && (*s)[at] == u'^') {
            ++at;
            Operand();
            code.push_back(5);
        }
    }
    void Operand() {
        if (at < s->size() && (*s)[at] == u'(') {
            ++at;
            Sum();
            ++at;
            return;
        }
        int64_t whole = 0;
        double fraction = 0, scale = 1;
        bool point = false;
        while (at < s->size()) {
            const char16_t c = (*s)[at];
            if (c == u'.' && !point) {
                point = true;
            } else if (c >= u'0' && c <= u'9') {
                // The scale shrinks before it is used, so the 5 of 3.5 adds 5 * 0.1.
                if (point)
                    fraction += (c - u'0') * (scale /= 10);
                else
                    whole = whole * 10 + (c - u'0');
            } else {
                break;
            }
            ++at;
        }
        // The two-byte form holds whole numbers up to 127; 128 or 3.5 becomes 41 and a double's
        // eight bytes in the machine's order.
        if (!point && whole <= 127) {
            code.push_back(43);
            code.push_back(static_cast<uint8_t>(whole));
            return;
        }
        const double d = static_cast<double>(whole) + fraction;
        code.push_back(41);
        const auto* b = reinterpret_cast<const uint8_t*>(&d);
        code.insert(code.end(), b, b + sizeof d);
    }

    const std::u16string* s = nullptr;
    size_t at = 0;
    std::vector<uint8_t> code;
};

void FormulaCompiler(benchmark::State& state) {
    CClassList::FirstStart();
    TConverterRegistrator::BuildHashTable();
    PinUILanguage("EN");
    {
        TTestDomainList domains(ProgramResourceFolder());
        TFormulaWorld world;
        TempRef<TTempStream> in(new TTempStream);
        in->MarkText(kEncodingUnicode);
        in->Write(static_cast<int32_t>(kFormula.size() * 2), kFormula.data());
        TempRef<TTempStream> code(new TTempStream);
        CFormulaParser* parser = CFormulaParser::GetTextParser(0, 0);
        const TAddress receiver(world.receiver, 0);
        auto compile = [&] {
            parser->SetReceiver(receiver);
            // Rewinding makes each pass overwrite the last, so the position after Parse is the
            // length of this pass's code.
            code->SetPos(0);
            parser->Parse(in.Get(), code.Get());
            const int32_t length = code->GetPos();
            parser->Cleanup(false);
            return length;
        };
        try {
            // This untimed run warms the parser and supplies the bytes to compare; after a
            // mismatch SkipWithError keeps the timed loop from running.
            const int32_t length = compile();
            std::vector<uint8_t> bytes(static_cast<size_t>(length));
            code->SetPos(0);
            code->Read(length, bytes.data());
            if (bytes != TPlainCompiler().Compile(kFormula))
                state.SkipWithError("the compilers do not agree");
            for (auto _ : state) {
                int64_t total = 0;
                // One benchmark iteration is the whole batch, so a reported 1 ms means 10 ns per
                // compilation.
                for (int i = 0; i < kCompilations; ++i)
                    total += compile();
                benchmark::DoNotOptimize(total);
            }
        } catch (CException* e) {
            // The error code is copied out before the exception is released; other exception
            // classes report 0.
            const int32_t status = e->IsA(kCErrorExceptionClassTag)
                                       ? static_cast<CErrorException*>(e)->ErrorCode()
                                       : 0;
            e->Release();
            state.SkipWithError(
                ("the formula does not compile: " + std::to_string(status)).c_str());
        }
    }
    PinUILanguage("");
    CClassList::ShutDown();
}
BENCHMARK(FormulaCompiler)->Unit(benchmark::kMillisecond);

void PlainCompiler(benchmark::State& state) {
    TPlainCompiler compiler;
    for (auto _ : state) {
        int64_t total = 0;
        for (int i = 0; i < kCompilations; ++i)
            total += static_cast<int64_t>(compiler.Compile(kFormula).size());
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(PlainCompiler)->Unit(benchmark::kMillisecond);

} // namespace
