#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define CC_TURN_AVX2 1
#endif

#include "platform/renderer_impl.hpp"

// SDL's software renderer turns a picture by making a turned copy of all of it for every
// drawing: about 0.1 ms for a cat and tens of milliseconds for a background larger than the
// screen. Small pictures are therefore turned once per angle step and kept; large ones are
// sampled on the CPU for the pixels that show, into a texture as large as the screen.

namespace cc {

namespace {

constexpr std::size_t kTurnedCopiesKept = 96;  // per texture
// A step asked for again within this many frames is kept; at most this many are remembered.
constexpr std::uint64_t kTurnAskedFrames = 30;
constexpr std::size_t kTurnStepsRemembered = 256;  // per texture
// A turned picture whose bounds reach this share of the output is sampled on the CPU.
constexpr int kCpuTurnShare = 8;
constexpr int kTileSide = 64;
// Texels are asked for ahead of their sampling for one pixel in this many.
constexpr int kPrefetchEvery = 4;
// No point of a picture turned by a kept copy is further than this from where it belongs.
constexpr double kTurnError = 0.25;

// The software renderer places a copy at x × scale cut to a whole number: half a pixel further
// from zero lands on exactly x.
float OnWholePixel(float x) {
    return x >= 0.0f ? x + 0.5f : x - 0.5f;
}

float RenderScaleX(SDL_Renderer* target, float& sy) {
    float sx = 1.0f;
    sy = 1.0f;
    SDL_RenderGetScale(target, &sx, &sy);
    return sx;
}

// The quad's local bottom left (p00) is the texture's bottom left, (0, h) in texels.
std::optional<TexelMap> MapOf(const DrawItem& item, int w, int h, float sx, float sy) {
    const double ax = (static_cast<double>(item.p10.x) - item.p00.x) / w;
    const double ay = (static_cast<double>(item.p10.y) - item.p00.y) / w;
    const double bx = (static_cast<double>(item.p00.x) - item.p01.x) / h;
    const double by = (static_cast<double>(item.p00.y) - item.p01.y) / h;
    const double det = ax * by - bx * ay;
    if (std::fabs(det) < 1e-12) {
        return std::nullopt;
    }
    // Inverse of [a b]: screen offsets from the top left corner to texels.
    const double ixx = by / det;
    const double ixy = -bx / det;
    const double iyx = -ay / det;
    const double iyy = ax / det;
    const double px = 0.5 / sx - item.p01.x;
    const double py = 0.5 / sy - item.p01.y;
    TexelMap map;
    map.ox = ixx * px + ixy * py;
    map.oy = iyx * px + iyy * py;
    map.exx = ixx / sx;
    map.exy = iyx / sx;
    map.eyx = ixy / sy;
    map.eyy = iyy / sy;
    return map;
}

Uint32 Mix(Uint32 a, Uint32 b, Uint32 f) {
    const Uint32 g = 256 - f;
    const Uint32 rb = (((a & 0x00FF00FFu) * g + (b & 0x00FF00FFu) * f) >> 8) & 0x00FF00FFu;
    const Uint32 ag = (((a >> 8) & 0x00FF00FFu) * g + ((b >> 8) & 0x00FF00FFu) * f) & 0xFF00FF00u;
    return rb | ag;
}

// Weights in 1/65536; texels outside the picture are transparent.
Uint32 MixSeeThrough(const Uint32* taps, const Uint32* weights) {
    std::uint64_t a = 0;
    std::uint64_t r = 0;
    std::uint64_t g = 0;
    std::uint64_t b = 0;
    for (int i = 0; i < 4; ++i) {
        const std::uint64_t wa = static_cast<std::uint64_t>(weights[i]) * (taps[i] >> 24);
        a += wa;
        r += wa * ((taps[i] >> 16) & 0xFF);
        g += wa * ((taps[i] >> 8) & 0xFF);
        b += wa * (taps[i] & 0xFF);
    }
    if (a == 0) {
        return 0;
    }
    const auto channel = [a](std::uint64_t sum) { return static_cast<Uint32>((sum + a / 2) / a); };
    return static_cast<Uint32>((a + 32768) >> 16) << 24 | channel(r) << 16 | channel(g) << 8 |
           channel(b);
}

Uint32 Tinted(Uint32 c, SDL_Color tint) {
    const auto mod = [](Uint32 v, Uint8 m) { return (v * m + 127) / 255; };
    return mod(c >> 24, tint.a) << 24 | mod((c >> 16) & 0xFF, tint.r) << 16 |
           mod((c >> 8) & 0xFF, tint.g) << 8 | mod(c & 0xFF, tint.b);
}

// The bilinear sample at (u, v) in texels and 1/65536, less half a texel; texels outside the
// picture are transparent.
Uint32 SamplePixel(const SDL_Surface& src, std::int64_t u, std::int64_t v) {
    const auto* texels = static_cast<const Uint8*>(src.pixels);
    const long w = src.w;
    const long h = src.h;
    const std::int64_t ix = u >> 16;
    const std::int64_t iy = v >> 16;
    const auto fx = static_cast<Uint32>((u >> 8) & 0xFF);
    const auto fy = static_cast<Uint32>((v >> 8) & 0xFF);
    const Uint32 weights[4] = {(256 - fx) * (256 - fy), fx * (256 - fy), (256 - fx) * fy, fx * fy};
    if (static_cast<std::uint64_t>(ix) < static_cast<std::uint64_t>(w - 1) &&
        static_cast<std::uint64_t>(iy) < static_cast<std::uint64_t>(h - 1)) {
        const auto* p = reinterpret_cast<const Uint32*>(texels + iy * src.pitch) + ix;
        const auto* q = reinterpret_cast<const Uint32*>(texels + (iy + 1) * src.pitch) + ix;
        if (((p[0] & p[1] & q[0] & q[1]) >> 24) == 0xFF) {
            return Mix(Mix(p[0], p[1], fx), Mix(q[0], q[1], fx), fy);
        }
        const Uint32 taps[4] = {p[0], p[1], q[0], q[1]};
        return MixSeeThrough(taps, weights);
    }
    if (ix < -1 || ix >= w || iy < -1 || iy >= h) {
        return 0;
    }
    Uint32 taps[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        const std::int64_t tx = ix + (k & 1);
        const std::int64_t ty = iy + (k >> 1);
        if (tx >= 0 && tx < w && ty >= 0 && ty < h) {
            taps[k] = reinterpret_cast<const Uint32*>(texels + ty * src.pitch)[tx];
        }
    }
    return MixSeeThrough(taps, weights);
}

bool Fits30(std::int64_t a, std::int64_t b) {
    return std::max(std::llabs(a), std::llabs(b)) < (std::int64_t{1} << 30);
}

std::int64_t FloorDiv(std::int64_t n, std::int64_t d) {
    std::int64_t q = n / d;
    if (n % d != 0 && (n < 0) != (d < 0)) {
        --q;
    }
    return q;
}

// Narrows [from, to) to the pixels i for which (start + i * step) >> 16 lies in [lo, hi].
void Within(std::int64_t start, std::int64_t step, std::int64_t lo, std::int64_t hi, int& from,
            int& to) {
    const std::int64_t a = lo * 65536 - start;
    const std::int64_t b = (hi + 1) * 65536 - 1 - start;
    std::int64_t first = from;
    std::int64_t last = to - 1;
    if (step == 0) {
        if (a > 0 || b < 0) {
            last = first - 1;
        }
    } else if (step > 0) {
        first = std::max(first, -FloorDiv(-a, step));
        last = std::min(last, FloorDiv(b, step));
    } else {
        first = std::max(first, -FloorDiv(-b, step));
        last = std::min(last, FloorDiv(a, step));
    }
    from = static_cast<int>(first);
    to = static_cast<int>(std::max(first, last + 1));
}

#ifdef CC_TURN_AVX2
// Mix for eight pixels at once, with f and 256 - f in both halves of each lane: the same sums as
// Mix, which never carry from one 16-bit half into the other.
__attribute__((target("avx2"))) inline __m256i MixEight(__m256i a, __m256i b, __m256i f,
                                                        __m256i g) {
    const __m256i low = _mm256_set1_epi32(0x00FF00FF);
    const __m256i rb =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(a, low), g),
                                           _mm256_mullo_epi16(_mm256_and_si256(b, low), f)),
                          8);
    const __m256i ag = _mm256_and_si256(
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(_mm256_srli_epi32(a, 8), low), g),
                         _mm256_mullo_epi16(_mm256_and_si256(_mm256_srli_epi32(b, 8), low), f)),
        _mm256_set1_epi32(static_cast<int>(0xFF00FF00u)));
    return _mm256_or_si256(rb, ag);
}

// Pixels [from, to) of a row, all of whose texels lie inside the picture, off its outermost
// ring, where it is opaque: the same values as SamplePixel, eight at a time. For each pixel the
// two texels of its upper row and the two of its lower one are read as two 64-bit reads, and
// four pixels' reads are turned into one vector of each tap.
__attribute__((target("avx2"))) void SampleRunWide(const SDL_Surface& src, std::int64_t rowU,
                                                   std::int64_t rowV, std::int64_t du,
                                                   std::int64_t dv, std::int64_t ahead, int from,
                                                   int to, Uint32* row) {
    const auto* texels = static_cast<const char*>(src.pixels);
    const int pitch = src.pitch;
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const __m256i whole = _mm256_set1_epi32(0x01000100);
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i stepU = _mm256_mullo_epi32(lane, _mm256_set1_epi32(static_cast<int>(du)));
    const __m256i stepV = _mm256_mullo_epi32(lane, _mm256_set1_epi32(static_cast<int>(dv)));
    const __m256i nextU = _mm256_set1_epi32(static_cast<int>(8 * du));
    const __m256i nextV = _mm256_set1_epi32(static_cast<int>(8 * dv));
    const __m256i rowPitch = _mm256_set1_epi32(pitch);
    __m256i u = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(rowU + from * du)), stepU);
    __m256i v = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(rowV + from * dv)), stepV);
    int i = from;
    for (; i + 8 <= to; i += 8) {
        alignas(32) int at[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(at),
                           _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(v, 16), rowPitch),
                                            _mm256_slli_epi32(_mm256_srai_epi32(u, 16), 2)));
        // A turned picture is read across its rows, where the hardware reads nothing ahead: the
        // texels for a row of pixels further down are asked for now. Between frames the picture
        // leaves the caches, and a read every few pixels keeps the sampling from waiting on them.
        for (int k = 0; k < 8; k += kPrefetchEvery) {
            _mm_prefetch(texels + at[k] + ahead, _MM_HINT_T0);
            _mm_prefetch(texels + at[k] + ahead + pitch, _MM_HINT_T0);
        }
        __m256i r[4];
        for (int k = 0; k < 4; ++k) {
            const auto taps = [&](int pixel) {
                const char* p = texels + at[pixel];
                return _mm_unpacklo_epi64(
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + pitch)));
            };
            r[k] = _mm256_inserti128_si256(_mm256_castsi128_si256(taps(k)), taps(k + 4), 1);
        }
        // r[k]: upper left, upper right, lower left, lower right of pixels k and k + 4.
        const __m256i t0 = _mm256_unpacklo_epi32(r[0], r[1]);
        const __m256i t1 = _mm256_unpackhi_epi32(r[0], r[1]);
        const __m256i t2 = _mm256_unpacklo_epi32(r[2], r[3]);
        const __m256i t3 = _mm256_unpackhi_epi32(r[2], r[3]);
        const __m256i p0 = _mm256_unpacklo_epi64(t0, t2);
        const __m256i p1 = _mm256_unpackhi_epi64(t0, t2);
        const __m256i q0 = _mm256_unpacklo_epi64(t1, t3);
        const __m256i q1 = _mm256_unpackhi_epi64(t1, t3);
        const __m256i fx = _mm256_and_si256(_mm256_srli_epi32(u, 8), byte);
        const __m256i fy = _mm256_and_si256(_mm256_srli_epi32(v, 8), byte);
        const __m256i fx2 = _mm256_or_si256(fx, _mm256_slli_epi32(fx, 16));
        const __m256i fy2 = _mm256_or_si256(fy, _mm256_slli_epi32(fy, 16));
        const __m256i gx2 = _mm256_sub_epi16(whole, fx2);
        const __m256i gy2 = _mm256_sub_epi16(whole, fy2);
        const __m256i top = MixEight(p0, p1, fx2, gx2);
        const __m256i bottom = MixEight(q0, q1, fx2, gx2);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + i), MixEight(top, bottom, fy2, gy2));
        u = _mm256_add_epi32(u, nextU);
        v = _mm256_add_epi32(v, nextV);
    }
    for (; i < to; ++i) {
        row[i] = SamplePixel(src, rowU + i * du, rowV + i * dv);
    }
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
}

#define CC_TURN_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512vl")))
// GCC's AVX-512 headers start some vectors from an undefined value, which it then warns about.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

CC_TURN_AVX512 inline __m512i MixSixteen(__m512i a, __m512i b, __m512i f, __m512i g) {
    const __m512i low = _mm512_set1_epi32(0x00FF00FF);
    const __m512i rb =
        _mm512_srli_epi16(_mm512_add_epi16(_mm512_mullo_epi16(_mm512_and_si512(a, low), g),
                                           _mm512_mullo_epi16(_mm512_and_si512(b, low), f)),
                          8);
    const __m512i ag = _mm512_and_si512(
        _mm512_add_epi16(_mm512_mullo_epi16(_mm512_and_si512(_mm512_srli_epi32(a, 8), low), g),
                         _mm512_mullo_epi16(_mm512_and_si512(_mm512_srli_epi32(b, 8), low), f)),
        _mm512_set1_epi32(static_cast<int>(0xFF00FF00u)));
    return _mm512_or_si512(rb, ag);
}

// SampleRunWide sixteen pixels at a time: each pixel's two texels of a row are gathered as one
// 64-bit read, and the left and right texels are then parted.
CC_TURN_AVX512 void SampleRunWidest(const SDL_Surface& src, std::int64_t rowU, std::int64_t rowV,
                                    std::int64_t du, std::int64_t dv, std::int64_t ahead, int from,
                                    int to, Uint32* row) {
    const auto* texels = static_cast<const char*>(src.pixels);
    const int pitch = src.pitch;
    const __m512i byte = _mm512_set1_epi32(0xFF);
    const __m512i whole = _mm512_set1_epi32(0x01000100);
    const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i even =
        _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i odd = _mm512_add_epi32(even, _mm512_set1_epi32(1));
    const __m512i stepU = _mm512_mullo_epi32(lane, _mm512_set1_epi32(static_cast<int>(du)));
    const __m512i stepV = _mm512_mullo_epi32(lane, _mm512_set1_epi32(static_cast<int>(dv)));
    const __m512i nextU = _mm512_set1_epi32(static_cast<int>(16 * du));
    const __m512i nextV = _mm512_set1_epi32(static_cast<int>(16 * dv));
    const __m512i rowPitch = _mm512_set1_epi32(pitch);
    __m512i u = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(rowU + from * du)), stepU);
    __m512i v = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(rowV + from * dv)), stepV);
    const char* lower = texels + pitch;
    int i = from;
    for (; i + 16 <= to; i += 16) {
        const __m512i at = _mm512_add_epi32(_mm512_mullo_epi32(_mm512_srai_epi32(v, 16), rowPitch),
                                            _mm512_slli_epi32(_mm512_srai_epi32(u, 16), 2));
        const __m256i first = _mm512_castsi512_si256(at);
        const __m256i second = _mm512_extracti64x4_epi64(at, 1);
        for (int k = 0; k < 16; k += kPrefetchEvery) {
            const std::int64_t later =
                ((rowV + (i + k) * dv) >> 16) * pitch + ((rowU + (i + k) * du) >> 16) * 4 + ahead;
            _mm_prefetch(texels + later, _MM_HINT_T0);
            _mm_prefetch(texels + later + pitch, _MM_HINT_T0);
        }
        const __m512i upper0 = _mm512_i32gather_epi64(first, texels, 1);
        const __m512i upper1 = _mm512_i32gather_epi64(second, texels, 1);
        const __m512i lower0 = _mm512_i32gather_epi64(first, lower, 1);
        const __m512i lower1 = _mm512_i32gather_epi64(second, lower, 1);
        const __m512i p0 = _mm512_permutex2var_epi32(upper0, even, upper1);
        const __m512i p1 = _mm512_permutex2var_epi32(upper0, odd, upper1);
        const __m512i q0 = _mm512_permutex2var_epi32(lower0, even, lower1);
        const __m512i q1 = _mm512_permutex2var_epi32(lower0, odd, lower1);
        const __m512i fx = _mm512_and_si512(_mm512_srli_epi32(u, 8), byte);
        const __m512i fy = _mm512_and_si512(_mm512_srli_epi32(v, 8), byte);
        const __m512i fx2 = _mm512_or_si512(fx, _mm512_slli_epi32(fx, 16));
        const __m512i fy2 = _mm512_or_si512(fy, _mm512_slli_epi32(fy, 16));
        const __m512i gx2 = _mm512_sub_epi16(whole, fx2);
        const __m512i gy2 = _mm512_sub_epi16(whole, fy2);
        const __m512i top = MixSixteen(p0, p1, fx2, gx2);
        const __m512i bottom = MixSixteen(q0, q1, fx2, gx2);
        _mm512_storeu_si512(row + i, MixSixteen(top, bottom, fy2, gy2));
        u = _mm512_add_epi32(u, nextU);
        v = _mm512_add_epi32(v, nextV);
    }
    if (i < to) {
        SampleRunWide(src, rowU, rowV, du, dv, ahead, i, to, row);
    }
}

#pragma GCC diagnostic pop

bool HasAvx512() {
    static const bool has = __builtin_cpu_supports("avx512f") != 0 &&
                            __builtin_cpu_supports("avx512bw") != 0 &&
                            __builtin_cpu_supports("avx512vl") != 0;
    return has;
}
#endif

}  // namespace

// Bilinear samples of the rows [y0, y1) of the rect, in square tiles: a turned picture is read
// across its rows, and a tile keeps those reads within a few pages. Each pixel's value depends on
// its place only, so that any part drawn again matches a whole drawing. Returns whether all are
// opaque.
bool drawing::SampleRows(const TurnSampling& s, int y0, int y1, SampleWidth widest) {
    const SDL_Surface& src = *s.source;
    const std::int64_t du = std::llround(s.map.exx * 65536.0);
    const std::int64_t dv = std::llround(s.map.exy * 65536.0);
    const bool plain = s.tint.r == 255 && s.tint.g == 255 && s.tint.b == 255 && s.tint.a == 255;
#ifdef CC_TURN_AVX2
    const bool wide = widest != SampleWidth::One && plain && s.opaqueInside && src.w >= 4 &&
                      src.h >= 4 && HasAvx2() && Fits30(du * 8, dv * 8);
    const bool sixteen =
        wide && widest == SampleWidth::Sixteen && HasAvx512() && Fits30(du * 16, dv * 16);
    // About eight rows of pixels further down, in bytes.
    constexpr double kAheadRows = 8.0;
    const std::int64_t ahead =
        static_cast<std::int64_t>(std::lround(s.map.eyy * kAheadRows)) * src.pitch +
        static_cast<std::int64_t>(std::lround(s.map.eyx * kAheadRows)) * 4;
#else
    static_cast<void>(widest);
#endif
    // Per row of a band: where it starts in the picture, and its pixels sampled several at a time.
    struct RowStart {
        std::int64_t u = 0;
        std::int64_t v = 0;
        int runFrom = 0;
        int runTo = 0;
    };
    RowStart starts[kTileSide];
    bool opaque = true;
    for (int band = y0; band < y1; band += kTileSide) {
        const int bandEnd = std::min(y1, band + kTileSide);
        for (int y = band; y < bandEnd; ++y) {
            RowStart& start = starts[y - band];
            const double cy = static_cast<double>(y);
            start.u = std::llround((s.map.ox - 0.5 + cy * s.map.eyx) * 65536.0) + s.rect.x * du;
            start.v = std::llround((s.map.oy - 0.5 + cy * s.map.eyy) * 65536.0) + s.rect.x * dv;
            start.runFrom = start.runTo = s.rect.w;
#ifdef CC_TURN_AVX2
            int a = 0;
            int b = s.rect.w;
            if (wide) {
                Within(start.u, du, 1, src.w - 3, a, b);
                Within(start.v, dv, 1, src.h - 3, a, b);
            }
            if (wide && b > a && Fits30(start.u + a * du, start.u + (b - 1) * du) &&
                Fits30(start.v + a * dv, start.v + (b - 1) * dv)) {
                start.runFrom = a;
                start.runTo = b;
            }
#endif
        }
        for (int column = 0; column < s.rect.w; column += kTileSide) {
            const int columnEnd = std::min(s.rect.w, column + kTileSide);
            for (int y = band; y < bandEnd; ++y) {
                const RowStart& start = starts[y - band];
                auto* row = reinterpret_cast<Uint32*>(s.out + (y - s.rect.y) * s.pitch);
                const int runFrom = std::clamp(start.runFrom, column, columnEnd);
                const int runTo = std::clamp(start.runTo, runFrom, columnEnd);
#ifdef CC_TURN_AVX2
                if (runTo > runFrom && sixteen) {
                    SampleRunWidest(src, start.u, start.v, du, dv, ahead, runFrom, runTo, row);
                } else if (runTo > runFrom) {
                    SampleRunWide(src, start.u, start.v, du, dv, ahead, runFrom, runTo, row);
                }
#endif
                for (int i = column; i < columnEnd; ++i) {
                    if (i == runFrom && runTo > runFrom) {
                        i = runTo - 1;
                        continue;
                    }
                    Uint32 c = SamplePixel(src, start.u + i * du, start.v + i * dv);
                    if (!plain) {
                        c = Tinted(c, s.tint);
                    }
                    opaque = opaque && (c >> 24) == 0xFF;
                    row[i] = c;
                }
            }
        }
    }
    return opaque;
}

bool Renderer::Impl::LargeTurned(const DrawItem& item) const {
    const bool upright =
        std::fabs(item.p10.y - item.p00.y) <= 1e-3f && std::fabs(item.p01.x - item.p00.x) <= 1e-3f;
    if (!software || upright) {
        return false;
    }
    const float ux = std::fabs(item.p10.x - item.p00.x) + std::fabs(item.p01.x - item.p00.x);
    const float uy = std::fabs(item.p10.y - item.p00.y) + std::fabs(item.p01.y - item.p00.y);
    const float area = ux * uy * outputScale * outputScale;
    const SDL_Rect output = WholeOutput();
    return area * kCpuTurnShare >= static_cast<float>(output.w) * static_cast<float>(output.h);
}

bool Renderer::Impl::TurnsOnCpu(const DrawItem& item, const CachedTexture& texture) const {
    return texture.pixels != nullptr && LargeTurned(item);
}

bool Renderer::Impl::CoversTurned(const DrawItem& item, const CachedTexture& texture,
                                  const SDL_Rect& region) const {
    if (!texture.opaqueInside || Channel(item.color.a) != 255 || !TurnsOnCpu(item, texture)) {
        return false;
    }
    float sy = 1.0f;
    const float sx = RenderScaleX(target, sy);
    const SDL_Surface& pixels = *texture.pixels;
    const std::optional<TexelMap> map = MapOf(item, pixels.w, pixels.h, sx, sy);
    if (!map) {
        return false;
    }
    // Every pixel of the region samples four texels inside the picture, with a texel to spare.
    const double margin = 1.5;
    for (const int cx : {region.x, region.x + region.w}) {
        for (const int cy : {region.y, region.y + region.h}) {
            double tx = 0.0;
            double ty = 0.0;
            map->At(static_cast<double>(cx) * sx - 0.5, static_cast<double>(cy) * sy - 0.5, tx, ty);
            if (tx < margin || ty < margin || tx > pixels.w - margin || ty > pixels.h - margin) {
                return false;
            }
        }
    }
    return true;
}

void Renderer::Impl::DestroyCanvas() {
    for (SDL_Texture*& texture : canvas) {
        if (texture != nullptr) {
            SDL_DestroyTexture(texture);
            texture = nullptr;
        }
    }
    canvasW = canvasH = 0;
}

// The canvas covers the screen in output pixels, so that a part of it copied at the screen's
// place lands on whole output pixels without scaling.
void Renderer::Impl::DrawOnCanvas(const DrawItem& item, CachedTexture& texture, SDL_Color tint) {
    texture.pixelsUsed = tick;
    float sy = 1.0f;
    const float sx = RenderScaleX(target, sy);
    const int w = static_cast<int>(static_cast<float>(screenW) * sx);
    const int h = static_cast<int>(static_cast<float>(screenH) * sy);
    if (canvasW != w || canvasH != h) {
        DestroyCanvas();
        canvasW = w;
        canvasH = h;
    }
    // Where the picture paints every pixel opaquely, its canvas has the target's own format, so
    // that SDL copies it without converting each pixel.
    const bool copied =
        (targetFormat == SDL_PIXELFORMAT_RGB888 || targetFormat == SDL_PIXELFORMAT_ARGB8888) &&
        CoversTurned(item, texture, paintRegion);
    SDL_Texture*& canvasTexture = canvas[copied ? 1 : 0];
    if (canvasTexture == nullptr) {
        canvasTexture =
            SDL_CreateTexture(target, copied ? targetFormat : Uint32{SDL_PIXELFORMAT_ARGB8888},
                              SDL_TEXTUREACCESS_STREAMING, w, h);
        if (canvasTexture == nullptr) {
            ReportOnce("canvas",
                       std::string("renderer: no canvas for turned pictures: ") + SDL_GetError());
            return;
        }
    }
    const std::optional<TexelMap> map = MapOf(item, texture.pixels->w, texture.pixels->h, sx, sy);
    if (!map) {
        return;
    }
    float x0 = std::min({item.p00.x, item.p10.x, item.p01.x, item.p10.x + item.p01.x - item.p00.x});
    float x1 = std::max({item.p00.x, item.p10.x, item.p01.x, item.p10.x + item.p01.x - item.p00.x});
    float y0 = std::min({item.p00.y, item.p10.y, item.p01.y, item.p10.y + item.p01.y - item.p00.y});
    float y1 = std::max({item.p00.y, item.p10.y, item.p01.y, item.p10.y + item.p01.y - item.p00.y});
    x0 = std::max(x0, static_cast<float>(paintRegion.x));
    y0 = std::max(y0, static_cast<float>(paintRegion.y));
    x1 = std::min(x1, static_cast<float>(paintRegion.x + paintRegion.w));
    y1 = std::min(y1, static_cast<float>(paintRegion.y + paintRegion.h));
    SDL_Rect rect;
    rect.x = std::max(0, static_cast<int>(std::floor(x0 * sx)) - 1);
    rect.y = std::max(0, static_cast<int>(std::floor(y0 * sy)) - 1);
    rect.w = std::min(w, static_cast<int>(std::ceil(x1 * sx)) + 1) - rect.x;
    rect.h = std::min(h, static_cast<int>(std::ceil(y1 * sy)) + 1) - rect.y;
    if (rect.w <= 0 || rect.h <= 0) {
        return;
    }
    // Copies of the canvas queued earlier read it when the queue runs.
    SDL_RenderFlush(target);
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(canvasTexture, &rect, &pixels, &pitch) != 0) {
        return;
    }
    TurnSampling sampling;
    sampling.source = texture.pixels;
    sampling.opaqueInside = texture.opaqueInside;
    sampling.map = *map;
    sampling.tint = tint;
    sampling.rect = rect;
    sampling.out = static_cast<Uint8*>(pixels);
    sampling.pitch = pitch;
    // On the drawing thread alone: a second thread saved a fraction of a millisecond a frame and
    // cost half as much CPU again, its caches cold for the picture, and kept the drawing waiting
    // whenever it was late to wake.
    const bool allOpaque = SampleRows(sampling, rect.y, rect.y + rect.h);
    SDL_UnlockTexture(canvasTexture);
    SDL_SetTextureBlendMode(canvasTexture,
                            allOpaque || copied ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    const SDL_FRect dst{OnWholePixel(static_cast<float>(rect.x)) / sx,
                        OnWholePixel(static_cast<float>(rect.y)) / sy,
                        (static_cast<float>(rect.w) + 0.5f) / sx,
                        (static_cast<float>(rect.h) + 0.5f) / sy};
    SDL_RenderCopyF(target, canvasTexture, &rect, &dst);
}

// On an unscaled target a step is kept turned the second time it is asked for within half a
// second; until then (null) SDL turns it as it draws, to the same pixels, as a
// picture that keeps turning asks for a new step in nearly every drawing and would fill its
// copies with steps never asked for again. Scaled, SDL places a picture it turns otherwise than
// its copy, so every step is kept.
TurnedCopy* Renderer::Impl::TurnedCopyOf(CachedTexture& texture, const TurnKey& key, double angle,
                                         bool scaled) {
    if (const auto found = texture.turned.find(key); found != texture.turned.end()) {
        found->second.lastUsed = tick;
        return &found->second;
    }
    const auto asked = texture.turnAsked.find(key);
    const bool again = asked != texture.turnAsked.end() && asked->second + kTurnAskedFrames >= tick;
    if (!scaled && !again) {
        if (texture.turnAsked.size() >= kTurnStepsRemembered) {
            std::erase_if(texture.turnAsked, [this](const auto& entry) {
                return entry.second + kTurnAskedFrames < tick;
            });
        }
        if (texture.turnAsked.size() < kTurnStepsRemembered) {
            texture.turnAsked[key] = tick;
        }
        return nullptr;
    }
    if (asked != texture.turnAsked.end()) {
        texture.turnAsked.erase(asked);
    }
    if (texture.turned.size() >= kTurnedCopiesKept) {
        const auto oldest = std::min_element(
            texture.turned.begin(), texture.turned.end(),
            [](const auto& a, const auto& b) { return a.second.lastUsed < b.second.lastUsed; });
        texture.DropTurned(oldest);
    }
    const double radians = angle * std::numbers::pi / 180.0;
    const double c = std::fabs(std::cos(radians));
    const double s = std::fabs(std::sin(radians));
    const auto margin = [](int own, double extent) {
        return std::max(0, static_cast<int>(std::ceil((extent - own) * 0.5))) + 2;
    };
    TurnedCopy copy;
    copy.x = margin(key.w, key.w * c + key.h * s);
    copy.y = margin(key.h, key.w * s + key.h * c);
    copy.w = key.w + 2 * copy.x;
    copy.h = key.h + 2 * copy.y;
    copy.lastUsed = tick;
    copy.texture = SDL_CreateTexture(target, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                     copy.w, copy.h);
    if (copy.texture == nullptr) {
        return nullptr;
    }
    SDL_Texture* previous = SDL_GetRenderTarget(target);
    if (SDL_SetRenderTarget(target, copy.texture) != 0) {
        SDL_DestroyTexture(copy.texture);
        return nullptr;
    }
    SDL_SetRenderDrawBlendMode(target, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(target, 0, 0, 0, 0);
    SDL_RenderClear(target);
    // The copy holds the turned pixels as they are; the tint and blending come when it is drawn.
    SDL_SetTextureColorMod(texture.texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(texture.texture, 255);
    SDL_SetTextureBlendMode(texture.texture, SDL_BLENDMODE_NONE);
    const SDL_Rect dst{copy.x, copy.y, key.w, key.h};
    SDL_RenderCopyEx(target, texture.texture, nullptr, &dst, angle, nullptr,
                     key.flip ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
    SDL_SetRenderTarget(target, previous);
    SDL_SetTextureBlendMode(texture.texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureBlendMode(copy.texture, SDL_BLENDMODE_BLEND);
    texture.turnedBytes += copy.Bytes();
    return &(texture.turned[key] = copy);
}

bool Renderer::Impl::DrawTurned(const DrawItem& item, CachedTexture& texture, SDL_Color tint) {
    if (!software) {
        return false;
    }
    if (LargeTurned(item)) {
        // Pixels let go come back from the picture; SDL turns it until they are there.
        if (texture.pixels == nullptr && item.sprite != nullptr) {
            if (backgroundWork) {
                Queue(*item.sprite, item.size, RasterUse::TurnPixels, false);
            } else {
                Rasterise({{item.sprite, item.size}}, RasterUse::TurnPixels);
            }
        }
        if (texture.pixels == nullptr) {
            return false;
        }
        DrawOnCanvas(item, texture, tint);
        return true;
    }
    const SDL_FPoint u{item.p10.x - item.p00.x, item.p10.y - item.p00.y};
    const SDL_FPoint v{item.p01.x - item.p00.x, item.p01.y - item.p00.y};
    const float lu = std::hypot(u.x, u.y);
    const float lv = std::hypot(v.x, v.y);
    const bool box = std::fabs(u.x * v.x + u.y * v.y) <= 1e-3f * lu * lv;
    float sy = 1.0f;
    const float sx = RenderScaleX(target, sy);
    if (!box || std::fabs(sx - sy) > 1e-4f) {
        return false;
    }
    // Where SDL would put the picture turned: its rect cut to whole output pixels.
    const SDL_FPoint centre{item.p00.x + (u.x + v.x) * 0.5f, item.p00.y + (u.y + v.y) * 0.5f};
    const int x = static_cast<int>((centre.x - lu * 0.5f) * sx);
    const int y = static_cast<int>((centre.y - lv * 0.5f) * sy);
    TurnKey key;
    key.flip = u.x * v.y - u.y * v.x > 0.0f;
    key.w = static_cast<int>(lu * sx);
    key.h = static_cast<int>(lv * sy);
    if (key.w <= 0 || key.h <= 0) {
        return true;  // SDL draws nothing either
    }
    const double radius = 0.5 * std::hypot(key.w, key.h);
    const long steps =
        std::max(360L, static_cast<long>(std::ceil(2.0 * std::numbers::pi * radius / kTurnError)));
    double angle = std::atan2(u.y, u.x) * 180.0 / std::numbers::pi;
    key.step = std::lround(angle / 360.0 * static_cast<double>(steps));
    key.step = ((key.step % steps) + steps) % steps;
    angle = static_cast<double>(key.step) * 360.0 / static_cast<double>(steps);
    const bool scaled = sx != 1.0f || sy != 1.0f;
    const TurnedCopy* copy = TurnedCopyOf(texture, key, angle, scaled);
    if (copy == nullptr && scaled) {
        return false;
    }
    if (copy == nullptr) {
        // The same step, placed on the same whole pixels as its copy would be.
        SDL_SetTextureColorMod(texture.texture, tint.r, tint.g, tint.b);
        SDL_SetTextureAlphaMod(texture.texture, tint.a);
        SDL_SetTextureBlendMode(texture.texture, SDL_BLENDMODE_BLEND);
        const SDL_FRect dst{static_cast<float>(x), static_cast<float>(y), static_cast<float>(key.w),
                            static_cast<float>(key.h)};
        const SDL_FPoint pivot{static_cast<float>(key.w) * 0.5f, static_cast<float>(key.h) * 0.5f};
        SDL_RenderCopyExF(target, texture.texture, nullptr, &dst, angle, &pivot,
                          key.flip ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
        return true;
    }
    const auto left = static_cast<float>(x - copy->x);
    const auto top = static_cast<float>(y - copy->y);
    const SDL_FRect dst{OnWholePixel(left) / sx, OnWholePixel(top) / sy,
                        (static_cast<float>(copy->w) + 0.5f) / sx,
                        (static_cast<float>(copy->h) + 0.5f) / sy};
    SDL_SetTextureColorMod(copy->texture, tint.r, tint.g, tint.b);
    SDL_SetTextureAlphaMod(copy->texture, tint.a);
    SDL_RenderCopyF(target, copy->texture, nullptr, &dst);
    return true;
}

}  // namespace cc
