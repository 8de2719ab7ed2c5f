// Failures travel as CException objects thrown by pointer. Whoever catches one handles it
// silently or asks it to alert the user (ErrorAlert), and releases it.
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/object.h"

#include <cstdint>

class CStr;
class RItem;

constexpr uint32_t kCExceptionClassTag = ClassId(127);
constexpr uint32_t kCMemoryExceptionClassTag = ClassId(128);
constexpr uint32_t kCNotSupportedExceptionClassTag = ClassId(129);
constexpr uint32_t kCErrorExceptionClassTag = ClassId(130);
constexpr uint32_t kCCancelExceptionClassTag = ClassId(135);
constexpr uint32_t kCConversionExceptionClassTag = ClassId(137);
constexpr uint32_t kCTaskTagContextClassTag = ClassId(185);
constexpr uint32_t kCMissingInterfaceClassTag = ClassId(186);
constexpr uint32_t kCZombieExceptionClassTag = ClassId(187);
constexpr uint32_t kCGDIPlusExceptionClassTag = ClassId(1662);

constexpr uint16_t kAlertQuiet = 0x01; // no beep, no why-information, no alert-level filter
constexpr uint16_t kAlertBare = 0x02;  // the error text alone, without the task sentence

constexpr uint32_t kAlertError = 0x3F817;
constexpr uint32_t kPropErrorCodeText = 0x3F81A;
constexpr uint32_t kPropBareErrorText = 0x3F82A;
constexpr uint32_t kPropTaskName = 0x6A0FA;
constexpr uint32_t kElemTaskObject = 0x6A077;

class CException : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CException();
    ~CException() override;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    virtual void ErrorAlert(TMessage* message, uint16_t flags);
    virtual CStr* ErrorText(TMessage* message, uint16_t flags);
    virtual CStr* TaskText(TMessage* message);

    CObject* Context() const { return context; }
    void SetContext(CObject* c); // keeps the first context it is given
    void ClearContext();
    void SetTaskTag(uint32_t tag);
    uint32_t TaskTag() const;
    CStr* ParamText() const { return paramText; }
    void SetParamText(CStr* text); // takes over the caller's reference

    // The error-text dictionary, keyed by code (or by family for codes of kind 0 to 2). It is
    // filled from the 'ErrT' resources of every loaded domain on first use.
    static void EnterErrorText(uint32_t code, int8_t level, const CStr& text);
    // Adds the entries of every 'ErrT' resource of the loaded domains (later ones replace
    // earlier ones); a damaged resource adds the entries before the damage.
    static void LoadErrorTexts();
    // Adds the entries of one 'ErrT' resource.
    static void LoadErrorTexts(const RItem& resource);
    // Empties the dictionary; it stays empty (but for EnterErrorText) until LoadErrorTexts.
    static void ClearErrorTexts();
    // Empties the dictionary and lets its next use fill it from the resources again, as the
    // first use does (for those who emptied it for a while).
    static void ResetErrorTexts();

protected:
    // Wraps `text` (consumed) in the task sentence unless `flags` asks for it bare.
    CStr* WrapInTaskSentence(CStr* text, TMessage* message, uint16_t flags);

    CStr* paramText = nullptr;
    CObject* context = nullptr;
};

class CCancelException : public CException {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }
    void ErrorAlert(TMessage*, uint16_t) override {} // a cancellation is silent
    CStr* ErrorText(TMessage*, uint16_t) override { return nullptr; }
};

class CMemoryException : public CException {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }
    CStr* ErrorText(TMessage*, uint16_t) override { return nullptr; }
};

class CNotSupportedException : public CException {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }
    CStr* ErrorText(TMessage*, uint16_t) override { return nullptr; }
};

class CErrorException : public CException {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }

    explicit CErrorException(int32_t code, int32_t displayCode = 0)
        : errorCode(code), displayCode(displayCode) {}
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    CStr* ErrorText(TMessage* message, uint16_t flags) override;
    int32_t ErrorCode() const { return errorCode; }

    // The text for `code`, else for its family; the generic text when neither exists (none
    // above level 16); null when the entry's level is below `level`.
    static CStr* LookupError(int32_t code, int level);

private:
    int32_t errorCode;
    int32_t displayCode; // 0: show errorCode
};

// Nothing converts the source type into the target type. Silent when it reaches the user.
class CConversionException : public CException {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }
    CConversionException(uint32_t source, uint32_t target)
        : sourceType(source), targetType(target) {}
    void ErrorAlert(TMessage*, uint16_t) override {}
    uint32_t SourceType() const { return sourceType; }
    uint32_t TargetType() const { return targetType; }

private:
    uint32_t sourceType;
    uint32_t targetType;
};

class CMissingInterface : public CException {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }
    explicit CMissingInterface(const TGUID& id) : interfaceId(id) {}
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    CStr* ErrorText(TMessage* message, uint16_t flags) override;
    const TGUID& InterfaceId() const { return interfaceId; }

private:
    TGUID interfaceId;
};

class CZombieException : public CException {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }
    CStr* ErrorText(TMessage* message, uint16_t flags) override;
};

// A drawing-layer failure with the drawing library's status.
class CGDIPlusException : public CException {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }
    explicit CGDIPlusException(int32_t s) : status(s) {}
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    CStr* ErrorText(TMessage* message, uint16_t flags) override;

private:
    int32_t status;
};

// Names the task that failed by a message tag.
class CTaskTagContext : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }
    explicit CTaskTagContext(uint32_t tag) : taskTag(tag) {}
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    uint32_t taskTag;
};

extern CCancelException gCancelException;
extern CMemoryException gSimpleMemoryException;
extern CNotSupportedException gSimpleNotSupportedException;

[[noreturn]] void ThrowError(int32_t code);
// Throws the error with the text (UTF-8, a file's path, say) as its parameter ^0, which its
// alert shows.
[[noreturn]] void ThrowErrorNaming(int32_t code, const char* text);
[[noreturn]] void ThrowMemoryException();
[[noreturn]] void ThrowNotSupportedException();
[[noreturn]] void Cancel();
[[noreturn]] void ThrowMissingInterface(const TGUID& id, const char* where = nullptr);
[[noreturn]] void ThrowZombieException();
[[noreturn]] void ThrowConversionException(uint32_t source, uint32_t target);

namespace Sorvex {
[[noreturn]] void IHThrowNIL();
namespace Win {
// Status 3 (out of memory) throws the memory exception, any other a CGDIPlusException.
[[noreturn]] void ThrowGDIStatus(int32_t status);
} // namespace Win
} // namespace Sorvex
