#include "host/acquisition/image_acquisition.h"
#include "host/tests/acquisition/virtual_scanner.h"
#include "testing/program_process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace acquisition {
namespace {

// The manager over SANE's virtual scanners, opened for the test and closed after it.
class ImageAcquisitionTest : public ::testing::Test {
protected:
    void Open(const std::string& options) {
        scanner.reset(); // one scanner at a time
        scanner = std::make_unique<TVirtualScanner>(options);
        manager = LoadSourceManager(TVirtualScanner::kLibrary);
        ASSERT_NE(manager, nullptr);
        entry = SourceManagerEntry(manager, kManagerEntryOrdinal);
        ASSERT_NE(entry, nullptr);
        std::strcpy(app.ProductName, "tests");
        ASSERT_EQ(Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &window), TWRC_SUCCESS);
    }
    void SetUp() override {
        if (!TVirtualScanner::Available()) GTEST_SKIP() << "SANE is not installed";
    }
    void TearDown() override {
        if (manager) {
            Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &window);
            FreeSourceManager(manager);
        }
        scanner.reset();
    }
    uint16_t Call(TW_IDENTITY* destination, uint32_t group, uint16_t argument, uint16_t message,
                  void* data) {
        return entry(&app, destination, group, argument, message, data);
    }
    uint16_t Condition() {
        TW_STATUS status = {};
        Call(&source, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
        return status.ConditionCode;
    }
    void OpenSource(const char* product) {
        source = {};
        std::strcpy(source.ProductName, product);
        ASSERT_EQ(Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source), TWRC_SUCCESS);
    }
    void SetOne(uint16_t cap, uint16_t value, uint16_t expected = TWRC_SUCCESS) {
        auto* one = static_cast<TW_ONEVALUE*>(AllocateBlock(sizeof(TW_ONEVALUE)));
        *one = {TWTY_UINT16, value};
        TW_CAPABILITY c = {cap, TWON_ONEVALUE, one};
        EXPECT_EQ(Call(&source, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &c), expected) << cap;
        FreeBlock(one);
    }
    // Ends the enabled source's scan half way by that call (a transfer's end, a reset, the
    // source disabled or closed).
    uint16_t EndHalfWay(uint16_t argument, uint16_t message) {
        TW_PENDINGXFERS pending = {};
        TW_USERINTERFACE ui = {0, 0, nullptr};
        void* data = argument == DAT_PENDINGXFERS    ? static_cast<void*>(&pending)
                     : argument == DAT_USERINTERFACE ? static_cast<void*>(&ui)
                                                     : static_cast<void*>(&source);
        return Call(message == MSG_CLOSEDS ? nullptr : &source, DG_CONTROL, argument, message,
                    data);
    }
    void Enable() {
        TW_USERINTERFACE ui = {1, 0, nullptr};
        ASSERT_EQ(Call(&source, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
        TW_EVENT event = {nullptr, MSG_NULL};
        ASSERT_EQ(Call(&source, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_DSEVENT);
        EXPECT_EQ(event.TWMessage, MSG_XFERREADY);
        // Told once.
        EXPECT_EQ(Call(&source, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_NOTDSEVENT);
    }
    // The enabled source's next image as a native bitmap, with its information.
    void NativeImage(TW_IMAGEINFO* info, void** block) {
        *info = {};
        *block = nullptr;
        ASSERT_EQ(Call(&source, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, info), TWRC_SUCCESS);
        ASSERT_EQ(Call(&source, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, block), TWRC_XFERDONE);
        ASSERT_NE(*block, nullptr);
    }
    // The image's info, and its first strip of one row read into the memory (the strip reads
    // into it again when passed on).
    void FirstRowStrip(TW_IMAGEINFO* info, std::vector<uint8_t>* memory, TW_IMAGEMEMXFER* strip) {
        *info = {};
        ASSERT_EQ(Call(&source, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, info), TWRC_SUCCESS);
        memory->assign(size_t(info->ImageWidth), 0);
        *strip = {};
        strip->Memory = {TWMF_APPOWNS | TWMF_POINTER, uint32_t(memory->size()), memory->data()};
        ASSERT_EQ(Call(&source, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, strip), TWRC_SUCCESS);
    }
    // The image in memory strips of at most `buffer` bytes: its rows, packed.
    std::vector<uint8_t> MemoryImage(const TW_IMAGEINFO& info, uint32_t buffer, int* strips) {
        std::vector<uint8_t> image;
        std::vector<uint8_t> memory(buffer);
        *strips = 0;
        for (int guard = 0; guard < 100000; ++guard) {
            TW_IMAGEMEMXFER strip = {};
            strip.Memory = {TWMF_APPOWNS | TWMF_POINTER, buffer, memory.data()};
            const uint16_t rc = Call(&source, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &strip);
            EXPECT_TRUE(rc == TWRC_SUCCESS || rc == TWRC_XFERDONE) << rc;
            if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE) break;
            EXPECT_EQ(strip.XOffset, 0u);
            EXPECT_EQ(strip.Columns, uint32_t(info.ImageWidth));
            EXPECT_EQ(strip.YOffset, uint32_t(image.size() / strip.BytesPerRow));
            image.insert(image.end(), memory.begin(), memory.begin() + strip.BytesWritten);
            ++*strips;
            if (rc == TWRC_XFERDONE) break;
        }
        return image;
    }

    std::unique_ptr<TVirtualScanner> scanner;
    void* manager = nullptr;
    TAcquisitionEntry entry = nullptr;
    TW_IDENTITY app = {};
    TW_IDENTITY source = {};
    void* window = nullptr;
};

TEST(DeviceProductNamesTest, NamesFitAreCutBetweenCharactersAndTellEveryDeviceApart) {
    const std::string net = "airscan:e0:HP OfficeJet Pro 9010 series [";
    struct TCase {
        const char* what;
        std::vector<TDeviceText> devices;
    };
    // An e with an acute accent is two bytes: the cut to make room for a tag falls inside one.
    std::string accented = "pixma:04A91912_x";
    for (int i = 0; i < 9; ++i)
        accented += "\xC3\xA9";
    const TCase cases[] = {
        {"short names", {{"test:0", "frontend-tester"}, {"test:1", "frontend-tester"}}},
        {"long names with one start", {{net + "AB12]", "9010"}, {net + "CD34]", "9010"}}},
        {"a cut inside a character", {{accented + "\xC3\xA9", ""}, {accented + "\xC3\xA8", ""}}},
        {"one device twice", {{net + "AB12]", ""}, {net + "AB12]", ""}, {"x", ""}}},
    };
    auto wholeCharacters = [](const std::string& text) {
        size_t i = 0;
        while (i < text.size()) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            const size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
            if (n == 0 || i + n > text.size()) return false;
            for (size_t k = 1; k < n; ++k)
                if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
            i += n;
        }
        return true;
    };
    for (const TCase& c : cases) {
        const std::vector<std::string> names = DeviceProductNames(c.devices);
        ASSERT_EQ(names.size(), c.devices.size()) << c.what;
        for (size_t i = 0; i < names.size(); ++i) {
            EXPECT_LT(names[i].size(), size_t(kStr32Bytes)) << c.what;
            EXPECT_TRUE(wholeCharacters(names[i])) << c.what << ": " << names[i];
            for (size_t j = 0; j < i; ++j)
                EXPECT_NE(names[i], names[j]) << c.what;
        }
    }
    EXPECT_EQ(DeviceProductNames({{"test:0", "frontend-tester"}}),
              std::vector<std::string>{"frontend-tester (test:0)"});
    // A cut name stays the same whatever other devices are listed before it.
    const std::vector<std::string> alone = DeviceProductNames({{net + "CD34]", ""}});
    const std::vector<std::string> second =
        DeviceProductNames({{net + "AB12]", ""}, {net + "CD34]", ""}});
    EXPECT_EQ(alone[0], second[1]);
}

TEST_F(ImageAcquisitionTest, TheVirtualScannersAreListedByNamesThatTellThemApart) {
    Open("");
    std::vector<std::string> names;
    TW_IDENTITY id = {};
    uint16_t rc = Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &id);
    while (rc == TWRC_SUCCESS) {
        names.push_back(id.ProductName);
        EXPECT_EQ(id.Id, names.size());
        rc = Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &id);
    }
    EXPECT_EQ(rc, TWRC_ENDOFLIST);
    EXPECT_EQ(names,
              (std::vector<std::string>{"frontend-tester (test:0)", "frontend-tester (test:1)"}));
    // The default is the first.
    ASSERT_EQ(Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &id), TWRC_SUCCESS);
    EXPECT_STREQ(id.ProductName, "frontend-tester (test:0)");
}

// The network's scanners are listed once, on a thread of their own, which may still hold
// SANE's session when the program closes its own and lets the library go: the close does not
// wait, the listing ends on its own, and a session after it lists and opens the attached
// scanners as before (the virtual ones are attached: the network adds none).
TEST_F(ImageAcquisitionTest, SessionsBeforeAndAfterTheNetworksListingListTheAttachedScanners) {
    const uint32_t changes = SourceListChanges();
    for (int session = 0; session < 3; ++session) {
        Open("");
        TW_IDENTITY id = {};
        ASSERT_EQ(Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &id), TWRC_SUCCESS)
            << session;
        EXPECT_STREQ(id.ProductName, "frontend-tester (test:0)") << session;
        if (session == 1) {
            OpenSource("frontend-tester (test:1)");
            EXPECT_EQ(Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source), TWRC_SUCCESS);
        }
        EXPECT_EQ(Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &window), TWRC_SUCCESS);
        FreeSourceManager(manager);
        manager = nullptr;
        EXPECT_TRUE(WaitForSourceListing(TVirtualScanner::kListingWaitMs)) << session;
        scanner.reset();
    }
    EXPECT_EQ(SourceListChanges(), changes) << "no scanner of the network joined";
}

// The last manager given back ends the session but leaves the scanner library loaded: a
// backend may leave a thread of its own waiting in the library's code (its USB access's event
// thread), which a signal wakes. (Unloaded, a signal that thread took at the program's end
// crashed it in unmapped code.)
TEST_F(ImageAcquisitionTest, TheScannerLibraryStaysLoadedOnceTheLastManagerIsGivenBack) {
    Open("");
    TW_IDENTITY id = {};
    ASSERT_EQ(Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &id), TWRC_SUCCESS);
    EXPECT_EQ(Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &window), TWRC_SUCCESS);
    FreeSourceManager(manager);
    manager = nullptr;
    ASSERT_TRUE(WaitForSourceListing(TVirtualScanner::kListingWaitMs));
    void* loaded = ::dlopen(TVirtualScanner::kLibrary, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(loaded, nullptr) << "the scanner library was unloaded";
    if (loaded) ::dlclose(loaded);
    // A load after it begins a session of its own as before.
    Open("");
    ASSERT_EQ(Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &id), TWRC_SUCCESS);
    EXPECT_STREQ(id.ProductName, "frontend-tester (test:0)");
}

// A library that is not the scanner library (it lacks its functions) is not taken, and is not
// kept loaded either.
TEST_F(ImageAcquisitionTest, ALibraryThatIsNotTheScannerLibraryIsUnloadedAgain) {
    constexpr char kOther[] = "libgdbm.so.6";
    if (void* loaded = ::dlopen(kOther, RTLD_NOW | RTLD_NOLOAD)) {
        ::dlclose(loaded);
        GTEST_SKIP() << kOther << " is loaded already";
    }
    void* present = ::dlopen(kOther, RTLD_NOW | RTLD_LOCAL);
    if (!present) GTEST_SKIP() << "no " << kOther << " on this system";
    ::dlclose(present);
    ASSERT_EQ(::dlopen(kOther, RTLD_NOW | RTLD_NOLOAD), nullptr);
    // No listing of an earlier test holds a manager, which a load would be given.
    ASSERT_TRUE(WaitForSourceListing(TVirtualScanner::kListingWaitMs));
    EXPECT_EQ(LoadSourceManager(kOther), nullptr);
    void* kept = ::dlopen(kOther, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(kept, nullptr) << kOther << " stayed loaded";
    if (kept) ::dlclose(kept);
}

// The clock of the listing's age in the test below: the steady clock, moved on.
std::chrono::seconds sClockAhead{0};
std::chrono::steady_clock::time_point AheadClock() {
    return std::chrono::steady_clock::now() + sClockAhead;
}

// The network is listed at the first listing of the devices; the end of a session lists it
// again only once that listing is five minutes old, and a session that listed nothing starts
// no listing at its end.
TEST_F(ImageAcquisitionTest, TheNetworkIsListedAgainAtTheEndOfASessionOnlyOnceItsListingIsOld) {
    sClockAhead = std::chrono::seconds(0);
    const TListingClock before = SetListingClock(&AheadClock);
    // One set of virtual scanners for every session (a new one forgets the listings).
    scanner.reset();
    scanner = std::make_unique<TVirtualScanner>();
    const auto session = [&](bool list) {
        manager = LoadSourceManager(TVirtualScanner::kLibrary);
        ASSERT_NE(manager, nullptr);
        entry = SourceManagerEntry(manager, kManagerEntryOrdinal);
        ASSERT_EQ(Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &window), TWRC_SUCCESS);
        if (list) {
            TW_IDENTITY id = {};
            EXPECT_EQ(Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &id), TWRC_SUCCESS);
        }
        EXPECT_EQ(Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &window), TWRC_SUCCESS);
        FreeSourceManager(manager);
        manager = nullptr;
        EXPECT_TRUE(WaitForSourceListing(TVirtualScanner::kListingWaitMs));
    };
    const uint32_t started = NetworkListingsStarted();
    session(false);
    EXPECT_EQ(NetworkListingsStarted(), started) << "nothing was listed";
    session(true);
    EXPECT_EQ(NetworkListingsStarted(), started + 1) << "the first listing";
    session(true);
    EXPECT_EQ(NetworkListingsStarted(), started + 1) << "a young listing is kept";
    sClockAhead = std::chrono::seconds(299);
    session(false);
    EXPECT_EQ(NetworkListingsStarted(), started + 1) << "not yet five minutes old";
    sClockAhead = std::chrono::seconds(301);
    session(false);
    EXPECT_EQ(NetworkListingsStarted(), started + 2) << "an old listing is made again";
    SetListingClock(before);
    sClockAhead = std::chrono::seconds(0);
}

TEST_F(ImageAcquisitionTest, AColourImageComesInStripsOfWholeRowsUntilItIsDone) {
    Open("");
    OpenSource("frontend-tester (test:1)");
    EXPECT_EQ(source.Id, 2u);
    // The scan modes are offered as pixel types; colour is chosen.
    TW_CAPABILITY types = {ICAP_PIXELTYPE, 0, nullptr};
    ASSERT_EQ(Call(&source, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &types), TWRC_SUCCESS);
    ASSERT_EQ(types.ConType, TWON_ENUMERATION);
    const auto* e = static_cast<const TW_ENUMERATION*>(types.hContainer);
    std::vector<uint16_t> offered(e->NumItems);
    std::memcpy(offered.data(), e->ItemList, offered.size() * 2);
    FreeBlock(types.hContainer);
    EXPECT_EQ(offered, (std::vector<uint16_t>{TWPT_GRAY, TWPT_RGB}));
    SetOne(ICAP_PIXELTYPE, TWPT_RGB);
    SetOne(ICAP_XFERMECH, TWSX_MEMORY);
    SetOne(ICAP_XFERMECH, TWSX_FILE, TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BADVALUE);
    SetOne(ICAP_BITORDER, TWBO_LSBFIRST, TWRC_FAILURE);
    Enable();

    TW_IMAGEINFO info = {};
    ASSERT_EQ(Call(&source, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
    EXPECT_EQ(info.PixelType, TWPT_RGB);
    EXPECT_EQ(info.SamplesPerPixel, 3);
    EXPECT_EQ(info.BitsPerSample[0], 8);
    EXPECT_EQ(info.BitsPerPixel, 24);
    EXPECT_EQ(info.XResolution.Whole, 50);
    // 20 by 10 mm at 50 dpi.
    EXPECT_NEAR(info.ImageWidth, 39, 1);
    EXPECT_NEAR(info.ImageLength, 19, 1);
    TW_SETUPMEMXFER setup = {};
    ASSERT_EQ(Call(&source, DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_SUCCESS);
    EXPECT_EQ(setup.MinBufSize, uint32_t(info.ImageWidth * 3));
    int strips = 0;
    // Room for two and a half rows: strips of two rows each.
    const std::vector<uint8_t> image = MemoryImage(info, setup.MinBufSize * 5 / 2, &strips);
    EXPECT_EQ(image.size(), size_t(info.ImageWidth) * 3 * size_t(info.ImageLength));
    EXPECT_EQ(strips, (info.ImageLength + 1) / 2);
    TW_PENDINGXFERS pending = {};
    ASSERT_EQ(Call(&source, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 0);
    TW_USERINTERFACE ui = {};
    EXPECT_EQ(Call(&source, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
    EXPECT_EQ(Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source), TWRC_SUCCESS);
}

TEST_F(ImageAcquisitionTest, TheNegotiatedPixelFlavourDecidesWhichValueIsBlack) {
    struct TCase {
        uint16_t flavor;
        uint8_t black;
    };
    for (const TCase c : {TCase{TWPF_CHOCOLATE, 0}, TCase{TWPF_VANILLA, 255}}) {
        Open("test-picture \"Solid black\"");
        OpenSource("frontend-tester (test:0)");
        SetOne(ICAP_PIXELFLAVOR, c.flavor);
        Enable();
        TW_IMAGEINFO info = {};
        ASSERT_EQ(Call(&source, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
        int strips = 0;
        const std::vector<uint8_t> image = MemoryImage(info, 4096, &strips);
        ASSERT_FALSE(image.empty());
        for (const uint8_t v : image)
            ASSERT_EQ(v, c.black) << c.flavor;
        TearDown();
        manager = nullptr;
    }
}

TEST_F(ImageAcquisitionTest, ANativeTransferIsABottomUpBitmapWithItsGreyTable) {
    Open("");
    OpenSource("");
    SetOne(ICAP_XFERMECH, TWSX_NATIVE);
    Enable();
    TW_IMAGEINFO info;
    void* block;
    ASSERT_NO_FATAL_FAILURE(NativeImage(&info, &block));
    const auto* bytes = static_cast<const uint8_t*>(block);
    auto le32 = [&](int at) {
        uint32_t v;
        std::memcpy(&v, bytes + at, 4);
        return v;
    };
    EXPECT_EQ(le32(0), 40u);
    EXPECT_EQ(le32(4), uint32_t(info.ImageWidth));
    EXPECT_EQ(le32(8), uint32_t(info.ImageLength));
    EXPECT_EQ(bytes[14], 8);
    EXPECT_EQ(le32(32), 256u);
    const size_t row = (size_t(info.ImageWidth) + 3) / 4 * 4;
    EXPECT_EQ(BlockSize(block), 40 + 1024 + row * size_t(info.ImageLength));
    // The grey ramp: entry 255 is white.
    EXPECT_EQ(bytes[40 + 255 * 4], 255);
    FreeBlock(block);
}

// A scan from a document feeder hands over its pages one after the other, as many as the
// program asks for (the virtual feeder holds ten); from the glass one image is all. A feeder
// that runs out while more are wanted says so when the next image is asked for: a failure
// whose condition is success.
TEST_F(ImageAcquisitionTest, AFeedersPagesAreImagesOfOneScanUntilItRunsOut) {
    struct TCase {
        bool feeder;
        int16_t wanted; // CAP_XFERCOUNT: -1 any number
        int images;
        uint16_t mechanism;
        bool runsOut; // the batch ends at a feeder found empty
    };
    const TCase cases[] = {
        {true, -1, 10, TWSX_MEMORY, true},
        {true, 3, 3, TWSX_MEMORY, false},
        {true, -1, 10, TWSX_NATIVE, true},
        {false, -1, 1, TWSX_MEMORY, false},
    };
    for (const TCase& c : cases) {
        Open("");
        OpenSource("frontend-tester (test:0)");
        SetOne(CAP_FEEDERENABLED, c.feeder);
        TW_CAPABILITY feeder = {CAP_FEEDERENABLED, 0, nullptr};
        ASSERT_EQ(Call(&source, DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &feeder), TWRC_SUCCESS);
        EXPECT_EQ(static_cast<const TW_ONEVALUE*>(feeder.hContainer)->Item, uint32_t(c.feeder));
        FreeBlock(feeder.hContainer);
        auto* one = static_cast<TW_ONEVALUE*>(AllocateBlock(sizeof(TW_ONEVALUE)));
        *one = {TWTY_INT16, uint32_t(uint16_t(c.wanted))};
        TW_CAPABILITY count = {CAP_XFERCOUNT, TWON_ONEVALUE, one};
        EXPECT_EQ(Call(&source, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &count), TWRC_SUCCESS);
        FreeBlock(one);
        SetOne(ICAP_XFERMECH, c.mechanism);
        Enable();
        int images = 0;
        bool ranOut = false;
        for (TW_PENDINGXFERS pending = {1, 0}; pending.Count != 0 && images < 20;) {
            TW_IMAGEINFO info = {};
            const uint16_t rc = Call(&source, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info);
            if (images > 0 && rc == TWRC_FAILURE && Condition() == TWCC_SUCCESS) {
                ranOut = true;
                break;
            }
            ASSERT_EQ(rc, TWRC_SUCCESS) << c.feeder << " " << images;
            if (c.mechanism == TWSX_MEMORY) {
                int strips = 0;
                const std::vector<uint8_t> image = MemoryImage(info, 4096, &strips);
                EXPECT_EQ(image.size(), size_t(info.ImageWidth) * size_t(info.ImageLength))
                    << c.feeder << " " << images;
            } else {
                void* block = nullptr;
                EXPECT_EQ(Call(&source, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &block),
                          TWRC_XFERDONE);
                EXPECT_NE(block, nullptr);
                FreeBlock(block);
            }
            ++images;
            ASSERT_EQ(Call(&source, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending),
                      TWRC_SUCCESS)
                << c.feeder << " " << images;
            if (pending.Count != 0 && c.wanted > 0) {
                EXPECT_EQ(pending.Count, c.wanted - images);
            }
        }
        EXPECT_EQ(images, c.images) << c.feeder << " " << c.wanted << " " << c.mechanism;
        EXPECT_EQ(ranOut, c.runsOut) << c.feeder << " " << c.wanted << " " << c.mechanism;
        TearDown();
        manager = nullptr;
    }
}

// A scan given up before its image is whole ends there, whatever the feeder holds.
TEST_F(ImageAcquisitionTest, AnImageLeftHalfWayEndsTheFeedersScan) {
    Open("");
    OpenSource("");
    SetOne(CAP_FEEDERENABLED, 1);
    Enable();
    TW_IMAGEINFO info;
    std::vector<uint8_t> memory;
    TW_IMAGEMEMXFER strip;
    ASSERT_NO_FATAL_FAILURE(FirstRowStrip(&info, &memory, &strip));
    TW_PENDINGXFERS pending = {};
    ASSERT_EQ(Call(&source, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 0);
    EXPECT_EQ(Call(&source, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &strip), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
}

// A batch given up after a whole page (its delivery failed, or the user cancelled) feeds no
// further sheet: the next batch of the same feeder starts at the page after the one read.
TEST_F(ImageAcquisitionTest, ABatchGivenUpAfterAWholePageFeedsNoFurtherSheet) {
    Open("");
    OpenSource("frontend-tester (test:0)");
    SetOne(CAP_FEEDERENABLED, 1);
    SetOne(ICAP_XFERMECH, TWSX_NATIVE);
    Enable();
    TW_IMAGEINFO info;
    void* block;
    ASSERT_NO_FATAL_FAILURE(NativeImage(&info, &block));
    FreeBlock(block);
    // Given up as the program gives up a transfer: its end, then the reset of the rest.
    TW_PENDINGXFERS pending = {};
    ASSERT_EQ(Call(&source, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 0xFFFF) << "how many pages follow is not known";
    ASSERT_EQ(Call(&source, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 0);
    TW_USERINTERFACE ui = {0, 0, nullptr};
    ASSERT_EQ(Call(&source, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
    // The rest of the feeder's ten pages.
    Enable();
    int images = 0;
    for (pending.Count = 1; pending.Count != 0 && images < 20;) {
        if (Call(&source, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info) != TWRC_SUCCESS) break;
        ASSERT_EQ(Call(&source, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &block), TWRC_XFERDONE);
        FreeBlock(block);
        ++images;
        ASSERT_EQ(Call(&source, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    }
    EXPECT_EQ(images, 9);
}

// The threads of the process that bear the name of a device's threads made in a scan (the
// calling thread, which bears it while it calls the device, not counted).
int ScanThreads() {
    int found = 0;
    for (const int thread : ProcessThreads(::getpid()))
        found += thread != ::gettid() && ProcessThreadName(::getpid(), thread) == "vorlano-scan";
    return found;
}

// The device's reader is told from the program's threads by the name it inherits from the
// call that made it (the calling thread bears it only meanwhile), and ends by itself once the
// whole image is read: the last strip handed over may come while the reader, which has sent
// it, is still on its way out, so the test waits for it to go.
TEST_F(ImageAcquisitionTest, TheDevicesReaderHasEndedOnceTheImageIsReadAndTheCallerKeepsItsName) {
    Open("");
    OpenSource("frontend-tester (test:0)");
    Enable();
    char own[16] = {};
    ASSERT_EQ(::pthread_getname_np(::pthread_self(), own, sizeof(own)), 0);
    TW_IMAGEINFO info;
    std::vector<uint8_t> memory;
    TW_IMAGEMEMXFER strip;
    ASSERT_NO_FATAL_FAILURE(FirstRowStrip(&info, &memory, &strip));
    EXPECT_LE(ScanThreads(), 1) << "only the reader bears the name";
    char now[16] = {};
    ASSERT_EQ(::pthread_getname_np(::pthread_self(), now, sizeof(now)), 0);
    EXPECT_STREQ(now, own);
    uint16_t rc = TWRC_SUCCESS;
    for (int guard = 0; rc == TWRC_SUCCESS && guard < 100000; ++guard)
        rc = Call(&source, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &strip);
    ASSERT_EQ(rc, TWRC_XFERDONE);
    // The reader ends by itself once it has sent the image, before the transfer's end, which
    // cancels one that still runs (and so would end it whether or not it ends by itself).
    for (int i = 0; i < 10000 && ScanThreads() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(ScanThreads(), 0) << "the reader ends by itself once it has sent the image";
    TW_PENDINGXFERS pending = {};
    EXPECT_EQ(Call(&source, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    EXPECT_EQ(ScanThreads(), 0) << "no reader outlives the pass";
}

// The device's reads, watched: whether the read that took the image's last bytes was made while
// the device's reader still ran. A device ends its pass in that read (the test backend does),
// which cancels a reader that still runs at any instruction, also on its way out through the
// thread library and the loader, whose lock it may then hold for good.
struct TWatchedReads {
    static inline SANE_Status (*device)(SANE_Handle, SANE_Byte*, SANE_Int, SANE_Int*) = nullptr;
    static inline int64_t left = 0;
    static inline bool lastReadWhileReaderRan = false;
    static SANE_Status Read(SANE_Handle handle, SANE_Byte* into, SANE_Int most, SANE_Int* got) {
        const bool ran = ScanThreads() > 0;
        const SANE_Status status = device(handle, into, most, got);
        if (status == SANE_STATUS_GOOD && *got > 0 && left > 0) {
            left -= *got;
            if (left <= 0 && ran) lastReadWhileReaderRan = true;
        }
        return status;
    }
};

// The read that takes an image's last bytes waits until the device's reader has ended: the
// reader here pauses before it writes, so that it still runs when a read that could take the
// whole image is made (a strip of it all). Whether the image comes whole or in a strip, and
// whether the reads wait.
TEST_F(ImageAcquisitionTest, TheImagesLastBytesAreReadOnlyOnceTheDevicesReaderHasEnded) {
    for (const char* device : {"", "non-blocking true"}) {
        for (const bool native : {true, false}) {
            Open(std::string("read-delay true\nread-delay-duration 100000\n") + device);
            OpenSource("frontend-tester (test:0)");
            Enable();
            TW_IMAGEINFO info = {};
            ASSERT_EQ(Call(&source, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
            TWatchedReads::left = int64_t(info.ImageWidth) * info.ImageLength;
            TWatchedReads::lastReadWhileReaderRan = false;
            const TImageReads own =
                SetImageReadsForTesting({&TWatchedReads::Read, nullptr, nullptr});
            TWatchedReads::device = own.read;
            SetImageReadsForTesting({&TWatchedReads::Read, own.setIoMode, own.getSelectFd});
            void* block = nullptr;
            std::vector<uint8_t> memory(static_cast<size_t>(TWatchedReads::left));
            TW_IMAGEMEMXFER strip = {};
            strip.Memory = {TWMF_APPOWNS | TWMF_POINTER, uint32_t(memory.size()), memory.data()};
            const uint16_t rc = native
                                    ? Call(&source, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &block)
                                    : Call(&source, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &strip);
            SetImageReadsForTesting(own);
            EXPECT_EQ(rc, TWRC_XFERDONE) << device << " " << native;
            if (block) FreeBlock(block);
            EXPECT_EQ(TWatchedReads::left, 0) << device << " " << native;
            EXPECT_FALSE(TWatchedReads::lastReadWhileReaderRan) << device << " " << native;
            TW_PENDINGXFERS pending = {};
            EXPECT_EQ(Call(&source, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending),
                      TWRC_SUCCESS);
            EXPECT_EQ(ScanThreads(), 0) << device << " " << native;
            TearDown();
            manager = nullptr;
        }
    }
}

// A scan ended half way (its transfer ended, the scan reset, the source disabled or closed)
// lets the device's reader send the rest and end by itself before the pass ends: the device's
// cancel, which would end a reader that still runs at any instruction, finds none. The image
// is far larger than what the reader can send ahead, so that it still runs half way. The rest
// is read without waiting on the device: on its descriptor, also with reads that do not wait.
TEST_F(ImageAcquisitionTest, AScanEndedHalfWayLetsTheDevicesReaderEndByItself) {
    const uint16_t ends[][2] = {{DAT_PENDINGXFERS, MSG_ENDXFER},
                                {DAT_PENDINGXFERS, MSG_RESET},
                                {DAT_USERINTERFACE, MSG_DISABLEDS},
                                {DAT_IDENTITY, MSG_CLOSEDS}};
    for (const char* device : {"select-fd true", "select-fd true\nnon-blocking true"}) {
        for (const auto& e : ends) {
            Open(std::string("resolution 300\nbr_x 100.0\nbr_y 100.0\n") + device);
            OpenSource("frontend-tester (test:0)");
            Enable();
            TW_IMAGEINFO info;
            std::vector<uint8_t> memory;
            TW_IMAGEMEMXFER strip;
            ASSERT_NO_FATAL_FAILURE(FirstRowStrip(&info, &memory, &strip));
            ASSERT_GT(int64_t(info.ImageWidth) * info.ImageLength, 1 << 20)
                << info.ImageWidth << " x " << info.ImageLength;
            const uint32_t cancelled = ReadersCancelled();
            EXPECT_EQ(EndHalfWay(e[0], e[1]), TWRC_SUCCESS) << e[1] << " " << device;
            EXPECT_EQ(ReadersCancelled(), cancelled) << e[1] << " " << device;
            EXPECT_EQ(ScanThreads(), 0) << e[1] << " " << device;
            TearDown();
            manager = nullptr;
        }
    }
}

// A device that stalls in the middle of an image: a read that waits blocks (here for a while,
// noted), one that does not wait finds nothing, and its descriptor never has bytes.
struct TStalledDevice {
    static inline std::atomic<bool> waited{false};
    static inline std::atomic<bool> noWait{false};
    static inline SANE_Status ioMode = SANE_STATUS_UNSUPPORTED;
    static inline int descriptor = -1;
    static SANE_Status Read(SANE_Handle, SANE_Byte*, SANE_Int, SANE_Int* got) {
        *got = 0;
        if (!noWait) {
            waited = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return SANE_STATUS_GOOD;
    }
    static SANE_Status SetIoMode(SANE_Handle, SANE_Bool off) {
        if (ioMode == SANE_STATUS_GOOD) noWait = off == SANE_TRUE;
        return ioMode;
    }
    static SANE_Status SelectFd(SANE_Handle, SANE_Int* fd) {
        *fd = descriptor;
        return descriptor >= 0 ? SANE_STATUS_GOOD : SANE_STATUS_UNSUPPORTED;
    }
};

// Ending a scan whose device has stalled half way never waits in a read of the device (the
// program's Cancel would hang with it): the rest is waited for on the device's descriptor, or
// read without waiting, for a few seconds at most; a device that offers neither is cancelled
// at once, as before. Its reads wait again after the end.
TEST_F(ImageAcquisitionTest, AScanEndedHalfWayNeverWaitsInAReadOfAStalledDevice) {
    int never[2] = {-1, -1};
    ASSERT_EQ(::pipe(never), 0);
    struct TCase {
        int descriptor;
        SANE_Status ioMode;
    } cases[] = {{never[0], SANE_STATUS_UNSUPPORTED},
                 {-1, SANE_STATUS_GOOD},
                 {never[0], SANE_STATUS_GOOD},
                 {-1, SANE_STATUS_UNSUPPORTED}};
    for (const TCase& c : cases) {
        Open("");
        OpenSource("frontend-tester (test:0)");
        Enable();
        TW_IMAGEINFO info;
        std::vector<uint8_t> memory;
        TW_IMAGEMEMXFER strip;
        ASSERT_NO_FATAL_FAILURE(FirstRowStrip(&info, &memory, &strip));
        // The small image's reader has sent it all and gone: the device's cancel ends no
        // reader mid-run here.
        for (int i = 0; i < 10000 && ScanThreads() != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(ScanThreads(), 0);
        TStalledDevice::waited = false;
        TStalledDevice::noWait = false;
        TStalledDevice::ioMode = c.ioMode;
        TStalledDevice::descriptor = c.descriptor;
        const TImageReads own = SetImageReadsForTesting(
            {&TStalledDevice::Read, &TStalledDevice::SetIoMode, &TStalledDevice::SelectFd});
        EXPECT_EQ(EndHalfWay(DAT_PENDINGXFERS, MSG_ENDXFER), TWRC_SUCCESS);
        SetImageReadsForTesting(own);
        EXPECT_FALSE(TStalledDevice::waited) << c.descriptor << " " << c.ioMode;
        EXPECT_FALSE(TStalledDevice::noWait) << c.descriptor << " " << c.ioMode;
        TearDown();
        manager = nullptr;
    }
    ::close(never[0]);
    ::close(never[1]);
}

TEST(NarrowSamplesTest, SixteenBitSamplesBecomeTheNearestEightBitOnesAlsoInPlace) {
    const std::vector<uint16_t> wide = {0, 128, 129, 257, 0x7FFF, 0x8000, 0xFEFF, 0xFFFF};
    const std::vector<uint8_t> expected = {0, 0, 1, 1, 127, 128, 254, 255};
    std::vector<uint8_t> bytes(wide.size() * 2);
    std::memcpy(bytes.data(), wide.data(), bytes.size());
    std::vector<uint8_t> apart(wide.size());
    NarrowSamples(bytes.data(), wide.size(), apart.data());
    EXPECT_EQ(apart, expected);
    NarrowSamples(bytes.data(), wide.size(), bytes.data());
    bytes.resize(wide.size());
    EXPECT_EQ(bytes, expected);
}

TEST_F(ImageAcquisitionTest, CallsOutOfOrderFailWithTheirConditionCodes) {
    EXPECT_EQ(LoadSourceManager("libnothing-such-vorlano.so"), nullptr);
    Open("");
    struct TCase {
        uint32_t group;
        uint16_t argument;
        uint16_t message;
        uint16_t condition;
    };
    TW_IDENTITY missing = {};
    std::strcpy(missing.ProductName, "no such scanner");
    EXPECT_EQ(Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &missing), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_NODS);
    OpenSource("frontend-tester (test:0)");
    TW_IDENTITY second = {};
    EXPECT_EQ(Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &second), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_MAXCONNECTIONS);
    // Images only from an enabled source; no file transfers; unknown capabilities.
    TW_IMAGEINFO info = {};
    EXPECT_EQ(Call(&source, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    TW_CAPABILITY unknown = {0x1234, 0, nullptr};
    EXPECT_EQ(Call(&source, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &unknown), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BADCAP);
    TW_SETUPFILEXFER file = {};
    EXPECT_EQ(Call(&source, DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &file), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BADPROTOCOL);
    TW_IDENTITY stranger = source;
    stranger.Id = 99;
    EXPECT_EQ(Call(&stranger, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BADDEST);
    // A second manager open is out of order.
    EXPECT_EQ(Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &window), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
}

} // namespace
} // namespace acquisition
