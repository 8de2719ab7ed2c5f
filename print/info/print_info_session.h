// TPrintInfoSession: lets a component ask page questions (print size, client area, page count)
// with the current printer's page setup without printing. For the session's lifetime the
// component's print handler has an information job; a handler that is already in use keeps
// the job it has, and the session then ends nothing.
#pragma once

#include <cstdint>

class CPrintDriver;
class CPrintHandler;
struct TPoint;

// The printable size of the paper the handler prints on: its job's, or without a job that of an
// information job of the installed printer (with the handler's setup key). False when the paper
// follows the page (automatic paper) or no printer answers; a cancel is thrown on.
bool AskPrintableSize(CPrintHandler* handler, TPoint* size);

class TPrintInfoSession {
public:
    // Without any print driver, 0x80041018 is thrown. When the driver's job cannot be made or
    // prepared, a plain job without a printer answers.
    TPrintInfoSession(uint16_t flags, CPrintHandler* handler, CPrintDriver* driver = nullptr,
                      uint32_t reserved = 0);
    ~TPrintInfoSession();
    TPrintInfoSession(const TPrintInfoSession&) = delete;
    TPrintInfoSession& operator=(const TPrintInfoSession&) = delete;

    bool InUse() const { return inUse; }
    CPrintHandler* Handler() const { return handler; }

private:
    // One try: the job made, used and prepared.
    void Begin(CPrintDriver* driver, bool plain);

    CPrintHandler* handler; // counted
    uint16_t flags;
    bool inUse = false;
};
