/*
 * Turns the character styles of a sheet into font lists keyed by display name, answers menu and
 * panel queries about their entries, and runs the font replacement dialog. A rebuild walks the
 * styles, resolves their font indices through the sheet, and merges fonts of the same name into
 * one counted instance with ORed metric bits. Changes are bracketed by BeginChange and EndChange,
 * so many additions end in one notice. Lists point back to the sheet without counting it, so
 * Detach has to clear that pointer before the sheet goes away. A replacement keeps its state in
 * the list while the dialog is open, because the dialog reads and writes it through the list's
 * properties.
 */
#include "text/styles/fonts_list.h"

#include "components/styles/style_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_iterator.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "graphics/typography/font_interfaces.h"
#include "runtime/application/application.h"
#include "runtime/hooks/ask_user_service.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"
#include "text/styles/font_descriptor.h"
#include "text/styles/font_replace_undoer.h"
#include "text/styles/replace_font_state.h"
#include "text/styles/text_styles.h"

#include <vector>

TClass CFontsListsBase::sClass(kCFontsListsBaseClassTag, kCObjectClassTag, 0, nullptr);
TClass CImplicitFontsList::sClass(kCImplicitFontsListClassTag, kCFontsListsBaseClassTag, 0,
                                  nullptr);
// The one class here with a registration hook, since it alone handles the replacement messages;
// the others pass null.
TClass CFontsListList::sClass(kCFontsListListClassTag, kCFontsListsBaseClassTag, 0,
                              &CFontsListList::RegisterClass);
TClass CDocumentTypeFaces::sClass(kCDocumentTypeFacesClassTag, kCFontsListsBaseClassTag, 0,
                                  nullptr);

namespace {

constexpr int32_t kStatusPositionRange = static_cast<int32_t>(0x800CE018);
constexpr int32_t kStatusPropChanged = 0x3C028;
constexpr int32_t kStatusPropDelivered = 0x3C0A8;
constexpr uint32_t kTypeInt32Parameter = 0x35000;
// Property tags of kind 0xB are every object's.
constexpr uint32_t kPropKindMask = 0xF;
constexpr uint32_t kPropKindObject = 0xB;

std::u16string NameOfFont(IVLUnknown* font) {
    return FontDisplayName(font);
}

// The font's root interface (one reference), or null.
IVLUnknown* AcquireRootOf(CFontDescriptor* descriptor) {
    return descriptor ? descriptor->AcquireInstance(IID_IVLUnknown) : nullptr;
}

bool IsMissingFont(IVLUnknown* font) {
    return FontIsMissing(font);
}

// The 1-based positions of the list's entries that the tokens name.
std::vector<int32_t> PositionsOf(CFontsListList* list, const TValue* tokens) {
    // Tokens of other objects are skipped, and a token for the whole list has position 0 and is
    // dropped too. A position beyond the count throws from PositionOf instead of being skipped.
    // The result keeps the token order and does not remove duplicates.
    std::vector<int32_t> positions;
    if (!tokens || tokens->IsEmpty()) return positions;
    TTokenIterator it(tokens, kTokenIteratePieces);
    for (TToken* token = nullptr; it.PlusPlus(&token);) {
        if (!token || token->Object() != list) continue;
        const int32_t position = list->PositionOf(token->PartCode());
        if (position > 0) positions.push_back(position);
    }
    return positions;
}

uintptr_t ReplaceFontsMessage(CObject* self, TMessage* message) {
    auto* list = static_cast<CFontsListList*>(self);
    // The query bit is masked off first, so that the query form and the real message pick the same
    // kind of replacement.
    const bool family = (message->MessageTag() & ~kMsgQueryBit) == kMsgReplaceFontFamily;
    TempRef<TValue> tokens(message->LookupElement(kParamFontsListEntries));
    const std::vector<int32_t> positions = PositionsOf(list, tokens.Get());
    // The availability test comes before the query test, so a query gets the same refusal as the
    // real message. The cast to 32 bits keeps a negative status such as 0x8003B038 from being
    // sign-extended when uintptr_t has 64 bits.
    if (!list->Owner() || positions.empty()) return static_cast<uint32_t>(kStatusNotAvailable);
    if (message->IsQuery()) return 0;
    return static_cast<uint32_t>(list->ReplaceFonts(family, positions));
}

} // namespace

std::u16string FontDisplayName(IVLUnknown* font) {
    CStr name;
    CFontDescriptor::DisplayNameOf(font, &name);
    return name.ToUTF16();
}

bool FontIsMissing(IVLUnknown* font) {
    // A null font, or one without the font instance interface, yields null here and so counts as
    // not missing.
    TempRef<IVLUnknown> instance(font ? font->AcquireInterface(TPX::IID_IFontInstance) : nullptr);
    return instance && static_cast<TPX::IFontInstance*>(instance.Get())->MissingParts() > 0;
}

std::vector<CCharStyle*> SheetCharStyles(CTextStyles* sheet) {
    std::vector<CCharStyle*> styles;
    // The vector holds plain pointers and takes no references, so use it at once and do not keep
    // it across changes to the sheet.
    TStyleListIterator it(sheet, 0x3, kCCharStyleClassTag, -1);
    for (CStyle* s = nullptr; it.PlusPlus(&s);)
        if (auto* style = dynamic_cast<CCharStyle*>(s); style && style->Index() > 0)
            styles.push_back(style);
    return styles;
}

// ---- the common part ----

CFontsListsBase::CFontsListsBase(CTextStyles* owner_) : owner(owner_) {}

CFontsListsBase::~CFontsListsBase() {
    // Gives back the references EntryFor took; the entry struct has no destructor that would do
    // it.
    for (auto& [name, entry] : entries)
        if (entry.instance) entry.instance->Release();
}

void CFontsListsBase::EndChange() {
    // The test keeps an unmatched call from wrapping the unsigned counter to 255. With two nested
    // changes and three calls of Changed, the first EndChange lowers the counter from 2 to 1 and
    // sends nothing; the second reaches 0 and sends a single notice.
    if (suspension > 0) --suspension;
    if (suspension == 0 && pending) {
        // Cleared before the call, so that a change started by a listener begins with nothing
        // pending.
        pending = false;
        Changed();
    }
}

void CFontsListsBase::Changed() {
    if (suspension > 0) {
        pending = true;
        return;
    }
    ++notices;
    Announced();
}

const TFontsListEntry* CFontsListsBase::Entry(const std::u16string& name) const {
    auto it = entries.find(name);
    return it == entries.end() ? nullptr : &it->second;
}

const TFontsListEntry* CFontsListsBase::EntryAt(int32_t position, std::u16string* name) const {
    // The range test has to come first, because advancing a map iterator past the end is
    // undefined. The walk is linear, and positions follow name order, so adding a name shifts the
    // entries after it.
    if (position < 1 || position > Count()) return nullptr;
    auto it = entries.begin();
    std::advance(it, position - 1);
    if (name) *name = it->first;
    return &it->second;
}

int32_t CFontsListsBase::PositionOf(const TValue* parameter) const {
    if (!parameter || parameter->IsEmpty()) return 0;
    // A 32-bit parameter is read through its low 16 bits as a signed number: 0x00010002 gives 2,
    // while 0x0000FFFF gives -1 and throws below. Other types go through GetIndex.
    const int32_t position =
        parameter->Type() == kTypeInt32Parameter
            ? static_cast<int16_t>(static_cast<uint32_t>(parameter->payload) & 0xFFFF)
            : parameter->GetIndex();
    if (position == 0) return 0;
    if (position < 0 || position > Count()) ThrowError(kStatusPositionRange);
    return position;
}

int16_t CFontsListsBase::IconOf(const TFontsListEntry& entry) {
    // Missing wins over the metric bits, which only mean something for an installed font.
    if (IsMissingFont(entry.instance)) return kFontIconMissing;
    switch (entry.bits & (kFontMetricsMisfitOthers | kFontMetricsMisfitVertical)) {
    case kFontMetricsMisfitOthers:
        return kFontIconMisfitOthers;
    case kFontMetricsMisfitVertical:
        return kFontIconMisfitVertical;
    case kFontMetricsMisfitOthers | kFontMetricsMisfitVertical:
        return kFontIconMisfitBoth;
    default:
        return kFontIconInstalled;
    }
}

bool CFontsListsBase::GetEntryProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                       int32_t* status) {
    // The position is resolved before the tag is looked at, so a number out of range throws even
    // for the count or for a tag this method does not know. Without a parameter the position is 0
    // and the entry null.
    const int32_t position = PositionOf(parameter);
    std::u16string name;
    const TFontsListEntry* entry = EntryAt(position, &name);
    switch (tag) {
    case kFontsListPropCount:
        if (out) out->Set(kTypeInt16, static_cast<uintptr_t>(Count()));
        *status = 0;
        return true;
    case kFontsListPropFont:
        // The font needs an instance as well as an entry; name and icon are content with the entry
        // alone. With a null `out`, these cases still report their status and deliver nothing.
        if (!entry || !entry->instance) {
            *status = kStatusNotAvailable;
            return true;
        }
        if (out) out->Set(entry->instance);
        *status = 0;
        return true;
    case kFontsListPropName: {
        if (!entry) {
            *status = kStatusNotAvailable;
            return true;
        }
        TempRef<CStr> text(new CStr(name.c_str()));
        if (out) out->Set(text.Get(), kTypeCStr);
        *status = kStatusPropDelivered;
        return true;
    }
    case kFontsListPropIcon: {
        if (!entry) {
            *status = kStatusNotAvailable;
            return true;
        }
        TResSpec icon{};
        icon.id = IconOf(*entry);
        if (out) out->Set(kTypeResSpec, &icon, sizeof icon, false);
        *status = 0;
        return true;
    }
    case kFontsListPropToken: {
        *status = 0;
        if (!out) return true;
        // Position 0 gives a token without a part, which stands for the whole list; PositionsOf
        // later ignores such a token.
        TValue* part =
            position > 0 ? new TValue(kTypeIndex, static_cast<uintptr_t>(position)) : nullptr;
        TToken token(this, part);
        // Gives up the reference from creating the part, once the token has been built with it.
        if (part) part->Release();
        out->Set(&token, true);
        return true;
    }
    default:
        // `status` is left as it was, so the caller must look at it only after true.
        return false;
    }
}

TFontsListEntry& CFontsListsBase::EntryFor(const std::u16string& name, IVLUnknown* instance) {
    // The first instance under a name stays; a later font with the same display name only adds its
    // bits through the returned reference. That reference lasts until the entries are cleared,
    // since inserting into a map does not move its elements.
    TFontsListEntry& entry = entries[name];
    if (!entry.instance && instance) {
        instance->AddRef();
        entry.instance = instance;
    }
    return entry;
}

bool CFontsListsBase::ClearBits(uint16_t flags, const std::u16string* name) {
    bool changed = false;
    for (auto& [key, entry] : entries) {
        if (name && key != *name) continue;
        // Tested before the bits go, so true means some bit was really set. With bits 0x3 and
        // flags 0x1 the entry keeps 0x2 and the answer is true; a second call answers false. No
        // notice is sent here; that is left to the caller.
        changed |= (entry.bits & flags) != 0;
        entry.bits = static_cast<uint16_t>(entry.bits & ~flags);
    }
    return changed;
}

// ---- the typefaces of one chosen font ----

CImplicitFontsList::CImplicitFontsList(CTextStyles* owner_, IVLUnknown* chosen_)
    : CFontsListsBase(owner_) {
    if (!chosen_) ThrowError(kStatusMissing);
    // The acquired reference belongs to this object and is released in the destructor.
    chosen = chosen_->AcquireInterface(IID_IVLUnknown);
    if (!chosen) ThrowMissingInterface(IID_IVLUnknown);
}

CImplicitFontsList::~CImplicitFontsList() {
    if (chosen) chosen->Release();
}

void CImplicitFontsList::AddImplicitFont(IVLUnknown* instance, const std::u16string& name,
                                         CCharStyle* style) {
    uint16_t bits = 0;
    if (style) {
        // An instance is required only when a style comes along, because the check needs a font to
        // judge; without a style the entry is made with no bits.
        if (!instance) ThrowError(kStatusMissing);
        bits = IsMissingFont(instance) ? 0 : style->MetricCheck();
    }
    // Bits are ORed, so one style with a misfit marks the face for all styles that share it.
    EntryFor(name, instance).bits |= bits;
    Changed();
}

// ---- the chosen fonts ----

void CFontsListList::RegisterClass() {
    // Entered with the low four bits clear: each takes its query form too.
    for (uint32_t tag : {kMsgReplaceFontFamily, kMsgReplaceTypeFace})
        RegisterMessageMethod(&sClass, tag & ~kPropKindMask, &ReplaceFontsMessage);
}

CFontsListList::CFontsListList(CTextStyles* owner_) : CFontsListsBase(owner_) {}

CFontsListList::~CFontsListList() {
    // The sheet must drop its pointer to this list before the memory goes. After Detach the owner
    // is null and there is nobody to tell.
    if (owner) owner->ForgetFontsListList(this);
    ClearSubLists();
}

void CFontsListList::ClearSubLists() {
    for (auto& [name, list] : subLists) {
        // Someone else may still hold a reference to the sub-list, so it is cut from the sheet
        // before this list's own reference goes.
        list->Detach();
        list->Release();
    }
    subLists.clear();
}

void CFontsListList::Detach() {
    // The entries stay readable afterwards, but Rebuild does nothing and SetProperty and
    // ReplaceFonts refuse.
    owner = nullptr;
    for (auto& [name, list] : subLists)
        list->Detach();
}

CImplicitFontsList* CFontsListList::SubList(const std::u16string& name) const {
    auto it = subLists.find(name);
    return it == subLists.end() ? nullptr : it->second;
}

void CFontsListList::Rebuild() {
    if (!owner) return;
    // Instances are released before the map is cleared, as clearing would lose the pointers.
    // Sub-lists go as well, so a pointer from SubList must not be kept across a rebuild without a
    // reference.
    for (auto& [name, entry] : entries)
        if (entry.instance) entry.instance->Release();
    entries.clear();
    ClearSubLists();
    BeginChange();
    try {
        for (CCharStyle* style : SheetCharStyles(owner)) {
            const TRCharProp* r = style->GetStyleInfo(0);
            if (!r) continue;
            // The requested font makes the entry, the resolved one may go into its sub-list.
            AddStyleFonts(owner->FontAt(r->requestedFont), owner->FontAt(r->resolvedFont), style);
        }
    } catch (...) {
        // Without this the counter would stay raised and later notices would be held back for
        // good.
        EndChange();
        throw;
    }
    // Called even if no style added anything, so that a list that became empty is announced too.
    Changed();
    EndChange();
}

void CFontsListList::AddStyleFonts(CFontDescriptor* chosen, CFontDescriptor* used,
                                   CCharStyle* style) {
    TempRef<IVLUnknown> font(AcquireRootOf(chosen));
    if (!font) return;
    const std::u16string name = NameOfFont(font.Get());
    // The style's check concerns the font in use, so its bits belong here only when both
    // descriptors are the same object. If a style asks for face A and resolves to face B, A's
    // entry gets 0 and B's entry in the sub-list gets the bits.
    const uint16_t bits =
        style && chosen == used && !IsMissingFont(font.Get()) ? style->MetricCheck() : 0;
    EntryFor(name, font.Get()).bits |= bits;
    CImplicitFontsList* sub = SubList(name);
    if (!sub) {
        // The creation reference is kept in the map and released by ClearSubLists. The sub-list is
        // made even when no other face follows, so an entry added here has one, possibly empty.
        sub = new CImplicitFontsList(owner, font.Get());
        subLists[name] = sub;
    }
    if (used && !used->Unused()) {
        TempRef<IVLUnknown> face(AcquireRootOf(used));
        if (face) {
            const std::u16string faceName = NameOfFont(face.Get());
            // A used face with the same display name is already represented by the main entry.
            if (faceName != name) sub->AddImplicitFont(face.Get(), faceName, style);
        }
    }
    Changed();
}

void CFontsListList::RecheckMetrics(uint16_t flags, IVLUnknown* instance, bool keep) {
    BeginChange();
    try {
        bool changed = false;
        std::u16string name;
        if (instance) name = NameOfFont(instance);
        changed |= ClearBits(flags, instance ? &name : nullptr);
        // Sub-lists have their own suspension counters, so the change begun on this list does not
        // hold back their notices.
        for (auto& [key, sub] : subLists)
            if (sub->ClearBits(flags, instance ? &name : nullptr)) sub->Changed();
        if (!keep && owner) {
            for (CCharStyle* style : SheetCharStyles(owner)) {
                const TRCharProp* r = style->GetStyleInfo(0);
                TempRef<IVLUnknown> used(r ? AcquireRootOf(owner->FontAt(r->resolvedFont))
                                           : nullptr);
                if (!used) continue;
                const std::u16string usedName = NameOfFont(used.Get());
                // Fonts are matched by display name, as the entries are, and not by instance
                // pointer.
                if (instance && usedName != name) continue;
                const uint16_t bits = style->MetricCheck();
                if (!bits) continue;
                TFontsListEntry& entry = EntryFor(usedName, used.Get());
                // True only if a new bit appears: 0x1 with 0x3 changes the entry, 0x3 with 0x1
                // does not.
                changed |= (entry.bits | bits) != entry.bits;
                entry.bits |= bits;
            }
        }
        if (changed) Changed();
    } catch (...) {
        EndChange();
        throw;
    }
    EndChange();
}

// ---- properties and the replacement ----

int32_t CFontsListList::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    // The low four bits of a tag give its kind; object properties go to the base before the
    // parameter is read as a position.
    if ((tag & kPropKindMask) == kPropKindObject)
        return CObject::GetProperty(tag, out, parameter, flag);
    int32_t status = 0;
    if (GetEntryProperty(tag, out, parameter, &status)) return status;
    switch (tag) {
    case kFontsListPropChoice:
        // The state exists only while ReplaceFonts runs, so outside it the choice is refused.
        // Reading the candidates is the exception: without a state it answers 0 and adds nothing.
        if (!replaceState) return kStatusPropertyRefused;
        return replaceState->AddCurrentChoice(out) ? kStatusPropDelivered : kStatusPropertyRefused;
    case kFontsListPropCandidates:
        if (replaceState) replaceState->AddCandidates(out);
        return 0;
    case kFontsListPropTypefaces:
        if (!replaceState) return kStatusPropertyRefused;
        replaceState->AddTypefaceNames(out);
        return 0;
    case kFontsListPropFamilyItems:
        if (!replaceState) return kStatusPropertyRefused;
        replaceState->AddFamilyItems(out);
        return kStatusPropDelivered;
    case kFontsListPropReplaceTitle:
        if (!replaceState) return kStatusPropertyRefused;
        replaceState->AddTitle(out);
        return kStatusPropDelivered;
    default:
        return kStatusPropertyRefused;
    }
}

int32_t CFontsListList::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (!owner) return kStatusPropertyRefused;
    (void)parameter;
    // Only these two tags can be written, and the same tags deliver the candidates and typeface
    // names when read.
    if (tag != kFontsListPropCandidates && tag != kFontsListPropTypefaces)
        return kStatusPropertyRefused;
    if (!replaceState) return kStatusPropertyRefused;
    const bool accepted = tag == kFontsListPropCandidates ? replaceState->ChooseFamily(value)
                                                          : replaceState->ChooseTypeface(value);
    // A value the state does not accept is no error: the answer is 0 and no notice goes out.
    if (!accepted) return 0;
    // Named with its class because CFontsListsBase::Changed hides it. This announces the one
    // property, whereas the hidden one announces the whole list and counts a notice.
    CObject::Changed(tag, false);
    return kStatusPropChanged;
}

int32_t CFontsListList::ReplaceFonts(bool family, const std::vector<int32_t>& positions) {
    if (!owner || positions.empty()) return kStatusNotAvailable;
    // Members are still used after the dialog returns, so this reference has to last until the
    // method ends.
    TempRef<CObject> hold;
    hold.Assign(this); // the dialog may let go of the list
    replaceState.reset();
    try {
        if (family)
            replaceState = std::make_unique<TReplaceFamilyState>(this, positions);
        else
            replaceState = std::make_unique<TReplaceTypeFaceState>(this, positions);
        // The state is already in place at this point, as the dialog gets the list as its data and
        // asks it for choices and titles while it is open.
        const uint32_t question = family ? kAlertReplaceFontFamily : kAlertReplaceTypeFace;
        TRecord answers;
        if (gApplication)
            gApplication->AskUser(question, this, &answers);
        else if (gAskUserService)
            gAskUserService->AskUser(question, this, &answers);
        else
            ThrowError(kStatusMissing);
        // Checked again because the sheet may have detached the list while the dialog was open.
        // `answers` is not read here: a normal return leads on to the replacement, and only an
        // exception skips it.
        if (owner) {
            {
                // The inner block ends the suspension before the undo record is made.
                TStyleNotificationSuspender quiet(owner->StyleDocument());
                replaceState->Replace(this);
            }
            // The changes live in the state, so they must be recorded before the state is reset.
            RecordFontReplacement(owner, family ? kMsgReplaceFontFamily : kMsgReplaceTypeFace,
                                  replaceState->Changes());
        }
    } catch (...) {
        replaceState.reset();
        throw;
    }
    // Reset before the rebuild, so that whoever reads the list on its notice finds no replacement
    // running.
    replaceState.reset();
    Rebuild();
    return 0;
}

// ---- the typefaces the document uses ----

CDocumentTypeFaces::CDocumentTypeFaces(CTextStyles* owner_) : CFontsListsBase(owner_) {}

CDocumentTypeFaces::~CDocumentTypeFaces() {
    observers.DeleteAll();
    if (owner) owner->ForgetDocumentTypeFaces(this);
}

IVLUnknown* CDocumentTypeFaces::AcquireInterface(const TGUID& iid) {
    // The cast below adjusts the pointer to the second base class, which the plain object pointer
    // would not match. The reference added counts for the whole object, and the caller has to
    // release it.
    if (iid != Sorvex::IID_IListProvider) return CObject::AcquireInterface(iid);
    AddRef();
    return static_cast<Sorvex::IListProvider*>(this);
}

void CDocumentTypeFaces::Detach() {
    owner = nullptr;
}

void CDocumentTypeFaces::Rebuild() {
    if (!owner) return;
    for (auto& [name, entry] : entries)
        if (entry.instance) entry.instance->Release();
    entries.clear();
    BeginChange();
    try {
        for (CCharStyle* style : SheetCharStyles(owner)) {
            const TRCharProp* r = style->GetStyleInfo(0);
            CFontDescriptor* used = r ? owner->FontAt(r->resolvedFont) : nullptr;
            // Descriptors marked unused are left out, as are styles without properties.
            if (!used || used->Unused()) continue;
            TempRef<IVLUnknown> face(AcquireRootOf(used));
            if (!face) continue;
            const uint16_t bits = IsMissingFont(face.Get()) ? 0 : style->MetricCheck();
            // Styles on the same face share one entry. If one reports 0x1 and another 0x2, the
            // entry holds 0x3 and shows the icon for both misfits.
            EntryFor(NameOfFont(face.Get()), face.Get()).bits |= bits;
        }
    } catch (...) {
        EndChange();
        throw;
    }
    Changed();
    // The last end reaches Announced, which tells the observers once that everything changed.
    EndChange();
}

int32_t CDocumentTypeFaces::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                        bool flag) {
    if ((tag & kPropKindMask) == kPropKindObject)
        return CObject::GetProperty(tag, out, parameter, flag);
    int32_t status = 0;
    if (GetEntryProperty(tag, out, parameter, &status)) return status;
    return kStatusPropertyRefused;
}

const TFontsListEntry& CDocumentTypeFaces::At(int32_t index, std::u16string* name) const {
    // Providers count from 0 and entries from 1. Index 0 becomes position 1; -1 becomes 0 and
    // throws, as does an index equal to the count.
    const TFontsListEntry* entry = EntryAt(index + 1, name);
    if (!entry) ThrowError(kStatusPositionRange);
    return *entry;
}

TValue* CDocumentTypeFaces::GetAt(int32_t index, TValue* out) {
    if (!out) ThrowError(kStatusMissing);
    const TFontsListEntry& entry = At(index, nullptr);
    out->Set(entry.instance);
    return out;
}

int32_t CDocumentTypeFaces::Find(const TValue* value, Sorvex::IListIndexSink* sink) {
    if (!value) ThrowError(kStatusMissing);
    TempRef<IVLUnknown> font(value->AcquireInterface(IID_IVLUnknown));
    if (!font) return 0;
    const std::u16string name = NameOfFont(font.Get());
    // The map knows no positions, so the index is counted along the way in name order. Names are
    // unique keys, so the answer is at most 1.
    int32_t index = 0;
    for (const auto& [key, entry] : entries) {
        if (key == name) {
            // The sink gets the 0-based index that GetAt takes; with a null sink the call only
            // tells whether the font is there.
            if (sink) sink->TakeIndex(index);
            return 1;
        }
        ++index;
    }
    return 0;
}

int32_t CDocumentTypeFaces::GetElementProperty(int32_t index, uint32_t tag, TValue* out,
                                               const TValue*) {
    std::u16string name;
    // Looked up before the tag is tested, so a bad index throws even for an unknown tag or a null
    // `out`.
    const TFontsListEntry& entry = At(index, &name);
    if (tag == kFontsListElementTitle) {
        if (out) {
            TempRef<CStr> text(new CStr(name.c_str()));
            out->AddToList(text.Get(), kTypeCStr, false);
        }
        return 0;
    }
    if (tag == kFontsListElementIcon) {
        if (out) {
            TResSpec icon{};
            icon.id = IconOf(entry);
            // The braces make the compiler reject the size if it did not fit into 16 bits.
            out->AddToList(kTypeResSpec, &icon, int16_t{sizeof icon}, false, false);
        }
        return kStatusPropDelivered;
    }
    return kStatusPropertyRefused;
}
