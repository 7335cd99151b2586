// The VT key decoder on arbitrary terminal input, cut into reads at arbitrary
// places with pauses (the Esc timeout) between some of them.
//
// Checked: the same bytes and pauses give the same key records however the
// reads are cut (one byte at a time against the pieces as they come); the
// records are key-down and key-up pairs, never more keys than bytes; nothing
// is held after a pause.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <vector>

#include "fuzz_input.h"
#include "fuzz_support.h"
#include "vt_key_decoder.h"

namespace {

using textio::InputRecord;
using textio::VtKeyDecoder;

constexpr fuzzing::Failure fail{"fuzz_vt_key_decoder", "piece"};

std::vector<InputRecord> take(std::deque<InputRecord>& records) {
    std::vector<InputRecord> taken(records.begin(), records.end());
    records.clear();
    return taken;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzzing::FuzzInput in(data, size);
    const bool utf8 = (in.byte() & 1) == 0;
    VtKeyDecoder pieces(utf8);
    VtKeyDecoder bytes(utf8);
    std::size_t bytes_fed = 0;
    std::size_t keys = 0;
    for (std::size_t n = 0; !in.done(); ++n) {
        const unsigned shape = in.byte();
        const std::vector<uint8_t> piece = in.run(1 + shape % 64);
        const bool pause = (shape & 0x80) != 0;
        pieces.feed(piece.data(), piece.size());
        bytes_fed += piece.size();
        for (uint8_t b : piece)
            bytes.feed(&b, 1);
        if (pause) {
            pieces.input_idle();
            bytes.input_idle();
            if (pieces.holding() || bytes.holding()) fail("bytes held after a pause", n);
        }
        const std::vector<InputRecord> a = take(pieces.records());
        const std::vector<InputRecord> b = take(bytes.records());
        if (!(a == b)) fail("the cut of the reads changed the keys", n);
        keys += a.size() / 2;
        if (keys > bytes_fed) fail("more keys than bytes", n);
        for (std::size_t i = 0; i + 1 < a.size(); i += 2) {
            if (!a[i].key.key_down || a[i + 1].key.key_down) fail("records not in pairs", n);
        }
        if (a.size() % 2 != 0) fail("an odd number of records", n);
    }
    return 0;
}
