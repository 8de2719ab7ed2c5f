// The selection of a tree-list control: the selected topics (node and topic number), the
// operations that change them (clicks, ranges, keys, type-ahead, navigation codes), and its
// answers as the window's target selection.
#pragma once

#include "runtime/application/selections/selection.h"
#include "ui/tree_list/acta_node.h"

#include <cstdint>
#include <vector>

class CActa;
class TActaChangeGroup;
struct TActaHitTest;

constexpr uint32_t kCActaSelectionClassTag = 0xFF042;

// Navigation codes of the selection's Do.
constexpr uint32_t kActaNext = 0x1040C7;
constexpr uint32_t kActaPrevious = 0x1040D7;
constexpr uint32_t kActaFirst = 0x104117;
constexpr uint32_t kActaLast = 0x104127;
constexpr uint32_t kActaExpandAndDown = 0x104137;
constexpr uint32_t kActaCollapseAndUp = 0x104147;
constexpr uint32_t kActaEdit = 0x104167;
constexpr uint32_t kActaExpand = 0x1041A7;
constexpr uint32_t kActaCollapse = 0x1041B7;
constexpr uint32_t kActaToggle = 0x1041C7;
constexpr uint32_t kActaExpandOrDown = 0x1041D7;
constexpr uint32_t kActaParent = 0x1041E7;
constexpr uint32_t kActaSameLevel = 0x104107;
// Extra codes of the keyboard: a page down or up, which the control scrolls by.
constexpr uint32_t kActaPageDown = 0x104E17;
constexpr uint32_t kActaPageUp = 0x104E27;

// The state of one click's selection change (cleared before its first call).
struct TChangeSelState {
    bool started = false;
    bool anchorWasSelected = false;
    CActaNode* rangeRoot = nullptr;
    CActaNode* anchorNode = nullptr;
    int32_t anchorTopic = 0;
    CActaNode* endNode = nullptr;
    int32_t endTopic = 0;
};

class CActaSelection : public CSelection {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CActaSelection(const CObject* owner, CActa* control);
    ~CActaSelection() override;

    CActa* Control() const { return control; }
    void ForgetControl() { control = nullptr; }

    struct TEntry {
        CActaNode* node;
        int32_t topic;
    };
    int32_t CountSelection() const { return static_cast<int32_t>(entries.size()); }
    // Topic 0: any topic of the node.
    bool IsInSelection(const CActaNode* node, int32_t topic) const;
    bool GetSelectedTopic(int32_t index, CActaNode** node, int32_t* topic) const;
    // 0 the topmost, 1 the bottommost selected topic (visual order); false when empty.
    bool FindSelected(int which, CActaNode** node, int32_t* topic) const;
    // False only for a topic that cannot be selected.
    bool AddToSelection(CActaNode* node, int32_t topic, bool extend);
    void RemoveFromSelection(CActaNode* node, int32_t topic);
    // Null: everything; else the topics of the node and of all its sub-trees.
    void DeSelect(CActaNode* node);
    void Exchange(CActaNode* node, int32_t a, int32_t b);
    void TopicsInsertedDeleted(CActaNode* node, int32_t first, int32_t count);
    CActaNode* CommonAunt(CActaNode* node) const;
    // Exactly the shown topics from one to the other (either may come first).
    void SelectRange(CActaNode* fromNode, int32_t fromTopic, CActaNode* toNode, int32_t toTopic);
    // A click's change; answers whether the hit topic was selected (or is now).
    bool ChangeSelection(const TActaHitTest& hit, TChangeSelState* state);
    uint16_t EditFlags();
    void FixSelection(TActaChangeGroup* group);
    void EndSelChanges(uint16_t groupFlags);
    // A navigation code; `handled` is set when something was done.
    void Do(uint32_t code, const uint32_t* codes, int count, bool* handled);

    // ---- the clipboard ----
    // Copy asks the common parent of the selected topics to copy them (what 15, edit flag
    // 0x80); Cut copies (what 4, flags 0x180) and then deletes; Delete sends each selected
    // topic's token its delete. Nothing selected: 0x80087818; a node that does not allow it:
    // 0x8003B028; a query answers 0 when it would be done.
    int32_t Copy(TMessage* message);
    int32_t Cut(TMessage* message);
    int32_t DoCopy(TMessage* message, int16_t what, uint16_t needed);
    int32_t DoDelete(TMessage* message, int16_t what);

    // ---- as the source of a drag ----
    // Each selected topic's row (as far as it is shown) becomes a square of the outline,
    // placed from the press; with data each topic's token is dragged. The tree list's drag
    // reference, the mouse's x at the press, becomes the offset from there to the left edge of
    // the dragged rows' nearest-in level.
    void PrepareDrag(ISelectionDragger* dragger, bool withData) override;
    // The dragged topics' source (the object of the last one's token) is asked to take the
    // drop at the target first (message 0x104044); when it does not, each topic moves, copies
    // or is deleted through the application's messages.
    void DropAt(const TToken* position, uint32_t effect, ISelectionDragger* dragger) override;

    // ---- as the window's target ----
    int32_t HandleKeyEvent(bool repeat, uint16_t key, uint8_t modifiers, TEventData* event,
                           TShortcutDesc* shortcut) override;
    bool OwnedBy(CObject* object) override;
    void GetSelectionToken(TValue* out) override;
    void SelectionChanged() override;
    void Notify(int32_t code, uint16_t flags, int32_t kind, CSelection* other) override;
    int32_t GetSelProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // The typed text of the type-ahead and when it was typed (tick count), for tests.
    void TypeAhead(char16_t character, uint32_t when);

private:
    // Visual order of two selected topics.
    static bool Before(const TEntry& a, const TEntry& b);
    // The shown topics below `root` in visual order.
    static void ShownTopics(CActaNode* root, std::vector<TEntry>* out);
    void SelectOnly(CActaNode* node, int32_t topic);
    bool NextShown(CActaNode* node, int32_t topic, bool sameLevel, CActaNode** outNode,
                   int32_t* outTopic) const;
    // The last shown topic below `root` (its last topic without descending with `sameLevel`).
    static void LastShown(CActaNode* root, bool sameLevel, CActaNode** outNode, int32_t* outTopic);
    bool PreviousShown(CActaNode* node, int32_t topic, bool sameLevel, CActaNode** outNode,
                       int32_t* outTopic) const;

    CActa* control; // not counted: the control owns the selection
    std::vector<TEntry> entries;
    int32_t editFlagsCache = -1;
    CStr* typedText = nullptr; // counted
    uint32_t typedTime = 0;
};
