/*
 * Stacks a palette's sections one below another, keeps track of which are open, and closes some
 * when the height runs out. A showing of the view pairs its sub-views into sectionDict; until then
 * no tag names a section and property requests go to the base class. Changing a section's property
 * stores the state, shows or hides the content and marks the layout as not valid. Layout is two
 * steps that share closeList: Desires measures and chooses what to close, then LayoutTo closes
 * those contents and places the rest, so LayoutTo must follow a full Desires over the same
 * sub-views.
 */
#include "ui/palettes/formatting/formatting_palette_controller.h"

#include "components/commands/command.h"
#include "components/commands/prop_command.h"
#include "core/collections/property_dict.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_geometry.h"
#include "runtime/application/application.h"
#include "ui/views/controls/controls.h"
#include "ui/views/view.h"
#include "ui/views/view_iterator.h"

#include <algorithm>
#include <cmath>

TClass CFormattingPaletteController::sClass(kCFormattingPaletteControllerClassTag,
                                            kCViewBehaviorClassTag, 0,
                                            &CFormattingPaletteController::RegisterClass);

namespace {

// What a changed property answers.
constexpr int32_t kStatusDoneWithChange = 0x3C028;
// Layout modes of the measure: free, and as wide as given.
constexpr int8_t kModeFree = 1;
constexpr int8_t kModeFlow = 2;

constexpr float kMargin = kPaletteSectionMargin;

// Rounds to the nearest 1/65536 of a pixel, halves upwards: 3.0 gives 196608 and 1.5 gives 98304.
// The sum is done in double because a float's 24 significant bits could lose the added half.
Fixed ToFixed(float pixels) {
    return static_cast<Fixed>(std::floor(static_cast<double>(pixels) * 65536.0 + 0.5));
}

float ToPixels(Fixed value) {
    return static_cast<float>(value) / 65536.0f;
}

// Collects what a simple layout face reports.
class XSizeResults final : public Sorvex::ILayoutResults {
public:
    // Answers without counting: the object lives on Measure's stack, so AddRef and Release do
    // nothing and no caller may keep the pointer past CalcDesires.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        return iid == Sorvex::IID_ILayoutResults || iid == IID_IVLUnknown
                   ? static_cast<Sorvex::ILayoutResults*>(this)
                   : nullptr;
    }
    int32_t AddRef() override { return 1; }
    int32_t Release() override { return 1; }
    void SetMinimalSize(const Sorvex::TLayoutPoint& size) override {
        minimal = size;
        hasMinimal = true;
    }
    void SetMaximalSize(const Sorvex::TLayoutPoint& size) override {
        preferred = size;
        hasPreferred = true;
    }
    void SetBaseline(float) override {}
    void SetRectA(const Sorvex::TLayoutFrame&) override {}
    void SetRectB(const Sorvex::TLayoutFrame&) override {}
    void SetUserValue(uint32_t) override {}
    void SetExtraA(float, float, float, float) override {}
    void SetExtraB(float, float, float, float) override {}
    void MarkComputed(int32_t) override {}
    void SetExtraC(int32_t, int32_t, int32_t) override {}
    int8_t GetAxisValue(int32_t) override { return 0; }
    void SetLayoutData(IVLUnknown*) override {}
    IVLUnknown* AcquireLayoutData(const TGUID&) override { return nullptr; }

    Sorvex::TLayoutPoint minimal{}, preferred{};
    bool hasMinimal = false, hasPreferred = false;
};

} // namespace

CFormattingPaletteController::CFormattingPaletteController(CView* view, CPropertyDict* preferences_)
    : CViewBehavior(view), preferences(preferences_) {
    if (view) {
        AddTo(view);
        view->SetLayoutValidity(false);
    }
}

CFormattingPaletteController::~CFormattingPaletteController() {
    if (View()) Remove();
}

// Each face answered here is counted for the caller, who must release it. The casts choose which
// base's IVLUnknown is answered, as the object has several.
IVLUnknown* CFormattingPaletteController::AcquireInterface(const TGUID& iid) {
    if (iid == Sorvex::IID_IViewNotification) {
        AddRef();
        return static_cast<Sorvex::IViewNotification*>(this);
    }
    if (iid == Sorvex::IID_IComplexLayoutable) {
        AddRef();
        return static_cast<Sorvex::IComplexLayoutable*>(this);
    }
    return CViewBehavior::AcquireInterface(iid);
}

// May answer null, when no preferences were given and there is no application: sections then read
// as open and a change is not stored.
CPropertyDict* CFormattingPaletteController::Preferences() const {
    if (preferences) return preferences;
    return gApplication ? gApplication->UIPreferences() : nullptr;
}

// Positions count from 1 so that 0 can mean no section; sectionDict is indexed with the result
// minus 1. If a tag occurs twice, the first entry wins.
int32_t CFormattingPaletteController::SectionIndex(uint32_t tag) const {
    for (size_t i = 0; i < sectionDict.size(); ++i)
        if (sectionDict[i].first == tag) return static_cast<int32_t>(i + 1);
    return 0;
}

bool CFormattingPaletteController::IsOpen(uint32_t sectionTag) {
    CPropertyDict* dict = Preferences();
    TValue value;
    // A section whose state was never kept starts open.
    if (!dict || dict->GetDictProperty(sectionTag, &value) < 0 || value.IsEmpty()) return true;
    return value.GetBoolean();
}

void CFormattingPaletteController::SetOpen(uint32_t sectionTag, bool open) {
    const TValue state(kTypeBoolean, open ? 1 : 0);
    SetProperty(sectionTag, &state, nullptr);
}

int32_t CFormattingPaletteController::GetProperty(uint32_t tag, TValue* out,
                                                  const TValue* parameter, bool flag) {
    // Header commands set the states directly: they are no document's content.
    if (tag == kPropSetDirectly) return 0;
    if (!parameter && SectionIndex(tag) > 0) {
        if (out) out->AddToList(kTypeBoolean, IsOpen(tag) ? 1 : 0, true);
        return 0;
    }
    return CViewBehavior::GetProperty(tag, out, parameter, flag);
}

int32_t CFormattingPaletteController::SetProperty(uint32_t tag, const TValue* value,
                                                  const TValue* parameter) {
    const int32_t index = parameter ? 0 : SectionIndex(tag);
    if (index <= 0) return CViewBehavior::SetProperty(tag, value, parameter);
    const bool open = value && value->GetBoolean();
    // Closing any section clears the protection, so Desires may then close whichever content it
    // comes to.
    lastOpened = open ? index : 0;
    const TValue state(kTypeBoolean, open ? 1 : 0);
    // Stored before Changed is called, so whoever reads the property in answer gets the new state.
    if (CPropertyDict* dict = Preferences()) dict->SetDictProperty(tag, &state);
    CView* content = sectionDict[static_cast<size_t>(index - 1)].second;
    // Opened, the section's controls come on screen and show what is selected now.
    if (content) content->DispatchSetVisible(open);
    if (CView* view = View()) view->SetLayoutValidity(false);
    Changed(tag, true);
    // Comes last, since Relayout skips hidden contents and so needs the visibility set above.
    if (relayoutOnChange) Relayout();
    return kStatusDoneWithChange;
}

std::vector<CView*> CFormattingPaletteController::SubViewList() const {
    std::vector<CView*> views;
    CView* view = View();
    TViewIterator* it = view ? view->SubViews(0, nullptr) : nullptr;
    CView* sub = nullptr;
    while (it && it->PlusPlus(&sub))
        views.push_back(sub);
    if (it) it->Release();
    return views;
}

void CFormattingPaletteController::VisibilityWillChange(bool show) {
    if (!show) return;
    // Read afresh at each showing, since the dictionary holds uncounted pointers and the sub-views
    // may have changed. Five sub-views give three entries: the first two pairs, and the fifth
    // paired with itself.
    sectionDict.clear();
    const std::vector<CView*> views = SubViewList();
    for (size_t i = 0; i < views.size(); i += 2) {
        CView* header = views[i];
        // A header without content stands for its own content.
        CView* content = i + 1 < views.size() ? views[i + 1] : header;
        sectionDict.emplace_back(header->Tag(), content);
    }
    for (const auto& [tag, content] : sectionDict) {
        if (!IsOpen(tag) && content) content->DispatchSetVisible(false);
        // The headers show the states read.
        Changed(tag, true);
    }
}

// Searches depth first and stops at the first available command. A control that has a command
// decides for itself, and its sub-views are not looked at; one without a command is searched like
// any other view.
bool CFormattingPaletteController::OffersAvailableCommand(CView* view) {
    if (!view) return false;
    if (CObject::IsA(view, kCControlClassTag)) {
        auto* control = static_cast<CControl*>(view);
        if (CCommand* command = control->Command()) {
            try {
                return command->Available(control) != 0;
            } catch (CException* e) {
                // A command that cannot tell counts as not available.
                e->Release();
                return false;
            }
        }
    }
    TViewIterator* it = view->SubViews(0, nullptr);
    CView* sub = nullptr;
    bool found = false;
    while (!found && it && it->PlusPlus(&sub))
        found = OffersAvailableCommand(sub);
    if (it) it->Release();
    return found;
}

Sorvex::TLayoutPoint CFormattingPaletteController::Measure(CView* view, float width,
                                                           bool minimum) const {
    if (measure) return measure(view, width, minimum);
    // A view that measures itself answers through its own face (its aggregate's would hold
    // it at its current size).
    TempRef<Sorvex::ISimpleLayoutable> simple;
    // The cast yields a borrowed pointer, while TempRef releases what it holds, so a reference is
    // added first.
    if (auto* own = dynamic_cast<Sorvex::ISimpleLayoutable*>(view)) {
        own->AddRef();
        simple.Attach(own);
    }
    if (simple) {
        XSizeResults results;
        // Offers the full width and a free height, so the height that comes back is the one needed
        // at that width.
        simple->CalcDesires(kModeFlow, width, kModeFree, 0, 0, nullptr, !minimum, &results);
        // A preferred size that was not reported falls back to the minimal one; with neither, the
        // view's current size is used.
        if (!minimum && results.hasPreferred) return results.preferred;
        if (results.hasMinimal) return results.minimal;
    }
    return Sorvex::TLayoutPoint{ToPixels(view->Size().x), ToPixels(view->Size().y)};
}

// Adds up one margin above the stack and one after each visible sub-view. Headers of 20 and
// contents of 100 and 60 give 3 + 23 + 103 + 23 + 63 = 215. In a height of 150, closing the first
// content takes off 103 and leaves 112; if that section was opened last, only the second can go,
// and the answer is 152, still too tall.
Sorvex::TLayoutPoint CFormattingPaletteController::Desires(float width, float height,
                                                           bool minimumOnly) {
    const std::vector<CView*> views = SubViewList();
    std::vector<float> preferred(views.size(), 0);
    float maxWidth = 0;
    float total = 0;
    for (size_t i = 0; i < views.size(); ++i) {
        if (views[i]->IsHidden()) continue;
        const Sorvex::TLayoutPoint size = Measure(views[i], width - 2 * kMargin, minimumOnly);
        preferred[i] = size.y;
        maxWidth = std::max(maxWidth, size.x);
        total += size.y + kMargin;
    }
    maxWidth += 2 * kMargin;
    total += kMargin;
    // Returns before closeList is touched, so asking for the minimum between a full measure and
    // its layout keeps the choice already made.
    if (minimumOnly) return Sorvex::TLayoutPoint{maxWidth, total};
    closeList.clear();
    if (total > height) {
        // The content of the section opened last stays open whatever the room.
        int32_t protectedPosition = 0;
        if (lastOpened > 0 && lastOpened <= static_cast<int32_t>(sectionDict.size())) {
            CView* content = sectionDict[static_cast<size_t>(lastOpened - 1)].second;
            for (size_t i = 0; i < views.size(); ++i)
                if (views[i] == content) protectedPosition = static_cast<int32_t>(i + 1);
        }
        for (int pass = 0; pass < 2 && total > height; ++pass) {
            // Contents stand at the even positions; the first pass takes those whose controls
            // offer nothing that can be done now.
            for (size_t i = 1; i < views.size() && total > height; i += 2) {
                const auto position = static_cast<int32_t>(i + 1);
                if (views[i]->IsHidden() || position == protectedPosition) continue;
                // The second pass meets contents already chosen in the first; taking one again
                // would subtract its height twice.
                if (std::find(closeList.begin(), closeList.end(), position) != closeList.end())
                    continue;
                if (pass == 0 && OffersAvailableCommand(views[i])) continue;
                closeList.push_back(position);
                total -= preferred[i] + kMargin;
            }
        }
    }
    return Sorvex::TLayoutPoint{maxWidth, total};
}

void CFormattingPaletteController::LayoutTo(float width, float height) {
    (void)height;
    const std::vector<CView*> views = SubViewList();
    const float left = kMargin;
    const float right = width - kMargin;
    float top = kMargin;
    for (size_t i = 0; i < views.size(); ++i) {
        CView* sub = views[i];
        if (sub->IsHidden()) continue;
        const auto position = static_cast<int32_t>(i + 1);
        if (std::find(closeList.begin(), closeList.end(), position) != closeList.end()) {
            // Closed for want of room: the header shows it closed, and it stays closed.
            sub->DispatchSetVisible(false);
            // closeList holds only even positions, so i is at least 1 here and the sub-view before
            // is the content's header.
            const uint32_t headerTag = views[i - 1]->Tag();
            const TValue closed(kTypeBoolean, 0);
            // Written straight to the preferences: SetProperty would clear lastOpened and could
            // call Relayout from inside this loop.
            if (CPropertyDict* dict = Preferences()) dict->SetDictProperty(headerTag, &closed);
            Changed(headerTag, true);
            continue;
        }
        // Measured at the same width as in Desires, the full width less two margins, so the
        // heights agree with the total worked out there.
        const Sorvex::TLayoutPoint size = Measure(sub, right - left, false);
        sub->Resize(ToFixed(left), ToFixed(top), ToFixed(right), ToFixed(top + size.y), 0);
        top += size.y + kMargin;
    }
    closeList.clear();
    if (CView* view = View()) view->SetLayoutValidity(true);
}

// Does at once what CalcDesires and Layout do in turn, with the view's present size as the limit.
// LayoutTo uses up the list that Desires fills, so the two calls belong together.
Sorvex::TLayoutPoint CFormattingPaletteController::Relayout() {
    CView* view = View();
    if (!view) return Sorvex::TLayoutPoint{0, 0};
    const float width = ToPixels(view->Size().x);
    const float height = ToPixels(view->Size().y);
    const Sorvex::TLayoutPoint wanted = Desires(width, height, false);
    LayoutTo(width, height);
    view->InvalidateView(nullptr);
    return wanted;
}

bool CFormattingPaletteController::IsLayoutValid() {
    CView* view = View();
    return view && view->IsLayoutValid();
}

// The modes, flags, axis and session play no part. The minimum is worked out with no closing; only
// the preferred pass fills closeList, which the next Layout carries out.
void CFormattingPaletteController::CalcDesires(int8_t, float sizeH, int8_t, float sizeV, uint32_t,
                                               Sorvex::IAxisConstraints*, bool wantMaximal,
                                               Sorvex::ILayoutSession*,
                                               Sorvex::ILayoutResults* results) {
    const Sorvex::TLayoutPoint minimum = Desires(sizeH, sizeV, true);
    if (results) results->SetMinimalSize(minimum);
    if (!wantMaximal) return;
    const Sorvex::TLayoutPoint preferred = Desires(sizeH, sizeV, false);
    if (results) results->SetMaximalSize(preferred);
}

void CFormattingPaletteController::Layout(const Sorvex::TLayoutPoint& size, uint32_t,
                                          Sorvex::IAxisConstraints*, IVLUnknown*,
                                          Sorvex::ILayoutSession*) {
    LayoutTo(size.x, size.y);
}
