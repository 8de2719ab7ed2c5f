/*
 * Holds one printer settings record as a wide block with UTF-16 names and, when needed, a narrow
 * block with eight-bit names. The wide block is the main one: ending a wide change drops the
 * narrow block, and ending a narrow change rebuilds the wide one. Records come from memory, from
 * stored bytes whose sizes are checked first, from a document's properties or from the printer's
 * default. Each form has a mark that says whether the printer's driver has checked it, and GetW
 * and GetA do that check only when given a printer. The merges at the end copy fields under the
 * control of the dmFields bits.
 */
#include "print/win/dev_mode.h"

#include "core/kernel/object.h"
#include "core/kernel/os_error.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "host/printing/printer.h"
#include "print/win/win_printer_cache.h"

#include <algorithm>
#include <cstring>
#include <string>

using HostPrinting::TDeviceMode;
using HostPrinting::TDeviceModeNarrow;

namespace {

constexpr int32_t kNameChars = HostPrinting::kDeviceModeNameChars;
constexpr int32_t kWidePublic = HostPrinting::kDeviceModeSize;
constexpr int32_t kNarrowPublic = HostPrinting::kDeviceModeNarrowSize;
// The fields dmSpecVersion through dmCollate, alike in both forms.
constexpr size_t kWideCommonStart = offsetof(TDeviceMode, dmSpecVersion);
// The same fields start earlier in the narrow form because its device name takes 32 bytes and not
// 64.
constexpr size_t kNarrowCommonStart = offsetof(TDeviceModeNarrow, dmSpecVersion);
constexpr size_t kCommonBytes = offsetof(TDeviceMode, dmFormName) - kWideCommonStart;
// The 12 bytes from dmSpecVersion through dmFields and thirteen 16-bit fields make 38. Both
// conversions copy this stretch in one piece, so a different layout has to stop the build.
static_assert(kCommonBytes == 38);
// From here on both forms are alike again to the end of the record, private bytes included, so the
// rest is copied as one tail.
constexpr size_t kWideTail = offsetof(TDeviceMode, dmLogPixels);
constexpr size_t kNarrowTail = offsetof(TDeviceModeNarrow, dmLogPixels);
// The least of a public part that a record from outside must have: through dmCollate, the
// fields every printer settings record carries.
constexpr size_t kWideLeastPublic = offsetof(TDeviceMode, dmFormName);
constexpr size_t kNarrowLeastPublic = offsetof(TDeviceModeNarrow, dmFormName);
constexpr int32_t kPercent = 100;
constexpr int32_t kOne = 0x10000;
// One half in 16.16, added before a shift by 16 so that the result is rounded to the nearest whole
// number.
constexpr uint32_t kHalf = 0x8000;

// Works byte by byte, so p needs no alignment. With swapped set the first byte is the high one:
// the bytes DC 00 give 220 unswapped and 56320 swapped.
uint16_t Read16(const uint8_t* p, bool swapped) {
    return swapped ? static_cast<uint16_t>(p[0] << 8 | p[1])
                   : static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Each byte is widened before its shift, so a high byte of 0x80 or more can't run into the sign
// bit of an int.
uint32_t Read32LE(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void Reverse(uint8_t* p, size_t n) {
    std::reverse(p, p + n);
}

// Turns every number of a wide public part written high byte first into this machine's order;
// the names (UTF-16) turn character by character. The private bytes are not touched.
void SwapWidePublic(uint8_t* p, size_t publicBytes) {
    // A number that doesn't lie wholly inside the public part is left alone, so a short record is
    // never written past its public bytes.
    auto turn = [&](size_t at, size_t n) {
        if (at + n <= publicBytes) Reverse(p + at, n);
    };
    for (int32_t i = 0; i < kNameChars; ++i) {
        turn(offsetof(TDeviceMode, dmDeviceName) + 2 * i, 2);
        turn(offsetof(TDeviceMode, dmFormName) + 2 * i, 2);
    }
    // The fields before dmFields are 16 bits wide, dmFields itself has 32, and those from
    // dmOrientation up to the form name have 16 again. Each must be turned at its own width, or
    // neighbouring values would mix.
    for (size_t at = kWideCommonStart; at < offsetof(TDeviceMode, dmFields); at += 2)
        turn(at, 2);
    turn(offsetof(TDeviceMode, dmFields), 4);
    for (size_t at = offsetof(TDeviceMode, dmOrientation); at < offsetof(TDeviceMode, dmFormName);
         at += 2)
        turn(at, 2);
    turn(offsetof(TDeviceMode, dmLogPixels), 2);
    for (size_t at = offsetof(TDeviceMode, dmBitsPerPel); at + 4 <= sizeof(TDeviceMode); at += 4)
        turn(at, 4);
}

// A record of `size` bytes whose public part is `publicBytes` and private part `extra`, made
// into a block with the whole public part of `fullPublic` bytes: missing fields read as absent.
std::vector<uint8_t> WholeRecord(const uint8_t* bytes, size_t publicBytes, size_t extra,
                                 size_t fullPublic, size_t sizeOffset, size_t formNameOffset,
                                 size_t fieldsOffset) {
    // A public part longer than the one known here is kept whole; a shorter one is filled up with
    // zeros.
    const size_t keptPublic = std::max(publicBytes, fullPublic);
    std::vector<uint8_t> out(keptPublic + extra, 0);
    std::memcpy(out.data(), bytes, publicBytes);
    // The private bytes move behind the filled-up public part. With 102 public bytes, 10 private
    // ones and a full size of 220, they go from offset 102 to offset 220.
    if (extra > 0) std::memcpy(out.data() + keptPublic, bytes + publicBytes, extra);
    const auto size16 = static_cast<uint16_t>(keptPublic);
    // dmSize must name the new public length, since the private bytes are found by it.
    std::memcpy(out.data() + sizeOffset, &size16, 2);
    if (publicBytes < formNameOffset + 2 * kNameChars) {
        // A record without a whole form name carries none.
        uint32_t fields = 0;
        std::memcpy(&fields, out.data() + fieldsOffset, 4);
        fields &= ~HostPrinting::kDmFormName;
        std::memcpy(out.data() + fieldsOffset, &fields, 4);
    }
    return out;
}

// Reads the two size fields from the record itself, so the bytes must reach at least through
// dmDriverExtra. The sum of two 16-bit numbers can't overflow an int32_t.
int32_t WideSizeOf(const uint8_t* bytes) {
    const auto* m = reinterpret_cast<const TDeviceMode*>(bytes);
    return m->dmSize + m->dmDriverExtra;
}

// The UTF-16 text of an eight-bit name: up to its zero or 32 bytes, from the system encoding.
std::u16string NarrowNameToWide(const char* name) {
    // A name that fills all 32 bytes has no zero, so the search stops at the field's end.
    const char* end = std::find(name, name + kNameChars, '\0');
    CStr text;
    text.Set(name, static_cast<int32_t>(end - name), kStrEncodingSystem);
    std::u16string wideName = text.ToUTF16();
    if (wideName.size() > static_cast<size_t>(kNameChars)) wideName.resize(kNameChars);
    return wideName;
}

// The eight-bit form of a wide name, cut to fit its 32 bytes.
void WideNameToNarrow(const char16_t* name, char* out) {
    const char16_t* end = std::find(name, name + kNameChars, u'\0');
    // Cleared first, so a short, empty or failed name leaves only zeros behind it.
    std::memset(out, 0, kNameChars);
    if (end == name) return;
    CStr text;
    // The length is in bytes, two for each UTF-16 unit.
    text.Set(name, static_cast<int32_t>((end - name) * 2), kStrEncodingUTF16);
    // Room for four bytes for each of the 32 units and a closing zero, 129 in all. The cut to the
    // field's 32 bytes comes only after the conversion.
    char buffer[4 * kNameChars + 1] = {};
    const int32_t written =
        text.Get(buffer, static_cast<int32_t>(sizeof buffer), kStrEncodingSystem);
    const size_t length =
        std::min<size_t>(written > 0 ? std::strlen(buffer) : 0, static_cast<size_t>(kNameChars));
    std::memcpy(out, buffer, length);
}

// A wide name field from text: all 32 characters when the text has them (a name that fills the
// field has no zero), the rest zeros.
void PutWideName(char16_t* field, const std::u16string& name) {
    std::fill(field, field + kNameChars, u'\0');
    std::copy_n(name.begin(), std::min<size_t>(name.size(), kNameChars), field);
}

// The merges move a value only when both records declare the field, because without its bit in
// dmFields a value means nothing.
bool BothHave(const TDeviceMode& a, const TDeviceMode& b, uint32_t bit) {
    return (a.dmFields & bit) && (b.dmFields & bit);
}

// Whether the record's form name, over at most 32 characters, differs from the other's.
bool FormNamesDiffer(const TDeviceMode& a, const TDeviceMode& b) {
    return HostPrinting::DeviceModeName(a.dmFormName) != HostPrinting::DeviceModeName(b.dmFormName);
}

} // namespace

// Turns a 16.16 factor into the nearest whole percent: 0x8000 times 100 is 3276800, and with the
// half added and the shift by 16 that gives 50.
int16_t PercentOfScale(int32_t fixed) {
    return static_cast<int16_t>((static_cast<int64_t>(fixed) * kPercent + kHalf) >> 16);
}

// The division drops the remainder, and PercentOfScale makes up for it by rounding: 33 percent
// becomes 21626, which turns back into 33.
int32_t ScaleOfPercent(int32_t percent) {
    if (percent == kPercent) return kOne;
    return static_cast<int32_t>(static_cast<int64_t>(percent) * kOne / kPercent);
}

TDevMode::TDevMode(const TWide* mode) {
    *this = mode;
}

TDevMode::TDevMode(const TNarrow* mode) {
    *this = mode;
}

// Takes only the bytes that the record's size fields cover, and no narrow form; GetA or ChangeA
// makes that from the wide one on demand.
TDevMode::TDevMode(const TDevMode& other)
    : wide(other.wide.begin(), other.wide.begin() + other.SizeW()),
      wideValidated(other.wideValidated) {}

TDevMode& TDevMode::operator=(const TWide* mode) {
    if (mode) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(mode);
        // The pointer may come from this object's own GetW or ChangeW. A vector can't be assigned
        // from its own elements, so such an assignment changes nothing.
        if (bytes >= wide.data() && bytes < wide.data() + wide.size()) return *this;
        // The length comes from the record, so the caller must pass one that is complete, private
        // bytes included.
        wide.assign(bytes, bytes + WideSizeOf(bytes));
    } else {
        wide.clear();
    }
    // New bytes haven't been seen by the driver, and an earlier narrow form no longer matches
    // them.
    wideValidated = false;
    narrow.clear();
    return *this;
}

TDevMode& TDevMode::operator=(const TDevMode& other) {
    if (&other == this) return *this;
    wide.assign(other.wide.begin(), other.wide.begin() + other.SizeW());
    wideValidated = other.wideValidated;
    narrow.clear();
    return *this;
}

TDevMode& TDevMode::operator=(const TNarrow* mode) {
    if (mode) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(mode);
        narrow.assign(bytes, bytes + mode->dmSize + mode->dmDriverExtra);
    } else {
        narrow.clear();
    }
    narrowValidated = false;
    // The wide form follows at once. A null mode has just emptied the narrow block, so this
    // empties the wide one too.
    ConvertAToW();
    return *this;
}

bool TDevMode::AssignWideBytes(const uint8_t* bytes, size_t size) {
    // Emptied before any check, so a refused record leaves no old settings behind.
    Dispose();
    constexpr size_t kSizeAt = offsetof(TDeviceMode, dmSize);
    constexpr size_t kExtraAt = offsetof(TDeviceMode, dmDriverExtra);
    if (!bytes || size < kWideLeastPublic || size > static_cast<size_t>(kLargestDevMode))
        return false;
    // A record written high byte first shows a public size that only reads right turned.
    bool swapped = false;
    size_t publicBytes = Read16(bytes + kSizeAt, false);
    size_t extra = Read16(bytes + kExtraAt, false);
    // A public size of 220 written high byte first reads here as 56320, which doesn't fit the
    // data, so the two sizes are read again the other way round. If they don't fit then either,
    // the record is refused.
    if (publicBytes < kWideLeastPublic || publicBytes + extra > size) {
        swapped = true;
        publicBytes = Read16(bytes + kSizeAt, true);
        extra = Read16(bytes + kExtraAt, true);
        if (publicBytes < kWideLeastPublic || publicBytes + extra > size) return false;
    }
    // A copy, because the swap below works in place and the caller's bytes are const.
    std::vector<uint8_t> record(bytes, bytes + publicBytes + extra);
    if (swapped) SwapWidePublic(record.data(), publicBytes);
    // Filling up a short public part makes the record longer, so the limit is checked again for
    // the final size.
    if (std::max<size_t>(publicBytes, kWidePublic) + extra > static_cast<size_t>(kLargestDevMode))
        return false;
    wide = WholeRecord(record.data(), publicBytes, extra, kWidePublic, kSizeAt,
                       offsetof(TDeviceMode, dmFormName), offsetof(TDeviceMode, dmFields));
    wideValidated = false;
    return true;
}

bool TDevMode::AssignNarrowBytes(const uint8_t* bytes, size_t size) {
    constexpr size_t kSizeAt = offsetof(TDeviceModeNarrow, dmSize);
    constexpr size_t kExtraAt = offsetof(TDeviceModeNarrow, dmDriverExtra);
    // Nothing has been changed up to this point or by the refusals below; the object keeps what it
    // held. AssignStoredBlock therefore empties it before calling.
    if (size < kNarrowLeastPublic) return false;
    const size_t publicBytes = Read16(bytes + kSizeAt, false);
    const size_t extra = Read16(bytes + kExtraAt, false);
    if (publicBytes < kNarrowLeastPublic || publicBytes + extra > size) return false;
    // The wide form is 64 bytes longer and must still fit a value.
    if (std::max<size_t>(publicBytes, kNarrowPublic) + extra + kDevModeNameBytesDifference >
        static_cast<size_t>(kLargestDevMode))
        return false;
    narrow =
        WholeRecord(bytes, publicBytes, extra, kNarrowPublic, kSizeAt,
                    offsetof(TDeviceModeNarrow, dmFormName), offsetof(TDeviceModeNarrow, dmFields));
    narrowValidated = false;
    ConvertAToW();
    return true;
}

bool TDevMode::AssignStoredBlock(const uint8_t* bytes, size_t size) {
    Dispose();
    constexpr size_t kFirstOffsetAt = 2;
    constexpr size_t kSecondOffsetAt = 6;
    if (!bytes || size < static_cast<size_t>(kStoredBlockHeader) || bytes[0] != kStoredBlockVersion)
        return false;
    // The record starts behind the header at the sum of the two stored numbers: 20 and 30 put it
    // 50 bytes after the header. The sum is taken in 64 bits because two large 32-bit values would
    // wrap round and could pass the check below.
    const uint64_t start = static_cast<uint64_t>(kStoredBlockHeader) +
                           Read32LE(bytes + kFirstOffsetAt) + Read32LE(bytes + kSecondOffsetAt);
    if (start >= size) return false;
    return AssignNarrowBytes(bytes + start, size - static_cast<size_t>(start));
}

// Empties both blocks but leaves the check marks as they are. That does no harm, since an empty
// block gives null whatever its mark, and the code that fills a block sets the mark anew.
void TDevMode::Dispose() {
    wide.clear();
    narrow.clear();
}

int32_t TDevMode::SizeW() const {
    // Never more than the block holds, whatever a change wrote into the size fields.
    return wide.empty() ? 0 : std::min(WideSizeOf(wide.data()), static_cast<int32_t>(wide.size()));
}

int32_t TDevMode::SizeA() const {
    if (!narrow.empty()) {
        const auto* m = Record<TNarrow>(narrow);
        return std::min(m->dmSize + m->dmDriverExtra, static_cast<int32_t>(narrow.size()));
    }
    // No narrow block exists yet, so its size is worked out from the wide one without converting:
    // the two names save 64 bytes.
    return wide.empty() ? 0 : SizeW() - kDevModeNameBytesDifference;
}

// Opens a change that EndChange must close, even when null is returned, because the state is set
// first. The pointer leads into the wide block and is lost when that block is replaced or resized.
TDevMode::TWide* TDevMode::ChangeW() {
    changeState = 1;
    return wide.empty() ? nullptr : W();
}

TDevMode::TNarrow* TDevMode::ChangeA() {
    // The negative state tells EndChange that the narrow form holds the new values.
    changeState = -1;
    if (narrow.empty()) {
        if (wide.empty()) return nullptr;
        // There may be no narrow form yet, or it may have been dropped, so it is made from the
        // wide one before it is handed out.
        ConvertWToA();
    }
    return narrow.empty() ? nullptr : A();
}

// Must match the ChangeW or ChangeA before it. An unchanged ending keeps the other form and the
// check marks, which spares a new conversion and another call to the driver.
void TDevMode::EndChange(bool unchanged) {
    if (changeState > 0) {
        if (!unchanged) {
            wideValidated = false;
            // The narrow copy is now out of date; dropping it makes the next GetA or ChangeA
            // convert again.
            narrow.clear();
        }
    } else if (!unchanged) {
        narrowValidated = false;
        // Carries the narrow values over to the wide block, which also loses its check mark on the
        // way.
        if (!narrow.empty()) ConvertAToW();
    }
    changeState = 0;
}

void TDevMode::ConvertWToA() {
    // A record whose size fields a change made too small for the public part has no narrow form.
    if (W()->dmSize < kWideTail || static_cast<size_t>(SizeW()) < kWideTail) {
        narrow.clear();
        narrowValidated = false;
        return;
    }
    // A wide record of 220 public and 100 private bytes becomes one of 156 and 100. Only the names
    // shrink; the private bytes are kept as they are.
    const int32_t size = SizeW() - kDevModeNameBytesDifference;
    narrow.assign(static_cast<size_t>(size), 0);
    const uint8_t* from = wide.data();
    uint8_t* to = narrow.data();
    std::memcpy(to + kNarrowCommonStart, from + kWideCommonStart, kCommonBytes);
    std::memcpy(to + kNarrowTail, from + kWideTail, static_cast<size_t>(SizeW()) - kWideTail);
    TNarrow* a = A();
    // Has to follow the copy of the common fields, which brought the wide dmSize along.
    // dmDriverExtra came with the same copy and is right already.
    a->dmSize = static_cast<uint16_t>(W()->dmSize - kDevModeNameBytesDifference);
    WideNameToNarrow(W()->dmDeviceName, a->dmDeviceName);
    WideNameToNarrow(W()->dmFormName, a->dmFormName);
    narrowValidated = false;
}

void TDevMode::ConvertAToW() {
    if (narrow.empty()) {
        wide.clear();
        wideValidated = false;
        return;
    }
    // Too short to reach the fields behind the form name, so the tail's length below would fall
    // under zero. Such a record has no wide form.
    if (A()->dmSize < kNarrowTail || static_cast<size_t>(SizeA()) < kNarrowTail) {
        wide.clear();
        wideValidated = false;
        return;
    }
    const int32_t size = SizeA() + kDevModeNameBytesDifference;
    // Built apart and moved in at the end, so the old wide block stays until the new one is
    // complete.
    std::vector<uint8_t> made(static_cast<size_t>(size), 0);
    const uint8_t* from = narrow.data();
    std::memcpy(made.data() + kWideCommonStart, from + kNarrowCommonStart, kCommonBytes);
    std::memcpy(made.data() + kWideTail, from + kNarrowTail,
                static_cast<size_t>(SizeA()) - kNarrowTail);
    auto* w = reinterpret_cast<TWide*>(made.data());
    w->dmSize = static_cast<uint16_t>(A()->dmSize + kDevModeNameBytesDifference);
    PutWideName(w->dmDeviceName, NarrowNameToWide(A()->dmDeviceName));
    PutWideName(w->dmFormName, NarrowNameToWide(A()->dmFormName));
    wide = std::move(made);
    wideValidated = false;
}

// Without a printer the record is returned as it stands, checked or not. With one, the driver is
// asked only if the mark is missing, and a failure is raised as an OS error with the mark still
// unset.
const TDevMode::TWide* TDevMode::GetW(TWinPrinterCache* printer) {
    if (!wideValidated && printer) {
        if (wide.empty()) return nullptr;
        HostPrinting::TPrinter* open = printer->OpenPrinter();
        if (!open) ThrowOSErr(HostError::kInvalidPrinterName);
        // The driver may need more room than the record takes now, so the block grows to the
        // printer's size plus the record's private bytes. It isn't shrunk before the call.
        const size_t needed = static_cast<size_t>(open->DeviceModeSize()) + W()->dmDriverExtra;
        narrow.clear();
        if (wide.size() < needed) wide.resize(needed, 0);
        // The same block is input and output, so the driver's corrections replace the values in
        // place.
        const uint32_t error = open->MergeDeviceMode(W(), static_cast<int32_t>(wide.size()), W(),
                                                     static_cast<int32_t>(wide.size()));
        if (error != 0) ThrowOSErr(error);
        // Cuts the block back to the length that the merged record gives for itself.
        wide.resize(static_cast<size_t>(SizeW()));
        wideValidated = true;
    }
    return wide.empty() ? nullptr : W();
}

const TDevMode::TNarrow* TDevMode::GetA(TWinPrinterCache* printer) {
    if (narrow.empty()) {
        if (wide.empty()) return nullptr;
        ConvertWToA();
        if (narrow.empty()) return nullptr;
    }
    if (!narrowValidated && printer) {
        // The narrow form is checked through the wide one: the printer's driver knows one form.
        if (changeState == 0 && !narrow.empty()) ConvertAToW();
        GetW(printer);
        if (wide.empty()) return nullptr;
        // The driver may have corrected values in the wide record, so the narrow one is made again
        // before it is marked as checked.
        ConvertWToA();
        narrowValidated = !narrow.empty();
    }
    return narrow.empty() ? nullptr : A();
}

// With no printer, or one that can't be opened, the object ends up empty and nothing is raised. An
// error from the driver empties the wide block first and is then raised.
TDevMode& TDevMode::GetDefault(TWinPrinterCache* printer) {
    HostPrinting::TPrinter* open = printer ? printer->OpenPrinter() : nullptr;
    if (!open) {
        Dispose();
        return *this;
    }
    wide.assign(static_cast<size_t>(open->DeviceModeSize()), 0);
    const uint32_t error = open->DefaultDeviceMode(W(), static_cast<int32_t>(wide.size()));
    if (error != 0) {
        wide.clear();
        ThrowOSErr(error);
    }
    // The record comes from the driver itself, so it needs no further check.
    wideValidated = true;
    narrow.clear();
    return *this;
}

// Failure isn't reported: a null source, a missing property, another type or a refused record all
// leave the object empty, and callers find out through Valid().
TDevMode& TDevMode::GetDevMode(CObject* source) {
    Dispose();
    if (!source) return *this;
    TValue answer;
    const TValue key(kTypeTag, kParamStoredSettings);
    if (source->GetProperty(kPropDevMode, &answer, &key, false) < 0 || answer.IsEmpty())
        return *this;
    const auto* bytes = reinterpret_cast<const uint8_t*>(answer.payload);
    // A negative size would turn into a huge size_t, so it counts as 0 and the size checks refuse
    // the record.
    const size_t size = answer.size > 0 ? static_cast<size_t>(answer.size) : 0;
    if (!bytes) return *this;
    if (answer.Type() == kTypeDevModeBlock)
        AssignWideBytes(bytes, size);
    else if (answer.Type() == kTypeStoredDevModeBlock)
        AssignStoredBlock(bytes, size);
    return *this;
}

int32_t TDevMode::Scale() const {
    const TWide* w = Wide();
    // 0 stands for a record that carries no scale, which callers must tell apart from a real
    // factor.
    if (!w || !(w->dmFields & HostPrinting::kDmScale)) return 0;
    return ScaleOfPercent(w->dmScale);
}

void TDevMode::SetScale(int32_t fixed) {
    TWide* w = ChangeW();
    if (!w || !(w->dmFields & HostPrinting::kDmScale)) {
        // Nothing was written, so the change is closed as unchanged and the narrow form and the
        // marks survive. The state has to be reset even when there is no record.
        EndChange(true);
        return;
    }
    w->dmScale = PercentOfScale(fixed);
    EndChange(false);
}

void TDevMode::MergePrintProps(CObject* source) {
    // Only an existing record is adjusted; the properties alone don't make one.
    if (wide.empty() || !source) return;
    TWide* w = W();
    const TValue key(kTypeTag, kParamStoredSettings);
    TValue value;
    if (source->GetProperty(kPropDevLandscape, &value, &key, false) >= 0 && !value.IsEmpty())
        w->dmOrientation =
            value.GetBoolean() ? HostPrinting::kOrientLandscape : HostPrinting::kOrientPortrait;
    // The same value serves three questions, so it is emptied before each new one.
    value.Dispose();
    if (source->GetProperty(kPropDevScale, &value, &key, false) >= 0 && !value.IsEmpty() &&
        (w->dmFields & HostPrinting::kDmScale))
        w->dmScale = PercentOfScale(value.GetFixed());
    value.Dispose();
    if (source->GetProperty(kPropDeviceFonts, &value, &key, false) >= 0 && !value.IsEmpty() &&
        (w->dmFields & HostPrinting::kDmTTOption) && value.GetBoolean())
        w->dmTTOption = HostPrinting::kTTOptionSubstituteDevice;
    wideValidated = false;
}

// Between records of the same driver the whole record is taken over, private bytes included.
// Otherwise, or when only the page is wanted, single fields are copied and this record keeps its
// private bytes.
void TDevMode::MergeDevModes(const TDevMode& other, bool sameDriver, bool pageOnly) {
    const TWide* o = other.Wide();
    if (!o) return;
    if (sameDriver && !pageOnly) {
        // Everything but this record's device name, the private bytes included.
        constexpr size_t kName = sizeof(TWide::dmDeviceName);
        const auto size = static_cast<size_t>(other.SizeW());
        // With equal sizes the bytes behind the device name are overwritten in place. Otherwise a
        // block of the other's size is built and this record's name put back, or zeros if it had
        // none.
        if (wide.size() == size) {
            std::memcpy(wide.data() + kName, other.wide.data() + kName, size - kName);
            narrow.clear();
            wideValidated = false;
            return;
        }
        std::vector<uint8_t> made(other.wide.begin(), other.wide.begin() + other.SizeW());
        if (!wide.empty())
            std::memcpy(made.data(), wide.data(), sizeof(TWide::dmDeviceName));
        else
            std::memset(made.data(), 0, sizeof(TWide::dmDeviceName));
        wide = std::move(made);
        narrow.clear();
        wideValidated = false;
        return;
    }
    TWide* w = ChangeW();
    if (!w) {
        EndChange(true);
        return;
    }
    namespace HP = HostPrinting;
    // Takes a field by its member pointer, whatever its type. dmFields isn't changed, so a merge
    // never makes this record declare a field it didn't have.
    auto copy = [&](uint32_t bit, auto field) {
        if (BothHave(*w, *o, bit)) w->*field = o->*field;
    };
    copy(HP::kDmOrientation, &TWide::dmOrientation);
    copy(HP::kDmPaperSize, &TWide::dmPaperSize);
    copy(HP::kDmPaperWidth, &TWide::dmPaperWidth);
    copy(HP::kDmPaperLength, &TWide::dmPaperLength);
    copy(HP::kDmScale, &TWide::dmScale);
    copy(HP::kDmDefaultSource, &TWide::dmDefaultSource);
    // An array can't be assigned through a member pointer, so the form name is copied as bytes.
    if (BothHave(*w, *o, HP::kDmFormName))
        std::memcpy(w->dmFormName, o->dmFormName, sizeof w->dmFormName);
    // The fields above describe the page; copies, quality, colour and the rest belong to the whole
    // job and stay untouched in a page-only merge.
    if (!pageOnly) {
        copy(HP::kDmCopies, &TWide::dmCopies);
        copy(HP::kDmPrintQuality, &TWide::dmPrintQuality);
        copy(HP::kDmColor, &TWide::dmColor);
        copy(HP::kDmDuplex, &TWide::dmDuplex);
        copy(HP::kDmYResolution, &TWide::dmYResolution);
        copy(HP::kDmTTOption, &TWide::dmTTOption);
        copy(HP::kDmCollate, &TWide::dmCollate);
        // The display and colour-matching fields have bits beyond the printer's fields.
        constexpr uint32_t kDmLogPixels = 0x20000;
        constexpr uint32_t kDmBitsPerPel = 0x40000;
        constexpr uint32_t kDmPelsWidth = 0x80000;
        constexpr uint32_t kDmDisplayFlags = 0x200000;
        constexpr uint32_t kDmDisplayFrequency = 0x400000;
        constexpr uint32_t kDmICMMethod = 0x800000;
        constexpr uint32_t kDmICMIntent = 0x1000000;
        constexpr uint32_t kDmMediaType = 0x2000000;
        constexpr uint32_t kDmDitherType = 0x4000000;
        copy(kDmLogPixels, &TWide::dmLogPixels);
        copy(kDmBitsPerPel, &TWide::dmBitsPerPel);
        copy(kDmPelsWidth, &TWide::dmPelsWidth);
        copy(kDmDisplayFlags, &TWide::dmDisplayFlags);
        copy(kDmDisplayFrequency, &TWide::dmDisplayFrequency);
        copy(kDmICMMethod, &TWide::dmICMMethod);
        copy(kDmICMIntent, &TWide::dmICMIntent);
        copy(kDmMediaType, &TWide::dmMediaType);
        copy(kDmDitherType, &TWide::dmDitherType);
    }
    EndChange(false);
    wideValidated = false;
}

// Brings into this record only what the source's page settings changed against base. If base and
// page are both portrait, this record's orientation stays whatever it is; if the page alone says
// landscape, this record becomes landscape, provided it declares the field.
void TDevMode::ThreeWayMerge(const TDevMode& base, CObject* source) {
    TDevMode page;
    page.GetDevMode(source);
    if (!page.Valid()) {
        // Without a stored record the page starts as a copy of base with the source's single
        // properties applied. Of those only the orientation can reach this record, because the
        // scale and font option aren't among the fields taken below.
        page = base;
        page.MergePrintProps(source);
    }
    TWide* w = ChangeW();
    const TWide* b = base.Wide();
    const TWide* p = page.Wide();
    if (!w || !b || !p) {
        EndChange(true);
        return;
    }
    namespace HP = HostPrinting;
    auto take = [&](uint32_t bit, auto field) {
        if (BothHave(*b, *p, bit) && b->*field != p->*field && (w->dmFields & bit))
            w->*field = p->*field;
    };
    take(HP::kDmOrientation, &TWide::dmOrientation);
    take(HP::kDmPaperSize, &TWide::dmPaperSize);
    take(HP::kDmPaperWidth, &TWide::dmPaperWidth);
    take(HP::kDmPaperLength, &TWide::dmPaperLength);
    take(HP::kDmDefaultSource, &TWide::dmDefaultSource);
    if (BothHave(*b, *p, HP::kDmFormName) && FormNamesDiffer(*b, *p) &&
        (w->dmFields & HP::kDmFormName))
        std::memcpy(w->dmFormName, p->dmFormName, sizeof w->dmFormName);
    // Closed as changed even if no field differed, so the next GetW with a printer has the driver
    // check the record again.
    EndChange(false);
}
