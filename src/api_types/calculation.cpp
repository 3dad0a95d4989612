#include "api_types/calculation.hpp"

namespace api_types {

std::expected<SingleCalculationRequest, codec::TextReadError> read_calculation_json(
    std::string text) {
    return codec::read_json_text<SingleCalculationRequest>(std::move(text));
}

std::expected<SingleCalculationRequest, codec::TextReadError> read_calculation_yaml(
    std::string text) {
    return codec::read_yaml_text<SingleCalculationRequest>(std::move(text),
                                                           codec::Path::YamlDirect);
}

std::string write_calculation_json(const SingleCalculationRequest& request, size_t size_hint) {
    std::string out;
    // The compact body of a compact text takes about as many bytes as that text; room beyond
    // what is written is never touched.
    if (size_hint != 0) out.reserve(size_hint + size_hint / 4 + 4096);
    codec::JsonWriter writer(out, false);
    codec::write(request, writer);
    return out;
}

}  // namespace api_types
