/*
 * Holds process-wide name/value texts that are shared by every RuntimeVariables object. The first
 * object to be constructed creates one table, whose names and values are stored in a string
 * dictionary and kept as pairs of identifiers, and destroying the last object frees it. Reads and
 * writes go through the table by a linear search on the name, so every call needs at least one
 * live holder.
 */
#include "app/runtime_variables.hpp"

#include <array>
#include <memory>

#include "core/string_dictionary.hpp"
#include "core/text.hpp"

namespace app {
namespace {

// Names and values are interned in one dictionary; the table keeps their identifiers.
struct Table {
  // Holds the text of both the names and the values.
  core::StringDictionary dictionary;
  // Each pair is a name identifier and a value identifier; only the first `count` pairs are in
  // use.
  std::array<std::pair<int, int>, RuntimeVariables::kMaxEntries> entries{};
  std::size_t count = 0;
};

std::unique_ptr<Table> g_table;
// Counts the live RuntimeVariables objects; g_table exists exactly while this count is above zero.
int g_holders = 0;

int Index(Table const & t, std::string_view name) {
  for (std::size_t i = 0; i < t.count; ++i)
    if (t.dictionary.StringOf(t.entries[i].first) == name) return static_cast<int>(i);
  return -1;
}

}  // namespace

RuntimeVariables::RuntimeVariables() {
  if (g_holders++ == 0) {
    g_table = std::make_unique<Table>();
    // The dictionary is sized for 512 strings, one name and one value for each entry, inside a
    // pool of 0x4000 bytes.
    g_table->dictionary.Create(static_cast<int>(2 * kMaxEntries), kPoolBytes);
  }
}

RuntimeVariables::~RuntimeVariables() {
  if (--g_holders == 0) g_table.reset();
}

int RuntimeVariables::Holders() { return g_holders; }

bool RuntimeVariables::Set(std::string_view name, std::string_view value) {
  Table & t = *g_table;
  int const at = Index(t, name);
  // The check for a full table comes before any insert, so a 257th name interns nothing.
  if (at < 0 && t.count >= kMaxEntries) return false;
  int const valueId = t.dictionary.Insert(value);
  if (valueId < 0) return false;
  // For a known name only the value identifier is replaced, and its name is not stored again.
  if (at >= 0) {
    t.entries[at].second = valueId;
    return true;
  }
  int const nameId = t.dictionary.Insert(name);
  if (nameId < 0) return false;
  // A new name is added only after both texts have been interned, so a failed insert adds no
  // half-made pair.
  t.entries[t.count++] = {nameId, valueId};
  return true;
}

std::optional<std::string> RuntimeVariables::Get(std::string_view name) const {
  Table const & t = *g_table;
  int const at = Index(t, name);
  if (at < 0) return std::nullopt;
  auto const value = t.dictionary.StringOf(t.entries[at].second);
  // A value identifier the dictionary cannot resolve reads as an empty text, not as a missing
  // name.
  return std::string(value.value_or(""));
}

bool RuntimeVariables::Get(std::string_view name, char * out, std::size_t outSize) const {
  auto const value = Get(name);
  if (!value) return false;
  core::CopyText(*value, out, outSize);
  return true;
}

int RuntimeVariables::GetInt(std::string_view name) const {
  auto const value = Get(name);
  // An unknown name gives 0, the same as a value that is "0".
  return value ? core::ParseDecimal(*value) : 0;
}

std::size_t RuntimeVariables::Count() const { return g_table->count; }

// The results of Set are ignored here.
void RuntimeVariables::StoreSoftwareInfo() {
  Set("sw-name", "QuilmarV2|Parvo");
  Set("sw-ver", "2.91d");
  Set("sw-date", "20110709");
  Set("sw-platform", "wce32");
}

}  // namespace app
