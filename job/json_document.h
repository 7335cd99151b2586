// A JSON text as a document whose objects keep their fields in the text's
// order, parsed through the parser's events so that nothing throws: a syntax
// error comes back with its line and column, a field given twice and nesting
// deeper than a job ever goes are refused. For the job file's reader only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace job {

using Json = nlohmann::ordered_json;

struct JsonParse {
    bool ok = false;
    Json root;
    std::string field;   // where a refusal is, "" for the text as a whole
    std::string reason;  // why
};

inline constexpr std::size_t max_json_depth = 16;

JsonParse parse_json(std::string_view text);

}  // namespace job
