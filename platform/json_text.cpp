/*
 * Parses JSON text into a value tree with a nesting limit, and turns a failure into a line number
 * and a short message. ReadJsonText runs nlohmann's event parser, which calls BoundedBuilder for
 * each value, key and bracket. The builder grows the tree through a stack of open containers and
 * ends the parse by returning false. The caller gets either the finished root or the builder's
 * error.
 */
#include "platform/json_text.hpp"

#include <algorithm>
#include <vector>

#include "platform/utf8.hpp"

namespace cc {

namespace {

using Json = nlohmann::json;

constexpr std::size_t kProblemLimit = 240;

// Cuts valid UTF-8 after about `limit` bytes, never inside a character.
std::string CutShort(std::string text, std::size_t limit) {
    if (text.size() <= limit) {
        return text;
    }
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    text.resize(cut);
    return text + "...";
}

int LineAt(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    return 1 + static_cast<int>(
                   std::count(text.begin(), text.begin() + static_cast<long>(offset), '\n'));
}

// Builds the value as the reader goes, refusing to open an array or an object beyond the depth
// limit. Only the open containers are held by address: a container gains no elements while one
// of its children is open, so those addresses stay valid.
class BoundedBuilder {
public:
    BoundedBuilder(std::string_view text, const JsonLineCounter::Lines* lines)
        : text_(text), lines_(lines) {}

    // Add returns the address of the stored value, never null, which converts to true and tells
    // the parser to go on.
    bool null() { return Add(Json(nullptr)); }
    bool boolean(bool value) { return Add(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return Add(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return Add(Json(value)); }
    bool number_float(Json::number_float_t value, const std::string&) { return Add(Json(value)); }
    bool string(std::string& value) { return Add(Json(std::move(value))); }
    bool binary(Json::binary_t& value) { return Add(Json::binary(std::move(value))); }
    bool start_object(std::size_t) { return Open(Json::object()); }
    bool start_array(std::size_t) { return Open(Json::array()); }
    bool key(std::string& name) {
        key_ = std::move(name);
        return true;
    }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& e) {
        // The position counts the characters read, including the offending one. Leaving that one
        // out keeps an error at a line break on the line it ends.
        error_.line = LineAt(text_, position == 0 ? 0 : position - 1);
        // The parser's message can quote raw input, and CutShort needs valid UTF-8, so the
        // conversion comes first.
        error_.problem = CutShort(ValidUtf8(e.what()), kProblemLimit);
        failed_ = true;
        return false;
    }

    bool Failed() const { return failed_; }
    const JsonTextError& Error() const { return error_; }
    Json Take() { return std::move(root_); }

private:
    Json* Add(Json value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Json& container = *open_.back();
        if (container.is_array()) {
            container.push_back(std::move(value));
            return &container.back();
        }
        // The key is used up before a child object can overwrite key_. A repeated key replaces the
        // earlier value: {"a":1,"a":2} gives 2.
        Json& slot = container[key_];
        slot = std::move(value);
        return &slot;
    }
    bool Open(Json container) {
        // The outermost container counts as one level, so 128 may be open and the 129th is
        // refused.
        if (static_cast<int>(open_.size()) >= kMaxJsonDepth) {
            error_.line = 1 + lines_->newlines;
            error_.problem =
                "arrays and objects nest deeper than " + std::to_string(kMaxJsonDepth) + " levels";
            failed_ = true;
            return false;
        }
        open_.push_back(Add(std::move(container)));
        return true;
    }
    bool Close() {
        open_.pop_back();
        return true;
    }

    std::string_view text_;
    const JsonLineCounter::Lines* lines_;
    Json root_;
    std::vector<Json*> open_;
    std::string key_;
    JsonTextError error_;
    bool failed_ = false;
};

}  // namespace

std::optional<nlohmann::json> ReadJsonText(std::string_view text, JsonTextError& error) {
    JsonLineCounter::Lines lines;
    BoundedBuilder builder(text, &lines);
    // The parser copies its iterators, so the count lives in the shared Lines, where the builder
    // can read it during the parse.
    const JsonLineCounter first(text.data(), &lines);
    const JsonLineCounter last(text.data() + text.size(), &lines);
    const bool read = Json::sax_parse(first, last, &builder);
    if (!read || builder.Failed()) {
        error = builder.Error();
        if (error.problem.empty()) {
            error.problem = "not valid JSON";
        }
        return std::nullopt;
    }
    return builder.Take();
}

std::string JsonExcerpt(const nlohmann::json& value, std::size_t limit) {
    // With the replace handler, dump substitutes invalid UTF-8 instead of throwing.
    return CutShort(value.dump(-1, ' ', false, Json::error_handler_t::replace), limit);
}

}  // namespace cc
