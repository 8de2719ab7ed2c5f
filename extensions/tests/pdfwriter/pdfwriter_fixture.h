// The PDF export's test world: the module's resource file as the build made it, installed as
// the module's own domain, and a class-factory service of the test's own that makes the three
// methods and the test methods below. Everything is put back at the end.
#pragma once

#include "core/kernel/temp_ref.h"
#include "core/services/class_factory.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "extensions/pdfwriter/conversion/method_base.h"
#include "extensions/pdfwriter/methods/distiller_method.h"
#include "extensions/pdfwriter/methods/gs_method.h"
#include "extensions/pdfwriter/methods/ps_only_method.h"
#include "extensions/pdfwriter/service/pdf_export_service.h"
#include "runtime/extensions/domain.h"
#include "runtime/hooks/ask_user_service.h"
#include "testing/test_paths.h"
#include "transfer/files/file_spec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace pdfwriter_test {

// How many test methods exist and were made.
inline int gTestMethodsLive = 0;
inline int gTestMethodsMade = 0;

// A method that can run here (Tag tells them apart).
template <uint32_t Tag>
class XTestMethod final
    : public Pdfwriter::TConversionMethod<XTestMethod<Tag>, Pdfwriter::XPSOnlySession> {
public:
    static constexpr TGUID kClassId = {
        0x7E57BEEF, 0x0001, 0x0001, {0, 0, 0, 0, 0, 0, 0, Tag & 0xFF}};
    static constexpr uint32_t kMethodTag = Tag;
    XTestMethod() {
        ++gTestMethodsLive;
        ++gTestMethodsMade;
    }
    ~XTestMethod() override { --gTestMethodsLive; }
    void CheckAvailable() override {
        if (Tag & 0x100) ThrowError(static_cast<int32_t>(0x81C0F018));
    }
};
// A method whose check fails.
using XUnavailableMethod = XTestMethod<0x1F1>;
using XAvailableMethod = XTestMethod<0x0F2>;
using XOtherMethod = XTestMethod<0x0F3>;

// A factory that makes nothing until it is told to.
class XFlakyFactory final : public Sorvex::XBase<Sorvex::TInterfaceList<ISorvexClassFactory>> {
public:
    IVLUnknown* CreateInstance(IVLUnknown*, const TGUID& iid) override {
        ++calls;
        if (!works) return nullptr;
        auto* made = new XAvailableMethod;
        IVLUnknown* answer = made->AcquireInterface(iid);
        made->Release();
        return answer;
    }
    bool works = false;
    int calls = 0;
};
inline constexpr TGUID kFlakyClassId = {0x7E57BEEF, 0x0002, 0x0002, {0, 0, 0, 0, 0, 0, 0, 9}};

// The bytes of a 'pdfC' record.
inline std::vector<uint8_t> MethodRecord(const TGUID& id, int16_t orderKey, const char* name,
                                         int16_t valueA = 0) {
    char text[kGUIDTextLength + 1];
    id.ToString(text);
    std::vector<uint8_t> bytes(text, text + kGUIDTextLength);
    bytes.push_back(uint8_t(valueA & 0xFF));
    bytes.push_back(uint8_t((valueA >> 8) & 0xFF));
    bytes.push_back(uint8_t(orderKey & 0xFF));
    bytes.push_back(uint8_t((orderKey >> 8) & 0xFF));
    // A flattened 8-bit string: its packed length (of the encoding word and the text), the
    // encoding word, the text.
    const size_t length = std::strlen(name);
    bytes.push_back(uint8_t(length + 2));
    bytes.push_back(0);
    bytes.push_back(0);
    bytes.insert(bytes.end(), name, name + length);
    return bytes;
}

class PdfwriterTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        resourceFolder = TestBuildPath("program/Resources");
        domains = std::make_unique<TTestDomainList>(resourceFolder);
        savedDomain = gOwnDomain;
        gOwnDomain = domains->Add("pdfwriter");
        factories.Attach(MakeFactoryService(false));
        Register<Pdfwriter::XPSOnlyMethod>(Pdfwriter::CLSID_XPSOnlyMethod);
        Register<Pdfwriter::XGSConverterMethod>(Pdfwriter::CLSID_XGSConverterMethod);
        Register<Pdfwriter::XDistillerWinMethod>(Pdfwriter::CLSID_XDistillerWinMethod);
        Register<XUnavailableMethod>(XUnavailableMethod::kClassId);
        Register<XAvailableMethod>(XAvailableMethod::kClassId);
        Register<XOtherMethod>(XOtherMethod::kClassId);
        flaky = new XFlakyFactory; // the service takes a reference of its own
        factories->RegisterFactory(kFlakyClassId, flaky, nullptr);
        gTestMethodsMade = 0;
    }
    void TearDown() override {
        factories.Clear();
        flaky->Release();
        gOwnDomain = savedDomain;
        domains.reset();
        EXPECT_EQ(gTestMethodsLive, 0);
        KernelTest::TearDown();
    }
    template <class X>
    void Register(const TGUID& id) {
        RegisterMadeFactory(factories.Get(), id, new TSorvexClassFactory<X>, nullptr);
    }
    // A service over the test's factories, without resources of its own.
    TempRef<Pdfwriter::CPDFExportService> MakeService() {
        TempRef<Pdfwriter::CPDFExportService> service;
        service.Attach(new Pdfwriter::CPDFExportService);
        service->UseFactoryService(factories.Get());
        return service;
    }
    void Add(Pdfwriter::CPDFExportService* service, const TGUID& id, int16_t key,
             const char* name) {
        const std::vector<uint8_t> bytes = MethodRecord(id, key, name);
        ASSERT_TRUE(service->AddMethodRecord(bytes.data(), int32_t(bytes.size())));
    }

    std::string resourceFolder;
    std::unique_ptr<TTestDomainList> domains;
    CDomain* savedDomain = nullptr;
    TempRef<ISorvexFactoryService> factories;
    XFlakyFactory* flaky = nullptr;
};

// The user's answers to the questions for a folder: the folder (under the element the question
// answers it), or Cancel while none is set; the questions asked, in order.
class XFolderAnswers final : public IAskUserService {
public:
    explicit XFolderAnswers(uint32_t element) : element(element) {}
    void AskUser(uint32_t question, CObject*, TRecord* record) override {
        asked.push_back(question);
        if (folder.empty()) Cancel();
        auto* chosen = new TDirSpec;
        chosen->SetNativePath(folder);
        TValue value;
        value.Set(kDirSpecValueType, reinterpret_cast<uintptr_t>(chosen));
        record->SetElement(element, &value, true);
    }
    const uint32_t element;
    std::string folder;
    std::vector<uint32_t> asked;
};

} // namespace pdfwriter_test
