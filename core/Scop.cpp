#include "Scop.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

// The key stream
// --------------
// Key set-up runs a small generator (gp8): eight polynomials of four one-byte
// coefficients evaluated over the two 16-bit halves of four state words.
// Its output fills a table v of 384 words; the cipher then walks the table
// with three byte indices I, J, K, adding two table words to each data word
// and changing one table word per step. All arithmetic is modulo 2^32.
//
// The schedule of the built-in key is made once, on first use (a function
// static, so its making is thread-safe), and only copied afterwards.

namespace {

using u32 = std::uint32_t;

// The program's key. Its value is arbitrary but must never change (see the
// header).
constexpr std::array<std::uint8_t, 48> kDefaultKey = {
    0x77, 0xf2, 0x77, 0x7a, 0x17, 0xce, 0x30, 0x15, 0xfc, 0xba, 0x25, 0xbe,
    0xd5, 0x95, 0x9e, 0x81, 0x71, 0x22, 0x67, 0xed, 0x3d, 0xf1, 0x47, 0x9c,
    0x5a, 0x85, 0xb1, 0x10, 0x7d, 0x2e, 0x25, 0x01, 0x71, 0x33, 0x78, 0xfb,
    0x29, 0x38, 0x28, 0x8e, 0x1d, 0x6a, 0xf6, 0xe2, 0x83, 0x1e, 0x4f, 0x22,
};

// ST_KEYS: the schedule of one key.
struct TScopKeys {
    std::array<u32, 384> v{};
    std::uint8_t I = 0, J = 0, K = 0;
};

struct TGenerator {
    std::array<std::array<std::uint8_t, 4>, 8> coef{};
    std::array<u32, 4> x{};

    static u32 Poly(const std::array<std::uint8_t, 4>& c, u32 a)
    {
        const u32 a2 = a * a;
        const u32 a3 = a2 * a;
        const u32 a4 = a3 * a;
        return c[0] * a4 + c[1] * a3 + c[2] * a2 + c[3] * a + 1;
    }

    // gp8: one step, four output words.
    std::array<u32, 4> Step()
    {
        std::array<u32, 4> o{};
        std::array<u32, 4> n{};
        for (int i = 0; i < 8; i += 2) {
            const int h = i / 2;
            const u32 y1 = Poly(coef[i], x[h] >> 16);
            const u32 y2 = Poly(coef[i + 1], x[h] & 0xFFFF);
            o[h] = (y1 << 16) | (y2 & 0xFFFF);
            n[h] = (y1 & 0xFFFF0000u) | (y2 >> 16);
        }
        x[0] = (n[3] << 16) | (n[0] >> 16);
        x[1] = (n[0] << 16) | (n[1] >> 16);
        x[2] = (n[1] << 16) | (n[2] >> 16);
        x[3] = (n[2] << 16) | (n[3] >> 16);
        return o;
    }
};

// _init_key
TScopKeys InitKey(const std::array<std::uint8_t, 48>& key)
{
    TGenerator g;
    std::uint8_t counter = 1;
    for (int p = 0; p < 8; ++p) {
        for (int k = 0; k < 4; ++k) {
            std::uint8_t c = key[4 * p + k];
            if (c == 0)
                c = counter++;
            g.coef[p][k] = c;
        }
    }
    for (int k = 0; k < 4; ++k) {
        const int at = 32 + 4 * k;
        g.x[k] = u32(key[at]) | u32(key[at + 1]) << 8 | u32(key[at + 2]) << 16 | u32(key[at + 3]) << 24;
    }

    for (int s = 0; s < 8; ++s)
        g.Step();
    TScopKeys keys;
    for (int b = 0; b < 12; ++b) {
        for (int s = 0; s < 8; ++s) {
            const auto o = g.Step();
            for (int w = 0; w < 4; ++w)
                keys.v[32 * b + 4 * s + w] = o[w];
        }
        g.Step();
    }
    const u32 last = g.Step()[3];
    keys.I = std::uint8_t(last >> 24);
    keys.J = std::uint8_t(last >> 16);
    keys.K = std::uint8_t(last >> 8);
    keys.v[last & 127] |= 1;
    return keys;
}

const TScopKeys& DefaultKeys()
{
    static const TScopKeys keys = InitKey(kDefaultKey);
    return keys;
}

u32 LoadWord(const std::uint8_t* p, qsizetype n)
{
    u32 w = 0;
    for (qsizetype i = 0; i < n; ++i)
        w |= u32(p[i]) << (8 * i);
    return w;
}

void StoreWord(std::uint8_t* p, qsizetype n, u32 w)
{
    for (qsizetype i = 0; i < n; ++i)
        p[i] = std::uint8_t(w >> (8 * i));
}

template <bool Encipher>
void Run(void* buffer, qsizetype length)
{
    if (!buffer || length <= 0)
        return;
    TScopKeys k = DefaultKeys();
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    for (qsizetype at = 0; at < length; at += 4) {
        const qsizetype n = std::min<qsizetype>(4, length - at);
        u32 w = LoadWord(bytes + at, n);
        const u32 t1 = k.v[128 + k.J];
        k.J = std::uint8_t(k.J + k.K);
        const u32 t2 = k.v[k.I];
        const u32 t3 = k.v[128 + k.J];
        k.I = std::uint8_t(k.I + 1);
        k.v[128 + k.J] = t2 + t3;
        k.K = std::uint8_t(t2 + t3);
        k.J = std::uint8_t(k.J + t3);
        if constexpr (Encipher)
            w += t1 + t3;
        else
            w -= t1 + t3;
        StoreWord(bytes + at, n, w);
    }
}

}  // namespace

void Encrypt(void* buffer, qsizetype length)
{
    Run<true>(buffer, length);
}

void Decrypt(void* buffer, qsizetype length)
{
    Run<false>(buffer, length);
}
