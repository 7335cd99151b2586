// Records as the extended attribute user.qlx102-block of the memo file, set,
// read and removed through its descriptor (fsetxattr and the rest), so that a
// rename or a second link of the file cannot send them elsewhere.
#include <sys/xattr.h>

#include <cerrno>

#include "file_stream_records.h"
#include "posix_io.h"

namespace textio::file_records {

namespace {

constexpr const char* record_name = "user.qlx102-block";

// Far more than a record of ours takes; a longer one is no record of ours.
constexpr std::size_t longest_record = 4096;

// The file system keeps no extended attributes (FAT, ramfs, some network
// shares), or not in the user namespace.
bool unsupported(int error) {
    return error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

bool no_such_record(int error) {
#ifdef ENOATTR
    return error == ENOATTR || error == ENODATA;
#else
    return error == ENODATA;
#endif
}

FileRecord failure(int error) {
    return unsupported(error) ? FileRecord::unsupported : FileRecord::failed;
}

// macOS takes a position and options besides Linux's arguments.
ssize_t get_attribute(int fd, char* value, std::size_t size) {
#ifdef __APPLE__
    return ::fgetxattr(fd, record_name, value, size, 0, 0);
#else
    return ::fgetxattr(fd, record_name, value, size);
#endif
}

int set_attribute(int fd, std::string_view value) {
#ifdef __APPLE__
    return ::fsetxattr(fd, record_name, value.data(), value.size(), 0, 0);
#else
    return ::fsetxattr(fd, record_name, value.data(), value.size(), 0);
#endif
}

int remove_attribute(int fd) {
#ifdef __APPLE__
    return ::fremovexattr(fd, record_name, 0);
#else
    return ::fremovexattr(fd, record_name);
#endif
}

}  // namespace

FileRecord read(int fd, std::string& record) {
    // Left uninitialised: only what the system fills in is read.
    char value[longest_record];
    const ssize_t n = retry_on_eintr([&] { return get_attribute(fd, value, sizeof value); });
    if (n >= 0) {
        record.assign(value, static_cast<std::size_t>(n));
        return FileRecord::done;
    }
    const int error = errno;
    record.clear();
    // There, but longer than any of ours: it is read as a record that proves nothing.
    if (error == ERANGE) return FileRecord::done;
    if (no_such_record(error)) return FileRecord::absent;
    return failure(error);
}

FileRecord set(int fd, std::string_view record) {
    if (retry_on_eintr([&] { return set_attribute(fd, record); }) == 0) return FileRecord::done;
    return failure(errno);
}

FileRecord remove(int fd) {
    if (retry_on_eintr([&] { return remove_attribute(fd); }) == 0) return FileRecord::done;
    const int error = errno;
    if (no_such_record(error)) return FileRecord::done;
    return failure(error);
}

}  // namespace textio::file_records
