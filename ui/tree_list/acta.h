// CActa: the tree-list control. It shows the topics of its root node and of their expanded
// sub-trees as rows, optionally in columns, scrolls them vertically, keeps a selection of
// topics (CActaSelection) that takes the keyboard, and edits a topic's name in place. Changes
// of the rows are made inside change groups (TActaChangeGroup): the outermost group's end
// redraws, updates the scroll range and finishes the selection's change once.
#pragma once

#include "core/kernel/temp_ref.h"
#include "core/numeric/fixed_geometry.h"
#include "ui/mouse/scroll_interfaces.h"
#include "ui/scrolling/scrollbar_interfaces.h"
#include "ui/tree_list/acta_node.h"
#include "ui/views/hit_hilite_interfaces.h"
#include "ui/views/controls/controls.h"

#include <cstdint>
#include <string>
#include <vector>

class CActaSelection;
struct TResSpec;
namespace Sorvex {
class ISorvexIconModel;
}
class TActaChangeGroup;
class TActaScrollEvents;

constexpr uint32_t kCActaClassTag = 0x104042;

// Configuration flags of the control.
constexpr uint32_t kActaWindowSelection = 0x00000002;
constexpr uint32_t kActaNoRoot = 0x00000010;
constexpr uint32_t kActaSingleSelection = 0x00000020;
constexpr uint32_t kActaAlwaysSelected = 0x00000040;
constexpr uint32_t kActaNeverTarget = 0x00000100;
constexpr uint32_t kActaListStyle = 0x00000200;
constexpr uint32_t kActaMenuStyle = 0x00000400;
constexpr uint32_t kActaSingleValueMenu = 0x00000800;
constexpr uint32_t kActaFlat = 0x00004000;
constexpr uint32_t kActaFullRowHilite = 0x00008000;
constexpr uint32_t kActaMenuMarks = 0x00010000;
constexpr uint32_t kActaCommandDriven = 0x00020000;
// The configuration with the flags that list, menu and single-value menu style imply.
uint32_t ActaConfiguration(uint32_t flags);

// Change-group flags.
constexpr uint16_t kChangeNoScroll = 0x01;
constexpr uint16_t kChangeNoPerform = 0x02;
constexpr uint16_t kChangeRedraw = 0x04;
constexpr uint16_t kChangeSortState = 0x08;
constexpr uint16_t kChangeSelection = 0x10;
constexpr uint16_t kChangeHeight = 0x20;

// Properties of the control.
constexpr uint32_t kPropActaScrollPosition = 0xFD84A;
constexpr uint32_t kPropActaRoot = 0x10413A;
constexpr uint32_t kPropActaSelectionToken = 0x9103A;
// The change the control reports when its selection changed.
constexpr uint32_t kNoticeActaSelectionChanged = 0x91019;

// Row geometry: the icon space, the gap between columns, the level insets.
constexpr Fixed kActaTextIconWidth = IntToFixed(16);
constexpr Fixed kActaTextIconHeight = IntToFixed(16);
constexpr Fixed kActaTextIconExtraWidth = IntToFixed(10);
constexpr Fixed kActaColumnGap = IntToFixed(6);
constexpr Fixed kActaLevelInset = IntToFixed(22);

// Column kinds (low 5 bits) and flags of a column.
constexpr uint16_t kColumnText = 0;
constexpr uint16_t kColumnCheck = 1;
// The program's check icon: an icon list of two pictures per check value (off, on, mixed).
constexpr int16_t kDefaultCheckIcon = 1740;
constexpr uint16_t kColumnChoice = 2;
constexpr uint16_t kColumnIconText = 3;
constexpr uint16_t kColumnPopup = 4;
constexpr uint16_t kColumnKindMask = 0x001F;
constexpr uint16_t kColumnAlignShift = 5;
constexpr uint16_t kColumnAlignMask = 0x00E0;
constexpr uint16_t kColumnFlexible = 0x2000;
constexpr uint16_t kColumnEditable = 0x4000;

// One choice of a choice or pop-up column: the value a topic holds for it (an enumeration or
// a number) and the text that shows it.
struct TActaChoice {
    uint32_t value = 0;
    std::u16string text;
};

struct TActaColumn {
    Fixed width = 0;
    uint32_t propertyTag = 0;
    uint16_t kind = 0;
    int16_t iconId = 0;    // the check icon of a check column (0: the program's own)
    CStr* title = nullptr; // counted: a control given the column takes over the reference
    // The values a choice or pop-up column offers, in the order its menu lists them.
    std::vector<TActaChoice> choices;
};
// The choice (from 1) whose value a topic's value is, or 0 when it is none of them.
int32_t ActaChoiceIndex(const TActaColumn& column, const TValue& value);

// Hit-test record of a point in the control.
struct TActaHitTest {
    Fixed x = 0;
    Fixed y = 0;
    uint32_t purpose = 0;
    uint8_t modifiers = 0;
    TActaPos rest = 0;
    CActaNode* node = nullptr;
    int32_t topic = 0;
    int32_t column = 0; // 0 name, -1 triangle, -2 right of the last column, n column n
    CActaNode* levelNode = nullptr;
    bool belowIsLast = false;
    bool findColumn = false;
    bool lowerHalf = false;
    bool onText = false;
    bool disabled = false;
    bool selects = false;
};
// The purpose of a hit test made for a mouse-down.
constexpr uint32_t kActaHitClick = 0x65034;
// Columns of a hit.
constexpr int32_t kHitTriangle = -1;
constexpr int32_t kHitPastColumns = -2;
// Modifiers of a click: extend a range, toggle.
constexpr uint8_t kActaModRange = 0x02;
constexpr uint8_t kActaModToggle = 0x10;

// A node's answer to a drop test: what it takes, and how.
constexpr int16_t kDropSetsProperty = 0x01;
constexpr int16_t kDropInserts = 0x02;
constexpr int16_t kDropNotFromBelow = 0x04;
constexpr int16_t kDropCoversSubTrees = 0x08;
constexpr int16_t kDropDelivered = 0x10;
constexpr int16_t kDropOntoTopic = 0x20;
constexpr int16_t kDropAcceptFlag = 0x40;
struct TActaDropItem {
    int16_t flags = 0;
    int16_t type = -1; // the data type the node takes; negative: none
    CActaNode* node = nullptr;
};
// The target of a drop at a hit found with `belowIsLast`, from the answers of the nodes that
// take drops: the insertion point and the answer that decides (null when there is no target).
// `dragOffset` is the drag source's horizontal offset, added to the point's x.
bool FindDropTarget(const TActaHitTest& hit, const std::vector<TActaDropItem>& items,
                    Fixed dragOffset, TActaInsertionPoint* target, const TActaDropItem** decides);
// The drop test each node's list hears once per drag: the node's token, the dragger and the
// answer to fill (preset to no type).
constexpr uint32_t kMsgActaDropTest = 0x104024;
constexpr uint32_t kElemActaDropDragger = 0x104177;
constexpr uint32_t kElemActaDropAnswer = 0x104187;
constexpr uint32_t kTypeActaDropAnswer = 0x110050;
// The dragger as a message element.
constexpr uint32_t kTypeActaDragger = 0xAE852;
// What a drop at the point would reach, as the drag's hit value: the insertion point (an
// in-memory value, meaningful only while the drag runs).
constexpr uint32_t kTypeActaDropTarget = 0x10F840;
// The value a tree list's drag carries for its source: the mouse's x at the press, replaced by
// the horizontal offset from there to the dragged rows' left edge.
constexpr uint32_t kTypeActaDragReference = 0x111000;

class CActa : public CControl,
              public ISorvexConnectScrollbar,
              public ISorvexScrollableView,
              public Sorvex::IAcquireHitHiliter {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CActa(const CObject* owner, CView* superView, const TRect* frame, uint32_t id,
          int16_t textStyle, CActaNode* root, std::vector<TActaColumn> columns, uint32_t actaFlags,
          uint16_t controlFlags, uint16_t viewFlags);
    ~CActa() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override { return CView::AcquireInterface(iid); }
    int32_t AddRef() override { return CView::AddRef(); }
    int32_t Release() override { return CView::Release(); }
    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;

    // ---- root, nodes and columns ----
    void SetRoot(CActaNode* node);
    CActaNode* Root() const { return root; }
    uint32_t ActaFlags() const { return actaFlags; }
    uint16_t NodeFlagUnion() const { return nodeFlagUnion; }
    void AddNodeFlags(uint16_t flags) { nodeFlagUnion |= flags; }
    const std::vector<TActaColumn>& Columns() const { return columns; }
    int ColumnCount() const { return static_cast<int>(columns.size()); }
    Fixed LevelInset() const;
    Fixed ColumnOrigin() const { return columnOrigin; }
    void SetColumnOrigin(Fixed origin) { columnOrigin = origin; }
    // The left and right edge of column n (from 1) for a node of the inset given.
    const TActaColumn* ColumnBorders(Fixed inset, int column, Fixed* left, Fixed* right) const;
    int FindColumn(uint32_t tag) const;
    // The choices column n (from 1) offers; outside the columns nothing happens.
    void SetColumnChoices(int column, std::vector<TActaChoice> choices);
    int HiliteColumn() const;
    void InsetChanged(Fixed nodeInset, bool expanded);
    void FitColumns();
    // The row height the standard nodes take, from the text style.
    Fixed TextHeight() const;
    Fixed TextDescent() const;

    // ---- scrolling ----
    int32_t ScrollPosition() const { return scrollPosition; }
    TActaPos DrawOffset() const { return -(static_cast<TActaPos>(scrollPosition) << 16); }
    void ScrollTo(int32_t y);
    void NotifyScrollChange();
    void TotalHeightChange();
    int32_t ViewHeight() const;
    // Line height for scrolling: the root's first topic, in whole points (at least 1).
    int32_t LineHeight();
    // ISorvexConnectScrollbar
    void ConnectScrollbar(ISorvexScrollbar* bar, int32_t axis) override;
    // ISorvexScrollableView: vertical only.
    uint32_t ScrollAxes() override { return kScrollAxisBitV | kScrollAxesShared; }
    IVLUnknown* AcquireAxisInterface(int32_t axis, const TGUID& iid) override;
    bool AutoScrollSteps(const TPoint*, int8_t*, int8_t*) override { return false; }
    bool AutoScrollFreeRect(const TRect*, TRect*) override { return false; }
    void ForgetScrollEvents() { scrollEvents = nullptr; }

    // ---- change groups ----
    TActaChangeGroup* ChangeGroup() const { return changeGroup; }
    // False when no change group is open.
    bool SetChangeFlags(uint16_t flags);

    // ---- selection and editing ----
    CActaSelection* Selection() const { return selection; }
    // The single selected row of the root (a flat list's row), 0 without one.
    int32_t SelectedRootRow() const;
    // The control's selection becomes the window's target (the keys come to it).
    bool MakeTarget();
    void SetSingleTopicEdit(CActaNode* node, int32_t topic, int column);
    CActaNode* EditNode() const { return editNode; }
    int32_t EditTopic() const { return editTopic; }
    int EditColumn() const { return editColumn; }
    void CloseSingleTopicEdit(bool remove);
    void GoingToChangeSubTreeExpansion() { CloseSingleTopicEdit(false); }
    static void KillStartEdit();
    static void SetStartEdit(class XSingleEditTimer* timer);
    static XSingleEditTimer* PendingStartEdit();
    int HiliteLevel();
    // The message a double click (or Return) on a topic without a sub-tree posts with the
    // selection's tokens (0: none, the click opens or closes a sub-tree only).
    void SetDoubleClickMessage(uint32_t tag) { doubleClickMessage = tag; }
    uint32_t DoubleClickMessage() const { return doubleClickMessage; }
    // Posts the double-click message for the selection; false when there is none to post.
    bool PostDoubleClickMessage();
    // The selection reported a change: the control tells its observers.
    void SelectionChanged();

    // ---- hit testing, mouse and drawing ----
    bool FindTopicAt(TActaHitTest* hit);
    bool DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) override;

    // ---- menu style ----
    // A menu-style (command-driven) list performs the control's command for the row a click is
    // released over; without a command the clicks do nothing.
    // Performs the command for the topic: with the topic's value (property 0x6A01A) in a node
    // of a list that is not flat, else with the topic as the command's entry. Answers the
    // command's status (not handled without a command or topic).
    int32_t PerformTopic(CActaNode* node, int32_t topic);

    // ---- drop target ----
    // Every node's list is asked once per drag what it takes of the dragger's data, depth first
    // from the root (sub-trees built as needed); a later drag asks again.
    const std::vector<TActaDropItem>& DropItems(CObject* dragger);
    // The drop test of a drag over the point: the target found from the nodes' answers becomes
    // the hit value (kTypeActaDropTarget) and the dragger accepts what its answer takes. False
    // when no node takes the drag.
    bool DropTest(TViewHitTest* test);
    // The token a drop at the hit value goes to: the target topic's (topic 0: the node's list),
    // or for an insertion the node's list with the index the dropped rows take there.
    int32_t HitTokenMsg(const TValue* hit, TToken* token);
    // IAcquireHitHiliter: the insertion line or the target row of the hit value.
    Sorvex::IHitHiliter* AcquireHitHiliter(Sorvex::IHiliteService* service,
                                           const TValue* hit) override;
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;
    void Draw(IFocus* focus, uint16_t pass) override;
    // Redraws the row rectangle of a shown topic.
    void InvalRow(CActaNode* node, int32_t topic);
    void InvalAll();
    void ResizeSelf(Fixed left, Fixed top, Fixed right, Fixed bottom, uint16_t flags) override;
    int32_t AquireSel(uint16_t how) override;
    // Shown in a window with configuration bit 0x02: the selection becomes the window's target,
    // so that the keys reach the rows at once.
    void VisibilityChanges(bool visible, CView* view) override;

    // ---- icons ----
    // The icon model of a resource from the control's cache (not counted: the control keeps
    // it while it lives), made through the icon service on first use; null when the icon or
    // the service is missing.
    Sorvex::ISorvexIconModel* IconModel(const TResSpec& spec);
    // The check icon of a check column (its resource number; 0 the program's own), kept in the
    // same cache; null when it is missing or there is no service.
    Sorvex::ISorvexIconModel* CheckIconModel(int16_t id);

    // ---- title view ----
    // The title view that shows the columns' titles (not counted), or null.
    CView* TitleView() const { return titleView; }
    void SetTitleView(CView* view) { titleView = view; }

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    // The select messages 0x7D134 and 0x66044: without tokens the control becomes the target;
    // each token (one or a list) found among the topics is selected, the first replacing the
    // selection, its closed parents opened. 0 when a token named the control or was found,
    // else 0x8003B018.
    int32_t SelectMsg(TMessage* message, const TValue* tokens);

    // Compatibility with the user command lists' tree: the topic whose token equals `token`
    // (searched through all sub-trees); false when none.
    bool FindTopic(const TToken& token, CActaNode** node, int32_t* topic);

private:
    friend class TActaChangeGroup;
    int32_t MaxScroll();

    CActaNode* root = nullptr; // counted
    int32_t scrollPosition = 0;
    TActaScrollEvents* scrollEvents = nullptr; // not counted; cut off by the destructor
    ISorvexScrollbar* scrollbar = nullptr;     // counted
    CActaSelection* selection = nullptr;       // counted
    uint32_t actaFlags = 0;
    uint32_t doubleClickMessage = 0;
    uint16_t stateFlags = 0;
    uint16_t nodeFlagUnion = 0;
    TActaChangeGroup* changeGroup = nullptr;
    CActaNode* editNode = nullptr; // not counted
    int32_t editTopic = 0;
    int editColumn = 0;
    int8_t hiliteLevel = 0;
    std::vector<TActaColumn> columns;
    Fixed flexibleWidth = 0;
    Fixed maxInset = 0;
    Fixed columnOrigin = 0;
    CView* titleView = nullptr; // not counted
    struct TCachedIcon {
        int16_t id;
        const void* domain;
        Sorvex::ISorvexIconModel* model; // counted; null: the icon is missing
        bool check = false;              // a check icon, made as one
    };
    Sorvex::ISorvexIconModel* CachedIcon(const TResSpec& spec, const TGUID& kind, bool check);
    std::vector<TCachedIcon> icons;
    // The drag the drop items were collected for (zombie-held) and the answers, their nodes
    // counted.
    CObject* dropDragger = nullptr;
    std::vector<TActaDropItem> dropItems;
    // The node of the last drop target found (counted), so that the hit value it is named in
    // stays good while the drag holds it.
    CActaNode* dropTargetNode = nullptr;
    // Follows the mouse from a press in a menu-style list until its release, the row under it
    // drawn as the target; the row released over (null when the press was cancelled). The
    // node is held, since the lists may rebuild their trees while the mouse is followed.
    void TrackCommandRow(const TPoint& where, TEventData* event, TempRef<CActaNode>* node,
                         int32_t* topic);
    // Whether the node still stands in this tree.
    bool Holds(const CActaNode* node) const { return node && node->Control() == this; }
    void ForgetDropItems();
    // The target's node when it still stands in this tree, else null.
    CActaNode* LiveDropNode(const TActaInsertionPoint& target) const;
};

// Batches changes of the rows: the outermost group's end redraws, updates the scroll range and
// finishes the selection's change once.
class TActaChangeGroup {
public:
    explicit TActaChangeGroup(CActa* control);
    ~TActaChangeGroup();
    TActaChangeGroup(const TActaChangeGroup&) = delete;
    TActaChangeGroup& operator=(const TActaChangeGroup&) = delete;

    void SetChangeFlags(uint16_t bits) { flags |= bits; }
    void SetAutoScroll(bool on) { on ? flags &= ~kChangeNoScroll : flags |= kChangeNoScroll; }
    void SetPerformCommand(bool on) { on ? flags &= ~kChangeNoPerform : flags |= kChangeNoPerform; }
    uint16_t Flags() const { return flags; }
    void Close();

private:
    CActa* control;
    TActaChangeGroup* outer = nullptr;
    uint16_t flags = 0;
    bool closed = false;
};

// The scroll bar's events for a tree list; outlives the control as an empty shell.
class TActaScrollEvents final : public ISorvexScrollEvents {
public:
    explicit TActaScrollEvents(CActa* owner) : owner(owner) {}
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++count; }
    int32_t Release() override;
    bool IsZombie() override { return owner == nullptr; }
    bool ScrollTo(IVLUnknown*, int32_t mode, int32_t axis, int32_t position, int32_t) override;
    bool ScrollLine(IVLUnknown*, int32_t axis, bool forward, int32_t) override;
    bool ScrollPage(IVLUnknown*, int32_t axis, bool forward, int32_t) override;
    bool ScrollLines(IVLUnknown*, int32_t axis, int32_t lines, int32_t) override;
    bool StepScroll(IVLUnknown*, int32_t axis, int32_t amount, int32_t, int32_t) override;
    bool ScrollBy(IVLUnknown*, int32_t axis, int32_t distance) override;
    void CutOff() { owner = nullptr; }

private:
    bool Move(int32_t axis, int32_t to);
    int32_t count = 1;
    CActa* owner; // not counted
};
