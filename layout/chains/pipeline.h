// CPipeline: a component that chains containers into a text flow (the frames of a text that
// runs from page to page). Each element of the chain holds one container and its record; the
// elements are numbered from 1 and keep their numbers. This form keeps the chain in memory and
// answers the containers of its elements; the text chains complete it.
#pragma once

#include "components/mivo_component.h"
#include "components/pipeline_access.h"
#include "storage/address.h"

#include <cstdint>
#include <vector>

class CPipeline : public CMivoComponent {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CPipeline(const CObject* owner, int32_t index);
    CPipeline(const RItem& item, TClassInstanceSize size);
    CStr* CreateDefaultName() override { return nullptr; }

    // The address of the element's container and its record (links below 0 clamped to 0
    // unless `raw`); false for an index that names no element.
    virtual bool GetAt(int16_t index, TAddress* container, TPipeElement* element, bool raw);
    // Appends an element holding the container, linked behind the last one; answers its index.
    int16_t AppendElement(const TAddress& container, const TPoint& extent);
    // Deletes an element; its index stays free.
    void DeleteElement(int16_t index);
    bool ElementValid(int16_t index) const;
    int16_t ElementCount() const { return static_cast<int16_t>(elements.size()); }

private:
    struct TElement {
        TAddress container;
        TPipeElement record;
        bool valid = false;
    };
    std::vector<TElement> elements;
};

// Walks the elements of a pipeline in index order.
class TPipelineIter {
public:
    explicit TPipelineIter(CPipeline* pipeline, int16_t start = 0);
    // The next element's record; false at the end.
    bool PlusPlus(TPipeElement* element);
    void Reset() { current = start; }
    // The index of the element last delivered (0 before the first).
    int16_t Current() const { return current; }

private:
    CPipeline* pipeline; // not counted
    int16_t start;
    int16_t current;
};
