/*
 * Keeps two colours, the one to compare against and the one being edited, and moves the edited one
 * between a colour source and the properties other controls use. Setup fills both from the command
 * if there is one, otherwise from the enclosing panel box and then the observed target. Property
 * writes change single components; with a command each write is passed on at once, without one the
 * colour waits for Apply. Moving between panels swaps the observed target and parks an edited
 * colour in the panel box, where the next Setup finds it. A colour of kind kColorTransparent
 * stands for no colour throughout.
 */
#include "ui/views/controls/colour_view.h"

#include "components/commands/command.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/dictionaries/tagged_access.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "ui/views/hierarchy_info.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/panels/panel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

TClass CColorView::sClass(kCColorViewClassTag, kCControlClassTag, 0, &CColorView::RegisterClass);

namespace {

// With this flag a colour property still delivers its value but answers kStatusReadOnlyValue, and
// Apply answers kStatusApplyRefused.
constexpr uint16_t kControlReadOnly = 0x0010;
// The top bit is set, so as a signed status this is negative, and the code here takes negative
// statuses for failures.
constexpr int32_t kStatusApplyRefused = static_cast<int32_t>(0x8003B038);
// The OK message the observers of an applied colour hear.
constexpr uint32_t kMsgObserverOK = 0x71014;
// The object element of a change notice.
constexpr uint32_t kElemChangedObject = 0x3B027;
// A panel's flag: its controls follow the target of every panel they enter.
constexpr uint16_t kPanelControlsFollowTargets = 0x20;
constexpr uint16_t kComponentLargest = 0xFFFF;

// The colour a value holds or converts to; false for none.
bool ColourOfValue(const TValue& value, TColor* out) {
    if (value.IsEmpty()) return false;
    try {
        // A value that is already a direct colour is read in place; otherwise the converted value
        // is held by the TempRef until the bytes are copied out.
        TempRef<TValue> converted(
            value.Type() == kTypeDirectColor ? nullptr : value.Convert(kTypeDirectColor));
        const TValue& v = converted ? *converted.Get() : value;
        // The type, payload and size are checked even after a conversion, because the copy below
        // reads a full colour record from the payload.
        if (v.Type() != kTypeDirectColor || !v.payload || v.size < kColorRecordBytes) return false;
        std::memcpy(out, reinterpret_cast<const void*>(v.payload), kColorRecordBytes);
        return true;
    } catch (CException* e) {
        // A value that is no colour gives none.
        e->Release();
        return false;
    }
}

// The position in TColor::components that a component tag addresses, or -1, which callers use as
// the test for any other tag.
int32_t ComponentIndex(uint32_t tag) {
    switch (tag) {
    case kPropColourComponent0:
        return 0;
    case kPropColourComponent1:
        return 1;
    case kPropColourComponent2:
        return 2;
    case kPropColourComponent3:
        return 3;
    default:
        return -1;
    }
}

// Decides which reads GetProperty answers itself; the remaining tags go to CControl, apart from
// kPropColourNothing, which is handled before this test.
bool IsColourProperty(uint32_t tag) {
    return ComponentIndex(tag) >= 0 || tag == kPropColourModel || tag == kPropColourLightness ||
           tag == kPropColourAxisA || tag == kPropColourAxisB;
}

// A number value (an unsigned 32-bit one as it is); 0 for none.
int64_t NumberOf(const TValue* value) {
    if (!value || value->IsEmpty()) return 0;
    // The 64-bit result keeps a large unsigned number positive: 0xFFFFFFFF stays 4294967295
    // instead of turning into -1.
    if (value->Type() == kTypeUInt32) return static_cast<uint32_t>(value->payload);
    return value->GetInt32();
}

// A number as the unsigned datum of a component: anything above 0xFFFF is 0xFFFF.
uint16_t ComponentOf(const TValue* value) {
    // The number is made unsigned before it is limited, so a negative one also ends at the top: -1
    // becomes 0xFFFFFFFF and then 0xFFFF.
    const auto n = static_cast<uint32_t>(NumberOf(value));
    return static_cast<uint16_t>(std::min<uint32_t>(n, kComponentLargest));
}

uintptr_t ColourChangedHandler(CObject* self, TMessage* message, uintptr_t change) {
    return static_cast<uintptr_t>(
        static_cast<CColorView*>(self)->ColourChanged(message, static_cast<uint32_t>(change)));
}

uintptr_t ApplyColourHandler(CObject* self, TMessage* message) {
    // The handler is registered for the query form of the message as well; a query is answered
    // with 0 and applies nothing.
    if (message && (message->MessageTag() & kMsgQueryBit)) return 0;
    return static_cast<uintptr_t>(static_cast<CColorView*>(self)->Apply(message));
}

CObject* MakeColorView(uintptr_t argument) {
    auto* m = reinterpret_cast<TMessage*>(argument);
    // A template record names its tag and frame; a construction message its parameters. The
    // object elements of either are not followed (a template could have made their bits).
    TMessage* record = ConstructionRecord(m);
    TRect frame;
    // A readable template frame is what selects the template form. That form yields no command tag
    // and no flags; without such a frame the parameters are read from the message itself.
    if (record && TemplateRect(record, kElemTemplateViewFrame, &frame)) {
        const auto tag = static_cast<uint32_t>(TemplateElement(record, kElemTemplateViewTag, 0));
        return new CColorView(nullptr, TemplateSuperView(record), &frame, tag, nullptr, 0, nullptr,
                              nullptr, 0, 0, nullptr);
    }
    const bool hasFrame = TemplateRect(m, kElemCtlFrame, &frame);
    TempRef<TValue> tagValue(m ? m->LookupElement(kElemCtlViewTag) : nullptr);
    TempRef<TValue> commandValue(m ? m->LookupElement(kElemCtlCommandTag) : nullptr);
    const uint32_t tag = tagValue ? tagValue->GetTag() : 0;
    const uint32_t commandTag = commandValue ? commandValue->GetTag() : 0;
    return new CColorView(nullptr, TemplateSuperView(m), hasFrame ? &frame : nullptr, tag, nullptr,
                          commandTag, nullptr, nullptr,
                          static_cast<uint16_t>(TemplateElement(m, kElemCtlControlFlags, 0)),
                          static_cast<uint16_t>(TemplateElement(m, kElemCtlViewFlags, 0)), record);
}

} // namespace

TColor ColourInModel(const TColor& colour, uint16_t model) {
    // The kind is compared with the model directly, so a colour already in the wanted form comes
    // back without a trip through RGB that could alter its components.
    if (model == kColourModelNone || colour.kind == kColorTransparent || colour.kind == model)
        return colour;
    TRGBColor rgb;
    switch (model) {
    case kColourModelRGB: {
        colour.ConvertToRGB(&rgb);
        TColor made;
        made.kind = kColorRGB;
        made.components[0] = rgb.red;
        made.components[1] = rgb.green;
        made.components[2] = rgb.blue;
        return made;
    }
    case kColourModelCMYK: {
        colour.ConvertToRGB(&rgb);
        TColor made;
        made.kind = kColorCMYK;
        ProcessInksOf(rgb, made.components);
        return made;
    }
    default:
        // CIELAB needs colour management, which the program does not do here.
        return colour;
    }
}

void CColorView::RegisterClass() {
    EnterControlMaker(kColorViewConstructor, &MakeColorView);
    const int32_t at = RegisterMessageMethod(&sClass, kMsgChanged, &ColourChangedHandler);
    AddParameter(&sClass, at, kElemDirectObject, kTypeTag, kParamOptional, 4, 0);
    // One handler serves both the command and its query form, and tells them apart by the query
    // bit.
    for (uint32_t query : {0u, kMsgQueryBit})
        RegisterMessageMethod(&sClass, kMsgApplyColour | query, &ApplyColourHandler);
}

CColorView::CColorView(const CObject* owner, CView* parent, const TRect* frame, uint32_t tag,
                       CObject* commandObject, uint32_t commandTag, CObject* commandTarget,
                       CScript* script, uint16_t controlFlags, uint16_t viewFlags,
                       TMessage* message)
    : CControl(owner, nullptr, frame, tag, 0, nullptr, script, 0, controlFlags, viewFlags) {
    SetStateA(kStateDrawsAfter, true);
    if (tag) SetTag(tag);
    MakeCommand(commandObject, commandTag, commandTarget, message);
    if (!Command() && commandTarget) ObserveTarget(commandTarget, nullptr);
    // The view joins its parent last, so whatever the joining sets off finds the command or the
    // target already in place.
    if (parent) parent->AddSubView(this, nullptr, 0);
}

CColorView::~CColorView() {
    // A target is observed only while there is no command; leaving it here keeps the object from
    // notifying a destroyed view.
    if (!Command()) DropTarget();
}

// Leaves the previous target first, so the view observes at most one object at a time. A null
// object just ends the observing.
void CColorView::ObserveTarget(CObject* object, TToken* token) {
    DropTarget();
    if (!object) return;
    target.object = object;
    target.token = token;
    target.Setup();
    object->AddObserver(this);
}

void CColorView::DropTarget() {
    // The observer is removed before Dispose, while target.object still names the object to leave.
    if (target.object) target.object->RemoveObserver(this);
    target.Dispose();
}

CView* CColorView::PanelBox() {
    for (CView* v = SuperView(); v; v = v->SuperView())
        if (v->IsA(kCPanelBoxClassTag)) return v;
    return nullptr;
}

void CColorView::ConvertToModel() {
    colour = ColourInModel(colour, model);
}

bool CColorView::HasFeature(uint32_t feature) {
    if (feature == kFeatureDrawsOwnFace) return true;
    return CControl::HasFeature(feature);
}

int32_t CColorView::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropColourNothing) return 0;
    if (!IsColourProperty(tag)) return CControl::GetProperty(tag, out, parameter, flag);
    // A sample shown again after it was hidden is set up before it answers.
    if (!setUp) DoSetup(0);
    const int32_t index = ComponentIndex(tag);
    // Without a colour there are no components to report; the model can still be read, since it is
    // kept apart from the colour.
    if (tag != kPropColourModel && colour.kind == kColorTransparent) return kStatusPropertyRefused;
    if (out) {
        if (index >= 0) {
            out->Set(kTypeInt32, colour.components[index]);
        } else if (tag == kPropColourModel) {
            out->Set(kTypeInt16, model);
        } else if (tag == kPropColourLightness) {
            // Scales 0..65535 to 0..100 and drops the fraction: 32768 gives 3276800 / 65535 = 50,
            // while 32767 gives 49.
            out->Set(kTypeInt16, static_cast<uint16_t>(colour.components[0] * 100u / 65535u));
        } else {
            // The high byte less 127 is the signed axis value: 0x7F7F gives 127 - 127 = 0, 0 gives
            // -127 and 0xFFFF gives 128.
            const int32_t c = colour.components[tag == kPropColourAxisA ? 1 : 2];
            out->Set(kTypeInt16, static_cast<uint16_t>(static_cast<int16_t>((c >> 8) - 127)));
        }
    }
    return (ControlFlags() & kControlReadOnly) ? kStatusReadOnlyValue : 0;
}

int32_t CColorView::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    const int32_t index = ComponentIndex(tag);
    if (index >= 0) return WriteComponent(index, ComponentOf(value));
    if (tag == kPropColourModel) {
        const auto next = static_cast<uint16_t>(NumberOf(value));
        if (next == model) return 0;
        // A new model re-expresses the present colour and redraws it. It neither marks the colour
        // as edited nor sends it to the command.
        model = next;
        ConvertToModel();
        InvalidateView(nullptr);
        return kStatusChanged;
    }
    if (tag == kPropColourLightness) {
        const double v = static_cast<double>(NumberOf(value));
        // The added half rounds to the nearest step: 50 becomes 32767.5 + 0.5 = 32768, which reads
        // back as 50. The clamp keeps numbers outside 0..100 within a component's range.
        const double c = std::clamp(v * 65535.0 * 0.01 + 0.5, 0.0, 65535.0);
        return WriteComponent(0, static_cast<uint16_t>(c));
    }
    if (tag == kPropColourAxisA || tag == kPropColourAxisB) {
        const auto v = static_cast<int32_t>(NumberOf(value));
        // The factor 257 repeats the byte in both halves of the component, so -127..128 spans
        // 0..65535: 0 becomes 127 * 257 = 32639 (0x7F7F), which reads back as 0.
        return WriteComponent(tag == kPropColourAxisA ? 1 : 2,
                              static_cast<uint16_t>((v + 127) * 257));
    }
    return CControl::SetProperty(tag, value, parameter);
}

// Without a command the answer tells whether the component differed. With one, the whole colour is
// offered to it even when nothing differed, its status replaces that answer, and only a positive
// status announces a change.
int32_t CColorView::WriteComponent(int32_t index, uint16_t component) {
    int32_t status = 0;
    if (colour.components[index] != component) {
        colour.components[index] = component;
        changed = 1;
        status = kStatusChanged;
    }
    if (CCommand* command = Command()) {
        const TValue given(kTypeDirectColor, &colour, kColorRecordBytes, false);
        status = command->SetProperty(kPropColour, &given, nullptr);
        if (status > 0) Changed(0, true);
    }
    InvalidateView(nullptr);
    return status;
}

void CColorView::Setup(uint16_t flags) {
    // Set before anything else, so a control that reads a component while this setup runs does not
    // start another one through GetProperty.
    setUp = 1;
    CControl::Setup(flags);
    // From here on the flag means edited since this setup, which is what HierachyChange asks
    // before it parks the colour in the panel box.
    changed = 0;
    TColor got;
    bool have = false, fromTarget = false;
    TValue value;
    if (CCommand* command = Command()) {
        command->DoSetup(this, flags);
        have = command->GetProperty(kPropColour, &value, nullptr, false) >= 0 &&
               ColourOfValue(value, &got);
        fromTarget = true;
    } else {
        // The box comes before the target because it may hold an edited colour from an earlier
        // panel. Such a colour leaves fromTarget false, so it is not mistaken for the target's
        // own.
        if (CView* box = PanelBox())
            have = box->GetProperty(kPropColour, &value, nullptr, false) >= 0 &&
                   ColourOfValue(value, &got);
        if (!have) {
            TValue fromObject;
            have = target.GetProperty(kPropColour, &fromObject) >= 0 &&
                   ColourOfValue(fromObject, &got);
            fromTarget = true;
        }
    }
    if (!have) colour.kind = kColorTransparent;
    bool news = false;
    if (have && !(got == colour)) {
        colour = got;
        // The first colour found chooses the model, CMYK for a CMYK colour and RGB for any other
        // kind; later colours are converted to the model already chosen.
        if (model == kColourModelNone)
            model = got.kind == kColorCMYK ? kColourModelCMYK : kColourModelRGB;
        ConvertToModel();
        news = true;
    }
    // With a command the comparison colour is taken once and kept over later setups; without one
    // it is refreshed each time.
    if (!Command() || initial.kind == kColorTransparent) {
        if (have && fromTarget) {
            // Taken after the conversion, so both halves start out with the same colour in the
            // same model.
            initial = colour;
        } else {
            // The edited colour came from the box, or none was found, so the target is asked
            // separately for the comparison colour. If it has none, the former one stays and the
            // change is still announced.
            TValue again;
            const int32_t status = target.GetProperty(kPropColour, &again);
            TColor first;
            if (status < 0 || !ColourOfValue(again, &first)) {
                Changed(0, true);
                InvalidateView(nullptr);
                return;
            }
            initial = first;
            // The status of this read also tells whether the target's colour is read-only, and
            // that is handed to the base control as a boolean property.
            const TValue readOnly(kTypeBoolean, uintptr_t{status == kStatusReadOnlyValue});
            CControl::SetProperty(kPropUnavailable2, &readOnly, nullptr);
        }
    } else if (!news) {
        return;
    }
    Changed(0, true);
    InvalidateView(nullptr);
}

void CColorView::HierachyChange(THierachyInfo* info, int32_t kind) {
    CControl::HierachyChange(info, kind);
    // Only a control flagged to follow its panel's target, and without a command, takes part; with
    // a command the colour does not come from the panel's target.
    if (!(ControlFlags() & kControlPanelTarget) || Command() || !info) return;
    uint16_t cursor = 0;
    uint32_t recordTag = 0;
    CPanel* named = nullptr;
    bool found = false;
    while (info->Next(&cursor, &recordTag, &named, sizeof named))
        if (recordTag == kHierachyRecordPanel) {
            found = true;
            break;
        }
    if (!found) return;
    CPanel* panel = Panel();
    // Kind 0 takes over the target of the view's own panel. A record naming a different panel
    // counts only if the view's panel has kPanelControlsFollowTargets.
    if (kind == 0) {
        if (!panel || (named != panel && !(panel->PanelFlags() & kPanelControlsFollowTargets)))
            return;
        TTarget next;
        panel->GetPanelTarget(&next);
        ObserveTarget(next.object, next.token);
        return;
    }
    // For the other kinds the record must name the view's panel or that panel's main panel;
    // changes of unrelated panels leave the target alone.
    if (!named || (named != panel && (!panel || named != panel->MainPanel()))) return;
    DropTarget();
    // An edited colour not yet applied is parked in the box, which Setup asks first. An unedited
    // one is not written, so it cannot take the place of what the box holds.
    if (CView* box = PanelBox(); box && changed) {
        const TValue kept(kTypeDirectColor, &colour, kColorRecordBytes, false);
        box->SetProperty(kPropColour, &kept, nullptr);
    }
}

void CColorView::VisibilityChanges(bool visible, CView* view) {
    CControl::VisibilityChanges(visible, view);
    if (!visible) setUp = 0;
}

void CColorView::DesiredSizeSelf(TLayoutPB* request) {
    if (!request) return;
    // The size is left alone only when both directions are fixed; with one free, both width and
    // height are filled in.
    if (request->kindX == kLayoutPBFixed && request->kindY == kLayoutPBFixed) return;
    request->desired = TPoint(IntToFixed(kColorViewWidth), IntToFixed(kColorViewHeight));
}

void CColorView::Draw(IFocus* focus, uint16_t pass) {
    if (!(pass & kPassAfter) || !focus) {
        CControl::Draw(focus, pass);
        return;
    }
    const TPoint size = Size();
    // The lower rectangle starts where the upper one ends and runs to the full height, so no gap
    // is left between them whatever the rounding of the division.
    const Fixed half = size.y / 2;
    const TRect halves[2] = {TRect(0, 0, size.x, half), TRect(0, half, size.x, size.y)};
    const TColor* colours[2] = {&initial, &colour};
    for (int i = 0; i < 2; ++i) {
        // A missing colour paints nothing.
        if (colours[i]->kind == kColorTransparent) continue;
        TRect area = halves[i];
        RShape shape(kShapeRect, &area, kShapeCopy);
        const RInk ink(*colours[i]);
        shape.SetInk(ink.Record());
        shape.SetFill(kFillPaint);
        focus->DrawShape(shape);
    }
}

int32_t CColorView::ColourChanged(TMessage* message, uint32_t change) {
    TempRef<TValue> changedObject(message ? message->LookupElement(kElemChangedObject) : nullptr);
    CObject* object = changedObject ? changedObject->ObjectPayload() : nullptr;
    // Only a replacement of the observed object itself matters. The comparison colour belonged to
    // the old target, and the box is handed a null colour because Setup asks it before the target.
    // The base control gets the notice in every case.
    if (object && object == target.object && change == kNoticeTargetReplaced) {
        initial.kind = kColorTransparent;
        if (CView* box = PanelBox()) box->SetProperty(kPropColour, nullptr, nullptr);
    }
    return CControl::ChangedNotification(message, change);
}

int32_t CColorView::Apply(TMessage*) {
    // With a command there is nothing left to send, since WriteComponent hands over the colour at
    // each component write.
    if (Command()) return 0;
    // Observers hear the OK message before the target receives the colour.
    if (HasObservers()) {
        TempRef<TMessage> ok(new TMessage(kMsgObserverOK, this));
        NotifyObservers(ok.Get(), false);
    }
    const TValue given(kTypeDirectColor, &colour, kColorRecordBytes, false);
    target.SendValue(kPropColour, &given, true, true, this, 0);
    // The comparison colour is out of date once the new one has been sent; Draw leaves the upper
    // half unpainted until a setup finds another.
    initial.kind = kColorTransparent;
    return (ControlFlags() & kControlReadOnly) ? kStatusApplyRefused : 0;
}
