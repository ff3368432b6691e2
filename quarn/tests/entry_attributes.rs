//! The entry attributes through the runtime: `#[quarn::test]` functions are
//! ordinary tests, the options reach the runtime that runs the body, and
//! `#[quarn::main]` keeps the function's signature.

// The inner `allow` of one test below must reach its body for this file to
// compile.
#![deny(unused_variables)]

use std::error::Error;
use std::fmt::Debug;
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::{Arc, Mutex};
use std::thread;
use std::time::{Duration, Instant};

use quarn::runtime::{Handle, RuntimeFlavor};

#[quarn::test]
async fn a_test_runs_on_the_current_thread_flavor_by_default() {
    let handle = Handle::current();
    assert_eq!(handle.flavor(), RuntimeFlavor::CurrentThread);
    assert_eq!(quarn::spawn(async { 40 + 2 }).await.unwrap(), 42);
}

#[quarn::test]
async fn a_test_may_return_a_result() -> Result<(), String> {
    let value: Result<u8, String> = Ok(7);
    assert_eq!(value?, 7);
    Ok(())
}

#[quarn::test]
#[should_panic(expected = "the body panicked")]
async fn should_panic_sees_the_body_panic() {
    quarn::task::yield_now().await;
    panic!("the body panicked");
}

#[quarn::test]
#[ignore = "ignored tests are listed but not run"]
async fn ignore_is_kept() {
    panic!("an ignored test must not run");
}

/// Doc comments stay on the function.
#[quarn::test]
async fn doc_comments_and_inner_attributes_are_kept() {
    //! An inner doc comment and an inner attribute move in front of the
    //! function, where they still apply.
    #![allow(unused_variables)]
    let unused = 1;
}

#[quarn::test(flavor = "multi_thread", worker_threads = 3)]
async fn three_worker_threads_run_tasks_at_once() {
    let handle = Handle::current();
    assert_eq!(handle.flavor(), RuntimeFlavor::MultiThread);
    assert_eq!(handle.worker_count(), 3);

    // Three tasks that each wait until all three are running: they only
    // finish when three threads run them at the same time.
    let running = Arc::new(AtomicUsize::new(0));
    let threads = Arc::new(Mutex::new(Vec::new()));
    let tasks: Vec<_> = (0..3)
        .map(|_| {
            let (running, threads) = (Arc::clone(&running), Arc::clone(&threads));
            quarn::spawn(async move {
                threads.lock().unwrap().push(thread::current().id());
                running.fetch_add(1, Ordering::SeqCst);
                let deadline = Instant::now() + Duration::from_secs(10);
                while running.load(Ordering::SeqCst) < 3 && Instant::now() < deadline {
                    thread::yield_now();
                }
                running.load(Ordering::SeqCst)
            })
        })
        .collect();
    for task in tasks {
        assert_eq!(task.await.unwrap(), 3, "three tasks ran at once");
    }
    let mut ids = threads.lock().unwrap().clone();
    ids.sort_by_key(|id| format!("{id:?}"));
    ids.dedup();
    assert_eq!(ids.len(), 3);
}

#[quarn::test(start_paused = true)]
async fn start_paused_starts_the_clock_paused() {
    assert!(quarn::time::is_paused());
    let (wall, clock) = (Instant::now(), quarn::time::now());
    quarn::time::sleep(Duration::from_secs(3600)).await;
    assert_eq!(quarn::time::now() - clock, Duration::from_secs(3600));
    assert!(wall.elapsed() < Duration::from_secs(60));
}

#[quarn::test(flavor = "current_thread", start_paused = false)]
async fn start_paused_false_runs_the_real_clock() {
    assert!(!quarn::time::is_paused());
}

// Outside `main`, `#[quarn::main]` turns any async function into a blocking
// one: generics, bounds and the where-clause stay as written.
#[quarn::main(flavor = "current_thread")]
async fn first_debug<'a, T, I: IntoIterator<Item = &'a T>>(items: I, prefix: &str) -> Option<String>
where
    T: Debug + 'a,
{
    quarn::task::yield_now().await;
    items.into_iter().next().map(|item| format!("{prefix}{item:?}"))
}

#[test]
fn a_generic_where_claused_function_keeps_its_signature() {
    let numbers = [3, 1, 2];
    assert_eq!(first_debug(&numbers, "first: "), Some("first: 3".to_owned()));
    assert_eq!(first_debug(&Vec::<u8>::new(), "none"), None);
}

#[quarn::main]
async fn main() -> Result<(), Box<dyn Error>> {
    let parsed: u32 = quarn::spawn(async { "12".parse::<u32>() }).await??;
    assert_eq!(parsed, 12);
    Ok(())
}

#[quarn::main]
async fn failing_main() -> Result<(), Box<dyn Error>> {
    let _never: u32 = "twelve".parse()?;
    Ok(())
}

#[test]
fn a_main_may_return_a_boxed_error() {
    main().unwrap();
    let error = failing_main().unwrap_err();
    assert_eq!(error.to_string(), "invalid digit found in string");
    // Each call built its own runtime and left none behind.
    assert!(Handle::try_current().is_none());
}
