/*
 * Works in two passes: the first goes through the stories and sets the own-copy mode on containers
 * whose text has valid formulas, the second updates the pages from their masters. The page pass
 * runs once, after the last story, and only if at least one mode was set. A null page list still
 * lets the modes be set.
 */
#include "draw/drawings/master_text_copies.h"

#include "core/kernel/exception.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_object_tags.h"
#include "draw/drawings/draw_tool.h"
#include "layout/pages/master_page.h"
#include "layout/pages/pages.h"
#include "text/calculated/text_element_kinds.h"
#include "word/word_contents.h"

namespace {

// The master mode whose page copies show a copy of their own of the master's component.
constexpr int16_t kMasterModeOwnCopy = 3;

} // namespace

void GiveFormulaTextsPageCopies(const TMasterTextStory* stories, int count, CPages* pages) {
    bool changed = false;
    for (int n = 0; n < count; ++n) {
        const TToken* textToken = stories[n].text;
        const TToken* container = stories[n].container;
        auto* text = textToken ? dynamic_cast<CWordContents*>(textToken->Object()) : nullptr;
        auto* drawing = container ? dynamic_cast<CDrawContents*>(container->Object()) : nullptr;
        // Only a text whose fields became formulas needs copies: a plain one is shared.
        CFormulas* formulas = text ? text->Formulas(false) : nullptr;
        if (!drawing || !formulas || formulas->ValidCount() == 0) continue;
        int32_t index = 0;
        int16_t part = 0;
        uint16_t sub = 0;
        // The container's part code must resolve to an object index of 1 or more; otherwise the
        // story is skipped before any object data is taken.
        if (!drawing->ResolvePartCode(container->PartCode(), &index, &part, &sub) || index < 1)
            continue;
        CDrawTool* tool = drawing->GetPrimitiveToolClass(index);
        if (!tool) continue;
        THandle handle;
        uint32_t size = 0;
        // The data taken here is given back on both ways out, below and in the catch block. The
        // tool gets the handle by address, so the release passes whatever the tool left in it.
        drawing->GetObjectData(index, &handle, &size, true);
        const TValue own(kTypeUInt16, uintptr_t(kMasterModeOwnCopy));
        int32_t status = 0;
        try {
            status =
                tool->SetObjProperty(drawing, index, &handle, size, kPropObjMasterMode, &own, 0, 0);
        } catch (...) {
            drawing->ReleaseObjectData(index, &handle, true);
            throw;
        }
        drawing->ReleaseObjectData(index, &handle, true);
        // The status is tested only after the release, so a refusal leaves no object data held.
        // The throw also skips the page pass.
        if (status < 0) ThrowError(status);
        changed = true;
    }
    if (!changed || !pages) return;
    // Pages are numbered from 1, so the last one is PageCount() itself.
    for (int32_t n = 1; n <= pages->PageCount(); ++n)
        if (CPage* page = pages->PageAt(n)) {
            CMPagePart* master = page->MasterPage(false);
            if (master) page->UpdContentsFromMaster(master, master);
        }
}
