/*
 * Lays out text in a drawing style through the typography service. LayOutText goes from the
 * registry to the service to a new text object, gives that object the characters and a wrapper
 * around the style, and has it map them to glyphs. The text object reads font, size, bold and
 * italic back through the wrapper. A step that yields null ends the call with null.
 */
#include "graphics/typography/style_ink_wrapper.h"

#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "graphics/typography/font_interfaces.h"
#include "graphics/typography/text_interfaces.h"
#include "graphics/values/style.h"

#include <algorithm>

namespace {

// Standard style bits of bold and italic text.
constexpr uint32_t kStdBold = 0x1; // as the character styles write them
constexpr uint32_t kStdItalic = 0x2;
// The most characters one text object holds.
constexpr int32_t kMaxTextCharacters = 0x7FFF;

// A drawing style as the character style a text object reads.
class XStyleInkWrapper final
    : public Sorvex::XBase<Sorvex::TInterfaceList<TPX::IBasicCharacterStyle>> {
public:
    explicit XStyleInkWrapper(TStyleData* record) : style(record) {}

    int32_t GetGeneration() override { return 0; }
    IVLUnknown* AcquireStyleFontInstance(const TGUID& iid) override {
        return style.AcquireFontInstance(iid);
    }
    Fixed GetSize() override { return style.GetSize(); }
    bool GetBold() override { return (style.GetStdStyles() & kStdBold) != 0; }
    bool GetItalic() override { return (style.GetStdStyles() & kStdItalic) != 0; }
    bool GetSmallCaps() override { return false; }
    bool GetUnderline() override { return false; }
    bool GetKuro() override { return false; }
    IVLUnknown* AcquireColor() override { return nullptr; }

private:
    // Private, so users can neither put a wrapper on the stack nor delete it; it lives by its
    // reference count.
    ~XStyleInkWrapper() override = default;
    RStyle style;
};

} // namespace

bool TypographyAvailable() {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) return false;
    TempRef<IVLUnknown> service(registry->AcquireService(TPX::kTPXServiceId, TPX::IID_ITPXService));
    return service.Get() != nullptr;
}

TPX::IText* LayOutText(TStyleData* style, const char16_t* chars, int32_t count) {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) return nullptr;
    TempRef<IVLUnknown> service(registry->AcquireService(TPX::kTPXServiceId, TPX::IID_ITPXService));
    if (!service) return nullptr;
    TempRef<TPX::IText> text;
    text.Attach(static_cast<TPX::IText*>(
        static_cast<TPX::ITPXService*>(service.Get())->CreateText(false, TPX::IID_IText)));
    if (!text) return nullptr;
    TempRef<XStyleInkWrapper> wrapper;
    wrapper.Attach(new XStyleInkWrapper(style));
    // Cut before the cast to 16 bits: -5 gives 0 and 40000 gives 32767, where a bare cast would
    // turn 65537 into 1.
    const auto n = static_cast<uint16_t>(std::clamp(count, 0, kMaxTextCharacters));
    // With copy on, the caller's buffer may go once this returns. Layout must follow, as it maps
    // the characters set here.
    text->SetText(chars, n, true, static_cast<TPX::IBasicCharacterStyle*>(wrapper.Get()));
    text->Layout();
    return text.Forget();
}
