// CRecordWrapper: an object that answers properties from a record, so that a record can stand
// where an object is asked (command parameters, property bundles). Properties it does not hold
// are asked of a delegate object.
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/object.h"

constexpr uint32_t kCRecordWrapperClassTag = ClassId(157);

// Properties with a meaning of their own to the wrapper.
constexpr uint32_t kPropDelegateObject = 0x6A14A;  // the delegate, as an uncounted pointer
constexpr uint32_t kPropWrapperNothing = 0xA081A;  // answered empty
constexpr uint32_t kPropWrapperRefused = 0x9103A;  // never answered
constexpr uint32_t kPropWrapperReadOnly = 0x9105A; // never set
constexpr uint32_t kPropMessageTag = 0x3B01A;      // the tag of a wrapped message

class CRecordWrapper : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Every object and value given gets a reference; the written record defaults to the read one.
    CRecordWrapper(CObject* owner, CObject* delegate, TValue* delegateParameter, TValue* recordRead,
                   TValue* recordWritten, uint16_t mode);
    ~CRecordWrapper() override;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    void SetToken(TValue* token);
    uint16_t Mode() const { return mode; }
    // The record written (a wrapped message), the delegate and its parameter; not counted.
    TValue* RecordWritten() const { return recordWritten; }
    CObject* Delegate() const { return delegate; }
    TValue* DelegateParameter() const { return delegateParameter; }

private:
    TValue* recordRead;
    TValue* recordWritten;
    CObject* delegate;
    TValue* delegateParameter;
    TValue* token = nullptr;
    uint16_t mode;
};
