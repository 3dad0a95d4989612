/*
 * Runs the device sign-in flow against an HTTP issuer started inside the test process, and checks
 * what the flow prints, what it sends, how long it waits and which error text it ends with. A
 * typical test sets switches on the issuer, calls run() and then looks at the result, the issuer's
 * request log, the captured output or the recorded pauses. Time is faked, so a ten-minute deadline
 * passes without real waiting. Switches, log, output and clock carry over between runs inside one
 * test, which is why repeated runs compare cumulative counts or clear the pauses first.
 */
#include "zinthctl/auth/device_flow.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include "oidc_client/token_client.hpp"
#include "oidc_issuer/issuer.hpp"

namespace {

using namespace std::chrono;

// A clock that moves only when the flow sleeps; records each pause.
struct FakeTime {
    steady_clock::time_point now = steady_clock::time_point(hours(1));
    std::vector<int64_t> pauses;
    // Both callbacks keep a pointer to this object, so it must stay alive and in place while a
    // flow uses the clock; the fixture holds it as a member for that reason.
    zinthctl::auth::FlowClock clock() {
        zinthctl::auth::FlowClock c;
        c.now = [this] { return now; };
        c.sleep = [this](seconds pause) {
            pauses.push_back(pause.count());
            now += pause;
        };
        return c;
    }
};

class DeviceFlow : public ::testing::Test {
  protected:
    // Scopes are left unset here, so a run asks for the default ones. With auto-approve on, a run
    // succeeds unless the test turns it off or asks for a failure.
    void SetUp() override {
        issuer_ = std::make_unique<oidc_issuer::Issuer>(oidc_issuer::Options{});
        ASSERT_TRUE(issuer_->bind());
        issuer_->start();
        oidc_.issuer = issuer_->issuer_url();
        oidc_.client_id = "zinthctl";
        set("auto-approve", "true");
    }
    void TearDown() override { issuer_->stop(); }

    void set(const std::string& name, const std::string& value) {
        issuer_->set_option(name, value);
    }
    // Each call makes a new FlowClock over the same time_, so a second run continues from where
    // the first left the clock and appends to the same pauses and out_.
    auto run() {
        return zinthctl::auth::device_authorization_flow(oidc_, client_, out_, time_.clock());
    }
    // An unexpected success is recorded as a test failure and gives an empty string, because
    // error() must not be called on a result that holds a value.
    std::string error_of(const auto& result) {
        EXPECT_FALSE(result);
        return result ? "" : result.error().text();
    }
    // Counts over the whole log since SetUp, not over the latest run; the bool from ends_with adds
    // 0 or 1.
    size_t requests_to(std::string_view path_end) {
        size_t n = 0;
        for (const auto& r : issuer_->log()) n += r.path().ends_with(path_end);
        return n;
    }

    std::unique_ptr<oidc_issuer::Issuer> issuer_;
    zinthctl_config::OidcConfig oidc_;
    std::ostringstream out_;
    http::Client client_;
    FakeTime time_;
};

TEST_F(DeviceFlow, SignsInAfterPendingAndSlowDownAnswers) {
    set("interval", "5");
    set("pending", "2");
    set("slow-down", "2");
    auto answer = run();
    ASSERT_TRUE(answer) << answer.error().text();
    // The flow waits before its first poll. Polls one and two are answered pending and keep the
    // interval at 5; polls three and four are answered slow-down, each adding 5 seconds, so the
    // next waits are 10 and 15, and the fifth poll gets the tokens.
    EXPECT_EQ(time_.pauses, (std::vector<int64_t>{5, 5, 5, 10, 15}));
    EXPECT_TRUE(answer->refresh_token.has_value());
    EXPECT_EQ(answer->expires_in, 3600u);
    std::string code = issuer_->last_user_code();
    EXPECT_EQ(out_.str(), "Visit " + oidc_.issuer + "/device?user_code=" + code +
                              " and enter code: " + code + "\nWaiting for authentication...\n");
    auto log = issuer_->log();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0].path(), "/realms/test/.well-known/openid-configuration");
    EXPECT_EQ(log[1].body, "client_id=zinthctl&scope=openid+organization%3A*");
    EXPECT_TRUE(
        log[2].body.starts_with("grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code&"
                                "client_id=zinthctl&device_code=device-"));
    EXPECT_EQ(log[2].header("Authorization"), "");
}

TEST_F(DeviceFlow, AnIntervalOfZeroStillWaitsASecondBetweenPolls) {
    set("interval", "0");
    set("pending", "3");
    ASSERT_TRUE(run());
    // Three pending answers and the final success make four polls, each after a pause raised from
    // 0 to 1 second; without that minimum the loop would poll with no delay.
    EXPECT_EQ(time_.pauses, (std::vector<int64_t>{1, 1, 1, 1}));
    EXPECT_EQ(requests_to("/token"), 4u);
}

TEST_F(DeviceFlow, AnHttpsIssuerMustNotHandOutHttpEndpoints) {
    // Checked on the text before anything is sent to the endpoints.
    EXPECT_FALSE(oidc_client::check_discovered_endpoint("https://id.example/r", "token_endpoint",
                                                        "http://u:p@id.example/t"));
    // The refusal quotes the endpoint without its "u:p@" part, so a password in the URL does not
    // reach the terminal.
    EXPECT_EQ(oidc_client::check_discovered_endpoint("https://id.example/r", "token_endpoint",
                                                     "http://u:p@id.example/t")
                  .error(),
              "refusing token_endpoint http://id.example/t: plain http from an https issuer");
    // A different host is accepted as long as the scheme stays https; the rule is about losing
    // encryption, not about the origin.
    EXPECT_TRUE(oidc_client::check_discovered_endpoint("https://id.example/r", "token_endpoint",
                                                       "https://other.example/t"));
    // An issuer that is itself plain http may name http endpoints, which the other tests here
    // depend on.
    EXPECT_TRUE(oidc_client::check_discovered_endpoint("http://127.0.0.1:1/r", "token_endpoint",
                                                       "http://127.0.0.1:1/t"));
}

TEST_F(DeviceFlow, IssuerTextsAreShownEscaped) {
    set("user-code", "AB\x1b[2J");
    set("verification-uri", "https://x/\xc2\x9b");
    ASSERT_TRUE(run());
    EXPECT_EQ(
        out_.str(),
        "Visit https://x/\\u{9b} and enter code: AB\\u{1b}[2J\nWaiting for authentication...\n");
}

TEST_F(DeviceFlow, ScopesOfTheContextAndAnIssuerWithTrailingSlashes) {
    oidc_.issuer += "//";
    // An explicitly empty list sends an empty scope instead of falling back to the default scopes;
    // several scopes are joined by a space, form-encoded as "+".
    for (auto [scopes, body] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{}, "client_id=zinthctl&scope="},
             {{"openid", "profile"}, "client_id=zinthctl&scope=openid+profile"}}) {
        oidc_.scopes = scopes;
        ASSERT_TRUE(run());
        auto log = issuer_->log();
        // Counted from the end because the log grows with each run: an approved run adds
        // discovery, device request and one poll, in that order. The path also shows that the
        // extra slashes were dropped.
        EXPECT_EQ(log[log.size() - 3].path(), "/realms/test/.well-known/openid-configuration");
        EXPECT_EQ(log[log.size() - 2].body, body);
    }
}

TEST_F(DeviceFlow, TheDeadlineEndsPolling) {
    set("auto-approve", "false");
    set("interval", "5");
    set("device-expires-in", "12");
    EXPECT_EQ(error_of(run()), "device code expired (timeout). Please try again.");
    // The last pause is cut to what remains of the lifetime, 12 - 5 - 5 = 2 seconds. The deadline
    // is then reached, so no third poll follows.
    EXPECT_EQ(time_.pauses, (std::vector<int64_t>{5, 5, 2}));
    EXPECT_EQ(requests_to("/token"), 2u);

    set("device-expires-in", "0");
    EXPECT_EQ(error_of(run()), "device code expired (timeout). Please try again.");
    EXPECT_EQ(requests_to("/token"), 2u);  // no poll at all
}

TEST_F(DeviceFlow, ALifetimeThatIsNoWholeNumberMeansTheDefault) {
    set("auto-approve", "false");
    set("interval", "60");
    // A negative number, a fraction, a quoted number and "none" all have to give the default
    // lifetime of 600 seconds instead of an error or an immediate timeout.
    for (std::string lifetime : {"-5", "2.5", "\"30\"", "none"}) {
        time_.pauses.clear();
        set("device-expires-in", lifetime);
        EXPECT_EQ(error_of(run()), "device code expired (timeout). Please try again.") << lifetime;
        int64_t waited = 0;
        for (int64_t pause : time_.pauses) waited += pause;
        EXPECT_EQ(waited, 600) << lifetime;
    }
}

TEST_F(DeviceFlow, PollAnswersThatEndTheFlow) {
    struct Case {
        std::string error, description, message;
    };
    // The first two codes have fixed messages of their own. Other codes are shown as received,
    // followed by the description, or by "unknown error" when that is empty.
    for (const Case& c :
         std::vector<Case>{{"access_denied", "", "access denied by user."},
                           {"expired_token", "", "device code expired. Please try again."},
                           {"invalid_grant", "", "invalid_grant \u2014 unknown error"},
                           {"server_error", "try later", "server_error \u2014 try later"}}) {
        set("poll-error", c.error);
        set("poll-error-description", c.description);
        EXPECT_EQ(error_of(run()), c.message);
    }
}

// When the server's text repeats the device code literally, only the code is cut out and the rest
// stays readable. When it comes back in escaped form, the whole text is withheld.
TEST_F(DeviceFlow, AnIssuerEchoingTheDeviceCodeNeverShowsIt) {
    const std::string grant = "grant_type=urn:ietf:params:oauth:grant-type:device_code";
    struct Case {
        std::string echo, message;
    };
    for (const Case& c : std::vector<Case>{
             {"plain",
              "server_error \u2014 try later (sent client_id=zinthctl "
              "device_code=[redacted] " +
                  grant + ")"},
             {"escaped",
              "server_error \u2014 [withheld: the server's text repeats a secret of the request]"},
         }) {
        set("echo", c.echo);
        set("poll-error", "server_error");
        set("poll-error-description", "try later");
        EXPECT_EQ(error_of(run()), c.message) << c.echo;
    }
}

TEST_F(DeviceFlow, BrokenDiscoveryAndDeviceAnswers) {
    // Only the prefix is compared, since what follows is detail from the parser or the network
    // layer.
    auto starts = [](const std::string& text, const std::string& prefix) {
        return text.starts_with(prefix);
    };
    set("discovery-omit", "device_authorization_endpoint");
    EXPECT_EQ(
        error_of(run()),
        "OIDC issuer does not support device authorization (no device_authorization_endpoint)");
    set("discovery-omit", "token_endpoint");
    EXPECT_EQ(error_of(run()), "OIDC discovery missing token_endpoint");
    set("discovery-omit", "");
    set("break", "discovery");
    EXPECT_PRED2(starts, error_of(run()), "invalid OIDC discovery response: ");
    set("break", "device");
    EXPECT_PRED2(starts, error_of(run()), "invalid device authorization response: ");
    set("break", "token");
    EXPECT_PRED2(starts, error_of(run()), "invalid token response: ");
    set("break", "");
    oidc_.client_id = "someone-else";  // the issuer answers 401 with a JSON error body
    EXPECT_EQ(error_of(run()), "invalid_client \u2014 unknown client");

    // An address where nothing should be listening and a text that is no URL at all end with the
    // same prefix, so both count as failing to reach the issuer.
    oidc_.issuer = "http://127.0.0.1:1/realms/test";
    EXPECT_PRED2(starts, error_of(run()), "failed to reach OIDC issuer: ");
    oidc_.issuer = "not a url";
    EXPECT_PRED2(starts, error_of(run()), "failed to reach OIDC issuer: ");
}

// A 307 asks the client to repeat the POST with the same body, which for a poll includes the
// device code. The flow must stop with an error, and the empty count for "/sink" proves that
// nothing was sent on.
TEST_F(DeviceFlow, RedirectedPostsAreNotFollowed) {
    set("redirect", "device");
    EXPECT_TRUE(error_of(run()).starts_with(
        "device authorization request failed: 307 redirect to another origin (http://localhost:"));
    set("redirect", "token");
    EXPECT_TRUE(error_of(run()).starts_with(
        "token poll failed: 307 redirect to another origin (http://localhost:"));
    EXPECT_EQ(requests_to("/sink"), 0u);
}

TEST_F(DeviceFlow, HugeLifetimesAndIntervalsSaturate) {
    std::string max = std::to_string(std::numeric_limits<uint64_t>::max());
    set("interval", max);
    set("device-expires-in", max);
    set("slow-down", "1");
    auto answer = run();
    ASSERT_TRUE(answer) << answer.error().text();
    ASSERT_EQ(time_.pauses.size(), 2u);
    EXPECT_GT(time_.pauses[0], 0);
    // Wrapping arithmetic would turn the maximum plus 5 into 4 and make the second pause short.
    EXPECT_EQ(time_.pauses[0], time_.pauses[1]);  // interval + 5 saturated, the wait bounded
}

}  // namespace
