/*
 * Holds one member's decoded bytes and sizes their storage. The constructor makes a first
 * allocation from the compressed size, `free_space` and `reserve_more` grow it on demand, and
 * `take` hands out exactly the committed bytes. Growth stops at `limit_`, which is one more than
 * the declared size.
 */
#include "zip/output_buffer.h"

#include <algorithm>
#include <limits>

namespace vonta::zip {

namespace {
constexpr std::size_t kFirstAllocationFloor = 64 * 1024;
}

OutputBuffer::OutputBuffer(std::uint64_t declared_size, std::uint64_t compressed_size) : declared_(declared_size) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::size_t>::max() / 2;
    // Capping at half of `size_t`'s maximum keeps the `+ 1` from wrapping. For example, a declared
    // size of 1000 gives a limit of 1001.
    limit_ = static_cast<std::size_t>(std::min(declared_size, kMax) + 1);
    std::uint64_t guess =
        compressed_size > kMax / 4 ? kMax : std::max<std::uint64_t>(compressed_size * 4, kFirstAllocationFloor);
    bytes_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(guess, limit_)));
}

void OutputBuffer::grow(std::size_t at_least) {
    // Past half the limit the size jumps straight to the limit, so `size * 2` cannot overflow.
    std::size_t doubled = bytes_.size() > limit_ / 2 ? limit_ : bytes_.size() * 2;
    bytes_.resize(std::min(limit_, std::max({doubled, at_least, kFirstAllocationFloor})));
}

std::span<std::uint8_t> OutputBuffer::free_space() {
    if (size_ == bytes_.size() && size_ < limit_) grow(size_ + 1);
    return std::span<std::uint8_t>(bytes_).subspan(size_);
}

bool OutputBuffer::reserve_more(std::size_t count) {
    // Written as a subtraction because `size_` never exceeds `limit_`, whereas `size_ + count`
    // could wrap.
    if (count > limit_ - size_) return false;
    if (size_ + count > bytes_.size()) grow(size_ + count);
    return true;
}

std::vector<std::uint8_t> OutputBuffer::take() {
    bytes_.resize(size_);
    size_ = 0;
    return std::move(bytes_);
}

}  // namespace vonta::zip
