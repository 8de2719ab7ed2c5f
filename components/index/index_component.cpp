/*
 * Gathers the index lists of a document's components into one component that shows them as rows,
 * edits their entries and starts the generation of the index. Messages enter through the static
 * handlers, which check their target and then call the component's methods. Entries are named by a
 * TINDEXAddress that carries a raw list pointer, so an address from outside goes through
 * AddressedList before its list is used. Properties asked with such an address are passed to the
 * list itself, the others are answered here or by the base class. Changes to the entries end by
 * dropping the document's undo and refreshing the index window, if one is open.
 */
#include "components/index/index_component.h"

#include "components/component_list/component_list.h"
#include "components/kernel/component_windows.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/message.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_iterator.h"
#include "core/kernel/value.h"
#include "core/lists/list.h"
#include "core/lists/list32.h"
#include "core/kernel/memory.h"
#include "core/persistence/cluster_item.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/selections/selection.h"
#include "storage/documents/document.h"
#include "storage/documents/generation_scopes.h"

#include <algorithm>

TClass CINDEXComponent::sClass(CMivoDocument::kCINDEXComponentClassTag, kCMivoComponentClassTag, 0,
                               &CINDEXComponent::RegisterClass);

namespace {

// Properties.
constexpr uint32_t kPropEntryName = 0x6A03A;
constexpr uint32_t kPropComponentName = 0x145481B;
constexpr uint32_t kPropRowCount = 0x6A0AA;
constexpr uint32_t kPropRowList = 0x7D18A;
constexpr uint32_t kPropRowState = 0x10482A;
constexpr uint32_t kPropRowExpanded = 0x10483A;
constexpr uint32_t kPropPageScopes = 0x145118A;
constexpr uint32_t kPropRefusedA = 0x8781A;
constexpr uint32_t kPropRefusedB = 0x8784A;
constexpr uint32_t kPropNotSettable = 0x145483A;
// A row that opens into sub-rows, and one that also shows them.
constexpr int32_t kRowOpens = 1;
constexpr int32_t kRowOpened = 3;
constexpr int32_t kStatusNameAnswered = 0x3C0A8;
constexpr int32_t kStatusNameFixed = static_cast<int32_t>(0x8003C078);
// The icon of the component's title.
constexpr int16_t kIndexIcon = 3316;

// Messages.
constexpr uint32_t kMsgOpenComponentToo = 0x7D130;
constexpr uint32_t kElemWindowKind = 0x67817;
// The part code of a container slot: a token with it is for the component, not its window.
constexpr uint32_t kTypeSlotPart = 0x1464800;

// The cast is unchecked; it holds because these handlers are registered for this class alone.
CINDEXComponent* Self(CObject* self) {
    return static_cast<CINDEXComponent*>(self);
}

// Answers null for an object that is no component, and for a property list under the entries key
// that is of another class, so callers need only one test.
CINDEXList* IndexListOf(CObject* object) {
    auto* component = dynamic_cast<CMivoComponent*>(object);
    CList* list = component ? component->GetPropertyList(kListKeyIndexEntries) : nullptr;
    return CObject::IsA(list, kCINDEXListClassTag) ? static_cast<CINDEXList*>(list) : nullptr;
}

// The value that holds an index address: a token's part code, or the value itself.
const TValue* AddressValueOf(const TValue* value) {
    // The result points into the value or token it was given and must not outlive it.
    if (!value || value->IsEmpty()) return nullptr;
    const TValue* part = value;
    if (TToken::IsToken(value)) part = static_cast<const TToken*>(value)->PartCode();
    // Type, payload and size are all checked because AddressIn copies sizeof(TINDEXAddress) bytes
    // from the payload; a shorter one would be read past its end.
    if (!part || part->typeId != kTypeINDEXAddress || !part->payload ||
        part->size < static_cast<int16_t>(sizeof(TINDEXAddress)))
        return nullptr;
    return part;
}

// The index address a value names, or false.
bool AddressIn(const TValue* value, TINDEXAddress* address) {
    const TValue* part = AddressValueOf(value);
    if (!part) return false;
    // This proves only the shape of the value. The list pointer inside may still be stale or
    // belong to another document, so it must not be followed until AddressedList has found it.
    std::memcpy(address, reinterpret_cast<const void*>(part->payload), sizeof *address);
    return true;
}

// The component-list position a parameter gives, or 0.
int32_t PositionIn(const TValue* parameter) {
    // 0 can mean "no position" because the component list counts from 1.
    if (!parameter || (parameter->typeId != kTypeIndex && parameter->typeId != kTypeIndex16 &&
                       parameter->typeId != kTypeInt32))
        return 0;
    return parameter->GetInt32();
}

// The document's index windows on the screen.
std::vector<CObject*> IndexWindowsOf(CMivoDocument* document) {
    std::vector<CObject*> found;
    IDocumentWindows* side = DocumentWindows();
    const std::vector<CObject*>* windows = document ? document->WindowList() : nullptr;
    if (!side || !windows) return found;
    // A hidden window waits to be closed: it is no longer the document's index window.
    for (CObject* window : *windows)
        if (side->WindowId(window) == kIndexWindowTemplate &&
            !(side->WindowFlags(window) & kWindowFlagHidden))
            found.push_back(window);
    return found;
}

// Tells the window of the component's change: the message passed on (under the window's tag,
// restored afterwards), or a new one naming the component.
int32_t ShowInWindow(CINDEXComponent* component, CObject* window, TMessage* message) {
    // No open window is no error: the edit has already been made and there is nothing to refresh.
    if (!window) return 0;
    if (!message) {
        TMessage show(kMsgIndexWindowShow, component);
        TToken own(component, nullptr);
        show.SetElement(kElemDirectObject, &own, true);
        return window->Message(&show);
    }
    // The sender still owns this message and may read its tag after the call, so the tag is put
    // back on the normal way out, on an exception and before a negative answer is thrown.
    const uint32_t tag = message->MessageTag();
    message->SetMessageTag(kMsgIndexWindowShow);
    int32_t answer = 0;
    try {
        answer = window->Message(message);
    } catch (...) {
        message->SetMessageTag(tag);
        throw;
    }
    message->SetMessageTag(tag);
    if (answer < 0) ThrowError(answer);
    return answer;
}

// Open (and select): kind 0 takes the window the document has; a token naming an entry or a
// synonym is shown in it.
uintptr_t OpenHandler(CObject* self, TMessage* message) {
    // Serves open and select alike. The target sorts them: a token for another object is an error,
    // a token with a valid index address sets `marked`, and anything else counts as the component
    // as a whole.
    CINDEXComponent* component = Self(self);
    TempRef<TValue> target(message->LookupElement(kElemDirectObject));
    bool marked = false;
    TINDEXAddress address;
    if (target && TToken::IsToken(target.Get())) {
        const TToken* token = static_cast<const TToken*>(target.Get());
        if (**token && **token != self) ThrowError(kStatusBadParameter);
        const TValue* part = token->PartCode();
        marked = part && !part->IsEmpty() && part->typeId != kTypeSlotPart;
        // An address that is no longer valid is not an error here; an open message then simply
        // shows the window without going to an entry.
        if (marked && !component->AddressedList(target.Get(), &address)) marked = false;
    }
    const bool select = (message->MessageTag() & ~kMsgQueryBit) == kMsgSelect;
    // Selecting without an entry is ordinary component selection, which the base class handles.
    // The query bit is masked off so that a query gets the same answer as the real message.
    if (select && !marked) return StatusAnswer(kStatusPassToBase);
    // Queries stop here, before a window could be opened or selected.
    if (message->IsQuery()) return 0;
    TempRef<TValue> kind(message->LookupElement(kElemWindowKind));
    // Without the element the kind is 0, which makes MakeWindow use an index window that is
    // already open.
    const auto windowKind = static_cast<int16_t>(kind && !kind->IsEmpty() ? kind->payload : 0);
    CObject* window = component->MakeWindow(windowKind, nullptr);
    if (const TComponentWindowCalls& calls = ComponentWindowCalls(); calls.selectWindow)
        calls.selectWindow(window);
    if (!marked) {
        // The window lists the entries anew; one that does not hear it is shown as it is.
        ShowInWindow(component, window, nullptr);
        return 0;
    }
    // A select message names the row whose text is edited next.
    if (select) {
        // The element is added to the incoming message itself, because ShowInWindow passes that
        // same message on to the window.
        TValue edit(kTypeBoolean, 1);
        message->SetElement(kElemIndexBeginEdit, &edit, true);
    }
    return StatusAnswer(ShowInWindow(component, window, message));
}

// Element creation: a synonym of an entry of one of the document's index lists.
uintptr_t CreateHandler(CObject* self, TMessage* message) {
    CINDEXComponent* component = Self(self);
    TempRef<TValue> cls(message->LookupElement(kElemCreateClass));
    TempRef<TValue> place(message->LookupElement(kElemCreatePlace));
    // The target may come in either of two elements; the data element is read only when the place
    // is absent or empty.
    if (!place || place->IsEmpty()) place.Attach(message->LookupElement(kElemData));
    TINDEXAddress address;
    if (!cls || cls->GetTag() != kClassINDEXSynonym ||
        !component->AddressedList(place.Get(), &address))
        return StatusAnswer(kStatusNotAToken);
    // The query has by now checked the class and the address, so a 0 means the creation is
    // possible, and nothing has been changed yet.
    if (message->IsQuery()) return 0;
    const TINDEXAddress made = component->AddSynonym(address);
    TToken result;
    // The synonym exists from here on even if no token can be made for it; the message then still
    // succeeds, but carries no result and starts no editing.
    if (made.list->MakeINDEXToken(made, &result)) {
        message->SetElement(kElemResult, &result, true);
        // The new synonym's text is edited next, after this message has ended.
        if (gApplication && gApplication->MsgDispatcher()) {
            // Being a kMsgSelect for this component, the posted message comes back through
            // OpenHandler, which adds the begin-edit element and passes it to the window.
            TempRef<TMessage> edit(new TMessage(kMsgSelect, self));
            edit->SetElement(kElemDirectObject, &result, true);
            gApplication->MsgDispatcher()->PostMessage(edit.Get(), self, nullptr, 0);
        }
    }
    return 0;
}

// Delete and show mark take an index token; a token of another kind is not the component's.
uintptr_t AddressedHandler(CObject* self, TMessage* message) {
    CINDEXComponent* component = Self(self);
    TempRef<TValue> target(message->LookupElement(kElemDirectObject));
    TINDEXAddress address;
    // There are three different refusals: a target without an index address is not handled, an
    // address with a null list goes to the base class, and one whose list or entry is not found in
    // this document is thrown as a bad parameter.
    if (!AddressIn(target.Get(), &address)) return StatusAnswer(kStatusNotHandled);
    if (!address.list) return StatusAnswer(kStatusPassToBase);
    if (!component->AddressedList(target.Get(), &address)) ThrowError(kStatusBadParameter);
    if (message->IsQuery()) return 0;
    if ((message->MessageTag() & ~kMsgQueryBit) == kMsgSelDelete) {
        component->DeleteAddressed(address);
        return 0;
    }
    CObject* owner = address.list->ClusterHead();
    // A list that is its own cluster head has no component behind it, so there is nobody to ask
    // for the mark.
    if (!owner || owner == address.list) ThrowError(kStatusMissing);
    // The owner knows its marks by marker and not by entry number, so the entry is translated
    // before it goes into the token as an index part.
    const uint32_t mark = address.list->EntryMarker(address.entry);
    TempRef<TValue> part(new TValue(kTypeIndex, mark));
    TToken token(owner, part.Get());
    TMessage show(kMsgSelect, self);
    show.SetElement(kElemDirectObject, &token, true);
    // Sent directly and not posted, so the owner's own status becomes the answer to the show mark
    // message.
    return StatusAnswer(owner->Message(&show));
}

uintptr_t GenerateHandler(CObject* self, TMessage* message) {
    if (message->IsQuery()) return 0;
    Self(self)->GenerateIndex(message);
    return 0;
}

} // namespace

void CINDEXComponent::RegisterClass() {
    // Made with its cluster's head slot only: the component list enters it and gives it its
    // index.
    const int32_t maker = RegisterMaker(sClass.tag, &CINDEXComponent::Make);
    gConstructorList->AddParameter(maker, kParamComponentHeadSlot, kTypeObjectPtr, 0, 4, 0);
    gClassList->RegisterClass(&sClass, 0, sizeof(CINDEXComponent), &CINDEXComponent::Stored);
    // Each message is registered twice, plain and with the query bit, to the same handler. That is
    // why every handler has to test IsQuery before it changes anything.
    for (const uint32_t query : {0u, kMsgQueryBit}) {
        RegisterMessageMethod(&sClass, kMsgOpen | query, &OpenHandler);
        RegisterMessageMethod(&sClass, kMsgOpenComponentToo | query, &OpenHandler);
        RegisterMessageMethod(&sClass, kMsgSelect | query, &OpenHandler);
        RegisterMessageMethod(&sClass, kMsgCreateIndexElement | query, &CreateHandler);
        RegisterMessageMethod(&sClass, kMsgSelDelete | query, &AddressedHandler);
        RegisterMessageMethod(&sClass, kMsgShowIndexMark | query, &AddressedHandler);
        RegisterMessageMethod(&sClass, kMsgGenerateIndex | query, &GenerateHandler);
    }
}

// The parameter is the head slot declared in RegisterClass, passed as an integer. Index 0 is a
// placeholder until the component list assigns the real one.
CObject* CINDEXComponent::Make(uintptr_t owner) {
    return new CINDEXComponent(reinterpret_cast<CObject*>(owner), 0);
}

CObject* CINDEXComponent::Stored(const RItem& item, TClassInstanceSize size) {
    return new CINDEXComponent(item, size);
}

// The owner may be null; the component then starts without a document, which is why the methods
// below test MivoDocument before using it.
CINDEXComponent::CINDEXComponent(const CObject* owner, int32_t index)
    : CMivoComponent(owner, owner ? owner->Document() : nullptr, kCompFixed | kCompListsOwnEntries,
                     index) {}

CINDEXComponent::CINDEXComponent(const RItem& item, TClassInstanceSize size)
    : CMivoComponent(item, size) {}

// The base class runs first. Then the component's cluster item is registered with the document
// under kPropINDEXComponent; without a document or a cluster item that step is left out.
void CINDEXComponent::Initialize(const TValue* value, bool* done, const TValue* properties,
                                 bool apply, TMessage* message) {
    CMivoComponent::Initialize(value, done, properties, apply, message);
    CMivoDocument* document = MivoDocument();
    Sorvex::IItemRecord* item = ClusterItem();
    if (!document || !item) return;
    item->AddRef();
    document->RegClusterResp(kPropINDEXComponent, RClusterItem(RItem(item)));
}

// Answers list positions counted from 1, not component indexes from 0. With "Zoo" at 1, a
// component without entries at 2 and "Ant" at 3, the result is {3, 1} when the comparison puts
// "Ant" first. The row count and the row list are both built from it, so they agree as long as
// nothing changes between the two calls.
std::vector<int32_t> CINDEXComponent::IndexedComponents() {
    std::vector<int32_t> found;
    CComponentList* components = OwnComponentList();
    if (!components) return found;
    for (int32_t i = 1; i <= components->Count(); ++i) {
        if (!components->ComponentValid(i)) continue;
        CINDEXList* list = IndexListOf(components->ComponentObjectAt(i));
        if (list && list->Count() > 0) found.push_back(i);
    }
    // In the order of their names as the component list compares them, equal names in the
    // order of the list.
    std::stable_sort(found.begin(), found.end(), [components](int32_t a, int32_t b) {
        return (components->CompareComps(a, b) & kCompareLess) != 0;
    });
    return found;
}

// Checks an address and yields its list, or null. `address` is written only on success, so a
// caller must not use it after a null answer.
CINDEXList* CINDEXComponent::AddressedList(const TValue* target, TINDEXAddress* address) {
    TINDEXAddress given;
    if (!AddressIn(target, &given) || !given.list) return nullptr;
    // Only a list of one of the document's components is this component's to answer for: the
    // pointer in a token is trusted only after it is found among them.
    CComponentList* components = OwnComponentList();
    if (!components) return nullptr;
    for (int32_t i = 1; i <= components->Count(); ++i) {
        if (!components->ComponentValid(i)) continue;
        // The pointers are only compared here; the given list is not followed until it has matched
        // a live one.
        if (IndexListOf(components->ComponentObjectAt(i)) != given.list) continue;
        // A list that belongs to the document is not enough: the entry or synonym may have been
        // deleted since the token was made.
        if (!given.list->ValidAddress(given)) return nullptr;
        *address = given;
        return given.list;
    }
    return nullptr;
}

// An index address in the parameter decides before the tag does: the question then belongs to the
// entry, even for tags this component answers for itself. `out` may be null, in which case only
// the status is wanted.
int32_t CINDEXComponent::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                     bool flag) {
    TINDEXAddress address;
    if (AddressIn(parameter, &address)) {
        CINDEXList* list = AddressedList(parameter, &address);
        // The list reads the address itself, not a token around it.
        return list ? list->GetProperty(tag, out, AddressValueOf(parameter), flag)
                    : kStatusPropertyRefused;
    }
    switch (tag) {
    case kPropEntryName:
    case kPropComponentName:
        if (out) {
            TempRef<CStr> name(new CStr);
            ResGetString(kStrIndexComponentName, kStrListIndexTexts, nullptr, name.Get());
            out->Set(name.Get(), kCStrClassTag);
        }
        return kStatusNameAnswered;
    case kPropElementName:
        if (out) {
            auto* title = static_cast<TIconTitle*>(SiMalloc(sizeof(TIconTitle)));
            *title = TIconTitle{};
            title->icon.id = kIndexIcon;
            title->icon.domain = BaseDomain();
            title->name = new CStr;
            ResGetString(kStrIndexComponentName, kStrListIndexTexts, nullptr, title->name);
            out->AddToList(kTypeIconTitle, title, static_cast<int16_t>(sizeof(TIconTitle)), true,
                           false);
        }
        return 0;
    case kPropRowCount:
        if (out) out->Set(kTypeInt32, static_cast<uintptr_t>(IndexedComponents().size()));
        return 0;
    case kPropRowList:
        if (out) {
            TempRef<CList32> rows(new CList32(this, 0, 0, 0, kTypeInt32));
            // Inserting before Count() + 1 appends: the first position goes in at 1, the next at
            // 2, which keeps the sorted order.
            for (const int32_t position : IndexedComponents())
                rows->InsertBefore(rows->Count() + 1, position, true);
            out->Set(rows.Get(), kCList32ClassTag);
        }
        return 0;
    case kPropRowState: {
        // This is also the answer when the parameter names no valid component; only a component
        // flagged as expanded is reported as opened.
        int32_t state = kRowOpens;
        if (const int32_t position = PositionIn(parameter); position > 0) {
            CComponentList* components = OwnComponentList();
            if (components && components->ComponentValid(position) &&
                (components->ComponentFlags(position) & kCompExpanded))
                state = kRowOpened;
        }
        if (out) out->Set(kTypeInt32, static_cast<uintptr_t>(state));
        return 0;
    }
    case kPropPageScopes:
        // The page scopes belong to the document, so the question is passed on without the
        // parameter, which could only name something in this component.
        if (CMivoDocument* document = MivoDocument())
            return document->GetProperty(tag, out, nullptr, flag);
        return kStatusPropertyRefused;
    case kPropINDEXComponent:
        // The cast to CObject comes before the one to an integer, so the number holds the address
        // a reader of kTypeObjectPtr converts back.
        if (out) out->Set(kTypeObjectPtr, reinterpret_cast<uintptr_t>(static_cast<CObject*>(this)));
        return 0;
    case kPropRefusedA:
    case kPropRefusedB:
        return kStatusINDEXComponentRefuses;
    default:
        return CMivoComponent::GetProperty(tag, out, parameter, flag);
    }
}

// Uses the same split as GetProperty: with an index address the list takes the value, and an
// address that fails the check is refused instead of falling through to the component's own
// properties.
int32_t CINDEXComponent::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    TINDEXAddress address;
    if (AddressIn(parameter, &address)) {
        CINDEXList* list = AddressedList(parameter, &address);
        if (!list) return kStatusPropertyRefused;
        return list->SetProperty(tag, value, AddressValueOf(parameter));
    }
    switch (tag) {
    case kPropElementName:
    case kPropComponentName:
        return kStatusNameFixed;
    case kPropNotSettable:
        return kStatusPropertyRefused;
    case kPropRowExpanded: {
        const int32_t position = PositionIn(parameter);
        CComponentList* components = OwnComponentList();
        // Without a valid row or a value there is no flag to change here, and the base class
        // decides about the request.
        if (position <= 0 || !components || !components->ComponentValid(position) || !value)
            return CMivoComponent::SetProperty(tag, value, parameter);
        // The expanded state is kept as a flag in the component list, where GetProperty reads it
        // for kPropRowState. Only that bit changes; the other flags are written back as they were.
        const uint16_t before = components->ComponentFlags(position);
        const uint16_t after = value->GetBoolean() ? static_cast<uint16_t>(before | kCompExpanded)
                                                   : static_cast<uint16_t>(before & ~kCompExpanded);
        // 0 tells the caller that nothing changed, while kStatusChanged is returned only when the
        // flag really switched.
        if (after == before) return 0;
        components->SetComponentFlags(position, after);
        return kStatusChanged;
    }
    default:
        return CMivoComponent::SetProperty(tag, value, parameter);
    }
}

// With several index windows open, the first in the document's window list is taken.
CObject* CINDEXComponent::IndexWindow() {
    const std::vector<CObject*> windows = IndexWindowsOf(MivoDocument());
    return windows.empty() ? nullptr : windows.front();
}

// Kind 0 reuses the open window if there is one; any other kind opens a further window. It never
// answers null: a missing document, application or opener throws, so callers need no test.
CObject* CINDEXComponent::MakeWindow(int16_t kind, IVLUnknown*) {
    if (kind == 0)
        if (CObject* window = IndexWindow()) return window;
    if (!MivoDocument() || !gApplication || !HasWindowOpener(kIndexWindowTemplate))
        ThrowError(kStatusMissing);
    // The window is identified by comparing the lists before and after the call. A new window that
    // is hidden does not appear in the second list, so it ends in the throw below.
    const std::vector<CObject*> before = IndexWindowsOf(MivoDocument());
    gApplication->OpenWindow(kIndexWindowTemplate, this);
    // The window the opener made is the one that was not there before.
    for (CObject* window : IndexWindowsOf(MivoDocument()))
        if (std::find(before.begin(), before.end(), window) == before.end()) return window;
    ThrowError(kStatusMissing);
}

// The address must already have passed AddressedList, since its list is used without a test. The
// header is read before the first change, because adding a synonym moves the entry's text and
// levels.
TINDEXAddress CINDEXComponent::AddSynonym(const TINDEXAddress& address) {
    CINDEXList* list = address.list;
    const std::u16string header = list->GetHeaderName(address.entry);
    int32_t count = list->SynonimCount(address.entry);
    if (count == 0) {
        // The first synonym keeps the entry's old text (its own term, else what the mark
        // covers; its levels move with it); the new one stands beside it.
        std::u16string old;
        list->GetEntry(address.entry, &old, nullptr, 0);
        if (old.empty()) old = header;
        count = list->AddNewSynonim(address.entry, old, std::u16string());
    }
    // If an entry without synonyms has no text of its own and the header "Oak", both calls add
    // "Oak": the first stands for the old text, and this second one is the new synonym to be
    // edited.
    count = list->AddNewSynonim(address.entry, header, std::u16string());
    list->SetClusterDirty();
    // The list and the component that owns it are both marked as changed; the test avoids marking
    // the same object twice when the list is its own head.
    if (CObject* owner = list->ClusterHead(); owner && owner != list) owner->SetClusterDirty();
    if (CMivoDocument* document = MivoDocument()) document->KillUndo();
    ShowInWindow(this, IndexWindow(), nullptr);
    // The count after the last addition serves as the new synonym's number. It is above 0, which
    // matters because 0 in an address stands for the entry itself.
    return TINDEXAddress{address.entry, static_cast<int16_t>(count), list};
}

// A synonym number other than 0 removes only that synonym; with 0 the whole entry goes. The
// address must have been checked by AddressedList before.
void CINDEXComponent::DeleteAddressed(const TINDEXAddress& address) {
    CINDEXList* list = address.list;
    CObject* owner = list->ClusterHead();
    if (!owner || owner == list) ThrowError(kStatusMissing);
    // TempRef releases at the end of the scope, and AddRef supplies the reference for it. The list
    // must outlive the owner's message and the removal of the property, as it is still read in
    // between.
    TempRef<CINDEXList> hold(list);
    list->AddRef();
    if (address.synonym != 0) {
        list->DeleteSynonim(address.entry, address.synonym);
        owner->SetClusterDirty();
    } else {
        // The owner takes the mark out of its text, and the entry with it.
        TValue entry(kTypeIndex, static_cast<uint32_t>(address.entry));
        TMessage remove(kMsgRemoveIndexMark, this);
        remove.SetElement(kElemDirectObject, &entry, true);
        // The list is not touched directly here, because the mark in the text and the entry have
        // to disappear together. If the owner refuses, the throw leaves the undo and the window as
        // they were.
        const int32_t status = owner->Message(&remove);
        if (status < 0) ThrowError(status);
    }
    // An empty list is no index list of its component any more.
    if (list->Count() == 0)
        if (auto* component = dynamic_cast<CMivoComponent*>(owner);
            component && component->GetPropertyList(kListKeyIndexEntries) == list)
            component->RemovePropertyList(list);
    if (CMivoDocument* document = MivoDocument()) document->KillUndo();
    ShowInWindow(this, IndexWindow(), nullptr);
}

// Needs a document and an installed generation service, and throws kStatusMissing without either.
// The message is handed on so that the choice of scopes can draw on it.
void CINDEXComponent::GenerateIndex(TMessage* message) {
    CMivoDocument* document = MivoDocument();
    if (!document) ThrowError(kStatusMissing);
    std::vector<CObject*> scopes = ChosenGenerationScopes(document, message, kQuestionIndexScopes);
    // The service receives a bare pointer without a count, so this null marks the end of the
    // array. It also keeps the array from being empty when no scope was chosen.
    scopes.push_back(nullptr);
    const CMivoDocument::TDocumentServices& services = CMivoDocument::DocumentServices();
    if (!services.generateIndex) ThrowError(kStatusMissing);
    services.generateIndex(document, scopes.data());
}
