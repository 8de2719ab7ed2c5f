// TContIterator: walks the container slots of one component, delivering each container's
// address (or the token of it) with the slot's head and client data. It may visit one slot only
// and may skip hidden slots. A slot whose host is a text chain (a pipeline) may be entered: then
// the containers of the chain's elements are delivered in its place, or the one element a
// chooser names.
#pragma once

#include "core/lists/list_iterator.h"

#include <cstdint>

class CContainers;
class CObject;
struct TPipeElement;
class TAddress;
class TToken;
struct TContData;

class TContIterator : public TListIterator {
public:
    // Accepts (true) or passes over a slot, or an element of a pipeline slot (pipeIndex above 0).
    using TElementFilter = bool (*)(int32_t slot, int16_t pipeIndex, const TPipeElement* element,
                                    CObject* userObject, uint32_t userValue);
    // The element of a pipeline slot (the pipeline component) to deliver; 0 drops the slot.
    using TPipeIndexChooser = int32_t (*)(int32_t slot, CObject* pipeline, CObject* userObject,
                                          uint32_t userValue);

    // Slots 1 to the last, or only `slot` when it is not 0; UPlusPlus delivers tokens with
    // `tokens`, else addresses.
    TContIterator(CContainers* list, bool tokens, int32_t slot, bool enterPipelines);

    void SkipHidden() { options |= kSkipHidden; }
    void SetFilters(TElementFilter filter, TPipeIndexChooser chooser, CObject* object,
                    uint32_t value);
    // The next container: its address (or the token of it); the other outputs as the
    // container list's GetAt, each may be null. False at the end.
    bool PlusPlus(TAddress* address, TContData* head, void* data, int32_t length,
                  int32_t* dataSize);
    bool PlusPlus(TToken* token, TContData* head, void* data, int32_t length, int32_t* dataSize);
    // A TToken* or a TAddress* by the kind given when made.
    bool UPlusPlus(void* out) override;
    // The slot last delivered (0 before the first).
    int32_t CurrentSlot() const { return current; }
    // The element of the pipeline walked now, else the element the chooser named (0: none).
    int16_t CurrentPipeIndex() const { return pipeline ? pipeElement : chosenPipeIndex; }

private:
    static constexpr uint8_t kTokens = 0x1;
    static constexpr uint8_t kEnterPipelines = 0x2;
    static constexpr uint8_t kSkipHidden = 0x4;

    // The container of the element of the pipeline as the address, or as its token.
    bool DeliverElement(int16_t element, TAddress* address);

    CObject* pipeline = nullptr; // the pipeline walked now (not counted), or null
    int16_t pipeElement = 0;     // its element delivered last
    TElementFilter elementFilter = nullptr;
    TPipeIndexChooser pipeIndexChooser = nullptr;
    CObject* userObject = nullptr; // not owned
    uint32_t userValue = 0;
    int16_t chosenPipeIndex = 0;
    int32_t current = 0;
    uint8_t options = 0;
};
