// The failure of the Ghostscript run that a reader of PostScript pictures depends on. It is
// told to the user once per program run; printing goes on with the screen representation.
#pragma once

#include "core/kernel/exception.h"

#include <cstdint>

constexpr uint32_t kCWinGhostscriptErrExceptionClassTag = 0x0041B842;

class CWinGhostscriptErrException : public CException {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }
    // The exit status of the run.
    explicit CWinGhostscriptErrException(int32_t status = 0) : exitStatus(status) {}
    int32_t ExitStatus() const { return exitStatus; }

private:
    int32_t exitStatus;
};
