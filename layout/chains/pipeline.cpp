#include "layout/chains/pipeline.h"

#include "core/kernel/class_list.h"

TClass CPipeline::sClass(kCPipelineClassTag, kCMivoComponentClassTag, 1, &CPipeline::RegisterClass);

namespace {

CObject* MakeStoredPipeline(const RItem& item, TClassInstanceSize size) {
    return new CPipeline(item, size);
}

// The calls through which the container walks of the components reach pipelines.
int16_t NextPipeElement(CObject* object, int16_t index, TPipeElement* element) {
    auto* pipeline = static_cast<CPipeline*>(object);
    for (int16_t i = static_cast<int16_t>(index + 1); i <= pipeline->ElementCount(); ++i)
        if (pipeline->GetAt(i, nullptr, element, false)) return i;
    return 0;
}

bool PipeElementAt(CObject* object, int16_t index, TAddress* container, TPipeElement* element,
                   bool raw) {
    return static_cast<CPipeline*>(object)->GetAt(index, container, element, raw);
}

struct TPipelineCallsInstaller {
    TPipelineCallsInstaller() {
        TPipelineCalls calls;
        calls.nextElement = &NextPipeElement;
        calls.getAt = &PipeElementAt;
        SetPipelineCalls(calls);
    }
} sPipelineCallsInstaller;

} // namespace

void CPipeline::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CPipeline), &MakeStoredPipeline);
}

CPipeline::CPipeline(const CObject* owner, int32_t index)
    : CMivoComponent(owner, nullptr, kCompFixed, index) {}

CPipeline::CPipeline(const RItem& item, TClassInstanceSize size) : CMivoComponent(item, size) {}

bool CPipeline::ElementValid(int16_t index) const {
    return index >= 1 && index <= ElementCount() && elements[index - 1].valid;
}

bool CPipeline::GetAt(int16_t index, TAddress* container, TPipeElement* element, bool raw) {
    if (!ElementValid(index)) return false;
    const TElement& e = elements[index - 1];
    if (container) *container = e.container;
    if (element) {
        *element = e.record;
        if (!raw) {
            if (element->next < 0) element->next = 0;
            if (element->previous < 0) element->previous = 0;
        }
    }
    return true;
}

int16_t CPipeline::AppendElement(const TAddress& container, const TPoint& extent) {
    int16_t last = 0;
    for (int16_t i = ElementCount(); i >= 1 && !last; --i)
        if (ElementValid(i)) last = i;
    TElement e;
    e.container = container;
    e.record.extent = extent;
    e.record.previous = last;
    e.record.holdsContainer = !container.IsEmpty();
    e.valid = true;
    elements.push_back(e);
    const auto index = static_cast<int16_t>(elements.size());
    if (last) elements[last - 1].record.next = index;
    return index;
}

void CPipeline::DeleteElement(int16_t index) {
    if (!ElementValid(index)) return;
    TElement& e = elements[index - 1];
    if (ElementValid(e.record.previous))
        elements[e.record.previous - 1].record.next = e.record.next;
    if (ElementValid(e.record.next))
        elements[e.record.next - 1].record.previous = e.record.previous;
    e = TElement();
}

TPipelineIter::TPipelineIter(CPipeline* pipeline_, int16_t start_)
    : pipeline(pipeline_), start(start_), current(start_) {}

bool TPipelineIter::PlusPlus(TPipeElement* element) {
    if (!pipeline) return false;
    const int16_t next = NextPipeElement(pipeline, current, element);
    if (!next) return false;
    current = next;
    return true;
}
