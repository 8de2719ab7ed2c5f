// The view controller of the pane a view sits in: the ruler controller and what it aggregates
// (the measure-kind-to-unit interface of the rulers), as the drawing tools and views ask it.
#pragma once

#include "core/kernel/interfaces.h"

class CView;

// The first scroll container's answer for `iid` from the view up (its scrollables' ruler
// controller), with a reference; null when no scroll container is above the view.
IVLUnknown* VLAcquireViewController(CView* view, const TGUID& iid);
