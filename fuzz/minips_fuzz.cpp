// Runs random PostScript programs in the font programs' interpreter, to an error, the end or
// a step budget. The first byte chooses the form: bit 0 set puts the rest behind
// "currentfile eexec" as an eexec section, encrypted (bit 1: in hexadecimal) so that the rest
// is the decrypted program, or as it is (bit 2) so that random cipher bytes are decrypted.
// Every run ends with a PSException, a stream error or the end; never a crash, hang or leak.
#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/services/atom_tables.h"
#include "extensions/TPX/minips_core.h"
#include "extensions/TPX/minips_interpreter.h"
#include "fuzz/fuzz_kernel.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

constexpr int kStepBudget = 20000;

// Pulls objects itself, as the font reader does, and hands each to the interpreter.
class TBudgetInterpreter final
    : public Sorvex::XBase<Sorvex::TInterfaceList<MiniPS::IInterpreter>> {
public:
    TBudgetInterpreter(MiniPS::TContext& c, MiniPS::IInterpreter* inner) : context(c), inner(inner) {}
    void Run() override {
        for (int step = 0; step < kStepBudget; ++step) {
            MiniPS::IObjectSource* source = context.CurrentSource();
            if (!source) return;
            source->AddRef();
            TempRef<MiniPS::IObjectSource> held(source);
            MiniPS::TObject object;
            if (source->NextObject(object))
                ExecuteObject(object);
            else if (context.CurrentSource() == source)
                context.PopSource();
        }
    }
    void ExecuteObject(const MiniPS::TObject& object) override { inner->ExecuteObject(object); }

private:
    MiniPS::TContext& context;
    MiniPS::IInterpreter* inner;
};

std::string Encrypt(const uint8_t* data, size_t size, bool hex) {
    uint16_t r = 55665;
    std::string out;
    char digits[3];
    for (size_t i = 0; i < size + 4; ++i) {
        const uint8_t p = i < 4 ? 0 : data[i - 4];
        const auto c = static_cast<uint8_t>(p ^ (r >> 8));
        r = static_cast<uint16_t>((uint32_t{c} + r) * 52845u + 22719u);
        if (hex) {
            std::snprintf(digits, sizeof digits, "%02X", c);
            out += digits;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 1 || size > 1 << 16) return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;
    std::string program;
    if (!(mode & 1))
        program.assign(reinterpret_cast<const char*>(data), size);
    else if (mode & 4)
        program = "currentfile eexec\n" + std::string(reinterpret_cast<const char*>(data), size);
    else
        program = "currentfile eexec\n" + Encrypt(data, size, (mode & 2) != 0);
    TempRef<Sorvex::INameAtoms> atoms(new Sorvex::XNameAtoms);
    try {
        MiniPS::TContext context(atoms.Get());
        context.InstallOperators();
        TempRef<MiniPS::IInterpreter> inner(context.CreateInterpreter());
        TempRef<MiniPS::IInterpreter> budget(new TBudgetInterpreter(context, inner.Get()));
        TempRef<TStream> stream(
            new TPtrStream(program.data(), static_cast<int32_t>(program.size())));
        context.Run(stream.Get(), budget.Get());
    } catch (const MiniPS::PSException&) {
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
