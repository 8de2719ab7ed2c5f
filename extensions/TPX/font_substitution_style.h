// The style of characters that the text's font lacks and another font shows: the base style
// with the substitute font, so that size, bold, italic and ink stay the base style's.
#pragma once

#include "core/kernel/interface_impl.h"
#include "graphics/typography/text_interfaces.h"

namespace TPX {

class XFontSubstitutionStyleWrapper final
    : public Sorvex::XBase<Sorvex::TInterfaceList<IBasicCharacterStyle, IStyleMetrics>> {
public:
    // Both are referenced; null throws 0x80041018. The base style's metrics are taken when it
    // has them.
    XFontSubstitutionStyleWrapper(IBasicCharacterStyle* base, IVLUnknown* substituteFont);

    int32_t GetGeneration() override { return base->GetGeneration(); }
    // The substitute font's interface.
    IVLUnknown* AcquireStyleFontInstance(const TGUID& iid) override {
        return font->AcquireInterface(iid);
    }
    Fixed GetSize() override { return base->GetSize(); }
    bool GetBold() override { return base->GetBold(); }
    bool GetItalic() override { return base->GetItalic(); }
    bool GetSmallCaps() override { return base->GetSmallCaps(); }
    bool GetUnderline() override { return base->GetUnderline(); }
    bool GetKuro() override { return base->GetKuro(); }
    IVLUnknown* AcquireColor() override { return base->AcquireColor(); }

    // The base style's metrics; nothing when it has none.
    void GetMetrics(int32_t* ascent, int32_t* descent, int32_t* lineHeight) override;
    void MeasureText(const char16_t* text, uint32_t count, int32_t* widths) override;

    IVLUnknown* SubstituteFont() const { return font; }

private:
    ~XFontSubstitutionStyleWrapper() override;

    IBasicCharacterStyle* base;
    IStyleMetrics* metrics = nullptr;
    IVLUnknown* font;
};

} // namespace TPX
