// The static texts: the label that draws its text itself, and its clickable sibling.
#include "ui/views/controls/click_text.h"
#include "ui/views/controls/coloured_text.h"
#include "ui/views/controls/controls.h"
#include "ui/views/controls/static_text_wrap.h"

#include "components/commands/command.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/dictionaries/tagged_access.h"
#include "core/strings/str.h"
#include "core/templates/constructor_service.h"
#include "components/commands/command_target.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/style.h"
#include "graphics/values/text_style_data.h"
#include "core/layout/layout_interfaces.h"
#include "ui/views/layout/layouter.h"
#include "ui/scripts/script.h"
#include "ui/views/panels/panel.h"
#include "ui/views/view_hit_test.h"
#include "ui/views/windows/window.h"

#include <algorithm>

TClass CStaticText::sClass(kCStaticTextClassTag, kCControlClassTag, 0, &CStaticText::RegisterClass);
TClass CClickCmdStaticText::sClass(kCClickCmdStaticTextClassTag, kCControlClassTag, 0,
                                   &CClickCmdStaticText::RegisterClass);

namespace {

// A text without one wants at least this wide (16.16 points).
constexpr Fixed kEmptyTextWidth = 3 << 16;
// One point is 65536 units of the 16.16 format, so its low 16 bits are the fraction of a point.
constexpr Fixed kOnePoint = 1 << 16;
// The width in characters of an entry-sized text without its command's answer.
constexpr int32_t kEntryWidthInChars = 10;
// The command's width in characters of its entry field.
constexpr uint32_t kPropCommandWidthInChars = 0x6A15A;
// How far a label's view shape reaches past its extent.
constexpr Fixed kLabelShapeMargin = 2 << 16;
// The width kind of a layout request that fixes the width.
constexpr int32_t kWidthKindFixed = 2;

// Up to the next whole point.
Fixed WholePointsUp(Fixed value) {
    // Adding 65535 and clearing the low 16 bits turns 1.5 points (0x18000) into 2 (0x20000) and
    // leaves whole points alone. The sum is made in 64 bits and limited to INT32_MAX, since
    // rounding up near the top would otherwise turn negative.
    return static_cast<Fixed>(std::min<int64_t>(
        INT32_MAX, (static_cast<int64_t>(value) + kOnePoint - 1) & ~int64_t{kOnePoint - 1}));
}

// The command's width in characters (property 0x6A15A), 10 without a command or an answer.
int32_t CommandWidthInChars(CCommand* command) {
    if (!command) return kEntryWidthInChars;
    // A failing status, an empty answer, a width of zero or less and an exception all fall back to
    // 10 characters, so measuring never fails on account of the command.
    try {
        TValue width;
        if (command->GetProperty(kPropCommandWidthInChars, &width, nullptr, false) < 0 ||
            width.IsEmpty())
            return kEntryWidthInChars;
        const int32_t chars = width.GetInt32();
        return chars > 0 ? chars : kEntryWidthInChars;
    } catch (CException* x) {
        x->Release();
        return kEntryWidthInChars;
    }
}

// Up to the next whole point, in either sign.
Fixed CeilPoint(Fixed value) {
    // The arithmetic shift rounds towards the larger value for negatives too: -1.5 points becomes
    // -1, and 1.25 becomes 2.
    return static_cast<Fixed>(((static_cast<int64_t>(value) + kOnePoint - 1) >> 16) << 16);
}

// What a label's sizes are measured in: its style's line height and leading and the character
// width that widths in characters count, from the style's character metric (its height, its
// depth below the baseline and its widest character). A style whose font gives no metric
// measures with the wrapper's fallback metrics.
struct TLabelMetrics {
    Fixed lineHeight = Sorvex::kWrapFallbackLineHeight;
    Fixed leading = 0;
    Fixed charWidth = Sorvex::kWrapFallbackCharWidth;
};

TLabelMetrics LabelMetrics(TStyleData* style, int16_t justification) {
    TLabelMetrics m;
    // An empty text is enough to ask the wrapper for its line height, which stands when there is
    // no style or its metric cannot be had.
    Sorvex::TStaticTextWrap probe(CStr(), style, true, justification);
    m.lineHeight = probe.LineHeight();
    if (!style) return m;
    TCharStyleMetric metric;
    try {
        RStyle(style).CharStyleMetric(&metric);
    } catch (CException* x) {
        x->Release();
        return m;
    }
    const Fixed height = metric.values[kMetricHeight];
    const Fixed depth = metric.values[kMetricDepth];
    if (height > 0) {
        m.lineHeight = CeilPoint(height);
        // The leading is what rounding the parts separately adds over rounding the whole. Height
        // 12.5 with depth 3.3 gives 4 + 10 - 13, one point; height 12 with depth 3 gives none.
        m.leading = CeilPoint(depth) + CeilPoint(height - depth) - CeilPoint(height);
    }
    if (metric.values[kMetricMaximumWidth] > 0) m.charWidth = metric.values[kMetricMaximumWidth];
    return m;
}

// A count of units in 16.16, held below the largest value.
Fixed Times(int32_t count, Fixed unit) {
    // The product is formed in 64 bits before it is limited: 10 characters of 7 points give 70
    // points, while a huge count stops at the end of the range instead of wrapping round.
    return static_cast<Fixed>(
        std::clamp<int64_t>(int64_t{count} * unit, int64_t{INT32_MIN}, int64_t{INT32_MAX}));
}
// Drawing needs of the static texts: the pass 0x4000, without double buffering.
constexpr uint16_t kStaticTextDrawNeeds = 0x44;

// An object of another class gives null, so a wrongly typed template element is treated like a
// missing one instead of being cast blindly.
CView* ViewOf(CObject* o) {
    return CObject::IsA(o, kCViewClassTag) ? static_cast<CView*>(o) : nullptr;
}

CScript* ScriptOf(CObject* o) {
    return CObject::IsA(o, kCScriptClassTag) ? static_cast<CScript*>(o) : nullptr;
}

CCommand* CommandOf(CObject* o) {
    return CObject::IsA(o, kCCommandClassTag) ? static_cast<CCommand*>(o) : nullptr;
}

// A copy of a non-empty text, or null.
CStr* CopyText(const CStr* text) {
    // Empty and null both become null, so the text and template slots have one form for having
    // nothing, and tests of the pointer suffice.
    if (!text || text->IsEmpty()) return nullptr;
    return CStr::Create(*text);
}

// Takes over the caller's reference to the new value and adds none. The old value is released
// first, so the caller must hold a reference of its own to what it passes; null just empties the
// slot.
void Assign(CStr** slot, CStr* value) {
    if (*slot) (*slot)->Release();
    *slot = value;
}

// The record form of the template windows (the alerts): title, tag and frame of their own.
bool IsTemplateRecord(TMessage* m) {
    // No message counts as the record form, and so does one with none of these five elements;
    // finding a single one rules it out.
    if (!m) return true;
    for (uint32_t tag : {0x6501Au, 0x7D01Au, 0x6A02Au, 0x71047u, 0x7114Au})
        if (TempRef<TValue> v{m->LookupElement(tag)}) return false;
    return true;
}

// Chooses between two ways of making a label. A plain template record fills a default label
// through its template values; a message with any of the elements tested above goes to the full
// constructor, value by value.
CObject* MakeStaticTextFromFrame(uintptr_t argument) {
    auto* m = reinterpret_cast<TMessage*>(argument);
    if (TMessage* record = ConstructionRecord(m);
        record && IsTemplateRecord(m) && IsTemplateRecord(record)) {
        TempRef<CStaticText> text(new CStaticText);
        text->TakeTemplateValues(record);
        // The record's title is the text shown.
        if (!text->Title().IsEmpty()) {
            // The title is copied first, and the pointer form of SetText changes just the shown
            // text, leaving the title as the record gave it.
            TempRef<CStr> shown(CStr::Create(text->Title()));
            text->SetText(shown.Get());
        }
        return text.Forget();
    }
    TRect frame;
    const bool hasFrame = TemplateRect(m, kElemCtlFrame, &frame);
    TempRef<CStr> title(AcquireTemplateText(m, kElemCtlTitle));
    return new CStaticText(
        TemplateObject(m, kElemCtlOwner), ViewOf(TemplateObject(m, kElemCtlParent)),
        hasFrame ? &frame : nullptr, static_cast<uint32_t>(TemplateElement(m, kElemCtlViewTag, 0)),
        static_cast<uint32_t>(TemplateElement(m, kElemCtlCommandTag, 0)),
        TemplateObject(m, kElemCtlCommandTarget), ScriptOf(TemplateObject(m, kElemCtlScript)),
        title.Get(), static_cast<int16_t>(TemplateElement(m, kElemCtlTextStyle, 0)),
        static_cast<int16_t>(TemplateElement(m, kElemCtlJustification, 0)),
        static_cast<int16_t>(TemplateElement(m, kElemCtlLines, 0)),
        static_cast<int16_t>(TemplateElement(m, kElemCtlWidthInChars, 0)),
        static_cast<uint16_t>(TemplateElement(m, kElemCtlControlFlags, 0)),
        static_cast<uint16_t>(TemplateElement(m, kElemCtlViewFlags, 0)), ConstructionRecord(m));
}

CObject* MakePlainStaticText(uintptr_t argument) {
    auto* m = reinterpret_cast<TMessage*>(argument);
    TRect frame;
    const bool hasFrame = TemplateRect(m, kElemCtlFrame, &frame);
    TempRef<CStr> title(AcquireTemplateText(m, kElemCtlTitle));
    return new CStaticText(
        TemplateObject(m, kElemCtlOwner), ViewOf(TemplateObject(m, kElemCtlParent)),
        hasFrame ? &frame : nullptr, static_cast<uint32_t>(TemplateElement(m, kElemCtlViewTag, 0)),
        title.Get(), static_cast<int16_t>(TemplateElement(m, kElemCtlTextStyle, 0)),
        static_cast<int16_t>(TemplateElement(m, kElemCtlJustification, 0)),
        static_cast<uint16_t>(TemplateElement(m, kElemCtlControlFlags, 0)),
        static_cast<uint16_t>(TemplateElement(m, kElemCtlViewFlags, 0)));
}

CObject* MakeCommandStaticText(uintptr_t argument) {
    auto* m = reinterpret_cast<TMessage*>(argument);
    // An absent line count means 1 here but 0 in the frame form. One line is measured free and
    // drawn as a single line; 0 lets the text wrap at the width the label has.
    return new CStaticText(TemplateObject(m, kElemCtlOwner),
                           ViewOf(TemplateObject(m, kElemCtlParent)),
                           CommandOf(TemplateObject(m, kElemCtlCommand)),
                           static_cast<int16_t>(TemplateElement(m, kElemCtlJustification, 0)),
                           static_cast<int16_t>(TemplateElement(m, kElemCtlLines, 1)),
                           static_cast<int16_t>(TemplateElement(m, kElemCtlWidthInChars, 0)),
                           static_cast<uint16_t>(TemplateElement(m, kElemCtlControlFlags, 0)),
                           static_cast<uint16_t>(TemplateElement(m, kElemCtlViewFlags, 0)));
}

CObject* MakeFrameClickText(uintptr_t argument) {
    auto* m = reinterpret_cast<TMessage*>(argument);
    TRect frame;
    const bool hasFrame = TemplateRect(m, kElemCtlFrame, &frame);
    TempRef<CStr> title(AcquireTemplateText(m, kElemCtlTitle));
    return new CClickCmdStaticText(
        TemplateObject(m, kElemCtlOwner), ViewOf(TemplateObject(m, kElemCtlParent)),
        hasFrame ? &frame : nullptr, static_cast<uint32_t>(TemplateElement(m, kElemCtlViewTag, 0)),
        static_cast<uint32_t>(TemplateElement(m, kElemCtlCommandTag, 0)),
        TemplateObject(m, kElemCtlCommandTarget), ScriptOf(TemplateObject(m, kElemCtlScript)),
        title.Get(), static_cast<int16_t>(TemplateElement(m, kElemCtlTextStyle, 0)),
        static_cast<int16_t>(TemplateElement(m, kElemCtlJustification, 0)),
        static_cast<int16_t>(TemplateElement(m, kElemCtlLines, 0)),
        static_cast<int16_t>(TemplateElement(m, kElemCtlWidthInChars, 0)),
        static_cast<uint32_t>(TemplateElement(m, kElemClickHitTag, 0)),
        static_cast<uint16_t>(TemplateElement(m, kElemClickFlags, 0)),
        static_cast<uint16_t>(TemplateElement(m, kElemCtlControlFlags, 0)),
        static_cast<uint16_t>(TemplateElement(m, kElemCtlViewFlags, 0)), ConstructionRecord(m));
}

CObject* MakeCommandClickText(uintptr_t argument) {
    auto* m = reinterpret_cast<TMessage*>(argument);
    // As for the label made from a command, a missing line count means one line, so the text is
    // measured without wrapping.
    return new CClickCmdStaticText(
        TemplateObject(m, kElemCtlOwner), ViewOf(TemplateObject(m, kElemCtlParent)),
        CommandOf(TemplateObject(m, kElemCtlCommand)),
        static_cast<int16_t>(TemplateElement(m, kElemCtlJustification, 0)),
        static_cast<int16_t>(TemplateElement(m, kElemCtlLines, 1)),
        static_cast<int16_t>(TemplateElement(m, kElemCtlWidthInChars, 0)),
        static_cast<uint32_t>(TemplateElement(m, kElemClickHitTag, 0)),
        static_cast<uint16_t>(TemplateElement(m, kElemClickFlags, 0)),
        static_cast<uint16_t>(TemplateElement(m, kElemCtlControlFlags, 0)),
        static_cast<uint16_t>(TemplateElement(m, kElemCtlViewFlags, 0)));
}

// The text style of a label made for a command: the control text style in the palettes and
// the frame, else the user-interface style 1.
int16_t CommandTextStyle(CView* parent) {
    // Without a parent, or in a window of another class, the window kind cannot be asked and style
    // 1 is used. The parent is therefore needed at construction, before the control is added to
    // it.
    CView* window = parent ? parent->GetWindow() : nullptr;
    if (CObject::IsA(window, kCWindowClassTag) &&
        WindowKindTakesControlStyle(static_cast<CWindow*>(window)->Kind()))
        return kControlTextStyleIndex;
    return 1;
}

} // namespace

// ---- CStaticText ----

// The label's measure for the layout service: its desired size as the wanted and the preferred
// size, and its baseline. It counts on the label.
class CStaticText::XLayoutable final : public Sorvex::ISimpleLayoutable {
public:
    explicit XLayoutable(CStaticText* c) : control(c) {}
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override;
    int32_t Release() override;
    void CalcDesires(int8_t kindH, float sizeH, int8_t kindV, float sizeV, uint32_t flags,
                     Sorvex::IAxisConstraints* axis, bool wantMaximal,
                     Sorvex::ILayoutResults* results) override;

private:
    // Not counted by itself: the label owns this object and deletes it in its destructor, so the
    // pointer is valid for as long as the object exists.
    CStaticText* control;
};

// Three construction tags lead to this one class, each with its own maker, because the three
// messages carry different elements.
void CStaticText::RegisterClass() {
    EnterControlMaker(kCStaticTextClassTag, &MakeStaticTextFromFrame);
    EnterControlMaker(kStaticTextPlainConstructor, &MakePlainStaticText);
    EnterControlMaker(kStaticTextCommandConstructor, &MakeCommandStaticText);
}

// Used by the record path, which fills in frame, title and the rest afterwards; it has neither
// text nor parent yet.
CStaticText::CStaticText(const CObject* owner) : CControl(owner) {
    DeclareHINeeds(kStaticTextDrawNeeds, 0);
}

// A text style of 0 becomes style 1 and clipping is always switched on. The parent is not given to
// the base but joined at the end, when text and drawing needs are in place.
CStaticText::CStaticText(const CObject* owner, CView* parent, const TRect* frame, uint32_t viewTag,
                         const CStr* t, int16_t textStyle, int16_t j, uint16_t controlFlags,
                         uint16_t viewFlags)
    : CControl(owner, nullptr, frame, viewTag, 0, nullptr, nullptr, textStyle ? textStyle : 1,
               controlFlags, static_cast<uint16_t>(viewFlags | kViewFlagClip)),
      justification(j) {
    // The control flag decides the slot: a template is kept as a pattern for SetText to fill, so
    // nothing is shown from it until a setup, while an ordinary text is shown as given.
    if (CStr* copy = CopyText(t)) {
        if (controlFlags & kControlTemplateText)
            templ = copy;
        else
            text = copy;
    }
    DeclareHINeeds(kStaticTextDrawNeeds, 0);
    if (parent) parent->AddSubView(this, nullptr, 0);
}

CStaticText::CStaticText(const CObject* owner, CView* parent, const TRect* frame, uint32_t viewTag,
                         uint32_t commandTag, CObject* commandTarget, CScript* script,
                         const CStr* t, int16_t textStyle, int16_t j, int16_t l, int16_t w,
                         uint16_t controlFlags, uint16_t viewFlags, TMessage* message)
    : CControl(owner, nullptr, frame, viewTag, 0, nullptr, script, textStyle ? textStyle : 1,
               controlFlags, static_cast<uint16_t>(viewFlags | kViewFlagClip)),
      justification(j), lines(l), widthInChars(w) {
    linesFromText = lines == -1 ? 1 : 0;
    if (CStr* copy = CopyText(t)) {
        if (controlFlags & kControlTemplateText)
            templ = copy;
        else
            text = copy;
    }
    // The command is made before the label enters its parent, so a setup started from there
    // already finds it.
    MakeCommand(nullptr, commandTag, commandTarget, message);
    DeclareHINeeds(kStaticTextDrawNeeds, 0);
    if (parent) parent->AddSubView(this, nullptr, 0);
}

// Takes no text: the first setup fetches it from the command. The text style depends on the kind
// of window the parent stands in.
CStaticText::CStaticText(const CObject* owner, CView* parent, CCommand* command, int16_t j,
                         int16_t l, int16_t w, uint16_t controlFlags, uint16_t viewFlags)
    : CControl(owner, nullptr, nullptr, 0, 0, nullptr, nullptr, CommandTextStyle(parent),
               controlFlags, static_cast<uint16_t>(viewFlags | kViewFlagClip)),
      justification(j), lines(l), widthInChars(w) {
    linesFromText = lines == -1 ? 1 : 0;
    if (command) SetCommand(command);
    DeclareHINeeds(kStaticTextDrawNeeds, 0);
    if (parent) parent->AddSubView(this, nullptr, 0);
}

CStaticText::~CStaticText() {
    // The layout object counts on the label, so no separate count can be left on it once the label
    // is being destroyed; it is null when no layout ever asked.
    delete layoutable;
    Assign(&text, nullptr);
    Assign(&templ, nullptr);
}

// Changes title and shown text together, whereas the pointer form leaves the title alone.
void CStaticText::SetText(const CStr& t) {
    SetTitle(t);
    SetText(&t);
}

// Answers a shared empty string when there is no text, so the reference can be used at once; the
// next change of text may release what it refers to.
const CStr& CStaticText::Text() const {
    static const CStr kEmpty;
    return text ? *text : kEmpty;
}

// The caller gets a reference of its own to release, or null when there is no text.
const CStr* CStaticText::AcquireText() const {
    if (text) text->AddRef();
    return text;
}

// Fills the parameters of a text in place. A command's target takes precedence over the panel's,
// and with neither the text stays untouched. The object is reported back only when the filling
// succeeded, so that the caller can observe it.
void CStaticText::FillParams(CStr* target, CObject** filledFrom) {
    *filledFrom = nullptr;
    if (CCommand* command = Command()) {
        CObject* object = command->Target().object;
        if (target->ProcessParams(nullptr, object, command->Target().token, 0))
            *filledFrom = object;
        return;
    }
    CObject* object = nullptr;
    if (CPanel* panel = Panel()) {
        TTarget t;
        panel->GetPanelTarget(&t);
        object = t.object;
        if (target->ProcessParams(nullptr, object, t.token, 0) && object) *filledFrom = object;
    }
}

// Works out the text to show, compares it with the present one and redraws only on a difference.
// The answer is kStatusChanged after a change and 0 otherwise; an empty text is treated as null
// throughout.
int32_t CStaticText::SetText(const CStr* given) {
    if (given && given->IsEmpty()) given = nullptr;
    TempRef<CStr> result;
    if (ControlFlags() & kControlTemplateText) {
        // A stored template wins and takes the given text as its first parameter. Without one the
        // given text is itself the template, filled once; with neither the result is empty and the
        // label loses its text.
        CStr* source = templ ? templ : (given ? const_cast<CStr*>(given) : nullptr);
        if (source) {
            result.Attach(CStr::Create(*source));
            if (templ && given) result->ReplaceParam(given, 1);
            CObject* from = nullptr;
            FillParams(result.Get(), &from);
            // The label observes at most one object, the first that filled its parameters. With a
            // command it observes none, since setup asks the command for the text.
            if (from && !observing && !Command()) {
                observing = 1;
                from->AddObserver(this);
            }
            // The text has been filled and no pattern is stored, so later texts are taken as
            // ordinary ones.
            if (!templ) SetControlFlags(ControlFlags() & ~kControlTemplateText);
        }
    } else if (given) {
        result.Attach(CStr::Create(*given));
    }
    // Filling can leave nothing over; reducing that to null keeps the comparison below to its two
    // cases.
    CStr* now = result.Get();
    if (now && now->IsEmpty()) now = nullptr;
    const bool same = (!now && !text) || (now && text && now->Equal(*text, 0));
    // Stopping here matters during layout: measuring runs a setup, which sets the text again, and
    // an unchanged text must not mark the layout dirty once more.
    if (same) return 0;
    // The temporary holder releases its own reference at the end, and Assign keeps one without
    // adding it, so the slot needs this extra count.
    if (now) now->AddRef();
    Assign(&text, now);
    Update();
    // A new text can change the desired size, but only a flexible view is laid out again, and not
    // one that forbids setup during layout.
    if ((ViewFlags() & kViewFlagsFlexible) && !(ControlFlags() & kControlNoLayoutSetup))
        MarkLayoutDirty();
    return kStatusChanged;
}

void CStaticText::Update() {
    ++redraws;
    // Without a focus there is nothing to invalidate and only the counter moves.
    if (IFocus* focus = Focus(0)) {
        InvalidateView(focus);
        focus->Release();
    }
}

// Brings the shown text up to date. With a command the text and the availability both come from
// it; otherwise parameters are filled anew from the panel's target and the setup script runs.
void CStaticText::Setup(uint16_t flags) {
    CControl::Setup(flags);
    CCommand* command = Command();
    if (command) {
        if (command->Available(this) > 0) {
            TValue value;
            CCommand::TCommandInfo info;
            info.value = &value;
            command->GetInfo(this, &info);
            // Coloured text goes through SetValue, which separates the colour from the string. An
            // untyped value clears the label, so an old text does not linger.
            if (value.Type() == kTypeColouredText) {
                SetValue(&value, nullptr);
            } else if (value.Type() != 0) {
                TempRef<CStr> s(value.AcquireStr());
                SetText(s.Get());
            } else {
                SetText(static_cast<const CStr*>(nullptr));
            }
            SetAvailable(1);
        } else {
            // An unavailable command leaves no text at all, rather than a dimmed old one.
            SetText(static_cast<const CStr*>(nullptr));
            SetAvailable(0);
        }
        // Leaving here means that the setup script runs only for labels without a command.
        return;
    }
    if (ControlFlags() & kControlTemplateText) {
        // Null is not a request to clear here: with a stored template SetText builds the text
        // afresh from the pattern and the present target.
        if (templ) SetText(static_cast<const CStr*>(nullptr));
    } else if (text) {
        // The filling works in place, so it is done on a copy. Done on the shown text itself, it
        // would leave SetText comparing the string with itself and skipping the redraw.
        TempRef<CStr> copy(CStr::Create(*text));
        CObject* from = nullptr;
        FillParams(copy.Get(), &from);
        SetText(copy.Get());
    }
    RunScript(kScriptEventSetup);
}

int32_t CStaticText::SetValue(const TValue* value, CObject*) {
    if (!value) return 0;
    const uint32_t type = value->Type();
    if (type == kTypeColouredText) {
        CStr* shown = nullptr;
        RInk colour;
        if (GetColouredText(*value, &shown, &colour)) {
            TempRef<CStr> hold(shown);
            // The colour goes in before the text, so a redraw that the new text asks for finds it
            // in place.
            SetTextColor(colour);
            SetText(shown);
        }
        return 0;
    }
    // The top bit of the type is masked off, so 0x80000000 counts as no value just like 0. Such a
    // value, or a list, clears the label; the clickable text keeps its text in that case.
    if ((type & 0x7FFFFFFF) == 0 || type == kTypeValueList) {
        SetText(static_cast<const CStr*>(nullptr));
        return 0;
    }
    TempRef<CStr> s(value->AcquireStr());
    SetText(s.Get());
    return 0;
}

int32_t CStaticText::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropControlValue || tag == kElemCtlTitle) {
        // Without a text nothing is added to the output, yet the request still counts as answered.
        if (out && text) out->AddToList(text, kCStrClassTag, true);
        return 0;
    }
    return CControl::GetProperty(tag, out, parameter, flag);
}

int32_t CStaticText::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag == kPropUnavailable) {
        const int32_t status = CControl::SetProperty(tag, value, parameter);
        // Availability changes the look from ink to disabled, so a real change has to be redrawn;
        // a repeated value is not.
        if (status == kStatusChanged) Update();
        return status;
    }
    if (tag == 0x7A01A) return 0;
    // Setting the title property changes the shown text, which matches GetProperty answering the
    // text for the same tag.
    if (tag == kElemCtlTitle) return SetValue(value, nullptr);
    return CControl::SetProperty(tag, value, parameter);
}

// Measures in one of three ways: like an entry field, by wrapping the text, or by a least size
// when there is none. The baseline is known only from wrapped text and stays 0 in the other two.
void CStaticText::DesiredSize(int32_t widthKind, Fixed offered, Fixed* outWidth, Fixed* outHeight,
                              Fixed* outBaseline) {
    TStyleData* style = TextStyle();
    const TLabelMetrics metrics = LabelMetrics(style, justification);
    const Fixed charWidth = metrics.charWidth;
    // The leading is added once for the whole block, not per line: 3 lines of 13 points with a
    // leading of 1 want 40 points.
    const auto lineRows = [&](int32_t n) {
        return static_cast<Fixed>(
            std::min<int64_t>(INT32_MAX, int64_t{Times(n, metrics.lineHeight)} + metrics.leading));
    };
    Fixed w = 0, h = 0, b = 0;
    if (ControlFlags() & kControlEntrySized) {
        // Sized like an entry field: the command's width in characters, its lines.
        w = widthKind == kWidthKindFixed ? offered
                                         : Times(CommandWidthInChars(Command()), charWidth);
        h = lineRows(std::max<int16_t>(lines, 1));
    } else {
        // A text that depends on a target or a command may be out of date, so it is set up before
        // it is measured. If that throws, the exception is released and the label is measured with
        // the text it has.
        if (!(ControlFlags() & kControlNoLayoutSetup) &&
            ((ControlFlags() & kControlTemplateText) || Command())) {
            try {
                DoSetup(0);
            } catch (CException* x) {
                x->Release();
            }
        }
        if (text) {
            Sorvex::TStaticTextWrap wrap(*text, style, true, justification);
            int32_t kind = Sorvex::kWrapAtWidth;
            Fixed at = offered;
            // One line, no width constraint or no usable offer means that the text runs free and
            // its own width is the answer.
            if (lines == 1 || widthKind == 0 || offered <= 0) kind = Sorvex::kWrapFree;
            // A width in characters overrides that choice unless lines is 1 or -1. With 20
            // characters of 8 points, an offer of 120 points wraps at 120, an offer of 300 at 160,
            // and no offer at 160 too.
            if (lines != -1 && widthInChars > 0 && lines != 1) {
                kind = Sorvex::kWrapAtWidthNarrow;
                at = offered > 0 ? std::min<Fixed>(offered, Times(widthInChars, charWidth))
                                 : Times(widthInChars, charWidth);
            }
            wrap.Wrap(0, kind, at);
            w = wrap.Width();
            h = wrap.Height();
            b = wrap.Baseline();
            // The line count is a minimum: a short text in a label of 3 lines still gets three
            // rows, while a text that wraps to 5 keeps its full height.
            if (lines > 0) h = std::max<Fixed>(h, lineRows(lines));
        } else {
            w = std::max<Fixed>(widthInChars > 0 ? Times(widthInChars, charWidth) : 0,
                                kEmptyTextWidth);
            h = lineRows(std::max<int16_t>(lines, 1));
        }
    }
    *outWidth = WholePointsUp(w);
    *outHeight = h;
    // Only the baseline may be left out by the caller; width and height are written without a
    // test.
    if (outBaseline) *outBaseline = b;
}

RShape CStaticText::TextShape() {
    ++redraws;
    drawnDisabled = (ControlFlags() & kControlUnavailable) != 0;
    if (!text) return RShape();
    Sorvex::TStaticTextWrap wrap(*text, TextStyle(), true, justification);
    // One line uses the single-line wrap and any other count breaks at the present width, so the
    // shape has to be made anew after a resize.
    wrap.Wrap(0, lines == 1 ? Sorvex::kWrapOneLine : Sorvex::kWrapAtWidth, Size().x);
    wrap.CreateShape(Size().x, 1);
    RShape shape = wrap.Shape();
    // The disabled look takes the place of the label's own colour; the ink is applied only to an
    // available label that has one.
    if (drawnDisabled)
        shape.SetDisableLook();
    else if (ink.Record())
        shape.SetInk(ink.Record());
    return shape;
}

void CStaticText::Draw(IFocus* focus, uint16_t pass) {
    // Draws in the one pass before the sub-views; in any other pass, or without a focus, it does
    // nothing.
    if (pass != kPassBefore || !focus) return;
    // The white rectangle has to be drawn before the text, or it would cover it.
    if (ControlFlags() & kControlWhiteBackground) {
        TRect area(0, 0, Size().x, Size().y);
        RShape background(kShapeRect, &area, kShapeCopy);
        background.SetFill(kFillPaint);
        background.SetInk(kWhiteInk.Record());
        focus->DrawShape(background);
    }
    RShape shape = TextShape();
    if (shape.Record()) focus->DrawShape(shape);
    CView::Draw(focus, pass);
}

IVLUnknown* CStaticText::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (iid == Sorvex::IID_ISimpleLayoutable) {
        // Made at the first request and kept for later ones. The count is put on the label, where
        // the object's own Release will drop it again, so the caller's reference keeps the label
        // and with it this object alive.
        if (!layoutable) layoutable = new XLayoutable(this);
        if (ownCount) *ownCount = false;
        AddRef();
        return layoutable;
    }
    return CControl::DoAcquireInterface(iid, ownCount);
}

IVLUnknown* CStaticText::XLayoutable::AcquireInterface(const TGUID& iid) {
    // Asking through the label lets a caller reach the label's other interfaces from the layout
    // object.
    return control->AcquireInterface(iid);
}

int32_t CStaticText::XLayoutable::AddRef() {
    return control->AddRef();
}

int32_t CStaticText::XLayoutable::Release() {
    return control->Release();
}

// Only the horizontal constraint is used: its kind and size decide the wrapping, and the height
// follows from the text. Sizes come in as floats, are measured in 16.16 and go back as floats.
void CStaticText::XLayoutable::CalcDesires(int8_t kindH, float sizeH, int8_t, float, uint32_t,
                                           Sorvex::IAxisConstraints*, bool,
                                           Sorvex::ILayoutResults* results) {
    Fixed w = 0, h = 0, b = 0;
    control->DesiredSize(kindH, LayoutFloatToFixed(sizeH), &w, &h, &b);
    if (!results) return;
    const Sorvex::TLayoutPoint wanted{LayoutFixedToFloat(w), LayoutFixedToFloat(h)};
    // Minimum and maximum get the same size, so for a given width constraint the label offers the
    // layout no range to choose from.
    results->SetMinimalSize(wanted);
    results->SetMaximalSize(wanted);
    results->SetBaseline(LayoutFixedToFloat(b));
}

RShape CStaticText::GetViewShape(int16_t kind) {
    // Kind 1 answers the extent enlarged by 2 points on every side, so 100 by 20 becomes 104 by
    // 24; other kinds get an empty shape.
    if (kind != 1) return RShape(kShapeEmpty);
    TRect area;
    SizeInfo(kSizeExtent, &area);
    area.left -= kLabelShapeMargin;
    area.top -= kLabelShapeMargin;
    area.right += kLabelShapeMargin;
    area.bottom += kLabelShapeMargin;
    return RShape(kShapeRect, &area, kShapeCopy);
}

// ---- CClickCmdStaticText ----

void CClickCmdStaticText::RegisterClass() {
    EnterControlMaker(kCClickCmdStaticTextClassTag, &MakeFrameClickText);
    EnterControlMaker(kClickTextCommandConstructor, &MakeCommandClickText);
}

CClickCmdStaticText::CClickCmdStaticText(const CObject* owner, CView* parent, const TRect* frame,
                                         uint32_t viewTag, uint32_t commandTag,
                                         CObject* commandTarget, CScript* script, const CStr* t,
                                         int16_t textStyle, int16_t j, int16_t l, int16_t w,
                                         uint32_t hit, uint16_t click, uint16_t controlFlags,
                                         uint16_t viewFlags, TMessage* message)
    : CControl(owner, nullptr, frame, viewTag, 0, nullptr, script, textStyle ? textStyle : 1,
               controlFlags, static_cast<uint16_t>(viewFlags | kViewFlagClip)),
      justification(j), lines(l), widthInChars(w), hitTag(hit), clickFlags(click) {
    // Init reads the click flags, so it can run only after the initialisers have stored them.
    Init(t, controlFlags);
    MakeCommand(nullptr, commandTag, commandTarget, message);
    DeclareHINeeds(kStaticTextDrawNeeds, 0);
    if (parent) parent->AddSubView(this, nullptr, 0);
}

CClickCmdStaticText::CClickCmdStaticText(const CObject* owner, CView* parent, CCommand* command,
                                         int16_t j, int16_t l, int16_t w, uint32_t hit,
                                         uint16_t click, uint16_t controlFlags, uint16_t viewFlags)
    : CControl(owner, nullptr, nullptr, 0, 0, nullptr, nullptr, CommandTextStyle(parent),
               controlFlags, static_cast<uint16_t>(viewFlags | kViewFlagClip)),
      justification(j), lines(l), widthInChars(w), hitTag(hit), clickFlags(click) {
    // Called even without a text, because it also sets the link colour and the hit testing.
    Init(nullptr, controlFlags);
    if (command) SetCommand(command);
    DeclareHINeeds(kStaticTextDrawNeeds, 0);
    if (parent) parent->AddSubView(this, nullptr, 0);
}

void CClickCmdStaticText::Init(const CStr* t, uint16_t controlFlags) {
    if (CStr* copy = CopyText(t)) {
        if (controlFlags & kControlTemplateText)
            templ = copy;
        else
            text = copy;
    }
    if (clickFlags & kClickHyperlink) ink = kHyperlinkInk;
    // A text is otherwise a candidate for being passed over by hit testing, and this one has to
    // receive clicks.
    SetNeverIgnoredByHitTest(true);
}

CClickCmdStaticText::~CClickCmdStaticText() {
    Assign(&text, nullptr);
    Assign(&templ, nullptr);
}

const CStr& CClickCmdStaticText::Text() const {
    static const CStr kEmpty;
    return text ? *text : kEmpty;
}

int32_t CClickCmdStaticText::SetText(const CStr* given) {
    if (given && given->IsEmpty()) given = nullptr;
    const bool same = (!given && !text) || (given && text && given->Equal(*text, 0));
    if (same) return 0;
    // The copy is made before Assign releases the old text, and its single reference passes to the
    // slot.
    Assign(&text, given ? CStr::Create(*given) : nullptr);
    InValidateWndZoomState();
    return kStatusChanged;
}

int32_t CClickCmdStaticText::SetValue(const TValue* value, CObject*) {
    if (!value) return 0;
    const uint32_t type = value->Type();
    // An empty value or a list leaves the present text standing. Coloured text gets no special
    // treatment here; it is turned into a string like any other value.
    if ((type & 0x7FFFFFFF) == 0 || type == kTypeValueList) return 0;
    TempRef<CStr> s(value->AcquireStr());
    SetText(s.Get());
    return 0;
}

int32_t CClickCmdStaticText::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                         bool flag) {
    if (tag == kPropControlValue || tag == kElemCtlTitle) {
        if (out && text) out->AddToList(text, kCStrClassTag, true);
        return 0;
    }
    return CControl::GetProperty(tag, out, parameter, flag);
}

int32_t CClickCmdStaticText::SetProperty(uint32_t tag, const TValue* value,
                                         const TValue* parameter) {
    if (tag == 0x7A01A) return 0;
    if (tag == kElemCtlTitle) return SetValue(value, nullptr);
    return CControl::SetProperty(tag, value, parameter);
}

RShape CClickCmdStaticText::TextShape() {
    if (!text) return RShape();
    // One point is kept back because DesiredSizeSelf adds one: a text measured at 50 points asks
    // for 51 and is wrapped at 50 again, so it breaks in the same places.
    const Fixed w = std::max<Fixed>(Size().x - kOnePoint, 0);
    Sorvex::TStaticTextWrap wrap(*text, TextStyle(), true, justification);
    // A single line is free across; more lines wrap at the control's width.
    wrap.Wrap(0, lines == 1 ? Sorvex::kWrapFree : Sorvex::kWrapAtWidth, w);
    wrap.CreateShape(w, 1);
    RShape shape = wrap.Shape();
    if (ControlFlags() & kControlUnavailable)
        shape.SetDisableLook();
    else if (ink.Record())
        shape.SetInk(ink.Record());
    return shape;
}

// Writes the wanted size into the request, which the caller also uses to pass in the width to wrap
// at. Unlike the label's measure, it adds no leading but one extra point on both axes.
void CClickCmdStaticText::DesiredSizeSelf(TLayoutPB* request) {
    if (!request) return;
    const TLabelMetrics metrics = LabelMetrics(TextStyle(), justification);
    const Fixed lineHeight = metrics.lineHeight;
    const Fixed charWidth = metrics.charWidth;
    const int32_t shownLines = std::max<int32_t>(lines, 1);
    auto manyLines = [&](int32_t n) {
        return static_cast<Fixed>(std::min<int64_t>(INT32_MAX, int64_t{n} * lineHeight));
    };
    if (ControlFlags() & kControlEntrySized) {
        // In the entry-sized form the axes are independent, and one whose kind lies beyond
        // preferred keeps the caller's value. Ten characters of 8 points give 81 points.
        if (request->kindX <= kLayoutPBPreferred)
            request->desired.x =
                WholePointsUp(static_cast<Fixed>(std::min<int64_t>(
                                  INT32_MAX, int64_t{CommandWidthInChars(Command())} * charWidth)) +
                              kOnePoint);
        if (request->kindY <= kLayoutPBPreferred)
            request->desired.y = WholePointsUp(manyLines(shownLines) + kOnePoint);
        return;
    }
    // With the width not free and the height beyond preferred, the request is left as it came and
    // no setup is run.
    if (request->kindX != kLayoutPBFree && request->kindY > kLayoutPBPreferred) return;
    const Fixed base =
        widthInChars >= 1 ? static_cast<Fixed>(int64_t{widthInChars} * charWidth) : 0;
    if (!(ControlFlags() & kControlNoLayoutSetup) &&
        ((ControlFlags() & kControlTemplateText) || Command())) {
        try {
            DoSetup(0);
        } catch (CException* x) {
            x->Release();
        }
    }
    Fixed w = 0, h = 0;
    if (text) {
        Sorvex::TStaticTextWrap wrap(*text, TextStyle(), true, justification);
        // The text runs free for a single line, a free width, or a preferred width of 0, which
        // means that no width has been proposed yet. Otherwise it wraps one point inside the
        // proposed width, and never at less than one point.
        const bool free = (request->kindX == kLayoutPBPreferred && request->desired.x == 0) ||
                          lines == 1 || request->kindX == kLayoutPBFree;
        wrap.Wrap(0, free ? Sorvex::kWrapFree : Sorvex::kWrapAtWidth,
                  free ? 0 : std::max<Fixed>(request->desired.x - kOnePoint, kOnePoint));
        // The width in characters is a lower limit here, not a place to wrap, so longer text makes
        // the control wider.
        w = std::max(base, wrap.Width());
        h = wrap.Height();
        if (lines > 0) h = std::max(h, manyLines(lines));
    } else {
        w = std::max(base, kEmptyTextWidth);
        h = manyLines(shownLines);
    }
    // The extra point is added before rounding: 50.5 by 13 points becomes 52 by 14.
    request->desired = TPoint(WholePointsUp(w + kOnePoint), WholePointsUp(h + kOnePoint));
}

void CClickCmdStaticText::Draw(IFocus* focus, uint16_t pass) {
    if (pass != kPassBefore || !focus) return;
    if (ControlFlags() & kControlWhiteBackground) {
        TRect area(0, 0, Size().x, Size().y);
        RShape background(kShapeRect, &area, kShapeCopy);
        background.SetFill(kFillPaint);
        background.SetInk(kWhiteInk.Record());
        focus->DrawShape(background);
    }
    RShape shape = TextShape();
    if (shape.Record()) focus->DrawShape(shape);
}

// Answers two messages itself, over the whole rectangle and not just the letters, and leaves the
// others to the base. The point is compared with a rectangle starting at 0, 0, so it must be in
// the view's own coordinates. A miss writes no output.
bool CClickCmdStaticText::DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) {
    if (!test || (test->message != kHitTestEveryView && test->message != kHitTestMouseDown))
        return CView::DoHitTest(test, hit, goOn);
    const TRect area(0, 0, Size().x, Size().y);
    if (!area.Contains(test->point)) return false;
    if (hit) *hit = true;
    if (test->rect) *test->rect = area;
    // The hit tag is reported only for the query about every view, and only when one was given; a
    // mouse-down learns just that it hit.
    if (test->message == kHitTestEveryView && hitTag && test->result)
        test->result->Set(kTypeHitTag, uintptr_t{hitTag});
    return true;
}

// Stores the colour first and then asks for a redraw; without a focus the colour simply waits for
// the next drawing.
void CClickCmdStaticText::ShowInk(const RInk& colour) {
    ink = colour;
    ++invalidations;
    if (IFocus* focus = Focus(0)) {
        InvalidateView(focus);
        focus->Release();
    }
}

// An ordinary click text acts at once on the press. A hyperlink first follows the mouse and acts
// only if the tracking succeeds; otherwise the answer is 0, as for a press with another button or
// on an unavailable control.
int32_t CClickCmdStaticText::HandleMouseDown(int32_t button, const TPoint& where,
                                             uint32_t modifiers, uint8_t, int16_t, int32_t,
                                             CMouseCommand*, TEventData* event) {
    if (!(button & kPrimaryButton) || (ControlFlags() & kControlAvailabilityBits)) return 0;
    if (clickFlags & kClickHyperlink) {
        // The focus is obtained only to learn whether there is one; it is released at once, and
        // without it the link is not tracked.
        IFocus* focus = Focus(1);
        if (!focus) return 0;
        focus->Release();
        if (!TrackHyperlink(button, where, modifiers, event)) return 0;
    }
    return Clicked(true);
}

int32_t CClickCmdStaticText::Clicked(bool releasedInside) {
    // Tested again although the mouse handler has done so, since tracking lies between and this
    // method can also be called directly.
    if (ControlFlags() & kControlAvailabilityBits) return 0;
    if ((clickFlags & kClickHyperlink) && !releasedInside) return 0;
    // The holder releases without having counted, so the AddRef below supplies its reference.
    // Script, command or closing the window may let go of the control, which is still used
    // afterwards.
    TempRef<CClickCmdStaticText> hold(this);
    AddRef();
    // A script that handles the click ends it: the command is not performed, and neither window
    // nor panel is closed.
    if (RunScript(kScriptEventClick)) return 1;
    if (CCommand* command = Command()) command->Perform(this, nullptr, 0, 0);
    // These steps follow the command, so it still runs with its window open. With both flags set,
    // closing the window wins and the panel is not cancelled.
    if (clickFlags & kClickClosesWindow) {
        CView* w = Window();
        if (CObject::IsA(w, kCWindowClassTag)) static_cast<CWindow*>(w)->RequestClose(true);
    } else if (clickFlags & kClickCancelsPanel) {
        if (CPanel* panel = Panel()) panel->Cancel(0);
    }
    return 1;
}
