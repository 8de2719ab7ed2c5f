#include "runtime/selection.h"

#include "core/kernel/module_resources.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/value.h"

TClass CSelection::sClass(kCSelectionClassTag, kCActorClassTag, 0, &CSelection::RegisterClass);

int32_t CSelection::HandleKeyEvent(bool, uint16_t, uint8_t, TEventData*, TShortcutDesc*) {
    return kKeyNotHandled;
}

TPolygon* CSelection::CalcRevealShape(uint16_t) {
    return nullptr;
}

int32_t CSelection::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropContextMenu && !parameter) {
        TResSpec menu;
        menu.id = kResIdContextMenu;
        menu.domain = BaseDomain();
        out->AddToList(kTypeMenuResource, &menu, static_cast<int16_t>(sizeof menu), false, true);
        return 0;
    }
    return CActor::GetProperty(tag, out, parameter, flag);
}
