// The page setup of a layout (or of one of its pages) as its undo record keeps it. A page setup
// changes the print settings the layout keeps (paper, orientation, margins, the printer's
// settings) and may give the pages another size (the turned or new paper's): the state holds
// both, and brought back it lays the pages out again at its size, their contents in place.
#pragma once

#include "core/kernel/value.h"
#include "core/numeric/fixed_geometry.h"

#include <cstdint>
#include <utility>
#include <vector>

class CPage;
class CPages;
class CPropertyDict;
class TMessage;

// A page setup as it stands: the entries of the print settings and the size of the pages it
// sizes (the page's own, else the layout's default size).
struct TPageSetupState {
    std::vector<std::pair<uint32_t, TValue>> entries;
    TPoint size;

    // Reads it from the print settings (null: none yet) and the page (null: the layout's).
    void Read(CPropertyDict* dict, CPages* pages, CPage* page);
    // Makes it stand again in the print settings and the pages (or the page).
    void Restore(CPropertyDict* dict, CPages* pages, CPage* page) const;
    // Whether `after` changed what this state shows: the size by a point or more, or an entry
    // changed or gone. Entries stored for the first time keep what the printer gave before: no
    // change.
    bool ChangedBy(const TPageSetupState& after) const;
};

// The page-size change of a page setup: the pages (or the page) take the size, the contents of
// the pages keep their places. Null when the size is the one they have.
TMessage* PreflightPageSetupSize(CPages* pages, CPage* page, const TPoint& size);
void UpdatePageSetupSize(CPages* pages, CPage* page, TMessage* change);
