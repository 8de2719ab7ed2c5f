// The standard tree-list node: rows of one height, taken from the control's text style, drawn
// with their tree lines, the expansion triangle, the text or the columns and the selection's
// hilite; it finds the part of a row under a point, expands on a click into the triangle and
// opens the in-place edit of a topic's name.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "core/services/timer_service.h"
#include "ui/tree_list/acta_node.h"

#include <cstdint>
#include <vector>

class CEditText;
class TValue;
struct TActaColumn;
struct TActaChoice;

// Pops up the choices of a choice or pop-up column below its cell (in the control's
// coordinates), the current one (from 1; 0 none) checked; answers the one chosen (0: none).
int32_t PopUpActaChoices(CActa* control, const TRect& cell, const std::vector<TActaChoice>& choices,
                         int32_t current);
// What a click into such a column calls; tests put a stand-in in its place.
extern int32_t (*gActaPopUpChoices)(CActa* control, const TRect& cell,
                                    const std::vector<TActaChoice>& choices, int32_t current);

// The side of the box a check column draws.
constexpr Fixed kActaCheckBox = IntToFixed(11);

class CStdActaNode : public CFixedHeightActaNode {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CStdActaNode(CActa* control, CObject* dataList, uint16_t nodeFlags);
    ~CStdActaNode() override;

    // Entering a control for the first time takes the row height from its text style.
    void Install(CActa* control, CActaNode* parent, int32_t auntTopic, int16_t level, Fixed inset,
                 TActaPos top) override;
    Fixed BaselineOffset() const { return baselineOffset; }

    // ---- rows ----
    // Draws the topic's row with its top at y (in the control's coordinates).
    void DrawTopic(IFocus* focus, int32_t topic, Fixed y, int subTreeState,
                   int hiliteLevel) override;
    // The text's bounds (widened by 1.0) of the topic's row with its top at y.
    TRect GetTextBounds(int32_t topic, Fixed y);
    // x of the row's text: the inset, plus the level inset unless flat, plus one more for node
    // icons; x of a node icon's left edge.
    Fixed TextLeft() const;
    Fixed IconLeft() const;
    Fixed MaxTopicWidth(int depth) override;
    bool FindTopicAt(TActaHitTest* hit) override;
    bool TopicMouseDown(bool wasSelected, TActaHitTest* hit, uint32_t kind, uint32_t eventTime,
                        int16_t clicks) override;
    CActaNode* CreateSubTree(int32_t topic) override;

    // ---- editing in place ----
    CView* AcquireEditTopic(int32_t topic, int column, uint16_t flags) override;
    void RemoveTopicEditView(uint16_t flags) override;
    void FixTopicEditPos() override;
    CEditText* EditView() const { return editView; }
    // Ends an open edit with its text taken, as Return takes it; false without one.
    bool TakeTopicEdit();
    // Ends the edit of a column with its text taken and edits the row's next (or previous)
    // editable column; false when there is none.
    bool EditNextColumn(bool backwards);
    // The edit view ended: OK stores the text, else the edit is dropped.
    void EditEnded(bool ok);

    // A click into an editable check column gives the topic the other value (on for mixed);
    // false when the column is no such column or the topic takes no change.
    bool ToggleCheck(int32_t topic, int column);
    // A click into an editable choice or pop-up column of the topic's row (top at y) pops up
    // the column's choices; the one chosen is sent to the topic. False when the column is no
    // such column or the topic has no value for it.
    bool PopUpColumnChoices(int32_t topic, int column, Fixed y);

protected:
    // The check box of a check column: its check icon, or without one a drawn box checked for
    // true, with a bar for both values (mixed).
    void DrawCheck(IFocus* focus, Fixed y, Fixed x, Fixed width, const TActaColumn& spec,
                   const TValue& value, bool disabled);
    // The cell of a choice column in a row with its top at y, and its drawing: the frame, the
    // current choice's label and the button that opens the choices.
    TRect ChoiceCell(Fixed y, Fixed x, Fixed width) const;
    void DrawChoiceCell(IFocus* focus, Fixed y, Fixed x, Fixed width, const TActaColumn& spec,
                        const TValue* value, int level, bool disabled);
    void DrawColumn(IFocus* focus, Fixed y, int32_t topic, Fixed x, Fixed width, int column,
                    int hiliteLevel, bool disabled);
    void DrawTriangle(IFocus* focus, Fixed y, int state);
    // A node icon before the text (node flag 0x20); an icon with its left edge at x, centred in
    // the row whose top is y (none: nothing).
    void DrawTopicIcon(IFocus* focus, int32_t topic, Fixed y, bool disabled);
    void DrawIconAt(IFocus* focus, Sorvex::ISorvexIconModel* icon, Fixed x, Fixed y, bool disabled);
    void DrawLines(IFocus* focus, int32_t topic, Fixed y);

    Fixed baselineOffset = 0;
    CEditText* editView = nullptr; // counted
    Fixed editRowTop = 0;          // the edited row's top in the control when the view was placed
    int32_t savedEditStart = -1;
    int32_t savedEditEnd = -1;
};

// The pending start of a topic edit: a second slow click on the one selected topic opens the
// edit when the double-click time has passed, unless a click, a selection change or another
// edit came first. A one-shot timer of the timer service calls it.
class XSingleEditTimer final : public Sorvex::ITimerFunction {
public:
    XSingleEditTimer(CActaNode* node, int32_t topic, int column);
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++count; }
    int32_t Release() override;
    // Schedules the start at the tick count `at` (milliseconds); false without a timer service.
    bool Schedule(uint32_t at);
    void Fire(Sorvex::ITimer* timer) override;
    // Stops the timer and lets go of the node.
    void Cancel();
    CActaNode* Node() const { return node; }

private:
    ~XSingleEditTimer();
    int32_t count = 1;
    Sorvex::ITimer* timer = nullptr; // counted
    CActaNode* node;                 // counted
    int32_t topic;
    int column;
};
