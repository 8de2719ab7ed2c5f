// The outline handler of OpenType fonts with 'CFF ' outlines. Its glyph data face is there for
// the callers to find; the CFF charstrings are not read yet, so every outline request is
// refused with 0x80041018.
#pragma once

#include "extensions/TPX/sfnt/sfnt_outlines.h"

namespace TPX {

class XCFFOutlinesHandler final : public XSfntOutlinesHandler {
public:
    using XSfntOutlinesHandler::XSfntOutlinesHandler;
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    TFontKind* GetOutlineKind(TFontKind* out) override;

private:
    class XGlyphDataFace final : public IGlyphData {
    public:
        explicit XGlyphDataFace(XCFFOutlinesHandler* owner) : owner(owner) {}
        IVLUnknown* AcquireInterface(const TGUID& iid) override {
            return owner->AcquireInterface(iid);
        }
        int32_t AddRef() override { return owner->AddRef(); }
        int32_t Release() override { return owner->Release(); }
        // Throws 0x80041018.
        void DecodeGlyph(uint16_t glyph, IGlyphOutlineSink* sink) override;

    private:
        XCFFOutlinesHandler* owner;
    };

    XGlyphDataFace glyphData{this};
};

} // namespace TPX
