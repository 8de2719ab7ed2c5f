// The key/value service: an object announces that one of its named values changed (or sends a
// named event), and observers registered for that object and key are told. Keys are atoms of
// the program-wide name table. Value observers (IKeyValueObserver) receive a change dictionary
// after a value changed; event sinks (IKeyEventSink) receive named events with a 32-bit value.
// The service is made on first demand through the service registry under kKeyValueServiceId.
#pragma once

#include "core/kernel/interfaces.h"

#include <cstdint>

namespace Sorvex {

class IMutableDictionary;

// {E5255C35-72DC-11D9-A5DC-000A95A27B30}: the class of XKeyValueService, the service under
// which it is registered and its registration interface IKeyValueService.
inline constexpr TGUID kKeyValueServiceId = {
    0xE5255C35, 0x72DC, 0x11D9, {0xA5, 0xDC, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
inline constexpr TGUID IID_IKeyValueService = kKeyValueServiceId;
// {DFC11756-8CB3-11D9-95E8-000A95A27B30}
inline constexpr TGUID IID_IKeyValueChange = {
    0xDFC11756, 0x8CB3, 0x11D9, {0x95, 0xE8, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// {0554D8F4-72DD-11D9-AE40-000A95A27B30}
inline constexpr TGUID IID_IKeyValueObserver = {
    0x0554D8F4, 0x72DD, 0x11D9, {0xAE, 0x40, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// {320AD496-EFC2-11D9-9C37-000A95A27B30}
inline constexpr TGUID IID_IKeyEventSink = {
    0x320AD496, 0xEFC2, 0x11D9, {0x9C, 0x37, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// {F7469063-72DC-11D9-9550-000A95A27B30}
inline constexpr TGUID IID_IKeyValueAccess = {
    0xF7469063, 0x72DC, 0x11D9, {0x95, 0x50, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};

// Registration options: the value observers of a key ask for the new and the old value.
constexpr int16_t kKeyValueWantsNew = 0x1;
constexpr int16_t kKeyValueWantsOld = 0x2;

// The change kind stored under "ChangeKind" in every change dictionary.
constexpr int32_t kKeyValueChangeSetting = 1;

// What callbacks receive as the key.
struct TKeyRecord {
    uint32_t key;
    uint32_t reserved; // always 0
};

// Implemented by observed objects: their values by key.
class IKeyValueAccess : public IVLUnknown {
public:
    // A new collection value object of the key asked for `iid`, or null when the object has
    // no such key.
    virtual IVLUnknown* GetValue(uint32_t key, int32_t index, const TGUID& iid) = 0;
    virtual void SetValue(uint32_t key, int32_t index, IVLUnknown* value) = 0;

protected:
    ~IKeyValueAccess() = default;
};

class IKeyValueObserver : public IVLUnknown {
public:
    // The value of `key` of `object` changed; `change` holds "ChangeKind" and, when asked for,
    // "NewValue" and "OldValue".
    virtual void ObserveValue(const TKeyRecord* key, IKeyValueAccess* object,
                              IMutableDictionary* change, int32_t context) = 0;

protected:
    ~IKeyValueObserver() = default;
};

class IKeyEventSink : public IVLUnknown {
public:
    virtual void ReceiveKeyEvent(const TKeyRecord* key, IVLUnknown* object, int32_t value,
                                 int32_t context) = 0;

protected:
    ~IKeyEventSink() = default;
};

// Registration of observers and event sinks. Objects are told apart by their IVLUnknown.
class IKeyValueService : public IVLUnknown {
public:
    virtual int32_t Reserved1(uint32_t, uint32_t, uint32_t, uint32_t) = 0; // answers 0
    virtual int32_t Reserved2(uint32_t, uint32_t, uint32_t, uint32_t) = 0; // answers 0
    virtual int32_t Reserved3(uint32_t, uint32_t, uint32_t) = 0;           // answers 0
    virtual int32_t Reserved4(uint32_t, uint32_t, uint32_t) = 0;           // answers 0
    virtual bool Reserved5(uint32_t, uint32_t, uint32_t, uint32_t) = 0;    // answers false
    virtual bool Reserved6(uint32_t, uint32_t, uint32_t, uint32_t) = 0;    // answers false
    // Registers (or, when it is registered already for the key, updates) a value observer.
    virtual void AddObserver(IVLUnknown* object, IVLUnknown* observer, const uint32_t* key,
                             int16_t options, int32_t context) = 0;
    virtual void AddEventSink(IVLUnknown* object, IVLUnknown* sink, const uint32_t* key,
                              int16_t options, int32_t context) = 0;
    // Removes one registration of the observer (of either kind) for the key.
    virtual void RemoveObserver(IVLUnknown* object, IVLUnknown* observer, const uint32_t* key) = 0;
    // Removes every registration made on the object.
    virtual void RemoveAllObservers(IVLUnknown* object) = 0;
    virtual int32_t Reserved7(uint32_t) = 0; // answers 0
    virtual int32_t Reserved8(uint32_t) = 0; // answers 0
    virtual int32_t Reserved9(uint32_t) = 0; // answers 0

protected:
    ~IKeyValueService() = default;
};

// Announcements.
class IKeyValueChange : public IVLUnknown {
public:
    // The value is about to change: the old value is taken now when an observer asked for it.
    virtual void WillChange(IKeyValueAccess* object, uint32_t key, int32_t index) = 0;
    // The value changed: the value observers are told.
    virtual void DidChange(IKeyValueAccess* object, uint32_t key, int32_t index) = 0;
    virtual void Reserved(uint32_t, uint32_t) = 0; // does nothing
    // Tells the event sinks; `reserved` is not used.
    virtual void SendEvent(IVLUnknown* object, uint32_t key, int32_t value, int32_t reserved) = 0;

protected:
    ~IKeyValueChange() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IKeyValueService>) {
    return IID_IKeyValueService;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IKeyValueChange>) {
    return IID_IKeyValueChange;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IKeyValueObserver>) {
    return IID_IKeyValueObserver;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IKeyEventSink>) {
    return IID_IKeyEventSink;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IKeyValueAccess>) {
    return IID_IKeyValueAccess;
}

// A service of its own (one reference), apart from the program's; its class factory makes
// these. The keys of the change dictionary are atoms of the program-wide name table.
IKeyValueService* MakeKeyValueService();

} // namespace Sorvex
