// OLE strings, variants and automation in the program's own terms: TTempOleStr carries a CStr
// as a BSTR, TOleVariant is an owning VARIANT, TOleDispatchDriver holds an automation object and
// reads and writes its properties, and ThrowHRESULT turns every failed OLE result into one of
// the program's exceptions (CHRESULTException for the results the program has no error of its
// own for).
#pragma once

#include "core/kernel/exception.h"
#include "transfer/ole/ole_interfaces.h"

#include <cstdint>

class CStr;
class TMessage;

constexpr uint32_t kCHRESULTExceptionClassTag = 0x200042;
// The texts of the standard OLE results ('OleT', code-text layout).
constexpr int16_t kOleResultTextsId = 700;
constexpr int32_t kGenericTaskSentence = 26;
constexpr int32_t kGenericUnknownError = 28;

class TTempOleStr {
public:
    TTempOleStr() = default;
    TTempOleStr(const TTempOleStr& other);
    explicit TTempOleStr(const CStr* text);
    ~TTempOleStr();
    TTempOleStr& operator=(const CStr* text);
    TTempOleStr& operator=(const TTempOleStr&) = delete;

    BSTR Get() const { return string; }
    // Hands the string over; this holds none afterwards.
    BSTR Detach();
    // The text into out (a new CStr for the caller when out is null).
    CStr* Str(CStr* out) const;

private:
    BSTR string = nullptr;
};

class TOleVariant : public VARIANT {
public:
    TOleVariant() { VariantInit(this); }
    explicit TOleVariant(const CStr* text);
    TOleVariant(unsigned char value, VARTYPE type);
    TOleVariant(int32_t value, VARTYPE type);
    TOleVariant(const VARIANT& source);
    explicit TOleVariant(const VARIANT* source);
    TOleVariant(const TOleVariant& source);
    ~TOleVariant();

    TOleVariant& operator=(const CStr* text);
    TOleVariant& operator=(unsigned char value);
    TOleVariant& operator=(int16_t value);
    TOleVariant& operator=(int32_t value);
    TOleVariant& operator=(float value);
    TOleVariant& operator=(double value);
    TOleVariant& operator=(const VARIANT& source);
    TOleVariant& operator=(const TOleVariant& source);

    // Takes the source's 16 bytes; the source becomes VT_EMPTY.
    void Attach(VARIANT& source);
    // Hands the 16 bytes out; this becomes VT_EMPTY without being cleared.
    VARIANT Detach();
    // Converts source (this when null) into this as type; nothing when this already has it.
    void ChangeType(VARTYPE type, VARIANT* source = nullptr);
    bool operator==(const VARIANT& other) const;
    bool operator==(const TOleVariant& other) const {
        return *this == static_cast<const VARIANT&>(other);
    }
};

class TOleDispatchDriver {
public:
    TOleDispatchDriver() = default;
    explicit TOleDispatchDriver(IDispatch* object);
    TOleDispatchDriver(const TOleDispatchDriver& other);
    TOleDispatchDriver& operator=(const TOleDispatchDriver& other);
    ~TOleDispatchDriver();

    IDispatch* Dispatch() const { return dispatch; }
    void AttachDispatch(IDispatch* object);
    // Releases the object held (if any).
    void ReleaseDispatch();
    void CreateDispatch(const TGUID& classId);
    // The class as a class identifier in text ("{xxxxxxxx-...}").
    void CreateDispatch(const char* classText);
    void OleGetProperty(DISPID property, VARIANT* result) const;
    void OleSetProperty(DISPID property, const VARIANT& value, bool byReference);

private:
    IDispatch* dispatch = nullptr;
};

class CHRESULTException : public CException {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CHRESULTException(int32_t result) : result(result) {}
    ~CHRESULTException() override = default;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    CStr* ErrorText(TMessage* message, uint16_t flags) override;
    int32_t Result() const { return result; }

    // The text of an OLE result (a new string for the caller): the standard results' table of
    // the resources, else the program's text for an unknown error.
    static CStr* LookupHRESULT(int32_t result);

private:
    int32_t result;
};

// Throws the program's exception for a failed OLE result; never returns.
[[noreturn]] void ThrowHRESULT(int32_t result);
// Throws the mapping of result when it failed.
inline void CheckHRESULT(int32_t result) {
    if (result < 0) ThrowHRESULT(result);
}
