// The properties, tokens and command messages of a text selection.
#include "components/commands/command.h"
#include "components/kernel/mivo_component.h"
#include "core/kernel/document_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/status_results.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list_iterator.h"
#include "core/numeric/platform_wrappers.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"
#include "graphics/focus/focus_views.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/semaphore.h"
#include "storage/documents/document.h"
#include "text/calculated/calculated_text.h"
#include "text/calculated/text_element_kinds.h"
#include "text/calculated/text_marker_owner.h"
#include "text/editing/text_sel_list.h"
#include "text/editing/text_view_kinds.h"
#include "text/editing/typing_settings.h"
#include "text/editing/typing_text.h"
#include "text/editing/undo_word.h"
#include "text/engine/style_runs_list.h"
#include "text/engine/text_block_list.h"
#include "text/engine/text_contents.h"
#include "text/engine/tp_list.h"
#include "text/reflow/text_reflow.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/styles/text_styles.h"

#include <algorithm>
#include <utility>
#include <string>

namespace {

// Both hooks start out null and are filled in through SetNeedsSymbolMapping and
// SetSpecialFormulaCall. With a null mapping check SetForRecords skips its question, and with a
// null formula call InsertSpecialFormula reports that it does not apply.
CTextSelList::TNeedsSymbolMapping gNeedsSymbolMapping = nullptr;
CTextSelList::TSpecialFormulaCall gSpecialFormulaCall = nullptr;

// Tells the five part codes this class resolves itself from any other parameter. GetProperty and
// SetProperty route on the answer: a parameter that is not one of these goes to the selection's
// own properties and not to the text ranges, so a new selector must be added here as well as in
// SelectorValue.
bool IsSelector(uint32_t selector) {
    switch (selector) {
    case kSelectorSelf:
    case kSelectorEmptyRange8:
    case kSelectorEmptyRange10:
    case kSelectorSingleRange40:
    case kSelectorSingleRange80:
        return true;
    default:
        return false;
    }
}

// The array is taken by reference so that N is its real length. A tag list that has decayed to a
// pointer does not compile here, which keeps the search inside the list.
template <size_t N>
bool OneOf(uint32_t tag, const uint32_t (&tags)[N]) {
    return std::find(std::begin(tags), std::end(tags), tag) != std::end(tags);
}

// CompareTPs answers 1 for two ends at the same place, so a record whose ends coincide is a caret.
// Without a list of text pointers the answer is false, which callers would read as a range; they
// test for the list first where that matters.
bool IsCaret(CTPList* tps, const TTextSelection& record) {
    return tps && tps->CompareTPs(record.range.start, record.range.end) == 1;
}

// The cast of self holds only because these handlers are registered on the class given to
// RegisterTextSelCommands. The status goes through uint32_t so that a negative one is not
// sign-extended in a 64-bit result: -1 comes back as 0x00000000FFFFFFFF, and the receiver gets it
// back by narrowing to 32 bits.
uintptr_t SelectAllHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CTextSelList*>(self)->SelectAll(message));
}

uintptr_t ClearHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CTextSelList*>(self)->Clear(message));
}

uintptr_t SelectStyleRangeHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CTextSelList*>(self)->SelectStyleRange(message));
}

uintptr_t MakeHyperlinkHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CTextSelList*>(self)->MakeHyperlink(message));
}

uintptr_t MakeIndexEntriesHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CTextSelList*>(self)->MakeIndexEntries(message));
}

uintptr_t RemoveFootnotesHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CTextSelList*>(self)->RemoveFootnotes(message));
}

uintptr_t MakeFootnoteHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CTextSelList*>(self)->MakeFootnote(message));
}

uintptr_t InsertBreakHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CTextSelList*>(self)->InsertBreak(message));
}

uintptr_t InsertChapterNumberHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CTextSelList*>(self)->InsertChapterNumber(message));
}

uintptr_t InsertSpecialFormulaHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CTextSelList*>(self)->InsertSpecialFormula(message));
}

} // namespace

// Insert Formula: the formula palette comes to the front with the formula at the selection.
uintptr_t InsertFormulaHandler(CObject*, TMessage* message) {
    // A query only learns that the command is available, since 0 is returned either way. A null
    // message counts as a real command and opens the window.
    if (!(message && (message->MessageTag() & kMsgQueryBit)) && gApplication)
        gApplication->OpenModelessWindow(kFormulaPaletteWindow, nullptr);
    return 0;
}

// Each command is registered twice, plain and with kMsgQueryBit, on the same handler. A handler
// therefore has to test the bit itself before it changes anything, or merely enabling a menu item
// would carry out the command.
void RegisterTextSelCommands(TClass* cls) {
    for (uint32_t tag : {kMsgTextSelectAll})
        for (uint32_t t : {tag, tag | kMsgQueryBit})
            CObject::RegisterMessageMethod(cls, t, &SelectAllHandler);
    // The delete family: Clear, and the deletion of a cut, which passes on as it is.
    for (uint32_t t : {kMsgSelDelete, kMsgSelDelete | kMsgQueryBit})
        CObject::RegisterMessageMethod(cls, t, &ClearHandler);
    for (uint32_t t : {kMsgRemoveFootnotes, kMsgRemoveFootnotes | kMsgQueryBit})
        CObject::RegisterMessageMethod(cls, t, &RemoveFootnotesHandler);
    for (uint32_t t : {kMsgMakeFootnote, kMsgMakeFootnote | kMsgQueryBit})
        CObject::RegisterMessageMethod(cls, t, &MakeFootnoteHandler);
    for (uint32_t t : {kMsgInsertBreak, kMsgInsertBreak | kMsgQueryBit})
        CObject::RegisterMessageMethod(cls, t, &InsertBreakHandler);
    for (uint32_t t : {kMsgInsertSpecialFormula, kMsgInsertSpecialFormula | kMsgQueryBit})
        CObject::RegisterMessageMethod(cls, t, &InsertSpecialFormulaHandler);
    for (uint32_t t : {kMsgInsertChapterNumber, kMsgInsertChapterNumber | kMsgQueryBit})
        CObject::RegisterMessageMethod(cls, t, &InsertChapterNumberHandler);
    for (uint32_t t : {kMsgInsertFormula, kMsgInsertFormula | kMsgQueryBit})
        CObject::RegisterMessageMethod(cls, t, &InsertFormulaHandler);
    for (uint32_t t : {kMsgSelectStyleRange, kMsgSelectStyleRange | kMsgQueryBit})
        CObject::RegisterMessageMethod(cls, t, &SelectStyleRangeHandler);
    for (uint32_t t : {kMsgMakeIndexEntries, kMsgMakeIndexEntries | kMsgQueryBit})
        CObject::RegisterMessageMethod(cls, t, &MakeIndexEntriesHandler);
    for (uint32_t t : {kMsgMakeHyperlink, kMsgMakeHyperlink | kMsgQueryBit})
        CObject::RegisterMessageMethod(cls, t, &MakeHyperlinkHandler);
}

// Installs the check that SetForRecords calls before a property change and hands back the one
// before it, so a caller can restore it later. Passing null turns the question off.
CTextSelList::TNeedsSymbolMapping CTextSelList::SetNeedsSymbolMapping(TNeedsSymbolMapping check) {
    const TNeedsSymbolMapping before = gNeedsSymbolMapping;
    gNeedsSymbolMapping = check;
    return before;
}

// ---- tokens ----

void CTextSelList::GetSelectionToken(TValue* out) {
    // The old content is dropped before anything can fail, so after an error or an early return
    // the caller holds an empty value and not a stale token. A missing document is an error, while
    // a component that is not typing text merely leaves the value empty.
    if (!out) return;
    out->Dispose();
    CMivoComponent* component = Component();
    CDocument* document = component ? component->Document() : nullptr;
    if (!document) ThrowError(kStatusMissing);
    auto* typing = dynamic_cast<ITypingText*>(component);
    CTPList* tps = TPs();
    if (!typing || !tps) return;
    // Held until the method returns, so the document's semaphore covers the whole walk over the
    // records and is released on a throw too.
    TOwnerSemaphoreHolder semaphore(DocumentObject(document), 1);
    // A selection with more records than kMaxSelectionTokens yields tokens for the first ones
    // only. Code that has to reach all records, such as GetForRecords, walks Count() itself.
    const int32_t count = std::min(Count(), kMaxSelectionTokens);
    for (int32_t i = 1; i <= count; ++i) {
        const TTextSelection record = RecordAt(i);
        const bool caret = IsCaret(tps, record);
        TempRef<TValue> value(new TValue);
        const TTextRange range{record.range.start, record.range.end, 0};
        // Only a lone caret passes this selection along with its range. A caret among several
        // records is described by its range alone, because the selection as a whole would not
        // identify that one record.
        typing->SelectionValueOf(&range, caret && count == 1 ? this : nullptr,
                                 caret ? kSelValueCaret : kSelValueRange, value.Get());
        TToken token(component, value.Get());
        out->AddToList(&token, true, true);
    }
}

// Turns a selector into a range value made by the text. False with a zero status means the
// selector is not one handled here, and that includes kSelectorSelf, so callers deal with the
// selection itself before they call. The status pointer must be valid, as it is written at once.
bool CTextSelList::SelectorValue(uint32_t selector, TValue* out, int32_t* status) {
    auto* typing = dynamic_cast<ITypingText*>(Component());
    *status = 0;
    if (!typing) {
        *status = kStatusMissing;
        return false;
    }
    switch (selector) {
    case kSelectorEmptyRange8:
    case kSelectorEmptyRange10:
        // These two selectors need no record: the range is null and the flags alone tell the text
        // what is meant, so they work for any number of selections.
        typing->SelectionValueOf(
            nullptr, nullptr, selector == kSelectorEmptyRange8 ? kRangeFlags8 : kRangeFlags10, out);
        return true;
    case kSelectorSingleRange40:
    case kSelectorSingleRange80: {
        // The range is built from record 1, so with two or more records the answer would silently
        // leave out the others. The caller gets a status it can return as it is.
        if (Count() != 1) {
            *status = kStatusNeedsSingleSelection;
            return false;
        }
        const TTextSelection record = RecordAt(1);
        const TTextRange range{record.range.start, record.range.end, 0};
        typing->SelectionValueOf(&range, nullptr,
                                 selector == kSelectorSingleRange40 ? kRangeFlags40 : kRangeFlags80,
                                 out);
        return true;
    }
    default:
        return false;
    }
}

// Resolves the selection's part codes for three kinds of request and leaves the rest to the base
// class. A piece request becomes a token, a container request is asked without its part, and a
// describe request is rewritten into a property key.
int32_t CTextSelList::TokenAccessor(int32_t request, void* params) {
    if (request == kTokRequestPiece && params) {
        auto* p = static_cast<TTokPieceParams*>(params);
        const uint32_t selector = SelPartCodeOf(p->partCode);
        if (IsSelector(selector) && p->destination) {
            if (selector == kSelectorSelf) {
                // The selection itself is named by a token on this object with no part. Clear
                // looks for exactly that form in its direct object.
                p->destination->SetToken(this, nullptr);
                return 0;
            }
            TempRef<TValue> range(new TValue);
            int32_t status = 0;
            if (!SelectorValue(selector, range.Get(), &status)) return status;
            // The other selectors name text, so the token belongs to the component and carries the
            // range. Later use of it goes to the text and no longer through this selection.
            p->destination->SetToken(Component(), range.Get());
            return 0;
        }
        return CMivoSel::TokenAccessor(request, params);
    }
    if (request == kTokRequestContainer && params) {
        // A selector naming the selection itself is not the enclosing object's business.
        auto* p = static_cast<TTokContainerParams*>(params);
        if (SelPartCodeOf(p->partCode) == kSelectorSelf) {
            // The parameters belong to the caller and the part is only set aside for the base
            // call. It is put back on the normal path and on a throw, as otherwise the caller
            // would lose its pointer to the value.
            TValue* hidden = p->partCode;
            p->partCode = nullptr;
            int32_t status = 0;
            try {
                status = CMivoSel::TokenAccessor(request, params);
            } catch (...) {
                p->partCode = hidden;
                throw;
            }
            p->partCode = hidden;
            return status;
        }
        return CMivoSel::TokenAccessor(request, params);
    }
    if (request == kTokRequestDescribe && params) {
        auto* p = static_cast<TTokDescribeParams*>(params);
        const bool noPart = !p->partCode || p->partCode->IsEmpty();
        if (noPart || SelPartCodeOf(p->partCode) == kSelectorSelf) {
            // Typing recorded so far names the selection already.
            if (p->index <= 1 && NeedsRecording() && gApplication && gApplication->Recorder() &&
                !RecordTyping())
                RecordSelection(gApplication->Recorder());
            // The key now reads as the property kPropSelDescription in place of a part. A part
            // naming the selection is emptied, since the property form has taken over its meaning.
            p->keyForm = kKeyFormProperty;
            if (p->keyData) p->keyData->Set(kTypeTag, kPropSelDescription);
            if (!noPart) p->partCode->Dispose();
            return 0;
        }
    }
    return CMivoSel::TokenAccessor(request, params);
}

// ---- widening a caret ----

bool CTextSelList::ExtendCaretBack() {
    CTPList* tps = TPs();
    ITextContents* text = Text();
    if (!tps || !text || widenedFrom != 0 || Count() != 1) return false;
    TTextSelection record = RecordAt(1);
    if (!IsCaret(tps, record)) return false;
    CTextBlockList* blocks = text->TextBlocks();
    const int32_t position = blocks->PosOfTP(record.range.start);
    // At position 0 there is no character to take in, so the caret stays as it is and the caller
    // goes on with the plain caret.
    if (position <= 0) return false;
    widenedFrom = record.range.start;
    record.range.start = blocks->NewTPAt(position - 1, 0);
    wordSelection->ReplaceSelection(1, record, false);
    return true;
}

// Puts back the start that ExtendCaretBack set aside and disposes of the temporary one. It does
// nothing when no widening is active. The original pointer must not be disposed of in between,
// because the record takes it over again here.
void CTextSelList::UndoExtendCaretBack() {
    if (widenedFrom == 0) return;
    CTPList* tps = TPs();
    TTextSelection record = RecordAt(1);
    if (tps && Count() == 1) {
        // The temporary start may have gone during the property call, so it is disposed of only
        // while still live.
        if (tps->IsLiveTP(record.range.start)) tps->DisposeTP(record.range.start);
        record.range.start = widenedFrom;
        wordSelection->ReplaceSelection(1, record, false);
    }
    widenedFrom = 0;
}

bool CTextSelList::FloatingObjectAtCaret() {
    return SelectedFloatingObject() != 0;
}

// Finds the floating element whose range is exactly the single selection and returns its code, or
// 0 when there is none. Both ends are compared as text positions, so different pointers at the
// same place match. With a selection from 8 to 9, an element at 8 to 9 matches and one at 8 to 10
// does not.
uint32_t CTextSelList::SelectedFloatingObject() {
    auto* typing = dynamic_cast<ITypingText*>(Component());
    ITextContents* text = Text();
    CCalculatedText* list = typing ? typing->TenantsOf(ElementCode(kElemKindFloating, 1)) : nullptr;
    if (!list || !text || Count() != 1) return 0;
    const TTextSelection record = RecordAt(1);
    CTextBlockList* blocks = text->TextBlocks();
    const int32_t a = blocks->PosOfTP(record.range.start), b = blocks->PosOfTP(record.range.end);
    TTextElemIter it(list);
    TTextElemRecord element;
    while (it.NextValid(&element)) {
        TTextRange range = element.head.Range();
        // The element's ends may come in either order. Without ordering them, a reversed element
        // would not match a selection that covers it.
        text->OrderRange(&range);
        if (blocks->PosOfTP(range.start) == a && blocks->PosOfTP(range.end) == b)
            return it.CurrentCode();
    }
    return 0;
}

bool CTextSelList::HyperlinkAtCaret(bool) {
    return ElementAtCaret(kElemKindHyperLink) != 0;
}

// ---- reading ----

int32_t CTextSelList::AskOwner(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    // The selection below this one (a field's dialog selection) owns it.
    CSelection* owner = Pushed();
    // Refusal is the answer that lets callers carry on with their next source. The test against
    // this keeps a selection from asking itself without end.
    if (!owner || owner == this) return kStatusRefused;
    return owner->GetProperty(tag, out, parameter, flag);
}

// Asks the text for the property once per record and folds the answers into one with OrResult. All
// records write into the same value, so what the text adds for later records meets what earlier
// ones left there. With no records the answer is 0, which is why GetProperty turns an empty
// selection away first.
int32_t CTextSelList::GetForRecords(uint32_t tag, TValue* out, bool flag) {
    auto* typing = dynamic_cast<ITypingText*>(Component());
    CMivoComponent* component = Component();
    CTPList* tps = TPs();
    if (!typing || !tps) return kStatusRefused;
    int32_t answer = 0;
    bool started = false;
    const int32_t count = Count();
    for (int32_t i = 1; i <= count; ++i) {
        const TTextSelection record = RecordAt(i);
        const bool caret = IsCaret(tps, record);
        TValue range;
        const TTextRange r{record.range.start, record.range.end, 0};
        typing->SelectionValueOf(&r, caret && count == 1 ? this : nullptr,
                                 caret ? kSelValueCaret : kSelValueRange, &range);
        // The record's answer is the new one: a refusal of every record is the answer.
        answer = OrResult(component->GetProperty(tag, out, &range, flag), answer, &started);
    }
    return answer;
}

// Answers from the style that the next typed character would get. UpdateSelection fills that style
// in when none has been set yet; if there is still no character style the property is refused and
// the caller tries its next source.
int32_t CTextSelList::TypingStyleProperty(uint32_t tag, TValue* out, bool flag) {
    if (wordSelection->TypingStyle() == 0) wordSelection->UpdateSelection(nullptr);
    CCharStyle* style = wordSelection->TypingCharStyle();
    if (!style) return kStatusRefused;
    return style->GetProperty(tag, out, nullptr, flag);
}

// Looks for an answer in a fixed order: selectors, then the selection's own properties in the
// switch, then the text's ranges or the typing style, then the base class, and last the selection
// that owns this one. kStatusRefused is what moves the search on; any other status ends it.
int32_t CTextSelList::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (Count() == 0 || !wordSelection) return kStatusNothingSelected;
    ITextContents* text = Text();
    CMivoComponent* component = Component();
    CTPList* tps = TPs();
    if (!text || !tps) return CMivoSel::GetProperty(tag, out, parameter, flag);
    const uint16_t options = fieldOptions;
    const uint32_t selector = SelPartCodeOf(parameter);
    const bool isSelector = IsSelector(selector);
    int32_t answer = kStatusRefused;
    bool answered = false;
    // A parameter that is no known selector names something outside the text ranges, so the text
    // is not asked at all: only the base class and then the owner.
    if (parameter && !isSelector) {
        answer = CMivoSel::GetProperty(tag, out, parameter, flag);
        if (answer == kStatusRefused) answer = AskOwner(tag, out, parameter, flag);
        return answer;
    }
    if (isSelector && selector != kSelectorSelf) {
        TValue range;
        int32_t status = 0;
        if (!SelectorValue(selector, &range, &status)) return status;
        return component->GetProperty(tag, out, &range, flag);
    }
    const int32_t count = Count();
    TTextSelection single;
    bool singleCaret = false;
    const bool one = wordSelection->SingleSelection(&single, &singleCaret);
    const bool small = IsSmallText();
    switch (tag) {
    case kPropSelOwnComponent:
    case kPropSelComponentAlias:
    case kPropSelOwnComponentClass:
        // In a small text, such as a field being edited, the owning selection speaks first. Only
        // its refusal lets this selection answer for itself.
        if (small) {
            const int32_t owned = AskOwner(tag, out, parameter, flag);
            if (owned != kStatusRefused) return owned;
        }
        return CMivoSel::GetProperty(tag, out, parameter, flag);
    case kPropSelCanInsert:
    case kPropSelCanInsertAlias:
    case kPropSelCanInsertTagged:
        // The refusal flag is tested before the count, so a text that refuses insertion reports
        // that reason even when several ranges are selected.
        if (insertRefused) return kStatusInsertRefused;
        if (count > 1) return kStatusNeedsSingleSelection;
        if (tag == kPropSelCanInsertTagged && out) out->AddToList(kTypeTag, kTagCanInsert, true);
        return 0;
    case kPropSelHasRange:
    case kPropSelHasRange2:
    case kPropSelHasRange3:
        if (count > 1) return kStatusNeedsSingleSelection;
        // The property is present, with status 0, only for something other than a lone caret; a
        // caret reports that nothing is selected.
        return singleCaret ? kStatusNothingSelected : 0;
    case kPropSelRangeToken:
        if (one && !singleCaret) {
            if (out) GetSelectionToken(out);
            return 0;
        }
        return kStatusNoTokenRange;
    case kPropSelRulerKey:
        if (rulerKey != 0) {
            if (out) out->AddToList(kTypeTag, kSelectorSelf, true);
            return 0;
        }
        // With no ruler key the switch is left without an answer, and the general search below
        // decides.
        break;
    case kPropSelOwnerPath:
    case kPropSelPath:
        // Like the component properties above, but kViewOptionOwnPath keeps the question here even
        // in a small text.
        if (small && !(options & kViewOptionOwnPath)) {
            const int32_t owned = AskOwner(tag, out, parameter, flag);
            if (owned != kStatusRefused) return owned;
        }
        return CMivoSel::GetProperty(tag, out, parameter, flag);
    case kPropSelHelpStrings:
    case kPropSelHelpStrings2: {
        if (small) {
            const int32_t owned = AskOwner(tag, out, parameter, flag);
            if (owned != kStatusRefused) return owned;
        }
        if (out) {
            TResSpec strings;
            strings.id = kTextSelHelpStringList;
            strings.domain = BaseDomain();
            out->AddToList(kTypeMenuResource, &strings, static_cast<int16_t>(sizeof strings), false,
                           true);
        }
        return 0;
    }
    case kPropSelTextObject:
        if (out) out->AddToList(component, component->Class()->tag, true);
        return 0;
    case kPropSelNotVerticalText:
    case kPropSelNotFlagged:
    case kPropSelNotFlagged2: {
        const uint32_t bit =
            tag == kPropSelNotVerticalText ? kTextFlagNoSelRanges : kTextFlagNoSelRanges2;
        // The text's own flag is tested before the selection, so a text of the wrong kind answers
        // the same whatever is selected in it.
        if (text->TextFlags() & bit) return kStatusNotForThisObject;
        return one && singleCaret ? kStatusNothingSelected : 0;
    }
    case kPropSelText: {
        if (!one || singleCaret) return kStatusRefused;
        CTextBlockList* blocks = text->TextBlocks();
        const int32_t a = blocks->PosOfTP(single.range.start);
        const int32_t b = blocks->PosOfTP(single.range.end);
        // A selection whose end lies before its start gives no text: from 10 to 4 the difference
        // is -6, raised to 0. The upper bound limits how much text is copied out of a long
        // selection.
        const int32_t n = std::min(std::max(b - a, 0), kMaxSelTextChars);
        const std::u16string chars = TextChars(blocks, a, n);
        if (out) {
            out->Dispose();
            // The size is in bytes and not characters: 5 UTF-16 units make 10.
            out->Set(kTypeUnicodeText, chars.data(),
                     static_cast<int16_t>(chars.size() * sizeof(char16_t)), false);
        }
        return 0;
    }
    case kPropSelElementAtCaret:
        if (out) {
            // A floating object is tried before a hyperlink, so it wins when both are at the
            // caret. With neither, the value is left as it came and the status is still 0.
            if (FloatingObjectAtCaret())
                out->Set(kTypeTag, kTagCaretAtFloating);
            else if (HyperlinkAtCaret(false))
                out->Set(kTypeTag, kTagCaretAtHyperlink);
        }
        return 0;
    case kPropSelAlwaysZero:
        return 0;
    default:
        if (OneOf(tag, kPropSelTextThenOwn)) {
            // The text and then the selection both write into the same value, text first. Only the
            // text's status counts; that of the selection is dropped, so its refusal does not hide
            // what the text answered.
            const int32_t status = component->GetProperty(tag, out, nullptr, flag);
            CMivoSel::GetProperty(tag, out, parameter, flag);
            return status;
        }
        break;
    }
    // A zero info word means that the tag is no text style property. The character bit separates
    // what a typing style can hold from the other style properties, and the branches below depend
    // on both facts.
    const uint16_t info = CTextStyles::TextStylesInfo(tag);
    const bool character = (info & kPropInfoCharacter) != 0;
    // Properties kept from the text go to the selection's own answers and then its owner.
    bool keptFromText = false;
    // A character property at a caret is the typing style's: the text would hand the caret's
    // range straight back to this selection.
    bool fromTypingStyle = false;
    if (info != 0 && !character && (options & kViewOptionOwnerFormats)) {
        // A field's paragraph formatting belongs to the selection that owns the field.
        keptFromText = true;
    } else if (info != 0 && !flag && (!character || !singleCaret)) {
        // These tags are refused outright in a small text, before its ranges or its owner are
        // asked.
        if (small && (OneOf(tag, kSmallTextRefusedTags))) return kStatusRefused;
        answer = GetForRecords(tag, out, flag);
        answered = true;
    } else if ((options & kViewOptionOwnerFormats) && OneOf(tag, kPropOwnerFormatTags)) {
        keptFromText = true;
    } else if ((options & kViewOptionOwnerFormulas) && selector != kSelectorSelf &&
               OneOf(tag, kPropOwnerFormulaTags)) {
        keptFromText = true;
    } else if (info != 0 || (options & (kViewOptionOwnerFormats | kViewOptionOwnerFormulas)) == 0) {
        // For kPropBeforeCaret the character before the caret is wanted, so the caret is widened
        // and the text is asked. At the start of the text the widening fails, and a character
        // property then comes from the typing style.
        const bool widened = tag == kPropBeforeCaret && one && singleCaret && ExtendCaretBack();
        try {
            if (character && one && (singleCaret && !widened)) {
                answer = TypingStyleProperty(tag, out, flag);
                fromTypingStyle = true;
            } else if (info != 0) {
                answer = GetForRecords(tag, out, flag);
            }
        } catch (...) {
            // The widening has to be taken back before the error leaves, or the user's caret would
            // remain a one-character selection.
            if (widened) UndoExtendCaretBack();
            throw;
        }
        if (widened) UndoExtendCaretBack();
        // The range may have been widened a moment ago, and a token remembered from then would
        // name one character too many.
        ForgetSelectionToken();
        answered = info != 0;
    }
    if (!answered || answer == kStatusRefused) {
        // Neither case may go back to the text: one belongs to the owner and the other was just
        // answered by the typing style. So only the selection's own properties are tried here, and
        // a refusal leads to the owner below.
        if (keptFromText || fromTypingStyle) {
            answer = GetSelProperty(tag, out, parameter, flag);
        } else if (selector == kSelectorSelf) {
            // The selection itself is meant: the text answers for its records, then the
            // selection; its owner is not asked.
            if (!answered) answer = GetForRecords(tag, out, flag);
            if (answer == kStatusRefused) answer = GetSelProperty(tag, out, parameter, flag);
        } else {
            answer = CMivoSel::GetProperty(tag, out, parameter, flag);
        }
    }
    // The owner is the last to be asked, and not when the parameter named this selection, because
    // then an answer about another selection would be wrong.
    if (answer == kStatusRefused && selector != kSelectorSelf)
        answer = AskOwner(tag, out, parameter, flag);
    return answer;
}

int32_t CTextSelList::GetSelProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                     bool flag) {
    // The menu is offered only when no part is named and there is a value to put it in; anything
    // else is the base class's to answer.
    if (tag == kPropContextMenu && !parameter && out) {
        // The text's own context menu.
        TResSpec menu;
        menu.id = kTextContextMenuList;
        menu.domain = BaseDomain();
        out->AddToList(kTypeMenuResource, &menu, static_cast<int16_t>(sizeof menu), false, true);
        return 0;
    }
    return CMivoSel::GetSelProperty(tag, out, parameter, flag);
}

// ---- writing ----

int32_t CTextSelList::SetTypingStyle(uint32_t tag, const TValue* value) {
    wordSelection->SetSymbolMapAnswer(0);
    if (wordSelection->TypingStyle() == 0) wordSelection->UpdateSelection(nullptr);
    if (wordSelection->TypingStyle() == 0) return 0;
    return wordSelection->SetTypingStyleProperty(tag, value);
}

// Writes the property to each record through the text and folds the answers into one. A record
// that was changed makes the whole answer a change, even when others already had the value.
int32_t CTextSelList::SetForRecords(uint32_t tag, const TValue* value) {
    auto* typing = dynamic_cast<ITypingText*>(Component());
    CMivoComponent* component = Component();
    CTPList* tps = TPs();
    if (!typing || !tps) return kStatusRefused;
    // A ruler record is handed over once with no range, not once per selected record.
    if (value && value->RecordType() == kRecordTypeRulerRecord)
        return typing->SetRangeProperty(tag, value, nullptr, 2);
    // The user is asked once whether characters of a symbol font are to be mapped.
    if (gNeedsSymbolMapping && wordSelection->SymbolMapAnswer() == 0 &&
        gNeedsSymbolMapping(this, tag, value)) {
        const bool accept = TypingAskSymbolMapping(CStr());
        wordSelection->SetSymbolMapAnswer(accept ? kSymbolMapAccepted : kSymbolMapRefused);
    }
    const uint8_t mapAnswer = wordSelection->SymbolMapAnswer();
    // The kept answer becomes the text's mode: accepted gives 1, refused gives 0, and not asked
    // gives 2. Callers that have no answer to pass, such as HandleChangeProp, use 2 as well.
    const int32_t mode = mapAnswer == kSymbolMapAccepted  ? 1
                         : mapAnswer == kSymbolMapRefused ? 0
                                                          : 2;
    (void)component;
    int32_t answer = 0;
    bool started = false;
    const int32_t count = Count();
    for (int32_t i = 1; i <= count; ++i) {
        const TTextSelection record = RecordAt(i);
        const bool caret = IsCaret(tps, record);
        TValue range;
        const TTextRange r{record.range.start, record.range.end, 0};
        typing->SelectionValueOf(&r, caret && count == 1 ? this : nullptr,
                                 caret ? kSelValueCaret : kSelValueRange, &range);
        // The record's answer is the new one: a change of any record is the answer.
        answer = OrResult(typing->SetRangeProperty(tag, value, &range, mode), answer, &started);
    }
    return answer;
}

void CTextSelList::AfterPropertySet(uint32_t tag, int32_t answer, bool typingStyleOnly,
                                    bool counted, const TValue* parameter) {
    // Only a positive answer means that something changed. Zero is success without a change and a
    // negative value is a refusal or error; neither marks the document or tells anyone.
    if (answer <= 0) return;
    // The document's change count is raised here only if the text has not raised it during the
    // set, so one command counts as one change.
    if (!counted)
        if (CMivoComponent* component = Component()) component->IncDirty();
    const uint16_t info = CTextStyles::TextStylesInfo(tag);
    // A change to the typing style alone skips the update: UpdateSelection is also what derives
    // the typing style, and the style just set has to stay. Character and paragraph style changes
    // in the text do need it, since the style at the selection may now differ.
    if (!typingStyleOnly &&
        ((info & kPropInfoCharacter) || tag == kPropApplyParaStyleTag || tag == kPropParaStyleRuns))
        wordSelection->UpdateSelection(nullptr);
    SelectedChanged(tag, false);
    (void)parameter;
}

// Says whether an unchanged result can be relied on for this tag. That holds only for character
// properties set on the selection itself, by a null part or kSelectorSelf, which is the case where
// SetProperty notes the tag in unchangedCharTag.
bool CTextSelList::CanTellPropertySetChangedNothing(uint32_t tag, const TValue* part) const {
    const uint32_t selector = SelPartCodeOf(part);
    if (part && selector != kSelectorSelf) return false;
    return (CTextStyles::TextStylesInfo(tag) & kPropInfoCharacter) != 0;
}

// Decides whether a property goes to the selected ranges, the typing style, the whole text or the
// owning selection, and then does the follow-up in AfterPropertySet. The result is positive for a
// change, 0 for none and negative for a refusal or error.
int32_t CTextSelList::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    // Cleared before anything can return, so the note from an earlier call is not taken for the
    // result of this one.
    unchangedCharTag = 0;
    // The change is announced before any state is touched. A negative answer stops the set with
    // caches, tokens and pending typing as they were.
    const int32_t agreed = AnnounceChange();
    if (agreed < 0) return agreed;
    if (Count() == 0 || !wordSelection) return kStatusNothingSelected;
    FreeStyleCaches();
    ForgetSelectionToken();
    ITextContents* text = Text();
    CMivoComponent* component = Component();
    CTPList* tps = TPs();
    if (!text || !tps) return CMivoSel::SetProperty(tag, value, parameter);
    // Characters still waiting must be in the text before the property is applied, or the records
    // would not cover them.
    FlushTyping();
    const uint16_t options = fieldOptions;
    const uint32_t selector = SelPartCodeOf(parameter);
    const bool isSelector = IsSelector(selector);
    if (parameter && !isSelector) return SetSelProperty(tag, value, parameter);
    // The other selectors resolve to a range of the text, so the component sets the property there
    // and the routing below is skipped.
    if (isSelector && selector != kSelectorSelf) {
        TValue range;
        int32_t status = 0;
        if (!SelectorValue(selector, &range, &status)) return status;
        return component->SetProperty(tag, value, &range);
    }
    TTextSelection single;
    bool singleCaret = false;
    const bool one = wordSelection->SingleSelection(&single, &singleCaret);
    const uint16_t info = CTextStyles::TextStylesInfo(tag);
    const bool character = (info & kPropInfoCharacter) != 0;
    bool toRanges = false;
    const TValue* effective = value;
    TValue language;
    uint32_t effectiveTag = tag;
    // A character property goes to the ranges whatever the view options say. Other style
    // properties do so only when the paragraph formats do not belong to the owner.
    if (character || (info != 0 && !(options & kViewOptionOwnerFormats))) {
        toRanges = true;
    } else if (info == 0 && OneOf(tag, kPropOwnerFormatTags)) {
        RequireSingleSelection();
        toRanges = !(options & kViewOptionOwnerFormats);
    } else if (info == 0 && OneOf(tag, kPropOwnerFormulaTags)) {
        RequireSingleSelection();
        // When the owner keeps the formulas, a plain request leaves this text alone. Naming the
        // selection itself with kSelectorSelf overrides that and reaches the ranges.
        toRanges = !((options & kViewOptionOwnerFormulas) && selector != kSelectorSelf);
    } else if (tag == kPropSelRevealRange) {
        RequireSingleSelection();
        toRanges = true;
    } else if (tag == kPropKeyboardLanguage) {
        // A keyboard switch matters only for what is typed next, so with a selected range or
        // without a value it is ignored and 0 is returned.
        if (!one || !singleCaret || !value) return 0;
        // The language number sits behind the script code in the value.
        TempRef<TValue> converted(value->Convert(kTypeKeyboardLanguage));
        const auto* bytes =
            converted ? reinterpret_cast<const uint8_t*>(converted->payload) : nullptr;
        if (!bytes || converted->size < 4) return 0;
        // The number is read low byte first from the third and fourth bytes: 0x09 and 0x04 give
        // 0x0409, or 1033. The size test above makes sure that both bytes are there. Zero means no
        // language, and nothing is set.
        const int16_t number = static_cast<int16_t>(bytes[2] | (bytes[3] << 8));
        if (number == 0) return 0;
        language.Set(kTypeLanguageNumber, static_cast<uint16_t>(number));
        effective = &language;
        // From here on the tag and value are those of the character property, and as the selection
        // is a caret the language lands in the typing style.
        effectiveTag = kCharPropLanguageTag;
        toRanges = true;
    } else if (info == 0 && (FloatingObjectAtCaret() || HyperlinkAtCaret(true))) {
        toRanges = true;
    }
    int32_t answer = kStatusRefused;
    bool typingStyleOnly = false;
    // What the text counts itself (a set of its ranges) is not counted again.
    CDocument* const document = component ? component->Document() : nullptr;
    // Compared again after the set: if the count has moved, the text has counted the change and
    // AfterPropertySet must not.
    const int32_t countedBefore = document ? document->ChangeCount() : 0;
    if (!toRanges) {
        // A small text keeps this on its selection, while any other text takes the property as a
        // whole, with no range.
        answer = IsSmallText() ? SetSelProperty(tag, value, parameter)
                               : component->SetProperty(tag, value, nullptr);
    } else {
        const bool effectiveCharacter =
            (CTextStyles::TextStylesInfo(effectiveTag) & kPropInfoCharacter) != 0;
        const bool widened =
            effectiveTag == kPropBeforeCaret && one && singleCaret && ExtendCaretBack();
        try {
            if (effectiveCharacter && one && singleCaret && !widened) {
                answer = SetTypingStyle(effectiveTag, effective);
                typingStyleOnly = true;
            } else {
                answer = SetForRecords(effectiveTag, effective);
                // The text accepted the property and found every record as asked. The tag is noted
                // so that this can be told from a real change afterwards.
                if (effectiveCharacter && answer == 0) unchangedCharTag = tag;
            }
        } catch (...) {
            if (widened) UndoExtendCaretBack();
            throw;
        }
        if (widened) UndoExtendCaretBack();
        ForgetSelectionToken();
    }
    // The same fallback order as in GetProperty: the selection's own properties, then the owner,
    // and the owner is left out when the parameter named this selection.
    if (answer == kStatusRefused) answer = SetSelProperty(tag, value, parameter);
    if (answer == kStatusRefused && selector != kSelectorSelf) {
        CSelection* owner = Pushed();
        if (owner && owner != this) answer = owner->SetProperty(tag, value, parameter);
    }
    const bool counted = document && document->ChangeCount() != countedBefore;
    AfterPropertySet(tag, answer, typingStyleOnly, counted, parameter);
    return answer;
}

// Applies a change through selection tokens, passing each token's range to the text. The caret is
// widened before the tokens are made, as they would otherwise still describe the bare caret.
int32_t CTextSelList::HandleChangeProp(uint32_t tag, const TValue* value, const TValue* parameter) {
    auto* typing = dynamic_cast<ITypingText*>(Component());
    if (!typing || Count() == 0) return CMivoSel::HandleChangeProp(tag, value, parameter);
    const bool widened = tag == kPropBeforeCaret && ExtendCaretBack();
    int32_t answer = kStatusRefused;
    try {
        TValue tokens;
        GetSelectionToken(&tokens);
        TValueListIterator it(&tokens, false);
        for (TValue* element = nullptr; it.PlusPlus(&element);) {
            auto* token = static_cast<TToken*>(element);
            TValue* part = token->PartCode();
            const int32_t one = typing->SetRangeProperty(tag, value, part, 2);
            // A refusal does not replace an earlier success, and kStatusRangeChanged stays once
            // reached: answers of 0, changed and 0 end as changed. Only if every range is refused
            // does the base class get its turn.
            if (one >= 0 && answer != kStatusRangeChanged) answer = one;
        }
    } catch (...) {
        if (widened) UndoExtendCaretBack();
        throw;
    }
    if (widened) UndoExtendCaretBack();
    ForgetSelectionToken();
    if (answer == kStatusRefused) return CMivoSel::HandleChangeProp(tag, value, parameter);
    if (answer > 0) SelectedChanged(tag, false);
    return answer;
}

// ---- commands ----

int32_t CTextSelList::SelectAll(TMessage* message) {
    if (message && (message->MessageTag() & kMsgQueryBit)) return 0;
    ITextContents* text = Text();
    CTPList* tps = TPs();
    if (!text || !tps || !wordSelection) return kStatusNothingSelected;
    TTextRange all{partRange.start, partRange.end, 0};
    // The selectable part is used only while both its ends are live. Otherwise the whole body of
    // the text is taken, so a part that has been deleted cannot leave a selection on dead
    // pointers.
    if (all.start == 0 || !tps->IsLiveTP(all.start) || !tps->IsLiveTP(all.end))
        all = text->BodyRange();
    TTextSelection single;
    // When everything is selected already the command stops here, so pending typing is not flushed
    // and nothing is recorded a second time.
    if (wordSelection->SingleSelection(&single, nullptr) &&
        tps->CompareTPs(single.range.start, all.start) == 1 &&
        tps->CompareTPs(single.range.end, all.end) == 1)
        return 0;
    // The order counts: typing is flushed and recorded while the old selection still exists,
    // because the next steps take that selection away.
    FlushTyping();
    RecordTyping();
    ReleaseRefAtCaret();
    RemoveAllSelections();
    TTextSelection record;
    // The ends are cloned so that the selection has pointers of its own. The part range and the
    // body range keep theirs when this selection is removed later.
    record.range.start = tps->CloneTP(all.start, kTPAfter, 0);
    record.range.end = tps->CloneTP(all.end, kTPAfter, 0);
    AddSelection(record, false);
    ScheduleHilite(0);
    text->SetTextFlags(kTextFlagClickEndsTyping, kTextFlagClickEndsTyping);
    wordSelection->SetSymbolMapAnswer(0);
    return 0;
}

// Handles a delete aimed at the whole selection by sending it on under the tag that the text's
// delete understands. A message that is not aimed at this selection is returned as not handled,
// and a tag outside the clear command passes straight to Delete.
int32_t CTextSelList::Clear(TMessage* message) {
    if (!message) return kStatusNotHandled;
    TempRef<TValue> direct(message->LookupParameter(kElemDirectObject));
    const uint32_t tag = message->MessageTag();
    if ((tag & ~kMsgQueryBit) != kMsgSelDelete) return Delete(message, direct.Get());
    const TToken* named =
        TToken::IsToken(direct.Get()) ? static_cast<TToken*>(direct.Get()) : nullptr;
    if (!named || named->Object() != this || named->PartCode()) return kStatusNotHandled;
    // Only selected text is cleared: a caret would take the character before it.
    CTPList* tps = TPs();
    // One record with text in it is enough. The command is unavailable only if every record is a
    // caret, and a query gets the same answer.
    bool range = false;
    for (int32_t i = 1; i <= Count() && !range; ++i)
        range = tps && !IsCaret(tps, RecordAt(i));
    if (!range) return kStatusNothingSelected;
    if (!message->IsQuery()) {
        FlushTyping();
        // Clearing is a step of its own: the typing before it is not undone with it.
        if (ITextContents* text = Text())
            text->SetTextFlags(kTextFlagClickEndsTyping, kTextFlagClickEndsTyping);
    }
    // The text's own delete message takes each range away.
    message->SetMessageTag(kMsgSelDeleteData | (tag & kMsgQueryBit));
    int32_t answer;
    try {
        answer = Delete(message, direct.Get());
    } catch (...) {
        // The message is the caller's, so its own tag returns on both paths. Left in place, the
        // changed tag would make later handlers see a different command.
        message->SetMessageTag(tag);
        throw;
    }
    message->SetMessageTag(tag);
    return answer;
}

// Widens the first record to its surroundings and makes that the only selection: whole paragraphs
// for kPropParaStyleRuns, otherwise the style run around its start. Further records are not looked
// at and are gone afterwards.
int32_t CTextSelList::SelectStyleRange(TMessage* message) {
    ITextContents* text = Text();
    CTPList* tps = TPs();
    if (Count() == 0 || !text || !tps || !wordSelection) return kStatusNothingSelected;
    if (message && message->IsQuery()) return 0;
    TempRef<TValue> which(message ? message->LookupElement(kElemSelectStyleTag) : nullptr);
    const uint32_t tag = which ? which->GetTag() : 0;
    CTextBlockList* blocks = text->TextBlocks();
    const TTextSelection first = RecordAt(1);
    TTextSelection record;
    if (tag == kPropParaStyleRuns) {
        // The start comes from the first paragraph touched and the end from the last one, so a
        // selection running across three paragraphs grows to all three.
        record.range.start = blocks->NewTPAtParagraphStart(first.range.start);
        record.range.end = blocks->NewTPAtParagraphEnd(first.range.end);
    } else {
        CStyleRunsList* runs = text->StyleRuns();
        TFoundRun found;
        if (!runs || runs->Runs() == 0) return kStatusRefused;
        runs->FindRun(first.range.start, &found);
        if (found.run <= 0) return kStatusRefused;
        int32_t start = 0, end = 0;
        runs->RunRange(found.run, &start, &end);
        record.range.start = start;
        record.range.end = end;
    }
    if (record.range.start == 0 || record.range.end == 0) {
        // Either end may be missing while the other was obtained. The one that exists is disposed
        // of here, since no selection will take it over, and the old selection has not been
        // touched yet.
        for (int32_t p : {record.range.start, record.range.end})
            if (p && tps->IsLiveTP(p)) tps->DisposeTP(p);
        return kStatusRefused;
    }
    FlushTyping();
    RemoveAllSelections();
    AddSelection(record, false);
    ScheduleHilite(0);
    wordSelection->SetSymbolMapAnswer(0);
    return 0;
}

// Collects the footnote references touched by the selection, and only then deletes them. Gathering
// first keeps the element walk apart from the deletions, and lets a query answer from the same
// test without changing anything.
int32_t CTextSelList::RemoveFootnotes(TMessage* message) {
    auto* typing = dynamic_cast<ITypingText*>(Component());
    ITextContents* text = Text();
    CCalculatedText* list = typing ? typing->TenantsOf(ElementCode(kElemKindFootnote, 1)) : nullptr;
    if (!list || !text) return kStatusNotForThisObject2;
    CTextBlockList* blocks = text->TextBlocks();
    std::vector<std::pair<int32_t, int32_t>> doomed;
    TTextElemIter it(list);
    TTextElemRecord element;
    while (it.NextValid(&element)) {
        TTextRange range = element.head.Range();
        text->OrderRange(&range);
        const int32_t c = blocks->PosOfTP(range.start), d = blocks->PosOfTP(range.end);
        for (int32_t i = 1; i <= Count(); ++i) {
            const TTextSelection record = RecordAt(i);
            const int32_t a = blocks->PosOfTP(record.range.start);
            const int32_t b = blocks->PosOfTP(record.range.end);
            // Touching counts as overlapping. A caret at 7 takes the reference at 6 to 7, since 7
            // <= 7 and 6 <= 7, but not one at 8 to 9, since 8 <= 7 fails. The break lists a
            // reference once even if several records touch it.
            if (a <= d && c <= b) {
                doomed.emplace_back(c, d);
                break;
            }
        }
    }
    if (doomed.empty()) return kStatusNotForThisObject2;
    if (message && (message->MessageTag() & kMsgQueryBit)) return 0;
    FlushTyping();
    // Each reference is deleted as a Delete key would, so that the undo store keeps the
    // footnote with its note and Undo brings the notes' words back; one step for all of them.
    // The pointers follow the earlier deletions.
    std::sort(doomed.begin(), doomed.end());
    // Plain positions would go wrong after the first deletion: with references at 3 and 10,
    // removing the one-character reference at 3 moves the other to 9. Text pointers move along
    // with the text.
    std::vector<TTextRange> refs;
    for (const auto& ref : doomed)
        refs.push_back({blocks->NewTPAt(ref.first, 0), blocks->NewTPAt(ref.second, 0), 0});
    int32_t answer = 0;
    for (const TTextRange& gone : refs) {
        typing->BreakTypingUndo();
        // Once a deletion has failed the remaining references are left alone, and the negative
        // answer is kept for the test below.
        if (answer >= 0) answer = typing->DeleteTyped(gone, false);
    }
    for (const TTextRange& gone : refs) {
        blocks->FreeTP(gone.start);
        blocks->FreeTP(gone.end);
    }
    // Thrown only after all the pointers made above have been freed.
    if (answer < 0) ThrowError(kStatusRefused);
    typing->BreakTypingUndo();
    ForgetSelectionToken();
    ScheduleHilite(0);
    return 0;
}

// Sends the text a footnote message for the place behind the selection. A query is sent along too,
// with its bit, so the text itself decides whether the command is available; this method only
// rules out small texts and multiple selections.
int32_t CTextSelList::MakeFootnote(TMessage* message) {
    auto* typing = dynamic_cast<ITypingText*>(Component());
    CObject* text = Component();
    if (!typing || !text || !wordSelection || IsSmallText()) return kStatusNotForThisObject2;
    if (Count() != 1) ThrowError(kStatusNeedsSingleSelection);
    const bool query = message && (message->MessageTag() & kMsgQueryBit);
    if (!query) FlushTyping();
    TTextSelection record = RecordAt(1);
    // The later end is needed, and a selection may be stored in reverse. After ordering, a
    // selection of 4 to 9 gives the empty range 9 to 9.
    OrderTextSelection(TPs(), &record);
    // The reference goes behind what is selected: a footnote never replaces the user's text.
    TempRef<TValue> value(new TValue);
    typing->RangeValueOf({record.range.end, record.range.end, 0}, value.Get());
    TempRef<TMessage> make(new TMessage(kMsgMakeFootnote | (query ? kMsgQueryBit : 0), this));
    TToken token(text, value.Get());
    make->SetElement(kElemDirectObject, &token, true);
    const int32_t answer = text->Message(make.Get());
    if (answer < 0) ThrowError(answer);
    if (!query) {
        ForgetSelectionToken();
        ScheduleHilite(0);
    }
    return 0;
}

// Starts a new page or container at the selection by setting the break-before property on a
// paragraph, splitting the paragraph first where needed. No break character is put into the text.
int32_t CTextSelList::InsertBreak(TMessage* message) {
    if (!Text() || !wordSelection || IsSmallText()) return kStatusNotForThisObject2;
    if (Count() != 1) ThrowError(kStatusNeedsSingleSelection);
    TempRef<TValue> given(message ? message->LookupElement(kElemPerformParameter) : nullptr);
    // Without a parameter the break is one to the next page. Any code other than the two known
    // ones is an error, even for a query.
    const uint32_t code =
        given && !given->IsEmpty() ? static_cast<uint32_t>(given->payload) : kBreakNextPage;
    if (code != kBreakNextPage && code != kBreakNextContainer) ThrowError(kStatusBadParameter);
    // A text shown in a window of its own has no pages or frames to break to: the text behind
    // a break would be moved out of its view.
    CObject* view = FocusView() && gFocusViews ? gFocusViews->ViewObject(FocusView()) : nullptr;
    if (CObject::IsA(view, kCOpenWordViewClassTag)) return kStatusNotForThisObject2;
    if (message && (message->MessageTag() & kMsgQueryBit)) return 0;
    // Where typing is refused the command ends with 0, as if handled, so the user gets the beep
    // without an error message on top.
    if (FlushAndBeepWhereRefused()) return 0;
    // A caret that already begins a paragraph breaks before that paragraph; anywhere else the
    // paragraph is split there, as Return does, and the second part takes the break.
    TTextSelection record = RecordAt(1);
    OrderTextSelection(TPs(), &record);
    bool paragraphStart = false;
    const bool caret = IsCaret(TPs(), record);
    AtParagraphStartOrAfterSpace(Text()->TextBlocks()->PosOfTP(record.range.start),
                                 &paragraphStart);
    // The break is a step of its own: Undo takes it back, not the typing before or after it.
    auto* typing = dynamic_cast<ITypingText*>(Component());
    if (typing) typing->BreakTypingUndo();
    // At the very start of a paragraph a return would leave an empty paragraph in front of the
    // break, so nothing is typed. In the middle of one, the typed return puts the caret at the
    // start of the second part, which SetProperty then changes.
    if (!caret || !paragraphStart) {
        const char16_t end = u'\r';
        TypeCharacters(&end, 1);
    }
    if (typing) typing->BreakTypingUndo();
    const TValue value(kTypeBreakCode, code);
    const int32_t answer = SetProperty(kParaPropBreakBefore, &value, nullptr);
    if (answer < 0) ThrowError(answer);
    return 0;
}

CTextSelList::TSpecialFormulaCall CTextSelList::SetSpecialFormulaCall(TSpecialFormulaCall call) {
    const TSpecialFormulaCall before = gSpecialFormulaCall;
    gSpecialFormulaCall = call;
    return before;
}

// Asks the user for a number format and sets it as a property on the selection. An empty answer or
// a format without a level ends the command with 0 and an unchanged text.
int32_t CTextSelList::InsertChapterNumber(TMessage* message) {
    CObject* text = Component();
    auto* typing = dynamic_cast<ITypingText*>(text);
    if (!typing || !text) return kStatusNotForThisObject2;
    if (Count() != 1) ThrowError(kStatusNeedsSingleSelection);
    if (message && (message->MessageTag() & kMsgQueryBit)) return 0;
    if (!gApplication) return kStatusNotForThisObject2;
    // A number of the first level is offered.
    TRecord answer;
    TSafeObjPtr offered(new CStr(kOfferedChapterFormat));
    TValue shown(offered.Get(), kCStrClassTag);
    answer.SetElement(kElemChapterFormat, &shown, true);
    gApplication->AskUser(kQuestionChapterFormat, this, &answer);
    TempRef<TValue> given(answer.LookupElement(kElemChapterFormat));
    TempRef<CStr> format(given ? given->AcquireStr() : nullptr);
    if (!format || format->IsEmpty()) return 0;
    // A format the numbering does not accept is shown to the user as its error, with nothing
    // changed; one without a level makes no number.
    TempRef<TTempStream> code(new TTempStream);
    // The parsed form is not used further. The call serves to reject a bad format before typing is
    // flushed or an undo step is broken.
    if (CChapters::ParseChapterFormat(format.Get(), code.Get()) == 0) return 0;
    FlushTyping();
    // The number is kept apart from the words typed before it.
    typing->BreakTypingUndo();
    TValue value(format.Get(), kCStrClassTag);
    const int32_t status = SetProperty(kElemChapterFormat, &value, nullptr);
    if (status < 0) ThrowError(status);
    typing->BreakTypingUndo();
    return 0;
}

// Has the installed call make a field on the selected characters. At a caret a space is typed
// first to stand in for them, and it is removed again if the call fails.
int32_t CTextSelList::InsertSpecialFormula(TMessage* message) {
    auto* typing = dynamic_cast<ITypingText*>(Component());
    CObject* text = Component();
    if (!gSpecialFormulaCall || !typing || !text) return kStatusNotForThisObject2;
    if (Count() != 1) ThrowError(kStatusNeedsSingleSelection);
    if (message && (message->MessageTag() & kMsgQueryBit)) return 0;
    TempRef<TValue> given(message ? message->LookupElement(kElemSpecialFormulaIndex) : nullptr);
    // The command's own index element comes first and the general parameter is the fallback.
    // Indexes count from 1, so a missing one becomes 0 and is reported as a bad parameter.
    if (!given || given->IsEmpty())
        given = TempRef<TValue>(message ? message->LookupElement(kElemPerformParameter) : nullptr);
    const int32_t index = given && !given->IsEmpty() ? static_cast<int32_t>(given->payload) : 0;
    if (index < 1) ThrowError(kStatusBadParameter);
    if (FlushAndBeepWhereRefused()) return 0;
    TTextSelection record = RecordAt(1);
    OrderTextSelection(TPs(), &record);
    TempRef<TValue> range(new TValue);
    // The field and its space are kept apart from the words typed before them.
    typing->BreakTypingUndo();
    int32_t space = -1; // where a space was typed for the field, when one was
    if (IsCaret(TPs(), record) && Text() && Text()->TextBlocks()) {
        // The field's value format goes on the characters the field replaces: at a caret it
        // first takes the place of a space typed there.
        const char16_t blank = u' ';
        TypeCharacters(&blank, 1);
        // The typed space must be in the text before its position can be read. With the caret at
        // 12, typing moves it to 13, so space becomes 12 and the field gets the range 12 to 13.
        FlushTyping();
        record = RecordAt(1);
        OrderTextSelection(TPs(), &record);
        CTextBlockList* blocks = Text()->TextBlocks();
        space = blocks->PosOfTP(record.range.end) - 1;
        const int32_t from = blocks->NewTPAt(space, 0), to = blocks->NewTPAt(space + 1, 0);
        typing->RangeValueOf({from, to, 0}, range.Get());
        blocks->FreeTP(from);
        blocks->FreeTP(to);
    } else {
        typing->RangeValueOf({record.range.start, record.range.end, 0}, range.Get());
    }
    // A field that could not be made leaves no space behind.
    auto takeSpaceBack = [&] {
        // A value of -1 means that the field was to replace the user's own characters. Those are
        // not deleted when the call fails.
        if (space < 0) return;
        CTextBlockList* blocks = Text()->TextBlocks();
        const TTextRange typed{blocks->NewTPAt(space, 0), blocks->NewTPAt(space + 1, 0), 0};
        typing->DeleteTyped(typed, false);
        blocks->FreeTP(typed.start);
        blocks->FreeTP(typed.end);
    };
    int32_t answer = 0;
    try {
        // Failure can arrive as an exception or as a negative status, and both take the space
        // back. The undo step is closed only after that, so the typed space and its removal fall
        // into the same step.
        answer = gSpecialFormulaCall(index, text, range.Get());
    } catch (...) {
        takeSpaceBack();
        typing->BreakTypingUndo();
        throw;
    }
    if (answer < 0) takeSpaceBack();
    typing->BreakTypingUndo();
    if (answer < 0) ThrowError(answer);
    ForgetSelectionToken();
    return 0;
}

// Makes one link for each selected range and skips carets. All ranges are checked before the first
// link is made, so a selection that already touches a link fails as a whole with the text
// unchanged.
int32_t CTextSelList::MakeHyperlink(TMessage* message) {
    CMivoComponent* component = Component();
    auto* typing = dynamic_cast<ITypingText*>(component);
    CTPList* tps = TPs();
    if (!typing || !tps) return kStatusNotForThisObject2;
    CHyperLinks* existing =
        dynamic_cast<CHyperLinks*>(typing->TenantsOf(ElementCode(kElemKindHyperLink, 1)));
    std::vector<TTextRange> ranges;
    for (int32_t i = 1; i <= Count(); ++i) {
        const TTextSelection record = RecordAt(i);
        if (IsCaret(tps, record)) continue;
        const TTextRange range{record.range.start, record.range.end, 0};
        // A link is made anew only where none is: its target is changed through its properties.
        if (existing && existing->FindFirstTextElem(range)) ThrowError(kStatusNoRangeSelected);
        ranges.push_back(range);
    }
    if (ranges.empty()) ThrowError(kStatusNoRangeSelected);
    if (message && (message->MessageTag() & kMsgQueryBit)) return 0;
    CHyperLinks* links = CHyperLinks::ListOf(component);
    if (!links) return kStatusNotForThisObject2;
    FlushTyping();
    for (const TTextRange& range : ranges) {
        // Each link gets an undo step of its own, closed at the end of the loop: with three
        // ranges, it takes three undos to remove all the links.
        CUndoWord* undo = typing->BeginTypingUndo(kUndoKindHyperLinkMade, false, &range);
        if (undo) undo->SetRange(range);
        links->MakeLink(range);
        typing->BreakTypingUndo();
    }
    SelectionChanged();
    return kStatusRangeChanged;
}

// Makes an index entry for each selected range and skips carets. The undo support is optional
// here: entries are made even if the component cannot record typing steps.
int32_t CTextSelList::MakeIndexEntries(TMessage* message) {
    CMivoComponent* component = Component();
    auto* owner = dynamic_cast<ITextMarkerOwner*>(component);
    auto* typing = dynamic_cast<ITypingText*>(component);
    CTPList* tps = TPs();
    if (!owner || !tps) return kStatusNotForThisObject2;
    std::vector<TTextRange> ranges;
    for (int32_t i = 1; i <= Count(); ++i) {
        const TTextSelection record = RecordAt(i);
        if (!IsCaret(tps, record)) ranges.push_back({record.range.start, record.range.end, 0});
    }
    if (ranges.empty()) ThrowError(kStatusNoRangeSelected);
    if (message && (message->MessageTag() & kMsgQueryBit)) return 0;
    TempRef<TValue> flag(message ? message->LookupElement(kElemIndexEntryFlag) : nullptr);
    // Any nonzero payload counts as set and is passed on as 1; a missing or empty element gives 0.
    const int32_t given = flag && !flag->IsEmpty() && flag->payload != 0 ? 1 : 0;
    FlushTyping();
    // One step is opened for all the entries, unlike in MakeHyperlink. Each marker that was made
    // is added to it, while a marker of 0 means that no entry was made and adds nothing.
    CUndoWord* undo =
        typing ? typing->BeginTypingUndo(kUndoKindIndexEntries, false, &ranges[0]) : nullptr;
    if (undo) undo->SetRange(ranges[0]);
    for (const TTextRange& range : ranges)
        if (const uint32_t marker = owner->CreateINDEXEntry(range, given, 0))
            if (undo) undo->AddMarkerUndoInfo(marker);
    SelectionChanged();
    return kStatusRangeChanged;
}
