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
#include "zinth_commons/base64.hpp"
#include "zinth_commons/terminal_text.hpp"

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
        // /hop/<status>/<n> answers `status` to every method, pointing at /hop/<status>/<n-1>
        // until n is 0, which points at /echo (or at `to` when given).
        auto hop = [](const httplib::Request& req, httplib::Response& res) {
            int left = std::stoi(req.matches[2]);
            res.status = std::stoi(req.matches[1]);
            std::string next =
                left > 0 ? "/hop/" + std::string(req.matches[1]) + "/" + std::to_string(left - 1)
                         : req.get_param_value("to");
            res.set_header("Location", next.empty() ? "/echo" : next);
        };
        const char* hops = R"(/hop/(\d+)/(\d+))";
        server_.Get(hops, hop);
        server_.Post(hops, hop);
        server_.Put(hops, hop);
        server_.Patch(hops, hop);
        server_.Delete(hops, hop);
        runner_.start();
    }
    std::string url(std::string_view host, std::string_view path) const {
        return "http://" + std::string(host) + ":" + std::to_string(runner_.port()) +
               std::string(path);
    }
    std::string url(std::string_view path) const { return url("127.0.0.1", path); }
    int port() const { return runner_.port(); }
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

// The body is read where the request holds it: a large one with NUL bytes arrives whole, and a
// shorter one sent next on the same handle is not mixed with the first.
TEST(HttpClient, SendsLargeAndThenShortBodiesByteForByte) {
    LocalServer server;
    http::Client client;
    std::string large(3u << 20, 'x');
    for (size_t i = 0; i < large.size(); i += 4099) large[i] = static_cast<char>(i % 251);
    large[1] = '\0';
    for (std::string body : {large, std::string("short"), std::string()}) {
        auto sent = client.send({http::Method::Post,
                                 server.url("/echo"),
                                 {{"Content-Type", "application/octet-stream"}},
                                 body,
                                 std::nullopt});
        ASSERT_TRUE(sent) << sent.error().message;
        EXPECT_EQ(sent->status, 200) << body.size();
    }
    auto seen = server.seen();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].body.size(), large.size());
    EXPECT_TRUE(seen[0].body == large);  // not EXPECT_EQ: a failure would print 3 MB
    EXPECT_EQ(seen[1].body, "short");
    EXPECT_EQ(seen[2].body, "");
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

// A connection kept from an earlier request was made long ago: running out of time on it is
// the request's time-out, never a connection that could not be made.
TEST(HttpClient, ATimeOutOverAKeptConnectionIsTheRequestsOwn) {
    LocalServer server;
    http::Client client;
    ASSERT_TRUE(client.get(server.url("/echo")));
    http::Request request{http::Method::Get, server.url("/slow"), {},
                          std::nullopt,      std::nullopt,        std::chrono::milliseconds(100)};
    auto response = client.send(request);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, http::HttpError::Kind::Timeout) << response.error().message;
    EXPECT_TRUE(response.error().message.starts_with("Operation timed out after "))
        << response.error().message;
    EXPECT_EQ(server.seen().size(), 1u);  // the slow request went out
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

TEST(HttpClientRedirects, EveryMethodFollows307And308AsItWasAnd303AsAGet) {
    struct Case {
        http::Method method;
        int status;
        std::string method_seen;
        std::string body_seen;
        std::string content_type_seen;
    };
    const std::string json = "application/json";
    const std::vector<Case> cases = {
        {http::Method::Post, 307, "POST", "{\"k\":1}", json},
        {http::Method::Put, 308, "PUT", "{\"k\":1}", json},
        {http::Method::Patch, 307, "PATCH", "{\"k\":1}", json},
        {http::Method::Delete, 308, "DELETE", "", ""},
        {http::Method::Post, 303, "GET", "", ""},
        {http::Method::Patch, 303, "GET", "", ""},
        {http::Method::Delete, 303, "GET", "", ""},
        {http::Method::Get, 308, "GET", "", ""},
        {http::Method::Get, 301, "GET", "", ""},
        {http::Method::Get, 302, "GET", "", ""},
    };
    for (const Case& c : cases) {
        LocalServer server;
        http::Client client;
        std::optional<std::string> body;
        std::vector<http::Header> headers;
        if (c.method != http::Method::Get && c.method != http::Method::Delete) {
            body = "{\"k\":1}";
            headers.push_back({"Content-Type", json});
        }
        std::string start = server.url("/hop/" + std::to_string(c.status) + "/2");
        auto response = client.send({c.method, start, headers, body, "tok"});
        ASSERT_TRUE(response) << c.status << ": " << response.error().message;
        EXPECT_EQ(response->status, 200) << c.status;
        auto seen = server.seen();
        ASSERT_EQ(seen.size(), 1u) << c.status;
        EXPECT_EQ(seen[0].method, c.method_seen) << c.status;
        EXPECT_EQ(seen[0].body, c.body_seen) << c.status;
        EXPECT_EQ(seen[0].content_type, c.content_type_seen) << c.status;
        EXPECT_EQ(seen[0].authorization, "Bearer tok") << c.status;  // the origin stayed
    }
}

// A 301 or 302 would turn the request into a GET: the server changed nothing, and the GET's
// answer would pass for the request's. None is followed, within the origin or away from it.
TEST(HttpClientRedirects, NoRequestButAGetIsResentAsAGetOn301Or302) {
    LocalServer server;
    http::Client client;
    const std::string here = server.url("/echo");
    const std::string elsewhere = server.url("localhost", "/echo");
    const std::string with_user_info =
        "http://alice:PW@localhost:" + std::to_string(server.port()) + "/echo";
    struct Case {
        http::Method method;
        std::string status;
        std::string to;
        std::string name;
        std::string shown;  // where the message says the redirect pointed
    };
    const std::vector<Case> cases = {
        {http::Method::Delete, "301", here, "DELETE", here},
        {http::Method::Patch, "301", here, "PATCH", here},
        {http::Method::Post, "302", here, "POST", here},
        {http::Method::Put, "302", elsewhere, "PUT", elsewhere},
        {http::Method::Delete, "302", with_user_info, "DELETE", elsewhere},
    };
    for (const Case& c : cases) {
        const std::string start = server.url("/hop/" + c.status + "/0?to=" + c.to);
        std::optional<std::string> body;
        if (c.method != http::Method::Delete) body = "{\"k\":1}";
        auto refused = client.send({c.method, start, {}, body, "tok"});
        ASSERT_FALSE(refused) << c.status << " " << c.name;
        EXPECT_EQ(refused.error().kind, http::HttpError::Kind::Other);
        EXPECT_EQ(refused.error().stage, http::HttpError::Stage::Redirect);
        EXPECT_TRUE(refused.error().method_kept);
        EXPECT_FALSE(refused.error().body_withheld);
        EXPECT_EQ(refused.error().message, c.status + " redirect to " + c.shown +
                                               " not followed: a " + c.name +
                                               " request is not re-sent as a GET");
        EXPECT_EQ(refused.error().url, start);
        EXPECT_TRUE(server.seen().empty()) << c.status << " " << c.name;
    }
}

TEST(HttpClientRedirects, TenInARowAreFollowedAndTheEleventhFails) {
    LocalServer server;
    http::Client client;
    // /hop/307/9 answers ten redirects in all: nine hops, then the one to /echo.
    auto ten = client.send(
        {http::Method::Post, server.url("/hop/307/9"), {}, std::string("b"), std::nullopt});
    ASSERT_TRUE(ten) << ten.error().message;
    EXPECT_EQ(ten->body, "hello POST");
    auto eleven = client.send(
        {http::Method::Post, server.url("/hop/307/10"), {}, std::string("b"), std::nullopt});
    ASSERT_FALSE(eleven);
    EXPECT_EQ(eleven.error().stage, http::HttpError::Stage::Redirect);
    EXPECT_EQ(eleven.error().message, "more than 10 redirects in a row");
    EXPECT_EQ(eleven.error().url, server.url("/hop/307/0"));
    EXPECT_EQ(server.seen().size(), 1u);  // only the first request got through
}

TEST(HttpClientRedirects, ABodyNeverGoesToAnotherOrigin) {
    LocalServer server;
    http::Client client;
    // "localhost" is another origin than "127.0.0.1", though the same server.
    const std::string elsewhere = server.url("localhost", "/echo");
    const std::string other_origin = "http://localhost:" + std::to_string(server.port());
    for (const std::string status : {"307", "308"}) {
        std::string away = server.url("/hop/" + status + "/0?to=" + elsewhere);
        http::Request request{http::Method::Put,
                              away,
                              {{"Authorization", "Basic c2VjcmV0"}, {"Content-Type", "text/plain"}},
                              std::string("password=data"),
                              std::nullopt};
        auto refused = client.send(request);
        ASSERT_FALSE(refused) << status;
        EXPECT_EQ(refused.error().stage, http::HttpError::Stage::Redirect);
        EXPECT_TRUE(refused.error().body_withheld);
        EXPECT_EQ(refused.error().message,
                  status + " redirect to another origin (" + other_origin +
                      ") not followed: the request body stays with its origin");
        EXPECT_EQ(refused.error().url, away);
        EXPECT_TRUE(server.seen().empty()) << status;
    }
}

TEST(HttpClientRedirects, ARedirectWithoutABodyGoesOnWithoutTheCredentials) {
    LocalServer server;
    http::Client client;
    const std::string elsewhere = server.url("localhost", "/echo");
    struct Case {
        http::Method method;
        std::string status;
        std::optional<std::string> body;
        std::string method_seen;
    };
    const std::vector<Case> cases = {
        {http::Method::Delete, "307", std::nullopt, "DELETE"},
        {http::Method::Get, "308", std::nullopt, "GET"},
        {http::Method::Post, "303", std::string("data"), "GET"},  // goes on without the body
        {http::Method::Put, "303", std::string("data"), "GET"},
        {http::Method::Get, "301", std::nullopt, "GET"},
    };
    for (const Case& c : cases) {
        http::Request request{c.method,
                              server.url("/hop/" + c.status + "/0?to=" + elsewhere),
                              {{"Authorization", "Basic c2VjcmV0"}},
                              c.body,
                              std::nullopt};
        auto followed = client.send(request);
        ASSERT_TRUE(followed) << c.status << ": " << followed.error().message;
        auto seen = server.seen();
        ASSERT_FALSE(seen.empty()) << c.status;
        EXPECT_EQ(seen.back().method, c.method_seen) << c.status;
        EXPECT_EQ(seen.back().body, "") << c.status;
        EXPECT_EQ(seen.back().authorization, "") << c.status;
    }
}

TEST(HttpClientRedirects, ABodyGoesOnWithinItsOrigin) {
    LocalServer server;
    http::Client client;
    http::Request request{http::Method::Post,
                          server.url("/hop/307/1"),
                          {{"Authorization", "Basic c2VjcmV0"}},
                          std::string("data"),
                          std::nullopt};
    auto same = client.send(request);
    ASSERT_TRUE(same) << same.error().message;
    EXPECT_EQ(same->body, "hello POST");
    ASSERT_EQ(server.seen().size(), 1u);
    EXPECT_EQ(server.seen().back().body, "data");
    EXPECT_EQ(server.seen().back().authorization, "Basic c2VjcmV0");
}

TEST(HttpClient, SendsNoHeaderOfItsOwnButAcceptAndTheTransportOnes) {
    httplib::Server server;
    std::mutex mutex;
    std::vector<std::string> names;
    auto record = [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        for (const auto& [name, value] : req.headers) {
            // cpp-httplib adds the peer's and its own address as pseudo headers.
            if (name.starts_with("REMOTE_") || name.starts_with("LOCAL_")) continue;
            names.push_back(name + ": " + (name == "Host" ? "<host>" : value));
        }
        res.set_content("ok", "text/plain");
    };
    server.Get("/", record);
    server.Post("/", record);
    standin::ServerThread runner{server};
    runner.start();
    std::string url = "http://127.0.0.1:" + std::to_string(runner.port()) + "/";
    http::Client client;
    ASSERT_TRUE(client.send({http::Method::Get, url, {}, std::nullopt, "tok"}));
    ASSERT_TRUE(client.post_json(url, "{}"));
    std::lock_guard lock(mutex);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"Accept: */*", "Accept: */*", "Authorization: Bearer tok",
                                        "Content-Length: 2", "Content-Type: application/json",
                                        "Host: <host>", "Host: <host>"}));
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
        EXPECT_EQ(zinth_commons::base64::encode(c.in), c.base64) << c.in;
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

// The message names the limit that ran out: the connect time-out, or the request's own limit
// when that is tighter; a deadline of the client's has no length to name.
TEST(HttpClientBounds, AConnectionThatIsNeverCompletedTimesOut) {
    using std::chrono::milliseconds;
    struct Case {
        milliseconds connect_timeout;
        std::optional<milliseconds> request_limit;
        std::optional<milliseconds> deadline_in;
        std::string message;
    };
    const std::vector<Case> cases = {
        {milliseconds(300), std::nullopt, std::nullopt, "no connection within 300 ms"},
        {milliseconds(300), milliseconds(5000), std::nullopt, "no connection within 300 ms"},
        {std::chrono::seconds(30), milliseconds(300), std::nullopt, "no connection within 300 ms"},
        {std::chrono::seconds(30), milliseconds(5000), milliseconds(300), "operation timed out"},
    };
    for (const Case& c : cases) {
        // With a backlog of 0 the queue fills with the first connection; a second one is left
        // waiting for the handshake to finish.
        SilentListener full(0);
        http::ClientOptions options;
        options.connect_timeout = c.connect_timeout;
        options.stall_limit = std::chrono::seconds(1);
        http::Client first(options), second(options);
        (void)first.get(full.url());
        if (c.deadline_in) second.set_deadline(std::chrono::steady_clock::now() + *c.deadline_in);
        http::Request request{http::Method::Get, full.url(), {}, std::nullopt, std::nullopt};
        request.timeout = c.request_limit;
        auto response = second.send(request);
        ASSERT_FALSE(response);
        EXPECT_EQ(response.error().kind, http::HttpError::Kind::Connect) << c.message;
        EXPECT_EQ(response.error().message, c.message);
    }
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
        {"http://a:b@c@host/p?q=x", "http://host/p?q=x"},
        // A password holding what would end the authority: all up to the last "@" goes.
        {"https://alice:pa#ss-SECRET@host:8443/x", "https://host:8443/x"},
        {"https://alice:pa/ss-SECRET@host", "https://host"},
        {"https://alice:pa?ss-SECRET@host/", "https://host/"},
        {"https://alice:pa@ss#/?-SECRET@host", "https://host"},
        {"https://alice:pa%23ss%40-SECRET@host", "https://host"},
        {"alice:pa#ss-SECRET@host:3128", "host:3128"},
        {"alice:pa://ss-SECRET@host", "host"},
        // So does an "@" in a path, query or fragment, which cannot be told from one.
        {"https://id.example/path@not-user-info", "https://not-user-info"},
        {"https://id.example?x=u:p@h", "https://h"},
        {"https://id.example/path#not-user-info", "https://id.example/path#not-user-info"},
        {"not a url", "not a url"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(http::without_user_info(c.url), c.shown) << c.url;
}

TEST(HttpText, AShownUrlLosesItsUserInfoAndIsShortened) {
    EXPECT_EQ(http::shown_url("https://user:pw@id.example/x"), "https://id.example/x");
    const std::string path(90000, 'p');
    const std::string shown = http::shown_url("https://user:pw@id.example/" + path);
    EXPECT_EQ(shown, zinth_commons::shortened("https://id.example/" + path));
    EXPECT_TRUE(shown.ends_with(" bytes cut)")) << shown;
}

}  // namespace hostile

namespace stages {

using Stage = http::HttpError::Stage;
using Kind = http::HttpError::Kind;

// Each failure says how far the exchange had come, so that a caller can tell a refused
// connection from a body cut short, an oversized answer or a refused redirect.
TEST(HttpClientStages, EachFailureNamesHowFarTheExchangeCame) {
    httplib::Server server;
    server.Get("/cut", [](const httplib::Request&, httplib::Response& res) {
        // Announces a body, then closes the connection without sending it.
        res.set_content_provider(64, "text/plain",
                                 [](size_t, size_t, httplib::DataSink&) { return false; });
    });
    server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(2048, 'x'), "text/plain");
    });
    server.Get("/down", [](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", "http://127.0.0.1:1/");
    });
    server.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        res.set_content("late", "text/plain");
    });
    standin::ServerThread runner{server};
    runner.start();
    std::string base = "http://127.0.0.1:" + std::to_string(runner.port());
    int closed_port;
    {
        httplib::Server gone;
        standin::ServerThread stopped{gone};
        stopped.start();
        closed_port = stopped.port();
    }

    struct Case {
        std::string name;
        http::Request request;
        Kind kind;
        Stage stage;
    };
    auto get = [](std::string url, std::vector<http::Header> headers = {}) {
        return http::Request{http::Method::Get, std::move(url), std::move(headers), std::nullopt,
                             std::nullopt};
    };
    http::Request late = get(base + "/slow");
    late.timeout = std::chrono::milliseconds(100);
    const std::vector<Case> cases = {
        {"refused", get("http://127.0.0.1:" + std::to_string(closed_port) + "/"), Kind::Connect,
         Stage::Send},
        {"malformed url", get("http://exa mple.com:99999/"), Kind::Other, Stage::Build},
        {"other scheme", get("file:///etc/passwd"), Kind::Other, Stage::Build},
        {"bad header", get(base + "/big", {{"X-A", "a\nb"}}), Kind::Other, Stage::Build},
        {"no answer in time", late, Kind::Timeout, Stage::Send},
        {"body cut short", get(base + "/cut"), Kind::Other, Stage::Body},
        {"body too large", get(base + "/big"), Kind::Other, Stage::Body},
    };
    for (const Case& c : cases) {
        http::ClientOptions options;
        options.max_response_bytes = 1024;
        http::Client client(options);
        auto response = client.send(c.request);
        ASSERT_FALSE(response) << c.name;
        EXPECT_EQ(response.error().kind, c.kind) << c.name << ": " << response.error().message;
        EXPECT_EQ(response.error().stage, c.stage) << c.name << ": " << response.error().message;
        EXPECT_EQ(response.error().url, c.request.url) << c.name;
    }
}

}  // namespace stages

namespace proxies {

// Sets the proxy variables of one case and restores the process's own afterwards.
class ProxyEnvironment {
  public:
    static constexpr const char* NAMES[] = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                                            "HTTPS_PROXY", "all_proxy",  "ALL_PROXY",
                                            "no_proxy",    "NO_PROXY"};
    explicit ProxyEnvironment(const std::map<std::string, std::string>& values) {
        for (const char* name : NAMES) {
            if (const char* value = std::getenv(name)) saved_.emplace(name, value);
            ::unsetenv(name);
        }
        for (const auto& [name, value] : values) ::setenv(name.c_str(), value.c_str(), 1);
    }
    ~ProxyEnvironment() {
        for (const char* name : NAMES) ::unsetenv(name);
        for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
    }

  private:
    std::map<std::string, std::string> saved_;
};

// A server that records the request line of everything it receives, whatever the method
// or target (a proxy sees absolute targets and CONNECT).
class Recorder {
  public:
    Recorder() {
        // Recorded before the answer goes out, so a client that has its answer finds it here.
        server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
            std::lock_guard lock(mutex_);
            lines_.push_back(req.method + " " + req.target);
            return httplib::Server::HandlerResponse::Unhandled;
        });
        server_.Get(".*", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("via", "text/plain");
        });
        runner_.start();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(runner_.port()); }
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

  private:
    httplib::Server server_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
    standin::ServerThread runner_{server_};
};

TEST(HttpClientProxies, EachVariableIsHonouredInEitherSpelling) {
    Recorder proxy, direct;
    const std::string dead = "http://127.0.0.1:1";
    const std::string far = "http://far.invalid/x";
    struct Case {
        std::map<std::string, std::string> env;
        std::string url;
        std::string proxy_saw;   // the request line the proxy got, or empty
        std::string direct_saw;  // the one the direct server got, or empty
    };
    const std::vector<Case> cases = {
        {{{"HTTP_PROXY", proxy.url()}}, far, "GET " + far, ""},
        {{{"http_proxy", proxy.url()}}, far, "GET " + far, ""},
        {{{"http_proxy", proxy.url()}, {"HTTP_PROXY", dead}}, far, "GET " + far, ""},
        {{{"ALL_PROXY", proxy.url()}}, far, "GET " + far, ""},
        {{{"all_proxy", dead}, {"HTTP_PROXY", proxy.url()}}, far, "GET " + far, ""},
        {{{"HTTPS_PROXY", proxy.url()}}, "https://far.invalid/x", "CONNECT far.invalid:443", ""},
        {{{"HTTP_PROXY", dead}, {"NO_PROXY", "127.0.0.1"}}, direct.url() + "/d", "", "GET /d"},
        {{{"ALL_PROXY", dead}, {"no_proxy", "*"}}, direct.url() + "/d", "", "GET /d"},
        {{{"HTTPS_PROXY", dead}}, direct.url() + "/d", "", "GET /d"},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const auto& [name, value] : c.env) label += name + "=" + value + " ";
        size_t proxy_before = proxy.lines().size(), direct_before = direct.lines().size();
        {
            ProxyEnvironment env(c.env);
            http::Client client;
            (void)client.get(c.url);  // a CONNECT the recorder cannot serve fails
        }
        auto proxy_lines = proxy.lines();
        auto direct_lines = direct.lines();
        std::string proxy_saw = proxy_lines.size() > proxy_before ? proxy_lines.back() : "";
        std::string direct_saw = direct_lines.size() > direct_before ? direct_lines.back() : "";
        EXPECT_EQ(proxy_saw, c.proxy_saw) << label;
        EXPECT_EQ(direct_saw, c.direct_saw) << label;
    }
}

// No run of `secret` three bytes long (or all of it, when shorter) stands in `text`.
::testing::AssertionResult holds_no_part_of(const std::string& text, const std::string& secret) {
    const size_t run = std::min<size_t>(3, secret.size());
    for (size_t at = 0; run > 0 && at + run <= secret.size(); ++at) {
        if (text.find(secret.substr(at, run)) != std::string::npos)
            return ::testing::AssertionFailure()
                   << "'" << secret.substr(at, run) << "' in " << text;
    }
    return ::testing::AssertionSuccess();
}

TEST(HttpClientProxies, AProxyIsQuotedWithoutItsUserInfo) {
    const std::string long_password = "Pa#" + std::string(300, 'S');
    struct Case {
        std::string proxy;
        std::string password;  // as typed
        std::string shown;     // as the message quotes it
    };
    const std::vector<Case> cases = {
        {"http://alice:PW@bad host:1", "PW", "http://bad host:1"},
        {"http://alice:PW@[::1", "PW", "http://[::1"},
        {"alice:PW@bad host:1", "PW", "bad host:1"},  // no scheme: read as http
        {"foo://alice:PW@127.0.0.1:1", "PW", "foo://127.0.0.1:1"},
        // What would end the authority, inside the password.
        {"http://alice:Pa#ss-SECRET@127.0.0.1:1", "Pa#ss-SECRET", "http://127.0.0.1:1"},
        {"http://alice:Pa/ss-SECRET@127.0.0.1:1", "Pa/ss-SECRET", "http://127.0.0.1:1"},
        {"http://alice:Pa?ss-SECRET@127.0.0.1:1", "Pa?ss-SECRET", "http://127.0.0.1:1"},
        {"http://alice:12@bad host#-SECRET@127.0.0.1:1", "12@bad host#-SECRET",
         "http://127.0.0.1:1"},
        {"alice:Pa#ss-SECRET@127.0.0.1:1", "Pa#ss-SECRET", "127.0.0.1:1"},
        {"http://alice:Pa%23ss%2F-SECRET@bad host:1", "Pa%23ss%2F-SECRET", "http://bad host:1"},
        // libcurl quotes a long proxy cut short.
        {"http://alice:" + long_password + "@127.0.0.1:1", long_password, "http://127.0.0.1:1"},
        {"http://alice:" + std::string(300, 'S') + "@bad host:1", std::string(300, 'S'),
         "http://bad host:1"},
        // Without user-info libcurl's own text stays.
        {"http://bad host:1", "", "http://bad host:1"},
    };
    for (const Case& c : cases) {
        ProxyEnvironment env({{"http_proxy", c.proxy}});
        http::Client client;
        auto failed = client.get("http://far.invalid/x");
        ASSERT_FALSE(failed) << c.proxy;
        const std::string& message = failed.error().message;
        EXPECT_TRUE(holds_no_part_of(message, c.password));
        EXPECT_EQ(message.find("alice"), std::string::npos) << message;
        EXPECT_NE(message.find("'" + c.shown + "'"), std::string::npos) << message;
    }
}

}  // namespace proxies
