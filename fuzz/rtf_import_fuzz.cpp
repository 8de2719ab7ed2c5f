// Imports RTF bytes as pasted data does: the bytes are transferred data, and the RTF translator
// puts them at the end of a text through the set-data message, the text asking the translator
// for its text access and pulling every run. The first byte chooses the format options. Bad
// input may throw the module's status; nothing may crash, hang or grow without bound.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "extensions/rtfio/rtf_translator.h"
#include "extensions/tests/rtfio/rtf_test_support.h"
#include "fuzz/fuzz_kernel.h"
#include "transfer/translator_registry/translator_registry.h"
#include "word/testing/styled_text_place.h"

namespace {

void SetBoolean(TMessage* m, uint32_t key, bool on) {
    TValue v(kTypeBoolean, uintptr_t(on ? 1 : 0));
    m->SetElement(key, &v, true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 1 || size > (1u << 18)) return 0;
    static TRtfInstalledTable* table =
        new TRtfInstalledTable(std::make_unique<CRTFControlWordTable>(RtfBuiltTableBytes()));
    (void)table;
    try {
        word_testing::TStyledTextPlace place;
        TToken text(*place.cluster, nullptr);
        TempRef<TRtfBytesTransfer> transfer(
            new TRtfBytesTransfer(std::string(reinterpret_cast<const char*>(data + 1), size - 1)));
        TempRef<TMessage> request(new TMessage(kMsgTranslate, nullptr));
        TValue flags(kTypeInt16, uintptr_t(0x0080));
        request->SetElement(kElemTranslateFlags, &flags, true);
        TValue channel(transfer.Get(), CTransfer::sClass.tag);
        request->SetElement(kElemTranslateTransfer, &channel, true);
        request->SetElement(kElemTranslateTargetToken, &text, true);
        SetBoolean(request.Get(), kElemImportCharFormat, data[0] & 1);
        SetBoolean(request.Get(), kElemImportParaFormat, data[0] & 2);
        SetBoolean(request.Get(), kElemImportStyleSheet, data[0] & 4);
        TempRef<CRTF> translator(new CRTF);
        try {
            translator->HandleTranslate(request.Get());
        } catch (CException* e) {
            e->Release();
        }
        if (gImportInProg) __builtin_trap();
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
