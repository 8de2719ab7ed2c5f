// The graph container's hits and clicks. The least for now: a hit names the whole chart, a
// click goes no further than a plain view would take it.
#include "extensions/Chartwork/views/graph_container.h"

#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "extensions/Chartwork/model/chart_selection.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/sel_object.h"

bool CGGraphContainer::HitTest(const TPoint&, uint8_t, TToken* token) {
    if (!token || !contents) return false;
    token->SetToken(contents->SelObject(), nullptr);
    return true;
}

int32_t CGGraphContainer::HitToToken(TMessage*, const TValue* value, TToken* token) {
    if (value && token) *static_cast<TValue*>(token) = *value;
    return 0;
}

bool CGGraphContainer::DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) {
    return CView::DoHitTest(test, hit, goOn);
}

int32_t CGGraphContainer::HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers,
                                          uint8_t clicks, int16_t part, int32_t extra,
                                          CMouseCommand* command, TEventData* event) {
    return CView::HandleMouseDown(button, where, modifiers, clicks, part, extra, command, event);
}

bool CGGraphContainer::RotateHelp(const TPoint&, uint8_t, int16_t) {
    return false;
}

void CGGraphContainer::TimerFired() {
    DropPendingClick();
}

void CGGraphContainer::DropPendingClick() {
    if (!pending) return;
    if (pending->selection) pending->selection->Release();
    if (pending->token) pending->token->Release();
    delete pending;
    pending = nullptr;
}

void CGGraphContainer::DrawHiliteLayer(IFocus*) {}
