// The outline handler of OpenType fonts with 'CFF ' outlines. Its glyph data face is there for
// the callers to find; the CFF charstrings are not read yet, so every outline request is
// refused with 0x80041018.
#pragma once

#include "extensions/TPX/sfnt/sfnt_outlines.h"

namespace TPX {

class XCFFAccess;

class XCFFOutlinesHandler final : public XSfntOutlinesHandler {
public:
    using XSfntOutlinesHandler::XSfntOutlinesHandler;
    ~XCFFOutlinesHandler() override;
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    TFontKind* GetOutlineKind(TFontKind* out) override;
    // The font's node of the PostScript download, as `iid`: a name-keyed font is sent as a
    // converted subset of the glyphs its text uses (named with the manager's next subset
    // prefix) or, without `subset`, whole as a FontSet resource; a CID-keyed font as one
    // converted subset per font DICT in use. Null without a font manager; a damaged 'CFF '
    // table throws its reader's error.
    IVLUnknown* CreatePSFont(IVLUnknown* manager, uint32_t nameNumber, IVLUnknown* parent,
                             bool subset, const TGUID& iid) override;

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
    XCFFAccess* access = nullptr; // made on first download
};

} // namespace TPX
