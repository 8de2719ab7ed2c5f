// The chart view's hits and clicks that land on no section, and the selection rule the sections
// share: a click's modification entries clear the selection, cycle through the parts, remove
// the clicked part or the selected object it lies in, or add it.
#include "extensions/Chartwork/views/chart_container.h"

#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "extensions/Chartwork/model/chart_selection.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/module_document.h"
#include "extensions/Chartwork/model/sel_object.h"
#include "extensions/Chartwork/views/graph_container.h"
#include "ui/views/view_hit_test.h"
#include "runtime/application/modification_values.h"

#include <vector>

namespace {

// A cycle ends after this many steps even when its objects never come back to the start.
constexpr int kCycleLimit = 4096;

} // namespace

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
    if (!test) return false;
    const TPoint size = Size();
    const TRect bounds(0, 0, size.x, size.y);
    const bool inside = bounds.Contains(test->point);
    if (!inside || !test->message) return inside;
    if (test->message == kHitTestMouseDown) {
        *hit = true;
        return inside;
    }
    if (test->message == kHitTestEveryView) {
        *hit = true;
        if (test->result) {
            TToken found;
            if (HitTest(test->point, test->modifiers, &found)) {
                *test->result = found;
                test->unchanged = 0;
            }
        }
        if (test->rect)
            *test->rect = TRect(test->point.x, test->point.y, test->point.x, test->point.y);
        return inside;
    }
    return CMivoView::DoHitTest(test, hit, goOn);
}

int32_t CGContainer::HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers,
                                     uint8_t clicks, int16_t, int32_t, CMouseCommand*,
                                     TEventData*) {
    AddRef();
    TempRef<CGContainer> hold(this);
    if (!contents) return 1;
    CGModuleDocument::StopEditOnClick(contents);
    // In a chart's own window the click makes the chart's selection the window's.
    AquireSel(kAquireSelMake);
    CGSelection* selection = contents->GetSelection(1, nullptr);
    if (!selection) return 1;
    TToken token;
    HitTest(where, static_cast<uint8_t>(modifiers), &token);
    const uint32_t key = selection->IndexOfToken(token) ? kCgClickOnSelected : kCgClickOnUnselected;
    const std::vector<uint32_t> entries =
        ModificationValues(key, static_cast<uint8_t>(modifiers), clicks);
    if (clicks > 1 && (button & kCgButtonMain)) {
        CGSelObject* object = CGSelObject::OfToken(token);
        if (!object) object = contents->SelObject();
        if (object) object->DoubleClickAction(this, selection);
        return 1;
    }
    ApplyClickToSelection(selection, &token, static_cast<int16_t>(entries.size()), entries.data());
    // A context click shows the selection's menu at the point.
    if (button & kCgButtonsContext) {
        selection->AddRef(); // the menu's command may change the chart
        TempRef<CGSelection> holdSelection(selection);
        selection->DoContextMenu(this, where, static_cast<uint16_t>(button));
    }
    return 1;
}

void CGContainer::ApplyClickToSelection(CGSelection* selection, TToken* token, int16_t count,
                                        const uint32_t* entries) {
    if (!selection || !token) return;
    selection->BeginChange();
    selection->WillChangeSel(0);
    bool cycle = false;
    for (int16_t k = 0; entries && k < count; ++k) {
        if (entries[k] == kCgEntryClear) selection->Clear();
        if (entries[k] == kCgEntryCycle) cycle = true;
    }
    if (cycle) {
        // Every part the clicked one steps through, the clicked one last.
        for (int16_t k = 0; entries && k < count; ++k) {
            if (entries[k] != kCgEntryCycle) continue;
            TToken step = *token;
            for (int n = 0; n < kCycleLimit; ++n) {
                CGSelObject* object = CGSelObject::OfToken(step);
                if (!object || !object->SelTokenForNext(kSelMoveNext, step.PartCode(), &step))
                    break;
                if (!step.Object()) break;
                selection->AddToken(step);
                if (step.Object() == token->Object() &&
                    CGSelection::SamePart(step.PartCode(), token->PartCode()))
                    break;
            }
        }
    } else {
        // The last removing entry decides: the part itself, or the selected object it lies
        // in; without one the part is added.
        bool added = true;
        for (int16_t k = count; entries && k-- > 0;) {
            if (entries[k] == kCgEntryRemove) {
                selection->RemoveToken(*token);
                added = false;
                break;
            }
            if (entries[k] == kCgEntryRemoveOuter) {
                TToken outer = *token;
                CGSelObject* object = CGSelObject::OfToken(outer);
                if (object && object->SelTokenForNext(kSelMoveWiden, outer.PartCode(), &outer) &&
                    selection->IndexOfToken(outer))
                    selection->RemoveToken(outer);
                added = false;
                break;
            }
        }
        if (added) selection->AddToken(*token);
    }
    selection->EndUpdate();
    selection->CheckHilite();
}

void CGContainer::CheckHilite() {
    if (GraphContainer()) GraphContainer()->Invalidate(nullptr, nullptr, false);
}
