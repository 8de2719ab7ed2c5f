/*
 * Finds out how much of the paper can be printed on by giving the handler a job that is prepared
 * without printing. AskPrintableSize reads the size from the job the handler already has, and
 * otherwise opens a TPrintInfoSession for the length of the question. The session's constructor
 * tries the driver's own job first and then a plain one; its destructor ends the handler's use,
 * but only when the constructor began it.
 */
#include "print/info/print_info_session.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "print/driver/print_driver.h"
#include "print/handlers/print_handler.h"
#include "print/job/print_job.h"

#include <cstring>

namespace {

// The kind of session that asks for the printable size.
constexpr uint16_t kPrintableSizeSession = 8;

// Automatic paper follows the page, so it is refused before any size is asked for. The status of
// the second GetProperty is not looked at: the value's type, payload and length decide, and `size`
// is written only when all three hold.
bool JobPrintableSize(CObject* job, TPoint* size) {
    TValue format;
    if (job->GetProperty(kPropPaperFormat, &format, nullptr, false) >= 0 &&
        format.Type() == kTypeEnumeration &&
        static_cast<uint32_t>(format.payload) == kPaperAutomatic)
        return false;
    TValue printable;
    job->GetProperty(kPropPrintableSize, &printable, nullptr, false);
    if (printable.Type() != kTypePoint || !printable.payload ||
        printable.size < static_cast<int16_t>(sizeof(TPoint)))
        return false;
    std::memcpy(size, reinterpret_cast<const void*>(printable.payload), sizeof(TPoint));
    return true;
}

} // namespace

bool AskPrintableSize(CPrintHandler* handler, TPoint* size) {
    if (!handler || !size) return false;
    if (handler->Job()) return JobPrintableSize(handler->Job(), size);
    if (!CPrintDriver::Installed()) return false;
    try {
        TPrintInfoSession session(kPrintableSizeSession, handler, nullptr,
                                  handler->SetupPropertiesKey());
        // The size is copied out before `session` is destroyed, since the destructor ends the
        // handler's use of the job.
        return handler->Job() && JobPrintableSize(handler->Job(), size);
    } catch (CException* e) {
        // No printer to ask: the size stays unknown.
        if (e->IsA(kCCancelExceptionClassTag)) throw;
        e->Release();
        return false;
    }
}

TPrintInfoSession::TPrintInfoSession(uint16_t flags_, CPrintHandler* handler_, CPrintDriver* driver,
                                     uint32_t)
    : handler(handler_), flags(flags_) {
    if (handler) handler->AddRef();
    // A handler in use answers with the job it has.
    if (!handler || handler->Job()) return;
    if (!driver) driver = CPrintDriver::Installed();
    try {
        if (!driver) ThrowError(kStatusMissing);
        try {
            Begin(driver, false);
        } catch (CException* e) {
            if (e->IsA(kCCancelExceptionClassTag)) throw;
            e->Release();
            Begin(driver, true);
        }
    } catch (...) {
        // A constructor that throws gets no destructor call, so the reference taken above is given
        // back here.
        handler->Release();
        throw;
    }
    inUse = true;
}

void TPrintInfoSession::Begin(CPrintDriver* driver, bool plain) {
    TempRef<TMessage> message(new TMessage(0, handler));
    // The qualified call bypasses an override of CreateJob and makes the base class's job.
    TempRef<CPrintJob> job(plain ? driver->CPrintDriver::CreateJob(handler, message.Get())
                                 : driver->CreateJob(handler, message.Get()));
    if (!job) ThrowError(kStatusMissing);
    // Keeps the calls paired: EndUse follows a failed Prepare, but not a BeginUse that itself
    // threw.
    bool used = false;
    try {
        handler->BeginUse(flags, job.Get(), job.Get(), true, 0);
        used = true;
        job->Prepare(flags);
    } catch (CException*) {
        if (used) handler->EndUse(flags);
        throw;
    }
    // The handler keeps its own reference to the job; the session's goes with `job`.
}

TPrintInfoSession::~TPrintInfoSession() {
    if (!handler) return;
    if (inUse) {
        try {
            handler->EndUse(flags);
        } catch (CException* e) {
            e->Release(); // a destructor ends quietly
        }
    }
    handler->Release();
}
