// The page layout of a Word 97 document opened as a new document: the first section's page
// size and margins shape master pages (a first-page master when the section has a title page,
// a left part for facing pages), body containers chained into one flow, and one container per
// header or footer story of the section, into which the story's text is imported.
#pragma once

#include "core/numeric/fixed_geometry.h"

#include <cstdint>

namespace Word97 {

struct TWordSep;

// The header and footer stories of a section, in the order the file keeps them.
enum TWordHeaderStory : int {
    kEvenHeader = 0,
    kOddHeader = 1,
    kEvenFooter = 2,
    kOddFooter = 3,
    kFirstHeader = 4,
    kFirstFooter = 5,
    kHeaderStoriesPerSection = 6,
};

// The name given to a header or footer story's text ("Right Page Header", ...).
const char16_t* HeaderStoryName(int story);

// The containers of the first section's pages (16.16 points): the body between the margins, the
// header from its distance to the body's top (empty when the distance exceeds the top margin),
// the footer from the body's bottom to its distance; the left page's mirrored when the margins
// are. Margins that leave no room take the printable area.
struct TWord97PageFrames {
    TRect rightBody, rightHeader, rightFooter;
    TRect leftBody, leftHeader, leftFooter;
};
TWord97PageFrames Word97PageFrames(const TWordSep& section, bool mirrored, TPoint size,
                                   const TRect& printable);

} // namespace Word97
