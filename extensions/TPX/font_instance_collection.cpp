/*
 * Keeps the font instances a document has asked for and groups them into families, so that the
 * font lists can show which fonts are in use. Lookups by name, stored description or catalog index
 * end in AcquireInstance, which hands out the instance kept under the face's key or makes one and
 * joins it to its family. A change of use goes through the instance's family, and FamilyUseChanged
 * then updates the sorted list of used families and tells the observers. After the installed fonts
 * change, Rematch looks for the faces anew and moves instances whose family name changed.
 * Observers may call back during a notice, so several steps hold references or delay notices until
 * the state is consistent.
 */
#include "extensions/TPX/font_instance_collection.h"
#include "extensions/TPX/win_type_face.h"

#include "core/kernel/exception.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/services/atoms.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "extensions/TPX/both_fonts_list_provider.h"
#include "extensions/TPX/font_family_instance.h"
#include "extensions/TPX/font_list_in_use_wrappers.h"
#include "extensions/TPX/hierachical_fonts_list_provider.h"
#include "extensions/TPX/type_faces_list_provider.h"
#include "extensions/TPX/win_font_instance.h"
#include "extensions/TPX/win_font_service.h"
#include "extensions/TPX/font_family.h"
#include "text/styles/font_descriptor.h"
#include "extensions/TPX/win_ui_font_instance.h"

#include <algorithm>

namespace TPX {

namespace {

// Document fonts carry no size or style bits of their own: the style gives them.
constexpr double kDocumentFontSize = 0;
// The string atoms' comparison of a text that sorts before the other.
constexpr int16_t kAtomCompareLess = 0x2;

std::string Utf8Of(const std::u16string& text) {
    return CStr(text.c_str()).ToUTF8();
}

// The family a stored font names (its legacy family when it names no other).
std::string StoredFamilyOf(const TFontLookupNames& names) {
    return Utf8Of(names.familyName.empty() ? names.legacyFamilyName : names.familyName);
}

} // namespace

// The service must not be null here, though later methods cope with its absence. It is counted
// only when `holdService` is true, and the destructor gives back just that count.
XFontInstanceCollection::XFontInstanceCollection(XWinFontService* s, bool holdService)
    : service(s), holdsService(holdService) {
    if (holdsService) service->AddRef();
    service->TrackCollection(this);
}

// The order matters. The uncounted pointers in `usedFamilies` go before the families they point
// to. The instances lose their way back to the collection before the families are dismantled, and
// they are released last, because the families list them as members without counting them.
XFontInstanceCollection::~XFontInstanceCollection() {
    if (service) service->ForgetCollection(this);
    observers.DeleteAll();
    usedFamilies.clear();
    for (TInstance& i : owned)
        i.instance->SetCollection(nullptr);
    // With the map emptied first, a lookup made while the families are let go finds none of them.
    std::map<uint32_t, XFontFamilyInstance*> gone;
    gone.swap(families);
    for (auto& [atom, family] : gone) {
        family->CollectionGone();
        family->Release();
    }
    for (TInstance& i : owned)
        i.instance->Release();
    if (holdsService && service) service->Release();
}

IVLUnknown* XFontInstanceCollection::AcquireInterface(const TGUID& iid) {
    if (IVLUnknown* tree = AnswerListAsTree(this, iid)) return tree;
    return XBase::AcquireInterface(iid);
}

// Makes nothing, unlike FamilyInstanceOf: an unknown atom gives null. The pointer is not counted
// for the caller.
XFontFamilyInstance* XFontInstanceCollection::FindFamilyInstance(uint32_t familyAtom) const {
    auto found = families.find(familyAtom);
    return found == families.end() ? nullptr : found->second;
}

// Atom 0 leaves the text empty, so instances without a family name share the one family kept under
// 0.
void XFontInstanceCollection::JoinFamily(XWinUIFontInstance* instance) {
    const uint32_t atom = static_cast<IFontAccess*>(instance)->FamilyAtom();
    CStr text;
    if (atom) AcquireStringAtoms()->GetString(atom, &text);
    FamilyInstanceOf(atom, text.ToUTF8())->AddFontInstance(instance);
}

// The instance already answers its new family here, which is why the caller passes the former
// atom. A former family left without members is dropped, so that it does not linger in the map.
void XFontInstanceCollection::MoveToItsFamily(XWinUIFontInstance* instance, uint32_t formerAtom) {
    auto* access = static_cast<IFontAccess*>(instance);
    if (XFontFamilyInstance* former = FindFamilyInstance(formerAtom))
        if (former->RemoveFontInstance(access) == kNoMemberLeft) DropFamily(former);
    JoinFamily(instance);
}

void XFontInstanceCollection::FontInstanceUseChanged(XWinUIFontInstance* instance, bool used) {
    if (!instance) return;
    auto* access = static_cast<IFontAccess*>(instance);
    if (XFontFamilyInstance* family = FindFamilyInstance(access->FamilyAtom()))
        family->FontInstanceUseChanged(access, used);
}

XFontFamilyInstance* XFontInstanceCollection::UsedAt(int32_t index) const {
    if (index < 0 || size_t(index) >= usedFamilies.size()) ThrowError(kStatusFontIndexRange);
    return usedFamilies[size_t(index)];
}

void XFontInstanceCollection::SortUsedFamilies() {
    Sorvex::IStringAtoms* atoms = AcquireStringAtoms();
    std::sort(usedFamilies.begin(), usedFamilies.end(),
              [atoms](XFontFamilyInstance* a, XFontFamilyInstance* b) {
                  // The comparison answers a set of flags, so the "less" bit is masked out; two
                  // equal names compare as false both ways, as std::sort requires.
                  return (atoms->Compare(a->FamilyAtom(), b->FamilyAtom()) & kAtomCompareLess) != 0;
              });
}

// Called after the family has updated its own state: InUse() decides whether it belongs in the
// list, while `changed` only says that this is worth checking. The wrapper of all fonts hears of
// the call even when `changed` is false.
void XFontInstanceCollection::FamilyUseChanged(XFontFamilyInstance* family, uint32_t typeFaceAtom,
                                               bool changed) {
    if (!family) return;
    // An observer may let go of the lists while it hears the change.
    AddRef();
    TempRef<XFontInstanceCollection> hold(this);
    family->AddRef();
    TempRef<XFontFamilyInstance> holdFamily(family);
    const uint32_t atom = family->FamilyAtom();
    // The list holds uncounted pointers, so a family that was dropped from the map, but is still
    // held elsewhere, must not get in again.
    if (changed && FindFamilyInstance(atom) == family) {
        auto at = std::find(usedFamilies.begin(), usedFamilies.end(), family);
        if (family->InUse() && at == usedFamilies.end()) {
            // Sorting may put the new family anywhere in the list, so the observers are told that
            // the whole list changed instead of being given one position.
            usedFamilies.push_back(family);
            SortUsedFamilies();
            observers.AllChanged();
        } else if (!family->InUse() && at != usedFamilies.end()) {
            // The position is worked out before the erase invalidates the iterator, and the notice
            // follows the erase, so that observers already see the shorter list.
            const auto position = int32_t(at - usedFamilies.begin());
            usedFamilies.erase(at);
            observers.DeleteAt(position);
        }
    }
    if (allFonts) allFonts->FamilyUseChanged(atom, typeFaceAtom, changed);
}

// Takes the family out of both containers, then gives up the map's reference. The caller must not
// use the pointer afterwards unless it holds a count of its own.
void XFontInstanceCollection::DropFamily(XFontFamilyInstance* family) {
    auto at = std::find(usedFamilies.begin(), usedFamilies.end(), family);
    if (at != usedFamilies.end()) {
        const auto position = int32_t(at - usedFamilies.begin());
        usedFamilies.erase(at);
        observers.DeleteAt(position);
    }
    auto entry = families.find(family->FamilyAtom());
    // A family that is no longer the one under its atom has already had the map's reference
    // released, and a second release would be one too many.
    if (entry == families.end() || entry->second != family) return;
    families.erase(entry);
    // It was suspended with the collection.
    if (suspensions > 0 && family->Observers().SuspendCount() > 0) family->Observers().Resume();
    family->CollectionGone();
    family->Release();
}

// ---- the lists ----

IVLUnknown* XFontInstanceCollection::AcquireUsedFontsList(const TGUID& iid) {
    // The collection is itself the list of the used families.
    return AcquireInterface(iid);
}

// An existing wrapper is reused. For a new one, `made` gives up its reference on return, so the
// interface handed to the caller is what keeps the wrapper alive. A failing property throws its
// status, while an absent service or list gives null.
IVLUnknown* XFontInstanceCollection::AcquireAllFontsList(const TGUID& iid) {
    if (allFonts) return allFonts->AcquireInterface(iid);
    if (!service) return nullptr;
    // The installed families as the service's font-list property answers them.
    TValue value;
    const int32_t status = static_cast<IVLProperty*>(service)->GetProperty(kPropInstalledFamilies,
                                                                           &value, nullptr, false);
    if (status < 0) ThrowError(status);
    TempRef<Sorvex::IHierachicalListProvider> all(static_cast<Sorvex::IHierachicalListProvider*>(
        value.AcquireInterface(Sorvex::IID_IHierachicalListProvider)));
    if (!all) return nullptr;
    TempRef<XFamilyListInUseWrapper> made(new XFamilyListInUseWrapper(this, all.Get()));
    return made->AcquireInterface(iid);
}

IVLUnknown* XFontInstanceCollection::AcquireBothFontsList(const TGUID& iid) {
    if (bothFonts) return bothFonts->AcquireInterface(iid);
    TempRef<Sorvex::IHierachicalListProvider> all(static_cast<Sorvex::IHierachicalListProvider*>(
        AcquireAllFontsList(Sorvex::IID_IHierachicalListProvider)));
    if (!all) return nullptr;
    TempRef<XBothFontsListProvider> made(new XBothFontsListProvider(
        this, static_cast<Sorvex::IHierachicalListProvider*>(this), all.Get()));
    return made->AcquireInterface(iid);
}

// Calls nest. Families and wrapper lists are suspended by the outermost call alone, but the
// collection's own observers by each one. After two suspensions and one resume, `suspensions` is 1
// and the families are still silent.
void XFontInstanceCollection::SuspendNotifications() {
    if (suspensions == 0) {
        for (auto& [atom, family] : families)
            family->Observers().Suspend();
        if (allFonts) allFonts->SuspendNotifications();
        if (bothFonts) bothFonts->SuspendNotifications();
    }
    ++suspensions;
    observers.Suspend();
}

void XFontInstanceCollection::ResumeNotifications() {
    // A resume without a matching suspension is ignored, so the count cannot fall below zero.
    if (suspensions <= 0) return;
    observers.Resume();
    if (--suspensions > 0) return;
    // Holds what it resumes: an observer may let go of a list while it hears the queued notices.
    TempRef<XBothFontsListProvider> both(bothFonts);
    if (bothFonts) bothFonts->AddRef();
    TempRef<XFamilyListInUseWrapper> all(allFonts);
    if (allFonts) allFonts->AddRef();
    if (both) both->ResumeNotifications();
    if (all) all->ResumeNotifications();
    // The families are gathered and counted first, because an observer that hears a queued notice
    // may add or drop one, which would upset a walk over the map itself.
    std::vector<TempRef<XFontFamilyInstance>> held;
    for (auto& [atom, family] : families) {
        family->AddRef();
        held.emplace_back(family);
    }
    // A family made while the two lists above were resuming was never suspended, as `suspensions`
    // is already 0 by then; the check leaves it alone.
    for (auto& family : held)
        if (family->Observers().SuspendCount() > 0) family->Observers().Resume();
}

IVLUnknown* XFontInstanceCollection::AcquireInfo() {
    return NewListProperties({kListInfoHierachical, kListInfoPerformable, kListInfoHasIcons});
}

TValue* XFontInstanceCollection::GetAt(int32_t index, TValue* out) {
    if (!out) ThrowError(kStatusFontNoObject);
    XFontFamilyInstance* family = UsedAt(index);
    out->Set(static_cast<IVLUnknown*>(static_cast<IFontFamily*>(family)));
    return out;
}

// Matches by family name atom, so the value need not hold the very family object in the list. The
// answer is the number found, 0 or 1, and the index goes to the sink, which may be null.
int32_t XFontInstanceCollection::Find(const TValue* value, Sorvex::IListIndexSink* sink) {
    if (!value) ThrowError(kStatusFontNoObject);
    const uint32_t atom = FamilyAtomOfValue(value);
    if (!atom) return 0;
    for (size_t i = 0; i < usedFamilies.size(); ++i)
        if (usedFamilies[i]->FamilyAtom() == atom) {
            if (sink) sink->TakeIndex(int32_t(i));
            return 1;
        }
    return 0;
}

int32_t XFontInstanceCollection::GetElementProperty(int32_t index, uint32_t tag, TValue* out,
                                                    const TValue*) {
    XFontFamilyInstance* family = UsedAt(index);
    TResSpec icon{};
    if (tag == kListPropIcon && out) family->GetIcon(&icon);
    return AnswerTitleOrIcon(tag, out, family->FamilyAtom(), icon);
}

// Answers 2 for an open sub-tree and 1 for a closed one. The state is kept in the family and not
// by index, so it stays with the family when sorting moves it.
int32_t XFontInstanceCollection::SubTreeState(int32_t index) {
    return UsedAt(index)->Expanded() ? 2 : 1;
}

IVLUnknown* XFontInstanceCollection::AcquireSubList(int32_t index, const TGUID& iid) {
    return UsedAt(index)->AcquireInterface(iid);
}

void XFontInstanceCollection::SetSubTreeExpanded(int32_t index, bool expanded) {
    UsedAt(index)->SetExpanded(expanded);
}

// Unlike FamilyInstanceOf, counts the family for the caller. It makes the family if needed but
// does not add the instance to it; a null instance gets the family under atom 0.
XFontFamilyInstance* XFontInstanceCollection::AcquireFamilyInstance(XWinDocFontInstance* instance) {
    const uint32_t atom = instance ? static_cast<IFontAccess*>(instance)->FamilyAtom() : 0;
    CStr text;
    if (atom) AcquireStringAtoms()->GetString(atom, &text);
    XFontFamilyInstance* family = FamilyInstanceOf(atom, text.ToUTF8());
    family->AddRef();
    return family;
}

// Asks the families in turn instead of looking up the instance's atom, so the member is found even
// if it now answers another family name.
void XFontInstanceCollection::FontInstanceGone(XWinDocFontInstance* instance) {
    if (!instance) return;
    auto* access = static_cast<IFontAccess*>(static_cast<XWinFontInstance*>(instance));
    for (auto& [atom, family] : families) {
        const int32_t answer = family->RemoveFontInstance(access);
        if (answer == kNotAMember) continue;
        // Dropping the family erases its entry from the map being walked, so the loop must end
        // here, as the return below does.
        if (answer == kNoMemberLeft) DropFamily(family);
        return;
    }
}

std::string XFontInstanceCollection::KeyOf(const HostFonts::TFaceRecord& face, bool substitute,
                                           const std::string& name, int32_t madeUp) {
    return face.file + '\n' + std::to_string(face.index) + (substitute ? "\n" + name : "") +
           (madeUp ? "\n+" + std::to_string(madeUp) : "");
}

// The style bits take part in choosing the face in either case; `synthesize` decides whether bits
// that the chosen face lacks are then made up. An empty name, an absent service or no match gives
// null.
IVLUnknown* XFontInstanceCollection::AcquireNamed(const std::string& name, const TGUID& iid,
                                                  int32_t styleBits, bool synthesize) {
    if (name.empty() || !service) return nullptr;
    service->StartOnce();
    const HostFonts::TFontCatalog& catalog = service->Catalog();
    const int32_t asked = styleBits & int32_t(kFaceStyleBits);
    const HostFonts::TFaceMatch match =
        catalog.FindFace(name, (asked & kFontStyleBold) != 0, (asked & kFontStyleItalic) != 0);
    if (match.face < 0 || size_t(match.face) >= catalog.Faces().size()) return nullptr;
    return AcquireInstance(catalog.Faces()[size_t(match.face)], match.substitute, name,
                           synthesize ? asked : 0, iid);
}

IVLUnknown* XFontInstanceCollection::AcquireInstance(
    const HostFonts::TFaceRecord& face, bool substitute, const std::string& name, int32_t styleBits,
    const TGUID& iid, const std::shared_ptr<const TFontLookupNames>& stored, int32_t level) {
    // Keeps the bits that are asked for, can be made up and are absent from the face. Bold and
    // italic asked of a face that is already bold leave just italic, so the key is the same as
    // when italic alone is asked.
    const int32_t madeUp =
        styleBits & kSynthesizableStyles & ~XWinUIFontInstance::StyleBitsOf(face);
    // A new key starts with a null pointer, which is filled in through this reference. The map
    // serves for finding; the reference that `new` yields belongs to `owned`, which the destructor
    // releases.
    XWinUIFontInstance*& instance = byKey[KeyOf(face, substitute, name, madeUp)];
    if (!instance) {
        // The asked bits stay with the instance, so that a face found anew after a change of
        // the installed fonts makes up what that face lacks.
        instance = new XWinUIFontInstance(face, kDocumentFontSize, styleBits & kSynthesizableStyles,
                                          substitute);
        instance->SetCollection(this);
        if (substitute) instance->SetStandsFor(name, level, stored ? StoredFamilyOf(*stored) : "");
        owned.push_back(
            {name, instance, styleBits & int32_t(kFaceStyleBits), substitute ? stored : nullptr});
        // Joining comes after the collection and the stood-for names are set, because it reads the
        // instance's family atom and makes the instance visible to the family.
        JoinFamily(instance);
    }
    return instance->AcquireInterface(iid);
}

XFontInstanceCollection* XFontInstanceCollection::CollectionOf(IVLUnknown* other) const {
    return service && other ? service->OwnCollectionOf(other) : nullptr;
}

const HostFonts::TFontCatalog* XFontInstanceCollection::Catalog() const {
    return service ? &service->Catalog() : nullptr;
}

// The index refers to the catalog as it is now, so it must not be kept across a change of the
// installed fonts. An index past the end gives null.
IVLUnknown* XFontInstanceCollection::AcquireFace(size_t faceIndex, const TGUID& iid) {
    if (!service) return nullptr;
    const HostFonts::TFontCatalog& catalog = service->Catalog();
    if (faceIndex >= catalog.Faces().size()) return nullptr;
    const HostFonts::TFaceRecord& face = catalog.Faces()[faceIndex];
    // Found by its full name again once the installed fonts change.
    const std::string& name = face.fullName.empty() ? face.family : face.fullName;
    return AcquireInstance(face, false, name, 0, iid);
}

IVLUnknown* XFontInstanceCollection::AcquireFamily(const std::string& family, const TGUID& iid) {
    TempRef<CStr> name(
        CStr::Create(family.data(), static_cast<int32_t>(family.size()), kStrEncodingUTF8));
    const uint32_t atom = family.empty() ? 0 : AcquireStringAtoms()->Atomize(name.Get());
    return FamilyInstanceOf(atom, family)->AcquireInterface(iid);
}

// The map owns the reference of a new family; the caller gets an uncounted pointer.
XFontFamilyInstance* XFontInstanceCollection::FamilyInstanceOf(uint32_t atom,
                                                               const std::string& name) {
    XFontFamilyInstance*& family = families[atom];
    if (!family) {
        family = new XFontFamilyInstance(this, atom, name);
        if (service) family->SetInstalledFamily(service->FamilyOf(atom));
        // A family made during a suspension must start out silent like the others. One suspension
        // is enough however deep the nesting, since the families are resumed once, when the last
        // level ends.
        if (suspensions > 0) family->Observers().Suspend();
    }
    return family;
}

// Just the families the collection already has are touched. Others get their installed family when
// FamilyInstanceOf makes them. The whole list is reported as changed because a family's icon
// depends on whether it is installed.
void XFontInstanceCollection::InstalledFamilyAdded(XWinFontFamily* family) {
    if (!family) ThrowError(kStatusFontNoObject);
    auto found = families.find(family->FamilyAtom());
    if (found == families.end()) return;
    found->second->SetInstalledFamily(family);
    observers.AllChanged();
}

void XFontInstanceCollection::InstalledFamilyRemoved(uint32_t familyAtom) {
    auto found = families.find(familyAtom);
    if (found == families.end()) return;
    found->second->SetInstalledFamily(nullptr);
    observers.AllChanged();
}

int32_t XFontInstanceCollection::Rematch() {
    if (!service) return 0;
    const HostFonts::TFontCatalog& catalog = service->Catalog();
    int32_t changed = 0;
    // The lists' observers hear of the changes once the walk is done: one that looks up a
    // font meanwhile would add to `owned` under the walk.
    SuspendNotifications();
    try {
        // The keys contain file and index, which may both change, so the map is rebuilt during the
        // walk. No references are lost, as `owned` holds them.
        byKey.clear();
        for (size_t at = 0; at < owned.size(); ++at) {
            TInstance& i = owned[at];
            if (i.stored && RematchStored(i)) ++changed;
            // An entry with stored names has just been handled by RematchStored, so no lookup by
            // name is made for it here.
            const HostFonts::TFaceMatch match =
                i.stored ? HostFonts::TFaceMatch{}
                         : catalog.FindFace(i.name, (i.styleBits & kFontStyleBold) != 0,
                                            (i.styleBits & kFontStyleItalic) != 0);
            if (match.face >= 0 && size_t(match.face) < catalog.Faces().size()) {
                const HostFonts::TFaceRecord& face = catalog.Faces()[size_t(match.face)];
                const HostFonts::TFaceRecord& now = i.instance->Face();
                if (face.file != now.file || face.index != now.index ||
                    match.substitute != i.instance->IsSubstitute()) {
                    // Read before Rebind, because afterwards the instance may answer the new
                    // face's family and the old one could no longer be found.
                    const uint32_t before = static_cast<IFontAccess*>(i.instance)->FamilyAtom();
                    i.instance->SetStandsFor(i.name);
                    i.instance->Rebind(face, match.substitute);
                    FaceChanged(i.instance, before);
                    ++changed;
                }
            }
            // The first instance of a face stays the one that name lookups find.
            byKey.try_emplace(KeyOf(i.instance->Face(), i.instance->IsSubstitute(), i.name,
                                    i.instance->GetSyntheticStyles()),
                              i.instance);
        }
    } catch (...) {
        // Without this an exception would leave the suspension in place and the lists silent for
        // good.
        ResumeNotifications();
        throw;
    }
    ResumeNotifications();
    return changed;
}

// `before` is the family atom from before the rebinding. A new family name moves the instance; the
// same name means that another typeface of the family is shown, so the family reads its typeface
// list anew.
void XFontInstanceCollection::FaceChanged(XWinUIFontInstance* instance, uint32_t before) {
    auto* access = static_cast<IFontAccess*>(instance);
    if (access->FamilyAtom() != before)
        MoveToItsFamily(instance, before);
    else if (XFontFamilyInstance* family = FindFamilyInstance(before))
        family->FontInstanceFaceChanged(access);
}

bool XFontInstanceCollection::RematchStored(TInstance& i) {
    const HostFonts::TFontCatalog& catalog = service->Catalog();
    const HostFonts::TFaceRecord* face = nullptr;
    int32_t level = kMatchExact;
    // The font itself once it is installed; else the face its stored names find now.
    const HostFonts::TFaceMatch match = catalog.FindFace(
        i.name, (i.styleBits & kFontStyleBold) != 0, (i.styleBits & kFontStyleItalic) != 0);
    if (match.face >= 0 && size_t(match.face) < catalog.Faces().size() && !match.substitute)
        face = &catalog.Faces()[size_t(match.face)];
    else if (XWinTypeFace* found = service->LookupTypeFace(*i.stored, &level))
        face = &found->Record();
    if (!face) return false;
    const bool standsIn = level != kMatchExact;
    const HostFonts::TFaceRecord& now = i.instance->Face();
    // The level counts too: the same face reached by a weaker or stronger match is still a change,
    // as the instance records how well it fits.
    if (face->file == now.file && face->index == now.index &&
        standsIn == i.instance->IsSubstitute() && level == i.instance->MatchLevel())
        return false;
    const uint32_t before = static_cast<IFontAccess*>(i.instance)->FamilyAtom();
    if (standsIn) i.instance->SetStandsFor(i.name, level, StoredFamilyOf(*i.stored));
    i.instance->Rebind(*face, standsIn);
    FaceChanged(i.instance, before);
    return true;
}

IVLUnknown* XFontInstanceCollection::FindInstance(IFontLookupInfo* info, const TGUID& iid) {
    if (!info) return nullptr;
    // The description of a stand-in, or of a face with styles made up, keeps the bold and
    // italic it showed.
    int32_t styleBits = 0;
    if (!info->GetLong(kFontStyleBitsTag, &styleBits)) styleBits = 0;
    // The installed face the stored names find (its identifier, PostScript name, full name,
    // else its family's member of that style); it is found again by its own full name.
    if (service) {
        service->StartOnce();
        auto names = std::make_shared<const TFontLookupNames>(LookupNamesOf(info));
        int32_t level = kMatchExact;
        if (XWinTypeFace* face = service->LookupTypeFace(*names, &level)) {
            const HostFonts::TFaceRecord& record = face->Record();
            // An exact match is kept under the installed face's own name and without stored names,
            // so Rematch later treats it as an ordinary named font.
            if (level == kMatchExact) {
                const std::string& name = record.fullName.empty() ? record.family : record.fullName;
                return AcquireInstance(record, false, name, styleBits, iid);
            }
            // The installed fonts may know the face by a full name its own name table lacks.
            const std::u16string& asked =
                !names->fullName.empty() ? names->fullName : names->postScriptName;
            const std::string name = Utf8Of(asked);
            const HostFonts::TFontCatalog& catalog = service->Catalog();
            const HostFonts::TFaceMatch match = catalog.FindFace(
                name, (styleBits & kFontStyleBold) != 0, (styleBits & kFontStyleItalic) != 0);
            if (match.face >= 0 && size_t(match.face) < catalog.Faces().size() && !match.substitute)
                return AcquireInstance(catalog.Faces()[size_t(match.face)], false, name, styleBits,
                                       iid);
            // Another member of the font's family shows it: the font keeps its own names, so
            // that it is not taken for an installed face and is found once it is installed.
            return AcquireInstance(record, true, name, styleBits, iid, names, level);
        }
    }
    // Nothing installed fits: what the host's font matching offers for the name stands in.
    for (uint32_t tag : {kNameFull, kNameFamily}) {
        TempRef<CStr> name(info->GetName(tag));
        // The first name that is not empty decides. If the host has nothing for the full name, the
        // family name is not tried after it.
        if (name && name->ByteLength() > 0) return AcquireNamed(name->ToUTF8(), iid, styleBits);
    }
    // A font known by no name the host can match (a PostScript name or an identifier alone):
    // the default family's member nearest to its style, kept under its names so that it is
    // found once it is installed.
    if (!service) return nullptr;
    XWinFontFamily* family = service->DefaultFamily();
    XWinTypeFace* face = family ? BestInFamily(family, 0, styleBits) : nullptr;
    if (!face) return nullptr;
    auto names = std::make_shared<const TFontLookupNames>(LookupNamesOf(info));
    // The name to stand for is the PostScript name, else the identifier, else the full name of the
    // face that stands in, so that the entry has a name to be found by.
    const std::string asked =
        Utf8Of(!names->postScriptName.empty() ? names->postScriptName : names->uniqueIdentifier);
    return AcquireInstance(face->Record(), true, asked.empty() ? face->Record().fullName : asked,
                           styleBits, iid, names, kMatchSubstitute);
}

// Accepts a font description record or a plain string as the font's name; other values give null.
// The second parameter is ignored.
IVLUnknown* XFontInstanceCollection::AcquireFontInstance(const TValue* value, const uint32_t*,
                                                         const TGUID& iid) {
    CObject* object = value ? value->ObjectPayload() : nullptr;
    if (value && value->RecordType() == kTypeFontDescription) {
        // A description record names the font by its full name, else by its family.
        const auto* record = static_cast<const TRecord*>(value);
        for (uint32_t tag : {kNameFull, kNameFamily}) {
            TempRef<TValue> name(record->LookupElement(tag));
            CObject* text = name ? name->ObjectPayload() : nullptr;
            // An element that is absent, not a string or empty is passed over, so a record with a
            // blank full name is still looked up by its family.
            if (text && text->IsA(kTypeCStr) && static_cast<CStr*>(text)->ByteLength() > 0)
                return AcquireNamed(static_cast<CStr*>(text)->ToUTF8(), iid);
        }
        return nullptr;
    }
    if (!object || !object->IsA(kTypeCStr)) return nullptr;
    return AcquireNamed(static_cast<CStr*>(object)->ToUTF8(), iid);
}

} // namespace TPX
