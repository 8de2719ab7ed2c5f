/*
 * Gathers the fonts of one family in a collection, catalog fonts and document fonts alike, and
 * shows them with the styles of the installed family as one list. Changes in the members or the
 * installed family only mark the list stale; BuildList makes it again when it is next read. An
 * entry with a font is a style in use, and one without is only available. Changes of use are
 * recounted from the members, then told to the observers and after them to the collection. Some
 * answers come from the collection's font catalog instead, found by the family name.
 */
#include "extensions/TPX/font_family_instance.h"

#include "core/kernel/exception.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/services/atoms.h"
#include "core/strings/str.h"
#include "extensions/TPX/font_family.h"
#include "extensions/TPX/font_instance_collection.h"
#include "extensions/TPX/font_ordering.h"
#include "extensions/TPX/module_services.h"
#include "extensions/TPX/tpx_service.h"
#include "extensions/TPX/type_faces_list_provider.h"
#include "extensions/TPX/win_font_instance.h"
#include "extensions/TPX/win_type_face.h"
#include "extensions/TPX/win_ui_font_instance.h"
#include "host/fonts/font_catalog.h"

#include <algorithm>
#include <bit>

namespace TPX {

namespace {

// The name's atom in the program's string table; 0 for an empty name.
uint32_t AtomOfName(const std::string& text) {
    // A face without a style name thus gets 0, which AcquireTypeFaceByAtom turns away before it
    // compares anything.
    if (text.empty()) return 0;
    TempRef<CStr> name(
        CStr::Create(text.data(), static_cast<int32_t>(text.size()), kStrEncodingUTF8));
    return AcquireStringAtoms()->Atomize(name.Get());
}

} // namespace

XFontFamilyInstance::XFontFamilyInstance(XFontInstanceCollection* owner, uint32_t atom,
                                         std::string familyName)
    : collection(owner), familyAtom(atom), name(std::move(familyName)) {}

// The relay holds a pointer to this object and may itself be held elsewhere, so it is detached
// before it is released; otherwise a late notice could reach a destroyed object.
XFontFamilyInstance::~XFontFamilyInstance() {
    if (relay) {
        relay->Detach();
        relay->Release();
    }
    observers.DeleteAll();
    if (installed) installed->Release();
}

void XFontFamilyInstance::SetInstalledFamily(XWinFontFamily* family) {
    if (family == installed) return;
    // The new family is held before anything is let go, and the old relay is stopped before the
    // old family is released, so no notice from the old family arrives during the change.
    if (family) family->AddRef();
    if (relay) {
        relay->Detach();
        relay->Release();
        relay = nullptr;
    }
    if (installed) installed->Release();
    installed = family;
    if (installed) {
        // From here on, changes in the installed family's own list arrive in Relayed.
        relay = new XListRelay(this, 0);
        relay->Start(static_cast<Sorvex::IListProvider*>(installed));
    }
    listValid = false;
    observers.AllChanged();
}

// The notice's details are not used: whatever changed, the list is read anew.
void XFontFamilyInstance::Relayed(const TListNotice&, int32_t) {
    listValid = false;
    observers.AllChanged();
}

// Lets the installed family choose the closest member, with the reference competing. If the
// reference wins, it is returned itself; otherwise a new document font is made over the winner's
// typeface and attached to the collection.
IVLUnknown* XFontFamilyInstance::AcquireInstanceWithStyle(int32_t styleBits,
                                                          XWinDocFontInstance* reference,
                                                          const TGUID& iid) {
    if (!installed) return nullptr;
    TempRef<IFontAccess> best(static_cast<IFontAccess*>(installed->AcquireInstanceWithStyle(
        styleBits, reference ? static_cast<IFontAccess*>(reference) : nullptr, IID_IFontAccess)));
    if (!best) return nullptr;
    if (reference && best.Get() == static_cast<IFontAccess*>(reference))
        return reference->AcquireInterface(iid);
    TempRef<IVLUnknown> face;
    face.Attach(best->AcquireTypeFace(IID_ITypeFace));
    if (!face) return nullptr;
    // The cast down relies on the winner being a member of the installed family, whose slots hold
    // XWinTypeFace objects; the reference was dealt with above.
    auto* typeFace = static_cast<XWinTypeFace*>(static_cast<ITypeFace*>(face.Get()));
    TempRef<XWinDocFontInstance> made(
        new XWinDocFontInstance(typeFace->Service(), typeFace, styleBits, 0, nullptr));
    TempRef<XWinDocFontInstance> attached;
    // The attached font is the one to return, as it need not be the one just made.
    attached.Attach(XWinDocFontInstance::AttachToCollection(
        made.Get(), collection ? static_cast<IFontInstanceCollection*>(collection) : nullptr));
    return attached->AcquireInterface(iid);
}

// Only document fonts are compared; catalog fonts carry a null `document`. The font asked about is
// skipped, or it would find itself.
XWinDocFontInstance*
XFontFamilyInstance::FindEquivalentInstance(XWinDocFontInstance* instance) const {
    if (!instance) return nullptr;
    auto* access = static_cast<IFontAccess*>(static_cast<XWinFontInstance*>(instance));
    for (const TMember& member : members)
        if (member.document && member.document != instance && member.document->IsEquivalent(access))
            return member.document;
    return nullptr;
}

// The third field marks the kind of member: set for a document font, null for a catalog font.
// CollectionGone and FindEquivalentInstance tell them apart by it.
void XFontFamilyInstance::AddFontInstance(XWinDocFontInstance* instance) {
    if (!instance) ThrowError(kStatusFontNoObject);
    auto* font = static_cast<XWinFontInstance*>(instance);
    Add({static_cast<IFontAccess*>(font), static_cast<IFontInstance*>(font), instance});
}

void XFontFamilyInstance::AddFontInstance(XWinUIFontInstance* instance) {
    if (!instance) ThrowError(kStatusFontNoObject);
    Add({static_cast<IFontAccess*>(instance), static_cast<IFontInstance*>(instance), nullptr});
}

void XFontFamilyInstance::CollectionGone() {
    // Cleared first, so that nothing called from here on reaches the collection.
    collection = nullptr;
    // The catalog's instances go with the collection; document instances hold it while they
    // are members, so none is left here.
    std::erase_if(members, [](const TMember& m) { return m.document == nullptr; });
    // The entries point to members' fonts, some of which were just dropped, so marking the list
    // stale would not be enough.
    typeFaces.clear();
    listValid = false;
    Recount();
    AddRef();
    // `hold` gives back the reference taken by AddRef when the method ends, also if an observer
    // throws.
    TempRef<XFontFamilyInstance> hold(this);
    observers.AllChanged();
}

// Counts afresh instead of adding or subtracting one, so a repeated or missed notice cannot leave
// the count wrong.
void XFontFamilyInstance::Recount() {
    used = 0;
    for (const TMember& m : members)
        used += m.instance->IsUsed() ? 1 : 0;
    inUse = used > 0;
}

void XFontFamilyInstance::Add(const TMember& member) {
    // The same font added twice stays one member and causes no notice.
    for (const TMember& m : members)
        if (m.access == member.access) return;
    members.push_back(member);
    // The list is built only for a family with members.
    listValid = false;
    // Read before Recount overwrites it; UseChanged compares the two to see whether the family's
    // state flipped.
    const bool wasInUse = inUse;
    Recount();
    // A further unused member tells no one, because only used members add to the list. The first
    // one does even when unused: with 4 installed styles the list goes from 0 to 4 elements.
    if (member.instance->IsUsed()) {
        UseChanged(member.access, wasInUse);
    } else if (members.size() == 1) {
        // The first member makes the family list its typefaces.
        AddRef();
        TempRef<XFontFamilyInstance> hold(this);
        observers.AllChanged();
    }
}

// The caller must keep the font alive until this returns, since UseChanged still asks it for its
// typeface atom after it has left the members.
int32_t XFontFamilyInstance::RemoveFontInstance(IFontAccess* access) {
    auto found = std::find_if(members.begin(), members.end(),
                              [access](const TMember& m) { return m.access == access; });
    if (found == members.end()) return kNotAMember;
    // Asked before the erase, which makes `found` invalid.
    const bool wasUsed = found->instance->IsUsed();
    members.erase(found);
    listValid = false;
    const bool wasInUse = inUse;
    Recount();
    if (wasUsed) {
        UseChanged(access, wasInUse);
    } else {
        observers.AllChanged();
    }
    return members.empty() ? kNoMemberLeft : kMembersLeft;
}

void XFontFamilyInstance::FontInstanceUseChanged(IFontAccess* access, bool) {
    // Only a member's use counts; the count is the members' own.
    if (std::none_of(members.begin(), members.end(),
                     [access](const TMember& m) { return m.access == access; }))
        return;
    ++useChanges;
    const bool wasInUse = inUse;
    Recount();
    UseChanged(access, wasInUse);
}

void XFontFamilyInstance::UseChanged(IFontAccess* access, bool wasInUse) {
    // An observer may let go of the list while it hears the change.
    AddRef();
    TempRef<XFontFamilyInstance> hold(this);
    listValid = false;
    observers.AllChanged();
    // The last argument is true only when the family as a whole starts or stops being used: a
    // count going from 0 to 1 or from 1 to 0 flips it, one going from 1 to 2 does not.
    if (collection)
        collection->FamilyUseChanged(this, access ? access->TypeFaceAtom() : 0, wasInUse != inUse);
}

void XFontFamilyInstance::FontInstanceFaceChanged(IFontAccess* access) {
    ++faceChanges;
    auto member = std::find_if(members.begin(), members.end(),
                               [access](const TMember& m) { return m.access == access; });
    if (member == members.end()) return;
    // Read before the observers are called, because one that adds or removes a font would make
    // `member` invalid.
    const bool used = member->instance->IsUsed();
    AddRef();
    TempRef<XFontFamilyInstance> hold(this);
    // The former typeface is not known any more: every entry is read anew.
    listValid = false;
    observers.AllChanged();
    // Atom 0 says that no single typeface can be named. The flag is false because the number of
    // used members has not been changed here.
    if (used && collection) collection->FamilyUseChanged(this, 0, false);
}

bool XFontFamilyInstance::IsTypeFaceUsed(uint32_t typeFaceAtom) {
    BuildList();
    for (const TEntry& entry : typeFaces)
        if (entry.atom == typeFaceAtom) return entry.access != nullptr;
    return false;
}

// Lists the installed styles first, all as unused, and then lays the used members over them. With
// Regular and Bold installed and Bold and Italic in use, Bold's entry gets its font, Italic is
// appended and the list is sorted.
void XFontFamilyInstance::BuildList() {
    if (listValid) return;
    typeFaces.clear();
    // A family without members lists nothing and is built again when it has some.
    if (members.empty()) return;
    listValid = true;
    if (installed) {
        std::vector<uint32_t> atoms(size_t(std::max(installed->GetTypeFaceAtoms(nullptr, 0), 0)));
        // The first call gives the size and the second fills the buffer; the resize drops places
        // that were not written.
        atoms.resize(size_t(installed->GetTypeFaceAtoms(atoms.data(), int32_t(atoms.size()))));
        for (const uint32_t atom : atoms)
            typeFaces.push_back({atom, nullptr});
    }
    bool appended = false;
    for (const TMember& m : members) {
        if (!m.instance->IsUsed()) continue;
        const uint32_t atom = m.access->TypeFaceAtom();
        auto entry = std::find_if(typeFaces.begin(), typeFaces.end(),
                                  [atom](const TEntry& e) { return e.atom == atom; });
        if (entry == typeFaces.end()) {
            typeFaces.push_back({atom, m.access});
            appended = true;
        } else if (!entry->access) {
            entry->access = m.access; // the first used member of the typeface stands for it
        }
    }
    // Without an appended style the entries still have the installed family's order, so there is
    // nothing to sort.
    if (appended) SortList();
}

// Collects a style record for each entry, sorts the records and rebuilds the list in their order.
// Any step that fails leaves the list as it was, merely unsorted.
void XFontFamilyInstance::SortList() {
    XTPXServiceImpl* typography = XTPXServiceImpl::Instance();
    if (!typography) return; // the order stays until the typography service is there
    // The records hold plain pointers, so typefaces acquired from the installed family are kept
    // here until the entries have been matched.
    std::vector<TempRef<IFontAccess>> held;
    std::vector<TStyleMember> order;
    for (const TEntry& entry : typeFaces) {
        IFontAccess* face = entry.access;
        if (!face && installed) {
            held.emplace_back(static_cast<IFontAccess*>(
                installed->AcquireTypeFaceByAtom(entry.atom, IID_IFontAccess)));
            face = held.back().Get();
        }
        if (!face) return; // a typeface that cannot tell its style keeps the order
        TStyleMember member;
        member.face = face;
        member.styleName = face->NameAtom(kNameStyle, 0);
        member.styleBits = face->GetStyleBits(nullptr);
        order.push_back(member);
    }
    if (!SortFamilyMembers(order, typography)) return;
    std::vector<TEntry> sorted;
    sorted.reserve(typeFaces.size());
    for (size_t i = 0; i < order.size(); ++i)
        for (const TEntry& entry : typeFaces) {
            // An entry in use is recognised by its font, and an unused one by its atom, as it has
            // no font to compare.
            const bool same = entry.access ? entry.access == order[i].face
                                           : entry.atom == order[i].face->TypeFaceAtom();
            // Keeps an atom from entering the sorted list twice.
            if (same && std::none_of(sorted.begin(), sorted.end(),
                                     [&entry](const TEntry& e) { return e.atom == entry.atom; })) {
                sorted.push_back(entry);
                break;
            }
        }
    // Taken over only if every entry found its place: with 5 entries and 4 matched, the old list
    // stays, so no style is lost.
    if (sorted.size() == typeFaces.size()) typeFaces = std::move(sorted);
}

// The reference points into the list and dies when that is rebuilt. Callers that go on to call
// other objects therefore copy the entry.
const XFontFamilyInstance::TEntry& XFontFamilyInstance::EntryAt(int32_t index) {
    BuildList();
    if (index < 0 || size_t(index) >= typeFaces.size()) ThrowError(kStatusFontIndexRange);
    return typeFaces[size_t(index)];
}

void XFontFamilyInstance::GetIcon(TResSpec* out) {
    if (!out) ThrowError(kStatusFontNoObject);
    if (installed) {
        installed->GetIcon(out);
        return;
    }
    *out = TResSpec{};
    out->id = kIconFamilyNotInstalled;
    CDomain* domain = ModuleDomain();
    out->domain = domain == kModuleDomainEnded ? nullptr : domain;
}

IVLUnknown* XFontFamilyInstance::AcquireInfo() {
    return NewListProperties({kListInfoHasIcons});
}

int32_t XFontFamilyInstance::Count() {
    BuildList();
    return int32_t(typeFaces.size());
}

// A style in use is answered with the font that uses it, an unused one with the installed
// typeface. An index outside throws, but a typeface that can no longer be found gives null.
TValue* XFontFamilyInstance::GetAt(int32_t index, TValue* out) {
    if (!out) ThrowError(kStatusFontNoObject);
    const TEntry entry = EntryAt(index);
    if (entry.access) {
        out->Set(static_cast<IVLUnknown*>(entry.access));
        return out;
    }
    TempRef<IVLUnknown> face;
    if (installed) face.Attach(installed->AcquireTypeFaceByAtom(entry.atom, IID_IVLUnknown));
    if (!face) return nullptr;
    out->Set(face.Get());
    return out;
}

// Narrows the list by style atom, then checks that the value is the very object GetAt would give
// for that entry, or the installed typeface of the same style.
int32_t XFontFamilyInstance::Find(const TValue* value, Sorvex::IListIndexSink* sink) {
    if (!value) ThrowError(kStatusFontNoObject);
    TempRef<IFontAccess> access(
        static_cast<IFontAccess*>(value->AcquireInterface(IID_IFontAccess)));
    if (!access) return 0;
    BuildList();
    const uint32_t atom = access->TypeFaceAtom();
    // Both sides ask for IID_IVLUnknown, so two different interfaces of one object still compare
    // equal.
    TempRef<IVLUnknown> identity(access->AcquireInterface(IID_IVLUnknown));
    for (size_t i = 0; i < typeFaces.size(); ++i) {
        if (typeFaces[i].atom != atom) continue;
        bool same = false;
        if (typeFaces[i].access) {
            TempRef<IVLUnknown> own(typeFaces[i].access->AcquireInterface(IID_IVLUnknown));
            same = own.Get() == identity.Get();
        }
        if (!same && installed) {
            TempRef<IVLUnknown> face(installed->AcquireTypeFaceByAtom(atom, IID_IVLUnknown));
            same = face && face.Get() == identity.Get();
        }
        // No later entry can match, since each atom is listed once.
        if (!same) return 0;
        if (sink) sink->TakeIndex(int32_t(i));
        return 1;
    }
    return 0;
}

int32_t XFontFamilyInstance::GetElementProperty(int32_t index, uint32_t tag, TValue* out,
                                                const TValue*) {
    const TEntry entry = EntryAt(index);
    if (tag == kListPropTitle) {
        if (out) {
            // The title goes into a value of its own first, because AppendFontListText needs the
            // finished text together with whether the style is in use.
            TValue text;
            AnswerTitleOrIcon(tag, &text, entry.atom, TResSpec{});
            AppendFontListText(out, text, entry.access != nullptr);
        }
        return kStatusListPropertyAnswered;
    }
    if (tag != kListPropIcon) return kStatusPropertyRefused;
    if (!out) return kStatusListPropertyAnswered;
    TResSpec icon{};
    if (entry.access) {
        entry.access->GetIcon(&icon);
    } else {
        TempRef<IFontAccess> face;
        if (installed)
            face.Attach(static_cast<IFontAccess*>(
                installed->AcquireTypeFaceByAtom(entry.atom, IID_IFontAccess)));
        // An unused style whose typeface cannot be had has no icon to show, so the property is
        // refused instead of answered empty.
        if (!face) return kStatusPropertyRefused;
        face->GetIcon(&icon);
    }
    return AnswerTitleOrIcon(tag, out, entry.atom, icon);
}

// Gives positions in the catalog's face list, where a family is a run: first 12 and count 3 give
// 12, 13 and 14. The name must match exactly, and several families of that name all contribute.
// Without a collection or catalog the result is empty.
std::vector<size_t> XFontFamilyInstance::Faces() const {
    std::vector<size_t> faces;
    if (const HostFonts::TFontCatalog* catalog = (collection ? collection->Catalog() : nullptr)) {
        for (const HostFonts::TFontFamily& family : catalog->Families()) {
            if (family.name != name) continue;
            for (size_t i = family.first; i < family.first + family.count; ++i)
                faces.push_back(i);
        }
    }
    return faces;
}

int32_t XFontFamilyInstance::GetTypeFaceAtoms(uint32_t* out, int32_t max) {
    BuildList();
    if (!typeFaces.empty()) {
        if (!out) return int32_t(typeFaces.size());
        int32_t copied = 0;
        for (size_t i = 0; i < typeFaces.size() && copied < max; ++i)
            out[copied++] = typeFaces[i].atom;
        return copied;
    }
    // With an empty list the catalog answers, one atom for each face, so equal style names repeat
    // here, while the list names each style once.
    const std::vector<size_t> faces = Faces();
    if (!out) return int32_t(faces.size());
    const HostFonts::TFontCatalog* catalog = (collection ? collection->Catalog() : nullptr);
    int32_t copied = 0;
    // The catalog may be null here, but then Faces found nothing and the loop does not run.
    for (size_t i = 0; i < faces.size() && copied < max; ++i)
        out[copied++] = AtomOfName(catalog->Faces()[faces[i]].style);
    return copied;
}

// Read from the catalog faces, whether in use or not. Faces with and without a bit put it in both
// results. Unlike the installed family's answer, the lacking bits are limited to kFaceStyleBits.
void XFontFamilyInstance::GetStyleCoverage(int32_t out[2]) {
    uint32_t has = 0;
    uint32_t lacks = 0;
    if (const HostFonts::TFontCatalog* catalog = (collection ? collection->Catalog() : nullptr)) {
        for (const size_t i : Faces()) {
            const auto bits = uint32_t(XWinUIFontInstance::StyleBitsOf(catalog->Faces()[i]));
            has |= bits;
            lacks |= ~bits & kFaceStyleBits;
        }
    }
    if (out) out[0] = int32_t(has), out[1] = int32_t(lacks);
}

// Prefers the font in use over a new one from the catalog; among catalog faces with the same style
// name the first wins. Without a catalog even a style in use is not found.
IVLUnknown* XFontFamilyInstance::AcquireTypeFaceByAtom(uint32_t atom, const TGUID& iid) {
    const HostFonts::TFontCatalog* catalog = (collection ? collection->Catalog() : nullptr);
    if (!catalog || atom == 0) return nullptr;
    BuildList();
    for (const TEntry& entry : typeFaces)
        if (entry.atom == atom && entry.access) return entry.access->AcquireInterface(iid);
    for (const size_t i : Faces())
        if (AtomOfName(catalog->Faces()[i].style) == atom) return collection->AcquireFace(i, iid);
    return nullptr;
}

IVLUnknown* XFontFamilyInstance::AcquireMatchingInstance(uint32_t typeFaceAtom,
                                                         const int32_t* styleBits, int32_t,
                                                         const TGUID& iid) {
    const HostFonts::TFontCatalog* catalog = (collection ? collection->Catalog() : nullptr);
    if (!catalog) return nullptr;
    // A style name that finds nothing is no failure: the choice falls back to the style bits.
    if (typeFaceAtom)
        if (IVLUnknown* named = AcquireTypeFaceByAtom(typeFaceAtom, iid)) return named;
    const uint32_t wanted = (styleBits ? uint32_t(*styleBits) : 0) & kFaceStyleBits;
    size_t best = 0;
    // Below the lowest score of 0, so any face at all beats it, and a value still negative at the
    // end means the family has no faces.
    int32_t bestScore = -1;
    for (const size_t i : Faces()) {
        const auto bits = uint32_t(XWinUIFontInstance::StyleBitsOf(catalog->Faces()[i]));
        // Agreeing bits count most; among equals the face with fewer bits of its own.
        const int32_t score =
            (2 - std::popcount((bits ^ wanted) & kFaceStyleBits)) * 4 + (2 - std::popcount(bits));
        // The agreement part moves in steps of 4 and the other part is at most 2, so it only
        // breaks ties. If one bit is wanted, the face with just that bit scores 9, a plain face 6
        // and a face with both bits 4. On equal scores the earlier face stays.
        if (score > bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return bestScore < 0 ? nullptr : collection->AcquireFace(best, iid);
}

} // namespace TPX
