// The small editors of the formatting palette that edit one value of the selection with the
// mouse and send every finished edit through their command: the dash editor (a sample line and
// draggable segment boundaries), the 8 x 8 pattern editor (cells toggled and painted) and the
// centre editor (a marker dragged to a point given as fractions of the control's size).
//
// The mouse work of each editor is split into a press, moves and a release in the control's
// own 16.16 pixels, which HandleMouseDown drives from its tracker (and tests drive directly).
#pragma once

#include "graphics/values/style.h"
#include "ui/views/controls/controls.h"

#include <cstdint>
#include <vector>

class CCommand;
namespace Sorvex {
class ISorvexIconModel;
}

constexpr uint32_t kCDashEditViewClassTag = 0x1488842;
constexpr uint32_t kCPatEditViewClassTag = 0x148B042;
constexpr uint32_t kCMoveCenterViewClassTag = 0x148C842;

// The editors' properties.
constexpr uint32_t kPropDashEditDash = 0x14600CA;
constexpr uint32_t kPropDashEditSelected = 0x148881A;
constexpr uint32_t kPropDashEditLength = 0x148882A;
constexpr uint32_t kPropPatEditPattern = 0x148C01A;
constexpr uint32_t kPropPatEditChoice = 0x148D81A;
constexpr uint32_t kPropCenterPoint = 0x7110A;
constexpr uint32_t kPropCenterX = 0x148C81A;
constexpr uint32_t kPropCenterY = 0x148C82A;
// The message that inverts the pattern.
constexpr uint32_t kMsgInvertPattern = 0x148B010;
// The value types: a dash record, an 8 x 8 pattern, a centre point, a fraction, a length.
constexpr uint32_t kTypeEditDash = 0xB0840;
constexpr uint32_t kTypeEditPattern = 0xB0040;
constexpr uint32_t kTypeCenterPoint = 0x74040;
constexpr uint32_t kTypeCenterFraction = 0xB6000;
constexpr uint32_t kTypeSegmentLength = 0x1493800;
constexpr uint32_t kTypeSegmentNumber = 0x3B880;
constexpr uint32_t kTypePatternChoice = 0x1F7040;
// The answer without a selection (or to a disabled editor).
constexpr int32_t kStatusEditorNothing = static_cast<int32_t>(0x8003B018);
// The answer to a change.
constexpr int32_t kStatusStyleEditorChanged = 0x3C028;
// The most segments the mouse makes.
constexpr int16_t kDashEditMaxSegments = 10;

// Common to the three: the command's value is read at every set-up; a finished edit sets the
// changed-by-user flag and goes through the command.
class CStyleEditorControl : public CControl {
public:
    CStyleEditorControl(const CObject* owner, CView* container, const TRect* frame, uint32_t tag,
                        CCommand* command, uint16_t controlFlags);

    bool Disabled() const { return (ControlFlags() & kControlUnavailable) != 0; }
    RInk BackgroundInk() override;

protected:
    // The command's current value into *out; false when the command is not available.
    bool CommandValue(TValue* out);
    // Sets the disabled property from the command; answers the property's status.
    int32_t SetDisabledFromCommand();
    // Sends the value through the command (the changed-by-user flag set first).
    void Commit(const TValue& value);
    // The size in 16.16 pixels.
    Fixed W() const { return Size().x; }
    Fixed H() const { return Size().y; }
};

class CDashEditView final : public CStyleEditorControl {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CDashEditView(const CObject* owner, CView* container, const TRect* frame, uint32_t tag,
                  CCommand* command);

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;
    void Draw(IFocus* focus, uint16_t pass) override;
    void Setup(uint16_t flags) override;

    // The mouse, in the control's 16.16 pixels: a press (true when a boundary is grabbed and
    // a drag follows), the moves, and the release (moved: whether the pointer moved at all).
    bool MousePress(const TPoint& where);
    void MouseMove(const TPoint& where);
    void MouseRelease(const TPoint& where, bool moved);

    // The edited dash: its segment lengths (16.16 pixels), and the dash's record bytes.
    const std::vector<Fixed>& Lengths() const { return lengths; }
    std::vector<uint8_t> Record() const;
    int16_t Selected() const { return selected; }
    // The boundary of segment j (1-based): the ruler's start plus the first j lengths.
    Fixed Boundary(int32_t j) const;
    Fixed AddPosition() const;

private:
    // Sets the grabbed segment's length from the pointer, kept within 1 pixel and the ruler.
    void DragTo(Fixed x);
    // Sends the dash through the command.
    void SendDash();

    std::vector<Fixed> lengths;
    int16_t selected = 0;
    bool hasValue = false;
    // The drag in progress.
    int32_t grabbed = 0;
    bool appended = false;
};

class CPatEditView final : public CStyleEditorControl {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CPatEditView(const CObject* owner, CView* container, const TRect* frame, uint32_t tag,
                 CCommand* command);

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;
    void Draw(IFocus* focus, uint16_t pass) override;
    void Setup(uint16_t flags) override;

    // The invert message: answered as a query (0, or kStatusEditorNothing when disabled), else
    // carried out.
    int32_t Invert(bool query);

    // The mouse: the press toggles its cell; the moves and the release paint that state.
    void MousePress(const TPoint& where);
    void MouseMove(const TPoint& where);
    void MouseRelease(const TPoint& where);

    const T8Pattern& Pattern() const { return pattern; }
    bool Cell(int32_t row, int32_t column) const;
    Fixed CellSize() const { return cellSize; }

private:
    // The cell under a point, false outside the 8 x 8 cells.
    bool CellAt(const TPoint& where, int32_t* row, int32_t* column) const;
    void SetCell(int32_t row, int32_t column, bool on);
    void SendPattern();

    T8Pattern pattern{};
    Fixed cellSize = 0;
    bool hasValue = false;
    bool paintState = false;
    int32_t lastRow = -1;
    int32_t lastColumn = -1;
};

class CMoveCenterView final : public CStyleEditorControl {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CMoveCenterView(const CObject* owner, CView* container, const TRect* frame, uint32_t tag,
                    CCommand* command);
    ~CMoveCenterView() override;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;
    void Draw(IFocus* focus, uint16_t pass) override;
    void Setup(uint16_t flags) override;

    // Moves the centre to the point (snapped to a simple fraction); the release commits.
    void MoveTo(const TPoint& where);
    void Commit();

    Fixed CenterX() const { return centerX; }
    Fixed CenterY() const { return centerY; }
    bool HasValue() const { return !noValue; }
    // A 16.16 fraction of 0..1 snapped to the nearest fraction of a denominator below 10.
    static Fixed Snap(Fixed fraction);

private:
    TValue CenterValue() const;

    Sorvex::ISorvexIconModel* icon = nullptr; // counted; null without the icon service
    Fixed centerX = 0x8000;
    Fixed centerY = 0x8000;
    bool noValue = true;
};
