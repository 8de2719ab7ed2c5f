// The bitmap interface of the graphics back end, as shapes hold it: a counted reference to
// pixels that the back end draws. The back end gives it its operations.
#pragma once

#include "core/kernel/interfaces.h"

namespace Sorvex {

class IBitmap : public IVLUnknown {
protected:
    ~IBitmap() = default;
};

} // namespace Sorvex
