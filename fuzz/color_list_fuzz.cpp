// Feeds bytes as a document's stored colours. With the first byte's top bit set the rest is a
// stored sheet of colours, read as the initial colour resource is; otherwise it is split into
// the own records of three colour entries (elements: entry, tag, type, length, data, so that
// every element may have any type and size) with flag words and bases taken from the bytes.
// The colours are validated, named, titled, their properties read and written back, held as
// extern uses and given back, their references written and released, and the list cloned and
// separated from its document. Damaged records must end in the system's own answers, never in a
// crash, and the use counts must stay in step.
#include "components/styles/color_list.h"
#include "components/styles/docu_color.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/lists/use_var_list.h"
#include "core/streams/stream_kinds.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"
#include "fuzz/fuzz_kernel.h"
#include "graphics/shapes/shape_title.h"
#include "storage/documents/mivo_document.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kTags[] = {kColorPropValue,     kColorPropKind,
                              kColorPropOverprint, kColorPropExternCount,
                              kColorPropGroup,     kColorPropExternUse,
                              kColorPropSelf,      kColorPropModel,
                              kStylePropName,      0x12345};
constexpr uint32_t kTypes[] = {
    kTypeDirectColor, kTypeInt16,    kTypeBoolean,   kTypeInt32, kTypeEnumeration,
    kTypeRGBColor,    kTypeColorRef, kTypeGreyColor, kTypeInt8,  0};

// The bytes as a stored sheet: the kind, the encoding and the count come from the bytes too.
void ReadSheet(CColorList* list, const uint8_t* data, size_t size) {
    TempRef<TBufferStream> stream(new TBufferStream(static_cast<int32_t>(size), false));
    if (size) std::memcpy(stream->Buffer(nullptr), data, size);
    Guarded([&] { list->CreateFromStream(stream.Get()); });
}

void Records(const uint8_t* data, size_t size, std::vector<uint8_t> records[3]) {
    TTaggedMallocAccess made[3] = {TTaggedMallocAccess(0), TTaggedMallocAccess(0),
                                   TTaggedMallocAccess(0)};
    size_t at = 4;
    while (at + 4 <= size) {
        const uint8_t which = data[at] % 3;
        const uint32_t tag = kTags[data[at + 1] % std::size(kTags)];
        const uint32_t type = kTypes[data[at + 2] % std::size(kTypes)];
        const size_t n = std::min<size_t>(data[at + 3] % 24, size - at - 4);
        at += 4;
        Guarded([&] { made[which].SetTypedData(tag, type, data + at, static_cast<uint32_t>(n)); });
        at += n;
    }
    for (int k = 0; k < 3; ++k)
        records[k].assign(made[k].Buffer(), made[k].Buffer() + made[k].BufferSize());
}

void Exercise(CColorList* list, CMivoDocument* document, int32_t index, uint8_t mode) {
    CDocuColor* colour = list->ColorAt(index);
    if (!colour) return;
    colour->Color();
    colour->ColorKind();
    colour->Overprint();
    Guarded([&] {
        CStr name;
        list->ColorName(static_cast<int16_t>(index), &name);
    });
    Guarded([&] {
        TValue title;
        colour->CollectTitle(&title);
        // The receiver of a title owns its name (and its swatch).
        title.ConvertToSingle();
        if (title.Type() == kTypeIconTitle && title.payload)
            if (auto* t = reinterpret_cast<TIconTitle*>(title.payload); t->name) {
                t->name->Release();
                t->name = nullptr;
            }
        if (title.Type() == kTypeIconShapeTitle && title.payload)
            ReleaseIconShapeTitle(*reinterpret_cast<TIconShapeTitle*>(title.payload));
    });
    for (uint32_t tag : kTags) {
        TValue out;
        Guarded([&] { colour->GetProperty(tag, &out, nullptr, false); });
        out.ConvertToSingle();
        Guarded([&] { colour->SetProperty(tag, out.IsEmpty() ? nullptr : &out, nullptr); });
    }
    // Held as an extern use and given back, as pictures do.
    if (mode & 1) {
        Guarded([&] { list->UseExternAt(index); });
        Guarded([&] { list->DeleteExternAt(index); });
    }
    // A reference written with the document holds a use until it is released.
    if ((mode & 2) && list->Elements()->ElementValid(index)) {
        TValue reference(kTypeColorRef, StyleReference(0, index));
        Guarded([&] {
            TempRef<TTempStream> stream(new TTempStream);
            reference.Flatten(stream.Get(), 0, document);
            const int32_t length = stream->EoF();
            std::vector<uint8_t> stored(static_cast<size_t>(std::max(length, 1)));
            stream->SetPos(0);
            if (length > 0) stream->Read(length, stored.data());
            THandle bytes(stored.data());
            TCloneFlattenedBlock release{};
            release.data = &bytes;
            release.length = length;
            release.destination = document;
            TTypeRegistrator::LookupManager(kTypeColorRef)(kOpReleaseFlattened, &release);
        });
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > (1u << 12)) return 0;
    StartKernelOnce();
    auto* document = new CMivoDocument;
    auto* list = new CColorList(nullptr, 0);
    list->AttachToDocument(document);
    std::vector<int32_t> indexes;
    if (data[0] & 0x80) {
        ReadSheet(list, data + 1, size - 1);
        for (int32_t i = 1; i <= list->Elements()->Count(); ++i)
            if (list->Elements()->ElementValid(i)) indexes.push_back(i);
    } else {
        std::vector<uint8_t> records[3];
        Records(data, size, records);
        CStr names[3] = {CStr(u"Black"), CStr(u"Sky"), CStr(u" ")};
        for (int k = 0; k < 3; ++k) {
            const bool named = (data[1] >> k) & 1;
            const int32_t base = k > 0 ? (data[2] >> (2 * k)) & 3 : 0;
            const auto flags = static_cast<uint16_t>(data[3] & (k == 0 ? 0x7F : 0x0F));
            Guarded([&] {
                indexes.push_back(list->AddStyleElement(
                    kCDocuColorClassTag, base, named ? &names[k] : nullptr, records[k].data(),
                    static_cast<uint32_t>(records[k].size()), flags));
            });
        }
    }
    for (size_t k = 0; k < indexes.size() && k < 3; ++k)
        list->SetStandardIndex(static_cast<int>(k), static_cast<int16_t>(indexes[k]));
    for (int32_t index : indexes)
        Guarded([&] { Exercise(list, document, index, data[size - 1]); });
    Guarded([&] {
        TClonePB pb;
        if (CObject* clone = list->Clone(&pb)) clone->Release();
    });
    Guarded([&] { list->TearOff(document, 3); });
    for (int32_t index : indexes)
        Guarded([&] { list->DeleteAt(index); });
    list->Release();
    document->Release();
    return 0;
}
