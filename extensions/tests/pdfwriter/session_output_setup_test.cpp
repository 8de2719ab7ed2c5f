// The export session's PPD file and output profile: profiles made here with LittleCMS are
// accepted for separations only when their data colour space is CMYK, greys take no profile,
// and both travel through the settings record written with and without the preferences' form.
#include "extensions/tests/pdfwriter/pdfwriter_fixture.h"

#include "core/kernel/message.h"
#include "core/strings/str.h"
#include "core/tests/child_process.h"
#include "extensions/pdfwriter/session/pdf_session.h"
#include "graphics/colour_management/profile_finder.h"
#include "print/ppd/ppd_parser.h"
#include "runtime/application/application.h"
#include "transfer/files/file_list.h"
#include "transfer/files/file_spec.h"

#include <lcms2.h>

#include <fstream>

namespace {

using namespace pdfwriter_test;
using namespace Pdfwriter;

// A printer's profile file made with LittleCMS: of CMYK or RGB data.
std::string ProfileFile(const std::string& folder, bool cmyk) {
    const std::string path = folder + (cmyk ? "/cmyk.icc" : "/rgb.icc");
    cmsHPROFILE profile =
        cmyk ? cmsCreateInkLimitingDeviceLink(cmsSigCmykData, 300) : cmsCreate_sRGBProfile();
    EXPECT_NE(profile, nullptr);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    EXPECT_TRUE(cmsSaveProfileToFile(profile, path.c_str()));
    cmsCloseProfile(profile);
    return path;
}

TValue FileValue(const std::string& path) {
    TValue v;
    MakeFileValue(path, &v);
    return v;
}

TValue Mode(uint32_t mode) {
    return TValue(kTypeEnumeration, mode);
}

TValue MethodId(const TGUID& id) {
    TValue v;
    v.Set(kTypeMethodClassId, &id, int16_t(sizeof(TGUID)), false);
    return v;
}

class OutputSetupTest : public PdfwriterTest {
protected:
    void SetUp() override {
        PdfwriterTest::SetUp();
        service = MakeService();
        service->EnsureMethodTable();
        app.Attach(new CApplication);
        app->LoadPreferences();
        cmyk = ProfileFile(temp.path, true);
        rgb = ProfileFile(temp.path, false);
        ppd = temp.path + "/printer.ppd";
        std::ofstream(ppd) << "*PPD-Adobe: \"4.3\"\n*ModelName: \"Test\"\n";
    }
    void TearDown() override {
        app->ReleasePreferences();
        app.Clear();
        service.Clear();
        PdfwriterTest::TearDown();
    }
    TempRef<CPDFSession> NewSession(TMessage* message) {
        TempRef<CPDFSession> session;
        session.Attach(new CPDFSession(service.Get(), message));
        return session;
    }
    // The file a profile reference names.
    static std::string PathOf(const TValue& profile) {
        TSafeObjPtr held(AcquireProfileFinder());
        TFileSpec file;
        auto* files = dynamic_cast<CFileList*>(gApplication->AppFileList(true));
        if (!static_cast<CProfileFinder*>(held.Get())
                 ->GetProfileFileSpec(&profile, files, &file, 0))
            return "<none>";
        return file.NativePath();
    }

    TestChild::TTempFolder temp;
    TempRef<CPDFExportService> service;
    TempRef<CApplication> app;
    std::string cmyk, rgb, ppd;
    TMessage request{0x8A814, nullptr};
};

TEST_F(OutputSetupTest, SeparationsTakeOnlyACMYKProfile) {
    TempRef<CPDFSession> session = NewSession(&request);
    TValue out;
    EXPECT_FALSE(session->AcquireOutputProfile(&out, 0)) << "no profile yet";
    const TValue rgbFile = FileValue(rgb);
    // Set for separations, an RGB profile is refused at once.
    EXPECT_ERROR_STATUS(session->SetOutputProfile(&rgbFile, kColourModeSeparations),
                        kErrProfileNotAccepted);
    EXPECT_EQ(session->OutputProfile().Type(), 0u);
    ASSERT_EQ(session->SetOutputProfile(&rgbFile, 0), kStatusChanged);
    EXPECT_TRUE(session->AcquireOutputProfile(&out, 0));
    EXPECT_EQ(PathOf(out), rgb);
    EXPECT_FALSE(session->AcquireOutputProfile(&out, kColourModeSeparations));
    EXPECT_EQ(out.Type(), 0u) << "a rejected profile is emptied";
    const TValue cmykFile = FileValue(cmyk);
    ASSERT_EQ(session->SetOutputProfile(&cmykFile, kColourModeSeparations), kStatusChanged);
    EXPECT_TRUE(session->AcquireOutputProfile(&out, kColourModeSeparations));
    EXPECT_EQ(PathOf(out), cmyk);
    // The application has no default profile here.
    TValue standard;
    EXPECT_FALSE(session->DefaultOutputProfile(&standard, 0));
}

TEST_F(OutputSetupTest, GreysTakeNoProfile) {
    TempRef<CPDFSession> session = NewSession(&request);
    const TValue cmykFile = FileValue(cmyk);
    EXPECT_EQ(session->SetOutputProfile(&cmykFile, kColourModeGrey), kStatusNotAvailable);
    EXPECT_EQ(session->OutputProfile().Type(), 0u);
    ASSERT_EQ(session->SetOutputProfile(&cmykFile, 0), kStatusChanged);
    for (uint32_t mode : {kColourModeGrey, kColourModeSeparations}) {
        TRecord record(0);
        TValue m = Mode(mode);
        record.SetElement(kPropColourMode, &m, true);
        session->WriteSettings(0, &record);
        TValue* profile = record.LookupElement(kPropOutputProfile);
        EXPECT_EQ(profile != nullptr && profile->Type() != 0, mode != kColourModeGrey) << mode;
        if (profile) profile->Release();
    }
}

TEST_F(OutputSetupTest, PPDFileAndProfileComeBackFromTheSettings) {
    for (uint32_t flags : {0u, 0x20u}) {
        SCOPED_TRACE(flags);
        TRecord record(0);
        TValue mode = Mode(kColourModeSeparations);
        record.SetElement(kPropColourMode, &mode, true);
        // The request's form names the writer's own profile: the writer is still there while
        // the record is read, as in a running request.
        TempRef<CPDFSession> first = NewSession(&request);
        TValue id = MethodId(CLSID_XPSOnlyMethod);
        first->SetProperty(kPropMethodClassId, &id, nullptr);
        TFileSpec file;
        file.SetNativePath(ppd);
        first->SetPPDFile(file);
        const TValue cmykFile = FileValue(cmyk);
        ASSERT_EQ(first->SetOutputProfile(&cmykFile, kColourModeSeparations), kStatusChanged);
        first->WriteSettings(flags, &record);
        if (flags) first.Clear(); // the preferences' form holds its own
        TValue* stored = record.LookupElement(kPropPPDFile);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->Type(), flags ? kTypeFileListIndex : kFileSpecValueType);
        stored->Release();
        TempRef<CPDFSession> second = NewSession(&request);
        second->LoadSettings(&record, false);
        ASSERT_NE(second->Method(), nullptr);
        EXPECT_EQ(second->Method()->MethodTag(), kPSOnlyMethodTag);
        EXPECT_EQ(second->PPDFile().NativePath(), ppd);
        TValue path;
        EXPECT_EQ(second->GetProperty(kPropPPDFile, &path, nullptr, false), kStatusPropertyAdded);
        CStr* text = path.AcquireStr();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->ToUTF8(), ppd);
        text->Release();
        TValue profile;
        ASSERT_TRUE(second->AcquireOutputProfile(&profile, kColourModeSeparations));
        EXPECT_EQ(PathOf(profile), cmyk);
    }
}

TEST_F(OutputSetupTest, WithoutAPPDFileNothingIsWrittenOrParsed) {
    TempRef<CPDFSession> session = NewSession(&request);
    TValue out;
    EXPECT_EQ(session->GetProperty(kPropPPDFile, &out, nullptr, false), kStatusRefused);
    EXPECT_EQ(session->TakePPDParser(), nullptr);
    TRecord record(0);
    TValue mode = Mode(kColourModeSeparations);
    record.SetElement(kPropColourMode, &mode, true);
    session->WriteSettings(0, &record);
    TValue* stored = record.LookupElement(kPropPPDFile);
    EXPECT_TRUE(stored == nullptr || stored->Type() == 0);
    if (stored) stored->Release();
    // With a file the parser is made once and handed over.
    TFileSpec file;
    file.SetNativePath(ppd);
    session->SetPPDFile(file);
    EXPECT_TRUE(session->EnsurePPDParser());
    EXPECT_FALSE(session->EnsurePPDParser());
    std::unique_ptr<TPPDParser> parser(session->TakePPDParser());
    ASSERT_TRUE(parser);
    EXPECT_EQ(parser->FileSpec().NativePath(), ppd);
    std::unique_ptr<TPPDParser> fresh(session->TakePPDParser());
    ASSERT_TRUE(fresh) << "a new one of the file";
}

} // namespace
