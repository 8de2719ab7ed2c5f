// The fonts of one family in one collection of document fonts: the collection keeps one per
// family name, and the document instances of that family belong to it, so that equivalent
// fonts are found again and the family hears which of its fonts are in use.
#pragma once

#include <cstdint>
#include <vector>

namespace TPX {

class IFontAccess;
class XFontInstanceCollection;
class XWinDocFontInstance;

class XFontFamilyInstance {
public:
    // `collection` is not counted: it holds the family instance.
    XFontFamilyInstance(XFontInstanceCollection* collection, uint32_t familyAtom);
    XFontFamilyInstance(const XFontFamilyInstance&) = delete;
    XFontFamilyInstance& operator=(const XFontFamilyInstance&) = delete;

    int32_t AddRef() { return ++refCount; }
    int32_t Release();

    uint32_t FamilyAtom() const { return familyAtom; }
    // A member equivalent to `instance` (not counted), or null.
    XWinDocFontInstance* FindEquivalentInstance(XWinDocFontInstance* instance) const;
    // `instance` becomes a member (not counted: it tells when it goes).
    void AddFontInstance(XWinDocFontInstance* instance);
    // A member's use count crossed between 0 and 1.
    void FontInstanceUseChanged(IFontAccess* instance, bool used);
    // A member now shows another typeface.
    void FontInstanceFaceChanged(XWinDocFontInstance* instance);
    void FontInstanceGone(XWinDocFontInstance* instance);

    const std::vector<XWinDocFontInstance*>& Members() const { return members; }
    // How many members are in use, and how often the family heard of changes.
    int32_t UsedCount() const { return used; }
    int32_t UseChanges() const { return useChanges; }
    int32_t FaceChanges() const { return faceChanges; }

private:
    ~XFontFamilyInstance() = default;

    int32_t refCount = 1;
    XFontInstanceCollection* collection;
    uint32_t familyAtom;
    std::vector<XWinDocFontInstance*> members;
    int32_t used = 0;
    int32_t useChanges = 0;
    int32_t faceChanges = 0;
};

} // namespace TPX
