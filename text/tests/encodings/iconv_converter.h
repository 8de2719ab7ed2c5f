// One conversion of the C library, the reference the program's translations are held to.
#pragma once

#include <iconv.h>

#include <cstdint>
#include <vector>

// One conversion of the C library, or false when it refuses the input.
class TIconv {
public:
    TIconv(const char* to, const char* from) : cd(iconv_open(to, from)) {}
    ~TIconv() {
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
    bool Convert(const std::vector<uint8_t>& input, std::vector<uint8_t>* output) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        std::vector<char> in(input.begin(), input.end());
        char buffer[16];
        char* inp = in.data();
        size_t inLeft = in.size();
        char* outp = buffer;
        size_t outLeft = sizeof buffer;
        if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == size_t(-1) || inLeft) return false;
        if (iconv(cd, nullptr, nullptr, &outp, &outLeft) == size_t(-1)) return false;
        output->assign(buffer, outp);
        return true;
    }
    // One UTF-16 unit, or U+FFFD where the converter refuses.
    char16_t Decode(const std::vector<uint8_t>& bytes) {
        std::vector<uint8_t> out;
        if (!Convert(bytes, &out) || out.size() != 2) return 0xFFFD;
        return static_cast<char16_t>(out[0] | out[1] << 8);
    }

private:
    iconv_t cd;
};
