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
#include "runtime/application/threads/ui_thread.h"
#include "runtime/application/actors/context_target.h"
#include "text/editing/quick_typer_service.h"
#include "text/editing/text_sel_list.h"
#include "text/search/search_and_replace.h"
#include "ui/desktop/desktop.h"
#include "ui/palettes/palette_content.h"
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
// Posted behind a posted Insert: the palette closes unless the insert failed before it.
constexpr uint32_t kMsgQTInsertPosted = 0x127030;
// The columns of the tree list: the key, edited first in a new row, and the text.
constexpr int kKeyColumn = 1;
constexpr int kResultColumn = 2;
// A property given.
constexpr int32_t kStatusGiven = 0x3C038;
// A property taken and written.
constexpr int32_t kStatusWritten = 0x3C028;
// The buttons below the list: their row's top and height, width, room between them.
constexpr int32_t kButtonBottomRoom = 40;
constexpr int32_t kButtonHeight = 24;
constexpr int32_t kButtonWidth = 88;
constexpr int32_t kButtonGap = 8;
constexpr uint16_t kFindShownOnly = 0;
// How long after the click a new row's key field opens (milliseconds).
constexpr uint32_t kEditDelay = 100;

CQuickTyperControl* sOpen = nullptr;

// The palette's own move of its list's selection for the span of a scope: the list's notices of
// it are not heard as the user's. The flag is as it was before once the scope ends.
class TSelectingScope {
public:
    explicit TSelectingScope(bool& flag_) : flag(flag_), outer(flag_) { flag = true; }
    ~TSelectingScope() { flag = outer; }
    TSelectingScope(const TSelectingScope&) = delete;
    TSelectingScope& operator=(const TSelectingScope&) = delete;

private:
    bool& flag;
    bool outer;
};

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
            e->Release(); // the queue holds its own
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
    // An open palette (floating or docked) edits it where it stands.
    if (!sOpen) OpenQuickTyperPalette();
    if (sOpen) sOpen->SelectRow(row, true);
}

struct TInstallPaletteHook {
    TInstallPaletteHook() {
        TQuickTyperHooks hooks;
        hooks.editNewRow = &EditNewRow;
        SetQuickTyperHooks(hooks);
    }
} sInstallPaletteHook;

CQuickTyperControl* ControlOf(CObject* self) {
    return static_cast<CQuickTyperControl*>(self);
}

uintptr_t Answer(int32_t status) {
    return static_cast<uintptr_t>(static_cast<uint32_t>(status));
}

// The list's selection moved (the list control is observed), or a posted Insert failed (the
// palette is its reply-to object).
uintptr_t ChangeNoticeHandler(CObject* self, TMessage* message, uintptr_t change) {
    CQuickTyperControl* control = ControlOf(self);
    if (change == kChangeMessageFailed) {
        control->InsertFailed();
        return 0;
    }
    if (message && message->Sender() == static_cast<CObject*>(control->ListControl()))
        control->ListChanged();
    return 0;
}

uintptr_t CloseCheckHandler(CObject* self, TMessage* message, TValue*, TValue* cancel) {
    if (message && message->IsQuery()) return Answer(kStatusNotHandled);
    const bool cancelled = cancel && !cancel->IsEmpty() && cancel->GetInt32() != 0;
    return Answer(ControlOf(self)->CloseCheck(cancelled));
}

// The palette's commands as messages; their queries answer whether they may run now.
template <uint32_t kCommand>
uintptr_t CommandHandler(CObject* self, TMessage* message) {
    CQuickTyperControl* control = ControlOf(self);
    if (message && message->IsQuery()) {
        if (kCommand == kMsgQTDeleteEntry) return 0;
        if (!control->Session() && !control->SelectedRow()) return 0;
        return Answer(control->CheckEdit());
    }
    if (kCommand == kMsgQTInsertExpansion) return Answer(control->InsertExpansion());
    if (kCommand == kMsgQTInsertPosted) {
        control->InsertPosted();
        return 0;
    }
    control->Perform(kCommand);
    return 0;
}

} // namespace

void CQuickTyperControl::RegisterClass() {
    EnterControlMaker(kQuickTyperListConstructor, &MakeListRoot);
    const int32_t notice = RegisterMessageMethod(&sClass, kMsgChanged, &ChangeNoticeHandler);
    AddParameter(&sClass, notice, kElemDirectObject, kTypeTag, kParamOptional, 4, 0);
    const int32_t close = RegisterMessageMethod(&sClass, kMsgDeleteObject, &CloseCheckHandler);
    AddParameter(&sClass, close, kElemDirectObject, kElementItself, kParamOptional, sizeof(void*),
                 0);
    AddParameter(&sClass, close, kElemCloseCancel, kElementItself, kParamOptional, sizeof(void*),
                 0);
    RegisterMessageMethod(&sClass, kMsgQTNewEntry, &CommandHandler<kMsgQTNewEntry>);
    RegisterMessageMethod(&sClass, kMsgQTDeleteEntry, &CommandHandler<kMsgQTDeleteEntry>);
    RegisterMessageMethod(&sClass, kMsgQTInsertExpansion, &CommandHandler<kMsgQTInsertExpansion>);
    RegisterMessageMethod(&sClass, kMsgQTInsertPosted, &CommandHandler<kMsgQTInsertPosted>);
}

// ---- the edit session ----

CQuickTyperControl::XAutoTextEditSession::XAutoTextEditSession(CCollectionUIList* rows_,
                                                               int32_t row_)
    : rows(rows_), row(row_) {
    rows->AddRef();
    rows->GetCell(row, kPropQTKey, &startKey);
    rows->GetCell(row, kPropQTResult, &startResult);
}

CQuickTyperControl::XAutoTextEditSession::~XAutoTextEditSession() {
    try {
        if (row <= rows->Count() && Validate() != 0) rows->SetCell(row, kPropQTKey, startKey);
    } catch (CException* e) {
        e->Release();
    }
    rows->Release();
}

int32_t CQuickTyperControl::XAutoTextEditSession::Release() {
    const int32_t left = --count;
    if (left == 0) delete this;
    return left;
}

int32_t CQuickTyperControl::XAutoTextEditSession::Validate() const {
    CStr key;
    rows->GetCell(row, kPropQTKey, &key); // a row without a key counts as empty
    if (key.IsEmpty()) return kStatusQTEmptyKey;
    if (!IsAcceptableQTKey(key)) return kStatusQTBadCharacter;
    TempRef<Sorvex::IQTService> service(AcquireQuickTyperService());
    if (service && service->IsUnicodeKey(&key)) return kStatusQTUnicodeKey;
    // Another row with the same key, the row itself left out.
    for (int32_t other = 1; other <= rows->Count(); ++other) {
        CStr otherKey;
        if (other != row && rows->GetCell(other, kPropQTKey, &otherKey) && otherKey.Equal(key, 0))
            return kStatusQTDuplicateKey;
    }
    return 0;
}

// ---- the control ----

CQuickTyperControl::CQuickTyperControl(CView* host_, CActa* list_) : host(host_), list(list_) {
    if (!list) ThrowError(kStatusMissing);
    list->AddRef();
    service = AcquireQuickTyperService();
    list->AddObserver(this);
}

CQuickTyperControl::~CQuickTyperControl() {
    if (sOpen == this) sOpen = nullptr;
    list->RemoveObserver(this);
    try {
        CCollectionUIList* rows = Rows();
        const int32_t row = session ? session->Row() : 0;
        // A new row that never got its text goes with the palette (an entry the list had
        // before stays, even without a text).
        bool dropRow = false;
        if (session && session->StartKey().IsEmpty() && rows && row <= rows->Count()) {
            ReadRow();
            dropRow = result.IsEmpty();
        }
        EndSession();
        if (dropRow && rows && row <= rows->Count()) {
            rows->DeleteRow(row);
        } else if (service) {
            const CStr empty;
            if (service->HasEntry(&empty)) service->RemoveEntry(&empty);
        }
    } catch (CException* e) {
        e->Release();
    }
    if (session) session->Release();
    if (service) service->Release();
    list->Release();
}

CCollectionUIList* CQuickTyperControl::Rows() const {
    return ListObject(list);
}

void CQuickTyperControl::TakeOpenEdit() {
    CActaNode* node = list->EditNode();
    if (!CObject::IsA(node, kCStdActaNodeClassTag)) return;
    // A field of this list about to open is no longer wanted: the row's cells are read now.
    if (XSingleEditTimer* pending = CActa::PendingStartEdit();
        pending && pending->Node() && pending->Node()->Control() == list)
        CActa::KillStartEdit();
    // The taken text changes a cell, not the selection: the list sends no notice of a move.
    static_cast<CStdActaNode*>(node)->TakeTopicEdit();
}

void CQuickTyperControl::EndSession() {
    XAutoTextEditSession* ending = session;
    session = nullptr;
    if (ending) ending->Release();
}

bool CQuickTyperControl::ReadRow() {
    CCollectionUIList* rows = Rows();
    const int32_t row = session ? session->Row() : SelectedRow();
    CStr newKey, newResult;
    if (rows && row >= 1 && row <= rows->Count()) {
        rows->GetCell(row, kPropQTKey, &newKey);
        rows->GetCell(row, kPropQTResult, &newResult);
    }
    const bool changed = !newKey.Equal(key, 0) || !newResult.Equal(result, 0);
    key = newKey;
    result = newResult;
    return changed;
}

void CQuickTyperControl::ShowError(int32_t status) {
    auto* error = new CErrorException(status);
    if (gApplication && gApplication->MsgDispatcher())
        gApplication->MsgDispatcher()->PostException(error, nullptr);
    error->Release(); // the queue holds its own
}

int32_t CQuickTyperControl::CheckEdit() const {
    if (!session) return kStatusQTEmptyKey;
    if (const int32_t status = session->Validate(); status != 0) return status;
    CStr now;
    CCollectionUIList* rows = Rows();
    if (rows) rows->GetCell(session->Row(), kPropQTResult, &now);
    return now.IsEmpty() ? kStatusQTEmptyResult : 0;
}

void CQuickTyperControl::ListChanged() {
    CCollectionUIList* rows = Rows();
    if (!rows || selecting) return;
    const int32_t row = SelectedRow();
    if (session && session->Row() != row) {
        const int32_t left = session->Row();
        // A field still open on the row left behind holds that row's text: it is taken first.
        if (list->EditTopic() == left) TakeOpenEdit();
        const int32_t status = CheckEdit();
        if (status != 0 && left <= rows->Count()) {
            // The row left behind keeps no bad edit: an emptied text gets its own back, a bad
            // key goes back as the session ends.
            CStr now;
            rows->GetCell(left, kPropQTResult, &now);
            if (now.IsEmpty() && !session->StartResult().IsEmpty())
                rows->SetCell(left, kPropQTResult, session->StartResult());
            ShowError(status);
        }
        EndSession();
    }
    if (row && !session) session = new XAutoTextEditSession(rows, row);
    if (ReadRow()) Changed(0, true);
}

int32_t CQuickTyperControl::CloseCheck(bool cancel) {
    if (cancel) return kStatusNotHandled;
    TakeOpenEdit();
    if (!session && !SelectedRow()) return kStatusNotHandled;
    const int32_t status = CheckEdit();
    if (status == 0) return kStatusNotHandled;
    // The row to mend is selected and the window stays. An open field of the list goes first:
    // it would hold the mouse from the error's alert.
    CActa::KillStartEdit();
    list->CloseSingleTopicEdit(true);
    if (session && SelectedRow() != session->Row()) SelectRow(session->Row(), false);
    // The status fails the close; the dispatcher that carried it shows it to the user.
    return status;
}

bool CQuickTyperControl::MayClose() {
    const int32_t status = CloseCheck(false);
    if (status == kStatusNotHandled) return true;
    ShowError(status);
    return false;
}

int32_t CQuickTyperControl::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                        bool flag) {
    if (tag == kPropQTListObject) {
        if (!service) return kStatusMissing;
        const int32_t status = service->GetListObject(out);
        return status == 0 ? kStatusGiven : status;
    }
    if (tag == kPropQTKey || tag == kPropQTResult) {
        if (SelectedRow() == 0) return kStatusNotAvailable;
        ReadRow();
        TempRef<CStr> copy(new CStr(tag == kPropQTKey ? key : result));
        out->Set(copy.Get(), kCStrClassTag);
        return 0;
    }
    return CViewBehavior::GetProperty(tag, out, parameter, flag);
}

int32_t CQuickTyperControl::SetProperty(uint32_t tag, const TValue* value,
                                        const TValue* parameter) {
    if (tag == kPropQTKey || tag == kPropQTResult) {
        const int32_t row = SelectedRow();
        CCollectionUIList* rows = Rows();
        if (row != 0 && rows && value) {
            TempRef<CStr> given(value->AcquireStr());
            const CStr text = given ? *given.Get() : CStr();
            if (tag == kPropQTKey ? !IsAcceptableQTKey(text) : !IsAcceptableQTResult(text))
                return kStatusQTBadCharacter;
            rows->SetCell(row, tag, text);
            if (ReadRow()) Changed(0, true);
            return kStatusWritten;
        }
    }
    return CViewBehavior::SetProperty(tag, value, parameter);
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

void CQuickTyperControl::SelectRow(int32_t row, bool edit, int column) {
    CActaNode* root = list->Root();
    CActaSelection* selection = list->Selection();
    if (!root || !selection || row < 1 || row > root->TopicCount()) return;
    {
        // The selection passes through none on its way: the session hears of the end only.
        TSelectingScope scope(selecting);
        selection->DeSelect(nullptr);
        selection->AddToSelection(root, row, false);
    }
    if (!selecting) ListChanged();
    root->ScrollIntoView(row);
    list->MakeTarget();
    if (!edit) return;
    // The key's field opens a moment later, once the click that asked for the row is over.
    // Without a timer the row stays selected and its field opens on a click.
    auto* start = new XSingleEditTimer(root, row, column);
    try {
        if (start->Schedule(HostTickCount() + kEditDelay)) CActa::SetStartEdit(start);
    } catch (CException* e) {
        e->Release();
    }
    start->Release();
}

void CQuickTyperControl::NewEntry() {
    CCollectionUIList* rows = ListObject(list);
    if (!service || !rows) ThrowError(kStatusMissing);
    TakeOpenEdit();
    // A row whose edit breaks the rules is mended first: its field opens again.
    if (session) {
        if (const int32_t status = CheckEdit(); status != 0) {
            SelectRow(session->Row(), true,
                      status == kStatusQTEmptyResult ? kResultColumn : kKeyColumn);
            return;
        }
    }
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
    EndSession();
    service->AddEntry(&empty, &empty, &before);
}

void CQuickTyperControl::DeleteEntry() {
    const int32_t row = SelectedRow();
    CCollectionUIList* rows = ListObject(list);
    if (!row || !rows || !service) {
        VHBeep();
        return;
    }
    list->CloseSingleTopicEdit(false);
    EndSession();
    CStr key;
    rows->GetCell(row, kPropQTKey, &key);
    service->RemoveEntry(&key);
    // The row that now stands there stays selected.
    SelectRow(std::min(row, rows->Count()), false);
}

int32_t CQuickTyperControl::InsertExpansion() {
    TakeOpenEdit();
    const int32_t row = SelectedRow();
    CCollectionUIList* rows = ListObject(list);
    if (!row || !rows || !service || !gApplication) return kStatusNotHandled;
    // An edit that breaks the rules is mended before its entry is used.
    if (const int32_t status = CheckEdit(); status != 0) return status;
    CStr key;
    rows->GetCell(row, kPropQTKey, &key);
    TempRef<CStr> expanded(service->Expand(&key));
    if (!expanded || expanded->IsEmpty()) return kStatusNotHandled;
    // ^t and ^p in an entry's text stand for a tab and a paragraph end, as in search texts.
    TempRef<CStr> expansion(
        new CStr(CSaR::ExpandSearchEscapes(*expanded.Get(), CSaR::ResourceEscapes())));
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
        // The palette hears of a failure (a refusal) before the message behind it closes it,
        // and then stays for another place, as the typed route leaves it.
        insertFailed = false;
        CMsgDispatcher* dispatcher = gApplication->MsgDispatcher();
        dispatcher->PostMessage(message.Get(), targeteer->TargetObject(), this, 0);
        TempRef<TMessage> posted(new TMessage(kMsgQTInsertPosted, nullptr));
        dispatcher->PostMessage(posted.Get(), this, nullptr, 0);
        return 0;
    } else {
        // Else the text selection of the front document window types it.
        CWindow* target = CObject::IsA(gDesktop, kCDesktopClassTag)
                              ? static_cast<CDesktop*>(gDesktop)->FrontDocumentWindow()
                              : nullptr;
        CContextTarget* context = target ? target->ContextTarget() : nullptr;
        CSelection* top = context ? context->TopSelection() : nullptr;
        if (!CObject::IsA(top, kCTextSelListClassTag)) return kStatusNotHandled;
        // Where the text takes no typing it beeps, as a key would, and the palette stays for
        // another place.
        const std::u16string units = expansion->ToUTF16();
        if (!static_cast<CTextSelList*>(top)->TypeAsKeys(units.data(),
                                                         static_cast<int32_t>(units.size())))
            return 0;
    }
    CloseFinishedPalette(host, kQuickTyperPaletteTemplate);
    return 0;
}

void CQuickTyperControl::InsertPosted() {
    const bool failed = insertFailed;
    insertFailed = false;
    if (!failed) CloseFinishedPalette(host, kQuickTyperPaletteTemplate);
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

namespace {

// Puts the control over the list of `host` (its window or the palette service's content) into
// the host's behaviour chain, where it hears the close and the palette's commands, and the
// buttons along the bottom: New and Delete at the left, Insert at the right. The control is the
// open palette from now on, its first row selected.
void BuildQuickTyperPalette(CView* host) {
    CView* found = host->FindSubViewWithTag(kQuickTyperListViewTag, nullptr, kFindShownOnly);
    if (!CObject::IsA(found, kCActaWrapperClassTag)) ThrowError(kStatusMissing);
    CActa* acta = static_cast<CActaWrapper*>(found)->Acta();
    TempRef<CQuickTyperControl> control(new CQuickTyperControl(host, acta));
    control->AddTo(host);
    const TRect bounds = host->Bounds();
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
        const TRect frame{IntToFixed(b.left), IntToFixed(top), IntToFixed(b.left + kButtonWidth),
                          IntToFixed(top + kButtonHeight)};
        TempRef<CQuickTyperButton> button(
            new CQuickTyperButton(host, frame, PaletteText(b.title), control.Get(), b.command));
    }
    sOpen = control.Get();
    if (CActaNode* root = acta->Root(); root && root->TopicCount() > 0)
        control->SelectRow(1, false);
}

// The palette as the palette service floats and docks it: the views of its window template,
// titled by string 60 of list 71 as the template names it, first where the template puts its
// window and at its size; it docks on the right, with a caption of its own, as its list keeps a
// selection of its own.
constexpr int32_t kStrQuickTyperTitle = 60;
constexpr int32_t kQuickTyperLeft = 240;
constexpr int32_t kQuickTyperTop = 160;
constexpr int32_t kQuickTyperWidth = 460;
constexpr int32_t kQuickTyperHeight = 320;

CView* MakeQuickTyperContent(int32_t) {
    TempRef<CView> content(MakeContentFromWindowTemplate(kQuickTyperPaletteTemplate));
    BuildQuickTyperPalette(content.Get());
    return content.Forget(); // the creation reference is the caller's
}

// The content is going: its control, in the content's chain, goes with it. A close that asks
// nothing first (the quit's) still keeps what was typed into a cell still open: the cell's
// text is taken now, while the window still has its views.
void QuickTyperGone(CView* content) {
    if (!sOpen || sOpen->Host() != content) return;
    CQuickTyperControl* going = sOpen;
    sOpen = nullptr;
    TempRef<CQuickTyperControl> hold(going);
    going->AddRef();
    try {
        going->TakeOpenEdit();
    } catch (CException* e) {
        e->Release(); // the row is judged as it stands
    }
}

// A close asked for while the edit breaks the list's rules keeps the palette, the error shown.
bool QuickTyperMayClose(CView* content) {
    if (!sOpen || sOpen->Host() != content) return true;
    TempRef<CQuickTyperControl> hold(sOpen);
    sOpen->AddRef();
    return sOpen->MayClose();
}

const bool sQuickTyperDescribed = [] {
    TPaletteDescription description;
    description.tag = kQuickTyperPaletteTemplate;
    // Its flags (dock site, docked, caption) and its place in the palette list come
    // from its palette resource, which the palette service reads; its size is its content's.
    description.left = kQuickTyperLeft;
    description.top = kQuickTyperTop;
    description.width = kQuickTyperWidth;
    description.height = kQuickTyperHeight;
    description.titleString = kStrQuickTyperTitle;
    description.makeContent = &MakeQuickTyperContent;
    description.gone = &QuickTyperGone;
    description.mayClose = &QuickTyperMayClose;
    RegisterPaletteDescription(description);
    return true;
}();

} // namespace

void OpenQuickTyperPalette() {
    // The desktop's palette service floats or docks the palette where it was last.
    if (OpenPaletteOfTag(kQuickTyperPaletteTemplate)) return;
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
        BuildQuickTyperPalette(window);
        windows->ShowWindow(window);
    } catch (...) {
        windows->CloseWindow(window);
        throw;
    }
}
