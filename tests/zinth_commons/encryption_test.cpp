/*
 * Checks encryption of secrets at rest, from the raw `encrypt` and `decrypt` calls up to the
 * `EncryptedString` field that goes through them when it is written or read. Both layers take
 * their settings from two process-wide globals, `ENCRYPTION_MODE` and `ENCRYPTION_KEYS`, so a test
 * has to put in place the mode and keys it depends on before it calls anything. The fixture does
 * this for the cipher tests, while the plain tests store the values themselves. Failures are
 * compared as message text, which pins both the wording and which check fires first.
 */
#include "zinth_commons/encryption.hpp"

#include <gtest/gtest.h>
#include <openssl/rand.h>

#include <sstream>

namespace zinth_commons::encryption {
namespace {

// `EXPECT_EQ` is used because the `ASSERT_` macros return without a value and so cannot stand in a
// function that returns one. A failed draw marks the test as failed but still hands back the key.
Key random_key() {
    Key key;
    EXPECT_EQ(RAND_bytes(key.data(), static_cast<int>(key.size())), 1);
    return key;
}

// `std::getline` yields no part after a final ':', so "a:b:" gives two parts, not three. That does
// not matter for what `encrypt` returns: its last part holds at least the tag and is never empty.
std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, ':');) parts.push_back(part);
    return parts;
}

// Each test starts in the encrypting mode with a fresh key pair (no previous key) and
// leaves the process with an empty key set.
class Cipher : public testing::Test {
  protected:
    void SetUp() override {
        // Stored directly because an earlier test may have left another mode behind, and
        // `set_encryption_mode` stops the program on a conflicting change.
        ENCRYPTION_MODE.store(2);
        primary = random_key();
        ENCRYPTION_KEYS.replace(EncryptionKeys{primary, std::nullopt});
    }
    // Only the keys are cleared. Mode 2 stays in force after the fixture, so a later test that
    // needs another mode must store it.
    void TearDown() override { ENCRYPTION_KEYS.replace(std::nullopt); }

    // Kept beside the global set so that a test can replace the set and still pass this key on,
    // for example as the previous key after a rotation.
    Key primary;
};

// Success becomes a fixed text, so comparing it with an expected error fails with a readable
// difference instead of reaching for an error that is not there.
std::string message_of(const std::expected<std::string, EncryptionError>& result) {
    return result ? "<ok>" : result.error().message();
}

TEST_F(Cipher, RoundTripsUnderThePrimaryKey) {
    // The URL contains ':', which is also the separator of the stored form, so it shows that the
    // plain text cannot disturb the splitting.
    for (const std::string& plain :
         {std::string(), std::string("postgres://u:p@db/x"),
          std::string("caf\xc3\xa9 \xf0\x9f\x98\x80"), std::string(1000, 'k')}) {
        auto stored = encrypt(plain);
        ASSERT_TRUE(stored.has_value());
        EXPECT_TRUE(stored->starts_with("enc:v1:"));
        // An empty string is found at position 0 of every text, so the empty case searches for a
        // control byte that the stored form cannot contain.
        EXPECT_EQ(stored->find(plain.empty() ? "\x01" : plain), std::string::npos);
        auto back = decrypt(*stored);
        ASSERT_TRUE(back.has_value()) << back.error().message();
        EXPECT_EQ(*back, plain);
    }
}

TEST_F(Cipher, StoredFormHasTheDocumentedShapeAndLength) {
    for (size_t n : {0u, 1u, 2u, 3u, 17u, 100u}) {
        auto stored = encrypt(std::string(n, 'a'));
        ASSERT_TRUE(stored.has_value());
        // The 24 fixed characters are "enc:v1:" (7), the nonce (16) and one ':'. The rest is
        // padded base64 of n + 16 bytes, four characters for each started group of three. For n =
        // 3 that is 19 bytes, 7 groups, 28 characters, 52 in all.
        EXPECT_EQ(stored->size(), 24 + 4 * ((n + 16 + 2) / 3)) << n;
        auto parts = split(*stored);
        ASSERT_EQ(parts.size(), 4u);
        EXPECT_EQ(parts[0], "enc");
        EXPECT_EQ(parts[1], "v1");
        // Sixteen base64 characters without padding carry a 12-byte nonce.
        EXPECT_EQ(parts[2].size(), 16u);
        // The ciphertext is as long as the plain text, and the tag is the only addition.
        EXPECT_EQ(base64::decode(parts[3])->size(), n + TAG_SIZE);
    }
    EXPECT_EQ(encrypt("")->size(), 48u);
}

TEST_F(Cipher, TwoEncryptionsOfOneTextDiffer) {
    auto first = encrypt("secret");
    auto second = encrypt("secret");
    ASSERT_TRUE(first && second);
    // The nonce parts are compared on their own, because a fresh nonce for each call is what makes
    // equal texts come out different.
    EXPECT_NE(split(*first)[2], split(*second)[2]);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(*decrypt(*first), "secret");
    EXPECT_EQ(*decrypt(*second), "secret");
}

TEST_F(Cipher, PreviousKeyDecryptsWhatThePrimaryCannot) {
    auto stored = encrypt("rotated");
    ASSERT_TRUE(stored.has_value());
    // A rotation: the key that sealed the text moves to the previous slot, and an unrelated key
    // becomes primary. Decryption succeeds only by going on to the second key.
    ENCRYPTION_KEYS.replace(EncryptionKeys{random_key(), primary});
    EXPECT_EQ(message_of(decrypt(*stored)), "<ok>");
    EXPECT_EQ(*decrypt(*stored), "rotated");
}

TEST_F(Cipher, NeitherKeyDecrypts) {
    auto stored = encrypt("lost");
    ASSERT_TRUE(stored.has_value());
    const char* expected = "Decryption failed: neither primary nor previous key could decrypt";
    // Run once without a previous key and once with a wrong one. The message is the same, so it
    // does not tell whether a previous key was configured.
    ENCRYPTION_KEYS.replace(EncryptionKeys{random_key(), std::nullopt});
    EXPECT_EQ(message_of(decrypt(*stored)), expected);
    ENCRYPTION_KEYS.replace(EncryptionKeys{random_key(), random_key()});
    EXPECT_EQ(message_of(decrypt(*stored)), expected);
}

TEST_F(Cipher, TamperedOrCutCiphertextFailsToDecrypt) {
    // Sixteen bytes of text and a 16-byte tag make 32 bytes, or 44 base64 characters. Dropping the
    // last four leaves 40 characters, which decode cleanly to 30 bytes.
    auto stored = *encrypt("some secret text");
    auto parts = split(stored);
    const char* expected = "Decryption failed: neither primary nor previous key could decrypt";
    std::string prefix = "enc:v1:" + parts[2] + ":";
    // Cut by one whole base64 group: still valid base64, but the tag no longer checks.
    EXPECT_EQ(message_of(decrypt(prefix + parts[3].substr(0, parts[3].size() - 4))), expected);
    // Shorter than a tag.
    EXPECT_EQ(message_of(decrypt(prefix + "AAAA")), expected);
    // The prefix ends in ':', so there are still four parts, with an empty last one. An empty
    // payload counts as a failed decryption, whereas an empty nonce is a format error.
    EXPECT_EQ(message_of(decrypt(prefix)), expected);
    // One flipped ciphertext bit.
    auto sealed = *base64::decode(parts[3]);
    sealed[0] ^= 1;
    EXPECT_EQ(message_of(decrypt(prefix + base64::encode(sealed.data(), sealed.size()))), expected);
}

TEST_F(Cipher, MalformedStoredFormsGiveTheirOwnErrors) {
    // A real nonce keeps the other parts well formed, so each case breaks just the part it is
    // about.
    std::string nonce = split(*encrypt("x"))[2];
    struct Case {
        std::string stored;
        std::string message;
    };
    // The nonce is decoded before its length is judged: eight characters decode to 6 bytes and
    // give the format error, while 14 characters are not whole groups of four and give the base64
    // error.
    const Case cases[] = {
        {"enc:v1:" + nonce, "Invalid encrypted format"},                 // three parts
        {"enc:v1:" + nonce + ":AAAA:AAAA", "Invalid encrypted format"},  // five parts
        {"enc:v1::", "Invalid encrypted format"},                        // empty nonce
        {"enc:v2:" + nonce + ":AAAA", "Invalid encrypted format"},       // wrong version
        {"ENC:v1:" + nonce + ":AAAA", "Invalid encrypted format"},       // wrong prefix
        {"enc:v1:AAAAAAAA:AAAA", "Invalid encrypted format"},            // 6-byte nonce
        {"enc:v1:" + nonce.substr(0, 15) + "!:AAAA", "Base64 decode error"},
        {"enc:v1:" + nonce.substr(0, 14) + ":AAAA", "Base64 decode error"},  // no padding
        {"enc:v1:" + nonce + ":AAA", "Base64 decode error"},
        {"enc:v1:" + nonce + ":AA AA", "Base64 decode error"},
    };
    for (const auto& c : cases) EXPECT_EQ(message_of(decrypt(c.stored)), c.message) << c.stored;
}

TEST_F(Cipher, FormatErrorsComeBeforeTheKeyLookup) {
    // Without keys, whichever message appears shows how far `decrypt` got: the shape first, then
    // the base64 of the payload, and the keys last.
    ENCRYPTION_KEYS.replace(std::nullopt);
    EXPECT_EQ(message_of(decrypt("enc:v1::")), "Invalid encrypted format");
    EXPECT_EQ(message_of(decrypt("enc:v1:AAAAAAAAAAAAAAAA:A")), "Base64 decode error");
    EXPECT_EQ(message_of(decrypt("enc:v1:AAAAAAAAAAAAAAAA:AAAA")), "ZINTH_ENCRYPTION_KEY not set");
    EXPECT_EQ(message_of(encrypt("x")), "ZINTH_ENCRYPTION_KEY not set");
}

TEST_F(Cipher, DecryptedBytesMustBeUtf8AndStopTheKeyTries) {
    // `encrypt` accepts any bytes. The UTF-8 check belongs to `decrypt`, so this text can be
    // stored but not read back.
    auto stored = *encrypt("\xff");
    EXPECT_EQ(message_of(decrypt(stored)),
              "Decryption failed: invalid utf-8 sequence of 1 bytes from index 0");
    stored = *encrypt("ab\xe2\x82");
    // The primary key opens the text and the second key cannot. If the UTF-8 failure led to
    // another try, the message would be the one about neither key.
    ENCRYPTION_KEYS.replace(EncryptionKeys{primary, random_key()});
    EXPECT_EQ(message_of(decrypt(stored)),
              "Decryption failed: incomplete utf-8 byte sequence from index 2");
}

TEST(EncryptionErrorText, EveryVariantHasItsFixedText) {
    using E = EncryptionError;
    EXPECT_EQ(E::key_not_set().message(), "ZINTH_ENCRYPTION_KEY not set");
    EXPECT_EQ(E::invalid_key_length(31).message(),
              "Encryption key must decode to exactly 32 bytes (got 31)");
    EXPECT_EQ(E::invalid_key_encoding().message(), "Encryption key is not valid hex or base64");
    EXPECT_EQ(E::encryption_failed("x").message(), "Encryption failed: x");
    EXPECT_EQ(E::decryption_failed("y").message(), "Decryption failed: y");
    EXPECT_EQ(E::invalid_format().message(), "Invalid encrypted format");
    // The kind and position of the decoding error are left out of the message.
    EXPECT_EQ(E::base64_decode({base64::DecodeError::Kind::InvalidByte, 3}).message(),
              "Base64 decode error");
}

// ---- EncryptedString through the mode byte ---------------------------------------------

std::string written(const EncryptedString& value) {
    // Value and error share one string, so a test can compare either outcome with a single
    // expectation. The "error: " prefix keeps them apart.
    auto text = written_text(value);
    return text ? *text : "error: " + text.error().message();
}

std::string read(const std::string& text) {
    auto value = read_text(text);
    return value ? value->text() : "error: " + value.error().message();
}

TEST(SecretField, PassThroughLeavesEveryTextUnchangedBothWays) {
    // In this mode the prefix has no meaning: even a well-formed encrypted text is handed back as
    // it stands instead of being decrypted.
    ENCRYPTION_MODE.store(MODE_PASS_THROUGH);
    for (std::string text :
         {"", "plain", "enc:v1:garbage", "enc:v1::", "enc:v1:AAAAAAAAAAAAAAAA:AAAA"}) {
        EXPECT_EQ(read(text), text);
        EXPECT_EQ(written(EncryptedString(text)), text);
    }
}

TEST(SecretField, EncryptingModeWithoutKeys) {
    ENCRYPTION_KEYS.replace(std::nullopt);
    // Only the pass-through value turns encryption off. An unset mode or an unknown byte such as
    // 200 counts as encrypting, so a program that never chose a mode gets an error instead of
    // writing the secret in the clear.
    for (uint8_t mode : {MODE_UNSET, uint8_t{2}, uint8_t{200}}) {
        ENCRYPTION_MODE.store(mode);
        EXPECT_EQ(written(EncryptedString("pw")), "error: ZINTH_ENCRYPTION_KEY not set");
        EXPECT_EQ(read("enc:v1:AAAAAAAAAAAAAAAA:AAAA"), "error: ZINTH_ENCRYPTION_KEY not set");
        // Texts without the exact prefix are never decrypted.
        for (std::string text : {"", "plain", "enc:v1", "ENC:V1:x", "Enc:v1:x:y"}) {
            EXPECT_EQ(read(text), text);
        }
    }
}

TEST_F(Cipher, SecretFieldIsEncryptedWhenWrittenAndDecryptedWhenRead) {
    auto stored = written_text(EncryptedString("hunter2"));
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->starts_with("enc:v1:"));
    EXPECT_EQ(read(*stored), "hunter2");
    // The prefix alone decides that a text is encrypted. With only three parts this one is an
    // error, not a plain text to be returned.
    EXPECT_EQ(read("enc:v1:bad"), "error: Invalid encrypted format");
}

TEST(SecretField, DebugTextIsRedacted) {
    std::ostringstream out;
    out << EncryptedString("hunter2");
    EXPECT_EQ(out.str(), "***");
    // GoogleTest prints values this way in failure messages, so a failed comparison of two secrets
    // does not show them either.
    EXPECT_EQ(testing::PrintToString(EncryptedString("hunter2")), "***");
}

TEST(EncryptionMode, SettingPassThroughOverUnsetOrItselfSucceeds) {
    // A direct store takes the mode back to unset, whatever earlier tests left there.
    ENCRYPTION_MODE.store(MODE_UNSET);
    set_encryption_mode(MODE_PASS_THROUGH);
    EXPECT_TRUE(pass_through());
    set_encryption_mode(MODE_PASS_THROUGH);
    EXPECT_EQ(ENCRYPTION_MODE.load(), MODE_PASS_THROUGH);
}

TEST(EncryptionModeDeathTest, ConflictingModeStopsTheProgram) {
    // This style starts the test binary anew for the death check and runs the test again up to
    // that statement, so the store below also happens in the child process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ENCRYPTION_MODE.store(2);
    EXPECT_DEATH(set_encryption_mode(MODE_PASS_THROUGH),
                 "encryption mode already set to 2, cannot change to 1");
}

}  // namespace
}  // namespace zinth_commons::encryption
