// The installed-font enumeration and the font cache: which faces are listed and how they are
// classified, the cache file that a cold start writes and a warm start reads instead of the
// font files, its answers to damaged and other-version files, and the rescan after a font
// change. Over a fontconfig configuration of Debian's DejaVu and URW base 35 fonts (and the
// folders fontconfig itself adds).
#include "core/services/class_factory.h"
#include "runtime/extensions/domain.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/test_domain_list.h"
#include "testing/test_paths.h"
#include "core/streams/file_stream.h"
#include "core/streams/temp_stream.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "extensions/TPX/glyph_names.h"
#include "extensions/TPX/style_match.h"
#include "extensions/TPX/type_faces_list_provider.h"
#include "core/services/atoms.h"
#include "extensions/TPX/win_font_cache.h"
#include "extensions/TPX/win_font_service.h"
#include "extensions/TPX/win_type_face.h"
#include "host/fonts/font_catalog.h"
#include "host/fonts/font_file.h"
#include "host/tests/font_test_support.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/thread.h"
#include "runtime/generic_threads/generic_thread.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <unistd.h>
#include <fstream>
#include <string>
#include <vector>

namespace FontCacheTests {

using namespace TPX;
namespace fs = std::filesystem;

namespace {

HostFonts::TEnumerationFields Fields(uint32_t fontType, uint32_t flags, uint32_t em = 2048,
                                     uint32_t cell = 2400, uint32_t width = 1000) {
    HostFonts::TEnumerationFields f;
    f.faceName = "Face";
    f.fontType = fontType;
    f.faceFlags = flags;
    f.sizeEm = em;
    f.cellHeight = cell;
    f.averageWidth = width;
    f.pitchAndFamily = 0x22;
    f.weight = 400;
    return f;
}

TEST(FontEnumeration, PlausibleMeasuresAtTheirEdges) {
    const struct {
        uint32_t em, cell, width;
        bool plausible;
    } rows[] = {
        {100, 25, 10, true},          {99, 300, 100, false},      {65536, 65536, 65536, true},
        {65537, 65537, 65537, false}, {1000, 250, 100, true},     {1000, 249, 100, false},
        {1000, 3000, 100, true},      {1000, 3001, 100, false},   {1000, 1000, 99, false},
        {1000, 1000, 10000, true},    {1000, 1000, 10001, false}, {1001, 250, 100, true},
        {1003, 250, 100, true},       {1004, 250, 100, false},    {1009, 300, 100, true},
        {1010, 300, 100, false},      {1010, 300, 101, true},     {1020, 300, 101, false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(MetricsArePlausible(r.em, r.cell, r.width), r.plausible)
            << r.em << " " << r.cell << " " << r.width;
}

TEST(FontEnumeration, FacesAreClassifiedByTheirFlags) {
    using namespace HostFonts;
    const struct {
        HostFonts::TEnumerationFields fields;
        int32_t kind;
        int16_t icon;
        int32_t bits;
    } rows[] = {
        {Fields(kFontTypeTrueType, kFaceRegular), 1, 21501, 0},
        {Fields(kFontTypeTrueType, kFaceBold | kFaceItalic | kFaceTrueTypeOpenType), 1, 21503, 3},
        {Fields(kFontTypeDevice, kFacePostScriptOpenType | kFaceItalic), 1, 21503, 2},
        {Fields(kFontTypeDevice, kFaceType1 | kFaceBold, 1000, 1200, 500), 2, 21505, 1},
        {Fields(kFontTypeDevice, kFaceType1 | 0x2 | 0x8, 1000, 1200, 500), 2, 21505, 0x8008},
        // The regular flag wins over every other style flag.
        {Fields(kFontTypeTrueType, kFaceRegular | kFaceBold), 1, 21501, 0},
        // Neither flag: the logical font tells the style.
        {Fields(kFontTypeDevice, kFaceBold), 2, 21505, 0},
    };
    for (const auto& r : rows) {
        const TFaceClass c = ClassifyFace(r.fields);
        EXPECT_EQ(c.kind, r.kind) << r.fields.faceFlags;
        EXPECT_EQ(c.icon, r.icon) << r.fields.faceFlags;
        EXPECT_EQ(c.styleBits, r.bits) << r.fields.faceFlags;
    }
    // A device Type 1 face whose average width is below a tenth of its em: nothing from the
    // measures, the logical font's bold and italic.
    HostFonts::TEnumerationFields device =
        Fields(kFontTypeDevice, kFaceType1 | kFaceRegular, 1000, 1200, 50);
    device.weight = 700;
    device.italic = true;
    const TFaceClass c = ClassifyFace(device);
    EXPECT_EQ(c.kind, 2);
    EXPECT_EQ(c.icon, 21505);
    EXPECT_EQ(c.styleBits, 3);
}

TEST(FontEnumeration, SomeFacesAreNeverListed) {
    using namespace HostFonts;
    EXPECT_TRUE(IsListedFace(Fields(kFontTypeTrueType, kFaceRegular)));
    EXPECT_TRUE(IsListedFace(Fields(kFontTypeDevice, kFaceType1)));
    EXPECT_FALSE(IsListedFace(Fields(0, kFaceRegular))); // raster and vector fonts
    auto oem = Fields(kFontTypeTrueType, kFaceRegular);
    oem.charSet = 255;
    EXPECT_FALSE(IsListedFace(oem));
    auto mac = oem;
    mac.charSet = 77;
    EXPECT_FALSE(IsListedFace(mac));
    auto vertical = Fields(kFontTypeTrueType, kFaceRegular);
    vertical.faceName = "@Face";
    EXPECT_FALSE(IsListedFace(vertical));
}

TEST(FontEnumeration, RecordKeysAndOneRecordPerKey) {
    auto f = Fields(HostFonts::kFontTypeTrueType, HostFonts::kFaceRegular);
    EXPECT_EQ(RecordKeyOf(f), "Face/34/400");
    f.italic = true;
    f.weight = 700;
    EXPECT_EQ(RecordKeyOf(f), "Face/34/700/italic");

    // Two faces differing only in character set give one record.
    std::vector<HostFonts::TFaceRecord> faces(3);
    for (auto& face : faces)
        face.enumeration = Fields(HostFonts::kFontTypeTrueType, HostFonts::kFaceRegular);
    faces[1].enumeration.charSet = 204;
    faces[2].enumeration.faceName = "@Face";
    TWinFontCache cache("");
    cache.EnumerateInstalledFonts(faces);
    ASSERT_EQ(cache.Enumeration().size(), 1u);
    EXPECT_EQ(cache.Enumeration()[0].key, "Face/34/400");
}

TEST(FontEnumeration, TheCacheFileNameIsAPlainName) {
    EXPECT_EQ(FontCacheFileName(u"^0 Font Cache.xml", "vorlano"), "vorlano Font Cache.xml");
    EXPECT_EQ(FontCacheFileName(u"^0 Font Cache.xml", "../up"), ".._up Font Cache.xml");
    EXPECT_EQ(FontCacheFileName(u"a/b\\c\n", ""), "a_b_c_");
    EXPECT_EQ(FontCacheFileName(u"^0", ".."), "");
}

TEST(FontEnumeration, TheNamelessMatchPrefersTheMoreWantedBits) {
    // Members stand for themselves; only their bits are offered.
    auto* regular = reinterpret_cast<XWinTypeFace*>(uintptr_t(0x10));
    auto* bold = reinterpret_cast<XWinTypeFace*>(uintptr_t(0x20));
    auto* italic = reinterpret_cast<XWinTypeFace*>(uintptr_t(0x30));
    auto* boldItalic = reinterpret_cast<XWinTypeFace*>(uintptr_t(0x40));
    const std::vector<std::pair<XWinTypeFace*, int32_t>> family = {
        {regular, 0}, {bold, 1}, {italic, 2}};
    // Bold italic wanted: none has bits beyond it; italic's wanted bits (2) beat bold's (1),
    // whatever the order of offering.
    for (bool reversed : {false, true}) {
        TStyleMatch match(3);
        auto members = family;
        if (reversed) std::reverse(members.begin(), members.end());
        for (const auto& [face, bits] : members)
            EXPECT_FALSE(match.Offer(face, bits));
        EXPECT_EQ(match.Best(), italic);
    }
    const struct {
        int32_t wanted;
        std::vector<std::pair<XWinTypeFace*, int32_t>> members;
        XWinTypeFace* best;
    } rows[] = {
        {0, {{bold, 1}, {regular, 0}, {italic, 2}}, regular},  // no extra bits first
        {1, {{italic, 2}, {boldItalic, 3}}, boldItalic},       // the same extra bit: more wanted
        {2, {{boldItalic, 3}, {bold, 1}}, boldItalic},         // the same extra bit: more wanted
        {1, {{regular, 0}, {bold, 1}, {boldItalic, 3}}, bold}, // exact
        {0, {{boldItalic, 3}, {italic, 2}, {bold, 1}}, bold},  // one extra bit, the smaller
    };
    for (const auto& r : rows) {
        TStyleMatch match(r.wanted);
        for (const auto& [face, bits] : r.members)
            match.Offer(face, bits);
        EXPECT_EQ(match.Best(), r.best) << r.wanted;
    }
}

// The service over DejaVu and URW base 35 (OpenType and Type 1), its cache file in its own
// preferences folder.
class FontCacheTest : public FontTest::TFontFolderTest {
protected:
    void SetUp() override {
        FontTest::TFontFolderTest::SetUp();
        prefs = folder + "/prefs";
        fs::create_directories(prefs);
        conf = folder + "/config/cache-test.conf";
        std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig>\n"
                               "  <dir>/usr/share/fonts/truetype/dejavu</dir>\n"
                               "  <dir>/usr/share/fonts/opentype/urw-base35</dir>\n"
                               "  <dir>/usr/share/fonts/type1/urw-base35</dir>\n"
                               "  <dir prefix=\"xdg\">fonts</dir>\n"
                               "  <cachedir prefix=\"xdg\">fontconfig</cachedir>\n"
                               "</fontconfig>\n";
        ::setenv("FONTCONFIG_FILE", conf.c_str(), 1); // the fixture puts it back
        XWinFontService::SetFontCacheFolder(prefs);
        // The module's resources, which name the cache file.
        const std::string resources = TestBuildPath("program/Resources");
        domains = std::make_unique<TTestDomainList>(resources);
        savedDomain = gOwnDomain;
        gOwnDomain = domains->Add("TPX");
        CDomain::SetResourceFolder(resources);
    }
    void TearDown() override {
        XWinFontService::SetRescanPassObserver(nullptr);
        // Reading a Type 1 face makes the glyph name registry over this test's domain: it goes
        // with the domain, so that no later test finds it.
        XPSStandardEncoding::DestroyInstance();
        CDomain::SetResourceFolder("");
        gOwnDomain = savedDomain;
        domains.reset();
        XWinFontService::SetFontCacheFolder({});
        fs::permissions(prefs, fs::perms::owner_all, fs::perm_options::add);
        FontTest::TFontFolderTest::TearDown();
    }

    TempRef<XWinFontService> Started() {
        TempRef<XWinFontService> service(new XWinFontService);
        service->StartUp();
        return service;
    }

    static std::vector<std::string> FullNames(XWinFontService* service) {
        std::vector<std::string> names;
        for (XWinTypeFace* face : service->TypeFaces()) {
            CStr text;
            face->AsText(&text);
            names.push_back(text.ToUTF8());
        }
        return names;
    }

    std::string CachePath() const { return XWinFontService::FontCachePath(); }

    // The file as python3's plistlib reads it: its version, then each entry's key and whether
    // it holds "Error".
    std::string PlistSummary() {
        std::string out;
        const std::string script = "import plistlib,sys\n"
                                   "d=plistlib.load(open(sys.argv[1],'rb'))\n"
                                   "print(d['Version'])\n"
                                   "for k in sorted(d['TypeFaces']):\n"
                                   "  e=d['TypeFaces'][k]\n"
                                   "  print(k+'|'+('E' if 'Error' in e else '')+('C' if "
                                   "len(e.get('UnicodeCoverage',[]))==4 else ''))\n";
        EXPECT_TRUE(FontTest::RunProgram({"python3", "-c", script, CachePath()}, &out));
        return out;
    }

    std::string prefs;
    std::string conf;
    std::unique_ptr<TTestDomainList> domains;
    CDomain* savedDomain = nullptr;
};

TEST_F(FontCacheTest, AColdStartWritesTheCacheAndAWarmStartReadsNoFontFile) {
    std::vector<std::string> cold;
    size_t faces = 0;
    {
        TempRef<XWinFontService> service = Started();
        cold = FullNames(service.Get());
        faces = service->TypeFaces().size();
        ASSERT_GT(faces, 10u);
        EXPECT_TRUE(std::is_sorted(cold.begin(), cold.end()));
        for (XWinTypeFace* face : service->TypeFaces())
            EXPECT_TRUE(face->CoverageKnown());
    }
    ASSERT_TRUE(fs::exists(CachePath())) << CachePath();
    const std::string summary = PlistSummary();
    EXPECT_EQ(summary.substr(0, 2), "3\n");
    // One entry per face: DejaVu and the OpenType URW fonts are listed with their coverage;
    // the Type 1 fonts are read by their handler too, without an "Error".
    EXPECT_NE(summary.find("DejaVu Sans/2/400|C\n"), std::string::npos) << summary;
    EXPECT_EQ(summary.find("|E"), std::string::npos) << summary;
    // A font installed both as OpenType and as Type 1 has one key: its OpenType face holds it.
    EXPECT_NE(summary.find("Nimbus Roman/2/400|C\n"), std::string::npos) << summary;
    size_t listed = 0;
    for (size_t at = 0; (at = summary.find("|C\n", at)) != std::string::npos; ++at)
        ++listed;
    EXPECT_EQ(listed, faces);

    // Warm: no font file is opened, neither by the enumeration nor by the cache check.
    const uint64_t before = HostFonts::TFontFile::OpenCount();
    {
        TempRef<XWinFontService> warm = Started();
        EXPECT_EQ(HostFonts::TFontFile::OpenCount() - before, 0u);
        EXPECT_EQ(FullNames(warm.Get()), cold);
        for (XWinTypeFace* face : warm->TypeFaces())
            EXPECT_TRUE(face->CoverageKnown());
    }

    // A font new since the last start is the only one read (for its names, then its coverage),
    // and the start after that reads none. The font has no full name in its name table.
    fs::copy_file(FontTest::DataFolder() + "/VorlanoProbe.ttf", fontsFolder + "/VorlanoProbe.ttf");
    for (const bool added : {true, false}) {
        const uint64_t opened = HostFonts::TFontFile::OpenCount();
        TempRef<XWinFontService> service = Started();
        service->WaitForBackgroundWork();
        EXPECT_EQ(service->TypeFaces().size(), faces + 1) << added;
        EXPECT_EQ(HostFonts::TFontFile::OpenCount() - opened, added ? 2u : 0u) << added;
    }
}

TEST_F(FontCacheTest, AFileOfAnotherVersionOrDamagedGivesAnEmptyCache) {
    const std::string path = prefs + "/cache.xml";
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    const struct {
        const char* name;
        std::string text;
        bool read;
        size_t entries;
    } rows[] = {
        {"version 2",
         head + "<dict><key>Version</key><integer>2</integer><key>TypeFaces</key><dict>"
                "<key>A/34/400</key><dict/></dict></dict></plist>",
         false, 0},
        {"version 3",
         head + "<dict><key>Version</key><integer>3</integer><key>TypeFaces</key><dict>"
                "<key>A/34/400</key><dict><key>FullName</key><string>A</string></dict>"
                "</dict></dict></plist>",
         true, 1},
        {"cut off", head + "<dict><key>Version</key><integer>3</integer><key>Type", false, 0},
        {"version as text",
         head + "<dict><key>Version</key><string>3</string><key>TypeFaces</key><dict/></dict>"
                "</plist>",
         false, 0},
        {"faces not a dictionary",
         head + "<dict><key>Version</key><integer>3</integer><key>TypeFaces</key><array/>"
                "</dict></plist>",
         false, 0},
        {"coverage of three, entry of the wrong kind",
         head + "<dict><key>Version</key><integer>3</integer><key>TypeFaces</key><dict>"
                "<key>A/34/400</key><dict><key>UnicodeCoverage</key><array><integer>1</integer>"
                "<integer>2</integer><integer>3</integer></array></dict>"
                "<key>B/34/400</key><string>x</string>"
                "<key>C/34/400</key><dict><key>UnicodeCoverage</key><array><integer>1</integer>"
                "<integer>2</integer><integer>3</integer><real>4</real></array></dict>"
                "<key>D/34/400</key><dict><key>IsBold</key><true/></dict>"
                "</dict></dict></plist>",
         true, 1},
        {"not a list", "\x01\x02garbage", false, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << r.text;
        TWinFontCache cache(path);
        EXPECT_EQ(cache.WasRead(), r.read);
        EXPECT_EQ(cache.EntryCount(), r.entries);
    }
}

TEST_F(FontCacheTest, AFontThatFailsStaysOutAndARemovedFontsEntryGoes) {
    // A face whose file cannot be read gets "Error" and is left out, also on the next start.
    HostFonts::TFaceRecord broken;
    broken.family = "Broken";
    broken.file = folder + "/missing.ttf";
    broken.enumeration = Fields(HostFonts::kFontTypeTrueType, HostFonts::kFaceRegular);
    broken.enumeration.faceName = "Broken";
    HostFonts::TFaceRecord gone = broken;
    gone.enumeration.faceName = "Gone";
    const std::string path = prefs + "/faces.xml";
    {
        TWinFontCache cache(path);
        cache.EnumerateInstalledFonts({broken, gone});
        ASSERT_TRUE(cache.ValidateWithCache(true, nullptr));
        EXPECT_TRUE(cache.Enumeration().empty());
        ASSERT_NE(cache.FindEntry("Broken/34/400"), nullptr);
        EXPECT_TRUE(cache.FindEntry("Broken/34/400")->Has(kCacheError));
        cache.Save();
    }
    {
        TWinFontCache cache(path);
        ASSERT_TRUE(cache.WasRead());
        EXPECT_EQ(cache.EntryCount(), 2u);
        cache.EnumerateInstalledFonts({broken});
        ASSERT_TRUE(cache.ValidateWithCache(true, nullptr));
        EXPECT_TRUE(cache.Enumeration().empty()); // not tried again
        EXPECT_EQ(cache.EntryCount(), 1u);        // "Gone" is no longer installed
        EXPECT_EQ(cache.FindEntry("Gone/34/400"), nullptr);
        cache.Save();
    }
    TWinFontCache again(path);
    EXPECT_EQ(again.EntryCount(), 1u);
}

TEST_F(FontCacheTest, ARestartAskedForStopsTheCheck) {
    HostFonts::TFaceRecord one;
    one.file = folder + "/missing.ttf";
    one.enumeration = Fields(HostFonts::kFontTypeTrueType, HostFonts::kFaceRegular);
    HostFonts::TFaceRecord two = one;
    two.enumeration.faceName = "Other";
    TWinFontCache cache("");
    cache.EnumerateInstalledFonts({one, two});
    cache.RequestRestart();
    EXPECT_FALSE(cache.ValidateWithCache(false, nullptr));
    EXPECT_EQ(cache.EntryCount(), 1u); // stopped after the first record
    cache.ClearRestart();
    EXPECT_TRUE(cache.ValidateWithCache(false, nullptr));
    EXPECT_EQ(cache.EntryCount(), 2u);
}

TEST_F(FontCacheTest, AFailingSaveLeavesTheOldFile) {
    const std::string path = prefs + "/kept.xml";
    {
        TWinFontCache cache(path);
        cache.GetEntry("A/34/400")->SetInteger(kCacheLFWeight, 400);
        cache.Save();
    }
    std::ifstream in(path, std::ios::binary);
    const std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(old.empty());
    // The folder made read-only; where that does not stop the writer (the superuser), the
    // largest file this process may write is made smaller than the new cache instead.
    fs::permissions(prefs, fs::perms::owner_read | fs::perms::owner_exec);
    const bool writable = ::access(prefs.c_str(), W_OK) == 0;
    rlimit saved{};
    void (*savedHandler)(int) = nullptr;
    if (writable) {
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = 16;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    bool failed = false;
    {
        TWinFontCache cache(path);
        cache.GetEntry("B/34/400")->SetInteger(kCacheLFWeight, 700);
        try {
            cache.Save();
        } catch (CException* e) {
            e->Release();
            failed = true;
        }
    }
    if (writable) {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, savedHandler);
    }
    EXPECT_TRUE(failed);
    // No half-written file is left beside it.
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(prefs)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1u);
    std::ifstream after(path, std::ios::binary);
    EXPECT_EQ(
        std::string((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>()),
        old);
    fs::permissions(prefs, fs::perms::owner_all, fs::perm_options::add);
}

TEST_F(FontCacheTest, ANewFontFileRunsOneRescanThatAddsIt) {
    TempRef<XWinFontService> service = Started();
    ASSERT_TRUE(service->StartWatching());
    const std::vector<std::string> before = FullNames(service.Get());
    const int32_t changes = service->TypeFacesChangedCount();
    fs::copy_file(FontTest::DataFolder() + "/VorlanoProbe.ttf", fontsFolder + "/VorlanoProbe.ttf");
    ASSERT_TRUE(service->CheckFontChanges(10000));
    EXPECT_EQ(service->RescanPasses(), 1);
    EXPECT_EQ(service->TypeFacesChangedCount(), changes + 1);
    ASSERT_EQ(service->TypeFaces().size(), before.size() + 1);
    int32_t probes = 0;
    for (XWinTypeFace* face : service->TypeFaces()) {
        CStr family;
        AcquireStringAtoms()->GetString(face->FamilyAtom(), &family);
        probes += family.ToUTF8() == "Vorlano Probe";
    }
    EXPECT_EQ(probes, 1);
    service->StopWatching();
}

// What the rescan passes saw.
int gPassesSeen = 0;
bool gCompletionEndedBeforePass = false;

TEST_F(FontCacheTest, ASecondChangeDuringARescanMakesItRunOnceMore) {
    TempRef<XWinFontService> service = Started();
    gPassesSeen = 0;
    // A font change arrives while the first pass runs.
    XWinFontService::SetRescanPassObserver(+[](XWinFontService* s) {
        if (++gPassesSeen == 1) s->RequestRescan();
    });
    service->RequestRescan();
    EXPECT_EQ(gPassesSeen, 2);
    EXPECT_EQ(service->RescanPasses(), 2);
    // Without a change during it, a rescan makes one pass.
    service->RequestRescan();
    EXPECT_EQ(service->RescanPasses(), 3);
}

TEST_F(FontCacheTest, ARescanWaitsForTheCompletionThread) {
    CThread* main = new CThread(nullptr, kMainThreadPriority, 0);
    CLoom* loom = new CLoom(main);
    main->Release(); // the loom keeps its own
    {
        // A cold start leaves the coverage of every face to the completion thread, which runs
        // once the main thread gives up the run permission.
        TempRef<XWinFontService> service = Started();
        ASSERT_NE(service->CompletionThread(), nullptr);
        size_t pending = 0;
        for (XWinTypeFace* face : service->TypeFaces())
            pending += face->HasPendingEntry();
        EXPECT_GT(pending, 0u);
        gPassesSeen = 0;
        gCompletionEndedBeforePass = false;
        XWinFontService::SetRescanPassObserver(+[](XWinFontService* s) {
            ++gPassesSeen;
            bool done = s->CompletionThread() == nullptr;
            for (XWinTypeFace* face : s->TypeFaces())
                done = done && !face->HasPendingEntry() && face->CoverageKnown();
            gCompletionEndedBeforePass = done;
        });
        service->RequestRescan();
        ASSERT_NE(service->RescanThread(), nullptr);
        EXPECT_EQ(gPassesSeen, 0); // it runs in the background
        service->WaitForBackgroundWork();
        EXPECT_EQ(gPassesSeen, 1);
        EXPECT_TRUE(gCompletionEndedBeforePass);
        EXPECT_EQ(service->RescanPasses(), 1);
    }
    // A service that goes before its completion thread ran waits for it: the cache it leaves
    // has the coverage of every face.
    fs::remove(CachePath());
    {
        TempRef<XWinFontService> service = Started();
        ASSERT_NE(service->CompletionThread(), nullptr);
    }
    const std::string summary = PlistSummary();
    EXPECT_EQ(summary.substr(0, 2), "3\n");
    EXPECT_NE(summary.find("DejaVu Sans/2/400|C\n"), std::string::npos) << summary;
    loom->KillThreads();
    loom->Release();
}

TEST_F(FontCacheTest, TheTypeFaceListIsInFullNameOrder) {
    TempRef<XWinFontService> service = Started();
    TempRef<Sorvex::IListProvider> list(static_cast<Sorvex::IListProvider*>(
        service->AcquireTypeFacesList(Sorvex::IID_IListProvider)));
    ASSERT_TRUE(list);
    const std::vector<std::string> names = FullNames(service.Get());
    ASSERT_EQ(list->Count(), static_cast<int32_t>(names.size()));
    EXPECT_EQ(list->AcquireInfo(), nullptr);
    // One provider at a time.
    TempRef<IVLUnknown> again(service->AcquireTypeFacesList(IID_IVLUnknown));
    EXPECT_EQ(again.Get(), static_cast<IVLUnknown*>(list.Get()));
    for (int32_t i : {0, 3, list->Count() - 1}) {
        TValue title;
        EXPECT_EQ(list->GetElementProperty(i, kListPropTitle, &title, nullptr), 0x3C0A8);
        TempRef<CStr> text(title.AcquireStr());
        ASSERT_TRUE(text);
        EXPECT_EQ(text->ToUTF8(), names[size_t(i)]);
        EXPECT_EQ(list->GetElementProperty(i, kListPropTitle, nullptr, nullptr), 0x3C0A8);
        EXPECT_EQ(list->GetElementProperty(i, 0x6A08A, &title, nullptr), kStatusPropertyRefused);
        // The element is the typeface, found again at its place.
        TValue element;
        ASSERT_NE(list->GetAt(i, &element), nullptr);
        EXPECT_EQ(list->Find(&element, nullptr), 1);
    }
    TValue out;
    EXPECT_ERROR_STATUS(list->GetAt(list->Count(), &out), static_cast<int32_t>(0x800CE018));
    EXPECT_ERROR_STATUS(list->GetAt(-1, &out), static_cast<int32_t>(0x800CE018));
    EXPECT_ERROR_STATUS(list->GetAt(0, nullptr), static_cast<int32_t>(0x80041018));
    EXPECT_ERROR_STATUS(list->GetElementProperty(list->Count(), kListPropTitle, &out, nullptr),
                        static_cast<int32_t>(0x800CE018));
}

} // namespace

} // namespace FontCacheTests
