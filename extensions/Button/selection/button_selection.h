// CButtonSelection: the selection of a whole button in one window, made when the button is
// clicked with the selection modifier or selected by its token; the inspector, the menus and
// the property commands work on the button through it. The same class picks a button as a
// reference while a formula is edited elsewhere: made for a reference sink instead of a
// context target, it tells the sink of a reference to the button's value when the button is
// clicked.
#pragma once

#include "calc/reference/reference_sink.h"
#include "components/kernel/mivo_sel.h"

#include <cstdint>

class CButtonContents;

constexpr uint32_t kCButtonSelectionClassTag = 0x1D4D842;
// The priority a button answers when a selection of it is asked for.
constexpr int32_t kBtSelectionPriority = 40;
// The class of the selected objects, as a selection property.
constexpr uint32_t kPropBtSelKinds = 0x8787A;

class CButtonSelection : public CMivoSel {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A selection of the button in `target`, made in container `containerNumber` of `view`.
    CButtonSelection(CButtonContents* button, CContextTarget* target, int16_t containerNumber,
                     CView* view);
    // A selection that picks the button as a reference for the sink (counted).
    CButtonSelection(CButtonContents* button, int16_t containerNumber, CView* view,
                     RAVudoro::IReferenceSink* sink);
    CButtonSelection(const RItem& item, TClassInstanceSize size);
    ~CButtonSelection() override;

    CButtonContents* Button() const;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    void Notify(int32_t code, uint16_t flags, int32_t kind, CSelection* other) override;
    void GetSelectionToken(TValue* out) override;
    // A change of the button goes on to the context target; others are passed on.
    int32_t ChangedNotification(TMessage* message);

    // Reference picking: whether a click in the view is this selection's (a view of its
    // button), and the click, which hands the sink the button's value.
    bool AcceptMouse(CView* view) const;
    int32_t PickReference(CView* view);
    RAVudoro::IReferenceSink* Sink() const { return sink; }

private:
    // The selection's face to reference picking.
    class XReferenceTracker final : public RAVudoro::IReferenceTracker {
    public:
        explicit XReferenceTracker(CButtonSelection* owner) : owner(owner) {}
        IVLUnknown* AcquireInterface(const TGUID& iid) override;
        int32_t AddRef() override;
        int32_t Release() override;
        int32_t TrackMouse(CView* view, const TPoint& point, uint8_t modifiers) override;
        void EndTracking() override {}

    private:
        CButtonSelection* owner;
    };

    XReferenceTracker tracker{this};
    RAVudoro::IReferenceSink* sink = nullptr; // counted
};

// The button's side of reference picking: a tracker for a sink (one reference), or null for an
// aggregated button.
RAVudoro::IReferenceTrackerFactory* MakeButtonReferenceTrackerFactory(CButtonContents* button);
