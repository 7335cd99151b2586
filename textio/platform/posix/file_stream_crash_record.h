// The crash record that a memo file keeps beside its bytes, through the file's own
// descriptor: an extended attribute where the system has them.
#pragma once

#include <string>
#include <string_view>

#include "file_stream.h"

namespace textio::crash_records {

CrashRecordStatus read(int fd, std::string& crash_record);
CrashRecordStatus set(int fd, std::string_view crash_record);
CrashRecordStatus remove(int fd);

}  // namespace textio::crash_records
