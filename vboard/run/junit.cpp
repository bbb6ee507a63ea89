/*
 * Builds the report as one string: the totals are counted first because the opening tags carry
 * them, then come the run's error, if there is one, and the results in their given order. Values
 * reach the XML through xml_text, directly or by way of attribute, so callers pass them unescaped.
 */
#include "junit.h"

#include <cstdio>

namespace vboard {
namespace {

// Length of the UTF-8 sequence starting at s[i], 0 if it is not one.
std::size_t utf8_length(const std::string& s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  // The lead byte sets the length, so E2 gives 3. Continuation bytes, C0, C1 and F5 upwards cannot
  // begin a valid sequence and give 0.
  std::size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
  // A sequence cut off by the end of the text is refused before the loop could read past it.
  if (n == 0 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  return n;
}

std::string attribute(const char* name, const std::string& value) {
  return std::string(" ") + name + "=\"" + xml_text(value) + "\"";
}

}  // namespace

std::string xml_text(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      // Here continue goes on to the next character of the text, skipping the code below the
      // switch.
      case '&': out += "&amp;"; continue;
      case '<': out += "&lt;"; continue;
      case '>': out += "&gt;"; continue;
      case '"': out += "&quot;"; continue;
      case '\n': case '\t': out += static_cast<char>(c); continue;
      default: break;
    }
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (const std::size_t n = c >= 0x80 ? utf8_length(text, i) : 0; n > 0) {
      out.append(text, i, n);
      // The loop's own ++i steps over the last byte of the sequence.
      i += n - 1;
    } else {
      // Holds four characters and the terminator, as in \x1B. Only this one byte is consumed, so
      // whatever follows a broken lead byte is judged afresh.
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}

std::string junit_report(const std::string& program, const std::vector<ExpectationResult>& results,
                         const std::string& run_error, double wall_seconds) {
  std::size_t failures = 0;
  for (const auto& r : results) failures += !r.passed;
  const std::string errors = run_error.empty() ? "0" : "1";
  // A failed run adds a test case of its own: three results and a run error make 4 tests and 1
  // error.
  const std::string tests = std::to_string(results.size() + !run_error.empty());
  char time[32];
  std::snprintf(time, sizeof time, "%.3f", wall_seconds);
  const std::string counts = attribute("tests", tests) + attribute("failures", std::to_string(failures)) +
                             attribute("errors", errors) + attribute("time", time);
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites" + attribute("name", program) + counts +
                    ">\n  <testsuite" + attribute("name", program) + counts + ">\n";
  const auto test_case = [&](const std::string& name) {
    return "    <testcase" + attribute("classname", program) + attribute("name", name) + ">\n";
  };
  if (!run_error.empty())
    xml += test_case("run") + "      <error" + attribute("message", run_error) + attribute("type", "run failed") +
           "/>\n    </testcase>\n";
  for (const auto& r : results) {
    xml += test_case(r.name);
    if (r.passed) {
      xml += "      <system-out>" + xml_text(r.message) + "</system-out>\n";
    } else {
      xml += "      <failure" + attribute("message", r.message) + attribute("type", "expectation") + ">";
      for (const auto& d : r.details) xml += xml_text(d) + "\n";
      xml += "</failure>\n";
    }
    xml += "    </testcase>\n";
  }
  return xml + "  </testsuite>\n</testsuites>\n";
}

}  // namespace vboard
