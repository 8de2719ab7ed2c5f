// Tagged access blocks: an open-ended set of properties after a record's fixed header, stored as
// elements of a 32-bit tag (machine order), a packed length and that many data bytes, kept in
// ascending tag order. ITaggedAccess reads and edits such a block wherever it lives:
// XTaggedAccess on a block reached through a THandle, TTaggedMallocAccess on a memory buffer of
// its own. Every element is checked against the block's end before it is used: a block whose
// lengths run past its end throws 0x800CC038.
#pragma once

#include "core/kernel/handle.h"
#include "core/kernel/interfaces.h"
#include "core/strings/str.h"

#include <cstdint>

class CVarList;
class TSimpleValue;
class TValue;

// Done, with a change.
constexpr int32_t kStatusChanged = 0x3C028;

// {8A847756-F1B9-11D7-8AAB-000A958A2DE0}
inline constexpr TGUID IID_ITaggedAccess = {
    0x8A847756, 0xF1B9, 0x11D7, {0x8A, 0xAB, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};

namespace Sorvex {

// The order of the operations is binding: the interface crosses module boundaries.
class ITaggedAccess : public IVLUnknown {
public:
    // The element of the tag whose type id is `type` (any when 0); the data after the type id.
    virtual void* FindTyped(uint32_t tag, uint32_t type, int32_t* size, bool forChange) = 0;
    // The element of the tag, searched from the cursor on and then from the start; with `type`
    // given, its type id goes there and the data after it are answered. Null when absent.
    virtual void* Find(uint32_t tag, int32_t* size, uint32_t* type, bool forChange) = 0;
    virtual void PrepareChange() = 0;
    virtual void* First(uint32_t* tag, int32_t* size, uint32_t* type) = 0;
    virtual void* Next(uint32_t* tag, int32_t* size, uint32_t* type) = 0;
    // The string of the element typed 0xC8042 (any type with flags bit 0x0001): a new string,
    // or `string` filled; null (and `string` emptied) when absent or empty.
    virtual CStr* GetString(uint32_t tag, CStr* string, int16_t encoding, uint16_t flags) = 0;
    // Reads the element's flattened value into `out`; false when absent or empty.
    virtual bool GetValue(uint32_t tag, TValue* out, uint32_t type, uint16_t flags) = 0;
    // -1 absent, -2 another type; else the bytes copied (at most maximum when it is not 0).
    virtual int32_t GetTypedData(uint32_t tag, uint32_t type, void* buffer, int32_t maximum) = 0;
    // -1 absent; else the bytes copied (at most maximum).
    virtual int32_t GetData(uint32_t tag, void* buffer, int32_t maximum) = 0;
    // Stores the flattened string, typed 0xC8042 unless flags bit 0x0001; answers 0x3C028.
    virtual int32_t SetString(uint32_t tag, const CStr* string, uint16_t flags) = 0;
    // Stores the flattened value under the tag (its own type id for tag 0); answers 0x3C028.
    virtual int32_t SetValue(const TSimpleValue* value, uint32_t tag, uint16_t flags) = 0;
    // 0x3C028 when the element was made, resized or its data changed, else 0.
    virtual int32_t SetTypedData(uint32_t tag, uint32_t type, const void* data, uint32_t size) = 0;
    virtual int32_t SetData(uint32_t tag, const void* data, uint32_t size) = 0;
    // Makes an element of `size` bytes after those of equal or smaller tags (at the cursor when
    // atCursor); answers its data; the cursor stays on it.
    virtual void* Insert(uint32_t tag, uint32_t size, bool atCursor) = 0;
    // Resizes the element at the cursor; answers its data.
    virtual void* Resize(uint32_t size, bool* changed) = 0;
    // Tag 0 removes the element at the cursor; false when the tag is absent.
    virtual bool Remove(uint32_t tag) = 0;
    virtual bool Detach(bool detach) = 0;
    virtual ~ITaggedAccess() = default;
    virtual void OpenForChange() = 0;
    virtual void GrowBlock(int32_t delta) = 0;
};

} // namespace Sorvex

// The operations on a block between `begin` and `end` of the memory at a THandle. A plain
// block cannot grow: an edit that needs more room throws the memory exception.
class XTaggedAccess : public Sorvex::ITaggedAccess {
public:
    XTaggedAccess(const THandle& block, int32_t begin, int32_t end);

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++useCount; }
    int32_t Release() override;

    void* FindTyped(uint32_t tag, uint32_t type, int32_t* size, bool forChange) override;
    void* Find(uint32_t tag, int32_t* size, uint32_t* type, bool forChange) override;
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
    int32_t SetData(uint32_t tag, const void* data, uint32_t size) override;
    void* Insert(uint32_t tag, uint32_t size, bool atCursor) override;
    void* Resize(uint32_t size, bool* changed) override;
    bool Remove(uint32_t tag) override;
    bool Detach(bool) override { return false; }
    ~XTaggedAccess() override = default;
    void OpenForChange() override {}
    void GrowBlock(int32_t delta) override;

    // Walks every element; false when one runs past the block's end.
    bool IsWellFormed() const;
    int32_t BlockSize() const { return end - begin; }
    const uint8_t* BlockStart() const { return Base() + begin; }

protected:
    XTaggedAccess() = default;

    struct TElement {
        uint32_t tag;
        int32_t header; // tag and packed length
        int32_t size;   // data bytes
        int32_t Total() const { return header + size; }
    };
    // The element at offset; throws 0x800CC038 when it runs past the block's end.
    TElement ElementAt(int32_t offset) const;
    bool TryElementAt(int32_t offset, TElement* out) const;
    uint8_t* Base() const { return static_cast<uint8_t*>(*cursor.handle); }
    // The answer of the finders for the element at the cursor.
    void* Answer(const TElement& e, int32_t* size, uint32_t* type) const;
    int32_t SetElement(uint32_t tag, const uint32_t* type, const void* data, uint32_t size);

    int32_t useCount = 1;
    THandle cursor;
    int32_t begin = 0;
    int32_t end = 0;
    bool opened = false;
};

// A block inside an element of a variable-size list, after `offset` bytes of the element; the
// element is resized as the block grows or shrinks. The element stays acquired between
// operations (for reading, or for change once opened); callers detach around operations that
// may move the list's storage and attach again afterwards.
class TTaggedListAccess : public XTaggedAccess {
public:
    TTaggedListAccess(CVarList* list, int32_t index, int offset);
    ~TTaggedListAccess() override;

    bool Detach(bool detach) override;
    void OpenForChange() override;
    void GrowBlock(int32_t delta) override;

private:
    // Acquires the element and sets begin, end and the cursor (at `relative` from begin).
    void Attach(bool forChange, int32_t relative, int32_t blockLength);
    bool Detached() const { return begin == kDetached; }

    static constexpr int32_t kDetached = static_cast<int32_t>(0x80000000);

    CVarList* list;
    int32_t index;
    int32_t offset;
};

// A block in a memory buffer of its own, after a header of zero bytes; for building a record
// before it is stored, or for reading a copy.
class TTaggedMallocAccess : public XTaggedAccess {
public:
    explicit TTaggedMallocAccess(int headerSize);
    ~TTaggedMallocAccess() override;

    // Reallocates the buffer to headerSize zero bytes and empties the block.
    void Clear(int headerSize);
    // Makes a copy of the bytes the block (begin 0).
    void ReadBytes(const void* bytes, int32_t length);
    // Makes a copy of the list element from `offset` to its end the block.
    void ReadData(CVarList* list, int32_t index, int offset);
    void GrowBlock(int32_t delta) override;
    const uint8_t* Buffer() const { return static_cast<const uint8_t*>(buffer); }
    int32_t BufferSize() const { return end; }

private:
    void* buffer = nullptr;
};
