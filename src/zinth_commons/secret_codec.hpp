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

// Passes every call on to another writer.
class ForwardingWriter : public codec::Writer {
  public:
    explicit ForwardingWriter(codec::Writer& inner) : inner_(inner) {}

    void null() override { inner_.null(); }
    void boolean(bool value) override { inner_.boolean(value); }
    void unsigned_integer(uint64_t value) override { inner_.unsigned_integer(value); }
    void signed_integer(int64_t value) override { inner_.signed_integer(value); }
    void floating(double value) override { inner_.floating(value); }
    void text(std::string_view value) override { inner_.text(value); }
    void begin_list(size_t size) override { inner_.begin_list(size); }
    void end_list() override { inner_.end_list(); }
    void begin_map(size_t size) override { inner_.begin_map(size); }
    void key(std::string_view name) override { inner_.key(name); }
    void end_map() override { inner_.end_map(); }

    void begin_record(std::string_view name, size_t fields) override {
        inner_.begin_record(name, fields);
    }
    void field(std::string_view name) override { inner_.field(name); }
    void end_record() override { inner_.end_record(); }
    void unit_variant(std::string_view enum_name, uint32_t index,
                      std::string_view variant) override {
        inner_.unit_variant(enum_name, index, variant);
    }
    void begin_newtype_variant(std::string_view enum_name, uint32_t index,
                               std::string_view variant) override {
        inner_.begin_newtype_variant(enum_name, index, variant);
    }
    void end_newtype_variant() override { inner_.end_newtype_variant(); }
    void begin_tuple_variant(std::string_view enum_name, uint32_t index, std::string_view variant,
                             size_t values) override {
        inner_.begin_tuple_variant(enum_name, index, variant, values);
    }
    void end_tuple_variant() override { inner_.end_tuple_variant(); }
    void begin_struct_variant(std::string_view enum_name, uint32_t index, std::string_view variant,
                              size_t fields) override {
        inner_.begin_struct_variant(enum_name, index, variant, fields);
    }
    void end_struct_variant() override { inner_.end_struct_variant(); }

  private:
    codec::Writer& inner_;
};

// A writer that keeps the first failure of a secret's writer.
class CheckedWriter final : public ForwardingWriter, public SecretSink {
  public:
    using ForwardingWriter::ForwardingWriter;
    void secret_write_failed(std::string message) override {
        if (!failure_) failure_ = std::move(message);
    }
    const std::optional<std::string>& failure() const { return failure_; }

  private:
    std::optional<std::string> failure_;
};

// A writer that shows secrets as REDACTED and never encrypts.
class RedactingWriter final : public ForwardingWriter, public SecretSink {
  public:
    using ForwardingWriter::ForwardingWriter;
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
        writer.finish();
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
