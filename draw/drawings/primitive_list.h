// CPrimitiveList: the object list of a drawing. A variable-size list whose elements are the
// drawing's object records; in a document it names the stored layout of the record head in the
// document's class dictionary, so that records written in the other byte order or with another
// head layout are converted record by record (the head through the stored layout, the indexes
// and bounds as numbers, the rest by the object's tool).
#pragma once

#include "core/lists/var_list.h"

#include <cstdint>

class CDrawContents;
class CDrawModuleDocument;

constexpr uint32_t kCPrimitiveListClassTag = 0x014F0842;
constexpr uint32_t kFieldPrimitiveHeadIndex = 0x014F0815;

class CPrimitiveList : public CVarList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CPrimitiveList(const CObject* owner, int sizeHint);
    CPrimitiveList();
    CPrimitiveList(const RItem& item, TClassInstanceSize size);
    ~CPrimitiveList() override;

    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    // Copies the records when the copy is made (the later passes leave the list alone): into
    // the given copy, else into a new object list of the destination, kept without storage
    // until its drawing is stored. Only a plain clone makes a new list: any other purpose is
    // refused with kStatusCloneRequestRefused.
    CObject* Clone(TClonePB* pb) override;
    int16_t HeadIndex() const { return headIndex; }
    // The drawing that holds the list (not counted), whose module document converts the tools'
    // data.
    void SetDrawing(CDrawContents* holder) { drawing = holder; }

private:
    // The module document whose tools convert their own data; null: kept as stored.
    CDrawModuleDocument* ConverterTools();
    void ConvertRecords(struct TFEFlattenPB* pb);

    int16_t headIndex = 0; // stored: the head's entry in the document's class dictionary
    CDrawContents* drawing = nullptr;
};
