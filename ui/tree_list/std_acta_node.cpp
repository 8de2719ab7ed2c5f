/*
 * Draws the rows of a standard tree node, finds what a click hit in them, and runs the in-place
 * edit of names and cells. Install measures the row height and baseline once, and drawing, hit
 * testing and edit placement depend on them. A click passes from FindTopicAt to TopicMouseDown,
 * which expands a sub-tree, switches a check, opens a menu, or starts an edit directly or through
 * a one-shot timer. An edit opens in AcquireEditTopic and ends through the field's OKOrCancel,
 * which calls EditEnded to store the text and remove the view. The node and its control both
 * record the open edit, and the two records must change together.
 */
#include "ui/tree_list/std_acta_node.h"

#include "core/kernel/value_list.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/numeric/fixed_geometry.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "graphics/focus/window_access.h"
#include "graphics/values/style.h"
#include "ui/views/icon_interfaces.h"
#include "host/window/menus/menus.h"
#include "host/window/window_calls.h"
#include "host/alerts/beep.h"
#include "host/input/double_click_time.h"
#include "host/kernel/tick_count.h"
#include "ui/tree_list/acta.h"
#include "ui/tree_list/acta_selection.h"
#include "ui/views/controls/edit_text.h"

#include <algorithm>

TClass CStdActaNode::sClass(kCStdActaNodeClassTag, kCFixedHeightActaNodeClassTag, 0,
                            &CStdActaNode::RegisterClass);

namespace {

constexpr Fixed kOne = IntToFixed(1);
constexpr Fixed kTriangleSize = IntToFixed(9);
// The extra room of rows outside list style, and the baseline's share of it.
constexpr Fixed kRowExtra = IntToFixed(3);
// Hilite levels: below this none is drawn; above the other the text is drawn in the hilite's
// text colour; the drop target's; the edited topic's.
constexpr int kHiliteDrawn = 3;
constexpr int kHiliteText = 5;
constexpr int kHiliteNone = 2;
// Lies above kHiliteText, so a drop target gets the strong hilite ink and white text even when its
// topic is not selected.
constexpr int kHiliteDropTarget = 8;
// The slack after the double-click time before a slow second click opens the edit at once.
constexpr uint32_t kEditSlack = 100;
// The longest name the edit takes.
constexpr int16_t kEditMaxLength = 32767;

// The y coordinate is the baseline, not the top of the text. A null style or an ink without a
// record leaves the shape's own default in place.
RShape TextShape(const CStr* text, Fixed x, Fixed baseline, TStyleData* style, const RInk& ink) {
    TPoint anchor{x, baseline};
    RShape shape(text, &anchor);
    if (style) shape.SetStyle(style);
    if (ink.Record()) shape.SetInk(ink.Record());
    return shape;
}

// The text's width; 0 when it cannot be measured (no font service).
Fixed TextWidth(const CStr* text, TStyleData* style) {
    if (!text) return 0;
    try {
        TPoint origin{0, 0};
        RShape shape(text, &origin);
        if (style) shape.SetStyle(style);
        return shape.MeasureText(0, nullptr);
    } catch (CException* x) {
        x->Release();
        return 0;
    }
}

void FillRect(IFocus* focus, const TRect& rect, const RInk& ink) {
    TRect r = rect;
    RShape shape(kShapeRect, &r, kShapeCopy);
    shape.SetFill(kFillPaint);
    if (ink.Record()) shape.SetInk(ink.Record());
    focus->DrawShape(shape);
}

void DrawLine(IFocus* focus, Fixed x0, Fixed y0, Fixed x1, Fixed y1, const RInk& ink) {
    TLine line{x0, y0, x1, y1};
    RShape shape(&line, kShapeCopy);
    shape.SetFill(kFillOpenFrame);
    if (ink.Record()) shape.SetInk(ink.Record());
    focus->DrawShape(shape);
}

// A column whose cells are edited as text in place: an editable text or icon-and-text column.
bool EditsAsText(const TActaColumn& column) {
    // The kind bits and the editable bit are compared together, while alignment bits are masked
    // out. The first comparison matches an editable column whose kind bits are all zero.
    const uint16_t bits = column.kind & (kColumnEditable | kColumnKindMask);
    return bits == kColumnEditable || bits == (kColumnEditable | kColumnIconText);
}

// The in-place edit of a topic's name: its end tells the node.
class CActaEditText final : public CEditText {
public:
    CActaEditText(CStdActaNode* node, CView* parent, const TPoint& base, Fixed width,
                  int16_t justification, TStyleData* style, const CStr* text)
        : CEditText(nullptr, parent, nullptr, base, width, justification, 1, style, text,
                    kEditMaxLength, 0, 0, 0),
          node(node) {}
    // EditEnded removes this view and gives up the node's reference, so the object holds itself
    // until the method returns. TempRef takes over a reference without adding one, hence the
    // separate AddRef. The node pointer is cleared before the call, so a second end of the same
    // edit does not reach the node.
    void OKOrCancel(bool ok) override {
        TempRef<CEditText> hold(this);
        AddRef();
        CEditText::OKOrCancel(ok);
        if (CStdActaNode* n = node) {
            node = nullptr;
            n->EditEnded(ok);
        }
    }
    void Forget() { node = nullptr; }
    // Tab (Shift+Tab) ends the edit of a column and edits the row's next (previous) editable
    // column, as in a table.
    int32_t HandleFieldKey(bool repeat, uint16_t key, uint8_t modifiers,
                           TShortcutDesc* shortcut) override {
        if (key != kSelKeyTab || shortcut || (modifiers & ~kSelTabModifiers) || !node)
            return kKeyNotHandled;
        // A held Tab is swallowed, so it does not run on through the columns.
        if (repeat) return kKeyHandled;
        // The call ends this edit and lets go of its view, so no member may be read after it
        // returns.
        return node->EditNextColumn((modifiers & kSelTabBackwards) != 0) ? kKeyHandled
                                                                         : kKeyNotHandled;
    }

private:
    CStdActaNode* node; // not counted: the node forgets the view before it goes
};

// A cell's field becomes the selection and, in a window of its own, takes the keys there.
void TakeKeys(CView* edit) {
    edit->AquireSel(kAquireSelMake);
    TempRef<Sorvex::Win::IWinWindowAccess> access(
        static_cast<Sorvex::Win::IWinWindowAccess*>(edit->AcquireInterface(IID_IWinWindowAccess)));
    // Without window access there is no field window to focus, and making the field the selection
    // is then the whole effect.
    HWND field = access ? access->WinWindow() : nullptr;
    if (field && GetFocus() != field) SetFocus(field);
}

} // namespace

// The list is optional. With one, the node holds a reference and observes it; without one,
// ToggleCheck refuses, and a changed column text is turned down with a beep.
CStdActaNode::CStdActaNode(CActa* c, CObject* list, uint16_t flags)
    : CFixedHeightActaNode(c, nullptr, 0, flags) {
    if (list) {
        list->AddRef();
        dataList = list;
        dataList->AddObserver(this);
    }
}

CStdActaNode::~CStdActaNode() {
    // The edit view points back to this node without counting it, so it must be detached before
    // the node goes.
    RemoveTopicEditView(0x02);
}

void CStdActaNode::Install(CActa* into, CActaNode* newParent, int32_t aunt, int16_t newLevel,
                           Fixed newInset, TActaPos newTop) {
    if (!into) RemoveTopicEditView(0x02);
    // The row is measured at the first installation only; a topicHeight other than 0 is kept. Text
    // height 13 and descent 3 give baseline 10 and row 13 in list style, or baseline 11 and row 16
    // otherwise.
    if (into && topicHeight == 0) {
        const Fixed h = into->TextHeight();
        const Fixed d = into->TextDescent();
        Fixed baseline = h - d;
        Fixed row = h;
        if (!(into->ActaFlags() & kActaListStyle)) {
            baseline += kOne;
            row = h + kRowExtra;
        }
        // Rows with icons leave room for them.
        const bool iconColumn =
            !(nodeFlags & kNodeSingleColumn) &&
            std::any_of(into->Columns().begin(), into->Columns().end(), [](const TActaColumn& c) {
                return (c.kind & kColumnKindMask) == kColumnIconText;
            });
        if (iconColumn || (nodeFlags & kNodeIcons)) {
            // The row grows to the icon height plus 2, and half of the growth goes above the text.
            // If the icon height were 16, a row of 16 would become 18 and baseline 11 would become
            // 12.
            const Fixed more = kActaTextIconHeight + 2 * kOne - row;
            if (more > 0) {
                row += more;
                baseline += more / 2;
            }
        }
        // Must come before the test below, since flat rows skip the rounding for tree lines.
        if (into->ActaFlags() & kActaFlat) subTreeMode = kSubTreeModeFlat;
        if (subTreeMode != kSubTreeModeFlat) {
            // Tree lines need whole and even rows, so that their dots meet.
            row = (row + 0x8000) & ~0xFFFF;
            // After rounding to the nearest whole number, an odd height gains one: 16.5 becomes 17
            // and then 18, while 16 stays.
            if ((row >> 16) & 1) row += kOne;
        }
        baselineOffset = baseline;
        // Never leaves 0 behind, because 0 is the mark of a row not yet measured.
        topicHeight = std::max(row, kOne);
    }
    // Runs after the measuring, so the base installs the node with its final row height.
    CFixedHeightActaNode::Install(into, newParent, aunt, newLevel, newInset, newTop);
    // Only the root, which has no parent, sets the control's column origin; sub-trees leave it
    // alone.
    if (into && !newParent) {
        if (subTreeMode == kSubTreeModeFlat) {
            inset = IntToFixed(4);
            into->SetColumnOrigin(IntToFixed(4));
        } else {
            into->SetColumnOrigin(into->LevelInset());
        }
    }
}

Fixed CStdActaNode::IconLeft() const {
    Fixed x = inset;
    // In a tree the first level inset belongs to the triangle and the lines, so the contents start
    // after it.
    if (!Flat() && control) x += control->LevelInset();
    return x;
}

// With inset 4 and a level inset of 16, the text starts at 4 in a flat list, at 20 in a flat list
// with icons or a tree without them, and at 36 in a tree with icons.
Fixed CStdActaNode::TextLeft() const {
    Fixed x = IconLeft();
    // Node icons stand before the text, one level inset wide.
    if ((nodeFlags & kNodeIcons) && control) x += control->LevelInset();
    return x;
}

void CStdActaNode::DrawIconAt(IFocus* focus, Sorvex::ISorvexIconModel* icon, Fixed x, Fixed y,
                              bool disabled) {
    if (!icon) return;
    TPoint size;
    icon->GetSize(&size);
    // The icon model draws around a centre, so the left edge is turned into one; vertically the
    // icon sits in the middle of the row.
    const TPoint centre(x + size.x / 2, y + topicHeight / 2);
    icon->DrawAt(&centre, focus, disabled ? Sorvex::kIconStateDimmed : Sorvex::kIconStateNormal);
}

void CStdActaNode::DrawTopicIcon(IFocus* focus, int32_t topic, Fixed y, bool disabled) {
    if (!(nodeFlags & kNodeIcons) || !control) return;
    try {
        DrawIconAt(focus, AcquireTopicIcon(topic), IconLeft(), y, disabled);
    } catch (CException* x) {
        x->Release(); // a row whose icon cannot be drawn shows its text alone
    }
}

// ---- drawing ----

void CStdActaNode::DrawTriangle(IFocus* focus, Fixed y, int state) {
    // State 0 means the topic has no sub-level, so no triangle is drawn; 2 points down and other
    // states point right.
    if (state == 0 || !control) return;
    const Fixed cx = inset + control->LevelInset() / 2;
    const Fixed cy = y + topicHeight / 2;
    const Fixed half = kTriangleSize / 2;
    // Laid out to be read as TPolygons: the contour count, the point count, then the points. The
    // order and types of the fields must stay as they are.
    struct {
        int32_t contours;
        int32_t count;
        TPoint points[3];
    } triangle{1, 3, {}};
    // With a half of 4.5 the upper edge runs from cx - 4.5 to cx + 4.5 at cy - 2.25, and the tip
    // lies at cy + 3.375.
    if (state == 2) { // pointing down
        triangle.points[0] = TPoint{cx - half, cy - half / 2};
        triangle.points[1] = TPoint{cx + half, cy - half / 2};
        triangle.points[2] = TPoint{cx, cy + half * 3 / 4};
    } else { // pointing right
        triangle.points[0] = TPoint{cx - half / 2, cy - half};
        triangle.points[1] = TPoint{cx + half * 3 / 4, cy};
        triangle.points[2] = TPoint{cx - half / 2, cy + half};
    }
    RShape shape(reinterpret_cast<TPolygons*>(&triangle), kShapeCopy);
    shape.SetFill(kFillPaint);
    shape.SetInk(kGrayInks[8].Record() ? kGrayInks[8].Record() : kBlackInk.Record());
    focus->DrawShape(shape);
}

void CStdActaNode::DrawLines(IFocus* focus, int32_t topic, Fixed y) {
    if (!control || Flat()) return;
    const RInk& ink = kDisableInk.Record() ? kDisableInk : kGrayInks[5];
    const Fixed levelInset = control->LevelInset();
    // Cut to a whole coordinate, as is the middle of the row, so the lines of neighbouring rows
    // meet exactly.
    const Fixed c = (inset + levelInset / 2) & ~0xFFFF;
    const Fixed mid = (y + topicHeight / 2) & ~0xFFFF;
    // To the text, unless the topic shows its triangle there.
    if (SubLevelState(topic) == 0)
        DrawLine(focus, c, mid, c + levelInset / 2 - IntToFixed(3), mid, ink);
    // The root's first topic has nothing above it, so its line starts at the middle; a node's last
    // topic ends there in the same way. For a root with a single topic both ends fall together.
    const Fixed rowTop = (!parent && topic == 1) ? mid : y;
    const Fixed rowBottom = topic == topicCount ? mid : y + topicHeight;
    if (SubLevelState(topic) == 0 || topic != topicCount || rowTop != mid)
        DrawLine(focus, c, rowTop, c, rowBottom, ink);
    // The ancestors' lines that go on below this row.
    Fixed x = c - levelInset;
    // onPath is the topic of each ancestor under which this row lies. If that is topic 2 of 3, the
    // ancestor's line passes through this row on its way to topic 3; if it is topic 3, nothing is
    // drawn at that level. Each step up moves one level inset to the left.
    int32_t onPath = auntTopic;
    for (CActaNode* up = parent; up; up = up->Parent(), x -= levelInset) {
        if (onPath < up->TopicCount()) DrawLine(focus, x, y, x, y + topicHeight, ink);
        onPath = up->AuntTopic();
    }
}

void CStdActaNode::DrawTopic(IFocus* focus, int32_t topic, Fixed y, int state, int level) {
    if (!control) return;
    const Fixed viewWidth = control->Size().x;
    bool disabled = (control->ControlFlags() & kControlAvailabilityBits) != 0;
    if (nodeFlags & kNodeTopicInfo) {
        // Topic info is asked for only when the node flags announce it. A separator is a line
        // across the view and has no text, triangle or hilite.
        const int32_t info = TopicInfo(topic);
        if (info & kTopicSeparator) {
            DrawLine(focus, 0, y + topicHeight / 2, viewWidth, y + topicHeight / 2, kDisableInk);
            return;
        }
        if (info & kTopicDisabled) disabled = true;
    }
    const bool selected = control->Selection() && control->Selection()->IsInSelection(this, topic);
    // A topic outside the selection is held to level 2, below the first level that is filled.
    if (!selected && level > kHiliteNone) level = kHiliteNone;
    // The target of a drop stands out as the strongest hilite.
    if (topic == hitHiliteTopic) level = kHiliteDropTarget;
    const bool editing = control->EditNode() == this && control->EditTopic() == topic && editView;
    // The field stands over the text, so no hilite is drawn around it.
    if (editing) level = kHiliteNone;
    const RInk& hiliteInk = level > kHiliteText ? kInkHilite : kGrayInks[2];
    const bool fullRow = (control->ActaFlags() & kActaFullRowHilite) != 0;
    // Filled first, since the lines, the triangle and the text are drawn over it.
    if (fullRow && level >= kHiliteDrawn) {
        FillRect(focus, TRect(0, y, viewWidth, y + topicHeight), hiliteInk);
    }
    DrawLines(focus, topic, y);
    if (subTreeMode != kSubTreeModeFlat) DrawTriangle(focus, y, state);
    const Fixed x = TextLeft();
    const bool columns = control->ColumnCount() > 0 && !(nodeFlags & kNodeSingleColumn);
    if (!columns) {
        DrawTopicIcon(focus, topic, y, disabled);
        // Comes after the icon, so the icon stays visible beside the open field.
        if (editing) return;
        TempRef<CStr> text(GetTopicText(topic, nullptr));
        if (!text) return;
        // Without full-row hiliting the fill covers just the text bounds, and a disabled topic
        // gets none.
        if (!fullRow && !disabled && level >= kHiliteDrawn) {
            TRect bounds = GetTextBounds(topic, y);
            FillRect(focus, bounds, hiliteInk);
        }
        const RInk& ink = disabled ? kDisableInk : (level > kHiliteText ? kWhiteInk : kBlackInk);
        focus->SaveState();
        TRect clip(x, y, viewWidth, y + topicHeight);
        focus->ClipShape(kClipIntersect, RShape(kShapeRect, &clip, kShapeCopy), 0);
        focus->DrawShape(TextShape(text.Get(), x, y + baselineOffset, control->TextStyle(), ink));
        focus->RestoreState();
        if (disabled) disabledDrawn = true;
        return;
    }
    const int hiliteColumn = control->HiliteColumn();
    for (int c = 1; c <= control->ColumnCount(); ++c) {
        Fixed left = 0, right = 0;
        control->ColumnBorders(inset, c, &left, &right);
        if (c == 1) left = x;
        // Without full-row hiliting, the control's hilite column alone carries the row's level. In
        // full-row mode the fill above has been drawn already, so no cell fills its own.
        const int columnLevel = fullRow || c != hiliteColumn ? kHiliteNone : level;
        if (editing && c == control->EditColumn()) continue;
        DrawColumn(focus, y, topic, left, right - left, c, columnLevel, disabled);
    }
}

void CStdActaNode::DrawColumn(IFocus* focus, Fixed y, int32_t topic, Fixed x, Fixed width,
                              int column, int level, bool disabled) {
    const TActaColumn& spec = control->Columns()[static_cast<size_t>(column - 1)];
    if (!spec.propertyTag || width <= 0) return;
    try {
        TValue value;
        // An error status and an empty value both count as not read. A choice or pop-up cell is
        // still called then, with a null value, and decides for itself what to show.
        const bool read =
            GetTopicProperty(topic, spec.propertyTag, &value) >= 0 && !value.IsEmpty();
        const uint16_t kind = spec.kind & kColumnKindMask;
        if (kind == kColumnChoice || kind == kColumnPopup) {
            DrawChoiceCell(focus, y, x, width, spec, read ? &value : nullptr, level, disabled);
            return;
        }
        if (!read) return;
        if (kind == kColumnCheck) {
            DrawCheck(focus, y, x, width, spec, value, disabled);
            return;
        }
        if (kind != kColumnText && kind != kColumnIconText) return;
        if (kind == kColumnIconText) {
            // The icon first, then the text in the room after it.
            DrawIconAt(focus, AcquireTopicIcon(topic), x, y, disabled);
            // The icon's room is taken from both sides of the sum, so alignment and clipping below
            // work on what is left for the text.
            x += kActaTextIconWidth + kActaTextIconExtraWidth;
            width -= kActaTextIconWidth + kActaTextIconExtraWidth;
            if (width <= 0) return;
        }
        TempRef<CStr> text(value.AcquireStr());
        if (!text) return;
        Fixed at = x;
        const int align = (spec.kind & kColumnAlignMask) >> kColumnAlignShift;
        const Fixed textWidth = TextWidth(text.Get(), control->TextStyle());
        // With width 100 and text width 40, centring adds 29.5 and right alignment adds 59. Text
        // wider than the cell adds 0, so it starts at the left and loses its end to the clip.
        if (align == 1) at += std::max<Fixed>(0, (width - kOne - textWidth) / 2);
        if (align == 2) at += std::max<Fixed>(0, width - kOne - textWidth);
        if (!disabled && level >= kHiliteDrawn) {
            const RInk& hiliteInk = level > kHiliteText ? kInkHilite : kGrayInks[2];
            FillRect(focus,
                     TRect(at - kOne, y + 1, std::min(at + textWidth + kOne, x + width),
                           y + topicHeight - 1),
                     hiliteInk);
        }
        const RInk& ink = disabled ? kDisableInk : (level > kHiliteText ? kWhiteInk : kBlackInk);
        focus->SaveState();
        TRect clip(x, y, x + width - kOne, y + topicHeight);
        focus->ClipShape(kClipIntersect, RShape(kShapeRect, &clip, kShapeCopy), 0);
        focus->DrawShape(TextShape(text.Get(), at, y + baselineOffset, control->TextStyle(), ink));
        focus->RestoreState();
    } catch (CException* x) {
        // A column that cannot be read stays empty.
        x->Release();
    }
}

// With x 10, y 0, width 80 and a row of 18, the cell is (11, 1, 89, 16). PopUpColumnChoices uses
// the same rectangle, so the menu opens under the frame that was drawn.
TRect CStdActaNode::ChoiceCell(Fixed y, Fixed x, Fixed width) const {
    return TRect(x + kOne, y + kOne, x + width - kOne, y + topicHeight - 2 * kOne);
}

void CStdActaNode::DrawChoiceCell(IFocus* focus, Fixed y, Fixed x, Fixed width,
                                  const TActaColumn& spec, const TValue* value, int level,
                                  bool disabled) {
    const bool choice = (spec.kind & kColumnKindMask) == kColumnChoice;
    // A pop-up column shows only its button, and only where the topic has a value.
    if (!choice && !value) return;
    const TRect cell = ChoiceCell(y, x, width);
    // A cell less than 4 units wide or high has no room for a frame and a button, so it is left
    // undrawn.
    if (cell.right - cell.left < 4 * kOne || cell.bottom - cell.top < 4 * kOne) return;
    const RInk& frameInk = disabled ? kDisableInk : kGrayInks[5];
    // The button is as wide as the cell is high: a cell from 11 to 89 with height 15 has its
    // button from 74 to 89, and the label ends at 74.
    const Fixed side = cell.bottom - cell.top;
    if (choice) {
        DrawLine(focus, cell.left, cell.top, cell.right, cell.top, frameInk);
        DrawLine(focus, cell.right, cell.top, cell.right, cell.bottom, frameInk);
        DrawLine(focus, cell.right, cell.bottom, cell.left, cell.bottom, frameInk);
        DrawLine(focus, cell.left, cell.bottom, cell.left, cell.top, frameInk);
        // The label of the current choice, in the room left of the button.
        const int32_t n = value ? ActaChoiceIndex(spec, *value) : 0;
        // Choices are numbered from 1. Without a value or a matching choice the frame and button
        // appear with no label.
        if (n > 0) {
            TempRef<CStr> text(new CStr(spec.choices[static_cast<size_t>(n - 1)].text.c_str()));
            const RInk& ink =
                disabled ? kDisableInk : (level > kHiliteText ? kWhiteInk : kBlackInk);
            const Fixed at = cell.left + 2 * kOne;
            if (!disabled && level >= kHiliteDrawn) {
                const Fixed w = TextWidth(text.Get(), control->TextStyle());
                FillRect(focus,
                         TRect(at - kOne, cell.top + kOne,
                               std::min(at + w + kOne, cell.right - side), cell.bottom),
                         level > kHiliteText ? kInkHilite : kGrayInks[2]);
            }
            focus->SaveState();
            TRect clip(cell.left, cell.top, cell.right - side, cell.bottom);
            focus->ClipShape(kClipIntersect, RShape(kShapeRect, &clip, kShapeCopy), 0);
            focus->DrawShape(
                TextShape(text.Get(), at, y + baselineOffset, control->TextStyle(), ink));
            focus->RestoreState();
        }
    }
    // The square button with its down arrow at the cell's right end; inactive without a value.
    const TRect button(cell.right - side, cell.top, cell.right, cell.bottom);
    FillRect(focus, button, kGrayInks[2]);
    DrawLine(focus, button.left, button.top, button.left, button.bottom, frameInk);
    const Fixed cx = (button.left + button.right) / 2;
    const Fixed cy = (button.top + button.bottom) / 2;
    // The arrow follows the button's size up to a limit: side 15 gives a half width of 3.75, and
    // sides of 16 or more give 4.
    const Fixed half = std::min<Fixed>(side / 4, IntToFixed(4));
    struct {
        int32_t contours;
        int32_t count;
        TPoint points[3];
    } arrow{1,
            3,
            {TPoint{cx - half, cy - half / 2}, TPoint{cx + half, cy - half / 2},
             TPoint{cx, cy + half / 2 + kOne}}};
    RShape shape(reinterpret_cast<TPolygons*>(&arrow), kShapeCopy);
    shape.SetFill(kFillPaint);
    shape.SetInk((disabled || !value) ? kDisableInk.Record() : kBlackInk.Record());
    focus->DrawShape(shape);
}

// Answers the picked choice counted from 1. A control outside a window, an empty list, a failed
// menu and a dismissed menu all answer 0.
int32_t PopUpActaChoices(CActa* control, const TRect& cell, const std::vector<TActaChoice>& choices,
                         int32_t current) {
    if (!control || choices.empty()) return 0;
    CView* windowView = control->EnclosingWinWindowView();
    if (!windowView) return 0;
    TempRef<Sorvex::Win::IWinWindowAccess> access(static_cast<Sorvex::Win::IWinWindowAccess*>(
        windowView->AcquireInterface(IID_IWinWindowAccess)));
    HWND owner = access ? access->WinWindow() : nullptr;
    if (!owner) return 0;
    HMENU menu = CreatePopupMenu();
    if (!menu) return 0;
    for (size_t i = 0; i < choices.size(); ++i) {
        const uint32_t flags =
            kMFString | (static_cast<int32_t>(i + 1) == current ? kMFChecked : kMFEnabled);
        // Item identifiers start at 1 because TrackPopupMenu, asked to return the command, uses 0
        // for no pick.
        AppendMenuW(menu, flags, i + 1, choices[i].text.c_str());
    }
    // The menu opens below the cell's left edge, as a pop-up button's does.
    TPoint where(cell.left, cell.bottom);
    // The point passes through three systems: the control's coordinates, the window view's, then
    // window pixels, which ClientToScreen turns into the screen position the menu needs.
    control->LocalToGlobal(&where, windowView, 1);
    const TIntPoint pixel = access->ViewPosToWinPos(where);
    POINT screen{pixel.x, pixel.y};
    ClientToScreen(owner, &screen);
    const BOOL picked =
        TrackPopupMenu(menu, kTPMReturnCmd | kTPMLeftButton, screen.x, screen.y, 0, owner, nullptr);
    DestroyMenu(menu);
    return static_cast<int32_t>(picked);
}

// PopUpColumnChoices calls through this pointer, so the menu can be replaced. A replacement must
// keep the numbering from 1; a result outside the choices counts as no pick.
int32_t (*gActaPopUpChoices)(CActa* control, const TRect& cell,
                             const std::vector<TActaChoice>& choices,
                             int32_t current) = &PopUpActaChoices;

// Answers whether the click was used, not whether a value changed: a dismissed menu still gives
// true, which keeps TopicMouseDown from going on to start an edit.
bool CStdActaNode::PopUpColumnChoices(int32_t topic, int column, Fixed y) {
    if (!control || column < 1 || column > control->ColumnCount()) return false;
    const TActaColumn& spec = control->Columns()[static_cast<size_t>(column - 1)];
    const uint16_t kind = spec.kind & kColumnKindMask;
    if ((kind != kColumnChoice && kind != kColumnPopup) || !(spec.kind & kColumnEditable) ||
        spec.choices.empty() || !spec.propertyTag)
        return false;
    if ((nodeFlags & kNodeTopicInfo) && (TopicInfo(topic) & kTopicDisabled)) return false;
    TValue now;
    // A topic without a value for this column gets no menu, matching the inactive button drawn for
    // it.
    if (GetTopicProperty(topic, spec.propertyTag, &now) < 0 || now.IsEmpty()) return false;
    Fixed left = 0, right = 0;
    control->ColumnBorders(inset, column, &left, &right);
    if (column == 1) left = TextLeft();
    const TRect cell = ChoiceCell(y, left, right - left);
    const std::vector<TActaChoice> choices = spec.choices; // the menu may change the columns
    // Copied for the same reason as the choices: spec refers into the control's columns and is not
    // used once the menu has run.
    const uint32_t tag = spec.propertyTag;
    const int32_t chosen = gActaPopUpChoices(control, cell, choices, ActaChoiceIndex(spec, now));
    if (chosen < 1 || chosen > static_cast<int32_t>(choices.size())) return true;
    const uint32_t v = choices[static_cast<size_t>(chosen - 1)].value;
    // An enumeration stays an enumeration; for other present types the choice is sent as a 32-bit
    // integer.
    TValue value(now.Type() == kTypeEnumeration ? kTypeEnumeration : kTypeInt32,
                 static_cast<uintptr_t>(v));
    SendTopicValue(topic, tag, &value);
    return true;
}

void CStdActaNode::DrawCheck(IFocus* focus, Fixed y, Fixed x, Fixed width, const TActaColumn& spec,
                             const TValue& value, bool disabled) {
    // More than one value in the list means mixed, and that is tested before the boolean is read.
    const int32_t count = TValueList::CountOf(&value);
    if (Sorvex::ISorvexIconModel* icon = control->CheckIconModel(spec.iconId)) {
        // The check icon: off, on or mixed, dimmed in a disabled row, placed as text would be.
        const int32_t state = (count > 1 ? 2 : (value.GetBoolean() ? 1 : 0)) |
                              (disabled ? Sorvex::kButtonIconUnavailable : 0);
        TPoint size;
        icon->GetSize(&size);
        Fixed at = x;
        const int align = (spec.kind & kColumnAlignMask) >> kColumnAlignShift;
        if (align == 1) at += std::max<Fixed>(0, (width - kOne - size.x) / 2);
        if (align == 2) at += std::max<Fixed>(0, width - kOne - size.x);
        const TPoint centre(at + size.x / 2, y + topicHeight / 2);
        icon->DrawAt(&centre, focus, state);
        return;
    }
    // A box centred in the column: a check mark for true, a bar for both values (mixed).
    const Fixed side = std::min<Fixed>(kActaCheckBox, topicHeight - IntToFixed(2));
    if (side <= 0 || width < side) return;
    const Fixed left = x + (width - side) / 2;
    const Fixed top = y + (topicHeight - side) / 2;
    const RInk& ink = disabled ? kDisableInk : kBlackInk;
    FillRect(focus, TRect(left, top, left + side, top + side), kWhiteInk);
    DrawLine(focus, left, top, left + side, top, ink);
    DrawLine(focus, left + side, top, left + side, top + side, ink);
    DrawLine(focus, left + side, top + side, left, top + side, ink);
    DrawLine(focus, left, top + side, left, top, ink);
    if (count > 1) {
        const Fixed mid = top + side / 2;
        // Three lines, one unit apart around the middle, make the bar thick.
        for (Fixed d = -kOne; d <= kOne; d += kOne)
            DrawLine(focus, left + side / 4, mid + d, left + side - side / 4, mid + d, ink);
        return;
    }
    if (!value.GetBoolean()) return;
    // The mark is drawn twice, one unit lower the second time, to thicken it. In a box of side 10
    // the first pass goes from (2, 5) to (4, 8) and up to (8, 2).
    for (Fixed d = 0; d <= kOne; d += kOne) {
        DrawLine(focus, left + side / 5, top + side / 2 + d, left + side * 2 / 5,
                 top + side - side / 5 + d, ink);
        DrawLine(focus, left + side * 2 / 5, top + side - side / 5 + d, left + side - side / 5,
                 top + side / 5 + d, ink);
    }
}

bool CStdActaNode::ToggleCheck(int32_t topic, int column) {
    if (!control || column < 1 || column > control->ColumnCount()) return false;
    const TActaColumn& spec = control->Columns()[static_cast<size_t>(column - 1)];
    // The column must be both editable and of the check kind, and there must be a list to write
    // to. False tells TopicMouseDown that the click is still free for other uses.
    if ((spec.kind & (kColumnEditable | kColumnKindMask)) != (kColumnEditable | kColumnCheck) ||
        !dataList)
        return false;
    if ((nodeFlags & kNodeTopicInfo) && (TopicInfo(topic) & kTopicDisabled)) return false;
    TValue now;
    if (GetTopicProperty(topic, spec.propertyTag, &now) < 0) return false;
    // Mixed (both values) and off turn on; on turns off.
    const bool on = TValueList::CountOf(&now) > 1 || !now.GetBoolean();
    const TValue value(kTypeBoolean, on ? 1 : 0);
    // The property belongs to the whole list; this index parameter picks the topic's entry in it.
    const TValue index(kTypeIndex, static_cast<uintptr_t>(topic));
    dataList->SetProperty(spec.propertyTag, &value, &index);
    control->InvalAll();
    return true;
}

// The rectangle reaches one unit beyond the text on the left and right. FindTopicAt passes y as 0
// because it needs only the right edge.
TRect CStdActaNode::GetTextBounds(int32_t topic, Fixed y) {
    const Fixed x = TextLeft();
    TempRef<CStr> text(GetTopicText(topic, nullptr));
    const Fixed width = control ? TextWidth(text.Get(), control->TextStyle()) : 0;
    return TRect(x - kOne, y + 1, x + width + kOne, y + topicHeight - 1);
}

// Depth 0 measures this node alone, a positive depth goes down that many levels, and a negative
// one has no limit. A sub-tree's width counts from its own text start, so one level inset is
// added: own text of 50 and a sub-tree of 60 with inset 16 give 76.
Fixed CStdActaNode::MaxTopicWidth(int depth) {
    Fixed widest = 0;
    for (int32_t t = 1; t <= topicCount; ++t) {
        if (TopicInfo(t) & kTopicSeparator) continue;
        TempRef<CStr> text(GetTopicText(t, nullptr));
        Fixed w = control ? TextWidth(text.Get(), control->TextStyle()) : 0;
        if (depth != 0) {
            CActaNode* sub = depth < 0 ? SubTree(t, true) : SubTree(t, false);
            if (sub && control)
                w = std::max(w, sub->MaxTopicWidth(depth < 0 ? depth : depth - 1) +
                                    control->LevelInset());
        }
        widest = std::max(widest, w);
    }
    return widest;
}

// ---- hit testing and clicks ----

bool CStdActaNode::FindTopicAt(TActaHitTest* hit) {
    if (!CFixedHeightActaNode::FindTopicAt(hit)) return false;
    if (hit->node != this) return true; // found in a sub-tree, which refined it
    if (Flat()) {
        hit->onText = true;
    } else {
        // The triangle's band is one level inset wide: with inset 16 and level inset 16 it covers
        // x from 16 to just under 32. Hits for a purpose other than a click skip this, and a
        // triangle click leaves the selection alone.
        if (hit->purpose == kActaHitClick && hit->x < inset + control->LevelInset() &&
            hit->x >= inset) {
            hit->column = kHitTriangle;
            hit->selects = false;
        }
        const bool columns = control->ColumnCount() > 0 && !(nodeFlags & kNodeSingleColumn);
        // With columns the whole row counts as text; without them only the text itself does, with
        // one unit of room to its left and right.
        if (hit->x >= 0 && (columns || (hit->x >= TextLeft() - kOne &&
                                        hit->x <= GetTextBounds(hit->topic, 0).right)))
            hit->onText = true;
    }
    if (nodeFlags & kNodeTopicInfo) hit->disabled = (TopicInfo(hit->topic) & kTopicDisabled) != 0;
    return true;
}

// True means the click is used up. The order matters: triangle, check and menu come first, and an
// edit is considered only for what they did not take.
bool CStdActaNode::TopicMouseDown(bool wasSelected, TActaHitTest* hit, uint32_t, uint32_t eventTime,
                                  int16_t clicks) {
    if (!control) return false;
    const int32_t topic = hit->topic;
    if (hit->column == kHitTriangle) {
        const int state = SubLevelState(topic);
        if (state == 0) return false;
        // State 1 is collapsed, so it expands; a sub-tree in another state is collapsed.
        ExpandSubTree(topic, state == 1, false);
        return true;
    }
    int column = 0;
    // A click into an editable check column switches the topic's value at once.
    if (hit->column > 0 && clicks == 1 && ToggleCheck(topic, hit->column)) return true;
    // A click into a pop-up column (or into the choice column of a selected topic) offers the
    // column's choices.
    if (hit->column > 0 && hit->column <= control->ColumnCount() && clicks == 1) {
        const uint16_t kind =
            control->Columns()[static_cast<size_t>(hit->column - 1)].kind & kColumnKindMask;
        if ((kind == kColumnPopup || (kind == kColumnChoice && wasSelected)) &&
            PopUpColumnChoices(topic, hit->column,
                               ActaFixed(TopicPos(topic) + control->DrawOffset())))
            return true;
    }
    if (hit->column > 0) {
        const TActaColumn& spec = control->Columns()[static_cast<size_t>(hit->column - 1)];
        // The first click only selects; an edit needs a click on a topic that was selected before
        // it, and an editable column.
        if (!wasSelected || !(spec.kind & kColumnEditable)) return false;
        column = hit->column;
    } else if (hit->column == 0) {
        if (!wasSelected || !(nodeFlags & kNodeEditable)) return false;
    } else {
        return false;
    }
    if (clicks > 1) return false;
    CActaSelection* selection = control->Selection();
    // Matches the condition in AcquireEditTopic, which opens an edit only for the single selected
    // topic.
    if (!selection || selection->CountSelection() != 1 || !selection->IsInSelection(this, topic))
        return false;
    const uint32_t now = HostTickCount();
    const uint32_t doubleClick = HostDoubleClickMilliseconds();
    // The edit waits until the click can no longer become a double click. With a double-click time
    // of 500 and a press at 1000, handling at 1010 sets the timer for 1500, while handling at 1601
    // or later opens the edit at once.
    if (TicksElapsed(eventTime, now) > doubleClick + kEditSlack) {
        if (TempRef<CView> edit{AcquireEditTopic(topic, column, 0)}) edit->AquireSel(1);
        return true;
    }
    auto* timer = new XSingleEditTimer(this, topic, column);
    // Only a timer that was really scheduled becomes the pending one. The local reference is given
    // up in both cases.
    if (timer->Schedule(eventTime + doubleClick)) CActa::SetStartEdit(timer);
    timer->Release();
    return true;
}

// A null result means the topic has no sub-tree, whether the property is refused, empty or fails
// with an exception. An object that is already a node is handed over with its reference; another
// object becomes the list of a new standard node with this node's flags.
CActaNode* CStdActaNode::CreateSubTree(int32_t topic) {
    TValue list;
    try {
        if (GetTopicProperty(topic, kPropSubTreeList, &list) < 0 || list.IsEmpty()) return nullptr;
    } catch (CException* x) {
        x->Release();
        return nullptr;
    }
    TempRef<CObject> object(list.AcquireObject(kCObjectClassTag));
    if (!object) return nullptr;
    if (object->IsA(kCActaNodeClassTag)) return static_cast<CActaNode*>(object.Forget());
    auto* node = new CStdActaNode(control, object.Get(), nodeFlags);
    return node;
}

// ---- editing ----

CView* CStdActaNode::AcquireEditTopic(int32_t topic, int column, uint16_t flags) {
    // An edit still waiting on the timer is dropped first, so it cannot open later on top of this
    // one.
    CActa::KillStartEdit();
    if (!control) return nullptr;
    // Closing the previous edit calls out to other code, so the control is held until this method
    // returns.
    TempRef<CActa> hold(control);
    control->AddRef();
    if (editView) {
        // Topic 0 and column 0 accept whatever is being edited. The open field is returned with an
        // added reference, and the typed text stays.
        if ((topic == 0 || topic == control->EditTopic()) &&
            (column == 0 || column == control->EditColumn()) && control->EditNode() == this) {
            editView->AddRef();
            return editView;
        }
    }
    control->CloseSingleTopicEdit(true);
    CActaSelection* selection = control->Selection();
    if (!selection || selection->CountSelection() != 1) return nullptr;
    CActaNode* selectedNode = nullptr;
    int32_t selectedTopic = 0;
    // Exactly one topic is selected at this point. It must belong to this node, and it replaces a
    // topic argument of 0.
    selection->GetSelectedTopic(1, &selectedNode, &selectedTopic);
    if (selectedNode != this || (topic != 0 && topic != selectedTopic)) return nullptr;
    topic = selectedTopic;
    const bool columns = control->ColumnCount() > 0 && !(nodeFlags & kNodeSingleColumn);
    Fixed x = TextLeft();
    Fixed width = 0;
    uint32_t tag = kPropTopicName;
    int16_t justification = 0;
    // Column 0 picks the first column edited as text. If there is none, the topic's name is
    // edited, provided the node is editable.
    if (column == 0 && columns) {
        for (int c = 1; c <= control->ColumnCount(); ++c) {
            if (EditsAsText(control->Columns()[static_cast<size_t>(c - 1)])) {
                column = c;
                break;
            }
        }
        if (column == 0 && !(nodeFlags & kNodeEditable)) return nullptr;
    } else if (column == 0 && !(nodeFlags & kNodeEditable)) {
        return nullptr;
    }
    if (column > 0) {
        const TActaColumn& spec = control->Columns()[static_cast<size_t>(column - 1)];
        if (!(spec.kind & kColumnEditable)) return nullptr;
        const uint16_t kind = spec.kind & kColumnKindMask;
        if (kind == kColumnChoice || kind == kColumnPopup || kind == kColumnCheck) return nullptr;
        Fixed left = 0, right = 0;
        control->ColumnBorders(inset, column, &left, &right);
        if (column == 1) left = x;
        if (kind == kColumnIconText) left += kActaTextIconWidth + kActaTextIconExtraWidth;
        // Indexed by the column's alignment bits: 0 gives 0, 1 gives 1, 2 gives -1 and 3 gives -2.
        static constexpr int16_t kJustify[4] = {0, 1, -1, -2};
        justification = kJustify[((spec.kind & kColumnAlignMask) >> kColumnAlignShift) & 3];
        x = left;
        width = std::max(right - left, kOne);
        tag = spec.propertyTag;
    }
    TValue value;
    const int32_t read = GetTopicProperty(topic, tag, &value);
    // A refusal means there is nothing to edit and gives null; other negative results are raised
    // as errors.
    if (read == kStatusRefused) return nullptr;
    if (read < 0) ThrowError(read);
    if (read == 0x3C0A8) return nullptr;
    TempRef<CStr> text(value.IsEmpty() ? CStr::Create("") : value.AcquireStr());
    if (!text) return nullptr;
    // The scroll position is in whole units, so it is shifted to fixed point first: a topic at 100
    // scrolled by 30 has its row at 70.
    const Fixed rowTop =
        ActaFixed(TopicPos(topic) - (static_cast<TActaPos>(control->ScrollPosition()) << 16));
    // Width 0 marks a name edit, which takes the room to the right less 4, but at least 40: in a
    // view 200 wide with x at 20 it is 176.
    if (width == 0) width = std::max(control->Size().x - x - IntToFixed(4), IntToFixed(40));
    TPoint base{x, rowTop + baselineOffset};
    auto* made = new CActaEditText(this, control, base, width, justification, control->TextStyle(),
                                   text.Get());
    // The view, its row position and the control's record of node, topic and column are set
    // together; FixTopicEditPos and EditEnded read them as one state.
    editView = made;
    editRowTop = rowTop;
    control->SetSingleTopicEdit(this, topic, column);
    // The saved text range is used for one opening at most, since it is reset to -1 whether or not
    // the flag asked for it.
    if ((flags & 0x01) && savedEditStart >= 0) made->SelectRange(savedEditStart, savedEditEnd);
    savedEditStart = savedEditEnd = -1;
    InvalTopic(topic);
    // This reference is the caller's; the node keeps its own in editView until
    // RemoveTopicEditView.
    editView->AddRef();
    return editView;
}

bool CStdActaNode::EditNextColumn(bool backwards) {
    if (!editView || !control || control->EditNode() != this) return false;
    if (control->ColumnCount() <= 0 || (nodeFlags & kNodeSingleColumn)) return false;
    const int32_t topic = control->EditTopic();
    const int step = backwards ? -1 : 1;
    int next = 0;
    // Goes in one direction without wrapping. With text columns 1 and 3 and a check column 2, Tab
    // in column 1 goes to 3; Tab in column 3 finds nothing, and the edit stays open.
    for (int c = control->EditColumn() + step; c >= 1 && c <= control->ColumnCount(); c += step) {
        if (EditsAsText(control->Columns()[static_cast<size_t>(c - 1)])) {
            next = c;
            break;
        }
    }
    if (next == 0 || topic <= 0) return false;
    // Ending the edit stores a value and removes a view, so both the control and this node are
    // held throughout.
    TempRef<CActa> hold(control);
    control->AddRef();
    TempRef<CStdActaNode> self(this);
    AddRef();
    // The column's text is taken as Return takes it, then the next column opens.
    TakeTopicEdit();
    // The keyboard was with the field that went.
    if (TempRef<CView> edit{AcquireEditTopic(topic, next, 0)}) TakeKeys(edit.Get());
    // True even if the next field did not open, because the old edit has ended and the key was
    // used.
    return true;
}

// Ends the edit through the field's own OK, which comes back as EditEnded(true). The field needs
// the extra reference because that call clears editView and releases it.
bool CStdActaNode::TakeTopicEdit() {
    if (!editView || !control || control->EditNode() != this) return false;
    TempRef<CStdActaNode> self(this);
    AddRef();
    TempRef<CEditText> ending(editView);
    editView->AddRef();
    ending->OKOrCancel(true);
    return true;
}

void CStdActaNode::RemoveTopicEditView(uint16_t flags) {
    if (!editView) return;
    if (control && control->EditNode() == this) InvalTopic(control->EditTopic());
    // Flag 0x04 keeps the view and only sets the control's topic and column to 0, while flag 0x02
    // takes the view away. With neither, the row is merely redrawn.
    if (flags & 0x04) {
        if (control) control->SetSingleTopicEdit(this, 0, 0);
        return;
    }
    if (!(flags & 0x02)) return;
    CEditText* view = editView;
    // Cleared before anything is called, so a nested call finds no view and returns. Forget then
    // cuts the way back, so a field that ends during its removal does not call EditEnded.
    editView = nullptr;
    static_cast<CActaEditText*>(view)->Forget();
    if (control && control->EditNode() == this) control->SetSingleTopicEdit(nullptr, 0, 0);
    if (CView* super = view->SuperView()) super->RemoveSubView(view, 0);
    view->Release();
}

void CStdActaNode::FixTopicEditPos() {
    if (!editView || !control || control->EditNode() != this) return;
    // The edit moves with its row (scrolled, or rows inserted above it).
    const Fixed rowTop = ActaFixed(TopicPos(control->EditTopic()) -
                                   (static_cast<TActaPos>(control->ScrollPosition()) << 16));
    if (rowTop == editRowTop) return;
    // Moves by the difference, which keeps the field's offset within its row: a row going from 70
    // to 50 moves the field up by 20.
    editView->MoveTo(editView->Location().x, editView->Location().y + (rowTop - editRowTop), 0);
    editRowTop = rowTop;
}

void CStdActaNode::EditEnded(bool ok) {
    if (!editView || !control) return;
    TempRef<CActa> hold(control);
    control->AddRef();
    // The topic and column are read now because RemoveTopicEditView resets them in the control.
    const int32_t topic = control->EditTopic();
    const int column = control->EditColumn();
    if (ok && topic > 0) {
        CStr typed = editView->Text();
        const uint32_t tag = column > 0
                                 ? control->Columns()[static_cast<size_t>(column - 1)].propertyTag
                                 : kPropTopicName;
        TValue before;
        TempRef<CStr> old;
        if (GetTopicProperty(topic, tag, &before) >= 0 && !before.IsEmpty())
            old.Attach(before.AcquireStr());
        // Unchanged text is not written. If the old text cannot be read, there is nothing to
        // compare with, and the typed text is written.
        if (!old || !old->Equal(typed, 0)) {
            // Starts as refused, so a column edit in a node without a list ends in the beep.
            int32_t status = kStatusRefused;
            if (tag == kPropTopicName) {
                status = SetTopicText(topic, &typed);
            } else if (dataList) {
                TempRef<CStr> text(CStr::Create(typed));
                TValue value(text.Get(), kCStrClassTag);
                TValue index(kTypeIndex, static_cast<uintptr_t>(topic));
                status = dataList->SetProperty(tag, &value, &index);
                if (status >= 0) InvalTopic(topic);
            }
            // A list that keeps its names refuses: the old name stays, and the user hears it.
            if (status < 0) HostBeep();
        }
    }
    RemoveTopicEditView(0x03);
    // The field that had the keys is gone, so the control becomes the target again.
    control->MakeTarget();
}

// ---- the start-edit timer ----

XSingleEditTimer::XSingleEditTimer(CActaNode* n, int32_t t, int c) : node(n), topic(t), column(c) {
    // Counted, so the node still exists when the timer fires; Cancel gives the reference back.
    if (node) node->AddRef();
}

XSingleEditTimer::~XSingleEditTimer() {
    Cancel();
}

IVLUnknown* XSingleEditTimer::AcquireInterface(const TGUID& iid) {
    if (iid == IID_IVLUnknown || iid == IID_ITimerFunction) {
        AddRef();
        return this;
    }
    return nullptr;
}

int32_t XSingleEditTimer::Release() {
    // The count is copied first, since the member no longer exists after the delete.
    const int32_t left = --count;
    if (left == 0) delete this;
    return left;
}

// The argument is an absolute tick count in milliseconds. False means the registry, the service or
// the timer was not to be had, and the caller then registers nothing.
bool XSingleEditTimer::Schedule(uint32_t at) {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) return false;
    TempRef<Sorvex::ITimerService> service(static_cast<Sorvex::ITimerService*>(
        registry->AcquireService(kTimerServiceId, IID_ITimerService)));
    if (!service) return false;
    const uint32_t now = HostTickCount();
    // The signed difference survives the wrap of the tick count: with at = 0x10 and now =
    // 0xFFFFFFF0 the delay is 32 ms, or 0.032 s. A time already past gives 0.
    const double delay = static_cast<int32_t>(at - now) > 0 ? (at - now) / 1000.0 : 0.0;
    if (timer) {
        timer->Invalidate();
        timer->Release();
        timer = nullptr;
    }
    timer = service->CreateOneShotTimer(delay, this, IID_ITimer);
    return timer != nullptr;
}

void XSingleEditTimer::Fire(Sorvex::ITimer*) {
    AddRef(); // the timer lives through its own firing
    CActaNode* n = node;
    if (n) n->AddRef();
    // The node, topic and column are copied to locals with a reference of their own, because
    // Cancel clears the member while the edit is being opened or before.
    TempRef<CActaNode> keep(n);
    const int32_t t = topic;
    const int c = column;
    // Cleared before the edit opens, so KillStartEdit in AcquireEditTopic does not meet the timer
    // that is firing.
    if (CActa::PendingStartEdit() == this) CActa::SetStartEdit(nullptr);
    // The node may have left its control while the timer ran; nothing is opened then.
    if (n && n->Control()) {
        try {
            // The keyboard may still be with the button whose press asked for the edit.
            if (TempRef<CView> edit{n->AcquireEditTopic(t, c, 0)}) TakeKeys(edit.Get());
        } catch (CException* x) {
            x->Release();
        }
    }
    Release();
}

// Each member is cleared before its object is called or released, so a nested or second Cancel,
// such as the destructor's, finds nothing left to do.
void XSingleEditTimer::Cancel() {
    if (timer) {
        Sorvex::ITimer* t = timer;
        timer = nullptr;
        t->Invalidate();
        t->Release();
    }
    if (node) {
        CActaNode* n = node;
        node = nullptr;
        n->Release();
    }
}
