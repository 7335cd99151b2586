// Numbers and byte runs taken from a fuzzer's input; zeros once it runs out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzzing {

class FuzzInput {
  public:
    FuzzInput(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    unsigned byte() { return at_ < size_ ? data_[at_++] : 0u; }
    unsigned below(unsigned n) { return n == 0 ? 0 : (byte() | byte() << 8) % n; }
    std::vector<uint8_t> run(std::size_t n) {
        std::vector<uint8_t> bytes;
        while (bytes.size() < n && at_ < size_)
            bytes.push_back(data_[at_++]);
        return bytes;
    }

  private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace fuzzing
