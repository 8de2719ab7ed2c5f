// Message handlers: the program-wide method list and one open-addressed hash table per class
// from message tag to method index. A table also caches how tags the class does not handle
// itself were resolved, so a repeated message costs one probe sequence.
#pragma once

#include "core/kernel/handler_call.h"
#include "core/kernel/parameter_record.h"

#include <cstdint>
#include <vector>

class TClass;

class CMethodList {
public:
    int32_t AddMethod(const THandlerCall& handler); // answers the method index
    void AddParameter(int32_t methodIndex, const TParameterRecord& record);
    void FreeMethod(int32_t methodIndex);
    // An empty call for a free or unknown index.
    THandlerCall Handler(int32_t methodIndex) const;
    const std::vector<TParameterRecord>* Parameters(int32_t methodIndex) const;
    int32_t Count() const { return static_cast<int32_t>(methods.size()); }

private:
    struct Method {
        THandlerCall handler;
        std::vector<TParameterRecord> parameters;
    };
    std::vector<Method> methods; // method index i is methods[i-1]
};

extern CMethodList* gMethodList;

class CMethodTable {
public:
    CMethodTable();

    // The method index (>= 0) of the matching slot and its stored tag; -1 on a miss.
    int32_t LookupMethod(uint32_t tag, uint32_t* foundTag = nullptr) const;
    // Stores the pair (no check for an equal tag); answers the 1-based table position.
    int32_t AddMethod(uint32_t tag, int32_t methodIndex);
    void EnlargeTable();

    // Enters a handler of the class; answers its 1-based table position.
    template <class R, class C, class... A>
    int32_t RegisterMethod(uint32_t tag, R (*handler)(C*, A...)) {
        return RegisterMethod(tag, THandlerCall::Of(handler));
    }
    int32_t RegisterMethod(uint32_t tag, const THandlerCall& handler);
    void AddParameter(int32_t position, const TParameterRecord& record);
    void FreeMethods();

    int16_t Capacity() const { return capacity; }
    int16_t Count() const { return count; }

private:
    struct Slot {
        uint32_t tag;
        int32_t methodIndex;
    };
    // Calls visit(slot) along the probe sequence of `tag` until it answers true.
    template <class Visit>
    int32_t Probe(uint32_t tag, Visit visit) const;

    std::vector<Slot> slots;
    // Methods this class registered itself; the other entries cache answers of base classes.
    std::vector<int32_t> ownMethods;
    int16_t capacity;
    int16_t count;
};
