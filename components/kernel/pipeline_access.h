// What the container walks need of text chains (pipelines), which belong to the page layout
// above this area: a pipeline is a component that chains containers into a text flow, each
// element holding one container. The layout installs the calls at start-up; without them no
// host is taken for a pipeline.
#pragma once

#include "core/numeric/fixed_geometry.h"

#include <cstdint>

class CObject;
class TAddress;
class TMessage;

constexpr uint32_t kCPipelineClassTag = 0x146C042;

// The element record of a pipeline, 16 bytes as stored: the container's extent, the links to
// the successor, the sideways successor and the predecessor (element indexes; a negative link
// is not followed and is read as 0 unless asked raw), and the element's flags.
struct TPipeElement {
    TPoint extent;
    int16_t next = 0;
    int16_t hori = 0;
    int16_t prev = 0;
    uint16_t flags = 0;
};
static_assert(sizeof(TPipeElement) == 16, "a chain element record keeps its stored width");
// The contents placed data into the element's container.
constexpr uint16_t kPipeElementFilled = 0x0002;

struct TPipelineCalls {
    // The valid element after `index` (0: the first) with its record, or 0 at the end.
    int16_t (*nextElement)(CObject* pipeline, int16_t index, TPipeElement* element) = nullptr;
    // The address of the element's container and its record; false for no such element.
    bool (*getAt)(CObject* pipeline, int16_t index, TAddress* container, TPipeElement* element,
                  bool raw) = nullptr;
    // The entry of its contents' reflow list that a text chain's element names (0: none), and
    // that entry written into the element; false for no such element.
    bool (*reflowIndex)(CObject* pipeline, int16_t index, int32_t* entry) = nullptr;
    bool (*setReflowIndex)(CObject* pipeline, int16_t index, int32_t entry) = nullptr;
    // The contents fills the element (its filled mark is set) or ran empty before it.
    void (*setFilled)(CObject* pipeline, int16_t index, bool filled) = nullptr;
    // Asks the layout for a new container after the element; true while a request is out.
    bool (*extend)(CObject* pipeline, int16_t index) = nullptr;
    // The element a break code sends the text to from `index` ("nxtC" the next element, "nxtP"
    // the first on a later page, "nxtO" and "nxtE" the first on a later odd or even page), or 0
    // when the chain has none.
    int16_t (*nextPipeIndex)(CObject* pipeline, int16_t index, uint32_t code) = nullptr;
    // The unique id of the element's container (its page's), 0 when it has none.
    int16_t (*uniqueId)(CObject* pipeline, int16_t index) = nullptr;
    // A text was installed in the chain: each element keeps a 4-byte reflow index.
    void (*takeText)(CObject* pipeline) = nullptr;
    // Delivers the message to the container of the element, the container's address as its
    // direct object; kStatusNotHandled for an element without a live container.
    int32_t (*messageToContainer)(CObject* pipeline, int16_t index, TMessage* message) = nullptr;
};
// Installs the calls; answers those they replace.
TPipelineCalls SetPipelineCalls(const TPipelineCalls& calls);
const TPipelineCalls& PipelineCalls();
// Whether the object is a pipeline that the installed calls can walk.
bool IsWalkablePipeline(const CObject* object);
