#include "zinth_client/data_view.hpp"

#include "codec/compiled_impl.hpp"

namespace codec {

template struct Compiled<zinth_client::DataViewDefinition, DataViewDefinitionSchema>;

}  // namespace codec
