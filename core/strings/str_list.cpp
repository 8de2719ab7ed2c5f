/*
 * Keeps strings as packed variable-size elements, laid out as an optional four-byte use count, an
 * optional access-key byte, an encoding word unless the list is UTF-16, and then the text.
 * BuildData and WriteStr produce this layout and ParseElement takes it apart, so a change of
 * layout must reach these, DataSize and SwapStoredHeaders together. Comparing, hashing and
 * searching work on the element bytes in place through the script manager. In counted lists a
 * string starts with one use, and the slot that loses its last use is freed for InsertInOrder to
 * refill. Sorted lists depend on kListOrderSettled, which is cleared when a text changes and
 * restored by an ordered insertion. The methods taking a TValue convert it to a string and call
 * the same operations.
 */
#include "core/strings/str_list.h"

#include "core/strings/access_key_str.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/lists/list_companions.h"
#include "core/strings/program_strings.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/kernel/value.h"
#include "core/kernel/script_services.h"

#include <algorithm>
#include <cstring>

TClass CStrList::sClass(kCStrListClassTag, kCVarListClassTag, 0, &CStrList::RegisterClass);

namespace {

// Must agree with CountBytes(), which answers 4 for a counted list and 0 otherwise; the count is
// copied as an int32_t of this size.
constexpr int32_t kStrCountBytes = 4;
constexpr int32_t kEncodingBytes = 2;

CObject* MakeStrList(const RItem& item, TClassInstanceSize size) {
    return new CStrList(item, size);
}

// Counted lists also get kListReuseSlots, because DeleteAt leaves a freed slot in them instead of
// removing the element, and InsertInOrder looks for such slots only under that flag.
uint16_t ListFlagsFor(uint16_t options) {
    return (options & kStrListUseCounts) ? static_cast<uint16_t>(options | kListReuseSlots)
                                         : options;
}

// String positions count from 1: with n = 10 and m = 4 the tail starts at 7 and covers 7 to 10. An
// empty suffix never matches, so the caller never strips an ending of no length.
bool EndsWith(const CStr& s, const CStr& suffix, uint16_t options) {
    const int32_t n = s.Len(), m = suffix.Len();
    if (m == 0 || m > n) return false;
    CStr tail;
    tail.Copy(s, n - m + 1, m);
    return tail.Equal(suffix, options);
}

// The copy texts with their parameters filled.
CStr* FillCopyText(int32_t which, const CStr* name, const CStr* number) {
    // The caller owns the returned string. MakeCloneName passes null parameters to get the texts
    // it looks for as endings, and real ones to build candidate names.
    CStr* t = AcquireProgramString(kStringListGeneric, which);
    TReplRslt where;
    t->ReplaceParam(name, 0, &where);
    t->ReplaceParam(number, 1, &where);
    return t;
}

} // namespace

void CStrList::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CStrList), &MakeStrList);
}

CStrList::CStrList() : CVarList(nullptr, 0, 0, 0, 0) {}

CStrList::CStrList(const RItem& item, TClassInstanceSize size) : CVarList(item, size) {}

CStrList::CStrList(const CObject* owner, int32_t capacity, int16_t sizeHint)
    : CVarList(owner, capacity, sizeHint, 0, 0) {}

CStrList::CStrList(const CObject* owner, int32_t capacity, int16_t sizeHint, uint16_t options)
    : CVarList(owner, capacity, sizeHint, ListFlagsFor(options), 0) {}

// ---- element layout ----

void CStrList::SwapStoredHeaders() {
    for (int32_t i = 1; i <= Count(); ++i) {
        uint32_t size = 0;
        // An element without an address is skipped; one too short for its next field is left from
        // that field on, so no swap reaches past its end.
        uint8_t* p = RawAddress(i, &size, true);
        if (!p) continue;
        auto rest = static_cast<int32_t>(size);
        if (CountBytes() > 0) {
            if (rest < CountBytes()) continue;
            std::reverse(p, p + CountBytes());
            p += CountBytes();
            rest -= CountBytes();
        }
        // The access key is a single byte and has no byte order, so it is stepped over.
        if (ListFlags() & kStrListAccessKeys) {
            if (rest < 1) continue;
            ++p;
            --rest;
        }
        bool twoByte = (ListFlags() & kStrListUTF16) != 0;
        if (!twoByte) {
            if (rest < kEncodingBytes) continue;
            // The encoding word has to be swapped before it is read, since its two-byte bit
            // decides whether the text that follows is swapped too.
            std::reverse(p, p + kEncodingBytes);
            uint16_t encoding;
            std::memcpy(&encoding, p, sizeof encoding);
            twoByte = (encoding & kEncodingTwoByteBit) != 0;
            p += kEncodingBytes;
            rest -= kEncodingBytes;
        }
        // Single-byte text stays as it is. An odd last byte is also left alone: with rest = 5 the
        // pairs 0-1 and 2-3 are swapped and byte 4 is not touched.
        if (twoByte)
            for (int32_t k = 0; k + 1 < rest; k += 2)
                std::swap(p[k], p[k + 1]);
    }
}

// Has to equal the length BuildData produces, because InsertInOrder and ReplaceAt size the element
// with it before WriteStr fills it. Five single-byte characters take 5 + 2 = 7 bytes, or 10 in a
// UTF-16 list, and one more with access keys.
uint32_t CStrList::DataSize(const CStr& str) const {
    uint32_t size = (ListFlags() & kStrListUTF16)
                        ? static_cast<uint32_t>(str.Len()) * 2
                        : static_cast<uint32_t>(str.ByteLength()) + kEncodingBytes;
    if (ListFlags() & kStrListAccessKeys) ++size;
    return size;
}

void CStrList::BuildData(const CStr& str, std::vector<uint8_t>* out) const {
    out->clear();
    out->reserve(DataSize(str));
    if (ListFlags() & kStrListAccessKeys) {
        // A plain CStr has no access key, so it is stored with key byte 0.
        const auto* a = dynamic_cast<const CAccessKeyStr*>(&str);
        out->push_back(a ? a->KeyByte() : 0);
    }
    if (ListFlags() & kStrListUTF16) {
        const std::u16string units = str.ToUTF16();
        const auto* p = reinterpret_cast<const uint8_t*>(units.data());
        out->insert(out->end(), p, p + units.size() * 2);
        return;
    }
    // The string's own encoding is kept beside its unconverted bytes, so one list can mix
    // encodings.
    const uint16_t encoding = static_cast<uint16_t>(str.Encoding());
    const auto* e = reinterpret_cast<const uint8_t*>(&encoding);
    out->insert(out->end(), e, e + kEncodingBytes);
    out->insert(out->end(), str.Bytes(), str.Bytes() + str.ByteLength());
}

bool CStrList::ParseElement(const uint8_t* p, int32_t size, const uint8_t** text, int32_t* length,
                            uint16_t* encoding, uint8_t* key) const {
    *text = nullptr;
    *length = 0;
    *encoding = 0;
    // The outputs are cleared before any test, so a failed parse leaves an empty text with
    // encoding 0. StrCompare and Compare rely on this, as they ignore the answer. A caller with no
    // interest in the access key passes null.
    if (key) *key = 0;
    if (!p || size <= 0) return false;
    const int32_t count = CountBytes();
    if (size < count) return false;
    p += count;
    size -= count;
    if (ListFlags() & kStrListAccessKeys) {
        if (size < 1) return false;
        if (key) *key = *p;
        ++p;
        --size;
    }
    // With no bytes left the encoding is 0 rather than UTF-16. An odd size is rounded down to
    // whole units, so 7 bytes give a length of 6.
    if (ListFlags() & kStrListUTF16) {
        *encoding = size ? static_cast<uint16_t>(kStrEncodingUTF16) : 0;
        *text = p;
        *length = size & ~1;
        return true;
    }
    // Without room for the encoding word the element is unreadable; exactly two bytes are a
    // readable empty string.
    if (size < kEncodingBytes) return false;
    std::memcpy(encoding, p, kEncodingBytes);
    *text = p + kEncodingBytes;
    *length = size - kEncodingBytes;
    if (*encoding & kEncodingTwoByteBit) *length &= ~1;
    return true;
}

// The text pointer leads into the element itself, not to a copy, so use it before the element is
// resized or moved.
bool CStrList::ElementText(int32_t index, const uint8_t** text, int32_t* length,
                           uint16_t* encoding) {
    uint32_t size = 0;
    const uint8_t* p = RawAddress(index, &size, false);
    return ParseElement(p, static_cast<int32_t>(size), text, length, encoding, nullptr);
}

bool CStrList::WriteStr(int32_t index, const CStr& str) {
    // These layouts are built in a buffer first; writing from offset CountBytes() leaves the use
    // count as it was.
    if (ListFlags() & (kStrListAccessKeys | kStrListUTF16)) {
        std::vector<uint8_t> data;
        BuildData(str, &data);
        return RawReplaceRest(index, CountBytes(), data.data(), static_cast<int32_t>(data.size()));
    }
    // The plain form, the encoding word and the string's own bytes, compared and written in
    // place without building a copy.
    if (index < 1 || index > Count()) return false;
    const uint16_t encoding = static_cast<uint16_t>(str.Encoding());
    const auto offset = static_cast<uint32_t>(CountBytes());
    const auto length = static_cast<uint32_t>(str.ByteLength());
    const uint32_t whole = offset + kEncodingBytes + length;
    bool changed = false;
    // A different size is already a change, so the byte comparison further down is skipped. The
    // count bytes are not written here, and a caller that fills a new slot must set them itself.
    if (RawSize(index) != whole) {
        RawSetSize(index, whole);
        changed = true;
    }
    uint32_t size = 0;
    uint8_t* p = RawAddress(index, &size, false);
    if (!p || size != whole) return changed;
    // Comparing first lets an identical string leave the element unwritten and the sort order
    // settled. The length test keeps an empty string's pointer out of memcmp.
    if (!changed)
        changed = std::memcmp(p + offset, &encoding, kEncodingBytes) != 0 ||
                  (length && std::memcmp(p + offset + kEncodingBytes, str.Bytes(), length) != 0);
    if (!changed) return false;
    // The address is fetched again with true, as for the other writes in this class; the earlier
    // fetch was for reading.
    p = RawAddress(index, &size, true);
    std::memcpy(p + offset, &encoding, kEncodingBytes);
    if (length) std::memcpy(p + offset + kEncodingBytes, str.Bytes(), length);
    // The new text may belong at another position, so the order has to be established again before
    // a binary search.
    if (ListFlags() & kListKeepSorted) ClearListFlags(kListOrderSettled);
    return true;
}

// ---- inserting, replacing, reading ----

int32_t CStrList::InsertBefore(int32_t index, const CStr& str) {
    // The whole element is put together before the insertion, starting with a use count of 1.
    // Three single-byte characters in a counted list without access keys make 4 + 2 + 3 = 9 bytes.
    std::vector<uint8_t> element(static_cast<size_t>(CountBytes()));
    if (CountBytes()) {
        const int32_t one = 1;
        std::memcpy(element.data(), &one, kStrCountBytes);
    }
    std::vector<uint8_t> data;
    BuildData(str, &data);
    element.insert(element.end(), data.begin(), data.end());
    return CVarList::InsertBefore(index, element.data(), static_cast<uint32_t>(element.size()),
                                  true);
}

int32_t CStrList::InsertInOrder(const CStr& str) {
    TListNotiSuspender suspender(this);
    // Reusing slots takes precedence over sorting: such a list fills a freed slot or appends, and
    // the order of the texts plays no part.
    if (ListFlags() & kListReuseSlots) {
        if (const int32_t slot = ReUseElement()) {
            // The slot gets its final size first, then its count, then the text. WriteStr does not
            // touch the count, so without this step the new string would have no valid number of
            // uses.
            RawSetSize(slot, static_cast<uint32_t>(CountBytes()) + DataSize(str));
            if (CountBytes()) {
                const int32_t one = 1;
                uint32_t size = 0;
                std::memcpy(RawAddress(slot, &size, true), &one, kStrCountBytes);
            }
            WriteStr(slot, str);
            NotifyNewAt(slot);
            return slot;
        }
        return InsertBefore(Count() + 1, str);
    }
    if (!(ListFlags() & kListKeepSorted)) return InsertBefore(Count() + 1, str);
    // The binary search is meaningful only over elements in order, so a pending sort is done
    // first.
    if (!(ListFlags() & kListOrderSettled)) Sort();
    // The key is an element image, so that Compare reads both sides alike.
    std::vector<uint8_t> key(static_cast<size_t>(CountBytes()));
    // The count bytes at the front of the key stay zero. ParseElement steps over them without
    // looking at their value, but they must be there for the text to be found at the right offset.
    std::vector<uint8_t> data;
    BuildData(str, &data);
    key.insert(key.end(), data.begin(), data.end());
    int32_t position = Count() + 1;
    THandle k(key.data());
    BinarySearch(k, static_cast<int>(key.size()), 0, &position, 1, Count());
    const int32_t at = InsertBefore(position, str);
    // The element went in where the search placed it, so the list is still in order and the next
    // insertion needs no sort.
    SetListFlags(kListOrderSettled);
    return at;
}

// The use count survives a replacement, so everyone sharing the entry sees the new text.
bool CStrList::ReplaceAt(int32_t index, const CStr& str) {
    if (index < 1 || index > Count()) return false;
    const uint32_t whole = static_cast<uint32_t>(CountBytes()) + DataSize(str);
    bool changed = false;
    if (RawSize(index) != whole) {
        // A freed slot in a counted list has size 0 and no count. It is grown to 4 bytes and given
        // one use before it takes its full size; an element that already has a count skips this.
        if (CountBytes() && RawSize(index) < static_cast<uint32_t>(kStrCountBytes)) {
            RawSetSize(index, kStrCountBytes);
            const int32_t one = 1;
            uint32_t size = 0;
            std::memcpy(RawAddress(index, &size, true), &one, kStrCountBytes);
        }
        RawSetSize(index, whole);
        changed = true;
    }
    // WriteStr stands first so that it runs even when the size has already changed. It may then
    // find the size right and answer by the bytes alone, so the earlier result is kept as well.
    changed = WriteStr(index, str) || changed;
    if (changed) {
        if (ListFlags() & kListKeepSorted) ClearListFlags(kListOrderSettled);
        NotifyChangeAt(index, 0);
    }
    return changed;
}

CStr* CStrList::GetAt(int32_t index, CStr* out) {
    // A pending sort can move elements, so it is done before the index is used.
    SortIfNeeded();
    uint32_t size = 0;
    const uint8_t* p = RawAddress(index, &size, false);
    // An element with nothing behind its use count holds no string. The result is null, and a
    // given string is emptied so that it keeps no old text.
    if (!p || size == 0 || static_cast<int32_t>(size) <= CountBytes()) {
        if (out) out->Set(nullptr, 0, 0);
        return nullptr;
    }
    const uint8_t* text;
    int32_t length;
    uint16_t encoding;
    uint8_t key;
    if (!ParseElement(p, static_cast<int32_t>(size), &text, &length, &encoding, &key)) {
        if (out) out->Set(nullptr, 0, 0);
        return nullptr;
    }
    CStr* s = out;
    // A string created here belongs to the caller, who must release it, as VGetAt does. An access
    // key reaches the result only if that is a CAccessKeyStr, so a plain `out` receives the text
    // alone.
    if (!s) s = (ListFlags() & kStrListAccessKeys) ? new CAccessKeyStr : new CStr;
    s->Set(text, length, length ? static_cast<int16_t>(encoding) : 0);
    if (auto* a = dynamic_cast<CAccessKeyStr*>(s)) a->SetAccessKeyPos(key);
    return s;
}

// ---- use counts ----

void CStrList::DeleteAt(int32_t index) {
    // In a counted list this gives up one use: a count of 3 becomes 2 and the text stays. At 1 the
    // slot is emptied and marked free, and the other elements keep their indexes. A list without
    // counts removes the element through CVarList.
    if (index < 1 || index > Count() || !ElementValid(index)) return;
    if (!CountBytes()) {
        CVarList::DeleteAt(index);
        return;
    }
    const int32_t n = UseCountAt(index);
    if (n <= 1) {
        RawSetSize(index, 0);
        MarkElementFree(index);
        return;
    }
    const int32_t less = n - 1;
    uint32_t size = 0;
    std::memcpy(RawAddress(index, &size, true), &less, kStrCountBytes);
}

// Does nothing in a list without counts, so NewIfNotThere can call it for either kind.
void CStrList::UseAt(int32_t index) {
    if (!CountBytes() || index < 1 || index > Count() || !ElementValid(index)) return;
    if (RawSize(index) < static_cast<uint32_t>(kStrCountBytes)) return;
    const int32_t more = UseCountAt(index) + 1;
    uint32_t size = 0;
    std::memcpy(RawAddress(index, &size, true), &more, kStrCountBytes);
}

void CStrList::UseFreeAt(int32_t index, bool use) {
    if (use)
        UseAt(index);
    else
        DeleteAt(index);
}

void CStrList::SetUseCountAt(int32_t index, int32_t count) {
    if (!CountBytes() || index < 1 || index > Count() || !ElementValid(index)) return;
    if (RawSize(index) < static_cast<uint32_t>(kStrCountBytes)) return;
    // Frees the slot whatever its count was, where DeleteAt takes away one use at a time.
    if (count <= 0) {
        RawSetSize(index, 0);
        MarkElementFree(index);
        return;
    }
    uint32_t size = 0;
    std::memcpy(RawAddress(index, &size, true), &count, kStrCountBytes);
}

int32_t CStrList::UseCountAt(int32_t index) {
    // A list without counts reports one use for a valid element and none for a freed one.
    if (!CountBytes()) return ElementValid(index) ? 1 : 0;
    uint32_t size = 0;
    const uint8_t* p = RawAddress(index, &size, false);
    // A slot emptied by DeleteAt has no room for a count and so reports 0 uses.
    if (!p || size < static_cast<uint32_t>(kStrCountBytes)) return 0;
    int32_t n;
    std::memcpy(&n, p, kStrCountBytes);
    return n;
}

// ---- searching ----

uint16_t CStrList::StrCompare(int32_t index, const CStr& str) {
    const uint8_t* text;
    int32_t length;
    uint16_t encoding;
    // The answer can be ignored because a failed parse leaves an empty text; an unreadable element
    // is compared as an empty string. The result is a set of bits, tested with kTextEqual,
    // kTextNearly and kTextLess.
    ElementText(index, &text, &length, &encoding);
    return gScriptMngr->Compare(text, length, encoding, str.Bytes(), str.ByteLength(),
                                static_cast<uint16_t>(str.Encoding()), 0);
}

uint16_t CStrList::StrCompare(int32_t index, CStrList* other, int32_t otherIndex) {
    const uint8_t *a, *b;
    int32_t na, nb;
    uint16_t ea, eb;
    ElementText(index, &a, &na, &ea);
    other->ElementText(otherIndex, &b, &nb, &eb);
    return gScriptMngr->Compare(a, na, ea, b, nb, eb, 0);
}

bool CStrList::StrEqual(int32_t index, const CStr& str, uint16_t flags) {
    const uint8_t* text;
    int32_t length;
    uint16_t encoding;
    // Unlike in StrCompare, an unreadable element equals nothing here, not even an empty string.
    if (!ElementText(index, &text, &length, &encoding)) return false;
    return gScriptMngr->Equal(text, length, encoding, str.Bytes(), str.ByteLength(),
                              static_cast<uint16_t>(str.Encoding()), flags);
}

bool CStrList::StrEqual(int32_t index, CStrList* other, int32_t otherIndex, uint16_t flags) {
    const uint8_t *a, *b;
    int32_t na, nb;
    uint16_t ea, eb;
    if (!ElementText(index, &a, &na, &ea) || !other->ElementText(otherIndex, &b, &nb, &eb))
        return false;
    return gScriptMngr->Equal(a, na, ea, b, nb, eb, flags);
}

// The return type is deduced from the body, so this definition has to stand before the methods
// that call it.
template <typename Hash>
auto CStrList::HashElement(int32_t index, Hash hash) {
    const uint8_t* text = nullptr;
    int32_t length = 0;
    uint16_t encoding = 0;
    return ElementText(index, &text, &length, &encoding) ? hash(text, length, encoding)
                                                         : decltype(hash(text, length, encoding)){};
}

uint16_t CStrList::HashValue(int32_t index, uint16_t flags) {
    return HashElement(index, [flags](const uint8_t* text, int32_t length, uint16_t encoding) {
        return gScriptMngr->HashValue(text, length, encoding, flags);
    });
}

uint32_t CStrList::HashWholeText(int32_t index, uint16_t flags) {
    return HashElement(index, [flags](const uint8_t* text, int32_t length, uint16_t encoding) {
        return gScriptMngr->HashWholeText(text, length, encoding, flags);
    });
}

int32_t CStrList::GetCharsAddr(int32_t index, THandle* out, int16_t* encoding) {
    const uint8_t* text;
    int32_t length;
    uint16_t e;
    // A length of 0 can also mean a readable empty string; the empty handle marks the element that
    // could not be read.
    if (!ElementText(index, &text, &length, &e)) {
        *out = THandle();
        if (encoding) *encoding = 0;
        return 0;
    }
    // The handle is pointed at the list's own bytes, so the caller must not write through it or
    // keep it across changes to the list.
    out->SetPointer(const_cast<uint8_t*>(text));
    if (encoding) *encoding = static_cast<int16_t>(e);
    return length;
}

int32_t CStrList::Find(const CStr& str, int32_t after, uint16_t* code) {
    SortIfNeeded();
    int32_t nearly = 0;
    uint16_t nearlyCode = 0;
    // A negative `after` counts as 0, which starts the search at element 1.
    for (int32_t i = (after < 0 ? 0 : after) + 1; i <= Count(); ++i) {
        if (!ElementValid(i) || RawSize(i) == 0) continue;
        const uint16_t c = StrCompare(i, str);
        if (c & kTextEqual) {
            if (code) *code = c;
            return i;
        }
        // Only the first near match is remembered, and the search goes on, since an equal element
        // further down wins. With a near match at 2 and an equal one at 5 the answer is 5; without
        // the latter it is 2, or 0 in an exact list.
        if ((c & kTextNearly) && !nearly) {
            nearly = i;
            nearlyCode = c;
        }
    }
    if (nearly && !(ListFlags() & kStrListExact)) {
        if (code) *code = nearlyCode;
        return nearly;
    }
    return 0;
}

int32_t CStrList::FindEqual(const CStr& str, uint16_t flags, int32_t after) {
    SortIfNeeded();
    uint16_t options = flags & 0xFF;
    const bool closest = (flags & kFindClosest) != 0;
    // A closest search keeps just the case and accent options, the ones it can narrow;
    // kFindRelaxed starts with both.
    if (closest) options &= kEqualRelaxed;
    int32_t answer = 0;
    for (int32_t i = (after < 0 ? 0 : after) + 1; i <= Count(); ++i) {
        // The options narrowed by an earlier match apply here, so a later element replaces the
        // answer only if it matches at least as strictly. Among equally close ones the last wins.
        if (!ElementValid(i) || RawSize(i) == 0 || !StrEqual(i, str, options)) continue;
        answer = i;
        if (!closest) return i;
        // Narrow the options while the element stays equal: bit 0 first, then bit 1.
        for (uint16_t bit : {kEqualIgnoreCase, kEqualIgnoreAccents}) {
            if (!(options & bit)) continue;
            const auto narrower = static_cast<uint16_t>(options & ~bit);
            // Looking for "Resume", "RESUME" matches with both options but fails once case counts,
            // so the options stay as they are. A later "Resume" passes both steps and becomes the
            // answer.
            if (!StrEqual(i, str, narrower)) break;
            options = narrower;
        }
        // With neither option left the match cannot get closer, so the rest of the list is not
        // searched.
        if (!(options & kEqualRelaxed)) return answer;
    }
    return answer;
}

// Each call accounts for one use, whether it finds the string or inserts it, and is balanced by
// one DeleteAt. Unless the list is exact, a name differing only in case or accents shares the
// existing entry. In a sorted list a later insertion can shift the returned index.
int32_t CStrList::NewIfNotThere(const CStr& str) {
    if (const int32_t found = FindEqual(str, EqualOptions(), 0)) {
        UseAt(found);
        return found;
    }
    return InsertInOrder(str);
}

CStr* CStrList::MakeCloneName(const CStr& name, CStr* out) {
    if (!out) out = new CStr;
    *out = name;
    const uint16_t options = EqualOptions();
    // An empty name, or one that no element has, is answered unchanged.
    if (name.IsEmpty() || !FindEqual(name, options, 0)) return out;

    TempRef<CStr> copyText(FillCopyText(kGenericCopyName, nullptr, nullptr));
    TempRef<CStr> numberedText(FillCopyText(kGenericNumberedCopyName, nullptr, nullptr));
    CStr base(name);
    bool wasCopy = false;
    // A name that already ends in the copy text is cut back to its base, so that copying a copy
    // does not pile up endings.
    if (EndsWith(name, *copyText.Get(), options & kEqualRelaxed)) {
        base.Delete(name.Len() - copyText->Len() + 1, copyText->Len());
        wasCopy = true;
    } else {
        int32_t digits = 0;
        while (digits < name.Len()) {
            // Indexing starts at 1, so the scan runs back from the last character. "Plan 12" has
            // length 7: positions 7 and 6 are digits, 5 is a space, and digits ends at 2.
            const char16_t c = name[name.Len() - digits];
            if (c < u'0' || c > u'9') break;
            ++digits;
        }
        if (digits > 0) {
            CStr stem(name);
            stem.Delete(name.Len() - digits + 1, digits);
            // The digits are dropped only when the numbered copy text stands before them;
            // otherwise they belong to the name and stay in the base.
            if (EndsWith(stem, *numberedText.Get(), options & kEqualRelaxed)) {
                base = stem;
                base.Delete(stem.Len() - numberedText->Len() + 1, numberedText->Len());
                wasCopy = true;
            }
        }
    }

    int32_t after = 0;
    // A name that was no copy first tries the unnumbered form, and goes on from number 2 if that
    // is taken. A copy goes straight to numbers, from 1.
    if (!wasCopy) {
        TempRef<CStr> candidate(FillCopyText(kGenericCopyName, &base, nullptr));
        *out = *candidate.Get();
        after = FindEqual(*out, options, 0);
        if (!after) return out;
    }
    // Numbered names: each number is tried once; the list has fewer elements than numbers.
    for (int32_t number = wasCopy ? 1 : 2; number <= Count() + 2; ++number) {
        CStr digits(number);
        TempRef<CStr> candidate(FillCopyText(kGenericNumberedCopyName, &base, &digits));
        *out = *candidate.Get();
        // The search starts behind the previous hit, where the next number may well follow. A miss
        // there proves nothing about the earlier elements, so the search is repeated from the
        // start before the name counts as free.
        int32_t found = FindEqual(*out, options, after);
        if (!found && after) found = FindEqual(*out, options, 0);
        if (!found) return out;
        after = found;
    }
    return out;
}

// ---- the list's element operations ----

void CStrList::Compare(TListCompareFilterData* d) {
    // A filter that handles the comparison has the last word.
    if (CompareFilter(d)) return;
    const uint8_t *a = nullptr, *b = nullptr;
    int32_t na = 0, nb = 0;
    uint16_t ea = 0, eb = 0;
    auto parse = [&](const TListOperand& o, const uint8_t** t, int32_t* n, uint16_t* e) {
        // A missing or empty handle gives a null pointer, which ParseElement turns into an empty
        // text, so the operand is still compared.
        const uint8_t* p = (o.handle && !o.handle->IsEmpty()) ? o.handle->Lock() : nullptr;
        ParseElement(p, o.size, t, n, e, nullptr);
    };
    parse(d->first, &a, &na, &ea);
    parse(d->second, &b, &nb, &eb);
    const uint16_t c = gScriptMngr->Compare(a, na, ea, b, nb, eb, 0);
    // Equality is tested before less. kTextNearly is not consulted, so texts that merely come
    // close still get an order.
    d->result = (c & kTextEqual) ? kCompareEqual : (c & kTextLess) ? kCompareLess : kCompareGreater;
}

void CStrList::VGetAt(int32_t index, TValue* out) {
    // The old content goes first, so a missing string does not leave the previous value behind.
    out->Dispose();
    CStr* s = GetAt(index, nullptr);
    if (!s) return;
    out->Set(s, s->ClassTag());
    // Gives back the reference that came from GetAt, which created the string.
    s->Release();
}

int32_t CStrList::GetProperty(uint32_t tag, TValue* out, const TValue* part, bool flag) {
    // The filter is asked before the list. Any status other than refused or not handled is final,
    // errors included.
    const int32_t filtered = GetPropertyWithFilter(tag, out, part);
    // Without a filter that answers, the list answers itself.
    if (filtered != kStatusRefused && filtered != kStatusNotHandled) return filtered;
    if ((tag == kPropElementToken || tag == kPropElementValue || tag == kPropElementName) && part &&
        part->Type() == kTypeIndex) {
        const auto index = static_cast<int32_t>(part->payload);
        if (index >= 1 && index <= Count() && ElementValid(index)) {
            // With kStrListIndexToken the token is the element's index; in other lists it is the
            // string itself, as for the value and the name.
            if (tag == kPropElementToken && (ListFlags() & kStrListIndexToken))
                out->AddToList(kTypeIndex, static_cast<uintptr_t>(index), false);
            else
                VGetAt(index, out);
            return 0;
        }
    }
    return CList::GetProperty(tag, out, part, flag);
}

namespace {

// The string a value holds, with a reference; null when it holds none.
CStr* StringOfValue(const TValue* value) {
    // A value that cannot be converted to a string ends up as null, the same as a missing or empty
    // one. The inserting and replacing callers turn null into an error, while VFind reports
    // nothing found.
    if (!value) return nullptr;
    if (value->IsEmpty()) return nullptr;
    try {
        return value->AcquireStr();
    } catch (CException* e) {
        const bool conversion = e->IsA(kCConversionExceptionClassTag);
        e->Release();
        if (!conversion) throw;
        return nullptr;
    }
}

} // namespace

int32_t CStrList::VInsertBefore(int32_t index, const TValue* value, bool) {
    TempRef<CStr> s(StringOfValue(value));
    if (!s) ThrowError(kStatusBadParameterForm);
    return InsertBefore(index, *s.Get());
}

int32_t CStrList::VInsertInOrder(const TValue* value) {
    TempRef<CStr> s(StringOfValue(value));
    if (!s) ThrowError(kStatusBadParameterForm);
    return InsertInOrder(*s.Get());
}

bool CStrList::VReplaceAt(int32_t index, const TValue* value) {
    TempRef<CStr> s(StringOfValue(value));
    if (!s) ThrowError(kStatusBadParameterForm);
    return ReplaceAt(index, *s.Get());
}

int32_t CStrList::VFind(const TValue* value) {
    TempRef<CStr> s(StringOfValue(value));
    return s ? Find(*s.Get(), 0, nullptr) : 0;
}

CObject* CStrList::Clone(TClonePB* pb) {
    // Creates the empty target with the same options except kVarListMemoryForm; the rest of the
    // cloning is left to CVarList. A result that is already set is kept.
    if (pb->phase == 0 && !pb->result) {
        if (pb->value1 != 0) ThrowError(kStatusCloneRequestRefused);
        pb->result = new CStrList(pb->destination, 0, kSizeHintNoStorage,
                                  static_cast<uint16_t>(ListFlags() & ~kVarListMemoryForm));
    }
    return CVarList::Clone(pb);
}
