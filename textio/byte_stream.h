// Byte streams that answers are read from when standard input is redirected.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace textio {

inline constexpr int end_mark = -1;  // no byte: the stream has ended

class ByteStream {
  public:
    virtual ~ByteStream() = default;
    // The next byte as 0 to 255, or end_mark.
    virtual int read_byte() = 0;
};

// The process's standard input, through the C library's buffered stream;
// reading waits until a byte comes or the stream ends.
class StdinByteStream final : public ByteStream {
  public:
    int read_byte() override;
};

// A fixed run of bytes, for tests and fuzzing.
class StringByteStream final : public ByteStream {
  public:
    explicit StringByteStream(std::string bytes) : bytes_(std::move(bytes)) {}
    int read_byte() override {
        if (at_ == bytes_.size()) return end_mark;
        return static_cast<unsigned char>(bytes_[at_++]);
    }

  private:
    std::string bytes_;
    std::size_t at_ = 0;
};

}  // namespace textio
