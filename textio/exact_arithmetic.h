// Exact integer arithmetic for the number text: unsigned 128-bit values as two
// 64-bit words, and a small big integer for the conversions off the fast path
// and for the generator of the number text's tables.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace textio {

struct Wide {
    uint64_t high = 0;
    uint64_t low = 0;
    friend constexpr bool operator==(Wide, Wide) = default;
};

// The full product of two words from four half-word products, for compilers
// without a 128-bit integer.
constexpr Wide multiply_words(uint64_t a, uint64_t b) {
    const uint64_t a_low = a & 0xffffffffu, a_high = a >> 32;
    const uint64_t b_low = b & 0xffffffffu, b_high = b >> 32;
    const uint64_t low_low = a_low * b_low;
    const uint64_t high_low = a_high * b_low;
    const uint64_t low_high = a_low * b_high;
    const uint64_t middle = (low_low >> 32) + (high_low & 0xffffffffu) + low_high;
    return {a_high * b_high + (high_low >> 32) + (middle >> 32),
            (middle << 32) | (low_low & 0xffffffffu)};
}

// The one place that asks the compiler what it has: its own 128-bit product is
// a single instruction where the two-word one is several.
#if defined(__SIZEOF_INT128__)
__extension__ typedef unsigned __int128 NativeWide;
constexpr Wide multiply(uint64_t a, uint64_t b) {
    const NativeWide product = static_cast<NativeWide>(a) * b;
    return {static_cast<uint64_t>(product >> 64), static_cast<uint64_t>(product)};
}
#else
constexpr Wide multiply(uint64_t a, uint64_t b) {
    return multiply_words(a, b);
}
#endif

// The low 128 bits of a word times a wide value.
constexpr Wide multiply(uint64_t a, Wide b) {
    Wide product = multiply(a, b.low);
    product.high += a * b.high;
    return product;
}

constexpr Wide add(Wide a, Wide b) {
    const uint64_t low = a.low + b.low;
    return {a.high + b.high + (low < a.low ? 1 : 0), low};
}

constexpr Wide subtract(Wide a, Wide b) {
    return {a.high - b.high - (a.low < b.low ? 1 : 0), a.low - b.low};
}

constexpr bool less(Wide a, Wide b) {
    return a.high != b.high ? a.high < b.high : a.low < b.low;
}

// Shifts by 0 to 127 places.
constexpr Wide shift_left(Wide a, int places) {
    if (places == 0) return a;
    if (places >= 64) return {a.low << (places - 64), 0};
    return {(a.high << places) | (a.low >> (64 - places)), a.low << places};
}

constexpr Wide shift_right(Wide a, int places) {
    if (places == 0) return a;
    if (places >= 64) return {0, a.high >> (places - 64)};
    return {a.high >> places, (a.low >> places) | (a.high << (64 - places))};
}

// The bits below `places` (0 to 127) of a.
constexpr Wide low_bits(Wide a, int places) {
    if (places >= 64) {
        return {places == 64 ? 0 : a.high & ((uint64_t{1} << (places - 64)) - 1), a.low};
    }
    return {0, places == 0 ? 0 : a.low & ((uint64_t{1} << places) - 1)};
}

// An unsigned integer of up to 512 bits in 32-bit limbs, least significant
// first: room for a float's mantissa times 5^149 (under 2^371) and for the
// generator's comparisons.
class BigNumber {
  public:
    constexpr explicit BigNumber(uint64_t value) {
        limbs_[0] = static_cast<uint32_t>(value);
        limbs_[1] = static_cast<uint32_t>(value >> 32);
        size_ = limbs_[1] != 0 ? 2 : (limbs_[0] != 0 ? 1 : 0);
    }

    constexpr void multiply(uint32_t factor) {
        uint64_t carry = 0;
        for (std::size_t i = 0; i < size_; ++i) {
            const uint64_t product = uint64_t{limbs_[i]} * factor + carry;
            limbs_[i] = static_cast<uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0) limbs_[size_++] = static_cast<uint32_t>(carry);
        trim();
    }

    constexpr void multiply_by_power(uint32_t base, int exponent) {
        for (int i = 0; i < exponent; ++i)
            multiply(base);
    }

    // Divides in place and gives the remainder.
    constexpr uint32_t divide(uint32_t divisor) {
        uint64_t remainder = 0;
        for (std::size_t i = size_; i-- > 0;) {
            const uint64_t part = (remainder << 32) | limbs_[i];
            limbs_[i] = static_cast<uint32_t>(part / divisor);
            remainder = part % divisor;
        }
        trim();
        return static_cast<uint32_t>(remainder);
    }

    constexpr bool is_zero() const { return size_ == 0; }

    // The 64-bit word at `index` (0 the least significant).
    constexpr uint64_t word(std::size_t index) const {
        const std::size_t at = 2 * index;
        const uint64_t low = at < size_ ? limbs_[at] : 0;
        const uint64_t high = at + 1 < size_ ? limbs_[at + 1] : 0;
        return (high << 32) | low;
    }

    constexpr std::size_t bit_width() const {
        if (size_ == 0) return 0;
        std::size_t width = 32 * (size_ - 1);
        for (uint32_t top = limbs_[size_ - 1]; top != 0; top >>= 1)
            ++width;
        return width;
    }

    friend constexpr int compare(const BigNumber& a, const BigNumber& b) {
        if (a.size_ != b.size_) return a.size_ < b.size_ ? -1 : 1;
        for (std::size_t i = a.size_; i-- > 0;) {
            if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
        }
        return 0;
    }

  private:
    constexpr void trim() {
        while (size_ > 0 && limbs_[size_ - 1] == 0)
            --size_;
    }

    std::array<uint32_t, 16> limbs_{};
    std::size_t size_ = 0;
};

}  // namespace textio
