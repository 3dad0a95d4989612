// Records printed as data: indented JSON and YAML texts, their writer failures as command
// errors, and the JSON and YAML output formats of the commands that print a record.
#pragma once

#include <expected>
#include <ostream>
#include <string>

#include "zinth_commons/secret_codec.hpp"
#include "zinthctl/cli/command.hpp"
#include "zinthctl/console.hpp"
#include "zinthctl/errors.hpp"

namespace zinthctl::output {

// A record as indented JSON (two spaces a level); a writer failure is a serialization error.
template <class T>
std::expected<std::string, CliError> json_text(const T& value) {
    auto text = zinth_commons::encryption::checked_write_json_pretty(value);
    if (!text) return std::unexpected(CliError::serialization(std::move(text.error().message)));
    return std::move(*text);
}

// A record as YAML; a writer failure is a serialization error.
template <class T>
std::expected<std::string, CliError> yaml_text(const T& value) {
    auto text = zinth_commons::encryption::checked_write_yaml(value);
    if (!text) return std::unexpected(CliError::serialization(std::move(text.error().message)));
    return std::move(*text);
}

// A record as indented JSON for a person to read: "<serialization error>" when it cannot be
// written, which is no failure of the command.
template <class T>
std::string json_for_reading(const T& value) {
    auto text = zinth_commons::encryption::checked_write_json_pretty(value);
    return text ? std::move(*text) : std::string("<serialization error>");
}

// Passes every call on to a writer that appends to `text`, and moves that text to `out` whenever
// it has grown past a block: a large value is printed as it is written, never held whole.
class StreamingWriter final : public zinth_commons::encryption::PassThroughWriter {
  public:
    static constexpr size_t BLOCK = 64 * 1024;

    StreamingWriter(codec::Writer& inner, std::string& text, std::ostream& out)
        : PassThroughWriter(inner), text_(text), out_(out) {}

    void null() override { PassThroughWriter::null(), flush_full(); }
    void boolean(bool value) override { PassThroughWriter::boolean(value), flush_full(); }
    void unsigned_integer(uint64_t value) override {
        PassThroughWriter::unsigned_integer(value), flush_full();
    }
    void signed_integer(int64_t value) override {
        PassThroughWriter::signed_integer(value), flush_full();
    }
    void floating(double value) override { PassThroughWriter::floating(value), flush_full(); }
    void text(std::string_view value) override { PassThroughWriter::text(value), flush_full(); }
    void end_list() override { PassThroughWriter::end_list(), flush_full(); }
    void end_map() override { PassThroughWriter::end_map(), flush_full(); }
    void end_record() override { PassThroughWriter::end_record(), flush_full(); }

  private:
    void flush_full() {
        if (text_.size() < BLOCK) return;
        out_ << text_;
        text_.clear();
    }
    std::string& text_;
    std::ostream& out_;
};

// Writes `value` through `writer`, which appends to `text`, printing the text as it grows.
template <class T>
void stream_value(const T& value, codec::Writer& writer, std::string& text, std::ostream& out) {
    StreamingWriter streaming(writer, text, out);
    codec::write(value, streaming);
}

// Prints a record (or a list of them) in the JSON or YAML output format: indented JSON and a
// line break, or the YAML text as written. Yields false, printing nothing, for the table format.
template <class T>
std::expected<bool, CliError> print_as_data(const T& value, cli::OutputFormat format,
                                            Console& console) {
    if (format == cli::OutputFormat::Table) return false;
    auto text = format == cli::OutputFormat::Json ? json_text(value) : yaml_text(value);
    if (!text) return std::unexpected(text.error());
    console.out << *text;
    if (format == cli::OutputFormat::Json) console.out << '\n';
    return true;
}

// The same for a value whose type holds no secret, so that writing it cannot fail: it is
// printed as it is written, never held whole (see StreamingWriter).
template <class T>
std::expected<bool, CliError> stream_as_data(const T& value, cli::OutputFormat format,
                                             Console& console) {
    if (format == cli::OutputFormat::Table) return false;
    std::string text;
    if (format == cli::OutputFormat::Json) {
        codec::JsonWriter writer(text, true);
        stream_value(value, writer, text, console.out);
        text.push_back('\n');
    } else {
        codec::YamlWriter writer(text);
        stream_value(value, writer, text, console.out);
    }
    console.out << text;
    return true;
}

}  // namespace zinthctl::output
