/*
 * Keeps what the charts of one document share: the automatic colours and patterns for new series,
 * and the small text layer that holds their text parts. The look lists come from the module's
 * resources, a stored document or a cloned module, and AutoColour and AutoPattern hand out their
 * entries in a cycle. Calls of the text layer about a part come back here and are passed to the
 * chart that uses it, or to the owner of the running edit. One in-place edit runs at a time;
 * starting another ends it, and while it runs its sizes, mapping and view steer measuring and
 * drawing of that part. A change of the classic colours property can convert the document and then
 * tells the charts.
 */
#include "extensions/Chartwork/model/module_document.h"

#include "components/component_list/component_list.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/pattern_fill.h"
#include "components/values/value_utilities.h"
#include "core/kernel/application_hooks.h"
#include "core/kernel/class_list.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/exception.h"
#include "core/kernel/item_bytes.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/persistence/cluster.h"
#include "core/resources/resource_dict.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/Chartwork/model/chart_module.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/formula_links.h"
#include "extensions/Chartwork/model/sel_object.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/module_entry.h"
#include "extensions/Chartwork/views/chart_container.h"
#include "extensions/Chartwork/views/graph_container.h"
#include "extensions/Chartwork/views/paste_command.h"
#include "graphics/values/ink.h"
#include "graphics/values/transform.h"
#include "core/numeric/fixed_geometry.h"
#include "storage/documents/mivo_document.h"
#include "storage/documents/mivo_document_save.h"
#include "ui/component_views/mivo_view.h"
#include "ui/views/container.h"
#include "ui/views/view.h"
#include "word/small_text.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// A stored table is a two-byte count followed by its entries without gaps: ten bytes for a colour,
// read as five 16-bit words, and eight for a pattern, one byte a row.
constexpr int32_t kCountBytes = 2;
constexpr int32_t kColourBytes = 10;
constexpr int32_t kPatternBytes = 8;
constexpr uint16_t kAutoListFlags = 0;
// The widest measuring height: the part's text is not cut.
constexpr Fixed kUnboundedHeight = 0x8000000;

CObject* MakeModuleDocument(const RItem& item, TClassInstanceSize size) {
    return new CGModuleDocument(item, size);
}

// The low byte comes first. Reading byte by byte makes the result independent of the machine's
// byte order and of the pointer's alignment.
uint16_t Read16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// The entry count of a table whose entries take `entryBytes`; nullopt when it disagrees with
// the bytes.
std::optional<int32_t> TableCount(const uint8_t* bytes, int32_t size, int32_t entryBytes) {
    if (!bytes || size < kCountBytes) return std::nullopt;
    // The count is read as signed, so 0xFFFF is -1 and is refused. Bytes beyond the last entry are
    // allowed: three colours need 2 + 30 bytes, so a table of 31 bytes is refused and one of 40 is
    // read with the last 8 ignored. The product is taken in 64 bits so that it cannot wrap before
    // the comparison.
    const int32_t count = static_cast<int16_t>(Read16(bytes));
    if (count < 0 || count > kCgMostAutoEntries) return std::nullopt;
    if (int64_t{count} * entryBytes > size - kCountBytes) return std::nullopt;
    return count;
}

// A stored list of another width than `width` holds no colours or patterns of ours: it is
// emptied and takes `width` again, so that it can be filled.
void OwnWidth(CFixedList* list, int32_t width, uint32_t type) {
    if (list->ElementSize() == width) return;
    // The list is emptied before the width changes, so that no element laid out at the old width
    // is left to be read at the new one.
    list->SetArrayCount(0, 0);
    list->SetNewElementSize(static_cast<int16_t>(width), type);
}

void FillList(CFixedList* list, const void* elements, int32_t count, int32_t width, uint32_t type) {
    OwnWidth(list, width, type);
    // The new elements replace what the list held, so a count of zero leaves it empty. The source
    // is stepped through by the width, which must therefore be the size of the caller's elements
    // in memory.
    list->SetArrayCount(0, 0);
    const auto* p = static_cast<const uint8_t*>(elements);
    for (int32_t i = 0; i < count; ++i)
        list->InsertBefore(list->Count() + 1, p + int64_t{i} * width, true);
}

// A list of another width than the copy's is not copied: the copy stays empty.
void CopyElements(CFixedList* from, CFixedList* to) {
    if (!from || !to) return;
    to->SetArrayCount(0, 0);
    if (from->ElementSize() != to->ElementSize()) return;
    // The elements travel through one buffer of the common width, checked as equal above. The
    // lower limit of 1 keeps the buffer from being empty, or its size from going negative, when a
    // list reports no usable width.
    std::vector<uint8_t> element(static_cast<size_t>(std::max(from->ElementSize(), 1)));
    for (int32_t i = 1; i <= from->Count(); ++i) {
        from->GetAt(i, element.data());
        to->InsertBefore(to->Count() + 1, element.data(), true);
    }
}

CFixedList* NewColourList(const CObject* owner) {
    auto* list = new CFixedList(owner, kColourBytes, 0, 0, kAutoListFlags, kTypeDirectColor);
    list->DataTypeWasntPersistent(kTypeDirectColor);
    return list;
}

// The owner's calls of the small text: the containers and the tokens of a part.
void* ContainersOfPart(CObject* owner, uint32_t part, TToken* token, int32_t flags) {
    // Finding the chart also fills the token with the object that uses the part, and the chart's
    // iterator starts from that token, so the search has to come first. An owner of another class
    // or a part no chart uses gives null.
    auto* module = dynamic_cast<CGModuleDocument*>(owner);
    CGContents* contents = module ? module->GetContentsUsingSmallTextPart(part, token) : nullptr;
    return contents ? contents->GetContainersIterator(nullptr, token, flags) : nullptr;
}

int32_t TokensOfPart(CObject* owner, uint32_t part, int32_t kind, void* params) {
    auto* module = dynamic_cast<CGModuleDocument*>(owner);
    return module ? module->HandleTokenAccessorForSmallTextPart(part, kind, params)
                  : kStatusCgPartUnused;
}

// Its id is of the class kind: it is described as a class without methods.
TClass gTG8PatternRecord(kTG8PatternRecordTag, 0, 0, &TG8Pattern::RegisterClass);

} // namespace

void TG8Pattern::RegisterClass() {
    if (!gClassList) return;
    const int32_t c = gClassList->RegisterClass(&gTG8PatternRecord, 1, sizeof(TG8Pattern), nullptr);
    // The eight rows are registered one by one under the same tag at offsets 0 to 7. This needs
    // the rows to lie at the very start of the pattern, one byte apiece.
    for (int16_t row = 0; row < 8; ++row)
        gClassList->AddField(c, kTG8PatternRowsField, kTypeUInt8, 0, row);
}

std::optional<std::vector<TDirectColor>> ReadCgColourTable(const uint8_t* bytes, int32_t size) {
    const std::optional<int32_t> count = TableCount(bytes, size, kColourBytes);
    // An unreadable table gives nullopt, while a readable one with a count of zero gives an empty
    // vector. The callers depend on the difference: nullopt leaves a list as it is, an empty
    // vector empties it.
    if (!count) return std::nullopt;
    std::vector<TDirectColor> colours;
    colours.reserve(static_cast<size_t>(*count));
    for (int32_t i = 0; i < *count; ++i) {
        const uint8_t* p = bytes + kCountBytes + i * kColourBytes;
        colours.emplace_back(static_cast<int16_t>(Read16(p)), Read16(p + 2), Read16(p + 4),
                             Read16(p + 6), Read16(p + 8));
    }
    return colours;
}

std::optional<std::vector<TG8Pattern>> ReadCgPatternTable(const uint8_t* bytes, int32_t size) {
    const std::optional<int32_t> count = TableCount(bytes, size, kPatternBytes);
    if (!count) return std::nullopt;
    std::vector<TG8Pattern> patterns(static_cast<size_t>(*count));
    for (int32_t i = 0; i < *count; ++i)
        std::memcpy(patterns[static_cast<size_t>(i)].rows.data(),
                    bytes + kCountBytes + i * kPatternBytes, kPatternBytes);
    return patterns;
}

// The running in-place edit of a part.
struct CGModuleDocument::TEditSession {
    // Declaring the copy constructor, even as deleted, suppresses the implicit default one, which
    // make_unique needs. A copy is ruled out because both objects would release the same
    // container.
    TEditSession() = default;
    TEditSession(const TEditSession&) = delete;
    TEditSession& operator=(const TEditSession&) = delete;
    ~TEditSession();
    uint32_t part = 0;
    int32_t id = 0; // the small text's session (0 while it runs none)
    // Neither the owner nor the view is held; the destructor gives back the fronted container
    // alone. Both are used again when the session ends, so they must still be alive then.
    CGSelObject* owner = nullptr;
    TGSel address;
    CView* view = nullptr;
    // The edit area's size so far. GetSMMetrics uses it as the least size of the text rectangle,
    // and AreaChange compares new sizes with it to decide whether the text layer must be told.
    Fixed width = 0;
    Fixed height = 0;
    Fixed fixedWidth = 0;
    bool keepLeft = false;
    bool transformed = false;
    TPoint origin;                 // the edit area's top-left corner, before the mapping
    CContainer* fronted = nullptr; // the parent the edited section was brought in front in
    int32_t formerPlace = 0;       // and the section's place among its sub-views before
    TSMatrix mapping;              // the mapping of the view as given, while a transform is given
    TRect field;                   // where the host last drew the field under the edit's view
    std::u16string textAtStart;    // a change of the text is found against it
};

TClass CGModuleDocument::sClass(kCGModuleDocumentClassTag, kCModuleDocumentClassTag, 1,
                                &CGModuleDocument::RegisterClass);

namespace {

uintptr_t DocumentChangedHandler(CObject* self, TMessage*, CObject*, uintptr_t changedTag) {
    const int32_t answer =
        static_cast<CGModuleDocument*>(self)->DocumentChanged(static_cast<uint32_t>(changedTag));
    // The answer goes through the unsigned 32-bit type first, so that a negative status is not
    // sign-extended in a 64-bit result: -1 is returned as 0xFFFFFFFF.
    return static_cast<uintptr_t>(static_cast<uint32_t>(answer));
}

} // namespace

void CGModuleDocument::RegisterClass() {
    const int32_t at = RegisterMessageMethod(&sClass, kMsgChanged, &DocumentChangedHandler);
    AddParameter(&sClass, at, kParamSender, kTypeObjectPtr, 0, sizeof(void*), 0);
    AddParameter(&sClass, at, kElemDirectObject, kTypeTag, kParamOptional, 4, 0);
    RegisterChartPasteMessages();
    const int32_t c =
        gClassList->RegisterClass(&sClass, 0, sizeof(CGModuleDocument), &MakeModuleDocument);
    gClassList->AddField(c, kCgFieldClassicColours, kCFixedListClassTag, 0,
                         VL_FIELD_OFFSET(CGModuleDocument, classicColours));
    gClassList->AddField(c, kCgFieldPatterns, kCFixedListClassTag, 0,
                         VL_FIELD_OFFSET(CGModuleDocument, patterns));
    gClassList->AddField(c, kCgFieldSmallText, kTypeStorageItemRef, 0,
                         VL_FIELD_OFFSET(CGModuleDocument, smallTextItem));
    // Unlike the two embedded lists this field is a pointer, null while the document has no
    // current colours. Code that uses it has to test it first.
    gClassList->AddField(c, kCgFieldCurrentColours, kCFixedListClassTag + 0x10, 0,
                         VL_FIELD_OFFSET(CGModuleDocument, currentColours));
}

CGModuleDocument::CGModuleDocument(CDocument* document, int mode)
    : CModuleDocument(document, kCgModuleKind),
      classicColours(this, kColourBytes, 0, 0, kAutoListFlags, kTypeDirectColor),
      patterns(this, kPatternBytes, 0, 0, kAutoListFlags, kTG8PatternRecordTag) {
    TellListsTheirTypes();
    // Clone asks for a module document without resources, because it fills the lists from its
    // source afterwards; otherwise the three lists are loaded from the module here.
    if (mode != kCgModuleDocumentNoResources) LoadResourceLists(true, true, true);
    ObserveDocument();
}

CGModuleDocument::CGModuleDocument(const RItem& item, TClassInstanceSize size)
    : CModuleDocument(item, size), classicColours(item, TClassInstanceSize(sizeof(CFixedList))),
      patterns(item, TClassInstanceSize(sizeof(CFixedList))) {}

CGModuleDocument::~CGModuleDocument() {
    // The session is dropped here, not ended as StopEditSession would do it: its destructor
    // releases the container it holds, and neither the text layer nor the owner is called while
    // the object goes away.
    session.reset();
    if (currentColours) currentColours->Release();
}

void CGModuleDocument::TellListsTheirTypes() {
    classicColours.DataTypeWasntPersistent(kTypeDirectColor);
    patterns.DataTypeWasntPersistent(kTG8PatternRecordTag);
    if (currentColours) currentColours->DataTypeWasntPersistent(kTypeDirectColor);
}

void CGModuleDocument::SetAutoLook(const std::vector<TDirectColor>* classic,
                                   const std::vector<TDirectColor>* current,
                                   const std::vector<TG8Pattern>* rows) {
    // A null pointer leaves its list alone, and an empty vector empties it. The vectors are handed
    // over as raw bytes, so a colour has to take exactly ten bytes in memory and a pattern eight;
    // padding in either type would shift the entries after the first.
    if (classic)
        FillList(&classicColours, classic->data(), int32_t(classic->size()), kColourBytes,
                 kTypeDirectColor);
    if (rows)
        FillList(&patterns, rows->data(), int32_t(rows->size()), kPatternBytes,
                 kTG8PatternRecordTag);
    if (current) {
        // The list is made on first need. Its mere existence tells UsesClassicColours and
        // DocumentChanged that the document has current colours, so it must not be made just to be
        // ready.
        if (!currentColours) currentColours = NewColourList(this);
        FillList(currentColours, current->data(), int32_t(current->size()), kColourBytes,
                 kTypeDirectColor);
    }
    SetClusterDirty();
}

void CGModuleDocument::LoadResourceLists(bool classic, bool withPatterns, bool current) {
    // The tables are the module's: an unreadable or missing one leaves its list empty.
    try {
        std::optional<std::vector<TDirectColor>> colours;
        std::optional<std::vector<TG8Pattern>> rows;
        if (classic) {
            const std::vector<uint8_t> c = ItemBytes(TResourceDict::Get(kCgClassicColoursKey));
            colours = ReadCgColourTable(c.data(), int32_t(c.size()));
        }
        if (withPatterns) {
            CDomain* domain = CgModuleEnded() ? nullptr : CgModuleDomain();
            const std::vector<uint8_t> p =
                ItemBytes(RItem(kResTypePatterns, kCgPatternsId, domain));
            rows = ReadCgPatternTable(p.data(), int32_t(p.size()));
        }
        // A table that could not be read is passed as null, so its list keeps what it holds. Both
        // are handed over before the current colours are read, so that an exception there does not
        // cost the classic colours and patterns.
        if (colours || rows)
            SetAutoLook(colours ? &*colours : nullptr, nullptr, rows ? &*rows : nullptr);
        if (current) {
            // Nothing is handed over when the table cannot be read, since SetAutoLook would make
            // the list even for an empty vector. currentColours then stays null and the document
            // goes on with the classic colours.
            const std::vector<uint8_t> c = ItemBytes(TResourceDict::Get(kCgCurrentColoursKey));
            // The current cycle exists only where the module has one.
            if (const auto colours = ReadCgColourTable(c.data(), int32_t(c.size()));
                colours && !c.empty())
                SetAutoLook(nullptr, &*colours, nullptr);
        }
    } catch (CException* e) {
        // The handler owns the exception object it caught and has to release it. Making or reading
        // the document goes on with the lists as they are.
        e->Release();
    }
}

void CGModuleDocument::NoteUser(int16_t n) {
    CStr* text = nullptr;
    try {
        CDomain* domain = CgModuleEnded() ? nullptr : CgModuleDomain();
        text = NewResGetConstString(kCgNoteStrings, n, domain);
    } catch (CException* e) {
        e->Release();
    }
    // The alert is posed even when the string could not be loaded; its text is then null. The
    // string is released after the call, because the alert still uses it.
    if (IApplicationHooks* application = RunningApplication())
        application->PoseAlert(kCgNoteAlert, text, application->Application(), false);
    if (text) text->Release();
}

void CGModuleDocument::InstallAsOwner(CSmallText* text) {
    if (text) text->SetOwner(this, &ContainersOfPart, 0, &TokensOfPart);
}

CSmallText* CGModuleDocument::SmallText() {
    // Asking for the text layer can create it, which also marks the cluster dirty, so methods that
    // merely measure or draw may change the document. The owner's calls are installed before the
    // new text is handed out, since it needs them to find the chart of a part. Null means that it
    // could not be made.
    if (CSmallText* text = CSmallText::OfCluster(smallTextItem)) return text;
    CSmallText* made = CSmallText::NewInCluster(this, &smallTextItem);
    if (made) {
        InstallAsOwner(made);
        SetClusterDirty();
    }
    return made;
}

// ---- automatic colours and patterns ----

bool CGModuleDocument::UsesClassicColours() {
    // Without a list of current colours there is nothing but the classic ones to use, whatever the
    // property says. With the list, the classic colours need a property that can be read and is
    // not zero; a failed read means the current colours.
    if (!currentColours) return true;
    auto* document = dynamic_cast<CMivoDocument*>(Document());
    TValue classic;
    if (!document || document->GetDocuPropertyOrDefault(kDocuPropCgClassicColours, &classic) != 0)
        return false;
    return classic.payload != 0;
}

uint32_t CgPartAlignment(CSmallText* text, uint32_t part) {
    TValue answer;
    // The text layer may answer with the alignment itself or with a record that holds it as its
    // current value; both forms are unpacked here. A failed question or another type gives 0. The
    // element looked up in the record is a reference of its own and is released after its payload
    // has been read.
    if (text->GetPropertyForPart(part, kPropCgPartAlignment, &answer) != 0) return 0;
    if (answer.Type() == kTypeEnumeration) return static_cast<uint32_t>(answer.payload);
    if (answer.Type() != kTypeRecord) return 0;
    auto* record = static_cast<TRecord*>(static_cast<TSimpleValue*>(&answer));
    TValue* current = record->LookupElement(kElemCurrentValue);
    const uint32_t align = current && current->Type() == kTypeEnumeration
                               ? static_cast<uint32_t>(current->payload)
                               : 0;
    if (current) current->Release();
    return align;
}

void CgSetPartAlignment(CSmallText* text, uint32_t part, uint32_t alignment) {
    TValue align;
    align.Set(kTypeEnumeration, alignment);
    TempRef<TValue> code;
    code.Attach(text->BuildPartCode(part, 0, -1));
    if (code.Get()) text->SetProperty(kPropCgPartAlignment, &align, code.Get());
}

namespace {

int32_t CyclePosition(int32_t position, int32_t count) {
    // Positions count from 1 and wrap round at the end of the list: with 8 entries, 8 stays 8, 9
    // becomes 1 and 17 becomes 1 as well, while 0 and negative positions count as 1. The count
    // must not be zero, since it divides; both callers turn an empty list away first.
    return (std::max(position, 1) - 1) % count + 1;
}

} // namespace

std::optional<TDirectColor> CGModuleDocument::AutoColour(int32_t position) {
    CFixedList* list = UsesClassicColours() ? &classicColours : currentColours;
    // GetAt fills the colour with as many bytes as the list's element width, so a list of another
    // width is refused before it can write past the ten bytes. The current colours may still have
    // such a width after reading. Without a result the caller leaves the style's colour alone.
    if (!list || list->Count() == 0 || list->ElementSize() != kColourBytes) return std::nullopt;
    TDirectColor colour;
    list->GetAt(CyclePosition(position, list->Count()), &colour);
    return colour;
}

std::optional<TG8Pattern> CGModuleDocument::AutoPattern(int32_t position) {
    if (patterns.Count() == 0 || patterns.ElementSize() != kPatternBytes) return std::nullopt;
    TG8Pattern pattern;
    patterns.GetAt(CyclePosition(position, patterns.Count()), &pattern);
    return pattern;
}

void CGModuleDocument::ActualiseAutoDrawStyle(CGContents* contents, int16_t position,
                                              int16_t* style, uint8_t flags) {
    auto* document = contents ? contents->ChartDocument() : nullptr;
    CDrawStyleList* styles = document ? document->DrawStyleList() : nullptr;
    if (!styles || !style) return;
    // Colour and pattern are set independently, and a property whose list has nothing to offer is
    // left as it is. The flag for no pattern counts just together with the pattern flag; alone it
    // changes nothing.
    if (flags & kAutoColour) {
        if (const std::optional<TDirectColor> colour = AutoColour(position)) {
            TValue value;
            value.Set(kTypeDirectColor, &*colour, sizeof(TDirectColor), false);
            styles->SetLineStyleProp(style, kPropCgStyleColour, &value, 0);
        }
    }
    if (flags & kAutoPattern) {
        TValue value;
        if (flags & kAutoNoPattern) {
            value.Set(kTypeEnumeration, kCgNoPattern);
            styles->SetLineStyleProp(style, kPropCgStylePattern, &value, 0);
        } else if (const std::optional<TG8Pattern> pattern = AutoPattern(position)) {
            value.Set(kTypePattern8, pattern->rows.data(), sizeof(TG8Pattern), false);
            styles->SetLineStyleProp(style, kPropCgStylePattern, &value, 0);
        }
    }
}

void CGModuleDocument::ConvertFormat(int32_t oldFormat, int32_t newFormat) {
    auto* document = dynamic_cast<CMivoDocument*>(Document());
    TValue yes;
    yes.Set(kTypeBoolean, 1);
    // A document from before the current colours gets the list but is marked as classic, so its
    // charts keep the colours they were drawn with.
    if (oldFormat < kCgCurrentColoursFormat) {
        LoadResourceLists(false, false, true);
        if (document) document->SetDocuProperty(kDocuPropCgClassicColours, &yes);
    } else if (newFormat < kCgCurrentColoursFormat) {
        // This has to be asked before the property is set and the list released: once the list is
        // gone UsesClassicColours answers true for every document. The charts are told after the
        // list is gone, and just when they were drawn in current colours, since for the others
        // nothing changes.
        const bool wasClassic = UsesClassicColours();
        if (document) document->SetDocuProperty(kDocuPropCgClassicColours, &yes);
        if (currentColours) currentColours->Release();
        currentColours = nullptr;
        if (!wasClassic) AutoColorsChanged();
    }
    SetClusterDirty();
}

void CGModuleDocument::AutoColorsChanged() {
    auto* document = dynamic_cast<CMivoDocument*>(Document());
    auto* components =
        document ? dynamic_cast<CComponentList*>(document->ComponentList()) : nullptr;
    for (int32_t i = 1; components && i <= components->Count(); ++i)
        if (auto* contents = dynamic_cast<CGContents*>(components->ComponentObjectAt(i)))
            contents->AutoColorsChanged();
}

int32_t CGModuleDocument::DocumentChanged(uint32_t changedTag) {
    // Changes of other properties go on to the base class.
    if (changedTag != kDocuPropCgClassicColours) return kStatusPassToBase;
    // The conversion below sets the property itself; the charts are told once, at the end.
    if (convertingForColours) return 0;
    auto* document = dynamic_cast<CMivoDocument*>(Document());
    if (document && !currentColours) {
        convertingForColours = true;
        // The flag is cleared when the block is left, also by an exception out of the conversion.
        // Left set, it would make this method ignore later changes of the property.
        struct TEnd {
            bool* flag;
            ~TEnd() { *flag = false; }
        } end{&convertingForColours};
        // Converting loads the current colours and sets the property: the value asked for is
        // written back afterwards.
        TValue asked;
        // The value has to be read before the conversion overwrites it. Example: the property is
        // set to 0 in a document without current colours; the conversion loads them and sets it to
        // 1, and then 0 is written back. Notices that arrive inside this block stop at the flag
        // test above.
        const bool had = document->GetDocuPropertyOrDefault(kDocuPropCgClassicColours, &asked) == 0;
        document->ConvertDocumentFormat(kCgCurrentColoursFormat);
        // When the conversion left the list unmade it is loaded directly. That may fail too;
        // currentColours then stays null and the classic colours remain in use.
        if (!currentColours) LoadResourceLists(false, false, true);
        // Its own change notice comes back here and finds the current colours.
        if (had) document->SetDocuProperty(kDocuPropCgClassicColours, &asked);
    }
    AutoColorsChanged();
    return 0;
}

// ---- parts ----

uint32_t CGModuleDocument::NewSTPart(CGSelObject*, uint16_t textStyle, const TValue*,
                                     const TRect* area, uint16_t partFlags, uint32_t alignment) {
    CSmallText* text = SmallText();
    if (!text) return 0;
    const uint32_t part = text->NewPart(0, partFlags, area, false);
    if (!part) return 0;
    // The number is not yet stored in a chart, so a search for it would go through the whole
    // component list in vain. While the guard lives, calls of the text layer about this part get
    // their answer at once.
    const TUnlistedPart unlisted(this, part);
    text->ChangeAddrDataPart(part, part);
    CgSetPartAlignment(text, part, alignment);
    // The part is empty: it keeps the style for the characters it gets first.
    if (textStyle != 0) text->SetPartStyle(part, static_cast<int16_t>(textStyle));
    return part;
}

void CGModuleDocument::DeleteSTPart(uint32_t part, CGSelObject*, const TValue*) {
    if (part == 0) return;
    // The edit ends before its part is deleted, because ending it still reads the part's text and
    // flushes the edit into it.
    if (SessionOn(part)) StopEditSession();
    if (CSmallText* text = SmallText()) text->DeletePart(part);
}

bool CGModuleDocument::TransferSTPart(uint32_t part, CGSelObject*, const TValue*) {
    CSmallText* text = SmallText();
    return text && text->PartExists(part) && text->TransferPart(part, part);
}

uint32_t CGModuleDocument::CloneSTPartFrom(CGModuleDocument* source, uint32_t part) {
    CSmallText* from = source ? source->SmallText() : nullptr;
    CSmallText* to = SmallText();
    if (!from || !to || !from->PartExists(part)) return 0;
    // The copy gets a number of its own in this document's text layer, which the caller must store
    // in place of the source's. Zero means that nothing was copied: a text layer is missing, the
    // part does not exist in the source, or the copying failed.
    const uint32_t copy = to->ClonePartFrom(*from, part, 0);
    if (copy) to->ChangeAddrDataPart(copy, copy);
    return copy;
}

void CGModuleDocument::GetSMMetrics(uint32_t part, int32_t width, TRect* text, TRect* area,
                                    int16_t* lines) {
    TSmallTextMetrics metrics;
    CSmallText* small = SmallText();
    if (small) small->SmallTextMetrics(part, &metrics, width, kUnboundedHeight, false);
    const uint32_t align = small ? CgPartAlignment(small, part) : 0;
    // The text layer measures how far the lines reach from the left of the width: a centred
    // line starts half the room it leaves to its right (rounded down), so its own width is
    // twice the reach less the width, or one unit more when that room was odd. The unit more
    // keeps the text on its lines when it is laid out again at its own width.
    Fixed own = metrics.width;
    // In a width of 100, a line of 41 leaves 59, starts at 29 and reaches 70, giving 2 * 70 - 100
    // + 1 = 41. A line of 40 starts at 30, reaches 70 too and also gets 41, which includes the
    // spare unit. The sum is taken in 64 bits because twice a fixed-point width may not fit in 32.
    if (align == kCgAlignCentre && metrics.width < width)
        own = static_cast<Fixed>(
            std::clamp<int64_t>(2 * int64_t(metrics.width) - width + 1, 0, width));
    TRect t(0, 0, own, metrics.height);
    TRect a(0, 0, width, std::max<Fixed>(metrics.height, kCgLeastPartHeight));
    if (lines) *lines = static_cast<int16_t>(std::min<int32_t>(metrics.lineCount, INT16_MAX));
    // While the part is edited its text rectangle is at least as large as the edit area. This
    // comes before the alignment below, so that a centred or right-aligned text is placed by the
    // enlarged width.
    if (const TEditSession* s = SessionOn(part)) {
        t.right = std::max(t.right, s->width);
        t.bottom = std::max(t.bottom, s->height);
    }
    const Fixed textWidth = t.right - t.left;
    if (align == kCgAlignCentre) {
        t.left += (width - textWidth) / 2;
        t.right = t.left + textWidth;
    } else if (align == kCgAlignRight) {
        t.left = width - textWidth;
        t.right = width;
    } else if (align == kCgAlignLeft || (align == kCgAlignFull && metrics.lineCount > 1)) {
        // The text keeps its place.
    } else {
        // For the remaining alignments, and for a fully aligned text of one line or less, the area
        // shrinks to the text rectangle instead of spanning the given width.
        a = t;
    }
    if (text) *text = t;
    if (area) *area = a;
}

TSMatrix CGModuleDocument::KeptInView(const TSMatrix& given, const TRect& area, CView* view) {
    TSMatrix m = given;
    // Just the translation of the given mapping survives: the edit is shown at scale 1, without
    // rotation, skew or perspective, however the chart itself is scaled.
    m.a = m.d = kFixedOne;
    m.b = m.c = 0;
    m.u = m.v = 0;
    m.UpdateComplexity();
    if (area.right == area.left && area.bottom == area.top) return m;
    TRect bounds;
    if (view) view->SizeInfo(CView::kSizeBounds, &bounds);
    if (!view || bounds.right <= bounds.left || bounds.bottom <= bounds.top) return m;
    // Past the right (bottom) edge the area moves back, before the left (top) edge forward.
    if (area.right + m.tx > bounds.right) m.tx -= area.right + m.tx - bounds.right;
    // The left and top edges are tested last, so they win when the area is larger than the view.
    // With bounds 0 to 200, an area from 150 to 230 moves by -30 and ends at 200; one from 0 to
    // 250 first moves by -50 and then back to 0, so its beginning stays visible and its end sticks
    // out.
    if (area.left + m.tx < bounds.left) m.tx += bounds.left - (area.left + m.tx);
    if (area.bottom + m.ty > bounds.bottom) m.ty -= area.bottom + m.ty - bounds.bottom;
    if (area.top + m.ty < bounds.top) m.ty += bounds.top - (area.top + m.ty);
    m.UpdateComplexity();
    return m;
}

void CGModuleDocument::DrawSmallText(uint32_t part, const TRect* rect, CView* view, IFocus* focus,
                                     TTransformData* transform) {
    TEditSession* s = SessionOn(part);
    // The view is compared as well as the part: the same text shown in another view has no edit
    // there and is drawn in the usual way.
    if (s && s->view == view) {
        // The edit view draws the text; a mapping changed since is taken over, kept inside
        // the view.
        if (transform && transform->mapping != s->mapping) {
            const TRect area(s->origin.x, s->origin.y, s->origin.x + s->width,
                             s->origin.y + s->height);
            s->mapping = KeptInView(transform->mapping, area, view);
            s->transformed = true;
            // The corrected mapping is also written back to the caller, so that what it goes on to
            // draw with this transform matches the place of the edit.
            transform->mapping = s->mapping;
            if (CSmallText* text = SmallText(); text && s->id)
                text->ChangeTransformForEdit(s->id, transform);
        }
        return;
    }
    if (CSmallText* text = SmallText())
        text->DrawSmallText(part, rect ? TPoint{rect->left, rect->top} : TPoint{}, view, focus,
                            transform);
}

void CGModuleDocument::AreaChange(uint32_t part, CView* view, const TRect* rect) {
    CSmallText* text = SmallText();
    if (!text) return;
    TEditSession* s = SessionOn(part);
    const TRect given = rect ? *rect : TRect();
    if (!s || s->view != view) {
        text->AreaChange(part, given);
        return;
    }
    // With a fixed width the given rectangle is ignored: the part is measured again at that width,
    // and the area follows the text in height, growing but not shrinking while the edit runs.
    if (s->fixedWidth != 0) {
        TRect measured, area;
        GetSMMetrics(part, s->fixedWidth, &measured, &area, nullptr);
        if (s->height >= area.bottom - area.top) return;
        text->AreaChange(part, area);
        s->height = area.bottom - area.top;
        return;
    }
    const Fixed w = given.right - given.left, h = given.bottom - given.top;
    // One side outgrowing the area is enough, and then both given sides are taken: an area of 100
    // by 20 given 80 by 30 becomes 80 by 30. A rectangle that exceeds neither side leaves the area
    // as it is.
    if (w > s->width || h > s->height) {
        text->AreaChange(part, given);
        s->width = w;
        s->height = h;
    }
}

// ---- the edit session ----

CGModuleDocument::TEditSession* CGModuleDocument::SessionOn(uint32_t part) const {
    return session && session->part == part ? session.get() : nullptr;
}

uint32_t CGModuleDocument::EditedPart() const {
    return session ? session->part : 0;
}

TRect CGModuleDocument::EditField(CView* edit) {
    const TPoint at = edit->Location(), size = edit->Size();
    return TRect(at.x - kCgEditFieldMargin, at.y - kCgEditFieldMargin,
                 at.x + size.x + kCgEditFieldMargin, at.y + size.y + kCgEditFieldMargin);
}

CView* CGModuleDocument::EditViewIn(const CView* host) const {
    // An edit that belongs to another host, or one started without a view and so without an id,
    // has no view to offer here.
    if (!session || !host || session->view != host || !session->id) return nullptr;
    CSmallText* text = const_cast<CGModuleDocument*>(this)->SmallText();
    return text ? text->EditView(session->id) : nullptr;
}

namespace {

// Whether the container shows a sub-view besides the one.
bool ShowsOtherSubViews(CContainer* parent, const CView* view) {
    for (int32_t i = 1; i <= parent->SubViewCount(); ++i) {
        const CView* other = parent->Index2SubView(i);
        if (other && other != view && !other->IsHidden()) return true;
    }
    return false;
}

} // namespace

CGModuleDocument::TEditSession::~TEditSession() {
    if (fronted) fronted->Release();
}

void CGModuleDocument::BringSectionInFront(CView* view, TEditSession* s) {
    // An edit in the plot area is drawn over the title and legend sections beside it.
    if (!view || !view->IsA(kCGGraphContainerClassTag)) return;
    auto* parent = dynamic_cast<CContainer*>(view->SuperView());
    // A section that is alone, or has just hidden neighbours, is not moved. `fronted` then stays
    // null, which tells PutSectionBack that there is nothing to undo.
    if (!parent || !ShowsOtherSubViews(parent, view)) return;
    // The place has to be read before the move changes it. The parent is held from here on, as it
    // is needed again when the session ends; the session's destructor releases it.
    s->formerPlace = parent->SubView2Index(view);
    parent->MoveSubViewToFront(view);
    parent->AddRef();
    s->fronted = parent;
}

void CGModuleDocument::PutSectionBack(TEditSession* s) {
    if (!s->fronted || !s->view || s->formerPlace < 1) return;
    // The section goes back to its place, when it is still the parent's.
    if (s->fronted->SubView2Index(s->view) != 0) s->fronted->MoveSubView(s->view, s->formerPlace);
}

void CGModuleDocument::StartEditSession(CGSelObject* owner, uint32_t tag, uint32_t part,
                                        CView* view, TTransformData* transform, int32_t fixedWidth,
                                        const TRect* area, bool keepLeft, uint16_t editFlags) {
    // The running edit ends first, even when the new one then fails because its part does not
    // exist.
    StopEditSession();
    CSmallText* text = SmallText();
    if (!text || !text->PartExists(part)) ThrowError(kStatusCgPartUnused);
    auto s = std::make_unique<TEditSession>();
    BringSectionInFront(view, s.get());
    const TRect frame = area ? *area : TRect();
    s->part = part;
    s->owner = owner;
    // Despite its name this member takes the tag that says which of the owner's texts is edited,
    // not the number of the text layer's part, which is kept in `part`.
    s->address.part = tag;
    s->view = view;
    s->fixedWidth = fixedWidth;
    s->width = fixedWidth != 0 ? fixedWidth : frame.right - frame.left;
    s->height = frame.bottom - frame.top;
    s->keepLeft = keepLeft;
    s->transformed = transform != nullptr;
    s->origin = TPoint{frame.left, frame.top};
    if (transform) {
        s->mapping =
            KeptInView(transform->mapping,
                       TRect(frame.left, frame.top, frame.left + s->width, frame.bottom), view);
        transform->mapping = s->mapping;
    }
    s->textAtStart = text->Text(part);
    // The session is installed before the calls below because GetSMMetrics and AreaChange look it
    // up by its part; without it they would treat the part as one that is not being edited.
    session = std::move(s);
    TPoint start{frame.left, frame.top};
    if (fixedWidth != 0) {
        TRect measured, measuredArea;
        GetSMMetrics(part, fixedWidth, &measured, &measuredArea, nullptr);
        // The edit's start moves left by the text's indent within the width, so that the text
        // itself begins at the frame's left edge. A text measured from 29 to 70 in a width of 100
        // shifts the start by -29.
        if (keepLeft) start.x -= measured.left;
        AreaChange(part, view, &measuredArea);
    } else {
        AreaChange(part, view, nullptr);
    }
    // Without a view the session exists but keeps the id 0. The methods that talk to the text
    // layer about the edit test the id first.
    if (!view) return;
    session->id = text->NewEditSession(part, start, view, editFlags | 0x100, nullptr);
    view->InvalidateView(nullptr);
    if (CView* shown = text->EditView(session->id)) session->field = EditField(shown);
    // The text is edited on white, over whatever the chart draws behind it.
    if (auto* edit = dynamic_cast<CMivoView*>(text->EditView(session->id))) {
        edit->SetInk(kWhiteInk);
        edit->SetStateB(CView::kStateBTransparent, false);
    }
}

void CGModuleDocument::InvalidateEditField(TEditSession* s) {
    // The field grows and shrinks with the edit's view: where it stood and where it stands
    // now are drawn anew.
    CView* edit = s->view ? EditViewIn(s->view) : nullptr;
    if (!edit) return;
    const TRect now = EditField(edit);
    const TRect areas[2] = {s->field, now};
    // Before a field is known just the present one is invalidated, by starting at the second
    // element with a count of one; otherwise the old and the new place are passed together.
    s->view->Invalidate(nullptr, s->field.Empty() ? areas + 1 : areas, s->field.Empty() ? 1 : 2);
    s->field = now;
}

void CGModuleDocument::StopEditOnClick(CGContents* contents) {
    CGModuleDocument* module = contents ? contents->ModuleDocument() : nullptr;
    if (module && module->EditSessionRunning()) module->StopEditSession();
}

bool CGModuleDocument::StopEditSession(bool takeWindow) {
    if (!session) return false;
    // The session is taken out of the module first, so calls that come back during the steps below
    // find no running edit, and a nested stop returns false at once. The local pointer keeps its
    // data until the end.
    std::unique_ptr<TEditSession> s = std::move(session);
    CSmallText* text = SmallText();
    // Typing still held by the edit is flushed into the part first, since the comparison with the
    // text at the start reads the part.
    if (text && s->id) text->Flush(s->id);
    const uint32_t tag = s->address.part == kCgTextPartTag ? kCgTitleFormulaTag : s->address.part;
    const bool changed =
        text && ((s->id && text->EditSessionDirty(s->id)) || text->Text(s->part) != s->textAtStart);
    CGContents* contents = s->owner ? s->owner->Contents() : nullptr;
    // A text that came from a formula and was then changed by hand loses its link, or the formula
    // would go on supplying the text. An edit that is opened and closed without a change keeps it.
    if (changed && s->owner && contents && s->owner->GetFormula(tag) != 0) {
        try {
            CGDeleteFormulaLink(contents, s->owner, tag);
        } catch (CException* e) {
            e->Release(); // the session ends all the same
        }
    }
    if (text && s->id) {
        text->Flush(s->id);
        text->TerminateEditSession(s->id);
    }
    PutSectionBack(s.get());
    if (s->owner) {
        // The owner is addressed by the tag given at the start and told to show its text. The
        // module holds no session by now, so DrawSmallText draws the part itself again.
        TempRef<TValue> address;
        address.Attach(s->address.NewValue());
        s->owner->SetProperty(kPropCgShowText, nullptr, address.Get());
    }
    // The edit's text selection was its window's: the chart's selection takes the window's
    // commands (the Chart menu, Edit) again.
    if (CGContainer* chart = takeWindow && s->view ? CGContainer::Of(s->view) : nullptr)
        chart->AquireSel(kAquireSelMake);
    return true;
}

// The guard remembers the former number and puts it back at its end, so guards can be nested. With
// a null module it does nothing.
CGModuleDocument::TUnlistedPart::TUnlistedPart(CGModuleDocument* m, uint32_t part)
    : module(m), before(m ? m->unlistedPart : 0) {
    if (module) module->unlistedPart = part;
}

CGModuleDocument::TUnlistedPart::~TUnlistedPart() {
    if (module) module->unlistedPart = before;
}

CGContents* CGModuleDocument::GetContentsUsingSmallTextPart(uint32_t part, TToken* token) {
    // The edited part is answered from the session without a search, and the token names the
    // session's owner. The unlisted part is tested next, and the charts are asked in turn after
    // that; the first one that uses the part ends the search and fills the token.
    if (session && session->owner && session->part == part) {
        if (token) *token = TToken(session->owner, nullptr);
        return session->owner->Contents();
    }
    if (part != 0 && part == unlistedPart) return nullptr;
    auto* document = dynamic_cast<CMivoDocument*>(Document());
    auto* components =
        document ? dynamic_cast<CComponentList*>(document->ComponentList()) : nullptr;
    for (int32_t i = 1; components && i <= components->Count(); ++i) {
        auto* contents = dynamic_cast<CGContents*>(components->ComponentObjectAt(i));
        if (contents && contents->IsSmallTextIndexUsedSomeWhere(part, token)) return contents;
    }
    return nullptr;
}

int32_t CGModuleDocument::HandleTokenAccessorForSmallTextPart(uint32_t part, int32_t kind,
                                                              void* params) {
    constexpr int32_t kContainerRequest = 8;
    TToken token;
    CGContents* contents = GetContentsUsingSmallTextPart(part, &token);
    if (!contents) return kStatusCgPartUnused;
    // This request asks no more than whether a chart uses the part, so it is answered before the
    // object in the token is looked at. Other requests need that object to be an actor.
    if (kind == kContainerRequest) return 0;
    CObject* object = token.Object();
    auto* actor = dynamic_cast<CActor*>(object);
    return actor ? actor->HandleTokenAccessor(kind, params) : kStatusCgPartUnused;
}

// ---- properties, copies, reading ----

int32_t CGModuleDocument::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                      bool flag) {
    if (tag == kPropCgDefaultGalleryIcon && out && CGModule::sCGModule) {
        TResSpec icon;
        DefaultGalleryIcon(&icon);
        TValue answer;
        answer.Set(kTypeResSpec, &icon, sizeof icon, false);
        AddWithPossibleList(out, nullptr, kEncodeCopy, &answer);
        return 0;
    }
    return CModuleDocument::GetProperty(tag, out, parameter, flag);
}

void CGModuleDocument::DefaultGalleryIcon(TResSpec* icon) {
    auto* document = dynamic_cast<CMivoDocument*>(Document());
    TValue look;
    // A failed read may leave something in the value, so it is cleared; GalleryIconOfLook then
    // falls back to the first entry of the default group.
    if (!document || document->GetDocuPropertyOrDefault(kDocuPropCgDefaultGallery, &look) != 0)
        look = TValue();
    GalleryIconOfLook(&look, icon);
}

void CGModuleDocument::GalleryIconOfLook(const TValue* look, TResSpec* icon) {
    *icon = {};
    CGModule* module = CGModule::sCGModule;
    if (!module) return;
    uint32_t group = kCgDefaultGalleryGroup;
    int32_t entry = 1;
    if (look && look->Type() == kTypeRecord) {
        const auto* record = static_cast<const TRecord*>(static_cast<const TSimpleValue*>(look));
        TValue* groupValue = record->LookupElement(kCgElemGalleryGroup);
        TValue* entryValue = record->LookupElement(kCgElemGalleryEntry);
        // The two elements are taken independently: a record without a group keeps the default
        // group, and one without an entry keeps entry 1.
        if (groupValue) group = static_cast<uint32_t>(groupValue->payload);
        if (entryValue) entry = static_cast<int16_t>(entryValue->payload);
        TValue::FreeValue(&groupValue);
        TValue::FreeValue(&entryValue);
    }
    module->BuildLists();
    const int32_t count = module->CountGalleryGroupEntries(group);
    // The entry is forced into the group: with 5 entries, 9 becomes 5 and 0 becomes 1. The inner
    // maximum keeps the upper limit at 1 for an empty group, since clamp requires that the limits
    // are not reversed.
    entry = std::clamp<int32_t>(entry, 1, std::max<int32_t>(1, count));
    module->GetGalleryEntryIcon(group, static_cast<int16_t>(entry), icon);
}

int32_t CGModuleDocument::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    // The text layer names the part by a value of this type, in the parameter if there is one and
    // otherwise in the value. Another type or no value at all gives 0.
    const auto partOf = [](const TValue* v) -> uint32_t {
        return v && v->Type() == kTypeSmallTextPart ? static_cast<uint32_t>(v->payload) : 0;
    };
    switch (tag) {
    case kPropCgSmallTextQuiet:
        return 0;
    case kPropCgSmallTextStopEdit:
        StopEditSession(false); // the field was left for another selection
        return 0;
    case kSmallTextSelectPart: {
        const uint32_t part = partOf(parameter ? parameter : value);
        if (part == 0) return kStatusCgNoPartValue;
        if (SessionOn(part)) return 0;
        return GetContentsUsingSmallTextPart(part, nullptr) ? 0 : kStatusCgPartUnused;
    }
    case kSmallTextPartResized:
    case kSmallTextPartStyleChanged:
    case kSmallTextPartChanged:
    case kSmallTextPartMoved: {
        const uint32_t part = partOf(parameter ? parameter : value);
        // A notice about the edited part does not count as a change of the chart: a moved edit
        // field is redrawn, and changed text is reported to the owner, whose answer is returned.
        // For a part that is not being edited, the chart that uses it is told that it changed.
        if (TEditSession* s = SessionOn(part)) {
            if (tag == kSmallTextPartMoved) InvalidateEditField(s);
            if (tag == kSmallTextPartChanged && s->owner) {
                TempRef<TValue> address;
                address.Attach(s->address.NewValue());
                return s->owner->SetProperty(tag, nullptr, address.Get());
            }
            return kStatusCgPartNotified;
        }
        if (CGContents* contents = GetContentsUsingSmallTextPart(part, nullptr)) {
            int32_t result = kCgChanged;
            contents->IChanged(&result, nullptr, nullptr);
        }
        return kStatusCgPartNotified;
    }
    default:
        return CModuleDocument::SetProperty(tag, value, parameter);
    }
}

CObject* CGModuleDocument::Clone(TClonePB* pb) {
    // A clone for another purpose is refused before an object is made, so nothing has to be
    // undone.
    if (pb && pb->value1 != 0 && pb->value1 != kClonePurposePiece) ThrowError(kCgBadCloneTarget);
    if (!pb || pb->phase != kClonePassMake || pb->result) return CModuleDocument::Clone(pb);
    auto* target = dynamic_cast<CMivoDocument*>(pb->destination);
    if (!target) return CModuleDocument::Clone(pb);
    TempRef<CGModuleDocument> copy(new CGModuleDocument(target, kCgModuleDocumentNoResources));
    // The new object is entered as the result before the base class runs, so that the base class
    // works on this object, which has the right class, instead of lacking one.
    pb->result = copy.Get();
    CObject* made = CModuleDocument::Clone(pb);
    auto* module = dynamic_cast<CGModuleDocument*>(made ? made : copy.Get());
    if (module) {
        CopyElements(&classicColours, &module->classicColours);
        CopyElements(&patterns, &module->patterns);
        // The copy gets a list of current colours just when the source has one, because a list
        // that exists, even an empty one, would mark the copy as having current colours.
        if (currentColours) {
            if (!module->currentColours) module->currentColours = NewColourList(module);
            CopyElements(currentColours, module->currentColours);
        }
    }
    return made;
}

void CGModuleDocument::FlattenExtra(int16_t phase, void* parameterBlock) {
    CModuleDocument::FlattenExtra(phase, parameterBlock);
    if (phase == kFlattenReadExtra) {
        // The embedded lists are read by now; the current colours, an object of their own, are
        // read after the module document, so their width is checked where they are used.
        TellListsTheirTypes();
        // A list stored at a foreign width comes out of this empty, and that emptiness is what
        // makes the test below load the module's own entries for it.
        OwnWidth(&classicColours, kColourBytes, kTypeDirectColor);
        OwnWidth(&patterns, kPatternBytes, kTG8PatternRecordTag);
    }
    // A document stored without an automatic look list (or with a damaged one, emptied above)
    // would give every new series and segment the same colour or no pattern: that list takes the
    // module's own, as a new chart has it; the other keeps what the file holds.
    if (phase == kFlattenReadExtra && !CgModuleEnded() &&
        (classicColours.Count() == 0 || patterns.Count() == 0))
        LoadResourceLists(classicColours.Count() == 0, patterns.Count() == 0, false);
    if (phase == kFlattenConvertFormat && parameterBlock) {
        // In this phase the parameter block is a format conversion with the old and the new
        // format; the cast holds for this phase alone, so the phase has to be tested first.
        const auto* formats = static_cast<const TDocuFormatConversion*>(parameterBlock);
        ConvertFormat(formats->from, formats->to);
    }
}
