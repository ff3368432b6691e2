//! Spawns a few tasks on the multi-thread runtime, each counting the primes
//! in its own range, and prints what every task found.
//!
//! Run it from the repository root with `cargo run -p quarn --example hello`.

use std::time::Duration;

/// Counts the primes in `range` by trial division: slow enough that the
/// tasks really share the work between the worker threads.
fn count_primes(range: std::ops::Range<u64>) -> usize {
    range.filter(|&n| n >= 2 && (2..).take_while(|d| d * d <= n).all(|d| n % d != 0)).count()
}

#[quarn::main]
async fn main() {
    let handle = quarn::runtime::Handle::current();
    println!("hello from quarn: {:?} runtime, {} worker threads", handle.flavor(), handle.worker_count());

    const CHUNK: u64 = 250_000;
    let tasks: Vec<_> = (0..4)
        .map(|index| {
            quarn::spawn(async move {
                let range = index * CHUNK..(index + 1) * CHUNK;
                // Stagger the tasks a little: the results still come back
                // in the order they are awaited.
                quarn::time::sleep(Duration::from_millis(10 * (4 - index))).await;
                (range.clone(), count_primes(range))
            })
        })
        .collect();

    let mut total = 0;
    for (index, task) in tasks.into_iter().enumerate() {
        let (range, primes) = task.await.expect("the task panicked");
        println!("task {index}: {primes} primes in {}..{}", range.start, range.end);
        total += primes;
    }
    println!("{total} primes below {}", 4 * CHUNK);
}
