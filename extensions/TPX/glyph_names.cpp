/*
 * Translates between character codes and glyph names, with the names held as atoms and 0 standing
 * for no name. XPSStandardEncoding::Instance makes one shared registry on first use, loads the
 * numbered names and the main glyph list, and notes the domain from which the other lists are read
 * on demand. A standard encoding is a resource of name numbers, so the numbered names must be
 * loaded before an encoding is built. The text parsers work on whole files in memory and skip
 * lines they cannot use.
 */
#include "extensions/TPX/glyph_names.h"

#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/storage_item.h"
#include "core/services/atoms.h"
#include "core/strings/str.h"
#include "core/strings/string_access.h"
#include "core/strings/string_list.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/stream.h"
#include "extensions/TPX/module_services.h"
#include "extensions/TPX/sfnt/post_table.h"
#include "core/streams/file_stream.h"
#include "transfer/files/file_spec.h"

#include <cctype>
#include <cstdio>
#include <memory>

namespace TPX {

namespace {

constexpr int32_t kGlyphNameIndexRange = static_cast<int32_t>(0x800CE018);
constexpr int32_t kGlyphNameMissingResource = static_cast<int32_t>(0x8003B018);

bool IsLineEnd(uint8_t byte) {
    return byte == '\n' || byte == '\r';
}

// Past the line end at `at` (a line feed, a carriage return, or both in that order).
size_t SkipLineEnd(std::span<const uint8_t> text, size_t at) {
    // A carriage return and line feed count as one line end. The opposite order counts as two,
    // which leaves an empty line that both list parsers skip.
    if (at < text.size() && text[at] == '\r') {
        ++at;
        if (at < text.size() && text[at] == '\n') ++at;
    } else if (at < text.size() && text[at] == '\n') {
        ++at;
    }
    return at;
}

size_t SkipToLineEnd(std::span<const uint8_t> text, size_t at) {
    while (at < text.size() && !IsLineEnd(text[at]))
        ++at;
    return at;
}

// Four bytes as a hexadecimal value the way "%04x" reads them: leading spaces and a sign
// allowed, at most four characters taken; false when no digit converts.
bool ConvertCode(std::span<const uint8_t> text, size_t at, uint16_t* value) {
    // The fifth byte stays zero and ends the string for sscanf. The field "0041" gives 0x41, and
    // so does "41;x", since conversion stops at the first character that is no hexadecimal digit.
    char field[5] = {};
    for (size_t i = 0; i < 4 && at + i < text.size(); ++i) {
        const uint8_t byte = text[at + i];
        if (IsLineEnd(byte) || byte == 0) break;
        field[i] = static_cast<char>(byte);
    }
    unsigned int converted = 0;
    if (std::sscanf(field, "%04x", &converted) != 1) return false;
    *value = static_cast<uint16_t>(converted);
    return true;
}

bool IsNameByte(uint8_t byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           (byte >= '0' && byte <= '9') || byte == '.' || byte == '_';
}

constexpr int32_t kGlyphNameNoTable = static_cast<int32_t>(0x80041018);

// The process-wide registry; destroyed when the module is unloaded or the process ends.
struct TRegistryHolder {
    TGlyphNameRegistry* registry = nullptr;
    ~TRegistryHolder() { XPSStandardEncoding::DestroyInstance(); }
} sRegistry;

} // namespace

std::vector<uint8_t> ReadGlyphListFile(const char16_t* name, CDomain* domain) {
    TFileSpec file;
    file.SetLocalized(CStr(name), CStr(u"txt"), domain);
    TempRef<TStream> stream(file.Open(kPermReadShareRead));
    std::vector<uint8_t> bytes;
    uint8_t buffer[16384];
    // A short read does not end the loop, only an answer of 0 or less does. A file of 20000 bytes
    // may arrive as 16384 and then 3616.
    for (int32_t got; (got = stream->ReadMax(int32_t(sizeof buffer), buffer)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + got);
    return bytes;
}

std::vector<uint8_t> EncodingResource(CDomain* domain, int16_t id) {
    RItem item(AcquireDomainResource(domain, kResTypeEncodingTable, id));
    if (item.IsEmpty()) ThrowError(kGlyphNameMissingResource);
    THandle handle;
    item.Lock(&handle, false);
    const auto* bytes = reinterpret_cast<const uint8_t*>(handle.Lock());
    // Copied while the handle is locked, so that the result does not depend on the resource item
    // after the return.
    std::vector<uint8_t> copy(bytes, bytes + item.Size());
    item.Unlock(&handle);
    return copy;
}

// Rewrites a name to letters, digits, dots and underscores. A space becomes an underscore and
// another byte its two hexadecimal digits, so "a-b c" becomes "a2Db_c". The two special names
// return early and keep their leading dot.
void SanitizeGlyphName(std::string& name, uint16_t glyph) {
    constexpr size_t kLongestName = 32;
    constexpr size_t kCutLength = 26;
    if (name == ".notdef" || name == ".null") return;
    std::string made;
    made.reserve(name.size() + 2);
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '.' || c == '_') {
            made += c;
        } else if (c == ' ') {
            made += '_';
        } else {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", unsigned(byte));
            made += hex;
        }
    }
    // A name may not start with a dot or a digit: "1a" becomes "_1a". This comes before the length
    // check, so the added character counts there too.
    if (!made.empty() && (made[0] == '.' || std::isdigit(static_cast<unsigned char>(made[0]))))
        made.insert(made.begin(), '_');
    // From 32 characters on, the name is cut to 26 and gets the glyph number in five digits, 31
    // characters together. Long names with the same beginning thus stay apart by glyph; glyph 12
    // adds "00012".
    if (made.size() >= kLongestName) {
        char index[8];
        std::snprintf(index, sizeof index, "%05i", int(glyph));
        made = made.substr(0, kCutLength) + index;
    }
    name = std::move(made);
}

// The data is a signed 16-bit count followed by 16-bit numbers, low byte first. The bytes 02 00 05
// 00 01 01 give 5 and 257 at positions 0 and 1. Positions past the count stay 0, and data too
// short for a count gives a table of zeros.
TEncodingTable ReadEncodingTable(std::span<const uint8_t> data) {
    TEncodingTable table{};
    if (data.size() < 2) return table;
    const int16_t count = static_cast<int16_t>(data[0] | (data[1] << 8));
    // A negative count is taken as none, and a large one is held to the table's size so that the
    // loop cannot write past its end.
    int32_t n = count < 0 ? 0 : count;
    if (n > kEncodingSize) n = kEncodingSize;
    // A resource shorter than its count is read to its end only.
    const int32_t present = static_cast<int32_t>((data.size() - 2) / 2);
    if (n > present) n = present;
    for (int32_t i = 0; i < n; ++i)
        table[size_t(i)] = uint32_t(data[size_t(2 + 2 * i)] | (data[size_t(3 + 2 * i)] << 8));
    return table;
}

// ---- XPSStandardEncoding ----

XPSStandardEncoding::XPSStandardEncoding(const TEncodingTable& table) : names(table) {}

// The table begins at code 32, so code 65 reads position 33, and codes 0 to 31 have no name. Only
// the low byte counts: 0x141 reads the same entry as 0x41.
uint32_t XPSStandardEncoding::GetGlyphName(int32_t code) {
    const int32_t byte = code & 0xFF;
    return byte > 31 ? names[size_t(byte - 32)] : 0;
}

uint32_t XPSStandardEncoding::GetCode(uint32_t nameAtom) {
    // The reverse map is built on the first lookup and kept for later ones.
    if (!positionsMade) {
        // From the top down, so that a name at several positions keeps its lowest.
        for (int32_t i = kEncodingSize - 1; i >= 0; --i)
            positions[names[size_t(i)]] = static_cast<uint8_t>(i);
        positionsMade = true;
    }
    auto found = positions.find(nameAtom);
    return found == positions.end() ? 0 : found->second;
}

TGlyphNameRegistry* XPSStandardEncoding::Instance() {
    CDomain* domain = ModuleDomain();
    if (sRegistry.registry) {
        // The module may have been given a new domain since the registry was made: the lists
        // still to be read come from the one it has now. The registry itself stays, since
        // fonts keep it.
        if (domain != kModuleDomainEnded) sRegistry.registry->ReadListsFrom(domain);
        return sRegistry.registry;
    }
    // After the module's end there is no domain to read the names from.
    if (domain == kModuleDomainEnded) ThrowError(kGlyphNameMissingResource);
    TempRef<Sorvex::INameAtoms> atoms(
        static_cast<Sorvex::INameAtoms*>(Sorvex::AcquireProgramNameAtoms(Sorvex::IID_INameAtoms)));
    if (!atoms) ThrowError(kGlyphNameNoTable);
    // Owned here until the name list and the glyph list are read, so that an exception on the way
    // leaves no half-filled registry in the shared pointer.
    auto made = std::make_unique<TGlyphNameRegistry>(atoms.Get());
    made->LoadNameList(domain);
    made->ReadListsFrom(domain);
    made->LoadGlyphList(ReadGlyphListFile(kAdobeGlyphListFile, domain), &made->aglCodes,
                        &made->aglNames);
    // A registry made by a call nested in this one gives way to this one.
    delete sRegistry.registry;
    sRegistry.registry = made.release();
    return sRegistry.registry;
}

// Null when no registry stands; unlike Instance, this does not make one.
TGlyphNameRegistry* XPSStandardEncoding::Existing() {
    return sRegistry.registry;
}

void XPSStandardEncoding::DestroyInstance() {
    TGlyphNameRegistry* gone = sRegistry.registry;
    // Emptied before the delete, so that code reached from the registry's destructor finds none
    // through Existing.
    sRegistry.registry = nullptr;
    delete gone;
}

// ---- TGlyphNameRegistry ----

TGlyphNameRegistry::TGlyphNameRegistry(Sorvex::INameAtoms* table) : atoms(table) {
    if (!atoms) ThrowError(static_cast<int32_t>(0x80041018));
    atoms->AddRef();
}

TGlyphNameRegistry::~TGlyphNameRegistry() {
    ForgetStandardMacGlyphNames(this);
    for (IPS1ByteEncoding*& encoding : encodings) {
        if (encoding) encoding->Release();
        encoding = nullptr;
    }
    // The atom table is let go last, after the encodings whose names are its atoms.
    atoms->Release();
}

uint32_t TGlyphNameRegistry::Intern(const std::string& name) {
    return atoms->Atomize(name);
}

// Replaces the whole list. The atom of name number n ends up at index n - 1, which NameOfNumber
// relies on.
void TGlyphNameRegistry::SetNameList(const std::vector<std::string>& names) {
    numberedNames.clear();
    numberedNames.reserve(names.size());
    for (const std::string& name : names)
        numberedNames.push_back(Intern(name));
}

void TGlyphNameRegistry::LoadNameList(CDomain* domain) {
    TStringList list(kGlyphNameListId, domain);
    list.Init();
    std::vector<std::string> names;
    // The string list counts from 1, so the last string has the number Count().
    for (int32_t i = 1; i <= list.Count(); ++i) {
        TempRef<CStr> text(list.GetString(i, nullptr));
        TCStringAccess bytes(text.Get(), kEncodingWinLatin1);
        // The length is passed along, so the text is taken by its count and not up to a zero byte.
        names.emplace_back(bytes.Text(), static_cast<size_t>(bytes.Count()));
    }
    SetNameList(names);
}

uint32_t TGlyphNameRegistry::NameOfNumber(uint32_t number) const {
    // With three names, number 3 gives the last one, while 0 and 4 give 0.
    return number == 0 || number > numberedNames.size() ? 0 : numberedNames[number - 1];
}

// Reads lines of a name, a semicolon and its codes, and enters each code in both directions. The
// line "A;0041" pairs the atom of A with 0x41. Lines starting with # and empty lines are passed
// over.
void TGlyphNameRegistry::LoadGlyphList(std::span<const uint8_t> text, TCodeToName* codes,
                                       TNameToCode* names) {
    size_t at = 0;
    while (at < text.size()) {
        if (text[at] == '#') {
            at = SkipLineEnd(text, SkipToLineEnd(text, at));
            continue;
        }
        if (IsLineEnd(text[at])) {
            at = SkipLineEnd(text, at);
            continue;
        }
        const size_t start = at;
        while (at < text.size() && text[at] != ';' && !IsLineEnd(text[at]))
            ++at;
        if (at >= text.size() || text[at] != ';') {
            // A line without ";" names no glyph.
            at = SkipLineEnd(text, at);
            continue;
        }
        const uint32_t name =
            Intern(std::string(reinterpret_cast<const char*>(text.data() + start), at - start));
        ++at;
        while (at < text.size() && !IsLineEnd(text[at])) {
            // Each pass takes one field of up to four characters and the blanks behind it. The
            // position moves on even when the field does not convert, so the loop comes to an end.
            // The fields "0041 0042" give 0x41 and 0x42.
            uint16_t value = 0;
            if (ConvertCode(text, at, &value)) {
                codes->emplace(value, name);
                names->emplace(name, value);
            }
            for (int i = 0; i < 4 && at < text.size() && !IsLineEnd(text[at]); ++i)
                ++at;
            while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
                ++at;
        }
        at = SkipLineEnd(text, at);
    }
}

// Reads lines with the code first: "20AC;Euro;EURO SIGN" enters the atom of Euro under 0x20AC.
// Lines that start with a blank, a tab or # are passed over whole.
void TGlyphNameRegistry::LoadNewFontsList(std::span<const uint8_t> text) {
    size_t at = 0;
    while (at < text.size()) {
        const uint8_t first = text[at];
        if (first == '\t' || first == ' ' || first == '#' || IsLineEnd(first)) {
            at = SkipLineEnd(text, SkipToLineEnd(text, at));
            continue;
        }
        const size_t line = at;
        const size_t end = SkipToLineEnd(text, at);
        // The semicolon must stand right after four characters of code; a line of another shape is
        // left out. The name then runs to the first byte that IsNameByte refuses, such as the next
        // semicolon.
        if (end - line > 4 && text[line + 4] == ';') {
            size_t nameEnd = line + 5;
            while (nameEnd < end && IsNameByte(text[nameEnd]))
                ++nameEnd;
            const uint32_t name = Intern(std::string(
                reinterpret_cast<const char*>(text.data() + line + 5), nameEnd - line - 5));
            uint16_t value = 0;
            if (ConvertCode(text.first(line + 4), line, &value)) newFontsCodes.emplace(value, name);
        }
        at = SkipLineEnd(text, end);
    }
    // Set even when the text gave no entries, so that LoadNewFontsListOnce does not read the file
    // again.
    newFontsLoaded = true;
}

void TGlyphNameRegistry::ReadListsFrom(CDomain* domain) {
    // Nothing is read here. The flag tells a null domain that was given on purpose from one that
    // was never set.
    readsFiles = true;
    filesDomain = domain;
}

bool TGlyphNameRegistry::FilesDomainLives() const {
    // A domain that left the domain list (its module ended, its list went) is gone: the
    // pointer is compared, never followed.
    return readsFiles && (!filesDomain || DomainIndex(filesDomain) != 0);
}

void TGlyphNameRegistry::LoadNewFontsListOnce() {
    // When the domain is gone the list stays unmarked, so a later call can still read it after
    // ReadListsFrom has named a living one.
    if (newFontsLoaded || !FilesDomainLives()) return;
    LoadNewFontsList(ReadGlyphListFile(kNewFontsListFile, filesDomain));
}

void TGlyphNameRegistry::LoadZapfDingbatsList() {
    // Entries already present mark the list as read, so a further call leaves the maps alone.
    if (!zapfCodes.empty() || !FilesDomainLives()) return;
    LoadGlyphList(ReadGlyphListFile(kZapfDingbatsListFile, filesDomain), &zapfCodes, &zapfNames);
}

uint32_t TGlyphNameRegistry::GlyphNameForUnicode(int32_t code) {
    // Room for the longest form, a "u" with eight hexadecimal digits, which a negative code
    // produces.
    char formatted[16];
    if (code >= 0 && code <= 0xFFFF) {
        LoadNewFontsListOnce();
        // A listed name wins over a composed one. Without one, 0x41 becomes "uni0041"; a code
        // above 0xFFFF skips the list, and 0x1F600 becomes "u1F600".
        const uint32_t listed = FirstOf(newFontsCodes, static_cast<uint16_t>(code), 0u);
        if (listed) return listed;
        std::snprintf(formatted, sizeof formatted, "uni%04X", static_cast<unsigned>(code));
    } else {
        std::snprintf(formatted, sizeof formatted, "u%04X", static_cast<unsigned>(code));
    }
    return Intern(formatted);
}

void TGlyphNameRegistry::SetStandardEncoding(int32_t number, const TEncodingTable& nameNumbers) {
    // The number is used as an index into the encodings below, so it is checked first.
    if (number != 1 && number != 2) ThrowError(kGlyphNameIndexRange);
    TEncodingTable names{};
    for (size_t i = 0; i < names.size(); ++i)
        names[i] = NameOfNumber(nameNumbers[i]);
    IPS1ByteEncoding*& slot = encodings[size_t(number)];
    if (slot) slot->Release();
    slot = new XPSStandardEncoding(names);
}

// Builds the encoding on the first request for a number and keeps it, so the domain matters only
// while the slot is empty. Later calls just ask the kept object for the interface.
IVLUnknown* TGlyphNameRegistry::GetStandardEncoding(int32_t number, const TGUID& iid,
                                                    CDomain* domain) {
    if (number != 1 && number != 2) ThrowError(kGlyphNameIndexRange);
    if (!encodings[size_t(number)]) {
        const int16_t id = static_cast<int16_t>(kStandardEncodingBase + number);
        if (!domain) {
            // A null domain falls back to the one noted by ReadListsFrom. If that one has left the
            // domain list, this throws rather than reading through a pointer to something gone.
            if (readsFiles && !FilesDomainLives()) ThrowError(kGlyphNameMissingResource);
            domain = filesDomain;
        }
        SetStandardEncoding(number, ReadEncodingTable(EncodingResource(domain, id)));
    }
    return encodings[size_t(number)]->AcquireInterface(iid);
}

} // namespace TPX
