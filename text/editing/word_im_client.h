// XWordIMClient: the input-method client of a text selection, through which an input method's
// compositions reach the selection. It gets its input context from the input-method service
// when it is made (or from the quick typer when asked), activates it and tells it to close its
// candidate list, and answers the context's questions. A composition lives in the text between
// two pointers; its clauses and cursor are records of the selection with their own kinds.
// Once the selection lets it go, late calls answer false, an empty style, -1 or 2.
#pragma once

#include "text/editing/input_method.h"
#include "text/editing/text_selection.h"

#include <cstdint>

class CTextSelList;
struct TPoint;

// Screen points reach a text through the views above, which install how the client finds the
// view under a global point and that point in the coordinates of the view's flow. Without
// them no point is over a text.
struct TIMPointCalls {
    CView* (*viewAt)(float x, float y) = nullptr;
    // The view that shows the flow (null: the flow's own first view).
    CView* (*flowView)(CObject* flow) = nullptr;
    bool (*toFlow)(CView* view, float x, float y, TPoint* out) = nullptr;
};
// Installs the calls; answers those installed before.
TIMPointCalls SetIMPointCalls(const TIMPointCalls& calls);

class XWordIMClient final : public Sorvex::IIMClient {
public:
    // Asks the input-method service (when there is one) for a context.
    XWordIMClient(CTextSelList* selection, CView* view);
    XWordIMClient(const XWordIMClient&) = delete;
    XWordIMClient& operator=(const XWordIMClient&) = delete;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override;

    CView* AcquireView() override;
    bool UpdateComposition(const Sorvex::TIMReplacement* replacements, int32_t count,
                           int32_t committed) override;
    void SetRevealRange(int32_t endOffset, int32_t startOffset) override;
    void StyleAt(RStyle* out, int32_t offset) override;
    int32_t CaretGeometry(int32_t offset, float* x, float* y, float* height, float* ascent,
                          float* angle) override;
    int32_t OffsetFromPoint(float x, float y, bool clamp, int32_t* offset,
                            int32_t* second) override;
    void SetContext(Sorvex::IIMContext* context) override;

    // The quick typer's context takes over (the current one handed to it); once only.
    void UseQuickTyper();

    CTextSelList* Selection() const { return owner; }
    Sorvex::IIMContext* Context() const { return context; }
    bool QuickTyping() const { return quickTyping; }
    bool CompositionActive() const { return composition.range.start != 0; }
    const TTextSelection& Composition() const { return composition; }
    const TTextSelection& RevealRange() const { return revealRange; }
    // The first update makes the composition from the selection's first record, deleting its
    // text in the typing undo; the end leaves a caret behind the composed text.
    void StartComposition();
    void EndComposition();
    // The replacements from the last to the first; the changed region into `region` (its
    // pointers new, start 0: none).
    void ApplyReplacements(const Sorvex::TIMReplacement* replacements, int32_t count,
                           TSimpleTextSelection* region);
    // The input-method context becomes the one the keys go to.
    void Activate();
    void CompleteComposition();
    void CancelComposition();
    void CloseCandidateList();
    // The selection goes: the client forgets it and its view and lets its context go.
    void Detach();

private:
    ~XWordIMClient();
    bool Usable() const { return context && owner; }
    // The reflow that lays out the composition offset, or null; `tp` a new pointer there.
    CObject* ReflowAt(int32_t offset, int32_t* tp);
    void FreeRange(TTextSelection* range);

    int32_t refCount = 1;
    Sorvex::IIMContext* context = nullptr; // counted
    CTextSelList* owner = nullptr;         // not counted
    CView* view = nullptr;                 // not counted
    TTextSelection composition;
    TTextSelection revealRange;
    bool quickTyping = false;
};

// Record kinds of the composition's clauses (by attribute 1 to 8) and of its cursor.
constexpr int8_t kClauseKinds[8] = {12, 2, 3, 4, 5, 6, 7, 13};
constexpr int8_t kCompositionCursorKind = 1;
