// MivoWord::ISmallTextView: a view that shows and edits one part of a small text (the entry
// line of a sheet shows the edit cell's part through it). Told to detach, it shows no part.
// CSmallTextView is the word view that does so: the view of an edit session of a part, or a
// free-standing one (made through its registered constructor, a text field of a panel) that
// keeps a reflow of its own for the part it is attached to.
#pragma once

#include "core/kernel/interfaces.h"
#include "core/layout/layout_interfaces.h"
#include "word/views/word_view.h"

#include <cstdint>

class CSmallText;

namespace MivoWord {

// {802705CC-195A-11DA-BB72-000A95A27B30}
inline constexpr TGUID IID_ISmallTextView = {
    0x802705CC, 0x195A, 0x11DA, {0xBB, 0x72, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// The tag of the small-text view among the sub-views of a view made from a template.
constexpr uint32_t kSmallTextViewTag = 0x15FA042;

class ISmallTextView : public IVLUnknown {
public:
    // Shows and edits the part of the server.
    virtual void ShowPart(CSmallText* server, uint32_t part) = 0;
    // Shows no part.
    virtual void Detach() = 0;

protected:
    ~ISmallTextView() = default;
};

} // namespace MivoWord

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<MivoWord::ISmallTextView>) {
    return MivoWord::IID_ISmallTextView;
}

// Word-view flags of a free-standing small-text view: its frame is its own, and it sizes
// itself to its part.
constexpr uint16_t kSmallViewOwnFrame = 0x20;
constexpr uint16_t kSmallViewFreeStanding = kWordViewHoldsItself;
// The view property that tells whether the view belongs to an edit session (a boolean).
constexpr uint32_t kPropSmallViewInSession = 0x6514A;

class CSmallTextView : public CWordView,
                       public MivoWord::ISmallTextView,
                       public Sorvex::ISimpleLayoutable {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A view of the reflow (of an edit session, or none yet), a sub-view of the super view when
    // one is given. A free-standing view attaches itself to parts; its tag 0 is the class's.
    CSmallTextView(const CObject* owner, CView* superView, const TRect* frame, CTextReflow* reflow,
                   uint32_t tag, uint16_t viewFlags, bool freeStanding);
    ~CSmallTextView() override;

    bool FreeStanding() const { return (WordViewFlags() & kSmallViewFreeStanding) != 0; }
    // The part the view's reflow lays out; 0 for none.
    uint32_t Part() const;

    // kPropSmallViewInSession: true for a view of an edit session.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // kSmallTextPartResized: a free-standing view measures its part in its width and takes
    // the height the text needs, never less than one line of the default style.
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // The height the view last took for its part, and the least it takes.
    Fixed CurrentHeight() const { return currentHeight; }
    Fixed MinimumHeight() const { return minimumHeight; }
    // How far below the view's top the first baseline stands.
    Fixed LineOffset() const { return lineOffset; }
    // A view of a vertical part is turned a quarter about the centre of a square as high as
    // the part's text.
    void ResetMapping() override;
    // A free-standing view's reflow lays its part out in the view's own width, before the word
    // view's handling.
    uint16_t DeltaNotification(CView* changed, uint16_t delta, TLayouter* layouter) override;
    // A free-standing view is drawn on white.
    RInk BackgroundInk() override;
    // The view of an edit session clips a little beyond its frame: a frame that grows with its
    // text is exactly as wide as the text, and the caret after the last character (or in an
    // empty frame) stands on its edge.
    void ClipInside(IFocus* focus) override;
    // A free-standing view that goes out of sight lets its part go.
    void VisibilityChanges(bool visible, CView* view) override;
    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;

    // The window's text selection of the view's text, the reflow laid out first when it is
    // not; a free-standing view keeps it (replacing the one it kept) and takes its hilite from
    // it. Null without a reflow, a text or a selection.
    CTextSelList* CurrentSelection();
    // A free-standing view's hilite follows its current selection (none without one).
    void CheckHilite() override;
    // A free-standing view: the selection it kept while that still lives in a target.
    CTextSelList* HeldSelection() override;
    // The selection tracks the mouse. Without one, a free-standing view asks its owner to
    // select the part first (kSmallTextSelectPart); 1 when it still has none.
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;

    // ---- MivoWord::ISmallTextView ----
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        return CWordView::AcquireInterface(iid);
    }
    int32_t AddRef() override { return CWordView::AddRef(); }
    int32_t Release() override { return CWordView::Release(); }
    // Attaches the view to the part: a reflow of another text goes first; without a reflow the
    // text makes one for views, laid out in the view's width without a bottom. A missing part
    // detaches.
    void ShowPart(CSmallText* server, uint32_t part) override;
    // Lets the view's reflow go: out of the text's reflow list, its slot removed.
    void Detach() override;

    // ---- Sorvex::ISimpleLayoutable ----
    // A free-standing view offers 130 units of width and its current height as its least
    // size; asked for more, it lays its part out in 130 units (or the width the layout
    // imposes) and wants the height the part then needs. A session's view wants its reflow's
    // area.
    void CalcDesires(int8_t kindH, float sizeH, int8_t kindV, float sizeV, uint32_t flags,
                     Sorvex::IAxisConstraints* axis, bool wantMaximal,
                     Sorvex::ILayoutResults* results) override;

private:
    // Measures the part in the width and sets the anchor and height that follow from it.
    void FitHeightTo(Fixed width);
    // The height rounded to whole units as it stands on the screen (through the mappings of
    // the view and those above it), given back in the view's own units.
    Fixed GlobalWholeUnits(Fixed height);

    CTextSelList* kept = nullptr; // counted; a free-standing view's current selection
    Fixed lineOffset = 0;         // the default style's line height less its depth
    Fixed minimumHeight = 0;      // the default style's line height
    Fixed currentHeight = 0;
    bool inLayout = false;
};
