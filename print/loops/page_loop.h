// CPageLoop: steps the document pages of a run, from the first to the last page of the settings
// (the print handler's page range where they give none), forward or in reverse order.
#pragma once

#include "print/loops/print_loop.h"

constexpr uint32_t kCPageLoopClassTag = 0xB9842;
// The settings of the page range.
constexpr uint32_t kElemFirstPage = 0x868AA;
constexpr uint32_t kElemLastPage = 0x868BA;
constexpr uint32_t kElemReverseOrder = 0x8689A;
// A page range end that is not given.
constexpr int16_t kPageNotGivenFirst = INT16_MIN;
constexpr int16_t kPageNotGivenLast = INT16_MAX;

class CPageLoop : public CPrintLoop {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CPageLoop(CPrintJob* job) : CPrintLoop(job) {}

    int32_t SortOrder() const override;
    bool Setup(uint16_t flags, TRecord* settings, int32_t pass) override;
    void RecordParameters(uint16_t flags, TRecord* record) override;
    bool First(uint16_t flags) override;
    bool Next(uint16_t flags) override;

    int16_t FirstPage() const { return firstPage; }
    int16_t LastPage() const { return lastPage; }
    bool Reverse() const { return reverse; }
    void SetRange(int16_t first, int16_t last, bool reversed);

protected:
    int32_t StepCount() override { return lastPage >= firstPage ? lastPage - firstPage + 1 : 0; }

private:
    void Show();
    int16_t firstPage = 1;
    int16_t lastPage = 1;
    int16_t current = 0;
    bool reverse = false;
};
