/*
 * Follows manifests between text and typed records. read_input fetches text, cut_documents splits
 * it at separator lines, deserialize turns one document into a Manifest, and to_yaml and to_json
 * write it out. read_manifests joins cutting and reading: it hands manifests to a callback in file
 * order and stops at the first failure. describe_failure adds the document number, the position
 * and an excerpt with secret values masked. Many messages, columns and line breaks are compared
 * exactly, so a change in wording or layout fails here.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "zinth_commons/encryption.hpp"
#include "zinthctl/manifest/documents.hpp"
#include "zinthctl/manifest/manifest.hpp"

namespace zinthctl::manifest {
namespace {

constexpr std::string_view VIEW_DOCUMENT =
    "kind: DataView\n"
    "name: v1\n"
    "tenant: t1\n"
    "definition:\n"
    "  source_type: PythonSqlConnector\n"
    "  source_name: warehouse\n"
    "  request: select 1\n"
    "  view_name: v1\n"
    "  params: []\n";

// Folds success and failure into one string for the tables of expected messages; the error's
// position is dropped.
std::string read_error(std::string_view yaml) {
    auto manifest = deserialize(yaml);
    if (manifest) return "<ok>";
    return manifest.error().message;
}

TEST(ManifestReader, ReadsEachKindFromItsMapping) {
    auto tenant = deserialize("name: t1\ndisplayName: Tenant One\nkind: Tenant\n");
    ASSERT_TRUE(tenant) << tenant.error().message;
    const auto& record = std::get<TenantManifest>(tenant->value);
    EXPECT_EQ(record.name, "t1");
    EXPECT_EQ(record.display_name, "Tenant One");
    EXPECT_EQ(record.active, std::nullopt);
    EXPECT_EQ(tenant->kind(), "Tenant");
    // A Tenant manifest has no owning tenant, so tenant() is null for it and has to be tested
    // before it is dereferenced.
    EXPECT_EQ(tenant->tenant(), nullptr);

    auto view = deserialize(VIEW_DOCUMENT);
    ASSERT_TRUE(view) << view.error().message;
    EXPECT_EQ(view->kind(), "DataView");
    EXPECT_EQ(*view->tenant(), "t1");
    EXPECT_EQ(std::get<DataViewManifest>(view->value).definition.request, "select 1");

    auto source = deserialize(
        "kind: DataSource\nname: ds1\ntenant: t1\ncreatedAt: 2024-01-01T00:00:00Z\n"
        "updatedBy: alice\nconfig:\n  postgres:\n    connection_string: postgres://db\n");
    ASSERT_TRUE(source) << source.error().message;
    EXPECT_EQ(source->name(), "ds1");

    auto output = deserialize(
        "kind: Output\nname: o1\ntenant: t1\n"
        "config: {snowflake: {table: T, schema: S, datasource: ds1}}\n");
    ASSERT_TRUE(output) << output.error().message;
    EXPECT_EQ(std::get<OutputManifest>(output->value).config,
              (zinth_config::config_models::Output{
                  zinth_config::config_models::Output::Snowflake{{"T", "S", "ds1"}}}));
}

TEST(ManifestReader, RefusesWhatIsNoManifestNamingTheFieldOrVariant) {
    struct Case {
        std::string_view yaml;
        std::string_view message;
    };
    // Kinds are matched with their case. In the positional form the kind is taken off before the
    // rest is counted: [Tenant, t1, Tenant One] has three items but is reported as length 2
    // against the fields name, displayName and active. A bare 123 or ~ is not turned into text,
    // and an unquoted yes is a string, not a boolean.
    const Case cases[] = {
        {"kind: tenant\nname: t1\ndisplayName: T\n",
         "unknown variant `tenant`, expected one of `Tenant`, `DataSource`, `DataView`, `Output`"},
        {"name: t1\ndisplayName: T\n", "missing field `kind`"},
        {"kind: 5\nname: t1\n", "invalid type: integer `5`, expected variant identifier"},
        {"kind: Tenant\nname: t1\ndisplay_name: T\n", "missing field `displayName`"},
        {"kind: Tenant\nname: 123\ndisplayName: T\n",
         "invalid type: integer `123`, expected a string"},
        {"kind: Tenant\nname: ~\ndisplayName: T\n", "invalid type: null, expected a string"},
        {"kind: Tenant\nname: t1\ndisplayName: T\nactive: yes\n",
         "invalid type: string \"yes\", expected a boolean"},
        {"kind: DataView\nname: v1\ntenant: true\ndefinition: {}\n",
         "invalid type: boolean `true`, expected a string"},
        {"[Tenant, t1, Tenant One]\n",
         "invalid length 2, expected struct TenantManifest with 3 elements"},
        {"[Tenant, t1, Tenant One, true, extra]\n",
         "invalid length 4, expected struct TenantManifest with 3 elements"},
        {"[Output, o1]\n", "invalid length 1, expected struct OutputManifest with 3 elements"},
        {"[]\n", "missing field `kind`"},
        {"just text\n",
         "invalid type: string \"just text\", expected internally tagged enum Manifest"},
        {"# nothing but a comment\n",
         "invalid type: null, expected internally tagged enum Manifest"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_error(c.yaml), c.message) << c.yaml;
}

// A join key that is a sequence or a mapping is a field name of the wrong type, not text the
// YAML reader refuses; a key of a value skipped unread passes.
TEST(ManifestReader, AJoinKeyThatIsASequenceOrMappingIsAFieldIdentifierOfTheWrongType) {
    const std::string view(VIEW_DOCUMENT);
    // Columns point at the key itself, not at the question mark before it: six blanks, the mark
    // and one blank fill columns 1 to 8, so [join_mode] starts at column 9. The last case passes
    // because `note` is skipped without its keys being read as field names.
    const std::pair<std::string, std::string> cases[] = {
        {view + "  joinables:\n    v2:\n      ? [join_mode]\n      : Left\n",
         "invalid type: sequence, expected field identifier at line 12 column 9"},
        {view + "  joinables:\n    v2:\n      join_mode: Left\n      join_tuples:\n"
                "        - {own_node_name: a, ? {x: y} : b}\n",
         "invalid type: map, expected field identifier at line 14 column 32"},
        {view + "  joinables:\n    v2: {join_mode: Left, join_tuples: [], note: {[a]: b}}\n",
         "<ok>"},
    };
    for (const auto& [yaml, expected] : cases) {
        auto manifest = deserialize(yaml);
        std::string got = "<ok>";
        if (!manifest) {
            got = manifest.error().message + " at line " +
                  std::to_string(manifest.error().position.line) + " column " +
                  std::to_string(manifest.error().position.column);
        }
        EXPECT_EQ(got, expected) << yaml;
    }
}

// Only the repeated key's name is looked for, which leaves the wording free. A second `kind` is
// refused even with the same value.
TEST(ManifestReader, RepeatedKeysAndFurtherDocumentsAreErrors) {
    EXPECT_NE(read_error("kind: Tenant\nkind: Tenant\nname: t1\ndisplayName: T\n").find("kind"),
              std::string::npos);
    EXPECT_NE(read_error("kind: Tenant\nname: t1\nname: t2\ndisplayName: T\n").find("name"),
              std::string::npos);
    // "--- # comment" is no separator of the file; inside one document it starts a second one.
    EXPECT_NE(read_error("kind: Tenant\nname: t1\ndisplayName: T\n--- # next\nkind: Tenant\n"),
              "<ok>");
}

TEST(ManifestReader, QuotedDigitsAreANameAndThePositionalFormReads) {
    auto quoted = deserialize("kind: Tenant\nname: '123'\ndisplayName: T\n");
    ASSERT_TRUE(quoted);
    EXPECT_EQ(quoted->name(), "123");

    auto listed = deserialize("- Tenant\n- t1\n- Tenant One\n- true\n");
    ASSERT_TRUE(listed) << listed.error().message;
    const auto& tenant = std::get<TenantManifest>(listed->value);
    EXPECT_EQ(tenant.display_name, "Tenant One");
    EXPECT_EQ(tenant.active, true);

    // A shorter list is refused for its length, so the last place must be filled even when there
    // is nothing to say; null there leaves active unset.
    auto null_active = deserialize("[Tenant, t1, T, null]");
    ASSERT_TRUE(null_active);
    EXPECT_EQ(std::get<TenantManifest>(null_active->value).active, std::nullopt);
}

TEST(ManifestReader, SkipsAByteOrderMarkAndGivesPositionsWithinTheDocument) {
    // These bytes are the UTF-8 byte order mark. The last escape ends before k only because k is
    // no hexadecimal digit; a letter from a to f would be drawn into it.
    EXPECT_EQ(read_error("\xEF\xBB\xBFkind: Tenant\nname: t1\ndisplayName: T\n"), "<ok>");
    auto failed = deserialize("kind: Tenant\nname: t1\ndisplayName: T\nactive: 7\n");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().position.line, 4u);
    EXPECT_EQ(failed.error().position.column, 9u);
}

TEST(ManifestWriter, WritesKindFirstThenTheFieldsInDeclarationOrder) {
    Manifest tenant{TenantManifest{"t1", "Tenant One", std::nullopt}};
    // An unset active is written as null, not left out, so all three fields appear.
    EXPECT_EQ(*to_yaml(tenant), "kind: Tenant\nname: t1\ndisplayName: Tenant One\nactive: null\n");
    EXPECT_EQ(
        *to_json(tenant),
        "{\n  \"kind\": \"Tenant\",\n  \"name\": \"t1\",\n  \"displayName\": \"Tenant One\",\n"
        "  \"active\": null\n}");

    auto view = deserialize(VIEW_DOCUMENT);
    ASSERT_TRUE(view);
    const std::string yaml = *to_yaml(*view);
    EXPECT_TRUE(
        yaml.starts_with("kind: DataView\nname: v1\ntenant: t1\ndefinition:\n  "
                         "source_type: PythonSqlConnector\n"))
        << yaml;
    const std::string json = *to_json(*view);
    EXPECT_TRUE(
        json.starts_with("{\n  \"kind\": \"DataView\",\n  \"name\": \"v1\",\n  \"tenant\": "
                         "\"t1\",\n  \"definition\": {\n"))
        << json;

    // What is written reads back to the same manifest.
    auto back = deserialize(yaml);
    ASSERT_TRUE(back) << back.error().message;
    // Comparing the two writings covers the whole text at once: a written field that was lost or
    // changed in reading would show here.
    EXPECT_EQ(*to_yaml(*back), yaml);
}

TEST(ManifestWriter, NamesThatLookLikeOtherScalarsAreQuotedAndLongTextIsFolded) {
    // Written bare, 123 would read back as an integer and be refused as a name. The 90 characters
    // go into a folded block whose minus sign drops the final line break, so reading gives back
    // exactly 90 characters.
    Manifest tenant{TenantManifest{"123", std::string(90, 'x'), false}};
    const std::string yaml = *to_yaml(tenant);
    EXPECT_EQ(yaml, "kind: Tenant\nname: '123'\ndisplayName: >-\n  " + std::string(90, 'x') +
                        "\nactive: false\n");
    auto back = deserialize(yaml);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(std::get<TenantManifest>(back->value).display_name, std::string(90, 'x'));
}

TEST(ManifestWriter, AListIsOneIndentedArrayAndAnEmptyListIsBrackets) {
    std::vector<Manifest> manifests;
    EXPECT_EQ(*to_json(manifests), "[]");
    manifests.push_back(Manifest{TenantManifest{"a", "A", true}});
    manifests.push_back(Manifest{TenantManifest{"b", "B", false}});
    EXPECT_EQ(
        *to_json(manifests),
        "[\n  {\n    \"kind\": \"Tenant\",\n    \"name\": \"a\",\n    \"displayName\": \"A\",\n"
        "    \"active\": true\n  },\n  {\n    \"kind\": \"Tenant\",\n    \"name\": \"b\",\n"
        "    \"displayName\": \"B\",\n    \"active\": false\n  }\n]");
}

// A document runs from its first non-blank character to its end: the blanks and line breaks
// after its last value stay (they may belong to it), other white space there goes.
TEST(ManifestDocuments, CutsAtTrimmedSeparatorLinesAndSkipsBlankDocuments) {
    using Docs = std::vector<std::string>;
    struct Case {
        std::string_view text;
        Docs documents;
    };
    // A line separates only if trimming leaves exactly three dashes, so `----` and `--- # next`
    // stay text. Windows line ends become plain ones, and a last line without a break gets none.
    // The no-break space (C2 A0) is white space but no blank to keep: alone it makes no document,
    // and after `a: 1` and an empty line the text is cut just before it, dropping the breaks
    // behind it too.
    const Case cases[] = {
        {"", {}},
        {"---\n\n---\n   \n---", {}},
        {"---\na: 1\n", {"a: 1\n"}},
        {"a: 1\n---\n", {"a: 1\n"}},
        {"a: 1\n---\n---\nb: 2\n", {"a: 1\n", "b: 2\n"}},
        {"a: 1\n  ---  \nb: 2", {"a: 1\n", "b: 2"}},
        {"a: 1\r\n---\r\nb: 2\r\n  c: 3\r\n", {"a: 1\n", "b: 2\n  c: 3\n"}},
        {"a: 1\n--- # next\nb: 2\n", {"a: 1\n--- # next\nb: 2\n"}},
        {"a: 1\n----\nb: 2\n", {"a: 1\n----\nb: 2\n"}},
        {"# only a comment\n---\na: 1\n", {"# only a comment\n", "a: 1\n"}},
        {"\xC2\xA0\n---\n  a: 1 \n\n", {"a: 1 \n\n"}},
        {"a: |+\n  x\n\n \t\n---\nb: 2", {"a: |+\n  x\n\n \t\n", "b: 2"}},
        {"a: 1\n\n\xC2\xA0\n\n", {"a: 1\n\n"}},
    };
    for (const Case& c : cases) EXPECT_EQ(cut_documents(c.text), c.documents) << c.text;
}

TEST(ManifestDocuments, AFileWithoutDocumentsIsRefused) {
    for (std::string_view text : {"", "\n\n", "---\n---\n", " --- \n\n---"}) {
        auto read = read_manifests(text, [](Manifest&&) {});
        ASSERT_FALSE(read) << text;
        EXPECT_EQ(read.error().text(),
                  "manifest parse error: no valid documents found in manifest");
    }
}

// The manifests read from `text`, or the error's text.
std::string read_all(std::string_view text, std::vector<std::string>* names = nullptr) {
    // Manifests ahead of a failing document are handed over before the failure is returned, so
    // `names` can be filled even when the result is an error text.
    auto read = read_manifests(text, [&](Manifest&& manifest) {
        if (names) names->push_back(std::string(manifest.kind()) + "/" + manifest.name());
    });
    return read ? "<ok>" : read.error().text();
}

TEST(ManifestDocuments, ReadsEveryDocumentInFileOrder) {
    std::vector<std::string> names;
    // The view's text ends in a line break, so the separator after it gets its own line. The third
    // document mixes in the positional form.
    const std::string text = "kind: Tenant\nname: t1\ndisplayName: T\n---\n" +
                             std::string(VIEW_DOCUMENT) + "---\n[Tenant, t2, T2, false]\n";
    EXPECT_EQ(read_all(text, &names), "<ok>");
    EXPECT_EQ(names, (std::vector<std::string>{"Tenant/t1", "DataView/v1", "Tenant/t2"}));
}

// A block scalar that ends its document keeps the line breaks its chomping keeps, whether the
// text or a separator ends the document, as it does before another key.
TEST(ManifestDocuments, AKeepChompedBlockScalarKeepsItsBreaksAtTheEndOfADocument) {
    // `kept` is the value expected from `header` and `lines`. With two empty lines after `a`, |+
    // keeps all three breaks and | keeps one; |- keeps none. In the fourth case the trailing lines
    // hold blanks, yet they count as empty and give only breaks.
    const struct {
        std::string header;
        std::string lines;
        std::string kept;
    } cases[] = {
        {"|+", "  a\n\n\n", "a\n\n\n"},    {"|+", "  a\n", "a\n"},
        {">+", "  a\n  b\n\n", "a b\n\n"}, {"|+", "  a\n  \n \n", "a\n\n\n"},
        {"|", "  a\n\n\n", "a\n"},         {"|-", "  a\n\n", "a"},
    };
    for (const auto& c : cases) {
        const std::string document =
            "kind: Tenant\nname: t\ndisplayName: " + c.header + "\n" + c.lines;
        // The scalar is ended by the end of the text, by a separator and by another key. All three
        // must give the same value, so cutting may not trim breaks that belong to the scalar.
        for (const std::string& text :
             {document, document + "---\nkind: Tenant\nname: u\ndisplayName: U\n",
              document + "active: true\n"}) {
            std::vector<std::string> shown;
            auto read = read_manifests(text, [&](Manifest&& manifest) {
                shown.push_back(std::get<TenantManifest>(manifest.value).display_name);
            });
            ASSERT_TRUE(read) << read.error().text();
            ASSERT_FALSE(shown.empty());
            // The text with a separator also yields the manifest u, so only the first one is
            // compared.
            EXPECT_EQ(shown.front(), c.kept) << text;
        }
    }
}

// A large file is read on several threads in batches; manifests still arrive in file order and
// the failure reported is the first in file order, with nothing after it handed over.
TEST(ManifestDocuments, ALargeFileKeepsFileOrderAndItsFirstFailure) {
    std::string text;
    for (int i = 1; i <= 1500; ++i) {
        // The separator stands before each document; the empty stretch ahead of the first is
        // skipped, so document i is reported under the number i.
        text += "---\nkind: Tenant\nname: t" + std::to_string(i) + "\ndisplayName: T\n";
        // With two failing documents the outcome depends on order: a thread may reach 1400 first,
        // yet 1100 has to be reported.
        if (i == 1100 || i == 1400) text += "active: maybe\n";
    }
    std::vector<std::string> names;
    const std::string error = read_all(text, &names);
    EXPECT_EQ(error,
              "manifest parse error: document 1100: invalid type: string \"maybe\", expected a "
              "boolean at line 4 column 9, near \"active: maybe\"");
    ASSERT_EQ(names.size(), 1099u);
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(names[i], "Tenant/t" + std::to_string(i + 1));

    // Here the separators follow the documents, so the text ends in an empty stretch, which must
    // not count as document 701.
    std::string crlf;
    for (int i = 1; i <= 700; ++i)
        crlf += "kind: Tenant\r\nname: c" + std::to_string(i) + "\r\ndisplayName: C\r\n---\r\n";
    names.clear();
    EXPECT_EQ(read_all(crlf, &names), "<ok>");
    ASSERT_EQ(names.size(), 700u);
    EXPECT_EQ(names.back(), "Tenant/c700");
}

TEST(ManifestDocuments, AnErrorNamesTheDocumentThePositionWithinItAndTheLine) {
    struct Case {
        std::string_view text;
        std::string_view error;
    };
    const Case cases[] = {
        // Third document; lines count from its first non-blank character.
        {"kind: Tenant\nname: a\ndisplayName: A\n---\nkind: Tenant\nname: b\ndisplayName: B\n"
         "---\n\n\nkind: Tenant\nname: c\ndisplayName: C\nactive: maybe\n",
         "manifest parse error: document 3: invalid type: string \"maybe\", expected a boolean at "
         "line 4 column 9, near \"active: maybe\""},
        // The same with Windows line ends.
        {"kind: Tenant\r\nname: a\r\ndisplayName: A\r\n---\r\nkind: Tenant\r\nactive: maybe\r\n",
         "manifest parse error: document 2: invalid type: string \"maybe\", expected a boolean at "
         "line 2 column 9, near \"active: maybe\""},
        // A comment-only document is a document, and holds no manifest.
        {"# just a note\n---\nkind: Tenant\nname: a\ndisplayName: A\n",
         "manifest parse error: document 1: invalid type: null, expected internally tagged enum "
         "Manifest at line 1 column 1, near \"# just a note\""},
        // Broken indentation, and a document that goes on after the manifest.
        {"kind: Tenant\nname: a\n  displayName: A\n",
         "manifest parse error: document 1: invalid multiline plain key at line 2 column 7, near "
         "\"name: a\""},
        {"kind: Tenant\nname: a\ndisplayName: A\n--- # another\nkind: Tenant\n",
         "manifest parse error: document 1: more than one document in the stream at line 5 column "
         "1, near \"kind: Tenant\""},
    };
    for (const Case& c : cases) EXPECT_EQ(read_all(c.text), c.error);
}

TEST(ManifestDocuments, TheExcerptNeverShowsTheValueOfASecretField) {
    struct Case {
        std::string_view text;
        std::string_view excerpt;
    };
    // A mask runs to the end of the value as YAML reads it. In `'hunter3 ]'', x'` the doubled
    // quote is an escaped one, so bracket and comma belong to the value. A tag such as !!str is
    // masked along with its value, and client_credentials hides its whole mapping. When the
    // excerpt line starts inside a secret begun above, the mask stands at its start.
    const Case cases[] = {
        {"kind: DataSource\nname: ds\ntenant: t\nconfig:\n  postgres:\n"
         "    connection_string: [pg://u:hunter2@db]\n",
         "at line 6 column 24, near \"connection_string: <redacted>\""},
        {"kind: DataSource\nname: ds\ntenant: t\nconfig: {postgres: {connection_string: "
         "'pg://u:hunter2@db', extra: [}}\n",
         "connection_string: <redacted>, extra"},
        {"kind: DataSource\nname: ds\ntenant: t\nconfig:\n  snowflake:\n    connection:\n"
         "      password: \"hunter2\"\n      port: many\n",
         "near \"port: many\""},
        {"kind: DataSource\nname: ds\ntenant: t\nconfig:\n  snowflake:\n    connection:\n"
         "      private_key: |\n        hunter2\n       bad: [\n",
         "manifest parse error: document 1: "},
        // Every secret of a flow line, each to its end: a comma or closing bracket outside
        // quotes and nested brackets.
        {"kind: DataSource\nname: ds\ntenant: t\nconfig:\n  snowflake:\n"
         "    connection: {password: hunter2, private_key: hunter3, port: x}\n",
         "near \"connection: {password: <redacted>, private_key: <redacted>, port: x}\""},
        {"kind: DataSource\nname: ds\ntenant: t\nconfig:\n  graph_ql:\n"
         "    auth: {client_credentials: {client_id: c, client_secret: hunter2, scopes: 5}}\n",
         "near \"auth: {client_credentials: <redacted>}\""},
        {"kind: DataSource\nname: ds\ntenant: t\nconfig:\n  snowflake:\n    connection: "
         "{password: \"hunter2, }\", private_key: 'hunter3 ]'', x', port: x}\n",
         "near \"connection: {password: <redacted>, private_key: <redacted>, port: x}\""},
        {"kind: DataSource\nname: ds\ntenant: t\nconfig:\n  snowflake:\n    connection: "
         "{\"password\":!!str \"hunter2,\",\"private_key\":[hunter3, {a: b}],\"port\":x}\n",
         "connection: {\"password\":<redacted>,\"private_key\":<redacted>,\"port\":x}"},
        // A value that goes on below, and one in the line above.
        {"kind: DataSource\nname: ds\ntenant: t\nconfig:\n  snowflake:\n    connection: "
         "{password: hunter2,\n      private_key: \"hunter3\n      hunter4\", port: x}\n",
         "near \"<redacted>, port: x}\""},
        {"kind: DataSource\nname: ds\ntenant: t\nconfig:\n  graph_ql:\n    auth: "
         "{client_credentials: {client_id: c,\n      client_secret: hunter2, scopes: 5}}\n",
         "near \"<redacted>}\""},
        {"kind: DataSource\nname: ds\ntenant: t\nconfig:\n  snowflake:\n    connection:\n"
         "      password: hunter2\n        hunter3\n      port: x\n",
         "near \"port: x\""},
        // Quotes in plain text open nothing: the next line is read for what it is.
        {"kind: DataSource\nname: ds's\ntenant: t\nconfig:\n  snowflake:\n"
         "    connection: {password: hunter2, port: x}\n",
         "near \"connection: {password: <redacted>, port: x}\""},
    };
    for (const Case& c : cases) {
        const std::string error = read_all(c.text);
        // Each text is a single document, hence the fixed number. The private_key block expects
        // nothing beyond this prefix, so there only the secret's absence matters.
        EXPECT_TRUE(error.starts_with("manifest parse error: document 1: ")) << error;
        // Every secret value in the table contains this word, so one search covers message and
        // excerpt alike.
        EXPECT_EQ(error.find("hunter"), std::string::npos) << error;
        EXPECT_NE(error.find(c.excerpt), std::string::npos) << error;
    }
}

TEST(ManifestDocuments, TheMessageNeverShowsTheValueOfASecretField) {
    struct Case {
        std::string_view document;
        std::string message;
        codec::Position position;
        std::string_view described;
    };
    // Column 58 is where 12345 starts; it is masked in the message on its own, although the
    // excerpt hides the whole mapping around it. In the second case the secret `ed` also ends the
    // word `expected`, giving `expect<redacted>`. The mask contains `ed` too, so the search must
    // go on behind each inserted mask or it would never finish.
    const Case cases[] = {
        // The value of a secret inside a masked flow collection.
        {"auth: {client_credentials: {client_id: c, client_secret: 12345}}",
         "invalid type: integer `12345`, expected a string",
         {1, 58},
         "document 1: invalid type: integer `<redacted>`, expected a string at line 1 column 58, "
         "near \"auth: {client_credentials: <redacted>}\""},
        // A value that the mask itself holds is masked once, and the search ends.
        {"connection: {password: ed, port: x}",
         "invalid type: string \"x\", expected u16",
         {1, 34},
         "document 1: invalid type: string \"x\", expect<redacted> u16 at line 1 column 34, near "
         "\"connection: {password: <redacted>, port: x}\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe_failure(1, c.document, ReadFailure{c.message, c.position, ""}),
                  c.described);
    }
}

TEST(ManifestDocuments, ALongLineIsCutAroundTheColumn) {
    const ReadFailure failure{"bad value", codec::Position{1, 101}, ""};
    const std::string line = std::string(100, 'a') + "XYZ" + std::string(100, 'b');
    // Column 101 is the X. The excerpt keeps 40 characters before it and 40 from it on, XYZ and 37
    // b's, with dots at each cut side.
    EXPECT_EQ(describe_failure(7, line, failure),
              "document 7: bad value at line 1 column 101, near \"..." + std::string(40, 'a') +
                  "XYZ" + std::string(37, 'b') + "...\"");
    // Column 3 counts the two blanks of indentation, although the excerpt leaves them out. The
    // line is short, so it gets no dots.
    const ReadFailure short_line{"bad value", codec::Position{2, 3}, ""};
    EXPECT_EQ(describe_failure(1, "a: 1\n  b: \x1b[31m\n", short_line),
              "document 1: bad value at line 2 column 3, near \"b: \x1b[31m\"");
}

TEST(ManifestDocuments, JoinsDocumentsWithSeparatorsBetweenThem) {
    EXPECT_EQ(join_documents({}), "");
    EXPECT_EQ(join_documents({"a: 1\n"}), "a: 1\n");
    // Each document brings its own final line break, which puts the separator on a separate line.
    // Cutting the joined text gives the same three documents again.
    EXPECT_EQ(join_documents({"a: 1\n", "b: 2\n", "c: 3\n"}), "a: 1\n---\nb: 2\n---\nc: 3\n");
}

TEST(ManifestInput, ReadsStandardInputForADashAndFilesByPath) {
    std::istringstream in("kind: Tenant\n");
    EXPECT_EQ(*read_input("-", in), "kind: Tenant\n");

    std::istringstream unused;
    auto missing = read_input("/nonexistent/m.yaml", unused);
    ASSERT_FALSE(missing);
    EXPECT_EQ(
        missing.error().text(),
        "I/O error: failed to read /nonexistent/m.yaml: No such file or directory (os error 2)");

    // The byte FF occurs nowhere in valid UTF-8. The message says stdin, not the dash that was
    // passed as the path.
    std::istringstream bad("kind: \xFF\n");
    auto invalid = read_input("-", bad);
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().text(),
              "I/O error: failed to read stdin: stream did not contain valid UTF-8");
}

}  // namespace
}  // namespace zinthctl::manifest

namespace zinthctl::manifest {
namespace {

// Secrets are written as they are held, as the program does from its start.
class ManifestExamples : public ::testing::Test {
  protected:
    // The mode must be in place before the test body, where both reading and writing happen.
    void SetUp() override {
        zinth_commons::encryption::ENCRYPTION_MODE.store(
            zinth_commons::encryption::MODE_PASS_THROUGH);
    }
};

// The manifests shipped for new users read, and print back to what reads the same.
TEST_F(ManifestExamples, EveryExampleReadsAndRoundTrips) {
    // The examples are located relative to the golden directory, so moving either one breaks this
    // path.
    const std::string dir = std::string(ZINTH_GOLDEN_DIR) + "/../../../examples/";
    std::vector<std::string> kinds;
    for (const char* file :
         {"01-tenant.yaml", "02-data-source.yaml", "03-data-view.yaml", "04-output.yaml"}) {
        auto text = read_text_file(dir + file);
        ASSERT_TRUE(text) << file << ": " << text.error();
        // An ASSERT in this callback leaves only the callback, not the test: the failure is
        // recorded and reading goes on with the next manifest.
        auto read = read_manifests(*text, [&](Manifest&& manifest) {
            kinds.emplace_back(manifest.kind());
            auto written = to_yaml(manifest);
            ASSERT_TRUE(written) << written.error();
            const std::string yaml = *written;
            auto back = deserialize(yaml);
            ASSERT_TRUE(back) << back.error().message << "\n" << yaml;
            EXPECT_EQ(*to_yaml(*back), yaml);
        });
        ASSERT_TRUE(read) << file << ": " << read.error().text();
    }
    // A file without documents is refused, and all four files were read, so four kinds in this
    // order mean exactly one manifest in each file.
    EXPECT_EQ(kinds, (std::vector<std::string>{"Tenant", "DataSource", "DataView", "Output"}));
}

}  // namespace
}  // namespace zinthctl::manifest
