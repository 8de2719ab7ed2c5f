/*
 * Stores styles as use-counted elements of a variable-size list, where an element is a header
 * (flags, name index, class tag, base index) followed by the style's own data. StyleAt turns an
 * element into a CStyle object on first request and keeps it in a cache slot of the same index;
 * the pointers handed out are borrowed from that cache. Header and object hold the same facts
 * twice, so a change of name, base or class has to reach both, or the object has to be dropped and
 * built again. Indexes returned by the resolving and transfer methods carry one use for the
 * caller, given back through DeleteAt, while a named style keeps one more use for its name. Styles
 * of other lists come in through Transfer, DoTransfer and CloneStyle, which call each other again
 * for the bases. Changes to several elements run between SuspendNotifications and
 * ResumeNotifications, and the resume must also happen when an exception passes.
 */
#include "components/styles/style_list.h"

#include "components/styles/style_index_list.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/application_hooks.h"
#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/status_results.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/stream.h"
#include "core/kernel/token.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/lists/list32.h"
#include "core/lists/object_list.h"
#include "core/lists/use_var_list.h"
#include "core/persistence/cluster.h"
#include "core/strings/str.h"
#include "runtime/alerts/caution.h"
#include "runtime/application/application.h"
#include "storage/documents/mivo_document.h"

#include <cstddef>
#include <cstring>

namespace {

// The elements field holds the element list as an owned object.
constexpr uint32_t kTypeUseVarListPtr = 0xD3852;
constexpr uint32_t kTypeSectionFlags = 0x34080;
constexpr uint32_t kTypeHeaderSize = 0x3B880;
// Inventory entries of a list that lists its own entries.
constexpr int32_t kInventoryOwnEntry = 0x1000000;
// The change notices of a child status and of a base.
constexpr uint32_t kNoticeChildStatus = 0x10482A;

// Declared ahead because the descriptor below takes the function's address, while the function
// itself registers that descriptor.
void RegisterStyleHeader();
TStruct sStyleHeaderStruct(kRecordTypeStyleHeader, 0, 0, &RegisterStyleHeader);

// Describes the header by field offsets. Name and base are registered as 16-bit indexes, which is
// why the writers below narrow both to int16_t before copying them in.
void RegisterStyleHeader() {
    const int32_t c = gClassList->RegisterClass(&sStyleHeaderStruct, 1, kStyleHeaderSize, nullptr);
    gClassList->AddField(c, kFieldStyleHeaderFlags, kTypeUInt16, 0,
                         offsetof(TStyleDataHeader, flags));
    gClassList->AddField(c, kFieldStyleHeaderName, kTypeIndex16, 0,
                         offsetof(TStyleDataHeader, nameIndex));
    gClassList->AddField(c, kFieldStyleHeaderClass, kTypeTag, 0,
                         offsetof(TStyleDataHeader, styleClass));
    gClassList->AddField(c, kFieldStyleHeaderBase, kTypeIndex16, 0,
                         offsetof(TStyleDataHeader, basedUpon));
}

// Style tokens are tokens.
TTypeRegistrator sStyleTokenType(kTypeStyleToken, &TokenTypeManager);

// Factory for a list built from a stored item; RegisterClass hands it to the class list.
CObject* MakeStyleList(const RItem& item, TClassInstanceSize size) {
    return new CStyleList(item, size);
}

} // namespace

TClass CStyleList::sClass(kCStyleListClassTag, kCMivoComponentClassTag, 0,
                          &CStyleList::RegisterClass);

// The merge parameters are added in the order in which MergeStyleMsg takes them: index, flags,
// pointer to the surviving index. The sizes must match as well, two bytes for the first two and a
// pointer for the last.
void CStyleList::RegisterClass() {
    const int32_t merge = RegisterMessageMethod(&sClass, kMsgMergeStyle, &MergeStyleMsg);
    AddParameter(&sClass, merge, kParamMergeIndex, kTypeIndex16, 0, 2, 0);
    AddParameter(&sClass, merge, kParamMergeFlags, kTypeUInt16, kParamOptional, 2, 0);
    AddParameter(&sClass, merge, kParamMergeSurviving, kTypeIndex16Pointer, 0, sizeof(void*), 0);
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CStyleList), &MakeStyleList);
    gClassList->AddField(c, kFieldStyleListElements, kTypeUseVarListPtr, 0,
                         VL_FIELD_OFFSET(CStyleList, elements));
    gClassList->AddField(c, kFieldStyleListSectionFlags, kTypeSectionFlags, 0,
                         VL_FIELD_OFFSET(CStyleList, sectionFlags));
    gClassList->AddField(c, kFieldStyleListHeaderSize, kTypeHeaderSize, 0,
                         VL_FIELD_OFFSET(CStyleList, headerSize));
}

CStyleList::CStyleList(const CObject* owner, CActor* next, uint16_t flags, int32_t index)
    : CMivoComponent(owner, next, flags, index) {
    // A new list makes its own element list, whose records begin with the style header described
    // above.
    elements = new CUseVarList(this, 0, 0, kStyleElementListFlags, kRecordTypeStyleHeader);
}

// Creates no element list, unlike the constructor above, so elements can still be null in a list
// made this way; many methods test for that.
CStyleList::CStyleList(const RItem& item, TClassInstanceSize size) : CMivoComponent(item, size) {}

// The cache goes first, so that the styles are told to forget the list while its elements still
// exist.
CStyleList::~CStyleList() {
    ClearCache();
    if (elements) {
        elements->NotifyDelete();
        // A damaged stored list may name an object of another class (refused on reading).
        elements->Release();
        elements = nullptr;
    }
}

// After a cluster read the elements object is checked by class, because later code calls
// CUseVarList methods on it without a further test. The header size is set to this code's own
// constant, whatever value was read with the list.
void CStyleList::FlattenExtra(int16_t phase, void* parameterBlock) {
    CMivoComponent::FlattenExtra(phase, parameterBlock);
    if (phase == kFlattenClusterRead) {
        if (elements && !elements->IsA(kCUseVarListClassTag)) ThrowError(kStatusStyleNotHere);
        headerSize = kStyleHeaderSize;
    }
}

// The member is cleared before anything is notified, so a call that comes back into the list
// meanwhile finds no cache instead of one being taken apart. The styles forget the list before the
// release, since somebody else's reference may keep a style alive longer than its cache slot.
void CStyleList::ClearCache() {
    CObjectList* gone = styles;
    styles = nullptr;
    if (!gone) return;
    gone->NotifyDelete();
    for (int32_t i = 1; i <= gone->Count(); ++i)
        if (CObject* s = gone->At(i)) static_cast<CStyle*>(s)->ForgetList();
    gone->Release(); // with it the references to the styles
}

// Makes the cache on first need. Slot n belongs to element n, and an empty slot means that no
// object has been built for that element yet.
CObjectList* CStyleList::Cache() {
    if (!styles) {
        // Style objects belong to the open document only: the cache lives in its run-time home.
        CMivoDocument* document = StyleDocument();
        CObject* home = document ? document->RuntimeOnlyHome() : nullptr;
        styles = new CObjectList(home, 0, 0, true, 0, kTypeObjectPtr);
    }
    return styles;
}

// A list without a document answers with madeFor; a list in a document of another class answers
// null. Callers therefore test the result before they use it.
CMivoDocument* CStyleList::StyleDocument() const {
    CDocument* document = Document();
    if (!document) return madeFor;
    return document->IsA(kCMivoDocumentClassTag) ? static_cast<CMivoDocument*>(document) : nullptr;
}

// Deleting a style, cloning a named one and reading a sheet pass true; removing a damaged element,
// validating the default and changing a section flag pass false. Without a document nothing is
// marked.
void CStyleList::DocumentDirty(bool counted) {
    CMivoDocument* document = StyleDocument();
    if (!document) return;
    if (counted)
        document->DocuIncDirty();
    else
        document->DocuSetNitDirty();
}

void CStyleList::SuspendStyleListNotis() {
    if (CMivoDocument* document = StyleDocument()) document->SuspendStyleListNotis(elements);
}

void CStyleList::AddToInventoryList(CList32* list) {
    // The component index is combined with the own-entry bit, so component 5 is entered as
    // 0x1000005.
    if (list) list->InsertInOrder(ComponentIndex() | kInventoryOwnEntry);
}

// Acts in mode 3 only. Unnamed elements lose one use through DeleteAt: one with a single use
// disappears, one with three keeps two. Named elements are left alone.
void CStyleList::TearOff(CDocument*, int mode) {
    if (mode != 3 || !elements) return;
    for (int32_t i = 1; i <= elements->Count(); ++i) {
        TStyleDataHeader header;
        if (ReadHeader(i, &header) && header.nameIndex == 0) DeleteAt(i);
    }
}

// ---- elements ----

bool CStyleList::ReadHeader(int32_t index, TStyleDataHeader* out) const {
    // Returns false for an invalid index and for an element too short to hold a header, so a true
    // result means that the whole header was copied.
    if (!elements || !elements->ElementValid(index)) return false;
    uint32_t size = 0;
    elements->GetAt(index, out, sizeof *out, &size);
    return size >= sizeof *out;
}

namespace {

// Writes `size` bytes at `offset` of a present element's header.
void WriteHeaderBytes(CUseVarList* elements, int32_t index, size_t offset, const void* bytes,
                      size_t size) {
    if (!elements || !elements->ElementValid(index)) return;
    THandle h;
    // Gives the element's length and a handle to its bytes. The length test keeps the write inside
    // an element that is shorter than a header, and ReleaseAddress follows whether or not
    // something was written.
    const int32_t n = elements->ComputeAddress(index, &h, true);
    if (n >= kStyleHeaderSize) std::memcpy(h.Lock() + offset, bytes, size);
    elements->ReleaseAddress(index, &h, true);
}

} // namespace

// Writes the stored header only; the old flags are read first because the comparison below needs
// them.
void CStyleList::SetStyleFlags(int32_t index, uint16_t flags) {
    TStyleDataHeader before;
    const bool known = ReadHeader(index, &before);
    WriteHeaderBytes(elements, index, offsetof(TStyleDataHeader, flags), &flags, sizeof flags);
    // A style whose making ends becomes visible to the lists that show the named styles.
    if (known && ((before.flags ^ flags) & kStyleBeingCreated))
        elements->NotifyChangeAt(index, kStylePropName);
}

// Changes the stored header and tells the observers under the name property; a name index of 0
// makes the element unnamed. The CStyle object has its own copy, which callers such as
// DiscardClone set separately with SetNameIndex.
void CStyleList::SetStyleNameIndex(int32_t index, int32_t nameIndex) {
    const auto n = static_cast<int16_t>(nameIndex);
    if (CMivoDocument* document = StyleDocument()) document->SuspendStyleListNotis(elements);
    WriteHeaderBytes(elements, index, offsetof(TStyleDataHeader, nameIndex), &n, sizeof n);
    elements->NotifyChangeAt(index, kStylePropName);
}

// Only the stored tag changes. A cached object keeps its old class until it is dropped, which
// ConvertStyle does right after this call.
void CStyleList::SetStyleClass(int32_t index, uint32_t styleClass) {
    WriteHeaderBytes(elements, index, offsetof(TStyleDataHeader, styleClass), &styleClass,
                     sizeof styleClass);
}

// Carries the object's base into the stored header. A style with index 0 or less has no element
// here and is passed over.
void CStyleList::ChangedBaseOf(CStyle* style) {
    if (!style || style->Index() <= 0) return;
    // A negative base is stored as 0, the value that stands for a root style: -1 becomes 0, while
    // 4 stays 4.
    const auto base = static_cast<int16_t>(style->BasedUpon() < 0 ? 0 : style->BasedUpon());
    WriteHeaderBytes(elements, style->Index(), offsetof(TStyleDataHeader, basedUpon), &base,
                     sizeof base);
    // Only named styles announce a new base to the observers of the elements.
    if (style->Named()) {
        SuspendStyleListNotis();
        elements->NotifyChangeAt(style->Index(), kStylePropBase);
    }
}

void CStyleList::ChildStatusChanged(CStyle* style) {
    if (!style || style->Index() <= 0) return;
    SuspendStyleListNotis();
    elements->NotifyChangeAt(style->Index(), kNoticeChildStatus);
}

// Inserts header and data as one element and returns its index, with one use that belongs to the
// caller. With size 0 the data pointer is not read and may be null; the element is then just a
// header.
int32_t CStyleList::AddStyleElement(uint32_t styleClass, int32_t basedUpon, const CStr* name,
                                    const void* data, uint32_t size, uint16_t flags) {
    std::vector<uint8_t> bytes(sizeof(TStyleDataHeader) + size);
    TStyleDataHeader header;
    header.flags = flags;
    header.styleClass = styleClass;
    header.basedUpon = static_cast<int16_t>(basedUpon);
    std::memcpy(bytes.data(), &header, sizeof header);
    if (size) std::memcpy(bytes.data() + sizeof header, data, size);
    const int32_t index =
        elements->InsertInOrder(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (name) {
        // The name dictionary keeps the element index as the key of the name, and FindNamedStyle
        // reads it back to get to the style. The element must therefore be inserted before its
        // name can be added, and the name index is written into the header afterwards.
        const int32_t n = AddName(*name, static_cast<uint32_t>(index));
        const auto n16 = static_cast<int16_t>(n);
        WriteHeaderBytes(elements, index, offsetof(TStyleDataHeader, nameIndex), &n16, sizeof n16);
        // The element was inserted unnamed: the lists that show named styles look again.
        elements->NotifyChangeAt(index, kStylePropName);
    }
    return index;
}

// Giving a use back goes through DeleteAt and not straight to the element list, because a last use
// also has to release the style's references, its base and its cached object.
void CStyleList::UseFreeAt(int32_t index, bool use) {
    if (use)
        elements->UseAt(index);
    else
        DeleteAt(index);
}

// Answers 0 for an invalid index, so callers can compare the count without checking the element
// first.
int32_t CStyleList::UseCountAt(int32_t index) const {
    return elements && elements->ElementValid(index) ? elements->UseCountAt(index) : 0;
}

void CStyleList::SuspendUseCounts() {
    elements->SuspendUseCounts();
}

void CStyleList::ResumeUseCounts() {
    elements->ResumeUseCounts();
}

// Looks into the cache only and builds nothing. Null means that no object exists yet, not that the
// element is missing.
CStyle* CStyleList::CachedStyle(int32_t index) const {
    if (!styles || index < 1 || index > styles->Count()) return nullptr;
    return static_cast<CStyle*>(styles->At(index));
}

// The slot stays and becomes empty, so the other styles keep their positions, and the next StyleAt
// builds a fresh object from the stored header. Pointers to the dropped style must not be used
// afterwards unless the holder has a reference of its own.
void CStyleList::DropCached(int32_t index) {
    if (CStyle* s = CachedStyle(index)) {
        s->ForgetList();
        styles->ReplaceAt(index, nullptr); // the cache's reference goes
    }
}

// ---- lookups ----

CStyle* CStyleList::BuildStyle(int32_t index) {
    // Called by StyleAt once the index is known to be valid and its slot empty. Null comes back
    // for a damaged element, for one without a class and when no style object can be made.
    uint32_t size = 0;
    TStyleDataHeader header;
    elements->GetAt(index, &header, sizeof header, &size);
    if (size < sizeof header) {
        // A damaged element: removed, and the document marked changed.
        elements->SuspendNotifications();
        const uint32_t blank = 0;
        elements->ReplaceAt(index, &blank, sizeof blank);
        elements->DeleteAt(index);
        // The pending notices are cleared before the resume, so the removal is not announced like
        // an ordinary deletion.
        elements->ClearNotifications();
        elements->ResumeNotifications();
        DocumentDirty(false);
        return nullptr;
    }
    // Class 0 marks an element without a style, such as the zeroed placeholders that
    // CopyEntriesFrom inserts. It gives no object but is not treated as damage.
    if (header.styleClass == 0) return nullptr;
    CObject* made = nullptr;
    try {
        TMessage message(header.styleClass, this);
        CMivoDocument* document = StyleDocument();
        CObject* runtimeHome = document ? document->RuntimeOnlyHome() : nullptr;
        // The new object lives in the document's run-time home; if there is none, the document
        // itself is passed, which may be null too.
        TValue home(runtimeHome ? runtimeHome : document, kTypeObjectPtr);
        message.AddElement(kParamStyleHome, &home, true);
        made = gConstructorList ? gConstructorList->Construct(&message) : nullptr;
    } catch (CException* e) {
        // A failed construction counts as no style. The exception ends here, and callers see a
        // null result.
        e->Release();
        made = nullptr;
    }
    if (!made) return nullptr;
    // The class tag comes from stored data and may name a class that is not a style; such an
    // object is released before anything casts it.
    if (!made->IsA(kCStyleClassTag)) {
        made->Release();
        return nullptr;
    }
    auto* style = static_cast<CStyle*>(made);
    try {
        CObjectList* cache = Cache();
        // The cache is lengthened so that the slot number can equal the element index. For element
        // 7 and a cache of 3 slots, the count becomes 7 and slots 4 to 6 stay empty.
        if (cache->Count() < index) cache->SetArrayCount(index, 0);
        cache->ReplaceAt(index, style); // the cache keeps its own reference
    } catch (...) {
        style->Release();
        throw;
    }
    // From here the cache holds the reference, and the returned pointer is borrowed.
    style->Release();
    try {
        // Runs after the object is in the cache, so a lookup of the same index during
        // initialization finds this object instead of building a second one. If it throws, the
        // half-initialized object leaves the cache again.
        style->Initialize(this, index, header.flags, header.nameIndex, header.basedUpon);
    } catch (...) {
        DropCached(index);
        throw;
    }
    return style;
}

// With kind 0 the answer is the style at this index or null. With another kind, a missing style or
// one of the wrong kind is replaced by the default of that kind, so the result's Index() can
// differ from the index asked for; callers that pass a kind must go on with Index().
CStyle* CStyleList::StyleAt(int32_t index, uint32_t kind) {
    CStyle* style = nullptr;
    if (index >= 1) {
        style = CachedStyle(index);
        if (!style && elements && elements->ElementValid(index)) style = BuildStyle(index);
    }
    if (kind != 0 && (!style || style->Kind() != kind)) return DefaultStyle(kind);
    return style;
}

// Takes the first style with the default bit, otherwise the first root, otherwise the first style
// of the kind. If style 1 is based on 2, style 2 is a root and neither has the bit, the answer is
// 2. Null means that the list has no finished style of this kind.
CStyle* CStyleList::DefaultStyle(uint32_t kind) {
    CStyle* firstRoot = nullptr;
    CStyle* first = nullptr;
    TStyleListIterator it(this, 3, kind, -1);
    for (CStyle* s = nullptr; it.PlusPlus(&s);) {
        if (s->StyleFlags() & kStyleDefault) return s;
        if (!firstRoot && s->BasedUpon() <= 0) firstRoot = s;
        if (!first) first = s;
    }
    return firstRoot ? firstRoot : first;
}

// Leaves one style of the kind as its default and returns its index, or 0 if none qualifies. The
// default must be a named root: the given index is kept if it meets that, otherwise a named root
// that already has the default bit is taken, otherwise the first named root.
int32_t CStyleList::ValidateDefault(int32_t index, uint32_t kind) {
    CStyle* chosen = StyleAt(index, 0);
    if (chosen && kind != 0 && chosen->Kind() != kind) chosen = nullptr;
    if (!chosen || !chosen->Named() || chosen->BasedUpon() >= 1) {
        chosen = nullptr;
        CStyle* firstRoot = nullptr;
        TStyleListIterator it(this, 1, kind, -1);
        for (CStyle* s = nullptr; it.PlusPlus(&s);) {
            if (s->BasedUpon() >= 1) continue;
            if (s->StyleFlags() & kStyleDefault) {
                chosen = s;
                break;
            }
            if (!firstRoot) firstRoot = s;
        }
        if (!chosen) chosen = firstRoot;
    }
    bool changed = false;
    // The chosen style needs both bits. DeleteStyle refuses a style that has either of them.
    const uint16_t both = kStyleDefault | kStyleProtectedDefault;
    if (chosen && (chosen->StyleFlags() & both) != both) {
        chosen->SetStyleFlags(both, false);
        changed = true;
    }
    // Returning here leaves the document unmarked, so validating a list that is already in order
    // changes nothing.
    if (chosen && chosen->Index() == index && !changed) {
        // Nothing to do unless another style carries the default bit too.
        bool other = false;
        TStyleListIterator it(this, 3, kind, -1);
        for (CStyle* s = nullptr; it.PlusPlus(&s);)
            other = other || (s != chosen && (s->StyleFlags() & kStyleDefault));
        if (!other) return index;
    }
    // The other styles of the kind lose the default bit, named or not, so that DefaultStyle cannot
    // stop at an earlier one.
    TStyleListIterator it(this, 3, kind, -1);
    for (CStyle* s = nullptr; it.PlusPlus(&s);)
        if (s != chosen && (s->StyleFlags() & kStyleDefault)) s->SetStyleFlags(kStyleDefault, true);
    DocumentDirty(false);
    return chosen ? chosen->Index() : 0;
}

// Styles of different kinds may share a name, so the search goes through the dictionary entries
// with this name until the kind fits. StyleAt gets kind 0 here: with the real kind it would put
// the default in place of a mismatch and the test below would accept it. No use is added.
int32_t CStyleList::FindNamedStyle(const CStr& name, uint32_t kind) {
    uint16_t position = 0;
    for (int32_t n = FindName(name, 0, &position); n; n = FindName(name, n, &position)) {
        const auto key = static_cast<int32_t>(GetNameKey(n));
        CStyle* s = StyleAt(key, 0);
        if (s && s->Kind() == kind) return key;
    }
    return 0;
}

// Follows InheritList n times; 0 gives this list itself. In a chain A, B, C that ends at C,
// ChainList(2) asked of A gives C and ChainList(3) gives null. A list that names itself as its
// parent counts as the end.
CStyleList* CStyleList::ChainList(int n) {
    if (n < 0 || n >= kMaxStyleChain) return nullptr;
    CStyleList* list = this;
    for (int k = 0; k < n && list; ++k) {
        CStyleList* next = list->InheritList();
        list = next == list ? nullptr : next;
    }
    return list;
}

void CStyleList::LinkLists() {
    // Bounded: a chain can hold no more lists than 7 bits of a reference can name.
    CStyleList* list = this;
    for (int k = 0; list && k < kMaxStyleChain; ++k) {
        CStyleList* next = list->InheritList();
        if (next == list) next = nullptr;
        // The last list of the chain gets null, which also cuts a link left from an earlier,
        // longer chain.
        if (list->elements) list->elements->SetNextList(next ? next->elements : nullptr);
        list = next;
    }
}

// Returns the index in this list with one use added for the caller, or 0. Bit 0x1 of the flags
// allows the search to go on in the inherited lists; without it only this list is searched.
int32_t CStyleList::AquireNamedStyle(const CStr& name, uint32_t kind, uint16_t flags) {
    LinkLists();
    if (name.IsEmpty()) return 0;
    if (const int32_t found = FindNamedStyle(name, kind)) {
        elements->UseAt(found);
        return found;
    }
    if (!(flags & 0x1)) return 0;
    // The inherited lists in chain order; the first that has it gives it by transfer.
    for (int n = 1; n < kMaxStyleChain; ++n) {
        CStyleList* inherited = ChainList(n);
        // A chain that ends, or that leads back to this list, has nothing further to offer.
        if (!inherited || inherited == this) break;
        // The transfer can pass kind 0, because FindNamedStyle has already matched the kind.
        if (const int32_t there = inherited->FindNamedStyle(name, kind))
            return Transfer(inherited, there, kStyleTransferBetweenLists, 0);
    }
    return 0;
}

// Accepts a plain index, or a style reference whose chain part is 0. A reference packs the chain
// position above the index bits, and a position other than 0 means an inherited list, which is
// refused here. The index is not checked for range or existence, and no use is added.
bool CStyleList::DecodeOwnReference(const TValue& value, int32_t* index) const {
    if (styleRefType != 0 && value.Type() == styleRefType) {
        const auto reference = static_cast<uint32_t>(value.payload);
        if ((reference >> kStyleChainShift) != 0) return false;
        *index = static_cast<int32_t>(reference & kStyleIndexMask);
        return true;
    }
    if (value.Type() == kTypeIndex) {
        *index = value.GetIndex();
        return true;
    }
    return false;
}

// Turns a reference, an index, a name or a token into an index of this list. A result above 0
// carries one use for the caller: the transfer and name branches return directly because theirs is
// already taken, and the others take it at the end. An empty value gives 0; a value that cannot be
// read as a style reference throws.
int32_t CStyleList::ResolveStyleReference(const TValue* value, uint32_t kind) {
    if (!value || value->IsEmpty()) return 0;
    int32_t index = 0;
    if (DecodeOwnReference(*value, &index)) {
        // A style of this list itself: only the use below.
    } else if (styleRefType != 0 && value->Type() == styleRefType) {
        // A reference through the chain: an inherited list's style comes here by transfer; a
        // chain that leads back to this list names its own style.
        const auto reference = static_cast<uint32_t>(value->payload);
        index = static_cast<int32_t>(reference & kStyleIndexMask);
        // The upper bits say how many steps along the chain the style's list lies. If that leads
        // back to this list, the index is its own and the common end of the method handles it.
        CStyleList* inherited = ChainList(static_cast<int>(reference >> kStyleChainShift));
        if (!inherited) return 0;
        if (inherited != this) {
            if (const int32_t moved = Transfer(inherited, index, kStyleTransferBetweenLists, kind))
                return moved;
            return 0;
        }
    } else if (CObject* object = value->ObjectPayload(); object && object->IsA(kTypeCStr)) {
        return AquireNamedStyle(*static_cast<CStr*>(object), kind, 1);
    } else {
        // A token of any kind (a style token among them) names its list as it is.
        const bool isToken = TToken::IsToken(value);
        // Only a value that is not a token yet is converted, and only that converted value has to
        // be released.
        TValue* converted = isToken ? nullptr : value->Convert(kTypeToken);
        const TValue* tokenValue = isToken ? value : converted;
        if (!tokenValue || !TToken::IsToken(tokenValue)) {
            if (converted) converted->Release();
            ThrowError(kStatusStyleNoReference);
        }
        const auto* token = static_cast<const TToken*>(tokenValue);
        CObject* owner = token->Object();
        const TValue* part = token->PartCode();
        const bool byIndex = part && part->Type() == kTypeIndex;
        const bool byReference = part && styleRefType != 0 && part->Type() == styleRefType;
        // The part belongs to the token, so its type and payload are read before a converted token
        // is released.
        const uintptr_t payload = part ? part->payload : 0;
        if (converted) converted->Release();
        if (!owner || !owner->IsA(kCStyleListClassTag) || (!byIndex && !byReference))
            ThrowError(kStatusStyleNoReference);
        // The chain bits of a reference inside a token are masked off, because the token already
        // names the list that the index counts in.
        index = static_cast<int32_t>(byIndex ? payload : (payload & kStyleIndexMask));
        if (owner != this) {
            // A style named by a token of another list (one dragged from another document).
            auto* other = static_cast<CStyleList*>(owner);
            if (const int32_t moved = Transfer(other, index, ReasonForOtherListsStyle(), kind))
                return moved;
            return 0;
        }
    }
    if (index <= 0) return 0;
    CStyle* style = StyleAt(index, kind);
    if (!style) return 0;
    // The use goes to the style found and not to the index asked for, as StyleAt may have answered
    // with the default of the kind.
    elements->UseAt(style->Index());
    return style->Index();
}

// Resolves like ResolveStyleReference but takes no use and transfers nothing, so references to
// other lists give 0. With a kind other than 0, a missing style of this list is again replaced by
// that kind's default.
int32_t CStyleList::OwnStyleIndex(const TValue* value, uint32_t kind) {
    int32_t index = 0;
    if (!value || value->IsEmpty() || !DecodeOwnReference(*value, &index) || index <= 0) return 0;
    CStyle* style = StyleAt(index, kind);
    return style ? style->Index() : 0;
}

// The chain bits are ignored, so the index is taken in this list whatever chain position the
// reference names. No use is added, and the result can be null when no object can be built for the
// element.
CStyle* CStyleList::ResolvePartCode(const TValue* value) {
    if (!value) ThrowError(kStatusStyleNotHere);
    int32_t index = 0;
    if (value->Type() == kTypeIndex)
        index = value->GetIndex();
    else if (styleRefType != 0 && value->Type() == styleRefType)
        index = static_cast<int32_t>(static_cast<uint32_t>(value->payload) & kStyleIndexMask);
    else
        ThrowError(kStatusNoStyleAtIndex);
    elements->CheckIndex(index);
    return StyleAt(index, 0);
}

// Asks the piece for the first property that the kind's class record lists and reads the style
// from the answer. A token names its own list, so the returned style may belong to another list
// than this one; an index or reference is looked up here. The style is borrowed and carries no
// use.
CStyle* CStyleList::PieceStyle(const TToken* piece, uint32_t kind) {
    const TStyleClass* record = TStyleClass::FindStyleKind(kind);
    if (!piece || !record || !record->properties || record->properties[0] == 0) return nullptr;
    TValue value;
    if (piece->GetProperty(record->properties[0], &value, 0, false) < 0) return nullptr;
    value.ConvertToSingle();
    CStyleList* in = this;
    int32_t index = 0;
    if (TToken::IsToken(&value)) {
        const auto* token = static_cast<const TToken*>(&value);
        CObject* owner = token->Object();
        const TValue* part = token->PartCode();
        if (!owner || !owner->IsA(kCStyleListClassTag) || !part) return nullptr;
        in = static_cast<CStyleList*>(owner);
        index = static_cast<int32_t>(static_cast<uint32_t>(part->payload) & kStyleIndexMask);
    } else if (value.Type() == kTypeIndex) {
        index = value.GetIndex();
    } else {
        // Values that are neither token nor index are read as references, and only their index
        // bits count.
        index = static_cast<int32_t>(static_cast<uint32_t>(value.payload) & kStyleIndexMask);
    }
    return in->StyleAt(index, 0);
}

int32_t CStyleList::GetStyleProperty(int16_t index, uint32_t tag, TValue* out, bool flag) {
    CStyle* style = StyleAt(index, 0);
    return style ? style->GetStyleProp(tag, out, flag) : kStatusPropertyRefused;
}

// The same output value is handed to one style after another, and OrResult folds their statuses
// together. The status starts as refused and stays so if the set is empty or names no valid
// element; indexes below 1 are skipped.
int32_t CStyleList::GetStylePropertyForList(const TStyleIndexList* indexes, uint32_t tag,
                                            TValue* out) {
    int32_t result = kStatusPropertyRefused;
    if (!indexes) return result;
    for (int32_t n = 0; n < indexes->Count(); ++n) {
        const int16_t index = indexes->At(n);
        if (index < 1 || !elements->ElementValid(index)) continue;
        result = OrResult(GetStyleProperty(index, tag, out, false), result);
    }
    return result;
}

// ---- use counts ----

void CStyleList::GiveBackOwnUses(CStyle* style) {
    // The style reads a copy of its own data: giving back a last use deletes an entry of this
    // list, which moves the other elements, its own among them.
    TTaggedMallocAccess copy(0);
    // Passing the header size makes the read begin behind the header, so the copy holds the
    // style's own data alone.
    copy.ReadData(elements, style->Index(), headerSize);
    style->UseFreeRefs(false, &copy);
}

// Gives back one use. With three uses the count just drops to two. With one use left an unnamed
// style is taken down completely, while a named one stays as it is, so code that wants to remove a
// named style has to take its name away first.
void CStyleList::DeleteAt(int32_t index) {
    if (index == 0 || !elements || !elements->ElementValid(index)) return;
    if (elements->UseCountAt(index) == 1) {
        CMivoDocument* document = StyleDocument();
        if (document) document->SuspendStyleListNotis(elements);
        elements->SuspendNotifications();
        TStyleDataHeader header;
        if (ReadHeader(index, &header) && header.nameIndex != 0) {
            // A named style's last use is its name's: the element stays.
            elements->ResumeNotifications();
            return;
        }
        // The object is built here if necessary, because only it can find the references in its
        // data. This has to come before the element is deleted, while the data can still be read
        // and the base still be found.
        if (CStyle* style = StyleAt(index, 0)) {
            style->DeletingFromDocument();
            GiveBackOwnUses(style);
            // Its base loses a child.
            if (CStyle* base = style->Base()) base->WillLooseChild(style);
        }
        // The cached object goes before the element, so the cache holds no style whose element is
        // gone.
        DropCached(index);
        elements->DeleteAt(index);
        elements->ResumeNotifications();
        return;
    }
    elements->DeleteAt(index);
}

// Gives the element another class and keeps its data. The old object is dropped and the next
// StyleAt builds one of the new class, so style pointers from before the call have to be fetched
// again. Returns 0 if the element cannot be read or has that class already.
int32_t CStyleList::ConvertStyle(int32_t index, uint32_t styleClass) {
    TStyleDataHeader header;
    if (!ReadHeader(index, &header) || header.styleClass == styleClass) return 0;
    SuspendStyleListNotis();
    SetStyleClass(index, styleClass);
    if (styles && index <= styles->Count()) {
        DropCached(index);
        // Every cached style is validated again (its base may be the converted one).
        std::vector<CStyle*> cached;
        // The styles are collected first, so that whatever their invalidation does to the cache
        // cannot disturb this walk over it.
        for (int32_t i = 1; i <= styles->Count(); ++i)
            if (CStyle* s = CachedStyle(i)) cached.push_back(s);
        for (CStyle* s : cached)
            s->Invalidate(0, kInvalNoDocuReport | kInvalNotDirty);
    }
    elements->NotifyChangeAt(index, 0);
    return kStatusStyleChanged;
}

// ---- deletion ----

CStr* AcquireCautionText(int16_t list, int16_t index) {
    TCaution caution;
    try {
        if (!caution.Load(list, index, nullptr)) return nullptr;
    } catch (CException* e) {
        e->Release(); // a damaged resource shows no text
        return nullptr;
    }
    return CStr::Create(caution.Text());
}

namespace {

// The application asks the user; without one the deletion goes on.
void PoseStyleCaution(int16_t list, int16_t index, CObject* object) {
    if (gApplication) gApplication->CautionUser(list, index, nullptr, nullptr, object, nullptr);
}

TStyleCaution gStyleCaution = &PoseStyleCaution;

} // namespace

// Returns the function used until now, so the caller can put it back later; null brings back the
// one that asks through the application.
TStyleCaution SetStyleCaution(TStyleCaution caution) {
    TStyleCaution before = gStyleCaution;
    gStyleCaution = caution ? caution : &PoseStyleCaution;
    return before;
}

// Removes a named style, moves its children to another base and then gives back the use held by
// its name. If text still uses the style, the element survives as an unnamed style without data of
// its own, so the indexes stored in that text stay valid.
int32_t CStyleList::DeleteStyle(int32_t index, bool checkOnly) {
    CStyle* style = StyleAt(index, 0);
    if (!style || !style->Named()) return kStatusStyleNotHere;
    if (style->StyleFlags() & (kStyleDefault | kStyleProtectedDefault)) return kStatusDefaultStyle;
    // A check ends here, after the tests for the name and the default bits and before the use
    // count is read.
    if (checkOnly) return 0;
    // One use belongs to the name, so only a count above 1 means that something else refers to the
    // style.
    const bool inUse = UseCountAt(index) > 1;
    if (inUse && style->BasedUpon() < 1) return kStatusStyleNotHere;
    // The children are gathered before any is moved, because the iterator selects by base and
    // SetBasedUpon changes exactly that.
    std::vector<CStyle*> children;
    bool unnamedChild = false;
    TStyleListIterator it(this, 3, 0, static_cast<int16_t>(index));
    for (CStyle* s = nullptr; it.PlusPlus(&s);)
        if (s != style) {
            children.push_back(s);
            unnamedChild = unnamedChild || !s->Named();
        }
    if (inUse || unnamedChild) gStyleCaution(kStyleCautionList, kStyleCautionDelete, style);
    {
        TStyleNotificationSuspender suspender(StyleDocument());
        SuspendStyleListNotis();
        CStyle* oldBase = style->Base();
        // Children move to the deleted style's own base, or to the default of the kind if it was a
        // root. If style 4 is based on 2 and styles 6 and 7 on 4, both end up based on 2.
        CStyle* replacement =
            oldBase && oldBase->Index() > 0 ? oldBase : DefaultStyle(style->Kind());
        // DefaultStyle can answer with the very style being deleted, when no other fits better;
        // the children then become roots.
        if (replacement == style) replacement = nullptr;
        const int32_t newBase = replacement ? replacement->Index() : 0;
        for (CStyle* child : children)
            child->SetBasedUpon(newBase);
        // The name is taken out of the dictionary, the object and the stored header. DeleteAt
        // reads the header, and a name index left there would keep the element alive.
        RemoveName(static_cast<uint32_t>(index));
        style->SetNameIndex(0);
        SetStyleNameIndex(index, 0);
        if (oldBase) oldBase->WillLooseChild(style);
        if (inUse) {
            // An empty exception on the replacement: the pieces keep their index.
            GiveBackOwnUses(style);
            // Cutting the element down to its header removes its own properties, so the base
            // decides its look. The references in the data were given back just before, because
            // they cannot be read once it is cut off.
            elements->SetElementSize(index, static_cast<uint32_t>(headerSize));
            style->Invalidate(0, kInvalFromBase | 0x20);
            // The old base was told above that it loses this child. If the style keeps that base,
            // it only has to be counted in again; otherwise SetBasedUpon makes the new connection.
            if (replacement && style->BasedUpon() == newBase)
                replacement->BecomeBaseOf(style);
            else
                style->SetBasedUpon(newBase);
        }
    }
    DeleteAt(index); // the name's use
    DocumentDirty(true);
    return 0;
}

// ---- properties ----

int32_t CStyleList::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    // An index parameter means one style, a list-part parameter means the section of one list in
    // the chain, and no parameter means the list itself. What is not answered here goes to the
    // base class.
    if (parameter && parameter->Type() == kTypeIndex) {
        CStyle* style = StyleAt(parameter->GetIndex(), 0);
        if (!style) return kStatusNoStyleAtIndex;
        if (tag == kStyleListPropClass) {
            out->AddToList(kTypeTag, Class()->tag, false);
            return 0;
        }
        return style->GetProperty(tag, out, nullptr, flag);
    }
    if (parameter && parameter->Type() == kTypeStyleListPart) {
        const int chain =
            static_cast<int>(static_cast<uint32_t>(parameter->payload) >> kStyleChainShift);
        switch (tag) {
        case kStyleListPropClass:
            out->AddToList(kTypeTag, Class()->tag, false);
            return 0;
        case kStyleListPropUnsupported1:
        case kStyleListPropUnsupported2:
            return kStatusStyleListUnsupported;
        case kStylePropExpanded:
            // Answers 3 for a section whose bit is set and 1 for one whose bit is clear. With
            // section flags 0x4, chain position 2 gives 3 and position 1 gives 1.
            out->AddToList(kTypeUInt16, (sectionFlags >> chain) & 1 ? 3u : 1u, false);
            return 0;
        case kStyleListPropRefused2:
            return kStatusPropertyRefused;
        default:
            break;
        }
    }
    if (!parameter) {
        if (tag == kStyleListPropUnsupported1 || tag == kStyleListPropUnsupported2)
            return kStatusStyleListUnsupported;
        if (tag == kStyleListPropRefused || tag == kStyleListPropRefused2)
            return kStatusPropertyRefused;
    }
    return CMivoComponent::GetProperty(tag, out, parameter, flag);
}

// Observers of the list hear of the change in each case; those of the element list only when the
// name or the expanded state is concerned.
void CStyleList::NotifyStyleChanged(int32_t index, uint32_t tag) {
    TListChangeInfo info;
    info.kind = kListChangeElement;
    info.index = index;
    info.second = static_cast<int32_t>(tag);
    info.Send(this);
    if ((tag == kStylePropExpanded || tag == kStylePropName) && elements) {
        SuspendStyleListNotis();
        elements->NotifyChangeAt(index, tag);
    }
}

// Takes the same parameter forms as GetProperty. Setting a property can change a style's class in
// either direction: to one that is able to store the property, or back to a simpler one that is
// now enough.
int32_t CStyleList::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (parameter && parameter->Type() == kTypeIndex) {
        const int32_t index = parameter->GetIndex();
        CStyle* style = StyleAt(index, 0);
        if (!style) return kStatusNoStyleAtIndex;
        int32_t result = style->SetProperty(tag, value, nullptr);
        if (result == kStatusPropertyRefused) {
            // The style's own class refused, so a class of the same kind that stores this property
            // is looked for.
            TStyleClass* target = TStyleClass::FindStyle(style->Kind(), tag, nullptr);
            if (!target || tag == 0) return kStatusPropertyRefused;
            // The trigger value is what a style of another class answers: it asks for no
            // change of class. Any other value makes the entry a style of the class that
            // stores the property.
            TValue trigger;
            TStyleClass::GetTriggerProp(style->Kind(), tag, &trigger);
            if (!value || (!trigger.IsEmpty() && trigger.Equal(*value))) return 0;
            // If the style already has the class that stores the property, converting would not
            // help and the refusal stands.
            if (target->styleClass == style->Class()->tag) return kStatusPropertyRefused;
            ConvertStyle(index, target->styleClass);
            // The conversion dropped the object that style points to, so the new one has to be
            // fetched before the property is set again.
            CStyle* converted = StyleAt(index, 0);
            if (!converted) return kStatusPropertyRefused;
            result = converted->SetProperty(tag, value, nullptr);
            // The class has changed even though the property did not, so the new object is
            // invalidated here.
            if (result <= 0) converted->Invalidate(tag, 0);
        } else if (result >= 0) {
            // After a successful change the style may fit a simpler class; 0 or its present class
            // means that it stays. The object is not used again after this conversion, and the
            // notice below works with the index.
            const uint32_t simpler = style->Simplify(0);
            if (simpler != 0 && simpler != style->Class()->tag) ConvertStyle(index, simpler);
        }
        // A renamed style has told the list's observers itself.
        if (result > 0 && tag != kStylePropName) NotifyStyleChanged(index, tag);
        return result;
    }
    if (parameter && parameter->Type() == kTypeStyleListPart) {
        if (tag == kStylePropName || tag == kStyleListPropOther) return kStatusStyleListName;
        if (tag == kStylePropExpanded) {
            const int chain =
                static_cast<int>(static_cast<uint32_t>(parameter->payload) >> kStyleChainShift);
            // The section flags have 16 bits, so positions from 16 on have no state to set.
            // Position 3 uses the bit 0x0008.
            if (chain >= 16) return kStatusPropertyRefused;
            const auto bit = static_cast<uint16_t>(1u << chain);
            const int32_t result = value ? value->SetFlag(&sectionFlags, bit) : 0;
            if (result == kStatusStyleChanged) {
                DocumentDirty(false);
                Changed(kStylePropExpanded, true);
            }
            return result;
        }
    }
    if (!parameter) {
        if (tag == kStylePropName || tag == kStyleListPropOther) return kStatusStyleListName;
        if (tag == kStyleListPropRefused) return kStatusPropertyRefused;
    }
    return CMivoComponent::SetProperty(tag, value, parameter);
}

// ---- iteration ----

TStyleListIterator::TStyleListIterator(CStyleList* l, uint16_t w, uint32_t k, int16_t b)
    : list(l), which(w), kind(k), baseIndex(b) {}

// Goes through the elements by index from where the last call stopped. StyleAt builds objects on
// the way, so a full pass also fills the cache. The count is read again at each step, so elements
// added at the end during the pass are visited too. When the pass ends, out is left unchanged.
bool TStyleListIterator::PlusPlus(CStyle** out) {
    CUseVarList* elements = list ? list->Elements() : nullptr;
    while (elements && ++current <= elements->Count()) {
        if (!elements->ElementValid(current)) continue;
        CStyle* s = list->StyleAt(current, 0);
        // Styles still being made are skipped, so lookups through the iterator cannot choose a
        // half-finished one.
        if (!s || (s->StyleFlags() & kStyleBeingCreated)) continue;
        // Bit 0x1 of which admits named styles and bit 0x2 unnamed ones; 3 admits both.
        if (!(which & (s->Named() ? 0x1 : 0x2))) continue;
        // -1 means that the base does not matter, and 0 selects the roots.
        if (baseIndex != -1 && s->BasedUpon() != baseIndex) continue;
        if (kind != 0 && s->Kind() != kind) continue;
        *out = s;
        return true;
    }
    return false;
}

// ---- cloning and transfer ----

namespace {

// Reasons 16 to 29 accept a style that already has the same name, and transferring a whole list
// tries to keep the indexes. In each case bases may be created along with the style.
uint16_t TransferFlags(int reason) {
    if (reason >= 16 && reason <= 29) return kStyleCloneByName | kStyleCloneMayCreateBase;
    if (reason == kStyleTransferWholeList) return kStyleCloneKeepIndex | kStyleCloneMayCreateBase;
    return kStyleCloneMayCreateBase;
}

} // namespace

// A result above 0 is an index of this list with one use for the caller, whether the style was
// found or copied.
int32_t CStyleList::Transfer(CStyleList* from, int32_t index, int reason, uint32_t kind) {
    bool created = false;
    return DoTransfer(from, index, TransferFlags(reason), kind, &created);
}

// Reads the style index from the last two bytes of the block: for a length of 10, bytes 8 and 9.
// The data is left locked because at points into it, and at is not set when the block is too
// short. The copy by memcpy avoids relying on the alignment of that address.
int16_t StoredStyleIndex(const TCloneFlattenedBlock* b, uint8_t** at) {
    if (!b || !b->data || b->length < 2) return 0;
    *at = static_cast<uint8_t*>(b->data->Lock()) + b->length - 2;
    int16_t index = 0;
    std::memcpy(&index, *at, sizeof index);
    return index;
}

// Takes a use of a style of this list directly and transfers one that lies further along the
// chain. An index of 0, an invalid element or a chain that ends or comes back here gives 0.
int32_t CStyleList::UseReference(uint32_t reference, uint32_t kind) {
    const int chain = static_cast<int>(reference >> kStyleChainShift);
    const auto index = static_cast<int32_t>(reference & kStyleIndexMask);
    if (index <= 0) return 0;
    if (chain == 0) {
        if (!elements || !elements->ElementValid(index)) return 0;
        UseFreeAt(index, true);
        return index;
    }
    CStyleList* behind = ChainList(chain);
    if (!behind || behind == this || !behind->Elements() ||
        !behind->Elements()->ElementValid(index))
        return 0;
    return Transfer(behind, index, kStyleTransferBetweenLists, kind);
}

// A freshly inserted clone has one use, the caller's. A named one gets a second here for its name,
// so that it drops to one and stays when the caller gives its use back.
void CStyleList::ClonedForTransfer(TStyleTransferData* data) {
    if (!data || data->result <= 0) return;
    TStyleDataHeader header;
    if (ReadHeader(data->result, &header) && header.nameIndex != 0) elements->UseAt(data->result);
}

// The name is removed first, because DeleteAt keeps a named element whose last use it is asked to
// take.
void CStyleList::DiscardClone(int32_t index) {
    CStyle* clone = StyleAt(index, 0);
    if (clone && clone->Named()) {
        RemoveName(static_cast<uint32_t>(index));
        clone->SetNameIndex(0);
        SetStyleNameIndex(index, 0);
    }
    DeleteAt(index);
}

int32_t CStyleList::MergeStyleMsg(CStyleList* self, TMessage* message, int16_t index,
                                  uint16_t flags, int16_t* surviving) {
    return self->MergeStyle(message, index, flags, surviving);
}

// Looks for another named style of the same kind that compares equal to the given one; if there is
// one, the given style is discarded and the other's index reported. Without a match, surviving is
// not written. The return value is 0 in both cases, so it does not tell them apart.
int32_t CStyleList::MergeStyle(TMessage*, int16_t index, uint16_t flags, int16_t* surviving) {
    if (index <= 0 || index > elements->Count() || !elements->ElementValid(index)) return 0;
    CStyle* style = StyleAt(index, 0);
    if (!style || !style->Named()) return 0;
    const uint16_t compareFlags = (flags & kMergeIgnoreBase) ? 0x01 : 0x00;
    TStyleListIterator it(this, 0x1, style->Kind(), (flags & kMergeOnlyRoots) ? 0 : -1);
    for (CStyle* other = nullptr; it.PlusPlus(&other);) {
        if (other == style || !other->Compare(style, 3, compareFlags)) continue;
        const int32_t kept = other->Index();
        if (surviving) *surviving = static_cast<int16_t>(kept);
        DiscardClone(index);
        // The given style may be gone after the discard, so the loop must not compare against it
        // again.
        break;
    }
    return 0;
}

// Brings a style of another list into this one and adds a use for the caller. It first tries a
// style of the same name, if the flags ask for it, then makes a copy and looks for an equal style
// that can take its place. The caller learns through created whether a new element stays behind.
int32_t CStyleList::DoTransfer(CStyleList* from, int32_t index, uint16_t flags, uint32_t kind,
                               bool* created) {
    if (created) *created = false;
    if (index <= 0 || !from) return index;
    // With a kind given, this may be the source list's default and not the style at index, so the
    // code below works with source->Index().
    CStyle* source = from->StyleAt(index, kind);
    if (!source) return 0;
    if (from == this) {
        elements->UseAt(source->Index());
        return source->Index();
    }
    TStyleTransferData data;
    data.destination = this;
    data.source = from;
    data.sourceIndex = source->Index();
    data.flags = flags;
    elements->SuspendNotifications();
    try {
        if ((flags & kStyleCloneByName) && source->Named()) {
            CStr name;
            if (source->Name(&name))
                if (const int32_t found = FindNamedStyle(name, source->Class()->tag)) {
                    elements->UseAt(found);
                    data.result = found;
                    CheckStyleTransferedByName(&data);
                }
        }
        // With kStyleCloneOnlyByName the result stays 0 when no style of that name was found.
        if (data.result == 0 && !(flags & kStyleCloneOnlyByName)) {
            TStyleClonePB pb;
            pb.reason = kStyleTransferBetweenLists;
            pb.flags = static_cast<uint16_t>(flags | kStyleCloneWithBase);
            // This marker tells CloneStyle not to add the use for the name, as ClonedForTransfer
            // does it below. Adding it in both places would keep the style from ever reaching its
            // last use.
            pb.marker = 0xFF;
            pb.destination = this;
            const int32_t clone = CloneStyle(source, &pb);
            CStyle* made = StyleAt(clone, 0);
            if (made) made->SetStyleFlags(kStyleBeingCreated, true);
            int32_t equal = 0;
            // Comparing needs a finished copy, so equality is tested after cloning. It is skipped
            // when indexes are to be kept, since an equal style elsewhere would change the index.
            if (made && !(flags & kStyleCloneKeepIndex)) {
                TStyleListIterator it(this, made->Named() ? 1 : 2, made->Kind(), -1);
                for (CStyle* s = nullptr; it.PlusPlus(&s);)
                    if (s != made && s->Compare(made, 3, 0)) {
                        equal = s->Index();
                        break;
                    }
            }
            // The copy gives way to the equal style. If copy 9 equals style 4, element 9 is
            // discarded, style 4 gains a use and the result is 4.
            if (equal) {
                DiscardClone(clone);
                elements->UseAt(equal);
                data.result = equal;
            } else {
                data.result = clone;
                ClonedForTransfer(&data);
                if (created) *created = clone > 0;
            }
        }
    } catch (...) {
        elements->ResumeNotifications();
        throw;
    }
    elements->ResumeNotifications();
    return data.result;
}

// Copies a style in one of three ways: over the target in the block, over the element with the
// source's index, or as a new element. The block comes back with the resulting style as its
// target, and kStyleCloneBaseFailed is added to its flags if the base could not be brought along.
int32_t CStyleList::CloneStyle(CStyle* source, TStyleClonePB* pb) {
    if (!source || !pb || !source->List()) return 0;
    CStyleList* from = source->List();
    const uint16_t flags = pb->flags;
    CStr name;
    const bool carryName = !(flags & kStyleCloneNoName) && source->Named() && source->Name(&name);
    // The source's own data, taken before anything of this list moves.
    std::vector<uint8_t> data;
    {
        TTaggedMallocAccess own(0);
        own.ReadData(from->Elements(), source->Index(), from->HeaderSize());
        data.assign(own.Buffer(), own.Buffer() + own.BufferSize());
    }
    elements->SuspendNotifications();
    int32_t index = 0;
    try {
        if (CStyle* target = pb->target) {
            index = target->Index();
            // The name changes only if both styles are named; otherwise the target keeps its
            // naming as it is.
            if (carryName && target->Named()) ChangeName(target->NameIndex(), name);
            // The target's references are given back while its old data is still there to be read.
            GiveBackOwnUses(target);
            target->Invalidate(0, kInvalNoDocuReport);
            TStyleDataHeader header;
            ReadHeader(index, &header);
            // The rest of the header was read from the target, so its flags, name and base
            // survive; only the class comes from the source.
            header.styleClass = source->Class()->tag;
            WriteElement(index, header, data);
            DropCached(index);
        } else {
            TStyleDataHeader header;
            header.flags = kStyleBeingCreated;
            header.styleClass = source->Class()->tag;
            int32_t base = pb->baseIndex;
            if (flags & kStyleCloneWithBase) {
                base = source->BasedUpon() > 0 ? source->BasedUpon() : 0;
                // Within one list the source's base index can be used as it is. For another list
                // it would mean a different style, so the base has to be transferred first.
                if (from != this && base > 0) {
                    // Bases are matched by name first. Without permission to create one, only a
                    // base that already exists here under that name is accepted.
                    const auto baseFlags = static_cast<uint16_t>(
                        flags | kStyleCloneByName |
                        ((flags & kStyleCloneMayCreateBase) ? 0 : kStyleCloneOnlyByName));
                    bool made = false;
                    // This comes back into CloneStyle for a base that has to be copied, with its
                    // own base in turn, so the line of ancestors is brought over from the root
                    // down.
                    const int32_t moved = DoTransfer(from, base, baseFlags, 0, &made);
                    TStyleDataHeader there;
                    if (moved > 0 && ReadHeader(moved, &there) && there.nameIndex != 0)
                        DeleteAt(moved); // the name holds the base; the transfer's use goes
                    if (moved <= 0) pb->flags |= kStyleCloneBaseFailed;
                    base = moved > 0 ? moved : 0;
                }
            }
            header.basedUpon = static_cast<int16_t>(base);
            std::vector<uint8_t> bytes(sizeof header);
            // The index can be kept only where this list already has a valid element at that
            // place; otherwise the copy is inserted like a new one.
            if ((flags & kStyleCloneKeepIndex) && elements->ElementValid(source->Index())) {
                index = source->Index();
                // The element replaced gives back what it held: its references and its name.
                TStyleDataHeader replaced;
                if (ReadHeader(index, &replaced)) {
                    // An element no longer than its header holds no data and so no references to
                    // give back.
                    if (elements->ElementSize(index) > static_cast<uint32_t>(headerSize))
                        if (CStyle* held = StyleAt(index, 0)) GiveBackOwnUses(held);
                    if (replaced.nameIndex != 0) RemoveName(static_cast<uint32_t>(index));
                }
                // The cached object still describes the replaced element, and its class may differ
                // from that of the new one.
                DropCached(index);
                WriteElement(index, header, data);
            } else {
                std::memcpy(bytes.data(), &header, sizeof header);
                bytes.insert(bytes.end(), data.begin(), data.end());
                index = elements->InsertInOrder(bytes.data(), static_cast<uint32_t>(bytes.size()));
            }
            if (carryName) {
                const int32_t n = AddName(name, static_cast<uint32_t>(index));
                const auto n16 = static_cast<int16_t>(n);
                WriteHeaderBytes(elements, index, offsetof(TStyleDataHeader, nameIndex), &n16,
                                 sizeof n16);
                // A named style keeps one use for its name; a transfer's clone gets it from
                // ClonedForTransfer, any other copy here, so that giving back the caller's use
                // leaves the name holding the style.
                if (pb->marker != 0xFF) elements->UseAt(index);
                DocumentDirty(true);
            }
        }
        // The object is fetched again, because a target passed in was dropped above when its
        // element was rewritten.
        pb->target = StyleAt(index, 0);
        // The data was copied byte for byte, so its references are dealt with now that a style
        // object stands over the new element.
        if (pb->target) pb->target->CloneRefs(source, pb);
        // A copy without a name raises no notices, as the pending ones are cleared before the
        // resume.
        if (!carryName) elements->ClearNotifications();
    } catch (...) {
        elements->ResumeNotifications();
        throw;
    }
    elements->ResumeNotifications();
    return index;
}

// Replaces the whole element in one step, so header and data always change together and the
// element takes the length of the new data.
void CStyleList::WriteElement(int32_t index, const TStyleDataHeader& header,
                              const std::vector<uint8_t>& data) {
    std::vector<uint8_t> bytes(sizeof header);
    std::memcpy(bytes.data(), &header, sizeof header);
    bytes.insert(bytes.end(), data.begin(), data.end());
    elements->ReplaceAt(index, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// ---- stored sheets ----

namespace {

// A name: a packed length and that many bytes in the sheet's encoding.
void ReadSheetName(TStream* stream, int16_t encoding, CStr* out) {
    const uint32_t length = stream->ReadPackedUInt32();
    // The length is compared with what is left of the stream before memory is taken for it: a
    // length of 500 with 20 bytes remaining throws at once.
    if (length > static_cast<uint32_t>(stream->EoF() - stream->GetPos()))
        ThrowError(kStatusStyleListName);
    std::vector<uint8_t> bytes(length);
    if (length) stream->Read(static_cast<int32_t>(length), bytes.data());
    out->Set(bytes.data(), static_cast<int32_t>(length), encoding);
}

} // namespace

// Reads kind, encoding and count, then for each style its class, name, flags, base name and the
// data that the style reads itself. Returns the first new index, or 0 if the count is zero or
// negative. If reading fails, the styles added before stay in the list, and made names them
// together with the one that failed.
int32_t CStyleList::CreateFromStream(TStream* stream, std::vector<int32_t>* made) {
    if (made) made->clear();
    if (!stream || !elements) return 0;
    uint32_t kind = 0;
    int16_t encoding = 0;
    int16_t count = 0;
    *stream >> kind >> encoding >> count;
    int32_t first = 0;
    elements->SuspendNotifications();
    try {
        for (int16_t k = 0; k < count; ++k) {
            uint32_t styleClass = 0;
            *stream >> styleClass;
            CStr name;
            ReadSheetName(stream, encoding, &name);
            int16_t flags = 0;
            *stream >> flags;
            CStr baseName;
            ReadSheetName(stream, encoding, &baseName);
            // The base is looked up among the styles present now, so a base has to come before the
            // styles that depend on it. An unknown name makes the style a root.
            const int32_t base = baseName.ByteLength() > 0 ? FindNamedStyle(baseName, kind) : 0;
            const int32_t index =
                AddStyleElement(styleClass, base, name.ByteLength() > 0 ? &name : nullptr, nullptr,
                                0, static_cast<uint16_t>(flags));
            if (!first) first = index;
            if (made) made->push_back(index);
            DocumentDirty(true);
            CStyle* style = StyleAt(index, 0);
            if (!style) ThrowError(kStatusNoStyleAtIndex);
            // The style knows it is being read: properties only a stored sheet may set pass.
            style->SetStateBits(kStyleStateReading, true);
            try {
                style->InitFromStream(stream);
            } catch (...) {
                // The reading state is cleared on failure as well, since the object stays in the
                // cache.
                style->SetStateBits(kStyleStateReading, false);
                throw;
            }
            style->SetStateBits(kStyleStateReading, false);
        }
    } catch (...) {
        elements->ResumeNotifications();
        throw;
    }
    elements->ResumeNotifications();
    return first;
}

// ---- creation and copies ----

int32_t CStyleList::CreateStyle(uint32_t styleClass, int32_t parent, const TValue* value,
                                const TRecord* properties, TMessage* message) {
    // Makes an unnamed element marked as being created, so iterators pass over it until its
    // properties are set. The caller receives the index with one use.
    if (!elements) return 0;
    const int32_t index = AddStyleElement(styleClass, parent > 0 ? parent : 0, nullptr, nullptr, 0,
                                          kStyleBeingCreated);
    try {
        CStyle* style = StyleAt(index, 0);
        if (!style) ThrowError(kStatusNoStyleAtIndex);
        // Bit 0x1 is set in both cases and bit 0x2 only without a parent: parent 4 gives 1, parent
        // 0 gives 3.
        const uint16_t asked = static_cast<uint16_t>(0x1 | (parent > 0 ? 0 : 0x2));
        style->InitializeNew(asked, value, properties, message);
        if (properties) {
            for (int32_t n = 1; n <= TValueList::CountOf(properties); ++n) {
                uint32_t key = 0;
                // The element comes with a reference of its own, which is released on the normal
                // path and on the throwing one.
                TValue* element = properties->NthElement(n, &key);
                if (!element) continue;
                int32_t status = 0;
                try {
                    TValue index16(kTypeIndex, static_cast<uintptr_t>(index));
                    // The property goes through the list and not straight to the style, so that
                    // the class can change if the property needs it. The object may be replaced by
                    // this, which is why it is fetched again after the loop.
                    status = SetProperty(key, element, &index16);
                } catch (...) {
                    element->Release();
                    throw;
                }
                element->Release();
                // A property that the style refuses is passed over; other negative statuses end
                // the creation.
                if (status < 0 && status != kStatusPropertyRefused) ThrowError(status);
            }
        }
        if (CStyle* made = StyleAt(index, 0)) made->SetStyleFlags(kStyleBeingCreated, true);
    } catch (...) {
        // The half-made entry goes again with the caller's use.
        SetStyleFlags(index, 0);
        // The cached object is dropped before its element goes, as in DeleteAt.
        DropCached(index);
        elements->DeleteAt(index);
        throw;
    }
    return index;
}

// Copies the elements so that they keep their indexes, which requires this list to be empty at the
// start. Bases are stored as indexes and stay right only because of that.
void CStyleList::CopyEntriesFrom(CStyleList* from) {
    if (!from || from == this || !from->elements || !elements) return;
    CUseVarList* theirs = from->elements;
    const int32_t n = theirs->Count();
    elements->SuspendNotifications();
    try {
        // Placeholders keep the indexes in line; slots freed there are freed here.
        const uint8_t placeholder[kStyleHeaderSize] = {};
        std::vector<uint8_t> bytes;
        for (int32_t i = 1; i <= n; ++i) {
            if (!theirs->ElementValid(i)) {
                // If slots 1 and 3 are in use there and 2 is free, the placeholder takes position
                // 2 and the next element lands at 3. The placeholders are deleted after the last
                // insertion, so no later element can move into their place.
                elements->InsertInOrder(placeholder, sizeof placeholder);
                continue;
            }
            bytes.resize(theirs->ElementSize(i));
            uint32_t size = 0;
            theirs->GetAt(i, bytes.data(), static_cast<uint32_t>(bytes.size()), &size);
            elements->InsertInOrder(bytes.data(), size);
        }
        for (int32_t i = 1; i <= n; ++i)
            if (!theirs->ElementValid(i)) elements->DeleteAt(i);
        for (int32_t i = 1; i <= n; ++i) {
            if (!theirs->ElementValid(i)) continue;
            // Inserting gave the element its first use, so a count of 4 needs three more.
            for (int32_t u = theirs->UseCountAt(i); u > 1; --u)
                elements->UseAt(i);
            TStyleDataHeader header;
            if (!ReadHeader(i, &header) || header.nameIndex == 0) continue;
            // The names are entered anew: the dictionary indexes of this list are its own.
            CStr name;
            // A name that cannot be read from the source leaves the style unnamed here, with a
            // name index of 0.
            const int32_t nameIndex = from->GetName(header.nameIndex, &name)
                                          ? AddName(name, static_cast<uint32_t>(i))
                                          : 0;
            const auto n16 = static_cast<int16_t>(nameIndex);
            WriteHeaderBytes(elements, i, offsetof(TStyleDataHeader, nameIndex), &n16, sizeof n16);
        }
    } catch (...) {
        elements->ResumeNotifications();
        throw;
    }
    // The pending notices are dropped, so observers are not told of each copied element.
    elements->ClearNotifications();
    elements->ResumeNotifications();
}

void CStyleList::FlattenAsDocumentList(int16_t phase, void* parameterBlock, uint32_t respA,
                                       uint32_t respB, uint16_t flagsSet, uint16_t flagsCleared) {
    // The registrations are removed before the common handling, while the list can still reach its
    // document.
    if (phase == kFlattenTakenOut) ForgetResponsibilities(Document(), respA, respB);
    // The qualified call bypasses an override, so a derived class can call this method from its
    // own FlattenExtra without coming back into it.
    CStyleList::FlattenExtra(phase, parameterBlock);
    if (phase != kFlattenClusterRead && phase != kFlattenNewHead) return;
    if (CDocument* document = Document()) {
        document->RegObjectResp(respA, this);
        document->RegObjectResp(respB, this);
    }
    // Clearing is applied last, so a bit given in both masks ends up cleared: with 0x6 to set and
    // 0x2 to clear, 0x4 is set and 0x2 is not.
    SetComponentFlags(static_cast<uint16_t>((ComponentFlags() | flagsSet) & ~flagsCleared));
}

// A tag is released only if this list still holds it, so a list that has taken over the
// responsibility keeps it.
void CStyleList::ForgetResponsibilities(CDocument* document, uint32_t respA, uint32_t respB) {
    if (!document) return;
    for (const uint32_t tag : {respA, respB})
        if (document->ObjectResp(tag) == this) document->UnRegObjectResp(tag);
}

// Handles the first phase of a plain clone by creating a new list through make and copying the
// entries; other kinds and phases go to the ordinary Clone.
CObject* CStyleList::CloneAsNewList(TClonePB* pb, CStyleList* (*make)(CObject* destination)) {
    if (!pb || pb->kind != 0 || pb->phase != 0) return CStyleList::Clone(pb);
    if (!pb->result) {
        if (pb->value1 != 0 && pb->value1 != kClonePurposePiece)
            ThrowError(kStatusCloneRequestRefused);
        pb->result = make(pb->destination);
    }
    // Entries are copied only into a list of exactly the same class. A result of another class,
    // possibly set before this call, is returned without them.
    if (auto* target = dynamic_cast<CStyleList*>(pb->result); target && target->Class() == Class())
        target->CopyEntriesFrom(this);
    return pb->result;
}
