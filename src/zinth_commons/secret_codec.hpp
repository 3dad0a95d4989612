// EncryptedString on the codec: its schema, and the writers that carry a secret's write
// failure (or redact secrets) for any declared value that holds one.
//
// The writer of a secret can fail in the encrypting mode (no key set, for instance); the
// codec's Writer has no failure path, so a secret reports its failure to a SecretSink
// that the writer also implements. Values holding secrets are written through
// checked_write_json / checked_write_json_pretty / checked_write_yaml, which return the
// failure as a value. Writing a secret through a writer that is not a sink works in
// pass-through mode; in the encrypting mode its failure stops the program, since no
// output could be right.
#pragma once

#include <expected>
#include <optional>
#include <ostream>
#include <string>

#include "codec/codec.hpp"
#include "zinth_commons/encryption.hpp"

namespace zinth_commons::encryption {

class SecretSink {
  public:
    virtual ~SecretSink() = default;
    // Keeps the first failure of a secret's writer.
    virtual void secret_write_failed(std::string message) = 0;
    // Debug writers show every secret as REDACTED.
    virtual bool redacts_secrets() const { return false; }
};

// Passes every call on to another writer, the declared shapes as they are.
class PassThroughWriter : public codec::ForwardingWriter {
  public:
    using codec::ForwardingWriter::ForwardingWriter;

    void begin_record(std::string_view name, size_t fields) override {
        inner().begin_record(name, fields);
    }
    void field(std::string_view name) override { inner().field(name); }
    void declared_field(codec::DeclaredName name) override { inner().declared_field(name); }
    void end_record() override { inner().end_record(); }
    void unit_variant(std::string_view enum_name, uint32_t index,
                      std::string_view variant) override {
        inner().unit_variant(enum_name, index, variant);
    }
    void begin_newtype_variant(std::string_view enum_name, uint32_t index,
                               std::string_view variant) override {
        inner().begin_newtype_variant(enum_name, index, variant);
    }
    void end_newtype_variant() override { inner().end_newtype_variant(); }
    void begin_tuple_variant(std::string_view enum_name, uint32_t index, std::string_view variant,
                             size_t values) override {
        inner().begin_tuple_variant(enum_name, index, variant, values);
    }
    void end_tuple_variant() override { inner().end_tuple_variant(); }
    void begin_struct_variant(std::string_view enum_name, uint32_t index, std::string_view variant,
                              size_t fields) override {
        inner().begin_struct_variant(enum_name, index, variant, fields);
    }
    void end_struct_variant() override { inner().end_struct_variant(); }
};

// A writer that keeps the first failure of a secret's writer.
class CheckedWriter final : public PassThroughWriter, public SecretSink {
  public:
    using PassThroughWriter::PassThroughWriter;
    void secret_write_failed(std::string message) override {
        if (!failure_) failure_ = std::move(message);
    }
    const std::optional<std::string>& failure() const { return failure_; }

  private:
    std::optional<std::string> failure_;
};

// A writer that shows secrets as REDACTED and never encrypts.
class RedactingWriter final : public PassThroughWriter, public SecretSink {
  public:
    using PassThroughWriter::PassThroughWriter;
    void secret_write_failed(std::string) override {}
    bool redacts_secrets() const override { return true; }
};

// The failure of a write: the text of the secret writer's EncryptionError.
struct WriteError {
    std::string message;
};

template <class T>
std::expected<void, WriteError> checked_write(const T& value, codec::Writer& out) {
    CheckedWriter checked(out);
    codec::write(value, checked);
    if (checked.failure()) return std::unexpected(WriteError{*checked.failure()});
    return {};
}

template <class T>
std::expected<std::string, WriteError> checked_write_json_text(const T& value, bool indented) {
    std::string out;
    codec::JsonWriter writer(out, indented);
    auto done = checked_write(value, writer);
    if (!done) return std::unexpected(done.error());
    return out;
}

template <class T>
std::expected<std::string, WriteError> checked_write_json(const T& value) {
    return checked_write_json_text(value, false);
}

template <class T>
std::expected<std::string, WriteError> checked_write_json_pretty(const T& value) {
    return checked_write_json_text(value, true);
}

template <class T>
std::expected<std::string, WriteError> checked_write_yaml(const T& value) {
    std::string out;
    std::expected<void, WriteError> done;
    {
        codec::YamlWriter writer(out);
        done = checked_write(value, writer);
    }
    if (!done) return std::unexpected(done.error());
    return out;
}

// Compact JSON with every secret shown as REDACTED: for debug output and test failures.
template <class T>
std::string debug_text(const T& value) {
    std::string out;
    codec::JsonWriter writer(out, false);
    RedactingWriter redacting(writer);
    codec::write(value, redacting);
    return out;
}

}  // namespace zinth_commons::encryption

template <>
struct codec::Schema<zinth_commons::encryption::EncryptedString> : codec::detail::NoChildren {
    using EncryptedString = zinth_commons::encryption::EncryptedString;

    static void write(const EncryptedString& value, Writer& out);
    // Like a text field, except that a value of another kind is named by its kind alone:
    // a secret given unquoted in YAML must not reappear in the message.
    static Read<EncryptedString> read(ValueRef value, const ReadContext& ctx);
    static void expecting(std::string& out) { out += "a string"; }
};
