#include "extensions/Spreadsheet/contents/sp_contents.h"

#include "calc/formula/formula_list.h"
#include "calc/formula/formula_service.h"
#include "components/kernel/tenants.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/lists/fixed_list.h"
#include "core/lists/range_fixed_list.h"
#include "core/persistence/cluster.h"
#include "extensions/Spreadsheet/model/border_matrix.h"
#include "components/styles/draw_style_list.h"
#include "extensions/Spreadsheet/model/old_matrix_lists.h"
#include "extensions/Spreadsheet/model/calc_sp_interface.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/name_dict.h"
#include "extensions/Spreadsheet/model/range_dep_list.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "extensions/Spreadsheet/model/ref_admin.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/Spreadsheet/module_entry.h"
#include "extensions/Spreadsheet/sp_module.h"
#include "extensions/Spreadsheet/views/sp_reference_tracker.h"
#include "extensions/Spreadsheet/views/sp_view.h"
#include "storage/item_addresses/address.h"
#include "storage/documents/mivo_document.h"

#include <algorithm>

TClass CSpContents::sClass(kCSpContentsClassTag, kCMivoComponentClassTag, 3,
                           &CSpContents::RegisterClass);

namespace {

// Value types of the persistent fields.
constexpr uint32_t kTypeColRowFormsRef = 0x000D1852;
constexpr uint32_t kTypeValueTreeRef = 0x0164A052;
constexpr uint32_t kTypeCellStyleMatrixRef = 0x01674052;
constexpr uint32_t kTypeBgMatrixRef = 0x01673852;
constexpr uint32_t kTypeBorderMgrRef = 0x01676852;
constexpr uint32_t kTypeReferenceListRef = 0x0164C852;
constexpr uint32_t kTypeUnionListRef = 0x0164E052;
constexpr uint32_t kTypeTenantsRef = 0x01487852;
constexpr uint32_t kTypeRefAdminRef = 0x0167B052;
constexpr uint32_t kTypeFixedListRef = 0x000CF852;
constexpr uint32_t kLegacyField = 1;

// The base component's kind word of a sheet.
constexpr uint16_t kSpComponentKind = 0x2003;

// Document properties that set sheet flags when they read true.
struct TFlagProperty {
    uint32_t property;
    uint32_t flag;
};
constexpr TFlagProperty kFlagProperties[] = {{0x0164503A, 0x2},
                                             {0x0164505A, 0x4},
                                             {0x0164510A, 0x80},
                                             {0x016451DA, 0x40},
                                             {0x0164504A, 0x8}};
// Document properties of the default cell style's flags.
constexpr TFlagProperty kStyleProperties[] = {{0x016450AA, kStyleFormulaFormat},
                                              {0x016450FA, kStyleZeroAsEmpty},
                                              {0x0164524A, kStyleKeepFormula}};
constexpr uint32_t kDocuPropDefaultBorder = 0x0164527A;
constexpr uint32_t kDocuPropDefaultBackground = 0x0164528A;

CObject* MakeStoredContents(const RItem& item, TClassInstanceSize size) {
    return new CSpContents(item, size);
}

template <class T>
void Free(T*& object) {
    if (object) {
        T* gone = object;
        object = nullptr;
        gone->Release();
    }
}

// The 16-bit value of a document property (a token's part code for a token), or false.
bool DocuWord(CMivoDocument* document, uint32_t tag, int16_t* out) {
    if (!document) return false;
    TValue v;
    if (document->GetDocuPropertyOrDefault(tag, &v) != 0 || v.IsEmpty()) return false;
    *out = v.GetInt16();
    return true;
}

bool DocuBool(CMivoDocument* document, uint32_t tag) {
    if (!document) return false;
    TValue v;
    if (document->GetDocuPropertyOrDefault(tag, &v) != 0 || v.IsEmpty()) return false;
    return v.GetBoolean();
}

// Code versions (major, minor, bug fix, build) whose documents need a repair: the records of
// the value tree below the first; formulas that no cell names below the second; cells that
// name a lost formula or another cell's formula up to the third.
constexpr uint8_t kCodeTreeRepair[4] = {4, 16, 128, 0};
constexpr uint8_t kCodeFormulaRepair[4] = {4, 32, 96, 0};
constexpr uint8_t kCodeCellFormulaRepair[4] = {4, 32, 96, 3};

// Stamps compare as their bytes, the most significant first.
bool Below(const uint8_t version[4], const uint8_t than[4]) {
    return std::lexicographical_compare(version, version + 4, than, than + 4);
}

} // namespace

void CSpContents::RegisterClass() {
    const int32_t c =
        gClassList->RegisterClass(&sClass, 3, sizeof(CSpContents), &MakeStoredContents);
    struct TField {
        uint32_t tag;
        uint32_t type;
        uint8_t flags;
        int32_t offset;
    };
    const TField fields[] = {
        {kFieldSpLegacyCellStyle, kTCellStyleRecordType, kLegacyField,
         VL_FIELD_OFFSET(CSpContents, legacyCellStyle)},
        {kFieldSpLegacyBackground, kTypeIndex16, kLegacyField,
         VL_FIELD_OFFSET(CSpContents, legacyBackground)},
        {kFieldSpFlags, kTypeUInt32, 0, VL_FIELD_OFFSET(CSpContents, sheetFlags)},
        {kFieldSpColRowForms, kTypeColRowFormsRef, 0, VL_FIELD_OFFSET(CSpContents, colRowForms)},
        {kFieldSpValueTree, kTypeValueTreeRef, 0, VL_FIELD_OFFSET(CSpContents, tree)},
        {kFieldSpCellStyleMatrix, kTypeCellStyleMatrixRef, 0,
         VL_FIELD_OFFSET(CSpContents, cellStyles)},
        {kFieldSpBackgroundMatrix, kTypeBgMatrixRef, 0, VL_FIELD_OFFSET(CSpContents, backgrounds)},
        {kFieldSpBorderManager, kTypeBorderMgrRef, 0, VL_FIELD_OFFSET(CSpContents, borders)},
        {kFieldSpReferenceList, kTypeReferenceListRef, 0, VL_FIELD_OFFSET(CSpContents, references)},
        {kFieldSpFormulaItem, kTypeStorageItemRef, 0, VL_FIELD_OFFSET(CSpContents, formulaItem)},
        {kFieldSpDependencyItem, kTypeStorageItemRef, 0,
         VL_FIELD_OFFSET(CSpContents, dependencyItem)},
        {kFieldSpUnions, kTypeUnionListRef, 0, VL_FIELD_OFFSET(CSpContents, unions)},
        {kFieldSpPlanes, kCPlaneListClassTag, 0, VL_FIELD_OFFSET(CSpContents, planes)},
        {kFieldSpRichTextItem, kTypeStorageItemRef, 0, VL_FIELD_OFFSET(CSpContents, richTextItem)},
        {kFieldSpTenants, kTypeTenantsRef, 0, VL_FIELD_OFFSET(CSpContents, tenants)},
        {kFieldSpPrintRange, kTypeUInt32, 0, VL_FIELD_OFFSET(CSpContents, printRange)},
        {kFieldSpRefAdmin, kTypeRefAdminRef, 0, VL_FIELD_OFFSET(CSpContents, refAdmin)},
        {kFieldSpContentsVersion, kTypeInt16, 0, VL_FIELD_OFFSET(CSpContents, contentsVersion)},
        {kFieldSpTitleRows, kTypeInt16, 0, VL_FIELD_OFFSET(CSpContents, titleRows)},
        {kFieldSpTitleColumns, kTypeInt16, 0, VL_FIELD_OFFSET(CSpContents, titleColumns)},
        {kFieldSpTitleList, kTypeFixedListRef, 0, VL_FIELD_OFFSET(CSpContents, titleList)},
        {kFieldSpLegacyBorder, kTypeIndex16, kLegacyField,
         VL_FIELD_OFFSET(CSpContents, legacyBorder)},
    };
    for (const TField& f : fields)
        gClassList->AddField(c, f.tag, f.type, f.flags, f.offset);
    RegisterMessageHandlers();
}

// The document is the sheet's next actor: the undo records of its edits go there.
CSpContents::CSpContents(const CObject* owner, int32_t parameter)
    : CMivoComponent(owner, DocumentActor(owner), kSpComponentKind, parameter), planes(this) {}

CSpContents::CSpContents(const RItem& item, TClassInstanceSize size)
    : CMivoComponent(item, size), planes(nullptr) {
    SetNextActor(DocumentActor(this));
}

CSpContents::~CSpContents() {
    // A thread still watched must not tell a sheet that is gone.
    EndCalculationWait(false);
    for (CSpView* view : views)
        view->SheetGone();
    views.clear();
    Free(calcInterface);
    Free(rangeDeps);
    formulaService = nullptr;
    FreeOwned();
    Free(tenants);
    delete invalidIndexes;
}

void CSpContents::FreeOwned() {
    C3DimTree::InvalidateCache();
    Free(references);
    Free(unions);
    Free(colRowForms);
    Free(tree);
    // The lists may outlive the sheet in another holder: they tell it nothing more.
    if (cellStyles) cellStyles->TellChangesTo(nullptr, 0);
    if (backgrounds) backgrounds->TellChangesTo(nullptr, 0);
    if (borders) borders->TellChangesTo(nullptr);
    Free(cellStyles);
    Free(backgrounds);
    Free(borders);
    Free(refAdmin);
    Free(titleList);
}

CUndoSp* CSpContents::Undoer() const {
    return undoGroup ? undoGroup->Undoer() : nullptr;
}

CMivoDocument* CSpContents::MivoDocument() const {
    return dynamic_cast<CMivoDocument*>(Document());
}

CStr* CSpContents::CreateDefaultName() {
    return CreateDefaultNameFromDocuProp(kDocuPropSheetCounter, kSpStringList, kSpStrDefaultName,
                                         SpModuleDomain());
}

void CSpContents::TakeDocumentLists() {
    // The document's text styles, draw styles and number formats are only referenced; the
    // sheet looks them up through its document whenever it needs them.
}

void CSpContents::Initialize(const TValue* data, bool* dataUsed, const TValue* properties,
                             bool apply, TMessage* message) {
    CMivoComponent::Initialize(data, dataUsed, nullptr, false, message);
    CMivoDocument* document = MivoDocument();
    if (document && document->CurrentDocuFormat() < kSpCurrentRecordFormat)
        sheetFlags &= ~kSpFlagCurrentRecords;
    TakeDocumentLists();
    CreateReferenceList();
    for (const TFlagProperty& p : kFlagProperties)
        if (DocuBool(document, p.property)) sheetFlags |= p.flag;
    TCellStyle style;
    for (const TFlagProperty& p : kStyleProperties)
        if (DocuBool(document, p.property)) style.flags |= p.flag;
    CreateCellStyleMatrixList(&style);
    int16_t word = 0;
    if (DocuWord(document, kDocuPropDefaultBorder, &word)) CreateMatrixBorderMgr(word);
    if (DocuWord(document, kDocuPropDefaultBackground, &word)) CreateBgMatrixList(word);
    if (apply && properties && !ProcessPropRecord(properties, nullptr, nullptr))
        ThrowError(kStatusPropertyRefused);
    AttachPrintHandler();
}

void CSpContents::FlattenExtra(int16_t phase, void* parameter) {
    CMivoComponent::FlattenExtra(phase, parameter);
    switch (phase) {
    case kSpPhaseConvert: {
        uint16_t formats[2] = {};
        if (parameter) std::copy_n(static_cast<const uint16_t*>(parameter), 2, formats);
        if (formats[1] > kSpCurrentRecordFormat - 1)
            sheetFlags |= kSpFlagCurrentRecords;
        else
            sheetFlags &= ~kSpFlagCurrentRecords;
        break;
    }
    case kSpPhaseRead: {
        // The formatting lists of older documents become the matrices.
        ConvertOldFormatting();
        // Stored references are outside data: each must name an object of its field's class,
        // or the sheet is refused whole.
        const std::pair<const CObject*, uint32_t> owned[] = {
            {colRowForms, kCRangeFixedListClassTag},
            {tree, kCSpValueTreeClassTag},
            {cellStyles, kCSpMatrixCellStyleListClassTag},
            {backgrounds, kCSpMatrixBgStyleListClassTag},
            {borders, kCSpMatrixBorderMgrClassTag},
            {references, kCSpReferenceListClassTag},
            {unions, kCUnionListClassTag},
            {tenants, kCTenantsClassTag},
            {refAdmin, kCSpRefAdminClassTag},
            {titleList, kCFixedListClassTag}};
        for (const auto& [object, classTag] : owned)
            if (object && !CObject::IsA(object, classTag)) ThrowError(kStatusBadCluster);
        if (tree && tree->CellData() && !tree->CellData()->IsA(kCCellDataListClassTag))
            ThrowError(kStatusBadCluster);
        // The entries of the components in cells hold one value index each; their type is
        // not stored with the list.
        if (CTenants* list = Tenants(false)) {
            if (list->DataSize() != static_cast<int16_t>(sizeof(uint32_t)))
                ThrowError(kStatusBadCluster);
            list->SetDataType(kTypeSpTenantEntry);
        }
        // A form list of another length or form is ignored: the defaults stand in for it.
        if (colRowForms &&
            (colRowForms->Count() != kSpFormLines ||
             colRowForms->ValueSize() != static_cast<int32_t>(sizeof(TColRowForm)))) {
            Free(colRowForms);
            SetClusterDirty();
        }
        planes.ClampLastPlane();
        // Title counts outside what a sheet may have, and a title list of entries of another
        // size, come from a damaged file: the counts are kept within the sheet and such a list
        // is measured again from the chains.
        titleRows = static_cast<int16_t>(std::clamp<int>(titleRows, 0, kSpMostTitles));
        titleColumns = static_cast<int16_t>(std::clamp<int>(titleColumns, 0, kSpMostTitles));
        if (titleList && titleList->ElementSize() != kSpTitleEntryBytes) {
            Free(titleList);
            SetClusterDirty();
        }
        // No undo record of the session that wrote the sheet lives on.
        if (tree) tree->SetOwner(this);
        DropUndoLeftovers();
        if (tree) {
            // Cells whose records did not come back hold nothing and must not name records
            // made later: also a cell of a damaged file that names an undo record just let go.
            if (tree->UnlinkCellsWithoutRecord()) SetClusterDirty();
        }
        if (references) references->SetContents(this);
        if (refAdmin) refAdmin->SetContents(this);
        if (unions) unions->SetContents(this);
        if (borders) borders->SetContents(this);
        // The lines inside merged cells of a converted border list stay as they were: the view
        // leaves them out while the cells are merged, and they show again once dissolved.
        // The matrices of older documents are made from their legacy defaults.
        const bool made = !cellStyles || !backgrounds || !borders;
        // The stored default cell style is the cell-style matrix's default, which the matrix
        // does not store itself.
        if (cellStyles && cellStyles->Default() == TCellStyle() &&
            !(legacyCellStyle == TCellStyle()))
            cellStyles->SetDefault(legacyCellStyle);
        if (!cellStyles) CreateCellStyleMatrixList(&legacyCellStyle);
        if (!backgrounds) CreateBgMatrixList(static_cast<int16_t>(legacyBackground));
        if (!borders) CreateMatrixBorderMgr(static_cast<int16_t>(legacyBorder));
        if (made || legacyBackground || legacyBorder || !(legacyCellStyle == TCellStyle())) {
            legacyCellStyle = TCellStyle();
            legacyBackground = 0;
            legacyBorder = 0;
        }
        UpgradeContents(contentsVersion);
        sheetFlags |= kSpFlagCurrentRecords;
        AttachPrintHandler();
        break;
    }
    case kFlattenObjectWrite:
        // The sheet's default cell style is written in its own field.
        if (cellStyles) legacyCellStyle = cellStyles->Default();
        break;
    case kSpPhaseOpened:
        loadedVersion = contentsVersion;
        TakeDocumentLists();
        sheetFlags &= ~kSpFlagViewList;
        break;
    case kSpPhaseDeleted:
        if (CFormulaService* service = FormulaService()) {
            service->DeleteAllFormulas(this);
            service->InvalidateRefs(this);
        }
        break;
    default:
        break;
    }
}

void CSpContents::UpgradeContents(int16_t stored) {
    contentsVersion = kSpContentsVersion;
    if (stored >= kSpContentsVersion) return;
    // Contents before version 4 marked references as invalid that are ranges.
    if (stored < 4 && references) {
        for (int32_t n = 1; n <= references->Count(); ++n) {
            TRefRange ref;
            if (!references->GetAt(n, &ref) || ref.RefKind() != kRefKindInvalid) continue;
            ref.SetRefKind(kRefKindRange);
            references->ReplaceAt(n, ref);
        }
    }
    SetClusterDirty();
}

void CSpContents::CountStoredChange() {
    ++storedChangesCounted;
    SetClusterDirty();
    if (CUndoSp* record = Undoer())
        record->CountStoredChange();
    else
        IncDirty();
}

uint32_t CSpContents::SetSpreadsheetFlag(uint32_t mask, bool on) {
    const uint32_t before = sheetFlags;
    if (mask != 0 && ((sheetFlags & mask) != 0) != on) {
        if (on)
            sheetFlags |= mask;
        else
            sheetFlags &= ~mask;
        SetClusterDirty();
    }
    return before;
}

CSpValueTree* CSpContents::ValueTree() {
    if (!tree) {
        tree = new CSpValueTree(this, true, this);
        SetClusterDirty();
    }
    return tree;
}

CSpReferenceList* CSpContents::CreateReferenceList() {
    if (!references) references = new CSpReferenceList(this, this, 0, 8);
    return references;
}

CSpRefAdmin* CSpContents::ReferenceAdministration(bool create) {
    if (!refAdmin && create) refAdmin = new CSpRefAdmin(this, this, 1, 8);
    return refAdmin;
}

CRangeDepList* CSpContents::RangeDependencies(bool create) {
    if (!rangeDeps && create) rangeDeps = new CRangeDepList(this);
    return rangeDeps;
}

void CSpContents::MarkRangeDependencies() {
    if (rangeDeps) rangeDeps->MarkDirty();
}

void CSpContents::CreateCellStyleMatrixList(const TCellStyle* defaultStyle) {
    if (cellStyles) return;
    cellStyles = new CSpMatrixCellStyleList(this, this);
    if (defaultStyle) cellStyles->SetDefault(*defaultStyle);
}

void CSpContents::CreateBgMatrixList(int16_t defaultBackground) {
    if (backgrounds) return;
    backgrounds = new CSpMatrixBgStyleList(this, this);
    backgrounds->SetDefault(defaultBackground);
}

bool CSpContents::ConvertOldFormatting() {
    const auto old = [](CObject* object, uint32_t classTag) {
        return object && CObject::IsA(object, classTag);
    };
    if (old(reinterpret_cast<CObject*>(backgrounds), kCBackgroundTreeClassTag)) {
        auto* tree = reinterpret_cast<CBackgroundTree*>(backgrounds);
        backgrounds = tree->ConvertToBgMatrix(this, static_cast<int16_t>(legacyBackground));
        tree->Release();
        SetClusterDirty();
    }
    if (old(reinterpret_cast<CObject*>(cellStyles), kCCellStylesTreeClassTag)) {
        auto* tree = reinterpret_cast<CCellStylesTree*>(cellStyles);
        cellStyles = tree->ConvertToNewML(this, legacyCellStyle);
        tree->Release();
        SetClusterDirty();
    }
    if (old(reinterpret_cast<CObject*>(borders), kCBorderListClassTag)) {
        auto* list = reinterpret_cast<CBorderList*>(borders);
        borders = list->ConvertToBorderMgr(this, static_cast<int16_t>(legacyBorder));
        list->Release();
        SetClusterDirty();
        return borders != nullptr;
    }
    return false;
}

int16_t CSpContents::GetDefaultBorderStyle() {
    if (borders && borders->DefaultBorderStyle() > 0) return borders->DefaultBorderStyle();
    CDrawStyleList* styles = DrawStyleListOf(this);
    return styles ? styles->DefaultLineStyle() : 0;
}

void CSpContents::CreateMatrixBorderMgr(int16_t defaultBorder) {
    if (borders) return;
    borders = new CSpMatrixBorderMgr(this, this);
    borders->SetDefault(defaultBorder);
}

void CSpContents::SetLastPlane(int plane, bool lower) {
    const auto p = static_cast<int16_t>(std::clamp(plane, int(kSpFirstLine), int(kSpLastLine)));
    const int16_t last = planes.LastPlane();
    if (p == last) return;
    if (p < last && !lower) return;
    if (CUndoSp* undo = Undoer()) undo->RecordLastPlane(last);
    if (p > last) {
        planes.SetLastPlane(p);
    } else {
        while (planes.LastPlane() > p)
            planes.DecrementLastPlane();
    }
    SetClusterDirty();
}

int16_t CSpContents::AddPlane() {
    SetLastPlane(planes.LastPlane() + 1, false);
    CountStoredChange();
    return planes.LastPlane();
}

int32_t CSpContents::RepairValueList(TMessage*) {
    CMivoDocument* document = MivoDocument();
    uint8_t version[4] = {};
    // A document that no code version stamped was never stored: nothing to mend.
    if (!tree || !document || !document->GetDocuLastCodeVersion(kProductCodeName, version))
        return 0;
    return RepairValueList(version);
}

CFormulaList* CSpContents::FormulaListFound() {
    if (!FormulaService()) return nullptr;
    CCalcSpInterface* calc = CalcInterface();
    if (calc->FormulaListField() == CCalcInterface::kFormulaListNotLookedUp)
        calc->MakeFormulaList(0);
    CFormulaList* list = calc->FormulaListField();
    return list == CCalcInterface::kFormulaListNotLookedUp ? nullptr : list;
}

int32_t CSpContents::RepairValueList(const uint8_t version[4]) {
    if (!tree) return 0;
    int32_t result = 0;
    if (Below(version, kCodeTreeRepair) && tree->Repair()) result = kStatusSpRepaired;
    CFormulaList* list = FormulaListFound();
    if (!list) return result;
    CCellDataList* cells = tree->CellData();
    // The cell of this sheet a formula of the list writes into (0: none).
    auto receiverCell = [&](int32_t formula) {
        TAddress receiver;
        list->RecordReceiver(formula, &receiver);
        int32_t index = 0;
        if (receiver.IsEmpty() || receiver.Object() != this ||
            ResolveAddressData(receiver.Part(), &index, false) != kRefKindCell)
            return 0;
        return index;
    };
    if (Below(version, kCodeFormulaRepair)) {
        for (int32_t f = 1; f <= list->Count(); ++f) {
            if (!list->ElementValid(f)) continue;
            const int32_t index = receiverCell(f);
            if (!index || !cells->InUse(index)) continue;
            TCellDataSp r;
            cells->GetCellData(index, &r);
            if ((r.flags & kCellHasFormula) && r.formula == static_cast<uint32_t>(f)) continue;
            CFormulaService::DeleteFormulaAlways(list, f);
            result = kStatusSpRepaired;
        }
    }
    if (Below(version, kCodeCellFormulaRepair) ||
        std::equal(version, version + 4, kCodeCellFormulaRepair)) {
        for (int32_t index = 1; index <= cells->Count(); ++index) {
            if (!cells->InUse(index)) continue;
            TCellDataSp r;
            cells->GetCellData(index, &r);
            if (!(r.flags & kCellHasFormula) || r.formula == 0) continue;
            const auto formula = static_cast<int32_t>(r.formula);
            if (r.formula > static_cast<uint32_t>(INT32_MAX) || !list->ElementValid(formula)) {
                cells->SetFormula(index, 0, this, nullptr);
                result = kStatusSpRepaired;
                continue;
            }
            // A cell that names another cell's formula gets a formula of its own.
            const int32_t owner = receiverCell(formula);
            T3DCoords mine, theirs;
            if (!owner || owner == index || !CoordsOfIndex(index, &mine) ||
                !CoordsOfIndex(owner, &theirs))
                continue;
            TValue text;
            if (GetFormulaText(theirs, &text, kTagOrdinaryFormula) != 0 || text.IsEmpty()) continue;
            cells->SetFormula(index, 0, this, &mine);
            SetFormulaText(mine, &text, kTagOrdinaryFormula);
            result = kStatusSpRepaired;
        }
    }
    return result;
}

void CSpContents::ClearWholeSp(int32_t section) {
    if (CFormulaService* service = FormulaService()) {
        service->DeleteAllFormulas(this);
        service->InvalidateRefs(this);
    }
    styleMarks[0] = styleMarks[1] = 0;
    contentsState = 0;
    // The kept section's reference goes into the new reference list.
    TRefRange kept;
    bool keep = false;
    if (references && section > 0) {
        for (int32_t i = 1; i <= references->Count(); ++i) {
            TRefRange ref;
            if (references->GetRefAt(i, &ref) && ref.RefKind() == kRefKindSection &&
                ref.tag == section) {
                kept = ref;
                keep = true;
            }
        }
    }
    // The components in cells leave with their cells.
    if (CTenants* list = Tenants(false)) list->DeInstallAll();
    FreeOwned();
    titleRows = titleColumns = 0;
    legacyCellStyle = TCellStyle();
    legacyBackground = legacyBorder = 0;
    printRange = 0;
    maxUsed.Clear();
    lastUsed = T3DCoords();
    deferredState = 0;
    // The names named entries of the reference list that went.
    if (CSpNameDict* dict = NameDict(false)) RemovePropertyList(dict);
    Initialize(nullptr, nullptr, nullptr, false, nullptr);
    if (keep) CreateReferenceList()->AddReference(kept);
    if (CFormulaService* service = FormulaService()) service->ValidateRefs(this);
    SetClusterDirty();
}

TCellStyle CSpContents::CellStyleOf(const T3DCoords& cell) const {
    return cellStyles ? cellStyles->CellStyleAt(cell) : TCellStyle();
}

uint32_t CSpContents::DefaultCellType(const T3DCoords* cell) const {
    return cell ? CellStyleOf(*cell).ValueTypeBits() : 0;
}

// ---- what the data model reports to

void CSpContents::CheckBorderMarkOfCell(const T3DCoords& coords, TExtendedDataParams* record) {
    if (!record) return;
    // The mark tells that the cell has a border of its own.
    const bool bordered = borders && !(borders->BordersOfCell(coords) == TSpAllBorders());
    if (bordered)
        record->flags |= kCellBorderMark;
    else
        record->flags &= static_cast<uint16_t>(~kCellBorderMark);
}

void CSpContents::CollectUnionRanges(TRangeList* ranges) {
    if (ranges && unions) unions->CollectUnionsInto(ranges, kRangeAddPlain);
}

bool CSpContents::CoordsOfIndex(int32_t index, T3DCoords* coords) {
    return ValueTree()->IndexToCoords(index, coords) == 0;
}

IVLUnknown* CSpContents::AcquireInterface(const TGUID& iid) {
    if (iid == RAVudoro::IID_IReferenceTrackerFactory) return MakeSpReferenceTrackerFactory(this);
    return CMivoComponent::AcquireInterface(iid);
}
