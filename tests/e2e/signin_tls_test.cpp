// Sign-in over HTTPS: the issuer's certificate is verified against the trust store, which a
// test points at its own CA through SSL_CERT_FILE.
#include <gtest/gtest.h>

#include "e2e/issuer_support.hpp"
#include "e2e/support.hpp"

namespace {

namespace h = e2e::issuer;

// Each test gets a fresh certificate folder and a fresh home. The certificates are generated
// before each test body, and a failure there is fatal, so the body is then skipped.
class SigninTls : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(h::make_test_certificates(certs_.path())); }
    std::string cert(const std::string& name) const { return (certs_.path() / name).string(); }
    e2e::RunResult login(const h::IssuerServer& issuer, bool trust_test_ca) {
        // Drops the configuration and credentials of an earlier login, so that a later check for
        // the credentials file speaks of this run alone.
        std::filesystem::remove_all(home_.path() / ".zinthctl");
        h::write_config(home_.path(), h::oidc_section(issuer.url()));
        std::map<std::string, std::string> extra;
        // Without this entry the child gets no SSL_CERT_FILE at all, since its environment is
        // built from the map and not inherited from the test.
        if (trust_test_ca) extra["SSL_CERT_FILE"] = cert("ca.pem");
        return e2e::run_zinthctl(home_.path(), {"login"}, e2e::environment(std::move(extra)));
    }

    e2e::TempDir certs_, home_;
};

TEST_F(SigninTls, TheTestCaTrustedThroughSslCertFilePasses) {
    h::IssuerServer issuer(
        {"--https", cert("server.pem"), cert("server.key"), "--interval", "0", "--auto-approve"});
    ASSERT_TRUE(issuer.url().starts_with("https://127.0.0.1:")) << issuer.url();
    e2e::RunResult outcome = login(issuer, true);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(std::filesystem::exists(h::credentials_path(home_.path())));
}

TEST_F(SigninTls, AnUntrustedCertificateFails) {
    h::IssuerServer signed_by_ca(
        {"--https", cert("server.pem"), cert("server.key"), "--auto-approve"});
    h::IssuerServer self_signed({"--https", cert("self.pem"), cert("self.key"), "--auto-approve"});
    // Two ways to be untrusted: a certificate of the test CA while that CA is not trusted, and a
    // self-signed one that stays refused although the CA is trusted.
    for (auto [issuer, trust] : {std::pair{&signed_by_ca, false}, std::pair{&self_signed, true}}) {
        e2e::RunResult outcome = login(*issuer, trust);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_TRUE(outcome.err.starts_with("Error: auth error: failed to reach OIDC issuer: "))
            << outcome.err;
        EXPECT_FALSE(std::filesystem::exists(h::credentials_path(home_.path())));
    }
}

}  // namespace
