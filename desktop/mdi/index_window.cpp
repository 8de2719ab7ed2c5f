/*
 * Shows a document's index entries in a window as an editable list, with buttons that delete the
 * selected row or give its entry a synonym. CIndexEntryList holds a snapshot of the rows and
 * serves it to the tree list; an edited cell goes back through SetProperty into the document, and
 * the rows are then listed again. The window code reaches that snapshot through the tree's root
 * node. Static objects register the open message, the refresh hook and the window opener, and
 * MakeIndexWindow builds the window itself. Row numbers count from 1, and 0 stands for no row.
 */
#include "desktop/mdi/index_window.h"

#include "components/index/index_component.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/lists/list.h"
#include "core/numeric/fixed_point.h"
#include "core/numeric/platform_wrappers.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "desktop/mdi/menu_handler.h"
#include "runtime/application/actors/actor.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "storage/documents/mivo_document.h"
#include "ui/desktop/desktop.h"
#include "ui/tree_list/acta.h"
#include "ui/tree_list/acta_selection.h"
#include "ui/tree_list/acta_wrapper.h"
#include "ui/tree_list/std_acta_node.h"
#include "ui/views/controls/controls.h"
#include "ui/views/windows/window.h"
#include "word/index_entries.h"

#include <algorithm>
#include <vector>

namespace {

// Strings of the window's list: the columns' titles come first.
constexpr int32_t kStringDelete = 4;
constexpr int32_t kStringNewSynonym = 5;
// The rows' text and levels are edited in place.
constexpr uint16_t kIndexNodeFlags = kNodeEditable;
constexpr uint16_t kFindShownOnly = 0;
// The Delete button below the list.
constexpr int32_t kButtonBottomRoom = 40;
// Button sizes are whole pixels and are made fixed-point where the frames are built.
constexpr int32_t kButtonHeight = 24;
constexpr int32_t kButtonWidth = 88;
constexpr int32_t kButtonGap = 8;
constexpr int32_t kButtonWideExtra = 32;

CWindow* AsWindow(CObject* object) {
    return CObject::IsA(object, kCWindowClassTag) ? static_cast<CWindow*>(object) : nullptr;
}

// Ends the life of a caught exception: it is posted to the dispatcher, or released here when there
// is none, in which case nothing is shown.
void Report(CException* e) {
    if (gApplication && gApplication->MsgDispatcher())
        gApplication->MsgDispatcher()->PostException(e, nullptr);
    else
        e->Release();
}

// The window's rows as its tree list reads them: the row count, and each row's cells as
// properties with the row as an index parameter; an edited cell comes back the same way.
class CIndexEntryList final : public CActor {
public:
    explicit CIndexEntryList(CMivoDocument* document_) : document(document_) {
        document->AddRef();
        rows = IndexEntryRows(document);
    }
    ~CIndexEntryList() override { document->Release(); }

    int32_t Count() const { return static_cast<int32_t>(rows.size()); }

    // Replaces the whole snapshot, so a pointer from Row() or a row number taken earlier must not
    // be relied on afterwards. The change is sent last, so a listener that reads back at once gets
    // the new rows.
    void Refresh() {
        rows = IndexEntryRows(document);
        TListChangeInfo info;
        info.kind = kListChangeAll;
        info.Send(this);
    }

    // Row 1 is rows[0]. A number outside 1 to Count() is ignored without a refresh.
    void DeleteRow(int32_t row) {
        if (row < 1 || row > Count()) return;
        DeleteIndexEntryRow(document, rows[static_cast<size_t>(row - 1)]);
        Refresh();
    }

    const TIndexEntryRow* Row(int32_t row) const {
        return row >= 1 && row <= Count() ? &rows[static_cast<size_t>(row - 1)] : nullptr;
    }

    // The row that shows the entry or synonym, or 0. The entry itself shows its one synonym.
    int32_t RowOf(const TINDEXAddress& address) const {
        for (int32_t i = 1; i <= Count(); ++i) {
            const TINDEXAddress shown = IndexEntryRowAddress(rows[static_cast<size_t>(i - 1)]);
            if (!shown.list || shown.list != address.list || shown.entry != address.entry) continue;
            // A row with synonym 0 answers for addresses with synonym 0 and 1, while synonym 2
            // needs a row of its own with that number.
            if (shown.synonym == address.synonym || (shown.synonym == 0 && address.synonym <= 1))
                return i;
        }
        return 0;
    }

    // The count is asked for without a parameter, a cell with an index parameter. Requests of
    // neither shape go on to CActor.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == kPropListCount && !parameter) {
            out->Set(kTypeInt32, static_cast<uintptr_t>(Count()));
            return 0;
        }
        if (parameter && parameter->Type() == kTypeIndex) {
            const int32_t row = parameter->GetIndex();
            if (row < 1 || row > Count()) return kStatusRefused;
            const TIndexEntryRow& r = rows[static_cast<size_t>(row - 1)];
            // The topic's name and the entry column give the same text, so the tree may ask by
            // either tag.
            const std::u16string* cell = tag == kColumnIndexEntryText || tag == kPropTopicName
                                             ? &r.typedText
                                         : tag == kColumnIndexEntryLevels ? &r.typedLevels
                                         : tag == kColumnIndexEntryPages  ? &r.pages
                                                                          : nullptr;
            // An indexed request for an unknown column is refused here and doesn't reach CActor.
            if (!cell) return kStatusRefused;
            TempRef<CStr> text(new CStr(cell->c_str()));
            out->Set(text.Get(), kCStrClassTag);
            return 0;
        }
        return CActor::GetProperty(tag, out, parameter, flag);
    }

    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override {
        if (!parameter || parameter->Type() != kTypeIndex)
            return CActor::SetProperty(tag, value, parameter);
        const int32_t row = parameter->GetIndex();
        // Only text and levels can be written; the pages column can be read but is refused here.
        if (row < 1 || row > Count() || !value ||
            (tag != kColumnIndexEntryText && tag != kColumnIndexEntryLevels))
            return kStatusRefused;
        TempRef<CStr> given(value->AcquireStr());
        // A value that yields no string counts as empty text and is still passed on as an edit.
        const std::u16string typed = given ? given->ToUTF16() : std::u16string();
        try {
            // Only the edited column gets a pointer. The other is null, which keeps an untouched
            // cell apart from one that was emptied.
            ChangeIndexEntryRow(document, rows[static_cast<size_t>(row - 1)],
                                tag == kColumnIndexEntryText ? &typed : nullptr,
                                tag == kColumnIndexEntryLevels ? &typed : nullptr);
        } catch (CException* e) {
            // The user hears why the text was refused; the row keeps its old text.
            Report(e);
            return kStatusRefused;
        }
        Refresh();
        return kStatusChanged;
    }

private:
    CMivoDocument* document; // counted
    std::vector<TIndexEntryRow> rows;
};

CActa* ListOf(CWindow* window) {
    CView* found =
        window ? window->FindSubViewWithTag(kIndexListViewTag, nullptr, kFindShownOnly) : nullptr;
    return CObject::IsA(found, kCActaWrapperClassTag) ? static_cast<CActaWrapper*>(found)->Acta()
                                                      : nullptr;
}

// The window stores no pointer to its rows: they are the data list MakeIndexWindow gave to the
// root node. The cast is checked, so a window without such a list gives null, and callers must
// test for it.
CIndexEntryList* RowsOf(CWindow* window) {
    CActa* acta = ListOf(window);
    CActaNode* root = acta ? acta->Root() : nullptr;
    return root ? dynamic_cast<CIndexEntryList*>(root->DataList()) : nullptr;
}

CStr WindowText(int32_t index) {
    CStr text;
    TStringList(kStrListIndexWindow, nullptr).GetString(index, &text);
    return text;
}

// Deletes the selected row of its window, or gives its entry a new synonym.
class CIndexWindowButton final : public CPushButton {
public:
    CIndexWindowButton(CWindow* window_, const TRect& frame, const CStr& title, bool deletes_)
        : CPushButton(nullptr, window_, &frame, 0, nullptr, 0, &title, 0, 0, 0), window(window_),
          deletes(deletes_) {}
    // False from either action means there was nothing to act on and gives a beep. An exception is
    // reported here and does not pass on to the code that called the button.
    void Press(bool) override {
        try {
            const bool done =
                deletes ? DeleteSelectedIndexEntry(window) : AddSynonymToSelectedEntry(window);
            if (!done) VHBeep();
        } catch (CException* e) {
            Report(e);
        }
    }

private:
    CWindow* window; // not counted: the window holds the button
    bool deletes;
};

// The pointer is borrowed: no reference is added for the caller. Null covers no desktop, no front
// window and a front window whose data is not a Mivo document.
CMivoDocument* FrontDocument() {
    if (!gDesktop || !gDesktop->IsA(kCDesktopClassTag)) return nullptr;
    CWindow* front = static_cast<CDesktop*>(gDesktop)->FrontDocumentWindow();
    CObject* data = front ? front->WindowData() : nullptr;
    return CObject::IsA(data, kCMivoDocumentClassTag) ? static_cast<CMivoDocument*>(data) : nullptr;
}

void OpenIndexWindowMessage(TMessage* message, uint32_t) {
    CMivoDocument* document = FrontDocument();
    // Tested ahead of IsQuery, so a query without a front document fails just as the command
    // would, and a query with one succeeds without opening anything.
    if (!document) ThrowError(kStatusNotHandled);
    if (message->IsQuery()) return;
    OpenIndexWindow(document);
}

TMsgReg sOpenIndexWindowDispatch(kMsgOpenIndexWindow, &OpenIndexWindowMessage);
TMsgReg sOpenIndexWindowQuery(kMsgOpenIndexWindow | kMsgQueryBit, &OpenIndexWindowMessage);

// An undone or redone edit shows in the window at once.
struct TInstallRefresh {
    // Set during static initialization. RefreshIndexWindow does nothing for a document without an
    // index window, so the hook may be called for such a document too.
    TInstallRefresh() { gIndexEntriesChanged = &RefreshIndexWindow; }
} sInstallRefresh;

// The window's part that hears the index component's changes (kMsgIndexWindowShow): the rows
// are listed anew, the row of an index address is selected, its text edited when asked.
constexpr uint32_t kCIndexWindowShowClassTag = ClassId(12351);

class CIndexWindowShow final : public CView {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CIndexWindowShow(CWindow* window_) : CView(nullptr, window_), window(window_) {}

    // Answers only for the index component of this window's own document; a message about another
    // one is left as not handled. After that the rows are refreshed even when the address leads to
    // no row, and only selecting and editing are skipped.
    int32_t Show(TMessage* message) {
        TempRef<TValue> target(message->LookupElement(kElemDirectObject));
        CMivoDocument* document = CObject::IsA(window->WindowData(), kCMivoDocumentClassTag)
                                      ? static_cast<CMivoDocument*>(window->WindowData())
                                      : nullptr;
        CObject* component = document ? document->INDEXComponent(false) : nullptr;
        if (!component || !target || !TToken::IsToken(target.Get()) ||
            **static_cast<const TToken*>(target.Get()) != component)
            return kStatusNotHandled;
        // The query stops here, after the checks that decide whether the message applies and
        // before anything changes.
        if (message->IsQuery()) return 0;
        CIndexEntryList* rows = RowsOf(window);
        CActa* acta = ListOf(window);
        if (!rows || !acta) return 0;
        // The open edit belongs to a row of the present list, so it is closed before Refresh
        // replaces the rows.
        acta->CloseSingleTopicEdit(false);
        rows->Refresh();
        TINDEXAddress address;
        auto* index = static_cast<CINDEXComponent*>(component);
        const int32_t row = index->AddressedList(target.Get(), &address) ? rows->RowOf(address) : 0;
        if (row == 0) return 0;
        if (CActaSelection* selection = acta->Selection()) {
            selection->DeSelect(nullptr);
            selection->AddToSelection(acta->Root(), row, false);
        }
        // The row's first text is edited at once, as after a click on a selected row.
        TempRef<TValue> edit(message->LookupElement(kElemIndexBeginEdit));
        if (edit && edit->GetBoolean()) {
            // The editor comes with a reference of its own; attaching it lets that reference go at
            // the end of the block.
            TempRef<CView> editor;
            editor.Attach(acta->Root()->AcquireEditTopic(row, 1, 0));
        }
        return 0;
    }

private:
    CWindow* window; // not counted: the window holds the view
};

TClass CIndexWindowShow::sClass(kCIndexWindowShowClassTag, kCViewClassTag, 0,
                                &CIndexWindowShow::RegisterClass);

uintptr_t IndexWindowShowHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CIndexWindowShow*>(self)->Show(message));
}

void CIndexWindowShow::RegisterClass() {
    // The command and its query form share one handler, and Show tells them apart with IsQuery.
    for (const uint32_t query : {0u, kMsgQueryBit})
        RegisterMessageMethod(&sClass, kMsgIndexWindowShow | query, &IndexWindowShowHandler);
}

// The index component opens its window through the template's opener.
CWindow* MakeIndexWindow(CMivoDocument* document);

void OpenIndexWindowFor(CObject* owner) {
    auto* component = dynamic_cast<CMivoComponent*>(owner);
    CMivoDocument* document = component ? component->MivoDocument() : nullptr;
    // Reached when the owner is no CMivoComponent or has no document; the opener returns nothing,
    // so throwing is its way to report failure.
    if (!document) ThrowError(kStatusMissing);
    MakeIndexWindow(document);
}

struct TInstallWindowOpener {
    TInstallWindowOpener() { SetWindowOpener(kIndexWindowTemplate, &OpenIndexWindowFor); }
} sInstallWindowOpener;

CWindow* MakeIndexWindow(CMivoDocument* document) {
    // The rows are listed before the window is created, so a failure in listing leaves no window
    // to close.
    TempRef<CIndexEntryList> rows(new CIndexEntryList(document));
    TempRef<CWindow> window(
        CWindow::CreateFromTemplate(kIndexWindowTemplate, nullptr, nullptr, 0, nullptr));
    if (!window) ThrowError(kStatusMissing);
    window->SetTag(kIndexWindowTemplate);
    // A window of the document: its messages go on to the document, which it keeps open.
    window->SetDocumentWindow(true);
    window->SetWindowData(document);
    document->SetWindow(window.Get(), true);
    window->SetNextActor(document);
    // By now the document and the window refer to each other, so dropping the local reference is
    // not enough on failure: the handler below closes the window and passes the exception on.
    try {
        CActa* acta = ListOf(window.Get());
        if (!acta) ThrowError(kStatusMissing);
        TempRef<CStdActaNode> root(new CStdActaNode(acta, rows.Get(), kIndexNodeFlags));
        root->SetSubTreeMode(kSubTreeModeFlat);
        acta->SetRoot(root.Get());
        const TRect bounds = window->Bounds();
        const int32_t height = FixedRound(bounds.bottom - bounds.top);
        // Centres the button in the strip at the bottom: with a height of 300 the top is 300 - 40
        // + 8 = 268, and the button ends at 292, 8 above the edge.
        const int32_t top = height - kButtonBottomRoom + (kButtonBottomRoom - kButtonHeight) / 2;
        const TRect frame{IntToFixed(kButtonGap), IntToFixed(top),
                          IntToFixed(kButtonGap + kButtonWidth), IntToFixed(top + kButtonHeight)};
        TempRef<CIndexWindowButton> button(
            new CIndexWindowButton(window.Get(), frame, WindowText(kStringDelete), true));
        // The first button runs from 8 to 96, so this one runs from 104 to 224. It is 120 wide,
        // the usual 88 plus 32 for its longer title.
        const TRect second{frame.right + IntToFixed(kButtonGap), frame.top,
                           frame.right + IntToFixed(kButtonGap + kButtonWidth + kButtonWideExtra),
                           frame.bottom};
        TempRef<CIndexWindowButton> adds(
            new CIndexWindowButton(window.Get(), second, WindowText(kStringNewSynonym), false));
        TempRef<CIndexWindowShow> shows(new CIndexWindowShow(window.Get()));
        if (IDocumentWindows* windows = DocumentWindows()) windows->UpdateTitle(window.Get());
        // Made visible only once the list, the buttons and the title are in place.
        window->SetVisible(true);
    } catch (...) {
        if (IDocumentWindows* windows = DocumentWindows()) windows->CloseWindow(window.Get());
        throw;
    }
    CMenuHandler::WindowsChanged();
    return window.Get(); // the desktop holds it
}

// The selected row of the window, or 0.
int32_t SelectedRow(CWindow* window) {
    CActa* acta = ListOf(window);
    return acta ? acta->SelectedRootRow() : 0;
}

} // namespace

// Returns false when no row is selected, the document has no index component or no token can be
// made for the entry. A failure of the create message itself is thrown. The rows aren't listed
// again here; that is left to Show and RefreshIndexWindow.
bool AddSynonymToSelectedEntry(CWindow* window) {
    CIndexEntryList* rows = RowsOf(window);
    const TIndexEntryRow* row = rows ? rows->Row(SelectedRow(window)) : nullptr;
    CMivoDocument* document = window && CObject::IsA(window->WindowData(), kCMivoDocumentClassTag)
                                  ? static_cast<CMivoDocument*>(window->WindowData())
                                  : nullptr;
    CObject* component = document ? document->INDEXComponent(false) : nullptr;
    TINDEXAddress address = row ? IndexEntryRowAddress(*row) : TINDEXAddress{};
    // The new synonym belongs to the entry, even if the selected row shows a synonym: entry 3,
    // synonym 2 becomes entry 3, synonym 0.
    address.synonym = 0;
    TToken place;
    if (!component || !address.list || !address.list->MakeINDEXToken(address, &place)) return false;
    // The row pointer leads into the snapshot, which a refresh replaces, so from here on only the
    // token made from the copied address is used.
    if (CActa* acta = ListOf(window)) acta->CloseSingleTopicEdit(false);
    TMessage create(kMsgCreateIndexElement, nullptr);
    TValue cls(kTypeTag, kClassINDEXSynonym);
    create.SetElement(kElemCreateClass, &cls, true);
    create.SetElement(kElemCreatePlace, &place, true);
    const int32_t status = component->Message(&create);
    if (status < 0) ThrowError(status);
    return true;
}

// Gives the first window in the document's list that carries the template's tag, which
// MakeIndexWindow sets. Null for a null document or one without such a window.
CWindow* FindIndexWindow(CMivoDocument* document) {
    const std::vector<CObject*>* windows = document ? document->WindowList() : nullptr;
    if (!windows) return nullptr;
    for (CObject* object : *windows)
        if (CWindow* window = AsWindow(object); window && window->Tag() == kIndexWindowTemplate)
            return window;
    return nullptr;
}

// Needs no test for a missing window, since RowsOf and ListOf pass a null window through as null.
void RefreshIndexWindow(CMivoDocument* document) {
    if (CIndexEntryList* rows = RowsOf(FindIndexWindow(document))) rows->Refresh();
}

bool DeleteSelectedIndexEntry(CWindow* window) {
    CActa* acta = ListOf(window);
    CIndexEntryList* rows = RowsOf(window);
    CActaSelection* selection = acta ? acta->Selection() : nullptr;
    // The number is read before the edit closes and the rows change, and it serves both the
    // deletion and the new selection.
    const int32_t topic = SelectedRow(window);
    if (!rows || !selection || topic == 0) return false;
    // TempRef takes over a reference without adding one, so the AddRef that follows supplies the
    // one it releases at the end. The tree thus outlives the callbacks that the deletion sets off.
    TempRef<CActa> hold(acta);
    acta->AddRef();
    acta->CloseSingleTopicEdit(false);
    rows->DeleteRow(topic);
    // The row that now stands there is selected.
    if (const int32_t count = rows->Count(); count > 0) {
        selection->DeSelect(nullptr);
        // Deleting row 2 of 5 selects the new row 2; deleting row 5 leaves 4 rows, and min(5, 4)
        // selects row 4. With no rows left, this step is skipped.
        selection->AddToSelection(acta->Root(), std::min(topic, count), false);
    }
    return true;
}

// Does nothing without a document or a desktop. With an index component the work is handed over by
// kMsgOpen, and a negative status is thrown; the code after that serves only documents that have
// none.
void OpenIndexWindow(CMivoDocument* document) {
    if (!document || !gDesktop || !gDesktop->IsA(kCDesktopClassTag)) return;
    // The window is the index component's: the component opens it.
    if (CObject* component = document->INDEXComponent(false)) {
        TToken own(component, nullptr);
        TMessage open(kMsgOpen, nullptr);
        open.SetElement(kElemDirectObject, &own, true);
        const int32_t status = component->Message(&open);
        if (status < 0) ThrowError(status);
        return;
    }
    // A window still placed in a superview is refreshed and brought forward instead of making a
    // second one. One that is listed but has no superview is not reused.
    if (CWindow* window = FindIndexWindow(document); window && window->SuperView()) {
        RefreshIndexWindow(document);
        window->Select();
        return;
    }
    MakeIndexWindow(document);
}
