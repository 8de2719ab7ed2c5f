// CMivoSel: the selection inside one component (text, drawing, sheet, ...), as shown in one of
// the component's containers. Every component kind derives its own selection from it. It adds
// to the selection the link to its component (in the component's list of selections), the
// container slot that shows it, the focus view in which the user works and the chain of
// containers around that view.
//
// This form keeps the fields, the focus view, the component's list of selections and the
// component-level properties; the sub-rulers, reveal, copy, the shared-component check and the
// section messages come with the views and rulers.
#pragma once

#include "core/kernel/identifier.h"
#include "runtime/application/selections/selection.h"

#include <cstdint>

class CMivoComponent;
class CSubRuler;
class CView;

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
    int16_t SharedCheck() const { return sharedCheck; }
    CView* FocusView() const { return focusView; }

    // Takes another focus view (referenced; the old one is released); false when it is the
    // same one.
    virtual bool SetFocusView(CView* view);
    // Every view of the component checks its hilite; none here yet.
    virtual void CheckHilite() {}
    // Component selections install the sub-rulers of their kind; none here.
    virtual void InstallSubRulers(CObject* /*ruler*/) {}

    // Getting a target puts the selection at the front of its component's list; losing it
    // takes the selection out of the list and drops the focus view.
    void BeInTargetObj(CContextTarget* target) override;
    // Takes the selection out of its component's list of selections.
    void DisconnectFromOwner();
    // The component goes away before the selection: the selection no longer names it.
    void ComponentGone();

    // kPropSelComponent and kPropSelComponentClass: the component as a token; kPropSelRefused is
    // refused; the rest as a selection answers.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;

private:
    CMivoSel* nextSelection = nullptr;                   // the component's list of its selections
    [[maybe_unused]] CSubRuler* firstSubRuler = nullptr; // none are installed yet
    CView* focusView = nullptr;                          // counted
    int16_t sharedCheck = 0; // 0 not checked, 1 shared (copied first), 2 may change
    int16_t containerNumber = 0;
    int16_t chainPosition = 0;
    CObject* containerChain = nullptr; // an address list, owned; innermost container first
    bool componentGone = false;
};
