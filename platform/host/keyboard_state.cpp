#include "platform/host/keyboard_state.h"

namespace {
uint8_t sModifierKeys = 0;
}

uint8_t HostModifierKeys() {
    return sModifierKeys;
}
void SetHostModifierKeys(uint8_t keys) {
    sModifierKeys = keys;
}
