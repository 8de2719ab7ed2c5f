// What the three conversion methods share: the method object with its two faces (the method and
// its properties) and the conversion session with its session, job and property faces. A method
// names its session class; the session starts with one reference, holds its method and knows
// the export session it was made for (without a reference: the export session owns it).
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/kernel/msg_handler_interface.h"
#include "core/kernel/object.h"
#include "core/kernel/value.h"
#include "extensions/pdfwriter/conversion/conversion_interfaces.h"

namespace Pdfwriter {

// Throws 0x80041018 for a null value; else sets it to the class identifier as a GUID value.
void SetClassIDValue(TValue* out, const TGUID& classId);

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
        if (job) job->Release();
        if (generator) generator->Release();
        method->Release();
    }

    IVLUnknown* AcquireMethod(const TGUID& iid) override { return method->AcquireInterface(iid); }
    void ReadSettings(TRecord*) override {}
    void WriteSettings(uint32_t, TRecord*) override {}
    void Describe(CStr*) override {}
    void PrepareOutput() override {}

    // The print side waits for the PostScript generator: no generator, no page focus.
    IVLUnknown* BeginPrint(CObject*, uint32_t) override { return nullptr; }
    void EndPrint(CObject*, uint32_t flags, CException*) override {
        if (job) {
            job->Release();
            job = nullptr;
        }
        if (!(flags & kEndPrintKeepGenerator) && generator) {
            generator->Release();
            generator = nullptr;
        }
    }
    IVLUnknown* BeginPage(CObject*, uint32_t, const TValue*) override { return nullptr; }
    int32_t EndPage(CObject*, uint32_t) override { return 0; }

    int32_t GetProperty(uint32_t, TValue*, const TValue*, bool) override { return kStatusRefused; }
    int32_t SetProperty(uint32_t, const TValue*, const TValue*) override { return kStatusRefused; }

    CObject* ExportSession() const { return exportSession; }
    IVLUnknown* Generator() const { return generator; }
    // Bit of EndPrint's flags that keeps the generator for the next document.
    static constexpr uint32_t kEndPrintKeepGenerator = 0x8;

protected:
    IConversionMethod* method;       // one reference
    CObject* exportSession;          // not counted
    IVLUnknown* generator = nullptr; // one reference, null until the first page
    IVLUnknown* job = nullptr;       // one reference, null outside a document
};

} // namespace Pdfwriter
