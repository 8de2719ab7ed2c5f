#include "extensions/TPX/replacement_characters.h"

namespace TPX {

IVLUnknown* CreateReplacementCharacters(int16_t) {
    return nullptr;
}

} // namespace TPX
