/*
 * Builds the pages, windows and rulers of a document from the version-3 header and its chain of
 * page slots. BuildPages makes the pages element, applies the page setup to it and records one
 * token per page slot in pageTokens, which PageToken searches later. SetupDocumentWindow needs the
 * pagesToken that BuildPages sets and does nothing without it; it lets MakeRulers add to the
 * window's record before the window is made. A broken page chain throws, while a page setup value
 * that cannot be converted, or a failure around the window or rulers, is dropped and the document
 * goes on without it.
 */
#include "extensions/legacyio/vl3_pages.h"

#include "components/component_list/component_list.h"
#include "components/styles/ruler_desc.h"
#include "components/styles/unit_list.h"
#include "core/kernel/application_hooks.h"
#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/handle.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/numeric/fixed_geometry.h"
#include "core/numeric/fixed_point.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/legacyio/vl3_file_header.h"
#include "extensions/legacyio/vl3_list_item_handler.h"
#include "extensions/legacyio/module_entry.h"
#include "extensions/legacyio/vl3_managers.h"
#include "extensions/legacyio/vl3_page_setup.h"
#include "extensions/legacyio/vl3_slot_array.h"
#include "extensions/legacyio/vl3_translator.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "storage/documents/mivo_document.h"
#include "transfer/tokens/token_data.h"
#include "ui/desktop/desktop.h"
#include "ui/panes/std_ruler_controller.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kElemPagesAutomaticFrame = 0x14B58DA;
constexpr uint32_t kElemPageAutomaticFrame = 0x14B604A;
constexpr uint32_t kElemPageSize = 0x14B601A;
constexpr uint32_t kRecordTypeProperties = 0x37040;
constexpr uint32_t kPropPageContents = 512202;
constexpr uint32_t kPropPagesFlag = 0x145489A;
constexpr uint32_t kPropDocumentFlag = 0x6783A;
constexpr uint32_t kPropDocumentInverseFlag = 0x6784A;
constexpr uint32_t kPropPagesUnlimited = 0x14B58CA;
constexpr uint32_t kPropPagesLimit = 0x14B58BA;
// Two reserved values of the header's pages property: BuildPages turns the first into the
// unlimited property and writes the second as a limit of 1.
constexpr int16_t kVL3PagesUnlimited = 0x7FFF;
constexpr int16_t kVL3PagesLimitOne = 32766;
constexpr uint32_t kVL3FlagPages = 0x1;
// Page setup properties of the element that takes the page setup.
constexpr uint32_t kPropPageOrigin = 0x14B801A;
constexpr uint32_t kPropPagesAcross = 0x14B803A;
constexpr uint32_t kPropPagesDown = 0x14B804A;
constexpr uint32_t kPropPageSetup140 = 0x14B805A;
constexpr uint32_t kPropPageSetup138 = 0x14B806A;
constexpr uint32_t kPropPageSetupFlag = 0x8705A;
constexpr uint32_t kPropPageSetup144 = 0x146087A;
constexpr uint32_t kTypePageSetup144 = 0x1493800;
constexpr uint32_t kPropPrintRecord = 0x8703A;
constexpr uint32_t kTypePrintRecord = 0x2FD040;
// The document's percentages of a page setup of the percentage format.
constexpr uint32_t kPropDocumentPercent = 0x170CA8A;
constexpr uint32_t kTypeDocumentPercent = 0xB6000;
constexpr uint32_t kPropDocumentSecondPercent = 0x170CA9A;
constexpr uint32_t kTypeDocumentSecondPercent = 0x1495800;

// The window made by the document, and the elements of its state record.
constexpr uint32_t kClassVL3Window = 0x66042;
constexpr uint32_t kElemVL3WindowSize = 0x6615A;
constexpr uint32_t kTypeVL3WindowSize = 0x8C000;
constexpr uint32_t kElemVL3WindowPlacement = 0x6616A;
constexpr uint32_t kTypeVL3WindowPlacement = 0x79040;
constexpr uint32_t kElemVL3WindowFlags = 0x6617A;
constexpr uint32_t kTypeVL3WindowFlags = 0x34080;
constexpr uint16_t kVL3WindowFlagsPlain = 768;
constexpr uint16_t kVL3WindowFlagsWide = 816;
constexpr uint16_t kVL3WindowFlagsExtra = 0xC0;
constexpr uint32_t kVL3FlagWindowMark = 0x4;
constexpr uint32_t kVL3FlagWindowWide = 0x400;
constexpr uint32_t kVL3FlagWindowExtra = 0x800;
constexpr int32_t kVL3WholeFraction = 0x10000;
// The largest term of a ruler's grid fraction.
constexpr int32_t kVL3RulerRatioTerms = 10;

// part / whole as a 16.16 fraction (0 for no whole), in 0 ... 1.
int32_t Fraction(int64_t part, int64_t whole) {
    if (whole <= 0) return 0;
    // A window wholly off the screen gives a negative part, which becomes 0 here. Otherwise 3 of 4
    // gives 0xC000, or 0.75.
    part = std::clamp<int64_t>(part, 0, whole);
    return static_cast<int32_t>(part * kVL3WholeFraction / whole);
}

// Unlike SetPageSetupInt16, this lets every exception through, so a refused value ends the
// caller's work. The cast by way of uint16_t keeps the sign of a negative value out of the upper
// bits.
void SetInt16(const TToken& token, uint32_t tag, int16_t v) {
    TValue value(kTypeInt16, uintptr_t(uint16_t(v)));
    token.SetProperty(tag, &value, 0);
}

void SetBoolean(const TToken& token, uint32_t tag, bool on) {
    TValue value(kTypeBoolean, uintptr_t(on ? 1 : 0));
    token.SetProperty(tag, &value, 0);
}

// Sets a property of the page setup. A value the element cannot take (a conversion it refuses,
// such as the older system's print record on a printer of this one) leaves the property as it
// was, as a refused status does: the page setup is applied property by property.
void SetPageSetupProperty(const TToken& token, uint32_t tag, TValue* value) {
    try {
        token.SetProperty(tag, value, 0);
    } catch (CException* e) {
        // Only a failed conversion is dropped. Any other exception goes on to the caller as the
        // same object, so it is released on the dropped path alone.
        if (!dynamic_cast<CConversionException*>(e)) throw;
        e->Release();
    }
}

void SetPageSetupBoolean(const TToken& token, uint32_t tag, bool on) {
    TValue value(kTypeBoolean, uintptr_t(on ? 1 : 0));
    SetPageSetupProperty(token, tag, &value);
}

void SetPageSetupInt16(const TToken& token, uint32_t tag, int16_t v) {
    TValue value(kTypeInt16, uintptr_t(uint16_t(v)));
    SetPageSetupProperty(token, tag, &value);
}

// One direction of the page origin: the offset into the page and the pages it spans.
void OriginAndCount(int32_t offset, int32_t extent, int32_t* origin, int16_t* count) {
    // `offset` and `extent` must share one scale. An offset of 500 with an extent of 300 gives an
    // origin of 300 - 200 = 100 and 500 / 300 + 2 = 3 pages. An offset of 0 or less is just
    // negated and spans one page; INT32_MIN has no positive twin, so it becomes INT32_MAX.
    if (offset > 0 && extent > 0) {
        *origin = extent - offset % extent;
        *count = static_cast<int16_t>(std::min<int32_t>(offset / extent + 2, INT16_MAX));
    } else {
        *origin = offset == INT32_MIN ? INT32_MAX : -offset;
        *count = 1;
    }
}

// The property table for a page setup: the device's own, else the default one, else none.
std::vector<TVL3PageProperty> PropertyTable(int16_t id) {
    std::vector<TVL3PageProperty> entries;
    // The default table is tried only when the resource with `id` is empty. A table that is there
    // but malformed ends the search with no entries, because ReadVL3PropertyTable leaves the list
    // empty when it fails. Ids made by PropertyTableId lie in 0 to 255, so they never name the
    // default table, 256.
    for (int16_t tried : {id, kVL3DefaultPropertyTable}) {
        const std::vector<uint8_t> bytes = ModuleResource(kResTypePageSetupProperties, tried);
        if (bytes.empty()) continue;
        ReadVL3PropertyTable(bytes.data(), static_cast<int32_t>(bytes.size()), &entries);
        return entries;
    }
    return entries;
}

} // namespace

// The table is a 16-bit row count followed by rows of 4 bytes, step then ticks. Row 3 starts at 4
// * 3 + 2 = 14 and needs 18 bytes. A row beyond the count or beyond the bytes given yields the
// default steps, and so does a negative count.
TVL3RulerSteps VL3RulerSteps(const uint8_t* data, int32_t size, uint8_t row) {
    TVL3RulerSteps steps;
    if (!data || size < 2) return steps;
    int16_t rows;
    std::memcpy(&rows, data, 2);
    const int32_t at = 4 * int32_t{row} + 2;
    if (row >= rows || at + 4 > size) return steps;
    std::memcpy(&steps.step, data + at, 2);
    std::memcpy(&steps.ticks, data + at + 2, 2);
    return steps;
}

// False means the slot gave a width of 0, and `out` is then untouched; a block that is too short
// throws instead. The reads start where SlotDataLength leaves the stream, so nothing may move the
// stream in between.
bool ReadVL3PageRulerData(CVL3Managers* managers, const TVL3SlotRecord& slot,
                          TVL3PageRulerData* out) {
    int16_t width = 0;
    const int32_t length = managers->SlotDataLength(slot, &width);
    if (width == 0) return false;
    if (length < kVL3PageRulerDataSize) ThrowError(kStatusVL3Unreadable);
    TStream& in = *managers->Stream();
    in >> out->gridLines >> out->zero[0] >> out->zero[1] >> out->grid[0] >> out->grid[1] >>
        out->unused[0] >> out->unused[1];
    return true;
}

// Snaps the spacing to a ratio of small terms before turning it back into 16.16, so that a ratio
// of 3 / 2 comes out as exactly 0x18000.
int32_t VL3RulerRatio(int32_t stepPoints, int32_t grid) {
    const Fixed spacing = FxDiv(stepPoints, grid);
    int32_t numerator = 0;
    int32_t denominator = 1;
    FxToRatio(spacing, &numerator, &denominator, kVL3RulerRatioTerms);
    // Tested before the zero denominator, so 0 / 0 counts as 1.0 and is not pinned to an end of
    // the range.
    if (numerator == denominator) return kFixedOne;
    if (denominator == 0) return numerator < 0 ? kFixedMinPinned : kFixedMax;
    return static_cast<int32_t>(
        std::clamp<int64_t>(int64_t{numerator} * kFixedOne / denominator, -kFixedMax, kFixedMax));
}

// Follows the link in each slot record, starting at the header's first page slot. The count, held
// to kVL3MaxPages, ends the walk even if the links form a loop. A slot that is not positive or has
// no record throws, so the caller gets a complete list or none.
std::vector<int32_t> VL3PageSlots(CSlotArray* slots, int32_t firstSlot, int32_t count) {
    if (!slots || count < 1 || count > kVL3MaxPages || firstSlot == 0)
        ThrowError(kStatusVL3Unreadable);
    std::vector<int32_t> pages;
    // The count comes from the file, so the space reserved is also held to the number of slots
    // there are.
    pages.reserve(static_cast<size_t>(std::min(count, slots->Count())));
    int32_t slot = firstSlot;
    TVL3SlotRecord record;
    for (int32_t i = 0; i < count; ++i) {
        if (slot <= 0 || !slots->RecordAt(slot, &record)) ThrowError(kStatusVL3Unreadable);
        pages.push_back(slot);
        // The link of the last page is read but never followed, so it may hold 0 or anything else.
        slot = record.Int16At(kVL3SlotNextOffset);
    }
    return pages;
}

// Values from the property table are set first and the fields read directly from the item after
// them, so a direct field wins where both name the same property. Without `withPageCount` the
// origin, the page counts and the fields at 138 and 140 are left alone.
void CVL3Translator::ApplyPageSetup(const TToken& token, bool withPageCount) {
    const int32_t item = header.PageSetupItem();
    if (item == 0 || !managers || !managers->ItemHandler()) return;
    const std::vector<uint8_t> bytes = managers->ItemHandler()->ReadItemData(item);
    TVL3PageSetup setup;
    // Returns before any property is set, so an item that is too short changes nothing.
    if (!ConvertVL3PageSetup(bytes.data(), static_cast<int32_t>(bytes.size()), &setup)) return;
    // Covers just the first 120 bytes of the converted buffer, so the record is passed on with its
    // 16-bit fields already in host order.
    TValue record(kTypePrintRecord, setup.bytes.data(), static_cast<int16_t>(kVL3PrintRecordSize),
                  false);
    SetPageSetupProperty(token, kPropPrintRecord, &record);
    for (const TVL3PageProperty& entry : PropertyTable(setup.PropertyTableId())) {
        // Entries of the walk's filter count; those with the value bit are set.
        if (!(entry.filter & kVL3PropertyWalkFilter) || !(entry.filter & kVL3PropertyYieldsValue))
            continue;
        TValue value;
        if (VL3PropertyValue(setup, entry, &value)) SetPageSetupProperty(token, entry.tag, &value);
    }
    // The two percentages go to the document, not to `token`. A second percentage of -400 and a
    // first of 0 each leave their property as it is; a stored 150 becomes 0x18000.
    if (setup.HasPercentages()) {
        const int16_t second = setup.Int16At(kVL3PsSecondPercent);
        if (second != kVL3NoSecondPercent) {
            TValue v(kTypeDocumentSecondPercent, uintptr_t(uint32_t(VL3PercentFraction(second))));
            SetPageSetupProperty(documentToken, kPropDocumentSecondPercent, &v);
        }
        const int16_t first = setup.Int16At(kVL3PsPercent);
        if (first != 0) {
            TValue v(kTypeDocumentPercent, uintptr_t(uint32_t(VL3PercentFraction(first))));
            SetPageSetupProperty(documentToken, kPropDocumentPercent, &v);
        }
    }
    // Brought to 16.16 because OriginAndCount divides the item's 32-bit origins by these extents.
    const int32_t width = IntToFixed(setup.PageRight() - setup.PageLeft());
    const int32_t height = IntToFixed(setup.PageBottom() - setup.PageTop());
    SetPageSetupBoolean(token, kPropPageSetupFlag, (setup.Int16At(kVL3PsFlags) & 1) != 0);
    TValue extra(kTypePageSetup144, uintptr_t(uint32_t(setup.Int32At(kVL3PsProperty144))));
    SetPageSetupProperty(token, kPropPageSetup144, &extra);
    if (!withPageCount) return;
    TVL3FixedPoint origin;
    int16_t across = 1;
    int16_t down = 1;
    OriginAndCount(setup.OriginHorizontal(), width, &origin.x, &across);
    OriginAndCount(setup.OriginVertical(), height, &origin.y, &down);
    TValue point(kTypePoint, &origin, static_cast<int16_t>(sizeof origin), false);
    SetPageSetupProperty(token, kPropPageOrigin, &point);
    SetPageSetupInt16(token, kPropPagesAcross, across);
    SetPageSetupInt16(token, kPropPagesDown, down);
    SetPageSetupInt16(token, kPropPageSetup140, setup.Int16At(kVL3PsProperty140));
    SetPageSetupInt16(token, kPropPageSetup138, setup.Int16At(kVL3PsProperty138));
}

// Returns null for a slot that got no page. The token still belongs to the entry in pageTokens, so
// the pointer is good only as long as that entry's token is.
TToken* CVL3Translator::PageToken(int32_t pageSlot) const {
    for (const TVL3PageEntry& entry : pageTokens)
        if (entry.slot == pageSlot) return entry.token;
    return nullptr;
}

void CVL3Translator::AddPageToken(int32_t pageSlot, const TToken& page) {
    TValue contents;
    page.GetProperty(kPropPageContents, &contents, 0, false);
    // A page that answers no contents token makes its drawing on request: the containers go
    // there.
    auto* asPage = dynamic_cast<CPage*>(page.Object());
    CMivoComponent* drawing = !TToken::IsToken(&contents) && asPage ? asPage->Contents() : nullptr;
    // The containers' target is, in this order, the contents token the page answers, the drawing
    // the page makes, or the page itself. The last case keeps the entry from ever holding a null
    // token.
    TToken* held = TToken::IsToken(&contents) ? new TToken(*static_cast<TToken*>(&contents))
                   : drawing                  ? new TToken(drawing, nullptr)
                                              : new TToken(page);
    // Keeps pageTokens sorted by slot, whatever order the chain gives: pages 7, 3, 5 are stored as
    // 3, 5, 7. A slot added twice is put before its older entry, so PageToken finds the newer one.
    const auto at =
        std::lower_bound(pageTokens.begin(), pageTokens.end(), pageSlot,
                         [](const TVL3PageEntry& e, int32_t slot) { return e.slot < slot; });
    pageTokens.insert(at, TVL3PageEntry{pageSlot, held});
}

// Fills pagesToken and pageTokens, and mainPageToken if it was still empty. Exceptions are not
// caught here: a property refused by SetBoolean or SetInt16 ends the build, while a page setup
// value that fails conversion does not.
void CVL3Translator::BuildPages() {
    if (!dynamic_cast<CMivoDocument*>(documentToken.Object())) ThrowError(kStatusVL3Unreadable);
    // The page slots are checked first: a broken chain makes nothing.
    const std::vector<int32_t> pageSlots =
        VL3PageSlots(slots, header.FirstPageSlot(), header.PageCount());
    TRecord record(kRecordTypeProperties);
    TValue no(kTypeBoolean, uintptr_t(0));
    record.SetElement(kElemPagesAutomaticFrame, &no, true);
    record.SetElement(kElemPageAutomaticFrame, &no, true);
    // The point as the header's reading gives it; whether the file holds two 16.16 values in
    // another order is open (see TVL3FileHeader::PageSize).
    TVL3FixedPoint size = header.PageSize();
    TValue sizeValue(kTypePoint, &size, static_cast<int16_t>(sizeof size), false);
    record.SetElement(kElemPageSize, &sizeValue, true);
    TempRef<TToken> made(
        CTCreateElementF(&documentToken, kCPagesClassTag, false, nullptr, true, &record));
    auto* pages = dynamic_cast<CPages*>(made.Get() ? made->Object() : nullptr);
    if (!pages) ThrowError(kStatusVL3Unreadable);
    pages->SetAutoDelete(false);
    // Set before the page setup and the pages, since the setup is applied to this token and
    // CTCreateElementF takes it as the parent of each new page.
    pagesToken = TToken(pages, nullptr);
    ApplyPageSetup(pagesToken, true);
    // A main page set earlier is kept. SetupDocumentWindow compares the two tokens' objects and
    // makes a second window when they differ; pagesSetMainPage records that the token was filled
    // in here.
    if (mainPageToken.IsEmpty()) {
        mainPageToken = pagesToken;
        pagesSetMainPage = true;
    }
    SetInt16(pagesToken, kPropFirstPageNumber, header.FirstPageNumber());
    for (size_t i = 0; i < pageSlots.size(); ++i) {
        // The new pages element may already hold a page. The first slot then takes it, so three
        // slots lead to two more pages and not three. PageAt counts from 1.
        if (i == 0 && pages->PageCount() >= 1) {
            AddPageToken(pageSlots[0], TToken(pages->PageAt(1), nullptr));
            continue;
        }
        TempRef<TToken> page(CTCreateElementF(&pagesToken, kCPageClassTag));
        AddPageToken(pageSlots[i], *page.Get());
    }
    const bool flag = (header.Flags() & kVL3FlagPages) != 0;
    // The document carries the flag and its opposite as two properties, so both have to be written
    // together to stay in step.
    SetBoolean(pagesToken, kPropPagesFlag, flag);
    SetBoolean(documentToken, kPropDocumentFlag, flag);
    SetBoolean(documentToken, kPropDocumentInverseFlag, !flag);
    if (flag) {
        // 0x7FFF sets unlimited and writes no limit; 32766 writes a limit of 1; another value,
        // such as 5, is written as it stands. With the flag off neither property is touched.
        const int16_t limit = header.PagesProperty();
        SetBoolean(pagesToken, kPropPagesUnlimited, limit == kVL3PagesUnlimited);
        if (limit != kVL3PagesUnlimited)
            SetInt16(pagesToken, kPropPagesLimit, limit == kVL3PagesLimitOne ? 1 : limit);
    }
}

// Describes the window relative to its screen, so the state does not depend on the screen's pixel
// size. The edges arrive as top, left, bottom, right but `screen` as left, top, right, bottom, all
// in whole pixels.
TVL3WindowState VL3WindowState(int16_t top, int16_t left, int16_t bottom, int16_t right,
                               const int32_t (&screen)[4], int16_t index) {
    TVL3WindowState state;
    // Widened first, because two 16-bit edges can lie up to 65535 apart; the stored size is then
    // held to the 16-bit range.
    const int32_t width = int32_t(right) - left;
    const int32_t height = int32_t(bottom) - top;
    state.size[0] = static_cast<int16_t>(std::clamp<int32_t>(width, INT16_MIN, INT16_MAX));
    state.size[1] = static_cast<int16_t>(std::clamp<int32_t>(height, INT16_MIN, INT16_MAX));
    const int64_t sLeft = screen[0], sTop = screen[1], sRight = screen[2], sBottom = screen[3];
    // Twice the centre, so that a half pixel is kept.
    const int32_t hCentre = Fraction(int64_t(left) + right - 2 * sLeft, 2 * (sRight - sLeft));
    const int32_t vCentre = Fraction(int64_t(top) + bottom - 2 * sTop, 2 * (sBottom - sTop));
    const int64_t onWidth = std::min<int64_t>(right, sRight) - std::max<int64_t>(left, sLeft);
    const int64_t onHeight = std::min<int64_t>(bottom, sBottom) - std::max<int64_t>(top, sTop);
    // The shift takes 16.16 down to 14 fraction bits, so a fully visible window is 0x4000, which
    // fits a signed 16-bit field, and a half visible one 0x2000. An empty window gives 0.
    const auto visibleWidth = static_cast<int16_t>(Fraction(onWidth, width) >> 2);
    const auto visibleHeight = static_cast<int16_t>(Fraction(onHeight, height) >> 2);
    // The placement is a packed record of 14 bytes: two 4-byte centres, two 2-byte visible shares
    // and the screen's index. The offsets are fixed, so a field cannot change size without moving
    // those after it.
    std::memcpy(state.placement + 0, &hCentre, 4);
    std::memcpy(state.placement + 4, &vCentre, 4);
    std::memcpy(state.placement + 8, &visibleWidth, 2);
    std::memcpy(state.placement + 10, &visibleHeight, 2);
    std::memcpy(state.placement + 12, &index, 2);
    return state;
}

// Neither base value has bit 0 or the 0xC0 bits set, so the additions never carry into another
// flag. Header flags of 0xC04 give 816 | 0xC0, plus 1, which is 1009.
uint16_t VL3WindowFlags(int32_t headerFlags) {
    uint16_t flags =
        (headerFlags & kVL3FlagWindowWide) ? kVL3WindowFlagsWide : kVL3WindowFlagsPlain;
    if (headerFlags & kVL3FlagWindowExtra) flags |= kVL3WindowFlagsExtra;
    if (headerFlags & kVL3FlagWindowMark) flags += 1;
    return flags;
}

void CVL3Translator::SetupDocumentWindow() {
    try {
        if (documentToken.IsEmpty() || pagesToken.IsEmpty()) return;
        const int16_t top = header.WindowTop(), left = header.WindowLeft();
        const int16_t bottom = header.WindowBottom(), right = header.WindowRight();
        // Without a desktop object these zeros stay, and Fraction then makes both centres and both
        // visible shares 0, with screen index 1.
        int32_t screen[4] = {0, 0, 0, 0};
        int16_t index = 1;
        if (CObject::IsA(gDesktop, kCDesktopClassTag)) {
            TRect bounds;
            index = static_cast<int16_t>(static_cast<CDesktop*>(gDesktop)->WindowScreen(
                TRect(IntToFixed(left), IntToFixed(top), IntToFixed(right), IntToFixed(bottom)),
                &bounds));
            // WindowScreen works in 16.16, while VL3WindowState compares the bounds with the
            // header's whole pixels, so they are rounded back.
            screen[0] = FixedRound(bounds.left);
            screen[1] = FixedRound(bounds.top);
            screen[2] = FixedRound(bounds.right);
            screen[3] = FixedRound(bounds.bottom);
        }
        const TVL3WindowState state = VL3WindowState(top, left, bottom, right, screen, index);
        TRecord record(kRecordTypeProperties);
        TValue size(kTypeVL3WindowSize, state.size, static_cast<int16_t>(sizeof state.size), false);
        record.SetElement(kElemVL3WindowSize, &size, true);
        TValue placement(kTypeVL3WindowPlacement, state.placement,
                         static_cast<int16_t>(sizeof state.placement), false);
        record.SetElement(kElemVL3WindowPlacement, &placement, true);
        TValue flags(kTypeVL3WindowFlags, uintptr_t(VL3WindowFlags(header.Flags())));
        record.SetElement(kElemVL3WindowFlags, &flags, true);
        // Has to come before the window is created, since it adds the ruler elements to this
        // record. Both windows are made from the same record and so start with the same rulers,
        // size and placement.
        MakeRulers(&record);
        TempRef<TToken> window(
            CTCreateElementF(&documentToken, kClassVL3Window, true, &pagesToken, true, &record));
        // When BuildPages filled in the main page itself, both tokens hold the same object and one
        // window is enough.
        if (!mainPageToken.IsEmpty() && mainPageToken.Object() != pagesToken.Object()) {
            TempRef<TToken> second(CTCreateElementF(&documentToken, kClassVL3Window, true,
                                                    &mainPageToken, true, &record));
        }
    } catch (CException* e) {
        // The document keeps whatever window it got.
        e->Release();
    }
}

TVL3RulerSteps CVL3Translator::RulerUnits() const {
    // A missing resource gives an empty table, for which VL3RulerSteps returns its default steps.
    // rulerTable picks the row.
    const std::vector<uint8_t> table = ModuleResource(kResTypeRulerSteps, kVL3RulerStepsResource);
    return VL3RulerSteps(table.data(), static_cast<int32_t>(table.size()), rulerTable);
}

void CVL3Translator::MakeRulers(TRecord* window) {
    // The rulers are the window's dressing: a failure leaves the document's own descriptions
    // and still makes the window.
    try {
        auto* document = dynamic_cast<CMivoDocument*>(documentToken.Object());
        CRulerDescList* list = document ? RulerDescListOf(document) : nullptr;
        if (!list || !managers || !slots) return;
        TVL3SlotRecord page;
        TVL3PageRulerData data;
        // The order matters: RecordAt fills `page`, which the second call reads. `data` holds
        // values from the file only when both succeed, so each use of it below depends on
        // `measured`. A ruler block that is too short throws and is caught at the end of this
        // method.
        const bool measured = slots->RecordAt(header.FirstPageSlot(), &page) &&
                              ReadVL3PageRulerData(managers, page, &data);
        const TVL3RulerSteps steps = RulerUnits();
        CUnitList* units = document->UnitList();
        int32_t made[2] = {0, 0};
        // Axis 0 is horizontal and 1 vertical, in `made`, `data.grid` and `data.zero` alike; the
        // names list counts from 1.
        for (int axis = 0; axis < 2; ++axis) {
            TempRef<CStr> name(
                NewResGetConstString(kVL3RulerNamesList, axis + 1, LegacyModuleDomain()));
            const CStr none;
            const CStr& named = name.Get() ? *name.Get() : none;
            // Without ruler data the default descriptions are still added to the document's list,
            // but the return after the loop keeps them off the window.
            if (!measured) {
                made[axis] =
                    list->AddDescription(named, 0, kRulerDefaultUnitsPerDiv, kRulerDefaultSubDivs,
                                         kRulerDefaultGridSpacing, kRulerDefaultGridLines);
                continue;
            }
            const int16_t unitIndex = axis ? managers->VerticalUnit() : managers->HorizontalUnit();
            CUnit* unit = units ? units->UnitAt(unitIndex) : nullptr;
            const TValue step(kTypeInt16, uintptr_t(uint16_t(steps.step)));
            // The step is counted in the axis's unit and converted to points in 16.16. With no
            // unit it is taken as points already, so a step of 1 becomes 0x10000.
            const int32_t stepPoints =
                unit ? unit->FixedConversion(&step, false) : IntToFixed(steps.step);
            // A count the descriptions refuse (below 1) keeps the description's default.
            made[axis] = list->AddDescription(
                named, unitIndex, steps.step >= 1 ? steps.step : kRulerDefaultUnitsPerDiv,
                steps.ticks >= 1 ? steps.ticks : kRulerDefaultSubDivs,
                VL3RulerRatio(stepPoints, data.grid[axis]),
                data.gridLines >= 1 ? data.gridLines : kRulerDefaultGridLines);
        }
        // An id of 0 or less means no description was made. The horizontal one is required, while
        // a missing vertical one is replaced by the horizontal.
        if (!measured || made[0] <= 0) return;
        const int32_t second = made[1] > 0 ? made[1] : made[0];
        TValue across(kTypeRulerDescRef, uintptr_t(uint32_t(made[0])));
        TValue down(kTypeRulerDescRef, uintptr_t(uint32_t(second)));
        window->SetElement(kPropRulerDescH, &across, true);
        window->SetElement(kPropRulerDescV, &down, true);
        // The zero points go into the window's record only, whereas the two descriptions are also
        // stored as document properties below.
        const TPoint zeros(data.zero[0], data.zero[1]);
        TValue zeroValue(kTypeRulerZeros, &zeros, static_cast<int16_t>(sizeof zeros), false);
        window->SetElement(kElemRulerZeros, &zeroValue, true);
        // The rulers of every window of the document show them.
        document->SetDocuProperty(kDocuPrefRulerDescH, &across);
        document->SetDocuProperty(kDocuPrefRulerDescV, &down);
    } catch (CException* e) {
        // Elements already put into the record stay there, so the window may be made with only
        // part of the ruler settings.
        e->Release();
    }
}
