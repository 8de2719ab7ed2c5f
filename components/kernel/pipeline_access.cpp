/*
 * Keeps one shared table of layout calls, replaced whole by each install, and checks it before an
 * object counts as walkable.
 */
#include "components/kernel/pipeline_access.h"

#include "core/kernel/object.h"

namespace {

TPipelineCalls sPipelineCalls;

} // namespace

TPipelineCalls SetPipelineCalls(const TPipelineCalls& calls) {
    const TPipelineCalls before = sPipelineCalls;
    sPipelineCalls = calls;
    return before;
}

const TPipelineCalls& PipelineCalls() {
    return sPipelineCalls;
}

bool IsWalkablePipeline(const CObject* object) {
    // Only these two calls are tested; the others can be null even when this answers true.
    return sPipelineCalls.nextElement && sPipelineCalls.getAt &&
           CObject::IsA(object, kCPipelineClassTag);
}
