// The script manager's character tables: each is read from its resource of the main program
// on first use and kept. A resource missing while no resource files are installed yet is
// looked for again at the next use; once they are, a missing resource stays missing.
#include "text/encodings/script_manager.h"

#include "core/kernel/module_resources.h"
#include "core/kernel/storage_item.h"
#include "core/streams/item_stream.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/unicode_conversion.h"
#include "text/unicode/break_finder.h"
#include "text/encodings/script_translator.h"
#include "text/encodings/sorting_table.h"
#include "text/unicode/unicode_composer.h"
#include "text/unicode/unicode_table.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr uint32_t kResTypeBreakRules = 0x556E4272;   // 'UnBr'
constexpr uint32_t kResTypeAliases = 0x556E416C;      // 'UnAl'
constexpr uint32_t kCharClassesResType = 0x556E4363;  // 'UnCc'
constexpr uint32_t kResTypeDeltaMapper = 0x556E4D70;  // 'UnMp'
constexpr uint32_t kResTypeComposer = 0x556E436D;     // 'UnCm'
constexpr uint32_t kResTypeSortingTable = 0x556E5372; // 'UnSr'
constexpr int16_t kLineBreaks = 800;
constexpr int16_t kWordBreaks = 801;
constexpr int16_t kStaticTextBreaks = 802;
constexpr int16_t kAliasList = 800;
constexpr int16_t kCharTypes = 800;
constexpr int16_t kCharRanges = 801;
constexpr int16_t kUpperCase = 801;
constexpr int16_t kSimplification = 802;
constexpr int16_t kComposition = 800;
constexpr int16_t kSorting = 256;
constexpr uint32_t kTranslatorResType = 0x5363556E; // 'ScUn'

// A table, or the knowledge that its resource is missing.
template <class T>
struct TSlot {
    // Null with `missing` false means not read yet, null with `missing` true means that the search
    // is over, and a set pointer is the kept table. Cached tells these three states apart.
    std::unique_ptr<T> table;
    bool missing = false;
};

struct TTables {
    TSlot<TUnicodeAliases> aliases;
    TSlot<TUniBreakFinder> words, lines, staticTexts;
    TSlot<TUnicodeTable> types, ranges;
    TSlot<TDeltaMapper> upper, simplifier;
    TSlot<TUnicodeComposer> composer;
    TSlot<TSortingTable> sorting;
    // The translators made, by key, each with one reference.
    std::vector<std::pair<uint16_t, Sorvex::IScriptTranslator*>> translators;

    TTables() = default;
    TTables(const TTables&) = delete;
    TTables& operator=(const TTables&) = delete;
    // At the program's exit the modules that made some of the translators may be unloaded
    // already: the translators are left to the process's end (FreeTables lets them go before).
    ~TTables() = default;
    // Gives back the one reference held for each translator. Pointers handed out by
    // MakeScriptTranslator carry no reference of their own, so they must not be used after this.
    void DropTranslators() {
        for (auto& [key, t] : translators)
            t->Release();
        translators.clear();
    }
};
TTables sTables;

// The table in *slot, read by `read` from the resource's stream on first use.
template <class T, class Read>
const T* Cached(TSlot<T>* slot, uint32_t type, int16_t id, Read read) {
    if (slot->table || slot->missing) return slot->table.get();
    RItem item(type, id, static_cast<CDomain*>(nullptr));
    if (item.IsEmpty()) {
        slot->missing = DomainCount() > 0;
        return nullptr;
    }
    // The table goes into the slot after `read` has returned. If `read` throws, the half-read
    // table is destroyed and the slot stays unsettled, so the next call reads the resource again.
    auto table = std::make_unique<T>();
    TItemStream stream(&item);
    read(table.get(), &stream);
    slot->table = std::move(table);
    return slot->table.get();
}

// The aliases are fetched first because the lambda needs them while Cached runs. This fills the
// aliases' own slot, and the pointer is null when their resource is missing. A finder already in
// its slot is not read again for aliases that turn up later.
const TUniBreakFinder* BreakFinder(TSlot<TUniBreakFinder>* slot, int16_t id) {
    const TUnicodeAliases* aliases = CScriptManager::GetAliases();
    return Cached(slot, kResTypeBreakRules, id,
                  [&](TUniBreakFinder* f, TStream* s) { f->Read(s, aliases); });
}

const TUnicodeTable* ByteTable(TSlot<TUnicodeTable>* slot, int16_t id) {
    return Cached(slot, kCharClassesResType, id,
                  [](TUnicodeTable* t, TStream* s) { ReadByteTable(s, t, nullptr); });
}

const TDeltaMapper* Mapper(TSlot<TDeltaMapper>* slot, int16_t id) {
    return Cached(slot, kResTypeDeltaMapper, id, [](TDeltaMapper* m, TStream* s) { m->Read(s); });
}

} // namespace

const TUnicodeAliases* CScriptManager::GetAliases() {
    return Cached(&sTables.aliases, kResTypeAliases, kAliasList,
                  [](TUnicodeAliases* a, TStream* s) { a->Read(s); });
}

const TUniBreakFinder* CScriptManager::GetWordBreakFinder() {
    return BreakFinder(&sTables.words, kWordBreaks);
}

const TUniBreakFinder* CScriptManager::GetLineBreakFinder() {
    return BreakFinder(&sTables.lines, kLineBreaks);
}

const TUniBreakFinder* CScriptManager::GetStaticTextLineBreakFinder() {
    return BreakFinder(&sTables.staticTexts, kStaticTextBreaks);
}

const TUnicodeTable* CScriptManager::GetCharTyper() {
    return ByteTable(&sTables.types, kCharTypes);
}

const TUnicodeTable* CScriptManager::GetCharRanges() {
    return ByteTable(&sTables.ranges, kCharRanges);
}

namespace {

constexpr int32_t kAnyEncodingRange = 3;

} // namespace

int32_t CScriptManager::CharRange(char16_t unit) {
    const TUnicodeTable* ranges = nullptr;
    try {
        ranges = GetCharRanges();
    } catch (CException* e) {
        // A damaged table is not read again: every character goes with any encoding.
        e->Release();
        // Cached leaves the slot open after an exception, so without this mark the next call would
        // read the damaged resource and throw again. FreeTables clears the mark.
        sTables.ranges.missing = true;
    }
    return ranges ? ranges->ByteAt(unit) : kAnyEncodingRange;
}

const TDeltaMapper* CScriptManager::GetUpperMapper() {
    return Mapper(&sTables.upper, kUpperCase);
}

const TDeltaMapper* CScriptManager::GetSimplifier() {
    return Mapper(&sTables.simplifier, kSimplification);
}

const TUnicodeComposer* CScriptManager::GetUnicodeComposer() {
    return Cached(&sTables.composer, kResTypeComposer, kComposition,
                  [](TUnicodeComposer* c, TStream* s) {
                      const int32_t size = s->EoF();
                      std::vector<uint8_t> bytes(static_cast<size_t>(size));
                      s->Read(size, bytes.data());
                      c->Read(bytes.data(), size);
                  });
}

const TSortingTable* CScriptManager::GetSortingTable() {
    return Cached(&sTables.sorting, kResTypeSortingTable, kSorting,
                  [](TSortingTable* t, TStream* s) { t->Read(s); });
}

namespace {

constexpr uint16_t kProgramTableFamily = 0x300;

} // namespace

namespace {

// The last translator looked up, under the key it was asked for: the common case, the same
// encoding again, costs one comparison.
uint16_t sLastKey = 0xFFFF;
// Borrowed from sTables.translators, which holds the reference. FreeTables must clear it before
// those references go, or the next lookup of the same key would answer with a deleted translator.
Sorvex::IScriptTranslator* sLastTranslator = nullptr;

} // namespace

// Answers a translator or throws, since it asks MakeScriptTranslator to fall back. The caller gets
// a borrowed pointer. A fallback is remembered under the key asked for, so repeats of that key
// skip the search until another key is looked up.
Sorvex::IScriptTranslator* CScriptManager::SlowGetScriptTranslator(uint16_t encoding) {
    uint16_t key = encoding & kEncodingKeyMask;
    if (key == sLastKey && sLastTranslator) return sLastTranslator;
    if (key == kEncodingNone) key = kEncodingWinLatin1;
    Sorvex::IScriptTranslator* translator = MakeScriptTranslator(key, true);
    // The key is taken from `encoding` again because `key` may have been replaced above. With the
    // replaced key stored, repeated requests for kEncodingNone would miss the remembered
    // translator.
    sLastKey = encoding & kEncodingKeyMask;
    sLastTranslator = translator;
    return translator;
}

// Finds the translator for a key among those made, or makes it and keeps it. A fallback is not
// kept under the key that failed, so a later call for that key tries to make it again.
Sorvex::IScriptTranslator* CScriptManager::MakeScriptTranslator(uint16_t encoding, bool fallBack) {
    const uint16_t key = encoding & kEncodingKeyMask;
    for (const auto& [k, t] : sTables.translators)
        if (k == key) return t;
    Sorvex::IScriptTranslator* made = nullptr;
    auto programTable = [&] {
        return TScriptTranslator::FromResource(static_cast<int16_t>(key), GetAliases());
    };
    if ((key & kEncodingFamilyMask) == kProgramTableFamily) {
        made = programTable();
    } else {
        // Outside the program table family the emulation interface decides when there is one: if
        // it answers null, the program's own table is not tried. The temporary reference to the
        // interface ends with this block.
        TempRef<Sorvex::IScriptTranslatorEmulation> emulation(
            AcquireUnicodeInterface<Sorvex::IScriptTranslatorEmulation>());
        made = emulation ? emulation->MakeScriptTranslator(key) : programTable();
    }
    if (made) {
        sTables.translators.push_back({key, made});
        return made;
    }
    if (!fallBack) return nullptr;
    // This second call passes false, so a default encoding without a translator ends in
    // kStatusMissing and not in endless recursion.
    Sorvex::IScriptTranslator* fallen = MakeScriptTranslator(gDefaultEncoding, false);
    if (!fallen) ThrowError(kStatusMissing);
    return fallen;
}

namespace {

constexpr int16_t kMacScriptRoman = 0;
constexpr int16_t kMacScriptUnicode = 126;
constexpr int16_t kMacScriptLast = 32;
constexpr int16_t kNoMacScript = -1;
constexpr int16_t kMacFontFirstOfScripts = 0x4000;
constexpr int kMacFontScriptShift = 9;
constexpr int16_t kMacFontScriptBase = 31;

// The encodings of the Mac scripts 0 to 32, each found once.
std::array<std::optional<uint16_t>, kMacScriptLast + 1> sMacScriptEncodings;

} // namespace

int16_t CScriptManager::Encoding2MacScript(uint16_t encoding) {
    if (encoding == kEncodingMacRoman) return kMacScriptRoman;
    if (encoding == kEncodingUnicode) return kMacScriptUnicode;
    if ((encoding & kEncodingFamilyMask) == kEncodingMacRoman)
        return static_cast<int16_t>(encoding & 0xFF);
    return kNoMacScript;
}

uint16_t CScriptManager::MacScript2Encoding(int16_t script) {
    if (script == kMacScriptRoman) return kEncodingMacRoman;
    if (script == kMacScriptUnicode) return kEncodingUnicode;
    if (script < 0 || script > kMacScriptLast) return kEncodingMacRoman;
    std::optional<uint16_t>& known = sMacScriptEncodings[static_cast<size_t>(script)];
    if (known) return *known;
    const auto asked = static_cast<uint16_t>(kEncodingMacRoman | script);
    // A script without a translator of its own gets the default encoding's: it keeps its own
    // number then (script 32, which has none, Mac Roman).
    const uint16_t fallen = script == kMacScriptLast ? kEncodingMacRoman : asked;
    try {
        // A translator can report more than its key, as TScriptTranslator does when it adds 0xA000
        // for a two-byte table, so the key bits alone are compared. A difference means that
        // MakeScriptTranslator fell back to another encoding.
        const uint16_t encoding = SlowGetScriptTranslator(asked)->Encoding();
        known = (encoding & kEncodingKeyMask) == asked ? encoding : fallen;
    } catch (CException* e) {
        // No translator at all: answered, but asked again next time.
        e->Release();
        return fallen;
    }
    return *known;
}

// Font numbers from 0x4000 on come in blocks of 512 for each script. Font 0x4000 gives 32 - 31 =
// script 1, 0x4200 gives 33 - 31 = script 2, and the largest, 0x7FFF, gives 63 - 31 = script 32.
// Lower and negative numbers are Mac Roman.
uint16_t CScriptManager::MacFont2Encoding(int16_t font) {
    if (font >= kMacFontFirstOfScripts)
        return MacScript2Encoding(
            static_cast<int16_t>((font >> kMacFontScriptShift) - kMacFontScriptBase));
    return kEncodingMacRoman;
}

namespace {

constexpr uint16_t kStrEqualIgnoreCase = 1;
// After a translator table's name: flags, the letters' range, the word length and a spare byte.
constexpr int32_t kTranslatorHeadBytes = 8;
constexpr uint8_t kTranslatorDoubleByte = 2;
constexpr uint16_t kDoubleByteEncodingBits = 0xA000;

bool IsSixteenBitNumber(const TValue* value) {
    return (value->Type() & (kTypeArrayBit | kTypeStorageMask)) == kTypeStored16 &&
           value->Kind() == kKindNumeric;
}

} // namespace

// Turns a number or a table's name into an encoding, with 0 for no match. A number counts if the
// built-in manager has that encoding. A name is compared, ignoring case, with the name at the head
// of each translator resource, and the first match wins.
uint16_t CScriptManager::ResolveEncoding(const TValue* value) {
    if (!value) return 0;
    uint16_t found = 0;
    try {
        if (IsSixteenBitNumber(value)) {
            found = static_cast<uint16_t>(value->GetInt16());
            return BuiltIn()->HasEncoding(found) ? found : 0;
        }
        if (value->Kind() != kKindText) return 0;
        TempRef<CStr> name(value->AcquireStr());
        if (!name) return 0;
        for (int16_t id : ResourceIds(DomainResFile(BaseDomain()), kTranslatorResType)) {
            RItem item(kTranslatorResType, id, static_cast<CDomain*>(nullptr));
            if (item.IsEmpty()) continue;
            TItemStream stream(&item);
            TempRef<CStr> own(CStr::Create(nullptr, kStrEncoding8Bit));
            own->Unflatten(&stream, 0, kStrEncoding8Bit, kFlattenNoEncoding);
            if (!name->Equal(*own.Get(), kStrEqualIgnoreCase)) continue;
            // Unflatten has left the stream just behind the name. The two relative moves pass the
            // fixed head and the counted extra bytes, to reach the byte that
            // TScriptTranslator::Read takes as bytesPerCharacter. A change to that layout must be
            // made in both places.
            stream.SetPos(kTranslatorHeadBytes, 1);
            const uint8_t extra = stream.ReadByte();
            stream.SetPos(extra, 1);
            const uint8_t kind = stream.ReadByte();
            found = static_cast<uint16_t>(id);
            // The result then has the form TScriptTranslator::Encoding gives for two-byte tables:
            // resource 0x0123 becomes 0xA123.
            if (kind == kTranslatorDoubleByte) found |= kDoubleByteEncodingBits;
            return found;
        }
    } catch (CException* e) {
        e->Release();
    }
    return found;
}

// Loads tables ahead of their first use; the results are dropped because the slots keep them. The
// break finders bring the aliases in too. Static-text breaks, ranges, simplifier and composer
// still wait for their first use.
void CScriptManager::Prepare() {
    SupportedEncodings(nullptr);
    GetLineBreakFinder();
    GetWordBreakFinder();
    GetCharTyper();
    GetUpperMapper();
    GetSortingTable();
}

// The translators go before the aliases because those made from resources hold a plain pointer to
// them. Each slot returns to its unread state with `missing` cleared, so a later call reads anew,
// and table pointers handed out earlier must no longer be used.
void CScriptManager::FreeTables() {
    sMacScriptEncodings = {};
    sLastKey = 0xFFFF;
    sLastTranslator = nullptr;
    sTables.DropTranslators();
    sTables.aliases = {};
    sTables.words = {};
    sTables.lines = {};
    sTables.staticTexts = {};
    sTables.types = {};
    sTables.ranges = {};
    sTables.upper = {};
    sTables.simplifier = {};
    sTables.composer = {};
    sTables.sorting = {};
}
