#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace easelry::testing {

// Sets TZ for one test and puts the old value back, so that a test of local times
// gives the same answer in every zone the machine may be set to.
class LocalZone {
public:
    explicit LocalZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        set(zone);
    }
    ~LocalZone() { set(old_ ? old_->c_str() : nullptr); }
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

private:
    static void set(const char* zone) {
#ifdef _WIN32
        _putenv_s("TZ", zone ? zone : "");
        _tzset();
#else
        if (zone) setenv("TZ", zone, 1);
        else unsetenv("TZ");
        tzset();
#endif
    }
    std::optional<std::string> old_;
};

}  // namespace easelry::testing
