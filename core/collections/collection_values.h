// The holders of collection values and the eight scalar value classes (null, boolean,
// integer, number, date, name, text string, data). Each value knows its holder (array,
// dictionary or container) by a plain back-link that carries change notices up to the
// container; the holder owns the value's counted reference.
#pragma once

#include "core/collections/collection_interfaces.h"
#include "core/kernel/interface_impl.h"

#include <cstdint>

class CStr;

namespace Sorvex {

// Anything that holds collection values: arrays, dictionaries and the container.
class TSimpleCollectionParent {
public:
    // A value below changed for real.
    virtual void Changed() = 0;
    virtual IVLUnknown* AcquireContainer(const TGUID& iid) = 0;
    virtual IVLUnknown* AcquireParent(const TGUID& iid) = 0;
    // The holder itself asked for `iid` (the answer of a held value's AcquireParent).
    virtual IVLUnknown* AcquireHolder(const TGUID& iid) = 0;

protected:
    ~TSimpleCollectionParent() = default;
};

// A value with its back-link to the holder; the link holds no reference, and the holder
// clears it before it lets go of the value.
class TSimpleCollectionBase : public TSimpleCollectionParent {
public:
    explicit TSimpleCollectionBase(TSimpleCollectionParent* holder) : parent(holder) {}

    void Changed() override;
    IVLUnknown* AcquireContainer(const TGUID& iid) override;
    IVLUnknown* AcquireParent(const TGUID& iid) override;

    TSimpleCollectionParent* Parent() const { return parent; }
    void SetParent(TSimpleCollectionParent* holder) { parent = holder; }

protected:
    ~TSimpleCollectionBase() = default;

    TSimpleCollectionParent* parent;
};

// The value part of an object made by this family, or null for any other object.
TSimpleCollectionBase* CollectionBaseOf(IVLUnknown* object);
// Clears the back-link of an object that is a collection value (nothing for others).
void DetachCollectionObject(IVLUnknown* object);

// The shared part of the value classes: the interface of the kind `I` and ICollectionSerialize,
// one count, and the holder link. AcquireInterface also answers ICollectionObject.
template <class I>
class XSimpleCollectionValue : public TSimpleCollectionBase,
                               public XBase<TInterfaceList<I, ICollectionSerialize>> {
public:
    explicit XSimpleCollectionValue(TSimpleCollectionParent* holder)
        : TSimpleCollectionBase(holder) {}

    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == IID_ICollectionObject) {
            this->AddRef();
            return static_cast<ICollectionObject*>(static_cast<I*>(this));
        }
        return XBase<TInterfaceList<I, ICollectionSerialize>>::AcquireInterface(iid);
    }
    IVLUnknown* AcquireContainer(const TGUID& iid) override {
        return TSimpleCollectionBase::AcquireContainer(iid);
    }
    IVLUnknown* AcquireParent(const TGUID& iid) override {
        return TSimpleCollectionBase::AcquireParent(iid);
    }
    IVLUnknown* AcquireHolder(const TGUID& iid) override { return AcquireInterface(iid); }
    int32_t Visit(ICollectionVisitor*) override { return 0; }
};

class XSimpleCollectionNull final : public XSimpleCollectionValue<ICollectionObject> {
public:
    explicit XSimpleCollectionNull(TSimpleCollectionParent* holder);
    int32_t Kind() override;
    void Serialize(ICollectionFormatter* formatter) override;
};

class XSimpleCollectionBoolean final : public XSimpleCollectionValue<ICollectionBoolean> {
public:
    XSimpleCollectionBoolean(TSimpleCollectionParent* holder, bool value);
    int32_t Kind() override;
    void Serialize(ICollectionFormatter* formatter) override;
    bool GetValue() override;
    void SetValue(bool value) override;

private:
    uint8_t value;
};

class XSimpleCollectionInteger final : public XSimpleCollectionValue<ICollectionInteger> {
public:
    XSimpleCollectionInteger(TSimpleCollectionParent* holder, int32_t value);
    int32_t Kind() override;
    void Serialize(ICollectionFormatter* formatter) override;
    int32_t GetValue() override;
    void SetValue(int32_t value) override;

private:
    int32_t value;
};

class XSimpleCollectionNumber final : public XSimpleCollectionValue<ICollectionNumber> {
public:
    XSimpleCollectionNumber(TSimpleCollectionParent* holder, float value);
    int32_t Kind() override;
    void Serialize(ICollectionFormatter* formatter) override;
    float GetValue() override;
    void SetValue(float value) override;

private:
    float value;
};

class XSimpleCollectionDate final : public XSimpleCollectionValue<ICollectionDate> {
public:
    XSimpleCollectionDate(TSimpleCollectionParent* holder, double time, double zone);
    int32_t Kind() override;
    void Serialize(ICollectionFormatter* formatter) override;
    double GetTime() override;
    bool HasZone() override;
    double GetZone() override;
    void SetDate(double time, double zone) override;

private:
    double time;
    double zone;
};

class XSimpleCollectionName final : public XSimpleCollectionValue<ICollectionName> {
public:
    XSimpleCollectionName(TSimpleCollectionParent* holder, uint32_t atom);
    int32_t Kind() override;
    void Serialize(ICollectionFormatter* formatter) override;
    uint32_t GetValue() override;
    void SetValue(uint32_t atom) override;

private:
    uint32_t atom;
};

class XSimpleCollectionTextString final : public XSimpleCollectionValue<ICollectionTextString> {
public:
    // Keeps a private copy of `text` (when given).
    XSimpleCollectionTextString(TSimpleCollectionParent* holder, const CStr* text);
    ~XSimpleCollectionTextString() override;
    int32_t Kind() override;
    void Serialize(ICollectionFormatter* formatter) override;
    CStr* AcquireText() override;
    void SetText(const CStr* text) override;

private:
    CStr* text; // one reference, or null
};

class XSimpleCollectionData final : public XSimpleCollectionValue<ICollectionData> {
public:
    // A block of `length` bytes, filled from `bytes` when they are given.
    XSimpleCollectionData(TSimpleCollectionParent* holder, const void* bytes, uint32_t length);
    ~XSimpleCollectionData() override;
    int32_t Kind() override;
    void Serialize(ICollectionFormatter* formatter) override;
    const void* GetData(uint32_t* length) override;
    void SetData(const void* bytes, uint32_t length) override;

private:
    uint8_t* bytes; // from Malloc, or null
    uint32_t length;
};

} // namespace Sorvex
