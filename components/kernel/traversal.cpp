#include "components/kernel/traversal.h"

#include "components/kernel/mivo_component.h"
#include "core/kernel/exception.h"
#include "core/kernel/iterator.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/application.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_addresses/address.h"

TClass CTraversal::sClass(kCTraversalClassTag, kCObjectClassTag, 0, &CTraversal::RegisterClass);

namespace {

// The scope kinds in the order of the scopes' string list (entry n names kind n).
constexpr uint32_t kScopeKindsInListOrder[] = {kScopeSelection, kScopeComponent, kScopeDocument,
                                               kScopeAllDocuments};
// A property that a selection answers when it holds something to walk.
constexpr uint32_t kPropSelectionHasContents = 0x8781A;
// A component that is not named (it offers no scope of its own).
constexpr uint16_t kComponentUnnamed = 0x0004;
constexpr uint32_t kTypeScopeIndex = 0x35800;
constexpr int32_t kStatusNoScope = static_cast<int32_t>(0x8003C038);

bool SameToken(const TToken& a, const TToken& b) {
    if (a.IsEmpty() || b.IsEmpty()) return a.IsEmpty() && b.IsEmpty();
    return a.Object() == b.Object() && a.Equal(b);
}

// The token's component (property 0x1454842), into `out`; false when it names none.
bool ComponentOf(const TToken& token, TToken* out) {
    if (token.IsEmpty()) return false;
    TValue answer;
    try {
        if (token.GetProperty(kPropComponentOf, &answer, 0, false) < 0) return false;
    } catch (CException* e) {
        e->Release();
        return false;
    }
    const TToken* component = TToken::Verify(&answer);
    if (!component || component->IsEmpty()) return false;
    *out = *component;
    return true;
}

} // namespace

void CTraversal::RegisterClass() {}

CTraversal::CTraversal(const CObject* owner, uint32_t traversalKind_, uint16_t options_)
    : CObject(owner), traversalKind(traversalKind_), options(options_), baseOptions(options_) {}

CTraversal::~CTraversal() {
    KillIterators();
}

void CTraversal::KillIterators() {
    while (!stack.empty()) {
        stack.back().iterator->Release();
        stack.pop_back();
    }
}

void CTraversal::Reset() {
    KillIterators();
    levelKind = 0;
    levelObject.Dispose();
    startToken.Dispose();
}

void CTraversal::SetOptions(uint16_t next) {
    if (next == baseOptions) return;
    options = baseOptions = next;
    Reset();
}

void CTraversal::SetScope(const TToken* token, bool) {
    startToken.Dispose();
    currentScope = 0;
    scopeKind = 0;
    if (token)
        scopeToken = *token;
    else
        scopeToken.Dispose();
    Reset();
}

bool CTraversal::CurrentPos(TToken* position) {
    if (stack.empty()) return false;
    return stack.back().iterator->UCurrentPos(position);
}

bool CTraversal::CreateIterator(const TToken& object, const TToken* start, const TToken* end) {
    CObject* named = object.Object();
    if (!named) return false;
    TIterator* made = nullptr;
    TMessage request(kMsgCreateTIterator, this);
    request.SetElement(kElemDirectObject, const_cast<TToken*>(&object), true);
    TValue kind(kTypeTag, traversalKind);
    request.SetElement(kElemIteratorKind, &kind, true);
    TValue working(kTypeUInt16, options);
    request.SetElement(kElemIteratorOptions, &working, true);
    TValue out(kTypeIteratorOut, reinterpret_cast<uintptr_t>(&made));
    request.SetElement(kElemIteratorOut, &out, true);
    if (start) request.SetElement(kElemIteratorStart, const_cast<TToken*>(start), true);
    if (end) request.SetElement(kElemIteratorEnd, const_cast<TToken*>(end), true);
    const int32_t status = named->Message(&request);
    if (status < 0 && status != kStatusNotHandled) {
        if (made) made->Release();
        ThrowError(status);
    }
    if (!made) return false;
    stack.push_back(TNode{made, start ? *start : TToken()});
    return true;
}

bool CTraversal::EnclosingComponent(const TToken&, TToken*) {
    return false;
}

bool CTraversal::DocumentOf(const TToken& component, TToken* document) {
    CObject* object = component.Object();
    if (!object || !object->IsA(kCMivoComponentClassTag)) return false;
    CMivoDocument* doc = static_cast<CMivoComponent*>(object)->MivoDocument();
    if (!doc) return false;
    document->SetToken(reinterpret_cast<CObject*>(doc), nullptr);
    return true;
}

// Finds the next object to walk and asks it for its iterator; false when the walk is over.
bool CTraversal::NextLevel() {
    switch (levelKind) {
    case kScopeDocument:
        if (scopeKind != kScopeAllDocuments || scopeToken.IsEmpty()) return false;
        startToken = levelObject;
        levelObject = scopeToken;
        levelKind = kScopeAllDocuments;
        break;
    case kScopeSelection:
    case kScopeAllDocuments:
        return false;
    case kScopeComponent: {
        if (scopeKind == kScopeComponent && SameToken(levelObject, scopeToken)) return false;
        TToken outer;
        if (EnclosingComponent(levelObject, &outer) && !SameToken(outer, levelObject)) {
            startToken = levelObject;
            levelObject = outer;
            break;
        }
        if (scopeKind == kScopeComponent) return false;
        TToken document;
        if (!DocumentOf(levelObject, &document)) return false;
        startToken = levelObject;
        levelObject = document;
        levelKind = kScopeDocument;
        break;
    }
    default: {
        TToken component;
        if (!startToken.IsEmpty() && scopeKind != kScopeSelection &&
            ComponentOf(startToken, &component)) {
            levelObject = component;
            levelKind = kScopeComponent;
        } else {
            // A scope without kind (an object given directly) is walked alone.
            levelKind = scopeKind ? scopeKind : kScopeSelection;
            levelObject = scopeToken;
            startToken.Dispose();
        }
        break;
    }
    }
    if (levelObject.IsEmpty()) return false;
    CreateIterator(levelObject, startToken.IsEmpty() ? nullptr : &startToken, nullptr);
    return true;
}

bool CTraversal::PlusPlus(TTraversalData* data) {
    if (!data) return false;
    if (stack.empty() && levelKind == 0) CheckScope(true);
    TToken ownPiece;
    const bool ownToken = data->piece == nullptr;
    if (ownToken) data->piece = &ownPiece;
    struct TRestore {
        TTraversalData* data;
        bool own;
        ~TRestore() {
            if (own) data->piece = nullptr;
        }
    } restore{data, ownToken};
    data->mark = (options & kTraverseMark) != 0;
    for (;;) {
        while (stack.empty()) {
            if (!NextLevel()) {
                CheckScope(false);
                return false;
            }
        }
        data->piece->Dispose();
        if (data->address) *data->address = TAddress();
        data->place = false;
        TIterator* top = stack.back().iterator;
        if (!top->UPlusPlus(data)) {
            top->Release();
            stack.pop_back();
            if (options & kTraverseReportLevels) return true;
            continue;
        }
        TToken token;
        if (!data->piece->IsEmpty())
            token = *data->piece;
        else if (data->address && !data->address->IsEmpty())
            data->address->GetAddressToken(&token);
        if (token.IsEmpty()) return true;
        if (!data->place) {
            CreateIterator(token, nullptr, nullptr);
        } else if (options & kTraverseEnterComponents) {
            TToken component;
            if (ComponentOf(token, &component)) CreateIterator(component, &token, nullptr);
        }
        if (options & kTraverseReportLevels) return true;
    }
}

void CTraversal::GetStart(TToken* start, CObject** view) {
    if (!scopeKind || scopeKind == kScopeSelection) return;
    const TToken& selection = gDocuSelTargeteer.TargetPiece();
    if (selection.IsEmpty()) return;
    TToken component;
    if (!ComponentOf(selection, &component)) return;
    if (start) *start = selection;
    if (view) *view = nullptr;
}

void CTraversal::SetScope(int32_t index) {
    if (index < 1 || index > static_cast<int32_t>(scopes.size())) ThrowError(kStatusBadParameter);
    const TScope& record = scopes[static_cast<size_t>(index - 1)];
    scopeKind = record.kind;
    if (!record.token.IsEmpty())
        scopeToken = record.token;
    else if (scopeKind == kScopeSelection)
        scopeToken = gDocuSelTargeteer.TargetPiece();
    else if (scopeKind == kScopeAllDocuments && gApplication)
        scopeToken.SetToken(gApplication, nullptr);
    else
        scopeToken.Dispose();
    if (scopeKind == kScopeDocument || scopeKind == kScopeAllDocuments)
        options = static_cast<uint16_t>(baseOptions & ~kTraverseEnterComponents);
    else
        options = baseOptions;
    Reset();
    if (index != currentScope) {
        currentScope = index;
        Changed(kPropTraversalScope, false);
    }
}

void CTraversal::CheckScope(bool force) {
    if (scopes.empty()) return; // a scope given directly stays
    if (scopeKind == kScopeSelection && !force) return;
    for (size_t i = 0; i < scopes.size(); ++i) {
        const TScope& s = scopes[i];
        if (s.kind == scopeKind && (s.token.IsEmpty() || SameToken(s.token, scopeToken))) {
            currentScope = static_cast<int32_t>(i + 1);
            return;
        }
    }
    const auto count = static_cast<int32_t>(scopes.size());
    SetScope(count >= 3 ? count - 2 : 1);
}

void CTraversal::UpdateScopes(const std::vector<TScope>& offered) {
    bool changed = offered.size() != scopes.size();
    for (size_t i = 0; !changed && i < offered.size(); ++i)
        changed =
            offered[i].kind != scopes[i].kind || !SameToken(offered[i].token, scopes[i].token);
    if (!changed) return;
    scopes = offered;
    CheckScope(false);
}

std::vector<CTraversal::TScope> CTraversal::OfferedScopes() {
    std::vector<TScope> offered;
    const TToken selection = SelectionToken();
    int16_t entry = 0;
    for (const uint32_t kind : kScopeKindsInListOrder) {
        ++entry;
        switch (kind) {
        case kScopeSelection: {
            TValue has;
            if (!selection.IsEmpty() &&
                selection.GetProperty(kPropSelectionHasContents, &has, 0, false) >= 0)
                offered.push_back(TScope{kind, TToken(), entry});
            break;
        }
        case kScopeComponent: {
            // One scope per nesting level, innermost first; unnamed components offer none.
            TToken component;
            if (!ComponentOf(selection, &component)) break;
            for (int depth = 0; depth < kMaxScopeDepth && !component.IsEmpty(); ++depth) {
                CObject* object = component.Object();
                const bool named =
                    !object || !object->IsA(kCMivoComponentClassTag) ||
                    !(static_cast<CMivoComponent*>(object)->ComponentFlags() & kComponentUnnamed);
                if (named) offered.push_back(TScope{kind, component, entry});
                TToken outer;
                if (!EnclosingComponent(component, &outer) || SameToken(outer, component)) break;
                component = outer;
            }
            break;
        }
        case kScopeDocument: {
            TToken component;
            TToken document;
            if (ComponentOf(selection, &component) && DocumentOf(component, &document))
                offered.push_back(TScope{kind, document, entry});
            break;
        }
        default:
            offered.push_back(TScope{kind, TToken(), entry});
            break;
        }
    }
    return offered;
}

TToken CTraversal::SelectionToken() {
    return gDocuSelTargeteer.TargetPiece();
}

int32_t CTraversal::DoChangedNoti(TMessage*, CObject*, uint32_t) {
    UpdateScopes(OfferedScopes());
    return 0;
}

int32_t CTraversal::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropTraversalScope && !parameter) {
        if (currentScope == 0) return kStatusNoScope;
        out->AddToList(kTypeScopeIndex, static_cast<uint32_t>(currentScope), true);
        return 0;
    }
    return CObject::GetProperty(tag, out, parameter, flag);
}

int32_t CTraversal::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag == kPropTraversalScope && !parameter && value) {
        SetScope(value->Type() == kTypeScopeIndex ? value->GetIndex() : value->GetInt32());
        return kStatusFlagChanged;
    }
    return CObject::SetProperty(tag, value, parameter);
}
