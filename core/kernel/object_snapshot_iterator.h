// TObjectSnapshotIterator: a walk over a snapshot of objects (a component's views, say), each
// held while the walk lasts, so that an object going meanwhile leaves nothing dangling.
#pragma once

#include "core/kernel/iterator.h"
#include "core/kernel/object.h"

#include <cstddef>
#include <utility>
#include <vector>

class TObjectSnapshotIterator final : public TIterator {
public:
    explicit TObjectSnapshotIterator(std::vector<CObject*> objects_)
        : objects(std::move(objects_)) {
        for (CObject* o : objects)
            if (o) o->AddRef();
    }
    ~TObjectSnapshotIterator() override {
        for (CObject* o : objects)
            if (o) o->Release();
    }
    // Stores the next object in *out (a CObject**).
    bool UPlusPlus(void* out) override {
        if (at >= objects.size()) return false;
        *static_cast<CObject**>(out) = objects[at++];
        return true;
    }
    bool More() override { return at < objects.size(); }
    void Reset() override { at = 0; }

private:
    std::vector<CObject*> objects;
    size_t at = 0;
};
