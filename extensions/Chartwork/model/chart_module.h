// CGModule: the chart component's module object, one per application. It knows from the
// extension's resource tables which chart types exist in which display modes, which displayer
// draws a series of which chart type, how the displayers are grouped for the user, which axis
// scalings a chart type offers, which value lists exist with their internal tags and kind
// flags, which gallery presets exist and how to apply them, and the names of tags. Every chart
// class asks it through CGModule::sCGModule. The tables are read once, on first need
// (BuildLists); tests may also fill them record by record.
#pragma once

#include "extensions/Chartwork/model/chart_tables.h"
#include "runtime/hooks/mivo_module.h"

#include <cstdint>
#include <map>
#include <vector>

class CGContents;
class CModuleDocument;
class CList;
class CStrList;
class IFocus;
class TValue;
struct TRect;

constexpr uint32_t kCGModuleClassTag = 0x16A8042;
constexpr uint32_t kCGModuleConstructorTag = 0x16A8016;

// Display-mode bits of the tables: flat, flat with depth, one-layer and full three-dimensional.
constexpr uint16_t kCgMode2D = 0x1;
constexpr uint16_t kCgMode2DDepth = 0x2;
constexpr uint16_t kCgMode3DOneLayer = 0x4;
constexpr uint16_t kCgMode3D = 0x8;
// Scaling flags: the axis kind the scaling serves, and the kind bits 8 to 11. A scaling is
// chosen by its flags only for the axis kind 0x0200.
constexpr uint16_t kCgScalingAxisKind = 0x0300;
constexpr uint16_t kCgScalingKindBits = 0x0F00;
constexpr uint16_t kCgScalingChosenByFlags = 0x0200;
// The external tag answered for a value-list kind the user is not offered.
constexpr uint32_t kCgHiddenValueListTag = 0x8003B018;
// The gallery entry that stands in for an asked one that does not exist.
constexpr int16_t kCgDefaultGalleryEntry = 6006;
// The module's string list of its texts (string 1: the component's name).
constexpr int16_t kCgModuleStrings = 6000;
// The icon converter's record elements (group tag, 16-bit entry number); a record without
// either throws kCgMissingElement.
constexpr uint32_t kCgElemGalleryGroup = 0x16A88B7;
constexpr uint32_t kCgElemGalleryEntry = 0x16A88C7;
constexpr int32_t kCgMissingElement = static_cast<int32_t>(0x8007D138);
// The type a gallery record converts to: the entry's icon as a resource specification.
constexpr uint32_t kTypeCgGalleryIcon = 0x16DD840;

// The module's lists as panels and menus see them (CApplication::RegisterObject), and the element
// queries their filter answers: the tag or index, the name, the icon.
constexpr uint32_t kCgListGraphTypes = 0x16A80C7;
constexpr uint32_t kCgListDisplayerGroups = 0x16A80B7;
constexpr uint32_t kCgListScalings = 0x16A80F7;
constexpr uint32_t kCgListValueListKinds = 0x16A8107;
constexpr uint32_t kCgListGallery = 0x16A8117;
constexpr uint32_t kCgListGalleryGroups = 0x16A8127;
constexpr uint32_t kCgListQueryTag = 0x6A01A;
constexpr uint32_t kCgListQueryName = 0x6A03A;
constexpr uint32_t kCgListQueryIcon = 0x6A08A;

// Gallery steps: the targets, the part, the help text.
constexpr uint32_t kCgStepNone = 0x16A801A;
constexpr uint32_t kCgStepHelpText = 0x16A802A;
constexpr uint32_t kCgStepChartType = 0x16A803A;
constexpr uint32_t kCgStepTitle = 0x16A804A;
constexpr uint32_t kCgStepLegend = 0x16A805A;
constexpr uint32_t kCgStepSeries = 0x16A806A;
constexpr uint32_t kCgStepAxis = 0x16A807A;
constexpr uint32_t kCgStepPart = 0x16A809A;
// The contents' chart type property, and a series' displayer.
constexpr uint32_t kPropCgChartType = 0x16A883A;
constexpr uint32_t kPropCgSeriesDisplayer = 0x16B48CA;

class CGModule : public CMivoModule {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The application's chart module while it lives.
    static CGModule* sCGModule;

    CGModule();
    ~CGModule() override;
    CGModule(const CGModule&) = delete;
    CGModule& operator=(const CGModule&) = delete;

    int32_t Initialize() override { return 0; }
    // "Graph"; string 1 of the module's list 6000.
    virtual void GetDocumentTypeName(CStr* name);
    virtual void GetComponentTypeName(CStr* name);
    // The chart module document of the owner's document (see chart_module_document_factory.h).
    virtual CModuleDocument* CreateModuleDocument(const CObject* owner);

    // Reads the tables from every resource file of the loaded modules, once: while the graph
    // type table is empty. A resource that does not read is left out.
    void BuildLists();

    // Filling by hand (tests): records appended as a resource file would append them.
    void AddGraphType(TGGraphTypeRecord record) { graphTypes.push_back(std::move(record)); }
    void AddDisplayer(TGDisplayerRecord record) { displayers.push_back(std::move(record)); }
    // The first group of a tag wins.
    void AddDisplayerGroup(TGDisplayerGroup group);
    void AddScaling(TGScalingRecord record) { scalings.push_back(std::move(record)); }
    void AddValueListKind(TGValueListRecord record) { valueLists.push_back(std::move(record)); }
    // A later name of a tag replaces the earlier one.
    void AddTagName(uint32_t tag, CStr* name);

    // ---- tag names ----
    // Not acquired; null when unknown.
    CStr* GetNameForTag(uint32_t tag) const;

    // ---- graph types ----
    int32_t GetNumOfGraphTypes() const { return static_cast<int32_t>(graphTypes.size()); }
    void GetIndexedGraphType(int32_t index, uint32_t* tag, uint16_t* modes) const;
    // Displayer 0 for an unknown type.
    void GetGraphTypeDisplayer(uint32_t graphType, uint32_t* displayer, uint16_t* modes) const;
    bool IsGraphPossible(uint32_t graphType, uint16_t modeBits) const;
    bool Is2DGraphPossible(uint32_t graphType) const {
        return IsGraphPossible(graphType, kCgMode2D);
    }
    bool Is2DDephtGraphPossible(uint32_t graphType) const {
        return IsGraphPossible(graphType, kCgMode2DDepth);
    }
    bool IsOneLayer3DGraphPossible(uint32_t graphType) const {
        return IsGraphPossible(graphType, kCgMode3DOneLayer);
    }
    bool Is3DGraphPossible(uint32_t graphType) const {
        return IsGraphPossible(graphType, kCgMode3D);
    }

    // ---- displayers and their groups ----
    int32_t GetNumOfDisplayerTypes(uint32_t = 0) const {
        return static_cast<int32_t>(displayers.size());
    }
    void GetIndexedDisplayer(int32_t index, uint32_t* displayer, uint32_t* graphType,
                             uint16_t* modes, uint32_t* group) const;
    // The group of the displayer's first record; 0 when none.
    uint32_t GetDisplayerGroup(uint32_t displayer) const;
    // Graph type 0 when the displayer has no record.
    void GetDisplayerGraphType(uint32_t displayer, uint32_t* graphType, uint16_t* modes) const;
    bool IsDisplayerInGroup(uint32_t displayer, uint32_t group) const;
    bool GroupExists(uint32_t group) const;
    bool UIGroupExists(uint32_t group) const;
    void GetDisplayerGroupName(uint32_t displayer, TValue* out) const;
    // The displayer of the group for the graph type (0: the group's first record's type).
    void GetDisplayerFromGroup(uint32_t group, uint32_t graphType, uint32_t* displayer) const;
    // The displayer to use instead of this one on the graph type, else the group's.
    void GetDisplayerAlternative(uint32_t displayer, uint32_t graphType, uint32_t* out) const;
    // The groups (tags) of the displayers the contents' chart type offers in its display mode.
    void GetDisplayerUIGroups(TValue* out, const CGContents* contents) const;

    // ---- scalings ----
    int32_t GetNumOfScalers() const { return static_cast<int32_t>(scalings.size()); }
    uint32_t GetIndexedScaler(int32_t index, uint32_t* chartType, uint16_t* flags) const;
    // Out untouched when the scaling has no record.
    void GetTypeForScaler(uint32_t scaling, uint32_t* chartType) const;
    // The flags of the scaling's first record; 0 when none.
    uint16_t GetFlagsForScaler(uint32_t scaling) const;
    // The scalings (tags) the contents' chart type offers for an axis of those flags.
    void GetPossibleScalings(TValue* out, const CGContents* contents, uint16_t axisFlags) const;
    // 0 unless the flags have 0x0200; else the first scaling of exactly those flags whose chart
    // type the contents' chart type is.
    uint32_t GetScalingWithFlags(const CGContents* contents, uint16_t flags) const;

    // ---- value-list kinds ----
    // The internal tag of a value-list kind (and its flags); an unknown tag is answered as it
    // is, the flags untouched.
    uint32_t GetInternalValueListTag(uint32_t externalTag, uint16_t* flags) const;
    // 1-based in the table's order (hidden kinds last): 0 outside the table, 0x8003B018 for a
    // hidden kind unless all are asked for.
    uint32_t GetExternalValueListTag(int32_t index, bool all) const;
    uint32_t GetExternalValueListInfo(int32_t index, CStr* name, bool all) const;
    // A new copy; null when unknown.
    CStr* GetExternalValueListName(uint32_t externalTag) const;
    bool IsValidValueListTag(uint32_t externalTag) const;
    bool HasValueListKinds() const { return !valueLists.empty(); }

    // ---- gallery ----
    int32_t GalleryCount() const { return static_cast<int32_t>(gallery.size()); }
    // False (out untouched) when there is none.
    bool GetGalleryGroup(uint32_t groupTag, TGGallerySave* out) const;
    bool GetGalleryGroupAt(int32_t index, TGGallerySave* out) const;
    // 1-based among the group headers; 1 when the tag is not a header's.
    int16_t GetGalleryGroupNum(uint32_t groupTag) const;
    int16_t CountGalleryGroupEntries(uint32_t groupTag) const;
    // n = 0: the header; group 0: the record at position n; else the n-th entry of the group.
    bool GetGalleryEntry(uint32_t groupTag, int16_t n, TGGallerySave* out) const;
    // The record of the resource id; else the one of 6006. False when neither exists.
    bool GetGalleryEntry(int16_t resourceId, TGGallerySave* out) const;
    int16_t GetGalleryEntryIconId(int16_t resourceId) const;
    uint32_t GetGalleryEntryGroupTag(int16_t resourceId) const;
    int16_t GetGalleryEntryGroupIndex(int16_t resourceId) const;
    // A new copy; null when the group has no name.
    CStr* GetGalleryGroupNameForTag(uint32_t groupTag) const;
    // The names of the group headers, name i of header i (not held by the caller).
    CStrList* GalleryGroupNames() const { return galleryGroupNames.Get(); }
    // 0 when the name is not a group's.
    uint32_t GetGalleryGroupTagForName(const CStr& name) const;
    uint32_t GetGalleryGroupTagForName(const TValue* name) const;
    // Applies the n-th entry of the group, its bases first; failures are left out.
    void ExecuteGalleryEntry(CGContents* contents, uint32_t groupTag, int16_t n);
    // Applies the base entry of the graph type's first record that names one, look only.
    void ExecuteGalleryBase(CGContents* contents, uint32_t graphType);
    // Adds the entry's help text (its first step 0x16A802A) to out.
    void MakeGalleryBalloonText(TValue* out, uint32_t groupTag, int16_t n) const;
    // The entry's icon as a resource specification {icon, 0, domain}; false without an entry.
    bool GetGalleryEntryIcon(uint32_t groupTag, int16_t n, TResSpec* out) const;
    // Draws the entry's icon centred in the rectangle through the icon service; nothing
    // without an entry, a service or an icon.
    void ShowGalleryEntryAt(IFocus* focus, uint32_t groupTag, int16_t n, const TRect& rect) const;

    // One application of a gallery entry and its bases (mode 0 full, 1 look only). A base chain
    // that comes back to an entry already on it throws 0x8003B018 before anything is applied.
    void ExecuteGalleryEntry(CGContents* contents, int16_t resourceId, CDomain* domain, int mode);

    // The registered list of that id (one of the six above); null before the tables are read.
    CList* RegisteredList(uint32_t id) const;
    // What the filter of a registered list answers for element `index` (1-based): 0, or
    // 0x8003C038 for a query the list does not answer.
    int32_t AnswerListQuery(const CList* list, int32_t index, uint32_t query, TValue* out) const;

private:
    void ReadTables();
    void RegisterLists();
    void UnregisterLists();
    void SortGallery();
    // The steps of one gallery resource (its fixed fields too); false when it has none.
    bool ReadGalleryResource(int16_t id, CDomain* domain, TGGallerySave* head,
                             std::vector<TGGalleryStep>* steps) const;
    void SwitchChartType(CGContents* contents, uint32_t graphType);

    std::vector<TGGraphTypeRecord> graphTypes;
    std::vector<TGDisplayerRecord> displayers;
    std::vector<TGScalingRecord> scalings;
    std::vector<TGDisplayerGroup> groups;
    std::vector<TGValueListRecord> valueLists;
    std::vector<TGGallerySave> gallery;
    TempRef<CStrList> galleryGroupNames; // name i belongs to group header i
    std::map<uint32_t, TempRef<CStr>> tagNames;
    // Some table was read from the resources (graphTypes may still be empty).
    bool tablesRead = false;
    // The six lists of table positions that the application publishes, in the order of their
    // ids above.
    std::vector<TempRef<CList>> uiLists;
};

// The value converter from a record naming a gallery entry (group tag 0x16A88B7, entry number
// 0x16A88C7) to the entry's icon {icon id, 0, domain}: the tables are read first; a record
// without either element throws 0x8007D138.
void ConvertGalleryRecordToIcon(const TValue* source, TValue* destination, uint32_t target);
