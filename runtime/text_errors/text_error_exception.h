// An error in a text that names where: the parsers throw it with the range of the offending
// text (characters or stream units, as the thrower says), so that an editor can select it.
#pragma once

#include "core/kernel/exception.h"

#include <cstdint>

constexpr uint32_t kCTextErrorExceptionClassTag = ClassId(822);

class CTextErrorException : public CErrorException {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }

    CTextErrorException(int32_t code, int32_t start, int32_t end)
        : CErrorException(code), start(start), end(end) {}

    int32_t Start() const { return start; }
    int32_t End() const { return end; }

private:
    int32_t start;
    int32_t end;
};

// Throws a new CTextErrorException.
[[noreturn]] void ThrowTextError(int32_t code, int32_t start, int32_t end);
