// A mouse-down in a view of a text: what the selection decides before the text's own click
// tracking runs, and the set-data message through which a resize reaches the text.
#include "components/kernel/mivo_component.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "text/editing/text_click_view.h"
#include "text/editing/text_sel_list.h"
#include "text/editing/word_im_client.h"
#include "text/engine/text_block_list.h"
#include "text/engine/text_contents.h"
#include "text/engine/tp_list.h"
#include "graphics/focus/focus_interfaces.h"
#include "text/calculated/text_element_kinds.h"
#include "text/editing/typing_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// The cursor over the selected range while it is pressed.
constexpr uint32_t kCursorPressedRange = 0x15E1837;
// The set-data message and its elements.
constexpr uint32_t kMsgSetDataOfToken = 0x7D014;
constexpr uint32_t kElemSetDataToken = 0x3B017;
constexpr uint32_t kElemSetDataNewValue = 0x7D017;
// Range comparison: the first range lies inside the second.
constexpr int32_t kRangeLiesInside = 0x2;

// The 16.16 quotient a / b rounded to the nearest value (b > 0).
Fixed FixedQuotient(Fixed a, Fixed b) {
    const int64_t n = static_cast<int64_t>(a) * 0x10000;
    const int64_t q = (n + (n >= 0 ? b / 2 : -b / 2)) / b;
    return static_cast<Fixed>(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}

} // namespace

TRect ResizedFloatingFrame(const TRect& frame, int32_t handle, const TPoint& point,
                           bool proportional, const TPoint& elementSize) {
    TRect r = frame;
    const auto atLeast = [](Fixed edge, Fixed origin) {
        return std::max(edge, origin + kMinFloatingSize);
    };
    if (handle == kHandleCorner || handle == kHandleSide) r.right = atLeast(point.x, frame.left);
    if (handle == kHandleCorner || handle == kHandleBottom) r.bottom = atLeast(point.y, frame.top);
    const Fixed width = frame.right - frame.left;
    const Fixed height = frame.bottom - frame.top;
    if (handle == kHandleCorner && proportional && width > 0 && height > 0) {
        // The axis whose edge went farther from the frame's edge gives the factor.
        const int64_t dx = std::llabs(static_cast<int64_t>(point.x) - frame.right);
        const int64_t dy = std::llabs(static_cast<int64_t>(point.y) - frame.bottom);
        const Fixed factor = dx >= dy ? FixedQuotient(r.right - frame.left, width)
                                      : FixedQuotient(r.bottom - frame.top, height);
        r.right = atLeast(frame.left + FixMul(elementSize.x, factor), frame.left);
        r.bottom = atLeast(frame.top + FixMul(elementSize.y, factor), frame.top);
    }
    return r;
}

void CTextSelList::PostSetData(CObject* object, TValue* partCode, const TValue* value, bool post) {
    if (!object) ThrowError(kStatusMissing);
    TToken token(object, partCode);
    TempRef<TMessage> message(new TMessage(kMsgSetDataOfToken, nullptr));
    message->SetElement(kElemSetDataToken, &token, true);
    if (value) message->SetElement(kElemSetDataNewValue, const_cast<TValue*>(value), true);
    if (post) {
        if (!gApplication || !gApplication->MsgDispatcher()) ThrowError(kStatusMissing);
        gApplication->MsgDispatcher()->PostMessage(message.Get(), object, nullptr,
                                                   kPostRecord | kPostWhileModal);
        return;
    }
    const int32_t status = object->Message(message.Get());
    if (status < 0 && status != kStatusNotHandled) ThrowError(status);
}

int32_t CTextSelList::TrackMouse(uint32_t, const TPoint& point, uint32_t options, uint8_t clicks,
                                 ITextClickView* click, TEventData* event, uint8_t clickFlags) {
    CView* view = click ? click->ClickedView() : nullptr;
    ITextContents* text = Text();
    CObject* flow = click ? click->ClickReflow() : nullptr;
    CTPList* tps = TPs();
    if (!click || !text || !flow || !tps || !wordSelection) return 0;
    ++tracksStarted;
    text->SetTextFlags(kTextFlagClickEndsTyping, kTextFlagClickEndsTyping);
    wordSelection->SetSymbolMapAnswer(0);
    if (!(click->ClickViewOptions() & kViewOptionKeepsReflow)) SetReflow(flow, view);
    RecordTyping();
    ReleaseRefAtCaret();
    if (imClient && imClient->CompositionActive()) imClient->CompleteComposition();
    FlushTyping();
    IFocus* focus = click->AcquireClickFocus();
    struct TFocusHold {
        IFocus* focus;
        ~TFocusHold() {
            if (focus) focus->Release();
        }
    } focusHold{focus};

    bool context = (clickFlags & kClickContextBits) != 0;
    bool taken = false;
    bool dragCandidate = false;
    bool floatingSelected = false;
    TTextRange clicked{};
    CTextBlockList* blocks = text->TextBlocks();
    const auto freeClicked = [&] {
        for (int32_t p : {clicked.start, clicked.end})
            if (p && tps->IsLiveTP(p)) tps->DisposeTP(p);
        clicked = TTextRange{};
    };

    TTextSelection single;
    bool caret = true;
    if (wordSelection->SingleSelection(&single, &caret) && !caret) {
        TRect frame;
        const int32_t handle =
            focus && FloatingObjectAtCaret() ? click->ClickFrameHandle(point, &frame) : 0;
        TPoint size;
        if (handle != 0 && click->FloatingElementSize(this, &size)) {
            TRect result = frame;
            const bool released = click->TrackFrameResize(focus, handle, frame, size, &result);
            if (released && !(result == frame)) {
                const TRect sized(0, 0, result.right - result.left, result.bottom - result.top);
                TValue value(kTypeSizeRect, &sized, static_cast<int16_t>(sizeof sized), false);
                TempRef<TValue> part(new TValue(kTypeElementTag, kPartFloatingSize));
                PostSetData(this, part.Get(), &value, true);
            }
            taken = true;
        } else if (clicks <= 1 && click->TextRangeAt(point, false, &clicked)) {
            const TTextRange selected{single.range.start, single.range.end, 0};
            if (blocks->CompareRanges(clicked, selected) & kRangeLiesInside) dragCandidate = true;
        }
    }
    if (!taken) {
        TTextRange floating{};
        if (click->FloatingObjectAt(point, &floating)) {
            RemoveAllSelections();
            TTextSelection record;
            record.range.start = floating.start;
            record.range.end = floating.end;
            AddSelection(record, false);
            CheckHilite();
            floatingSelected = true;
        }
    }
    if (!taken && (dragCandidate || floatingSelected)) {
        taken = true;
        click->SetClickCursor(kCursorPressedRange);
        if (!context) {
            try {
                const TTextDragResult drag = click->TrackTextDrag(this, focus, event);
                if (drag.cancelled) context = false;
                if (drag.released && !drag.moved && !floatingSelected && !context) {
                    TTextRange at{};
                    if (click->TextRangeAt(point, true, &at) && at.start != 0) {
                        RemoveAllSelections();
                        TTextSelection record;
                        record.range.start = at.start;
                        record.range.end = at.end;
                        AddSelection(record, false);
                    } else {
                        for (int32_t p : {at.start, at.end})
                            if (p && tps->IsLiveTP(p)) tps->DisposeTP(p);
                    }
                }
            } catch (...) {
                freeClicked();
                ScheduleHilite(0);
                throw;
            }
        }
        freeClicked();
        ScheduleHilite(0);
    }
    freeClicked();
    if (!taken) {
        // A context click into a text with editions leaves the selection as it is.
        auto* typing = dynamic_cast<ITypingText*>(Component());
        const bool editions =
            typing && typing->TenantsOf(ElementCode(kElemKindEdition, 1)) != nullptr;
        if (!(context && editions)) click->TrackTextClick(this, point, options, clicks, event);
    }
    focusHold.focus = nullptr;
    if (focus) focus->Release();
    if (context) click->ShowContextMenu(this, point);
    return 1;
}
