// CPanel: a container that groups controls around a common target (an object, a token naming
// a part of it and a tag) and, optionally, a message it sends when it is performed. Dialogs,
// palettes, panel pages and every window are panels. A panel may delay the commands of its
// controls until it is performed (the OK of a dialog), ask the user first, let its script take
// part and re-target its controls when its target changes.
#pragma once

#include "components/commands/command_target.h"
#include "core/kernel/identifier.h"
#include "ui/views/container.h"

#include <cstdint>
#include <vector>

class CCommand;
class CScript;
class TMessage;
class TValue;
struct TResSpec;

constexpr uint32_t kCPanelClassTag = ClassId(240); // 0x78042
// The constructor tag of panels made from templates.
constexpr uint32_t kPanelConstructorTag = 0x78016;

// Panel flags.
constexpr uint16_t kPanelBorder = 0x0001;          // the view flag kViewHasBorder
constexpr uint16_t kPanelTokenInMessage = 0x0002;  // the target's token goes into the message
constexpr uint16_t kPanelDelaysCommands = 0x0008;  // controls' commands wait for Perform
constexpr uint16_t kPanelUsesParentTarget = 0x0020; // the enclosing panel's target is used

// Properties, messages and elements of panels.
constexpr uint32_t kPropPanelTargetObject = 0x7806A;
constexpr uint32_t kMsgPanelPerform = 0x6A044;
constexpr uint32_t kElemPanelQuestion = 0x78067;
constexpr uint32_t kMsgCloseOK = 0x71014;
constexpr uint32_t kMsgCloseDialog = 0x71010;
constexpr uint32_t kMsgCloseOther = 0x71020;
constexpr uint32_t kMsgSelectDefButton = 0x78024;
constexpr uint32_t kMsgDefButtonClick = 0x71044;
constexpr uint32_t kFeatureDefaultButton = 0x71057;
// The question that asks the script which question to pose before a change of target.
constexpr uint32_t kQuestionBeforeTargetChange = 0x780CA;
// Script events of panels: the question, the perform.
constexpr uint32_t kScriptEventQuestion = 0x20000;
constexpr uint32_t kScriptEventPerform = 0x8000;
// The item with which delayed commands are performed: their pending value is sent.
constexpr int16_t kDelayedPerformItem = -32768;
// The parameters of a panel's template, in their constructor order.
constexpr uint32_t kElemPanelOwner = 0x3C037;
constexpr uint32_t kElemPanelParent = 0x65027;
constexpr uint32_t kElemPanelFrame = 0x6501A;
constexpr uint32_t kElemPanelViewTag = 0x6506A;
constexpr uint32_t kElemPanelLayoutClass = 0x6503A;
constexpr uint32_t kElemPanelResSpec = 0x6D81A;
constexpr uint32_t kElemPanelScript = 0x7103A;
constexpr uint32_t kElemPanelTargetObject = 0x9101A;
constexpr uint32_t kElemPanelTargetTag = 0x9104A;
constexpr uint32_t kElemPanelMessageTag = 0x7808A;
constexpr uint32_t kElemPanelFlags = 0x78027;
constexpr uint32_t kElemPanelViewFlags = 0x65037;

class CPanel : public CContainer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CPanel(const CObject* owner = nullptr) : CContainer(owner) {}
    CPanel(const CObject* owner, CView* superView, const TRect* frame, uint32_t tag,
           uint32_t layoutClass, const TResSpec* resSpec, CScript* script, CObject* targetObject,
           uint32_t targetTag, uint32_t messageTag, uint16_t panelFlags, uint16_t viewFlags);
    ~CPanel() override;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    bool HasFeature(uint32_t feature) override;
    THierachyInfo* CollectHierachyInfo(uint16_t flag, THierachyInfo* info) override;

    uint16_t PanelFlags() const { return panelFlags; }
    void SetPanelFlags(uint16_t flags) { panelFlags = flags; }
    CScript* Script() const { return script; }
    void SetScript(CScript* script);

    // ---- The target ----
    // The whole target anew: the object, its tag and, with a message tag, the holder of the
    // message the panel sends when it is performed.
    void SetTargetAndMessage(CObject* object, uint32_t targetTag, uint32_t messageTag);
    // Nothing with a null object; otherwise the object and token become the target.
    void SetTarget(CObject* object, const TToken* token);
    // The panel's target, what its controls and commands act on, copied into `out` with
    // references of its own: the message holder when there is one; the enclosing panel's
    // object and token with the panel's own tag while the panel uses its parent's target.
    void GetPanelTarget(TTarget* out);
    // The target's token as a value; null while the target has none.
    const TValue* TargetValue() const;
    // The panel itself, or, while it uses its parent's target, the next enclosing panel.
    CPanel* MainPanel();
    // The controls that act on the panel's target are told it again.
    void TargetChanged();
    TMsgTarget panelTarget;

    // ---- Delayed commands ----
    // A panel inside a window enters the item into the window's list; a command enters once.
    void AddDelayedCommand(CObject* item);
    void RemoveDelayedCommand(CObject* item);
    CCommand* FindCommand(uint32_t tag);
    // The delayed commands perform their pending values; other live items hear OK.
    void DelayedPerform();
    // The delayed commands drop their pending values; other live items become clean.
    void Cancel(uint16_t flags);
    // Performs the panel: with a question, only when something changed and the user agrees.
    virtual void Perform(uint32_t question);
    int32_t PerformMsg(TMessage* message, uint32_t question);
    // The number of delayed items (for tests and the panel's owner).
    int32_t DelayedCount() const { return static_cast<int32_t>(delayed.size()); }

    // ---- Messages ----
    // The OK message performs the panel and closes its window; a query does nothing.
    int32_t CloseDialog(TMessage* message);
    // The default button hears 0x71044 at once; none: 0x8003B038.
    int32_t SelectDefButton(TMessage* message);
    int32_t ChangedNotification(TMessage* message, CObject* sender, uint32_t tag);

protected:
    // A panel acting on a copy of a target that exists already, inserted into `superView`.
    CPanel(const CObject* owner, CView* superView, const TRect* frame, uint32_t tag,
           uint32_t layoutClass, const TResSpec* resSpec, CScript* script,
           const TMsgTarget& target, uint16_t panelFlags, uint16_t viewFlags);
    // Windows: no parent, the view flags as they are.
    CPanel(const CObject* owner, const TRect* frame, uint32_t tag, uint32_t layoutClass,
           const TResSpec* resSpec, CScript* script, CObject* targetObject, uint32_t targetTag,
           uint32_t messageTag, uint16_t panelFlags, uint16_t viewFlags);

private:
    // Whether some delayed item has a change that Perform would carry out.
    bool HasDelayedChanges();
    // The panel's script for the event, with the value stack emptied; null when it has no
    // handler for it.
    CScript* ScriptFor(uint32_t event);
    void SendPanelMessage();

    uint16_t panelFlags = 0;
    CScript* script = nullptr;      // counted
    std::vector<CObject*> delayed;  // zombie holds, in the order entered
};

// The nearest panel above the view (not the view itself), or null.
CPanel* EnclosingPanel(CView* view);
