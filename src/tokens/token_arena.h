#ifndef QUARN_TOKENS_TOKEN_ARENA_H_
#define QUARN_TOKENS_TOKEN_ARENA_H_

#include "base/types.h"
#include "base/utility.h"

namespace quarn {

// Memory for the token trees, groups, text and errors of one call: allocation
// bumps a pointer through chunks that grow geometrically, and nothing is
// freed before the arena goes, which frees its chunks and nothing else. So
// what lives here is trivially destructible, and taking apart a deeply
// nested stream costs nothing. Chunks come from operator new: running out
// of memory throws std::bad_alloc, which the C interface turns into an
// abandon.
class TokenArena {
 public:
  TokenArena() = default;
  ~TokenArena();
  TokenArena(const TokenArena&) = delete;
  TokenArena& operator=(const TokenArena&) = delete;

  // `size` bytes aligned for any token record (at most
  // kMaxAlignment).
  void* allocate(size_t size, size_t alignment = kMaxAlignment);
  // Room for at least `needed` elements of `element_size` bytes, for an
  // array at `data` of `size` elements in room for `capacity`: grown
  // geometrically, in place where it is the last allocation, else moved.
  // Updates `capacity`; returns where the elements now are.
  void* grow_array(void* data, size_t size, size_t& capacity, size_t needed,
                   size_t element_size, size_t alignment);

  // Bytes in chunks so far, for tests that watch memory stay bounded.
  [[nodiscard]] size_t reserved_bytes() const { return reserved_; }

 private:
  struct Chunk {
    Chunk* previous;
  };
  void* allocate_in_new_chunk(size_t size, size_t alignment);

  Chunk* last_chunk_ = nullptr;
  char* next_ = nullptr;
  char* end_ = nullptr;
  size_t next_chunk_size_ = kFirstChunkSize;
  size_t reserved_ = 0;

  static constexpr size_t kFirstChunkSize = 16 * 1024;
};

// A growing array of plain records in the current arena, for the arrays
// the per-token code builds (layouts, walk stacks): it frees nothing, as
// the arena's end takes it, and it compiles to a few inline functions per
// element type. Not copyable: two arrays must never share their elements.
template <typename T>
class ArenaArray {
  static_assert(quarn::is_trivially_copyable_v<T> &&
                quarn::is_trivially_destructible_v<T>);

 public:
  ArenaArray() = default;
  ArenaArray(const ArenaArray&) = delete;
  ArenaArray& operator=(const ArenaArray&) = delete;

  [[nodiscard]] size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  T& operator[](size_t index) { return data_[index]; }
  T& back() { return data_[size_ - 1]; }
  [[nodiscard]] T* data() { return data_; }

  [[gnu::always_inline]] void push_back(const T& value) {
    if (size_ == capacity_) reserve(size_ + 1);
    data_[size_++] = value;
  }
  void pop_back() { --size_; }
  void reserve(size_t count);

 private:
  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// Throws std::bad_alloc, as running out of memory does, for a size past
// what a chunk or a record can count: the C interface turns it into an
// abandon. Out of line, so that each such check costs only a call.
[[noreturn]] void throw_out_of_memory();

// The arena that tokens made on this thread go to: the innermost open
// TokenArenaScope's, or else one the thread keeps until it ends.
TokenArena& current_token_arena();

// Opens a fresh arena for this thread for as long as it lives; at its end
// everything allocated in it goes at once and the arena before it is
// current again. Whatever was made inside, errors included, must not be
// used after.
class TokenArenaScope {
 public:
  TokenArenaScope();
  ~TokenArenaScope();
  TokenArenaScope(const TokenArenaScope&) = delete;
  TokenArenaScope& operator=(const TokenArenaScope&) = delete;

  [[nodiscard]] TokenArena& arena() { return arena_; }

 private:
  TokenArena arena_;
  TokenArena* previous_;
};

template <typename T>
void ArenaArray<T>::reserve(size_t count) {
  if (count <= capacity_) return;
  data_ = static_cast<T*>(current_token_arena().grow_array(
      data_, size_, capacity_, count, sizeof(T), alignof(T)));
}

}  // namespace quarn

#endif  // QUARN_TOKENS_TOKEN_ARENA_H_
