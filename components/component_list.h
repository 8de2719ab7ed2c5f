// CComponentList: the components of one product document, a dictionary by index. Each entry's
// value holds the storage item of a component's cluster and the component's class; the
// component itself is read when it is first asked for. The list is stored with its document.
//
// This form makes components by class, finds and walks them; its keys are numbers given in
// order of making (names, subsets, visibility and the inventory's filters come with the areas
// that need them). It also holds the document's two
// lists that keep only styles of their own kind so far: units and ruler descriptions.
#pragma once

#include "components/styles/style_list.h"
#include "core/dictionaries/dictionary.h"
#include "core/lists/var_item_list.h"
#include "core/persistence/cluster_item.h"

#include <cstdint>

class CMivoDocument;

constexpr uint32_t kCComponentListClassTag = 0x1454042;
constexpr uint32_t kCUnitListClassTag = 0x1469042;
constexpr uint32_t kCRulerDescListClassTag = 0x146E042;

class CComponentList : public CUDict {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CComponentList(const CObject* owner);
    CComponentList(const RItem& item, TClassInstanceSize size);

    // A new component of the class: the head of a new cluster of the document's container,
    // entered under the next index. Empty when the class cannot be made (no way of making it
    // is known, or the document has no cluster store).
    RClusterItem CreateComponent(CMivoDocument* document, uint32_t classTag);
    // The entry's class and storage item (empty for an index outside the list).
    uint32_t ComponentClassAt(int32_t index);
    RClusterItem ComponentItemAt(int32_t index);
    // The component of the entry, read when needed (no reference); null when it cannot be.
    CObject* ComponentObjectAt(int32_t index);
    // Calls `visit` with each component of the class (0: every one) in index order; an entry
    // that cannot be read is passed over.
    void Walk(uint32_t classTag, void (*visit)(CObject* component, void* data), void* data);

    // How the components of a kind are made, filled from a default resource and joined to their
    // document again after reading. A kind not registered is made through its constructor with
    // its cluster as home, and has nothing to fill or join.
    struct TKind {
        uint32_t classTag = 0;
        CObject* (*make)(CObject* home, CMivoDocument* document) = nullptr; // one reference
        void (*init)(CObject* list, CMivoDocument* document, int16_t resource) = nullptr;
        void (*join)(CObject* list, CMivoDocument* document) = nullptr;
    };
    // Registers (or replaces) a kind; answers the one it replaced (classTag 0 when none).
    static TKind RegisterKind(const TKind& kind);
    static void UnregisterKind(uint32_t classTag);
    static const TKind* Kind(uint32_t classTag);

private:
    // The entries: the value list of the dictionary (null when a stored one is damaged).
    CVarItemList* Entries() const;
};

// A document's list of measurement units, a style list of its own class.
class CUnitList : public CStyleList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    explicit CUnitList(const CObject* owner);
    CUnitList(const RItem& item, TClassInstanceSize size) : CStyleList(item, size) {}
};

// A document's list of ruler descriptions, a style list of its own class.
class CRulerDescList : public CStyleList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    explicit CRulerDescList(const CObject* owner);
    CRulerDescList(const RItem& item, TClassInstanceSize size) : CStyleList(item, size) {}
};
