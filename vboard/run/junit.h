// The outcome of a run's expectations as a JUnit XML report, the form CI
// systems show: one test suite for the program, one test case per
// expectation with its message, and a failed run as an error case.
#pragma once

#include <string>
#include <vector>

#include "expectations.h"

namespace vboard {

std::string junit_report(const std::string& program, const std::vector<ExpectationResult>& results,
                         const std::string& run_error, double wall_seconds);

// Text fit for an XML attribute or element: markup characters escaped,
// control characters and bytes that are not UTF-8 written as \xNN.
std::string xml_text(const std::string& text);

}  // namespace vboard
