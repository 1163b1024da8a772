// Reads a fuzzer's bytes front to back as the values the targets need, with a bias towards
// the values that break numeric code (NaN, infinities, limits, duplicates). Once the bytes
// run out every value is 0, so short inputs stay meaningful. make-corpus.py writes seeds in
// this encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

class FuzzBytes {
  public:
    FuzzBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

    std::uint64_t raw64() {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(byte()) << (8 * i);
        return v;
    }

    // Selector byte, then: 0 a quarter grid (many duplicates and collinear points), 1 an
    // entry of the table below, 2 any bit pattern, 3 a fine grid, 4 a small integer times a
    // power of ten between 1e-20 and 1e20.
    double number() {
        const std::uint8_t selector = byte();
        switch (selector % 5) {
        case 0: return static_cast<std::int8_t>(byte()) / 4.0;
        case 1: {
            static const double table[] = {0.0,
                                           -0.0,
                                           1.0,
                                           0.5,
                                           0.03,
                                           0.1,
                                           0.999,
                                           2.0,
                                           1e-300,
                                           5e-324,
                                           std::numeric_limits<double>::min(),
                                           1e150,
                                           -1e150,
                                           1.0000000000000002e150,
                                           1e300,
                                           -1e300,
                                           std::numeric_limits<double>::max(),
                                           std::numeric_limits<double>::infinity(),
                                           -std::numeric_limits<double>::infinity(),
                                           std::numeric_limits<double>::quiet_NaN(),
                                           1000000.0,
                                           1000000.5,
                                           1e-8,
                                           1e8};
            return table[byte() % (sizeof(table) / sizeof(table[0]))];
        }
        case 2: {
            const std::uint64_t bits = raw64();
            double v;
            std::memcpy(&v, &bits, sizeof v);
            return v;
        }
        case 3: {
            const auto hi = static_cast<std::uint16_t>(byte() << 8);
            return static_cast<std::int16_t>(hi | byte()) / 256.0;
        }
        default: {
            const double mantissa = static_cast<std::int8_t>(byte());
            double scale = 1.0;
            const int exponent = byte() % 41 - 20;
            for (int i = 0; i < (exponent < 0 ? -exponent : exponent); ++i) scale *= 10.0;
            return exponent < 0 ? mantissa / scale : mantissa * scale;
        }
        }
    }

    // Selector byte, then: 0 a byte, 1 an entry of the table below, 2 any 64-bit value, 3 a
    // value below 8.
    std::size_t count() {
        const std::uint8_t selector = byte();
        switch (selector % 4) {
        case 0: return byte();
        case 1: {
            static const std::uint64_t table[] = {0,
                                                  1,
                                                  2,
                                                  3,
                                                  std::numeric_limits<std::uint64_t>::max(),
                                                  std::numeric_limits<std::uint64_t>::max() - 1,
                                                  0x7fffffff,
                                                  0x80000000,
                                                  0x100000000,
                                                  0x8000000000000000};
            return static_cast<std::size_t>(table[byte() % (sizeof(table) / sizeof(table[0]))]);
        }
        case 2: return static_cast<std::size_t>(raw64());
        default: return byte() % 8;
        }
    }

    const std::uint8_t* rest() const { return data_ + pos_; }
    std::size_t rest_size() const { return size_ - pos_; }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};
