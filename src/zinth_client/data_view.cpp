#include "zinth_client/data_view.hpp"

#include "codec/compiled_impl.hpp"

template struct codec::Compiled<zinth_client::DataViewDefinition>;
