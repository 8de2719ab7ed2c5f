/*
 * Keeps named ruler descriptions (unit, divisions, grid lines and grid spacing) as styles in a
 * document's list and resolves references to them. A description stores its values as tagged data;
 * Validate copies them into cached fields, which the getters read and Invalidate makes stale. A
 * reference packs a chain number above an index: chain 0 is the list itself, higher numbers are
 * the lists it inherits from. A description holds a use of its unit in the document's unit list,
 * so setting, adding, cloning and freeing must keep that count balanced. Static objects register
 * the reference type, the preference filters, the document service and a release hook.
 */
#include "components/styles/ruler_desc.h"

#include "components/styles/style_list_messages.h"
#include "components/styles/style_reference_type.h"
#include "components/styles/unit_list.h"
#include "core/collections/property_dict.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/drop_types.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/message.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/types_array.h"
#include "core/kernel/value.h"
#include "core/lists/ind_list.h"
#include "core/lists/list.h"
#include "core/lists/use_var_list.h"
#include "core/persistence/cluster.h"
#include "core/streams/item_stream.h"
#include "core/strings/named_reference.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "runtime/hooks/application_files.h"
#include "storage/documents/docu_chain_targeteer.h"
#include "storage/documents/docu_service_mgr.h"
#include "storage/documents/mivo_document.h"
#include "storage/documents/mivo_scrap_document.h"

#include <cstring>

TClass CRulerDesc::sClass(kCRulerDescClassTag, kCStyleClassTag, 0, &CRulerDesc::RegisterClass);
TClass CRulerDescList::sClass(kCRulerDescListClassTag, kCStyleListClassTag, 0,
                              &CRulerDescList::RegisterClass);

namespace {

// The list flags of a new description list.
constexpr uint16_t kRulerDescListFlags = 0x480;
// What a ruler sends to open its description for editing (the select message).
constexpr uint32_t kMsgOpenDescription = 0x7D134;
// The palette that shows descriptions (the list's answer about them).
constexpr uint32_t kRulerDescPalette = 0x145D087;
// The component flags a description list read or made as a cluster head sets and clears.
constexpr uint16_t kRulerDescListCompFlagsSet = 0x80;
constexpr uint16_t kRulerDescListCompFlagsCleared = 0x10;
// A resource names at most this many descriptions (its count is a signed 16-bit word).
constexpr int16_t kMostResourceDescs = 1000;
// The icons of a description's and of the list's titles.
constexpr int16_t kRulerDescTitleIcon = 3310;
constexpr int16_t kRulerDescListTitleIcon = 3311;
// The list's plain titles and the property of its descriptions' user-interface list.
constexpr uint32_t kRulerDescListPropTitle = 0x6A03A;
constexpr uint32_t kRulerDescListPropHierarchy = 0x7D18A;
// The style class a parameter names, for the list's own parts.
constexpr uint32_t kTypeStylePosition = 0x1464000;
// The reference type's kind (operation 0).
constexpr uint32_t kRulerDescRefKind = 0x14A0880;
// The drag's verdict when it offers descriptions.
constexpr int32_t kDescDropAccepted = 0;
// The document service's token part: the list itself.
constexpr uint32_t kRulerDescsDocuServiceCode = 0x3000000;

// Drops the chain number and keeps the index, so the result means something only in the list the
// reference belongs to.
int32_t DescIndex(int32_t reference) {
    return static_cast<int32_t>(static_cast<uint32_t>(reference) & kStyleIndexMask);
}

CObject* MakeRulerDesc(uintptr_t owner) {
    return new CRulerDesc(reinterpret_cast<const CObject*>(owner));
}
CObject* MakeStoredRulerDescList(const RItem& item, TClassInstanceSize size) {
    return new CRulerDescList(item, size);
}

// Goes from the style through its list to the document. A style outside a list, or a list without
// a document, has no units and gives null.
CUnitList* UnitsOf(const CStyle* style) {
    CStyleList* list = style->List();
    CMivoDocument* document = list ? list->StyleDocument() : nullptr;
    return document ? document->UnitList() : nullptr;
}

// The int16 or fixed property the own data hold, or the fallback.
template <class T>
T Stored(Sorvex::ITaggedAccess* data, uint32_t tag, uint32_t type, T fallback) {
    T v{};
    // The stored size must match exactly. Missing data, a missing entry or one of another size all
    // give the fallback, so callers may pass null data.
    if (!data || data->GetTypedData(tag, type, &v, sizeof v) != static_cast<int32_t>(sizeof v))
        return fallback;
    return v;
}

// The value is given the string, then the reference obtained here is released. A missing text
// throws instead of adding an empty answer.
void AddString(TValue* out, int32_t entry) {
    CStr* text = NewResGetConstString(kRulerTextsList, entry, nullptr);
    if (!text) ThrowError(kStatusPropertyRefused);
    out->AddToList(text, kTypeCStr, false);
    text->Release();
}

// ---- references in values ----

CStyleList* RulerDescStyleListOf(CObject* context) {
    return RulerDescListOf(context);
}

// The name of the description a reference names, a new string; null for none.
CStr* RulerDescNameOf(CObject* context, uint32_t reference) {
    CRulerDescList* list = RulerDescListOf(context);
    CRulerDesc* desc = list ? list->DescAt(static_cast<int32_t>(reference)) : nullptr;
    return desc ? desc->Name(nullptr) : nullptr;
}

const TStyleReferenceKind kRulerDescReferences{kTypeRulerDescRef, kCRulerDescClassTag,
                                               &RulerDescStyleListOf, true};

// An index has meaning only within its own list, so comparison and conversion are handed a lookup
// that turns a reference into the description's name. Operations not treated here go to the
// general style reference manager.
uint32_t RulerDescReferenceTypeManager(int32_t operation, void* block) {
    switch (operation) {
    case kOpKind:
        return kRulerDescRefKind;
    case kOpEqual:
        return CompareNamedReference(static_cast<TCompareBlock*>(block), kTypeRulerDescRef,
                                     &RulerDescNameOf);
    case kOpPromote:
    case kOpConvertTo:
        return PromoteNamedReference(static_cast<TConvertBlock*>(block), &RulerDescNameOf);
    case kOpOfferDefault: {
        // Kept in the dictionary with the description's flags, unless the dictionary holds the
        // key already or belongs to a scrap document.
        auto* b = static_cast<TOfferDefaultBlock*>(block);
        if (!b || !b->dict || !b->value) return kManagerNotHandled;
        // The count is checked first, so an empty dictionary is not searched. A key that is
        // already there keeps its value.
        if (b->dict->Count() != 0 && b->dict->Lookup(b->value->Property()) != 0)
            return kManagerHandled;
        CDocument* document = b->dict->SearchDocument();
        if (document && document->IsA(kCMivoScrapDocuClassTag)) return kManagerHandled;
        TValue value;
        b->value->Get(&value);
        b->dict->SetDictProperty(b->value->Property(), &value);
        return kManagerHandled;
    }
    default:
        return StyleReferenceTypeManager(kRulerDescReferences, operation, block);
    }
}
TTypeRegistrator sRulerDescReferenceType(kTypeRulerDescRef, &RulerDescReferenceTypeManager);

// ---- the document preferences' rulers ----

TPropDictFilterReg sRulerDescHFilter(&RulerDescPrefFilter, kDocuPrefRulerDescH, 0,
                                     &gDocumentPrefFilters);
TPropDictFilterReg sRulerDescVFilter(&RulerDescPrefFilter, kDocuPrefRulerDescV, 0,
                                     &gDocumentPrefFilters);

// ---- the document chain's lists ----

int32_t RulerDescsDocuService(int32_t operation, TDocuServicePB* pb) {
    if (operation != kDocuServiceSetToken && operation != kDocuServiceMakeList)
        return operation - 1;
    if (!pb) return kStatusBadParameter;
    // The request counts documents from 1 and the chain from 0, so document 1 asks for chain entry
    // 0.
    CMivoDocument* document = gDocuChainTargeteer.ChainDocument(pb->document - 1);
    if (!document) return kStatusChainIndexBeyond;
    CRulerDescList* list = RulerDescListOf(document);
    if (!list) return kStatusMissing;
    if (operation == kDocuServiceMakeList) {
        // The subset is created for this request and passed to the requester in result; an empty
        // answer is reported as missing.
        pb->result = list->CreateHierachySubset(0);
        return pb->result ? 0 : kStatusMissing;
    }
    if (!pb->token) return kStatusBadParameter;
    TempRef<TValue> part(new TValue(kTypeStyleListPart, kRulerDescsDocuServiceCode));
    pb->token->SetToken(list, part.Get());
    return 0;
}
CDocuServiceMgr sRulerDescsDocuServiceMgr(kRulerDescsDocuServiceId, &RulerDescsDocuService);

// A document that goes lets go of its description list's registrations first, while the list's
// cluster is still there; the hook installed before this one (another list's) is called too.
CMivoDocument::TUnitListRelease sReleaseBeforeDescs = nullptr;
struct TRulerDescListReleaseInstaller {
    TRulerDescListReleaseInstaller() {
        // The hook has no captures, so it finds its predecessor through the static variable. That
        // variable receives the hook installed earlier, which keeps the chain of calls intact.
        sReleaseBeforeDescs = CMivoDocument::SetUnitListRelease([](CMivoDocument* document) {
            if (sReleaseBeforeDescs) sReleaseBeforeDescs(document);
            // The type check keeps the hook from unregistering some other object that answers
            // under one of these tags.
            for (const uint32_t tag : {kRespRulerDescs, kRespRulerDescRefs})
                if (dynamic_cast<CRulerDescList*>(document->ObjectResp(tag)))
                    document->UnRegObjectResp(tag);
        });
    }
} sRulerDescListReleaseInstaller;

} // namespace

// Gives a divided by b as a 16.16 fixed number, cut off towards zero: 1 and 4 give 0x4000, 1 and 3
// give 21845. Equal values are treated first, so 0 and 0 give 1.0. With b at zero the result is
// the largest magnitude with the sign of a.
int32_t RulerGridSpacing(int16_t a, int16_t b) {
    if (a == b) return 0x10000;
    if (b == 0) return a < 0 ? static_cast<int32_t>(0x80000001) : 0x7FFFFFFF;
    return static_cast<int32_t>(static_cast<int64_t>(a) * 65536 / b);
}

// Accepts the list itself, a document, or an object inside a document. Null comes back when the
// document is of another kind, has no list record, or has a cluster head of another class, so
// callers must check the result.
CRulerDescList* RulerDescListOf(CObject* context) {
    if (!context) return nullptr;
    if (context->IsA(kCRulerDescListClassTag)) return static_cast<CRulerDescList*>(context);
    CDocument* home = context->IsA(kCDocumentClassTag) ? static_cast<CDocument*>(context)
                                                       : context->SearchDocument();
    if (!home || !home->IsA(kCMivoDocumentClassTag)) return nullptr;
    const RClusterItem& item = static_cast<CMivoDocument*>(home)->RulerDescListItem();
    if (!item.Item().Record()) return nullptr;
    CObject* head = item.ClusterHead();
    return head && head->IsA(kCRulerDescListClassTag) ? static_cast<CRulerDescList*>(head)
                                                      : nullptr;
}

// Serves a ruler preference whose dictionary entry is just a reference. Operation 0 reads a
// property of the description behind it and operation 1 changes one. The request names the
// preference either by its tag or through an element parameter; others are refused.
int32_t RulerDescPrefFilter(CPropertyDict* dict, int operation, uint32_t tag, TValue* value,
                            const TValue* parameter, bool flag, uint32_t key, uint32_t) {
    if (tag != key && (!parameter || parameter->typeId != kTypeElementTag ||
                       static_cast<uint32_t>(parameter->payload) != key))
        return kStatusRefused;
    if (operation != 0 && operation != 1) return kStatusBadParameter;
    if (!dict) return kStatusRefused;
    int16_t index = 1; // no entry yet: the first description
    TValue own;
    const int32_t status = dict->GetDictProperty(key, &own);
    if (status == 0)
        index = static_cast<int16_t>(DescIndex(static_cast<int32_t>(
            own.Type() == kTypeRulerDescRef ? static_cast<uint32_t>(own.payload)
                                            : static_cast<uint32_t>(own.GetInt32()))));
    else if (status != kStatusRefused)
        return status;
    CRulerDescList* list = RulerDescListOf(dict);
    if (!list) return kStatusRefused; // no document descriptions to serve from
    // Asking for the preference itself means the whole description; another tag means one property
    // of it.
    const uint32_t property = tag == key ? kRulerPropSelf : tag;
    if (operation == 0) return list->GetStyleProperty(index, property, value, flag);
    // The dictionary holds its description through this use while the description changes.
    const int16_t held = index;
    if (list->DescAt(held)) list->UseFreeAt(held, true);
    // The index is passed by address because the change may end up on a different description. The
    // new index is then written back to the dictionary.
    const int32_t answer = list->SetDirectStyleProp(&index, kCRulerDescClassTag, property, value,
                                                    static_cast<uint16_t>(flag ? 1 : 0));
    if (answer > 0) {
        TValue chosen(kTypeRulerDescRef, static_cast<uint32_t>(static_cast<uint16_t>(index)));
        dict->SetDictProperty(key, &chosen);
    }
    // Released after the dictionary has its new entry, and under the old index, since index itself
    // may have changed by now.
    if (list->DescAt(held)) list->UseFreeAt(held, false);
    return answer;
}

// ---- descriptions ----

void CRulerDesc::RegisterClass() {
    const int32_t maker = RegisterMaker(sClass.tag, &MakeRulerDesc);
    gConstructorList->AddParameter(maker, kParamStyleHome, kTypeObjectPtr, 0, 4, 0);
}

CRulerDesc::CRulerDesc(const CObject* owner) : CStyle(owner) {}

bool CRulerDesc::IsRulerProp(uint32_t tag) {
    switch (tag) {
    case kRulerPropUnit:
    case kRulerPropUnitsPerDiv:
    case kRulerPropSubDivs:
    case kRulerPropGridSpacing:
    case kRulerPropGridLines:
    case kRulerPropSelf:
        return true;
    default:
        return false;
    }
}

// Reads the stored unit and not the cached one, because SetStyleProp must release the use that the
// data really hold.
int16_t CRulerDesc::StoredUnit() {
    TStyleOwnData own(this);
    return Stored<int16_t>(own.Get(), kRulerPropUnit, kTypeUnitRef, 0);
}

// Fills the cached fields from the own data, with a default for whatever is absent or of the wrong
// size. The base class's validation follows once the fields are complete.
void CRulerDesc::Validate(uint16_t flags) {
    if (IsValid()) return;
    TStyleOwnData own(this);
    Sorvex::ITaggedAccess* data = own.Get();
    cachedUnit = Stored<int16_t>(data, kRulerPropUnit, kTypeUnitRef, 0);
    cachedUnitsPerDiv =
        Stored<int16_t>(data, kRulerPropUnitsPerDiv, kTypeInt16, kRulerDefaultUnitsPerDiv);
    cachedSubDivs = Stored<int16_t>(data, kRulerPropSubDivs, kTypeInt16, kRulerDefaultSubDivs);
    cachedGridLines =
        Stored<int16_t>(data, kRulerPropGridLines, kTypeInt16, kRulerDefaultGridLines);
    cachedGridSpacing =
        Stored<int32_t>(data, kRulerPropGridSpacing, kTypeFixed, kRulerDefaultGridSpacing);
    CStyle::Validate(flags);
}

int16_t CRulerDesc::UnitIndex() {
    Validate(0);
    return cachedUnit;
}
int16_t CRulerDesc::UnitsPerDiv() {
    Validate(0);
    return cachedUnitsPerDiv;
}
int16_t CRulerDesc::SubDivs() {
    Validate(0);
    return cachedSubDivs;
}
int16_t CRulerDesc::GridLines() {
    Validate(0);
    return cachedGridLines;
}
int32_t CRulerDesc::GridSpacing() {
    Validate(0);
    return cachedGridSpacing;
}

// Observers get one fixed notice whichever property changed, so rulers need to watch a single tag.
void CRulerDesc::Invalidate(uint32_t tag, uint16_t flags) {
    CStyle::Invalidate(tag, flags);
    Changed(kNoticeRulerDescChanged, true);
}

uint16_t CRulerDesc::InitializeNew(uint16_t flags, const TValue*, const TRecord*, TMessage*) {
    // Only an unnamed description that already has an index gets the standard name, since the name
    // is registered for that index.
    if (!Named() && List() && Index() > 0) {
        CStr name;
        ResGetString(kRulerTextNewName, kRulerTextsList, nullptr, &name);
        if (!name.IsEmpty()) {
            const int32_t n = List()->AddName(name, static_cast<uint32_t>(Index()));
            SetNameIndex(n);
            // The name index is kept in both the object and its list entry, and the state bit says
            // that it counts. The three must agree.
            List()->SetStyleNameIndex(Index(), n);
            SetStateBits(kStyleStateNamed, true);
        }
    }
    TStyleOwnData own(this);
    if (Sorvex::ITaggedAccess* data = own.Get()) {
        const struct {
            uint32_t tag;
            uint32_t type;
            int32_t value;
            uint32_t size;
        } defaults[] = {
            {kRulerPropUnit, kTypeUnitRef, 0, 2},
            {kRulerPropUnitsPerDiv, kTypeInt16, kRulerDefaultUnitsPerDiv, 2},
            {kRulerPropSubDivs, kTypeInt16, kRulerDefaultSubDivs, 2},
            {kRulerPropGridLines, kTypeInt16, kRulerDefaultGridLines, 2},
            {kRulerPropGridSpacing, kTypeFixed, kRulerDefaultGridSpacing, 4},
        };
        // Defaults go in only where a property is missing or has another size, so values supplied
        // at creation survive. The probe has room for the largest entry, the four-byte spacing.
        for (const auto& d : defaults) {
            uint8_t probe[4];
            if (data->GetTypedData(d.tag, d.type, probe, d.size) == static_cast<int32_t>(d.size))
                continue;
            if (d.size == 2) {
                const auto v = static_cast<int16_t>(d.value);
                data->SetTypedData(d.tag, d.type, &v, sizeof v);
            } else {
                data->SetTypedData(d.tag, d.type, &d.value, sizeof d.value);
            }
        }
    }
    Invalidate(0, kInvalNoDocuReport);
    return flags;
}

// Stores one property in the own data and reports a change; the cached fields are not touched
// here. A negative status from the data is passed on as it is.
int32_t CRulerDesc::SetStyleProp(uint32_t tag, const TValue* value, CStyle* base,
                                 Sorvex::ITaggedAccess* data, uint16_t flags) {
    if (!data) return kStatusPropertyRefused;
    int32_t status = 0;
    switch (tag) {
    case kRulerPropUnit: {
        CUnitList* units = UnitsOf(this);
        if (!units) return kStatusPropertyRefused;
        // The new unit's use is the description's from here on.
        const auto unit = static_cast<int16_t>(units->ResolveStyleReference(value, kCUnitClassTag));
        // The old unit is read before it is overwritten and its use is given back after the new
        // one is stored. Setting the same unit again therefore balances: a count of 5 goes to 6 on
        // resolving and back to 5 here.
        const int16_t before = StoredUnit();
        status = data->SetTypedData(tag, kTypeUnitRef, &unit, sizeof unit);
        if (before > 0 && units->UnitAt(before)) units->DeleteAt(before);
        break;
    }
    case kRulerPropUnitsPerDiv:
    case kRulerPropSubDivs:
    case kRulerPropGridLines: {
        const int32_t n = value ? value->GetInt32() : 0;
        // Accepts 1 to 32767. A missing value counts as 0 and is refused, and 40000 is refused
        // too, where the 16-bit cast would have made it negative.
        if (n < 1 || n > INT16_MAX) return kStatusStyleNotHere;
        const auto n16 = static_cast<int16_t>(n);
        status = data->SetTypedData(tag, kTypeInt16, &n16, sizeof n16);
        break;
    }
    case kRulerPropGridSpacing: {
        const int32_t fixed = value ? value->GetFixed() : 0;
        status = data->SetTypedData(tag, kTypeFixed, &fixed, sizeof fixed);
        break;
    }
    default:
        return CStyle::SetStyleProp(tag, value, base, data, flags);
    }
    return status < 0 ? status : kStatusStyleChanged;
}

int32_t CRulerDesc::GetStyleProp(uint32_t tag, TValue* out, bool flag) {
    Validate(0);
    switch (tag) {
    case kRulerPropUnit: {
        CUnitList* units = UnitsOf(this);
        if (!units) return kStatusPropertyRefused;
        TToken token;
        // The unit is answered as a token to its entry in the unit list, because a bare index
        // would mean nothing to a reader elsewhere.
        units->MakeStyleToken(cachedUnit, &token);
        out->AddToList(&token, true, false);
        return 0;
    }
    case kRulerPropUnitsPerDiv:
        out->AddToList(kTypeInt16, static_cast<uint16_t>(cachedUnitsPerDiv), false);
        return 0;
    case kRulerPropSubDivs:
        out->AddToList(kTypeInt16, static_cast<uint16_t>(cachedSubDivs), false);
        return 0;
    case kRulerPropGridLines:
        out->AddToList(kTypeInt16, static_cast<uint16_t>(cachedGridLines), false);
        return 0;
    case kRulerPropGridSpacing:
        out->AddToList(kTypeFixed, static_cast<uint32_t>(cachedGridSpacing), false);
        return 0;
    case kRulerPropSelf: {
        // Outside a list there is no entry a token could name, so the property is refused.
        if (!List()) return kStatusPropertyRefused;
        TToken token;
        List()->MakeStyleToken(Index(), &token);
        out->AddToList(&token, true, false);
        return 0;
    }
    default:
        return CStyle::GetStyleProp(tag, out, flag);
    }
}

int32_t CRulerDesc::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (!parameter && tag == kStylePropDifference) {
        AddString(out, kRulerTextKindName);
        return 0;
    }
    return CStyle::GetProperty(tag, out, parameter, flag);
}

// An unnamed description adds no title, and the answer is still 0. The name string is handed to
// AddStyleIconTitle and not released here.
int32_t CRulerDesc::CollectTitle(TValue* out) {
    if (!out || !Named()) return 0;
    CStr* name = Name(nullptr);
    if (!name) return 0;
    AddStyleIconTitle(out, kRulerDescTitleIcon, BaseDomain(), name);
    return 0;
}

// Takes or gives back the unit's use along with the base class's references. The unit comes from
// the data passed in, not from the cache, which may belong to another state of the description.
void CRulerDesc::UseFreeRefs(bool use, Sorvex::ITaggedAccess* data) {
    CStyle::UseFreeRefs(use, data);
    CUnitList* units = UnitsOf(this);
    const int16_t unit = Stored<int16_t>(data, kRulerPropUnit, kTypeUnitRef, 0);
    if (units && unit > 0 && units->UnitAt(unit)) units->UseFreeAt(unit, use);
}

// Settles the unit after a description has been copied. Within one list the number stays valid and
// gains a use. In another list of the same document it is kept with a use added here; from another
// document the unit itself is transferred.
void CRulerDesc::CloneRefs(CStyle* source, TStyleClonePB* pb) {
    auto* from = dynamic_cast<CRulerDesc*>(source);
    if (!from || from->List() == List()) {
        CStyle::CloneRefs(source, pb); // the unit gains a use through UseFreeRefs
        Invalidate(0, kInvalNoDocuReport);
        return;
    }
    CUnitList* to = UnitsOf(this);
    CUnitList* fromUnits = UnitsOf(from);
    TStyleOwnData own(this);
    Sorvex::ITaggedAccess* data = own.Get();
    if (!data) return;
    const int16_t unit = Stored<int16_t>(data, kRulerPropUnit, kTypeUnitRef, 0);
    int16_t kept = 0;
    if (unit > 0 && to && fromUnits && fromUnits->UnitAt(unit)) {
        if (fromUnits == to) {
            // The base class's version is not called on this path, so the use must be added by
            // hand.
            to->UseFreeAt(unit, true);
            kept = unit;
        } else {
            // The transfer may move the list's elements: the record is let go meanwhile.
            data->Detach(true);
            kept = static_cast<int16_t>(
                to->Transfer(fromUnits, unit, kStyleTransferBetweenLists, kCUnitClassTag));
            data->Detach(false);
        }
    }
    // Writes the number the unit has on this side: unit 5 of the source may become 2 here. A unit
    // that could not be found leaves 0, which means no unit.
    if (kept != unit) data->SetTypedData(kRulerPropUnit, kTypeUnitRef, &kept, sizeof kept);
    Invalidate(0, kInvalNoDocuReport);
}

// ---- the list ----

namespace {

// A ruler asks for its description to be edited with a style token of this list. The program
// has no description editor, so the request is taken and nothing opens; the component's own
// select, which only takes a token of the whole list, would refuse it as an error.
uintptr_t OpenDescriptionMessage(CObject* self, TMessage* message) {
    TempRef<TValue> target(message ? message->LookupElement(kElemDirectObject) : nullptr);
    const auto* token =
        TToken::IsToken(target.Get()) ? static_cast<const TToken*>(target.Get()) : nullptr;
    // The request is taken only for a token that names a part of this very list. Anything else
    // goes on to the base class.
    if (!token || token->Object() != self || !token->PartCode())
        return static_cast<uint32_t>(kStatusPassToBase);
    return 0;
}

} // namespace

void CRulerDescList::RegisterClass() {
    // The messages first: the class's method table is made as the class is registered.
    CObject::RegisterMessageMethod(&sClass, kMsgStyleListDropTest,
                                   &StyleListDropTestMessage<CRulerDescList>);
    CObject::RegisterMessageMethod(&sClass, kMsgSetDataFromToken,
                                   &StyleListSetDataFromTokenMessage<CRulerDescList>);
    CObject::RegisterMessageMethod(&sClass, kMsgOpenDescription, &OpenDescriptionMessage);
    gClassList->RegisterClass(&sClass, 1, sizeof(CRulerDescList), &MakeStoredRulerDescList);
}

// Both constructors, for a new list and for a stored one, must set the reference type, so that
// either kind of list works with description references.
CRulerDescList::CRulerDescList(const CObject* owner)
    : CStyleList(owner, nullptr, kRulerDescListFlags, 0) {
    SetStyleRefType(kTypeRulerDescRef);
}

CRulerDescList::CRulerDescList(const RItem& item, TClassInstanceSize size)
    : CStyleList(item, size) {
    SetStyleRefType(kTypeRulerDescRef);
}

// Gives back the reference kept by AcquireUIList; callers who asked for that list hold their own.
CRulerDescList::~CRulerDescList() {
    if (uiList) uiList->Release();
}

// Splits the reference and looks in this list for chain 0 or in the inherited list the chain
// number names. Zero, an index without a valid element and a style of another class all give null.
CRulerDesc* CRulerDescList::DescAt(int32_t reference) {
    const int chain = static_cast<int>(static_cast<uint32_t>(reference) >> kStyleChainShift);
    const int32_t index = DescIndex(reference);
    if (index <= 0) return nullptr;
    CStyleList* list = chain == 0 ? this : ChainList(chain);
    if (!list || !list->Elements() || !list->Elements()->ElementValid(index)) return nullptr;
    return dynamic_cast<CRulerDesc*>(list->StyleAt(index, 0));
}

// Values below 1 throw before anything is stored. The grid spacing is taken as it comes.
int32_t CRulerDescList::AddDescription(const CStr& name, int16_t unit, int16_t unitsPerDiv,
                                       int16_t subDivs, int32_t gridSpacing, int16_t gridLines) {
    if (unitsPerDiv < 1 || subDivs < 1 || gridLines < 1) ThrowError(kStatusStyleNotHere);
    CMivoDocument* document = StyleDocument();
    CUnitList* units = document ? document->UnitList() : nullptr;
    // A unit the document does not have counts as none (points).
    if (unit > 0 && (!units || !units->UnitAt(unit))) unit = 0;
    TTaggedMallocAccess data(0);
    data.SetTypedData(kRulerPropUnit, kTypeUnitRef, &unit, sizeof unit);
    data.SetTypedData(kRulerPropUnitsPerDiv, kTypeInt16, &unitsPerDiv, sizeof unitsPerDiv);
    data.SetTypedData(kRulerPropSubDivs, kTypeInt16, &subDivs, sizeof subDivs);
    data.SetTypedData(kRulerPropGridLines, kTypeInt16, &gridLines, sizeof gridLines);
    data.SetTypedData(kRulerPropGridSpacing, kTypeFixed, &gridSpacing, sizeof gridSpacing);
    const int32_t index =
        AddStyleElement(kCRulerDescClassTag, 0, &name, data.Buffer(), data.BufferSize());
    // The unit's use is added after the element exists, so a failure while adding leaves the
    // unit's count as it was. A unit above 0 here implies that units is not null, because of the
    // check above.
    if (unit > 0) units->UseFreeAt(unit, true);
    StyleAt(index, 0);
    return index;
}

// Reads a text encoding and a count, then for each description a name and six 16-bit words. The
// answer is the number added; descriptions read before an error stay in the list. A count of zero
// or less adds nothing.
int32_t CRulerDescList::ReadDescriptions(TStream* stream) {
    int32_t added = 0;
    if (!stream) return 0;
    try {
        int16_t encoding = 0;
        int16_t count = 0;
        *stream >> encoding >> count;
        if (count > kMostResourceDescs) count = kMostResourceDescs;
        for (int16_t k = 0; k < count; ++k) {
            // The whole record is read before anything is added: a short one adds nothing.
            CStr name;
            name.Unflatten(stream, 0, encoding, kFlattenNoEncoding);
            int16_t unit = 0, unitsPerDiv = 0, subDivs = 0, a = 0, b = 0, lines = 0;
            *stream >> unit >> unitsPerDiv >> subDivs >> a >> b >> lines;
            // Two of the words form the grid spacing as a ratio: 1 and 2 become 0x8000, half a
            // unit in fixed form.
            AddDescription(name, unit, unitsPerDiv, subDivs, RulerGridSpacing(a, b), lines);
            ++added;
        }
    } catch (CException* e) {
        e->Release(); // a damaged resource ends the filling
    }
    return added;
}

void CRulerDescList::InitList(int16_t resourceId) {
    if (resourceId == 0) {
        AddSectionFlags(0x0002); // filled from the inherited lists, not from resources
        return;
    }
    RItem item(kResTypeRule, resourceId, static_cast<CDomain*>(nullptr));
    // A missing resource is no error; the list simply stays empty.
    if (item.IsEmpty()) return;
    try {
        TItemStream stream(&item);
        ReadDescriptions(&stream);
    } catch (CException* e) {
        e->Release();
    }
}

// Returns the list of the document this one inherits from. A document inheriting from itself, or
// leading back to this list, gives null, so the chain does not loop on its first step.
CStyleList* CRulerDescList::InheritList() {
    CMivoDocument* document = StyleDocument();
    CMivoDocument* from = document ? document->InheritDocu() : nullptr;
    if (!from || from == document) return nullptr;
    CRulerDescList* list = RulerDescListOf(from);
    return list == this ? nullptr : list;
}

// Lets the base class resolve the value first and steps in only for a description reference whose
// index is absent from this list. The inherited lists are then searched for the same index.
int32_t CRulerDescList::ResolveStyleReference(const TValue* value, uint32_t kind) {
    const int32_t own = CStyleList::ResolveStyleReference(value, kind);
    if (own > 0 || !value || value->Type() != kTypeRulerDescRef) return own;
    const auto reference = static_cast<uint32_t>(value->payload);
    const auto index = static_cast<int32_t>(reference & kStyleIndexMask);
    // A chained reference has been followed already.
    if ((reference >> kStyleChainShift) != 0 || index <= 0 || DescAt(index)) return own;
    // Starts at 1 because chain 0 is this list, which has been tried. With index 4 missing here
    // and in the first inherited list but present in the second, the result is a reference with
    // chain 2 and index 4.
    for (int chain = 1; chain < kMaxStyleChain; ++chain) {
        CStyleList* inherited = ChainList(chain);
        if (!inherited || inherited == this) break;
        auto* descriptions = dynamic_cast<CRulerDescList*>(inherited);
        // A list of another class or one without the index is skipped, while the missing list
        // above ends the search.
        if (!descriptions || !descriptions->DescAt(index)) continue;
        return UseReference(StyleReference(chain, index), kCRulerDescClassTag);
    }
    return own;
}

uint32_t CRulerDescList::GetInfo(int what, TStyleInfo* info) {
    if (what == kStyleInfoPalette) return kRulerDescPalette;
    if (what == kStyleInfoTag) return kCRulerDescClassTag;
    return CStyleList::GetInfo(what, info);
}

int32_t CRulerDescList::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    // A parameter that names the list as a whole adds nothing to the question, so it is dropped
    // and the plain properties below can answer.
    if (parameter && parameter->typeId == kTypeStyleListPart) parameter = nullptr;
    // The class is the same at whichever position is asked about, so the position is not examined.
    if (parameter && parameter->typeId == kTypeStylePosition && tag == kStyleListPropClass) {
        out->AddToList(kTypeTag, kCRulerDescClassTag, false);
        return 0;
    }
    if (parameter) return CStyleList::GetProperty(tag, out, parameter, flag);
    switch (tag) {
    case kRulerDescListPropTitle:
    case kStyleListPropOther:
        AddString(out, kRulerTextListTitle);
        return 0;
    case kStylePropName: {
        auto* name = new CStr;
        ResGetString(kRulerTextListTitle, kRulerTextsList, nullptr, name);
        AddStyleIconTitle(out, kRulerDescListTitleIcon, BaseDomain(), name);
        return 0;
    }
    case kRulerDescListPropHierarchy: {
        // The subset is made for this answer alone; the temporary reference gives it up after it
        // has been added to out.
        TempRef<CIndList> subset(CreateHierachySubset(0));
        if (!subset) return kStatusPropertyRefused;
        out->AddToList(subset.Get(), kTypeObject, false);
        return 0;
    }
    case kRespRulerDescRefs: {
        // AcquireUIList adds a reference for its caller, and the temporary reference gives that
        // one back. The list's own reference keeps the object for the next request.
        TempRef<CIndList> shown(AcquireUIList(kCRulerDescClassTag, 0));
        if (!shown) return kStatusPropertyRefused;
        out->AddToList(shown.Get(), kTypeObject, false);
        return 0;
    }
    default:
        return CStyleList::GetProperty(tag, out, nullptr, flag);
    }
}

void CRulerDescList::FlattenExtra(int16_t phase, void* parameterBlock) {
    FlattenAsDocumentList(phase, parameterBlock, kRespRulerDescs, kRespRulerDescRefs,
                          kRulerDescListCompFlagsSet, kRulerDescListCompFlagsCleared);
}

// Names the same two responsibilities that FlattenExtra passes on. A change to one of these pairs
// must be made to the other and to the release hook as well.
void CRulerDescList::ForgetDocument(CDocument* document) {
    ForgetResponsibilities(document, kRespRulerDescs, kRespRulerDescRefs);
}

// The shared cloning code does the copying; the function passed to it supplies an empty list of
// this class, owned by the destination.
CObject* CRulerDescList::Clone(TClonePB* pb) {
    return CloneAsNewList(
        pb, [](CObject* destination) -> CStyleList* { return new CRulerDescList(destination); });
}

int32_t CRulerDescList::DropTest(IDropTypes* drag, TActaDropTestResult* result) {
    return StyleKindDropTest(drag, result, kCRulerDescClassTag, kDescDropAccepted);
}

// When the whole list is asked for, the direct object is replaced by a token to the list without a
// part. The message is passed to the base class in both cases, which then finds that token.
int32_t CRulerDescList::SetDataFromToken(TMessage* message, uint32_t classTag) {
    if (message && classTag == kCRulerDescListClassTag) {
        TToken token(this, nullptr);
        message->SetElement(kElemDirectObject, &token, true);
    }
    return kStatusPassToBase;
}

// Unless forced, a description with more than one use or with observers is refused. A count of 1
// does not block the deletion.
int32_t CRulerDescList::DeleteStyle(int32_t index, bool force) {
    if (!force) {
        if (CRulerDesc* desc = DescAt(index);
            desc && (UseCountAt(index) > 1 || desc->HasObservers()))
            return kStatusRulerDescInUse;
    }
    // One step of the iterator is enough, as it only has to show that the list holds a description
    // at all. With none there, deletion throws.
    TStyleListIterator descriptions(this, 1, kCRulerDescClassTag, 0);
    CStyle* any = nullptr;
    if (!descriptions.PlusPlus(&any)) ThrowError(kStatusStyleNotHere);
    // Forced or not, the deletion itself is made here: the base's flag asks only whether it may.
    return CStyleList::DeleteStyle(index, false);
}

// The list of descriptions for the user interface is made at the first request and then shared.
// This object keeps one reference until its destructor and each caller receives another to
// release. Other classes and variants are not kept here.
CIndList* CRulerDescList::AcquireUIList(uint32_t classTag, int16_t variant) {
    if (classTag != kCRulerDescClassTag || variant != 0)
        return CStyleList::AcquireUIList(classTag, variant);
    if (!uiList) uiList = CStyleList::AcquireUIList(kCRulerDescClassTag, 0);
    if (uiList) uiList->AddRef();
    return uiList;
}
