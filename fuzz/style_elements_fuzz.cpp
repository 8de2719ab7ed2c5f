// Feeds raw bytes as the elements of a stored style list, as a document read from outside hands
// them over: each element (a header and tagged data) is built into a style, its bases followed,
// its properties read, defaults chosen, bases changed and uses dropped. Damaged elements, bases
// past the list and base cycles must end in the system's own errors, never in a crash or a hang.
// The same styles are then transferred into another list, compared and described, and the raw
// bytes are read as a style sheet's properties.
#include "components/styles/style_list.h"
#include "components/tests/styles/test_styles.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/lists/use_var_list.h"
#include "core/streams/temp_stream.h"
#include "fuzz/fuzz_kernel.h"
#include "storage/documents/mivo_document.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 14)) return 0;
    StartKernelOnce();
    auto* document = new CMivoDocument;
    auto* list = new CStyleList(nullptr, nullptr, 0, 0);
    list->SetStyleDocument(document);
    // Elements: a length byte, then that many bytes; bytes 4 to 7 of a header name a class of
    // the test kind (or none, or a class that is no style) by the low bits of byte 4.
    const uint32_t classes[] = {0, kTestKind, kTestPatternClass, 0x1473842};
    size_t at = 0;
    while (at < size) {
        const size_t n = data[at++];
        std::vector<uint8_t> element(data + at, data + at + std::min(n, size - at));
        at += element.size();
        if (element.size() >= 8) {
            const uint32_t c = classes[element[4] & 3];
            std::memcpy(element.data() + 4, &c, sizeof c);
        }
        list->Elements()->InsertInOrder(element.data(), static_cast<uint32_t>(element.size()));
    }
    const int32_t count = list->Elements()->Count();
    for (int32_t i = 1; i <= count; ++i) {
        Guarded([&] {
            CStyle* s = list->StyleAt(i, 0);
            if (!s) return;
            for (uint32_t tag :
                 {kStylePropName, kStylePropIndex, kStylePropExpanded, kStylePropBase,
                  kStylePropBaseObject, kPropWidth, kPropWidthInherited}) {
                TValue out;
                Guarded([&] { s->GetProperty(tag, &out, nullptr, false); });
            }
            s->Simplify(0);
            s->Invalidate(kPropWidth, 0);
        });
        Guarded([&] { list->StyleAt(i, kTestKind); });
    }
    Guarded([&] { list->ValidateDefault(1, kTestKind); });
    for (int32_t i = 1; i <= count; ++i)
        Guarded([&] {
            if (CStyle* s = list->StyleAt(i, 0)) s->SetBasedUpon((i * 7) % (count + 1));
        });
    // Damaged styles are compared, described and brought into another list by every kind of
    // transfer; the raw bytes are also read as a style sheet.
    auto* other = new CStyleList(nullptr, nullptr, 0, 0);
    other->SetStyleDocument(document);
    for (int32_t i = 1; i <= count; ++i)
        for (int reason : {16, kStyleTransferWholeList, kStyleTransferBetweenLists})
            Guarded([&] {
                const int32_t here = other->Transfer(list, i, reason, 0);
                if (CStyle* s = other->StyleAt(here, 0))
                    if (CStyle* t = list->StyleAt(i, 0)) {
                        s->Compare(t, 3, 0);
                        TValue out;
                        Guarded(
                            [&] { t->GetProperty(kStylePropDescription, &out, nullptr, false); });
                    }
                other->DeleteAt(here);
            });
    Guarded([&] {
        if (CStyle* s = list->StyleAt(1, 0)) {
            TTempStream sheet;
            sheet.Write(static_cast<int32_t>(size), data);
            sheet.SetPos(0);
            s->InitFromStream(&sheet);
        }
    });
    other->Release();
    Guarded([&] { list->TearOff(nullptr, 3); });
    for (int32_t i = 1; i <= count; ++i)
        Guarded([&] { list->DeleteAt(i); });
    list->Release();
    document->Release();
    return 0;
}
