// CFrontBackLoop: printing on both sides of the paper. It runs the page loop twice, the odd
// pages first, asks the user to turn the stack between the passes, and prints blank pages where
// a sheet's side has no page. The order of each pass (forwards or reversed) comes from the
// settings or from the user.
#pragma once

#include "print/loops/print_loop.h"

constexpr uint32_t kCFrontBackLoopClassTag = 0xBA042;
// The settings element of the order of the two passes, and the question that asks for it.
constexpr uint32_t kElemFrontBackOrder = 0xBA01A;
constexpr uint32_t kAskFrontBackOrder = 0xBA017;
// The answers of the question's window: its buttons of the four orders, and Cancel.
constexpr int32_t kAnswerFrontFront = 3;
constexpr int32_t kAnswerFrontBack = 4;
constexpr int32_t kAnswerBackFront = 5;
constexpr int32_t kAnswerBackBack = 6;
constexpr int32_t kAnswerCancelOrder = 2;
// The orders: both forwards, second reversed, first reversed, both reversed.
constexpr uint32_t kOrderFrontFront = 0x50724646; // 'PrFF'
constexpr uint32_t kOrderFrontBack = 0x50724642;  // 'PrFB'
constexpr uint32_t kOrderBackFront = 0x50724246;  // 'PrBF'
constexpr uint32_t kOrderBackBack = 0x50724242;   // 'PrBB'
// The cautions of the turn (1 to 8), and EndPrint's and BeginPrint's flag around it.
constexpr int16_t kListFrontBackTurn = 701;
constexpr uint16_t kPrintTurnFlags = 0x8;

class CPageLoop;

class CFrontBackLoop : public CPrintLoop {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CFrontBackLoop(CPrintJob* job)
        : CPrintLoop(job, kCFrontBackLoopClassTag, kLoopOrderFrontBack) {}

    bool Setup(uint16_t flags, TRecord* settings, int32_t pass) override;
    bool First(uint16_t flags) override;
    bool Next(uint16_t flags) override;

    // Sets the order of the passes from its code; 0x8007D118 for a code other than the four.
    void SetOrder(uint32_t order);
    // The order the question's window answers with its button; 0 for any other answer.
    static uint32_t OrderOfAnswer(int32_t answer);
    bool FirstReversed() const { return firstReversed; }
    bool SecondReversed() const { return secondReversed; }
    // The caution shown at the turn: 1 + 4 (first pass reversed) + 2 (second pass reversed)
    // + 1 (landscape).
    static int32_t TurnAlert(bool firstReversed, bool secondReversed, bool landscape);

protected:
    // Asks the user to turn the stack.
    virtual void CautionTurn(int32_t alert);

private:
    // Asks the user for the order: the cancel exception when the user cancels, 0 when the
    // answer names no order.
    uint32_t AskOrder();
    bool Step(CPageLoop* pages, bool blank);
    bool Pass(CPageLoop* pages, bool odd);
    bool Turn(CPageLoop* pages);
    int16_t FirstOf(CPageLoop* pages) const;
    int16_t LastOf(CPageLoop* pages) const;

    int32_t state = 0;
    bool firstReversed = false;
    bool secondReversed = false;
};
