// The properties of a whole sheet: its display flags, the visibility of cell contents and the
// print range. The setter answers kStatusPropertyRefused for every other tag, so that the
// sheet's property dispatch goes on with it.
#include "extensions/Spreadsheet/contents/sp_contents.h"

#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/model/name_dict.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "extensions/Spreadsheet/model/reference_list.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/Spreadsheet/views/sp_view.h"
#include "components/kernel/containers.h"
#include "storage/documents/mivo_document.h"

namespace {

// Sheet flags that only whole-sheet properties set; the views and the printout read them.
constexpr uint32_t kSpFlagWhole02 = 0x00000002;
constexpr uint32_t kSpFlagWhole04 = 0x00000004;
constexpr uint32_t kSpFlagWhole08 = 0x00000008;
constexpr uint32_t kSpFlagWhole20 = 0x00000020;
constexpr uint32_t kSpFlagWhole40 = 0x00000040;
constexpr uint32_t kSpFlagWhole80 = 0x00000080;
constexpr uint32_t kSpFlagShownOnScreen = 0x00000100;
// The visibility takes two bits together: 0 is on screen and printed, 0x100 on screen only, 0x300
// nowhere. Setting it must replace both bits.
constexpr uint32_t kSpFlagVisibilityMask = 0x00000300;

constexpr uint32_t kPropWholeFlag20 = 0x014548DA;
// Sets the same bit as the tag before it, so the two properties cannot differ.
constexpr uint32_t kPropWholeFlag20Too = 0x0164523A;
constexpr uint32_t kPropWholeFlag02 = 0x0164503A;
constexpr uint32_t kPropWholeFlag08 = 0x0164504A;
constexpr uint32_t kPropWholeFlag04 = 0x0164505A;
constexpr uint32_t kPropVisibility = 0x016450EA;
constexpr uint32_t kPropWholeFlag80 = 0x0164510A;
constexpr uint32_t kPropWholeFlag40 = 0x016451DA;
// This tag and the next are answered with 0 and store nothing.
constexpr uint32_t kPropAcceptedA = 0x016451FA;
constexpr uint32_t kPropAcceptedB = 0x0164521A;
constexpr uint32_t kPropWholeRefused = 0x014608BA;
constexpr uint32_t kPropHasPrintRange = 0x0164520A;
constexpr uint32_t kPropPrintRange = 0x016452BA;
constexpr uint32_t kPropConnectContainers = 0x0146F81A;
// The kind of part a print range is stored as.
constexpr uint32_t kPrintRangePartKind = 0x01659840;

// Values of the visibility of cell contents.
constexpr uint32_t kVisibilityOnScreenAndPrinted = 0x6F536950; // 'oSiP'
constexpr uint32_t kVisibilityOnScreen = 0x6F6E5363;           // 'onSc'
constexpr uint32_t kVisibilityNowhere = 0x6E6F5768;            // 'noWh'

// What a changed flag answers.
enum class TWholeAnswer { kChanged, kReshown, kReshownWhenPrintedLook };

struct TWholeFlag {
    uint32_t tag;
    uint32_t bit;
    TWholeAnswer answer;
};

// A property that is a single on/off bit needs only a row here; SetWholeSpPropertyOnce takes the
// bit and the answer from it.
constexpr TWholeFlag kWholeFlags[] = {
    {kPropWholeFlag20, kSpFlagWhole20, TWholeAnswer::kChanged},
    {kPropWholeFlag20Too, kSpFlagWhole20, TWholeAnswer::kChanged},
    {kPropWholeFlag02, kSpFlagWhole02, TWholeAnswer::kReshown},
    {kPropWholeFlag08, kSpFlagWhole08, TWholeAnswer::kReshown},
    {kPropWholeFlag04, kSpFlagWhole04, TWholeAnswer::kReshown},
    {kPropWholeFlag80, kSpFlagWhole80, TWholeAnswer::kReshownWhenPrintedLook},
    {kPropWholeFlag40, kSpFlagWhole40, TWholeAnswer::kReshownWhenPrintedLook},
};

// A missing value counts as off, and any payload other than 0 as on.
bool WholeBool(const TValue* value) {
    return value && value->payload != 0;
}

} // namespace

// Sets the property and then tells the sheet's selections, but only when the status reports a
// change. A refusal, a bad address or 0 leaves them untold.
int32_t CSpContents::SetWholeSpProperty(uint32_t tag, const TValue* value) {
    const int32_t result = SetWholeSpPropertyOnce(tag, value);
    if (result == kStatusSpRepaired || result == kStatusSpCellsChanged)
        TellSelectionsOfWholeChange(tag);
    return result;
}

void CSpContents::TellSelectionsOfWholeChange(uint32_t tag) {
    for (CMivoSel* s = Selections(); s; s = s->NextSelection())
        if (CObject::IsA(s, kCSpSelectionClassTag))
            static_cast<CSpSelection*>(s)->SheetPropertyChanged(tag);
}

// Properties with their own handling are sorted out first; the rest come down to a mask and the
// bits to put under it, so that the visibility and the single flags share one way of comparing,
// storing and answering.
int32_t CSpContents::SetWholeSpPropertyOnce(uint32_t tag, const TValue* value) {
    if (tag == kPropConnectContainers) {
        WantChange(0, 0, nullptr);
        CContainers* list = Containers();
        if (!list || list->Count() == 0) return 0;
        const bool on = WholeBool(value);
        // Slots count from 1 and may hold no valid element, so each is checked before it is
        // connected or disconnected.
        for (int32_t slot = 1; slot <= list->Count(); ++slot)
            if (list->ElementValid(slot)) ConnectToContainer(slot, on);
        return kStatusSpRepaired;
    }
    if (tag == kPropAcceptedA || tag == kPropAcceptedB) return 0;
    if (tag == kPropHasPrintRange || tag == kPropPrintRange) return SetPrintRange(tag, value);
    if (tag == kPropWholeRefused) return kStatusPropertyRefused;
    uint32_t mask = 0, bits = 0;
    TWholeAnswer answer = TWholeAnswer::kReshown;
    if (tag == kPropVisibility) {
        // Unlike a flag, where a missing value means off, the visibility has no default to fall
        // back on.
        if (!value) return kStatusPropertyRefused;
        mask = kSpFlagVisibilityMask;
        switch (static_cast<uint32_t>(value->payload)) {
        case kVisibilityNowhere:
            bits = kSpFlagVisibilityMask;
            break;
        case kVisibilityOnScreenAndPrinted:
            bits = 0;
            break;
        case kVisibilityOnScreen:
            bits = kSpFlagShownOnScreen;
            break;
        default:
            // Refused before WantChange, so an unknown visibility leaves the sheet untouched.
            return kStatusPropertyRefused;
        }
    } else {
        const TWholeFlag* flag = nullptr;
        for (const TWholeFlag& f : kWholeFlags)
            if (f.tag == tag) flag = &f;
        if (!flag) return kStatusPropertyRefused;
        mask = flag->bit;
        bits = WholeBool(value) ? flag->bit : 0;
        answer = flag->answer;
    }
    WantChange(0, 0, nullptr);
    // A flag that already has the asked value changes nothing.
    if ((sheetFlags & mask) == bits) return 0;
    // Only the bits under the mask are replaced: flags of 0x128 set to the visibility nowhere
    // become 0x328, and the bits 0x20 and 0x08 survive.
    sheetFlags = (sheetFlags & ~mask) | bits;
    CountStoredChange();
    // These flags matter to the view only while the document is shown as printed; otherwise the
    // change is stored without reporting changed cells.
    if (answer == TWholeAnswer::kReshownWhenPrintedLook) {
        const CMivoDocument* document = MivoDocument();
        answer =
            document && document->ShowAsPrinted() ? TWholeAnswer::kReshown : TWholeAnswer::kChanged;
    }
    if (answer == TWholeAnswer::kChanged) return kStatusSpRepaired;
    RangeChanged(nullptr, tag);
    return kStatusSpCellsChanged;
}

// Sets or clears the print range. A missing or empty value clears it, a token gives cells of this
// sheet, and a text gives a named range; anything else is a bad address and keeps the range there
// was.
int32_t CSpContents::SetPrintRange(uint32_t tag, const TValue* value) {
    WantChange(0, 0, nullptr);
    bool clear = tag == kPropHasPrintRange || !value || value->Type() == kTypeEmpty;
    // This property can only take the print range away. Switching it on, or off when there is
    // none, does nothing.
    if (tag == kPropHasPrintRange && (WholeBool(value) || printRange == 0)) return 0;
    T3DRange range;
    if (!clear) {
        if (TToken::IsToken(value)) {
            const auto* token = static_cast<const TToken*>(value);
            TRangeList ranges;
            // A token of another sheet is turned down, since its cells would mean nothing here. Of
            // several ranges only the first is used.
            if (token->Object() != this || !token->PartCode() ||
                !ValueToRanges(token->PartCode(), &ranges) || ranges.Count() < 1)
                return kStatusSpBadAddress;
            range = ranges.At(0);
        } else if (value->Type() == kTypeCStr || value->Type() == kTypeUnicodeText) {
            // A text names one of the sheet's ranges.
            CStr name;
            if (CStr* text = value->AcquireStr()) {
                name = *text;
                text->Release();
            }
            CSpNameDict* names = NameDict(false);
            const int32_t index = names && name.ByteLength() > 0 ? names->FindName(name) : 0;
            TRefRange named;
            // Names count from 1, so an index below 1 covers a missing dictionary, an empty text
            // and an unknown name. This test must come first, as names may be null.
            if (index < 1 || !references ||
                !references->GetRefAt(
                    static_cast<int32_t>(names->ReferenceAt(index) & kSpNameReferenceMask), &named))
                return kStatusSpBadAddress;
            range = named.range;
        } else {
            return kStatusSpBadAddress;
        }
    }
    StorePrintRange(clear ? nullptr : &range);
    return kStatusSpRepaired;
}

// Replaces the stored address of the print range, or drops it when range is null. The address data
// belongs to the sheet: the old one is freed before a new one is created.
void CSpContents::StorePrintRange(const T3DRange* range) {
    // Only a range that differs from the one before is a change: clearing none, or setting the
    // same one again, is not.
    const bool had = printRange != 0;
    T3DRange before;
    // The old cells must be read before their address is freed, because the comparison below needs
    // them.
    const bool hadCells = PrintRangeCells(&before);
    if (printRange) UseFreeAddressData(printRange, false);
    printRange = 0;
    T3DRange cells;
    if (range) cells = *range;
    // A range that cannot be made proper leaves the sheet without a print range.
    if (range && cells.MakeProperRange()) {
        TRefRange ref;
        ref.InitFrom(cells);
        printRange = CreateAddressData(ref, kPrintRangePartKind);
    }
    const bool has = printRange != 0;
    // Going from none to none is no change, nor is setting equal cells again. If the old address
    // no longer resolved to cells, a new range counts as a change.
    if (had != has || (has && (!hadCells || !(before == cells)))) CountStoredChange();
    // The page boundaries follow the print range.
    for (CSpView* view : views)
        view->InvalidateView(nullptr);
    InvalidatePageBoundaries();
}

// Gives the cells of the print range, or false when there is none, its address does not resolve or
// it is empty; out is then left untouched. The end lies past the last cell: colStart 3 with colEnd
// 4 is one column, 3 with 3 is none.
bool CSpContents::PrintRangeCells(T3DRange* out) {
    TRefRange ref;
    const int32_t kind = printRange ? ResolveAddressData(printRange, &ref) : -1;
    if (kind < 0 || kind == kRefKindInvalid || ref.range.colEnd <= ref.range.colStart ||
        ref.range.rowEnd <= ref.range.rowStart)
        return false;
    *out = ref.range;
    return true;
}
