#include "expected_files.h"

namespace testing_support {

const Prompts& prompts() {
    static const Prompts loaded = [] {
        std::istringstream in(expand("prompts.txt"));
        std::string line[4];
        for (std::string& l : line) {
            std::getline(in, l);
            l += ' ';
        }
        return Prompts{line[0], line[1], line[2], line[3]};
    }();
    return loaded;
}

std::vector<std::string> screen_lines(const std::string& name, std::size_t width) {
    std::istringstream in(expand(name));
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);) {
        do {
            rows.push_back(line.substr(0, width));
            line.erase(0, width);
        } while (!line.empty());
    }
    return rows;
}

}  // namespace testing_support
