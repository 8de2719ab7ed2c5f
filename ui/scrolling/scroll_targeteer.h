// The two scroll targeteers: they route the keyboard's and the menus' scroll commands (home,
// end, page up, down, left, right) to the scrollable view of the current selection, one for
// each axis. The selections point them at the views around their focus view.
#pragma once

#include "core/kernel/object.h"

#include <cstdint>

class CView;
class ISorvexScrollEvents;
class TMessage;

constexpr uint32_t kCScrollTargeteerClassTag = 0x120042;
// The scroll command and its code parameter.
constexpr uint32_t kMsgScrollCommand = 0xFD820;
constexpr uint32_t kElemScrollCode = 0xFD857;
// Scroll codes: end, home, page down, up, left, right.
constexpr uint32_t kScrollCodeEnd = 0x53634564;       // 'ScEd'
constexpr uint32_t kScrollCodeHome = 0x5363486F;      // 'ScHo'
constexpr uint32_t kScrollCodePageDown = 0x53635044;  // 'ScPD'
constexpr uint32_t kScrollCodePageUp = 0x53635055;    // 'ScPU'
constexpr uint32_t kScrollCodePageLeft = 0x5363504C;  // 'ScPL'
constexpr uint32_t kScrollCodePageRight = 0x53635052; // 'ScPR'
// A scroll command with no target.
constexpr int32_t kStatusNoScrollTarget = static_cast<int32_t>(0x8003B038);

class CScrollTargeteer : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CScrollTargeteer(int32_t axis);
    ~CScrollTargeteer() override;

    int32_t Axis() const { return axis; }
    ISorvexScrollEvents* Target() const { return target; }
    // Takes a reference on the new target and lets the old one go.
    void SetTarget(ISorvexScrollEvents* events);
    void ClearTarget() { SetTarget(nullptr); }
    // Clears the target only when it is `events`.
    void ClearTargetIf(ISorvexScrollEvents* events);

    // The scroll command with `code`: kStatusNoScrollTarget without a target, else 0 (a
    // query, a page code of the other axis and an unknown code do nothing).
    int32_t ScrollCommand(uint32_t code, bool query);

private:
    ISorvexScrollEvents* target = nullptr; // counted
    int32_t axis;
};

// The horizontal and the vertical targeteer.
CScrollTargeteer& HorizontalScrollTargeteer();
CScrollTargeteer& VerticalScrollTargeteer();
// Points both targeteers at the scrollable views around `view` (null clears both).
void SetScrollTargeteers(CView* view);
