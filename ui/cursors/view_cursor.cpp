// Choosing the mouse cursor of a view from the cursor tables of the loaded modules.
#include "core/kernel/application_hooks.h"
#include "core/kernel/class_descriptor.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/storage_item.h"
#include "core/resources/resource_iterator.h"
#include "ui/cursors/cursor_table.h"
#include "ui/desktop/desktop.h"
#include "ui/views/view.h"

#include <algorithm>
#include <climits>
#include <list>
#include <vector>

namespace {

// Every 'Crsr' resource of every loaded domain, newest first; read on first use.
std::list<TCursorTable> sCursorLookupTables;

void LoadCursorTables() {
    TResourceIterator resources(kResTypeCursorTable, false);
    for (RItem item; resources.PlusPlus(item);) {
        TCursorTable table;
        table.domain = resources.CurrentDomain();
        THandle h;
        item.Lock(&h, false);
        try {
            ReadCursorTable(h.handle ? h.Lock() : nullptr, item.Size(), &table);
            sCursorLookupTables.push_front(std::move(table));
        } catch (CException* e) {
            // A damaged table is left out; the others still choose cursors.
            e->Release();
        }
        item.Unlock(&h, false);
    }
}

// The keys a view's cursor is looked for under, most specific first: its own tag, then the
// tags of its class and of each base class down to CView.
std::vector<uint32_t> CursorKeys(CView* view) {
    std::vector<uint32_t> keys;
    if (view->Tag() != 0) keys.push_back(view->Tag());
    for (const TStruct* c = view->Class(); c;) {
        keys.push_back(c->tag);
        if (c->tag == kCViewClassTag || c->baseTag == 0) break;
        c = c->base ? c->base : TStruct::FindClassInfo(c->baseTag);
    }
    return keys;
}

} // namespace

bool CView::LookupCursor(uint32_t code) {
    if (sCursorLookupTables.empty()) LoadCursorTables();
    std::vector<uint32_t> keys = CursorKeys(this);
    size_t best = SIZE_MAX;
    uint16_t cursor = 0;
    CDomain* domain = nullptr;
    bool decided = false;
    for (const TCursorTable& table : sCursorLookupTables) {
        for (const TCursorEntry& entry : table.entries) {
            const auto at = std::find(keys.begin(), keys.end(), entry.key);
            if (at == keys.end()) continue;
            const size_t q = static_cast<size_t>(at - keys.begin());
            if (code != 0) {
                for (const TCursorPair& pair : entry.pairs)
                    if (pair.code == code) {
                        cursor = pair.cursor;
                        domain = table.domain;
                        decided = true;
                        break;
                    }
                if (decided) break;
            } else {
                // Less specific keys can no longer win.
                keys.resize(q);
            }
            if (q <= best) {
                best = q;
                cursor = entry.defaultCursor;
                domain = table.domain;
            }
            if (q == 0 && code == 0) decided = true;
            if (decided) break;
        }
        if (decided) break;
    }
    // Without any entry for the view's keys the standard arrow shows.
    if (gDesktop && gDesktop->IsA(kCDesktopClassTag))
        static_cast<CDesktop*>(gDesktop)->SetCursor(static_cast<int16_t>(cursor), domain, 0);
    return true;
}

void CView::ReleaseCursorLookupTables(CDomain* domain) {
    if (!domain) {
        sCursorLookupTables.clear();
        return;
    }
    sCursorLookupTables.remove_if([domain](const TCursorTable& t) { return t.domain == domain; });
}
