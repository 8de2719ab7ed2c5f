/*
 * Runs a tree list control: one scrollable view that shows nested nodes as rows with columns, and
 * turns mouse presses, drags, messages and scroll bar events into selection, expansion, drops or
 * commands. The nodes find, measure and draw their own rows; the control keeps what they share,
 * namely column widths, scroll position, selection, icon cache and the open change group. Code
 * that changes the tree or the selection opens a TActaChangeGroup, which gathers flags and does
 * the scroll update and redraw once, when the outermost group closes. A drag is first tested by
 * DropTest, which remembers the target node; HitTokenMsg and AcquireHitHiliter then accept just
 * that node. Topics and columns are counted from 1; topic 0 stands for a node's whole list.
 */
#include "ui/tree_list/acta.h"

#include "components/commands/command.h"
#include "components/commands/command_list.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "core/numeric/compare_bits.h"
#include "core/kernel/resource_spec.h"
#include "core/services/service_registry.h"
#include "graphics/focus/focus_interfaces.h"
#include "ui/views/icon_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"
#include "graphics/values/text_style_data.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/tree_list/acta_selection.h"
#include "ui/tree_list/std_acta_node.h"
#include "ui/views/view_hit_test.h"
#include "core/kernel/drop_types.h"
#include "ui/views/window_target_hold.h"

#include <algorithm>
#include <cstring>

TClass CActa::sClass(kCActaClassTag, kCControlClassTag, 0, &CActa::RegisterClass);

namespace {

constexpr Fixed kOne = IntToFixed(1);
// Hilite levels: the active target's, an inactive selection's.
constexpr int8_t kHiliteActive = 8;
constexpr int8_t kHiliteInactive = 4;
// What the control needs of the view layer: drawing before its sub-views, and the clicks of the
// mouse buttons.
constexpr uint16_t kActaDrawNeeds = 0x4;
constexpr uint8_t kActaMouseButtons = 7;
// Mouse-down kinds of a context click.
constexpr int32_t kContextButton = 2;
// How far the mouse goes before rows are dragged.
constexpr int16_t kActaDragThreshold = 4;
// The start of a topic edit waiting for the double-click time (one for the whole program).
XSingleEditTimer* sEditTimer = nullptr; // counted

// The select messages and what they answer when no token was found.
constexpr uint32_t kMsgActaSelect = 0x7D134;
constexpr uint32_t kMsgActaSelectView = 0x66044;
constexpr int32_t kStatusNotMine = static_cast<int32_t>(0x8003B018);

// The status passes through uint32_t before it is widened, so a negative one is not sign-extended
// where uintptr_t has 64 bits: 0x8003B018 stays 0x000000008003B018.
uintptr_t ActaSelectHandler(CObject* self, TMessage* message, TValue* tokens) {
    return static_cast<uintptr_t>(
        static_cast<uint32_t>(static_cast<CActa*>(self)->SelectMsg(message, tokens)));
}

uintptr_t ActaHitTokenHandler(CObject* self, const TValue* hit, TToken* token) {
    return StatusAnswer(static_cast<CActa*>(self)->HitTokenMsg(hit, token));
}

// The insertion point a drop-target hit value holds; false for another value.
bool DropTargetOf(const TValue* hit, TActaInsertionPoint* out) {
    // A payload shorter than the structure is refused, since the copy below would read past its
    // end. The node pointer that comes out carries no reference; go through LiveDropNode before
    // following it.
    if (!hit || hit->Type() != kTypeActaDropTarget || !hit->payload ||
        hit->size < static_cast<int16_t>(sizeof(TActaInsertionPoint)))
        return false;
    std::memcpy(static_cast<void*>(out), reinterpret_cast<const void*>(hit->payload), sizeof *out);
    return true;
}

} // namespace

// The order of the tests matters. The menu style switches the command-driven flag on and the
// single-value menu, tested last, takes it off again, so a list with both styles keeps its menu
// marks but does not perform a command on release.
uint32_t ActaConfiguration(uint32_t flags) {
    if (flags & kActaListStyle) flags |= kActaFlat | kActaFullRowHilite;
    if (flags & kActaMenuStyle) flags |= kActaMenuMarks | kActaCommandDriven;
    if (flags & kActaSingleValueMenu) flags &= ~kActaCommandDriven;
    return flags;
}

void CActa::RegisterClass() {
    // Both messages share one handler. Their direct object is optional because SelectMsg gives its
    // absence a meaning of its own: the control just becomes the target.
    for (uint32_t select : {kMsgActaSelect, kMsgActaSelectView}) {
        const int32_t at = RegisterMessageMethod(&sClass, select, &ActaSelectHandler);
        AddParameter(&sClass, at, kElemDirectObject, kElementItself, kParamOptional, sizeof(void*),
                     0);
    }
    RegisterHitTokenHandler(&sClass, &ActaHitTokenHandler);
}

CActa::CActa(const CObject* owner, CView* superView, const TRect* frame, uint32_t id,
             int16_t textStyle, CActaNode* newRoot, std::vector<TActaColumn> newColumns,
             uint32_t flags, uint16_t controlFlags, uint16_t viewFlags)
    : CControl(owner, nullptr, frame, id, 0, nullptr, nullptr, textStyle ? textStyle : 1,
               controlFlags, static_cast<uint16_t>(viewFlags | kViewFlagClip)),
      actaFlags(ActaConfiguration(flags)), columns(std::move(newColumns)) {
    stateFlags = 0x01; // tree lines
    // The columns' titles come with their references, which the control keeps.
    for (const TActaColumn& c : columns)
        if (c.kind & kColumnFlexible) flexibleWidth = c.width;
    // The selection has to exist before SetRoot, which deselects through it, and the columns have
    // their widths before the root's nodes are installed. The control joins its superview last,
    // once root and columns are in place.
    selection = new CActaSelection(this, this);
    DeclareHINeeds(kActaDrawNeeds, kActaMouseButtons);
    SetInvalidateMode(true, false);
    if (newRoot) SetRoot(newRoot);
    FitColumns();
    if (superView) superView->AddSubView(this, nullptr, 0);
}

// Members are set to null before the objects they named are taken apart, so that code called back
// by Install or Release finds no selection and no root instead of half-dismantled ones.
CActa::~CActa() {
    ForgetDropItems();
    // The pending edit start is shared by the whole program, so it is cancelled here just when its
    // node belongs to this control; another tree's waiting edit goes on.
    if (sEditTimer && sEditTimer->Node() && sEditTimer->Node()->Control() == this) KillStartEdit();
    CActaSelection* s = selection;
    selection = nullptr;
    if (root) {
        CActaNode* old = root;
        root = nullptr;
        old->Install(nullptr, nullptr, 0, 0, 0, 0);
        old->Release();
    }
    if (s) {
        // Others may still hold a reference to the selection, so it is cut loose from the control
        // before this reference is given up.
        s->ForgetControl();
        s->SetOwnerObject(nullptr);
        s->Release();
    }
    for (TActaColumn& c : columns)
        if (c.title) c.title->Release();
    for (TCachedIcon& icon : icons)
        if (icon.model) icon.model->Release();
    // The control holds no reference on the events object, so there is none to release. A scroll
    // bar may keep that object longer than the control lives; cutting it off makes its later calls
    // do nothing.
    if (scrollEvents) scrollEvents->CutOff();
    if (scrollbar) scrollbar->Release();
}

// Each successful branch hands one reference to the caller. ownCount tells which count it went to:
// false for the control's own count, true for the separate count of the scroll events object.
IVLUnknown* CActa::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (iid == IID_ISorvexConnectScrollbar) {
        if (ownCount) *ownCount = false;
        AddRef();
        return static_cast<ISorvexConnectScrollbar*>(this);
    }
    if (iid == IID_ISorvexScrollableView) {
        if (ownCount) *ownCount = false;
        AddRef();
        return static_cast<ISorvexScrollableView*>(this);
    }
    if (iid == Sorvex::IID_IAcquireHitHiliter) {
        if (ownCount) *ownCount = false;
        AddRef();
        return static_cast<Sorvex::IAcquireHitHiliter*>(this);
    }
    if (iid == IID_ISorvexScrollEvents) {
        if (ownCount) *ownCount = true;
        if (!scrollEvents) {
            // The pointer kept here is uncounted. When the last outside reference goes,
            // TActaScrollEvents::Release tells the control to forget it, and the next request
            // builds a new object.
            scrollEvents = new TActaScrollEvents(this);
            return scrollEvents; // its first count is the caller's
        }
        scrollEvents->AddRef();
        return scrollEvents;
    }
    return CControl::DoAcquireInterface(iid, ownCount);
}

// ---- root and columns ----

void CActa::SetRoot(CActaNode* node) {
    // TempRef takes over the count that AddRef adds in the next line, which keeps the control
    // alive through the callbacks below. The same pair is used wherever a method may outlive its
    // last outside reference.
    TempRef<CActa> hold(this);
    AddRef();
    TActaChangeGroup group(this);
    // The selection and an open edit view refer to nodes of the old tree, so both are dealt with
    // while that tree is still installed.
    if (selection) selection->DeSelect(nullptr);
    CloseSingleTopicEdit(true);
    if (root) {
        CActaNode* old = root;
        root = nullptr;
        old->Install(nullptr, nullptr, 0, 0, 0, 0);
        old->Release();
    }
    if (node) {
        node->AddRef();
        root = node;
        // Flat mode and expansion are set before Install, so that the root enters the control in
        // its final state. The root itself has no parent row with a triangle, hence it is opened
        // here.
        if (actaFlags & kActaFlat) root->SetSubTreeMode(kSubTreeModeFlat);
        root->SetExpand(true);
        root->Install(this, nullptr, 0, 0, 0, 0);
    }
    SetChangeFlags(kChangeHeight | kChangeRedraw);
    group.Close();
}

// One icon column, or a root whose nodes carry icons, widens the step for every level. Rows with
// and without an icon thus stay aligned, and FindDropTarget measures its triangle zone with the
// same value.
Fixed CActa::LevelInset() const {
    const bool icons = std::any_of(columns.begin(), columns.end(), [](const TActaColumn& c) {
        return (c.kind & kColumnKindMask) == kColumnIconText;
    });
    if (icons || (root && (root->NodeFlags() & kNodeIcons)))
        return kActaTextIconWidth + kActaTextIconExtraWidth;
    return kActaLevelInset;
}

// Column 1 starts at the node's own inset, plus one level unless the list is flat, but its right
// edge is the same for all nodes. Later columns follow from that edge: with origin 0, widths 100
// and 40 and a gap g, column 2 runs from 100 + g to 140 + g at any depth. A deeper node just has a
// narrower first column. For a column out of range the answer is null and left and right stay
// untouched.
const TActaColumn* CActa::ColumnBorders(Fixed nodeInset, int column, Fixed* left,
                                        Fixed* right) const {
    if (column < 1 || column > ColumnCount()) return nullptr;
    Fixed x = nodeInset;
    if (!(actaFlags & kActaFlat)) x += LevelInset();
    Fixed l = x;
    Fixed r = columnOrigin + columns[0].width;
    for (int c = 2; c <= column; ++c) {
        l = r + kActaColumnGap;
        r = l + columns[static_cast<size_t>(c - 1)].width;
    }
    *left = l;
    *right = r;
    return &columns[static_cast<size_t>(column - 1)];
}

namespace {

const TActaDropItem* DropItemOf(const std::vector<TActaDropItem>& items, const CActaNode* node) {
    for (const TActaDropItem& item : items)
        if (item.node == node) return &item;
    return nullptr;
}

} // namespace

// Decides from the hit row and the collected items alone, without asking the lists again. On
// success decides names the item whose flags settled the matter, and DropTest reads the drop type
// from it; on false the target is empty and decides is null.
bool FindDropTarget(const TActaHitTest& hit, const std::vector<TActaDropItem>& items,
                    Fixed dragOffset, TActaInsertionPoint* target, const TActaDropItem** decides) {
    *target = TActaInsertionPoint{};
    *decides = nullptr;
    CActaNode* node = hit.node;
    if (!node || !node->Control() || hit.topic < 1) return false;
    // The nearest node on the way up that takes drops, and what it takes the drop onto.
    const TActaDropItem* item = nullptr;
    TActaInsertionPoint step{};
    bool insertion = false;
    {
        int32_t topicOnPath = hit.topic;
        // AuntTopic is read before n moves up, so topicOnPath is the row of n under which the hit
        // lies. For row 3 of a node that hangs under row 2 of its parent, the parent is looked at
        // with topic 2.
        for (CActaNode* n = node; n; topicOnPath = n->AuntTopic(), n = n->Parent()) {
            item = DropItemOf(items, n);
            if (!item) continue;
            // The hit node's own item, or an enclosing one that covers its sub-trees, takes the
            // drop right at the hit row.
            if (n == node || (item->flags & kDropCoversSubTrees)) {
                step = TActaInsertionPoint{node, hit.topic, kInsertOnto};
                insertion = (item->flags & kDropInserts) != 0;
            } else {
                // An enclosing node that does not speak for its sub-trees takes the drop at its
                // own row that leads to the hit. insertion stays false, so the row test below goes
                // by the text.
                step = TActaInsertionPoint{n, topicOnPath, kInsertOnto};
            }
            break;
        }
    }
    // On the row: right of the triangle's zone for an insertion, else on the text.
    const bool onRow = insertion
                           ? hit.x + dragOffset >= node->Inset() + node->Control()->LevelInset()
                           : hit.onText;
    if (onRow) {
        // A row with a sub-tree stands for that sub-tree's list, which is why the target becomes
        // topic 0 of sub. The item of sub itself counts in any case, those further up just when
        // they cover sub-trees. If none fits, the search goes on with the item found before.
        if (CActaNode* sub = node->SubTree(hit.topic, false)) {
            for (CActaNode* n = sub; n; n = n->Parent()) {
                const TActaDropItem* up = DropItemOf(items, n);
                if (!up || (n != sub && !(up->flags & kDropCoversSubTrees))) continue;
                *target = TActaInsertionPoint{
                    sub, 0, (up->flags & kDropInserts) ? kInsertAtEnd : kInsertOnto};
                *decides = up;
                return true;
            }
        } else if (item && step.node == node && (item->flags & kDropOntoTopic)) {
            *target = TActaInsertionPoint{
                node, hit.topic, (item->flags & kDropInserts) ? kInsertAtEnd : kInsertOnto};
            *decides = item;
            return true;
        }
    }
    if (item) {
        *target = step;
        // The upper half of a row means the gap above it. The upper half of row 3 gives "after 2"
        // and so does the lower half of row 2, so crossing the middle of a gap leaves the target
        // as it was. Above row 1 there is no row to follow, hence "before 1".
        if (item->flags & kDropInserts) {
            target->position = kInsertAfter;
            if (step.node == node && !hit.lowerHalf) {
                if (step.topic > 1)
                    --target->topic;
                else
                    target->position = kInsertBefore;
            }
        } else {
            // A list that does not place rows takes the drop as a whole, whichever row was hit.
            target->topic = 0;
        }
        *decides = item;
        return true;
    }
    // No node on the way up takes it: a single node elsewhere in the tree that also takes
    // drops from outside its own rows does.
    const TActaDropItem* only = nullptr;
    for (const TActaDropItem& other : items) {
        if (other.flags & kDropNotFromBelow) continue;
        // With a second candidate nothing tells which list is meant, so the drop is refused
        // instead of going to the first one found.
        if (only) return false;
        only = &other;
    }
    if (!only) return false;
    *target = TActaInsertionPoint{only->node, 0, kInsertOnto};
    *decides = only;
    return true;
}

// Answers a position counted from 1, with 0 for an empty value, an unknown one or one that cannot
// be read as a number. Values are compared as unsigned bits, so -1 matches a choice stored as
// 0xFFFFFFFF. Of equal choices the first one wins.
int32_t ActaChoiceIndex(const TActaColumn& column, const TValue& value) {
    if (value.IsEmpty() || column.choices.empty()) return 0;
    uint32_t v = 0;
    try {
        // Choices stand for enumerations or plain numbers, as the topic's source answers them.
        v = value.Type() == kTypeEnumeration ? static_cast<uint32_t>(value.GetEnumeration())
                                             : static_cast<uint32_t>(value.GetInt32());
    } catch (CException* x) {
        x->Release();
        return 0;
    }
    for (size_t i = 0; i < column.choices.size(); ++i)
        if (column.choices[i].value == v) return static_cast<int32_t>(i + 1);
    return 0;
}

Sorvex::ISorvexIconModel* CActa::IconModel(const TResSpec& spec) {
    return CachedIcon(spec, Sorvex::kSingleIconModel, false);
}

Sorvex::ISorvexIconModel* CActa::CheckIconModel(int16_t id) {
    TResSpec spec;
    // An id of 0 asks for the default check icon. The replacement happens before the cache lookup,
    // so 0 and the default id share one entry.
    spec.id = id ? id : kDefaultCheckIcon;
    return CachedIcon(spec, Sorvex::kBoolIconModel, true);
}

// Entries are found by id, by the address of the domain (or of the file when there is none) and by
// the check flag, since one id can be wanted both as a single and as a two-state icon. The cache
// owns the reference and the destructor releases it; callers get an uncounted pointer.
Sorvex::ISorvexIconModel* CActa::CachedIcon(const TResSpec& spec, const TGUID& kind, bool check) {
    const void* domain =
        spec.domain ? static_cast<const void*>(spec.domain) : static_cast<const void*>(spec.file);
    for (const TCachedIcon& icon : icons)
        if (icon.id == spec.id && icon.domain == domain && icon.check == check) return icon.model;
    Sorvex::ISorvexIconModel* model = nullptr;
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    TempRef<Sorvex::ISorvexIconService> service(
        registry ? static_cast<Sorvex::ISorvexIconService*>(registry->AcquireService(
                       Sorvex::kIconServiceId, Sorvex::IID_ISorvexIconService))
                 : nullptr);
    // Without the service nothing is kept, so that the icon comes once the service is there.
    if (!service) return nullptr;
    try {
        model = static_cast<Sorvex::ISorvexIconModel*>(
            service->CreateIconModel(kind, &spec, nullptr, 0, Sorvex::IID_ISorvexIconModel));
    } catch (CException* x) {
        x->Release(); // a missing icon leaves the rows without it
    }
    // A failed creation is stored too, with a null model. The rows are then drawn without the icon
    // and without trying to load it again at each drawing.
    icons.push_back(TCachedIcon{spec.id, domain, model, check});
    return model;
}

void CActa::SetColumnChoices(int column, std::vector<TActaChoice> choices) {
    if (column < 1 || column > ColumnCount()) return;
    columns[static_cast<size_t>(column - 1)].choices = std::move(choices);
    InvalAll();
}

// Three kinds of answer: a column number from 1 on, 0 for the topic's name or command text when no
// column shows it, and -1 for a property the list does not show. Test for -1 before using the
// result as a column.
int CActa::FindColumn(uint32_t tag) const {
    for (int c = 1; c <= ColumnCount(); ++c)
        if (columns[static_cast<size_t>(c - 1)].propertyTag == tag) return c;
    return tag == kPropTopicName || tag == kPropTopicCommandText ? 0 : -1;
}

int CActa::HiliteColumn() const {
    for (int c = 1; c <= ColumnCount(); ++c) {
        const uint16_t kind = columns[static_cast<size_t>(c - 1)].kind & kColumnKindMask;
        if (kind == kColumnText || kind == kColumnIconText) return c;
    }
    return 0;
}

// Keeps the first column wide enough for the deepest open node. With maxInset 20, opening a node
// at inset 36 widens the column by 16; closing it makes FindMaxInset answer 20 again and takes the
// 16 back. Text at the deepest level thereby keeps its room.
void CActa::InsetChanged(Fixed nodeInset, bool expanded) {
    if (columns.empty()) return;
    TActaChangeGroup group(this);
    if (expanded && nodeInset > maxInset) {
        columns[0].width += nodeInset - maxInset;
        maxInset = nodeInset;
    } else if (!expanded && nodeInset >= maxInset && root) {
        // Another node may stand at the same depth, so the new maximum is searched in the tree and
        // not taken from the closing node. Closing a node above the deepest inset skips this walk.
        const Fixed most = root->FindMaxInset(0);
        columns[0].width -= maxInset - most;
        maxInset = most;
    }
    FitColumns();
    SetChangeFlags(kChangeRedraw | kChangeSortState);
    group.Close();
}

// Gives the difference between the view's width and the sum of the columns to the first flexible
// column. With a view 20 wider than the total, a flexible column of 60 becomes 80. Without a
// flexible column, or when the sum fits already, nothing changes.
void CActa::FitColumns() {
    if (columns.empty()) return;
    Fixed total = columnOrigin - IntToFixed(2);
    Fixed boundary = 0;
    int flexible = 0;
    for (int c = 1; c <= ColumnCount(); ++c) {
        total += columns[static_cast<size_t>(c - 1)].width + kActaColumnGap;
        if (!flexible && (columns[static_cast<size_t>(c - 1)].kind & kColumnFlexible)) {
            flexible = c;
            // Taken right after the flexible column and its gap are added and before its width
            // changes, so it compares with the sub-views' present positions.
            boundary = total;
        }
    }
    if (!flexible || Size().x == total) return;
    const Fixed delta = Size().x - total;
    TActaColumn& grown = columns[static_cast<size_t>(flexible - 1)];
    // The lower limit keeps the column from vanishing or turning negative in a narrow view: width
    // 10 with a difference of -5 gives 8, not 5.
    grown.width = std::max(grown.width + delta, IntToFixed(8));
    // The edit view that lies right of the boundary moves with the columns.
    for (int32_t i = 1; CView* sub = Index2SubView(i); ++i) {
        if (sub->Location().x >= boundary)
            sub->MoveTo(sub->Location().x + delta, sub->Location().y, 0);
    }
}

// A missing style or one without a positive height falls back to 12, so that rows built on this
// value do not collapse to nothing.
Fixed CActa::TextHeight() const {
    RStyle style(TextStyle());
    TCharStyleMetric metric;
    if (!style.Record()) return IntToFixed(12);
    style.CharStyleMetric(&metric);
    return metric.values[kMetricHeight] > 0 ? metric.values[kMetricHeight] : IntToFixed(12);
}

Fixed CActa::TextDescent() const {
    RStyle style(TextStyle());
    TCharStyleMetric metric;
    if (!style.Record()) return IntToFixed(3);
    style.CharStyleMetric(&metric);
    return std::max<Fixed>(0, metric.values[kMetricDescent]);
}

// ---- scrolling ----

int32_t CActa::ViewHeight() const {
    // Rounded to the nearest whole unit, as scroll positions are whole numbers: 60.4 counts as 60.
    return static_cast<int32_t>((Size().y + 0x8000) >> 16);
}

int32_t CActa::MaxScroll() {
    if (!root) return 0;
    // The height is rounded up, so that the last fraction of a row can be scrolled into view. Rows
    // 100.25 high in a view of 60 give 101 - 60 = 41. Rows shorter than the view give 0.
    const int32_t total = static_cast<int32_t>((root->Height() + 0xFFFF) >> 16);
    return std::max(0, total - ViewHeight());
}

void CActa::ScrollTo(int32_t y) {
    CloseSingleTopicEdit(false);
    // The position is limited before it is compared. At the end of the list, say at 41 of 41, a
    // request for 50 becomes 41 and returns without a redraw; SetProperty and the scroll events
    // rely on the position staying equal in that case.
    y = std::clamp(y, 0, MaxScroll());
    if (y == scrollPosition) return;
    scrollPosition = y;
    // Just the position is passed on here, since height and page are unchanged. NotifyScrollChange
    // sends all three values.
    if (scrollbar && !scrollbar->IsZombie()) scrollbar->SetState(0, 0, scrollPosition, 0x4);
    if (editNode) editNode->FixTopicEditPos();
    InvalAll();
}

// Called after the rows' height or the view's size has changed. A shorter tree can leave the old
// position beyond its end, so the position is limited anew first; the bar is updated even when the
// position holds, as its range may have changed.
void CActa::NotifyScrollChange() {
    const int32_t clamped = std::clamp(scrollPosition, 0, MaxScroll());
    if (clamped != scrollPosition) {
        scrollPosition = clamped;
        InvalAll();
    }
    if (scrollbar && !scrollbar->IsZombie()) {
        const int32_t total = root ? static_cast<int32_t>((root->Height() + 0xFFFF) >> 16) : 0;
        scrollbar->SetState(total, ViewHeight(), scrollPosition, 0x7);
    }
}

void CActa::TotalHeightChange() {
    // Within a change group the flag is noted and the update waits for the outermost Close;
    // without a group it happens at once.
    if (!SetChangeFlags(kChangeHeight)) NotifyScrollChange();
}

int32_t CActa::LineHeight() {
    if (!root) return 1;
    // The first row of the root stands for all rows as the scrolling step. The minimum of 1 makes
    // sure that a line step moves and that ScrollPage has a positive page.
    return std::max(1, static_cast<int32_t>((root->TopicsHeight(1, 1) + 0x8000) >> 16));
}

void CActa::ConnectScrollbar(ISorvexScrollbar* bar, int32_t axis) {
    if (axis != kScrollAxisV) return;
    // The new bar is counted before the old one is released, so connecting the same bar again
    // cannot destroy it in between. A null bar disconnects.
    if (bar) bar->AddRef();
    if (scrollbar) scrollbar->Release();
    scrollbar = bar;
    NotifyScrollChange();
}

IVLUnknown* CActa::AcquireAxisInterface(int32_t axis, const TGUID& iid) {
    if (axis != kScrollAxisV && axis != kScrollAxisEither) return nullptr;
    bool own = false;
    // events holds the reference from DoAcquireInterface for the length of this call; the returned
    // interface has a count of its own.
    TempRef<IVLUnknown> events(DoAcquireInterface(IID_ISorvexScrollEvents, &own));
    if (!events) return nullptr;
    return events->AcquireInterface(iid);
}

void CActa::ResizeSelf(Fixed left, Fixed top, Fixed right, Fixed bottom, uint16_t flags) {
    // The base class goes first because FitColumns and NotifyScrollChange both read the new
    // Size().
    CControl::ResizeSelf(left, top, right, bottom, flags);
    FitColumns();
    NotifyScrollChange();
}

// ---- change groups ----

bool CActa::SetChangeFlags(uint16_t flags) {
    // The answer false tells the caller that no group is open and that it has to carry out the
    // update itself, as TotalHeightChange does.
    if (!changeGroup) return false;
    changeGroup->SetChangeFlags(flags);
    return true;
}

// Groups nest like a stack through control->changeGroup, so they must close in reverse order of
// opening, as local objects do. Just the outermost one takes a reference on the control. A null
// control is allowed and makes Close do nothing.
TActaChangeGroup::TActaChangeGroup(CActa* c) : control(c) {
    if (!control) return;
    outer = control->changeGroup;
    control->changeGroup = this;
    if (!outer) control->AddRef();
}

TActaChangeGroup::~TActaChangeGroup() {
    // No exception may leave a destructor, least of all while another one unwinds the stack.
    // Callers who want to see a failure call Close themselves; the destructor then finds the group
    // closed.
    try {
        Close();
    } catch (CException* x) {
        x->Release();
    }
}

void TActaChangeGroup::Close() {
    if (closed || !control) return;
    closed = true;
    if (outer) {
        // An inner group passes its flags outward and does no work of its own, so ten nested
        // changes end in one redraw.
        outer->flags |= flags;
        control->changeGroup = outer;
        return;
    }
    TempRef<CActa> hold(control); // the reference the outermost group took
    // FixSelection and the scroll update run while this group is still the current one, so that
    // flags they set land in it and are seen by the tests below. The group is taken off before the
    // redraw, and EndSelChanges comes last with the complete flags.
    if (CActaSelection* s = control->selection) s->FixSelection(this);
    if (flags & kChangeHeight) control->NotifyScrollChange();
    control->changeGroup = nullptr;
    if (flags & kChangeRedraw) control->InvalAll();
    if ((flags & kChangeSortState) && control->titleView)
        control->titleView->InvalidateView(nullptr);
    if (CActaSelection* s = control->selection) s->EndSelChanges(flags);
}

// ---- selection and editing ----

bool CActa::MakeTarget() {
    if (!selection || (actaFlags & kActaNeverTarget)) return false;
    TWindowTargetHold target(this);
    if (!target.Open()) return false;
    // Setting the target can run other code, so the selection is tested again afterwards. The
    // redraw comes with either result, because HiliteLevel depends on whether the selection
    // belongs to the active target.
    const bool kept = target.Set(selection, 0);
    InvalAll();
    return kept && selection && selection->ContextTarget() != nullptr;
}

int32_t CActa::AquireSel(uint16_t how) {
    if ((actaFlags & kActaNeverTarget) || (ControlFlags() & kControlUnavailable)) return 0;
    if (how & 1) MakeTarget();
    return 0x50;
}

void CActa::VisibilityChanges(bool visible, CView* view) {
    CControl::VisibilityChanges(visible, view);
    // Becoming visible claims the target just for lists with the window selection flag, and not
    // when their selection already has a context.
    if (visible && (actaFlags & kActaWindowSelection) && selection && !selection->ContextTarget())
        MakeTarget();
}

void CActa::SetSingleTopicEdit(CActaNode* node, int32_t topic, int column) {
    editNode = node;
    editTopic = topic;
    editColumn = column;
}

void CActa::CloseSingleTopicEdit(bool remove) {
    if (!editNode) return;
    if (remove) {
        editNode->RemoveTopicEditView(0x03);
        editNode = nullptr;
        editTopic = 0;
        editColumn = 0;
    }
}

void CActa::KillStartEdit() {
    XSingleEditTimer* timer = sEditTimer;
    // The shared pointer is cleared before Cancel, so that code run by the cancelling finds no
    // pending start and cannot release the timer twice.
    sEditTimer = nullptr;
    if (timer) {
        timer->Cancel();
        timer->Release();
    }
}

void CActa::SetStartEdit(XSingleEditTimer* timer) {
    KillStartEdit();
    if (timer) timer->AddRef();
    sEditTimer = timer;
}

XSingleEditTimer* CActa::PendingStartEdit() {
    return sEditTimer;
}

// Answers false when there is nothing to post: no message set, no dispatcher or no token for the
// selection. The message is posted and not sent, so its handler runs after the mouse handling that
// led here has come further.
bool CActa::PostDoubleClickMessage() {
    if (!doubleClickMessage || !selection || !gApplication || !gApplication->MsgDispatcher())
        return false;
    TValue tokens;
    selection->GetSelectionToken(&tokens);
    if (tokens.IsEmpty()) return false;
    TempRef<TMessage> message(new TMessage(doubleClickMessage, nullptr));
    message->SetElement(kElemDirectObject, &tokens, true);
    gApplication->MsgDispatcher()->PostMessage(message.Get(), nullptr, nullptr,
                                               kPostRecord | kPostWhileModal);
    return true;
}

int CActa::HiliteLevel() {
    // A level set from outside goes before the computed one. Otherwise the strong level needs all
    // three: a context target, this selection on top of it, and that target being active.
    if (hiliteLevel > 0) return hiliteLevel;
    CContextTarget* target = selection ? selection->ContextTarget() : nullptr;
    if (target && target->TopSelection() == selection && target->Active()) return kHiliteActive;
    return kHiliteInactive;
}

void CActa::SelectionChanged() {
    Changed(kNoticeActaSelectionChanged, false);
}

// ---- hit testing and the mouse ----

bool CActa::FindTopicAt(TActaHitTest* hit) {
    // One unit left of the view still counts as a hit, and so does the right edge itself.
    if (hit->x < -kOne || hit->x > Size().x || !root) return false;
    return root->FindTopicAt(hit);
}

bool CActa::DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) {
    const bool answer = CControl::DoHitTest(test, hit, goOn);
    // Drops go to the rows of a tree list that shows data, not to one that performs a command.
    if (!test || test->message != kHitTestDrag || !test->dragger || !root || Command())
        return answer;
    const TPoint size = Size();
    if (test->point.x < 0 || test->point.y < 0 || test->point.x > size.x || test->point.y > size.y)
        return answer;
    // The base class's answer is returned unchanged; a drop is reported through the test's fields.
    // DropTest comes last because it may ask every list in the tree.
    if (DropTest(test)) {
        *hit = true;
        test->dropHit = true;
        test->dropTaker = this;
    }
    return answer;
}

// ---- drop target ----

void CActa::ForgetDropItems() {
    for (TActaDropItem& item : dropItems)
        if (item.node) item.node->Release();
    dropItems.clear();
    if (dropTargetNode) dropTargetNode->Release();
    dropTargetNode = nullptr;
    CObject::ZombieFree(dropDragger);
    dropDragger = nullptr;
}

namespace {

// Asks the node's list, then the node's built or buildable sub-trees, depth first.
void CollectDropItems(CActaNode* node, CObject* dragger, std::vector<TActaDropItem>* out,
                      int depth) {
    // Far deeper than any list the program shows: a list that keeps answering sub-lists of
    // itself ends here.
    constexpr int kMostDropDepth = 64;
    // The root has depth 0, so levels 0 to 64 are asked and level 65 ends the descent.
    if (!node || depth > kMostDropDepth) return;
    bool covers = false;
    try {
        TValue token;
        CObject* list = nullptr;
        if (node->GetToken(0, &token) && TToken::IsToken(&token))
            list = static_cast<const TToken*>(static_cast<const TValue*>(&token))->Object();
        if (list) {
            // The list fills in this local answer through the address carried in the message. That
            // works because Message returns after the handling; such a message must not be posted.
            TActaDropTestResult answer;
            TValue draggerValue(dragger, kTypeActaDragger);
            TValue answerValue(kTypeActaDropAnswer, reinterpret_cast<uintptr_t>(&answer));
            TMessage message(kMsgActaDropTest, nullptr);
            message.SetElement(kElemDirectObject, &token, true);
            message.SetElement(kElemActaDropDragger, &draggerValue, true);
            message.SetElement(kElemActaDropAnswer, &answerValue, true);
            const auto status =
                static_cast<int32_t>(static_cast<uint32_t>(list->Message(&message)));
            // A verdict counts when the list picked one of the dragged types or wants to set a
            // property, which needs no type. That is why typeIndex may be -1 in an accepted item.
            if (status >= 0 && (answer.typeIndex >= 0 || (answer.verdict & kDropSetsProperty))) {
                TActaDropItem item;
                item.flags = static_cast<int16_t>(answer.verdict);
                // Limited so that it fits into 16 bits: 0x12345 becomes 0x7FFF and not 0x2345, and
                // any negative index becomes -1.
                item.type = static_cast<int16_t>(std::clamp<int32_t>(answer.typeIndex, -1, 0x7FFF));
                item.node = node;
                // Room is made before the node is counted. push_back then has no memory to ask for
                // and cannot throw, so the new reference cannot get lost between the two steps.
                out->reserve(out->size() + 1);
                node->AddRef();
                out->push_back(item);
                covers = (item.flags & kDropCoversSubTrees) != 0;
            }
        }
    } catch (CException* x) {
        x->Release(); // a node whose list fails takes nothing
    }
    // A covering node answers for everything below it, and FindDropTarget finds it on the way up,
    // so its sub-trees need not be asked. A flat node's sub-trees are skipped as well.
    if (covers || node->Flat()) return;
    for (int32_t topic = 1; topic <= node->TopicCount(); ++topic) {
        // State 0 means the row has no sub-tree. Closed ones are asked too, as a drop can go to a
        // closed row.
        if (node->SubLevelState(topic) == 0) continue;
        CActaNode* sub = nullptr;
        try {
            sub = node->SubTree(topic, false);
        } catch (CException* x) {
            // The failure costs just this branch: sub stays null, the call below returns at once
            // and the next row is tried.
            x->Release();
        }
        CollectDropItems(sub, dragger, out, depth + 1);
    }
}

} // namespace

// Asking the lists is costly and a drag sends many hit tests, so the answers are kept for as long
// as the same dragger comes back. They are not refreshed during the drag, which is why DropTest
// sorts out nodes that have left the tree. A null dragger empties the cache.
const std::vector<TActaDropItem>& CActa::DropItems(CObject* dragger) {
    if (dragger && CObject::TestZombie(dropDragger) == dragger) return dropItems;
    ForgetDropItems();
    if (!dragger || !root) return dropItems;
    dragger->ZombieHold();
    dropDragger = dragger;
    CollectDropItems(root, dragger, &dropItems, 0);
    return dropItems;
}

bool CActa::DropTest(TViewHitTest* test) {
    const std::vector<TActaDropItem>& all = DropItems(test->dragger);
    // Only the nodes that still stand in this tree count.
    std::vector<TActaDropItem> items;
    for (const TActaDropItem& item : all)
        if (item.node && item.node->Control() == this) items.push_back(item);
    if (items.empty()) return false;
    TActaHitTest found;
    found.x = test->point.x;
    found.y = test->point.y;
    found.purpose = kHitTestDrag;
    // The space below the last row counts as that row, so a drop there can still go to the list.
    found.belowIsLast = true;
    // Position within the whole tree: the point in the view plus what is scrolled away above it.
    // With y = 20 and a scroll position of 100 the search looks at 120. The node search wants a
    // value above 0.
    found.rest =
        static_cast<TActaPos>(test->point.y) + (static_cast<TActaPos>(scrollPosition) << 16);
    if (found.rest <= 0 || !FindTopicAt(&found)) return false;
    // A drag of rows carries the offset from the mouse to the rows' left edge.
    Fixed offset = 0;
    if (auto* source = dynamic_cast<ISelectionDragger*>(test->dragger)) {
        const TValue* reference = source->SourceRefCon();
        // The payload is an unsigned word; the cast by way of uint32_t gives back a negative value
        // as it was stored.
        if (reference && reference->Type() == kTypeActaDragReference)
            offset = static_cast<Fixed>(static_cast<uint32_t>(reference->payload));
    }
    TActaInsertionPoint target;
    const TActaDropItem* decides = nullptr;
    if (!FindDropTarget(found, items, offset, &target, &decides) || !decides) return false;
    if (auto* accept = dynamic_cast<IDropAcceptance*>(test->dragger)) {
        if (decides->flags & kDropSetsProperty)
            accept->AcceptProperty();
        else
            accept->AcceptDropType(decides->type, (decides->flags & kDropAcceptFlag) != 0);
        if (decides->flags & kDropDelivered) accept->SetTargetDrop();
    }
    const TValue place(kTypeActaDropTarget, &target, sizeof target, false);
    TActaInsertionPoint before;
    test->unchanged = test->previousView == this && DropTargetOf(test->previous, &before) &&
                      before.node == target.node && before.topic == target.topic &&
                      before.position == target.position;
    if (target.node != dropTargetNode) {
        // The new node is counted before the old one is released. This reference keeps the target
        // alive between the hit test and the drop, while the hit value itself holds a bare
        // pointer.
        target.node->AddRef();
        if (dropTargetNode) dropTargetNode->Release();
        dropTargetNode = target.node;
    }
    if (test->result) {
        test->result->Dispose();
        *test->result = place;
    }
    return true;
}

// The pointer in a hit value may be out of date, so it is compared with the counted dropTargetNode
// before anything is read through it. Just then is it asked whether it still stands in this
// control; keep the tests in this order.
CActaNode* CActa::LiveDropNode(const TActaInsertionPoint& target) const {
    if (!target.node || target.node != dropTargetNode || target.node->Control() != this)
        return nullptr;
    return target.node;
}

int32_t CActa::HitTokenMsg(const TValue* hit, TToken* token) {
    // Emptied first, so that each failing return below leaves no old token behind.
    if (token) token->Dispose();
    TActaInsertionPoint target;
    if (!token || !DropTargetOf(hit, &target)) return kStatusNotHandled;
    CActaNode* node = LiveDropNode(target);
    if (!node) return kStatusNotAvailable;
    if (target.position == kInsertOnto) {
        TValue value;
        if (!node->GetToken(target.topic, &value) || !TToken::IsToken(&value))
            return kStatusNotAvailable;
        *token = *static_cast<const TToken*>(static_cast<const TValue*>(&value));
        return 0;
    }
    // An insertion names the place in the node's list the dropped rows take.
    int32_t index = target.topic;
    if (target.position == kInsertAfter) index = target.topic + 1;
    if (target.position == kInsertAtEnd) {
        // With a topic the end of the sub-tree under that row is meant, with topic 0 the end of
        // the node's own list.
        if (target.topic > 0) {
            node = node->SubTree(target.topic, false);
            if (!node) return kStatusNotAvailable;
        }
        index = node->TopicCount() + 1;
    }
    TValue listToken;
    if (!node->GetToken(0, &listToken) || !TToken::IsToken(&listToken)) return kStatusNotAvailable;
    CObject* list = static_cast<const TToken*>(static_cast<const TValue*>(&listToken))->Object();
    if (!list) return kStatusNotAvailable;
    auto* part = new TValue(kTypeIndex, static_cast<uintptr_t>(std::max(index, 1)));
    TToken place(list, part);
    // Gives up the count from new; from here on the token stands for the part.
    part->Release();
    *token = place;
    return 0;
}

Sorvex::IHitHiliter* CActa::AcquireHitHiliter(Sorvex::IHiliteService* service, const TValue* hit) {
    TActaInsertionPoint target;
    if (!DropTargetOf(hit, &target)) return nullptr;
    CActaNode* node = LiveDropNode(target);
    // The hiliter is made by the fixed-height node class, so the class test must come before the
    // cast. A target of another class gets no mark, but the drop itself does not depend on it.
    if (!CObject::IsA(node, kCFixedHeightActaNodeClassTag)) return nullptr;
    return static_cast<CFixedHeightActaNode*>(node)->CreateHitHiliter(target, service);
}

// A press goes through these stages: availability, becoming the target, finding the row, then
// either the command list's tracking or selection, double click, dragging of rows, range
// selection, and at last the plain click passed to the node. Each stage that settles the press
// returns 1. The control holds itself because commands and messages run on the way may drop its
// last outside reference.
int32_t CActa::HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers,
                               uint8_t clicks, int16_t, int32_t, CMouseCommand*,
                               TEventData* event) {
    TempRef<CActa> hold(this);
    AddRef();
    // A tree list that performs a command does nothing without it or while it is unavailable.
    if (actaFlags & kActaCommandDriven) {
        if (!Command() || Command()->Available(gApplication) == 0) return 1;
    } else if (ControlFlags() & kControlAvailabilityBits) {
        return 1;
    }
    MakeTarget();
    // A waiting topic edit is called off by any new press, so that the second click of a double
    // click does not end in an editor.
    KillStartEdit();
    TActaHitTest hit;
    hit.x = where.x;
    hit.y = where.y;
    hit.purpose = kActaHitClick;
    hit.modifiers = static_cast<uint8_t>(modifiers);
    hit.findColumn = true;
    hit.rest = static_cast<TActaPos>(where.y) + (static_cast<TActaPos>(scrollPosition) << 16);
    const bool found = FindTopicAt(&hit);
    if (found && hit.disabled && hit.onText) return 1;
    // A menu-style list: the row the mouse is released over performs the command, unless its
    // node lets its rows be selected (and dragged).
    if ((actaFlags & kActaCommandDriven) && !(found && (hit.node->NodeFlags() & kNodeDraggable))) {
        if (found && !hit.selects) {
            // The triangle or a check or pop-up column keeps its own handling.
            hit.node->TopicMouseDown(false, &hit, static_cast<uint32_t>(button),
                                     event ? event->time : 0, clicks);
            return 1;
        }
        if (button == kContextButton) return 1;
        // The node is counted during tracking, since other code runs meanwhile and may take it out
        // of the tree.
        TempRef<CActaNode> overNode;
        if (found) overNode.Assign(hit.node);
        int32_t overTopic = found ? hit.topic : 0;
        TrackCommandRow(where, event, &overNode, &overTopic);
        // Topic 0 means the mouse was released away from the rows or the tracking was cancelled.
        // Holds makes sure the node is still part of this tree.
        if (Holds(overNode.Get()) && overTopic > 0) PerformTopic(overNode.Get(), overTopic);
        return 1;
    }
    // The pressed row's node is held while the mouse is followed, and used after only while it
    // still stands in the tree.
    TempRef<CActaNode> pressed;
    if (found) pressed.Assign(hit.node);
    // Read before the selection changes, because TopicMouseDown has to know whether the row was
    // selected before this press.
    bool wasSelected = found && selection->IsInSelection(hit.node, hit.topic);
    if (!found) {
        // A click below the rows clears the selection (unless one must stay).
        if (!(modifiers & (kActaModRange | kActaModToggle))) {
            TActaChangeGroup group(this);
            selection->DeSelect(nullptr);
            group.Close();
        }
    } else if (hit.selects) {
        TChangeSelState state;
        TActaChangeGroup group(this);
        // ChangeSelection must stay the left operand: the other way round, a row that was not
        // selected would skip the call and the click would select nothing.
        wasSelected = selection->ChangeSelection(hit, &state) && wasSelected;
        group.Close();
        if (clicks >= 2 && selection->IsInSelection(hit.node, hit.topic)) {
            // A double click opens or closes the topic's sub-tree; on a topic without one it
            // posts the control's double-click message.
            KillStartEdit();
            const int state2 = hit.node->SubLevelState(hit.topic);
            // State 1 is a closed sub-tree, which is opened; any other state but 0 is closed.
            if (state2 != 0)
                hit.node->ExpandSubTree(hit.topic, state2 == 1, false);
            else
                PostDoubleClickMessage();
            return 1;
        }
    }
    // A context click has changed the selection by now and needs no tracking.
    if (button == kContextButton) return 1;
    // Rows whose lists let them be dragged go with the mouse once it leaves the drag threshold;
    // a press that stays within it is a plain click.
    if (found && hit.selects && event && clicks < 2 && Window() &&
        selection->IsInSelection(hit.node, hit.topic) &&
        (selection->EditFlags() & kNodeDraggable)) {
        bool dragged = false;
        try {
            TempRef<CMouseTracker> tracker(new CMouseTracker(this, kTrackLeftButton, where,
                                                             static_cast<uint8_t>(modifiers),
                                                             kActaDragThreshold, event));
            // Carries the x of the press to DropTest, which reads it back from the dragger. The
            // cast by way of uint32_t keeps the bits of a negative value.
            TValue reference(kTypeActaDragReference,
                             static_cast<uintptr_t>(static_cast<uint32_t>(where.x)));
            tracker->DragSelection(selection, nullptr, &reference, false);
            for (;;) {
                const uint16_t changes = tracker->WaitForChange();
                if ((changes & kTrackMoved) && !(changes & kTrackCancelled)) dragged = true;
                if (changes & (kTrackReleased | kTrackReleasedForever | kTrackCancelled)) break;
            }
        } catch (CException* x) {
            // Without a window to track in, the press is a plain click.
            x->Release();
        }
        // The drag ran other code, so the node is asked for with Holds before it is used again.
        // After a real drag the press is no longer a click.
        if (dragged || !Holds(hit.node)) return 1;
        const uint32_t eventTime = event ? event->time : 0;
        hit.node->TopicMouseDown(wasSelected, &hit, static_cast<uint32_t>(button), eventTime,
                                 clicks);
        return 1;
    }
    // Dragging over the rows selects the topics from the one pressed to the one under the
    // mouse; a drag to another topic is no click on the pressed one.
    bool moved = false;
    if (found && hit.selects && event && clicks < 2 && Window()) {
        try {
            TempRef<CMouseTracker> tracker(new CMouseTracker(
                this, kTrackLeftButton, where, static_cast<uint8_t>(modifiers), 0, event));
            // The last row is remembered, so that SelectRange runs when the mouse reaches another
            // row and not at each small movement.
            CActaNode* lastNode = hit.node;
            int32_t lastTopic = hit.topic;
            for (;;) {
                const uint16_t changes = tracker->WaitForChange();
                if (changes & kTrackMoved) {
                    TActaHitTest over;
                    // A fixed x inside the view lets the range follow the mouse's height alone,
                    // even when the mouse leaves the list sideways. Below the last row the range
                    // reaches to that row.
                    over.x = IntToFixed(1);
                    over.belowIsLast = true;
                    over.rest = static_cast<TActaPos>(tracker->CurrentPoint().y) +
                                (static_cast<TActaPos>(scrollPosition) << 16);
                    if (Holds(hit.node) && over.rest > 0 && FindTopicAt(&over) &&
                        (over.node != lastNode || over.topic != lastTopic)) {
                        lastNode = over.node;
                        lastTopic = over.topic;
                        // Stays true when the mouse returns to the pressed row, so such a drag
                        // does not count as a click there. In a single-selection list the drag
                        // changes nothing but still ends the click.
                        moved = true;
                        if (!(actaFlags & kActaSingleSelection))
                            selection->SelectRange(hit.node, hit.topic, lastNode, lastTopic);
                    }
                }
                if (changes & (kTrackReleased | kTrackReleasedForever | kTrackCancelled)) break;
            }
        } catch (CException* x) {
            // Without a window to track in, the press is a plain click.
            x->Release();
        }
    }
    if (found && !moved && Holds(hit.node)) {
        const uint32_t eventTime = event ? event->time : 0;
        hit.node->TopicMouseDown(wasSelected, &hit, static_cast<uint32_t>(button), eventTime,
                                 clicks);
    }
    return 1;
}

// node and topic go in as the pressed row and come out as the row of the release, or as null and
// 0. At each moment at most the row under the mouse is marked, and the mark is gone on return.
void CActa::TrackCommandRow(const TPoint& where, TEventData* event, TempRef<CActaNode>* node,
                            int32_t* topic) {
    const auto hiliteRow = [&](CActaNode* n, int32_t t) {
        if (Holds(n)) n->SetHitHilite(t);
    };
    hiliteRow(node->Get(), *topic);
    if (event && Window()) {
        try {
            TempRef<CMouseTracker> tracker(
                new CMouseTracker(this, kTrackLeftButton, where, 0, 0, event));
            for (;;) {
                const uint16_t changes = tracker->WaitForChange();
                if (changes & kTrackCancelled) {
                    // The mark is removed before the node is cleared, since the final call at the
                    // end could no longer reach it. The emptied result keeps the caller from
                    // performing the command.
                    hiliteRow(node->Get(), 0);
                    node->Clear();
                    *topic = 0;
                    break;
                }
                if (changes & kTrackMoved) {
                    const TPoint at = tracker->CurrentPoint();
                    TActaHitTest over;
                    over.x = at.x;
                    over.purpose = kActaHitClick;
                    // Unlike in range selection, the space below the last row is no row here:
                    // releasing there performs nothing.
                    over.rest =
                        static_cast<TActaPos>(at.y) + (static_cast<TActaPos>(scrollPosition) << 16);
                    const bool inside =
                        at.x >= 0 && at.x <= Size().x && over.rest > 0 && FindTopicAt(&over);
                    // A disabled row counts as no row, so it is neither marked nor performed.
                    CActaNode* n = inside && !over.disabled ? over.node : nullptr;
                    const int32_t t = n ? over.topic : 0;
                    if (n != node->Get() || t != *topic) {
                        hiliteRow(node->Get(), 0);
                        node->Assign(n);
                        *topic = t;
                        hiliteRow(n, t);
                    }
                }
                // Tested after the movement, so that a change reporting both still takes the last
                // position into account.
                if (changes & (kTrackReleased | kTrackReleasedForever)) break;
            }
        } catch (CException* x) {
            // Without a window to track in, the press is the release.
            x->Release();
        }
    }
    hiliteRow(node->Get(), 0);
}

// Answers kStatusNotHandled without a command or for a topic outside the node's rows. The command
// is held during Perform, which may lead to its removal from the control.
int32_t CActa::PerformTopic(CActaNode* node, int32_t topic) {
    CCommand* command = Command();
    if (!command || !node || topic < 1 || topic > node->TopicCount()) return kStatusNotHandled;
    TempRef<CCommand> held(command);
    command->AddRef();
    // Topic 40000 is passed as 32767; a plain cast to 16 bits would make it -25536.
    const auto item = static_cast<int16_t>(std::min<int32_t>(topic, 0x7FFF));
    // The rows of a list's data stand for its values; the rows of a flat list for the
    // command's entries.
    if (node->DataList() && !node->Flat()) {
        TValue value;
        // A failed or empty value falls through to the call below, which passes the row number
        // alone.
        if (node->GetTopicProperty(topic, kPropTopicValue, &value) >= 0 && !value.IsEmpty())
            return command->Perform(this, &value, item, 0);
    }
    return command->Perform(this, nullptr, item, 0);
}

// ---- drawing ----

void CActa::InvalRow(CActaNode* node, int32_t topic) {
    // Below a closed node the row has no place in the view, so there is nothing to redraw.
    if (!node || !node->AllExpanded()) return;
    // From tree to view coordinates: a row at 300 and 16 high, with scroll position 250, covers 50
    // to 66. Rows wholly above or below the view are left out.
    const TActaPos top = node->TopicPos(topic) - (static_cast<TActaPos>(scrollPosition) << 16);
    const TActaPos bottom = top + node->TopicsHeight(topic, 1);
    if (bottom < 0 || top > Size().y) return;
    TRect row(0, ActaFixed(top), Size().x, ActaFixed(bottom));
    Invalidate(nullptr, &row, 1);
}

void CActa::InvalAll() {
    InvalidateView(nullptr);
}

// Finds the first row that needs drawing and works downward from it, so the cost depends on the
// rows shown and not on the size of the tree. An empty tree still gets its background.
void CActa::Draw(IFocus* focus, uint16_t pass) {
    if (!focus || !(pass & kPassBefore)) return;
    TRect frame(0, 0, Size().x, Size().y);
    focus->SaveState();
    focus->ClipShape(kClipIntersect, RShape(kShapeRect, &frame, kShapeCopy), 0);
    {
        RShape background(kShapeRect, &frame, kShapeCopy);
        background.SetFill(kFillPaint);
        background.SetInk(kWhiteInk.Record());
        focus->DrawShape(background);
    }
    if (root && root->TopicCount() > 0) {
        TRect update = frame;
        focus->GetClipBounds(&update);
        const TActaPos offset = DrawOffset();
        const TActaPos bottom = static_cast<TActaPos>(std::min(update.bottom, frame.bottom));
        TActaHitTest hit;
        hit.x = -kOne;
        // The search needs a position above 0, hence the added smallest step: an update from the
        // very top of an unscrolled list looks at 1 and finds the first row.
        hit.rest = static_cast<TActaPos>(std::max(update.top, 0)) +
                   (static_cast<TActaPos>(scrollPosition) << 16) + 1;
        if (root->FindTopicAt(&hit) && hit.node) {
            CActaNode* node = hit.node;
            int32_t first = hit.topic;
            // Draw answers true once it has reached the bottom. If the first visible row is row 4
            // of a sub-tree under row 2, that node is drawn from row 4 on, then its parent from
            // row 3 on, and so on up to the root.
            bool reached = node->Draw(focus, offset, first, bottom);
            // Then the rest of each enclosing node after the sub-tree just drawn.
            while (!reached && node->Parent()) {
                // AuntTopic belongs to the node just drawn, so it is read before node moves to the
                // parent.
                first = node->AuntTopic() + 1;
                node = node->Parent();
                if (first <= node->TopicCount()) reached = node->Draw(focus, offset, first, bottom);
            }
        }
    }
    focus->RestoreState();
}

// ---- properties ----

int32_t CActa::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    // With a node as parameter the question is about that node and is passed on whole; the
    // control's own properties follow below.
    if (parameter && parameter->Type() == kTypeActaNode) {
        auto* node = reinterpret_cast<CActaNode*>(parameter->payload);
        return node ? node->GetProperty(tag, out, nullptr, flag) : kStatusRefused;
    }
    switch (tag) {
    case kPropActaScrollPosition:
        out->Set(kTypeInt32, static_cast<uintptr_t>(static_cast<uint32_t>(scrollPosition)));
        return 0;
    case kPropActaRoot:
        if (!root) return kStatusRefused;
        out->Set(root, kCObjectClassTag);
        return 0;
    case kPropActaSelectionToken:
        if (!selection) return kStatusRefused;
        out->Set(const_cast<TValue*>(&selection->SelectionToken()), true);
        return 0;
    default:
        return CControl::GetProperty(tag, out, parameter, flag);
    }
}

int32_t CActa::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag == kPropActaScrollPosition && value) {
        const int32_t before = scrollPosition;
        ScrollTo(value->GetInt32());
        // The position is compared after ScrollTo has limited it. A value beyond the end, set
        // while the list is already at its end, answers 0 and not kStatusChanged.
        return scrollPosition != before ? kStatusChanged : 0;
    }
    return CControl::SetProperty(tag, value, parameter);
}

// Selects the rows that the tokens name, opening the nodes above them. A query changes nothing.
// Without a token the control becomes the target and keeps its selection; a direct object that
// holds no token at all answers kStatusNotMine.
int32_t CActa::SelectMsg(TMessage* message, const TValue* tokens) {
    if (message && message->IsQuery()) return 0;
    if (!tokens || tokens->IsEmpty()) {
        MakeTarget();
        return 0;
    }
    std::vector<TToken> all;
    if (TToken::IsToken(tokens)) {
        all.push_back(*static_cast<const TToken*>(tokens));
    } else if (TToken::IsTokenList(tokens)) {
        const int32_t n = TValueList::CountOf(tokens);
        for (int32_t i = 1; i <= n; ++i)
            if (TempRef<TValue> one{static_cast<const TValueList*>(tokens)->NthElement(i)};
                one && TToken::IsToken(one.Get()))
                all.push_back(*static_cast<const TToken*>(one.Get()));
    }
    if (all.empty()) return kStatusNotMine;
    TempRef<CActa> hold(this);
    AddRef();
    // One group around the loop, so that many tokens lead to a single selection fix and a single
    // redraw.
    TActaChangeGroup group(this);
    bool any = false;
    bool first = true;
    bool cleared = false;
    for (const TToken& token : all) {
        // The control's own token asks for the target alone. It counts as found and leaves the
        // selection as it is.
        if (token.Object() == this) {
            MakeTarget();
            any = true;
            continue;
        }
        CActaNode* node = nullptr;
        int32_t topic = 0;
        if (!FindTopic(token, &node, &topic)) {
            if (!cleared && selection) selection->DeSelect(nullptr);
            cleared = true;
            continue;
        }
        if (!selection->ContextTarget()) MakeTarget();
        // State 2 is an open sub-tree. Each enclosing row that is not open yet gets opened, from
        // the inside outward, so that the selected row shows.
        for (CActaNode* n = node; n->Parent(); n = n->Parent())
            if (n->Parent()->SubLevelState(n->AuntTopic()) != 2)
                n->Parent()->ExpandSubTree(n->AuntTopic(), true, false);
        // When the wanted row is already the whole selection it is not taken away and set again.
        // The flag is set all the same, so that EndSelChanges learns of the request.
        const bool only = selection->CountSelection() == 1 && selection->IsInSelection(node, topic);
        if (first && !only) selection->DeSelect(nullptr);
        if (first && only) SetChangeFlags(kChangeSelection);
        // The first token starts the new selection, the following ones extend it.
        selection->AddToSelection(node, topic, !first);
        first = false;
        any = true;
    }
    group.Close();
    return any ? 0 : kStatusNotMine;
}

bool CActa::FindTopic(const TToken& token, CActaNode** node, int32_t* topic) {
    return root && root->FindToken(token, node, topic);
}

// ---- the scroll bar's events ----

IVLUnknown* TActaScrollEvents::AcquireInterface(const TGUID& iid) {
    // While the control lives, this object acts as a part of it and the control answers for all
    // interfaces. Once cut off it knows just the two it provides itself.
    if (owner) return owner->AcquireInterface(iid);
    if (iid == IID_IVLUnknown || iid == IID_ISorvexScrollEvents) {
        AddRef();
        return this;
    }
    return nullptr;
}

int32_t TActaScrollEvents::Release() {
    const int32_t left = --count;
    if (left == 0) {
        // The control holds an uncounted pointer to this object, which has to go before the memory
        // does.
        if (owner) owner->ForgetScrollEvents();
        delete this;
    }
    return left;
}

// All scroll events end here. True means that the position really changed, so a step at either end
// of the list answers false, as it does after the control is gone.
bool TActaScrollEvents::Move(int32_t axis, int32_t to) {
    if (!owner || axis != kScrollAxisV || !owner->Root()) return false;
    const int32_t before = owner->ScrollPosition();
    owner->ScrollTo(to);
    return owner->ScrollPosition() != before;
}

bool TActaScrollEvents::ScrollTo(IVLUnknown*, int32_t, int32_t axis, int32_t position, int32_t) {
    return Move(axis, position);
}

bool TActaScrollEvents::ScrollLine(IVLUnknown*, int32_t axis, bool forward, int32_t) {
    if (!owner) return false;
    const int32_t line = owner->LineHeight();
    return Move(axis, owner->ScrollPosition() + (forward ? line : -line));
}

bool TActaScrollEvents::ScrollPage(IVLUnknown*, int32_t axis, bool forward, int32_t) {
    if (!owner) return false;
    const int32_t line = owner->LineHeight();
    // A page leaves one line of the old view in sight: with a view of 100 and lines of 16 it moves
    // 84. In a view of 20 that would be 4, so a whole line is taken.
    const int32_t page = std::max(owner->ViewHeight() - line, line);
    return Move(axis, owner->ScrollPosition() + (forward ? page : -page));
}

bool TActaScrollEvents::ScrollLines(IVLUnknown*, int32_t axis, int32_t lines, int32_t) {
    if (!owner) return false;
    return Move(axis, owner->ScrollPosition() + lines * owner->LineHeight());
}

bool TActaScrollEvents::StepScroll(IVLUnknown*, int32_t axis, int32_t amount, int32_t, int32_t) {
    if (!owner) return false;
    const int32_t line = owner->LineHeight();
    // The sign of amount sets the direction; its size does not change the distance, which is one
    // line.
    return Move(axis, owner->ScrollPosition() + (amount > 0 ? line : -line));
}

bool TActaScrollEvents::ScrollBy(IVLUnknown*, int32_t axis, int32_t distance) {
    if (!owner) return false;
    return Move(axis, owner->ScrollPosition() + distance);
}

// ---- the user command lists' trees ----

namespace {

CActa* TreeOf(CObject* object) {
    return CObject::IsA(object, kCActaClassTag) ? static_cast<CActa*>(object) : nullptr;
}

// The user command lists' rows in the command window's tree list and in the trees whose
// nodes show their all-commands index.
class XUserCommandTree final : public IUserCommandTree {
public:
    // Does nothing when the window is no view, has no command tree or does not show the token's
    // row.
    void ExpandRowOf(CObject* window, const TToken& token) override {
        if (!CObject::IsA(window, kCViewClassTag)) return;
        CView* found =
            static_cast<CView*>(window)->FindSubViewWithTag(kCommandTreeViewTag, nullptr, 0);
        CActa* tree = TreeOf(found);
        CActaNode* node = nullptr;
        int32_t topic = 0;
        if (tree && tree->FindTopic(token, &node, &topic)) node->ExpandSubTree(topic, true, false);
    }
    bool SelectEntry(CObject* index, int32_t position, bool extend) override {
        if (!index) return false;
        TObserverIterator it(index);
        CObject* observer;
        // The nodes that show the index are found among its observers. Observers of other classes
        // and nodes outside a usable tree are passed over, and the first fitting node ends the
        // search.
        while (it.PlusPlus(&observer)) {
            if (!CObject::IsA(observer, kCActaNodeClassTag)) continue;
            auto* node = static_cast<CActaNode*>(observer);
            CActa* tree = node->Control();
            if (!tree || !tree->Selection()) continue;
            // Its enclosing nodes are opened, so that the row shows.
            for (CActaNode* n = node; n->Parent(); n = n->Parent())
                n->Parent()->ExpandSubTree(n->AuntTopic(), true, false);
            TActaChangeGroup group(tree);
            if (!extend) tree->Selection()->DeSelect(nullptr);
            // Always added to what is there: when the caller does not extend, the selection has
            // just been emptied.
            tree->Selection()->AddToSelection(node, position, true);
            group.Close();
            return true;
        }
        return false;
    }
};

XUserCommandTree sUserCommandTree;

const struct TUserCommandTreeInstaller {
    // Runs during static initialization, which makes the trees available without an explicit call.
    // The object it points to is defined above it in the same source, so it is constructed first.
    TUserCommandTreeInstaller() { gUserCommandTree = &sUserCommandTree; }
} sUserCommandTreeInstaller;

} // namespace

// Answers 0 unless exactly one row is selected and that row belongs to the root itself; a row of a
// sub-tree does not count, as its number would mean another place in the root.
int32_t CActa::SelectedRootRow() const {
    CActaNode* node = nullptr;
    int32_t topic = 0;
    if (!selection || selection->CountSelection() != 1 ||
        !selection->GetSelectedTopic(1, &node, &topic) || node != Root())
        return 0;
    return topic;
}
