#include "http/curl_api.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(CurlApi, LoadsTheOpenSslBuildOnceForEveryThread) {
    std::vector<const http::CurlApi*> seen(8, nullptr);
    {
        std::vector<std::jthread> threads;
        for (auto& slot : seen)
            threads.emplace_back([&slot] {
                auto api = http::curl_api();
                slot = api ? *api : nullptr;
            });
    }
    ASSERT_NE(seen.front(), nullptr);
    for (const http::CurlApi* api : seen) EXPECT_EQ(api, seen.front());

    std::string version = seen.front()->version();
    EXPECT_TRUE(version.starts_with("libcurl/")) << version;
    EXPECT_NE(version.find(" OpenSSL/"), std::string::npos) << version;
}

TEST(CurlApi, ALibraryThatCannotServeIsAnError) {
    struct Case {
        const char* library;
        std::string message_start;
    };
    const Case cases[] = {
        {"libzinth-absent.so.9", "cannot load libcurl: libzinth-absent.so.9: "},
        // Loads, but is not libcurl.
        {"libc.so.6", "cannot load libcurl: libc.so.6 has no function curl_global_init"},
    };
    for (const Case& c : cases) {
        auto api = http::load_curl_api(c.library);
        ASSERT_FALSE(api) << c.library;
        EXPECT_EQ(api.error().kind, http::HttpError::Kind::Other) << c.library;
        EXPECT_TRUE(api.error().message.starts_with(c.message_start)) << api.error().message;
    }
}

TEST(CurlApi, EveryFunctionIsBound) {
    auto api = http::load_curl_api(http::LIBCURL_NAME);
    ASSERT_TRUE(api) << api.error().message;
    EXPECT_NE(api->global_init, nullptr);
    EXPECT_NE(api->easy_setopt, nullptr);
    EXPECT_NE(api->url_strerror, nullptr);
    EXPECT_STREQ(api->easy_strerror(CURLE_COULDNT_CONNECT), "Couldn't connect to server");
}

}  // namespace
