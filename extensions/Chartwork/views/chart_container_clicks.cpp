// The chart view's hits and clicks that land on no section, and the selection rule the
// sections share. The least for now: a hit names the whole chart, and a click goes no further
// than the component view would take it.
#include "extensions/Chartwork/views/chart_container.h"

#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "extensions/Chartwork/model/chart_selection.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/sel_object.h"

bool CGContainer::HitTest(const TPoint&, uint8_t, TToken* token) {
    if (!token || !contents) return false;
    token->SetToken(contents->SelObject(), nullptr);
    return true;
}

int32_t CGContainer::HitToToken(TMessage*, const TValue* value, TToken* token) {
    if (value && token) *static_cast<TValue*>(token) = *value;
    return 0;
}

bool CGContainer::DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) {
    return CMivoView::DoHitTest(test, hit, goOn);
}

int32_t CGContainer::HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers,
                                     uint8_t clicks, int16_t part, int32_t extra,
                                     CMouseCommand* command, TEventData* event) {
    return CMivoView::HandleMouseDown(button, where, modifiers, clicks, part, extra, command,
                                      event);
}

void CGContainer::ApplyClickToSelection(CGSelection* selection, TToken* token, int16_t count,
                                        const uint32_t* entries) {
    if (!selection || !token) return;
    bool remove = false;
    for (int16_t k = 0; entries && k < count; ++k) {
        if (entries[k] == kCgEntryClear) selection->Clear();
        if (entries[k] == kCgEntryRemove) remove = true;
    }
    if (remove)
        selection->RemoveObject(token->Object());
    else
        selection->AddToken(token->Object(), token->PartCode());
}

void CGContainer::CheckHilite() {}
