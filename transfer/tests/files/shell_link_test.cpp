#include "transfer/files/shell_link.h"

#include "core/streams/file_stream.h"
#include "core/strings/str.h"
#include "host/text/utf_text.h"
#include "transfer/files/file_spec.h"
#include "transfer/tests/transfer_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace TransferTest;

// Writes shell-link files in their public layout: the header, the link information with a
// local path (a volume id and a base path) or a network share, and the relative path.
class TLinkWriter {
public:
    std::string localPath;   // eight-bit
    std::string networkName; // "\\server\share", eight-bit
    std::string suffix;      // behind the share
    std::u16string relativePath;

    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> b;
        uint32_t flags = kIsUnicode;
        if (!localPath.empty() || !networkName.empty()) flags |= kHasLinkInfo;
        if (!relativePath.empty()) flags |= kHasRelativePath;
        U32(&b, 0x4C);
        for (uint8_t c : {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00,
                          0x00, 0x00, 0x00, 0x46})
            b.push_back(c);
        U32(&b, flags);
        U32(&b, 0x20); // file attributes: archive
        for (int i = 0; i < 3 * 8; ++i)
            b.push_back(0); // times
        U32(&b, 0);         // file size
        U32(&b, 0);         // icon index
        U32(&b, 1);         // show normally
        for (int i = 0; i < 2 + 2 + 4 + 4; ++i)
            b.push_back(0); // hot key, reserved
        if (flags & kHasLinkInfo) LinkInfo(&b);
        if (flags & kHasRelativePath) {
            U16(&b, static_cast<uint16_t>(relativePath.size()));
            for (char16_t unit : relativePath)
                U16(&b, unit);
        }
        U32(&b, 0); // the terminal block
        return b;
    }

private:
    static constexpr uint32_t kHasLinkInfo = 0x02, kHasRelativePath = 0x08, kIsUnicode = 0x80;

    static void U16(std::vector<uint8_t>* b, uint32_t v) {
        b->push_back(static_cast<uint8_t>(v));
        b->push_back(static_cast<uint8_t>(v >> 8));
    }
    static void U32(std::vector<uint8_t>* b, uint32_t v) {
        U16(b, v & 0xFFFF);
        U16(b, v >> 16);
    }
    static void Put32(std::vector<uint8_t>* b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            (*b)[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    }
    static void Text(std::vector<uint8_t>* b, const std::string& s) {
        b->insert(b->end(), s.begin(), s.end());
        b->push_back(0);
    }

    void LinkInfo(std::vector<uint8_t>* out) const {
        std::vector<uint8_t> b(0x1C, 0);
        const bool local = !localPath.empty();
        Put32(&b, 4, 0x1C);
        Put32(&b, 8, local ? 1 : 2);
        if (local) {
            Put32(&b, 12, static_cast<uint32_t>(b.size())); // the volume id
            U32(&b, 0x11);
            U32(&b, 3); // a fixed drive
            U32(&b, 0x12345678);
            U32(&b, 0x10);
            b.push_back(0); // no label
            Put32(&b, 16, static_cast<uint32_t>(b.size()));
            Text(&b, localPath);
        } else {
            Put32(&b, 20, static_cast<uint32_t>(b.size())); // the network link
            const size_t at = b.size();
            U32(&b, 0);
            U32(&b, 0);
            U32(&b, 0x14);
            U32(&b, 0);
            U32(&b, 0x00020000); // a provider type (WNNC_NET_LANMAN)
            Text(&b, networkName);
            Put32(&b, at, static_cast<uint32_t>(b.size() - at));
        }
        Put32(&b, 24, static_cast<uint32_t>(b.size()));
        Text(&b, local ? std::string() : suffix);
        Put32(&b, 0, static_cast<uint32_t>(b.size()));
        out->insert(out->end(), b.begin(), b.end());
    }
};

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

// What lnkinfo (liblnk) says of the file, or "" when it cannot be run.
std::string LnkInfo(const std::string& path) {
    return CommandOutput("lnkinfo '" + path + "' 2>&1");
}

TEST(ShellLinks, FixturesAreWhatLnkinfoReads) {
    TTempFolder temp;
    struct Case {
        TLinkWriter link;
        std::vector<std::string> said; // lines lnkinfo must print
    };
    TLinkWriter local, network;
    local.localPath = "C:\\docs\\report.txt";
    local.relativePath = u".\\report.txt";
    network.networkName = "\\\\srv\\share";
    network.suffix = "docs\\report.txt";
    const Case cases[] = {
        {local, {"C:\\docs\\report.txt", ".\\report.txt"}},
        {network, {"\\\\srv\\share", "docs\\report.txt"}},
    };
    for (const Case& c : cases) {
        WriteBytes(temp / "x.lnk", c.link.Bytes());
        const std::string said = LnkInfo(temp / "x.lnk");
        if (said.find("not found") != std::string::npos || said.empty()) GTEST_SKIP();
        for (const std::string& line : c.said)
            EXPECT_NE(said.find(line), std::string::npos) << line << " in\n" << said;
        TShellLinkTarget target;
        const std::vector<uint8_t> bytes = c.link.Bytes();
        ASSERT_TRUE(ReadShellLink(bytes.data(), bytes.size(), &target));
    }
}

TEST(ShellLinks, ResolveToTheirTargets) {
    TTempFolder temp;
    WriteFile(temp / "target.txt", "target");
    struct Case {
        std::string local, network, suffix;
        std::u16string relative;
        bool resolves;
    };
    const Case cases[] = {
        {temp / "target.txt", "", "", u"", true},                    // a path of this system
        {"C:\\nowhere\\target.txt", "", "", u".\\target.txt", true}, // a drive: relative
        {"", "\\\\srv\\share", "x\\target.txt", u".\\target.txt", true},
        {"C:\\nowhere\\target.txt", "", "", u"", false},
        {"C:\\nowhere\\target.txt", "", "", u".\\missing.txt", false},
    };
    for (const Case& c : cases) {
        TLinkWriter link;
        link.localPath = c.local;
        link.networkName = c.network;
        link.suffix = c.suffix;
        link.relativePath = c.relative;
        WriteBytes(temp / "shortcut.LNK", link.Bytes());
        TFileSpec spec = SpecOf(temp / "shortcut.LNK");
        bool folder = true, wasAlias = false;
        EXPECT_EQ(spec.ResolveAlias(&folder, &wasAlias), c.resolves) << c.local;
        EXPECT_EQ(wasAlias, c.resolves);
        EXPECT_FALSE(folder);
        EXPECT_EQ(spec.NativePath(), c.resolves ? temp / "target.txt" : temp / "shortcut.LNK");
    }
    // Opening a link opens its target.
    TLinkWriter link;
    link.relativePath = u"target.txt";
    WriteBytes(temp / "open.lnk", link.Bytes());
    TFileSpec spec = SpecOf(temp / "open.lnk");
    TStream* s = spec.Open(kPermReadShared);
    EXPECT_EQ(s->EoF(), 6);
    s->Release();
    // A file of another kind is answered by its existence.
    bool wasAlias = true;
    TFileSpec plain = SpecOf(temp / "target.txt");
    EXPECT_TRUE(plain.ResolveAlias(nullptr, &wasAlias));
    EXPECT_FALSE(wasAlias);
}

TEST(ShellLinks, TruncatedAndDamagedFilesFailCleanly) {
    TLinkWriter link;
    link.localPath = "C:\\docs\\report.txt";
    link.relativePath = u".\\report.txt";
    const std::vector<uint8_t> whole = link.Bytes();
    TShellLinkTarget target;
    ASSERT_TRUE(ReadShellLink(whole.data(), whole.size(), &target));
    EXPECT_EQ(target.localPath, u"C:\\docs\\report.txt");
    EXPECT_EQ(target.relativePath, u".\\report.txt");
    // Every cut before the strings end fails; the terminal block is not needed.
    for (size_t size = 0; size + 4 < whole.size(); ++size) {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(size));
        EXPECT_FALSE(ReadShellLink(cut.data(), cut.size(), &target)) << size;
    }
    // Offsets and sizes that lead outside.
    for (size_t at : {size_t{0x4C}, size_t{0x4C + 16}, size_t{0x4C + 24}}) {
        std::vector<uint8_t> bad = whole;
        bad[at] = 0xFF;
        bad[at + 1] = 0xFF;
        EXPECT_FALSE(ReadShellLink(bad.data(), bad.size(), &target)) << at;
    }
    TTempFolder temp;
    WriteBytes(temp / "cut.lnk", std::vector<uint8_t>(whole.begin(), whole.begin() + 90));
    TFileSpec spec = SpecOf(temp / "cut.lnk");
    bool wasAlias = false;
    EXPECT_FALSE(spec.ResolveAlias(nullptr, &wasAlias));
    EXPECT_FALSE(wasAlias);
    EXPECT_EQ(spec.NativePath(), temp / "cut.lnk");
}

TEST(ShellLinks, AliasFilesAreSymbolicLinks) {
    TTempFolder temp;
    WriteFile(temp / "doc.vld", "document");
    const TFileSpec target = SpecOf(temp / "doc.vld");
    const TFileSpec link = SpecOf(temp / "Shortcut to doc");
    target.CreateAliasFile(link, false, false);
    EXPECT_TRUE(std::filesystem::is_symlink(temp / "Shortcut to doc.lnk"));
    TFileSpec followed = SpecOf(temp / "Shortcut to doc.lnk");
    bool wasAlias = false;
    EXPECT_TRUE(followed.ResolveAlias(nullptr, &wasAlias));
    EXPECT_TRUE(wasAlias);
    EXPECT_EQ(followed.NativePath(), temp / "doc.vld");
    EXPECT_EQ(CodeOf([&] { target.CreateAliasFile(link, false, false); }), 183);
    target.CreateAliasFile(link, false, true);
    // A link whose own name exists is refused without replace.
    WriteFile(temp / "taken", "");
    EXPECT_EQ(CodeOf([&] { target.CreateAliasFile(SpecOf(temp / "taken"), false, false); }),
              kFileSpecFailure);
}

} // namespace
