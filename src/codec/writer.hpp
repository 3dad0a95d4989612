// The writer interface every record writes through: the JSON writers, the YAML writer and
// the tree builder implement it, and registered node kinds write their fields through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "codec/value.hpp"

namespace codec {

// A name that a declaration gives, such as a field name: checked when compiled to hold no
// byte that a JSON text escapes (a quote, a backslash or a control character), so that a
// writer may copy it unchanged.
class DeclaredName {
  public:
    consteval DeclaredName(std::string_view text) : text_(text) {
        for (char c : text) {
            if (static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\')
                throw "a declared name holds a byte that JSON escapes";
        }
    }
    template <size_t N>
    consteval DeclaredName(const char (&text)[N]) : DeclaredName(std::string_view(text, N - 1)) {}
    constexpr std::string_view text() const { return text_; }

  private:
    std::string_view text_;
};

class Writer {
  public:
    virtual ~Writer() = default;

    virtual void null() = 0;
    virtual void boolean(bool value) = 0;
    virtual void unsigned_integer(uint64_t value) = 0;
    virtual void signed_integer(int64_t value) = 0;
    // Non-finite floats are written as null by the JSON writers.
    virtual void floating(double value) = 0;
    virtual void text(std::string_view value) = 0;
    virtual void begin_list(size_t size) = 0;
    virtual void end_list() = 0;
    virtual void begin_map(size_t size) = 0;
    virtual void key(std::string_view name) = 0;
    virtual void end_map() = 0;

    // Named shapes of declared types. Names and variant indices are not part of the
    // output; the defaults give every writer the same text.
    virtual void begin_record(std::string_view /*name*/, size_t fields) { begin_map(fields); }
    virtual void field(std::string_view name) { key(name); }
    // A field whose name is declared; writers that copy names unchecked override it.
    virtual void declared_field(DeclaredName name) { field(name.text()); }
    virtual void end_record() { end_map(); }
    virtual void unit_variant(std::string_view /*enum_name*/, uint32_t /*index*/,
                              std::string_view variant) {
        text(variant);
    }
    virtual void begin_newtype_variant(std::string_view /*enum_name*/, uint32_t /*index*/,
                                       std::string_view variant) {
        begin_map(1);
        key(variant);
    }
    virtual void end_newtype_variant() { end_map(); }
    virtual void begin_tuple_variant(std::string_view /*enum_name*/, uint32_t /*index*/,
                                     std::string_view variant, size_t values) {
        begin_map(1);
        key(variant);
        begin_list(values);
    }
    virtual void end_tuple_variant() {
        end_list();
        end_map();
    }
    virtual void begin_struct_variant(std::string_view /*enum_name*/, uint32_t /*index*/,
                                      std::string_view variant, size_t fields) {
        begin_map(1);
        key(variant);
        begin_map(fields);
    }
    virtual void end_struct_variant() {
        end_map();
        end_map();
    }
};

// Passes the calls every writer implements on to another writer. The declared shapes (records
// and variants) reach that writer through Writer's defaults, as the maps, keys and lists they
// stand for; a writer that passes them on as they are overrides those too.
class ForwardingWriter : public Writer {
  public:
    explicit ForwardingWriter(Writer& inner) : inner_(inner) {}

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

  protected:
    Writer& inner() const { return inner_; }

  private:
    Writer& inner_;
};

// Writes a value of a tree (with its map entries in order) to a writer.
void write_value(ValueRef value, Writer& out);

// Builds a Document from writer calls: turns any declared value into a value tree.
class TreeBuilder final : public Writer {
  public:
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

    // The finished document; the builder is empty afterwards.
    Document finish();

  private:
    Node& push(Kind kind);
    void open(Kind kind);
    void close();

    Document doc_;
    std::vector<uint32_t> open_;
};

}  // namespace codec
