// The fonts of one family in one collection of document fonts: the collection keeps one per
// family name. The document instances of that family belong to it, so that equivalent fonts are
// found again and the family hears which of its fonts are in use; as a family (IFontFamily) it
// offers the catalog's faces of that name as the collection's instances.
#pragma once

#include "core/kernel/interface_impl.h"
#include "graphics/typography/font_interfaces.h"

#include <cstdint>
#include <string>
#include <vector>

namespace TPX {

class XFontInstanceCollection;
class XWinDocFontInstance;
class XWinFontFamily;

class XFontFamilyInstance final : public Sorvex::XBase<Sorvex::TInterfaceList<IFontFamily>> {
public:
    // `collection` is not counted: it holds the family instance and tells when it goes.
    XFontFamilyInstance(XFontInstanceCollection* collection, uint32_t familyAtom,
                        std::string familyName);
    ~XFontFamilyInstance() override;

    // The collection goes: the family answers no faces from now on.
    void CollectionGone() { collection = nullptr; }

    // A member equivalent to `instance` (not counted), or null.
    XWinDocFontInstance* FindEquivalentInstance(XWinDocFontInstance* instance) const;
    // `instance` becomes a member (not counted: it tells when it goes).
    void AddFontInstance(XWinDocFontInstance* instance);
    // A member's use count crossed between 0 and 1.
    void FontInstanceUseChanged(IFontAccess* instance, bool used);
    // A member now shows another typeface.
    void FontInstanceFaceChanged(XWinDocFontInstance* instance);
    void FontInstanceGone(XWinDocFontInstance* instance);
    // The service's installed family of this name (one reference), or null when none is
    // installed; it came or went.
    void SetInstalledFamily(XWinFontFamily* family);
    XWinFontFamily* InstalledFamily() const { return installed; }
    // The installed member closest to the style bits, `reference` offered first and its style
    // name wanted: the reference itself, or a document instance of the member in the
    // collection with those bits, as `iid`; null without an installed family.
    IVLUnknown* AcquireInstanceWithStyle(int32_t styleBits, XWinDocFontInstance* reference,
                                         const TGUID& iid);

    const std::vector<XWinDocFontInstance*>& Members() const { return members; }
    // How many members are in use, and how often the family heard of changes.
    int32_t UsedCount() const { return used; }
    int32_t UseChanges() const { return useChanges; }
    int32_t FaceChanges() const { return faceChanges; }

    // IFontFamily over the catalog's faces of the family name.
    uint32_t FamilyAtom() override { return familyAtom; }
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

    XFontInstanceCollection* collection;
    uint32_t familyAtom;
    std::string name;
    std::vector<XWinDocFontInstance*> members;
    XWinFontFamily* installed = nullptr; // counted
    int32_t used = 0;
    int32_t useChanges = 0;
    int32_t faceChanges = 0;
};

} // namespace TPX
