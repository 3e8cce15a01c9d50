#pragma once
// Conversion between the core channel's codec values and the plug-in's JSON values.
#include "core_plugin/json_value.h"
#include "engine/encodable_value.h"

namespace qorv::plugin {

// Map keys must be texts ("non-string key"); typed numeric lists and other codec-only values
// have no JSON form ("unsupported arguments"). Both are std::runtime_error.
JsonValue toJsonValue(const engine::EncodableValue &value);

// Never fails: integers always become 64-bit integers, objects maps in key order.
engine::EncodableValue toEncodableValue(const JsonValue &value);

}  // namespace qorv::plugin
