// Feeds raw bytes to the readers of a drawing's stored forms. The first byte picks the byte
// order (bit 0), whether the document's class dictionary names the stored head (bit 1) and the
// reader (bit 2), the rest is the data:
//   0: drawing-object records, each {16-bit stored size, the record}, read through the tool
//      table of a module document whose tool-info list has four entries: an available tool
//      with fields of its own, an unavailable one falling back to it, one falling back to
//      itself and one naming a later entry, so that every fallback walk must end;
//   1: a tool-info list (count, then elements of size, head and safe tags) read into that
//      module document, whose walks over every entry must end afterwards as well.
#include "core/kernel/class_list.h"
#include "core/persistence/docu_class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/streams/element_conversion.h"
#include "draw/drawings/draw_module.h"
#include "draw/drawings/draw_module_document.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_tool.h"
#include "fuzz/fuzz_kernel.h"
#include "storage/documents/mivo_document.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kFuzzTool = 0x7E5F0042;
constexpr uint32_t kGoneTool = 0x7E5F0842;
constexpr uint32_t kSelfTool = 0x7E5F1042;
constexpr uint32_t kAheadTool = 0x7E5F1842;
TClass sFuzzToolClass(kFuzzTool, kCDrawToolClassTag, 0, nullptr);

// A tool with two fields of its own after the common record: a 32-bit and a 16-bit value.
class CFuzzTool final : public CDrawTool {
public:
    TClass* Class() const override { return &sFuzzToolClass; }
    void EleConv(TVListEleConvPB* pb) override {
        if (pb->left >= 4) {
            pb->source->ReadSexed(1, 4, pb->target);
            pb->target += 4;
            pb->left -= 4;
        }
        if (pb->left >= 2) {
            pb->source->ReadSexed(1, 2, pb->target);
            pb->target += 2;
            pb->left -= 2;
        }
    }
};

CObject* MakeFuzzTool() {
    return new CFuzzTool;
}

void AddEntry(CDrawToolInfoList* list, uint32_t tag, int16_t fallback) {
    TDrawToolInfo info{};
    info.toolClass = tag;
    info.fallback = fallback;
    list->InsertBefore(list->Count() + 1, &info, sizeof info, true);
}

struct TWorld {
    CMivoDocument* document = nullptr;
    CDrawModule* module = nullptr;
    CDocuClassList* dictionary = nullptr;
    int16_t headIndex = 0;
    int16_t infoIndex = 0;
    TWorld() {
        StartKernelOnce();
        RegisterMaker(kFuzzTool, &MakeFuzzTool);
        document = new CMivoDocument;
        module = new CDrawModule;
        module->LookupTool(kFuzzTool, true);
        dictionary = new CDocuClassList;
        headIndex =
            static_cast<int16_t>(dictionary->MakeDocuClassIndex(DrawObjHeadStructure(), nullptr));
        infoIndex = static_cast<int16_t>(
            dictionary->MakeDocuClassIndex(CDrawToolInfoList::HeadStructure(), nullptr));
    }
    // A module document with the four entries.
    CDrawModuleDocument* MakeModuleDocument() const {
        auto* moduleDocument = new CDrawModuleDocument(document);
        CDrawToolInfoList* list = moduleDocument->ToolInfoList();
        AddEntry(list, kFuzzTool, 0);
        AddEntry(list, kGoneTool, 1);
        AddEntry(list, kSelfTool, 3);
        AddEntry(list, kAheadTool, 4);
        moduleDocument->ListReplaced();
        return moduleDocument;
    }
};

// Every entry's walk ends, and the table serves each entry with an active tool or none.
void CheckWalks(CDrawModuleDocument* moduleDocument) {
    const int32_t n = moduleDocument->ToolInfoList()->Count();
    CDrawTool** table = moduleDocument->GetDrawToolPtrList();
    for (int16_t i = 1; i <= n && i > 0; ++i) {
        CDrawTool* tool = moduleDocument->GetNextAvailableTool(i);
        if (table && tool != table[i - 1]) __builtin_trap();
        if (tool && !CObject::IsA(tool, kCDrawToolClassTag)) __builtin_trap();
        moduleDocument->ToolIsNotAvailable(i);
        moduleDocument->PropertyIsNotSafe(i, 0x7D38A, false);
        uint16_t flags = 0, count = 0;
        uint32_t value = 0;
        moduleDocument->GetExtensionToolInfo(i, &flags, &count, &value);
    }
    moduleDocument->UnavailableToolsPossible();
}

void ReadRecords(TStream& stream, int32_t length, const TWorld& world, bool named) {
    CDrawModuleDocument* moduleDocument = world.MakeModuleDocument();
    try {
        while (stream.GetPos() + 2 <= length) {
            int16_t size = 0;
            stream >> size;
            const std::vector<uint8_t> record = ReadDrawObjectRecord(
                stream, size, named ? world.dictionary : nullptr, world.headIndex, moduleDocument);
            if (record.size() < size_t{kDrawObjHeaderBytes}) __builtin_trap();
        }
    } catch (CException* e) {
        e->Release();
    }
    moduleDocument->Release();
}

void ReadToolInfos(TStream& stream, const TWorld& world, bool named) {
    CDrawModuleDocument* moduleDocument = world.MakeModuleDocument();
    try {
        moduleDocument->ToolInfoList()->ReadElements(stream, named ? world.dictionary : nullptr,
                                                     world.infoIndex);
        moduleDocument->ListReplaced();
    } catch (CException* e) {
        e->Release();
    }
    CheckWalks(moduleDocument);
    moduleDocument->Release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 0x100000) return 0;
    static TWorld world;
    const auto length = static_cast<int32_t>(size - 1);
    TPtrStream stream(data + 1, length);
    stream.SetSex((data[0] & 1) != 0);
    const bool named = (data[0] & 2) != 0;
    try {
        if (data[0] & 4)
            ReadToolInfos(stream, world, named);
        else
            ReadRecords(stream, length, world, named);
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
