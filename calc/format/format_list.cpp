/*
 * Keeps the value formats of a document: the pictures lie in an owned entry list, the names in the
 * base component, and each side stores the other's index. New pictures enter through AddFormat,
 * those of other documents through TransferFormat, which reaches FormatDataListFilter to carry
 * styles over and reuse equal entries. Both leave the caller one use to give back with DeleteAt,
 * while a name holds a use of its own. A format reference packs a depth in the chain of inherited
 * documents and an index. Static objects at the end register the reference type and the makers of
 * format lists.
 */
#include "calc/format/format_list.h"

#include "calc/format/complete_picture.h"
#include "calc/format/format_data_list.h"
#include "core/strings/named_reference.h"
#include "core/dictionaries/dictionary.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/script_services.h"
#include "core/kernel/token.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/lists/ind_list.h"
#include "core/lists/list32.h"
#include "core/lists/list_companions.h"
#include "core/numeric/compare_bits.h"
#include "core/persistence/cluster.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "core/kernel/status_results.h"
#include "core/kernel/temp_ref.h"
#include "core/number_text/arithmetic.h"
#include "core/resources/resource_iterator.h"
#include "core/streams/item_stream.h"
#include "storage/documents/docu_service_mgr.h"
#include "storage/documents/mivo_document.h"
#include "components/component_list/component_list.h"
#include "components/styles/style_index_list.h"
#include "components/styles/style_list_messages.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/style.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

TClass CFormatList::sClass(kCFormatListClassTag, kCMivoComponentClassTag, 1,
                           &CFormatList::RegisterClass);

namespace {

// The formats field holds the entries' list as an owned object.
constexpr uint32_t kTypeFormatDataListPtr = 0x1472852;
constexpr uint32_t kTypeNodeFlags = 0x34080;
// Inventory entries of a list that lists its own entries.
constexpr int32_t kInventoryOwnEntry = 0x1000000;
// The list's own row in the inventory: its part, its title (string 30 of the program's texts,
// also under its own tag) and the title with the list's icon, answered read only.
constexpr uint32_t kTypeInventoryPart = 0x1464800;
constexpr uint32_t kPropInventoryTitle = 0x6A03A;
constexpr uint32_t kPropListTitle = 0x145481B;
constexpr uint32_t kPropListIconTitle = 0x7D01A;
constexpr int16_t kFormatTextsList = 3000;
constexpr int32_t kFormatListTitle = 30;
constexpr int16_t kFormatListTitleIcon = 3313;
constexpr int32_t kStatusListTitleReadOnly = 0x3C0A8;
// The node flag that InitList(0) sets.
constexpr uint16_t kNodeFlagInherited = 0x0002;
// User-interface list: its flags, and the properties its filter answers.
constexpr uint16_t kUIListFlags = 0x0E81;
constexpr uint32_t kPropElementReference = 0x6A01A;
constexpr uint32_t kPropElementText = 0x6A03A; // the element's name as a plain string
constexpr uint32_t kPropElementDisplayName = 0x6A16A;
// The old date format that used to be format 1, in both orders of day and month.
constexpr const char16_t* kOldDateFormatNames[] = {u"21/8/1996", u"8/21/1996"};
// The names of the currency formats of older program versions whose pictures may hold negative
// exponents; the last one in its one-byte encoding.
constexpr const char16_t* kOldCurrencyNames[] = {u"Monnaie", u"Valuta", u"Myntenhet", u"Markka"};
constexpr uint8_t kOldCurrencyNameBytes[] = {0x4F, 0x62, 0x65, 0xEC, 0x69, 0x76, 0x6F};
// The kind of contents the lists CreateFormatList makes answer.
constexpr uintptr_t kFormatListContentKind = 0x0102;
// Allocation flag of the copies CompiledPicture hands out.
constexpr uint16_t kPictureCopyAlloc = 512;

CObject* MakeFormatList(const RItem& item, TClassInstanceSize size) {
    return new CFormatList(item, size);
}

// A kind without a case here transfers with no flags. The flags reach FormatDataListFilter in the
// transfer data, where kTransferKeepIndex decides whether the entry must land on its old index.
uint32_t TransferFlagsOfKind(int kind) {
    switch (kind) {
    case 15:
    case kCloneKindCopyIn:
        return 0x40;
    case 16:
        return 0x10;
    case kCloneKindKeepIndex:
        return 0x48;
    default:
        return 0;
    }
}

// The cast is not checked, so the list passed in must be an entry list of formats. The answer is
// also null for an entry list whose format list has been destroyed, because the destructor clears
// the back pointer.
CFormatList* ListOf(CList* dataList) {
    return dataList ? static_cast<CFormatDataList*>(dataList)->FormatList() : nullptr;
}

// Two missing pictures do not count as the same. The bytes include style indexes, which mean
// something only within one document, so pictures from different documents must be brought into
// one before they are compared.
bool SamePicture(const TCompletePicture* a, int32_t aSize, const TCompletePicture* b,
                 int32_t bSize) {
    return a && b && aSize == bSize && std::memcmp(a, b, static_cast<size_t>(aSize)) == 0;
}

// Brings an entry over from another list (code 9) and lets a freed entry give back what its
// picture holds in the document (code 11).
bool FormatDataListFilter(TListFilterData* data) {
    // The result is the entry's index in the target, and the caller holds one use of it whether an
    // equal entry was found or a new one was added. When either side has no format list the
    // request is left unanswered.
    if (data->code == kFilterTransfer) {
        auto* d = reinterpret_cast<TListTransferFilterData*>(data);
        CFormatList* target = ListOf(d->list);
        CFormatList* source = ListOf(d->source);
        if (!target || !source) return false;
        const auto sourceIndex = static_cast<int16_t>(d->sourceIndex);
        CStr name;
        const bool named = source->Name(sourceIndex, &name) != nullptr;
        int32_t size = 0;
        const TCompletePicture* picture = source->Formats()->EntryPicture(sourceIndex, &size);
        // The copy always takes its styles into the target: each entry holds its own uses there.
        TCompletePicture* copy = TCompletePicture::CloneFormat(
            picture, size, source->FormatDocument(), target->FormatDocument(), 0);
        // An entry that is missing or has no picture comes with size 0, for which CloneFormat
        // gives null. The request then counts as handled, with index 0 for "nothing transferred".
        if (!copy) {
            d->result = 0;
            return true;
        }
        CFormatDataList* formats = target->Formats();
        int32_t hit = 0;
        // When the index must be kept, the search for an equal entry is left out: a twin at
        // another index would not do.
        if (!(d->value & kTransferKeepIndex)) {
            auto equalEntry = [&](int32_t index) {
                int32_t hereSize = 0;
                const TCompletePicture* here = formats->EntryPicture(index, &hereSize);
                return SamePicture(here, hereSize, copy, size);
            };
            // Named and unnamed formats are kept apart: a named one can only match an entry found
            // under its name, an unnamed one only an entry without a name. Equal pictures under
            // different names therefore stay two formats.
            if (named) {
                bool exactSeen = false;
                uint16_t code = 0;
                for (int32_t i = target->FindName(name, 0, &code); i && !hit;
                     i = target->FindName(name, i, &code)) {
                    const bool exact = (code & kCompareEqual) != 0;
                    // The search also gives nearly equal names. Once an exact one has been seen,
                    // the first inexact one ends the search, so near matches after it are not
                    // tried.
                    if (!exact && exactSeen) break;
                    exactSeen = exactSeen || exact;
                    const auto key = static_cast<int32_t>(target->GetNameKey(i));
                    // The link between name and entry is tested in both directions: the name's key
                    // gives the entry, and that entry must point back to this very name. A stale
                    // name that leads to an entry now called something else is passed over.
                    if (key > 0 && target->NameIndex(static_cast<int16_t>(key)) == i &&
                        equalEntry(key))
                        hit = key;
                }
            } else {
                for (int32_t i = 1; i <= formats->Count() && !hit; ++i)
                    if (formats->EntryNameIndex(i) == 0 && equalEntry(i)) hit = i;
            }
        }
        if (hit) {
            // The entry found already holds its own style uses. Those CloneFormat took for the
            // copy would be counted twice, so they go back while the entry gains one use for the
            // caller.
            formats->UseAt(hit);
            copy->FreeReferences(target->FormatDocument());
            d->result = hit;
        } else {
            // Index 0 makes AddFormat insert a new entry; any other index makes it replace what
            // stands there, which in Clone is a placeholder put in beforehand.
            const auto at = static_cast<int16_t>((d->value & kTransferKeepIndex) ? sourceIndex : 0);
            try {
                d->result = target->AddFormat(copy, named ? &name : nullptr, at);
            } catch (...) {
                copy->FreeReferences(target->FormatDocument());
                Free(copy);
                throw;
            }
        }
        // Just the block is freed here. When the copy was added, its bytes now lie in the list and
        // its style uses belong to that entry; when a twin was found, they have been given back
        // above.
        Free(copy);
        return true;
    }
    if (data->code == kFilterDropElement) {
        auto* d = reinterpret_cast<TListElementFilterData*>(data);
        CFormatList* list = ListOf(d->list);
        if (!list) return true;
        // This runs while the element can still be read. The picture is copied first, so giving
        // back its styles does not depend on bytes inside a list that is changing.
        if (TCompletePicture* copy = list->CompiledPicture(static_cast<int16_t>(d->index))) {
            copy->FreeReferences(list->FormatDocument());
            Free(copy);
        }
        return true;
    }
    return false;
}

// Attach gives entry lists the same tag, which is how they come to use this filter. Without the
// registration, transfers would not carry styles over and dropped entries would not give theirs
// back.
TRegisterListFilter sFormatDataListFilter(&FormatDataListFilter, kFormatDataListFilterTag);

// The format list behind a user-interface list entry's chain position.
CFormatList* UIListAt(CIndList* uiList, uint32_t entry) {
    // The upper part of an entry is the position in the chain of linked entry lists. AcquireUIList
    // links them in the order of ChainList's depths, so the same number serves as depth in a
    // format reference.
    CList* observed = uiList->ObservedList();
    return observed ? ListOf(observed->FollowChain(static_cast<int>(entry >> kFormatDepthShift)))
                    : nullptr;
}

// Shows the named entries of the chain, a nearer list's name hiding an inherited one.
bool FormatUIListFilter(TListFilterData* data) {
    switch (data->code) {
    case kFilterTestInsert: {
        auto* d = reinterpret_cast<TIndListTestData*>(data);
        CFormatList* list = ListOf(d->observed);
        const auto index = static_cast<int16_t>(d->index);
        CStr name;
        // A format without a name is left out of the user-interface list, as is one whose entry
        // list has no format list behind it.
        if (!list || !list->Name(index, &name)) {
            d->result = false;
            return true;
        }
        d->result = true;
        CList* head = static_cast<CIndList*>(d->list)->ObservedList();
        // Only lists in front of the entry's own are asked. A format at position 2 is tested
        // against the lists at 0 and 1; one at position 0 is tested against none and always shows
        // if it has a name.
        for (int depth = 0; depth < d->chainPosition && d->result; ++depth) {
            CFormatList* nearer = ListOf(head ? head->FollowChain(depth) : nullptr);
            if (nearer && nearer->KeyOfName(name) != 0) d->result = false;
        }
        return true;
    }
    case kFilterCompare: {
        auto* d = reinterpret_cast<TListCompareFilterData*>(data);
        auto read = [](const TListOperand& o) {
            uint32_t v = 0;
            // A missing or short operand reads as 0. Index 0 never has a name, so the comparison
            // below then declines instead of ordering by garbage.
            if (o.handle && !o.handle->IsEmpty() && o.size >= 4)
                std::memcpy(&v, o.handle->Lock(), 4);
            return v;
        };
        auto* uiList = static_cast<CIndList*>(d->list);
        const uint32_t a = read(d->first), b = read(d->second);
        CFormatList* la = UIListAt(uiList, a);
        // The two entries may come from different lists of the chain, so each name is looked up in
        // its own list and CompareNames is told which list the second one belongs to.
        CFormatList* lb = UIListAt(uiList, b);
        const auto ia = static_cast<int16_t>(a & kFormatIndexMask);
        const auto ib = static_cast<int16_t>(b & kFormatIndexMask);
        if (!la || !lb || !la->NameIndex(ia) || !lb->NameIndex(ib)) return false;
        const uint16_t c = la->CompareNames(la->NameIndex(ia), lb, lb->NameIndex(ib));
        if (c & kCompareEqual) return false; // equal names keep the list's order
        d->result = c & (kCompareLess | kCompareGreater);
        return d->result != 0;
    }
    case kFilterGetElementProperty: {
        auto* uiList = static_cast<CIndList*>(data->list);
        if (data->index < 1 || data->index > uiList->Count()) return false;
        const auto entry = static_cast<uint32_t>(uiList->At(data->index));
        // Index 0 stands for no format, so such an entry has neither a reference nor a name to
        // give.
        if ((entry & kFormatIndexMask) == 0) return false;
        if (data->tag == kPropElementReference) {
            data->value->Set(kTypeFormatReference, entry);
            data->result = 0;
            return true;
        }
        if (data->tag == kPropElementText || data->tag == kPropElementDisplayName) {
            CFormatList* list = UIListAt(uiList, entry);
            // With no string passed in, Name hands over one that must be released here, after the
            // value has been set from it.
            CStr* name = list ? list->Name(static_cast<int16_t>(entry & kFormatIndexMask), nullptr)
                              : nullptr;
            if (!name) return false;
            data->value->Set(name, kTypeCStr);
            name->Release();
            data->result = 0;
            return true;
        }
        return false;
    }
    case kFilterGetListProperty:
        if (data->tag != kPropElementDisplayName) return false;
        data->result = 1;
        return true;
    default:
        return false;
    }
}

// The filter of the index lists CreateFormatList makes: named entries sort by name, and the
// list answers a token of itself and its kind of contents.
bool FormatListFilter(TListFilterData* data) {
    auto* indexList = static_cast<CIndList*>(data->list);
    CFormatList* list = ListOf(indexList->ObservedList());
    switch (data->code) {
    case kFilterCompare: {
        auto* d = reinterpret_cast<TListCompareFilterData*>(data);
        auto read = [](const TListOperand& o) {
            int32_t v = 0;
            if (o.handle && !o.handle->IsEmpty() && o.size >= 4)
                std::memcpy(&v, o.handle->Lock(), 4);
            // These lists observe a single entry list, so an element is a plain index without a
            // chain depth, unlike the entries FormatUIListFilter reads.
            return static_cast<int16_t>(v);
        };
        const int16_t a = read(d->first), b = read(d->second);
        // Returning false leaves the order of the two elements to the list. That happens when
        // either format is unnamed and, further down, when the names are equal.
        if (!list || !list->NameIndex(a) || !list->NameIndex(b)) return false;
        const uint16_t c = list->CompareNames(list->NameIndex(a), list, list->NameIndex(b));
        if (c & kCompareEqual) return false;
        d->result = c & (kCompareLess | kCompareGreater);
        return d->result != 0;
    }
    case kFilterGetListProperty:
        if (data->tag == kPropListToken && list) {
            TToken token;
            list->SetListToken(&token, indexList->RefCon());
            data->value->Set(&token, true);
            data->result = 0;
            return true;
        }
        if (data->tag == kPropListContentKind) {
            data->value->Set(kTypeUInt16, kFormatListContentKind);
            data->result = 0;
            return true;
        }
        return false;
    default:
        return false;
    }
}

} // namespace

// The caller owns the new list; null means there are no entries to observe. The filter is set
// before RebuildIndirection so that the names already decide the order when the list is first
// built.
CIndList* CFormatList::CreateFormatList(int32_t partCodePayload) {
    if (!Formats()) return nullptr;
    auto* list = new CIndList(nullptr, formats, 0, 0, partCodePayload, 0);
    list->SetFilter(&FormatListFilter);
    list->RebuildIndirection();
    return list;
}

// The part value is created with one reference, which is given up here whether SetToken succeeds
// or throws. After success only the token keeps the part alive.
void CFormatList::SetListToken(TToken* token, int32_t partCodePayload) {
    // The token keeps its part code: a counted value of its own.
    auto* part = new TValue(kTypeFormatListPart, static_cast<uint32_t>(partCodePayload));
    try {
        token->SetToken(this, part);
    } catch (...) {
        part->Release();
        throw;
    }
    part->Release();
}

// Two members are stored, the entry list and the node flags. Others, such as uiList, do not
// survive storage and have to be made again when they are first needed.
void CFormatList::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, 1, sizeof(CFormatList), &MakeFormatList);
    gClassList->AddField(c, kFieldFormatListFormats, kTypeFormatDataListPtr, 0,
                         VL_FIELD_OFFSET(CFormatList, formats));
    gClassList->AddField(c, kFieldFormatListNodeFlags, kTypeNodeFlags, 0,
                         VL_FIELD_OFFSET(CFormatList, nodeFlags));
}

CFormatList::CFormatList(const CObject* owner, int32_t index)
    : CMivoComponent(owner, nullptr, kFormatListComponentFlags, index) {
    // The entry list must exist before Attach, which does nothing without one.
    formats = new CFormatDataList(this);
    Attach();
}

// A list being read has no entries yet at this point. It is attached later, by FlattenExtra or by
// the first call of Formats.
CFormatList::CFormatList(const RItem& item, TClassInstanceSize size) : CMivoComponent(item, size) {}

CFormatList::~CFormatList() {
    // The index list observes the entries, so it is let go before them.
    if (uiList) {
        uiList->Release();
        uiList = nullptr;
    }
    if (formats) {
        // Other holders may keep the entry list alive after this object is gone. With the back
        // pointer cleared, ListOf answers null for it, and the filters no longer reach a destroyed
        // format list.
        formats->NotifyDelete();
        // A damaged stored list may have named an object of another class (refused on reading).
        if (formats->IsA(kCFormatDataListClassTag)) formats->SetFormatList(nullptr);
        formats->Release();
        formats = nullptr;
    }
}

// May be called any number of times: the back pointer is simply set again, and the filter only
// when the list does not carry its tag yet.
void CFormatList::Attach() {
    if (!formats) return;
    formats->SetFormatList(this);
    if (formats->FilterTag() != kFormatDataListFilterTag)
        formats->SetFilter(kFormatDataListFilterTag);
}

// The methods go through here rather than straight to the member, because a list that came from
// storage has no back pointer until it is attached. The answer can still be null, so it has to be
// tested before use.
CFormatDataList* CFormatList::Formats() {
    if (formats && formats->FormatList() != this) Attach();
    return formats;
}

// madeFor counts only as long as the list belongs to no document by ownership. Once there is such
// a document it decides alone: one of another class gives null, not madeFor.
CMivoDocument* CFormatList::FormatDocument() const {
    CDocument* document = Document();
    if (!document) return madeFor;
    return document->IsA(kCMivoDocumentClassTag) ? static_cast<CMivoDocument*>(document) : nullptr;
}

void CFormatList::AddToInventoryList(CList32* list) {
    if (list) list->InsertInOrder(ComponentIndex() | kInventoryOwnEntry);
}

int32_t CFormatList::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    // Only questions about the list's own inventory row are answered here. Without an output value
    // or with another kind of parameter the base component answers.
    if (out && parameter && parameter->typeId == kTypeInventoryPart) {
        if (tag == kPropInventoryTitle || tag == kPropListTitle) {
            CStr* name = NewResGetConstString(kFormatTextsList, kFormatListTitle, nullptr);
            if (!name) return kStatusRefused;
            out->AddToList(name, kTypeCStr, false);
            name->Release();
            return kStatusListTitleReadOnly;
        }
        if (tag == kPropListIconTitle) {
            auto* name = new CStr;
            ResGetString(kFormatListTitle, kFormatTextsList, nullptr, name);
            AddStyleIconTitle(out, kFormatListTitleIcon, BaseDomain(), name);
            return kStatusListTitleReadOnly;
        }
    }
    return CMivoComponent::GetProperty(tag, out, parameter, flag);
}

// ---- entries ----

const TCompletePicture* CFormatList::Picture(int16_t index, int32_t* size) {
    *size = 0;
    return Formats() ? formats->EntryPicture(index, size) : nullptr;
}

int16_t CFormatList::NameIndex(int16_t index) {
    return Formats() ? formats->EntryNameIndex(index) : 0;
}

// An unnamed or missing format gives null and leaves the string as it was, so callers must test
// the result and not the string.
CStr* CFormatList::Name(int16_t index, CStr* str) {
    const int16_t nameIndex = NameIndex(index);
    return nameIndex ? GetName(nameIndex, str) : nullptr;
}

// The caller must Free the copy. Unlike the pointer from Picture, it stays valid when the list
// changes, and FreeReferences may still be called on it after the entry has been replaced or
// dropped. It holds no style uses of its own.
TCompletePicture* CFormatList::CompiledPicture(int16_t index) {
    int32_t size = 0;
    const TCompletePicture* p = Picture(index, &size);
    if (!p) return nullptr;
    auto* copy = static_cast<TCompletePicture*>(
        Malloc(static_cast<uint32_t>(size), kAllocThrow | kPictureCopyAlloc));
    std::memcpy(copy, p, static_cast<size_t>(size));
    return copy;
}

// The picture text serves as the format's name too. A first call with "0.00" compiles it and
// stores it under the name "0.00"; a second call finds that name and adds a use to the same index.
int16_t CFormatList::AcquirePictureFormat(const CStr& picture) {
    if (const int16_t found = FindNamedFormat(picture); found > 0) {
        // The search also answers nearly equal names.
        CStr name;
        if (Name(found, &name) && name.ToUTF16() == picture.ToUTF16()) {
            UseAt(found);
            return found;
        }
    }
    try {
        // A text that cannot be compiled throws. The exception ends here and the caller gets 0, so
        // 0 must be read as "no format".
        return AddFormat(&picture, kPictureNeutralNotation, &picture);
    } catch (CException* e) {
        e->Release();
        return 0;
    }
}

// Answers the first hit, which may be a nearly equal name, and counts no use. A caller that needs
// the exact name has to compare it again, as AcquirePictureFormat and ApplyFormatChanges do.
int16_t CFormatList::FindNamedFormat(const CStr& name) {
    uint16_t code = 0;
    const int32_t at = FindName(name, 0, &code);
    return at ? static_cast<int16_t>(GetNameKey(at)) : 0;
}

// The flags are separate bits, so a picture with number sections and a date section can answer yes
// both here and in FormatHasDatePart. A missing format answers no.
bool CFormatList::FormatHasNumberPart(int16_t index) {
    int32_t size = 0;
    const TCompletePicture* p = Picture(index, &size);
    return p && (TCompletePicture::PictureFlags(p) & kPictHasNumberPart);
}

bool CFormatList::FormatHasFill(int16_t index) {
    int32_t size = 0;
    const TCompletePicture* p = Picture(index, &size);
    return p && TCompletePicture::HasFill(p);
}

bool CFormatList::FormatHasDatePart(int16_t index) {
    int32_t size = 0;
    const TCompletePicture* p = Picture(index, &size);
    return p && (TCompletePicture::PictureFlags(p) & kPictHasDatePart);
}

int32_t CFormatList::GetFormatProperty(int16_t index, uint32_t tag, TValue* out, bool) {
    int32_t size = 0;
    if (tag != kPropValueFormat || !Formats() || index < 1 || index > formats->Count() ||
        formats->SlotFree(index) || !Picture(index, &size))
        return kStatusPropertyRefused;
    // The reference has depth 0 because the format is named from its own list.
    out->AddToList(kTypeFormatReference, FormatReference(0, index), true);
    return 0;
}

int32_t CFormatList::GetStylePropertyForList(const TStyleIndexList* list, uint32_t tag,
                                             TValue* out) {
    // Starting with the refusal makes an empty index list, or one without a usable format, answer
    // as refused. Each format that can be asked then merges its status in through OrResult.
    int32_t result = kStatusPropertyRefused;
    if (!list) return result;
    for (int32_t n = 0; n < list->Count(); ++n) {
        // Positions in the index list count from 0, while the format indexes it holds count from
        // 1.
        const int16_t index = list->At(n);
        if (index < 1 || !Formats() || index > formats->Count() || formats->SlotFree(index))
            continue;
        result = OrResult(GetFormatProperty(index, tag, out, false), result);
    }
    return result;
}

// ---- use counts ----

void CFormatList::UseAt(int16_t index) {
    if (Formats()) formats->UseAt(index);
}

// Gives back one use. Zero, negative, outside and free indexes are ignored, which lets callers
// pass on the result of a failed AddFormat or TransferFormat untested.
void CFormatList::DeleteAt(int16_t index) {
    if (index <= 0 || !Formats() || index > formats->Count() || formats->SlotFree(index)) return;
    // The name goes before the last use does; otherwise it would lead to a free slot. A format
    // added with a name starts with two uses, the caller's and the name's: the first DeleteAt
    // leaves one and keeps the name, the second removes the name and frees the entry.
    if (formats->UseCountAt(index) == 1 && NameIndex(index) != 0)
        RemoveName(static_cast<uint32_t>(index));
    formats->DeleteAt(index);
}

void CFormatList::UseFreeAt(int16_t index, bool use) {
    if (index == 0) return;
    if (use)
        UseAt(index);
    else
        DeleteAt(index);
}

// A missing format counts as 0 uses, so the answer also tells whether the entry is there.
int32_t CFormatList::UseCountAt(int16_t index) {
    if (!Formats() || index < 1 || index > formats->Count() || formats->SlotFree(index)) return 0;
    return formats->UseCountAt(index);
}

void CFormatList::SuspendUseCounts() {
    if (Formats()) formats->SuspendUseCounts();
}

void CFormatList::ResumeUseCounts() {
    if (Formats()) formats->ResumeUseCounts();
}

// ---- adding formats ----

int16_t CFormatList::AddFormat(const TCompletePicture* picture, const CStr* name, int16_t index) {
    // The element is built without its use count, which the entry list keeps in front by itself. A
    // picture of one section with 3 codes and no options has 2 + 7 + 3 = 12 bytes and makes an
    // element of 14.
    if (!picture || !Formats()) return 0;
    const int32_t size = picture->ByteSize();
    // The zero filling matters: the first two bytes are the name index, and 0 marks the entry as
    // unnamed until a name has been added below.
    std::vector<uint8_t> element(static_cast<size_t>(kFormatEntryNameBytes + size), 0);
    std::memcpy(element.data() + kFormatEntryNameBytes, picture, static_cast<size_t>(size));
    const auto bytes = static_cast<uint32_t>(element.size());
    // Observers are held back until the entry has its name; otherwise they could see a named
    // format while it is still unnamed. Both ways out of the function must resume them.
    formats->SuspendNotifications();
    int32_t at = index;
    try {
        if (index == 0) {
            at = formats->InsertInOrder(element.data(), bytes);
        } else {
            // The picture replaced gives back the styles it named, once it is no longer there.
            TCompletePicture* old = CompiledPicture(index);
            try {
                formats->ReplaceAt(index, element.data(), bytes);
            } catch (...) {
                Free(old);
                throw;
            }
            if (old) {
                old->FreeReferences(FormatDocument());
                Free(old);
            }
        }
        if (name && at > 0) {
            // The entry has to exist first, because its index is the key the name is stored with.
            // The name's own index then goes into the entry, and the extra use keeps a named
            // format alive after the caller has given back its own.
            const int32_t nameIndex = AddName(*name, static_cast<uint32_t>(at));
            formats->SetEntryNameIndex(at, static_cast<int16_t>(nameIndex));
            formats->UseAt(at);
            IncDirty();
        }
    } catch (...) {
        formats->ResumeNotifications();
        throw;
    }
    formats->ResumeNotifications();
    return static_cast<int16_t>(at);
}

int16_t CFormatList::AddFormat(const CStr* text, uint16_t notation, const CStr* name) {
    TCompletePicture* compiled =
        TCompletePicture::CompilePictFormat(text, notation, FormatDocument());
    int16_t index = 0;
    try {
        index = AddFormat(compiled, name, 0);
    } catch (...) {
        // The list did not take it: the styles its brackets named are given back.
        if (compiled) compiled->FreeReferences(FormatDocument());
        Free(compiled);
        throw;
    }
    // The entry made a copy of the bytes, so the block goes, but the style uses stay counted
    // because the stored entry now holds them.
    Free(compiled);
    return index;
}

// ---- moving formats between lists ----

int32_t CFormatList::TransferFormat(CFormatList* source, int32_t index, int kind) {
    // The result is an index in this list with one use counted for the caller. Within the same
    // list nothing is copied. An index of 0 or below comes back as it is, so "no format" passes
    // through unchanged.
    if (index <= 0) return index;
    if (source == this) {
        UseAt(static_cast<int16_t>(index));
        return index;
    }
    if (!source || !Formats() || !source->Formats()) return 0;
    return formats->Transfer(source->formats, index, TransferFlagsOfKind(kind));
}

CFormatList* CFormatList::ChainList(int depth) {
    // Depth 0 needs no document. Otherwise each step goes to the inherited document, and the
    // answer is null when the chain ends before the depth is reached: with two documents, depth 1
    // gives the second one's list and depth 2 gives null.
    CMivoDocument* document = FormatDocument();
    if (depth == 0) return this;
    for (int n = 0; n < depth && document; ++n)
        document = document->InheritDocu();
    return document ? document->FormatList() : nullptr;
}

int16_t CFormatList::AquireNamedFormat(const CStr& name, uint16_t search, int16_t list,
                                       CDomain* domain) {
    // The list's own formats come first, so a local format wins over an inherited one or a default
    // of that name. Whichever place the format is found in, the index returned carries one use for
    // the caller.
    if (const int16_t here = FindNamedFormat(name)) {
        UseAt(here);
        return here;
    }
    if (search & 0x1) {
        // Depth 0 was searched above. Reaching the end of the chain or meeting this list again
        // stops the search.
        for (int depth = 1; depth < kIndMaxChainPositions; ++depth) {
            CFormatList* behind = ChainList(depth);
            if (!behind || behind == this) break;
            if (const int16_t there = behind->FindNamedFormat(name))
                return static_cast<int16_t>(TransferFormat(behind, there, kCloneKindCopyIn));
        }
    }
    if (search & 0x2) {
        TStringList pairs(list ? list : kStrListDefaultFormats, domain);
        CStr entryName;
        // The strings come in pairs, name then picture text: 1 and 2, 3 and 4. With 5 strings the
        // loop handles 1 and 3 and stops, so a last name without a text is never read past.
        for (int32_t i = 1; i < pairs.Count(); i += 2) {
            pairs.GetString(i, &entryName);
            if (!entryName.Equal(name, 0)) continue;
            CStr text;
            pairs.GetString(i + 1, &text);
            // Notation 1 is the neutral one: the default texts are written independently of the
            // local language.
            return AddFormat(&text, 1, &entryName);
        }
    }
    return 0;
}

int16_t CFormatList::ResolveFormatReference(const TValue* value) {
    // Format references, strings and tokens of a format list's element can be resolved; anything
    // else gives 0. A nonzero index always refers to this list and has one use counted, which the
    // caller must give back.
    if (!value || value->Type() == kTypeEmpty) return 0;
    if (value->Type() == kTypeFormatReference) {
        const auto reference = static_cast<uint32_t>(value->payload);
        const int depth = static_cast<int>(reference >> kFormatDepthShift);
        const auto index = static_cast<int32_t>(reference & kFormatIndexMask);
        if (depth == 0) {
            if (!Formats()) return 0;
            // The index comes from outside, so it is checked before a use is counted on it.
            formats->CheckIndex(index);
            formats->UseAt(index);
            return static_cast<int16_t>(index);
        }
        CFormatList* behind = ChainList(depth);
        return behind ? static_cast<int16_t>(TransferFormat(behind, index, kCloneKindCopyIn)) : 0;
    }
    // A name is looked for in this list and the inherited ones, because search is 1. The default
    // texts would need bit 0x2 and are not consulted.
    if (CObject* object = value->ObjectPayload(); object && object->IsA(kTypeCStr))
        return AquireNamedFormat(*static_cast<CStr*>(object), 1, 0, nullptr);
    if (value->Type() == kTypeToken) {
        // A token of a format list's element: its part code's payload is the index.
        const auto* token = static_cast<const TToken*>(value);
        CObject* object = token->Object();
        const TValue* part = token->PartCode();
        if (!object || !object->IsA(kCFormatListClassTag) || !part) return 0;
        const auto index = static_cast<int32_t>(part->payload & kFormatIndexMask);
        auto* owner = static_cast<CFormatList*>(object);
        // A token may name the list of any document, not just one of the chain. A foreign format
        // is copied in, while one of this list only gains a use.
        if (owner != this)
            return static_cast<int16_t>(TransferFormat(owner, index, kCloneKindCopyIn));
        if (!Formats()) return 0;
        formats->CheckIndex(index);
        formats->UseAt(index);
        return static_cast<int16_t>(index);
    }
    return 0;
}

int32_t CFormatList::SetDirectProperty(int16_t* slot, uint32_t tag, const TValue* value,
                                       uint16_t flags) {
    if (tag != kPropValueFormat || !slot) return kStatusPropertyRefused;
    // The new format is acquired before the old one is given back. When both are the same entry
    // with a single use, the count goes 1, 2, 1; the other order would drop it to 0 and free the
    // format that is being set.
    const int16_t index = ResolveFormatReference(value);
    // Bit 0x1 of the flags allows an unresolved value, which then clears the slot to 0. Without it
    // the slot and its use stay untouched.
    if (index == 0 && !(flags & 0x1)) return kStatusFormatUnresolved;
    const int16_t old = *slot;
    if (old > 0) DeleteAt(old);
    // The use added by resolving and the one just given back cancel out, so nothing has changed
    // and no change is reported.
    if (index == old) return 0;
    *slot = index;
    return kStatusDoneWithChange;
}

// ---- formatting ----

void CFormatList::ValueToText(int16_t index, double number, CStr* str) {
    int32_t size = 0;
    // An index without a picture falls back to format 1, and if that has none either, to a newly
    // made general format. A number therefore always has a picture to be shown with.
    const int16_t used = Picture(index, &size) ? index : 1;
    TCompletePicture* picture = CompiledPicture(used);
    if (!picture) picture = TCompletePicture::CreateGeneralFormat();
    try {
        TCompletePicture::ValueToText(picture, FormatDocument(), number, str);
    } catch (...) {
        Free(picture);
        throw;
    }
    Free(picture);
}

void CFormatList::ValueToText(int16_t index, double number, uint32_t type, CStr* str) {
    ValueToText(index, number, type, str, nullptr);
}

void CFormatList::ValueToText(int16_t index, double number, uint32_t type, CStr* str,
                              int32_t* fillAt, bool drawn) {
    int32_t size = 0;
    const int16_t used = Picture(index, &size) ? index : 1;
    // The formatter works on a copy that belongs to this call, so it is freed on both ways out.
    TCompletePicture* picture = CompiledPicture(used);
    if (!picture) picture = TCompletePicture::CreateGeneralFormat();
    try {
        TCompletePicture::ValueToText(picture, FormatDocument(), number, type, str, fillAt, drawn);
    } catch (...) {
        Free(picture);
        throw;
    }
    Free(picture);
}

namespace {

// The double of a value stored as one (numbers, dates, durations), or false.
void SetDoubleValue(TValue* value, uint32_t type, double number) {
    // The old payload is released before the new one is set. The number arrives by value, so it is
    // still there even when it was read from that payload.
    value->Dispose();
    value->DoSet(type, &number, sizeof number, false);
}

bool DoubleOfValue(const TValue* value, double* out) {
    // For these three types the payload is the address of a double, not the number itself. Other
    // types must not get as far as the memcpy: a fixed value, for one, keeps its bits in the
    // payload.
    if (!value || !value->payload) return false;
    const uint32_t type = value->Type();
    if (type != kTypeDouble && type != kTypeDateTime && type != kTypeDuration) return false;
    std::memcpy(out, reinterpret_cast<const void*>(value->payload), sizeof *out);
    return true;
}

} // namespace

namespace {

// The run of a number with `copies` fill characters at its (0-based) place.
std::u16string WithCopies(const std::u16string& text, size_t at, int32_t copies) {
    // The character at the place is replaced by the copies. For "a*b" with place 1, three copies
    // give "a***b" and none gives "ab". The place must lie inside the text.
    std::u16string out = text.substr(0, at);
    out.append(static_cast<size_t>(copies), text[at]);
    out.append(text, at + 1, std::u16string::npos);
    return out;
}

Fixed MeasuredWidth(const std::u16string& text, const RStyle* style) {
    // The shape takes the length in bytes, two for each UTF-16 unit. The style is copied because
    // setting it needs a record that can be changed, and the one passed in is const.
    RShape shape(kEncodingUnicode, static_cast<int32_t>(text.size() * 2), text.data(), nullptr,
                 kShapeCopy);
    RStyle drawing(*style);
    shape.SetStyle(drawing.Record());
    return shape.MeasureText(0, nullptr);
}

// Repeats the fill character at `fillAt` (1-based) of the text so that the text fills the
// width in the style: copies are counted from the widths with 3 and 4 copies (or 1 and 2), as
// many as fit; a text as wide as the width or wider has none. A run keeps at most
// kMostRunCharacters characters. A style that cannot measure leaves the one copy.
void FillToWidth(CStr* str, int32_t fillAt, Fixed width, const RStyle* style) {
    std::u16string text = str->ToUTF16();
    if (fillAt < 1 || static_cast<size_t>(fillAt) > text.size()) return;
    const auto at = static_cast<size_t>(fillAt - 1);
    constexpr int32_t kMostRunCharacters = 256;
    // For a text of 7 characters the fill may take 256 - 6 = 250 places. A text beyond the limit
    // makes the unsigned difference wrap; the cast turns it negative, and the clamp below makes it
    // 0.
    const auto room = static_cast<int32_t>(kMostRunCharacters - (text.size() - 1));
    int32_t copies = 0;
    try {
        const Fixed w0 = MeasuredWidth(WithCopies(text, at, 0), style);
        // A text that reaches the width even without its fill character loses that character.
        if (w0 < width) {
            const Fixed w3 = MeasuredWidth(WithCopies(text, at, 3), style);
            if (w3 < width) {
                const Fixed w4 = MeasuredWidth(WithCopies(text, at, 4), style);
                // The difference between 4 and 3 copies is the width one more copy adds. With a
                // width of 100 and measures of 40 and 50 this gives 4 + 50 / 10 = 9 copies.
                // Testing w4 > w3 avoids a division by zero for a character that adds no width.
                copies = w4 < width && w4 > w3 ? 4 + (width - w4) / (w4 - w3) : 3;
            } else {
                const Fixed w1 = MeasuredWidth(WithCopies(text, at, 1), style);
                const Fixed w2 = MeasuredWidth(WithCopies(text, at, 2), style);
                copies = w2 < width ? 2 : w1 <= width ? 1 : 0;
            }
        }
    } catch (CException* e) {
        e->Release();
        return;
    }
    // The upper bound is raised to at least 0, because std::clamp requires that it not lie below
    // the lower one.
    copies = std::clamp<int32_t>(copies, 0, std::max<int32_t>(room, 0));
    *str = WithCopies(text, at, copies).c_str();
}

} // namespace

uint32_t CFormatList::NumberText(const TValue* value, int16_t index, CStr* str, int32_t* fillAt,
                                 int32_t* fixed, double* number, bool drawn) {
    // The type returned tells which result counts, *fixed or *number. Any type besides these two
    // means that the value did not read as a number, and the string is left as it was.
    CMivoDocument* document = FormatDocument();
    const uint32_t type = TArithmetic::ReadNumber(
        value, fixed, number, document ? document->ScanControlChars() : nullptr);
    // The raw 16.16 value is passed on, not the number it stands for: 1.5 arrives as 98304, and
    // kTypeFixed tells the formatter how to read it.
    if (type == kTypeFixed)
        ValueToText(index, *fixed, kTypeFixed, str, fillAt, drawn);
    else if (type == kTypeDouble)
        ValueToText(index, *number, kTypeDouble, str, fillAt, drawn);
    return type;
}

void CFormatList::PictureFormatForNumber(const TValue* value, int32_t, const RStyle*, RShape*,
                                         int32_t* usedWidth, CStr* str, int16_t index, bool,
                                         int32_t* decimalPosition, TCharStyleMetric*,
                                         int32_t* textStyle, int32_t* colour, CTextLayoutRules*,
                                         bool drawn) {
    // The results are cleared before anything can return early, so a caller finds 0 in them even
    // when there is no value or no string.
    if (usedWidth) *usedWidth = 0;
    if (decimalPosition) *decimalPosition = 0;
    if (textStyle) *textStyle = 0;
    if (colour) *colour = 0;
    if (!str || !value) return;
    int32_t fixed = 0, fillAt = -1;
    double number = 0;
    const uint32_t type = NumberText(value, index, str, &fillAt, &fixed, &number, drawn);
    // The styles depend on the section chosen for this very value, so the number just read is used
    // again. A value that is not a number has no section and keeps the zeros.
    if ((type == kTypeFixed || type == kTypeDouble) && (textStyle || colour))
        SectionStyles(index, type, fixed, number, textStyle, colour);
}

void CFormatList::NumberTextToWidth(const TValue* value, int16_t index, int32_t width,
                                    const RStyle* style, CStr* str) {
    if (!str || !value) return;
    int32_t fixed = 0, fillAt = -1;
    double number = 0;
    // A text stretched to a width is drawn: its '?' places keep a digit's width.
    NumberText(value, index, str, &fillAt, &fixed, &number, true);
    // fillAt stays at -1 when the text has no fill character, and the text then keeps its natural
    // width.
    if (fillAt > 0 && style && width > 0) FillToWidth(str, fillAt, width, style);
}

void CFormatList::SectionStyles(int16_t index, uint32_t type, int32_t fixed, double number,
                                int32_t* textStyle, int32_t* colour) {
    int32_t size = 0;
    const TCompletePicture* picture = Picture(index, &size);
    // There is no falling back to format 1 here, unlike in ValueToText: without a picture both
    // results stay as the caller set them.
    if (!picture) return;
    TNumberPicture section;
    const bool chosen =
        TCompletePicture::GetPictFormat(picture, type, fixed, number, &section, false);
    if (chosen && textStyle && (section.header[5] & kSectionTextStyle))
        *textStyle = section.textStyle;
    if (!colour) return;
    if (chosen && (section.header[5] & kSectionFillStyle)) {
        *colour = section.fillStyle;
        return;
    }
    // A section without a colour of a picture whose other sections have one shows the text
    // in no colour of its own: the caller keeps the colour it would draw with.
    if (TCompletePicture::NamesFillStyle(picture)) *colour = -1;
}

void CFormatList::PictureFormatForDate(const TValue* value, int32_t, const RStyle*, RShape*,
                                       int32_t* usedWidth, CStr* str, int16_t index, bool,
                                       int32_t* decimalPosition, int32_t, CTextLayoutRules*) {
    if (usedWidth) *usedWidth = 0;
    if (decimalPosition) *decimalPosition = 0;
    double days = 0;
    // A plain double would also pass DoubleOfValue, so it is refused by its type: only dates and
    // durations are formatted here.
    if (!str || !DoubleOfValue(value, &days) || value->Type() == kTypeDouble) return;
    ValueToText(index, days, value->Type(), str);
}

uint32_t CFormatList::RoundNumber(int16_t index, uint32_t valueType, double* number,
                                  const int32_t* fixed) {
    int32_t size = 0;
    const TCompletePicture* picture = Picture(index, &size);
    // 0 is not a value type here but the sign that nothing was rounded; the value method below
    // tests for it before it writes anything back.
    if (!picture || !number) return 0;
    return TCompletePicture::RoundNumber(picture, valueType, number, fixed ? *fixed : 0);
}

void CFormatList::RoundNumber(int16_t index, TValue* value) {
    if (!value || value->Type() == kTypeEmpty) return;
    // Text is left alone, even when it could be read as a number.
    if (CObject* object = value->ObjectPayload(); object && object->IsA(kTypeCStr)) return;
    const uint32_t type = value->Type();
    double number = 0;
    if (type == kTypeFixed) {
        const auto fixed = static_cast<int32_t>(value->payload);
        const uint32_t rounded = RoundNumber(index, kTypeFixed, &number, &fixed);
        if (rounded == kTypeDouble) SetDoubleValue(value, kTypeDouble, number);
        return;
    }
    if (DoubleOfValue(value, &number)) {
        // A date or duration keeps its type; only the double behind it is replaced.
        if (RoundNumber(index, type, &number, nullptr) != 0) SetDoubleValue(value, type, number);
        return;
    }
    // What is left are numbers stored in other forms. ReadNumber brings them to fixed or double,
    // and values of another kind stay unchanged.
    if (value->Kind() != kKindNumber) return;
    CMivoDocument* document = FormatDocument();
    int32_t fixed = 0;
    const uint32_t read = TArithmetic::ReadNumber(
        value, &fixed, &number, document ? document->ScanControlChars() : nullptr);
    // Gives the rounding both forms of the same number: a fixed 98304 is 98304 / 65536 = 1.5.
    if (read == kTypeFixed) number = fixed / 65536.0;
    if (read != kTypeFixed && read != kTypeDouble) return;
    const uint32_t rounded = RoundNumber(index, read, &number, &fixed);
    // The value is written back as fixed when it stays exact in that form, otherwise as a double.
    // An answer of 0, for a missing picture, leaves it untouched.
    if (rounded == kTypeFixed) {
        value->Dispose();
        value->Set(kTypeFixed, static_cast<uint32_t>(fixed));
    } else if (rounded != 0) {
        SetDoubleValue(value, kTypeDouble, number);
    }
}

// ---- matching typed text ----

bool CFormatList::MatchesFormat(int16_t index, const char16_t* text, TValue* value, bool flag) {
    // Only whether the text matches is passed on; how loosely it did is dropped.
    // AcquireMatchingFormat is the one that weighs the penalties.
    int32_t size = 0;
    const TCompletePicture* picture = Picture(index, &size);
    if (!picture) return false;
    int32_t penalty = 0;
    return TCompletePicture::MatchesFormat(picture, text, &penalty, FormatDocument(), value, flag);
}

int32_t CFormatList::AcquireMatchingFormat(const char16_t* text, TValue* out) {
    int32_t best = 0;
    // A lower score is a closer match, and a match of 10000 or more is never taken. Both loops
    // stop at 0, since nothing can be closer.
    int32_t bestScore = 10000;
    TValue scratch;
    for (int depth = 0; bestScore > 0 && depth < kIndMaxChainPositions; ++depth) {
        CFormatList* list = ChainList(depth);
        // Nearer lists come first and a later format must be strictly better, so a tie stays with
        // the nearer list and the lower index. Scores of 50, 50 and 10 choose the first format,
        // skip the second and then change to the third.
        if (!list || (depth > 0 && list == this) || !list->Formats()) break;
        CFormatDataList* entries = list->Formats();
        for (int32_t i = 1; i <= entries->Count() && bestScore > 0; ++i) {
            int32_t size = 0;
            const TCompletePicture* picture = entries->EntryPicture(i, &size);
            if (!picture) continue;
            int32_t score = 0;
            TValue read;
            if (!TCompletePicture::MatchesFormat(picture, text, &score, list->FormatDocument(),
                                                 &read, true) ||
                score >= bestScore)
                continue;
            // The reading of the chosen format is the one handed out.
            const int32_t here = TransferFormat(list, i, kCloneKindCopyIn);
            if (here <= 0) continue;
            // The earlier choice is given back only after the new one is held. A format copied in
            // from another list just for that choice disappears again when nothing else uses it.
            if (best > 0) DeleteAt(static_cast<int16_t>(best));
            best = here;
            bestScore = score;
            scratch = read;
        }
    }
    // Without a match the caller's value is left as it was and the result is 0. Otherwise the
    // index carries one use for the caller.
    if (best > 0 && out) *out = scratch;
    return best;
}

// ---- merging and repair ----

int32_t CFormatList::MergeStyle(TMessage*, int16_t index, int16_t* out) {
    CStr name;
    int32_t size = 0;
    const TCompletePicture* picture = Picture(index, &size);
    // A missing or unnamed format returns before *out is written. The return value is 0 in all
    // cases, so only *out tells whether an equal format was found.
    if (!picture || !Name(index, &name)) return 0;
    *out = 0;
    uint16_t code = 0;
    for (int32_t i = FindName(name, 0, &code); i; i = FindName(name, i, &code)) {
        const auto other = static_cast<int16_t>(GetNameKey(i));
        if (other == index || other <= 0) continue;
        int32_t otherSize = 0;
        const TCompletePicture* candidate = Picture(other, &otherSize);
        // Among the formats found under this name, only one with a byte for byte equal picture can
        // take its place. Both lie in the same document, so their style indexes can be compared
        // directly.
        if (!SamePicture(candidate, otherSize, picture, size)) continue;
        for (int32_t k = UseCountAt(index); k > 1; --k)
            UseAt(other);
        DeleteAt(index);
        *out = other;
        break;
    }
    return 0;
}

int32_t CFormatList::Repair() {
    bool named = false;
    // The first pass only looks for one of the old currency names. Without any, no picture is
    // touched; with one, the second pass goes through all the entries, whatever their names.
    for (int32_t i = 1; Formats() && i <= formats->Count() && !named; ++i) {
        CStr name;
        if (!Name(static_cast<int16_t>(i), &name)) continue;
        for (const char16_t* old : kOldCurrencyNames)
            named = named || name.Equal(CStr(old), 0);
        named = named ||
                name.Equal(kOldCurrencyNameBytes, sizeof kOldCurrencyNameBytes, kEncodingNone, 0);
    }
    if (!named) return 0;
    int32_t changed = 0;
    for (int32_t i = 1; i <= formats->Count(); ++i) {
        uint32_t bytes = 0;
        // Free slots and entries with a bare name index are passed over before any bytes are asked
        // for. The pictures are then changed in place, so the elements keep their size.
        if (formats->SlotFree(i) || formats->ElementSize(i) <= kFormatEntryNameBytes) continue;
        uint8_t* p = formats->EntryBytesForChange(i, &bytes);
        if (p && bytes > static_cast<uint32_t>(kFormatEntryNameBytes))
            changed += reinterpret_cast<TCompletePicture*>(p + kFormatEntryNameBytes)
                           ->RemoveNegativeExponents();
    }
    if (changed != 0) {
        SetNitDirty();
        Changed(0, true);
    }
    return changed;
}

// ---- format changes of the home document ----

void CFormatList::AddOrRemoveFormatsToHomeDocu(const TFormatConversion* info) {
    if (!info) return;
    // Removals run before additions, so a format that is to be replaced under the same name is out
    // of the way when its new picture is added.
    for (const uint32_t type : {kResTypeRemovedFormats, kResTypeAddedFormats}) {
        TResourceIterator resources(type, false);
        RItem item;
        while (resources.PlusPlus(item)) {
            TItemStream stream(&item);
            ApplyFormatChanges(&stream, type == kResTypeRemovedFormats, info->fromFormat);
            item = RItem();
        }
    }
}

namespace {

// The text of a picture as the format-change resources write it.
constexpr uint16_t kFormatChangeNotation =
    kDecompileNeutral | kDecompileApostrophe | kDecompileStyleNames;

// Compares what the picture would be written as, not its bytes. Two pictures that are compiled
// differently but give the same text count as the same format.
bool PictureReadsAs(const TCompletePicture* picture, const CStr& text, CMivoDocument* document) {
    CStr written;
    TCompletePicture::DecompilePictFormat(picture, &written, kFormatChangeNotation, document);
    return written.Equal(text, 0);
}

} // namespace

void CFormatList::ApplyFormatChanges(TStream* resource, bool remove, uint16_t oldVersion) {
    if (!resource || !Formats()) return;
    // The resource starts with two 16-bit values, version and string count, which is why 4 bytes
    // must be there.
    if (!resource->BytesAvailable(4)) ThrowError(kStatusBadFormatResource);
    uint16_t version = 0;
    int16_t count = 0;
    *resource >> version >> count;
    // The changes apply only to data older than the resource: with version 5, data of format 4 is
    // changed while 5 and later are left alone.
    if (oldVersion >= version || count <= 0) return;
    CMivoDocument* document = FormatDocument();
    // The count is one of strings, two for each format. A count of 5 gives the pairs at 0 and 2,
    // and the odd last string is ignored.
    for (int16_t k = 0; k + 1 < count; k += 2) {
        TempRef<CStr> name(new CStr), text(new CStr);
        try {
            name->Unflatten(resource, 0, 0, 0);
            text->Unflatten(resource, 0, 0, 0);
        } catch (CException* e) {
            e->Release();
            ThrowError(kStatusBadFormatResource);
        }
        const int16_t named = FindNamedFormat(*name.Get());
        int32_t size = 0;
        const TCompletePicture* picture = named ? Picture(named, &size) : nullptr;
        if (remove) {
            CStr entryName;
            // A format is removed only if both its name and its picture still agree with the
            // resource. One that kept the name but got another picture stays.
            if (picture && Name(named, &entryName) && entryName.Equal(*name.Get(), 0) &&
                PictureReadsAs(picture, *text.Get(), document))
                DeleteAt(named);
            continue;
        }
        bool present = false;
        if (CStr entryName; named && Name(named, &entryName) && entryName.Equal(*name.Get(), 0))
            present = true;
        // When the name is not there, the pictures are searched as well, with or without a name: a
        // format that already reads the same keeps this one from being added again.
        for (int32_t i = 1; i <= formats->Count() && !present; ++i) {
            const TCompletePicture* p = Picture(static_cast<int16_t>(i), &size);
            present = p && PictureReadsAs(p, *text.Get(), document);
        }
        // AddFormat counts one use for the caller and one for the name. Giving back the first
        // leaves the format held by its name alone.
        if (!present) DeleteAt(AddFormat(text.Get(), 1, name.Get()));
    }
}

// ---- defaults and the user-interface list ----

void CFormatList::InitList(int16_t list) {
    // A nonzero argument names a string list of name and text pairs, which fills the list. With 0
    // a single format is taken over from the next document in the chain instead.
    if (list != 0) {
        TStringList pairs(list, nullptr);
        CStr name, text;
        for (int32_t i = 1; i < pairs.Count(); i += 2) {
            pairs.GetString(i, &name);
            pairs.GetString(i + 1, &text);
            DeleteAt(AddFormat(&text, 1, &name));
        }
        return;
    }
    CFormatList* inherited = ChainList(1);
    if (!inherited || inherited == this || !inherited->Formats()) return;
    // Format 1 of the inherited list is taken unless it is the old date format, recognised by its
    // name and by not being general. Then the first general format is looked for, and if there is
    // none, format 1 is taken after all.
    int16_t chosen = 1;
    CStr firstName;
    int32_t size = 0;
    const TCompletePicture* first = inherited->Picture(1, &size);
    if (inherited->Name(1, &firstName) && first && !TCompletePicture::IsGeneralFormat(first)) {
        bool oldDate = false;
        for (const char16_t* old : kOldDateFormatNames)
            oldDate = oldDate || firstName.Equal(CStr(old), 0);
        if (oldDate) {
            CFormatDataList* theirs = inherited->Formats();
            for (int32_t i = 1; i <= theirs->Count(); ++i) {
                const TCompletePicture* p = theirs->EntryPicture(i, &size);
                if (p && TCompletePicture::IsGeneralFormat(p)) {
                    chosen = static_cast<int16_t>(i);
                    break;
                }
            }
        }
    }
    // The use counted by the transfer is given back, so a named format is then held by its name
    // only. A failed transfer gives 0, which DeleteAt ignores.
    DeleteAt(static_cast<int16_t>(TransferFormat(inherited, chosen, kCloneKindCopyIn)));
    nodeFlags |= kNodeFlagInherited;
}

CIndList* CFormatList::AcquireUIList(uint16_t) {
    // The list is built on the first call and then kept. Each call adds a reference for its
    // caller, who must release it; the destructor gives back the one held here.
    if (!uiList && Formats()) {
        // Link the chain: this list, then the lists of the inherited documents.
        CFormatDataList* last = formats;
        for (int depth = 1; depth < kIndMaxChainPositions; ++depth) {
            CFormatList* behind = ChainList(depth);
            if (!behind || !behind->Formats() || behind == this) break;
            last->SetNextList(behind->formats);
            last = behind->formats;
        }
        // Ends the chain explicitly, so that a link left from an earlier chain cannot lead
        // further. This must come before the index list is built, because that list follows the
        // links.
        last->SetNextList(nullptr);
        uiList = new CIndList(nullptr, formats, 0, kUIListFlags, 0, 0);
        // The filter has to be in place for the rebuild: it decides which formats are shown and
        // how they are sorted.
        uiList->SetFilter(&FormatUIListFilter);
        uiList->RebuildIndirection();
    }
    if (uiList) uiList->AddRef();
    return uiList;
}

// ---- storage and cloning ----

void CFormatList::FlattenExtra(int16_t phase, void* parameterBlock) {
    CMivoComponent::FlattenExtra(phase, parameterBlock);
    // Every list is made with its entries: a stored one without them, or whose entries field
    // names an object of another class, is damaged.
    if (phase == kFlattenReadExtra && (!formats || !formats->IsA(kCFormatDataListClassTag)))
        ThrowError(kStatusBadCluster);
    if (phase == kFlattenConvertFormat) {
        const auto* info = static_cast<const TFormatConversion*>(parameterBlock);
        if (!info) return;
        // Older versions kept entries without a picture; one held only by its name goes.
        if (info->fromFormat < kFormatVersionPictureEntries && Formats()) {
            for (int32_t i = 1; i <= formats->Count(); ++i)
                if (!formats->SlotFree(i) && formats->ElementSize(i) <= kFormatEntryNameBytes &&
                    formats->UseCountAt(i) == 1)
                    DeleteAt(static_cast<int16_t>(i));
        }
        CMivoDocument* document = FormatDocument();
        // Only a home document, one that inherits from no other, gets the format changes from the
        // resources. The others reach those formats through the chain.
        if (document && !document->InheritDocu()) AddOrRemoveFormatsToHomeDocu(info);
        return;
    }
    if (phase < kFlattenClusterRead) return;
    if (phase == kFlattenClusterRead || phase == kFlattenNewHead) {
        Attach();
        // A list read without any entry gets the inherited format 1, provided there is another
        // list behind it.
        if (phase == kFlattenClusterRead && formats && formats->Count() == 0) {
            if (CFormatList* inherited = ChainList(1); inherited && inherited != this)
                DeleteAt(static_cast<int16_t>(TransferFormat(inherited, 1, kCloneKindCopyIn)));
        }
        // The flags are compared before and after, so FlagsChanged is called only for a list that
        // was stored with other flags.
        const uint16_t before = ComponentFlags();
        SetComponentFlags(
            static_cast<uint16_t>((before & ~kCompExpandable) | kCompListsOwnEntries));
        if (ComponentFlags() != before) FlagsChanged();
    }
}

CObject* CFormatList::Clone(TClonePB* pb) {
    // A format list given to be filled (a fresh one of another document) takes the copy too.
    CFormatList* given = pb->phase == 0 && CObject::IsA(pb->result, kCFormatListClassTag)
                             ? static_cast<CFormatList*>(pb->result)
                             : nullptr;
    // A list handed in is filled only when it is a different one and still empty, because the
    // copies must land on the same indexes as here.
    if (given && (given == this || (given->Formats() && given->formats->Count() > 0)))
        given = nullptr;
    // Later phases, and a result that cannot be filled here, go to the base component. Only phase
    // 0 copies formats.
    if (pb->phase != 0 || (pb->result && !given)) return CMivoComponent::Clone(pb);
    if (pb->value1 != 0 && pb->value1 != kClonePurposePiece) ThrowError(kStatusCloneRequestRefused);
    auto* clone = given ? given : new CFormatList(pb->destination, 0);
    CFormatDataList* theirs = clone->Formats();
    const int32_t n = Formats() ? formats->Count() : 0;
    // Placeholders keep the indexes in line; indexes freed here are freed there.
    const uint8_t placeholder[kFormatEntryNameBytes] = {};
    // Every index must exist before the transfers replace the entries. With formats at 1 and 3 and
    // a free slot at 2, three placeholders go in, the second is freed, and 1 and 3 are then filled
    // at their old places.
    for (int32_t i = 1; i <= n; ++i)
        theirs->InsertInOrder(placeholder, sizeof placeholder);
    for (int32_t i = 1; i <= n; ++i)
        if (formats->SlotFree(i)) theirs->DeleteAt(i);
    for (int32_t i = 1; i <= n; ++i) {
        if (formats->SlotFree(i)) continue;
        const auto index =
            static_cast<int16_t>(clone->TransferFormat(this, i, kCloneKindKeepIndex));
        // AddFormat counted a use for the name on top of the one the placeholder had. Giving one
        // back leaves the named format held by its name.
        if (index > 0 && clone->NameIndex(index)) clone->DeleteAt(index);
    }
    pb->result = clone;
    return clone;
}

// ---- format references ----

namespace {

// The clone phase in which copied values are carried over into the clone's document.
constexpr int16_t kClonePhaseLast = 3;

// The list a flattening format reference belongs to: its owning object's document's.
CFormatList* ContextList(CObject* context) {
    // Null when the object is in no document or in one of another class. The operations that need
    // a list then leave the reference as it is.
    CDocument* document = context ? context->SearchDocument() : nullptr;
    if (!document || !document->IsA(kCMivoDocumentClassTag)) return nullptr;
    return static_cast<CMivoDocument*>(document)->FormatList();
}

// A format reference is stored as 4 bytes, as a 32-bit number is.
uint32_t AsFourBytes(int32_t operation, void* block) {
    // The operation decides which structure the block is: swaps bring a TSwapBlock, the rest a
    // TFlattenBlock. Casting before this test would read the wrong fields.
    if (operation == kOpSwapOne || operation == kOpSwapArray) {
        // The type is changed in a copy of the block, so the caller's stays as it was. The array
        // bit is carried over so that arrays of references are still swapped as arrays.
        TSwapBlock wide = *static_cast<TSwapBlock*>(block);
        wide.typeId = kTypeUInt32 | (wide.typeId & kTypeArrayBit);
        return DefaultSmallTypeManager(operation, &wide);
    }
    // Here the value itself poses as a 32-bit number while the default manager works. Its type
    // must be put back on both ways out, or the reference would remain a plain number.
    TSimpleValue* value = static_cast<TFlattenBlock*>(block)->value;
    const uint32_t type = value->typeId;
    value->typeId = kTypeUInt32;
    uint32_t answer = kManagerNotHandled;
    try {
        answer = DefaultSmallTypeManager(operation, block);
    } catch (...) {
        value->typeId = type;
        throw;
    }
    value->typeId = type;
    return answer;
}

// The name of the format a reference names, seen from the owning object's document (a new
// string, or null).
CStr* ReferencedName(CObject* context, uint32_t reference) {
    // The depth is counted from the owning object's document, so the same reference can name
    // different formats when it is seen from different documents.
    CFormatList* list = ContextList(context);
    CFormatList* at =
        list ? list->ChainList(static_cast<int>(reference >> kFormatDepthShift)) : nullptr;
    return at ? at->Name(static_cast<int16_t>(reference & kFormatIndexMask), nullptr) : nullptr;
}

uint32_t FormatReferenceTypeManager(int32_t operation, void* block) {
    switch (operation) {
    case kOpKind:
        return kFormatReferenceKind;
    case kOpEqual:
        // Equal to the same reference, and to the name of the format it names.
        return CompareNamedReference(static_cast<TCompareBlock*>(block), kTypeFormatReference,
                                     ReferencedName);
    case kOpPromote:
        // To text (or no type in particular): the format's name.
        return PromoteNamedReference(static_cast<TConvertBlock*>(block), ReferencedName);
    case kOpFlattenSize: {
        auto* b = static_cast<TFlattenBlock*>(block);
        // Without an owning object there is no list the reference could belong to, so its size is
        // answered as 0.
        if (!b->context) {
            b->result = 0;
            return kManagerHandled;
        }
        return AsFourBytes(operation, block);
    }
    case kOpFlattenToStream:
    case kOpFlattenToHandle: {
        // A stored reference names the storing document's own list.
        auto* b = static_cast<TFlattenBlock*>(block);
        // Storing changes the lists: the stored copy holds a use of its own. A reference of depth
        // 1 and index 7 is first copied into this document's list, and if it lands there at 12,
        // depth 0 and index 12 are written.
        CFormatList* list = ContextList(b->context);
        if (list && b->value) {
            const auto reference = static_cast<uint32_t>(b->value->payload);
            const int depth = static_cast<int>(reference >> kFormatDepthShift);
            const auto index = static_cast<int32_t>(reference & kFormatIndexMask);
            int32_t local = index;
            if (depth == 0)
                list->UseAt(static_cast<int16_t>(index));
            else if (CFormatList* behind = list->ChainList(depth))
                local = list->TransferFormat(behind, index, kCloneKindCopyIn);
            b->value->payload = FormatReference(0, local);
        }
        return operation == kOpFlattenToStream ? AsFourBytes(operation, block)
                                               : DefaultSmallTypeManager(operation, block);
    }
    case kOpCloneFlattened: {
        // A copied element still names the cloned object's list: in the clone's last phase its
        // format moves into the list of the clone's document and the element names it there.
        auto* b = static_cast<TCloneFlattenedBlock*>(block);
        // The reference is the last 4 bytes of the element, so shorter data cannot hold one. In
        // earlier clone phases nothing is carried over yet.
        if (!b || !b->data || b->length < 4 || !b->clone || b->clone->phase != kClonePhaseLast)
            return kManagerHandled;
        CFormatList* from = ContextList(b->source);
        CFormatList* to = ContextList(b->destination);
        if (!from || !to) return kManagerHandled;
        auto* bytes = static_cast<uint8_t*>(b->data->Lock()) + b->length - 4;
        uint32_t reference = 0;
        std::memcpy(&reference, bytes, 4);
        if ((reference >> kFormatDepthShift) != 0) return kManagerHandled;
        // Within one document this just counts one more use for the copied element. Between two
        // documents the format is copied, or an equal one found, and the element gets the index it
        // has there.
        const int32_t local = to->TransferFormat(
            from, static_cast<int16_t>(reference & kFormatIndexMask), kCloneKindCopyIn);
        reference = FormatReference(0, local);
        std::memcpy(bytes, &reference, 4);
        return kManagerHandled;
    }
    case kOpReleaseFlattened: {
        // A discarded element gives its use back to the list of its object's document.
        auto* b = static_cast<TCloneFlattenedBlock*>(block);
        if (!b || !b->data || b->length < 4) return kManagerHandled;
        CFormatList* list = ContextList(b->destination);
        if (!list) return kManagerHandled;
        uint32_t reference = 0;
        std::memcpy(&reference, static_cast<const uint8_t*>(b->data->Lock()) + b->length - 4, 4);
        // Gives back the use that was counted when the element was stored or cloned. A reference
        // with a depth above 0 holds no use in this list, so nothing is given back for it.
        if ((reference >> kFormatDepthShift) == 0)
            list->DeleteAt(static_cast<int16_t>(reference & kFormatIndexMask));
        return kManagerHandled;
    }
    case kOpUnflattenFromStream:
    case kOpSwapOne:
    case kOpSwapArray:
        return AsFourBytes(operation, block);
    default:
        return DefaultSmallTypeManager(operation, block);
    }
}

TTypeRegistrator sFormatReferenceType(kTypeFormatReference, &FormatReferenceTypeManager);

// Documents get their format list made here: the home document (inheriting from none) gets the
// default formats, any other one its inherited document's format 1.
class TDocumentFormatLists final : public IDocumentFormatLists {
public:
    CFormatList* MakeFormatList(CMivoDocument* document) override {
        // The order matters: InitList compiles texts for the list's document and looks up the
        // inherited list through it, so the document has to be known before the list is filled.
        auto* list = new CFormatList(nullptr, 0);
        list->SetFormatDocument(document);
        document->SetFormatList(list);
        list->InitList(document->InheritDocu() ? 0 : kStrListDefaultFormats);
        return list;
    }
    void FreeFormatList(CFormatList* list) override { list->Release(); }
};

TDocumentFormatLists sDocumentFormatLists;

// The format list as a component of its document: its cluster holds it, the document one
// reference more (given back through the document's format lists).
CObject* MakeDocuFormatList(CObject* home, CMivoDocument* document) {
    // The new list is still empty here, unlike the one MakeFormatList gives; InitDocuFormatList
    // fills it in a separate step, when the document is already set.
    auto* list = new CFormatList(home, 0);
    if (document) {
        list->SetFormatDocument(document);
        list->AddRef();
        document->SetFormatList(list);
    }
    return list;
}

void InitDocuFormatList(CObject* list, CMivoDocument*, int16_t resource) {
    static_cast<CFormatList*>(list)->InitList(resource);
}

void JoinDocuFormatList(CObject* list, CMivoDocument* document) {
    // The document's reference; joining the list it holds already gives the old one back.
    list->AddRef();
    document->SetFormatList(static_cast<CFormatList*>(list));
}

// Lists written before 4.1 have their old currency pictures mended when they are opened.
void RepairDocuFormatList(CMivoDocument* document) {
    // A document without a format list has nothing to mend.
    if (CFormatList* list = document->FormatList()) list->Repair();
}

struct TFormatListsInstaller {
    // Runs during static initialization, through the single object defined with the type.
    // sDocumentFormatLists stands earlier in the same source, so it is already constructed when
    // its address is handed over.
    TFormatListsInstaller() {
        SetDocumentFormatLists(&sDocumentFormatLists);
        CMivoDocument::SetFormatListRepair(&RepairDocuFormatList);
        CComponentList::RegisterKind(
            {kCFormatListClassTag, &MakeDocuFormatList, &InitDocuFormatList, &JoinDocuFormatList});
    }
} sFormatListsInstaller;

} // namespace
