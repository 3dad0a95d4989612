// JSON text to value trees and back.
#pragma once

#include <string>
#include <string_view>

#include "codec/read_shape.hpp"
#include "codec/text_error.hpp"
#include "codec/value.hpp"
#include "codec/writer.hpp"

namespace codec {

// Levels of lists and maps the JSON reader reads, the outermost one included.
inline constexpr uint32_t MAX_DEPTH = 127;

// Reads one JSON value (surrounding whitespace allowed) into `out`. Map entries keep their
// input order and repeated keys (the map gets Flag::REPEATED_KEY). Numbers: a non-negative
// integer is Unsigned, a negative one Signed, anything with a fraction or exponent (or an
// integer beyond 64 bits) Float, or OutOfRange beyond the range of a double. Texts must be
// valid UTF-8. A list or map nested deeper than `max_depth` levels is still checked as JSON
// (without recursion, whatever its depth) but kept as one Deep node without its content.
// Every reader of declared values refuses those two kinds ("number out of range",
// "recursion limit exceeded"); a record skips them under a key it does not declare. Returns
// false and fills `error` on failure; `out` is then unspecified.
//
// With a `shape` (of the declared value that will be read from the tree), what that value does
// not read is checked as JSON but not kept: a list or map under a key its record does not
// declare becomes one Deep node, and one where a generic JSON value is read one JsonText node
// holding its text (or, where that text holds a value nested too deeply or a number out of
// range, a node of that kind at the first of them). Reading the declared value from that tree
// gives what it gives from the whole tree, errors included, with far fewer nodes.
bool read_json(std::string text, Document& out, TextError& error, uint32_t max_depth = MAX_DEPTH,
               const ReadShape* shape = nullptr);

// Writes the value a checked JSON text denotes (the text of a JsonText node) to `out`, as
// write_value writes the tree the JSON reader makes of it, except that a map holds each key once,
// at its first place, with its last value. Values are written as they are read: no tree is
// built, so a large text costs little more than itself.
void write_json_text(std::string_view text, Writer& out);

// Writes JSON text: compact (no whitespace) or indented (two spaces a level).
class JsonWriter final : public Writer {
  public:
    JsonWriter(std::string& out, bool indented) : out_(out), indented_(indented) {}

    void null() override;
    void boolean(bool value) override;
    void unsigned_integer(uint64_t value) override;
    void signed_integer(int64_t value) override;
    void floating(double value) override;
    void text(std::string_view value) override;
    void begin_list(size_t size) override;
    void end_list() override;
    void begin_map(size_t size) override;
    void key(std::string_view name) override;
    void end_map() override;

    // Declared shapes, each written in one step rather than through the generic calls.
    void begin_record(std::string_view name, size_t fields) override;
    void field(std::string_view name) override;
    void declared_field(DeclaredName name) override;
    void end_record() override;
    void unit_variant(std::string_view enum_name, uint32_t index,
                      std::string_view variant) override;
    void begin_newtype_variant(std::string_view enum_name, uint32_t index,
                               std::string_view variant) override;
    void end_newtype_variant() override;
    void begin_tuple_variant(std::string_view enum_name, uint32_t index, std::string_view variant,
                             size_t values) override;
    void end_tuple_variant() override;
    void begin_struct_variant(std::string_view enum_name, uint32_t index, std::string_view variant,
                              size_t fields) override;
    void end_struct_variant() override;

  private:
    // Each piece writes at `at`, where there is room for it, and returns its end. A piece
    // that starts a value or an entry writes the separator it needs first.
    char* separate(char* at);
    char* newline(char* at) const;
    char* opened(char* at, char bracket);
    char* closed(char* at, char bracket);
    char* keyed(char* at, std::string_view name);
    char* keyed_plain(char* at, std::string_view name);
    char* after_name(char* at);
    // Room for `breaks` separators or closing line breaks, up to two levels below this one.
    size_t break_room(size_t breaks) const;
    // Writes pieces together: `pieces` gets where to write (with room for `most` bytes) and
    // returns the end.
    template <typename Pieces>
    void put(size_t most, Pieces pieces);
    template <typename Integer>
    void integer(Integer value);
    template <size_t N>
    void quoted(std::string_view value, const char (&suffix)[N]);
    void open(char bracket);
    void close(char bracket);
    // An opening bracket, the key `name`, and optionally a second opening bracket (0: none).
    void open_keyed(char bracket, std::string_view name, char inner);
    void close_twice(char inner, char outer);

    std::string& out_;
    bool indented_;
    uint32_t depth_ = 0;  // open containers
    bool empty_ = true;   // the innermost open container has no element yet
    bool after_key_ = false;
};

std::string to_json(ValueRef value);
std::string to_json_pretty(ValueRef value);

// The float text of every writer: the shortest text that reads back to the same number,
// ".0" kept on whole numbers, exponents without "+" or zero padding (1e21, 1e-7); "NaN",
// "inf" or "-inf" for a value that is not finite, which JSON and YAML text write otherwise.
void append_float(std::string& out, double value);

// A JSON string literal with the escapes of compact JSON.
void append_quoted(std::string& out, std::string_view text);

// The escaped content of that literal (no quotes), written at `at`, which has room for six
// bytes per byte of text; returns the end. For writers that write into their own room.
char* put_escaped(char* at, std::string_view text);

}  // namespace codec
