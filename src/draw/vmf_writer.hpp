#pragma once
// Writes font tables in the ".vmf" layout (our font compiler and test fixtures).

#include <cstddef>
#include <vector>

#include "draw/vmf_format.hpp"

namespace draw {

// The file bytes for `tables`: magic V4 (with its 64-byte record) when tables.isV4, else 2A.
// Tables are written as compressed streams; an empty table is written as nothing.
std::vector<std::byte> WriteVmf(VmfTables const & tables);

}  // namespace draw
