// Feeds bytes as text typed into a field: the first byte picks the value the text changes (a
// percentage, a measure value whose allowed modes and mode come from its bits, a plain number)
// and the rest is UTF-16 in machine order, any length, any code units (lone surrogates too).
// The text is read on its own (Text2Value) and applied to the value (ChangeValue); a measure
// value is also stepped and shown. Every text must end in a value or in a status, never a crash.
#include "components/values/scaled_value.h"
#include "components/values/text_to_value.h"
#include "components/values/value_utilities.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/tests/test_domain_list.h"
#include "fuzz/fuzz_kernel.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

void ShowAndStep(TValue* value, bool up) {
    CStr text;
    TValueTextBlock block{value, nullptr, 0, &InsertValueSendProc,
                          reinterpret_cast<uintptr_t>(&text)};
    value->Manager()(kOpText, &block);
    const TValue direction(kTypeBoolean, up ? 1u : 0u);
    try {
        value->ChangeBy(&direction);
    } catch (CException* e) {
        e->Release(); // beyond the 32-bit amount
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    static TEnglishProgramResources* resources = new TEnglishProgramResources;
    (void)resources;
    if (size < 1) return 0;
    const uint8_t pick = data[0];
    std::u16string typed((size - 1) / 2, u'\0');
    if (!typed.empty()) std::memcpy(typed.data(), data + 1, typed.size() * 2);

    TValue parsed;
    TText2ValuePB pb;
    pb.text = typed.c_str();
    pb.end = static_cast<int32_t>(typed.size());
    pb.result = &parsed;
    TText2ValueReg::Text2Value(&pb);

    CStr* str = new CStr(typed.c_str());
    const TValue input(str, kTypeCStr);
    str->Release();
    TValue destination;
    switch (pick & 0x3) {
    case 0:
        destination.Set(kTypePercentage, 0u);
        break;
    case 1: {
        TMeasureValue m;
        m.absoluteType = kTypeFixed;
        m.kind = static_cast<int16_t>((pick >> 2) & 0x7);
        m.choice = static_cast<int16_t>((pick >> 5) % 3);
        destination.Set(kTypeMeasureValue, &m, sizeof m, false);
        break;
    }
    case 2:
        destination.Set(kTypeFixed, 0u);
        break;
    default:
        MakeMeasureValue(&destination, kTypeRelativeMeasure);
        break;
    }
    try {
        TText2ValueReg::ChangeValue(&input, &destination, 0, nullptr);
        TText2ValueReg::ChangeValue(&parsed, &destination, 0, nullptr);
        if (destination.Type() == kTypeMeasureValue || destination.Type() == kTypePercentage)
            ShowAndStep(&destination, (pick & 0x80) != 0);
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
