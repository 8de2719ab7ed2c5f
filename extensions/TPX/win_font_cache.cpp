/*
 * Pairs the installed faces with what an earlier run stored about them. The constructor reads the
 * property list into `entries`, EnumerateInstalledFonts filters and classifies the catalog into
 * `enumeration`, ValidateWithCache joins the two by record key, and Save writes the entries back.
 * The calls belong in that order, because the check needs both sides and the enumeration's `entry`
 * pointers lead into `entries`. `changed` gathers whatever makes the file out of date, and Save
 * does nothing while it is clear. Reading answers ordinary errors with an empty cache; saving
 * throws them.
 */
#include "extensions/TPX/win_font_cache.h"

#include "core/collections/collection_interfaces.h"
#include "core/collections/collection_service.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/services/atoms.h"
#include "core/services/class_factory.h"
#include "core/services/service_registry.h"
#include "core/streams/file_stream.h"
#include "core/strings/str.h"
#include "extensions/TPX/win_type_face.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/semaphore.h"
#include "transfer/files/file_spec.h"

#include <algorithm>
#include <set>

namespace TPX {

using namespace Sorvex;

namespace {

constexpr const char* kItalicKeyPart = "/italic";

// The program's name table, asked for each time: the collection service keys its dictionaries
// by the table registered now.
TempRef<INameAtoms> NameAtoms() {
    TempRef<INameAtoms> atoms;
    atoms.Attach(static_cast<INameAtoms*>(AcquireProgramNameAtoms(IID_INameAtoms)));
    if (!atoms) ThrowError(kStatusMissing);
    return atoms;
}

uint32_t Key(const std::string& name) {
    return NameAtoms()->Atomize(name);
}

std::string NameOf(uint32_t atom) {
    std::string name;
    NameAtoms()->GetName(&name, atom);
    return name;
}

int32_t KindOf(IDictionary* dictionary, uint32_t key) {
    bool transient = false;
    return dictionary->KindFor(key, &transient);
}

template <typename T>
T* Member(IDictionary* dictionary, uint32_t key, const TGUID& iid) {
    // The cast is unchecked, so `iid` must be the identifier of T.
    return static_cast<T*>(dictionary->AcquireFor(key, iid));
}

// An entry of the file as the cache holds it; false when a value is of a kind no entry holds
// (such an entry is dropped and the face read again).
bool ReadEntry(IDictionary* stored, TFontCacheEntry* entry) {
    // Works through the stored keys and copies each value by its kind. On false, `entry` may be
    // partly filled, so the caller must throw it away, as Read does with its loop-local one.
    const int32_t count = stored->Count();
    if (count < 0) return false;
    // One element more than the count keeps the buffer from being empty when the dictionary is.
    std::vector<uint32_t> keys(size_t(count) + 1);
    const int32_t got = stored->GetKeys(keys.data(), nullptr, count);
    // The second bound keeps the index inside `keys` even if GetKeys reports more than was asked
    // for: with a count of 3 the vector has 4 elements, and `i` stops at 3.
    for (int32_t i = 0; i < got && i <= count; ++i) {
        const uint32_t key = keys[size_t(i)];
        // The dictionary goes by atoms, the entry by names, so each key is turned back into its
        // text.
        const std::string name = NameOf(key);
        switch (KindOf(stored, key)) {
        case kCollectionKindBoolean:
            entry->SetBoolean(name, stored->GetBoolean(key, false));
            break;
        case kCollectionKindInteger:
            entry->SetInteger(name, stored->GetInteger(key, 0));
            break;
        case kCollectionKindTextString: {
            TempRef<ICollectionTextString> text(
                Member<ICollectionTextString>(stored, key, IID_ICollectionTextString));
            if (!text) return false;
            TempRef<CStr> held(text->AcquireText());
            // A text object without a string is read as an empty text, not as a damaged entry.
            entry->SetText(name, held ? held->ToUTF16() : std::u16string());
            break;
        }
        case kCollectionKindArray: {
            TempRef<IArray> array(Member<IArray>(stored, key, IID_IArray));
            // Whatever its key, an array must have exactly kCoverageWords integers; another length
            // or element kind spoils the whole entry.
            if (!array || array->Count() != kCoverageWords) return false;
            std::vector<int32_t> words;
            for (int32_t w = 0; w < kCoverageWords; ++w) {
                if (array->KindAt(w) != kCollectionKindInteger) return false;
                words.push_back(array->GetIntegerAt(w, 0));
            }
            entry->SetIntegers(name, std::move(words));
            break;
        }
        default:
            return false;
        }
    }
    // The coverage is four integers or nothing.
    return !entry->Has(kCacheUnicodeCoverage) || entry->Integers(kCacheUnicodeCoverage);
}

// The counterpart of ReadEntry: each of the four value types goes out as the collection kind that
// ReadEntry turns back into it. An array must hold kCoverageWords integers to be accepted on the
// next reading.
void WriteEntry(const TFontCacheEntry& entry, IMutableDictionary* out) {
    entry.ForEach([out](const std::string& name, const TFontCacheEntry::TValue& value) {
        const uint32_t key = Key(name);
        if (const bool* b = std::get_if<bool>(&value)) {
            out->SetBoolean(key, *b, false);
        } else if (const int32_t* i = std::get_if<int32_t>(&value)) {
            out->SetInteger(key, *i, false);
        } else if (const auto* t = std::get_if<std::u16string>(&value)) {
            TempRef<ICollectionTextString> text(static_cast<ICollectionTextString*>(
                out->SetNew(key, kCollectionKindTextString, IID_ICollectionTextString, false)));
            if (!text) ThrowError(kStatusMissing);
            // The length is given in bytes, two for each UTF-16 unit: a text of 5 units passes 10.
            TempRef<CStr> string(
                CStr::Create(t->data(), static_cast<int32_t>(t->size() * 2), kStrEncodingUTF16));
            text->SetText(string.Get());
        } else if (const auto* words = std::get_if<std::vector<int32_t>>(&value)) {
            TempRef<IMutableArray> array(static_cast<IMutableArray*>(
                out->SetNew(key, kCollectionKindArray, IID_IMutableArray, false)));
            if (!array) ThrowError(kStatusMissing);
            for (int32_t w : *words)
                array->AppendInteger(w);
        }
    });
}

// Goes from the service registry to the class factory and from there to the XML formatter; a step
// that yields nothing throws kStatusMissing. Save holds the result in a TempRef.
ICollectionFormatter* MakeFormatter() {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) ThrowError(kStatusMissing);
    TempRef<ISorvexFactoryService> factories(static_cast<ISorvexFactoryService*>(
        registry->AcquireService(kClassFactoryServiceId, IID_ISorvexFactoryService)));
    if (!factories) ThrowError(kStatusMissing);
    auto* formatter = static_cast<ICollectionFormatter*>(factories->CreateInstance(
        CLSID_XXMLCollectionFormatter, nullptr, IID_ICollectionFormatter));
    if (!formatter) ThrowError(kStatusMissing);
    return formatter;
}

// An error that the cache answers with an empty cache; cancellations and others go on.
bool IsReadError(CException* e) {
    // Both tests are needed: a cancellation that is also of the error class must still reach the
    // caller and not pass for a damaged file.
    return e->IsA(kCErrorExceptionClassTag) && !e->IsA(kCCancelExceptionClassTag);
}

void YieldIfSliceOver() {
    // Without a loom there is nothing to yield to, and the check simply runs on.
    if (gLoom) gLoom->YieldIfTimeSliceOver();
}

} // namespace

bool MetricsArePlausible(uint32_t em, uint32_t cell, uint32_t width) {
    // For an em of 1000 the cell must lie in 250 to 3000 and the width in 100 to 10000. Division
    // rounds down, so an em of 103 accepts a cell of 25 and a width of 10.
    return em >= kSmallestPlausibleEm && em <= kLargestPlausibleEm && cell >= em / 4 &&
           uint64_t(cell) <= 3 * uint64_t(em) && width >= em / 10 &&
           uint64_t(width) <= 10 * uint64_t(em);
}

bool IsListedFace(const HostFonts::TEnumerationFields& f) {
    // One of the two type bits is enough; a face with neither is left out.
    if (!(f.fontType & (HostFonts::kFontTypeDevice | HostFonts::kFontTypeTrueType))) return false;
    if (f.charSet == kOemCharSet || f.charSet == kMacCharSet) return false;
    // An empty name is accepted; otherwise only the first character decides, so "@Serif" is left
    // out and "Serif@" is listed.
    return f.faceName.empty() || f.faceName[0] != kVerticalFacePrefix;
}

// Faces without the TrueType bit must first prove to be PostScript with believable measures; those
// that fail are settled from the logical font alone. All others take their style, kind and icon
// from the face flags.
TFaceClass ClassifyFace(const HostFonts::TEnumerationFields& f) {
    TFaceClass out;
    if (!(f.fontType & HostFonts::kFontTypeTrueType)) {
        const bool postScript =
            (f.faceFlags & kFaceOpenTypeAny) == HostFonts::kFacePostScriptOpenType ||
            (f.faceFlags & HostFonts::kFaceType1);
        // The order matters: the measures count only for a PostScript face. One with an em of 50
        // fails here and ends as Type 1, even if its flags say OpenType.
        if (!postScript || !MetricsArePlausible(f.sizeEm, f.cellHeight, f.averageWidth)) {
            // Nothing in the measures can be believed: the logical font tells the style.
            out.kind = kTypeFaceType1;
            out.icon = kIconType1;
            if (f.italic) out.styleBits |= kRecordStyleItalic;
            if (f.weight >= HostFonts::kWeightBold) out.styleBits |= kRecordStyleBold;
            return out;
        }
    }
    // The regular flag overrules the other style flags, underline and outline included.
    if (!(f.faceFlags & HostFonts::kFaceRegular)) {
        if (f.faceFlags & HostFonts::kFaceBold) out.styleBits |= kRecordStyleBold;
        if (f.faceFlags & HostFonts::kFaceItalic) out.styleBits |= kRecordStyleItalic;
        if (f.faceFlags & kFaceUnderscore) out.styleBits |= kRecordStyleUnderline;
        if (f.faceFlags & kFaceOutlined) out.styleBits |= kRecordStyleOutline;
    }
    out.kind = kTypeFaceTrueType;
    out.icon = kIconTrueType;
    // OpenType is tested before Type 1, so a face with bits of both, such as 0x40000 and 0x80000,
    // gets the OpenType icon and keeps the TrueType kind.
    if (f.faceFlags & kFaceOpenTypeAny) {
        out.icon = kIconOpenType;
    } else if (f.faceFlags & kFaceType1Any) {
        out.kind = kTypeFaceType1;
        out.icon = kIconType1;
    }
    return out;
}

std::string RecordKeyOf(const HostFonts::TEnumerationFields& f) {
    // A face "Serif" with pitch and family 18, weight 700 and italic gives "Serif/18/700/italic".
    // Other fields take no part, so records that differ only in character set share one key. A
    // change to this form makes the stored entries miss their faces.
    std::string key = f.faceName + "/" + std::to_string(unsigned(f.pitchAndFamily)) + "/" +
                      std::to_string(f.weight);
    if (f.italic) key += kItalicKeyPart;
    return key;
}

uint32_t RecordKeyAtom(const std::string& key) {
    // A string atom, as the typefaces' names are: the program's name table is left to the
    // file's keys, so that a service without a cache file adds nothing to it.
    TempRef<CStr> text(
        CStr::Create(key.data(), static_cast<int32_t>(key.size()), kStrEncodingUTF8));
    return AcquireStringAtoms()->Atomize(text.Get());
}

std::string FontCacheFileName(const std::u16string& pattern, const std::string& appFileName) {
    TempRef<CStr> text(
        CStr::Create(pattern.data(), static_cast<int32_t>(pattern.size() * 2), kStrEncodingUTF16));
    std::string name = text->ToUTF8();
    // Only the first "^0" is replaced, and before the cleaning below, so the program's name is
    // cleaned too: "^0 Fonts" with "My/App" becomes "My_App Fonts".
    const size_t at = name.find("^0");
    if (at != std::string::npos) name.replace(at, 2, appFileName);
    for (char& c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) c = '_';
    // Tested last, because the substitution itself can produce such a name.
    if (name == "." || name == "..") return {};
    return name;
}

TWinFontCache::TWinFontCache(std::string file) : path(std::move(file)), semaphore(new CSemaphore) {
    // An empty path means a cache in memory only: nothing is read here, and Save returns at once
    // although `changed` is set.
    if (!path.empty()) ReadFile();
    if (!wasRead) changed = true; // the file is to be made anew
}

TWinFontCache::~TWinFontCache() {
    // The enumerated typefaces are counted, so they must be released before the vector goes.
    ClearEnumeration();
    semaphore->Release();
}

void TWinFontCache::ReadFile() {
    TFilePath file(path);
    // A missing file is no error; `wasRead` stays false and the constructor marks the cache as
    // changed.
    if (!file.Exists()) return;
    TStream* stream = nullptr;
    try {
        stream = file.Open(kPermReadShared);
    } catch (CException* e) {
        // A file that cannot be opened counts as none, while a cancellation travels on to whoever
        // makes the cache.
        if (!IsReadError(e)) throw;
        e->Release();
        return;
    }
    TempRef<TStream> held;
    held.Attach(stream);
    Read(stream);
}

// Resets the state first and fills a local map, which replaces `entries` only at the end. Every
// early return or exception therefore leaves an empty cache marked as changed, never half a file.
bool TWinFontCache::Read(TStream* stream) {
    // This ends the pointers that GetEntry and FindEntry gave out, along with those in the
    // enumeration, so the faces need a new check after a reading.
    entries.clear();
    wasRead = false;
    changed = true;
    if (!stream) return false;
    std::map<std::string, TStoredEntry> read;
    try {
        TempRef<ICollectionService> collections(AcquireCollectionService());
        if (!collections) return false;
        TempRef<ICollectionContainer> container(
            static_cast<ICollectionContainer*>(collections->ReadContainerFromStream(
                stream, kCollectionFormatXMLPropertyList, IID_ICollectionContainer, 0)));
        if (!container) return false;
        TempRef<IDictionary> root(
            static_cast<IDictionary*>(container->AcquireRoot(IID_IDictionary)));
        if (!root) return false;
        const uint32_t version = Key(kCacheVersionKey);
        const uint32_t typeFaces = Key(kCacheTypeFacesKey);
        // The kinds are checked before the values are used; a version stored as text fails just as
        // version 2 does.
        if (KindOf(root.Get(), version) != kCollectionKindInteger ||
            root->GetInteger(version, -1) != kFontCacheVersion ||
            KindOf(root.Get(), typeFaces) != kCollectionKindDictionary)
            return false;
        TempRef<IDictionary> faces(Member<IDictionary>(root.Get(), typeFaces, IID_IDictionary));
        if (!faces) return false;
        const int32_t count = faces->Count();
        if (count < 0) return false;
        std::vector<uint32_t> keys(size_t(count) + 1);
        const int32_t got = faces->GetKeys(keys.data(), nullptr, count);
        for (int32_t i = 0; i < got && i <= count; ++i) {
            const uint32_t key = keys[size_t(i)];
            // A damaged face costs only its own entry: it is skipped, the others are kept, and
            // ValidateWithCache treats the face as new.
            if (KindOf(faces.Get(), key) != kCollectionKindDictionary) continue;
            TempRef<IDictionary> stored(Member<IDictionary>(faces.Get(), key, IID_IDictionary));
            TStoredEntry entry;
            if (stored && ReadEntry(stored.Get(), &entry.entry))
                read.emplace(NameOf(key), std::move(entry));
        }
    } catch (CException* e) {
        if (!IsReadError(e)) throw;
        e->Release();
        return false;
    }
    entries = std::move(read);
    wasRead = true;
    // What was just read equals the file, apart from skipped entries; a face that is checked
    // without its entry sets `changed` again.
    changed = false;
    return true;
}

void TWinFontCache::ClearEnumeration() {
    // Releases the typefaces that were not taken over; code that keeps one beyond this call needs
    // its own reference. The entries are not touched.
    for (TEnumeratedFace& face : enumeration)
        if (face.typeFace) face.typeFace->Release();
    enumeration.clear();
}

void TWinFontCache::EnumerateInstalledFonts(const std::vector<HostFonts::TFaceRecord>& faces) {
    ClearEnumeration();
    std::set<std::string> keys;
    for (const HostFonts::TFaceRecord& record : faces) {
        const HostFonts::TEnumerationFields& fields = record.enumeration;
        if (!IsListedFace(fields)) continue;
        std::string key = RecordKeyOf(fields);
        // The first record with a key wins and later ones are dropped, since they would share one
        // entry. The set gets its copy of the key before the key is moved into the face.
        if (!keys.insert(key).second) continue;
        TEnumeratedFace face;
        face.key = std::move(key);
        face.faceClass = ClassifyFace(fields);
        face.record = record;
        enumeration.push_back(std::move(face));
    }
}

TFontCacheEntry* TWinFontCache::GetEntry(const std::string& key) {
    auto found = entries.find(key);
    if (found != entries.end()) {
        // Finding an entry leaves `changed` alone; only making a new one means the file is out of
        // date.
        found->second.seen = true;
        return &found->second.entry;
    }
    changed = true;
    // A map keeps its elements in place, so the pointer stays valid while other entries are added,
    // until this one is erased or the map is cleared.
    return &entries[key].entry;
}

const TFontCacheEntry* TWinFontCache::FindEntry(const std::string& key) const {
    auto found = entries.find(key);
    return found == entries.end() ? nullptr : &found->second.entry;
}

void TWinFontCache::RecordCacheError(const std::string& key, const std::u16string& text) {
    auto found = entries.find(key);
    // An unknown key is ignored; no entry is made just to hold an error.
    if (found == entries.end()) return;
    WriteCacheError(&found->second.entry, text);
    changed = true;
}

// Runs in three passes: stale entries are erased, each face is given an entry or marked as
// dropped, and the dropped ones are taken out. Erasing comes first so that no `entry` pointer set
// later can be left without its element.
bool TWinFontCache::ValidateWithCache(bool completeNow, XWinFontService* service) {
    std::set<std::string> enumerated;
    for (const TEnumeratedFace& face : enumeration)
        enumerated.insert(face.key);
    for (auto it = entries.begin(); it != entries.end();) {
        if (enumerated.count(it->first)) {
            ++it;
            continue;
        }
        it = entries.erase(it);
        changed = true;
    }
    std::vector<bool> dropped(enumeration.size(), false);
    for (size_t i = 0; i < enumeration.size(); ++i) {
        TEnumeratedFace& face = enumeration[i];
        // Held for one face at a time and let go before the yield, so that others can get at the
        // cache between two faces.
        TSemaphoreHolder holder(semaphore, 0);
        // Must be asked before GetEntry, which adds the missing entry and would make every face
        // look stored.
        const bool stored = entries.count(face.key) != 0;
        TFontCacheEntry* entry = GetEntry(face.key);
        if (stored) {
            // A face seen before is read from its entry, or stays out after an error.
            if (entry->Has(kCacheError))
                dropped[i] = true;
            else
                face.entry = entry;
        } else {
            XWinTypeFace* made =
                CreateTypeFace(RecordKeyAtom(face.key), face.record, service, face.faceClass.kind);
            // CompleteCacheEntry is reached only after a successful preparation and only with
            // `completeNow`; otherwise the entry stays at what PrepareCacheEntry wrote.
            if (made->PrepareCacheEntry(entry, false) &&
                (!completeNow || made->CompleteCacheEntry(false))) {
                face.entry = entry;
                // The reference from CreateTypeFace passes to the enumeration, and
                // ClearEnumeration releases it.
                face.typeFace = made;
            } else {
                made->Release();
                dropped[i] = true;
            }
            changed = true;
        }
        holder.Let();
        YieldIfSliceOver();
        // Tested after the yield, when another thread may have asked for the restart. The
        // enumeration then stays half checked, with some `entry` pointers null, so it must be
        // built again and not used.
        if (restart) return false;
    }
    std::vector<TEnumeratedFace> kept;
    for (size_t i = 0; i < enumeration.size(); ++i) {
        if (!dropped[i]) {
            // Moving a face copies its raw pointers, so the reference now belongs to `kept`;
            // replacing the old vector below releases nothing.
            kept.push_back(std::move(enumeration[i]));
        } else if (enumeration[i].typeFace) {
            enumeration[i].typeFace->Release();
        }
    }
    enumeration = std::move(kept);
    return true;
}

void TWinFontCache::Save() {
    if (!changed || path.empty()) return;
    // The whole collection is built in memory before the file is created, so an error up to that
    // point touches nothing on disk.
    TempRef<ICollectionService> collections(AcquireCollectionService());
    if (!collections) ThrowError(kStatusMissing);
    TempRef<ICollectionContainer> container(static_cast<ICollectionContainer*>(
        collections->CreateContainer(IID_ICollectionContainer, 0)));
    if (!container) ThrowError(kStatusMissing);
    TempRef<IMutableDictionary> root(static_cast<IMutableDictionary*>(
        container->CreateRoot(kCollectionKindDictionary, IID_IMutableDictionary)));
    if (!root) ThrowError(kStatusMissing);
    // Read refuses a file without this number, so it must be written along with the faces.
    root->SetInteger(Key(kCacheVersionKey), kFontCacheVersion, false);
    TempRef<IMutableDictionary> faces(static_cast<IMutableDictionary*>(root->SetNew(
        Key(kCacheTypeFacesKey), kCollectionKindDictionary, IID_IMutableDictionary, false)));
    if (!faces) ThrowError(kStatusMissing);
    for (const auto& [key, stored] : entries) {
        TempRef<IMutableDictionary> out(static_cast<IMutableDictionary*>(
            faces->SetNew(Key(key), kCollectionKindDictionary, IID_IMutableDictionary, false)));
        if (!out) ThrowError(kStatusMissing);
        WriteEntry(stored.entry, out.Get());
    }
    TempRef<ICollectionFormatter> formatter(MakeFormatter());
    formatter->SetContainer(container.Get());
    // An existing file is replaced whole when the new one is closed complete; a failing write
    // deletes the new file and leaves the old one.
    TFileSpec spec;
    spec.SetNativePath(path);
    TempRef<TStream> stream;
    stream.Attach(spec.Create(true, kPermReadWriteOnly));
    if (!stream) ThrowError(kStatusMissing);
    try {
        formatter->WriteTo(stream.Get());
        stream->Flush();
    } catch (...) {
        // The unchecked cast relies on the spec's Create giving a file stream. The mark must be
        // set before Close, or closing would put the incomplete file in the old one's place.
        static_cast<TFileStream*>(stream.Get())->SetDeleteFile(true);
        try {
            stream->Close();
        } catch (CException* e) {
            // A second error from closing is swallowed so that the caller gets the first one,
            // which `throw` passes on.
            e->Release();
        }
        throw;
    }
    stream->Close();
    // Reached only after Close has succeeded; after an exception `changed` is still set, and a
    // later Save tries again.
    changed = false;
}

} // namespace TPX
