/*
 * Tells a PostScript focus by whether it yields the writer interface, releasing that reference at
 * once.
 */
#include "print/postscript/ps_notifiers.h"

#include "graphics/focus/focus_interfaces.h"

bool IsPostScriptFocus(IFocus* focus) {
    if (!focus) return false;
    IVLUnknown* writer = focus->AcquireInterface(Sorvex::IID_IPSFocus);
    if (!writer) return false;
    writer->Release();
    return true;
}
