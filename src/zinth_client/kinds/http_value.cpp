/*
 * Holds the explicit HttpValueNode codec instantiation; its header suppresses implicit ones.
 */
#include "zinth_client/kinds/http_value.hpp"

#include "codec/compiled_impl.hpp"

template struct codec::Compiled<zinth_client::HttpValueNode>;
