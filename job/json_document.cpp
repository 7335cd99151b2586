#include "json_document.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace job {

namespace {

// Builds the document as the parser reports it, with the path to the value
// being built kept alongside, so that a refusal names its field.
class DocumentBuilder final : public nlohmann::json_sax<Json> {
  public:
    explicit DocumentBuilder(JsonParse& out) : out_(out) {}

    bool null() override { return value(nullptr); }
    bool boolean(bool v) override { return value(v); }
    bool number_integer(number_integer_t v) override { return value(v); }
    bool number_unsigned(number_unsigned_t v) override { return value(v); }
    bool number_float(number_float_t v, const string_t&) override { return value(v); }
    bool string(string_t& v) override { return value(std::move(v)); }
    bool binary(binary_t&) override { return false; }  // never in JSON text

    bool start_object(std::size_t) override { return open(Json::object()); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& name) override {
        Json& object = *open_.back().value;
        if (object.contains(name)) {
            refuse(path() + (path().empty() ? "" : ".") + name, "Este campo aparece duas vezes.");
            return false;
        }
        open_.back().key = name;
        return true;
    }

    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& error) override {
        constexpr int number_too_large = 406;
        const std::string where = where_in_text(position);
        // The parser's words for a byte that is not UTF-8 in a text: a file
        // saved in another encoding (Windows' "ANSI", Latin-1), whose "ç" the
        // person sees as right.
        const bool not_utf8 =
            std::string_view(error.what()).find("UTF-8") != std::string_view::npos;
        if (error.id == number_too_large)
            refuse("", "Um número do arquivo é grande demais (" + where + ").");
        else if (not_utf8)
            refuse("", "O arquivo não é JSON válido: erro " + where +
                           ", um caractere que não está em UTF-8. Salve o arquivo com a "
                           "codificação UTF-8.");
        else
            refuse("", "O arquivo não é JSON válido: erro " + where + ".");
        return false;
    }

    void set_text(std::string_view text) { text_ = text; }

  private:
    struct Open {
        Json* value;
        std::string key;  // the field being read, in an object
    };

    Json* place(Json&& v) {
        if (open_.empty()) {
            out_.root = std::move(v);
            return &out_.root;
        }
        Open& parent = open_.back();
        if (parent.value->is_array()) {
            parent.value->push_back(std::move(v));
            return &parent.value->back();
        }
        Json& slot = (*parent.value)[parent.key];
        slot = std::move(v);
        return &slot;
    }

    template <class V>
    bool value(V&& v) {
        place(Json(std::forward<V>(v)));
        return true;
    }

    bool open(Json&& container) {
        if (open_.size() >= max_json_depth) {
            refuse(path(), "O arquivo tem níveis demais uns dentro dos outros.");
            return false;
        }
        Json* placed = place(std::move(container));
        open_.push_back({placed, {}});
        return true;
    }

    bool close() {
        open_.pop_back();
        return true;
    }

    // The path of the value being built: "pecas[2].diametro_m".
    std::string path() const {
        std::string p;
        for (std::size_t k = 0; k < open_.size(); ++k) {
            const Open& o = open_[k];
            if (k + 1 == open_.size() && !o.value->is_array()) break;
            if (o.value->is_array()) {
                if (o.value->empty()) break;
                p += "[" + std::to_string(o.value->size() - 1) + "]";
            } else {
                p += (p.empty() ? "" : ".") + o.key;
            }
        }
        return p;
    }

    std::string where_in_text(std::size_t position) const {
        const std::size_t end = std::min(position == 0 ? 0 : position - 1, text_.size());
        const std::string_view before = text_.substr(0, end);
        const std::size_t line =
            1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
        const std::size_t last_break = before.rfind('\n');
        const std::size_t column =
            end - (last_break == std::string_view::npos ? 0 : last_break + 1) + 1;
        return "na linha " + std::to_string(line) + ", coluna " + std::to_string(column);
    }

    void refuse(std::string field, std::string reason) {
        out_.field = std::move(field);
        out_.reason = std::move(reason);
    }

    JsonParse& out_;
    std::vector<Open> open_;
    std::string_view text_;
};

}  // namespace

JsonParse parse_json(std::string_view text) {
    JsonParse out;
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        out.reason = "O arquivo está vazio.";
        return out;
    }
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
        out.reason = "O arquivo está em UTF-16. Salve-o com a codificação UTF-8.";
        return out;
    }
    DocumentBuilder builder(out);
    builder.set_text(text);
    out.ok = Json::sax_parse(text.begin(), text.end(), &builder);
    return out;
}

}  // namespace job
