// YAML text to value trees (on libfyaml's event parser) and back (block-style YAML).
#pragma once

#include <string>
#include <vector>

#include "codec/json.hpp"
#include "codec/text_error.hpp"
#include "codec/value.hpp"
#include "codec/writer.hpp"

namespace codec {

enum class Scalars : uint8_t {
    // YAML 1.2 core schema: null, booleans, integers and floats are recognised in plain
    // scalars (a number beyond the range of a double is Kind::OutOfRange, as the JSON reader
    // keeps it); quoted scalars are text. For manifests and data files. Map keys stay text, the
    // plain ones carrying Flag::PLAIN so that readers can type them.
    Typed,
    // Every scalar is text; plain ones carry Flag::PLAIN (a plain "~" or "null" is still
    // null). For configuration files, whose fields are all texts.
    Untyped,
};

struct YamlOptions {
    Scalars scalars = Scalars::Typed;
    uint32_t max_depth = 128;
    // Bound on the values of one document once aliases and merge keys are expanded; 0 means
    // four times the input size, at least two million.
    uint64_t max_nodes = 0;
};

// Reads every document of a YAML stream. Repeated keys are refused (with the position of
// the repeat), merge keys ("<<") are resolved with the mapping's own keys winning, aliases
// are expanded (with a bound on the total size, so that nested aliases cannot exhaust
// memory). An empty stream gives no documents.
bool read_yaml_stream(std::string text, std::vector<Document>& out, TextError& error,
                      YamlOptions options = {});

// Reads a stream that must hold at most one document; none gives a null root.
bool read_yaml(std::string text, Document& out, TextError& error, YamlOptions options = {});

struct YamlWriterOptions {
    // Long single-line text as a folded block (manifests and printed resources, read by
    // people). Configuration and credentials files turn it off so that every entry stays on
    // one line for tools that read them line by line.
    bool fold_long_text = true;
};

// Writes block-style YAML: two spaces a level, no document markers, "{}" and "[]" for empty
// containers. Texts that would read back as something else (null, booleans, numbers, the
// empty text, leading or trailing spaces, ...) are quoted; text with line breaks is a literal
// block, long single-line text a folded block (unless the options say otherwise); floats keep
// a fraction so they read back as
// floats. The text is complete after each top-level value. (libfyaml 0.7.12's emitter is not
// used: its event emitter turns a block list of maps into flow style, and it drops control
// characters from literal and single-quoted scalars.)
class YamlWriter final : public Writer {
  public:
    explicit YamlWriter(std::string& out, YamlWriterOptions options = {});
    ~YamlWriter() override;
    YamlWriter(const YamlWriter&) = delete;
    YamlWriter& operator=(const YamlWriter&) = delete;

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

  private:
    struct Impl;
    Impl* impl_;
};

std::string to_yaml(ValueRef value, YamlWriterOptions options = {});

// The YAML 1.2 core-schema reading of a plain scalar, for readers of untyped trees that
// want a number or boolean from a plain text. Returns a one-node document.
Document resolve_plain_scalar(std::string_view text);
// The kind of that reading alone, without building a document (map keys are typed on every
// read); `number` gets the value of an unsigned one.
Kind resolve_plain_kind(std::string_view text, uint64_t* number = nullptr);

}  // namespace codec
