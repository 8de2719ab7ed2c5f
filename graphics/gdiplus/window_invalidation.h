// Invalidating a window for the display focuses: a transparent window shows its parents through,
// so the area climbs to each parent until the first one that is not transparent. The window
// layer of a higher area installs its own call (which also gives up the run permission while
// the window works); without it the host window layer is called directly.
#pragma once

#include "host/window/window_types.h"

class CView;

namespace Sorvex::Win {

// Invalidates `rect` (null: the client area) or `region` of the window and of its transparent
// ancestors; with `eraseNow` the background is erased at once. The caller's region is left as
// it was.
using TInvalidateDeep = void (*)(HWND window, const RECT* rect, HRGN region, bool eraseNow);
extern TInvalidateDeep gInvalidateDeep;

void InvalidateDeep(HWND window, const RECT* rect, HRGN region, bool eraseNow);
// The host window layer's form, which gInvalidateDeep starts with.
void HostInvalidateDeep(HWND window, const RECT* rect, HRGN region, bool eraseNow);

// Told before a scroll's block copy moves pixels of the window that `view` shows in (`moved`
// false) and after it (true): the window layer of a higher area takes the overlays drawn over
// the window off before the copy and puts them back after it, so that the copy carries none of
// their pixels along. Null: nobody is told.
using TScreenScrollNote = void (*)(CView* view, bool moved);
extern TScreenScrollNote gScreenScrollNote;

} // namespace Sorvex::Win
