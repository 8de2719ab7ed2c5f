// CWinRadioBar: the desktop side of the framework's radio bar: a row of icon segments drawn as
// one push button divided into cells, of which one is chosen. A view behaviour without a native
// window: it keeps the items (an icon and a state each), lays the bar out, draws it, tracks a
// press and tells the bar's target which item was chosen. With a group size above 1 a segment
// stands for a group of items and each click on its chosen item moves on to the next of the
// group, round to the first.
#pragma once

#include "desktop/window_behaviors/joined_view_behavior.h"
#include "core/kernel/interface_impl.h"
#include "ui/views/controls/control_impl.h"

#include <cstdint>
#include <vector>

class ICommandPerform;
namespace Sorvex {
class ISorvexIconModel;
}

constexpr uint32_t kCWinRadioBarClassTag = 0x34B042;

class CWinRadioBar : public CJoinedViewBehavior {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CWinRadioBar(const CObject* bar, IVLUnknown* outer);
    ~CWinRadioBar() override;

    bool Init(CView* view, int16_t extraStates);
    void SetTarget(IVLUnknown* target, int32_t count);
    // A missing icon service is 0x80041018; an icon it cannot make leaves the item without one.
    void AddItem(const TResSpec* icon);
    void SetItemState(int32_t index, int16_t state);

    int32_t ItemCount() const { return static_cast<int32_t>(items.size()); }
    int32_t SegmentCount() const { return ItemCount() / groupSize; }
    int16_t ItemState(int32_t index) const; // 1-based; -1 outside
    int16_t GroupSize() const { return groupSize; }
    Fixed SegmentWidth() const;
    // The segment under a point of the view (-1: none).
    int32_t SegmentAt(const TPoint& where) const;
    // A click on segment s: the item chosen (its 1-based index), and the target told. Answers
    // 0 when nothing was chosen.
    int32_t Choose(int32_t segment);

    bool DesiredSizeSelf(TLayoutPB* request) override;
    void Draw(IFocus* focus, uint16_t pass) override;
    bool DoHitTest(TViewHitTest* hit, bool* isHit, bool* goOn, bool* handled) override;
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;

protected:
    IVLUnknown* OwnInterface(const TGUID& iid) override;

private:
    struct TItem {
        Sorvex::ISorvexIconModel* icon = nullptr; // counted
        int16_t itemState = 0;
        uint8_t pressed = 0;
    };
    // The item a segment shows: the first chosen one of its group, else its first.
    int32_t ShownItem(int32_t segment) const;
    void ReleaseItems();

    class XImpl final : public IRadioBarImpl {
    public:
        explicit XImpl(CWinRadioBar* b) : behavior(b) {}
        IVLUnknown* AcquireInterface(const TGUID& iid) override {
            return behavior->AcquireInterface(iid);
        }
        int32_t AddRef() override { return behavior->AddRef(); }
        int32_t Release() override { return behavior->Release(); }
        bool Init(CView* view, int32_t, int16_t extraStates, uintptr_t) override {
            return behavior->Init(view, extraStates);
        }
        void SetTarget(IVLUnknown* target, int32_t count) override {
            behavior->SetTarget(target, count);
        }
        void AddItem(const TResSpec* icon) override { behavior->AddItem(icon); }
        void SetItemState(int32_t index, int16_t state) override {
            behavior->SetItemState(index, state);
        }

    private:
        CWinRadioBar* behavior;
    };

    XImpl impl{this};
    ICommandPerform* target = nullptr; // counted
    std::vector<TItem> items;
    int16_t groupSize = 1;
    int16_t maxIconWidth = 0; // whole points
    int16_t hovered = -1;
};
