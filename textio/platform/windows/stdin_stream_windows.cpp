// The standard input stream on Windows, where a pipe or file read waits for
// its bytes by itself.
#include <cstdio>

#include "byte_stream.h"

namespace textio {

int StdinByteStream::read_byte() {
    unsigned char byte = 0;
    if (std::fread(&byte, 1, 1, stdin) != 1) return end_mark;
    return byte;
}

}  // namespace textio
