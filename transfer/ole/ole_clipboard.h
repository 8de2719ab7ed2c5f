// OLE's side of the clipboard, on the host clipboard: a data object put on the clipboard offers
// its formats there and renders one only when a program asks for it (other programs through the
// display's back end), on the main thread; it is kept with one reference, owned by OLE's own
// clipboard window, until the clipboard is emptied (by the program or because another program
// took it over: the window hears kWMDestroyClipboard and lets the object go). The clipboard's
// contents come back as a data object over the host clipboard.
#pragma once

#include "host/window/window_types.h"
#include "transfer/ole/ole_interfaces.h"

#include <cstdint>

// The number of a format's name (registered on first use); 0 for an invalid name.
uint32_t RegisterClipboardFormatW(const char16_t* name);

// Empties the clipboard and, unless object is null, puts the object's formats on it and keeps
// the object. CLIPBRD_E_CANT_OPEN when the clipboard is held open elsewhere.
HRESULT OleSetClipboard(IDataObject* object);
// A data object over what the clipboard holds now, with one reference for the caller.
HRESULT OleGetClipboard(IDataObject** object);
// Renders every format of the kept object onto the clipboard and lets the object go: the data
// stays on the clipboard, and the display is asked to keep it after the program.
HRESULT OleFlushClipboard();
// Whether the object is the one OLE keeps for the clipboard.
HRESULT OleIsCurrentClipboard(IDataObject* object);
// The window that owns the clipboard (OLE's own clipboard window while it keeps an object).
HWND GetClipboardOwner();
