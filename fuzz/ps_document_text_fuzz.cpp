// Feeds outside text (a document's title, the application's and the user's names, a page
// label, strings and names) to the PostScript writer as a print run would: the header
// comments must stay comment lines of at most 255 bytes, and a string literal must read back
// as the bytes it was made of.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/kernel/script_services.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/tests/stream_test_medium.h"
#include "fuzz/fuzz_kernel.h"
#include "print/postscript/ps_focus.h"
#include "print/postscript/ps_font_manager.h"
#include "print/testing/null_font_manager.h"

namespace {

// Reads a PostScript string literal starting at `at`; answers its bytes, or traps when the
// literal is malformed.
std::string ReadLiteral(const std::string& text, size_t* at) {
    if (text[*at] != '(') __builtin_trap();
    std::string bytes;
    size_t i = *at + 1;
    for (;;) {
        if (i >= text.size()) __builtin_trap();
        const char c = text[i++];
        if (c == ')') break;
        if (c == '(' || c == '\n' || c == '\r') __builtin_trap(); // unescaped
        if (c != '\\') {
            bytes += c;
            continue;
        }
        if (i >= text.size()) __builtin_trap();
        const char e = text[i];
        if (e >= '0' && e <= '7') {
            int value = 0;
            for (int n = 0; n < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++n)
                value = value * 8 + (text[i++] - '0');
            bytes += static_cast<char>(value);
        } else {
            bytes += e;
            ++i;
        }
    }
    *at = i;
    return bytes;
}

void CheckHeader(const std::string& text) {
    const size_t end = text.find("%%EndComments\n");
    const std::string header = text.substr(0, end == std::string::npos ? text.size() : end);
    size_t start = 0;
    while (start < header.size()) {
        size_t stop = header.find('\n', start);
        if (stop == std::string::npos) stop = header.size();
        if (stop - start > 255) __builtin_trap();
        if (header[start] != '%') __builtin_trap();
        for (size_t i = start; i < stop; ++i)
            if (header[i] == '\r' || header[i] == '\0') __builtin_trap();
        start = stop + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size > 0x10000) return 0;
    // Parts separated by zero bytes: title, creator, user, label, then strings and names.
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && parts.size() < 8)
            parts.emplace_back();
        else
            parts.back() += static_cast<char>(data[i]);
    }
    parts.resize(8);
    CStr title;
    CStr creator;
    CStr user;
    CStr label;
    CStr* texts[] = {&title, &creator, &user, &label};
    for (int i = 0; i < 4; ++i)
        texts[i]->Set(parts[i].data(), static_cast<int32_t>(parts[i].size()),
                      static_cast<int16_t>(kEncodingWinLatin1));
    auto* out = new TVectorStream;
    {
        TempRef<print_testing::XNullFontManager> manager(new print_testing::XNullFontManager);
        TempRef<Sorvex::XPSFocus> focus(new Sorvex::XPSFocus);
        focus->Open(nullptr, nullptr, manager.Get(), out, nullptr);
        focus->BeginDeferredOutput();
        focus->WriteHeader(false, 2, 0, &title, &creator, &user);
        focus->BeginPage(nullptr, &label);
        focus->WriteText("\n");
        focus->Close(nullptr);
        out->Flush();
        const std::string text(out->bytes.begin(), out->bytes.end());
        CheckHeader(text);
        // The page comment starts a line; a title may hold the same words inside its own.
        size_t page = text.find("\n%%Page: ");
        if (page == std::string::npos) __builtin_trap();
        ++page;
        const size_t pageEnd = text.find('\n', page);
        if (pageEnd - page > 255) __builtin_trap();
        if (text.compare(pageEnd + 1, 17, "%%BeginPageSetup\n") != 0) __builtin_trap();

        // Strings and names round-trip through their literals.
        focus->Open(nullptr, nullptr, manager.Get(), out, nullptr);
        for (int i = 4; i < 8; ++i) {
            out->bytes.clear();
            out->SetPos(0);
            out->SetEoF(0);
            const std::string& bytes = parts[i];
            if (i % 2 == 0) {
                focus->WriteString(reinterpret_cast<const uint8_t*>(bytes.data()),
                                   static_cast<int32_t>(bytes.size()), 0);
                out->Flush();
                const std::string literal(out->bytes.begin(), out->bytes.end());
                size_t at = 0;
                if (ReadLiteral(literal, &at) != bytes || at != literal.size()) __builtin_trap();
            } else {
                const std::string name = bytes.substr(0, bytes.find('\0'));
                focus->WriteName(name.c_str());
                out->Flush();
                const std::string written(out->bytes.begin(), out->bytes.end());
                if (written[0] == '/') {
                    if (written.substr(1) != name) __builtin_trap();
                } else {
                    size_t at = 0;
                    if (ReadLiteral(written, &at) != name || written.substr(at) != "cvn")
                        __builtin_trap();
                }
            }
        }
        focus->Close(nullptr);
    }
    out->Release();
    return 0;
}
