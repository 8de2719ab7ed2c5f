/*
 * Gives an entry of a style list its behaviour: it resolves and guards the chain of bases, reads
 * and writes properties, and spreads a change to the styles below. A set request passes from
 * SetProperty to the subclass's SetStyleProp, which gets the entry's data through a TStyleOwnData;
 * a positive answer leads to Invalidate, which drops the valid bit, notifies list and document and
 * walks the descendants. The object holds copies of the entry's flags and base index, and
 * FlagsWritten and ChangedBaseOf pass changes of them to the list. The chain of TStyleClass
 * records, searched by kind, and the helpers that turn stored properties into explanatory text
 * stand apart from this path.
 */
#include "components/styles/style.h"

#include "components/kernel/mivo_component.h"
#include "components/styles/style_list.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/lists/use_var_list.h"
#include "core/numeric/compare_bits.h"
#include "core/numeric/platform_wrappers.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "core/strings/text_expl_params.h"
#include "storage/documents/mivo_document.h"

#include <cctype>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// A name comparison's answer that counts as the same name besides equality.
constexpr uint16_t kCompareNamesNearly = 0x8;

} // namespace

bool gImportInProg = false;

TClass CStyle::sClass(kCStyleClassTag, kCActorClassTag, 0, &CStyle::RegisterClass);

CStyle::CStyle(const CObject* owner) : CActor(owner, nullptr) {}

CStyle::~CStyle() = default;

// StyleAt, asked with a kind, can answer a style other than the one basedUpon names, so the index
// found is compared with the one stored. A substitute replaces the stored index and the list is
// told. A cycle through a substitute is caught and leaves the style without a base, whereas a
// cycle through the base actually stored leaves this method as an exception.
void CStyle::Initialize(CStyleList* l, int32_t i, uint16_t flags, int32_t name, int32_t base) {
    list = l;
    index = static_cast<int16_t>(i);
    basedUpon = static_cast<int16_t>(base);
    nameIndex = static_cast<int16_t>(name);
    styleFlags = flags;
    if (nameIndex != 0) state |= kStyleStateNamed;
    // A negative base index is kept as given: it means no base here, and GetInheritProp and
    // SetInheritProp refuse their inherit flags for such a style.
    if (basedUpon <= 0 || !list) return;
    CStyle* b = list->StyleAt(basedUpon, Kind());
    if (b && b->index != basedUpon) {
        // A stored base that is gone (or of another kind) gives way to the kind's default,
        // unless that is this style or one based on it.
        try {
            TestBase(b);
        } catch (CException* e) {
            e->Release();
            b = nullptr;
        }
    }
    if (!b) {
        // No default either: no base then.
        basedUpon = 0;
        list->ChangedBaseOf(this);
        return;
    }
    if (b->index != basedUpon) {
        basedUpon = b->index;
        list->ChangedBaseOf(this);
    }
    TestBase(b);
    b->BecomeBaseOf(this);
}

void CStyle::UseFreeRefs(bool, Sorvex::ITaggedAccess*) {}

// The tag is not used: Remove acts on the element the access stands on, so the caller must have
// found the property with this same access just before, as SetInheritProp and SetFixedProp do
// through HasOwn.
void CStyle::RemoveProperty(uint32_t, Sorvex::ITaggedAccess* data) {
    if (data) data->Remove(0);
}

CStr* CStyle::Name(CStr* into) {
    if (nameIndex == 0 || !list) return nullptr;
    return list->GetName(nameIndex, into);
}

// Changes the object's number and its named bits together; nothing is written to the list here.
void CStyle::SetNameIndex(int32_t n) {
    nameIndex = static_cast<int16_t>(n);
    if (n != 0)
        state |= kStyleStateNamed;
    else
        state &= static_cast<uint8_t>(~kStyleStateNamed);
}

void CStyle::SetStyleFlags(uint16_t bits, bool clear) {
    styleFlags = static_cast<uint16_t>(clear ? styleFlags & ~bits : styleFlags | bits);
    if (list && index > 0) list->SetStyleFlags(index, styleFlags);
}

// Callers save the flag word first, change styleFlags as often as they need and call this once, so
// the entry is written at most once, and not at all when the bits end up as they were.
void CStyle::FlagsWritten(uint16_t before) {
    if (styleFlags != before && list && index > 0) list->SetStyleFlags(index, styleFlags);
}

// Asks for kind 0, unlike Initialize, which asks for the style's own kind. The answer is null for
// a base index of 0 or below and for a style that has no list.
CStyle* CStyle::Base() const {
    return basedUpon > 0 && list ? list->StyleAt(basedUpon, 0) : nullptr;
}

int32_t CStyle::BaseWalkLimit() const {
    return list && list->Elements() ? list->Elements()->Count() + 1 : 0x7FFF;
}

// Walks up from the proposed base. If style 3 is based on 5 and 5 is to be based on 3, the walk
// meets 3 and then 5, which is this style, and throws. The step count ends a loop that does not
// contain this style: with 4 elements the limit is 5, so a sixth step throws. A null base passes.
void CStyle::TestBase(CStyle* base) {
    int32_t steps = BaseWalkLimit();
    for (CStyle* s = base; s; s = s->Base()) {
        if (s == this || --steps < 0) ThrowError(kStatusStyleCycle);
        if (s->basedUpon <= 0) break;
    }
}

// Index 0 takes the base away. The cycle test comes before the first change, so a throw leaves the
// style and its old base as they were.
int32_t CStyle::SetBasedUpon(int32_t i) {
    if (i == basedUpon) return 0;
    CStyle* newBase = nullptr;
    if (i != 0) {
        newBase = list ? list->StyleAt(i, 0) : nullptr;
        if (!newBase) return kStatusNoStyleAtIndex;
        TestBase(newBase);
    }
    // The old base must be fetched before basedUpon is overwritten, because Base() reads that
    // field. The old base recounts its children now and skips this style, although this style
    // still names it.
    if (CStyle* old = Base()) old->WillLooseChild(this);
    basedUpon = static_cast<int16_t>(i);
    if (newBase) newBase->BecomeBaseOf(this);
    Invalidate(kStylePropBase, kInvalFromBase);
    if (list) list->ChangedBaseOf(this);
    return kStatusStyleChanged;
}

// An unnamed child sets just kStyleIsParent. The first named child also sets the named-child and
// expanded bits and is reported to the list; a later one finds kStyleHasNamedChild set and causes
// no further report.
void CStyle::BecomeBaseOf(CStyle* child) {
    // A run-time style based on an entry (no entry itself) is no child of the list's tree.
    if (index <= 0 || (child && child->Index() <= 0)) return;
    const uint16_t before = styleFlags;
    styleFlags |= kStyleIsParent;
    if (child && child->Named() && !(before & kStyleHasNamedChild)) {
        styleFlags |= kStyleIsParent | kStyleHasNamedChild | kStyleExpanded;
        if (list) list->ChildStatusChanged(this);
    }
    FlagsWritten(before);
}

// The bits cannot simply be cleared, since other children may remain, so they are built again from
// the list without the child that leaves. Example: with a named and an unnamed child the low bits
// are 0x3; when the named one leaves, the unnamed one brings back 0x1, and the difference 0x2
// makes the list hear of it.
void CStyle::WillLooseChild(CStyle* child) {
    if (index <= 0 || !list) return;
    const uint16_t before = styleFlags;
    styleFlags &= static_cast<uint16_t>(~(kStyleIsParent | kStyleHasNamedChild | kStyleChildMark));
    TStyleListIterator it(list, 3, 0, index);
    for (CStyle* s = nullptr; it.PlusPlus(&s);) {
        if (s == child) continue;
        styleFlags |= kStyleIsParent;
        if (s->Named()) styleFlags |= kStyleHasNamedChild;
    }
    FlagsWritten(before);
    if ((before ^ styleFlags) & kStyleHasNamedChild) list->ChildStatusChanged(this);
}

namespace {

// The style that a walk over descendants is telling now: its own Invalidate leaves its
// children to the walk.
CStyle* gWalkTarget = nullptr;

} // namespace

// A named style marks the document dirty and passes the change down; an unnamed one stops early
// and at most takes a new stamp when the change came from its base. The flags travel on to the
// descendants with kInvalFromBase added, so a caller's kInvalNotDirty or kInvalNoDocuReport holds
// for the whole walk.
void CStyle::Invalidate(uint32_t tag, uint16_t flags) {
    const bool toldByWalk = gWalkTarget == this;
    // The mark is used up at once, so that another Invalidate of this same style started from the
    // notifications below counts as a change of its own and walks the children.
    if (toldByWalk) gWalkTarget = nullptr;
    if (!(flags & kInvalKeepValid)) state &= static_cast<uint8_t>(~kStyleStateValid);
    Changed(tag, true);
    if (!list) return;
    CMivoDocument* document = list->StyleDocument();
    if (index > 0) {
        list->SuspendStyleListNotis();
        list->Changed(tag, true);
        list->Elements()->NotifyChangeAt(index, tag);
    }
    if (!Named()) {
        if ((flags & kInvalFromBase) && index > 0 && document)
            docuStyleStamp = document->DocuStyleChanged(Kind());
        return;
    }
    if (!(flags & kInvalNotDirty)) list->DocumentDirty(true);
    // The document is told only when the entry has more than one use, and not at all during an
    // import.
    if (!gImportInProg && !(flags & kInvalNoDocuReport) && index > 0 && document &&
        list->UseCountAt(index) > 1)
        docuStyleStamp = document->DocuStyleChanged(Kind());
    if ((styleFlags & kStyleIsParent) && !toldByWalk)
        InvalidateDescendants(tag, static_cast<uint16_t>(flags | kInvalFromBase));
}

// Tells the styles below in depth-first order without recursion. If 2 and 3 are based on this
// style and 4 on 2, with 2 a named parent, pending receives 3 and then 2; 2 is taken from the back
// and told, 4 is pushed and told, and 3 comes last. Children are pushed in reverse so that they
// are told in list order.
void CStyle::InvalidateDescendants(uint32_t tag, uint16_t flags) {
    // One pass over the list finds the children of every style; the walk then goes depth first
    // through the named parents, so a tree of n styles costs n steps, not n per parent.
    std::unordered_map<int32_t, std::vector<CStyle*>> children;
    TStyleListIterator it(list, 3, 0, -1);
    // This style is left out of its own map, so a damaged chain that leads back to it does not
    // tell it a second time.
    for (CStyle* s = nullptr; it.PlusPlus(&s);)
        if (s->basedUpon > 0 && s != this) children[s->basedUpon].push_back(s);
    std::vector<CStyle*> pending;
    auto push = [&](int32_t parent) {
        auto found = children.find(parent);
        if (found == children.end()) return;
        pending.insert(pending.end(), found->second.rbegin(), found->second.rend());
        children.erase(found); // each parent's children once, even in a damaged cycle
    };
    push(index);
    CStyle* const outer = gWalkTarget;
    while (!pending.empty()) {
        CStyle* s = pending.back();
        pending.pop_back();
        // The mark makes s leave its children to this loop; without it every parent would start a
        // walk of its own over the list. It is put back after the call, also when the call throws,
        // because a mark left behind would make a later Invalidate of that style skip its
        // descendants.
        gWalkTarget = s;
        try {
            s->Invalidate(tag, flags);
        } catch (...) {
            gWalkTarget = outer;
            throw;
        }
        gWalkTarget = outer;
        // An unnamed style ends its branch here, just as Invalidate returns early for one.
        if (s->Named() && (s->styleFlags & kStyleIsParent)) push(s->index);
    }
}

// An entry no longer than its header stores no property of its own. With a header of 10 bytes, an
// unnamed entry of 10 bytes answers 0 and one of 24 bytes its class tag. A named style keeps its
// class tag even when it stores nothing.
uint32_t CStyle::Simplify(uint16_t) {
    if (Named() || !list) return Class()->tag;
    return list->Elements()->ElementSize(index) <= static_cast<uint32_t>(list->HeaderSize())
               ? 0
               : Class()->tag;
}

// This refusal is also the signal that makes GetProperty try CActor next.
int32_t CStyle::GetStyleProp(uint32_t, TValue*, bool) {
    return kStatusPropertyRefused;
}

int32_t CStyle::SetStyleProp(uint32_t, const TValue*, CStyle*, Sorvex::ITaggedAccess*, uint16_t) {
    return kStatusPropertyRefused;
}

// Makes a new access on each call, placed behind the header so that flags, name and base are out
// of its reach. The answer is null without a list or an entry, so users of TStyleOwnData have to
// expect a null Get().
Sorvex::ITaggedAccess* CStyle::OwnData() {
    if (!list || index <= 0) return nullptr;
    return new TTaggedListAccess(list->Elements(), index, list->HeaderSize());
}

TStyleOwnData::TStyleOwnData(CStyle* style) : access(style ? style->OwnData() : nullptr) {}

TStyleOwnData::~TStyleOwnData() {
    if (access) access->Release();
}

namespace {

bool HasOwn(Sorvex::ITaggedAccess* data, uint32_t tag) {
    int32_t size = 0;
    return data && data->Find(tag, &size, nullptr, false) != nullptr;
}

} // namespace

// Finds the pair by its second word and answers the opposite of "the first word's property is
// stored here": a style with an own element answers 0, one without answers 1. Returning true means
// that the tag was recognised, even if *status holds a refusal; false leaves *status untouched.
bool CStyle::GetInheritProp(uint32_t tag, TValue* out, bool, const uint32_t* pairs,
                            int32_t* status) {
    const uint32_t* pair = pairs;
    while (pair && pair[0] != 0 && pair[1] != tag)
        pair += 2;
    if (!pair || pair[0] == 0) return false;
    if (basedUpon < 0) {
        *status = kStatusPropertyRefused;
        return true;
    }
    if (out) {
        TStyleOwnData own(this);
        out->AddToList(kTypeBoolean, HasOwn(own.Get(), pair[0]) ? 0u : 1u, false);
    }
    *status = 0;
    return true;
}

// Goes through all pairs, not just the first match, because several properties can share one
// inherit flag. *status starts at 0 with the first match and then holds the outcome of the last
// pair that had something to change. A null value counts as false, that is, as a request to stop
// inheriting.
bool CStyle::SetInheritProp(uint32_t tag, const TValue* value, const uint32_t* pairs,
                            int32_t* status) {
    bool found = false;
    for (const uint32_t* pair = pairs; pair && pair[0] != 0; pair += 2) {
        if (pair[1] != tag) continue;
        if (!found) {
            found = true;
            *status = 0;
        }
        if (basedUpon < 0) {
            *status = kStatusPropertyRefused;
            return true;
        }
        const bool inherit = value && value->GetBoolean();
        bool present = false;
        {
            TStyleOwnData own(this);
            present = HasOwn(own.Get(), pair[0]);
        }
        if (present && inherit) {
            {
                TStyleOwnData own(this);
                // The property is looked up again on this new access, since RemoveProperty deletes
                // the element the access stands on and the earlier access is already released.
                if (HasOwn(own.Get(), pair[0])) RemoveProperty(pair[0], own.Get());
            }
            Invalidate(tag, 0);
            *status = kStatusStyleChanged;
        } else if (!present && !inherit) {
            TStyleNotificationSuspender suspender(list ? list->StyleDocument() : nullptr);
            // Resolving may add entries to the list and move its memory: the own record is
            // taken only afterwards.
            Validate(0);
            {
                TStyleOwnData own(this);
                *status = SetStyleProp(pair[0], nullptr, nullptr, own.Get(), 0);
            }
            Invalidate(tag, 0);
        }
    }
    return found;
}

// Conversion and range check come before anything is stored, so a bad value changes nothing; a
// number passed in `fixed` without a value is not checked. Example: with 300 stored and a base
// value of 500, setting 500 removes the element and answers kStatusStyleChanged; setting 500 again
// finds no element and answers 0; setting 400 stores it.
int32_t CStyle::SetFixedProp(uint32_t tag, uint32_t typeId, const TValue* value, int32_t fixed,
                             int32_t minimum, int32_t maximum, uint16_t checkFlags,
                             Sorvex::ITaggedAccess* data, const int32_t* baseValue) {
    if (value) {
        const int32_t status = TText2ValueReg::ChangeFixed(value, typeId, list, &fixed);
        if (status < 0) return status;
        IntRangeCheck(minimum, fixed, maximum, checkFlags, typeId, list);
    }
    if (!data) return kStatusPropertyRefused;
    if (baseValue && *baseValue == fixed) {
        if (!HasOwn(data, tag)) return 0;
        RemoveProperty(tag, data);
        return kStatusStyleChanged;
    }
    return data->SetTypedData(tag, typeId, &fixed, sizeof fixed);
}

// Takes the stamp without the conditions of Invalidate: name, use count and a running import play
// no part.
void CStyle::TriggerDocuStyleChanged() {
    if (CMivoDocument* document = list ? list->StyleDocument() : nullptr)
        docuStyleStamp = document->DocuStyleChanged(Kind());
}

// Tags whose lowest hex digit is B are answered by the list, with or without a parameter; any
// other request with a parameter goes straight to CActor. What the switch does not settle is
// offered to the subclass's GetStyleProp first, and only kStatusPropertyRefused passes it on, so
// other errors of the subclass reach the caller.
int32_t CStyle::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if ((tag & 0xF) == 0xB && list) return list->GetProperty(tag, out, parameter, flag);
    if (parameter) return CActor::GetProperty(tag, out, parameter, flag);
    switch (tag) {
    case kStylePropName: {
        if (!Named()) return kStatusPropertyRefused;
        CStr* name = Name(nullptr);
        if (!name) return kStatusPropertyRefused;
        out->AddToList(name, kTypeCStr, false);
        name->Release();
        // A locked style still delivers its name; the status is positive and merely adds that the
        // name cannot be changed.
        return (styleFlags & kStyleLocked) ? kStatusLockedName : 0;
    }
    case kStylePropIndex:
        out->AddToList(kTypeIndex, static_cast<uintptr_t>(index), false);
        return 0;
    case kStylePropInfoTag: {
        TStyleInfo info;
        info.kind = Kind();
        info.style = this;
        const uint32_t answer = list ? list->GetInfo(kStyleInfoTag, &info) : 0;
        if (answer == 0) return kStatusPropertyRefused;
        out->AddToList(kTypeTag, answer, false);
        return 0;
    }
    // An unnamed style has no description of its own here and falls through to GetStyleProp.
    case kStylePropDescription:
        if (Named()) {
            Describe(out);
            return 0;
        }
        break;
    case kStylePropExpanded:
        out->AddToList(kTypeBoolean, (styleFlags & kStyleExpanded) ? 1u : 0u, false);
        return 0;
    // Answers the reference as a number, in the list's own reference type if it has one, while
    // kStylePropBaseObject resolves it and refuses when no such style is found.
    case kStylePropBase:
        if (basedUpon < 1 || !list) return kStatusPropertyRefused;
        out->AddToList(list->StyleRefType() ? list->StyleRefType() : kTypeIndex,
                       static_cast<uintptr_t>(basedUpon), false);
        return 0;
    case kStylePropBaseObject: {
        CStyle* base = Base();
        if (!base) return kStatusPropertyRefused;
        out->AddToList(base, kTypeObject, false);
        return 0;
    }
    default:
        break;
    }
    const int32_t status = GetStyleProp(tag, out, flag);
    if (status != kStatusPropertyRefused) return status;
    return CActor::GetProperty(tag, out, parameter, flag);
}

namespace {

// The property as a string, or null.
CStr* PropertyString(CStyle* style, uint32_t tag) {
    TValue value;
    // Only negative statuses count as failure, since positive ones come with a value.
    if (style->GetProperty(tag, &value, nullptr, false) < 0) return nullptr;
    value.ConvertToSingle();
    return value.IsEmpty() ? nullptr : value.AcquireStr();
}

} // namespace

// Parameter 0 of the text takes the difference, 1 the name and 2 the base. The text with a base is
// chosen by whether kStylePropBaseText gave a string, so parameter 2 is filled in that case alone.
void CStyle::Describe(TValue* out) {
    CStr* base = PropertyString(this, kStylePropBaseText);
    CStr* difference = PropertyString(this, kStylePropDifference);
    CStr* name = Name(nullptr);
    auto* text = new CStr;
    ResGetString(base ? kStyleTextDescribedWithBase : kStyleTextDescribed, kStyleTextsList, nullptr,
                 text);
    const CStr empty;
    if (base) text->ReplaceParam(base, 2);
    text->ReplaceParam(difference ? difference : &empty, 0);
    text->ReplaceParam(name ? name : &empty, 1);
    for (CStr* s : {base, difference, name})
        if (s) s->Release();
    out->AddToList(text, kTypeCStr, false);
    text->Release();
}

namespace {

// A string without characters counts as blank. Characters above 0x7F count as visible, so a name
// made of a no-break space (0xA0) is accepted; the test for them also keeps isspace within the
// range it is defined for.
bool Blank(const std::u16string& s) {
    for (char16_t c : s)
        if (c > 0x7F || !std::isspace(static_cast<int>(c))) return false;
    return true;
}

} // namespace

// The lock is tested before the tag, so a locked style refuses even its expanded state; requests
// with a parameter go to CActor before that test.
int32_t CStyle::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (parameter) return CActor::SetProperty(tag, value, parameter);
    if (styleFlags & kStyleLocked) return kStatusStyleLocked;
    switch (tag) {
    case kStylePropName: {
        if (!Named() || !list) return kStatusPropertyRefused;
        CStr* name = value ? value->AcquireStr() : nullptr;
        if (!name) return kStatusStyleBlankName;
        const bool blank = Blank(name->ToUTF16());
        // The text is replaced behind the same name index, so nameIndex and the named bits stay as
        // they are.
        if (!blank) list->ChangeName(nameIndex, *name);
        name->Release();
        if (blank) return kStatusStyleBlankName;
        list->DocumentDirty(true);
        // Whoever shows the style by its name (menus, palettes, the list's observers) hears of
        // the new one, however the name was set; nothing else of the style changed.
        Changed(kStylePropName, true);
        if (index > 0) {
            TStyleNotificationSuspender suspender(list->StyleDocument());
            list->NotifyStyleChanged(index, kStylePropName);
        }
        return kStatusStyleChanged;
    }
    case kStylePropIndex:
        return kStatusStyleLocked;
    // Writes only when the state differs: flags 0x5 become 0x1 when the style is closed, and
    // closing it again answers 0. No Invalidate follows, because the look of the style is not
    // affected.
    case kStylePropExpanded: {
        const bool on = value && value->GetBoolean();
        if (on == ((styleFlags & kStyleExpanded) != 0)) return 0;
        styleFlags ^= kStyleExpanded;
        if (list) list->DocumentDirty(false);
        return kStatusStyleChanged;
    }
    // DeleteAt is the counterpart of ResolveStyleReference and has to run on every way out,
    // including the exception that SetBasedUpon throws for a cycle.
    case kStylePropBase: {
        if (!list) return kStatusPropertyRefused;
        const int32_t i = list->ResolveStyleReference(value, Kind());
        int32_t result = 0;
        try {
            result = SetBasedUpon(i);
            if (result == kStatusStyleChanged) Invalidate(kStylePropBase, 0);
        } catch (...) {
            list->DeleteAt(i);
            throw;
        }
        list->DeleteAt(i);
        return result;
    }
    default:
        break;
    }
    // The access is declared after the suspender and is therefore released before the suspender
    // ends. Only a positive result leads to Invalidate: 0 means that nothing changed and a
    // negative value that the property was not set.
    if (IsStyleProp(tag)) {
        TStyleNotificationSuspender suspender(list ? list->StyleDocument() : nullptr);
        TStyleOwnData own(this);
        const int32_t result = SetStyleProp(tag, value, nullptr, own.Get(), 0);
        if (result > 0) Invalidate(tag, 0);
        return result;
    }
    return CActor::SetProperty(tag, value, parameter);
}

// ---- style classes ----

TStyleClass* TStyleClass::sStyleClasses = nullptr;

// Puts the record at the head of the chain. sStyleClasses is initialised with a constant, so
// static records in other source files can link themselves in whatever the order in which their
// constructors run.
TStyleClass::TStyleClass(uint32_t k, uint32_t c, const uint32_t* p, const uint32_t* t)
    : next(sStyleClasses), kind(k), styleClass(c), properties(p), triggers(t) {
    sStyleClasses = this;
}

// Walks over the links instead of the records, so the head and a record in the middle are unlinked
// in the same way.
TStyleClass::~TStyleClass() {
    for (TStyleClass** link = &sStyleClasses; *link; link = &(*link)->next)
        if (*link == this) {
            *link = next;
            break;
        }
}

namespace {

// A null table counts as empty, so a record may lack properties or triggers.
const uint32_t* FindPair(const uint32_t* pairs, uint32_t tag) {
    for (const uint32_t* p = pairs; p && p[0] != 0; p += 2)
        if (p[0] == tag) return p;
    return nullptr;
}

} // namespace

bool TStyleClass::PropKnown(uint32_t kind, uint32_t tag, bool trigger) {
    for (TStyleClass* c = sStyleClasses; c; c = c->next)
        if (c->kind == kind && FindPair(trigger ? c->triggers : c->properties, tag)) return true;
    return false;
}

bool TStyleClass::GetTriggerProp(uint32_t kind, uint32_t tag, TValue* out) {
    for (TStyleClass* c = sStyleClasses; c; c = c->next) {
        if (c->kind != kind) continue;
        if (const uint32_t* pair = FindPair(c->triggers, tag)) {
            // A trigger value of 0 is still a match: the answer is true, but nothing is appended
            // to `out`.
            if (pair[1] != 0 && out) out->AddToList(kTypeEnumeration, pair[1], false);
            return true;
        }
    }
    return false;
}

// Passing each answer back as `after` visits all matching records, newest first, until null comes;
// the record passed in must still be in the chain.
TStyleClass* TStyleClass::FindStyle(uint32_t kind, uint32_t tag, TStyleClass* after) {
    for (TStyleClass* c = after ? after->next : sStyleClasses; c; c = c->next)
        if (c->kind == kind && (tag == 0 || FindPair(c->triggers, tag))) return c;
    return nullptr;
}

TStyleClass* TStyleClass::FindStyleKind(uint32_t kind) {
    for (TStyleClass* c = sStyleClasses; c; c = c->next)
        if (c->kind == kind && c->styleClass == kind) return c;
    return nullptr;
}

// ---- comparison, sheets and definition from pieces ----

bool CStyle::Matches(XTaggedAccess* data, CStyle*) const {
    if (!data || !list || index <= 0) return false;
    TTaggedMallocAccess own(0);
    own.ReadData(list->Elements(), index, list->HeaderSize());
    // The sizes are compared first, so the byte comparison never runs past the shorter block; two
    // empty records match without it. As the bytes decide, equal properties stored in a different
    // order do not match.
    if (own.BufferSize() != data->BlockSize()) return false;
    return own.BufferSize() == 0 ||
           (VHBlockCompare(own.Buffer(), data->BlockStart(), own.BufferSize()) & kCompareEqual);
}

// Both styles are validated first unless flag 0x02 is given. In mode 3 the cheap tests (base,
// class, name) come before the record is copied, and a style without a list entry answers 0, even
// against itself.
uint16_t CStyle::Compare(const CStyle* other, int mode, uint16_t flags) const {
    if (!other) return 0;
    if (!(flags & 0x02)) {
        const_cast<CStyle*>(this)->Validate(0);
        const_cast<CStyle*>(other)->Validate(0);
    }
    if (mode == 2)
        return other == this || (!Named() && !other->Named() && basedUpon == other->basedUpon);
    if (mode != 3) return 1;
    if (!(flags & 0x01) && basedUpon != other->basedUpon) return 0;
    if (Class()->tag != other->Class()->tag || Named() != other->Named()) return 0;
    if (Named()) {
        if (!list || !other->list) return 0;
        // The names are compared through their lists, because a name index means something only
        // within its own list.
        const uint16_t names = list->CompareNames(nameIndex, other->list, other->nameIndex);
        if (!(names & (kCompareEqual | kCompareNamesNearly))) return 0;
    }
    if (!list || index <= 0) return 0;
    TTaggedMallocAccess own(0);
    own.ReadData(list->Elements(), index, list->HeaderSize());
    // The decision is left to the other style's Matches, which is virtual, so its subclass can
    // compare in its own way.
    return other->Matches(&own, const_cast<CStyle*>(this)) ? 1 : 0;
}

void CStyle::InitFromStream(TStream* stream) {
    if (!stream) return;
    int16_t count = 0;
    *stream >> count;
    // The value is read before the tag is judged, so a property that SetStyleProp refuses still
    // leaves the stream at the next pair. A count of 0 or below reads nothing.
    for (int16_t k = 0; k < count; ++k) {
        uint32_t tag = 0;
        *stream >> tag;
        TValue value;
        *stream >> value;
        TStyleOwnData own(this);
        SetStyleProp(tag, &value, nullptr, own.Get(), 2);
        // Clearing the bit after each property keeps IsValid from vouching for values resolved
        // before it was stored.
        state &= static_cast<uint8_t>(~kStyleStateValid);
    }
}

// A given pieceStyle goes before the piece; with neither, the request is refused. Example: a piece
// value of 12 over a base value of 12 makes the style inherit, while a base value of 10 gets 12
// stored here. Without a base the style's own value is compared, and an equal one is not written
// again.
int32_t CStyle::DefineProperty(uint32_t tag, uint32_t inheritTag, const TToken* piece,
                               CStyle* pieceStyle, Sorvex::ITaggedAccess* data) {
    if (inheritTag == 0) return 0;
    TValue value;
    int32_t status = pieceStyle ? pieceStyle->GetStyleProp(tag, &value, false)
                     : piece    ? piece->GetProperty(tag, &value, 0, false)
                                : kStatusPropertyRefused;
    if (status < 0) return status;
    value.ConvertToSingle();
    TValue here;
    if (basedUpon >= 1) {
        CStyle* base = Base();
        if (!base) return kStatusPropertyRefused;
        status = base->GetStyleProp(tag, &here, false);
        if (status < 0) return status;
        here.ConvertToSingle();
        if (here.Equal(value)) {
            // The base has it: the style inherits the property.
            if (data) data->Detach(true);
            TValue yes(kTypeBoolean, 1);
            status = SetProperty(inheritTag, &yes, nullptr);
            if (data) data->Detach(false);
            return status;
        }
    } else {
        status = GetStyleProp(tag, &here, false);
        here.ConvertToSingle();
        if (status < 0 || here.Equal(value)) return status;
    }
    return SetStyleProp(tag, &value, nullptr, data, 0);
}

// An unnamed style adds nothing, and the answer is 0 all the same.
int32_t CStyle::CollectTitle(TValue* out) {
    if (CStr* name = Name(nullptr)) {
        if (out) out->AddToList(name, kTypeCStr, false);
        name->Release();
    }
    return 0;
}

// ---- explanations ----

namespace {

constexpr uint32_t kTypeInt8Value = 0x328C0;
constexpr uint32_t kExplainedMeasures[] = {0xB6000,   0x1493800, 0x1494000,
                                           0x1495000, 0x14A4000, 0x14A4800};
constexpr int32_t kTextYes = 1;
constexpr int32_t kTextNo = 2;

// The stored type of the property, 0 when it is missing.
uint32_t StoredType(Sorvex::ITaggedAccess* data, uint32_t tag) {
    int32_t size = 0;
    uint32_t type = 0;
    return data && data->Find(tag, &size, &type, false) ? type : 0;
}

// The property's first `n` bytes as a signed number of that width (0 when shorter).
int32_t StoredNumber(Sorvex::ITaggedAccess* data, uint32_t tag, uint32_t type, int n) {
    uint8_t bytes[4] = {};
    // Fewer bytes than asked for give 0, which a caller cannot tell from a stored 0.
    if (data->GetTypedData(tag, type, bytes, n) < n) return 0;
    // The sign is kept when the number is widened: the single byte 0xFE gives -2, not 254.
    if (n == 1) return static_cast<int8_t>(bytes[0]);
    int16_t v16 = 0;
    int32_t v32 = 0;
    if (n == 2) {
        std::memcpy(&v16, bytes, 2);
        return v16;
    }
    std::memcpy(&v32, bytes, 4);
    return v32;
}

void AppendNumber(TTextExplParams* params, int32_t number, int32_t textIndex) {
    const CStr text(std::to_string(number).c_str());
    params->AppendResText(&text, textIndex);
}

} // namespace

// The output is emptied before the search, so a text left from an earlier call cannot pass for a
// match. List entries count from 1.
void CStyle::GetStrFromValueList(int16_t listId, const TValue* value, CStr* out) {
    if (!out) return;
    *out = CStr();
    if (!value) return;
    TStringList strings(listId, nullptr);
    for (int32_t i = 1; i <= strings.Count(); ++i) {
        TValue entry;
        strings.GetValue(i, &entry);
        if (!entry.IsEmpty() && entry.Equal(*value)) {
            strings.GetString(i, out);
            return;
        }
    }
}

// The stored type alone picks the format. A missing property has type 0, which matches no case and
// no entry of kExplainedMeasures, so nothing is appended.
void CStyle::ExplainException(TTextExplParams* params, uint32_t tag, int32_t textIndex,
                              int16_t listId) {
    if (!params || !params->data) return;
    const uint32_t type = StoredType(params->data, tag);
    switch (type) {
    case kTypeInt8Value:
        AppendNumber(params, StoredNumber(params->data, tag, type, 1), textIndex);
        return;
    case kTypeBoolean: {
        CStr text;
        ResGetString(StoredNumber(params->data, tag, type, 1) ? kTextYes : kTextNo, kStyleYesNoList,
                     nullptr, &text);
        params->AppendResText(&text, textIndex);
        return;
    }
    case kTypeInt16:
        AppendNumber(params, StoredNumber(params->data, tag, type, 2), textIndex);
        return;
    case kTypeEnumeration:
        ExplainEnumException(params, tag, textIndex, listId);
        return;
    default:
        break;
    }
    // The table's entries all differ, so at most one matches and the phrase is appended once.
    for (uint32_t measure : kExplainedMeasures)
        if (type == measure) ExplainFixedException(params, tag, textIndex);
}

void CStyle::ExplainEnumException(TTextExplParams* params, uint32_t tag, int32_t textIndex,
                                  int16_t listId) {
    if (!params || !params->data || StoredType(params->data, tag) != kTypeEnumeration) return;
    const TValue value(kTypeEnumeration,
                       static_cast<uint32_t>(StoredNumber(params->data, tag, kTypeEnumeration, 4)));
    CStr text;
    GetStrFromValueList(listId, &value, &text);
    // When the list has no entry for the value, the phrase is still appended, with an empty text.
    params->AppendResText(&text, textIndex);
}

// Reads two bytes whatever the stored type, where ExplainException chooses the width by the type.
void CStyle::ExplainIntException(TTextExplParams* params, uint32_t tag, int32_t textIndex) {
    if (!params || !params->data || !StoredType(params->data, tag)) return;
    const uint32_t type = StoredType(params->data, tag);
    AppendNumber(params, StoredNumber(params->data, tag, type, 2), textIndex);
}

void CStyle::ExplainFixedException(TTextExplParams* params, uint32_t tag, int32_t textIndex) {
    if (!params || !params->data) return;
    const uint32_t type = StoredType(params->data, tag);
    if (!type) return;
    // The number as a value of the params' unit type, in that type's text form.
    const TValue number(params->valueType ? params->valueType : type,
                        static_cast<uint32_t>(StoredNumber(params->data, tag, type, 4)));
    CStr* text = number.AcquireStr();
    params->AppendResText(text, textIndex);
    if (text) text->Release();
}

// Checks the request and leaves the copying to the destination list. In a later phase, or when the
// result is already an object that is no style, it hands back what the record holds.
CObject* CStyle::Clone(TClonePB* pb) {
    if (!pb) return nullptr;
    if (pb->phase != 0 || (pb->result && !dynamic_cast<CStyle*>(pb->result))) return pb->result;
    // Only a style clone record (its purpose word the style record type) has the destination
    // list make the copy; the record's own word carries the base of a new copy.
    if (pb->value1 != kRecordTypeStyleClone) return nullptr;
    auto* destination = dynamic_cast<CStyleList*>(pb->destination);
    if (!destination || !list || index <= 0) return nullptr;
    // The list works on this local record, so its outcome (flags and target) has to be carried
    // back to `pb` afterwards. The AddRef gives the caller its own reference.
    TStyleClonePB style;
    style.reason = pb->kind;
    style.type = pb->phase;
    style.recordType = pb->value1;
    style.destination = destination;
    style.flags = pb->flags;
    style.marker = pb->depth;
    style.target = static_cast<CStyle*>(pb->result);
    style.baseIndex = static_cast<int16_t>(pb->value2);
    destination->CloneStyle(this, &style);
    pb->flags = style.flags; // with the out bit of a base that could not come along
    pb->result = style.target;
    if (pb->result) pb->result->AddRef();
    return pb->result;
}

// Covers copies within one list, where the indexes in the copied bytes stay valid and only the
// uses have to be added. For a source from another list nothing happens here, so a kind whose
// records hold references has to override this.
void CStyle::CloneRefs(CStyle* source, TStyleClonePB*) {
    if (!source || source->List() != list) return;
    TStyleOwnData own(this);
    if (own.Get()) UseFreeRefs(true, own.Get());
}
