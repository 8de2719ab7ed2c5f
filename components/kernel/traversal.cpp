#include "components/kernel/traversal.h"

#include "components/kernel/mivo_component.h"
#include "core/kernel/exception.h"
#include "core/kernel/iterator.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token_iterator.h"
#include "core/lists/fixed_list.h"
#include "core/lists/list_owners.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/threads/ui_thread.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_addresses/address.h"

TClass CTraversal::sClass(kCTraversalClassTag, kCObjectClassTag, 0, &CTraversal::RegisterClass);

namespace {

// An object's name.
constexpr uint32_t kPropObjectName = 0x7D01A;
// A component that is not named (it offers no scope of its own).
constexpr uint16_t kComponentUnnamed = 0x0004;
constexpr uint32_t kTypeScopeIndex = 0x35800;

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

// One element of the scopes list. The token belongs to the record (null for kinds without an
// object) and goes with it.
struct TScopeRecord {
    uint32_t kind;
    TToken* token;
    uint8_t reserved;
    uint8_t entry; // in the scopes' string list, which also names it
};

TScopeRecord ReadRecord(CFixedList* list, int32_t index) {
    TScopeRecord record{};
    list->GetAt(index, &record);
    return record;
}

TScopeRecord MakeRecord(const CTraversal::TScope& scope) {
    return TScopeRecord{scope.kind, scope.token.IsEmpty() ? nullptr : new TToken(scope.token), 0,
                        static_cast<uint8_t>(scope.entry)};
}

// The traversal of each scopes list (its reference constant; a pointer does not fit the list's
// 32-bit one). A list whose traversal went has no entry.
TListOwners& ScopesOwners() {
    static TListOwners owners(TListOwners::EHold::kNone);
    return owners;
}

// Writes the scope's record at the index (a new one before it, or in place of the old one,
// whose token the caller still holds).
void PutRecord(CFixedList* list, int32_t index, const CTraversal::TScope& scope, bool replace) {
    TScopeRecord record = MakeRecord(scope);
    try {
        if (replace)
            list->ReplaceAt(index, &record);
        else
            list->InsertBefore(index, &record, true);
    } catch (...) {
        delete record.token;
        throw;
    }
}

// The name of the scope record: its entry of the scopes' string list, with the name of its
// object in place of ^0.
CStr RecordName(CFixedList* list, int32_t index) {
    const TScopeRecord record = ReadRecord(list, index);
    TStringList texts(kTraversalScopeTexts, nullptr);
    CStr name;
    texts.GetString(record.entry, &name);
    if (record.token) {
        TValue objectName;
        bool named = false;
        try {
            named = record.token->GetProperty(kPropObjectName, &objectName, 0, false) >= 0;
        } catch (CException* e) {
            e->Release();
        }
        TempRef<CStr> filled(named ? objectName.AcquireStr() : nullptr);
        name.ReplaceParam(filled.Get(), 0);
    }
    return name;
}

// Removes the record at the index with its token.
void DropRecord(CFixedList* list, int32_t index) {
    const TScopeRecord record = ReadRecord(list, index);
    list->DeleteAt(index);
    delete record.token;
}

uintptr_t ChangedNotificationHandler(CObject* self, TMessage* message, CObject* changed,
                                     uintptr_t changeTag) {
    const int32_t answer = static_cast<CTraversal*>(self)->ChangedNotification(
        message, changed, static_cast<uint32_t>(changeTag));
    return static_cast<uintptr_t>(static_cast<uint32_t>(answer));
}

} // namespace

void CTraversal::RegisterClass() {
    const int32_t at = RegisterMessageMethod(&sClass, kMsgChanged, &ChangedNotificationHandler);
    AddParameter(&sClass, at, kParamSender, kTypeObjectPtr, 0, sizeof(void*), 0);
    AddParameter(&sClass, at, kElemDirectObject, kTypeTag, kParamOptional, 4, 0);
}

CTraversal::CTraversal(const CObject* owner, uint32_t traversalKind_, uint16_t options_)
    : CObject(owner), traversalKind(traversalKind_), options(options_), baseOptions(options_) {}

CTraversal::~CTraversal() {
    if (selectionObservers > 0) gDocuSelTargeteer.RemoveObserver(this);
    selectionObservers = 0;
    // The list lives on for its users, without a traversal.
    if (scopesList) ScopesOwners().Forget(scopesList);
    scopesList = nullptr;
    KillIterators();
    if (visited) visited->Release();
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
    if (visited) visited->SetArrayCount(0, 0);
}

void CTraversal::SetVisitedList(CList* list) {
    if (list == visited) return;
    if (visited) visited->Release();
    visited = list;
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

void CTraversal::ShowCurrent() {
    TToken position;
    if (!CurrentPos(&position) || position.IsEmpty()) return;
    CUIThread::ClearStateFlagInCur(kUIStateSelectionsAddUp);
    TMessage select(kMsgSelect, this);
    select.SetElement(kElemDirectObject, &position, true);
    // The application selects it; where it has no handler of its own, the object that the
    // position lies in does (a text selects its range).
    int32_t status = kStatusNotHandled;
    if (gApplication) status = static_cast<int32_t>(gApplication->Message(&select));
    CObject* named = position.Object();
    if (status != kStatusNotHandled || !named) return;
    named->AddRef();
    TempRef<CObject> hold(named);
    named->Message(&select);
}

void CTraversal::ShowStart() {
    CUIThread::ClearStateFlagInCur(kUIStateSelectionsAddUp);
    // Without a start there is nothing to select.
    if (startToken.IsEmpty() || !gApplication || !gApplication->MsgDispatcher()) return;
    TempRef<TMessage> select(new TMessage(kMsgSelect, this));
    select->SetElement(kElemDirectObject, &startToken, true);
    gApplication->MsgDispatcher()->PostMessage(select.Get(), gApplication, nullptr, 0);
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
    // Where the step puts the piece it found and the place it reports (a text's footnote to
    // enter, a floating object's component to walk): the traversal's own when the caller gave
    // none, so that an iterator can always report one.
    TToken ownPiece;
    TAddress ownAddress;
    const bool ownToken = data->piece == nullptr;
    const bool ownPlace = data->address == nullptr;
    if (ownToken) data->piece = &ownPiece;
    if (ownPlace) data->address = &ownAddress;
    struct TRestore {
        TTraversalData* data;
        bool ownToken, ownPlace;
        ~TRestore() {
            if (ownToken) data->piece = nullptr;
            if (ownPlace) data->address = nullptr;
        }
    } restore{data, ownToken, ownPlace};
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
    if (index < 1 || index > ScopeCount()) ThrowError(kStatusBadParameter);
    const TScope record = ScopeAt(index);
    scopeKind = record.kind;
    if (!record.token.IsEmpty())
        scopeToken = record.token;
    else if (scopeKind == kScopeSelection)
        scopeToken = SelectionToken(); // the selection as this traversal sees it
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
    const int32_t count = ScopeCount();
    if (count == 0) {
        // An object given directly stays the scope; otherwise the selection chooses it.
        if (scopeKind == 0 && !scopeToken.IsEmpty()) return;
        ScopeFromSelection();
        return;
    }
    if (scopeKind == kScopeSelection && !force) return;
    for (int32_t i = 1; i <= count; ++i) {
        const TScope s = ScopeAt(i);
        if (s.kind == scopeKind && (s.token.IsEmpty() || SameToken(s.token, scopeToken))) {
            currentScope = i;
            return;
        }
    }
    SetScope(count >= 3 ? count - 2 : 1);
}

void CTraversal::ScopeFromSelection() {
    scopeKind = 0;
    scopeToken.Dispose();
    const TToken selection = SelectionToken();
    if (selection.IsEmpty()) return;
    TToken found;
    if (ContentComponent(selection, &found)) {
        scopeKind = kScopeComponent;
        scopeToken = found;
        options = baseOptions;
        return;
    }
    CObject* object = selection.Object();
    CDocument* document = object ? object->Document() : nullptr;
    if (document && CObject::IsA(document, kCMivoDocumentClassTag)) {
        scopeKind = kScopeDocument;
        scopeToken.SetToken(document, nullptr);
        options = static_cast<uint16_t>(baseOptions & ~kTraverseEnterComponents);
    }
}

bool CTraversal::ContentComponent(const TToken& selection, TToken* component) {
    return ComponentOf(selection, component);
}

int32_t CTraversal::ScopeCount() const {
    return scopesList ? scopesList->Count() : 0;
}

CTraversal::TScope CTraversal::ScopeAt(int32_t index) const {
    const TScopeRecord record = ReadRecord(scopesList, index);
    TScope scope{record.kind, record.token ? *record.token : TToken(), record.entry};
    return scope;
}

CStr CTraversal::ScopeName(int32_t index) const {
    if (index < 1 || index > ScopeCount()) return CStr();
    return RecordName(scopesList, index);
}

std::vector<CTraversal::TScope> CTraversal::Scopes() const {
    std::vector<TScope> out;
    for (int32_t i = 1; i <= ScopeCount(); ++i)
        out.push_back(ScopeAt(i));
    return out;
}

CObject* CTraversal::AcquireScopes() {
    if (scopesList) {
        UpdateScopes();
        scopesList->AddRef();
        return scopesList;
    }
    // The reference the list is made with goes to the caller; the traversal holds none.
    auto* list = new CFixedList(nullptr, sizeof(TScopeRecord), 0, 0, kFixedNoContainer, 0);
    ScopesOwners().Set(list, this);
    list->SetFilter(&ScopesFilter);
    scopesList = list;
    try {
        ObserveDocuSel(true);
        UpdateScopes();
    } catch (...) {
        list->Release(); // tells the traversal through the filter
        throw;
    }
    return list;
}

void CTraversal::ScopesListGone() {
    scopesList = nullptr;
    ObserveDocuSel(false);
}

bool CTraversal::ScopesFilter(TListFilterData* data) {
    auto* list = static_cast<CFixedList*>(data->list);
    switch (data->code) {
    case kFilterGetElementProperty: {
        if (data->tag != kPropScopeName) return false;
        TempRef<CStr> name(new CStr(RecordName(list, data->index)));
        if (data->value) data->value->AddToList(name.Get(), kCStrClassTag, true);
        data->result = 0;
        return true;
    }
    case kFilterRemoved: {
        if (auto* traversal = static_cast<CTraversal*>(ScopesOwners().Find(list))) {
            ScopesOwners().Forget(list);
            traversal->ScopesListGone();
        }
        for (int32_t i = 1; i <= list->Count(); ++i)
            delete ReadRecord(list, i).token;
        return true;
    }
    default:
        return false;
    }
}

void CTraversal::ObserveDocuSel(bool on) {
    if (on) {
        if (++selectionObservers != 1) return;
        // What the selection announced before is not this traversal's to hear.
        if (gApplication) gApplication->DeliverNotifications();
        gDocuSelTargeteer.AddObserver(this);
        return;
    }
    if (selectionObservers <= 0) return;
    if (--selectionObservers <= 0) gDocuSelTargeteer.RemoveObserver(this);
}

void CTraversal::UpdateScopes() {
    if (scopesList) UpdateScopes(OfferedScopes());
}

void CTraversal::UpdateScopes(const std::vector<TScope>& offered) {
    if (!scopesList) return;
    CFixedList* list = scopesList;
    list->SuspendNotifications();
    bool changed = false;
    try {
        int32_t at = 1;
        for (size_t i = 0; i < offered.size(); ++i, ++at) {
            const TScope& next = offered[i];
            // Records of kinds no longer offered here go.
            while (at <= list->Count()) {
                const uint32_t kind = ReadRecord(list, at).kind;
                if (kind == next.kind) break;
                bool comesLater = false;
                for (size_t j = i + 1; j < offered.size() && !comesLater; ++j)
                    comesLater = offered[j].kind == kind;
                if (comesLater) break;
                DropRecord(list, at);
                changed = true;
            }
            if (at <= list->Count()) {
                const TScopeRecord old = ReadRecord(list, at);
                if (old.kind == next.kind) {
                    const bool same =
                        old.token ? SameToken(*old.token, next.token) : next.token.IsEmpty();
                    if (same) continue;
                    PutRecord(list, at, next, true);
                    delete old.token;
                    changed = true;
                    continue;
                }
            }
            PutRecord(list, at, next, false);
            changed = true;
        }
        while (list->Count() >= at) {
            DropRecord(list, list->Count());
            changed = true;
        }
        if (changed) CheckScope(false);
    } catch (...) {
        list->ResumeNotifications();
        throw;
    }
    list->ResumeNotifications();
}

std::vector<CTraversal::TScope> CTraversal::OfferedScopes() {
    std::vector<TScope> offered;
    const TToken selection = SelectionToken();
    TStringList texts(kTraversalScopeTexts, nullptr);
    for (int16_t entry = 1; entry <= texts.Count(); ++entry) {
        TValue value;
        texts.GetValue(entry, &value);
        const uint32_t kind = value.IsEmpty() ? 0 : value.GetTag();
        switch (kind) {
        case kScopeSelection: {
            if (!selection.IsEmpty() && SelectionHasContents(selection))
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

bool CTraversal::SelectionHasContents(const TToken& selection) {
    TValue has;
    try {
        return selection.GetProperty(kPropSelectionHasContents, &has, 0, false) >= 0;
    } catch (CException* e) {
        e->Release();
        return false;
    }
}

int32_t CTraversal::ChangedNotification(TMessage* message, CObject* changed, uint32_t changeTag) {
    return DoChangedNoti(message, changed, changeTag);
}

// The traversal observes only the document's selection.
int32_t CTraversal::DoChangedNoti(TMessage*, CObject*, uint32_t) {
    UpdateScopes();
    return 0;
}

int32_t CTraversal::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropTraversalScopes && !parameter) {
        TempRef<CObject> list(AcquireScopes());
        if (out) out->AddToList(list.Get(), kCFixedListClassTag, true);
        return 0;
    }
    if (tag == kPropTraversalScope && !parameter) {
        if (currentScope == 0) return kStatusPropertyRefused;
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
