#include "extensions/TPX/font_family_instance.h"

#include "extensions/TPX/win_font_instance.h"

#include <algorithm>

namespace TPX {

XFontFamilyInstance::XFontFamilyInstance(XFontInstanceCollection* owner, uint32_t atom)
    : collection(owner), familyAtom(atom) {}

int32_t XFontFamilyInstance::Release() {
    const int32_t left = --refCount;
    if (left == 0) delete this;
    return left;
}

XWinDocFontInstance*
XFontFamilyInstance::FindEquivalentInstance(XWinDocFontInstance* instance) const {
    if (!instance) return nullptr;
    for (XWinDocFontInstance* member : members)
        if (member != instance && member->IsEquivalent(static_cast<IFontAccess*>(
                                      static_cast<XWinFontInstance*>(instance))))
            return member;
    return nullptr;
}

void XFontFamilyInstance::AddFontInstance(XWinDocFontInstance* instance) {
    if (instance && std::find(members.begin(), members.end(), instance) == members.end())
        members.push_back(instance);
}

void XFontFamilyInstance::FontInstanceUseChanged(IFontAccess*, bool nowUsed) {
    ++useChanges;
    used += nowUsed ? 1 : -1;
}

void XFontFamilyInstance::FontInstanceFaceChanged(XWinDocFontInstance*) {
    ++faceChanges;
}

void XFontFamilyInstance::FontInstanceGone(XWinDocFontInstance* instance) {
    members.erase(std::remove(members.begin(), members.end(), instance), members.end());
}

} // namespace TPX
