// A node of the tree-list control: one level of the tree, a list of rows (topics, numbered from
// 1) taken from a data list that answers their count and each topic's properties. A topic may
// own a sub-tree, again a node, built only when it is first shown. The node keeps no copy of the
// data: only the geometry (the rows' tops and heights), the sub-tree table and the expansion.
// The fixed-height node gives every topic the same height.
#pragma once

#include "core/kernel/object.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_point.h"
#include "runtime/application/actors/actor.h"

#include <cstdint>
#include <vector>

class CActa;
class CStr;
namespace Sorvex {
class ISorvexIconModel;
class IHitHiliter;
class IHiliteService;
} // namespace Sorvex
class CView;
class IFocus;
struct TActaHitTest;

constexpr uint32_t kCActaNodeClassTag = 0x104842;
constexpr uint32_t kCFixedHeightActaNodeClassTag = 0x106042;
constexpr uint32_t kCStdActaNodeClassTag = 0x106842;

// Vertical positions and heights in the control's content: 16.16 points held in 64 bits, so
// that the sums of long lists cannot overflow.
using TActaPos = int64_t;
inline TActaPos ActaPos(Fixed v) {
    return static_cast<TActaPos>(v);
}
// A position as 16.16, pinned to the 16.16 range.
Fixed ActaFixed(TActaPos v);

// Node flags.
constexpr uint16_t kNodeEditable = 0x0001;
constexpr uint16_t kNodeDraggable = 0x0002;
constexpr uint16_t kNodeClicksOnly = 0x0004;
constexpr uint16_t kNodeSingleColumn = 0x0008;
constexpr uint16_t kNodePaste = 0x0010;
constexpr uint16_t kNodeIcons = 0x0020;
constexpr uint16_t kNodeLargeIcons = 0x0040;
constexpr uint16_t kNodeCopy = 0x0080;
constexpr uint16_t kNodeDelete = 0x0100;
constexpr uint16_t kNodeOneBranch = 0x0200;
constexpr uint16_t kNodeDeleteParent = 0x0800;
constexpr uint16_t kNodeTopicInfo = 0x1000;
constexpr uint16_t kNodeReportSelection = 0x2000;

// What nodes read from their data list: list properties without parameter, topic properties
// with the topic number as an index parameter.
constexpr uint32_t kPropTopicCount = 0x6A0AA;
constexpr uint32_t kPropListNodeFlags = 0x10481A;
constexpr uint32_t kPropTopicInfo = 0x1048CA;
constexpr uint32_t kPropDefaultTopic = 0x1048BA;
constexpr uint32_t kPropSubTreeInfo = 0x10482A;
constexpr uint32_t kPropSetExpansion = 0x10483A;
constexpr uint32_t kPropSubTreeList = 0x7D18A;
constexpr uint32_t kPropTopicToken = 0x7D11A;
constexpr uint32_t kPropTopicName = 0x7D01A;
constexpr uint32_t kPropTopicCommandText = 0x6A03A;
constexpr uint32_t kPropViewingNode = 0x10488A;
constexpr uint32_t kPropTopicIcon = 0x6A08A;
// A topic's value, which a menu-style list's command is performed with.
constexpr uint32_t kPropTopicValue = 0x6A01A;
// The icon of a topic whose icon resource names no number.
constexpr int16_t kDefaultTopicIcon = 128;
// The topic number a node's set-data message carries beside the value.
constexpr uint32_t kElemTopicNumber = 0x104827;
// The value type of a node handed to its data list (the list asks the node back through it).
constexpr uint32_t kTypeActaNode = 0x104852;
// Sub-tree information bits: the topic has a sub-tree; it is expanded.
constexpr int32_t kSubTreeExists = 0x1;
constexpr int32_t kSubTreeExpanded = 0x2;
// Topic information bits: disabled, separator.
constexpr int32_t kTopicDisabled = 0x1;
constexpr int32_t kTopicSeparator = 0x2;
// The sub-tree mode of a node that never shows sub-trees (a flat list).
constexpr uint8_t kSubTreeModeFlat = 255;
// CompareVPos answers.
constexpr int kVPosUnrelated = 0;
constexpr int kVPosSame = 1;
constexpr int kVPosAbove = 2;
constexpr int kVPosBelow = 4;

// The type-ahead search: the typed text, the property compared, the best text so far and where
// it lies.
struct TActaMatchTextPB {
    const CStr* typed = nullptr;
    uint32_t tag = kPropTopicName;
    CStr* best = nullptr; // counted
    class CActaNode* node = nullptr;
    int32_t topic = 0;
    ~TActaMatchTextPB();
};

class CActaNode : public CActor {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CActaNode(const CObject* owner, CActa* control, uint16_t nodeFlags);
    ~CActaNode() override;

    // ---- the tree ----
    // Puts the node into a control (parent null: the root), or takes it out (control null).
    virtual void Install(CActa* control, CActaNode* parent, int32_t auntTopic, int16_t level,
                         Fixed inset, TActaPos top);
    CActa* Control() const { return control; }
    CActaNode* Parent() const { return parent; }
    bool IsRoot() const { return control && !parent; }
    int32_t AuntTopic() const { return auntTopic; }
    void SetAuntTopic(int32_t topic) { auntTopic = topic; }
    int16_t Level() const { return level; }
    Fixed Inset() const { return inset; }
    uint16_t NodeFlags() const { return nodeFlags; }
    uint8_t SubTreeMode() const { return subTreeMode; }
    void SetSubTreeMode(uint8_t mode) { subTreeMode = mode; }
    bool Flat() const { return subTreeMode == kSubTreeModeFlat; }
    bool Expanded() const { return expanded; }
    // This node and every ancestor are expanded: its topics are shown.
    bool AllExpanded() const;
    // The root of the tree the node is in.
    CActaNode* Root();

    // ---- the source ----
    CObject* DataList() const { return dataList; }
    // Reads a new data list (forced: also the same one again).
    virtual void ChangeDataList(CObject* list, bool force);
    // The topics changed wholesale: they are read again.
    virtual void NotifyAllChanged();
    // One topic changed (0-based index); tag 0: all of it.
    virtual void NotifyChangeAt(int32_t index, uint32_t tag);
    int32_t TopicCount() const { return topicCount; }
    // A topic's property: the data list's with the topic as index parameter (0x8003C038
    // without a source). Topic 0 asks the list itself.
    virtual int32_t GetTopicProperty(int32_t topic, uint32_t tag, TValue* out);
    int32_t GetDataListProperty(uint32_t tag, TValue* out);
    int32_t SetDataListProperty(uint32_t tag, const TValue* value);
    virtual bool GetToken(int32_t topic, TValue* out);
    int32_t TopicInfo(int32_t topic);
    // The topic's text with a reference (style bits through `styleBits`), or null.
    virtual CStr* GetTopicText(int32_t topic, uint32_t* styleBits);
    // Sets the topic's name through its token (a SetData message to the token's object);
    // answers the object's status.
    virtual int32_t SetTopicText(int32_t topic, const CStr* text);
    // The user gave the topic a new value of a column's property: a set-data message to the
    // topic's token (posted when the application's messages run), or without a token the
    // data list's property.
    // The topic's icon (its icon resource, else the default icon) from the control's cache,
    // not counted; null when the topic names none or the icon is missing.
    class Sorvex::ISorvexIconModel* AcquireTopicIcon(int32_t topic);
    virtual int32_t SendTopicValue(int32_t topic, uint32_t tag, const TValue* value);

    // ---- geometry ----
    virtual TActaPos TopicsHeight(int32_t first, int32_t count) = 0;
    virtual Fixed TopicHeight() const = 0;
    TActaPos Height() const { return height; }
    TActaPos Top() const { return top; }
    TActaPos TopicPos(int32_t topic);
    TActaPos SubTreeTop(int32_t topic);
    TActaPos SubTreesHeight(int32_t first, int32_t last);
    void SetTop(TActaPos newTop);
    void HeightChanged(int32_t topic, bool after, TActaPos delta);
    void SubTreeHeightChanged(int32_t topic, TActaPos delta) { HeightChanged(topic, true, delta); }
    void InsertDeleteTopics(int32_t first, int32_t count);
    // The largest inset among this node and its expanded descendants, at least `atLeast`.
    Fixed FindMaxInset(Fixed atLeast);
    void ScrollIntoView(int32_t topic);

    // ---- sub-trees ----
    CActaNode* SubTree(int32_t topic, bool onlyExpanded);
    CActaNode* ExistingSubNode(int32_t topic) const;
    // 0 none, 1 collapsed or not built, 2 expanded.
    int SubLevelState(int32_t topic) const;
    bool SetExpand(bool expand);
    bool DoExpandSubTree(int32_t topic, bool expand);
    // The user expands or collapses: the source hears of it.
    virtual bool ExpandSubTree(int32_t topic, bool expand, bool fromSource);
    void CheckSubTreeInfo(int32_t topic);
    int32_t SubTreeInfo(int32_t topic);
    void RemoveSubTree(int32_t topic);
    void RemoveAllSubTrees();
    virtual CActaNode* CreateSubTree(int32_t topic);

    // ---- search ----
    // The topic whose token equals `token`, in this node or below (collapsed sub-trees are
    // built for it).
    bool FindToken(const TToken& token, CActaNode** node, int32_t* topic);
    void MatchText(TActaMatchTextPB* pb);
    int CompareVPos(int32_t topic, CActaNode* other, int32_t otherTopic);
    // Hit testing: the topic at the search's rest height (Part of the control's FindTopicAt).
    virtual bool FindTopicAt(TActaHitTest* hit);

    // The topic drawn as the target of a drop (0: none); its old and new rows are redrawn.
    void SetHitHilite(int32_t topic);
    int32_t HitHiliteTopic() const { return hitHiliteTopic; }

    // ---- drawing and editing (the standard node does them) ----
    // Draws topics from `first` down while they start above `bottom`; true when the bottom was
    // reached.
    virtual bool Draw(IFocus* focus, TActaPos offset, int32_t first, TActaPos bottom);
    virtual void DrawTopic(IFocus*, int32_t, Fixed, int, int) {}
    virtual void InvalTopic(int32_t topic);
    virtual bool TopicMouseDown(bool, TActaHitTest*, uint32_t, uint32_t, int16_t) { return false; }
    virtual CView* AcquireEditTopic(int32_t, int, uint16_t) { return nullptr; }
    virtual void FixTopicEditPos() {}
    virtual void RemoveTopicEditView(uint16_t) {}
    virtual Fixed MaxTopicWidth(int depth) = 0;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // The data list's change notices.
    int32_t ChangedNotification(CObject* sender, uint32_t tag);

protected:
    CActa* control = nullptr;    // not counted
    CActaNode* parent = nullptr; // not counted
    int32_t auntTopic = 0;
    CObject* dataList = nullptr; // counted, observed
    int32_t topicCount = 0;
    TActaPos height = 0;
    TActaPos top = 0;
    uint16_t nodeFlags = 0;
    int16_t level = 0;
    Fixed inset = 0;
    // One entry per topic: 0 none known, 1 a sub-tree not built yet, else the node (counted).
    std::vector<uintptr_t> subTrees;
    uint8_t subTreeMode = 0;
    bool expanded = false;
    bool disabledDrawn = false;
    bool installedOnce = false;
    int32_t hitHiliteTopic = 0;
};

struct TListChangeInfo;

// Where a drop goes: onto a topic (position 0; topic 0 the node as a whole), before or after a
// topic, or at the end of the topic's sub-tree.
constexpr uint32_t kInsertOnto = 0;
constexpr uint32_t kInsertBefore = 0x6265666F; // 'befo'
constexpr uint32_t kInsertAfter = 0x61667465;  // 'afte'
constexpr uint32_t kInsertAtEnd = 0x656E6420;  // 'end '
struct TActaInsertionPoint {
    CActaNode* node = nullptr;
    int32_t topic = 0;
    uint32_t position = kInsertOnto;
};

class CFixedHeightActaNode : public CActaNode {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CFixedHeightActaNode(const CObject* owner, CActa* control, Fixed topicHeight,
                         uint16_t nodeFlags)
        : CActaNode(owner, control, nodeFlags), topicHeight(topicHeight) {}

    TActaPos TopicsHeight(int32_t first, int32_t count) override;
    Fixed TopicHeight() const override { return topicHeight; }
    void SetTopicHeight(Fixed h);
    bool FindTopicAt(TActaHitTest* hit) override;
    // One topic more at index + 1, one less at index + 1 (0-based indices, ignored beyond the
    // count); topics a + 1 and b + 1 change places with their sub-trees.
    void NotifyInsertBefore(int32_t index);
    void NotifyDeleteAt(int32_t index);
    void NotifyExchange(int32_t a, int32_t b);
    // The data list's change records (message 0xCE054), walked oldest first in one change
    // group: everything, emptied, inserted, deleted, added, exchanged, changed (1-based).
    int32_t ListChange(CObject* sender, TListChangeInfo* info);
    // The line that shows an insertion point of this node in the control (y less the scroll
    // position); false for a drop onto a topic, which its row's hilite shows.
    bool InsertionLine(const TActaInsertionPoint& point, Fixed* y, Fixed* left, Fixed* right);
    // The hiliter that shows a drop at the point of this node: the insertion line, or the
    // topic's row (topic 0: the parent's topic that owns this node; none for the root). The
    // caller holds its one reference; null when there is nothing to show.
    Sorvex::IHitHiliter* CreateHitHiliter(const TActaInsertionPoint& point,
                                          Sorvex::IHiliteService* service);

protected:
    Fixed topicHeight = 0;
};
