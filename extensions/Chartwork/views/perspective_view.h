// CGPerspectiveView: the dialog control for the 3D settings of a chart. It shows the preview
// chart of the dialog's modal selection as a wire model of its box, with an eye at the viewpoint
// and a lamp at the light; the user turns the model and drags the eye and the lamp. It edits
// nine settings of the chart (three angles, the eye's x, y and distance, the light's x, y and
// z) and hands the changed ones to the dialog panel's target: at once, or, in a dialog that
// delays its commands, when the dialog is confirmed. It works only on charts shown in 3D.
#pragma once

#include "extensions/Chartwork/drawing/vectors.h"
#include "ui/views/controls/controls.h"

#include <cstdint>

class CGContents;
class CGModalSelection;
class CGView3DParam;
class TMessage;

constexpr uint32_t kCGPerspectiveViewClassTag = 0x16C6042;
// The template format of the view: its tag and frame.
constexpr uint32_t kFmtCgPerspectiveView = 0x16C6040;
// The message that puts the chart kind's default 3D settings into the view.
constexpr uint32_t kMsgCgReset3D = 0x16A8FA0;

// The settings changed since they were last sent, and entered as the panel's delayed command.
constexpr uint16_t kPerspectiveRotX = 0x0001;
constexpr uint16_t kPerspectiveRotY = 0x0002;
constexpr uint16_t kPerspectiveRotZ = 0x0004;
constexpr uint16_t kPerspectiveEyeX = 0x0010;
constexpr uint16_t kPerspectiveEyeY = 0x0020;
constexpr uint16_t kPerspectiveDistance = 0x0040;
constexpr uint16_t kPerspectiveLightX = 0x0080;
constexpr uint16_t kPerspectiveLightY = 0x0100;
constexpr uint16_t kPerspectiveLightZ = 0x0200;
constexpr uint16_t kPerspectiveChanges = 0x03FF;
constexpr uint16_t kPerspectiveDelayed = 0x8000;
// The icons the user drags.
constexpr int kCgEyeIcon = 1;
constexpr int kCgLampIcon = 2;
// The half size of an icon, in points.
constexpr double kCgIconHalf = 8.0;
// A drag that turns the model (beside the icons' numbers).
constexpr int kPerspectiveDragTurn = 3;

class CGPerspectiveView : public CControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A view of a window template (its tag and frame come with the template).
    explicit CGPerspectiveView(const CObject* owner);
    CGPerspectiveView(const CObject* owner, CView* parent, const TRect* frame, uint16_t viewFlags);
    ~CGPerspectiveView() override;

    // The dialog's modal selection (its panel's target), or null.
    CGModalSelection* ModalSelection();
    // The preview chart when it is shown in 3D (its preview is started on need), else null.
    CGContents* Preview3D();

    CGView3DParam* Params() const { return params; }
    const TGVector& Light() const { return light; }
    const TGVector& Viewpoint() const { return viewpoint; }
    double Distance() const { return distance; }
    uint16_t Changes() const { return changes; }

    // Where an icon stands in the view (points), and the icon at a point (eye first; 0 none).
    TPoint IconCentre(int icon) const;
    int IconAt(const TPoint& where) const;
    // Moves an icon as a drag does: from its place at the drag's start, by the mouse's way
    // back to where the drag started (start minus now, in points).
    void DragIcon(int icon, const TGVector& start, double dx, double dy);

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // Takes the preview's settings.
    void Setup(uint16_t flags) override;
    void HierachyChange(THierachyInfo* info, int32_t kind) override;
    // Drags the eye or the lamp, or turns the model.
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;
    void Draw(IFocus* focus, uint16_t pass) override;
    bool HasFeature(uint32_t feature) override;
    // The drag in a posed dialog: the eye or the lamp follows the mouse, or the model turns as
    // on a trackball; the release hands the settings on.
    bool FaceDrag(const TPoint& where, bool released) override;
    // One trackball step of the model between two points of the view.
    void TurnBy(const TPoint& from, const TPoint& to);

    // The preview's settings, the view's scale fitted to its size.
    void TakeSettings();
    // Hands the changed settings to the panel's target, once.
    void SendValues();
    int32_t DelayedSend(TMessage* message);
    int32_t Validate(TMessage* message);
    // The chart kind's default 3D settings.
    int32_t Reset3D(TMessage* message);

private:
    void TakeChange(uint16_t bit, uint32_t tag);
    void EnterDelayed();
    void SendUnlessDelayed();
    bool Rotate(const TPoint& where, uint32_t modifiers, uint8_t clicks, TEventData* event);

    CGView3DParam* params = nullptr; // one reference
    TGVector light{200.0, 150.0, 200.0};
    TGVector viewpoint{0.0, 0.0, 500.0};
    double distance = 500.0;
    uint16_t changes = 0;
    // The drag a press began that the tracker did not follow: an icon, or the model turning.
    int drag = 0;
    TGVector dragFrom;
    TPoint dragStart;
    TPoint dragLast;
};
