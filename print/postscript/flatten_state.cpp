/*
 * Keeps objects for an output in one table per level, so that components drawing at different
 * times can share them. A name leads to a key, the key to an object that the table holds by one
 * reference until it is replaced or the store goes. The two functions at the end build on this:
 * one finds or creates the shared page-reference list, the other gets the flatten state of a
 * focus.
 */
#include "print/postscript/flatten_state.h"

class TFlattenStore::TTable final : public IKeyedObjectTable {
public:
    TTable() = default;
    TTable(const TTable&) = delete;
    TTable& operator=(const TTable&) = delete;
    ~TTable() {
        for (IVLUnknown* object : objects)
            if (object) object->Release();
    }

    // Keys are positions plus one, so 0 is never valid, and they stay good because names are not
    // removed. A null name counts as the empty one.
    int32_t KeyOfName(const char16_t* name) override {
        const std::u16string text = name ? name : u"";
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == text) return static_cast<int32_t>(i + 1);
        names.push_back(text);
        objects.push_back(nullptr);
        return static_cast<int32_t>(names.size());
    }

    IVLUnknown* FetchObject(int32_t key, const TGUID& iid) override {
        if (key < 1 || static_cast<size_t>(key) > objects.size() || !objects[key - 1])
            return nullptr;
        return objects[key - 1]->AcquireInterface(iid);
    }

    void StoreObject(int32_t key, IVLUnknown* object) override {
        if (key < 1 || static_cast<size_t>(key) > objects.size()) return;
        // The new reference is taken before the old one is released, so storing the same object
        // again cannot destroy it.
        if (object) object->AddRef();
        if (IVLUnknown* before = objects[key - 1]) before->Release();
        objects[key - 1] = object;
    }

private:
    std::vector<std::u16string> names;
    std::vector<IVLUnknown*> objects; // one reference each
};

TFlattenStore::~TFlattenStore() {
    for (auto& [level, table] : tables)
        delete table;
}

IKeyedObjectTable* TFlattenStore::Table(int32_t level) {
    // The map makes a null entry for a new level, which is filled on this first use.
    TTable*& table = tables[level];
    if (!table) table = new TTable;
    return table;
}

IPageRefList* AcquireOutputPageRefList(IFlattenStore* store, IPageRefList* (*make)()) {
    IKeyedObjectTable* table = store ? store->Table(kFlattenLevelOutput) : nullptr;
    if (!table) return nullptr;
    const int32_t key = table->KeyOfName(kPageRefListKey);
    if (IVLUnknown* stored = table->FetchObject(key, IID_IVLUnknown)) {
        // The list of the component that was drawn first; its entries are everyone's.
        auto* list = static_cast<IPageRefList*>(stored->AcquireInterface(IID_IPageRefList));
        stored->Release();
        return list;
    }
    IPageRefList* list = make();
    // The table takes its own reference; the one from make passes to the caller.
    table->StoreObject(key, list);
    return list;
}

IFocusFlattenState* AcquireFocusFlattenState(IVLUnknown* focus) {
    IVLUnknown* answer = focus ? focus->AcquireInterface(IID_IFocusFlattenState) : nullptr;
    auto* state = dynamic_cast<IFocusFlattenState*>(answer);
    if (!state && answer) answer->Release();
    return state;
}
