// What --console names: the terminal, a new pseudo-terminal, or a TCP port
// on loopback.
#pragma once

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

namespace vboard {

struct ConsoleSpec {
  enum class Kind { Stdio, Pty, Tcp } kind = Kind::Stdio;
  unsigned port = 0;  // tcp: 0 takes a free port
};

// "stdio", "pty" or "tcp:PORT" (decimal digits, 0 <= PORT <= 65535).
inline std::optional<ConsoleSpec> parse_console(const std::string& text) {
  if (text == "stdio") return ConsoleSpec{ConsoleSpec::Kind::Stdio, 0};
  if (text == "pty") return ConsoleSpec{ConsoleSpec::Kind::Pty, 0};
  if (!text.starts_with("tcp:")) return std::nullopt;
  const std::string_view digits = std::string_view(text).substr(4);
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  unsigned port = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), port);
  if (port > 65535) return std::nullopt;
  return ConsoleSpec{ConsoleSpec::Kind::Tcp, port};
}

}  // namespace vboard
