// A typography service for tests whose text objects are of the test's own kind (a TPX::IText
// that lays text out as the test needs); the service's other offers give nothing.
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "graphics/typography/text_interfaces.h"

#include <cstdint>

namespace graphics_testing {

template <class Text>
class XTextServiceStub final : public Sorvex::XBase<Sorvex::TInterfaceList<TPX::ITPXService>> {
public:
    IVLUnknown* CreateText(bool, const TGUID& iid) override {
        TempRef<Text> made;
        made.Attach(new Text);
        return made->AcquireInterface(iid);
    }
    IVLUnknown* CreateTrueTypeFontHandler(IVLUnknown*, const TGUID&) override { return nullptr; }
    IVLUnknown* AcquireGlyphNameService(const TGUID&) override { return nullptr; }
    void GetCharsetTable(int32_t, int32_t*) override {}
    IVLUnknown* CreateCharset(int32_t, const TGUID&) override { return nullptr; }
    IVLUnknown* AcquireReplacementCharacters(const TGUID&) override { return nullptr; }
};

} // namespace graphics_testing
