// The waits between the broker service's reconnections: the first as set, then doubling,
// less at most the jitter's share, never above the cap.
#include "live/mqtt_service.h"

#include <gtest/gtest.h>

namespace korva {
namespace {

using namespace std::chrono_literals;

TEST(MqttReconnectDelay, FirstAsSetThenDoublingWithJitterUpToTheCap) {
    const MqttService::Timing timing; // 5 s, cap 60 s, jitter 0.2
    const struct {
        int attempt;
        double unit;
        qint64 ms;
    } table[] = {
        {1, 0.0, 5000},  {1, 0.99, 5000}, // the first is never shortened
        {2, 0.0, 10000}, {2, 1.0, 8000},   {3, 0.0, 20000},    {3, 0.5, 18000},
        {4, 0.0, 40000}, {5, 0.0, 60000},  {5, 1.0, 48000}, // capped before the jitter
        {6, 0.0, 60000}, {40, 0.0, 60000}, {1000, 1.0, 48000},
    };
    for (const auto& row : table)
        EXPECT_EQ(MqttService::reconnectDelayFor(timing, row.attempt, row.unit).count(), row.ms)
            << "attempt " << row.attempt << " unit " << row.unit;

    MqttService::Timing odd;
    odd.reconnectDelay = 300ms;
    odd.maxReconnectDelay = 100ms; // a cap under the first delay: the first delay wins
    odd.reconnectJitter = 3;       // more than the whole delay: taken as all of it
    EXPECT_EQ(MqttService::reconnectDelayFor(odd, 1, 0.5).count(), 300);
    EXPECT_EQ(MqttService::reconnectDelayFor(odd, 2, 0.5).count(), 150);
}

} // namespace
} // namespace korva
