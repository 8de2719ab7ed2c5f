/*
 * Gives Ghostscript failures a class tag of their own under CException.
 */
#include "extensions/Picture/readers/ghostscript_error.h"

TClass CWinGhostscriptErrException::sClass(kCWinGhostscriptErrExceptionClassTag,
                                           kCExceptionClassTag, 0, &CException::RegisterClass);
