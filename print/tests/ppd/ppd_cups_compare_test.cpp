// Every PPD that the openprinting-ppds package lists, read by our PPD reader and by libcups's
// ppdOpenFile and ppdFindAttr (called by the helper script, outside this program's
// sanitizers): both must give the same *NickName, *LanguageLevel and *DefaultColorSep values.
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/stream_test_medium.h"
#include "print/ppd/ppd_parser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// Tested for existence and nothing more: where the path is absent the test is skipped, so a
// machine without the package does not report a failure.
constexpr const char* kDriver = "/usr/lib/cups/driver/openprinting-ppds";
// The order is part of the helper's protocol. The names go onto its command line in this order,
// NextPPD reads one value line per name in the same order, and index i then pairs our key with
// libcups's answer.
constexpr const char* kKeys[] = {"NickName", "LanguageLevel", "DefaultColorSep"};
constexpr size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];
// 64 << 20 is 67,108,864 bytes. The length line is checked against it before the buffer is
// resized, so a garbled length cannot ask for a huge allocation.
constexpr long kMostPPDBytes = 64L << 20;

// Drops the line feed and answers false when the stream ends first, even if some characters were
// already read. A last line without its line feed therefore counts as the end.
bool ReadLine(FILE* in, std::string* line) {
    line->clear();
    // The character stays an int until it has been compared, because as a char the byte 0xFF could
    // not be told from EOF.
    for (int c; (c = std::fgetc(in)) != EOF;) {
        if (c == '\n') return true;
        line->push_back(static_cast<char>(c));
    }
    return false;
}

// A lone "-" stands for a key libcups did not find, while an empty line gives a present but empty
// string; the comparison treats the two as different. "4142" becomes "AB". Hex keeps line feeds
// inside a value from upsetting the line-by-line protocol.
std::optional<std::string> FromHex(const std::string& hex) {
    if (hex == "-") return std::nullopt;
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// One PPD of the helper's stream: its name, libcups's values and its bytes; false at the end.
bool NextPPD(FILE* in, std::string* name, std::optional<std::string> (&cups)[kKeyCount],
             std::string* bytes) {
    if (!ReadLine(in, name)) return false;
    std::string line;
    for (auto& value : cups) {
        if (!ReadLine(in, &line)) return false;
        value = FromHex(line);
    }
    if (!ReadLine(in, &line)) return false;
    const long length = std::strtol(line.c_str(), nullptr, 10);
    // The range is tested while the number is still signed: cast first, -1 would turn into an
    // enormous size_t. Zero is allowed and gives an empty PPD.
    if (length < 0 || length > kMostPPDBytes) return false;
    bytes->resize(static_cast<size_t>(length));
    return std::fread(bytes->data(), 1, bytes->size(), in) == bytes->size();
}

class PPDCupsCompareTest : public KernelTest {};

TEST_F(PPDCupsCompareTest, EveryOpenPrintingPPDReadsAsLibcupsReadsIt) {
    if (!std::filesystem::exists(kDriver)) GTEST_SKIP() << "openprinting-ppds is not installed";
    const char* source = std::getenv("VORLANO_SOURCE_DIR");
    if (!source) GTEST_SKIP() << "VORLANO_SOURCE_DIR names no source tree";
    std::string command =
        "python3 " + std::string(source) + "/print/tests/ppd/openprinting_ppds.py";
    for (const char* key : kKeys)
        command += std::string(" ") + key;
    FILE* in = popen(command.c_str(), "r");
    ASSERT_NE(in, nullptr);
    std::string name;
    std::string bytes;
    std::optional<std::string> cups[kKeyCount];
    int files = 0;
    int compared = 0;
    int mismatches = 0;
    while (NextPPD(in, &name, cups, &bytes)) {
        ++files;
        // A fresh stream and parser for each PPD. The stream is declared first, so the parser is
        // destroyed before this reference to the stream is dropped.
        TempRef<TVectorStream> stream(new TVectorStream(0, false));
        stream->bytes.assign(bytes.begin(), bytes.end());
        TPPDParser parser(stream.Get());
        TPPDRequest* request = parser.CreateRequest();
        TPPDKey* keys[kKeyCount];
        for (size_t i = 0; i < kKeyCount; ++i) {
            keys[i] = new TPPDKey(kKeys[i]);
            request->AddKey(keys[i]);
        }
        request->Send();
        for (size_t i = 0; i < kKeyCount; ++i) {
            // Compared as the file's own bytes, as libcups answers them.
            CStr text;
            std::optional<std::string> ours;
            if (keys[i]->GetValue(&text)) {
                // Four bytes for each unit of length and one more, so the buffer is not empty even
                // for an empty text: a length of 10 gives 41 bytes. It is then cut to the count
                // that Get returns.
                std::string raw(static_cast<size_t>(text.Len()) * 4 + 1, '\0');
                const int32_t n =
                    text.Get(raw.data(), static_cast<int32_t>(raw.size()), kStrEncodingDefault);
                raw.resize(static_cast<size_t>(n > 0 ? n : 0));
                ours = raw;
            }
            ++compared;
            // The difference is tested first, so equal values do not raise the count. The first 20
            // mismatches are printed; later ones are still counted for the final check.
            if (ours != cups[i] && ++mismatches <= 20)
                ADD_FAILURE() << name << " *" << kKeys[i] << ": ours \"" << ours.value_or("(none)")
                              << "\", libcups \"" << cups[i].value_or("(none)") << "\"";
        }
    }
    EXPECT_EQ(pclose(in), 0) << "the helper ran to its end";
    // Without a lower bound, a helper that listed nothing would pass with zero mismatches.
    EXPECT_GT(files, 1000) << "the package lists thousands of PPDs";
    EXPECT_EQ(mismatches, 0) << "of " << compared << " values in " << files << " PPDs";
}

} // namespace
