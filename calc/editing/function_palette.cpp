#include "calc/editing/function_palette.h"

#include "calc/editing/formula_command.h"
#include "calc/functions/function_category_list.h"
#include "calc/functions/function_group.h"
#include "calc/functions/function_name_list.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/lists/ind_list.h"
#include "core/numeric/fixed_point.h"
#include "core/numeric/platform_wrappers.h"
#include "core/strings/string_list.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "ui/tree_list/acta.h"
#include "ui/tree_list/acta_selection.h"
#include "ui/tree_list/acta_wrapper.h"
#include "ui/palettes/palette_content.h"
#include "ui/tree_list/std_acta_node.h"
#include "ui/views/controls/controls.h"
#include "ui/views/windows/window.h"

TClass CFunctionPalette::sClass(kCFunctionPaletteClassTag, kCObjectClassTag, 0,
                                &CFunctionPalette::RegisterClass);

namespace {

// The palette's strings: its Insert button's title.
constexpr int32_t kStringInsert = 1;
// The call of the first form: the function's name with its arguments, the first selected.
constexpr int32_t kFirstCallForm = 1;
constexpr uint16_t kFindShownOnly = 0;
// The texts and the Insert button below the lists: their tops, heights and margins.
constexpr int32_t kMargin = 8;
constexpr int32_t kCallTop = 226;
constexpr int32_t kCallHeight = 18;
constexpr int32_t kDescriptionTop = 246;
constexpr int32_t kDescriptionHeight = 40;
constexpr int32_t kButtonHeight = 24;
constexpr int32_t kButtonWidth = 88;

CFunctionPalette* sOpen = nullptr;

void Report(CException* e) {
    if (gApplication && gApplication->MsgDispatcher())
        gApplication->MsgDispatcher()->PostException(e, nullptr);
    else
        e->Release();
}

uintptr_t PaletteChangedHandler(CObject* self, TMessage*, CObject* sender, uintptr_t notice) {
    return static_cast<uintptr_t>(
        static_cast<uint32_t>(static_cast<CFunctionPalette*>(self)->ChangedNotification(
            sender, static_cast<uint32_t>(notice))));
}

CActa* ListIn(CView* host, uint32_t tag) {
    CView* found = host->FindSubViewWithTag(tag, nullptr, kFindShownOnly);
    return CObject::IsA(found, kCActaWrapperClassTag) ? static_cast<CActaWrapper*>(found)->Acta()
                                                      : nullptr;
}

// The single selected row of a list's root, 0 without one.
int32_t SelectedRow(CActa* acta) {
    return acta ? acta->SelectedRootRow() : 0;
}

void SelectRow(CActa* acta, int32_t row) {
    CActaNode* root = acta ? acta->Root() : nullptr;
    CActaSelection* selection = acta ? acta->Selection() : nullptr;
    if (!root || !selection || row < 1 || row > root->TopicCount()) return;
    selection->DeSelect(nullptr);
    selection->AddToSelection(root, row, false);
    root->ScrollIntoView(row);
}

void ShowRows(CActa* acta, CObject* rows) {
    TempRef<CStdActaNode> root(new CStdActaNode(acta, rows, 0));
    root->SetSubTreeMode(kSubTreeModeFlat);
    acta->SetRoot(root.Get());
}

// The first string of an answer that is one string or a list of them.
CStr FirstString(const TValue& answer) {
    CStr text;
    if (answer.IsEmpty()) return text;
    TempRef<CStr> string;
    if (TValueList::CountOf(&answer) > 0) {
        TempRef<TValue> first(
            static_cast<const TValueList&>(static_cast<const TSimpleValue&>(answer)).NthElement(1));
        if (first) string.Attach(first->AcquireStr());
    } else {
        string.Attach(answer.AcquireStr());
    }
    if (string) text = *string.Get();
    return text;
}

CStr PaletteText(int32_t index) {
    CStr text;
    TStringList(kStrListFunctionPalette, nullptr).GetString(index, &text);
    return text;
}

// The palette's Insert button.
class CFunctionInsertButton final : public CPushButton {
public:
    CFunctionInsertButton(CView* host, const TRect& frame, const CStr& title,
                          CFunctionPalette* palette_)
        : CPushButton(nullptr, host, &frame, 0, nullptr, 0, &title, 0, 0, 0), palette(palette_) {
        palette->AddRef();
    }
    ~CFunctionInsertButton() override { palette->Release(); }
    void Press(bool) override {
        TempRef<CFunctionPalette> hold(palette);
        palette->AddRef();
        try {
            if (palette->Insert() < 0) VHBeep();
        } catch (CException* e) {
            Report(e);
        }
    }

private:
    CFunctionPalette* palette; // counted
};

// The field of the active formula command (the formula line of the sheet window in front),
// whether or not the field has the focus; null without one, and while another window is in
// front (a sheet framed on its page is no cell of that line). Looked up without opening the
// formula palette: a menu's query must not open a window.
CFormulaEdit* ActiveFormulaField() {
    CObject* active = gApplication
                          ? gApplication->CApplication::LookupTargeteer(kCFormulaCommandClassTag)
                          : nullptr;
    CFormulaCommand* command = CObject::IsA(active, kCFormulaCommandClassTag)
                                   ? static_cast<CFormulaCommand*>(active)
                                   : nullptr;
    return command && command->Follows(nullptr) ? command->Field() : nullptr;
}

// The Sheet menu's Insert Function… goes to the active formula command's field.
void InsertFunctionMessage(TMessage* message, uint32_t) {
    CFormulaEdit* field = ActiveFormulaField();
    if (!field) ThrowError(message->IsQuery() ? kStatusNotAvailable : kStatusNotHandled);
    TempRef<CFormulaEdit> hold(field);
    field->AddRef();
    const int32_t status = field->Message(message);
    if (status < 0) ThrowError(status);
}

TMsgReg sInsertFunctionDispatch(kMsgInsertFunction, &InsertFunctionMessage);
// The menu asks first: offered only where a formula line would take the function.
TMsgReg sInsertFunctionQuery(kMsgInsertFunction | kMsgQueryBit, &InsertFunctionMessage);

// A double click on a function in the open palette.
void PaletteInsertMessage(TMessage* message, uint32_t) {
    if (!sOpen) ThrowError(kStatusNotHandled);
    if (message->IsQuery()) return;
    TempRef<CFunctionPalette> hold(sOpen);
    sOpen->AddRef();
    const int32_t status = sOpen->Insert();
    if (status < 0) ThrowError(status);
}

TMsgReg sPaletteInsertDispatch(kMsgFunctionPaletteInsert, &PaletteInsertMessage);

// Puts the call and description texts and the Insert button below the lists of `host` (its
// window or the palette service's content) and makes the palette, the open one from now on,
// with its first category chosen.
void BuildFunctionPalette(CView* host, CFormulaEdit* field) {
    CActa* categories = ListIn(host, kFunctionCategoryViewTag);
    CActa* functions = ListIn(host, kFunctionNameViewTag);
    if (!categories || !functions) ThrowError(kStatusMissing);
    const TRect bounds = host->Bounds();
    const int32_t width = FixedRound(bounds.right - bounds.left);
    const int32_t height = FixedRound(bounds.bottom - bounds.top);
    const TRect callFrame{IntToFixed(kMargin), IntToFixed(kCallTop), IntToFixed(width - kMargin),
                          IntToFixed(kCallTop + kCallHeight)};
    const TRect descriptionFrame{IntToFixed(kMargin), IntToFixed(kDescriptionTop),
                                 IntToFixed(width - kMargin),
                                 IntToFixed(kDescriptionTop + kDescriptionHeight)};
    const CStr none;
    TempRef<CStaticText> call(new CStaticText(nullptr, host, &callFrame, 0, &none, 0, 0, 0, 0));
    TempRef<CStaticText> description(
        new CStaticText(nullptr, host, &descriptionFrame, 0, &none, 0, 0, 0, 0));
    TempRef<CFunctionPalette> palette(
        new CFunctionPalette(host, categories, functions, call.Get(), description.Get()));
    palette->SetField(field);
    const int32_t top = height - kMargin - kButtonHeight;
    const TRect buttonFrame{IntToFixed(width - kMargin - kButtonWidth), IntToFixed(top),
                            IntToFixed(width - kMargin), IntToFixed(top + kButtonHeight)};
    TempRef<CFunctionInsertButton> button(
        new CFunctionInsertButton(host, buttonFrame, PaletteText(kStringInsert), palette.Get()));
    sOpen = palette.Get();
    palette->SelectCategory(1);
}

// The palette as the palette service floats and docks it: the views of its window template,
// titled by string 80 of list 71 as the template names it, first where the template puts its
// window and at its size; it docks on the right, with a caption of its own, as its lists keep
// a selection of their own.
constexpr int32_t kStrFunctionPaletteTitle = 80;
constexpr int32_t kFunctionPaletteLeft = 260;
constexpr int32_t kFunctionPaletteTop = 160;
constexpr int32_t kFunctionPaletteWidth = 440;
constexpr int32_t kFunctionPaletteHeight = 330;

CView* MakeFunctionPaletteContent(int32_t) {
    TempRef<CView> content(MakeContentFromWindowTemplate(kFunctionPaletteTemplate));
    try {
        BuildFunctionPalette(content.Get(), nullptr);
    } catch (...) {
        sOpen = nullptr;
        throw;
    }
    return content.Forget(); // the creation reference is the caller's
}

// The content is going: it is no longer the open palette, though its button may hold it a
// little longer.
void FunctionPaletteGone(CView* content) {
    if (sOpen && sOpen->Host() == content) sOpen = nullptr;
}

const bool sFunctionPaletteDescribed = [] {
    TPaletteDescription description;
    description.tag = kFunctionPaletteTemplate;
    // Its flags (dock site, docked, caption) and its place in the palette list come
    // from its palette resource, which the palette service reads; its size is its content's.
    description.left = kFunctionPaletteLeft;
    description.top = kFunctionPaletteTop;
    description.width = kFunctionPaletteWidth;
    description.height = kFunctionPaletteHeight;
    description.titleString = kStrFunctionPaletteTitle;
    description.makeContent = &MakeFunctionPaletteContent;
    description.gone = &FunctionPaletteGone;
    RegisterPaletteDescription(description);
    return true;
}();

} // namespace

void CFunctionPalette::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CFunctionPalette), nullptr);
    const int32_t at = RegisterMessageMethod(&sClass, kMsgChanged, &PaletteChangedHandler);
    AddParameter(&sClass, at, kParamSender, kTypeObjectPtr, 0, sizeof(void*), 0);
    AddParameter(&sClass, at, kElemDirectObject, kTypeTag, kParamOptional, 4, 0);
}

CFunctionPalette::CFunctionPalette(CView* host_, CActa* categories_, CActa* functions_,
                                   CStaticText* call_, CStaticText* description_)
    : host(host_), categories(categories_), functions(functions_), call(call_),
      description(description_) {
    if (!categories || !functions || !call || !description) ThrowError(kStatusMissing);
    categories->AddRef();
    functions->AddRef();
    call->AddRef();
    description->AddRef();
    ShowRows(categories, CFunctionCategoryList::Complete());
    categories->AddObserver(this);
    functions->AddObserver(this);
    functions->SetDoubleClickMessage(kMsgFunctionPaletteInsert);
}

CFunctionPalette::~CFunctionPalette() {
    if (sOpen == this) sOpen = nullptr;
    categories->RemoveObserver(this);
    functions->RemoveObserver(this);
    categories->Release();
    functions->Release();
    call->Release();
    description->Release();
    if (functionList) functionList->Release();
    SetField(nullptr);
}

CFormulaEdit* CFunctionPalette::Field() const {
    CObject* alive = field ? CObject::TestZombie(field) : nullptr;
    // A palette that stays open (docked, or restored at start-up) serves the formula line in
    // front once its own field is gone.
    return alive ? static_cast<CFormulaEdit*>(alive) : ActiveFormulaField();
}

void CFunctionPalette::SetField(CFormulaEdit* edit) {
    if (edit == field) return;
    if (field) CObject::ZombieFree(field);
    field = edit;
    if (field) field->ZombieHold();
}

int32_t CFunctionPalette::SelectedCategory() const {
    return SelectedRow(categories);
}

int32_t CFunctionPalette::SelectedFunction() const {
    return functionList ? SelectedRow(functions) : 0;
}

void CFunctionPalette::SelectCategory(int32_t position) {
    SelectRow(categories, position);
    // The list follows even when the selection reports no change.
    ShowCategory();
}

void CFunctionPalette::SelectFunction(int32_t row) {
    SelectRow(functions, row);
    ShowFunction();
}

CStr CFunctionPalette::FunctionName(int32_t row) const {
    CStr name;
    if (!functionList) return name;
    TValue answer;
    const TValue at(kTypeIndex, static_cast<uint32_t>(row));
    if (functionList->GetProperty(kPropElementName, &answer, &at, false) >= 0)
        name = FirstString(answer);
    return name;
}

bool CFunctionPalette::SelectedToken(TToken* out) const {
    const int32_t row = SelectedFunction();
    if (!row) return false;
    TValue answer;
    const TValue at(kTypeIndex, static_cast<uint32_t>(row));
    if (functionList->GetProperty(kPropFunctionToken, &answer, &at, false) < 0) return false;
    // The token answered alone or as the first of a list.
    TempRef<TValue> first;
    const TValue* token = &answer;
    if (!TToken::IsToken(token) && TValueList::CountOf(token) > 0) {
        first.Attach(
            static_cast<const TValueList&>(static_cast<const TSimpleValue&>(answer)).NthElement(1));
        token = first.Get();
    }
    if (!token || !TToken::IsToken(token)) return false;
    *out = static_cast<const TToken&>(static_cast<const TSimpleValue&>(*token));
    return true;
}

CStr CFunctionPalette::CallText() const {
    return call->Text();
}

CStr CFunctionPalette::Description() const {
    return description->Text();
}

void CFunctionPalette::ShowCategory() {
    const int32_t position = SelectedCategory();
    TempRef<CIndList> list;
    if (position) {
        TValue answer;
        const TValue at(kTypeIndex, static_cast<uint32_t>(position));
        if (CFunctionCategoryList::Complete()->GetProperty(kPropCategorySubList, &answer, &at,
                                                           false) >= 0)
            list.Attach(static_cast<CIndList*>(answer.AcquireObject(kCIndListClassTag)));
    }
    if (functionList) functionList->Release();
    functionList = list.Get();
    if (functionList) functionList->AddRef();
    ShowRows(functions, functionList);
    // The category's first function is the one chosen until the user picks another.
    if (functionList && functionList->Count() > 0) SelectRow(functions, 1);
    ShowFunction();
}

void CFunctionPalette::ShowFunction() {
    const int32_t row = SelectedFunction();
    CStr callText;
    CStr descriptionText;
    if (row) {
        const TValue at(kTypeIndex, static_cast<uint32_t>(row));
        TValue calls;
        if (functionList->GetProperty(kPropCallTexts, &calls, &at, false) >= 0)
            callText = FirstString(calls);
        TValue described;
        if (functionList->GetProperty(kPropDescriptionText, &described, &at, false) >= 0)
            descriptionText = FirstString(described);
    }
    call->SetText(&callText);
    description->SetText(&descriptionText);
}

int32_t CFunctionPalette::ChangedNotification(CObject* sender, uint32_t notice) {
    if (notice != kNoticeActaSelectionChanged) return 0;
    if (sender == categories) ShowCategory();
    if (sender == functions) ShowFunction();
    return 0;
}

int32_t CFunctionPalette::Insert() {
    CFormulaEdit* edit = Field();
    CFormulaCommand* command = edit ? edit->FormulaCommand() : nullptr;
    TToken token;
    if (!command || !SelectedToken(&token)) return kStatusNotHandled;
    TempRef<CFunctionPalette> hold(this);
    AddRef();
    TempRef<TMessage> message(new TMessage(kMsgInsertFunctionName, nullptr));
    TValue form(kTypeIndex, static_cast<uint32_t>(kFirstCallForm));
    message->SetElement(kElemFunctionToken, &token, true);
    message->SetElement(kElemFunctionForm, &form, true);
    const int32_t status = command->Message(message.Get());
    if (status < 0) return status;
    CloseFinishedPalette(host, kFunctionPaletteTemplate);
    // The user goes on typing the arguments in the field.
    TempRef<CFormulaEdit> keep(edit);
    edit->AddRef();
    edit->MakeTarget();
    return status;
}

CFunctionPalette* FunctionPalette() {
    return sOpen;
}

CFunctionPalette* OpenFunctionPalette(CFormulaEdit* field) {
    // The desktop's palette service floats or docks the palette where it was last.
    if (OpenPaletteOfTag(kFunctionPaletteTemplate)) {
        if (sOpen) sOpen->SetField(field);
        return sOpen;
    }
    ITemplateWindows* windows = TemplateWindows();
    if (!windows) return nullptr;
    if (sOpen && windows->FindWindow(kFunctionPaletteTemplate)) {
        sOpen->SetField(field);
        windows->SelectWindow(sOpen->Host());
        return sOpen;
    }
    TempRef<CObject> made(windows->CreateWindow(kFunctionPaletteTemplate, nullptr));
    if (!CObject::IsA(made.Get(), kCWindowClassTag)) return nullptr;
    auto* window = static_cast<CWindow*>(made.Get());
    try {
        BuildFunctionPalette(window, field);
        windows->ShowWindow(window);
    } catch (...) {
        sOpen = nullptr;
        windows->CloseWindow(window);
        throw;
    }
    return sOpen;
}
