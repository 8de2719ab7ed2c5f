#include "ui/component_views/window_content_wrapper.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/services/single_object_iterator.h"
#include "core/strings/string_list.h"
#include "storage/documents/document.h"

#include <string>

namespace {

constexpr int16_t kTitleList = 3000;
constexpr int32_t kTextTitle = 11;
constexpr int32_t kTextTitleNumbered = 12;
// The same without the content's own title, for content that has none.
constexpr int32_t kTextTitleUnnamed = 9;
constexpr int32_t kTextTitleUnnamedNumbered = 10;

} // namespace

TSingleWindowContentWrapper::TSingleWindowContentWrapper(CDocument* document_, IVLUnknown* given)
    : document(document_), content(nullptr), proxy(nullptr) {
    if (!given) ThrowError(kStatusMissing);
    content = static_cast<ISorvexWindowContent*>(given->AcquireInterface(IID_ISorvexWindowContent));
    if (!content) ThrowError(kStatusMissing);
    proxy = static_cast<IVLOpenContentProxy*>(given->AcquireInterface(IID_IVLOpenContentProxy));
    properties = static_cast<IVLProperty*>(given->AcquireInterface(IID_IVLProperty));
    state = static_cast<ISorvexFlattenState*>(given->AcquireInterface(IID_ISorvexFlattenState));
    if (document) document->AddRef();
}

TSingleWindowContentWrapper::~TSingleWindowContentWrapper() {
    if (state) state->Release();
    if (properties) properties->Release();
    if (proxy) proxy->Release();
    content->Release();
    if (document) document->Release();
}

IVLUnknown* TSingleWindowContentWrapper::AcquireInterface(const TGUID& iid) {
    IVLUnknown* answer = nullptr;
    if (iid == IID_IVLUnknown || iid == IID_ISorvexWindowContent)
        answer = static_cast<ISorvexWindowContent*>(this);
    else if (iid == IID_ISorvexWindowContentHolder)
        answer = static_cast<ISorvexWindowContentHolder*>(this);
    else if (iid == IID_IVLProperty && properties)
        answer = static_cast<IVLProperty*>(this);
    else if (iid == IID_ISorvexFlattenState && state)
        answer = static_cast<ISorvexFlattenState*>(this);
    if (answer) AddRef();
    return answer;
}

IVLUnknown* TSingleWindowContentWrapper::NewContentIterator(const TGUID& iid) {
    TempRef<IVLUnknown> iterator(CreateSingleObjectIterator(content));
    return iterator ? iterator->AcquireInterface(iid) : nullptr;
}

int32_t TSingleWindowContentWrapper::Release() {
    if (--refCount > 0) return refCount;
    delete this;
    return 0;
}

void TSingleWindowContentWrapper::GetTitle(CStr* out) {
    if (!out) return;
    const int16_t number = proxy ? proxy->WindowNumber() : 0;
    CStr own;
    content->GetTitle(&own);
    const bool named = !own.IsEmpty();
    ResGetString(named ? (number ? kTextTitleNumbered : kTextTitle)
                       : (number ? kTextTitleUnnamedNumbered : kTextTitleUnnamed),
                 kTitleList, nullptr, out);
    const CStr name(document ? document->DisplayName(0).c_str() : u"");
    out->ReplaceParam(&name, 0);
    if (number) {
        const std::string ascii = std::to_string(number);
        const CStr digits(std::u16string(ascii.begin(), ascii.end()).c_str());
        out->ReplaceParam(&digits, 1);
    }
    if (named) out->ReplaceParam(&own, 2);
}

ISorvexWindowContent* TSingleWindowContentWrapper::Clone() {
    ThrowError(kStatusBadParameter);
    return nullptr;
}
