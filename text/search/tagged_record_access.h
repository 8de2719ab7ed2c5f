// XTaggedRecordAccess: the tagged-access face of a record of values, for code that reads and
// writes attribute blocks (the style explainers) when the attributes are held as a record (the
// search and replacement formats). The adapter borrows the record and must not outlive it; data
// pointers it answers stay valid while the record keeps the element.
#pragma once

#include "core/dictionaries/tagged_access.h"

#include <cstdint>

class TRecord;

class XTaggedRecordAccess final : public Sorvex::ITaggedAccess {
public:
    // Starts with one reference, for the maker.
    explicit XTaggedRecordAccess(TRecord* record);

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++useCount; }
    int32_t Release() override;

    void* FindTyped(uint32_t tag, uint32_t type, int32_t* size, bool prepare) override;
    void* Find(uint32_t tag, int32_t* size, uint32_t* type, bool prepare) override;
    void PrepareChange() override;
    void* First(uint32_t* tag, int32_t* size, uint32_t* type) override;
    void* Next(uint32_t* tag, int32_t* size, uint32_t* type) override;
    CStr* GetString(uint32_t tag, CStr* string, int16_t encoding, uint16_t flags) override;
    bool GetValue(uint32_t tag, TValue* out, uint32_t type, uint16_t flags) override;
    int32_t GetTypedData(uint32_t tag, uint32_t type, void* buffer, int32_t maximum) override;
    int32_t GetData(uint32_t tag, void* buffer, int32_t maximum) override;
    int32_t SetString(uint32_t tag, const CStr* string, uint16_t flags) override;
    int32_t SetValue(const TSimpleValue* value, uint32_t tag, uint16_t flags) override;
    int32_t SetTypedData(uint32_t tag, uint32_t type, const void* data, uint32_t size) override;
    int32_t SetData(uint32_t, const void*, uint32_t) override { return 0; }
    // A record's elements are values: no raw element is made or resized in place.
    void* Insert(uint32_t, uint32_t, bool) override { return nullptr; }
    void* Resize(uint32_t, bool*) override { return nullptr; }
    bool Remove(uint32_t tag) override;
    bool Detach(bool) override { return false; }
    ~XTaggedRecordAccess() override = default;
    // The preparation hook: a record needs none.
    void OpenForChange() override {}
    void GrowBlock(int32_t) override {}

    int32_t UseCount() const { return useCount; }

private:
    // The element's data and size (and type when asked), or null.
    static void* DataOf(const TSimpleValue* element, int32_t* size, uint32_t* type);
    void* Nth(int32_t index, uint32_t* tag, int32_t* size, uint32_t* type);

    int32_t useCount = 1;
    TRecord* record; // borrowed
    int32_t walk = 1;
    bool prepared = false;
};
