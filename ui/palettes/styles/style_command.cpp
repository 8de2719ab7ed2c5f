/*
 * Edits the styles behind a selection on the command's own side and hands the result to the target
 * later. Setup reads which styles the target names and picks one of two modes for all of them:
 * preview objects, or the styles of the document's list changed through their indexes. SetProperty
 * works on whichever was picked and notes successful changes in one record, which Perform passes
 * on; until then another Setup leaves the targets alone. The second command puts two items before
 * an enumeration and shifts item numbers by two for its base class.
 */
#include "ui/palettes/styles/style_command.h"

#include "components/styles/draw_style_list.h"
#include "components/styles/style.h"
#include "components/styles/style_list.h"
#include "components/commands/list_provider.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/strings/str.h"
#include "core/strings/str_spec.h"
#include "core/strings/string_list.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "storage/documents/mivo_document.h"
#include "text/style_records/style_bits.h"
#include "text/styles/char_style.h"
#include "text/styles/text_styles.h"

#include <algorithm>
#include <cstring>

TClass CStyleCommand::sClass(kCStyleCommandClassTag, kCPropCommandClassTag, 0,
                             &CStyleCommand::RegisterClass);
TClass CInheritedPropCmd::sClass(kCInheritedPropCmdClassTag, kCEnumPropCommandClassTag, 0,
                                 &CInheritedPropCmd::RegisterClass);

namespace {

// Properties the style command refuses: the palette's grid choices, which are the target's.
constexpr uint32_t kRefusedChoices[] = {0x145F81A, 0x148D81A, 0x148F01A};
// The message observers of the command get when it performs.
constexpr uint32_t kMsgStyleCommandPerforms = 0x71014;
// The on/off style bits and their value type.
constexpr uint32_t kTypeOnOffBits = 0xA4840;
// A perform of a command observing this one: the pending value, as the command left it.
constexpr int16_t kPerformPending = -32768;
// The command flag that makes an inherited-property command resend its value after a perform.
constexpr uint16_t kInheritCommandFlag = 0x20;

// A record is of list kind too, but it stands for one value with tagged parts, so it must not be
// split into elements.
bool IsValueList(const TSimpleValue& value) {
    return value.Kind() == kKindList && value.Type() != kTypeRecord;
}

// The style index a target value names: a token's part code or an index value.
int16_t IndexOf(const TValue& value) {
    if (value.Type() == kTypeStyleToken || value.Type() == kTypeToken) {
        CStyle* style = CStyleList::ResolveToken(&value);
        return style ? static_cast<int16_t>(style->Index()) : 0;
    }
    // Only the low 16 bits count: 0x10005 gives 5, and 0xFFFF gives -1, which the tests for an
    // index above 0 pass over.
    return static_cast<int16_t>(value.GetInt32() & 0xFFFF);
}

// Writes a new index back into a target value (a token of the list, or the index value).
void WriteIndex(TValue* value, CStyleList* list, int16_t index) {
    if (value->Type() == kTypeStyleToken || value->Type() == kTypeToken) {
        TToken token;
        list->MakeStyleToken(index, &token);
        value->Set(&token, true);
    } else {
        // Going through uint16_t keeps the sign from spreading: index -1 is stored as 0xFFFF, and
        // IndexOf reads it back as -1.
        value->Set(value->Type(), static_cast<uintptr_t>(static_cast<uint16_t>(index)));
    }
}

// The targets as a vector of values (a single value, or the elements of a list).
std::vector<TValue> Elements(const TValue& targets) {
    std::vector<TValue> out;
    if (targets.IsEmpty()) return out;
    if (!IsValueList(targets)) {
        out.push_back(targets);
        return out;
    }
    const auto* list = static_cast<const TValueList*>(static_cast<const TSimpleValue*>(&targets));
    for (int32_t i = 1; i <= list->ElementCount(); ++i) {
        TempRef<TValue> element(list->NthElement(i));
        if (element) out.push_back(*element.Get());
    }
    return out;
}

// Counterpart of Elements: a single element comes back bare and no elements give an empty value,
// so Elements of the result yields the same sequence again.
TValue ListOf(const std::vector<TValue>& elements) {
    if (elements.size() == 1) return elements.front();
    TValue list;
    for (const TValue& e : elements)
        list.AddToList(const_cast<TValue*>(&e), true, true);
    return list;
}

} // namespace

// ---- the style command ----

void CStyleCommand::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CStyleCommand), nullptr);
}

CStyleCommand::CStyleCommand(CObject* target, ICommandScript* script, uint32_t propertyTag,
                             uint32_t kind_, uint32_t registration_, uint16_t commandFlags)
    : CPropCommand(kUIKindProperty, 0, target, script, propertyTag, commandFlags), kind(kind_),
      registration(registration_) {}

// The targets go first: giving back their uses still needs the list, so the command's own
// reference to it is dropped last.
CStyleCommand::~CStyleCommand() {
    ReleaseTargets();
    if (list) list->Release();
}

// The result is borrowed; Setup takes the reference the command keeps. A null document or a kind
// other than these four gives null.
CStyleList* CStyleCommand::ListOfKind(CMivoDocument* document) const {
    if (!document) return nullptr;
    if (kind == kStyleKindFill || kind == kStyleKindLine) return document->DrawStyleList();
    if (kind == kStyleKindChar || kind == kStyleKindPara) return document->TextStyles();
    return nullptr;
}

std::vector<int16_t> CStyleCommand::TargetIndexes() const {
    std::vector<int16_t> out;
    for (const TValue& t : Elements(targets))
        out.push_back(IndexOf(t));
    return out;
}

bool CStyleCommand::ReleaseTargets() {
    for (CStyle* preview : previews)
        preview->Release();
    previews.clear();
    // The indexes are read while the targets still exist; after Dispose nothing would tell which
    // uses to give back.
    const std::vector<int16_t> indexes = TargetIndexes();
    targets.Dispose();
    if (holdsUses && list)
        for (int16_t index : indexes)
            if (index > 0) list->DeleteAt(index);
    holdsUses = false;
    return !indexes.empty();
}

bool CStyleCommand::Setup(CObject* context, uint16_t flags) {
    const bool enabled = CPropCommand::Setup(context, flags);
    // The changes the user made and did not send yet stay on the command's own styles.
    if (changes.ElementCount() > 0 && list) return enabled;
    ReleaseTargets();
    if (list) list->Release();
    list = nullptr;
    CObject* on = TargetContext();
    CDocument* document = on ? on->SearchDocument() : nullptr;
    if (!CObject::IsA(document, kCMivoDocumentClassTag)) return enabled;
    list = ListOfKind(static_cast<CMivoDocument*>(document));
    if (!list) return enabled;
    list->AddRef();
    TValue read;
    GetValue(context, &read, nullptr);
    std::vector<TValue> elements = Elements(read);
    bool direct = false;
    for (size_t i = 0; i < elements.size(); ++i) {
        const int16_t index = IndexOf(elements[i]);
        CStyle* style = index > 0 ? list->StyleAt(index, 0) : nullptr;
        // Previews serve all elements or none. Take three styles of which the second offers no
        // preview: the first goes to previews, the second sets direct, and the third is not asked
        // at all.
        if (!direct && style && (i == 0 || !previews.empty())) {
            if (CStyle* preview = style->CreateExceptionPreview()) {
                if (previews.empty()) previews.reserve(elements.size());
                previews.push_back(preview);
                continue;
            }
        }
        // No preview: the command works on the styles themselves, holding a use of each.
        direct = true;
        if (index > 0) list->UseFreeAt(index, true);
    }
    // Previews gathered before the first style without one must go; leaving them would send
    // SetProperty down the preview path for only part of the targets.
    if (direct) {
        for (CStyle* preview : previews)
            preview->Release();
        previews.clear();
        holdsUses = true;
    }
    targets = ListOf(elements);
    return enabled;
}

int32_t CStyleCommand::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (parameter) return CPropCommand::GetProperty(tag, out, parameter, flag);
    if (tag == kPropStyleCmdTargets) {
        if (out) out->AddToList(&targets, true, true);
        return 0;
    }
    if (tag == kPropSetDirectly) return 0;
    for (uint32_t refused : kRefusedChoices)
        if (tag == refused) return kStatusRefused;
    if (!list || tag == PropertyTag() || tag == kPropPropertyTag)
        return CPropCommand::GetProperty(tag, out, parameter, flag);
    if (!previews.empty()) {
        int32_t result = kStatusRefused;
        for (CStyle* preview : previews) {
            if (!preview->IsStyleProp(tag)) continue;
            const int32_t status = preview->GetStyleProp(tag, out, flag);
            // The first status replaces the initial refusal and later ones can only raise it: 0
            // followed by 2 gives 2. If no preview knows the property, the refusal stands.
            result = result == kStatusRefused ? status : std::max(result, status);
        }
        return result;
    }
    const std::vector<int16_t> indexes = TargetIndexes();
    // Without targets the read succeeds and leaves out as it is.
    if (indexes.empty()) return 0;
    if (list->PropertyInfo(tag) == 0) return CPropCommand::GetProperty(tag, out, parameter, flag);
    int32_t result = kStatusRefused;
    for (int16_t index : indexes) {
        const int32_t status = list->GetStyleProperty(index, tag, out, flag);
        if (status == kStatusRefused) continue;
        if (status < 0) return status;
        result = result == kStatusRefused ? status : std::max(result, status);
    }
    return result;
}

int32_t CStyleCommand::SetTargetStyleProp(int16_t* index, uint32_t tag, const TValue* value) {
    if (kind == kStyleKindFill || kind == kStyleKindLine) {
        auto* draw = static_cast<CDrawStyleList*>(list);
        return kind == kStyleKindFill ? draw->SetFillStyleProp(index, tag, value, 1)
                                      : draw->SetLineStyleProp(index, tag, value, 1);
    }
    // Unlike the cast above, this one is checked: a list of another class yields a refusal, which
    // SetProperty skips without failing.
    auto* text = dynamic_cast<CTextStyles*>(list);
    return text ? text->SetDirectProperty(index, tag, value, 1) : kStatusRefused;
}

void CStyleCommand::RecordChange(uint32_t tag, const TValue* value) {
    TValue recorded = value ? *value : TValue();
    if (tag == kCharPropStyleBits) {
        // Style bits switched on and off add up to one change.
        TRecordElement before(&changes, tag);
        if (before.Present() && before.value->Type() == kTypeOnOffBits && value &&
            before.value->size >= static_cast<int16_t>(sizeof(TOnOffStyleBits)) &&
            before.value->payload) {
            TOnOffStyleBits bits;
            std::memcpy(&bits, reinterpret_cast<const void*>(before.value->payload), sizeof bits);
            // The new value is applied on top of the earlier bits: one bit switched on and then
            // another leaves both in the record, where storing only the last value would lose the
            // first.
            CCharStyle::ChangeStdStyleBits(&bits, value);
            recorded = TValue(kTypeOnOffBits, &bits, static_cast<int16_t>(sizeof bits), false);
        } else if (value && value->Type() != kTypeOnOffBits) {
            // A value with nothing to merge with is brought to the on/off form, so that the next
            // change can build on it. If the conversion gives nothing, it is recorded as it came.
            TempRef<TValue> bits(value->Convert(kTypeOnOffBits));
            if (bits) recorded = *bits.Get();
        }
    }
    changes.SetElement(tag, &recorded, true);
}

int32_t CStyleCommand::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    // Perform sets this flag while it sends, so a write that comes back to the command meanwhile
    // is turned away instead of altering the styles midway.
    if (performing) return kStatusStyleCmdBusy;
    if (parameter || !list || tag == kPropPropertyTag)
        return CPropCommand::SetProperty(tag, value, parameter);
    int32_t result = 0;
    {
        // The suspender lives to the end of this block, so the styles are changed under it and
        // Changed is called after it has ended.
        TStyleNotificationSuspender suspend(list->StyleDocument());
        if (!previews.empty()) {
            for (CStyle* preview : previews) {
                const int32_t status = preview->SetProperty(tag, value, nullptr);
                // A preview that refuses the property is no failure; any other negative status
                // ends the call before anything is recorded.
                if (status < 0 && status != kStatusRefused) return status;
                if (status > 0) result = std::max(result, status);
            }
        } else {
            std::vector<TValue> elements = Elements(targets);
            for (TValue& element : elements) {
                int16_t index = IndexOf(element);
                const int32_t status = SetTargetStyleProp(&index, tag, value);
                if (status == kStatusRefused) continue;
                if (status < 0) return status;
                WriteIndex(&element, list, index);
                result = std::max(result, status);
            }
            targets = ListOf(elements);
        }
    }
    // A result of 0 leaves no record, no pending flag and no notice. Above 0, the new record also
    // makes the next Setup keep the current targets.
    if (result > 0) {
        RecordChange(tag, value);
        commandFlags |= kCmdChangesPending;
        Changed(0, true);
    }
    return result;
}

int32_t CStyleCommand::Perform(CObject* context, const TValue*, int16_t, uint16_t) {
    if (HasObservers()) {
        TObserverIterator each(this);
        CObject* observer = nullptr;
        TempRef<TMessage> notice;
        while (each.PlusPlus(&observer)) {
            // Observing commands are performed before the record is copied and before performing
            // is set, so a property they set here is still accepted and sent.
            if (CObject::IsA(observer, kCCommandClassTag)) {
                static_cast<CCommand*>(observer)->Perform(context, nullptr, kPerformPending, 0);
                continue;
            }
            if (!notice)
                notice = TempRef<TMessage>(new TMessage(kMsgStyleCommandPerforms, context));
            observer->Message(notice.Get());
        }
    }
    const uint32_t tag = PropertyTag();
    TRecord sent;
    sent.Set(&changes, true);
    changes.Dispose();
    performing = true;
    try {
        // Every change goes to the target in one undo step.
        TUndoGroup group;
        bool previewsSent = false;
        for (size_t i = 0; i < previews.size(); ++i) {
            // The command passes itself as the sender, so the preview's changes can come back
            // through its SendValueAs. The last argument tells whether several previews take part.
            const bool took =
                previews[i]->SendPreviewChanges(this, context, &sent, previews.size() > 1);
            // Only a refusal by the first preview ends the loop, and it leaves previewsSent false,
            // so the record is sent below. After a later refusal the remaining previews still get
            // their turn.
            if (took)
                previewsSent = true;
            else if (i == 0)
                break;
        }
        if (!previewsSent) {
            for (int32_t i = 1; i <= sent.ElementCount(); ++i) {
                uint32_t key = 0;
                TempRef<TValue> value(sent.NthElement(i, &key));
                if (value) SendValueAs(context, key, value.Get(), true);
            }
        }
    } catch (...) {
        // Both ways out clear the flag and put the property tag back. Otherwise SetProperty would
        // stay busy, and later reads could ask the target for the wrong property.
        performing = false;
        SetPropertyTag(tag);
        throw;
    }
    performing = false;
    SetPropertyTag(tag);
    commandFlags &= static_cast<uint16_t>(~kCmdChangesPending);
    return 0;
}

// ---- the inherited-property command ----

CInheritedPropCmd::CInheritedPropCmd(CObject* target, ICommandScript* script, uint32_t propertyTag,
                                     uint32_t inheritTag_, TListProvider* provider,
                                     uint16_t commandFlags)
    : CEnumPropCommand(0, target, 0, script, propertyTag, provider, nullptr, 0,
                       static_cast<uint16_t>(commandFlags | kInheritCommandFlag)),
      inheritTag(inheritTag_) {}

bool CInheritedPropCmd::Setup(CObject* context, uint16_t flags) {
    bool enabled = CEnumPropCommand::Setup(context, flags);
    // Without choices the command still reads the value the item names.
    if (!ListProvider() || ListProvider()->Count() == 0) {
        GetValue(context, &value, nullptr);
        enabled = (stateFlags & kStateEnabled) != 0;
    }
    // The inherit state is the target's to tell, also while its choices are not available.
    inheritedValue.Dispose();
    state = 0;
    try {
        TValue inherit;
        const int32_t status = GetTargetProp(inheritTag, &inherit);
        if (status < 0) return enabled;
        // True gives 2 and false gives 1. An answer of any other type counts as mixed, 3.
        if (inherit.Type() == kTypeBoolean)
            state = inherit.GetBoolean() ? 2 : 1;
        else
            state = 3;
        // While the targets inherit, their current value already is the inherited one, so the base
        // styles are asked only in states 1 and 3.
        if (state == 1 || state == 3) {
            TValue bases;
            if (GetTargetProp(kPropStyleBaseObjects, &bases) >= 0) {
                for (const TValue& base : Elements(bases)) {
                    CObject* style = base.ObjectPayload();
                    // A base without an object, or one that fails to answer, is left out, so
                    // inheritedValue may hold fewer values than there are bases, or none.
                    if (!style) continue;
                    TValue value;
                    if (style->GetProperty(PropertyTag(), &value, nullptr, false) >= 0)
                        inheritedValue.AddToList(&value, true, true);
                }
            }
        }
    } catch (CException* e) {
        // What could not be read stays unknown.
        e->Release();
        // DescribeValue shows no value in state 0, so values gathered before the exception do not
        // appear.
        state = 0;
    }
    return enabled;
}

CStr CInheritedPropCmd::DescribeValue(CObject* context) {
    CStr text;
    ResGetString(kTextInheritItem, kInheritTextsList, nullptr, &text);
    CStr shown;
    if (state == 3) {
        ResGetString(kTextInheritMixed, kInheritTextsList, nullptr, &shown);
    } else if (state != 0) {
        // In state 2 the current value is the inherited one. Of several values only the first is
        // shown, and with none the placeholder becomes empty.
        const std::vector<TValue> values = Elements(state == 1 ? inheritedValue : Value());
        if (!values.empty()) {
            try {
                TempRef<CStr> string(values.front().AcquireStr());
                if (string) shown = *string.Get();
            } catch (CException* e) {
                e->Release();
            }
        }
    }
    (void)context;
    text.ReplaceParam(&shown, 0);
    return text;
}

void CInheritedPropCmd::GetInfo(CObject* context, TCommandInfo* info) {
    if (info->item <= 0) {
        // The command as a whole: two more items stand before the enumeration's own.
        CEnumPropCommand::GetInfo(context, info);
        if (info->item == 0) info->itemBase = static_cast<int16_t>(info->itemBase + 2);
        return;
    }
    if (info->item == 1) {
        if (info->name) {
            TempRef<CStr> text(new CStr(DescribeValue(context)));
            const TValue named(text.Get(), kCStrClassTag);
            info->name->Set(&named, false);
        }
        // States 1, 2 and 3 become the marks 0, 1 and 2; state 0 would wrap to 0xFFFF and so gets
        // its own mark.
        if (info->state) *info->state = state == 0 ? kMarkUndetermined : uint16_t(state - 1);
        return;
    }
    if (info->item == 2) {
        if (info->state) *info->state = kMarkSeparator;
        return;
    }
    // The base class counts only its own items, so item 5 is asked as its item 3. The copy shares
    // the name and state pointers, so those answers reach the caller, whose item number stays as
    // it was.
    TCommandInfo shifted = *info;
    shifted.item = static_cast<int16_t>(info->item - 2);
    CEnumPropCommand::GetInfo(context, &shifted);
    // While the targets inherit, none of the own choices is theirs.
    if (state == 2 && info->state) *info->state = 0;
}

int32_t CInheritedPropCmd::Perform(CObject* context, const TValue* parameter, int16_t item,
                                   uint16_t flags) {
    Setup(context, 0);
    if (parameter || item <= 0) return CEnumPropCommand::Perform(context, parameter, item, flags);
    if (item == 2) return 0;
    if (item >= 3) return CEnumPropCommand::Perform(context, nullptr, item - 2, flags);
    const TValue inherit(kTypeBoolean, uintptr_t{1});
    // Choosing inherit sends only the flag, not a value. The state is then set to 2 by hand, so
    // observers told by Changed find it without another Setup.
    SendValueAs(context, inheritTag, &inherit, true);
    state = 2;
    inheritedValue.Dispose();
    Changed(0, true);
    return 0;
}
