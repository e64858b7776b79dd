#include "convert/LanczosReduction.h"

#include <vips/vips.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kelvara {

namespace {

constexpr int kWeightBits = 14;
constexpr int kWeightOne = 1 << kWeightBits;
constexpr int kRounding = 1 << (kWeightBits - 1);

// Lanczos 3 sampled at 4096 steps a unit over [0, 3], read between
// samples by linear interpolation (off by less than 1e-6, far below one
// step of a 14-bit weight): a picture needs tens of thousands of weights,
// and two sines each cost more than the picture's reduction.
class Lanczos3Table {
public:
    static constexpr int kSteps = 4096;

    Lanczos3Table() {
        for (int i = 0; i <= 3 * kSteps + 1; ++i)
            m_samples[size_t(i)] = Exact(double(i) / kSteps);
    }

    double operator()(double x) const {
        x = std::fabs(x) * kSteps;
        if (x >= 3.0 * kSteps)
            return 0.0;
        const int step = int(x);
        const double along = x - step;
        return m_samples[size_t(step)] * (1.0 - along) + m_samples[size_t(step) + 1] * along;
    }

private:
    static double Exact(double x) {
        if (x < 1e-9)
            return 1.0;
        if (x >= 3.0 || std::fabs(x - std::round(x)) < 1e-12)
            return 0.0; // the zeros at whole steps exact
        const double px = std::numbers::pi * x;
        return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
    }

    std::array<double, 3 * kSteps + 2> m_samples{};
};

const Lanczos3Table& Lanczos3() {
    static const Lanczos3Table table;
    return table;
}

// The weights of one direction: every output position reads `stride`
// inputs from `first` on (a multiple of `alignment`, so the sums can take
// them in pairs or fours); weights of inputs the kernel does not reach
// are 0.
struct Taps {
    int stride = 0;
    std::vector<int> first;
    std::vector<int16_t> weights; // output * stride + tap
    std::vector<int32_t> pairs;   // two neighbouring weights in one 32-bit word
    // Per four taps, the first pair four times and the second pair four
    // times: the weights of FourPixels. Only made for an alignment of 4.
    std::vector<int32_t> quads;
};

Taps TapsFor(int inputSize, int outputSize, int alignment) {
    const double factor = double(inputSize) / outputSize;
    const double support = 3.0 * factor;
    const Lanczos3Table& kernel = Lanczos3();
    // Every output pixel covers [o * factor, (o + 1) * factor) of the input,
    // whose pixels have their centres at i + 0.5; the kernel reaches the
    // inputs whose centres lie less than `support` from the output's. The
    // window is wide enough for every output.
    const auto reach = [&](int o) {
        const double centre = (o + 0.5) * factor;
        return std::pair(std::max(0, int(std::floor(centre - support - 0.5)) + 1),
                         std::min(inputSize, int(std::ceil(centre + support - 0.5))));
    };
    int widest = 1;
    for (int o = 0; o < outputSize; ++o) {
        const auto [low, high] = reach(o);
        widest = std::max(widest, high - low);
    }

    Taps taps;
    taps.stride = (widest + alignment - 1) / alignment * alignment;
    taps.first.resize(size_t(outputSize));
    taps.weights.assign(size_t(outputSize) * size_t(taps.stride), 0);
    std::vector<double> exact(size_t(taps.stride));
    for (int o = 0; o < outputSize; ++o) {
        const double centre = (o + 0.5) * factor;
        const auto [low, high] = reach(o);
        // The window stays inside the picture where it can, so a read past
        // the last input only happens in a picture narrower than the window
        // (and then meets a weight of 0).
        const int first = std::max(0, std::min(low, inputSize - taps.stride));
        taps.first[size_t(o)] = first;
        double sum = 0;
        for (int i = low; i < high; ++i) {
            exact[size_t(i - low)] = kernel((i + 0.5 - centre) / factor);
            sum += exact[size_t(i - low)];
        }
        int16_t* out = &taps.weights[size_t(o) * size_t(taps.stride)];
        int total = 0;
        int largest = low - first;
        for (int i = low; i < high; ++i) {
            const int at = i - first;
            out[at] = int16_t(std::lround(exact[size_t(i - low)] / sum * kWeightOne));
            total += out[at];
            if (out[at] > out[largest])
                largest = at;
        }
        // The weights add up to one exactly, so a flat picture stays flat.
        out[largest] = int16_t(out[largest] + kWeightOne - total);
    }
    taps.pairs.resize(taps.weights.size() / 2);
    for (size_t j = 0; j < taps.pairs.size(); ++j)
        taps.pairs[j] = int32_t(uint32_t(uint16_t(taps.weights[2 * j])) |
                                (uint32_t(uint16_t(taps.weights[2 * j + 1])) << 16));
    if (alignment == 4) {
        taps.quads.reserve(taps.pairs.size() * 4);
        for (size_t j = 0; j < taps.pairs.size(); j += 2)
            for (size_t half = 0; half < 2; ++half)
                taps.quads.insert(taps.quads.end(), 4, taps.pairs[j + half]);
    }
    return taps;
}

uint8_t Level(int sum) {
    return uint8_t(std::clamp((sum + kRounding) >> kWeightBits, 0, 255));
}

std::atomic<SumInstructions> instructionLimit{SumInstructions::Widest};

#if defined(__x86_64__)
bool UseAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has && instructionLimit.load(std::memory_order_relaxed) == SumInstructions::Widest;
}

bool UseSse2() {
    return instructionLimit.load(std::memory_order_relaxed) != SumInstructions::Plain;
}

// SumRows's loop, 32 levels at a time: the same sums in each half of a
// 256-bit register (the unpacking and packing stay within halves). Returns
// how many levels it made.
__attribute__((target("avx2"))) size_t SumRowsAvx2(const uint8_t* const* rows, const int32_t* pairs,
                                                   int stride, size_t count, uint8_t* out) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i rounding = _mm256_set1_epi32(kRounding);
    size_t b = 0;
    for (; b + 32 <= count; b += 32) {
        __m256i sums[4] = {rounding, rounding, rounding, rounding};
        for (int k = 0; k < stride; k += 2) {
            const __m256i upper = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + b));
            const __m256i lower =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k + 1] + b));
            const __m256i weight = _mm256_set1_epi32(pairs[k / 2]);
            const __m256i first = _mm256_unpacklo_epi8(upper, lower);
            const __m256i second = _mm256_unpackhi_epi8(upper, lower);
            sums[0] = _mm256_add_epi32(
                sums[0], _mm256_madd_epi16(_mm256_unpacklo_epi8(first, zero), weight));
            sums[1] = _mm256_add_epi32(
                sums[1], _mm256_madd_epi16(_mm256_unpackhi_epi8(first, zero), weight));
            sums[2] = _mm256_add_epi32(
                sums[2], _mm256_madd_epi16(_mm256_unpacklo_epi8(second, zero), weight));
            sums[3] = _mm256_add_epi32(
                sums[3], _mm256_madd_epi16(_mm256_unpackhi_epi8(second, zero), weight));
        }
        for (__m256i& sum : sums)
            sum = _mm256_srai_epi32(sum, kWeightBits);
        const __m256i levels = _mm256_packus_epi16(_mm256_packs_epi32(sums[0], sums[1]),
                                                   _mm256_packs_epi32(sums[2], sums[3]));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + b), levels);
    }
    return b;
}
#endif

// One output row from `stride` input rows: `count` levels each.
void SumRows(const uint8_t* const* rows, const int16_t* weights, const int32_t* pairs, int stride,
             size_t count, uint8_t* out) {
    size_t b = 0;
#if defined(__x86_64__)
    if (UseAvx2())
        b = SumRowsAvx2(rows, pairs, stride, count, out);
    const __m128i zero = _mm_setzero_si128();
    const __m128i rounding = _mm_set1_epi32(kRounding);
    const bool sse2 = UseSse2();
    for (; sse2 && b + 16 <= count; b += 16) {
        __m128i sums[4] = {rounding, rounding, rounding, rounding};
        for (int k = 0; k < stride; k += 2) {
            const __m128i upper = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + b));
            const __m128i lower =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k + 1] + b));
            const __m128i weight = _mm_set1_epi32(pairs[k / 2]);
            const __m128i first = _mm_unpacklo_epi8(upper, lower);
            const __m128i second = _mm_unpackhi_epi8(upper, lower);
            sums[0] =
                _mm_add_epi32(sums[0], _mm_madd_epi16(_mm_unpacklo_epi8(first, zero), weight));
            sums[1] =
                _mm_add_epi32(sums[1], _mm_madd_epi16(_mm_unpackhi_epi8(first, zero), weight));
            sums[2] =
                _mm_add_epi32(sums[2], _mm_madd_epi16(_mm_unpacklo_epi8(second, zero), weight));
            sums[3] =
                _mm_add_epi32(sums[3], _mm_madd_epi16(_mm_unpackhi_epi8(second, zero), weight));
        }
        for (__m128i& sum : sums)
            sum = _mm_srai_epi32(sum, kWeightBits);
        const __m128i levels =
            _mm_packus_epi16(_mm_packs_epi32(sums[0], sums[1]), _mm_packs_epi32(sums[2], sums[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + b), levels);
    }
#else
    (void)pairs;
#endif
    for (; b < count; ++b) {
        int sum = 0;
        for (int k = 0; k < stride; ++k)
            sum += weights[k] * rows[k][b];
        out[b] = Level(sum);
    }
}

uint32_t Load32(const uint8_t* at) {
    uint32_t value = 0;
    std::memcpy(&value, at, 4);
    return value;
}

// The levels of two pixels, `Bands` each, from the low bytes of the two
// 32-bit words of `levels`.
template <int Bands> void StorePixels(uint64_t levels, uint8_t* out, int count) {
    const uint32_t first = uint32_t(levels);
    const uint32_t second = uint32_t(levels >> 32);
    std::memcpy(out, &first, Bands);
    if (count == 2)
        std::memcpy(out + Bands, &second, Bands);
}

#if defined(__x86_64__)
// Four neighbouring pixels of three or four bands as sixteen 16-bit
// levels: pixels one and two interleaved channel by channel in the low
// half, three and four in the high half, as _mm256_madd_epi16 pairs them.
template <int Bands> __attribute__((target("avx2"))) __m256i FourPixels(const uint8_t* at) {
    const __m128i first = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(Load32(at))),
                                            _mm_cvtsi32_si128(int(Load32(at + Bands))));
    const __m128i second = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(Load32(at + 2 * Bands))),
                                             _mm_cvtsi32_si128(int(Load32(at + 3 * Bands))));
    return _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(first, second));
}

// The four 32-bit sums of `sum`'s halves added, rounded and scaled down.
__attribute__((target("avx2"))) __m128i FoldedLevels(__m256i sum) {
    const __m128i folded =
        _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    return _mm_srai_epi32(_mm_add_epi32(folded, _mm_set1_epi32(kRounding)), kWeightBits);
}

// SumColumns for three or four bands, four inputs at a time and two outputs
// side by side (two chains of sums, so neither waits for the other).
template <int Bands>
__attribute__((target("avx2"))) void SumColumnsAvx2(const uint8_t* in, int firstColumn,
                                                    const Taps& taps, int from, int to,
                                                    uint8_t* out) {
    const int quads = taps.stride / 4;
    const auto weightsOf = [&](int x) {
        return reinterpret_cast<const __m256i*>(&taps.quads[size_t(x) * size_t(quads) * 8]);
    };
    const auto pixelsOf = [&](int x) {
        return in + size_t(taps.first[size_t(x)] - firstColumn) * Bands;
    };
    for (int x = from; x < to; x += 2, out += 2 * Bands) {
        const int count = std::min(2, to - x);
        const int second = x + count - 1; // the same pixel again at an odd end
        const uint8_t* a = pixelsOf(x);
        const uint8_t* b = pixelsOf(second);
        const __m256i* weightsA = weightsOf(x);
        const __m256i* weightsB = weightsOf(second);
        __m256i sumA = _mm256_setzero_si256();
        __m256i sumB = _mm256_setzero_si256();
        for (int q = 0; q < quads; ++q) {
            sumA = _mm256_add_epi32(sumA, _mm256_madd_epi16(FourPixels<Bands>(a + 4 * q * Bands),
                                                            _mm256_loadu_si256(weightsA + q)));
            sumB = _mm256_add_epi32(sumB, _mm256_madd_epi16(FourPixels<Bands>(b + 4 * q * Bands),
                                                            _mm256_loadu_si256(weightsB + q)));
        }
        const __m128i words = _mm_packs_epi32(FoldedLevels(sumA), FoldedLevels(sumB));
        const __m128i bytes = _mm_packus_epi16(words, words);
        StorePixels<Bands>(uint64_t(_mm_cvtsi128_si64(bytes)), out, count);
    }
}

// The same with SSE2, which every x86-64 processor has: two inputs at a
// time.
template <int Bands>
void SumColumnsSse2(const uint8_t* in, int firstColumn, const Taps& taps, int from, int to,
                    uint8_t* out) {
    const __m128i zero = _mm_setzero_si128();
    for (int x = from; x < to; ++x, out += Bands) {
        const uint8_t* pixel = in + size_t(taps.first[size_t(x)] - firstColumn) * Bands;
        const int32_t* pairs = &taps.pairs[size_t(x) * size_t(taps.stride / 2)];
        __m128i sum = _mm_set1_epi32(kRounding);
        for (int k = 0; k < taps.stride; k += 2, pixel += 2 * Bands) {
            const __m128i both = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(Load32(pixel))),
                                                   _mm_cvtsi32_si128(int(Load32(pixel + Bands))));
            sum = _mm_add_epi32(
                sum, _mm_madd_epi16(_mm_unpacklo_epi8(both, zero), _mm_set1_epi32(pairs[k / 2])));
        }
        sum = _mm_srai_epi32(sum, kWeightBits);
        sum = _mm_packus_epi16(_mm_packs_epi32(sum, sum), sum);
        StorePixels<Bands>(uint32_t(_mm_cvtsi128_si32(sum)), out, 1);
    }
}
#endif

// One output row from one row of inputs. `in` holds the columns from
// `firstColumn` on and reaches `stride` pixels and four bytes past every
// window it is read at.
void SumColumns(const uint8_t* in, int firstColumn, const Taps& taps, int from, int to, int bands,
                uint8_t* out) {
#if defined(__x86_64__)
    if ((bands == 3 || bands == 4) && UseSse2()) {
        if (UseAvx2())
            (bands == 3 ? SumColumnsAvx2<3> : SumColumnsAvx2<4>)(in, firstColumn, taps, from, to,
                                                                 out);
        else
            (bands == 3 ? SumColumnsSse2<3> : SumColumnsSse2<4>)(in, firstColumn, taps, from, to,
                                                                 out);
        return;
    }
#endif
    for (int x = from; x < to; ++x, out += bands) {
        const uint8_t* pixel = in + size_t(taps.first[size_t(x)] - firstColumn) * size_t(bands);
        const int16_t* weights = &taps.weights[size_t(x) * size_t(taps.stride)];
        for (int c = 0; c < bands; ++c) {
            int sum = 0;
            for (int k = 0; k < taps.stride; ++k)
                sum += weights[k] * pixel[size_t(k) * size_t(bands) + size_t(c)];
            out[c] = Level(sum);
        }
    }
}

struct Plan {
    VipsImage* input = nullptr; // a reference of our own
    int bands = 0;
    Taps columns;
    Taps rows;

    ~Plan() {
        if (input)
            g_object_unref(input);
    }
};

// What one thread of the pipeline holds: its view of the input, and the
// row it has reduced vertically.
struct Sequence {
    VipsRegion* input = nullptr;
    std::vector<uint8_t> reducedRow;
    std::vector<const uint8_t*> rowPointers;
};

void* StartSequence(VipsImage*, void* a, void*) {
    auto* sequence = new Sequence;
    sequence->input = vips_region_new(static_cast<VipsImage*>(a));
    return sequence;
}

int StopSequence(void* seq, void*, void*) {
    auto* sequence = static_cast<Sequence*>(seq);
    g_object_unref(sequence->input);
    delete sequence;
    return 0;
}

int Reduce(VipsRegion* out, Sequence& sequence, const Plan& plan) {
    const VipsRect& area = out->valid;
    const int inputWidth = plan.input->Xsize;
    const int inputHeight = plan.input->Ysize;
    const int columnsFrom = plan.columns.first[size_t(area.left)];
    const int columnsTo = std::min(
        inputWidth, plan.columns.first[size_t(area.left + area.width - 1)] + plan.columns.stride);
    const int rowsFrom = plan.rows.first[size_t(area.top)];
    const int rowsTo = std::min(inputHeight, plan.rows.first[size_t(area.top + area.height - 1)] +
                                                 plan.rows.stride);
    VipsRect need{columnsFrom, rowsFrom, columnsTo - columnsFrom, rowsTo - rowsFrom};
    if (vips_region_prepare(sequence.input, &need) != 0)
        return -1;

    const size_t levels = size_t(columnsTo - columnsFrom) * size_t(plan.bands);
    // Room for a window that reaches past the last column, and for the
    // four bytes read at each pixel: zeros, which SumRows never writes.
    const size_t pitch = levels + size_t(plan.columns.stride) * size_t(plan.bands) + 16;
    sequence.reducedRow.resize(pitch);
    uint8_t* row = sequence.reducedRow.data();
    std::memset(row + levels, 0, pitch - levels);
    sequence.rowPointers.resize(size_t(plan.rows.stride));
    for (int y = 0; y < area.height; ++y) {
        const int outputRow = area.top + y;
        const int first = plan.rows.first[size_t(outputRow)];
        for (int k = 0; k < plan.rows.stride; ++k)
            sequence.rowPointers[size_t(k)] = reinterpret_cast<const uint8_t*>(
                VIPS_REGION_ADDR(sequence.input, columnsFrom, std::min(first + k, rowsTo - 1)));
        SumRows(sequence.rowPointers.data(),
                &plan.rows.weights[size_t(outputRow) * size_t(plan.rows.stride)],
                &plan.rows.pairs[size_t(outputRow) * size_t(plan.rows.stride / 2)],
                plan.rows.stride, levels, row);
        SumColumns(row, columnsFrom, plan.columns, area.left, area.left + area.width, plan.bands,
                   reinterpret_cast<uint8_t*>(VIPS_REGION_ADDR(out, area.left, outputRow)));
    }
    return 0;
}

int Generate(VipsRegion* out, void* seq, void*, void* b, gboolean*) {
    try {
        return Reduce(out, *static_cast<Sequence*>(seq), *static_cast<const Plan*>(b));
    } catch (const std::exception& error) {
        vips_error("kelvara", "%s", error.what());
        return -1;
    }
}

void ReleasePlan(VipsImage*, gpointer plan) {
    delete static_cast<Plan*>(plan);
}

} // namespace

void LimitSumInstructions(SumInstructions limit) {
    instructionLimit.store(limit, std::memory_order_relaxed);
}

bool ReducibleWithLanczos3(const vips::VImage& pixels) {
    return pixels.format() == VIPS_FORMAT_UCHAR && pixels.coding() == VIPS_CODING_NONE &&
           pixels.bands() >= 1 && pixels.bands() <= 4 && !vips_image_hasalpha(pixels.get_image());
}

vips::VImage ReducedWithLanczos3(const vips::VImage& pixels, int width, int height) {
    VipsImage* input = pixels.get_image();
    if (!ReducibleWithLanczos3(pixels) || width < 1 || height < 1 || width > input->Xsize ||
        height > input->Ysize)
        throw vips::VError("ReducedWithLanczos3: a picture it cannot reduce");

    auto plan = std::make_unique<Plan>();
    plan->bands = input->Bands;
    plan->columns = TapsFor(input->Xsize, width, 4);
    plan->rows = TapsFor(input->Ysize, height, 2);

    VipsImage* out = vips_image_new();
    if (vips_image_pipelinev(out, VIPS_DEMAND_STYLE_FATSTRIP, input, nullptr) != 0) {
        g_object_unref(out);
        throw vips::VError();
    }
    out->Xsize = width;
    out->Ysize = height;
    g_object_ref(input);
    plan->input = input;
    Plan* owned = plan.release();
    g_signal_connect(out, "close", G_CALLBACK(ReleasePlan), owned);
    if (vips_image_generate(out, StartSequence, Generate, StopSequence, input, owned) != 0) {
        g_object_unref(out);
        throw vips::VError();
    }
    return vips::VImage(out);
}

} // namespace kelvara
