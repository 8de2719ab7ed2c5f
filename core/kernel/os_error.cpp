#include "core/kernel/os_error.h"

#include <cerrno>

TClass COSErrException::sClass(kCOSErrExceptionClassTag, kCExceptionClassTag, 0,
                               &CException::RegisterClass);

void ThrowOSErr(uint32_t systemError) {
    if (systemError == static_cast<uint32_t>(ECANCELED)) Cancel();
    throw static_cast<CException*>(new COSErrException(static_cast<int32_t>(systemError)));
}
