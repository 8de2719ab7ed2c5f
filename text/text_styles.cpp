#include "text/text_styles.h"

#include "text/char_style.h"

TClass CTextStyles::sClass(kCTextStylesClassTag, kCStyleListClassTag, 1,
                           &CTextStyles::RegisterClass);

CTextStyles::CTextStyles(const CObject* owner, CActor* next, uint16_t flags, int32_t index)
    : CStyleList(owner, next, flags, index) {}

CTextStyles::~CTextStyles() {
    if (charGroup) {
        charGroup->ForgetList();
        charGroup->Release();
    }
}

CStyle* CTextStyles::StyleAt(int32_t index, uint32_t kind) {
    if (index != kCharStyleGroup) return CStyleList::StyleAt(index, kind);
    if (!charGroup) {
        charGroup = new CStyle(nullptr);
        charGroup->Initialize(this, kCharStyleGroup, 0, 0, 0);
    }
    return charGroup;
}

int32_t CTextStyles::DefaultCharStyle() {
    if (defaultCharStyle > 0) UseFreeAt(defaultCharStyle, true);
    return defaultCharStyle;
}

CStyle* CTextStyles::DefaultSheet(uint32_t classTag) {
    if (classTag != kCCharStyleClassTag || defaultCharStyle <= 0) return nullptr;
    return StyleAt(defaultCharStyle, kCCharStyleClassTag);
}
