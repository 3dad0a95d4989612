/*
 * Checks what resolve_token() reports when its sources of a token fail one after another. The
 * fixture runs a local OIDC issuer and writes a configuration that points at it; the test then
 * makes the stored token, its refresh and the client credentials all fail, and inspects each write
 * made to the error stream.
 */
#include "zinthctl/auth/token_resolution.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "oidc_issuer/issuer.hpp"
#include "zinthctl/env.hpp"
#include "zinthctl_config/support.hpp"

namespace {

using zinthctl_config::ContextConfig;
using zinthctl_config::OidcConfig;

class TokenResolution : public zinth_test::TempHome {
  protected:
    // The base set-up comes first because the configuration is written into its temporary home.
    // The issuer is bound before its URL is read, and the same values go into context_ and the
    // file.
    void SetUp() override {
        TempHome::SetUp();
        issuer_ = std::make_unique<oidc_issuer::Issuer>(oidc_issuer::Options{});
        ASSERT_TRUE(issuer_->bind());
        issuer_->start();
        context_.server = "https://engine.example";
        context_.oidc = OidcConfig{issuer_->issuer_url(), "zinthctl", std::nullopt, std::nullopt};
        write_config("currentContext: dev\ncontexts:\n  dev:\n    server: " + *context_.server +
                     "\n    oidc:\n      issuer: " + context_.oidc->issuer +
                     "\n      clientId: zinthctl\n");
    }
    void TearDown() override {
        issuer_->stop();
        TempHome::TearDown();
    }

    std::unique_ptr<oidc_issuer::Issuer> issuer_;
    ContextConfig context_;
    http::Client client_;
};

// Each note of a failed source is one write: two commands sharing standard error must not
// interleave their lines.
TEST_F(TokenResolution, EachNoteOfAFailedSourceIsWrittenWhole) {
    issuer_->set_option("reject-refresh", "true");
    // The access token expired in 2020, so a refresh is tried, which the issuer has just been told
    // to reject.
    write_file(credentials_dir() / "dev",
               "accessToken: old\nrefreshToken: spent\nexpiresAt: 2020-01-01T00:00:00+00:00\n");
    // Keeps each write as a separate piece; a plain string stream would hide where one ended.
    zinth_test::PieceStream err;
    auto token = zinthctl::auth::resolve_token(
        std::nullopt, "dev", context_,
        zinthctl::fixed_environment({{"ZINTHCTL_CLIENT_SECRET", "wrong"}}), client_, err);
    ASSERT_FALSE(token);
    EXPECT_EQ(token.error().text(), "not logged in. Run `zinthctl login` or set --token");
    const std::vector<std::string>& pieces = err.pieces();
    // Must stop the test on a mismatch, since the pieces are indexed below.
    ASSERT_EQ(pieces.size(), 3u) << err.str();
    EXPECT_TRUE(pieces[0].starts_with("Token refresh failed: token refresh failed: ")) << pieces[0];
    EXPECT_EQ(pieces[1], "Stored token expired. Run `zinthctl login` to re-authenticate.\n");
    EXPECT_TRUE(pieces[2].starts_with(
        "Client credentials auth failed: client credentials token exchange failed: "))
        << pieces[2];
    for (const std::string& piece : pieces) {
        EXPECT_TRUE(piece.ends_with("\n")) << piece;
        // The first newline is also the last character, so each piece is exactly one line.
        EXPECT_EQ(piece.find('\n'), piece.size() - 1) << piece;
    }
}

}  // namespace
