// What a simulated installation is made of, and the state each simulated
// module keeps between commands.
#ifndef VX_SERSIM_SIMSTATE_H
#define VX_SERSIM_SIMSTATE_H

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace vxsim {

inline constexpr unsigned kMaxPoints = 16;

// Point kinds as a module's description gives them.
inline constexpr unsigned kDiscreteIn = 0, kDiscreteOut = 1, kAnalogIn = 2, kAnalogOut = 3, kCountIn = 4,
                          kCountOut = 5;

struct SimModuleEntry {
    unsigned address = 0;
    std::string misPath; // module information file that describes it
};

// One network module (address ending in 0, up to 240) and the I/O modules at
// the nine addresses that follow it.
struct SimConfig {
    SimModuleEntry network;              // a network module's description
    std::vector<SimModuleEntry> modules; // I/O modules' descriptions
    unsigned baud = 0;                  // pace replies at this rate; 0: answer at once
    bool startCleared = false;          // modules start power-up cleared
};

struct SimWatchdog {
    bool enabled = false;
    uint16_t delay = 0;        // communication watchdog, 10 ms units ("Q")
    uint16_t enableMask = 0;   // outputs that take their watchdog value ("T", "k")
    std::array<uint16_t, kMaxPoints> values{}; // watchdog output values ("R", "i", "S", "j")
    uint16_t moduleDelay = 0;  // module watchdog, 10 ms units ("l")
    uint16_t powerupDelay = 0; // power-up watchdog, 10 ms units ("V")
};

// Channels are the module's points 0 to pointCount - 1.
struct SimModuleState {
    unsigned address = 0;
    unsigned typeId = 0;
    bool network = false;
    unsigned pointCount = 0;
    std::array<uint16_t, kMaxPoints> kinds{}; // point kinds 0 to 5 of the description

    bool cleared = false;   // a power-up clear came since power-up
    uint16_t discrete = 0;  // bit p: state of discrete point p (inputs and outputs)
    std::array<uint16_t, kMaxPoints> values{}; // raw values of analog and count points
    uint16_t unreadable = 0; // bit p: point p's value reads "????"
    std::array<uint8_t, kMaxPoints> badDigits{}; // cause digit of a bad channel; 0: good
    std::array<uint8_t, kMaxPoints> ranges{};    // range id per point
    std::array<std::array<uint8_t, 16>, kMaxPoints> attributes{}; // [point][attribute id]
    std::array<std::array<uint8_t, 16>, kMaxPoints> commands{};   // [point][register id]: last value sent
    SimWatchdog watchdog;
    std::array<uint16_t, kMaxPoints> powerup{}; // power-up value per output point
    char startupConfig = '1'; // factory flag digit ("X", "Y")

    // Point is one of the module's points and of one of kinds.
    bool IsKind(unsigned point, std::initializer_list<unsigned> kinds) const
    {
        if (point >= pointCount)
            return false;
        for (unsigned kind : kinds)
            if (this->kinds[point] == kind)
                return true;
        return false;
    }
    // Bit p set for every point of one of kinds.
    uint16_t PointMask(std::initializer_list<unsigned> kinds) const
    {
        uint16_t mask = 0;
        for (unsigned p = 0; p < pointCount; ++p)
            if (IsKind(p, kinds))
                mask = uint16_t(mask | (1u << p));
        return mask;
    }

    // Bit p set for every point whose cause digit is not 0.
    uint16_t StatusWord() const
    {
        uint16_t word = 0;
        for (unsigned p = 0; p < kMaxPoints; ++p)
            if (badDigits[p] != 0)
                word = uint16_t(word | (1u << p));
        return word;
    }
};

} // namespace vxsim

#endif
