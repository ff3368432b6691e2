//! Building and running a runtime.
//!
//! A [`Runtime`] owns a scheduler for tasks and a clock with timers. Its
//! flavor decides where tasks run:
//!
//! - [`RuntimeFlavor::CurrentThread`] (feature `rt`): on the thread that
//!   calls [`Runtime::block_on`], while it blocks; tasks spawned between two
//!   `block_on` calls wait for the next one.
//! - [`RuntimeFlavor::MultiThread`] (feature `rt-multi-thread`): on a pool
//!   of worker threads named `quarn-worker-0`, `quarn-worker-1`, ... The
//!   future given to `block_on` itself runs on the calling thread, so it
//!   need not be `Send`.
//!
//! Idle threads sleep on a condition variable; nothing spins. Dropping a
//! `Runtime` stops its workers, joins them, and drops every unfinished task
//! (their [`JoinHandle`]s then report
//! cancellation). A task that never yields keeps its worker, and so the
//! drop, waiting.
//!
//! ```
//! use quarn::runtime::{Builder, Handle, RuntimeFlavor};
//!
//! let runtime = Builder::new_current_thread().start_paused(true).enable_all().build().unwrap();
//! runtime.block_on(async {
//!     let handle = Handle::current();
//!     assert_eq!(handle.flavor(), RuntimeFlavor::CurrentThread);
//!     assert_eq!(handle.worker_count(), 1);
//!     assert!(quarn::time::is_paused());
//! });
//! ```

mod context;
mod scheduler;

use std::future::{Future, IntoFuture};
use std::io;
use std::pin::pin;
use std::sync::atomic::{AtomicBool, Ordering};
use std::sync::Arc;
use std::task::{Context, Poll, Wake, Waker};
use std::thread;

pub(crate) use context::{current_shared, enter, try_current_shared};
pub(crate) use scheduler::{Shared, Task, TaskOutcome, TimerKey};

use crate::task::JoinHandle;

/// Which scheduler a runtime runs.
#[derive(Clone, Copy, Debug, PartialEq, Eq, Hash)]
pub enum RuntimeFlavor {
    /// Tasks run on the thread that blocks on the runtime.
    CurrentThread,
    /// Tasks run on a pool of worker threads.
    MultiThread,
}

/// Configures and builds a [`Runtime`].
///
/// The methods take and return `&mut Builder`, so a chain can start from a
/// temporary: `Builder::new_multi_thread().worker_threads(4).build()`.
#[derive(Debug, Clone)]
pub struct Builder {
    flavor: RuntimeFlavor,
    worker_threads: Option<usize>,
    start_paused: bool,
}

impl Builder {
    /// A builder for the current-thread flavor.
    pub fn new_current_thread() -> Builder {
        Builder { flavor: RuntimeFlavor::CurrentThread, worker_threads: None, start_paused: false }
    }

    /// A builder for the multi-thread flavor.
    #[cfg(feature = "rt-multi-thread")]
    #[cfg_attr(docsrs, doc(cfg(feature = "rt-multi-thread")))]
    pub fn new_multi_thread() -> Builder {
        Builder { flavor: RuntimeFlavor::MultiThread, worker_threads: None, start_paused: false }
    }

    /// Sets the number of worker threads of the multi-thread flavor; the
    /// default is [`std::thread::available_parallelism`]. The
    /// current-thread flavor has no workers and ignores it.
    ///
    /// # Panics
    ///
    /// When `count` is 0.
    pub fn worker_threads(&mut self, count: usize) -> &mut Builder {
        assert!(count > 0, "worker_threads must be at least 1");
        self.worker_threads = Some(count);
        self
    }

    /// Starts the runtime's clock paused: it then stands still while any
    /// task can make progress and jumps straight to the next timer's
    /// deadline when none can, so sleeps complete at once. Only the
    /// current-thread flavor supports it ([`Builder::build`] fails
    /// otherwise).
    pub fn start_paused(&mut self, paused: bool) -> &mut Builder {
        self.start_paused = paused;
        self
    }

    /// Enables the runtime's drivers. The only driver is the timer, which
    /// is always on; this exists so that generated code can ask for it.
    pub fn enable_all(&mut self) -> &mut Builder {
        self
    }

    /// Builds the runtime and starts its worker threads.
    ///
    /// # Errors
    ///
    /// When a worker thread cannot be started, or when a paused clock is
    /// asked of the multi-thread flavor (`ErrorKind::InvalidInput`).
    pub fn build(&mut self) -> io::Result<Runtime> {
        match self.flavor {
            RuntimeFlavor::CurrentThread => {
                let shared = Arc::new(Shared::new(RuntimeFlavor::CurrentThread, 1, self.start_paused));
                Ok(Runtime { shared, workers: Vec::new() })
            }
            RuntimeFlavor::MultiThread => self.build_multi_thread(),
        }
    }

    fn build_multi_thread(&self) -> io::Result<Runtime> {
        if self.start_paused {
            // Telling "nothing can make progress" apart from "a worker is
            // busy" across threads is what a paused clock needs; the
            // multi-thread scheduler does not track it.
            return Err(io::Error::new(
                io::ErrorKind::InvalidInput,
                "a paused clock needs the current-thread runtime",
            ));
        }
        let count = match self.worker_threads {
            Some(count) => count,
            None => thread::available_parallelism().map_or(1, |n| n.get()),
        };
        let shared = Arc::new(Shared::new(RuntimeFlavor::MultiThread, count, false));
        let mut runtime = Runtime { shared, workers: Vec::with_capacity(count) };
        for index in 0..count {
            let shared = Arc::clone(&runtime.shared);
            // On failure, dropping `runtime` stops the workers started so
            // far.
            let worker = thread::Builder::new()
                .name(format!("quarn-worker-{index}"))
                .spawn(move || run_worker(shared))?;
            runtime.workers.push(worker);
        }
        Ok(runtime)
    }
}

fn run_worker(shared: Arc<Shared>) {
    let _context = enter(Handle { shared: Arc::clone(&shared) });
    while let Some(task) = shared.next_task_for_worker() {
        task.run();
    }
}

/// A running runtime: see the [module documentation](self).
pub struct Runtime {
    shared: Arc<Shared>,
    workers: Vec<thread::JoinHandle<()>>,
}

impl std::fmt::Debug for Runtime {
    fn fmt(&self, f: &mut std::fmt::Formatter<'_>) -> std::fmt::Result {
        f.debug_struct("Runtime")
            .field("flavor", &self.shared.flavor)
            .field("worker_count", &self.shared.worker_count)
            .finish()
    }
}

impl Runtime {
    /// Runs `future` to completion on the calling thread and returns its
    /// output. While it runs, [`Handle::current`], [`spawn`](crate::spawn)
    /// and the [`time`](crate::time) functions refer to this runtime. With
    /// the current-thread flavor the calling thread also runs the spawned
    /// tasks meanwhile.
    ///
    /// # Panics
    ///
    /// When called from inside a runtime (a task or another `block_on`):
    /// blocking there would stall the thread that should drive that
    /// runtime's work.
    pub fn block_on<F: IntoFuture>(&self, future: F) -> F::Output {
        if try_current_shared().is_some() {
            panic!("cannot block on a future from inside a quarn runtime: it would stall the thread that drives that runtime");
        }
        let _context = enter(self.handle());
        let mut future = pin!(future.into_future());
        let signal = Arc::new(BlockOnSignal {
            woken: AtomicBool::new(true),
            shared: Arc::clone(&self.shared),
            thread: thread::current(),
        });
        let waker = Waker::from(Arc::clone(&signal));
        let mut cx = Context::from_waker(&waker);
        loop {
            if signal.woken.swap(false, Ordering::SeqCst) {
                if let Poll::Ready(output) = future.as_mut().poll(&mut cx) {
                    return output;
                }
            }
            match self.shared.flavor {
                RuntimeFlavor::CurrentThread => self.run_tasks_until_woken(&signal),
                // The workers run the tasks; this thread only waits for its
                // own future to be woken.
                RuntimeFlavor::MultiThread => {
                    while !signal.woken.load(Ordering::SeqCst) {
                        thread::park();
                    }
                }
            }
        }
    }

    /// One round of the current-thread scheduler: due timers fire, the
    /// tasks queued so far run once each (tasks that wake themselves wait for the next round,
    /// so they cannot starve the blocked-on future); with none queued and
    /// the future not woken, the thread sleeps until there is work.
    fn run_tasks_until_woken(&self, signal: &BlockOnSignal) {
        self.shared.fire_due_timers();
        let batch = self.shared.queued_tasks();
        for _ in 0..batch {
            match self.shared.pop_task() {
                Some(task) => task.run(),
                None => break,
            }
        }
        if batch == 0 && !signal.woken.load(Ordering::SeqCst) {
            self.shared.wait_for_work(&|| signal.woken.load(Ordering::SeqCst));
        }
    }

    /// A handle to this runtime.
    pub fn handle(&self) -> Handle {
        Handle { shared: Arc::clone(&self.shared) }
    }

    /// Spawns a task on this runtime; see [`Handle::spawn`].
    pub fn spawn<F>(&self, future: F) -> JoinHandle<F::Output>
    where
        F: Future + Send + 'static,
        F::Output: Send + 'static,
    {
        self.handle().spawn(future)
    }
}

impl Drop for Runtime {
    fn drop(&mut self) {
        self.shared.begin_shutdown();
        let this_thread = thread::current().id();
        for worker in self.workers.drain(..) {
            // A runtime dropped by one of its own tasks cannot wait for the
            // worker that runs that task.
            if worker.thread().id() != this_thread {
                // A worker that panicked has nothing left to clean up.
                let _ = worker.join();
            }
        }
        // Destructors of the dropped futures may spawn or read the clock.
        let _context = match try_current_shared() {
            None => Some(enter(self.handle())),
            Some(_) => None,
        };
        self.shared.drop_remaining_tasks();
    }
}

/// What wakes the future given to [`Runtime::block_on`].
struct BlockOnSignal {
    woken: AtomicBool,
    shared: Arc<Shared>,
    thread: thread::Thread,
}

impl Wake for BlockOnSignal {
    fn wake(self: Arc<Self>) {
        self.wake_by_ref();
    }

    fn wake_by_ref(self: &Arc<Self>) {
        self.woken.store(true, Ordering::SeqCst);
        match self.shared.flavor {
            RuntimeFlavor::CurrentThread => self.shared.notify_waiters(),
            RuntimeFlavor::MultiThread => self.thread.unpark(),
        }
    }
}

/// A cheap, cloneable reference to a runtime, usable from any thread.
#[derive(Clone)]
pub struct Handle {
    pub(crate) shared: Arc<Shared>,
}

impl std::fmt::Debug for Handle {
    fn fmt(&self, f: &mut std::fmt::Formatter<'_>) -> std::fmt::Result {
        f.debug_struct("Handle")
            .field("flavor", &self.shared.flavor)
            .field("worker_count", &self.shared.worker_count)
            .finish()
    }
}

impl Handle {
    /// The runtime that the calling code runs on: inside
    /// [`Runtime::block_on`], in a task, or on a worker thread.
    ///
    /// # Panics
    ///
    /// Outside a runtime; [`Handle::try_current`] does not.
    pub fn current() -> Handle {
        Handle { shared: current_shared() }
    }

    /// The current runtime, or `None` outside any runtime.
    pub fn try_current() -> Option<Handle> {
        try_current_shared().map(|shared| Handle { shared })
    }

    /// The runtime's flavor.
    pub fn flavor(&self) -> RuntimeFlavor {
        self.shared.flavor
    }

    /// How many threads run the runtime's tasks: the number of worker
    /// threads of a multi-thread runtime, 1 for a current-thread runtime.
    pub fn worker_count(&self) -> usize {
        self.shared.worker_count
    }

    /// Spawns `future` as a task of this runtime and returns a handle to
    /// await its output. The task starts without being awaited and keeps
    /// running when the handle is dropped. A runtime that has shut down
    /// drops the future at once; the handle then reports cancellation.
    pub fn spawn<F>(&self, future: F) -> JoinHandle<F::Output>
    where
        F: Future + Send + 'static,
        F::Output: Send + 'static,
    {
        crate::task::spawn_on(&self.shared, future)
    }
}
