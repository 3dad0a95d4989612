/*
 * Runs one calculation: reads a request, overlays parameters, sends it and writes the answer to
 * the console. The order in run sets the precedence: parameters of the request come first, those
 * of the params file replace them, and each --set replaces what came before it. The helpers that
 * decode parameters report plain strings, which merge_params turns into a CliError naming the file
 * or the argument. Nothing goes to the output until the answer has arrived.
 */
#include "zinthctl/commands/calculate.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <istream>
#include <ostream>

#include "api_types/calculation.hpp"
#include "codec/json.hpp"
#include "codec/yaml.hpp"
#include "zinth_commons/terminal_text.hpp"
#include "zinth_commons/utf8.hpp"
#include "zinthctl/fd_stream.hpp"
#include "zinthctl/manifest/documents.hpp"

namespace zinthctl::commands::calculate {

namespace {

using api_types::CalculationParams;
using api_types::SingleCalculationRequest;
using zinth_client::JsonValue;

// The match is case-sensitive, and both callers take every other name as JSON, so "job.YAML" or a
// name without a suffix is read as JSON.
bool is_yaml_path(std::string_view path) {
    return path.ends_with(".yaml") || path.ends_with(".yml");
}

// `what` stands directly before the path in the message, so a non-empty one must bring its own
// trailing space.
std::expected<std::string, CliError> read_file(const std::string& path, std::string_view what) {
    auto text = manifest::read_text_file(path);
    if (!text)
        return std::unexpected(
            CliError::io(fmt::format("failed to read {}{}: {}", what, path, text.error())));
    return std::move(*text);
}

// The parameters of a JSON text: one object; a repeated key keeps its last value.
std::expected<CalculationParams, std::string> params_from_json(std::string text) {
    codec::Document doc;
    codec::TextError error;
    if (!codec::read_json(std::move(text), doc, error)) return std::unexpected(error.describe());
    auto params = codec::read<CalculationParams>(doc.root(), {codec::Path::Tree});
    // A text that parses can still have the wrong shape; describing that error needs the document,
    // which therefore has to be alive here.
    if (!params) return std::unexpected(params.error().describe(doc));
    return std::move(*params);
}

// The parameters of a YAML document: a mapping, or nothing at all.
std::expected<CalculationParams, std::string> params_from_yaml(std::string text) {
    // A byte order mark is cut off before the YAML reader sees the text.
    text.erase(0, zinth_commons::utf8::byte_order_mark_length(text));
    codec::Document doc;
    codec::TextError error;
    if (!codec::read_yaml(std::move(text), doc, error)) return std::unexpected(error.describe());
    auto params = codec::read<CalculationParams>(doc.root(), {codec::Path::YamlTyped});
    if (!params) return std::unexpected(params.error().describe(doc));
    return std::move(*params);
}

// The value of a --set: one JSON value when the text is one, else the text itself. JSON that
// cannot be held (a number out of range, nesting too deep) is refused, not taken as text.
std::expected<JsonValue, std::string> set_value(std::string_view text) {
    codec::Document doc;
    codec::TextError error;
    // The reader takes its own copy because the text is needed again when it is no JSON. So 5
    // becomes a number, "5" in quotes a string, and abc, which does not parse, the text abc.
    if (codec::read_json(std::string(text), doc, error)) {
        auto value = JsonValue::from(doc.root());
        if (!value) return std::unexpected(value.error().describe(doc));
        return std::move(*value);
    }
    codec::TreeBuilder builder;
    builder.text(text);
    return JsonValue(builder.finish());
}

// The result as a terminal shows it: control characters escaped, so that no answer can drive
// the terminal, but for the line feeds and tabs that lay out its lines and columns.
std::string for_terminal(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        // With no line feed or tab left, the search gives npos, which the minimum turns into the
        // rest of the text.
        const size_t end = std::min(text.find_first_of("\n\t"), text.size());
        out += zinth_commons::printable(text.substr(0, end));
        if (end < text.size()) out += text[end];
        // Drops the piece and its separator; the minimum covers a last piece without one. "a\tb"
        // takes two rounds: "a" with the tab, then "b" alone.
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return out;
}

}  // namespace

std::string_view accept_of(cli::ResultFormat format) {
    switch (format) {
        case cli::ResultFormat::Table:
            return "text/plain";
        case cli::ResultFormat::Json:
            return "application/json";
        case cli::ResultFormat::Csv:
            return "text/csv";
        case cli::ResultFormat::Parquet:
            return "application/parquet";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so compilers can
    // warn when a new format is not handled.
    return "text/plain";
}

std::expected<SingleCalculationRequest, CliError> read_request(const std::string& file,
                                                               std::istream& in,
                                                               size_t* text_size) {
    if (file == "-") {
        auto text = manifest::read_input("-", in);
        if (!text) return std::unexpected(text.error());
        // Taken before parsing, since the text is moved away further down. A null pointer means
        // the caller does not want the size.
        if (text_size) *text_size = text->size();
        // JSON first; YAML only for a text that is no JSON at all. A JSON text refused for
        // what it holds (a number out of range, a missing field) stays refused: read again as
        // YAML it could mean something else (1e400 would become null).
        auto json = api_types::read_calculation_json(*text);
        if (json) return std::move(*json);
        // in_tree separates the two failures: when set, the error is final; otherwise the text
        // goes on to the YAML reader.
        if (json.error().in_tree) {
            return std::unexpected(CliError::io(
                fmt::format("failed to parse JSON from stdin: {}", json.error().message)));
        }
        auto request = api_types::read_calculation_yaml(std::move(*text));
        if (!request) {
            return std::unexpected(CliError::io(
                fmt::format("failed to parse stdin as JSON or YAML: {}", request.error().message)));
        }
        return std::move(*request);
    }
    auto text = read_file(file, "");
    if (!text) return std::unexpected(text.error());
    if (text_size) *text_size = text->size();
    // For a named file the suffix alone decides and there is no second attempt, unlike standard
    // input, which has no name to go by.
    const bool yaml = is_yaml_path(file);
    auto request = yaml ? api_types::read_calculation_yaml(std::move(*text))
                        : api_types::read_calculation_json(std::move(*text));
    if (!request) {
        return std::unexpected(
            CliError::io(fmt::format("failed to parse {} from {}: {}", yaml ? "YAML" : "JSON", file,
                                     request.error().message)));
    }
    return std::move(*request);
}

// Changes params in place, so after a failure the entries merged up to then remain; run gives up
// the whole request in that case.
std::expected<void, CliError> merge_params(CalculationParams& params,
                                           const std::optional<std::string>& params_file,
                                           const std::vector<std::string>& sets) {
    if (params_file) {
        auto text = read_file(*params_file, "params file ");
        if (!text) return std::unexpected(text.error());
        const bool yaml = is_yaml_path(*params_file);
        auto read = yaml ? params_from_yaml(std::move(*text)) : params_from_json(std::move(*text));
        if (!read) {
            return std::unexpected(
                CliError::io(fmt::format("failed to parse params {} from {}: {}",
                                         yaml ? "YAML" : "JSON", *params_file, read.error())));
        }
        // A key is replaced whole, nested values included: {"a": {"x": 5}} over {"a": {"x": 1,
        // "y": 2}} leaves a with x alone.
        for (auto& [key, value] : *read) params.insert_or_assign(key, std::move(value));
    }
    for (const std::string& set : sets) {
        // The first equals sign ends the key and later ones belong to the value: "expr=a=b" sets
        // expr to the text a=b.
        const size_t equals = set.find('=');
        if (equals == std::string::npos) {
            return std::unexpected(CliError::missing_argument(
                fmt::format("invalid --set format: {} (expected key=value)", set)));
        }
        auto value = set_value(std::string_view(set).substr(equals + 1));
        if (!value) {
            return std::unexpected(CliError::missing_argument(fmt::format(
                "invalid --set value: {} ({})", zinth_commons::shortened(set), value.error())));
        }
        params.insert_or_assign(set.substr(0, equals), std::move(*value));
    }
    return {};
}

std::expected<void, CliError> run(api::ZinthClient& client, const cli::Command::Calculate& args,
                                  const std::optional<std::string>& tenant, Console& console) {
    size_t text_size = 0;
    auto request = read_request(args.file, console.in, &text_size);
    if (!request) return std::unexpected(request.error());
    if (auto merged = merge_params(request->params, args.params_file, args.sets); !merged) {
        return std::unexpected(merged.error());
    }
    // A target given as an argument wins over the one in the request; without it the request keeps
    // its own.
    if (args.target) request->target_node_name = zinth_client::NodeName(*args.target);
    // Only a view of the caller's string, which has to stay alive through the call below.
    std::optional<std::string_view> tenant_header;
    if (tenant) tenant_header = *tenant;
    // Tested before the request is sent, so no calculation is spent on an answer that could not be
    // shown.
    if (args.format == cli::ResultFormat::Parquet && console.out_is_terminal) {
        return std::unexpected(CliError::io(
            "refusing to write Parquet data to a terminal; redirect standard output to a file"));
    }
    auto result =
        client.calculate_single(*request, accept_of(args.format), tenant_header, text_size);
    if (!result) return std::unexpected(std::move(result.error()));
    const std::string& body = *result;
    // Parquet is binary: its bytes go out unchanged, without the UTF-8 check or the closing line
    // feed, which would alter the file.
    if (args.format == cli::ResultFormat::Parquet) {
        console.out << body;
    } else {
        // validate returns an error object when the body is invalid and nothing when it is valid.
        if (auto invalid = zinth_commons::utf8::validate(body)) {
            return std::unexpected(
                CliError::io(fmt::format("invalid UTF-8 in response: {}", invalid->message())));
        }
        // Escaping is for terminals only; a file or pipe receives the text of the answer as it
        // came.
        console.out << (console.out_is_terminal ? for_terminal(body) : body);
        // Ends the output with a line feed without doubling one already there; an empty body
        // prints as one empty line.
        if (body.empty() || !body.ends_with('\n')) console.out << '\n';
    }
    // A failed write, for example on a full disk, may not show until buffered output is flushed,
    // so the stream is checked only afterwards and its error becomes the command's.
    console.out.flush();
    if (const int error = stream_error(console.out); error != 0)
        return std::unexpected(CliError::from_os_error(error));
    return {};
}

}  // namespace zinthctl::commands::calculate
