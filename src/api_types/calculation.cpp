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

std::string write_calculation_json(const SingleCalculationRequest& request) {
    return codec::write_json(request);
}

}  // namespace api_types
