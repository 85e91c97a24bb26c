// The protocol's waits and pauses, scaled: 1 in use, smaller in tests that
// run the same sequences quickly.
#ifndef VX_ETHCONFIG_CONFIG_CLOCK_H
#define VX_ETHCONFIG_CONFIG_CLOCK_H

#include <chrono>

namespace vxecfg {

class CConfigClock {
public:
    using Clock = std::chrono::steady_clock;

    explicit CConfigClock(double scale = 1.0) : m_scale(scale > 0 ? scale : 1.0) {}

    double Scale() const { return m_scale; }
    std::chrono::milliseconds Scaled(std::chrono::milliseconds nominal) const
    {
        return std::chrono::milliseconds(static_cast<long long>(double(nominal.count()) * m_scale + 0.5));
    }
    Clock::time_point Deadline(std::chrono::milliseconds nominal) const { return Clock::now() + Scaled(nominal); }

private:
    double m_scale;
};

} // namespace vxecfg

#endif
