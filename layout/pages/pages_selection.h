// CPagesSelection: the selection of whole pages of a layout, a sorted set of pages or a single
// insertion mark between pages. It holds one use of every page reference it keeps, so that the
// references follow the pages when pages are inserted, deleted or moved.
#pragma once

#include "components/kernel/mivo_sel.h"
#include "runtime/hooks/selection_export.h"

#include <cstdint>
#include <vector>

class CPage;
class CPages;

constexpr uint32_t kCPagesSelectionClassTag = 0x014B4842;
// The class a selected page converts to, and the refusal to delete every visible page.
constexpr uint32_t kPropConvertClass = 0x014B590A;
// The place the insertion mark names: a page token of the mark, or the page list without one.
constexpr uint32_t kPropInsertionToken = 0x014B585A;
constexpr int32_t kErrCannotDeleteAllPages = static_cast<int32_t>(0x814B5838);
// The page setup of the one selected page: a print handler for it, and the kind of its setup.
constexpr uint32_t kPropPagePrintHandler = 0x00087042;
constexpr uint32_t kPropPageSetupKind = 0x0008704A;
constexpr uint32_t kPageSetupKindTag = 0x014BB847;
// The value a page drag carries: the page (or master page) dragged.
constexpr uint32_t kTypeDraggedPage = 0x014B6052;
// The menu resource of the page selection's contextual menu.
constexpr int16_t kPagesContextMenu = 3501;

class CPagesSelection : public CMivoSel {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CPagesSelection(const CObject* owner, CPages* pages, CContextTarget* target, CView* view);
    // Read back from the layout's cluster, as every component's selection is (it selects
    // nothing then).
    CPagesSelection(const RItem& item, TClassInstanceSize size);
    // Gives back every reference it holds.
    ~CPagesSelection() override;

    CPages* Pages() const;
    int16_t Count() const { return static_cast<int16_t>(refs.size()); }
    bool Contains(CPage* page) const;
    // The selected page at 1..Count, in page order (null when its reference no longer resolves).
    CPage* PageAt(int16_t index) const;
    // Drops an insertion mark first; a selected page stays as it is.
    void AddPage(CPage* page);
    void RemovePage(CPage* page);
    // Drops the insertion mark, or else every selected page.
    void Clear(bool quiet);
    // The mark before (0x01) or after (0x02) the page; the pages selected so far are dropped.
    void SetInsertMark(CPage* page, int16_t flags);
    int16_t InsertMark() const { return insertMark; }
    // The page the insertion mark names, and its flags; null without a mark.
    CPage* InsertMarkPage(uint16_t* flags) const;
    // Drops the references that no longer name a page.
    void RemoveDeadRefs();
    // The mouse's extension: a selected page is dropped; otherwise the page is added with
    // every visible page between it and its neighbour among the selected pages.
    void ExtendToPage(CPage* page);
    // Tells the layout views of the page list in the selection's target that the page's
    // selection (flags 0) or the insertion mark by it (the mark's flags) changed.
    void NotifyViews(bool on, CPage* page, int32_t flags);
    // Brings the mark's page, or the first selected page, into sight.
    void RevealSelection(uint16_t how) override;
    // The page list without selected pages; else the selected pages' own tokens in page
    // order (references gone dead are dropped on the way).
    void GetSelectionToken(TValue* out) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // The selection's contextual menu is the program's page menu.
    int32_t GetSelProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // The selection's own properties first; then the selected pages (each that takes it), or
    // the page list when none is selected or none of them took it.
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // While the selection is current it keeps Ctrl clicks for itself; it empties when its
    // component stops being current.
    void Notify(int32_t code, uint16_t flags, int32_t kind, CSelection* other) override;
    // Asked for the page list's class (or its element class) the selection names the page list;
    // an insertion place without a kind is the end of the layout.
    int32_t TokenAccessor(int32_t request, void* params) override;
    // A copy of the selection into a document is a copy of one piece: the page list with the
    // selected pages, which the page list copies as a new layout.
    CObject* Clone(TClonePB* pb) override;
    // The drag of the selected pages: the outline of a page symbol (a stack of two for more
    // than one page) about the mouse, and with `withData` a token of each selected page.
    void PrepareDrag(ISelectionDragger* dragger, bool withData) override;
    // Exports the piece {page list, the selected pages} through the installed export;
    // without one the export is a missing service.
    // The query form answers whether pages are selected that a format takes.
    int32_t Export(TMessage* message);
    // Copies the selected pages to the clipboard, as a layout of those pages in a clipboard
    // document (clone kind `mode`, 15 when 0); nothing selected is kErrNothingSelected.
    void CopyToClipboard(TMessage* message, int16_t mode);
    // Pastes the clipboard at the selection: the page list is given the clipboard's data.
    int32_t Paste(TMessage* message);
    // The message, without its target, to the contents of every page, hidden ones too.
    void ToAllContents(TMessage* message);

    // Selects every visible page.
    void SelectAll();
    // Deletes the selected pages, undoably; every visible page selected is refused with
    // kErrCannotDeleteAllPages. `kind` is the tag of the asking message.
    int32_t ClearPages(uint32_t kind);

private:
    int16_t IndexOf(CPage* page) const;
    // Adds the page's reference in page order without announcing it.
    bool Insert(CPage* page);

    std::vector<int16_t> refs; // page references in page order, one use each
    int16_t insertMark = 0;    // a reference with an insertion flag, one use; 0 without a mark
};
