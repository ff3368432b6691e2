//! Run-time support of `select!`.

use std::cell::Cell;
use std::collections::hash_map::RandomState;
use std::hash::{BuildHasher, Hasher};

thread_local! {
    /// State of a small xorshift generator; 0 means "not seeded yet".
    static RANDOM: Cell<u64> = const { Cell::new(0) };
}

/// The next value of this thread's generator. Each thread is seeded from the
/// standard library's randomly keyed hasher: fairness needs unpredictable
/// starting points, not cryptographic quality.
fn next_random() -> u64 {
    RANDOM.with(|state| {
        let mut x = state.get();
        if x == 0 {
            x = RandomState::new().build_hasher().finish() | 1;
        }
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        state.set(x);
        x
    })
}

/// The order in which a `select!` polls its `branches` branches this time:
/// every index once, starting from a random one.
pub fn rotation(branches: u32) -> impl Iterator<Item = u32> {
    let start = if branches == 0 { 0 } else { (next_random() % u64::from(branches)) as u32 };
    (0..branches).map(move |offset| (start + offset) % branches)
}
