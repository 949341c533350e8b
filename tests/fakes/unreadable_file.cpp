#include "fakes/unreadable_file.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace velmaro::test {
namespace {

bool capabilities(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
}

bool setCapabilities(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, data) == 0;
}

constexpr unsigned kReadPastMode = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

} // namespace

Unreadable::Unreadable(std::filesystem::path file) : file_(std::move(file)) {
    ok_ = ::chmod(file_.c_str(), 0200) == 0;
    __user_cap_data_struct data[2]{};
    if (capabilities(data) && (data[0].effective & kReadPastMode) != 0) {
        effective_[0] = data[0].effective;
        effective_[1] = data[1].effective;
        data[0].effective &= ~kReadPastMode;
        dropped_ = setCapabilities(data);
        ok_ = ok_ && dropped_;
    }
}

void Unreadable::readable() { (void)::chmod(file_.c_str(), 0644); }

Unreadable::~Unreadable() {
    readable();
    if (!dropped_) return;
    __user_cap_data_struct data[2]{};
    if (!capabilities(data)) return;
    data[0].effective = effective_[0];
    data[1].effective = effective_[1];
    (void)setCapabilities(data);
}

} // namespace velmaro::test
