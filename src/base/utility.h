#ifndef QUARN_BASE_UTILITY_H_
#define QUARN_BASE_UTILITY_H_

namespace quarn {

// The few pieces of <utility> and <type_traits> the core uses, so that no
// unit of it parses those headers: together they cost a unit more to parse
// than most of the core's own headers, and the proc-macro crate compiles
// every unit again in each clean build. The traits are the compilers' own
// builtins (g++ and clang++ both have each one used here), or a partial
// specialisation where there is no builtin common to both.
//
// They are written out as quarn::move and so on, never left to lookup:
// the tests and tools include the standard headers beside these, and an
// unqualified call would find both. For the same reason the swap is not
// called swap: the standard algorithms swap by `using std::swap; swap(a,
// b)`, which would find a generic quarn::swap for any of the core's types
// and be ambiguous.

template <typename T>
struct RemoveReference {
  using type = T;
};
template <typename T>
struct RemoveReference<T&> {
  using type = T;
};
template <typename T>
struct RemoveReference<T&&> {
  using type = T;
};
template <typename T>
using remove_reference_t = typename RemoveReference<T>::type;

// Always inlined, so that an unoptimised build (the tests' Debug one) too
// makes a cast of each and emits no function for it; optimised, the
// inliner does so anyway.
template <typename T>
[[nodiscard, gnu::always_inline]] constexpr remove_reference_t<T>&& move(
    T&& value) noexcept {
  return static_cast<remove_reference_t<T>&&>(value);
}

template <typename T>
[[nodiscard, gnu::always_inline]] constexpr T&& forward(
    remove_reference_t<T>& value) noexcept {
  return static_cast<T&&>(value);
}

// Swaps the values of `a` and `b` as std::swap does, in the same order:
// another order of the stores changes what the optimiser makes of a swap
// whose two sides might be one object.
template <typename T>
constexpr void swap_values(T& a, T& b) {
  T old = quarn::move(a);
  a = quarn::move(b);
  b = quarn::move(old);
}

// Puts `value` in `object` and returns what was there.
template <typename T, typename U = T>
constexpr T exchange(T& object, U&& value) {
  T old = quarn::move(object);
  object = quarn::forward<U>(value);
  return old;
}

// Only named in unevaluated operands (decltype, sizeof), never defined.
template <typename T>
T&& declval() noexcept;

template <bool kCondition, typename T = void>
struct EnableIf {};
template <typename T>
struct EnableIf<true, T> {
  using type = T;
};
template <bool kCondition, typename T = void>
using enable_if_t = typename EnableIf<kCondition, T>::type;

template <typename A, typename B>
inline constexpr bool is_same_v = __is_same(A, B);

template <typename T, typename... Args>
inline constexpr bool is_constructible_v = __is_constructible(T, Args...);

template <typename T>
inline constexpr bool is_trivially_copyable_v = __is_trivially_copyable(T);

// clang++ deprecates __has_trivial_destructor where it has the newer
// builtin; g++ 12 has only the older one.
#if __has_builtin(__is_trivially_destructible)
template <typename T>
inline constexpr bool is_trivially_destructible_v =
    __is_trivially_destructible(T);
#else
template <typename T>
inline constexpr bool is_trivially_destructible_v =
    __has_trivial_destructor(T);
#endif

// A scalar (a number, an enumeration, a pointer of either kind, nullptr_t)
// is any type that is not a class, union, array, reference, function or
// void. Asked of a type that may still be incomplete (Result<T> is named
// inside T), which each of these answers without looking inside a class.
namespace type_kind {
template <typename T>
inline constexpr bool kArrayOrReference = false;
template <typename T>
inline constexpr bool kArrayOrReference<T[]> = true;
template <typename T, decltype(sizeof(0)) kSize>
inline constexpr bool kArrayOrReference<T[kSize]> = true;
template <typename T>
inline constexpr bool kArrayOrReference<T&> = true;
template <typename T>
inline constexpr bool kArrayOrReference<T&&> = true;

template <typename T>
inline constexpr bool kConst = false;
template <typename T>
inline constexpr bool kConst<const T> = true;
// const is dropped from a function type (and a reference), so `const T`
// is not const for those alone.
template <typename T>
inline constexpr bool kFunction =
    !kConst<const T> && !kArrayOrReference<T>;
}  // namespace type_kind

template <typename T>
inline constexpr bool is_scalar_v =
    !__is_class(T) && !__is_union(T) && !type_kind::kArrayOrReference<T> &&
    !type_kind::kFunction<T> &&
    !__is_same(const volatile T, const volatile void);

}  // namespace quarn

#endif  // QUARN_BASE_UTILITY_H_
