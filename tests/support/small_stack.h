#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <stdexcept>

// Runs a test body on a thread with the stack a Windows thread gets by default (1 MiB),
// so a recursion that outside input can drive deep fails here as it would there.
namespace easelry::testing {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr std::size_t kSmallStackBytes = 4u << 20;  // sanitized frames are larger
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr std::size_t kSmallStackBytes = 4u << 20;
#else
inline constexpr std::size_t kSmallStackBytes = 1u << 20;
#endif
#else
inline constexpr std::size_t kSmallStackBytes = 1u << 20;
#endif

inline void run_on_small_stack(const std::function<void()>& body) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kSmallStackBytes);
    pthread_t thread;
    auto start = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    const int failed = pthread_create(&thread, &attr, start, const_cast<std::function<void()>*>(&body));
    pthread_attr_destroy(&attr);
    if (failed) throw std::runtime_error("could not start a thread");
    pthread_join(thread, nullptr);
}

}  // namespace easelry::testing
