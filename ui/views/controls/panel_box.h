// CPanelBox: a control that holds a family of alternative panels and shows one of them at a
// time, as the pages of a property dialog. The members come from the panel-dialog cache
// (TPanelBoxCache) and from values that the enclosing panel's target gives; a member's script
// may answer its state (offered, disabled, hidden). Panels are built from their templates on
// first showing and kept until the entry goes. A panel controller (IPanelController) may stand
// for a member: it names the template, the panel and builds it, and hears when it is shown.
#pragma once

#include "core/kernel/value.h"
#include "ui/views/controls/panel_box_cache.h"
#include "ui/views/controls/controls.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CDomain;
class CPanelBox;
class CScript;

// The template format of a panel box: tag, frame, family tag, control flags (optional).
constexpr uint32_t kFmtPanelBox = 0x19C040;

// Elements of the construction message.
constexpr uint32_t kElemPanelFamily = 0x19C01A;
constexpr uint32_t kElemPanelInitialMembers = 0x19C05A;
constexpr uint32_t kElemPanelSelectorProperty = 0x19C06A;
constexpr uint32_t kElemPanelMemberListProperty = 0x19C0AA;
constexpr uint32_t kElemPanelExclusionProperty = 0x19C0BA;

// Properties: the shown panel (an index; with disabled members the enabled indices and the
// shown one); record elements of a remembered choice.
constexpr uint32_t kPropShownPanel = 0x19C03A;
constexpr uint32_t kElemPanelChoice = 0x19C017;
constexpr uint32_t kElemPanelSelectorValue = 0x19C027;
// The message that shows a panel (parameter 0x3B017, its index).
constexpr uint32_t kMsgSetPanel = 0x19C014;
// The change notice that asks the member scripts again.
constexpr uint32_t kChangeNoticePanelStates = 0x91019;

// Control flags of a panel box.
constexpr uint16_t kPanelBoxHeightFollowsPanel = 0x0040;
constexpr uint16_t kPanelBoxFamilyFromTarget = 0x0800;
constexpr uint16_t kPanelBoxReselectOnChange = 0x1000;
constexpr uint16_t kPanelBoxNoPreference = 0x2000;
constexpr uint16_t kPanelBoxInitialFromTarget = 0x4000;
constexpr uint16_t kPanelBoxWidthFollowsPanel = 0x8000;
// Box flags.
constexpr uint16_t kPanelBoxObserveTarget = 0x01;
constexpr uint16_t kPanelBoxRerunOnNotice = 0x02;
constexpr uint16_t kPanelBoxHasDisabled = 0x08;
constexpr uint16_t kPanelBoxReselect = 0x10;
constexpr uint16_t kPanelBoxRerunAlways = 0x20;
// Member states (low 4 bits): offered, offered and asked again, disabled and asked again,
// hidden; bit 15: asked again on every change of the target.
constexpr int16_t kPanelStateOffered = 0;
constexpr int16_t kPanelStateRecheck = 2;
constexpr int16_t kPanelStateDisabledRecheck = 3;
constexpr int16_t kPanelStateHidden = 4;
constexpr uint16_t kPanelStateMask = 0x000F;
constexpr uint16_t kPanelStateAlwaysAsk = 0x8000;
// The desired size of a following axis while no panel is shown.
constexpr float kPanelFollowingWidth = 50.0F;
constexpr float kPanelFollowingHeight = 30.0F;

// The tags of a list value (elements that are no tags are passed by).
std::vector<uint32_t> TagsOf(const TValue* list);
// The tag element of a construction message (a family), 0 when it has none.
uint32_t TemplateTagElement(TMessage* message, uint32_t tag);

// {7E3C9B20-6F0A-4C1D-9B54-2A61D3E0F417}
inline constexpr TGUID IID_IPanelController = {
    0x7E3C9B20, 0x6F0A, 0x4C1D, {0x9B, 0x54, 0x2A, 0x61, 0xD3, 0xE0, 0xF4, 0x17}};

class IPanelController : public IVLUnknown {
public:
    // The template ('Tmpl' tag of the resource dictionary) of the panel it stands for.
    virtual uint32_t TemplateTag(CPanelBox* box) = 0;
    virtual void Reserved(CPanelBox*) {}
    // The panel's name into `out`; false when the member's own name stands.
    virtual bool Name(CPanelBox* box, CStr* out) = 0;
    // Builds the panel (one reference); null lets the box build it from the template.
    virtual CView* MakePanel(CPanelBox* box, int32_t index) = 0;
    virtual void PanelShown(CPanelBox* box, int32_t index, bool shown) = 0;

protected:
    ~IPanelController() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IPanelController>) {
    return IID_IPanelController;
}

// {3A7F51C8-0B2E-4D6A-8C19-E64B5F0A2D73}
inline constexpr TGUID IID_IPanelListProvider = {
    0x3A7F51C8, 0x0B2E, 0x4D6A, {0x8C, 0x19, 0xE6, 0x4B, 0x5F, 0x0A, 0x2D, 0x73}};
// Properties of a panel-list provider: its count (kPropListCount) and its element (an index
// parameter, from 1): a panel controller or a template tag.
constexpr uint32_t kPropPanelListElement = 0x19C0DA;

// Hands a panel box its members from a list that changes: the box reads the count and the
// elements as properties and follows the list object's change messages.
class IPanelListProvider : public IVLProperty {
public:
    // The object whose list-change messages tell of the list's changes (not counted).
    virtual CObject* ListObject() = 0;

protected:
    ~IPanelListProvider() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IPanelListProvider>) {
    return IID_IPanelListProvider;
}

class CPanelBox : public CControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // One entry of the panel list.
    struct TPanelEntry {
        TPanelMember member;
        int16_t state = 0;
        IPanelController* controller = nullptr; // counted
        CDomain* module = nullptr;
        CView* view = nullptr;     // counted; made on first showing
        CScript* script = nullptr; // counted
    };

    CPanelBox(const CObject* owner, CView* parent, const TRect* frame, uint32_t tag,
              uint32_t familyTag, std::vector<int16_t> initialMembers, uint32_t selectorProperty,
              uint32_t memberListProperty, uint32_t exclusionProperty, uint16_t controlFlags,
              uint16_t viewFlags);
    ~CPanelBox() override;

    uint32_t FamilyTag() const { return familyTag; }
    uint16_t BoxFlags() const { return boxFlags; }

    // Runs the control's set-up, then the initial set-up when it has not run.
    void Setup(uint16_t flags) override;
    // Fills the panel list once: the family's members, the initial members, the members the
    // target lists, and chooses the panel shown first.
    void InitialSetup();
    // Adds a member of the cache before `position` (1-based; 0: its sorted place). Answers
    // false when it is not offered (module not loaded, excluded, hidden by its script).
    bool AddMember(const TPanelMember& member, IPanelController* controller, int32_t position,
                   const std::vector<int16_t>* exclusions);
    // Adds the member a value names: a panel controller (its template) or a template tag.
    bool AddPanelFromValue(const TValue* value, int32_t position,
                           const std::vector<int16_t>* exclusions);
    void AddPanels(const TValue* list);

    int32_t PanelCount();
    const TPanelEntry* Entry(int32_t index);
    // The entry's name: its controller's, else the member's.
    std::u16string PanelName(int32_t index);
    // The entry's panel, made when it does not exist yet (not counted for the caller); null
    // when it cannot be made.
    CView* PanelView(int32_t index);

    // Shows the panel of the entry (0 or an index without entry: none) and tells the
    // controllers.
    void SetPanel(int32_t index);
    int32_t SetPanelMsg(TMessage* message);
    int32_t ShownIndex() const { return shownIndex; }
    CView* ShownView() const { return shownView; }
    // The shown index, choosing one first when none is shown or the shown one can no longer be.
    int32_t CurrentPanel();
    void CheckCurrentPanel(bool force);
    // The first entry that may be shown whose panel tag is in the selector value; 0 for none.
    int32_t FindPanel();
    // The 1-based position of the tag in the selector value, 0 when it is not there.
    int32_t FamilyTagInList(uint32_t tag) const;
    // The entry a value names: an index, a template tag, or a record {panel, selector}.
    int32_t GetPanelFromValue(const TValue* value);
    // Removes the entry, unless it is the last one.
    void RemovePanel(int32_t index);
    void EmptyPanelList();

    int32_t ChangedNotification(TMessage* message, CObject* sender, uint32_t tag);
    // Takes the members from the provider (one reference) and follows its list.
    void UseProvider(IPanelListProvider* provider);
    // The members anew from the provider, showing the same index again when it is there.
    void RebuildPanelList();
    // A change of the provider's list: reset, inserted, removed (1-based indices).
    int32_t ListChanged(CObject* list, int32_t kind, int32_t index);

    // Properties the box's panels share.
    void SetCommonProperty(uint32_t tag, const TValue* value);
    int32_t GetCommonProperty(uint32_t tag, TValue* out);
    void RemoveCommonProperty(uint32_t tag);

    bool HandleDisabled() const { return boxFlags & kPanelBoxHasDisabled; }
    bool HasFeature(uint32_t feature) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // Hiding remembers the shown panel under the family tag; showing shows the chosen panel.
    void VisibilityWillChange(bool visible) override;
    void HierachyChange(THierachyInfo* info, int32_t kind) override;
    // The shown panel into the preferences under the family tag (unless the box keeps none).
    void RememberPanel();

    // The size the box asks for: the largest member's, or the shown panel's along the axes
    // that follow it.
    void DesiredSize(float* width, float* height);
    // Gives the shown panel the box's size at the origin.
    void LayoutPanel();

private:
    void ShowPanelNow(int32_t index);
    // Starts observing the panel's target object (once).
    void ObserveTarget();
    bool CanBeShown(const TPanelEntry& entry) const;
    // Runs the member's script for its state; false when it did not answer one.
    bool AskState(TPanelEntry* entry, int16_t* state);
    void TakeState(int16_t state);
    void ReadTarget(uint32_t property, TValue* out, int32_t* status);

    uint32_t familyTag = 0;
    int32_t largestWidth = 0;  // 16.16
    int32_t largestHeight = 0; // 16.16
    std::vector<TPanelEntry> panels;
    CView* shownView = nullptr; // the entry's view
    int32_t shownIndex = 0;
    uint32_t selectorProperty = 0;
    uint32_t memberListProperty = 0;
    uint32_t exclusionProperty = 0;
    std::vector<int16_t> initialMembers;
    std::vector<uint32_t> selectorValue;
    std::map<uint32_t, TValue> commonProperties;
    IPanelListProvider* provider = nullptr; // counted
    CObject* providerList = nullptr;        // observed, not counted
    CObject* observed = nullptr;            // the target observed, not counted
    bool hasCommonProperties = false;
    uint16_t boxFlags = 0;
    bool selectorChecked = false;
    bool initialised = false;
    bool sorting = true;
};
