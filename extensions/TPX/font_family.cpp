#include "extensions/TPX/font_family.h"

#include "extensions/TPX/font_instance_collection.h"
#include "extensions/TPX/win_ui_font_instance.h"
#include "host/fonts/font_catalog.h"

#include <bit>

namespace TPX {

XWinFontFamily::XWinFontFamily(XFontInstanceCollection* c, const std::string& familyName)
    : collection(c), name(familyName) {
    collection->AddRef();
}

XWinFontFamily::~XWinFontFamily() {
    collection->Release();
}

void XWinFontFamily::GetStyleMasks(uint32_t* first, uint32_t* second) {
    uint32_t has = 0;
    uint32_t lacks = 0;
    if (const HostFonts::TFontCatalog* catalog = collection->Catalog()) {
        for (const HostFonts::TFontFamily& family : catalog->Families()) {
            if (family.name != name) continue;
            for (size_t i = family.first; i < family.first + family.count; ++i) {
                const auto bits = uint32_t(XWinUIFontInstance::StyleBitsOf(catalog->Faces()[i]));
                has |= bits;
                lacks |= ~bits & kFaceStyleBits;
            }
        }
    }
    if (first) *first = has;
    if (second) *second = lacks;
}

IVLUnknown* XWinFontFamily::AcquireFaceForStyle(uint32_t styleBits, const TGUID& iid) {
    const HostFonts::TFontCatalog* catalog = collection->Catalog();
    if (!catalog) return nullptr;
    const uint32_t wanted = styleBits & kFaceStyleBits;
    size_t best = 0;
    int32_t bestScore = -1;
    for (const HostFonts::TFontFamily& family : catalog->Families()) {
        if (family.name != name) continue;
        for (size_t i = family.first; i < family.first + family.count; ++i) {
            const auto bits = uint32_t(XWinUIFontInstance::StyleBitsOf(catalog->Faces()[i]));
            // Agreeing bits count most; among equals the face with fewer bits of its own.
            const int32_t score = (2 - std::popcount((bits ^ wanted) & kFaceStyleBits)) * 4 +
                                  (2 - std::popcount(bits));
            if (score > bestScore) {
                bestScore = score;
                best = i;
            }
        }
    }
    return bestScore < 0 ? nullptr : collection->AcquireFace(best, iid);
}

} // namespace TPX
