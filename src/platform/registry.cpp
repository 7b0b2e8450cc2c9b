/*
 * Keeps the registry as two in-memory trees of Key nodes, one per root, loaded from a line-based
 * text file and rewritten in full after every change. The file starts with a header line. Each key
 * is a bracketed backslash path beginning with a root name, followed by name=value lines, where a
 * value is a quoted string or "dword:" with eight hex digits. Load parses into fresh trees and
 * swaps them in only when every line parsed; otherwise it renames the file aside and warns. Public
 * methods take m_mutex, resolve the key with Walk or WalkOrCreate, and call Save after a change.
 */
#include "platform/registry.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sstream>

#include "platform/codepage.hpp"
#include "platform/device_fs.hpp"
#include "platform/file.hpp"
#include "platform/message_box.hpp"

namespace platform {

// A node of the tree. It owns its sub-keys, keeps values in insertion order, and looks names up by
// a linear case-insensitive scan.
struct Registry::Key {
  struct Value {
    std::string name;
    bool isDword = false;
    std::u16string text;
    std::uint32_t dword = 0;
  };
  std::string name;
  std::vector<std::unique_ptr<Key>> children;
  std::vector<Value> values;

  Key * Child(std::string_view childName) const {
    for (auto const & child : children)
      if (NamesEqualIgnoringCase(child->name, childName)) return child.get();
    return nullptr;
  }
  // A match in any case returns the existing child, so the first spelling is kept. For example,
  // ChildOrNew("foo") after "FOO" returns the FOO node.
  Key & ChildOrNew(std::string_view childName) {
    if (Key * existing = Child(childName)) return *existing;
    children.push_back(std::make_unique<Key>());
    children.back()->name = std::string(childName);
    return *children.back();
  }
  Value * Find(std::string_view valueName) {
    for (auto & value : values)
      if (NamesEqualIgnoringCase(value.name, valueName)) return &value;
    return nullptr;
  }
  Value & FindOrNew(std::string_view valueName) {
    if (Value * existing = Find(valueName)) return *existing;
    // A new value starts as an empty string until the caller sets its type.
    values.push_back(Value{std::string(valueName), false, {}, 0});
    return values.back();
  }
};

namespace {

constexpr std::string_view kHeader = "QK7 registry 1";
constexpr std::string_view kCurrentUser = "HKEY_CURRENT_USER";
constexpr std::string_view kLocalMachine = "HKEY_LOCAL_MACHINE";

// Splits on both separators and drops empty parts. For example, "\A//B\" gives A and B, and an
// empty path gives no parts, which makes Walk return the starting key.
std::vector<std::string_view> SplitKeyPath(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t end = path.find_first_of("\\/", pos);
    if (end == std::string_view::npos) end = path.size();
    if (end > pos) parts.push_back(path.substr(pos, end - pos));
    pos = end + 1;
  }
  return parts;
}

// Quoted text with \\ \" \n \r \t and \uXXXX for other control characters and lone surrogates.
std::string Quote(std::u16string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t const c = text[i];
    bool const highSurrogate = c >= 0xD800 && c <= 0xDBFF;
    bool const pairs = highSurrogate && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                       text[i + 1] <= 0xDFFF;
    if (c == u'\\') out += "\\\\";
    else if (c == u'"') out += "\\\"";
    else if (c == u'\n') out += "\\n";
    else if (c == u'\r') out += "\\r";
    else if (c == u'\t') out += "\\t";
    else if (pairs) {
      out += Utf16ToUtf8(text.substr(i, 2));
      ++i;
    } else if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c <= 0xDFFF)) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
      out += buf;
    } else {
      out += Utf16ToUtf8(text.substr(i, 1));
    }
  }
  out += '"';
  return out;
}

// Parses a quoted text at `pos` (which points at the opening quote); advances past it.
bool Unquote(std::string_view line, std::size_t & pos, std::u16string & out) {
  if (pos >= line.size() || line[pos] != '"') return false;
  ++pos;
  std::string run;  // plain UTF-8 since the last escape
  // Plain bytes are collected and converted in one call at each escape and at the closing quote,
  // so a multi-byte UTF-8 sequence is never split.
  auto flush = [&] {
    out += Utf8ToUtf16(run);
    run.clear();
  };
  while (pos < line.size()) {
    char const c = line[pos++];
    if (c == '"') {
      flush();
      return true;
    }
    if (c != '\\') {
      run += c;
      continue;
    }
    if (pos >= line.size()) return false;
    char const e = line[pos++];
    flush();
    switch (e) {
      case '\\': out += u'\\'; break;
      case '"': out += u'"'; break;
      case 'n': out += u'\n'; break;
      case 'r': out += u'\r'; break;
      case 't': out += u'\t'; break;
      case 'u': {
        if (pos + 4 > line.size()) return false;
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
          char const h = line[pos++];
          value <<= 4;
          if (h >= '0' && h <= '9') value |= h - '0';
          else if (h >= 'A' && h <= 'F') value |= h - 'A' + 10;
          else if (h >= 'a' && h <= 'f') value |= h - 'a' + 10;
          else return false;
        }
        out += static_cast<char16_t>(value);
        break;
      }
      default: return false;
    }
  }
  // Input that ends before the closing quote fails.
  return false;
}

void Serialize(Registry::Key const & key, std::string const & path, std::ostringstream & out) {
  out << '[' << path << "]\n";
  for (auto const & value : key.values) {
    out << Quote(Utf8ToUtf16(value.name)) << '=';
    if (value.isDword) {
      char buf[16];
      // Eight upper-case hex digits make every DWORD value exactly the 14 characters that Load
      // checks for.
      std::snprintf(buf, sizeof buf, "dword:%08X", value.dword);
      out << buf << '\n';
    } else {
      out << Quote(value.text) << '\n';
    }
  }
  // Children are written depth first after the key's own values, each under its full path. Because
  // Load rebuilds every section from its path, sections need no particular order.
  for (auto const & child : key.children) Serialize(*child, path + "\\" + child->name, out);
}

// A function-local static, so the slot exists before its first use. All access goes through
// g_slotMutex.
std::unique_ptr<Registry> & RegistrySlot() {
  static std::unique_ptr<Registry> registry;
  return registry;
}
std::mutex g_slotMutex;

}  // namespace

Registry::Registry(std::filesystem::path file)
    : m_file(std::move(file)),
      m_currentUser(std::make_unique<Key>()),
      m_localMachine(std::make_unique<Key>()) {
  Load();
}

Registry::~Registry() = default;

void Registry::Load() {
  File file = File::OpenHostPath(m_file.string(), OpenMode::Read);
  if (!file.IsOpen()) return;  // a new device: empty registry
  std::int64_t const size = file.Size();
  // A negative size leaves the buffer empty, and the next line sets ok to false.
  std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  // A short read also makes the file count as unreadable.
  bool ok = size >= 0 && file.Read(text.data(), text.size()) == size;
  file.Close();

  auto currentUser = std::make_unique<Key>();
  auto localMachine = std::make_unique<Key>();
  Key * key = nullptr;
  std::istringstream lines(text);
  std::string line;
  bool first = true;
  while (ok && std::getline(lines, line)) {
    // Accepts both LF and CR LF line ends.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (first) {
      ok = line == kHeader;
      first = false;
      continue;
    }
    if (line.empty()) continue;
    if (line.front() == '[') {
      ok = line.back() == ']';
      // Strips the brackets. For example, [HKEY_CURRENT_USER\Software\X] gives three parts: the
      // first picks the root and the rest are created beneath it.
      auto const parts = SplitKeyPath(std::string_view(line).substr(1, line.size() - 2));
      if (!ok || parts.empty()) break;
      Key * root = parts[0] == kCurrentUser    ? currentUser.get()
                   : parts[0] == kLocalMachine ? localMachine.get()
                                               : nullptr;
      ok = root != nullptr;
      key = root;
      for (std::size_t i = 1; ok && i < parts.size(); ++i) key = &key->ChildOrNew(parts[i]);
      continue;
    }
    std::size_t pos = 0;
    std::u16string name;
    // A value line needs an earlier section header, a quoted name, and an equals sign directly
    // after the name.
    ok = key != nullptr && Unquote(line, pos, name) && pos < line.size() && line[pos] == '=';
    if (!ok) break;
    ++pos;
    // A repeated name within one key overwrites the earlier value.
    Key::Value & value = key->FindOrNew(Utf16ToUtf8(name));
    std::string_view const rest = std::string_view(line).substr(pos);
    // "dword:" plus eight digits is 14 characters. Anything else is read as a quoted string that
    // must end the line.
    if (rest.starts_with("dword:") && rest.size() == 14) {
      unsigned long parsed = 0;
      ok = std::sscanf(std::string(rest.substr(6)).c_str(), "%8lx", &parsed) == 1;
      value.isDword = true;
      value.dword = static_cast<std::uint32_t>(parsed);
    } else {
      std::u16string data;
      ok = Unquote(line, pos, data) && pos == line.size();
      value.isDword = false;
      value.text = std::move(data);
    }
  }
  // When no line was read, the file is valid only if it was empty, which gives an empty registry.
  if (first) ok = ok && text.empty();
  if (ok) {
    // The trees are replaced only after the whole file has parsed, so a failure partway through
    // leaves both roots empty rather than half-filled.
    m_currentUser = std::move(currentUser);
    m_localMachine = std::move(localMachine);
    return;
  }
  // Keep the user's file for inspection and start over.
  std::filesystem::path corrupt = m_file;
  // The seconds suffix keeps corrupt copies made in different seconds apart.
  corrupt += ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr)));
  std::error_code ec;
  std::filesystem::rename(m_file, corrupt, ec);
  // FromUtf8 converts the UTF-8 file name to the 8-bit text that message boxes carry.
  ShowMessageBox("The registry file could not be read. It was kept as " +
                     FromUtf8(corrupt.filename().string()) + " and an empty registry is used.",
                 "Registry:", mb::kIconExclamation);
}

bool Registry::Save() {
  std::ostringstream out;
  out << kHeader << '\n';
  Serialize(*m_currentUser, std::string(kCurrentUser), out);
  Serialize(*m_localMachine, std::string(kLocalMachine), out);
  std::string const text = out.str();
  // Runs with m_mutex already held by the calling method and replaces the whole file through the
  // atomic write. Returns true only when that write returned 0.
  return WriteHostFileAtomically(m_file.string(), std::as_bytes(std::span(text))) == 0;
}

namespace {
// Returns the starting key for an empty path, and null as soon as one part is missing.
Registry::Key * Walk(Registry::Key * key, std::string_view keyPath) {
  for (std::string_view part : SplitKeyPath(keyPath)) {
    if (key == nullptr) return nullptr;
    key = key->Child(part);
  }
  return key;
}
}  // namespace

std::optional<std::u16string> Registry::ReadString(RegistryRoot root, std::string_view keyPath,
                                                   std::string_view name) const {
  std::lock_guard lock(m_mutex);
  Key * key = Walk(RootKey(root), keyPath);
  Key::Value * value = key != nullptr ? key->Find(name) : nullptr;
  // A name that holds a DWORD reads as absent here, and ReadDword does the reverse for strings.
  if (value == nullptr || value->isDword) return std::nullopt;
  return value->text;
}

std::optional<std::uint32_t> Registry::ReadDword(RegistryRoot root, std::string_view keyPath,
                                                 std::string_view name) const {
  std::lock_guard lock(m_mutex);
  Key * key = Walk(RootKey(root), keyPath);
  Key::Value * value = key != nullptr ? key->Find(name) : nullptr;
  if (value == nullptr || !value->isDword) return std::nullopt;
  return value->dword;
}

namespace {
Registry::Key & WalkOrCreate(Registry::Key & root, std::string_view keyPath) {
  Registry::Key * key = &root;
  for (std::string_view part : SplitKeyPath(keyPath)) key = &key->ChildOrNew(part);
  return *key;
}
}  // namespace

bool Registry::WriteString(RegistryRoot root, std::string_view keyPath, std::string_view name,
                           std::u16string_view value) {
  std::lock_guard lock(m_mutex);
  Key::Value & slot = WalkOrCreate(*RootKey(root), keyPath).FindOrNew(name);
  slot.isDword = false;
  slot.text = std::u16string(value);
  // The change stays in memory even when Save returns false.
  return Save();
}

bool Registry::WriteDword(RegistryRoot root, std::string_view keyPath, std::string_view name,
                          std::uint32_t value) {
  std::lock_guard lock(m_mutex);
  Key::Value & slot = WalkOrCreate(*RootKey(root), keyPath).FindOrNew(name);
  slot.isDword = true;
  slot.dword = value;
  // Clearing the text drops a former string value once the value becomes a DWORD.
  slot.text.clear();
  return Save();
}

bool Registry::DeleteValue(RegistryRoot root, std::string_view keyPath, std::string_view name) {
  std::lock_guard lock(m_mutex);
  Key * key = Walk(RootKey(root), keyPath);
  if (key == nullptr) return false;
  auto const it = std::find_if(key->values.begin(), key->values.end(), [&](auto const & v) {
    return NamesEqualIgnoringCase(v.name, name);
  });
  // Returns false without writing the file when the value is absent.
  if (it == key->values.end()) return false;
  key->values.erase(it);
  return Save();
}

bool Registry::KeyExists(RegistryRoot root, std::string_view keyPath) const {
  std::lock_guard lock(m_mutex);
  return Walk(RootKey(root), keyPath) != nullptr;
}

bool Registry::CreateKey(RegistryRoot root, std::string_view keyPath) {
  std::lock_guard lock(m_mutex);
  // An existing key returns true without rewriting the file.
  if (Walk(RootKey(root), keyPath) != nullptr) return true;
  WalkOrCreate(*RootKey(root), keyPath);
  return Save();
}

std::vector<std::string> Registry::SubKeys(RegistryRoot root, std::string_view keyPath) const {
  std::lock_guard lock(m_mutex);
  std::vector<std::string> names;
  if (Key * key = Walk(RootKey(root), keyPath))
    for (auto const & child : key->children) names.push_back(child->name);
  return names;
}

std::vector<std::string> Registry::ValueNames(RegistryRoot root, std::string_view keyPath) const {
  std::lock_guard lock(m_mutex);
  std::vector<std::string> names;
  if (Key * key = Walk(RootKey(root), keyPath))
    for (auto const & value : key->values) names.push_back(value.name);
  return names;
}

Registry & GetRegistry() {
  std::lock_guard lock(g_slotMutex);
  auto & slot = RegistrySlot();
  // Built from the device root at the time of the first call. A later change of root takes effect
  // only after ResetRegistry.
  if (!slot) slot = std::make_unique<Registry>(Device().Root() / ".registry");
  return *slot;
}

void ResetRegistry() {
  std::lock_guard lock(g_slotMutex);
  // Destroys the instance, so references returned by earlier GetRegistry calls must not be used
  // afterwards.
  RegistrySlot().reset();
}

}  // namespace platform
