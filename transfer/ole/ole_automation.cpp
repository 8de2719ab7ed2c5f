#include "transfer/ole/ole_automation.h"

#include "core/kernel/message.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/value.h"
#include "core/resources/code_texts.h"
#include "core/resources/resource_iterator.h"
#include "core/strings/program_strings.h"
#include "core/strings/str.h"
#include "transfer/files/file_spec.h"

#include <cstring>
#include <string>

TClass CHRESULTException::sClass(kCHRESULTExceptionClassTag, kCExceptionClassTag, 0,
                                 &CHRESULTException::RegisterClass);

// ---- TTempOleStr ----

namespace {

BSTR NewOleString(const CStr* text) {
    if (!text) return nullptr;
    const std::u16string units = text->ToUTF16();
    BSTR s = SysAllocStringLen(units.data(), static_cast<uint32_t>(units.size()));
    if (!s) ThrowMemoryException();
    return s;
}

} // namespace

TTempOleStr::TTempOleStr(const TTempOleStr& other) {
    if (other.string) {
        string = SysAllocStringLen(other.string, SysStringLen(other.string));
        if (!string) ThrowMemoryException();
    }
}

TTempOleStr::TTempOleStr(const CStr* text) : string(NewOleString(text)) {}

TTempOleStr::~TTempOleStr() {
    SysFreeString(string);
}

TTempOleStr& TTempOleStr::operator=(const CStr* text) {
    if (!text) {
        SysFreeString(string);
        string = nullptr;
        return *this;
    }
    const std::u16string units = text->ToUTF16();
    if (!SysReAllocStringLen(&string, units.data(), static_cast<uint32_t>(units.size())))
        ThrowMemoryException();
    return *this;
}

BSTR TTempOleStr::Detach() {
    BSTR s = string;
    string = nullptr;
    return s;
}

CStr* TTempOleStr::Str(CStr* out) const {
    if (!out) out = new CStr;
    out->Set(string, static_cast<int32_t>(SysStringByteLen(string)), kStrEncodingUTF16);
    return out;
}

// ---- TOleVariant ----

TOleVariant::TOleVariant(const CStr* text) {
    VariantInit(this);
    TTempOleStr s(text);
    vt = VT_BSTR;
    bstrVal = s.Detach();
}

TOleVariant::TOleVariant(unsigned char value, VARTYPE type) {
    VariantInit(this);
    if (type == VT_BOOL) {
        vt = VT_BOOL;
        boolVal = value ? kVariantTrue : kVariantFalse;
    } else {
        vt = VT_I2;
        iVal = value;
    }
}

TOleVariant::TOleVariant(int32_t value, VARTYPE type) {
    VariantInit(this);
    if (type == VT_ERROR) {
        vt = VT_ERROR;
        scode = value;
    } else if (type == VT_BOOL) {
        vt = VT_BOOL;
        boolVal = value ? kVariantTrue : kVariantFalse;
    } else {
        vt = VT_I4;
        lVal = value;
    }
}

TOleVariant::TOleVariant(const VARIANT& source) {
    VariantInit(this);
    CheckHRESULT(VariantCopy(this, &source));
}

TOleVariant::TOleVariant(const VARIANT* source) {
    VariantInit(this);
    if (source) CheckHRESULT(VariantCopy(this, source));
}

TOleVariant::TOleVariant(const TOleVariant& source) : VARIANT() {
    VariantInit(this);
    CheckHRESULT(VariantCopy(this, &source));
}

TOleVariant::~TOleVariant() {
    VariantClear(this);
}

TOleVariant& TOleVariant::operator=(const CStr* text) {
    TTempOleStr s(text);
    VariantClear(this);
    vt = VT_BSTR;
    bstrVal = s.Detach();
    return *this;
}

TOleVariant& TOleVariant::operator=(unsigned char value) {
    if (vt == VT_UI1) {
        bVal = value;
    } else if (vt == VT_BOOL) {
        boolVal = value ? kVariantTrue : kVariantFalse;
    } else {
        VariantClear(this);
        vt = VT_UI1;
        bVal = value;
    }
    return *this;
}

TOleVariant& TOleVariant::operator=(int16_t value) {
    if (vt != VT_I2) {
        VariantClear(this);
        vt = VT_I2;
    }
    iVal = value;
    return *this;
}

TOleVariant& TOleVariant::operator=(int32_t value) {
    if (vt == VT_BOOL) {
        boolVal = value ? kVariantTrue : kVariantFalse;
    } else if (vt == VT_I4 || vt == VT_ERROR) {
        lVal = value;
    } else {
        VariantClear(this);
        vt = VT_I4;
        lVal = value;
    }
    return *this;
}

TOleVariant& TOleVariant::operator=(float value) {
    if (vt != VT_R4) {
        VariantClear(this);
        vt = VT_R4;
    }
    fltVal = value;
    return *this;
}

TOleVariant& TOleVariant::operator=(double value) {
    if (vt != VT_R8) {
        VariantClear(this);
        vt = VT_R8;
    }
    dblVal = value;
    return *this;
}

TOleVariant& TOleVariant::operator=(const VARIANT& source) {
    CheckHRESULT(VariantCopy(this, &source));
    return *this;
}

TOleVariant& TOleVariant::operator=(const TOleVariant& source) {
    CheckHRESULT(VariantCopy(this, &source));
    return *this;
}

void TOleVariant::Attach(VARIANT& source) {
    VariantClear(this);
    std::memcpy(static_cast<VARIANT*>(this), &source, sizeof(VARIANT));
    source.vt = VT_EMPTY;
}

VARIANT TOleVariant::Detach() {
    VARIANT out;
    std::memcpy(&out, static_cast<VARIANT*>(this), sizeof(VARIANT));
    vt = VT_EMPTY;
    return out;
}

void TOleVariant::ChangeType(VARTYPE type, VARIANT* source) {
    if (!source || source == this) {
        if (vt == type) return;
        source = this;
    }
    CheckHRESULT(VariantChangeType(this, source, 0, type));
}

bool TOleVariant::operator==(const VARIANT& other) const {
    if (&other == static_cast<const VARIANT*>(this)) return true;
    if (vt != other.vt) return false;
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
        return true;
    case VT_I2:
    case VT_BOOL:
        return iVal == other.iVal;
    case VT_I4:
    case VT_ERROR:
        return lVal == other.lVal;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        return punkVal == other.punkVal;
    case VT_R4:
        return fltVal == other.fltVal;
    case VT_R8:
    case VT_DATE:
        return dblVal == other.dblVal;
    case VT_CY:
        return cyVal.Lo == other.cyVal.Lo && cyVal.Hi == other.cyVal.Hi;
    case VT_BSTR: {
        const uint32_t n = SysStringByteLen(bstrVal);
        if (n != SysStringByteLen(other.bstrVal)) return false;
        return n == 0 || std::memcmp(bstrVal, other.bstrVal, n) == 0;
    }
    case VT_UI1:
        return bVal == other.bVal;
    default:
        return false; // arrays, references, decimals
    }
}

// ---- TOleDispatchDriver ----

TOleDispatchDriver::TOleDispatchDriver(IDispatch* object) {
    if (!object) ThrowError(kStatusMissing);
    object->AddRef();
    dispatch = object;
}

TOleDispatchDriver::TOleDispatchDriver(const TOleDispatchDriver& other) : dispatch(other.dispatch) {
    if (dispatch) dispatch->AddRef();
}

TOleDispatchDriver& TOleDispatchDriver::operator=(const TOleDispatchDriver& other) {
    if (&other == this) return *this;
    if (dispatch) ThrowError(kStatusBadParameter);
    dispatch = other.dispatch;
    if (dispatch) dispatch->AddRef();
    return *this;
}

TOleDispatchDriver::~TOleDispatchDriver() {
    ReleaseDispatch();
}

void TOleDispatchDriver::ReleaseDispatch() {
    if (dispatch) dispatch->Release();
    dispatch = nullptr;
}

void TOleDispatchDriver::AttachDispatch(IDispatch* object) {
    if (dispatch) ThrowError(kStatusBadParameter);
    if (!object) ThrowError(kStatusMissing);
    object->AddRef();
    dispatch = object;
}

void TOleDispatchDriver::CreateDispatch(const TGUID& classId) {
    if (dispatch) ThrowError(kStatusBadParameter);
    IUnknown* unknown = nullptr;
    HRESULT r = CoCreateInstance(classId, nullptr, CLSCTX_ALL, IID_IUnknown,
                                 reinterpret_cast<void**>(&unknown));
    if (r == kEInvalidArg) {
        // Without the remote server.
        if (unknown) unknown->Release();
        unknown = nullptr;
        r = CoCreateInstance(classId, nullptr,
                             CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                             IID_IUnknown, reinterpret_cast<void**>(&unknown));
    }
    struct TReleaseUnknown {
        IUnknown*& unknown;
        ~TReleaseUnknown() {
            if (unknown) unknown->Release();
        }
    } releaseAtEnd{unknown};
    CheckHRESULT(r);
    if (!unknown) ThrowHRESULT(kENoInterface);
    CheckHRESULT(OleRun(unknown));
    IDispatch* object = nullptr;
    if (Failed(unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&object))) ||
        !object)
        ThrowHRESULT(kENoInterface);
    dispatch = object;
}

void TOleDispatchDriver::CreateDispatch(const char* classText) {
    if (dispatch) ThrowError(kStatusBadParameter);
    if (!classText) ThrowError(kStatusBadParameter);
    TGUID classId{};
    classId = classText;
    CreateDispatch(classId);
}

void TOleDispatchDriver::OleGetProperty(DISPID property, VARIANT* result) const {
    if (!dispatch) ThrowError(kStatusMissing);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    CheckHRESULT(dispatch->Invoke(property, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, result,
                                  nullptr, nullptr));
}

void TOleDispatchDriver::OleSetProperty(DISPID property, const VARIANT& value, bool byReference) {
    if (!dispatch) ThrowError(kStatusMissing);
    VARIANT argument;
    std::memcpy(&argument, &value, sizeof(VARIANT));
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS one{&argument, &named, 1, 1};
    CheckHRESULT(dispatch->Invoke(property, IID_NULL, 0,
                                  byReference ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT,
                                  &one, nullptr, nullptr, nullptr));
}

// ---- CHRESULTException ----

int32_t CHRESULTException::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                       bool flag) {
    if (tag == kPropErrorCodeText) {
        out->AddToList(kTypeUInt32, static_cast<uint32_t>(result), true);
        return 0;
    }
    return CException::GetProperty(tag, out, parameter, flag);
}

namespace {

struct TResultLookup {
    uint32_t wanted;
    CStr* found;
};

} // namespace

CStr* CHRESULTException::LookupHRESULT(int32_t result) {
    TResultLookup lookup{static_cast<uint32_t>(result), nullptr};
    TResourceIterator resources(kResTypeOleResultTexts, false);
    for (RItem resource; !lookup.found && resources.PlusPlus(resource);) {
        try {
            ReadCodeTexts(
                resource,
                [](void* context, uint32_t code, int8_t, const CStr& text) {
                    auto* l = static_cast<TResultLookup*>(context);
                    if (!l->found && code == l->wanted) l->found = CStr::Create(text);
                },
                &lookup);
        } catch (CException* e) {
            e->Release(); // a damaged table gives no text; the generic one stands in
        }
    }
    if (lookup.found) return lookup.found;
    return AcquireProgramString(kStringListGeneric, kGenericUnknownError);
}

CStr* CHRESULTException::ErrorText(TMessage* message, uint16_t flags) {
    CStr* text = LookupHRESULT(result);
    if (paramText) text->ReplaceParam(paramText, 0);
    text = WrapInTaskSentence(text, message, flags);
    if (message) text->ProcessParams(message, message->Receiver(), nullptr, 0);
    return text;
}

void ThrowHRESULT(int32_t result) {
    switch (result) {
    case kDragDropSCancel:
    case kOleEPromptSaveCancelled:
        Cancel();
    case kSTGEFileNotFound:
        ThrowError(kFileSpecNotFound);
    case kSTGETooManyOpenFiles:
        ThrowError(kFileSpecTooManyOpenFiles);
    case kSTGEAccessDenied:
        ThrowError(kFileSpecAccessDenied);
    case kSTGEInsufficientMemory:
    case kEOutOfMemory:
        ThrowMemoryException();
    case kSTGEShareViolation:
        ThrowError(kFileSpecSharingViolation);
    default:
        throw static_cast<CException*>(new CHRESULTException(result));
    }
}
