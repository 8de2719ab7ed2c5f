// Selecting a component where a window shows it: the first view of the component's views field
// (ui/views/view_list.h) of the view class that lies in a window gets a new selection of the
// component in that window's target, unless the target's front selection already is one of the
// selection class for that component.
#pragma once

#include <cstdint>

class CContextTarget;
class CMivoComponent;
class CMivoSel;
class CObject;
class CView;

// A new selection (one reference) of the component in the target, focused on the view of the
// container number.
using TMakeComponentSelection = CMivoSel* (*)(CMivoComponent* component, CContextTarget* target,
                                              int16_t containerNumber, CView* view);

// Nothing when no such view lies in a window or its window has no target.
void SelectInFirstWindow(CObject* views, bool isList, uint32_t viewClass, uint32_t selectionClass,
                         CMivoComponent* component, TMakeComponentSelection make);
