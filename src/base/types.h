#ifndef QUARN_BASE_TYPES_H_
#define QUARN_BASE_TYPES_H_

// What the core takes from <cstddef>, <cstdint>, <cstring> and <new>,
// without those headers: the proc-macro crate compiles every unit of the
// core in each clean build, and the four cost a unit a quarter as much to
// parse as all of the core's own headers.
//
// The types are the compilers' predefined ones (g++ and clang++ both have
// each), the very types the standard headers name, so that the tests and
// tools, which include both, see one type by either name. Bytes are copied
// and compared with __builtin_memcpy, __builtin_memmove and
// __builtin_memcmp, which need no declaration.

namespace quarn {

using size_t = __SIZE_TYPE__;
using uintptr_t = __UINTPTR_TYPE__;
using int32_t = __INT32_TYPE__;
using uint8_t = __UINT8_TYPE__;
using uint16_t = __UINT16_TYPE__;
using uint32_t = __UINT32_TYPE__;
using uint64_t = __UINT64_TYPE__;

inline constexpr size_t kSizeMax = static_cast<size_t>(-1);
inline constexpr uint32_t kUint32Max = static_cast<uint32_t>(-1);
inline constexpr uint64_t kUint64Max = static_cast<uint64_t>(-1);

// The strictest alignment of a scalar, which is what
// alignof(std::max_align_t) is on the platforms the crate builds for.
inline constexpr size_t kMaxAlignment =
    alignof(long double) > alignof(long long) ? alignof(long double)
                                              : alignof(long long);

// The tag of the core's placement new: `new (InPlace{}, where) T(...)`.
// The standard's own form is declared by <new>.
struct InPlace {};

}  // namespace quarn

inline void* operator new(quarn::size_t, quarn::InPlace,
                          void* where) noexcept {
  return where;
}

#endif  // QUARN_BASE_TYPES_H_
