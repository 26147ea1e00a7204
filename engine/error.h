#pragma once

#include "platform/error.h"
#include "platform/ps_result.h"

// The operations' failures and script results are the platform's own types; engine code
// names them unqualified.
namespace engine {
using platform::Error;
using platform::error_text;
using platform::PsResult;
}  // namespace engine
