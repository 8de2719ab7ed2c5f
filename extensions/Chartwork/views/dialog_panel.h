// What the chart's dialog controls share: the panel whose target they act on.
#pragma once

class CControl;
class CPanel;
class CView;

// The main panel whose target a control of a dialog acts on (null outside one).
CPanel* CgTargetPanel(CControl* control);
// Whether that panel waits for the dialog's confirmation before its controls' values go out.
bool CgPanelDelays(CControl* control);
// Whether the view draws through a focus of its own window; a view in a posed dialog has none:
// the dialog draws its face and hands it the drag (CControl::FaceDrag) in place of a tracker.
bool CgFollowsMouseItself(CView* view);
