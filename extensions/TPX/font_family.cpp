#include "extensions/TPX/font_family.h"

#include "extensions/TPX/font_instance_collection.h"
#include "extensions/TPX/win_ui_font_instance.h"
#include "host/fonts/font_catalog.h"
#include "core/kernel/temp_ref.h"
#include "core/services/atoms.h"
#include "core/strings/str.h"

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

XWinFontFamily::XWinFontFamily(XFontInstanceCollection* c, const std::string& familyName)
    : collection(c), name(familyName) {
    collection->AddRef();
}

XWinFontFamily::~XWinFontFamily() {
    collection->Release();
}

std::vector<size_t> XWinFontFamily::Faces() const {
    std::vector<size_t> faces;
    if (const HostFonts::TFontCatalog* catalog = collection->Catalog()) {
        for (const HostFonts::TFontFamily& family : catalog->Families()) {
            if (family.name != name) continue;
            for (size_t i = family.first; i < family.first + family.count; ++i)
                faces.push_back(i);
        }
    }
    return faces;
}

uint32_t XWinFontFamily::FamilyAtom() {
    return AtomOfName(name);
}

int32_t XWinFontFamily::GetTypeFaceAtoms(uint32_t* out, int32_t max) {
    const std::vector<size_t> faces = Faces();
    if (!out) return int32_t(faces.size());
    const HostFonts::TFontCatalog* catalog = collection->Catalog();
    int32_t copied = 0;
    for (size_t i = 0; i < faces.size() && copied < max; ++i)
        out[copied++] = AtomOfName(catalog->Faces()[faces[i]].style);
    return copied;
}

void XWinFontFamily::GetStyleCoverage(int32_t out[2]) {
    uint32_t has = 0;
    uint32_t lacks = 0;
    if (const HostFonts::TFontCatalog* catalog = collection->Catalog()) {
        for (const size_t i : Faces()) {
            const auto bits = uint32_t(XWinUIFontInstance::StyleBitsOf(catalog->Faces()[i]));
            has |= bits;
            lacks |= ~bits & kFaceStyleBits;
        }
    }
    if (out) out[0] = int32_t(has), out[1] = int32_t(lacks);
}

IVLUnknown* XWinFontFamily::AcquireTypeFaceByAtom(uint32_t atom, const TGUID& iid) {
    const HostFonts::TFontCatalog* catalog = collection->Catalog();
    if (!catalog || atom == 0) return nullptr;
    for (const size_t i : Faces())
        if (AtomOfName(catalog->Faces()[i].style) == atom) return collection->AcquireFace(i, iid);
    return nullptr;
}

IVLUnknown* XWinFontFamily::AcquireMatchingInstance(uint32_t typeFaceAtom, const int32_t* styleBits,
                                                    int32_t, const TGUID& iid) {
    const HostFonts::TFontCatalog* catalog = collection->Catalog();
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
