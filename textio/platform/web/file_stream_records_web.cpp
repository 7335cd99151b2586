// The browser's file system keeps no records beside a file's bytes: every
// call says so, and the memo falls back on the shape of a torn block.
#include "file_stream_records.h"

namespace textio::file_records {

FileRecord read(int, std::string& record) {
    record.clear();
    return FileRecord::unsupported;
}

FileRecord set(int, std::string_view) {
    return FileRecord::unsupported;
}

FileRecord remove(int) {
    return FileRecord::unsupported;
}

}  // namespace textio::file_records
