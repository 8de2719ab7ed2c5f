#include "extensions/TPX/font_family_instance.h"

#include "core/kernel/temp_ref.h"
#include "core/services/atoms.h"
#include "core/strings/str.h"
#include "extensions/TPX/font_family.h"
#include "extensions/TPX/font_instance_collection.h"
#include "extensions/TPX/win_font_instance.h"
#include "extensions/TPX/win_type_face.h"
#include "extensions/TPX/win_ui_font_instance.h"
#include "host/fonts/font_catalog.h"

#include <algorithm>
#include <bit>

namespace TPX {

namespace {

// The name's atom in the program's string table; 0 for an empty name.
uint32_t AtomOfName(const std::string& text) {
    if (text.empty()) return 0;
    TempRef<CStr> name(
        CStr::Create(text.data(), static_cast<int32_t>(text.size()), kStrEncodingUTF8));
    return AcquireStringAtoms()->Atomize(name.Get());
}

} // namespace

XFontFamilyInstance::XFontFamilyInstance(XFontInstanceCollection* owner, uint32_t atom,
                                         std::string familyName)
    : collection(owner), familyAtom(atom), name(std::move(familyName)) {}

XFontFamilyInstance::~XFontFamilyInstance() {
    if (installed) installed->Release();
}

void XFontFamilyInstance::SetInstalledFamily(XWinFontFamily* family) {
    if (family == installed) return;
    if (family) family->AddRef();
    if (installed) installed->Release();
    installed = family;
}

IVLUnknown* XFontFamilyInstance::AcquireInstanceWithStyle(int32_t styleBits,
                                                          XWinDocFontInstance* reference,
                                                          const TGUID& iid) {
    if (!installed) return nullptr;
    TempRef<IFontAccess> best(static_cast<IFontAccess*>(installed->AcquireInstanceWithStyle(
        styleBits, reference ? static_cast<IFontAccess*>(reference) : nullptr, IID_IFontAccess)));
    if (!best) return nullptr;
    if (reference && best.Get() == static_cast<IFontAccess*>(reference))
        return reference->AcquireInterface(iid);
    TempRef<IVLUnknown> face;
    face.Attach(best->AcquireTypeFace(IID_ITypeFace));
    if (!face) return nullptr;
    auto* typeFace = static_cast<XWinTypeFace*>(static_cast<ITypeFace*>(face.Get()));
    TempRef<XWinDocFontInstance> made(
        new XWinDocFontInstance(typeFace->Service(), typeFace, styleBits, 0, nullptr));
    TempRef<XWinDocFontInstance> attached;
    attached.Attach(XWinDocFontInstance::AttachToCollection(
        made.Get(), collection ? static_cast<IFontInstanceCollection*>(collection) : nullptr));
    return attached->AcquireInterface(iid);
}

XWinDocFontInstance*
XFontFamilyInstance::FindEquivalentInstance(XWinDocFontInstance* instance) const {
    if (!instance) return nullptr;
    auto* access = static_cast<IFontAccess*>(static_cast<XWinFontInstance*>(instance));
    for (XWinDocFontInstance* member : members)
        if (member != instance && member->IsEquivalent(access)) return member;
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

std::vector<size_t> XFontFamilyInstance::Faces() const {
    std::vector<size_t> faces;
    if (const HostFonts::TFontCatalog* catalog = (collection ? collection->Catalog() : nullptr)) {
        for (const HostFonts::TFontFamily& family : catalog->Families()) {
            if (family.name != name) continue;
            for (size_t i = family.first; i < family.first + family.count; ++i)
                faces.push_back(i);
        }
    }
    return faces;
}

int32_t XFontFamilyInstance::GetTypeFaceAtoms(uint32_t* out, int32_t max) {
    const std::vector<size_t> faces = Faces();
    if (!out) return int32_t(faces.size());
    const HostFonts::TFontCatalog* catalog = (collection ? collection->Catalog() : nullptr);
    int32_t copied = 0;
    for (size_t i = 0; i < faces.size() && copied < max; ++i)
        out[copied++] = AtomOfName(catalog->Faces()[faces[i]].style);
    return copied;
}

void XFontFamilyInstance::GetStyleCoverage(int32_t out[2]) {
    uint32_t has = 0;
    uint32_t lacks = 0;
    if (const HostFonts::TFontCatalog* catalog = (collection ? collection->Catalog() : nullptr)) {
        for (const size_t i : Faces()) {
            const auto bits = uint32_t(XWinUIFontInstance::StyleBitsOf(catalog->Faces()[i]));
            has |= bits;
            lacks |= ~bits & kFaceStyleBits;
        }
    }
    if (out) out[0] = int32_t(has), out[1] = int32_t(lacks);
}

IVLUnknown* XFontFamilyInstance::AcquireTypeFaceByAtom(uint32_t atom, const TGUID& iid) {
    const HostFonts::TFontCatalog* catalog = (collection ? collection->Catalog() : nullptr);
    if (!catalog || atom == 0) return nullptr;
    for (const size_t i : Faces())
        if (AtomOfName(catalog->Faces()[i].style) == atom) return collection->AcquireFace(i, iid);
    return nullptr;
}

IVLUnknown* XFontFamilyInstance::AcquireMatchingInstance(uint32_t typeFaceAtom,
                                                         const int32_t* styleBits, int32_t,
                                                         const TGUID& iid) {
    const HostFonts::TFontCatalog* catalog = (collection ? collection->Catalog() : nullptr);
    if (!catalog) return nullptr;
    if (typeFaceAtom)
        if (IVLUnknown* named = AcquireTypeFaceByAtom(typeFaceAtom, iid)) return named;
    const uint32_t wanted = (styleBits ? uint32_t(*styleBits) : 0) & kFaceStyleBits;
    size_t best = 0;
    int32_t bestScore = -1;
    for (const size_t i : Faces()) {
        const auto bits = uint32_t(XWinUIFontInstance::StyleBitsOf(catalog->Faces()[i]));
        // Agreeing bits count most; among equals the face with fewer bits of its own.
        const int32_t score =
            (2 - std::popcount((bits ^ wanted) & kFaceStyleBits)) * 4 + (2 - std::popcount(bits));
        if (score > bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return bestScore < 0 ? nullptr : collection->AcquireFace(best, iid);
}

} // namespace TPX
