#include "http/client.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <thread>

#include "standin/server_thread.hpp"

namespace {

struct Seen {
    std::string method, path, authorization, content_type, custom, body;
};

// An HTTP server on 127.0.0.1 that records what it receives.
class LocalServer {
  public:
    LocalServer() {
        auto record = [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            seen_.push_back({req.method, req.path, req.get_header_value("Authorization"),
                             req.get_header_value("Content-Type"), req.get_header_value("X-Custom"),
                             req.body});
            res.set_header("X-Answer", "42");
            res.set_content("hello " + req.method, "text/plain");
        };
        server_.Get("/echo", record);
        server_.Post("/echo", record);
        server_.Put("/echo", record);
        server_.Delete("/echo", record);
        server_.Patch("/echo", record);
        server_.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            res.set_content("late", "text/plain");
        });
        auto redirect = [this](const httplib::Request& req, httplib::Response& res) {
            res.status = 307;
            res.set_header("Location", req.get_param_value("to"));
        };
        server_.Get("/redirect", redirect);
        server_.Post("/redirect", redirect);
        runner_.start();
    }
    std::string url(std::string_view host, std::string_view path) const {
        return "http://" + std::string(host) + ":" + std::to_string(runner_.port()) +
               std::string(path);
    }
    std::string url(std::string_view path) const { return url("127.0.0.1", path); }
    std::vector<Seen> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }

  private:
    httplib::Server server_;
    std::mutex mutex_;
    std::vector<Seen> seen_;
    // Last, so that the server stops before the members its handlers use go away.
    standin::ServerThread runner_{server_};
};

TEST(HttpClient, GetSendsHeadersAndBearerAndReturnsTheAnswer) {
    LocalServer server;
    http::Client client;
    http::Request request{
        http::Method::Get, server.url("/echo"), {{"X-Custom", "yes"}}, std::nullopt, "tok"};
    auto response = client.send(request);
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "hello GET");
    EXPECT_EQ(response->header("x-answer"), "42");
    EXPECT_EQ(response->header("X-Missing"), std::nullopt);
    auto seen = server.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].authorization, "Bearer tok");
    EXPECT_EQ(seen[0].custom, "yes");
}

TEST(HttpClient, SendsEachMethodWithItsBody) {
    LocalServer server;
    http::Client client;  // one handle serves every request
    ASSERT_TRUE(client.post_form(server.url("/echo"), {{"a b", "c&d=é"}, {"x", ""}}));
    ASSERT_TRUE(client.post_json(server.url("/echo"), R"({"k":1})"));
    ASSERT_TRUE(
        client.send({http::Method::Put, server.url("/echo"), {}, "put-body", std::nullopt}));
    ASSERT_TRUE(
        client.send({http::Method::Delete, server.url("/echo"), {}, std::nullopt, std::nullopt}));
    auto seen = server.seen();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].content_type, "application/x-www-form-urlencoded");
    EXPECT_EQ(seen[0].body, "a+b=c%26d%3D%C3%A9&x=");
    EXPECT_EQ(seen[1].content_type, "application/json");
    EXPECT_EQ(seen[1].body, R"({"k":1})");
    EXPECT_EQ(seen[2].method, "PUT");
    EXPECT_EQ(seen[2].body, "put-body");
    EXPECT_EQ(seen[3].method, "DELETE");
}

TEST(HttpClient, SendsPatchWithItsBody) {
    LocalServer server;
    http::Client client;
    auto response = client.send({http::Method::Patch,
                                 server.url("/echo"),
                                 {{"Content-Type", "application/json"}},
                                 R"({"active":false})",
                                 "tok"});
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->body, "hello PATCH");
    auto seen = server.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "PATCH");
    EXPECT_EQ(seen[0].body, R"({"active":false})");
    EXPECT_EQ(seen[0].authorization, "Bearer tok");
}

TEST(HttpClient, ARequestsOwnLimitHoldsWhenTighterThanTheClients) {
    LocalServer server;
    http::Client client;  // no limit of its own
    http::Request request{http::Method::Get, server.url("/slow"), {},
                          std::nullopt,      std::nullopt,        std::chrono::milliseconds(100)};
    auto response = client.send(request);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, http::HttpError::Kind::Timeout);
}

TEST(HttpClient, RefusesControlCharactersInHeaderValuesWithoutSending) {
    LocalServer server;
    http::Client client;
    for (const std::string& bad :
         std::vector<std::string>{"a\r\nInjected: 1", std::string("a\0b", 3), "a\x7f"}) {
        auto response = client.get(server.url("/echo"), {{"X-Custom", bad}});
        ASSERT_FALSE(response);
        EXPECT_EQ(response.error().kind, http::HttpError::Kind::Other);
        EXPECT_EQ(response.error().message, "invalid value for header X-Custom");
    }
    auto bearer =
        client.send({http::Method::Get, server.url("/echo"), {}, std::nullopt, "tok\nX: y"});
    ASSERT_FALSE(bearer);
    EXPECT_EQ(bearer.error().message.find("tok"), std::string::npos);
    EXPECT_TRUE(server.seen().empty());
}

TEST(HttpClient, TellsConnectFailureFromTimeOut) {
    int closed_port;
    {
        LocalServer gone;
        closed_port = std::stoi(gone.url("").substr(std::string("http://127.0.0.1:").size()));
    }
    http::Client client;
    auto refused = client.get("http://127.0.0.1:" + std::to_string(closed_port) + "/");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, http::HttpError::Kind::Connect);

    LocalServer server;
    http::Client limited(http::ClientOptions{std::chrono::milliseconds(200)});
    auto late = limited.get(server.url("/slow"));
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().kind, http::HttpError::Kind::Timeout);

    auto malformed = client.get("not a url");
    ASSERT_FALSE(malformed);
    EXPECT_EQ(malformed.error().kind, http::HttpError::Kind::Other);
    auto other_scheme = client.get("file:///etc/passwd");
    ASSERT_FALSE(other_scheme);
}

TEST(HttpClient, GetFollowsRedirectsButKeepsTheTokenWithItsOrigin) {
    LocalServer server;
    http::Client client;
    auto same = client.send({http::Method::Get,
                             server.url("/redirect?to=" + server.url("/echo")),
                             {},
                             std::nullopt,
                             "tok"});
    ASSERT_TRUE(same);
    EXPECT_EQ(same->body, "hello GET");
    // "localhost" is another origin than "127.0.0.1", though the same server.
    auto away = client.send({http::Method::Get,
                             server.url("/redirect?to=" + server.url("localhost", "/echo")),
                             {{"Authorization", "Basic c2VjcmV0"}},
                             std::nullopt,
                             "tok"});
    ASSERT_TRUE(away);
    auto seen = server.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].authorization, "Bearer tok");
    EXPECT_EQ(seen[1].authorization, "");
}

TEST(HttpClient, PostNeverFollowsARedirect) {
    LocalServer server;
    http::Client client;
    auto response = client.post_form(server.url("/redirect?to=" + server.url("/echo")),
                                     {{"client_secret", "s3cret"}});
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 307);
    EXPECT_TRUE(server.seen().empty());
}

TEST(HttpText, FormEncodingAndBase64) {
    struct Case {
        std::string in, form, base64;
    };
    for (const Case& c : std::vector<Case>{{"", "", ""},
                                           {"a", "a", "YQ=="},
                                           {"ab", "ab", "YWI="},
                                           {"abc", "abc", "YWJj"},
                                           {"a:b%c d", "a%3Ab%25c+d", "YTpiJWMgZA=="},
                                           {"*-._~+/", "*-._%7E%2B%2F", "Ki0uX34rLw=="}}) {
        EXPECT_EQ(http::form_urlencode(c.in), c.form) << c.in;
        EXPECT_EQ(http::base64_encode(c.in), c.base64) << c.in;
    }
}

TEST(HttpText, OriginsAndUrls) {
    EXPECT_EQ(http::origin_of("https://Example.com/a?b"), "https://example.com:443");
    EXPECT_EQ(http::origin_of("http://127.0.0.1:8080/x"), "http://127.0.0.1:8080");
    EXPECT_EQ(http::origin_of("ftp://example.com/"), std::nullopt);
    EXPECT_NE(http::origin_of("http://localhost:1/"), http::origin_of("http://127.0.0.1:1/"));
    EXPECT_TRUE(http::check_url("https://id.example/token"));
    EXPECT_FALSE(http::check_url(""));
    EXPECT_FALSE(http::check_url("/relative/path"));
}

}  // namespace

namespace hostile {

// A socket on 127.0.0.1 that listens but never accepts: the kernel completes connections
// into its queue, and nothing ever answers them.
class SilentListener {
  public:
    explicit SilentListener(int backlog) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, backlog);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener() { ::close(fd_); }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

TEST(HttpClientBounds, AServerThatNeverAnswersStallsOutWithoutATotalLimit) {
    SilentListener silent(16);
    http::ClientOptions options;
    options.stall_limit = std::chrono::seconds(1);
    http::Client client(options);
    auto response = client.get(silent.url());
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, http::HttpError::Kind::Timeout);
    EXPECT_EQ(response.error().message, "no data received for 1 seconds");
}

TEST(HttpClientBounds, AConnectionThatIsNeverCompletedTimesOut) {
    // With a backlog of 0 the queue fills with the first connection; a second one is left
    // waiting for the handshake to finish.
    SilentListener full(0);
    http::ClientOptions options;
    options.connect_timeout = std::chrono::milliseconds(300);
    options.stall_limit = std::chrono::seconds(1);
    http::Client first(options), second(options);
    (void)first.get(full.url());
    auto response = second.get(full.url());
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, http::HttpError::Kind::Connect);
    EXPECT_EQ(response.error().message, "no connection within 300 ms");
}

class BigAnswers : public ::testing::Test {
  protected:
    BigAnswers() {
        server_.Get("/sized", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(4096, 'x'), "text/plain");
        });
        // Chunked: no length is announced, so only the bytes read can tell.
        server_.Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider(
                "text/plain", [](size_t offset, httplib::DataSink& sink) {
                    if (offset >= 4096) {
                        sink.done();
                        return true;
                    }
                    return sink.write(std::string(512, 'y').data(), 512);
                });
        });
        runner_.start();
    }
    std::string url(std::string_view path) const {
        return "http://127.0.0.1:" + std::to_string(runner_.port()) + std::string(path);
    }

    httplib::Server server_;
    standin::ServerThread runner_{server_};
};

TEST_F(BigAnswers, AnAnswerAboveTheBoundFailsWhetherItsLengthIsAnnouncedOrNot) {
    for (std::string_view path : {"/sized", "/chunked"}) {
        http::ClientOptions options;
        options.max_response_bytes = 4095;
        http::Client bounded(options);
        auto response = bounded.get(url(path));
        ASSERT_FALSE(response) << path;
        EXPECT_EQ(response.error().kind, http::HttpError::Kind::Other);
        EXPECT_EQ(response.error().message, "response body larger than 4095 bytes");

        options.max_response_bytes = 4096;
        http::Client exact(options);
        auto fits = exact.get(url(path));
        ASSERT_TRUE(fits) << path << ": " << fits.error().message;
        EXPECT_EQ(fits->body.size(), 4096u);
    }
}

TEST_F(BigAnswers, ARequestMayTightenTheClientsBound) {
    http::Client client;
    http::Request request{http::Method::Get, url("/chunked"), {}, std::nullopt, std::nullopt};
    auto response = client.send(request, 1000);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().message, "response body larger than 1000 bytes");
    EXPECT_TRUE(client.get(url("/chunked")));  // the client's own bound is far higher
}

TEST(HttpClientRedirects, NeverFollowsFromHttpsToHttp) {
    EXPECT_TRUE(http::is_downgrade("https://id.example/a", "http://id.example/a"));
    EXPECT_TRUE(http::is_downgrade("HTTPS://id.example/a", "Http://other.example/"));
    EXPECT_FALSE(http::is_downgrade("http://id.example/a", "http://other.example/"));
    EXPECT_FALSE(http::is_downgrade("https://id.example/a", "https://other.example/"));
    EXPECT_FALSE(http::is_downgrade("http://id.example/a", "https://id.example/a"));
}

TEST(HttpText, UrlsLoseTheirUserInfo) {
    struct Case {
        std::string_view url, shown;
    };
    const Case cases[] = {
        {"https://user:pw@id.example/realms/x", "https://id.example/realms/x"},
        {"https://user@id.example:8443", "https://id.example:8443"},
        {"http://a:b@c@host/p?q=x@y#f@g", "http://host/p?q=x@y#f@g"},
        {"https://id.example/path@not-user-info", "https://id.example/path@not-user-info"},
        {"https://id.example?x=u:p@h", "https://id.example?x=u:p@h"},
        {"not a url", "not a url"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(http::without_user_info(c.url), c.shown) << c.url;
}

}  // namespace hostile
