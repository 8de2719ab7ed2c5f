/*
 * Searches the texts of a scope for characters and formats, replaces what it finds and keeps an
 * open search dialog in step. Message handlers check whether the action is possible, answer the
 * query form without acting, and then call Next, Replace or ReplaceAll, which step the traversal
 * with PlusPlus over the shared searchData. NoteChange carries new state out to observers and the
 * dialog, while BindDialog brings the dialog's fields in before an action. The counter of walks
 * under way and the flag for a shown match decide when the dialog is read and when a selection
 * change ends the position.
 */
#include "text/search/search_and_replace.h"

#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "core/strings/string_list.h"
#include "core/strings/text_expl_params.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/threads/ui_thread.h"
#include "runtime/hooks/event_hooks.h"
#include "storage/documents/docu_chain_targeteer.h"
#include "storage/documents/document.h"
#include "storage/documents/mivo_document.h"
#include "text/encodings/script_manager.h"
#include "text/search/selected_text.h"
#include "text/search/tagged_record_access.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/styles/text_styles.h"
#include "text/style_records/style_bits.h"
#include "graphics/typography/font_interfaces.h"
#include "core/services/list_provider.h"
#include "text/styles/replace_font_state.h"
#include "runtime/alerts/note_alert.h"
#include "core/kernel/value_list.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

TClass CSaR::sClass(kCSaRClassTag, kCTraversalClassTag, 0, &CSaR::RegisterClass);

namespace {

// The value type of a token, which a replacement's answer must have.
constexpr uint32_t kTypeTokenValue = 0x64040;
// The current document as a reference, and the property answered with nothing.
constexpr uint32_t kPropCurrentDocument = 0x6782B;
constexpr uint32_t kTypeDocumentReference = 0x1451052;
constexpr uint32_t kPropAnsweredEmpty = 0xA081A;
// Bits of what TextStylesInfo answers: a character and a paragraph attribute.
constexpr uint16_t kStyleInfoCharacter = 0x1;
constexpr uint16_t kStyleInfoParagraph = 0x2;

// The clauses of a format description, and that of a font.
constexpr int16_t kStrListExplanationClauses = 3022;
constexpr int32_t kClauseFont = 1;
// The largest size the format windows take, in points, and the most fonts their pop-up offers.
constexpr double kLargestFontSize = 999.0;
constexpr int32_t kMostFontsOffered = 2000;

TAskWithRecord sAskWithRecord = nullptr;
const TSearchDialogFace* sDialogFace = nullptr;

// Tries three things in turn: an empty answer for a null or empty value, the value's own string,
// and last a conversion to a string. A value that cannot be converted ends as the empty string, so
// callers cannot tell it from a text that was really empty.
CStr StringOf(const TValue* value) {
    CStr text;
    if (!value || value->IsEmpty()) return text;
    if (TempRef<CStr> s{value->AcquireStr()}) return *s.Get();
    TempRef<TValue> converted(value->Convert(kCStrClassTag));
    if (converted)
        if (TempRef<CStr> s{converted->AcquireStr()}) text = *s.Get();
    return text;
}

// Puts a fresh string object into the answer, so the caller never shares the search's own member.
// A null out is allowed here and in AnswerBoolean: the property is then merely acknowledged.
void AnswerString(TValue* out, const CStr& text) {
    if (!out) return;
    TSafeObjPtr copy(CStr::Create(text));
    out->Set(copy.Get(), kCStrClassTag);
}

void AnswerBoolean(TValue* out, bool on) {
    if (out) out->Set(kTypeBoolean, on ? uintptr_t{1} : uintptr_t{0});
}

// The document whose text styles edit format records: the current one.
CDocument* CurrentDocument() {
    // The class is checked before the cast, so a target of another kind gives null; callers must
    // be ready for that.
    CObject* document = gDocuChainTargeteer.TargetPiece().Object();
    return CObject::IsA(document, kCDocumentClassTag) ? static_cast<CDocument*>(document) : nullptr;
}

CTextStyles* TextStylesOf(CDocument* document) {
    return CObject::IsA(document, kCMivoDocumentClassTag)
               ? static_cast<CMivoDocument*>(static_cast<CObject*>(document))->TextStyles()
               : nullptr;
}

// Whether the script manager supports an encoding with its high bit set (a two-byte one), for
// which the exact-characters option means something.
bool HasWideEncoding() {
    // Of the encodings 0x200, 0x8000 and 5 only 0x8000 has the high bit, so one UTF-16 entry is
    // enough for true. When this answers false the exact-characters property is refused for both
    // reading and writing.
    int32_t count = 0;
    const uint16_t* encodings = CScriptManager::SupportedEncodings(&count);
    for (int32_t i = 0; encodings && i < count; ++i)
        if (encodings[i] & 0x8000) return true;
    return false;
}

// The style bits a format record asks for: switched on and switched off.
TOnOffStyleBits StyleBitsOf(TRecord* formats) {
    // Starts with no bits on and none off, and stays so when the record is null, lacks the
    // attribute or holds it with another type. The window code can therefore use the result
    // without a check of its own.
    TOnOffStyleBits bits;
    if (!formats) return bits;
    TempRef<TValue> value(formats->LookupElement(kCharPropStyleBits));
    if (!value || value->Type() != kTypeOnOffStyleBits) return bits;
    // The bits travel as plain bytes, in the value or where it points.
    const void* from = IsInlineType(value->typeId) ? static_cast<const void*>(&value->payload)
                       : value->size >= static_cast<int32_t>(sizeof bits) && value->payload
                           ? reinterpret_cast<const void*>(value->payload)
                           : nullptr;
    // Copies only when a source was found: a value that is not inline must be at least as large as
    // the structure and have a payload, otherwise the copy would read past its end.
    if (from) std::memcpy(static_cast<void*>(&bits), from, sizeof bits);
    return bits;
}

bool RecordBoolean(TRecord* record, uint32_t tag) {
    // A missing or empty element counts as false, so a box the dialog did not report is treated as
    // unticked.
    TempRef<TValue> value(record->LookupElement(tag));
    return value && !value->IsEmpty() && value->GetBoolean();
}

// A size as the user reads it: "12", "10.5".
std::u16string SizeText(Fixed size) {
    // Fixed has 16 fraction bits: 688128 / 65536 gives 10.5. The %g form keeps six significant
    // digits and drops trailing zeros, which hides the rounding of the fraction: 10.3 is stored as
    // 675021, which is 10.300003, and is still shown as "10.3".
    const double points = static_cast<double>(size) / 65536.0;
    char text[32];
    std::snprintf(text, sizeof text, "%g", points);
    std::u16string out;
    for (const char* c = text; *c; ++c)
        out.push_back(static_cast<char16_t>(*c));
    return out;
}

// The size the user typed, in points (0 for none, -1 for one that is no size).
Fixed SizeOfText(const std::u16string& text) {
    // Spaces are dropped and a comma becomes a point, so "10,5" is read as 10.5 and returned as
    // 688128. Characters above 0x7F are refused before the narrowing cast, which would otherwise
    // turn them into unrelated bytes.
    std::string narrow;
    for (const char16_t c : text) {
        if (c == u' ') continue;
        if (c > 0x7F) return -1;
        narrow.push_back(static_cast<char>(c == u',' ? '.' : c));
    }
    if (narrow.empty()) return 0;
    char* end = nullptr;
    const double points = std::strtod(narrow.c_str(), &end);
    // The whole text must have been used, so "12pt" is refused. The range is tested as a negated
    // condition on purpose: a NaN, which strtod accepts, fails both comparisons and is refused as
    // well. The upper limit of 999 also keeps the product below within 32 bits.
    if (!end || *end != '\0' || !(points >= 1.0 && points <= kLargestFontSize)) return -1;
    return static_cast<Fixed>(points * 65536.0 + 0.5);
}

using THandler = int32_t (CSaR::*)(TMessage*);

// A walk of the search under way: it may give the main thread its turn between two steps.
class TWalking {
public:
    // Counts up for as long as the object lives, also when the walk is left by an exception.
    // BindDialog looks at this counter and leaves the dialog's fields alone while it is above
    // zero. A counter rather than a flag lets walks nest.
    explicit TWalking(int32_t* count_) : count(count_) { ++*count; }
    ~TWalking() { --*count; }
    TWalking(const TWalking&) = delete;
    TWalking& operator=(const TWalking&) = delete;

private:
    int32_t* count;
};

// Makes a plain function out of a member handler, since registration takes a function pointer. The
// member is a template argument, so each handler gets its own function and nothing has to be
// stored.
template <THandler handler>
uintptr_t Handle(CObject* self, TMessage* message) {
    return StatusAnswer((static_cast<CSaR*>(self)->*handler)(message));
}

} // namespace

// Returns the asker that was installed before, so that a caller can put it back. With none
// installed AskFormats answers false and the two format messages are refused.
TAskWithRecord SetSearchDialogAsker(TAskWithRecord ask) {
    const TAskWithRecord before = sAskWithRecord;
    sAskWithRecord = ask;
    return before;
}

// Only the pointer is kept, so the face must outlive its installation. Its functions are each
// checked for null before use, and a face may leave some out.
const TSearchDialogFace* SetSearchDialogFace(const TSearchDialogFace* face) {
    const TSearchDialogFace* before = sDialogFace;
    sDialogFace = face;
    return before;
}

void CSaR::RegisterClass() {
    // Handlers are entered under the message's family, the tag with its low four bits cleared: a
    // tag ending in 4 is entered as one ending in 0. A handler that serves two messages therefore
    // has to look at the message's full tag to tell them apart.
    const auto enter = [](uint32_t tag, uintptr_t (*handler)(CObject*, TMessage*)) {
        RegisterMessageMethod(&sClass, tag & ~uint32_t{0xF}, handler);
    };
    enter(kMsgSaRFind, &Handle<&CSaR::FindMsg>);
    enter(kMsgSaRFindFromStart, &Handle<&CSaR::FindMsg>);
    enter(kMsgSaRFindFromDialog, &Handle<&CSaR::FindFromDialogMsg>);
    enter(kMsgSaRDialogFromStart, &Handle<&CSaR::FindFromDialogMsg>);
    enter(kMsgSaRFindSelection, &Handle<&CSaR::FindSelectionMsg>);
    enter(kMsgSaRReplace, &Handle<&CSaR::ReplaceMsg>);
    enter(kMsgSaRReplaceAll, &Handle<&CSaR::ReplaceAllMsg>);
    enter(kMsgSaRClearSearchFormats, &Handle<&CSaR::ClearSearchFormats>);
    enter(kMsgSaRClearReplaceFormats, &Handle<&CSaR::ClearReplaceFormats>);
    enter(kMsgSaROpenDialog, &Handle<&CSaR::OpenDialogMsg>);
    enter(kMsgSaRReplaceFromDialog, &Handle<&CSaR::ReplaceFromDialogMsg>);
    enter(kMsgSaRFindFormatsFromDialog, &Handle<&CSaR::FormatsFromDialogMsg>);
    enter(kMsgSaRReplaceFormatsFromDialog, &Handle<&CSaR::FormatsFromDialogMsg>);
    enter(kMsgSaRNoFormatsFromDialog, &Handle<&CSaR::NoFormatsFromDialogMsg>);
}

CSaR::CSaR(const CObject* owner)
    : CTraversal(owner, kCSaRClassTag,
                 static_cast<uint16_t>(kTraverseEnterComponents | kTraverseStartAfter)) {
    // The data points at the member and holds no copy, so a newly prepared text is seen by the
    // next step without being passed again.
    searchData.text = &searchPrepared;
}

CSaR::~CSaR() {
    // The two format records and the scopes are owned references. ForgetDialog also takes this
    // object off the dialog's observers, which would otherwise be left with a dangling pointer.
    if (searchFormats) searchFormats->Release();
    if (replaceFormats) replaceFormats->Release();
    if (scopes) scopes->Release();
    ForgetDialog();
}

// ---- texts and escapes ----

CSaR::TEscapes CSaR::ResourceEscapes() {
    // Pairs each sequence of the string list with the character code stored beside it. The list
    // counts from 1, and an entry lacking either half is skipped. The order of the list is kept
    // because ExpandSearchEscapes uses it to settle ties.
    TEscapes escapes;
    TStringList list(kStrListSearchEscapes, nullptr);
    for (int32_t i = 1; i <= list.Count(); ++i) {
        CStr sequence;
        list.GetString(i, &sequence);
        TValue code;
        list.GetValue(i, &code);
        if (sequence.IsEmpty() || code.IsEmpty()) continue;
        escapes.emplace_back(sequence.ToUTF16(), static_cast<char16_t>(code.GetInt16()));
    }
    return escapes;
}

CStr CSaR::ExpandSearchEscapes(const CStr& text, const TEscapes& escapes) {
    CStr prepared(text);
    if (text.IsEmpty()) return prepared;
    prepared.ConvertToUnicode();
    // Works from left to right and replaces the earliest sequence found at or after the current
    // place. With an entry "^p" standing for a carriage return, "a^pb" is matched at 1, becomes
    // three characters, and the search goes on at 2.
    std::u16string chars = prepared.ToUTF16();
    size_t at = 0;
    for (;;) {
        size_t best = std::u16string::npos;
        const std::pair<std::u16string, char16_t>* chosen = nullptr;
        // From the last entry to the first: on a tie the entry met first stands.
        for (auto e = escapes.rbegin(); e != escapes.rend(); ++e) {
            if (e->first.empty()) continue;
            const size_t found = chars.find(e->first, at);
            // The strict comparison lets an entry win only by being found earlier. As the list is
            // walked from its end, the later of two entries that match at the same place is
            // chosen, for instance a longer sequence listed after its own beginning.
            if (found != std::u16string::npos && (best == std::u16string::npos || found < best)) {
                best = found;
                chosen = &*e;
            }
        }
        if (!chosen) break;
        chars.replace(best, chosen->first.size(), 1, chosen->second);
        // Continues behind the character just put in, so a replacement can never become part of
        // another sequence, and the loop ends because the place moves forward each time.
        at = best + 1;
    }
    prepared = chars.c_str();
    prepared.ConvertToUnicode();
    return prepared;
}

bool CSaR::StoreText(const TValue* value, CStr* text, CStr* prepared) {
    CStr given = StringOf(value);
    // An unchanged text is reported as false, which spares the caller a Reset and a notice. That
    // matters because BindDialog stores the dialog's texts again before each action: resetting
    // each time would lose the position of the search.
    if (given.Equal(*text, 0) && given.Len() == text->Len()) return false;
    given.ConvertToUnicode();
    *text = given;
    *prepared = ExpandSearchEscapes(given, ResourceEscapes());
    return true;
}

void CSaR::SetSearchText(const CStr& text) {
    TSafeObjPtr copy(CStr::Create(text));
    TValue value(copy.Get(), kCStrClassTag);
    // Goes through SetProperty so that expanding the escapes, resetting the walk and telling the
    // dialog happen in one place for every way a text can arrive.
    SetProperty(kPropSaRSearchText, &value, nullptr);
}

void CSaR::SetReplaceText(const CStr& text) {
    TSafeObjPtr copy(CStr::Create(text));
    TValue value(copy.Get(), kCStrClassTag);
    SetProperty(kPropSaRReplaceText, &value, nullptr);
}

void CSaR::SetSearchFormats(TRecord* formats) {
    // Takes over the caller's reference and releases the old record, except when both are the same
    // object, which must not lose its only reference. Null means no formats.
    if (searchFormats && searchFormats != formats) searchFormats->Release();
    searchFormats = formats;
    // The traversal data holds a bare pointer to the record, so it has to follow at once, or it
    // would point to the one just released. Reset drops a position that was found with the old
    // formats.
    searchData.formats = formats;
    Reset();
}

void CSaR::SetReplaceFormats(TRecord* formats) {
    // The same ownership as for the search formats, but without a Reset: what is put in has no
    // influence on where the matches are.
    if (replaceFormats && replaceFormats != formats) replaceFormats->Release();
    replaceFormats = formats;
}

bool CSaR::FindNext(bool backwards, TToken* found) {
    // One bare step: no dialog is read, no caution is shown and the walk does not start again from
    // the beginning. At the end of the scope it answers false, and `found`, which may be null, is
    // left untouched.
    searchData.backwards = backwards;
    searchData.text = &searchPrepared;
    searchData.formats = searchFormats;
    if (!PlusPlus(&searchData)) return false;
    if (found) CurrentPos(found);
    return true;
}

// ---- properties ----

int32_t CSaR::SetOption(uint16_t bit, const TValue* value, uint32_t tag) {
    if (!value) return kStatusBadParameter;
    // The options are compared before and after, so setting a bit to the value it already has
    // answers 0 and keeps the position. A real change resets the walk, because earlier matches
    // were judged by other rules.
    const uint16_t before = searchData.options;
    if (value->GetBoolean())
        searchData.options = static_cast<uint16_t>(searchData.options | bit);
    else
        searchData.options = static_cast<uint16_t>(searchData.options & ~bit);
    if (before == searchData.options) return 0;
    Reset();
    NoteChange(tag);
    return kStatusChanged;
}

int32_t CSaR::FormatProperty(TRecord** formats, uint32_t tag, TValue* out, const TValue* value,
                             bool set) {
    // Serves both records, hence the pointer to a pointer: SetSaRProp may have to make the record
    // when the first attribute is set. kStatusRefused tells the caller to let CTraversal try the
    // property instead.
    CDocument* document = CurrentDocument();
    if (!set) {
        if (*formats) {
            if (TempRef<TValue> element{(*formats)->LookupElement(tag)}) {
                if (out) out->AddToList(element.Get(), true, false);
                return 0;
            }
        }
        // An attribute that is not in the record still belongs to it when the text styles know it
        // as a character or paragraph attribute. It is answered with 0 and nothing in `out`, which
        // reads as "not asked for"; other tags are refused.
        const uint16_t info = CTextStyles::TextStylesInfo(tag);
        if (info & (kStyleInfoCharacter | kStyleInfoParagraph)) return 0;
        return kStatusRefused;
    }
    if (!document) return kStatusRefused;
    const int32_t status = CTextStyles::SetSaRProp(formats, tag, value);
    // Zero and negative results mean that nothing changed, so neither a Reset nor a notice
    // follows.
    if (status == kStatusRefused || status <= 0) return status;
    // SetSaRProp may have put another record behind the pointer, so the traversal data is pointed
    // at the present one before the walk is reset.
    if (formats == &searchFormats) {
        searchData.formats = searchFormats;
        Reset();
    }
    NoteChange(0);
    return status;
}

int32_t CSaR::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    // A parameter of this type redirects the tag to one of the two format records, so the same tag
    // can be asked of the search and of the replacement. Without it the tags below mean the
    // search's own settings.
    if (parameter && parameter->Type() == kTypeSaRFormats &&
        (parameter->payload == kSaRSearchFormats || parameter->payload == kSaRReplaceFormats)) {
        const int32_t status = FormatProperty(
            parameter->payload == kSaRSearchFormats ? &searchFormats : &replaceFormats, tag, out,
            nullptr, false);
        if (status != kStatusRefused) return status;
        return CTraversal::GetProperty(tag, out, parameter, flag);
    }
    switch (tag) {
    case kPropSaRSearchText:
        AnswerString(out, searchText);
        return 0;
    case kPropSaRReplaceText:
        AnswerString(out, replaceText);
        return 0;
    case kPropSaRMatchCase:
        AnswerBoolean(out, searchData.options & kSearchMatchCase);
        return 0;
    case kPropSaRWholeWords:
        AnswerBoolean(out, searchData.options & kSearchWholeWords);
        return 0;
    case kPropSaRBackwards:
        AnswerBoolean(out, searchData.backwards);
        return 0;
    case kPropSaRExactCharacters:
        if (!HasWideEncoding()) return kStatusRefused;
        AnswerBoolean(out, searchData.options & kSearchExactCharacters);
        return 0;
    case kPropSaRSearchFormatsText:
        // Without formats the answer stays empty and the status is still 0. FillDialogRecord
        // therefore builds these two descriptions itself, so that it can send an empty text.
        if (searchFormats) AnswerString(out, DescribeFormats(searchFormats));
        return 0;
    case kPropSaRReplaceFormatsText:
        if (replaceFormats) AnswerString(out, DescribeFormats(replaceFormats));
        return 0;
    case kPropSaRReplaceFieldActive:
        AnswerBoolean(out, replaceFieldActive);
        return 0;
    case kPropCurrentDocument:
        if (CDocument* document = CurrentDocument(); document && out)
            out->Set(document, kTypeDocumentReference);
        return 0;
    case kPropAnsweredEmpty:
        return 0;
    default:
        return CTraversal::GetProperty(tag, out, parameter, flag);
    }
}

int32_t CSaR::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    // Mirrors GetProperty: with the formats parameter an attribute goes into one of the records,
    // and one the styles refuse falls through to the traversal.
    if (parameter && parameter->Type() == kTypeSaRFormats &&
        (parameter->payload == kSaRSearchFormats || parameter->payload == kSaRReplaceFormats)) {
        const int32_t status = FormatProperty(
            parameter->payload == kSaRSearchFormats ? &searchFormats : &replaceFormats, tag,
            nullptr, value, true);
        if (status != kStatusRefused) return status;
        return CTraversal::SetProperty(tag, value, parameter);
    }
    switch (tag) {
    case kPropSaRSearchText:
        // Both the text as typed and its expanded form are stored here. The first is what the
        // dialog shows again, the second is what the walk looks for.
        if (!StoreText(value, &searchText, &searchPrepared)) return 0;
        Reset();
        NoteChange(tag);
        return kStatusChanged;
    case kPropSaRReplaceText:
        // No Reset, since the matches do not depend on the replacement: the match now shown stays
        // current and can be replaced with the new text.
        if (!StoreText(value, &replaceText, &replacePrepared)) return 0;
        NoteChange(tag);
        return kStatusChanged;
    case kPropSaRMatchCase:
        return SetOption(kSearchMatchCase, value, tag);
    case kPropSaRWholeWords:
        return SetOption(kSearchWholeWords, value, tag);
    case kPropSaRExactCharacters:
        if (!HasWideEncoding()) return kStatusRefused;
        return SetOption(kSearchExactCharacters, value, tag);
    case kPropSaRBackwards: {
        if (!value) return kStatusBadParameter;
        const bool backwards = value->GetBoolean();
        if (backwards == searchData.backwards) return 0;
        searchData.backwards = backwards;
        // Forwards the walk starts behind the selection, backwards at its start.
        uint16_t options = Options();
        if (backwards)
            options = static_cast<uint16_t>(options & ~kTraverseStartAfter);
        else
            options = static_cast<uint16_t>(options | kTraverseStartAfter);
        SetOptions(options);
        NoteChange(tag);
        return kStatusChanged;
    }
    case kPropSaRReplaceFieldActive: {
        if (!value) return kStatusBadParameter;
        const bool active = value->GetBoolean();
        if (active == replaceFieldActive) return 0;
        replaceFieldActive = active;
        NoteChange(0);
        return kStatusChanged;
    }
    default:
        return CTraversal::SetProperty(tag, value, parameter);
    }
}

CStr CSaR::DescribeFormats(TRecord* formats) {
    CStr result;
    if (!formats) return result;
    CStr separator;
    ResGetString(kStrListStyleExplanation, kStrFormatSeparator, &separator, nullptr);
    // The access object is released by hand on both ways out, which is why all exceptions are
    // caught and thrown on below.
    XTaggedRecordAccess* access = new XTaggedRecordAccess(formats);
    CStr scratch, value;
    TTextExplParams params;
    params.data = access;
    params.separator = &separator;
    params.scratch = &scratch;
    params.value = &value;
    params.result = &result;
    // Marks that no clause has been written yet. The font clause and the two explanations all work
    // on the same params, so they add to one result in this order.
    params.first = true;
    try {
        // A font the format windows chose is a font object, not yet one of the document's
        // fonts: it is named by its family.
        if (TempRef<TValue> font{formats->LookupElement(kCharPropFont)})
            if (TempRef<IVLUnknown> access{font->AcquireInterface(TPX::IID_IFontAccess)}) {
                const std::u16string family = FontFamilyName(access.Get());
                if (!family.empty()) {
                    const CStr name(family.c_str());
                    params.stringList = kStrListExplanationClauses;
                    params.AppendResText(&name, kClauseFont);
                }
            }
        CTextStyles* sheet = TextStylesOf(CurrentDocument());
        CCharStyle::ExplainExceptions(sheet, &params);
        CParaStyle::ExplainExceptions(sheet, &params, false);
    } catch (...) {
        access->Release();
        throw;
    }
    access->Release();
    // A clause without a text of its own leaves the separator at the end.
    const std::u16string text = result.ToUTF16();
    const std::u16string cut = separator.ToUTF16();
    // With ", " as separator, "Bold, " is cut to its first 6 - 2 = 4 characters, "Bold". An empty
    // separator is left out first, because it would match the end of any text.
    if (!cut.empty() && text.size() >= cut.size() &&
        text.compare(text.size() - cut.size(), cut.size(), cut) == 0)
        return CStr(text.substr(0, text.size() - cut.size()).c_str());
    return result;
}

int32_t CSaR::DoChangedNoti(TMessage* message, CObject* changed, uint32_t changeTag) {
    // The dialog going: the next search finds it again when one is open.
    if (changed && changed == dialog && changeTag == kNoticeDeleted) ForgetDialog();
    // Acts only while a match is shown. Clearing the flag first makes a second notice for the same
    // move pass without another reset.
    if (changed == &gDocuSelTargeteer && showingMatch) {
        // The user chose another selection: the next search starts from it.
        showingMatch = false;
        ObserveDocuSel(false);
        Reset();
        NoteChange(0);
    }
    const int32_t status = CTraversal::DoChangedNoti(message, changed, changeTag);
    // The selection moved: the open dialog offers the scopes it gives now.
    if (changed == &gDocuSelTargeteer && dialog && changeTag != kNoticeDeleted) ShowDialogScopes();
    return status;
}

// ---- searching ----

namespace {

// The piece a selection object stands for: its selection token (a text and the range in it).
TToken PieceOf(const TToken& target) {
    // Resolves a selection object to the text range it stands for. A token with a part code
    // already names something inside its object and is returned as it is, as is a selection that
    // has no token to give.
    CObject* object = target.Object();
    if (!target.IsEmpty() && !target.PartCode() && CObject::IsA(object, kCSelectionClassTag)) {
        TValue token;
        static_cast<CSelection*>(object)->GetSelectionToken(&token);
        if (TToken::IsToken(&token)) return *static_cast<TToken*>(&token);
    }
    return target;
}

} // namespace

TToken CSaR::SelectionToken() {
    // The document's selection, else the selection the user works in.
    TToken raw = gDocuSelTargeteer.TargetPiece();
    if (PieceOf(raw).IsEmpty()) raw = gSelTargeteer.TargetPiece();
    const TToken current = PieceOf(raw);
    // The search object itself is not accepted as a selection, as it is no place in a text to
    // start from.
    if (!current.IsEmpty() && current.Object() != this) {
        lastSelection = current;
        // The selection object knows whether it holds more than a caret; a piece named
        // directly is asked itself.
        selectionHasContents = CTraversal::SelectionHasContents(raw);
        return current;
    }
    // While the search dialog was in front the document's window gave up the selection; it is
    // the user's selection still.
    if (!lastSelection.IsEmpty() && !lastSelection.Object()) lastSelection.Dispose();
    return lastSelection;
}

bool CSaR::SelectionHasContents(const TToken&) {
    // Ignores its argument and repeats what SelectionToken last noted about a real selection, so
    // the answer stays the same while the document has given its selection up to the dialog.
    return selectionHasContents;
}

void CSaR::GetStart(TToken* start, CObject** view) {
    // The base class has the first say. The remembered selection is used only when it finds no
    // start and the scope is not the selection itself, where the start must come from that scope.
    CTraversal::GetStart(start, view);
    if (!start || !start->IsEmpty() || (ScopeKind() != 0 && ScopeKind() == kScopeSelection)) return;
    const TToken selection = SelectionToken();
    if (selection.IsEmpty()) return;
    TValue answer;
    try {
        // Probes whether the selection still belongs to a component. A negative status or an
        // exception leaves the start empty, which Next takes as a search of the whole scope. The
        // exception is dropped here and so has to be released here.
        if (selection.GetProperty(kPropComponentOf, &answer, 0, false) < 0) return;
    } catch (CException* e) {
        e->Release();
        return;
    }
    *start = selection;
    if (view) *view = nullptr;
}

bool CSaR::UnderModalWindow() {
    return gDesktopHooks && gDesktopHooks->Modality() != 0;
}

void CSaR::PauseWatching() {
    // Paired with WatchSelectionAgain around a search or replacement, whose own changes to the
    // selection must not be taken for the user's.
    if (selectionObservers > 0) gDocuSelTargeteer.RemoveObserver(this);
}

void CSaR::WatchSelectionAgain() {
    if (selectionObservers <= 0) return;
    // The queued notices go first: the selection change the search itself made is no change
    // of the user's and must not cancel the search's position.
    if (gApplication) gApplication->SendNotis(nullptr);
    // Taken off before it is added, so that a registration that still stands is not joined by a
    // second one.
    gDocuSelTargeteer.RemoveObserver(this);
    gDocuSelTargeteer.AddObserver(this);
}

void CSaR::StopShowingMatch() {
    // The flag and its share of the counter go together: Next adds one when it finds a match and
    // this takes that one back. A second call does nothing, which keeps the counter from falling
    // too far.
    if (!showingMatch) return;
    showingMatch = false;
    if (selectionObservers > 0) --selectionObservers;
}

bool CSaR::Next(bool fromStart, bool show) {
    // The dialog is read before the test for something to find, so a text just typed counts. It
    // also has to happen before the walk is counted, because BindDialog reads no fields while one
    // is under way.
    BindDialog();
    if (NothingToFind()) {
        // Nothing to look for yet: the dialog asks for it.
        if (gApplication) gApplication->OpenModelessWindow(kSearchDialog, nullptr);
        BindDialog();
        return false;
    }
    // Counted until the method is left by any way, so a check of the dialog's buttons in the
    // middle cannot change what is being looked for.
    TWalking walking(&walks);
    StopShowingMatch();
    PauseWatching();
    searchData.text = &searchPrepared;
    searchData.formats = searchFormats;
    CException* failure = nullptr;
    bool found = false;
    try {
        // Tells whether this pass covers the whole scope. It is true from the outset for a search
        // from the start, and also when no starting place can be found.
        bool whole = fromStart;
        if (fromStart) {
            // Without an iterator a starting place is looked for first. When one exists, neither
            // branch is taken and the walk goes on behind the last match.
            Reset();
        } else if (!HasIterator()) {
            TToken start;
            GetStart(&start, nullptr);
            if (start.IsEmpty())
                whole = true;
            else
                SetStartToken(start);
        }
        // At most two passes: one from the present place and, if that finds nothing, one from the
        // beginning. The second pass sets `whole`, so a further miss ends in the error and not in
        // another round.
        for (;;) {
            // Cleared before each step, so that no address left by an earlier match is taken into
            // the next one.
            searchData.address = nullptr;
            if (PlusPlus(&searchData)) {
                if (show) {
                    ShowCurrent();
                    // The match becomes the remembered selection, so a later search has a starting
                    // place even if the document gives its selection up.
                    CurrentPos(&lastSelection);
                }
                ++selectionObservers;
                showingMatch = true;
                found = true;
                break;
            }
            // Thrown inside the try block on purpose: the handler below keeps it, the clean-up
            // runs, and only then does it reach the caller.
            if (whole) ThrowError(kStatusSaRNotFound);
            // No answer is read from the caution. If it throws, the handler below takes the
            // exception and the second pass does not begin.
            if (gApplication)
                gApplication->CautionUser(kCautionListApplication, kCautionSearchFromStart, nullptr,
                                          nullptr, nullptr, nullptr);
            Reset();
            whole = true;
        }
    } catch (CException* e) {
        failure = e;
    }
    // Runs for a match and for a failure alike, so the dialog and the observation of the selection
    // are in order before the exception goes on. It is not released here, because the next handler
    // takes it over.
    NoteChange(0);
    WatchSelectionAgain();
    if (failure) throw failure;
    return found;
}

void CSaR::Replace(bool once, TToken* token) {
    // `token` is needed for the result as well: it receives the current match and later the range
    // that took its place. Without a current match nothing is changed.
    if (!token || !CurrentPos(token) || token->IsEmpty()) return;
    CObject* receiver = token->Object();
    if (!receiver) return;
    // Keeps the receiver alive through all the messages below, since changing its text could let
    // go of other references to it.
    receiver->AddRef();
    TSafeObjPtr hold(receiver);
    // An empty replacement with formats means that only the formats are applied and the text
    // stays. An empty replacement without formats does send the empty text, which deletes the
    // match.
    if (!(replacePrepared.IsEmpty() && replaceFormats)) {
        CUIThread::ClearStateFlagInCur(kUIStateSelectionsAddUp);
        TMessage set(kMsgSetData, this);
        set.SetElement(kElemTarget, token, true);
        TSafeObjPtr text(CStr::Create(replacePrepared));
        TValue data(text.Get(), kCStrClassTag);
        set.SetElement(kElemData, &data, true);
        // `once` stands for a single replacement by the user, and its opposite is sent as the wish
        // for no undo. Replace All therefore sends false here and true below.
        TValue single(kTypeBoolean, once ? uintptr_t{1} : uintptr_t{0});
        set.SetElement(kElemSetDataOnce, &single, true);
        TValue result;
        set.SetElement(kElemResult, &result, true);
        // Replace All changes without undo (its caution says so): the documents it changed
        // can no longer undo what was done before.
        TValue noUndo(kTypeBoolean, once ? uintptr_t{0} : uintptr_t{1});
        set.SetElement(kElemSetDataNoUndo, &noUndo, true);
        const int32_t status = receiver->Message(&set);
        if (status < 0) ThrowError(status);
        // The inserted text can be longer or shorter than the match, so the receiver's answer,
        // when it is a token, replaces the range. The formats below are then applied to the new
        // text and not to the old extent.
        TempRef<TValue> inserted(set.LookupElement(kElemResult));
        if (inserted && TToken::IsToken(inserted.Get()))
            *token = *static_cast<TToken*>(inserted.Get());
        if (!once)
            if (CDocument* document = receiver->Document()) document->KillUndo();
    }
    // Formats need a real range to work on: an empty token or an answer of another type ends the
    // replacement after the text.
    if (!replaceFormats || token->IsEmpty() || token->Type() != kTypeTokenValue) return;
    const int32_t count = TValueList::CountOf(replaceFormats);
    for (int32_t i = 1; i <= count; ++i) {
        uint32_t tag = 0;
        TempRef<TValue> element(replaceFormats->NthElement(i, &tag));
        if (!element || tag == 0) continue;
        // Each attribute is sent as its own message to a copy of the range that is turned into a
        // property token. The copy keeps the caller's token a plain range, and an attribute that
        // is refused does not hold up the next.
        TToken property(*token);
        property.ConvertToPropertyToken(tag);
        TMessage set(kMsgSetData, this);
        set.SetElement(kElemTarget, &property, true);
        set.SetElement(kElemData, element.Get(), true);
        receiver->Message(&set);
    }
}

int32_t CSaR::ReplaceAll() {
    TWalking walking(&walks);
    // Kept so that the marker for replacing all, added just below, lasts for this run only. It is
    // taken off again before either way out.
    const uint16_t options = searchData.options;
    searchData.options = static_cast<uint16_t>(options | kSearchReplacingAll);
    searchData.text = &searchPrepared;
    searchData.formats = searchFormats;
    StopShowingMatch();
    PauseWatching();
    // Starts at the beginning of the scope wherever the last match was, so each match is met, also
    // those before the selection.
    Reset();
    int32_t replaced = 0;
    TToken last;
    CException* failure = nullptr;
    try {
        for (;;) {
            // The walk ends at the first step without a match, and there is no second round. It
            // steps on from the text it put in, and the count of replacements is returned.
            searchData.address = nullptr;
            if (!PlusPlus(&searchData)) break;
            Replace(false, &last);
            ++replaced;
            // Other work gets its turn here, including checks of the dialog's buttons. The counter
            // raised at the top keeps those from reading new fields into the running search.
            YieldIfTimeSliceOver();
        }
    } catch (CException* e) {
        failure = e;
    }
    WatchSelectionAgain();
    // Restored before the failure is looked at, so an exception cannot leave the marker set for
    // the next ordinary search.
    searchData.options = options;
    if (failure) {
        Reset();
        NoteChange(0);
        throw failure;
    }
    // The last replacement is selected for the user by a posted message. Its object is tested
    // again, as it may have gone since, and with no replacement made the selection is left alone.
    if (replaced > 0 && !last.IsEmpty() && last.Object() && gApplication &&
        gApplication->MsgDispatcher()) {
        TempRef<TMessage> show(new TMessage(kMsgSelect, this));
        show->SetElement(kElemDirectObject, &last, true);
        gApplication->MsgDispatcher()->PostMessage(show.Get(), last.Object(), nullptr, 0);
    }
    Reset();
    NoteChange(0);
    return replaced;
}

// ---- messages ----

int32_t CSaR::FindMsg(TMessage* message) {
    // Tested before the query form, so a menu or button that asks first learns of the refusal too.
    // The other handlers keep the same order: conditions, then the query, then the work.
    if (UnderModalWindow()) return kStatusSaRModal;
    if (!message || message->IsQuery()) return 0;
    // The query bit is set on both sides of the comparison, which takes it out of the decision.
    // Only the message for a search from the start gives true.
    Next((message->MessageTag() | kMsgQueryBit) == (kMsgSaRFindFromStart | kMsgQueryBit), true);
    return 0;
}

int32_t CSaR::FindFromDialogMsg(TMessage* message) {
    // Also runs for a query: whether there is something to find depends on what stands in the
    // field at this moment.
    BindDialog();
    if (NothingToFind()) return kStatusSaRNothingToFind;
    if (!message || message->IsQuery()) return 0;
    Next((message->MessageTag() | kMsgQueryBit) == (kMsgSaRDialogFromStart | kMsgQueryBit), true);
    return 0;
}

int32_t CSaR::FindSelectionMsg(TMessage* message) {
    if (UnderModalWindow()) return kStatusSaRModal;
    // The selection object answers its selected text.
    CObject* selection = gDocuSelTargeteer.TargetPiece().Object();
    // The document's selection comes first, then the one the user works in, the same order as in
    // SelectionToken.
    if (!selection) selection = gSelTargeteer.TargetPiece().Object();
    if (!selection) return kStatusSaRNoSelection;
    TValue selected;
    int32_t status = kStatusSaRNoSelection;
    try {
        status = selection->GetProperty(kPropSelText, &selected, nullptr, false);
    } catch (CException* e) {
        e->Release();
        status = kStatusSaRNoSelection;
    }
    // A failure, an exception and an empty text all give the same refusal, since in each case
    // there is no text to look for.
    if (status < 0 || selected.IsEmpty()) return kStatusSaRNoSelection;
    if (!message || message->IsQuery()) return 0;
    SelectionToken(); // where the search starts
    BindDialog();
    // Set after BindDialog has read the fields, so that the selected text wins over the one typed
    // there. Options and formats are then cleared, because a leftover one could hide the next
    // occurrence.
    SetProperty(kPropSaRSearchText, &selected, nullptr);
    searchData.options = 0;
    searchData.backwards = false;
    SetOptions(static_cast<uint16_t>(Options() | kTraverseStartAfter));
    SetSearchFormats(nullptr);
    // The dialog has to show the new settings before Next is called: Next reads the fields again
    // through BindDialog and would otherwise bring the old ones back.
    NoteChange(0);
    CheckScope(false);
    Reset();
    // The walk starts behind the selection: its first match is the next occurrence.
    Next(false, true);
    return 0;
}

int32_t CSaR::ReplaceMsg(TMessage* message) {
    if (UnderModalWindow()) return kStatusSaRModal;
    TToken current;
    // Only a current match can be replaced. The query form gets the same refusal, so the command
    // is unavailable until something has been found.
    if (!CurrentPos(&current) || current.IsEmpty()) return kStatusSaRNoMatchShown;
    if (!message || message->IsQuery()) return 0;
    PauseWatching();
    CException* failure = nullptr;
    try {
        BindDialog();
        // Lives to the end of the block, so it covers the text and the formats of this one
        // replacement.
        TOwnUndoStep step;
        TToken replaced;
        Replace(true, &replaced);
        // Sends the notices waiting for this object while the selection is still unwatched, before
        // the observer is put back below.
        if (gApplication) gApplication->SendNotis(this);
    } catch (CException* e) {
        failure = e;
    }
    WatchSelectionAgain();
    if (failure) throw failure;
    return 0;
}

int32_t CSaR::ReplaceAllMsg(TMessage* message) {
    if (UnderModalWindow()) return kStatusSaRModal;
    BindDialog();
    if (NothingToFind()) return kStatusSaRNothingToFind;
    if (!message || message->IsQuery()) return 0;
    if (gApplication)
        gApplication->CautionUser(kCautionListApplication, kCautionReplaceAll, nullptr, nullptr,
                                  nullptr, nullptr);
    // Reached whenever the caution returns, as no answer is read from it; only an exception stops
    // the replacement at that point.
    ReplaceAll();
    return 0;
}

int32_t CSaR::ClearSearchFormats(TMessage* message) {
    // The refusal doubles as the answer to the query: the command is available only while there
    // are formats to clear.
    if (!searchFormats) return kStatusSaRNoSearchFormats;
    if (!message || message->IsQuery()) return 0;
    SetSearchFormats(nullptr);
    NoteChange(kPropSaRSearchFormatsText);
    return 0;
}

int32_t CSaR::ClearReplaceFormats(TMessage* message) {
    if (!replaceFormats) return kStatusSaRNoReplaceFormats;
    if (!message || message->IsQuery()) return 0;
    SetReplaceFormats(nullptr);
    NoteChange(kPropSaRReplaceFormatsText);
    return 0;
}

// ---- the dialog ----

void CSaR::FillDialogRecord(TRecord* record) {
    // Leaves out a property that is refused or empty, so the exact-characters option is missing
    // from the record when no wide encoding is supported.
    const auto put = [&](uint32_t tag) {
        TValue value;
        if (GetProperty(tag, &value, nullptr, false) >= 0 && !value.IsEmpty())
            record->SetElement(tag, &value, true);
    };
    for (const uint32_t tag : {kPropSaRSearchText, kPropSaRReplaceText, kPropSaRMatchCase,
                               kPropSaRWholeWords, kPropSaRExactCharacters})
        put(tag);
    // The descriptions of the formats, empty for none, so that a dropped one is cleared.
    for (const auto& [tag, formats] : {std::pair{kPropSaRSearchFormatsText, searchFormats},
                                       std::pair{kPropSaRReplaceFormatsText, replaceFormats}}) {
        TValue described;
        AnswerString(&described, formats ? DescribeFormats(formats) : CStr());
        record->SetElement(tag, &described, true);
    }
}

void CSaR::NoteChange(uint32_t tag) {
    // Observers are told in any case. The dialog is left out while its own fields are being taken
    // over, because writing to it then would overwrite entries that have not been read yet.
    Changed(tag, true);
    if (takingDialog || !sDialogFace || !sDialogFace->show) return;
    CObject* open = Dialog();
    if (!open) return;
    TRecord record(kTypeRecord);
    FillDialogRecord(&record);
    sDialogFace->show(open, &record, tag);
}

CObject* CSaR::Dialog() {
    // A dialog that has closed is no longer the open one, even before its deletion is heard.
    if (dialog && (!CObject::TestZombie(dialog) || FindTemplateWindow(kSearchDialog) != dialog))
        ForgetDialog();
    // Null when no dialog is open. Callers that draw or read should come through here and not use
    // the member, which may still name a closed window.
    return dialog;
}

void CSaR::ForgetDialog() {
    if (!dialog) return;
    // The member is cleared before anything else is called, so a call that comes back here finds
    // no dialog and returns. Only a live object can be asked to remove its observer, but the hold
    // is given back in either case.
    CObject* gone = dialog;
    dialog = nullptr;
    if (CObject* live = CObject::TestZombie(gone)) live->RemoveObserver(this);
    CObject::ZombieFree(gone);
}

void CSaR::BindDialog() {
    // A check of the dialog's buttons in the middle of a walk (on the main thread, while the
    // walk gave it its turn) leaves the fields: the walk goes on with what it set out with.
    if (walks > 0) return;
    // A dialog seen for the first time is held, observed and bound to this search. The hold keeps
    // the pointer testable after the window closes, and the observation brings the notice of its
    // deletion.
    if (!Dialog()) {
        CObject* open = FindTemplateWindow(kSearchDialog);
        if (!open) return;
        dialog = open;
        dialog->ZombieHold();
        dialog->AddObserver(this);
        if (sDialogFace && sDialogFace->bind) sDialogFace->bind(dialog, this);
    }
    // What the user typed or ticked is what the search uses.
    if (!sDialogFace || !sDialogFace->read) return;
    TRecord record(kTypeRecord);
    int32_t scope = 0;
    sDialogFace->read(dialog, &record, &scope);
    // Makes NoteChange leave the dialog alone while its values are set one after another. It is
    // cleared on both ways out, since a flag left standing would stop the dialog from being
    // updated again.
    takingDialog = true;
    try {
        TakeDialogRecord(&record);
        // Only a choice the user changed is taken, as the scope it named: the offered list
        // follows the selection, and Find Selection may have chosen the scope meanwhile.
        if (scope >= 1 && scope != dialogScopeChoice) {
            RefreshScopes();
            if (const int32_t index = OfferedIndexOfChoice(scope);
                index >= 1 && index != CurrentScope())
                SetScope(index);
            // Noted even if the scope is no longer offered, so the same choice is not tried again
            // at the next call.
            dialogScopeChoice = scope;
        }
    } catch (...) {
        takingDialog = false;
        throw;
    }
    takingDialog = false;
    ShowDialogScopes();
}

int32_t CSaR::OfferedIndexOfChoice(int32_t choice) const {
    // Choices count from 1, and 0 means none. If the dialog showed A, B, C and the present list is
    // A, C, choice 3 names C and gives 2; a scope that has gone gives 0.
    if (choice < 1 || choice > static_cast<int32_t>(dialogScopes.size())) return 0;
    const TScope& named = dialogScopes[static_cast<size_t>(choice) - 1];
    const std::vector<TScope> offered = Scopes();
    for (size_t i = 0; i < offered.size(); ++i) {
        const TToken& a = offered[i].token;
        const TToken& b = named.token;
        // Two scopes without a token match by kind alone, and an empty token never matches a
        // filled one. Otherwise both the object and the range have to agree.
        const bool same = (a.IsEmpty() || b.IsEmpty()) ? a.IsEmpty() && b.IsEmpty()
                                                       : a.Object() == b.Object() && a.Equal(b);
        if (offered[i].kind == named.kind && same) return static_cast<int32_t>(i) + 1;
    }
    return 0;
}

void CSaR::RefreshScopes() {
    // The first call acquires the scopes, a reference that is kept until the destructor; later
    // calls only bring them up to date.
    if (!scopes)
        scopes = AcquireScopes();
    else
        UpdateScopes();
}

void CSaR::ShowDialogScopes() {
    if (!sDialogFace || !sDialogFace->scopes || !Dialog()) return;
    int32_t current = 0;
    // Both old values must be copied before ScopeNames is called, because it overwrites them with
    // the new ones. Compared afterwards, the lists would always look alike and the dialog would
    // never be refreshed.
    const std::vector<std::u16string> before = dialogScopeNames;
    const int32_t shown = dialogScopeChoice;
    std::vector<std::u16string> names = ScopeNames(&current);
    if (names == before && current == shown) return;
    sDialogFace->scopes(dialog, &names, current);
}

void CSaR::TakeDialogRecord(TRecord* record) {
    // An absent element leaves its setting as it is. Values equal to the present ones change
    // nothing, so taking over an untouched dialog does not disturb the position.
    for (const uint32_t tag : {kPropSaRSearchText, kPropSaRReplaceText, kPropSaRMatchCase,
                               kPropSaRWholeWords, kPropSaRExactCharacters})
        if (TempRef<TValue> value{record->LookupElement(tag)})
            SetProperty(tag, value.Get(), nullptr);
}

std::vector<std::u16string> CSaR::ScopeNames(int32_t* current) {
    // More than a query: it brings the scopes up to date, may choose one, and notes the list for
    // the dialog. The names stand in the order of the scopes, so name i belongs to scope i + 1.
    RefreshScopes();
    // Without a choice yet the scope the selection gives is the current one.
    if (CurrentScope() == 0) CheckScope(true);
    std::vector<std::u16string> names;
    const std::vector<TScope> offered = Scopes();
    for (size_t i = 0; i < offered.size(); ++i) {
        std::u16string name = ScopeName(static_cast<int32_t>(i) + 1).ToUTF16();
        // A text without a name of its own (a Text document's) is the selection's text.
        if (name.empty() && offered[i].kind == kScopeComponent) {
            CStr unnamed;
            ResGetString(kStrListFormatDialog, kStrUnnamedText, &unnamed, nullptr);
            name = unnamed.ToUTF16();
        }
        names.push_back(name);
    }
    // What the dialog is given to show: its choice is later read against these.
    dialogScopes = offered;
    dialogScopeNames = names;
    dialogScopeChoice = CurrentScope();
    if (current) *current = CurrentScope();
    return names;
}

bool CSaR::ChooseScope(uint32_t kind) {
    // Picks the first offered scope of the kind and answers false, with the choice unchanged, when
    // there is none.
    RefreshScopes();
    if (CurrentScope() == 0) CheckScope(true);
    const std::vector<TScope> offered = Scopes();
    for (size_t i = 0; i < offered.size(); ++i)
        if (offered[i].kind == kind) {
            SetScope(static_cast<int32_t>(i) + 1);
            return true;
        }
    return false;
}

void CSaR::FillFormatRecord(TRecord* formats, TRecord* fields) {
    // Translates a format record into the window's fields. Only bits switched on are shown as
    // ticked: one that is asked to be off looks the same as one left open.
    const TOnOffStyleBits bits = StyleBitsOf(formats);
    const auto flag = [&](uint32_t tag, bool on) {
        TValue value(kTypeBoolean, on ? uintptr_t{1} : uintptr_t{0});
        fields->SetElement(tag, &value, true);
    };
    flag(kFormatFieldBold, bits.on & kStyleBold);
    flag(kFormatFieldItalic, bits.on & kStyleItalic);
    flag(kFormatFieldUnderline, bits.on & kStyleUnderline);
    // Stays empty when no size is asked for and is written all the same, so the field is cleared.
    std::u16string size;
    if (formats)
        if (TempRef<TValue> value{formats->LookupElement(kCharPropSize)};
            value && !value->IsEmpty())
            size = SizeText(value->GetFixed());
    TSafeObjPtr text(CStr::Create(CStr(size.c_str())));
    TValue field(text.Get(), kCStrClassTag);
    fields->SetElement(kFormatFieldSize, &field, true);
}

TRecord* CSaR::FormatsOfFields(TRecord* formats, TRecord* fields,
                               const std::vector<TempRef<IVLUnknown>>& fonts, int32_t font) {
    // A new record: the attributes the window does not show come along from the old one.
    TRecord* made = nullptr;
    const auto set = [&](uint32_t tag, const TValue* value) {
        CTextStyles::SetSaRProp(&made, tag, value);
    };
    const int32_t count = formats ? TValueList::CountOf(formats) : 0;
    for (int32_t i = 1; i <= count; ++i) {
        uint32_t tag = 0;
        TempRef<TValue> element(formats->NthElement(i, &tag));
        // These three are left out of the copy because the window shows them: they are built anew
        // from its fields, and copying them would bring back what the user took away.
        if (!element || tag == 0 || tag == kCharPropStyleBits || tag == kCharPropSize ||
            tag == kCharPropFont)
            continue;
        set(tag, element.Get());
    }
    // The style bits: those checked are asked for (or put in); the others are left open.
    TOnOffStyleBits bits = StyleBitsOf(formats);
    for (const auto& [tag, bit] :
         {std::pair{kFormatFieldBold, kStyleBold}, std::pair{kFormatFieldItalic, kStyleItalic},
          std::pair{kFormatFieldUnderline, kStyleUnderline}}) {
        // A ticked box asks for the bit; an unticked one removes it from both sets, so the search
        // accepts either state. With bold ticked and italic not, bold is on, and italic is neither
        // on nor off.
        if (RecordBoolean(fields, tag)) {
            bits.on |= bit;
            bits.off &= ~bit;
        } else {
            bits.on &= ~bit;
            bits.off &= ~bit;
        }
    }
    // With no bit in either set the attribute is left out altogether, and if nothing else is set
    // the whole record stays null, which means no formats.
    if (bits.on || bits.off) {
        const TValue value(kTypeOnOffStyleBits, &bits, sizeof bits, false);
        set(kCharPropStyleBits, &value);
    }
    std::u16string sizeText;
    if (TempRef<TValue> value{fields->LookupElement(kFormatFieldSize)})
        if (TempRef<CStr> text{value->AcquireStr()}) sizeText = text->ToUTF16();
    const Fixed size = SizeOfText(sizeText);
    if (size < 0) {
        // Nobody else knows the new record yet, so it would be lost if it were not released before
        // the throw.
        if (made) made->Release();
        ThrowError(kStatusBadParameter);
    }
    if (size > 0) {
        const TValue value(kTypePoints, static_cast<uintptr_t>(static_cast<uint32_t>(size)));
        set(kCharPropSize, &value);
    }
    // Entry 1 of the pop-up is no font; the others are the fonts offered.
    if (font >= 2 && font - 2 < static_cast<int32_t>(fonts.size())) {
        const TValue value(fonts[static_cast<size_t>(font - 2)].Get());
        set(kCharPropFont, &value);
    } else if (font != 1 && formats) {
        // No choice made (no pop-up): the font stays.
        if (TempRef<TValue> old{formats->LookupElement(kCharPropFont)})
            set(kCharPropFont, old.Get());
    }
    return made;
}

bool CSaR::AskFormats(bool replacement) {
    if (!sAskWithRecord) return false;
    TRecord** formats = replacement ? &replaceFormats : &searchFormats;
    // Made once, outside the loop, so that after a bad size the window opens again with what the
    // user had entered.
    TRecord fields(kTypeRecord);
    FillFormatRecord(*formats, &fields);
    // The pop-up: no font (any font for the search, the font left as it is for the replacement),
    // then the installed families.
    const std::vector<TempRef<IVLUnknown>> fonts = InstalledFonts(kMostFontsOffered);
    std::vector<std::u16string> choices;
    CStr first;
    ResGetString(kStrListFormatDialog, replacement ? kStrUnchangedFont : kStrAnyFont, &first,
                 nullptr);
    choices.push_back(first.ToUTF16());
    int32_t chosen = 1;
    std::u16string current;
    if (*formats)
        if (TempRef<TValue> font{(*formats)->LookupElement(kCharPropFont)})
            if (TempRef<IVLUnknown> access{font->AcquireInterface(TPX::IID_IFontAccess)})
                current = FontFamilyName(access.Get());
    for (const TempRef<IVLUnknown>& font : fonts) {
        // The name is added before the comparison, so the size of the list is the entry's number
        // counted from 1: the first family gives 2. That is the numbering FormatsOfFields expects
        // back.
        choices.push_back(FontFamilyName(font.Get()));
        if (!current.empty() && choices.back() == current)
            chosen = static_cast<int32_t>(choices.size());
    }
    for (;;) {
        TSearchDialogAsk ask;
        ask.templateId = replacement ? kReplaceFormatDialog : kFindFormatDialog;
        ask.owner = this;
        ask.record = &fields;
        ask.choices = &choices;
        ask.chosen = &chosen;
        ask.formatsTag = replacement ? kSaRReplaceFormats : kSaRSearchFormats;
        const int32_t answer = sAskWithRecord(ask);
        TRecord* next = nullptr;
        // Leaves without touching the formats or telling anyone. Clearing is different: it goes on
        // with a null record, which removes them.
        if (answer == kFormatDialogCancel) return false;
        if (answer == kFormatDialogClear) {
            next = nullptr;
        } else {
            std::u16string size;
            if (TempRef<TValue> value{fields.LookupElement(kFormatFieldSize)})
                if (TempRef<CStr> text{value->AcquireStr()}) size = text->ToUTF16();
            // Checked here so that the user can correct the entry; FormatsOfFields would answer
            // the same text with an exception. An empty size gives 0 and passes as no size.
            if (SizeOfText(size) < 0) {
                // A size that is no size: said, and the window asks again.
                CStr note;
                ResGetString(kStrListFormatDialog, kStrBadSize, &note, nullptr);
                if (gApplication)
                    gApplication->PoseAlert(kNoteAlertTemplate, &note, nullptr, false);
                continue;
            }
            // Built while the old record is still in place, as its other attributes are copied
            // from it. The setter below releases it afterwards.
            next = FormatsOfFields(*formats, &fields, fonts, chosen);
        }
        // The new record (or none) takes the old one's place.
        if (replacement) {
            SetReplaceFormats(next);
            NoteChange(kPropSaRReplaceFormatsText);
        } else {
            SetSearchFormats(next);
            NoteChange(kPropSaRSearchFormatsText);
        }
        return true;
    }
}

int32_t CSaR::OpenDialogMsg(TMessage* message) {
    if (UnderModalWindow()) return kStatusSaRModal;
    if (!message || message->IsQuery()) return 0;
    // Must come before the window opens: once the dialog is in front the document may have no
    // selection left to ask for.
    SelectionToken(); // the user's selection, kept while the dialog is in front
    if (gApplication) gApplication->OpenModelessWindow(kSearchDialog, nullptr);
    BindDialog();
    return 0;
}

int32_t CSaR::ReplaceFromDialogMsg(TMessage* message) {
    if (UnderModalWindow()) return kStatusSaRModal;
    BindDialog();
    if (NothingToFind()) return kStatusSaRNothingToFind;
    if (!message || message->IsQuery()) return 0;
    // The match shown is replaced and the next one shown; with none shown yet the first one is
    // found and shown to be replaced.
    TToken current;
    if (CurrentPos(&current) && !current.IsEmpty()) {
        TMessage replace(kMsgSaRReplace, this);
        // Called directly with a message made here, so it runs with its own undo step and its own
        // watching of the selection. Next then moves on to the following match, or reports that
        // there is none.
        ReplaceMsg(&replace);
    }
    Next(false, true);
    return 0;
}

int32_t CSaR::FormatsFromDialogMsg(TMessage* message) {
    if (UnderModalWindow()) return kStatusSaRModal;
    // Without an installed asker no window can be shown, so the query form is refused as well.
    if (!sAskWithRecord) return kStatusRefused;
    if (!message || message->IsQuery()) return 0;
    BindDialog();
    // One handler serves both format messages; the tag decides which of the two records is edited,
    // again with the query bit left out of the comparison.
    AskFormats((message->MessageTag() | kMsgQueryBit) ==
               (kMsgSaRReplaceFormatsFromDialog | kMsgQueryBit));
    return 0;
}

int32_t CSaR::NoFormatsFromDialogMsg(TMessage* message) {
    // Refused only when both records are missing. Each one present is cleared and announced
    // separately, so that its own description in the dialog is emptied.
    if (!searchFormats && !replaceFormats) return kStatusSaRNoSearchFormats;
    if (!message || message->IsQuery()) return 0;
    if (searchFormats) {
        SetSearchFormats(nullptr);
        NoteChange(kPropSaRSearchFormatsText);
    }
    if (replaceFormats) {
        SetReplaceFormats(nullptr);
        NoteChange(kPropSaRReplaceFormatsText);
    }
    return 0;
}
