#include "host/acquisition/image_acquisition.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <mutex>
#include <new>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORLANO_LEAK_CHECKED 1
#include <sanitizer/lsan_interface.h>
#endif
#endif

namespace acquisition {

namespace {

// The scanner library's functions.
struct TSaneCalls {
    SANE_Status (*init)(SANE_Int*, SANE_Auth_Callback);
    void (*exit)();
    SANE_Status (*getDevices)(const SANE_Device***, SANE_Bool);
    SANE_Status (*open)(SANE_String_Const, SANE_Handle*);
    void (*close)(SANE_Handle);
    const SANE_Option_Descriptor* (*getOption)(SANE_Handle, SANE_Int);
    SANE_Status (*controlOption)(SANE_Handle, SANE_Int, SANE_Action, void*, SANE_Int*);
    SANE_Status (*getParameters)(SANE_Handle, SANE_Parameters*);
    SANE_Status (*start)(SANE_Handle);
    SANE_Status (*read)(SANE_Handle, SANE_Byte*, SANE_Int, SANE_Int*);
    void (*cancel)(SANE_Handle);
    // Optional: reads that do not wait, a descriptor that tells when a read has bytes.
    SANE_Status (*setIoMode)(SANE_Handle, SANE_Bool);
    SANE_Status (*getSelectFd)(SANE_Handle, SANE_Int*);
};

// A device as the manager lists it.
struct TDevice {
    std::string name;
    TW_IDENTITY identity;
};

// The one source that may be open.
struct TSource {
    bool open = false;
    SANE_Handle handle = nullptr;
    TW_IDENTITY identity = {};
    bool enabled = false;
    uint16_t pendingMessage = MSG_NULL;
    // The scan: started, its parameters, rows handed over, the image's end reached (all its
    // rows handed over), the device's end of the image read.
    bool started = false;
    bool finished = false;
    bool endRead = false;
    // The device took the start: its reader runs until it has sent the image.
    bool begun = false;
    SANE_Parameters parameters = {};
    int32_t rowsDone = 0;
    // The bytes of the image read.
    int64_t bytesRead = 0;
    // Between two pages of the feeder: the next page is wanted but not yet started, so that a
    // batch given up now feeds no further sheet; the count of the images still pending.
    bool nextPage = false;
    uint16_t pendingImages = 0;
    // The rows as the device sends them, when they are narrowed before they are handed over.
    std::vector<uint8_t> wide;
    // Read before the scan starts (a scanning device answers no options): its resolution, and
    // whether the device scans from its document feeder, whose pages are images of one scan.
    int32_t resolution = 0;
    bool feeder = false;
    // The images handed over since the source was enabled.
    int32_t imagesDone = 0;
    // Negotiated values.
    uint16_t mechanism = TWSX_MEMORY;
    uint16_t flavor = TWPF_CHOCOLATE;
    int16_t transferCount = -1;
    std::vector<uint16_t> pixelTypes;   // offered, in the device's order
    std::vector<std::string> modeNames; // the SANE mode of each pixel type
};

struct TManager {
    void* library = nullptr;
    int loads = 0; // the program's loads, and one while the network's listing runs
    TSaneCalls sane = {};
    bool initialized = false;
    // SANE's own session: up while the program's is open or the network's listing runs.
    bool saneUp = false;
    int saneUsers = 0;
    std::vector<TDevice> devices;
    // Whether `devices` holds a listing of this session of the library: a listing probes the
    // network's scanners for seconds, so the default source is taken from the last one.
    bool listed = false;
    size_t nextDevice = 0;
    TSource source;
    uint16_t condition = TWCC_SUCCESS;
};

TManager* sManager = nullptr;

// SANE is not reentrant: its calls run under this lock, whichever thread makes them. Taken
// before the state lock when both are held.
std::mutex& SaneLock() {
    static std::mutex& lock = *new std::mutex;
    return lock;
}
// The manager's counts and the network's listing, which the listing's thread changes too.
std::mutex& StateLock() {
    static std::mutex& lock = *new std::mutex;
    return lock;
}

// A device as a listing found it.
struct TListedDevice {
    std::string name, vendor, type, model;
};

// The scanners on the network: listing them probes the network for seconds, so they are
// listed on a thread of their own, while the attached ones are listed at once. The listing is
// made again, after a session, once it is older than kNetworkListingLife.
struct TNetworkListing {
    bool started = false;
    bool done = false;
    std::chrono::steady_clock::time_point endedAt;
    std::vector<TListedDevice> devices;
    std::condition_variable ended;
    // The listing's thread, and whether it has let go of every lock (it only returns then).
    std::thread thread;
    bool threadFinished = false;
    bool exitJoinRegistered = false;
};
constexpr std::chrono::seconds kNetworkListingLife{300};
// The clock the listing's age is measured by (the tests set one of their own).
TListingClock sListingClock = nullptr;
std::chrono::steady_clock::time_point ListingNow() {
    return sListingClock ? sListingClock() : std::chrono::steady_clock::now();
}
std::atomic<uint32_t> sNetworkListingsStarted{0};
TNetworkListing& Network() {
    static TNetworkListing& listing = *new TNetworkListing;
    return listing;
}
std::atomic<uint32_t> sSourceListChanges{0};

// While it lives, what the scanner library allocates is not counted as leaked: the library
// and its backends keep copies of their configuration paths, device names and scan buffers
// in their own statics, which the leak checker no longer sees once the library or a backend
// is unloaded; they are not ours to free. The pause holds for the calling thread only: what a
// backend's own threads lose is not covered here.
struct TLibraryAllocations {
#ifdef VORLANO_LEAK_CHECKED
    TLibraryAllocations() {
        __lsan_disable();
    }
    ~TLibraryAllocations() {
        __lsan_enable();
    }
#else
    TLibraryAllocations() {}
    ~TLibraryAllocations() {}
#endif
};

constexpr uint32_t kSourceVersionMajor = 1;
constexpr uint32_t kProtocolMajor = 1;
constexpr uint32_t kProtocolMinor = 9;
constexpr uint32_t kGroupsImage = DG_CONTROL | DG_IMAGE;
// The transfer buffer the manager prefers, and the least it takes (one row).
constexpr uint32_t kPreferredBuffer = 64 * 1024;
constexpr uint32_t kLargestBuffer = 1024 * 1024;
constexpr uint16_t kMechanisms[] = {TWSX_NATIVE, TWSX_MEMORY};
constexpr int32_t kDefaultResolution = 72;
// A bitmap's information header and its rows' alignment.
constexpr int32_t kInfoHeaderBytes = 40;
constexpr int32_t kDibRowAlign = 4;
constexpr double kInchesPerMetre = 39.3700787;

// Block header: the size, kept before the bytes.
struct alignas(std::max_align_t) TBlockHeader {
    size_t size;
};

void CopyText(char (&to)[kStr32Bytes], const std::string& text) {
    const std::string cut = CutText(text, sizeof(to) - 1);
    std::memset(to, 0, sizeof(to));
    std::memcpy(to, cut.data(), cut.size());
}

std::string Lower(const char* text) {
    std::string out = text ? text : "";
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

uint16_t Fail(uint16_t condition) {
    sManager->condition = condition;
    return TWRC_FAILURE;
}

uint16_t FailFor(SANE_Status status) {
    if (status == SANE_STATUS_CANCELLED) return TWRC_CANCEL;
    if (status == SANE_STATUS_NO_MEM) return Fail(TWCC_LOWMEMORY);
    if (status == SANE_STATUS_DEVICE_BUSY) return Fail(TWCC_MAXCONNECTIONS);
    return Fail(TWCC_OPERATIONERROR);
}

std::vector<TListedDevice> Copy(const SANE_Device** list) {
    std::vector<TListedDevice> devices;
    for (int i = 0; list && list[i]; ++i) {
        const SANE_Device* d = list[i];
        if (!d->name || !*d->name) continue;
        devices.push_back({d->name, d->vendor ? d->vendor : "", d->type ? d->type : "",
                           d->model ? d->model : ""});
    }
    return devices;
}

void FreeManager(TManager* m);
void ReleaseSaneSession(TManager* m);

bool SameDevices(const std::vector<TListedDevice>& a, const std::vector<TListedDevice>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const TListedDevice& x, const TListedDevice& y) {
                          return x.name == y.name && x.model == y.model;
                      });
}

// The listing's thread: every device SANE finds, less the attached ones, are the network's.
void ListNetwork(TManager* m) {
    ::pthread_setname_np(::pthread_self(), kNetworkListingThreadName);
    std::vector<TListedDevice> found;
    {
        std::lock_guard<std::mutex> sane(SaneLock());
        TLibraryAllocations library;
        const SANE_Device** list = nullptr;
        if (m->sane.getDevices(&list, SANE_FALSE) == SANE_STATUS_GOOD) found = Copy(list);
        list = nullptr;
        if (!found.empty() && m->sane.getDevices(&list, SANE_TRUE) == SANE_STATUS_GOOD) {
            const std::vector<TListedDevice> attached = Copy(list);
            found.erase(std::remove_if(found.begin(), found.end(),
                                       [&](const TListedDevice& d) {
                                           for (const TListedDevice& a : attached)
                                               if (a.name == d.name) return true;
                                           return false;
                                       }),
                        found.end());
        }
    }
    {
        std::lock_guard<std::mutex> state(StateLock());
        TNetworkListing& network = Network();
        if (!SameDevices(network.devices, found)) ++sSourceListChanges;
        network.devices = std::move(found);
        network.done = true;
        network.endedAt = ListingNow();
        network.ended.notify_all();
    }
    ReleaseSaneSession(m);
    FreeManager(m);
    std::lock_guard<std::mutex> state(StateLock());
    Network().threadFinished = true;
    Network().ended.notify_all();
}

// Waits for the listing's thread to end; called with no lock held (the thread takes them).
void JoinListingThread() {
    std::thread ending;
    {
        std::lock_guard<std::mutex> state(StateLock());
        ending = std::move(Network().thread);
    }
    if (ending.joinable()) ending.join();
}

// Starts the network's listing when none has run, or, with `refresh`, makes again one that
// has ended and is older than its life (a refresh starts no first listing: a session that
// listed nothing needs none). The listing holds a load of the library and the SANE session
// until it ends. Called with the session up.
void StartNetworkListing(bool refresh) {
    TManager* m = sManager;
    std::lock_guard<std::mutex> state(StateLock());
    TNetworkListing& network = Network();
    if (refresh != network.started) return;
    if (refresh) {
        const bool stale = network.done && ListingNow() - network.endedAt >= kNetworkListingLife;
        // A thread still on its way out is left to end; the next session refreshes.
        if (!stale || (network.thread.joinable() && !network.threadFinished)) return;
        if (network.thread.joinable()) network.thread.join(); // it only returns
    }
    if (!network.exitJoinRegistered) {
        // The program's end waits for a listing that still runs: its thread runs the
        // library's code, which must not outlive the process's teardown.
        network.exitJoinRegistered = std::atexit(&JoinListingThread) == 0;
    }
    network.started = true;
    network.done = false;
    network.threadFinished = false;
    ++m->loads;
    ++m->saneUsers;
    ++sNetworkListingsStarted;
    try {
        network.thread = std::thread(&ListNetwork, m);
    } catch (const std::system_error&) {
        // No thread: the attached devices, and those listed before, are all there is.
        network.done = true;
        network.threadFinished = true;
        network.endedAt = ListingNow();
        network.ended.notify_all();
        --m->loads;
        --m->saneUsers;
    }
}

// The attached devices, listed now, and the network's ones that its listing found, after
// them. Runs under the SANE lock.
void ListDevices() {
    TManager& m = *sManager;
    m.devices.clear();
    m.listed = true;
    const SANE_Device** list = nullptr;
    SANE_Status status;
    {
        TLibraryAllocations library;
        status = m.sane.getDevices(&list, SANE_TRUE);
    }
    std::vector<TListedDevice> listed;
    if (status == SANE_STATUS_GOOD) listed = Copy(list);
    {
        // What the last listing of the network found stays while a new one runs.
        std::lock_guard<std::mutex> state(StateLock());
        for (const TListedDevice& d : Network().devices)
            if (std::none_of(listed.begin(), listed.end(),
                             [&](const TListedDevice& l) { return l.name == d.name; }))
                listed.push_back(d);
    }
    StartNetworkListing(false);
    std::vector<TDeviceText> texts;
    for (const TListedDevice& d : listed)
        texts.push_back({d.name, d.model});
    const std::vector<std::string> names = DeviceProductNames(texts);
    for (size_t i = 0; i < listed.size(); ++i) {
        const TListedDevice& at = listed[i];
        TDevice device;
        device.name = at.name;
        device.identity = {};
        device.identity.Id = uint32_t(m.devices.size() + 1);
        device.identity.Version.MajorNum = kSourceVersionMajor;
        device.identity.ProtocolMajor = kProtocolMajor;
        device.identity.ProtocolMinor = kProtocolMinor;
        device.identity.SupportedGroups = kGroupsImage;
        CopyText(device.identity.Manufacturer, at.vendor);
        CopyText(device.identity.ProductFamily, at.type);
        CopyText(device.identity.ProductName, names[i]);
        m.devices.push_back(device);
    }
}

// ---- device options ----

int32_t FindOption(const char* name, const SANE_Option_Descriptor** out) {
    TSource& s = sManager->source;
    SANE_Int count = 0;
    if (sManager->sane.controlOption(s.handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) !=
        SANE_STATUS_GOOD)
        return -1;
    for (SANE_Int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* d = sManager->sane.getOption(s.handle, i);
        if (d && d->name && std::strcmp(d->name, name) == 0) {
            *out = d;
            return i;
        }
    }
    return -1;
}

bool Settable(const SANE_Option_Descriptor* d) {
    return SANE_OPTION_IS_ACTIVE(d->cap) && SANE_OPTION_IS_SETTABLE(d->cap);
}

uint16_t PixelTypeOfMode(const std::string& mode) {
    const std::string m = Lower(mode.c_str());
    if (m.find("color") != std::string::npos || m.find("colour") != std::string::npos)
        return TWPT_RGB;
    if (m.find("gray") != std::string::npos || m.find("grey") != std::string::npos)
        return TWPT_GRAY;
    if (m.find("lineart") != std::string::npos || m.find("binary") != std::string::npos ||
        m.find("halftone") != std::string::npos)
        return TWPT_BW;
    return 0xFFFF;
}

// The scan modes that give one of the pixel types (the first mode of each type).
void ReadModes() {
    TSource& s = sManager->source;
    s.pixelTypes.clear();
    s.modeNames.clear();
    const SANE_Option_Descriptor* d = nullptr;
    if (FindOption(SANE_NAME_SCAN_MODE, &d) < 0 || d->type != SANE_TYPE_STRING ||
        d->constraint_type != SANE_CONSTRAINT_STRING_LIST || !d->constraint.string_list)
        return;
    for (int i = 0; d->constraint.string_list[i]; ++i) {
        const uint16_t type = PixelTypeOfMode(d->constraint.string_list[i]);
        if (type == 0xFFFF ||
            std::find(s.pixelTypes.begin(), s.pixelTypes.end(), type) != s.pixelTypes.end())
            continue;
        s.pixelTypes.push_back(type);
        s.modeNames.push_back(d->constraint.string_list[i]);
    }
}

// The value of a device's text option; empty when it has none.
std::string TextOption(const char* name) {
    const SANE_Option_Descriptor* d = nullptr;
    const int32_t n = FindOption(name, &d);
    if (n < 0 || d->type != SANE_TYPE_STRING || !SANE_OPTION_IS_ACTIVE(d->cap) || d->size <= 0 ||
        d->size > 4096)
        return {};
    std::vector<char> text(size_t(d->size) + 1, 0);
    if (sManager->sane.controlOption(sManager->source.handle, n, SANE_ACTION_GET_VALUE, text.data(),
                                     nullptr) != SANE_STATUS_GOOD)
        return {};
    return text.data();
}

std::string CurrentMode() {
    return TextOption(SANE_NAME_SCAN_MODE);
}

// Eight bits a sample where the device offers them.
void PreferEightBits() {
    const SANE_Option_Descriptor* d = nullptr;
    const int32_t n = FindOption(SANE_NAME_BIT_DEPTH, &d);
    if (n < 0 || !Settable(d) || d->type != SANE_TYPE_INT) return;
    if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list) {
        bool offered = false;
        for (SANE_Int i = 1; i <= d->constraint.word_list[0]; ++i)
            offered = offered || d->constraint.word_list[i] == 8;
        if (!offered) return;
    }
    SANE_Word depth = 8;
    sManager->sane.controlOption(sManager->source.handle, n, SANE_ACTION_SET_VALUE, &depth,
                                 nullptr);
}

uint16_t CurrentPixelType() {
    TSource& s = sManager->source;
    const uint16_t type = PixelTypeOfMode(CurrentMode());
    if (type != 0xFFFF) return type;
    SANE_Parameters p = {};
    if (sManager->sane.getParameters(s.handle, &p) == SANE_STATUS_GOOD) {
        if (p.format == SANE_FRAME_RGB) return TWPT_RGB;
        return p.depth == 1 ? TWPT_BW : TWPT_GRAY;
    }
    return TWPT_GRAY;
}

// Sets a device's text option; false when it cannot be set.
bool SetTextOption(const char* name, const std::string& value) {
    const SANE_Option_Descriptor* d = nullptr;
    const int32_t n = FindOption(name, &d);
    if (n < 0 || !Settable(d) || d->type != SANE_TYPE_STRING || d->size <= 0 || d->size > 4096)
        return false;
    std::vector<char> text(size_t(d->size), 0);
    std::memcpy(text.data(), value.data(), std::min(value.size(), text.size() - 1));
    return sManager->sane.controlOption(sManager->source.handle, n, SANE_ACTION_SET_VALUE,
                                        text.data(), nullptr) == SANE_STATUS_GOOD;
}

// Whether a scan source is a document feeder ("ADF", "ADF Duplex", "Automatic Document
// Feeder", ...).
bool IsFeederName(const std::string& source) {
    const std::string name = Lower(source.c_str());
    return name.find("adf") != std::string::npos || name.find("feeder") != std::string::npos;
}

// The first scan source the device offers that is (or is not) its document feeder; empty
// when it offers none.
std::string ScanSourceOfKind(bool feeder) {
    const SANE_Option_Descriptor* d = nullptr;
    if (FindOption(SANE_NAME_SCAN_SOURCE, &d) < 0 || d->type != SANE_TYPE_STRING ||
        d->constraint_type != SANE_CONSTRAINT_STRING_LIST || !d->constraint.string_list)
        return {};
    for (int i = 0; d->constraint.string_list[i]; ++i)
        if (IsFeederName(d->constraint.string_list[i]) == feeder)
            return d->constraint.string_list[i];
    return {};
}

// Whether the device scans from its document feeder.
bool ScansFromFeeder() {
    return IsFeederName(TextOption(SANE_NAME_SCAN_SOURCE));
}

bool SetPixelType(uint16_t type) {
    TSource& s = sManager->source;
    for (size_t i = 0; i < s.pixelTypes.size(); ++i) {
        if (s.pixelTypes[i] != type) continue;
        if (!SetTextOption(SANE_NAME_SCAN_MODE, s.modeNames[i])) return false;
        if (type != TWPT_BW) PreferEightBits();
        return true;
    }
    return type == CurrentPixelType();
}

int32_t Resolution() {
    const SANE_Option_Descriptor* d = nullptr;
    const int32_t n = FindOption(SANE_NAME_SCAN_RESOLUTION, &d);
    if (n < 0 || d->size != int(sizeof(SANE_Word))) return kDefaultResolution;
    SANE_Word value = 0;
    if (sManager->sane.controlOption(sManager->source.handle, n, SANE_ACTION_GET_VALUE, &value,
                                     nullptr) != SANE_STATUS_GOOD)
        return kDefaultResolution;
    const double dpi = d->type == SANE_TYPE_FIXED ? SANE_UNFIX(value) : double(value);
    return dpi >= 1 && dpi <= 100000 ? int32_t(dpi + 0.5) : kDefaultResolution;
}

// ---- capabilities ----

void* OneValue(uint16_t type, uint32_t item) {
    auto* one = static_cast<TW_ONEVALUE*>(AllocateBlock(sizeof(TW_ONEVALUE)));
    if (!one) return nullptr;
    one->ItemType = type;
    one->Item = item;
    return one;
}

void* Enumeration(const std::vector<uint16_t>& items, uint16_t current) {
    const size_t bytes = offsetof(TW_ENUMERATION, ItemList) + items.size() * sizeof(uint16_t);
    auto* e = static_cast<TW_ENUMERATION*>(AllocateBlock(bytes));
    if (!e) return nullptr;
    e->ItemType = TWTY_UINT16;
    e->NumItems = uint32_t(items.size());
    e->CurrentIndex = 0;
    e->DefaultIndex = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        std::memcpy(e->ItemList + i * sizeof(uint16_t), &items[i], sizeof(uint16_t));
        if (items[i] == current) e->CurrentIndex = uint32_t(i);
    }
    return e;
}

// The value a set request carries: a one-value's item or an enumeration's current item.
bool RequestedValue(const TW_CAPABILITY* cap, uint32_t* value) {
    if (!cap->hContainer) return false;
    const size_t size = BlockSize(cap->hContainer);
    if (cap->ConType == TWON_ONEVALUE && size >= sizeof(TW_ONEVALUE)) {
        *value = static_cast<const TW_ONEVALUE*>(cap->hContainer)->Item;
        return true;
    }
    if (cap->ConType == TWON_ENUMERATION && size >= offsetof(TW_ENUMERATION, ItemList)) {
        const auto* e = static_cast<const TW_ENUMERATION*>(cap->hContainer);
        if (e->ItemType != TWTY_UINT16 || e->NumItems == 0 || e->CurrentIndex >= e->NumItems ||
            offsetof(TW_ENUMERATION, ItemList) + size_t(e->NumItems) * sizeof(uint16_t) > size)
            return false;
        uint16_t item = 0;
        std::memcpy(&item, e->ItemList + e->CurrentIndex * sizeof(uint16_t), sizeof(item));
        *value = item;
        return true;
    }
    return false;
}

uint16_t NativeFlavor(uint16_t pixelType) {
    // SANE's line art has 1 for black; its grey levels have 0 for black.
    return pixelType == TWPT_BW ? TWPF_VANILLA : TWPF_CHOCOLATE;
}

uint16_t Capability(uint16_t message, TW_CAPABILITY* cap) {
    TSource& s = sManager->source;
    const bool current = message == MSG_GETCURRENT || message == MSG_GETDEFAULT;
    if (message == MSG_GET || current) {
        void* container = nullptr;
        uint16_t kind = TWON_ONEVALUE;
        switch (cap->Cap) {
        case CAP_XFERCOUNT:
            container = OneValue(TWTY_INT16, uint32_t(uint16_t(s.transferCount)));
            break;
        case ICAP_XFERMECH:
            if (current) {
                container = OneValue(TWTY_UINT16, s.mechanism);
            } else {
                container =
                    Enumeration({std::begin(kMechanisms), std::end(kMechanisms)}, s.mechanism);
                kind = TWON_ENUMERATION;
            }
            break;
        case ICAP_PIXELTYPE: {
            const uint16_t type = CurrentPixelType();
            if (current || s.pixelTypes.empty()) {
                container = OneValue(TWTY_UINT16, type);
            } else {
                container = Enumeration(s.pixelTypes, type);
                kind = TWON_ENUMERATION;
            }
            break;
        }
        case ICAP_PIXELFLAVOR:
            if (current) {
                container = OneValue(TWTY_UINT16, s.flavor);
            } else {
                container = Enumeration({TWPF_CHOCOLATE, TWPF_VANILLA}, s.flavor);
                kind = TWON_ENUMERATION;
            }
            break;
        case ICAP_COMPRESSION:
            container = OneValue(TWTY_UINT16, TWCP_NONE);
            break;
        case ICAP_BITORDER:
            container = OneValue(TWTY_UINT16, TWBO_MSBFIRST);
            break;
        case ICAP_PLANARCHUNKY:
            container = OneValue(TWTY_UINT16, TWPC_CHUNKY);
            break;
        case ICAP_UNITS:
            container = OneValue(TWTY_UINT16, TWUN_INCHES);
            break;
        case CAP_FEEDERENABLED:
            // A device with a feeder among its scan sources.
            if (ScanSourceOfKind(true).empty()) return Fail(TWCC_BADCAP);
            container = OneValue(TWTY_BOOL, ScansFromFeeder() ? 1 : 0);
            break;
        default:
            return Fail(TWCC_BADCAP);
        }
        if (!container) return Fail(TWCC_LOWMEMORY);
        cap->ConType = kind;
        cap->hContainer = container;
        return TWRC_SUCCESS;
    }
    if (message == MSG_RESET) return Fail(TWCC_BADPROTOCOL);
    if (message != MSG_SET) return Fail(TWCC_BADPROTOCOL);
    if (s.enabled) return Fail(TWCC_SEQERROR);
    uint32_t value = 0;
    if (!RequestedValue(cap, &value)) return Fail(TWCC_BADVALUE);
    switch (cap->Cap) {
    case CAP_XFERCOUNT:
        s.transferCount = int16_t(uint16_t(value));
        return TWRC_SUCCESS;
    case ICAP_XFERMECH:
        if (value != TWSX_NATIVE && value != TWSX_MEMORY) return Fail(TWCC_BADVALUE);
        s.mechanism = uint16_t(value);
        return TWRC_SUCCESS;
    case ICAP_PIXELTYPE:
        if (!SetPixelType(uint16_t(value))) return Fail(TWCC_BADVALUE);
        return TWRC_SUCCESS;
    case ICAP_PIXELFLAVOR:
        if (value != TWPF_CHOCOLATE && value != TWPF_VANILLA) return Fail(TWCC_BADVALUE);
        s.flavor = uint16_t(value);
        return TWRC_SUCCESS;
    case ICAP_COMPRESSION:
        return value == TWCP_NONE ? TWRC_SUCCESS : Fail(TWCC_BADVALUE);
    case ICAP_BITORDER:
        return value == TWBO_MSBFIRST ? TWRC_SUCCESS : Fail(TWCC_BADVALUE);
    case ICAP_PLANARCHUNKY:
        return value == TWPC_CHUNKY ? TWRC_SUCCESS : Fail(TWCC_BADVALUE);
    case ICAP_UNITS:
        return value == TWUN_INCHES ? TWRC_SUCCESS : Fail(TWCC_BADVALUE);
    case CAP_FEEDERENABLED: {
        const std::string source = ScanSourceOfKind(value != 0);
        if (ScanSourceOfKind(true).empty()) return Fail(TWCC_BADCAP);
        if (value != 0 ? ScansFromFeeder() : !ScansFromFeeder()) return TWRC_SUCCESS;
        return !source.empty() && SetTextOption(SANE_NAME_SCAN_SOURCE, source)
                   ? TWRC_SUCCESS
                   : Fail(TWCC_BADVALUE);
    }
    default:
        return Fail(TWCC_BADCAP);
    }
}

// ---- the scan ----

// How long a device's reader gets to end by itself once it has sent the whole image: it always
// does, soon, and is waited for until then; the bound is only for a backend whose reader never
// ends. A reader still on its way out when the pass ends is cancelled at any instruction (see
// LetReadersEnd), which on a loaded machine took longer than a second now and then. A device
// whose thread made in a scan lasts beyond the image (or whose reader waits for its last byte
// to be taken) is waited for twice at an image's end, with one byte left and before the read
// of its end: up to twice the bound.
constexpr auto kReaderEndBound = std::chrono::seconds(10);
constexpr auto kReaderEndPoll = std::chrono::milliseconds(1);
// How long the rest of an image left half way is read (and dropped) so that the reader sends
// it all and ends by itself; a device slower than that has its reader cancelled as it runs.
constexpr auto kRestReadBound = std::chrono::seconds(3);
constexpr SANE_Int kRestReadChunk = 1 << 16;
// The pause between two reads of a device whose reads do not wait, when one found no bytes.
constexpr auto kRestReadPause = std::chrono::milliseconds(5);
// The passes that ended while a reader of the device still ran.
std::atomic<uint32_t> sReadersCancelled{0};

// The name the calling thread bears while the device starts or reads an image: a thread
// inherits its maker's name, so the threads bearing it are the ones the device made in these
// calls (its reader), and none the program starts elsewhere meanwhile.
constexpr char kScanCallName[] = "vorlano-scan";

// While it lives, the calling thread bears kScanCallName; its own name comes back after.
class TScanCallName {
public:
    TScanCallName() {
        if (::pthread_getname_np(::pthread_self(), own, sizeof(own)) != 0) own[0] = '\0';
        named = ::pthread_setname_np(::pthread_self(), kScanCallName) == 0;
    }
    ~TScanCallName() {
        if (named) ::pthread_setname_np(::pthread_self(), own);
    }
    TScanCallName(const TScanCallName&) = delete;
    TScanCallName& operator=(const TScanCallName&) = delete;

private:
    char own[16] = {};
    bool named = false;
};

// Whether a thread the device made in a start or read of an image still runs.
bool DeviceThreadRuns() {
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) return false;
    bool found = false;
    while (const dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        char path[64];
        std::snprintf(path, sizeof(path), "/proc/self/task/%.20s/comm", entry->d_name);
        char name[32] = {};
        if (FILE* comm = std::fopen(path, "re")) {
            const size_t got = std::fread(name, 1, sizeof(name) - 1, comm);
            std::fclose(comm);
            name[got] = '\0';
            if (char* line = std::strchr(name, '\n')) *line = '\0';
        }
        if (std::strcmp(name, kScanCallName) == 0) {
            found = true;
            break;
        }
    }
    ::closedir(tasks);
    return found;
}

// SANE's backends read the image on a thread of their own, which ends the pass by cancelling
// it asynchronously: at any instruction, also while it frees its buffers after the last bytes
// or leaves through the thread library (which may load the unwinder then, under the loader's
// lock), which leaves the allocator's or the loader's lock taken for good and hangs the next
// caller (the library's exit, unloading the backend, waits for the loader's lock for ever).
// Once the whole image has been sent the reader has nothing left to do: it is waited for until
// it has ended by itself before the call that ends the pass (the read of the image's end, the
// cancel).
void WaitForReadersEnd() {
    const auto end = std::chrono::steady_clock::now() + kReaderEndBound;
    while (DeviceThreadRuns() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(kReaderEndPoll);
}

void LetReadersEnd(TManager* m) {
    const TSource& s = m->source;
    const SANE_Parameters& p = s.parameters;
    const bool allSent = p.lines > 0 && s.bytesRead >= int64_t(p.bytes_per_line) * p.lines;
    if (allSent) WaitForReadersEnd();
}

// How much the next read may ask for. A device ends its pass inside the read that takes the
// image's last bytes (the test backend does), cancelling its reader as it does at the pass's
// other ends: so that read is made only once the reader has ended by itself. While the reader
// runs, a read that could take the last bytes asks for all but the last one; with one byte
// left the reader has sent it, or is about to, and has nothing more to do: it is waited for.
SANE_Int ReadableNow(TManager* m, SANE_Int most) {
    const TSource& s = m->source;
    const SANE_Parameters& p = s.parameters;
    if (p.lines <= 0) return most; // the image's end is not known before it comes
    const int64_t left = int64_t(p.bytes_per_line) * p.lines - s.bytesRead;
    if (left > most) return most;
    if (left > 1 && DeviceThreadRuns()) return SANE_Int(left - 1);
    WaitForReadersEnd();
    return most;
}

// One read of the image's bytes into `into` (at most `most`): the bytes read (none yet from a
// device whose reads do not wait), or -1 with *status set. The device's end of the image ends
// the read.
int64_t ReadOnce(TManager* m, uint8_t* into, SANE_Int most, SANE_Status* status) {
    TSource& s = m->source;
    SANE_Int got = 0;
    SANE_Status r;
    most = ReadableNow(m, most);
    {
        TLibraryAllocations library;
        TScanCallName reader;
        r = m->sane.read(s.handle, into, most, &got);
    }
    if (r == SANE_STATUS_EOF) {
        s.endRead = true;
        s.finished = true;
        return 0;
    }
    if (r != SANE_STATUS_GOOD) {
        *status = r;
        return -1;
    }
    if (got < 0 || got > most) {
        *status = SANE_STATUS_IO_ERROR;
        return -1;
    }
    s.bytesRead += got;
    return got;
}

// The rest of an image left half way, read and dropped: the device's reader, which would be
// cancelled at any instruction while it still sends, sends it all and ends by itself, between
// two of its writes, holding nothing. The caller waits for it (the program's Cancel, with the
// library's lock held), so no read here waits on the device: each waits on the device's
// descriptor for at most the time left, or does not wait at all; a device that offers
// neither, or sends more slowly than the bound allows, has its reader cancelled as it runs.
void ReadTheRest(TManager* m) {
    TSource& s = m->source;
    SANE_Int descriptor = -1;
    bool waitable = false;
    bool noWait = false;
    {
        TLibraryAllocations library;
        waitable = m->sane.getSelectFd &&
                   m->sane.getSelectFd(s.handle, &descriptor) == SANE_STATUS_GOOD &&
                   descriptor >= 0;
        noWait = m->sane.setIoMode && m->sane.setIoMode(s.handle, SANE_TRUE) == SANE_STATUS_GOOD;
    }
    if (!waitable && !noWait) return;
    std::vector<uint8_t> rest(static_cast<size_t>(kRestReadChunk));
    const auto end = std::chrono::steady_clock::now() + kRestReadBound;
    while (!s.endRead) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        if (waitable) {
            pollfd ready = {descriptor, POLLIN, 0};
            const int answer = ::poll(&ready, 1, int(left.count()));
            if (answer < 0 && errno == EINTR) continue;
            if (answer <= 0) break;
        }
        SANE_Status status = SANE_STATUS_GOOD;
        const int64_t got = ReadOnce(m, rest.data(), kRestReadChunk, &status);
        if (got < 0) break;
        if (got == 0 && !s.endRead) std::this_thread::sleep_for(kRestReadPause);
    }
    // The handle's reads wait again, as the strips' reads expect; after the image's end the
    // call is not made (a device refuses it then).
    if (noWait && !s.endRead) {
        TLibraryAllocations library;
        m->sane.setIoMode(s.handle, SANE_FALSE);
    }
}

// Ends the pass of a started scan (the manager's, also once it is no longer the current one).
void EndScan(TManager* m) {
    TSource& s = m->source;
    if (s.started) {
        if (s.begun && !s.endRead) ReadTheRest(m);
        if (!s.endRead) LetReadersEnd(m);
        if (DeviceThreadRuns()) ++sReadersCancelled;
        TLibraryAllocations library;
        m->sane.cancel(s.handle);
    }
    s.started = false;
    s.begun = false;
    s.finished = false;
    s.endRead = false;
    s.rowsDone = 0;
    s.bytesRead = 0;
    s.nextPage = false;
}

void EndScan() {
    EndScan(sManager);
}

// Samples of 16 bits are handed over as 8: the program's pictures hold 8 bits a sample.
int16_t BitsOf(const SANE_Parameters& p) {
    return int16_t(p.depth == 16 ? 8 : p.depth);
}

int16_t SamplesOf(const SANE_Parameters& p) {
    return p.format == SANE_FRAME_RGB ? 3 : 1;
}

// Starts the device's next image (the scan's first, or the feeder's next page) and checks
// what it will deliver; *status is the device's answer to the start.
uint16_t StartImage(SANE_Status* status) {
    TSource& s = sManager->source;
    s.started = true;
    s.finished = false;
    s.endRead = false;
    s.rowsDone = 0;
    s.bytesRead = 0;
    s.nextPage = false;
    {
        TLibraryAllocations library;
        TScanCallName reader;
        *status = sManager->sane.start(s.handle);
    }
    s.begun = *status == SANE_STATUS_GOOD;
    if (*status != SANE_STATUS_GOOD) {
        EndScan();
        return FailFor(*status);
    }
    const SANE_Status got = sManager->sane.getParameters(s.handle, &s.parameters);
    if (got != SANE_STATUS_GOOD) {
        EndScan();
        return FailFor(got);
    }
    const SANE_Parameters& p = s.parameters;
    // One frame of grey or interleaved colour, of a size the program can hold.
    const bool frameKnown =
        (p.format == SANE_FRAME_GRAY || p.format == SANE_FRAME_RGB) && p.last_frame;
    const bool depthKnown = p.depth == 1 || p.depth == 8 || p.depth == 16;
    const int64_t packed = (int64_t(p.pixels_per_line) * SamplesOf(p) * p.depth + 7) / 8;
    if (!frameKnown || !depthKnown || (p.depth == 1 && p.format != SANE_FRAME_GRAY) ||
        p.pixels_per_line < 1 || p.pixels_per_line > kLargestImageSide ||
        p.lines > kLargestImageSide || p.lines == 0 || p.bytes_per_line < packed ||
        p.bytes_per_line > packed + 4096) {
        EndScan();
        return Fail(TWCC_OPERATIONERROR);
    }
    return TWRC_SUCCESS;
}

// Starts the scan when it has not started, or the feeder's next page when one is wanted. A
// feeder found empty then ends the batch: a failure whose condition is success.
uint16_t StartScan() {
    TSource& s = sManager->source;
    if (s.nextPage) {
        SANE_Status status = SANE_STATUS_GOOD;
        const uint16_t started = StartImage(&status);
        if (status == SANE_STATUS_NO_DOCS) sManager->condition = TWCC_SUCCESS;
        return started;
    }
    if (s.started) return TWRC_SUCCESS;
    s.resolution = Resolution();
    s.feeder = ScansFromFeeder();
    SANE_Status status = SANE_STATUS_GOOD;
    return StartImage(&status);
}

// Reads up to `length` bytes of the image; answers the bytes read, or -1 with *status set.
int64_t ReadBytes(uint8_t* into, int64_t length, SANE_Status* status) {
    TSource& s = sManager->source;
    int64_t done = 0;
    while (done < length && !s.endRead) {
        const SANE_Int ask = SANE_Int(std::min<int64_t>(length - done, 1 << 20));
        const int64_t got = ReadOnce(sManager, into + done, ask, status);
        if (got < 0) return -1;
        done += got;
    }
    return done;
}

// The pixels as the negotiated flavour wants them.
void ApplyFlavor(uint8_t* bytes, int64_t length) {
    TSource& s = sManager->source;
    if (s.parameters.format != SANE_FRAME_GRAY) return;
    const uint16_t type = s.parameters.depth == 1 ? TWPT_BW : TWPT_GRAY;
    if (s.flavor == NativeFlavor(type)) return;
    for (int64_t i = 0; i < length; ++i)
        bytes[i] = uint8_t(~bytes[i]);
}

uint16_t ImageInfo(TW_IMAGEINFO* info) {
    const uint16_t started = StartScan();
    if (started != TWRC_SUCCESS) return started;
    const SANE_Parameters& p = sManager->source.parameters;
    std::memset(info, 0, sizeof(*info));
    const int32_t dpi = sManager->source.resolution;
    info->XResolution.Whole = int16_t(dpi);
    info->YResolution.Whole = int16_t(dpi);
    info->ImageWidth = p.pixels_per_line;
    info->ImageLength = p.lines < 0 ? -1 : p.lines;
    info->SamplesPerPixel = SamplesOf(p);
    for (int i = 0; i < info->SamplesPerPixel; ++i)
        info->BitsPerSample[i] = BitsOf(p);
    info->BitsPerPixel = int16_t(info->SamplesPerPixel * BitsOf(p));
    info->Planar = 0;
    info->PixelType = int16_t(p.format == SANE_FRAME_RGB ? TWPT_RGB
                              : p.depth == 1             ? TWPT_BW
                                                         : TWPT_GRAY);
    info->Compression = TWCP_NONE;
    return TWRC_SUCCESS;
}

// A row's length as it is handed over: the device's, or packed 8-bit samples of a 16-bit one.
int64_t HandedRow(const SANE_Parameters& p) {
    return p.depth == 16 ? int64_t(p.pixels_per_line) * SamplesOf(p) : int64_t(p.bytes_per_line);
}

uint16_t SetupMemory(TW_SETUPMEMXFER* setup) {
    const uint16_t started = StartScan();
    if (started != TWRC_SUCCESS) return started;
    const uint32_t row = uint32_t(HandedRow(sManager->source.parameters));
    setup->MinBufSize = row;
    setup->MaxBufSize = std::max(row, kLargestBuffer / row * row);
    setup->Preferred = std::max(row, kPreferredBuffer / row * row);
    return TWRC_SUCCESS;
}

uint16_t MemoryStrip(TW_IMAGEMEMXFER* strip) {
    TSource& s = sManager->source;
    if (!s.started || s.nextPage) return Fail(TWCC_SEQERROR);
    const SANE_Parameters& p = s.parameters;
    const int64_t sent = p.bytes_per_line; // a row as the device sends it
    const int64_t row = HandedRow(p);
    if (!strip->Memory.TheMem || strip->Memory.Length < row) return Fail(TWCC_BADVALUE);
    int64_t rows = int64_t(strip->Memory.Length) / row;
    if (p.lines > 0) rows = std::min<int64_t>(rows, p.lines - s.rowsDone);
    SANE_Status status = SANE_STATUS_GOOD;
    auto* into = static_cast<uint8_t*>(strip->Memory.TheMem);
    int64_t got = 0;
    if (rows > 0 && p.depth == 16) {
        // The wide rows are read into a buffer of their own, of a bounded size.
        rows = std::min<int64_t>(rows, std::max<int64_t>(1, kLargestBuffer / sent));
        s.wide.resize(size_t(rows * sent));
        got = ReadBytes(s.wide.data(), rows * sent, &status);
        for (int64_t r = 0; r < got / sent; ++r)
            NarrowSamples(s.wide.data() + r * sent, size_t(row), into + r * row);
    } else if (rows > 0) {
        got = ReadBytes(into, rows * sent, &status);
    }
    if (got < 0) {
        EndScan();
        return FailFor(status);
    }
    const int64_t whole = got / sent;
    ApplyFlavor(into, whole * row);
    strip->Compression = TWCP_NONE;
    strip->BytesPerRow = uint32_t(row);
    strip->Columns = uint32_t(p.pixels_per_line);
    strip->Rows = uint32_t(whole);
    strip->XOffset = 0;
    strip->YOffset = uint32_t(s.rowsDone);
    strip->BytesWritten = uint32_t(whole * row);
    s.rowsDone += int32_t(whole);
    const bool done = s.finished || (p.lines > 0 && s.rowsDone >= p.lines);
    if (done) s.finished = true;
    return done ? TWRC_XFERDONE : TWRC_SUCCESS;
}

void Put16(uint8_t* at, uint32_t v) {
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}

void Put32(uint8_t* at, uint32_t v) {
    Put16(at, v);
    Put16(at + 2, v >> 16);
}

// The whole image as a device-independent bitmap: the information header, the colour table
// of a grey or line-art image, the rows bottom row first, each padded to four bytes, colours
// in blue, green, red order.
uint16_t NativeImage(void** handle) {
    TSource& s = sManager->source;
    const uint16_t started = StartScan();
    if (started != TWRC_SUCCESS) return started;
    const SANE_Parameters p = s.parameters;
    if (p.lines < 0) {
        EndScan();
        return Fail(TWCC_BADVALUE);
    }
    const int32_t width = p.pixels_per_line;
    const int32_t height = p.lines;
    const int32_t bits = BitsOf(p) * SamplesOf(p);
    const int32_t colours = p.format == SANE_FRAME_RGB ? 0 : 1 << BitsOf(p);
    const int64_t dibRow = (int64_t(width) * bits + 31) / 32 * kDibRowAlign;
    const int64_t table = int64_t(colours) * 4;
    const int64_t total = kInfoHeaderBytes + table + dibRow * height;
    if (total > int64_t(kLargestWholeImage)) {
        EndScan();
        return Fail(TWCC_LOWMEMORY);
    }
    auto* block = static_cast<uint8_t*>(AllocateBlock(size_t(total)));
    if (!block) {
        EndScan();
        return Fail(TWCC_LOWMEMORY);
    }
    std::memset(block, 0, size_t(total));
    const uint32_t perMetre = uint32_t(s.resolution * kInchesPerMetre + 0.5);
    Put32(block, kInfoHeaderBytes);
    Put32(block + 4, uint32_t(width));
    Put32(block + 8, uint32_t(height));
    Put16(block + 12, 1);
    Put16(block + 14, uint32_t(bits));
    Put32(block + 20, uint32_t(dibRow * height));
    Put32(block + 24, perMetre);
    Put32(block + 28, perMetre);
    Put32(block + 32, uint32_t(colours));
    for (int32_t i = 0; i < colours; ++i) {
        // Line art: 0 white, 1 black; grey: 0 black.
        const int32_t level = p.depth == 1 ? (i ? 0 : 255) : i * 255 / (colours - 1);
        uint8_t* entry = block + kInfoHeaderBytes + i * 4;
        entry[0] = entry[1] = entry[2] = uint8_t(level);
    }
    std::vector<uint8_t> row(size_t(p.bytes_per_line));
    uint8_t* pixels = block + kInfoHeaderBytes + table;
    const int64_t packed = (int64_t(width) * bits + 7) / 8;
    for (int32_t y = 0; y < height; ++y) {
        SANE_Status status = SANE_STATUS_GOOD;
        const int64_t got = ReadBytes(row.data(), int64_t(row.size()), &status);
        if (got < 0) {
            FreeBlock(block);
            EndScan();
            return FailFor(status);
        }
        if (got < int64_t(row.size())) break; // a short image keeps its blank rows
        if (p.depth == 16) NarrowSamples(row.data(), size_t(width) * SamplesOf(p), row.data());
        uint8_t* out = pixels + (height - 1 - y) * dibRow;
        if (p.format == SANE_FRAME_RGB) {
            for (int32_t x = 0; x < width; ++x) {
                out[x * 3] = row[size_t(x) * 3 + 2];
                out[x * 3 + 1] = row[size_t(x) * 3 + 1];
                out[x * 3 + 2] = row[size_t(x) * 3];
            }
        } else {
            std::memcpy(out, row.data(), size_t(packed));
        }
    }
    s.finished = true;
    *handle = block;
    return TWRC_XFERDONE;
}

// The rest of an image whose rows are all handed over, up to the device's end of it (a
// device may send a little more than it announced); false when it sends far more or fails.
bool ReadToImageEnd() {
    TSource& s = sManager->source;
    constexpr int64_t kMostLeftOver = 1 << 20;
    uint8_t scratch[4096];
    int64_t read = 0;
    while (!s.endRead && read <= kMostLeftOver) {
        SANE_Status status = SANE_STATUS_GOOD;
        const int64_t got = ReadBytes(scratch, int64_t(sizeof(scratch)), &status);
        if (got < 0) return false;
        read += got;
    }
    return s.endRead;
}

// The end of an image's transfer. From a document feeder, an image handed over whole is
// followed by the feeder's next page while the program wants more images: the count of
// pending images says so (-1: how many is not known). The page is started when the program
// asks for its image, so that a batch given up here (a reset) feeds no further sheet; a
// feeder that has run out by then ends the batch, and a jam fails with the operation's
// condition, the images handed over before it kept. A device that fails or runs on past the
// end of an image fails the batch too: the pages after it were not scanned.
uint16_t EndImage(TW_PENDINGXFERS* pending) {
    TSource& s = sManager->source;
    pending->Count = 0;
    if (s.nextPage) {
        pending->Count = s.pendingImages;
        return TWRC_SUCCESS;
    }
    const bool whole = s.started && s.finished;
    if (whole) ++s.imagesDone;
    const bool wanted = s.transferCount < 0 || s.imagesDone < s.transferCount;
    if (!whole || !s.feeder || !wanted) {
        EndScan();
        return TWRC_SUCCESS;
    }
    if (!ReadToImageEnd()) {
        EndScan();
        return Fail(TWCC_OPERATIONERROR);
    }
    s.nextPage = true;
    s.pendingImages =
        s.transferCount < 0 ? uint16_t(0xFFFF) : uint16_t(s.transferCount - s.imagesDone);
    pending->Count = s.pendingImages;
    return TWRC_SUCCESS;
}

// ---- the triplets ----

uint16_t Identity(uint16_t message, TW_IDENTITY* identity) {
    TManager& m = *sManager;
    TSource& s = m.source;
    switch (message) {
    case MSG_GETFIRST:
    case MSG_GETDEFAULT:
        if (message == MSG_GETFIRST || !m.listed) ListDevices();
        m.nextDevice = 0;
        [[fallthrough]];
    case MSG_GETNEXT:
        if (message == MSG_GETDEFAULT && m.devices.empty()) return Fail(TWCC_NODS);
        if (m.nextDevice >= m.devices.size()) return TWRC_ENDOFLIST;
        *identity = m.devices[m.nextDevice].identity;
        if (message != MSG_GETDEFAULT) ++m.nextDevice;
        return TWRC_SUCCESS;
    case MSG_OPENDS: {
        if (s.open) return Fail(TWCC_MAXCONNECTIONS);
        if (m.devices.empty()) ListDevices();
        const TDevice* found = nullptr;
        identity->ProductName[kStr32Bytes - 1] = 0;
        for (const TDevice& d : m.devices)
            if (!identity->ProductName[0] ||
                std::strcmp(d.identity.ProductName, identity->ProductName) == 0) {
                found = &d;
                break;
            }
        if (!found) return Fail(TWCC_NODS);
        SANE_Handle handle = nullptr;
        SANE_Status opened;
        {
            TLibraryAllocations library;
            opened = m.sane.open(found->name.c_str(), &handle);
        }
        if (opened != SANE_STATUS_GOOD || !handle) return FailFor(opened);
        s = TSource();
        s.open = true;
        s.handle = handle;
        s.identity = found->identity;
        *identity = found->identity;
        ReadModes();
        if (CurrentPixelType() != TWPT_BW) PreferEightBits();
        s.flavor = NativeFlavor(CurrentPixelType());
        return TWRC_SUCCESS;
    }
    case MSG_CLOSEDS:
        if (!s.open) return Fail(TWCC_SEQERROR);
        EndScan();
        m.sane.close(s.handle);
        s = TSource();
        return TWRC_SUCCESS;
    default:
        return Fail(TWCC_BADPROTOCOL);
    }
}

uint16_t SourceCall(uint32_t group, uint16_t argument, uint16_t message, void* data) {
    TSource& s = sManager->source;
    if (!s.open) return Fail(TWCC_BADDEST);
    if (group == DG_CONTROL) {
        switch (argument) {
        case DAT_CAPABILITY:
            return data ? Capability(message, static_cast<TW_CAPABILITY*>(data))
                        : Fail(TWCC_BADVALUE);
        case DAT_USERINTERFACE:
            if (message == MSG_ENABLEDS) {
                if (s.enabled) return Fail(TWCC_SEQERROR);
                s.enabled = true;
                s.pendingMessage = MSG_XFERREADY;
                s.imagesDone = 0;
                return TWRC_SUCCESS;
            }
            if (message == MSG_DISABLEDS) {
                if (!s.enabled) return Fail(TWCC_SEQERROR);
                EndScan();
                s.enabled = false;
                s.pendingMessage = MSG_NULL;
                return TWRC_SUCCESS;
            }
            return Fail(TWCC_BADPROTOCOL);
        case DAT_EVENT: {
            if (message != MSG_PROCESSEVENT || !data) return Fail(TWCC_BADPROTOCOL);
            auto* event = static_cast<TW_EVENT*>(data);
            event->TWMessage = s.pendingMessage;
            if (!s.enabled || s.pendingMessage == MSG_NULL) return TWRC_NOTDSEVENT;
            s.pendingMessage = MSG_NULL;
            return TWRC_DSEVENT;
        }
        case DAT_PENDINGXFERS: {
            if (!data) return Fail(TWCC_BADVALUE);
            auto* pending = static_cast<TW_PENDINGXFERS*>(data);
            if (message == MSG_ENDXFER) return EndImage(pending);
            if (message == MSG_RESET) {
                EndScan();
                pending->Count = 0;
                return TWRC_SUCCESS;
            }
            if (message == MSG_GET) {
                pending->Count = s.nextPage ? s.pendingImages : s.started && !s.finished ? 1 : 0;
                return TWRC_SUCCESS;
            }
            return Fail(TWCC_BADPROTOCOL);
        }
        case DAT_SETUPMEMXFER:
            if (message != MSG_GET || !data) return Fail(TWCC_BADPROTOCOL);
            return SetupMemory(static_cast<TW_SETUPMEMXFER*>(data));
        default:
            return Fail(TWCC_BADPROTOCOL);
        }
    }
    if (group != DG_IMAGE || message != MSG_GET || !data) return Fail(TWCC_BADPROTOCOL);
    if (!s.enabled) return Fail(TWCC_SEQERROR);
    switch (argument) {
    case DAT_IMAGEINFO:
        return ImageInfo(static_cast<TW_IMAGEINFO*>(data));
    case DAT_IMAGEMEMXFER:
        return MemoryStrip(static_cast<TW_IMAGEMEMXFER*>(data));
    case DAT_IMAGENATIVEXFER:
        return NativeImage(static_cast<void**>(data));
    default:
        return Fail(TWCC_BADPROTOCOL);
    }
}

uint16_t ManagerEntry(TW_IDENTITY* origin, TW_IDENTITY* destination, uint32_t group,
                      uint16_t argument, uint16_t message, void* data) {
    if (!sManager || !origin) return TWRC_FAILURE;
    TManager& m = *sManager;
    if (group == DG_CONTROL && argument == DAT_STATUS) {
        if (message != MSG_GET || !data) return Fail(TWCC_BADPROTOCOL);
        auto* status = static_cast<TW_STATUS*>(data);
        status->ConditionCode = m.condition;
        status->Reserved = 0;
        m.condition = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    }
    m.condition = TWCC_SUCCESS;
    if (group == DG_CONTROL && argument == DAT_PARENT) {
        if (message == MSG_OPENDSM) {
            if (m.initialized) return Fail(TWCC_SEQERROR);
            // The network's listing may hold the session up: it is shared, not begun again.
            std::lock_guard<std::mutex> sane(SaneLock());
            std::lock_guard<std::mutex> state(StateLock());
            if (!m.saneUp) {
                SANE_Int version = 0;
                SANE_Status status;
                {
                    TLibraryAllocations library;
                    status = m.sane.init(&version, nullptr);
                }
                if (status != SANE_STATUS_GOOD) return FailFor(status);
                m.saneUp = true;
            }
            ++m.saneUsers;
            m.initialized = true;
            return TWRC_SUCCESS;
        }
        if (message == MSG_CLOSEDSM) {
            if (!m.initialized) return Fail(TWCC_SEQERROR);
            if (m.source.open) {
                std::lock_guard<std::mutex> sane(SaneLock());
                EndScan();
                m.sane.close(m.source.handle);
                m.source = TSource();
            }
            m.devices.clear();
            m.listed = false;
            m.initialized = false;
            // An old listing of the network is made again now, when no session waits for it.
            StartNetworkListing(true);
            // While the network's listing runs, it ends the session; the close does not wait.
            ReleaseSaneSession(&m);
            return TWRC_SUCCESS;
        }
        return Fail(TWCC_BADPROTOCOL);
    }
    if (!m.initialized) return Fail(TWCC_SEQERROR);
    // A walk over the listing in memory calls no SANE: it does not wait for the network's
    // listing, which holds the lock for its whole probe.
    const bool walksListing = group == DG_CONTROL && argument == DAT_IDENTITY &&
                              (message == MSG_GETNEXT || (message == MSG_GETDEFAULT && m.listed));
    std::unique_lock<std::mutex> sane(SaneLock(), std::defer_lock);
    if (!walksListing) sane.lock();
    if (group == DG_CONTROL && argument == DAT_IDENTITY)
        return data ? Identity(message, static_cast<TW_IDENTITY*>(data)) : Fail(TWCC_BADVALUE);
    if (!destination || !m.source.open || destination->Id != m.source.identity.Id)
        return Fail(TWCC_BADDEST);
    return SourceCall(group, argument, message, data);
}

template <typename F>
bool Bind(void* library, const char* name, F* into) {
    *into = reinterpret_cast<F>(dlsym(library, name));
    return *into != nullptr;
}

// A user of the SANE session lets go of it; the last one ends it.
void ReleaseSaneSession(TManager* m) {
    {
        std::lock_guard<std::mutex> state(StateLock());
        if (--m->saneUsers > 0) return;
    }
    // No listing runs now (it is a user while it runs), so the SANE lock is free soon.
    std::lock_guard<std::mutex> sane(SaneLock());
    {
        std::lock_guard<std::mutex> state(StateLock());
        if (m->saneUsers > 0 || !m->saneUp) return;
        m->saneUp = false;
    }
    // The exit joins the backends' threads and unloads them: the state lock, which the
    // listing's thread and the waits take, is not held meanwhile (the SANE lock keeps a new
    // session from beginning before it has ended).
    m->sane.exit();
}

// Gives back a load; the last one ends the session and frees the manager (the library stays
// loaded).
void FreeManager(TManager* m) {
    {
        std::lock_guard<std::mutex> state(StateLock());
        if (--m->loads > 0) return;
        sManager = nullptr;
    }
    std::lock_guard<std::mutex> sane(SaneLock());
    if (m->saneUp) {
        if (m->source.open) {
            EndScan(m);
            m->sane.close(m->source.handle);
        }
        m->sane.exit();
    }
    dlclose(m->library);
    delete m;
}

} // namespace

void* LoadSourceManager(const char* libraryName) {
    {
        std::lock_guard<std::mutex> state(StateLock());
        if (sManager) {
            ++sManager->loads;
            return sManager;
        }
    }
    if (!libraryName || !*libraryName) return nullptr;
    void* library = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    TSaneCalls calls = {};
    const bool bound =
        Bind(library, "sane_init", &calls.init) && Bind(library, "sane_exit", &calls.exit) &&
        Bind(library, "sane_get_devices", &calls.getDevices) &&
        Bind(library, "sane_open", &calls.open) && Bind(library, "sane_close", &calls.close) &&
        Bind(library, "sane_get_option_descriptor", &calls.getOption) &&
        Bind(library, "sane_control_option", &calls.controlOption) &&
        Bind(library, "sane_get_parameters", &calls.getParameters) &&
        Bind(library, "sane_start", &calls.start) && Bind(library, "sane_read", &calls.read) &&
        Bind(library, "sane_cancel", &calls.cancel);
    Bind(library, "sane_set_io_mode", &calls.setIoMode);
    Bind(library, "sane_get_select_fd", &calls.getSelectFd);
    if (!bound) {
        dlclose(library);
        return nullptr;
    }
    // The scanner library is never unloaded once loaded (a library that is not one goes again
    // above): a backend may leave a thread of its own running after the session's exit (the
    // USB access's event thread, blocked in a wait inside the USB library), and that code must
    // stay where the thread returns to; a signal it takes would otherwise end the program in
    // unmapped code. Opened a second time to mark it so, it keeps only the first opening's load.
    if (void* kept = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD | RTLD_NODELETE))
        dlclose(kept);
    auto* made = new TManager();
    made->library = library;
    made->loads = 1;
    made->sane = calls;
    std::lock_guard<std::mutex> state(StateLock());
    sManager = made;
    return made;
}

TAcquisitionEntry SourceManagerEntry(void* manager, int ordinal) {
    if (!manager || manager != sManager || ordinal != kManagerEntryOrdinal) return nullptr;
    return &ManagerEntry;
}

void FreeSourceManager(void* manager) {
    {
        std::lock_guard<std::mutex> state(StateLock());
        if (!manager || manager != sManager) return;
    }
    FreeManager(static_cast<TManager*>(manager));
}

uint32_t SourceListChanges() {
    return sSourceListChanges.load();
}

uint32_t NetworkListingsStarted() {
    return sNetworkListingsStarted.load();
}

uint32_t ReadersCancelled() {
    return sReadersCancelled.load();
}

TImageReads SetImageReadsForTesting(const TImageReads& reads) {
    std::lock_guard<std::mutex> sane(SaneLock());
    std::lock_guard<std::mutex> state(StateLock());
    if (!sManager) return {};
    TSaneCalls& calls = sManager->sane;
    const TImageReads before = {calls.read, calls.setIoMode, calls.getSelectFd};
    calls.read = reads.read;
    calls.setIoMode = reads.setIoMode;
    calls.getSelectFd = reads.getSelectFd;
    return before;
}

TListingClock SetListingClock(TListingClock clock) {
    std::lock_guard<std::mutex> state(StateLock());
    const TListingClock before = sListingClock;
    sListingClock = clock;
    return before;
}

void ResetSourceListing() {
    JoinListingThread();
    std::lock_guard<std::mutex> state(StateLock());
    TNetworkListing& network = Network();
    if (!network.devices.empty()) ++sSourceListChanges;
    network.devices.clear();
    network.started = false;
    network.done = false;
    network.threadFinished = false;
}

bool WaitForSourceListing(uint32_t milliseconds) {
    std::unique_lock<std::mutex> state(StateLock());
    TNetworkListing& network = Network();
    // Ended once its thread has let go of the session and the library too: until then a
    // session's end does not start the next listing.
    return network.ended.wait_for(state, std::chrono::milliseconds(milliseconds), [&] {
        return !network.started || (network.done && network.threadFinished);
    });
}

void NarrowSamples(const uint8_t* wide, size_t samples, uint8_t* into) {
    // In place too: sample i is read before it is written, and never after a later write.
    for (size_t i = 0; i < samples; ++i) {
        uint16_t v;
        std::memcpy(&v, wide + 2 * i, sizeof(v));
        into[i] = uint8_t((uint32_t(v) * 255 + 32767) / 65535);
    }
}

std::string CutText(const std::string& text, size_t most) {
    if (text.size() <= most) return text;
    size_t cut = most;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut; // a continuation byte: the character began before
    return text.substr(0, cut);
}

std::vector<std::string> DeviceProductNames(const std::vector<TDeviceText>& devices) {
    constexpr size_t kRoom = kStr32Bytes - 1;
    auto tagged = [](const std::string& text, const std::string& tag) {
        return CutText(text, kRoom - tag.size()) + tag;
    };
    std::vector<std::string> names;
    std::vector<std::string> wholes;
    for (const TDeviceText& d : devices) {
        // The model with the device's name when both fit, else the name.
        const std::string both = d.model + " (" + d.name + ")";
        const std::string whole = !d.model.empty() && both.size() <= kRoom ? both : d.name;
        wholes.push_back(whole);
        if (whole.size() <= kRoom) {
            names.push_back(whole);
            continue;
        }
        // Names often share a long start (a network scanner's address): the cut one carries a
        // tag of the whole name.
        uint32_t hash = 2166136261u;
        for (const unsigned char c : d.name)
            hash = (hash ^ c) * 16777619u;
        char tag[16];
        std::snprintf(tag, sizeof(tag), " #%06x", unsigned(hash & 0xFFFFFF));
        names.push_back(tagged(whole, tag));
    }
    // What still collides is numbered in the list's order.
    for (size_t i = 0; i < names.size(); ++i)
        for (uint32_t n = 2;
             std::find(names.begin(), names.begin() + long(i), names[i]) != names.begin() + long(i);
             ++n)
            names[i] = tagged(wholes[i], " #" + std::to_string(n));
    return names;
}

void* AllocateBlock(size_t size) {
    if (size > kLargestWholeImage + sizeof(TBlockHeader)) return nullptr;
    auto* header = static_cast<TBlockHeader*>(std::malloc(sizeof(TBlockHeader) + size));
    if (!header) return nullptr;
    header->size = size;
    return header + 1;
}

void FreeBlock(void* block) {
    if (block) std::free(static_cast<TBlockHeader*>(block) - 1);
}

size_t BlockSize(const void* block) {
    return block ? (static_cast<const TBlockHeader*>(block) - 1)->size : 0;
}

} // namespace acquisition
