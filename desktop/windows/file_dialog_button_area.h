// The extension area the program gives a file dialog for one action of the dialog's own: a
// container with one push button (the export dialog's Options… button).
#pragma once

#include <cstdint>

class CObject;
class CStr;
class CView;

// An extension area of one push button: a view `width` wide whose button, titled `title`, sends
// `messageTag` to `dialog` at once and is available while `dialog` answers the message's query
// (the button follows the dialog's changes). One reference for the caller.
CView* MakeFileDialogButtonArea(CObject* dialog, const CStr& title, uint32_t messageTag,
                                int32_t width);
