/*
 * Computes the rectangles of an imported document's pages and builds the pages themselves, mostly
 * by creating elements and sending messages to the document's objects. TImportLayout carries the
 * state from step to step: MakeMasters sets the master pages, page size and printable area,
 * MakeChain the master chain, MakePages the pages. MakeFirstPageMaster and MakePages throw before
 * MakeMasters has run, FirstPageContainer and InstallText before MakePages. Containers and the
 * chain belong on the masters before MakePages, which brings the pages in line with them. Only
 * OpenImportPages swallows a failure.
 */
#include "layout/import/import_pages.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/lists/fixed_list.h"
#include "layout/chains/master_pipe.h"
#include "layout/pages/master_page.h"
#include "layout/pages/master_pages.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "core/persistence/cluster_item.h"
#include "core/strings/str.h"
#include "print/driver/print_driver.h"
#include "storage/documents/mivo_document.h"
#include "transfer/tokens/token_data.h"
#include "transfer/translators/text_import.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The open message of a layout (its direct object the pages).
constexpr uint32_t kMsgOpenLayout = 0x0007D084;
constexpr uint32_t kElemOpenTarget = 0x0003B017;
// A page size that differs from the document's by at most this (16.16 percent) is kept.
constexpr int64_t kPageTolerance = int64_t(1) << 16;
// A rectangle container made in a drawing: its class and bounds.
constexpr uint32_t kElemFrameClass = 0x0007D047;
constexpr uint32_t kElemFrameBounds = 0x0007D017;
constexpr uint32_t kTypeFrameRect = 0x00074840;
// The first page's copy of a master frame, asked of the page's drawing.
constexpr uint32_t kMsgFindFirstPageFrame = 0x014518F4;
constexpr uint32_t kElemMasterFrame = 0x01451957;
constexpr uint32_t kElemFirstPageFrame = 0x01451967;
constexpr uint32_t kTypeFoundTokenOut = 0x00064050;
// The first-page master's rule: the page of index 1 from the start.
constexpr int16_t kFirstPageIndex = 1;

} // namespace

bool ImportPageSizeDiffers(int32_t width, int32_t height, int32_t fileWidth, int32_t fileHeight) {
    auto deviates = [](int64_t size, int64_t file) {
        // A size of 0 has no percentage, so it differs from everything but 0.
        if (size == 0) return file != 0;
        // |size - file| * 100 / size in 16.16, above one percent.
        return std::llabs(size - file) * 100 * 65536 / std::llabs(size) > kPageTolerance;
    };
    return deviates(width, fileWidth) || deviates(height, fileHeight);
}

TRect ImportBodyFrame(const TImportMargins& m, TPoint size, const TRect& printable, bool mirrored) {
    const int64_t w = size.x, h = size.y;
    // In points, a width of 612 with left 90, right 72 and gutter 18 gives 108 to 540, and
    // mirrored 72 to 504: both are 432 wide.
    int64_t left = mirrored ? m.right : int64_t(m.left) + m.gutter;
    int64_t right = mirrored ? w - m.left - m.gutter : w - m.right;
    int64_t top = m.top, bottom = h - m.bottom;
    // Each direction falls back by itself, so side margins that leave no room do not disturb the
    // top and bottom.
    if (right <= left) {
        left = printable.left;
        right = printable.right;
    }
    if (bottom <= top) {
        top = printable.top;
        bottom = printable.bottom;
    }
    // Sums of file margins can exceed 32 bits; they are held at the limits instead of wrapping
    // round.
    auto fixed = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    return TRect(fixed(left), fixed(top), fixed(right), fixed(bottom));
}

const char16_t* ImportPageStoryName(int story) {
    // The story is the index, so the order must match TImportPageStory.
    static const char16_t* const kNames[kImportPageStories] = {
        u"Left Page Header",  u"Right Page Header", u"Left Page Footer",
        u"Right Page Footer", u"First Page Header", u"First Page Footer"};
    return story >= 0 && story < kImportPageStories ? kNames[story] : u"";
}

TImportStrips ImportHeaderFooterFrames(const TRect& body, TPoint size, int32_t headerDistance,
                                       int32_t footerDistance) {
    // With the body's top at 72 points, a distance of 36 gives a strip from 36 to 72, while 90 is
    // held at 72 and gives an empty one.
    const int32_t headerTop = std::min(headerDistance, body.top);
    // Subtracted in 64 bits, since the result may not fit in 32. On a 792 point page with the body
    // ending at 720, a distance of 36 gives 756; 100 gives 692, which is held at 720.
    const int32_t footerBottom =
        std::max(static_cast<int32_t>(
                     std::clamp<int64_t>(int64_t(size.y) - footerDistance, INT32_MIN, INT32_MAX)),
                 body.bottom);
    TImportStrips strips;
    strips.header = TRect(body.left, headerTop, body.right, body.top);
    strips.footer = TRect(body.left, body.bottom, body.right, footerBottom);
    return strips;
}

TImportLayout::TImportLayout(TToken* document, int32_t missingStatus)
    : document(document), missing(missingStatus) {}

// Only the masters' token is owned here; the document's token and the plain pointers to masters,
// chain and pages are not.
TImportLayout::~TImportLayout() {
    delete mastersToken;
}

// Settles the size in steps: the masters' default, then their own answer, the driver's paper when
// neither is usable, and last the file's size when it differs enough or nothing else is known.
CMasterPages* TImportLayout::MakeMasters(int32_t fileWidth, int32_t fileHeight) {
    TToken* made = CTCreateElementF(document, kCMasterPagesClassTag);
    delete mastersToken;
    // Stored before the test below, so the destructor frees the token even when that test throws.
    mastersToken = made;
    masters = dynamic_cast<CMasterPages*>(made ? made->Object() : nullptr);
    if (!masters) ThrowError(missing);
    size = masters->DefaultPageSize();
    // Master pages that do not answer their size have the document's default page: the
    // paper of the print driver.
    TValue width, height;
    // Width and height count only as a pair, both answered and both positive.
    if (masters->GetProperty(kPropPageWidth, &width, nullptr, false) == 0 &&
        masters->GetProperty(kPropPageHeight, &height, nullptr, false) == 0 &&
        width.GetFixed() > 0 && height.GetFixed() > 0)
        size = TPoint(width.GetFixed(), height.GetFixed());
    printable = TRect(0, 0, size.x, size.y);
    bool printed = false;
    if (CPrintDriver* driver = CPrintDriver::Installed()) {
        TPaperInfo paper;
        driver->GetPageInfo(&paper);
        if (size.x <= 0 || size.y <= 0) size = paper.paperSize;
        // An empty printable area from the driver is not taken; `printed` then stays false and the
        // whole page serves.
        if (paper.printable.right > paper.printable.left &&
            paper.printable.bottom > paper.printable.top) {
            printable = TRect(paper.printable.left, paper.printable.top, paper.printable.right,
                              paper.printable.bottom);
            printed = true;
        }
    }
    const bool unanswered = size.x <= 0 || size.y <= 0;
    if (fileWidth > 0 && fileHeight > 0 &&
        (unanswered || ImportPageSizeDiffers(size.x, size.y, fileWidth, fileHeight)))
        size = TPoint(fileWidth, fileHeight);
    if (size.x <= 0 || size.y <= 0) ThrowError(missing);
    if (size != masters->DefaultPageSize()) {
        TValue value(kTypePoint, &size, static_cast<int16_t>(sizeof size), false);
        const int32_t status = masters->SetProperty(kPropPageSize, &value, nullptr);
        if (status < 0) ThrowError(status);
    }
    if (!printed) printable = TRect(0, 0, size.x, size.y);
    CMasterPage* first = masters->MasterPageAt(1);
    if (!first || !first->Right()) ThrowError(missing);
    // A list made without a size of its own made its first master page without one too.
    if (first->Right()->PageSize() != size) first->Right()->SetPageSize(size);
    return masters;
}

// Needs MakeMasters first. The existing master is narrowed by its rule to page index 1, so what is
// to show on later pages goes on the master answered here.
CMasterPage* TImportLayout::MakeFirstPageMaster() {
    CMasterPage* first = masters ? masters->MasterPageAt(1) : nullptr;
    if (!first) ThrowError(missing);
    CMasterPage* general = masters->NewMasterPage(kNoPageIndex, nullptr);
    if (!general || !general->Right()) ThrowError(missing);
    if (general->Right()->PageSize() != size) general->Right()->SetPageSize(size);
    TValue index(kTypeInt16, uintptr_t(static_cast<uint16_t>(kFirstPageIndex)));
    first->SetProperty(kPropRuleParam, &index, nullptr);
    TValue rule(kTypeEnumeration, kEnumRuleIndexStart);
    first->SetProperty(kPropRuleKind, &rule, nullptr);
    return general;
}

TToken TImportLayout::MakeFrame(CPage* part, const TRect& bounds) const {
    CMivoComponent* drawing = part ? part->Contents() : nullptr;
    if (!drawing) ThrowError(missing);
    TValue frameClass(kTypeTag, kFrameClassTag);
    TValue value(kTypeFrameRect, &bounds, static_cast<int16_t>(sizeof bounds), false);
    TValue empty;
    TMessage create(kMsgCreateElement, nullptr, 0, 0);
    create.AddElement(kElemFrameClass, &frameClass, true);
    create.AddElement(kElemFrameBounds, &value, true);
    // The result goes in empty and is looked up again after the message; if no token is there, the
    // call throws.
    create.AddElement(kElemResult, &empty, true);
    const int32_t status = drawing->Message(&create);
    if (status < 0) ThrowError(status);
    TempRef<TValue> made(create.LookupElement(kElemResult));
    if (!made || !TToken::IsToken(made.Get())) ThrowError(missing);
    return *static_cast<TToken*>(made.Get());
}

void TImportLayout::PlaceText(const TToken& container, const TToken& text) const {
    // The container shows the component itself, so that every page's copy of it shows the
    // same text (a chain's text would flow on from one page's copy to the next).
    CObject* component = text.Object();
    if (!component) ThrowError(missing);
    TToken host = container;
    TMessage install(kMsgInstallInContainer, nullptr, 0, 0);
    install.AddElement(kElemChainContainer, &host, true);
    const int32_t status = component->Message(&install);
    if (status < 0) ThrowError(status);
}

TToken* TImportLayout::MakeStoryText(CPage* part, const TRect& bounds, const char16_t* name,
                                     TToken* container) const {
    auto* owner = dynamic_cast<CMivoDocument*>(document ? document->Object() : nullptr);
    *container = MakeFrame(part, bounds);
    CStr storyName(name ? name : u"");
    RClusterItem made = CreateImportComponent(owner, kCWordContentsTag, &storyName);
    if (!*made) ThrowError(missing);
    auto* text = new TToken(*made, nullptr);
    // The token is not yet the caller's, so a failed placing must delete it here.
    try {
        PlaceText(*container, *text);
    } catch (...) {
        delete text;
        throw;
    }
    return text;
}

// The chain stays known to InstallText, which looks for the slave chain made from it. Without this
// call the text goes into a frame of its own.
CMasterPipe* TImportLayout::MakeChain(TValueList* containers) {
    TempRef<TToken> made(CTCreateElementF(document, kCMasterPipeClassTag, true, containers));
    chain = dynamic_cast<CMasterPipe*>(made.Get() ? made->Object() : nullptr);
    if (!chain) ThrowError(missing);
    return chain;
}

TToken* TImportLayout::MakePages(bool facing, CObject* sender) {
    if (!mastersToken) ThrowError(missing);
    TRecord record(kTypeRecord);
    // No automatic frame is asked for: the containers come from the master pages.
    TValue no(kTypeBoolean, uintptr_t(0));
    record.SetElement(kElemAutomaticFrame, &no, true);
    record.SetElement(kPropMasterPages, mastersToken, true);
    TempRef<TToken> made(
        CTCreateElementF(document, kCPagesClassTag, false, nullptr, true, &record));
    pages = dynamic_cast<CPages*>(made.Get() ? made->Object() : nullptr);
    if (!pages) ThrowError(missing);
    auto* token = new TToken(pages, nullptr);
    // Facing is set first, so that the synchronizing message finds the pages in their final
    // arrangement.
    TValue facingValue(kTypeBoolean, uintptr_t(facing ? 1 : 0));
    pages->SetProperty(kPropFacingPages, &facingValue, nullptr);
    TMessage synchronize(kMsgSynchronizeWithMaster, sender, 0, 0);
    pages->Message(&synchronize);
    return token;
}

TToken TImportLayout::FirstPageContainer(const TToken& masterContainer, CObject* sender) const {
    CPage* page = pages && pages->PageCount() >= 1 ? pages->PageAt(1) : nullptr;
    CMivoComponent* drawing = page ? page->Contents() : nullptr;
    if (!drawing) ThrowError(missing);
    TToken found;
    // The value carries the address of `found`, through which the answer comes back. The flag
    // marks that the value does not own this local token.
    TValue out(kTypeFoundTokenOut, reinterpret_cast<uintptr_t>(&found));
    out.flags |= kValueDataNotOwned;
    TMessage find(kMsgFindFirstPageFrame, sender, 0, 0);
    find.AddElement(kElemMasterFrame, const_cast<TToken*>(&masterContainer), true);
    find.AddElement(kElemFirstPageFrame, &out, true);
    const int32_t status = drawing->Message(&find);
    if (status < 0) ThrowError(status);
    return found;
}

// `pageContainer` is only tested for being empty; it does not choose the chain. The first slave
// chain of the pages whose master is the one from MakeChain takes the text.
void TImportLayout::InstallText(const TToken& text, const TToken& pageContainer) {
    CPage* page = pages && pages->PageCount() >= 1 ? pages->PageAt(1) : nullptr;
    if (!page) ThrowError(missing);
    CFixedItemList* subs = pages->SubChains();
    for (int32_t i = 1; chain && !pageContainer.IsEmpty() && subs && i <= subs->Count(); ++i) {
        auto* slave = dynamic_cast<CPipeline*>(TAddress(subs->At(i), 0).Object());
        if (!slave || TAddress(slave->MasterRef().Record(), 0).Object() != chain) continue;
        slave->InstallContents(text);
        return;
    }
    // Without the chain the first page gets a frame of its own that holds the text.
    TRecord own(kTypeRecord);
    own.SetElement(kPropContents, const_cast<TToken*>(&text), true);
    TToken noElement;
    page->CreateAutomaticFrame(&noElement, &own);
}

// A CException thrown while opening arrives as a pointer and is released and dropped; other
// exceptions pass on. A null token, or one without an object, is left alone.
void OpenImportPages(TToken* pages, CObject* sender) {
    if (!pages || !pages->Object()) return;
    TempRef<TMessage> open(new TMessage(kMsgOpenLayout, sender));
    open->SetElement(kElemOpenTarget, pages, true);
    try {
        pages->Object()->Message(open.Get());
    } catch (CException* e) {
        e->Release();
    }
}
