// A font service of its own for a test: over DejaVu, the URW fonts and the test's own font
// folder, with the program's and the module's resources and the English names of made-up
// styles; the fonts' cache in the test's folder.
#pragma once

#include "core/kernel/temp_ref.h"
#include "core/tests/test_domain_list.h"
#include "extensions/TPX/win_font_service.h"
#include "host/files/program_folder.h"
#include "host/tests/font_test_support.h"
#include "runtime/extensions/domain.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

extern CDomain* gOwnDomain;

namespace FontTest {

class TFontServiceTest : public TFontFolderTest {
protected:
    void SetUp() override {
        TFontFolderTest::SetUp();
        prefs = folder + "/prefs";
        std::filesystem::create_directories(prefs);
        const std::string conf = folder + "/config/service-test.conf";
        std::string more;
        for (const std::string& extra : extraFontFolders)
            more += "  <dir>" + extra + "</dir>\n";
        std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig>\n"
                               "  <dir>/usr/share/fonts/truetype/dejavu</dir>\n"
                               "  <dir>/usr/share/fonts/opentype/urw-base35</dir>\n"
                            << more
                            << "  <dir prefix=\"xdg\">fonts</dir>\n"
                               "  <cachedir prefix=\"xdg\">fontconfig</cachedir>\n"
                               "</fontconfig>\n";
        ::setenv("FONTCONFIG_FILE", conf.c_str(), 1); // the fixture puts it back
        TPX::XWinFontService::SetFontCacheFolder(prefs);
        const std::string resources = ProgramResourceFolder();
        PinUILanguage("EN"); // the made-up styles' names are the English ones
        domains = std::make_unique<TTestDomainList>(resources);
        savedDomain = gOwnDomain;
        gOwnDomain = domains->Add("TPX");
        CDomain::SetResourceFolder(resources);
        service = TempRef<TPX::XWinFontService>(new TPX::XWinFontService);
        service->StartUp();
    }
    void TearDown() override {
        service.Reset();
        CDomain::SetResourceFolder("");
        gOwnDomain = savedDomain;
        domains.reset();
        PinUILanguage("");
        TPX::XWinFontService::SetFontCacheFolder({});
        TFontFolderTest::TearDown();
    }

    // Font folders a derived test lists beside DejaVu and the URW fonts (set before SetUp).
    std::vector<std::string> extraFontFolders;
    std::string prefs;
    std::unique_ptr<TTestDomainList> domains;
    CDomain* savedDomain = nullptr;
    TempRef<TPX::XWinFontService> service;
};

} // namespace FontTest
