#include "ui/palettes/palette_content.h"

namespace {

std::vector<TPaletteDescription>& Descriptions() {
    static std::vector<TPaletteDescription> all;
    return all;
}

TPaletteOpener sOpener = nullptr;
TPaletteLister sLister = nullptr;
TPaletteSwitch sSwitch = nullptr;

} // namespace

void RegisterPaletteDescription(const TPaletteDescription& description) {
    for (TPaletteDescription& known : Descriptions())
        if (known.tag == description.tag) {
            known = description;
            return;
        }
    Descriptions().push_back(description);
}

void UnregisterPaletteDescription(uint32_t tag) {
    std::vector<TPaletteDescription>& all = Descriptions();
    for (auto at = all.begin(); at != all.end(); ++at)
        if (at->tag == tag) {
            all.erase(at);
            return;
        }
}

const std::vector<TPaletteDescription>& PaletteDescriptions() {
    return Descriptions();
}

const TPaletteDescription* FindPaletteDescription(uint32_t tag) {
    for (const TPaletteDescription& known : Descriptions())
        if (known.tag == tag) return &known;
    return nullptr;
}

TPaletteOpener SetPaletteOpener(TPaletteOpener opener) {
    TPaletteOpener before = sOpener;
    sOpener = opener;
    return before;
}

bool OpenPaletteOfTag(uint32_t tag) {
    return sOpener && sOpener(tag);
}

TPaletteLister SetPaletteLister(TPaletteLister lister) {
    TPaletteLister before = sLister;
    sLister = lister;
    return before;
}

TPaletteSwitch SetPaletteSwitch(TPaletteSwitch toggle) {
    TPaletteSwitch before = sSwitch;
    sSwitch = toggle;
    return before;
}

std::vector<TPaletteListEntry> ListedPalettes() {
    return sLister ? sLister() : std::vector<TPaletteListEntry>{};
}

bool SwitchPaletteOfTag(uint32_t tag) {
    return sSwitch && sSwitch(tag);
}
