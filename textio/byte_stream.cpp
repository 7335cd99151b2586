#include "byte_stream.h"

#include <cstdio>

namespace textio {

int StdinByteStream::read_byte() {
    unsigned char byte = 0;
    if (std::fread(&byte, 1, 1, stdin) != 1) return end_mark;
    return byte;
}

}  // namespace textio
