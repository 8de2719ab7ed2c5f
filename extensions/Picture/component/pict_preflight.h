// The check a linked picture makes before printing: its one step opens the link and, while the
// linked file cannot be found, asks the user where it is until it is found or the user declines.
#pragma once

#include "core/kernel/iterator.h"

#include <cstdint>

class CPictContents;
class TRecord;

// Answers of the question about a missing linked file: skip this picture, skip every one.
constexpr uint32_t kPictAskMissingLink = 0x0170C847;
constexpr uint32_t kPictAnswerSkipAll = 0x0170C827;
constexpr uint32_t kPictAnswerSkipThis = 0x0170C837;

// The parameter of a pre-flight step: the record the question is asked with, shared by the
// steps of one pre-flight (null: a record of the step's own).
struct TPreFlightStep {
    TRecord* answers = nullptr;
};

class TPreFlightIterator : public TIterator {
public:
    // Holds the picture with a zombie hold until it is destroyed.
    explicit TPreFlightIterator(CPictContents* picture);
    ~TPreFlightIterator() override;
    // The one step: `parameter` is a TPreFlightStep or null; always false.
    bool UPlusPlus(void* parameter) override;
    void Reset() override {}

private:
    CPictContents* picture;
};
