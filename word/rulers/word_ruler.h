// CWordRuler and CWordVertRuler: the sub-rulers a text selection places beside its window's
// horizontal ruler (a text running across) or vertical ruler (a text running down). The strip
// shows the indents and tab stops of the selected paragraphs as markers (the items) over a grey
// band as long as the text's column: dragging a marker changes the paragraphs, a click beside
// the markers places a new tab, a tab dragged off the strip is removed; each change is one undo
// step of the text.
#pragma once

#include "graphics/values/matrix.h"
#include "text/styles/para_style.h"
#include "ui/rulers/sub_ruler.h"

#include <cstdint>
#include <vector>

class CPropertyDict;
class CTextSelList;
class TValue;
class CWordContents;
class IFocus;

namespace Sorvex {
class ISorvexIconModel;
}

constexpr uint32_t kCWordRulerClassTag = 0x15EE042;
constexpr uint32_t kCWordVertRulerClassTag = 0x15EE842;
// How broad the strip is across its ruler.
constexpr Fixed kWordRulerBreadth = 0xB0000; // 11 points
// The view flag of the strip besides those of every sub-ruler.
constexpr uint16_t kWordRulerViewFlags = 0x40;
// The widening of the band in a text's own window.
constexpr Fixed kOpenRulerBandWidening = 0x30000;

// Item kinds.
constexpr int16_t kRulerItemFirstIndent = 1;
constexpr int16_t kRulerItemLeftIndent = 2;
constexpr int16_t kRulerItemRightIndent = 3;
constexpr int16_t kRulerItemTab = 4;
constexpr int16_t kRulerItemDefaultTab = 5;

// The answers of a drag.
constexpr int kRulerDragNothing = 0;
constexpr int kRulerDragMoved = 1;
constexpr int kRulerDragRemoved = 2;

// Placing a new tab (the message a click beside the markers amounts to) and its parameters.
constexpr uint32_t kMsgPlaceNewTab = 0x15E0894;
constexpr uint32_t kElemNewTabKind = 0x15EE017;
constexpr uint32_t kElemNewTabStart = 0x65067;
constexpr uint32_t kElemNewTabModifiers = 0x65077;
// The preferences of a new tab: its kind (a tab operation code) and whether its leader is a
// space (else the program's default leader).
constexpr uint32_t kPrefNewTabKind = 0x15E08A4;
constexpr uint32_t kPrefNewTabSpaceLeader = 0x15E08B4;
// A preferred kind stored with this type asks for the program's leader (the space-leader
// preference goes off); the preference is named by an element of kTypeNewTabKindElement.
constexpr uint32_t kTypeNewTabKindWithLeader = 0x1611000;
constexpr uint32_t kTypeNewTabKindElement = 0x77800;
// The preferences' filter of the preferred kind: stores a kind with the program's leader as a
// plain kind and turns the space-leader preference off (any other kind turns it on); reads the
// kind back with the leader's type while that preference is off.
int32_t NewTabKindPrefFilter(CPropertyDict* dict, int operation, uint32_t tag, TValue* value,
                             const TValue* parameter, bool flag, uint32_t key, uint32_t);
// The modification key of a click on a marker, and the meaning that converts a tab between
// counting from the left and from the right (a first-line indent then moves alone).
constexpr uint32_t kModKeyRulerItemClick = 0x15E18A7;
constexpr uint32_t kModRulerItemConvert = 0x15E18B7;
// Converting a tab while the paragraphs' right indents differ.
constexpr int32_t kStatusRulerRightIndentsDiffer = static_cast<int32_t>(0x815EE018);
// The cursors of a drag: moving a marker, and a tab about to be removed.
constexpr uint32_t kCursorRulerItemMove = 0x15E1837;
constexpr uint32_t kCursorRulerItemRemove = 0x15E1847;

// One marker of the strip.
struct TWordRulerItem {
    int16_t kind = 0;
    int16_t count = 0;  // how many of the selected paragraphs have it
    Fixed value = 0;    // as the paragraph stores it; a negative tab counts from the right indent
    Fixed position = 0; // along the strip, in its coordinates
    Sorvex::ISorvexIconModel* icon = nullptr; // one reference
    TPoint hotSpot;                           // the icon's centre from the position
    int16_t dragState = 0;                    // 1 while it is dragged
    int16_t alignment = 0;                    // of a tab
    int16_t leader = -1;                      // of a tab
    int16_t link = -1;                        // the index of the next item that moves with this one

    TWordRulerItem() = default;
    explicit TWordRulerItem(int16_t k) : kind(k) {}
    TWordRulerItem(const TWordRulerItem& other);
    TWordRulerItem& operator=(const TWordRulerItem& other);
    ~TWordRulerItem();
    void SetIcon(Sorvex::ISorvexIconModel* icon); // takes over the reference
};

// The icon ids of the markers.
constexpr int16_t kIconFirstIndent = 5270;
constexpr int16_t kIconLeftIndent = 5260;
constexpr int16_t kIconRightIndent = 5280;
constexpr int16_t kIconOtherItem = 5140;

// Where one move of a drag leads, worked out from the ruler's geometry alone.
struct TRulerDragGeometry {
    Fixed origin = 0;  // the column's left edge on the strip
    Fixed right = 0;   // its right edge
    double zoom = 1.0; // strip points per text point
    TRect zone;        // the strip widened: beyond it the drag lets go
    Fixed minimum = 0; // the leftmost and rightmost positions of the dragged group
    Fixed maximum = 0;
    Fixed startX = 0;      // where the drag started
    Fixed startOffset = 0; // (startX - origin) / zoom
    Fixed largest = 0;     // the largest value: (right - origin) / zoom
    Fixed top = 0;         // the strip's top edge
    // The answer at a point (ruler coordinates) for the item; the delta of a move.
    int Move(const TWordRulerItem& item, bool removable, const TPoint& point, Fixed* delta) const;
};

class CWordRuler : public CSubRuler {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // `vertical`: the strip of a text running down.
    CWordRuler(const CObject* owner, CTextSelList* selection, bool vertical = false);
    ~CWordRuler() override;

    CTextSelList* TextSelection() const;
    // 11 points across; along, as long as it is.
    void DesiredSizeSelf(TLayoutPB* request) override;
    // Not while the strip sits in a text's own window (there it stays where it was put).
    void UpdateSize(bool keepSize, const Fixed* across0, const Fixed* across1) override;
    void FixLocation() override;
    uint16_t DeltaNotification(CView* changed, uint16_t delta, TLayouter* layouter) override;
    void Draw(IFocus* focus, uint16_t pass) override;
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;

    // The band and the mapping from the view's size, the zoom and the column; the items go when
    // they were computed for another zoom.
    virtual void CalcGeometry();
    // The selection's paragraphs changed: the items are computed anew when next needed.
    void ItemsChanged();
    // The selection's paragraph settings changed: the strip follows the column and shows them
    // again.
    void Update();
    int32_t Updates() const { return updates; }

    // The items of the selected paragraphs.
    void ComputeItems(std::vector<TWordRulerItem>* out);
    const std::vector<TWordRulerItem>& Items();
    // The item under the point (ruler coordinates), or null; default tabs are never hit.
    TWordRulerItem* ItemAt(const TPoint& point);
    // A click on an item: it is dragged, and the paragraphs take the result.
    void MouseDownOnItem(TWordRulerItem* item, const TPoint& point, uint32_t modifiers);
    // Follows the mouse with the item: kRulerDragNothing, kRulerDragMoved (by `delta`) or
    // kRulerDragRemoved (dragged off the strip).
    int DragItem(TWordRulerItem* item, bool startMoved, bool markNow, bool alone, bool removable,
                 const TPoint& start, uint32_t* modifiers, Fixed* delta);
    // A new tab of the kind (0: the preferred kind) dragged from the point.
    void PlaceNewTab(uint32_t kind, const TPoint& start, uint32_t modifiers);
    void SetDragState(TWordRulerItem* item, int16_t state, bool alone);

    // What a drag's result changes in the selected paragraphs, as one undo step.
    void ApplyItemChange(const TWordRulerItem& item, int answer, Fixed delta, bool alone);
    void ApplyNewTab(uint32_t kindCode, int16_t leader, Fixed value);
    // Converts a tab between counting from the left and from the right.
    void ConvertTab(TWordRulerItem* item);
    // The indexes of the item at `index` and, unless alone, of the items reached through its
    // links, until the walk comes back or ends.
    std::vector<int> Group(int index, bool alone) const;
    // The geometry of a drag of the item from `startX`.
    TRulerDragGeometry DragGeometry(const TWordRulerItem& item, bool alone, Fixed startX);

    Sorvex::ISorvexIconModel* ItemIcon(const TWordRulerItem& item, TPoint* hotSpot);
    static Sorvex::ISorvexIconModel* TabIcon(int16_t kind, int16_t alignment, int16_t leader,
                                             bool fromRight, TPoint* hotSpot);
    // The icon id of a tab marker.
    static int16_t TabIconId(int16_t kind, int16_t alignment, int16_t leader, bool fromRight);

    float Zoom() const { return zoom; }
    void SetZoom(float z) { zoom = z; }
    float ColumnLength() const { return columnLength; }
    void SetColumnLength(float l) { columnLength = l; }
    float StartOffset() const { return startOffset; }
    void SetStartOffset(float s) { startOffset = s; }
    const TRect& ItemRect() const { return itemRect; }
    const TSMatrix& Mapping() const { return mapping; }
    bool HasMapping() const { return hasMapping; }
    bool InOpenRuler() const { return inOpenRuler; }
    Fixed BandWidening() const { return bandWidening; }
    void SetInOpenRuler(bool on, Fixed widening) {
        inOpenRuler = on;
        bandWidening = widening;
    }
    int32_t StylesRead() const { return stylesRead; }
    // The 16.16 zoom the positions are computed with.
    Fixed ItemsZoom16() const;

    // The paragraph styles of the selected paragraphs (not counted).
    std::vector<CParaStyle*> SelectedParaStyles() const;
    // Sends one paragraph property to the selection.
    void SetParaProperty(uint32_t tag, const TValue* value);

protected:
    // The zoom and the column from the strip's selection and ruler.
    void TakeZoom();
    std::vector<TWordRulerItem> items;
    int32_t stylesRead = 0;
    float zoom = 1.0f;
    float columnLength = 0;
    float startOffset = 0;
    Fixed bandWidening = 0;
    TSMatrix mapping;
    bool hasMapping = false;
    TRect itemRect;
    float itemsZoom = 0;
    bool inOpenRuler = false;
    bool itemsValid = false;
    bool placedByView = false; // the column follows the text's view

private:
    CWordContents* Contents() const;
    // Follows the selection's text view; false without one.
    bool PlaceByFocusView(bool keepSize, const Fixed* across0, const Fixed* across1);
    // The paragraph settings the items show, to tell whether an update changed them.
    std::vector<const CParaStyle*> shownStyles;
    std::vector<TRParaProp> shownSettings;
    int32_t updates = 0;
    TEventData* mouseEvent = nullptr; // the event of the click being handled
};

class CWordVertRuler final : public CWordRuler {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CWordVertRuler(const CObject* owner, CTextSelList* selection);
    // A quarter turn of the horizontal geometry.
    void CalcGeometry() override;
};
