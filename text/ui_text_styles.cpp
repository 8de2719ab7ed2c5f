#include "text/ui_text_styles.h"

#include "graphics/values/char_style_hooks.h"

RStyle gUITextStyles[kUITextStyleCount + 1];

TStyleData* UITextStyle(int32_t index) {
    if (index == 0) return nullptr;
    if (index < 1 || index > kUITextStyleCount) index = kDefaultUITextStyle;
    return gUITextStyles[index].Record();
}

namespace {

// The styles' text queries fall back on these through the drawing values' hook.
struct TInstallUITextStyles {
    TInstallUITextStyles() { gUITextStyle = &UITextStyle; }
} sInstallUITextStyles;

} // namespace
