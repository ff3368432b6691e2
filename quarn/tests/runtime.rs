//! The runtime on its own, without the entry attributes: both schedulers,
//! tasks and join handles, the clock, and shutdown.

use std::collections::HashSet;
use std::future::Future;
use std::pin::Pin;
use std::sync::atomic::{AtomicBool, AtomicUsize, Ordering};
use std::sync::{mpsc, Arc, Barrier, Mutex};
use std::task::{Context, Poll};
use std::thread;
use std::time::{Duration, Instant};

use quarn::runtime::{Builder, Handle, Runtime, RuntimeFlavor};
use quarn::task::yield_now;

/// One runtime of each flavor, for the behaviours both must share.
fn both_flavors() -> [Runtime; 2] {
    [
        Builder::new_current_thread().enable_all().build().unwrap(),
        Builder::new_multi_thread().worker_threads(2).enable_all().build().unwrap(),
    ]
}

/// Completes once another OS thread wakes it, `delay` after the first poll:
/// exercises wake-ups that come from outside the runtime.
struct WokenFromOutside {
    delay: Duration,
    started: bool,
    done: Arc<AtomicBool>,
}

impl Future for WokenFromOutside {
    type Output = &'static str;
    fn poll(mut self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<&'static str> {
        if self.done.load(Ordering::SeqCst) {
            return Poll::Ready("woken");
        }
        if !self.started {
            self.started = true;
            let (waker, done, delay) = (cx.waker().clone(), Arc::clone(&self.done), self.delay);
            thread::spawn(move || {
                thread::sleep(delay);
                done.store(true, Ordering::SeqCst);
                waker.wake();
            });
        }
        Poll::Pending
    }
}

fn woken_from_outside(delay: Duration) -> WokenFromOutside {
    WokenFromOutside { delay, started: false, done: Arc::new(AtomicBool::new(false)) }
}

#[test]
fn block_on_returns_the_output_and_tasks_complete_on_both_flavors() {
    for runtime in both_flavors() {
        let flavor = runtime.handle().flavor();
        let output = runtime.block_on(async {
            // Many tasks that yield and spawn further tasks: the run queue
            // refills while it drains.
            let counter = Arc::new(AtomicUsize::new(0));
            let handles: Vec<_> = (0..200)
                .map(|i| {
                    let counter = Arc::clone(&counter);
                    quarn::spawn(async move {
                        for _ in 0..5 {
                            yield_now().await;
                        }
                        let inner = quarn::spawn(async move { i * 2 });
                        counter.fetch_add(1, Ordering::SeqCst);
                        inner.await.unwrap()
                    })
                })
                .collect();
            let mut sum = 0;
            for handle in handles {
                sum += handle.await.unwrap();
            }
            let outside = woken_from_outside(Duration::from_millis(20)).await;
            (sum, counter.load(Ordering::SeqCst), outside)
        });
        assert_eq!(output, ((0..200).map(|i| i * 2).sum(), 200, "woken"), "{flavor:?}");
        // An `IntoFuture` value is accepted, and block_on can be called again.
        assert_eq!(runtime.block_on(std::future::ready(5)), 5);
    }
}

#[test]
fn a_future_woken_from_another_thread_completes_on_both_flavors() {
    for runtime in both_flavors() {
        // Top-level future and spawned task alike: the wake-up must not be
        // lost while the runtime's threads sleep.
        assert_eq!(runtime.block_on(woken_from_outside(Duration::from_millis(30))), "woken");
        let task = runtime.spawn(woken_from_outside(Duration::from_millis(30)));
        assert_eq!(runtime.block_on(task).unwrap(), "woken");
    }
}

#[test]
fn multi_thread_runtime_runs_tasks_on_exactly_its_worker_threads() {
    let runtime = Builder::new_multi_thread().worker_threads(3).enable_all().build().unwrap();
    let handle = runtime.handle();
    assert_eq!((handle.flavor(), handle.worker_count()), (RuntimeFlavor::MultiThread, 3));

    let threads = runtime.block_on(async {
        assert_eq!(Handle::current().worker_count(), 3);
        // Three tasks that each wait for the other two can only finish if
        // three threads run them at the same time.
        let barrier = Arc::new(Barrier::new(3));
        let meeting: Vec<_> = (0..3)
            .map(|_| {
                let barrier = Arc::clone(&barrier);
                quarn::spawn(async move {
                    barrier.wait();
                    thread::current().name().unwrap().to_owned()
                })
            })
            .collect();
        let mut names = HashSet::new();
        for task in meeting {
            names.insert(task.await.unwrap());
        }
        // And however many tasks run, no fourth thread shows up.
        let many: Vec<_> = (0..100)
            .map(|_| quarn::spawn(async { thread::current().name().unwrap().to_owned() }))
            .collect();
        for task in many {
            names.insert(task.await.unwrap());
        }
        names
    });
    let expected: HashSet<String> = (0..3).map(|i| format!("quarn-worker-{i}")).collect();
    assert_eq!(threads, expected);
}

#[test]
fn multi_thread_default_worker_count_is_the_available_parallelism() {
    let runtime = Builder::new_multi_thread().build().unwrap();
    let cores = thread::available_parallelism().map_or(1, |n| n.get());
    assert_eq!(runtime.handle().worker_count(), cores);
}

#[test]
fn current_thread_runtime_runs_tasks_on_the_blocking_thread() {
    let runtime = Builder::new_current_thread().build().unwrap();
    assert_eq!(runtime.handle().flavor(), RuntimeFlavor::CurrentThread);
    let caller = thread::current().id();
    let task_threads = runtime.block_on(async {
        let tasks: Vec<_> = (0..10).map(|_| quarn::spawn(async { thread::current().id() })).collect();
        let mut ids = Vec::new();
        for task in tasks {
            ids.push(task.await.unwrap());
        }
        ids
    });
    assert!(task_threads.iter().all(|&id| id == caller));
}

#[test]
fn a_paused_clock_jumps_to_each_deadline_in_order() {
    let runtime = Builder::new_current_thread().start_paused(true).enable_all().build().unwrap();
    let real_start = Instant::now();
    let (order, elapsed) = runtime.block_on(async {
        assert!(quarn::time::is_paused());
        let start = quarn::time::now();
        let order = Arc::new(Mutex::new(Vec::new()));
        let tasks: Vec<_> = [3u64, 1, 2]
            .into_iter()
            .map(|hours| {
                let order = Arc::clone(&order);
                quarn::spawn(async move {
                    quarn::time::sleep(Duration::from_secs(hours * 3600)).await;
                    order.lock().unwrap().push((hours, quarn::time::now() - start));
                })
            })
            .collect();
        for task in tasks {
            task.await.unwrap();
        }
        let order = order.lock().unwrap().clone();
        (order, quarn::time::now() - start)
    });
    let hours = |h: u64| Duration::from_secs(h * 3600);
    assert_eq!(order, [(1, hours(1)), (2, hours(2)), (3, hours(3))]);
    assert_eq!(elapsed, hours(3));
    assert!(real_start.elapsed() < Duration::from_secs(5), "paused sleeps took {:?}", real_start.elapsed());
}

#[test]
fn a_running_clock_sleeps_for_real_and_timeouts_use_it() {
    for runtime in both_flavors() {
        runtime.block_on(async {
            assert!(!quarn::time::is_paused());
            let start = Instant::now();
            quarn::time::sleep(Duration::from_millis(40)).await;
            assert!(start.elapsed() >= Duration::from_millis(40));

            let too_slow = quarn::time::timeout(Duration::from_millis(10), quarn::time::sleep(Duration::from_secs(60)));
            assert!(too_slow.await.is_err());
            let in_time = quarn::time::timeout(Duration::from_secs(60), async { 9 });
            assert_eq!(in_time.await, Ok(9));
        });
    }
}

#[test]
fn timers_fire_while_other_tasks_keep_the_scheduler_busy() {
    for runtime in both_flavors() {
        let busy = runtime.spawn(async {
            loop {
                yield_now().await;
            }
        });
        runtime.block_on(async { quarn::time::sleep(Duration::from_millis(20)).await });
        busy.abort();
        assert!(runtime.block_on(busy).unwrap_err().is_cancelled());
    }
}

#[test]
fn a_paused_clock_is_refused_by_the_multi_thread_flavor() {
    let error = Builder::new_multi_thread().start_paused(true).build().unwrap_err();
    assert_eq!(error.kind(), std::io::ErrorKind::InvalidInput);
}

#[test]
#[should_panic(expected = "worker_threads must be at least 1")]
fn zero_worker_threads_panics() {
    Builder::new_multi_thread().worker_threads(0);
}

#[test]
fn join_handles_report_panics_and_cancellation_and_detach_on_drop() {
    for runtime in both_flavors() {
        runtime.block_on(async {
            let panicked = quarn::spawn(async { panic!("boom in a task") });
            let error = panicked.await.unwrap_err();
            assert!(error.is_panic() && !error.is_cancelled());
            assert_eq!(error.to_string(), "task panicked: boom in a task");

            let forever = quarn::spawn(std::future::pending::<()>());
            forever.abort();
            let error = forever.await.unwrap_err();
            assert!(error.is_cancelled());
            assert_eq!(error.to_string(), "task was cancelled");

            // A dropped handle leaves its task running.
            let (sender, receiver) = mpsc::channel();
            drop(quarn::spawn(async move {
                yield_now().await;
                sender.send("still ran").unwrap();
            }));
            let finished = quarn::spawn(async { 1 });
            while !finished.is_finished() {
                yield_now().await;
            }
            assert_eq!(finished.await.unwrap(), 1);
            loop {
                match receiver.try_recv() {
                    Ok(message) => break assert_eq!(message, "still ran"),
                    Err(_) => yield_now().await,
                }
            }
        });
    }
}

/// Counts how many of its kind have been dropped.
struct DropCounter(Arc<AtomicUsize>);

impl Drop for DropCounter {
    fn drop(&mut self) {
        self.0.fetch_add(1, Ordering::SeqCst);
    }
}

#[test]
fn dropping_a_runtime_drops_unfinished_tasks_and_cancels_their_handles() {
    for runtime in both_flavors() {
        let dropped = Arc::new(AtomicUsize::new(0));
        let handles: Vec<_> = (0..3)
            .map(|i| {
                let guard = DropCounter(Arc::clone(&dropped));
                runtime.spawn(async move {
                    let _guard = guard;
                    // One waits forever, one on a long timer, one would spawn
                    // again: none may keep the drop from finishing.
                    match i {
                        0 => std::future::pending::<()>().await,
                        1 => quarn::time::sleep(Duration::from_secs(3600)).await,
                        _ => loop {
                            yield_now().await;
                        },
                    }
                })
            })
            .collect();
        runtime.block_on(async { quarn::time::sleep(Duration::from_millis(10)).await });
        drop(runtime);
        assert_eq!(dropped.load(Ordering::SeqCst), 3);

        let other = Builder::new_current_thread().build().unwrap();
        for handle in handles {
            assert!(other.block_on(handle).unwrap_err().is_cancelled());
        }
    }
}

#[test]
fn dropping_a_multi_thread_runtime_joins_its_workers() {
    let runtime = Builder::new_multi_thread().worker_threads(4).build().unwrap();
    let seen = Arc::new(Mutex::new(Vec::new()));
    runtime.block_on(async {
        let barrier = Arc::new(Barrier::new(4));
        let tasks: Vec<_> = (0..4)
            .map(|_| {
                let (barrier, seen) = (Arc::clone(&barrier), Arc::clone(&seen));
                quarn::spawn(async move {
                    barrier.wait();
                    // Each worker keeps a clone of `seen` in a thread-local
                    // that is dropped only when the thread exits.
                    thread_local!(static KEEP: std::cell::RefCell<Option<Arc<Mutex<Vec<()>>>>> = const { std::cell::RefCell::new(None) });
                    KEEP.with(|keep| *keep.borrow_mut() = Some(seen));
                })
            })
            .collect();
        for task in tasks {
            task.await.unwrap();
        }
    });
    assert_eq!(Arc::strong_count(&seen), 5);
    drop(runtime);
    assert_eq!(Arc::strong_count(&seen), 1, "worker threads outlived the runtime");
}

#[test]
fn spawning_from_a_plain_thread_through_a_handle() {
    let runtime = Builder::new_multi_thread().worker_threads(2).build().unwrap();
    let handle = runtime.handle();
    let task = thread::spawn(move || handle.spawn(async { thread::current().name().map(str::to_owned) }))
        .join()
        .unwrap();
    let name = runtime.block_on(task).unwrap().unwrap();
    assert!(name.starts_with("quarn-worker-"), "{name}");
}

#[test]
fn outside_a_runtime_there_is_no_current_handle() {
    assert!(Handle::try_current().is_none());
    let message = |result: thread::Result<()>| match result {
        Err(payload) => match payload.downcast_ref::<&str>() {
            Some(message) => message.to_string(),
            None => payload.downcast_ref::<String>().cloned().unwrap_or_default(),
        },
        Ok(()) => String::from("(no panic)"),
    };
    let spawn_outside = std::panic::catch_unwind(|| drop(quarn::spawn(async {})));
    assert!(message(spawn_outside).starts_with("there is no quarn runtime here"));
    let sleep_outside = std::panic::catch_unwind(|| drop(quarn::time::sleep(Duration::from_secs(1))));
    assert!(message(sleep_outside).starts_with("there is no quarn runtime here"));

    // Blocking inside a runtime would stall it: refused.
    let runtime = Builder::new_current_thread().build().unwrap();
    let nested = runtime.block_on(async {
        std::panic::catch_unwind(|| Builder::new_current_thread().build().unwrap().block_on(async {}))
    });
    assert!(message(nested).starts_with("cannot block on a future from inside a quarn runtime"));
    // The refused call left the outer context in place.
    assert!(Handle::try_current().is_none());
    runtime.block_on(async { assert_eq!(Handle::current().flavor(), RuntimeFlavor::CurrentThread) });
}

#[test]
fn pin_gives_a_pinned_reference_that_coerces_to_a_trait_object() {
    let runtime = Builder::new_current_thread().build().unwrap();
    let body = async {
        yield_now().await;
        "pinned"
    };
    quarn::pin!(body);
    let body: Pin<&mut dyn Future<Output = &str>> = body;
    assert_eq!(runtime.block_on(body), "pinned");
}

#[test]
fn runtimes_handles_and_join_results_cross_threads() {
    fn assert_send_sync<T: Send + Sync>() {}
    assert_send_sync::<Runtime>();
    assert_send_sync::<Handle>();
    assert_send_sync::<quarn::task::JoinHandle<String>>();
    // Fits the usual boxed error of a `main` that returns `Result`.
    let error: Box<dyn std::error::Error + Send + Sync> = Box::new(
        Builder::new_current_thread()
            .build()
            .unwrap()
            .block_on(async { quarn::spawn(async { panic!("lost") }).await.unwrap_err() }),
    );
    assert_eq!(error.to_string(), "task panicked: lost");
}
