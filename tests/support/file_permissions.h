// Tests of what happens when a file may not be opened: root ignores file modes, so such a test runs its
// body in a child process that has given up the capabilities that override them.
#pragma once

#include <functional>
#include <string>

namespace trellisbay::testing {

// Runs `body` in a forked child that obeys file permissions whoever runs the tests, and answers what
// the body returned ("capset failed" when the child could not give up its overrides).
std::string runObeyingPermissions(const std::function<std::string()>& body);

} // namespace trellisbay::testing
