// The waits between the broker service's reconnections: ten at the first delay, then
// doubling, less at most the jitter's share, never above the cap.
#include "live/mqtt_service.h"

#include <gtest/gtest.h>

namespace korva {
namespace {

using namespace std::chrono_literals;

TEST(MqttReconnectDelay, TenAtFiveSecondsThenDoublingWithJitterUpToTheCap) {
    const MqttService::Timing timing; // 5 s ten times, then doubling, cap 30 s, jitter 0.1
    const struct {
        int attempt;
        double unit;
        qint64 ms;
    } table[] = {
        {1, 0.0, 5000},   {1, 0.99, 5000},  {5, 0.99, 5000},    {10, 0.99, 5000}, // never shortened
        {11, 0.0, 10000}, {11, 1.0, 9000},  {12, 0.0, 20000},   {12, 0.5, 19000},
        {13, 0.0, 30000}, {13, 1.0, 27000}, // capped before the jitter
        {14, 0.0, 30000}, {40, 0.0, 30000}, {1000, 1.0, 27000},
    };
    for (const auto& row : table)
        EXPECT_EQ(MqttService::reconnectDelayFor(timing, row.attempt, row.unit).count(), row.ms)
            << "attempt " << row.attempt << " unit " << row.unit;

    // What the figures rest on: the attempts start 5 s apart for 50 s, then at most 10 s and
    // 20 s later, so the first one after 75 s down starts by 80 s; never later than the cap.
    qint64 earliest = 0, latest = 0;
    for (int attempt = 1; attempt <= 12; ++attempt) {
        earliest += MqttService::reconnectDelayFor(timing, attempt, 1.0).count();
        latest += MqttService::reconnectDelayFor(timing, attempt, 0.0).count();
    }
    EXPECT_GT(earliest, 75000) << "the twelfth attempt could come before a broker back at 75 s";
    EXPECT_LE(latest, 80000);

    MqttService::Timing odd;
    odd.reconnectDelay = 300ms;
    odd.steadyReconnectAttempts = 0; // taken as one: the first delay, then doubling
    odd.maxReconnectDelay = 100ms;   // a cap under the first delay: the first delay wins
    odd.reconnectJitter = 3;         // more than the whole delay: taken as all of it
    EXPECT_EQ(MqttService::reconnectDelayFor(odd, 1, 0.5).count(), 300);
    EXPECT_EQ(MqttService::reconnectDelayFor(odd, 2, 0.5).count(), 150);
}

} // namespace
} // namespace korva
