/*
 * Opens the keyboard shortcuts window, links its two lists and carries out its three buttons.
 * OpenShortcutsWindow installs the shortcut list's root node under the command tree, so the tree's
 * selection decides which command the Add button works on. A press only posts a message; when the
 * dispatcher delivers it, ShortcutsActionMessage finds the window again, makes the change and
 * refreshes both lists. Opening relies on the list's root being the node that MakeShortcutListRoot
 * makes, and throws when it is not. The static registrations tie the message tags to their
 * handlers.
 */
#include "ui/shortcut_editor/shortcut_editor_window.h"

#include "components/commands/command_wrapper.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_point.h"
#include "core/numeric/platform_wrappers.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/shortcuts/shortcuts.h"
#include "ui/shortcut_editor/shortcut_acta_node.h"
#include "ui/shortcut_editor/shortcut_command_list.h"
#include "ui/tree_list/acta.h"
#include "ui/tree_list/acta_selection.h"
#include "ui/tree_list/acta_wrapper.h"
#include "ui/views/controls/controls.h"
#include "ui/views/windows/window.h"

namespace {

// The buttons below the lists: their row's room, height, widths and the room between them.
constexpr int32_t kButtonBottomRoom = 40;
constexpr int32_t kButtonHeight = 24;
constexpr int32_t kButtonWidth = 150;
constexpr int32_t kButtonGap = 8;
constexpr uint16_t kFindShownOnly = 0;

// The application's own table: the one the editor changes.
CShortcuts* EditedTable() {
    // Without an application the answer is null, which ResetShortcutsToDefaults turns into an
    // error. Shortcuts() is used only when there is no global table.
    if (!gApplication) return nullptr;
    if (CShortcuts* global = gApplication->GlobalShortcuts()) return global;
    return gApplication->Shortcuts();
}

CObject* MakeShortcutListRoot(uintptr_t argument) {
    auto* m = reinterpret_cast<TMessage*>(argument);
    CObject* control = TemplateObject(m, kElemRootControl);
    const auto flags = static_cast<uint16_t>(TemplateElement(m, kElemRootNodeFlags, 0));
    // A control of another class is not cast but replaced by null; the root is made either way.
    auto* root = new CShortcutActaNode(
        CObject::IsA(control, kCActaClassTag) ? static_cast<CActa*>(control) : nullptr, flags);
    root->SetSubTreeMode(kSubTreeModeFlat);
    return root;
}

// Checks the class before the cast, so a view with the right tag but another class gives null and
// callers need only test for that.
CActa* ActaOf(CWindow* window, uint32_t viewTag) {
    CView* found = window->FindSubViewWithTag(viewTag, nullptr, kFindShownOnly);
    return CObject::IsA(found, kCActaWrapperClassTag) ? static_cast<CActaWrapper*>(found)->Acta()
                                                      : nullptr;
}

// Takes a null list, so the result of ActaOf can be passed straight in. The command tree's own
// root is a plain standard node and gives null here.
CShortcutActaNode* ShortcutListOf(CActa* list) {
    CActaNode* root = list ? list->Root() : nullptr;
    return CObject::IsA(root, kCShortcutActaNodeClassTag) ? static_cast<CShortcutActaNode*>(root)
                                                          : nullptr;
}

// The open window's two lists, or false when the window is not open.
bool OpenWindowLists(CActa** commands, CActa** list) {
    // The window is looked up for each message, since it can have been closed between the press
    // and the delivery.
    CObject* open = FindTemplateWindow(kShortcutsWindowTemplate);
    if (!CObject::IsA(open, kCWindowClassTag)) return false;
    auto* window = static_cast<CWindow*>(open);
    *commands = ActaOf(window, kShortcutsTreeViewTag);
    *list = ActaOf(window, kShortcutListViewTag);
    // Only the shortcut list is required; the command tree may come back null, so callers must
    // test it.
    return *list != nullptr;
}

// The buttons' messages: served by the dispatcher once the click is over, so that the key
// capture and any error the change meets come as they do for every command.
void ShortcutsActionMessage(TMessage* message, uint32_t tag) {
    // A query must not change the table, so it ends here.
    if (message->IsQuery()) return;
    CActa* commands = nullptr;
    CActa* list = nullptr;
    if (!OpenWindowLists(&commands, &list)) return;
    // TempRef releases without having added a reference, so the AddRef below supplies the one it
    // gives back. The list then outlasts the change even if its window goes away.
    TempRef<CActa> holdList(list);
    list->AddRef();
    bool done = true;
    // The last branch takes whatever is neither Add nor Remove; of the three tags registered for
    // this handler, that is Reset.
    if (tag == kMsgShortcutsAdd)
        done = AddShortcutToShownCommand(ShortcutListOf(list));
    else if (tag == kMsgShortcutsRemove)
        done = RemoveSelectedShortcut(list);
    else
        ResetShortcutsToDefaults();
    // A beep means there was nothing to act on, such as no command shown or not exactly one row
    // selected. The lists are refreshed all the same.
    if (!done) VHBeep();
    // The node is fetched again after the change rather than kept from before it.
    if (CShortcutActaNode* node = ShortcutListOf(list)) node->Refilter();
    // The command tree's column of shortcuts shows the table as it is now.
    if (commands) commands->InvalAll();
}

TMsgReg sAddDispatch(kMsgShortcutsAdd, &ShortcutsActionMessage);
TMsgReg sRemoveDispatch(kMsgShortcutsRemove, &ShortcutsActionMessage);
TMsgReg sResetDispatch(kMsgShortcutsReset, &ShortcutsActionMessage);

// A button of the window: a press posts its message.
class CShortcutsButton final : public CPushButton {
public:
    CShortcutsButton(CView* parent, const TRect& frame, const CStr& title, uint32_t message_)
        : CPushButton(nullptr, parent, &frame, 0, nullptr, 0, &title, 0, 0, 0), message(message_) {}
    // Without a dispatcher the press does nothing. The local reference to the message ends at
    // return, so a message still waiting lives by the dispatcher's own hold.
    void Press(bool) override {
        CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
        if (!dispatcher) return;
        TempRef<TMessage> posted(new TMessage(message, nullptr));
        dispatcher->PostMessage(posted.Get(), nullptr, nullptr, 0);
    }

private:
    uint32_t message;
};

CStr WindowText(int32_t index) {
    CStr text;
    TStringList(kStrListShortcutsWindow, nullptr).GetString(index, &text);
    return text;
}

void OpenWindowMessage(TMessage* message, uint32_t) {
    if (message->IsQuery()) return;
    OpenShortcutsWindow();
}

TMsgReg sOpenWindowDispatch(kMsgOpenShortcutsWindow, &OpenWindowMessage);

} // namespace

std::vector<TActaChoice> ShortcutDisplayChoices() {
    // The order must match the string list: option i takes string i + 1, so kDisplayAutomatic gets
    // text 1 and kDisplayNeverShown text 3. Reordering one side alone would mislabel the choices.
    const uint32_t options[] = {kDisplayAutomatic, kDisplayPrimary, kDisplayNeverShown};
    std::vector<TActaChoice> choices;
    TStringList texts(kStrListDisplayChoices, nullptr);
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(options)); ++i) {
        CStr text;
        texts.GetString(i + 1, &text);
        choices.push_back(TActaChoice{options[i], text.ToUTF16()});
    }
    return choices;
}

void EnterShortcutListConstructor() {
    EnterControlMaker(kShortcutListConstructor, &MakeShortcutListRoot);
}

// Fails when the node shows no single command. True means only that CreateShortcut was called, not
// that a shortcut now exists.
bool AddShortcutToShownCommand(CShortcutActaNode* list) {
    CCommandWrapper* wrapper = list ? list->Wrapper() : nullptr;
    if (!wrapper) return false;
    // The extra reference keeps the wrapper alive during CreateShortcut, even if the node turns to
    // another command meanwhile.
    TempRef<CCommandWrapper> hold(wrapper);
    wrapper->AddRef();
    // The keys pressed become a new shortcut through the application's message dispatcher.
    wrapper->CreateShortcut(false);
    return true;
}

bool RemoveSelectedShortcut(CActa* listControl) {
    CShortcutActaNode* node = ShortcutListOf(listControl);
    CActaSelection* selection = listControl ? listControl->Selection() : nullptr;
    // Exactly one row must be selected; none or several are refused, and the table stays as it
    // was.
    if (!node || !selection || selection->CountSelection() != 1) return false;
    CActaNode* at = nullptr;
    int32_t row = 0;
    // A row number has meaning only within its own node, so a topic of another node is refused.
    if (!selection->GetSelectedTopic(1, &at, &row) || at != node) return false;
    TToken token;
    if (!node->RowToken(row, &token) || !CObject::IsA(token.Object(), kCShortcutsClassTag))
        return false;
    // The token is taken first because it needs the selected row. The selection is cleared before
    // the delete, so it does not point at a row that is about to go.
    selection->DeSelect(nullptr);
    static_cast<CShortcuts*>(token.Object())->DeleteElement(&token);
    return true;
}

void ResetShortcutsToDefaults() {
    CShortcuts* table = EditedTable();
    // A missing table is raised as an error here, unlike the beep when Add or Remove has nothing
    // to act on.
    if (!table) ThrowError(kStatusMissing);
    // The token pairs the table with a tag instead of a record's index, so DeleteElement is asked
    // for the defaults and not for a single shortcut.
    auto* defaults = new TValue(kTypeTag, kClassShortcutDefaults);
    TToken token(table, defaults);
    defaults->Release();
    table->DeleteElement(&token);
}

void OpenShortcutsWindow() {
    ITemplateWindows* windows = TemplateWindows();
    if (!windows) return;
    // A window that is already open is brought forward, so a second call does not build another or
    // add the buttons twice.
    if (CObject* open = windows->FindWindow(kShortcutsWindowTemplate)) {
        windows->SelectWindow(open);
        return;
    }
    TempRef<CObject> made(windows->CreateWindow(kShortcutsWindowTemplate, nullptr));
    if (!CObject::IsA(made.Get(), kCWindowClassTag)) return;
    auto* window = static_cast<CWindow*>(made.Get());
    // From here the window exists but is unfinished; anything thrown closes it and goes on to the
    // caller.
    try {
        CActa* commands = ActaOf(window, kShortcutsTreeViewTag);
        CActa* list = ActaOf(window, kShortcutListViewTag);
        CShortcutActaNode* node = ShortcutListOf(list);
        // Both halves are needed: the tree to be followed and the node that follows it.
        if (!commands || !node) ThrowError(kStatusMissing);
        // The list follows the command selected in the tree.
        node->Install(commands);
        list->SetColumnChoices(kShortcutDisplayColumn, ShortcutDisplayChoices());
        // Bounds are fixed-point; the layout is worked out in whole numbers and converted back for
        // each frame.
        const TRect bounds = window->Bounds();
        const int32_t width = FixedRound(bounds.right - bounds.left);
        const int32_t height = FixedRound(bounds.bottom - bounds.top);
        // Centres the buttons in the bottom strip: (40 - 24) / 2 leaves 8 above and below, so in a
        // window 400 high they run from 368 to 392.
        const int32_t top = height - kButtonBottomRoom + (kButtonBottomRoom - kButtonHeight) / 2;
        // Add starts at 8 and Remove at 166, ending at 316. Reset hangs from the right edge: at a
        // width of 600 it runs from 442 to 592. Below a width of 474 it would overlap Remove.
        const struct {
            int32_t left;
            int32_t title;
            uint32_t message;
        } buttons[] = {
            {kButtonGap, kStringAddShortcut, kMsgShortcutsAdd},
            {2 * kButtonGap + kButtonWidth, kStringRemoveShortcut, kMsgShortcutsRemove},
            {width - kButtonGap - kButtonWidth, kStringResetShortcuts, kMsgShortcutsReset},
        };
        for (const auto& b : buttons) {
            const TRect frame{IntToFixed(b.left), IntToFixed(top),
                              IntToFixed(b.left + kButtonWidth), IntToFixed(top + kButtonHeight)};
            // The creation reference ends with each pass of the loop, so the button stays only
            // through its parent window's hold on it.
            TempRef<CShortcutsButton> button(
                new CShortcutsButton(window, frame, WindowText(b.title), b.message));
        }
        // Shown last, so the window appears with its lists linked and its buttons in place.
        windows->ShowWindow(window);
    } catch (...) {
        windows->CloseWindow(window);
        throw;
    }
}
