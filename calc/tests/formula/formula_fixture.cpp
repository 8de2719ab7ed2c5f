/*
 * Compiles, recompiles and prints formulas against an object world that is rebuilt for each test.
 * Compile starts from text, while Recompile feeds the tokens and reference lists of an earlier
 * result back through the parser. Both end in Run, which gathers the parser's output or its error
 * into one TCompiled. Print turns such a result back into text, and the free functions at the end
 * build byte sequences.
 */
#include "calc/tests/formula/formula_fixture.h"

#include "core/kernel/exception.h"
#include "core/kernel/script_services.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"
#include "host/files/program_folder.h"
#include "core/kernel/module_resources.h"

#include <cstring>

void FormulaTest::SetUp() {
    KernelTest::SetUp();
    PinUILanguage("EN");
    domains = std::make_unique<TTestDomainList>(ProgramResourceFolder());
    world = std::make_unique<TFormulaWorld>();
    receiver = world->receiver;
    other = world->other;
    group = world->group;
}

void FormulaTest::TearDown() {
    // Undoes SetUp in reverse order, so the world is destroyed while the domain list still exists.
    world.reset();
    domains.reset();
    PinUILanguage("");
    KernelTest::TearDown();
}

TCompiled FormulaTest::Run(CFormulaParser* parser, const std::vector<uint8_t>& input, bool text) {
    TCompiled result;
    TempRef<TTempStream> in(new TTempStream);
    if (text) in->MarkText(kEncodingUnicode);
    if (!input.empty()) in->Write(static_cast<int32_t>(input.size()), input.data());
    TempRef<TTempStream> code(new TTempStream);
    try {
        parser->Parse(in.Get(), code.Get());
        // The position after Parse gives the code length, so it must be taken before SetPos(0)
        // rewinds the stream.
        const int32_t n = code->GetPos();
        result.code.resize(static_cast<size_t>(n));
        code->SetPos(0);
        if (n > 0) code->Read(n, result.code.data());
        TTempStream* tokens = parser->TokenStream();
        // The token length comes from the stream's end, so it doesn't depend on where the parser
        // left the position.
        const int32_t t = tokens->EoF();
        result.tokens.resize(static_cast<size_t>(t));
        tokens->SetPos(0);
        if (t > 0) tokens->Read(t, result.tokens.data());
        parser->GetReferenceList(&result.addresses, &result.parts);
        parser->GetFunctionList(&result.functions);
        result.resultFlags = parser->ResultFlags();
        parser->Cleanup(false);
    } catch (CException* e) {
        // A failure that carries no status must not read as success.
        result.status = e->IsA(kCErrorExceptionClassTag)
                            ? static_cast<CErrorException*>(e)->ErrorCode()
                            : kStatusNotAnError;
        if (e->IsA(kCTextErrorExceptionClassTag)) {
            result.start = static_cast<CTextErrorException*>(e)->Start();
            result.end = static_cast<CTextErrorException*>(e)->End();
        }
        // The status and the error range must be copied out before this release.
        e->Release();
        // EXPECT_EQ records a failure and carries on, so the cleanup below still runs.
        EXPECT_EQ(code->EoF(), 0) << "a failed parse leaves no code";
        parser->Cleanup(true);
    }
    return result;
}

TCompiled FormulaTest::Compile(const std::u16string& text, uint16_t flags, CObject* at) {
    CFormulaParser* parser = CFormulaParser::GetTextParser(flags, 0);
    parser->SetReceiver(TAddress(at ? at : receiver, 0));
    // Two bytes per UTF-16 unit, without a terminator: "A1" gives four bytes.
    std::vector<uint8_t> bytes(text.size() * 2);
    std::memcpy(bytes.data(), text.data(), bytes.size());
    return Run(parser, bytes, true);
}

TCompiled FormulaTest::Recompile(const TCompiled& from, uint16_t flags, CObject* at,
                                 CObject* sourceAt) {
    CFormulaParser* parser = CFormulaParser::GetTokenParser(flags, 0);
    parser->SetReceiver(TAddress(at ? at : receiver, 0));
    // Passes either the addresses or, when there are none, the parts, but not both.
    parser->SetSourceContext(TAddress(sourceAt ? sourceAt : receiver, 0),
                             from.addresses.empty() ? nullptr : &from.addresses,
                             from.addresses.empty() ? &from.parts : nullptr, &from.functions);
    return Run(parser, from.tokens, false);
}

std::u16string FormulaTest::Print(const TCompiled& c, uint16_t flags) {
    CStr text;
    // Always prints relative to receiver, even for a result compiled at another object. Empty
    // lists are passed as null.
    CFormulaParser::DecompileCode(
        &text, TAddress(receiver, 0), c.tokens.data(), static_cast<int32_t>(c.tokens.size()),
        c.addresses.empty() ? nullptr : &c.addresses, c.parts.empty() ? nullptr : &c.parts,
        c.functions.empty() ? nullptr : &c.functions, flags);
    return text.ToUTF16();
}

// Bytes keep the host's order: Word(258) gives 02 01 on a little-endian machine.
std::vector<uint8_t> Word(int16_t v) {
    std::vector<uint8_t> b(2);
    std::memcpy(b.data(), &v, 2);
    return b;
}

std::vector<uint8_t> Long(int32_t v) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

// Keeps argument order and adds no padding, so Join({Word(1), Long(2)}) is six bytes long.
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}
