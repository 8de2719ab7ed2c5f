/*
 * Walks the views until one of the wanted class lies in a window, then sets a new selection of the
 * component in that window's target, unless the front selection already fits. The first such view
 * decides: when its window has no target, no other view is tried.
 */
#include "ui/component_views/select_in_window.h"

#include "components/kernel/mivo_sel.h"
#include "core/kernel/temp_ref.h"
#include "runtime/application/actors/context_target.h"
#include "ui/component_views/mivo_view.h"
#include "ui/views/view_list.h"
#include "ui/views/windows/window.h"

void SelectInFirstWindow(CObject* views, bool isList, uint32_t viewClass, uint32_t selectionClass,
                         CMivoComponent* component, TMakeComponentSelection make) {
    if (!views || !component || !make) return;
    CMivoView* shown = nullptr;
    CWindow* window = nullptr;
    {
        TViewsIterator each(views, isList);
        CObject* element = nullptr;
        while (!shown && each.PlusPlus(&element)) {
            if (!CObject::IsA(element, viewClass)) continue;
            auto* view = static_cast<CMivoView*>(element);
            CView* top = view->GetWindow();
            if (CObject::IsA(top, kCWindowClassTag)) {
                shown = view;
                window = static_cast<CWindow*>(top);
            }
        }
    }
    CContextTarget* target = window ? window->ContextTarget() : nullptr;
    if (!target) return;
    CSelection* current = target->TopSelection();
    // The caller's `selectionClass` must be a class of CMivoSel, as the cast relies on this test
    // alone.
    if (CObject::IsA(current, selectionClass) &&
        static_cast<CMivoSel*>(current)->Component() == component)
        return;
    TempRef<CMivoSel> selection;
    // Attach takes over the reference that `make` returns.
    selection.Attach(make(component, target, shown->ContainerNumber(), shown));
    if (selection) target->SetSelection(selection.Get(), 0);
}
