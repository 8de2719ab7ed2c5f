// The application's documents in the order of their windows on the desktop, and found by file.
#include "core/kernel/document_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/value.h"
#include "core/lists/list.h"
#include "core/strings/str.h"
#include "core/streams/file_stream.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/ui_thread.h"
#include "runtime/hooks/event_hooks.h"

#include <algorithm>
#include <vector>

namespace {

IDocumentLookups* sDocumentLookups = nullptr;

// The distinct documents of the desktop's document windows, front first.
std::vector<CActor*> DocumentsInWindowOrder() {
    std::vector<CActor*> order;
    if (!gDesktopTargets || !sDocumentLookups) return order;
    std::vector<CObject*> seen;
    for (CObject* window = gDesktopTargets->FrontDocumentWindow(); window;
         window = gDesktopTargets->NextWindow(window, 1)) {
        // A window list that loops back on itself ends the walk.
        if (std::find(seen.begin(), seen.end(), window) != seen.end()) break;
        seen.push_back(window);
        CActor* document = sDocumentLookups->DocumentOfWindow(window);
        if (document && std::find(order.begin(), order.end(), document) == order.end())
            order.push_back(document);
    }
    return order;
}

// The close request's answer element, and its answer that closes without saving.
constexpr uint32_t kElemCloseRequestAnswer = 0x7D127;
constexpr uint32_t kCloseWithoutSaving = 0x6E6F2020; // 'no  '

// Sends the document a copy of the message as its close request; a negative answer is thrown.
void RequestClose(TMessage* message, CActor* document, bool withoutSaving) {
    TMessage request(*message);
    request.SetMessageTag(kMsgDeleteObject);
    if (withoutSaving) {
        TValue no(kTypeEnumeration, kCloseWithoutSaving);
        request.SetElement(kElemCloseRequestAnswer, &no, true);
    }
    document->AddRef();
    int32_t status = 0;
    try {
        status = document->Message(&request);
    } catch (...) {
        document->Release();
        throw;
    }
    document->Release();
    if (status < 0) ThrowError(status);
}

} // namespace

void CApplication::CloseForQuit(TMessage* message) {
    // The documents of the windows, front first; one asked already that kept its windows (its
    // close was deferred) is not asked again.
    std::vector<CActor*> asked;
    for (;;) {
        CActor* next = nullptr;
        for (CActor* document : DocumentsInWindowOrder())
            if (std::find(asked.begin(), asked.end(), document) == asked.end()) {
                next = document;
                break;
            }
        if (!next) break;
        asked.push_back(next);
        RequestClose(message, next, false);
    }
    // The documents without windows close without saving; each is held while the others are
    // asked.
    std::vector<CActor*> left;
    for (CActor* d : documents)
        if (std::find(asked.begin(), asked.end(), d) == asked.end()) left.push_back(d);
    for (CActor* d : left)
        d->AddRef();
    try {
        for (CActor* d : left)
            if (std::find(documents.begin(), documents.end(), d) != documents.end())
                RequestClose(message, d, true);
    } catch (...) {
        for (CActor* d : left)
            d->Release();
        throw;
    }
    for (CActor* d : left)
        d->Release();
}

IDocumentLookups* SetDocumentLookups(IDocumentLookups* lookups) {
    IDocumentLookups* previous = sDocumentLookups;
    sDocumentLookups = lookups;
    return previous;
}

int32_t CApplication::DocuIndexHelper(int32_t n, CActor* document, uint32_t relation,
                                      TToken* token) {
    const std::vector<CActor*> order = DocumentsInWindowOrder();
    const auto count = static_cast<int32_t>(order.size());
    if (document) {
        const auto at = std::find(order.begin(), order.end(), document);
        if (at == order.end()) ThrowError(kStatusBadTokenPosition);
        const auto position = static_cast<int32_t>(at - order.begin());
        if (relation == 0) return position + 1;
        if (relation != kRelationNext && relation != kRelationPrevious)
            ThrowError(kStatusUnknownPositionKeyword);
        const int32_t wanted = relation == kRelationNext ? position + 1 : position - 1;
        if (wanted < 0 || wanted >= count) ThrowError(kStatusBadTokenPosition);
        if (token) token->SetToken(order[wanted], nullptr);
        return wanted + 1;
    }
    if (n >= 1) {
        if (n > count) ThrowError(kStatusBadTokenPosition);
        if (token) token->SetToken(order[n - 1], nullptr);
        return n;
    }
    if (token)
        for (CActor* each : order)
            token->AddTokenToList(each, nullptr, false, true);
    return count;
}

namespace {

bool Shown(CActor* document) {
    return !sDocumentLookups || sDocumentLookups->IsVisible(document);
}

} // namespace

CActor* CApplication::FindDocument(const TFilePath& file, uint16_t flags) const {
    if (!file.Valid() || !sDocumentLookups) return nullptr;
    for (CActor* document : documents) {
        if ((flags & kFindVisibleOnly) && !Shown(document)) continue;
        if (sDocumentLookups->HasFile(document, file)) return document;
    }
    return nullptr;
}

CActor* CApplication::FindDocument(const CStr& name, uint16_t mask, uint16_t flags) const {
    constexpr uint16_t kEqualOrNearly = 9;
    if (mask == 0) mask = kEqualOrNearly;
    for (CActor* document : documents) {
        if ((flags & kFindVisibleOnly) && !Shown(document)) continue;
        TValue value;
        if (document->GetProperty(kPropElementName, &value, nullptr, false) != 0) continue;
        CStr* own = value.AcquireStr();
        if (!own) continue;
        const uint16_t result = own->Compare(name);
        own->Release();
        if (result & mask) return document;
    }
    return nullptr;
}

int32_t CApplication::CountDocuments() const {
    return static_cast<int32_t>(std::count_if(documents.begin(), documents.end(), &Shown));
}

void CApplication::ShowDocument(CActor* document) {
    if (sDocumentLookups && document) sDocumentLookups->Show(document);
}

bool CApplication::DocumentShown(CActor* document) const {
    return document && Shown(document);
}

// ---- opening documents ----

namespace {

CApplication::TOpenDocumentWay sOpenDocumentWay = nullptr;

constexpr int32_t kStatusDocumentFileMissing = static_cast<int32_t>(0x801F6868);
constexpr int32_t kStatusNoOpenWay = static_cast<int32_t>(0x8003B018);
constexpr uint16_t kOpenDocumentReadOnly = 0x04;

// What the application lists for an open's answer: the answer when it is a document, else the
// document it lies in, if any.
CActor* ListedForOpened(CActor* opened) {
    if (ObjectAsDocument(opened)) return opened;
    CObject* document = DocumentObject(opened->Document());
    return CObject::IsA(document, kCActorClassTag) ? static_cast<CActor*>(document) : opened;
}

} // namespace

CApplication::TOpenDocumentWay CApplication::SetOpenDocumentWay(TOpenDocumentWay way) {
    TOpenDocumentWay before = sOpenDocumentWay;
    sOpenDocumentWay = way;
    return before;
}

CActor* CApplication::OpenDocument(const TFilePath& file, TMessage* message, uint16_t flags) {
    if (!file.Exists()) ThrowErrorNaming(kStatusDocumentFileMissing, file.PathString().c_str());
    if (message) {
        if (TValue* access = message->LookupElement(kElemOpenAccess)) {
            uint32_t code = 0;
            try {
                code = static_cast<uint32_t>(access->GetEnumeration());
            } catch (CException* e) {
                e->Release(); // another kind of value asks for nothing
            }
            access->Release();
            if (code == kOpenAccessRead) flags |= kOpenDocumentReadOnly;
        }
    }
    if (!sOpenDocumentWay) ThrowError(kStatusNoOpenWay);
    CActor* document = sOpenDocumentWay(file, message, flags);
    if (!document) return nullptr;
    // The application holds what it opened: the document, also when the answer lies in one
    // (a picture file opens as the picture of a document of its own), which then holds it. Only
    // documents are listed: a quit asks each listed one to close.
    AddDocument(ListedForOpened(document));
    document->Release();
    return document;
}
