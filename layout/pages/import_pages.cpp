/*
 * Builds the pages for an imported text and then asks them to open. BuildImportPages creates the
 * page sequence, applies page size and facing pages, and only then makes the first page's frame,
 * so the frame is created on a page that already has both. The token it answers is what
 * OpenImportPages takes to send the open message.
 */
#include "layout/pages/import_pages.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_geometry.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "transfer/tokens/token_data.h"

#include <cstdlib>

namespace {

constexpr uint32_t kRecordTypeProperties = 0x00037040;
// The open message of a layout (its direct object the pages).
constexpr uint32_t kMsgOpenLayout = 0x0007D084;
constexpr uint32_t kElemOpenTarget = 0x0003B017;
// A page size that differs from the document's by at most this (16.16 percent) is kept.
constexpr int64_t kPageTolerance = int64_t(1) << 16;

} // namespace

bool ImportPageSizeDiffers(int32_t width, int32_t height, int32_t fileWidth, int32_t fileHeight) {
    auto deviates = [](int64_t size, int64_t file) {
        // Handled apart because the division below needs a base other than zero.
        if (size == 0) return file != 0;
        // |size - file| * 100 / size in 16.16, above one percent.
        return std::llabs(size - file) * 100 * 65536 / std::llabs(size) > kPageTolerance;
    };
    return deviates(width, fileWidth) || deviates(height, fileHeight);
}

TToken BuildImportPages(TToken* document, TToken* text, int32_t fileWidth, int32_t fileHeight,
                        bool facing, int32_t missingStatus) {
    TRecord record(kRecordTypeProperties);
    TValue no(kTypeBoolean, uintptr_t(0));
    // The automatic frame is switched off at creation because the frame made at the end has to
    // carry the text.
    record.SetElement(kElemAutomaticFrame, &no, true);
    TempRef<TToken> made(
        CTCreateElementF(document, kCPagesClassTag, false, nullptr, true, &record));
    auto* pages = dynamic_cast<CPages*>(made.Get() ? made->Object() : nullptr);
    if (!pages) ThrowError(missingStatus);
    TToken pagesToken(pages, nullptr);
    const TPoint size = pages->DefaultPageSize();
    // One measure that is zero or negative is enough to keep the document's size in both
    // directions.
    if (fileWidth > 0 && fileHeight > 0 &&
        ImportPageSizeDiffers(size.x, size.y, fileWidth, fileHeight)) {
        TPoint file(fileWidth, fileHeight);
        TValue value(kTypePoint, &file, static_cast<int16_t>(sizeof file), false);
        pages->SetProperty(kPropPageSize, &value, nullptr);
    }
    TValue facingValue(kTypeBoolean, uintptr_t(facing ? 1 : 0));
    pages->SetProperty(kPropFacingPages, &facingValue, nullptr);
    // The first page gets a frame with a text chain that grows by pages, holding the text.
    CPage* first = pages->PageCount() >= 1 ? pages->PageAt(1) : nullptr;
    // Null covers both a sequence without pages and a first page that was not answered.
    if (!first) ThrowError(missingStatus);
    TRecord frame(kRecordTypeProperties);
    frame.SetElement(kPropContents, text, true);
    TToken noElement;
    first->CreateAutomaticFrame(&noElement, &frame);
    return pagesToken;
}

void OpenImportPages(TToken* pages, CObject* sender) {
    if (!pages || !pages->Object()) return;
    TempRef<TMessage> open(new TMessage(kMsgOpenLayout, sender));
    open->SetElement(kElemOpenTarget, pages, true);
    try {
        pages->Object()->Message(open.Get());
    } catch (CException* e) {
        // The exception arrives by pointer, so the handler releases it; it goes no further, and
        // the caller continues with the imported document.
        e->Release();
    }
}
