/*
 * Turns drawing calls into PostScript text on an output stream and keeps a record of what the
 * interpreter is taken to hold. The writers fill placeholders, follow the column, encode hex or
 * eexec data and end in WriteRaw, which throws until Open has supplied a stream. Parts whose
 * content is settled late are recorded as insertions with their output position, to be written at
 * the merge. A stack of graphics states remembers matrix, ink, style and line settings, so that
 * unchanged values need not be written again and a gsave can wait until something needs it. The
 * transparency tracker watches the drawing beside this and supplies insertions for runs and groups
 * of transparent objects.
 */
#include "print/postscript/ps_focus.h"

#include "core/kernel/exception.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/object.h"
#include "core/kernel/script_services.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/number_text/arithmetic.h"
#include "core/services/class_factory.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "runtime/application/application.h"
#include "storage/documents/document.h"
#include "graphics/colour_management/profile_finder.h"
#include "print/job/print_job.h"
#include "print/ppd/ppd_parser.h"
#include "print/postscript/ps_font_manager.h"
#include "print/postscript/ps_save_level.h"
#include "print/postscript/ps_std_insertions.h"
#include "print/postscript/alpha_bitmaps_insertion.h"
#include "print/postscript/transparency_tracker.h"
#include "ui/views/view.h"
#include "graphics/shapes/region_polygons.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/style.h"
#include "host/graphics/graphics_region.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

// Writes a Fixed as a decimal with up to four places and returns its length without the closing
// zero byte. Trailing zeros go but the point stays, so 612 gives "612.", 1.5 gives "1.5" and 0
// gives "0.". The longest result, a minus, five digits, the point and four decimals, takes 12
// bytes with its end; callers give 16.
int FormatPSFixed(Fixed value, char* out) {
    int n = 0;
    uint32_t magnitude = static_cast<uint32_t>(value);
    if (value < 0) {
        out[n++] = '-';
        // Negating as unsigned also works for the lowest value: 0x80000000 stays 0x80000000 and is
        // written as 32768 behind the minus.
        magnitude = 0u - magnitude;
    }
    // Rounds the fourth decimal, but not where the bias would overflow.
    if (magnitude <= 0x7FFFFFFCu) magnitude += 3;
    char digits[8];
    int d = 0;
    uint32_t whole = magnitude >> 16;
    do {
        digits[d++] = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole);
    while (d)
        out[n++] = digits[--d];
    out[n++] = '.';
    uint32_t fraction = magnitude & 0xFFFFu;
    int last = n;
    for (int i = 0; i < 4; ++i) {
        // Multiplying by ten pushes the next decimal digit above bit 16, and the mask keeps the
        // rest. The variable last marks the end behind the last digit that is not zero.
        fraction *= 10;
        out[n++] = static_cast<char>('0' + (fraction >> 16));
        fraction &= 0xFFFFu;
        if (out[n - 1] != '0') last = n;
    }
    n = last;
    out[n] = '\0';
    return n;
}

namespace Sorvex {

namespace {

constexpr uint32_t kResTypeProcSet = 0x50735072; // 'PsPr'
constexpr char kHexDigits[] = "0123456789ABCDEF";
// Where a bounds rectangle is unknown.
constexpr Fixed kBoundsUnknownLow = static_cast<Fixed>(0x80000000u);
constexpr Fixed kBoundsUnknownHigh = 0x7FFFFFFF;
constexpr uint32_t kOpenOptions = 0x30;
// The procedure sets of glyph drawing, and of its CMYK colours.
constexpr int16_t kProcSetGlyphs = 130;
constexpr int16_t kProcSetGlyphsCMYK = 140;
// The printer description's free memory for PostScript, in bytes.
constexpr char kPPDKeyFreeVM[] = "FreeVM";

// Counts the focuses in existence: raised by the constructor, lowered by the destructor and read
// through Living.
int32_t sLiving = 0;

TSorvexClassFactoryCreater<XPSFocus> sPSFocusCreater(kPSFocusClassId);

std::string Latin1(const CStr& text) {
    std::string bytes(static_cast<size_t>(text.Len()) * 2 + 8, '\0');
    const int32_t n = text.Get(static_cast<void*>(bytes.data()), static_cast<int32_t>(bytes.size()),
                               static_cast<int16_t>(kEncodingWinLatin1));
    bytes.resize(static_cast<size_t>(n > 0 ? n : 0));
    return bytes;
}

std::string FixedText(Fixed value) {
    char text[16];
    return std::string(text, static_cast<size_t>(FormatPSFixed(value, text)));
}

std::string DoubleText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.13g", value);
    std::string result(text);
    // A whole number gets a point so that PostScript reads it as a real: 45 becomes "45.". Text
    // with an exponent, such as 1e+20, is real already, and the test for n leaves nan and inf
    // alone.
    if (result.find('.') == std::string::npos && result.find('e') == std::string::npos &&
        result.find("n") == std::string::npos)
        result += '.';
    return result;
}

// Replaces every "^<index>" of the text (left to right; replaced text is not scanned again).
void FillPlaceholder(std::string* text, int index, const std::string& value) {
    // The mark is one caret and one digit, so the index has to be 0 to 9.
    const char mark[3] = {'^', static_cast<char>('0' + index), '\0'};
    size_t at = 0;
    while ((at = text->find(mark, at)) != std::string::npos) {
        text->replace(at, 2, value);
        at += value.size();
    }
}

} // namespace

XPSFocus::XPSFocus() : tracker(new TTransparencyTracker) {
    ++sLiving;
}

int32_t XPSFocus::Living() {
    return sLiving;
}

XPSFocus::~XPSFocus() {
    --sLiving;
    // The sinks are told while the focus is still whole; the connection point may outlive it in a
    // client's hands, so it is detached before its reference goes.
    FireDetach();
    if (eventsPoint) eventsPoint->Release();
    DeleteGraphicsStates();
    delete tracker;
    tracker = nullptr;
    ReleaseTransparencyTargets();
    if (fontManager) fontManager->Release();
    if (procSetInsertion) procSetInsertion->Release();
    if (screeningInsertion) screeningInsertion->Release();
    if (givenScreen) givenScreen->Release();
    if (colorSepDictInsertion) colorSepDictInsertion->Release();
    deferredInsertions.Clear();
    ReleaseOutputs();
    if (saveLevel) saveLevel->Release();
    if (owner) CObject::ZombieFree(owner);
}

void XPSFocus::ReleaseOutputs() {
    // The temporary stream (when output is one) goes with its last reference, and with it
    // any file it had moved its bytes into.
    TStream* temporary = output;
    output = nullptr;
    TStream* final = finalOutput;
    finalOutput = nullptr;
    if (temporary) temporary->Release();
    if (final) final->Release();
}

IVLConnectionPoint* XPSFocus::FindConnectionPoint(const TGUID& iid) {
    if (iid != IID_IPSFocusEvents) return nullptr;
    // The point is made at the first request. The member keeps one reference and the caller gets
    // another, which it has to release.
    if (!eventsPoint) eventsPoint = new TPSFocusEventsCP(this);
    eventsPoint->AddRef();
    return eventsPoint;
}

void XPSFocus::FireDetach() {
    // Close and the destructor both come here; a point that no longer names this focus as its
    // container is passed over.
    if (!eventsPoint || eventsPoint->Container() != static_cast<IVLConnectionPointContainer*>(this))
        return;
    try {
        eventsPoint->FireDetach();
    } catch (CException* e) {
        e->Release(); // a sink that fails cannot keep the focus from letting go
    }
    eventsPoint->Detach();
}

// ---- opening ----

void XPSFocus::Setup() {
    // The document that owns the focus sets it up; when the owner yields no document, the
    // application does, and with neither nothing happens.
    if (auto* document = dynamic_cast<CDocument*>(CObject::TestZombie(owner)))
        document->SetupFocus(this, nullptr);
    else if (gApplication)
        gApplication->SetupFocus(this);
}

// Binds the focus to a stream, a job and an owner, and starts a fresh state stack. A missing
// stream throws before a member has changed. The job is stored without a reference, so it has to
// outlive its use here.
void XPSFocus::Open(const ::TRect* bounds, CPrintJob* job, IVLUnknown* manager, TStream* stream,
                    CObject* newOwner) {
    if (!stream) ThrowError(kStatusMissing);
    TempRef<TPX::IPSFontManager> fonts(manager, TPX::IID_IPSFontManager);
    if (fontManager) fontManager->Release();
    fontManager = fonts.Forget();
    // The new owner is held before the old one is freed, so passing the same object again does not
    // drop its last hold.
    if (newOwner) newOwner->ZombieHold();
    if (owner) CObject::ZombieFree(owner);
    owner = newOwner;
    // One reference for output and one for finalOutput. Both are taken before ReleaseOutputs,
    // because the stream may be the one the focus already holds.
    stream->AddRef();
    stream->AddRef();
    ReleaseOutputs();
    output = stream;
    finalOutput = stream;
    printJob = job;
    if (bounds) {
        pageBounds = *bounds;
        documentBounds = *bounds;
    } else {
        // Without a rectangle the page edges become the extreme values that other methods test
        // for, while the document's rectangle is empty, so a page with a real size differs from it
        // and gets its own page device.
        pageBounds =
            ::TRect(kBoundsUnknownLow, kBoundsUnknownLow, kBoundsUnknownHigh, kBoundsUnknownHigh);
        documentBounds = ::TRect();
    }
    options |= kOpenOptions;
    DeleteGraphicsStates();
    // The base state, which PopGraphicsState keeps in place whatever is popped.
    PushGraphicsState();
    pageOpen = false;
    tracker->pdfmarkMode = false;
    tracker->memoryBudget = PrinterMemoryBudget(job);
}

// Reads how much memory the printer leaves for PostScript. The result is -1 without a printer
// description, the usual budget when the key is absent or unreadable, and the printer's number
// otherwise.
int32_t XPSFocus::PrinterMemoryBudget(CPrintJob* job) {
    // Without a printer description no bitmap is cut to a printer's memory.
    std::unique_ptr<TPPDParser> parser(job ? job->AcquirePPDParser() : nullptr);
    if (!parser) return -1;
    int32_t budget = kAlphaBitmapMemoryBudget;
    try {
        TPPDRequest* request = parser->CreateRequest();
        auto* key = new TPPDKey(kPPDKeyFreeVM);
        request->AddKey(key);
        request->Send();
        CStr value;
        if (key->GetValue(&value)) {
            std::string text = Latin1(value);
            // The value comes with its quotes, so "3145728" has to lose them before sscanf can
            // read the number.
            text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
            int number = 0;
            if (std::sscanf(text.c_str(), "%d", &number) == 1) budget = number;
        }
    } catch (CException* e) {
        e->Release(); // an unreadable description leaves the usual budget
    }
    return budget;
}

// Sends what follows into a temporary stream while finalOutput keeps the real one, so Close can
// merge the insertions in between. It has to follow Open and come before the first write, since
// insertion positions are taken from output and would otherwise refer to another stream.
void XPSFocus::BeginDeferredOutput() {
    if (!finalOutput) ThrowError(kStatusMissing);
    TStream* temporary = new TTempStream();
    if (output) output->Release();
    output = temporary;
}

// ---- the writer ----

void XPSFocus::WriteRaw(const char* data, int32_t count) {
    // The test comes before the count, so even an empty write without an output throws. The column
    // is not followed here; callers that need it do so themselves.
    if (!output) ThrowError(kStatusMissing);
    if (count > 0) output->Write(count, data);
}

void XPSFocus::WriteText(const char* text) {
    if (text) WriteBytes(text, static_cast<int32_t>(std::strlen(text)));
}

void XPSFocus::WriteBytes(const char* data, int32_t count) {
    if (count <= 0) return;
    // In an encoded section the text goes through WriteData, so WriteText and the formatting
    // methods work there unchanged.
    if (writeMode != kPSDataPlain) {
        WriteData(count, data);
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        column = data[i] == '\n' ? 0 : static_cast<int16_t>(column + 1);
    WriteRaw(data, count);
}

void XPSFocus::BeginEncodedData(int8_t mode) {
    writeMode = mode;
    column = 0;
    if (mode == kPSDataEexec) {
        eexecKey = kEexecKey;
        // An eexec section begins with four bytes that the interpreter decrypts and throws away.
        // Without these fillers it would lose the first four bytes of the real data. The key is
        // reset first, as the cipher starts anew with each section.
        WriteData(4, "%%%%");
    }
}

void XPSFocus::WriteData(int32_t count, const char* data) {
    if (count <= 0) return;
    if (writeMode == kPSDataPlain) {
        WriteRaw(data, count);
        return;
    }
    if (writeMode != kPSDataHex && writeMode != kPSDataEexec) return;
    // Pairs and line feeds are gathered in a block and written at once.
    char block[1024];
    int n = 0;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t byte = static_cast<uint8_t>(data[i]);
        if (writeMode == kPSDataEexec) {
            // The cipher depends on the bytes before it: the upper half of the key masks the byte,
            // and the encrypted byte feeds the next key modulo 65536. The key lives in a member,
            // so data may be split over several calls as long as its order is kept.
            const uint8_t cipher = static_cast<uint8_t>(byte ^ (eexecKey >> 8));
            eexecKey = static_cast<uint16_t>((cipher + eexecKey) * 52845u + 22719u);
            byte = cipher;
        }
        // The width is tested before a pair, so the two digits of a byte stay on one line. Byte
        // 0x4B is written as 4B and moves the column by two.
        if (column >= kPSEncodedLineWidth) {
            block[n++] = '\n';
            column = 0;
        }
        block[n++] = kHexDigits[byte >> 4];
        block[n++] = kHexDigits[byte & 0xF];
        column = static_cast<int16_t>(column + 2);
        // One pass adds at most three characters: a line feed and a pair. Writing out above 1021
        // leaves room for them in the 1024 bytes.
        if (n > static_cast<int>(sizeof block) - 3) {
            WriteRaw(block, n);
            n = 0;
        }
    }
    WriteRaw(block, n);
}

void XPSFocus::EndEncodedData() {
    // Closes a line begun by the encoded data, so the plain text that follows starts on its own.
    if ((writeMode == kPSDataHex || writeMode == kPSDataEexec) && column > 0) WriteRaw("\n", 1);
    column = 0;
    writeMode = kPSDataPlain;
}

// Writes the bytes as a string literal, taking one and passing over skip bytes after it: a skip of
// 1 reads bytes 0, 2, 4 and so on. The count is that of the characters taken, not of the bytes
// spanned, and a count of 0 gives ().
void XPSFocus::WriteString(const uint8_t* text, int32_t count, int32_t skip) {
    std::string literal = "(";
    const int32_t step = skip + 1 > 0 ? skip + 1 : 1;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t c = text[static_cast<size_t>(i) * static_cast<size_t>(step)];
        if (c == '(' || c == ')' || c == '\\') {
            literal += '\\';
            literal += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x80) {
            // An octal escape may be shorter than three digits if no digit follows. Byte 1 before
            // A gives \1A; before 5 it has to be \0015, since \15 would be read as one character.
            const bool digitNext =
                i + 1 < count &&
                text[static_cast<size_t>(i + 1) * static_cast<size_t>(step)] >= '0' &&
                text[static_cast<size_t>(i + 1) * static_cast<size_t>(step)] <= '9';
            literal += '\\';
            const int high = c >> 6;
            const int middle = (c >> 3) & 7;
            if (high || digitNext) literal += static_cast<char>('0' + high);
            if (middle || high || digitNext) literal += static_cast<char>('0' + middle);
            literal += static_cast<char>('0' + (c & 7));
        } else {
            literal += static_cast<char>(c);
        }
    }
    literal += ')';
    WriteRaw(literal.data(), static_cast<int32_t>(literal.size()));
    column = static_cast<int16_t>(column + static_cast<int32_t>(literal.size()));
}

void XPSFocus::WriteName(const char* name) {
    // A name with a space, a delimiter or a high byte, or one that starts with a digit, cannot
    // follow a slash as it is. "Times Roman" is written as (Times Roman)cvn, and a null or empty
    // name as a lone slash.
    const size_t length = name ? std::strlen(name) : 0;
    bool plain = length == 0 || !(name[0] >= '0' && name[0] <= '9');
    for (size_t i = 0; plain && i < length; ++i) {
        const uint8_t c = static_cast<uint8_t>(name[i]);
        if (c >= 0x80 || std::strchr("\t\n\f\r %()/<>[]{}", c)) plain = false;
    }
    if (plain) {
        WriteText("/");
        if (length) WriteBytes(name, static_cast<int32_t>(length));
    } else {
        WriteString(reinterpret_cast<const uint8_t*>(name), static_cast<int32_t>(length), 0);
        WriteText("cvn");
    }
}

// Takes pairs of a type code and a value, the first for ^0, the next for ^1. A code of 0 ends them
// and has to be there unless ten pairs are given. Codes and integers are read as 32 bits, so a
// narrower or wider argument needs a cast. With kPSArgInt and 12, "%%Pages: ^0" becomes "%%Pages:
// 12".
void XPSFocus::WriteFormatted(const char* text, ...) {
    if (!text) return;
    std::string result(text);
    va_list arguments;
    va_start(arguments, text);
    for (int index = 0; index < 10; ++index) {
        const uint32_t code = va_arg(arguments, uint32_t);
        if (code == 0) break;
        std::string value;
        bool known = true;
        switch (code) {
        case kPSArgFixed:
            value = FixedText(va_arg(arguments, int32_t));
            break;
        case kPSArgInt:
            value = std::to_string(va_arg(arguments, int32_t));
            break;
        case kPSArgDouble: {
            // Doubles are passed by address, unlike the other numbers; a null pointer fills the
            // mark with nothing.
            const double* number = va_arg(arguments, const double*);
            value = number ? DoubleText(*number) : std::string();
            break;
        }
        case kPSArgStr: {
            const CStr* str = va_arg(arguments, const CStr*);
            value = str ? Latin1(*str) : std::string();
            break;
        }
        default:
            known = false; // the code alone is consumed
            break;
        }
        if (known) FillPlaceholder(&result, index, value);
    }
    va_end(arguments);
    WriteBytes(result.data(), static_cast<int32_t>(result.size()));
}

// Fills marks with Fixed values that are formatted first and then written between the pieces of
// the text. Here an index may have two digits, up to 32 values are taken, and a mark may return:
// SetTransparency uses ^0 twice for one value.
void XPSFocus::WriteFixed(const char* text, int32_t count, ...) {
    if (!text) return;
    constexpr int32_t kMostValues = 32;
    char values[kMostValues][16];
    int lengths[kMostValues] = {};
    va_list arguments;
    va_start(arguments, count);
    const int32_t n = count < kMostValues ? count : kMostValues;
    for (int32_t i = 0; i < n; ++i)
        lengths[i] = FormatPSFixed(va_arg(arguments, int32_t), values[i]);
    va_end(arguments);
    const char* from = text;
    const char* at = text;
    while (*at) {
        if (*at != '^') {
            ++at;
            continue;
        }
        WriteBytes(from, static_cast<int32_t>(at - from));
        ++at;
        // A caret without digits counts as ^0, since the index starts at 0.
        int32_t index = 0;
        while (*at >= '0' && *at <= '9')
            index = index * 10 + (*at++ - '0');
        // An index beyond the values is the caller's fault: it writes nothing.
        if (index < n) WriteBytes(values[index], lengths[index]);
        from = at;
    }
    WriteBytes(from, static_cast<int32_t>(at - from));
}

void XPSFocus::WriteResource(int16_t id, CDomain* domain) {
    TResourceBytes bytes;
    bool found = false;
    if (!domain) return;
    try {
        found = FindResource(DomainResFile(domain), kResTypeProcSet, id, &bytes);
    } catch (CException* e) {
        e->Release(); // the resources cannot be read: nothing is written
    }
    // Stands outside the try, so a failing output still reaches the caller; only trouble with
    // reading the resource is passed over.
    if (found && bytes.size > 0) WriteRaw(reinterpret_cast<const char*>(bytes.data), bytes.size);
}

void XPSFocus::MarkProcSetIncluded(int16_t id, CDomain* domain) {
    // Only the program's own procedure sets within the id range can be marked. The mark goes to
    // the current insertion and is lost when there is none, so it has to come after the insertion
    // was made; BeginPage makes a new one for a separated page.
    if (!domain || id < kFirstProcSet || id >= kProcSetEnd || domain != PSProgramDomain()) return;
    if (procSetInsertion) procSetInsertion->Mark(id);
}

void XPSFocus::SetScreen(const double* frequency, const double* angle, uint32_t kind,
                         const CStr* spotFunction) {
    // The given spot function, unless it is only blanks; else the kind's own: round dots or
    // lines. Any other kind keeps the printer's screen and writes nothing.
    if (!frequency || !angle) return;
    // A screen no printer can make (no lines, or numbers that are none) would fail the job.
    if (!(*frequency > 0) || !std::isfinite(*frequency) || !std::isfinite(*angle)) return;
    std::string procedure;
    if (spotFunction) procedure = Latin1(*spotFunction);
    const size_t first = procedure.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        // A frequency of 60, an angle of 45 and round dots give "60. 45.{dup mul exch dup mul add
        // 1 exch sub} setscreen". The procedure is 1 - (x*x + y*y): 1 in the middle of the cell
        // and 0.5 at (0.5, 0.5), so dots grow outward from the centre.
        if (kind == kScreenRoundDot)
            procedure = "{dup mul exch dup mul add 1 exch sub}";
        else if (kind == kScreenLine)
            procedure = "{exch pop abs 1 exch sub}";
        else
            return;
    } else if (procedure[first] != '{') {
        // A body without its braces would leave setscreen without a procedure.
        procedure = "{" + procedure + "}";
    }
    WriteFormatted("^0 ^1", kPSArgDouble, frequency, kPSArgDouble, angle, 0u);
    WriteBytes(procedure.data(), static_cast<int32_t>(procedure.size()));
    WriteText(" setscreen\n");
}

void XPSFocus::WriteSpotColour(const TDirectColor& colour, int32_t tint, const std::string& name) {
    // The ink's process form, for the plates of a device that has no plate of that name.
    uint16_t inks[4];
    ProcessInksOf(colour, inks);
    Fixed cmyk[4];
    for (int i = 0; i < 4; ++i)
        cmyk[i] = FixedComponent(inks[i]);
    WriteFixed("^0 ^1 ^2 ^3 ", 4, cmyk[0], cmyk[1], cmyk[2], cmyk[3]);
    WriteString(reinterpret_cast<const uint8_t*>(name.data()), static_cast<int32_t>(name.size()),
                0);
    // The operands are the four inks, the name and then the tint; without a tint the ink is used
    // in full. The colour is forgotten afterwards because lastColor does not describe what was set
    // here.
    WriteFixed("findcmykcustomcolor ^0 setcustomcolor", 1,
               tint == kNoTint ? kTintFull : static_cast<Fixed>(tint));
    ForgetColour();
}

void XPSFocus::SetPlate(int16_t number) {
    separationPlate.SetNumber(number);
}

void XPSFocus::SetPlateName(CObject* name) {
    separationPlate.SetName(name);
}

bool XPSFocus::IsPlateNamed(const CStr& colourName) {
    return separationPlate.IsNamed(colourName);
}

void XPSFocus::SetProfile(TValue* profile) {
    colorProfile.Set(profile);
}

uint32_t XPSFocus::GetColorSpace() {
    // PostScript output is always precise print, so an unknown profile means CMYK.
    return colorProfile.ColorSpace(true);
}

CColorWorld* XPSFocus::AcquireColorWorld(TValue* source, int32_t intent, bool useDefault) {
    TValue standardCMYK(kTypeBuiltInProfile, uintptr_t(kProfileDefaultCMYK));
    return colorProfile.AcquireColorWorld(source, intent, useDefault, &standardCMYK);
}

TRGBColor* XPSFocus::InkToRGB(TInkData* ink, TRGBColor* out) {
    if (ink && out) ink->colour.ApplyTint(ink->tint, out);
    return out;
}

void XPSFocus::NoteColor(TDirectColor* colour, CStr*) {
    // The process plates a colour uses, for the document's comments.
    if (!colour) return;
    if (colour->kind == kColorCMYK) {
        // Components that are not zero set their bits: magenta and black together give 2 | 8 = 10,
        // which WriteDocumentComments turns into names. Greys and document colours count as black
        // unless they are white, and other kinds add no plate.
        for (int i = 0; i < 4; ++i)
            if (colour->components[i] != 0) processPlatesUsed |= static_cast<uint8_t>(1u << i);
    } else if (colour->kind == kColorGrey) {
        if (colour->components[0] != 0xFFFF) processPlatesUsed |= 8;
    } else if (colour->kind == kColorDocument) {
        if (colour->components[0] != kDocumentColorWhite) processPlatesUsed |= 8;
    }
}

void XPSFocus::FontManagerRequest(int32_t value) {
    if (fontManager) fontManager->SetRequest(value, this);
}

// ---- insertions ----

void XPSFocus::SendInsertion(TPSInsertion* insertion) {
    if (!insertion) ThrowError(kStatusMissing);
    // Wraps the insertion so that it can stand in the deferred list beside the others; the local
    // reference to the wrapper ends with this call.
    TempRef<IPSInsertion> adaptor(new XOldPSInsertionAdaptor(insertion));
    AddInsertion(adaptor.Get());
}

void XPSFocus::AddInsertion(IPSInsertion* insertion) {
    if (!insertion) ThrowError(kStatusMissing);
    // An insertion that paints takes part in the runs of transparent drawing: one that is
    // transparent itself reaches the page only through the bitmaps.
    bool drawVectors = true;
    const TSMatrix state = graphicsState ? graphicsState->matrix : TSMatrix();
    // True means that a run of transparent drawing ended before this insertion. The run's own
    // insertion is recorded first, through this same method, so that it stands ahead of the new
    // one.
    if (tracker->TrackInsertion(insertion, &state, &drawVectors)) RecordRunInsertion(nullptr);
    if (!drawVectors) return;
    TempRef<IPSInsertion> held(insertion, IID_IPSInsertion);
    // The position in the output is the link between the insertion and the text around it: what is
    // written before this call comes before the insertion after the merge.
    deferredInsertions.Append(output ? output->GetPos() : 0, held.Get());
}

// Places an insertion behind one already in the list, without an output position of its own and
// without asking the tracker.
void XPSFocus::AddInsertionAfter(IPSInsertion* insertion, IVLUnknown* existing) {
    if (!insertion) ThrowError(kStatusMissing);
    TempRef<IPSInsertion> held(insertion, IID_IPSInsertion);
    deferredInsertions.InsertAfter(held.Get(), existing);
}

void XPSFocus::RemoveInsertion(TPSInsertion* insertion) {
    deferredInsertions.Remove(insertion);
}

void XPSFocus::RemoveInsertion(IPSInsertion* insertion) {
    deferredInsertions.Remove(insertion);
}

// ---- save levels ----

IVLUnknown* XPSFocus::AcquireSaveLevel(const TGUID& iid) {
    if (!saveLevel) ThrowError(kStatusMissing);
    return saveLevel->AcquireInterface(iid);
}

IVLUnknown* XPSFocus::CommonSaveLevel(IVLUnknown* a, IVLUnknown* b, const TGUID& iid) {
    XPSSaveLevel* first = SaveLevelOf(a);
    XPSSaveLevel* second = SaveLevelOf(b);
    if (!first || !second) ThrowError(kStatusBadParameter);
    // Climbs from the first level and takes the first one also found above or at the second, which
    // is the nearest they share. Two page levels under one setup level meet in the setup level;
    // levels under different roots share none and throw.
    for (XPSSaveLevel* level = first; level; level = level->Parent())
        for (XPSSaveLevel* other = second; other; other = other->Parent())
            if (level == other) return level->AcquireInterface(iid);
    ThrowError(kStatusBadParameter);
}

// Records the level as an insertion and then makes it the current one. The temporary reference
// owns the level until AddInsertion has succeeded, so an exception frees it and leaves the old
// level in place; Forget then hands that reference to the member.
void XPSFocus::NewSaveLevel(bool withParent) {
    XPSSaveLevel* level = new XPSSaveLevel(withParent ? saveLevel : nullptr, nullptr);
    TempRef<IPSInsertion> held(static_cast<IPSInsertion*>(level));
    AddInsertion(held.Get());
    if (saveLevel) saveLevel->Release();
    saveLevel = level;
    held.Forget();
}

void XPSFocus::PopSaveLevel() {
    if (!saveLevel) return;
    XPSSaveLevel* parent = saveLevel->Parent();
    // The parent gets a reference before the child is released, since the child may be what keeps
    // it alive.
    if (parent) parent->AddRef();
    saveLevel->Release();
    saveLevel = parent;
}

// ---- the graphics state ----

IInfoContext* XPSFocus::AcquireInfoContext() {
    if (!printJob) return nullptr;
    return static_cast<IInfoContext*>(printJob->AcquireInterface(IID_IInfoContext));
}

// The new state starts as a copy, so what is known of ink, style and matrix carries over. The two
// save flags do not: they belong to the state that SaveState made and would otherwise allow a
// restore for a save that was not there.
void XPSFocus::PushGraphicsState() {
    auto* state = new TGraphicsState;
    if (graphicsState) {
        *state = *graphicsState;
        state->saved = false;
        state->saveWritten = false;
    }
    state->previous = graphicsState;
    graphicsState = state;
}

void XPSFocus::PopGraphicsState() {
    // The bottom state stays, so a pop too many does nothing.
    if (!graphicsState || !graphicsState->previous) return;
    TGraphicsState* state = graphicsState;
    graphicsState = state->previous;
    delete state;
}

void XPSFocus::DeleteGraphicsStates() {
    while (graphicsState) {
        TGraphicsState* state = graphicsState;
        graphicsState = state->previous;
        delete state;
    }
}

void XPSFocus::ConcatMatrix(const TSMatrix& matrix) {
    // Changes the remembered matrix alone; nothing is written here, and drawing methods apply it
    // when they write coordinates.
    if (graphicsState) graphicsState->matrix *= matrix;
}

std::string XPSFocus::Latin1Text(const CStr& text) {
    return Latin1(text);
}

void XPSFocus::DrawText(const RShape& shape, const RInk& ink, const RStyle& inkStyle) {
    RShape text(shape);
    text.ConvertToUnicode();
    const TTextRecord* record = text.GetText();
    // The record's length is in bytes, two for each UTF-16 unit. A shape without text leaves here.
    const int32_t count = record ? record->length / 2 : 0;
    if (count <= 0) return;
    std::u16string units(static_cast<size_t>(count), u'\0');
    std::memcpy(units.data(), record->characters, units.size() * 2);
    // A Latin 1 copy for the printer's font: units from 0x100 upwards become question marks. The
    // font manager gets the full units instead.
    std::string bytes(units.size(), '?');
    for (size_t i = 0; i < units.size(); ++i)
        if (units[i] < 0x100) bytes[i] = static_cast<char>(units[i]);
    ::TPoint at = record->anchor;
    // The anchor is transformed here unless the matrix is in the output already; doing both would
    // apply it twice.
    if (graphicsState && !stateConcatenated) graphicsState->matrix.TransformPoints(1, &at);
    if (!SetInk(&ink, &inkStyle)) return;
    RStyle style = text.GetStyle();
    const Fixed size = style.GetSize() > 0 ? style.GetSize() : kStandardTextSize;
    // The text in its own font, which the font manager downloads; else in a printer's font.
    if (fontManager) {
        TempRef<IVLUnknown> font;
        font.Attach(style.AcquireFontInstance(IID_IVLUnknown));
        if (font &&
            fontManager->ShowCharacters(font.Get(), double(size) / 65536.0, units.data(), count,
                                        float(at.x / 65536.0), float(at.y / 65536.0), this)) {
            SetTransparency(kAlphaOpaque); // the ink's alpha ends with the text
            return;
        }
    }
    // The page's space runs downwards: the font is turned back upright.
    WriteFixed("gsave ^0 ^1 moveto/Helvetica findfont[^2 0 0 ^3 0 0]makefont setfont\n", 4, at.x,
               at.y, size, -size);
    WriteString(reinterpret_cast<const uint8_t*>(bytes.data()), count, 0);
    WriteText(" show grestore\n");
    SetTransparency(kAlphaOpaque);
}

void XPSFocus::DrawGlyphs(TPX::IBasicCharacterStyle* style, float x, float y, int32_t count,
                          const uint16_t* glyphs, const float* xPositions, const float* yOffsets,
                          int32_t) {
    // The vertical offsets may be null as far as this method goes, as they are handed on untested;
    // the horizontal positions are required.
    if (!style || count <= 0 || !glyphs || !xPositions || !fontManager) return;
    MarkProcSetIncluded(kProcSetGlyphs, PSProgramDomain());
    if ((options & kPSOptionCMYK) && !Separating())
        MarkProcSetIncluded(kProcSetGlyphsCMYK, PSProgramDomain());
    // Glyphs are not dashed.
    if (graphicsState && graphicsState->dashActive) {
        // The record follows the output: no dash is in force now, and the line style counts as
        // unknown so that the next stroke writes its own dash again.
        WriteText("[]0 setdash\n");
        graphicsState->dashActive = false;
        graphicsState->lineStyleValid = false;
    }
    // The origin as a text's anchor: through the current matrix unless it is in the output.
    const auto fixed = [](float v) {
        // Rounds to the nearest Fixed and holds the result in its range, as converting an
        // oversized double to an integer is undefined. 1.5 gives 98304.
        return static_cast<Fixed>(std::clamp<double>(std::round(double(v) * 65536.0),
                                                     double(INT32_MIN), double(INT32_MAX)));
    };
    ::TPoint at(fixed(x), fixed(y));
    if (graphicsState && !stateConcatenated) graphicsState->matrix.TransformPoints(1, &at);
    fontManager->AddText(style, float(at.x / 65536.0), float(at.y / 65536.0), count, glyphs,
                         xPositions, yOffsets, this);
}

void XPSFocus::Translate(int32_t dx, int32_t dy) {
    if (graphicsState) graphicsState->matrix.Move(dx, dy);
}

// Pushes a state in memory without writing a gsave. FlushGSave writes it once something, such as a
// clip, has to be undone later; a save and restore with no such need put neither operator into the
// output.
void XPSFocus::SaveState() {
    PushGraphicsState();
    graphicsState->saved = true;
}

void XPSFocus::RestoreState() {
    // A restore without its save would take the page's own level away.
    if (!graphicsState || !graphicsState->saved) return;
    const bool written = graphicsState->saveWritten;
    // With no gsave written, a colour set since the save is still in force in the output, so the
    // outer state has to learn of it before the inner one is popped. After a real grestore the
    // outer record is right already, apart from the line style, which is written anew.
    if (!written) CarryUnwrittenState();
    PopGraphicsState();
    if (!written) return;
    WriteText("gR\n");
    graphicsState->lineStyleValid = false;
    graphicsState->lineWidth = -1;
}

void XPSFocus::FlushGSave() {
    if (!graphicsState || !graphicsState->saved || graphicsState->saveWritten) return;
    // What was set before the gsave is what its grestore comes back to.
    CarryUnwrittenState();
    WriteText("gS\n");
    graphicsState->saveWritten = true;
}

void XPSFocus::CarryUnwrittenState() {
    const TGraphicsState* from = graphicsState;
    if (!from || !from->previous) return;
    TGraphicsState* to = from->previous;
    // Everything that was written to the output is copied. The matrix and the user word are left
    // out: they exist in the focus alone, and the outer state keeps its own.
    to->alpha = from->alpha;
    to->ink = from->ink;
    to->inkStamp = from->inkStamp;
    to->inkValid = from->inkValid;
    to->paints = from->paints;
    to->style = from->style;
    to->styleStamp = from->styleStamp;
    to->lineStyleValid = from->lineStyleValid;
    to->lastColor = from->lastColor;
    to->lineWidth = from->lineWidth;
    to->lineCap = from->lineCap;
    to->lineJoin = from->lineJoin;
    to->miterLimit = from->miterLimit;
    to->dashActive = from->dashActive;
}

void XPSFocus::ClearUserWord() {
    if (graphicsState) graphicsState->userWord = 0;
}

void XPSFocus::NoteInk(const RInk& ink) {
    TGraphicsState* state = graphicsState;
    // Both the record and its stamp are compared, since one record can be altered in place and a
    // different record can carry the same stamp. A current graphics state is required.
    if (state->ink.Record() == ink.Record() && state->inkStamp == ink.ChangeStamp()) return;
    state->ink = ink;
    state->inkStamp = ink.ChangeStamp();
    state->inkValid = false;
}

void XPSFocus::NoteStyle(const RStyle& style) {
    TGraphicsState* state = graphicsState;
    if (state->style.Record() == style.Record() && state->styleStamp == style.ChangeStamp()) return;
    state->style = style;
    state->styleStamp = style.ChangeStamp();
    state->lineStyleValid = false;
    // A new style makes the ink invalid as well, so the colour is set again together with the line
    // settings.
    state->inkValid = false;
}

void XPSFocus::ForgetColour() {
    if (!graphicsState) return;
    graphicsState->inkValid = false;
    graphicsState->lastColor = TDirectColor(kColorTransparent, 0);
}

void XPSFocus::ForgetWrittenState() {
    if (!graphicsState) return;
    ForgetColour();
    TGraphicsState* state = graphicsState;
    // These are values that no real line setting has, so the next comparison finds a difference
    // and writes the setting.
    state->lineStyleValid = false;
    state->lineWidth = -1;
    state->lineCap = -1;
    state->lineJoin = -1;
    state->miterLimit = 0;
    // A dash may be in force: the next line style without one ends it.
    state->dashActive = true;
}

// Saves on construction and restores on destruction, so a state is closed on early returns and
// exceptions too. The focus is held by plain pointer and has to outlive this object.
TPSStateLevel::TPSStateLevel(XPSFocus* savedFocus) : focus(savedFocus) {
    focus->SaveState();
}

TPSStateLevel::~TPSStateLevel() {
    try {
        focus->RestoreState();
    } catch (CException* e) {
        e->Release(); // the output failed already: what failed first is what the caller learns
    }
}

void XPSFocus::GetClipBounds(::TRect* out) {
    // The focus reports an unlimited area rather than the clip written to the output; GetClipShape
    // likewise returns an empty shape.
    if (out)
        *out =
            ::TRect(kBoundsUnknownLow, kBoundsUnknownLow, kBoundsUnknownHigh, kBoundsUnknownHigh);
}

RShape XPSFocus::GetClipShape() {
    return RShape();
}

uint32_t XPSFocus::SetFlags(uint32_t mask, bool on) {
    // The former options are returned so that a caller can put them back.
    const uint32_t old = options;
    options = on ? (options | mask) : (options & ~mask);
    return old;
}

::TPoint XPSFocus::GetResolution() {
    // PostScript's default unit is 1/72 inch, given here as a Fixed in both directions.
    return ::TPoint(72 << 16, 72 << 16);
}

void XPSFocus::GetCTM(TSMatrix* out) {
    if (!out) ThrowError(kStatusMissing);
    *out = graphicsState ? graphicsState->matrix : TSMatrix();
}

int16_t XPSFocus::CTMComplexity() {
    return graphicsState ? graphicsState->matrix.complexity : kMatrixIdentity;
}

void XPSFocus::TransformPoint(::TPoint* out, const ::TPoint* in) {
    if (!out || !in) return;
    const TSMatrix m = graphicsState ? graphicsState->matrix : TSMatrix();
    // Both inputs are read before an output is written, so in and out may be the same point. The
    // products are formed in 64 bits with 32 fraction bits and shifted back to 16: 3.0 times a
    // scale of 2.0 gives 6.0.
    const int64_t x = in->x;
    const int64_t y = in->y;
    out->x = static_cast<Fixed>(((x * m.a + y * m.c) >> 16) + m.tx);
    out->y = static_cast<Fixed>(((x * m.b + y * m.d) >> 16) + m.ty);
}

void XPSFocus::ReleaseTransparencyTargets() {
    CView* first = firstTransparencyTarget;
    CView* target = transparencyTarget;
    firstTransparencyTarget = nullptr;
    transparencyTarget = nullptr;
    if (first) first->Release();
    if (target) target->Release();
}

void XPSFocus::SetView(CView* view) {
    // The new view gets its reference before the old one loses it, since both may be the same. The
    // first target is filled only while it is empty and holds a reference of its own.
    if (view) view->AddRef();
    if (transparencyTarget) transparencyTarget->Release();
    transparencyTarget = view;
    transparencyTargetFresh = view != nullptr;
    if (!firstTransparencyTarget && view) {
        view->AddRef();
        firstTransparencyTarget = view;
    }
}

void XPSFocus::TakeTransparencyTarget() {
    tracker->ResetPage();
    // The view set for this page draws it again; one left from the page before (a sub-view
    // the last page drew) does not: the page's own view, set next, is taken then.
    CView* taken = transparencyTargetFresh ? transparencyTarget : nullptr;
    // Referenced before the old target is released, as the two may be one view.
    if (taken) taken->AddRef();
    if (firstTransparencyTarget) firstTransparencyTarget->Release();
    firstTransparencyTarget = taken;
}

uint8_t XPSFocus::ClipShape(int16_t mode, RShape shape, int16_t) {
    // A run of transparent drawing cannot go on across a change of clip, so its insertion is
    // recorded ahead of the clip.
    if (tracker->CloseRun()) RecordRunInsertion(nullptr);
    // Taking a shape out of the clip is not said with one eoclip: the drawing goes on unclipped,
    // as it always did.
    if (!output || !shape.Record() || mode == kClipSubtract) return 1;
    RShape clip(shape);
    if (shape.Type() == kShapeWinRegion) {
        // A region as its polygons, in a shape of its own (the given one is shared).
        const std::vector<uint8_t> data = shape.GetRegion()->Data();
        clip = RShape(kShapePolygons);
        clip.SetPolygons(WinRegion2TPolygons(static_cast<uint32_t>(data.size()), data.data()),
                         kShapeTakeOver);
        clip.SetFill(kFillPaint);
    }
    // The clip lasts until the state saved last is restored: that state's gsave is written now.
    FlushGSave();
    // The focus's matrix is in the output already only while a shape is being drawn.
    TSMatrix matrix = graphicsState && !stateConcatenated ? graphicsState->matrix : TSMatrix();
    TMatrix mapping;
    if (shape.GetMapping(&mapping) && mapping.complexity != kMatrixIdentity) matrix *= mapping;
    const bool moved = matrix.complexity != kMatrixIdentity;
    if (moved) {
        // The old matrix stays on the operand stack until setmatrix takes it back. A gsave and
        // grestore around the matrix would undo the clip as well, so the matrix is put back by
        // itself.
        WriteText("mtx2 currentmatrix\n");
        WriteMatrix(matrix);
    }
    WriteShapeClip(clip, false);
    if (moved) WriteText("setmatrix\n");
    return 1;
}

bool XPSFocus::TrackGradient(const RShape& shape, const RInk& start, const RInk& end) {
    const TSMatrix state = graphicsState ? graphicsState->matrix : TSMatrix();
    bool vectors = true;
    // Returns whether the gradient is to be written as PostScript at all; when the tracker says
    // no, the fill methods write nothing here.
    if (tracker->TrackGradient(shape, &start, &end, &state, &vectors)) RecordRunInsertion(nullptr);
    return vectors;
}

void XPSFocus::FillLinearGradient(RShape shape, RInk start, RInk end, uint16_t angle) {
    if (TrackGradient(shape, start, end)) WriteGradient(shape, start, end, false, angle, 0, 0);
}

void XPSFocus::FillRadialGradient(RShape shape, RInk centre, RInk outer, Fixed fx, Fixed fy) {
    if (TrackGradient(shape, centre, outer)) WriteGradient(shape, centre, outer, true, 0, fx, fy);
}

void XPSFocus::SetBackgroundInk(RInk ink) {
    currentInk = ink;
    inkChanged = true;
}

void XPSFocus::RecordRunInsertion(const TSMatrix* written) {
    TempRef<IPSInsertion> insertion(
        static_cast<IPSInsertion*>(tracker->MakeRunInsertion(static_cast<IFocus*>(this), written)));
    AddInsertion(insertion.Get());
}

void XPSFocus::SetTransparency(uint16_t alpha) {
    // The mark is written when the alpha differs from the one recorded, and recorded after the
    // write succeeded. The scaling maps 0 to 0 and 65535 to exactly 65536, which is 1.0 as a
    // Fixed.
    if (!graphicsState || graphicsState->alpha == alpha) return;
    const Fixed value = static_cast<Fixed>((static_cast<int64_t>(alpha) * 65536 + 32767) / 65535);
    WriteFixed("[ /ca ^0 /CA ^0 /SetTransparency pdfmark\n", 1, value);
    graphicsState->alpha = alpha;
}

// Opens a transparency group: the run before it is closed, a state is saved with its gsave, and
// the drawing up to EndLayer is collected under the name transLayer with the layer's number. The
// two calls have to be paired.
void XPSFocus::BeginLayer(float opacity, RShape clip) {
    if (tracker->CloseRun()) RecordRunInsertion(nullptr);
    SaveState();
    ::TRect bounds = pageBounds;
    if (clip.Record()) {
        // A clip gives the group its box; without one the whole page does. The box is moved
        // through the focus's matrix because the output does not have that matrix at this point.
        clip.LocalBounds(&bounds);
        // The output has the focus's matrix not yet concatenated between shapes.
        if (graphicsState) TransformRect(&graphicsState->matrix, &bounds);
    }
    opacity = opacity < 0.0f ? 0.0f : (opacity > 1.0f ? 1.0f : opacity);
    const int32_t layer = tracker->BeginGroup(opacity);
    FlushGSave();
    // Without an open page no marks are written, but the state and the tracker's group exist, so
    // EndLayer can close them in the same way.
    if (!pageOpen) return;
    TempRef<IPSInsertion> insertion(static_cast<IPSInsertion*>(tracker->MakeLayerInsertion(layer)));
    AddInsertion(insertion.Get());
    WriteFixed("[ /BBox [^0 ^1 ^2 ^3 ] ", 4, bounds.left, bounds.top, bounds.right, bounds.bottom);
    WriteFormatted("/_objdef {transLayer^0} \n", kPSArgInt, layer, 0u);
    WriteText(" /Group << /S /Transparency ");
    WriteText("/K true ");
    WriteText(">>\n");
    WriteText("/BP pdfmark\n");
}

void XPSFocus::EndLayer() {
    if (!tracker->InGroup()) return; // an end without its begin
    if (tracker->CloseRun()) RecordRunInsertion(nullptr);
    float opacity = 1.0f;
    bool outermost = false;
    const int32_t layer = tracker->EndGroup(&opacity, &outermost);
    if (pageOpen) {
        // The group is closed with EP, then the opacity is set, and SP paints the group as one
        // object under it. The grestore written by RestoreState follows these lines.
        WriteText("[ /EP pdfmark\n");
        const auto c = static_cast<int64_t>(opacity * 65536.0f + 0.5f);
        const Fixed value = static_cast<Fixed>(c < 0 ? -32767 : (c * 65536 + 32767) / 65535);
        WriteFixed("[ /ca ^0 /CA ^0 /SetTransparency pdfmark\n", 1, value);
        WriteFormatted("[ {transLayer^0} /SP pdfmark \n", kPSArgInt, layer, 0u);
        WriteFormatted("%transparencyLayer^0\n", kPSArgInt, layer, 0u);
    }
    RestoreState();
    if (outermost) {
        // Once the outermost group is closed, the tracker may have an insertion for the group as a
        // whole; it is recorded behind the grestore, and a null one is passed over.
        TempRef<IPSInsertion> insertion(static_cast<IPSInsertion*>(
            tracker->MakeGroupInsertion(static_cast<IFocus*>(this), nullptr)));
        if (insertion) AddInsertion(insertion.Get());
    }
}

// ---- properties ----

int32_t XPSFocus::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropProgressPage) // the page being printed is the job's
        return printJob ? printJob->GetProperty(tag, out, parameter, flag) : kStatusNotAvailable;
    if (tag == kPropDefaultSpaceMatrix) {
        // From the current user space to PostScript's default space: the graphics state's
        // matrix, then the page with its y axis turned up and its bottom-left corner at 0 0.
        TSMatrix m;
        // On a page from 0 to 792 down, the flip and the move by -792 take y 0 to 792 and y 792 to
        // 0, the bottom of the sheet. The current matrix is multiplied in last and so acts on a
        // point first.
        m.Scale(kFixedOne, -kFixedOne);
        // Unknown bounds (the extreme values) keep the origin.
        auto negated = [](Fixed v) { return v == kBoundsUnknownLow ? kBoundsUnknownHigh : -v; };
        if (pageBounds.left != kBoundsUnknownLow)
            m.Move(negated(pageBounds.left), negated(pageBounds.bottom));
        if (graphicsState) m *= graphicsState->matrix;
        if (out) out->Set(kTMatrixClassTag, &m, sizeof m, false);
        return 0;
    }
    if (tag == kPropSpotColorsAsProcess) {
        if (out) out->Set(kTypeBoolean, static_cast<uintptr_t>(spotColorsAsProcess ? 1 : 0));
        return 0;
    }
    return kStatusRefused;
}

int32_t XPSFocus::SetProperty(uint32_t tag, const TValue* value, const TValue*) {
    switch (tag) {
    case kPropSpotColorsAsProcess: {
        const bool on = value && value->GetBoolean();
        // Setting the value already in force answers 0, and kStatusChangedDone tells the caller
        // that something changed.
        if (on == spotColorsAsProcess) return 0;
        spotColorsAsProcess = on;
        return kStatusChangedDone;
    }
    case kPropPlateColorNames:
    case kPropSpotColorNames:
    case kPropPlateColor:
        return colorSepDictInsertion ? colorSepDictInsertion->SetProperty(tag, value)
                                     : kStatusRefused;
    case kPropScreenKind:
    case kPropScreenFrequency:
    case kPropScreenAngle:
        // The screen in force takes it, and so does each one the focus makes later.
        if (!givenScreen) givenScreen = new TScreeningInsertion;
        // The kept screen judges the value first; if it does not accept it, the insertion in force
        // stays untouched. Once kept, the setting reaches later insertions through
        // ReplaceScreeningInsertion.
        if (givenScreen->SetProperty(tag, value) != kStatusChangedDone) return kStatusRefused;
        return screeningInsertion ? screeningInsertion->SetProperty(tag, value)
                                  : kStatusChangedDone;
    default:
        return kStatusRefused;
    }
}

} // namespace Sorvex
