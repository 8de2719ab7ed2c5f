#include "storage/documents/master_lock.h"

#include <array>
#include <cstring>
#include <random>
#include <vector>

namespace {

// The marker of the hashed form: two noncharacters, which no typed password begins with.
constexpr char16_t kHashedMarker[] = {u'\uFFFF', u'\uFFFE'};
constexpr size_t kMarkerUnits = 2;
constexpr size_t kSaltUnits = 16;   // 8 bytes as hex
constexpr size_t kDigestUnits = 64; // 32 bytes as hex
constexpr size_t kHashedUnits = kMarkerUnits + kSaltUnits + kDigestUnits;
// The mask of the older, masked form.
constexpr char16_t kLockPasswordMask = 0x5A3C;

constexpr std::array<uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

uint32_t Rotate(uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

void Block(uint32_t state[8], const uint8_t* p) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16 |
               uint32_t(p[4 * i + 2]) << 8 | uint32_t(p[4 * i + 3]);
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 = Rotate(w[i - 15], 7) ^ Rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = Rotate(w[i - 2], 17) ^ Rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
        const uint32_t t1 = h + (Rotate(e, 6) ^ Rotate(e, 11) ^ Rotate(e, 25)) +
                            ((e & f) ^ (~e & g)) + kRound[i] + w[i];
        const uint32_t t2 =
            (Rotate(a, 2) ^ Rotate(a, 13) ^ Rotate(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

std::u16string Hex(const uint8_t* bytes, size_t count) {
    static const char16_t kDigits[] = u"0123456789abcdef";
    std::u16string text;
    for (size_t i = 0; i < count; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0xF];
    }
    return text;
}

uint64_t NewSalt() {
    std::random_device device;
    return (uint64_t(device()) << 32) | device();
}

bool ParseSalt(const std::u16string& hex, uint64_t* salt) {
    uint64_t v = 0;
    for (char16_t c : hex) {
        int d;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else
            return false;
        v = (v << 4) | uint64_t(d);
    }
    *salt = v;
    return true;
}

} // namespace

void Sha256(const uint8_t* data, size_t size, uint8_t digest[32]) {
    uint32_t state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    size_t whole = size / 64;
    for (size_t i = 0; i < whole; ++i)
        Block(state, data + 64 * i);
    uint8_t tail[128] = {};
    const size_t rest = size - whole * 64;
    if (rest) std::memcpy(tail, data + whole * 64, rest);
    tail[rest] = 0x80;
    const size_t tailSize = rest < 56 ? 64 : 128;
    const uint64_t bits = uint64_t(size) * 8;
    for (int i = 0; i < 8; ++i)
        tail[tailSize - 1 - i] = uint8_t(bits >> (8 * i));
    Block(state, tail);
    if (tailSize == 128) Block(state, tail + 64);
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 4; ++k)
            digest[4 * i + k] = uint8_t(state[i] >> (24 - 8 * k));
}

std::u16string HashLockPassword(const std::u16string& password, uint64_t salt) {
    std::vector<uint8_t> bytes;
    for (int i = 7; i >= 0; --i)
        bytes.push_back(uint8_t(salt >> (8 * i)));
    for (char16_t c : password) {
        bytes.push_back(uint8_t(c & 0xFF));
        bytes.push_back(uint8_t(c >> 8));
    }
    uint8_t digest[32];
    Sha256(bytes.data(), bytes.size(), digest);
    std::u16string field(kHashedMarker, kMarkerUnits);
    field += Hex(bytes.data(), 8);
    field += Hex(digest, sizeof digest);
    return field;
}

std::u16string HashLockPassword(const std::u16string& password) {
    return HashLockPassword(password, NewSalt());
}

bool IsHashedLockField(const std::u16string& field) {
    return field.size() == kHashedUnits &&
           field.compare(0, kMarkerUnits, kHashedMarker, kMarkerUnits) == 0;
}

std::u16string MaskLockPassword(const std::u16string& password) {
    std::u16string masked = password;
    for (char16_t& c : masked)
        c = char16_t(c ^ kLockPasswordMask);
    return masked;
}

bool LockPasswordMatches(const std::u16string& field, const std::u16string& given) {
    if (!IsHashedLockField(field)) return MaskLockPassword(given) == field;
    uint64_t salt = 0;
    if (!ParseSalt(field.substr(kMarkerUnits, kSaltUnits), &salt)) return false;
    return HashLockPassword(given, salt) == field;
}
