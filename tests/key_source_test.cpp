#include "key_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "console_memory.h"
#include "exit_steps.h"

namespace textio {
namespace {

constexpr ConsoleHandle standard_input = MemoryConsole::input_handle;

class KeySourceTest : public ::testing::Test {
  protected:
    // Polls, then takes every queued code without waiting.
    std::vector<KeyCode> drain() {
        keys.poll_key_events();
        std::vector<KeyCode> codes;
        while (const std::optional<KeyCode> code = keys.queue().pop_key())
            codes.push_back(*code);
        return codes;
    }

    MemoryConsole console;
    ManualExitSteps exit_steps;
    KeySource keys{console, exit_steps, standard_input};
};

using Codes = std::vector<KeyCode>;

TEST_F(KeySourceTest, KeysGiveTheirCodes) {
    struct KeyCase {
        const char* name;
        Codes codes;
    };
    const KeyCase cases[] = {
        {"a", {97}},
        {"Shift+a", {65}},
        {"!", {33}},
        {"Space", {32}},
        {"Ctrl+H", {8}},
        {"Ctrl+I", {9}},
        {"Ctrl+J", {10}},
        {"Ctrl+M", {13}},
        {"Ctrl+[", {27}},
        {"Esc", {27}},
        {"Enter", {13}},
        {"KeypadEnter", {13}},
        {"Ctrl+Enter", {10}},
        {"Tab", {9}},
        {"Shift+Tab", {extended_code(15)}},
        {"Backspace", {8}},
        {"Ctrl+Backspace", {127}},
        {"KeypadSlash", {'/'}},
        {"Numpad7", {'7'}},
        {"Left", {key_left}},
        {"Shift+Left", {key_left}},
        {"Ctrl+Left", {extended_code(115)}},
        {"Alt+Left", {extended_code(155)}},
        {"Right", {key_right}},
        {"Up", {key_up}},
        {"Down", {key_down}},
        {"Home", {key_home}},
        {"Ctrl+Home", {extended_code(119)}},
        {"End", {key_end}},
        {"Delete", {key_delete}},
        {"Insert", {extended_code(82)}},
        {"PageUp", {extended_code(73)}},
        {"PageDown", {extended_code(81)}},
        {"Keypad7", {key_home}},  // Home's twin with NumLock off
        {"Keypad4", {key_left}},
        {"KeypadPeriod", {key_delete}},
        {"F1", {extended_code(59)}},
        {"Shift+F1", {extended_code(84)}},
        {"Ctrl+F1", {extended_code(94)}},
        {"Alt+F1", {extended_code(104)}},
        {"F10", {extended_code(68)}},
        {"F11", {extended_code(133)}},
        {"F12", {extended_code(134)}},
        {"Alt+A", {extended_code(30)}},
        {"Alt+1", {extended_code(120)}},
        {"Ctrl+2", {}},
        {"Ctrl+Alt+A", {}},
        {"Shift", {}},
        {"Ctrl", {}},
        {"Alt", {}},
    };
    for (const KeyCase& kc : cases) {
        console.press_key(kc.name);
        EXPECT_EQ(drain(), kc.codes) << kc.name;
    }
}

TEST_F(KeySourceTest, TypedBytesGiveThemselves) {
    struct TextCase {
        std::string text;
        Codes codes;
    };
    const TextCase cases[] = {
        {"2.5\r", {'2', '.', '5', 13}}, {"Ab~", {'A', 'b', '~'}},       {"\xE7", {231}},
        {"\x80\xFF", {128, 255}},       {"\t\b\x1b\n", {9, 8, 27, 10}},
    };
    for (const TextCase& tc : cases) {
        console.type_text(tc.text);
        EXPECT_EQ(drain(), tc.codes) << tc.text;
    }
}

TEST_F(KeySourceTest, NoneOfTheNonCharacterKeysGivesACharacter) {
    for (const char* name : {"Insert", "PageUp", "PageDown", "F1", "F4", "Shift+Tab", "Alt+A",
                             "Alt+Z", "Alt+5", "Alt+Enter", "Alt+Esc"}) {
        console.press_key(name);
        const Codes codes = drain();
        ASSERT_EQ(codes.size(), 1u) << name;
        EXPECT_EQ(codes[0] & 0xFF, 0xFF) << name;
        EXPECT_GT(codes[0], 255) << name;
    }
}

TEST_F(KeySourceTest, AltWithKeypadDigitsGivesTheCodeWhenAltIsLetGo) {
    struct AltCase {
        const char* digits;
        KeyCode code;
    };
    const AltCase cases[] = {{"231", 231}, {"65", 65}, {"0128", 128}, {"321", 65}, {"7", 7}};
    for (const AltCase& ac : cases) {
        console.alt_numpad(ac.digits);
        EXPECT_EQ(drain(), Codes{ac.code}) << ac.digits;
    }
}

TEST_F(KeySourceTest, AltCodeIsDroppedByAKeyThatGivesACode) {
    const uint32_t held = left_alt_pressed | numlock_on;
    console.push_input({key_event, {true, 1, vk_menu, 56, 0, held}});
    console.push_input({key_event, {true, 1, vk_numpad0 + 6, 77, 0, held}});
    console.push_input({key_event, {false, 1, vk_numpad0 + 6, 77, 0, held}});
    console.push_input({key_event, {true, 1, 'A', 30, 'a', held}});
    console.push_input({key_event, {false, 1, 'A', 30, 'a', held}});
    console.push_input({key_event, {false, 1, vk_menu, 56, 0, numlock_on}});
    EXPECT_EQ(drain(), Codes{extended_code(30)});
}

TEST_F(KeySourceTest, AKeyPressAfterKeypadDigitsClearsTheNumber) {
    const uint32_t held = left_alt_pressed | numlock_on;
    console.push_input({key_event, {true, 1, vk_numpad0 + 9, 73, 0, held}});
    console.push_input({key_event, {true, 1, vk_numpad0 + 7, 71, 0, held}});
    EXPECT_EQ(drain(), Codes{});
    console.push_input({key_event, {false, 1, vk_numpad0 + 7, 71, 0, held}});
    EXPECT_EQ(drain(), Codes{});  // releases with Alt held wait for more digits
    console.press_key("b");
    EXPECT_EQ(drain(), Codes{'b'});
    console.push_input({key_event, {false, 1, vk_menu, 56, 0, 0}});
    EXPECT_EQ(drain(), Codes{});  // the key press cleared the number
}

TEST_F(KeySourceTest, APressGivesOneCodeWhateverItsRepeatCount) {
    console.press_key("a", 5);
    console.press_key("Left", 30);
    EXPECT_EQ(drain(), (Codes{'a', key_left}));
    console.push_input({key_event, {true, 0, 'B', 48, 'b', 0}});
    EXPECT_EQ(drain(), Codes{});
}

TEST_F(KeySourceTest, EventsOtherThanKeysAreDropped) {
    InputRecord mouse;
    mouse.event_type = mouse_event;
    mouse.key = {true, 1, 'A', 30, 'a', 0};  // what a key event would carry
    InputRecord focus;
    focus.event_type = focus_event;
    console.push_input(mouse);
    console.push_input(focus);
    console.type_text("z");
    EXPECT_EQ(drain(), Codes{'z'});
    EXPECT_EQ(console.pending_input(), 0u);
}

TEST(KeyTranslation, FollowsTheRulesForRecordsNoLayoutHere) {
    MemoryConsole console;
    struct RecordCase {
        const char* what;
        KeyEventRecord key;
        std::optional<KeyCode> code;
    };
    const RecordCase cases[] = {
        {"scan above the table gives its character", {true, 1, 0, 100, 'x', 0}, 'x'},
        {"scan above the table without one gives none", {true, 1, 0, 100, 0, 0}, std::nullopt},
        {"enhanced key not in the table", {true, 1, vk_control, 29, 0, enhanced_key}, std::nullopt},
        {"AltGr character is kept",
         {true, 1, 'Q', 16, '@', right_alt_pressed | left_ctrl_pressed},
         '@'},
        {"right Alt counts as Alt", {true, 1, 'A', 30, 'a', right_alt_pressed}, extended_code(30)},
        {"right Ctrl counts as Ctrl",
         {true, 1, vk_left, 75, 0, enhanced_key | right_ctrl_pressed},
         extended_code(115)},
        {"Alt takes the column before Ctrl",
         {true, 1, vk_left, 75, 0, enhanced_key | left_alt_pressed | left_ctrl_pressed},
         extended_code(155)},
        {"Caps Lock capital on a letter", {true, 1, 'A', 30, 'A', capslock_on}, 'A'},
        {"shifted keypad with NumLock off gives none",
         {true, 1, vk_home, 71, 0, shift_pressed},
         std::nullopt},
    };
    for (const RecordCase& rc : cases) {
        EXPECT_EQ(translate_key_event(console, rc.key), rc.code) << rc.what;
    }
}

TEST(KeyQueue, HoldsAtMost511AndDropsTheOldest) {
    KeyQueue queue;
    for (KeyCode c = 1; c <= 511; ++c)
        queue.push_key(c, {});
    EXPECT_EQ(queue.size(), 511);
    queue.push_key(512, {});  // the 512th push
    EXPECT_EQ(queue.size(), 511);
    std::vector<KeyCode> popped;
    while (const std::optional<KeyCode> c = queue.pop_key())
        popped.push_back(*c);
    ASSERT_EQ(popped.size(), 511u);
    EXPECT_EQ(popped.front(), 2);
    EXPECT_EQ(popped.back(), 512);
    EXPECT_EQ(queue.size(), 0);
    EXPECT_EQ(queue.pop_key(), std::nullopt);
}

TEST(KeyQueue, KeepsOrderAcrossTheRingsEnd) {
    KeyQueue queue;
    KeyCode next_in = 0;
    KeyCode next_out = 0;
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 300; ++i)
            queue.push_key(next_in++, {});
        for (int i = 0; i < 300; ++i)
            EXPECT_EQ(queue.pop_key(), next_out++);
    }
    EXPECT_EQ(queue.size(), 0);
}

// Keys typed ahead beyond what the queue holds wait in the console and come,
// every one and in order, as codes are taken: none is pushed out.
TEST_F(KeySourceTest, KeysBeyondTheQueuesRoomWaitInTheConsole) {
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text.push_back("abcdefghijklmnopqrstuvwxyz0123456789"[i % 36]);
    console.type_text(text);  // 2,000 presses and their releases
    const std::size_t waiting = console.pending_input();
    ASSERT_EQ(waiting, 4000u);
    keys.poll_key_events();
    EXPECT_EQ(keys.queue().size(), KeyQueue::capacity - 1);  // a slot kept for a close request
    EXPECT_GT(console.pending_input(), waiting - 2 * KeyQueue::capacity);
    std::string taken;
    int most_queued = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        most_queued = std::max(most_queued, keys.queue().size());
        taken.push_back(static_cast<char>(keys.take_key()));
    }
    EXPECT_EQ(taken, text);
    EXPECT_LE(most_queued, KeyQueue::capacity - 1);
    EXPECT_EQ(console.pending_input(), 0u);
    EXPECT_TRUE(console.sleeps().empty());
}

TEST_F(KeySourceTest, ACloseRequestGetsInWhileTypedKeysFillTheQueue) {
    keys.poll_key_events();
    console.type_text(std::string(1000, 'k'));
    keys.poll_key_events();
    EXPECT_TRUE(console.deliver_control_event(ctrl_close_event).handled);
    EXPECT_EQ(keys.queue().size(), KeyQueue::capacity);
    const Codes codes = drain();
    // The typed keys are all there, the close request after those queued
    // before it.
    ASSERT_EQ(codes.size(), static_cast<std::size_t>(KeyQueue::capacity));
    EXPECT_EQ(std::count(codes.begin(), codes.end(), KeyCode{'k'}), KeyQueue::capacity - 1);
    EXPECT_EQ(codes.back(), extended_code(scan_close_request));
    std::size_t left = 0;
    while (keys.queue().size() > 0 || console.pending_input() > 0) {
        keys.take_key();
        ++left;
    }
    EXPECT_EQ(left, 1000u - (KeyQueue::capacity - 1));
}

TEST_F(KeySourceTest, TakeKeySleepsWhileNothingIsQueued) {
    int idle = 0;
    console.set_idle_hook([&] {
        if (++idle == 3) console.type_text("q");
    });
    EXPECT_EQ(keys.take_key(), 'q');
    EXPECT_EQ(console.sleeps(), (std::vector<uint32_t>{25, 25, 25}));
}

TEST_F(KeySourceTest, TakeKeyGivesTheOldestAndQueuesWhatWasTypedMeanwhile) {
    console.type_text("ab");
    keys.poll_key_events();
    console.type_text("cd");
    EXPECT_EQ(keys.take_key(), 'a');
    EXPECT_EQ(console.pending_input(), 0u);  // polled once more after the take
    EXPECT_EQ(keys.queue().size(), 3);
    EXPECT_TRUE(console.sleeps().empty());
}

TEST_F(KeySourceTest, TakeKeyGivesUpWithTheConsoleWhenNoKeyWillCome) {
    console.set_idle_sleep_limit(50);
    EXPECT_THROW(keys.take_key(), InputExhausted);
}

TEST_F(KeySourceTest, ControlHandlerIsInstalledByTheFirstPollOnly) {
    EXPECT_EQ(console.deliver_control_event(ctrl_close_event),
              (ControlEventRecord{ctrl_close_event, false, true}));
    EXPECT_EQ(console.ctrl_handler_count(), 0);
    keys.poll_key_events();
    keys.poll_key_events();
    EXPECT_EQ(console.ctrl_handler_count(), 1);
    EXPECT_EQ(keys.queue().size(), 0);  // the event before the poll queued nothing
}

TEST_F(KeySourceTest, CloseLogoffAndShutdownQueueACloseRequest) {
    keys.poll_key_events();
    struct EventCase {
        uint32_t event;
        bool handled;
    };
    const EventCase cases[] = {{ctrl_c_event, false},
                               {ctrl_break_event, false},
                               {ctrl_close_event, true},
                               {ctrl_logoff_event, true},
                               {ctrl_shutdown_event, true},
                               {3, false},
                               {4, false},
                               {7, false}};
    for (const EventCase& ec : cases) {
        EXPECT_EQ(console.deliver_control_event(ec.event).handled, ec.handled) << ec.event;
        EXPECT_EQ(drain(), ec.handled ? Codes{extended_code(scan_close_request)} : Codes{})
            << ec.event;
    }
}

TEST_F(KeySourceTest, ClosingTheWindowWhileWaitingGivesTheCloseRequest) {
    bool closed = false;
    console.set_idle_hook([&] {
        if (!closed) closed = console.deliver_control_event(ctrl_close_event).handled;
    });
    EXPECT_EQ(keys.take_key(), extended_code(107));
    EXPECT_TRUE(closed);
}

TEST_F(KeySourceTest, ProgramEndRemovesTheHandler) {
    keys.poll_key_events();
    exit_steps.run_all();
    EXPECT_EQ(console.ctrl_handler_count(), 0);
    EXPECT_FALSE(console.deliver_control_event(ctrl_close_event).handled);
    EXPECT_EQ(keys.queue().size(), 0);
}

TEST(KeySourceLifetime, AKeySourceGoneBeforeTheEndStepsLeavesNoHandler) {
    MemoryConsole console;
    ManualExitSteps exit_steps;
    {
        KeySource keys(console, exit_steps, standard_input);
        keys.poll_key_events();
        EXPECT_EQ(console.ctrl_handler_count(), 1);
    }
    EXPECT_EQ(console.ctrl_handler_count(), 0);
    EXPECT_FALSE(console.deliver_control_event(ctrl_close_event).handled);
    exit_steps.run_all();  // nothing left to remove, and nothing touched
    EXPECT_EQ(console.ctrl_handler_count(), 0);
}

TEST(KeySourceLifetime, TheNewestKeySourceTakesTheCloseRequest) {
    MemoryConsole console;
    ManualExitSteps exit_steps;
    KeySource first(console, exit_steps, standard_input);
    first.poll_key_events();
    {
        KeySource second(console, exit_steps, standard_input);
        second.poll_key_events();
        EXPECT_TRUE(console.deliver_control_event(ctrl_close_event).handled);
        EXPECT_EQ(second.queue().size(), 1);
        EXPECT_EQ(first.queue().size(), 0);
    }
    EXPECT_EQ(console.ctrl_handler_count(), 1);
}

TEST(KeyQueueThreads, PushesWhilePoppingKeepOrderAndDropOnlyTheOldest) {
    KeyQueue queue;
    constexpr KeyCode total = 100000;
    std::atomic<bool> done{false};
    std::thread pusher([&] {
        for (KeyCode c = 0; c < total; ++c) {
            queue.push_key(c, KeyEventRecord{true, 1, 0, 0, static_cast<uint8_t>(c), 0});
        }
        done = true;
    });
    std::vector<KeyCode> popped;
    for (;;) {
        const bool finished = done;
        while (const std::optional<KeyCode> c = queue.pop_key())
            popped.push_back(*c);
        if (finished) break;
    }
    pusher.join();
    ASSERT_FALSE(popped.empty());
    EXPECT_EQ(popped.back(), total - 1);  // the newest is never dropped
    for (std::size_t i = 1; i < popped.size(); ++i) {
        ASSERT_LT(popped[i - 1], popped[i]) << i;  // no repeats, no reordering
    }
    // Codes go only when the ring is full, so the 511 held at the last drop
    // are all taken.
    EXPECT_GE(static_cast<KeyCode>(popped.size()), std::min<KeyCode>(total, 511));
}

TEST(KeySourceThreads, CloseRequestsFromTheConsoleThreadWhileKeysAreTaken) {
    MemoryConsole console;
    ManualExitSteps exit_steps;
    KeySource keys(console, exit_steps, standard_input);
    console.set_idle_hook([] { std::this_thread::yield(); });
    keys.poll_key_events();  // installs the handler

    constexpr int typed = 200;
    constexpr int closes = 300;  // with the typed keys still below the ring's 511
    std::string text;
    for (int i = 0; i < typed; ++i)
        text.push_back(static_cast<char>('a' + i % 26));
    console.type_text(text);

    std::atomic<int> handled{0};
    std::thread console_side([&] {
        for (int i = 0; i < closes; ++i) {
            if (console.deliver_control_event(ctrl_close_event).handled) ++handled;
        }
    });
    std::string taken;
    int close_requests = 0;
    for (int i = 0; i < typed + closes; ++i) {
        const KeyCode code = keys.take_key();
        if (code == extended_code(scan_close_request)) {
            ++close_requests;
        } else {
            ASSERT_LT(code, 256) << i;
            taken.push_back(static_cast<char>(code));
        }
    }
    console_side.join();
    EXPECT_EQ(handled, closes);
    EXPECT_EQ(close_requests, closes);
    EXPECT_EQ(taken, text);
    EXPECT_EQ(keys.queue().size(), 0);
}

}  // namespace
}  // namespace textio
