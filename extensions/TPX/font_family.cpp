/*
 * Groups the typefaces of one family into slots by style-name atom and answers lists, lookups and
 * style matches, mostly through the first typeface of each slot. Adding and removing typefaces
 * only marks the order stale; methods that depend on order call SortStyles first, so positions
 * agree between them. The slots hold plain pointers, so each path that lets a typeface go also
 * clears that typeface's pointer back to the family. The free functions are helpers for lists that
 * show families and their styles.
 */
#include "extensions/TPX/font_family.h"

#include "core/collections/collection_interfaces.h"
#include "core/collections/collection_service.h"
#include "core/kernel/exception.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/services/atoms.h"
#include "core/strings/str.h"
#include "extensions/TPX/font_best_match.h"
#include "graphics/typography/font_handler.h"
#include "extensions/TPX/font_ordering.h"
#include "host/fonts/face_record.h"
#include "extensions/TPX/module_services.h"
#include "extensions/TPX/style_match.h"
#include "extensions/TPX/tpx_service.h"
#include "extensions/TPX/type_faces_list_provider.h"
#include "extensions/TPX/win_type_face.h"
#include "runtime/application/selections/selection.h"

#include <algorithm>
#include <vector>

namespace TPX {

namespace {

// The module's string table, else the program's (the family's names are atoms of it).
Sorvex::IStringAtoms* NameTable() {
    Sorvex::IStringAtoms* own = StringAtoms();
    return own ? own : AcquireStringAtoms();
}

} // namespace

XWinFontFamily::XWinFontFamily(uint32_t atom, XWinFontService* owner)
    : service(owner), familyAtom(atom) {}

// The typefaces may live on, so none may keep a pointer to the family. After ServiceGone the slots
// are empty and the loop touches no typeface, which matters because those may be gone by then.
XWinFontFamily::~XWinFontFamily() {
    observers.DeleteAll();
    for (auto& slot : slots)
        for (XWinTypeFace* face : slot)
            face->SetFamily(nullptr);
}

void XWinFontFamily::ServiceGone() {
    service = nullptr;
    for (auto& slot : slots)
        for (XWinTypeFace* face : slot)
            face->SetFamily(nullptr);
    // Cleared before the observers hear of it, so one that reads the list at once finds no
    // elements rather than pointers that may soon be dead.
    slots.clear();
    icon = 0;
    observers.AllChanged();
}

void XWinFontFamily::AddToFamily(XWinTypeFace* face) {
    if (!face) ThrowError(kStatusFontNoObject);
    const uint32_t style = face->TypeFaceAtom();
    face->SetFamily(this);
    // front() needs no check here or elsewhere, because no slot stays empty: one is made with its
    // first typeface and erased with its last. A typeface that joins an existing slot returns
    // early, since the slot's name, icon and place come from its first typeface.
    for (auto& slot : slots) {
        if (slot.front()->TypeFaceAtom() == style) {
            slot.push_back(face);
            return;
        }
    }
    slots.push_back({face});
    // 0 means no icon yet. The first slot sets it, a slot with the same icon leaves it, and a
    // different one turns it into kIconMixedFamily.
    if (icon == 0)
        icon = face->IconId();
    else if (icon != face->IconId())
        icon = kIconMixedFamily;
    sorted = false;
    observers.AllChanged();
}

// The answer is about the family and not the face: a face that is not a member changes nothing,
// and the result still tells whether slots are left.
bool XWinFontFamily::RemoveFromFamily(XWinTypeFace* face) {
    for (size_t i = 0; i < slots.size(); ++i) {
        auto& slot = slots[i];
        auto at = std::find(slot.begin(), slot.end(), face);
        if (at == slot.end()) continue;
        slot.erase(at);
        face->SetFamily(nullptr);
        if (slot.empty()) {
            slots.erase(slots.begin() + std::ptrdiff_t(i));
            // Slots that share one icon still share it after a loss, so only a mixed family needs
            // a new look: icons A, A, B become A when the slot with B goes.
            if (icon == kIconMixedFamily) RecomputeIcon();
        }
        // Marked even if the slot remains, because its first typeface may have been the one
        // removed and the next one now stands for it.
        sorted = false;
        observers.AllChanged();
        // Going on is not possible: after the slot is erased, the reference to it no longer names
        // it.
        break;
    }
    return slots.empty();
}

void XWinFontFamily::RecomputeIcon() {
    icon = 0;
    for (const auto& slot : slots) {
        const int16_t own = slot.front()->IconId();
        if (icon == 0)
            icon = own;
        else if (icon != own)
            icon = kIconMixedFamily;
    }
}

// Sorts a list of style records, one for each slot's first typeface, and then moves the slots into
// the same order. While the service is missing or the sort fails, `sorted` stays false, so the
// next reader tries again.
void XWinFontFamily::SortStyles() {
    if (sorted) return;
    XTPXServiceImpl* typography = XTPXServiceImpl::Instance();
    if (!typography) return; // the order stays until the typography service is there
    std::vector<TStyleMember> members;
    members.reserve(slots.size());
    for (auto& slot : slots)
        members.push_back(slot.front()->StyleMember());
    if (!SortFamilyMembers(members, typography)) return;
    std::vector<std::vector<XWinTypeFace*>> ordered;
    ordered.reserve(slots.size());
    // Each record is traced back to its slot by the typeface pointer. With slots A, B, C and
    // sorted order C, A, B, the first pass moves C's slot out and leaves an empty vector behind;
    // hence the empty test before front() in later passes.
    for (const TStyleMember& m : members)
        for (auto& slot : slots)
            if (!slot.empty() && static_cast<IFontAccess*>(slot.front()) == m.face) {
                ordered.push_back(std::move(slot));
                break;
            }
    slots = std::move(ordered);
    sorted = true;
}

// Sorting comes first so that the index means the same slot as in the other list answers. The
// reference holds only until the slots are next changed or sorted.
const std::vector<XWinTypeFace*>& XWinFontFamily::Slot(int32_t index) {
    SortStyles();
    CheckIndex(index);
    return slots[size_t(index)];
}

void XWinFontFamily::CheckIndex(int32_t index) {
    if (index < 0 || size_t(index) >= slots.size()) ThrowError(kStatusFontIndexRange);
}

// A null `out` asks for the count, so a caller can size its buffer and call again. With 5 slots
// and `max` 3, the first 3 atoms are written and 3 is returned.
int32_t XWinFontFamily::GetTypeFaceAtoms(uint32_t* out, int32_t max) {
    SortStyles();
    if (!out) return int32_t(slots.size());
    int32_t copied = 0;
    for (size_t i = 0; i < slots.size() && copied < max; ++i)
        out[copied++] = slots[i].front()->TypeFaceAtom();
    return copied;
}

void XWinFontFamily::GetIcon(TResSpec* out) {
    if (!out) ThrowError(kStatusFontNoObject);
    *out = TResSpec{};
    if (icon == 0) return;
    out->id = icon;
    CDomain* domain = ModuleDomain();
    // kModuleDomainEnded is a marker and not a domain to be used, so the spec gets null in its
    // place.
    out->domain = domain == kModuleDomainEnded ? nullptr : domain;
}

IVLUnknown* XWinFontFamily::AcquireMatchingInstance(uint32_t typeFaceAtom, const int32_t* styleBits,
                                                    int32_t reserved, const TGUID& iid) {
    // First the wanted bits, then the unwanted ones. A null pointer gives 0 and 0, no preference
    // at all, while a pointer to 0 gives 0 and all ones, which asks for a member without style
    // bits.
    const int32_t bits[2] = {styleBits ? *styleBits : 0, styleBits ? ~*styleBits : 0};
    TFontBestMatch search(typeFaceAtom, bits, int16_t(reserved), nullptr, NameTable());
    if (typeFaceAtom) {
        CollectFontInstances(search);
    } else {
        // No style name asked for: among equally good members the plainest is the one meant
        // (the Book face of a family whose lightest face sorts first), not the first in order.
        SortStyles();
        std::vector<TStyleMember> members;
        members.reserve(slots.size());
        for (auto& slot : slots)
            members.push_back(slot.front()->StyleMember());
        // The weight taken as plain follows the request: bold if the bold bit is wanted, regular
        // otherwise, also when no style bits were given.
        OrderByPlainness(members, XTPXServiceImpl::Instance(),
                         int16_t((bits[0] & kStyleBitBold) ? HostFonts::kWeightBold
                                                           : HostFonts::kWeightRegular));
        for (const TStyleMember& m : members)
            search.Offer(m.face);
    }
    IFontAccess* best = search.Best();
    return best ? best->AcquireInterface(iid) : nullptr;
}

// Each bit is either wanted or unwanted here; there is no way to leave one open as in
// AcquireMatchingInstance. The winner can be the reference itself, which need not belong to this
// family.
IVLUnknown* XWinFontFamily::AcquireInstanceWithStyle(int32_t styleBits, IFontAccess* reference,
                                                     const TGUID& iid) {
    const int32_t bits[2] = {styleBits, ~styleBits};
    TFontBestMatch search(bits, reference, NameTable());
    CollectFontInstances(search);
    IFontAccess* best = search.Best();
    return best ? best->AcquireInterface(iid) : nullptr;
}

void XWinFontFamily::CollectFontInstances(TFontBestMatch& search) {
    SortStyles();
    for (auto& slot : slots)
        search.Offer(slot.front());
}

XWinTypeFace* BestInFamily(XWinFontFamily* family, uint32_t styleAtom, int32_t styleBits) {
    if (!family || family->SlotCount() == 0) return nullptr;
    std::u16string reference;
    if (styleAtom) {
        CStr text;
        // An atom without text leaves the reference name empty, the same as atom 0.
        if (AcquireStringAtoms()->GetString(styleAtom, &text)) reference = text.ToUTF16();
    }
    TStyleMatch match(styleBits, reference);
    // The first call of Slot sorts, so the typefaces are offered in list order.
    for (int32_t i = 0; i < family->SlotCount(); ++i)
        match.Offer(family->Slot(i).front());
    return match.Best();
}

// A bit can be in both results. Members with bits 0 and 1 give a `has` of 1 and a `lacks` of all
// ones: bit 0 is found set in one member and clear in another. Without members both are 0.
void XWinFontFamily::GetStyleCoverage(int32_t out[2]) {
    int32_t has = 0;
    int32_t lacks = 0;
    for (auto& slot : slots) {
        const int32_t bits = slot.front()->GetStyleBits(nullptr);
        has |= bits;
        lacks |= ~bits;
    }
    if (out) out[0] = has, out[1] = lacks;
}

int32_t XWinFontFamily::TypeFaceCount() {
    return int32_t(slots.size());
}

uint32_t XWinFontFamily::TypeFaceAtomAt(int32_t index) {
    return Slot(index).front()->TypeFaceAtom();
}

IVLUnknown* XWinFontFamily::AcquireTypeFaceAt(int32_t index, const TGUID& iid) {
    return Slot(index).front()->AcquireInterface(iid);
}

// At most one slot can match, because AddToFamily puts typefaces with equal style atoms into the
// same slot.
IVLUnknown* XWinFontFamily::AcquireTypeFaceByAtom(uint32_t atom, const TGUID& iid) {
    if (!atom) return nullptr;
    SortStyles();
    for (auto& slot : slots)
        if (slot.front()->TypeFaceAtom() == atom) return slot.front()->AcquireInterface(iid);
    return nullptr;
}

void XWinFontFamily::AppendTypeFaceNames(TValue* list) {
    if (!list || slots.empty()) return;
    SortStyles();
    auto* values = static_cast<TValueList*>(list);
    // A value that is a list already keeps its elements, and the names go after them.
    if (list->Kind() != kKindList) values->SetList(int(slots.size()));
    for (auto& slot : slots) {
        auto* name = new CStr;
        // A style atom without text still adds an element, an empty string, so the names keep step
        // with the slots.
        if (!AcquireStringAtoms()->GetString(slot.front()->TypeFaceAtom(), name)) *name = CStr();
        TValue element(name, kTypeCStr);
        name->Release();
        values->AddElement(&element, true);
    }
}

IVLUnknown* XWinFontFamily::AcquireTypeFaceByName(const TValue* name, const TGUID& iid) {
    if (!name) return nullptr;
    TempRef<CStr> text;
    text.Attach(name->AcquireStr());
    if (!text) return nullptr;
    // Looked up, not made: a name nobody has used yet names no member.
    return AcquireTypeFaceByAtom(AcquireStringAtoms()->Lookup(text.Get()), iid);
}

IVLUnknown* NewListProperties(std::initializer_list<const char*> trueKeys) {
    TempRef<Sorvex::ICollectionService> collections(Sorvex::AcquireCollectionService());
    if (!collections) return nullptr;
    TempRef<Sorvex::IMutableDictionary> info(
        static_cast<Sorvex::IMutableDictionary*>(collections->CreateObject(
            Sorvex::kCollectionKindDictionary, Sorvex::IID_IMutableDictionary, 0)));
    if (!info) return nullptr;
    TempRef<Sorvex::INameAtoms> names;
    names.Attach(
        static_cast<Sorvex::INameAtoms*>(Sorvex::AcquireProgramNameAtoms(Sorvex::IID_INameAtoms)));
    // A missing name table throws, unlike a missing collection service or dictionary, which gives
    // null.
    if (!names) ThrowError(kStatusMissing);
    for (const char* key : trueKeys)
        info->SetBoolean(names->Atomize(key), true, false);
    return info->AcquireInterface(IID_IVLUnknown);
}

uint32_t FamilyAtomOfValue(const TValue* value) {
    if (!value) return 0;
    TempRef<IFontFamily> family(
        static_cast<IFontFamily*>(value->AcquireInterface(IID_IFontFamily)));
    if (family) return family->FamilyAtom();
    TempRef<IFontAccess> access(
        static_cast<IFontAccess*>(value->AcquireInterface(IID_IFontAccess)));
    return access ? access->FamilyAtom() : 0;
}

IVLUnknown* AnswerListAsTree(Sorvex::IHierachicalListProvider* tree, const TGUID& iid) {
    if (iid != Sorvex::IID_IListProvider) return nullptr;
    tree->AddRef();
    return tree;
}

IVLUnknown* XWinFontFamily::AcquireInfo() {
    return NewListProperties({kListInfoHasIcons});
}

TValue* XWinFontFamily::GetAt(int32_t index, TValue* out) {
    if (!out) ThrowError(kStatusFontNoObject);
    XWinTypeFace* face = Slot(index).front();
    out->Set(static_cast<IVLUnknown*>(static_cast<IFontAccess*>(face)));
    return out;
}

// Takes either a typeface or a font that can name its typeface, and looks for that object in the
// slots. The index reported is the slot's, so it fits GetAt.
int32_t XWinFontFamily::Find(const TValue* value, Sorvex::IListIndexSink* sink) {
    if (!value) ThrowError(kStatusFontNoObject);
    SortStyles();
    TempRef<IVLUnknown> face;
    face.Attach(value->AcquireInterface(IID_ITypeFace));
    if (!face) {
        TempRef<IFontAccess> access(
            static_cast<IFontAccess*>(value->AcquireInterface(IID_IFontAccess)));
        if (!access) return 0;
        TempRef<IFontInstance> instance(
            static_cast<IFontInstance*>(access->AcquireInterface(IID_IFontInstance)));
        // A nonzero match level marks a substitute, whose typeface is not the one the value asked
        // for.
        if (instance && instance->MatchLevel() != 0) return 0;
        face.Attach(access->AcquireTypeFace(IID_ITypeFace));
        if (!face) return 0;
    }
    for (size_t i = 0; i < slots.size(); ++i)
        for (XWinTypeFace* member : slots[i])
            if (static_cast<IVLUnknown*>(static_cast<ITypeFace*>(member)) == face.Get()) {
                if (sink) sink->TakeIndex(int32_t(i));
                return 1;
            }
    return 0;
}

int32_t XWinFontFamily::GetElementProperty(int32_t index, uint32_t tag, TValue* out,
                                           const TValue*) {
    XWinTypeFace* face = Slot(index).front();
    TResSpec icon{};
    if (tag == kListPropIcon) face->GetIcon(&icon);
    return AnswerTitleOrIcon(tag, out, face->TypeFaceAtom(), icon);
}

// With a null `out` the status alone tells whether the tag is supported. A title atom without text
// is answered with an empty string, not refused.
int32_t AnswerTitleOrIcon(uint32_t tag, TValue* out, uint32_t titleAtom, const TResSpec& icon) {
    if (tag == kListPropTitle) {
        if (out) {
            auto* name = new CStr;
            if (!AcquireStringAtoms()->GetString(titleAtom, name)) *name = CStr();
            out->AddToList(name, kTypeCStr, false);
            name->Release();
        }
        return kStatusListPropertyAnswered;
    }
    if (tag == kListPropIcon) {
        if (out) {
            TResSpec spec = icon;
            out->AddToList(kTypeMenuResource, &spec, int16_t(sizeof spec), false, false);
        }
        return kStatusListPropertyAnswered;
    }
    return kStatusRefused;
}

} // namespace TPX
