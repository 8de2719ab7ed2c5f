// Action commands: performing sends a message (named by the command's template) to the target.
// While setting up, the command asks its target whether it would handle the message (the same
// message with bit 3 set, carrying a 16-bit answer cell) and is enabled by the answer. While a
// modal window is in front a posted message only runs when the command may run then: command
// flag kCmdModalSafe, a selection targeteer as target, a view of the modal window as context, or
// the modal window's "CommandInfo" entry for the command.
//
// CListActionCommand performs with a value of its list; CFileListActionCommand lists the files
// of a folder with a separator and an extra entry that opens the folder; COpenWindowCmd opens a
// modeless window of a kind.
#pragma once

#include "components/commands/command.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CStr;
struct TResSpec;
namespace Sorvex {
class IDictionary;
}

constexpr uint32_t kCActionCommandClassTag = 0x92842;
constexpr uint32_t kCListActionCommandClassTag = 0x9D842;
constexpr uint32_t kCFileListActionCommandClassTag = 0x245042;
constexpr uint32_t kCOpenWindowCmdClassTag = 0xB1042;

// Command flags of action commands.
constexpr uint16_t kActionPostRecord = 0x0001;     // posted with kPostRecord
constexpr uint16_t kActionOnMainThread = 0x0008;   // posted with kPostOnMainThread
constexpr uint16_t kActionTokenInMessage = 0x0080; // the target token rides as element 0x3B017
constexpr uint16_t kActionSynchronous = 0x0100;    // sent at once, inside an undo group
constexpr uint16_t kActionTargetTagAsElement = 0x0800;

// The query a command asks its target: the message tag with this bit, and the answer cell.
constexpr uint32_t kActionQueryBit = 0x8;
constexpr uint32_t kElemActionAnswer = 0x92817;
constexpr uint32_t kTypeAnswerCell = 0x35010;
// Answer-cell bits: perform synchronously; ask again at the next information request.
constexpr uint16_t kAnswerSynchronous = 0x0001;
constexpr uint16_t kAnswerAskAgain = 0x0002;
// The answer status that also asks for a synchronous perform.
constexpr int32_t kStatusPerformSynchronously = 0x92818;
// The command travels in the performed message under this key, as a value of that type.
constexpr uint32_t kElemActionCommand = 0x6A077;
constexpr uint32_t kTypeCommandInAction = 0xAD040;
constexpr uint32_t kElemActionToken = 0x3B017;
// An action message may pass on to the next handler.
constexpr uint16_t kMessageMayPass = 0x4000;
// The class tag of views: a view context of the modal window may run while modal.
constexpr uint32_t kViewClassTag = 0x65042;
// The state word of the file list's separator entry.
constexpr uint16_t kStateSeparator = 0x6000;
// An error when the target token names nothing.
constexpr int32_t kStatusEmptyTargetToken = static_cast<int32_t>(0x8003B018);

// The information dictionary of a window (the "CommandInfo" of its template and the like), one
// reference for the caller; installed by the views. Null (or no hook): the window has none.
using TWindowInfoDict = Sorvex::IDictionary* (*)(CObject* window);
extern TWindowInfoDict gWindowInfoDict;
// Whether the window's information dictionary allows the command while the window is modal:
// "CommandInfo", in it the entry "tag%08X" of the command tag, in that the boolean "AllowModal".
bool WindowAllowsWhileModal(CObject* window, uint32_t commandTag);
// The modal window while one is open (not counted), else null.
CObject* CurrentModalWindow();

class CActionCommand : public CCommand {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CActionCommand(const CObject* owner = nullptr) : CCommand(owner) {}
    CActionCommand(int16_t resourceNumber, CObject* target, uint32_t viewTag, uint32_t messageTag,
                   ICommandScript* script, uint16_t flags);

    CObject* Clone(TClonePB* pb) override;
    bool Setup(CObject* context, uint16_t flags) override;
    int32_t Perform(CObject* context, const TValue* parameter, int16_t item,
                    uint16_t flags) override;

    uint32_t MessageTag() const { return messageTag; }
    void SetMessageTag(uint32_t tag) { messageTag = tag; }
    bool PerformsSynchronously() const {
        return (commandFlags & kActionSynchronous) || (actionState & kAnswerSynchronous);
    }

protected:
    // The post flags of the performed message for the context.
    uint16_t PostFlags(CObject* context) const;
    // Asks the target whether it handles the message; answers whether it does.
    bool AskTarget(CObject* context);
    // The receiver token: the target token (an empty one throws, or with `throwing` false
    // answers false), else a token of the target object, else of the application; narrowed by
    // the target tag (a failure throws, or answers false).
    bool ReceiverToken(TToken* out, bool throwing = true) const;
    // Delivers the performed message: sent now inside an undo group, or posted.
    void Deliver(TMessage* message, TToken* token, CObject* context, bool tokenIsReceiver);
    // What every action command's perform does: set up, then the script's run handler or the
    // command's message to its receiver; perform flag 0x01 shows feedback. `ready` runs once
    // the command is found enabled; `fill` adds to the message before it goes.
    int32_t PerformAction(CObject* context, const TValue* parameter, int16_t item, uint16_t flags,
                          const std::function<void()>& ready,
                          const std::function<void(TMessage*)>& fill);
    // Sends now inside an undo group (a negative answer is thrown); posts with the post flags.
    void SendNow(TMessage* message, TToken* token, uint32_t key);
    void Post(TMessage* message, CObject* receiver, CObject* context);
    // The script's setup handler decides (true: it handled the event).
    bool ScriptSetup(CObject* context);

    uint32_t messageTag = 0;
    uint16_t actionState = 0;
};

class CListActionCommand : public CActionCommand {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CListActionCommand(const CObject* owner = nullptr) : CActionCommand(owner) {}
    // With a ready provider (the command owns it).
    CListActionCommand(CObject* target, uint32_t viewTag, TListProvider* provider,
                       uint32_t messageTag, ICommandScript* script, uint16_t flags);
    // With providers made from a list owner and tag and a string resource.
    CListActionCommand(CObject* target, uint32_t viewTag, CObject* listOwner, uint32_t listTag,
                       const TResSpec* strings, uint32_t messageTag, ICommandScript* script,
                       uint16_t flags);

    CObject* Clone(TClonePB* pb) override;
    bool Setup(CObject* context, uint16_t flags) override;
    int32_t Perform(CObject* context, const TValue* parameter, int16_t item,
                    uint16_t flags) override;
};

// The file list provider of a file-list command made from its template: from the name pattern,
// the folder (a folder value, or its path as text), the application property naming the folder,
// the depth (the file-list flags), the list owner and tag and the criteria resource; the folders
// it lists go into `folders`. Null when there is no folder to list. Installed by the file
// layer, which keeps the folders and their files (null: file lists have no provider).
using TFileListProviderMaker = TListProvider* (*)(const CStr* name, const TValue* folder,
                                                  uint32_t option, uint16_t fileFlags,
                                                  CObject* listOwner, uint32_t listTag,
                                                  const TResSpec* criteria,
                                                  std::vector<std::string>* folders);
extern TFileListProviderMaker gMakeFileListProvider;

// The folders whose files the list shows: their native paths, the first one named by the extra
// entry and opened by it.
class CFileListActionCommand : public CListActionCommand {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CFileListActionCommand(const CObject* owner = nullptr) : CListActionCommand(owner) {}
    // The provider lists the files; `extraText` (null: no extra entries) is the text of the
    // entry after the separator, its ^0 the first folder's name.
    CFileListActionCommand(CObject* target, uint32_t viewTag, uint32_t messageTag,
                           TListProvider* provider, std::vector<std::string> folders,
                           const CStr* extraText, ICommandScript* script, uint16_t flags);
    ~CFileListActionCommand() override;

    void GetInfo(CObject* context, TCommandInfo* info) override;
    int32_t Perform(CObject* context, const TValue* parameter, int16_t item,
                    uint16_t flags) override;
    // A clone over another folder: the extra text goes along.
    virtual CObject* HierachyClone(TClonePB* pb, const std::string& folder);

    const std::vector<std::string>& Folders() const { return folders; }

private:
    int32_t FileCount();

    CStr* extraText = nullptr; // counted
    std::vector<std::string> folders;
};

class COpenWindowCmd : public CCommand {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit COpenWindowCmd(const CObject* owner = nullptr) : CCommand(owner) {}
    COpenWindowCmd(int16_t resourceNumber, CObject* target, uint32_t viewTag, uint32_t windowKind,
                   ICommandScript* script, uint16_t flags);

    // Open-window commands are not cloned.
    CObject* Clone(TClonePB*) override { return nullptr; }
    bool Setup(CObject* context, uint16_t flags) override;
    int32_t Perform(CObject* context, const TValue* parameter, int16_t item,
                    uint16_t flags) override;

    uint32_t WindowKind() const { return windowKind; }

private:
    // Whether the target (the token's object and part, or the object) has the piece the
    // target tag names: an actor's token accessor decides first, else a read of the property.
    bool TargetHasPiece();

    uint32_t windowKind = 0;
};

// The view of the context's window lies in the modal window (or the context is that window).
bool ContextInModalWindow(CObject* context);
