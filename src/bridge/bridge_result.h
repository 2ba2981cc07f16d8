// What a bridge call gives back: the reply object as the bridge sent it, or the error text the
// caller's promise rejects with.
#pragma once

#include "app/json.h"
#include "base/result.h"

namespace zolt::bridge {

using Reply = Result<json>;
// A step that only succeeds or fails.
using Done = Status;

}  // namespace zolt::bridge
