#include "extensions/TPX/text_object.h"

namespace TPX {

IVLUnknown* CreateTextObject(bool, const TGUID&) {
    return nullptr;
}

} // namespace TPX
