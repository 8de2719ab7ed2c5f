/*
 * Keeps the selected objects as a plain list of indices without duplicates, because adding first
 * searches the list.
 */
#include "draw/draw_selection.h"

#include "draw/draw_contents.h"

#include <algorithm>

TClass CDrawSelection::sClass(kCDrawSelectionClassTag, kCMivoSelClassTag, 0, nullptr);

CDrawSelection::CDrawSelection(CDrawContents* contents, CView* view)
    : CMivoSel(nullptr, nullptr, contents, 0, view), contents(contents) {}

bool CDrawSelection::IsInSelection(int32_t index) const {
    return std::find(selected.begin(), selected.end(), index) != selected.end();
}

void CDrawSelection::AddToSelection(int32_t index) {
    if (!IsInSelection(index)) selected.push_back(index);
}

// Removing an index that is not selected changes nothing; the others keep their order.
void CDrawSelection::RemoveFromSelection(int32_t index) {
    selected.erase(std::remove(selected.begin(), selected.end(), index), selected.end());
}
