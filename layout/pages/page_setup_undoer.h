// CPageSetupUndoer: the undo record of a page setup confirmed for a layout or one of its pages.
// A page setup changes the print settings the layout keeps (paper, orientation, margins, the
// printer's settings) and may give the pages another size (the turned or new paper's): the
// record keeps both as they were, and undo and redo exchange them with what stands, the pages
// laid out again at the size brought back, their contents in their places.
#pragma once

#include "core/kernel/value.h"
#include "core/numeric/pp_point.h"
#include "runtime/application/undo/undoer.h"

#include <cstdint>
#include <utility>
#include <vector>

class CPage;
class CPages;
class CPropertyDict;
class TMessage;

constexpr uint32_t kCPageSetupUndoerClassTag = 0x014BDA42;

// A page setup as it stands: the entries of the print settings and the size of the pages it
// sizes (the page's own, else the layout's default size).
struct TPageSetupState {
    std::vector<std::pair<uint32_t, TValue>> entries;
    TPoint size;

    // Reads it from the print settings (null: none yet) and the page (null: the layout's).
    void Read(CPropertyDict* dict, CPages* pages, CPage* page);
    // Whether `after` changed what this state shows: the size by a point or more, or an entry
    // changed or gone. Entries stored for the first time keep what the printer gave before: no
    // change.
    bool ChangedBy(const TPageSetupState& after) const;
};

// The page-size change of a page setup: the pages (or the page) take the size, the contents of
// the pages keep their places. Null when the size is the one they have.
TMessage* PreflightPageSetupSize(CPages* pages, CPage* page, const TPoint& size);
void UpdatePageSetupSize(CPages* pages, CPage* page, TMessage* change);

class CPageSetupUndoer : public CUndoer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The record of a page setup confirmed with `kind` (the command's tag): `before` is what
    // stood before it, in the print settings `dict` of the layout or of the page.
    CPageSetupUndoer(CPages* pages, CPage* page, CPropertyDict* dict, uint32_t kind,
                     TPageSetupState before);
    CPageSetupUndoer(const RItem& item, TClassInstanceSize size);
    ~CPageSetupUndoer() override;

    // Brings back the page setup kept and keeps the one that stood.
    void UndoRedo() override;

    const TPageSetupState& Kept() const { return kept; }

private:
    CPages* pages = nullptr;       // counted
    CPage* page = nullptr;         // counted; null for the layout's page setup
    CPropertyDict* dict = nullptr; // counted
    TPageSetupState kept;
    bool inEffect = true; // the page setup confirmed stands
};
