#include "tokens/token_arena.h"

#include <new>

#include "base/types.h"

namespace quarn {
namespace {

thread_local TokenArena* current_arena = nullptr;

[[gnu::always_inline]] inline char* align_up(char* at, size_t alignment) {
  const auto address = reinterpret_cast<uintptr_t>(at);
  return reinterpret_cast<char*>((address + alignment - 1) & ~(alignment - 1));
}

}  // namespace

TokenArena::~TokenArena() {
  while (last_chunk_ != nullptr) {
    Chunk* previous = last_chunk_->previous;
    ::operator delete(last_chunk_);
    last_chunk_ = previous;
  }
}

void* TokenArena::allocate(size_t size, size_t alignment) {
  if (next_ != nullptr) {
    char* start = align_up(next_, alignment);
    if (start <= end_ && size <= static_cast<size_t>(end_ - start)) {
      next_ = start + size;
      return start;
    }
  }
  return allocate_in_new_chunk(size, alignment);
}

void* TokenArena::allocate_in_new_chunk(size_t size, size_t alignment) {
  // The chunk header is padded to the largest alignment asked for, so the
  // first block needs no more.
  constexpr size_t kHeader =
      kMaxAlignment > sizeof(Chunk) ? kMaxAlignment : sizeof(Chunk);
  if (size > kSizeMax / 4 || alignment > kMaxAlignment) {
    throw_out_of_memory();
  }
  size_t chunk_size = next_chunk_size_;
  while (chunk_size < size + kHeader) chunk_size *= 2;
  auto* chunk = static_cast<Chunk*>(::operator new(chunk_size));
  chunk->previous = last_chunk_;
  last_chunk_ = chunk;
  reserved_ += chunk_size;
  // Each chunk as large as all before it: a call's memory takes a number
  // of chunks logarithmic in its size.
  next_chunk_size_ = chunk_size * 2;
  char* start = reinterpret_cast<char*>(chunk) + kHeader;
  next_ = start + size;
  end_ = reinterpret_cast<char*>(chunk) + chunk_size;
  return start;
}

void* TokenArena::grow_array(void* data, size_t size, size_t& capacity,
                              size_t needed, size_t element_size,
                              size_t alignment) {
  // Most arrays hold a handful of elements: starting at eight skips the
  // growth through one, two and four.
  size_t grown = capacity == 0 ? 8 : 2 * capacity;
  if (grown < needed) grown = needed;
  if (grown > kSizeMax / 2 / element_size) throw_out_of_memory();
  // In place when the array is the arena's last allocation and its chunk
  // has room.
  char* start = static_cast<char*>(data);
  if (start != nullptr && start + capacity * element_size == next_ &&
      (grown - capacity) * element_size <=
          static_cast<size_t>(end_ - next_)) {
    next_ = start + grown * element_size;
    capacity = grown;
    return data;
  }
  void* moved = allocate(grown * element_size, alignment);
  if (size > 0) __builtin_memcpy(moved, data, size * element_size);
  capacity = grown;
  return moved;
}

void throw_out_of_memory() { throw std::bad_alloc(); }

TokenArena& current_token_arena() {
  if (current_arena == nullptr) {
    // Code outside any scope (unit tests, mostly) shares one arena per
    // thread, freed when the thread ends.
    thread_local TokenArena thread_arena;
    current_arena = &thread_arena;
  }
  return *current_arena;
}

TokenArenaScope::TokenArenaScope() : previous_(current_arena) {
  current_arena = &arena_;
}

TokenArenaScope::~TokenArenaScope() { current_arena = previous_; }

}  // namespace quarn
