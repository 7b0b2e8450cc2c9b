#pragma once
// RuntimeVariables: process-wide name/value texts ("sw-name", "mapcount", ...) shared by
// every holder; the first holder creates the table, the last one frees it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace app {

class RuntimeVariables {
 public:
  static constexpr std::size_t kMaxEntries = 256;
  static constexpr std::size_t kPoolBytes = 0x4000;

  RuntimeVariables();
  ~RuntimeVariables();
  RuntimeVariables(RuntimeVariables const &) = delete;
  RuntimeVariables & operator=(RuntimeVariables const &) = delete;

  // Replaces the value of an existing name or appends; false when 256 names exist or the
  // texts do not fit.
  bool Set(std::string_view name, std::string_view value);
  std::optional<std::string> Get(std::string_view name) const;
  // Copies into `out` (cut to its size, terminated); false when the name is unknown.
  bool Get(std::string_view name, char * out, std::size_t outSize) const;
  bool Has(std::string_view name) const { return Get(name).has_value(); }
  int GetInt(std::string_view name) const;
  std::size_t Count() const;
  static int Holders();

  // The four "sw-" values stored at start-up.
  void StoreSoftwareInfo();
};

}  // namespace app
