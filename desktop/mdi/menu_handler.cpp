#include "desktop/mdi/menu_handler.h"

void CMenuHandler::BuildMenubar(HWND) {}

void CMenuHandler::DeleteMenubar() {}
