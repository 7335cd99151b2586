// The browser's file system keeps no crash records beside a file's bytes: every
// call says so, and the memo falls back on the shape of a torn block.
#include "file_stream_crash_record.h"

namespace textio::crash_records {

CrashRecordStatus read(int, std::string& crash_record) {
    crash_record.clear();
    return CrashRecordStatus::unsupported;
}

CrashRecordStatus set(int, std::string_view) {
    return CrashRecordStatus::unsupported;
}

CrashRecordStatus remove(int) {
    return CrashRecordStatus::unsupported;
}

}  // namespace textio::crash_records
