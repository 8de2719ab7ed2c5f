// The sizes of a layout's pages: the default and the largest size, a size change prepared
// (asking once how the contents follow) and performed (rolled back when a page fails), the
// printable area and the print settings.
#include "layout/pages/pages.h"

#include "core/collections/property_dict.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "layout/pages/layout_print_handler.h"
#include "layout/pages/master_pages.h"
#include "layout/pages/page.h"
#include "layout/pages/pages_selection.h"
#include "print/driver/print_driver.h"
#include "runtime/application/actors/actor.h"
#include "runtime/application/application.h"
#include "runtime/hooks/application_files.h"
#include "runtime/hooks/ask_user_service.h"
#include "storage/documents/mivo_document.h"
#include "transfer/tokens/token_data.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kMsgPageSizeChange = 0x01451874;
constexpr uint32_t kTypeResizeMode = 0x0003B880;
constexpr uint32_t kQuestionResizeContents = 0x014BB887;
constexpr Fixed kOnePoint = 0x10000;
constexpr int32_t kStatusBadResizeMode = static_cast<int32_t>(0x8007D118);
// The key of a layout's print settings: the class of the component print handler.
constexpr uint32_t kPrintDictKey = 0x01492042;

// The resize mode a record names, 0 when it names none.
int16_t ResizeModeOf(TRecord* record) {
    if (!record) return kResizeAsk;
    TempRef<TValue> mode(record->LookupElement(kElemResizeMode));
    if (mode) return static_cast<int16_t>(mode->payload);
    TempRef<TValue> named(record->LookupElement(kPropResizeMode));
    if (!named) return kResizeAsk;
    switch (static_cast<uint32_t>(named->payload)) {
    case 0x50526E6F: // 'PRno'
        return kResizeNone;
    case 0x50527072: // 'PRpr'
        return kResizeProportional;
    case 0x5052636F: // 'PRco'
        return kResizeContents;
    default:
        ThrowError(kStatusBadResizeMode);
    }
    return kResizeAsk;
}

TPoint ExtentOf(TMessage* message, bool* found) {
    TempRef<TValue> extent(message->LookupElement(kElemPageExtent));
    *found = extent && extent->payload;
    return *found ? *reinterpret_cast<const TPoint*>(extent->payload) : TPoint();
}

void SetExtent(TMessage* message, const TPoint& extent) {
    message->DeleteElement(kElemPageExtent);
    TValue value(kTypePoint, &extent, static_cast<int16_t>(sizeof extent), false);
    message->AddElement(kElemPageExtent, &value, true);
}

// The user's answer how the contents follow a size change, asked of the application (or the
// asking service) in the record; an answer that decides nothing counts as leaving them alone.
int16_t AskResizeMode(CObject* asker, TRecord* record) {
    if (gApplication)
        gApplication->AskUser(kQuestionResizeContents, asker, record);
    else if (gAskUserService)
        gAskUserService->AskUser(kQuestionResizeContents, asker, record);
    const int16_t mode = ResizeModeOf(record);
    return mode == kResizeAsk ? kResizeNone : mode;
}

// The resize mode of a change from `old` to `now`: the record's, else a small change below a
// point in both dimensions, else still to be asked.
int16_t InitialResizeMode(TRecord* record, const TPoint& old, Fixed width, Fixed height) {
    int16_t mode = ResizeModeOf(record);
    if (mode == kResizeAsk && std::abs(width - old.x) < kOnePoint &&
        std::abs(height - old.y) < kOnePoint)
        mode = kResizeSmall;
    return mode;
}

} // namespace

void CPages::PageSizeChanged(CPage* page) {
    if (!page || !page->PageIndex()) return;
    TPagesBracket bracket(this);
    NoteResizedPage(page->PageIndex());
}

TMessage* CPage::PreflightPageSize(Fixed width, Fixed height, TRecord* record) {
    if (width < 1) width = size.x;
    if (height < 1) height = size.y;
    if (width == size.x && height == size.y) return nullptr;
    const int32_t agreed = WantChange(kChangeComponent, 0, nullptr);
    if (agreed < 0) ThrowError(agreed);
    int16_t mode = InitialResizeMode(record, size, width, height);
    auto* message = new TMessage(kMsgPageSizeChange | kMsgQueryBit, this);
    try {
        SetExtent(message, TPoint(width, height));
        if (mode != kResizeAsk) CPages::SetResizeMode(message, mode);
        if (mode != kResizeSmall && !IsEmpty()) {
            if (mode == kResizeAsk) {
                TRecord fresh;
                mode = AskResizeMode(this, record ? record : &fresh);
                CPages::SetResizeMode(message, mode);
            }
            PreflightSizeChange(message, record);
        }
    } catch (...) {
        message->Release();
        throw;
    }
    message->MakeMessage();
    return message;
}

void CPages::PageWidthChange(Fixed old, Fixed now) {
    if (now >= maxSize.x)
        maxSize.x = now;
    else if (old >= maxSize.x)
        largestStale = true;
}

void CPages::PageHeightChange(Fixed old, Fixed now) {
    if (now >= maxSize.y)
        maxSize.y = now;
    else if (old >= maxSize.y)
        largestStale = true;
}

TMessage* CPages::PreflightPageSize(Fixed width, Fixed height, TRecord* record) {
    if (width < 1) width = pageSize.x;
    if (height < 1) height = pageSize.y;
    if (width == pageSize.x && height == pageSize.y) return nullptr;
    const int32_t agreed = WantChange(kChangeComponent, 0, nullptr);
    if (agreed < 0) ThrowError(agreed);
    int16_t mode = InitialResizeMode(record, pageSize, width, height);
    auto* message = new TMessage(kMsgPageSizeChange | kMsgQueryBit, this);
    try {
        SetExtent(message, TPoint(width, height));
        if (mode != kResizeAsk) SetResizeMode(message, mode);
        if (mode != kResizeSmall) {
            TRecord fresh;
            for (int32_t i = 1; i <= PageCount(); ++i) {
                CPage* page = PageAt(i);
                if (page->Hidden() || (page->PageFlags() & kPageOwnPrint) || page->IsEmpty())
                    continue;
                if (mode == kResizeAsk) {
                    // Asked once for all pages.
                    mode = AskResizeMode(this, record ? record : &fresh);
                    SetResizeMode(message, mode);
                }
                page->PreflightSizeChange(message, record);
            }
        }
    } catch (...) {
        message->Release();
        throw;
    }
    message->MakeMessage();
    return message;
}

void CPages::SetResizeMode(TMessage* message, int16_t mode) {
    message->DeleteElement(kElemResizeMode);
    TValue value(kTypeResizeMode, static_cast<uint32_t>(static_cast<uint16_t>(mode)));
    message->AddElement(kElemResizeMode, &value, true);
}

void CPages::UpdatePageSize(TMessage* message, TRecord* record) {
    TPagesBracket bracket(this);
    const TPoint old = pageSize;
    TPoint largest;
    int32_t done = 0;
    try {
        for (int32_t i = 1; i <= PageCount(); ++i) {
            CPage* page = PageAt(i);
            if (page->Hidden()) continue;
            if (!(page->PageFlags() & kPageOwnPrint)) page->UpdatePageSize(message, true, record);
            done = i;
            largest.x = std::max(largest.x, page->PageSize().x);
            largest.y = std::max(largest.y, page->PageSize().y);
        }
    } catch (...) {
        // The pages already changed go back to the old size.
        SetExtent(message, old);
        for (int32_t i = 1; i <= done; ++i) {
            CPage* page = PageAt(i);
            if (!page->Hidden() && !(page->PageFlags() & kPageOwnPrint))
                page->UpdatePageSize(message, true, nullptr);
        }
        throw;
    }
    bool found = false;
    const TPoint extent = ExtentOf(message, &found);
    if (found) pageSize = extent;
    maxSize = largest;
    largestStale = false;
    SetClusterDirty();
}

namespace {

// The paper size the driver guesses for a size (turned when the paper lies turned); false when
// it knows none close to it.
bool GuessedPaper(CPrintDriver* driver, const TPoint& size, TPoint* paper) {
    TPaperFormat format;
    uint16_t flags = 0;
    if (!driver->GuessPaperFormat(size.x, size.y, &format, &flags)) return false;
    *paper = (flags & kPaperTurned) ? TPoint(format.height, format.width)
                                    : TPoint(format.width, format.height);
    return true;
}

// The change to a guessed paper size: below a point, the contents are not asked.
void SetPaperChange(TMessage* message, const TPoint& paper) {
    SetExtent(message, paper);
    CPages::SetResizeMode(message, kResizeSmall);
}

} // namespace

bool CPages::WrittenBeforePaperFormats() const {
    CMivoDocument* document = MivoDocument();
    uint8_t stamp[4] = {};
    if (!document || !document->GetDocuLastCodeVersion(kProductCodeName, stamp)) return false;
    static constexpr uint8_t kPaperFormatsVersion[4] = {5, 0x80, 0x60, 3};
    return std::lexicographical_compare(stamp, stamp + 4, kPaperFormatsVersion,
                                        kPaperFormatsVersion + 4);
}

TMessage* CPages::DispatchPreflightPageSize(Fixed width, Fixed height, TRecord* record) {
    CPages* owner = MasterPageList();
    return (owner ? owner : this)->PreflightPageSize(width, height, record);
}

void CPages::DispatchUpdatePageSize(TMessage* message, TRecord* record) {
    CPages* owner = MasterPageList();
    (owner ? owner : this)->UpdatePageSize(message, record);
}

int32_t CPages::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    // The page list, or a place beside one of its pages, takes pages of a page selection and
    // pages of its own kind.
    if (tag == kPropAcceptedFlavors && out &&
        (!parameter || parameter->typeId == kPageRefValueType)) {
        out->AddToList(kTypeTag, kCPagesSelectionClassTag, true);
        out->AddToList(kTypeTag, ClassTag(), true);
        return 0;
    }
    // A layout gives itself as a layout of its kind.
    if (tag == kPropGivenFlavors && out && !parameter) {
        out->AddToList(kTypeTag, ClassTag(), true);
        return 0;
    }
    // The exports print the pages' contents through a handler of the layout, not the view
    // that shows the layout on screen.
    if (tag == kPropLayoutPrintHandler && !parameter) {
        if (!out) return 0;
        TempRef<CLayoutPrintHandler> handler(new CLayoutPrintHandler(this));
        out->Set(handler.Get(), kCLayoutPrintHandlerClassTag);
        return 0;
    }
    // What a page knows of itself, asked naming the page (as a page's token does), is the
    // page's: its identity and number, say, which a frame's walk up to its page asks. Every
    // other request stays the layout's.
    // The master page a page follows, asked naming the page: the page's answer. Setting it
    // records its own undo step, so the undo form needs no old value.
    if (parameter && parameter->typeId == kPageRefValueType && CPage::FollowsMasterTag(tag)) {
        CPage* page = NamedPage(static_cast<int16_t>(parameter->payload));
        if (!page) return kStatusBadPageData;
        if (flag) return kStatusNoUndoNeeded;
        return page->GetProperty(tag, out, nullptr, flag);
    }
    if (parameter && parameter->typeId == kPageRefValueType && CPage::AnswersOfItself(tag)) {
        CPage* page = ResolvePageRef(static_cast<int16_t>(parameter->payload));
        if (!page) return kStatusBadPageData;
        return page->GetProperty(tag, out, nullptr, flag);
    }
    if (parameter || !out ||
        (tag != kPropPageSize && tag != kPropPageWidth && tag != kPropPageHeight))
        return CMivoComponent::GetProperty(tag, out, parameter, flag);
    CPages* owner = MasterPageList();
    const TPoint size = (owner ? owner : this)->DefaultPageSize();
    out->Dispose();
    if (tag == kPropPageSize)
        out->Set(kTypePoint, &size, static_cast<int16_t>(sizeof size), false);
    else
        out->Set(kTypeFixed, static_cast<uint32_t>(tag == kPropPageWidth ? size.x : size.y));
    return 0;
}

int32_t CPages::SetPageSizeProperty(uint32_t tag, const TValue* value) {
    if (!value) return kStatusBadParameter;
    // A side left at 0 keeps its present length.
    TPoint size;
    if (tag == kPropPageSize) {
        TempRef<TValue> point;
        point.Attach(value->Convert(kTypePoint));
        if (!point.Get() || !point->payload || point->size < static_cast<int16_t>(sizeof size))
            return kStatusBadParameter;
        std::memcpy(&size, reinterpret_cast<const void*>(point->payload), sizeof size);
    } else {
        (tag == kPropPageWidth ? size.x : size.y) = value->GetFixed();
    }
    TempRef<TMessage> change;
    change.Attach(DispatchPreflightPageSize(size.x, size.y, nullptr));
    if (!change.Get()) return 0;
    DispatchUpdatePageSize(change.Get(), nullptr);
    return kStatusFlagChanged;
}

bool CPages::UpdatePrintableAreas(CLayoutPrintHandler* handler) {
    if (CPages* owner = MasterPageList()) return owner->UpdatePrintableAreas(handler);
    const TRect before = printableArea;
    printableArea = TRect();
    TRect now;
    GetDefaultPrintableArea(&now);
    return !(now == before);
}

void CPages::AttachPrintHandler() {
    if (ComponentFlags() & kCompUnnamed) return; // a clipboard copy
    CMivoDocument* document = MivoDocument();
    if (document && document->IsScrap()) return;
    if (FindBehavior(kCLayoutPrintHandlerClassTag)) return;
    auto* handler = new CLayoutPrintHandler(this);
    handler->AddTo(this);
    handler->Release(); // the layout holds it
}

void CPages::FixPageSize() {
    CPrintDriver* driver = CPrintDriver::Installed();
    if (!driver) return;
    TPagesBracket bracket(this);
    CMivoDocument* document = MivoDocument();
    TPoint paper;
    if (GuessedPaper(driver, pageSize, &paper) && paper != pageSize) {
        TMessage message(kMsgPageSizeChange, this);
        SetPaperChange(&message, paper);
        UpdatePageSize(&message, nullptr);
        if (document) document->DocuSetNitDirty();
    }
    for (int32_t i = 1; i <= PageCount(); ++i) {
        CPage* page = PageAt(i);
        if (page->Hidden() || !(page->PageFlags() & kPageOwnPrint)) continue;
        if (!GuessedPaper(driver, page->PageSize(), &paper) || paper == page->PageSize()) continue;
        TMessage message(kMsgPageSizeChange, this);
        SetPaperChange(&message, paper);
        page->UpdatePageSize(&message, false, nullptr);
        if (document) document->DocuSetNitDirty();
    }
}

TRect* CPages::GetDefaultPrintableArea(TRect* out) {
    if (printableArea.Empty()) {
        auto* handler =
            static_cast<CLayoutPrintHandler*>(FindBehavior(kCLayoutPrintHandlerClassTag));
        try {
            if (!handler) ThrowError(kStatusMissing);
            handler->PrintedArea(&printableArea);
        } catch (CException* e) {
            e->Release(); // the whole page serves instead
            printableArea = TRect();
        }
        if (printableArea.Empty()) printableArea = TRect(0, 0, pageSize.x, pageSize.y);
    }
    *out = printableArea;
    return out;
}

CPropertyDict* CPages::AcquirePrintDict(uint32_t key, bool create) {
    if (key == 0) key = kPrintDictKey;
    if (CList* list = GetPropertyList(key)) {
        if (!list->IsA(kCPropertyDictClassTag)) return nullptr;
        list->AddRef();
        return static_cast<CPropertyDict*>(list);
    }
    if (!create) return nullptr;
    auto* dict = new CPropertyDict(this, true);
    dict->SetListKey(key);
    dict->SetDefaults(&gPrintDefaults);
    AddPropertyList(dict); // the component's lists hold one reference
    dict->AddRef();
    return dict;
}
