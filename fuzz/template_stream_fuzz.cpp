// Feeds raw bytes to the template reader: the first byte picks the scale factor and whether
// the rest is also read as a template-format resource; the rest is a template stream, which is
// constructed with the formats of the template tests until it ends or fails. With bit 0x20 of
// the first byte, the next two bytes (low byte first) give the length of a stored format list
// that comes before the template stream; when it reads, its formats are the ones used.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/services/class_factory.h"
#include "core/kernel/class_list.h"
#include "core/templates/constructor_service.h"
#include "core/kernel/exception.h"
#include "core/streams/item_stream.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/templates/template_format_list.h"
#include "core/tests/template_fixture.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/storage_item.h"
#include "ui/desktop/desktop_scale.h"
#include "fuzz/fuzz_kernel.h"

namespace {

// Enough steps for any input: each step reads a record header or ends a level.
constexpr int kMaxSteps = 100000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    static const bool widget = (RegisterTestWidget(), true);
    (void)widget;
    if (size < 1 || size > 0x100000) return 0;
    const uint8_t mode = data[0];
    const int32_t factors[] = {0x10000, 0x15555, 0x8000, 0x7FFFFFFF};
    CDesktop::SetUIPointToPixel(factors[mode & 3], factors[(mode >> 2) & 3]);
    std::vector<uint8_t> bytes(data + 1, data + size);
    std::vector<uint8_t> stored;
    if ((mode & 0x20) && bytes.size() >= 2) {
        const size_t length = std::min<size_t>(bytes[0] | (bytes[1] << 8), bytes.size() - 2);
        stored.assign(bytes.begin() + 2, bytes.begin() + 2 + static_cast<std::ptrdiff_t>(length));
        bytes.erase(bytes.begin(), bytes.begin() + 2 + static_cast<std::ptrdiff_t>(length));
    }
    try {
        TempRef<CTemplateFormatList> formats;
        if (!stored.empty()) {
            try {
                TItemStream out;
                out.Write(static_cast<int32_t>(stored.size()), stored.data());
                RItem item;
                out.BufferItem(&item);
                formats = TempRef<CTemplateFormatList>(new CTemplateFormatList(&item));
                for (int32_t i = 0; i <= formats->Count() + 1; ++i)
                    formats->DataSize(i);
            } catch (CException* e) {
                e->Release();
            }
        }
        if (!formats) {
            formats = TempRef<CTemplateFormatList>(new CTemplateFormatList());
            const std::vector<uint8_t> image = TestFormatImage();
            formats->AddFormats(image.data(), static_cast<int32_t>(image.size()));
        }
        if (mode & 0x10) {
            try {
                formats->AddFormats(bytes.data(), static_cast<int32_t>(bytes.size()));
            } catch (CException* e) {
                e->Release();
            }
        }
        TempRef<ISorvexServiceRegistry> services(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        TempRef<Sorvex::IConstructorService> service(static_cast<Sorvex::IConstructorService*>(
            services->AcquireService(kConstructorServiceId, IID_IConstructorService)));
        TempRef<TPtrStream> stream(
            new TPtrStream(bytes.data(), static_cast<int32_t>(bytes.size())));
        TempRef<Sorvex::IConstructor> constructor(static_cast<Sorvex::IConstructor*>(
            service->AcquireConstructor(stream.Get(), formats.Get(), IID_IConstructor)));
        for (int step = 0; step < kMaxSteps; ++step) {
            CObject* made = nullptr;
            const int32_t answer = constructor->ConstructNext(nullptr, nullptr, &made);
            if (made) made->Release();
            if (answer == kConstructEnd) break;
        }
    } catch (CException* e) {
        e->Release();
    }
    CDesktop::SetUIPointToPixel(0x10000, 0x10000);
    return 0;
}
