// Feeds raw bytes, one character each, as formula text that calls the program's built-in
// functions: what compiles runs in the interpreter for a component of the formula world
// (whose cells answer numbers by their part), and every run must end with a value or a
// calculation error and the stack at its level.
#include "calc/formula/formula_code.h"
#include "calc/formula/formula_parser.h"
#include "calc/functions/calc_function_group.h"
#include "calc/functions/function_name_list.h"
#include "calc/interpreter/interpreter.h"
#include "calc/tests/formula/formula_components.h"
#include "core/kernel/exception.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/script_services.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/temp_stream.h"
#include "core/tests/test_domain_list.h"
#include "fuzz/fuzz_kernel.h"
#include "host/files/program_folder.h"
#include "runtime/application/threads/semaphore.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Formulas longer than this are not typed into a cell.
constexpr size_t kLongestFormula = 1024;

void Evaluate(TFormulaWorld& world, const std::u16string& text) {
    CFormulaParser* parser = CFormulaParser::GetTextParser(0, 0);
    parser->SetReceiver(TAddress(world.receiver, 0));
    TempRef<TTempStream> in(new TTempStream);
    in->MarkText(kEncodingUnicode);
    in->Write(static_cast<int32_t>(text.size() * 2), text.data());
    in->SetPos(0);
    TempRef<TTempStream> out(new TTempStream);
    std::vector<uint8_t> code;
    std::vector<uint32_t> parts;
    std::vector<TAddress> addresses;
    std::vector<int16_t> functions;
    try {
        parser->Parse(in.Get(), out.Get());
        code.resize(static_cast<size_t>(out->GetPos()));
        out->SetPos(0);
        if (!code.empty()) out->Read(static_cast<int32_t>(code.size()), code.data());
        TTempStream* tokens = parser->TokenStream();
        std::vector<uint8_t> tokenBytes(static_cast<size_t>(tokens->EoF()));
        tokens->SetPos(0);
        if (!tokenBytes.empty())
            tokens->Read(static_cast<int32_t>(tokenBytes.size()), tokenBytes.data());
        code.insert(code.end(), tokenBytes.begin(), tokenBytes.end());
        parser->GetReferenceList(&addresses, &parts);
        parser->GetFunctionList(&functions);
        parser->Cleanup(true);
    } catch (CException* e) {
        e->Release();
        parser->Cleanup(true);
        return;
    }
    std::vector<uint16_t> numbers(functions.begin(), functions.end());
    TInterpreterPB pb;
    pb.code = code.data();
    pb.length = static_cast<int32_t>(code.size());
    pb.parts = parts.empty() ? nullptr : parts.data();
    pb.referenceCount = static_cast<int32_t>(parts.size());
    pb.functions = numbers.empty() ? nullptr : numbers.data();
    pb.functionCount = static_cast<int32_t>(numbers.size());
    pb.object = world.receiver;
    pb.part = 1;
    TSemaphoreHolder hold(CInterpreter::SynchronizeSemaphore(), 0);
    const int32_t level = CInterpreter::CurrentLevel();
    try {
        CInterpreter::Interpret(&pb);
        if (CInterpreter::CurrentLevel() != level + 1) __builtin_trap();
        CInterpreter::Reset(level);
    } catch (CException* e) {
        e->Release();
        if (CInterpreter::CurrentLevel() != level) __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size > kLongestFormula) return 0;
    static const bool language = [] {
        PinUILanguage("EN");
        return true;
    }();
    (void)language;
    static TTestDomainList domains(ProgramResourceFolder());
    TFormulaWorld world;
    // The world's own functions of the same names give way to the program's.
    CFunctionNameList::Complete()->RemoveGroup(world.group);
    CCalcFunctionGroup::Install();
    Evaluate(world, std::u16string(data, data + size));
    CCalcFunctionGroup::Uninstall();
    CInterpreter::CloseStacks();
    return 0;
}
