// Drives the footnote flattener and the plain-text export from a text access scripted by the
// input, as a damaged source would deliver it: runs whose lengths lie, pieces larger than
// asked for, anchors without footnotes, footnotes of footnotes, and footnote texts that never
// end. The flattener never hands an anchor on as an anchor, and the export stops within its run
// budget with a status, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "core/streams/temp_stream.h"
#include "fuzz/fuzz_kernel.h"
#include "transfer/export/plain_text_export.h"
#include "transfer/tests/text_export/scripted_text.h"
#include "transfer/text_export/text_access.h"

namespace {

using TransferTest::TScript;
using TransferTest::TScriptRun;

constexpr int kFlattenerFuzzDepth = 3;
constexpr int32_t kFlattenerFuzzRuns = 2048;
constexpr int32_t kFlattenerFuzzSteps = 4096;

class TFlattenerFuzzInput {
public:
    TFlattenerFuzzInput(const uint8_t* d, size_t n) : data(d), size(n) {}
    bool More() const { return at < size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }

private:
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

// Per run: a kind byte (bit 0 an anchor, bit 1 a lying length, bit 2 an answer larger than
// asked, bit 3 an endless footnote, bit 4 the end of this text), a length byte, then that many
// characters (one byte each, 0x80 and above mapped beyond ASCII).
std::shared_ptr<const TScript> ReadFlattenerScript(TFlattenerFuzzInput* in, int depth) {
    auto script = std::make_shared<TScript>();
    script->footnotes = (in->Byte() & 1) == 0;
    while (in->More() && script->runs.size() < 64) {
        const uint8_t kind = in->Byte();
        if (kind & 0x10) break;
        TScriptRun run;
        const uint8_t length = in->Byte();
        for (uint8_t i = 0; i < length && in->More(); ++i) {
            const uint8_t c = in->Byte();
            run.text.push_back(c < 0x80 ? char16_t(c) : char16_t(0x00A0 + c * 7));
        }
        if (kind & 0x02) run.declaredLength = in->Byte() * 37;
        if (kind & 0x04) run.overAnswer = 1 + (kind >> 5);
        if (kind & 0x01) {
            run.kind = kTextRunFootnote;
            if (depth < kFlattenerFuzzDepth && !(kind & 0x80)) {
                auto note = std::const_pointer_cast<TScript>(ReadFlattenerScript(in, depth + 1));
                note->endless = (kind & 0x08) != 0;
                run.note = note;
            }
        }
        script->runs.push_back(std::move(run));
    }
    return script;
}

void WalkFlattener(CTextAccess* text) {
    const uint32_t none[] = {0};
    TempRef<CTextAccess> flat(text->AcquireWrapper(none));
    // An access without footnote information is read as it is, anchors and all.
    const bool flattened = flat->IsA(kCFootnoteFlattenerClassTag);
    TTextRunDesc run;
    uint16_t buffer[64];
    for (int32_t step = 0; step < kFlattenerFuzzSteps && flat->PlusPlus(&run); ++step) {
        if (flattened && run.kind == kTextRunFootnote) __builtin_trap();
        (void)flat->GetCharacters(0, buffer, 64);
        if (flat->ProgressUnitsRemaining() < 0) __builtin_trap();
        (void)flat->More();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 2) return 0;
    TFlattenerFuzzInput in(data + 1, size - 1);
    const std::shared_ptr<const TScript> script = ReadFlattenerScript(&in, 0);
    try {
        TempRef<TransferTest::CScriptedTextAccess> text(
            new TransferTest::CScriptedTextAccess(script));
        WalkFlattener(text.Get());
        TempRef<CPlainTextExport> exporter(new CPlainTextExport);
        TRecord options;
        TValue option(kTypeIndex, static_cast<uintptr_t>(1 + data[0] % 6));
        options.SetElement(kElemPlainTextOption, &option, true);
        exporter->ReadOptions(&options, false);
        exporter->SetMostRuns(kFlattenerFuzzRuns);
        TempRef<TransferTest::CScriptedTextAccess> again(
            new TransferTest::CScriptedTextAccess(script));
        TempRef<TTempStream> stream(new TTempStream);
        exporter->ExportThroughRuns(again.Get(), stream.Get(), nullptr);
    } catch (CException* x) {
        x->Release();
    }
    return 0;
}
