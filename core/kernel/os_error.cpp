#include "core/kernel/os_error.h"

#include "platform/host/os_error_code.h"

TClass COSErrException::sClass(kCOSErrExceptionClassTag, kCExceptionClassTag, 0,
                               &CException::RegisterClass);

void ThrowOSErr(uint32_t systemError) {
    if (systemError == HostError::kCancelled) Cancel();
    throw static_cast<CException*>(new COSErrException(static_cast<int32_t>(systemError)));
}

void ThrowErrno(int error) {
    ThrowOSErr(HostError::WindowsErrorFromErrno(error));
}
