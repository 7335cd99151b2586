// The record that a memo file keeps beside its bytes, through the file's own
// descriptor: an extended attribute where the system has them.
#pragma once

#include <string>
#include <string_view>

#include "file_stream.h"

namespace textio::file_records {

FileRecord read(int fd, std::string& record);
FileRecord set(int fd, std::string_view record);
FileRecord remove(int fd);

}  // namespace textio::file_records
