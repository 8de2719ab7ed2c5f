/*
 * Keeps a numbered list of translators read from resources, finds the entries that fit a source
 * and a target, and runs the chosen one. Loading turns a resource entry into a header, a name and
 * tagged detail blocks, which matching reads again for each question. A request travels in a
 * TMatchParams with its sources, targets, best score and resulting list: Lookup or
 * Value2Translator matches entries, Find settles on one index, and Translate sends the message.
 * Indices count from one; zero stands for no entry or for a separator in a list. The registry
 * holds on to the last translator object given back.
 */
#include "transfer/translator_registry/translator_registry.h"

#include "core/kernel/buffer.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/message.h"
#include "core/kernel/script_services.h"
#include "core/kernel/stream.h"
#include "core/kernel/token.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/transfer.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/lists/list.h"
#include "core/resources/resource_iterator.h"
#include "core/services/startup_actions.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "components/values/value_utilities.h"
#include "runtime/application/application.h"
#include "runtime/extensions/extension_manager.h"
#include "runtime/hooks/selection_export.h"
#include "transfer/files/file_spec.h"
#include "transfer/channels/transfer_channels.h"

#include <algorithm>
#include <cstring>
#include <string>

TClass CTranslator::sClass(kCTranslatorClassTag, kCObjectClassTag, 0, &CTranslator::RegisterClass);
TClass CBaseTranslators::sClass(kCBaseTranslatorsClassTag, kCVarListClassTag, 0,
                                &CBaseTranslators::RegisterClass);
TClass CTranslators::sClass(kCTranslatorsClassTag, kCBaseTranslatorsClassTag, 0,
                            &CTranslators::RegisterClass);

// The shared list, which owns one reference. It stays null until List is called with creation
// allowed and is null again after ReleaseInstance, so code that must not trigger loading asks with
// List(true) and tests the result.
CTranslators* CTranslators::sTranslators = nullptr;

namespace {

// Scores add up over the tests of one entry. A fitting extension with fitting magic bytes gives 50
// + 100 = 150; a fitting extension whose magic bytes miss gives 50 - 30 = 20, and then the file
// test passes just for an entry with kEntryExtensionSuffices.
constexpr int16_t kScoreExtension = 50;
constexpr int16_t kScoreSignificantMiss = -20;
constexpr int16_t kScoreMagic = 100;
constexpr int16_t kScoreMagicMissed = 30;
constexpr int16_t kPromptWanted = 17;
constexpr int16_t kPromptNoneWanted = 18;
constexpr int16_t kPromptUnusable = 19;
constexpr int16_t kPromptExportWanted = 68;
constexpr int16_t kPromptExportAny = 67;
// Find skips its question when the suppression level is above this value. Without an application
// it takes the level as 32, which is above 31, so the first entry of the list is used unasked.
constexpr int16_t kSuppressDialogsAbove = 31;
constexpr uint16_t kEqualIgnoreCaseAndAccents = 3;
constexpr int16_t kPermissionReadShared = 1; // read, shared for reading and writing

// Puts the value together byte by byte, so neither the alignment of the pointer nor the byte order
// of the machine matters: the bytes 34 12 give 0x1234. The caller must have checked that two bytes
// are there.
uint16_t ReadLE16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t ReadLE32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
void WriteLE16(std::vector<uint8_t>* out, uint16_t v) {
    out->push_back(static_cast<uint8_t>(v));
    out->push_back(static_cast<uint8_t>(v >> 8));
}
void WriteLE32(std::vector<uint8_t>* out, uint32_t v) {
    WriteLE16(out, static_cast<uint16_t>(v));
    WriteLE16(out, static_cast<uint16_t>(v >> 16));
}

// A bounded little-endian reader: every read is checked against what is left.
class TResourceReader {
public:
    TResourceReader(const uint8_t* p, int32_t available)
        : at(p), left(available < 0 ? 0 : available) {}
    // A negative count is refused as well as one that is too large, so a length that became
    // negative in a cast cannot move the reader backwards.
    bool Has(int32_t n) const { return n >= 0 && n <= left; }
    int32_t Left() const { return left; }
    const uint8_t* Here() const { return at; }
    void Skip(int32_t n) {
        if (!Has(n)) ThrowError(kStatusBadTranslatorResource);
        at += n;
        left -= n;
    }
    uint16_t U16() {
        if (!Has(2)) ThrowError(kStatusBadTranslatorResource);
        const uint16_t v = ReadLE16(at);
        Skip(2);
        return v;
    }
    uint32_t U32() {
        if (!Has(4)) ThrowError(kStatusBadTranslatorResource);
        const uint32_t v = ReadLE32(at);
        Skip(4);
        return v;
    }
    // The first byte tells how long the number is, which lets the bound be checked before
    // ReadPackedUInt32 touches the rest: 0x05 and 0xFF take one byte, 0x81 takes two, 0xC0 takes
    // four. The decoder moves a cursor of its own, so the reader is advanced separately by the
    // same size.
    uint32_t Packed() {
        if (!Has(1)) ThrowError(kStatusBadTranslatorResource);
        const uint8_t b = at[0];
        const int32_t size = (b < 0x80 || b == 0xFF) ? 1 : (b & 0xC0) == 0x80 ? 2 : 4;
        if (!Has(size)) ThrowError(kStatusBadTranslatorResource);
        void* cursor = const_cast<uint8_t*>(at);
        const uint32_t v = ReadPackedUInt32(&cursor);
        Skip(size);
        return v;
    }
    // A flattened string (packed length, encoding word, text); a new CStr.
    CStr* Str() {
        // The handle's offset after Create is the number of bytes the string took, and Skip checks
        // it against what is left. The caller owns the new string and must release it.
        THandle h(const_cast<uint8_t*>(at));
        CStr* s = CStr::Create(nullptr, &h, left, kStrEncoding8Bit, 0);
        Skip(h.offset);
        return s;
    }

private:
    const uint8_t* at;
    int32_t left;
};

// Releases a counted object or value at the end of a scope.
template <class T>
struct TReleaser {
    // Takes over one reference and may hold null. It must not be copied, since each copy would
    // release the same reference.
    T* p;
    ~TReleaser() {
        if (p) p->Release();
    }
};

void ReleaseCaught(CException* e) {
    if (e) e->Release();
}

TTextBuffer ExtensionText(const TExtensionRecord& r) {
    // The stored length is clamped to the size of the text field, because the text has no
    // terminator to stop at and a record need not have come through Expand: GetDefaultExtension
    // copies its length as it stands.
    TTextBuffer t;
    t.SetText(r.text, std::clamp<int32_t>(r.length, 0, kExtensionBytes), kEncodingWinLatin1);
    return t;
}

CStr* ExtensionStr(const TExtensionRecord& r) {
    return CStr::Create(r.text, std::clamp<int32_t>(r.length, 0, kExtensionBytes),
                        kStrEncoding8Bit);
}

void AppendUnits(CStr* out, const std::u16string& units) {
    CStr* add =
        CStr::Create(units.data(), static_cast<int32_t>(units.size() * 2), kStrEncodingUTF16);
    out->Concat(*add);
    add->Release();
}

} // namespace

// ---- TFileMatch ----

bool TFileMatch::Expand(const uint8_t* packed, int32_t size) {
    // Checks the three counts against their limits before they are multiplied, so the size sum
    // stays small and the fixed arrays cannot be overrun. The six bytes are the counts of magic,
    // file type and extension records, in that order, and the records follow in the same order.
    if (packed == nullptr || size < 6) return false;
    const int16_t m = static_cast<int16_t>(ReadLE16(packed));
    const int16_t t = static_cast<int16_t>(ReadLE16(packed + 2));
    const int16_t e = static_cast<int16_t>(ReadLE16(packed + 4));
    if (m < 0 || m > kMaxMagicRecords || t < 0 || t > kMaxFileTypeRecords || e < 0 ||
        e > kMaxExtensionRecords)
        return false;
    const int32_t need =
        6 + m * kMagicRecordSize + t * kFileTypeRecordSize + e * kExtensionRecordSize;
    if (need > size) return false;
    *this = TFileMatch{};
    magicCount = m;
    typeCount = t;
    extensionCount = e;
    const uint8_t* p = packed + 6;
    for (int i = 0; i < m; ++i, p += kMagicRecordSize) {
        magic[i].offset = static_cast<int16_t>(ReadLE16(p));
        magic[i].length = ReadLE16(p + 2);
        // A length beyond the field ends the reading with records partly filled in. The counts are
        // set by then, so a caller must look at the result before it uses the match.
        if (magic[i].length > kMagicBytes) return false;
        std::memcpy(magic[i].bytes, p + 4, kMagicBytes);
    }
    for (int i = 0; i < t; ++i, p += kFileTypeRecordSize) {
        types[i].type = ReadLE32(p);
        types[i].creator = ReadLE32(p + 4);
        types[i].mask = ReadLE16(p + 8);
    }
    for (int i = 0; i < e; ++i, p += kExtensionRecordSize) {
        extensions[i].length = static_cast<int16_t>(ReadLE16(p));
        if (extensions[i].length < 0 || extensions[i].length > kExtensionBytes) return false;
        std::memcpy(extensions[i].text, p + 2, kExtensionBytes);
        extensions[i].flags = p[14];
    }
    return true;
}

// Writes the layout that Expand reads, fields in the same order. The zero bytes after the mask of
// a file type and after the flags of an extension fill their records up to the fixed record size;
// without them the next record would be read from the wrong place.
std::vector<uint8_t> TFileMatch::Pack() const {
    std::vector<uint8_t> out;
    WriteLE16(&out, static_cast<uint16_t>(magicCount));
    WriteLE16(&out, static_cast<uint16_t>(typeCount));
    WriteLE16(&out, static_cast<uint16_t>(extensionCount));
    for (int i = 0; i < magicCount; ++i) {
        WriteLE16(&out, static_cast<uint16_t>(magic[i].offset));
        WriteLE16(&out, magic[i].length);
        out.insert(out.end(), magic[i].bytes, magic[i].bytes + kMagicBytes);
    }
    for (int i = 0; i < typeCount; ++i) {
        WriteLE32(&out, types[i].type);
        WriteLE32(&out, types[i].creator);
        WriteLE16(&out, types[i].mask);
        WriteLE16(&out, 0);
    }
    for (int i = 0; i < extensionCount; ++i) {
        WriteLE16(&out, static_cast<uint16_t>(extensions[i].length));
        out.insert(out.end(), extensions[i].text, extensions[i].text + kExtensionBytes);
        out.push_back(extensions[i].flags);
        out.push_back(0);
    }
    return out;
}

// ---- CTranslator ----

CTranslator::CTranslator(CBaseTranslators* owner) : registry(owner) {}

bool CTranslator::MatchOne(TMatchParams*, int32_t, uint16_t, TBuffer*) {
    return true;
}

uint16_t CTranslator::SelectedByUser(bool, CObject*, uint32_t, const TRecord*,
                                     const TMatchParams*) {
    return 0;
}

void CTranslator::OptionsDialog(TRecord*) {}

void CTranslator::AddSubs() {}

// Takes the extension off the name when it is one of this translator's own, either listed in its
// file match or given as its default extension; a foreign extension stays part of the name.
// Without a registry, or for a file without an extension, the name comes back whole.
CStr* CTranslator::GetDocName(const TFileSpec* spec, CStr* out) {
    CStr* name = spec->FileName(out);
    if (name == nullptr || registry == nullptr) return name;
    TTextBuffer extension;
    spec->FileExtension(&extension);
    if (extension.Size() == 0) return name;
    // A translator that knows its files by their content alone lists no extensions but still
    // names the one its files carry: that one is no more part of the document's name.
    TFileMatch match;
    const bool hasMatch = registry->GetFileMatch(translatorIndex, &match);
    bool known = false;
    for (int i = 0; hasMatch && i < match.extensionCount && !known; ++i)
        known = ExtensionText(match.extensions[i]).Equal(extension, kEqualIgnoreCaseAndAccents);
    TExtensionRecord preferred{};
    if (!known && registry->GetDefaultExtension(translatorIndex, &preferred))
        known = ExtensionText(preferred).Equal(extension, kEqualIgnoreCaseAndAccents);
    if (known) {
        // The name without the dot and the extension.
        const std::u16string units = name->ToUTF16();
        // For "report.txt" the last dot is found at 6 counted from zero, and Delete gets 7, the
        // same place counted from one, with a length that reaches past the end. What remains is
        // "report".
        const size_t dot = units.rfind(u'.');
        if (dot != std::u16string::npos) name->Delete(static_cast<int32_t>(dot) + 1, 0x7FFFFFFF);
    }
    return name;
}

// ---- TMatchParams ----

TMatchParams::TMatchParams() = default;

// The parameters own one reference on the transfer, the tokens, the target file and the target
// object, and they own the match list itself. The registry in matchRegistry is not released here,
// so it has to outlive any use made of the list. The file is deleted just when SetFile made it.
TMatchParams::~TMatchParams() {
    CloseMBStream();
    if (transfer) transfer->Release();
    if (sourceToken) sourceToken->Release();
    if (targetFile) targetFile->Release();
    if (targetObject) targetObject->Release();
    if (targetToken) targetToken->Release();
    if (ownsFile) delete file;
    delete matchList;
}

// Keeps a copy of its own and drops an earlier one that it owned. A file pointer that was put
// there by someone else is replaced without being deleted.
void TMatchParams::SetFile(const TFileSpec& spec) {
    if (ownsFile) delete file;
    file = new TFileSpec(spec);
    ownsFile = true;
}

// Fills the source and target type lists from the tokens, so the tokens must be set before this is
// called. A property that fails or throws adds nothing, and the remaining properties are still
// asked.
void TMatchParams::GetMatchInfo() {
    auto read = [](TValue* token, uint32_t property, TTypesArray* into) {
        if (token == nullptr) return;
        TValue types;
        try {
            if (static_cast<TToken*>(token)->GetProperty(property, &types, 0, false) >= 0)
                into->AddTypes(&types);
        } catch (CException* e) {
            ReleaseCaught(e);
        }
    };
    read(sourceToken, 0x7D14A, &sourceTypes);
    read(sourceToken, 0x7D0FA, &sourceTypes);
    read(targetToken, 0x7D15A, &targetTypes);
    // The classes of the object the source token names count too: a token of a part (a range
    // of a sheet) and a selection's token, which answers for its selected parts, answer none.
    if (sourceToken && TToken::IsToken(sourceToken)) {
        if (CObject* object = static_cast<TToken*>(sourceToken)->Object()) {
            TValue tags;
            // Walks from the object's own class up through its bases, so an entry that names a
            // base class as its source type also fits an object of a derived class.
            for (const TStruct* d = object->Class(); d != nullptr; d = d->base)
                tags.AddToList(kTypeTag, uintptr_t(d->tag), true);
            sourceTypes.AddTypes(&tags);
        }
    }
}

// Searches the current match list, not the whole registry, and gives the entry's index or zero.
// The zeros that Lookup puts between categories are passed over.
int32_t TMatchParams::LookupByName(const CStr& name) const {
    if (matchList == nullptr || matchRegistry == nullptr) return 0;
    for (const int32_t i : *matchList) {
        const CStr* n = i > 0 ? matchRegistry->Name(i) : nullptr;
        if (n && n->Equal(name, 0)) return i;
    }
    return 0;
}

// Opens the source once and keeps the stream for the entries that follow, with the file taking
// precedence over the transfer. The caller gets a reference of its own and must release it; null
// means that there is nothing to read.
TStream* TMatchParams::AcquireMBStream() {
    if (magicStream == nullptr && !magicTried) {
        try {
            if (file != nullptr) {
                magicStream = file->Open(kPermissionReadShared);
            } else if (transfer != nullptr) {
                TXferRequest r;
                r.kind = kXferStream;
                r.type = kTransferText2;
                if (transfer->Request(&r) == 0 && r.object != nullptr)
                    magicStream = static_cast<TStream*>(r.object);
            }
        } catch (CException* e) {
            ReleaseCaught(e);
            magicStream = nullptr;
        }
        // A failed attempt is remembered, so that a lookup over many entries does not try to open
        // the same source for each of them. CloseMBStream clears the mark, and a later lookup
        // tries again.
        magicTried = magicStream == nullptr;
    }
    if (magicStream) magicStream->AddRef();
    return magicStream;
}

// Ends the sharing of the stream, which callers do when a lookup is over and before a translator
// runs. The member is cleared before the release, so nothing can find the stream through it while
// it goes away.
void TMatchParams::CloseMBStream() {
    if (magicStream) {
        TStream* s = magicStream;
        magicStream = nullptr;
        s->Release();
    }
    magicTried = false;
}

// The position counts from one, as in the choice list of the dialog; a position outside the list
// changes nothing.
void TMatchParams::DeleteFromMatchList(int32_t position) {
    if (matchList && position >= 1 && position <= static_cast<int32_t>(matchList->size()))
        matchList->erase(matchList->begin() + (position - 1));
}

bool TMatchParams::ExtensionIsStationary(const TTextBuffer* extension) const {
    // The cast below needs the class check, because matchRegistry may be a base registry, which
    // keeps no list of stationery extensions.
    if (matchList == nullptr || matchRegistry == nullptr ||
        !matchRegistry->IsA(kCTranslatorsClassTag))
        return false;
    return static_cast<CTranslators*>(matchRegistry)->ExtensionIsStationary(extension);
}

// Adds a channel as a further source and tells whether it did, so a caller can repeat its
// matching. With the transfer flag set it refuses, which makes a loop on its result end after one
// addition.
bool TMatchParams::MoreSources(bool fromFile) {
    if (flags & kMatchSourceTransfer) return false;
    // A channel over the source token arrives with the token channels; until then only a file
    // adds one.
    if (file == nullptr || !fromFile) return false;
    TStream* stream = nullptr;
    try {
        stream = file->Open(kPermissionReadShared);
    } catch (CException* e) {
        ReleaseCaught(e);
        return false;
    }
    if (stream == nullptr) return false;
    // The local reference on the stream is given up once the channel exists, and an earlier
    // transfer is released before it is replaced. The flag is set last, when there is a channel
    // for the matching to use.
    auto* channel = new CStreamTransfer(nullptr, stream);
    stream->Release();
    if (transfer) transfer->Release();
    transfer = channel;
    flags |= kMatchSourceTransfer;
    return true;
}

// Builds the text for a file dialog from the match list and returns how many entries went in;
// separators are not counted. With allExtensions an entry shows the extensions of its file match,
// otherwise just its default one. Output strings may be null, and those given are added to rather
// than overwritten, apart from defaultExtension, which is set if it is empty.
int32_t TMatchParams::GetFileFilter(bool allExtensions, CStr* filter, CStr* extensions,
                                    CStr* defaultExtension) const {
    if (matchList == nullptr || matchRegistry == nullptr) return 0;
    int32_t count = 0;
    // Extensions already in the combined list, so that two entries for the same one yield a single
    // pattern there. The "*" wildcard is left out of that list, though it still shows in its own
    // entry's patterns.
    std::vector<std::u16string> used;
    std::u16string all;
    for (const int32_t index : *matchList) {
        if (index <= 0) continue;
        std::u16string patterns;
        TFileMatch match;
        const bool hasMatch = matchRegistry->GetFileMatch(index, &match);
        auto useExtension = [&](const std::u16string& text) {
            if (text == u"*") return;
            if (std::find(used.begin(), used.end(), text) != used.end()) return;
            used.push_back(text);
            if (!all.empty()) all += u';';
            all += u"*." + text;
        };
        if (allExtensions) {
            for (int i = 0; hasMatch && i < match.extensionCount; ++i) {
                if (match.extensions[i].length <= 0) continue;
                CStr* text = ExtensionStr(match.extensions[i]);
                const std::u16string units = text->ToUTF16();
                text->Release();
                if (!patterns.empty()) patterns += u';';
                patterns += u"*." + units;
                useExtension(units);
            }
        } else {
            TExtensionRecord r{};
            if (matchRegistry->GetDefaultExtension(index, &r) && r.length > 0) {
                CStr* text = ExtensionStr(r);
                const std::u16string units = text->ToUTF16();
                if (defaultExtension && defaultExtension->IsEmpty()) *defaultExtension = *text;
                text->Release();
                patterns = u"*." + units;
                useExtension(units);
            }
        }
        if (patterns.empty()) patterns = u"*.*";
        if (filter) {
            const CStr* name = matchRegistry->Name(index);
            if (name) filter->Concat(*name);
            // An entry becomes a pair of zero-terminated strings, such as "Text (*.txt;*.csv)"
            // followed by "*.txt;*.csv". The zeros are pushed one at a time because a zero in a
            // literal would end it there.
            std::u16string tail = u" (" + patterns + u")";
            tail.push_back(u'\0');
            tail += patterns;
            tail.push_back(u'\0');
            AppendUnits(filter, tail);
        }
        ++count;
    }
    if (extensions && !all.empty()) {
        if (!extensions->IsEmpty()) AppendUnits(extensions, u";");
        AppendUnits(extensions, all);
    }
    return count;
}

// ---- CBaseTranslators: loading ----

CBaseTranslators::CBaseTranslators(const CObject* owner) : CVarList(owner, 0, 0, 0, 0) {}

// The entries' names, the cached translator and the category list are the things this class holds
// by plain pointer, so they have to be let go by hand.
CBaseTranslators::~CBaseTranslators() {
    ClearEntries();
    if (cachedTranslator) cachedTranslator->Release();
    delete categories;
}

// Names and entries run in parallel, so they are emptied together. Indices handed out earlier mean
// nothing after this.
void CBaseTranslators::ClearEntries() {
    for (CStr* n : names)
        if (n) n->Release();
    names.clear();
    entries.clear();
    alwaysAskCount = 0;
}

// Reads the resources of one type with a single category list open for the whole run. That lets
// entries from different resources share a category by its key, and the categories are numbered
// once, when the last resource is in.
void CBaseTranslators::AddResourcesToList(uint32_t resourceType) {
    categories = new std::vector<TCategory>;
    try {
        TResourceIterator it(resourceType, false);
        RItem item;
        while (it.PlusPlus(item)) {
            const int32_t size = item.Size();
            if (size > 0) {
                std::vector<uint8_t> bytes(static_cast<size_t>(size));
                item.Record()->Read(0, bytes.data(), size);
                AddResourceData(bytes.data(), size,
                                "resource " + std::to_string(it.CurrentResId()));
            }
            item = RItem();
        }
    } catch (...) {
        // The categories are closed on a failure too: what was loaded so far gets its numbers, and
        // a null category list again marks that no load is going on.
        FinishCategories();
        throw;
    }
    FinishCategories();
}

// Walks the blocks of one entry, each a four-byte tag, a packed length and the data, and tests the
// known kinds against what their readers expect. Unknown tags pass as long as their length fits.
// Doing this at load time means that a bad entry is reported once instead of failing in the middle
// of a match.
bool CBaseTranslators::DetailsValid(const std::vector<uint8_t>& details) const {
    TResourceReader r(details.data(), static_cast<int32_t>(details.size()));
    try {
        while (r.Left() > 0) {
            const uint32_t tag = r.U32();
            const uint32_t length = r.Packed();
            // A length with the top bit set would turn negative in the cast; cut down to
            // 0x7FFFFFFF it is merely too large, and the block is refused.
            if (!r.Has(static_cast<int32_t>(std::min<uint32_t>(length, 0x7FFFFFFF)))) return false;
            const uint8_t* data = r.Here();
            const auto n = static_cast<int32_t>(length);
            switch (tag) {
            case kDetailFileMatch: {
                TFileMatch match;
                if (!match.Expand(data, n)) return false;
                break;
            }
            case kDetailSourceTypes:
            case kDetailTargetTypes:
                if (n % kTypeRecordSize != 0) return false;
                break;
            case kDetailScoreBonus:
                if (n < 2) return false;
                break;
            case kDetailDefaultExtension: {
                if (n < kExtensionRecordSize) return false;
                const auto len = static_cast<int16_t>(ReadLE16(data));
                if (len < 0 || len > kExtensionBytes) return false;
                break;
            }
            case kDetailCategory: {
                TResourceReader c(data, n);
                c.U16();
                CStr* name = c.Str();
                name->Release();
                break;
            }
            default:
                break;
            }
            r.Skip(n);
        }
    } catch (CException* e) {
        ReleaseCaught(e);
        return false;
    }
    return true;
}

// The resource starts with a class id and a count that hold for all its entries. For an entry come
// flags, category key, order, options, name and the size and bytes of its details. Entries read
// before the data end early are kept; the failure goes into loadErrors and does not reach the
// caller.
void CBaseTranslators::AddResourceData(const uint8_t* data, int32_t size,
                                       const std::string& where) {
    // Loaded alone (not from AddResourcesToList), the resource has its own category list.
    const bool ownCategories = categories == nullptr;
    if (ownCategories) categories = new std::vector<TCategory>;
    TResourceReader r(data, size);
    int32_t entry = 0;
    try {
        const uint32_t classId = r.U32();
        const auto count = static_cast<int16_t>(r.U16());
        if (count < 0) ThrowError(kStatusBadTranslatorResource);
        for (entry = 1; entry <= count; ++entry) {
            TTranslatorSpecHeader header;
            header.classId = classId;
            header.kindFlags = r.U16();
            header.categoryKey = r.U32();
            header.order = static_cast<int16_t>(r.U16());
            header.options = r.U16();
            CStr* name = r.Str();
            TReleaser<CStr> holdName{name};
            const auto d = static_cast<int16_t>(r.U16());
            if (d < 0 || !r.Has(d)) ThrowError(kStatusBadTranslatorResource);
            std::vector<uint8_t> details(r.Here(), r.Here() + d);
            r.Skip(d);
            // The reader already stands behind the details here, so a bad entry can be left out
            // and the next one read normally. Its number still counts in the messages, although it
            // gets no index in the list.
            if (!DetailsValid(details)) {
                loadErrors.push_back(where + ", entry " + std::to_string(entry) +
                                     ": details that do not fit; the entry is skipped");
                continue;
            }
            const int32_t index = AddTranslator(header, name);
            // The details go in before NoteCategory is called, since that looks for the category
            // block inside the stored entry.
            entries[static_cast<size_t>(index - 1)].details = std::move(details);
            NoteCategory(index);
            // Such an entry's translator may add further entries of its own through AddSubs. This
            // must happen while the category list is open, as AddTranslator throws without one. A
            // translator that throws here loses the rest of its additions, but its own entry stays
            // and loading goes on.
            if (header.kindFlags & kEntryAddSubs) {
                try {
                    TTempTranslator temp(this, index);
                    if (temp.Translator() && temp.Translator()->IsA(kCTranslatorClassTag))
                        static_cast<CTranslator*>(temp.Translator())->AddSubs();
                } catch (CException* e) {
                    ReleaseCaught(e);
                }
            }
        }
    } catch (CException* e) {
        ReleaseCaught(e);
        loadErrors.push_back(where + (entry > 0 ? ", entry " + std::to_string(entry) : "") +
                             ": the resource ends early; the rest is skipped");
    }
    if (ownCategories) FinishCategories();
}

// Appends an entry and returns its index, which is the new count. It works just during a load,
// while the category list is open. A null name is stored as an empty string, so that names and
// entries keep the same length; a new category key is noted with no namer yet.
int32_t CBaseTranslators::AddTranslator(const TTranslatorSpecHeader& header, const CStr* name) {
    if (categories == nullptr) ThrowError(kStatusBadTranslatorResource);
    TEntry e;
    e.header = header;
    entries.push_back(std::move(e));
    names.push_back(name ? CStr::Create(*name) : CStr::Create(nullptr, kStrEncoding8Bit));
    if (header.kindFlags & kEntryAlwaysAskCounted) ++alwaysAskCount;
    const int32_t index = TranslatorCount();
    if (std::none_of(categories->begin(), categories->end(),
                     [&](const TCategory& c) { return c.key == header.categoryKey; }))
        categories->push_back(TCategory{header.categoryKey, 0});
    return index;
}

// The first entry of a category that carries a category block becomes its namer, and later ones do
// not replace it. Outside a load, or for an entry without the block, nothing happens.
void CBaseTranslators::NoteCategory(int32_t index) {
    int32_t size = 0;
    if (categories == nullptr || FindDetail(index, kDetailCategory, &size) == nullptr) return;
    const uint32_t key = Header(index).categoryKey;
    for (TCategory& c : *categories)
        if (c.key == key && c.namer == 0) c.namer = index;
}

// Adds a tagged block at the end of the entry's details. If the tag is there already, the result
// is kStatusDetailPresent with nothing changed, or with replace the old block is taken out first.
// Pointers from an earlier FindDetail on this entry are not valid afterwards, because the bytes
// move.
int32_t CBaseTranslators::AddDetail(int32_t index, uint32_t tag, const void* data, int32_t size,
                                    bool replace) {
    if (index < 1 || index > TranslatorCount() || size < 0)
        ThrowError(kStatusBadTranslatorResource);
    std::vector<uint8_t>& details = entries[static_cast<size_t>(index - 1)].details;
    int32_t oldSize = 0;
    if (const uint8_t* old = FindDetail(index, tag, &oldSize)) {
        if (!replace) return kStatusDetailPresent;
        // Drops the old block: tag, packed length and data.
        const auto start = static_cast<size_t>(old - details.data()) - 4 -
                           static_cast<size_t>(PackedUInt32Size(static_cast<uint32_t>(oldSize)));
        // For ten bytes of data at offset 20 the length takes one byte, so the block starts at 20
        // - 4 - 1 = 15 and the bytes from 15 up to 30 go.
        details.erase(details.begin() + static_cast<std::ptrdiff_t>(start),
                      details.begin() + (old - details.data()) + oldSize);
    }
    WriteLE32(&details, tag);
    uint8_t packed[4];
    THandle h(packed);
    const int32_t n = h.WritePackedUInt32(static_cast<uint32_t>(size));
    details.insert(details.end(), packed, packed + n);
    const auto* bytes = static_cast<const uint8_t*>(data);
    details.insert(details.end(), bytes, bytes + size);
    return 0;
}

// Builds the category block as GetTextDetail and FinishCategories read it: two bytes of order,
// then the flattened name. An earlier block of the entry is replaced. The namer is noted just
// while a load is open.
void CBaseTranslators::AddCategory(int32_t index, int16_t order, const CStr* name) {
    std::vector<uint8_t> block;
    WriteLE16(&block, static_cast<uint16_t>(order));
    CStr* empty = name ? nullptr : CStr::Create(nullptr, kStrEncoding8Bit);
    const CStr* text = name ? name : empty;
    std::vector<uint8_t> flat(static_cast<size_t>(text->FlattenSize(0)));
    THandle h(flat.data());
    text->Flatten(&h, static_cast<int32_t>(flat.size()), 0);
    if (empty) empty->Release();
    block.insert(block.end(), flat.begin(), flat.end());
    AddDetail(index, kDetailCategory, block.data(), static_cast<int32_t>(block.size()), true);
    NoteCategory(index);
}

// Sorts the gathered categories, numbers them from one and writes the number and the namer into
// the entries. Taking the list out and setting the member to null ends the load, so a second call
// does nothing.
void CBaseTranslators::FinishCategories() {
    if (categories == nullptr) return;
    std::vector<TCategory> list = std::move(*categories);
    delete categories;
    categories = nullptr;
    auto categoryOf = [&](const TCategory& c, int16_t* order) -> CStr* {
        *order = 0;
        int32_t size = 0;
        const uint8_t* data = FindDetail(c.namer, kDetailCategory, &size);
        if (data == nullptr || size < 2) return nullptr;
        *order = static_cast<int16_t>(ReadLE16(data));
        TResourceReader r(data + 2, size - 2);
        try {
            return r.Str();
        } catch (CException* e) {
            ReleaseCaught(e);
            return nullptr;
        }
    };
    // Named categories come first, by order and then by name; unnamed ones follow in the order
    // they were loaded, which the stable sort keeps. With A unnamed, B of order 2 and C of order
    // 1, the numbers become C 1, B 2, A 3.
    std::stable_sort(list.begin(), list.end(), [&](const TCategory& a, const TCategory& b) {
        if ((a.namer != 0) != (b.namer != 0)) return a.namer != 0;
        if (a.namer == 0) return false;
        int16_t oa = 0, ob = 0;
        CStr* na = categoryOf(a, &oa);
        CStr* nb = categoryOf(b, &ob);
        bool before = oa < ob;
        if (oa == ob && na && nb)
            before = (na->Compare(*nb) & 0x2) != 0;
        else if (oa == ob)
            before = false;
        if (na) na->Release();
        if (nb) nb->Release();
        return before;
    });
    for (TEntry& e : entries) {
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i].key == e.header.categoryKey) {
                e.categoryNumber = static_cast<uint16_t>(i + 1);
                e.categoryNamer = static_cast<uint16_t>(list[i].namer);
                break;
            }
        }
    }
}

// ---- CBaseTranslators: access ----

const TTranslatorSpecHeader& CBaseTranslators::Header(int32_t index) const {
    // Throws for an index outside the list, while Name and the category getters answer null or
    // zero. Code that is unsure of an index should ask one of those first. The reference points
    // into the entry list and does not survive an added entry.
    if (index < 1 || index > TranslatorCount()) ThrowError(kStatusNoTranslatorForEntry);
    return entries[static_cast<size_t>(index - 1)].header;
}

uint16_t CBaseTranslators::CategoryNumber(int32_t index) const {
    return index >= 1 && index <= TranslatorCount()
               ? entries[static_cast<size_t>(index - 1)].categoryNumber
               : 0;
}

int32_t CBaseTranslators::CategoryNamer(int32_t index) const {
    return index >= 1 && index <= TranslatorCount()
               ? entries[static_cast<size_t>(index - 1)].categoryNamer
               : 0;
}

// Searches the entry's blocks from the start and returns a pointer into them, with the size in
// size. A missing tag gives null and -1, which tells it apart from a block that is present but
// empty. The pointer lasts until the entry's details change.
const uint8_t* CBaseTranslators::FindDetail(int32_t index, uint32_t tag, int32_t* size) const {
    *size = -1;
    if (index < 1 || index > TranslatorCount()) return nullptr;
    const std::vector<uint8_t>& details = entries[static_cast<size_t>(index - 1)].details;
    TResourceReader r(details.data(), static_cast<int32_t>(details.size()));
    try {
        while (r.Left() > 0) {
            const uint32_t t = r.U32();
            const uint32_t length = r.Packed();
            if (!r.Has(static_cast<int32_t>(std::min<uint32_t>(length, 0x7FFFFFFF)))) break;
            if (t == tag) {
                *size = static_cast<int32_t>(length);
                return r.Here();
            }
            r.Skip(static_cast<int32_t>(length));
        }
    } catch (CException* e) {
        ReleaseCaught(e);
    }
    return nullptr;
}

// Copies at most maxSize bytes and returns how many, so a result smaller than asked means a short
// block. A missing block gives -1, and the buffer stays as it was.
int32_t CBaseTranslators::GetDetail(int32_t index, uint32_t tag, void* buffer,
                                    int32_t maxSize) const {
    int32_t size = 0;
    const uint8_t* data = FindDetail(index, tag, &size);
    if (data == nullptr) return size;
    const int32_t n = std::min(size, maxSize);
    if (n > 0) std::memcpy(buffer, data, static_cast<size_t>(n));
    return n;
}

CStr* CBaseTranslators::GetTextDetail(int32_t index, uint32_t tag, CStr* out) const {
    int32_t size = 0;
    const uint8_t* data = FindDetail(index, tag, &size);
    if (data == nullptr) return out;
    TResourceReader r(data, size);
    // A category block has its two-byte order ahead of the name, which has to be passed over
    // before the text can be read.
    if (tag == kDetailCategory) r.Skip(2);
    CStr* text = r.Str();
    // With no string to fill, the caller gets a new one to release. Otherwise the text is copied
    // into the given string, and the temporary goes.
    if (out == nullptr) return text;
    *out = *text;
    text->Release();
    return out;
}

bool CBaseTranslators::GetFileMatch(int32_t index, TFileMatch* out) const {
    int32_t size = 0;
    const uint8_t* data = FindDetail(index, kDetailFileMatch, &size);
    return data != nullptr && out->Expand(data, size);
}

bool CBaseTranslators::GetDefaultExtension(int32_t index, TExtensionRecord* out) const {
    uint8_t record[kExtensionRecordSize];
    // A missing block (-1) and one that is too short fail by the same comparison, and the output
    // is left untouched.
    if (GetDetail(index, kDetailDefaultExtension, record, sizeof record) < kExtensionRecordSize)
        return false;
    out->length = static_cast<int16_t>(ReadLE16(record));
    std::memcpy(out->text, record + 2, kExtensionBytes);
    out->flags = record[14];
    return true;
}

const CStr* CBaseTranslators::Name(int32_t index) const {
    return index >= 1 && index <= TranslatorCount() ? names[static_cast<size_t>(index - 1)]
                                                    : nullptr;
}

// Adds a copy of the name to the value as a list element, so what the value held before stays. An
// unknown index adds nothing.
void CBaseTranslators::GetName(int32_t index, TValue* out) const {
    const CStr* name = Name(index);
    if (name == nullptr) return;
    CStr* copy = CStr::Create(*name);
    TValue v;
    v.Set(copy, kTypeCStr);
    copy->Release();
    out->AddToList(&v, true, true);
}

// Unpacks a block of type records, each a four-byte type and two bytes of flags, into pairs. The
// output is emptied first, so an entry without the block gives an empty list, which MatchOne
// treats as a case of its own.
void CBaseTranslators::ReadTypes(int32_t index, uint32_t tag,
                                 std::vector<std::pair<uint32_t, uint16_t>>* out) const {
    out->clear();
    int32_t size = 0;
    const uint8_t* data = FindDetail(index, tag, &size);
    for (int32_t at = 0; data && at + kTypeRecordSize <= size; at += kTypeRecordSize)
        out->emplace_back(ReadLE32(data + at), ReadLE16(data + at + 4));
}

// ---- translator objects ----

CObject* CBaseTranslators::GetTranslator(int32_t index) {
    // The cached object is handed over together with its reference and the cache is emptied, so a
    // nested call for the same index makes a second object instead of sharing the one in use. The
    // caller owes a FreeTranslator or a Release.
    if (cachedTranslator && index == cachedIndex) {
        CObject* t = cachedTranslator;
        cachedTranslator = nullptr;
        cachedIndex = 0;
        return t;
    }
    const uint32_t classId = Header(index).classId;
    // Class id zero marks an entry with no translator behind it; it can be listed under
    // kMatchAllowClassless, but nothing can be made for it.
    if (classId == 0 || gConstructorList == nullptr) return nullptr;
    TMessage message(classId, this, 0, 1, kElemTranslatorRegistry, 2, this,
                     kCBaseTranslatorsClassTag);
    CObject* made = gConstructorList->Construct(&message);
    // An object of another class is returned as it is, without index or registry, so callers test
    // the class before they cast. A registry that the object set for itself is left alone.
    if (made && made->IsA(kCTranslatorClassTag)) {
        auto* t = static_cast<CTranslator*>(made);
        t->SetIndex(index);
        if (t->Registry() == nullptr) t->SetRegistry(this);
    }
    return made;
}

// Takes over the caller's reference and keeps this one object for the next GetTranslator with the
// same index. Whatever was cached before is released, also when null is given back, so a null
// simply empties the cache.
void CBaseTranslators::FreeTranslator(CObject* translator, int32_t index) {
    if (cachedTranslator) cachedTranslator->Release();
    cachedTranslator = translator;
    cachedIndex = translator ? index : 0;
}

// Borrows a translator for a scope. The registry gets a reference for that time, because the
// translator has to be given back to it at the end. Index zero borrows nothing yet and leaves the
// choice to Set.
TTempTranslator::TTempTranslator(CBaseTranslators* owner, int32_t i) : registry(owner) {
    if (registry == nullptr) ThrowError(kStatusServiceMissing);
    registry->AddRef();
    if (i != 0) {
        try {
            translator = registry->GetTranslator(i);
        } catch (...) {
            // A constructor that throws is not followed by the destructor, so the reference taken
            // above has to be released here.
            registry->Release();
            throw;
        }
        index = i;
    }
}

TTempTranslator::~TTempTranslator() {
    registry->FreeTranslator(translator, index);
    registry->Release();
}

CObject* TTempTranslator::Set(int32_t i) {
    // The old translator goes back first, so asking for the same index again gets it straight from
    // the cache. The members are cleared before GetTranslator, which may throw; otherwise the
    // destructor would give the same object back a second time.
    registry->FreeTranslator(translator, index);
    translator = nullptr;
    index = 0;
    translator = registry->GetTranslator(i);
    index = i;
    return translator;
}

// The caller takes over the reference. The destructor then gives back null, which leaves the
// registry's cache empty.
CObject* TTempTranslator::Detach() {
    CObject* t = translator;
    translator = nullptr;
    index = 0;
    return t;
}

// ---- matching ----

bool CBaseTranslators::ExtensionMatch(const TTextBuffer* extension, const TFileMatch* match,
                                      int32_t* score) {
    // An entry that lists no extensions accepts any file here and leaves the score alone.
    if (match->extensionCount == 0) return true;
    bool significant = false;
    for (int i = 0; i < match->extensionCount; ++i) {
        if (match->extensions[i].flags & kExtensionSignificant) significant = true;
        if (extension && extension->Size() > 0 &&
            ExtensionText(match->extensions[i]).Equal(*extension, kEqualIgnoreCaseAndAccents)) {
            *score = kScoreExtension;
            return true;
        }
    }
    // Reached when no listed extension fitted. A significant extension costs 20 points, and this
    // holds for a file without an extension too: such a file is accepted, but with -20, so an
    // entry that does not insist on its extension ranks above it.
    if (significant) *score = kScoreSignificantMiss;
    return extension == nullptr || extension->Size() == 0;
}

// Looks in the source for one of the match's byte patterns; the first that fits decides. A source
// that cannot be opened or read counts as no match. The stream is shared between entries, so the
// position is set anew for each record.
bool CBaseTranslators::MagicMatches(TMatchParams* p, const TFileMatch& match) {
    TStream* stream = p->AcquireMBStream();
    if (stream == nullptr) return false;
    TReleaser<TStream> hold{stream};
    bool matched = false;
    try {
        const int32_t length = stream->EoF();
        for (int i = 0; i < match.magicCount && !matched; ++i) {
            const TMagicRecord& m = match.magic[i];
            int32_t at = 0;
            if (m.offset != 0) {
                // A negative offset counts from the end: with a length of 100, -4 gives position
                // 96. An offset further than the length, in either direction, skips the record
                // before a position outside the data could be formed.
                const int32_t distance = m.offset < 0 ? -int32_t{m.offset} : m.offset;
                if (distance > length) continue;
                at = m.offset < 0 ? length + m.offset : m.offset;
            }
            if (at + m.length > length) continue;
            uint8_t bytes[kMagicBytes];
            stream->SetPos(at);
            // A short read skips the record, so the comparison never runs over bytes that were not
            // filled in.
            if (stream->ReadMax(m.length, bytes) != m.length) continue;
            matched = std::memcmp(bytes, m.bytes, m.length) == 0;
        }
    } catch (CException* e) {
        ReleaseCaught(e);
        return false;
    }
    return matched;
}

// Decides whether one entry fits the parameters. Source and target are settled apart and both must
// hold; the required types and, with addToList, the list and the score come after. On success the
// flags shared with the entry and its types are added to what the parameters gather, so callers
// clear those before a fresh question.
bool CBaseTranslators::MatchOne(TMatchParams* p, int32_t index, bool addToList) {
    const TTranslatorSpecHeader& h = Header(index);
    const bool dialogMode = p->mode == 2 || p->mode == 3;
    if ((h.options & kEntryNeverInDialogs) && dialogMode) return false;
    if ((h.options & kEntryNotUntypedInDialogs) && p->targetTypes.Count() == 0 && dialogMode)
        return false;
    bool askTranslator = (h.kindFlags & (kEntryAlwaysAskCounted | kEntryAlwaysAsk)) != 0 ||
                         ((h.kindFlags & kEntryAskOutsideDialogs) && !dialogMode);
    // The source and target kinds that both sides know. If there is no common source kind, the
    // entry fits only when neither side names one; a source named by one side alone refuses it.
    // The target group follows the same rule.
    const uint16_t k = p->flags & h.kindFlags;
    bool sourceOk = false;
    bool targetOk = false;
    if (!(k & kMatchSourceGroup)) {
        if ((p->flags & kMatchSourceGroup) || (h.kindFlags & kMatchSourceGroup)) return false;
        sourceOk = true;
    }
    if (!(k & kMatchTargetGroup)) {
        if ((p->flags & kMatchTargetGroup) || (h.kindFlags & kMatchTargetGroup)) return false;
        targetOk = true;
    }
    // Hidden entries and entries without a class are left out unless the options ask for them.
    // Value2Translator asks for hidden ones, so an entry that is never offered in a list can still
    // be wanted by name or index.
    if ((h.kindFlags & kEntryOnlyWhenAllowed) && !(p->options & kMatchAllowHidden)) return false;
    if (h.classId == 0 && !(p->options & kMatchAllowClassless)) return false;

    std::vector<std::pair<uint32_t, uint16_t>> sourceTypes;
    ReadTypes(index, kDetailSourceTypes, &sourceTypes);
    int32_t s = 0;
    bool typeTest = false;
    bool fileTested = false;
    TFileMatch match;
    const bool hasMatch = GetFileMatch(index, &match);

    if (!sourceOk && (k & kMatchSourceFile)) {
        // With no file at hand yet, the entry is accepted on its flags alone; the extension and
        // magic tests need a real file.
        if (p->file == nullptr) {
            sourceOk = true;
        } else if (hasMatch) {
            fileTested = true;
            TTextBuffer extension;
            p->file->FileExtension(&extension);
            // The extension sets the score and the magic bytes adjust it. Magic bytes that fit
            // make up for a wrong extension, for instance 100 - 20 = 80 for a significant one that
            // was missed. Magic bytes that miss fail the test, unless the entry says that its
            // extension suffices.
            bool extMatch = ExtensionMatch(&extension, &match, &s);
            bool passed = true;
            if (match.magicCount > 0) {
                if (MagicMatches(p, match)) {
                    s += kScoreMagic;
                    extMatch = true;
                } else {
                    s -= kScoreMagicMissed;
                    if (!(h.options & kEntryExtensionSuffices)) passed = false;
                }
            }
            if (passed) sourceOk = extMatch;
        }
    }
    if (!sourceOk && (k & kMatchSourceTransfer)) {
        if (p->transfer == nullptr) {
            typeTest = true;
        } else if (!sourceTypes.empty()) {
            // Asks the channel for the entry's source types in their stored order and stops at the
            // first one it offers, so that order is a preference. Type zero takes any channel and
            // records no matched type. A refusal of one type moves on to the next; another error
            // status is thrown.
            for (const auto& [t, recordFlags] : sourceTypes) {
                if (t == 0) {
                    sourceOk = true;
                    break;
                }
                TXferRequest r;
                r.kind = kXferTypeInfo;
                r.type = t;
                const int32_t status = p->transfer->Request(&r);
                if (status == kStatusTypeNotOffered) continue;
                if (status < 0) ThrowError(status);
                // A type that the channel's translators make is not taken by an entry that
                // wants it from the channel itself.
                if ((r.info & kTypeInfoTranslator) && (recordFlags & kTypeRecordNotTranslated))
                    continue;
                p->matchedSourceType = t;
                sourceOk = true;
                break;
            }
        }
        // With no file and no type that fitted, the magic bytes are looked for in the channel's
        // own data, which AcquireMBStream requests as a stream.
        if (!sourceOk && p->file == nullptr) {
            fileTested = true;
            if (hasMatch && match.magicCount > 0 && MagicMatches(p, match)) {
                s += kScoreMagic;
                sourceOk = true;
            }
        }
    }
    if (k & (kMatchSourceValue | kMatchSourceToken)) typeTest = true;
    // The translator itself has the last word on a file or on channel content, and it is asked
    // just for entries that passed the cheaper tests, since making the object costs more. An entry
    // whose translator cannot be made is refused at this point.
    if (fileTested && askTranslator && sourceOk) {
        TTempTranslator temp(this, index);
        CObject* t = temp.Translator();
        sourceOk = t && t->IsA(kCTranslatorClassTag) &&
                   static_cast<CTranslator*>(t)->MatchOne(p, index, h.options, nullptr);
    }
    if (typeTest && !sourceOk) {
        // An entry that lists no source types takes any value or token. Otherwise the loops run to
        // their end, so with several fitting types the last one listed by the entry stays as the
        // matched type.
        if (sourceTypes.empty()) {
            sourceOk = true;
        } else {
            for (const auto& [t, recordFlags] : sourceTypes) {
                for (int32_t j = 0; j < p->sourceTypes.Count(); ++j) {
                    if (t == 0 || t == p->sourceTypes[j].type) {
                        p->matchedSourceType = t;
                        sourceOk = true;
                    }
                }
            }
        }
    }

    std::vector<std::pair<uint32_t, uint16_t>> targetTypes;
    ReadTypes(index, kDetailTargetTypes, &targetTypes);
    if (!targetOk && (k & (kMatchTargetFile | kMatchTargetObject | kMatchTargetToken))) {
        if (!targetTypes.empty()) {
            // With no target types wanted, an entry that lists some is accepted without recording
            // one. Otherwise the wanted types are tried in their order and the first that the
            // entry can make is recorded.
            if (p->targetTypes.Count() == 0) targetOk = true;
            for (int32_t j = 0; j < p->targetTypes.Count() && !targetOk; ++j) {
                for (const auto& [t, recordFlags] : targetTypes) {
                    if (t == 0 || t == p->targetTypes[j].type) {
                        p->matchedTargetType = t;
                        targetOk = true;
                        break;
                    }
                }
            }
        } else {
            // An entry that names no target types can serve a plain file target, provided no types
            // were asked for; an object or a token needs a type to be named.
            targetOk =
                !(k & (kMatchTargetObject | kMatchTargetToken)) && p->targetTypes.Count() == 0;
        }
    }
    if (k & (kMatchTargetKind | kMatchTargetKindTyped)) targetOk = true;
    if (!sourceOk || !targetOk) return false;

    // An entry passes if it makes a target type placed before the limit, or if it covers the
    // required types and makes something more. With targets X, Y, A, B, required A and B, and
    // limit 3, an entry making Y stands at position 2 and passes; one making just A and B is
    // refused, and one making A, B and C passes.
    if (p->requiredTypes && p->requiredTypes->Count() > 0) {
        const int32_t limit = (*p->requiredTypes)[0].index;
        int32_t found = 0;
        bool missing = false;
        bool acceptedAtOnce = false;
        for (const auto& [t, recordFlags] : targetTypes) {
            const int at = p->targetTypes.Find(t);
            if (at >= 0 && 1 <= at + 1 && at + 1 < limit) {
                acceptedAtOnce = true;
                break;
            }
            if (p->requiredTypes->Find(t) >= 0)
                ++found;
            else
                missing = true;
        }
        if (!acceptedAtOnce && !(found >= p->requiredTypes->Count() && missing)) return false;
    }

    if (addToList && (p->listMask & h.kindFlags) != 0) {
        // An entry with an empty name could not be shown to a user, so any mode above zero leaves
        // it out of the list.
        if (p->mode > 0 && Name(index) && Name(index)->IsEmpty()) return false;
        // Outside dialogs the list keeps just the best-scoring entries: scores of 50, 150 and 150
        // leave the last two, as a better score empties the list and an equal one joins it. Dialog
        // modes skip this and list whatever fits. The entry's own bonus is added before the
        // comparison.
        if (!dialogMode) {
            int16_t bonus = 0;
            if (GetDetail(index, kDetailScoreBonus, &bonus, sizeof bonus) >= 2) s += bonus;
            if (s < p->bestScore) return false;
            if (s > p->bestScore && p->matchList) p->matchList->clear();
            p->bestScore = static_cast<int16_t>(std::clamp<int32_t>(s, -32768, 32767));
        }
        if (p->matchList == nullptr) p->matchList = new std::vector<int32_t>;
        p->matchRegistry = this;
        p->matchList->push_back(index);
    }
    // Entries that were outscored have already returned, so they add neither flags nor types from
    // here on. The collected types carry the entry's index, or indexOverride when one is set, so
    // that the entry can be found again from a type.
    p->accumulatedFlags |= k;
    const auto overrideIndex = static_cast<int16_t>(p->indexOverride ? p->indexOverride : index);
    if (p->collectedSourceTypes)
        for (const auto& [t, recordFlags] : sourceTypes)
            p->collectedSourceTypes->AddType(TTypeInfo{t, recordFlags, overrideIndex});
    if (p->collectedTargetTypes) {
        for (const auto& [t, recordFlags] : targetTypes)
            p->collectedTargetTypes->AddType(TTypeInfo{
                t, static_cast<uint16_t>(recordFlags | kTypeInfoTranslator), overrideIndex});
        if (k & kMatchTargetKindTyped)
            p->collectedTargetTypes->AddType(
                TTypeInfo{0x67842, kTypeInfoTranslator, overrideIndex});
    }
    return true;
}

// Gives 1 for equal, 2 for a before b and 4 for a after b. The category number decides first, then
// the order, then the name; orders 2, 0 and 1 come out as 1, 2, 0.
uint16_t CBaseTranslators::CompareEntries(int32_t a, int32_t b) const {
    constexpr uint16_t kEqual = 1, kBefore = 2, kAfter = 4;
    const uint16_t ca = CategoryNumber(a), cb = CategoryNumber(b);
    if (ca != cb) return ca < cb ? kBefore : kAfter;
    const int16_t oa = Header(a).order, ob = Header(b).order;
    if (oa == ob) {
        const CStr* na = Name(a);
        const CStr* nb = Name(b);
        if (!na || !nb || na->Equal(*nb, 0)) return kEqual;
        return (na->Compare(*nb) & 0x4) ? kAfter : kBefore;
    }
    // Order 0 has one fixed place: last in its category.
    if (oa == 0) return kAfter;
    if (ob == 0) return kBefore;
    return oa < ob ? kBefore : kAfter;
}

// Matches entries and leaves the fitting ones, sorted, in the parameters. A list that is already
// there narrows the search to its entries and is used up; without one the whole registry is tried.
// The caller sets mode, listMask and bestScore beforehand. The old list is freed on the throwing
// path as well.
int32_t CBaseTranslators::Lookup(TMatchParams* p) {
    p->accumulatedFlags = 0;
    std::vector<int32_t>* old = p->matchList;
    p->matchList = nullptr;
    try {
        if (old) {
            for (const int32_t i : *old)
                if (i > 0) MatchOne(p, i, true);
        } else {
            for (int32_t i = 1; i <= TranslatorCount(); ++i)
                MatchOne(p, i, true);
        }
    } catch (...) {
        delete old;
        p->CloseMBStream();
        throw;
    }
    delete old;
    if (p->matchList && p->matchList->size() > 1) {
        std::stable_sort(p->matchList->begin(), p->matchList->end(),
                         [&](int32_t a, int32_t b) { return CompareEntries(a, b) == 2; });
        // Mode 2 puts a zero between groups with different category namers: entries 4 and 7 named
        // by 4, then 9 named by 9, become 4, 7, 0, 9. Code that walks the list must pass over
        // these zeros, and the returned count includes them.
        if (p->mode == 2) {
            std::vector<int32_t> withSeparators;
            int32_t lastNamer = 0;
            for (const int32_t i : *p->matchList) {
                const int32_t namer = CategoryNamer(i);
                if (lastNamer != 0 && namer != lastNamer) withSeparators.push_back(0);
                lastNamer = namer;
                withSeparators.push_back(i);
            }
            *p->matchList = std::move(withSeparators);
        }
    }
    p->CloseMBStream();
    return p->matchList ? static_cast<int32_t>(p->matchList->size()) : 0;
}

// Turns a wanted entry, given by index or by name, into an index. With parameters the entry must
// also match them; without, the name or index alone decides. Names are compared without regard to
// case and accents, and the first entry that fits wins.
int32_t CBaseTranslators::Value2Translator(const TValue* value, TMatchParams* p,
                                           const std::vector<int32_t>* within) {
    if (p) {
        p->options = kMatchAllowHidden;
        p->accumulatedFlags = 0;
    }
    auto inWithin = [&](int32_t i) {
        return within == nullptr || std::find(within->begin(), within->end(), i) != within->end();
    };
    int32_t result = 0;
    for (;;) {
        if (value->Type() == kTypeTranslatorIndex) {
            result = static_cast<int32_t>(static_cast<int16_t>(value->payload & 0xFFFF));
            // A negative result says that the entry exists but did not match and has no class: -5
            // stands for entry 5. LookupForChoice uses this to tell an unusable wish from an
            // unknown one. A zero means there is nothing to report.
            if (result > 0 && p && !MatchOne(p, result, false))
                result = ((p->options & kMatchAllowClassless) || Header(result).classId != 0)
                             ? 0
                             : -result;
            if (result != 0 && !inWithin(result)) result = 0;
        } else {
            CStr* name = value->AcquireStr();
            TReleaser<CStr> hold{name};
            for (int32_t i = 1; name && i <= TranslatorCount() && result == 0; ++i) {
                const CStr* n = Name(i);
                if (n && n->Equal(*name, kEqualIgnoreCaseAndAccents) &&
                    (p == nullptr || MatchOne(p, i, false)) && inWithin(i))
                    result = i;
            }
        }
        // The search runs again just when a further source was added, which MoreSources does at
        // most once for the same parameters.
        if (p == nullptr || result != 0 || !p->MoreSources(false)) break;
    }
    if (p) p->CloseMBStream();
    return result;
}

// Tries the wanted entry first and returns its index if it fits. Otherwise it returns zero and
// leaves the alternatives in the match list, with their count and the fitting prompt in found.
// Find and CanExport both go through here, so offering an export and doing it rest on the same
// test.
int32_t CBaseTranslators::LookupForChoice(const TValue* wanted, TMatchParams* p,
                                          TChoiceLookup* found) {
    found->unusable = false;
    if (wanted) {
        p->mode = 0;
        p->matchedSourceType = p->matchedTargetType = 0;
        p->accumulatedFlags = 0;
        p->bestScore = -32768;
        const int32_t i = Value2Translator(wanted, p, nullptr);
        if (i > 0) return i;
        if (i < 0) {
            found->unusable = true;
            found->promptIndex = kPromptWanted;
        } else if (found->promptIndex == 0) {
            found->promptIndex = kPromptNoneWanted;
        }
    } else if (found->promptIndex == 0) {
        found->promptIndex = kPromptWanted;
    }
    // Starts afresh, because the attempt above changed the options, flags and matched types. The
    // score begins at the lowest 16-bit value, so the first fitting entry is accepted even with a
    // negative score, and the old list is removed so that the whole registry is searched.
    p->MoreSources(false);
    p->listMask = 0xFFFF;
    p->mode = 1;
    p->options = 0;
    p->matchedSourceType = p->matchedTargetType = 0;
    p->accumulatedFlags = 0;
    p->bestScore = -32768;
    delete p->matchList;
    p->matchList = nullptr;
    found->count = Lookup(p);
    found->firstFound = found->count > 0;
    // When the wish was unusable and nothing else fits, hidden entries are let in for a second
    // try. The first lookup left no list behind, so this one again goes through the whole
    // registry. firstFound stays false, and Find then asks even about a single result.
    if (found->count < 1 && found->unusable) {
        p->options |= kMatchAllowHidden;
        found->promptIndex = kPromptUnusable;
        p->listMask = 0xFFFF;
        p->bestScore = -32768;
        found->count = Lookup(p);
    }
    return 0;
}

// Settles on one entry: the wanted one if it fits, else the single or first candidate, else the
// one the user picks. With bit 0x01 in findFlags, finding nothing returns zero; otherwise it
// throws kStatusNoTranslatorFound. The given record carries the question and its answer; without
// one a temporary record is used and released.
int32_t CBaseTranslators::Find(const TValue* wanted, TMatchParams* p, CObject* parent,
                               TRecord* givenRecord, int16_t promptIndex, int16_t promptList,
                               CObject*, uint32_t dialogId, uint16_t findFlags) {
    TRecord* record = givenRecord ? givenRecord : new TRecord(0);
    struct TRecordHold {
        TRecord* r;
        bool own;
        ~TRecordHold() {
            if (own) r->Release();
        }
    } holdRecord{record, givenRecord == nullptr};
    TChoiceLookup found;
    found.promptIndex = promptIndex;
    if (const int32_t i = LookupForChoice(wanted, p, &found); i > 0) return i;
    const int32_t n = found.count;
    const bool unusable = found.unusable;
    const bool firstFound = found.firstFound;
    promptIndex = found.promptIndex;
    if (n < 1) {
        if (findFlags & 0x01) return 0;
        ThrowError(kStatusNoTranslatorFound);
    }
    int32_t index = 0;
    const int16_t suppression = gApplication ? gApplication->DialogSuppression() : 32;
    // A single candidate is taken unasked when nothing particular was wanted, or when the wanted
    // entry was unusable and the ordinary search found this one. If an unknown or unfitting format
    // was asked for, the user sees the substitute first.
    if ((n == 1 && (wanted == nullptr || (unusable && firstFound))) ||
        suppression > kSuppressDialogsAbove) {
        index = (*p->matchList)[0];
    } else {
        if (dialogId == 0) dialogId = kDialogChooseTranslator;
        CStr* prompt = nullptr;
        try {
            prompt = ResGetString(promptList ? promptList : kStrListTranslatorPrompts,
                                  int32_t{promptIndex}, static_cast<CStr*>(nullptr),
                                  static_cast<CDomain*>(nullptr));
        } catch (CException* e) {
            ReleaseCaught(e);
        }
        if (prompt == nullptr) prompt = CStr::Create(nullptr, kStrEncoding8Bit);
        TReleaser<CStr> holdPrompt{prompt};
        if (wanted) {
            // A wanted entry given by its index shows by its name; a value that makes no text
            // leaves the prompt as it is rather than ending the choice unseen.
            CStr* w = nullptr;
            if (wanted->Type() == kTypeTranslatorIndex) {
                const auto i = static_cast<int32_t>(static_cast<int16_t>(wanted->payload & 0xFFFF));
                const CStr* name = i >= 1 && i <= TranslatorCount() ? Name(i) : nullptr;
                if (name) w = new CStr(*name);
            } else {
                try {
                    w = wanted->AcquireStr();
                } catch (CException* e) {
                    ReleaseCaught(e);
                }
            }
            if (w) {
                prompt->ReplaceParam(w, 0);
                w->Release();
            }
        }
        // What is translated, by name: the file's, else the channel's, else the token's.
        CStr* fileName = p->file ? p->file->FileName(nullptr) : nullptr;
        if (fileName) {
            prompt->ReplaceParam(fileName, 1);
            fileName->Release();
        } else {
            TValue name;
            try {
                if (p->transfer) p->transfer->GetProperty(kPropElementName, &name, nullptr, false);
                if (name.IsEmpty() && p->sourceToken &&
                    (TToken::IsToken(p->sourceToken) || TToken::IsTokenList(p->sourceToken)))
                    static_cast<const TToken*>(p->sourceToken)
                        ->GetProperty(kPropElementName, &name, 0, false);
            } catch (CException* e) {
                ReleaseCaught(e);
            }
            VHReplaceStrParam(prompt, &name, 1, true);
        }
        TValue promptValue;
        promptValue.Set(prompt, kTypeCStr);
        record->SetElement(kElemChoicePrompt, &promptValue, true);
        // The choices go in with the same order and length as the match list, which is what lets
        // the answer, a position counted from one, be turned back into an entry below.
        TValueList choices(static_cast<int>(p->matchList->size()), false);
        for (const int32_t i : *p->matchList) {
            TValue v(kTypeTranslatorIndex, static_cast<uint32_t>(static_cast<uint16_t>(i)));
            choices.AddElement(&v, true);
        }
        record->SetElement(kElemChoiceList, &choices, true);
        // The element takes the position chosen; the wanted entry a caller's record may hold
        // under the same tag is no position.
        record->DeleteElement(kElemChoicePosition);
        try {
            TValue preference;
            if (gApplication && gApplication->GetPropertyPreference(dialogId, &preference) == 0 &&
                !preference.IsEmpty()) {
                // The last choice is preselected if it is still among the candidates. It is
                // limited to the match list, and a failure to read it leaves the dialog without a
                // preselection.
                const int32_t i = Value2Translator(&preference, nullptr, p->matchList);
                const auto at = std::find(p->matchList->begin(), p->matchList->end(), i);
                if (i > 0 && at != p->matchList->end()) {
                    TValue position(kTypeIndex,
                                    static_cast<uint32_t>(at - p->matchList->begin() + 1));
                    record->SetElement(kElemChoicePosition, &position, true);
                }
            }
        } catch (CException* e) {
            ReleaseCaught(e);
        }
        try {
            if (gApplication == nullptr) Cancel();
            gApplication->AskUser(dialogId, parent, record);
        } catch (CException* e) {
            // A cancelled dialog is reported as no translator found, after the caught exception is
            // released; other exceptions pass through unchanged.
            const bool cancelled = e->IsA(kCCancelExceptionClassTag);
            if (!cancelled) throw;
            e->Release();
            ThrowError(kStatusNoTranslatorFound);
        }
        TValue* chosen = nullptr;
        try {
            chosen = record->LookupElement(kElemChoicePosition, kTypeIndex, nullptr);
        } catch (CException* e) {
            ReleaseCaught(e); // an answer that is no position chose nothing
        }
        if (chosen == nullptr) ThrowError(kStatusNoTranslatorFound);
        const int32_t position = chosen->GetIndex();
        chosen->Release();
        // The answer comes from the record, so it is checked before it is used to index the list.
        if (position < 1 || position > static_cast<int32_t>(p->matchList->size()))
            ThrowError(kStatusNoTranslatorFound);
        index = (*p->matchList)[static_cast<size_t>(position - 1)];
        if (gApplication && Name(index)) {
            // The choice is remembered by name. Indices follow the loading order and may change
            // when the list is rebuilt, while Value2Translator can find the name again.
            TValue name;
            GetName(index, &name);
            gApplication->SetPropertyPreference(dialogId, &name);
        }
    }
    // The lookup tried many entries, and their flags and matched types are still mixed in the
    // parameters. Matching the chosen entry once more on cleared fields leaves just its own
    // values, which Translate puts into the message.
    p->matchedSourceType = p->matchedTargetType = 0;
    p->accumulatedFlags = 0;
    MatchOne(p, index, false);
    p->CloseMBStream();
    return index;
}

// Adds what was matched to the message and sends it to the entry's translator, whose status is
// returned. With alreadyMatched the caller vouches that the parameters hold the result of matching
// this very index, as they do after Find; otherwise the match is made here and a misfit gives
// kStatusNoTranslatorForEntry.
int32_t CBaseTranslators::Translate(TMatchParams* p, int32_t index, TMessage* message,
                                    bool alreadyMatched) {
    if (!alreadyMatched) {
        p->mode = 0;
        p->options = kMatchAllowHidden;
        p->matchedSourceType = p->matchedTargetType = 0;
        p->accumulatedFlags = 0;
        if (!MatchOne(p, index, false)) return kStatusNoTranslatorForEntry;
    }
    // The stream opened for the magic bytes is let go before the translator starts work on the
    // same source.
    p->CloseMBStream();
    TTempTranslator temp(this, index);
    CObject* translator = temp.Translator();
    if (translator == nullptr) return kStatusNoTranslatorForEntry;
    message->AppendMessage(2, kElemTranslatorIndex, kEncode32, kTypeIndex,
                           static_cast<uint32_t>(index), kElemTranslateFlags, kEncode32,
                           kTypeUInt16, static_cast<uint32_t>(p->accumulatedFlags));
    // A matched type of zero, left by an untyped match or a wildcard, is not sent, so the
    // translator has to cope without these elements. Sources and targets go in only if the
    // matching agreed on their kind and they are really there.
    if (p->matchedSourceType)
        message->AppendMessage(1, kElemTranslateSourceType, kEncode32, kTypeTag,
                               p->matchedSourceType);
    if (p->matchedTargetType)
        message->AppendMessage(1, kElemTranslateTargetType, kEncode32, kTypeTag,
                               p->matchedTargetType);
    if ((p->accumulatedFlags & kMatchSourceTransfer) && p->transfer)
        message->AppendMessage(1, kElemTranslateTransfer, kEncodeObject, p->transfer, 0u);
    if ((p->accumulatedFlags & kMatchSourceToken) && p->sourceToken)
        message->AppendMessage(1, kElemTranslateSourceToken, kEncodeCopy, p->sourceToken);
    if ((p->accumulatedFlags & kMatchTargetFile) && p->targetFile)
        message->AppendMessage(1, kElemTranslateTargetFile, kEncodeCopy, p->targetFile);
    if ((p->accumulatedFlags & kMatchTargetObject) && p->targetObject)
        message->AppendMessage(1, kElemTranslateTargetObject, kEncodeObject, p->targetObject, 0u);
    if ((p->accumulatedFlags & kMatchTargetToken) && p->targetToken)
        message->AppendMessage(1, kElemTranslateTargetToken, kEncodeCopy, p->targetToken);
    return translator->Message(message);
}

// Passes the dialog's notice on to the entry's translator. Zero and negative indices, such as a
// separator's, and objects that are no CTranslator answer zero.
uint16_t CBaseTranslators::SelectedByUser(int32_t index, bool selected, CObject* dialog,
                                          uint32_t changedProperty, const TRecord* record,
                                          const TMatchParams* params) {
    if (index < 1) return 0;
    TTempTranslator temp(this, index);
    CObject* t = temp.Translator();
    if (t == nullptr || !t->IsA(kCTranslatorClassTag)) return 0;
    return static_cast<CTranslator*>(t)->SelectedByUser(selected, dialog, changedProperty, record,
                                                        params);
}

void CBaseTranslators::OptionsDialog(int32_t index, TRecord* record) {
    if (index < 1) return;
    TTempTranslator temp(this, index);
    CObject* t = temp.Translator();
    if (t && t->IsA(kCTranslatorClassTag)) static_cast<CTranslator*>(t)->OptionsDialog(record);
}

// ---- CTranslators ----

CTranslators::CTranslators() : CBaseTranslators(nullptr) {
    AddResourcesToList(kResTypeTranslators);
}

// Makes an empty list and reads no resources; the flag's value is not used, it just picks this
// constructor.
CTranslators::CTranslators(bool) : CBaseTranslators(nullptr) {}

CTranslators::~CTranslators() {
    for (CStr* s : stationery)
        s->Release();
}

// The returned pointer carries no reference for the caller. With noCreate the answer is null as
// long as no list was made, so the question never starts a load.
CTranslators* CTranslators::List(bool noCreate) {
    if (sTranslators == nullptr && !noCreate) {
        auto* made = new CTranslators;
        // Loading runs translators' code before the shared pointer is set, so a list may have been
        // made in the meantime; it is released in favour of this one.
        if (sTranslators) sTranslators->Release();
        sTranslators = made;
    }
    return sTranslators;
}

void CTranslators::ReleaseInstance() {
    // The shared pointer is cleared before the release, so code that runs while the list is
    // destroyed finds no list through it.
    CTranslators* t = sTranslators;
    sTranslators = nullptr;
    if (t) t->Release();
}

// Takes over the caller's reference on the new list and hands back the old one with its reference,
// which the caller then has to release or put back.
CTranslators* CTranslators::ReplaceInstance(CTranslators* registry) {
    CTranslators* old = sTranslators;
    sTranslators = registry;
    return old;
}

// Loads the list anew from the resources present now. The entries are numbered again, so indices
// and match lists from before must not be used with it. The stationery extensions are dropped too
// and gathered again at the next question.
void CTranslators::RebuildList() {
    ClearEntries();
    for (CStr* s : stationery)
        s->Release();
    stationery.clear();
    stationeryBuilt = false;
    AddResourcesToList(kResTypeTranslators);
}

bool CTranslators::ExtensionIsStationary(const TTextBuffer* extension) {
    // The extensions marked as stationery are collected at the first question, from file matches
    // and default extensions alike, and kept until RebuildList. Extensions that differ just in
    // case or accents count once; the string of such a duplicate is released at once, the others
    // belong to the list.
    if (!stationeryBuilt) {
        stationeryBuilt = true;
        auto add = [&](const TExtensionRecord& r) {
            if (!(r.flags & kExtensionStationery) || r.length <= 0) return;
            CStr* text = ExtensionStr(r);
            for (CStr* s : stationery) {
                if (s->Equal(*text, kEqualIgnoreCaseAndAccents)) {
                    text->Release();
                    return;
                }
            }
            stationery.push_back(text);
        };
        for (int32_t i = 1; i <= TranslatorCount(); ++i) {
            TFileMatch match;
            if (GetFileMatch(i, &match))
                for (int e = 0; e < match.extensionCount; ++e)
                    add(match.extensions[e]);
            TExtensionRecord r{};
            if (GetDefaultExtension(i, &r)) add(r);
        }
    }
    if (extension == nullptr || extension->Size() == 0) return false;
    for (CStr* s : stationery) {
        TTextBuffer t;
        t.SetText(s->ToUTF16());
        if (t.Equal(*extension, kEqualIgnoreCaseAndAccents)) return true;
    }
    return false;
}

// ---- file-type descriptions ----

int32_t ReadFileTypeDescriptions(const uint8_t* data, int32_t size, TBuffer* types, CStr* filter,
                                 CStr* extensions, CStr* defaultExtension) {
    // Read whole first, so that a resource that does not fit adds nothing.
    struct TEntry {
        // Plain pointers that releaseAll lets go on both ways out. The entry is stored as soon as
        // its description is read, so a failure in the codes or patterns still finds it; patterns
        // is null until then.
        CStr* description;
        std::vector<uint32_t> codes;
        CStr* patterns;
    };
    std::vector<TEntry> read;
    CStr* defaultText = nullptr;
    auto releaseAll = [&] {
        for (TEntry& e : read) {
            if (e.description) e.description->Release();
            if (e.patterns) e.patterns->Release();
        }
        if (defaultText) defaultText->Release();
    };
    try {
        TResourceReader r(data, size);
        const auto count = static_cast<int16_t>(r.U16());
        if (count < 0) ThrowError(kStatusBadTranslatorResource);
        for (int16_t i = 0; i < count; ++i) {
            TEntry e{r.Str(), {}, nullptr};
            read.push_back(e);
            const auto k = static_cast<int16_t>(r.U16());
            // The codes take four bytes each, so a count of 3 needs 12 bytes. Checking them
            // together catches a wrong count before the first code is stored.
            if (k < 0 || !r.Has(4 * int32_t{k})) ThrowError(kStatusBadTranslatorResource);
            for (int16_t j = 0; j < k; ++j)
                read.back().codes.push_back(r.U32());
            read.back().patterns = r.Str();
        }
        // The default extension is an optional tail: it is read if bytes remain and the caller has
        // none yet, so the first resource that supplies one wins.
        if (defaultExtension && defaultExtension->IsEmpty() && r.Left() > 0) defaultText = r.Str();
    } catch (CException* e) {
        ReleaseCaught(e);
        releaseAll();
        return -1;
    }
    // Nothing can fail on the format any more, so the outputs are filled now. Filter text takes
    // the same paired form as in GetFileFilter, and the codes go into the buffer as four raw bytes
    // each, behind what is there.
    for (TEntry& e : read) {
        if (filter) {
            filter->Concat(*e.description);
            std::u16string tail = u" (" + e.patterns->ToUTF16() + u")";
            tail.push_back(u'\0');
            tail += e.patterns->ToUTF16();
            tail.push_back(u'\0');
            AppendUnits(filter, tail);
        }
        if (types) {
            for (const uint32_t code : e.codes) {
                const int32_t at = types->Size();
                types->SetSize(at + 4);
                std::memcpy(types->Data() + at, &code, 4);
            }
        }
        if (extensions && !e.patterns->IsEmpty()) {
            if (!extensions->IsEmpty()) AppendUnits(extensions, u";");
            extensions->Concat(*e.patterns);
        }
    }
    if (defaultText) *defaultExtension = *defaultText;
    const auto n = static_cast<int32_t>(read.size());
    releaseAll();
    return n;
}

// Goes through the listed resources and returns the number of descriptions read. A resource that
// cannot be loaded, is empty or does not fit is passed over, and the others still count; a result
// of -1 is not added to the total.
int32_t GetFileTypesFromRes(const TResSpec* specs, int32_t count, TBuffer* types, CStr* filter,
                            CStr* extensions, CStr* defaultExtension) {
    int32_t total = 0;
    for (int32_t i = 0; i < count; ++i) {
        RItem item;
        try {
            item.New(kResTypeFileTypeDescriptions, specs[i]);
        } catch (CException* e) {
            ReleaseCaught(e);
            continue;
        }
        const int32_t size = item.Size();
        if (item.IsEmpty() || size <= 0) continue;
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        item.Record()->Read(0, bytes.data(), size);
        const int32_t n = ReadFileTypeDescriptions(bytes.data(), size, types, filter, extensions,
                                                   defaultExtension);
        if (n > 0) total += n;
    }
    return total;
}

namespace {

// An export's parameters: what the token names, into a file.
void PrepareExport(TMatchParams* p, const TToken* source) {
    // The token must be in place before GetMatchInfo, which reads the source types from it. The
    // parameters own the new value and release it in their destructor.
    p->flags = kMatchSourceToken | kMatchTargetFile;
    p->sourceToken = new TValue(*source);
    p->GetMatchInfo();
    p->MoreSources(false);
}

} // namespace

// Tells whether at least one entry could write the source to a file, without asking the user or
// changing the message. The message may be null; if it names a wanted format, that one is tried
// first, and another fitting entry is enough as well.
bool CTranslators::CanExport(const TToken* source, TMessage* message) {
    TMatchParams p;
    PrepareExport(&p, source);
    TValue* wanted = message ? message->LookupElement(kElemChoicePosition) : nullptr;
    TReleaser<TValue> holdWanted{wanted};
    TChoiceLookup found;
    const int32_t at = LookupForChoice(wanted, &p, &found);
    p.CloseMBStream();
    return at > 0 || found.count > 0;
}

// Gets a target file, from the message or by asking, then settles on a translator and runs it.
// Failure of any step is thrown, including a negative status from the translator. The same message
// serves as the dialog's record, as the record for Find and as the message to the translator.
void CTranslators::ExportToFile(const TToken* source, CObject* parent, TMessage* message) {
    // Asking for a file that no format could then be written in would only end in failure;
    // the question whether File > Export… is offered makes this same test.
    if (!CanExport(source, message)) ThrowError(kStatusNoTranslatorFound);
    TMatchParams p;
    TValue* target = message->LookupElement(kElemExportTargetFile);
    if (target == nullptr) {
        if (gApplication == nullptr) Cancel();
        // The question offers what is exported, and the formats that take it. Parts of one
        // object are one item, in a record of their own: a list there would be several items.
        if (TToken::IsTokenList(source)) {
            TRecord item(0);
            item.SetElement(kElemExportItem, const_cast<TToken*>(source), true);
            TValueList listed(1, false);
            listed.AddElement(&item, true);
            message->SetElement(kElemExportItems, &listed, true);
        } else {
            message->SetElement(kElemExportItems, const_cast<TToken*>(source), true);
        }
        gApplication->AskUser(kDialogExportTarget, parent, message);
        target = message->LookupElement(kElemExportTargetFile);
        if (target == nullptr) ThrowError(kStatusNoTargetFile);
    }
    if (target->Type() != kFileSpecValueType) {
        // The reference from the lookup is still held here and has not passed to the parameters
        // yet, so it is released before the throw.
        target->Release();
        ThrowError(kStatusNoTargetFile);
    }
    p.targetFile = target; // the reference passes to the parameters
    PrepareExport(&p, source);
    // Looked up after the question about the target file, so a format that its dialog put into the
    // message is honoured. Find removes the element under this tag before its own dialog, while
    // the value itself stays alive through the holder.
    TValue* wanted = message->LookupElement(kElemChoicePosition);
    TReleaser<TValue> holdWanted{wanted};
    const int32_t index =
        Find(wanted, &p, parent, message, wanted ? kPromptExportWanted : kPromptExportAny,
             kStrListTranslatorPrompts, nullptr, 0, 0);
    const uint32_t tag = message->MessageTag();
    // The translator receives the caller's message under the translate tag. The old tag is put
    // back on both the normal and the throwing path, so the caller finds its message under the tag
    // it had.
    message->SetMessageTag(kMsgTranslate);
    int32_t status;
    try {
        // Find has just matched this index against the same parameters, so the match is not
        // repeated.
        status = Translate(&p, index, message, true);
    } catch (...) {
        message->SetMessageTag(tag);
        throw;
    }
    message->SetMessageTag(tag);
    if (status < 0) ThrowError(status);
}

namespace {

// Lets the registry go when the application quits; stays for a later start in the process.
class TReleaseTranslatorsAtQuit : public Sorvex::TStartupAction {
public:
    TReleaseTranslatorsAtQuit() : TStartupAction(true) {}
    bool DoShutdown(bool) override {
        // Asks without creating, so that quitting does not load the whole list just to release it.
        // The result tells whether there was something to let go.
        if (CTranslators::List(true) == nullptr) return false;
        CTranslators::ReleaseInstance();
        return true;
    }
} sReleaseTranslatorsAtQuit;

// An extension that ends takes its translators out of the list.
const struct TTranslatorListRebuildInstaller {
    TTranslatorListRebuildInstaller() {
        CQuib::SetTranslatorListRebuild([] {
            // A list that was never made needs no rebuilding; it will read the resources present
            // when it is first asked for.
            if (CTranslators* list = CTranslators::List(true)) list->RebuildList();
        });
    }
} sTranslatorListRebuildInstaller;

// Selections export what they name through the registry.
const struct TSelectionExportInstaller {
    TSelectionExportInstaller() {
        SetSelectionExport([](const TToken* source, CObject* parent, TMessage* message) {
            // Here the list may be created, since an export is a real use of it. A null list
            // leaves the export undone without an error.
            if (CTranslators* list = CTranslators::List())
                list->ExportToFile(source, parent, message);
        });
        SetSelectionExportAvailable([](const TToken* source, TMessage* message) {
            // A menu's question is answered: what fails on the way offers nothing.
            try {
                CTranslators* list = CTranslators::List();
                return list && list->CanExport(source, message);
            } catch (CException* e) {
                ReleaseCaught(e);
                return false;
            }
        });
    }
} sSelectionExportInstaller;

} // namespace
