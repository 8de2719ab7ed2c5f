// Storage items: blocks of bytes kept by an item container (a document's container file or
// memory), reached through item records. Objects stored in a cluster point at the cluster's
// item record.
#pragma once

#include "core/identifier.h"
#include "core/interfaces.h"
#include "core/object.h"

class CDocument;
class CItemContainer;

namespace Sorvex {

// A per-item extension, called when its container closes, on save and when its use count
// falls to zero.
class IItemExtension : public IVLUnknown {
protected:
    ~IItemExtension() = default;
};

class IItemRecord : public IVLUnknown {
public:
    // The item's container, with a reference.
    virtual CItemContainer* AcquireItemContainer() = 0;
    // The item's extension with a reference, or null.
    virtual IItemExtension* AcquireExtension() = 0;

protected:
    ~IItemRecord() = default;
};

} // namespace Sorvex

// The extension of a cluster item: records the cluster's head object.
class TClusterItemExtension : public Sorvex::IItemExtension {
public:
    virtual CObject* ClusterHead() const = 0;

protected:
    ~TClusterItemExtension() = default;
};

// A handle that holds one item record (one reference) or nothing.
class RItem {
public:
    RItem() = default;
    explicit RItem(Sorvex::IItemRecord* record) : record(record) {} // takes over the reference
    RItem(const RItem& other);
    RItem& operator=(const RItem& other);
    ~RItem();

    Sorvex::IItemRecord* Record() const { return record; }
    bool IsEmpty() const { return record == nullptr; }
    // The item's container without a reference held; an empty handle throws 0x80041018.
    CItemContainer* ItemContainer() const;

private:
    Sorvex::IItemRecord* record = nullptr;
};

constexpr uint32_t kCItemContainerClassTag = ClassId(1001);

// The abstract store of items.
class CItemContainer : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CDocument* Document() const { return document; }
    void SetDocument(CDocument* d) { document = d; }

private:
    CDocument* document = nullptr;
};
