// Feeds bytes as a 'Rule' resource of ruler descriptions: the first byte's low bit chooses the
// byte order, the rest is the stream (the names' encoding, the count, then the records). The
// descriptions read are validated, their properties read and set, their titles and texts
// taken, references to them converted and the list cloned and emptied. A damaged stream must
// end the reading quietly with the descriptions read so far, never in a crash.
#include "components/styles/ruler_desc.h"
#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/lists/use_var_list.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"
#include "fuzz/fuzz_kernel.h"
#include "storage/documents/mivo_document.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr uint32_t kTags[] = {kRulerPropUnit,        kRulerPropUnitsPerDiv, kRulerPropSubDivs,
                              kRulerPropGridSpacing, kRulerPropGridLines,   kRulerPropSelf,
                              kStylePropName};

void Exercise(CRulerDescList* list, int32_t index, uint8_t choice) {
    CRulerDesc* desc = list->DescAt(index);
    if (!desc) return;
    (void)desc->UnitIndex();
    (void)desc->GridSpacing();
    for (uint32_t tag : kTags) {
        TValue out;
        Guarded([&] { desc->GetProperty(tag, &out, nullptr, false); });
    }
    TValue title;
    Guarded([&] { desc->CollectTitle(&title); });
    const TValue set(kTypeInt16, static_cast<uint16_t>(static_cast<int16_t>(choice) - 64));
    Guarded([&] { desc->SetProperty(kTags[choice % 5], &set, nullptr); });
    Guarded([&] {
        const TValue reference(kTypeRulerDescRef, static_cast<uint32_t>(index));
        TempRef<TValue> text(reference.Convert(kTypeCStr, list));
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 12)) return 0;
    StartKernelOnce();
    auto* document = new CMivoDocument;
    auto* list = new CRulerDescList(document);
    {
        TempRef<TTempStream> stream(new TTempStream);
        if (size > 1) stream->Write(static_cast<int32_t>(size - 1), data + 1);
        stream->SetPos(0);
        stream->SetSex((data[0] & 1) != 0);
        list->ReadDescriptions(stream.Get());
    }
    const int32_t count = list->Elements() ? list->Elements()->Count() : 0;
    for (int32_t i = 1; i <= count; ++i)
        Guarded([&] { Exercise(list, i, data[size - 1]); });
    Guarded([&] {
        TClonePB pb;
        if (CObject* clone = list->Clone(&pb)) clone->Release();
    });
    for (int32_t i = 1; i <= count; ++i)
        Guarded([&] { list->DeleteStyle(i, (data[0] & 2) != 0); });
    list->Release();
    document->Release();
    return 0;
}
