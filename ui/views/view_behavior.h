// CViewBehavior: a behaviour that only a view takes. It may take over the view's hooks: the
// view's dispatchers offer each hook to its view behaviours first, and the first that answers
// true decides in place of the view's own operation. Every hook does nothing and answers false
// (or 0) here.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "runtime/application/actors/actor.h"
#include "runtime/hooks/event_data.h"

#include <cstdint>

class CContextTarget;
class CMouseCommand;
class CView;
class IFocus;
class RShape;
class TLayouter;
struct TLayoutPB;
struct THierachyInfo;
struct TRect;
struct TViewHitTest;

constexpr uint32_t kCViewBehaviorClassTag = 0xA8842;

class CViewBehavior : public CBehavior {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // A non-zero draw mask names the passes the behaviour draws and makes its view count as
    // drawing.
    explicit CViewBehavior(const CObject* owner = nullptr, uint16_t drawMask = 0);

    // Only a view takes it (else 0x8003B018); the view then knows it has view behaviours.
    void AddTo(CActor* actor) override;
    void Remove() override;

    uint16_t DrawMask() const { return drawMask; }
    void SetDrawMask(uint16_t mask) { drawMask = mask; }
    CView* View() const;
    // Calls Draw when the pass is one of the draw mask's.
    void BehaviorDraw(IFocus* focus, uint16_t pass);

    virtual bool DoHitTest(TViewHitTest* hit, bool* isHit, bool* goOn, bool* handled);
    // Answers 1 to take the click from the view; the base takes nothing.
    virtual int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers,
                                    uint8_t clicks, int16_t part, int32_t extra,
                                    CMouseCommand* command, TEventData* event);
    virtual bool Display(IFocus* focus, uint16_t flags);
    virtual void Draw(IFocus* focus, uint16_t pass);
    virtual uint16_t DeltaNotification(CView* changed, uint16_t flags, TLayouter* layouter);
    virtual bool SizeInfo(int16_t kind, TRect* out);
    // An empty shape lets the next one answer.
    virtual RShape GetViewShape(int16_t kind);
    virtual bool ConvertFrame(TRect* rect, bool toOuter);
    virtual bool VisibilityChanges(bool visible, CView* view);
    virtual bool StateChange(int32_t state);
    virtual bool DesiredSizeSelf(TLayoutPB* request);
    virtual bool HierachyChange(THierachyInfo* info, int32_t kind);
    virtual bool SetVisible(bool visible);
    // May append records (or replace the block) through `info`.
    virtual bool CollectHierachyInfo(uint16_t flag, THierachyInfo** info);
    virtual bool TargetObject(uint16_t* flags, CContextTarget** target);
    virtual bool HiliteLimit(int32_t* limit);

private:
    uint16_t drawMask;
};
