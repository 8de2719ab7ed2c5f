#include "ui/palettes/formatting/grid_view.h"

#include "components/commands/command.h"
#include "components/commands/command_interfaces.h"
#include "components/commands/enum_prop_command.h"
#include "host/window/painting/classic_painter.h"
#include "core/kernel/message.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "components/commands/prop_command.h"
#include "ui/menus/grid_view_mgr.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_geometry.h"
#include "core/numeric/platform_wrappers.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"

#include <algorithm>
#include <cmath>

TClass CGridView::sClass(kCGridViewClassTag, kCControlClassTag, 0, &CGridView::RegisterClass);
TClass CGridAnyValue::sClass(kCGridAnyValueClassTag, kCControlClassTag, 0,
                             &CGridAnyValue::RegisterClass);

namespace {

// A cell area up to this many square pixels takes the narrow spacing.
constexpr float kSmallCellArea = 100.0f;
constexpr float kNarrowSpacing = 4.0f;
constexpr float kWideSpacing = 5.0f;
// The mark: a 2-pixel frame 1 pixel inside the cell, grey when the selection is mixed.
constexpr Fixed kMarkInset = IntToFixed(1);
constexpr Fixed kMarkWidth = IntToFixed(2);
constexpr Fixed kMarkRedrawMargin = IntToFixed(3);
constexpr int kMarkGreyInk = 8;
// Layout modes: one that sets a minimum on its axis, and the one that flows in the width.
constexpr int8_t kModeMinimum = 5;
constexpr int8_t kModeBounded = 3;
constexpr int8_t kModeFlow = 2;
constexpr int8_t kModeFree = 1;

Fixed ToFixed(float pixels) {
    return static_cast<Fixed>(std::floor(static_cast<double>(pixels) * 65536.0 + 0.5));
}

float ToPixels(Fixed value) {
    return static_cast<float>(value) / 65536.0f;
}

int32_t CeilDiv(int32_t n, int32_t d) {
    return d > 0 ? (n + d - 1) / d : 0;
}

} // namespace

// ---- the geometry ----

float TGridGeometry::SpacingFor(float width, float height) {
    return width * height <= kSmallCellArea ? kNarrowSpacing : kWideSpacing;
}

void TGridGeometry::Flow(float width, int32_t count) {
    const float pitch = cellWidth + spacing;
    const int32_t fit = pitch > 0 ? static_cast<int32_t>(std::floor((width - spacing) / pitch)) : 1;
    columns = static_cast<int16_t>(std::clamp(fit, 1, 0x7FFF));
    rows = static_cast<int16_t>(std::clamp(CeilDiv(std::max(count, 0), columns), 0, 0x7FFF));
}

::TRect TGridGeometry::CellOf(int32_t entry) const {
    int32_t row = 0;
    int32_t column = entry;
    if (columns > 0) {
        row = (entry - 1) / columns;
        column = (entry - 1) - row * columns;
    }
    const float x0 = spacing + static_cast<float>(column) * (cellWidth + spacing);
    const float y0 = spacing + static_cast<float>(row) * (cellHeight + spacing);
    return ::TRect(ToFixed(x0), ToFixed(y0), ToFixed(x0 + cellWidth), ToFixed(y0 + cellHeight));
}

int32_t TGridGeometry::EntryAt(float x, float y) const {
    const float pitchX = cellWidth + spacing;
    const float pitchY = cellHeight + spacing;
    if (pitchX <= 0 || pitchY <= 0) return 0;
    const auto column = static_cast<int32_t>((x - spacing * 0.5f) / pitchX);
    const auto row = static_cast<int32_t>((y - spacing * 0.5f) / pitchY);
    if (column < 0 || row < 0 || (columns > 0 && column >= columns)) return 0;
    return row * columns + column + 1;
}

Sorvex::TLayoutPoint TGridGeometry::Desired(int32_t n, int8_t widthMode, float width,
                                            int8_t heightMode, float height) const {
    const float cw = cellWidth + spacing;
    const float ch = cellHeight + spacing;
    // A grid without entries asks for the room of one cell.
    if (n <= 0 || cw <= 0 || ch <= 0) return Sorvex::TLayoutPoint{cw + spacing, ch + spacing};
    const float w = width - spacing;
    const float h = height - spacing;
    int32_t minColumns = 0;
    int32_t minRows = 0;
    if (widthMode == kModeMinimum) {
        widthMode = kModeBounded;
        minColumns = static_cast<int32_t>(std::ceil(w / cw));
    }
    if (heightMode == kModeMinimum) {
        heightMode = kModeBounded;
        minRows = static_cast<int32_t>(std::ceil(h / ch));
    }
    int32_t c = n;
    int32_t r = 1;
    if (widthMode < heightMode) {
        r = std::max(1, static_cast<int32_t>(std::floor(h / ch)));
        c = CeilDiv(n, r);
    } else if (widthMode > heightMode) {
        c = std::max(1, static_cast<int32_t>(std::floor(w / cw)));
        r = CeilDiv(n, c);
    } else if (widthMode == kModeFree || widthMode == kModeBounded) {
        float ratio = 1.0f;
        if (widthMode == kModeBounded && (w > 0 || h > 0)) ratio = w / std::max(h, 1.0f);
        c = static_cast<int32_t>(std::sqrt(ch / cw * ratio * static_cast<float>(n)) + 0.5f);
        c = std::max(1, std::min(n, c));
        r = CeilDiv(n, c);
    } else if (widthMode == kModeFlow) {
        c = std::max(1, static_cast<int32_t>(std::floor(w / cw)));
        r = CeilDiv(n, c);
    }
    c = std::min(c, CeilDiv(n, r));
    if (c < minColumns) {
        c = std::min(n, minColumns);
        r = CeilDiv(n, c);
    } else if (r < minRows) {
        r = std::min(n, minRows);
        c = CeilDiv(n, r);
    }
    return Sorvex::TLayoutPoint{static_cast<float>(c) * cw + spacing,
                                static_cast<float>(r) * ch + spacing};
}

// ---- the view ----

CGridView::CGridView(const CObject* owner, CView* container, const TRect* frame, uint32_t viewTag,
                     CCommand* command, uint16_t controlFlags, uint16_t viewFlags)
    : CControl(owner, nullptr, frame, viewTag, 0, nullptr, nullptr, 0,
               static_cast<uint16_t>(controlFlags | kGridViewControlFlags), viewFlags) {
    SetStateA(kStateDrawsAfter, true);
    SetInvalidateMode(true, false);
    SetMouseMask(1);
    if (command) SetCommand(command);
    if (container) container->AddSubView(this, nullptr, 0);
}

CGridView::~CGridView() {
    if (gridSource) gridSource->Release();
}

IVLUnknown* CGridView::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (iid == Sorvex::IID_ISimpleLayoutable) {
        if (ownCount) *ownCount = false;
        AddRef();
        return static_cast<Sorvex::ISimpleLayoutable*>(this);
    }
    return CControl::DoAcquireInterface(iid, ownCount);
}

int32_t CGridView::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropGridViewPropertyTag && CObject::IsA(Command(), kCPropCommandClassTag)) {
        if (out)
            out->AddToList(kTypeTag, static_cast<CPropCommand*>(Command())->PropertyTag(), true);
        return 0;
    }
    return CControl::GetProperty(tag, out, parameter, flag);
}

int32_t CGridView::EntryCount() const {
    return gridSource ? gridSource->Count() : 0;
}

void CGridView::FlowToWidth() {
    if (!gridSource) return;
    flowedCount = EntryCount();
    geometry.Flow(ToPixels(Size().x), flowedCount);
}

uint16_t CGridView::DeltaNotification(CView* changed, uint16_t delta, TLayouter* layouter) {
    if (delta & kDeltaResized) FlowToWidth();
    return CControl::DeltaNotification(changed, delta, layouter);
}

void CGridView::Setup(uint16_t flags) {
    CControl::Setup(flags);
    CCommand* command = Command();
    if (!command) return;
    CCommand::TCommandInfo info;
    info.requestKind = kInfoListForm;
    command->GetInfo(this, &info);
    if (!info.gridPart) return;
    if (info.gridPart != gridSource) {
        info.gridPart->AddRef();
        if (gridSource) gridSource->Release();
        gridSource = info.gridPart;
        ::TPoint size;
        gridSource->GetCellSize(1, &size);
        geometry.cellWidth = ToPixels(size.x);
        geometry.cellHeight = ToPixels(size.y);
        geometry.spacing = TGridGeometry::SpacingFor(geometry.cellWidth, geometry.cellHeight);
        FlowToWidth();
        InvalidateView(nullptr);
    } else if (EntryCount() != flowedCount) {
        // The source offers other entries now (a document's colours come and go).
        FlowToWidth();
        InvalidateView(nullptr);
        MarkLayoutDirty();
    }
    textItemCount = info.gridStart;
    const int32_t available = command->Available(this);
    SetAvailable(available);
    // The selection's entries: grid entries only, the text entries left out; a selection the
    // command is not offered for has none.
    int16_t count = 0;
    const int32_t* selected = available ? command->SelectionList(this, &count) : nullptr;
    std::vector<int16_t> now;
    for (int16_t i = 0; selected && i < count; ++i) {
        const int32_t entry = selected[i] - textItemCount;
        if (entry > 0 && entry <= EntryCount()) now.push_back(static_cast<int16_t>(entry));
    }
    // Several entries: the selection's values differ.
    const bool grey = now.size() > 1;
    if (grey == marksGrey && now == marks) return;
    RedrawMarks();
    marks = std::move(now);
    marksGrey = grey;
    RedrawMarks();
}

void CGridView::RedrawMarks() {
    for (int16_t entry : marks) {
        ::TRect r = geometry.CellOf(entry);
        r.Inset(-kMarkRedrawMargin, -kMarkRedrawMargin);
        Invalidate(nullptr, &r, 1);
    }
}

void CGridView::Draw(IFocus* focus, uint16_t pass) {
    CControl::Draw(focus, pass);
    if (!focus || !(pass & kPassAfter) || !gridSource) return;
    if (geometry.columns <= 0) FlowToWidth();
    const bool frames = gridSource->FramesCells(1) == 1;
    const int32_t n = EntryCount();
    for (int32_t entry = 1; entry <= n; ++entry) {
        ::TRect cell = geometry.CellOf(entry);
        gridSource->DrawItem(entry, 1, 0, &cell, focus);
        if (frames) {
            RShape outline(kShapeRect, &cell, kShapeCopy);
            outline.SetFill(kFillClosedFrame);
            outline.SetInk(kBlackInk.Record());
            focus->DrawShape(outline);
        }
    }
    for (int16_t entry : marks) {
        ::TRect r = geometry.CellOf(entry);
        r.Inset(kMarkInset, kMarkInset);
        RShape mark(kShapeRect, &r, kShapeCopy);
        mark.SetFill(kFillClosedFrame);
        RStyle style;
        style.SetPixelLineWidth(kMarkWidth);
        mark.SetStyle(style.Record());
        mark.SetInk(marksGrey ? kGrayInks[kMarkGreyInk].Record() : kBlackInk.Record());
        focus->DrawShape(mark);
    }
}

int32_t CGridView::HandleMouseDown(int32_t button, const TPoint& where, uint32_t, uint8_t, int16_t,
                                   int32_t, CMouseCommand*, TEventData*) {
    if (!(button & 1)) return 0;
    return Click(where);
}

int32_t CGridView::Click(const TPoint& where) {
    if (!gridSource) return 0;
    const int32_t entry = geometry.EntryAt(ToPixels(where.x), ToPixels(where.y));
    if (entry < 1 || entry > EntryCount()) return 1;
    CCommand* command = Command();
    if (!command || command->Available(this) == 0) {
        VHBeep();
        return 1;
    }
    // The single entry marked in black already: the selection has that value.
    const bool changes = marksGrey || marks.empty() || marks.front() != entry;
    if (!changes) return 1;
    if (RunScript(1)) return 1;
    RedrawMarks();
    marks.assign(1, static_cast<int16_t>(entry));
    marksGrey = false;
    RedrawMarks();
    TValue value;
    gridSource->GetValue(entry, &value);
    command->Perform(this, &value, 0, 0);
    return 1;
}

void CGridView::CalcDesires(int8_t kindH, float sizeH, int8_t kindV, float sizeV, uint32_t,
                            Sorvex::IAxisConstraints*, bool wantMaximal,
                            Sorvex::ILayoutResults* results) {
    if (!gridSource) Setup(0);
    if (!gridSource || !results) return;
    const float cw = geometry.cellWidth + geometry.spacing;
    const float ch = geometry.cellHeight + geometry.spacing;
    const Sorvex::TLayoutPoint one{cw + geometry.spacing, ch + geometry.spacing};
    results->SetMinimalSize(one);
    if (wantMaximal)
        results->SetMaximalSize(geometry.Desired(EntryCount(), kindH, sizeH, kindV, sizeV));
}

CPropCommand* MakeGridPropCommand(uint32_t propertyTag, Sorvex::ISorvexGridUI* grid,
                                  CObject* target) {
    auto* command = new CPropCommand(kUIKindChoice, 0, target, nullptr, propertyTag, 0);
    auto* provider = new TGridUIListProvider(grid, nullptr);
    provider->SetOwner(command);
    command->SetListProvider(provider);
    return command;
}

// ---- the single cell of the current value ----

namespace {

// The cell stands this far from the control's left edge.
constexpr Fixed kAnyValueLeft = IntToFixed(4);
// The system colours of the frames.
constexpr int32_t kSysButtonFace = 15;

// A system colour as an ink: each 8-bit channel times 256.
RInk SystemInk(int32_t index) {
    const uint32_t argb = HostSystemColorArgb(index);
    RInk ink;
    ink.SetColor(TDirectColor(kColorRGB, static_cast<uint16_t>(((argb >> 16) & 0xFF) << 8),
                              static_cast<uint16_t>(((argb >> 8) & 0xFF) << 8),
                              static_cast<uint16_t>((argb & 0xFF) << 8)));
    return ink;
}

void Outline(IFocus* focus, ::TRect r, const RInk& ink) {
    RShape shape(kShapeRect, &r, kShapeCopy);
    shape.SetFill(kFillClosedFrame);
    shape.SetInk(ink.Record());
    focus->DrawShape(shape);
}

// A 3D frame: the top and left edges in one ink, the bottom and right edges in the other.
void Frame3D(IFocus* focus, const ::TRect& r, const RInk& topLeft, const RInk& bottomRight) {
    const Fixed one = IntToFixed(1);
    ::TRect edges[4] = {{r.left, r.top, r.right, r.top + one},
                        {r.left, r.top, r.left + one, r.bottom},
                        {r.left, r.bottom - one, r.right, r.bottom},
                        {r.right - one, r.top, r.right, r.bottom}};
    for (int i = 0; i < 4; ++i) {
        RShape edge(kShapeRect, &edges[i], kShapeCopy);
        edge.SetFill(kFillPaint);
        edge.SetInk((i < 2 ? topLeft : bottomRight).Record());
        focus->DrawShape(edge);
    }
}

::TRect Around(const ::TRect& cell, int32_t outside) {
    ::TRect r = cell;
    r.Inset(-IntToFixed(outside), -IntToFixed(outside));
    return r;
}

} // namespace

CGridAnyValue::CGridAnyValue(const CObject* owner, CView* container, const TRect* frame,
                             uint32_t viewTag, CCommand* command, uint16_t controlFlags,
                             uint16_t viewFlags)
    : CControl(owner, nullptr, frame, viewTag, 0, nullptr, nullptr, 0,
               static_cast<uint16_t>(controlFlags | kGridViewControlFlags), viewFlags) {
    SetStateA(kStateDrawsAfter, true);
    SetMouseMask(1);
    if (command) SetCommand(command);
    if (container) container->AddSubView(this, nullptr, 0);
}

CGridAnyValue::~CGridAnyValue() {
    if (gridSource) gridSource->Release();
}

::TRect CGridAnyValue::Cell() const {
    const Fixed top = ((Size().y - cellHeight) / 2 + 0x8000) & ~static_cast<Fixed>(0xFFFF);
    return ::TRect(kAnyValueLeft, top, kAnyValueLeft + cellWidth, top + cellHeight);
}

const TValue* CGridAnyValue::ShownValue() const {
    CCommand* command = Command();
    if (CObject::IsA(command, kCEnumPropCommandClassTag))
        return &static_cast<CEnumPropCommand*>(command)->Value();
    if (CObject::IsA(command, kCPropCommandClassTag))
        return &static_cast<CPropCommand*>(command)->CurrentValue();
    return nullptr;
}

void CGridAnyValue::Setup(uint16_t flags) {
    CControl::Setup(flags);
    CCommand* command = Command();
    if (!command) return;
    if (!gridSource) {
        CCommand::TCommandInfo info;
        info.requestKind = kInfoListForm;
        command->GetInfo(this, &info);
        if (info.gridPart) {
            info.gridPart->AddRef();
            gridSource = info.gridPart;
            ::TPoint size;
            gridSource->GetCellSize(1, &size);
            cellWidth = size.x;
            cellHeight = size.y;
        }
    }
    int16_t now = 0;
    if (gridSource) {
        CCommand::TCommandInfo info;
        uint16_t state = 0;
        info.state = &state;
        command->GetInfo(this, &info);
        now = static_cast<int16_t>(state & 0xFF);
    }
    SetAvailable(command->Available(this));
    mark = now;
    InvalidateView(nullptr);
}

void CGridAnyValue::DrawMarkFrame(IFocus* focus, bool selected) {
    const ::TRect cell = Cell();
    if (selected) {
        const RInk text = SystemInk(kColorWindowText);
        Outline(focus, Around(cell, 2), text);
        Outline(focus, Around(cell, 3), SystemInk(kColorBtnHighlight));
        Outline(focus, Around(cell, 4), text);
        return;
    }
    Frame3D(focus, Around(cell, 2), SystemInk(kColorWindowFrame), SystemInk(kSysButtonFace));
    Frame3D(focus, Around(cell, 3), SystemInk(kColorBtnShadow), SystemInk(kColorBtnHighlight));
    Outline(focus, Around(cell, 4), SystemInk(kSysButtonFace));
}

void CGridAnyValue::Draw(IFocus* focus, uint16_t pass) {
    CControl::Draw(focus, pass);
    if (!focus || !(pass & kPassAfter) || !gridSource) return;
    const ::TRect cell = Cell();
    if (const TValue* value = ShownValue(); value && !value->IsEmpty())
        gridSource->DrawValue(value, 1, 0, &cell, focus);
    if (gridSource->FramesCells(1) == 1) Outline(focus, cell, kBlackInk);
    if (mark != 0) DrawMarkFrame(focus, mark == 1 || mark == 2);
}

int32_t CGridAnyValue::HandleMouseDown(int32_t button, const TPoint&, uint32_t, uint8_t, int16_t,
                                       int32_t, CMouseCommand*, TEventData*) {
    if (!(button & 1)) return 0;
    return Click();
}

int32_t CGridAnyValue::Click() {
    if (!gridSource) return 0;
    CCommand* command = Command();
    if (!command || command->Available(this) == 0) {
        VHBeep();
        return 1;
    }
    if (RunScript(1)) return 1;
    // The command performs for this control, as a click of its menu would.
    TempRef<TMessage> perform(new TMessage(kMsgPerform, this));
    const TValue context(this, kCControlClassTag);
    perform->SetElement(kElemPerformContext, const_cast<TValue*>(&context), true);
    CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
    if (dispatcher)
        dispatcher->PostMessage(perform.Get(), command, this, 0);
    else
        command->Message(perform.Get());
    return 1;
}
