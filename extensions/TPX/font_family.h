// A family of the installed fonts as a document's collection sees it: its faces are the
// catalog's faces of that family name, handed out as the collection's instances.
#pragma once

#include "core/kernel/interface_impl.h"
#include "graphics/typography/font_interfaces.h"

#include <string>

namespace TPX {

class XFontInstanceCollection;

class XWinFontFamily final : public Sorvex::XBase<Sorvex::TInterfaceList<IFontFamily>> {
public:
    // Holds a reference to the collection.
    XWinFontFamily(XFontInstanceCollection* collection, const std::string& name);
    ~XWinFontFamily() override;

    // First: the bits some face of the family has; second: the bits some face lacks. A bit in
    // both is one that choosing another face switches.
    void GetStyleMasks(uint32_t* first, uint32_t* second) override;
    // The face whose own bold and italic bits are those asked for, else the one that agrees in
    // most of them (the lighter, upright one on a tie); null when the family has no faces.
    IVLUnknown* AcquireFaceForStyle(uint32_t styleBits, const TGUID& iid) override;

private:
    XFontInstanceCollection* collection; // counted
    std::string name;
};

} // namespace TPX
