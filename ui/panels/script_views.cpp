// The views' side of control scripts: how a script finds views, panels, windows and commands
// around its context, shows, hides and moves views. Installed when the library loads.
#include "ui/scripts/script_views.h"

#include "components/commands/command.h"
#include "components/commands/command_target.h"
#include "core/kernel/application_hooks.h"
#include "core/kernel/value.h"
#include "ui/desktop/desktop.h"
#include "ui/views/controls/controls.h"
#include "ui/views/panels/panel.h"
#include "ui/views/view.h"
#include "ui/views/view_iterator.h"
#include "ui/views/windows/window.h"

#include <algorithm>

namespace {

// The control flag by which a control acts on its panel's target.
constexpr uint16_t kScriptControlPanelTarget = 0x400;

// Null and objects that are not views both come back as null, so callers need a single test before
// they use the view.
CView* ScriptViewOf(CObject* object) {
    return object && object->IsA(kCViewClassTag) ? static_cast<CView*>(object) : nullptr;
}

// The climb starts at the view itself, so a panel is its own nearest panel. A null view skips the
// loop and gives null, which FindPanelCommand relies on.
CPanel* ScriptNearestPanel(CView* view) {
    for (CView* v = view; v; v = v->SuperView())
        if (v->IsA(kCPanelClassTag)) return static_cast<CPanel*>(v);
    return nullptr;
}

class TScriptViews final : public IScriptViews {
public:
    // A control that has a panel hands that panel to the search. A control without one falls
    // through and hands over its window, as other views do.
    CObject* FindViewByTag(CObject* context, uint32_t tag) override {
        CView* view = ScriptViewOf(context);
        if (!view) return nullptr;
        if (view->IsA(kCControlClassTag))
            if (CPanel* panel = static_cast<CControl*>(view)->Panel())
                return view->FindViewWithTag(tag, panel, 0);
        return view->FindViewWithTag(tag, view->Window(), 0);
    }

    // An unknown scope gives null, as does a scope whose view does not exist, such as the super
    // view of a view that has none.
    CObject* FindViewInScope(CObject* context, uint32_t tag, uint8_t scope, bool deep) override {
        CView* view = ScriptViewOf(context);
        if (!view) return nullptr;
        CView* within = nullptr;
        switch (scope) {
        case 0:
            within = view;
            break;
        case 1:
            within = view->SuperView();
            break;
        case 2:
            // The cast down holds because PanelOf answers either null or a panel. For a control
            // this is the panel it names itself, not the nearest one above it.
            within = static_cast<CView*>(static_cast<CObject*>(PanelOf(context, true)));
            break;
        case 3:
            within = view->Window();
            break;
        default:
            return nullptr;
        }
        if (!within) return nullptr;
        // The scope's own view is tested before its subviews, so scope 0 with the context's own
        // tag gives back the context, even when deep is false.
        if (within->Tag() == tag) return within;
        return deep ? within->FindSubViewWithTag(tag, nullptr, 0)
                    : within->FindDirectSubViewWithTag(tag, 0);
    }

    // A control answers with its own panel whatever nearest says, and null there does not start a
    // climb. Other views get an answer only when nearest is true.
    CObject* PanelOf(CObject* context, bool nearest) override {
        CView* view = ScriptViewOf(context);
        if (!view) return nullptr;
        if (view->IsA(kCControlClassTag)) return static_cast<CControl*>(view)->Panel();
        return nearest ? ScriptNearestPanel(view) : nullptr;
    }

    CObject* WindowOf(CObject* context) override {
        CView* view = ScriptViewOf(context);
        return view ? view->Window() : nullptr;
    }

    CObject* FrontWindow() override {
        if (!gDesktop || !gDesktop->IsA(kCDesktopClassTag)) return nullptr;
        return static_cast<CDesktop*>(gDesktop)->FrontWindow();
    }

    // The flag lets the caller tell a control without a command from an object that is no control,
    // since both give null. No reference is added here, unlike in FindPanelCommand.
    CCommand* ControlCommand(CObject* object, bool* isControl) override {
        *isControl = object && object->IsA(kCControlClassTag);
        return *isControl ? static_cast<CControl*>(object)->Command() : nullptr;
    }

    // Without nearest, a control must carry the 0x400 flag and any other view must itself be a
    // panel. On false, out is left untouched.
    bool PanelTarget(CObject* context, bool nearest, TTarget* out) override {
        CView* view = ScriptViewOf(context);
        if (!view) return false;
        CPanel* panel = nullptr;
        if (view->IsA(kCControlClassTag)) {
            auto* control = static_cast<CControl*>(view);
            if (!nearest && !(control->ControlFlags() & kScriptControlPanelTarget)) return false;
            panel = control->Panel();
        } else if (view->IsA(kCPanelClassTag)) {
            panel = static_cast<CPanel*>(view);
        } else if (nearest) {
            panel = ScriptNearestPanel(view);
        }
        if (!panel) return false;
        panel->GetPanelTarget(out);
        return true;
    }

    void SetVisible(CObject* view, bool visible) override {
        if (CView* v = ScriptViewOf(view)) v->DispatchSetVisible(visible);
    }

    // The payload is read as Fixed values: four for case 2, two for the others, so the caller must
    // supply that many.
    void Place(CObject* view, int how, const TValue& value) override {
        CView* v = ScriptViewOf(view);
        if (!v || !value.payload) return;
        const auto* fixed = reinterpret_cast<const Fixed*>(value.payload);
        // Read before anything moves, since two cases build on it. For a view at (10, 20), how 1
        // with (100, 50) resizes to (10, 20, 110, 70), and the default case with (5, -5) moves to
        // (15, 15).
        const TPoint at = v->Location();
        switch (how) {
        case 0:
            v->MoveTo(fixed[0], fixed[1], 0);
            break;
        case 1:
            v->Resize(at.x, at.y, at.x + fixed[0], at.y + fixed[1], 0);
            break;
        case 2:
            v->Resize(fixed[0], fixed[1], fixed[2], fixed[3], 0);
            break;
        default:
            v->MoveTo(at.x + fixed[0], at.y + fixed[1], 0);
            break;
        }
    }

    // The window keeps its place and takes the size of the union of its visible subviews. Subviews
    // at (10, 10, 60, 40) and (30, 20, 110, 90) give a window of 100 by 80.
    void FitWindow(CObject* context) override {
        CView* window = ScriptViewOf(WindowOf(context));
        if (!window) return;
        TRect bounds;
        bool any = false;
        TViewIterator* it = window->SubViews(0, nullptr);
        CView* sub = nullptr;
        while (it && it->PlusPlus(&sub)) {
            if (sub->IsHidden()) continue;
            const TRect r(sub->Location().x, sub->Location().y, sub->Location().x + sub->Size().x,
                          sub->Location().y + sub->Size().y);
            // The first visible view starts the union. Starting from an empty rectangle at the
            // origin would pull (0, 0) into it.
            if (!any) {
                bounds = r;
                any = true;
            } else {
                bounds = TRect(std::min(bounds.left, r.left), std::min(bounds.top, r.top),
                               std::max(bounds.right, r.right), std::max(bounds.bottom, r.bottom));
            }
        }
        if (it) it->Release();
        if (!any) bounds = TRect();
        const TPoint at = window->Location();
        window->Resize(at.x, at.y, at.x + (bounds.right - bounds.left),
                       at.y + (bounds.bottom - bounds.top), 0);
    }

    // Searches outwards from the innermost panel, so a nearer command hides one of the same tag
    // further out. The caller owns a reference to the result.
    CCommand* FindPanelCommand(CObject* context, uint32_t tag) override {
        CView* view = ScriptViewOf(context);
        if (view && view->IsA(kCControlClassTag)) {
            // This may turn view into null; the loop below then does not run and the answer is
            // null.
            view = static_cast<CControl*>(view)->Panel();
        }
        for (CPanel* panel = ScriptNearestPanel(view); panel;
             panel = ScriptNearestPanel(panel->SuperView())) {
            if (CCommand* found = panel->FindCommand(tag)) {
                found->AddRef();
                return found;
            }
            // The window has been searched by now; the climb ends here even if it has a super
            // view.
            if (panel->IsA(kCWindowClassTag)) break;
        }
        return nullptr;
    }

    void PerformThroughWindow(CObject* context, uint32_t tag) override {
        CView* window = ScriptViewOf(WindowOf(context));
        if (window && window->IsA(kCPanelClassTag)) static_cast<CPanel*>(window)->Perform(tag);
    }
};

TScriptViews sViews;

// The scripts find the views from the moment the library is loaded.
[[maybe_unused]] const bool sInstalled = [] {
    // sViews is defined above in the same file, so it is constructed before its address is handed
    // out.
    SetScriptViews(&sViews);
    return true;
}();

} // namespace
