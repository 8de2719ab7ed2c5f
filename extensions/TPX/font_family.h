// A family of the installed fonts as a document's collection sees it: its faces are the
// catalog's faces of that family name, handed out as the collection's instances.
#pragma once

#include "core/kernel/interface_impl.h"
#include "graphics/typography/font_interfaces.h"

#include <string>
#include <vector>

namespace TPX {

class XFontInstanceCollection;

class XWinFontFamily final : public Sorvex::XBase<Sorvex::TInterfaceList<IFontFamily>> {
public:
    // Holds a reference to the collection.
    XWinFontFamily(XFontInstanceCollection* collection, const std::string& name);
    ~XWinFontFamily() override;

    uint32_t FamilyAtom() override;
    // The faces' style names in the catalog's order.
    int32_t GetTypeFaceAtoms(uint32_t* out, int32_t max) override;
    // The face of that style name when given and there; else the face whose own bold and
    // italic bits are those asked for, else the one that agrees in most of them (the lighter,
    // upright one on a tie); null when the family has no faces.
    IVLUnknown* AcquireMatchingInstance(uint32_t typeFaceAtom, const int32_t* styleBits,
                                        int32_t reserved, const TGUID& iid) override;
    // First: the bits some face of the family has; second: the bits some face lacks.
    void GetStyleCoverage(int32_t out[2]) override;
    IVLUnknown* AcquireTypeFaceByAtom(uint32_t atom, const TGUID& iid) override;

private:
    // The catalog's indexes of the family's faces, in its order.
    std::vector<size_t> Faces() const;

    XFontInstanceCollection* collection; // counted
    std::string name;
};

} // namespace TPX
