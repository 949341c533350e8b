#pragma once
// The slot of this test program among those ctest runs side by side in one network
// namespace: a number that no other running test program holds, taken by locking a file of
// its own (flock, released by the kernel when the program ends, however it ends). Each slot
// owns a block of node ports and a block of simulator networks (SimNetwork's subnet
// numbers), so two tests never share a port or a network, by construction.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace velmaro::test {

class TestSlot {
public:
    static constexpr int kSlots = 48;
    static constexpr int kPortsPerSlot = 20;
    static constexpr int kNetworksPerSlot = 5;
    static constexpr std::uint16_t kFirstPort = 30000;

    // The slot of this program: taken at the first call, held until the program ends.
    static int number() {
        static const int slot = take();
        return slot;
    }
    // Node port `k` (0 to kPortsPerSlot - 1) of this program's slot.
    static std::uint16_t port(int k = 0) {
        return static_cast<std::uint16_t>(kFirstPort + number() * kPortsPerSlot + k % kPortsPerSlot);
    }
    // Simulator network `k` (0 to kNetworksPerSlot - 1) of this program's slot: 1 to 240.
    static int network(int k = 0) { return 1 + number() * kNetworksPerSlot + k % kNetworksPerSlot; }

private:
    static int take() {
        const char* tmp = std::getenv("TMPDIR");
        const std::filesystem::path folder =
            std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / ("velmaro-test-slots-" + std::to_string(::getuid()));
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        for (int n = 0; n < kSlots; ++n) {
            const std::string file = (folder / std::to_string(n)).string();
            const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0) continue;
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return n; // held open until the program ends
            ::close(fd);
        }
        std::abort(); // more test programs at once than slots: raise kSlots
    }
};

} // namespace velmaro::test
