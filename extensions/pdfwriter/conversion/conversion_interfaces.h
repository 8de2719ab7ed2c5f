// The interfaces between the PDF export front and its conversion methods: a method makes
// conversion sessions for an export session; a conversion session reads, writes and describes
// the method's settings and, as a print job, receives the document page by page; the converter
// service owns the list of methods.
#pragma once

#include "core/kernel/interfaces.h"

#include <cstdint>

class CObject;
class CException;
class CStr;
class TRecord;
class TValue;

namespace Pdfwriter {

// {CAAA8A2E-3081-11D8-B6B7-000A958A2DE0}
inline constexpr TGUID IID_IConversionMethod = {
    0xCAAA8A2E, 0x3081, 0x11D8, {0xB6, 0xB7, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
// {1770C8ED-87AB-11D8-B73A-000A95A27B30}
inline constexpr TGUID IID_IConversionSession = {
    0x1770C8ED, 0x87AB, 0x11D8, {0xB7, 0x3A, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// {FB391EAA-3215-11D8-8CB4-000A958A2DE0}
inline constexpr TGUID IID_IConversionJob = {
    0xFB391EAA, 0x3215, 0x11D8, {0x8C, 0xB4, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
// {C4017973-3081-11D8-AE2A-000A958A2DE0}
inline constexpr TGUID IID_IConverterService = {
    0xC4017973, 0x3081, 0x11D8, {0xAE, 0x2A, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};

// The class identifiers of the three methods and the tags they show themselves under.
// {B3E25249-3098-11D8-91F4-000A958A2DE0}
inline constexpr TGUID CLSID_XDistillerWinMethod = {
    0xB3E25249, 0x3098, 0x11D8, {0x91, 0xF4, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
// {D9084DCA-3099-11D8-90F2-000A958A2DE0}
inline constexpr TGUID CLSID_XGSConverterMethod = {
    0xD9084DCA, 0x3099, 0x11D8, {0x90, 0xF2, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
// {D28FD5B4-3099-11D8-AF44-000A958A2DE0}
inline constexpr TGUID CLSID_XPSOnlyMethod = {
    0xD28FD5B4, 0x3099, 0x11D8, {0xAF, 0x44, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
constexpr uint32_t kDistillerMethodTag = 0x1C0D017;
constexpr uint32_t kGhostscriptMethodTag = 0x1C0E017;
constexpr uint32_t kPSOnlyMethodTag = 0x1C0C817;

// Value types the interfaces carry.
constexpr uint32_t kTypeMethodClassId = 0x5E840; // a 16-byte GUID
constexpr uint32_t kTypeMethodTag = 0x3E800;
constexpr uint32_t kTypeAfterExportAction = 0x8D000;

// The after-export action of the Distiller and Ghostscript sessions.
constexpr uint32_t kPropAfterExportAction = 0x1C0701A;
constexpr uint32_t kAfterExportNothing = 0x70646645; // 'pdfE', the default, never written
constexpr uint32_t kAfterExportAskOpen = 0x70646641; // 'pdfA'
constexpr uint32_t kAfterExportOpen = 0x70646656;    // 'pdfV'

class IConversionMethod : public IVLUnknown {
public:
    virtual uint32_t MethodTag() = 0;
    virtual TGUID ClassID() = 0;
    // Returns when the method can run on this computer; throws otherwise.
    virtual void CheckAvailable() = 0;
    // A new session of the method for the export session, asked for `iid` (one reference), or
    // null when the session does not offer it.
    virtual IVLUnknown* CreateSession(CObject* exportSession, const TGUID& iid) = 0;
    // The class identifier as a GUID value; a null value throws 0x80041018.
    virtual void GetClassIDValue(TValue* out) = 0;

protected:
    ~IConversionMethod() = default;
};

class IConversionSession : public IVLUnknown {
public:
    virtual IVLUnknown* AcquireMethod(const TGUID& iid) = 0;
    virtual void ReadSettings(TRecord* settings) = 0;
    virtual void WriteSettings(uint32_t flags, TRecord* settings) = 0;
    virtual void Describe(CStr* out) = 0;
    virtual void PrepareOutput() = 0;

protected:
    ~IConversionSession() = default;
};

// The print side of a conversion session. Its page operations come with the PostScript
// generator; until then a session answers no generator and no focus.
class IConversionJob : public IVLUnknown {
public:
    virtual IVLUnknown* BeginPrint(CObject* printJob, uint32_t flags) = 0;
    virtual void EndPrint(CObject* printJob, uint32_t flags, CException* error) = 0;
    virtual IVLUnknown* BeginPage(CObject* printJob, uint32_t pageFlags, const TValue* page) = 0;
    virtual int32_t EndPage(CObject* printJob, uint32_t flags) = 0;

protected:
    ~IConversionJob() = default;
};

class IConverterService : public IVLUnknown {
public:
    // The interface `iid` of the method named by the GUID value, or of the first method that
    // can run here when `method` is null (one reference).
    virtual IVLUnknown* AcquireConversionMethod(const TValue* method, const TGUID& iid) = 0;
    // The display name of the method with the class id (one reference), or null.
    virtual CStr* MethodName(const TGUID& classId) = 0;

protected:
    ~IConverterService() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IConversionMethod>) {
    return IID_IConversionMethod;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IConversionSession>) {
    return IID_IConversionSession;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IConversionJob>) {
    return IID_IConversionJob;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IConverterService>) {
    return IID_IConverterService;
}

} // namespace Pdfwriter
