// COleMgr: the program's one point of contact with OLE. The application makes it on first use
// (CApplication::AcquireOleManager). It holds the table that maps clipboard formats to the
// program's data-type tags (built from the 'TTTW' resources of the loaded domains), puts the
// program's clipboard contents onto the clipboard and learns when another program takes it
// over, reads one format of a foreign data object into a storage item, and opens and creates
// compound files (COleStorage, ole_storage.h).
#pragma once

#include "core/kernel/interfaces.h"
#include "core/kernel/object.h"
#include "core/kernel/resource_spec.h"
#include "host/messages/message_numbers.h"
#include "host/window/clipboard/drag_drop.h"
#include "host/window/window_types.h"
#include "runtime/hooks/scrap_service.h"
#include "transfer/ole/ole_interfaces.h"

#include <cstdint>

class CDataObject;
class COleStorage;
class CTransfer;
class RItem;
class TFileSpec;
class TTypesArray;
class TValue;

constexpr uint32_t kCOleMgrClassTag = 0x1FD042;
constexpr uint32_t kResTypeClipboardFormats = ResType("TTTW");
// The size of one 'TTTW' record, and the flag of a format registered by its name.
constexpr int32_t kClipboardFormatRecordSize = 12;
constexpr uint32_t kClipboardFormatByName = 0x20000;
// The tag answered for a format the table does not know.
constexpr uint32_t kNoMivoTag = 1;
// Modifier bits of the program, and the key-state bits of a drag.
constexpr uint8_t kMivoModShift = 0x02;
constexpr uint8_t kMivoModControl = 0x10;
constexpr uint8_t kMivoModAlt = 0x01;

class COleMgr : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Initialises OLE for the calling (main) thread; a failure throws its mapped exception.
    COleMgr();
    ~COleMgr() override;

    // ---- the format table ----
    // Writes the medium bits of the format's list into out (room for four words, ended by 0)
    // and answers them or-ed together.
    static uint32_t GetMediaForClipformat(uint32_t format, uint32_t* out);
    static void SetSimpleFormatEtc(FORMATETC* record, uint32_t format, uint32_t medium);
    static void SetStgMedium(STGMEDIUM* medium, uint32_t kind, void* handle, IUnknown* owner);
    static uint32_t ClipFormat2Tag(uint32_t format);
    static uint32_t Tag2ClipFormat(uint32_t tag);
    static uint32_t AcceptableFormat(const FORMATETC* record);
    static uint8_t MakeMivoModifiers(uint32_t keyState);
    // Builds the table from the 'TTTW' resources of the loaded domains (replacing one built
    // before). A record count that is negative or larger than its resource refuses that
    // resource with 0x8003B018.
    static void BuildFormatTable();
    // Forgets the table (the end of the program, and tests).
    static void DisposeFormatTable();
    // The record count of one 'TTTW' resource; 0x8003B018 when it is negative or the records
    // do not fit in the resource's size.
    static int32_t FormatRecordCount(const uint8_t* bytes, int32_t size);

    // ---- foreign data objects ----
    bool GetExternalDataTypes(IDataObject* object, TTypesArray* types);
    bool IsFormatAvailable(IDataObject* object, uint32_t format);
    // The format's data as an item (empty when no medium gives it).
    RItem GetFlavorData(IDataObject* object, uint32_t format);
    // The import channel over the data object (null: the clipboard); null when it cannot be
    // made. The caller owns it.
    CTransfer* PrepareImport(IDataObject* object);
    IDataObject* GetScrapDataObject();
    bool IsClipboard(IDataObject* object) const;

    // ---- the clipboard ----
    CObject* SetUpScrap();
    void HandleScrapRequest(CObject* scrap);
    void SetScrap(CObject* scrap);
    void ScrapHasGone();
    void CleanUpScrap();
    void InitializeScrapHook();
    void CleanupScrapHook();
    static LRESULT OleScrapHook(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
    bool HoldsMarker() const { return clipboardObject == Marker(); }
    IDataObject* ClipboardDataObject() const {
        return clipboardObject == Marker() ? nullptr : clipboardObject;
    }
    bool Hooked() const { return previousProcedure != 0; }

    // ---- compound files (ole_storage.cpp) ----
    COleStorage* OpenOleStorage(const TFileSpec& file);
    COleStorage* CreateOleStorage(const TFileSpec& file);

    // What the desktop framework installs: the clipboard data object over a scrap's value, and
    // the import channel over a foreign data object. Each setter answers the one before.
    using TDataObjectMaker = CDataObject* (*)(const TValue& scrapValue);
    using TImportChannelMaker = CTransfer* (*)(IDataObject* object);
    static TDataObjectMaker SetDataObjectMaker(TDataObjectMaker maker);
    static TImportChannelMaker SetImportChannelMaker(TImportChannelMaker maker);

    static uint16_t* fClipboardFormats;
    static uint32_t* fMivoTags;
    static const uint32_t fStorageMedia[8];

private:
    static IDataObject* Marker() { return reinterpret_cast<IDataObject*>(~uintptr_t{0}); }
    void ForgetClipboardObject();

    IDataObject* clipboardObject = nullptr;
    uintptr_t previousProcedure = 0;
    HWND hookedWindow = nullptr;
    bool selfReferenced = false;
};
