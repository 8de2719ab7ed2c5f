/*
 * Keeps a drawing's object records in a variable-sized list and brings records read from a
 * document into this program's form. When writing, the dictionary index of the record head's
 * structure is put into headIndex before the base list does its part. When reading, the base goes
 * first, then that index decides whether the records stay as stored or are converted one by one.
 */
#include "draw/drawings/primitive_list.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/lists/list32.h"
#include "core/persistence/cluster.h"
#include "core/persistence/docu_class_list.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_module.h"
#include "draw/drawings/draw_module_document.h"
#include "draw/drawings/draw_object.h"
#include "storage/documents/mivo_document.h"

#include <cstring>
#include <vector>

TClass CPrimitiveList::sClass(kCPrimitiveListClassTag, kCVarListClassTag, 0,
                              &CPrimitiveList::RegisterClass);

namespace {

CObject* MakeStoredPrimitiveList(const RItem& item, TClassInstanceSize size) {
    return new CPrimitiveList(item, size);
}

} // namespace

void CPrimitiveList::RegisterClass() {
    const int32_t c =
        gClassList->RegisterClass(&sClass, 0, sizeof(CPrimitiveList), &MakeStoredPrimitiveList);
    gClassList->AddField(c, kFieldPrimitiveHeadIndex, kTypeIndex16, 0,
                         VL_FIELD_OFFSET(CPrimitiveList, headIndex));
}

CPrimitiveList::CPrimitiveList(const CObject* owner, int sizeHint)
    : CVarList(owner, 0, sizeHint, 0, 0) {}

CPrimitiveList::CPrimitiveList() = default;

CPrimitiveList::CPrimitiveList(const RItem& item, TClassInstanceSize size) : CVarList(item, size) {}

CPrimitiveList::~CPrimitiveList() = default;

CObject* CPrimitiveList::Clone(TClonePB* pb) {
    if (pb->phase != kClonePassMake) return pb->result;
    CObject* made = nullptr;
    if (!pb->result) {
        // The refusal concerns only a copy that has to be made here; a result supplied by the
        // caller passes without this test.
        if (pb->value1 != 0) ThrowError(kStatusCloneRequestRefused);
        pb->result = made = new CPrimitiveList(pb->destination, kSizeHintNoStorage);
    }
    try {
        return CVarList::Clone(pb);
    } catch (...) {
        // A copy made here and left half filled goes; a given one is its maker's.
        if (made) {
            made->Release();
            // Cleared along with the release, so that the caller is not left with a pointer to the
            // abandoned copy.
            pb->result = nullptr;
        }
        throw;
    }
}

// Asks the drawing first and falls back on the document the list belongs to. Each class is tested
// before its cast, and null comes back when neither way leads to a draw module document.
CDrawModuleDocument* CPrimitiveList::ConverterTools() {
    if (drawing) return drawing->ModuleDocument();
    CDocument* owner = Document();
    if (!CObject::IsA(owner, kCMivoDocumentClassTag)) return nullptr;
    CModuleDocument* found =
        static_cast<CMivoDocument*>(owner)->LookupModuleDocument(kCDrawModuleClassTag);
    return CObject::IsA(found, kCDrawModuleDocumentClassTag)
               ? static_cast<CDrawModuleDocument*>(found)
               : nullptr;
}

void CPrimitiveList::FlattenExtra(int16_t phase, void* parameterBlock) {
    auto* pb = static_cast<TFEFlattenPB*>(parameterBlock);
    if (phase == kFlattenWriteExtra && pb && pb->stream)
        AssignStoredStructureIndex(pb, DrawObjHeadStructure(), &headIndex,
                                   VL_FIELD_OFFSET(CPrimitiveList, headIndex));
    CVarList::FlattenExtra(phase, parameterBlock);
    if (phase != kFlattenReadExtra || !pb) return;
    CDocuClassList* dictionary = pb->classList;
    // With 12 classes in the dictionary, index 12 is named and 13 throws. Zero or a negative index
    // counts as unnamed and passes with state 0.
    const bool named = headIndex >= 1 && dictionary && headIndex <= dictionary->Count();
    if (headIndex > 0 && !named) ThrowError(kStatusBadDrawRecord);
    // A head layout equal to this program's in the program's byte order is taken as it is;
    // one of another layout, or the other byte order, is converted.
    const int32_t state = named ? dictionary->ClassState(headIndex) : 0;
    // State 3 keeps the records in either byte order, state 0 only when the values need no
    // reversal. An unnamed head in reversed order is therefore converted too.
    if (state != 3 && (pb->ReversesValues() || state != 0)) {
        ConvertRecords(pb);
        pb->rewrite = true;
        return;
    }
    // Records taken as stored must still hold the common record.
    for (int32_t i = 1; i <= Count(); ++i)
        if (ElementSize(i) < static_cast<uint32_t>(kDrawObjHeaderBytes))
            ThrowError(kStatusBadDrawRecord);
}

void CPrimitiveList::ConvertRecords(TFEFlattenPB* pb) {
    CDrawModuleDocument* tools = ConverterTools();
    // A negative index is passed on as 0, matching the unnamed case in FlattenExtra.
    const int16_t index = headIndex > 0 ? headIndex : 0;
    ConvertStoredElements(
        this, pb->swapped, [&](TStream& stream, const std::vector<uint8_t>& stored) {
            // The reader gets the element's stored length, which may differ from record to record.
            return ReadDrawObjectRecord(stream, static_cast<int32_t>(stored.size()), pb->classList,
                                        index, tools);
        });
}
