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

// Throws the exception for a Windows error number; a cancelled operation (1223) throws the
// silent cancellation instead. Does not return.
[[noreturn]] void ThrowOSErr(uint32_t systemError);
// Throws the exception for a C library error number, as its Windows error.
[[noreturn]] void ThrowErrno(int error);
