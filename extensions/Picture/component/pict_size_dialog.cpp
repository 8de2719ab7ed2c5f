#include "extensions/Picture/component/pict_size_dialog.h"

#include "components/styles/field_lengths.h"
#include "storage/documents/measure_kind_units.h"

#include "components/component_list/component_list.h"
#include "components/kernel/component_windows.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "desktop/mdi/mdi_frame.h"
#include "desktop/windows/dialog_texts.h"
#include "desktop/windows/modal_window.h"
#include "extensions/Picture/module_entry.h"
#include <functional>
#include "extensions/Picture/component/pict_contents.h"
#include "components/kernel/containers.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_selection.h"
#include "storage/item_addresses/address.h"
#include "extensions/Picture/component/pict_selection.h"
#include "extensions/Picture/component/pict_size_command.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/selections/selection.h"
#include "storage/documents/mivo_document.h"
#include "ui/desktop/desktop.h"
#include "ui/views/windows/window.h"

#include <cmath>
#include <string>

namespace {

constexpr double kFieldOne = 65536.0;
// The largest length a field takes (the picture's own limit is 0x7FFFFFFF in 16.16).
constexpr double kLargestPoints = 32767.0;

int32_t ToFixed(double v) {
    return static_cast<int32_t>(std::lround(v * kFieldOne));
}

void PutText(TRecord* record, uint32_t tag, const std::u16string& text) {
    TSafeObjPtr string(new CStr(text.c_str()));
    TValue value(string.Get(), kCStrClassTag);
    record->SetElement(tag, &value, true);
}

std::u16string TextOf(const TRecord& record, uint32_t tag) {
    TempRef<TValue> value(record.LookupElement(tag));
    if (!value || value->Type() != kCStrClassTag) return std::u16string();
    TempRef<CStr> string(value->AcquireStr());
    return string ? string->ToUTF16() : std::u16string();
}

bool BooleanOf(const TRecord& record, uint32_t tag, bool otherwise) {
    TempRef<TValue> value(record.LookupElement(tag));
    return value && !value->IsEmpty() ? value->GetBoolean() : otherwise;
}

void SetOn(CScreeningPropsCommand* command, uint32_t tag, const TValue& value) {
    const int32_t answer = command->SetProperty(tag, &value, nullptr);
    if (answer < 0) ThrowError(answer);
}

// A field's text changed: its value goes to the command, as a length or as a scale.
void ApplyField(CScreeningPropsCommand* command, const TRecord& shown, const TRecord& confirmed,
                uint32_t tag, bool scaleField) {
    const std::u16string text = TextOf(confirmed, tag);
    if (text == TextOf(shown, tag)) return;
    TPictTypedSize typed;
    const bool horizontal = tag == kPictSizePropWidth || tag == kPictSizePropHScale;
    if (scaleField) {
        // A scale field holds a percentage, with or without its sign.
        TFieldNumber number;
        if (!SplitFieldNumber(text, &number) || (!number.unit.empty() && number.unit != u"%"))
            return; // no number: the value stays
        typed = {number.number / 100.0, true};
    } else if (!PictParseSizeText(text, true, &typed, command->TargetContext(), horizontal)) {
        return;
    }
    if (typed.value > kLargestPoints) ThrowError(kStatusBadParameter);
    if (typed.scale) {
        SetOn(command, horizontal ? kPictSizePropHScale : kPictSizePropVScale,
              TValue(kTypePictScale, uintptr_t(uint32_t(ToFixed(typed.value)))));
        return;
    }
    SetOn(command, horizontal ? kPictSizePropWidth : kPictSizePropHeight,
          TValue(horizontal ? kTypePictHLength : kTypePictVLength,
                 uintptr_t(uint32_t(ToFixed(typed.value)))));
}

CSelection* SelectionOf(CObject* context) {
    if (CObject::IsA(context, kCSelectionClassTag)) return static_cast<CSelection*>(context);
    CContextTarget* target = nullptr;
    if (CObject::IsA(context, kCContextTargetClassTag))
        target = static_cast<CContextTarget*>(context);
    else if (CObject::IsA(context, kCWindowClassTag))
        target = static_cast<CWindow*>(context)->ContextTarget();
    if (target) return target->TopSelection();
    if (!gApplication) return nullptr;
    CObject* current = gApplication->LookupTargeteer(kTargetSelection);
    if (CObject::IsA(current, kCSelectionClassTag)) return static_cast<CSelection*>(current);
    return nullptr;
}

// The document window the user works in, with a reference.
CWindow* FrontDocumentWindow() {
    CObject* window = DefaultTarget();
    if (CObject::IsA(window, kCDesktopClassTag))
        window = static_cast<CDesktop*>(window)->FrontWindow();
    if (CObject::IsA(window, kCMDIFrameClassTag))
        return static_cast<CMDIFrame*>(window)->AcquireActiveWindow();
    if (!CObject::IsA(window, kCWindowClassTag)) return nullptr;
    window->AddRef();
    return static_cast<CWindow*>(window);
}

// The container of the picture that object `object` of the drawing shows; 0 for none.
int32_t FrameContainer(CPictContents* picture, CDrawContents* drawing, int32_t object) {
    CContainers* list = picture->Containers();
    for (int32_t i = 1; list && i <= list->Count(); ++i) {
        if (!list->ElementValid(i)) continue;
        TAddress address;
        list->GetAt(i, &address, nullptr, nullptr, 0, nullptr);
        TToken token;
        address.GetAddressToken(&token);
        int32_t index = 0;
        int16_t part = 0;
        uint16_t subPart = 0;
        if (token.Object() != drawing) continue;
        // A container's part names the object through its tenant entry: the object is found
        // though the code is no direct one.
        drawing->ResolvePartCode(token.PartCode(), &index, &part, &subPart);
        if (index == object) return i;
    }
    return 0;
}

// A frame of a drawing selected as a drawing's object, showing a picture: the picture selected
// in that frame (a new selection, the caller's), so that the picture's commands reach it.
CObject* FramedPictureSelection(CSelection* selection) {
    if (!CObject::IsA(selection, kCDrawSelectionClassTag)) return nullptr;
    auto* objects = static_cast<CDrawSelection*>(selection);
    CDrawContents* drawing = objects->Contents();
    const std::vector<int32_t> selected = objects->Selected();
    if (!drawing || selected.size() != 1) return nullptr;
    auto* picture = dynamic_cast<CPictContents*>(drawing->TenantObjectAt(selected[0]));
    if (!picture || !picture->HasPicture()) return nullptr;
    const int32_t container = FrameContainer(picture, drawing, selected[0]);
    if (container <= 0) return nullptr;
    return new CPictSelection(picture, selection->ContextTarget(), int16_t(container), nullptr);
}

// A picture selection made for a frame (not the window's own): the changes posted to it run
// after the dialog, so it is kept until the next one or the module's end.
CObject* sFrameSelectionKept = nullptr;

} // namespace

void PictKeepFrameSelection(CObject* made) {
    if (made) {
        made->AddRef();
        // It sits in no selection chain, so it watches its picture itself: when the picture
        // goes first (its document closes), the selection forgets it instead of dangling.
        if (CObject::IsA(made, kCPictSelectionClassTag))
            static_cast<CPictSelection*>(made)->SwitchNotifications(true);
    }
    if (sFrameSelectionKept) sFrameSelectionKept->Release();
    sFrameSelectionKept = made;
}

namespace {

// The picture a document window shows as its own.
CPictContents* PictureShownIn(CWindow* window) {
    auto* document = window ? dynamic_cast<CMivoDocument*>(WindowDocument(window)) : nullptr;
    auto* components =
        document ? dynamic_cast<CComponentList*>(document->ComponentList()) : nullptr;
    const auto find = ComponentWindowCalls().findComponentWindow;
    if (!components || !find) return nullptr;
    for (int32_t i = 1; i <= components->Count(); ++i) {
        if (!components->ComponentValid(i)) continue;
        auto* picture = dynamic_cast<CPictContents*>(components->ComponentObjectAt(i));
        if (picture && find(picture) == static_cast<CObject*>(window)) return picture;
    }
    return nullptr;
}

} // namespace

bool PictParseSizeText(const std::u16string& text, bool scalesAllowed, TPictTypedSize* out,
                       CObject* context, bool horizontal) {
    TFieldNumber typed;
    if (!SplitFieldNumber(text, &typed)) return false;
    if (typed.unit == u"%") {
        if (!scalesAllowed) return false;
        *out = {typed.number / 100.0, true};
        return true;
    }
    double points = 0;
    if (!ParseDocumentLength(context, horizontal ? kMeasureHorizontalSize : kMeasureVerticalSize,
                             text, &points))
        return false;
    *out = {points, false};
    return true;
}

std::u16string PictLengthText(int32_t fixedPoints, CObject* context, bool horizontal) {
    return DocumentLengthText(context, horizontal ? kMeasureHorizontalSize : kMeasureVerticalSize,
                              fixedPoints / kFieldOne);
}

std::u16string PictScaleText(int32_t fixedScale) {
    return FieldNumberText(fixedScale / kFieldOne * 100.0) + u" %";
}

TRecord PictSizeRecord(CScreeningPropsCommand* command) {
    TRecord record;
    TValue value;
    if (command->GetProperty(kPictSizePropWidth, &value, nullptr, false) >= 0)
        PutText(&record, kPictSizePropWidth,
                PictLengthText(command->Width(), command->TargetContext(), true));
    if (command->GetProperty(kPictSizePropHeight, &value, nullptr, false) >= 0)
        PutText(&record, kPictSizePropHeight,
                PictLengthText(command->Height(), command->TargetContext(), false));
    for (const uint32_t tag : {kPictSizePropHScale, kPictSizePropVScale}) {
        TValue scale;
        if (command->GetProperty(tag, &scale, nullptr, false) >= 0 && !scale.IsEmpty())
            PutText(&record, tag, PictScaleText(scale.GetFixed()));
    }
    TValue keep(kTypeBoolean, command->KeepsProportions() ? 1u : 0u);
    record.SetElement(kPictSizePropKeep, &keep, true);
    return record;
}

void PictApplySizeRecord(CScreeningPropsCommand* command, const TRecord& shown,
                         const TRecord& confirmed) {
    const bool wasKept = BooleanOf(shown, kPictSizePropKeep, command->KeepsProportions());
    const bool keep = BooleanOf(confirmed, kPictSizePropKeep, wasKept);
    if (keep != wasKept) SetOn(command, kPictSizePropKeep, TValue(kTypeBoolean, keep ? 1u : 0u));
    ApplyField(command, shown, confirmed, kPictSizePropWidth, false);
    ApplyField(command, shown, confirmed, kPictSizePropHeight, false);
    ApplyField(command, shown, confirmed, kPictSizePropHScale, true);
    ApplyField(command, shown, confirmed, kPictSizePropVScale, true);
}

CObject* PictSizeTarget(CObject* context) {
    CSelection* selection = SelectionOf(context);
    if (CObject::IsA(selection, kCPictSelectionClassTag)) {
        auto* pictures = static_cast<CPictSelection*>(selection);
        if (pictures->Picture() && pictures->Picture()->HasPicture()) {
            pictures->AddRef();
            return pictures;
        }
    }
    if (CObject* framed = FramedPictureSelection(selection)) return framed;
    TempRef<CWindow> window;
    if (CObject::IsA(context, kCWindowClassTag)) {
        context->AddRef();
        window.Attach(static_cast<CWindow*>(context));
    } else if (!context) {
        window.Attach(FrontDocumentWindow());
    }
    CPictContents* picture = PictureShownIn(window.Get());
    if (!picture || !picture->HasPicture()) return nullptr;
    picture->AddRef();
    return picture;
}

namespace {

// A picture shown whole in its own window is sized by its natural size: the dialog's prompt
// says so (string 10 of the dialog's list in the place of the prompt).
constexpr uint32_t kPropPictNaturalSize = 0x0170CADA;
constexpr uint32_t kPropPictResolution = 0x0170CAEA;
constexpr uint32_t kPictSizePrompt = 0x017230A7;
constexpr int16_t kPictSizeStrings = 240;
constexpr int32_t kStrWholePicturePrompt = 10;
constexpr Fixed kPictSmallestSide = 4 * 0x10000;

// The picture the target shows whole (its own window: a selection of no frame), or null.
CPictContents* WholePicture(CObject* target) {
    if (CObject::IsA(target, kCPictSelectionClassTag)) {
        auto* selection = static_cast<CPictSelection*>(target);
        return selection->Selected().empty() ? selection->Picture() : nullptr;
    }
    return dynamic_cast<CPictContents*>(target);
}

// A side as typed into its length field or its scale field (a percentage of the side as it
// was); `side` stays when neither changed or holds no number.
void TypedSide(const TRecord& shown, const TRecord& confirmed, uint32_t lengthTag,
               uint32_t scaleTag, bool horizontal, CObject* context, Fixed was, double* side,
               bool* typed) {
    TPictTypedSize size;
    const std::u16string length = TextOf(confirmed, lengthTag);
    const std::u16string scale = TextOf(confirmed, scaleTag);
    if (length != TextOf(shown, lengthTag) &&
        PictParseSizeText(length, true, &size, context, horizontal)) {
        *side = size.scale ? was / kFieldOne * size.value : size.value;
        *typed = true;
        return;
    }
    TFieldNumber number;
    if (scale != TextOf(shown, scaleTag) && SplitFieldNumber(scale, &number) &&
        (number.unit.empty() || number.unit == u"%")) {
        *side = was / kFieldOne * number.number / 100.0;
        *typed = true;
    }
}

} // namespace

TRecord PictWholeSizeRecord(CPictContents* picture, CObject* context) {
    TRecord record;
    TPoint size;
    picture->GetPictureSize(false, &size);
    PutText(&record, kPictSizePropWidth, PictLengthText(size.x, context, true));
    PutText(&record, kPictSizePropHeight, PictLengthText(size.y, context, false));
    PutText(&record, kPictSizePropHScale, PictScaleText(0x10000));
    PutText(&record, kPictSizePropVScale, PictScaleText(0x10000));
    TValue keep(kTypeBoolean, 1u);
    record.SetElement(kPictSizePropKeep, &keep, true);
    return record;
}

bool PictWholeSizeFromRecord(const TRecord& shown, const TRecord& confirmed, const TPoint& was,
                             CObject* context, TPoint* size) {
    double width = was.x / kFieldOne, height = was.y / kFieldOne;
    bool widthTyped = false, heightTyped = false;
    TypedSide(shown, confirmed, kPictSizePropWidth, kPictSizePropHScale, true, context, was.x,
              &width, &widthTyped);
    TypedSide(shown, confirmed, kPictSizePropHeight, kPictSizePropVScale, false, context, was.y,
              &height, &heightTyped);
    if (!widthTyped && !heightTyped) return false;
    // Kept proportions carry the side typed (the width first) to the other one.
    if (BooleanOf(confirmed, kPictSizePropKeep, true) && was.x > 0 && was.y > 0) {
        if (widthTyped)
            height = width * was.y / was.x;
        else
            width = height * was.x / was.y;
    }
    if (width > kLargestPoints || height > kLargestPoints) ThrowError(kStatusBadParameter);
    const TPoint wanted(ToFixed(width), ToFixed(height));
    if (wanted.x < kPictSmallestSide || wanted.y < kPictSmallestSide)
        ThrowError(kStatusBadParameter);
    *size = wanted;
    return !(wanted == was);
}

void PictSendWholeSize(CScreeningPropsCommand* command, CPictContents* whole, const TPoint& size) {
    TPoint was;
    whole->GetPictureSize(false, &was);
    if (was.x <= 0 || was.y <= 0 || size.x <= 0 || size.y <= 0) ThrowError(kStatusBadParameter);
    // Sent as the size fields send theirs: through the target, one undoable step. A
    // picture of pixels keeps them: its resolution follows its new size.
    TUndoGroup step;
    TPoint resolution;
    whole->GetPictureResolution(&resolution);
    if (resolution.x > 0 && resolution.y > 0) {
        const TPoint dense(ToFixed(double(resolution.x) / kFieldOne * was.x / size.x),
                           ToFixed(double(resolution.y) / kFieldOne * was.y / size.y));
        const TValue value(kTypePoint, &dense, sizeof dense, false);
        command->Target().SendValue(kPropPictResolution, &value, true, false, command,
                                    kPostRecord | kPostWhileModal);
    }
    const TValue value(kTypePoint, &size, sizeof size, false);
    command->Target().SendValue(kPropPictNaturalSize, &value, true, false, command,
                                kPostRecord | kPostWhileModal);
}

CScreeningPropsCommand* PictNewSizeCommand(CObject* target) {
    auto* command =
        new CScreeningPropsCommand(target, nullptr, kPictSizePropWidth, kPropCmdRecordable);
    // The changes go to the object itself, not to what its own token names.
    const TToken own(target, nullptr);
    command->SetTarget(target, &own, 0);
    command->Setup(nullptr, 0);
    return command;
}

bool PictAskFrameSize(CObject* target, const std::function<bool(TRecord*)>& ask) {
    TempRef<CScreeningPropsCommand> command(PictNewSizeCommand(target));
    TRecord answers = PictSizeRecord(command.Get());
    // A refused try has set part of what was typed on its command: the next one starts afresh,
    // from the picture as it is, and compares with what that shows.
    const bool taken = AskUntilTaken([&] { return ask(&answers); },
                                     [&] {
                                         command.Attach(PictNewSizeCommand(target));
                                         PictApplySizeRecord(
                                             command.Get(), PictSizeRecord(command.Get()), answers);
                                     });
    if (taken) command->Perform(nullptr, nullptr, kPictSizePerformSend, 0);
    return taken;
}

int32_t PictSizeDialogMessage(TMessage* request, CObject* context) {
    TempRef<CObject> held(PictSizeTarget(context));
    CObject* target = held.Get();
    if (!target || !gApplication) return kStatusNotAvailable;
    TempRef<CScreeningPropsCommand> command(PictNewSizeCommand(target));
    CPictContents* whole = WholePicture(target);
    if ((!command->Valid() || !command->HasNaturalSize()) && whole && whole->HasPicture()) {
        // Shown whole in its own window: the picture's natural size is what it is shown at.
        if (request && request->IsQuery()) return 0;
        whole->AddRef();
        TempRef<CPictContents> hold(whole);
        TPoint was;
        whole->GetPictureSize(false, &was);
        const TRecord shown = PictWholeSizeRecord(whole, nullptr);
        TRecord answers = PictWholeSizeRecord(whole, nullptr);
        const std::function<void(CWindow*)> prepare = [](CWindow* window) {
            const TDialogText prompt{kPictSizePrompt, kStrWholePicturePrompt};
            SetDialogTexts(window, kPictSizeStrings, PictModuleDomain(), &prompt, 1);
        };
        // A size refused (none, too small or too large) is told and asked again as typed.
        AskUntilTaken(
            [&] {
                return AskWithWindow(kPictSizeDialog, nullptr, target, &answers, nullptr,
                                     &prepare) != kModalCancelAnswer;
            },
            [&] {
                TPoint size;
                if (PictWholeSizeFromRecord(shown, answers, was, nullptr, &size))
                    PictSendWholeSize(command.Get(), whole, size);
            });
        return 0;
    }
    if (!command->Valid() || !command->HasNaturalSize()) return kStatusNotAvailable;
    if (request && request->IsQuery()) return 0;
    const bool taken = PictAskFrameSize(target, [target](TRecord* answers) {
        return AskWithWindow(kPictSizeDialog, nullptr, target, answers) != kModalCancelAnswer;
    });
    if (!taken) return 0;
    if (target != SelectionOf(context) && CObject::IsA(target, kCPictSelectionClassTag))
        PictKeepFrameSelection(target);
    return 0;
}

void PictForgetFrameSelection() {
    PictKeepFrameSelection(nullptr);
}

namespace {

void SizeDialogHandler(TMessage* message, uint32_t) {
    const int32_t answer = PictSizeDialogMessage(message, nullptr);
    if (answer < 0) ThrowError(answer);
}

TMsgReg sSizeDialogMessage(kMsgPictSizeDialog, &SizeDialogHandler);
TMsgReg sSizeDialogQuery(kMsgPictSizeDialog | kMsgQueryBit, &SizeDialogHandler);

} // namespace
