// CPageLoop: steps the document pages of a run, from the first to the last page (the print
// handler's page range fills in what the settings leave open), forwards or in reverse, all
// pages or only the odd or the even ones (the two passes of double-sided printing).
#pragma once

#include "print/loops/print_loop.h"

constexpr uint32_t kCPageLoopClassTag = 0xB9842;
// The settings and properties of the page range.
constexpr uint32_t kElemFirstPage = 0x868AA;
constexpr uint32_t kElemLastPage = 0x868BA;
constexpr uint32_t kElemReverseOrder = 0x8689A;
// A page range end that is not given.
constexpr int16_t kPageNotGivenFirst = INT16_MIN;
constexpr int16_t kPageNotGivenLast = INT16_MAX;
// Which pages: all, the odd ones, the even ones.
constexpr int32_t kParityAll = 0;
constexpr int32_t kParityOdd = 1;
constexpr int32_t kParityEven = 2;

class CPageLoop : public CPrintLoop {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CPageLoop(CPrintJob* job) : CPrintLoop(job, kCPageLoopClassTag, kLoopOrderPages) {}

    // 0x8681A the page count multiplied into the value; 0x8689A the reverse order (refused
    // while printing on both sides); 0x868AA and 0x868BA the bounds, when given.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    bool Setup(uint16_t flags, TRecord* settings, int32_t pass) override;
    void RecordParameters(uint16_t flags, TRecord* record) override;
    bool First(uint16_t flags) override;
    bool Next(uint16_t flags) override;

    int16_t FirstPage() const { return firstPage; }
    int16_t LastPage() const { return lastPage; }
    bool Reverse() const { return reverse; }
    int32_t Parity() const { return parity; }
    void SetParity(int32_t p) { parity = p; }
    void SetReverse(bool r) { reverse = r; }
    void SetRange(int16_t first, int16_t last, bool reversed);
    // The range as the handler keeps it to its pages: true when the handler answered.
    bool AskRange(int16_t* first, int16_t* last) const;

private:
    bool BothSides() const;
    bool Beyond(int32_t page) const;
    int32_t parity = kParityAll;
    int16_t firstPage = kPageNotGivenFirst;
    int16_t lastPage = kPageNotGivenLast;
    bool reverse = false;
};
