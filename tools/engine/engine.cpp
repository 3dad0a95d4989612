/*
 * Plays a calculation service over HTTP from memory, with an admin API for tenants and their data
 * sources, data views and outputs. A request goes from respond to answer, which tries a forced
 * answer first, then the bearer token, then the path, and passes on to calculate or admin. The
 * admin method walks the path segments down to the method for that level, which reads or changes
 * the tenants in State and, for resources, appends each change to a history. Options, tenants,
 * clock and id counter are shared between requests, so they are used under the server's lock; seed
 * takes that lock itself and enters at admin. Stopping the server has to come before State is
 * destroyed.
 */
#include "engine/engine.hpp"

#include <chrono>
#include <map>

#include "codec/json.hpp"
#include "oidc_issuer/jwt.hpp"
#include "zinth_commons/base64.hpp"
#include "zinth_commons/rfc3339.hpp"

namespace engine {
namespace {

// Has no trailing slash, so what remains after cutting it off starts with the "/" that admin
// expects.
constexpr std::string_view ADMIN_PREFIX = "/api/v1/admin";
constexpr std::string_view CALCULATE_PATH = "/api/v1/calculate/single";

using standin::quote;

Answer json_answer(int status, std::string body) {
    return Answer{status, std::move(body), "application/json"};
}

// Both texts go through quote, so a message may carry names taken from the request without
// breaking the JSON.
Answer error(int status, std::string_view code, std::string_view message) {
    return json_answer(
        status, R"({"error":{"code":)" + quote(code) + R"(,"message":)" + quote(message) + "}}");
}

Answer not_found(std::string_view what) {
    return error(404, "NOT_FOUND", std::string(what) + " not found");
}

// Keeps empty segments: "/tenants/acme" gives "", "tenants", "acme", and a trailing slash adds one
// more empty segment. Decoding happens after the split, so an encoded slash, as in "a%2Fb", stays
// inside its segment instead of starting a new one.
std::vector<std::string> split_path(std::string_view path) {
    std::vector<std::string> segments;
    size_t start = 0;
    // The comparison includes the end so that an empty path, or the part after a final slash,
    // still yields a segment. Once the last segment is taken, start is one past the size and the
    // loop ends.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        // One segment, percent-decoded ("+" stays a plus).
        segments.push_back(standin::percent_decode(path.substr(start, end - start), false));
        start = end + 1;
    }
    return segments;
}

// A request body read as JSON, or nothing.
std::optional<codec::Document> read_body(std::string_view body) {
    codec::Document doc;
    codec::TextError error;
    if (!codec::read_json(std::string(body), doc, error) || !doc.root().is_map())
        return std::nullopt;
    return doc;
}

// A missing key, a null and a value of another type all give nothing, so callers report them the
// same way.
std::optional<std::string> text_field(const codec::Document& doc, std::string_view key) {
    codec::ValueRef value = doc.root().find(key);
    if (!value.valid() || !value.is_text()) return std::nullopt;
    return std::string(value.as_text());
}

// The subject of an unsigned test token ("alg":"none", a payload with "sub"), or nothing.
std::optional<std::string> token_subject(std::string_view authorization) {
    constexpr std::string_view BEARER = "Bearer ";
    if (!authorization.starts_with(BEARER)) return std::nullopt;
    std::string_view token = authorization.substr(BEARER.size());
    size_t first = token.find('.');
    // Without a first dot the second is npos too, so the one check below covers both. For
    // "hh.ppp." the dots are at 2 and 6, and the payload is the 6 - 2 - 1 = 3 bytes from position
    // 3.
    size_t second = first == std::string_view::npos ? first : token.find('.', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    using zinth_commons::base64::Alphabet;
    auto header = zinth_commons::base64::decode(token.substr(0, first), Alphabet::UrlSafe);
    auto payload = zinth_commons::base64::decode(token.substr(first + 1, second - first - 1),
                                                 Alphabet::UrlSafe);
    if (!header || !payload) return std::nullopt;
    auto header_doc = read_body(std::string(header->begin(), header->end()));
    auto payload_doc = read_body(std::string(payload->begin(), payload->end()));
    // A header without a text "alg" compares an empty optional with "none", which counts as
    // different, so it is refused as well.
    if (!header_doc || !payload_doc || text_field(*header_doc, "alg") != "none")
        return std::nullopt;
    return text_field(*payload_doc, "sub");
}

// Describes one kind of resource: its path segment, the JSON field that holds its value both in
// requests and in answers, and the word for it in error messages.
struct Kind {
    std::string_view segment;
    std::string_view key;  // of the configuration or definition
    std::string_view word;
};
constexpr Kind KINDS[] = {{"data-sources", "config", "data source"},
                          {"data-views", "definition", "data view"},
                          {"outputs", "config", "output"}};

// The pointer leads into the static table, so it stays valid; null means that the segment names no
// kind.
const Kind* kind_of(std::string_view segment) {
    for (const Kind& kind : KINDS)
        if (kind.segment == segment) return &kind;
    return nullptr;
}

// On creation both times and both users are equal; later changes touch the updated pair alone. The
// members are filled by position, so their order matters wherever a Stamp is built.
struct Stamp {
    std::string created_at, updated_at, created_by, updated_by;
};

struct Resource {
    std::string name;
    std::string value;  // compact JSON
    Stamp stamp;
};

// The two values are JSON text and go into the answer unquoted, which is why an absent value is
// the word "null" and not an empty string. An empty one would make the answer invalid JSON.
struct HistoryEntry {
    std::string id;
    std::string operation;
    std::string old_value;  // compact JSON, "null" for none
    std::string new_value;
    std::string changed_by;
    std::string created_at;
};

// Built by position in tenants_collection, so a new or moved member has to be matched there. The
// history sits beside the resources and not inside them, so it outlives a deleted resource, but it
// goes when the tenant is deleted.
struct Tenant {
    std::string name;
    std::string display_name;
    bool active = true;
    Stamp stamp;
    // By kind segment, then by name.
    std::map<std::string, std::map<std::string, Resource>, std::less<>> resources;
    // By kind segment and name: "data-views/v1".
    std::map<std::string, std::vector<HistoryEntry>> history;
};

std::string stamp_json(const Stamp& s) {
    return R"("createdAt":)" + quote(s.created_at) + R"(,"updatedAt":)" + quote(s.updated_at) +
           R"(,"createdBy":)" + quote(s.created_by) + R"(,"updatedBy":)" + quote(s.updated_by);
}

std::string tenant_json(const Tenant& t) {
    return R"({"name":)" + quote(t.name) + R"(,"displayName":)" + quote(t.display_name) +
           R"(,"active":)" + (t.active ? "true" : "false") + "," + stamp_json(t.stamp) + "}";
}

// The field that carries the value is named by the kind: "definition" for a data view, "config"
// for the others. The value is already JSON and must not be quoted again.
std::string resource_json(const Tenant& t, const Kind& kind, const Resource& r) {
    return R"({"name":)" + quote(r.name) + R"(,"tenant":)" + quote(t.name) + "," + quote(kind.key) +
           ":" + r.value + "," + stamp_json(r.stamp) + "}";
}

std::string history_json(const HistoryEntry& h) {
    return R"({"id":)" + quote(h.id) + R"(,"operation":)" + quote(h.operation) + R"(,"oldValue":)" +
           h.old_value + R"(,"newValue":)" + h.new_value + R"(,"changedBy":)" +
           quote(h.changed_by) + R"(,"createdAt":)" + quote(h.created_at) + "}";
}

// Takes items that are finished JSON. Two items a and b give {"items":[a,b],"totalCount":2}; none
// give an empty array and a count of 0.
std::string envelope(const std::vector<std::string>& items) {
    std::string out = R"({"items":[)";
    for (size_t i = 0; i < items.size(); ++i) out += (i > 0 ? "," : "") + items[i];
    return out + R"(],"totalCount":)" + std::to_string(items.size()) + "}";
}

// Changes ASCII letters alone, so the result does not depend on the locale and bytes above 127
// pass through.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_id(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// A small result of the calculation, in the format the Accept header names.
std::optional<Answer> calculation_result(std::string_view accept, std::string_view target,
                                         std::string_view tenant, std::string_view params) {
    // The header has to equal one of the formats exactly. A list of types, a wildcard or an absent
    // header matches none of them and ends as a 406 in calculate.
    if (accept == "application/json")
        return json_answer(200, R"({"target":)" + quote(target) + R"(,"tenant":)" +
                                    (tenant.empty() ? "null" : quote(tenant)) + R"(,"params":)" +
                                    std::string(params) + R"(,"rows":[{"value":42}]})");
    if (accept == "text/csv") return Answer{200, std::string(target) + "\n42", "text/csv"};
    if (accept == "text/plain") {
        // The rule is two dashes wider than the name, for the spaces at its sides. With the target
        // "price" it is "+-------+", and the value is "42" with three spaces, as wide as the name.
        std::string line = "+" + std::string(target.size() + 2, '-') + "+\n";
        // The sizes are unsigned, so the subtraction is made only for names longer than two bytes;
        // otherwise it would wrap around to a huge count.
        std::string value = "42" + std::string(target.size() > 2 ? target.size() - 2 : 0, ' ');
        return Answer{
            200, line + "| " + std::string(target) + " |\n" + line + "| " + value + " |\n" + line,
            "text/plain"};
    }
    // The length is given because the bytes contain a zero, at which a plain C string would end.
    // It counts 4 + 4 + 4 = 12 bytes.
    if (accept == "application/parquet")
        return Answer{200, std::string("PAR1\xff\x00\x15\x04PAR1", 12), "application/parquet"};
    return std::nullopt;
}

}  // namespace

// Returns false for an unknown name or a value that is not accepted. The text options use the
// comma operator to assign and then report success in a single return.
bool Options::set(const std::string& name, const std::string& value) {
    // Parses into a 64-bit number first and assigns after success, so text that does not parse
    // leaves the option as it was.
    auto number = [&](auto& out) {
        uint64_t n = 0;
        if (!standin::parse_u64(value, n)) return false;
        out = static_cast<std::remove_reference_t<decltype(out)>>(n);
        return true;
    };
    auto flag = [&](bool& out) { return standin::parse_bool(value, out); };
    if (name == "status") return number(status);
    if (name == "body") return body = value, true;
    if (name == "content-type") return content_type = value, true;
    if (name == "only") return only = value, true;
    if (name == "method") return method = value, true;
    if (name == "once") return flag(once);
    if (name == "echo") return echo = value, value.empty() || value == "raw" || value == "message";
    if (name == "location") return location = value, true;
    if (name == "truncate") return flag(truncate);
    if (name == "delay-ms") return number(delay_ms);
    if (name == "timestamp") return timestamp = value, true;
    return false;
}

// The handlers keep a plain pointer to this object, so it lives on the heap at a fixed address for
// as long as the server can call them.
struct Engine::State {
    State(Options o, std::optional<standin::Tls> tls)
        : options(std::move(o)), server(std::move(tls)) {}

    // Everything below runs under the server's lock (see standin::Server).
    Options options;
    standin::Server server;
    // Adding or removing a tenant may move the others, so a Tenant pointer or reference must not
    // be kept across such a change or from one request to the next.
    std::vector<Tenant> tenants;
    uint64_t ticks = 0;
    uint64_t next_history = 1;

    // The time of the next change; the clock moves one second a change.
    std::string now() {
        // A fixed timestamp is returned as given and leaves the tick count alone, so the clock
        // resumes where it was once the option is reset.
        if (options.timestamp) return *options.timestamp;
        using namespace std::chrono;
        // The first change is stamped midnight UTC on 1 January 2024, the second one second later,
        // and so on, which makes the times repeatable from run to run.
        sys_seconds start = sys_days(year(2024) / January / 1);
        return zinth_commons::format_rfc3339(
            zinth_commons::Instant{start + seconds(ticks++), nanoseconds(0)});
    }

    // Pads the counter to the twelve digits of the last group: the first id ends in 000000000001,
    // the forty-second in 000000000042. The one counter serves all tenants, so an id is not
    // repeated between them.
    std::string history_id() {
        std::string digits = std::to_string(next_history++);
        return "6f1c2b3a-0000-4000-8000-" + std::string(12 - digits.size(), '0') + digits;
    }

    Tenant* find_tenant(std::string_view name) {
        for (Tenant& t : tenants)
            if (t.name == name) return &t;
        return nullptr;
    }

    // The caller passes the time in, so that an entry and the resource's own stamp can carry the
    // same one; calling now() here would move the clock a second time.
    void record(Tenant& tenant, const Kind& kind, const std::string& name, std::string operation,
                std::string old_value, std::string new_value, const std::string& user,
                const std::string& at) {
        tenant.history[std::string(kind.segment) + "/" + name].push_back(
            HistoryEntry{history_id(), std::move(operation), std::move(old_value),
                         std::move(new_value), user, at});
    }

    Answer admin(std::string_view method, std::string_view path, std::string_view body,
                 const std::string& user) {
        auto segments = split_path(path);
        // "/tenants/..." splits into "", "tenants", ...
        if (segments.size() < 2 || !segments[0].empty() || segments[1] != "tenants")
            return not_found("route");
        // Leaves the tenant, kind, resource name and action at positions 0 to 3, so the number of
        // segments picks the level. "/tenants/acme/outputs/o1/history" leaves four.
        segments.erase(segments.begin(), segments.begin() + 2);
        if (segments.empty()) return tenants_collection(method, body, user);
        Tenant* tenant = find_tenant(segments[0]);
        // Comes before the null check because tenant_item reports a missing tenant itself; the
        // deeper levels need a tenant that exists.
        if (segments.size() == 1) return tenant_item(method, segments[0], tenant, body, user);
        if (tenant == nullptr) return not_found("tenant " + segments[0]);
        const Kind* kind = kind_of(segments[1]);
        if (kind == nullptr) return not_found("route");
        if (segments.size() == 2) return collection(method, *tenant, *kind, body, user);
        if (segments.size() == 3) return item(method, *tenant, *kind, segments[2], body, user);
        if (segments.size() == 4 && segments[3] == "history" && method == "GET")
            return history(*tenant, *kind, segments[2]);
        if (segments.size() == 4 && segments[3] == "rollback" && method == "POST")
            return rollback(*tenant, *kind, segments[2], body, user);
        return not_found("route");
    }

    Answer tenants_collection(std::string_view method, std::string_view body,
                              const std::string& user) {
        if (method == "GET") {
            std::vector<std::string> items;
            for (const Tenant& t : tenants) items.push_back(tenant_json(t));
            return json_answer(200, envelope(items));
        }
        if (method != "POST") return error(405, "METHOD_NOT_ALLOWED", "method not allowed");
        auto doc = read_body(body);
        auto name = doc ? text_field(*doc, "name") : std::nullopt;
        auto display = doc ? text_field(*doc, "displayName") : std::nullopt;
        if (!name || !display) return error(400, "BAD_REQUEST", "name and displayName required");
        // A new tenant starts active, and a body that tries to choose this is refused whatever
        // value it gives, null included.
        if (doc->root().find("active").valid())
            return error(400, "BAD_REQUEST", "unknown field active");
        if (find_tenant(*name)) return error(409, "CONFLICT", "tenant " + *name + " exists");
        // Read once, after every check has passed, so both times agree and a refused request does
        // not move the clock.
        std::string at = now();
        tenants.push_back(Tenant{*name, *display, true, Stamp{at, at, user, user}, {}, {}});
        return json_answer(201, tenant_json(tenants.back()));
    }

    Answer tenant_item(std::string_view method, const std::string& name, Tenant* tenant,
                       std::string_view body, const std::string& user) {
        if (tenant == nullptr) return not_found("tenant " + name);
        if (method == "GET") return json_answer(200, tenant_json(*tenant));
        if (method == "DELETE") {
            // The text is made before the erase, after which the tenant pointer may no longer be
            // used.
            std::string json = tenant_json(*tenant);
            std::erase_if(tenants, [&](const Tenant& t) { return t.name == name; });
            return json_answer(200, json);
        }
        if (method != "PATCH") return error(405, "METHOD_NOT_ALLOWED", "method not allowed");
        auto doc = read_body(body);
        if (!doc) return error(400, "BAD_REQUEST", "a JSON object is required");
        codec::ValueRef display = doc->root().find("displayName");
        codec::ValueRef active = doc->root().find("active");
        // Both fields are checked before either is written, so a bad one leaves the tenant
        // untouched. A null is allowed and means the same as leaving the field out.
        if ((display.valid() && !display.is_text() && !display.is_null()) ||
            (active.valid() && active.kind() != codec::Kind::Bool && !active.is_null()))
            return error(400, "BAD_REQUEST", "displayName must be text, active a boolean");
        bool changed = false;
        if (display.valid() && display.is_text() && display.as_text() != tenant->display_name) {
            tenant->display_name = std::string(display.as_text());
            changed = true;
        }
        if (active.valid() && !active.is_null() && active.as_bool() != tenant->active) {
            tenant->active = active.as_bool();
            changed = true;
        }
        // One call to now() covers a change of both fields. A patch that repeats the current
        // values keeps the old stamp and uses no tick.
        if (changed) tenant->stamp.updated_at = now(), tenant->stamp.updated_by = user;
        return json_answer(200, tenant_json(*tenant));
    }

    Answer collection(std::string_view method, Tenant& tenant, const Kind& kind,
                      std::string_view body, const std::string& user) {
        auto& store = tenant.resources[std::string(kind.segment)];
        if (method == "GET") {
            std::vector<std::string> items;
            for (const auto& [name, r] : store) items.push_back(resource_json(tenant, kind, r));
            return json_answer(200, envelope(items));
        }
        if (method != "POST") return error(405, "METHOD_NOT_ALLOWED", "method not allowed");
        auto doc = read_body(body);
        auto name = doc ? text_field(*doc, "name") : std::nullopt;
        // Without a readable body the reference is an empty one, so a bad body and a missing field
        // end in the same 400 below.
        codec::ValueRef value = doc ? doc->root().find(kind.key) : codec::ValueRef();
        if (!name || !value.valid())
            return error(400, "BAD_REQUEST", "name and " + std::string(kind.key) + " required");
        if (store.contains(*name))
            return error(409, "CONFLICT", std::string(kind.word) + " " + *name + " exists");
        std::string at = now();
        // The reference is to the element in the map, not to the temporary, and a map keeps its
        // elements in place, so it can still be used for the history and the answer.
        Resource& r = store[*name] = Resource{*name, codec::to_json(value), {at, at, user, user}};
        record(tenant, kind, *name, "CREATE", "null", r.value, user, at);
        return json_answer(201, resource_json(tenant, kind, r));
    }

    Answer item(std::string_view method, Tenant& tenant, const Kind& kind, const std::string& name,
                std::string_view body, const std::string& user) {
        auto& store = tenant.resources[std::string(kind.segment)];
        auto found = store.find(name);
        // Checked before the method, so a PUT to an unknown name is a 404 and does not create
        // anything; creation goes through a POST to the collection.
        if (found == store.end()) return not_found(std::string(kind.word) + " " + name);
        Resource& r = found->second;
        if (method == "GET") return json_answer(200, resource_json(tenant, kind, r));
        if (method == "DELETE") {
            // Recorded before the erase because r refers to the element about to go. The history
            // remains, so it can still be listed, and a later resource of the same name adds to
            // it.
            record(tenant, kind, name, "DELETE", r.value, "null", user, now());
            store.erase(found);
            return Answer{204, "", ""};
        }
        if (method != "PUT") return error(405, "METHOD_NOT_ALLOWED", "method not allowed");
        auto doc = read_body(body);
        codec::ValueRef value = doc ? doc->root().find(kind.key) : codec::ValueRef();
        if (!value.valid()) return error(400, "BAD_REQUEST", std::string(kind.key) + " required");
        change(tenant, kind, r, codec::to_json(value), "UPDATE", user);
        return json_answer(200, resource_json(tenant, kind, r));
    }

    // A value equal to the stored one changes nothing, "updatedAt" included.
    void change(Tenant& tenant, const Kind& kind, Resource& r, std::string value,
                std::string operation, const std::string& user) {
        // Both sides are compact JSON, so a body that differs in spacing alone counts as equal.
        // Such a call adds no history entry and does not move the clock.
        if (value == r.value) return;
        std::string at = now();
        // Must come before the assignment below, while r.value is still the old value.
        record(tenant, kind, r.name, std::move(operation), r.value, value, user, at);
        r.value = std::move(value);
        r.stamp.updated_at = at;
        r.stamp.updated_by = user;
    }

    // Looks at the history alone, not at the stored resources, so a deleted resource still gets
    // its list and a 404 means that the name was never created under this tenant.
    Answer history(Tenant& tenant, const Kind& kind, const std::string& name) {
        auto found = tenant.history.find(std::string(kind.segment) + "/" + name);
        if (found == tenant.history.end()) return not_found(std::string(kind.word) + " " + name);
        std::vector<std::string> items;
        for (const HistoryEntry& h : found->second) items.push_back(history_json(h));
        return json_answer(200, envelope(items));
    }

    // Restores the value as it stood after the chosen entry. With a CREATE of {"a":1} and an
    // UPDATE to {"a":2}, choosing the CREATE brings back {"a":1} and adds a ROLLBACK entry with
    // the old value {"a":2}. The resource has to exist, so this does not bring back a deleted one.
    Answer rollback(Tenant& tenant, const Kind& kind, const std::string& name,
                    std::string_view body, const std::string& user) {
        auto doc = read_body(body);
        auto id = doc ? text_field(*doc, "historyId") : std::nullopt;
        if (!id) return error(400, "BAD_REQUEST", "historyId required");
        auto& store = tenant.resources[std::string(kind.segment)];
        auto found = store.find(name);
        auto entries = tenant.history.find(std::string(kind.segment) + "/" + name);
        if (found == store.end() || entries == tenant.history.end())
            return not_found(std::string(kind.word) + " " + name);
        for (const HistoryEntry& h : entries->second) {
            if (!same_id(h.id, *id)) continue;
            // A DELETE entry has no value after it. A live resource can have one in its history
            // when it was deleted and created again.
            if (h.new_value == "null") return error(409, "CONFLICT", "nothing to roll back to");
            // Copied because change appends to the very vector being walked, which may move its
            // entries and leave h dangling. For the same reason the loop returns right after the
            // call.
            std::string value = h.new_value;
            change(tenant, kind, found->second, std::move(value), "ROLLBACK", user);
            return json_answer(200, resource_json(tenant, kind, found->second));
        }
        return not_found("history entry " + *id);
    }

    // The tenant header is repeated in the result without a look at the stored tenants, so it need
    // not name one of them. Missing params count as an empty object.
    Answer calculate(const httplib::Request& req) {
        auto doc = read_body(req.body);
        auto target = doc ? text_field(*doc, "target_node_name") : std::nullopt;
        if (!target) return error(400, "BAD_REQUEST", "target_node_name required");
        codec::ValueRef params = doc->root().find("params");
        std::string params_json = params.valid() ? codec::to_json(params) : "{}";
        auto result = calculation_result(req.get_header_value("Accept"), *target,
                                         req.get_header_value("X-Tenant-Id"), params_json);
        if (!result) return error(406, "NOT_ACCEPTABLE", "unsupported result format");
        return *result;
    }

    // A status of 0 turns forcing off. The prefix is compared with the whole target, query
    // included, and an empty method matches any.
    bool forced_for(const httplib::Request& req) const {
        return options.status != 0 && req.target.starts_with(options.only) &&
               (options.method.empty() || req.method == options.method);
    }

    Answer answer(const httplib::Request& req) {
        std::string path = req.target.substr(0, req.target.find('?'));
        // Comes before the token check, so a forced answer also reaches requests without a token.
        if (forced_for(req)) {
            Answer forced{options.status,
                          options.body ? *options.body
                                       : R"({"error":{"code":"FORCED","message":"forced )" +
                                             std::to_string(options.status) + "\"}}",
                          options.content_type};
            if (options.echo == "raw") forced.body = req.body;
            if (options.echo == "message")
                forced.body = R"({"error":{"code":"ECHO","message":)" + quote(req.body) + "}}";
            forced.location = options.location;
            // Resets every option, not just the status, so it has to follow the last use of them
            // above; the answer already holds its own copies.
            if (options.once) options = Options{};
            return forced;
        }
        // Checked before routing, so an unknown path without a valid token is a 401 and not a 404.
        auto user = token_subject(req.get_header_value("Authorization"));
        if (!user) return error(401, "UNAUTHORIZED", "a valid bearer token is required");
        if (path == CALCULATE_PATH) {
            if (req.method != "POST") return error(405, "METHOD_NOT_ALLOWED", "method not allowed");
            return calculate(req);
        }
        if (!path.starts_with(ADMIN_PREFIX)) return not_found("route");
        return admin(req.method, std::string_view(path).substr(ADMIN_PREFIX.size()), req.body,
                     *user);
    }

    void respond(const httplib::Request& req, httplib::Response& res) {
        Answer a = answer(req);
        res.status = a.status;
        if (!a.location.empty()) res.set_header("Location", a.location);
        // The 64 extra bytes keep the announced length above zero even when the body is empty, so
        // the client always has something left to wait for.
        if (options.truncate) {
            // Announces the body, then closes the connection without sending it.
            res.set_content_provider(a.body.size() + 64, a.content_type,
                                     [](size_t, size_t, httplib::DataSink&) { return false; });
            return;
        }
        // A 204 carries no content, so neither a body nor a content type is set.
        if (a.status == 204) return;
        res.set_content(a.body, a.content_type.empty() ? "application/json" : a.content_type);
        // States the length of an empty body, so that a client need not wait for the connection to
        // close to find its end.
        if (a.body.empty()) res.set_header("Content-Length", "0");
    }
};

Engine::Engine(Options options, std::optional<standin::Tls> tls)
    : state_(std::make_unique<State>(std::move(options), std::move(tls))) {
    // The handlers capture this pointer instead of the Engine, as State keeps its address even if
    // the owning pointer changes hands.
    State* s = state_.get();
    auto handler = [s](const httplib::Request& req, httplib::Response& res) {
        s->respond(req, res);
    };
    // Each method gets the same catch-all handler, so routes and 405 answers are decided in State
    // and not by the server's patterns.
    s->server.get(".*", handler);
    s->server.post(".*", handler);
    s->server.put(".*", handler);
    s->server.patch(".*", handler);
    s->server.del(".*", handler);
    s->server.on_switch([s](const std::string& name, const std::string& value) {
        return s->options.set(name, value);
    });
    // Reads the option at each call, so a changed delay applies without registering again.
    s->server.delay_by(
        [s](const httplib::Request&) { return std::chrono::milliseconds(s->options.delay_ms); });
}

// Stops the server while State is whole. Members are destroyed in reverse order, so the tenants
// would go before the server, and a request still running would use freed data.
Engine::~Engine() {
    stop();
}

bool Engine::bind() {
    return state_->server.bind();
}
void Engine::start() {
    state_->server.start();
}
void Engine::stop() {
    state_->server.stop();
}
standin::Server& Engine::server() {
    return state_->server;
}
std::string Engine::base_url() const {
    return state_->server.base_url();
}
std::vector<standin::LoggedRequest> Engine::log() const {
    return state_->server.log();
}
void Engine::clear_log() {
    state_->server.clear_log();
}

bool Engine::set_option(const std::string& name, const std::string& value) {
    return state_->server.set_switch(name, value);
}

// Takes the path without the admin prefix, such as "/tenants/acme/outputs", and needs no token;
// forced answers do not apply. The changes are real ones: they move the clock, use history ids and
// carry the given user. The returned status tells whether the call succeeded.
Answer Engine::seed(std::string_view method, std::string_view path, std::string_view body,
                    std::string_view user) {
    // Calls that arrive over HTTP already run under this lock; this one comes from outside the
    // server and has to take it.
    std::lock_guard lock(state_->server.mutex());
    return state_->admin(method, path, body, std::string(user));
}

// The subject comes back out through token_subject and becomes the createdBy or updatedBy of what
// the request changes. It is quoted, so it may hold any characters that JSON has to escape.
std::string test_token(std::string_view subject) {
    return oidc_issuer::unsigned_jwt(R"({"sub":)" + quote(subject) +
                                     R"(,"organization":["acme"],"exp":4102444800})");
}

}  // namespace engine
