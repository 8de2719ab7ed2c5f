#include "draw/drawings/draw_module_document.h"

#include "core/kernel/application_hooks.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/stream.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster.h"
#include "core/persistence/docu_class_list.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_module.h"
#include "draw/drawings/draw_tool.h"

#include <algorithm>
#include <cstring>
#include <vector>

TClass CDrawToolInfoList::sClass(kCDrawToolInfoListClassTag, kCVarListClassTag, 0,
                                 &CDrawToolInfoList::RegisterClass);
TClass CDrawModuleDocument::sClass(kCDrawModuleDocumentClassTag, kCModuleDocumentClassTag, 0,
                                   &CDrawModuleDocument::RegisterClass);

namespace {

void RegisterToolInfoHead();
TStruct sToolInfoHead(kTypeDrawToolInfo, 0, 0, &RegisterToolInfoHead);

// The most entries a tool-info list takes: its indexes are 16-bit.
constexpr int32_t kMaxToolInfoEntries = 0x7FFF;
// Nested fallback copies of one entry go no deeper than the list can be long.
constexpr int kMaxCloneDepth = 64;

void RegisterToolInfoHead() {
    const int32_t c = gClassList->RegisterClass(&sToolInfoHead, 1, kDrawToolInfoHeadBytes, nullptr);
    gClassList->AddField(c, 0x14FC015, kTypeTag, 0, 0);
    gClassList->AddField(c, 0x14FC025, kTypeIndex16, 0, 4);
    gClassList->AddField(c, 0x14FC035, kTypeUInt16, 0, 6);
    gClassList->AddField(c, 0x14FC045, kTypeUInt32, 0, 8);
    gClassList->AddField(c, 0x14FC055, kTypeUInt16, 0, 12);
    gClassList->AddField(c, 0x14FC065, kTypeUInt16, 0, 14);
}

// Reads one stored head into the 16 bytes at `head`: through the dictionary's structure when it
// names one (the stored layout may differ from this program's), else field by field; answers
// the bytes the stream gave.
int32_t ReadStoredHead(TStream& stream, CDocuClassList* dictionary, TStruct* structure,
                       int16_t headIndex, uint8_t* head) {
    const int32_t start = stream.GetPos();
    if (structure) {
        std::vector<uint8_t> object(static_cast<size_t>(std::max<int32_t>(
            gClassList->InstanceSize(structure->classIndex), kDrawToolInfoHeadBytes)));
        dictionary->SlowRead(object.data(), structure, headIndex, &stream);
        std::memcpy(head, object.data(), kDrawToolInfoHeadBytes);
    } else {
        stream.ReadSexed(1, 4, head);
        stream.ReadSexed(2, 2, head + 4);
        stream.ReadSexed(1, 4, head + 8);
        stream.ReadSexed(2, 2, head + 12);
    }
    return stream.GetPos() - start;
}

// The dictionary's structure of the head at the index; null when it names none.
TStruct* StoredHeadStructure(CDocuClassList* dictionary, int16_t headIndex) {
    return dictionary && headIndex >= 1 && headIndex <= dictionary->Count()
               ? dictionary->Descriptor(headIndex)
               : nullptr;
}

CObject* MakeStoredToolInfoList(const RItem& item, TClassInstanceSize size) {
    return new CDrawToolInfoList(item, size);
}

CObject* MakeStoredModuleDocument(const RItem& item, TClassInstanceSize size) {
    return new CDrawModuleDocument(item, size);
}

CDrawTool* ActiveTool(uint32_t tag) {
    return CDrawModule::sDrawModule ? CDrawModule::sDrawModule->LookupTool(tag, false) : nullptr;
}

} // namespace

// ---- CDrawToolInfoList ----

void AssignStoredStructureIndex(TFEFlattenPB* pb, TStruct* structure, int16_t* index,
                                size_t fieldOffset) {
    if (*index != 0) return;
    // Once: the structure's entry in the document's dictionary (none without one).
    const int32_t entry = pb->classList ? pb->classList->MakeDocuClassIndex(structure, nullptr) : 0;
    *index = entry >= 1 && entry <= INT16_MAX ? static_cast<int16_t>(entry) : -1;
    if (pb->image) std::memcpy(pb->image + fieldOffset, index, sizeof *index);
}

void CDrawToolInfoList::RegisterClass() {
    const int32_t c =
        gClassList->RegisterClass(&sClass, 0, sizeof(CDrawToolInfoList), &MakeStoredToolInfoList);
    gClassList->AddField(c, kFieldToolInfoStructIndex, kTypeIndex16, 0,
                         VL_FIELD_OFFSET(CDrawToolInfoList, structureIndex));
}

TStruct* CDrawToolInfoList::HeadStructure() {
    return &sToolInfoHead;
}

CDrawToolInfoList::CDrawToolInfoList(const CObject* owner) : CVarList(owner, 0, 0, 0, 0) {}

CDrawToolInfoList::CDrawToolInfoList() : CVarList(nullptr, 0, 0, 0, 0) {}

CDrawToolInfoList::CDrawToolInfoList(const RItem& item, TClassInstanceSize size)
    : CVarList(item, size) {}

bool CDrawToolInfoList::Head(int32_t index, TDrawToolInfo* out) {
    if (index < 1 || index > Count()) return false;
    uint32_t size = 0;
    GetAt(index, out, sizeof *out, &size);
    return size >= sizeof *out && size >= DrawToolInfoSize(*out);
}

bool CDrawToolInfoList::HasSafeTag(int32_t index, uint32_t tag) {
    TDrawToolInfo head;
    if (!Head(index, &head)) return false;
    std::vector<uint8_t> element(DrawToolInfoSize(head));
    uint32_t size = 0;
    GetAt(index, element.data(), static_cast<uint32_t>(element.size()), &size);
    for (uint16_t k = 0; k < head.safeCount; ++k) {
        uint32_t safe;
        std::memcpy(&safe, element.data() + kDrawToolInfoHeadBytes + 4 * k, 4);
        if (safe == tag) return true;
    }
    return false;
}

void CDrawToolInfoList::FlattenExtra(int16_t phase, void* parameterBlock) {
    auto* pb = static_cast<TFEFlattenPB*>(parameterBlock);
    if (phase == kFlattenWriteExtra && pb && pb->stream) {
        AssignStoredStructureIndex(pb, HeadStructure(), &structureIndex,
                                   VL_FIELD_OFFSET(CDrawToolInfoList, structureIndex));
        CVarList::FlattenExtra(phase, parameterBlock);
        return;
    }
    CVarList::FlattenExtra(phase, parameterBlock);
    if (phase != kFlattenReadExtra || !pb) return;
    CDocuClassList* dictionary = pb->classList;
    TStruct* structure = StoredHeadStructure(dictionary, structureIndex);
    // A head structure this program does not know (state 3) cannot be converted; one of
    // another layout, or the other byte order, is.
    const int32_t state = structure ? dictionary->ClassState(structureIndex) : 0;
    if (state == 3) return;
    if (pb->ReversesValues() || state != 0) {
        ConvertElements(pb);
        pb->rewrite = true;
    }
}

void ConvertStoredElements(
    CVarList* list, bool swapped,
    const std::function<std::vector<uint8_t>(TStream& stream, const std::vector<uint8_t>& stored)>&
        convert) {
    std::vector<std::vector<uint8_t>> converted;
    converted.reserve(static_cast<size_t>(list->Count()));
    for (int32_t i = 1; i <= list->Count(); ++i) {
        uint32_t size = list->ElementSize(i);
        std::vector<uint8_t> stored(size);
        if (size > 0) list->GetAt(i, stored.data(), size, &size);
        TPtrStream stream(static_cast<const void*>(stored.data()), static_cast<int32_t>(size));
        stream.SetSex(swapped);
        converted.push_back(convert(stream, stored));
    }
    for (int32_t i = 1; i <= list->Count(); ++i) {
        const std::vector<uint8_t>& e = converted[static_cast<size_t>(i - 1)];
        list->ReplaceAt(i, e.data(), static_cast<uint32_t>(e.size()));
    }
}

void CDrawToolInfoList::ConvertElements(TFEFlattenPB* pb) {
    CDocuClassList* dictionary = pb->classList;
    TStruct* structure = StoredHeadStructure(dictionary, structureIndex);
    ConvertStoredElements(
        this, pb->swapped, [&](TStream& stream, const std::vector<uint8_t>& stored) {
            const auto size = static_cast<uint32_t>(stored.size());
            if (size < kDrawToolInfoHeadBytes) ThrowError(kStatusBadCluster);
            uint8_t head[kDrawToolInfoHeadBytes];
            const int32_t headBytes =
                ReadStoredHead(stream, dictionary, structure, structureIndex, head);
            TDrawToolInfo info;
            std::memcpy(&info, head, sizeof info);
            const uint32_t tags = 4u * info.safeCount;
            if (headBytes <= 0 || static_cast<uint32_t>(headBytes) + tags > size)
                ThrowError(kStatusBadCluster);
            std::vector<uint8_t> element(kDrawToolInfoHeadBytes + tags + (size - headBytes - tags));
            std::memcpy(element.data(), head, kDrawToolInfoHeadBytes);
            stream.ReadSexed(info.safeCount, 4, element.data() + kDrawToolInfoHeadBytes);
            // Bytes past the tags are kept as they are.
            const uint32_t tail = size - static_cast<uint32_t>(headBytes) - tags;
            if (tail > 0)
                std::memcpy(element.data() + kDrawToolInfoHeadBytes + tags,
                            stored.data() + headBytes + tags, tail);
            return element;
        });
}

void CDrawToolInfoList::WriteElements(TStream& stream) {
    const int32_t n = Count();
    stream << n;
    for (int32_t i = 1; i <= n; ++i) {
        uint32_t size = ElementSize(i);
        std::vector<uint8_t> element(size);
        GetAt(i, element.data(), size, &size);
        TDrawToolInfo head{};
        std::memcpy(&head, element.data(), std::min<size_t>(size, sizeof head));
        stream << size << head.toolClass << head.fallback << head.unavailableFlags
               << head.extensionValue << head.extensionCount << head.safeCount;
        uint32_t at = kDrawToolInfoHeadBytes;
        for (uint16_t k = 0; k < head.safeCount && at + 4 <= size; ++k, at += 4) {
            uint32_t tag;
            std::memcpy(&tag, element.data() + at, 4);
            stream << tag;
        }
        if (at < size) stream.Write(static_cast<int32_t>(size - at), element.data() + at);
    }
}

void CDrawToolInfoList::ReadElements(TStream& stream, CDocuClassList* dictionary,
                                     int16_t headIndex) {
    TStruct* structure = StoredHeadStructure(dictionary, headIndex);
    int32_t n = 0;
    if (!stream.BytesAvailable(4)) ThrowError(kStatusBadCluster);
    stream >> n;
    // Each element takes at least its size word and a head of 16 bytes.
    if (n < 0 || n > kMaxToolInfoEntries ||
        !stream.BytesAvailable(static_cast<int32_t>(int64_t{n} * (4 + kDrawToolInfoHeadBytes))))
        ThrowError(kStatusBadCluster);
    std::vector<std::vector<uint8_t>> elements;
    elements.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        uint32_t size = 0;
        if (!stream.BytesAvailable(4)) ThrowError(kStatusBadCluster);
        stream >> size;
        if (size < kDrawToolInfoHeadBytes || size > INT32_MAX ||
            !stream.BytesAvailable(static_cast<int32_t>(size)))
            ThrowError(kStatusBadCluster);
        std::vector<uint8_t> element(size);
        // The size counts the head as this program keeps it.
        const int32_t headBytes =
            ReadStoredHead(stream, dictionary, structure, headIndex, element.data());
        TDrawToolInfo head;
        std::memcpy(&head, element.data(), sizeof head);
        if (headBytes <= 0 || size < DrawToolInfoSize(head) ||
            !stream.BytesAvailable(static_cast<int32_t>(size - kDrawToolInfoHeadBytes)))
            ThrowError(kStatusBadCluster);
        stream.ReadSexed(head.safeCount, 4, element.data() + kDrawToolInfoHeadBytes);
        const uint32_t tail = size - DrawToolInfoSize(head);
        if (tail > 0)
            stream.Read(static_cast<int32_t>(tail), element.data() + DrawToolInfoSize(head));
        elements.push_back(std::move(element));
    }
    while (Count() > 0)
        DeleteAt(Count());
    for (const std::vector<uint8_t>& e : elements)
        InsertBefore(Count() + 1, e.data(), static_cast<uint32_t>(e.size()), true);
}

// ---- CDrawModuleDocument ----

void CDrawModuleDocument::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CDrawModuleDocument),
                                                &MakeStoredModuleDocument);
    gClassList->AddField(c, kFieldToolInfoList, kCDrawToolInfoListClassTag, 0,
                         VL_FIELD_OFFSET(CDrawModuleDocument, toolInfos));
}

CDrawModuleDocument::CDrawModuleDocument(CDocument* document)
    : CModuleDocument(document, kCDrawModuleClassTag), toolInfos(this) {}

CDrawModuleDocument::CDrawModuleDocument(const RItem& item, TClassInstanceSize size)
    : CModuleDocument(item, size) {}

CDrawModuleDocument::~CDrawModuleDocument() {
    for (CDrawContents* drawing : drawings)
        drawing->SetDrawToolPtrList(nullptr, 0), drawing->SetModuleDocument(nullptr);
    Free(toolTable);
}

CObject* CDrawModuleDocument::Clone(TClonePB* pb) {
    if (pb->kind == 0 && !pb->result) {
        const bool pieceWithoutValue = pb->value1 == kClonePurposePiece && pb->value2 == 0;
        if (pb->value1 != 0 && !pieceWithoutValue) ThrowError(kStatusCloneRequestRefused);
        CObject* destination = pb->destination;
        CDocument* into = destination && destination->IsA(kCDocumentClassTag)
                              ? static_cast<CDocument*>(destination)
                              : nullptr;
        // The copy's list starts empty: the copied objects bring their entries as they come.
        if (into) pb->result = new CDrawModuleDocument(into);
    }
    return CModuleDocument::Clone(pb);
}

void CDrawModuleDocument::FlattenExtra(int16_t phase, void* parameterBlock) {
    CModuleDocument::FlattenExtra(phase, parameterBlock);
    if (phase == kFlattenReadExtra) ListReplaced();
}

int16_t CDrawModuleDocument::GetDrawToolInfoIndex(uint32_t tag) {
    const int32_t n = toolInfos.Count();
    for (int32_t i = 1; i <= n; ++i) {
        TDrawToolInfo head;
        if (toolInfos.Head(i, &head) && head.toolClass == tag) return static_cast<int16_t>(i);
    }
    if (n >= kMaxToolInfoEntries) ThrowError(kStatusOutOfMemory);
    auto* info = static_cast<TDrawToolInfo*>(Malloc(kDrawToolInfoHeadBytes, kAllocThrow));
    std::memset(info, 0, kDrawToolInfoHeadBytes);
    info->toolClass = tag;
    try {
        if (CDrawTool* tool = ActiveTool(tag)) tool->CompleteDrawToolInfo(this, &info);
        // A fallback must name an earlier entry; anything else names none.
        // The tool may have added its fallback's entry meanwhile.
        const int32_t now = toolInfos.Count();
        if (now >= kMaxToolInfoEntries) ThrowError(kStatusOutOfMemory);
        if (info->fallback < 0 || info->fallback > now) info->fallback = 0;
        toolInfos.InsertBefore(now + 1, info, DrawToolInfoSize(*info), true);
    } catch (...) {
        Free(info);
        throw;
    }
    Free(info);
    const int16_t index = static_cast<int16_t>(toolInfos.Count());
    GrowToolTable(index);
    HandTableToDrawings();
    return index;
}

uint32_t CDrawModuleDocument::GetDrawToolTag(int16_t index) {
    TDrawToolInfo head;
    return toolInfos.Head(index, &head) ? head.toolClass : 0;
}

void CDrawModuleDocument::GetExtensionToolInfo(int16_t index, uint16_t* flags, uint16_t* count,
                                               uint32_t* value) {
    TDrawToolInfo head{};
    toolInfos.Head(index, &head);
    if (flags) *flags = head.unavailableFlags;
    if (count) *count = head.extensionCount;
    if (value) *value = head.extensionValue;
}

bool CDrawModuleDocument::ToolIsNotAvailable(int16_t index) {
    CDrawTool** table = GetDrawToolPtrList();
    TDrawToolInfo head;
    if (!table || index < 1 || index > toolSlots || !toolInfos.Head(index, &head)) return true;
    CDrawTool* tool = table[index - 1];
    return !tool || !tool->IsA(head.toolClass);
}

bool CDrawModuleDocument::PropertyIsNotSafe(int16_t index, uint32_t property, bool force) {
    return force || !toolInfos.HasSafeTag(index, property);
}

CDrawTool* CDrawModuleDocument::GetNextAvailableTool(int16_t index) {
    int32_t at = index;
    TDrawToolInfo head;
    while (toolInfos.Head(at, &head)) {
        if (CDrawTool* tool = ActiveTool(head.toolClass)) return tool;
        // Each step goes to a lower entry, so the walk ends.
        if (head.fallback <= 0 || head.fallback >= at) return nullptr;
        at = head.fallback;
    }
    return nullptr;
}

CDrawTool** CDrawModuleDocument::GetDrawToolPtrList() {
    if (!toolTable && toolInfos.Count() > 0) GrowToolTable(toolInfos.Count());
    return toolTable;
}

void CDrawModuleDocument::GrowToolTable(int32_t slots) {
    if (slots <= toolSlots) return;
    auto* grown = static_cast<CDrawTool**>(Malloc(sizeof(CDrawTool*) * slots, kAllocThrow));
    // Every slot is filled from its own entry's fallback walk, the kept ones as well as the new
    // ones: a table made late never has a slot left unset.
    for (int32_t i = 1; i <= slots; ++i)
        grown[i - 1] =
            i <= toolSlots ? toolTable[i - 1] : GetNextAvailableTool(static_cast<int16_t>(i));
    Free(toolTable);
    toolTable = grown;
    toolSlots = slots;
}

void CDrawModuleDocument::HandTableToDrawings() {
    for (CDrawContents* drawing : drawings)
        drawing->SetDrawToolPtrList(toolTable, toolSlots);
}

void CDrawModuleDocument::AddDrawing(CDrawContents* drawing) {
    if (!drawing || std::find(drawings.begin(), drawings.end(), drawing) != drawings.end()) return;
    drawings.push_back(drawing);
    drawing->SetModuleDocument(this);
    drawing->SetDrawToolPtrList(GetDrawToolPtrList(), toolSlots);
}

void CDrawModuleDocument::RemoveDrawing(CDrawContents* drawing) {
    drawings.erase(std::remove(drawings.begin(), drawings.end(), drawing), drawings.end());
}

void CDrawModuleDocument::ListReplaced() {
    stateFlags = 0;
    Free(toolTable);
    toolTable = nullptr;
    toolSlots = 0;
    GetDrawToolPtrList();
    HandTableToDrawings();
}

bool CDrawModuleDocument::UnavailableToolsPossible() {
    if (!(stateFlags & 0x1)) {
        stateFlags |= 0x1;
        GetDrawToolPtrList();
        for (int32_t i = 1; i <= toolInfos.Count(); ++i) {
            if (!ToolIsNotAvailable(static_cast<int16_t>(i))) continue;
            stateFlags |= 0x2;
            break;
        }
    }
    return (stateFlags & 0x2) != 0;
}

bool CDrawModuleDocument::NoteUserAboutUnavailTools() {
    if (stateFlags & 0x4) return false;
    // Without its text (a resource file that lacks it) the alert is shown all the same.
    CStr* text = nullptr;
    try {
        text = NewResGetVarString(kDrawAlertList, kTextUnavailableTools, nullptr);
    } catch (CException* e) {
        e->Release();
    }
    if (IApplicationHooks* application = RunningApplication())
        application->PoseAlert(kAlertNote, text, application->Application(), false);
    if (text) text->Release();
    stateFlags |= 0x4;
    return true;
}

int16_t CDrawModuleDocument::CloneDrawToolInfoListEntry(CDrawModuleDocument* source,
                                                        int16_t index) {
    if (!source) return 0;
    const int32_t before = toolInfos.Count();
    const int16_t result = CloneEntry(source, index, 0);
    if (toolInfos.Count() > before) {
        GrowToolTable(toolInfos.Count());
        HandTableToDrawings();
    }
    return result;
}

int16_t CDrawModuleDocument::CloneEntry(CDrawModuleDocument* source, int16_t index, int depth) {
    TDrawToolInfo head;
    if (depth > kMaxCloneDepth || !source->toolInfos.Head(index, &head)) return 0;
    const int32_t n = toolInfos.Count();
    for (int32_t i = 1; i <= n; ++i) {
        TDrawToolInfo mine;
        if (toolInfos.Head(i, &mine) && mine.toolClass == head.toolClass)
            return static_cast<int16_t>(i);
    }
    // The fallback comes first, so that the copy's fallback is lower than the copy; a stored
    // fallback not lower than its own entry names none.
    int16_t fallback = 0;
    if (head.fallback > 0 && head.fallback < index)
        fallback = CloneEntry(source, head.fallback, depth + 1);
    if (toolInfos.Count() >= kMaxToolInfoEntries) ThrowError(kStatusOutOfMemory);
    uint32_t size = source->toolInfos.ElementSize(index);
    std::vector<uint8_t> element(size);
    source->toolInfos.GetAt(index, element.data(), size, &size);
    std::memcpy(element.data() + offsetof(TDrawToolInfo, fallback), &fallback, 2);
    return static_cast<int16_t>(
        toolInfos.InsertBefore(toolInfos.Count() + 1, element.data(), size, true));
}
