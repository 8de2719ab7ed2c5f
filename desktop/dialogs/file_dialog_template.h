// The extension area of a file dialog: the template of the child dialog that holds the
// framework view (its size in dialog units, and the place of the dialog's standard controls
// where the view has a placeholder), and the view's sizing with the dialog.
#pragma once

#include "host/window/window_types.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CView;

namespace Sorvex::Win {

// The tag of the sub-view that stands where the dialog puts its standard controls.
constexpr uint32_t kFileDialogPlaceholderTag = 0x328017;
// The template: the head is 24 bytes, the one item follows.
constexpr uint32_t kExtensionTemplateStyle = 0x44000404; // child, clip siblings, control, 3D
constexpr size_t kExtensionTemplateBytes = 50;
constexpr size_t kExtensionTemplateItemOffset = 24;
constexpr uint16_t kStaticClassAtom = 0x0082;

// The template for an area of width × height pixels with the placeholder's frame in pixels
// (null: none), under the dialog base units `baseUnits` (horizontal in the low word).
std::vector<uint8_t> MakeExtensionTemplate(int32_t width, int32_t height, const RECT* placeholder,
                                           int32_t baseUnits);
// The template for the view (its size, and its placeholder sub-view when it has one).
std::vector<uint8_t> MakeFileDialogExtensionTemplate(CView* view);
// Sizes the view to the dialog's client size; nothing when the size is the same.
void ResizeFileDialogExtensionView(CView* view, int32_t width, int32_t height);

} // namespace Sorvex::Win
