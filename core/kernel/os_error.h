// Errors of the operating system as exceptions: the error number travels in a COSErrException.
#pragma once

#include "core/kernel/exception.h"

constexpr uint32_t kCOSErrExceptionClassTag = ClassId(1646);

class COSErrException : public CException {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }
    explicit COSErrException(int32_t code) : errorCode(code) {}
    int32_t ErrorCode() const { return errorCode; }

private:
    int32_t errorCode;
};

// Throws the exception for a system error number; a cancelled operation throws the silent
// cancellation instead. Does not return.
[[noreturn]] void ThrowOSErr(uint32_t systemError);
