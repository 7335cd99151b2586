// Crash records as the extended attribute user.qlx102-block of the memo file, set,
// read and removed through its descriptor (fsetxattr and the rest), so that a
// rename or a second link of the file cannot send them elsewhere.
#include <sys/xattr.h>

#include <cerrno>

#include "file_stream_crash_record.h"
#include "posix_io.h"

namespace textio::crash_records {

namespace {

constexpr const char* attribute_name = "user.qlx102-block";

// Far more than a crash record of ours takes; a longer one is none of ours.
constexpr std::size_t longest_crash_record = 4096;

// The file system keeps no extended attributes (FAT, ramfs, some network
// shares), or not in the user namespace.
bool unsupported(int error) {
    return error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

bool no_such_attribute(int error) {
#ifdef ENOATTR
    return error == ENOATTR || error == ENODATA;
#else
    return error == ENODATA;
#endif
}

CrashRecordStatus failure(int error) {
    return unsupported(error) ? CrashRecordStatus::unsupported : CrashRecordStatus::failed;
}

// macOS takes a position and options besides Linux's arguments.
ssize_t get_attribute(int fd, char* value, std::size_t size) {
#ifdef __APPLE__
    return ::fgetxattr(fd, attribute_name, value, size, 0, 0);
#else
    return ::fgetxattr(fd, attribute_name, value, size);
#endif
}

int set_attribute(int fd, std::string_view value) {
#ifdef __APPLE__
    return ::fsetxattr(fd, attribute_name, value.data(), value.size(), 0, 0);
#else
    return ::fsetxattr(fd, attribute_name, value.data(), value.size(), 0);
#endif
}

int remove_attribute(int fd) {
#ifdef __APPLE__
    return ::fremovexattr(fd, attribute_name, 0);
#else
    return ::fremovexattr(fd, attribute_name);
#endif
}

}  // namespace

CrashRecordStatus read(int fd, std::string& crash_record) {
    // Left uninitialised: only what the system fills in is read.
    char value[longest_crash_record];
    const ssize_t n = retry_on_eintr([&] { return get_attribute(fd, value, sizeof value); });
    if (n >= 0) {
        crash_record.assign(value, static_cast<std::size_t>(n));
        return CrashRecordStatus::done;
    }
    const int error = errno;
    crash_record.clear();
    // There, but longer than any of ours: it is read as a crash record that proves nothing.
    if (error == ERANGE) return CrashRecordStatus::done;
    if (no_such_attribute(error)) return CrashRecordStatus::absent;
    return failure(error);
}

CrashRecordStatus set(int fd, std::string_view crash_record) {
    if (retry_on_eintr([&] { return set_attribute(fd, crash_record); }) == 0)
        return CrashRecordStatus::done;
    return failure(errno);
}

CrashRecordStatus remove(int fd) {
    if (retry_on_eintr([&] { return remove_attribute(fd); }) == 0) return CrashRecordStatus::done;
    const int error = errno;
    if (no_such_attribute(error)) return CrashRecordStatus::done;
    return failure(error);
}

}  // namespace textio::crash_records
