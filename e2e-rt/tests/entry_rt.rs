//! `#[quarn::test]` and `#[quarn::main]` with the runtime built without
//! `rt-multi-thread`.

use std::time::{Duration, Instant};

use quarn::runtime::{Handle, RuntimeFlavor};

#[quarn::test]
async fn a_test_defaults_to_the_current_thread_flavor() {
    assert_eq!(Handle::current().flavor(), RuntimeFlavor::CurrentThread);
    assert_eq!(quarn::spawn(async { 1 + 1 }).await.unwrap(), 2);
}

#[quarn::test(flavor = "current_thread", start_paused = true)]
async fn start_paused_works_without_the_multi_thread_runtime() -> Result<(), String> {
    let wall = Instant::now();
    quarn::time::sleep(Duration::from_secs(600)).await;
    if wall.elapsed() > Duration::from_secs(60) {
        return Err("the clock was not paused".to_owned());
    }
    Ok(())
}

#[quarn::main(flavor = "current_thread")]
async fn blocking_sum(values: Vec<u32>) -> u32 {
    let tasks: Vec<_> = values.into_iter().map(|value| quarn::spawn(async move { value * 2 })).collect();
    let mut sum = 0;
    for task in tasks {
        sum += task.await.unwrap();
    }
    sum
}

#[test]
fn main_with_the_current_thread_flavor_runs() {
    assert_eq!(blocking_sum(vec![1, 2, 3]), 12);
}

/// Stands in for the multi-thread constructor when the runtime has none: an
/// inherent `Builder::new_multi_thread` would be chosen over it and return a
/// builder instead, and this file would not compile.
trait NoMultiThread {
    fn new_multi_thread() -> &'static str;
}

impl NoMultiThread for quarn::runtime::Builder {
    fn new_multi_thread() -> &'static str {
        "absent"
    }
}

#[test]
fn the_runtime_really_lacks_the_multi_thread_scheduler() {
    let probe: &str = quarn::runtime::Builder::new_multi_thread();
    assert_eq!(probe, "absent");
}
