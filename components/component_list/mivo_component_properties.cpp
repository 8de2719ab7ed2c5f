// The properties every component answers (its name, kind, flags and token), how a component is
// copied, and what it adds when its cluster is written, read or taken out of the document.
#include "components/kernel/component_formulas.h"
#include "components/component_list/component_list.h"
#include "components/kernel/clone_kinds.h"
#include "components/kernel/component_type_names.h"
#include "components/kernel/containers.h"
#include "components/kernel/mivo_component.h"
#include "components/kernel/mivo_sel.h"
#include "core/dictionaries/dictionary.h"
#include "core/kernel/exception.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/persistence/cluster.h"
#include "core/persistence/docu_class_list.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "core/strings/string_list.h"
#include "runtime/application/application.h"
#include "storage/item_addresses/address.h"
#include "storage/documents/document.h"
#include "storage/item_addresses/generic_addrs.h"
#include "storage/documents/mivo_document.h"
#include "storage/documents/piece_clone.h"
#include "storage/sections/section_list.h"

#include <cstdint>
#include <vector>

namespace {

// Properties.
constexpr uint32_t kPropNameTag = 0x7D01A;
constexpr uint32_t kPropNameText = 0x8B04A;
constexpr uint32_t kPropNameSet = 0x145481B;
constexpr uint32_t kPropNameForFormulas = 0x145A11A;
constexpr uint32_t kPropOwnToken = 0x7D0CA;
constexpr uint32_t kPropComponentToken = 0x1454842;
constexpr uint32_t kPropActorPassOn = 0x7D0FA;
constexpr uint32_t kPropTokenTag = 0x7D12A;
constexpr uint32_t kPropDescription = 0x7D3EA;
constexpr uint32_t kPropNothing1 = 0x8781A;
constexpr uint32_t kPropNothing2 = 0x8784A;
constexpr uint32_t kPropKindName = 0x8D83A;
constexpr uint32_t kPropExpandState = 0x10482A;
constexpr uint32_t kPropExpanded = 0x10483A;
constexpr uint32_t kPropOpenable = 0x145481A;
constexpr uint32_t kPropAutoDeleteOffered = 0x145482A;
constexpr uint32_t kPropAutoDelete = 0x145483A;
constexpr uint32_t kPropFlag20 = 0x145484A;
constexpr uint32_t kPropFlag2000 = 0x145488A;
constexpr uint32_t kPropTornOff = 0x145489A;
constexpr uint32_t kPropAutoDeleteKind = 0x14548BA;
constexpr uint32_t kPropNoticeChanges = 0x146085A;
constexpr uint32_t kPropIconAndName = 0x145492A;
// Parameter types: a named element's index, and one that always passes the request on.
constexpr uint32_t kTypeNamedElement = 0x1499000;
constexpr uint32_t kTypeAlwaysPassOn = 0x86052;
constexpr uint32_t kTypeUInt16Value = 0x34080;
constexpr uint32_t kTypeInt32Value = 0x34800;
// A flag change answered instead of kStatusChangeDone.
constexpr int32_t kStatusFlag20Changed = 0x1454818;
// The high bit is set, so as an int32_t the status is negative, like the refusals that callers
// find with a test for less than 0.
constexpr int32_t kStatusEmptyElementName = static_cast<int32_t>(0x81454878);
// Texts of string list 3000: the caution before an unused component goes, the description.
constexpr int32_t kCautionDeletedAtOnce = 4;
constexpr int32_t kTextComponentDescription = 51;
// The second flag word's bit of a names list that is not expanded.
constexpr uint16_t kCompFlags2NamesCollapsed = 0x0001;
// Component flags a copy takes from its source.
constexpr uint16_t kCloneFlagsMask = 0xE323;
// CloneMake sets this bit on the source itself when the clone is a move. It lies outside
// kCloneFlagsMask (0xE323 & 0x1000 is 0), so a real copy does not take it over.
constexpr uint16_t kCompMovingClone = 0x1000;
// The answer of a clone that moves rather than copies.
constexpr uint32_t kReplyMovedClone = 0x1454847;
constexpr uint8_t kCloneListDepth = 100;
// The class that stands in for a component kind a reader lacks.
constexpr uint32_t kPlaceholderClassTag = 0x14A9842;

// For these tags GetProperty ignores the parameter. The low four bits decide for a whole group:
// kPropNameSet, 0x145481B, ends in 0xB and gives the component's name even with a named element as
// parameter, while kPropNameTag, 0x7D01A, gives the element's name.
bool ReadAsWithoutParameter(uint32_t tag) {
    return (tag & 0xF) == 0xB || tag == kPropComponentToken || tag == kPropKindName ||
           tag == kPropTornOff || tag == kPropAutoDeleteOffered;
}

// The component flag that a boolean flag property reads.
uint16_t FlagOfProperty(uint32_t tag) {
    struct TFlagProperty {
        uint32_t tag;
        uint16_t flag;
    };
    // Properties with a plain flag behind them belong here. kPropAutoDelete has its own case in
    // GetProperty because it can be refused. A tag not in the table gives 0, which the caller
    // takes as no flag property.
    static constexpr TFlagProperty kFlagProperties[] = {
        {kPropOpenable, kCompOpenable}, {kPropAutoDeleteOffered, kCompAutoDeleteOffered},
        {kPropFlag20, kCompFlag20},     {kPropFlag2000, kCompPlaceable},
        {kPropTornOff, kCompTornOff},   {kPropNoticeChanges, kCompNoticeChanges}};
    for (const TFlagProperty& p : kFlagProperties)
        if (p.tag == tag) return p.flag;
    return 0;
}

// Callers pass a masked flag word, which becomes true for any bit that is set, so the stored value
// is 1 and not the bit's own value. A null out is allowed.
void SetBoolean(TValue* out, bool on) {
    if (out) out->Set(kTypeBoolean, on ? 1 : 0);
}

} // namespace

CMivoDocument* CMivoComponent::MivoDocument() const {
    CDocument* document = Document();
    return CObject::IsA(document, kCMivoDocumentClassTag) ? static_cast<CMivoDocument*>(document)
                                                          : nullptr;
}

// Each step may fail, so nullptr comes back without a document of the right class or without a
// list of the right class; callers test for it.
CComponentList* CMivoComponent::OwnComponentList() const {
    CMivoDocument* document = MivoDocument();
    CObject* list = document ? document->ComponentList() : nullptr;
    return CObject::IsA(list, kCComponentListClassTag) ? static_cast<CComponentList*>(list)
                                                       : nullptr;
}

// A missing or empty value counts as false. The result is 0 when the flag already has the wanted
// state, so callers can tell a real change from a repeated one. Asking WantChange and calling
// IncDirty are left to them.
int32_t CMivoComponent::SetFlagProperty(uint16_t flag, const TValue* value) {
    const bool on = value && !value->IsEmpty() && value->GetBoolean();
    if (((componentFlags & flag) != 0) == on) return 0;
    componentFlags ^= flag;
    SetClusterDirty();
    FlagsChanged();
    return kStatusChangeDone;
}

// Requests fall into three groups: with a parameter that counts, they go to the named element or
// the base class; without one, the switch answers; what is left is looked up as a flag before
// CActor gets it. A null out is allowed, and the status then only tells whether the property is
// answered.
int32_t CMivoComponent::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    const bool plain = !parameter || parameter->IsEmpty() || ReadAsWithoutParameter(tag);
    if (!plain) {
        if (parameter->typeId == kTypeAlwaysPassOn)
            return CActor::GetProperty(tag, out, parameter, flag);
        if (parameter->typeId == kTypeNamedElement)
            return GetNamedElementProperty(tag, out, parameter, flag);
        if (tag == kPropAutoDeleteKind) {
            // The answer depends on the parameter: 2 here, where one is given, and 1 in the case
            // further down without one. Both give 0 when auto-delete is not offered.
            if (out) out->Set(kTypeInt32Value, (componentFlags & kCompAutoDeleteOffered) ? 2 : 0);
            return 0;
        }
        return CActor::GetProperty(tag, out, parameter, flag);
    }
    switch (tag) {
    case kPropNameTag:
    case kPropNameText:
    case kPropNameSet:
    case kPropNameForFormulas: {
        auto* name = new CStr;
        // A component without a name still answers 0, but out keeps what it held, so the caller
        // has to look at the value and not at the status.
        if (out && GetComponentName(name) && !name->IsEmpty()) out->Set(name, kCStrClassTag);
        name->Release();
        return 0;
    }
    case kPropOwnToken:
    case kPropComponentToken:
        if (out) {
            TToken own(this, nullptr);
            out->Set(&own, true);
        }
        return 0;
    case kPropActorPassOn:
        if (out) CActor::GetProperty(tag, out, parameter, flag);
        // The base class fills the value, but its status is dropped: the answer is 0 even if it
        // refuses.
        return 0;
    case kPropTokenTag:
        if (out) out->Set(kTypeTag, kPropOwnToken);
        return 0;
    case kPropDescription: {
        auto* text = new CStr;
        ResGetString(kTextComponentDescription, kCautionListComponents, nullptr, text);
        CStr name;
        GetComponentName(&name);
        // The name goes into the text's parameter 0. GetComponentName's result is not tested, so a
        // component without a name is described with an empty one.
        text->ReplaceParam(&name, 0);
        if (out) out->Set(text, kCStrClassTag);
        text->Release();
        return 0;
    }
    case kPropNothing1:
    case kPropNothing2:
        return 0;
    case kPropKindName:
        // The walk goes from the object's class towards its bases and stops at the first one with
        // a component type, so a derived class without a type of its own answers with its nearest
        // base's kind. If none has a type, the property is refused.
        for (const TStruct* c = Class(); c; c = c->base) {
            const int32_t type = LookupComponentType(c->tag);
            if (type == 0) continue;
            CStr* name = GetComponentClassName(type);
            if (out && name) out->Set(name, kCStrClassTag);
            if (name) name->Release();
            return 0;
        }
        return kStatusPropertyRefused;
    case kPropExpandState: {
        uint32_t state = 0;
        // The states are 0 for not expandable, 1 for collapsed and 3 for expanded. The expanded
        // bit alone gives 0, because the expandable bit is tested first.
        if (componentFlags & kCompExpandable) state = (componentFlags & kCompExpanded) ? 3 : 1;
        if (out) out->Set(kTypeUInt16Value, state);
        return 0;
    }
    case kPropAutoDelete:
        // A component that does not offer the property refuses it, which differs from answering
        // false.
        if (!AutoDeletePropertyOffered()) return kStatusPropertyRefused;
        SetBoolean(out, componentFlags & kCompAutoDelete);
        return 0;
    case kPropAutoDeleteKind:
        if (out) out->Set(kTypeInt32Value, (componentFlags & kCompAutoDeleteOffered) ? 1 : 0);
        return 0;
    case kPropIconAndName:
        // Index 0 means that the component is in no list, so there is no entry to read; out then
        // stays as it came and the status is still 0.
        if (CComponentList* list = OwnComponentList(); list && out && componentIndex)
            list->CollectComponentIconAndName(componentIndex, out);
        return 0;
    default:
        break;
    }
    // Reached only by tags the switch does not handle; a result of 0 sends the tag on to CActor.
    if (const uint16_t bit = FlagOfProperty(tag)) {
        SetBoolean(out, componentFlags & bit);
        return 0;
    }
    return CActor::GetProperty(tag, out, parameter, flag);
}

// The fixed flag outweighs the offered one. Reading kPropAutoDeleteOffered gives the offered bit
// alone, so it can be true on a component that refuses kPropAutoDelete here.
bool CMivoComponent::AutoDeletePropertyOffered() const {
    return (componentFlags & kCompAutoDeleteOffered) && !(componentFlags & kCompFixed);
}

int32_t CMivoComponent::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    // Fewer tags ignore the parameter here than in GetProperty: kPropAutoDeleteOffered with a
    // parameter is read as if it had none, but setting it that way goes to CActor.
    const bool plain = !parameter || parameter->IsEmpty() || (tag & 0xF) == 0xB ||
                       tag == kPropNameSet || tag == kPropTornOff;
    if (!plain) {
        if (parameter->typeId == kTypeNamedElement && tag == kPropNameTag)
            return SetElementName(value, parameter);
        if (tag == kPropExpanded && parameter->typeId == kTypeTag &&
            parameter->payload == kListKeyNamedElements) {
            CComponentList* list = OwnComponentList();
            if (!list) return 0;
            // Whether the names list is expanded is kept in the component list's second flag word,
            // and the other way round: the bit means collapsed. Setting true on 0x0001 gives
            // 0x0000 and a change; setting true on 0x0000 gives the same word and the answer 0.
            const uint16_t flags2 = list->ComponentFlags2(componentIndex);
            const bool expanded = value && !value->IsEmpty() && value->GetBoolean();
            const auto wanted =
                static_cast<uint16_t>(expanded ? flags2 & ~kCompFlags2NamesCollapsed
                                               : flags2 | kCompFlags2NamesCollapsed);
            if (wanted == flags2) return 0;
            list->SetComponentFlags2(componentIndex, wanted);
            return kStatusChangeDone;
        }
        return CActor::SetProperty(tag, value, parameter);
    }
    int32_t status = 0;
    switch (tag) {
    case kPropNameTag:
    case kPropNameSet:
        return SetNameProperty(value);
    case kPropExpanded:
        // Expanding is not put to WantChange, and a real change ends in SetNitDirty where the
        // other properties here use IncDirty.
        status = SetFlagProperty(kCompExpanded, value);
        if (status == kStatusChangeDone) SetNitDirty();
        return status;
    case kPropOpenable:
    case kPropAutoDeleteOffered:
    case kPropFlag2000: {
        // The question comes before the flag is touched, so a refusal leaves everything as it was.
        // Only a negative status refuses; 0 and positive ones let the change go on.
        if ((status = WantChange(0, 0, nullptr)) < 0) return status;
        const uint16_t flag = tag == kPropOpenable            ? kCompOpenable
                              : tag == kPropAutoDeleteOffered ? kCompAutoDeleteOffered
                                                              : kCompPlaceable;
        return SetFlagProperty(flag, value);
    }
    case kPropAutoDelete:
        return SetAutoDeleteProperty(value);
    case kPropFlag20:
        status = SetFlagProperty(kCompFlag20, value);
        // An unchanged flag returns here, before the document is counted as changed; only a real
        // change gives the special status below.
        if (status != kStatusChangeDone) return status;
        IncDirty();
        return kStatusFlag20Changed;
    case kPropTornOff:
    case kPropNoticeChanges:
        // Both properties ask first, but for the notice flag the request itself carries
        // kChangeNoticed. WantChangeSelf adds that bit only for a component that has the flag
        // already, so turning it on would otherwise not show it.
        if ((status = tag == kPropTornOff
                          ? WantChange(0, 0, nullptr)
                          : WantChange(kChangeComponent, kChangeNoticed, nullptr)) < 0)
            return status;
        status = SetFlagProperty(tag == kPropTornOff ? kCompTornOff : kCompNoticeChanges, value);
        if (status == kStatusChangeDone) IncDirty();
        return status;
    default:
        return CActor::SetProperty(tag, value, parameter);
    }
}

// The new name goes into the component list, not into a field here. An empty value leaves the name
// alone, yet the method still calls IncDirty and answers that a change was made.
int32_t CMivoComponent::SetNameProperty(const TValue* value) {
    const int32_t agreed = WantChange(0, 0, nullptr);
    if (agreed < 0) return agreed;
    if (value && !value->IsEmpty()) {
        // The string comes with a reference that this method must give back; both the normal path
        // and the catch block do so, for the old name as well.
        CStr* name = value->AcquireStr();
        CComponentList* list = OwnComponentList();
        // The formulas that name the component by its old name hear of the new one.
        CObject* formulas = ComponentFormulaService();
        CStr* oldName = nullptr;
        try {
            if (formulas) {
                TValue old;
                // The old name has to be read before the list gets the new one, because afterwards
                // this property would give the new name.
                GetProperty(kPropNameForFormulas, &old, nullptr, false);
                if (!old.IsEmpty()) oldName = old.AcquireStr();
            }
            if (name && list && componentIndex) list->SetComponentName(componentIndex, *name);
            if (formulas) {
                // The formula calls come after the list holds the new name, with validateRefs
                // first. Each of them may be missing, and the second also needs an old name: a
                // component named for the first time skips it.
                const TComponentFormulaCalls& calls = ComponentFormulaCalls();
                if (calls.validateRefs) calls.validateRefs(formulas, this);
                if (oldName && calls.compNameChanged)
                    calls.compNameChanged(formulas, this, oldName);
            }
        } catch (...) {
            if (name) name->Release();
            if (oldName) oldName->Release();
            throw;
        }
        if (name) name->Release();
        if (oldName) oldName->Release();
    }
    IncDirty();
    return kStatusChangeDone;
}

// The order of the checks matters: a component that does not offer the property refuses before
// WantChange is asked, and the stored count is looked at only after the change was agreed to.
int32_t CMivoComponent::SetAutoDeleteProperty(const TValue* value) {
    if (!AutoDeletePropertyOffered()) return kStatusPropertyRefused;
    const int32_t agreed = WantChange(0, 0, nullptr);
    if (agreed < 0) return agreed;
    const bool on = value && !value->IsEmpty() && value->GetBoolean();
    Sorvex::IItemRecord* item = ClusterItem();
    // With a stored count of 1, SetAutoDelete(true) would take the last reference away and leave
    // 0, so the user is told and the component deleted instead. With a count of 2 this is skipped,
    // and SetAutoDelete leaves 1.
    if (on && !(componentFlags & kCompAutoDelete) && item && item->StoredUseCount() == 1) {
        // Only its own reference holds it: with auto-delete it goes at once.
        if (gApplication)
            gApplication->CautionUser(kCautionListComponents, kCautionDeletedAtOnce, nullptr,
                                      nullptr, this, nullptr);
        // DeleteComp makes an undo record if it can, so the component may only be hidden here. The
        // answer is then 0, not kStatusChangeDone.
        DeleteComp(nullptr, 0);
        return 0;
    }
    return SetAutoDelete(on);
}

// The parameter's payload is the element's index. It is checked here before the list is handed
// out, so callers can use it afterwards; a component without such a list throws.
CList* CMivoComponent::NamedElementNames(const TValue* parameter) {
    CList* names = GetPropertyList(kListKeyNamedElements);
    if (!names) ThrowError(kStatusBadParameter);
    names->CheckIndex(static_cast<int32_t>(parameter->payload));
    return names;
}

int32_t CMivoComponent::GetNamedElementProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                                bool flag) {
    // The lookup comes before the tag is examined, so a component without named elements throws
    // here even for a tag that CActor would have answered.
    CList* names = NamedElementNames(parameter);
    if (tag != kPropNameTag) return CActor::GetProperty(tag, out, parameter, flag);
    const auto index = static_cast<int32_t>(parameter->payload);
    CStrList* strings = NamedElementStrings(names);
    if (!strings) return CActor::GetProperty(tag, out, parameter, flag);
    auto* name = new CStr;
    strings->GetAt(index, name);
    if (out) out->Set(name, kCStrClassTag);
    name->Release();
    return 0;
}

// Named elements come in two shapes: a string list, or a dictionary whose value list is a string
// list. Any other shape gives nullptr, and GetNamedElementProperty then leaves the request to the
// base class.
CStrList* CMivoComponent::NamedElementStrings(CList* names) {
    if (names->IsA(kCStrListClassTag)) return static_cast<CStrList*>(names);
    if (names->IsA(kCUDictClassTag)) {
        CList* values = static_cast<CUDict*>(names)->ValueList();
        if (CObject::IsA(values, kCStrListClassTag)) return static_cast<CStrList*>(values);
    }
    return nullptr;
}

int32_t CMivoComponent::SetElementName(const TValue* value, const TValue* parameter) {
    CList* names = NamedElementNames(parameter);
    const auto index = static_cast<int32_t>(parameter->payload);
    CStr* name = value ? value->AcquireStr() : nullptr;
    // A blank name is turned down before WantChange, so nobody is asked about a change that cannot
    // happen. The string can be there and blank, so it still has to be released.
    if (!name || name->IsEmptyOrWhite()) {
        if (name) name->Release();
        return kStatusEmptyElementName;
    }
    try {
        const int32_t agreed = WantChange(0, 0, nullptr);
        if (agreed < 0) {
            name->Release();
            return agreed;
        }
        // A dictionary is changed through UpdateKey and not through its value strings, so it must
        // be tested first: NamedElementStrings would also return a dictionary's strings.
        if (names->IsA(kCUDictClassTag))
            static_cast<CUDict*>(names)->UpdateKey(index, *name);
        else if (CStrList* strings = NamedElementStrings(names))
            strings->ReplaceAt(index, *name);
    } catch (...) {
        name->Release();
        throw;
    }
    name->Release();
    // The document hears of the new name only after the list holds it, and gets the list and the
    // index to find it by.
    if (CMivoDocument* document = MivoDocument()) document->ChangedName(names, index);
    return kStatusChangeDone;
}

// ---- token requests ----

int32_t CMivoComponent::TokenAccessor(int32_t request, void* params) {
    // The cases below read their parameter blocks without a further test, so a null one goes
    // straight to the base class.
    if (!params) return CActor::TokenAccessor(request, params);
    const auto noPart = [](const TValue* part) { return !part || part->IsEmpty(); };
    // A part counts as a slot only if both the value's type and the kind bits of its payload say
    // so; the index bits are not looked at.
    const auto slotPart = [](const TValue* part) {
        return part && part->typeId == kTypeAddressPart &&
               (static_cast<uint32_t>(part->payload) & kContPartKindMask) == kContSlotPart;
    };
    switch (request) {
    case kTokRequestPiece: {
        auto* p = static_cast<TTokPieceParams*>(params);
        if (p->propertyTag != kCMivoComponentClassTag || !p->destination) break;
        p->destination->SetToken(this, nullptr);
        return 0;
    }
    case kTokRequestContainer: {
        auto* p = static_cast<TTokContainerParams*>(params);
        // The container of the whole component is its document. A request with a part, or for a
        // component without a document, breaks out to CActor, as the other unanswered cases do.
        if (!noPart(p->partCode) || !p->result || !Document()) break;
        p->result->SetToken(Document(), nullptr);
        return 0;
    }
    case kTokRequestDescribe: {
        auto* p = static_cast<TTokDescribeParams*>(params);
        if (!noPart(p->partCode) || !Document()) break;
        // The document describes the component, with the same request and the same parameter
        // block.
        return Document()->HandleTokenAccessor(request, params);
    }
    case kTokRequestRelation: {
        auto* p = static_cast<TTokRelationParams*>(params);
        // The other token must name this same object, either whole or by one of its slots.
        if (!p->other || p->other->Object() != this) break;
        const TValue* part = p->other->PartCode();
        if (!noPart(part) && !slotPart(part)) break;
        p->relation = 1;
        return 0;
    }
    case kTokRequestSlotToken: {
        auto* p = static_cast<TTokAddressParams*>(params);
        // A slot's token is answered with the component itself and no part, and only if the
        // component has containers at all.
        if (!containers || (p->part & kContPartKindMask) != kContSlotPart || !p->token) break;
        p->token->SetToken(this, nullptr);
        return 0;
    }
    default:
        break;
    }
    return CActor::TokenAccessor(request, params);
}

// ---- copies ----

CObject* CMivoComponent::Clone(TClonePB* pb) {
    switch (pb->phase) {
    case kClonePassMake:
        return CloneMake(pb);
    case kClonePassTransfer: {
        // The range test needs the kinds from kCloneKindMoveFirst to kCloneKindShowAgain to keep
        // their neighbouring values. CloneMake returns this very object for such kinds, so there
        // is nothing to transfer.
        if (pb->kind >= kCloneKindMoveFirst && pb->kind <= kCloneKindShowAgain) return this;
        CObject* copy = CActor::Clone(pb);
        CloneChainInto(pb, copy, false);
        // The copy counts as being made until its data is in; LeaveDocument removes a list entry
        // only once this mark is off.
        if (CObject::IsA(copy, kCMivoComponentClassTag))
            static_cast<CMivoComponent*>(copy)->SetInitializing(false);
        return this;
    }
    case kClonePassAddress:
        return CloneAddress(pb);
    default:
        return CActor::Clone(pb);
    }
}

CObject* CMivoComponent::CloneMake(TClonePB* pb) {
    // For a piece whose result value is already filled, the block's result stands and no second
    // copy is made.
    if (pb->value1 == kClonePurposePiece && pb->resultValue && !pb->resultValue->IsEmpty())
        return pb->result;
    if (pb->kind == kCloneKindShowAgain) {
        // No copy is made: the hidden component itself is shown again, with a reference added for
        // the caller, who otherwise gets a new object.
        ShowHide(true);
        AddRef();
        return this;
    }
    if (pb->kind == kCloneKindMoveFirst || pb->kind == kCloneKindMoveSecond) {
        // A move is accepted only for a piece. The throw comes before the flag is set, so a
        // refused request leaves the source unchanged.
        if (pb->value1 != kClonePurposePiece) ThrowError(kStatusCloneRequestRefused);
        componentFlags |= kCompMovingClone;
        if (pb->resultValue) pb->resultValue->Set(kTypeTag, kReplyMovedClone);
        AddRef();
        return this;
    }
    CObject* made = CActor::Clone(pb);
    if (!CObject::IsA(made, kCMivoComponentClassTag)) return made;
    auto* copy = static_cast<CMivoComponent*>(made);
    // A copy the document made and entered in its list itself (its shared lists) is its own.
    if (copy->componentIndex != 0) return copy;
    CMivoDocument* target = copy->MivoDocument();
    // The copy holds no stored reference of its own yet: the one of its making goes.
    if (Sorvex::IItemRecord* item = copy->ClusterItem()) item->ChangeUseCount(false);
    // The same test returned early at the top, so it can hold here only if CActor::Clone has
    // changed the block. The copy then gets a default name instead of one taken from the source.
    const bool defaultNamed =
        pb->value1 == kClonePurposePiece && pb->resultValue && !pb->resultValue->IsEmpty();
    // The source's flags are added to those the copy already has, not put in their place. A source
    // word of 0x1123 contributes 0x0123, since the mask leaves out 0x1000.
    copy->componentFlags =
        static_cast<uint16_t>(copy->componentFlags | (componentFlags & kCloneFlagsMask));
    copy->awaitingHost = true;
    if (!defaultNamed) copy->componentFlags |= componentFlags & kCompUnnamed;
    CComponentList* list = copy->OwnComponentList();
    if (list && target) {
        const RClusterItem item(RItem(copy->ClusterItem()));
        if (copy->ClusterItem()) copy->ClusterItem()->AddRef();
        // The index must be set before CopyNameInto runs, as that returns at once for index 0 and
        // the copy would stay without a name.
        if (!item.Item().IsEmpty()) copy->SetComponentIndex(list->AddComponent(item));
        target->IncDirty();
        CopyNameInto(copy, list, target, defaultNamed);
    }
    // Here the property lists are made and chained to the copy; the transfer pass goes through the
    // same lists again with make false.
    CloneChainInto(pb, copy, true);
    CloneSlotInto(pb, copy);
    return copy;
}

void CMivoComponent::TakenByHost() {
    // The flag is set in CloneMake and cleared here, so the steps below run once for a copy,
    // however often a host reports it.
    if (!awaitingHost) return;
    awaitingHost = false;
    // Whole now: when it goes, its list entry goes with it.
    SetInitializing(false);
    Sorvex::IItemRecord* item = ClusterItem();
    // With auto-delete on, a reference beyond the last one goes: a stored count of 2 becomes 1,
    // while a count of 1 stays, because without it nothing would hold the component.
    if ((componentFlags & kCompAutoDelete) && item && item->StoredUseCount() > 1)
        item->ChangeUseCount(false);
}

void CMivoComponent::DropFailedCopy() {
    // The making's reference goes even when the drop fails on the way.
    struct TGiveBack {
        // The release sits in a destructor so that it also runs when an exception leaves the
        // method. Declared first, the object is destroyed last, after the cluster work that still
        // needs the component.
        CMivoComponent* copy;
        ~TGiveBack() { copy->Release(); }
    } giveBack{this};
    // Its making did not end: the deletion of its cluster leaves the entry to the list.
    CComponentList* list = componentIndex != 0 ? OwnComponentList() : nullptr;
    if (Sorvex::IItemRecord* item = ClusterItem()) {
        item->AddRef();
        RClusterItem cluster{RItem(item)};
        cluster.DeleteClusterAndItem();
        // The list was fetched before the deletion, while the component could still lead to it.
        // The entry is searched again by item and removed only if it is still there; an index of 0
        // means that it is not.
        if (list)
            if (const int32_t index = list->IndexOfItem(cluster)) list->RemoveComponent(index);
    }
}

// For callers that are already handling a failure: a CException from the drop is released, so it
// does not replace the first one.
void CMivoComponent::DropFailedCopyQuietly() {
    try {
        DropFailedCopy();
    } catch (CException* e) {
        e->Release(); // the first failure is the one passed on
    }
}

void CMivoComponent::DropFailedHead(TClonePB* pb, CMivoComponent* head,
                                    void (*empty)(CMivoComponent*)) {
    // Only a head that is still the block's result is dropped. The result is then cleared before
    // anything else, so the caller cannot pick up a component that is going.
    if (!head || pb->result != head) return;
    pb->result = nullptr;
    try {
        if (empty) empty(head);
    } catch (CException* e) {
        e->Release(); // the head goes all the same: its making's reference is given back
    }
    head->DropFailedCopyQuietly();
}

void CMivoComponent::CloneSlotInto(TClonePB* pb, CMivoComponent* copy) {
    TPieceClonePB* piece = TPieceClonePB::Of(pb);
    CContainers* slots = Containers();
    // This applies to a piece cloned by its address whose result address is still empty; a filled
    // one means the slot has been placed. A copy that is the source itself is left out, as it
    // would get its own slot twice.
    if (!piece || !piece->inAddress || !piece->outAddress || !piece->outAddress->IsEmpty() ||
        !slots || !copy || copy == this)
        return;
    const uint32_t part = piece->inAddress->Part();
    if ((part & kContPartKindMask) != kContSlotPart) return;
    const auto slot = static_cast<int32_t>(part & kContPartIndexMask);
    // The index comes from the part's low bits and is checked against the range from 1 to Count()
    // before it is used; an invalid slot is skipped too.
    if (slot < 1 || slot > slots->Count() || !slots->ElementValid(slot)) return;
    CMivoDocument* target = copy->MivoDocument();
    // The slot's host must have a counterpart in the target document. Without one the copy would
    // point at a place that does not exist there, so the slot is left out.
    const TAddress* host = target ? target->MappedAddress(slots->AddressAt(slot)) : nullptr;
    if (!host) return;
    // A slot's data is read in one piece of a 16-bit size: a larger one (a damaged file) is not
    // carried.
    const uint32_t stored = slots->ElementSize(slot);
    // The buffer is one byte larger than the data, and its size must still fit an int16_t: 32766
    // stored bytes need 32767, which fits, while 32767 would need 32768, which does not. The extra
    // byte also gives an empty slot a real buffer.
    if (stored >= static_cast<uint32_t>(INT16_MAX)) return;
    std::vector<uint8_t> data(static_cast<size_t>(stored) + 1);
    int16_t size = 0;
    slots->GetAt(slot, data.data(), static_cast<int16_t>(data.size()), &size);
    CContainers* into = copy->MakeContainers(slots->ClientDataType());
    // Inserting before Count() + 1 puts the slot at the end. The index returned goes into the
    // result address, so the caller's address names the new slot.
    const int32_t made = into->InsertBefore(into->Count() + 1, host, data.data(), size, true);
    *piece->outAddress = TAddress(copy, kContSlotPart | static_cast<uint32_t>(made));
}

void CMivoComponent::CopyNameInto(CMivoComponent* copy, CComponentList* list, CMivoDocument* target,
                                  bool defaultNamed) {
    if (!copy->componentIndex) return;
    CStr name;
    if (!defaultNamed && GetComponentName(&name) && !name.IsEmptyOrWhite()) {
        // A scrap document takes the name as it is, even if another component there has the same
        // one.
        if (!target->IsScrap()) {
            // Elsewhere the copy gets a name no other component of the list holds.
            auto* taken = new CStrList(nullptr, 0, 0);
            CStr other;
            // The copy's own entry is skipped, so that a name it may already hold does not count
            // as taken.
            for (int32_t i = 1; i <= list->Count(); ++i)
                if (i != copy->componentIndex && list->GetComponentName(i, &other))
                    taken->InsertInOrder(other);
            // The original is copied first because MakeCloneName writes its result into name.
            const CStr original = name;
            taken->MakeCloneName(original, &name);
            taken->Release();
        }
    } else {
        name = CStr();
    }
    // A default name is made only when no usable one was found, the target is no scrap and the
    // copy is not marked as unnamed. CreateDefaultName may give nothing, and the list entry then
    // gets no name.
    if (name.IsEmptyOrWhite() && !target->IsScrap() && !(copy->componentFlags & kCompUnnamed)) {
        if (CStr* made = copy->CreateDefaultName()) {
            name = *made;
            made->Release();
        }
    }
    if (!name.IsEmptyOrWhite()) list->SetComponentName(copy->componentIndex, name);
}

// This serves two passes: with make true the cloned lists are collected and chained to the copy,
// with make false they are only visited, so that each can transfer its data.
void CMivoComponent::CloneChainInto(TClonePB* pb, CObject* copy, bool make) {
    if (!CObject::IsA(copy, kCMivoComponentClassTag)) return;
    auto* target = static_cast<CMivoComponent*>(copy);
    std::vector<CList*> made;
    try {
        for (CList* list = PropertyLists(); list; list = list->NextList()) {
            const uint32_t key = list->ListKey();
            // The lists with these two keys are not copied here in either pass.
            if (key == kListKeyGenericObjects || key == kListKeyGenericValues) continue;
            // Each list works on its own copy of the block, so what one clone writes into it
            // reaches neither the next list nor the caller.
            TClonePB block = *pb;
            block.destination = make ? copy : pb->destination;
            block.value1 = 0;
            block.result = nullptr;
            block.depth = kCloneListDepth;
            CObject* clone = list->Clone(&block);
            if (make && CObject::IsA(clone, kCListClassTag))
                made.push_back(static_cast<CList*>(clone));
        }
    } catch (...) {
        // The copies made before the failing one are chained to nothing yet: they go with it.
        for (CList* list : made)
            list->Release();
        throw;
    }
    // Chained in the same order: each behind the one before.
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        // Going backwards and putting each list in front keeps the order: for A, B and C, first C,
        // then B, then A goes to the head, which gives A, B, C, followed by the lists the copy
        // already had.
        CList* list = *it;
        // The old head is linked behind the new list before its reference is released; the other
        // way round it could be gone before it is linked. The new list's making reference passes
        // to the copy.
        list->SetNextList(target->propertyLists);
        if (target->propertyLists) target->propertyLists->Release();
        target->propertyLists = list;
    }
}

CObject* CMivoComponent::CloneAddress(TClonePB* pb) {
    CObject* copy = pb->result;
    // The block may bring the copy along; otherwise the target document is asked which clone it
    // holds for this component. Nullptr in the end means that the address has no counterpart.
    if (!copy) {
        CDocument* found = pb->destination ? pb->destination->Document() : nullptr;
        auto* target = CObject::IsA(found, kCMivoDocumentClassTag)
                           ? static_cast<CMivoDocument*>(found)
                           : nullptr;
        CMivoDocument::TClonedPiece piece;
        if (target && target->FindClone(this, nullptr, 0, &piece)) copy = piece.clone;
    }
    if (!copy || !pb->address) return nullptr;
    // Part 0 addresses the component as a whole, so only the item is exchanged for the copy's.
    if (pb->address->Part() == 0) {
        pb->address->Set(copy->ClusterItem(), 0);
        return copy;
    }
    if ((pb->address->Part() & kContPartKindMask) == kContSlotPart && Containers() &&
        CObject::IsA(copy, kCMivoComponentClassTag)) {
        // A slot's address is translated by the containers, on a block of their own that names the
        // copy's containers as the result. If they find no counterpart, the method falls through
        // to nullptr.
        TClonePB block = *pb;
        block.destination = copy;
        block.result = static_cast<CMivoComponent*>(copy)->Containers();
        if (Containers()->Clone(&block)) return copy;
    }
    return nullptr;
}

// ---- the cluster's passes ----

void CMivoComponent::ComponentFlattenExtra(int16_t phase, void* parameterBlock) {
    switch (phase) {
    case kFlattenReadExtra:
        // The walk reading it knows its entry and flags (one look, nearly every read); a walk of
        // its document's list names itself; any other read asks the document.
        if (CComponentList::WalkEntryOf(ClusterItem(), &componentIndex, &componentFlags)) return;
        // The stored index is only the starting value; it stands if no list is found or if the
        // list does not know this item.
        componentIndex = storedIndex;
        if (CComponentList* list = CComponentList::ListReading(ClusterItem());
            list || (list = OwnComponentList())) {
            // The list's walk knows the true index, which the stored one may not hold.
            if (const int32_t read = list->IndexBeingRead(ClusterItem())) componentIndex = read;
            // The flags are looked up by index, so this has to follow the correction of the index
            // above.
            list->ValidComponentFlags(componentIndex, &componentFlags);
        }
        return;
    case kFlattenAskFallback: {
        auto* request = static_cast<TFallbackRequest*>(parameterBlock);
        if (!request) return;
        request->fallbackTag = kPlaceholderClassTag;
        if (const int32_t type = LookupComponentType(request->classTag)) {
            if (CStr* name = GetComponentClassName(type)) {
                // The request owns its name: the old one is released before it is overwritten, and
                // the new one's reference passes to the request.
                if (request->className) request->className->Release();
                request->className = name;
            }
        }
        return;
    }
    case kFlattenTakenOut:
        LeaveDocument();
        return;
    default:
        return;
    }
}

void CMivoComponent::LeaveDocument() {
    // Index 0 means that the component was not entered in a list, so there is nothing to undo.
    if (!componentIndex) return;
    CMivoDocument* document = MivoDocument();
    if (document) {
        document->RemoveComponentWindows(this);
        if (GetPropertyList(kListKeyGenericObjects)) document->RemoveSavedSelections(this);
    }
    // Selections are told before the containers and the list entry go, with the head moved on
    // first, as in ShowHide.
    while (CMivoSel* selection = selections) {
        selections = selection->NextSelection();
        selection->ComponentGone();
    }
    if (containers) containers->DeInstallAll(false);
    // The folder is left while the list entry still exists, because the second flag word is read
    // by the component's index and the entry is removed just below.
    if (CComponentList* list = OwnComponentList();
        list && (list->ComponentFlags2(componentIndex) & kCompFlags2InFolder))
        SetFolderComponent(0, false);
    // One whose making failed leaves its entry to the list, which keeps it as invalid.
    if (CComponentList* list = OwnComponentList(); list && !Initializing())
        list->RemoveComponent(componentIndex);
    // Sections that lie in the component go with it.
    if (document)
        if (CSectionList* sections = document->ExistingSectionList())
            sections->CancelAllSections(this);
}
