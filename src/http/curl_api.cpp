/*
 * Fills a table of libcurl function pointers at run time and gives the whole process one shared
 * copy of it. Control runs from curl_api through load_and_init to load_curl_api, which opens the
 * library and binds the names; global_init comes after that, since it is itself called through the
 * table. The first outcome, table or error, is kept in a static, so a failed load is not tried
 * again.
 */
#include "http/curl_api.hpp"

#include <mutex>
#include <string>

#include "zinth_commons/dynamic_library.hpp"

namespace http {
namespace {

HttpError load_error(std::string detail) {
    return HttpError{HttpError::Kind::Other, "cannot load libcurl: " + std::move(detail)};
}

// The name of the first function the library lacks, or nullptr when it has them all.
const char* bind_all(const zinth_commons::DynamicLibrary& library, CurlApi& api) {
    const auto missing = [&](const char* name, auto& function) {
        return library.bind(name, function) ? nullptr : name;
    };
    // The braced list is evaluated in full before the loop starts, so each function is tried even
    // after a miss; if curl_url and curl_url_get are both lacking, curl_url is reported.
    for (const char* name : {
             missing("curl_global_init", api.global_init),
             missing("curl_version", api.version),
             missing("curl_free", api.free),
             missing("curl_easy_init", api.easy_init),
             missing("curl_easy_cleanup", api.easy_cleanup),
             missing("curl_easy_reset", api.easy_reset),
             missing("curl_easy_setopt", api.easy_setopt),
             missing("curl_easy_getinfo", api.easy_getinfo),
             missing("curl_easy_perform", api.easy_perform),
             missing("curl_easy_strerror", api.easy_strerror),
             missing("curl_slist_append", api.slist_append),
             missing("curl_slist_free_all", api.slist_free_all),
             missing("curl_url", api.url),
             missing("curl_url_cleanup", api.url_cleanup),
             missing("curl_url_set", api.url_set),
             missing("curl_url_get", api.url_get),
             missing("curl_url_strerror", api.url_strerror),
         })
        if (name != nullptr) return name;
    return nullptr;
}

std::expected<CurlApi, HttpError> load_and_init() {
    auto api = load_curl_api(LIBCURL_NAME);
    if (!api) return api;
    if (CURLcode code = api->global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK)
        return std::unexpected(
            HttpError{HttpError::Kind::Other,
                      std::string("cannot initialise libcurl: ") + api->easy_strerror(code)});
    return api;
}

}  // namespace

std::expected<CurlApi, HttpError> load_curl_api(const char* library) {
    auto opened = zinth_commons::DynamicLibrary::open(library);
    if (!opened) return std::unexpected(load_error(opened.error()));
    CurlApi api;
    if (const char* missing = bind_all(*opened, api); missing != nullptr)
        return std::unexpected(load_error(std::string(library) + " has no function " + missing));
    // Must happen before `opened` is destroyed, or the pointers in the returned table would refer
    // to an unloaded library.
    opened->keep_loaded();
    return api;
}

std::expected<const CurlApi*, HttpError> curl_api() {
    static std::once_flag once;
    // The error is a placeholder: call_once replaces it before the first read below.
    static std::expected<CurlApi, HttpError> loaded = std::unexpected(HttpError{});
    std::call_once(once, [] { loaded = load_and_init(); });
    if (!loaded) return std::unexpected(loaded.error());
    return &*loaded;
}

}  // namespace http
