// The session bus's notification server, as the notification tests wait on it.
#pragma once

namespace trellisbay::testing {

// GIO learns the server's id of a notification from the answer to Notify, and withdraws only what it has an
// id for. A later call on the same connection is answered after those answers; once it is back, their
// handlers wait in the main context, which this then runs.
void awaitServerAnswers();

} // namespace trellisbay::testing
