#include "standin/server.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>

namespace {

// A stand-in with one route and one switch, "greeting", that the route answers with.
class Greeter {
  public:
    Greeter() {
        server_.on_switch([this](const std::string& name, const std::string& value) {
            if (name != "greeting" || value.empty()) return false;
            greeting_ = value;
            return true;
        });
        server_.post("/hello", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(greeting_, "text/plain");
        });
        bound_ = server_.bind();
        server_.start();
    }
    standin::Server& server() { return server_; }
    bool bound() const { return bound_; }
    httplib::Client client() const { return httplib::Client("127.0.0.1", server_.port()); }

  private:
    std::string greeting_ = "hello";  // guarded by the server's lock
    standin::Server server_;
    bool bound_ = false;
};

TEST(StandinServer, BindsLoopbackOnAFreePortAndReportsIt) {
    Greeter a, b;
    ASSERT_TRUE(a.bound());
    ASSERT_TRUE(b.bound());
    EXPECT_GT(a.server().port(), 0);
    EXPECT_NE(a.server().port(), b.server().port());
    EXPECT_EQ(a.server().base_url(), "http://127.0.0.1:" + std::to_string(a.server().port()));
}

TEST(StandinServer, LogsTheRawTargetHeadersAndBody) {
    Greeter greeter;
    auto client = greeter.client();
    httplib::Headers headers{{"X-Probe", "one two"}};
    auto res = client.Post("/hello?a=%2F..&b=c", headers, "raw%20body&x", "text/odd");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, "hello");

    auto log = greeter.server().log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].target, "/hello?a=%2F..&b=c");
    EXPECT_EQ(log[0].path(), "/hello");
    EXPECT_EQ(log[0].body, "raw%20body&x");
    EXPECT_EQ(log[0].header("x-probe"), "one two");
    EXPECT_EQ(log[0].header("Content-Type"), "text/odd");
    EXPECT_EQ(log[0].header("Remote_Addr"), "");  // added by the library, not sent
    EXPECT_EQ(log[0].header("X-Absent"), "");
}

TEST(StandinServer, ControlRoutesSetSwitchesAndServeTheLogUnlogged) {
    Greeter greeter;
    auto client = greeter.client();
    auto set = client.Post("/control", "greeting=good+day", "application/x-www-form-urlencoded");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->status, 200);
    EXPECT_EQ(client.Post("/hello", "", "text/plain")->body, "good day");

    auto bad =
        client.Post("/control", "greeting=x&colour=red", "application/x-www-form-urlencoded");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
    EXPECT_EQ(bad->body, R"({"error":"unknown option colour"})");

    auto log = client.Get("/control/log");
    ASSERT_TRUE(log);
    EXPECT_EQ(log->status, 200);
    EXPECT_NE(log->body.find(R"("method":"POST","target":"/hello","headers":[)"),
              std::string::npos);
    EXPECT_EQ(log->body.find("/control"), std::string::npos);
    EXPECT_EQ(greeter.server().log().size(), 1u);

    ASSERT_TRUE(client.Post("/control/reset", "", "text/plain"));
    EXPECT_TRUE(greeter.server().log().empty());
}

TEST(StandinServer, SwitchesSetInProcessFollowTheSameRules) {
    Greeter greeter;
    EXPECT_TRUE(greeter.server().set_switch("greeting", "hi"));
    EXPECT_FALSE(greeter.server().set_switch("greeting", ""));
    EXPECT_FALSE(greeter.server().set_switch("other", "x"));
    EXPECT_EQ(greeter.client().Post("/hello", "", "text/plain")->body, "hi");
}

TEST(StandinServer, StopDoesNotWaitForConnectionsAClientKeepsOpen) {
    Greeter greeter;
    auto client = greeter.client();
    client.set_keep_alive(true);
    ASSERT_TRUE(client.Post("/hello", "", "text/plain"));
    ASSERT_TRUE(client.Post("/hello", "", "text/plain"));
    auto log = greeter.server().log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].remote_port, log[1].remote_port);  // connections are still kept alive

    auto started = std::chrono::steady_clock::now();
    greeter.server().stop();
    // The connection is idle and open: left to the library, stop() waits out its 5-second
    // keep-alive time.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

TEST(StandinServer, StopCutsADelayedAnswerShort) {
    Greeter greeter;
    greeter.server().delay_by([](const httplib::Request&) { return std::chrono::minutes(10); });
    auto client = greeter.client();
    std::thread waiting([&client] { (void)client.Post("/hello", "", "text/plain"); });
    // Once the request is logged its handler is waiting out the delay.
    while (greeter.server().log().empty()) std::this_thread::yield();
    auto started = std::chrono::steady_clock::now();
    greeter.server().stop();
    waiting.join();
    // Left to wait, stop() would return only once the ten minutes had passed.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::minutes(1));
}

TEST(StandinServer, AnUnreadableCertificateFailsToBind) {
    standin::Server server(standin::Tls{"/nonexistent/cert.pem", "/nonexistent/key.pem"});
    EXPECT_TRUE(server.https());
    EXPECT_FALSE(server.bind());
    EXPECT_EQ(server.port(), 0);
}

TEST(StandinForm, DecodesFieldsInOrder) {
    auto fields = standin::form_fields("a+b=c%26d%3D%C3%A9&x=&bad%zz=1&novalue");
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0], (std::pair<std::string, std::string>{"a b", "c&d=\xC3\xA9"}));
    EXPECT_EQ(fields[1], (std::pair<std::string, std::string>{"x", ""}));
    EXPECT_EQ(fields[2], (std::pair<std::string, std::string>{"bad%zz", "1"}));
}

TEST(StandinCommandLine, ParsesTlsAndSwitchesInEveryForm) {
    std::vector<std::string> words{"prog", "--https", "c.pem",  "k.pem", "--a",
                                   "1",    "--b=2",   "--flag", "--c",   "x y"};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    auto parsed = standin::parse_command_line(static_cast<int>(argv.size()), argv.data());
    ASSERT_TRUE(parsed);
    ASSERT_TRUE(parsed->tls);
    EXPECT_EQ(parsed->tls->cert_file, "c.pem");
    EXPECT_EQ(parsed->tls->key_file, "k.pem");
    std::vector<std::pair<std::string, std::string>> expected{
        {"a", "1"}, {"b", "2"}, {"flag", ""}, {"c", "x y"}};
    EXPECT_EQ(parsed->switches, expected);

    std::vector<std::string> stray{"prog", "--a", "1", "2"};
    std::vector<char*> stray_argv;
    for (auto& w : stray) stray_argv.push_back(w.data());
    auto bad = standin::parse_command_line(4, stray_argv.data());
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "unexpected argument 2");
}

TEST(PercentDecode, DecodesOnlyTwoHexDigits) {
    struct Case {
        std::string_view text;
        bool plus_is_space;
        std::string expected;
    };
    const Case cases[] = {
        {"a%20b", false, "a b"}, {"a+b", true, "a b"},
        {"a+b", false, "a+b"},   {"%2e%2E", false, ".."},
        {"%-1", true, "%-1"},    {"%+1", true, "% 1"},
        {"%1", true, "%1"},      {"100%", true, "100%"},
        {"%zz", false, "%zz"},   {"%C3%A9", false, "\xC3\xA9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(standin::percent_decode(c.text, c.plus_is_space), c.expected) << c.text;
    }
    EXPECT_EQ(standin::form_decode("x%3Dy+z"), "x=y z");
}

}  // namespace
