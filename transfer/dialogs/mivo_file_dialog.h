// The program's one open and save dialog: a file dialog behaviour that offers the formats of the
// translator registry, chooses the first one (the one the user chose last time, or the
// document's), tells the chosen translator, gives the platform's dialog the default name and
// extension, tests the chosen files for stationery and, once the user confirms, writes the
// files, the options and the format into its target, or posts them as one message (Open,
// SetData or Save) when the target is an ordinary object. It is made by class id through the
// constructor registry; six kinds serve opening, setting an item's data and saving.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/kernel/value.h"
#include "storage/documents/document.h"
#include "transfer/dialogs/platform_dialog.h"

class CStr;
class CTranslators;
class TMatchParams;
class TRecord;

constexpr uint32_t kCMivoFileDialogClassTag = 0x14AC842;

// The constructor's parameters.
constexpr uint32_t kParamFileDialogTarget = 0x9101A;
constexpr uint32_t kParamFileDialogKind = 0x14AC82A;
constexpr uint32_t kParamFileDialogRequiredType = 0x14AC847;

// The dialog kinds.
constexpr int32_t kMivoDialogOpen = 0;
constexpr int32_t kMivoDialogSetData = 1;
constexpr int32_t kMivoDialogSave = 2;
constexpr int32_t kMivoDialogSaveNamed = 3;
constexpr int32_t kMivoDialogSaveItem = 4;
constexpr int32_t kMivoDialogSaveItemNoTypes = 5;

// The messages posted by kind, and the option message of the translator.
constexpr uint32_t kMsgFileOpen = 0x7D084;
constexpr uint32_t kMsgFileSetData = 0x7D014;
constexpr uint32_t kMsgFileDialogOptions = 0x14AC800;

// The session preferences of the chosen formats.
constexpr uint32_t kPrefOpenFormat = 0x14AC81A;
constexpr uint32_t kPrefSetDataFormat = 0x14AC82A;
constexpr uint32_t kPrefSaveItemFormat = 0x14AC83A;

// Properties of the dialog.
constexpr uint32_t kPropSaveOption67837 = 0x67837;
constexpr uint32_t kPropSaveOption67857 = 0x67857;
constexpr uint32_t kPropSaveAsStationery = 0x7D1B7;
constexpr uint32_t kPropOpenOriginal = 0x7D1C7;
constexpr uint32_t kPropSetDataSubOption = 0x7D27A;
constexpr uint32_t kPropSetDataOption = 0x7D297;
constexpr uint32_t kPropItemDetail = 0x8B02A;
constexpr uint32_t kPropFormatList = 0x8B037;
constexpr uint32_t kPropFormat = 0x8B047;
constexpr uint32_t kPropFormatDetailText = 0x8B0F7;
constexpr uint32_t kPropOpenReadOnlyBox = 0x14AC81A;
constexpr uint32_t kPropCurrentItem = 0x14AC83A;
constexpr uint32_t kPropHandlerResultTag = 0x1BD81A;
constexpr uint32_t kPropHandlerOkText = 0x1BD00A;
constexpr uint32_t kPropHandlerDefaultExtension = 0x1BD89A;
constexpr uint32_t kPropHandlerDefaultExtensionToo = 0x1BD8AA;
constexpr uint32_t kPropHandlerFileName = 0x1BD8BA;
// The folder the dialog opens in (a folder or a file specification) is asked as
// kPropFileFolder.
// The four-character code of "all files".
constexpr uint32_t kFormatAllFiles = 0x416C6C20; // 'All '

// Status codes of the dialog.
constexpr int32_t kStatusFileDialogChanged = 0x3C028;
constexpr int32_t kStatusFileDialogFixed = 0x3C0A8;
constexpr int32_t kStatusFileDialogValueFixed = static_cast<int32_t>(0x8003C078);
constexpr int32_t kStatusFileDialogBadFormat = static_cast<int32_t>(0x8007D118);
constexpr int32_t kStatusFileDialogNoOptions = static_cast<int32_t>(0x8003B038);

// Whether the file is stationery: a file without an extension whose byte at offset 28 is 2, or
// one whose extension the registry names as stationery. A file that cannot be read is not.
bool FileIsStationery(const CStr& path, CTranslators* registry);

class CMivoFileDialog : public CFileDialogBehavior {
public:
    static TClass sClass;
    // Enters the constructor and the options message.
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The kind is 0 to 5; without a translator registry the construction fails (0x80041018).
    CMivoFileDialog(CObject* target, int32_t kind, uint32_t requiredType);
    ~CMivoFileDialog() override;

    // The native dialog's kind for a dialog kind, and the kind's match flags, remembered format
    // and posted message.
    static int16_t NativeKind(int32_t kind);
    static uint16_t MatchFlags(int32_t kind);
    static uint32_t FormatKeyOf(int32_t kind);
    static uint32_t MessageOf(int32_t kind);

    void PrepareDialog(TMessage* message) override;
    void Perform(TMessage* message) override;
    void CleanupDialog(TMessage* message) override;
    void DialogHook(int32_t event, int32_t detail) override;
    bool FileFilter(std::u16string* filters, uint32_t* index) override;
    void FilterChosen(uint32_t index) override;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    // The options message (0x14AC800).
    int32_t DoOptions(TMessage* message);

    int32_t Kind() const { return kind; }
    int32_t Position() const { return position; }
    // The offered translators in display order (empty before PrepareDialog).
    std::vector<int32_t> FormatList() const;
    int32_t TranslatorAt(int32_t at) const;
    const TValue& CurrentItem() const { return currentItem; }
    bool SaveAsStationery() const { return saveAsStationery; }
    bool SelectionIsStationery() const { return selectionIsStationery; }
    // Whether the list of files holds stationery (folders are skipped).
    bool ContainsStationery(const TValue* files);

private:
    int32_t CurrentFormat();
    bool InitialFormat();
    bool SetFormat(int32_t at);
    void ApplyFormat(int32_t at);
    void SetCurrentItem(const TValue* value);
    void FindItemForFormat(const TValue* except);
    bool TakesItem(int32_t translator, const TValue* item);
    TValue SourceOf(const TValue* element) const;
    // The stationery bit of a translator's extension detail: 1 on, 0 off, -1 no detail.
    int32_t StationeryDetail(int32_t translator) const;
    int32_t PassOn(uint32_t tag, const TValue* value);

    int32_t kind = 0;
    CTranslators* translators = nullptr; // not owned
    TValue currentItem;
    std::vector<TValue> items;
    uint32_t requiredType = 0;
    int32_t position = -1;
    TMatchParams* match = nullptr; // owned
    uint32_t formatKey = 0;
    TRecord* options = nullptr; // counted
    CStr* detailText = nullptr; // counted
    uint16_t selectStatus = 0;
    uint8_t optionsMode = 2;
    int8_t setDataOptionState = -1;
    bool setDataOption = false;
    bool setDataSubOption = false;
    bool openOriginal = false;
    bool readOnly = false;
    bool selectionIsStationery = false;
    bool preparedStationery = false;
    bool saveAsStationery = false;
    bool saveOption67857 = false;
    bool saveOption67837 = false;
    bool detailTextSet = false;
    bool extensionSet = false;
};
