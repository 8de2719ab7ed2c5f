// What the three conversion methods share: the method object with its two faces (the method and
// its properties) and the conversion session with its session, job and property faces. A method
// names its session class; the session starts with one reference, holds its method and knows
// the export session it was made for (without a reference: the export session owns it).
#pragma once

#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/msg_handler_interface.h"
#include "core/kernel/object.h"
#include "core/kernel/value.h"
#include "extensions/pdfwriter/conversion/conversion_interfaces.h"
#include "extensions/pdfwriter/generator/ps_generator.h"

class TStream;

namespace Pdfwriter {

// Throws 0x80041018 for a null value; else sets it to the class identifier as a GUID value.
void SetClassIDValue(TValue* out, const TGUID& classId);
// The page size a print job hands over: the first point of its page rectangle value (zero
// without one).
TPoint PageSizeOf(const TValue* page);
// Lets go of a stream reference (the streams' class is not known here).
void ReleaseStream(TStream* stream);
// Whether the export session writes each page into a file of its own (multiple-file mode).
bool WritesAFilePerPage(CObject* exportSession);
// An export that cannot make its file with this method yet.
constexpr int32_t kStatusExportNotYet = static_cast<int32_t>(0x81C07048);

template <class Derived, class Session>
class TConversionMethod
    : public Sorvex::XBase<Sorvex::TInterfaceList<IConversionMethod, IVLProperty>> {
public:
    uint32_t MethodTag() override { return Derived::kMethodTag; }
    TGUID ClassID() override { return Derived::kClassId; }
    IVLUnknown* CreateSession(CObject* exportSession, const TGUID& iid) override {
        Session* session = new Session(static_cast<IConversionMethod*>(this), exportSession);
        IVLUnknown* answer = session->AcquireInterface(iid);
        session->Release(); // the session is gone when it lacks iid
        return answer;
    }
    void GetClassIDValue(TValue* out) override { SetClassIDValue(out, Derived::kClassId); }
    int32_t GetProperty(uint32_t, TValue*, const TValue*, bool) override { return kStatusRefused; }
    int32_t SetProperty(uint32_t, const TValue*, const TValue*) override { return kStatusRefused; }
};

// The session's state as the three methods share it; `TList` is the method's own face order.
template <class TList>
class TConversionSession : public Sorvex::XBase<TList> {
public:
    TConversionSession(IConversionMethod* made, CObject* forSession)
        : method(made), exportSession(forSession) {
        method->AddRef();
    }
    ~TConversionSession() override {
        if (generator) generator->Release();
        method->Release();
    }

    IVLUnknown* AcquireMethod(const TGUID& iid) override { return method->AcquireInterface(iid); }
    void ReadSettings(TRecord*) override {}
    void WriteSettings(uint32_t, TRecord*) override {}
    void Describe(CStr*) override {}
    void PrepareOutput() override {}

    // The print side: one PostScript generator for the session; the first page of a document
    // starts the method's document (its stream), the end of the print finishes it.
    IVLUnknown* BeginPrint(CObject*, uint32_t) override {
        if (!generator) generator = new XPSGenerator(exportSession);
        generator->AddRef();
        return generator;
    }
    void EndPrint(CObject* printJob, uint32_t flags, CException* error) override {
        bool finished = false;
        try {
            if (generator) finished = Generator()->EndDocument(printJob, flags, error);
            if (finished && documentStarted) FinishDocument();
        } catch (...) {
            // A later document of the session starts afresh.
            EndDocument(flags);
            throw;
        }
        EndDocument(flags);
    }
    IVLUnknown* BeginPage(CObject* printJob, uint32_t flags, const TValue* page) override {
        if (!generator) generator = new XPSGenerator(exportSession);
        if (!documentStarted) {
            TStream* stream = StartDocument();
            documentStarted = true;
            try {
                Generator()->BeginDocument(printJob, stream);
            } catch (...) {
                ReleaseStream(stream);
                throw;
            }
            ReleaseStream(stream);
        }
        return Generator()->BeginPage(printJob, flags, PageSizeOf(page));
    }
    int32_t EndPage(CObject* printJob, uint32_t flags) override {
        if (!generator) return 0;
        const int32_t answer = Generator()->EndPage(printJob, flags);
        // With a file per page, the page's file is finished here and the next page starts
        // the next one.
        if (documentStarted && WritesAFilePerPage(exportSession)) {
            try {
                if (Generator()->EndDocument(printJob, flags, nullptr)) FinishDocument();
            } catch (...) {
                documentStarted = false;
                DropDocument();
                throw;
            }
            documentStarted = false;
            DropDocument();
        }
        return answer;
    }

    int32_t GetProperty(uint32_t, TValue*, const TValue*, bool) override { return kStatusRefused; }
    int32_t SetProperty(uint32_t, const TValue*, const TValue*) override { return kStatusRefused; }

    CObject* ExportSession() const { return exportSession; }
    XPSGenerator* Generator() const { return generator; }
    // Bit of EndPrint's flags that keeps the generator for the next document.
    static constexpr uint32_t kEndPrintKeepGenerator = 0x8;

protected:
    // The method's document: the stream the PostScript goes into (one reference for the
    // caller), made when the first page of an output file opens; its finish once the
    // PostScript is whole; and its end, finished or not (its temporary files go).
    virtual TStream* StartDocument() { ThrowError(kStatusExportNotYet); }
    virtual void FinishDocument() {}
    virtual void DropDocument() {}

    IConversionMethod* method;         // one reference
    CObject* exportSession;            // not counted
    XPSGenerator* generator = nullptr; // one reference, null until the print begins

private:
    void EndDocument(uint32_t flags) {
        documentStarted = false;
        DropDocument();
        if (!(flags & kEndPrintKeepGenerator) && generator) {
            generator->Release();
            generator = nullptr;
        }
    }

    bool documentStarted = false;
};

} // namespace Pdfwriter
