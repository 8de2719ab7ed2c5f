// What the fill-series window hands its command: the choices and fields a user made.
#pragma once

#include <cstdint>
#include <string>

class CSpFillDownCommand;

struct TFillSeriesAnswers {
    uint32_t direction = 0; // "bott", "rigt", "top " or "left"; 0 leaves it
    uint32_t kind = 0;      // "fdAu", "fdAd", "fdMu", "fdDa" or "fdCO"; 0 leaves it
    uint32_t unit = 0;      // a date unit; 0 leaves it
    std::u16string step;    // empty: none
    std::u16string limit;   // empty: none; a number, or a date or time as text
};

// Gives the answers to the command; a step that is no number is refused (0x800B8838).
void FillSeriesAnswers(CSpFillDownCommand* command, const TFillSeriesAnswers& answers);
// The preview the window shows for the answers as they stand while the user changes them: the
// first values of the series, one a line; nothing while a field holds no value the series can
// take.
std::u16string FillSeriesPreview(CSpFillDownCommand* command, const TFillSeriesAnswers& answers);
