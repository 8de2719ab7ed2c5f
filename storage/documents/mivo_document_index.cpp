// The document's commands that generate its subject index (through its index component) and
// its table of contents into the page scopes (the layouts) the message names, or into all of
// the document's.
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "storage/documents/generation_scopes.h"
#include "storage/documents/mivo_document.h"

#include <algorithm>

namespace {

constexpr int32_t kStatusNoIndexComponent = static_cast<int32_t>(0x81485018);
constexpr size_t kMostScopes = 31;

uintptr_t GenerateIndexHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CMivoDocument*>(self)->GenerateINDEX(message));
}

uintptr_t GenerateTOCHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CMivoDocument*>(self)->GenerateTOC(message));
}

void AddScopeOf(const TValue* value, std::vector<CObject*>* scopes) {
    if (!TToken::IsToken(value) || scopes->size() >= kMostScopes) return;
    if (CObject* object = **static_cast<const TToken*>(value)) scopes->push_back(object);
}

} // namespace

void CMivoDocument::RegisterIndexMembers(int32_t) {
    // The queries (whether the command is available) come with the query bit.
    for (const uint32_t query : {0u, kMsgQueryBit}) {
        RegisterMessageMethod(&sClass, kMsgGenerateIndex | query, &GenerateIndexHandler);
        const int32_t at =
            RegisterMessageMethod(&sClass, kMsgGenerateTOC | query, &GenerateTOCHandler);
        AddParameter(&sClass, at, kElemPageScopes, kElementItself, kParamOptional, sizeof(void*),
                     0);
    }
}

std::vector<CObject*> CMivoDocument::GenerationScopes(TMessage* message) {
    std::vector<CObject*> scopes;
    TempRef<TValue> given(message ? message->LookupElement(kElemPageScopes) : nullptr);
    if (given && !given->IsEmpty()) {
        if (TToken::IsToken(given.Get())) {
            AddScopeOf(given.Get(), &scopes);
        } else {
            const auto* list = static_cast<const TValueList*>(given.Get());
            const int32_t count = TValueList::CountOf(given.Get());
            for (int32_t i = 1; i <= count && scopes.size() < kMostScopes; ++i) {
                TempRef<TValue> element(list->NthElement(i));
                AddScopeOf(element.Get(), &scopes);
            }
        }
        return scopes;
    }
    // Every layout of the document, in the order of its components.
    ForEachComponent(
        kClassPageScope,
        [](CObject* component, void* data) {
            auto* found = static_cast<std::vector<CObject*>*>(data);
            if (component && component->Class()->tag == kClassPageScope &&
                found->size() < kMostScopes)
                found->push_back(component);
        },
        &scopes);
    if (scopes.empty()) ThrowError(kStatusNoPageScopes);
    return scopes;
}

namespace {
TAskPageScopes sAskPageScopes = nullptr;
} // namespace

TAskPageScopes SetAskPageScopes(TAskPageScopes ask) {
    const TAskPageScopes before = sAskPageScopes;
    sAskPageScopes = ask;
    return before;
}

std::vector<CObject*> ChosenGenerationScopes(CMivoDocument* document, TMessage* message,
                                             uint32_t question) {
    if (!document) ThrowError(kStatusMissing);
    TempRef<TValue> given(message ? message->LookupElement(kElemPageScopes) : nullptr);
    if (given && !given->IsEmpty()) return document->GenerationScopes(message);
    std::vector<CObject*> scopes = document->GenerationScopes(nullptr);
    if (!sAskPageScopes) return scopes;
    std::vector<CObject*> chosen = sAskPageScopes(document, question, scopes);
    // Only the document's own scopes, as many as a generation takes.
    std::erase_if(chosen, [&scopes](CObject* scope) {
        return std::find(scopes.begin(), scopes.end(), scope) == scopes.end();
    });
    if (chosen.empty()) ThrowError(kStatusMissing);
    if (chosen.size() > kMostScopes) chosen.resize(kMostScopes);
    return chosen;
}

int32_t CMivoDocument::GenerateINDEX(TMessage* message) {
    CObject* component = INDEXComponent(false);
    if (!component) ThrowError(kStatusNoIndexComponent);
    if (!message || message->IsQuery()) return 0;
    // The index component generates the index.
    const int32_t status = component->Message(message);
    if (status < 0) ThrowError(status);
    return 0;
}

int32_t CMivoDocument::GenerateTOC(TMessage* message) {
    if (message && message->IsQuery()) return 0;
    std::vector<CObject*> scopes = ChosenGenerationScopes(this, message, kQuestionTOCScopes);
    scopes.push_back(nullptr);
    if (!sDocumentServices.generateTOC) ThrowError(kStatusMissing);
    sDocumentServices.generateTOC(this, scopes.data());
    return 0;
}
