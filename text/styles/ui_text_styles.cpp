#include "text/styles/ui_text_styles.h"

RStyle gUITextStyles[kUITextStyleCount + 1];

TStyleData* UITextStyle(int32_t index) {
    if (index == 0) return nullptr;
    if (index < 1 || index > kUITextStyleCount) index = kDefaultUITextStyle;
    return gUITextStyles[index].Record();
}

namespace {

RStyle* UITextStyleHandle(int32_t index) {
    return index >= 1 && index <= kUITextStyleCount ? &gUITextStyles[index] : nullptr;
}

// The styles' text queries fall back on these, and the typography start-up fills them, through
// the drawing values' hooks.
struct TInstallUITextStyles {
    TInstallUITextStyles() {
        gUITextStyle = &UITextStyle;
        gUITextStyleHandle = &UITextStyleHandle;
    }
} sInstallUITextStyles;

} // namespace
