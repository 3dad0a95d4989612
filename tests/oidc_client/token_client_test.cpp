#include "oidc_client/token_client.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "standin/server_thread.hpp"

#include "oidc_issuer/issuer.hpp"

namespace {

using oidc_client::AuthError;
using oidc_client::OAuthConfig;

struct Answer {
    int status = 200;
    std::string content_type = "application/json";
    std::string body;
};

struct Received {
    std::string path, authorization, accept, body;
};

// A scripted issuer: a fixed discovery answer and a fixed token answer, recording requests.
class ScriptedIssuer {
  public:
    ScriptedIssuer() {
        server_.Get(R"(/realm/\.well-known/openid-configuration)",
                    [this](const httplib::Request& req, httplib::Response& res) {
                        reply(req, res, discovery);
                    });
        auto token_answer = [this](const httplib::Request& req, httplib::Response& res) {
            reply(req, res, token);
        };
        server_.Post("/token", token_answer);
        server_.Get("/token", token_answer);
        // /moved/<status> points at /token: a 307 or 308 on another origin, else on this one.
        server_.Post(
            R"(/moved/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
                record(req);
                res.status = std::stoi(req.matches[1]);
                const bool keeps_method = res.status == 307 || res.status == 308;
                res.set_header("Location",
                               "http://" + std::string(keeps_method ? "localhost" : "127.0.0.1") +
                                   ":" + std::to_string(runner_.port()) + "/token");
            });
        runner_.start();
        discovery.body = R"({"token_endpoint":")" + url("/token") + "\"}";
    }
    std::string url(std::string_view path) const {
        return "http://127.0.0.1:" + std::to_string(runner_.port()) + std::string(path);
    }
    std::vector<Received> received() {
        std::lock_guard lock(mutex_);
        return received_;
    }
    OAuthConfig config(std::optional<std::string> secret = std::nullopt) const {
        OAuthConfig c;
        c.client_id = "zinthctl";
        c.issuer = url("/realm");
        c.client_secret = std::move(secret);
        return c;
    }

    Answer discovery;
    Answer token;

  private:
    void record(const httplib::Request& req) {
        std::lock_guard lock(mutex_);
        received_.push_back({req.path, req.get_header_value("Authorization"),
                             req.get_header_value("Accept"), req.body});
    }
    void reply(const httplib::Request& req, httplib::Response& res, const Answer& answer) {
        record(req);
        res.status = answer.status;
        res.set_content(answer.body, answer.content_type);
    }

    httplib::Server server_;
    std::mutex mutex_;
    std::vector<Received> received_;
    // Last, so that the server stops before the members its handlers use go away.
    standin::ServerThread runner_{server_};
};

TEST(AuthError, DisplayTexts) {
    EXPECT_EQ(AuthError::token_fetch("Request failed").display(),
              "Failed fetching token: Request failed");
    EXPECT_EQ(AuthError::other("plain").display(), "plain");
    EXPECT_EQ(AuthError::discovery("x").display(), "OIDC discovery failed: x");
    EXPECT_EQ(AuthError::no_token_endpoint().display(),
              "No token endpoint configured: set token_endpoint, issuer, or authorize_endpoint");
}

TEST(Discovery, IssuerTrailingSlashesLeaveExactlyOne) {
    ScriptedIssuer issuer;
    http::Client client;
    for (std::string suffix : {"", "/", "//"}) {
        auto endpoint = oidc_client::discover_token_endpoint(issuer.url("/realm") + suffix, client);
        ASSERT_TRUE(endpoint) << endpoint.error().display();
        EXPECT_EQ(*endpoint, issuer.url("/token"));
    }
    for (const Received& r : issuer.received())
        EXPECT_EQ(r.path, "/realm/.well-known/openid-configuration");
    EXPECT_EQ(issuer.received().size(), 3u);
}

TEST(Discovery, AnswersAndTheirErrors) {
    ScriptedIssuer issuer;
    http::Client client;
    std::string url = issuer.url("/realm/.well-known/openid-configuration");
    // The status is not examined.
    issuer.discovery = {404, "application/json", R"({"token_endpoint":""})"};
    EXPECT_EQ(oidc_client::discover_token_endpoint(issuer.url("/realm"), client), "");
    for (std::string body : {R"({"token_endpoint":5})", R"({"token_endpoint":null})", "[]", "{}"}) {
        issuer.discovery = {200, "application/json", body};
        auto result = oidc_client::discover_token_endpoint(issuer.url("/realm"), client);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().display(),
                  "OIDC discovery failed: OIDC discovery document missing 'token_endpoint' field");
    }
    issuer.discovery = {404, "text/html", "<html>"};
    auto not_json = oidc_client::discover_token_endpoint(issuer.url("/realm"), client);
    ASSERT_FALSE(not_json);
    EXPECT_TRUE(not_json.error().display().starts_with(
        "OIDC discovery failed: invalid OIDC discovery response from " + url + ": "))
        << not_json.error().display();
    auto unreachable = oidc_client::discover_token_endpoint("http://127.0.0.1:1/realm", client);
    ASSERT_FALSE(unreachable);
    EXPECT_TRUE(unreachable.error().display().starts_with(
        "OIDC discovery failed: failed to reach OIDC issuer at "
        "http://127.0.0.1:1/realm/.well-known/openid-configuration: "));
}

// An issuer that sends its answer a byte at a time, never slowly enough for the transfer to
// stall, is given up on at the request's limit (ISSUER_REQUEST_TIMEOUT unless told): a token
// refresh holds the configuration folder's lock meanwhile. The answer would end, as blank
// space, well after the limit. Over a connection kept from an earlier request (discovery, say)
// as over a new one, that is the request's time-out.
TEST(IssuerRequests, AnIssuerThatTricklesItsAnswerIsGivenUpAtTheLimit) {
    constexpr auto PAUSE = std::chrono::milliseconds(50);
    constexpr auto LIMIT = std::chrono::milliseconds(500);
    constexpr size_t BYTES = 4 * LIMIT / PAUSE;
    httplib::Server server;
    std::atomic<bool> stopping{false};
    server.Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider(
            "application/json", [&, sent = size_t(0)](size_t, httplib::DataSink& sink) mutable {
                if (stopping || sent == BYTES) {
                    sink.done();
                    return true;
                }
                std::this_thread::sleep_for(PAUSE);
                ++sent;
                return sink.write(" ", 1);
            });
    });
    server.Get("/quick", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{}", "application/json");
    });
    standin::ServerThread runner{server};
    runner.start();
    const std::string base = "http://127.0.0.1:" + std::to_string(runner.port());
    for (const bool kept : {false, true}) {
        stopping = false;
        http::Client client;
        if (kept) {
            ASSERT_TRUE(oidc_client::get(client, base + "/quick", LIMIT));
        }
        auto response = oidc_client::get(client, base + "/slow", LIMIT);
        stopping = true;
        ASSERT_FALSE(response) << kept;
        EXPECT_EQ(response.error().kind, http::HttpError::Kind::Timeout)
            << kept << ": " << response.error().message;
        EXPECT_TRUE(response.error().message.starts_with("Operation timed out after "))
            << kept << ": " << response.error().message;
    }
}

TEST(TokenEndpoint, FirstSourceWins) {
    ScriptedIssuer issuer;
    http::Client client;
    OAuthConfig config;
    EXPECT_EQ(oidc_client::resolve_token_endpoint(config, client).error().kind(),
              AuthError::Kind::NoTokenEndpoint);
    config.authorize_endpoint = "https://authorize.example/";
    EXPECT_EQ(oidc_client::resolve_token_endpoint(config, client), "https://authorize.example/");
    config.issuer = issuer.url("/realm");
    EXPECT_EQ(oidc_client::resolve_token_endpoint(config, client), issuer.url("/token"));
    config.token_endpoint = "https://given.example/token";
    EXPECT_EQ(oidc_client::resolve_token_endpoint(config, client), "https://given.example/token");
    // A failed discovery does not fall through to the authorize endpoint.
    config.token_endpoint.reset();
    config.issuer = "http://127.0.0.1:1/realm";
    EXPECT_EQ(oidc_client::resolve_token_endpoint(config, client).error().kind(),
              AuthError::Kind::Discovery);
}

TEST(Grants, RefreshSendsClientIdInTheBodyAndNeverAScope) {
    ScriptedIssuer issuer;
    issuer.token.body =
        R"({"access_token":"A","token_type":"Bearer","expires_in":60,"refresh_token":"R2"})";
    http::Client client;
    OAuthConfig config = issuer.config();
    config.scopes = std::vector<std::string>{"openid", "profile"};
    auto granted = oidc_client::refresh_token(config, client, "old refresh&=");
    ASSERT_TRUE(granted) << granted.error().display();
    EXPECT_EQ(granted->access_token, "A");
    EXPECT_EQ(granted->refresh_token, "R2");
    EXPECT_EQ(granted->expires_in, 60u);
    auto sent = issuer.received().back();
    EXPECT_EQ(sent.body,
              "grant_type=refresh_token&refresh_token=old+refresh%26%3D&client_id=zinthctl");
    EXPECT_EQ(sent.authorization, "");
    EXPECT_EQ(sent.accept, "application/json");
}

TEST(Grants, ClientCredentialsAuthenticatesWithBasicAndJoinsScopes) {
    ScriptedIssuer issuer;
    issuer.token.body = R"({"access_token":"A","token_type":"bearer"})";
    http::Client client;
    struct Case {
        std::optional<std::vector<std::string>> scopes;
        std::string body;
    };
    for (const Case& c :
         std::vector<Case>{{std::nullopt, "grant_type=client_credentials"},
                           {std::vector<std::string>{}, "grant_type=client_credentials"},
                           {std::vector<std::string>{"a", "b:c"},
                            "grant_type=client_credentials&scope=a+b%3Ac"}}) {
        OAuthConfig config = issuer.config("s3cret");
        config.scopes = c.scopes;
        auto granted = oidc_client::client_credentials_token(config, client);
        ASSERT_TRUE(granted) << granted.error().display();
        EXPECT_EQ(granted->refresh_token, std::nullopt);
        EXPECT_EQ(granted->expires_in, std::nullopt);
        EXPECT_EQ(issuer.received().back().body, c.body);
        EXPECT_EQ(issuer.received().back().authorization,
                  "Basic emludGhjdGw6czNjcmV0");  // zinthctl:s3cret
    }
    // Id and secret are form-urlencoded before they are joined: "a%3Ab%25:s%3A%25+x".
    OAuthConfig odd = issuer.config("s:% x");
    odd.client_id = "a:b%";
    ASSERT_TRUE(oidc_client::client_credentials_token(odd, client));
    EXPECT_EQ(issuer.received().back().authorization, "Basic YSUzQWIlMjU6cyUzQSUyNSt4");
}

TEST(Grants, TokenEndpointAnswers) {
    struct Case {
        Answer answer;
        std::string error;  // empty: success
    };
    std::string fetch = "Failed fetching token: ";
    std::vector<Case> cases{
        {{200, "Application/JSON; charset=utf-8", R"({"access_token":"A","token_type":"Bearer"})"},
         ""},
        {{200, "text/html", R"({"access_token":"A","token_type":"Bearer"})"},
         fetch + "Other error: unexpected response Content-Type: text/html, should be "
                 "`application/json`"},
        {{200, "application/json", ""}, fetch + "Other error: server returned empty response body"},
        {{200, "application/json", R"({"access_token":"A"})"},
         fetch + "Failed to parse server response"},
        {{200, "application/json", R"({"access_token":"A","token_type":"B","expires_in":-1})"},
         fetch + "Failed to parse server response"},
        {{200, "application/json", "not json"}, fetch + "Failed to parse server response"},
        // Members that are there must have their type; null is absent.
        {{200, "application/json",
          R"({"access_token":"A","token_type":"B","expires_in":null,"scope":null})"},
         ""},
        {{200, "application/json", R"({"access_token":"A","token_type":"B","refresh_token":5})"},
         fetch + "Failed to parse server response"},
        {{200, "application/json", R"({"access_token":"A","token_type":"B","expires_in":1.5})"},
         fetch + "Failed to parse server response"},
        // Only one object with each member once is an answer.
        {{200, "application/json", R"({"access_token":"A","token_type":"B","access_token":"C"})"},
         fetch + "Failed to parse server response"},
        {{200, "application/json", R"({"access_token":"A","token_type":"B","x":1,"x":2})"},
         fetch + "Failed to parse server response"},
        {{200, "application/json", R"(["A","B"])"}, fetch + "Failed to parse server response"},
        {{400, "application/json", R"({"error":"e","error_description":3})"},
         fetch + "Failed to parse server response"},
        {{400, "application/json", R"({"error":null})"}, fetch + "Failed to parse server response"},
        {{400, "application/json", R"({"error":"e","error_uri":null})"},
         fetch + "Server returned error response: e"},
        {{400, "application/json", ""},
         fetch + "Other error: server returned empty error response"},
        {{400, "application/json", R"({"error":"invalid_grant"})"},
         fetch + "Server returned error response: invalid_grant"},
        {{401, "application/json",
          R"({"error":"invalid_client","error_description":"bad","error_uri":"https://e/x"})"},
         fetch + "Server returned error response: invalid_client: bad (see https://e/x)"},
        {{500, "text/html", "<html>oops</html>"}, fetch + "Failed to parse server response"},
        // A token goes into a header and a file line: a control character makes it unusable.
        {{200, "application/json", R"({"access_token":"A\nX: 1","token_type":"B"})"},
         fetch + "invalid token response: access_token holds a control character"},
        {{200, "application/json", R"({"access_token":"A\tB","token_type":"B"})"},
         fetch + "invalid token response: access_token holds a control character"},
        {{200, "application/json", R"({"access_token":"A\u007f","token_type":"B"})"},
         fetch + "invalid token response: access_token holds a control character"},
        {{200, "application/json",
          R"({"access_token":"A","token_type":"B","refresh_token":"R\r\n"})"},
         fetch + "invalid token response: refresh_token holds a control character"},
        {{200, "application/json",
          R"({"access_token":"A","token_type":"B","refresh_token":"R\u0000"})"},
         fetch + "invalid token response: refresh_token holds a control character"},
    };
    ScriptedIssuer issuer;
    http::Client client;
    for (const Case& c : cases) {
        issuer.token = c.answer;
        auto granted = oidc_client::refresh_token(issuer.config(), client, "R");
        if (c.error.empty()) {
            ASSERT_TRUE(granted) << c.answer.body << " " << granted.error().display();
            EXPECT_EQ(granted->access_token, "A");
        } else {
            ASSERT_FALSE(granted) << c.answer.body;
            EXPECT_EQ(granted.error().display(), c.error);
        }
    }
}

TEST(Grants, FailuresBeforeAndDuringTheRequest) {
    ScriptedIssuer issuer;
    http::Client client;
    issuer.discovery.body = R"({"token_endpoint":"::not a url"})";
    auto invalid = oidc_client::refresh_token(issuer.config(), client, "R");
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().kind(), AuthError::Kind::Other);
    EXPECT_TRUE(invalid.error().display().starts_with("Token endpoint URL is invalid: "));

    issuer.discovery.body = R"({"token_endpoint":"http://127.0.0.1:1/token"})";
    auto unreachable = oidc_client::client_credentials_token(issuer.config("s"), client);
    ASSERT_FALSE(unreachable);
    EXPECT_EQ(unreachable.error().display(), "Failed fetching token: Request failed");
}

TEST(Grants, AnIssuerEchoingTheRequestNeverShowsItsSecrets) {
    // The client secret, its Basic credentials and the refresh token, echoed as sent or in
    // another escape: each is replaced where it stands, or the issuer's text withheld.
    const std::string fetch = "Failed fetching token: Server returned error response: ";
    const std::string withheld = "[withheld: the server's text repeats a secret of the request]";
    struct Case {
        bool refresh;  // else client credentials
        Answer answer;
        std::string error;
    };
    auto described = [](const std::string& description) {
        return Answer{400, "application/json",
                      R"({"error":"invalid_grant","error_description":")" + description + "\"}"};
    };
    const std::vector<Case> cases{
        {true, described("unknown refresh token rt-9f8e7d"),
         fetch + "invalid_grant: unknown refresh token [redacted]"},
        {true, described(R"(unknown refresh token rt\\u002d9f8e7d)"),
         fetch + "invalid_grant: " + withheld},
        {true, described(R"(grant_type=refresh_token&refresh_token=rt%2D9f8e7d)"),
         fetch + "invalid_grant: " + withheld},
        {true, described("client zinthctl:cs-0451 may not refresh rt-9f8e7d"),
         fetch + "invalid_grant: client zinthctl:[redacted] may not refresh [redacted]"},
        {false, described("bad secret cs-0451"), fetch + "invalid_grant: bad secret [redacted]"},
        {false, described(R"(bad secret cs\\u002D0451)"), fetch + "invalid_grant: " + withheld},
        {false, described("Authorization: Basic emludGhjdGw6Y3MtMDQ1MQ=="),
         fetch + "invalid_grant: Authorization: Basic [redacted]"},
        {false, {401, "application/json", R"({"error":"cs-0451"})"}, fetch + "[redacted]"},
        {false,
         {401, "application/json",
          R"({"error":"invalid_client","error_uri":"https://e/?s=cs-0451"})"},
         fetch + "invalid_client (see https://e/?s=[redacted])"},
        {false,
         {200, "text/plain; echo=cs-0451", "x"},
         "Failed fetching token: Other error: unexpected response Content-Type: text/plain; "
         "echo=[redacted], should be `application/json`"},
    };
    ScriptedIssuer issuer;
    http::Client client;
    for (const Case& c : cases) {
        issuer.token = c.answer;
        auto granted =
            c.refresh ? oidc_client::refresh_token(issuer.config("cs-0451"), client, "rt-9f8e7d")
                      : oidc_client::client_credentials_token(issuer.config("cs-0451"), client);
        ASSERT_FALSE(granted) << c.answer.body;
        EXPECT_EQ(granted.error().display(), c.error) << c.answer.body;
    }
}

// A 307 to another origin would take the form there; a 301 or 302 would ask for the token
// with a GET, which grants nothing the issuer was asked for.
TEST(Grants, ARedirectedTokenRequestIsNotFollowed) {
    for (const std::string status : {"307", "301", "302"}) {
        ScriptedIssuer issuer;
        issuer.discovery.body = R"({"token_endpoint":")" + issuer.url("/moved/" + status) + "\"}";
        issuer.token.body = R"({"access_token":"A","token_type":"Bearer"})";
        http::Client client;
        auto granted = oidc_client::client_credentials_token(issuer.config("s3cret"), client);
        ASSERT_FALSE(granted) << status;
        EXPECT_EQ(granted.error().display(), "Failed fetching token: Request failed") << status;
        auto received = issuer.received();
        ASSERT_EQ(received.size(), 2u) << status;  // discovery and the one POST
        EXPECT_EQ(received[1].path, "/moved/" + status);
    }
}

TEST(Grants, AgainstTheStandInIssuer) {
    oidc_issuer::Issuer issuer(oidc_issuer::Options{});
    ASSERT_TRUE(issuer.bind());
    issuer.start();
    http::Client client;
    OAuthConfig config;
    config.client_id = "zinthctl";
    config.issuer = issuer.issuer_url();
    config.client_secret = "wrong";
    auto refused = oidc_client::client_credentials_token(config, client);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(),
              "Failed fetching token: Server returned error response: invalid_client: Invalid "
              "client credentials");
    config.client_secret = "machine-secret";
    auto granted = oidc_client::client_credentials_token(config, client);
    ASSERT_TRUE(granted) << granted.error().display();
    EXPECT_EQ(granted->expires_in, 3600u);
    config.client_secret.reset();
    auto unknown = oidc_client::refresh_token(config, client, "never-issued");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().display(),
              "Failed fetching token: Server returned error response: invalid_grant: Token is not "
              "active");
    issuer.stop();
}

}  // namespace
