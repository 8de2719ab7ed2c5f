// CFormattingPaletteController: the behaviour of the formatting palette's content view. The
// view's sub-views are sections taken in pairs, a header (whose view tag names the section)
// followed by the section's content. The controller answers and changes each section's open
// state as a property under the header's tag (kept in the application's user-interface
// preferences, so the header controls can target it), hides closed contents, stacks the open
// ones, and closes sections by itself when the palette is too short for all of them: first
// those whose controls offer no available command, then any other, never the one the user
// opened last, in at most two passes.
#pragma once

#include "core/layout/layout_interfaces.h"
#include "ui/views/view_behavior.h"
#include "core/services/view_notification.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class CPropertyDict;

constexpr uint32_t kCFormattingPaletteControllerClassTag = 0x17FF042;
// The margin around and the gap between the sections, in pixels.
constexpr float kPaletteSectionMargin = 3.0f;

class CFormattingPaletteController : public CViewBehavior,
                                     public Sorvex::IViewNotification,
                                     public Sorvex::IComplexLayoutable {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // The size a sub-view asks for at a width (its minimum when `minimum`).
    using TMeasure = std::function<Sorvex::TLayoutPoint(CView* view, float width, bool minimum)>;

    // Becomes a behaviour of the view. `preferences` (not counted) keeps the open states: the
    // application's user-interface preferences when null.
    CFormattingPaletteController(CView* view, CPropertyDict* preferences = nullptr);
    ~CFormattingPaletteController() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return CObject::AddRef(); }
    int32_t Release() override { return CObject::Release(); }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    // IViewNotification: a showing of the view reads the sections and their open states.
    void VisibilityWillChange(bool show) override;
    void SubViewNotification(int32_t, CView*) override {}

    // IComplexLayoutable. Without a session the sub-views are measured by the controller's
    // measure (their own layout face, else their current size).
    bool IsLayoutValid() override;
    void CalcDesires(int8_t kindH, float sizeH, int8_t kindV, float sizeV, uint32_t flags,
                     Sorvex::IAxisConstraints* axis, bool wantMaximal,
                     Sorvex::ILayoutSession* session, Sorvex::ILayoutResults* results) override;
    void Layout(const Sorvex::TLayoutPoint& size, uint32_t flags, Sorvex::IAxisConstraints* axis,
                IVLUnknown* layoutData, Sorvex::ILayoutSession* session) override;

    // Measures, closes what does not fit and lays the sections out in the view's size; answers
    // the preferred size of what stays open.
    Sorvex::TLayoutPoint Relayout();
    // The preferred size in a size: fills the close list (the positions the next layout
    // closes). With `minimumOnly` only the sum of the minimum sizes.
    Sorvex::TLayoutPoint Desires(float width, float height, bool minimumOnly);
    void LayoutTo(float width, float height);

    bool IsOpen(uint32_t sectionTag);
    void SetOpen(uint32_t sectionTag, bool open);
    void SetMeasure(TMeasure measure_) { measure = std::move(measure_); }
    // The palette lays its sections out again after each change of an open state.
    void SetRelayoutOnChange(bool on) { relayoutOnChange = on; }
    const std::vector<int32_t>& CloseList() const { return closeList; }
    int32_t LastOpened() const { return lastOpened; }
    // Whether any control in the view's tree has an available command.
    static bool OffersAvailableCommand(CView* view);

private:
    CPropertyDict* Preferences() const;
    // The 1-based dictionary index of the section, 0 when the tag names none.
    int32_t SectionIndex(uint32_t tag) const;
    // The sub-views in order (not counted).
    std::vector<CView*> SubViewList() const;
    Sorvex::TLayoutPoint Measure(CView* view, float width, bool minimum) const;

    CPropertyDict* preferences = nullptr;                 // not counted
    std::vector<std::pair<uint32_t, CView*>> sectionDict; // header tag -> content (not counted)
    int32_t lastOpened = 0;
    std::vector<int32_t> closeList;
    TMeasure measure;
    bool relayoutOnChange = false;
};
