/*
 * Defines the stream output of the configuration types, each operator passing its value through
 * one helper that streams the text debug_text returns, and holds the single instantiation of the
 * compiled codecs.
 */
#include "connector_config/config_models.hpp"

#include <ostream>

#include "codec/compiled_impl.hpp"

namespace zinth_config::config_models {

namespace {

template <class T>
std::ostream& print(std::ostream& out, const T& value) {
    return out << zinth_commons::encryption::debug_text(value);
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const SnowflakeConnectionDetails& value) {
    return print(out, value);
}
std::ostream& operator<<(std::ostream& out, const ClientCredentialsConfig& value) {
    return print(out, value);
}
std::ostream& operator<<(std::ostream& out, const HttpAuth& value) {
    return print(out, value);
}
std::ostream& operator<<(std::ostream& out, const PythonConnector& value) {
    return print(out, value);
}
std::ostream& operator<<(std::ostream& out, const DbOutput& value) {
    return print(out, value);
}
std::ostream& operator<<(std::ostream& out, const Output& value) {
    return print(out, value);
}

}  // namespace zinth_config::config_models

namespace codec {

// Pairs with the extern template declarations in the header: without these lines, code using
// either codec would have no definition to link to.
template struct Compiled<config_models::PythonConnector>;
template struct Compiled<config_models::Output>;

}  // namespace codec
