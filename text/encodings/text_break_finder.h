// Break finders that walk a UTF-16 text and hand out one line piece after another, each with the
// separator that ends it. The simple finder cuts the lines of static texts (labels, captions)
// by the static-text line breaks of the program's tables.
#pragma once

#include <cstdint>

class TUniBreakFinder;

// Kinds of a break.
constexpr int32_t kBreakPlain = 0;
constexpr int32_t kBreakForcedLine = -10000;
constexpr int32_t kBreakParagraphEnd = -10001; // also the end of the text

struct TTextBreak {
    int32_t kind = kBreakPlain;
    int32_t position = 0;        // index of the break in the text
    int32_t separatorLength = 0; // 0, 1 or 2 characters
    int32_t value1 = 0;
    int32_t value2 = 0;
};

class TTextBreakFinder {
public:
    virtual ~TTextBreakFinder() = default;
    // Answers the length taken: a negative length, or a length without text, becomes 0.
    virtual int32_t SetText(const char16_t* text, int32_t length) = 0;
    // Answers the position taken; a negative one becomes 0.
    virtual int32_t SetPosition(int32_t position) = 0;
    // The next piece; false when the position is beyond the end.
    virtual bool NextBreak(TTextBreak* result) = 0;
};

class TSimpleTextBreakFinder final : public TTextBreakFinder {
public:
    // With the static-text line breaks of the program's tables; without them a piece runs to
    // the next line end.
    TSimpleTextBreakFinder();
    explicit TSimpleTextBreakFinder(const TUniBreakFinder* finder) : finder(finder) {}

    int32_t SetText(const char16_t* text, int32_t length) override;
    int32_t SetPosition(int32_t position) override;
    bool NextBreak(TTextBreak* result) override;

private:
    const TUniBreakFinder* finder;
    const char16_t* text = nullptr;
    int32_t length = 0;
    int32_t position = 1;
};
