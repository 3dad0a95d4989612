#include "api_types/calculation.hpp"

#include "api_types/calculation_schema.hpp"

namespace api_types {

ZINTH_RECORD_MEMBER_DEFINITIONS(SingleCalculationRequest);

std::expected<SingleCalculationRequest, codec::TextReadError> read_calculation_json(
    std::string text) {
    return codec::read_json_text<SingleCalculationRequest>(std::move(text));
}

std::expected<SingleCalculationRequest, codec::TextReadError> read_calculation_yaml(
    std::string text) {
    return codec::read_yaml_text<SingleCalculationRequest>(std::move(text),
                                                           codec::Path::YamlUntyped);
}

std::string write_calculation_json(const SingleCalculationRequest& request, size_t size_hint) {
    // The compact body of a compact text takes about as many bytes as that text; room beyond
    // what is written is never touched.
    return codec::write_json(request, size_hint == 0 ? 0 : size_hint + size_hint / 4 + 4096);
}

}  // namespace api_types
