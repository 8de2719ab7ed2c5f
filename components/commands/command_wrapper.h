// The command rows of the shortcut editor: an actor in front of a command that scripts and the
// editor's list talk to. It forwards what concerns the command itself, refuses to delete a
// command that is not the user's, and makes new shortcuts from a key the user presses.
#pragma once

#include "components/commands/command.h"
#include "core/kernel/value.h"
#include "runtime/application/actors/actor.h"

#include <cstdint>

class CList;

constexpr uint32_t kCCommandWrapperClassTag = 0x1AF042;
// Its messages: open and get data go to the command; delete; make a shortcut.
constexpr uint32_t kMsgWrapperOpen = 0x7D080;
constexpr uint32_t kMsgWrapperGetData = 0x7D010;
constexpr uint32_t kMsgWrapperDelete = 0x7D060;
constexpr uint32_t kMsgCreateShortcut = 0x1AF010;
// Only user commands can be deleted through the editor.
constexpr int32_t kStatusCommandNotDeletable = static_cast<int32_t>(0x801AF018);
constexpr int32_t kStatusBadInsertionPosition = static_cast<int32_t>(0x8007D0E8);
constexpr uint32_t kPositionAfter = 0x61667465;  // 'afte'
constexpr uint32_t kPositionBefore = 0x6265666F; // 'befo'
constexpr uint32_t kPositionEnd = 0x656E6420;    // 'end '

// The key the user pressed in the key-capture dialog: modifiers, key and the character it
// types (0: none).
struct TCapturedKey {
    uint8_t modifiers = 0;
    uint8_t key = 0;
    char16_t character = 0;
};
// Runs the key-capture dialog (installed by the dialogs); false when the user pressed nothing.
// Without one installed no shortcut is made.
extern bool (*gCaptureShortcutKey)(TCapturedKey* out);

class CCommandWrapper : public CActor {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A row for the command (counted) in the list row (its memory held) at `index`; a variant
    // row names the variant's number and parameter value (empty: none).
    CCommandWrapper(CCommand* command, CList* row, int32_t index, int16_t variant = 0,
                    const TValue* variantParameter = nullptr);
    ~CCommandWrapper() override;

    // The command (counted), its tag and name.
    CCommand* AcquireCommand() const;
    uint32_t CommandTag() const { return command->CommandTag(); }
    void CommandName(CStr* out) const { command->CommandName(out); }
    CList* Row() const;
    int32_t RowIndex() const { return rowIndex; }
    int16_t Variant() const { return variant; }
    const TValue& VariantParameter() const { return variantParameter; }
    // A user command (of the user-command class): named by the shortcut records, not by a tag.
    bool IsUserCommand() const;

    // Asks the user for a key and posts the creation of a character shortcut for the command
    // to the application's dispatcher; nothing for a query or when no key was pressed.
    int32_t CreateShortcut(bool query);
    // 0 for a user command (one without a tag); others cannot be deleted here
    // (kStatusCommandNotDeletable).
    int32_t DeleteCommand() const;
    // Sends the message to the command, a token without a part turned into the command's.
    int32_t ForwardMessages(TMessage* message, TValue* directObject);

    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // A command with a list of values (its variants) is the list of its variants' rows: their
    // count, names and menu shortcuts; a variant row lists nothing.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // The number of variants the command's list gives (0 for a variant row or a plain command).
    int32_t VariantCount() const;
    // A new row for variant n (from 1) with the entry's value as its parameter; null outside
    // the variants.
    CCommandWrapper* NewVariantRow(int32_t n) const;
    int32_t TokenAccessor(int32_t request, void* params) override;

private:
    CObject* DocumentOrApplication() const;

    CCommand* command; // counted
    CList* row;        // zombie-held
    int32_t rowIndex;
    int16_t variant;
    TValue variantParameter;
};
