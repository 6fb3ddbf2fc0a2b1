#include "inspection/view/PackedPicture.h"

#include <zstd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Layout of a packed picture:
//   0  'P', 'K', 1 (layout), bytes per pixel
//   4  width, height (32-bit, little end first)
//   12 one predictor byte per band of kBandRows rows
//   .. one zstd frame of the differences, row after row
constexpr unsigned char kMagic0 = 'P';
constexpr unsigned char kMagic1 = 'K';
constexpr unsigned char kLayout = 1;
constexpr size_t kHeader = 12;
constexpr int kBandRows = 16;
constexpr int kZstdLevel = 1;   // fastest level that still entropy-codes the differences

enum Predictor : unsigned char
{
    kMedian = 0,   // median of left, above and left + above - above left
    kMean = 1,     // mean of left, above, above left, above right
};

void Put32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint32_t Get32(const unsigned char* p)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(p[i]) << (8 * i);
    return v;
}

inline unsigned char Median(unsigned char a, unsigned char b, unsigned char c)
{
    const unsigned char lo = a < b ? a : b;
    const unsigned char hi = a < b ? b : a;
    // a + b - c lies between lo and hi when c does, so the byte sum is exact
    const unsigned char g = static_cast<unsigned char>(a + b - c);
    return c >= hi ? lo : (c <= lo ? hi : g);
}

inline unsigned char Mean(unsigned a, unsigned b, unsigned c, unsigned d)
{
    return static_cast<unsigned char>((a + b + c + d + 2) >> 2);
}

// The prediction of every sample of row y (rowBytes bytes, samples of the same
// kind step apart) from the row itself (left) and the row above (up, null for
// the first row); the same rule the unpacking follows sample by sample.
// Edges: the first row predicts from the left, the first pixel of a row from
// above, the last pixel of a row takes above for above right.
void Predict(Predictor kind, const unsigned char* row, const unsigned char* up, int rowBytes, int step,
             unsigned char* out)
{
    if (!up) {
        for (int i = 0; i < step && i < rowBytes; ++i)
            out[i] = 0;
        for (int i = step; i < rowBytes; ++i)
            out[i] = row[i - step];
        return;
    }
    for (int i = 0; i < step && i < rowBytes; ++i)
        out[i] = up[i];
    const int inner = rowBytes - step;   // samples with a right neighbour above: [step, inner)
    if (kind == kMedian) {
        for (int i = step; i < rowBytes; ++i)
            out[i] = Median(row[i - step], up[i], up[i - step]);
    } else {
        for (int i = step; i < inner; ++i)
            out[i] = Mean(row[i - step], up[i], up[i - step], up[i + step]);
        for (int i = std::max(step, inner); i < rowBytes; ++i)
            out[i] = Mean(row[i - step], up[i], up[i - step], up[i]);
    }
}

// Sum of the differences' sizes (as signed bytes) of one row.
long Cost(const unsigned char* row, const unsigned char* prediction, int rowBytes)
{
    long sum = 0;
    for (int i = 0; i < rowBytes; ++i) {
        const int d = static_cast<signed char>(static_cast<unsigned char>(row[i] - prediction[i]));
        sum += d < 0 ? -d : d;
    }
    return sum;
}

// Compression contexts between pictures. At a picture's size zstd's streaming
// context holds over a megabyte: one kept per thread would stay for good on
// every thread that ever packed. Idle ones wait here for the next picture of
// the batch and go when the batch gives its memory back.
// (Never destroyed: a thread may still pack while the process ends.)
std::mutex idleLock;
std::vector<ZSTD_CCtx*>& idleContexts = *new std::vector<ZSTD_CCtx*>();

struct CompressContext
{
    ZSTD_CCtx* cctx = nullptr;
    CompressContext()
    {
        {
            std::lock_guard<std::mutex> hold(idleLock);
            if (!idleContexts.empty()) {
                cctx = idleContexts.back();
                idleContexts.pop_back();
            }
        }
        if (!cctx)
            cctx = ZSTD_createCCtx();
    }
    ~CompressContext()
    {
        if (!cctx)
            return;
        std::lock_guard<std::mutex> hold(idleLock);
        idleContexts.push_back(cctx);
    }
};

struct DecompressContext
{
    ZSTD_DCtx* dctx = ZSTD_createDCtx();
    ~DecompressContext() { ZSTD_freeDCtx(dctx); }
};

} // namespace

namespace PackedPicture {

bool Pack(const unsigned char* picture, int width, int height, int bytesPerPixel, std::vector<unsigned char>& packed)
{
    packed.clear();
    if (!picture || width <= 0 || height <= 0 || (bytesPerPixel != 1 && bytesPerPixel != 4))
        return false;
    const int rowBytes = width * bytesPerPixel;
    const size_t total = size_t(rowBytes) * size_t(height);
    const int bands = (height + kBandRows - 1) / kBandRows;
    CompressContext context;
    if (!context.cctx)
        return false;

    std::vector<unsigned char> out(kHeader + size_t(bands) + ZSTD_compressBound(total));
    out[0] = kMagic0;
    out[1] = kMagic1;
    out[2] = kLayout;
    out[3] = static_cast<unsigned char>(bytesPerPixel);
    Put32(&out[4], uint32_t(width));
    Put32(&out[8], uint32_t(height));

    ZSTD_CCtx_reset(context.cctx, ZSTD_reset_session_and_parameters);
    ZSTD_CCtx_setParameter(context.cctx, ZSTD_c_compressionLevel, kZstdLevel);
    ZSTD_CCtx_setPledgedSrcSize(context.cctx, total);
    ZSTD_outBuffer sink{out.data() + kHeader + bands, out.size() - kHeader - size_t(bands), 0};

    // One band of differences at a time: a small buffer, not a picture's worth.
    std::vector<unsigned char> median(size_t(rowBytes) * kBandRows), mean(median.size());
    for (int b = 0; b < bands; ++b) {
        const int y0 = b * kBandRows, rows = std::min(kBandRows, height - y0);
        long costMedian = 0, costMean = 0;
        for (int k = 0; k < rows; ++k) {
            const unsigned char* row = picture + size_t(y0 + k) * size_t(rowBytes);
            const unsigned char* up = y0 + k > 0 ? row - rowBytes : nullptr;
            unsigned char* pm = &median[size_t(k) * size_t(rowBytes)];
            unsigned char* pa = &mean[size_t(k) * size_t(rowBytes)];
            Predict(kMedian, row, up, rowBytes, bytesPerPixel, pm);
            Predict(kMean, row, up, rowBytes, bytesPerPixel, pa);
            costMedian += Cost(row, pm, rowBytes);
            costMean += Cost(row, pa, rowBytes);
        }
        const bool useMean = costMean < costMedian;
        out[kHeader + size_t(b)] = useMean ? kMean : kMedian;
        std::vector<unsigned char>& diff = useMean ? mean : median;
        for (int k = 0; k < rows; ++k) {
            const unsigned char* row = picture + size_t(y0 + k) * size_t(rowBytes);
            unsigned char* d = &diff[size_t(k) * size_t(rowBytes)];
            for (int i = 0; i < rowBytes; ++i)
                d[i] = static_cast<unsigned char>(row[i] - d[i]);
        }
        ZSTD_inBuffer source{diff.data(), size_t(rows) * size_t(rowBytes), 0};
        const ZSTD_EndDirective mode = b + 1 == bands ? ZSTD_e_end : ZSTD_e_continue;
        for (;;) {
            const size_t left = ZSTD_compressStream2(context.cctx, &sink, &source, mode);
            if (ZSTD_isError(left))
                return false;
            if (mode == ZSTD_e_end ? left == 0 : source.pos == source.size)
                break;
            if (sink.pos == sink.size)
                return false;
        }
    }
    out.resize(kHeader + size_t(bands) + sink.pos);
    packed.assign(out.begin(), out.end());   // exactly its size, not the bound
    return true;
}

bool Unpack(const std::vector<unsigned char>& packed, int width, int height, int bytesPerPixel, unsigned char* dst)
{
    if (!dst || width <= 0 || height <= 0 || (bytesPerPixel != 1 && bytesPerPixel != 4))
        return false;
    const int bands = (height + kBandRows - 1) / kBandRows;
    if (packed.size() < kHeader + size_t(bands) || packed[0] != kMagic0 || packed[1] != kMagic1
        || packed[2] != kLayout || packed[3] != bytesPerPixel || Get32(&packed[4]) != uint32_t(width)
        || Get32(&packed[8]) != uint32_t(height))
        return false;
    const int rowBytes = width * bytesPerPixel;
    const size_t total = size_t(rowBytes) * size_t(height);
    thread_local DecompressContext context;
    if (!context.dctx)
        return false;
    // The differences land in dst and each becomes its sample in place: a
    // prediction reads only samples already restored.
    const size_t got = ZSTD_decompressDCtx(context.dctx, dst, total, packed.data() + kHeader + bands,
                                           packed.size() - kHeader - size_t(bands));
    if (ZSTD_isError(got) || got != total)
        return false;
    const int step = bytesPerPixel;
    for (int y = 0; y < height; ++y) {
        unsigned char* row = dst + size_t(y) * size_t(rowBytes);
        const Predictor kind = packed[kHeader + size_t(y / kBandRows)] == kMean ? kMean : kMedian;
        if (y == 0) {
            for (int i = step; i < rowBytes; ++i)
                row[i] = static_cast<unsigned char>(row[i] + row[i - step]);
            continue;
        }
        const unsigned char* up = row - rowBytes;
        for (int i = 0; i < step && i < rowBytes; ++i)
            row[i] = static_cast<unsigned char>(row[i] + up[i]);
        const int inner = rowBytes - step;
        if (kind == kMedian) {
            for (int i = step; i < rowBytes; ++i)
                row[i] = static_cast<unsigned char>(row[i] + Median(row[i - step], up[i], up[i - step]));
        } else {
            for (int i = step; i < inner; ++i)
                row[i] = static_cast<unsigned char>(row[i] + Mean(row[i - step], up[i], up[i - step], up[i + step]));
            for (int i = std::max(step, inner); i < rowBytes; ++i)
                row[i] = static_cast<unsigned char>(row[i] + Mean(row[i - step], up[i], up[i - step], up[i]));
        }
    }
    return true;
}

void GiveBackFreedMemory()
{
    std::vector<ZSTD_CCtx*> idle;
    {
        std::lock_guard<std::mutex> hold(idleLock);
        idle.swap(idleContexts);
    }
    for (ZSTD_CCtx* c : idle)
        ZSTD_freeCCtx(c);
#ifdef __GLIBC__
    // The packer's buffers come from the heaps of the threads that packed; a
    // heap keeps what is freed unless told otherwise.
    malloc_trim(0);
#endif
}

} // namespace PackedPicture
