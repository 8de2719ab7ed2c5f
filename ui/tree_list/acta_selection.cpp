/*
 * Keeps the selected topics of a tree list as a vector of node and topic pairs, and turns mouse
 * hits, keys and typed text into changes of that vector. Entries stand in the order they were
 * selected, not as displayed, so code that needs the top or bottom one compares positions through
 * FindSelected. AddToSelection, RemoveFromSelection and DeSelect make the basic changes inside a
 * TActaChangeGroup and set kChangeSelection; EndSelChanges acts on those collected flags by
 * dropping cached state, scrolling and reporting. Clipboard, delete and drag work from the tokens
 * of the entries, which are sent in messages to the objects behind the nodes.
 */
#include "ui/tree_list/acta_selection.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "host/input/double_click_time.h"
#include "host/kernel/tick_count.h"
#include "runtime/application/actors/context_target.h"
#include "ui/tree_list/acta.h"
#include "ui/tree_list/std_acta_node.h"
#include "core/kernel/drop_types.h"

#include <algorithm>

TClass CActaSelection::sClass(kCActaSelectionClassTag, kCSelectionClassTag, 0,
                              &CActaSelection::RegisterClass);

namespace {

// Virtual keys of the navigation.
constexpr uint16_t kKeyTab = 9;
constexpr uint16_t kKeyReturn = 13;
constexpr uint16_t kKeyPageUp = 33;
constexpr uint16_t kKeyPageDown = 34;
constexpr uint16_t kKeyEnd = 35;
constexpr uint16_t kKeyHome = 36;
constexpr uint16_t kKeyLeft = 37;
constexpr uint16_t kKeyUp = 38;
constexpr uint16_t kKeyRight = 39;
constexpr uint16_t kKeyDown = 40;
constexpr uint16_t kKeyF2 = 113;
constexpr uint8_t kModControlOrAlt = 0x11;
// The messages a topic's list gets for the clipboard: copy the tokens given, delete one.
constexpr uint32_t kMsgTopicsToClipboard = 0x7D194;
constexpr uint32_t kMsgTopicDelete = 0x7D064;

// The status goes through uint32_t so that a negative one is not sign-extended into a 64-bit
// result: -1 comes back as 0xFFFFFFFF. DropAt undoes the same packing on the answer it receives.
uintptr_t ActaCopyHandler(CObject* s, TMessage* m) {
    return static_cast<uint32_t>(static_cast<CActaSelection*>(s)->Copy(m));
}
uintptr_t ActaCutHandler(CObject* s, TMessage* m) {
    return static_cast<uint32_t>(static_cast<CActaSelection*>(s)->Cut(m));
}

// Sends the message, retagged, to the token's object; the tag and the direct object are the
// caller's again afterwards.
int32_t SendRetagged(TMessage* message, uint32_t tag, const TValue& token, CObject* to) {
    if (!to) return kStatusNotHandled;
    // Kept because DoDelete sends the same message once per topic, and its caller must find the
    // original tag on it afterwards.
    const uint32_t own = message->MessageTag();
    message->SetMessageTag(tag);
    // Cleared before each send, so that what one receiver left in the flag does not carry over to
    // the next one in DoDelete's loop.
    message->SetFlag(kMsgFlagPassOn, false);
    message->SetElement(kElemDirectObject, const_cast<TValue*>(&token), true);
    message->SetReceiver(to);
    int32_t answer = kStatusNotHandled;
    try {
        answer = to->Message(message);
    } catch (...) {
        // An exception from the receiver gets the same cleanup as a normal return before it
        // travels on.
        message->DeleteElement(kElemDirectObject);
        message->SetMessageTag(own);
        throw;
    }
    message->DeleteElement(kElemDirectObject);
    message->SetMessageTag(own);
    return answer;
}

} // namespace

void CActaSelection::RegisterClass() {
    // Each command is registered plain and with the query bit, both to one handler; Copy and Cut
    // tell the two apart with IsQuery and change nothing for a query.
    for (uint32_t query : {0u, kMsgQueryBit}) {
        RegisterMessageMethod(&sClass, kMsgSelCopy | query, &ActaCopyHandler);
        RegisterMessageMethod(&sClass, kMsgSelCut | query, &ActaCutHandler);
    }
}

CActaSelection::CActaSelection(const CObject* owner, CActa* c)
    : CSelection(owner, nullptr, c), control(c) {}

CActaSelection::~CActaSelection() {
    if (typedText) typedText->Release();
}

// Topic 0 matches any topic of the node, so it asks whether the node has a selected topic at all.
bool CActaSelection::IsInSelection(const CActaNode* node, int32_t topic) const {
    for (const TEntry& e : entries)
        if (e.node == node && (topic == 0 || e.topic == topic)) return true;
    return false;
}

// The index counts from 1 in order of selection. Outside 1 to CountSelection it returns false and
// leaves both outputs untouched.
bool CActaSelection::GetSelectedTopic(int32_t index, CActaNode** node, int32_t* topic) const {
    if (index < 1 || index > CountSelection()) return false;
    *node = entries[static_cast<size_t>(index - 1)].node;
    *topic = entries[static_cast<size_t>(index - 1)].topic;
    return true;
}

// Strict order by vertical position: a topic is not before itself, so in FindSelected an equal
// entry never replaces the best one so far.
bool CActaSelection::Before(const TEntry& a, const TEntry& b) {
    return a.node->CompareVPos(a.topic, b.node, b.topic) == kVPosAbove;
}

// Finds the topmost entry for which = 0 and the lowest for any other value, by one pass over the
// unsorted entries. The outputs are written only when something is selected.
bool CActaSelection::FindSelected(int which, CActaNode** node, int32_t* topic) const {
    if (entries.empty()) return false;
    TEntry best = entries.front();
    for (const TEntry& e : entries)
        if (which == 0 ? Before(e, best) : Before(best, e)) best = e;
    *node = best.node;
    *topic = best.topic;
    return true;
}

// True means the topic is selected afterwards, also when it already was; false means a missing
// node, a number out of range or a disabled topic. Without extend the old selection is not simply
// replaced: it goes only in a single-selection control or when the one-branch rule below demands
// it. A caller that wants a replacement calls DeSelect first, as SelectOnly does.
bool CActaSelection::AddToSelection(CActaNode* node, int32_t topic, bool extend) {
    if (!node || topic < 1 || topic > node->TopicCount()) return false;
    if (IsInSelection(node, topic)) return true;
    if (node->TopicInfo(topic) & kTopicDisabled) return false;
    CActa::KillStartEdit();
    if (control) control->CloseSingleTopicEdit(false);
    TActaChangeGroup group(control);
    if (!extend && !entries.empty()) {
        if (control && (control->ActaFlags() & kActaSingleSelection)) {
            DeSelect(nullptr);
        } else {
            // A node that keeps its selection below one of its topics.
            for (CActaNode* up = node; up; up = up->Parent()) {
                // Only the nearest node with this flag, the new topic's own node included, is
                // looked at; the break at the end of the body stops the climb there.
                if (!(up->NodeFlags() & kNodeOneBranch)) continue;
                // The topic of `up` on the path to the new topic.
                int32_t branch = topic;
                // Each step replaces the number by the one a level higher. Take topic 5 in a node
                // under topic 2 of A, with A under topic 3 of `up`: branch goes 5, 2, 3.
                for (CActaNode* n = node; n != up; n = n->Parent())
                    branch = n->AuntTopic();
                bool other = false;
                for (const TEntry& e : entries) {
                    int32_t at = e.topic;
                    CActaNode* n = e.node;
                    while (n && n != up) {
                        at = n->AuntTopic();
                        n = n->Parent();
                    }
                    // An entry outside `up` climbs past the root to null and does not count. One
                    // inside counts only if it hangs below, or is, a different topic of `up`.
                    if (n == up && at != branch) other = true;
                }
                // This clears the whole selection, entries outside `up` included.
                if (other) DeSelect(nullptr);
                break;
            }
        }
    }
    // New entries go to the end, so the last one is the most recently selected; EndSelChanges
    // scrolls to it and DropAt takes the drag source from it.
    entries.push_back({node, topic});
    // -1 marks the cache as unset. Whatever adds or drops entries has to reset it, or EditFlags
    // would go on answering for the old set.
    editFlagsCache = -1;
    if (control) {
        control->SetChangeFlags(kChangeSelection);
        node->InvalTopic(topic);
    }
    group.Close();
    return true;
}

// A topic that is not selected returns before the group opens, so no change is flagged.
void CActaSelection::RemoveFromSelection(CActaNode* node, int32_t topic) {
    auto at = std::find_if(entries.begin(), entries.end(),
                           [&](const TEntry& e) { return e.node == node && e.topic == topic; });
    if (at == entries.end()) return;
    CActa::KillStartEdit();
    if (control) control->CloseSingleTopicEdit(false);
    TActaChangeGroup group(control);
    entries.erase(at);
    editFlagsCache = -1;
    if (control) {
        node->InvalTopic(topic);
        control->SetChangeFlags(kChangeSelection);
    }
    group.Close();
}

// Null deselects everything; a node deselects its own topics and those of all nodes below it,
// found by climbing from each entry towards the root.
void CActaSelection::DeSelect(CActaNode* node) {
    if (entries.empty()) return;
    const auto within = [node](const TEntry& e) {
        if (!node) return true;
        for (CActaNode* n = e.node; n; n = n->Parent())
            if (n == node) return true;
        return false;
    };
    // Without an entry to drop, nothing is redrawn, no edit is closed and no change is flagged.
    if (std::none_of(entries.begin(), entries.end(), within)) return;
    CActa::KillStartEdit();
    if (control) control->CloseSingleTopicEdit(false);
    TActaChangeGroup group(control);
    std::vector<TEntry> kept;
    for (const TEntry& e : entries) {
        if (!within(e)) {
            kept.push_back(e);
            continue;
        }
        if (control) e.node->InvalTopic(e.topic);
    }
    entries.swap(kept);
    editFlagsCache = -1;
    if (control) control->SetChangeFlags(kChangeSelection);
    group.Close();
}

// Lets the entries follow two topics that trade numbers. Each entry is changed at most once, so
// one turned from a into b is not turned back. The flags cache stays valid, as it depends on nodes
// and not on topic numbers.
void CActaSelection::Exchange(CActaNode* node, int32_t a, int32_t b) {
    for (TEntry& e : entries) {
        if (e.node != node) continue;
        if (e.topic == a)
            e.topic = b;
        else if (e.topic == b)
            e.topic = a;
    }
}

// Renumbers entries after topics of the node came or went: a positive count inserts at first, a
// negative one deletes that many from first on. With first 3 and count -2, topics 3 and 4 are
// dropped and 5 becomes 3; with count 1, topic 3 becomes 4.
void CActaSelection::TopicsInsertedDeleted(CActaNode* node, int32_t first, int32_t count) {
    constexpr int32_t kAllTopics = static_cast<int32_t>(0x80000001);
    bool removed = false;
    std::vector<TEntry> kept;
    for (TEntry e : entries) {
        if (e.node == node && e.topic >= first) {
            // kAllTopics drops everything from first on. It has to be tested before the
            // subtraction, since first - count would overflow int32_t for that value.
            if (count == kAllTopics || (count < 0 && e.topic < first - count)) {
                removed = true;
                continue;
            }
            e.topic += count;
        }
        kept.push_back(e);
    }
    entries.swap(kept);
    // Mere renumbering is not a change of selection, because the same topics stay selected under
    // new numbers; only dropped entries raise the flag.
    if (removed) {
        editFlagsCache = -1;
        if (control) control->SetChangeFlags(kChangeSelection);
    }
}

// Returns the deepest node whose subtree holds all entries and, if given, the extra node. A node
// counts as part of its own subtree, so a single entry yields its own node. Null comes back when
// there is nothing to compare or no shared ancestor.
CActaNode* CActaSelection::CommonAunt(CActaNode* node) const {
    std::vector<CActaNode*> nodes;
    for (const TEntry& e : entries)
        nodes.push_back(e.node);
    if (node) nodes.push_back(node);
    if (nodes.empty()) return nullptr;
    // The first node's ancestors, deepest first; the deepest that holds all the others.
    for (CActaNode* candidate = nodes.front(); candidate; candidate = candidate->Parent()) {
        bool holdsAll = true;
        for (CActaNode* n : nodes) {
            bool inside = false;
            for (CActaNode* up = n; up; up = up->Parent())
                if (up == candidate) inside = true;
            if (!inside) holdsAll = false;
        }
        if (holdsAll) return candidate;
    }
    return nullptr;
}

// Appends topics depth first, each followed by its open sub-tree, which is the order from top to
// bottom. Closed branches are left out, and so is the topic that root itself hangs under.
void CActaSelection::ShownTopics(CActaNode* root, std::vector<TEntry>* out) {
    if (!root) return;
    for (int32_t t = 1; t <= root->TopicCount(); ++t) {
        out->push_back({root, t});
        if (CActaNode* sub = root->SubLevelState(t) == 2 ? root->ExistingSubNode(t) : nullptr)
            ShownTopics(sub, out);
    }
}

// Applies one hit; state carries the range root, anchor and end from call to call. The result is
// false for no hit or a topic just toggled off, the hit topic's earlier state for a range, and
// true otherwise.
bool CActaSelection::ChangeSelection(const TActaHitTest& hit, TChangeSelState* state) {
    if (!hit.node || hit.topic < 1) return false;
    // A range needs an existing selection to start from and a control that allows several topics;
    // failing that, the range key is ignored.
    const bool range = (hit.modifiers & kActaModRange) && !entries.empty() &&
                       !(control && (control->ActaFlags() & kActaSingleSelection));
    const bool toggle = (hit.modifiers & kActaModToggle) != 0;
    const bool wasSelected = IsInSelection(hit.node, hit.topic);
    std::vector<TEntry> shown;
    if (range) {
        if (!state->started) {
            state->started = true;
            // Fixed on the first call, before any reselecting, so later calls with the same state
            // list the same part of the tree.
            state->rangeRoot = CommonAunt(hit.node);
            if (!state->rangeRoot && control) state->rangeRoot = control->Root();
        }
        ShownTopics(state->rangeRoot, &shown);
        // Once set, the anchor is not looked for again, so the range keeps its start while later
        // hits move the end.
        if (!state->anchorNode) {
            // The anchor: the first shown topic that is selected or hit.
            for (const TEntry& e : shown)
                if (IsInSelection(e.node, e.topic) ||
                    (e.node == hit.node && e.topic == hit.topic)) {
                    state->anchorNode = e.node;
                    state->anchorTopic = e.topic;
                    break;
                }
        }
        // The end: the hit when it comes after the anchor, else the last selected topic after it.
        if (state->anchorNode == hit.node && state->anchorTopic == hit.topic) {
            state->endNode = nullptr;
            for (const TEntry& e : shown)
                if (IsInSelection(e.node, e.topic)) {
                    state->endNode = e.node;
                    state->endTopic = e.topic;
                }
        } else {
            state->endNode = hit.node;
            state->endTopic = hit.topic;
        }
    } else if (!state->started) {
        state->started = true;
        if (toggle) {
            state->anchorNode = hit.node;
            state->anchorTopic = hit.topic;
            state->anchorWasSelected = wasSelected;
        }
    }
    TActaChangeGroup group(control);
    group.SetAutoScroll(false);
    bool answer = true;
    if (range) {
        // This must come after wasSelected, the anchor and the end are worked out, since all of
        // them read the selection that is cleared here.
        DeSelect(nullptr);
        bool inside = false;
        for (const TEntry& e : shown) {
            const bool isAnchor = e.node == state->anchorNode && e.topic == state->anchorTopic;
            const bool isEnd = e.node == state->endNode && e.topic == state->endTopic;
            if (isAnchor) inside = true;
            // AddToSelection refuses disabled topics, so these stay as gaps within the range.
            if (inside) AddToSelection(e.node, e.topic, true);
            if (inside && isEnd && !isAnchor) break;
            if (isAnchor && isEnd) break;
        }
        answer = wasSelected;
    } else if (toggle && !(control && (control->ActaFlags() & kActaSingleSelection))) {
        if (wasSelected) {
            RemoveFromSelection(hit.node, hit.topic);
            answer = false;
        } else {
            AddToSelection(hit.node, hit.topic, true);
        }
    } else if (!wasSelected) {
        // A plain hit on a topic that is already selected does not get here, so a selection of
        // several topics stays whole. In a single-selection control, hits with the toggle key also
        // take this way.
        DeSelect(nullptr);
        AddToSelection(hit.node, hit.topic, false);
    }
    group.Close();
    return answer;
}

// Selects all shown topics between two ends, both included. The ends may come in either order:
// whichever is met first opens the range and the other closes it.
void CActaSelection::SelectRange(CActaNode* fromNode, int32_t fromTopic, CActaNode* toNode,
                                 int32_t toTopic) {
    if (!control || !control->Root() || !fromNode || !toNode) return;
    std::vector<TEntry> shown;
    ShownTopics(control->Root(), &shown);
    TActaChangeGroup group(control);
    DeSelect(nullptr);
    bool inside = false;
    for (const TEntry& e : shown) {
        const bool isFrom = e.node == fromNode && e.topic == fromTopic;
        const bool isTo = e.node == toNode && e.topic == toTopic;
        const bool edge = isFrom || isTo;
        if (edge && !inside) {
            inside = true;
            AddToSelection(e.node, e.topic, true);
            if (isFrom && isTo) break;
            // Without this, the opening end would also pass the closing test below and the range
            // would stop after one topic.
            continue;
        }
        if (inside) AddToSelection(e.node, e.topic, true);
        if (inside && edge) break;
    }
    group.Close();
}

// A flag survives only if every selected node has it: nodes with 0x0003 and 0x0001 give 0x0001. An
// empty selection gives 0, so nothing is allowed.
uint16_t CActaSelection::EditFlags() {
    if (editFlagsCache >= 0) return static_cast<uint16_t>(editFlagsCache);
    // All bits set is the neutral start for the AND in the loop.
    uint16_t flags = entries.empty() ? 0 : 0xFFFF;
    for (const TEntry& e : entries)
        flags &= e.node->NodeFlags();
    editFlagsCache = flags;
    return flags;
}

// Refills an empty selection in a control that must always have one: first the root's default
// topic, then its first topic that can be selected. If all are disabled, the selection stays
// empty.
void CActaSelection::FixSelection(TActaChangeGroup*) {
    if (!control || !(control->ActaFlags() & kActaAlwaysSelected) || !entries.empty()) return;
    CActaNode* root = control->Root();
    if (!root || root->TopicCount() == 0) return;
    TValue preset;
    int32_t topic = 0;
    if (root->GetDataListProperty(kPropDefaultTopic, &preset) >= 0 && !preset.IsEmpty())
        topic = preset.GetInt32();
    // A default that is out of range or disabled makes AddToSelection fail, and the search below
    // takes over.
    if (topic >= 1 && AddToSelection(root, topic, false)) return;
    for (int32_t t = 1; t <= root->TopicCount(); ++t)
        if (AddToSelection(root, t, false)) return;
}

// Cached flags and token are dropped before SelectionChanged reports, so that whoever asks during
// the report gets values for the new entries.
void CActaSelection::EndSelChanges(uint16_t groupFlags) {
    if (!(groupFlags & kChangeSelection)) return;
    editFlagsCache = -1;
    ForgetSelectionToken();
    if (!(groupFlags & kChangeNoScroll) && !entries.empty())
        entries.back().node->ScrollIntoView(entries.back().topic);
    SelectionChanged();
}

void CActaSelection::SelectionChanged() {
    CSelection::SelectionChanged();
    if (control) control->SelectionChanged();
}

// Returns early when the topic is already the sole selection, so nothing is flagged or redrawn.
// The group spans both steps, because the selection is empty between them. If the new topic is
// disabled, AddToSelection refuses it and the old selection is gone all the same.
void CActaSelection::SelectOnly(CActaNode* node, int32_t topic) {
    if (CountSelection() == 1 && entries.front().node == node && entries.front().topic == topic)
        return;
    TActaChangeGroup group(control);
    DeSelect(nullptr);
    AddToSelection(node, topic, false);
    group.Close();
}

// Steps down one row: first child of an open topic, else next topic in the node, else the topic
// after the nearest ancestor that has one. From the last topic of a node under topic 2 of 5, it
// reaches the parent's topic 3. With sameLevel it stays within the node.
bool CActaSelection::NextShown(CActaNode* node, int32_t topic, bool sameLevel, CActaNode** outNode,
                               int32_t* outTopic) const {
    if (!sameLevel && node->SubLevelState(topic) == 2) {
        CActaNode* sub = node->ExistingSubNode(topic);
        if (sub && sub->TopicCount() > 0) {
            *outNode = sub;
            *outTopic = 1;
            return true;
        }
    }
    // The topic number must be read from n before n moves to its parent; the comma keeps that
    // order.
    for (CActaNode* n = node; n; topic = n->AuntTopic(), n = n->Parent()) {
        if (topic < n->TopicCount()) {
            *outNode = n;
            *outTopic = topic + 1;
            return true;
        }
        if (sameLevel) return false;
    }
    return false;
}

// Follows the last topic down through open sub-trees to the lowest row. The root needs at least
// one topic, otherwise the number returned is 0; Do makes sure of that first.
void CActaSelection::LastShown(CActaNode* root, bool sameLevel, CActaNode** outNode,
                               int32_t* outTopic) {
    CActaNode* target = root;
    int32_t topic = root->TopicCount();
    while (!sameLevel && target->SubLevelState(topic) == 2) {
        CActaNode* sub = target->ExistingSubNode(topic);
        if (!sub || sub->TopicCount() == 0) break;
        target = sub;
        topic = sub->TopicCount();
    }
    *outNode = target;
    *outTopic = topic;
}

// The reverse of NextShown: the first topic of a node leads up to the topic it hangs under, and
// the first topic of the root has no predecessor.
bool CActaSelection::PreviousShown(CActaNode* node, int32_t topic, bool sameLevel,
                                   CActaNode** outNode, int32_t* outTopic) const {
    if (topic > 1) {
        CActaNode* n = node;
        int32_t t = topic - 1;
        // The previous topic's deepest last shown descendant.
        while (!sameLevel && n->SubLevelState(t) == 2) {
            CActaNode* sub = n->ExistingSubNode(t);
            if (!sub || sub->TopicCount() == 0) break;
            n = sub;
            t = sub->TopicCount();
        }
        *outNode = n;
        *outTopic = t;
        return true;
    }
    if (sameLevel || !node->Parent()) return false;
    *outNode = node->Parent();
    *outTopic = node->AuntTopic();
    return true;
}

// Runs one navigation or tree command. The switch picks a target topic and a direction, and the
// common end selects and scrolls to it; commands that leave target null keep the selection as it
// is. handled is only ever set to true, so the caller must start it at false.
void CActaSelection::Do(uint32_t code, const uint32_t* codes, int count, bool* handled) {
    if (!control || !control->Root()) return;
    CActaNode* root = control->Root();
    bool sameLevel = false;
    for (int i = 0; i < count; ++i)
        if (codes[i] == kActaSameLevel) sameLevel = true;
    if (root->TopicCount() == 0) {
        *handled = true;
        return;
    }
    TActaChangeGroup group(control);
    // With nothing selected, next starts at the top and previous at the bottom. It also guarantees
    // that FindSelected has an entry in those two cases, so node is not null there.
    if (entries.empty()) {
        if (code == kActaNext) code = kActaFirst;
        if (code == kActaPrevious) code = kActaLast;
    }
    CActaNode* target = nullptr;
    int32_t topic = 0;
    // The direction in which disabled topics are passed over at the end: down by default, up for
    // previous, last and page up.
    int step = 1;
    CActaNode* node = nullptr;
    int32_t at = 0;
    switch (code) {
    case kActaNext:
        FindSelected(1, &node, &at);
        // On the last row the target is the row itself, so a multiple selection still shrinks to
        // its lowest topic.
        if (!NextShown(node, at, sameLevel, &target, &topic)) {
            target = node;
            topic = at;
        }
        break;
    case kActaPrevious:
        step = -1;
        FindSelected(0, &node, &at);
        if (!PreviousShown(node, at, sameLevel, &target, &topic)) {
            target = node;
            topic = at;
        }
        break;
    case kActaFirst:
        target = root;
        topic = 1;
        break;
    case kActaLast:
        step = -1;
        LastShown(root, sameLevel, &target, &topic);
        break;
    case kActaPageDown:
    case kActaPageUp: {
        // A page of rows further: the topic found there after scrolling by a page.
        step = code == kActaPageUp ? -1 : 1;
        const int32_t line = control->LineHeight();
        const int32_t page = std::max(control->ViewHeight() - line, line);
        if (!entries.empty()) FindSelected(step > 0 ? 1 : 0, &node, &at);
        const TActaPos from = node ? node->TopicPos(at) : 0;
        TActaHitTest hit;
        hit.x = 0;
        // The factor brings the page to the scale of topic positions. The added 1 puts the point
        // just inside a row rather than on its upper edge, and the lower limit of 1 makes a page
        // up beyond the top land on the first row.
        hit.rest = std::max<TActaPos>(from + static_cast<TActaPos>(step * page) * 0x10000 + 1, 1);
        if (root->FindTopicAt(&hit)) {
            target = hit.node;
            topic = hit.topic;
        } else {
            // Past the end: the last shown topic.
            LastShown(root, sameLevel, &target, &topic);
        }
        break;
    }
    case kActaExpand:
    case kActaCollapse:
    case kActaToggle:
    case kActaExpandAndDown:
    case kActaExpandOrDown: {
        *handled = true;
        // A copy, so that entries changing while sub-trees open or close cannot upset the loop.
        std::vector<TEntry> all = entries;
        CActaNode* firstChild = nullptr;
        for (const TEntry& e : all) {
            const int state = e.node->SubLevelState(e.topic);
            // Toggle looks at each topic by itself: state 1 opens, state 2 closes. Of the other
            // commands only collapse closes.
            const bool expand = code == kActaToggle ? state == 1 : code != kActaCollapse;
            // A closed topic is opened and stays selected; an open one hands the selection to its
            // first child. So pressing Right twice opens a branch and then enters it.
            if (code == kActaExpandOrDown && state == 2) {
                if (CActaNode* sub = e.node->ExistingSubNode(e.topic); sub && sub->TopicCount() > 0)
                    if (!firstChild) firstChild = sub;
                continue;
            }
            if (state != 0) e.node->ExpandSubTree(e.topic, expand, false);
            if (code == kActaExpandAndDown)
                if (CActaNode* sub = e.node->SubTree(e.topic, true); sub && sub->TopicCount() > 0)
                    if (!firstChild) firstChild = sub;
        }
        if (firstChild && code != kActaExpand) {
            target = firstChild;
            topic = 1;
        }
        break;
    }
    case kActaCollapseAndUp:
    case kActaParent: {
        *handled = true;
        CActaNode* top = nullptr;
        int32_t topTopic = 0;
        for (const TEntry& e : std::vector<TEntry>(entries)) {
            CActaNode* parent = e.node->Parent();
            // An open topic is just closed and stays selected. A closed one has the branch around
            // it closed and passes the selection to the topic above, so pressing Left twice closes
            // a topic and then its parent. kActaParent only moves up and closes nothing.
            if (code == kActaCollapseAndUp && e.node->SubLevelState(e.topic) == 2) {
                e.node->ExpandSubTree(e.topic, false, false);
                continue;
            }
            if (!parent) continue;
            if (code == kActaCollapseAndUp)
                parent->ExpandSubTree(e.node->AuntTopic(), false, false);
            // When entries lie under different parents, the topmost parent topic becomes the
            // target.
            if (!top || parent->CompareVPos(e.node->AuntTopic(), top, topTopic) == kVPosAbove) {
                top = parent;
                topTopic = e.node->AuntTopic();
            }
        }
        if (top) {
            target = top;
            topic = topTopic;
        }
        break;
    }
    case kActaEdit: {
        // Editing needs exactly one selected topic. Otherwise, or if the node gives no edit view,
        // handled stays as it was and HandleKeyEvent can pass the key on.
        if (CountSelection() != 1) break;
        CActaNode* n = entries.front().node;
        if (TempRef<CView> edit{n->AcquireEditTopic(entries.front().topic, 0, 0)}) {
            edit->AquireSel(1);
            *handled = true;
        }
        break;
    }
    default:
        break;
    }
    if (target && topic >= 1) {
        // A topic that cannot be selected is passed over within its node.
        while (topic >= 1 && topic <= target->TopicCount() &&
               (target->TopicInfo(topic) & kTopicDisabled))
            topic += step;
        // If only disabled topics follow, nothing is selected. From topic 3 of 5 with 4 and 5
        // disabled, Down runs to 6 and the selection stays on 3, yet the command counts as
        // handled.
        if (topic >= 1 && topic <= target->TopicCount()) {
            SelectOnly(target, topic);
            // Needed beside SelectOnly, which does nothing when the topic is already the only one
            // selected but may be scrolled out of view.
            target->ScrollIntoView(topic);
        }
        *handled = true;
    }
    group.Close();
}

// Translates the key into a command for Do. Keys without one go to type-ahead if they are plain
// letters, digits or spaces, and to the base class if not.
int32_t CActaSelection::HandleKeyEvent(bool repeat, uint16_t key, uint8_t modifiers,
                                       TEventData* event, TShortcutDesc* shortcut) {
    if (!control) return CSelection::HandleKeyEvent(repeat, key, modifiers, event, shortcut);
    uint32_t code = 0;
    const bool shift = (modifiers & kActaModRange) != 0;
    switch (key) {
    case kKeyUp:
        code = kActaPrevious;
        break;
    case kKeyDown:
        code = kActaNext;
        break;
    case kKeyLeft:
        code = kActaCollapseAndUp;
        break;
    case kKeyRight:
        code = kActaExpandOrDown;
        break;
    case kKeyHome:
        code = kActaFirst;
        break;
    case kKeyEnd:
        code = kActaLast;
        break;
    case kKeyPageDown:
        code = kActaPageDown;
        break;
    case kKeyPageUp:
        code = kActaPageUp;
        break;
    case kKeyReturn:
        if (repeat) break;
        // A list that opens its topics opens the selected ones without a sub-tree.
        if (!shift && control->DoubleClickMessage() && !entries.empty()) {
            const TEntry& first = entries.front();
            if (entries.size() == 1 && first.node->SubLevelState(first.topic) != 0) {
                code = kActaToggle; // a folder opens or closes
                break;
            }
            control->PostDoubleClickMessage();
            return kKeyHandled | kKeyDropShortcut;
        }
        // Reached with Shift, without a double-click message or with nothing selected: Shift opens
        // or closes the selected topics, plain Return starts an edit.
        code = shift ? kActaToggle : kActaEdit;
        break;
    case kKeyF2:
        if (!repeat) code = kActaEdit;
        break;
    case kKeyTab:
        return CSelection::HandleKeyEvent(repeat, key, modifiers, event, shortcut);
    default:
        break;
    }
    if (code) {
        bool handled = false;
        Do(code, nullptr, 0, &handled);
        // Navigation keys are used up even if nothing moved. An edit key that started no edit
        // falls through to the base class, as neither Return nor F2 passes the type-ahead test.
        if (handled || code != kActaEdit) return kKeyHandled | kKeyDropShortcut;
    }
    // Type-ahead: letters and digits without Ctrl or Alt, while no topic is edited.
    if (!(modifiers & kModControlOrAlt) && !control->EditNode() &&
        ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') || key == ' ')) {
        // The key codes of letters equal the capitals, so 'K' becomes 'k' whether or not Shift is
        // down; digits and space go in unchanged.
        const char16_t c = key >= 'A' && key <= 'Z' ? static_cast<char16_t>(key - 'A' + 'a')
                                                    : static_cast<char16_t>(key);
        TypeAhead(c, HostTickCount());
        return kKeyHandled | kKeyDropShortcut;
    }
    return CSelection::HandleKeyEvent(repeat, key, modifiers, event, shortcut);
}

// Adds the character to the text typed so far and selects the topic that MatchText finds for the
// whole of it.
void CActaSelection::TypeAhead(char16_t character, uint32_t when) {
    if (!control || !control->Root()) return;
    // A pause longer than twice the double-click time starts a new text: with 500 ms, a key up to
    // 1000 ms after the last one still extends it. The time is renewed by every key, so it is the
    // gap that counts and not the total.
    if (!typedText || TicksElapsed(typedTime, when) > 2 * HostDoubleClickMilliseconds()) {
        if (typedText) typedText->Release();
        typedText = new CStr();
    }
    typedText->Concat(character);
    typedTime = when;
    TActaMatchTextPB pb;
    pb.typed = typedText;
    control->Root()->MatchText(&pb);
    // Without a match the selection stays, but the character remains in the text and counts for
    // the next key within the time.
    if (!pb.node) return;
    TActaChangeGroup group(control);
    SelectOnly(pb.node, pb.topic);
    pb.node->ScrollIntoView(pb.topic);
    group.Close();
}

int32_t CActaSelection::Copy(TMessage* message) {
    return DoCopy(message, kClipboardCopy, kNodeCopy);
}

// Copies first and deletes only if that did not fail. Both flags are required from the start, so
// topics that cannot be deleted are not copied by a cut either.
int32_t CActaSelection::Cut(TMessage* message) {
    const int32_t copied = DoCopy(message, kClipboardCut, kNodeCopy | kNodeDelete);
    // A query stops here with the answer of the copy check, before anything is deleted.
    if (copied < 0 || !message || message->IsQuery()) return copied;
    return MergeAnswer(copied, DoDelete(message, kClipboardCut), 0);
}

// Sends one message with the tokens of all entries to the object of their common node, instead of
// one per topic.
int32_t CActaSelection::DoCopy(TMessage* message, int16_t what, uint16_t needed) {
    if (entries.empty()) return kErrNothingSelected;
    if ((EditFlags() & needed) != needed) return kStatusNotHandled;
    // A query is answered from the selected nodes' flags alone; the common node is looked up only
    // for a real copy.
    if (!message || message->IsQuery()) return 0;
    CActaNode* parent = CommonAunt(nullptr);
    // The common node can lie above the selected ones, where EditFlags does not look, so its flags
    // are checked separately.
    if (!parent || (parent->NodeFlags() & needed) != needed) return kStatusNotHandled;
    TValue tokens;
    GetSelectionToken(&tokens);
    TValue parentToken;
    if (!parent->GetToken(0, &parentToken)) return kStatusNotHandled;
    TValue mode(kTypeInt16, static_cast<uintptr_t>(static_cast<uint16_t>(what)));
    // The mode travels with the message only for this call and is taken off again below.
    message->SetElement(kElemSelClipboardMode, &mode, true);
    const int32_t answer = SendRetagged(message, kMsgTopicsToClipboard, tokens,
                                        static_cast<TToken*>(&parentToken)->Object());
    message->DeleteElement(kElemSelClipboardMode);
    return answer;
}

// what is the clipboard mode during a cut; 0 means a plain delete, and then no mode element is
// added.
int32_t CActaSelection::DoDelete(TMessage* message, int16_t what) {
    if (entries.empty()) return kErrNothingSelected;
    if (!(EditFlags() & kNodeDelete)) return kStatusNotHandled;
    if (!message || message->IsQuery()) return 0;
    TActaChangeGroup group(control);
    if (what) {
        TValue mode(kTypeInt16, static_cast<uintptr_t>(static_cast<uint16_t>(what)));
        message->SetElement(kElemSelClipboardMode, &mode, true);
    }
    int32_t answer = 0;
    CActaNode* parent = CommonAunt(nullptr);
    // A common node with this flag gets a single message for all topics; otherwise each topic's
    // own object is asked.
    if (parent && (parent->NodeFlags() & kNodeDeleteParent)) {
        TValue tokens, parentToken;
        GetSelectionToken(&tokens);
        if (parent->GetToken(0, &parentToken))
            answer = SendRetagged(message, kMsgTopicDelete, tokens,
                                  static_cast<TToken*>(&parentToken)->Object());
    } else {
        // One message per topic, to its own token, until one fails.
        const std::vector<TEntry> all = entries;
        // The loop runs over a copy because deleting can drop entries through
        // TopicsInsertedDeleted while it is under way.
        for (const TEntry& e : all) {
            TValue token;
            if (!e.node->GetToken(e.topic, &token)) continue;
            answer = MergeAnswer(answer,
                                 SendRetagged(message, kMsgTopicDelete, token,
                                              static_cast<TToken*>(&token)->Object()),
                                 0);
            if (answer < 0) break;
        }
    }
    if (what) message->DeleteElement(kElemSelClipboardMode);
    group.Close();
    return answer;
}

bool CActaSelection::OwnedBy(CObject* object) {
    return object == control || CSelection::OwnedBy(object);
}

// Appends the tokens in order of selection. Topics without a token are left out, and with nothing
// selected the value stays as it came.
void CActaSelection::GetSelectionToken(TValue* out) {
    for (const TEntry& e : entries) {
        TValue token;
        if (e.node->GetToken(e.topic, &token)) out->AddToList(&token, true, false);
    }
}

void CActaSelection::Notify(int32_t code, uint16_t flags, int32_t kind, CSelection* other) {
    CSelection::Notify(code, flags, kind, other);
    // Leaving or coming back as the target changes the hilite's look.
    if (control) control->InvalAll();
}

// The three permissions are given by the status alone: 0 for yes, kStatusRefused for no, with out
// left untouched. With nothing selected, all three are refused.
int32_t CActaSelection::GetSelProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                       bool flag) {
    switch (tag) {
    case kPropSelCanCopy:
        return (EditFlags() & kNodeCopy) ? 0 : kStatusRefused;
    case kPropSelCanDelete:
        return (EditFlags() & kNodeDelete) ? 0 : kStatusRefused;
    case kPropSelCanPaste:
        return (EditFlags() & kNodePaste) ? 0 : kStatusRefused;
    default:
        return CSelection::GetSelProperty(tag, out, parameter, flag);
    }
}

// ---- as the source of a drag ----

namespace {

// The tree list's message to the dragged topics' source: take the drop at the target.
constexpr uint32_t kMsgActaTopicsDropped = 0x104044;
constexpr uint32_t kElemDropEffect = 0xAE81A;
constexpr uint32_t kElemDropDraggerObject = 0x104177;
// The clipboard mode the source hears for a move, a copy and any other drop.
constexpr int16_t kDropModeMove = 3;
constexpr int16_t kDropModeCopy = 17;
constexpr int16_t kDropModeOther = 10;

} // namespace

// Gives the dragger an outline for each visible entry and, if asked, the tokens of all entries,
// including those scrolled out of view or inside closed branches.
void CActaSelection::PrepareDrag(ISelectionDragger* dragger, bool withData) {
    if (!dragger || !control || entries.empty()) return;
    // Stays at zero if the dragger cannot tell where the drag began; the outlines are then
    // relative to the view's own origin.
    TPoint press{};
    if (auto* accept = dynamic_cast<IDropAcceptance*>(dragger)) accept->DragStartPoint(&press);
    const Fixed viewBottom = control->Size().y;
    Fixed nearest = 0;
    bool first = true;
    for (const TEntry& e : entries) {
        // The smallest inset is taken over all entries, so this has to stand before the tests that
        // skip hidden ones.
        if (first || e.node->Inset() < nearest) nearest = e.node->Inset();
        first = false;
        if (!e.node->AllExpanded()) continue;
        const Fixed top = ActaFixed(e.node->TopicPos(e.topic) + control->DrawOffset());
        const Fixed bottom = top + e.node->TopicHeight();
        // Rows wholly above or below the view get no outline. A row 20 high at -40 ends at -20 and
        // is skipped; one at -10 ends at 10 and is kept.
        if (bottom < 0 || top > viewBottom) continue;
        TRect row(e.node->Inset(), top, control->Size().x, bottom);
        // Standard nodes narrow the outline from the full row to the bounds of their text.
        if (CObject::IsA(e.node, kCStdActaNodeClassTag))
            row = static_cast<CStdActaNode*>(e.node)->GetTextBounds(e.topic, top);
        dragger->AddOutlineSquare(row.left - press.x, row.top - press.y, row.right - press.x,
                                  row.bottom - press.y);
    }
    if (withData) {
        for (const TEntry& e : entries) {
            TValue token;
            if (e.node->GetToken(e.topic, &token) && TToken::IsToken(&token))
                dragger->AddDragToken(
                    *static_cast<const TToken*>(static_cast<const TValue*>(&token)));
        }
    }
    const TValue* reference = dragger->SourceRefCon();
    // A reference of this type comes in holding a horizontal position and is replaced by the
    // distance from it to the smallest inset: with 30 and an inset of 12 it becomes -18. The cast
    // through uint32_t keeps negative values to 32 bits in the payload.
    if (reference && reference->Type() == kTypeActaDragReference) {
        const auto x = static_cast<Fixed>(static_cast<uint32_t>(reference->payload));
        const TValue offset(kTypeActaDragReference,
                            static_cast<uintptr_t>(static_cast<uint32_t>(nearest - x)));
        dragger->SetSourceRefCon(offset);
    }
}

// Offers the drop in three stages: to the dragger's own target, then as one message to the object
// of the last selected topic, and finally to the base class. The first that takes it ends the
// drop.
void CActaSelection::DropAt(const TToken* position, uint32_t effect, ISelectionDragger* dragger) {
    if (dragger && dragger->DoTargetDrop(effect)) return;
    if (position && position->Object() && !entries.empty()) {
        const TEntry& last = entries.back();
        TValue lastToken;
        CObject* source = nullptr;
        if (last.node->GetToken(last.topic, &lastToken) && TToken::IsToken(&lastToken))
            source = static_cast<const TToken*>(static_cast<const TValue*>(&lastToken))->Object();
        if (source) {
            TValue tokens;
            GetSelectionToken(&tokens);
            const int16_t mode = effect == kSelDropEffectMove   ? kDropModeMove
                                 : effect == kSelDropEffectCopy ? kDropModeCopy
                                                                : kDropModeOther;
            TValue effectValue(kTypeTag, static_cast<uintptr_t>(effect));
            TValue modeValue(kTypeInt16, static_cast<uintptr_t>(static_cast<uint16_t>(mode)));
            TMessage message(kMsgActaTopicsDropped, this);
            message.SetElement(kElemDirectObject, &tokens, true);
            message.SetElement(kElemDropEffect, &effectValue, true);
            message.SetElement(kElemSelClipboardMode, &modeValue, true);
            if (auto* draggerObject = dynamic_cast<CObject*>(dragger)) {
                TValue draggerValue(draggerObject, kTypeActaDragger);
                message.SetElement(kElemDropDraggerObject, &draggerValue, true);
            }
            message.SetElement(kElemSelPosition, const_cast<TToken*>(position), true);
            const auto answer =
                static_cast<int32_t>(static_cast<uint32_t>(source->Message(&message)));
            // Any answer but "not handled" counts as taken, errors included, so a failed drop is
            // not repeated topic by topic.
            if (answer != kStatusNotHandled) return;
        }
    }
    // Nobody took it as a whole: the topics move, copy or go one by one.
    CSelection::DropAt(position, effect, dragger);
}
