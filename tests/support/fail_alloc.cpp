// Preloaded into a program under test (LD_PRELOAD): every single allocation
// through operator new of TSLINK_FAIL_ALLOC_ABOVE bytes or more throws
// std::bad_alloc, as it does when memory runs out. Smaller ones go to malloc.
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

std::size_t Limit() {
    static const std::size_t limit = [] {
        const char* v = std::getenv("TSLINK_FAIL_ALLOC_ABOVE");
        return v ? static_cast<std::size_t>(std::strtoull(v, nullptr, 10)) : SIZE_MAX;
    }();
    return limit;
}

} // namespace

void* operator new(std::size_t size) {
    if (size >= Limit()) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
