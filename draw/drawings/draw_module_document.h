// CDrawModuleDocument: what the drawing module keeps per document. Its tool-info list says
// which tool classes the document's drawing objects belong to and how an installation that
// lacks one of them (a missing extension) treats such objects; its tool table, one slot per
// entry, is what every drawing of the document dispatches its objects through.
#pragma once

#include "core/lists/var_list.h"
#include "storage/documents/module_document.h"

#include <cstdint>
#include <functional>
#include <vector>

class CDocuClassList;
class CDrawContents;
class CDrawTool;
class TStream;
struct TFEFlattenPB;

constexpr uint32_t kCDrawModuleDocumentClassTag = 0x014EB042;
constexpr uint32_t kCDrawToolInfoListClassTag = 0x014FC842;
constexpr uint32_t kTypeDrawToolInfo = 0x014FC040;
constexpr uint32_t kFieldToolInfoList = 0x014EB015;
constexpr uint32_t kFieldToolInfoStructIndex = 0x014FC815;

// The alert about objects of unavailable tools: text 4 of string list 4005.
constexpr int16_t kDrawAlertList = 4005;
constexpr int32_t kTextUnavailableTools = 4;
constexpr uint32_t kAlertNote = 0x9F0A7;

// One entry of a tool-info list: a 16-byte head and n safe property tags.
struct TDrawToolInfo {
    uint32_t toolClass;
    int16_t fallback; // entry of the fallback tool in the same list, 0 = none
    uint16_t unavailableFlags;
    uint32_t extensionValue;
    uint16_t extensionCount;
    uint16_t safeCount;
    // safeCount 32-bit tags follow
};
static_assert(sizeof(TDrawToolInfo) == 16, "the head keeps its stored width");
constexpr int32_t kDrawToolInfoHeadBytes = 16;
// The most safe tags an entry may name (what a 16-bit element size leaves).
constexpr int32_t kMaxSafeTags = 8000;

inline uint32_t DrawToolInfoSize(const TDrawToolInfo& info) {
    return kDrawToolInfoHeadBytes + 4u * info.safeCount;
}

// While a list is written: gives `*index` (0 until then) the structure's entry in the
// document's class dictionary (-1 without one), also in the written image of the list's field
// at `fieldOffset`.
void AssignStoredStructureIndex(TFEFlattenPB* pb, TStruct* structure, int16_t* index,
                                size_t fieldOffset);

// Replaces every element of the list by what `convert` makes of its stored bytes, read in the
// stored byte order (`swapped`); when one conversion throws, nothing is replaced.
void ConvertStoredElements(
    CVarList* list, bool swapped,
    const std::function<std::vector<uint8_t>(TStream& stream, const std::vector<uint8_t>& stored)>&
        convert);

class CDrawToolInfoList : public CVarList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CDrawToolInfoList(const CObject* owner);
    CDrawToolInfoList(); // embedded in a module document read from its cluster
    CDrawToolInfoList(const RItem& item, TClassInstanceSize size);

    // The cluster form: the head structure gets a class index of the document's dictionary
    // when the list is first written; a list read in the other byte order, or with a head
    // laid out otherwise than this program's, has every element converted (the head through
    // the dictionary's structure, the safe tags as 32-bit values). A short element throws
    // kStatusBadCluster.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    // Copies the head of the entry; false for an index that names no entry or an element
    // shorter than its head says.
    bool Head(int32_t index, TDrawToolInfo* out);
    // Whether the entry names the tag among its safe property tags.
    bool HasSafeTag(int32_t index, uint32_t tag);

    // The stored form of the elements, in the stream's byte order: the count, then per
    // element its size, its head and its safe tags (bytes past them as they are). Reading
    // replaces the list; a count or a size the stream cannot hold, an element shorter than
    // 16 + 4n, throws kStatusBadCluster and leaves the list as it was. With a dictionary naming the
    // head structure at `headIndex`, each head is read through it.
    void WriteElements(TStream& stream);
    void ReadElements(TStream& stream, CDocuClassList* dictionary, int16_t headIndex);
    // The registered structure of the head.
    static TStruct* HeadStructure();

    int16_t structureIndex = 0; // the document class index of the head structure

private:
    void ConvertElements(TFEFlattenPB* pb);
};

class CDrawModuleDocument : public CModuleDocument {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CDrawModuleDocument(CDocument* document);
    // A module document read with its document: the stored list, the flags clear.
    CDrawModuleDocument(const RItem& item, TClassInstanceSize size);
    ~CDrawModuleDocument() override;

    // A plain clone (or a piece without value) is a new module document with an empty list
    // for the block's document; any other purpose is refused with 0x80050818.
    CObject* Clone(TClonePB* pb) override;
    // After the list was read, the flags start clear and the tool table is made anew.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    CDrawToolInfoList* ToolInfoList() { return &toolInfos; }
    // The entry of the tool class, made (and completed by the active tool) when missing.
    int16_t GetDrawToolInfoIndex(uint32_t tag);
    uint32_t GetDrawToolTag(int16_t index);
    void GetExtensionToolInfo(int16_t index, uint16_t* flags, uint16_t* count, uint32_t* value);
    bool ToolIsNotAvailable(int16_t index);
    bool PropertyIsNotSafe(int16_t index, uint32_t property, bool force);
    // The tool that handles the entry's objects: its own when active, else the first active
    // one along the fallback chain, else null. A fallback that is not lower than its own
    // entry ends the chain, so the walk always ends.
    CDrawTool* GetNextAvailableTool(int16_t index);
    // The tool table, made whole when missing.
    CDrawTool** GetDrawToolPtrList();
    int32_t ToolSlots() const { return toolSlots; }
    bool UnavailableToolsPossible();
    bool NoteUserAboutUnavailTools();
    int16_t CloneDrawToolInfoListEntry(CDrawModuleDocument* source, int16_t index);
    // The drawings that get the tool table (the document's drawings once the component list
    // can walk them).
    void AddDrawing(CDrawContents* drawing);
    void RemoveDrawing(CDrawContents* drawing);
    // After the list was read: the flags start clear and the table is made anew.
    void ListReplaced();

    uint32_t StateFlags() const { return stateFlags; }

private:
    void GrowToolTable(int32_t slots);
    void HandTableToDrawings();
    int16_t CloneEntry(CDrawModuleDocument* source, int16_t index, int depth);

    CDrawToolInfoList toolInfos; // embedded: stored with the module document
    uint32_t stateFlags = 0;
    CDrawTool** toolTable = nullptr; // owned array, tools not counted (the module keeps them)
    int32_t toolSlots = 0;
    std::vector<CDrawContents*> drawings; // not counted: a drawing removes itself
};
