#ifndef QUARN_TOKENS_TOKEN_ARENA_H_
#define QUARN_TOKENS_TOKEN_ARENA_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quarn {

// Memory for the token trees, groups and text of one call: allocation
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
  // alignof(std::max_align_t)).
  void* allocate(size_t size, size_t alignment = alignof(std::max_align_t));
  // Grows the block at `block`, `old_size` bytes, to `new_size` where it
  // lies: true when it was the last allocation and the chunk has room.
  bool extend(void* block, size_t old_size, size_t new_size);
  // A copy of `text` here; empty text takes no memory.
  std::string_view copy_text(std::string_view text);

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

// The arena that tokens made on this thread go to: the innermost open
// TokenArenaScope's, or else one the thread keeps until it ends.
TokenArena& current_token_arena();

// Opens a fresh arena for this thread for as long as it lives; at its end
// everything allocated in it goes at once and the arena before it is
// current again. Whatever was made inside must not be used after.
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

}  // namespace quarn

#endif  // QUARN_TOKENS_TOKEN_ARENA_H_
