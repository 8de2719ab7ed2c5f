/*
 * Supplies the answers of a node that overrides nothing, and the text height that row heights are
 * built on, reached through a replaceable function pointer.
 */
#include "ui/shortcut_editor/acta_node.h"

#include "graphics/values/char_style_hooks.h"
#include "graphics/values/style.h"
#include "graphics/values/text_style_data.h"

TClass CActaNode::sClass(kCActaNodeClassTag, kCActorClassTag, 0, &CActaNode::RegisterClass);
TClass CFixedHeightActaNode::sClass(kCFixedHeightActaNodeClassTag, kCActaNodeClassTag, 0,
                                    &CFixedHeightActaNode::RegisterClass);
TClass CStdActaNode::sClass(kCStdActaNodeClassTag, kCFixedHeightActaNodeClassTag, 0,
                            &CStdActaNode::RegisterClass);

namespace {

// The default user-interface text style's height, rounded up to whole points; 0 before the
// styles are filled.
int32_t ActaUITextStyleHeight() {
    RStyle* style = gUITextStyleHandle ? gUITextStyleHandle(kDefaultUITextStyle) : nullptr;
    if (!style || !style->Record()) return 0;
    TCharStyleMetric metric;
    style->CharStyleMetric(&metric);
    const int32_t height = metric.values[kMetricHeight];
    // Adding 0xFFFF before the shift rounds up: 12.5 points, 0xC8000, becomes 0xD7FFF and gives
    // 13. The 64-bit sum keeps a height near the 32-bit limit from overflowing.
    return height > 0 ? static_cast<int32_t>((static_cast<int64_t>(height) + 0xFFFF) >> 16) : 0;
}

} // namespace

int32_t (*gUITextStyleHeight)() = &ActaUITextStyleHeight;

// A refusal leaves `out` untouched, so a caller must check the answer before reading it.
bool CActaNode::RowValue(int32_t, uint32_t, TValue*) {
    return false;
}

bool CActaNode::RowToken(int32_t, TToken*) {
    return false;
}

void CActaNode::TreeSelectionChanged(const std::vector<CObject*>&) {}
