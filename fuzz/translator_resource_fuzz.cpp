// Feeds raw bytes to the readers of the translator registry's resources: the first byte chooses
// a 'Tran' resource (loaded into a registry whose entries are then matched and listed) or an
// 'FTDe' resource (read into a dialog filter).
#include <cstddef>
#include <cstdint>

#include "core/kernel/buffer.h"
#include "core/kernel/exception.h"
#include "core/strings/str.h"
#include "fuzz/fuzz_kernel.h"
#include "transfer/translator_registry/translator_registry.h"

namespace {

void ReadTranslators(const uint8_t* data, int32_t size) {
    auto* registry = new CTranslators(true);
    registry->AddResourceData(data, size, "fuzz");
    for (int32_t i = 1; i <= registry->TranslatorCount(); ++i) {
        TFileMatch match;
        registry->GetFileMatch(i, &match);
        uint8_t detail[64];
        registry->GetDetail(i, kDetailCategory, detail, sizeof detail);
        if (CStr* category = registry->GetTextDetail(i, kDetailCategory, nullptr))
            category->Release();
    }
    TTextBuffer extension;
    extension.SetText(u"vlt");
    registry->ExtensionIsStationary(&extension);
    // Every entry against a source value of one type, listed for a dialog and then plainly.
    for (const uint8_t mode : {uint8_t{2}, uint8_t{0}}) {
        TMatchParams params;
        params.flags = kMatchSourceValue | kMatchTargetKind;
        params.options = kMatchAllowHidden | kMatchAllowClassless;
        params.listMask = 0xFFFF;
        params.mode = mode;
        params.sourceTypes.AddType(TTypeInfo{0x4C040, 0, 0});
        registry->Lookup(&params);
        CStr* filter = CStr::Create(nullptr, kStrEncodingUTF16);
        CStr* extensions = CStr::Create(nullptr, kStrEncodingUTF16);
        params.GetFileFilter(mode == 2, filter, extensions, nullptr);
        filter->Release();
        extensions->Release();
    }
    registry->Release();
}

void ReadDescriptions(const uint8_t* data, int32_t size) {
    CStr* filter = CStr::Create(nullptr, kStrEncodingUTF16);
    CStr* extensions = CStr::Create(nullptr, kStrEncodingUTF16);
    CStr* defaultExtension = CStr::Create(nullptr, kStrEncodingUTF16);
    TBuffer types;
    ReadFileTypeDescriptions(data, size, &types, filter, extensions, defaultExtension);
    filter->Release();
    extensions->Release();
    defaultExtension->Release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 1 || size > (1u << 20)) return 0;
    const auto n = static_cast<int32_t>(size - 1);
    try {
        if (data[0] & 1)
            ReadDescriptions(data + 1, n);
        else
            ReadTranslators(data + 1, n);
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
