// Image acquisition: the source manager through which the program lists and drives scanners and
// cameras, standing on SANE (Debian's scanner library, loaded at run time so that the program
// starts without it). The manager answers the acquisition protocol's triplets: it lists SANE's
// devices as sources, negotiates the few capabilities a SANE device has (its scan mode as the
// pixel type, the transfer mechanism, the pixel flavour), and hands the scanned image over in
// memory strips or whole as a device-independent bitmap. SANE devices show no window of their
// own: an enabled source is ready to transfer at once, and says so at the next event it is
// offered.
#pragma once

#include "host/acquisition/acquisition_protocol.h"

#include <sane/sane.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace acquisition {

// The entry's ordinal.
constexpr int kManagerEntryOrdinal = 1;
// The largest side of an image the manager hands over, and the largest bitmap it makes whole.
constexpr int32_t kLargestImageSide = 0x7FFF;
constexpr size_t kLargestWholeImage = size_t(256) << 20;

// Loads the manager that stands on the scanner library of that file name (for example
// "libsane.so.1"); null when the library or one of its functions is missing. Loads are
// counted: every one is given back with FreeSourceManager, the last of which ends the library's
// session but leaves the library loaded (a backend's thread may still run in it).
void* LoadSourceManager(const char* libraryName);
// The manager's entry by ordinal, null for another ordinal or no manager.
TAcquisitionEntry SourceManagerEntry(void* manager, int ordinal);
void FreeSourceManager(void* manager);

// The attached devices are listed at once; those on the network (whose listing probes the
// network for seconds) are listed on a thread of their own, which the first listing starts,
// and join every listing after it has ended; the end of a session lists them again once that
// listing is a few minutes old. A count that grows when a listing of the network ends with
// other devices than the one before it.
uint32_t SourceListChanges();
// The name that the network listing's thread bears (what a look at the process's threads sees).
constexpr char kNetworkListingThreadName[] = "vorlano-netlist";
// How many listings of the network have started in the process.
uint32_t NetworkListingsStarted();
// How many scans' passes ended while the device's reader still ran, which the device's cancel
// then ends at any instruction (perhaps holding a lock of the process's for good): only a
// device that does not send the rest of an image left half way within a few seconds, or whose
// reads can neither be waited for on a descriptor nor made not to wait.
uint32_t ReadersCancelled();
// For the tests: the scanner library's calls that read an image (its read, its switch to reads
// that do not wait, its descriptor that tells when a read has bytes), in place of the loaded
// manager's, so that a test can stand for a device that stalls. Answers the ones before; with
// no manager loaded, nulls and nothing changes.
struct TImageReads {
    SANE_Status (*read)(SANE_Handle, SANE_Byte*, SANE_Int, SANE_Int*) = nullptr;
    SANE_Status (*setIoMode)(SANE_Handle, SANE_Bool) = nullptr;
    SANE_Status (*getSelectFd)(SANE_Handle, SANE_Int*) = nullptr;
};
TImageReads SetImageReadsForTesting(const TImageReads& reads);

// The clock a listing's age is measured by: null is the steady clock. Answers the one before.
using TListingClock = std::chrono::steady_clock::time_point (*)();
TListingClock SetListingClock(TListingClock clock);
// Waits at most that long for a network listing that runs to end, its thread having let go of
// the session and the library; false when it still runs.
bool WaitForSourceListing(uint32_t milliseconds);
// Waits for a network listing that runs to end and forgets what the listings found, so that
// the next listing probes the network anew (a test's own scanners; the program's end, after
// which no listing's thread runs).
void ResetSourceListing();

// A device as the scanner library describes it: its full name and its model.
struct TDeviceText {
    std::string name;
    std::string model;
};
// The product names the manager lists these devices by, in their order: each fits the
// identity's name field, is cut only between characters, and differs from every other, so that
// a name always opens the device it was listed for. A name that must be cut carries a tag of
// the device's full name, which stays the same from one run to the next.
std::vector<std::string> DeviceProductNames(const std::vector<TDeviceText>& devices);
// The leading part of the UTF-8 text that fits in `most` bytes, cut between characters.
std::string CutText(const std::string& text, size_t most);

// Samples of 16 bits, in the machine's byte order as the scanner library gives them, as 8-bit
// samples (rounded); `into` may be `wide` itself.
void NarrowSamples(const uint8_t* wide, size_t samples, uint8_t* into);

// The memory blocks that the manager and the program hand each other (capability containers,
// whole bitmaps): made by either, freed by the one that receives them.
void* AllocateBlock(size_t size);
void FreeBlock(void* block);
size_t BlockSize(const void* block);

} // namespace acquisition
