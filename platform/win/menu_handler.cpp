/*
 * The menubar calls do nothing: no menu is built or deleted.
 */
#include "platform/win/menu_handler.h"

void CMenuHandler::BuildMenubar(HWND) {}

void CMenuHandler::DeleteMenubar() {}
