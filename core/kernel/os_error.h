// Errors of the operating system as exceptions: the error number travels in a COSErrException.
#pragma once

#include "core/kernel/exception.h"

constexpr uint32_t kCOSErrExceptionClassTag = ClassId(1646);
// The operating system's "the operation was cancelled": the silent cancellation.
constexpr uint32_t kOSErrorCancelled = 1223;

class COSErrException : public CException {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }
    explicit COSErrException(int32_t code) : errorCode(code) {}
    ~COSErrException() override;
    int32_t ErrorCode() const { return errorCode; }

    // kPropErrorCodeText answers the error number as an unsigned 32-bit number.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // The system's text for the error, with the context text as its parameter 0, inside the
    // task sentence unless `flags` asks for it bare (kAlertBare).
    CStr* ErrorText(TMessage* message, uint16_t flags) override;
    // A new string with the system's text for the code, else the program's generic error text.
    static CStr* LookupOSErr(uint32_t code);

    // For the text service: `text` (consumed) inside the task sentence unless `flags` asks for
    // it bare.
    CStr* WrapText(CStr* text, TMessage* message, uint16_t flags) {
        return WrapInTaskSentence(text, message, flags);
    }

private:
    int32_t errorCode;
};

// Throws the exception for a Windows error number; a cancelled operation (1223) throws the
// silent cancellation instead. Does not return.
[[noreturn]] void ThrowOSErr(uint32_t systemError);
// Throws a CErrorException with the status code that shows the Windows error number as its
// number for display.
[[noreturn]] void ThrowOSErr(uint32_t systemError, int32_t status);
// Throws the exception for a C library error number, as its Windows error.
[[noreturn]] void ThrowErrno(int error);

// The texts of the operating system's errors need the strings, the resources and the host's
// error texts, which lie above the kernel; the Windows platform services install them. Without
// them an error has no text (nothing is alerted).
class IOSErrorTexts {
public:
    // A new string with the system's text for the code, else the generic error text.
    virtual CStr* LookupOSErr(uint32_t code) = 0;
    // A new string with the exception's alert text (COSErrException::ErrorText).
    virtual CStr* ErrorText(COSErrException* exception, TMessage* message, uint16_t flags) = 0;

protected:
    ~IOSErrorTexts() = default;
};
// Installs the texts (null: none); answers the previous ones.
IOSErrorTexts* SetOSErrorTexts(IOSErrorTexts* texts);
