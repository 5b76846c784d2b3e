"""The one limit of the tests' waits, and a wait for a condition.

It is the limit of tests/support/wait.h and of the end-to-end harness: far
above what any wait takes on a small, busy machine, so it costs time only when
a test already fails.
"""

import time

WAIT_LIMIT_SECONDS = 300.0
_POLL_SECONDS = 0.02


def eventually(condition, what):
    """Returns the first true value of condition(), looked at again every few
    milliseconds; raises AssertionError naming `what` after the limit."""
    deadline = time.monotonic() + WAIT_LIMIT_SECONDS
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise AssertionError(f"{what}: not within {WAIT_LIMIT_SECONDS:.0f} s")
        time.sleep(_POLL_SECONDS)
