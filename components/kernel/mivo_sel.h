// CMivoSel: the selection inside one component (text, drawing, sheet, ...), as shown in one of
// the component's containers. Every component kind derives its own selection from it. It adds
// to the selection the link to its component (in the component's list of selections), the
// container slot that shows it, the focus view in which the user works and the chain of
// containers around that view.
//
// It keeps the fields, the focus view, the component's list of selections and the sub-rulers
// the window's rulers show for it, the component-level properties and the path of enclosing
// components, the check that the component may change (a shared one is copied first), the
// check of the stored container, the placement of the container along a ruler, bringing the
// selection into view and the messages of its sections.
#pragma once

#include "core/kernel/identifier.h"
#include "core/numeric/fixed_geometry.h"
#include "runtime/application/selections/selection.h"

#include <cstdint>
#include <vector>

class CMivoComponent;
class CMivoSel;
class CSubRuler;
class CView;
class TValueList;

constexpr uint32_t kCMivoSelClassTag = ClassId(10510); // 0x1487042
// Persistent fields: the container number and the chain of enclosing containers (an address
// list, class 0x147A842).
constexpr uint32_t kFieldSelContainerNumber = 0x1487025;
constexpr uint32_t kFieldSelContainerChain = 0x1487035;
constexpr uint32_t kTypeSelContainerNumber = kTypeIndex16;
constexpr uint32_t kTypeFixedAddrListPtr = 0x147A852;
// Properties a component selection answers itself: its component (two tags), and one it
// refuses.
constexpr uint32_t kPropSelComponent = 0x6402A;
constexpr uint32_t kPropSelComponentClass = 0x1454842;
constexpr uint32_t kPropSelRefused = 0x8709A;

// What the path list and the description of a selection name: the selection (text 50 of
// string list 3000) and each enclosing component (text 51).
constexpr uint32_t kPropSelPath = 0x8B01A;
constexpr uint32_t kPropSelPathText = 0x8B04A;
constexpr int32_t kTextSelectionInPath = 50;
constexpr int32_t kTextComponentInPath = 51;
// Asked of a view: the address of the container it shows; the answer that ends a walk up.
constexpr uint32_t kPropViewContainerAddress = 0x14548FA;
constexpr int32_t kStatusViewWalkEnds = 0x146B818;
// Asked of a view: the token of the object it shows.
constexpr uint32_t kPropViewShownToken = 0x146B82A;

// Messages of a component selection: show it, open the formula palette, bring its sections up
// to date and cancel them; what the section messages ask of the selection (the numbers of its
// sections, and for a query whether they can be had).
constexpr uint32_t kMsgShowSelection = 0x1487010;
constexpr uint32_t kMsgOpenFormulaPalette = 0x1487030;
constexpr uint32_t kMsgUpdateSelSections = 0x1486020;
constexpr uint32_t kMsgCancelSelSections = 0x1486030;
constexpr uint32_t kPropSelSections = 0x148703A;
constexpr uint32_t kPropSelSectionsPossible = 0x148608A;
constexpr uint32_t kFormulaPaletteWindow = 0x145D347;
// The caution before the sections of a selection are cancelled (^0 their number).
constexpr int32_t kCautionCancelSections = 15;
// Asked of a selection of a component that shows itself in no container (component flag
// 0x0004): the token of the container to show it in.
constexpr uint32_t kPropSelRevealContainer = 0x14548EA;

// What a selection needs of its sub-rulers, the strips beside the window's rulers that show the
// selection's own settings. They are views of the user interface above this area, which
// installs these; without them a selection has no sub-rulers.
struct TSubRulerCalls {
    CSubRuler* (*next)(CSubRuler* sub) = nullptr;
    // The ruler it is attached to; null when detached.
    CObject* (*ruler)(CSubRuler* sub) = nullptr;
    bool (*isZoomValid)(CSubRuler* sub) = nullptr;
    // Size and place follow the selection's container along the ruler.
    void (*updateSize)(CSubRuler* sub, bool keepSize) = nullptr;
    // Leaves the selection's chain, its ruler and its superview.
    void (*remove)(CSubRuler* sub) = nullptr;
    // The sub-ruler now belongs to another selection.
    void (*setSelection)(CSubRuler* sub, CMivoSel* selection) = nullptr;
};
// Installs the calls and answers the ones installed before (tests put them back).
TSubRulerCalls SetSubRulerCalls(const TSubRulerCalls& calls);
const TSubRulerCalls& SubRulerCalls();

// Where a container lies along a ruler: from the container's origin and the ends of its x and
// y axes (in the ruler's coordinates) and its size, the start and length along the ruler, the
// scale of the container's unit, and whether its axes are swapped (turned a quarter).
struct TRulerPlacement {
    double origin = 0;
    float length = 0;
    double scale = 1;
    bool swapped = false;
};
// `vertical`: the ruler runs down the page. points: origin, x-axis end, y-axis end.
TRulerPlacement PlaceAlongRuler(const TPoint points[3], TPoint size, bool vertical);

class CMivoSel : public CSelection {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A selection of `component` shown in container `containerNumber` (0: none); the focus
    // view is referenced.
    CMivoSel(const CObject* owner, CContextTarget* target, CMivoComponent* component,
             int16_t containerNumber, CView* view);
    // A selection read from a document (no focus view).
    CMivoSel(const RItem& item, TClassInstanceSize size);
    // Leaves the component's list, drops the chain of containers and the focus view.
    ~CMivoSel() override;

    CMivoComponent* Component() const;
    CMivoSel* NextSelection() const { return nextSelection; }
    int16_t ContainerNumber() const { return containerNumber; }
    int16_t ChainPosition() const { return chainPosition; }
    // The chain position of the container the caret lies in, for a selection that knows none
    // of its own (a text's, read back with its document); 0 when it cannot tell.
    virtual int16_t CaretChainPosition() const { return 0; }
    // Whether a view of container `number` at chain position `position` shows the selection's
    // place: its own chain position; for a selection of none, the caret's (any position when
    // it cannot tell where its caret is).
    bool ShowsPlace(int16_t number, int16_t position) const;
    int16_t SharedCheck() const { return sharedCheck; }
    CView* FocusView() const { return focusView; }
    // Whether measured positions shown or typed for this selection count from the document's
    // origin rather than from the zero point of the view's rulers.
    bool ZeroOffsetSuppressed() const { return zeroOffsetSuppressed != 0; }
    void SuppressZeroOffset(bool suppress) { zeroOffsetSuppressed = suppress ? 1 : 0; }

    // Takes another focus view (referenced; the old one is released); false when it is the
    // same one.
    virtual bool SetFocusView(CView* view);
    // Every view of the component checks its hilite.
    virtual void CheckHilite();
    // Component selections install the sub-rulers of their kind; none here.
    virtual void InstallSubRulers(CObject* /*ruler*/) {}

    // ---- sub-rulers (linked through their own next link; the selection holds the head) ----
    CSubRuler* FirstSubRuler() const { return firstSubRuler; }
    CSubRuler** SubRulerLink() { return &firstSubRuler; }
    // The sub-ruler installed for the ruler, or null.
    CSubRuler* SubRuler(CObject* ruler) const;
    // Removes every sub-ruler of the ruler (null: all of them).
    void RemoveSubRulers(CObject* ruler);
    // Every sub-ruler whose zoom is valid follows the selection's container again.
    void UpdateRulers(bool keepSize);
    void FocusViewDelta(uint16_t) { UpdateRulers(true); }
    // At level 0 of a current selection (flag 0x01): notice 0 updates the sub-rulers; notice 2
    // hands them to the selection that replaces this one when both show the same milieu.
    void Notify(int32_t code, uint16_t flags, int32_t kind, CSelection* other) override;

    // ---- bringing into view ----
    // Reveals the area the selection gives for `how`: in its focus view when that is in a
    // window, else in a view the component finds or makes (which becomes the focus view).
    void RevealSelection(uint16_t how) override;
    // The selection of the view's window, when it is a component selection, reveals itself.
    static void RevealWndSelection(CObject* view);
    // The show-selection message: reveals (nothing for a query).
    int32_t ShowSelection(TMessage* message);
    // The formula-palette message: the application opens its palette (nothing for a query).
    int32_t OpenFormulaPalette(TMessage* message);

    // ---- sections ----
    // Each section of the selection (its property kPropSelSections) is brought up to date from
    // its edition; a query answers kPropSelSectionsPossible. Answers the status of the question.
    int32_t UpdateSectionData(TMessage* message, bool force);
    // After the caution (^0 the number of sections), each section of the selection is
    // cancelled; a query answers kPropSelSectionsPossible.
    int32_t CancelSection(TMessage* message);

    // Getting a target puts the selection at the front of its component's list; losing it
    // takes the selection out of the list and drops the focus view.
    void BeInTargetObj(CContextTarget* target) override;
    // Takes the selection out of its component's list of selections.
    void DisconnectFromOwner();
    // The component goes away before the selection: the selection no longer names it.
    void ComponentGone();
    // A change notice (kMsgSelChanged) sent by the selection's own component goes on to the
    // selection's context target, so that what shows the selection (menus, windows) follows;
    // notices of other senders are passed to the base (kStatusPassToBase).
    int32_t ForwardComponentNotice(TMessage* message);

    // kPropSelComponent and kPropSelComponentClass: the component as a token; kPropSelRefused is
    // refused; the path list and the description; the rest as a selection answers.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;

    // The component is asked first; then, once per selection, whether it is shared by the
    // container that shows it: a shared component is copied for that container and the change
    // cancelled (CCancelException), the undo history gone.
    int32_t WantChangeSelf(uint32_t notice, uint32_t flags) override;
    // A property change (SetData and change data) checks the change first unless its target is
    // a property token; then the selection's own handling goes on.
    int32_t CheckDataChange(TMessage* message, const TValue* target);
    // Copies the token's piece (the selection's own without one) to the clipboard: a part code
    // of another type than kTypeSelProperty throws 0x8003B018, a program without a
    // clipboard service 0x80041018, before anything is copied.
    int32_t DoCopy(TMessage* message, const TValue* target, int16_t cloneCode);
    // The piece the selection's own token names (the first of a list), false without one.
    bool SelectionPieceToken(TToken* out);
    // The copy of a piece to the clipboard: a new clipboard document for the piece's document
    // takes a clone of it (clone kind `kind`, 15 when 0), which becomes the clipboard's piece
    // and is kept though nothing shows it; the clipboard then holds that document. A failing
    // clone leaves the clipboard empty and is passed on. Answers the clone, no reference.
    static CObject* CopyPieceToScrap(const TToken& piece, int16_t kind, TMessage* message);
    // Whether the stored container number (and chain position) still name a container of the
    // component; number 0 is always valid.
    bool ValidateContainer();
    // Where the selection's container lies along a ruler (the ruler's orientation 1: vertical);
    // false with the neutral answer when nothing can be computed.
    bool RulerInfo(int16_t orientation, double* origin, float* length, double* scale,
                   bool* swapped);
    void SetContainerNumber(int16_t number, int16_t position);
    // The container that shows the selection becomes `number` (the container object stands
    // for it; null changes nothing) and, when given, `view` the focus view; with
    // `updateRulers` the sub-rulers follow a change. Answers whether either changed.
    bool SetContainer(CObject* container, int16_t number, CView* view, bool updateRulers);
    // The component view that shows the selection's container and chain position in the
    // selection's window (or in none), with a reference; else the component makes one (the
    // make-view message, for the container or for a window of its own). A refusal is thrown;
    // null when the component made none.
    CObject* AcquireView();
    // Another component view than `except` that shows the selection's container and chain
    // position in the selection's window (or in none), with a reference; null when there is none.
    CObject* AcquireExistingView(CObject* except);
    // The addresses of the containers around the focus view, innermost first, as the views
    // up from it answer them (only while the focus view has a window).
    void UpdateContChain();
    // The tokens of the chain's addresses, in order, in a list.
    void GetContTokens(TValueList* list);
    int32_t ContainerChainCount() const;

private:
    // The numbers of the selection's sections in `numbers`; the status of the question.
    int32_t SectionNumbers(std::vector<int32_t>* numbers);

    CMivoSel* nextSelection = nullptr; // the component's list of its selections
    bool leftForGood = false;          // told it leaves its target, and still on its stack
    CSubRuler* firstSubRuler = nullptr;
    CView* focusView = nullptr; // counted
    int16_t sharedCheck = 0;    // 0 not checked, 1 shared (copied first), 2 may change
    int16_t containerNumber = 0;
    int16_t chainPosition = 0;
    int16_t zeroOffsetSuppressed = 0;
    CObject* containerChain = nullptr; // an address list, owned; innermost container first
    bool componentGone = false;
};
