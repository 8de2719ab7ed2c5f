// Feeds raw bytes to the formula compiler and the readers of stored formulas: the first byte
// picks the reader, the rest is the data.
//   0: formula text (UTF-16) compiled by the text parser, in the language's notation
//   1: the same in SYLK notation, where a module reads references of objects not yet there
//   2: a stored token stream compiled again by the token parser, with a reference list of
//      three parts and a function list of the document's first functions
//   3: stored code converted to the machine's byte order (bit 0 of the second byte: from the
//      other order, bit 1: old format)
//   4: stored tokens measured and converted the same way
// The document names parts of "Other" (user-defined names); it and a second document "Book2"
// with "Sales" are open, so formulas may name either. What compiles is compiled again from its
// own tokens and must give the same code, and is compiled again for a receiver in Book2 (the
// references then move between the documents).
#include "calc/calculator/calc_interface.h"
#include "calc/formula/formula_code.h"
#include "calc/formula/formula_parser.h"
#include "calc/interpreter/interpreter.h"
#include "calc/module/calc_module_document.h"
#include "calc/reference/reference_desc.h"
#include "calc/tests/formula/formula_components.h"
#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/script_services.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/temp_stream.h"
#include "core/tests/test_domain_list.h"
#include "fuzz/fuzz_kernel.h"
#include "host/files/program_folder.h"
#include "core/kernel/module_resources.h"
#include "runtime/application/application.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct TCompiled {
    bool ok = false;
    Bytes code, tokens;
    std::vector<uint32_t> parts;
    std::vector<TAddress> addresses;
    std::vector<int16_t> functions;
};

// Compiles; with `release` the references go back to their components at once, else the
// caller gives them back (FreeReferences) once it has compiled the tokens again.
TCompiled Run(CFormulaParser* parser, TStream* in, bool release = true) {
    TCompiled result;
    TempRef<TTempStream> code(new TTempStream);
    try {
        parser->Parse(in, code.Get());
        result.code.resize(static_cast<size_t>(code->GetPos()));
        code->SetPos(0);
        if (!result.code.empty())
            code->Read(static_cast<int32_t>(result.code.size()), result.code.data());
        TTempStream* tokens = parser->TokenStream();
        result.tokens.resize(static_cast<size_t>(tokens->EoF()));
        tokens->SetPos(0);
        if (!result.tokens.empty())
            tokens->Read(static_cast<int32_t>(result.tokens.size()), result.tokens.data());
        parser->GetReferenceList(&result.addresses, &result.parts);
        parser->GetFunctionList(&result.functions);
        result.ok = true;
        parser->Cleanup(release);
    } catch (CException* e) {
        e->Release();
        // A failed parse leaves no code behind.
        if (code->EoF() != 0) __builtin_trap();
        parser->Cleanup(true);
    }
    return result;
}

void FreeReferences(TFormulaWorld& world, const TCompiled& c) {
    for (const TAddress& a : c.addresses)
        if (CCalcInterface* calc = CCalculator::CalcInterface(a.Object()))
            calc->FreeReference(a.Part());
    for (uint32_t part : c.parts)
        if (CCalcInterface* calc = CCalculator::CalcInterface(world.receiver))
            calc->FreeReference(part);
}

TCompiled Recompile(TFormulaWorld& world, const TCompiled& from, CObject* receiver = nullptr) {
    CFormulaParser* parser = CFormulaParser::GetTokenParser(0, 0);
    parser->SetReceiver(TAddress(receiver ? receiver : world.receiver, 0));
    parser->SetSourceContext(TAddress(world.receiver, 0),
                             from.addresses.empty() ? nullptr : &from.addresses,
                             from.addresses.empty() ? &from.parts : nullptr, &from.functions);
    TPtrStream in(from.tokens.data(), static_cast<int32_t>(from.tokens.size()));
    return Run(parser, &in);
}

void CompileText(TFormulaWorld& world, const uint8_t* data, size_t size, uint16_t flags) {
    CFormulaParser* parser = CFormulaParser::GetTextParser(flags, 0);
    parser->SetReceiver(TAddress(world.receiver, 0));
    TempRef<TTempStream> in(new TTempStream);
    in->MarkText(kEncodingUnicode);
    if (size >= 2) in->Write(static_cast<int32_t>(size & ~size_t{1}), data);
    const TCompiled c = Run(parser, in.Get(), false);
    if (!c.ok) return;
    if (!(flags & kParseSylk)) {
        const TCompiled again = Recompile(world, c);
        if (!again.ok || again.code != c.code || again.tokens != c.tokens) __builtin_trap();
        Recompile(world, c, world.sales);
    }
    FreeReferences(world, c);
}

void CompileTokens(TFormulaWorld& world, const uint8_t* data, size_t size) {
    TCompiled from;
    from.tokens.assign(data, data + size);
    from.parts = {1001, 2002, 0};
    from.functions = {1, 2, 3, 4};
    // The document numbers its functions as the text compiler meets them.
    CompileText(world, reinterpret_cast<const uint8_t*>(u"SUM(PI;IF(1;2);AND(1))"), 44, 0);
    Recompile(world, from);
}

void Convert(const uint8_t* data, size_t size, bool tokens) {
    if (size < 1) return;
    const bool other = data[0] & 1;
    const bool old = data[0] & 2;
    TPtrStream in(data + 1, static_cast<int32_t>(size - 1));
    in.SetSex(other != (std::endian::native == std::endian::big));
    Bytes out(size);
    TVListEleConvPB pb{&in, out.data(), static_cast<int32_t>(size - 1)};
    try {
        if (tokens) {
            int32_t length = -static_cast<int32_t>(size - 1);
            int maxFunction = 0, maxReference = 0;
            CFormulaParser::GetSizeInfo(&in, &length, &maxFunction, &maxReference);
            if (length < 0 || static_cast<size_t>(length) > size - 1) __builtin_trap();
            in.SetPos(0);
            CFormulaParser::EleConv(&pb, static_cast<int32_t>(size - 1), old);
        } else {
            CInterpreter::EleConv(&pb, static_cast<int32_t>(size - 1), old);
        }
        if (pb.left != 0 || pb.target != out.data() + size - 1) __builtin_trap();
    } catch (CException* e) {
        e->Release();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 1) return 0;
    static const bool language = [] {
        PinUILanguage("EN");
        return true;
    }();
    (void)language;
    // The modules that read references naming no object, and the uses of the virtual list.
    static CApplication* application = [] {
        auto* a = new CApplication;
        auto* module = new CCellModule;
        a->AddModule(module);
        module->Release();
        SetReferenceListUses(CCalcModule::ListUses());
        return a;
    }();
    (void)application;
    static TTestDomainList domains(ProgramResourceFolder());
    TFormulaWorld world;
    // Both documents are open while the input runs.
    struct TOpen {
        CApplication* application;
        TFormulaWorld& world;
        TOpen(CApplication* a, TFormulaWorld& w) : application(a), world(w) {
            application->AddDocument(world.document);
            application->AddDocument(world.book2);
        }
        ~TOpen() {
            application->RemoveDocument(world.document);
            application->RemoveDocument(world.book2);
        }
    } open(application, world);
    // User-defined names of "Other", one of them reading as an invalid reference.
    world.other->calc.named = {{u"TOTAL", 1}, {u"NET SUM", 2}, {u"PI", 3}, {u"BROKEN", 0}};
    world.document->UserNames(true)->Add(world.other, {u"Total", u"Net Sum", u"Pi", u"Broken"});
    switch (data[0] % 5) {
    case 0:
        CompileText(world, data + 1, size - 1, 0);
        break;
    case 1:
        CompileText(world, data + 1, size - 1, kParseSylk);
        break;
    case 2:
        CompileTokens(world, data + 1, size - 1);
        break;
    case 3:
        Convert(data + 1, size - 1, false);
        break;
    default:
        Convert(data + 1, size - 1, true);
        break;
    }
    return 0;
}
