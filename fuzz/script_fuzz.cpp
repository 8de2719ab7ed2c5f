// Feeds bytes as a control script ('ScrC' block) and runs it for every event bit at once and for
// the message events with the first entry's first byte as the message code, on a control as the
// context, with a value already on the stack. A damaged block must end each run with an error
// status or quietly, within the run's step budget, never with a read past the block, a crash or
// a hang.
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "fuzz/fuzz_kernel.h"
#include "ui/scripts/script.h"
#include "ui/views/controls/controls.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size > 0x7FFF) return 0;
    // The exact bytes on the heap, so that a read past them is seen.
    std::vector<uint8_t> block(data, data + size);
    TempRef<CControl> control(new CControl);
    control->SetTag(0x1234);
    TempRef<CScript> script(new CScript(control.Get(), block.data(), static_cast<int32_t>(size)));
    const uint8_t code = size > 6 ? data[6] : 0;
    for (int bit = 31; bit >= 0; --bit)
        (void)script->HasHandler(1u << bit, code);
    // Every event at once, then the code's own events, each run within one step budget.
    for (const uint32_t mask : {0xFFFFFFFFu, 0x600u}) {
        try {
            script->ClearStack();
            const TValue seed(kTypeInt32, mask & 0xFF);
            script->Push(&seed, true);
            CScript::Execute(script.Get(), nullptr, control.Get(), mask, code);
        } catch (CException* e) {
            e->Release();
        }
    }
    script->ClearStack();
    return 0;
}
