// The scanner translator over a source manager of the test's own (whose sources report what
// the test gives them) and over SANE's virtual scanners: the negotiation, the memory, native
// and refused transfers, pictures made or replaced, and the scanner list.
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/lists/list.h"
#include "core/streams/temp_stream.h"
#include "core/tests/child_process.h"
#include "core/tests/exception_expect.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_types.h"
#include "extensions/Picture/component/twain_shell.h"
#include "extensions/Picture/module_entry.h"
#include "extensions/tests/Picture/pict_document_file.h"
#include "extensions/tests/Picture/pict_module_resources.h"
#include "host/acquisition/image_acquisition.h"
#include "host/window/window_calls.h"
#include "host/window/window_cursors.h"
#include "host/tests/acquisition/virtual_scanner.h"
#include "pictures/tiff/bitmap_compressor.h"
#include "pictures/tiff/tiff_writer.h"
#include "transfer/files/file_spec.h"
#include "transfer/export/scanner_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace twain_shell_test {

using namespace acquisition;
using pict_test::Bytes;
using pict_test::TDocumentFile;

// One image a fake source delivers: its description and its strips.
struct TPage {
    // Handed out unchanged when the program asks for the image info, so a test can describe an
    // image that does not match its strips.
    TW_IMAGEINFO info = {};
    struct TStrip {
        Bytes bytes;
        // The distance from one row to the next, padding included; a row of five grey pixels
        // padded to eight bytes has 8 here.
        uint32_t bytesPerRow = 0;
        uint32_t xOffset = 0;
        uint32_t columns = 0;
        uint16_t compression = TWCP_NONE;
        uint32_t claimed = 0; // BytesWritten when not the bytes' size
        uint16_t answer = 0;  // the return code when not the usual one (a cancel)
    };
    // Delivered in order. The last strip answers TWRC_XFERDONE and those before it TWRC_SUCCESS,
    // unless a strip has an answer of its own.
    std::vector<TStrip> strips;
    Bytes native; // a whole bitmap for a native transfer
};

// A source manager with one source at a time, whose behaviour the test sets.
struct TFakeManager {
    // A source's Id is its index here plus one, so the first source has Id 1.
    std::vector<std::string> sources{"Fake Scanner"};
    // The order matters: the first entry is also the source's current pixel type.
    std::vector<uint16_t> pixelTypes{TWPT_GRAY, TWPT_RGB, TWPT_BW};
    bool acceptsMemory = true;
    bool acceptsFile = true;
    // Starts as native and changes when the program sets ICAP_XFERMECH to a value the source
    // accepts. A test may set it to memory beforehand.
    uint16_t mechanism = TWSX_NATIVE;
    uint16_t flavor = TWPF_CHOCOLATE;
    std::vector<TPage> pages;
    uint32_t preferred = 4096;
    // The reason for the last failure. It stays until the program reads the status, which sets it
    // back to TWCC_SUCCESS, so one failure is reported once.
    uint16_t condition = TWCC_SUCCESS;
    // What the program did.
    std::vector<std::string> log;
    // One entry per enumeration the program sets: the items as sent, with the default index
    // appended as one more element.
    std::vector<std::vector<uint16_t>> sentEnumerations;
    // Whether the wait pointer showed while the source was opened and while it sent an image.
    std::vector<bool> waitPointer;
    TW_IDENTITY opened = {};
    bool enabled = false;
    // True from the enabling of the source until the first event is asked about, so one enabling
    // announces one ready transfer.
    bool xferReady = false;
    // The three positions in the lists: the image being sent, the next strip of that image, and
    // the next source to be listed.
    size_t page = 0;
    size_t strip = 0;
    size_t next = 0;

    // The entry point is a plain function without a context argument, so the manager it serves has
    // to be found through a static. It must be set before the shell makes its first call.
    static TFakeManager* sCurrent;
    static uint16_t Entry(TW_IDENTITY* origin, TW_IDENTITY* dest, uint32_t dg, uint16_t dat,
                          uint16_t msg, void* data) {
        return sCurrent->Call(origin, dest, dg, dat, msg, data);
    }
    // Compares handles, which works because loading a predefined cursor with a null instance gives
    // the same shared handle again.
    static bool ShowsWaitPointer() {
        return GetCursor() == LoadCursorW(nullptr, reinterpret_cast<const char16_t*>(kIDCWait));
    }
    // Answers a call with a failure and keeps the reason for the DAT_STATUS request that may
    // follow.
    uint16_t Fail(uint16_t cc) {
        condition = cc;
        return TWRC_FAILURE;
    }
    // Clears the identity first, so that the copy of at most kStr32Bytes - 1 characters is still
    // followed by a zero when the name is too long.
    void FillIdentity(size_t i, TW_IDENTITY* id) {
        *id = {};
        id->Id = uint32_t(i + 1);
        std::strncpy(id->ProductName, sources[i].c_str(), kStr32Bytes - 1);
    }
    // Sorts the calls by their data argument type. The order of the tests matters: status, parent
    // and the handled identity messages are answered before a destination is demanded, since they
    // are addressed to the manager and may come without a source.
    uint16_t Call(TW_IDENTITY* origin, TW_IDENTITY* dest, uint32_t, uint16_t dat, uint16_t msg,
                  void* data) {
        EXPECT_NE(origin, nullptr);
        // Reading the condition also clears it, as the status is valid for the one call that
        // failed before.
        if (dat == DAT_STATUS) {
            static_cast<TW_STATUS*>(data)->ConditionCode = condition;
            condition = TWCC_SUCCESS;
            return TWRC_SUCCESS;
        }
        if (dat == DAT_PARENT) {
            log.push_back(msg == MSG_OPENDSM ? "open manager" : "close manager");
            return TWRC_SUCCESS;
        }
        if (dat == DAT_IDENTITY) {
            auto* id = static_cast<TW_IDENTITY*>(data);
            // MSG_GETFIRST only rewinds; the shared code below then delivers the entry and steps
            // on. With two sources the calls give Id 1, Id 2 and then TWRC_ENDOFLIST.
            if (msg == MSG_GETFIRST) next = 0;
            if (msg == MSG_GETFIRST || msg == MSG_GETNEXT) {
                if (next >= sources.size()) return TWRC_ENDOFLIST;
                FillIdentity(next++, id);
                return TWRC_SUCCESS;
            }
            if (msg == MSG_OPENDS) {
                // Recorded before the name is looked up, so an opening that fails leaves an entry
                // too.
                waitPointer.push_back(ShowsWaitPointer());
                size_t i = 0;
                // An empty product name stops the search at once and so opens the first source. A
                // name that is not in the list runs to the end and fails with TWCC_NODS, as does
                // an empty list.
                while (id->ProductName[0] && i < sources.size() && sources[i] != id->ProductName)
                    ++i;
                if (i == sources.size()) return Fail(TWCC_NODS);
                FillIdentity(i, id);
                opened = *id;
                log.push_back(std::string("open ") + id->ProductName);
                return TWRC_SUCCESS;
            }
            if (msg == MSG_CLOSEDS) {
                log.push_back("close source");
                return TWRC_SUCCESS;
            }
        }
        // From here on the calls concern an open source, so its identity has to come with them.
        EXPECT_NE(dest, nullptr);
        if (dat == DAT_CAPABILITY) return Capability(msg, static_cast<TW_CAPABILITY*>(data));
        if (dat == DAT_USERINTERFACE) {
            // Enabling makes a transfer ready for the next event; a disabling message withdraws
            // one that has not been announced yet.
            enabled = msg == MSG_ENABLEDS;
            xferReady = enabled;
            log.push_back(enabled ? "enable" : "disable");
            return TWRC_SUCCESS;
        }
        if (dat == DAT_EVENT) {
            auto* event = static_cast<TW_EVENT*>(data);
            event->TWMessage = xferReady ? MSG_XFERREADY : MSG_NULL;
            // The flag is saved before it is cleared, because the return code still has to say
            // whether this event belonged to the source.
            const bool ready = xferReady;
            xferReady = false;
            return ready ? TWRC_DSEVENT : TWRC_NOTDSEVENT;
        }
        if (dat == DAT_IMAGEINFO) {
            // There is one record per request for image info, which together with the one at
            // opening gives one more entry than images scanned.
            waitPointer.push_back(ShowsWaitPointer());
            if (page >= pages.size()) return Fail(TWCC_SEQERROR);
            *static_cast<TW_IMAGEINFO*>(data) = pages[page].info;
            // A new description starts the image's strips from the first again. A test that runs
            // several transfers without asking for it has to reset the counter itself.
            strip = 0;
            return TWRC_SUCCESS;
        }
        if (dat == DAT_SETUPMEMXFER) {
            *static_cast<TW_SETUPMEMXFER*>(data) = {16, 65536, preferred};
            return TWRC_SUCCESS;
        }
        if (dat == DAT_IMAGEMEMXFER) {
            auto* x = static_cast<TW_IMAGEMEMXFER*>(data);
            // The counter has already moved on when the strip is answered, so comparing it with
            // the number of strips below tells whether this was the last. Asking for a strip
            // beyond the last throws from at().
            const TPage::TStrip& s = pages[page].strips.at(strip++);
            // A failed expectation does not stop the function, so the copy below is limited to the
            // buffer's length as well.
            EXPECT_LE(s.bytes.size(), x->Memory.Length);
            std::memcpy(x->Memory.TheMem, s.bytes.data(),
                        std::min<size_t>(s.bytes.size(), x->Memory.Length));
            x->Compression = s.compression;
            x->BytesPerRow = s.bytesPerRow;
            x->Columns = s.columns;
            x->XOffset = s.xOffset;
            x->YOffset = 0;
            x->Rows = 1;
            // The claim can differ from what was copied: a strip of 6 bytes may say it wrote 1 <<
            // 30, to see whether the program believes it.
            x->BytesWritten = s.claimed ? s.claimed : uint32_t(s.bytes.size());
            // The strip's own answer goes out after its data has been filled in, so a cancel comes
            // with a strip that looks complete.
            if (s.answer) return s.answer;
            return strip == pages[page].strips.size() ? TWRC_XFERDONE : TWRC_SUCCESS;
        }
        if (dat == DAT_IMAGENATIVEXFER) {
            const Bytes& dib = pages[page].native;
            // The bitmap goes out in a block of its own, because under TWAIN the program owns a
            // native image and frees it; the page keeps its bytes.
            void* block = AllocateBlock(dib.size());
            std::memcpy(block, dib.data(), dib.size());
            *static_cast<void**>(data) = block;
            return TWRC_XFERDONE;
        }
        if (dat == DAT_PENDINGXFERS) {
            auto* p = static_cast<TW_PENDINGXFERS*>(data);
            // Ending a transfer moves to the next image, and a reset drops those still waiting.
            // With three pages the count after the first end is 2, then 1, then 0.
            if (msg == MSG_ENDXFER) ++page;
            if (msg == MSG_RESET) page = pages.size();
            // The position is capped at the number of pages, since a larger one would make the
            // unsigned difference wrap around to a huge count.
            p->Count = uint16_t(pages.size() - std::min(page, pages.size()));
            log.push_back(msg == MSG_ENDXFER ? "end transfer" : "reset");
            return TWRC_SUCCESS;
        }
        if (dat == DAT_PALETTE8) return Fail(TWCC_BADPROTOCOL);
        return Fail(TWCC_BADPROTOCOL);
    }
    uint16_t Capability(uint16_t msg, TW_CAPABILITY* cap) {
        // Answers with a container holding a single 16-bit value. It is allocated per request
        // because the asker frees a container it got from the source.
        auto oneValue = [&](uint16_t value) {
            auto* one = static_cast<TW_ONEVALUE*>(AllocateBlock(sizeof(TW_ONEVALUE)));
            *one = {TWTY_UINT16, value};
            cap->ConType = TWON_ONEVALUE;
            cap->hContainer = one;
            return TWRC_SUCCESS;
        };
        if (msg == MSG_GET || msg == MSG_GETCURRENT) {
            switch (cap->Cap) {
            case ICAP_PIXELTYPE: {
                // The current type is the first one offered, which lets a test choose the default
                // by the order of its list.
                if (msg == MSG_GETCURRENT) return oneValue(pixelTypes.front());
                // The items start at ItemList and take two bytes apiece, so three pixel types need
                // the header plus 6 bytes.
                const size_t bytes = offsetof(TW_ENUMERATION, ItemList) + pixelTypes.size() * 2;
                auto* e = static_cast<TW_ENUMERATION*>(AllocateBlock(bytes));
                *e = {TWTY_UINT16, uint32_t(pixelTypes.size()), 0, 0, {}};
                std::memcpy(e->ItemList, pixelTypes.data(), pixelTypes.size() * 2);
                cap->ConType = TWON_ENUMERATION;
                cap->hContainer = e;
                return TWRC_SUCCESS;
            }
            case ICAP_XFERMECH:
                return oneValue(mechanism);
            case ICAP_PIXELFLAVOR:
                return oneValue(flavor);
            // These capabilities exist and hold 0. Others not named in the switch fail with
            // TWCC_BADCAP.
            case CAP_XFERCOUNT:
            case ICAP_BITORDER:
            case ICAP_COMPRESSION:
            case ICAP_PLANARCHUNKY:
                return oneValue(0);
            default:
                return Fail(TWCC_BADCAP);
            }
        }
        if (msg != MSG_SET) return Fail(TWCC_BADPROTOCOL);
        if (cap->ConType == TWON_ENUMERATION) {
            const auto* e = static_cast<const TW_ENUMERATION*>(cap->hContainer);
            // The items are copied out, because the container belongs to the program and need not
            // outlive the call.
            std::vector<uint16_t> items(e->NumItems);
            std::memcpy(items.data(), e->ItemList, items.size() * 2);
            items.push_back(uint16_t(e->DefaultIndex)); // the default index last
            sentEnumerations.push_back(items);
            return TWRC_SUCCESS;
        }
        const uint32_t value = static_cast<const TW_ONEVALUE*>(cap->hContainer)->Item;
        if (cap->Cap == ICAP_XFERMECH) {
            // A refusal returns before the assignment further down, so the mechanism that was in
            // force stays in force.
            if (value == TWSX_MEMORY && !acceptsMemory) return Fail(TWCC_BADVALUE);
            if (value == TWSX_FILE && !acceptsFile) return Fail(TWCC_BADVALUE);
            mechanism = uint16_t(value);
        }
        // Other capabilities are accepted but their values are not kept: a later request still
        // gives the fixed answer.
        return TWRC_SUCCESS;
    }
};

TFakeManager* TFakeManager::sCurrent = nullptr;

// Reads the whole stream from its start, wherever its position was, and leaves the position at the
// end. A read of zero or fewer bytes ends the loop.
Bytes StreamBytes(TStream* stream) {
    Bytes bytes;
    stream->SetPos(0);
    uint8_t chunk[4096];
    for (int32_t got; (got = stream->ReadMax(int32_t(sizeof(chunk)), chunk)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + got);
    return bytes;
}

// Runs the body and tells whether it ended with a cancel. Another system exception gives false, as
// does a normal return; an exception that is not a CException pointer passes through to the test.
template <class Body>
bool CancelThrown(Body body) {
    try {
        body();
    } catch (CException* e) {
        const bool cancel = e->IsA(CCancelException::sClass.tag);
        // The exception is caught by pointer and has to be released by its catcher, after its
        // class has been asked for.
        e->Release();
        return cancel;
    }
    return false;
}

// Describes an uncompressed image at 100 dots in both directions. The bits per pixel follow from
// the samples: 3 samples of 8 bits make 24.
TW_IMAGEINFO Info(int16_t type, int32_t width, int32_t length, int16_t samples, int16_t bits) {
    TW_IMAGEINFO info = {};
    info.XResolution.Whole = 100;
    info.YResolution.Whole = 100;
    info.ImageWidth = width;
    info.ImageLength = length;
    info.SamplesPerPixel = samples;
    for (int i = 0; i < samples; ++i)
        info.BitsPerSample[i] = bits;
    info.BitsPerPixel = int16_t(samples * bits);
    info.PixelType = type;
    return info;
}

// The TIFF that a writer makes of these packed rows, as the shell sets it up.
Bytes ReferenceTIFF(const TW_IMAGEINFO& info, const Bytes& packed, bool whiteIsZero) {
    TempRef<TTempStream> out(new TTempStream());
    {
        // The writer lives in a block of its own so that it is gone before the stream is read back
        // below.
        CTIFFWriter writer(nullptr, out.Get());
        if (info.PixelType == TWPT_BW)
            writer.InitForBilevel(info.ImageWidth, info.ImageLength, whiteIsZero);
        else if (info.PixelType == TWPT_GRAY)
            writer.InitForGrayscale(info.ImageWidth, info.ImageLength, 8, true);
        else
            writer.InitForThreeChannel(kTIFFRGB, info.ImageWidth, info.ImageLength, 8, false);
        TIFFRational r;
        // The whole part sits in the upper sixteen bits, so a resolution of 100 becomes 100 *
        // 65536 = 6553600.
        r = int32_t(info.XResolution.Whole) << 16;
        writer.SetResolution(r, r, 2);
        writer.SetCompression(kTIFFCompressionNone, kTIFFPredictorNone);
        // The settings above have to be made before the writing is prepared, and the data has to
        // follow it. The tests compare whole files byte by byte, so a differing setting shows as a
        // difference.
        writer.PrepareWriting();
        writer.WriteData(packed.data(), int32_t(packed.size()));
        writer.FinishWriting(true);
    }
    return StreamBytes(out.Get());
}

class TwainShellTest : public PictModuleResourcesTest {
protected:
    void SetUp() override {
        PictModuleResourcesTest::SetUp();
        // Set before the shell gets the entry point, which goes through this pointer.
        TFakeManager::sCurrent = &fake;
        shell = new CTWAINShell(nullptr);
        shell->UseManager(&TFakeManager::Entry);
    }
    void TearDown() override {
        // The shell goes first, while sCurrent still points to the fake, so that a call to the
        // manager during the release finds its object.
        if (shell) shell->Release();
        TFakeManager::sCurrent = nullptr;
        // The document is closed before the base class takes down what its own SetUp made.
        doc.reset();
        PictModuleResourcesTest::TearDown();
    }
    // A failed assertion here leaves this helper but not the test that called it, which then runs
    // on and reports its own failures.
    void OpenFake() {
        shell->OpenDS(0);
        ASSERT_TRUE(shell->SourceOpen());
    }
    // Made on first use, so tests that need no document do not create one. Later calls in the same
    // test give the same document.
    TDocumentFile& Document() {
        if (!doc) doc = std::make_unique<TDocumentFile>(folder.path + "/scan.vdoc");
        return *doc;
    }
    // Acquires into the token; the answer.
    int32_t AcquireInto(const TToken& target, uint32_t kind, uint16_t flags = 0) {
        // Acquire takes the token by a pointer it may write through, so it gets a copy. The last
        // argument is the target file, and null means that the pictures go into the document.
        TempRef<TMessage> message(new TMessage(kMsgTranslate, nullptr));
        TToken copy(target);
        return shell->Acquire(message.Get(), flags, &copy, kind, nullptr, nullptr);
    }
    int32_t Pictures() {
        int32_t n = 0;
        // The list counts from 1 and may hold invalid entries, so validity is asked before the
        // class.
        CComponentList* list = Document().List();
        for (int32_t i = 1; i <= list->Count(); ++i)
            n += list->ComponentValid(i) && list->ComponentClassAt(i) == kCPictContentsClassTag;
        return n;
    }

    TFakeManager fake;
    CTWAINShell* shell = nullptr;
    TestChild::TTempFolder folder;
    std::unique_ptr<TDocumentFile> doc;
};

TEST_F(TwainShellTest, TheApplicationIdentityComesFromTheModulesResources) {
    EXPECT_STREQ(shell->AppIdentity().ProductName, "Vorlano");
    EXPECT_STREQ(shell->AppIdentity().Manufacturer, "Brenmark");
    EXPECT_EQ(shell->AppIdentity().SupportedGroups, DG_CONTROL | DG_IMAGE);
    TempRef<CStr> library(CTWAINShell::GetTwainString(kStrTwainManagerFile));
    ASSERT_TRUE(library);
    EXPECT_EQ(library->ToUTF8(), "libsane.so.1");
}

TEST_F(TwainShellTest, ThePixelTypesAreOfferedInTheProgramsOrderOfThoseTheSourceHas) {
    struct TCase {
        std::vector<uint16_t> offered;
        int32_t answer;
        std::vector<std::vector<uint16_t>> sent; // the items, then the default index
    };
    // The order of preference, not the source's. An offer of grey, RGB and CMY leaves RGB and grey
    // in this order; CMY is not wanted and drops out. Grey was the source's current type and stays
    // the default, now at index 1. An offer already in the wanted order sends nothing, and one
    // without a common type is a bad value.
    const uint16_t wanted[] = {TWPT_CMYK, TWPT_RGB, TWPT_PALETTE, TWPT_GRAY, TWPT_BW};
    const TCase cases[] = {
        {{TWPT_GRAY, TWPT_RGB, TWPT_CMY}, 0, {{TWPT_RGB, TWPT_GRAY, 1}}},
        {{TWPT_RGB, TWPT_GRAY}, 0, {}},
        {{TWPT_CMY}, kStatusTwainBadValue, {}},
        {{TWPT_BW, TWPT_CMY}, 0, {{TWPT_BW, 0}}},
    };
    for (const TCase& c : cases) {
        fake.pixelTypes = c.offered;
        fake.sentEnumerations.clear();
        OpenFake();
        EXPECT_EQ(shell->SendEnumCapability(ICAP_PIXELTYPE, wanted, 5), c.answer);
        EXPECT_EQ(fake.sentEnumerations, c.sent);
        // Closes the source again, so that the next case opens it with its own list of types.
        shell->Reset();
    }
}

TEST_F(TwainShellTest, ConditionCodesBecomeTheProgramsErrors) {
    OpenFake();
    const std::pair<uint16_t, int32_t> cases[] = {
        {TWCC_SUCCESS, 0},
        {TWCC_LOWMEMORY, kStatusTwainLowMemory},
        {TWCC_NODS, kStatusTwainNoSource},
        {TWCC_MAXCONNECTIONS, kStatusTwainMaxConnections},
        {TWCC_OPERATIONERROR, kStatusTwainOperation},
        {TWCC_BADCAP, kStatusTwainBadCapability},
        {TWCC_BADPROTOCOL, kStatusTwainBadProtocol},
        {TWCC_BADVALUE, kStatusTwainBadValue},
        {TWCC_SEQERROR, kStatusTwainSequence},
        {TWCC_BADDEST, kStatusTwainBadDestination},
        {TWCC_BUMMER, kStatusTwainManager},
    };
    for (const auto& [cc, code] : cases) {
        // Set anew for each case, because reading the status clears it. A failure whose condition
        // is TWCC_SUCCESS comes out as 0.
        fake.condition = cc;
        EXPECT_EQ(shell->CheckTwainStatus(TWRC_FAILURE, nullptr), code) << cc;
    }
    EXPECT_EQ(shell->CheckTwainStatus(TWRC_SUCCESS, nullptr), 0);
    // A cancel is not returned as a status but thrown.
    EXPECT_TRUE(CancelThrown([&] { shell->CheckTwainStatus(TWRC_CANCEL, nullptr); }));
}

TEST_F(TwainShellTest, PaddedRowsAreWrittenWithoutTheirPaddingAlsoAcrossStrips) {
    // Three rows of five grey pixels, each row padded to eight bytes; the strips cut the
    // second row in two.
    TPage page;
    page.info = Info(TWPT_GRAY, 5, 3, 1, 8);
    const Bytes packed = {1, 2, 3, 4, 5, 11, 12, 13, 14, 15, 21, 22, 23, 24, 25};
    Bytes padded;
    for (int r = 0; r < 3; ++r) {
        padded.insert(padded.end(), packed.begin() + r * 5, packed.begin() + r * 5 + 5);
        // The padding has a value that occurs in no pixel, so a padding byte written by mistake
        // shows in the comparison.
        padded.insert(padded.end(), {0xEE, 0xEE, 0xEE});
    }
    // The first strip holds row one with its padding and 3 bytes of row two (8 + 3 = 11). The
    // second goes on with the other 2 pixels of row two, its padding and row three. The transfer
    // must carry its place in the row from strip to strip.
    for (const auto& [from, to] : {std::pair{0, 11}, std::pair{11, 24}})
        page.strips.push_back({Bytes(padded.begin() + from, padded.begin() + to), 8, 0, 5});
    fake.pages = {page};
    OpenFake();
    // The transfer is called directly, without Acquire, and its stream belongs to the caller, so
    // it is held in a TempRef.
    TempRef<TStream> tiff(shell->MemoryTransfer(&fake.pages[0].info));
    EXPECT_EQ(StreamBytes(tiff.Get()), ReferenceTIFF(page.info, packed, false));
}

TEST_F(TwainShellTest, AVanillaLineArtImageIsAWhiteIsZeroBilevelTIFF) {
    TPage page;
    page.info = Info(TWPT_BW, 16, 2, 1, 1);
    const Bytes packed = {0xF0, 0x0F, 0xAA, 0x55};
    page.strips.push_back({packed, 2, 0, 16});
    fake.pages = {page};
    // In vanilla flavour a zero bit is white, which the TIFF has to record as white-is-zero; the
    // bits themselves are written unchanged.
    fake.flavor = TWPF_VANILLA;
    OpenFake();
    TempRef<TStream> tiff(shell->MemoryTransfer(&fake.pages[0].info));
    const Bytes written = StreamBytes(tiff.Get());
    EXPECT_EQ(written, ReferenceTIFF(page.info, packed, true));
    // Shows that the flavour changes the file at all; without it the comparison above could pass
    // even if the flag had no effect.
    EXPECT_NE(written, ReferenceTIFF(page.info, packed, false));
}

TEST_F(TwainShellTest, ImagesAndStripsTheProgramCannotReadAreRefused) {
    struct TCase {
        const char* what;
        TW_IMAGEINFO info;
        TPage::TStrip strip;
        int32_t error;
    };
    // Six bytes fill one row in several of the cases: two pixels of three bytes, three of 16 bits
    // or six of 8 bits. The refusal there comes from the property named and not from a lack of
    // data.
    const Bytes row(6, 0x80);
    // A strip lists its bytes, row length, x offset, columns, compression, claimed size and
    // answer. Four bytes per row cannot hold six grey pixels, and a claim of 1 << 30 bytes is
    // beyond the 65536 the source gives as its largest buffer.
    const TCase cases[] = {
        {"CMY pixels", Info(TWPT_CMY, 2, 1, 3, 8), {row, 6, 0, 2}, kStatusTwainPixelType},
        {"16-bit grey", Info(TWPT_GRAY, 3, 1, 1, 16), {row, 6, 0, 3}, kStatusTwainPixelType},
        {"samples of two depths",
         [] {
             // Info gives the samples equal depths, so the odd one is set afterwards.
             TW_IMAGEINFO i = Info(TWPT_RGB, 2, 1, 3, 8);
             i.BitsPerSample[2] = 4;
             return i;
         }(),
         {row, 6, 0, 2},
         kStatusTwainPixelType},
        {"an unknown width", Info(TWPT_GRAY, -1, 1, 1, 8), {row, 6, 0, 6}, kStatusTwainImageSize},
        {"a strip to the right",
         Info(TWPT_GRAY, 6, 1, 1, 8),
         {row, 6, 2, 6},
         kStatusTwainStripLayout},
        {"a strip of fewer columns",
         Info(TWPT_GRAY, 6, 1, 1, 8),
         {row, 6, 0, 5},
         kStatusTwainStripLayout},
        {"rows shorter than their pixels",
         Info(TWPT_GRAY, 6, 1, 1, 8),
         {row, 4, 0, 6},
         kStatusTwainStripLayout},
        {"more bytes than the buffer",
         Info(TWPT_GRAY, 6, 1, 1, 8),
         {row, 6, 0, 6, TWCP_NONE, 1u << 30},
         kStatusTwainStripLayout},
        {"a compressed strip",
         Info(TWPT_GRAY, 6, 1, 1, 8),
         {row, 0, TWON_DONTCARE32, TWON_DONTCARE32, 5},
         kStatusTwainStripLayout},
    };
    for (const TCase& c : cases) {
        TPage page;
        page.info = c.info;
        page.strips = {c.strip};
        fake.pages = {page};
        // The positions are set back by hand, since the transfer is called here without the steps
        // that would normally move them.
        fake.page = 0;
        fake.strip = 0;
        OpenFake();
        // The result is wrapped in a TempRef so that a stream returned against expectation is
        // released rather than leaked.
        EXPECT_EQ(
            ErrorStatusOf([&] { TempRef<TStream>(shell->MemoryTransfer(&fake.pages[0].info)); }),
            c.error)
            << c.what;
        shell->Reset();
    }
}

TEST_F(TwainShellTest, AStripWhoseRowLengthDiffersFromTheFirstOnesIsRefused) {
    // Rows of five grey pixels padded to eight bytes, then a strip that says four: the
    // position in a row, carried over from the first strip, would lie past the row's end.
    TPage page;
    page.info = Info(TWPT_GRAY, 3, 4, 1, 8);
    // Fourteen bytes are one whole row of 8 and 6 bytes of the next. Carried into rows of 4 bytes,
    // position 6 would be outside the row, so pixel and padding counts worked out from it would be
    // wrong.
    page.strips.push_back({Bytes(14, 0x10), 8, 0, 3});
    page.strips.push_back({Bytes(8, 0x20), 4, 0, 3});
    fake.pages = {page};
    OpenFake();
    EXPECT_EQ(ErrorStatusOf([&] { TempRef<TStream>(shell->MemoryTransfer(&fake.pages[0].info)); }),
              kStatusTwainStripLayout);
}

TEST_F(TwainShellTest, ASourceThatRefusesMemoryKeepsItsMechanismAndSendsABitmap) {
    // Setting the mechanism to memory now fails with TWCC_BADVALUE, and the program has to go on
    // with the native transfer.
    fake.acceptsMemory = false;
    TPage page;
    page.info = Info(TWPT_GRAY, 4, 2, 1, 8);
    // A bottom-up grey bitmap of 4 by 2 with its grey table.
    Bytes dib(40 + 1024 + 8, 0);
    // Writes a header field at its byte offset through memcpy, as the byte vector promises no
    // alignment for a 32-bit access.
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(dib.data() + at, &v, 4); };
    // The fields of a BITMAPINFOHEADER: its size of 40, width 4, height 2 (positive, so
    // bottom-up), one plane, 8 bits per pixel and 256 colours. The table takes 256 * 4 = 1024
    // bytes and the pixels 4 * 2 = 8.
    put32(0, 40);
    put32(4, 4);
    put32(8, 2);
    dib[12] = 1;
    dib[14] = 8;
    put32(32, 256);
    for (int i = 0; i < 256; ++i)
        dib[40 + i * 4] = dib[40 + i * 4 + 1] = dib[40 + i * 4 + 2] = uint8_t(i);
    page.native = dib;
    fake.pages = {page};
    TToken document(Document().document, nullptr);
    EXPECT_EQ(AcquireInto(document, kTwainTargetNewComponent), 0);
    EXPECT_EQ(fake.mechanism, TWSX_NATIVE);
    EXPECT_EQ(Pictures(), 1);
    // Closed again: the source disabled and closed, the manager closed.
    EXPECT_EQ(fake.log.back(), "close manager");
    EXPECT_FALSE(shell->SourceOpen());
}

TEST_F(TwainShellTest, ThreePagesIntoAPictureReplaceItsDataAndMakeTwoNewPictures) {
    TPage page;
    page.info = Info(TWPT_GRAY, 4, 2, 1, 8);
    // Eight bytes at four per row are both rows of the image, so one strip completes the page.
    page.strips.push_back({Bytes(8, 0x40), 4, 0, 4});
    fake.pages = {page, page, page};
    fake.mechanism = TWSX_MEMORY;
    CPictContents* picture = Document().NewPicture();
    ASSERT_NE(picture, nullptr);
    EXPECT_FALSE(picture->HasPicture());
    // Counted after the empty picture was made, so the first page, which fills that picture, adds
    // nothing and the other two pages add one picture apiece.
    const int32_t before = Pictures();
    EXPECT_EQ(AcquireInto(TToken(picture, nullptr), kTwainTargetPicture), 0);
    EXPECT_TRUE(picture->HasPicture());
    EXPECT_EQ(picture->PictType(), kPictTypeTIFF);
    EXPECT_EQ(Pictures(), before + 2);
    // A transfer has to be ended for each image, including the last, for the source to move on.
    EXPECT_EQ(std::count(fake.log.begin(), fake.log.end(), "end transfer"), 3);
}

// The program takes no events while the source is opened (the manager may wait for a listing
// of the network's scanners) or while it scans: the wait pointer shows meanwhile, and the
// pointer shown before comes back.
TEST_F(TwainShellTest, TheWaitPointerShowsWhileTheSourceOpensAndScans) {
    TPage page;
    page.info = Info(TWPT_GRAY, 4, 2, 1, 8);
    page.strips.push_back({Bytes(8, 0x40), 4, 0, 4});
    fake.pages = {page, page};
    fake.mechanism = TWSX_MEMORY;
    // A pointer different from the wait pointer is put up first; otherwise the check that the old
    // one comes back would prove nothing.
    const HCURSOR before =
        SetCursor(LoadCursorW(nullptr, reinterpret_cast<const char16_t*>(kIDCIBeam)));
    TToken document(Document().document, nullptr);
    EXPECT_EQ(AcquireInto(document, kTwainTargetNewComponent), 0);
    // Opening, then each of the two images.
    EXPECT_EQ(fake.waitPointer, std::vector<bool>(3, true));
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, reinterpret_cast<const char16_t*>(kIDCIBeam)));
    // The pointer is shared by the whole process, so the one from before the test is put back for
    // the tests that follow.
    SetCursor(before);
}

TEST_F(TwainShellTest, ANewPictureIsHandedToTheTargetThroughItsSetData) {
    TPage page;
    page.info = Info(TWPT_GRAY, 4, 2, 1, 8);
    page.strips.push_back({Bytes(8, 0x40), 4, 0, 4});
    fake.pages = {page};
    fake.mechanism = TWSX_MEMORY;
    // A picture that is handed the new picture takes its data; the new one stays in the
    // document.
    CPictContents* other = Document().NewPicture();
    // The receiving picture is already in this count, so the one extra picture found later is the
    // new one.
    const int32_t before = Pictures();
    EXPECT_EQ(AcquireInto(TToken(other, nullptr), kTwainTargetNewComponent), 0);
    EXPECT_EQ(Pictures(), before + 1);
    EXPECT_TRUE(other->HasPicture());
}

// A receiver of scanned pictures that fails as the test says when it is handed one.
class CFailingReceiver : public CObject {
public:
    enum class TFailure { kError, kMemory, kCancel, kOutsideTheSystem };
    explicit CFailingReceiver(CObject* document) : CObject(document) {}
    static TClass sClass;
    // Ties the set-data message to Receive, so handing this object a picture ends in the chosen
    // failure.
    static void RegisterClass() { RegisterMessageMethod(&sClass, kMsgReceivePicture, &Receive); }
    TClass* Class() const override { return &sClass; }
    static uintptr_t Receive(CFailingReceiver* self, TMessage*) {
        // Counted before the throw, so a test can tell a receiver that failed from one that was
        // not reached.
        ++self->handed;
        switch (self->failure) {
        case TFailure::kError:
            ThrowError(kStatusTwainOperation);
        case TFailure::kMemory:
            ThrowMemoryException();
        case TFailure::kCancel:
            // Thrown as a pointer to the base class, the type that the catch clauses here name;
            // IsA then tells the cancel from other exceptions.
            throw static_cast<CException*>(new CCancelException);
        case TFailure::kOutsideTheSystem:
            // Not a CException, so a handler for the system's exceptions alone would let it
            // through.
            throw std::bad_alloc();
        }
        return 0;
    }
    // The picture's set-data message.
    static constexpr uint32_t kMsgReceivePicture = 0x0007D014;
    TFailure failure = TFailure::kError;
    int handed = 0;
};
TClass CFailingReceiver::sClass(ClassId(0xF3796), kCObjectClassTag, 0,
                                &CFailingReceiver::RegisterClass);

// However the receiver fails as the new picture is handed to it, the scanned picture stays in
// the document (shown in a window of its own) and the acquisition ends with the failure: a
// system error with its status, a cancel as a cancel, anything else as a failed transfer.
TEST_F(TwainShellTest, AReceiverThatFailsLeavesTheScannedPictureInTheDocument) {
    using TFailure = CFailingReceiver::TFailure;
    const struct {
        TFailure failure;
        int32_t answer; // 0: the acquisition is cancelled
    } cases[] = {{TFailure::kError, kStatusTwainOperation},
                 {TFailure::kMemory, kStatusTwainTransfer},
                 {TFailure::kCancel, 0},
                 {TFailure::kOutsideTheSystem, kStatusTwainTransfer}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.failure));
        // A fresh source and shell for each scan.
        fake = TFakeManager();
        // The assignment above renewed the fake in place, so its address is the same and sCurrent
        // is still right for the new shell.
        shell->Release();
        shell = new CTWAINShell(nullptr);
        shell->UseManager(&TFakeManager::Entry);
        TPage page;
        page.info = Info(TWPT_GRAY, 4, 2, 1, 8);
        page.strips.push_back({Bytes(8, 0x40), 4, 0, 4});
        fake.pages = {page};
        fake.mechanism = TWSX_MEMORY;
        TempRef<CFailingReceiver> receiver(new CFailingReceiver(Document().document));
        receiver->failure = c.failure;
        // Counted anew in each round, because the document is shared by the rounds and keeps the
        // picture scanned in the one before.
        const int32_t before = Pictures();
        // Zero stands for the cancel, which arrives as an exception; the other failures come back
        // as the answer of Acquire.
        if (c.answer == 0) {
            EXPECT_TRUE(CancelThrown(
                [&] { AcquireInto(TToken(receiver.Get(), nullptr), kTwainTargetNewComponent); }));
        } else {
            EXPECT_EQ(AcquireInto(TToken(receiver.Get(), nullptr), kTwainTargetNewComponent),
                      c.answer);
        }
        // Exactly one hand-over: the failed one is not tried again.
        EXPECT_EQ(receiver->handed, 1);
        EXPECT_EQ(Pictures(), before + 1) << "the scanned picture is not lost";
    }
}

TEST_F(TwainShellTest, AScanIntoAFileReplacesItOnlyWithAWholeTIFF) {
    // A source that, like SANE's, sends no files: the memory transfer writes the target.
    struct TCase {
        const char* what;
        bool existing;
        std::vector<TPage::TStrip> strips;
        bool whole;
    };
    const Bytes rows(8, 0x40);
    // The bad strips fail at different moments. In the third case a good row comes first and the
    // second strip is refused for its x offset of 2; the cancel comes with the first strip; in the
    // last case 3 columns do not match a width of 4.
    const TCase cases[] = {
        {"a whole scan over a file", true, {{rows, 4, 0, 4}}, true},
        {"a whole scan into a new file", false, {{rows, 4, 0, 4}}, true},
        {"a strip the program cannot read",
         true,
         {{Bytes(4, 0x40), 4, 0, 4}, {Bytes(4, 0x40), 4, 2, 4}},
         false},
        {"a cancel in the middle",
         true,
         {{Bytes(4, 0x40), 4, 0, 4, TWCP_NONE, 0, TWRC_CANCEL}},
         false},
        {"a failure with no file before", false, {{rows, 4, 0, 3}}, false},
    };
    const Bytes old = {'m', 'i', 'n', 'e'};
    fake.acceptsFile = false;
    fake.mechanism = TWSX_MEMORY;
    TToken document(Document().document, nullptr);
    for (const TCase& c : cases) {
        // A fresh folder per case, so the listing below shows just what this scan left behind.
        TestChild::TTempFolder targets;
        const std::string path = targets.path + "/scan.tif";
        if (c.existing) std::ofstream(path, std::ios::binary).write("mine", 4);
        TPage page;
        page.info = Info(TWPT_GRAY, 4, 2, 1, 8);
        page.strips = c.strips;
        fake.pages = {page};
        // The scan before has moved past its only page. The strip counter needs no reset here, as
        // the request for the image info does it.
        fake.page = 0;
        TFileSpec file;
        file.SetNativePath(path);
        TempRef<TMessage> message(new TMessage(kMsgTranslate, nullptr));
        TToken copy(document);
        int32_t answer = 0;
        try {
            // A refused strip may come back as a status while a cancel is thrown. The case asks
            // only whether the scan succeeded, so an exception is turned into -1.
            answer =
                shell->Acquire(message.Get(), 0, &copy, kTwainTargetNewComponent, nullptr, &file);
        } catch (CException* e) {
            e->Release();
            answer = -1;
        }
        EXPECT_EQ(answer != 0, !c.whole) << c.what << " " << answer;
        std::vector<std::string> names;
        // Lists the whole folder rather than looking for one name, so that a partly written or
        // temporary file left beside the target is noticed too.
        for (const auto& entry : std::filesystem::directory_iterator(targets.path))
            names.push_back(entry.path().filename().string());
        // A file is expected if the scan was whole or one was there before; a failed scan with no
        // earlier file has to leave the folder empty.
        const bool kept = c.whole || c.existing;
        EXPECT_EQ(names, kept ? std::vector<std::string>{"scan.tif"} : std::vector<std::string>{})
            << c.what;
        if (!kept) continue;
        std::ifstream in(path, std::ios::binary);
        const Bytes got{std::istreambuf_iterator<char>(in), {}};
        // After a failure the old four bytes must still be there unchanged; after a whole scan the
        // file must equal the reference TIFF with nothing of the old content left.
        EXPECT_EQ(got, c.whole ? ReferenceTIFF(page.info, rows, false) : old) << c.what;
    }
}

TEST_F(TwainShellTest, AStoredSourceIsFoundByItsWholeProductName) {
    // The names differ in their first letter alone, so a comparison that skipped it would find the
    // wrong source.
    fake.sources = {"Ascanner", "Bscanner"};
    TW_IDENTITY wanted = {};
    std::strcpy(wanted.ProductName, "Bscanner");
    // The manager has to be open before its sources can be listed, and it is closed again at the
    // end; no source is opened in between.
    shell->OpenSM();
    EXPECT_EQ(shell->FindMatchingDataSource(&wanted), 0);
    // The search fills in the Id under which the manager lists the source: the second one, so 2.
    EXPECT_EQ(wanted.Id, 2u);
    std::strcpy(wanted.ProductName, "Cscanner");
    EXPECT_EQ(shell->FindMatchingDataSource(&wanted), TWRC_ENDOFLIST);
    shell->CloseSM();
}

// ---- over SANE's virtual scanners ----

class TwainSaneTest : public TwainShellTest {
protected:
    void SetUp() override {
        // The base is set up before the check for SANE, because TearDown runs for a skipped test
        // as well and expects the shell and the fake.
        TwainShellTest::SetUp();
        if (!TVirtualScanner::Available()) GTEST_SKIP() << "SANE is not installed";
        // Takes the fake's entry point away again, so the shell works with its own manager.
        shell->UseManager(nullptr);
    }
};

TEST_F(TwainSaneTest, TheScannerListOffersOneEntryPerVirtualScanner) {
    // Made before the list, so that both scanners are there when the list is built, and kept until
    // the end of the test.
    TVirtualScanner scanners("", 2);
    TempRef<CScanners> list(new CScanners(nullptr));
    std::vector<std::string> names;
    // The list counts from 1 and can hold translators of other kinds, so entries are picked by
    // class and flags before their names are compared.
    for (int32_t i = 1; i <= list->TranslatorCount(); ++i)
        if (list->Header(i).classId == kCTWAINShellClassTag && list->Header(i).kindFlags == 0x280)
            names.push_back(list->Name(i)->ToUTF8());
    EXPECT_EQ(names,
              (std::vector<std::string>{"frontend-tester (test:0)", "frontend-tester (test:1)"}));
}

TEST_F(TwainSaneTest, TheScannerListNamesTheScannersAndAnEntryChoosesOne) {
    TVirtualScanner scanners("", 2);
    TempRef<CScanBehavior> behavior(new CScanBehavior(nullptr));
    TValue list;
    // The property gives an object with a count and elements, which the test then asks for as a
    // menu would.
    ASSERT_EQ(behavior->GetProperty(kPropScannerList, &list, nullptr, false), 0);
    CObject* names = list.ObjectPayload();
    ASSERT_NE(names, nullptr);
    TValue count;
    ASSERT_EQ(names->GetProperty(kPropListCount, &count, nullptr, false), 0);
    EXPECT_EQ(count.GetIndex(), 2);
    // Elements are numbered from 1, so 2 asks for the last of the two scanners, test:1.
    const TValue second(kTypeInt32, uint32_t(2));
    TValue name;
    ASSERT_EQ(names->GetProperty(kPropElementValue, &name, &second, false), 0);
    TempRef<CStr> text(name.AcquireStr());
    EXPECT_EQ(text->ToUTF8(), "frontend-tester (test:1)");
    // The menu's choice of the second entry.
    TempRef<TMessage> choose(new TMessage(kMsgChooseScanner, nullptr));
    // The element is passed as a non-const pointer, hence the cast on a value declared const.
    choose->SetElement(kElemScannerIndex, const_cast<TValue*>(&second), true);
    EXPECT_EQ(behavior->ChooseScanner(choose.Get()), 0);
    TValue chosen;
    ASSERT_EQ(behavior->GetProperty(kPropChosenScanner, &chosen, nullptr, false), 0);
    TempRef<CStr> chosenText(chosen.AcquireStr());
    EXPECT_EQ(chosenText->ToUTF8(), "frontend-tester (test:1)");
    // A position past the list chooses nothing.
    const TValue third(kTypeInt32, uint32_t(3));
    // Replaces the index in the same message. With two scanners, 3 is the first position past the
    // end, and the answer is a negative status.
    choose->SetElement(kElemScannerIndex, const_cast<TValue*>(&third), true);
    EXPECT_LT(behavior->ChooseScanner(choose.Get()), 0);
}

TEST_F(TwainSaneTest, WithoutScannersTheListOffersNone) {
    TVirtualScanner scanners("", 0);
    TempRef<CScanners> list(new CScanners(nullptr));
    // Entries of other kinds may still be listed, so the test looks for the absence of scanner
    // entries and not for an empty list.
    for (int32_t i = 1; i <= list->TranslatorCount(); ++i)
        EXPECT_NE(list->Header(i).kindFlags, 0x280) << list->Name(i)->ToUTF8();
    TempRef<CScanBehavior> behavior(new CScanBehavior(nullptr));
    TValue name;
    EXPECT_EQ(behavior->GetProperty(kPropScannerList, &name, nullptr, false), kStatusNoScanner);
    // The same status arrives in two ways: the list of scanners returns it, while the chosen
    // scanner throws it.
    EXPECT_EQ(
        ErrorStatusOf([&] { behavior->GetProperty(kPropChosenScanner, &name, nullptr, false); }),
        kStatusNoScanner);
}

TEST_F(TwainSaneTest, AVirtualScannersColourImageBecomesANewPicture) {
    // The text sets the virtual scanner's options, one to a line; here it asks for colour mode and
    // a colour test pattern.
    TVirtualScanner scanners("mode Color\ntest-picture \"Color pattern\"", 1);
    TToken document(Document().document, nullptr);
    const int32_t before = Pictures();
    EXPECT_EQ(AcquireInto(document, kTwainTargetNewComponent), 0);
    EXPECT_EQ(Pictures(), before + 1);
    // Acquire closes the source it opened, also with the real manager behind it.
    EXPECT_FALSE(shell->SourceOpen());
}

TEST_F(TwainSaneTest, AVirtualScannersGreyImageReplacesAPicturesData) {
    TVirtualScanner scanners("", 1);
    CPictContents* picture = Document().NewPicture();
    // With the picture as target, the scan goes into the existing object, which then holds TIFF
    // data.
    EXPECT_EQ(AcquireInto(TToken(picture, nullptr), kTwainTargetPicture), 0);
    EXPECT_TRUE(picture->HasPicture());
    EXPECT_EQ(picture->PictType(), kPictTypeTIFF);
}

} // namespace twain_shell_test
