#include "ui/quick_typer/quick_typer_palette.h"

#include "components/collection_list/collection_ui_list.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_point.h"
#include "core/numeric/platform_wrappers.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "host/kernel/tick_count.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/actors/context_target.h"
#include "text/editing/quick_typer_service.h"
#include "text/editing/text_sel_list.h"
#include "ui/desktop/desktop.h"
#include "ui/tree_list/acta.h"
#include "ui/tree_list/acta_selection.h"
#include "ui/tree_list/acta_wrapper.h"
#include "ui/tree_list/std_acta_node.h"
#include "ui/views/controls/controls.h"
#include "ui/views/windows/window.h"

TClass CQuickTyperControl::sClass(kCQuickTyperControlClassTag, kCViewBehaviorClassTag, 0,
                                  &CQuickTyperControl::RegisterClass);

namespace {

// The palette's texts: its buttons' titles.
constexpr int16_t kStrListQuickTyper = 1270;
constexpr int32_t kStringNew = 3;
constexpr int32_t kStringDelete = 4;
constexpr int32_t kStringInsert = 5;
// The mode of the set-data message that inserts typed text.
constexpr int16_t kInsertAsTyped = 16;
// The key column, edited first in a new row.
constexpr int kKeyColumn = 1;
// The buttons below the list: their row's top and height, width, room between them.
constexpr int32_t kButtonBottomRoom = 40;
constexpr int32_t kButtonHeight = 24;
constexpr int32_t kButtonWidth = 88;
constexpr int32_t kButtonGap = 8;
constexpr uint16_t kFindShownOnly = 0;
// How long after the click a new row's key field opens (milliseconds).
constexpr uint32_t kEditDelay = 100;

CQuickTyperControl* sOpen = nullptr;

CObject* MakeListRoot(uintptr_t argument) {
    auto* m = reinterpret_cast<TMessage*>(argument);
    CObject* control = TemplateObject(m, kElemRootControl);
    const auto flags = static_cast<uint16_t>(TemplateElement(m, kElemRootNodeFlags, 0));
    TempRef<Sorvex::IQTService> service(AcquireQuickTyperService());
    CObject* list = nullptr;
    TValue value;
    if (service && service->GetListObject(&value) == 0) list = value.ObjectPayload();
    auto* root = new CStdActaNode(
        CObject::IsA(control, kCActaClassTag) ? static_cast<CActa*>(control) : nullptr, list,
        flags);
    // A flat list: its rows have no sub-lists.
    root->SetSubTreeMode(kSubTreeModeFlat);
    return root;
}

CCollectionUIList* ListObject(CActa* acta) {
    CActaNode* root = acta ? acta->Root() : nullptr;
    CObject* list = root ? root->DataList() : nullptr;
    return CObject::IsA(list, kCCollectionUIListClassTag) ? static_cast<CCollectionUIList*>(list)
                                                          : nullptr;
}

// A button of the palette: a press carries out its command on the palette's control.
class CQuickTyperButton final : public CPushButton {
public:
    CQuickTyperButton(CView* parent, const TRect& frame, const CStr& title,
                      CQuickTyperControl* control_, uint32_t command_)
        : CPushButton(nullptr, parent, &frame, 0, nullptr, 0, &title, 0, 0, 0), control(control_),
          command(command_) {
        control->AddRef();
    }
    ~CQuickTyperButton() override { control->Release(); }
    void Press(bool) override {
        TempRef<CQuickTyperControl> hold(control);
        control->AddRef();
        try {
            control->Perform(command);
        } catch (CException* e) {
            if (gApplication && gApplication->MsgDispatcher())
                gApplication->MsgDispatcher()->PostException(e, nullptr);
            else
                e->Release();
        }
    }

private:
    CQuickTyperControl* control; // counted
    uint32_t command;
};

CStr PaletteText(int32_t index) {
    CStr text;
    TStringList(kStrListQuickTyper, nullptr).GetString(index, &text);
    return text;
}

void OpenPaletteMessage(TMessage* message, uint32_t) {
    if (message->IsQuery()) return;
    OpenQuickTyperPalette();
}

TMsgReg sOpenPaletteDispatch(kMsgOpenQuickTyperPalette, &OpenPaletteMessage);

// A new empty row of the list is the palette's to fill in.
void EditNewRow(int32_t row) {
    OpenQuickTyperPalette();
    if (sOpen) sOpen->SelectRow(row, true);
}

struct TInstallPaletteHook {
    TInstallPaletteHook() {
        TQuickTyperHooks hooks;
        hooks.editNewRow = &EditNewRow;
        SetQuickTyperHooks(hooks);
    }
} sInstallPaletteHook;

} // namespace

void CQuickTyperControl::RegisterClass() {
    EnterControlMaker(kQuickTyperListConstructor, &MakeListRoot);
}

CQuickTyperControl::CQuickTyperControl(CWindow* window_, CActa* list_)
    : window(window_), list(list_) {
    if (!list) ThrowError(kStatusMissing);
    list->AddRef();
}

CQuickTyperControl::~CQuickTyperControl() {
    if (sOpen == this) sOpen = nullptr;
    // A new row whose key was never given goes with the palette.
    try {
        TempRef<Sorvex::IQTService> service(AcquireQuickTyperService());
        const CStr empty;
        if (service && service->HasEntry(&empty)) service->RemoveEntry(&empty);
    } catch (CException* e) {
        e->Release();
    }
    list->Release();
}

int32_t CQuickTyperControl::SelectedRow() const {
    CActaSelection* selection = list->Selection();
    CActaNode* node = nullptr;
    int32_t topic = 0;
    if (!selection || selection->CountSelection() != 1 ||
        !selection->GetSelectedTopic(1, &node, &topic) || node != list->Root())
        return 0;
    return topic;
}

void CQuickTyperControl::SelectRow(int32_t row, bool edit) {
    CActaNode* root = list->Root();
    CActaSelection* selection = list->Selection();
    if (!root || !selection || row < 1 || row > root->TopicCount()) return;
    selection->DeSelect(nullptr);
    selection->AddToSelection(root, row, false);
    root->ScrollIntoView(row);
    list->MakeTarget();
    if (!edit) return;
    // The key's field opens a moment later, once the click that asked for the row is over.
    auto* start = new XSingleEditTimer(root, row, kKeyColumn);
    if (start->Schedule(HostTickCount() + kEditDelay)) CActa::SetStartEdit(start);
    start->Release();
}

void CQuickTyperControl::NewEntry() {
    TempRef<Sorvex::IQTService> service(AcquireQuickTyperService());
    CCollectionUIList* rows = ListObject(list);
    if (!service || !rows) ThrowError(kStatusMissing);
    CStr before;
    if (const int32_t row = SelectedRow()) rows->GetCell(row, kPropQTKey, &before);
    const CStr empty;
    // An empty row already waiting for its key is the one to fill in.
    if (service->HasEntry(&empty)) {
        for (int32_t row = 1; row <= rows->Count(); ++row) {
            CStr key;
            if (rows->GetCell(row, kPropQTKey, &key) && key.IsEmpty()) {
                SelectRow(row, true);
                return;
            }
        }
    }
    service->AddEntry(&empty, &empty, &before);
}

void CQuickTyperControl::DeleteEntry() {
    const int32_t row = SelectedRow();
    CCollectionUIList* rows = ListObject(list);
    TempRef<Sorvex::IQTService> service(AcquireQuickTyperService());
    if (!row || !rows || !service) {
        VHBeep();
        return;
    }
    list->CloseSingleTopicEdit(false);
    CStr key;
    rows->GetCell(row, kPropQTKey, &key);
    service->RemoveEntry(&key);
    // The row that now stands there stays selected.
    SelectRow(std::min(row, rows->Count()), false);
}

int32_t CQuickTyperControl::InsertExpansion() {
    const int32_t row = SelectedRow();
    CCollectionUIList* rows = ListObject(list);
    TempRef<Sorvex::IQTService> service(AcquireQuickTyperService());
    if (!row || !rows || !service || !gApplication) return kStatusNotHandled;
    CStr key;
    rows->GetCell(row, kPropQTKey, &key);
    TempRef<CStr> expansion(service->Expand(&key));
    if (!expansion || expansion->IsEmpty()) return kStatusNotHandled;
    // The document's selection as the documents' targeteer names it: it takes the expansion
    // as typed text, posted to it.
    auto* targeteer =
        static_cast<CTargeteer*>(gApplication->LookupTargeteer(kTargetDocuSelTargeteer));
    if (CObject::IsA(targeteer, kCTargeteerClassTag) && targeteer->TargetObject() &&
        gApplication->MsgDispatcher()) {
        TToken token(targeteer->TargetPiece());
        TempRef<TMessage> message(new TMessage(kMsgSetData, nullptr));
        TValue text(expansion.Get(), kCStrClassTag);
        TValue mode(kTypeInt16, static_cast<uintptr_t>(kInsertAsTyped));
        message->SetElement(kElemTarget, &token, true);
        message->SetElement(kElemData, &text, true);
        message->SetElement(kElemMode, &mode, true);
        gApplication->MsgDispatcher()->PostMessage(message.Get(), targeteer->TargetObject(),
                                                   nullptr, 0);
    } else {
        // Else the text selection of the front document window types it.
        CWindow* target = CObject::IsA(gDesktop, kCDesktopClassTag)
                              ? static_cast<CDesktop*>(gDesktop)->FrontDocumentWindow()
                              : nullptr;
        CContextTarget* context = target ? target->ContextTarget() : nullptr;
        CSelection* top = context ? context->TopSelection() : nullptr;
        if (!CObject::IsA(top, kCTextSelListClassTag)) return kStatusNotHandled;
        const std::u16string units = expansion->ToUTF16();
        static_cast<CTextSelList*>(top)->TypeCharacters(units.data(),
                                                        static_cast<int32_t>(units.size()));
    }
    if (ITemplateWindows* windows = TemplateWindows()) windows->CloseWindow(window);
    return 0;
}

void CQuickTyperControl::Perform(uint32_t command) {
    switch (command) {
    case kMsgQTNewEntry:
        NewEntry();
        break;
    case kMsgQTDeleteEntry:
        DeleteEntry();
        break;
    case kMsgQTInsertExpansion:
        if (InsertExpansion() < 0) VHBeep();
        break;
    default:
        break;
    }
}

CQuickTyperControl* QuickTyperPalette() {
    return sOpen;
}

void OpenQuickTyperPalette() {
    ITemplateWindows* windows = TemplateWindows();
    if (!windows) return;
    if (CObject* open = windows->FindWindow(kQuickTyperPaletteTemplate)) {
        windows->SelectWindow(open);
        return;
    }
    TempRef<CObject> made(windows->CreateWindow(kQuickTyperPaletteTemplate, nullptr));
    if (!CObject::IsA(made.Get(), kCWindowClassTag)) return;
    auto* window = static_cast<CWindow*>(made.Get());
    try {
        CView* found = window->FindSubViewWithTag(kQuickTyperListViewTag, nullptr, kFindShownOnly);
        if (!CObject::IsA(found, kCActaWrapperClassTag)) ThrowError(kStatusMissing);
        CActa* acta = static_cast<CActaWrapper*>(found)->Acta();
        TempRef<CQuickTyperControl> control(new CQuickTyperControl(window, acta));
        // The buttons along the bottom: New and Delete at the left, Insert at the right.
        const TRect bounds = window->Bounds();
        const int32_t width = FixedRound(bounds.right - bounds.left);
        const int32_t height = FixedRound(bounds.bottom - bounds.top);
        const int32_t top = height - kButtonBottomRoom + (kButtonBottomRoom - kButtonHeight) / 2;
        const struct {
            int32_t left;
            int32_t title;
            uint32_t command;
        } buttons[] = {
            {kButtonGap, kStringNew, kMsgQTNewEntry},
            {2 * kButtonGap + kButtonWidth, kStringDelete, kMsgQTDeleteEntry},
            {width - kButtonGap - kButtonWidth, kStringInsert, kMsgQTInsertExpansion},
        };
        for (const auto& b : buttons) {
            const TRect frame{IntToFixed(b.left), IntToFixed(top),
                              IntToFixed(b.left + kButtonWidth), IntToFixed(top + kButtonHeight)};
            TempRef<CQuickTyperButton> button(new CQuickTyperButton(
                window, frame, PaletteText(b.title), control.Get(), b.command));
        }
        sOpen = control.Get();
        windows->ShowWindow(window);
        if (CActaNode* root = acta->Root(); root && root->TopicCount() > 0)
            control->SelectRow(1, false);
    } catch (...) {
        windows->CloseWindow(window);
        throw;
    }
}
