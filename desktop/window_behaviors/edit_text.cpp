#include "desktop/window_behaviors/edit_text.h"

#include "components/commands/command.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "desktop/services/win_control_metric.h"
#include "desktop/window_behaviors/edit_controls.h"
#include "graphics/focus/window_access.h"
#include "host/window/controls/control_messages.h"
#include "host/window/window_calls.h"
#include "runtime/application/threads/loom.h"
#include "ui/views/controls/controls.h"
#include "ui/views/view.h"
#include "ui/views/windows/window.h"

#include <algorithm>
#include <cmath>
#include <cstring>

TClass CWinEditText::sClass(kCWinEditTextClassTag, kCObjectClassTag, 0,
                            &CWinEditText::RegisterClass);

namespace {

CObject* MakeEditText(uintptr_t, uintptr_t) {
    return new CWinEditText();
}

// A token's part value as a range; a token without part is the whole text.
struct TRange {
    int32_t start = 0;
    int32_t end = kTextEnd;
};

// The width of a placed text when none is given.
constexpr int32_t kPlacedTextWidth = 100;
// The modality bit of a modal window.
constexpr int32_t kModalBit = 1;

double FixedToDouble(Fixed v) {
    return v / 65536.0;
}

Fixed DoubleToFixed(double v) {
    return static_cast<Fixed>(std::lround(v * 65536.0));
}

} // namespace

void CWinEditText::RegisterClass() {
    EnterNativeControlMaker(kEditTextImplTag, &MakeEditText);
}

CWinEditText::CWinEditText() : CObject(nullptr) {}

CWinEditText::~CWinEditText() {
    if (proxy) proxy->DetachText();
    if (textFilter) textFilter->Release();
}

IVLUnknown* CWinEditText::AcquireInterface(const TGUID& iid) {
    IVLUnknown* found = nullptr;
    if (iid == IID_ITextEditImpl)
        found = static_cast<ITextEditImpl*>(this);
    else if (iid == IID_ITextEditAdvicePopupImpl)
        found = static_cast<ITextEditAdvicePopupImpl*>(this);
    else if (iid == IID_ISorvexBasicTextAccess)
        found = static_cast<ISorvexBasicTextAccess*>(this);
    else if (iid == IID_ISorvexRichTextAccess)
        found = static_cast<ISorvexRichTextAccess*>(this);
    else if (iid == IID_ISorvexTextSelection)
        found = static_cast<ISorvexTextSelection*>(this);
    else if (iid == IID_ISorvexEditTextSettings)
        found = static_cast<ISorvexEditTextSettings*>(this);
    if (!found) return CObject::AcquireInterface(iid);
    CObject::AddRef();
    return found;
}

TWinTextControlProxy* CWinEditText::Attach(CControl* control_, IVLUnknown* aggregation,
                                           ITextEditBacklink* backlink_, CCommand* listCommand,
                                           uint16_t flags) {
    creationFlags = flags;
    backlink = backlink_;
    control = control_;
    if (!control) ThrowError(kStatusMissing);
    if (listCommand) {
        auto* combo = new CWinEditComboBox(control, aggregation, this, listCommand);
        behaviour = combo;
        proxy = combo;
    } else {
        auto* field = new CWinEditControl(control, aggregation, this);
        behaviour = field;
        proxy = field;
    }
    CWinControlBehavior* made = behaviour;
    made->AddTo(control);
    if (CView* parent = made->GetParentWinWindow()) {
        TempRef<Sorvex::Win::IWinWindowAccess> access(static_cast<Sorvex::Win::IWinWindowAccess*>(
            parent->AcquireInterface(IID_IWinWindowAccess)));
        if (access && access->WinWindow()) made->DoCreateWinWindow(parent);
    }
    // The control's behaviour chain keeps it.
    made->Release();
    return proxy;
}

void CWinEditText::PlaceTextAt(const ::TPoint& origin, Fixed width) {
    textPlaced = 1;
    if (!control) return;
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    TempRef<Sorvex::Win::IWinControlMetric> metrics(
        registry ? static_cast<Sorvex::Win::IWinControlMetric*>(registry->AcquireService(
                       Sorvex::Win::IID_IWinControlMetric, Sorvex::Win::IID_IWinControlMetric))
                 : nullptr);
    if (!metrics) ThrowError(kStatusMissing);
    float insets[4] = {};
    float lineHeight = 0;
    float ascent = 0;
    metrics->GetMetrics(&textStyle, false, insets, &lineHeight, &ascent, nullptr, nullptr);
    const double x = FixedToDouble(origin.x);
    const double y = FixedToDouble(origin.y);
    const double w = width == 0 ? kPlacedTextWidth : std::ceil(FixedToDouble(width));
    TRect frame(DoubleToFixed(x - insets[0]), DoubleToFixed(y - ascent - insets[1]),
                DoubleToFixed(x + w + insets[2]),
                DoubleToFixed(y - ascent + lineHeight + insets[3]));
    control->DispatchConvertFrame(&frame, true, nullptr);
    control->Resize(frame.left, frame.top, frame.right, frame.bottom, 0);
}

void CWinEditText::SetTextStyle(const RStyle* style) {
    textStyle = style ? *style : RStyle();
    if (proxy) proxy->SetTextStyle(&textStyle);
}

void CWinEditText::GetTextStyle(RStyle* out) {
    if (out) *out = textStyle;
}

void CWinEditText::SelectionNotification(int32_t type, uint32_t flags, bool hasSelection,
                                         const TToken*) {
    if (type != 0 || !(flags & 1) || hasSelection || !proxy) return;
    if (creationFlags & kEditCreateCaretAtEnd)
        proxy->SetSelection(kTextEnd, kTextEnd, kTextEnd);
    else
        proxy->SetSelection(0, kTextEnd, 0);
}

bool CWinEditText::InModalWindow() const {
    CView* in = control ? control->Window() : nullptr;
    if (!CObject::IsA(in, kCWindowClassTag)) return false;
    return (static_cast<CWindow*>(in)->Modality() & kModalBit) != 0;
}

int32_t CWinEditText::HandleKeyEvent(int32_t kind, uint16_t key, uint32_t, TEventData*,
                                     TShortcutDesc*) {
    if (key == kKeyBackspace || (key >= kKeyEnd && key <= kKeyDownArrow) || key == kKeyDelete)
        return 2;
    if (kind != 0 && kind != 1) return 0;
    const bool ends =
        (key == kKeyReturn && returnEndsEntry) || key == kKeyEscape || key == kKeyEnter;
    if (!ends) return 0;
    if (InModalWindow()) return 0;
    if (backlink) backlink->OKOrCancel(key != kKeyEscape);
    return 1;
}

bool CWinEditText::SetEditable(int8_t state) {
    if (state == editable) return false;
    editable = state;
    return true;
}

void CWinEditText::SetAdviceCommand(CCommand* command) {
    if (!command) ThrowError(kStatusMissing);
}

void CWinEditText::UpdateAdvice() {
    if (proxy) proxy->UpdateList();
}

void CWinEditText::SetTextFilter(IVLUnknown* filter) {
    IVLUnknown* kept = filter ? filter->AcquireInterface(IID_ISorvexEditTextFilter) : nullptr;
    if (textFilter) textFilter->Release();
    textFilter = kept;
}

// ---- tokens ----

void CWinEditText::MakeToken(int32_t start, int32_t end, TToken* token) {
    if (!token) return;
    // The value takes the block over.
    const int32_t range[2] = {start, end};
    void* block = Malloc(sizeof(range), 0);
    std::memcpy(block, range, sizeof(range));
    auto* part = new TValue(kTypeEditTextRange, block, static_cast<int16_t>(sizeof(range)), true);
    try {
        token->SetToken(this, part);
    } catch (...) {
        part->Release();
        throw;
    }
    part->Release(); // the token keeps it
}

int32_t CWinEditText::ResolveToken(const TToken* token, int32_t* startOut, int32_t* endOut) {
    TRange range;
    const TValue* part = token ? token->PartCode() : nullptr;
    if (part && !part->IsEmpty()) {
        if (part->Type() == kTypeEditTextRange && part->size >= 8 && part->payload) {
            int32_t pair[2];
            std::memcpy(pair, reinterpret_cast<const void*>(part->payload), sizeof(pair));
            range.start = pair[0];
            range.end = pair[1];
        } else if (part->Type() == kTypeTag && part->GetTag() == kSelectionPartTag) {
            HWND window = proxy ? proxy->TextWindow() : nullptr;
            HWND focus = GetFocus();
            if (window && focus && (focus == window || IsChild(window, focus))) {
                proxy->GetSelection(&range.start, &range.end, nullptr);
            } else {
                range.start = range.end = kTextEnd;
            }
        } else if (part->Type() == kTypeRecord) {
            const auto* record =
                static_cast<const TRecord*>(static_cast<const TSimpleValue*>(part));
            TValue* start = record->LookupElement(kElemRangeStart, kTypeInt32);
            TValue* end = record->LookupElement(kElemRangeEnd, kTypeInt32);
            if (!start && !end) ThrowError(kStatusNoRangeInRecord);
            range.start = start ? std::max(0, start->GetInt32()) : 0;
            range.end = end ? std::max(0, end->GetInt32()) : kTextEnd;
            if (start) start->Release();
            if (end) end->Release();
            if (range.start > range.end) std::swap(range.start, range.end);
        } else {
            ThrowError(kStatusBadTokenPart);
        }
    }
    if (startOut) *startOut = range.start;
    if (endOut) *endOut = range.end;
    return range.end;
}

void CWinEditText::SetText(const CStr* text, const TToken* token) {
    if (!proxy) return;
    CObject::AddRef();
    TempRef<CWinEditText> hold(this);
    proxy->Prepare();
    int32_t start = 0;
    int32_t end = kTextEnd;
    if (token) ResolveToken(token, &start, &end);
    const std::u16string replacement = text ? text->ToUTF16() : std::u16string();
    if (proxy->ReplaceText(&replacement, start, end) && backlink) backlink->TextChanged();
}

void CWinEditText::GetText(const TToken* token, CStr* out) {
    if (!out) return;
    if (!proxy) {
        *out = CStr();
        return;
    }
    int32_t start = 0;
    int32_t end = kTextEnd;
    if (token) ResolveToken(token, &start, &end);
    const std::u16string text = proxy->GetText(start, end);
    *out = CStr(text.c_str());
}

void CWinEditText::SetRichText(const TValue* value, const TToken* token) {
    if (!value) {
        const CStr empty;
        SetText(&empty, token);
        return;
    }
    CStr* text = value->AcquireStr();
    try {
        SetText(text, token);
    } catch (...) {
        if (text) text->Release();
        throw;
    }
    if (text) text->Release();
}

// ---- selection ----

void CWinEditText::GetSelectionToken(TToken* token) {
    int32_t start = 0;
    int32_t end = 0;
    if (proxy) proxy->GetSelection(&start, &end, nullptr);
    MakeToken(start, end, token);
}

void CWinEditText::Select(const TToken* token) {
    if (!proxy) return;
    proxy->Prepare();
    int32_t start = 0;
    int32_t end = kTextEnd;
    if (token) ResolveToken(token, &start, &end);
    proxy->SetSelection(start, end, start);
}

void CWinEditText::ReplaceSelected(const CStr* text) {
    if (!proxy) return;
    proxy->Prepare();
    int32_t start = 0;
    int32_t end = 0;
    proxy->GetSelection(&start, &end, nullptr);
    const std::u16string replacement = text ? text->ToUTF16() : std::u16string();
    if (!proxy->ReplaceText(&replacement, start, end)) return;
    const auto caret = static_cast<int32_t>(start + replacement.size());
    proxy->SetSelection(caret, caret, caret);
    if (backlink) backlink->TextChanged();
}

void CWinEditText::SendToField(uint32_t message) {
    HWND window = proxy ? proxy->TextWindow() : nullptr;
    if (!window) return;
    if (gLoom)
        gLoom->SendMainThreadMessage(window, message, 0, 0);
    else
        SendMessageW(window, message, 0, 0);
}

void CWinEditText::Cut() {
    SendToField(kWMCut);
}

void CWinEditText::Copy() {
    SendToField(kWMCopy);
}

void CWinEditText::Paste() {
    SendToField(kWMPaste);
}

void CWinEditText::Delete() {
    SendToField(kWMClear);
}

uint16_t CWinEditText::EditStatus() {
    if (!proxy || editable == kEditInert) return 0;
    int32_t start = 0;
    int32_t end = 0;
    proxy->GetSelection(&start, &end, nullptr);
    const bool selected = start != end;
    if (editable == kEditReadOnly) return selected ? kEditCanCopy : 0;
    uint16_t status = kEditCanPaste;
    if (selected) status |= kEditCanCut | kEditCanCopy | kEditCanDelete;
    return status;
}
