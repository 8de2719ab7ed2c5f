/*
 * Lays out, field by field, the in-memory dialog template that gives a file dialog its extension
 * area, and sizes the framework view that fills the area. MakeFileDialogExtensionTemplate measures
 * the view and its placeholder in pixels and passes them to MakeExtensionTemplate, which converts
 * them to dialog units and writes them at fixed offsets. ResizeFileDialogExtensionView goes the
 * other way, from a size in pixels back to the view.
 */
#include "desktop/dialogs/file_dialog_template.h"

#include "core/numeric/fixed_geometry.h"
#include "host/window/dialogs/common_dialogs.h"
#include "ui/views/view.h"

namespace Sorvex::Win {

namespace {

void PutWord(std::vector<uint8_t>* out, size_t at, uint32_t value) {
    (*out)[at] = static_cast<uint8_t>(value & 0xFF);
    (*out)[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

// The low word goes first, so 0x44000404 is stored as the bytes 04 04 00 44.
void PutDword(std::vector<uint8_t>* out, size_t at, uint32_t value) {
    PutWord(out, at, value & 0xFFFF);
    PutWord(out, at + 2, value >> 16);
}

// A horizontal dialog unit is a quarter of the base width: 200 pixels at base 8 give 100 units.
// The division drops the remainder, and a base of 0 gives 0 instead of a division by zero.
int32_t ToUnitsX(int32_t pixels, int32_t baseX) {
    return baseX > 0 ? pixels * 4 / baseX : 0;
}

// A vertical unit is an eighth of the base height: 160 pixels at base 16 give 80 units.
int32_t ToUnitsY(int32_t pixels, int32_t baseY) {
    return baseY > 0 ? pixels * 8 / baseY : 0;
}

} // namespace

std::vector<uint8_t> MakeExtensionTemplate(int32_t width, int32_t height, const RECT* placeholder,
                                           int32_t baseUnits) {
    const int32_t baseX = baseUnits & 0xFFFF;
    const int32_t baseY = (baseUnits >> 16) & 0xFFFF;
    std::vector<uint8_t> out(kExtensionTemplateBytes, 0);
    // The head: style, extended style, items, place and size; no menu, class or title.
    PutDword(&out, 0, kExtensionTemplateStyle);
    PutDword(&out, 4, 0);
    PutWord(&out, 8, placeholder ? 1 : 0);
    PutWord(&out, 10, 0);
    PutWord(&out, 12, 0);
    PutWord(&out, 14, static_cast<uint32_t>(ToUnitsX(width, baseX)));
    PutWord(&out, 16, static_cast<uint32_t>(ToUnitsY(height, baseY)));
    if (!placeholder) return out;
    // The one item, where the dialog's standard controls go.
    size_t at = kExtensionTemplateItemOffset;
    // The head's 18 bytes and its three zero words end at offset 24, a multiple of four, where a
    // dialog item has to start. The item's 22 bytes and two closing zero words then fill the
    // buffer to exactly 50, so a new field means new constants.
    PutDword(&out, at, 0);
    PutDword(&out, at + 4, 0);
    PutWord(&out, at + 8, static_cast<uint32_t>(ToUnitsX(placeholder->left, baseX)));
    PutWord(&out, at + 10, static_cast<uint32_t>(ToUnitsY(placeholder->top, baseY)));
    PutWord(&out, at + 12,
            static_cast<uint32_t>(ToUnitsX(placeholder->right - placeholder->left, baseX)));
    PutWord(&out, at + 14,
            static_cast<uint32_t>(ToUnitsY(placeholder->bottom - placeholder->top, baseY)));
    PutWord(&out, at + 16, kFileDialogPlaceholder);
    // 0xFFFF says that the next word is the atom of a predefined window class and not the start of
    // a class name.
    PutWord(&out, at + 18, 0xFFFF);
    PutWord(&out, at + 20, kStaticClassAtom);
    // No title, no extra data (both words stay 0).
    return out;
}

std::vector<uint8_t> MakeFileDialogExtensionTemplate(CView* view) {
    const ::TPoint size = view->Size();
    CView* placeholderView = view->FindSubViewWithTag(kFileDialogPlaceholderTag, nullptr, 0);
    RECT placeholder{};
    if (placeholderView) {
        const ::TPoint at = placeholderView->Location();
        const ::TPoint extent = placeholderView->Size();
        placeholder.left = FixedRound(at.x);
        placeholder.top = FixedRound(at.y);
        // The far edges are rounded from the sum, so the rounding of place and extent does not add
        // up to an edge that is a pixel off.
        placeholder.right = FixedRound(at.x + extent.x);
        placeholder.bottom = FixedRound(at.y + extent.y);
    }
    return MakeExtensionTemplate(FixedRound(size.x), FixedRound(size.y),
                                 placeholderView ? &placeholder : nullptr, GetDialogBaseUnits());
}

void ResizeFileDialogExtensionView(CView* view, int32_t width, int32_t height) {
    const ::TPoint wanted(IntToFixed(width), IntToFixed(height));
    const ::TPoint now = view->Size();
    if (now.x == wanted.x && now.y == wanted.y) return;
    view->SetSizeDirect(wanted);
}

} // namespace Sorvex::Win
