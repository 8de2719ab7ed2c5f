// Header and footer containers of imported master pages: a container whose text holds formulas
// (a page-number field) gets a copy of its own on every page, so that each page shows its own
// number; containers of plain texts stay shared by the pages.
#pragma once

class CPages;
class TToken;

// A master container and the text component it shows.
struct TMasterTextStory {
    const TToken* container = nullptr;
    const TToken* text = nullptr;
};

// Sets the master mode of each listed container whose text holds valid formulas to a copy per
// page and brings the pages in line with their masters; stories with a missing part are passed
// over. Throws the status of a container that refuses the mode.
void GiveFormulaTextsPageCopies(const TMasterTextStory* stories, int count, CPages* pages);
