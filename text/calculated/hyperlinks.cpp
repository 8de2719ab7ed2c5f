// Hyperlinks: how a run becomes a link, how a link finds its target, shows its look, answers
// its properties and is followed, and what deleting, transferring and copying do to it.
#include "text/calculated/text_element_kinds.h"

#include "components/browser/web_browser_access.h"
#include "components/component_list/component_list.h"
#include "components/kernel/component_names.h"
#include "components/kernel/mivo_component.h"
#include "core/dictionaries/dictionary.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_iterator.h"
#include "core/kernel/value.h"
#include "host/alerts/beep.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "storage/documents/mivo_document.h"
#include "text/calculated/text_marker_owner.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"
#include "text/styles/char_style.h"

#include <algorithm>
#include <string>

namespace {

// Keeps the hyperlinks of one text: makes them over runs, finds and shows their targets, follows
// them, and carries them through deletion, transfer and cloning. A link's record holds either the
// index of a string in the list's own urls, or the component and object numbers of a named object
// in the document. An internal link whose name was not found has both numbers 0 and keeps the name
// in urls. Methods work on a local copy of the record, so a change counts only after
// ReplaceTextElem writes it back, and the look is set on the characters separately through
// ApplyLinkLook.
constexpr uint16_t kURLListOptions = kStrListUTF16 | kListReuseSlots;
// Components that are no link targets: hidden ones and those that go with their container.
constexpr uint16_t kComponentNoLinkTarget = 0x0804;
// The value that names a component's object in the select message.
constexpr uint32_t kTypeLinkObject = 0x1499000;
// The set answers of the link properties.
constexpr int32_t kStatusLinkChanged = 0x3C028;
// The characters of a run are read a piece at a time.
constexpr int32_t kRunPiece = 127;

// Only a document of the CMivoDocument class has its component list asked for; with any other the
// answer is null, and lookups then stay within the link's own text.
CComponentList* ComponentsOf(CDocument* document) {
    if (!CObject::IsA(document, kCMivoDocumentClassTag)) return nullptr;
    return dynamic_cast<CComponentList*>(static_cast<CMivoDocument*>(document)->ComponentList());
}

// A component's name dictionary (its named objects), or null.
CUDict* NameDictionaryOf(CObject* component) {
    // A component that implements ITextMarkerOwner gives its dictionary through that interface;
    // any other is asked for its property list under kListKeyNamedElements. The dynamic_cast turns
    // a list of another class into null.
    if (!CObject::IsA(component, kCMivoComponentClassTag)) return nullptr;
    if (auto* owner = dynamic_cast<ITextMarkerOwner*>(component))
        return owner->CalcPropertyDict(false);
    return dynamic_cast<CUDict*>(
        static_cast<CMivoComponent*>(component)->GetPropertyList(kListKeyNamedElements));
}

// The entry of the name among the component's named objects, 0 for none.
int32_t FindNamedObject(CObject* component, const CStr& name) {
    // The entry number found here is what a link stores as its object, so TargetName can later
    // turn the same number back into the name.
    CUDict* names = NameDictionaryOf(component);
    if (!names || name.IsEmpty()) return 0;
    const int32_t entry = names->Lookup(name);
    return entry > 0 && names->ElementValid(entry) ? entry : 0;
}

// Both pointers are null until SetCalls has run. Until then ListOf answers null, so
// TransferSinglePart makes no link, and ReferenceOperator gives an empty string.
CHyperLinks::TListCall gListCall = nullptr;
CHyperLinks::TOperatorCall gOperatorCall = nullptr;

} // namespace

void CHyperLinks::SetCalls(TListCall list, TOperatorCall referenceOperator) {
    gListCall = list;
    gOperatorCall = referenceOperator;
}

CHyperLinks* CHyperLinks::ListOf(CObject* text) {
    return gListCall ? gListCall(text) : nullptr;
}

// Makes the link over its own clones of the range's pointers, so the caller keeps the pointers it
// passed. The virtual CreateTextElem then works out the target from the characters. Answers 0 when
// there is no text or no block list, or the range covers no characters.
uint32_t CHyperLinks::MakeLink(const TTextRange& range) {
    ITextContents* text = Text();
    CTextBlockList* blocks = Blocks();
    if (!text || !blocks) return 0;
    TTextRange ordered = range;
    text->OrderRange(&ordered);
    if (blocks->PosOfTP(ordered.start) >= blocks->PosOfTP(ordered.end)) return 0;
    CTPList* tps = blocks->TPList();
    TTextElemRecord record;
    record.head.range.start = tps->CloneTP(ordered.start, 0, 0);
    record.head.range.end = tps->CloneTP(ordered.end, kTPAfter, 0);
    uint32_t code = 0;
    try {
        code = CreateTextElem(&record);
    } catch (...) {
        // The list takes over the two clones only when the creation succeeds, so after a throw
        // they still belong to this method and must be freed here.
        blocks->FreeTP(record.head.range.start);
        blocks->FreeTP(record.head.range.end);
        throw;
    }
    if (code == 0) return 0;
    // CreateTextElem wrote the flags and the target into the stored element, not into this record.
    // Without reading it again, the ReplaceTextElem below would overwrite the target with zeros.
    GetTextElem(code, &record);
    PrepareForPassiveStorage(&record);
    ReplaceTextElem(code, &record);
    return code;
}

std::u16string CHyperLinks::ReferenceOperator() {
    CStr text;
    if (gOperatorCall) gOperatorCall(&text);
    return text.ToUTF16();
}

void RegisterHyperLinksFields(int32_t cls) {
    gClassList->AddField(cls, kFieldHyperLinkURLs, kCStrListClassTag, 0,
                         VL_FIELD_OFFSET(CHyperLinks, urls));
}

TClass CHyperLinks::sClass(kCHyperLinksClassTag, kCCalculatedTextClassTag, 0,
                           &CHyperLinks::RegisterClass);

void CHyperLinks::RegisterClass() {
    RegisterHyperLinksFields(
        gClassList->RegisterClass(&sClass, 0, sizeof(CHyperLinks), &CHyperLinks::Make));
}

// Records name their strings by index, so an index must stay put while other strings are removed;
// the elements and the strings are both kept in lists that reuse free slots.
CHyperLinks::CHyperLinks(CObject* text)
    : CCalculatedText(text, kElemKindHyperLink, kHyperLinkElemBytes, kListReuseSlots,
                      kRecordTypeHyperLinkElem),
      urls(this, 0, 0, kURLListOptions) {}

CHyperLinks::CHyperLinks(const RItem& item, TClassInstanceSize size)
    : CCalculatedText(item, size) {}

// Reads the characters the link covers. The positions are put in order and clamped to the text, so
// a range turned round still reads forwards and an empty one gives an empty string. A run of 300
// characters is read as pieces of 127, 127 and 46. The result is built from a null-terminated
// string and so ends at the first null character in the run.
CStr CHyperLinks::RunText(const TTextElemRecord& record) {
    CTextBlockList* blocks = Blocks();
    if (!blocks) return CStr();
    int32_t from = blocks->PosOfTP(record.head.range.start);
    int32_t to = blocks->PosOfTP(record.head.range.end);
    if (from > to) std::swap(from, to);
    from = std::max(from, 0);
    to = std::min(to, blocks->TextLength());
    std::u16string chars;
    TBlockCursor cursor(blocks, from);
    char16_t piece[kRunPiece];
    while (from < to) {
        const int32_t n = std::min(kRunPiece, to - from);
        for (int32_t i = 0; i < n; ++i)
            piece[i] = cursor.NextChar();
        chars.append(piece, static_cast<size_t>(n));
        from += n;
    }
    return CStr(chars.c_str());
}

int32_t CHyperLinks::AddURL(const CStr& url) {
    return urls.InsertInOrder(url);
}

// Deletes the link's string and clears the index in the caller's record only. The stored element
// still holds the old index until the caller passes the record to ReplaceTextElem, so that call
// must follow.
void CHyperLinks::DropURL(TTextElemRecord* record) {
    const int32_t index = record->Data<int32_t>(kHyperLinkUrlAt);
    if (index >= 1 && index <= urls.Count() && urls.ElementValid(index)) urls.DeleteAt(index);
    record->SetData<int32_t>(kHyperLinkUrlAt, 0);
}

bool CHyperLinks::URLAt(int32_t index, CStr* out) {
    if (index < 1 || index > urls.Count() || !urls.ElementValid(index)) return false;
    urls.GetAt(index, out);
    return true;
}

// The name of a found target is read from the target itself at the time of asking; only a link
// with component 0 falls back on the string kept in urls.
CStr CHyperLinks::InternalName(const TTextElemRecord& record) {
    const int32_t component = record.Data<int32_t>(kHyperLinkComponentAt);
    if (component != 0) return TargetName(component, record.Data<int32_t>(kHyperLinkObjectAt));
    CStr name;
    URLAt(record.Data<int32_t>(kHyperLinkUrlAt), &name);
    return name;
}

// Makes the link first, which already gives it a target taken from its characters, and then puts
// the given target in its place. With an empty target the link stays as its characters made it.
uint32_t CHyperLinks::MakeLinkTo(const TTextRange& range, const CStr& target, bool internal) {
    const uint32_t code = MakeLink(range);
    TTextElemRecord record;
    if (code == 0 || target.IsEmpty() || !GetTextElem(code, &record)) return code;
    const uint16_t flags = record.head.flags;
    // What the run's characters made of the link gives way to the target given.
    DropURL(&record);
    record.SetData<int32_t>(kHyperLinkComponentAt, 0);
    record.SetData<int32_t>(kHyperLinkObjectAt, 0);
    if (internal) {
        record.head.flags |= kLinkIsInternal;
        ResolveOrKeep(&record, target);
    } else {
        record.head.flags &= static_cast<uint16_t>(~kLinkIsInternal);
        record.SetData<int32_t>(kHyperLinkUrlAt, AddURL(target));
    }
    ReplaceTextElem(code, &record);
    // MakeLink has already set a look for the old flags, so it is set again only when the flags
    // differ. For example, a run "Budget" becomes an internal link at first; given a URL target it
    // loses kLinkIsInternal and needs the other look.
    if (record.head.flags != flags) ApplyLinkLook(record);
    return code;
}

// A failed lookup has already cleared the component and object in the record, so the name has to
// survive in urls. If the record holds a string already, that one stays and no second is added, as
// the index could name only one of them.
void CHyperLinks::ResolveOrKeep(TTextElemRecord* record, const CStr& name) {
    if (name.IsEmpty() || ResolveTarget(record, name)) return;
    if (record->Data<int32_t>(kHyperLinkUrlAt) == 0)
        record->SetData<int32_t>(kHyperLinkUrlAt, AddURL(name));
}

// 0 stands for a text that is no component. Callers must not take that 0 for a component number;
// the numbers in the component list begin at 1.
int32_t CHyperLinks::OwnComponentIndex() const {
    CObject* text = Owner();
    return CObject::IsA(text, kCMivoComponentClassTag)
               ? static_cast<CMivoComponent*>(text)->ComponentIndex()
               : 0;
}

uint32_t CHyperLinks::CreateTextElem(TTextElemRecord* record) {
    const uint32_t code = CCalculatedText::CreateTextElem(record);
    if (code == 0) return 0;
    TTextElemRecord made;
    GetTextElem(code, &made);
    if (made.Data<int32_t>(kHyperLinkUrlAt) == 0) {
        CStr text = RunText(made);
        const std::u16string chars = text.ToUTF16();
        bool internal = false;
        if (chars.rfind(u"www.", 0) == 0) {
            text = CStr((u"http://" + chars).c_str());
        } else if (chars.find(u':') == std::u16string::npos) {
            made.head.flags |= kLinkIsInternal;
            internal = ResolveTarget(&made, text);
        }
        if (!internal) made.SetData<int32_t>(kHyperLinkUrlAt, AddURL(text));
        ReplaceTextElem(code, &made);
    }
    ApplyLinkLook(made);
    return code;
}

// Clears the target numbers before the search, so a false answer leaves the record without them
// but with its string index untouched. A hit fills in both numbers and drops the string. Callers
// that must keep the old target on failure have to pass a copy of the record.
bool CHyperLinks::ResolveTarget(TTextElemRecord* record, const CStr& name) {
    record->SetData<int32_t>(kHyperLinkComponentAt, 0);
    record->SetData<int32_t>(kHyperLinkObjectAt, 0);
    int32_t component = 0;
    int32_t object = 0;
    // A name of this text's own dictionary first.
    if (auto* owner = dynamic_cast<ITextMarkerOwner*>(Owner())) {
        if (CUDict* names = owner->CalcPropertyDict(false)) {
            const int32_t entry = names->Lookup(name);
            if (entry > 0 && names->ElementValid(entry)) {
                component = OwnComponentIndex();
                object = entry;
            }
        }
    }
    // Then the first other component of the document that knows the name.
    CComponentList* components = object ? nullptr : ComponentsOf(Document());
    const int32_t own = OwnComponentIndex();
    // The walk goes in component order and stops at the first hit, so when two components have an
    // object of the same name, the lower number wins. The text's own component is skipped because
    // its dictionary was searched above.
    for (int32_t i = 1; components && i <= components->Count() && object == 0; ++i) {
        if (i == own || !components->ComponentValid(i) ||
            (components->ComponentFlags(i) & kComponentNoLinkTarget))
            continue;
        if (const int32_t entry = FindNamedObject(components->ComponentObjectAt(i), name)) {
            component = i;
            object = entry;
        }
    }
    if (object == 0) return false;
    record->SetData<int32_t>(kHyperLinkComponentAt, component);
    record->SetData<int32_t>(kHyperLinkObjectAt, object);
    DropURL(record);
    return true;
}

// Derives the look from the record passed in, not from the stored element. DeleteTextElem relies
// on this: it passes a copy with the valid bit cleared to take the look off. Does nothing when the
// owner is not an ITextElementOwner.
void CHyperLinks::ApplyLinkLook(const TTextElemRecord& record) {
    ITextContents* text = Text();
    auto* typing = dynamic_cast<ITextElementOwner*>(Owner());
    if (!text || !typing) return;
    TTextRange range = record.head.Range();
    text->OrderRange(&range);
    const int16_t look = !record.head.Valid()                    ? kLinkLookNone
                         : (record.head.flags & kLinkIsInternal) ? kLinkLookInternal
                                                                 : kLinkLookURL;
    const TValue value(kTypeCharCount, static_cast<uint16_t>(look));
    typing->ChangeCharProperty(kCharPropHyperlink, &value, range.start, range.end);
}

CObject* CHyperLinks::TargetComponent(int32_t component) {
    // This test must come before the comparison with OwnComponentIndex: for a text that is no
    // component that index is 0, and a link without a target would otherwise lead to the text
    // itself.
    if (component <= 0) return nullptr;
    // This text itself, also while it is in no component list.
    if (component == OwnComponentIndex()) return Owner();
    CComponentList* components = ComponentsOf(Document());
    if (!components || !components->ComponentValid(component)) return nullptr;
    return components->ComponentObjectAt(component);
}

CStr CHyperLinks::TargetName(int32_t component, int32_t object) {
    CObject* target = object > 0 ? TargetComponent(component) : nullptr;
    if (!target) return CStr();
    CStr name;
    TempRef<IVLComponentNames> names;
    // A target that offers IVLComponentNames has the last word: if it has no name at this number,
    // the answer is empty and the dictionary is not tried.
    if (names.AcquireFrom(static_cast<ICObject*>(target), IID_IVLComponentNames)) {
        if (names->HasNameAt(object)) names->NameAt(object, &name);
        return name;
    }
    CUDict* dictionary = NameDictionaryOf(target);
    if (dictionary && object <= dictionary->Count() && dictionary->ElementValid(object))
        dictionary->Key(object, nullptr, &name);
    return name;
}

// Gives the URL of an external link or the current name of an internal link's target; the text is
// empty when there is none. An object "Total" in another component called "Plan" shows as "Plan",
// the reference operator and "Total"; in this text's own component it shows as "Total" alone.
CStr* CHyperLinks::ElementText(const TTextElemRecord& record, CStr* out) {
    CStr text;
    if (!(record.head.flags & kLinkIsInternal)) {
        const int32_t index = record.Data<int32_t>(kHyperLinkUrlAt);
        if (index >= 1 && index <= urls.Count() && urls.ElementValid(index))
            urls.GetAt(index, &text);
    } else {
        const int32_t component = record.Data<int32_t>(kHyperLinkComponentAt);
        text = TargetName(component, record.Data<int32_t>(kHyperLinkObjectAt));
        CComponentList* components = ComponentsOf(Document());
        if (!text.IsEmpty() && component != OwnComponentIndex() && components) {
            // Another component's object shows behind that component's name.
            CStr prefix;
            components->GetComponentName(component, &prefix);
            if (!prefix.IsEmpty())
                text = CStr((prefix.ToUTF16() + ReferenceOperator() + text.ToUTF16()).c_str());
        }
    }
    // Without an out string the caller receives a new one and has to release it, as
    // GetElementProperty does through its TempRef.
    if (!out) return new CStr(text);
    *out = text;
    return out;
}

bool CHyperLinks::HasTarget(uint32_t code) {
    TTextElemRecord record;
    if (ElementIndex(code) == 0 || !GetTextElem(code, &record) || !record.head.Valid())
        return false;
    // An internal link that only keeps an unresolved name has a string index but component 0, and
    // so counts as having no target.
    return (record.head.flags & kLinkIsInternal) ? record.Data<int32_t>(kHyperLinkComponentAt) != 0
                                                 : record.Data<int32_t>(kHyperLinkUrlAt) != 0;
}

// An internal link sends a select message to its target; any other goes to the browser. A link
// with no target beeps and answers false, while one whose target no longer exists or has no name
// answers false without a beep. True for a posted message means only that it was queued, since the
// target handles it later.
bool CHyperLinks::FollowLink(uint32_t code) {
    TTextElemRecord record;
    if (ElementIndex(code) == 0 || !GetTextElem(code, &record) || !record.head.Valid())
        return false;
    if (record.head.flags & kLinkIsInternal) {
        const int32_t component = record.Data<int32_t>(kHyperLinkComponentAt);
        const int32_t object = record.Data<int32_t>(kHyperLinkObjectAt);
        if (component == 0) {
            HostBeep();
            return false;
        }
        CObject* target = TargetComponent(component);
        if (!target || TargetName(component, object).IsEmpty()) return false;
        // The part is counted on the heap: the posted copy of the message keeps it after
        // this frame has gone.
        TempRef<TValue> part(new TValue(kTypeLinkObject, object));
        TToken token(target, part.Get());
        TMessage select(kMsgSelect, this);
        select.SetElement(kElemDirectObject, &token, true);
        if (gApplication && gApplication->MsgDispatcher() &&
            gApplication->MsgDispatcher()->Started()) {
            // The queue keeps the message until it runs: it gets a copy of its own.
            TempRef<TMessage> copy(new TMessage(select));
            gApplication->MsgDispatcher()->PostMessage(copy.Get(), target, this, 0);
        } else {
            // Without a running application the target hears of it at once; one that cannot
            // select leaves the link as it was.
            try {
                target->Message(&select);
            } catch (CException* e) {
                e->Release();
                return false;
            }
        }
        return true;
    }
    const int32_t index = record.Data<int32_t>(kHyperLinkUrlAt);
    if (index == 0) {
        HostBeep();
        return false;
    }
    CStr address;
    if (index > urls.Count() || !urls.ElementValid(index)) return false;
    urls.GetAt(index, &address);
    // A document's link leads to web and mail addresses: a local file's address would have the
    // desktop open, or run, whatever file a received document names.
    std::string scheme = address.ToUTF8().substr(0, 5);
    // The scheme is lowered before the comparison, so "FILE:" and "File:" are refused like
    // "file:". Only the letters A to Z are changed, whatever the locale.
    for (char& c : scheme)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (scheme == "file:") {
        HostBeep();
        return false;
    }
    TempRef<CWebBrowserAccess> browser(CWebBrowserAccess::AcquireInstance());
    // The address goes to the desktop's launcher as one argument; other schemes are refused.
    return browser->OpenWinInternetBrowser(&address) == 0;
}

int32_t CHyperLinks::GetElementProperty(uint32_t code, uint32_t tag, TValue* out) {
    TTextElemRecord record;
    if (!out || ElementIndex(code) == 0 || !GetTextElem(code, &record) || !record.head.Valid())
        return kStatusRefused;
    // Both text properties give the same string whatever the kind of link; kPropLinkKind tells
    // which of the two it is.
    switch (tag) {
    case kPropLinkURL:
    case kPropLinkInternal: {
        TempRef<CStr> text(ElementText(record, nullptr));
        out->Set(text.Get(), kTypeCStr);
        return 0;
    }
    case kPropLinkKind:
        out->Set(kTypeTag,
                 (record.head.flags & kLinkIsInternal) ? kPropLinkInternal : kPropLinkURL);
        return 0;
    default:
        return kStatusRefused;
    }
}

// Changes the target and, through the tag, the kind of the link. The look is set again only when
// the kind changed, and the answer on success is kStatusLinkChanged, not 0.
int32_t CHyperLinks::SetElementProperty(uint32_t code, uint32_t tag, const TValue* value) {
    TTextElemRecord record;
    if (!value || ElementIndex(code) == 0 || !GetTextElem(code, &record) || !record.head.Valid())
        return kStatusRefused;
    if (tag != kPropLinkURL && tag != kPropLinkInternal) return kStatusRefused;
    TempRef<CStr> text(value->AcquireStr());
    if (!text) return kStatusRefused;
    const uint16_t flags = record.head.flags;
    if (tag == kPropLinkURL) {
        record.head.flags &= static_cast<uint16_t>(~kLinkIsInternal);
        record.SetData<int32_t>(kHyperLinkComponentAt, 0);
        record.SetData<int32_t>(kHyperLinkObjectAt, 0);
        const int32_t index = record.Data<int32_t>(kHyperLinkUrlAt);
        // An existing string is replaced in its slot, so the link keeps its index; a new string is
        // added only when the link has none.
        if (index >= 1 && index <= urls.Count() && urls.ElementValid(index))
            urls.ReplaceAt(index, *text.Get());
        else
            record.SetData<int32_t>(kHyperLinkUrlAt, AddURL(*text.Get()));
    } else {
        // The lookup works on a copy. If the name is unknown the throw comes before anything is
        // written, and the link keeps its old target, string and look.
        TTextElemRecord resolved = record;
        if (!ResolveTarget(&resolved, *text.Get())) ThrowError(kStatusLinkNameUnknown);
        record = resolved;
        record.head.flags |= kLinkIsInternal;
    }
    ReplaceTextElem(code, &record);
    if (record.head.flags != flags) ApplyLinkLook(record);
    return kStatusLinkChanged;
}

// Frees the string and takes off the look before the base deletes the element, because the base
// disposes of the pointers that ApplyLinkLook needs to find the characters. When the characters
// are deleted too, there is no look to take off.
void CHyperLinks::DeleteTextElem(uint32_t code, bool deleteText, bool keepSlot) {
    if (ElementIndex(code) == 0) return;
    TTextElemRecord record;
    if (GetTextElem(code, &record) && record.head.Valid()) {
        DropURL(&record);
        ReplaceTextElem(code, &record);
        if (!deleteText) {
            record.head.flags &= static_cast<uint16_t>(~kElemValid);
            ApplyLinkLook(record);
        }
    }
    CCalculatedText::DeleteTextElem(code, deleteText, keepSlot);
}

// Runs on the source list: the code names an element here, while the range holds pointers of the
// destination text. The new element gets clones of them, and its target is rebuilt in the
// destination's list, since string indices mean nothing outside their own list.
void CHyperLinks::TransferSinglePart(uint32_t code, const TTextRange& range, CObject* destination,
                                     uint16_t) {
    TTextElemRecord record;
    if (ElementIndex(code) == 0 || range.start == 0 || range.end == 0 || !destination ||
        !GetTextElem(code, &record) || !record.head.Valid())
        return;
    auto* intoText = dynamic_cast<ITextContents*>(destination);
    CTextBlockList* intoBlocks = intoText ? intoText->TextBlocks() : nullptr;
    CHyperLinks* into = intoText ? ListOf(destination) : nullptr;
    if (!intoBlocks || !into) return;
    TTextRange ordered = range;
    intoText->OrderRange(&ordered);
    CTPList* tps = intoBlocks->TPList();
    TTextElemRecord made;
    made.head.range.start = tps->CloneTP(ordered.start, kTPSourceFlags, 0);
    made.head.range.end = tps->CloneTP(ordered.end, kTPSourceFlags, 0);
    made.head.flags = static_cast<uint16_t>(record.head.flags & kLinkTransferFlags);
    uint32_t id = 0;
    try {
        // The base version is called by name to pass over the one of this class, which would read
        // the run's characters and choose a target from them instead of taking over the source's.
        id = into->CCalculatedText::CreateTextElem(&made);
    } catch (...) {
        intoBlocks->FreeTP(made.head.range.start);
        intoBlocks->FreeTP(made.head.range.end);
        throw;
    }
    if (id == 0) return;
    into->PrepareForPassiveStorage(&made);
    if (!(record.head.flags & kLinkIsInternal)) {
        CStr url;
        if (URLAt(record.Data<int32_t>(kHyperLinkUrlAt), &url))
            made.SetData<int32_t>(kHyperLinkUrlAt, into->AddURL(url));
    } else {
        // An internal link resolves its name where it lands, or keeps the name as its text.
        into->ResolveOrKeep(&made, InternalName(record));
    }
    into->ReplaceTextElem(id, &made);
    into->ApplyLinkLook(made);
}

// Mends the copied links in the pass that makes the copy; in other passes, or without a separate
// copy, the base's result is returned as it is. Strings are added anew if the copy lacks them, and
// internal links are looked up again when the copy belongs to another text in a document.
CObject* CHyperLinks::Clone(TClonePB* pb) {
    CObject* result = CCalculatedText::Clone(pb);
    if (pb->phase != kClonePassMake || !result || result == this) return result;
    auto* copy = static_cast<CHyperLinks*>(result);
    // The copy's strings are its own: the field copy brought them at their indices, or the
    // copy gets them anew.
    const bool ownStrings = copy->urls.Count() == urls.Count();
    TTextElemIter it(copy);
    TTextElemRecord record;
    while (it.NextValid(&record)) {
        bool changed = false;
        const bool internal = (record.head.flags & kLinkIsInternal) != 0;
        // Read from this list before the copy's own strings replace the indices.
        const CStr name = internal ? InternalName(record) : CStr();
        // If the copy did not receive the strings, this index still counts in the source's urls,
        // so the string is read from this list and added to the copy's. An index whose string is
        // gone or empty becomes 0.
        const int32_t index = record.Data<int32_t>(kHyperLinkUrlAt);
        if (index != 0 && !ownStrings) {
            CStr url;
            URLAt(index, &url);
            record.SetData<int32_t>(kHyperLinkUrlAt, url.IsEmpty() ? 0 : copy->AddURL(url));
            changed = true;
        }
        // A copy in a document looks its target up there; one that finds nothing keeps the
        // name. A copy in no document yet keeps the target as it is.
        if (internal && copy->Owner() != Owner() && copy->Owner() && copy->Document()) {
            copy->ResolveOrKeep(&record, name);
            changed = true;
        }
        if (changed) copy->ReplaceTextElem(it.CurrentCode(), &record);
    }
    return result;
}
