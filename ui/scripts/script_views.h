// What control scripts ask of the views, controls, panels and windows around them. The views lie
// above the scripts (they run the scripts), so the view side implements this face and installs it
// when the library loads (ui/panels/script_views.cpp); without it a script finds no view.
#pragma once

#include <cstdint>

class CCommand;
class CObject;
class TTarget;
class TValue;

class IScriptViews {
public:
    // The view with the tag seen from the context: within the control's panel for a control
    // that belongs to one, else within the context's window; null when the context is no view.
    virtual CObject* FindViewByTag(CObject* context, uint32_t tag) = 0;
    // The view with the tag in a scope of the context (0 itself, 1 its super-view, 2 its panel,
    // 3 its window), searched deep or not; null when there is none.
    virtual CObject* FindViewInScope(CObject* context, uint32_t tag, uint8_t scope, bool deep) = 0;
    // The control's panel; with `nearest`, also the context itself when it is a panel, or the
    // nearest panel above another view.
    virtual CObject* PanelOf(CObject* context, bool nearest) = 0;
    // The window the context lies in.
    virtual CObject* WindowOf(CObject* context) = 0;
    // The desktop's front window, null when there is none.
    virtual CObject* FrontWindow() = 0;
    // The command a control stands for; null for an object that is no control.
    virtual CCommand* ControlCommand(CObject* object, bool* isControl) = 0;
    // Whether the control's flags ask for the panel's target, and that target.
    virtual bool PanelTarget(CObject* context, bool nearest, TTarget* out) = 0;
    virtual void SetVisible(CObject* view, bool visible) = 0;
    // Moves (0), resizes (1), sets the frame of (2) or offsets (3) the view.
    virtual void Place(CObject* view, int how, const TValue& value) = 0;
    // Fits the context's window around its shown sub-views.
    virtual void FitWindow(CObject* context) = 0;
    // The command with the tag in the panels around the context (counted), or null.
    virtual CCommand* FindPanelCommand(CObject* context, uint32_t tag) = 0;
    // Performs the command tag through the context's window.
    virtual void PerformThroughWindow(CObject* context, uint32_t tag) = 0;

protected:
    ~IScriptViews() = default;
};

// The installed face (null until the views install theirs).
IScriptViews* ScriptViews();
void SetScriptViews(IScriptViews* views);
