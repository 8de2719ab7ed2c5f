#include "calc/editing/formula_palette.h"

#include "calc/calculator/formula_edit_interface.h"
#include "calc/editing/formula_command.h"
#include "calc/editing/formula_edit.h"
#include "components/commands/action_command.h"
#include "components/commands/command_target.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_point.h"
#include "core/strings/string_list.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "storage/item_addresses/address.h"
#include "ui/palettes/palette_content.h"
#include "ui/views/container.h"
#include "ui/views/controls/controls.h"
#include "ui/views/windows/window.h"

#include <algorithm>
#include <vector>

TClass CFormulaPalette::sClass(kCFormulaPaletteClassTag, kCObjectClassTag, 0,
                               &CFormulaPalette::RegisterClass);

namespace {

// The palette's strings: what the field edits (a button's title, enabled or action formula),
// and the titles of the buttons that choose a button's formula.
constexpr int32_t kCaptionText = 1;
constexpr int32_t kCaptionNone = 3;
constexpr int32_t kCaptionButton[kFormulaPlaceCount] = {2, 4, 5};
constexpr int32_t kPlaceButtonTitle[kFormulaPlaceCount] = {6, 7, 8};
// The messages of those buttons to the palette, one a place.
constexpr uint32_t kMsgShowFormulaPlace[kFormulaPlaceCount] = {
    MakeId(0x2AD1, 2, TIdKind::kMessage), MakeId(0x2AD1, 3, TIdKind::kMessage),
    MakeId(0x2AD1, 4, TIdKind::kMessage)};
// The class of a button's edit interface, whose caption differs.
constexpr uint32_t kButtonEditorClassTag = 0x1D51042;
// The caption and the field: their margins, tops and heights.
constexpr int32_t kFormulaPaletteMargin = 8;
constexpr int32_t kCaptionTop = 6;
constexpr int32_t kCaptionHeight = 18;
constexpr int32_t kFieldTop = 28;
constexpr int32_t kFieldHeight = 24;
// The buttons below the field.
constexpr int32_t kPlaceButtonTop = 60;
constexpr int32_t kPlaceButtonHeight = 22;
constexpr int32_t kPlaceButtonWidth = 90;
constexpr int32_t kPlaceButtonGap = 8;
// The command: registered with the application as the active formula command; OK sends.
constexpr uint16_t kPaletteCommandFlags = kFormulaCmdRegisterActive | kCmdRegistered;

CFormulaPalette* sOpenFormulaPalette = nullptr;

std::vector<TFormulaEditorMaker>& FormulaEditorMakers() {
    static std::vector<TFormulaEditorMaker> makers;
    return makers;
}

uintptr_t FormulaPaletteChanged(CObject* self, TMessage*, CObject* sender, uintptr_t notice) {
    return static_cast<uintptr_t>(
        static_cast<uint32_t>(static_cast<CFormulaPalette*>(self)->ChangedNotification(
            sender, static_cast<uint32_t>(notice))));
}

template <int32_t shown>
int32_t ShowFormulaPlace(CObject* self, TMessage* message) {
    return static_cast<CFormulaPalette*>(self)->ShowPlaceMsg(message, shown);
}
constexpr int32_t (*kShowFormulaPlaceHandlers[kFormulaPlaceCount])(CObject*, TMessage*) = {
    &ShowFormulaPlace<kFormulaPlaceMain>, &ShowFormulaPlace<kFormulaPlaceEnabled>,
    &ShowFormulaPlace<kFormulaPlaceAction>};

CStr FormulaPaletteText(int32_t index) {
    CStr text;
    TStringList(kStrListFormulaPalette, nullptr).GetString(index, &text);
    return text;
}

// The caption holds the palette: when the window lets its views go, the palette goes too.
class CFormulaPaletteCaption final : public CStaticText {
public:
    CFormulaPaletteCaption(CView* host, const TRect& frame, CFormulaPalette* palette_)
        : CStaticText(nullptr, host, &frame, 0, nullptr, 0, 0, 0, 0), palette(palette_) {
        palette->AddRef();
    }
    ~CFormulaPaletteCaption() override {
        palette->WindowGone();
        palette->Release();
    }

private:
    CFormulaPalette* palette; // counted
};

void OpenFormulaPaletteWindow(CObject*) {
    OpenFormulaPalette();
}

// Puts the palette's caption, field and buttons into `host` (its window or the service's
// content view); the palette is then the open one.
void BuildPalette(CView* host) {
    const TRect bounds = host->Bounds();
    const int32_t width = FixedRound(bounds.right - bounds.left);
    const TRect captionFrame{IntToFixed(kFormulaPaletteMargin), IntToFixed(kCaptionTop),
                             IntToFixed(width - kFormulaPaletteMargin),
                             IntToFixed(kCaptionTop + kCaptionHeight)};
    TempRef<CFormulaPalette> palette(new CFormulaPalette(host));
    TempRef<CFormulaPaletteCaption> caption(
        new CFormulaPaletteCaption(host, captionFrame, palette.Get()));
    sOpenFormulaPalette = palette.Get();
    palette->Build(caption.Get());
}

// An open palette asked for again follows the front window's selection and takes the typing.
void Resume(CFormulaPalette* palette) {
    palette->FollowSelection();
    palette->Refresh();
    if (CFormulaCommand* command = palette->Command()) command->RegisterAsActive(true);
}

// The palette as the palette service floats and docks it: its title is string 83 of list 71,
// as its window template names it; it stands first where its template puts its window, at the
// template's size, and docks at the top, where its wide field fits.
constexpr int32_t kStrFormulaPaletteTitle = 83;
constexpr int32_t kPaletteLeft = 300;
constexpr int32_t kPaletteTop = 110;
constexpr int32_t kPaletteWidth = 560;
constexpr int32_t kPaletteHeight = 96;
constexpr uint16_t kFormulaPaletteFlags = 0x0002;

CView* ServiceMakeContent(int32_t) {
    const TRect all{0, 0, IntToFixed(kPaletteWidth), IntToFixed(kPaletteHeight)};
    auto* content = new CContainer(nullptr, nullptr, &all, 0);
    try {
        BuildPalette(content);
    } catch (...) {
        sOpenFormulaPalette = nullptr;
        content->Release();
        throw;
    }
    return content; // the creation reference is the caller's
}

// Placed in a window or a bar, the field takes the typing.
void ServicePlaced(CView* content) {
    if (!sOpenFormulaPalette || sOpenFormulaPalette->Host() != content) return;
    if (CFormulaEdit* field = sOpenFormulaPalette->Field()) field->MakeTarget();
}

// The content is going: its palette stops following the selection at once, as its window's
// palette does when the window closes.
void ServiceGone(CView* content) {
    if (sOpenFormulaPalette && sOpenFormulaPalette->Host() == content)
        sOpenFormulaPalette->WindowGone();
}

const bool sDescribed = [] {
    TPaletteDescription description;
    description.tag = kFormulaPaletteTemplate;
    description.flags = kFormulaPaletteFlags;
    description.left = kPaletteLeft;
    description.top = kPaletteTop;
    description.width = kPaletteWidth;
    description.height = kPaletteHeight;
    description.titleString = kStrFormulaPaletteTitle;
    description.makeContent = &ServiceMakeContent;
    description.placed = &ServicePlaced;
    description.gone = &ServiceGone;
    RegisterPaletteDescription(description);
    return true;
}();

} // namespace

void AddFormulaEditorMaker(TFormulaEditorMaker maker) {
    auto& makers = FormulaEditorMakers();
    if (maker && std::find(makers.begin(), makers.end(), maker) == makers.end())
        makers.push_back(maker);
}

void RemoveFormulaEditorMaker(TFormulaEditorMaker maker) {
    auto& makers = FormulaEditorMakers();
    makers.erase(std::remove(makers.begin(), makers.end(), maker), makers.end());
}

CFormulaEditInterface* AcquireFormulaEditor(CObject* selection, int32_t place) {
    if (!selection) return nullptr;
    for (TFormulaEditorMaker maker : FormulaEditorMakers())
        if (CFormulaEditInterface* made = maker(selection, place)) return made;
    return nullptr;
}

void CFormulaPalette::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CFormulaPalette), nullptr);
    const int32_t at = RegisterMessageMethod(&sClass, kMsgChanged, &FormulaPaletteChanged);
    AddParameter(&sClass, at, kParamSender, kTypeObjectPtr, 0, sizeof(void*), 0);
    AddParameter(&sClass, at, kElemDirectObject, kTypeTag, kParamOptional, 4, 0);
    for (int32_t n = 0; n < kFormulaPlaceCount; ++n)
        for (uint32_t tag : {kMsgShowFormulaPlace[n], kMsgShowFormulaPlace[n] | kMsgQueryBit})
            RegisterMessageMethod(&sClass, tag, kShowFormulaPlaceHandlers[n]);
}

CFormulaPalette::CFormulaPalette(CView* host_) : host(host_) {
    FollowSelection();
    command = new CFormulaCommand(0, this, kPropPaletteFormulaEditor, kPaletteCommandFlags);
    gModelessSelTargeteer.AddObserver(this);
}

CFormulaPalette::~CFormulaPalette() {
    WindowGone();
    if (selection) CObject::ZombieFree(selection);
}

void CFormulaPalette::WindowGone() {
    if (sOpenFormulaPalette == this) sOpenFormulaPalette = nullptr;
    if (!command) return;
    Watch(nullptr);
    gModelessSelTargeteer.RemoveObserver(this);
    command->RegisterAsActive(false);
    CFormulaCommand* gone = command;
    command = nullptr;
    field = nullptr;
    caption = nullptr;
    gone->Release();
}

void CFormulaPalette::Build(CStaticText* caption_) {
    caption = caption_;
    const TRect bounds = host->Bounds();
    const int32_t width = FixedRound(bounds.right - bounds.left);
    CObject* made = command->CreateStdUI(host);
    field = CObject::IsA(made, kCFormulaEditClassTag) ? static_cast<CFormulaEdit*>(made) : nullptr;
    // The field took itself into the window, which holds it.
    if (made) made->Release();
    if (field)
        field->Resize(IntToFixed(kFormulaPaletteMargin), IntToFixed(kFieldTop),
                      IntToFixed(width - kFormulaPaletteMargin),
                      IntToFixed(kFieldTop + kFieldHeight), 0);
    // A button's title, enabled and action formulas, each chosen by a button of its own.
    for (int32_t n = 0; n < kFormulaPlaceCount; ++n) {
        const int32_t left = kFormulaPaletteMargin + n * (kPlaceButtonWidth + kPlaceButtonGap);
        const TRect frame{IntToFixed(left), IntToFixed(kPlaceButtonTop),
                          IntToFixed(left + kPlaceButtonWidth),
                          IntToFixed(kPlaceButtonTop + kPlaceButtonHeight)};
        const CStr title = FormulaPaletteText(kPlaceButtonTitle[n]);
        TempRef<CPushButton> button(
            new CPushButton(nullptr, host, &frame, 0, nullptr, 0, &title, 0, 0, 0));
        TempRef<CActionCommand> shows(
            new CActionCommand(0, this, 0, kMsgShowFormulaPlace[n], nullptr, kActionSynchronous));
        button->SetCommand(shows.Get());
    }
    command->RegisterAsActive(true);
    Refresh();
}

bool CFormulaPalette::ShowPlace(int32_t shown) {
    if (shown < 0 || shown >= kFormulaPlaceCount) return false;
    TempRef<CFormulaEditInterface> editor;
    editor.Attach(EditorAt(shown));
    if (!editor) return false;
    if (shown != place) {
        place = shown;
        Refresh();
    }
    return true;
}

int32_t CFormulaPalette::ShowPlaceMsg(TMessage* message, int32_t shown) {
    if (message && message->IsQuery()) {
        TempRef<CFormulaEditInterface> editor;
        editor.Attach(EditorAt(shown));
        // Only a selection with several formulas (a button) offers the choice.
        return editor && editor->IsA(kButtonEditorClassTag) ? 0 : kStatusNotAvailable;
    }
    if (!ShowPlace(shown)) return kStatusNotAvailable;
    // Typing goes on in the field.
    if (field) field->MakeTarget();
    return 0;
}

int32_t CFormulaPalette::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                     bool flag) {
    if (tag == kPropPaletteFormulaEditor && !parameter) {
        TempRef<CFormulaEditInterface> editor;
        editor.Attach(AcquireFormulaEditor(Selection(), place));
        if (!editor) return kStatusPropertyRefused;
        if (out) out->Set(editor.Get(), kCFormulaEditInterfaceClassTag);
        return 0;
    }
    // The palette gives no token of its own: without an edit interface nothing is sent.
    if (tag == kPropObjectToken) return kStatusPropertyRefused;
    return CObject::GetProperty(tag, out, parameter, flag);
}

CFormulaEditInterface* CFormulaPalette::EditorAt(int32_t at) const {
    try {
        return AcquireFormulaEditor(Selection(), at);
    } catch (CException* e) {
        e->Release();
        return nullptr;
    }
}

CStr CFormulaPalette::CaptionFor(const CFormulaEditInterface* editor) const {
    if (!editor) return FormulaPaletteText(kCaptionNone);
    return FormulaPaletteText(editor->IsA(kButtonEditorClassTag) ? kCaptionButton[place]
                                                                 : kCaptionText);
}

CStr CFormulaPalette::Caption() const {
    TempRef<CFormulaEditInterface> editor;
    editor.Attach(EditorAt(place));
    return CaptionFor(editor.Get());
}

void CFormulaPalette::Refresh() {
    if (!command) return;
    // The command reads the selection's formula again, and its field shows it.
    try {
        command->MarkStateDirty(true);
    } catch (CException* e) {
        e->Release();
    }
    TempRef<CFormulaEditInterface> editor;
    editor.Attach(EditorAt(place));
    if (caption) {
        const CStr shown = CaptionFor(editor.Get());
        caption->SetText(&shown);
    }
    TAddress address;
    if (editor) editor->FormulaAddress(&address);
    Watch(address.Object());
}

void CFormulaPalette::Watch(CObject* object) {
    if (object == watched) return;
    if (watched) watched->RemoveObserver(this);
    watched = object;
    if (watched) watched->AddObserver(this);
}

CObject* CFormulaPalette::Selection() const {
    return selection ? CObject::TestZombie(selection) : nullptr;
}

bool CFormulaPalette::FollowSelection() {
    CObject* now = gModelessSelTargeteer.TargetObject();
    if (!now || now == selection) return false;
    // A selection in the palette's own window (its field, a button clicked) is not one to type
    // a formula for: the one of the window before it stays.
    if (CObject::IsA(now, kCSelectionClassTag)) {
        CContextTarget* context = static_cast<CSelection*>(now)->ContextTarget();
        CObject* own = host ? host->Window() : nullptr;
        if (context && own && context->GetWindow() == own) return false;
    }
    if (selection) CObject::ZombieFree(selection);
    selection = now;
    selection->ZombieHold();
    // A new selection shows its first formula.
    place = kFormulaPlaceMain;
    return true;
}

int32_t CFormulaPalette::ChangedNotification(CObject* sender, uint32_t notice) {
    if (command && sender && sender == watched) {
        // The object changed under the field (an undo put a title back): the field shows
        // what it holds now, unless the user is typing into it.
        if (notice == kNoticeDeleted)
            watched = nullptr;
        else if (!(field && field->Dirty()))
            command->ReadTargetAgain();
        return 0;
    }
    if (command && sender == &gModelessSelTargeteer && notice == kNoticeTargetChanged) {
        // A new selection, or the same one selecting something else (a caret moved in its
        // text): the field shows the formula there, unless the user is typing one into it.
        if (!FollowSelection() && (!Selection() || (field && field->Dirty()))) return 0;
        Refresh();
        command->RegisterAsActive(true);
    }
    return 0;
}

CFormulaPalette* FormulaPalette() {
    return sOpenFormulaPalette;
}

CFormulaPalette* OpenFormulaPalette() {
    // The desktop's palette service floats or docks the palette where it was last.
    if (OpenPaletteOfTag(kFormulaPaletteTemplate)) {
        if (sOpenFormulaPalette) Resume(sOpenFormulaPalette);
        // Opened to type a formula: the typing goes to its field, not to the document.
        if (CFormulaEdit* field = sOpenFormulaPalette ? sOpenFormulaPalette->Field() : nullptr)
            GivePaletteTheKeyboard(kFormulaPaletteTemplate, field);
        return sOpenFormulaPalette;
    }
    ITemplateWindows* windows = TemplateWindows();
    if (!windows) return nullptr;
    if (sOpenFormulaPalette && windows->FindWindow(kFormulaPaletteTemplate)) {
        if (CView* own = sOpenFormulaPalette->Host()) windows->SelectWindow(own->Window());
        Resume(sOpenFormulaPalette);
        return sOpenFormulaPalette;
    }
    TempRef<CObject> made(windows->CreateWindow(kFormulaPaletteTemplate, nullptr));
    if (!CObject::IsA(made.Get(), kCWindowClassTag)) return nullptr;
    auto* window = static_cast<CWindow*>(made.Get());
    try {
        BuildPalette(window);
        windows->ShowWindow(window);
        if (CFormulaEdit* field = sOpenFormulaPalette->Field()) field->MakeTarget();
    } catch (...) {
        sOpenFormulaPalette = nullptr;
        windows->CloseWindow(window);
        throw;
    }
    return sOpenFormulaPalette;
}

void InstallFormulaPalette() {
    SetWindowOpener(kFormulaPaletteTemplate, &OpenFormulaPaletteWindow);
}
