// The "Fonts" palette (Window > Fonts), floating or docked as the palette service keeps it: the
// font panel's tree. At the top the fonts of the document in front (the families it uses, each
// with its typefaces) and all installed fonts (the families the document uses, and their
// typefaces it uses, in bold); a click on a triangle opens or closes a node, a click on a family
// or typeface gives it to the selection's characters (one step of Edit > Undo). The tree follows
// the document in front and changes as soon as the document starts or stops using a font.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Sorvex {
class IHierachicalListProvider;
}

// The palette's tag: its key in the palettes' kept states (the tree's open nodes are kept there
// too).
constexpr uint32_t kFontPanelPalette = 0x145D7D7;

// One row of the tree as the panel shows it.
struct TFontPanelRow {
    int32_t level = 0;   // 0 the two top nodes, 1 families, 2 typefaces
    int32_t subTree = 0; // 0 none, 1 closed, 2 open
    bool inUse = false;  // shown in bold
    std::u16string text;
};

// The rows of the tree under `top`, opened as its nodes say (the panel's own reading of it).
std::vector<TFontPanelRow> FontPanelRows(Sorvex::IHierachicalListProvider* top);
