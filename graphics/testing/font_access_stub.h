// The part of a test font that no test asks about: a font access with no names, on which a test
// font builds only what it is there to show (and any further interfaces it answers).
#pragma once

#include "core/kernel/interface_impl.h"
#include "graphics/typography/font_interfaces.h"

#include <cstdint>

namespace graphics_testing {

template <class... More>
class TFontAccessStub : public Sorvex::XBase<Sorvex::TInterfaceList<TPX::IFontAccess, More...>> {
public:
    uint32_t FamilyAtom() override { return 0; }
    uint32_t TypeFaceAtom() override { return 0; }
    uint32_t FullNameAtom() override { return 0; }
    uint32_t PostScriptNameAtom() override { return 0; }
    uint32_t NameAtom(uint32_t, int32_t) override { return 0; }
};

} // namespace graphics_testing
