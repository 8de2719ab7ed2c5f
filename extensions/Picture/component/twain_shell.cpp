/*
 * Acquires images through a TWAIN source manager and delivers each one as TIFF data, into an
 * existing picture or as a new component. A translate message leads to Acquire, which opens the
 * manager and a source, negotiates capabilities, enables the source and runs a nested event loop;
 * the dispatch module offers events to the source, and its ready message starts DoTransfer.
 * Opening goes manager, source, enabled, and Terminate undoes this in reverse, guided by
 * managerEntry, sourceOpen and sourceEnabled. The request's target, file and message sit in
 * members until Reset. Failures during a transfer are kept in lastStatus and cancelled, from which
 * Acquire forms its answer after cleaning up.
 */
#include "extensions/Picture/component/twain_shell.h"

#include "components/component_list/component_list.h"
#include "components/kernel/mivo_component.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/item_bytes.h"
#include "core/kernel/memory_manager.h"
#include "core/kernel/message.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/transfer.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster_item.h"
#include "core/resources/resource_dict.h"
#include "core/streams/file_stream.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_module.h"
#include "extensions/Picture/component/pict_types.h"
#include "extensions/Picture/module_entry.h"
#include "extensions/Picture/readers/cp_color_map.h"
#include "extensions/Picture/readers/pict_reader.h"
#include "extensions/Picture/readers/tiff_reader.h"
#include "extensions/Picture/readers/winbmp_translator.h"
#include "graphics/values/colour_set.h"
#include "host/acquisition/image_acquisition.h"
#include "pictures/tiff/bitmap_compressor.h"
#include "pictures/tiff/tiff_directory.h"
#include "pictures/tiff/tiff_writer.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/thread.h"
#include "storage/documents/mivo_document.h"
#include "transfer/channels/transfer_channels.h"
#include "transfer/files/file_spec.h"
#include "ui/cursors/busy_pointer.h"
#include "ui/desktop/desktop.h"

#include <algorithm>
#include <exception>
#include <cstring>
#include <new>
#include <string>

using namespace acquisition;

TClass CTWAINShell::sClass(kCTWAINShellClassTag, kCTranslatorClassTag, 0,
                           &CTWAINShell::RegisterClass);
TClass CTwainDispatchModule::sClass(0x171C842, kCDispatchModuleClassTag, 0,
                                    &CTwainDispatchModule::RegisterClass);

namespace {

constexpr uint32_t kTypeTranslatorsList = 0x23A852;
// The translate message's value element; the request's image count is kElemPlaceCount.
constexpr uint32_t kElemTranslateValue = 0x7D067;
constexpr uint32_t kTypeInt16Value = 0x3B880;
// The set-data message that hands the target a new picture: the target token, the picture's
// token as the value, the mode of an inserted object.
constexpr uint32_t kMsgSetImage = 0x7D014;
constexpr uint32_t kElemSetDataTarget = 0x3B017;
constexpr uint32_t kElemSetDataValue = 0x7D017;
constexpr uint32_t kElemSetDataMode = 0x7D1D7;
constexpr int16_t kSetDataModeImage = 10;
// A target's answers that it takes no picture (besides kStatusNotHandled).
constexpr int32_t kStatusTargetRefused = static_cast<int32_t>(0x8003C038);
constexpr int32_t kStatusTargetNotAvailable = static_cast<int32_t>(0x8003B038);
// A component selection: further images go to the document.
constexpr uint32_t kCMivoSelClassTag = 0x1487042;
// The entries' header: the result class and the kind flags (a typed token target).
constexpr uint16_t kSourceEntryFlags = 0x0280;
constexpr uint16_t kAcceptedTypeFlag = 0x100;
// A user interface record's "show" value when the source is disabled.
constexpr uint16_t kShowUIDisable = 0x00FF;
// File transfers: the formats' file types and extensions, the path's room.
constexpr uint32_t kFileTypePICT = 0x51840;
// A path must be shorter than this, which leaves at least one zero byte at its end in the cleared
// setup record.
constexpr size_t kFilePathRoom = 256;
constexpr int16_t kOpenForReading = 33;
constexpr int16_t kOpenForWriting = 51;
// The memory reservation kind of a transfer buffer, and the buffer's bounds.
constexpr int32_t kReserveTransient = 2;
// 16 MiB, or 16,777,216 bytes. It caps a source's preferred buffer, and a source whose minimum is
// larger is refused with a memory exception.
constexpr uint32_t kLargestStripBuffer = 16u << 20;
// A source that keeps answering strips without data, or data after the image is full, is
// given up after this many of them.
constexpr int kMaxIdleStrips = 1000;
// Without the loom, the events the source is offered before it counts as stuck.
constexpr int kMaxIdleRounds = 1000;
constexpr int32_t kStatusMissingStream = static_cast<int32_t>(0x80041018);
// A capability whose container reports an item type of 13 or more counts as unsupported.
constexpr uint16_t kCapabilityTypeLimit = 13;
// Enumerations with this many items or more are rejected before any item is read.
constexpr uint32_t kEnumerationLimit = 0x10000;
constexpr int kColorMapGrey = 1;
constexpr uint16_t kTWPA_GRAY = 1;
constexpr uint32_t kTypeTagValue = 0x3E800;

// The application window, the parent of a source's own windows.
HWND AppWindowHandle() {
    // The cast gives null for a missing desktop or one of another class, and the source then gets
    // a null parent window.
    auto* desktop = dynamic_cast<CDesktop*>(gDesktop);
    return desktop ? desktop->AppWindow() : nullptr;
}

// The status goes through uint32_t so that a negative value is not sign-extended in a wider word:
// -1 is returned as 0xFFFFFFFF.
uintptr_t ShellTranslateHandler(CObject* self, TMessage* message) {
    return uintptr_t(uint32_t(static_cast<CTWAINShell*>(self)->TranslateMessage(message)));
}

// The registry pointer arrives as a plain word, in line with the single constructor parameter
// declared in RegisterClass.
CObject* MakeShell(uintptr_t registry) {
    return new CTWAINShell(reinterpret_cast<CBaseTranslators*>(registry));
}

// A call made for another thread on the main thread.
struct TManagerCall {
    // The arguments of CallManager, packed into one word-sized pointer. The record lives on the
    // calling thread's stack, which works because that thread waits for the call's result.
    CTWAINShell* shell;
    TW_IDENTITY* destination;
    uint32_t group;
    uint16_t argument;
    uint16_t message;
    void* data;
};

// Enters CallManager a second time, now on the main thread, so the call goes to the manager
// instead of being forwarded again.
uintptr_t CallOnMainThread(uintptr_t argument) {
    auto* call = reinterpret_cast<TManagerCall*>(argument);
    return call->shell->CallManager(call->destination, call->group, call->argument, call->message,
                                    call->data);
}

// With no loom or no current thread the answer is false, and the caller goes on as if it were on
// the main thread.
bool OnOtherThread() {
    CThread* thread = gLoom ? gLoom->ThisThread() : nullptr;
    return thread && thread != gLoom->MainThread();
}

// Zero marks a type this code cannot read, and callers treat it as a rejection. TWTY_FIX32 has a
// width here, although ReadItem gives 0 for it.
int32_t ItemWidth(uint16_t type) {
    switch (type) {
    case TWTY_INT8:
    case TWTY_UINT8:
        return 1;
    case TWTY_INT16:
    case TWTY_UINT16:
    case TWTY_BOOL:
        return 2;
    case TWTY_INT32:
    case TWTY_UINT32:
    case TWTY_FIX32:
        return 4;
    default:
        return 0;
    }
}

// The item of a container's item list, read by its type.
int32_t ReadItem(const uint8_t* at, uint16_t type) {
    switch (type) {
    case TWTY_INT8:
        return int8_t(at[0]);
    case TWTY_UINT8:
        return at[0];
    case TWTY_INT16: {
        int16_t v;
        // Copied byte by byte because an item in a list need not be aligned for its type.
        std::memcpy(&v, at, 2);
        return v;
    }
    case TWTY_UINT16:
    case TWTY_BOOL: {
        uint16_t v;
        std::memcpy(&v, at, 2);
        return v;
    }
    case TWTY_INT32:
    case TWTY_UINT32: {
        // An unsigned 32-bit item above 0x7FFFFFFF comes out negative, as the result is signed.
        int32_t v;
        std::memcpy(&v, at, 4);
        return v;
    }
    default:
        return 0;
    }
}

// The items of an enumeration container that fits its block; false for another container.
bool EnumerationItems(const TW_CAPABILITY& cap, std::vector<int32_t>* items) {
    if (cap.ConType != TWON_ENUMERATION || !cap.hContainer) return false;
    const size_t size = BlockSize(cap.hContainer);
    // The block must hold the fixed fields before any of them is read.
    if (size < offsetof(TW_ENUMERATION, ItemList)) return false;
    const auto* e = static_cast<const TW_ENUMERATION*>(cap.hContainer);
    const int32_t width = ItemWidth(e->ItemType);
    // The count comes from the source, so it is checked against the real block size: 5 items of
    // width 2 need 10 bytes after the fixed fields.
    if (width == 0 || e->NumItems >= kEnumerationLimit ||
        offsetof(TW_ENUMERATION, ItemList) + size_t(e->NumItems) * size_t(width) > size)
        return false;
    // Items are appended to what the vector holds, and an enumeration of no items still answers
    // true.
    for (uint32_t i = 0; i < e->NumItems; ++i)
        items->push_back(ReadItem(e->ItemList + i * size_t(width), e->ItemType));
    return true;
}

// An unknown mechanism becomes memory transfer. Zero is within range and means native transfer.
int32_t ClampMechanism(int32_t v) {
    return v < TWSX_NATIVE || v > TWSX_MEMORY ? TWSX_MEMORY : v;
}
int32_t ClampFileFormat(int32_t v) {
    return v < 0 || v > 4 ? TWFF_TIFF : v;
}
// The result indexes the six-row table in SetupResolution, so it must stay between 0 and
// TWUN_PIXELS.
int32_t ClampUnits(int32_t v) {
    return v < 0 || v > TWUN_PIXELS ? TWUN_INCHES : v;
}
int32_t ClampFlavor(int32_t v) {
    return v == TWPF_CHOCOLATE || v == TWPF_VANILLA ? v : TWPF_CHOCOLATE;
}

std::string Str32(const char (&text)[kStr32Bytes]) {
    // Reads at most kStr32Bytes - 1 characters, so a field without a terminating zero does not run
    // on into the next one.
    return std::string(text, strnlen(text, kStr32Bytes - 1));
}

// The error of a call that failed: the mapped status, else the fallback.
[[noreturn]] void ThrowStatus(int32_t status, int32_t fallback) {
    // A status of 0 is possible here, when a call failed but the manager's condition code says
    // success; the fallback then keeps the error from being lost.
    ThrowError(status != 0 ? status : fallback);
}

} // namespace

// ---- class and life ----

void CTWAINShell::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CTWAINShell), nullptr);
    const int32_t maker = RegisterMaker(sClass.tag, &MakeShell);
    gConstructorList->AddParameter(maker, kElemTranslatorRegistry, kTypeTranslatorsList, 0, 4, 0);
    RegisterMessageMethod(&sClass, kMsgTranslate, &ShellTranslateHandler);
}

CTWAINShell::CTWAINShell(CBaseTranslators* registry) : CTranslator(registry) {
    ResetSimpleMembers();
    const RItem item = TResourceDict::Get(kTwainIdentityKey);
    const std::vector<uint8_t> bytes = ItemBytes(item);
    // A resource shorter than the identity record is refused, since the copy below reads the full
    // record.
    if (bytes.size() < sizeof(TW_IDENTITY)) Sorvex::IHThrowNIL();
    std::memcpy(&appIdentity, bytes.data(), sizeof(TW_IDENTITY));
    appIdentity.ProductName[kStr32Bytes - 1] = 0;
    std::memset(&sourceIdentity, 0, sizeof(sourceIdentity));
}

CTWAINShell::CTWAINShell(CBaseTranslators* registry, const TW_IDENTITY& identity)
    : CTranslator(registry), appIdentity(identity) {
    // Clears the source's identity and the request members but leaves the appIdentity just set in
    // the initialiser.
    ResetSimpleMembers();
}

// Closes whatever is still open. Terminate swallows CExceptions from the closing steps, which must
// not leave a destructor.
CTWAINShell::~CTWAINShell() {
    Terminate();
    ReleaseWriter();
}

// The given entry replaces loading the library. It is read by the next OpenSM that finds no
// manager open, and it survives Reset.
void CTWAINShell::UseManager(TAcquisitionEntry entry) {
    givenEntry = entry;
}

// Only forgets values; it closes and deletes nothing. It must come after Terminate, which needs
// sourceOpen and sourceEnabled to know what to close and which deletes targetFile and targetToken.
void CTWAINShell::ResetSimpleMembers() {
    // The application's own identity stays: it is the origin of every later call.
    std::memset(&sourceIdentity, 0, sizeof(sourceIdentity));
    sourceOpen = false;
    sourceEnabled = false;
    firstTransferPending = false;
    // -1 stands for no capability asked yet; CapabilitySupported turns it into a count with its
    // first query.
    supportedCount = -1;
    lastStatus = 0;
    targetKind = 0;
    // This value and requestMessage are borrowed from the translate call, so they are dropped
    // without a release.
    targetValue = nullptr;
    requestFlags = 0;
    requestMessage = nullptr;
    fileFormat = 0;
}

void CTWAINShell::ReleaseWriter() {
    if (writer) writer->Release();
    writer = nullptr;
}

CStr* CTWAINShell::GetTwainString(int32_t n) {
    return ResGetString(kStrListTwain, n, nullptr, PictModuleDomain());
}

// ---- the manager ----

uint16_t CTWAINShell::CallManager(TW_IDENTITY* destination, uint32_t group, uint16_t argument,
                                  uint16_t message, void* data) {
    // The manager is entered from the main thread; a call from another thread is packed up, sent
    // there, and its return code brought back.
    if (OnOtherThread()) {
        TManagerCall call{this, destination, group, argument, message, data};
        return uint16_t(RunOnMainThread(&CallOnMainThread, reinterpret_cast<uintptr_t>(&call)));
    }
    // With no manager open the call fails instead of jumping through null. CheckTwainStatus then
    // fails its own query the same way and answers kStatusTwainManager.
    if (!managerEntry) return TWRC_FAILURE;
    return managerEntry(&appIdentity, destination, group, argument, message, data);
}

// Maps a return code to one of this program's status values. It must follow the failed call
// directly, since the condition code it asks for describes the latest operation. The destination
// selects who is asked: null for the manager, the source's identity for the source.
int32_t CTWAINShell::CheckTwainStatus(uint16_t returnCode, TW_IDENTITY* destination) {
    if (returnCode == TWRC_SUCCESS) return 0;
    if (returnCode == TWRC_CANCEL) Cancel();
    TW_STATUS status = {};
    // A failed status query gets a fixed answer rather than another query, which keeps this from
    // going round in circles.
    if (CallManager(destination, DG_CONTROL, DAT_STATUS, MSG_GET, &status) != TWRC_SUCCESS)
        return kStatusTwainManager;
    switch (status.ConditionCode) {
    // Zero for a call that did not succeed. Callers either supply a fallback through ThrowStatus
    // or take the zero as nothing to report.
    case TWCC_SUCCESS:
        return 0;
    case TWCC_LOWMEMORY:
        return kStatusTwainLowMemory;
    case TWCC_NODS:
        return kStatusTwainNoSource;
    case TWCC_MAXCONNECTIONS:
        return kStatusTwainMaxConnections;
    case TWCC_OPERATIONERROR:
        return kStatusTwainOperation;
    case TWCC_BADCAP:
        return kStatusTwainBadCapability;
    case TWCC_BADPROTOCOL:
        return kStatusTwainBadProtocol;
    case TWCC_BADVALUE:
        return kStatusTwainBadValue;
    case TWCC_SEQERROR:
        return kStatusTwainSequence;
    case TWCC_BADDEST:
        return kStatusTwainBadDestination;
    default:
        return kStatusTwainManager;
    }
}

void CTWAINShell::OpenSM() {
    // A second call does nothing, so callers need not track whether the manager is open.
    if (managerEntry) return;
    if (givenEntry) {
        managerEntry = givenEntry;
    } else {
        TempRef<CStr> name(GetTwainString(kStrTwainManagerFile));
        const std::string file = name ? name->ToUTF8() : std::string();
        // A missing name string becomes an empty file name, and a library that does not load is
        // reported as a manager error.
        managerLibrary = LoadSourceManager(file.c_str());
        if (!managerLibrary) ThrowError(kStatusTwainManager);
        managerEntry = SourceManagerEntry(managerLibrary, kManagerEntryOrdinal);
        if (!managerEntry) {
            UnloadSM();
            ThrowError(kStatusTwainManager);
        }
    }
    // The manager expects a pointer to the window handle, not the handle itself.
    HWND window = AppWindowHandle();
    const uint16_t rc = CallManager(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &window);
    if (rc != TWRC_SUCCESS) {
        // The reason is fetched while the entry is still there, because UnloadSM clears it.
        // CheckTwainStatus may throw on a cancel, so that path unloads as well.
        int32_t status = kStatusTwainManager;
        try {
            status = CheckTwainStatus(rc, nullptr);
        } catch (...) {
            UnloadSM();
            throw;
        }
        UnloadSM();
        ThrowStatus(status, kStatusTwainManager);
    }
}

// The return code of the close is dropped, and the library is unloaded whatever the manager
// answers.
void CTWAINShell::CloseSM() {
    if (!managerEntry) return;
    HWND window = AppWindowHandle();
    CallManager(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &window);
    UnloadSM();
}

// Clears the entry and both source flags along with the library, so that later calls fail in
// CallManager instead of reaching unloaded code. With an entry from UseManager there is no library
// to free.
void CTWAINShell::UnloadSM() {
    if (managerLibrary) FreeSourceManager(managerLibrary);
    managerLibrary = nullptr;
    managerEntry = nullptr;
    sourceOpen = false;
    sourceEnabled = false;
}

// Walks the manager's sources and compares product names only. On a match it overwrites the whole
// identity, Id included, and returns 0; otherwise it returns the non-zero code that ended the
// walk.
uint16_t CTWAINShell::FindMatchingDataSource(TW_IDENTITY* wanted) {
    TW_IDENTITY source = {};
    uint16_t rc = CallManager(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &source);
    const std::string name = Str32(wanted->ProductName);
    while (rc == TWRC_SUCCESS) {
        if (source.Id != 0 && source.ProductName[0] && Str32(source.ProductName) == name) {
            *wanted = source;
            return 0;
        }
        rc = CallManager(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &source);
    }
    return rc;
}

// Opens the manager if needed and then the source belonging to a registry entry. Any failure
// resets the shell, so the manager does not stay loaded.
void CTWAINShell::OpenDS(int32_t entry) {
    if (sourceOpen) return;
    try {
        OpenSM();
        TW_IDENTITY wanted = {};
        // A detail of another size than the identity record is discarded whole, which leads to the
        // default source below.
        if (Registry() && entry > 0 &&
            Registry()->GetDetail(entry, kDetailTwainIdentity, &wanted, sizeof(wanted)) !=
                int32_t(sizeof(wanted)))
            std::memset(&wanted, 0, sizeof(wanted));
        // An entry without an identity, or one whose source is gone, opens the default.
        if (!wanted.ProductName[0] || FindMatchingDataSource(&wanted) != 0)
            std::memset(&wanted, 0, sizeof(wanted));
        sourceIdentity = wanted;
        // The manager fills in the identity it is given, and sourceIdentity is the destination of
        // the later calls to this source.
        const uint16_t rc =
            CallManager(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &sourceIdentity);
        if (rc != TWRC_SUCCESS) ThrowStatus(CheckTwainStatus(rc, nullptr), kStatusTwainNoSource);
        sourceOpen = true;
    } catch (...) {
        Reset();
        throw;
    }
}

// Clears sourceEnabled only when the source agrees. Acquire's event loop runs on that flag, so
// this is the usual way it ends.
int32_t CTWAINShell::DisableDS() {
    if (!sourceEnabled) return 0;
    TW_USERINTERFACE ui = {kShowUIDisable, 0, nullptr};
    const uint16_t rc =
        CallManager(&sourceIdentity, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
    if (rc == TWRC_SUCCESS) sourceEnabled = false;
    return CheckTwainStatus(rc, &sourceIdentity);
}

// The source must be disabled before it is closed, which is why Terminate runs DisableDS first. As
// there, the flag is cleared only on success.
int32_t CTWAINShell::CloseDS() {
    if (!sourceOpen) return 0;
    const uint16_t rc =
        CallManager(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &sourceIdentity);
    if (rc == TWRC_SUCCESS) sourceOpen = false;
    return CheckTwainStatus(rc, nullptr);
}

// Undoes the opening in reverse: disable the source, close it, close the manager. Each step
// returns at once when its own flag or entry says there is nothing to undo, so repeated calls are
// harmless.
void CTWAINShell::Terminate() {
    // The steps of closing all run, whatever one of them throws.
    auto quietly = [](auto step) {
        try {
            step();
        } catch (CException* e) {
            e->Release();
        }
    };
    quietly([&] { DisableDS(); });
    quietly([&] { CloseDS(); });
    quietly([&] { CloseSM(); });
    // The file and token are copies made by Acquire, so they are deleted here.
    delete targetFile;
    targetFile = nullptr;
    delete targetToken;
    targetToken = nullptr;
    // The answers held here belong to the source that was open; another source may support a
    // different set.
    capabilities.clear();
    supportedCount = -1;
}

// Terminate comes first because it needs the flags that ResetSimpleMembers clears.
void CTWAINShell::Reset() {
    Terminate();
    ReleaseWriter();
    ResetSimpleMembers();
}

// ---- the source list ----

void CTWAINShell::AddSubs() {
    CBaseTranslators* registry = Registry();
    if (!registry) return;
    // Set before the manager is opened, so it stays true even when OpenSM throws.
    managerFolderFound = true;
    // Outside the try block because OpenSM unloads the manager itself when it fails; from here on
    // this method has to close it.
    OpenSM();
    try {
        TTranslatorSpecHeader header;
        header.classId = kCTWAINShellClassTag;
        header.categoryKey = kTwainTargetPicture;
        header.kindFlags = kSourceEntryFlags;
        uint8_t shellDetail[kTwainShellDetailBytes] = {};
        // The shell's own detail is copied to the source entries only if it was read at its full
        // size.
        const bool hasShellDetail =
            registry->GetDetail(TranslatorIndex(), kDetailTwainShell, shellDetail,
                                kTwainShellDetailBytes) == kTwainShellDetailBytes;
        // The result classes a source's entry accepts: a picture and a new component.
        struct TAccepted {
            uint32_t type;
            uint16_t flags;
            uint16_t spare;
        };
        const TAccepted accepted[] = {{kTwainTargetPicture, kAcceptedTypeFlag, 0},
                                      {kTwainTargetNewComponent, kAcceptedTypeFlag, 0}};
        static_assert(sizeof(accepted) == 16);

        std::vector<TW_IDENTITY> sources;
        TW_IDENTITY source = {};
        uint16_t rc = CallManager(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &source);
        // When the walk cannot start, the default source is used instead. Its Id may be 0, so the
        // Id test below applies only to sources that came from the walk.
        const bool enumerated = rc == TWRC_SUCCESS;
        if (!enumerated)
            rc = CallManager(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &source);
        while (rc == TWRC_SUCCESS) {
            source.ProductName[kStr32Bytes - 1] = 0;
            if (source.ProductName[0] && (!enumerated || source.Id != 0)) sources.push_back(source);
            rc = CallManager(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &source);
        }
        // A source alone is opened as the manager's default.
        if (sources.size() == 1) sources.front().Id = 0;
        TempRef<CStr> label(GetTwainString(kStrTwainEntryLabel));
        for (const TW_IDENTITY& s : sources) {
            TempRef<CStr> name(new CStr(Str32(s.ProductName).c_str()));
            if (label) name->Concat(*label.Get());
            // The returned index ties the details that follow to this entry.
            const int32_t index = registry->AddTranslator(header, name.Get());
            // OpenDS later reads this record back by the same key and size, and finds the source
            // again by its product name.
            registry->AddDetail(index, kDetailTwainIdentity, &s, sizeof(s), true);
            registry->AddDetail(index, kDetailTargetTypes, accepted, sizeof(accepted), true);
            if (hasShellDetail)
                registry->AddDetail(index, kDetailTwainShell, shellDetail, kTwainShellDetailBytes,
                                    true);
        }
    } catch (...) {
        // The manager is open only while the list is made; both ways out close it.
        CloseSM();
        throw;
    }
    CloseSM();
}

// ---- capabilities ----

int32_t CTWAINShell::CapabilitySupported(uint16_t cap) {
    // The answers are kept in one vector split in two: the first supportedCount codes are
    // supported, the rest are not. With A, B, C stored and a count of 2, asking for C finds
    // position 2 and answers kStatusTwainBadCapability without another query.
    const auto at = std::find(capabilities.begin(), capabilities.end(), cap);
    if (at != capabilities.end())
        return at - capabilities.begin() < supportedCount ? 0 : kStatusTwainBadCapability;
    TW_CAPABILITY query = {cap, 0, nullptr};
    const uint16_t rc = CallManager(&sourceIdentity, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &query);
    bool supported = false;
    // Array, enumeration, one-value and range containers all begin with their item type, so two
    // bytes are enough for the test that follows.
    if (rc == TWRC_SUCCESS && query.hContainer && query.ConType >= TWON_ARRAY &&
        query.ConType <= TWON_RANGE && BlockSize(query.hContainer) >= sizeof(uint16_t)) {
        uint16_t itemType = 0;
        std::memcpy(&itemType, query.hContainer, sizeof(itemType));
        supported = itemType < kCapabilityTypeLimit;
        // An enumeration must also be readable in full, because SendEnumCapability will go through
        // its items.
        if (supported && query.ConType == TWON_ENUMERATION) {
            std::vector<int32_t> items;
            supported = EnumerationItems(query, &items);
        }
    }
    // The container of a get belongs to the application once the call returns, so it is freed here
    // whatever the answer was.
    FreeBlock(query.hContainer);
    if (supportedCount < 0) supportedCount = 0;
    if (supported) {
        // Into the front part: the first unsupported code moves to the end.
        if (size_t(supportedCount) < capabilities.size()) {
            // Example: A, B supported and C not. Adding D copies C to the end and puts D in its
            // place, giving A, B, D, C with a count of 3.
            capabilities.push_back(capabilities[size_t(supportedCount)]);
            capabilities[size_t(supportedCount)] = cap;
        } else {
            capabilities.push_back(cap);
        }
        ++supportedCount;
        return 0;
    }
    capabilities.push_back(cap);
    return kStatusTwainBadCapability;
}

// Asks first whether the source knows the capability and sends nothing if it does not. The result
// is a status, so callers that merely prefer a setting can ignore it.
int32_t CTWAINShell::SendOneValueCapability(uint16_t cap, uint16_t type, uint32_t value) {
    const int32_t supported = CapabilitySupported(cap);
    if (supported != 0) return supported;
    constexpr size_t kOneValueBlock = 32;
    auto* one = static_cast<TW_ONEVALUE*>(AllocateBlock(kOneValueBlock));
    if (!one) ThrowMemoryException();
    // The block is larger than the record, and clearing it leaves no stray bytes for the source to
    // read.
    std::memset(one, 0, kOneValueBlock);
    one->ItemType = type;
    // The value is fitted to its type: -1 as TWTY_INT16 is sent as 0xFFFFFFFF, while 0x12345 as
    // TWTY_UINT16 is cut to 0x2345.
    one->Item = type == TWTY_INT16    ? uint32_t(int32_t(int16_t(value)))
                : type == TWTY_UINT16 ? (value & 0xFFFF)
                                      : value;
    TW_CAPABILITY set = {cap, TWON_ONEVALUE, one};
    const uint16_t rc = CallManager(&sourceIdentity, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &set);
    // Freed before the status check, which can throw on a cancel.
    FreeBlock(one);
    return CheckTwainStatus(rc, &sourceIdentity);
}

// Narrows what the source offers to the values in wanted. It does so by sending a new enumeration,
// and only when the source offers something outside that list.
int32_t CTWAINShell::SendEnumCapability(uint16_t cap, const uint16_t* wanted, int32_t count) {
    const int32_t supported = CapabilitySupported(cap);
    if (supported != 0) return supported;
    TW_CAPABILITY query = {cap, 0, nullptr};
    const uint16_t rc = CallManager(&sourceIdentity, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &query);
    std::vector<int32_t> offered;
    const bool enumeration = rc == TWRC_SUCCESS && EnumerationItems(query, &offered);
    FreeBlock(query.hContainer);
    // A source that offers no list has nothing to narrow, which counts as success.
    if (!enumeration || offered.empty()) return 0;
    // Filled in the order of wanted, not of the source, so the caller's first choice that is
    // offered comes first.
    std::vector<uint16_t> kept;
    for (int32_t i = 0; i < count; ++i)
        if (std::find(offered.begin(), offered.end(), int32_t(wanted[i])) != offered.end())
            kept.push_back(wanted[i]);
    if (kept.empty()) return kStatusTwainBadValue;
    // If all offered values are wanted, the source's list and its current value are left alone. An
    // offer of TWPT_BW and TWPT_RGB against the preferred pixel types sends nothing.
    const bool onlyWanted = std::all_of(offered.begin(), offered.end(), [&](int32_t v) {
        return std::find(wanted, wanted + count, uint16_t(v)) != wanted + count;
    });
    if (onlyWanted) return 0;
    const size_t bytes = offsetof(TW_ENUMERATION, ItemList) + kept.size() * sizeof(uint16_t);
    auto* e = static_cast<TW_ENUMERATION*>(AllocateBlock(bytes));
    if (!e) ThrowMemoryException();
    e->ItemType = TWTY_UINT16;
    e->NumItems = uint32_t(kept.size());
    e->CurrentIndex = 0;
    // Index 0, the first choice, is the current value; the default is the second one if there is a
    // second. With RGB, GRAY, BW kept, RGB is current and GRAY is default.
    e->DefaultIndex = kept.size() > 1 ? 1 : 0;
    std::memcpy(e->ItemList, kept.data(), kept.size() * sizeof(uint16_t));
    TW_CAPABILITY set = {cap, TWON_ENUMERATION, e};
    const uint16_t sent = CallManager(&sourceIdentity, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &set);
    FreeBlock(e);
    return CheckTwainStatus(sent, &sourceIdentity);
}

// Reads a single current value. A failed query or another container gives 0 without passing
// through clamp, so a caller must be ready for 0 even where clamp would not produce it.
int32_t CTWAINShell::GetCurrentICapValue(uint16_t cap, int32_t (*clamp)(int32_t)) {
    TW_CAPABILITY query = {cap, 0, nullptr};
    const uint16_t rc =
        CallManager(&sourceIdentity, DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &query);
    int32_t value = 0;
    try {
        if (rc == TWRC_SUCCESS && query.ConType == TWON_ONEVALUE && query.hContainer &&
            BlockSize(query.hContainer) >= sizeof(TW_ONEVALUE)) {
            const auto* one = static_cast<const TW_ONEVALUE*>(query.hContainer);
            const uint8_t* item = reinterpret_cast<const uint8_t*>(&one->Item);
            // Only as many bytes as the type has are read from the start of Item. Types without a
            // width and TWTY_FIX32 count as 0, which still goes through clamp.
            const int32_t raw = ItemWidth(one->ItemType) == 0 || one->ItemType == TWTY_FIX32
                                    ? 0
                                    : ReadItem(item, one->ItemType);
            value = clamp ? clamp(raw) : raw;
        }
    } catch (...) {
        FreeBlock(query.hContainer);
        throw;
    }
    FreeBlock(query.hContainer);
    return value;
}

// Settles how images will travel, while the source is open but not yet enabled. Refusals are
// mostly ignored here, because DoTransfer asks for the mechanism again for each image and follows
// what the source really uses.
void CTWAINShell::NegotiateCapabilities(bool file) {
    // -1 matches no file format, so FileTransfer refuses unless a format is read back below.
    fileFormat = -1;
    // A count of -1 tells the source that any number of images is welcome.
    SendOneValueCapability(CAP_XFERCOUNT, TWTY_INT16, uint32_t(-1));
    if (SendOneValueCapability(ICAP_XFERMECH, TWTY_UINT16, file ? TWSX_FILE : TWSX_MEMORY) != 0)
        return; // the source keeps its own mechanism
    // Read back because a source may accept the request and still settle on another mechanism. A
    // failed read gives 0, which is native transfer and needs no further settings.
    const int32_t mechanism = GetCurrentICapValue(ICAP_XFERMECH, &ClampMechanism);
    if (mechanism == TWSX_FILE) {
        SendOneValueCapability(ICAP_IMAGEFILEFORMAT, TWTY_UINT16, TWFF_TIFF);
        // TIFF is asked for, but the source's own answer is stored. FileTransfer can take TIFF or
        // PICT.
        fileFormat = int16_t(GetCurrentICapValue(ICAP_IMAGEFILEFORMAT, &ClampFileFormat));
    } else if (mechanism == TWSX_MEMORY) {
        FineTuneBitmapTransfer();
    }
}

// These are requests whose answers are dropped. WriteStrips checks the pixel type, the compression
// and the strip layout it actually receives.
void CTWAINShell::FineTuneBitmapTransfer() {
    // Ordered by preference, as SendEnumCapability makes the first type that is offered the
    // current one.
    static constexpr uint16_t kPreferredTypes[] = {TWPT_CMYK, TWPT_RGB, TWPT_PALETTE, TWPT_GRAY,
                                                   TWPT_BW};
    SendOneValueCapability(ICAP_BITORDER, TWTY_UINT16, TWBO_LSBFIRST);
    SendOneValueCapability(ICAP_PLANARCHUNKY, TWTY_UINT16, TWPC_CHUNKY);
    SendOneValueCapability(ICAP_PIXELFLAVOR, TWTY_UINT16, TWPF_CHOCOLATE);
    SendEnumCapability(ICAP_PIXELTYPE, kPreferredTypes, int32_t(std::size(kPreferredTypes)));
    SendOneValueCapability(ICAP_COMPRESSION, TWTY_UINT16, TWCP_NONE);
}

// ---- transfers ----

void CTWAINShell::SetupResolution(const TW_IMAGEINFO* info, TIFFRational* x, TIFFRational* y,
                                  int32_t* unit) {
    // Inches are assumed when the source does not know the unit capability.
    int32_t units = TWUN_INCHES;
    if (CapabilitySupported(ICAP_UNITS) == 0) units = GetCurrentICapValue(ICAP_UNITS, &ClampUnits);
    // Indexed by the TWAIN unit; each row gives the TIFF resolution unit (2 for inch, 3 for
    // centimetre, 1 for none) and a factor. Two pixels per point become 2 * 72 = 144 per inch.
    static constexpr struct {
        int32_t unit;
        int32_t factor;
    } kUnits[] = {{2, 1}, {3, 1}, {2, 12}, {2, 72}, {2, 1440}, {1, 1}};
    *unit = kUnits[units].unit;
    const int64_t factor = kUnits[units].factor;
    auto rational = [&](const TW_FIX32& fix, TIFFRational* out) {
        // The value is worked out in 65536ths. 300 whole comes out as 300/1, while 300.5 gives
        // 19693568/65536. Zero or negative becomes 0/1, and a value too large for the 32-bit
        // numerator loses its fraction.
        const int64_t fixed = (int64_t(fix.Whole) * 65536 + fix.Frac) * factor;
        if (fixed <= 0) {
            *out = TIFFRational{0, 1};
        } else if (fixed % 65536 == 0 || fixed > int64_t(UINT32_MAX)) {
            *out = TIFFRational{uint32_t(std::min<int64_t>(fixed / 65536, UINT32_MAX)), 1};
        } else {
            *out = TIFFRational{uint32_t(fixed), 65536};
        }
    };
    rational(info->XResolution, x);
    rational(info->YResolution, y);
}

int32_t CTWAINShell::SetupColorMap(const TW_IMAGEINFO* info, CCPColorMap** map) {
    *map = nullptr;
    if (info->PixelType != TWPT_GRAY && info->PixelType != TWPT_PALETTE) return 0;
    const bool palette = info->PixelType == TWPT_PALETTE;
    // Keeps the table between 2 and 256 entries, which also keeps the divisor of the grey ramp
    // below above zero.
    const int32_t bits = std::clamp<int32_t>(info->BitsPerPixel, 1, 8);
    const int32_t entries = 1 << bits;
    TW_PALETTE8 colours = {};
    const uint16_t rc = CallManager(&sourceIdentity, DG_IMAGE, DAT_PALETTE8, MSG_GET, &colours);
    // A palette image gets a grey map here and may get an error status as well. The caller
    // therefore has to take over the map before it looks at the status.
    if (rc != TWRC_SUCCESS) {
        if (palette && CPictModule::sPictModule)
            *map = CPictModule::sPictModule->GetColorMap(kColorMapGrey, entries);
        return CheckTwainStatus(rc, &sourceIdentity);
    }
    // Capped at the 256 colours that the record has room for.
    const int32_t count = std::min<int32_t>(colours.NumColors, 256);
    if (count == 0 && palette) {
        if (CPictModule::sPictModule)
            *map = CPictModule::sPictModule->GetColorMap(kColorMapGrey, entries);
        return 0;
    }
    std::vector<TSetColor> set(static_cast<size_t>(entries));
    // With fewer colours than entries, the table is first filled with a grey ramp so that the gaps
    // are defined. For 16 entries, entry 5 becomes 5 * 65535 / 15 = 21845.
    if (count < entries)
        for (int32_t i = 0; i < entries; ++i) {
            const uint16_t level = uint16_t(i * 65535 / (entries - 1));
            set[size_t(i)] = TSetColor{level, level, level, 0};
        }
    const bool grey = colours.PaletteType == kTWPA_GRAY;
    for (int32_t i = 0; i < std::min(entries, count); ++i) {
        const TW_ELEMENT8& c = colours.Colors[i];
        // The source names the entry each colour belongs to; one that points past the table is
        // skipped.
        if (c.Index >= entries) continue;
        TSetColor& to = set[c.Index];
        // Multiplying by 257 spreads 8 bits over 16 exactly: 255 becomes 65535 and 128 becomes
        // 32896. A grey palette uses its first channel for all three.
        to.red = uint16_t(c.Channel1 * 257);
        to.green = uint16_t((grey ? c.Channel1 : c.Channel2) * 257);
        to.blue = uint16_t((grey ? c.Channel1 : c.Channel3) * 257);
    }
    // Held by the reference until it is passed out, so a failure in SetUp releases the map.
    TempRef<CCPColorMap> made(new CCPColorMap(entries));
    const RColorSet given(kColorSpaceRGB, int16_t(entries), set.data());
    made->SetUp(kColorMapGivenSet, &given);
    *map = made.Forget();
    return 0;
}

// Copies the bitmap block the source hands over into a temporary stream. The caller owns the
// returned stream.
TStream* CTWAINShell::NativeTransfer() {
    void* block = nullptr;
    const uint16_t rc =
        CallManager(&sourceIdentity, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &block);
    if (rc != TWRC_XFERDONE && rc != TWRC_SUCCESS) {
        // Freed first, because the next statement throws.
        FreeBlock(block);
        ThrowStatus(CheckTwainStatus(rc, &sourceIdentity), kStatusTwainTransfer);
    }
    if (!block) ThrowError(kStatusTwainTransfer);
    TempRef<TTempStream> stream;
    try {
        stream.Attach(new TTempStream());
        // This type is how DeliverImage recognises a bitmap and knows to convert it to TIFF.
        stream->SetTextType(kDataTypeDIB);
        stream->Write(int32_t(BlockSize(block)), block);
        stream->SetPos(0);
    } catch (...) {
        FreeBlock(block);
        throw;
    }
    FreeBlock(block);
    return stream.Forget();
}

// Lets the source write the target file itself and returns that file opened for reading. It needs
// a target file and a format that NegotiateCapabilities read back from the source.
TStream* CTWAINShell::FileTransfer() {
    if (!targetFile) ThrowError(kStatusTwainTransfer);
    uint32_t type = 0;
    const char* extension = nullptr;
    if (fileFormat == TWFF_TIFF) {
        type = kFileTypeTIFF;
        extension = "TIF";
    } else if (fileFormat == TWFF_PICT) {
        type = kFileTypePICT;
        extension = "PIC";
    } else {
        ThrowError(kStatusTwainFileFormat);
    }
    targetFile->SetFileType(TFileType(type, extension), 0, nullptr);
    TempRef<TStream> made(targetFile->CreateWithArbitrate(kOpenForWriting));
    // Dropping the stream closes the new file again, so that the source can write to it by its
    // path.
    made = TempRef<TStream>();
    try {
        TW_SETUPFILEXFER setup = {};
        const std::string path = targetFile->NativePath();
        // Checked before the copy, which would otherwise run past the fixed name field. The record
        // was cleared, so the bytes after the name are zero.
        if (path.size() >= kFilePathRoom) ThrowError(kStatusTwainTransfer);
        std::memcpy(setup.FileName, path.data(), path.size());
        setup.Format = uint16_t(fileFormat);
        setup.VRefNum = -1;
        uint16_t rc = CallManager(&sourceIdentity, DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup);
        if (rc != TWRC_SUCCESS)
            if (const int32_t status = CheckTwainStatus(rc, &sourceIdentity)) ThrowError(status);
        rc = CallManager(&sourceIdentity, DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr);
        if (rc != TWRC_XFERDONE)
            if (const int32_t status = CheckTwainStatus(rc, &sourceIdentity)) ThrowError(status);
        // A source may report success without having written anything, so the file itself is
        // looked for.
        if (!targetFile->Exists()) ThrowError(kStatusTwainTransfer);
        return targetFile->Open(kOpenForReading);
    } catch (...) {
        // Removes the partly written file. A failure to delete it is swallowed so that the first
        // failure is the one passed on.
        try {
            targetFile->Delete();
        } catch (CException* e) {
            e->Release();
        }
        throw;
    }
}

// Checks what the source announces, writes the strips as a TIFF in a temporary stream and returns
// that stream rewound. It may correct the sample depths in info, which WriteStrips then relies on.
TStream* CTWAINShell::MemoryTransfer(TW_IMAGEINFO* info) {
    // What the source says it will send.
    if (info->PixelType < 0 || info->PixelType > TWPT_CMYK) ThrowError(kStatusTwainPixelType);
    if (info->SamplesPerPixel < 1 || info->BitsPerSample[0] < 1) ThrowError(kStatusTwainTransfer);
    // The record has room for eight sample depths, so the count is limited before the loop reads
    // them.
    if (info->SamplesPerPixel > 8) ThrowError(kStatusTwainPixelType);
    int32_t sampleBits = 0;
    for (int i = 0; i < info->SamplesPerPixel; ++i) {
        // The samples must agree in depth, because WriteStrips works with the first one alone.
        if (info->BitsPerSample[i] != info->BitsPerSample[0]) ThrowError(kStatusTwainPixelType);
        sampleBits += info->BitsPerSample[i];
    }
    // -1 is how a source says that it does not know the size yet; the writer needs both sides
    // before the first strip.
    if (info->ImageWidth == -1 || info->ImageLength == -1) ThrowError(kStatusTwainImageSize);
    if (info->ImageWidth < 1 || info->ImageLength < 1 || info->ImageWidth > kLargestImageSide ||
        info->ImageLength > kLargestImageSide)
        ThrowError(kStatusTwainImageSize);
    // Some sources put the whole pixel's depth into every sample. Three samples of 24 add up to
    // 72, more than a BitsPerPixel of 24, so each is set to 24 / 3 = 8.
    if (info->BitsPerPixel < sampleBits)
        for (int i = 0; i < info->SamplesPerPixel; ++i)
            info->BitsPerSample[i] = int16_t(info->BitsPerPixel / info->SamplesPerPixel);

    TIFFRational x, y;
    int32_t unit = 0;
    SetupResolution(info, &x, &y, &unit);
    // The TIFF is made in memory; a target file takes it only once it is whole, so that a
    // failed or cancelled scan leaves the user's file as it was.
    TempRef<TTempStream> output(new TTempStream());
    output->SetTextType(kFileTypeTIFF);
    ReleaseWriter();
    try {
        WriteStrips(info, output.Get(), x, y, unit);
    } catch (...) {
        ReleaseWriter();
        throw;
    }
    // Let go before the output is copied or returned, as the writer was made on this stream.
    ReleaseWriter();
    // The file gets a copy; the picture is still delivered from the stream in memory.
    if (targetFile) SaveToTarget(output.Get());
    output->SetPos(0);
    return output.Forget();
}

void CTWAINShell::SaveToTarget(TStream* tiff) {
    // Written beside the target and moved over it in one step when closed whole; a file that
    // fails on the way is deleted and the target stays.
    TFileSpec besideSpec;
    TempRef<TStream> file(targetFile->CreateBeside(kOpenForWriting, &besideSpec));
    if (!file) ThrowError(kStatusMissingStream);
    auto* beside = static_cast<TFileStream*>(file.Get());
    // Set before the first byte is written, so that leaving through an exception removes the
    // unfinished file.
    beside->SetDeleteFile(true);
    tiff->SetPos(0);
    uint8_t chunk[16384];
    for (int32_t got; (got = tiff->ReadMax(int32_t(sizeof(chunk)), chunk)) > 0;)
        file->Write(got, chunk);
    // Cleared only after the last chunk. From here on, closing the file moves it over the target.
    beside->SetDeleteFile(false);
    beside->SetReplaceOnClose(targetFile->FilePath());
    file->Close();
}

// Sets up a writer for the announced format, then takes strips from the source until it reports
// the transfer done. Any failure is thrown, and MemoryTransfer then releases the writer and drops
// the output.
void CTWAINShell::WriteStrips(TW_IMAGEINFO* info, TStream* output, const TIFFRational& x,
                              const TIFFRational& y, int32_t unit) {
    const int32_t bits = info->BitsPerSample[0];
    const int32_t samples = info->SamplesPerPixel;
    const int32_t width = info->ImageWidth;
    const int32_t length = info->ImageLength;
    // Kept in the member rather than a local, so that ReleaseWriter can drop it on every way out.
    writer = new CTIFFWriter(nullptr, output);
    // Read back from the source, because the flavour requested earlier may have been refused.
    const int32_t flavor = GetCurrentICapValue(ICAP_PIXELFLAVOR, &ClampFlavor);
    const bool oneSample = samples == 1;
    // Pixel type, depth and sample count must match one of these rows. Others, such as 4-bit grey,
    // are refused. A palette image starts with an empty colour set and gets its colours after the
    // last strip.
    if (info->PixelType == TWPT_BW && bits == 1 && oneSample)
        writer->InitForBilevel(width, length, flavor == TWPF_VANILLA);
    else if (info->PixelType == TWPT_GRAY && bits == 8 && oneSample)
        writer->InitForGrayscale(width, length, 8, flavor == TWPF_CHOCOLATE);
    else if (info->PixelType == TWPT_RGB && bits == 8 && samples == 3)
        writer->InitForThreeChannel(kTIFFRGB, width, length, 8, false);
    else if (info->PixelType == TWPT_PALETTE && bits == 8 && oneSample)
        writer->InitForPaletteColor(width, length, 8, RColorSet());
    else if (info->PixelType == TWPT_CMYK && bits == 8 && samples == 4)
        writer->InitForCMYK(width, length, 8, false);
    else
        ThrowError(kStatusTwainPixelType);

    TW_SETUPMEMXFER setup = {};
    const uint16_t rc = CallManager(&sourceIdentity, DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup);
    if (rc != TWRC_SUCCESS)
        ThrowStatus(CheckTwainStatus(rc, &sourceIdentity), kStatusTwainTransfer);
    writer->SetResolution(x, y, unit);
    if (info->Compression != TWCP_NONE) ThrowError(kStatusTwainCompressed);
    writer->SetCompression(kTIFFCompressionNone, kTIFFPredictorNone);
    writer->PrepareWriting();

    // The buffer: the preferred size, halved while the memory cannot spare it.
    const uint32_t least = std::max<uint32_t>(setup.MinBufSize, 1);
    // A source without a preference gets its minimum size, and both are held to the upper limit.
    uint32_t size = std::min(setup.Preferred ? setup.Preferred : least, kLargestStripBuffer);
    // With a preferred 256 KiB and a minimum of 64 KiB, 256 and then 128 are tried. At 64 the loop
    // stops without a reservation, because half of that would be under the minimum.
    while (size / 2 >= least && !gMemManager.ReserveMemory(int32_t(size), kReserveTransient))
        size /= 2;
    // The limit may have cut the size below the minimum. The minimum is put back here and refused
    // on the next line if it is over the limit.
    size = std::max(size, least);
    if (size > kLargestStripBuffer) ThrowMemoryException();
    std::vector<uint8_t> buffer;
    try {
        // A failed allocation is turned into the program's own memory exception, which callers
        // already handle.
        buffer.resize(size);
    } catch (const std::bad_alloc&) {
        ThrowMemoryException();
    }

    // Bytes of one row without padding, rounded up: 1001 pixels of one bit take 126 bytes, and 101
    // RGB pixels take 303. The arithmetic is 64-bit so that wide images do not overflow.
    const int64_t packedRow = (int64_t(bits) * samples * width + 7) / 8;
    int64_t rowPosition = 0; // within the current row, counted over all strips
    uint32_t rowLength = 0;  // the first strip's row length
    int idle = 0;
    for (;;) {
        TW_IMAGEMEMXFER strip = {};
        // Preset markers show which fields the source filled in. A compression left untouched is
        // taken from the image info, and untouched columns fail the layout test.
        strip.Compression = 0xFFFF;
        strip.BytesPerRow = strip.Columns = strip.Rows = strip.XOffset = strip.YOffset =
            strip.BytesWritten = TWON_DONTCARE32;
        // The buffer stays the application's; the source is told its size and writes into it.
        strip.Memory = {TWMF_APPOWNS | TWMF_POINTER, size, buffer.data()};
        const uint16_t got =
            CallManager(&sourceIdentity, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &strip);
        if (got != TWRC_SUCCESS && got != TWRC_XFERDONE)
            ThrowStatus(CheckTwainStatus(got, &sourceIdentity), kStatusTwainTransfer);
        if (strip.Compression == 0xFFFF) strip.Compression = info->Compression;
        const bool compressed = strip.Compression != TWCP_NONE;
        // An uncompressed strip must start at the left edge and span the full width, so tiles are
        // refused. The second condition also makes BytesPerRow at least one, which the modulo
        // below needs.
        const bool layoutKnown =
            compressed ? strip.BytesPerRow == 0 && strip.Columns == TWON_DONTCARE32 &&
                             strip.Rows == TWON_DONTCARE32 && strip.XOffset == TWON_DONTCARE32 &&
                             strip.YOffset == TWON_DONTCARE32
                       : strip.XOffset == 0 && strip.Columns == uint32_t(width) &&
                             int64_t(strip.BytesPerRow) >= packedRow;
        if (!layoutKnown) ThrowError(kStatusTwainStripLayout);
        if (compressed) ThrowError(kStatusTwainCompressed);
        // The count comes from the source and decides how much is read from the buffer, so it may
        // not exceed the buffer's size.
        if (strip.BytesWritten > size) ThrowError(kStatusTwainStripLayout);
        // Rows keep their length over all strips: the position in a row is carried on.
        if (rowLength == 0) rowLength = strip.BytesPerRow;
        if (strip.BytesPerRow != rowLength) ThrowError(kStatusTwainStripLayout);
        const int64_t written = strip.BytesWritten;
        const int64_t pad = int64_t(strip.BytesPerRow) - packedRow;
        int64_t remaining = writer->RemainingBitmapBytes();
        // Counts strips in a row that bring no data or arrive after the image is full. One useful
        // strip sets it back to zero.
        idle = (written == 0 || remaining == 0) ? idle + 1 : 0;
        if (pad < 1) {
            // Rows without padding are copied as they come, and bytes beyond the image's end are
            // dropped.
            const int64_t n = std::min(written, remaining);
            if (n > 0) writer->WriteData(buffer.data(), int32_t(n));
        } else {
            // Rows without their padding; a row may begin in one strip and end in the next.
            int64_t at = 0;
            // Example with 303 bytes of pixels in rows of 304 and a strip of 400 bytes: 303 are
            // written, 1 is skipped, 96 are written and rowPosition stays at 96. The next strip
            // then begins with the 207 bytes that complete that row.
            while (at < written) {
                int64_t n;
                if (rowPosition < packedRow) {
                    n = std::min(packedRow - rowPosition, written - at);
                    // Once the image is full, surplus rows are still stepped over, so the position
                    // stays right, but nothing is written.
                    const int64_t put = std::min(n, remaining);
                    if (put > 0) writer->WriteData(buffer.data() + at, int32_t(put));
                    remaining -= put;
                } else {
                    n = std::min(int64_t(strip.BytesPerRow) - rowPosition, written - at);
                }
                rowPosition = (rowPosition + n) % int64_t(strip.BytesPerRow);
                at += n;
            }
        }
        // Tested after the data is stored, because the reply that ends the transfer carries the
        // last strip.
        if (got == TWRC_XFERDONE) break;
        if (idle > kMaxIdleStrips) ThrowError(kStatusTwainTransfer);
    }

    if (info->PixelType == TWPT_PALETTE) {
        CCPColorMap* map = nullptr;
        const int32_t status = SetupColorMap(info, &map);
        // Takes ownership before the status is tested, since SetupColorMap can return a map
        // together with an error.
        TempRef<CCPColorMap> held;
        held.Attach(map);
        if (status != 0 || !map) ThrowError(kStatusTwainBadValue);
        writer->SetColorMap(map->Colors());
    }
    writer->FinishWriting(true);
}

// Turns one acquired stream into picture data and gives it to its target. The picture kind
// replaces the target's own data; the other path creates a component and offers it to the target,
// with a window of its own as fallback. The stream remains the caller's, and count is the image's
// number within this acquisition.
void CTWAINShell::DeliverImage(TStream* stream, const TToken* target, uint32_t kind, bool ownWindow,
                               int32_t count) {
    // The picture's data are a TIFF: a bitmap that the source handed whole is converted.
    TempRef<TStream> tiff;
    if (stream->TextType() == kDataTypeDIB) {
        auto* converted = new TTempStream();
        converted->SetTextType(kFileTypeTIFF);
        tiff.Attach(converted);
        {
            // In a scope of its own, so the writer is gone before the stream is rewound and read.
            CTIFFWriter bitmapWriter(nullptr, converted);
            CWinBmpTranslator::ConvertToTIFF(stream, false, &bitmapWriter);
        }
        converted->SetPos(0);
    } else {
        // An extra reference, because the local holder releases one when it goes.
        stream->AddRef();
        tiff.Attach(stream);
        tiff->SetPos(0);
    }
    if (!target || !target->Object()) ThrowError(kStatusTwainManager);
    CObject* targetObject = target->Object();
    TempRef<CStreamTransfer> transfer(new CStreamTransfer(nullptr, tiff.Get()));
    TempRef<CCPTIFFReader> reader(new CCPTIFFReader(nullptr));
    TTempPictReader access(reader->AcquireAccess());
    reader->Initialize(nullptr, nullptr, transfer.Get(), nullptr, kPictInitImport, 0);
    reader->MarkImport();
    if (requestMessage) {
        // Records the image's number in the original request, so that the calls below which
        // receive the message can read it.
        TValue counted(kTypeInt16Value, uintptr_t(uint16_t(count)));
        requestMessage->SetElement(kElemPlaceCount, &counted, true);
    }
    if (kind == kTwainTargetPicture) {
        // The picture replaces its data from the image.
        TempRef<CObject> component;
        component.Attach(reader->DoTranslate(kMatchTargetToken, nullptr,
                                             const_cast<TToken*>(target), kTwainTargetPicture,
                                             nullptr, 0, nullptr, nullptr, requestMessage));
        return;
    }
    // A new picture of the target's document, handed to the target (a further image goes to
    // the document itself, which shows it in a window of its own).
    const bool toDocument = dynamic_cast<CMivoDocument*>(targetObject) != nullptr;
    auto* document =
        dynamic_cast<CMivoDocument*>(toDocument ? targetObject : targetObject->Document());
    // No document, or one without a component list, gives null and ends in an error before any
    // component is made.
    auto* list = document ? dynamic_cast<CComponentList*>(document->ComponentList()) : nullptr;
    if (!list) ThrowError(kStatusTwainManager);
    const TValue classValue(kTypeTagValue, uintptr_t(kCPictContentsClassTag));
    TValue readerValue(kTypePictReader, reinterpret_cast<uintptr_t>(reader.Get()));
    RClusterItem item =
        list->CreateComponent(document, classValue, 0, &readerValue, nullptr, requestMessage);
    auto* made = dynamic_cast<CMivoComponent*>(item.ClusterHead());
    if (!made) ThrowError(kStatusTwainTransfer);
    // Once the target has been handed the picture it is never deleted: the target may hold it
    // already, and a scan cannot be repeated. A target that takes no pictures, or fails
    // however it fails, leaves the picture to its document, which shows it in a window of its
    // own; the target's failure then passes on.
    bool handedOver = false;
    CException* targetFailure = nullptr;
    std::exception_ptr otherFailure;
    int32_t status = 0;
    try {
        if (!toDocument) {
            TempRef<TMessage> setData(new TMessage(kMsgSetImage, nullptr));
            TToken targetCopy(*target);
            setData->SetElement(kElemSetDataTarget, &targetCopy, true);
            TToken madeToken(made, nullptr);
            setData->SetElement(kElemSetDataValue, &madeToken, true);
            TValue mode(kTypeInt16Value, uintptr_t(kSetDataModeImage));
            setData->SetElement(kElemSetDataMode, &mode, true);
            TValue counted(kTypeInt16Value, uintptr_t(uint16_t(count)));
            setData->SetElement(kElemPlaceCount, &counted, true);
            // Set after the message is fully built and just before it is sent. A failure while
            // building still deletes the new component; one after this line does not. A document
            // target leaves it false, so a window that fails to open deletes the component.
            handedOver = true;
            try {
                status = targetObject->Message(setData.Get());
            } catch (CException* e) {
                // An error exception is reduced to its code, so a thrown refusal and a returned
                // one are judged the same way below. Other exceptions are kept until the window is
                // open.
                if (e->IsA(kCErrorExceptionClassTag)) {
                    status = static_cast<CErrorException*>(e)->ErrorCode();
                    e->Release();
                } else {
                    targetFailure = e;
                }
            } catch (...) {
                otherFailure = std::current_exception();
            }
            if (status < 0 || targetFailure || otherFailure) ownWindow = true;
        }
        if (toDocument || ownWindow) OpenComponentView(made);
    } catch (...) {
        // The window's failure passes on in place of the target's.
        if (targetFailure) targetFailure->Release();
        if (!handedOver) item.DeleteCluster();
        throw;
    }
    // Thrown only now, after the picture has its window, so that the target's failure does not
    // cost the scanned image.
    if (targetFailure) throw targetFailure;
    if (otherFailure) std::rethrow_exception(otherFailure);
    // Refusals are answers, not failures: the picture is in its own window.
    if (status < 0 && status != kStatusTargetRefused && status != kStatusTargetNotAvailable &&
        status != kStatusNotHandled)
        ThrowError(status);
}

// Fetches and delivers images until the source has none pending. It runs inside the source's ready
// message, and both ways out go through TerminateTransfer.
void CTWAINShell::DoTransfer() {
    firstTransferPending = false;
    CObject* targetObject = targetToken ? targetToken->Object() : nullptr;
    CDocument* document = targetObject ? targetObject->Document() : nullptr;
    TToken documentToken(document, nullptr);
    // Becomes true only after the source confirms that nothing is pending; otherwise
    // TerminateTransfer discards what is left.
    bool complete = false;
    try {
        int32_t count = 0;
        for (;;) {
            TW_IMAGEINFO info = {};
            const uint16_t rc =
                CallManager(&sourceIdentity, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info);
            if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE) {
                if (const int32_t status = CheckTwainStatus(rc, &sourceIdentity))
                    ThrowError(status);
                // The call did not succeed but there is no error to report, so the loop ends
                // quietly with complete still false.
                break;
            }
            ++count;
            const int32_t mechanism = GetCurrentICapValue(ICAP_XFERMECH, &ClampMechanism);
            const TToken* target = targetToken;
            uint32_t kind = targetKind;
            bool ownWindow = (requestFlags & kTwainOpenEachPicture) != 0;
            if (count > 1) {
                if (targetValue) targetValue->Dispose();
                // The first image goes to the original target. With a picture as target and three
                // images scanned, the second and third become new components of its document, each
                // in its own window. Without a document they go to the original target too.
                const bool toDocument = kind == kTwainTargetPicture ||
                                        (targetObject && targetObject->IsA(kCMivoSelClassTag)) ||
                                        (targetToken && targetToken->PartCode());
                if (toDocument && document) {
                    target = &documentToken;
                    kind = kTwainTargetNewComponent;
                    ownWindow = true;
                }
            }
            TempRef<TStream> stream;
            if (mechanism == TWSX_NATIVE)
                stream.Attach(NativeTransfer());
            else if (mechanism == TWSX_FILE)
                stream.Attach(FileTransfer());
            else if (mechanism == TWSX_MEMORY)
                stream.Attach(MemoryTransfer(&info));
            else
                ThrowError(kStatusTwainTransfer);
            DeliverImage(stream.Get(), target, kind, ownWindow, count);
            ReleaseWriter();
            TW_PENDINGXFERS pending = {};
            // Sent after delivery. It closes the current image and reports how many remain.
            const uint16_t ended =
                CallManager(&sourceIdentity, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
            if (ended != TWRC_SUCCESS)
                if (const int32_t status = CheckTwainStatus(ended, &sourceIdentity))
                    ThrowError(status);
            // Only zero ends the loop; a source that does not know how many follow reports a
            // non-zero count and is asked for the next image's info.
            if (pending.Count == 0) {
                complete = true;
                break;
            }
        }
    } catch (...) {
        try {
            // A failure while cleaning up is swallowed so that the first failure is the one passed
            // on.
            TerminateTransfer(!complete);
        } catch (CException* e) {
            e->Release();
        }
        throw;
    }
    TerminateTransfer(!complete);
}

// Ends the source's part of the transfer and disables it. After an unfinished transfer it first
// closes the current image and then resets the remaining ones, the order the protocol asks for.
void CTWAINShell::TerminateTransfer(bool notComplete) {
    if (notComplete && sourceEnabled) {
        TW_PENDINGXFERS pending = {};
        uint16_t rc =
            CallManager(&sourceIdentity, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
        if (rc == TWRC_SUCCESS && pending.Count != 0) {
            rc = CallManager(&sourceIdentity, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
        }
        // The returned status is dropped; the call matters only for a cancel, which can throw.
        if (rc != TWRC_SUCCESS) CheckTwainStatus(rc, &sourceIdentity);
    }
    DisableDS();
}

// Acts on the message a source attached to an event. CExceptions do not leave it: the outcome goes
// into lastStatus or cancelled, which Acquire reads after its loop.
bool CTWAINShell::HandleTwainMessage(uint16_t message) {
    if (message == MSG_XFERREADY) {
        try {
            // A source without a window of its own scans while the program waits.
            TBusyPointer busy;
            // The whole series of images is fetched within this one event. The source is normally
            // disabled by the time it returns, which ends Acquire's loop.
            DoTransfer();
            return true;
        } catch (CException* e) {
            if (e->IsA(kCErrorExceptionClassTag))
                lastStatus = static_cast<CErrorException*>(e)->ErrorCode();
            else if (e->IsA(CCancelException::sClass.tag))
                cancelled = true;
            else
                lastStatus = kStatusTwainTransfer;
            e->Release();
            return false;
        } catch (...) {
            // Anything else a receiver threw ends the transfer as a failed one; the event loop
            // of the source goes on.
            lastStatus = kStatusTwainTransfer;
            return false;
        }
    }
    if (message == MSG_CLOSEDSREQ) {
        try {
            DisableDS();
        } catch (CException* e) {
            e->Release();
            // If disabling throws, the flag is cleared by hand; otherwise the loop would go on
            // waiting for a source the user has closed.
            sourceEnabled = false;
        }
        return true;
    }
    // Any other message clears the status. A transfer's result outlives this, because
    // PassEventsToDS stops calling here once the source is disabled.
    lastStatus = 0;
    return false;
}

// Offers one event to the source and acts on the message that comes back. True means the event was
// the source's or its message was handled. A null event is a mere offer, used between events.
bool CTWAINShell::PassEventsToDS(void* event) {
    if (!sourceOpen || !sourceEnabled) return false;
    try {
        TW_EVENT e = {event, MSG_NULL};
        const uint16_t rc =
            CallManager(&sourceIdentity, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &e);
        // A message is looked for even when the event was not the source's, as the ready message
        // may come back with any event.
        if (rc == TWRC_SUCCESS || rc == TWRC_DSEVENT || rc == TWRC_NOTDSEVENT) {
            const bool handled = HandleTwainMessage(e.TWMessage);
            return rc == TWRC_DSEVENT || handled;
        }
        lastStatus = CheckTwainStatus(rc, &sourceIdentity);
        return false;
    } catch (CException* e) {
        e->Release();
        return false;
    }
}

// ---- the acquisition ----

int32_t CTWAINShell::TranslateMessage(TMessage* message) {
    if (!message) ThrowError(kStatusTwainManager);
    // These holders live until Acquire returns, so the pointers it keeps in members stay valid for
    // the whole acquisition.
    TempRef<TValue> flags(message->LookupElement(kElemTranslateFlags));
    TempRef<TValue> target(message->LookupElement(kElemTranslateTargetToken));
    TempRef<TValue> kind(message->LookupElement(kElemTranslateTargetType));
    TempRef<TValue> value(message->LookupElement(kElemTranslateValue));
    TempRef<TValue> file(message->LookupElement(kElemTranslateTargetFile));
    // A missing target or one of another type becomes null, which Acquire answers with
    // kStatusTwainManager.
    TToken* token =
        target && TToken::IsToken(target.Get()) ? static_cast<TToken*>(target.Get()) : nullptr;
    // Points into the message's value; Acquire makes its own copy.
    TFileSpec* spec = file && file->Type() == kFileSpecValueType
                          ? reinterpret_cast<TFileSpec*>(file->payload)
                          : nullptr;
    return Acquire(message, uint16_t(flags ? flags->GetIndex() : 0), token,
                   kind ? kind->GetTag() : 0, value.Get(), spec);
}

// Runs one acquisition from opening to closing and returns its status. On another thread the
// message itself is sent to the main thread and handled there from the start. After the source has
// been opened, the ways out go through finish, apart from the check just below.
int32_t CTWAINShell::Acquire(TMessage* message, uint16_t flags, TToken* target, uint32_t kind,
                             TValue* value, TFileSpec* file) {
    // The whole acquisition runs on the main thread.
    if (OnOtherThread()) return gLoom->SendMainThreadMessage(message, this);
    {
        // The source manager may first wait for a listing of the scanners on the network.
        TBusyPointer busy;
        OpenDS(TranslatorIndex());
    }
    if (!sourceOpen) return kStatusTwainNoSource;
    CThread* thread = gLoom ? gLoom->ThisThread() : nullptr;
    // Remembered so that finish can put the thread's setting back as it was.
    const bool couldCancel = thread && thread->IsCancelable();
    CTwainDispatchModule* module = nullptr;
    CDispatcher* dispatcher = gApplication ? gApplication->Dispatcher() : nullptr;
    bool added = false;
    int32_t answer = 0;
    // The module leaves the dispatcher before it is released, and events stop reaching the shell
    // before Reset closes the source. Reset also clears lastStatus, so results must be copied out
    // beforehand.
    auto finish = [&] {
        if (added) dispatcher->RemoveDispatchModule(module);
        if (module) module->Release();
        module = nullptr;
        Reset();
        if (thread) thread->AbleCancel(couldCancel);
        firstTransferPending = false;
    };
    try {
        // Done before the source is enabled, the only time at which sources must accept capability
        // changes.
        NegotiateCapabilities(file != nullptr);
        lastStatus = 0;
        cancelled = false;
        if (thread) thread->AbleCancel(false);
        module = new CTwainDispatchModule(this);
        requestFlags = flags;
        // Copies of the file and token are kept and deleted by Terminate; the value and the
        // message are only borrowed.
        if (file) targetFile = new TFileSpec(*file);
        if (!target) {
            finish();
            return kStatusTwainManager;
        }
        targetToken = new TToken(*target);
        targetKind = kind;
        targetValue = value;
        requestMessage = message;
        firstTransferPending = true;
        if (dispatcher) {
            dispatcher->AddDispatchModule(module);
            added = true;
        }
        // Asks for the source's own user interface, not modal, with the application window as its
        // parent.
        TW_USERINTERFACE ui = {1, 0, AppWindowHandle()};
        const uint16_t rc =
            CallManager(&sourceIdentity, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
        sourceEnabled = true;
        if (rc != TWRC_SUCCESS) {
            // Cleared before the throw, so that the cleanup does not try to disable a source that
            // never started.
            sourceEnabled = false;
            ThrowStatus(CheckTwainStatus(rc, &sourceIdentity), kStatusTwainOperation);
        }
        // The nested event loop: each event goes to the dispatcher, whose first module is the
        // source's; between events the source is offered an empty one, so that a source
        // without a window of its own can say it is ready.
        int idle = 0;
        // Ends when the source is disabled, which happens after a transfer, on the source's close
        // request or on a failure handled in HandleTwainMessage.
        while (sourceEnabled) {
            TEventData event = {};
            if (gLoom && GetNextEvent(&event, false)) {
                if (dispatcher)
                    dispatcher->Dispatch(&event);
                else
                    module->HandleEvent(&event);
                continue;
            }
            // If the empty offer was handled, or disabled the source, the loop starts over and
            // looks at its condition and the waiting events first.
            if (module->HandleEvent(nullptr) || !sourceEnabled) continue;
            if (gLoom) {
                if (GetNextEvent(&event, true)) {
                    if (dispatcher)
                        dispatcher->Dispatch(&event);
                    else
                        module->HandleEvent(&event);
                }
            } else if (++idle > kMaxIdleRounds) {
                // Without the loom there are no events to fetch, so the 1001st empty round is
                // taken as a source that will not answer.
                ThrowError(kStatusTwainOperation);
            }
        }
        // Copied before finish, whose Reset sets lastStatus back to 0.
        answer = lastStatus;
    } catch (...) {
        finish();
        throw;
    }
    const bool wasCancelled = cancelled;
    finish();
    // Raised only after the source is closed and the thread's setting is back, since the cancel
    // leaves this method.
    if (wasCancelled) Cancel();
    return answer;
}

// ---- the dispatch module ----

CTwainDispatchModule::CTwainDispatchModule(CTWAINShell* shell) : shell(shell) {
    // Holds a reference so that the shell outlives the module, which the dispatcher may call at
    // any event.
    shell->AddRef();
}

CTwainDispatchModule::~CTwainDispatchModule() {
    shell->Release();
}

// A null event is passed on as it is; Acquire uses that for its empty offers.
bool CTwainDispatchModule::HandleEvent(TEventData* event) {
    return shell->PassEventsToDS(event);
}
