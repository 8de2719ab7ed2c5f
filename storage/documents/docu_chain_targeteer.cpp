#include "storage/documents/docu_chain_targeteer.h"

#include "core/kernel/memory.h"
#include "core/kernel/value.h"
#include "core/lists/list.h"
#include "storage/documents/mivo_document.h"

#include <algorithm>
#include <vector>

TClass CDocuChainTargeteer::sClass(kCDocuChainTargeteerClassTag, kCTargeteerClassTag, 0,
                                   &CDocuChainTargeteer::RegisterClass);

CDocuChainTargeteer gDocuChainTargeteer;

CDocuChainTargeteer::CDocuChainTargeteer() : CTargeteer(true) {}

CDocuChainTargeteer::~CDocuChainTargeteer() {
    CMivoDocument** old = chain;
    const int32_t oldCount = count;
    chain = nullptr;
    count = 0;
    FreeChain(old, oldCount);
}

void CDocuChainTargeteer::FreeChain(CMivoDocument** old, int32_t oldCount) {
    for (int32_t i = 0; i < oldCount; ++i)
        CObject::ZombieFree(old[i]);
    delete[] old;
}

void CDocuChainTargeteer::BuildDocuChain() {
    // The documents from the target along the inherited ones; a chain that comes back to a
    // document it already holds ends there.
    std::vector<CMivoDocument*> documents;
    CObject* target = TargetObject();
    auto* document = target && target->IsA(kCMivoDocumentClassTag)
                         ? static_cast<CMivoDocument*>(target)
                         : nullptr;
    for (; document; document = document->InheritDocu()) {
        if (std::find(documents.begin(), documents.end(), document) != documents.end()) break;
        documents.push_back(document);
    }
    auto** fresh = documents.empty() ? nullptr : new CMivoDocument*[documents.size()];
    const auto n = static_cast<int32_t>(documents.size());
    for (int32_t i = 0; i < n; ++i) {
        fresh[n - 1 - i] = documents[static_cast<size_t>(i)];
        documents[static_cast<size_t>(i)]->ZombieHold();
    }
    CMivoDocument** old = chain;
    const int32_t oldCount = count;
    chain = fresh;
    count = n;
    FreeChain(old, oldCount);
}

void CDocuChainTargeteer::TargetChanged() {
    // The old chain stays held until the new one is built, so that a document in both is
    // compared by what it is, never by a reused address.
    CMivoDocument** old = chain;
    const int32_t oldCount = count;
    chain = nullptr;
    count = 0;
    try {
        BuildDocuChain();
    } catch (...) {
        FreeChain(old, oldCount);
        throw;
    }
    int32_t same = 0;
    while (same < std::min(oldCount, count) && old[same] == chain[same])
        ++same;
    FreeChain(old, oldCount);
    CTargeteer::TargetChanged();
    for (int32_t i = same + 1; i <= oldCount; ++i) {
        TListChangeInfo info{nullptr, nullptr, kListChangeDeleted, i, 0};
        info.Send(this);
    }
    for (int32_t i = same + 1; i <= count; ++i) {
        TListChangeInfo info{nullptr, nullptr, kListChangeInserted, i, 0};
        info.Send(this);
    }
}

CMivoDocument* CDocuChainTargeteer::ChainDocument(int32_t index) const {
    if (index < 0 || index >= count) return nullptr;
    return static_cast<CMivoDocument*>(CObject::TestZombie(chain[index]));
}

int32_t CDocuChainTargeteer::GetChainProperty(uint32_t tag, TValue* value, int32_t index) {
    switch (tag) {
    case kPropElementValue:
    case kPropElementName: {
        if (index < 0) return kStatusRefused;
        if (index >= count) return kStatusChainIndexBeyond;
        CMivoDocument* document = ChainDocument(index);
        if (!document) return kStatusNotAvailable;
        return document->GetProperty(kPropElementName, value, nullptr, false);
    }
    case kPropListCount:
        if (value) value->Set(kTypeIndex, static_cast<uint32_t>(count));
        return 0;
    default:
        return kStatusRefused;
    }
}

int32_t CDocuChainTargeteer::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                         bool flag) {
    const int32_t number = parameter && !parameter->IsEmpty() ? parameter->GetIndex() : 0;
    const int32_t status = GetChainProperty(tag, out, number - 1);
    if (status >= 0) return status;
    return CTargeteer::GetProperty(tag, out, parameter, flag);
}
