// The text style sheet's side of dragging, dropping and pasting styles: which drops it
// accepts, dropping or pasting a style at a place in the sheet (re-basing, copying or
// overwriting it), the references a copied paragraph style brings along, and a paragraph style
// that arrives by name with another character style than the one of its name here.
#include "text/styles/text_styles.h"

#include "core/dictionaries/tagged_access.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/drop_types.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/script_services.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/types_array.h"
#include "core/kernel/value.h"
#include "core/lists/use_var_list.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kParamDragger = 0x104177;
constexpr uint32_t kParamDropResult = 0x104187;
constexpr uint32_t kParamOpenWindow = 0x7D217;
constexpr uint32_t kParamView = 0x7D1F7;
constexpr uint32_t kHandedOut = 0x10; // the handler gets the element itself
constexpr uint32_t kMsgShowStyle = 0x66044;
constexpr int32_t kDropAccepted = 40;
constexpr int16_t kVariantNameText = 14;
constexpr int32_t kFirstVariantNumber = 2;
constexpr int32_t kMaxVariantNumber = 0x7FFF;

// The group or style a drop target's part code names: -2, -3, an index, or 0 for none.
int32_t TargetPlace(const TValue* part) {
    if (!part) return 0;
    // Cutting the payload to 32 bits first lets a negative group number come back intact from the
    // signed cast below.
    const auto payload = static_cast<uint32_t>(part->payload);
    if (part->Type() == kTypeStyleListPart)
        return (payload & kParaGroupBit) ? kParaStyleGroupIndex : kCharStyleGroup;
    if (part->Type() == kTypeIndex || part->Type() == kTypeInsertHere)
        return static_cast<int32_t>(payload);
    return 0;
}

TStyleWindowOpener sStyleWindowOpener = nullptr;

// The names a variant may have: the pattern with ^0 the name, split where the number goes.
struct TVariantPattern {
    std::u16string before;
    std::u16string after;
    bool numbered = false;

    bool Matches(const std::u16string& name) const {
        // Without a number in the pattern there is a single possible name, held whole in before.
        if (!numbered) return name == before;
        // The name must be longer than both ends together, so at least one digit lies between
        // them. With before "Body " and an empty after, "Body 2" matches, while "Body " and "Body
        // x" do not.
        if (name.size() <= before.size() + after.size()) return false;
        if (name.compare(0, before.size(), before) != 0) return false;
        if (name.compare(name.size() - after.size(), after.size(), after) != 0) return false;
        for (size_t i = before.size(); i < name.size() - after.size(); ++i)
            if (name[i] < u'0' || name[i] > u'9') return false;
        return true;
    }
    std::u16string Name(int32_t n) const {
        if (!numbered) return before;
        std::u16string number;
        for (char c : std::to_string(n))
            number.push_back(static_cast<char16_t>(c));
        return before + number + after;
    }
};

// CStr is read from index 1, and the 0xFFFF it answers past its last character ends the loop.
std::u16string Text(const CStr& s) {
    std::u16string text;
    for (int32_t i = 1;; ++i) {
        const char16_t c = s[i];
        if (c == 0xFFFF) break;
        text.push_back(c);
    }
    return text;
}

TVariantPattern VariantPattern(const std::u16string& name) {
    TVariantPattern pattern;
    TempRef<CStr> text(NewResGetConstString(kCharStyleTextsList, kVariantNameText, nullptr));
    // A missing text and an empty one both fall back to the same pattern, so there is always
    // something to expand.
    std::u16string p = text.Get() ? Text(*text.Get()) : u"^0 ^1";
    if (p.empty()) p = u"^0 ^1";
    // The search resumes behind the inserted name, so a name that itself contains ^0 is not
    // expanded again without end.
    for (size_t at = p.find(u"^0"); at != std::u16string::npos; at = p.find(u"^0", at))
        p.replace(at, 2, name), at += name.size();
    // With "^0 ^1" and the name "Body", p is now "Body ^1": before becomes "Body ", after stays
    // empty, and Name(2) gives "Body 2".
    const size_t number = p.find(u"^1");
    pattern.numbered = number != std::u16string::npos;
    pattern.before = pattern.numbered ? p.substr(0, number) : p;
    if (pattern.numbered) pattern.after = p.substr(number + 2);
    return pattern;
}

// A null style and one without a name both give the empty string.
std::u16string StyleName(CStyle* style) {
    CStr name;
    return style && style->Name(&name) ? Text(name) : std::u16string();
}

bool SameNameIgnoringCase(CStyle* a, CStyle* b) {
    CStr one;
    CStr two;
    const bool hasOne = a && a->Name(&one);
    const bool hasTwo = b && b->Name(&two);
    // Without two names to compare, only identity counts: two null pointers are the same, two
    // different nameless styles are not, and a named style never equals a nameless one.
    if (!hasOne || !hasTwo) return hasOne == hasTwo && a == b;
    return one.Equal(two, kEqualIgnoreCase);
}

} // namespace

void CTextStyles::RegisterDropMessages() {
    // The parameters are added in the order of the arguments SetDataFromTokenMsg takes after self,
    // so a change to one list has to be made in the other too.
    int32_t p = RegisterMethod(&sClass, kMsgSetDataFromToken, &SetDataFromTokenMsg);
    AddParameter(&sClass, p, kElemDirectObject, kHandedOut, 0, sizeof(void*), 0);
    AddParameter(&sClass, p, kElemSourceToken, kHandedOut, 0, sizeof(void*), 0);
    AddParameter(&sClass, p, kElemFlavor, kHandedOut, kParamOptional, sizeof(void*), 0);
    AddParameter(&sClass, p, kElemModePointer, kHandedOut, kParamOptional, sizeof(void*), 0);
    AddParameter(&sClass, p, kParamOpenWindow, kHandedOut, kParamOptional, sizeof(void*), 0);
    AddParameter(&sClass, p, kParamView, kHandedOut, kParamOptional, sizeof(void*), 0);
    AddParameter(&sClass, p, kElemResult, kHandedOut, kParamOptional, sizeof(void*), 0);
    p = RegisterMethod(&sClass, kMsgDropTest, &DropTestMsg);
    AddParameter(&sClass, p, kElemDirectObject, kHandedOut, 0, sizeof(void*), 0);
    AddParameter(&sClass, p, kParamDragger, kHandedOut, 0, sizeof(void*), 0);
    AddParameter(&sClass, p, kParamDropResult, kHandedOut, 0, sizeof(void*), 0);
}

// Unpacks the message values for DropTest. The drop result element carries the address of the
// answer record in its payload, and a dragged object that does not offer IDropTypes becomes null,
// which DropTest takes as nothing to accept.
uintptr_t CTextStyles::DropTestMsg(CObject* self, uintptr_t target, uintptr_t dragger,
                                   uintptr_t result) {
    auto* draggerValue = reinterpret_cast<TValue*>(dragger);
    auto* resultValue = reinterpret_cast<TValue*>(result);
    CObject* drag = draggerValue ? draggerValue->ObjectPayload() : nullptr;
    auto* answer =
        resultValue ? reinterpret_cast<TActaDropTestResult*>(resultValue->payload) : nullptr;
    // Going through uint32_t keeps a negative status from being sign-extended into the wider
    // return type.
    return static_cast<uint32_t>(static_cast<CTextStyles*>(self)->DropTest(
        reinterpret_cast<TValue*>(target), dynamic_cast<IDropTypes*>(drag), answer));
}

// Works out which class of style the target can take and looks for it among the dragged types. The
// return value is 0 either way; acceptance shows only in result, which stays untouched when
// nothing matches, so the caller has to preset it.
int32_t CTextStyles::DropTest(const TValue* target, IDropTypes* drag, TActaDropTestResult* result) {
    const TToken* token = target ? TToken::Verify(target) : nullptr;
    const TValue* part = token ? token->PartCode() : nullptr;
    // Without a part code, or with one that names no place, the drag must list the general style
    // class itself, because the types are compared for equality and not by inheritance.
    uint32_t wanted = kCStyleClassTag;
    if (part) {
        const int32_t place = TargetPlace(part);
        if (place == kCharStyleGroup) wanted = kCCharStyleClassTag;
        if (place == kParaStyleGroupIndex) wanted = kCParaStyleClassTag;
        // Over a single style the drag must offer that style's own kind.
        if (place > 0)
            if (CStyle* style = CStyleList::StyleAt(place, 0)) wanted = style->Kind();
    }
    const TTypesArray* types = drag ? drag->DropTypes() : nullptr;
    if (!types || !result) return 0;
    for (int32_t i = 0; i < types->Count(); ++i)
        if ((*types)[i].type == wanted) {
            // The first matching type wins, and its position in the drag's list is handed back
            // with the verdict.
            result->verdict = kDropAccepted;
            result->typeIndex = i;
            break;
        }
    return 0;
}

uintptr_t CTextStyles::SetDataFromTokenMsg(CObject* self, uintptr_t target, uintptr_t source,
                                           uintptr_t tag, uintptr_t mode, uintptr_t open,
                                           uintptr_t view, uintptr_t result) {
    auto* classTag = reinterpret_cast<TValue*>(tag);
    auto* modeValue = reinterpret_cast<TValue*>(mode);
    auto* openValue = reinterpret_cast<TValue*>(open);
    auto* viewValue = reinterpret_cast<TValue*>(view);
    // Both a missing element and a null payload mean that the caller neither sets a mode nor wants
    // one back.
    auto* modePointer =
        modeValue && modeValue->payload ? reinterpret_cast<int16_t*>(modeValue->payload) : nullptr;
    return static_cast<uint32_t>(static_cast<CTextStyles*>(self)->SetDataFromToken(
        reinterpret_cast<TValue*>(target), reinterpret_cast<TValue*>(source),
        classTag ? static_cast<uint32_t>(classTag->payload) : 0, modePointer,
        openValue && openValue->GetBoolean(), viewValue ? viewValue->ObjectPayload() : nullptr,
        reinterpret_cast<TValue*>(result)));
}

// Handles two kinds of target. An insert-here part code places the style under a base, by moving,
// overwriting or copying it; any other target must be a style of this sheet, which is then
// overwritten. The mode pointer is read as the wish and written back as what was done, and result
// receives a token for the style concerned.
int32_t CTextStyles::SetDataFromToken(const TValue* target, const TValue* source, uint32_t classTag,
                                      int16_t* modePointer, bool open, CObject* view,
                                      TValue* result) {
    if (classTag == kCTextStylesClassTag) return kStatusPassToBase;
    // A caller that gives no mode gets overwrite, which inside the same sheet means a move.
    int16_t mode = modePointer ? *modePointer : kDropModeOverwrite;
    CStyle* from = ResolveToken(source);
    if (!from) ThrowError(kStatusStyleNotHere);
    const TToken* token = target ? TToken::Verify(target) : nullptr;
    const TValue* part = token ? token->PartCode() : nullptr;
    int32_t index = 0;
    if (part && part->Type() == kTypeInsertHere) {
        const auto base = static_cast<int32_t>(static_cast<uint32_t>(part->payload));
        // Base 0 names neither a group nor a style, so there is nothing to look up and no kind to
        // match.
        if (base != 0) {
            CStyle* at = StyleAt(base, 0);
            if (!at) ThrowError(kStatusDropTargetMissing);
            const bool paragraph = from->Kind() == kCParaStyleClassTag;
            // Character and paragraph styles keep to separate branches: a style may go under its
            // own group or under a style of its own kind. Groups are told by their number, since
            // base > 0 holds only for real styles.
            const bool fits = paragraph ? (base == kParaStyleGroupIndex ||
                                           (base > 0 && at->Kind() == kCParaStyleClassTag))
                                        : (base == kCharStyleGroup ||
                                           (base > 0 && at->Kind() == kCCharStyleClassTag));
            if (!fits) ThrowError(kStatusDropTargetKind);
        }
        // A mode above overwrite skips the move even for a style of this sheet and goes on to the
        // conflict test and the copy.
        if (from->List() == this && mode <= kDropModeOverwrite) {
            // Within the sheet a drop only moves the style in the hierarchy.
            if (from->BasedUpon() != base) from->SetBasedUpon(base);
            index = from->Index();
        } else if (CStyle* existing = ResolveStyleConflict(from)) {
            // The style found in conflict is overwritten, and the base chosen by the drop is not
            // passed on. The mode is changed to tell the caller so.
            index = OverwriteStyle(existing, from);
            mode = kDropModeOverwrite;
        } else {
            index = CopyStyle(from, base);
            mode = kDropModeNew;
        }
    } else {
        CStyle* onto = ResolveToken(target);
        // The flavor has to agree with the kind of the style dropped on, so a character style is
        // not overwritten by paragraph style data.
        if (!onto || onto->List() != this || onto->Kind() != classTag)
            ThrowError(kStatusStyleNotHere);
        index = OverwriteStyle(onto, from);
        mode = kDropModeOverwrite;
    }
    if (modePointer) *modePointer = mode;
    // Index 0 stands for no style, so neither a token nor a window message is made for it.
    if (index != 0) {
        TToken made;
        MakeStyleToken(index, &made);
        if (result) result->Set(&made, true);
        // The opener is asked only when the caller named no view; a view that was passed in is
        // used as it is.
        if (open && !view && sStyleWindowOpener) {
            TStyleInfo info;
            info.style = StyleAt(index, 0);
            if (const uint32_t kind = GetInfo(kStyleInfoPalette, &info))
                view = sStyleWindowOpener(kind); // nothing is sent when it cannot be had
        }
        if (open && view) {
            TMessage show(kMsgShowStyle, this);
            show.SetElement(kElemDirectObject, &made, true);
            view->Message(&show);
        }
    }
    return 0;
}

// Hands back the previous opener so that a caller can restore it later. With a null opener, styles
// are shown only in a view the caller supplies.
TStyleWindowOpener SetStyleWindowOpener(TStyleWindowOpener opener) {
    TStyleWindowOpener before = sStyleWindowOpener;
    sStyleWindowOpener = opener;
    return before;
}

// Answers which style window suits a style, a token or a bare kind. A style takes precedence over
// a token, and info->kind counts only when neither leads to a kind. Other questions and other
// kinds go to the base class.
uint32_t CTextStyles::GetInfo(int what, TStyleInfo* info) {
    if (what != kStyleInfoPalette || !info) return CStyleList::GetInfo(what, info);
    uint32_t kind = info->kind;
    if (info->style) {
        kind = info->style->Kind();
        // The two groups are recognised by index, and this overrides whatever kind the group
        // element itself reports.
        if (info->style->Index() == kCharStyleGroup) kind = kCCharStyleClassTag;
        if (info->style->Index() == kParaStyleGroupIndex) kind = kCParaStyleClassTag;
    } else if (info->token) {
        const int32_t place = TargetPlace(info->token->PartCode());
        if (place == kCharStyleGroup) kind = kCCharStyleClassTag;
        if (place == kParaStyleGroupIndex) kind = kCParaStyleClassTag;
        if (CStyle* style = place > 0 ? CStyleList::StyleAt(place, 0) : nullptr)
            kind = style->Kind();
    }
    if (kind == kCCharStyleClassTag) return kCharStyleWindow;
    if (kind == kCParaStyleClassTag) return kParaStyleWindow;
    return CStyleList::GetInfo(what, info);
}

int32_t CTextStyles::CopyStyle(CStyle* from, int32_t base) {
    TStyleClonePB pb;
    pb.reason = kDropModeNew;
    // The base is narrowed to 16 bits, so it must lie between -32768 and 32767; the small negative
    // group numbers pass unchanged.
    pb.baseIndex = static_cast<int16_t>(base);
    return CloneDropped(from, &pb);
}

int32_t CTextStyles::OverwriteStyle(CStyle* onto, CStyle* from) {
    TStyleClonePB pb;
    pb.reason = kDropModeOverwrite;
    pb.target = onto;
    return CloneDropped(from, &pb);
}

// Common end of copying and overwriting: the caller sets the reason and either base or target, and
// this adds the destination and runs the clone.
int32_t CTextStyles::CloneDropped(CStyle* from, TStyleClonePB* pb) {
    pb->recordType = kRecordTypeStyleClone;
    pb->destination = this;
    pb->marker = 0xFF;
    SuspendStyleListNotis();
    Elements()->SuspendNotifications();
    int32_t index = 0;
    try {
        index = CloneStyle(from, pb);
    } catch (...) {
        // The list's notifications must be resumed on this path as well, or the elements would
        // stay silent after a failed clone.
        Elements()->ResumeNotifications();
        throw;
    }
    Elements()->ResumeNotifications();
    // The lookup guards against an index without a style, in which case there is nothing to flag.
    if (CStyle* made = StyleAt(index, 0)) made->SetStyleFlags(kStyleBeingCreated, true);
    return index;
}

// Sees to it that a paragraph style matched by name also has the character style it had in its
// source sheet. If "Body" arrives with "Serif" while "Body" here uses "Sans", data->result is
// changed to a variant such as "Body 2", based on "Body" but using "Serif". A variant that already
// fits is reused before a new one is made.
void CTextStyles::CheckStyleTransferedByName(TStyleTransferData* data) {
    // A result of 0 or less names no style in this sheet, so there is nothing to compare.
    if (!data || !data->source || data->result <= 0) return;
    auto* transferred = dynamic_cast<CParaStyle*>(data->source->StyleAt(data->sourceIndex, 0));
    auto* existing = dynamic_cast<CParaStyle*>(CStyleList::StyleAt(data->result, 0));
    if (!transferred || !existing) return;
    CCharStyle* wanted = transferred->CharStyleCache();
    // Names are compared because the two character styles can belong to different sheets; equal
    // names leave the result as it is.
    if (SameNameIgnoringCase(wanted, existing->CharStyleCache())) return;
    const std::u16string wantedName = StyleName(wanted);
    const TVariantPattern pattern = VariantPattern(StyleName(existing));
    // A variant made before, holding the wanted character style.
    int32_t variant = 0;
    {
        TStyleListIterator styles(this, 0x1, kCParaStyleClassTag, -1);
        for (CStyle* style = nullptr; styles.PlusPlus(&style);) {
            auto* para = dynamic_cast<CParaStyle*>(style);
            // The existing style is left out because its character style is already known to
            // differ.
            if (!para || para == existing || !pattern.Matches(StyleName(para))) continue;
            if (SameNameIgnoringCase(para->CharStyleCache(), wanted)) {
                variant = para->Index();
                // The caller receives a use of the variant here just as it does for a new one, so
                // both paths end alike.
                UseFreeAt(variant, true);
                break;
            }
        }
    }
    if (variant == 0) {
        // Brings the wanted character style into this sheet and yields its index here; 0 means the
        // arriving style has none.
        const int32_t chars = wanted ? Transfer(data->source, wanted->Index(),
                                                kStyleTransferBetweenLists, kCCharStyleClassTag)
                                     : 0;
        try {
            int32_t n = kFirstVariantNumber;
            std::u16string name = pattern.Name(n);
            // Counts upwards until no paragraph style has the name: if "Body 2" is taken, "Body 3"
            // is tried next, with 32767 as the last number.
            while (n < kMaxVariantNumber &&
                   FindNamedStyle(CStr(name.c_str()), kCParaStyleClassTag) != 0)
                name = pattern.Name(++n);
            const CStr variantName(name.c_str());
            variant =
                AddStyleElement(kCParaStyleClassTag, existing->Index(), &variantName, nullptr, 0);
            // The name holds the variant; the caller gets a use of its own.
            UseFreeAt(variant, true);
            try {
                if (CStyle* made = CStyleList::StyleAt(variant, 0)) {
                    existing->BecomeBaseOf(made);
                    // The reference holds the index in this sheet, not the one in the source; 0 is
                    // passed on when there is no character style.
                    TValue reference(kTypeTextStyleRef, static_cast<uintptr_t>(chars));
                    const int32_t status =
                        made->SetProperty(kParaPropCharStyle, &reference, nullptr);
                    if (status < 0) ThrowError(status);
                }
            } catch (...) {
                // Gives back the use taken for the caller, which will not receive this variant.
                DeleteAt(variant);
                throw;
            }
        } catch (...) {
            if (chars > 0) DeleteAt(chars);
            throw;
        }
        // The use obtained from Transfer is needed only until the variant has been given its
        // reference, so it is dropped after success as well as after a failure.
        if (chars > 0) DeleteAt(chars);
    }
    // The old result is given up only once the variant is ready, so an exception before this point
    // leaves data->result unchanged and still valid for the caller.
    DeleteAt(data->result);
    data->result = variant;
}
