#include "vt_key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace textio {
namespace {

constexpr uint32_t shift = shift_pressed;
constexpr uint32_t alt = left_alt_pressed;
constexpr uint32_t ctrl = left_ctrl_pressed;
constexpr uint32_t ext = enhanced_key;

struct Key {
    uint16_t vk;
    uint16_t scan;
    uint8_t ch;
    uint32_t state;
    friend bool operator==(const Key&, const Key&) = default;
};

void PrintTo(const Key& k, std::ostream* os) {
    *os << "{vk " << k.vk << ", scan " << k.scan << ", ch " << int{k.ch} << ", state 0x" << std::hex
        << k.state << std::dec << "}";
}

// The keys of the records, checking that each is a key-down followed by its key-up.
std::vector<Key> keys_of(std::deque<InputRecord>& records) {
    std::vector<Key> keys;
    EXPECT_EQ(records.size() % 2, 0u);
    for (size_t i = 0; i + 1 < records.size(); i += 2) {
        const KeyEventRecord& down = records[i].key;
        const KeyEventRecord& up = records[i + 1].key;
        EXPECT_EQ(records[i].event_type, key_event);
        EXPECT_TRUE(down.key_down);
        EXPECT_FALSE(up.key_down);
        EXPECT_EQ(down.repeat_count, 1);
        KeyEventRecord same = up;
        same.key_down = true;
        EXPECT_EQ(same, down) << "key-up differs from its key-down";
        keys.push_back({down.virtual_key, down.scan_code, down.ch, down.control_state});
    }
    records.clear();
    return keys;
}

std::vector<Key> decode(const std::string& bytes, bool idle_after = false) {
    VtKeyDecoder d;
    d.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (idle_after) d.input_idle();
    return keys_of(d.records());
}

const Key up{vk_up, 72, 0, ext};
const Key down{vk_down, 80, 0, ext};
const Key right{vk_right, 77, 0, ext};
const Key left{vk_left, 75, 0, ext};
const Key home{vk_home, 71, 0, ext};
const Key end{vk_end, 79, 0, ext};
const Key insert{vk_insert, 82, 0, ext};
const Key del{vk_delete, 83, 0, ext};
const Key page_up{vk_prior, 73, 0, ext};
const Key page_down{vk_next, 81, 0, ext};
const Key esc{vk_escape, 1, 27, 0};
const Key backspace{vk_back, 14, 8, 0};
const Key enter{vk_return, 28, 13, 0};
const Key tab{vk_tab, 15, 9, 0};
const Key a{'A', 30, 'a', 0};
const Key x{'X', 45, 'x', 0};

Key f(int n) {
    static constexpr uint16_t scans[] = {59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 87, 88};
    return {static_cast<uint16_t>(vk_f1 + n - 1), scans[n - 1], 0, 0};
}

Key with(Key k, uint32_t state) {
    k.state |= state;
    return k;
}

struct Case {
    const char* what;
    std::string bytes;
    std::vector<Key> keys;
};

class Encodings : public ::testing::TestWithParam<Case> {};

TEST_P(Encodings, GiveTheirKeys) {
    const Case& c = GetParam();
    EXPECT_EQ(decode(c.bytes), c.keys) << c.what;
}

// One table per family of encodings.
INSTANTIATE_TEST_SUITE_P(
    CursorKeys, Encodings,
    // xterm and VTE, normal and application cursor keys.
    ::testing::Values(Case{"xterm up", "\x1b[A", {up}}, Case{"xterm down", "\x1b[B", {down}},
                      Case{"xterm right", "\x1b[C", {right}}, Case{"xterm left", "\x1b[D", {left}},
                      Case{"xterm home", "\x1b[H", {home}}, Case{"xterm end", "\x1b[F", {end}},
                      Case{"SS3 up", "\x1bOA", {up}}, Case{"SS3 left", "\x1bOD", {left}},
                      Case{"SS3 home", "\x1bOH", {home}}, Case{"SS3 end", "\x1bOF", {end}}));

INSTANTIATE_TEST_SUITE_P(
    EditingAndFunctionKeys, Encodings,
    ::testing::Values(Case{"insert", "\x1b[2~", {insert}}, Case{"delete", "\x1b[3~", {del}},
                      Case{"page up", "\x1b[5~", {page_up}},
                      Case{"page down", "\x1b[6~", {page_down}}, Case{"F1", "\x1bOP", {f(1)}},
                      Case{"F2", "\x1bOQ", {f(2)}}, Case{"F3", "\x1bOR", {f(3)}},
                      Case{"F4", "\x1bOS", {f(4)}}, Case{"F5", "\x1b[15~", {f(5)}},
                      Case{"F6", "\x1b[17~", {f(6)}}, Case{"F7", "\x1b[18~", {f(7)}},
                      Case{"F8", "\x1b[19~", {f(8)}}, Case{"F9", "\x1b[20~", {f(9)}},
                      Case{"F10", "\x1b[21~", {f(10)}}, Case{"F11", "\x1b[23~", {f(11)}},
                      Case{"F12", "\x1b[24~", {f(12)}},
                      Case{"shift+tab", "\x1b[Z", {with(tab, shift)}}));

INSTANTIATE_TEST_SUITE_P(
    XtermModifiers, Encodings,
    // xterm modifier parameters: 2 Shift, 3 Alt, 5 Ctrl, 6 Ctrl+Shift, 9 Meta.
    ::testing::Values(Case{"ctrl+right", "\x1b[1;5C", {with(right, ctrl)}},
                      Case{"shift+left", "\x1b[1;2D", {with(left, shift)}},
                      Case{"alt+up", "\x1b[1;3A", {with(up, alt)}},
                      Case{"ctrl+shift+home", "\x1b[1;6H", {with(home, ctrl | shift)}},
                      Case{"meta+end", "\x1b[1;9F", {with(end, alt)}},
                      Case{"ctrl+delete", "\x1b[3;5~", {with(del, ctrl)}},
                      Case{"shift+F1", "\x1b[1;2P", {with(f(1), shift)}},
                      Case{"ctrl+F5", "\x1b[15;5~", {with(f(5), ctrl)}},
                      Case{"old xterm shift+F1", "\x1bO2P", {with(f(1), shift)}}));

INSTANTIATE_TEST_SUITE_P(TmuxAndScreen, Encodings,
                         ::testing::Values(Case{"tmux home", "\x1b[1~", {home}},
                                           Case{"tmux end", "\x1b[4~", {end}}));

INSTANTIATE_TEST_SUITE_P(
    Rxvt, Encodings,
    ::testing::Values(Case{"rxvt home", "\x1b[7~", {home}}, Case{"rxvt end", "\x1b[8~", {end}},
                      Case{"rxvt F1", "\x1b[11~", {f(1)}}, Case{"rxvt F4", "\x1b[14~", {f(4)}},
                      Case{"rxvt shift+up", "\x1b[a", {with(up, shift)}},
                      Case{"rxvt ctrl+left", "\x1bOd", {with(left, ctrl)}},
                      Case{"rxvt ctrl+insert", "\x1b[2^", {with(insert, ctrl)}},
                      Case{"rxvt shift+delete", "\x1b[3$", {with(del, shift)}},
                      Case{"rxvt ctrl+shift+home", "\x1b[7@", {with(home, ctrl | shift)}},
                      Case{"rxvt shift+F3", "\x1b[25~", {with(f(3), shift)}},
                      Case{"rxvt shift+F11", "\x1b[23$", {with(f(11), shift)}},
                      Case{"rxvt alt+up", "\x1b\x1b[A", {with(up, alt)}}));

// rxvt's Shift forms that end in '$', an intermediate byte by the grammar,
// stay keys.
INSTANTIATE_TEST_SUITE_P(
    RxvtShiftedKeysEndingInDollar, Encodings,
    ::testing::Values(Case{"shift+insert", "\x1b[2$", {with(insert, shift)}},
                      Case{"shift+delete", "\x1b[3$", {with(del, shift)}},
                      Case{"shift+page up", "\x1b[5$", {with(page_up, shift)}},
                      Case{"shift+page down", "\x1b[6$", {with(page_down, shift)}},
                      Case{"shift+home", "\x1b[7$", {with(home, shift)}},
                      Case{"shift+end", "\x1b[8$", {with(end, shift)}},
                      Case{"shift+F11", "\x1b[23$", {with(f(11), shift)}},
                      Case{"shift+F12", "\x1b[24$", {with(f(12), shift)}},
                      // Followed at once by a letter, as in a paste, still the key and the letter.
                      Case{
                          "shift+delete then p", "\x1b[3$p", {with(del, shift), {'P', 25, 'p', 0}}},
                      Case{"alt+shift+delete", "\x1b\x1b[3$", {with(del, shift | alt)}}));

INSTANTIATE_TEST_SUITE_P(LinuxConsole, Encodings,
                         ::testing::Values(Case{"linux F1", "\x1b[[A", {f(1)}},
                                           Case{"linux F3", "\x1b[[C", {f(3)}},
                                           Case{"linux F5", "\x1b[[E", {f(5)}}));

INSTANTIATE_TEST_SUITE_P(
    ApplicationKeypad, Encodings,
    ::testing::Values(Case{"keypad enter", "\x1bOM", {{vk_return, 28, 13, ext}}},
                      Case{"keypad 7", "\x1bOw", {{'7', 8, '7', 0}}}));

INSTANTIATE_TEST_SUITE_P(
    PlainBytes, Encodings,
    ::testing::Values(
        Case{"letter", "a", {a}}, Case{"capital", "A", {{'A', 30, 'A', shift}}},
        Case{"digit", "1", {{'1', 2, '1', 0}}}, Case{"space", " ", {{vk_space, 57, ' ', 0}}},
        Case{"backspace as DEL", "\x7f", {backspace}}, Case{"backspace as BS", "\x08", {backspace}},
        Case{"enter", "\r", {enter}}, Case{"line feed", "\n", {{vk_return, 28, 10, ctrl}}},
        Case{"tab", "\t", {tab}}, Case{"ctrl+a", "\x01", {{'A', 30, 1, ctrl}}},
        Case{"ctrl+z", "\x1a", {{'Z', 44, 26, ctrl}}}, Case{"alt+x", "\x1bx", {with(x, alt)}},
        Case{"alt+backspace", "\x1b\x7f", {with(backspace, alt)}},
        Case{"alt+ctrl+a", "\x1b\x01", {{'A', 30, 1, ctrl | alt}}}));

// Characters typed on a UTF-8 terminal become their code page 850 bytes.
INSTANTIATE_TEST_SUITE_P(
    Utf8, Encodings,
    ::testing::Values(Case{"c cedilla", "\xc3\xa7", {{0, 0, 0x87, 0}}},
                      Case{"e acute", "\xc3\xa9", {{0, 0, 0x82, 0}}},
                      Case{"a tilde", "\xc3\xa3", {{0, 0, 0xC6, 0}}},
                      Case{"block", "\xe2\x96\x88", {{0, 0, 0xDB, 0}}},
                      Case{"alt+e acute", "\x1b\xc3\xa9", {{0, 0, 0x82, alt}}},
                      Case{"euro has no byte", "\xe2\x82\xac", {}},
                      Case{"smiley glyph is no control byte", "\xe2\x98\xba", {}},
                      Case{"emoji", "\xf0\x9f\x98\x80", {}}, Case{"overlong slash", "\xc0\xaf", {}},
                      Case{"surrogate", "\xed\xa0\x80", {}},
                      Case{"broken character then a letter",
                           "\xc3"
                           "a",
                           {a}},
                      Case{"stray continuation byte",
                           "\xa9"
                           "a",
                           {a}}));

// Sequences that are no keys are taken whole and dropped.
INSTANTIATE_TEST_SUITE_P(NoKeys, Encodings,
                         ::testing::Values(Case{"device attributes", "\x1b[?1;2c", {}},
                                           Case{"paste start", "\x1b[200~", {}},
                                           Case{"focus in", "\x1b[I", {}},
                                           Case{"intermediate byte", "\x1b[1 q", {}},
                                           Case{"sequence cut by a new one", "\x1b[1\x1b[A", {up}},
                                           Case{"sequence cut by enter", "\x1b[1\r", {enter}},
                                           Case{"overlong parameters",
                                                "\x1b[" + std::string(100, '1') + "A" + "a",
                                                {a}}));

INSTANTIATE_TEST_SUITE_P(
    SeveralKeysInOneRead, Encodings,
    ::testing::Values(Case{"keys and sequences",
                           "ab\x1b[Ax\x1bOP\x7f\r",
                           {a, {'B', 48, 'b', 0}, up, x, f(1), backspace, enter}},
                      Case{"esc esc x", "\x1b\x1bx", {esc, with(x, alt)}}));

// What a terminal sends that is no key, by family: each is taken whole and
// dropped, so "a" typed before and "x" after are the only keys. Beside each,
// the same introducer alone (idle after it) is the Alt key it looks like, and
// a key typed after the pause is a key of its own.
struct Report {
    const char* family;
    std::vector<std::string> forms;  // each between "a" and "x"
    std::string introducer;          // alone, then idle
    std::vector<Key> alone;          // what the introducer alone gives
};

const Key alt_bracket{0xDD, 27, ']', alt};  // Alt+]

TEST(VtKeyDecoder, TerminalStringsAndReportsAreTakenWholeAndDropped) {
    const std::string st = "\x1b\\";
    const Report reports[] = {
        {"OSC",
         {"\x1b]0;titulo\x07", "\x1b]11;rgb:0000/0000/0000" + st, "\x1b]\x07",
          "\x1b]2;\xc3\xa7\xe2\x96\x88" + st, "\x1b]52;c;" + std::string(4000, 'Q') + "\x07"},
         "\x1b]",
         {alt_bracket}},
        {"DCS",
         {"\x1bP1$r0m" + st, "\x1bP>|xterm(390)" + st, "\x1bP" + st},
         "\x1bP",
         {{'P', 25, 'P', alt | shift}}},
        {"APC", {"\x1b_abc" + st, "\x1b_Gi=1;OK" + st}, "\x1b_", {{0xBD, 12, '_', alt | shift}}},
        {"PM", {"\x1b^privado" + st}, "\x1b^", {{'6', 7, '^', alt | shift}}},
        {"SOS", {"\x1bXqualquer coisa\x07"}, "\x1bX", {{'X', 45, 'X', alt | shift}}},
        {"X10 mouse", {"\x1b[M !!", "\x1b[M#\xff\x80", "\x1b[M\x1b[A"}, "", {}},
        {"SGR and urxvt mouse", {"\x1b[<0;10;20M", "\x1b[<0;10;20m", "\x1b[32;10;20M"}, "", {}},
        {"CSI with intermediates",
         {"\x1b[?25$p", "\x1b[?25;1$y", "\x1b[4;2$y", "\x1b[>1;2 q", "\x1b[?1;2c"},
         "\x1b[",
         {{0xDB, 26, '[', alt}}},
        {"SS3 with intermediates",
         {"\x1bO $A", "\x1bO1;2 P"},
         "\x1bO",
         {{'O', 24, 'O', alt | shift}}},
        {"charset designations",
         {"\x1b(B", "\x1b)0", "\x1b*A", "\x1b+<", "\x1b(%5", "\x1b)\"4"},
         "\x1b(",
         {{'9', 10, '(', alt | shift}}},
        {"ESC #", {"\x1b#8", "\x1b#3"}, "\x1b#", {{'3', 4, '#', alt | shift}}},
    };
    for (const Report& r : reports) {
        for (const std::string& form : r.forms) {
            EXPECT_EQ(decode("a" + form + "x"), (std::vector<Key>{a, x}))
                << r.family << ": " << form;
            // Cut at every byte, the same.
            for (size_t cut = 1; cut < form.size(); ++cut) {
                VtKeyDecoder d;
                const std::string first = "a" + form.substr(0, cut);
                const std::string second = form.substr(cut) + "x";
                d.feed(reinterpret_cast<const uint8_t*>(first.data()), first.size());
                d.feed(reinterpret_cast<const uint8_t*>(second.data()), second.size());
                ASSERT_EQ(keys_of(d.records()), (std::vector<Key>{a, x}))
                    << r.family << ": " << form << " cut at " << cut;
            }
        }
        if (r.introducer.empty()) continue;
        VtKeyDecoder d;
        d.feed(reinterpret_cast<const uint8_t*>(r.introducer.data()), r.introducer.size());
        d.input_idle();
        d.feed(reinterpret_cast<const uint8_t*>("x"), 1);
        std::vector<Key> wanted = r.alone;
        wanted.push_back(x);
        EXPECT_EQ(keys_of(d.records()), wanted) << r.family << ": the introducer alone";
    }
}

TEST(VtKeyDecoder, AStringOrReportCutShortByThePauseIsDroppedAndWhatFollowsIsTyped) {
    const std::string begun[] = {"\x1b]0;tit", "\x1bP1$",  "\x1b_ab", "\x1b]0;t\x1b",
                                 "\x1b[M ",    "\x1b[M !", "\x1b(%",  "\x1b[?25$"};
    for (const std::string& b : begun) {
        VtKeyDecoder d;
        d.feed(reinterpret_cast<const uint8_t*>(b.data()), b.size());
        EXPECT_TRUE(d.holding()) << b;
        d.input_idle();
        d.feed(reinterpret_cast<const uint8_t*>("12"), 2);
        EXPECT_EQ(keys_of(d.records()), (std::vector<Key>{{'1', 2, '1', 0}, {'2', 3, '2', 0}}))
            << b;
    }
}

// Every way of feeding `bytes` (whole, and cut in two at every byte) gives the keys.
void expect_keys_however_cut(const std::string& bytes, const std::vector<Key>& keys,
                             const std::string& what) {
    EXPECT_EQ(decode(bytes), keys) << what;
    for (size_t cut = 1; cut < bytes.size(); ++cut) {
        VtKeyDecoder d;
        d.feed(reinterpret_cast<const uint8_t*>(bytes.data()), cut);
        d.feed(reinterpret_cast<const uint8_t*>(bytes.data()) + cut, bytes.size() - cut);
        ASSERT_EQ(keys_of(d.records()), keys) << what << ", cut at " << cut;
    }
}

// No terminal sends a line end inside a string: a string still open at one
// began with an Esc in a paste. It ends there, the line end is a key, and the
// next line is typed from its start, however long the string ran.
TEST(VtKeyDecoder, AStringStillOpenAtALineEndEndsThereAndTheLineEndIsAKey) {
    const Key one{'1', 2, '1', 0};
    const Key two{'2', 3, '2', 0};
    const Key line_feed = decode("\n").at(0);
    struct LineCase {
        const char* what;
        std::string bytes;
        std::vector<Key> keys;
    };
    const LineCase cases[] = {
        {"OSC with two blanks", "\x1b]  \r1", {enter, one}},
        {"OSC of 5 KiB", "\x1b]" + std::string(5 * 1024, 'q') + "\r1", {enter, one}},
        {"in the middle of an answer", "12\x1b]0;x\r2", {one, two, enter, two}},
        {"DCS and a line feed", "\x1bPabc\n1", {line_feed, one}},
        {"an Esc in the string", "\x1b]0;t\x1b\r1", {enter, one}},
        {"X10 mouse report", "\x1b[M \r1", {enter, one}},
    };
    for (const LineCase& c : cases)
        expect_keys_however_cut(c.bytes, c.keys, c.what);
    // Without a line end a string is held, however long, until it ends.
    VtKeyDecoder d;
    const std::string open = "\x1b]" + std::string(64 * 1024, 'q');
    d.feed(reinterpret_cast<const uint8_t*>(open.data()), open.size());
    EXPECT_TRUE(d.holding());
    EXPECT_TRUE(d.records().empty());
    d.feed(reinterpret_cast<const uint8_t*>("\x07"
                                            "a"),
           2);
    EXPECT_EQ(keys_of(d.records()), std::vector<Key>{a});
}

// A paste the terminal marks is text: an Esc in it is dropped and what follows
// it is typed (there, "4" answers the mix question), bytes that only begin to
// look like the end mark included. After the end mark, or a pause with the
// mark still to come, keys are read as ever.
TEST(VtKeyDecoder, AMarkedPasteIsTextAndItsEscBytesAreDropped) {
    const std::string start = "\x1b[200~";
    const std::string end_mark = "\x1b[201~";
    struct PasteCase {
        const char* what;
        std::string pasted;
        std::string typed;  // the same keys typed as plain text
    };
    const PasteCase cases[] = {
        {"an Esc before a digit",
         "2\r3\rC\r\x1b"
         "4\r5\rC\r",
         "2\r3\rC\r4\r5\rC\r"},
        {"a cursor key's bytes", "1\x1b[A2", "1[A2"},
        {"a string's introducer", "1\x1b]2\r", "1]2\r"},
        {"the end mark begun", "\x1b[20x\x1b[201x", "[20x[201x"},
        {"two Esc bytes",
         "1\x1b\x1b"
         "2",
         "12"},
        {"the start mark again", start + "1", "[200~1"},
    };
    for (const PasteCase& c : cases) {
        std::vector<Key> keys = decode(c.typed);
        keys.push_back(up);
        keys.push_back(with(x, alt));
        expect_keys_however_cut(start + c.pasted + end_mark + "\x1b[A\x1bx", keys, c.what);
    }
    VtKeyDecoder d;
    const std::string unfinished = start + "a";
    d.feed(reinterpret_cast<const uint8_t*>(unfinished.data()), unfinished.size());
    EXPECT_TRUE(d.holding());
    d.input_idle();
    EXPECT_FALSE(d.holding());
    d.feed(reinterpret_cast<const uint8_t*>("\x1b[A"), 3);
    EXPECT_EQ(keys_of(d.records()), (std::vector<Key>{a, up}));
}

TEST(VtKeyDecoder, AnEscInAStringThatIsNoStEndsItAndBeginsTheNextSequence) {
    EXPECT_EQ(decode("\x1b]0;titulo\x1b[Aa"), (std::vector<Key>{up, a}));
    EXPECT_EQ(decode("\x1bPabc\x1b[B"), (std::vector<Key>{down}));
}

TEST(VtKeyDecoder, SequenceSplitAcrossReads) {
    VtKeyDecoder d;
    const std::string parts[] = {"\x1b", "[1;", "5", "C", "\xc3", "\xa7", "\xe2\x96", "\x88"};
    for (const std::string& p : parts) {
        d.feed(reinterpret_cast<const uint8_t*>(p.data()), p.size());
    }
    EXPECT_FALSE(d.holding());
    EXPECT_EQ(keys_of(d.records()),
              (std::vector<Key>{with(right, ctrl), {0, 0, 0x87, 0}, {0, 0, 0xDB, 0}}));
}

TEST(VtKeyDecoder, HeldBytesWaitForTheEscTimeout) {
    struct IdleCase {
        std::string bytes;
        std::vector<Key> keys;
    };
    const IdleCase cases[] = {
        {"\x1b", {esc}},
        {"\x1b\x1b", {esc, esc}},
        {"\x1b[", {{0xDB, 26, '[', alt}}},
        {"\x1bO", {{'O', 24, 'O', alt | shift}}},
        {"\x1b[1;", {}},
        {"\xc3", {}},
    };
    for (const IdleCase& c : cases) {
        VtKeyDecoder d;
        d.feed(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
        EXPECT_TRUE(d.holding());
        EXPECT_TRUE(d.records().empty()) << "nothing comes before the timeout";
        d.input_idle();
        EXPECT_FALSE(d.holding());
        EXPECT_EQ(keys_of(d.records()), c.keys);
        // What follows is decoded afresh.
        d.feed(reinterpret_cast<const uint8_t*>("[A"), 2);
        EXPECT_EQ(keys_of(d.records()),
                  (std::vector<Key>{{0xDB, 26, '[', 0}, {'A', 30, 'A', shift}}));
    }
}

TEST(VtKeyDecoder, EscThenKeyInALaterReadIsAlt) {
    VtKeyDecoder d;
    d.feed(reinterpret_cast<const uint8_t*>("\x1b"), 1);
    d.feed(reinterpret_cast<const uint8_t*>("x"), 1);
    EXPECT_EQ(keys_of(d.records()), std::vector<Key>{with(x, alt)});
}

TEST(VtKeyDecoder, IdleWithNothingHeldDoesNothing) {
    VtKeyDecoder d;
    d.feed(reinterpret_cast<const uint8_t*>("a"), 1);
    d.input_idle();
    EXPECT_EQ(keys_of(d.records()), std::vector<Key>{a});
}

TEST(VtKeyDecoder, CursorReportIsTakenApartFromKeys) {
    VtKeyDecoder d;
    d.expect_cursor_report();
    const std::string bytes = "a\x1b[12;40Rb";
    d.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(keys_of(d.records()), (std::vector<Key>{a, {'B', 48, 'b', 0}}));
    const std::optional<Coord> at = d.take_cursor_report();
    ASSERT_TRUE(at.has_value());
    EXPECT_EQ(*at, (Coord{39, 11}));
    EXPECT_EQ(d.cursor_reports_due(), 0);
    EXPECT_FALSE(d.take_cursor_report().has_value());
}

TEST(VtKeyDecoder, WithoutAQueryTheSameFormIsAKeyOrNothing) {
    // xterm's Shift+F3 has the form of a report of row 1; other rows are no key.
    EXPECT_EQ(decode("\x1b[1;2R"), std::vector<Key>{with(f(3), shift)});
    VtKeyDecoder d;
    d.feed(reinterpret_cast<const uint8_t*>("\x1b[12;40R"), 8);
    EXPECT_TRUE(d.records().empty());
    EXPECT_FALSE(d.take_cursor_report().has_value());
}

TEST(VtKeyDecoder, NonUtf8TerminalDropsHighBytes) {
    VtKeyDecoder d(false);
    d.feed(reinterpret_cast<const uint8_t*>("\xe9\xc3\xa7"
                                            "a"),
           4);
    EXPECT_EQ(keys_of(d.records()), std::vector<Key>{a});
}

}  // namespace
}  // namespace textio
