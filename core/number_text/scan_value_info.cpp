/*
 * Builds the record of number, date and time conventions that number scanning and formatting
 * consult, and carries stored copies of it between layouts and byte orders. System settings are
 * built in layers: fixed defaults, then the program's resource, then the user's grouping
 * preference, then the host locale, each overwriting part of the one before. Several routines
 * address the record by byte offset, so the order and size of its fields must match the resource,
 * the older record and the swap ranges.
 */
#include "core/number_text/scan_value_info.h"

#include "core/kernel/application_hooks.h"
#include "core/number_text/arithmetic.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/resource_spec.h"
#include "core/numeric/byte_order.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "host/text/locale_settings.h"

#include <cstring>

namespace {

// The program's settings resource: digit counts and date order, then 16-bit fields.
constexpr int32_t kScanResourceBytes = 7;
constexpr int kScanResourceWords = 17;

// Clears the whole field first, so no remains of a longer text survive. A text of `room` or more
// characters fills the field without a closing zero; readers must stop at the field's end.
void SetText(uint16_t* field, const char16_t* text, int room) {
    for (int i = 0; i < room; ++i)
        field[i] = 0;
    for (int i = 0; i < room && text[i] != 0; ++i)
        field[i] = text[i];
}

// Only the first UTF-16 unit counts, so a separator of ", " becomes a comma. An empty text keeps
// the value passed as fallback.
uint16_t First(const std::u16string& text, uint16_t fallback) {
    return text.empty() ? fallback : static_cast<uint16_t>(text[0]);
}

uint16_t Swap16(uint16_t v) {
    return static_cast<uint16_t>((v >> 8) | (v << 8));
}

// Swaps the 16-bit fields in the half-open range from `from` to `to`. Copying through memcpy
// allows data at any alignment.
void SwapRun16(uint8_t* data, int32_t from, int32_t to) {
    for (int32_t at = from; at + 1 < to; at += 2) {
        uint16_t v;
        std::memcpy(&v, data + at, 2);
        v = Swap16(v);
        std::memcpy(data + at, &v, 2);
    }
}

} // namespace

TScanValueInfo::TScanValueInfo() {
    Clear();
}

TScanValueInfo::TScanValueInfo(bool sylk) {
    if (sylk)
        FillSylkish();
    else
        FillSystemData(false);
}

void TScanValueInfo::Clear() {
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

// Fixed conventions that do not depend on the machine. They are also the base for FillSystemData,
// so whatever the later layers leave alone keeps these values.
void TScanValueInfo::FillSylkish() {
    Clear();
    hourDigits = 1;
    minuteDigits = 2;
    secondDigits = 2;
    dayDigits = 2;
    monthDigits = 2;
    yearDigits = 4;
    dateOrder = kDateDMY;
    useThousands = 0;
    dateSeparator = u'/';
    timeSeparator = u':';
    dayLetter = u'd';
    dayLetterAlt = u'D';
    hourLetter = u'h';
    hourLetterAlt = u'H';
    minuteLetter = u'm';
    minuteLetterAlt = u'M';
    secondLetter = u's';
    secondLetterAlt = u'S';
    decimalSeparator = u'.';
    minusSign = u'-';
    plusSign = u'+';
    exponentLetter = u'E';
    exponentLetterAlt = u'e';
    listSeparator = u',';
    thousandsSeparator = u',';
    SetText(currencySymbol, u"$", 4);
    currencyFirst = 1;
    negativeMinus = 1;
    leadingZero = 1;
    currencyDecimals = 2;
    fullCentury = 0;
    twelveHour = 0;
    SetText(amDesignator, u" AM", 4);
    SetText(pmDesignator, u" PM", 4);
}

// The order matters: the locale replaces the digit counts and the date order read from the
// resource, while the date and time letters, signs and exponent letters keep their earlier values.
// The argument has no effect.
void TScanValueInfo::FillSystemData(bool) {
    FillSylkish();
    ReadProgramSettings();
    // The user's choice of digit grouping.
    if (IApplicationHooks* application = RunningApplication()) {
        TValue preference;
        // The preference counts only when the call answers 0 with a non-empty value; otherwise the
        // resource's choice stands. It also updates the switch shared through TArithmetic, so
        // filling one record affects number handling elsewhere.
        if (application->GetPropertyPreference(kPrefUseThousands, &preference) == 0 &&
            !preference.IsEmpty()) {
            const bool grouped = preference.GetBoolean();
            useThousands = grouped ? 1 : 0;
            TArithmetic::sUseThousendsSetting = grouped;
        }
    }
    // The conventions of the user's locale.
    const THostLocaleSettings& locale = HostLocaleSettings();
    dateOrder = static_cast<uint8_t>(locale.dateOrder);
    yearDigits = locale.fullCentury ? 4 : 2;
    monthDigits = locale.monthLeadingZero ? 2 : 1;
    dayDigits = locale.dayLeadingZero ? 2 : 1;
    hourDigits = locale.hourLeadingZero ? 2 : 1;
    minuteDigits = 2;
    secondDigits = 2;
    dateSeparator = First(locale.dateSeparator, dateSeparator);
    timeSeparator = First(locale.timeSeparator, timeSeparator);
    decimalSeparator = First(locale.decimalSeparator, decimalSeparator);
    thousandsSeparator = First(locale.thousandsSeparator, thousandsSeparator);
    listSeparator = First(locale.listSeparator, listSeparator);
    // Runs after all three are set, because a locale may use one character twice, or an empty
    // entry may leave an earlier value that collides with a new one.
    MakeSeparatorsDistinct(&decimalSeparator, &thousandsSeparator, &listSeparator);
    SetText(currencySymbol, locale.currencySymbol.c_str(), 4);
    // Positions 0 and 2 put the symbol before the amount, 1 and 3 after it; 2 and 3 also put a
    // blank between them.
    currencyFirst = locale.currencyPosition == 0 || locale.currencyPosition == 2;
    currencyFlags =
        (locale.currencyPosition == 2 || locale.currencyPosition == 3) ? kCurrencyBlank : 0;
    negativeMinus = locale.negativeCurrency != 0;
    leadingZero = locale.leadingZero;
    currencyDecimals = static_cast<uint8_t>(locale.currencyDigits);
    fullCentury = locale.fullCentury;
    twelveHour = locale.twelveHour ? kTwelveHourClock : 0;
    // At most three characters and a zero.
    SetText(amDesignator, locale.amDesignator.substr(0, 3).c_str(), 4);
    SetText(pmDesignator, locale.pmDesignator.substr(0, 3).c_str(), 4);
    metric = locale.metric;
}

void TScanValueInfo::ReadProgramSettings() {
    // The program's own settings: seven digit counts and the date order, the thousands switch,
    // then the seventeen 16-bit fields from the date separator to the thousands separator,
    // low byte first as the resource file holds them. A shorter resource gives what it has.
    TResourceBytes res;
    if (!FindResource(DomainResFile(BaseDomain()), kResTypeScanSettings, kResIdProgramSettings,
                      &res) ||
        res.data == nullptr || res.size < kScanResourceBytes)
        return;
    auto* bytes = reinterpret_cast<uint8_t*>(this);
    std::memcpy(bytes, res.data, kScanResourceBytes);
    useThousands = res.data[kScanResourceBytes];
    for (int i = 0; i < kScanResourceWords; ++i) {
        const int32_t at = kScanResourceBytes + 1 + 2 * i;
        // Stops at the first field that is not wholly present, leaving the defaults in place from
        // there on. A resource of 20 bytes supplies six fields, at 8 to 18.
        if (at + 2 > res.size) break;
        const auto v = static_cast<uint16_t>(res.data[at] | (res.data[at + 1] << 8));
        std::memcpy(bytes + offsetof(TScanValueInfo, dateSeparator) + 2 * i, &v, 2);
    }
}

// Leaves the three pairwise different. The decimal separator has priority and changes only if it
// was a semicolon and the list separator clashed. Decimal and list both a comma with a point for
// thousands gives a semicolon as list separator; decimal and thousands both a point with a comma
// as list separator gives a space for thousands.
void MakeSeparatorsDistinct(uint16_t* decimal, uint16_t* thousands, uint16_t* list) {
    uint16_t& d = *decimal;
    uint16_t& t = *thousands;
    uint16_t& l = *list;
    bool sameAtStart = t == d;
    if (d == l || l == t) {
        l = u';';
        if (d == u';') d = t == u'.' ? u',' : u'.';
        if (t == u';') t = d == u',' ? u'.' : u',';
    }
    if (sameAtStart || t == d) {
        if (d == u'.')
            t = l == u',' ? u' ' : u',';
        else if (d == u',')
            t = l == u'.' ? u' ' : u'.';
        else
            t = l == u'.' ? u',' : u'.';
    }
}

// The older record is a leading part of the current one, so it is copied as it stands and the
// fields after it are filled in. The century switch follows from the year digits. `old` must hold
// kScanValueInfoOldSize bytes; ConvertOldRecord checks that first.
void ExpandOldScanValueInfo(const uint8_t* old, TScanValueInfo* out) {
    out->Clear();
    std::memcpy(static_cast<void*>(out), old, kScanValueInfoOldSize);
    out->fullCentury = out->yearDigits != 2;
    out->twelveHour = 0;
    SetText(out->amDesignator, u" AM", 4);
    SetText(out->pmDesignator, u" PM", 4);
    out->metric = 1;
}

// Reverses the byte order in place; a second call restores the data. Single-byte fields are
// skipped, and data too short for its type is left untouched. Any type other than the current one
// is treated as the older record, which ends after the first run.
void SwapScanValueInfo(uint8_t* data, int32_t length, uint32_t type) {
    int32_t size = type == kTypeScanValueInfo ? kScanValueInfoSize : kScanValueInfoOldSize;
    if (data == nullptr || length < size) return;
    SwapRun16(data, 8, 50);
    if (type != kTypeScanValueInfo) return;
    SwapRun16(data, 56, 88);
    SwapRun16(data, 90, 92);
    for (int32_t at = 92; at < kScanValueInfoSize; at += 4) {
        uint32_t v;
        std::memcpy(&v, data + at, 4);
        v = (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
        std::memcpy(data + at, &v, 4);
    }
}

namespace {

// Widens an older record held by `source`; false when it is not one or too short.
bool ConvertOldRecord(const TConvertBlock* b) {
    // Only widening from the older to the current type is handled; for everything else the manager
    // reports that it did not convert.
    if (b->target != kTypeScanValueInfo || b->source->typeId != kTypeScanValueInfoOld) return false;
    if (!b->source->payload || b->source->size < kScanValueInfoOldSize) return false;
    TScanValueInfo info;
    ExpandOldScanValueInfo(reinterpret_cast<const uint8_t*>(b->source->payload), &info);
    b->destination->Set(kTypeScanValueInfo, &info, kScanValueInfoSize, false);
    return true;
}

} // namespace

uint32_t ScanValueInfoTypeManager(int32_t operation, void* block) {
    switch (operation) {
    case kOpConvertTo:
    case kOpConvertFrom:
        return ConvertOldRecord(static_cast<TConvertBlock*>(block)) ? kManagerHandled
                                                                    : kManagerNotHandled;
    case kOpSwapOne: {
        auto* b = static_cast<TSwapBlock*>(block);
        // The array bit is masked off so that an element of an array is swapped just like a single
        // record.
        SwapScanValueInfo(b->data + b->offset, b->length, b->typeId & ~kTypeArrayBit);
        return kManagerHandled;
    }
    default:
        return DefaultLargeTypeManager(operation, block);
    }
}

namespace {

// Both ids share one manager, since a swap can concern either layout and a conversion involves
// both.
TTypeRegistrator sScanValueInfoTypes[] = {
    {kTypeScanValueInfo, &ScanValueInfoTypeManager},
    {kTypeScanValueInfoOld, &ScanValueInfoTypeManager},
};

} // namespace
