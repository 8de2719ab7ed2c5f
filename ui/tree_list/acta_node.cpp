/*
 * Keeps one level of a tree list: the topics of a data list, the nodes below them, and the
 * positions and heights of both. Changes in the list arrive as messages, become inserts, deletes
 * and exchanges of topics, and reach HeightChanged, which shifts the later sub-trees and carries
 * the difference up through the parents to the control. Tops are absolute, while a height covers
 * the node's own topics and its expanded sub-trees. Install gives a node its control and place,
 * and until then its list is not counted. The fixed-height class adds row heights, hit testing and
 * insertion lines.
 */
#include "ui/tree_list/acta_node.h"
#include "ui/tree_list/acta_hit_hiliters.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/resource_spec.h"
#include "core/services/class_factory.h"
#include "core/kernel/data_exchange.h"
#include "core/collections/property_dict.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "core/lists/list.h"
#include "core/numeric/compare_bits.h"
#include "core/strings/str.h"
#include "ui/tree_list/acta.h"
#include "ui/tree_list/acta_selection.h"

#include <algorithm>
#include <limits>
#include <memory>

TClass CActaNode::sClass(kCActaNodeClassTag, kCActorClassTag, 0, &CActaNode::RegisterClass);
TClass CFixedHeightActaNode::sClass(kCFixedHeightActaNodeClassTag, kCActaNodeClassTag, 0,
                                    &CFixedHeightActaNode::RegisterClass);

namespace {

// A data list's topic count: lists answer it as an index value, other sources as a number.
int32_t TopicCountOf(const TValue& count) {
    return count.Type() == kTypeIndex ? count.GetIndex() : count.GetInt32();
}

// An entry of subTrees is 0 for no sub-tree, this mark for one that exists but has no node yet, or
// a counted node pointer. No node can lie at address 1, so the mark cannot be mistaken for one.
constexpr uintptr_t kSubTreeNotBuilt = 1;

// Gives null for both 0 and the mark, so code that must tell them apart reads the raw entry.
CActaNode* NodeOf(uintptr_t entry) {
    return entry > kSubTreeNotBuilt ? reinterpret_cast<CActaNode*>(entry) : nullptr;
}

// The step through uint32_t keeps a negative status from being sign-extended into the wider
// result.
uintptr_t NodeListChangeHandler(CObject* self, uintptr_t sender, uintptr_t info) {
    return static_cast<uint32_t>(static_cast<CFixedHeightActaNode*>(self)->ListChange(
        reinterpret_cast<CObject*>(sender), reinterpret_cast<TListChangeInfo*>(info)));
}

uintptr_t NodeChangedHandler(CObject* self, TMessage*, CObject* sender, uintptr_t notice) {
    return static_cast<uintptr_t>(static_cast<uint32_t>(
        static_cast<CActaNode*>(self)->ChangedNotification(sender, static_cast<uint32_t>(notice))));
}

// The notice an observed object sends when it goes away.
constexpr uint32_t kNoticeGoingAway = 0x3C019;
// The change record of a list that was emptied.
constexpr int32_t kListChangeEmptied = 1;

} // namespace

// Positions add up in the wider TActaPos, but drawing takes Fixed. A position out of range sticks
// at the end of the range instead of wrapping: a row 40,000 pixels down becomes one just short of
// 32,768 and stays below the view, where wrapping would put it above.
Fixed ActaFixed(TActaPos v) {
    constexpr TActaPos kLow = std::numeric_limits<int32_t>::min();
    constexpr TActaPos kHigh = std::numeric_limits<int32_t>::max();
    return static_cast<Fixed>(std::clamp(v, kLow, kHigh));
}

TActaMatchTextPB::~TActaMatchTextPB() {
    if (best) best->Release();
}

void CActaNode::RegisterClass() {
    const int32_t at = RegisterMessageMethod(&sClass, kMsgChanged, &NodeChangedHandler);
    AddParameter(&sClass, at, kParamSender, kTypeObjectPtr, 0, sizeof(void*), 0);
    AddParameter(&sClass, at, kElemDirectObject, kTypeTag, kParamOptional, 4, 0);
}

CActaNode::CActaNode(const CObject* owner, CActa* c, uint16_t flags)
    : CActor(owner), nodeFlags(flags) {
    (void)c; // the node enters its control by Install
}

CActaNode::~CActaNode() {
    RemoveAllSubTrees();
    if (dataList) {
        // The list was given this node as its viewing node, so it gets an empty value before the
        // node goes. A CException stops here, since one leaving a destructor would end the
        // program.
        TValue none;
        try {
            dataList->SetProperty(kPropViewingNode, &none, nullptr);
        } catch (CException* x) {
            x->Release();
        }
        dataList->RemoveObserver(this);
        dataList->Release();
        dataList = nullptr;
    }
}

// Tells whether the node's rows can be on display: one collapsed ancestor is enough to hide them,
// and so is having no control. Redraws are asked for only when this holds.
bool CActaNode::AllExpanded() const {
    for (const CActaNode* n = this; n; n = n->parent)
        if (!n->expanded) return false;
    return control != nullptr;
}

CActaNode* CActaNode::Root() {
    CActaNode* n = this;
    while (n->parent)
        n = n->parent;
    return n;
}

// ---- installing ----

void CActaNode::Install(CActa* into, CActaNode* newParent, int32_t aunt, int16_t newLevel,
                        Fixed newInset, TActaPos newTop) {
    // The selection and an open edit may still refer to this node, so both are cleared while
    // control still points to the control being left.
    if (!into && control) {
        if (CActaSelection* selection = control->Selection()) selection->DeSelect(this);
        if (control->EditNode() == this) control->CloseSingleTopicEdit(true);
    }
    control = into;
    parent = newParent;
    auntTopic = aunt;
    level = newLevel;
    inset = newInset;
    top = newTop;
    if (!control) {
        // The whole branch leaves the control, but the sub-nodes keep their parent and topic, so
        // it stays linked within itself.
        for (uintptr_t entry : subTrees)
            if (CActaNode* sub = NodeOf(entry))
                sub->Install(nullptr, this, sub->auntTopic, 0, 0, 0);
        return;
    }
    control->AddNodeFlags(nodeFlags);
    // The sub-nodes' places derive from this node's level, inset and top, which therefore had to
    // be set first. With rows of 20, a top of 100 and no expanded sub-tree before it, the node
    // under topic 3 gets the top 160.
    for (size_t i = 0; i < subTrees.size(); ++i)
        if (CActaNode* sub = NodeOf(subTrees[i]))
            sub->Install(control, this, static_cast<int32_t>(i + 1),
                         static_cast<int16_t>(level + 1), control->LevelInset() + inset,
                         SubTreeTop(static_cast<int32_t>(i + 1)));
    // ChangeDataList stops before counting when there is no control, so a list set earlier has no
    // topics yet. The first install runs it again, forced because the list is the same one; later
    // installs keep the topics.
    if (!installedOnce) {
        installedOnce = true;
        if (dataList) {
            TempRef<CObject> list(dataList);
            dataList->AddRef();
            ChangeDataList(list.Get(), true);
        }
    }
}

// ---- the source ----

void CActaNode::ChangeDataList(CObject* list, bool force) {
    if (!force && list == dataList) return;
    // Declared before the group and so destroyed after it, which keeps the control there until the
    // group has finished with it.
    TempRef<CActa> hold;
    if (control) hold.Assign(control);
    TActaChangeGroup group(control);
    if (control) {
        if (topicCount > 0) control->SetChangeFlags(kChangeRedraw);
        if (CActaSelection* selection = control->Selection()) selection->DeSelect(this);
        if (control->EditNode() == this) control->CloseSingleTopicEdit(true);
    }
    // Removing the sub-trees takes their heights off first, so what is left in height is the
    // topics' own. Subtracting that brings the node to zero, and the new list's rows are then
    // added from nothing.
    RemoveAllSubTrees();
    HeightChanged(1, false, -height);
    topicCount = 0;
    if (list != dataList) {
        if (dataList) {
            TValue none;
            try {
                dataList->SetProperty(kPropViewingNode, &none, nullptr);
            } catch (CException* x) {
                x->Release();
            }
            dataList->RemoveObserver(this);
            dataList->Release();
            dataList = nullptr;
        }
        if (list) {
            list->AddRef();
            dataList = list;
            dataList->AddObserver(this);
            // The list learns which node shows it. A list that refuses the property or throws is
            // still used, since nothing here depends on the answer.
            TValue me(kTypeActaNode, reinterpret_cast<uintptr_t>(this));
            try {
                dataList->SetProperty(kPropViewingNode, &me, nullptr);
            } catch (CException* x) {
                x->Release();
            }
        }
    }
    if (!dataList || !control) return;
    TValue flags;
    if (GetDataListProperty(kPropListNodeFlags, &flags) >= 0 && !flags.IsEmpty()) {
        // The list's flags are added to those the node already has; none is taken away.
        nodeFlags |= static_cast<uint16_t>(flags.GetInt32());
        control->AddNodeFlags(nodeFlags);
    }
    TValue count;
    int32_t n = 0;
    if (GetDataListProperty(kPropTopicCount, &count) >= 0 && !count.IsEmpty())
        n = std::max(0, TopicCountOf(count));
    // The count is set before the insertion because InsertDeleteTopics may expand new topics, and
    // DoExpandSubTree refuses a topic above topicCount. A refused, empty or negative answer gives
    // 0, for which the insertion does nothing.
    topicCount = n;
    InsertDeleteTopics(1, n);
    group.Close();
}

void CActaNode::NotifyAllChanged() {
    ChangeDataList(dataList, true);
}

// Takes an index from 0, while topics count from 1. Only the two sub-tree properties can change
// the structure; any other change just has the row drawn again.
void CActaNode::NotifyChangeAt(int32_t index, uint32_t tag) {
    const int32_t topic = index + 1;
    if (topic < 1 || topic > topicCount) return;
    if (tag == kPropSubTreeInfo || tag == kPropSetExpansion) {
        CheckSubTreeInfo(topic);
        return;
    }
    InvalTopic(topic);
}

int32_t CActaNode::GetTopicProperty(int32_t topic, uint32_t tag, TValue* out) {
    if (!dataList) return kStatusRefused;
    // Topic 0 stands for the list itself, so the property is asked for without an index.
    if (topic == 0) return dataList->GetProperty(tag, out, nullptr, false);
    TValue index(kTypeIndex, static_cast<uintptr_t>(topic));
    return dataList->GetProperty(tag, out, &index, false);
}

int32_t CActaNode::GetDataListProperty(uint32_t tag, TValue* out) {
    return dataList ? dataList->GetProperty(tag, out, nullptr, false) : kStatusRefused;
}

int32_t CActaNode::SetDataListProperty(uint32_t tag, const TValue* value) {
    return dataList ? dataList->SetProperty(tag, value, nullptr) : kStatusRefused;
}

bool CActaNode::GetToken(int32_t topic, TValue* out) {
    try {
        if (GetTopicProperty(topic, kPropTopicToken, out) >= 0 && !out->IsEmpty()) return true;
    } catch (CException* x) {
        x->Release();
    }
    // A list without tokens: the list with the topic's index.
    if (!dataList) return false;
    auto* part = new TValue(kTypeIndex, static_cast<uintptr_t>(topic));
    // Topic 0 gives a token for the list as a whole, without an index part.
    TToken token(dataList, topic ? part : nullptr);
    part->Release();
    out->Set(&token, true);
    return true;
}

// The list is asked only when the node's flags say that it has such information. A result of 0
// also covers a refusal, an empty value and an exception.
int32_t CActaNode::TopicInfo(int32_t topic) {
    if (!(nodeFlags & kNodeTopicInfo)) return 0;
    TValue info;
    try {
        if (GetTopicProperty(topic, kPropTopicInfo, &info) >= 0 && !info.IsEmpty())
            return info.GetInt32();
    } catch (CException* x) {
        x->Release();
    }
    return 0;
}

// The caller owns the string and must release it, as MatchText does through its TempRef. Null
// means that the topic has no readable name, and styleBits is 0 in that case too.
CStr* CActaNode::GetTopicText(int32_t topic, uint32_t* styleBits) {
    if (styleBits) *styleBits = 0;
    TValue text;
    try {
        if (GetTopicProperty(topic, kPropTopicName, &text) < 0 || text.IsEmpty()) return nullptr;
        return text.AcquireStr();
    } catch (CException* x) {
        x->Release();
        return nullptr;
    }
}

int32_t CActaNode::SetTopicText(int32_t topic, const CStr* text) {
    if (!dataList || !text) return kStatusRefused;
    TValue value(const_cast<CStr*>(text), kCStrClassTag);
    TValue index(kTypeIndex, static_cast<uintptr_t>(topic));
    const int32_t status = dataList->SetProperty(kPropTopicName, &value, &index);
    if (status >= 0) InvalTopic(topic);
    return status;
}

Sorvex::ISorvexIconModel* CActaNode::AcquireTopicIcon(int32_t topic) {
    if (!control) return nullptr;
    TResSpec spec;
    try {
        TValue value;
        if (GetTopicProperty(topic, kPropTopicIcon, &value) < 0 || value.IsEmpty()) return nullptr;
        // The icon can come in three forms: a title record, a resource spec or a plain number
        // taken as the id. The record's size is checked before its fields are read.
        if (value.Type() == kTypeIconTitle) {
            if (value.size < static_cast<int16_t>(sizeof(TIconTitle)) || !value.payload)
                return nullptr;
            auto* title = reinterpret_cast<TIconTitle*>(value.payload);
            spec = title->icon;
            // The receiver owns the title's name.
            if (title->name) title->name->Release();
            title->name = nullptr;
        } else if (value.Type() == kTypeResSpec)
            value.GetResSpec(&spec);
        else
            spec.id = static_cast<int16_t>(value.GetInt32());
    } catch (CException* x) {
        x->Release(); // a topic whose icon cannot be read shows none
        return nullptr;
    }
    // An id of 0 takes the default icon, whereas a list that answered nothing has already returned
    // null above. A spec that names neither a domain nor a file is looked up in the program's own
    // domain.
    if (!spec.id) spec.id = kDefaultTopicIcon;
    if (!spec.domain && !spec.file) spec.domain = gOwnDomain;
    return control->IconModel(spec);
}

int32_t CActaNode::SendTopicValue(int32_t topic, uint32_t tag, const TValue* value) {
    if (!value || topic < 1 || topic > topicCount) return kStatusRefused;
    // A topic with a token of its own hears of the value through it; a plain data list takes
    // it as the topic's property.
    TValue token;
    CObject* object = nullptr;
    try {
        // GetToken falls back to the list with the topic's index, which would make the list look
        // like the topic's own object. With a data list the property is therefore asked directly,
        // and if that fails the value goes to the list below.
        const bool own = dataList ? GetTopicProperty(topic, kPropTopicToken, &token) >= 0 &&
                                        TToken::IsToken(&token)
                                  : GetToken(topic, &token);
        if (own) object = static_cast<TToken*>(&token)->Object();
    } catch (CException* x) {
        x->Release();
    }
    if (!object) {
        if (!dataList) return kStatusRefused;
        TValue index(kTypeIndex, static_cast<uintptr_t>(topic));
        const int32_t status = dataList->SetProperty(tag, value, &index);
        if (status >= 0) InvalTopic(topic);
        return status;
    }
    // The topic's object hears of it as a user's change, through the application's messages
    // when they run, so that recording, undo and errors go as for every command.
    TToken property(object, tag, static_cast<TToken*>(&token)->PartCode());
    TempRef<TMessage> message(new TMessage(kMsgSetData, nullptr));
    message->SetElement(kElemDirectObject, &property, true);
    message->SetElement(kElemSetDataValue, const_cast<TValue*>(value), true);
    TValue topicValue(kTypeInt32, static_cast<uintptr_t>(topic));
    message->SetElement(kElemTopicNumber, &topicValue, true);
    // Through the dispatcher, 0 says only that the message was handed over. Without one the object
    // handles it here and its own status comes back.
    if (CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr) {
        dispatcher->PostMessage(message.Get(), object, nullptr, kPostRecord | kPostWhileModal);
        return 0;
    }
    return object->Message(message.Get());
}

// ---- geometry ----

TActaPos CActaNode::TopicPos(int32_t topic) {
    // TopicsHeight takes a first topic and a count, but SubTreesHeight takes a first and a last
    // topic. With rows of 20, a top of 0 and an expanded sub-tree of 60 under topic 1, topic 3
    // lies at 40 + 60 = 100.
    if (topic <= 1) return top;
    return top + TopicsHeight(1, topic - 1) + SubTreesHeight(1, topic - 1);
}

// Counts the topic's own row but only the sub-trees before it, since its own sub-tree starts right
// under the row.
TActaPos CActaNode::SubTreeTop(int32_t topic) {
    return top + TopicsHeight(1, topic) + SubTreesHeight(1, topic - 1);
}

// The vector may be shorter than the topic count, and a missing entry means no sub-tree. A
// collapsed node keeps its height but adds nothing here.
TActaPos CActaNode::SubTreesHeight(int32_t first, int32_t last) {
    TActaPos sum = 0;
    last = std::min<int32_t>(last, static_cast<int32_t>(subTrees.size()));
    for (int32_t t = std::max(first, 1); t <= last; ++t)
        if (CActaNode* sub = NodeOf(subTrees[static_cast<size_t>(t - 1)]); sub && sub->expanded)
            sum += sub->height;
    return sum;
}

// Places the expanded sub-trees anew from this top. Collapsed ones are passed over and keep an
// outdated top until SetExpand sets it.
void CActaNode::SetTop(TActaPos newTop) {
    top = newTop;
    TActaPos at = top;
    for (int32_t t = 1; t <= topicCount; ++t) {
        at += TopicsHeight(t, 1);
        CActaNode* sub = t <= static_cast<int32_t>(subTrees.size())
                             ? NodeOf(subTrees[static_cast<size_t>(t - 1)])
                             : nullptr;
        if (sub && sub->expanded) {
            sub->SetTop(at);
            at += sub->height;
        }
    }
}

// With after set, the change lies under the topic's row, so sub-trees shift only from the next
// topic on; otherwise the topic's own sub-tree shifts too. For topic 3 that means from 4 or from
// 3.
void CActaNode::HeightChanged(int32_t topic, bool after, TActaPos delta) {
    if (delta == 0) return;
    const int32_t from = after ? topic + 1 : topic;
    for (int32_t t = std::max(from, 1); t <= static_cast<int32_t>(subTrees.size()); ++t)
        if (CActaNode* sub = NodeOf(subTrees[static_cast<size_t>(t - 1)]); sub && sub->expanded)
            sub->SetTop(sub->top + delta);
    // The node's own height is kept right even while it is collapsed, but then goes no further.
    // SetExpand passes the whole height up when the node opens.
    height += delta;
    if (!expanded || !control) return;
    if (parent)
        parent->SubTreeHeightChanged(auntTopic, delta);
    else
        control->TotalHeightChange();
}

// Inserts for a positive count and deletes for a negative one, but leaves topicCount to the
// caller, who raises it before inserting and lowers it after deleting.
void CActaNode::InsertDeleteTopics(int32_t first, int32_t count) {
    if (count == 0) return;
    TActaChangeGroup group(control);
    if (control) {
        if (CActaSelection* selection = control->Selection())
            selection->TopicsInsertedDeleted(this, first, count);
        // An edit on a deleted topic is closed, and one further down moves along with its topic.
        // When 2 topics are deleted from 3 on, an edit on 3 or 4 closes and one on 5 moves to 3.
        if (control->EditNode() == this && control->EditTopic() >= first) {
            if (count < 0 && control->EditTopic() < first - count)
                control->CloseSingleTopicEdit(true);
            else
                control->SetSingleTopicEdit(this, control->EditTopic() + count,
                                            control->EditColumn());
        }
        if (AllExpanded()) control->SetChangeFlags(kChangeRedraw);
    }
    const int32_t n = count < 0 ? -count : count;
    TActaPos delta = TopicsHeight(first, n);
    if (count < 0) {
        // Expanded sub-trees go with their rows: deleting two rows of 20, one with an expanded
        // sub-tree of 60 under it, changes the height by -100.
        delta = -delta;
        for (int32_t t = first; t < first + n; ++t) {
            if (t > static_cast<int32_t>(subTrees.size())) break;
            if (CActaNode* sub = NodeOf(subTrees[static_cast<size_t>(t - 1)])) {
                if (sub->expanded) delta -= sub->height;
                // Leaving the control comes first, as it clears the selection and the edit; only
                // then are the parent link and the reference held by subTrees given up.
                sub->Install(nullptr, this, t, 0, 0, 0);
                sub->parent = nullptr;
                sub->Release();
            }
        }
        const size_t from = static_cast<size_t>(std::max(first - 1, 0));
        if (from < subTrees.size())
            subTrees.erase(subTrees.begin() + static_cast<std::ptrdiff_t>(from),
                           subTrees.begin() +
                               static_cast<std::ptrdiff_t>(std::min(subTrees.size(), from + n)));
    } else if (static_cast<size_t>(first - 1) < subTrees.size()) {
        // Room is made only within the existing entries. Past the end nothing is needed, because a
        // missing entry already means no sub-tree.
        subTrees.insert(subTrees.begin() + (first - 1), static_cast<size_t>(n), 0);
    }
    // The entries have moved, and a sub-node reports its height to the parent by auntTopic, so the
    // numbers are put right before any height changes.
    for (size_t i = 0; i < subTrees.size(); ++i)
        if (CActaNode* sub = NodeOf(subTrees[i])) sub->auntTopic = static_cast<int32_t>(i + 1);
    // Entry first now holds either the new gap or what followed the deleted topics, so the shift
    // includes it.
    HeightChanged(first, false, delta);
    if (count > 0 && subTreeMode != kSubTreeModeFlat) {
        // Runs once the new rows are counted in, because the sub-trees' tops are worked out from
        // them. An expanded sub-tree is built now; a collapsed one gets the mark and is built when
        // SubTree is first asked for it.
        for (int32_t t = first; t < first + n; ++t) {
            const int32_t info = SubTreeInfo(t);
            if (!(info & kSubTreeExists)) continue;
            if (static_cast<int32_t>(subTrees.size()) < t)
                subTrees.resize(static_cast<size_t>(t), 0);
            if (info & kSubTreeExpanded)
                DoExpandSubTree(t, true);
            else
                subTrees[static_cast<size_t>(t - 1)] = kSubTreeNotBuilt;
        }
    }
    group.Close();
}

// Collapsed branches are left out, so the result is the deepest inset among the rows that can
// show, but at least atLeast.
Fixed CActaNode::FindMaxInset(Fixed atLeast) {
    Fixed most = std::max(atLeast, inset);
    for (uintptr_t entry : subTrees)
        if (CActaNode* sub = NodeOf(entry); sub && sub->expanded) most = sub->FindMaxInset(most);
    return most;
}

void CActaNode::ScrollIntoView(int32_t topic) {
    if (!control) return;
    const int32_t viewHeight = control->ViewHeight();
    if (viewHeight <= 0) return;
    // Adding 0x8000, half a pixel in Fixed, rounds to the nearest pixel before the fraction is
    // shifted out.
    const int32_t rowTop = static_cast<int32_t>((TopicPos(topic) + 0x8000) >> 16);
    const int32_t rowHeight = static_cast<int32_t>((TopicsHeight(topic, 1) + 0x8000) >> 16);
    const int32_t scroll = control->ScrollPosition();
    // Scrolls no further than needed: a row above the view comes to its top edge, one below to its
    // bottom edge. With a view of 200 scrolled to 0, a row of 20 at 300 gives 300 + 20 - 200 =
    // 120.
    if (rowTop < scroll)
        control->ScrollTo(rowTop);
    else if (rowTop + rowHeight - viewHeight > scroll)
        control->ScrollTo(rowTop + rowHeight - viewHeight);
}

// ---- sub-trees ----

CActaNode* CActaNode::ExistingSubNode(int32_t topic) const {
    if (topic < 1 || topic > static_cast<int32_t>(subTrees.size())) return nullptr;
    return NodeOf(subTrees[static_cast<size_t>(topic - 1)]);
}

CActaNode* CActaNode::SubTree(int32_t topic, bool onlyExpanded) {
    if (topic < 1 || topic > static_cast<int32_t>(subTrees.size())) return nullptr;
    // This is a reference into the vector and is written after CreateSubTree returns, so an
    // override must not resize this node's subTrees meanwhile.
    uintptr_t& entry = subTrees[static_cast<size_t>(topic - 1)];
    if (entry == 0) return nullptr;
    if (entry == kSubTreeNotBuilt) {
        // A sub-tree without a node has never been expanded, so a caller who wants only expanded
        // ones gets null and nothing is built.
        if (onlyExpanded) return nullptr;
        CActaNode* made = CreateSubTree(topic);
        if (!made) return nullptr;
        entry = reinterpret_cast<uintptr_t>(made);
        if (control)
            made->Install(control, this, topic, static_cast<int16_t>(level + 1),
                          control->LevelInset() + inset, SubTreeTop(topic));
    }
    CActaNode* sub = NodeOf(entry);
    return sub && (!onlyExpanded || sub->expanded) ? sub : nullptr;
}

// Answers 0 for no sub-tree, 1 for a collapsed one, built or not, and 2 for an expanded one. Draw
// relies on 2 meaning that the node exists.
int CActaNode::SubLevelState(int32_t topic) const {
    if (topic < 1 || topic > static_cast<int32_t>(subTrees.size())) return 0;
    const uintptr_t entry = subTrees[static_cast<size_t>(topic - 1)];
    if (entry == 0) return 0;
    CActaNode* sub = NodeOf(entry);
    return sub && sub->expanded ? 2 : 1;
}

bool CActaNode::SetExpand(bool expand) {
    if (expanded == expand) return false;
    // A root or a node outside a control has no parent's height to adjust, so only the flag
    // changes.
    if (!parent || !control) {
        expanded = expand;
        return true;
    }
    TempRef<CActa> hold(control);
    control->AddRef();
    TActaChangeGroup group(control);
    if (expand) {
        expanded = true;
        // SetTop passes over collapsed nodes, so this node's top may be out of date. It is taken
        // from the parent again before the height is reported there.
        SetTop(parent->SubTreeTop(auntTopic));
        parent->SubTreeHeightChanged(auntTopic, height);
    } else {
        if (CActaSelection* selection = control->Selection()) selection->DeSelect(this);
        parent->SubTreeHeightChanged(auntTopic, -height);
        expanded = false;
    }
    control->InsetChanged(inset, expand);
    if (parent->AllExpanded()) control->SetChangeFlags(kChangeRedraw);
    group.Close();
    return true;
}

bool CActaNode::DoExpandSubTree(int32_t topic, bool expand) {
    if (topic < 1 || topic > topicCount) return false;
    // Only an existing node can be collapsed. A sub-tree not yet built counts as collapsed
    // already, so nothing is created and the answer is false.
    if (!expand) {
        CActaNode* sub = ExistingSubNode(topic);
        return sub && sub->SetExpand(false);
    }
    if (CActaNode* sub = ExistingSubNode(topic)) return sub->SetExpand(true);
    CActaNode* made = CreateSubTree(topic);
    if (!made) return false;
    if (static_cast<int32_t>(subTrees.size()) < topic)
        subTrees.resize(static_cast<size_t>(topic), 0);
    subTrees[static_cast<size_t>(topic - 1)] = reinterpret_cast<uintptr_t>(made);
    // Installing comes before expanding, because SetExpand without a parent and control would only
    // set the flag and report no height.
    if (control)
        made->Install(control, this, topic, static_cast<int16_t>(level + 1),
                      control->LevelInset() + inset, SubTreeTop(topic));
    return made->SetExpand(true);
}

bool CActaNode::ExpandSubTree(int32_t topic, bool expand, bool fromSource) {
    // The control hears of this before anything moves, even when the call then turns out to change
    // nothing.
    if (control) control->GoingToChangeSubTreeExpansion();
    if (!DoExpandSubTree(topic, expand)) return false;
    // An expansion that came from the source is not written back to it.
    if (fromSource) return true;
    // The source keeps the expansion (the shortcut editor keeps it in the preferences).
    TValue on(kTypeBoolean, expand ? 1u : 0u);
    TValue index(kTypeIndex, static_cast<uintptr_t>(topic));
    try {
        if (dataList) dataList->SetProperty(kPropSetExpansion, &on, &index);
    } catch (CException* x) {
        x->Release();
    }
    return true;
}

int32_t CActaNode::SubTreeInfo(int32_t topic) {
    if (subTreeMode == kSubTreeModeFlat) return 0;
    TValue info;
    try {
        if (GetTopicProperty(topic, kPropSubTreeInfo, &info) >= 0 && !info.IsEmpty())
            return info.GetInt32();
    } catch (CException* x) {
        x->Release();
    }
    return 0;
}

// The topic must lie within 1 to topicCount, as NotifyChangeAt checks. A node already built is
// kept; only an entry of 0 gets the mark, so that expanding can build it.
void CActaNode::CheckSubTreeInfo(int32_t topic) {
    const int32_t info = SubTreeInfo(topic);
    if (!(info & kSubTreeExists)) {
        RemoveSubTree(topic);
        return;
    }
    if (static_cast<int32_t>(subTrees.size()) < topic)
        subTrees.resize(static_cast<size_t>(topic), 0);
    if (subTrees[static_cast<size_t>(topic - 1)] == 0)
        subTrees[static_cast<size_t>(topic - 1)] = kSubTreeNotBuilt;
    ExpandSubTree(topic, (info & kSubTreeExpanded) != 0, true);
}

void CActaNode::RemoveSubTree(int32_t topic) {
    if (topic < 1 || topic > static_cast<int32_t>(subTrees.size())) return;
    uintptr_t& entry = subTrees[static_cast<size_t>(topic - 1)];
    CActaNode* sub = NodeOf(entry);
    // The entry is emptied first, so that the height change below no longer counts or moves this
    // sub-tree. The topic's own row stays, hence the shift after it.
    entry = 0;
    if (!sub) return;
    TActaChangeGroup group(control);
    if (sub->expanded) {
        HeightChanged(topic, true, -sub->height);
        if (control && AllExpanded()) control->SetChangeFlags(kChangeRedraw);
    }
    sub->Install(nullptr, this, topic, 0, 0, 0);
    sub->parent = nullptr;
    sub->Release();
    group.Close();
}

void CActaNode::RemoveAllSubTrees() {
    // RemoveSubTree empties entries without erasing them, so the indexes hold until the vector is
    // cleared.
    for (size_t i = 0; i < subTrees.size(); ++i)
        RemoveSubTree(static_cast<int32_t>(i + 1));
    subTrees.clear();
}

// The plain node has no sub-trees. The callers store the result in subTrees and release it on
// removal, so an override must hand over a reference of its own.
CActaNode* CActaNode::CreateSubTree(int32_t) {
    return nullptr;
}

// ---- search ----

bool CActaNode::FindToken(const TToken& token, CActaNode** node, int32_t* topic) {
    for (int32_t t = 1; t <= topicCount; ++t) {
        TToken own;
        if (GetToken(t, &own) && (own.Compare(token) & kCompareEqual)) {
            *node = this;
            *topic = t;
            return true;
        }
    }
    // Collapsed sub-trees are searched as well, and SubTree builds those that have no node yet, so
    // a search may build much of the tree. The node's own topics come first, and node and topic
    // are left alone when nothing matches.
    for (int32_t t = 1; t <= static_cast<int32_t>(subTrees.size()); ++t)
        if (CActaNode* sub = SubTree(t, false); sub && sub->FindToken(token, node, topic))
            return true;
    return false;
}

// Finds the first name in sort order that does not come before the typed text, over this node and
// its expanded sub-trees. Typing "m" among "apple", "pear" and "mint" gives "mint". Of equal names
// the one met first stays, since a later one must be less to replace it.
void CActaNode::MatchText(TActaMatchTextPB* pb) {
    if (!pb->typed) return;
    for (int32_t t = 1; t <= topicCount; ++t) {
        TempRef<CStr> text(GetTopicText(t, nullptr));
        if (!text) continue;
        // Not less than the typed text (equal but for case counts as equal), and less than the
        // best so far.
        if (text->Compare(*pb->typed) & kCompareLess) continue;
        if (pb->best && !(text->Compare(*pb->best) & kCompareLess)) continue;
        if (pb->best) pb->best->Release();
        // Forget passes the string's reference on to the record, which releases it when a better
        // match comes or when it is destroyed.
        pb->best = text.Forget();
        pb->node = this;
        pb->topic = t;
    }
    for (uintptr_t entry : subTrees)
        if (CActaNode* sub = NodeOf(entry); sub && sub->expanded) sub->MatchText(pb);
}

int CActaNode::CompareVPos(int32_t topic, CActaNode* other, int32_t otherTopic) {
    if (!other) return kVPosUnrelated;
    // The paths from the roots: each step the node and the topic taken in it.
    const auto path = [](CActaNode* n, int32_t t) {
        std::vector<std::pair<CActaNode*, int32_t>> steps;
        for (; n; t = n->auntTopic, n = n->parent)
            steps.emplace_back(n, t);
        std::reverse(steps.begin(), steps.end());
        return steps;
    };
    // The first step at which the topics differ decides. Topic 2 of the root lies above topic 5 of
    // the sub-tree under root topic 3, because 2 is less than 3 at the first step. Both paths have
    // at least one step, so front can be read.
    const auto a = path(this, topic);
    const auto b = path(other, otherTopic);
    if (a.front().first != b.front().first) return kVPosUnrelated;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i].first != b[i].first) return kVPosUnrelated;
        if (a[i].second != b[i].second) return a[i].second < b[i].second ? kVPosAbove : kVPosBelow;
    }
    if (a.size() == b.size()) return kVPosSame;
    // One lies in the other's sub-tree: the topic owning the sub-tree comes first.
    return a.size() < b.size() ? kVPosAbove : kVPosBelow;
}

bool CActaNode::FindTopicAt(TActaHitTest*) {
    return false;
}

// ---- drawing ----

bool CActaNode::Draw(IFocus* focus, TActaPos offset, int32_t first, TActaPos bottom) {
    TActaPos y = TopicPos(first) + offset;
    for (int32_t t = std::max(first, 1); t <= topicCount; ++t) {
        const int state = SubLevelState(t);
        DrawTopic(focus, t, ActaFixed(y), state, control ? control->HiliteLevel() : 0);
        y += TopicsHeight(t, 1);
        // True means that the bottom is reached, and each caller up the tree passes it on and
        // stops drawing too.
        if (y >= bottom) return true;
        if (state == 2) {
            CActaNode* sub = ExistingSubNode(t);
            if (sub->Draw(focus, offset, 1, bottom)) return true;
            y += sub->height;
        }
    }
    return false;
}

// Topic 0 means no hilite. Both the row losing it and the row gaining it are drawn again.
void CActaNode::SetHitHilite(int32_t topic) {
    if (topic == hitHiliteTopic) return;
    if (hitHiliteTopic) InvalTopic(hitHiliteTopic);
    hitHiliteTopic = topic;
    if (topic) InvalTopic(topic);
}

bool CFixedHeightActaNode::InsertionLine(const TActaInsertionPoint& point, Fixed* y, Fixed* left,
                                         Fixed* right) {
    if (!control || point.position == kInsertOnto || point.topic < 1 || point.topic > topicCount)
        return false;
    TActaPos at = TopicPos(point.topic);
    // With rows of 20 and a top of 0, the line for topic 2 lies at 20 before it and at 40 after
    // it, or at 100 when an expanded sub-tree of 60 follows. For the end of its sub-tree it stays
    // at 40, right under the row.
    if (point.position != kInsertBefore) at += TopicsHeight(point.topic, 1);
    if (point.position == kInsertAfter) {
        if (CActaNode* sub = SubTree(point.topic, true)) at += sub->Height();
    }
    *y = ActaFixed(at + control->DrawOffset());
    // With an inset of 0 and a level inset of 16 the line runs from 16 to 32, and for the end of a
    // sub-tree from 32 to 48, which shows the deeper level.
    const Fixed levelInset = control->LevelInset();
    *left = inset + levelInset + (point.position == kInsertAtEnd ? levelInset : 0);
    *right = *left + levelInset;
    return true;
}

Sorvex::IHitHiliter* CFixedHeightActaNode::CreateHitHiliter(const TActaInsertionPoint& point,
                                                            Sorvex::IHiliteService* service) {
    if (!control) return nullptr;
    // Topic 0 means the node as a whole, which is shown by its row in the parent. A root has no
    // such row and gets no hiliter.
    if (point.position == kInsertOnto) {
        if (point.topic > 0) return new XActaTopicHitHiliter(service, control, this, point.topic);
        if (!parent) return nullptr;
        return new XActaTopicHitHiliter(service, control, parent, auntTopic);
    }
    // The end of a sub-tree as a whole: the line under its parent's topic, one level in.
    TActaInsertionPoint at = point;
    CFixedHeightActaNode* owner = this;
    // InsertionLine belongs to the fixed-height class, so the parent's class is checked before the
    // cast. With another kind of parent the topic stays 0, InsertionLine refuses it and the result
    // is null.
    if (at.topic == 0 && at.position == kInsertAtEnd && parent &&
        CObject::IsA(parent, kCFixedHeightActaNodeClassTag)) {
        owner = static_cast<CFixedHeightActaNode*>(parent);
        at.topic = auntTopic;
    }
    Fixed y = 0, left = 0, right = 0;
    if (!owner->InsertionLine(at, &y, &left, &right)) return nullptr;
    return new XActaInsertionHitHiliter(service, control, y, left, right);
}

void CActaNode::InvalTopic(int32_t topic) {
    if (control && AllExpanded()) control->InvalRow(this, topic);
}

int32_t CActaNode::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    const int32_t own = CActor::GetProperty(tag, out, parameter, flag);
    // Only a refusal passes the question on to the list; any other status of the node's own is
    // returned as it is.
    if (own != kStatusRefused || !dataList) return own;
    return dataList->GetProperty(tag, out, parameter, flag);
}

int32_t CActaNode::ChangedNotification(CObject* sender, uint32_t tag) {
    if (sender != dataList || !dataList) return 0;
    // A list that goes away is given up at once, with its observer link and reference. Any other
    // notice does not say what changed, so everything is read again.
    if (tag == kNoticeGoingAway) {
        ChangeDataList(nullptr, true);
        return 0;
    }
    NotifyAllChanged();
    return 0;
}

// ---- fixed height ----

void CFixedHeightActaNode::RegisterClass() {
    const int32_t change = RegisterMethod(&sClass, kMsgListChange, &NodeListChangeHandler);
    AddParameter(&sClass, change, kParamSender, kTypeObjectPtr, 0, sizeof(void*), 0);
    AddParameter(&sClass, change, kElemListChange, kTypeListChangePtr, 0, sizeof(void*), 0);
}

void CFixedHeightActaNode::NotifyInsertBefore(int32_t index) {
    // An index out of range goes to the nearest end instead of being dropped: with 3 topics, index
    // 9 inserts topic 4.
    const int32_t topic = std::clamp(index + 1, 1, topicCount + 1);
    TActaChangeGroup group(control);
    ++topicCount;
    InsertDeleteTopics(topic, 1);
    FixTopicEditPos();
    group.Close();
}

void CFixedHeightActaNode::NotifyDeleteAt(int32_t index) {
    const int32_t topic = index + 1;
    if (topic < 1 || topic > topicCount) return;
    TActaChangeGroup group(control);
    InsertDeleteTopics(topic, -1);
    --topicCount;
    FixTopicEditPos();
    group.Close();
}

void CFixedHeightActaNode::NotifyExchange(int32_t a, int32_t b) {
    const int32_t first = a + 1, second = b + 1;
    if (first < 1 || second < 1 || first > topicCount || second > topicCount || first == second)
        return;
    TActaChangeGroup group(control);
    if (control) {
        if (control->EditNode() == this && control->EditTopic() == first)
            control->SetSingleTopicEdit(this, second, control->EditColumn());
        else if (control->EditNode() == this && control->EditTopic() == second)
            control->SetSingleTopicEdit(this, first, control->EditColumn());
        if (CActaSelection* selection = control->Selection())
            selection->Exchange(this, first, second);
    }
    const size_t needed = static_cast<size_t>(std::max(first, second));
    // Both entries must exist for the swap, and the vector may end before them.
    if (subTrees.size() < needed) subTrees.resize(needed, 0);
    std::swap(subTrees[static_cast<size_t>(first - 1)], subTrees[static_cast<size_t>(second - 1)]);
    if (CActaNode* sub = NodeOf(subTrees[static_cast<size_t>(first - 1)])) sub->SetAuntTopic(first);
    if (CActaNode* sub = NodeOf(subTrees[static_cast<size_t>(second - 1)]))
        sub->SetAuntTopic(second);
    // All rows have the same height, so the total stays as it was and only the sub-trees in
    // between need new tops.
    SetTop(top);
    if (control && AllExpanded()) control->SetChangeFlags(kChangeRedraw);
    FixTopicEditPos();
    group.Close();
}

int32_t CFixedHeightActaNode::ListChange(CObject* sender, TListChangeInfo* info) {
    if (!info || sender != dataList) return 0;
    // The hold takes over the reference added next, which keeps the node alive while the changes
    // run and until the group is closed.
    TempRef<CActaNode> hold(this);
    AddRef();
    TActaChangeGroup group(control);
    // The records are applied in their order, because each insert or delete renumbers the topics
    // that later records refer to.
    for (TListChangeInfo* r = TListChangeInfo::FirstChange(info); r; r = r->newer) {
        switch (r->kind) {
        case kListChangeAll: {
            InsertDeleteTopics(1, -topicCount);
            topicCount = 0;
            TValue count;
            int32_t n = 0;
            if (GetDataListProperty(kPropTopicCount, &count) >= 0 && !count.IsEmpty())
                n = std::max(0, TopicCountOf(count));
            topicCount = n;
            InsertDeleteTopics(1, n);
            break;
        }
        case kListChangeEmptied:
            InsertDeleteTopics(1, -topicCount);
            topicCount = 0;
            break;
        // Records count from 1 and the Notify methods from 0, so index 3 is passed as 2 and
        // becomes topic 3 again there.
        case kListChangeInserted:
        case kListChangeAdded:
            NotifyInsertBefore(r->index - 1);
            break;
        case kListChangeDeleted:
            NotifyDeleteAt(r->index - 1);
            break;
        case kListChangeExchanged:
            NotifyExchange(r->index - 1, r->second - 1);
            break;
        // For a change of one element, second carries the property's tag, not another index.
        case kListChangeElement:
            NotifyChangeAt(r->index - 1, static_cast<uint32_t>(r->second));
            break;
        default:
            break;
        }
    }
    group.Close();
    return 0;
}

// The first topic does not matter, as all rows are alike. The height is widened before the
// multiplication: 2,000 rows of 20 pixels make 2,621,440,000 in Fixed, more than 32 signed bits
// hold.
TActaPos CFixedHeightActaNode::TopicsHeight(int32_t, int32_t count) {
    return count > 0 ? static_cast<TActaPos>(topicHeight) * count : 0;
}

void CFixedHeightActaNode::SetTopicHeight(Fixed h) {
    if (h == topicHeight) return;
    const TActaPos before = TopicsHeight(1, topicCount);
    topicHeight = h;
    SetTop(top);
    HeightChanged(1, false, TopicsHeight(1, topicCount) - before);
}

bool CFixedHeightActaNode::FindTopicAt(TActaHitTest* hit) {
    if (!control) return false;
    // Each node on the way down whose inset is not right of x takes over, so the deepest such node
    // stays. It is cleared again when x lies at or beyond the found row's level end.
    if (inset <= hit->x) hit->levelNode = this;
    const Fixed levelEnd = inset + control->LevelInset();
    for (int32_t t = 1; t <= topicCount; ++t) {
        // What remains of the distance shrinks row by row until it is no longer positive. With
        // rows of 20, a distance of 50 leaves 30, 10 and -10, so topic 3 is hit; -10 still counts
        // as its lower half, while 45 would end at -15, in the upper half.
        hit->rest -= topicHeight;
        if (hit->rest <= 0) {
            hit->node = this;
            hit->topic = t;
            if (hit->x >= levelEnd) hit->levelNode = nullptr;
            hit->lowerHalf = hit->rest >= -(topicHeight / 2);
            if (hit->purpose == kActaHitClick) hit->selects = !(nodeFlags & kNodeClicksOnly);
            if (hit->findColumn && control->ColumnCount() > 0 && !(nodeFlags & kNodeSingleColumn)) {
                Fixed right = control->ColumnOrigin();
                int found = kHitPastColumns;
                for (int c = 1; c <= control->ColumnCount(); ++c) {
                    const TActaColumn& column = control->Columns()[static_cast<size_t>(c - 1)];
                    // The gap is added before each column but the first, so a point in a gap
                    // belongs to the column on its right.
                    right += column.width + (c > 1 ? kActaColumnGap : 0);
                    if (right >= hit->x) {
                        found = c;
                        break;
                    }
                }
                hit->column = found;
                if (found > 0 && hit->purpose == kActaHitClick) {
                    const uint16_t bits = control->Columns()[static_cast<size_t>(found - 1)].kind &
                                          (kColumnEditable | kColumnKindMask);
                    // A click on an editable check or popup column works on that column, so it
                    // does not select the row.
                    if (bits == (kColumnEditable | kColumnCheck) ||
                        bits == (kColumnEditable | kColumnPopup))
                        hit->selects = false;
                }
            }
            if (control->ActaFlags() & kActaFullRowHilite) hit->onText = true;
            return true;
        }
        CActaNode* sub = SubLevelState(t) == 2 ? ExistingSubNode(t) : nullptr;
        if (!sub) continue;
        // The distance is now measured from the sub-tree's top, which is what the sub-node's own
        // search expects. If it reaches past the sub-tree, the sub-tree's height is taken off and
        // the next topic is tried.
        if (hit->rest <= sub->Height()) return sub->FindTopicAt(hit);
        hit->rest -= sub->Height();
    }
    // On request, a point below all rows counts as the lower half of this node's last topic. A
    // node without topics still finds nothing.
    if (hit->belowIsLast && topicCount > 0) {
        hit->node = this;
        hit->topic = topicCount;
        hit->lowerHalf = true;
        if (hit->x >= levelEnd) hit->levelNode = nullptr;
        return true;
    }
    return false;
}
