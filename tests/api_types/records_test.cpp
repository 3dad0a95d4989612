/*
 * Checks that the API's record types read from JSON and write back as exact JSON or YAML text, and
 * that malformed bodies fail with an exact message. A test usually parses a string with
 * codec::read_json_text, then compares fields and rewritten text, or turns the failure into a
 * string through message_of or fault_of. The sample bodies are shared constants; a test that needs
 * a variation edits its own copy, and resource() wraps a nested body in a full record. Values that
 * may hold a connection string go through the checked writers, the rest through codec directly.
 */
#include "api_types/records.hpp"

#include <gtest/gtest.h>

#include "codec/codec.hpp"
#include "connector_config/fixtures.hpp"
#include "zinth_commons/pass_through.hpp"
#include "zinth_commons/secret_codec.hpp"

namespace api_types {
namespace {

using zinth_commons::encryption::checked_write_json;
using zinth_commons::encryption::checked_write_json_pretty;
using zinth_commons::encryption::checked_write_yaml;
using zinth_config::config_models::testing::without_position;

// The compact JSON of a record that may hold a secret, or the writer's failure.
template <class T>
std::string compact(const T& value) {
    // A failed write becomes ordinary text because an ASSERT macro cannot be used in a function
    // that returns a value. That text does not match the expected JSON, so the caller's comparison
    // fails and prints the reason.
    auto text = checked_write_json(value);
    return text ? *text : "write failed: " + text.error().message;
}

// createdAt has a +02:00 offset on purpose, so a test can tell conversion to UTC from plain
// copying. It also means this text does not come back unchanged when the record is written.
const std::string TENANT =
    R"({"name":"acme","displayName":"Acme Corp","active":true,)"
    R"("createdAt":"2024-05-01T10:00:00+02:00","updatedAt":"2024-05-02T08:00:00.120Z",)"
    R"("createdBy":"alice","updatedBy":"bob"})";

// The null scripts are spelled out and the keys stand in the order the writer uses, because tests
// compare written output with this text character by character. The same holds for the definition
// and output bodies below.
const std::string POSTGRES = R"({"postgres":{"reader_script":null,"writer_script":null,)"
                             R"("connection_string":"postgresql://app:pw@db/app"}})";
const std::string DEFINITION =
    R"({"source_type":"PythonSqlConnector","source_name":"pg","request":"select 1",)"
    R"("view_name":"v","params":[],"joinables":{},"param_dependencies":{},"local_nodes":[],)"
    R"("connector_config":null})";
const std::string SNOWFLAKE_OUTPUT =
    R"({"snowflake":{"table":"t","schema":"s","datasource":"pg"}})";

// Builds a record whose third member varies. third_value is pasted in as raw JSON, so a string
// would need its own quotes. The times are already in UTC, which lets a record that is read and
// written again equal this text exactly.
std::string resource(std::string_view third_key, std::string_view third_value) {
    return R"({"name":"r1","tenant":"acme",")" + std::string(third_key) +
           "\":" + std::string(third_value) +
           R"(,"createdAt":"2024-05-01T08:00:00Z","updatedAt":"2024-05-01T08:00:00Z",)"
           R"("createdBy":"alice","updatedBy":"alice"})";
}

// Success gives "ok", so one string comparison covers both outcomes: a body that should have been
// refused shows up as "ok" against the expected message.
template <class T>
std::string message_of(const std::string& text) {
    auto read = codec::read_json_text<T>(text);
    if (read) return "ok";
    return read.error().message;
}

// The message without the reader's " at line L column C" suffix.
template <class T>
std::string fault_of(const std::string& text) {
    // "ok" passes through here as well, so tests may expect it from either helper. Use message_of
    // where the line and column are themselves under test.
    return without_position(message_of<T>(text));
}

TEST(TenantResponse, ReadsEveryKeyAndNormalisesTimesToUtc) {
    auto tenant = codec::read_json_text<TenantResponse>(TENANT);
    ASSERT_TRUE(tenant) << tenant.error().message;
    EXPECT_EQ(tenant->name, "acme");
    EXPECT_EQ(tenant->display_name, "Acme Corp");
    EXPECT_TRUE(tenant->active);
    // 10:00 at +02:00 is the instant 08:00Z. The next check shows that a fraction is kept with its
    // trailing zero, as .120 and not .12.
    EXPECT_EQ(zinth_commons::format_rfc3339(tenant->created_at), "2024-05-01T08:00:00Z");
    EXPECT_EQ(zinth_commons::format_rfc3339(tenant->updated_at), "2024-05-02T08:00:00.120Z");
    EXPECT_EQ(tenant->created_by, "alice");
    EXPECT_EQ(tenant->updated_by, "bob");
}

TEST(TenantResponse, WritesIndentedJsonAndYamlInDeclarationOrder) {
    auto tenant = codec::read_json_text<TenantResponse>(TENANT);
    ASSERT_TRUE(tenant);
    // The expected text differs from TENANT in createdAt, which is written in UTC, while the key
    // order is the same. Moving a field in the record's declaration would break both this check
    // and the YAML one.
    EXPECT_EQ(codec::write_json_pretty(*tenant),
              "{\n"
              "  \"name\": \"acme\",\n"
              "  \"displayName\": \"Acme Corp\",\n"
              "  \"active\": true,\n"
              "  \"createdAt\": \"2024-05-01T08:00:00Z\",\n"
              "  \"updatedAt\": \"2024-05-02T08:00:00.120Z\",\n"
              "  \"createdBy\": \"alice\",\n"
              "  \"updatedBy\": \"bob\"\n"
              "}");
    EXPECT_EQ(codec::write_yaml(*tenant),
              "name: acme\n"
              "displayName: Acme Corp\n"
              "active: true\n"
              "createdAt: 2024-05-01T08:00:00Z\n"
              "updatedAt: 2024-05-02T08:00:00.120Z\n"
              "createdBy: alice\n"
              "updatedBy: bob\n");
}

TEST(TenantResponse, ReadsThePositionalForm) {
    // A record may also arrive as an array with its values in declaration order. The two times are
    // the same instant in different spellings, one with T and Z, the other with a space and UTC,
    // so the equality below proves that both spellings are read.
    auto tenant = codec::read_json_text<TenantResponse>(
        R"(["acme","Acme",false,"2024-05-01T10:00:00Z","2024-05-01 10:00:00 UTC","a","b"])");
    ASSERT_TRUE(tenant) << tenant.error().message;
    EXPECT_FALSE(tenant->active);
    EXPECT_EQ(tenant->updated_at, tenant->created_at);
    EXPECT_EQ(tenant->updated_by, "b");
}

// One row of a table of bad inputs: the text to read and the message it must produce. The loops
// also print the text on a mismatch, since all rows share one expectation.
struct Fault {
    std::string text;
    std::string message;  // without the position suffix
};

TEST(TenantResponse, RefusesBodiesOfTheWrongShape) {
    // Completes a body from createdAt to the closing brace, so a row that uses it must end in a
    // comma. Rows that test the times or leave keys out spell the whole body instead.
    const std::string tail =
        R"("createdAt":"2024-05-01T08:00:00Z","updatedAt":"2024-05-01T08:00:00Z",)"
        R"("createdBy":"a","updatedBy":"b"})";
    // Each row pins which fault is reported. The second row lacks both createdAt and updatedBy,
    // and the earlier declared one is named. A time without an offset ends too early for the
    // parser, while text after a complete time is trailing input.
    for (const Fault& c : std::vector<Fault>{
             {R"({"name":"a","name":"a","displayName":"d","active":true,)" + tail,
              "duplicate field `name`"},
             {R"({"name":"a","displayName":"d","active":true,"updatedAt":"2024-05-01T08:00:00Z",)"
              R"("createdBy":"a"})",
              "missing field `createdAt`"},
             {R"({"name":"a","displayName":null,"active":true,)" + tail,
              "invalid type: null, expected a string"},
             {R"({"name":"a","displayName":"d","active":"true",)" + tail,
              "invalid type: string \"true\", expected a boolean"},
             {R"("acme")", "invalid type: string \"acme\", expected struct TenantResponse"},
             {R"(5)", "invalid type: integer `5`, expected struct TenantResponse"},
             {R"(["acme","Acme",true])",
              "invalid length 3, expected struct TenantResponse with 7 elements"},
             {R"({"name":"a","displayName":"d","active":true,"createdAt":5,)"
              R"("updatedAt":"2024-05-01T08:00:00Z","createdBy":"a","updatedBy":"b"})",
              "invalid type: integer `5`, expected an RFC 3339 formatted date and time string"},
             {R"({"name":"a","displayName":"d","active":true,"createdAt":"2024-05-01T10:00:00",)"
              R"("updatedAt":"2024-05-01T08:00:00Z","createdBy":"a","updatedBy":"b"})",
              "premature end of input"},
             {R"({"name":"a","displayName":"d","active":true,"createdAt":"2024-05-01T10:00:00Z x",)"
              R"("updatedAt":"2024-05-01T08:00:00Z","createdBy":"a","updatedBy":"b"})",
              "trailing input"},
         }) {
        EXPECT_EQ(fault_of<TenantResponse>(c.text), c.message) << c.text;
    }
}

TEST(TenantResponse, SkipsUndeclaredKeysWhateverTheirValue) {
    std::string text = TENANT;
    // Position 1 is just after the opening brace, so the inserted members come first and need the
    // comma at their end. The nested object and array show that a skipped value may have any
    // structure.
    text.insert(1, R"("id":5,"extra":{"deep":[1,{"x":null}]},)");
    auto tenant = codec::read_json_text<TenantResponse>(text);
    ASSERT_TRUE(tenant) << tenant.error().message;
    EXPECT_EQ(tenant->name, "acme");
    // A key differing only in letter case is another key.
    std::string renamed = TENANT;
    // The length 6 counts the quotes of "name". Searching with the quotes also keeps the match
    // away from the end of "displayName".
    renamed.replace(renamed.find("\"name\""), 6, "\"Name\"");
    EXPECT_EQ(fault_of<TenantResponse>(renamed), "missing field `name`");
}

// Ends a history entry and closes its object, so whatever comes before it must finish with a
// comma.
const std::string ENTRY_TAIL = R"("changedBy":"alice","createdAt":"2024-05-01T08:00:00Z"})";

// An answer nests at most 127 levels of lists and maps in what is read, the outermost one
// included; the value of an undeclared key is skipped however deep it is.
TEST(ApiAnswers, NestingDepthCountsInWhatIsRead) {
    // Gives levels - 1 arrays around one empty object, which is the last level: nested(3) is
    // [[{}]]. The argument must be at least 1, because levels - 1 is unsigned and would wrap at 0.
    auto nested = [](size_t levels) {
        return std::string(levels - 1, '[') + "{}" + std::string(levels - 1, ']');
    };
    auto entry = [](const std::string& old_value) {
        return R"({"id":"67e55044-10b1-426f-9247-bb680e5fe0c8","operation":"UPDATE","oldValue":)" +
               old_value + R"(,"newValue":null,)" + ENTRY_TAIL;
    };
    // The record is the outermost level: its value holds 126 more.
    auto read = codec::read_json_text<HistoryEntryResponse>(entry(nested(126)));
    ASSERT_TRUE(read) << read.error().message;
    // Writing the value back gives the same text, so the deepest permitted value is kept whole and
    // not cut short.
    EXPECT_EQ(codec::write_json(read->old_value), nested(126));
    // The column shows where reading stops. 77 characters come before the value and 126 brackets
    // follow, which with the record makes 127 levels; the brace at column 77 + 126 + 1 = 204 would
    // open level 128.
    EXPECT_EQ(message_of<HistoryEntryResponse>(entry(nested(127))),
              "recursion limit exceeded at line 1 column 204");
    // Inside a list envelope the envelope and its list are two levels.
    EXPECT_EQ(fault_of<ListResponse<HistoryEntryResponse>>(R"({"items":[)" + entry(nested(124)) +
                                                           R"(],"totalCount":1})"),
              "ok");
    // Envelope, list and record take three levels, so 124 more reach 127 exactly and 125 go one
    // over.
    EXPECT_EQ(fault_of<ListResponse<HistoryEntryResponse>>(R"({"items":[)" + entry(nested(125)) +
                                                           R"(],"totalCount":1})"),
              "recursion limit exceeded");
    // Undeclared keys: skipped at any depth, at the top or inside a declared value.
    for (size_t levels : {127u, 128u, 100000u}) {
        SCOPED_TRACE(levels);
        std::string text = TENANT;
        text.insert(1, R"("extra":)" + nested(levels) + ",");
        auto tenant = codec::read_json_text<TenantResponse>(text);
        ASSERT_TRUE(tenant) << tenant.error().message;
        EXPECT_EQ(tenant->name, "acme");
        // The item still carries its own deep extra key, so skipping is tested inside a list item
        // and again at the end of the envelope, after totalCount has been read.
        auto envelope = codec::read_json_text<ListResponse<TenantResponse>>(
            R"({"items":[)" + text + R"(],"totalCount":1,"more":)" + nested(levels) + "}");
        ASSERT_TRUE(envelope) << envelope.error().message;
        EXPECT_EQ(envelope->items.at(0).name, "acme");
    }
    // A skipped value must still be JSON.
    std::string broken = TENANT;
    // The brackets balance: 5000 open, one closes after the comma and 4999 follow. The comma is
    // therefore the sole fault, and finding it shows that skipping checks the grammar deep inside
    // the value.
    broken.insert(1, R"("extra":)" + std::string(5000, '[') + "1,]" + std::string(4999, ']') + ",");
    EXPECT_EQ(fault_of<TenantResponse>(broken), "trailing comma");
}

TEST(TenantResponse, MessagesCarryThePosition) {
    // The column counts from 1 on the second line: two spaces, six characters for the quoted key,
    // a colon and a space put the 5 at column 11.
    EXPECT_EQ(message_of<TenantResponse>("{\n  \"name\": 5}"),
              "invalid type: integer `5`, expected a string at line 2 column 11");
}

TEST(ResourceRecords, ReadAndWriteTheirConfigurationOrDefinition) {
    auto source = codec::read_json_text<DataSourceResponse>(resource("config", POSTGRES));
    ASSERT_TRUE(source) << source.error().message;
    // The checked writer must give back the connection string as it was read, password included. A
    // masked or dropped value would make this comparison fail.
    EXPECT_EQ(compact(*source), resource("config", POSTGRES));

    auto view = codec::read_json_text<DataViewResponse>(resource("definition", DEFINITION));
    ASSERT_TRUE(view) << view.error().message;
    EXPECT_EQ(codec::write_json(*view), resource("definition", DEFINITION));

    auto output = codec::read_json_text<OutputResponse>(resource("config", SNOWFLAKE_OUTPUT));
    ASSERT_TRUE(output) << output.error().message;
    EXPECT_EQ(codec::write_json(*output), resource("config", SNOWFLAKE_OUTPUT));
}

TEST(ResourceRecords, ANestedFailureEndsTheRecord) {
    // A fault inside the nested value comes out as the record's own message, with no added path or
    // prefix. The empty definition below likewise reports the first key it lacks.
    EXPECT_EQ(fault_of<DataSourceResponse>(resource("config", R"({"mysql":{}})")),
              "unknown variant `mysql`, expected one of `postgres`, `snowflake`, `graph_ql`, "
              "`http`");
    EXPECT_EQ(fault_of<DataViewResponse>(resource("definition", "{}")),
              "missing field `source_type`");
    // A data view's key is "definition", not "config".
    EXPECT_EQ(fault_of<DataViewResponse>(resource("config", DEFINITION)),
              "missing field `definition`");
}

TEST(ResourceRecords, YamlOfADataSourceNestsItsConfiguration) {
    auto source = codec::read_json_text<DataSourceResponse>(resource("config", POSTGRES));
    ASSERT_TRUE(source);
    // The configuration holds a connection string, so the YAML also goes through a checked writer,
    // whose result has to be tested before it is dereferenced.
    auto yaml = checked_write_yaml(*source);
    ASSERT_TRUE(yaml);
    EXPECT_EQ(*yaml,
              "name: r1\n"
              "tenant: acme\n"
              "config:\n"
              "  postgres:\n"
              "    reader_script: null\n"
              "    writer_script: null\n"
              "    connection_string: postgresql://app:pw@db/app\n"
              "createdAt: 2024-05-01T08:00:00Z\n"
              "updatedAt: 2024-05-01T08:00:00Z\n"
              "createdBy: alice\n"
              "updatedBy: alice\n");
}

TEST(HistoryEntryResponse, AbsentAndNullValuesAreNoneAndWrittenAsNull) {
    // The first text leaves both values out and the second gives them as null. After reading, the
    // two cases cannot be told apart, so both must produce the same output with explicit nulls.
    for (const std::string& text :
         {R"({"id":"67e55044-10b1-426f-9247-bb680e5fe0c8","operation":"CREATE",)" + ENTRY_TAIL,
          R"({"id":"67e55044-10b1-426f-9247-bb680e5fe0c8","operation":"CREATE","oldValue":null,)"
          R"("newValue":null,)" +
              ENTRY_TAIL}) {
        auto entry = codec::read_json_text<HistoryEntryResponse>(text);
        ASSERT_TRUE(entry) << entry.error().message;
        EXPECT_FALSE(entry->old_value);
        EXPECT_FALSE(entry->new_value);
        EXPECT_EQ(codec::write_json_pretty(*entry),
                  "{\n"
                  "  \"id\": \"67e55044-10b1-426f-9247-bb680e5fe0c8\",\n"
                  "  \"operation\": \"CREATE\",\n"
                  "  \"oldValue\": null,\n"
                  "  \"newValue\": null,\n"
                  "  \"changedBy\": \"alice\",\n"
                  "  \"createdAt\": \"2024-05-01T08:00:00Z\"\n"
                  "}");
        EXPECT_EQ(codec::write_yaml(*entry),
                  "id: 67e55044-10b1-426f-9247-bb680e5fe0c8\n"
                  "operation: CREATE\n"
                  "oldValue: null\n"
                  "newValue: null\n"
                  "changedBy: alice\n"
                  "createdAt: 2024-05-01T08:00:00Z\n");
    }
}

TEST(HistoryEntryResponse, KeepsValuesAsTheServerSentThem) {
    // The old value has z before a, so sorting its keys would show up in the output. The id is the
    // exception to keeping things as sent: it is parsed as a UUID and written in lower case.
    auto entry = codec::read_json_text<HistoryEntryResponse>(
        R"({"id":"67E55044-10B1-426F-9247-BB680E5FE0C8","operation":"UPDATE",)"
        R"("oldValue":{"z":1,"a":[true,"x"]},"newValue":2.5,)" +
        ENTRY_TAIL);
    ASSERT_TRUE(entry) << entry.error().message;
    EXPECT_EQ(codec::write_json(*entry),
              R"({"id":"67e55044-10b1-426f-9247-bb680e5fe0c8","operation":"UPDATE",)"
              R"("oldValue":{"z":1,"a":[true,"x"]},"newValue":2.5,)" +
                  ENTRY_TAIL);
    EXPECT_EQ(codec::write_yaml(*entry),
              "id: 67e55044-10b1-426f-9247-bb680e5fe0c8\n"
              "operation: UPDATE\n"
              "oldValue:\n"
              "  z: 1\n"
              "  a:\n"
              "    - true\n"
              "    - x\n"
              "newValue: 2.5\n"
              "changedBy: alice\n"
              "createdAt: 2024-05-01T08:00:00Z\n");
}

TEST(HistoryEntryResponse, ReadsEveryUuidFormAndWritesItLowerCase) {
    // The four spellings are 36, 38, 45 and 32 characters long: hyphenated, in braces, with the
    // urn:uuid: prefix, and bare digits. The length error tested further down lists these same
    // four numbers.
    for (std::string id :
         {"67E55044-10B1-426F-9247-BB680E5FE0C8", "{67e55044-10b1-426f-9247-bb680e5fe0c8}",
          "urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8", "67e5504410b1426f9247bb680e5fe0c8"}) {
        auto entry = codec::read_json_text<HistoryEntryResponse>(
            R"({"id":")" + id + R"(","operation":"DELETE",)" + ENTRY_TAIL);
        ASSERT_TRUE(entry) << id << ": " << entry.error().message;
        EXPECT_EQ(entry->id.to_string(), "67e55044-10b1-426f-9247-bb680e5fe0c8");
    }
}

TEST(HistoryEntryResponse, PositionalFormNeedsAllSixValues) {
    // Keys may be absent from an object, but an array identifies its values by position, so an
    // empty old value has to be written as null to keep the later ones in place.
    auto entry = codec::read_json_text<HistoryEntryResponse>(
        R"(["67e55044-10b1-426f-9247-bb680e5fe0c8","CREATE",null,{"a":1},"alice",)"
        R"("2024-05-01T08:00:00Z"])");
    ASSERT_TRUE(entry) << entry.error().message;
    EXPECT_FALSE(entry->old_value);
    // Stops the test if the value is absent, because the next line dereferences the optional.
    ASSERT_TRUE(entry->new_value);
    EXPECT_EQ(codec::to_json(entry->new_value->get()), R"({"a":1})");

    // Too few and too many values fail differently: five give a length error, while a seventh is
    // reported as trailing characters once six have been read. In the last row the old and new
    // values, changedBy and createdAt are all absent, but the first two may be, so changedBy is
    // named.
    for (const Fault& c : std::vector<Fault>{
             {R"(["67e55044-10b1-426f-9247-bb680e5fe0c8","CREATE",null,null,"alice"])",
              "invalid length 5, expected struct HistoryEntryResponse with 6 elements"},
             {R"(["67e55044-10b1-426f-9247-bb680e5fe0c8","CREATE",null,null,"alice",)"
              R"("2024-05-01T08:00:00Z",7])",
              "trailing characters"},
             {R"({"id":5,"operation":"DELETE",)" + ENTRY_TAIL,
              "invalid type: integer `5`, expected a UUID string"},
             {R"({"id":"67e55044","operation":"DELETE",)" + ENTRY_TAIL,
              "UUID parsing failed: invalid length: expected 32, 36, 38 or 45 characters, "
              "found 8"},
             {R"({"id":"67e55044-10b1-426f-9247-bb680e5fe0c8","operation":"DELETE"})",
              "missing field `changedBy`"},
         }) {
        EXPECT_EQ(fault_of<HistoryEntryResponse>(c.text), c.message) << c.text;
    }
}

TEST(ListEnvelopes, ReadItemsInOrderWithTheServersCount) {
    // A count of 0 beside two items is accepted: totalCount is the server's figure and is not
    // checked against the list.
    auto list = codec::read_json_text<TenantListResponse>(R"({"items":[)" + TENANT + "," + TENANT +
                                                          R"(],"totalCount":0})");
    ASSERT_TRUE(list) << list.error().message;
    EXPECT_EQ(list->items.size(), 2u);
    EXPECT_EQ(list->total_count, 0u);

    // 18446744073709551615 is 2^64 - 1, the largest value the count can hold. The next table adds
    // one to it and expects a refusal.
    auto empty = codec::read_json_text<DataViewListResponse>(
        R"({"items":[],"totalCount":18446744073709551615})");
    ASSERT_TRUE(empty) << empty.error().message;
    EXPECT_TRUE(empty->items.empty());
    EXPECT_EQ(empty->total_count, UINT64_MAX);

    // The envelope has a positional form too, with the list first and the count second.
    auto positional = codec::read_json_text<OutputListResponse>(R"([[],3])");
    ASSERT_TRUE(positional) << positional.error().message;
    EXPECT_EQ(positional->total_count, 3u);
}

TEST(ListEnvelopes, RefuseCountsAndItemsOfTheWrongKind) {
    // The first three rows separate the number kinds: -1 is an integer out of range, so its value
    // is invalid, while 2.5 has the wrong type. 2^64 no longer fits an unsigned 64-bit integer, is
    // read as floating point, and so fails as a type error rather than wrapping to 0.
    for (const Fault& c : std::vector<Fault>{
             {R"({"items":[],"totalCount":-1})", "invalid value: integer `-1`, expected u64"},
             {R"({"items":[],"totalCount":2.5})",
              "invalid type: floating point `2.5`, expected u64"},
             {R"({"items":[],"totalCount":18446744073709551616})",
              "invalid type: floating point `1.8446744073709552e19`, expected u64"},
             {R"({"items":[]})", "missing field `totalCount`"},
             {R"({"items":{},"totalCount":0})", "invalid type: map, expected a sequence"},
             {R"([[]])", "invalid length 1, expected struct TenantListResponse with 2 elements"},
             {R"({"items":[{"name":"a"}],"totalCount":1})", "missing field `displayName`"},
         }) {
        EXPECT_EQ(fault_of<TenantListResponse>(c.text), c.message) << c.text;
    }
}

TEST(RequestBodies, AreCompactWithEveryKeyInOrder) {
    EXPECT_EQ(codec::write_json(CreateTenantRequest{"acme", "Acme Corp"}),
              R"({"name":"acme","displayName":"Acme Corp"})");
    // An unset display name is sent as null and not left out, so the body has both keys in either
    // case.
    EXPECT_EQ(codec::write_json(UpdateTenantRequest{std::nullopt, false}),
              R"({"displayName":null,"active":false})");
    EXPECT_EQ(codec::write_json(UpdateTenantRequest{"New", true}),
              R"({"displayName":"New","active":true})");
    // The id starts in braces and upper case, so the expected body shows that the request writes
    // the normal form whatever spelling was parsed.
    auto id = zinth_commons::parse_uuid("{67E55044-10B1-426F-9247-BB680E5FE0C8}");
    ASSERT_TRUE(id);
    EXPECT_EQ(codec::write_json(RollbackRequest{*id}),
              R"({"historyId":"67e55044-10b1-426f-9247-bb680e5fe0c8"})");

    auto config = codec::read_json_text<PythonConnector>(POSTGRES);
    ASSERT_TRUE(config);
    // These two requests carry a connection string and therefore use the checked writer through
    // compact(). Since POSTGRES reads and writes as the same text, it can be pasted straight into
    // the expected body.
    EXPECT_EQ(compact(CreateDataSourceRequest{"pg", *config}),
              R"({"name":"pg","config":)" + POSTGRES + "}");
    EXPECT_EQ(compact(ReplaceDataSourceRequest{*config}), R"({"config":)" + POSTGRES + "}");

    // The definition is read from text rather than built by hand, so the expected request bodies
    // can reuse that text. The output requests below work the same way.
    auto definition = codec::read_json_text<DataViewDefinition>(DEFINITION);
    ASSERT_TRUE(definition);
    EXPECT_EQ(codec::write_json(CreateDataViewRequest{"v", *definition}),
              R"({"name":"v","definition":)" + DEFINITION + "}");
    EXPECT_EQ(codec::write_json(ReplaceDataViewRequest{*definition}),
              R"({"definition":)" + DEFINITION + "}");

    auto output = codec::read_json_text<Output>(SNOWFLAKE_OUTPUT);
    ASSERT_TRUE(output);
    EXPECT_EQ(codec::write_json(CreateOutputRequest{"o", *output}),
              R"({"name":"o","config":)" + SNOWFLAKE_OUTPUT + "}");
    EXPECT_EQ(codec::write_json(ReplaceOutputRequest{*output}),
              R"({"config":)" + SNOWFLAKE_OUTPUT + "}");
}

TEST(AdminErrorResponse, ReadsCodeAndMessageAndIgnoresTheRest) {
    // The details are skipped unread, whatever they hold and however often they come.
    for (const std::string& details : std::vector<std::string>{
             R"({"a":[1]})", "1e400", R"({"n":[-1e999]})",
             std::string(300, '[') + std::string(300, ']'), R"(1,"details":2)"}) {
        auto body = codec::read_json_text<AdminErrorResponse>(
            R"({"trace":"x","error":{"code":"E1","message":"no such tenant","details":)" + details +
            R"(,"hint":1}})");
        ASSERT_TRUE(body) << details << ": " << body.error().message;
        EXPECT_EQ(body->error.code, "E1");
        EXPECT_EQ(body->error.message, "no such tenant");
    }

    // Declared keys stay strict inside the error object. A numeric code is not turned into text,
    // and a second code is refused even though code and message have both been read by then.
    for (const Fault& c : std::vector<Fault>{
             {R"({"error":{"code":"E1"}})", "missing field `message`"},
             {R"({"error":{"code":404,"message":"m"}})",
              "invalid type: integer `404`, expected a string"},
             {R"({"error":{"code":"E","message":"m","code":"F"}})", "duplicate field `code`"},
             {R"({"message":"m"})", "missing field `error`"},
         }) {
        EXPECT_EQ(fault_of<AdminErrorResponse>(c.text), c.message) << c.text;
    }
}

}  // namespace
}  // namespace api_types
