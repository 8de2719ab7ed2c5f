#include "core/kernel/os_error.h"

#include "core/kernel/value.h"
#include "host/kernel/os_error_code.h"

static_assert(kOSErrorCancelled == HostError::kCancelled);

TClass COSErrException::sClass(kCOSErrExceptionClassTag, kCExceptionClassTag, 0,
                               &CException::RegisterClass);

namespace {

IOSErrorTexts* sOSErrorTexts = nullptr;

} // namespace

IOSErrorTexts* SetOSErrorTexts(IOSErrorTexts* texts) {
    IOSErrorTexts* previous = sOSErrorTexts;
    sOSErrorTexts = texts;
    return previous;
}

COSErrException::~COSErrException() = default;

int32_t COSErrException::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                     bool flag) {
    if (tag == kPropErrorCodeText) {
        out->AddToList(kTypeUInt32, static_cast<uint32_t>(errorCode), true);
        return 0;
    }
    return CException::GetProperty(tag, out, parameter, flag);
}

CStr* COSErrException::ErrorText(TMessage* message, uint16_t flags) {
    return sOSErrorTexts ? sOSErrorTexts->ErrorText(this, message, flags) : nullptr;
}

CStr* COSErrException::LookupOSErr(uint32_t code) {
    return sOSErrorTexts ? sOSErrorTexts->LookupOSErr(code) : nullptr;
}

void ThrowOSErr(uint32_t systemError) {
    if (systemError == kOSErrorCancelled) Cancel();
    throw static_cast<CException*>(new COSErrException(static_cast<int32_t>(systemError)));
}

void ThrowOSErr(uint32_t systemError, int32_t status) {
    throw static_cast<CException*>(new CErrorException(status, static_cast<int32_t>(systemError)));
}

void ThrowErrno(int error) {
    ThrowOSErr(HostError::WindowsErrorFromErrno(error));
}
