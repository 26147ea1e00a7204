#pragma once

#include <QString>
#include <exception>

#include "platform/error.h"
#include "platform/ps_result.h"

// The operations' failures and script results are the platform's own types; engine code
// names them unqualified.
namespace engine {
using platform::Error;
using platform::PsResult;

// The user text of any exception, as a worker reports it: fat32/'s codes in their words,
// any other exception's own message.
QString error_text(const std::exception& e);
}  // namespace engine
