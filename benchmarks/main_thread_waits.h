// What main_thread_waits_shim.cpp writes for BM_IdleRss: times in ms of CLOCK_MONOTONIC.
#pragma once

struct UiWaitRecord {
    double sinceMs;   // set by the benchmark: stretches that begin before it do not count
    double longestMs; // the longest stretch between a poll()'s return and the next call
    double endedAtMs; // when that stretch ended
    double polls;     // calls seen so far
};
