// What the container walks need of text chains (pipelines), which belong to the page layout
// above this area: a pipeline is a component that chains containers into a text flow, each
// element holding one container. The layout installs the calls at start-up; without them no
// host is taken for a pipeline.
#pragma once

#include "core/numeric/fixed_geometry.h"

#include <cstdint>

class CObject;
class TAddress;

constexpr uint32_t kCPipelineClassTag = 0x146C042;

// The element record of a pipeline: the container's extent, the links to the next and the
// previous element (negative links are clamped to 0 unless asked raw), flags (bit 0: the
// element is filled) and whether it holds a container.
struct TPipeElement {
    TPoint extent;
    int16_t next = 0;
    int16_t previous = 0;
    uint16_t flags = 0;
    bool holdsContainer = false;
};
constexpr uint16_t kPipeElementFilled = 0x0001;

struct TPipelineCalls {
    // The valid element after `index` (0: the first) with its record, or 0 at the end.
    int16_t (*nextElement)(CObject* pipeline, int16_t index, TPipeElement* element) = nullptr;
    // The address of the element's container and its record; false for no such element.
    bool (*getAt)(CObject* pipeline, int16_t index, TAddress* container, TPipeElement* element,
                  bool raw) = nullptr;
};
// Installs the calls; answers those they replace.
TPipelineCalls SetPipelineCalls(const TPipelineCalls& calls);
const TPipelineCalls& PipelineCalls();
// Whether the object is a pipeline that the installed calls can walk.
bool IsWalkablePipeline(const CObject* object);
