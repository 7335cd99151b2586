// Files on Windows, through the C++ library's file buffers, which give 64-bit
// positions where the C library's ftell does not.
#include "file_stream.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>
#include <system_error>

namespace textio {

namespace {

class PlatformFileStream final : public FileStream {
  public:
    // The buffer is left uninitialised: the stream only ever reads what it wrote.
    explicit PlatformFileStream(std::size_t buffer_size)
        : buffer_(buffer_size > 0 ? new char[buffer_size] : nullptr) {
        // A buffer must be given before the open to take effect.
        if (buffer_) file_.pubsetbuf(buffer_.get(), static_cast<std::streamsize>(buffer_size));
    }
    ~PlatformFileStream() override { file_.close(); }

    bool open(const std::string& name, std::ios::openmode mode) {
        return file_.open(std::filesystem::path(name), mode) != nullptr;
    }
    std::size_t write(const char* bytes, std::size_t count) override {
        std::streamsize taken = file_.sputn(bytes, static_cast<std::streamsize>(count));
        return taken < 0 ? 0 : static_cast<std::size_t>(taken);
    }
    int64_t end_position() override {
        auto at = file_.pubseekoff(0, std::ios::end, std::ios::out);
        return at == std::streampos(-1) ? -1 : static_cast<int64_t>(at);
    }
    bool close() override { return file_.close() != nullptr; }

  private:
    std::unique_ptr<char[]> buffer_;
    std::filebuf file_;
};

bool mode_from_text(std::string_view text, std::ios::openmode& mode) {
    if (text == "ab")
        mode = std::ios::app | std::ios::binary;
    else if (text == "wb")
        mode = std::ios::out | std::ios::trunc | std::ios::binary;
    else if (text == "rb")
        mode = std::ios::in | std::ios::binary;
    else if (text == "r+b")
        mode = std::ios::in | std::ios::out | std::ios::binary;
    else if (text == "w+b")
        mode = std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary;
    else
        return false;
    return true;
}

}  // namespace

std::unique_ptr<FileStream> PlatformFileSystem::open(const std::string& name, const char* mode,
                                                     std::size_t buffer_size) {
    std::ios::openmode open_mode{};
    if (name.empty() || !mode_from_text(mode, open_mode)) return nullptr;
    auto stream = std::make_unique<PlatformFileStream>(buffer_size);
    if (!stream->open(name, open_mode)) return nullptr;
    return stream;
}

bool PlatformFileSystem::truncate(const std::string& name, int64_t length) {
    if (length < 0) return false;
    std::error_code error;
    std::filesystem::resize_file(std::filesystem::path(name), static_cast<std::uintmax_t>(length),
                                 error);
    return !error;
}

bool PlatformFileSystem::read_tail(const std::string& name, std::size_t count, std::string& tail,
                                   int64_t& length) {
    // Only a plain file: reading a fifo or a device of that name could wait forever.
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::path(name), error)) return false;
    std::filebuf file;
    if (file.open(std::filesystem::path(name), std::ios::in | std::ios::binary) == nullptr)
        return false;
    try {
        const auto end = file.pubseekoff(0, std::ios::end, std::ios::in);
        if (end == std::streampos(-1)) return false;
        length = static_cast<int64_t>(end);
        const int64_t start =
            length > static_cast<int64_t>(count) ? length - static_cast<int64_t>(count) : 0;
        if (file.pubseekpos(start, std::ios::in) == std::streampos(-1)) return false;
        tail.resize(static_cast<std::size_t>(length - start));
        return file.sgetn(tail.data(), static_cast<std::streamsize>(tail.size())) ==
               static_cast<std::streamsize>(tail.size());
    } catch (const std::ios_base::failure&) {
        // The C++ library reports a failed read by throwing.
        return false;
    }
}

}  // namespace textio
