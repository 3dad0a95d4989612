// Secret text fields and the field cipher that protects them.
//
// A process-wide mode byte decides what the readers and writers of EncryptedString do:
// in pass-through mode (1) the text travels unchanged both ways; in every other mode it is
// written as "enc:v1:" + base64(nonce) + ":" + base64(ciphertext + tag) under AES-256-GCM,
// and a read text with that prefix is decrypted. The keys live in a process-wide key set
// behind a readers-writer lock; nothing here fills it, and no key is built in.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>

#include "zinth_commons/base64.hpp"

namespace zinth_commons::encryption {

// ---- The mode byte -------------------------------------------------------------------

inline constexpr uint8_t MODE_UNSET = 0;
inline constexpr uint8_t MODE_PASS_THROUGH = 1;

// 0 at process start; only the value 1 means pass-through, every other value encrypts.
extern std::atomic<uint8_t> ENCRYPTION_MODE;

// Exchanges the mode byte with `mode`. Setting a mode over an unset byte or over the same
// mode is accepted; over any other mode the program stops at once with
// "encryption mode already set to {old}, cannot change to {new}".
void set_encryption_mode(uint8_t mode);

bool pass_through();

// Stops the program at once with a message on standard error: for broken invariants.
[[noreturn]] void stop_program(const std::string& message);

// ---- Errors --------------------------------------------------------------------------

struct EncryptionError {
    enum class Kind : uint8_t {
        KeyNotSet,
        InvalidKeyLength,
        InvalidKeyEncoding,
        EncryptionFailed,
        DecryptionFailed,
        InvalidFormat,
        Base64Decode,
    };
    Kind kind;
    std::string detail;                  // EncryptionFailed, DecryptionFailed
    size_t key_length = 0;               // InvalidKeyLength
    base64::DecodeError base64_error{};  // Base64Decode: carried, never shown

    explicit EncryptionError(Kind kind, std::string detail = {}, size_t key_length = 0,
                             base64::DecodeError base64_error = {})
        : kind(kind),
          detail(std::move(detail)),
          key_length(key_length),
          base64_error(base64_error) {}

    static EncryptionError key_not_set() { return EncryptionError(Kind::KeyNotSet); }
    static EncryptionError invalid_key_length(size_t got) {
        return EncryptionError(Kind::InvalidKeyLength, {}, got);
    }
    static EncryptionError invalid_key_encoding() {
        return EncryptionError(Kind::InvalidKeyEncoding);
    }
    static EncryptionError encryption_failed(std::string detail) {
        return EncryptionError(Kind::EncryptionFailed, std::move(detail));
    }
    static EncryptionError decryption_failed(std::string detail) {
        return EncryptionError(Kind::DecryptionFailed, std::move(detail));
    }
    static EncryptionError invalid_format() { return EncryptionError(Kind::InvalidFormat); }
    static EncryptionError base64_decode(base64::DecodeError error) {
        return EncryptionError(Kind::Base64Decode, {}, 0, error);
    }

    // The fixed text of the variant; it never holds key material or a secret.
    std::string message() const;
};

// ---- Keys ----------------------------------------------------------------------------

inline constexpr size_t KEY_SIZE = 32;
using Key = std::array<uint8_t, KEY_SIZE>;

struct EncryptionKeys {
    Key primary;                  // encrypts; tried first when decrypting
    std::optional<Key> previous;  // tried only when the primary key fails to decrypt
};

// The process-wide key set: empty at start, read under the shared lock.
class KeySet {
  public:
    // Runs `op(const EncryptionKeys&)` under the shared lock. `op` returns a
    // std::expected<T, EncryptionError>; an empty set gives KeyNotSet without running it.
    template <class Op>
    auto with_keys(Op&& op) const -> decltype(op(std::declval<const EncryptionKeys&>())) {
        std::shared_lock hold(lock_);
        if (!keys_) return std::unexpected(EncryptionError::key_not_set());
        return std::forward<Op>(op)(*keys_);
    }

    // Replaces the key pair (or empties the set) under the exclusive lock.
    void replace(std::optional<EncryptionKeys> keys);

  private:
    mutable std::shared_mutex lock_;
    std::optional<EncryptionKeys> keys_;
};

extern KeySet ENCRYPTION_KEYS;

template <class Op>
auto with_keys(Op&& op) {
    return ENCRYPTION_KEYS.with_keys(std::forward<Op>(op));
}

// ---- The cipher ----------------------------------------------------------------------

inline constexpr std::string_view STORED_PREFIX = "enc:v1:";
inline constexpr size_t NONCE_SIZE = 12;
inline constexpr size_t TAG_SIZE = 16;

// Encrypts under the primary key with a fresh random nonce and gives the stored form.
std::expected<std::string, EncryptionError> encrypt(std::string_view plain);

// Splits and decodes a stored form and decrypts it under the primary key, then the
// previous one.
std::expected<std::string, EncryptionError> decrypt(std::string_view stored);

// ---- Secret text fields ---------------------------------------------------------------

inline constexpr std::string_view REDACTED = "***";

// One secret text, held as the reader produced it (the plain text after a decryption).
class EncryptedString {
  public:
    EncryptedString() = default;
    explicit EncryptedString(std::string text) : text_(std::move(text)) {}

    const std::string& text() const { return text_; }

    bool operator==(const EncryptedString&) const = default;

  private:
    std::string text_;
};

// Debug output never shows the secret.
std::ostream& operator<<(std::ostream& out, const EncryptedString& value);

// The text a writer puts out for the secret: unchanged in pass-through mode, otherwise
// the stored form of a fresh encryption.
std::expected<std::string, EncryptionError> written_text(const EncryptedString& value);

// The secret a reader makes of a read text: unchanged in pass-through mode or without the
// stored-form prefix, otherwise the decrypted text.
std::expected<EncryptedString, EncryptionError> read_text(std::string text);

}  // namespace zinth_commons::encryption
