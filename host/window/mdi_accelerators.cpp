/*
 * Answers 0 to each call, whatever the window or message.
 */
#include "host/window/mdi_accelerators.h"

BOOL TranslateMDISysAccel(HWND, MSG*) {
    return 0;
}
