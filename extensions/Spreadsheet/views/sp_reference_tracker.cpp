#include "extensions/Spreadsheet/views/sp_reference_tracker.h"

#include "core/kernel/temp_ref.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/Spreadsheet/views/sp_view.h"

namespace {

// One interface, counted, deleted at its last release.
template <class Interface>
class TCountedInterface : public Interface {
public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid != IID_IVLUnknown && iid != InterfaceIdOf(TInterfaceTag<Interface>()))
            return nullptr;
        AddRef();
        return this;
    }
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override {
        if (--refCount > 0) return refCount;
        delete this;
        return 0;
    }

protected:
    TCountedInterface() = default;
    virtual ~TCountedInterface() = default;

private:
    int32_t refCount = 1;
};

class XSpReferenceTracker final : public TCountedInterface<RAVudoro::IReferenceTracker> {
public:
    // The sheet pointed at is the one of the view pressed (any document's): a tracker keeps
    // none of its own.
    explicit XSpReferenceTracker(RAVudoro::IReferenceSink* sink) : sink(sink) { sink->AddRef(); }
    XSpReferenceTracker(const XSpReferenceTracker&) = delete;
    XSpReferenceTracker& operator=(const XSpReferenceTracker&) = delete;

    int32_t TrackMouse(CView* view, const TPoint& point, uint8_t modifiers) override {
        if (!sink || !CObject::IsA(view, kCSpViewClassTag)) return 0;
        auto* sheetView = static_cast<CSpView*>(view);
        // The press may be in a sheet of another document: the reference is to the cells of
        // the sheet pointed at, and the sink writes it as one into that document.
        CSpContents* pointed = sheetView->Sheet();
        if (!pointed) return 0;
        // A pointing selection of its own for each press: it tells the sink as it grows.
        TempRef<CSpSelection> pointing(
            new CSpSelection(pointed, pointed, sheetView->ContainerIndex(), sheetView->PaneFrame(),
                             sheetView->PaneNumber(), sink));
        pointing->SetFocusView(sheetView);
        return pointing->PointAtCells(sheetView, 0, point, modifiers, nullptr);
    }
    void EndTracking() override {
        if (sink) sink->Release();
        sink = nullptr;
    }

private:
    ~XSpReferenceTracker() override { EndTracking(); }
    RAVudoro::IReferenceSink* sink; // counted until tracking ends
};

class XSpReferenceTrackerFactory final
    : public TCountedInterface<RAVudoro::IReferenceTrackerFactory> {
public:
    XSpReferenceTrackerFactory() = default;
    XSpReferenceTrackerFactory(const XSpReferenceTrackerFactory&) = delete;
    XSpReferenceTrackerFactory& operator=(const XSpReferenceTrackerFactory&) = delete;
    RAVudoro::IReferenceTracker* AcquireReferenceTracker(RAVudoro::IReferenceSink* sink) override {
        return sink ? new XSpReferenceTracker(sink) : nullptr;
    }

private:
    ~XSpReferenceTrackerFactory() override = default;
};

} // namespace

RAVudoro::IReferenceTrackerFactory* MakeSpReferenceTrackerFactory(CSpContents* sheet) {
    return sheet ? new XSpReferenceTrackerFactory : nullptr;
}
