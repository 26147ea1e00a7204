#pragma once

#include <memory>

#include "platform/backend.h"

namespace platform {

// The backend of the machine the program runs on.
std::unique_ptr<Backend> make_default_backend();

}  // namespace platform
