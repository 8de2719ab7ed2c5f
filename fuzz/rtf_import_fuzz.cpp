// Imports RTF bytes as pasted data does: the bytes are transferred data, and the RTF translator
// puts them at the end of a text through the set-data message, the text asking the translator
// for its text access and pulling every run. The first byte chooses the format options. Bad
// input may throw the module's status; nothing may crash, hang or grow without bound.
#include <cstddef>
#include <cstdint>

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/transfer.h"
#include "core/kernel/value.h"
#include "extensions/rtfio/rtf_translator.h"
#include "extensions/tests/rtfio/rtf_test_support.h"
#include "fuzz/fuzz_kernel.h"
#include "transfer/translator_registry/translator_registry.h"
#include "word/testing/styled_text_place.h"

namespace {

// Transferred data of one flavour over the fuzzer's bytes.
class TBytesTransfer final : public CTransfer {
public:
    TBytesTransfer(const uint8_t* data, int32_t size) : data(data), size(size) {}
    CObject* GetStream(uint32_t, uint16_t) override {
        return new TPtrStream(const_cast<uint8_t*>(data), size);
    }

private:
    const uint8_t* data;
    int32_t size;
};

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
        TempRef<TBytesTransfer> transfer(
            new TBytesTransfer(data + 1, static_cast<int32_t>(size - 1)));
        TempRef<TMessage> request(new TMessage(kMsgTranslate, nullptr));
        TValue flags(kTypeInt16, uintptr_t(0x0080));
        request->SetElement(kElemTranslateFlags, &flags, true);
        TValue channel(transfer.Get(), CTransfer::sClass.tag);
        request->SetElement(kElemTranslateTransfer, &channel, true);
        request->SetElement(kElemTranslateTargetToken, &text, true);
        SetBoolean(request.Get(), kElemRtfCharFormat, data[0] & 1);
        SetBoolean(request.Get(), kElemRtfParaFormat, data[0] & 2);
        SetBoolean(request.Get(), kElemRtfStyleSheet, data[0] & 4);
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
