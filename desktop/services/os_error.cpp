#include "desktop/services/os_error.h"

#include "core/kernel/message.h"
#include "core/kernel/os_error.h"
#include "core/strings/program_strings.h"
#include "core/strings/str.h"
#include "host/kernel/os_error_code.h"

#include <cstring>

namespace {

// The C library's text of an error number (both forms of strerror_r).
const char* ErrnoText(int error, char* buffer, size_t room, char* (*)(int, char*, size_t)) {
    return strerror_r(error, buffer, room);
}
[[maybe_unused]] const char* ErrnoText(int error, char* buffer, size_t room,
                                       int (*)(int, char*, size_t)) {
    return strerror_r(error, buffer, room) == 0 ? buffer : nullptr;
}

class TOSErrorTexts final : public IOSErrorTexts {
public:
    CStr* LookupOSErr(uint32_t code) override {
        if (CStr* text = OSErrorSystemText(code)) return text;
        return AcquireProgramString(kStringListGeneric, kGenericErrorText);
    }

    CStr* ErrorText(COSErrException* exception, TMessage* message, uint16_t flags) override {
        CStr* text = LookupOSErr(static_cast<uint32_t>(exception->ErrorCode()));
        try {
            if (CStr* context = exception->ParamText()) text->ReplaceParam(context, 0);
        } catch (...) {
            text->Release();
            throw;
        }
        CStr* result = exception->WrapText(text, message, flags);
        if (result && message && !(flags & kAlertBare)) {
            try {
                result->ProcessParams(message, message->Receiver(), nullptr, 0);
            } catch (...) {
                result->Release();
                throw;
            }
        }
        return result;
    }
};

TOSErrorTexts sTexts;

struct TInstallOSErrorTexts {
    TInstallOSErrorTexts() { SetOSErrorTexts(&sTexts); }
} sInstallOSErrorTexts;

} // namespace

CStr* OSErrorSystemText(uint32_t code) {
    // A general failure stands for every error number the table does not name: it has no text
    // of its own.
    if (code == HostError::kGeneralFailure) return nullptr;
    const int error = HostError::ErrnoOfWindowsError(code);
    if (error == 0) return nullptr;
    char buffer[256];
    const char* text = ErrnoText(error, buffer, sizeof buffer, &strerror_r);
    if (!text || !*text) return nullptr;
    return new CStr(text);
}
