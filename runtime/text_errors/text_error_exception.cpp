#include "runtime/text_errors/text_error_exception.h"

TClass CTextErrorException::sClass(kCTextErrorExceptionClassTag, kCErrorExceptionClassTag, 0,
                                   &CException::RegisterClass);

void ThrowTextError(int32_t code, int32_t start, int32_t end) {
    throw static_cast<CException*>(new CTextErrorException(code, start, end));
}
