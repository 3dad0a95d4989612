/*
 * Encrypts text with AES-256-GCM into a stored form of four parts joined by colons, and turns it
 * back. For an EncryptedString, written_text and read_text consult the process-wide mode and
 * either pass the text through or go to encrypt and decrypt. Those two work on the keys that
 * with_keys hands them, get the libcrypto function table from crypto(), and leave the cipher work
 * to seal and open. Most failures return as an EncryptionError, but a conflicting mode change or a
 * failed random source ends the process. The mode has to be chosen before the first read or write
 * that depends on it.
 */
#include "zinth_commons/encryption.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <vector>

#include "zinth_commons/dynamic_library.hpp"
#include "zinth_commons/utf8.hpp"

namespace zinth_commons::encryption {

// Starts unset so that set_encryption_mode can tell a first choice from a change.
std::atomic<uint8_t> ENCRYPTION_MODE{MODE_UNSET};
KeySet ENCRYPTION_KEYS;

namespace {

// AES-GCM cannot encrypt more than about 2^36 bytes under one nonce.
constexpr uint64_t MAX_PLAIN_SIZE = uint64_t{1} << 36;
// EVP takes int lengths: longer texts go through in pieces.
constexpr size_t CHUNK = size_t{1} << 30;

using Nonce = std::array<uint8_t, NONCE_SIZE>;

// libcrypto is opened on the first encryption or decryption, not linked: the program runs in
// pass-through mode, and mapping libcrypto would cost every start.
constexpr const char* LIBCRYPTO_NAME = "libcrypto.so.3";

// The libcrypto functions the cipher calls.
struct Crypto {
    // decltype does not evaluate its operand, so the signatures follow the OpenSSL headers without
    // creating a link-time reference to libcrypto.
    decltype(&EVP_CIPHER_CTX_new) cipher_ctx_new = nullptr;
    decltype(&EVP_CIPHER_CTX_free) cipher_ctx_free = nullptr;
    decltype(&EVP_CIPHER_CTX_ctrl) cipher_ctx_ctrl = nullptr;
    decltype(&EVP_aes_256_gcm) aes_256_gcm = nullptr;
    decltype(&EVP_EncryptInit_ex) encrypt_init = nullptr;
    decltype(&EVP_EncryptUpdate) encrypt_update = nullptr;
    decltype(&EVP_EncryptFinal_ex) encrypt_final = nullptr;
    decltype(&EVP_DecryptInit_ex) decrypt_init = nullptr;
    decltype(&EVP_DecryptUpdate) decrypt_update = nullptr;
    decltype(&EVP_DecryptFinal_ex) decrypt_final = nullptr;
    decltype(&RAND_bytes) rand_bytes = nullptr;
};

std::expected<Crypto, std::string> load_crypto() {
    auto library = DynamicLibrary::open(LIBCRYPTO_NAME);
    if (!library) return std::unexpected("cannot load libcrypto: " + library.error());
    Crypto crypto;
    // The chain stops at the first missing symbol and leaves the later pointers null, so the table
    // may be handed out only when complete.
    bool complete = library->bind("EVP_CIPHER_CTX_new", crypto.cipher_ctx_new) &&
                    library->bind("EVP_CIPHER_CTX_free", crypto.cipher_ctx_free) &&
                    library->bind("EVP_CIPHER_CTX_ctrl", crypto.cipher_ctx_ctrl) &&
                    library->bind("EVP_aes_256_gcm", crypto.aes_256_gcm) &&
                    library->bind("EVP_EncryptInit_ex", crypto.encrypt_init) &&
                    library->bind("EVP_EncryptUpdate", crypto.encrypt_update) &&
                    library->bind("EVP_EncryptFinal_ex", crypto.encrypt_final) &&
                    library->bind("EVP_DecryptInit_ex", crypto.decrypt_init) &&
                    library->bind("EVP_DecryptUpdate", crypto.decrypt_update) &&
                    library->bind("EVP_DecryptFinal_ex", crypto.decrypt_final) &&
                    library->bind("RAND_bytes", crypto.rand_bytes);
    if (!complete) {
        return std::unexpected(std::string("cannot load libcrypto: ") + LIBCRYPTO_NAME +
                               " lacks a cipher function");
    }
    // Without this, the destructor of library would unmap the code that the pointers in crypto
    // refer to as soon as this function returns.
    library->keep_loaded();
    return crypto;
}

// libcrypto, loaded on the first call only (safe from any thread); later calls give the same
// table or the same error.
std::expected<const Crypto*, std::string> crypto() {
    static std::once_flag once;
    // Starts as an error because a default-constructed expected would hold a Crypto full of null
    // pointers and count as loaded.
    static std::expected<Crypto, std::string> loaded = std::unexpected(std::string());
    std::call_once(once, [] { loaded = load_crypto(); });
    if (!loaded) return std::unexpected(loaded.error());
    // Points into the static, so the table stays valid after the call.
    return &*loaded;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(Crypto::cipher_ctx_free)>;

// Draws a random nonce for one message. GCM loses its protection when a nonce repeats under the
// same key, so there is no fallback: a failed draw stops the program.
Nonce fresh_nonce(const Crypto& crypto) {
    Nonce nonce;
    if (crypto.rand_bytes(nonce.data(), static_cast<int>(nonce.size())) != 1) {
        stop_program("the system random source failed");
    }
    return nonce;
}

// Runs EVP_EncryptUpdate or EVP_DecryptUpdate over `size` bytes in int-sized pieces.
template <class Update>
bool update_all(EVP_CIPHER_CTX* ctx, Update update, const uint8_t* in, size_t size, uint8_t* out) {
    size_t done = 0;
    while (done < size) {
        // A text of 2^30 + 5 bytes goes through as pieces of 2^30 and 5, both within int. An empty
        // text skips the loop and succeeds.
        int piece = static_cast<int>(std::min(CHUNK, size - done));
        int written = 0;
        // GCM gives out as many bytes as it takes in; any other count would put the next piece at
        // the wrong place in out.
        if (update(ctx, out + done, &written, in + done, piece) != 1 || written != piece) {
            return false;
        }
        done += static_cast<size_t>(piece);
    }
    return true;
}

// AES-256-GCM, no associated data; the tag is appended to the ciphertext.
std::expected<std::vector<uint8_t>, EncryptionError> seal(const Crypto& crypto, const Key& key,
                                                          const Nonce& nonce,
                                                          std::string_view plain) {
    auto failed = [] {
        return std::unexpected(EncryptionError::encryption_failed("cipher error"));
    };
    CipherContext ctx(crypto.cipher_ctx_new(), crypto.cipher_ctx_free);
    // No call sets a nonce length, so NONCE_SIZE has to match EVP's default for GCM, 12 bytes. A
    // null context is caught first, and the unique_ptr frees a real one on every return.
    if (!ctx || crypto.encrypt_init(ctx.get(), crypto.aes_256_gcm(), nullptr, key.data(),
                                    nonce.data()) != 1) {
        return failed();
    }
    std::vector<uint8_t> out(plain.size() + TAG_SIZE);
    const auto* in = reinterpret_cast<const uint8_t*>(plain.data());
    int final_size = 0;
    // The order is fixed: the tag exists only once the final step has run. That step writes no
    // bytes for GCM, so the tag can go directly behind the ciphertext.
    if (!update_all(ctx.get(), crypto.encrypt_update, in, plain.size(), out.data()) ||
        crypto.encrypt_final(ctx.get(), out.data() + plain.size(), &final_size) != 1 ||
        crypto.cipher_ctx_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(TAG_SIZE),
                               out.data() + plain.size()) != 1) {
        return failed();
    }
    return out;
}

// Decrypts ciphertext + tag; none when the tag does not check under this key.
std::optional<std::string> open(const Crypto& crypto, const Key& key, const Nonce& nonce,
                                const std::vector<uint8_t>& sealed) {
    // Keeps the subtraction below from wrapping. Input of exactly TAG_SIZE bytes is valid and
    // stands for an empty text.
    if (sealed.size() < TAG_SIZE) return std::nullopt;
    size_t size = sealed.size() - TAG_SIZE;
    CipherContext ctx(crypto.cipher_ctx_new(), crypto.cipher_ctx_free);
    if (!ctx || crypto.decrypt_init(ctx.get(), crypto.aes_256_gcm(), nullptr, key.data(),
                                    nonce.data()) != 1) {
        return std::nullopt;
    }
    std::string plain(size, '\0');
    auto* out = reinterpret_cast<uint8_t*>(plain.data());
    std::array<uint8_t, TAG_SIZE> tag;
    std::copy(sealed.end() - TAG_SIZE, sealed.end(), tag.begin());
    int final_size = 0;
    // The expected tag must be set before the final step, which compares it. Until that step
    // returns 1 the bytes in plain are unverified, so a failure drops them.
    if (!update_all(ctx.get(), crypto.decrypt_update, sealed.data(), size, out) ||
        crypto.cipher_ctx_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(TAG_SIZE),
                               tag.data()) != 1 ||
        crypto.decrypt_final(ctx.get(), out + size, &final_size) != 1) {
        return std::nullopt;
    }
    return plain;
}

// A checked decryption is final: its bytes must be text, and no other key is tried.
std::expected<std::string, EncryptionError> as_text(std::string plain) {
    if (auto error = utf8::validate(plain)) {
        return std::unexpected(EncryptionError::decryption_failed(error->message()));
    }
    return plain;
}

// Gives one part more than there are colons, keeping empty ones: "a::b" gives "a", "" and "b", and
// an empty text gives one empty part. The parts are views, so the text must outlive them.
std::vector<std::string_view> split_colons(std::string_view text) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t colon = text.find(':', start);
        if (colon == std::string_view::npos) break;
        parts.push_back(text.substr(start, colon - start));
        start = colon + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

}  // namespace

void stop_program(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    // abort need not flush open streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

void set_encryption_mode(uint8_t mode) {
    // Exchange reads and writes in one atomic step, so two threads that pick different modes
    // cannot both see it unset. Repeating the same mode is accepted.
    uint8_t previous = ENCRYPTION_MODE.exchange(mode);
    if (previous != MODE_UNSET && previous != mode) {
        stop_program("encryption mode already set to " + std::to_string(previous) +
                     ", cannot change to " + std::to_string(mode));
    }
}

bool pass_through() {
    // An unset mode is not pass-through: texts written before a mode is chosen go to encrypt.
    return ENCRYPTION_MODE.load() == MODE_PASS_THROUGH;
}

std::string EncryptionError::message() const {
    // Without a default case, a compiler can warn when a new kind has no message.
    switch (kind) {
        case Kind::KeyNotSet:
            return "ZINTH_ENCRYPTION_KEY not set";
        case Kind::InvalidKeyLength:
            return "Encryption key must decode to exactly 32 bytes (got " +
                   std::to_string(key_length) + ")";
        case Kind::InvalidKeyEncoding:
            return "Encryption key is not valid hex or base64";
        case Kind::EncryptionFailed:
            return "Encryption failed: " + detail;
        case Kind::DecryptionFailed:
            return "Decryption failed: " + detail;
        case Kind::InvalidFormat:
            return "Invalid encrypted format";
        case Kind::Base64Decode:
            return "Base64 decode error";
    }
    return {};
}

// Holds the lock exclusively while both keys change together, so no other holder of it sees a
// half-replaced pair; nullopt clears them.
void KeySet::replace(std::optional<EncryptionKeys> keys) {
    std::unique_lock hold(lock_);
    keys_ = std::move(keys);
}

std::expected<std::string, EncryptionError> encrypt(std::string_view plain) {
    return with_keys(
        [&](const EncryptionKeys& keys) -> std::expected<std::string, EncryptionError> {
            if (plain.size() > MAX_PLAIN_SIZE) {
                return std::unexpected(
                    EncryptionError::encryption_failed("plain text longer than 2^36 bytes"));
            }
            auto loaded = crypto();
            if (!loaded) return std::unexpected(EncryptionError::encryption_failed(loaded.error()));
            Nonce nonce = fresh_nonce(**loaded);
            auto sealed = seal(**loaded, keys.primary, nonce, plain);
            if (!sealed) return std::unexpected(sealed.error());
            // The nonce is not secret but decrypt needs it, so it travels with the text. Base64
            // contains no colon, which lets split_colons recover the parts.
            std::string stored(STORED_PREFIX);
            stored += base64::encode(nonce.data(), nonce.size());
            stored += ':';
            stored += base64::encode(sealed->data(), sealed->size());
            return stored;
        });
}

std::expected<std::string, EncryptionError> decrypt(std::string_view stored) {
    // The form is checked in full before the keys are asked for, so malformed text is reported as
    // such whatever the keys are. "enc:v1:abc" has three parts and is refused.
    auto parts = split_colons(stored);
    if (parts.size() != 4 || parts[0] != "enc" || parts[1] != "v1") {
        return std::unexpected(EncryptionError::invalid_format());
    }
    auto nonce_bytes = base64::decode(parts[2]);
    if (!nonce_bytes) return std::unexpected(EncryptionError::base64_decode(nonce_bytes.error()));
    // The copy below fills a fixed array, so a longer nonce would write past its end and a shorter
    // one leave bytes unset.
    if (nonce_bytes->size() != NONCE_SIZE)
        return std::unexpected(EncryptionError::invalid_format());
    auto sealed = base64::decode(parts[3]);
    if (!sealed) return std::unexpected(EncryptionError::base64_decode(sealed.error()));

    Nonce nonce;
    std::copy(nonce_bytes->begin(), nonce_bytes->end(), nonce.begin());
    return with_keys(
        [&](const EncryptionKeys& keys) -> std::expected<std::string, EncryptionError> {
            auto loaded = crypto();
            if (!loaded) return std::unexpected(EncryptionError::decryption_failed(loaded.error()));
            // The primary key goes first, since encrypt uses no other. The previous key keeps
            // texts written under it readable after a key change. Because open gives nothing for
            // any failure, a cipher error also leads on to the next key.
            if (auto plain = open(**loaded, keys.primary, nonce, *sealed))
                return as_text(std::move(*plain));
            if (keys.previous) {
                if (auto plain = open(**loaded, *keys.previous, nonce, *sealed))
                    return as_text(std::move(*plain));
            }
            return std::unexpected(EncryptionError::decryption_failed(
                "neither primary nor previous key could decrypt"));
        });
}

// Leaves the value unread, so streaming one into a log shows the placeholder instead of the text.
std::ostream& operator<<(std::ostream& out, const EncryptedString& /*value*/) {
    return out << REDACTED;
}

std::expected<std::string, EncryptionError> written_text(const EncryptedString& value) {
    if (pass_through()) return value.text();
    return encrypt(value.text());
}

std::expected<EncryptedString, EncryptionError> read_text(std::string text) {
    // Text without the prefix is taken as plain even when encryption is on, so stored data may mix
    // both forms. A plain text that happens to begin with the prefix goes to decrypt, and in
    // pass-through mode an encrypted one is returned still encrypted.
    if (pass_through() || !text.starts_with(STORED_PREFIX)) {
        return EncryptedString(std::move(text));
    }
    auto plain = decrypt(text);
    if (!plain) return std::unexpected(plain.error());
    return EncryptedString(std::move(*plain));
}

}  // namespace zinth_commons::encryption
