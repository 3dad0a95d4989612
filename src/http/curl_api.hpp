// libcurl, loaded at run time on the first request.
//
// The program does not link libcurl: mapping it and the thirty-odd libraries it needs (TLS,
// Kerberos, LDAP, IDN, compression) would cost every start, even of the commands that never
// touch the network. The transport instead opens libcurl when it is first asked for and calls
// it through this table of the few functions it uses. <curl/curl.h> still gives the types and
// constants.
#pragma once

#include <curl/curl.h>

#include <expected>

#include "http/client.hpp"

namespace http {

// The run-time name of the OpenSSL build of libcurl (Debian's libcurl4); the GnuTLS and NSS
// builds go by other names.
inline constexpr const char* LIBCURL_NAME = "libcurl.so.4";

struct CurlApi {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_version) version = nullptr;
    decltype(&curl_free) free = nullptr;

    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_reset) easy_reset = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;

    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;

    decltype(&curl_url) url = nullptr;
    decltype(&curl_url_cleanup) url_cleanup = nullptr;
    decltype(&curl_url_set) url_set = nullptr;
    decltype(&curl_url_get) url_get = nullptr;
    decltype(&curl_url_strerror) url_strerror = nullptr;
};

// Opens `library` (RTLD_NOW | RTLD_LOCAL) and looks up every function of the table. On
// success the library stays loaded for the life of the process; on failure it is closed again
// and the error (kind Other) says "cannot load libcurl: " and why.
std::expected<CurlApi, HttpError> load_curl_api(const char* library);

// The process's libcurl: loaded from LIBCURL_NAME and set up with curl_global_init on the
// first call only, safe from any thread. Every later call gives the same table or the same
// error.
std::expected<const CurlApi*, HttpError> curl_api();

}  // namespace http
