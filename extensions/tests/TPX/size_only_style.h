// A character style of a size and no font (bold or italic when asked), for tests and benchmarks
// of text objects: a text object laid out with it takes the host's sans-serif face.
#pragma once

#include "core/kernel/interface_impl.h"
#include "graphics/typography/text_interfaces.h"

class XSizeOnlyStyle final
    : public Sorvex::XBase<Sorvex::TInterfaceList<TPX::IBasicCharacterStyle>> {
public:
    explicit XSizeOnlyStyle(Fixed s, bool bold = false, bool italic = false)
        : size(s), bold(bold), italic(italic) {}
    int32_t GetGeneration() override { return 0; }
    IVLUnknown* AcquireStyleFontInstance(const TGUID&) override { return nullptr; }
    Fixed GetSize() override { return size; }
    bool GetBold() override { return bold; }
    bool GetItalic() override { return italic; }
    bool GetSmallCaps() override { return false; }
    bool GetUnderline() override { return false; }
    bool GetKuro() override { return false; }
    IVLUnknown* AcquireColor() override { return nullptr; }

private:
    Fixed size;
    bool bold;
    bool italic;
};
