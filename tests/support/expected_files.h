// Expected outputs, written by hand in tests/expected/.
//
// Expected files are written with plain line feeds; every line of them ends
// in CR LF on the wire. "{{name}}" on a line of its own stands for the lines
// of another expected file, and {TITLE}, {WEB}, {NAME}, {PROFESSION} and
// {EMAIL} for the identity lines of this build. prompts.txt holds the four
// questions, in the order the dialogue asks them.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "build_settings.h"
#include "test_files.h"

namespace testing_support {

inline void replace_all(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// The expected file with its inclusions and settings filled in, lines LF-ended.
inline std::string expand(const std::string& name) {
    std::istringstream in(read_file(std::string(QLX_EXPECTED_DIR) + "/" + name));
    std::string out;
    for (std::string line; std::getline(in, line);) {
        if (line.size() > 4 && line.rfind("{{", 0) == 0 && line.substr(line.size() - 2) == "}}") {
            out += expand(line.substr(2, line.size() - 4));
        } else {
            out += line + "\n";
        }
    }
    namespace bs = calc::build_settings;
    replace_all(out, "{TITLE}", bs::identity_title);
    replace_all(out, "{WEB}", bs::identity_web);
    replace_all(out, "{NAME}", bs::identity_name);
    replace_all(out, "{PROFESSION}", bs::identity_profession);
    replace_all(out, "{EMAIL}", bs::identity_email);
    return out;
}

inline std::string expected(const std::string& name) {
    std::string lf = expand(name);
    std::string crlf;
    for (char c : lf) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    return crlf;
}

// The questions as the screen shows them while the program waits for the
// answer: each text and the blank after it, where the cursor stands.
struct Prompts {
    std::string help;
    std::string mix;
    std::string volume;
    std::string go_on;  // whether to calculate again
};
const Prompts& prompts();

// The lines of an expected file as a screen `width` columns wide shows them: a
// longer line goes on in the rows below.
std::vector<std::string> screen_lines(const std::string& name, std::size_t width = 80);

}  // namespace testing_support
