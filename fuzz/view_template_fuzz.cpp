// Feeds raw bytes as a window template to the program's own view formats (window, static text,
// push button, check box): the first byte picks the scale factors, the rest is the template stream.
// The objects are made as the view factory makes them (the first one is the parent of the rest); a
// window that comes out is walked: its sub-views, their tags, titles and answers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/services/class_factory.h"
#include "core/strings/str.h"
#include "core/strings/str_spec.h"
#include "core/templates/constructor_service.h"
#include "core/templates/template_format_list.h"
#include "core/tests/template_fixture.h"
#include "fuzz/fuzz_kernel.h"
#include "ui/views/controls/buttons.h"
#include "ui/views/controls/controls.h"
#include "ui/desktop/desktop_scale.h"
#include "ui/views/windows/window.h"

namespace {

constexpr int kMaxSteps = 100000;

// The formats of the program's views as its resources give them, except that the controls'
// texts are stored in the template (and the default is merged) to reach more of the reader.
std::vector<uint8_t> ViewFormatImage() {
    constexpr uint16_t kScaled = kTmplScaleX | kTmplScaleY;
    TTemplateBytes b;
    b.U16(4);
    b.U32(kFmtTemplateWindow).U32(kCWindowClassTag).U16(4);
    b.U32(kElemTemplateViewTag).U32(kTypeInt32).U16(0).U16(4);
    b.U32(kElemWindowKind).U32(kTypeInt16).U16(0).U16(2);
    b.U32(kElemTemplateViewFrame).U32(kTypeTemplateRect).U16(kScaled).U16(8);
    b.U32(kElemTemplateTitle).U32(kTypeResStringRef).U16(kTmplOptional).U16(4);
    b.U32(kFmtStaticText).U32(kCStaticTextClassTag).U16(3);
    b.U32(kElemTemplateViewTag).U32(kTypeInt32).U16(0).U16(4);
    b.U32(kElemTemplateViewFrame).U32(kTypeTemplateRect).U16(kScaled).U16(8);
    b.U32(kElemTemplateTitle).U32(kTypeCStr).U16(kTmplOptional).U16(0);
    b.U32(kFmtPushButton).U32(kCPushButtonClassTag).U16(5);
    b.U32(kElemTemplateViewTag).U32(kTypeInt32).U16(0).U16(4);
    b.U32(kElemTemplateViewFrame).U32(kTypeTemplateRect).U16(kScaled).U16(8);
    b.U32(kElemButtonAnswer).U32(kTypeInt16).U16(0).U16(2);
    b.U32(kElemButtonDefault).U32(kTypeInt16).U16(kTmplMerge).U16(2);
    b.U32(kElemTemplateTitle).U32(kTypeCStr).U16(kTmplOptional).U16(0);
    b.U32(kFmtCheckBox).U32(kCCheckBoxClassTag).U16(4);
    b.U32(kElemTemplateViewTag).U32(kTypeInt32).U16(0).U16(4);
    b.U32(kElemTemplateViewFrame).U32(kTypeTemplateRect).U16(kScaled).U16(8);
    b.U32(kElemCheckBoxState).U32(kTypeInt16).U16(0).U16(2);
    b.U32(kElemTemplateTitle).U32(kTypeCStr).U16(kTmplOptional).U16(0);
    return b.bytes;
}

uint32_t sink = 0;

void Walk(CObject* made) {
    if (!made || !made->IsA(kCWindowClassTag)) return;
    auto* window = static_cast<CWindow*>(made);
    sink +=
        static_cast<uint32_t>(window->Kind()) + static_cast<uint32_t>(window->Title().ByteLength());
    for (int32_t i = 1; i <= window->SubViewCount(); ++i) {
        CView* view = window->Index2SubView(i);
        if (!view) continue;
        sink += view->Tag() + static_cast<uint32_t>(view->Size().x);
        if (view->IsA(kCControlClassTag))
            sink += static_cast<uint32_t>(static_cast<CControl*>(view)->Title().ByteLength());
        if (view->IsA(kCPushButtonClassTag))
            sink += static_cast<uint32_t>(static_cast<CPushButton*>(view)->Answer());
        if (view->IsA(kCCheckBoxClassTag)) {
            TValue value;
            if (view->GetProperty(kPropControlValue, &value, nullptr, false) >= 0)
                sink += value.GetBoolean() ? 1u : 0u;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 1 || size > 0x100000) return 0;
    const uint8_t mode = data[0];
    const int32_t factors[] = {0x10000, 0x15555, 0x8000, 0x7FFFFFFF};
    CDesktop::SetUIPointToPixel(factors[mode & 3], factors[(mode >> 2) & 3]);
    std::vector<uint8_t> bytes(data + 1, data + size);
    try {
        TempRef<CTemplateFormatList> formats(new CTemplateFormatList());
        const std::vector<uint8_t> image = ViewFormatImage();
        formats->AddFormats(image.data(), static_cast<int32_t>(image.size()));
        TempRef<ISorvexServiceRegistry> services(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        TempRef<Sorvex::IConstructorService> service(static_cast<Sorvex::IConstructorService*>(
            services->AcquireService(kConstructorServiceId, IID_IConstructorService)));
        TempRef<TPtrStream> stream(
            new TPtrStream(bytes.data(), static_cast<int32_t>(bytes.size())));
        TempRef<Sorvex::IConstructor> constructor(static_cast<Sorvex::IConstructor*>(
            service->AcquireConstructor(stream.Get(), formats.Get(), IID_IConstructor)));
        TempRef<CObject> first;
        for (int step = 0; step < kMaxSteps; ++step) {
            CObject* made = nullptr;
            const int32_t answer = constructor->ConstructNext(first.Get(), nullptr, &made);
            if (made && !first)
                first = TempRef<CObject>(made);
            else if (made)
                made->Release();
            if (answer == kConstructEnd) break;
        }
        Walk(first.Get());
        // A window closes and lets its views go.
        if (first && first->IsA(kCWindowClassTag))
            static_cast<CWindow*>(first.Get())->CloseWindow(0);
    } catch (CException* e) {
        e->Release();
    }
    CDesktop::SetUIPointToPixel(0x10000, 0x10000);
    return 0;
}
