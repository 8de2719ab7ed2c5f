/*
 * Writes a button component as HTML form controls, either into the stream of a page being written
 * or as a page of its own. A message's token is resolved to the button, `TButtonFacts` reads its
 * properties once, and both the alignment answer and the body are made from those facts.
 * `WriteBody` picks the control by kind: check box and radio labels go through the text writer,
 * which gets the item texts run by run from `XButtonTextAccess`, while push and pop-up texts are
 * escaped straight into the markup.
 */
#include "extensions/ZHQ/exporters/button_export.h"

#include "extensions/ZHQ/exporters/exporter_registration.h"
#include "text/styles/text_styles.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "extensions/Button/contents/button_contents.h"
#include "extensions/ZHQ/elements/translate_elements.h"
#include "extensions/ZHQ/boxes/css_boxes.h"
#include "extensions/ZHQ/elements/translator_element.h"
#include "extensions/ZHQ/session/html_export_session.h"
#include "transfer/translators/mivo_docu_translator.h"
#include "extensions/ZHQ/text/html_text_writer.h"
#include "graphics/values/matrix.h"
#include "runtime/application/selections/selection.h"
#include "storage/documents/mivo_document.h"
#include "transfer/files/file_spec.h"

#include <algorithm>

namespace ZHQ {

TClass CZHQButtonExport::sClass(kCZHQButtonExportClassTag, kCHTMLTranslatorClassTag, 0,
                                &CZHQButtonExport::RegisterClass);

namespace {

constexpr uint32_t kButtonWhereMask = 0xC00;
constexpr uint32_t kButtonWholePage = 0x800;
// The markup list's entries of the controls, and the button word list's.
enum : int32_t {
    kMarkupName = 14,
    kMarkupBreak = 60,
    kMarkupForm = 85,
    kMarkupInput = 119,
    kMarkupChecked = 120,
    kMarkupType = 129,
    kMarkupValue = 130,
    kMarkupOption = 168,
    kMarkupSelected = 169,
    kMarkupSelect = 179,
    kWordPush = 1,
    kWordRadio = 3,
    kWordCheckBox = 5
};
// A radio group laid out in rows breaks where the next item starts lower; one laid out in one
// row never breaks.
constexpr int16_t kLayoutRows = kBtLayouterAuto;
constexpr int16_t kLayoutOneRow = kBtLayouterLast;
constexpr int16_t kMatrixMostScaling = 2;
// The container boxes' alignment codes the button answers (none is kZHQAlignNone).
constexpr int32_t kAlignStart = 1;
constexpr int32_t kAlignCentre = 2;
constexpr int32_t kAlignEnd = 3;

// The button the token names (a selection stands for its piece), null for anything else.
CObject* ButtonOf(const TValue* token) {
    return ExportedThingOfClass(token, kCButtonContentsClassTag);
}

// Both answers are set whatever the token names: a thing that is no button, or a kind without
// alignment, gives kZHQAlignNone in both directions, so the asker finds an element either way.
uintptr_t ButtonAlignmentHandler(CObject*, TMessage* message) {
    TempRef<TValue> token(message->LookupElement(kElemTranslateSourceToken));
    TButtonFacts button;
    // A refused object leaves the facts as they were, so the kind is set to 0 here, which
    // `Alignment` answers with none.
    if (!button.Read(ButtonOf(token.Get()))) button.kind = 0;
    int32_t horizontal = kZHQAlignNone;
    int32_t vertical = kZHQAlignNone;
    CZHQButtonExport::Alignment(button, &horizontal, &vertical);
    TValue across(kTypeEnumeration, uint32_t(horizontal));
    TValue down(kTypeEnumeration, uint32_t(vertical));
    message->SetElement(kElemZHQAlignHorizontal, &across, true);
    message->SetElement(kElemZHQAlignVertical, &down, true);
    return 0;
}

// Item numbers start at 1, as in the title list: with two items, 1 and 2 give a text, 0 and 3 an
// empty string. A push button without titles thus still gets its control.
std::u16string ItemText(const TButtonFacts& button, int32_t n) {
    return n >= 1 && n <= static_cast<int32_t>(button.items.size())
               ? button.items[static_cast<size_t>(n - 1)]
               : std::u16string();
}

// The opening of an input control: its type attribute up to the word.
std::string InputOpen(int32_t word) {
    return CHTMLTranslator::Markup(kMarkupTagOpen) + CHTMLTranslator::Markup(kMarkupInput) +
           CHTMLTranslator::Markup(kMarkupType) + CHTMLTranslator::ListText(kZHQButtonList, word);
}

// `item` must be 1 or more to write one label, since the access takes 0 as all the items.
void WriteLabel(const TButtonFacts& button, int32_t item, TStream* stream, int32_t scale) {
    TempRef<XButtonTextAccess> access(new XButtonTextAccess(button, item));
    THTMLTextWriter writer(access.Get(), button.button->MivoDocument(), scale);
    writer.Write(stream);
}

} // namespace

// ---- the text access over the item texts ----

bool TButtonFacts::Read(CObject* object) {
    // On false nothing has been changed. Past this test the read succeeds even when properties are
    // missing; each then falls back to 0 or an empty list, which also clears what an earlier
    // `Read` left.
    if (!CObject::IsA(object, kCButtonContentsClassTag)) return false;
    button = static_cast<CMivoComponent*>(object);
    TValue kindCode;
    // The kind is the place of the code in kBtKindCodes, counted from 1: a code found at index 2
    // gives kind 3. A code that is not in the table leaves 0, for which `WriteBody` writes
    // nothing.
    kind = 0;
    if (object->GetProperty(kPropBtKind, &kindCode, nullptr, false) >= 0)
        for (size_t i = 0; i < std::size(kBtKindCodes); ++i)
            if (static_cast<uint32_t>(kindCode.payload) == kBtKindCodes[i])
                kind = static_cast<int16_t>(i + 1);
    items.clear();
    TValue titles;
    if (object->GetProperty(kPropBtTitleList, &titles, nullptr, false) >= 0)
        if (auto* list = dynamic_cast<CStrList*>(titles.ObjectPayload()))
            for (int32_t n = 1; n <= list->Count(); ++n) {
                TempRef<CStr> text(new CStr(u""));
                list->GetAt(n, text.Get());
                items.push_back(text->ToUTF16());
            }
    value = 0;
    TValue current;
    if (object->GetProperty(kPropBtValue, &current, nullptr, false) >= 0 && !current.IsEmpty()) {
        if (current.Type() == kCStrClassTag) {
            // A value kept as text names the item of that text.
            TempRef<CStr> text(current.AcquireStr());
            const std::u16string wanted = text ? text->ToUTF16() : std::u16string();
            // With items A, B and C the value B becomes 2, so later code compares numbers alone. A
            // text that matches no item leaves 0, which is no item's number; of equal texts the
            // first wins.
            for (size_t i = 0; i < items.size(); ++i)
                if (items[i] == wanted) {
                    value = static_cast<int32_t>(i + 1);
                    break;
                }
        } else {
            value = current.GetInt32();
        }
    }
    TValue arrangement;
    layout = object->GetProperty(kPropBtLayouter, &arrangement, nullptr, false) >= 0
                 ? static_cast<int16_t>(arrangement.payload)
                 : 0;
    // Radio buttons have no alignment of their own (they answer none).
    TValue across;
    alignment = object->GetProperty(kPropBtAlignment, &across, nullptr, false) >= 0
                    ? static_cast<uint32_t>(across.payload)
                    : 0;
    return true;
}

// Items are runs numbered from 1. Item 3 gives `first` and `last` 3 and `current` 2, so the first
// `NextRun` steps onto 3 and the second answers false. Item 0 spans the whole list, and with an
// empty list there is no run. `current` is computed from `first`, so `first` has to be declared
// ahead of it in the class.
XButtonTextAccess::XButtonTextAccess(const TButtonFacts& facts, int32_t item)
    : button(facts.button), items(facts.items), first(item > 0 ? item : 1),
      last(item > 0 ? item : static_cast<int32_t>(facts.items.size())), current(first - 1) {
    // Held until the destructor, because `AcquireCharStyle` asks the button for its document.
    button->AddRef();
}

XButtonTextAccess::~XButtonTextAccess() {
    button->Release();
}

int32_t XButtonTextAccess::Release() {
    // The count is tested before it is lowered; after the delete no member may be touched, so 0 is
    // returned as a constant.
    if (refCount == 1) {
        delete this;
        return 0;
    }
    return --refCount;
}

IVLUnknown* XButtonTextAccess::AcquireInterface(const TGUID& iid) {
    // Each interface is a base with a pointer of its own, so the cast has to name the one asked
    // for. IID_IVLUnknown is answered through the text access base, which gives the object one
    // identity.
    if (iid == IID_IVLUnknown || iid == IID_ISorvexTextAccess) {
        AddRef();
        return static_cast<ISorvexTextAccess*>(this);
    }
    if (iid == IID_IVLTextAccessStyleInfo) {
        AddRef();
        return static_cast<IVLTextAccessStyleInfo*>(this);
    }
    return nullptr;
}

void XButtonTextAccess::Reset() {
    current = first - 1;
    position = 0;
}

bool XButtonTextAccess::NextRun() {
    if (current >= last) return false;
    ++current;
    position = 0;
    return true;
}

// Empty before the first `NextRun` and for an item above the list, so a check box without titles
// can ask for label 1 and get a run of length 0.
std::u16string XButtonTextAccess::CurrentText() const {
    return current >= first && current <= last && current <= static_cast<int32_t>(items.size())
               ? items[static_cast<size_t>(current - 1)]
               : std::u16string();
}

int32_t XButtonTextAccess::RunLength() {
    return static_cast<int32_t>(CurrentText().size());
}

int32_t XButtonTextAccess::GetCharacters(char16_t* buffer, int32_t most) {
    const std::u16string text = CurrentText();
    // With 5 characters and position 3, a request for 10 copies 2 and the next one copies 0; a
    // negative request copies none. `Reset` and `NextRun` put the position back to 0, so it does
    // not carry over into another item's text.
    const int32_t left = std::max<int32_t>(static_cast<int32_t>(text.size()) - position, 0);
    const int32_t n = std::clamp(most, 0, left);
    std::copy_n(text.data() + position, n, buffer);
    position += n;
    return n;
}

int32_t XButtonTextAccess::AcquireCharStyle(CDocument*) {
    CMivoDocument* document = button->MivoDocument();
    CTextStyles* styles = document ? document->TextStyles() : nullptr;
    if (!styles) return 0;
    // Runs have no style of their own and take the document's default. An index of 0 or below is
    // returned without the `UseFreeAt` call.
    const int32_t index = styles->DefaultCharStyle();
    if (index > 0) styles->UseFreeAt(index, true);
    return index;
}

// ---- the exporter ----

void CZHQButtonExport::RegisterClass() {
    RegisterWebExporter<CZHQButtonExport>(&sClass);
    RegisterMessageMethod(&sClass, kMsgZHQAlignment, &ButtonAlignmentHandler);
}

uint16_t CZHQButtonExport::SelectedByUser(bool selected, CObject* dialog, uint32_t changedProperty,
                                          const TRecord* record, const TMatchParams*) {
    SelectWithModeDescription(selected, dialog, changedProperty, record);
    return 0;
}

void CZHQButtonExport::Alignment(const TButtonFacts& button, int32_t* horizontal,
                                 int32_t* vertical) {
    *horizontal = *vertical = kZHQAlignNone;
    // Kind 0, from an unknown code, leaves here together with the radio buttons. For the other
    // kinds an alignment that is neither left nor right becomes centre.
    if (button.kind < kBtKindPush || button.kind == kBtKindRadio) return;
    *horizontal = button.alignment == kBtAlignLeft    ? kAlignStart
                  : button.alignment == kBtAlignRight ? kAlignEnd
                                                      : kAlignCentre;
    *vertical = kAlignCentre;
}

bool CZHQButtonExport::CanWriteHTML(const TMessage* message) {
    TSMatrix matrix;
    // A message without a transformation passes. Otherwise both scales must be equal, because
    // `WriteBody` takes a single one: 0x18000 across and down passes, 0x18000 by 0x10000 does not.
    if (TransformationElement(message, &matrix) &&
        (matrix.complexity > kMatrixMostScaling || matrix.a != matrix.d))
        return false;
    TempRef<TValue> flow(const_cast<TMessage*>(message)->LookupElement(kElemZHQTextFlowAddress));
    if (!flow) return true;
    // A message with a text-flow container is accepted in the absolute mode only. The note is
    // added by the query itself, before anything is written.
    if (Options().exportMode != kZHQModeAbsolute) return false;
    AddNote(kNoteZHQOverlappedButton);
    return true;
}

void CZHQButtonExport::WriteBody(const TButtonFacts& button, TStream* stream, int32_t scale) {
    const int16_t kind = button.kind;
    // This range test lets the switch below treat its default as the pop-up menu. It stands ahead
    // of the form tag, so an unknown kind leaves no empty form in the page.
    if (kind < kBtKindPush || kind > kBtKindPopup) return;
    WriteMarkup(stream, {kMarkupTagOpen, kMarkupForm, kMarkupTagClose}, true);
    const auto count = static_cast<int32_t>(button.items.size());
    switch (kind) {
    case kBtKindPush:
        WriteText(stream,
                  InputOpen(kWordPush) + Markup(kMarkupValue) + EscapeText(ItemText(button, 1)) +
                      "\"" + Markup(kMarkupTagClose),
                  true);
        break;
    case kBtKindCheckBox:
        // Any value other than 0 counts as checked, not just 1.
        WriteText(stream,
                  InputOpen(kWordCheckBox) + (button.value != 0 ? Markup(kMarkupChecked) : "") +
                      Markup(kMarkupTagClose),
                  true);
        WriteLabel(button, 1, stream, scale);
        break;
    case kBtKindRadio: {
        const int16_t layout = button.layout;
        for (int32_t n = 1; n <= count; ++n) {
            // The radio buttons share one name, which makes a browser allow a single choice among
            // them; the form around each group keeps two groups on one page apart. A value of 0
            // leaves them all unchecked.
            WriteText(
                stream,
                InputOpen(kWordRadio) + Markup(kMarkupName) + ListText(kZHQButtonList, kWordRadio) +
                    (n == button.value ? Markup(kMarkupChecked) : "") + Markup(kMarkupTagClose),
                false);
            WriteLabel(button, n, stream, scale);
            WriteText(stream, "", true);
            // Rows of items break where the next item starts lower; the item places are not
            // given by the button, so rows write no breaks.
            const bool breakDue = layout != kLayoutOneRow && layout != kLayoutRows;
            // Any layout besides the two named gets a break after each item, the last one
            // included.
            if (breakDue)
                WriteMarkup(stream, {kMarkupTagOpen, kMarkupBreak, kMarkupTagClose}, true);
        }
        break;
    }
    default: // the pop-up menu
        WriteMarkup(stream, {kMarkupTagOpen, kMarkupSelect, kMarkupTagClose}, true);
        // Item texts go straight into the markup here, so they have to be escaped. A value outside
        // 1 to `count` marks no option as selected.
        for (int32_t n = 1; n <= count; ++n)
            WriteText(stream,
                      Markup(kMarkupTagOpen) + Markup(kMarkupOption) +
                          (n == button.value ? Markup(kMarkupSelected) : "") +
                          Markup(kMarkupTagClose) + EscapeText(ItemText(button, n)) +
                          Markup(kMarkupEndTagOpen) + Markup(kMarkupOption) +
                          Markup(kMarkupTagClose),
                      true);
        WriteMarkup(stream, {kMarkupEndTagOpen, kMarkupSelect, kMarkupTagClose}, true);
        break;
    }
    WriteMarkup(stream, {kMarkupEndTagOpen, kMarkupForm, kMarkupTagClose}, true);
}

int32_t CZHQButtonExport::Translate(TMessage* message) {
    TempRef<TValue> flags(message->LookupElement(kElemTranslateFlags));
    // Both bits of the mask count: the inline mode 0x1400 gives 0x400, which is not the whole-page
    // value 0x800, so the body goes into the message's stream. Missing flags give 0 and take the
    // same way.
    const uint32_t where = flags ? static_cast<uint32_t>(flags->GetInt32()) & kButtonWhereMask : 0;
    TempRef<TValue> token(message->LookupElement(kElemTranslateSourceToken));
    TButtonFacts facts;
    if (!facts.Read(ButtonOf(token.Get()))) ThrowError(kStatusNothingExportable);
    CMivoComponent* button = facts.button;
    // The facts took no reference, so one is added here and handed to `held`, which lets it go on
    // each way out, a thrown error included.
    button->AddRef();
    TempRef<CMivoComponent> held(button);
    // Scale 1.0 in 16.16, set anew on each call so that a scale from an earlier translation does
    // not carry over to a message without a transformation.
    horizontalScale = verticalScale = 0x10000;
    TSMatrix matrix;
    if (TransformationElement(message, &matrix)) {
        horizontalScale = matrix.a;
        verticalScale = matrix.d;
    }
    if (where != kButtonWholePage) {
        TempRef<TStream> stream(AcquireMessageStream(message));
        WriteBody(facts, stream.Get(), horizontalScale);
        return 0;
    }
    TFileSpec file = MessageFile(message);
    ResetExport(message);
    // This gets the address of the file spec and may change it, so the current output file is set
    // from it only afterwards.
    PrepareOutputFile(&file, button, nullptr);
    SetCurrentOutputFile(file);
    // The body goes into a temporary stream first, so an error thrown by `WriteBody` comes before
    // `WriteWholePage` is reached.
    TempRef<TTempStream> body(new TTempStream());
    WriteBody(facts, body.Get(), horizontalScale);
    TempRef<CStr> title(PageTitle(button, nullptr, file));
    WriteWholePage(&file, button->MivoDocument(), title.Get(), body.Get());
    body->Close();
    ShowNotes(false);
    return 0;
}

} // namespace ZHQ
