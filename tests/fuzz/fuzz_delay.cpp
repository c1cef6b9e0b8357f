// Ring sizing, read positions and block runs of the delay lines
// (delay/delay.h).
//
// Checked: the sample count and ring length for arbitrary sample rates and
// delay times (0, or a multiple of 4 in [68, delay_max_length] that holds
// the delay and the spare positions); delread~~'s delay for arbitrary
// delays, rates and block sizes between the block size and the ring's
// usable length; and, on an exactly sized heap ring, random sequences of
// writer and reader blocks: the write position stays in [4, length + 3],
// the ring holds only filtered samples, the guards copy the ring's last four
// elements after a wrap, delread~~ returns exactly the samples written
// `delay` samples earlier, and vd~~ reads only inside the ring (silence for
// a block of a ring's length or more).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "delay/delay.h"
#include "fuzz_support.h"

namespace {

void check_sizing(double sr, double ms) {
    const int64_t s = qor::delay_sample_count(sr, ms);
    const double product = (sr * ms) * 0.001;
    if (!(product == product)) FUZZ_CHECK(s == 0);
    const int32_t len = qor::delay_ring_length(s);
    FUZZ_CHECK(len == qor::delay_ring_length(sr, ms));
    if (s > qor::delay_max_samples) {
        FUZZ_CHECK(len == 0);
        return;
    }
    FUZZ_CHECK(len >= 4 + qor::delay_spare && len <= qor::delay_max_length);
    FUZZ_CHECK(len % 4 == 0);
    const int64_t held = s < 1 ? 1 : s;
    FUZZ_CHECK(len - qor::delay_spare >= held && len - qor::delay_spare < held + 4);
    // The storage of length + 4 floats has a byte size that fits 32 bits.
    FUZZ_CHECK((static_cast<int64_t>(len) + 4) * 4 <= 2147483647);
}

void check_read_delay(fuzz::input &in, int32_t ring_length) {
    const double ms = in.real();
    const float spm = in.flag() ? in.real_float() : static_cast<float>(in.range(1, 192)) ;
    const int block = static_cast<int>(in.range(1, 4096));
    const int32_t offset = in.flag() ? block : 0;
    const int32_t d = qor::delread_delay_samples(ms, spm, static_cast<float>(block), offset,
                                                 ring_length);
    FUZZ_CHECK(d >= block);
    const int32_t usable = ring_length - qor::delay_spare;
    FUZZ_CHECK(d <= (usable > block ? usable : block));
    // NaN delays count as 0; infinite ones saturate and clamp to the top.
    const float fb = static_cast<float>(block);
    if (std::isnan(ms))
        FUZZ_CHECK(d == qor::delread_delay_samples(0.0, spm, fb, offset, ring_length));
    if (std::isfinite(spm) && spm > 0 && ms == std::numeric_limits<double>::infinity())
        FUZZ_CHECK(d == (usable > block ? usable : block));
    // Arbitrary block sizes and offsets: defined, whatever the value.
    (void)qor::delread_delay_samples(ms, spm, in.real_float(),
                                     static_cast<int32_t>(in.raw<uint32_t>()), ring_length);
}

struct ring {
    explicit ring(int32_t len) : storage(static_cast<size_t>(len) + 4) {
        line.length = len;
        line.samples = storage.data();
        std::memset(line.samples, 0, (static_cast<size_t>(len) + 4) * sizeof(float));
        line.write_pos = 4;
    }
    fuzz::floats storage;
    qor::delay_line line{};
};

void run_lines(fuzz::input &in) {
    // A ring small enough to allocate: up to 20000 samples of delay.
    const int32_t len = qor::delay_ring_length(static_cast<int64_t>(in.range(-10, 20000)));
    FUZZ_CHECK(len > 0);
    ring r(len);
    qor::delay_line &line = r.line;
    // A write position left anywhere: the writer's first block, even an
    // empty one, takes it back into the ring (the readers rely on a position
    // inside it, which the host keeps whenever a perform routine runs).
    std::vector<float> history;  // every filtered sample written, in order
    bool wrapped = false;
    bool from_start = true;  // history lines up with the ring
    if (in.flag()) {
        line.write_pos = static_cast<int32_t>(in.raw<uint32_t>());
        from_start = line.write_pos == 4;
        const float none = 0.0f;
        qor::delwrite_run(&none, 0, line);
        FUZZ_CHECK(line.write_pos >= 4 && line.write_pos <= len + 3);
        if (line.write_pos != 4) from_start = false;
    }
    int ops = 0;
    while (!in.empty() && ++ops <= 64) {
        const uint8_t op = in.byte() % 3;
        const int n = static_cast<int>(in.flag() ? in.range(0, 4096) : in.range(0, 128));
        if (op == 0) {
            fuzz::floats block(static_cast<size_t>(n));
            for (int k = 0; k < n; ++k) {
                block[static_cast<size_t>(k)] = in.real_float();
                history.push_back(qor::delay_filter_sample(block[static_cast<size_t>(k)]));
            }
            const int32_t before = line.write_pos;
            qor::delwrite_run(block.data(), n, line);
            FUZZ_CHECK(line.write_pos >= 4 && line.write_pos <= len + 3);
            if (static_cast<int64_t>(before) + n >= len + 4) wrapped = true;
            // After a wrap the guards hold the ring's last four elements until
            // the writer reaches them again.
            if (wrapped && line.write_pos <= len)
                for (int g = 0; g < 4; ++g)
                    FUZZ_CHECK(fuzz::float_bits(line.samples[g]) ==
                               fuzz::float_bits(line.samples[len + g]));
        } else if (op == 1) {
            const int32_t delay = in.flag() ? static_cast<int32_t>(in.raw<uint32_t>())
                                            : static_cast<int32_t>(in.range(0, len + 8));
            fuzz::floats out(static_cast<size_t>(n));
            qor::delread_run(out.data(), n, line, delay);
            if (n > len) {
                for (int k = 0; k < n; ++k) FUZZ_CHECK(fuzz::float_bits(out[static_cast<size_t>(k)]) == 0);
            } else if (from_start && delay >= n && delay <= len) {
                // The samples written `delay` samples before the write position;
                // before the first sample, the ring's initial zeros.
                const int64_t h = static_cast<int64_t>(history.size());
                for (int k = 0; k < n; ++k) {
                    const int64_t j = h - delay + k;
                    const float want = j >= 0 ? history[static_cast<size_t>(j)] : 0.0f;
                    FUZZ_CHECK(fuzz::float_bits(out[static_cast<size_t>(k)]) == fuzz::float_bits(want));
                }
            }
        } else {
            fuzz::floats left(static_cast<size_t>(n)), right(static_cast<size_t>(n)),
                out(static_cast<size_t>(n));
            for (int k = 0; k < n; ++k) {
                left[static_cast<size_t>(k)] = in.real_float();
                right[static_cast<size_t>(k)] = in.flag() ? in.real_float() : 0.0f;
            }
            const float spm = in.flag() ? in.real_float() : static_cast<float>(in.range(1, 192));
            const int32_t offset = in.flag() ? n : 0;
            qor::vd_run(left.data(), right.data(), out.data(), n, line, spm, offset);
            if (n >= len)
                for (int k = 0; k < n; ++k) FUZZ_CHECK(fuzz::float_bits(out[static_cast<size_t>(k)]) == 0);
        }
    }
    // Only filtered samples were stored.
    for (int32_t k = 0; k < len + 4; ++k) {
        const float v = line.samples[k];
        FUZZ_CHECK(fuzz::float_bits(qor::delay_filter_sample(v)) == fuzz::float_bits(v));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::input in(data, size);
    const uint8_t mode = in.byte();
    const fuzz::fp_mode fp((mode & 0x80) != 0);
    if (mode & 1) {
        run_lines(in);
        return 0;
    }
    const double sr = in.real(), ms = in.real();
    check_sizing(sr, ms);
    check_sizing(sr, in.flag() ? static_cast<double>(in.range(0, 1 << 30)) : ms * 1000.0);
    // Sizing of arbitrary sample counts.
    const int64_t s = static_cast<int64_t>(in.raw<uint64_t>());
    const int32_t len = qor::delay_ring_length(s);
    if (s > qor::delay_max_samples) FUZZ_CHECK(len == 0);
    else FUZZ_CHECK(len >= 68 && len % 4 == 0 && len - qor::delay_spare >= (s < 1 ? 1 : s));
    const int32_t ring_length = qor::delay_ring_length(sr, ms);
    check_read_delay(in, ring_length > 0 ? ring_length : 68);
    return 0;
}
