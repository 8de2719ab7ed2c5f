// CFormulaCommand: the property command behind a formula field. Its target's value is either a
// CFormulaEditInterface (a value that may be a formula or a plain text) or a plain value (a
// cell's formula text, say); its standard element is a CFormulaEdit. In formula mode a typed
// text is compiled into a temporary formula held by an edit calculation interface in its own
// cluster of the target's document, and performing moves the compiled formula to the target;
// in text mode the text goes to the target as it is. A document hook drops the temporary
// formula before the document is saved.
#pragma once

#include "components/commands/enum_prop_command.h"
#include "core/kernel/identifier.h"
#include "core/persistence/cluster_item.h"
#include "core/strings/str.h"
#include "storage/documents/document.h"

#include <cstdint>
#include <memory>

class CFCCalcInterface;
class CFormulaCommand;
class CFormulaEdit;
class CFormulaEditInterface;
class CView;

constexpr uint32_t kCFormulaCommandClassTag = ClassId(0x2AAB);         // 0x1555842
constexpr uint32_t kCFormulaCommandDocuHookClassTag = ClassId(0x2ACA); // 0x1565042

// The command's own properties and messages.
constexpr uint32_t kPropFormulaCommand = 0x0155581B;
constexpr uint32_t kMsgSetFormulaEditText = 0x0145A0A4;
constexpr uint32_t kMsgForwardToEditField = 0x0007D130;
constexpr uint32_t kMsgInsertFunctionName = 0x0145A050;
// Its elements: the function's token (its group with its tag) and the form of its call.
constexpr uint32_t kElemFunctionToken = 0x0145A087;
constexpr uint32_t kElemFunctionForm = 0x0145A077;
constexpr uint32_t kElemSetDataValue = 0x0007D017;
// The command is not available.
constexpr int32_t kStatusFormulaCommandUnavailable = static_cast<int32_t>(0x81555818);
// The command's flags: registered with the application while its field shows; tells its
// observers before a resend.
constexpr uint16_t kFormulaCmdRegisterActive = 0x0001;
// The pending flag: a performed text waits to be handed to the target.
constexpr uint16_t kFormulaCmdPending = 0x0040;

// Drops the command's temporary formula before its document is saved.
class CFormulaCommandDocuHook final : public CDocuBehavior {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CFormulaCommandDocuHook(const CObject* owner, CFormulaCommand* command)
        : CDocuBehavior(owner), command(command) {}
    bool BeforeSave(TMessage* message) override;
    void Forget() { command = nullptr; }

private:
    CFormulaCommand* command; // not counted: the command removes the hook
};

class CFormulaCommand : public CContiPropCommand {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A formula command for the property of the target (a text value).
    CFormulaCommand(int16_t resourceNumber, CObject* target, uint32_t propertyTag,
                    uint16_t commandFlags);
    ~CFormulaCommand() override;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    bool Setup(CObject* context, uint16_t flags) override;
    int32_t RegisterUI(int operation, CObject* element, CObject* other, uint16_t flags) override;
    // The value an element shows is the command's text.
    void GetInfo(CObject* context, TCommandInfo* info) override;
    void AugmentUICreation(TMessage* creation) override;
    CObject* CreateStdUI(CObject* parent) override;
    // The field CreateStdUI makes (a window of its own may make a field of its kind).
    virtual CFormulaEdit* MakeField(CView* parent);
    int32_t Perform(CObject* context, const TValue* parameter, int16_t item,
                    uint16_t flags) override;

    CFormulaEditInterface* EditInterface() const { return editInterface; }
    CFCCalcInterface* EditCalcInterface() const { return editCalc; }
    const CStr& Text() const { return text; }
    bool FormulaMode() const { return formulaMode; }
    bool HasSavedPlainText() const { return savedPlainText != nullptr; }
    CFormulaCommandDocuHook* DocuHook() const { return hook; }
    bool Pending() const { return (state & kFormulaCmdPending) != 0; }
    // The field the command made (not counted), or null.
    CFormulaEdit* Field() const { return field; }
    void ForgetField(CFormulaEdit* gone);

    // Switches the mode; false when nothing changed.
    bool SetFormulaMode(bool on);
    // The edit calculation interface (a reference added), made with its cluster and the
    // document hook when there is none and the command has an edit interface; else null.
    CFCCalcInterface* AcquireEditCalcInterface();
    // The temporary formula, its interface, cluster and hook go.
    void DropEditFormula();
    // Registered with the application as the active formula command while its field shows.
    void RegisterAsActive(bool visible);
    // The target changed behind the field (a send read back, an undo): unless the user typed
    // again meanwhile, the field shows what the target holds.
    void ReadTargetAgain();
    // Whether the command edits the cells of `selection` (of the window in front when null):
    // a sheet window's line stays the registered command while a sheet framed on a page in
    // another window is edited, and must not take that sheet's formulas. A command whose
    // target follows no selection edits whatever is asked.
    bool Follows(const CObject* selection) const;

    // The messages.
    int32_t SetEditTextMsg(TMessage* message);
    int32_t ForwardToEditFieldMsg(TMessage* message);
    int32_t InsertFunctionNameMsg(TMessage* message);

private:
    // The edit interface the target now offers (taking it over), or none.
    void TakeEditInterface(CFormulaEditInterface* edit);
    // Compiles the text into the edit calculation interface; throws the service's refusal.
    void CompileText(const CStr& source);
    // The text of the edit calculation interface's formula (empty without one).
    CStr EditFormulaText();
    // Whether two edit interfaces edit the same formula place.
    static bool SamePlace(CFormulaEditInterface* one, CFormulaEditInterface* other);
    // The formula text of the target's own formula at its address, or empty.
    bool TargetFormulaText(CStr* out);
    // Hands the performed text (or the temporary formula) to the target.
    void Commit(CObject* performer);

    CFormulaEditInterface* editInterface = nullptr; // counted
    CFCCalcInterface* editCalc = nullptr;           // counted, head of editCluster
    RClusterItem editCluster;
    CFormulaCommandDocuHook* hook = nullptr; // counted, attached to the document
    CDocument* hookDocument = nullptr;       // where the hook is
    CStr text;
    std::unique_ptr<CStr> savedPlainText;
    bool formulaMode = true;
    uint16_t state = 0;
    bool busy = false;
    // What the command holds went to its target: the target is read again, also for the same
    // place (a text's new formula at the caret that follows the one put in).
    bool delivered = false;
    CFormulaEdit* field = nullptr; // not counted: the field tells when it goes
    bool registeredActive = false;
};
