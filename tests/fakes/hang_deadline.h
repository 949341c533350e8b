#pragma once
// How long a test waits for something it expects to happen (a greeting, the gateway, an
// acknowledgement, a file's content, a window, a program's end): a deadline that only
// catches a hang. It holds on a machine overloaded by other work, where the same wait
// takes many times what it takes on an idle one. A check that something does NOT happen
// waits a bounded window of its own instead.
#include <chrono>

namespace velmaro::test {

inline constexpr std::chrono::milliseconds kHangDeadline{60'000};
// The same, for the waits that take milliseconds as a number.
inline constexpr int kHangDeadlineMs = int(kHangDeadline.count());

} // namespace velmaro::test
