#pragma once

namespace legacy_engine {

// True for an elevated process on Windows; any failure, and every other system, gives false.
bool is_admin();

}  // namespace legacy_engine

namespace engine_v220 {

// Asks Windows for an elevated copy of this program with the same arguments. True when
// Windows accepted (the caller then ends), or when no elevation is needed; never throws.
bool ensure_admin();

}  // namespace engine_v220
